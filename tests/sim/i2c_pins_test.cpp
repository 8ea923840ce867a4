// The two-wire slave driven by the bit-banged masters of the gigabit server
// family (one register: clock out bit 9, data out bit 10, data release bit
// 11, data in bit 12, line control bit 13, clock in bit 14) and of the
// 10-gigabit family (clock in bit 0, clock out bit 1, data in bit 2, data
// out bit 3), reaching a module's pages and the EMC thermal sensor.
#include <functional>
#include <memory>
#include <string>

#include "sim/models/i2c_devices.h"
#include "sim/models/serial_pins.h"
#include "tests/sim/register_file_test.h"

namespace {

struct Lines {
  std::function<uint32_t()> get;
  std::function<void(uint32_t)> put;
  std::function<void(uint64_t)> waitUs;
};

// The primitives both families build their byte transfers from; a failed
// step answers the family's failure code.
class I2cMaster {
 public:
  I2cMaster(Lines lines, uint32_t dataIn, int failure) : io(std::move(lines)), dataIn_(dataIn), failure_(failure) {}
  virtual ~I2cMaster() = default;
  // Sets the data line and checks that it followed.
  virtual int setData(bool bit) = 0;
  virtual void raise() = 0;
  virtual void lower() = 0;
  virtual void releaseData() = 0;
  virtual int getAck() = 0;

  void clockPulse() {
    raise();
    io.waitUs(4);
    lower();
    io.waitUs(5);
  }
  int clockOutBit(bool bit) {
    v = io.get();
    if (setData(bit) != 0) return failure_;
    clockPulse();
    return 0;
  }
  bool clockInBit() {
    v = io.get();
    raise();
    io.waitUs(4);
    v = io.get();
    const bool bit = (v & dataIn_) != 0;
    lower();
    io.waitUs(5);
    return bit;
  }
  void start() {
    v = io.get();
    setData(true);
    raise();
    io.waitUs(5);
    setData(false);
    io.waitUs(4);
    lower();
    io.waitUs(5);
  }
  void stop() {
    v = io.get();
    setData(false);
    raise();
    io.waitUs(4);
    setData(true);
    io.waitUs(5);
  }
  int clockOutByte(uint8_t byte) {
    int status = 0;
    for (int i = 7; i >= 0 && status == 0; --i) status = clockOutBit((byte >> i & 1) != 0);
    releaseData();
    return status;
  }
  uint8_t clockInByte() {
    uint8_t byte = 0;
    for (int i = 0; i < 8; ++i) byte = static_cast<uint8_t>(byte << 1 | (clockInBit() ? 1 : 0));
    return byte;
  }
  void busClear() {
    v = io.get();
    start();
    setData(true);
    for (int i = 0; i < 9; ++i) clockPulse();
    start();
    stop();
  }
  // One attempt of the byte read: the offset written, a repeated start,
  // the byte read and not acknowledged.
  int readByte(uint8_t offset, uint8_t device, uint8_t& data) {
    int status = 0;
    start();
    if (status == 0) status = clockOutByte(device);
    if (status == 0) status = getAck();
    if (status == 0) status = clockOutByte(offset);
    if (status == 0) status = getAck();
    if (status == 0) start();
    if (status == 0) status = clockOutByte(device | 1);
    if (status == 0) status = getAck();
    if (status == 0) data = clockInByte();
    if (status == 0) status = clockOutBit(true);
    if (status == 0) stop();
    if (status != 0) busClear();
    return status;
  }
  int writeByte(uint8_t offset, uint8_t device, uint8_t data) {
    int status = 0;
    start();
    for (uint8_t byte : {device, offset, data}) {
      if (status == 0) status = clockOutByte(byte);
      if (status == 0) status = getAck();
    }
    if (status == 0) stop();
    if (status != 0) busClear();
    return status;
  }

 protected:
  Lines io;
  uint32_t v = 0;  // the working copy of the register
  uint32_t dataIn_;
  int failure_;
};

// Gigabit server family.
constexpr uint32_t kI2cParams = 0x0102C;
constexpr uint32_t kSwFwSync = 0x05B5C;

class GigabitMaster : public I2cMaster {
 public:
  static constexpr uint32_t kClockOut = 1u << 9, kDataOut = 1u << 10, kRelease = 1u << 11, kDataIn = 1u << 12,
                            kControl = 1u << 13, kClockIn = 1u << 14;
  explicit GigabitMaster(Lines lines) : I2cMaster(std::move(lines), kDataIn, 19) {}

