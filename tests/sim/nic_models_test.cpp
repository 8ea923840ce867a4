// The adapter models as oracles: the register file's kinds of bits, and the
// flash chips, engine, EEPROM and OTP driven directly, each reporting what a
// driver would have done wrong.
#include <functional>

#include "sim/models/eeprom_words.h"
#include "sim/models/flsw_engine.h"
#include "sim/models/nic_registers.h"
#include "sim/models/otp_store.h"
#include "sim/models/parallel_flash.h"
#include "sim/models/spi_flash.h"
#include "tests/support/sim_test.h"

namespace {

// Base address of the register window. Tests add a register's offset to it when they go through
// the machine's memory instead of calling the register file.
constexpr uint64_t kBar = 0xF7000000;

class NicModels : public qortest::SimTest {
 protected:
  NicModels() : registers(sim::addNicRegisters(machine, kBar, 0x1000)) {}
  sim::NicRegisters& registers;
};

TEST_F(NicModels, RegistersKeepTheirKindsOfBits) {
  registers.define(0x0, {0x00F0, 0x000F});  // low nibble read-only
  registers.define(0x4, {0x0000, 0, 0x00FF});  // write-one-to-clear status
  sim::RegisterTraits command;
  // Writing bit 0x1 starts the command. After two reads that still show it running, bit 0x2 takes
  // its place.
  command.command = 0x1;
  command.done = 0x2;
  command.doneAfterReads = 2;
  registers.define(0x8, command);
  sim::RegisterTraits stuck = command;
  stuck.doneAfterReads = sim::RegisterTraits::kNever;
  registers.define(0xC, stuck);

  // set goes past the read-only mask and puts 5 in the low nibble. The bus write of 0xFFFF0000
  // then clears the writable 0xF0 but cannot touch the 5, leaving 0xFFFF0005.
  registers.set(0x0, 0x00F5);
  machine.memory().write(kBar, 4, 0xFFFF0000);
  EXPECT_EQ(machine.memory().read(kBar, 4), 0xFFFF0005u);
  registers.raise(0x4, 0x0F);
  // Writing ones clears those bits: 0x0F without 0x03 leaves 0x0C.
  machine.memory().write(kBar + 4, 4, 0x03);
  EXPECT_EQ(machine.memory().read(kBar + 4, 4), 0x0Cu);

  unsigned commands = 0;
  registers.onCommand(0x8, [&](uint32_t) { ++commands; });
  machine.memory().write(kBar + 8, 4, 0x1);
  EXPECT_EQ(commands, 1u);
  EXPECT_EQ(machine.memory().read(kBar + 8, 4), 0x1u);  // two reads see it running
  EXPECT_EQ(machine.memory().read(kBar + 8, 4), 0x1u);
  EXPECT_EQ(machine.memory().read(kBar + 8, 4), 0x2u);  // then done, the command bit cleared
  machine.memory().write(kBar + 0xC, 4, 0x1);
  // With kNever, reading does not finish the command however often it is polled. It ends when
  // finishCommand is called, which lets a test play out a timeout.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(machine.memory().read(kBar + 0xC, 4), 0x1u);
  registers.finishCommand(0xC);
  EXPECT_EQ(machine.memory().read(kBar + 0xC, 4), 0x2u);
}

TEST_F(NicModels, UndefinedRegistersAndNarrowAccessesAreViolations) {
  expectNoViolations = false;
  registers.define(0x0);
  // Offset 0x10 lies inside the window but was not defined, so being within the mapped range is
  // not enough.
  machine.memory().read(kBar + 0x10, 4);
  machine.memory().write(kBar, 2, 1);
  ASSERT_EQ(machine.violations().size(), 2u);
  EXPECT_NE(machine.violations()[0].find("undefined register 0x10"), std::string::npos);
  EXPECT_NE(machine.violations()[1].find("2-byte write"), std::string::npos);
}

// A SPI chip on two registers and a driver of its pins written here.
class SerialFlashModel : public NicModels {
 protected:
  SerialFlashModel() {
    registers.define(0x10, {0x2});  // clock 0x1, chip select 0x2 (deselected)
    // Bit 0x8 carries the chip's output and is read-only to the driver, so the data writes in
    // clockOut do not disturb it.
    registers.define(0x14, {0, 0x8});
  }
  sim::SpiFlashChip& attach(sim::SpiFlashPart part) {
    return machine.own(std::make_shared<sim::SpiFlashChip>(machine, registers, sim::SpiPins{0x10, 0x1, 0x2, 0x14, 0x4, 0x8},
                                                            std::move(part)));
  }
  // Chip select is active low. Both values also leave the clock bit at 0, so selecting makes no
  // clock edge.
  void select(bool on) { registers.write32(0x10, on ? 0 : 0x2); }
  // Sends the highest bit first, with data set before the clock rises. The clock writes keep 0x2
  // clear, so the chip stays selected between bits.
  void clockOut(uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      registers.write32(0x14, (byte >> bit & 1) ? 0x4 : 0);
      registers.write32(0x10, 0x1);
      registers.write32(0x10, 0x0);
    }
  }
  // One complete command. Deselecting at the end is what makes the chip carry it out, so reads
  // cannot use this helper: their answer has to be clocked in before that.
  void frame(std::initializer_list<uint8_t> bytes) {
    select(true);
    for (uint8_t b : bytes) clockOut(b);
    select(false);
  }
  // After the last falling edge of the command the first answer bit is already on the line, so the
  // first byte needs 7 clocks and later ones 8. Clocking before bit 7 of the first byte would lose
  // that bit.
  uint8_t clockIn(bool first) {
    uint8_t value = 0;
    for (int bit = 7; bit >= 0; --bit) {
      if (!(first && bit == 7)) {
        registers.write32(0x10, 0x1);
        registers.write32(0x10, 0x0);
      }
      value = static_cast<uint8_t>(value | ((registers.read32(0x14) & 0x8) ? 1 : 0) << bit);
    }
    return value;
  }
};

