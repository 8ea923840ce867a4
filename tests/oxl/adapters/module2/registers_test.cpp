// The register paths: the memory window up to its last dword, the port
// window (address at the I/O base, data at base + 4), which only the driver
// reaches, the I/O mode switch, the control bits the small slots set, and
// the FIFO window.
#include <cstring>

#include "oxl/device/oxl_forwarders.h"
#include "tests/oxl/adapters/module2/zorb_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kInvalidRegister = OxlCodeValue(OXL_CODE_INVALID_MAC_REGISTER);
constexpr OXL_STATUS kIoFailure = OxlCodeValue(OXL_CODE_IO_FAILURE);
constexpr UINT32 kLastDword = 0x1FFFC;

class ZorbRegisters : public ZorbTest {};

// A dword access must end inside the 128 KiB window.
TEST_P(ZorbRegisters, OffsetsStopAtTheWindowsLastDword) {
  declare();
  registers().define(kLastDword);
  ASSERT_NE(startAndOpen(), nullptr);
  struct Case {
    UINT32 offset;
    OXL_STATUS status;
  } cases[] = {{kLastDword, 0}, {kLastDword + 1, kInvalidRegister}, {0x1FFFF, kInvalidRegister},
               {0x20000, kInvalidRegister}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(OxlWriteMacRegister32(handle, c.offset, 0xA5A5A5A5), c.status);
    UINT32 value = 0;
    EXPECT_EQ(OxlZxmReadMacRegister32(handle, c.offset, &value), c.status);
    if (c.status == 0) {
      EXPECT_EQ(value, 0xA5A5A5A5u);
    }
  }
  EXPECT_EQ(registers().writes(kLastDword), 1u);
  EXPECT_EQ(OxlZxmReadMacRegister32(handle, kLastDword, nullptr), 1u);
  EXPECT_EQ(OxlZxmReadMacRegister32(nullptr, 0x10, nullptr), kInvalidHandle);
}

TEST_P(ZorbRegisters, ThePortWindowCarriesEveryAccessThroughTheDriver) {
  declare();
  ASSERT_NE(startAndOpen(kPortWindow), nullptr);
  sim::PortWindow& ports = *parts.function.ports;
  UINT32 value = 0;
  if (!hasDriver()) {
    EXPECT_EQ(OxlReadMacRegister32(handle, 0x0640, &value), kIoFailure);
    EXPECT_EQ(OxlWriteMacRegister32(handle, 0x0640, 7), kIoFailure);
    EXPECT_TRUE(ports.log.empty());
    return;
  }
  EXPECT_EQ(OxlWriteMacRegister32(handle, 0x0640, 0x1234), 0u);
  EXPECT_EQ(OxlReadMacRegister32(handle, 0x0640, &value), 0u);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_EQ(ports.log, (std::vector<std::string>{"a 0x640", "w 0x640 = 0x1234", "a 0x640", "r 0x640 = 0x1234"}));

  // Back to the memory window and again to the ports.
  EXPECT_EQ(OxlSetIoMode(handle, OXL_IO_MODE_MEMORY, OXL_IO_MODE_AUTO), 0u);
  EXPECT_EQ(OxlWriteMacRegister32(handle, 0x0640, 0x99), 0u);
  EXPECT_EQ(ports.log.size(), 4u);
  EXPECT_EQ(OxlSetIoMode(handle, OXL_IO_MODE_PORT, OXL_IO_MODE_AUTO), 0u);
  EXPECT_EQ(OxlReadMacRegister32(handle, 0x0640, &value), 0u);
  EXPECT_EQ(value, 0x99u);
  EXPECT_EQ(ports.log.size(), 6u);
  // The port path keeps to the register window as the memory path does:
  // nothing reaches the address port for an offset outside it.
  for (UINT32 outside : {kLastDword + 1, 0x20000u, 0x80000u, 0xFFFFFFFCu}) {
    SCOPED_TRACE(outside);
    EXPECT_EQ(OxlWriteMacRegister32(handle, outside, 0x99), kInvalidRegister);
    EXPECT_EQ(OxlReadMacRegister32(handle, outside, &value), kInvalidRegister);
  }
  EXPECT_EQ(ports.log.size(), 6u);
  // The family's 16- and 8-bit slots stay empty whichever path is in.
  UINT16 half = 0;
  EXPECT_EQ(OxlReadMacRegister16(handle, 0x0640, &half), OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED));

  handle->HardwareIoAddress = 0;
  EXPECT_EQ(OxlReadMacRegister32(handle, 0x0640, &value), kIoFailure);
}

