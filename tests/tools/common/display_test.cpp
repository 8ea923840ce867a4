// TextOutput and its logs, in a temporary working directory with standard
// output captured.
#include "tools/common/display.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/io.h"
#include "tools/common/utils.h"

namespace {

class Display : public ::testing::Test {
 protected:
  // Declared first and so destroyed last: the capture ends before the directory goes. Relative
  // names such as "error.log" land in this directory.
  qortest::TempWorkingDirectory dir;
  qortest::CapturedStdout out;
};

// Ends every message on the console, including those without a colour, but never reaches a log.
constexpr const char* kReset = "\033[0m";

TEST_F(Display, VerboseTextNeedsVerboseOn) {
  // The log is opened before the quiet messages, so its final content proves that suppressed text
  // is kept out of the log as well as off the console. Suppression still returns 0.
  ASSERT_EQ(SetLogFilePath(dir.file("log.txt").c_str()), 0);
  EXPECT_EQ(TextOutput(MSG_VERBOSE, "quiet %d\n", 1), 0);
  EXPECT_EQ(TextOutput(MSG_VERBOSE_HIGHLIGHT, "quiet %d\n", 2), 0);
  EXPECT_EQ(out.text(), "");
  SetVerbose(2);  // only 1 counts as on
  EXPECT_EQ(TextOutput(MSG_VERBOSE, "still quiet\n"), 0);
  EXPECT_EQ(out.text(), "");
  SetVerbose(1);
  EXPECT_EQ(TextOutput(MSG_VERBOSE, "plain %d\n", 3), 0);
  EXPECT_EQ(out.text(), std::string("plain 3\n") + kReset);
  EXPECT_EQ(TextOutput(MSG_VERBOSE_HIGHLIGHT, "yellow\n"), 0);
  EXPECT_EQ(out.text(), std::string("\033[33myellow\n") + kReset);
  // Closes the logs, so that the file is complete when it is read.
  ExitHandler();
  EXPECT_EQ(dir.read("log.txt"), "plain 3\nyellow\n");
}

TEST_F(Display, EachTypeHasItsColour) {
  struct Case {
    unsigned type;
    const char* console;
  } cases[] = {
      {MSG_NORMAL, "n\033[0m"},
      {MSG_ERROR, "\033[31mn\033[0m"},
      {MSG_WARNING, "\033[33mn\033[0m"},
      {MSG_SUCCESS, "\033[32mn\033[0m"},
      {MSG_SUCCESS + 1, "n\033[0m"},  // a type beyond the table has none
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextOutput(c.type, "%s", "n"), 0);
    // Reading the capture empties it, so each round compares one message only.
    EXPECT_EQ(out.text(), c.console) << c.type;
  }
}

