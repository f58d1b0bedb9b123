/* minimp3, the benchmark peer (../shared/peers/minimp3.h), decoding a file to
 * nothing: the whole file read first, then every frame decoded into one
 * buffer, as tez-decode does without writing its output. bench/run.sh builds
 * it with -O2 (minimp3 takes its SSE path on x86-64 by itself) and times it
 * beside tez-decode and mpg123. Never part of tez.
 *
 *   minimp3_decode FILE.mp3     prints the frames and samples decoded
 */
#define MINIMP3_IMPLEMENTATION
#include "minimp3.h"

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: minimp3_decode FILE.mp3\n");
    return 2;
  }
  FILE* f = fopen(argv[1], "rb");
  if (!f) {
    perror(argv[1]);
    return 1;
  }
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* data = malloc(size > 0 ? (size_t)size : 1);
  if (!data || fread(data, 1, (size_t)size, f) != (size_t)size) {
    fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  fclose(f);
  static mp3dec_t decoder;
  static mp3d_sample_t pcm[MINIMP3_MAX_SAMPLES_PER_FRAME];
  mp3dec_init(&decoder);
  long at = 0, frames = 0, samples = 0;
  unsigned sum = 0;  /* read back, so that no decoding can be left out */
  while (at < size) {
    mp3dec_frame_info_t info;
    int n = mp3dec_decode_frame(&decoder, data + at, (int)(size - at), pcm, &info);
    if (info.frame_bytes == 0) break;
    at += info.frame_bytes;
    if (n > 0) {
      ++frames;
      samples += n;
      sum += (unsigned)pcm[n * info.channels - 1];
    }
  }
  printf("frames=%ld samples=%ld check=%u\n", frames, samples, sum);
  free(data);
  return 0;
}
