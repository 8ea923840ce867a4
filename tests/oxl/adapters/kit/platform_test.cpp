// What the adapter modules reach below their registers, through the
// library on the builders' functions: the I/O port window, which only the
// driver reaches, and DMA memory from a pool above 4 GiB.
#include <cstring>

#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/adapter_test.h"

namespace oxltest {
namespace {

constexpr UINT16 kPorts = 0xE000;

class AdapterPlatform : public AdapterModeTest {};

// The gigabit module's I/O window: the offset to the port base, the data
// at base + 4.
TEST_P(AdapterPlatform, ThePortWindowAnswersOnlyThroughTheDriver) {
  sim::AdapterOptions o = sim::gxnAdapter();
  o.ioBase = kPorts;
  const sim::AdapterFunction a = add(o);
  a.registers->define(0x00008, {0x80080783, 0xFFFFFFFF});
  a.registers->define(0x1FFFC);
  ASSERT_EQ(startInMode(), 0u);
  if (!hasDriver()) {
    EXPECT_FALSE(OxlOsSupportsIoMode());
    EXPECT_EQ(OxlWritePort32(kPorts, 0x1FFFC), OxlCodeValue(OXL_CODE_IO_FAILURE));
    EXPECT_EQ(a.registers->writes(0x1FFFC), 0u);
    return;
  }
  EXPECT_TRUE(OxlOsSupportsIoMode());
  EXPECT_EQ(OxlWritePort32(kPorts, 0x1FFFC), 0u);
  EXPECT_EQ(OxlWritePort32(kPorts + 4, 0xA5A5A5A5), 0u);
  EXPECT_EQ(a.registers->value(0x1FFFC), 0xA5A5A5A5u);
  EXPECT_EQ(OxlWritePort32(kPorts, 0x00008), 0u);
  EXPECT_EQ(OxlReadPort32(kPorts + 4), 0x80080783u);
}

INSTANTIATE_TEST_SUITE_P(Modes, AdapterPlatform, OXL_ALL_MODES);

class AdapterDma : public AdapterTest {};

TEST_F(AdapterDma, ThePoolAbove4GiBServesTheDriversAllocations) {
  sim::AdapterOptions o = sim::qfeAdapter();
  o.dma = {sim::kDmaAbove4GiB, sim::kLargeDmaPool};
  add(o);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_PHYSICAL_ADDRESS physical = 0;
  void* memory = _OxlAllocateMemoryNonPaged(0x20000, 0x1000, &physical, __FILE__, __LINE__);
  ASSERT_NE(memory, nullptr);
  EXPECT_GE(physical, sim::kDmaAbove4GiB);
  EXPECT_LT(physical, sim::kDmaAbove4GiB + sim::kLargeDmaPool);
  OxlUtoKMemcpy(memory, "ring", 4);
  EXPECT_EQ(std::memcmp(machine.memory().ram(physical, 4), "ring", 4), 0);
  EXPECT_EQ(leftBehind().size(), 2u);  // the block, and the driver's range for it
  _OxlFreeMemoryNonPaged(memory, __FILE__, __LINE__);
  EXPECT_TRUE(leftBehind().empty());
}

}  // namespace
}  // namespace oxltest
