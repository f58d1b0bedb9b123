/*
 * Tables of inputs and expected results pin down how the ui functions turn numbers into short
 * text, and played bytes into a second and a strip position. Each test walks its own table and
 * gives the input as its failure message, so a broken row names itself. Many rows sit at limits,
 * where a format changes, a tie is rounded or 32 bits run out.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ui/text_format.h"

namespace {

std::string Clock(std::uint32_t s) {
  // The '#' marks show up in the result if a place is left unwritten. The literal's terminator
  // starts out in d[5], so a sixth character written there trips the check below.
  char d[6] = "#####";
  ui::FormatClock(s, d);
  EXPECT_EQ(d[5], '\0') << "wrote past five characters for " << s;
  return d;
}

struct ClockCase {
  std::uint32_t seconds;
  const char* shown;
};

TEST(FormatClock, FiveCharacters) {
  // From 6000 s (100 minutes) the text turns to hours and minutes and drops the seconds, so 6059
  // is still 1h40m. From ten hours only right-aligned hours remain, and they stop at 9999h, though
  // 4294967295 s is 1193046 h.
  const ClockCase cases[] = {
      {0, " 0:00"},       {5, " 0:05"},       {59, " 0:59"},      {60, " 1:00"},
      {65, " 1:05"},      {180, " 3:00"},     {600, "10:00"},     {754, "12:34"},
      {5999, "99:59"},    {6000, "1h40m"},    {6059, "1h40m"},    {6060, "1h41m"},
      {35999, "9h59m"},   {36000, "  10h"},   {3599999, " 999h"}, {35999999, "9999h"},
      {4294967295u, "9999h"},
  };
  for (const auto& c : cases) EXPECT_EQ(Clock(c.seconds), c.shown) << c.seconds;
}

struct NumberCase {
  std::uint32_t value;
  const char* text;
};

TEST(FormatThousands, CommasBetweenGroupsOfThree) {
  const NumberCase cases[] = {
      {0, "0"},           {7, "7"},           {999, "999"},
      {1000, "1,000"},    {1001, "1,001"},    {44100, "44,100"},
      {100000, "100,000"}, {128000, "128,000"}, {1000000, "1,000,000"},
      {4294967295u, "4,294,967,295"},
  };
  for (const auto& c : cases) {
    // The longest text, 4,294,967,295, has 13 characters and needs one more place for the
    // terminator.
    char d[14];
    std::memset(d, '#', sizeof d);
    unsigned n = ui::FormatThousands(c.value, d);
    EXPECT_STREQ(d, c.text) << c.value;
    EXPECT_EQ(n, std::strlen(c.text)) << c.value;
  }
}

TEST(FormatValue, LongTextsAreShownInThousands) {
  // 99,999,999 fills ten characters and the next value would need eleven, so from there it is cut,
  // not rounded, to thousands: 999999999 gives 999,999k.
  const NumberCase cases[] = {
      {44100, "44,100"},        {6144000, "6,144,000"},     {99999999, "99,999,999"},
      {100000000, "100,000k"},  {999999999, "999,999k"},    {2147483647, "2,147,483k"},
      {4294967295u, "4,294,967k"},
  };
  for (const auto& c : cases) {
    char d[ui::ValueChars + 1];
    unsigned n = ui::FormatValue(c.value, d);
    EXPECT_STREQ(d, c.text) << c.value;
    EXPECT_LE(n, ui::ValueChars) << c.value;
  }
}

struct SecondCase {
  std::int64_t played;
  std::uint32_t perSecond;
  std::int32_t shown;
};

TEST(ShownSecond, RoundsToNearestTiesToEven) {
  // Results stay within 0 and 2147483647, and a rate of zero gives 0.
  const SecondCase cases[] = {
      {0, 176400, 0},
      {88200, 176400, 0},      // 0.5 s
      {88201, 176400, 1},
      {264600, 176400, 2},     // 1.5 s
      {441000, 176400, 2},     // 2.5 s
      {529200, 176400, 3},
      {-4608, 176400, 0},      // an MP3 seek to the start counts from frame -1
      {-2304, 88200, 0},
      {-2147483647 - 1, 1000, 0},
      {2147483647, 1000, 2147484},
      {36000LL * 176400 + 88201, 176400, 36001},  // 10 h in: past 32 bits of bytes
      {9000000000000LL, 1, 2147483647},
      {1000, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::ShownSecond(c.played, c.perSecond), c.shown) << c.played;
}

struct PixelCase {
  std::int64_t played;
  std::uint32_t perSecond;
  std::int32_t total;
  std::int32_t pixels;
};

TEST(ProgressPixels, ScalesToTheStripAndStaysOnIt) {
  // Rows follow 153 * played / (perSecond * total), held to the strip: 705600 works out at 204 and
  // stays at 153.
  const PixelCase cases[] = {
      {0, 176400, 3, 0},
      {176400, 176400, 3, 51},         // one third
      {529200, 176400, 3, 153},        // the total reaches ProgressWidth
      {88200, 176400, 3, 26},          // 25.5 rounds to even
      {264600, 176400, 3, 76},         // 76.5 rounds to even
      {705600, 176400, 3, 153},        // the drain after the end counts on
      {-4608, 176400, 180, 0},
      {18000LL * 176400, 176400, 36000, 76},  // half of 10 h: 76.5 rounds to even
      {88200, 176400, 0, 0},           // a track under half a second
      {88200, 176400, -1, 0},
      {88200, 0, 3, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ui::ProgressPixels(c.played, c.perSecond, c.total, 153), c.pixels) << c.played << "/" << c.total;
}

}  // namespace
