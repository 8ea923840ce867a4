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
  ASSERT_EQ(r.value(0x00010) & (1u << 25), 0u);
  const uint64_t flaWrites = r.writes(0x0001C), eecdWrites = r.writes(0x00010);
  EXPECT_EQ(_OxlGxmQuarroEraseFlashImage(handles[0]), OxlCode(OXL_CODE_FLASH_WRITE_FAILED));
  EXPECT_EQ(r.writes(0x0001C), flaWrites);
  EXPECT_EQ(r.writes(0x00010), eecdWrites);
  EXPECT_EQ(_OxlGxmQuarroEraseFlashImage(nullptr), OXL_BAD_PARAMETER);
}

// An image written to the NVM that the on-board flash holds is first fitted
// to the flash: erase opcodes, sector size and (type 31) the flash size.
TEST_F(OnBoardFlash, AnImageIsFittedToTheOnBoardFlash) {
  struct Case {
    const char* what;
    unsigned type;
    bool onBoard;
    UINT16 word0F, word11, word12, word4A;
  };
  const Case cases[] = {
      {"type 30, on-board flash", gxn_qomc, true, 0x0F0F, 0x2011, 0x7E04 | 0x13, 0xC700},
      {"type 31, on-board flash: flash size and bits 7 and 4", gxn_qomd, true, 0x0C0F, 0x2011, 0x7E04 | 0x93,
       0xC700},
      {"type 30, no on-board flash: the image as it is", gxn_qomc, false, 0x0F0F, 0x1111, 0x4000 | 0x13, 0x4A4A},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) {
    sim::GxnOptions o = gxnOf(c.type);
    o.pcie.onBoardFlash = c.onBoard;
    o.server.eepromWords = 2048;
    options.push_back(o);
  }
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, GXM_INIT_NVM | GXM_INIT_FLASH);
  UINT8 window[16] = {};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = handles[i];
    ASSERT_NE(h, nullptr);
    // The flash as its identification leaves it: a 512 KiB part, 4 KiB sectors.
    h->FlashInfo.FlashId = 0xBF86;  // a part the chip table knows
    h->FlashInfo.MappedFlashAddress = window;
    h->FlashInfo.ActualFlashSize = 0x80000;
    h->FlashInfo.FlashChipInfo.SmallSectorSize = 4096;
    h->FlashInfo.FlashChipInfo.SmallSectorErase = 0x20;
    h->FlashInfo.FlashChipInfo.ChipErase = 0xC7;
    std::vector<UINT16> image(0x40, 0);
    for (UINT16 w = 0; w < image.size(); ++w) image[w] = static_cast<UINT16>(0x0101 * w);
    image.resize(0x80, 0x4A4A);
    image[0x12] = 0x4000 | 0x1B;  // bits 1:0 and 4 are the image's own
    // The on-board flash holds the NVM: EECD bit 20 is cleared before an
    // image goes into it, and only then.
    if (c.onBoard) h->EepromInfo.Type = OXL_EEPROM_EMULATED;
    ASSERT_EQ(h->EepromInfo.Type == OXL_EEPROM_EMULATED, c.onBoard);
    devices[i].adapter.registers->raise(0x00010, 1u << 20);
    EXPECT_EQ(OxlWriteEepromImage(h, image.data(), static_cast<UINT32>(image.size()), TRUE, nullptr), 0u);
    const std::vector<uint16_t>& nvm = devices[i].server->nvm();
    EXPECT_EQ(nvm[0x0F], c.word0F);
    EXPECT_EQ(nvm[0x11], c.word11);
    if (c.onBoard) {
      EXPECT_EQ(nvm[0x12], c.word12);
    }
    EXPECT_EQ(nvm[0x4A], c.word4A);
    EXPECT_EQ(devices[i].adapter.registers->value(0x00010) & (1u << 20), c.onBoard ? 0u : 1u << 20);
  }
}

}  // namespace
}  // namespace oxltest
