// The real seam: programs run without a shell from the system directories,
// their error output is kept off the console, and the file calls behave as
// the system calls they stand for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/sys.h"

namespace {

// Gives a test a fresh directory under TMPDIR, or under /tmp when that is unset or empty. The
// destructor unlinks the entries and then removes the directory; it does not recurse, so a test
// must leave no subdirectory behind.
class TempDir {
 public:
  TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/qorsys.XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer.
    path = mkdtemp(name.data());
  }
  ~TempDir() {
    std::vector<std::string> names;
    if (sys::listDirectory(path.c_str(), &names) == 0)
      for (const auto& n : names) ::unlink((path + "/" + n).c_str());
    ::rmdir(path.c_str());
  }
  std::string path;
};

TEST(SysRun, CapturesStandardOutputAndExitStatus) {
  std::string out;
  EXPECT_EQ(sys::run({"echo", "one", "two"}, &out), 0);
  EXPECT_EQ(out, "one two\n");
  EXPECT_EQ(sys::run({"false"}, nullptr), 1);
  // A later run's output replaces the earlier one's.
  std::string err = "stale";
  EXPECT_EQ(sys::run({"echo", "three"}, &out, &err), 0);
  EXPECT_EQ(out, "three\n");
  // The command writes nothing to standard error, so the stale text has to be cleared even when
  // there is nothing to replace it.
  EXPECT_EQ(err, "");
}

TEST(SysRun, PassesArgumentsLiterallyWithoutAShell) {
  std::string out;
  // A shell would run the substitutions and the pipe; echo just joins its arguments with spaces.
  ASSERT_EQ(sys::run({"echo", "$(id -u);", "`true`", "a|b"}, &out), 0);
  EXPECT_EQ(out, "$(id -u); `true` a|b\n");
}

TEST(SysRun, KeepsStandardErrorUnlessAsked) {
  std::string out, err;
  ASSERT_EQ(sys::run({"sh", "-c", "echo visible; echo hidden >&2"}, &out), 0);
  EXPECT_EQ(out, "visible\n");
  ASSERT_EQ(sys::run({"sh", "-c", "echo hidden >&2; exit 3"}, &out, &err), 3);
  EXPECT_EQ(err, "hidden\n");
}

TEST(SysRun, ReportsASignalAsOneHundredTwentyEightPlusItsNumber) {
  // $$ is the shell's own process id, so the shell dies by the signal instead of exiting: SIGTERM
  // is 15, which gives 143.
  EXPECT_EQ(sys::run({"sh", "-c", "kill -TERM $$"}, nullptr), 128 + SIGTERM);
}

TEST(SysRun, FindsNamesOnlyInTheSystemDirectories) {
  // A program that only the caller's PATH knows is never run.
  TempDir dir;
  std::string fake = dir.path + "/qor-path-only";
  {
    // The inner scope closes the file before the run, because Linux refuses to execute a file
    // still open for writing.
    std::ofstream f(fake);
    f << "#!/bin/sh\necho ran\n";
  }
  ::chmod(fake.c_str(), 0755);
  // Copied, because setenv may invalidate the pointer getenv returned.
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.path + ":" + oldPath).c_str(), 1);
  std::string out;
  errno = 0;
  EXPECT_EQ(sys::run({"qor-path-only"}, &out), -1);
  EXPECT_EQ(errno, ENOENT);
  ::setenv("PATH", oldPath.c_str(), 1);
  // By its full path it runs.
  EXPECT_EQ(sys::run({fake}, &out), 0);
  EXPECT_EQ(out, "ran\n");
}

TEST(SysRun, RefusesAnEmptyArgumentVector) {
  EXPECT_EQ(sys::run({}, nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST(SysFiles, ListsAndStatsADirectory) {
  TempDir dir;
  std::ofstream(dir.path + "/a") << "x";
  std::ofstream(dir.path + "/b") << "yy";
  std::vector<std::string> names;
  ASSERT_EQ(sys::listDirectory(dir.path.c_str(), &names), 0);
  // Directory order is unspecified, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  struct stat st {};
  ASSERT_EQ(sys::stat((dir.path + "/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 2);
  EXPECT_TRUE(sys::exists(dir.path.c_str()));
  EXPECT_FALSE(sys::exists((dir.path + "/none").c_str()));
  EXPECT_EQ(sys::listDirectory((dir.path + "/none").c_str(), &names), -1);
}

TEST(SysFiles, ReadsAndWritesAtAnOffset) {
  TempDir dir;
  std::string path = dir.path + "/f";
  int fd = sys::open(path.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(sys::pwrite(fd, "abcdef", 6, 0), 6);
  char two[2];
  EXPECT_EQ(sys::pread(fd, two, 2, 3), 2);
  // Offset 3 of "abcdef" is 'd'. The buffer has no terminator, hence the explicit length.
  EXPECT_EQ(std::string(two, 2), "de");
  EXPECT_EQ(sys::close(fd), 0);
  EXPECT_EQ(sys::unlink(path.c_str()), 0);
}

TEST(SysTime, SleepsAtLeastTheDuration) {
  timespec before{}, after{};
  sys::clockGetTime(CLOCK_MONOTONIC, &before);
  sys::sleepFor({0, 5 * 1000 * 1000});
  sys::clockGetTime(CLOCK_MONOTONIC, &after);
  // The nanosecond difference can be negative across a second: 1.999 s to 2.004 s gives 1000000000
  // - 995000000 = 5000000.
  int64_t ns = (after.tv_sec - before.tv_sec) * 1000000000LL + (after.tv_nsec - before.tv_nsec);
  EXPECT_GE(ns, 5 * 1000 * 1000);
}

TEST(SysIdentity, ReadsTheMachine) {
  struct utsname u {};
  ASSERT_EQ(sys::uname(&u), 0);
  EXPECT_STRNE(u.sysname, "");
  uint32_t regs[4];
  sys::cpuid(0, 0, regs);
  EXPECT_GT(regs[0], 0u);  // highest basic leaf
  // Intel processors answer a basic leaf above the highest with the highest leaf's data, so the
  // zeros expected here need a range check against leaf 0.
  sys::cpuid(0x7FFFFFF0u, 0, regs);
  EXPECT_EQ(regs[0] | regs[1] | regs[2] | regs[3], 0u);
  EXPECT_GT(sys::sysconf(_SC_NPROCESSORS_CONF), 0);
}

}  // namespace
