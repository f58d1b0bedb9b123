#include "shell/error_box.h"

namespace shell {

namespace {
constexpr char Separator[] = " error = ";
// The longest `what` ("SetNotificationPositions", 24 characters) with the
// separator, eight digits and the NUL needs 42 bytes: room to spare.
char Text[64];
}  // namespace

const char* ErrorText(const char* what, std::uint32_t code) {
  constexpr unsigned tail = sizeof Separator - 1 + 8 + 1;
  unsigned n = 0;
  for (; what[n] != '\0' && n < sizeof Text - tail; ++n) Text[n] = what[n];
  for (const char* s = Separator; *s != '\0'; ++s) Text[n++] = *s;
  for (int shift = 28; shift >= 0; shift -= 4) Text[n++] = "0123456789ABCDEF"[(code >> shift) & 0xF];
  Text[n] = '\0';
  return Text;
}

}  // namespace shell
