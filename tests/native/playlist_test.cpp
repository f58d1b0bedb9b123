#include "shell/playlist.h"
#include "tests/native/playlist_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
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

// What the open dialog leaves in its own buffer: the parts, each with its
// NUL, and the closing empty name.
std::string Dialog(std::initializer_list<const char*> parts) {
  std::string result;
  for (const char* p : parts) result.append(p, std::strlen(p) + 1);
  return result + '\0';
}

// Puts a first name straight into the buffer, over old bytes.
void Writes(const char* name) {
  std::memset(Playlist.buffer, 'J', PlaylistBytes);
  std::memcpy(Playlist.buffer, name, std::strlen(name) + 1);
}

class PlaylistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(Playlist.buffer, 'J', PlaylistBytes);
    shell::EmptyPlaylist();
  }
};

TEST_F(PlaylistTest, DialogMultiSelectPlaysEachNameInTheDirectory) {
  ASSERT_TRUE(shell::AcceptDialogResult(Dialog({"C:\\m", "a.mp3", "b.mp3", "c.mp3"}).data(), 5));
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
  EXPECT_TRUE(shell::NothingCurrent());
  EXPECT_TRUE(Names().empty());
  EXPECT_EQ(Playlist.end, 0u);
}

TEST_F(PlaylistTest, DialogMultiSelectInARootGetsASecondBackslash) {
  ASSERT_TRUE(shell::AcceptDialogResult(Dialog({"C:\\", "a.mp3", "b.mp3"}).data(), 4));
  EXPECT_EQ(FirstName(), "C:\\\\a.mp3");
  EXPECT_EQ(NextName(), "b.mp3");
}

TEST_F(PlaylistTest, DialogSingleSelectionIsClosedByAnEmptyName) {
  ASSERT_TRUE(shell::AcceptDialogResult(Dialog({"C:\\m\\a.mp3"}).data(), 5));
  EXPECT_EQ(Names(), std::vector<std::string>{"C:\\m\\a.mp3"});
  EXPECT_EQ(Playlist.current, 5u);
  EXPECT_EQ(Playlist.next, 11u);
  EXPECT_EQ(Playlist.end, Playlist.next);
  shell::AdvancePlaylist();
  EXPECT_TRUE(shell::NothingCurrent());
}

// The dialog's names go behind the names already there (handed over while it
// was open); a selection that does not fit enqueues what fits.
TEST_F(PlaylistTest, DialogResultIsAppendedAsFarAsItFits) {
  ASSERT_TRUE(Append("D:\\handed\\over.wav"));
  EXPECT_FALSE(shell::AcceptDialogResult(Dialog({"C:\\m", ""}).data(), 5));  // a directory and no file
  EXPECT_FALSE(shell::AcceptDialogResult(Dialog({""}).data(), 0));
  const std::string filler = "F:\\" + std::string(PlaylistBytes - 100, 'f');
  ASSERT_TRUE(Append(filler));
  std::vector<std::string> bare;
  for (int i = 0; i < 20; ++i) bare.push_back("n" + std::to_string(10 + i) + ".wav");  // 8 bytes each with the NUL
  std::string result = std::string("C:\\m") + '\0';
  for (const auto& b : bare) result += b + '\0';
  result += '\0';
  ASSERT_TRUE(shell::AcceptDialogResult(result.data(), 5));
  const std::vector<std::string> names = Names();
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names[0], "D:\\handed\\over.wav");
  EXPECT_EQ(names[2], "C:\\m\\n10.wav");
  const std::size_t room = PlaylistBytes - (Playlist.buffer + Playlist.next - Playlist.buffer) -
                           filler.size() - 1 - (5 + 8) - 1;  // the first name joined, the closing NUL
  EXPECT_EQ(names.size() - 3, room / 8) << "as many bare names as fit";
  for (std::size_t i = 3; i < names.size(); ++i) EXPECT_EQ(names[i], bare[i - 2]);
  EXPECT_EQ(Playlist.buffer[Playlist.end], '\0');
  EXPECT_LT(Playlist.end, PlaylistBytes);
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
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {nullptr, {}},
      {"a.wav", {"a.wav"}},
      // No such file: the names as Windows parts them.
      {"C:\\x y\\z.wav  ", {"C:\\x", "y\\z.wav"}},
      {"a.wav \"b.wav\"", {"a.wav", "b.wav"}},
      {"\"\"", {}},
      {"\"a.mp3\"", {"a.mp3"}},
      // Send To and scripts: several quoted names.
      {"\"a.mp3\" \"b.mp3\"", {"a.mp3", "b.mp3"}},
      {"\"C:\\My Music\\a.wav\"  \"D:\\b c.mp3\" \"e.wav\"", {"C:\\My Music\\a.wav", "D:\\b c.mp3", "e.wav"}},
      {"\"a.wav\"\"b.wav\"", {"a.wavb.wav"}},
      {"\"a b.wav\" c.wav", {"a b.wav", "c.wav"}},
      {"\"M:\\\" \"x\\f\\\" \"a.wav\"", {"M:\\", "x\\f\\", "a.wav"}},  // folders ending in a backslash
      {"\"a.wav\" \"\" \"b.wav\" ", {"a.wav", "b.wav"}},
      {"\"unclosed a.wav", {"unclosed a.wav"}},
  };
  for (const auto& c : cases) {
    shell::FillFromArgument(c.argument);
    const char* shown = c.argument ? c.argument : "(none)";
    EXPECT_EQ(Names(), c.names) << shown;
    EXPECT_EQ(Playlist.buffer[Playlist.end], '\0') << shown;
    std::uint32_t end = 0;
    for (const auto& n : c.names) end += static_cast<std::uint32_t>(n.size()) + 1;
    EXPECT_EQ(Playlist.end, end) << shown;
    EXPECT_EQ(Playlist.current, 0u) << shown;
    EXPECT_EQ(Playlist.next, c.names.empty() ? 0u : c.names[0].size() + 1) << shown;
  }
}

