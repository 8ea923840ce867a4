// The bit-banged EEPROMs driven as the adapters' NVM code drives them: a SPI
// part and a Microwire part on the gigabit EEPROM control register (bit 0
// clock, 1 chip select, 2 data in, 3 data out, 6 request, 7 grant), and a
// Microwire part on the fast-Ethernet EEPROM control byte.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/models/serial_pins.h"
#include "tests/sim/register_file_test.h"

namespace {

// Drives serial EEPROM models one pin change at a time through register writes, then checks the
// stored words, the frames or instructions the model decoded, and its violations. The gigabit
// fixtures share the primitives of EecdTest, which pass state along in `eecd`, so each builds on
// the value the one before it left. An access there runs acquire, ready, standby, command, address
// and data bits, and release. The fast-Ethernet fixture has no grant and reads the register back
// before most changes instead.
constexpr uint32_t kEecd = 0x00010;
constexpr uint32_t kSk = 0x01;
constexpr uint32_t kCs = 0x02;
constexpr uint32_t kDi = 0x04;
constexpr uint32_t kDo = 0x08;
constexpr uint32_t kReq = 0x40;
constexpr uint32_t kGnt = 0x80;
constexpr sim::SerialPins kEecdPins{kEecd, kSk, kCs, kEecd, kDi, kDo, kGnt};
constexpr uint32_t kEerd = 0x00014;
constexpr uint32_t kEewr = 0x0102C;

// The SPI transfers carry the low byte of a word first, while shiftOut() sends the high bit first.
// 0x1234 becomes 0x3412, so 0x34 leaves first; the cast drops the bits that promotion to int keeps
// above bit 15.
uint16_t swapped(uint16_t w) { return static_cast<uint16_t>(w >> 8 | w << 8); }

// The gigabit EEPROM control register, its grant following the request (as
// the register model's request and grant will), and the generic NVM code's
// bit-bang primitives on it.
class EecdTest : public simtest::RegisterFileTest {
 protected:
  // `reset` holds chip select at its idle level: kCs for SPI, where a high line deselects, and 0
  // for Microwire, where a low line does.
  explicit EecdTest(uint32_t reset) {
    registers.define(kEecd, {reset, kDo | kGnt});
    // A written grant bit is discarded and derived from the request instead: 0x40 leaves 0xC0, and
    // 0x80 alone leaves 0. The grant is therefore there by the first read in acquire().
    registers.onWrite(kEecd, [this](uint32_t v) { registers.set(kEecd, (v & ~kGnt) | ((v & kReq) != 0 ? kGnt : 0)); });
  }
  std::shared_ptr<sim::EepromStore> makeStore(uint32_t words, uint64_t writeNs = sim::kSerialEepromWriteNs) {
    return std::make_shared<sim::EepromStore>(machine, words, writeNs);
  }

