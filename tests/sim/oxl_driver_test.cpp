// The helper-driver model as an oracle: its node appears with its major
// number, and it refuses requests that break the protocol.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <vector>

#include "platform/sys.h"
#include "sim/models/host_interface.h"
#include "sim/models/oxl_driver.h"
#include "tests/support/sim_test.h"

namespace {

class OxlDriverModel : public qortest::SimTest {
 protected:
  OxlDriverModel() : driver(sim::addOxlDriver(machine)) {
    driver.load();
    sys::mknod("/dev/oxl", S_IFCHR | 0600, makedev(sim::kOxlDriverMajor, 0));
    fd = sys::open("/dev/oxl", O_RDONLY);
  }
  ~OxlDriverModel() override { sys::close(fd); }

  // A request record: the header, then the payload.
  static std::vector<uint8_t> record(uint64_t function, std::vector<uint8_t> payload, uint32_t size = 0) {
    std::vector<uint8_t> r;
    sim::putLe(r, function, 8);
    sim::putLe(r, size ? size : payload.size(), 4);
    sim::putLe(r, 0, 4);
    r.insert(r.end(), payload.begin(), payload.end());
    return r;
  }

  sim::OxlDriver& driver;
  int fd = -1;
};

TEST_F(OxlDriverModel, AnswersAWellFormedRequest) {
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> r = record(9, std::vector<uint8_t>(32, 0));
  EXPECT_EQ(sys::ioctl(fd, 0x804, r.data()), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.data() + 16)), sim::kOxlDriverVersion);
  EXPECT_EQ(driver.requests(0x804, 9), 1u);
}

TEST_F(OxlDriverModel, RefusesRequestsThatBreakTheProtocol) {
  expectNoViolations = false;
  struct Case {
    unsigned long family;
    std::vector<uint8_t> record;
    const char* complaint;
    int result;  // -1: refused before it was served
  };
  std::vector<uint8_t> mapNotPreset(40, 0);  // status not pre-set to 1
  std::vector<uint8_t> strayByte(32, 0);
  strayByte[4] = 1;  // between the status and the location
  std::vector<uint8_t> registerRead(16, 0);
  registerRead[8] = 0x10;  // an address the driver never handed out
  const Case cases[] = {
      {0x804, record(9, std::vector<uint8_t>(31, 0)), "payload size 31", -1},
      {0x801, record(25, mapNotPreset), "not pre-set to 0x1", -1},
      {0x802, record(4, strayByte), "unused payload byte 4", -1},
      {0x804, record(99, std::vector<uint8_t>(4, 0)), "unknown request 0x804/99", -1},
      {0x805, record(1, std::vector<uint8_t>(4, 0)), "unknown request number", -1},
      {0x801, record(15, registerRead), "in no range the driver handed out", 0},
  };
  for (const Case& c : cases) {
    size_t before = machine.violations().size();
    std::vector<uint8_t> r = c.record;
    int result = sys::ioctl(fd, c.family, r.data());
    ASSERT_EQ(machine.violations().size(), before + 1) << c.complaint;
    EXPECT_NE(machine.violations().back().find(c.complaint), std::string::npos) << machine.violations().back();
    EXPECT_EQ(result, c.result) << c.complaint;
  }
}

TEST_F(OxlDriverModel, ANodeLeadsOnlyToALoadedDriver) {
  sys::close(fd);
  driver.unload();
  fd = sys::open("/dev/oxl", O_RDONLY);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(errno, ENXIO);
  driver.load();
  fd = sys::open("/dev/oxl", O_RDONLY);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(sys::mknod("/dev/oxl", S_IFCHR | 0600, makedev(sim::kOxlDriverMajor, 0)), -1);
  EXPECT_EQ(errno, EEXIST);
  machine.identity.uid = 1000;
  EXPECT_EQ(sys::mknod("/dev/other", S_IFCHR | 0600, makedev(1, 0)), -1);
  EXPECT_EQ(errno, EPERM);
}

TEST_F(OxlDriverModel, ProcDevicesListsTheDriverWhileLoaded) {
  char text[256] = {};
  int devices = sys::open("/proc/devices", O_RDONLY);
  ASSERT_GE(devices, 0);
  sys::read(devices, text, sizeof text - 1);
  sys::close(devices);
  EXPECT_NE(std::strstr(text, "240 oxl\n"), nullptr) << text;
}

}  // namespace

namespace {

// An interrupt is connected only on a signed block of the driver's memory,
// marks every connected block, and is disconnected once.
TEST_F(OxlDriverModel, InterruptsNeedASignedBlock) {
  expectNoViolations = false;
  auto put = [](std::vector<uint8_t>& r, size_t offset, uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) r[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  machine.memory().addDmaPool(0x10000000, 1 << 20);
  std::vector<uint8_t> allocate = record(38, std::vector<uint8_t>(32, 0));
  put(allocate, 16 + 8, 24, 4);  // the block's size
  ASSERT_EQ(sys::ioctl(fd, 0x801, allocate.data()), 0);
  uint64_t block = sim::getLe(allocate, 16, 8);
  uint64_t physical = sim::getLe(allocate, 32, 8);
  auto interrupt = [&](uint64_t function) {
    std::vector<uint8_t> r = record(function, std::vector<uint8_t>(16, 0));
    put(r, 16, 1, 4);
    put(r, 24, block, 8);
    sys::ioctl(fd, 0x803, r.data());
    return sim::getLe(r, 16, 4);
  };
  EXPECT_EQ(interrupt(1), 1u);  // unsigned: refused
  EXPECT_EQ(machine.violations().size(), 1u);
  machine.memory().write(physical, 4, 0xA5BABA5A);
  EXPECT_EQ(interrupt(1), 0u);
  EXPECT_EQ(driver.connectedInterrupts(), 1u);
  driver.raiseInterrupt();
  EXPECT_EQ(machine.memory().read(physical + 4, 1), 1u);
  EXPECT_EQ(interrupt(3), 0u);
  EXPECT_EQ(interrupt(3), 1u);  // not connected any more
  EXPECT_EQ(machine.violations().size(), 2u);
}

}  // namespace
