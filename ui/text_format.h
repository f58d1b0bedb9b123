// Texts the window and the pop-up show: portable, so they are tested natively.
#pragma once
#include <cstdint>

namespace ui {

// Exactly five characters, no NUL: " 0:00", "12:34".
void FormatClock(std::uint32_t seconds, char* destination);

// Decimal with commas between groups of three digits ("44,100"); writes a NUL
// and returns the length without it. destination holds at least 14 bytes.
unsigned FormatThousands(std::uint32_t value, char* destination);

}  // namespace ui