  // Each level set this way is held for `delayUs` of virtual time, so a raise() and lower() pair
  // takes twice that.
  void put() {
    write(kEecd, eecd);
    waitUs(delayUs);
  }
  void raise() {
    eecd |= kSk;
    put();
  }
  void lower() {
    eecd &= ~kSk;
    put();
  }
  // Most significant bit first; data out set for SPI, clear for Microwire.
  void shiftOut(uint32_t data, unsigned count) {
    // Starting from the register keeps the request, grant and chip select as they stand, so only
    // the data and clock bits change below.
    eecd = read(kEecd);
    eecd = spi ? eecd | kDo : eecd & ~kDo;
    // The test comes before the decrement, so `i` runs from count - 1 down to 0 and a count of 0
    // sends nothing. 0x05 in 8 bits goes out as 00000101.
    for (unsigned i = count; i-- > 0;) {
      eecd = (data >> i & 1) != 0 ? eecd | kDi : eecd & ~kDi;
      // The data bit settles while the clock is still low; changing it together with the rising
      // edge would leave the part no setup time.
      put();
      raise();
      lower();
    }
    eecd &= ~kDi;
    write(kEecd, eecd);
  }
  // Samples data out after each rising edge and shifts it in from the right, so the first bit ends
  // up highest. More than 16 bits would push the earliest ones out of the result.
  uint16_t shiftIn(unsigned count) {
    eecd = read(kEecd) & ~(kDi | kDo);
    uint16_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
      raise();
      eecd = read(kEecd);
      value = static_cast<uint16_t>(value << 1 | ((eecd & kDo) != 0 ? 1 : 0));
      eecd &= ~kDi;
      lower();
    }
    return value;
  }
  // Asks for the pins and polls for up to 5 ms (1000 reads, 5 us apart). On success `eecd` keeps
  // the request bit, so later writes do not give the grant away; on failure the request is
  // withdrawn.
  bool acquire() {
    eecd = read(kEecd) | kReq;
    write(kEecd, eecd);
    for (int i = 0; i < 1000; ++i) {
      eecd = read(kEecd);
      if ((eecd & kGnt) != 0) return true;
      waitUs(5);
    }
    eecd &= ~kReq;
    write(kEecd, eecd);
    return false;
  }
  // Ends the current command and leaves the part selected for the next one. SPI pulses chip select
  // high; Microwire drops it, gives one rising edge while deselected and selects again before the
  // clock falls.
  void standby() {
    if (spi) {
      eecd |= kCs;
      put();
      eecd &= ~kCs;
      put();
      return;
    }
    eecd &= ~(kSk | kCs);
    put();
    raise();
    eecd |= kCs;
    put();
    lower();
  }
  // Deselects the part first, which also ends a command still open, and only then drops the
  // request, because moving the pins without the grant is a violation.
  void release() {
    if (spi) {
      eecd = (eecd | kCs) & ~kSk;
      put();
    } else {
      eecd &= ~(kCs | kDi);
      put();
      raise();
      lower();
    }
    eecd &= ~kReq;
    write(kEecd, eecd);
  }
  // Microwire only has to be selected here and cannot fail. SPI sends the read-status command
  // (0x05) until bit 0, write in progress, is clear, and returns with that command still open, so
  // callers need standby() before their opcode.
  bool ready() {
    if (!spi) {
      eecd &= ~(kSk | kDi);
      write(kEecd, eecd);
      eecd |= kCs;
      write(kEecd, eecd);
      return true;
    }
    eecd &= ~(kSk | kCs);
    put();
    for (int i = 0; i < 5000; ++i) {
      shiftOut(0x05, 8);
      if ((shiftIn(8) & 0x01) == 0) return true;
      waitUs(5);
      standby();
    }
    return false;
  }

  // Selects the chip select polarity and the command framing in the shared primitives; the
  // Microwire fixture clears it in its constructor.
  bool spi = true;
  unsigned delayUs = 1;
  // The register value last built or read by the primitives. Code that writes the register on its
  // own must update this too, or the next put() restores the old pin levels.
  uint32_t eecd = 0;
};

// ---- SPI

