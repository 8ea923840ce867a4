// Module 0's flash: the chipset LAN's GbE window found, mapped and sized
// from its region register through the public flash calls; reads of each
// width on the window; the region erase limited to the banks it covers;
// flash without the map-flash flag; and the size the NVM allows.
#include <optional>

#include "oxl/adapters/module0/gxm_flash.h"
#include "oxl/device/oxl_flash_chips.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/chipset_test.h"
#include "tests/oxl/adapters/module0/legacy_test.h"
#include "tests/oxl/adapters/module0/server_nvm.h"

namespace oxltest {
namespace {

// Checks module 0's flash at two levels. On the simulated chipset LAN, tests open an adapter, let
// the flash set-up map the window, then query, read or erase through the public calls and compare
// the results with the simulated flash's bytes. The last test needs no flash set-up: it opens
// adapters of several types with chosen NVM words and asks what flash size those words allow.
// Tests with a device per case add the devices first and open them afterwards.
constexpr OXL_STATUS kNoFlash = OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST);
constexpr OXL_STATUS kWriteFailed = OxlCodeValue(OXL_CODE_FLASH_WRITE_FAILED);

class ChipsetFlash : public ChipsetLayer {};

TEST_F(ChipsetFlash, TheWindowIsMappedAndSizedFromItsRegionRegister) {
  // An empty region keeps the simulated device's own register value. Status is shared by the size,
  // ID, structure and address calls, which must agree on whether there is a flash.
  struct Case {
    const char* what;
    std::optional<uint32_t> region;
    OXL_STATUS status;
    UINT32 size;
    UINT16 id;
  };
  // The register's low half is the first 4 KiB sector and its high half the last, inclusive:
  // 0x001F0000 gives (0x1F - 0 + 1) * 0x1000 = 0x20000. In 0x00000010 the limit 0 is below the
  // base 0x10, and an unsigned subtraction would wrap to a huge size.
  const Case cases[] = {
      {"the GbE region's two sectors", std::nullopt, 0, 0x2000, 0xA086},
      {"base 0, limit 0x1F: 128 KiB", 0x001F0000, 0, 0x20000, 0xA086},
      {"one sector", 0x00050005, 0, 0x1000, 0xA086},
      {"a limit below the base: no flash, not a wrapped size", 0x00000010, kNoFlash, 0, 0xFFFF},
  };
  for (const Case& c : cases) {
    sim::GxnOptions o = chipsetOf(kChipsetKinds[0], devices_.size());
    o.chipset.regionRegister = c.region;
    devices_.push_back(addGxn(o));
  }
  // One start serves all the devices, so it comes after the loop that adds them.
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    d = devices_[i];
    OXL_ADAPTER_HANDLE h = openGxn(d, kChipsetHardwareInit);
    ASSERT_NE(h, nullptr);
    // Starts at 1 so that the 0 expected for a refused region shows that the call wrote it; the ID
    // below starts at 0 and must become 0xFFFF.
    UINT32 size = 1;
    EXPECT_EQ(OxlGetFlashSize(h, &size), c.status);
    EXPECT_EQ(size, c.size);
    UINT16 id = 0;
    EXPECT_EQ(OxlGetFlashChipId(h, &id), c.status);
    EXPECT_EQ(id, c.id);
    OXL_FLASH_INFORMATION info{};
    EXPECT_EQ(OxlGetFlashInfoStructure(h, &info), c.status);
    EXPECT_EQ(info.ActualFlashSize, c.size);
    void* mapped = nullptr;
    OXL_PHYSICAL_ADDRESS physical = 0;
    EXPECT_EQ(OxlGetFlashAddress(h, &mapped, &physical), c.status);
    if (c.status == 0) {
      EXPECT_EQ(physical, d.adapter.flashBase);
      // The caller, FlashInfo and the hardware structure must hold the same mapped address, since
      // code on either side reads through its own copy.
      EXPECT_EQ(mapped, h->FlashInfo.MappedFlashAddress);
      EXPECT_EQ(hwOf(h)->flash_address, static_cast<UINT8*>(mapped));
    } else {
      // Nothing stays mapped for a region refused.
      EXPECT_EQ(h->FlashInfo.MappedFlashAddress, nullptr);
      EXPECT_EQ(hwOf(h)->flash_address, nullptr);
    }
    EXPECT_EQ(release(h), 0u);
  }
}

