#include "ui/text_format.h"

#include <cstring>

#include "engine/rounding.h"

namespace ui {

namespace {

char Digit(std::uint32_t v) { return static_cast<char>('0' + v % 10); }

}  // namespace

// The title keeps five characters per time. Up to 99:59 they are minutes and
// seconds; from 100 minutes on the seconds give way to hours: "1h40m" up to
// 9 h 59 min, then whole hours right-aligned ("  10h", "9999h"), which is
// more than any file under 2 GiB can last, so the last form is only a cap.
void FormatClock(std::uint32_t seconds, char* d) {
  constexpr std::uint32_t Hour = 3600;
  if (seconds < 100 * 60) {
    std::uint32_t m = seconds / 60, r = seconds % 60;
    d[0] = m >= 10 ? Digit(m / 10) : ' ';
    d[1] = Digit(m);
    d[2] = ':';
    d[3] = Digit(r / 10);
    d[4] = Digit(r);
  } else if (seconds < 10 * Hour) {
    std::uint32_t m = seconds / 60 % 60;
    d[0] = Digit(seconds / Hour);
    d[1] = 'h';
    d[2] = Digit(m / 10);
    d[3] = Digit(m);
    d[4] = 'm';
  } else {
    std::uint32_t h = seconds / Hour;
    if (h > 9999) h = 9999;
    d[4] = 'h';
    for (int i = 3; i >= 0; --i, h /= 10) d[i] = h != 0 ? Digit(h) : ' ';
  }
}

unsigned FormatThousands(std::uint32_t value, char* d) {
  char digits[10];
  unsigned n = 0;
  do {
    digits[n++] = Digit(value);
    value /= 10;
  } while (value != 0);
  unsigned out = 0;
  while (n != 0) {
    d[out++] = digits[--n];
    if (n != 0 && n % 3 == 0) d[out++] = ',';
  }
  d[out] = '\0';
  return out;
}

unsigned FormatValue(std::uint32_t value, char* d) {
  char text[14];
  unsigned n = FormatThousands(value, text);
  if (n > ValueChars) {
    // 100,000,000 and more: at most "4,294,967" and the "k".
    n = FormatThousands(value / 1000, text);
    text[n++] = 'k';
    text[n] = '\0';
  }
  std::memcpy(d, text, n + 1);
  return n;
}

std::int32_t ShownSecond(std::int64_t played, std::uint32_t sampleRate) {
  if (sampleRate == 0) return 0;
  const double s = static_cast<double>(played) / sampleRate;
  if (!(s > 0)) return 0;
  if (s >= 2147483647.0) return 2147483647;
  return engine::RoundToNearest(s);
}

std::int32_t ProgressPixels(std::int64_t played, std::uint32_t sampleRate, std::int32_t totalSeconds,
                            std::int32_t progressWidth) {
  // A track under half a second (or a bad count) has no scale: the bar stays empty.
  if (sampleRate == 0 || totalSeconds <= 0) return 0;
  double t = static_cast<double>(played) / sampleRate;
  const double p = t / totalSeconds * progressWidth;
  // The drain after the data and a rounded-down total can count past the end.
  if (p <= 0) return 0;
  if (p >= progressWidth) return progressWidth;
  return engine::RoundToNearest(p);
}

}  // namespace ui
