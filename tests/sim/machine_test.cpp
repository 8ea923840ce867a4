// The simulator core: virtual time, the file tree, PCI through sysfs,
// physical memory and its mappings, programs and identity, all through the
// seam as the product sees them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstring>
#include <string>

#include "platform/sys.h"
#include "sim/models/programs.h"
#include "sim/scenarios.h"
#include "sim/scenarios/update_values.h"
#include "tests/support/sim_test.h"

namespace {

using qortest::SimTest;

// A failed open comes back as the text "<open failed>", so a comparison in a test fails with a
// visible reason instead of an empty string. The loop takes 64 bytes at a time and stops when read
// returns 0 or less, so longer texts arrive whole.
std::string readAll(const char* path) {
  int fd = sys::open(path, O_RDONLY);
  if (fd < 0) return "<open failed>";
  std::string text;
  char chunk[64];
  ssize_t n;
  while ((n = sys::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  sys::close(fd);
  return text;
}

// The events are registered out of order, at 30 and 10, and the one at 10 adds another at 10 + 5 =
// 15. They must run as 10, 15, 30, giving "abc", while the one at 40 is not yet due at 35.
TEST(Clock, RunsEventsInTimeOrderWhileAdvancing) {
  sim::Clock clock;
  std::string order;
  clock.at(30, [&] { order += "c"; });
  clock.at(10, [&] {
    order += "a";
    clock.after(5, [&] { order += "b"; });  // scheduled from inside an event
  });
  clock.at(40, [&] { order += "d"; });
  clock.advanceTo(35);
  EXPECT_EQ(order, "abc");
  // The clock ends at the requested time, not at the time of the last event it ran (30).
  EXPECT_EQ(clock.now(), 35u);
  // This advance ends at 135, past both 40 and the cancelled 50, so only "d" may be added.
  auto id = clock.at(50, [&] { order += "x"; });
  clock.cancel(id);
  clock.advanceBy(100);
  EXPECT_EQ(order, "abcd");
}

class SimMachine : public SimTest {};

// An hour's sleep must move the real-time and monotonic clocks together. Real time is checked as a
// difference because its starting date is left open; the monotonic reading is checked as it
// stands, so a new machine has to start within its first second.
TEST_F(SimMachine, SleepsAndTimeOutsCostVirtualTimeOnly) {
  timespec before{}, after{};
  sys::clockGetTime(CLOCK_REALTIME, &before);
  sys::sleepFor({3600, 0});
  sys::clockGetTime(CLOCK_REALTIME, &after);
  EXPECT_EQ(after.tv_sec - before.tv_sec, 3600);
  EXPECT_EQ(machine.clock().waited(), 3600 * sim::kSecond);
  sys::clockGetTime(CLOCK_MONOTONIC, &after);
  EXPECT_EQ(after.tv_sec, 3600);
}

// The tree stores nodes by full path and derives the directories above them: "net" is listed, and
// eth0 exists, just because a flags node lies below. A directory with nothing in it has to be
// added by name.
TEST_F(SimMachine, ListsDirectoriesFromTheNodesBelowThem) {
  machine.files().add("/proc/devices", sim::textAttribute("Character devices:\n"));
  machine.files().add("/sys/class/net/eth0/flags", sim::textAttribute("0x1003\n"));
  machine.files().addDirectory("/sys/class/empty");
  std::vector<std::string> names;
  ASSERT_EQ(sys::listDirectory("/sys/class", &names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "net"}));
  // The vector still holds "empty" and "net" from the call before, so an empty result shows that
  // listDirectory replaces the contents rather than appending.
  ASSERT_EQ(sys::listDirectory("/sys/class/empty", &names), 0);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(sys::listDirectory("/sys/none", &names), -1);
  EXPECT_TRUE(sys::exists("/sys/class/net/eth0"));
  EXPECT_EQ(readAll("/proc/devices"), "Character devices:\n");
  // A node that exists but takes no writes fails with EACCES, a missing one with ENOENT. Each
  // errno is checked before another sys call can change it.
  EXPECT_EQ(sys::open("/proc/devices", O_WRONLY), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(sys::open("/proc/none", O_RDONLY), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(SimMachine, ServesPciFunctionsThroughSysfs) {
  // The four numbers are domain, bus, device and function, which become the directory name
  // 0000:00:16.0.
  sim::PciFunction& f = machine.addPci({0, 0, 0x16, 0}, 0x1AB4, 0x7E70);
  f.set32(0x40, 0x90000255);
  // The register at 0x2C holds two 16-bit fields. The subsystem device is the upper one, so
  // 0x22221111 reads back as 0x2222 through its attribute.
  f.set32(0x2C, 0x22221111);
  EXPECT_EQ(readAll("/sys/bus/pci/devices/0000:00:16.0/vendor"), "0x1ab4\n");
  EXPECT_EQ(readAll("/sys/bus/pci/devices/0000:00:16.0/device"), "0x7e70\n");
  EXPECT_EQ(readAll("/sys/bus/pci/devices/0000:00:16.0/subsystem_device"), "0x2222\n");

  int fd = sys::open("/sys/bus/pci/devices/0000:00:16.0/config", O_RDWR);
  ASSERT_GE(fd, 0);
  uint32_t value = 0;
  EXPECT_EQ(sys::pread(fd, &value, 4, 0x40), 4);
  EXPECT_EQ(value, 0x90000255u);
  uint16_t id = 0;
  // Two bytes from offset 2 are the upper half of the first register, so reads need not start on a
  // 4-byte boundary.
  EXPECT_EQ(sys::pread(fd, &id, 2, 2), 2);
  EXPECT_EQ(id, 0x7E70);
  // Identity bytes are read-only; others take the write.
  uint32_t junk = 0xFFFFFFFF;
  // The write reports all 4 bytes taken although the identity stays as it was, so a caller cannot
  // tell from the result that the bytes were dropped.
  EXPECT_EQ(sys::pwrite(fd, &junk, 4, 0), 4);
  EXPECT_EQ(f.vendorId(), 0x1AB4);
  // Two bytes at 0x44 change the lower half of that register and leave the upper half at zero,
  // hence 0x0000FFFF.
  EXPECT_EQ(sys::pwrite(fd, &junk, 2, 0x44), 2);
  EXPECT_EQ(f.get32(0x44), 0x0000FFFFu);
  // Reading past the end of configuration space gives nothing.
  EXPECT_EQ(sys::pread(fd, &value, 4, 4096), 0);
  sys::close(fd);

  EXPECT_EQ(readAll("/sys/bus/pci/devices/0000:00:16.0/enable"), "0\n");
  fd = sys::open("/sys/bus/pci/devices/0000:00:16.0/enable", O_WRONLY);
  EXPECT_EQ(sys::write(fd, "1", 1), 1);
  sys::close(fd);
  EXPECT_TRUE(f.enabled);
}

TEST_F(SimMachine, ConfigurationHooksSeeOneAccessPerRegister) {
  sim::PciFunction& f = machine.addPci({0, 0, 0x1F, 5}, 0x1AB4, 0x1000, 256);
  int reads = 0;
  uint32_t written = 0, mask = 0;
  // The read hook receives the stored value and returns what the reader sees. Nothing was stored
  // here, so 0 | 0x80 gives 0x80.
  f.onRead(0xDC, [&](uint32_t stored) {
    ++reads;
    return stored | 0x80;
  });
  // The write hook receives the value already moved to its place in the 32-bit register, with a
  // mask of the bits that were really written.
  f.onWrite(0xDC, [&](uint32_t v, uint32_t m) {
    written = v;
    mask = m;
  });
  int fd = sys::open("/sys/bus/pci/devices/0000:00:1f.5/config", O_RDWR);
  uint32_t v = 0;
  ASSERT_EQ(sys::pread(fd, &v, 4, 0xDC), 4);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(v, 0x80u);
  uint8_t b = 0x11;
  // 0xDD is the second byte of the register at 0xDC, so 0x11 arrives as 0x11 << 8 = 0x1100 with
  // the mask 0xFF00.
  sys::pwrite(fd, &b, 1, 0xDD);
  EXPECT_EQ(written, 0x1100u);
  EXPECT_EQ(mask, 0xFF00u);
  sys::close(fd);
}

TEST_F(SimMachine, OnlyRootReadsBeyondTheConfigurationHeader) {
  machine.addPci({0, 0, 0x16, 0}, 0x1AB4, 0x7E70);
  // The user changes after the function was added, so rights are judged at the time of access, not
  // when the node is created.
  machine.identity.uid = 1000;
  int fd = sys::open("/sys/bus/pci/devices/0000:00:16.0/config", O_RDONLY);
  ASSERT_GE(fd, 0);
  uint8_t buffer[256];
  // The read asks for 256 bytes and gets a short count of 64, not an error. A caller without root
  // has to look at the count to notice.
  EXPECT_EQ(sys::pread(fd, buffer, sizeof buffer, 0), 64);
  sys::close(fd);
  EXPECT_EQ(sys::open("/sys/bus/pci/devices/0000:00:16.0/config", O_RDWR), -1);
  EXPECT_EQ(errno, EACCES);
}

// Keeps a text record of the last access, with its direction, width, offset within the device and,
// for writes, the value. All numbers are decimal, so tests compare against forms such as "w4@8=7".
class CountingDevice : public sim::MmioDevice {
 public:
  uint64_t read(uint64_t offset, unsigned size) override {
    last = "r" + std::to_string(size) + "@" + std::to_string(offset);
    // Gives the top bytes of the constant for the width asked: 2 bytes shift by 48 to 0x1122, 1
    // byte shifts by 56 to 0x11. The answer thus reveals the access width. The size must be 1 to
    // 8, as a size of 0 would shift by the full 64 bits.
    return 0x1122334455667788ull >> (8 * (8 - size));
  }
  void write(uint64_t offset, unsigned size, uint64_t value) override {
    last = "w" + std::to_string(size) + "@" + std::to_string(offset) + "=" + std::to_string(value);
  }
  std::string last;
};

TEST_F(SimMachine, MapsRamDirectlyAndDevicesBehindTheAccessors) {
  machine.addDevMem();
  // The returned pointer is the memory behind the physical range, so what the test stores through
  // it shows up in later mappings of /dev/mem.
  uint8_t* ram = machine.memory().addRam(0xF0000, 0x10000);
  std::memcpy(ram + 0x10, "_SM_", 4);
  auto device = std::make_shared<CountingDevice>();
  machine.memory().addDevice(0xFED10000, 0x1000, device);

  int fd = sys::open("/dev/mem", O_RDWR);
  ASSERT_GE(fd, 0);
  void* low = sys::mmap(nullptr, 0x1000, PROT_READ, MAP_SHARED, fd, 0xF0000);
  ASSERT_NE(low, MAP_FAILED);
  EXPECT_EQ(std::memcmp(static_cast<char*>(low) + 0x10, "_SM_", 4), 0);  // plain memory
  // The accessor works on RAM too. The bytes 5F 53 4D 5F of "_SM_", read with the lowest byte
  // first, make 0x5F4D535F.
  EXPECT_EQ(sys::mmioRead32(static_cast<char*>(low) + 0x10), 0x5F4D535Fu);

  void* regs = sys::mmap(nullptr, 0x1000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0xFED10000);
  ASSERT_NE(regs, MAP_FAILED);
  // The mapping starts at the device's base, so byte 4 of the mapping is offset 4 of the device.
  EXPECT_EQ(sys::mmioRead16(static_cast<char*>(regs) + 4), 0x1122);
  EXPECT_EQ(device->last, "r2@4");
  sys::mmioWrite32(static_cast<char*>(regs) + 8, 7);
  EXPECT_EQ(device->last, "w4@8=7");
  // Three accessor calls came before this, one of them on plain RAM. The memcmp went straight to
  // memory and is no accessor call.
  EXPECT_GE(machine.counter("mmio.accesses"), 3u);

  // A mapping offset that is not page-aligned is refused, like the kernel does.
  EXPECT_EQ(sys::mmap(nullptr, 16, PROT_READ, MAP_SHARED, fd, 0xF0010), MAP_FAILED);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(sys::munmap(low, 0x1000), 0);
  EXPECT_EQ(sys::munmap(regs, 0x1000), 0);
  // Both mappings are gone, and the refused one must not have left an entry behind.
  EXPECT_EQ(machine.memory().liveMappings(), 0u);
  sys::close(fd);
}

// The device covers the last 0x40 bytes of the RAM range, where it must win over the RAM in copies
// as well as in single accesses.
TEST_F(SimMachine, ADeviceOverRamAnswersCopiesAsItAnswersAccesses) {
  machine.addDevMem();
  uint8_t* ram = machine.memory().addRam(0xE0000, 0x20000);
  std::memset(ram, 0xAB, 0x20000);
  auto device = std::make_shared<CountingDevice>();
  machine.memory().addDevice(0xFFFC0, 0x40, device);
  uint8_t bytes[4] = {};
  machine.memory().readBytes(0xFFFC0, bytes, sizeof bytes);
  // Only a one-byte read of the device gives 0x11 here; a 4-byte read would give 0x11223344, whose
  // first byte is 0x44. So this also shows that the copy goes byte by byte.
  EXPECT_EQ(bytes[0], 0x11);
  machine.memory().writeBytes(0xFFFC8, bytes, 1);
  // The offset is 0xFFFC8 - 0xFFFC0 = 8, and 17 is 0x11 in decimal.
  EXPECT_EQ(device->last, "w1@8=17");

  int fd = sys::open("/dev/mem", O_RDWR);
  ASSERT_GE(fd, 0);
  void* window = sys::mmap(nullptr, 0x20000, PROT_READ, MAP_SHARED, fd, 0xE0000);
  ASSERT_NE(window, MAP_FAILED);
  uint8_t copied[2] = {};
  // 0xE0000 + 0x1FFC0 = 0xFFFC0, the first byte of the device, reached here through one mapping
  // that spans RAM and device.
  sys::mmioCopyFrom(copied, static_cast<char*>(window) + 0x1FFC0, sizeof copied);
  EXPECT_EQ(copied[0], 0x11);
  sys::mmioCopyFrom(copied, window, sizeof copied);  // plain RAM beside it
  EXPECT_EQ(copied[0], 0xAB);
  EXPECT_EQ(sys::munmap(window, 0x20000), 0);
  sys::close(fd);
}

TEST_F(SimMachine, RefusedMappingsAndStrayUnmapsAreReported) {
  machine.addDevMem();
  machine.memory().addRam(0, 0x100000);
  // Returning true refuses the mapping. The test decides by physical address, so the mapping at 0
  // below fails for its access rights and not through this hook.
  machine.memory().refuseMap = [](uint64_t physical, size_t) { return physical == 0xE0000; };
  int fd = sys::open("/dev/mem", O_RDONLY);
  EXPECT_EQ(sys::mmap(nullptr, 0x1000, PROT_READ, MAP_SHARED, fd, 0xE0000), MAP_FAILED);
  // Write access to a read-only descriptor is refused.
  EXPECT_EQ(sys::mmap(nullptr, 0x1000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
  EXPECT_EQ(errno, EACCES);
  char local = 0;
  // Must be switched off before the stray unmap, which is recorded as a violation on purpose.
  expectNoViolations = false;
  EXPECT_EQ(sys::munmap(&local, 1), -1);
  // Just the unmap counts. The two refused mappings are ordinary errors a program may meet, so
  // they add no violation.
  EXPECT_EQ(machine.violations().size(), 1u);
  sys::close(fd);
}

TEST_F(SimMachine, DevMemIsForRootOnly) {
  machine.addDevMem();
  machine.identity.uid = 1000;
  EXPECT_EQ(sys::open("/dev/mem", O_RDONLY), -1);
  EXPECT_EQ(errno, EACCES);
}

TEST(SimMmioDeathTest, AnAccessOutsideEveryMappingAborts) {
  // This test has no fixture to install a machine, so it puts one in place itself before using the
  // seam.
  sim::install(std::make_unique<sim::Machine>());
  uint32_t local = 0;
  // EXPECT_DEATH runs the access in a child process, so the abort does not end the test run. The
  // text is matched against what the child prints to stderr.
  EXPECT_DEATH(sys::mmioRead32(&local), "outside every mapping");
}

TEST_F(SimMachine, ProgramsAreAnsweredByTheScenarioAndRecorded) {
  machine.addProgram("modinfo", sim::modinfoProgram({{"qzr_qor", "1.2.3.4"}}));
  std::string out;
  EXPECT_EQ(sys::run({"modinfo", "-F", "version", "qzr_qor"}, &out), 0);
  EXPECT_EQ(out, "1.2.3.4\n");
  std::string err;
  // A full path finds the program registered under its bare name. The result 1 is the program's
  // own exit status, while the -1 below, with errno set, means nothing could be started.
  EXPECT_EQ(sys::run({"/sbin/modinfo", "-F", "version", "other"}, &out, &err), 1);
  EXPECT_NE(err.find("not found"), std::string::npos);
  EXPECT_EQ(sys::run({"insmod", "x.ko"}, &out), -1);
  EXPECT_EQ(errno, ENOENT);
  // The insmod call is recorded as well, although no such program was added, and the arguments are
  // kept as given, path included.
  ASSERT_EQ(machine.runs.size(), 3u);
  EXPECT_EQ(machine.runs[1][0], "/sbin/modinfo");
}

TEST_F(SimMachine, IdentityComesFromTheScenario) {
  machine.identity.machine = "i686";
  machine.identity.uid = 42;
  machine.setCpuid(1, 0, {0x000906EA, 1, 2, 3});
  struct utsname u {};
  sys::uname(&u);
  EXPECT_STREQ(u.machine, "i686");
  EXPECT_EQ(sys::getuid(), 42u);
  uint32_t r[4];
  sys::cpuid(1, 0, r);
  EXPECT_EQ(r[0], 0x000906EAu);
  // Leaf 4 was not set and answers zero. The array still held the values of leaf 1, so this also
  // shows that it is overwritten.
  sys::cpuid(4, 0, r);
  EXPECT_EQ(r[0], 0u);
  EXPECT_EQ(sys::sysconf(_SC_NPROCESSORS_CONF), 8);
}

// A signal handler without captures can reach just globals, and volatile sig_atomic_t is the type
// the language lets it write.
volatile sig_atomic_t g_alarms = 0;

TEST_F(SimMachine, TheIntervalTimerFiresOnVirtualTime) {
  g_alarms = 0;
  signal(SIGALRM, [](int) { g_alarms = g_alarms + 1; });
  // The first pair is the repeat interval and the second the time to the first expiry, both 1.5 s.
  itimerval every{{1, 500000}, {1, 500000}};
  ASSERT_EQ(sys::setitimer(ITIMER_REAL, &every, nullptr), 0);
  sys::sleepFor({1, 0});
  EXPECT_EQ(g_alarms, 0);
  sys::sleepFor({2, 0});  // t = 3 s: expiries at 1.5 s and 3 s
  EXPECT_EQ(g_alarms, 2);
  // A zero timer value disarms the timer. Left armed, it would expire six more times in the next
  // 10 s, from 4.5 s to 12 s.
  itimerval off{};
  sys::setitimer(ITIMER_REAL, &off, nullptr);
  sys::sleepFor({10, 0});
  EXPECT_EQ(g_alarms, 2);
  // The handler belongs to the whole process, so it is put back before other tests run.
  signal(SIGALRM, SIG_DFL);
}

TEST(Scenarios, BuildsANamedScenarioWithModifiers) {
  std::string error;
  // The first word names the scenario and the rest modify it. Here "qzr0" moves the device node
  // from /dev/qzr to /dev/qzr0. A refused request gives a null machine and fills in the error.
  auto m = sim::buildScenario("desktop,nonroot,qzr0", &error);
  ASSERT_NE(m, nullptr) << error;
  EXPECT_EQ(m->identity.uid, 1000u);
  EXPECT_EQ(m->files().find("/dev/qzr"), nullptr);
  EXPECT_NE(m->files().find("/dev/qzr0"), nullptr);
  EXPECT_EQ(sim::buildScenario("laptop-on-mars", &error), nullptr);
  EXPECT_NE(error.find("unknown scenario"), std::string::npos);
  EXPECT_EQ(sim::buildScenario("desktop,upside-down", &error), nullptr);
  EXPECT_NE(error.find("unknown scenario modifier"), std::string::npos);
}

TEST(Scenarios, OneTrailingCommaIsAllowed) {
  std::string error;
  auto m = sim::buildScenario("desktop,nonroot,", &error);
  ASSERT_NE(m, nullptr) << error;
  EXPECT_EQ(m->identity.uid, 1000u);
  ASSERT_NE(sim::buildScenario("mobile,", &error), nullptr) << error;
  // Only the last: an empty name elsewhere is still an unknown one.
  for (const char* request : {"desktop,nonroot,,", "desktop,,nonroot"}) {
    // With the one permitted comma dropped, "desktop,nonroot,," still ends in an empty name, which
    // is reported as ''.
    EXPECT_EQ(sim::buildScenario(request, &error), nullptr) << request;
    EXPECT_TRUE(error.starts_with("unknown scenario modifier ''\n")) << error;
  }
  // Dropping the comma leaves an empty request, so the empty word is taken as the scenario and not
  // as a modifier.
  EXPECT_EQ(sim::buildScenario(",", &error), nullptr);
  EXPECT_TRUE(error.starts_with("unknown scenario ''\n")) << error;
}

TEST(Scenarios, HelpGivesEachScenarioModifierAndSettingALineAndUnknownNamesGetIt) {
  std::string help = sim::scenarioHelp();
  auto hasLine = [&](const std::string& name, const char* summary) {
    // The line break and two spaces tie the match to the start of an entry, and the space after
    // the name keeps "qzr" from matching "qzr0".
    size_t at = help.find("\n  " + name + " ");
    // The search for the line's end starts at at + 1 because position at is itself a line break.
    // On a last line without one the count is very large and substr stops at the end of the text.
    return at != std::string::npos && help.substr(at, help.find('\n', at + 1) - at).ends_with(summary);
  };
  for (const sim::Scenario& s : sim::scenarios()) {
    std::string name = std::string(s.name) + (std::string(s.name) == sim::kDefaultScenario ? " (default)" : "");
    EXPECT_TRUE(hasLine(name, s.summary)) << name;
  }
  for (const sim::Scenario& m : sim::modifiers()) EXPECT_TRUE(hasLine(m.name, m.summary)) << m.name;
  for (const sim::Setting& s : sim::settings()) EXPECT_TRUE(hasLine(std::string(s.name) + "=VALUE", s.summary)) << s.name;
  EXPECT_TRUE(help.starts_with("QOR_SIM_SCENARIO=SCENARIO[,MODIFIER][,SETTING=VALUE]... (default: desktop)\n"));
  // The values the modifiers name are the ones they set.
  EXPECT_NE(help.find(sim::kScenarioPassword), std::string::npos);
  EXPECT_NE(help.find(sim::kScenarioOemId), std::string::npos);

  std::string error;
  // The first line names the unknown word, the listing follows.
  struct Unknown {
    const char* request;
    const char* first;
  } unknowns[] = {
      {"laptop-on-mars", "unknown scenario 'laptop-on-mars'"},
      {"desktop,upside-down", "unknown scenario modifier 'upside-down'"},
      {"desktop,colour=blue", "unknown scenario setting 'colour'"},
  };
  for (const Unknown& u : unknowns) {
    EXPECT_EQ(sim::buildScenario(u.request, &error), nullptr);
    // The whole text is compared: the first line, an empty line, then exactly what scenarioHelp
    // returns.
    EXPECT_EQ(error, std::string(u.first) + "\n\n" + help);
  }
  // A value a setting refuses is named without the listing.
  EXPECT_EQ(sim::buildScenario("desktop,running=1.2", &error), nullptr);
  EXPECT_EQ(error.find("Scenarios:"), std::string::npos) << error;
}

TEST(Scenarios, EveryRegisteredScenarioBuilds) {
  // Goes through the registry itself, so a newly registered scenario is covered without a change
  // here.
  for (const sim::Scenario& s : sim::scenarios()) {
    std::string error;
    EXPECT_NE(sim::buildScenario(s.name, &error), nullptr) << s.name << ": " << error;
  }
}

}  // namespace
