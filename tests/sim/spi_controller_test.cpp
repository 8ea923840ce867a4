// The SPI controller model and the flash image builder seen from raw
// register accesses: what the hardware does (cycle timing, write-one-to-
// clear and read-only bits, enforcement) and what it reports as a tool's
// mistake.
#include <gtest/gtest.h>

#include "sim/models/flash_image.h"
#include "sim/models/spi_controller.h"
#include "tests/support/sim_test.h"

namespace {

// Exercises the SPI controller model through raw register accesses, and checks the image builder's
// bytes directly. Most cycle tests create a controller, start a cycle with go(), poll with
// waitDone() and write the status bits back to clear them before the next start. Two outcomes are
// kept apart: a cycle the hardware refuses ends with error bits in the status register, while
// misuse by the driving code is recorded as a violation, which violated() looks up.
constexpr uint64_t kBar = 0xFE010000;

// Reads a little-endian word; `at` + 3 must lie within the image. The top byte is widened to
// unsigned first, because shifting a promoted int of 0x80 or more by 24 would run into the sign
// bit.
uint32_t Get32(const std::vector<uint8_t>& image, uint32_t at) {
  return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | static_cast<uint32_t>(image[at + 3]) << 24;
}

// The helpers are public because the case table further down calls them through a plain SpiModel
// reference, which protected access would not allow.
class SpiModel : public qortest::SimTest {
 public:
  // Has to run before reg() or set(), as it places the registers at kBar; the image test needs no
  // controller and skips it.
  sim::SpiController& controller(sim::SpiControllerOptions options = {}) {
    return sim::addSpiController(machine, kBar, std::move(options));
  }
  uint32_t reg(uint64_t offset) { return static_cast<uint32_t>(machine.memory().read(kBar + offset, 4)); }
  void set(uint64_t offset, uint32_t value, unsigned size = 4) { machine.memory().write(kBar + offset, size, value); }
  // Starts a cycle: type, byte count, address.
  void go(uint32_t type, uint32_t count, uint32_t address) {
    set(0x08, address);
    set(0x04, type << 17 | (count - 1) << 24);
    set(0x06, (type << 1 | 1) & 0xFF, 1);
  }
  // Nothing here advances the clock explicitly: the polling reads themselves let virtual time
  // pass. After a million reads it returns without a failure, so callers check the status or the
  // result.
  void waitDone() {
    for (int i = 0; i < 1000000 && (reg(0x04) & 1) == 0; ++i) {
    }
  }
  // The violations since the last call, and whether one names `what`.
  bool violated(const std::string& what) {
    bool found = false;
    for (size_t i = seen_; i < machine.violations().size(); ++i)
      found = found || machine.violations()[i].find(what) != std::string::npos;
    // Moves past everything recorded so far, match or not, so a report is judged by one call only.
    seen_ = machine.violations().size();
    return found;
  }
  size_t seen_ = 0;
};

TEST_F(SpiModel, TheImageCarriesTheDescriptorsMapsAndSections) {
  sim::FlashDeclaration d = sim::standardFlash();
  d.parts = {sim::simFlashPart(sim::QS25L064), sim::simFlashPart(sim::KT25F128)};
  std::vector<uint8_t> image = sim::buildFlashImage(d);
  // The first part covers 8 MiB and the second follows it with 16 MiB.
  EXPECT_EQ(image.size(), 24u << 20);
  EXPECT_EQ(Get32(image, 0x10), sim::kFlashSignature);
  uint32_t map0 = Get32(image, 0x14);
  EXPECT_EQ((map0 >> 8) & 3, 1u);  // two components
  // The map's byte fields count in units of 16 bytes, hence the multiplication wherever one is
  // used as an address.
  EXPECT_EQ(Get32(image, (map0 & 0xFF) * 16) & 0xFF, 0x54u);
  // Region record 3, four bytes each: base 0x0001 in the low half and limit 0x0002 in the high
  // half, both in 4 KiB units, with the limit's block included.
  EXPECT_EQ(Get32(image, ((map0 >> 16) & 0xFF) * 16 + 4 * 3), 0x00020001u);  // GbE [0x1000, 0x2FFF]
  EXPECT_EQ(Get32(image, (Get32(image, 0x18) & 0xFF) * 16), sim::kStandardMasters[0]);
  uint32_t upper = Get32(image, 0xEFC);
  // The table length is in 32-bit words, two per part: the identification and its capabilities.
  EXPECT_EQ((upper >> 8) & 0xFF, 2 * std::size(sim::kSimFlashParts));
  uint32_t vscc = (upper & 0xFF) * 16;
  EXPECT_EQ(Get32(image, vscc), 0x18405Au);  // manufacturer, memory type, capacity in byte order
  EXPECT_EQ(Get32(image, vscc + 4), sim::kSimFlashParts[0].vscc);
  // Byte 39 is the high byte of 16-bit word 19.
  EXPECT_EQ(image[0x1000 + 39], 0x80);  // GbE bank 0 valid
  EXPECT_EQ(image[0x100A], 0x0D);
  EXPECT_EQ(image[0x2000 + 39], 0xFF);  // bank 1 erased
  EXPECT_EQ(image[0x800123], sim::flashPattern(0x800123));
  EXPECT_EQ(image[0x708000], 0xFF);
}

TEST_F(SpiModel, RegistersComeFromTheDescriptorAtReset) {
  controller();
  uint32_t status = reg(0x04);
  EXPECT_EQ(status & 0xE0A0, 0xE000u);  // descriptor valid, locked down, strap high; idle; not SAF
  EXPECT_EQ(reg(0x50), 0x1A1Bu);
  EXPECT_EQ(reg(0x54), 0x00000000u);
  // Base 0x0800 and limit 0x0FFF in 4 KiB units: [0x800000, 0xFFFFFF].
  EXPECT_EQ(reg(0x58), 0x0FFF0800u);
  // A base above the limit marks a region as unused.
  EXPECT_EQ(reg(0x74), 0x00007FFFu);  // no EC region
  EXPECT_EQ(reg(0xC8), sim::kSimFlashParts[0].vscc);
  EXPECT_EQ(machine.memory().read(kBar + 0xA9, 1), 0x03u);
  EXPECT_EQ(machine.memory().read(kBar + 0x05, 1), 0xE0u);
}

TEST_F(SpiModel, CyclesTakeVirtualTimeAndTheirStatusClearsByWritingOnes) {
  sim::SpiController& spi = controller();
  uint64_t start = machine.clock().now();
  // Cycle type 0 reads. go() stores the count less one, 63 here, and its last write, a single byte
  // at 0x06, sets the start bit, so address and count are in place by then.
  go(0, 64, 0x800000);
  EXPECT_EQ(reg(0x04) & 0x21, 0x20u);  // in progress, not done
  waitDone();
  EXPECT_GE(machine.clock().now() - start, 8 * sim::kMicrosecond);
  EXPECT_EQ(reg(0x10) & 0xFF, sim::flashPattern(0x800000));
  EXPECT_EQ(reg(0x04) & 0x20, 0u);
  // Read-only bits stay; zeros leave done alone; a one clears it.
  set(0x04, 0xFFFE & ~0x7u);
  EXPECT_EQ(reg(0x04) & 0xE001, 0xE001u);
  set(0x04, 1);
  EXPECT_EQ(reg(0x04) & 0xE001, 0xE000u);

  start = machine.clock().now();
  // Type 3 erases a 4 KiB block. The address is rounded down from 0x801234 to 0x801000, so
  // 0x801FFF is erased and 0x802000 keeps its pattern.
  go(3, 1, 0x801234);
  waitDone();
  EXPECT_GE(machine.clock().now() - start, 10 * sim::kMillisecond);
  EXPECT_EQ(spi.cycles.back().address, 0x801000u);
  EXPECT_EQ(spi.flash()[0x801FFF], 0xFF);
  EXPECT_EQ(spi.flash()[0x802000], sim::flashPattern(0x802000));
  EXPECT_FALSE(violated(""));
}

TEST_F(SpiModel, TheHardwareRefusesWhatItsRangesAndRegionsForbid) {
  sim::SpiControllerOptions o;
  // Bit 31 turns write protection on; base and limit are both block 0x801, which protects exactly
  // one 4 KiB block. The value comes to 0x88010801.
  o.protectedRanges[0] = 0x80000801u | 0x0801u << 16;  // write-protects [0x801000, 0x801FFF]
  sim::SpiController& spi = controller(o);
  go(2, 4, 0x801000);
  waitDone();
  // Bit 0 is done, bit 1 cycle error and bit 2 access error. A refused cycle still reports done,
  // so waitDone() returns for it too.
  EXPECT_EQ(reg(0x04) & 0x7, 0x3u);  // cycle error
  set(0x04, 7);
  go(0, 4, 0x3000);  // the QOR region: not for the host
  waitDone();
  EXPECT_EQ(reg(0x04) & 0x7, 0x5u);  // access error
  set(0x04, 7);
  go(0, 4, 0x1000000);  // past the end
  waitDone();
  EXPECT_EQ(reg(0x04) & 0x7, 0x3u);
  set(0x04, 7);
  go(6, 5, 0x3000);  // identification is always allowed
  waitDone();
  EXPECT_EQ(reg(0x04) & 0x7, 0x1u);
  EXPECT_EQ(reg(0x10), 0x18405Au);
  // The refused write left the flash as it was.
  EXPECT_EQ(spi.flash()[0x801000], sim::flashPattern(0x801000));
  EXPECT_FALSE(violated(""));
}

TEST_F(SpiModel, WhatAToolMustNotDoIsAViolation) {
  expectNoViolations = false;
  controller();
  // Plain function pointers suffice, as the lambdas capture nothing and get the fixture as an
  // argument. Cases that start a valid cycle wait for it and clear the status, so the next case
  // finds the controller idle.
  struct Case {
    const char* what;
    void (*act)(SpiModel&);
  } cases[] = {
      {"at register offset 0x54", [](SpiModel& t) { t.set(0x54, 0); }},
      {"write of 2 bytes", [](SpiModel& t) { t.set(0x04, 0, 2); }},
      {"write of 1 bytes at register offset 0x4", [](SpiModel& t) { t.set(0x04, 0, 1); }},
      {"bits 27-31", [](SpiModel& t) { t.set(0x08, 0x08000000); }},
      {"unknown cycle type 5", [](SpiModel& t) { t.go(5, 1, 0); }},
      {"identification of 3 bytes", [](SpiModel& t) {
         t.go(6, 3, 0);
         t.waitDone();
         t.set(0x04, 7);
       }},
      {"interrupt enabled", [](SpiModel& t) {
         // Spelled out rather than sent through go(), which has no way to set bit 31, the
         // interrupt enable. The count field 3 means four bytes.
         t.set(0x08, 0x800000);
         t.set(0x04, 0x80000000u | 3u << 24);
         t.set(0x06, 1, 1);
         t.waitDone();
         t.set(0x04, 7);
       }},
      {"crosses a 4 KiB boundary", [](SpiModel& t) {
         // 0x800FF0 plus 32 bytes ends past 0x801000.
         t.go(0, 32, 0x800FF0);
         t.waitDone();
         t.set(0x04, 7);
       }},
      {"crosses a 256-byte page", [](SpiModel& t) {
         // 0x10FC plus 8 bytes ends past 0x1100, the next 256-byte page.
         t.go(2, 8, 0x10FC);
         t.waitDone();
         t.set(0x04, 7);
       }},
      {"while a cycle runs", [](SpiModel& t) {
         // An erase lasts at least 10 ms, so it is still running when the data register is read.
         t.go(3, 1, 0x810000);
         t.reg(0x10);
         t.waitDone();
         t.set(0x04, 7);
       }},
      {"without clearing", [](SpiModel& t) {
         t.go(0, 4, 0x800000);
         t.waitDone();
         // Done is still set from the first read when this one starts.
         t.go(0, 4, 0x800000);
         t.waitDone();
         t.set(0x04, 7);
       }},
  };
  for (const Case& c : cases) {
    c.act(*this);
    EXPECT_TRUE(violated(c.what)) << c.what;
  }
}

TEST_F(SpiModel, ThePartTheAddressSelectsAnswersTheIdentification) {
  sim::SpiControllerOptions o;
  o.flash.parts = {sim::simFlashPart(sim::QS25L064), sim::simFlashPart(sim::KT25F032)};
  controller(o);
  // The last byte of the first 8 MiB part; the next address, tried below, belongs to the second
  // part and must bring a different identification.
  go(6, 5, 0x7FFFFF);
  waitDone();
  EXPECT_EQ(reg(0x10), 0x17405Au);
  set(0x04, 7);
  go(6, 5, 0x800000);
  waitDone();
  EXPECT_EQ(reg(0x10), 0x16603Cu);
}

}  // namespace