  int setData(bool bit) override {
    v = bit ? v | kDataOut : v & ~kDataOut;
    v = (v & ~kRelease) | kControl;
    io.put(v);
    io.waitUs(3);
    v = io.get();
    return ((v & kDataIn) != 0) == bit ? 0 : failure_;
  }
  void raise() override {
    v = (v & ~kControl) | kClockOut;
    io.put(v);
    io.waitUs(1);
  }
  void lower() override {
    v &= ~(kClockOut | kControl);
    io.put(v);
    io.waitUs(1);
  }
  void releaseData() override {
    v = io.get() | kRelease;
    io.put(v);
  }
  int getAck() override {
    v = io.get();
    raise();
    io.waitUs(4);
    bool clock = false;
    for (int i = 0; i < 10 && !clock; ++i) {
      io.waitUs(1);
      v = io.get();
      clock = (v & kClockIn) != 0;
    }
    if (!clock) return failure_;  // the clock is left raised
    const int status = (v & kDataIn) != 0 ? failure_ : 0;
    lower();
    io.waitUs(5);
    return status;
  }
};

// 10-gigabit family.
constexpr uint32_t kI2cCtl = 0x00028;

class TenGigabitMaster : public I2cMaster {
 public:
  static constexpr uint32_t kClockIn = 1u << 0, kClockOut = 1u << 1, kDataIn = 1u << 2, kDataOut = 1u << 3;
  explicit TenGigabitMaster(Lines lines) : I2cMaster(std::move(lines), kDataIn, -18) {}

  int setData(bool bit) override {
    v = bit ? v | kDataOut : v & ~kDataOut;
    io.put(v);
    io.waitUs(3);
    v = io.get();
    return ((v & kDataIn) != 0) == bit ? 0 : failure_;
  }
  // A slave may hold the clock: up to 500 tries for it to rise.
  void raise() override {
    for (int i = 0; i < 500; ++i) {
      v |= kClockOut;
      io.put(v);
      io.waitUs(1);
      if ((io.get() & kClockIn) != 0) break;
    }
  }
  void lower() override {
    v &= ~kClockOut;
    io.put(v);
    io.waitUs(1);
  }
  void releaseData() override {
    v = io.get() | kDataOut;
    io.put(v);
  }
  int getAck() override {
    v = io.get();
    raise();
    io.waitUs(4);
    bool nak = true;
    for (int i = 0; i < 10 && nak; ++i) {
      v = io.get();
      nak = (v & kDataIn) != 0;
      io.waitUs(1);
    }
    lower();
    io.waitUs(5);
    return nak ? failure_ : 0;
  }
};

enum class Family { Gigabit, TenGigabit };

class TwoWireTest : public simtest::RegisterFileTest {
 protected:
  void build(Family family, sim::PinLine owner = {}) {
    uint32_t reg = kI2cCtl;
    sim::I2cPins pins{kI2cCtl, TenGigabitMaster::kClockOut, TenGigabitMaster::kClockIn, TenGigabitMaster::kDataOut, 0,
                      TenGigabitMaster::kDataIn, owner};
    if (family == Family::Gigabit) {
      reg = kI2cParams;
      pins = {kI2cParams, GigabitMaster::kClockOut, GigabitMaster::kClockIn, GigabitMaster::kDataOut,
              GigabitMaster::kRelease, GigabitMaster::kDataIn, owner};
    }
    // Both lines idle high; the lines' input bits are the bus's.
    registers.define(reg, {pins.clockOut | pins.dataOut | pins.dataRelease, pins.clockIn | pins.dataIn});
    slave = &machine.own(std::make_shared<sim::I2cPinSlave>(machine, registers, pins, bus));
    Lines lines{[this, reg] { return read(reg); }, [this, reg](uint32_t value) { write(reg, value); },
                [this](uint64_t us) { waitUs(us); }};
    if (family == Family::Gigabit) {
      master = std::make_unique<GigabitMaster>(lines);
    } else {
      master = std::make_unique<TenGigabitMaster>(lines);
    }
    module.plug(bus);
    bus.attach(sim::EmcSensor::kAddress, sensor);
  }

