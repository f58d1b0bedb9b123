#include "shell/playlist.h"
#include "tests/native/playlist_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using shell::Playlist;
using shell::PlaylistBytes;

std::string FirstName() { return Playlist.buffer; }
std::string CurrentPart() { return Playlist.buffer + Playlist.current; }
std::string NextName() { return Playlist.buffer + Playlist.next; }

bool Append(const std::string& name) {
  return shell::AppendName(name.data(), static_cast<std::uint32_t>(name.size()));
}

// What the open dialog leaves in the buffer: the parts, each with its NUL,
// over old bytes.
void DialogWrites(std::initializer_list<const char*> parts) {
  std::memset(Playlist.buffer, 'J', PlaylistBytes);
  std::uint32_t at = 0;
  for (const char* p : parts) {
    std::size_t n = std::strlen(p) + 1;
    std::memcpy(Playlist.buffer + at, p, n);
    at += static_cast<std::uint32_t>(n);
  }
}

class PlaylistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(Playlist.buffer, 'J', PlaylistBytes);
    shell::EmptyPlaylist();
  }
};

TEST_F(PlaylistTest, DialogMultiSelectPlaysEachNameInTheDirectory) {
  DialogWrites({"C:\\m", "a.mp3", "b.mp3", "c.mp3", ""});
  ASSERT_TRUE(shell::AcceptDialogResult(5));
  EXPECT_EQ(FirstName(), "C:\\m\\a.mp3");
  EXPECT_EQ(Playlist.current, 5u);
  EXPECT_EQ(NextName(), "b.mp3");
  EXPECT_EQ(Playlist.end, 23u);
  EXPECT_EQ(Playlist.buffer[Playlist.end], '\0');

  const char* expected[] = {"C:\\m\\b.mp3", "C:\\m\\c.mp3"};
  for (const char* name : expected) {
    shell::AdvancePlaylist();
    EXPECT_EQ(FirstName(), name);
    EXPECT_EQ(Playlist.current, 5u);
    EXPECT_FALSE(shell::NothingCurrent());
  }
  EXPECT_EQ(Playlist.next, Playlist.end);
  shell::AdvancePlaylist();
  EXPECT_EQ(FirstName(), "C:\\m\\");
  EXPECT_TRUE(shell::NothingCurrent());
}

TEST_F(PlaylistTest, DialogMultiSelectInARootGetsASecondBackslash) {
  DialogWrites({"C:\\", "a.mp3", "b.mp3", ""});
  ASSERT_TRUE(shell::AcceptDialogResult(4));
  EXPECT_EQ(FirstName(), "C:\\\\a.mp3");
  EXPECT_EQ(NextName(), "b.mp3");
}

TEST_F(PlaylistTest, DialogSingleSelectionIsClosedByAnEmptyName) {
  DialogWrites({"C:\\m\\a.mp3"});  // old bytes follow the path's NUL
  ASSERT_TRUE(shell::AcceptDialogResult(5));
  EXPECT_EQ(Names(), std::vector<std::string>{"C:\\m\\a.mp3"});
  EXPECT_EQ(Playlist.current, 5u);
  EXPECT_EQ(Playlist.next, 11u);
  EXPECT_EQ(Playlist.end, Playlist.next);
  shell::AdvancePlaylist();
  EXPECT_TRUE(shell::NothingCurrent());
}

TEST_F(PlaylistTest, DialogResultWithoutRoomOrNameLeavesTheListEmpty) {
  std::memset(Playlist.buffer, 'x', PlaylistBytes);
  Playlist.buffer[PlaylistBytes - 1] = '\0';  // a path filling the whole buffer
  EXPECT_FALSE(shell::AcceptDialogResult(10));
  EXPECT_TRUE(Names().empty());
  DialogWrites({"C:\\m", ""});  // a directory and no file
  EXPECT_FALSE(shell::AcceptDialogResult(5));
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(Playlist.end, 0u);
}

TEST_F(PlaylistTest, DroppedPathsFromDifferentDirectoriesEachReplaceTheWholeName) {
  ASSERT_TRUE(Append("C:\\long\\dir\\x.mp3"));
  ASSERT_TRUE(Append("D:\\y.mp3"));
  EXPECT_EQ(CurrentPart(), "x.mp3");
  EXPECT_EQ(NextName(), "D:\\y.mp3");
  shell::AdvancePlaylist();
  EXPECT_EQ(Names(), std::vector<std::string>{"D:\\y.mp3"});
  EXPECT_EQ(CurrentPart(), "y.mp3");
  EXPECT_EQ(Playlist.current, 3u);
  EXPECT_EQ(Playlist.end, 9u);
}

