// The flash identification's branches of library types 30-31 (the on-board
// NVM flash) and of the flash-less family, and the erases of types 30-31,
// through the public flash calls on opened adapters.
#include "oxl/adapters/module0/gxm_flash.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

class OnBoardFlash : public GxnSideBySideTest {};

TEST_F(OnBoardFlash, TypesWithoutAFlashOfTheirOwnReportNone) {
  struct Case {
    const char* what;
    unsigned type;
    OXL_STATUS mapStatus;
    UINT16 id;
  };
  const Case cases[] = {
      // Not the hardware-driven NVM flash: nothing to identify, no failure.
      {"type 30, no on-board NVM flash", gxn_qomc, 0, 0},
      {"type 31, no on-board NVM flash", gxn_qomd, 0, 0},
      // No flash behind the identity register.
      {"type 69", gxn_qebg, OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST), 0xFFFF},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) options.push_back(gxnOf(c.type));
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, GXM_INIT_FLASH);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    ASSERT_NE(handles[i], nullptr);
    EXPECT_EQ(_OxlGxmMapAndIdFlash(handles[i]), c.mapStatus);
    EXPECT_EQ(handles[i]->FlashInfo.FlashId, c.id);
    EXPECT_EQ(handles[i]->FlashInfo.UsableFlashSize, 0u);
    EXPECT_EQ(handles[i]->FlashInfo.ActualFlashSize, 0u);
    EXPECT_EQ(handles[i]->FlashInfo.MappedFlashAddress, nullptr);
  }
}

TEST_F(OnBoardFlash, ErasesRefuseAFlashThatIsNotTheirs) {
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach({gxnOf(gxn_qomc), gxnOf(gxn_qomd)}, GXM_INIT_FLASH);
  // Type 31 keeps its first 8 KiB: a flash no larger has nothing to erase.
  EXPECT_EQ(OxlEraseFlashImage(handles[1]), OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST));
  EXPECT_EQ(_OxlGxmDunmarEraseFlashImage(handles[1]), OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST));
  // Type 30's own erase leaves a flash it may not unprotect (EECD bit 25 clear) alone.
  sim::NicRegisters& r = *devices[0].adapter.registers;
  r.define(0x00010, {1u << 8});  // the family's EECD, not built in its model yet
  r.define(0x0001C);
  EXPECT_EQ(_OxlGxmQuarroEraseFlashImage(handles[0]), OxlCode(OXL_CODE_FLASH_WRITE_FAILED));
  EXPECT_EQ(r.writes(0x0001C), 0u);
  EXPECT_EQ(r.writes(0x00010), 0u);
  EXPECT_EQ(_OxlGxmQuarroEraseFlashImage(nullptr), OXL_BAD_PARAMETER);
}

}  // namespace
}  // namespace oxltest
