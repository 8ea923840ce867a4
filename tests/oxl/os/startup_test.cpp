// Start-up and exit: the helper driver loaded, connected and checked, or
// driverless mode, and each refusal.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

#include "oxl/os/oxl_driver.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_os.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"
#include "platform/sys.h"
#include "tests/oxl/os/oxl_test.h"

namespace {

using oxltest::OxlTest;

// Start-up reports each kind of refusal with its own code, so a test can tell which check stopped
// it.
constexpr OXL_STATUS kAccessDenied = OxlCodeValue(OXL_CODE_ACCESS_DENIED);
constexpr OXL_STATUS kIoctlFailed = OxlCodeValue(OXL_CODE_IOCTL_FAILED);
constexpr OXL_STATUS kIncorrectOs = OxlCodeValue(OXL_CODE_INCORRECT_OS);
// OxlExitOs returns this when there is no driver connection to close, both after a driverless
// start and on a second exit.
constexpr OXL_STATUS kInitializationFailed = OxlCodeValue(OXL_CODE_INITIALIZATION_FAILED);

// A run matches only if its whole argument list is equal. An insmod with extra flags therefore
// does not count as the plain {"insmod", path}.
bool ran(const sim::Machine& m, const std::vector<std::string>& argv) {
  for (const auto& r : m.runs)
    if (r == argv) return true;
  return false;
}

// Follows one full cycle: insmod, node, connection, the two checks, then exit. Exit takes the
// steps back: it gives up its place in the user count, unloads the driver as no user is left, and
// removes the node.
TEST_F(OxlTest, LoadsTheDriverMakesItsNodeAndUnloadsItAtExit) {
  ASSERT_EQ(startWithDriver(), 0u) << printed;
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(ran(machine, {"insmod", driver.modulePath()}));
  // The node is made from the major number /proc/devices lists, for root only.
  const sim::Node* node = machine.files().find("/dev/oxl");
  ASSERT_NE(node, nullptr);
  // The comparison is exact, so any permission for group or others, or another file type, would
  // fail it.
  EXPECT_EQ(node->mode, static_cast<mode_t>(S_IFCHR | 0600));
  EXPECT_EQ(major(node->device), sim::kOxlDriverMajor);
  EXPECT_EQ(driver.users, 1u);
  EXPECT_EQ(driver.requests(OXL_IOCTL_ADAPTER, OXL_FN_GET_DRIVER_VERSION), 1u);
  EXPECT_EQ(driver.requests(OXL_IOCTL_ADAPTER, OXL_FN_GET_RUN_DOMAIN), 1u);
  EXPECT_EQ(Global_DriverlessMode, 0);
  EXPECT_FALSE(_OxlIsDirectMode());

  EXPECT_EQ(OxlExitOs(), 0u);
  EXPECT_EQ(driver.users, 0u);
  EXPECT_TRUE(ran(machine, {"rmmod", "wjlinux"}));
  EXPECT_FALSE(driver.loaded());
  EXPECT_FALSE(machine.files().exists("/dev/oxl"));
}

// A descriptor number kept after the close could later belong to an unrelated file, and a driver
// request would go there. Exit must therefore reset the global to -1, and later calls must check
// it.
TEST_F(OxlTest, NoRequestReachesTheClosedDescriptorAfterExit) {
  ASSERT_EQ(startWithDriver(), 0u);
  ASSERT_EQ(OxlExitOs(), 0u);
  EXPECT_EQ(Global_OxlDeviceFileDescriptor, -1);
  // The descriptor number is handed out again; nothing may be sent to it.
  int other = sys::open("/proc/devices", O_RDONLY);
  ASSERT_GE(other, 0);
  uint64_t before = driver.totalRequests();
  // Without a connection the port read gives 0 and sends nothing.
  EXPECT_EQ(OxlReadPort8(0x80), 0);
  EXPECT_EQ(driver.totalRequests(), before);
  sys::close(other);
  // A second exit finds nothing to close.
  EXPECT_EQ(OxlExitOs(), kInitializationFailed);
}

TEST_F(OxlTest, TheLastOfSeveralUsersUnloadsTheDriver) {
  ASSERT_EQ(startWithDriver(), 0u);
  // The count goes from 1 to 2, so this program's exit brings it to 1 and not to 0. Unloading then
  // would take the driver away from the other program.
  driver.users += 1;  // another program holds the driver too
  EXPECT_EQ(OxlExitOs(), 0u);
  EXPECT_TRUE(driver.loaded());
  EXPECT_FALSE(ran(machine, {"rmmod", "wjlinux"}));
}

// A refused increment does not stop the start, but exit has to remember it. A decrement now would
// take the count from 1 to 0 on behalf of a program that is still connected, and the driver would
// be unloaded under it.
TEST_F(OxlTest, AnIncrementTheDriverRefusedIsNotTakenBackFromAnotherUser) {
  driver.faults.failing.insert({OXL_IOCTL_ADAPTER, OXL_FN_INCREMENT_REFERENCE_COUNT});
  ASSERT_EQ(startWithDriver(), 0u);
  EXPECT_EQ(driver.users, 0u);
  driver.users = 1;  // another program connects and is counted
  EXPECT_EQ(OxlExitOs(), 0u);
  EXPECT_EQ(driver.requests(OXL_IOCTL_ADAPTER, OXL_FN_DECREMENT_REFERENCE_COUNT), 0u);
  EXPECT_EQ(driver.users, 1u);
  EXPECT_TRUE(driver.loaded());
  EXPECT_FALSE(ran(machine, {"rmmod", "wjlinux"}));
}

// If the count cannot be read after the decrement, exit has to assume that someone else is still
// there. The driver and its node both stay, and the start and exit calls count as successful.
TEST_F(OxlTest, AUserCountTheDriverDidNotGiveKeepsTheDriverLoaded) {
  ASSERT_EQ(startWithDriver(), 0u);
  driver.users += 1;  // another program holds the driver too
  driver.faults.failing.insert({OXL_IOCTL_ADAPTER, OXL_FN_GET_REFERENCE_COUNT});
  EXPECT_EQ(OxlExitOs(), 0u);
  // The count is asked for once; a failure is not retried.
  EXPECT_EQ(driver.requests(OXL_IOCTL_ADAPTER, OXL_FN_GET_REFERENCE_COUNT), 1u);
  EXPECT_EQ(driver.users, 1u);  // this program is gone, the other stays
  EXPECT_TRUE(driver.loaded());
  EXPECT_FALSE(ran(machine, {"rmmod", "wjlinux"}));
  EXPECT_TRUE(machine.files().exists("/dev/oxl"));
}

TEST_F(OxlTest, ALoadedDriverIsUsedWithoutLoadingOrChecks) {
  // Here the driver makes its node as it loads, so start-up finds /dev/oxl ready to open and has
  // no need for insmod or for a node of its own.
  driver.faults.createsNode = true;
  driver.load();
  // The checks belong to loading. A driver that was already there is used whatever version it
  // reports, which the tests below must allow for when they start more than once.
  driver.version = "9.9";  // would fail a version check
  ASSERT_EQ(startWithDriver(), 0u);
  EXPECT_TRUE(machine.runs.empty());
  EXPECT_EQ(driver.requests(OXL_IOCTL_ADAPTER, OXL_FN_GET_DRIVER_VERSION), 0u);
  EXPECT_EQ(driver.users, 1u);
}

// A start with the driver after one without it (in the same process) uses it.
TEST_F(OxlTest, AnEarlierDriverlessStartDoesNotOutlastTheNext) {
  // Stands in for what an earlier driverless start leaves in the global. If start-up only ever set
  // it to 1, this start would pass over the driver it has just loaded.
  Global_DriverlessMode = 1;
  ASSERT_EQ(startWithDriver(), 0u) << printed;
  EXPECT_EQ(Global_DriverlessMode, 0);
  EXPECT_FALSE(_OxlIsDirectMode());
  EXPECT_EQ(driver.users, 1u);
}

// With no module to load, start-up still succeeds and switches to direct access. No driver request
// is sent, and exit has nothing to unload, so it runs no rmmod.
TEST_F(OxlTest, DriverlessModeWithoutTheModuleFile) {
  ASSERT_EQ(startDriverless(), 0u);
  EXPECT_EQ(printed, "Driverless mode\n");
  EXPECT_EQ(Global_DriverlessMode, 1);
  EXPECT_TRUE(_OxlIsDirectMode());
  EXPECT_FALSE(ran(machine, {"insmod", driver.modulePath()}));
  EXPECT_EQ(driver.totalRequests(), 0u);
  // Nothing to disconnect from.
  EXPECT_EQ(OxlExitOs(), kInitializationFailed);
  EXPECT_FALSE(ran(machine, {"rmmod", "wjlinux"}));
}

TEST_F(OxlTest, TheDriverVersionMustAgreeInMajorAndMinor) {
  struct Case {
    const char* version;
    OXL_STATUS status;
  };
  for (const Case& c : {Case{"1.1.4.2", 0}, Case{"1.1.9.9", 0}, Case{"1.1.0.0", 0}, Case{"1.10.4.2", kIoctlFailed},
                        Case{"1.2.4.2", kIoctlFailed}, Case{"1.1", kIoctlFailed}}) {
    SCOPED_TRACE(c.version);
    driver.version = c.version;
    EXPECT_EQ(start(), c.status);
    EXPECT_EQ(printed, c.status == 0 ? "" : "Driver version do not match, please reinstall driver\n");
    // The connection was made all the same; exit unloads the driver again.
    EXPECT_EQ(OxlExitOs(), 0u);
    EXPECT_FALSE(driver.loaded());
  }
}

// A driver that gives no version gets the same status as one with the wrong version, but a message
// of its own.
TEST_F(OxlTest, ADriverWithoutAVersionIsRefused) {
  driver.version = "";
  EXPECT_EQ(startWithDriver(), kIoctlFailed);
  EXPECT_EQ(printed, "Could not get Oxl driver version , reinstall driver\n");
}

// Run domain 1 is accepted, 2 is refused as an unprivileged guest, and no answer at all is an
// ioctl failure. Each round exits first, because a driver that is still loaded would be used
// without asking again.
TEST_F(OxlTest, TheRunDomainDecides) {
  driver.runDomain = 1;
  EXPECT_EQ(startWithDriver(), 0u);
  OxlExitOs();

  driver.runDomain = 2;
  EXPECT_EQ(start(), kIncorrectOs);
  EXPECT_EQ(printed, "Unprivileged XEN guests (DomU) are not supported.\n");
  OxlExitOs();

  // runDomain is still 2 here, so kIoctlFailed rather than kIncorrectOs shows that the silence is
  // noticed before the value is judged.
  driver.faults.silentRunDomain = true;
  EXPECT_EQ(start(), kIoctlFailed);
  EXPECT_EQ(printed, "Could not get kernel run domain info, reinstall driver\n");
}

// Shows the order inside start-up: the device tables are reset and direct mapping is tried first,
// and only then is the user turned away. The refusal comes before any insmod or driver request.
TEST_F(OxlTest, ANonRootUserIsRefusedWithoutDriverRequests) {
  machine.identity.uid = 1000;
  setenv("MAP_USER_MODE", "1", 1);
  UINT16 id = 0;
  OXL_DEVICE_LOCATION location = OxlPciLocation(0, 1, 0, 0);
  // An entry made before the start; finding it gone afterwards proves that the reset took place.
  ASSERT_EQ(OxlSubstituteDeviceId(&location, 0x1234, nullptr), 0u);
  EXPECT_EQ(start(), kAccessDenied);
  EXPECT_EQ(printed, "Insufficient security to access the OXL APIs\n");
  EXPECT_TRUE(machine.runs.empty());
  EXPECT_EQ(driver.totalRequests(), 0u);
  // The tables are reset all the same, and /dev/mem was tried (and refused).
  EXPECT_NE(OxlGetSubstitutedDeviceId(&location, &id), 0u);
  EXPECT_EQ(Global_DevMemFilePtr, -1);
  EXPECT_FALSE(_OxlIsDirectMode());
}

// The machine type is checked before anything else, so here the substituted id survives, unlike in
// the refusal of a non-root user.
TEST_F(OxlTest, AnotherMachineTypeIsRefusedAndNothingIsReset) {
  machine.identity.machine = "i686";
  OXL_DEVICE_LOCATION location = OxlPciLocation(0, 1, 0, 0);
  ASSERT_EQ(OxlSubstituteDeviceId(&location, 0x1234, nullptr), 0u);
  EXPECT_EQ(start(), kIncorrectOs);
  EXPECT_EQ(printed, "Attempt to Load on Incorrect OS\n");
  UINT16 id = 0;
  EXPECT_EQ(OxlGetSubstitutedDeviceId(&location, &id), 0u);
  EXPECT_EQ(id, 0x1234);
  EXPECT_TRUE(machine.runs.empty());
}

// insmod puts the file's code into the kernel, so only root may be able to change that file. 0664
// lets the group write, 0646 lets everyone write, and 0644 with owner 1000 lets that user write;
// each of these alone is enough for a refusal.
TEST_F(OxlTest, OnlyATrustedModuleFileIsLoaded) {
  struct Case {
    mode_t mode;
    uid_t owner;
  };
  for (const Case& c : {Case{0664, 0}, Case{0646, 0}, Case{0644, 1000}}) {
    machine.files().add(driver.modulePath(), sim::regularFile("replaced", c.mode, c.owner));
    // Cleared in each round so that the check below sees this start alone.
    machine.runs.clear();
    EXPECT_EQ(start(), kAccessDenied);
    EXPECT_TRUE(machine.runs.empty()) << "mode " << std::oct << c.mode;
    EXPECT_NE(printed.find("not loading it"), std::string::npos) << printed;
    // c86a8009 is the value of the access denied code, printed in hexadecimal.
    EXPECT_NE(printed.find("Could not connect to the OXL Driver code: c86a8009\n"), std::string::npos) << printed;
  }
}

TEST_F(OxlTest, OldKernelsLoadWithForcingFlagsFromTheModuleDirectoryOnly) {
  machine.identity.release = "2.4.37";
  sim::OxlDriver& d = *machine.find<sim::OxlDriver>();
  // The path contains the kernel release, so the module set up for the earlier release has to be
  // removed and installed again under the new one.
  machine.files().remove(d.modulePath());
  d.install();  // the module for this release
  // A file of the module's name in the working directory is never loaded.
  std::ofstream(workDir + "/wjlinux") << "not a module";
  ASSERT_EQ(startWithDriver(), 0u) << printed;
  // The list is compared whole, so the three flags, their order and the full path all have to
  // match.
  EXPECT_TRUE(ran(machine, {"insmod", "-f", "-k", "-s", "/lib/modules/2.4.37/kernel/drivers/net/wjlinux.ko"}));
  for (const auto& r : machine.runs)
    if (r[0] == "insmod") {
      // The last argument must be an absolute path; a bare name could pick up the decoy from the
      // working directory.
      EXPECT_EQ(r.back().front(), '/') << r.back();
    }
}

TEST_F(OxlTest, OneNodeNameTakesTheModuleFromItsOwnFolder) {
  machine.identity.nodename = "ULMOS";
  machine.files().remove(driver.modulePath());
  std::string path = "/lib/modules/" + machine.identity.release + "/kernel/drivers/net/wjlinux/wjlinux.ko";
  machine.files().add(path, sim::regularFile("module", 0644, 0));
  // The status is left unchecked, as this test is only about the path handed to insmod.
  start();
  EXPECT_TRUE(ran(machine, {"insmod", path}));
}

// The driver is loaded and a node exists, but its major number is one too high, so opening it does
// not reach the driver. Start-up has to report this and not run on without a working connection.
TEST_F(OxlTest, ANodeWithAStaleMajorNumberIsReported) {
  driver.load();
  ASSERT_EQ(sys::mknod("/dev/oxl", S_IFCHR | 0600, makedev(sim::kOxlDriverMajor + 1, 0)), 0);
  EXPECT_EQ(start(), kAccessDenied);
  EXPECT_NE(printed.find("Error, the device /dev/oxl is not set up correctly. Perhaps the MAJOR\n"
                         "used to mknod the device is not the same as in /proc/devices\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Could not connect to the OXL Driver code: c86a8009\n"), std::string::npos);
}

TEST_F(OxlTest, OnlyTheExactValueOneSelectsDirectMapping) {
  // "1 " and "11" begin with the right character, so a check of the first character alone, or a
  // conversion to a number that ignores the space, would wrongly accept them.
  for (const char* value : {"1 ", "11", "0", "1"}) {
    setenv("MAP_USER_MODE", value, 1);
    ASSERT_EQ(start(), 0u);
    EXPECT_EQ(_OxlIsDirectMode(), std::string(value) == "1") << '"' << value << '"';
    OxlExitOs();
    // Direct mapping is switched off after each round so that no setting carries over into the
    // next value's check.
    OxlDisableMapMemoryToUserSpace();
  }
}

// The mask has to be in force before the driver is connected, or the line about asking for its
// version would be lost. The prefix of the first line is its mask and a time in milliseconds,
// still 0 because the simulated clock has not moved.
TEST_F(OxlTest, TheEnvironmentSetsTheDebugMask) {
  setenv("WJ_DEBUG_LOG", "0x00004200", 1);
  ASSERT_EQ(startWithDriver(), 0u);
  std::string log = driverLog();
  EXPECT_NE(log.find("00004000:00000: Debug print enabled by system variable\n"), std::string::npos) << log;
  EXPECT_NE(log.find(": Trying to get driver version\n"), std::string::npos) << log;
}

// No start is made here, so these calls must answer without a driver connection.
// OxlGetDriverVersion is the one that needs it: it fails and leaves the caller's buffer as it was.
TEST_F(OxlTest, SmallQueries) {
  UINT32 type = 0;
  EXPECT_TRUE(OxlIsTargetOperatingSystem(&type));
  EXPECT_EQ(type, 16u);
  EXPECT_EQ(OxlCheckSecurity(), 0u);
  EXPECT_EQ(OxlGetLogicalCpuCount(), 8u);  // configured, not online
  EXPECT_EQ(OxlGetOsRunDomain(nullptr), 1u);
  CHAR version[33] = "untouched";
  EXPECT_EQ(OxlGetDriverVersion(version), OxlCodeValue(OXL_CODE_ADAPTER_INIT_FAILED));
  EXPECT_STREQ(version, "untouched");
}

// The flush and the restart are made as direct calls, once each, with no external command. A
// refused reboot returns 1 to the caller, so the program goes on running.
TEST_F(OxlTest, RebootFlushesAndRestartsWithoutAShell) {
  EXPECT_EQ(OxlRebootSystem(), 0);
  EXPECT_EQ(machine.syncs, 1u);
  EXPECT_EQ(machine.reboots.size(), 1u);
  EXPECT_TRUE(machine.runs.empty());
  machine.rebootBehaviour = sim::RebootBehaviour::Refuse;
  EXPECT_EQ(OxlRebootSystem(), 1);
  testing::internal::CaptureStdout();
  _OxlClearScreen();
  // These escape sequences move the cursor to the top left and then clear the screen.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\033[H\033[2J");
}

// The named scenarios as a sim program starts them: the machine comes from
// QOR_SIM_SCENARIO on first use.
struct ScenarioCase {
  // printed is the exact text expected on standard output during start-up, and exit is the status
  // of OxlExitOs, which is a failure for a start without the driver.
  const char* scenario;
  const char* printed;
  OXL_STATUS exit;
};

// Does not derive from OxlTest, so no machine is prepared beforehand. The scenario variable must
// therefore be set before the first library call, since that call is what builds the machine.
class OxlScenario : public testing::TestWithParam<ScenarioCase> {};

TEST_P(OxlScenario, StartsReadsAndStops) {
  setenv("QOR_SIM_SCENARIO", GetParam().scenario, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(OxlInitializeOs(), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().printed);
  UINT32 id = 0;
  // The same read must work through the driver in one scenario and through sysfs in the other.
  EXPECT_EQ(OxlReadPciConfig32(OxlPciLocation(0, 1, 0, 1), 0, &id), 0u);
  EXPECT_EQ(id, 0x7A011AB4u);
  EXPECT_EQ(OxlExitOs(), GetParam().exit);
  EXPECT_TRUE(sim::machine().violations().empty());
}

INSTANTIATE_TEST_SUITE_P(Named, OxlScenario,
                         testing::Values(ScenarioCase{"desktop", "", 0},
                                         ScenarioCase{"desktop,no-oxl-driver", "Driverless mode\n",
                                                      kInitializationFailed}),
                         [](const testing::TestParamInfo<ScenarioCase>& info) {
                           std::string name = info.param.scenario;  // "desktop,no-oxl-driver": desktop_no_oxl_driver
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the comma and the hyphens have to be replaced.
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           // Names must also stay different from each other after the replacement,
                           // which matters when a scenario is added.
                           return name;
                         });

}  // namespace
