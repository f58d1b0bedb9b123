// The Win32 side of the media file: CreateFileA, GetFileSize, ReadFile and
// SetFilePointer behind the calls the probes, the producer and the seek use.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/media_file.h"


// One file record, as a track source holds it; zero, as static storage is.
engine::MediaFile File{};

namespace {

// Hides the Win32 function of the same name inside this namespace, so the call that does the
// writing needs the leading `::`. CREATE_ALWAYS empties a file left by an earlier run. The handle
// shares nothing, so it must be closed before the name goes back to a caller, which opens the file
// in the same expression; the returned string lives until that expression ends.
std::string WriteFile(const char* name, const std::vector<std::uint8_t>& bytes) {
  HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << name;
  // With no OVERLAPPED structure, the Win32 call requires somewhere to put its count.
  DWORD put = 0;
  ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  CloseHandle(h);
  return name;
}

// Byte i is (7i + 3) mod 256: 3, 10, 17, 24 and so on. As 7 is odd, 256 neighbouring bytes all
// differ before the pattern repeats, so bytes taken from a few places too early or too late
// compare unequal.
std::vector<std::uint8_t> Counting(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return v;
}

class MediaFile : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has ended the test early, so the shared record starts the next test
  // closed. After a refused open it is called with no file open.
  void TearDown() override { engine::CloseMedia(File); }
};

TEST_F(MediaFile, ReadsTheFileInOrderAndFewerAtTheEnd) {
  auto bytes = Counting(1000);
  ASSERT_TRUE(engine::OpenMedia(File, WriteFile("media_read.bin", bytes).c_str()));
  EXPECT_EQ(engine::MediaSize(File), 1000u);
  std::vector<std::uint8_t> got(600);
  ASSERT_EQ(engine::ReadBytes(File, got.data(), 600), 600u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
  // 600 of the 1000 bytes are gone, so 400 remain. The buffer's last 200 bytes are not this
  // read's, hence the shorter comparison below.
  ASSERT_EQ(engine::ReadBytes(File, got.data(), 600), 400u) << "the rest of the file, no more";
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 400, bytes.begin() + 600));
  EXPECT_EQ(engine::ReadBytes(File, got.data(), 600), 0u);
}

TEST_F(MediaFile, ReadDwordIsLittleEndianAndFailsShort) {
  // Ten bytes make two whole values and leave two over. The first byte read is the lowest: 0x78
  // 0x56 0x34 0x12 gives 0x12345678.
  ASSERT_TRUE(engine::OpenMedia(File, WriteFile("media_dword.bin", {'R', 'I', 'F', 'F', 0x78, 0x56, 0x34, 0x12, 1, 2}).c_str()));
  std::uint32_t v = 0;
  ASSERT_TRUE(engine::ReadDword(File, v));
  EXPECT_EQ(v, 0x46464952u);  // "RIFF"
  ASSERT_TRUE(engine::ReadDword(File, v));
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_FALSE(engine::ReadDword(File, v)) << "two bytes left";
}

TEST_F(MediaFile, SeeksFromTheStartAndFromTheCurrentPosition) {
  auto bytes = Counting(5000);
  ASSERT_TRUE(engine::OpenMedia(File, WriteFile("media_seek.bin", bytes).c_str()));
  EXPECT_EQ(engine::SeekBy(File, 0), 0);
  EXPECT_EQ(engine::SeekFrom(File, 4000), 4000);
  EXPECT_EQ(engine::SeekBy(File, 0), 4000) << "SeekBy(0) tells the position";
  EXPECT_EQ(engine::SeekBy(File, -1500), 2500);
  std::uint8_t b = 0;
  ASSERT_EQ(engine::ReadBytes(File, &b, 1), 1u);
  EXPECT_EQ(b, bytes[2500]);
  // The one-byte read moved the position from 2500 to 2501, and 9 more make 2510.
  EXPECT_EQ(engine::SeekBy(File, 9), 2510);
  // Past the end is a valid position; reading there gives nothing.
  EXPECT_EQ(engine::SeekFrom(File, 6000), 6000);
  EXPECT_EQ(engine::ReadBytes(File, &b, 1), 0u);
}

