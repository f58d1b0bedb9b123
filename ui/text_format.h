// Texts and numbers the window and the pop-up show: portable, so they are
// tested natively.
#pragma once
#include <cstdint>

namespace ui {

// Exactly five characters, no NUL: " 0:00", "12:34"; longer times as "1h40m"
// and "  10h" (see text_format.cpp).
void FormatClock(std::uint32_t seconds, char* destination);

// Decimal with commas between groups of three digits ("44,100"); writes a NUL
// and returns the length without it. destination holds at least 14 bytes.
unsigned FormatThousands(std::uint32_t value, char* destination);

// Room of each value text in the pop-up, in characters.
constexpr unsigned ValueChars = 10;

// FormatThousands cut to the pop-up's room: a value whose text would be
// longer is shown in thousands with a "k" ("123,456k"). Writes a NUL and
// returns the length without it (at most ValueChars).
unsigned FormatValue(std::uint32_t value, char* destination);

// The elapsed second to show for a count of sample frames played, rounded to
// nearest (ties to even); never negative (a seek to the start counts from an
// MP3 frame before it).
std::int32_t ShownSecond(std::int64_t played, std::uint32_t sampleRate);

// The progress bar's right end in pixels for a count of sample frames played;
// 0 while the total time is unknown (0) and never past the strip's last
// column.
std::int32_t ProgressPixels(std::int64_t played, std::uint32_t sampleRate, std::int32_t totalSeconds,
                            std::int32_t progressWidth);

}  // namespace ui
