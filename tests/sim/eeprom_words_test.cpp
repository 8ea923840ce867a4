// The EEPROM register front-ends driven as the adapters' NVM code drives
// them: the read register with its write twin (one register each, the word
// beside the address), the shadow-RAM write register, and the shadow-RAM
// control register with its data register.
#include <functional>
#include <memory>
#include <string>

#include "sim/models/eeprom_words.h"
#include "tests/sim/register_file_test.h"

namespace {

constexpr uint32_t kEerd = 0x00014;
constexpr uint32_t kEewr = 0x0102C;
constexpr uint32_t kSrwr = 0x12018;
constexpr uint32_t kSrctl = 0xB6110;
constexpr uint32_t kSrData = 0xB6114;

class EepromRegisters : public simtest::RegisterFileTest {
 protected:
  std::shared_ptr<sim::EepromStore> makeStore(uint32_t words, uint64_t writeNs = 0) {
    return std::make_shared<sim::EepromStore>(machine, words, writeNs);
  }
  sim::EepromWords& attach(sim::EepromLayout layout, std::shared_ptr<sim::EepromStore> store) {
    return machine.own(std::make_shared<sim::EepromWords>(machine, registers, layout, std::move(store)));
  }

  // Read register: (address << 2) | 1, poll bit 1 up to 100000 times 5 us
  // apart, the word in bits 31:16.
  bool eerdRead(uint32_t address, uint16_t& word) {
    write(kEerd, address << 2 | 1);
    if (!pollSet(kEerd, 0x2, 100000, 5)) return false;
    word = static_cast<uint16_t>(read(kEerd) >> 16);
    return true;
  }
  // Write register: wait for the previous write, write the word beside the
  // address, wait again.
  bool eewrWrite(uint32_t reg, uint32_t address, uint16_t word) {
    if (!pollSet(reg, 0x2, 100000, 5)) return false;
    write(reg, static_cast<uint32_t>(word) << 16 | address << 2 | 1);
    return pollSet(reg, 0x2, 100000, 5);
  }
  // Shadow-RAM write register: write, then poll (an expired poll is not
  // looked at).
  void srwrWrite(uint32_t address, uint16_t word) {
    write(kSrwr, address << 2 | 1 | static_cast<uint32_t>(word) << 16);
    pollSet(kSrwr, 0x2, 100000, 5);
  }
  // Shadow-RAM control: wait for done, start the read, wait, the word in
  // bits 16-31 of the data register.
  bool srctlRead(uint32_t address, uint16_t& word) {
    if (!pollSet(kSrctl, 0x80000000, 100000, 5)) return false;
    write(kSrctl, address << 14 | 0x40000000);
    if (!pollSet(kSrctl, 0x80000000, 100000, 5)) return false;
    word = static_cast<uint16_t>(read(kSrData) >> 16);
    return true;
  }
  // The direct write of blank-NVM programming: wait, the word into the data
  // register, start and write with the address, wait. The address field of
  // the value read is cleared before the new address goes in.
  bool srctlWrite(uint32_t address, uint16_t word) {
    if (!pollSet(kSrctl, 0x80000000, 500, 10)) return false;
    const uint32_t control = read(kSrctl) & ~0x1FFFC000u;
    write(kSrData, word);
    write(kSrctl, control | 0x60000000 | ((address << 14) & 0x1FFFC000));
    return pollSet(kSrctl, 0x80000000, 500, 10);
  }
};

TEST_F(EepromRegisters, EachLayoutWritesAndReadsTheSharedWords) {
  auto store = makeStore(0x800);
  attach(sim::eerdLayout(kEerd), store);
  attach(sim::eewrLayout(kEewr), store);
  attach(sim::eewrLayout(kSrwr), store);
  attach(sim::srctlLayout(kSrctl, kSrData), store);

  struct Case {
    const char* name;
    uint32_t address;
    uint16_t word;
    std::function<bool(uint32_t, uint16_t)> writeWord;
    std::function<bool(uint32_t, uint16_t&)> readWord;
  };
  const Case cases[] = {
      {"write register, read register", 0x3F, 0xBABA, [&](uint32_t a, uint16_t w) { return eewrWrite(kEewr, a, w); },
       [&](uint32_t a, uint16_t& w) { return eerdRead(a, w); }},
      {"shadow-RAM write, read register", 0x123, 0x1234,
       [&](uint32_t a, uint16_t w) {
         srwrWrite(a, w);
         return true;
       },
       [&](uint32_t a, uint16_t& w) { return eerdRead(a, w); }},
      {"shadow-RAM control both ways", 0x7FF, 0xA55A, [&](uint32_t a, uint16_t w) { return srctlWrite(a, w); },
       [&](uint32_t a, uint16_t& w) { return srctlRead(a, w); }},
      {"shadow-RAM control, read register", 0x005, 0x0F0F, [&](uint32_t a, uint16_t w) { return srctlWrite(a, w); },
       [&](uint32_t a, uint16_t& w) { return eerdRead(a, w); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.writeWord(c.address, c.word));
    EXPECT_EQ(store->words[c.address], c.word);
    uint16_t back = 0;
    ASSERT_TRUE(c.readWord(c.address, back));
    EXPECT_EQ(back, c.word);
  }
  // Each access left DONE set and START clear; the read register's word
  // stays readable beside its address.
  EXPECT_EQ(read(kEewr) & 0x3, 0x2u);
  EXPECT_EQ(read(kSrctl) >> 30, 0x2u);
  EXPECT_EQ(store->writeCycles, 4u);
}

TEST_F(EepromRegisters, AWriteKeepsThePartBusyForItsWriteTime) {
  auto store = makeStore(64, 2 * sim::kMillisecond);
  attach(sim::eerdLayout(kEerd), store);
  attach(sim::eewrLayout(kEewr), store);
  store->words[1] = 0x1111;

  const uint64_t start = machine.clock().now();
  ASSERT_TRUE(eewrWrite(kEewr, 7, 0x7777));
  EXPECT_GE(machine.clock().now() - start, 2 * sim::kMillisecond);
  EXPECT_LT(machine.clock().now() - start, 2 * sim::kMillisecond + 20 * sim::kMicrosecond);

  // A read started while a write programs finishes once the part is free.
  write(kEewr, 0x2222u << 16 | 2 << 2 | 1);
  const uint64_t written = machine.clock().now();
  uint16_t word = 0;
  ASSERT_TRUE(eerdRead(1, word));
  EXPECT_EQ(word, 0x1111);
  EXPECT_GE(machine.clock().now() - written, 2 * sim::kMillisecond);
  EXPECT_EQ(store->busyNs, 4 * sim::kMillisecond);
}

TEST_F(EepromRegisters, ACommandWhileThePreviousOneRunsIsAViolation) {
  expectNoViolations = false;
  auto store = makeStore(64, sim::kMillisecond);
  attach(sim::eewrLayout(kEewr), store);
  write(kEewr, 0x1111u << 16 | 1 << 2 | 1);
  write(kEewr, 0x2222u << 16 | 2 << 2 | 1);  // DONE not waited for
  ASSERT_TRUE(violated("while the previous one runs"));
  EXPECT_EQ(store->words[1], 0x1111);
  EXPECT_EQ(store->words[2], 0xFFFF);  // the second write went nowhere
  EXPECT_TRUE(pollSet(kEewr, 0x2, 1000, 5));
}

}  // namespace