// Reads of every size, from a byte to more than the read-ahead block, and
// moves into and out of what was read ahead, each checked against the file.
TEST_F(MediaFile, PiecesAndSeeksAcrossTheReadAheadGiveTheFile) {
  auto bytes = Counting(70000);
  ASSERT_TRUE(engine::OpenMedia(File, WriteFile("media_pieces.bin", bytes).c_str()));
  struct Step {
    std::int32_t from, by;  // from >= 0: SeekFrom(from); else SeekBy(by)
    std::uint32_t read;
  };
  // The position after each step's read: 1, 418, 16418, 16438, 46438, 105, 16494, 32878, 32879,
  // 70000, 69501, 70000, 70000. A step depends on where the one before it ended, so a change to
  // one moves those after it, up to the next SeekFrom. Keep each start within 0 to 70000, and
  // `got` as long as the longest read.
  const Step steps[] = {{-1, 0, 1},     {-1, 0, 417},    {-1, 0, 16000},  {-1, -20, 40},  {-1, 0, 30000},
                        {100, 0, 5},    {-1, 16380, 9},  {-1, 0, 16384},  {-1, -1, 2},    {69990, 0, 100},
                        {-1, -500, 1},  {-1, 0, 600},    {0, 0, 70001}};
  std::int64_t at = 0;
  std::vector<std::uint8_t> got(70001);
  for (const Step& s : steps) {
    if (s.from >= 0) {
      at = s.from;
      EXPECT_EQ(engine::SeekFrom(File, s.from), at);
    } else {
      at += s.by;
      EXPECT_EQ(engine::SeekBy(File, s.by), at) << "by " << s.by;
    }
    // The read from 69990 asks for 100 bytes and gets 10; the one from 69501 asks for 600 and gets
    // 499.
    const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::int64_t>(s.read, 70000 - at));
    ASSERT_EQ(engine::ReadBytes(File, got.data(), s.read), want) << "at " << at;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + want, bytes.begin() + at)) << "at " << at;
    at += want;
    // The position told must be that of the bytes handed out, not of those already read ahead.
    EXPECT_EQ(engine::SeekBy(File, 0), at);
  }
}

TEST_F(MediaFile, CloseThenOpenAnother) {
  ASSERT_TRUE(engine::OpenMedia(File, WriteFile("media_one.bin", Counting(10)).c_str()));
  std::uint8_t first = 0;
  // One byte of ten is taken, so nine are still unread when the file is closed; none of them may
  // come out afterwards.
  ASSERT_EQ(engine::ReadBytes(File, &first, 1), 1u);
  engine::CloseMedia(File);
  std::uint8_t b = 0;
  EXPECT_EQ(engine::ReadBytes(File, &b, 1), 0u) << "read from a closed file";
  ASSERT_TRUE(engine::OpenMedia(File, WriteFile("media_two.bin", Counting(20)).c_str()));
  EXPECT_EQ(engine::MediaSize(File), 20u);
}

TEST_F(MediaFile, SharesReadingWithAnotherReader) {
  const std::string name = WriteFile("media_shared.bin", Counting(10));
  // Open before OpenMedia and kept open through the read: Windows lets the later open succeed only
  // if each side's sharing allows the other's access.
  HANDLE other = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(engine::OpenMedia(File, name.c_str()));
  std::uint8_t got = 0;
  EXPECT_EQ(engine::ReadBytesAt(File, 3, &got, 1), 1u) << "the second handle shares too";
  EXPECT_EQ(got, Counting(10)[3]);
  CloseHandle(other);
}

