// The host-command RAM's firmware stub and the system-time model driven as
// a driver would drive them: a command at the 10-gigabit family's offsets,
// the stub's rules broken, and the clock's rate correction and latches.
#include "sim/models/host_command_ram.h"
#include "sim/models/system_time.h"
#include "tests/sim/register_file_test.h"

namespace {

using sim::HostCommandRam;
using sim::SystemTime;

class AdapterFirmwareModels : public simtest::RegisterFileTest {};

TEST_F(AdapterFirmwareModels, ACommandRunsAtTheOffsetsTheFamilyGives) {
  sim::HostCommandRamLayout layout;
  layout.ram = 0x15800;
  layout.control = 0x15F00;
  layout.pageSelect = 0;
  layout.resetStatus = 0;
  layout.manageability = 0;
  auto& ram = machine.own(std::make_shared<HostCommandRam>(machine, registers, layout));
  ram.handle(0x12, [](std::span<uint8_t> bytes) {
    bytes[1] = 0x99;
    return sim::HostCommandAnswer{true, 3 * sim::kMillisecond};
  });
  write(0x15800, 0x00000012);
  write(0x15F00, sim::kHicrEnable | sim::kHicrCommand);
  EXPECT_TRUE(read(0x15F00) & sim::kHicrCommand);
  waitUs(3000);
  EXPECT_EQ(read(0x15F00), sim::kHicrEnable | sim::kHicrStatusValid);
  EXPECT_EQ(read(0x15800), 0x00009912u);
  ASSERT_EQ(ram.commands.size(), 1u);
  EXPECT_EQ(ram.commands[0][0], 0x12);
}

TEST_F(AdapterFirmwareModels, TheStubReportsWhatFirmwareWouldNotAccept) {
  sim::HostCommandRamOptions off;
  off.control = 0;
  machine.own(std::make_shared<HostCommandRam>(machine, registers, sim::HostCommandRamLayout{}, off));
  registers.define(0x05B54);
  expectEachReported({
      {"disabled", [&] { write(0x08F00, sim::kHicrCommand); }, "with the host interface disabled"},
      {"page outside a load", [&] { write(0x08F40, 0x10000); }, "outside a load"},
  });
}

TEST_F(AdapterFirmwareModels, TheNewerClockCountsNanosecondsWithItsRateCorrection) {
  sim::SystemTimeOptions o;
  o.generation = sim::SystemTimeGeneration::kRateCorrection;
  auto& clock = machine.own(std::make_shared<SystemTime>(machine, registers, o));
  for (uint32_t reg : {0x0003Cu, 0x05CB0u, 0x05F50u}) EXPECT_TRUE(registers.defined(reg));
  write(0x0B608, 1u << 27);  // 2^27 x 2^-35 ns per ns: 1 ns every 256 ns
  waitUs(256);
  EXPECT_EQ(clock.now(), 256000u + 1000u);
  write(0x0B608, 0x80000000u | 1u << 27);
  waitUs(256);
  EXPECT_EQ(clock.now(), 2 * 256000u);
  write(0x0B608, 0);
  read(0x0B6F8);  // holds the time for the halves
  waitUs(1);
  EXPECT_EQ(read(0x0B600), 2 * 256000u);
  EXPECT_EQ(read(0x0B604), 0u);
  write(0x0B640, 1u << 31);  // held while written
  waitUs(5);
  EXPECT_EQ(clock.now(), 2 * 256000u + 1000u);
}

}  // namespace
