/*
 * Pins down how shell::ArgumentOf finds where the argument text starts in a whole command line, or
 * returns null when there is none. One test walks a table of literal lines; the other builds
 * program names of chosen lengths around the search limit, bare and quoted.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