class SpiEepromTest : public EecdTest {
 protected:
  SpiEepromTest() : EecdTest(kCs) {}
  // Takes the address width from the part, so it has to run before readWords() or writeWords().
  // The page size is not taken over; see `pageBytes`.
  sim::SpiEeprom& attach(sim::SpiEepromPart part, std::shared_ptr<sim::EepromStore> store) {
    addressBits = part.addressBits;
    return machine.own(std::make_shared<sim::SpiEeprom>(machine, registers, kEecdPins, part, std::move(store)));
  }
  // Eight address bits reach 256 bytes, or 128 words. Word 130 is byte 260 (0x104): shiftOut()
  // sends the low byte 0x04, and the ninth bit travels as 0x08 in the opcode, turning 0x03 into
  // 0x0B.
  uint8_t withNinthBit(uint8_t opcode, uint32_t word) const {
    return addressBits == 8 && word >= 128 ? static_cast<uint8_t>(opcode | 0x08) : opcode;
  }
  // Fills `out` to its present size from one read command; the part advances the address itself,
  // so neither opcode nor address is repeated. The grant is released even when the part stays
  // busy.
  bool readWords(uint32_t offset, std::vector<uint16_t>& out) {
    if (!acquire()) return false;
    const bool ok = ready();
    if (ok) {
      standby();
      shiftOut(withNinthBit(0x03, offset), 8);
      shiftOut(offset * 2, addressBits);
      for (uint16_t& w : out) w = swapped(shiftIn(16));
    }
    release();
    return ok;
  }
  // Page by page, each under its own grant.
  bool writeWords(uint32_t offset, const std::vector<uint16_t>& words) {
    size_t next = 0;
    while (next < words.size()) {
      if (!acquire()) return false;
      if (!ready()) {
        release();
        return false;
      }
      standby();
      // Write enable is a command of its own, so standby() must close it before the write opcode.
      // It is sent again for every page.
      shiftOut(0x06, 8);
      standby();
      const uint32_t word = offset + static_cast<uint32_t>(next);
      shiftOut(withNinthBit(0x02, word), 8);
      shiftOut(word * 2, addressBits);
      while (next < words.size()) {
        shiftOut(swapped(words[next++]), 16);
        // `next` has already moved on, so this tests the address after the word just sent. From
        // word 120 with 32-byte pages, the eighth word gives (120 + 8) * 2 = 256, and the command
        // ends there. A last page that is not full is ended by release().
        if ((offset + next) * 2 % pageBytes == 0) {
          standby();
          break;
        }
      }
      waitUs(10 * 1000);
      release();
    }
    return true;
  }
  // One word written at a byte address of an 8-bit part, the grant taken and
  // the write left programming (chip select taken again after it).
  void writeCommand(uint8_t byteAddress, uint16_t word, bool enable) {
    // A failing ASSERT returns from this helper only, and the calling test carries on.
    ASSERT_TRUE(acquire());
    ASSERT_TRUE(ready());
    standby();
    if (enable) {
      shiftOut(0x06, 8);
      standby();
    }
    shiftOut(0x02, 8);
    shiftOut(byteAddress, 8);
    shiftOut(swapped(word), 16);
    standby();
  }
  // Cuts each matching frame to its first `bytes` bytes. A byte takes two hex digits and a space,
  // so 2 bytes are 5 characters. The prefix "02" also accepts "0a", the same write opcode with the
  // ninth address bit.
  static std::vector<std::string> startingWith(const std::vector<std::string>& frames, const std::string& prefix,
                                               size_t bytes) {
    std::vector<std::string> out;
    for (const std::string& f : frames)
      if (f.rfind(prefix, 0) == 0 || (prefix == "02" && f.rfind("0a", 0) == 0)) out.push_back(f.substr(0, bytes * 3 - 1));
    return out;
  }

  unsigned addressBits = 8;
  // The page size writeWords() splits by, set by the test apart from the part's own, so that a
  // test can overrun a page on purpose.
  uint32_t pageBytes = 8;
};

// `offset` and `count` are in words, `pageBytes` in bytes, and the expected frames show byte
// addresses: word 5 appears as 0a.
struct AddressCase {
  const char* name;
  unsigned addressBits;
  uint32_t pageBytes;
  uint32_t offset;
  uint32_t count;
  std::vector<std::string> writes;  // opcode and address of each write command
  std::string read;
};

class SpiAddressForms : public SpiEepromTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(SpiAddressForms, WordsLandWhereTheAddressFormSays) {
  const AddressCase& c = GetParam();
  pageBytes = c.pageBytes;
  // 256 words are 512 bytes, one address bit more than 8 bits hold, so the upper half needs the
  // ninth bit.
  auto store = makeStore(c.addressBits == 8 ? 256 : 1024);
  sim::SpiEeprom& eeprom = attach({c.addressBits, c.pageBytes, true}, store);
  std::vector<uint16_t> words;
  // The two bytes of each word differ (0x1100, 0x1201, 0x1302), so a swapped byte order cannot
  // pass unnoticed.
  for (uint32_t i = 0; i < c.count; ++i) words.push_back(static_cast<uint16_t>(0x1100 + i * 0x0101));
  ASSERT_TRUE(writeWords(c.offset, words));
  for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(store->words[c.offset + i], words[i]) << "word " << c.offset + i;
  // The opcode plus one or two address bytes: 2 for an 8-bit part, 3 for a 16-bit one.
  EXPECT_EQ(startingWith(eeprom.frameTexts(), "02", c.addressBits / 8 + 1), c.writes);
  // Leaves the frames of the write out of the check on the read command.
  const size_t before = eeprom.frames.size();
  std::vector<uint16_t> back(c.count);
  ASSERT_TRUE(readWords(c.offset, back));
  EXPECT_EQ(back, words);
  EXPECT_EQ(startingWith(eeprom.frameTexts(before), c.addressBits == 8 && c.offset >= 128 ? "0b" : "03", 99),
            std::vector<std::string>{c.read});
  EXPECT_EQ(store->writeCycles, c.writes.size());
}

