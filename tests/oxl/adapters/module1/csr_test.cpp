// The 32-byte CSR window in memory and port modes: every access must end
// inside it, whatever its width, and the port forms reach the same
// registers through the I/O BAR.
#include "tests/oxl/adapters/module1/fxn_fixture.h"

namespace oxltest {
namespace {

struct EdgeCase {
  OXL_REGISTER offset;
  UINT32 width;
  bool inside;
};

// The last offsets of each width that fit, and the first that do not (the
// window used to take any offset below 32).
constexpr EdgeCase kEdges[] = {
    {0x1F, 1, true},  {0x20, 1, false}, {0x1E, 2, true},  {0x1F, 2, false},
    {0x1C, 4, true},  {0x1D, 4, false}, {0x1F, 4, false}, {0xFFFFFFFF, 4, false},
};

OXL_STATUS readAt(OXL_ADAPTER_HANDLE h, const EdgeCase& c) {
  UINT8 b = 0;
  UINT16 w = 0;
  UINT32 d = 0;
  switch (c.width) {
    case 1:
      return h->NdiFunctions.OxlFuncReadMacRegister8(h, c.offset, &b);
    case 2:
      return h->NdiFunctions.OxlFuncReadMacRegister16(h, c.offset, &w);
    default:
      return h->NdiFunctions.OxlFuncReadMacRegister32(h, c.offset, &d);
  }
}

OXL_STATUS writeAt(OXL_ADAPTER_HANDLE h, const EdgeCase& c) {
  switch (c.width) {
    case 1:
      return h->NdiFunctions.OxlFuncWriteMacRegister8(h, c.offset, 0);
    case 2:
      return h->NdiFunctions.OxlFuncWriteMacRegister16(h, c.offset, 0);
    default:
      return h->NdiFunctions.OxlFuncWriteMacRegister32(h, c.offset, 0);
  }
}

void expectWindowEdges(OXL_ADAPTER_HANDLE h) {
  for (const EdgeCase& c : kEdges) {
    const OXL_STATUS expected = c.inside ? 0 : code(OXL_CODE_INVALID_MAC_REGISTER);
    EXPECT_EQ(readAt(h, c), expected) << "read of " << c.width << " at " << c.offset;
    EXPECT_EQ(writeAt(h, c), expected) << "write of " << c.width << " at " << c.offset;
  }
}

class FxnCsr : public FxnTest {};

TEST_P(FxnCsr, MemoryAccessesEndInsideTheWindow) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->NdiFunctions.OxlFuncReadMacRegister8, OxlFxmReadMacRegister8);
  expectWindowEdges(h);
  UINT8* none = nullptr;
  EXPECT_EQ(OxlFxmReadMacRegister8(h, 0, none), 1u);
  EXPECT_EQ(OxlFxmReadMacRegister8(reinterpret_cast<OXL_ADAPTER_HANDLE>(&none), 0, none),
            code(OXL_CODE_INVALID_ADAPTER_HANDLE));
  // Byte lanes: the interrupt mask is byte 3 of the SCB dword.
  EXPECT_EQ(OxlFxmWriteMacRegister8(h, FXM_SCB_INTERRUPT, 1), 0u);
  EXPECT_EQ(a.function.registers->value(0) >> 24, 1u);
  OXL_PHYSICAL_ADDRESS physical = 0;
  EXPECT_EQ(OxlGetRegisterSetAddress(h, &physical), h->RegisterSet);
  EXPECT_EQ(physical, a.function.registerBase);
}

INSTANTIATE_TEST_SUITE_P(Modes, FxnCsr, OXL_ALL_MODES);

class FxnPortIo : public FxnTest {};

TEST_P(FxnPortIo, ThePortFormsReachTheRegistersThroughTheIoBar) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kPortIo | kEeprom);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->NdiFunctions.OxlFuncWriteMacRegister32, OxlFxmWriteMacRegisterIo32);
  EXPECT_EQ(OxlGetRegisterSetIoAddress(h), static_cast<PORT_ADDR>(a.function.function->get32(0x14) & ~3u));
  expectWindowEdges(h);
  EXPECT_EQ(OxlFxmWriteMacRegisterIo32(h, FXM_SCB_POINTER, 0x12345678), 0u);
  EXPECT_EQ(a.function.registers->value(FXM_SCB_POINTER), 0x12345678u);
  UINT16 word = 0;
  a.function.registers->set(0x1C, 0x4000);
  EXPECT_EQ(OxlFxmReadMacRegisterIo16(h, FXM_GENERAL_CONTROL, &word), 0u);
  EXPECT_EQ(word, 0x4000);
  EXPECT_EQ(OxlFxmReadMacRegisterIo16(nullptr, 0, &word), 1u);
  // The EEPROM, reached bit by bit through the port window, still reads.
  UINT16 first = 0;
  EXPECT_EQ(OxlReadEeprom16(h, 0, &first), 0u);
  EXPECT_EQ(first, kAddressWords[0]);
  // Back to memory mode.
  EXPECT_EQ(OxlSetIoMode(h, OXL_IO_MODE_MEMORY, OXL_IO_MODE_MEMORY), 0u);
  EXPECT_EQ(h->NdiFunctions.OxlFuncWriteMacRegister32, OxlFxmWriteMacRegister32);
}

TEST_P(FxnPortIo, WithoutAnIoBarNoPortIsTouched) {
  const sim::FxnAdapter a = build();
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openFxn(a, kPortIo | kEeprom);
  ASSERT_NE(h, nullptr);
  const PORT_ADDR base = h->HardwareIoAddress;
  // With no base the register offsets alone would name the chipset's ports.
  h->HardwareIoAddress = 0;
  const OXL_STATUS ioFailure = code(OXL_CODE_IO_FAILURE);
  UINT32 value = 0x5A5A5A5A;
  EXPECT_EQ(OxlFxmWriteMacRegisterIo32(h, FXM_SCB_POINTER, 0x12345678), ioFailure);
  EXPECT_EQ(OxlFxmReadMacRegisterIo32(h, FXM_SCB_POINTER, &value), ioFailure);
  EXPECT_EQ(value, 0x5A5A5A5Au);
  EXPECT_NE(a.function.registers->value(FXM_SCB_POINTER), 0x12345678u);
  h->HardwareIoAddress = base;
}

INSTANTIATE_TEST_SUITE_P(Modes, FxnPortIo, FXN_DRIVER_MODES);

}  // namespace
}  // namespace oxltest