// A line that names a file or folder that is there, quotes left out, is one
// name, blanks and all; one that does not is split.
TEST_F(PlaylistTest, CommandLineThatNamesAFileIsOneName) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tez_playlist_test";
  std::filesystem::create_directories(dir / "a folder");
  const std::string file = (dir / "02 S O S.mp3").string(), folder = (dir / "a folder").string();
  { std::ofstream(file) << "x"; }
  struct Case {
    std::string argument;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {file, {file}},
      {"\"" + file + "\"", {file}},
      {folder, {folder}},
      {(dir / "\"02 S O S.mp3\"").string(), {file}},
      {file + " b.mp3", {(dir / "02").string(), "S", "O", "S.mp3", "b.mp3"}},
      {"\"" + file + "\" b.mp3", {file, "b.mp3"}},
  };
  for (const auto& c : cases) {
    shell::FillFromArgument(c.argument.c_str());
    EXPECT_EQ(Names(), c.names) << c.argument;
    EXPECT_EQ(Playlist.next, c.names[0].size() + 1) << c.argument;
  }
  std::filesystem::remove_all(dir);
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
  static char block[2 * PlaylistBytes];
  std::memset(block, 'n', sizeof block);
  shell::AppendBlock(block, sizeof block);  // no NUL: no name
  EXPECT_TRUE(Names().empty());

  block[PlaylistBytes] = '\0';  // a name longer than the list does not fit
  shell::AppendBlock(block, sizeof block);
  EXPECT_TRUE(Names().empty());

  std::memcpy(block, "C:\\h\\a.wav\0b.wav\0D:\\c.mp3\0\0x.wav", 33);
  shell::AppendBlock(block, 33);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C:\\h\\a.wav", "b.wav", "D:\\c.mp3"}));
  EXPECT_EQ(CurrentPart(), "a.wav");
  shell::EmptyPlaylist();
  shell::AppendBlock(block, 20);  // the block ends inside the third name: it is left out
  EXPECT_EQ(Names(), (std::vector<std::string>{"C:\\h\\a.wav", "b.wav"}));
}

// The list at its size: ten thousand names of MAX_PATH bytes go in, in order;
// when full, the next name is refused and those before it stay whole.
TEST_F(PlaylistTest, HoldsTenThousandLongNamesAndRefusesWhenFull) {
  auto nameOf = [](int i) {
    std::string n = "C:\\" + std::to_string(100000 + i) + "\\";
    return n + std::string(259 - n.size() - 4, 'x') + ".mp3";
  };
  int count = 0;
  while (Append(nameOf(count))) ++count;
  EXPECT_GE(count, 10000);
  EXPECT_EQ(count, static_cast<int>((PlaylistBytes - 1) / 260));
  EXPECT_EQ(Playlist.end, static_cast<std::uint32_t>(count) * 260);
  EXPECT_EQ(Playlist.buffer[Playlist.end], '\0');
  const std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; i += 997) EXPECT_EQ(names[i], nameOf(i));
  EXPECT_EQ(names.back(), nameOf(count - 1));
  shell::AdvancePlaylist();
  EXPECT_EQ(FirstName(), nameOf(1));
  EXPECT_TRUE(Append(nameOf(count)));  // room again for one
  EXPECT_EQ(Names().back(), nameOf(count));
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
    Writes(c.name);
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
