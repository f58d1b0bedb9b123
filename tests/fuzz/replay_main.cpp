// Runs a harness over files and directories of inputs without libFuzzer: the
// corpus and every past finding, in the ordinary (and sanitizer) test builds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Weak, so a harness that defines no initializer still links; the function's address is then null,
// which main tests before calling.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int RunOne(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The buffer iterators leave the stream's state alone, so fail() here reports a file that did
  // not open; an empty file passes and runs as an input of size zero.
  if (!in.eof() && in.fail()) {
    std::fprintf(stderr, "cannot read %s\n", p.c_str());
    return 1;
  }
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  int runs = 0, failures = 0;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path arg(argv[i]);
    if (std::filesystem::is_directory(arg)) {
      std::vector<std::filesystem::path> files;
      for (const auto& e : std::filesystem::directory_iterator(arg))
        if (e.is_regular_file()) files.push_back(e.path());
      // directory_iterator gives no fixed order; sorting makes every replay run the inputs in the
      // same sequence.
      std::sort(files.begin(), files.end());
      for (const auto& f : files) failures += RunOne(f), ++runs;
    } else {
      failures += RunOne(arg), ++runs;
    }
  }
  std::printf("%d inputs run\n", runs);
  // A run without inputs fails too, so an empty corpus directory cannot pass for success.
  return failures == 0 && runs > 0 ? 0 : 1;
}
