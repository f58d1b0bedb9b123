// Folders in the Playlist: the walk's order and filter, the room of the list,
// and the codes of its failures. The same cases run natively on the POSIX
// listing and under Wine on the Win32 one (with the UTF-8 code page).
#include "shell/folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/playlist.h"
#include "tests/native/playlist_names.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using shell::Playlist;
using shell::PlaylistBytes;

#ifdef _WIN32
constexpr std::uint32_t NotFound = ERROR_FILE_NOT_FOUND;
std::uint32_t LastError() { return GetLastError(); }
std::string Base() {
  char here[MAX_PATH];
  GetCurrentDirectoryA(sizeof here, here);
  return std::string(here) + "\\folder-" + std::to_string(GetCurrentProcessId());
}
void MakeFolder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }
std::string Native(const std::string& path) { return path; }
#else
constexpr std::uint32_t NotFound = ENOENT;
std::uint32_t LastError() { return static_cast<std::uint32_t>(errno); }
// The Playlist tells paths by their backslashes: the names here have them too,
// and the file system is given slashes.
std::string Base() {
  std::string base = std::string(TEZ_TEST_TMP) + "/folder-" + std::to_string(::getpid());
  for (char& c : base)
    if (c == '/') c = '\\';
  return base;
}
std::string Native(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}
void MakeFolder(const std::string& path) { ::mkdir(Native(path).c_str(), 0755); }
#endif

void MakeFile(const std::string& path) {
  std::FILE* f = std::fopen(Native(path).c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fputs("x", f);
  std::fclose(f);
}

bool Append(const std::string& name) {
  return shell::AppendName(name.data(), static_cast<std::uint32_t>(name.size()));
}

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(Playlist.buffer, 'J', PlaylistBytes);
    shell::EmptyPlaylist();
    root = Base() + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    MakeFolder(root);
  }

  // Makes the files and folders (names ending in a backslash) under the root.
  void Make(std::initializer_list<const char*> entries) {
    for (const char* e : entries) {
      std::string path = root + "\\" + e;
      if (path.back() == '\\') {
        path.pop_back();
        MakeFolder(path);
      } else {
        MakeFile(path);
      }
    }
  }

  std::vector<std::string> Under(std::initializer_list<const char*> relative) {
    std::vector<std::string> names;
    for (const char* r : relative) names.push_back(root + "\\" + r);
    return names;
  }

  std::string root;
};

TEST(NameOrder, IgnoresCaseInTheLatinGreekAndCyrillicAlphabets) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"a.wav", "B.wav"},
      {"B.wav", "c.wav"},
      {"abc", "ABD"},
      {"ab", "abc"},
      {"A.wav", "a.wav"},            // the same but for case: byte order
      {"\xC3\x84.wav", "\xC3\xA5"},  // Ä before å
      {"\xC3\x84", "\xC3\xA4"},      // Ä and ä: byte order
      {"\xCE\xB1", "\xCE\xA9"},      // α before Ω
      {"\xCE\xB2", "\xCF\x89"},      // β before ω
      {"\xD0\xB0", "\xD0\x91"},      // а before Б
      {"\xD0\x91", "\xD1\x8F"},      // Б before я
      {"\xD0\xB5", "\xD0\x81"},      // е before Ё
      {"\xC5\x81", "\xC5\x84"},      // Ł before ń
      {"\xC5\xBA", "\xC5\xBB"},      // ź before Ż: Ż is ż
      {"z", "\xC3\xA0"},             // plain Latin before accented
      {"\xE4\xB8\xAD", "\xF0\x9F\x8E\xB5"},  // 中 before 🎵: code point order
      {"\xC4", "\xE4\x61"},          // Latin-1 bytes of another code page: Ä before äa
  };
  for (const Case& c : cases) {
    EXPECT_LT(shell::CompareNames(c.before, c.after), 0) << c.before << " | " << c.after;
    EXPECT_GT(shell::CompareNames(c.after, c.before), 0) << c.after << " | " << c.before;
    EXPECT_EQ(shell::CompareNames(c.before, c.before), 0) << c.before;
  }
}

