// Placeholder until the display lands.
#include "ui/text_format.h"

namespace ui {

void FormatClock(std::uint32_t seconds, char* d) {
  std::uint32_t m = seconds / 60 % 100, r = seconds % 60;
  d[0] = m >= 10 ? char('0' + m / 10) : ' ';
  d[1] = char('0' + m % 10);
  d[2] = ':';
  d[3] = char('0' + r / 10);
  d[4] = char('0' + r % 10);
}

unsigned FormatThousands(std::uint32_t, char* d) {
  d[0] = '\0';
  return 0;
}

}  // namespace ui