TEST_P(ZorbRegisters, TheUnitInterruptAndBadPacketSlotsSetTheirBits) {
  declare();
  ASSERT_NE(startAndOpen(), nullptr);
  EXPECT_EQ(OxlSetTransmitUnit(handle, TRUE), 0u);
  EXPECT_EQ(OxlSetReceiveUnit(handle, 2), 0u);  // any non-zero value enables
  EXPECT_EQ(OxlSetStoreBadPacket(handle, TRUE), 0u);
  EXPECT_EQ(registers().value(0x0600), 0x2u);
  EXPECT_EQ(registers().value(0x0100), 0x6u);
  EXPECT_EQ(OxlSetReceiveUnit(handle, FALSE), 0u);
  EXPECT_EQ(OxlSetStoreBadPacket(handle, 2), 0u);  // only 1 stores them
  EXPECT_EQ(registers().value(0x0100), 0u);
  EXPECT_EQ(OxlSetInterrupts(handle, TRUE), 0u);
  EXPECT_EQ(registers().value(0x0090), 0xFFFFFFFFu);
  EXPECT_EQ(registers().writes(0x0098), 0u);
  EXPECT_EQ(OxlSetInterrupts(handle, 2), 0u);  // neither
  EXPECT_EQ(registers().writes(0x0098), 0u);
  EXPECT_EQ(OxlSetInterrupts(handle, FALSE), 0u);
  EXPECT_EQ(registers().value(0x0098), 0xFFFFFFFFu);
}

// FIFO dwords go through a 4 KiB page register and a window: the receive
// FIFO's 0x40000 bytes first, then the transmit FIFO's 0x8000.
TEST_P(ZorbRegisters, FifoDwordsAreReadThroughTheirPageAndWindow) {
  declare();
  auto mark = [](std::vector<uint8_t>& fifo, UINT32 tag) {
    for (UINT32 i = 0; i < fifo.size() / 4; ++i) {
      const UINT32 dword = tag | i;
      std::memcpy(&fifo[4 * i], &dword, 4);
    }
  };
  mark(model().receiveFifo, 0xA0000000);
  mark(model().transmitFifo, 0xB0000000);
  ASSERT_NE(startAndOpen(), nullptr);
  EXPECT_EQ(OxlGetFifoSize(handle), 0x48000u);
  UINT32 first = 1;
  UINT32 end = 0;
  EXPECT_EQ(OxlGetFifoRange(handle, OXL_FIFO_TYPE_RX, &first, &end), 0u);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(end, 0x10000u);
  EXPECT_EQ(OxlGetFifoRange(handle, OXL_FIFO_TYPE_TX, &first, &end), 0u);
  EXPECT_EQ(first, 0x10000u);
  EXPECT_EQ(end, 0x12000u);

  struct Case {
    UINT32 dword;
    UINT32 pageRegister;
    UINT32 page;
    UINT32 value;
  } cases[] = {
      {0x00000, 0x4058, 0x00000, 0xA0000000},
      {0x003FF, 0x4058, 0x00000, 0xA00003FF},
      {0x00400, 0x4058, 0x01000, 0xA0000400},
      {0x0FFFF, 0x4058, 0x3F000, 0xA000FFFF},
      {0x10000, 0x4060, 0x00000, 0xB0000000},
      {0x11FFF, 0x4060, 0x07000, 0xB0001FFF},  // at window offset 0x6FFC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dword);
    UINT32 value = 0;
    EXPECT_EQ(OxlReadFifo32(handle, c.dword, &value), 0u);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(registers().value(c.pageRegister), c.page);
  }
  const uint64_t pageWrites = registers().writes(0x4058) + registers().writes(0x4060);
  UINT32 value = 0;
  EXPECT_EQ(OxlReadFifo32(handle, 0x12000, &value), 1u);
  EXPECT_EQ(OxlReadFifo32(handle, 0x40000000, &value), 1u);  // its byte offset is 0 in 32 bits
  EXPECT_EQ(registers().writes(0x4058) + registers().writes(0x4060), pageWrites);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbRegisters, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