// The 16-word cases start at byte 240 (0xF0) and meet a page end at byte 256 after eight words.
// The second write command then starts at 256: "0a 00" with the ninth bit in the opcode, "02 01
// 00" with a 16-bit address.
INSTANTIATE_TEST_SUITE_P(
    Eeprom, SpiAddressForms,
    ::testing::Values(AddressCase{"LowWords", 8, 8, 5, 2, {"02 0a"}, "03 0a"},
                      AddressCase{"NinthBitInTheOpcode", 8, 8, 130, 2, {"0a 04"}, "0b 04"},
                      AddressCase{"NinthBitFromTheSecondPage", 8, 32, 120, 16, {"02 f0", "0a 00"}, "03 f0"},
                      AddressCase{"SixteenBitAddress", 16, 32, 120, 16, {"02 00 f0", "02 01 00"}, "03 00 f0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpiEepromTest, AWritePastItsPageWrapsAsThePageSizeProbeExpects) {
  // Words 0-127 in one write command: a part of 32-byte pages keeps the
  // last sixteen, so word 0 reads 112 and the page is 128 - 112 words.
  pageBytes = 256;
  auto store = makeStore(1024);
  attach({16, 32, true}, store);
  std::vector<uint16_t> pattern(128);
  for (uint16_t i = 0; i < 128; ++i) pattern[i] = i;
  // With `pageBytes` at 256, the 128 words reach the first page end only after the last of them,
  // so they all go out in one command.
  ASSERT_TRUE(writeWords(0, pattern));
  std::vector<uint16_t> first(1);
  ASSERT_TRUE(readWords(0, first));
  EXPECT_EQ(128 - first[0], 16);
  // Word 16 would open the second page; still being erased shows that the data wrapped instead of
  // running on.
  EXPECT_EQ(store->words[16], 0xFFFF);
}

TEST_F(SpiEepromTest, AWriteWithoutWriteEnableIsIgnoredAsThePartDoes) {
  auto store = makeStore(256);
  sim::SpiEeprom& eeprom = attach({8, 8, true}, store);
  // Byte address 0x10 is word 8, the word checked below.
  writeCommand(0x10, 0x1234, false);
  release();
  EXPECT_EQ(store->words[8], 0xFFFF);
  EXPECT_EQ(eeprom.ignoredWrites, 1u);
  EXPECT_EQ(store->writeCycles, 0u);
}

TEST_F(SpiEepromTest, BreakingTheProtocolIsAViolation) {
  // One second of virtual time passes after each breach, so a write left programming is over
  // before the next one starts.
  attach({8, 8, true}, makeStore(256));
  expectEachReported({
      {"a command while a write programs",
       [&] {
         writeCommand(0x00, 0x0000, true);
         shiftOut(0x06, 8);
         release();
       },
       "command 0x6 while busy"},
      {"a read while a write programs",
       [&] {
         writeCommand(0x04, 0x2222, true);
         shiftOut(0x03, 8);
         shiftOut(0x04, 8);
         shiftIn(8);
         release();
       },
       "command 0x3 while busy"},
      {"a frame that is not whole bytes",
       [&] {
         ASSERT_TRUE(acquire());
         standby();
         // The first eight of the nine bits are 00000110, a complete write enable; the ninth, left
         // over, is what makes the frame invalid.
         shiftOut(0x0C, 9);
         release();
       },
       "frame of 9 bits"},
      {"pins driven without the grant",
       [&] {
         // The release() before this dropped the request. Chip select moves down and up again, yet
         // the two writes must bring a single report.
         eecd = read(kEecd) & ~kCs;
         write(kEecd, eecd);
         eecd |= kCs;
         write(kEecd, eecd);
       },
       "pins driven without the grant"},
  },
  [&] { machine.clock().advanceBy(sim::kSecond); });
}

TEST_F(SpiEepromTest, ThePinsAndTheRegistersReachOneStore) {
  auto store = makeStore(256, 3 * sim::kMillisecond);
  attach({8, 8, true}, store);
  machine.own(std::make_shared<sim::EepromWords>(machine, registers, sim::eerdLayout(kEerd), store));
  machine.own(std::make_shared<sim::EepromWords>(machine, registers, sim::eewrLayout(kEewr), store));

  // A write over the pins, read at once through the read register: the
  // read waits for the write cycle.
  writeCommand(0x20, 0xCAFE, true);
  release();
  const uint64_t written = machine.clock().now();
  // The word address starts at bit 2 and bit 0 starts the read: word 0x10, which is byte 0x20 on
  // the pins, gives 0x41.
  write(kEerd, 0x10 << 2 | 1);
  ASSERT_TRUE(pollSet(kEerd, 0x2, 100000, 5));
  EXPECT_EQ(read(kEerd) >> 16, 0xCAFEu);
  EXPECT_GE(machine.clock().now() - written, 3 * sim::kMillisecond);

  ASSERT_TRUE(pollSet(kEewr, 0x2, 100000, 5));
  // Data sits in bits 16-31, the word address from bit 2, and bit 0 starts the write.
  write(kEewr, 0xBEEFu << 16 | 0x11 << 2 | 1);
  ASSERT_TRUE(pollSet(kEewr, 0x2, 100000, 5));
  std::vector<uint16_t> back(2);
  ASSERT_TRUE(readWords(0x10, back));
  EXPECT_EQ(back, (std::vector<uint16_t>{0xCAFE, 0xBEEF}));
  // One 3 ms cycle for the write over the pins and one for the write through the register.
  EXPECT_EQ(store->busyNs, 6 * sim::kMillisecond);
}

// ---- Microwire on the gigabit register: 3 opcode bits, 6 address bits

class GigabitMicrowire : public EecdTest {
 protected:
  GigabitMicrowire() : EecdTest(0) {
    spi = false;
    delayUs = 50;
  }
  // Each word needs its own instruction, 110 and six address bits, and standby() frames it.
  // shiftOut() drops higher address bits, so word 64 is sent as 0.
  bool readWords(uint32_t offset, std::vector<uint16_t>& out) {
    if (!acquire()) return false;
    ready();
    for (size_t i = 0; i < out.size(); ++i) {
      shiftOut(0x6, 3);
      shiftOut(offset + static_cast<uint32_t>(i), 6);
      out[i] = shiftIn(16);
      standby();
    }
    release();
    return true;
  }
  bool writeWords(uint32_t offset, const std::vector<uint16_t>& words) {
    if (!acquire()) return false;
    ready();
    // Five bits and four zeros make 100110000, the nine-bit write enable; the disable further down
    // is 100000000. The address field is padded because every instruction needs its full length.
    shiftOut(0x13, 5);
    shiftOut(0, 4);
    standby();
    for (size_t i = 0; i < words.size(); ++i) {
      shiftOut(0x5, 3);
      shiftOut(offset + static_cast<uint32_t>(i), 6);
      shiftOut(words[i], 16);
      standby();
      // The standby() above ended the instruction, which starts programming, and selected the part
      // again so that data out shows when it is done. The wait is at most 10 ms.
      if (!pollSet(kEecd, kDo, 200, 50)) {
        release();
        return false;
      }
      standby();
    }
    shiftOut(0x10, 5);
    shiftOut(0, 4);
    release();
    return true;
  }
};

TEST_F(GigabitMicrowire, WordsAreWrittenUnderWriteEnableAndReadBack) {
  auto store = makeStore(64);
  sim::MicrowireEeprom& eeprom =
      machine.own(std::make_shared<sim::MicrowireEeprom>(machine, registers, kEecdPins, sim::MicrowirePart{6, true}, store));
  ASSERT_TRUE(writeWords(0x3E, {0x1234, 0xABCD}));
  EXPECT_EQ(store->words[0x3E], 0x1234);
  EXPECT_EQ(store->words[0x3F], 0xABCD);
  std::vector<uint16_t> back(3);
  ASSERT_TRUE(readWords(0x3E, back));
  EXPECT_EQ(back, (std::vector<uint16_t>{0x1234, 0xABCD, 0xFFFF}));  // word 64 is word 0
  EXPECT_EQ(eeprom.instructions, (std::vector<std::string>{"enable", "write 0x3e 0x1234", "write 0x3f 0xabcd", "disable",
                                                           "read 0x3e", "read 0x3f", "read 0x0"}));
  EXPECT_EQ(store->busyNs, 2 * sim::kSerialEepromWriteNs);
}

// ---- Microwire on the fast-Ethernet control byte (the byte at 0x0E is
// bits 16-23 of the register at 0x0C)

constexpr uint32_t kCsr = 0x0C;
// Moves the control byte's bits to their place in the 32-bit register, since the fixture accesses
// the whole register.
constexpr unsigned kCsrShift = 16;

class FastEthernetMicrowire : public simtest::RegisterFileTest {
 protected:
  FastEthernetMicrowire() { registers.define(kCsr, {0, 0x08u << kCsrShift}); }
  sim::MicrowireEeprom& attach(sim::MicrowirePart part, std::shared_ptr<sim::EepromStore> store) {
    addressBits = part.addressBits;
    // The grant mask is not given, so it keeps its default; nothing in this fixture requests the
    // pins.
    const sim::SerialPins pins{kCsr, 0x01u << kCsrShift, 0x02u << kCsrShift, kCsr, 0x04u << kCsrShift, 0x08u << kCsrShift};
    return machine.own(std::make_shared<sim::MicrowireEeprom>(machine, registers, pins, part, std::move(store)));
  }
  uint8_t csr() { return static_cast<uint8_t>(read(kCsr) >> kCsrShift); }
  void setCsr(uint8_t value) { write(kCsr, static_cast<uint32_t>(value) << kCsrShift); }
  // Reads the byte back before changing it, so there is no shadow copy to keep current. A bit
  // named in both masks ends up clear.
  void change(uint8_t set, uint8_t clear) { setCsr(static_cast<uint8_t>((csr() | set) & ~clear)); }

  // Lowers clock and data in before an operation. The helpers below call it; it is not the
  // framework's SetUp().
  void setUp() { change(0, 0x0D); }
  void standby() {
    change(0, 0x02);
    waitUs(10);
    change(0x02, 0);
  }
  void clock() {
    change(0x01, 0);
    waitUs(5);
    change(0, 0x01);
    waitUs(5);
  }
  // Moves the highest of the `n` bits to bit 15 and tests it there: 110 in 3 bits becomes 0xC000.
  // `n` must be 1 to 16, as a larger one would make the shift count wrap.
  void send(uint32_t value, unsigned n) {
    value <<= 16 - n;
    for (unsigned i = 0; i < n; ++i) {
      if ((value & 0x8000) != 0) {
        change(0x04, 0);
      } else {
        change(0, 0x04);
      }
      waitUs(5);
      clock();
      value <<= 1;
    }
  }
  void cleanUp() {
    change(0, 0x06);
    clock();
  }
  // The standby() ends the instruction just sent, which starts a pending write, and selects the
  // part again so that data out shows ready. It polls for up to 2 s of virtual time.
  bool waitDone() {
    standby();
    for (int i = 0; i < 200000; ++i) {
      waitUs(5);
      if ((csr() & 0x08) != 0) return true;
      waitUs(5);
    }
    return false;
  }
  uint16_t readWord(uint32_t word) {
    setUp();
    standby();
    send(0b110, 3);
    send(word, addressBits);
    csr();
    uint16_t value = 0;
    for (int i = 0; i < 16; ++i) {
      change(0x01, 0);
      waitUs(5);
      value = static_cast<uint16_t>(value << 1 | ((csr() & 0x08) != 0 ? 1 : 0));
      waitUs(5);
      change(0, 0x01);
      waitUs(5);
    }
    cleanUp();
    return value;
  }
  // Brackets the write with enable and disable. An instruction is 3 bits plus the address width,
  // so a 6-bit part takes 9 bits (0x130, 0x10F) and an 8-bit part 11 (0x4C0, 0x43C).
  void writeWord(uint32_t word, uint16_t value) {
    const bool small = addressBits == 6;
    setUp();
    standby();
    send(small ? 0x130 : 0x4C0, small ? 9 : 11);
    standby();
    waitDone();
    send(0b101, 3);
    send(word, addressBits);
    send(value, 16);
    waitDone();
    standby();
    send(small ? 0x10F : 0x43C, small ? 9 : 11);
    waitDone();
    cleanUp();
  }
  // Sends the read opcode, then address zeros one at a time, doubling `size` for each. The part
  // pulls data out low once its address is complete: six bits give 64, eight give 256. If the line
  // stays high, the ninth bit makes 512, which is cut to 256.
  uint32_t probeSize() {
    uint32_t size = 1;
    setUp();
    standby();
    send(0b110, 3);
    csr();
    for (;;) {
      size *= 2;
      setCsr(static_cast<uint8_t>((csr() & ~0x04) | 0x08));
      waitUs(5);
      clock();
      const bool out = (csr() & 0x08) != 0;
      if (size > 256) {
        size = 256;
        break;
      }
      if (!out) break;
    }
    for (int i = 0; i < 16; ++i) {
      // This sets the whole byte, so chip select is low during these sixteen clocks.
      setCsr(0x01);
      waitUs(5);
      setCsr(0x00);
      waitUs(5);
    }
    cleanUp();
    return size;
  }

  unsigned addressBits = 6;
};

// `words` is the size of the store and `size` what the probe must return; they differ for the
// absent part.
struct ProbeCase {
  const char* name;
  unsigned addressBits;
  uint32_t words;
  bool present;
  uint32_t size;
};

class MicrowireProbe : public FastEthernetMicrowire, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(MicrowireProbe, TheSizeProbeStopsAtTheDummyBitAndTheLastWordIsReachable) {
  const ProbeCase& c = GetParam();
  auto store = std::make_shared<sim::EepromStore>(machine, c.words, sim::kSerialEepromWriteNs);
  attach({c.addressBits, c.present}, store);
  EXPECT_EQ(probeSize(), c.size);
  if (!c.present) {
    EXPECT_EQ(readWord(3), 0xFFFF);  // nothing drives data out
    return;
  }
  // The last word has every address bit set, 63 or 255, so losing one would hit another word.
  writeWord(c.size - 1, 0x5AA5);
  EXPECT_EQ(store->words[c.size - 1], 0x5AA5);
  EXPECT_EQ(readWord(c.size - 1), 0x5AA5);
}

INSTANTIATE_TEST_SUITE_P(Eeprom, MicrowireProbe,
                         ::testing::Values(ProbeCase{"SixtyFourWords", 6, 64, true, 64},
                                           ProbeCase{"TwoHundredFiftySixWords", 8, 256, true, 256},
                                           ProbeCase{"Absent", 6, 64, false, 256}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FastEthernetMicrowire, AWriteWithoutEnableIsIgnoredAndBrokenInstructionsAreViolations) {
  auto store = std::make_shared<sim::EepromStore>(machine, 64, sim::kSerialEepromWriteNs);
  sim::MicrowireEeprom& eeprom = attach({6, true}, store);
  setUp();
  standby();
  // No enable has been sent to this new part, so a complete write instruction must change nothing.
  send(0b101, 3);
  send(4, 6);
  send(0x1234, 16);
  waitDone();
  cleanUp();
  EXPECT_EQ(store->words[4], 0xFFFF);
  EXPECT_EQ(eeprom.ignoredWrites, 1u);

  expectEachReported({
      {"an instruction while a write programs",
       [&] {
         // writeWord() waits for its own write to finish; the write to word 2 is then spelled out
         // so that it can be left programming.
         writeWord(1, 0x1111);
         setUp();
         standby();
         send(0x130, 9);
         standby();
         send(0b101, 3);
         send(2, 6);
         send(0x2222, 16);
         standby();  // the write starts
         send(0b110, 3);
         send(2, 6);
         cleanUp();
       },
       "instruction while busy"},
      {"a write of 15 data bits",
       [&] {
         setUp();
         standby();
         send(0b101, 3);
         send(3, 6);
         // 3 + 6 + 15 is 24 bits, one short of a whole write.
         send(0x3333, 15);
         cleanUp();
       },
       "write of 24 bits"},
      {"an address cut short",
       [&] {
         setUp();
         standby();
         send(0b110, 3);
         send(2, 3);
         cleanUp();
       },
       "instruction of 6 bits"},
      {"an erase", [&] {
         setUp();
         standby();
         send(0b111, 3);
         send(2, 6);
         cleanUp();
       },
       "erase is not modelled"},
  },
  [&] { machine.clock().advanceBy(sim::kSecond); });
  // The read that came too early did not disturb the write already under way.
  EXPECT_EQ(store->words[2], 0x2222);
  EXPECT_EQ(store->words[3], 0xFFFF);
}

}  // namespace