TEST_F(ChipsetFlash, WithoutTheMapFlashFlagThereIsNoFlash) {
  openOne(gxn_qoxa);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(release(handle), 0u);
  // Same device as before, now opened without the flash flag, so the missing flash comes from the
  // flag.
  OXL_ADAPTER_HANDLE h = openGxn(d, kChipsetHardwareInit & ~GXM_INIT_FLASH);
  ASSERT_NE(h, nullptr);
  UINT16 id = 0;
  EXPECT_EQ(OxlGetFlashChipId(h, &id), kNoFlash);
  EXPECT_EQ(id, 0xFFFF);
  EXPECT_EQ(h->FlashInfo.MappedFlashAddress, nullptr);
  UINT8 byte = 0;
  // Reads report a failed read here, while the ID call reports that no flash exists.
  EXPECT_EQ(OxlReadFlash8(h, 0, &byte), OxlCodeValue(OXL_CODE_FLASH_READ_FAILED));
  EXPECT_EQ(release(h), 0u);
}

// Reads of each width at byte offsets of the GbE region, in each mode.
class ChipsetFlashModes : public ChipsetModeTest {};

TEST_P(ChipsetFlashModes, ReadsOfEachWidthTakeTheirWordsByByteOffset) {
  sim::GxnDevice dev = addGxn(chipsetOf(kChipsetKinds[0]));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = openChipset(dev);
  ASSERT_NE(h, nullptr);
  // The public offsets count from the start of the GbE region, but the simulated flash is indexed
  // from its own start, hence the base.
  const uint32_t base = dev.chipset->bankBase(0);
  std::vector<uint8_t>& flash = dev.chipset->flash();
  for (uint32_t i = 0; i < 8; ++i) flash[base + i] = static_cast<uint8_t>(0x10 + i);
  UINT8 byte = 0;
  EXPECT_EQ(OxlReadFlash8(h, 1, &byte), 0u);
  // Offset 1 is the high half of word 0, so the byte must be picked out of the 16-bit word.
  EXPECT_EQ(byte, 0x11);
  UINT16 word = 0;
  EXPECT_EQ(OxlReadFlash16(h, 6, &word), 0u);  // word 3
  // Byte 6 is 0x16 and byte 7 is 0x17; little-endian order puts the later byte on top.
  EXPECT_EQ(word, 0x1716);
  UINT32 dword = 0;
  EXPECT_EQ(OxlReadFlash32(h, 4, &dword), 0u);  // words 2 and 3, the first the low half
  EXPECT_EQ(dword, 0x17161514u);
  EXPECT_EQ(release(h), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ChipsetFlashModes, GXN_DRIVER_AND_DRIVERLESS);

// A region erase wipes the banks it covers and no other, and reports a
// failing bank erase.
TEST_F(ChipsetFlash, ARegionEraseWipesTheBanksItCoversAndReportsFailures) {
  // The two flags name the banks that must read as erased afterwards, so a bank wiped by mistake
  // fails as surely as one left out.
  struct Case {
    const char* what;
    UINT32 offset;
    UINT32 size;
    bool stuck;
    OXL_STATUS status;
    bool bank0Erased;
    bool bank1Erased;
  };
  // A bank is 4096 bytes and the flash 8192. Offset 4000 with 200 bytes ends at 4200, so both
  // banks go, whole. An empty range succeeds without erasing, and offset 8192 is the first byte
  // past the end.
  const Case cases[] = {
      {"inside bank 0", 0, 100, 0, 0, true, false},
      {"inside bank 1", 4096, 4096, 0, 0, false, true},
      {"across both", 4000, 200, 0, 0, true, true},
      {"empty", 0, 0, 0, 0, false, false},
      {"beyond the flash", 8192, 100, 0, OXL_BAD_PARAMETER, false, false},
      {"a bank erase that never completes", 0, 100, 1, kWriteFailed, false, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) devices_.push_back(addGxn(chipsetOf(kChipsetKinds[0], i)));
  forEachCase(cases, [&](const Case& c, OXL_ADAPTER_HANDLE h) {
    std::vector<uint8_t>& flash = d.chipset->flash();
    const uint32_t bank0 = d.chipset->bankBase(0);
    const uint32_t bank1 = d.chipset->bankBase(1);
    // Gives bank 1 a first byte other than 0xFF, without which an untouched bank could pass for an
    // erased one.
    flash[bank1] = 0x12;
    d.chipset->window().stuck = c.stuck;
    EXPECT_EQ(OxlEraseFlashRegion(h, c.offset, c.size), c.status);
    EXPECT_EQ(flash[bank0] == 0xFF, c.bank0Erased);
    EXPECT_EQ(flash[bank1] == 0xFF, c.bank1Erased);
  });
}

TEST_F(ChipsetFlash, TheImageEraseWipesBothBanks) {
  openOne(gxn_qoxa);
  ASSERT_NE(handle, nullptr);
  std::vector<uint8_t>& flash = d.chipset->flash();
  flash[d.chipset->bankBase(1)] = 0x12;
  EXPECT_EQ(OxlEraseFlashImage(handle), 0u);
  EXPECT_EQ(flash[d.chipset->bankBase(0)], 0xFF);
  EXPECT_EQ(flash[d.chipset->bankBase(1)], 0xFF);
  // Set only after a successful erase on the same handle, so the failure comes from the stuck
  // erase alone.
  d.chipset->window().stuck = true;
  EXPECT_EQ(OxlEraseFlashImage(handle), kWriteFailed);
}

// ---- The flash size the NVM allows

class EepromFlashSize : public GxnSideBySideTest {};

TEST_F(EepromFlashSize, TheSizeCodeAndFlagFollowTheType) {
  struct Case {
    const char* what;
    unsigned type;
    std::vector<std::pair<uint16_t, uint16_t>> words;
    bool checksumOk;
    UINT32 size;
  };
  // The usual size is 64 KiB shifted left by the code. Word 0x0F of 0x0300 gives code 3 from bits
  // 8-10, so 0x80000, but code 1 from bits 9-10, so 0x20000. Type 64 with bit 5 clear loses 128
  // KiB, 0x80000 - 0x20000 = 0x60000, though not at code 1. Type 68 departs from the shift: code 2
  // is 64 KiB. A bad checksum yields 64 KiB whatever the code says.
  const Case cases[] = {
      {"an invalid NVM", gxn_qeba, {{0x0F, 0x0300}}, false, 0x10000},
      {"type 60: word 0x0F bits 8-10", gxn_qeba, {{0x0F, 0x0300}}, true, 0x80000},
      {"type 13: word 0x0F bits 9-10", gxn_qaph, {{0x0F, 0x0300}}, true, 0x20000},
      {"type 64, bit 5 clear, 512 KiB: less 128 KiB", gxn_qebc, {{0x0F, 0x0300}}, true, 0x60000},
      {"type 64, bit 5 set", gxn_qebc, {{0x0F, 0x0320}}, true, 0x80000},
      {"type 64, bit 5 clear under 256 KiB", gxn_qebc, {{0x0F, 0x0100}}, true, 0x20000},
      {"type 65, word 0x28 bit 0 clear, 256 KiB: 128 KiB", gxn_qebd, {{0x28, 0x0004}}, true, 0x20000},
      {"type 65, word 0x28 bit 0 set", gxn_qebd, {{0x28, 0x0005}}, true, 0x40000},
      {"type 68, code 2: 64 KiB", gxn_qebf, {{0x11, 0x0002}}, true, 0x10000},
      {"type 68, code 3, flag clear", gxn_qebf, {{0x11, 0x0003}, {0x28, 0x0000}}, true, 0x60000},
  };
  std::vector<sim::GxnOptions> options;
  for (const Case& c : cases) {
    sim::GxnOptions o = gxnOf(c.type);
    // Legacy types take their NVM image from a different option than the others, so the type
    // decides where the words go.
    if (sim::gxnLegacyType(c.type))
      o.legacy.nvm = legacyImageOf(c.words, c.checksumOk);
    else
      o.server.nvm = nvmImageOf(1024, c.words, c.checksumOk);
    o.shadowRam.flash = true;  // type 68: its NVM in a flash, not the iNVM
    options.push_back(o);
  }
  // Only the NVM is initialised, so the sizes come from its words and not from a detected flash.
  // Handles are matched to cases by index.
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach(options, GXM_INIT_NVM);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    ASSERT_NE(handles[i], nullptr);
    EXPECT_EQ(_OxlGxmGetEepromFlashSize(handles[i]), c.size);
    EXPECT_EQ(release(handles[i]), 0u);
  }
}

}  // namespace
}  // namespace oxltest
