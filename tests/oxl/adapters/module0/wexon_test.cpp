// The chipset GbE flash controller's software sequencing on the window of a
// chipset-LAN function: identification by read-id opcode, the menu and
// prefix it leaves, byte access, region and whole-chip erases, a controller
// that stays busy, the descriptor and component check, and no window.
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "oxl/adapters/module0/gxm_wexon.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/chipset_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kBadImage = OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE);
constexpr OXL_STATUS kTimeout = OxlCodeValue(OXL_CODE_TIMEOUT_ERROR);

// The menu opcodes of the cycles the window ran, in order.
std::vector<uint8_t> opcodesOf(const std::vector<sim::GbeFlashCycle>& cycles) {
  std::vector<uint8_t> opcodes;
  for (const sim::GbeFlashCycle& c : cycles) opcodes.push_back(c.opcode);
  return opcodes;
}

class Wexon : public ChipsetLayer {
 protected:
  // A qoxa function whose flash carries no valid descriptor, answering with
  // `part`'s ids.
  OXL_ADAPTER_HANDLE openWithPart(const sim::SpiFlashPart& part) {
    openOne(gxn_qoxa);
    EXPECT_NE(handle, nullptr);
    window().descriptorValid = false;
    window().part = part;
    window().cycles.clear();
    return handle;
  }
  sim::GbeFlashWindow& window() { return d.chipset->window(); }
  UINT32 windowDword(UINT32 offset) { return _OxlGxnReadWexaReg(handle, hwOf(handle)->flash_address, offset); }
  UINT16 windowWord(UINT32 offset) { return _OxlGxnReadWexaReg16(handle, hwOf(handle)->flash_address, offset); }
};

sim::SpiFlashPart partAnswering(std::vector<uint8_t> id90, std::optional<std::array<uint8_t, 3>> jedec = {}) {
  sim::SpiFlashPart part = sim::gbeFlashPart();
  part.id90 = std::move(id90);
  part.jedecId = jedec;
  return part;
}

TEST_F(Wexon, IdentificationTriesTheReadIdOpcodesAndLoadsTheMenu) {
  struct Case {
    const char* what;
    sim::SpiFlashPart part;
    OXL_STATUS status;
    UINT16 id;  // the record's, as the table's row gives it
    std::vector<uint8_t> opcodes;
    UINT32 menuHigh;
    UINT16 prefix;
    UINT16 readId;  // what the last opcode's identification cycle gives
  };
  const Case cases[] = {
      {"0x13 0x13 on 0x90: 0xEF13, not in the table", partAnswering({0x13, 0x13}), 0, 0xFDFD, {0x90}, 0xD8209005u,
       0x0006, 0xEF13},
      {"a W25Q part on 0x9F after three misses", partAnswering({}, std::array<uint8_t, 3>{0xEF, 0x40, 0x14}), 0, 0xEF40,
       {0x90, 0xAB, 0x15, 0x9F}, 0xD8209F05u, 0x0006, 0xEF40},
      {"an SST part on 0x90", partAnswering({0xBF, 0x8E}), 0, 0xBF8E, {0x90}, 0xD8209005u, 0x5006, 0xBF8E},
      {"nothing answers", partAnswering({}), kBadImage, 0, {0x90, 0xAB, 0x15, 0x9F}, 0x00009F05u, 0, 0xFFFF},
  };
  for (size_t i = 0; i < std::size(cases); ++i) devices_.push_back(addGxn(chipsetOf(kChipsetKinds[0], i)));
  forEachCase(cases, [&](const Case& c, OXL_ADAPTER_HANDLE h) {
    handle = h;
    window().descriptorValid = false;
    window().part = c.part;
    window().cycles.clear();
    EXPECT_EQ(OxlWexonFlashControlInitSwSeq(handle), c.status);
    EXPECT_EQ(opcodesOf(window().cycles), c.opcodes);
    EXPECT_EQ(windowDword(0x98), 0x04030201u);
    EXPECT_EQ(windowWord(0x96), 0xFA6F);
    // Entry 5 holds the last read-id opcode; 6 and 7 the row's erase opcodes.
    EXPECT_EQ(windowDword(0x9C), c.menuHigh);
    if (c.status == 0) {
      EXPECT_EQ(handle->FlashInfo.FlashChipInfo.FlashId, c.id);
      EXPECT_EQ(handle->FlashInfo.FlashChipInfo.FlashSize, 0x10000u);
      EXPECT_EQ(windowWord(0x94), c.prefix);
    }
    UINT16 id = 0;
    EXPECT_EQ(_OxlWexonFlashControlGetFlashId(handle, &id), 0u);
    EXPECT_EQ(id, c.readId);
  });
}

