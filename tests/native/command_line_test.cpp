#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct SplitCase {
  const char* text;
  const char* argument;  // null: no argument
};

// A quoted program name ends at its closing quote, so an argument may follow with no blank
// between. Blanks before the argument are skipped, while its own quotes and trailing blanks stay
// in the result.
const SplitCase Splits[] = {
    {"tez.exe", nullptr},
    {"tez.exe ", nullptr},
    {"tez.exe   ", nullptr},
    {"\"C:\\Program Files\\tez.exe\"", nullptr},
    {"\"C:\\Program Files\\tez.exe\"   ", nullptr},
    {"\"C:\\unclosed quote tez.exe a.wav", nullptr},
    {"tez.exe a.wav", "a.wav"},
    {"tez.exe    a.wav", "a.wav"},
    {"tez.exe a b.wav ", "a b.wav "},
    {"\"C:\\Program Files\\tez.exe\" \"C:\\My Music\\a.mp3\"", "\"C:\\My Music\\a.mp3\""},
    {"\"C:\\Program Files\\tez.exe\"a.wav", "a.wav"},
    {"tez.exe \"a.mp3\" \"b.mp3\"", "\"a.mp3\" \"b.mp3\""},
    {"", nullptr},
    {"\"\"", nullptr},
    {"\"\" a.wav", "a.wav"},
};

TEST(CommandLine, SplitsProgramNameFromItsOneArgument) {
  for (const auto& c : Splits) {
    const char* got = shell::ArgumentOf(c.text);
    if (c.argument == nullptr) {
      EXPECT_EQ(got, nullptr) << "[" << c.text << "]";
    } else {
      // ASSERT leaves the whole test at a missing argument, so the rows after it are not tried.
      ASSERT_NE(got, nullptr) << "[" << c.text << "]";
      EXPECT_STREQ(got, c.argument) << "[" << c.text << "]";
    }
  }
}

// The program name is looked through for at most ProgramNameBound bytes
// (MAX_PATH characters of three UTF-8 bytes): a name that ends within them
// still yields its argument, a longer one yields none.
TEST(CommandLine, ProgramNameSearchIsBounded) {
  struct Case {
    int nameLength;
    bool quoted;
    bool hasArgument;
  };
  // Both forms turn at the same length: 781 characters still yield the argument, 782 yield null,
  // so the opening quote does not use up any of the limit.
  const Case cases[] = {
      {264, false, true}, {780, false, true}, {781, false, true}, {782, false, false}, {4000, false, false},
      {264, true, true},  {780, true, true},  {781, true, true},  {782, true, false},  {4000, true, false},
  };
  for (const auto& c : cases) {
    std::string name(c.nameLength, 'x');
    std::string text = (c.quoted ? "\"" + name + "\"" : name) + " a.wav";
    const char* got = shell::ArgumentOf(text.c_str());
    if (c.hasArgument) {
      ASSERT_NE(got, nullptr) << c.nameLength << (c.quoted ? " quoted" : "");
      EXPECT_STREQ(got, "a.wav");
    } else {
      EXPECT_EQ(got, nullptr) << c.nameLength << (c.quoted ? " quoted" : "");
    }
  }
}

// The names an argument holds, as Windows parts a command line into
// arguments (Send To and a drop on the icon quote only the names that hold a
// blank), and the same argument taken whole.
struct NamesCase {
  const char* argument;
  std::vector<std::string> split;
  std::string whole;  // empty: no name
};

const NamesCase NameCases[] = {
    {"a.wav", {"a.wav"}, "a.wav"},
    {"D:\\Music\\ABBA\\Waterloo.mp3 \"D:\\Music\\ABBA\\02 SOS.mp3\" D:\\x.wav",
     {"D:\\Music\\ABBA\\Waterloo.mp3", "D:\\Music\\ABBA\\02 SOS.mp3", "D:\\x.wav"},
     "D:\\Music\\ABBA\\Waterloo.mp3 D:\\Music\\ABBA\\02 SOS.mp3 D:\\x.wav"},
    {"a.mp3 b.mp3", {"a.mp3", "b.mp3"}, "a.mp3 b.mp3"},
    {"C:\\x y\\z.wav  ", {"C:\\x", "y\\z.wav"}, "C:\\x y\\z.wav  "},
    {"a.wav\tb.wav", {"a.wav", "b.wav"}, "a.wav\tb.wav"},
    {"\"a b.wav\"\tc.wav", {"a b.wav", "c.wav"}, "a b.wav\tc.wav"},
    {"\"a\tb.wav\"", {"a\tb.wav"}, "a\tb.wav"},
    // Quotes group wherever they stand, and are left out.
    {"C:\\\"My Music\"\\a.wav b.wav", {"C:\\My Music\\a.wav", "b.wav"}, "C:\\My Music\\a.wav b.wav"},
    {"\"a.wav\"\"b.wav\"", {"a.wavb.wav"}, "a.wavb.wav"},
    // A backslash before a quote is a name's last character: a drive, a folder.
    {"\"M:\\\" \"x\\f\\\" a.wav", {"M:\\", "x\\f\\", "a.wav"}, "M:\\ x\\f\\ a.wav"},
    {"\"unclosed a.wav", {"unclosed a.wav"}, "unclosed a.wav"},
    {"\"a.wav\" \"\" \"b.wav\" ", {"a.wav", "b.wav"}, "a.wav  b.wav "},
    {"\"\"", {}, ""},
    {"", {}, ""},
    {"   ", {}, "   "},
    // UTF-8 bytes are above the blank: never separators.
    {"\xe9\x9f\xb3\xe6\xa5\xbd.mp3 \xce\xb1.wav", {"\xe9\x9f\xb3\xe6\xa5\xbd.mp3", "\xce\xb1.wav"},
     "\xe9\x9f\xb3\xe6\xa5\xbd.mp3 \xce\xb1.wav"},
};

std::vector<std::string> Listed(const char* out, std::uint32_t end) {
  std::vector<std::string> names;
  for (std::uint32_t at = 0; at < end; at += static_cast<std::uint32_t>(std::strlen(out + at)) + 1)
    names.emplace_back(out + at);
  return names;
}

TEST(CommandLine, NamesAsWindowsPartsThem) {
  for (const auto& c : NameCases) {
    for (const bool split : {true, false}) {
      char out[256];
      std::memset(out, 'J', sizeof out);
      const std::uint32_t end = shell::NamesOf(c.argument, split, out, sizeof out);
      const std::vector<std::string> want =
          split ? c.split : (c.whole.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.whole});
      EXPECT_EQ(Listed(out, end), want) << "[" << c.argument << "]" << (split ? " split" : " whole");
      EXPECT_EQ(out[end], '\0') << "[" << c.argument << "] the closing empty name";
    }
  }
}

// The names, their NULs and the closing empty name fit into the room, or
// there is no name at all.
TEST(CommandLine, NamesThatDoNotFitGiveNone) {
  for (const bool split : {true, false}) {
    char out[16];
    // "abc def ghi": 12 bytes with the NULs, 13 with the closing one.
    EXPECT_EQ(shell::NamesOf("abc def ghi", split, out, 13), 12u);
    EXPECT_EQ(shell::NamesOf("abc def ghi", split, out, 12), 0u) << split;
    EXPECT_EQ(out[0], '\0');
  }
}

}  // namespace
