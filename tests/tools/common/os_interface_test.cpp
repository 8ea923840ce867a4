// Power-state helpers and the restart against the simulated machine.
#include "tools/common/os_interface.h"

#include <gtest/gtest.h>
#include <sys/reboot.h>

#include <cerrno>
#include <string>

#include "sim/files.h"
#include "tests/support/io.h"
#include "tests/support/sim_test.h"

namespace {

// Checks the power-state queries, sleep, hibernate and restart on a simulated machine, where
// /sys/power/state is a fake attribute and reboots and syncs are only counted. A test installs the
// attribute with addPowerState before calling a helper, or leaves it out to get the missing-file
// path. What the helpers write ends up in the list of written values, and what they print in the
// captured output.
class OsInterface : public qortest::SimTest {
 protected:
  // /sys/power/state listing states; writes are kept, or refused.
  void addPowerState(const std::string& states, bool acceptWrites = true) {
    // The list is captured by value because the file is read long after this call has returned.
    machine.files().add("/sys/power/state", sim::textAttribute([states] { return states; },
                                                               [this, acceptWrites](std::string_view value) {
                                                                 // Kept even when the write is then refused, so the
                                                                 // list shows attempts and not only successes.
                                                                 written.emplace_back(value);
                                                                 return acceptWrites;
                                                               }));
  }
  std::vector<std::string> written;
  qortest::TempWorkingDirectory dir;
  qortest::CapturedStdout out;
};

TEST_F(OsInterface, TheTargetIsLinux) { EXPECT_EQ(ReadTargetOsSystem(), 1); }

TEST_F(OsInterface, PowerStatesComeFromTheKernelList) {
  addPowerState("freeze mem disk\n");
  struct Case {
    // The result is a status, not a truth value: 0 means supported and 1 means not.
    int type, result;
  } cases[] = {{1, 1}, {2, 0}, {3, 0}, {4, 0}, {0, 1}, {5, 1}};
  for (const Case& c : cases) EXPECT_EQ(IsPwrStateSupported(c.type), c.result) << c.type;
  // An unsupported type is a normal answer and prints nothing; only a file that cannot be opened
  // or read produces a message.
  EXPECT_EQ(out.text(), "");
}

TEST_F(OsInterface, AMissingPowerStateFileIsReported) {
  EXPECT_EQ(IsPwrStateSupported(2), 1);
  EXPECT_EQ(out.text(), "\033[31mNot able to open the file \"/sys/power/state\".\033[0m");
}

TEST_F(OsInterface, AnUnreadablePowerStateFileIsReported) {
  machine.files().add("/sys/power/state", std::make_shared<sim::AttributeFile>(
                                              [](void*, size_t, off_t) -> ssize_t {
                                                // Acts like a failing read call: the open succeeds,
                                                // and the error shows only when the contents are
                                                // fetched.
                                                errno = EIO;
                                                return -1;
                                              },
                                              nullptr, 0));
  EXPECT_EQ(IsPwrStateSupported(4), 1);
  EXPECT_EQ(out.text(), "\033[31mError determining possible system states.\n\033[0m");
}

TEST_F(OsInterface, HibernateAndSleepWriteTheirState) {
  addPowerState("mem disk\n");
  EXPECT_EQ(HibernateSystem(), 0);
  EXPECT_EQ(SleepSystem(), 0);
  // The bare state names in call order, with no newline after them.
  EXPECT_EQ(written, (std::vector<std::string>{"disk", "mem"}));
  EXPECT_EQ(machine.openDescriptors(), 0u);
}

TEST_F(OsInterface, ARefusedOrMissingPowerStateIs68) {
  EXPECT_EQ(HibernateSystem(), 68);
  // The first call failed because the file was absent; now it exists but rejects the write, and
  // the status is the same 68.
  addPowerState("mem\n", false);
  EXPECT_EQ(SleepSystem(), 68);
  EXPECT_EQ(machine.openDescriptors(), 0u);
}

TEST_F(OsInterface, RestartFlushesThenReboots) {
  EXPECT_EQ(RestartSystem(), 0);
  // The reboot call does not flush file data by itself, so without the sync recent writes could be
  // lost.
  EXPECT_EQ(machine.syncs, 1u);
  EXPECT_EQ(machine.reboots, (std::vector<int>{RB_AUTOBOOT}));
  EXPECT_TRUE(machine.runs.empty());  // no program, no shell
}

TEST_F(OsInterface, ARefusedRestartReturns68) {
  machine.rebootBehaviour = sim::RebootBehaviour::Refuse;
  EXPECT_EQ(RestartSystem(), 68);
  // The flush has already happened by the time the reboot is refused.
  EXPECT_EQ(machine.syncs, 1u);
}

TEST_F(OsInterface, PlatformStubsAnswerAsTheyShould) {
  EXPECT_EQ(VerifyHollinDriver(), 0);
  EXPECT_EQ(GetKeltoDeviceIdThroughDriver(), 63);
  EXPECT_EQ(RetrieveOmvarVersion(), 63);
  char name[16], version[16];
  // The text takes 13 characters and a terminator, 14 bytes, so it fits in 16 but not in 4. Either
  // buffer being too small gives 53.
  EXPECT_EQ(GetHollinInfo(name, sizeof name, version, sizeof version), 0);
  EXPECT_STREQ(name, "Not Available");
  EXPECT_STREQ(version, "Not Available");
  char tiny[4];
  EXPECT_EQ(GetHollinInfo(name, sizeof name, tiny, sizeof tiny), 53);
  EXPECT_EQ(GetHollinInfo(tiny, sizeof tiny, version, sizeof version), 53);
}

}  // namespace