TEST_F(Wexon, BytesAndErasesRunTheirMenuEntries) {
  openWithPart(partAnswering({}, std::array<uint8_t, 3>{0xEF, 0x40, 0x14}));
  ASSERT_EQ(OxlWexonFlashControlInitSwSeq(handle), 0u);
  std::vector<uint8_t>& flash = d.chipset->flash();
  std::fill(flash.begin(), flash.begin() + 0x3000, 0x00);
  window().cycles.clear();

  // 5000 bytes from offset 0: two small sectors, at 0 and 4096, after the
  // status write that precedes them.
  EXPECT_EQ(OxlWexonFlashControlSSEraseRegion(handle, 0, 5000), 0u);
  ASSERT_EQ(window().cycles.size(), 3u);
  EXPECT_EQ(window().cycles[0].opcode, 0x01);
  EXPECT_EQ(window().cycles[1].opcode, 0x20);
  EXPECT_EQ(window().cycles[1].address, 0u);
  EXPECT_EQ(window().cycles[2].opcode, 0x20);
  EXPECT_EQ(window().cycles[2].address, 4096u);
  EXPECT_EQ(flash[0x1FFF], 0xFF);
  EXPECT_EQ(flash[0x2000], 0x00);
  EXPECT_EQ(OxlWexonFlashControlSSEraseRegion(handle, 0, 0), 0u);

  EXPECT_EQ(OxlWexonFlashControlSSWriteData(handle, 0x123, 0x5A), 0u);
  UINT8 byte = 0;
  EXPECT_EQ(OxlWexonFlashControlSSReadData(handle, 0x123, &byte), 0u);
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(flash[0x123], 0x5A);

  // Not an SST part: write enable does nothing; write disable runs entry 3.
  window().cycles.clear();
  EXPECT_EQ(OxlWexonFlashControlWriteEnable(handle), 0u);
  EXPECT_TRUE(window().cycles.empty());
  EXPECT_EQ(OxlWexonFlashControlWriteDisable(handle), 0u);
  EXPECT_EQ(opcodesOf(window().cycles), std::vector<uint8_t>{0x04});

  // The whole chip: 64 KiB (the size taken) in one 64 KiB block.
  window().cycles.clear();
  EXPECT_EQ(OxlWexonFlashControlSSEraseFlash(handle), 0u);
  EXPECT_EQ(opcodesOf(window().cycles), std::vector<uint8_t>{0xD8});
  EXPECT_EQ(flash[0x2000], 0xFF);

  // A cycle error is a hardware failure.
  window().failNextCycles(1);
  EXPECT_EQ(OxlWexonFlashControlSSReadData(handle, 0, &byte), OxlCodeValue(OXL_CODE_HARDWARE_FAILURE));
}

TEST_F(Wexon, AnSstPartHasItsStatusWrittenForWriteEnable) {
  openWithPart(partAnswering({0xBF, 0x8E}));
  ASSERT_EQ(OxlWexonFlashControlInitSwSeq(handle), 0u);
  window().cycles.clear();
  EXPECT_EQ(OxlWexonFlashControlWriteEnable(handle), 0u);
  ASSERT_EQ(window().cycles.size(), 1u);
  EXPECT_EQ(window().cycles[0].kind, 's');
  EXPECT_EQ(window().cycles[0].opcode, 0x01);
}

TEST_F(Wexon, APartWithoutLargeBlocksIsNotErasedWhole) {
  openWithPart(partAnswering({0x1F, 0x66}));  // a 25FS part: small sectors only
  ASSERT_EQ(OxlWexonFlashControlInitSwSeq(handle), 0u);
  window().cycles.clear();
  EXPECT_EQ(OxlWexonFlashControlSSEraseFlash(handle), OxlCodeValue(OXL_CODE_FLASH_ERASE_FAILED));
  EXPECT_TRUE(window().cycles.empty());
}

