// Management frames bit-banged on the device control register of the
// oldest PCI-X gigabit MAC (data bit 20, clock bit 21, data direction bit
// 24, clock direction bit 25), decoded onto a management bus.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/models/serial_pins.h"
#include "tests/sim/register_file_test.h"

namespace {

constexpr uint32_t kCtrl = 0x00000;
constexpr uint32_t kData = 1u << 20;
constexpr uint32_t kClock = 1u << 21;
// Set while the MAC drives the data line. A read has to clear it so that the PHY can answer.
constexpr uint32_t kDataOutput = 1u << 24;
constexpr uint32_t kClockOutput = 1u << 25;

// The least bus the frames need: registers by PHY and register address,
// and what reached them.
class PhyStandIn : public sim::MdioBus {
 public:
  // An absent PHY returns false and leaves value alone, which the pins show as a line that stays
  // high. A present PHY answers 0 for a register not set before.
  bool read22(uint8_t phy, uint8_t reg, uint16_t& value) override {
    if (phys.count(phy) == 0) return false;
    value = registers[{phy, reg}];
    return true;
  }
  // The write is logged before the PHY is looked up, so the log also shows writes to addresses
  // where nobody answers.
  bool write22(uint8_t phy, uint8_t reg, uint16_t value) override {
    writes.push_back({phy, reg, value});
    if (phys.count(phy) != 0) registers[{phy, reg}] = value;
    return phys.count(phy) != 0;
  }
  bool address45(uint8_t, uint8_t, uint16_t) override { return false; }
  bool read45(uint8_t, uint8_t, uint16_t&) override { return false; }
  bool write45(uint8_t, uint8_t, uint16_t) override { return false; }

  struct Write {
    uint8_t phy;
    uint8_t reg;
    uint16_t value;
    bool operator==(const Write&) const = default;
  };
  std::set<uint8_t> phys{1};
  std::map<std::pair<uint8_t, uint8_t>, uint16_t> registers;
  std::vector<Write> writes;
};

class MdioPins : public simtest::RegisterFileTest {
 protected:
  MdioPins() {
    // The register starts at 0x40, a bit outside the four pins, so a test can tell whether the
    // frames disturb the rest of the register.
    registers.define(kCtrl, {0x00000040});
    frames = &machine.own(std::make_shared<sim::MdioPinFrames>(
        machine, registers, sim::MdioPins{kCtrl, kData, kClock, kDataOutput, kClockOutput}, phy));
  }

  void raise(uint32_t ctrl) {
    write(kCtrl, ctrl | kClock);
    waitUs(10);
  }
  void lower(uint32_t ctrl) {
    write(kCtrl, ctrl & ~kClock);
    waitUs(10);
  }
  // Sends the lowest count bits, highest first. Each data bit is put on the line while the clock
  // is low and held through the rising and falling edge. The register is read first so that its
  // other bits survive.
  void shiftOut(uint32_t data, unsigned count) {
    uint32_t ctrl = read(kCtrl) | kDataOutput | kClockOutput;
    for (unsigned i = count; i-- > 0;) {
      ctrl = (data >> i & 1) != 0 ? ctrl | kData : ctrl & ~kData;
      write(kCtrl, ctrl);
      waitUs(10);
      raise(ctrl);
      lower(ctrl);
    }
  }
  // Releases the data line and gives 18 clocks: one for the turnaround, 16 for the data and one to
  // finish. With the 14 bits sent before it, the frame comes to 32 bits.
  uint16_t shiftIn() {
    uint32_t ctrl = read(kCtrl) & ~(kDataOutput | kData);
    write(kCtrl, ctrl);
    raise(ctrl);  // the turnaround
    lower(ctrl);
    uint16_t data = 0;
    for (int i = 0; i < 16; ++i) {
      raise(ctrl);
      // The bit is sampled while the clock is high. The value read is also the base for the next
      // write, so the register's other bits are carried along.
      ctrl = read(kCtrl);
      lower(ctrl);
      data = static_cast<uint16_t>(data << 1 | ((ctrl & kData) != 0 ? 1 : 0));
    }
    raise(ctrl);
    lower(ctrl);
    return data;
  }
  void writePhy(uint32_t address, uint32_t reg, uint16_t data) {
    shiftOut(0xFFFFFFFF, 32);
    // 0x5002 holds start 01, opcode 01 for a write and turnaround 10, with gaps for the two
    // addresses. PHY 1, register 4 gives 0x5002 | 0x80 | 0x10 = 0x5092, followed by the 16 data
    // bits.
    shiftOut((0x5002 | address << 7 | reg << 2) << 16 | data, 32);
  }
  uint16_t readPhy(uint32_t address, uint32_t reg) {
    shiftOut(0xFFFFFFFF, 32);
    // In 14 bits, 0x1800 is start 01 and opcode 10 for a read. PHY 1, register 2 gives 0x1822. The
    // turnaround is left to shiftIn, because the PHY takes over the line there.
    shiftOut(0x1800 | address << 5 | reg, 14);
    return shiftIn();
  }