TEST_F(PlaylistTest, BareNameInheritsTheDirectoryOfTheNameItReplaces) {
  ASSERT_TRUE(Append("C:\\music\\a.wav"));
  ASSERT_TRUE(Append("b.wav"));
  ASSERT_TRUE(Append("E:c.wav"));  // a colon makes a path too
  shell::AdvancePlaylist();
  EXPECT_EQ(FirstName(), "C:\\music\\b.wav");
  EXPECT_EQ(CurrentPart(), "b.wav");
  EXPECT_EQ(NextName(), "E:c.wav");
  shell::AdvancePlaylist();
  EXPECT_EQ(Names(), std::vector<std::string>{"E:c.wav"});
  EXPECT_EQ(CurrentPart(), "c.wav");
}

TEST_F(PlaylistTest, CommandLineNameIsCurrentFromItsFirstByte) {
  shell::FillFromArgument("\"C:\\My Music\\a.mp3\"");
  EXPECT_EQ(Names(), std::vector<std::string>{"C:\\My Music\\a.mp3"});
  EXPECT_EQ(Playlist.current, 0u);
  EXPECT_EQ(Playlist.next, Playlist.end);
  // So a bare name handed over later replaces it whole.
  ASSERT_TRUE(Append("b.mp3"));
  shell::AdvancePlaylist();
  EXPECT_EQ(Names(), std::vector<std::string>{"b.mp3"});
}

TEST_F(PlaylistTest, CommandLineFill) {
  struct Case {
    const char* argument;
    const char* name;  // "" for the empty list
  };
  const Case cases[] = {
      {nullptr, ""},
      {"a.wav", "a.wav"},
      {"\"a.mp3\" \"b.mp3\"", "a.mp3 b.mp3"},
      {"C:\\x y\\z.wav  ", "C:\\x y\\z.wav  "},
      {"\"\"", ""},
  };
  for (const auto& c : cases) {
    shell::FillFromArgument(c.argument);
    EXPECT_EQ(FirstName(), c.name);
    EXPECT_EQ(Playlist.buffer[Playlist.end], '\0');
    EXPECT_EQ(Playlist.end, c.name[0] ? std::strlen(c.name) + 1 : 0u);
  }
}

TEST_F(PlaylistTest, CommandLineArgumentThatDoesNotFitLeavesTheListEmpty) {
  std::string fits(PlaylistBytes - 2, 'a');
  shell::FillFromArgument(("\"" + fits + "\"").c_str());
  EXPECT_EQ(Playlist.end, PlaylistBytes - 1);
  EXPECT_EQ(Playlist.buffer[PlaylistBytes - 1], '\0');
  std::string tooLong(PlaylistBytes - 1, 'a');
  shell::FillFromArgument(tooLong.c_str());
  EXPECT_TRUE(Names().empty());
}

TEST_F(PlaylistTest, AppendIsWholeOrNotAtAll) {
  // Fill to a known end, then try names one byte either side of the room left.
  std::string big(PlaylistBytes - 100, 'b');
  ASSERT_TRUE(Append("C:\\" + big));
  const std::uint32_t end = Playlist.end;
  const std::uint32_t room = PlaylistBytes - end;  // for the name, its NUL and the closing NUL
  std::string tooLong = "D:\\" + std::string(room - 4, 'c');  // room - 1 bytes
  EXPECT_FALSE(Append(tooLong));
  EXPECT_EQ(Playlist.end, end);
  EXPECT_EQ(Playlist.buffer[end], '\0');
  EXPECT_EQ(Names().size(), 1u);

  std::string fits = tooLong.substr(1);  // room - 2 bytes
  fits[0] = 'D';
  fits[1] = ':';
  EXPECT_TRUE(Append(fits));
  EXPECT_EQ(Playlist.end, PlaylistBytes - 1);
  EXPECT_EQ(Playlist.buffer[PlaylistBytes - 1], '\0');
  EXPECT_FALSE(Append("x"));  // full: even one byte does not fit
  ASSERT_EQ(Names().size(), 2u);
  EXPECT_EQ(Names()[1], fits);
}