// The seek walk reads ahead through ReadBytesAt while the producer reads on:
// neither moves the other's position.
TEST_F(MediaFile, ReadsAtAnOffsetAndLeavesThePositionAlone) {
  auto bytes = Counting(300000);
  ASSERT_TRUE(engine::OpenMedia(File, WriteFile("media_at.bin", bytes).c_str()));
  EXPECT_EQ(engine::SeekFrom(File, 1234), 1234);
  std::vector<std::uint8_t> got(70000);
  ASSERT_EQ(engine::ReadBytesAt(File, 100000, got.data(), 70000), 70000u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 100000));
  EXPECT_EQ(engine::SeekBy(File, 0), 1234) << "a read at an offset moved the position";
  ASSERT_EQ(engine::ReadBytes(File, got.data(), 16), 16u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 16, bytes.begin() + 1234));
  // A read at an offset again after ReadBytes, and the two positions stay apart.
  ASSERT_EQ(engine::ReadBytesAt(File, 50, got.data(), 16), 16u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 16, bytes.begin() + 50));
  // The first 16 bytes moved the position from 1234 to 1250, where this read goes on; it ends at
  // 1266, the value checked last.
  ASSERT_EQ(engine::ReadBytes(File, got.data(), 16), 16u);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 16, bytes.begin() + 1250));
  EXPECT_EQ(engine::ReadBytesAt(File, 299990, got.data(), 100), 10u) << "the rest of the file, no more";
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 10, bytes.begin() + 299990));
  EXPECT_EQ(engine::ReadBytesAt(File, 300000, got.data(), 100), 0u);
  EXPECT_EQ(engine::ReadBytesAt(File, 400000, got.data(), 100), 0u);
  EXPECT_EQ(engine::SeekBy(File, 0), 1266);
}

TEST_F(MediaFile, ReadsAtAnOffsetInTheFileOpenedLast) {
  ASSERT_TRUE(engine::OpenMedia(File, WriteFile("media_at_one.bin", Counting(10)).c_str()));
  engine::CloseMedia(File);
  auto bytes = Counting(20);
  // Plain Counting(20) would begin with the same ten bytes as the first file. Flipping bits makes
  // every one of them differ, so data kept from the closed file would show.
  for (auto& b : bytes) b ^= 0x5A;
  ASSERT_TRUE(engine::OpenMedia(File, WriteFile("media_at_two.bin", bytes).c_str()));
  std::uint8_t got[20];
  ASSERT_EQ(engine::ReadBytesAt(File, 0, got, 20), 20u);
  EXPECT_TRUE(std::equal(got, got + 20, bytes.begin()));
}

// `what` becomes part of the test's name, so it may hold only letters, digits and underscores;
// `name` is the path to open.
struct Refused {
  const char* what;
  const char* name;
  std::uint32_t code;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const Refused& r, std::ostream* os) { *os << r.what; }

class MediaFileRefuses : public MediaFile, public ::testing::WithParamInterface<Refused> {};

TEST_P(MediaFileRefuses, WithTheSystemsErrorCode) {
  const Refused& r = GetParam();
  CreateDirectoryA("media_folder", nullptr);
  // From the second case on the folder usually exists already, and CreateDirectoryA fails and sets
  // an error of its own. Clearing it keeps that code from being taken for the open's.
  SetLastError(0);
  EXPECT_FALSE(engine::OpenMedia(File, r.name));
  EXPECT_EQ(engine::LastSystemError(), r.code);
  std::uint8_t b = 0;
  EXPECT_EQ(engine::ReadBytes(File, &b, 1), 0u) << "a file is open after all";
}

// A missing last part of the path and a missing folder before it have different codes. A folder is
// refused with access denied because CreateFileA opens one only with FILE_FLAG_BACKUP_SEMANTICS.
// The first two names must not exist in the working directory.
INSTANTIATE_TEST_SUITE_P(Names, MediaFileRefuses,
                         ::testing::Values(Refused{"missing_file", "no such file.wav", ERROR_FILE_NOT_FOUND},
                                           Refused{"missing_folder", "no such folder\\a.wav", ERROR_PATH_NOT_FOUND},
                                           Refused{"a_folder", "media_folder", ERROR_ACCESS_DENIED},
                                           Refused{"empty_name", "", ERROR_PATH_NOT_FOUND}),
                         [](const ::testing::TestParamInfo<Refused>& i) { return std::string(i.param.what); });

}  // namespace