// Only an error opens the file, so "before" is missing from it. Once open, it receives messages of
// every type, not just errors.
TEST_F(Display, TheFirstErrorStartsErrorLogWhichThenGetsEverything) {
  TextOutput(MSG_NORMAL, "before\n");
  EXPECT_FALSE(dir.exists("error.log"));
  TextOutput(MSG_ERROR, "\nError %d: ", 46);
  TextOutput(MSG_WARNING, "warned\n");
  TextOutput(MSG_SUCCESS, "fine\n");
  ExitHandler();
  EXPECT_EQ(dir.read("error.log"), "\nError 46: warned\nfine\n");  // no colour escapes
  struct stat status {};
  // lstat looks at the entry itself, so a link could not pass with the mode of its target.
  ASSERT_EQ(lstat(dir.file("error.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0022, 0u);  // never group- or world-writable
}

TEST_F(Display, ErrorLogIsCreatedWithMode0644) {
  // With no umask the file shows exactly the mode it was created with. The old mask is restored
  // before the assertions, because a failed ASSERT leaves the test early.
  mode_t old = umask(0);
  TextOutput(MSG_ERROR, "e\n");
  umask(old);
  struct stat status {};
  ASSERT_EQ(lstat(dir.file("error.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST_F(Display, ErrorLogTruncatesAnOldFile) {
  dir.write("error.log", "an old run's errors\n");
  TextOutput(MSG_ERROR, "new\n");
  ExitHandler();
  EXPECT_EQ(dir.read("error.log"), "new\n");
}

// A refused log is not an error for the caller: TextOutput still returns 0 and the console shows
// the text. The target must be neither written nor emptied.
TEST_F(Display, ErrorLogDoesNotFollowALink) {
  dir.write("target", "keep me");
  ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("error.log").c_str()), 0);
  EXPECT_EQ(TextOutput(MSG_ERROR, "e\n"), 0);  // the console still gets it
  EXPECT_EQ(out.text(), std::string("\033[31me\n") + kReset);
  ExitHandler();
  EXPECT_EQ(dir.read("target"), "keep me");
}

// A hard link is an ordinary file to open, so refusing symbolic links does not catch it. The
// unchanged content also shows that the file is not truncated before it is refused.
TEST_F(Display, ErrorLogDoesNotWriteThroughAHardLink) {
  dir.write("target", "keep me");
  ASSERT_EQ(link(dir.file("target").c_str(), dir.file("error.log").c_str()), 0);
  EXPECT_EQ(TextOutput(MSG_ERROR, "e\n"), 0);
  ExitHandler();
  EXPECT_EQ(dir.read("target"), "keep me");
  // Unlike TextOutput, this call reports the refusal, with 13.
  EXPECT_EQ(_saveLastKnownErrorToLog("saved\n"), 13);
  EXPECT_EQ(dir.read("target"), "keep me");
}

// Opening a FIFO for writing normally blocks until a reader appears, so a plain open would hang
// the test here.
TEST_F(Display, ErrorLogRefusesAFifoWithoutWaiting) {
  ASSERT_EQ(mkfifo(dir.file("error.log").c_str(), 0644), 0);
  EXPECT_EQ(TextOutput(MSG_ERROR, "e\n"), 0);
  EXPECT_EQ(TextOutput(MSG_ERROR, "again\n"), 0);  // tries again, refused again
  struct stat status {};
  ASSERT_EQ(lstat(dir.file("error.log").c_str(), &status), 0);
  EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(Display, ErrorLogGetsNothingInADirectoryWithoutOwnerWrite) {
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  EXPECT_EQ(TextOutput(MSG_ERROR, "e\n"), 0);
  EXPECT_EQ(out.text(), std::string("\033[31me\n") + kReset);
  ExitHandler();
  // Root may still create the file; it must stay empty.
  EXPECT_EQ(dir.read("error.log"), "");
}

// The error is kept as formatted text, and a normal message does not replace it.
TEST_F(Display, LastKnownErrorOutlivesLaterMessages) {
  EXPECT_EQ(GetLastKnownError(), nullptr);
  TextOutput(MSG_ERROR, "broken %s\n", "pipe");
  TextOutput(MSG_NORMAL, "something else\n");
  ASSERT_NE(GetLastKnownError(), nullptr);
  EXPECT_STREQ(GetLastKnownError(), "broken pipe\n");
  EXPECT_EQ(_saveLastKnownErrorToLog(nullptr), 0);
  ExitHandler();
  // Neither "something else" nor a second copy of the error is in the file, so saving replaces
  // what the log held.
  EXPECT_EQ(dir.read("error.log"), "broken pipe\n");
}

// Null stands for the last error; without one, no file is even created. A text passed in is
// written in any case, and is on disk when the call returns.
TEST_F(Display, SaveLastKnownErrorWithoutAnyErrorWritesNothing) {
  EXPECT_EQ(_saveLastKnownErrorToLog(nullptr), 0);
  EXPECT_FALSE(dir.exists("error.log"));
  EXPECT_EQ(_saveLastKnownErrorToLog("given\n"), 0);
  EXPECT_EQ(dir.read("error.log"), "given\n");
}

// The limit applies to the message alone; the reset sequence comes on top of the 4095 characters.
TEST_F(Display, LongMessagesAreCutTo4095Characters) {
  std::string longText(5000, 'x');
  EXPECT_EQ(TextOutput(MSG_NORMAL, "%s", longText.c_str()), 0);
  EXPECT_EQ(out.text(), std::string(4095, 'x') + kReset);
}

// A message that comes out empty returns 50, whether the format or its argument is empty; a null
// format returns 3. The failed error message does not create the error log either.
TEST_F(Display, EmptyOrMissingFormatsPrintNothing) {
  const char* empty = "";
  EXPECT_EQ(TextOutput(MSG_NORMAL, empty), 50);
  EXPECT_EQ(TextOutput(MSG_NORMAL, "%s", ""), 50);
  const char* none = nullptr;
  EXPECT_EQ(TextOutput(MSG_ERROR, none), 3);
  EXPECT_EQ(out.text(), "");
  EXPECT_FALSE(dir.exists("error.log"));
}

TEST_F(Display, AConsoleThatRefusesTheTextIs56) {
  // Text still buffered must go to the old destination before the descriptor is exchanged.
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  // Every write to this device fails for lack of space.
  int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full";
  dup2(full, STDOUT_FILENO);
  close(full);
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // as on a terminal: the failure shows at once
  int status = TextOutput(MSG_NORMAL, "lost\n");
  // The descriptor is put back before the result is checked, so a failure message does not go to
  // the full device.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(status, 56);
}

TEST_F(Display, ALogFileCopiesEveryMessageWithoutColour) {
  // An empty or null path means no log and is no error, and Log without an open file does nothing
  // and returns 0.
  EXPECT_EQ(SetLogFilePath(""), 0);
  EXPECT_EQ(SetLogFilePath(nullptr), 0);
  EXPECT_EQ(Log("nothing open\n"), 0);
  dir.write("run.log", "old contents");
  ASSERT_EQ(SetLogFilePath("run.log"), 0);
  TextOutput(MSG_NORMAL, "one\n");
  TextOutput(MSG_WARNING, "two\n");
  EXPECT_EQ(Log("three\n"), 0);
  ExitHandler();
  // The old contents are gone, and Log adds to the same file as TextOutput, in the order of the
  // calls.
  EXPECT_EQ(dir.read("run.log"), "one\ntwo\nthree\n");
  EXPECT_EQ(Log("closed\n"), 0);
}

TEST_F(Display, ALogFileInAMissingDirectoryIs13) {
  EXPECT_EQ(SetLogFilePath("no/such/dir/run.log"), 13);
}

// A plain open would succeed on both the link and the null device, so the result 13 depends on a
// check of what the path is.
TEST_F(Display, ALogFileIsNeverALinkOrADevice) {
  dir.write("target", "keep me");
  ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("run.log").c_str()), 0);
  EXPECT_EQ(SetLogFilePath("run.log"), 13);
  EXPECT_EQ(dir.read("target"), "keep me");
  EXPECT_EQ(SetLogFilePath("/dev/null"), 13);
}

// LogError never opens a file itself, in contrast to an error sent through TextOutput. A file set
// by path receives normal messages too, and a null text adds nothing.
TEST_F(Display, LogErrorWritesOnlyToAnOpenErrorLog) {
  EXPECT_EQ(LogError("nothing open\n"), 0);
  EXPECT_FALSE(dir.exists("error.log"));
  ASSERT_EQ(SetErrorLogFilePath("errors.txt"), 0);
  EXPECT_EQ(LogError("first\n"), 0);
  EXPECT_EQ(LogError(nullptr), 0);
  TextOutput(MSG_NORMAL, "second\n");
  ExitHandler();
  EXPECT_EQ(dir.read("errors.txt"), "first\nsecond\n");
}

// Successive texts follow each other in the open stream; a null stream is ignored with 0.
TEST_F(Display, LogToFileAppends) {
  FILE* file = std::fopen(dir.file("other.txt").c_str(), "w");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(LogToFile(file, "a"), 0);
  EXPECT_EQ(LogToFile(file, "b"), 0);
  EXPECT_EQ(LogToFile(nullptr, "c"), 0);
  std::fclose(file);
  EXPECT_EQ(dir.read("other.txt"), "ab");
}

// Setting returns the position it replaces. The reset returns 100, the position saved by the
// second call, and not 300.
TEST_F(Display, CursorPositionIsSavedAndRestored) {
  EXPECT_EQ(SetCursorPosition(100), 0u);
  EXPECT_EQ(SetCursorPosition(300), 100u);
  EXPECT_EQ(ResetCursorPosition(), 100u);
}

TEST_F(Display, HexDataBufferShowsOffsetsBytesAndUnderscores) {
  unsigned char data[18];
  for (unsigned i = 0; i < sizeof data; ++i) data[i] = static_cast<unsigned char>(i);
  // The underscore is the one byte here that shows as a character; the others, all below 0x20,
  // appear as dots.
  data[1] = '_';
  // The first number is only printed as the total and may differ from the 18 bytes shown. The
  // second row has two bytes, yet its text column is filled with dots to 16 characters.
  DisplayHexDataBuffer(0x40, data, sizeof data);
  std::string text = out.text();
  EXPECT_EQ(qortest::withoutResets(text),
            " Binary Data : 0x40 Total, Displaying 0x12 \n"
            "  ------------------------------------------------------------\n"
            "\n  0x00 : 00 5F 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ._.............. "
            "\n  0x10 : 10 11 ................ \n");
  // With no bytes the heading still appears, but no row.
  DisplayHexDataBuffer(0, data, 0);
  EXPECT_EQ(qortest::withoutResets(out.text()),
            " Binary Data : 0x0 Total, Displaying 0x0 \n"
            "  ------------------------------------------------------------\n\n");
}

// Only two statuses are special: 0 gives 0, and 246, passed with warnings, gives 2. All others
// tried, including -1, give 1.
TEST(ExitCode, FollowsTheSharedRule) {
  struct Case {
    int status, exitCode;
  } cases[] = {{0, 0}, {246, 2}, {1, 1}, {46, 1}, {108, 1}, {-1, 1}};
  for (const Case& c : cases) EXPECT_EQ(SetQorToolErrorEnvironmentVar(c.status), c.exitCode) << c.status;
}

}  // namespace