TEST_F(PlaylistTest, EmptyNamesAreNotAppended) {
  ASSERT_TRUE(Append("C:\\a.wav"));
  EXPECT_FALSE(Append(""));
  EXPECT_FALSE(shell::AppendName("x\0y", 3));
  EXPECT_EQ(Names(), std::vector<std::string>{"C:\\a.wav"});
}

TEST_F(PlaylistTest, HandOffBlockIsReadWithinItsSize) {
  char block[PlaylistBytes];
  std::memset(block, 'n', sizeof block);
  EXPECT_FALSE(shell::AppendBlock(block, sizeof block));  // no NUL: no name
  EXPECT_TRUE(Names().empty());

  block[sizeof block - 1] = '\0';  // a name filling the block does not fit the room left
  EXPECT_FALSE(shell::AppendBlock(block, sizeof block));
  EXPECT_TRUE(Names().empty());

  std::memcpy(block, "C:\\h\\a.wav\0\0", 12);
  EXPECT_TRUE(shell::AppendBlock(block, sizeof block));
  EXPECT_EQ(Names(), std::vector<std::string>{"C:\\h\\a.wav"});
  EXPECT_EQ(CurrentPart(), "a.wav");
}

TEST_F(PlaylistTest, NameArrivingAfterTheLastTrackStartsAFreshList) {
  // The last track has ended; the start message that would clear the list is
  // still on its way when a drop comes in.
  ASSERT_TRUE(Append("C:\\m\\a.wav"));
  shell::AdvancePlaylist();
  ASSERT_TRUE(shell::NothingCurrent());
  ASSERT_TRUE(Append("D:\\y.wav"));
  EXPECT_EQ(Names(), std::vector<std::string>{"D:\\y.wav"});
  EXPECT_EQ(CurrentPart(), "y.wav");
  EXPECT_FALSE(shell::NothingCurrent());
}

TEST_F(PlaylistTest, LocateFirstName) {
  struct Case {
    const char* name;
    std::uint32_t current;
  };
  const Case cases[] = {{"a.wav", 0}, {"C:a.wav", 2}, {"C:\\m\\a.wav", 5}, {"\\\\srv\\s\\a.wav", 8}, {"", 0}};
  for (const auto& c : cases) {
    DialogWrites({c.name});
    std::uint32_t current = 99, next = 99;
    shell::LocateFirstName(current, next);
    EXPECT_EQ(current, c.current) << c.name;
    EXPECT_EQ(next, std::strlen(c.name) + 1) << c.name;
  }
}

TEST_F(PlaylistTest, CopyCurrentNameIsTheFileNamePartCutToTheRoom) {
  ASSERT_TRUE(Append("C:\\m\\song.wav"));
  char out[16];
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(shell::CopyCurrentName(out, sizeof out), 8u);
  EXPECT_STREQ(out, "song.wav");
  EXPECT_EQ(shell::CopyCurrentName(out, 5), 4u);
  EXPECT_STREQ(out, "song");
  shell::EmptyPlaylist();
  EXPECT_EQ(shell::CopyCurrentName(out, sizeof out), 0u);
  EXPECT_STREQ(out, "");
}

// Drops and hand-offs append between the moves to the next name: every
// name must come out whole, once, in order, however the two interleave.
TEST_F(PlaylistTest, AppendsBetweenAdvancesKeepEveryName) {
  constexpr int count = 30000;
  auto nameOf = [](int i) { return "C:\\d" + std::to_string(i % 7) + "\\n" + std::to_string(i) + ".wav"; };
  ASSERT_TRUE(Append(nameOf(0)));
  int appended = 1;
  std::vector<std::string> played{FirstName()};
  for (std::uint32_t turn = 1; static_cast<int>(played.size()) < count; ++turn) {
    // A few appends, as many as fit, then a few advances.
    for (std::uint32_t k = turn % 5; k != 0 && appended < count && Append(nameOf(appended)); --k) ++appended;
    for (std::uint32_t k = turn % 3 + 1; k != 0 && Playlist.next != Playlist.end; --k) {
      shell::AdvancePlaylist();
      played.emplace_back(FirstName());
    }
  }
  for (int i = 0; i < count; ++i) ASSERT_EQ(played[i], nameOf(i)) << i;
}

}  // namespace