TEST_F(SerialFlashModel, ProgramsNeedTheWriteEnableLatchAndOnlyClearBits) {
  sim::SpiFlashPart part;
  part.size = 0x1000;
  part.jedecId = {{0xAA, 0xBB, 0x0C}};
  sim::SpiFlashChip& chip = attach(part);
  frame({0x02, 0x00, 0x00, 0x10, 0x00});  // no write enable: ignored
  EXPECT_EQ(chip.contents[0x10], 0xFF);
  EXPECT_EQ(chip.ignoredWrites, 1u);
  frame({0x06});
  frame({0x02, 0x00, 0x00, 0x10, 0xF0});
  EXPECT_EQ(chip.contents[0x10], 0xF0);
  EXPECT_TRUE(chip.busy());
  // Register accesses take no virtual time, so the clock has to be moved by hand before the chip
  // accepts the next command.
  machine.clock().advanceBy(2 * sim::kMillisecond);
  // The write enable is sent again because a serial flash drops its latch when a program
  // completes.
  frame({0x06});
  frame({0x02, 0x00, 0x00, 0x10, 0x3F});
  // 0xF0 & 0x3F = 0x30.
  EXPECT_EQ(chip.contents[0x10], 0x30);  // a program clears bits, never sets them
  machine.clock().advanceBy(2 * sim::kMillisecond);
  select(true);
  clockOut(0x9F);
  EXPECT_EQ(clockIn(true), 0xAA);
  EXPECT_EQ(clockIn(false), 0xBB);
  EXPECT_EQ(clockIn(false), 0x0C);
  select(false);
}

TEST_F(SerialFlashModel, APageProgramThatCrossesAPageIsAViolationAndWrapsAsThePartDoes) {
  expectNoViolations = false;
  sim::SpiFlashPart part;
  part.size = 0x1000;
  sim::SpiFlashChip& chip = attach(part);
  frame({0x06});
  // Two data bytes starting at 0xFF, the last byte of a 256-byte page, so the second one has to
  // cross.
  frame({0x02, 0x00, 0x00, 0xFF, 0x11, 0x22});
  EXPECT_EQ(chip.contents[0xFF], 0x11);
  EXPECT_EQ(chip.contents[0x00], 0x22);  // wrapped to the start of its page
  EXPECT_EQ(chip.contents[0x100], 0xFF);
  ASSERT_EQ(machine.violations().size(), 1u);
  EXPECT_NE(machine.violations()[0].find("crosses a page"), std::string::npos);
  // A frame that is not whole bytes, and a command while busy.
  select(true);
  // A single clock between select and deselect makes a frame of one bit.
  registers.write32(0x10, 0x1);
  registers.write32(0x10, 0x0);
  select(false);
  // The clock has not moved since the program above, so the chip is still busy. This adds the
  // third violation.
  frame({0x06});
  EXPECT_EQ(machine.violations().size(), 3u);
}

TEST_F(SerialFlashModel, TheFlashChipsCountTheTimeTheyStayBusy) {
  sim::SpiFlashPart part;
  part.size = 0x10000;
  part.eraseOpcodes = {{0x20, 0x1000}};
  sim::SpiFlashChip& chip = attach(part);
  frame({0x06});
  frame({0x02, 0x00, 0x00, 0x00, 0x12});
  machine.clock().advanceBy(part.pageProgramNs);
  frame({0x06});
  frame({0x20, 0x00, 0x10, 0x00});
  // The erase counts in full although the clock has not moved since it started, so busy time is
  // booked when an operation begins.
  EXPECT_EQ(chip.busyNs, part.pageProgramNs + part.sectorEraseNs);

  sim::ParallelFlashPart parallel;
  auto window = std::make_shared<sim::ParallelFlashChip>(machine, parallel);
  machine.memory().addDevice(0xF8000000, parallel.size, window);
  // Three command writes, then the data byte. Just the byte itself costs programming time.
  for (auto [offset, value] : {std::pair{0x5555u, 0xAA}, {0x2AAAu, 0x55}, {0x5555u, 0xA0}, {0x10u, 0x42}})
    machine.memory().write(0xF8000000 + offset, 1, value);
  EXPECT_EQ(window->busyNs, parallel.byteProgramNs);
}