TEST_F(FolderTest, OwnFilesFirstThenEachSubfolderDepthFirst) {
  Make({"b.WAV", "A.mp3", "cover.jpg", "notes.txt", "C.wav", "z\\", "z\\1.wav", "Disc 2\\", "disc 1\\",
        "disc 1\\02.mp3", "disc 1\\01.mp3", "disc 1\\bonus\\", "disc 1\\bonus\\x.wav", "disc 1\\A side\\",
        "disc 1\\A side\\y.mp3", "Disc 2\\01.wav", "empty\\", "only text\\", "only text\\a.txt",
        "folder.wav\\", "folder.wav\\in.wav"});
  ASSERT_TRUE(Append(root));
  ASSERT_TRUE(shell::ExpandFirstFolder());
  EXPECT_EQ(Names(), Under({"A.mp3", "b.WAV", "C.wav", "disc 1\\01.mp3", "disc 1\\02.mp3", "disc 1\\A side\\y.mp3",
                            "disc 1\\bonus\\x.wav", "Disc 2\\01.wav", "folder.wav\\in.wav", "z\\1.wav"}));
  EXPECT_EQ(std::string(Playlist.buffer + Playlist.current), "A.mp3");
  EXPECT_EQ(Playlist.next, root.size() + 7);
  EXPECT_EQ(Playlist.buffer[Playlist.end], '\0');
  EXPECT_EQ(Playlist.buffer[Playlist.end - 1], '\0');
}

TEST_F(FolderTest, NamesInOtherScriptsAndEmoji) {
  Make({"\xCE\xA9mega.wav", "\xCE\xB1lpha.mp3", "\xD0\xAF.wav", "\xD0\xB1.wav", "\xE4\xB8\xAD\xE6\x96\x87\\",
        "\xE4\xB8\xAD\xE6\x96\x87\\\xED\x95\x9C.wav", "\xF0\x9F\x8E\xB5 b.mp3", "Zebra.wav"});
  ASSERT_TRUE(Append(root));
  ASSERT_TRUE(shell::ExpandFirstFolder());
  EXPECT_EQ(Names(), Under({"Zebra.wav", "\xCE\xB1lpha.mp3", "\xCE\xA9mega.wav", "\xD0\xB1.wav", "\xD0\xAF.wav",
                            "\xF0\x9F\x8E\xB5 b.mp3", "\xE4\xB8\xAD\xE6\x96\x87\\\xED\x95\x9C.wav"}));
}

// More files than one listing takes at a time, in an order the system does
// not give by itself.
TEST_F(FolderTest, AHundredFilesInOrder) {
  const auto name = [&](int j) { return root + "\\" + std::to_string(100 + j) + (j % 2 ? ".wav" : ".MP3"); };
  for (int i = 0; i < 100; ++i) MakeFile(name((i * 37) % 100));
  std::vector<std::string> expected;
  for (int j = 0; j < 100; ++j) expected.push_back(name(j));
  ASSERT_TRUE(Append(root));
  ASSERT_TRUE(shell::ExpandFirstFolder());
  EXPECT_EQ(Names(), expected);
}

// The names after the folder stay after its files; a folder later in the
// list waits for its turn.
TEST_F(FolderTest, TheNamesAfterTheFolderFollowItsFiles) {
  Make({"a.wav", "b.wav", "later\\", "later\\c.wav"});
  ASSERT_TRUE(Append(root + "\\later"));
  ASSERT_TRUE(Append("Z:\\x.mp3"));
  ASSERT_TRUE(Append(root));
  ASSERT_TRUE(shell::ExpandFirstFolder());
  std::vector<std::string> expected = Under({"later\\c.wav"});
  expected.push_back("Z:\\x.mp3");
  expected.push_back(root);
  EXPECT_EQ(Names(), expected);
  shell::AdvancePlaylist();
  shell::AdvancePlaylist();
  ASSERT_TRUE(shell::ExpandFirstFolder());
  EXPECT_EQ(Names(), Under({"a.wav", "b.wav", "later\\c.wav"}));
}

TEST_F(FolderTest, AFileIsLeftAsItIs) {
  Make({"a.wav"});
  ASSERT_TRUE(Append(root + "\\a.wav"));
  ASSERT_TRUE(Append(root + "\\missing.wav"));
  const std::vector<std::string> before = Names();
  ASSERT_TRUE(shell::ExpandFirstFolder());
  EXPECT_EQ(Names(), before);
}

// A root named with its trailing separator gets no second one.
TEST_F(FolderTest, ATrailingSeparatorIsNotDoubled) {
  Make({"a.wav", "sub\\", "sub\\b.wav"});
  ASSERT_TRUE(Append(root + "\\"));
  ASSERT_TRUE(shell::ExpandFirstFolder());
  EXPECT_EQ(Names(), Under({"a.wav", "sub\\b.wav"}));
}