TEST_F(Wexon, AControllerThatStaysBusyTimesEveryCycleOut) {
  openWithPart(partAnswering({}, std::array<uint8_t, 3>{0xEF, 0x40, 0x14}));
  ASSERT_EQ(OxlWexonFlashControlInitSwSeq(handle), 0u);
  window().cycles.clear();
  window().busyElsewhereFor(sim::GbeFlashWindow::kForever);
  UINT16 id = 0;
  UINT8 byte = 0;
  const uint64_t before = now();
  EXPECT_EQ(_OxlWexonFlashControlGetFlashId(handle, &id), kTimeout);
  EXPECT_GE(now() - before, 5000 * sim::kMicrosecond);
  EXPECT_EQ(OxlWexonFlashControlSSReadData(handle, 0, &byte), kTimeout);
  EXPECT_EQ(OxlWexonFlashControlSSWriteData(handle, 0, 0), kTimeout);
  EXPECT_EQ(OxlWexonFlashControlSSEraseRegion(handle, 0, 1), kTimeout);
  EXPECT_EQ(OxlWexonFlashControlSSEraseFlash(handle), kTimeout);
  EXPECT_TRUE(window().cycles.empty());
}

TEST_F(Wexon, TheComponentCheckSizesTheFlashFromItsDescriptor) {
  openWithPart(partAnswering({}, std::array<uint8_t, 3>{0xEF, 0x40, 0x14}));
  ASSERT_EQ(OxlWexonFlashControlInitSwSeq(handle), 0u);
  std::vector<uint8_t>& flash = d.chipset->flash();
  // Without a valid descriptor the slots move to software sequencing, which
  // reads the flash from its start: no signature there.
  EXPECT_EQ(OxlWexonDetectFlashComponents(handle), kBadImage);
  EXPECT_EQ(handle->NdiFunctions.OxlFuncReadFlash8, OxlWexonFlashControlSSReadData);
  EXPECT_EQ(handle->NdiFunctions.OxlFuncWriteFlash8, OxlWexonFlashControlSSWriteData);
  EXPECT_EQ(handle->NdiFunctions.OxlFuncEraseFlashImage, OxlWexonFlashControlSSEraseFlash);
  EXPECT_EQ(handle->NdiFunctions.OxlFuncEraseFlashRegion, OxlWexonFlashControlSSEraseRegion);
  EXPECT_EQ(handle->NdiFunctions.OxlFuncFlashWriteEnable, OxlWexonFlashControlWriteEnable);
  EXPECT_EQ(handle->NdiFunctions.OxlFuncFlashWriteDisable, OxlWexonFlashControlWriteDisable);
  // The signature, the component section at 0x30, a density code of 2.
  const uint8_t descriptor[] = {0x5A, 0xA5, 0xF0, 0x0F, 0x03, 0x00};
  std::copy(std::begin(descriptor), std::end(descriptor), flash.begin());
  flash[0x30] = 0x02;
  EXPECT_EQ(OxlWexonDetectFlashComponents(handle), 0u);
  EXPECT_EQ(handle->FlashInfo.UsableFlashSize, 0x200000u);
  EXPECT_EQ(handle->FlashInfo.ActualFlashSize, 0x200000u);
  EXPECT_EQ(handle->FlashInfo.FlashChipInfo.FlashSize, 0x200000u);
}

TEST_F(Wexon, WithoutTheWindowNothingIsTouched) {
  sim::GxnOptions o = chipsetOf(kChipsetKinds[0]);
  d = addGxn(o);
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  OXL_ADAPTER_HANDLE h = openGxn(d, kChipsetHardwareInit & ~GXM_INIT_FLASH);
  ASSERT_NE(h, nullptr);
  UINT8 status = 0;
  EXPECT_EQ(OxlWexonFlashControlSSReadStatus(h, &status), OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST));
  EXPECT_EQ(OxlWexonFlashControlInitSwSeq(h), kBadImage);
  EXPECT_EQ(OxlWexonDetectFlashComponents(h), OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST));
  EXPECT_EQ(release(h), 0u);
}

}  // namespace
}  // namespace oxltest