  sim::I2cBus bus;
  sim::SfpModule module{sim::SfpIdentity{0x03, 0x10, 0x01, 0x00, {0x00, 0x17, 0x6A}, 0x00, true}};
  sim::EmcSensor sensor;
  sim::I2cPinSlave* slave = nullptr;
  std::unique_ptr<I2cMaster> master;
};

class TwoWireFamilies : public TwoWireTest, public ::testing::WithParamInterface<Family> {
 protected:
  void SetUp() override { build(GetParam()); }
};

TEST_P(TwoWireFamilies, TheMasterReadsTheModuleAndTalksToTheSensor) {
  struct Read {
    uint8_t device;
    uint8_t offset;
    uint8_t value;
  };
  module.diagnostics[96] = 0x2A;
  sensor.setTemperature(1, 47);
  const Read reads[] = {
      {0xA0, 0, 0x03},  {0xA0, 3, 0x10},  {0xA0, 6, 0x01}, {0xA0, 37, 0x00}, {0xA0, 38, 0x17},
      {0xA0, 39, 0x6A}, {0xA0, 92, 0x40}, {0xA2, 96, 0x2A}, {0xF8, 0x01, 47},
  };
  for (const Read& r : reads) {
    uint8_t value = 0;
    ASSERT_EQ(master->readByte(r.offset, r.device, value), 0) << "device " << int(r.device) << " byte " << int(r.offset);
    EXPECT_EQ(value, r.value) << "device " << int(r.device) << " byte " << int(r.offset);
  }
  // The check codes over the serial id's base and extended fields.
  unsigned base = 0;
  for (int i = 0; i < 63; ++i) base += module.serialId[i];
  uint8_t check = 0;
  ASSERT_EQ(master->readByte(63, 0xA0, check), 0);
  EXPECT_EQ(check, static_cast<uint8_t>(base));

  ASSERT_EQ(master->writeByte(sim::EmcSensor::kLimitRegisters[2], 0xF8, 85), 0);
  EXPECT_EQ(sensor.limit(2), 85);
  EXPECT_EQ(master->writeByte(0x7F, 0xA0, 0x55), 0);
  EXPECT_EQ(module.serialId[0x7F], 0x55);
  EXPECT_EQ(slave->bytesWritten, 2u);
}

TEST_P(TwoWireFamilies, AnAbsentOrRefusingDeviceIsNotAcknowledged) {
  uint8_t value = 0x99;
  EXPECT_NE(master->readByte(0, 0xB0, value), 0);
  EXPECT_EQ(value, 0x99);
  module.writeProtected = true;
  EXPECT_NE(master->writeByte(0x7F, 0xA0, 0x55), 0);
  EXPECT_EQ(module.serialId[0x7F], 0x00);
  module.unplug(bus);
  EXPECT_NE(master->readByte(0, 0xA0, value), 0);
  // After each failed transfer the bus clear leaves it usable.
  ASSERT_EQ(master->readByte(0x01, 0xF8, value), 0);
}

TEST_P(TwoWireFamilies, ABusClearFreesASlaveCutOffMidByte) {
  // Byte 0 is 0x03: the slave holds the data line low through its first
  // six bits, where the master stops listening.
  master->start();
  ASSERT_EQ(master->clockOutByte(0xA0), 0);
  ASSERT_EQ(master->getAck(), 0);
  ASSERT_EQ(master->clockOutByte(0), 0);
  ASSERT_EQ(master->getAck(), 0);
  master->start();
  ASSERT_EQ(master->clockOutByte(0xA1), 0);
  ASSERT_EQ(master->getAck(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(master->clockInBit());
  EXPECT_NE(master->setData(true), 0);  // the slave still pulls the line
  master->busClear();
  uint8_t value = 0;
  ASSERT_EQ(master->readByte(6, 0xA0, value), 0);
  EXPECT_EQ(value, 0x01);
}

INSTANTIATE_TEST_SUITE_P(Masters, TwoWireFamilies, ::testing::Values(Family::Gigabit, Family::TenGigabit),
                         [](const auto& info) { return info.param == Family::Gigabit ? "Gigabit" : "TenGigabit"; });

TEST_F(TwoWireTest, AClockHeldLowAtTheAcknowledgeFailsTheGigabitMaster) {
  build(Family::Gigabit);
  uint8_t value = 0;
  slave->clockStretchNs = 20 * sim::kMicrosecond;  // longer than the master's 14 us
  EXPECT_EQ(master->readByte(0, 0xA0, value), 19);
  slave->clockStretchNs = 5 * sim::kMicrosecond;
  ASSERT_EQ(master->readByte(0, 0xA0, value), 0);
  EXPECT_EQ(value, 0x03);
}

TEST_F(TwoWireTest, ATransferWithoutTheBusSemaphoreIsAViolation) {
  registers.define(kSwFwSync);
  build(Family::Gigabit, {kSwFwSync, 0x2});
  uint8_t value = 0;
  write(kSwFwSync, 0x2);
  ASSERT_EQ(master->readByte(0, 0xA0, value), 0);
  EXPECT_TRUE(machine.violations().empty());
  write(kSwFwSync, 0);
  expectNoViolations = false;
  master->readByte(0, 0xA0, value);
  EXPECT_TRUE(violated("without the bus semaphore"));
}

}  // namespace