TEST_F(NicModels, TheEngineWantsOwnershipAndFinishedSteps) {
  expectNoViolations = false;
  registers.define(0x40);
  sim::FlswEngine& engine = machine.own(std::make_shared<sim::FlswEngine>(
      machine, registers, sim::FlswLayout{0x30, 0x34, 0x38, 0x40, 0x1}, sim::FlswOptions{0x1000}));
  registers.write32(0x38, 4);
  registers.write32(0x30, 0x01000000);  // a write without ownership
  // The refused write must not start a step or leave its finished bit, bit 28, set.
  EXPECT_EQ(registers.read32(0x30) >> 28 & 1, 0u);
  EXPECT_NE(machine.violations().back().find("without flash ownership"), std::string::npos);
  registers.write32(0x40, 0x1);
  registers.write32(0x30, 0x01000000);
  registers.write32(0x34, 0x12345678);  // before the step finished
  EXPECT_NE(machine.violations().back().find("outside a finished write step"), std::string::npos);
  // These two reads let the write step finish. Without them the data write would be refused like
  // the one before.
  registers.read32(0x30);
  registers.read32(0x30);
  registers.write32(0x34, 0x12345678);
  // The low byte of 0x12345678 comes first in the contents. The count of two below shows that the
  // accepted write added no violation.
  EXPECT_EQ(engine.contents[0], 0x78);
  EXPECT_EQ(machine.violations().size(), 2u);
}

TEST_F(NicModels, TheParallelChipFollowsItsCommandSequences) {
  expectNoViolations = false;
  sim::ParallelFlashPart part;
  part.manufacturer = 0xBF;
  part.device = 0xD4;
  auto chip = std::make_shared<sim::ParallelFlashChip>(machine, part);
  machine.memory().addDevice(0xF8000000, part.size, chip);
  auto write = [&](uint32_t offset, uint8_t value) { machine.memory().write(0xF8000000 + offset, 1, value); };
  auto read = [&](uint32_t offset) { return static_cast<uint8_t>(machine.memory().read(0xF8000000 + offset, 1)); };
  write(0x5555, 0xAA);
  write(0x2AAA, 0x55);
  write(0x5555, 0x90);
  EXPECT_EQ(read(0), 0xBF);
  EXPECT_EQ(read(1), 0xD4);
  // 0xF0 leaves the identification mode from any address and needs no sequence before it.
  write(0x1234, 0xF0);
  write(0x5555, 0xAA);
  write(0x2AAA, 0x55);
  write(0x5555, 0xA0);
  write(0x10, 0x42);
  // Two reads of the same address must differ. Which one runs first does not matter, since either
  // order shows the toggle.
  EXPECT_NE(read(0) & 0x40, read(0) & 0x40);  // bit 6 toggles while it programs
  machine.clock().advanceBy(sim::kMillisecond);
  EXPECT_EQ(read(0x10), 0x42);
  EXPECT_TRUE(machine.violations().empty());
  // A lone data write is reported and dropped, so the byte keeps its erased value 0xFF.
  write(0x20, 0x00);  // not in a sequence
  EXPECT_EQ(machine.violations().size(), 1u);
  EXPECT_EQ(read(0x20), 0xFF);
}

TEST_F(NicModels, TheEepromWrapsAndTheOtpOnlyGainsBits) {
  sim::EepromWords& eeprom =
      machine.own(std::make_shared<sim::EepromWords>(machine, registers, sim::EepromLayout{0x20, 0x24, 0}, 64));
  registers.write32(0x24, 0xBEEF);
  // The word number sits in the upper half of the register. There are 64 words, so 70 wraps to 70
  // - 64 = 6. The data register is loaded first, because this write starts the operation.
  registers.write32(0x20, 70u << 16 | sim::kEepromStart | sim::kEepromWrite);
  EXPECT_EQ(eeprom.words[6], 0xBEEF);
  registers.write32(0x20, 6u << 16 | sim::kEepromStart);
  EXPECT_EQ(registers.read32(0x20) & sim::kEepromDone, sim::kEepromDone);
  EXPECT_EQ(registers.read32(0x24), 0xBEEFu);

  sim::OtpStore otp(machine, 32, 2);
  otp.write32(4, 0x0F);
  // The second write has zeros where 0x0F is already set. Those bits stay, giving 0x0F | 0xF0 =
  // 0xFF, and the attempt to clear them is counted.
  otp.write32(4, 0xF0);
  EXPECT_EQ(otp.read32(4), 0xFFu);
  EXPECT_EQ(otp.clearAttempts, 1u);
  otp.lock(0);
  otp.write32(0, 1);
  EXPECT_EQ(otp.read32(0), 0u);
  EXPECT_EQ(otp.writesRefused, 1u);
  // Switched off this late so that the wrapping, the clearing attempt and the locked write above
  // still have to pass without a violation.
  expectNoViolations = false;
  // Address 2 is not a multiple of 4, which a 32-bit read requires.
  otp.read32(2);
  EXPECT_EQ(machine.violations().size(), 1u);
}

}  // namespace