  PhyStandIn phy;
  sim::MdioPinFrames* frames = nullptr;
};

TEST_F(MdioPins, FramesReachTheBusAndThePhyAnswersOnTheDataLine) {
  phy.registers[{1, 2}] = 0x0141;
  writePhy(1, 4, 0x01E1);
  EXPECT_EQ(phy.writes, (std::vector<PhyStandIn::Write>{{1, 4, 0x01E1}}));
  EXPECT_EQ(readPhy(1, 2), 0x0141);
  EXPECT_EQ(readPhy(1, 4), 0x01E1);
  EXPECT_EQ(readPhy(2, 2), 0xFFFF);  // nobody at address 2: the line stays high
  // One write and three reads. The read nobody answered counts as a complete frame too.
  EXPECT_EQ(frames->framesDone, 4u);
  EXPECT_EQ(read(kCtrl) & 0x40, 0x40u);  // the register's other bits stay
}

TEST_F(MdioPins, AMalformedFrameIsAViolationAndTheNextFrameStillWorks) {
  phy.registers[{1, 3}] = 0x0C50;
  // Each case gives a label, the bad frame and a piece of the violation text it must cause. The
  // closing function is a good read, which proves that the decoder has found its place again.
  expectEachReported({
      {"a short preamble",
       [&] {
         shiftOut(0xFFFF, 16);
         shiftOut(0x1800 | 1 << 5 | 3, 14);
         shiftIn();
       },
       "preamble of 16 bits"},
      {"a clause-45 start",
       [&] {
         shiftOut(0xFFFFFFFF, 32);
         shiftOut(0x0000 | 1 << 5 | 3, 14);
         shiftIn();
       },
       "start 00"},
      {"an unknown opcode",
       [&] {
         shiftOut(0xFFFFFFFF, 32);
         // 0x1C00 sets both opcode bits, giving 3. No data phase follows, since the frame is
         // refused at the opcode.
         shiftOut(0x1C00 | 1 << 5 | 3, 14);
       },
       "opcode 3"},
      {"a write turnaround of 00",
       [&] {
         shiftOut(0xFFFFFFFF, 32);
         // 0x5000 is the write pattern with the turnaround bits left at 00. The frame is otherwise
         // complete, yet its data must not reach the bus.
         shiftOut((0x5000u | 1 << 7 | 4 << 2) << 16 | 0x01E1, 32);
       },
       "write turnaround 0"},
      {"the MAC driving the line while the PHY answers",
       [&] {
         shiftOut(0xFFFFFFFF, 32);
         shiftOut(0x1800 | 1 << 5 | 3, 14);
         // 18 clocks are what shiftIn would give, but shiftOut keeps the data direction at output,
         // so the MAC holds the line during the answer.
         shiftOut(0x3FFFF, 18);
       },
       "drives the data line while PHY 1 answers register 3"},
  },
  [&] { EXPECT_EQ(readPhy(1, 3), 0x0C50); });
  EXPECT_TRUE(phy.writes.empty());
}

}  // namespace
