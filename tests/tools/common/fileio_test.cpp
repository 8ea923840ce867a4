// File helpers in a temporary working directory.
#include "tools/common/fileio.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "tests/support/io.h"

namespace {

// Runs the file helpers on real files in a temporary working directory, so a bare name such as
// "data.bin" means the same file to the helper and to the fixture. Statuses are plain integers: 0
// for success, 3 for a null argument, 13 for a path that cannot be opened and 15 for bytes that
// did not all arrive. Helpers that return a pointer signal failure with null. The tests go from
// argument checks through reading and writing to what may be opened for writing and with which
// permissions.
class FileIo : public ::testing::Test {
 protected:
  qortest::TempWorkingDirectory dir;
};

// Writes beyond this size fail with EFBIG instead of ending the process.
void LimitFileSize(rlim_t bytes) {
  // The default action of SIGXFSZ ends the process; ignoring it first lets the write return an
  // error that the helper can report.
  std::signal(SIGXFSZ, SIG_IGN);
  // Soft and hard limit drop together, and an unprivileged process cannot raise the hard one
  // again, so the cap lasts as long as the process.
  rlimit limit{bytes, bytes};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

TEST_F(FileIo, NullArgumentsAre3) {
  char buffer[4];
  size_t count = 0;
  EXPECT_EQ(FileAppend(nullptr, "x", 1), 3);
  EXPECT_EQ(FileWrite(nullptr, "x", 1), 3);
  EXPECT_EQ(FileRead(nullptr, buffer, 4, &count), 3);
  EXPECT_EQ(FileGetSize(nullptr, &count), 3);
  EXPECT_EQ(FileWritePath(nullptr, "x", 1, 1), 3);
  EXPECT_EQ(FileWritePath("a", nullptr, 1, 1), 3);
  EXPECT_EQ(FileReadToBuffer(nullptr, buffer, 4, 1), 3);
  EXPECT_EQ(FileReadAllToBuffer(nullptr, &count, 1), nullptr);
  EXPECT_EQ(FileOpen(nullptr, "r"), nullptr);
  EXPECT_EQ(FileOpen("a", nullptr), nullptr);
  FileClose(nullptr);
}

TEST_F(FileIo, WritePathReplacesAndReadsBack) {
  dir.write("data.bin", "much older and longer contents");
  ASSERT_EQ(FileWritePath("data.bin", "new", 3, 1), 0);
  EXPECT_EQ(dir.read("data.bin"), "new");
  char buffer[8] = {};
  EXPECT_EQ(FileReadToBuffer("data.bin", buffer, sizeof buffer - 1, 1), 0);
  EXPECT_STREQ(buffer, "new");
  EXPECT_EQ(FileWritePath("missing/dir/data.bin", "x", 1, 0), 13);
  EXPECT_EQ(FileReadToBuffer("missing.bin", buffer, 1, 1), 13);
}

TEST_F(FileIo, AShortWriteIsAFailure) {
  LimitFileSize(4);
  EXPECT_EQ(FileWritePath("big.bin", "0123456789", 10, 1), 15);
  FILE* file = FileOpen("other.bin", "wb");
  ASSERT_NE(file, nullptr);
  // Ten bytes would fit in a stdio buffer, so the 15 is only possible if they are pushed to the
  // kernel before FileWrite returns.
  EXPECT_EQ(FileWrite(file, "0123456789", 10), 15);
  FileClose(file);
}

TEST_F(FileIo, WriteToAFullDeviceIsAFailure) {
  // Opened with fopen because FileOpen refuses devices for writing.
  FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(FileWrite(full, "data", 4), 15);
  std::fclose(full);
}

TEST_F(FileIo, AppendAndWriteWorkOnOneFile) {
  FILE* file = FileOpen("log.txt", "w+");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(FileAppend(file, "abc", 3), 0);
  EXPECT_EQ(FileAppend(file, "def", 3), 0);
  // Overwrites "ab" in place, so the size stays 6 and the contents become "XYcdef".
  EXPECT_EQ(FileWrite(file, "XY", 2), 0);  // at the start
  size_t size = 0;
  EXPECT_EQ(FileGetSize(file, &size), 0);
  EXPECT_EQ(size, 6u);
  char buffer[8] = {};
  size_t count = 0;
  // Asks for 8 bytes where 6 exist: a short read at the end of the file is still 0, and count
  // carries the real length.
  EXPECT_EQ(FileRead(file, buffer, sizeof buffer, &count), 0);  // rewound by FileGetSize
  EXPECT_EQ(count, 6u);
  EXPECT_STREQ(buffer, "XYcdef");
  FileClose(file);
}

TEST_F(FileIo, ReadAllGivesTheWholeFileInACallerOwnedBlock) {
  dir.write("all.bin", std::string("a\0b\0c", 5));
  size_t size = 0;
  uint8_t* block = FileReadAllToBuffer("all.bin", &size, 1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block), size), std::string("a\0b\0c", 5));
  std::free(block);
  dir.write("empty.bin", "");
  // An empty file still yields a block to free, which keeps null for failures alone.
  block = FileReadAllToBuffer("empty.bin", &size, 1);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 0u);
  std::free(block);
  EXPECT_EQ(FileReadAllToBuffer("missing.bin", &size, 1), nullptr);
}

TEST_F(FileIo, WritingNeverFollowsALinkOrOpensADevice) {
  dir.write("target", "keep me");
  ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
  for (const char* mode : {"w", "wb", "a", "r+"}) EXPECT_EQ(FileOpen("link", mode), nullptr) << mode;
  EXPECT_EQ(FileWritePath("link", "x", 1, 1), 13);
  EXPECT_EQ(dir.read("target"), "keep me");
  // The file now has two names, and writing through either would change both, so the write modes
  // are refused here too.
  ASSERT_EQ(link(dir.file("target").c_str(), dir.file("hard").c_str()), 0);
  for (const char* mode : {"w", "a", "r+"}) EXPECT_EQ(FileOpen("hard", mode), nullptr) << mode;
  EXPECT_EQ(FileWritePath("hard", "x", 1, 1), 13);
  EXPECT_EQ(dir.read("target"), "keep me");
  EXPECT_EQ(FileOpen("/dev/null", "w"), nullptr);
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
  EXPECT_EQ(FileOpen("sub", "a"), nullptr);
  // Reading a file through a link is fine.
  FILE* file = FileOpen("link", "r");
  ASSERT_NE(file, nullptr);
  FileClose(file);
}

TEST_F(FileIo, NewFilesAreNotWritableByOthers) {
  // With the mask cleared, the mode seen below comes from the helper alone; a usual mask of 022
  // would turn 0666 into 0644 and hide the difference.
  mode_t old = umask(0);
  ASSERT_EQ(FileWritePath("made.txt", "x", 1, 0), 0);
  umask(old);
  struct stat status {};
  ASSERT_EQ(stat(dir.file("made.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST_F(FileIo, AppendModeKeepsExistingContents) {
  dir.write("keep.txt", "first ");
  FILE* file = FileOpen("keep.txt", "a");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(FileAppend(file, "second", 6), 0);
  FileClose(file);
  EXPECT_EQ(dir.read("keep.txt"), "first second");
}

TEST_F(FileIo, WritePermissionFollowsTheOwnerWriteBit) {
  EXPECT_EQ(CheckWritePermission(), 0);
  // The mode bit decides, so the answer is the same for root, who could write here regardless.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  EXPECT_EQ(CheckWritePermission(), -1);
}

}  // namespace