TEST_F(FolderTest, NothingPlayableIsFileNotFoundAndKeepsTheRest) {
  Make({"notes.txt", "sub\\", "sub\\cover.jpg", "sub\\deeper\\"});
  ASSERT_TRUE(Append(root));
  ASSERT_TRUE(Append("Z:\\after.wav"));
  errno = 0;
#ifdef _WIN32
  SetLastError(0);
#endif
  EXPECT_FALSE(shell::ExpandFirstFolder());
  EXPECT_EQ(LastError(), NotFound);
  // The folder stays first, for the failure to drop it alone.
  EXPECT_EQ(Names(), (std::vector<std::string>{root, "Z:\\after.wav"}));
  shell::AdvancePlaylist();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Z:\\after.wav"}));
}

// Names are written whole; when the next does not fit, it and the rest are
// left out, and the names after the folder are kept. A long name after the
// folder leaves room for only part of the folder's files.
TEST_F(FolderTest, AFullListKeepsWholeNamesAndLeavesOutTheRest) {
  const std::string pad(200, 'p');
  std::vector<std::string> made;
  for (int i = 0; i < 99; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "%02d", i);
    MakeFolder(root + "\\" + name);
    made.push_back(root + "\\" + name + "\\" + pad + ".wav");
    MakeFile(made.back());
  }
  const std::size_t each = made[0].size() + 1;
  const std::string filler = "Z:\\" + std::string(PlaylistBytes - 40 * each, 'f');
  const std::string after = "Z:\\after.wav";
  ASSERT_TRUE(Append(root));
  ASSERT_TRUE(Append(filler));
  ASSERT_TRUE(Append(after));
  ASSERT_TRUE(shell::ExpandFirstFolder());
  const std::vector<std::string> names = Names();
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names.back(), after);
  EXPECT_EQ(names[names.size() - 2], filler);
  const std::size_t kept = names.size() - 2;
  const std::size_t tail = filler.size() + after.size() + 3;
  EXPECT_EQ(kept, (PlaylistBytes - tail) / each) << "as many as fit";
  EXPECT_LT(kept, made.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.end() - 2),
            std::vector<std::string>(made.begin(), made.begin() + static_cast<long>(kept)));
  EXPECT_EQ(Playlist.end, kept * each + tail - 1);
  EXPECT_EQ(Playlist.buffer[Playlist.end], '\0');
  // A name appended now goes in whole behind them, or not at all.
  EXPECT_EQ(Append(std::string(PlaylistBytes - Playlist.end - 1, 'n')), false);
  EXPECT_TRUE(Append(std::string(PlaylistBytes - Playlist.end - 2, 'n')));
}

// A folder named with its trailing backslash (a drive's root arrives so) is
// not the end of the list: it plays, and the names after it are kept.
TEST_F(FolderTest, AFolderEndingInABackslashBetweenTwoFilesPlays) {
  Make({"a.wav", "sub\\", "sub\\b.mp3"});
  ASSERT_TRUE(Append("Z:\\first.wav"));
  ASSERT_TRUE(Append(root + "\\"));
  ASSERT_TRUE(Append("Z:\\last.wav"));
  shell::AdvancePlaylist();
  ASSERT_FALSE(shell::NothingCurrent());
  ASSERT_TRUE(shell::ExpandFirstFolder());
  std::vector<std::string> expect = Under({"a.wav", "sub\\b.mp3"});
  expect.push_back("Z:\\last.wav");
  EXPECT_EQ(Names(), expect);
}

// Each folder is listed once: a tree of many small folders and files comes
// out whole and in order.
TEST_F(FolderTest, ATreeOfAThousandFoldersComesOutWholeInOrder) {
  std::vector<std::string> expect;
  for (int d = 0; d < 100; ++d) {
    char folder[16];
    std::snprintf(folder, sizeof folder, "d%03d", d);
    MakeFolder(root + "\\" + folder);
    for (int f = 0; f < 10; ++f) {
      char file[16];
      std::snprintf(file, sizeof file, "f%02d.%s", f, f % 2 ? "mp3" : "WAV");
      expect.push_back(root + "\\" + folder + "\\" + file);
      MakeFile(expect.back());
    }
  }
  ASSERT_TRUE(Append(root));
  ASSERT_TRUE(shell::ExpandFirstFolder());
  EXPECT_EQ(Names(), expect);
}

}  // namespace
