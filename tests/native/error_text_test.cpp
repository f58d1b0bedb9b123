/*
 * Checks that the error text is the caller's words, then " error = " and the code in hex, and that
 * an overlong text loses its words, not its code.
 */
#include <gtest/gtest.h>

#include "shell/error_box.h"

namespace {

TEST(ErrorText, WhatThenEightUpperCaseHexDigits) {
  struct Case {
    const char* what;
    std::uint32_t code;
    const char* text;
  };
  // The words go in untouched: one already ending in "error" gets the word twice, and an empty one
  // leaves the leading space.
  const Case cases[] = {
      {"GetMessage", 0, "GetMessage error = 00000000"},
      {"File", 2, "File error = 00000002"},
      {"DirectSoundCreate", 0x88780078, "DirectSoundCreate error = 88780078"},
      {"SetCooperativeLevel", 0x80070057, "SetCooperativeLevel error = 80070057"},
      {"CreateSoundBuffer error", 0x8878000A, "CreateSoundBuffer error error = 8878000A"},
      {"CreateEvent 2 error.", 0xABCDEF01, "CreateEvent 2 error. error = ABCDEF01"},
      {"", 0xFFFFFFFF, " error = FFFFFFFF"},
  };
  for (const auto& c : cases) EXPECT_STREQ(shell::ErrorText(c.what, c.code), c.text);
}

TEST(ErrorText, OverlongWhatIsCutSoTheCodeAlwaysShows) {
  std::string what(500, 'w');
  std::string text = shell::ErrorText(what.c_str(), 0x12);
  EXPECT_LT(text.size(), 64u);
  // 17 is the 9 characters of " error = " plus 8 digits, so under the limit at most 46 of the 500
  // letters remain.
  EXPECT_EQ(text.substr(text.size() - 17), " error = 00000012");
}

}  // namespace
