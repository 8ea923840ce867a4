// The flash-less family's flash slots by programming mode, its modules'
// sizes and offsets on the adapter and in images, module reads, the
// protected region and the NVM ownership.
#include <algorithm>
#include <cstring>
#include <functional>

#include "oxl/adapters/module0/gxm_card_flash.h"
#include "oxl/adapters/module0/gxm_flash_modules.h"
#include "oxl/device/oxl_flash_writers.h"
#include "oxl/device/oxl_flsw_flash.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/adapters/module0/qebf_flash.h"

namespace oxltest {
namespace {

// Runs a simulated type 68 adapter through the public flash calls and the function table that
// opening it fills. A test describes the flash, layout and NVM words, opens the adapter with
// openQebf, then compares slots, sizes, offsets or bytes with what those inputs imply. The flash's
// protection decides which writers and verifier sit in the table, while the NVM's pointer and size
// words decide where modules lie. Tests that open several adapters pass a running index and
// release one handle before opening the next.
constexpr OXL_STATUS kBadImage = OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE);
constexpr OXL_STATUS kEmpty = OxlCodeValue(OXL_CODE_FLASH_REGION_EMPTY);
constexpr OXL_STATUS kCorrupted = OxlCodeValue(OXL_CODE_SHADOW_RAM_CORRUPTED);

// The default of 2 MiB matters: the option ROM's offset is given on that size but refused on 1
// MiB, so tests that don't vary the size use a flash that holds all the modules they ask for.
sim::QebfFlashOptions flashOf(bool secured, uint32_t size = 0x200000) {
  sim::QebfFlashOptions f;
  f.secured = secured;
  f.size = size;
  return f;
}

using FlashModules = QebfFlashTest;

// Protection picks the writers, but the device ID matters too: the blank NVM device keeps the
// protected writers and still has no module read or update slot.
TEST_F(FlashModules, SlotsFollowTheProgrammingModeAndTheBlankNvmDevice) {
  // The flags erase and moduleSlots tell whether a slot is filled at all; protectedWriter tells
  // which of two routines fills the image and region write slots, which are set in both modes.
  struct Case {
    const char* what;
    bool secured;
    uint16_t deviceId;
    OXL_FLASH_MODE mode;
    bool erase, protectedWriter, moduleSlots;
  };
  const Case cases[] = {
      {"unprotected", false, 0, OXL_UNPROTECTED_FLASH_MODE, true, false, true},
      {"protected", true, 0, OXL_PROTECTED_FLASH_MODE, false, true, true},
      {"blank NVM device, protected", true, GXN_DEV_ID_QEBF_BLANK_NVM, OXL_PROTECTED_FLASH_MODE, false, true, false},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = openQebf(flashOf(c.secured), {}, {}, c.deviceId, n++);
    ASSERT_NE(h, nullptr);
    const OXL_NDI_FUNCTION_TABLE& t = h->NdiFunctions;
    EXPECT_EQ(OxlGetFlashProgrammingMode(h), c.mode);
    EXPECT_EQ(t.OxlFuncReadFlash32, OxlFlswReadFlash32);
    EXPECT_EQ(t.OxlFuncEraseFlashImage != nullptr, c.erase);
    // The image writer and the region writer must change together; a protected flash with the
    // plain region writer would skip the protection check that its name and slot promise the
    // caller.
    EXPECT_EQ(t.OxlFuncWriteFlashImage,
              c.protectedWriter ? _OxlQebfWriteProtectedFlashImage : _OxlQebfWriteFlashImage);
    EXPECT_EQ(t.OxlFuncWriteFlashRegion,
              c.protectedWriter ? _OxlQebfWriteFlashRegionWithProtectionCheck : _OxlFlswWriteFlashRegion);
    EXPECT_EQ(t.OxlFuncReadFlashModule != nullptr, c.moduleSlots);
    EXPECT_EQ(t.OxlFuncUpdateFlashModule != nullptr, c.moduleSlots);
    // Measuring an image and taking ownership are expected here whatever the mode, and also on an
    // adapter without a flash.
    EXPECT_EQ(t.OxlFuncGetFlashModuleSizeFromBuffer, _OxlQebfGetFlashModuleSizeFromBuffer);
    EXPECT_EQ(t.OxlFuncAcquireFlashOwnership, _OxlQebfAcquireFlashOwnership);
    EXPECT_EQ(release(h), 0u);
  }
}

TEST_F(FlashModules, AProtectedFlashIsTheProtectedPartSizedByFla) {
  size_t n = 0;
  for (const uint32_t size : {0x100000u, 0x200000u, 0x800000u}) {
    SCOPED_TRACE(size);
    OXL_ADAPTER_HANDLE h = openQebf(flashOf(true, size), {}, {}, 0, n++);
    ASSERT_NE(h, nullptr);
    // Cleared so that the size expected below can only come from the call and not from what
    // opening the adapter stored.
    h->FlashInfo.ActualFlashSize = 0;
    EXPECT_EQ(_OxlQebfGetSecuredFlashId(h), 0u);
    // The ID is the same for the three sizes, so it can't tell them apart; the size has to be
    // found separately.
    EXPECT_EQ(h->FlashInfo.FlashId, 0xFAFA);
    EXPECT_EQ(h->FlashInfo.ActualFlashSize, size);
    EXPECT_EQ(release(h), 0u);
  }
}

// The flash set-up chooses type 68's flash routines after the table's fill;
// a refill for another I/O mode leaves every one of them as chosen, so the
// flash still reads through FLSW and the protected verifier stays.
TEST_F(FlashModules, ARefillLeavesTheRoutinesTheFlashSetUpChose) {
  // flashMode is the flash access mode handed to OxlSetIoMode; the register access mode is memory
  // in each case.
  struct Case {
    const char* what;
    bool secured;
    OXL_IO_MODE flashMode;
  };
  const Case cases[] = {
      {"unprotected, memory flash path", false, OXL_IO_MODE_MEMORY},
      {"protected, memory flash path", true, OXL_IO_MODE_MEMORY},
      {"protected, I/O flash path", true, OXL_IO_MODE_PORT},
  };
  const QebfLayout layout;
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = openQebf(flashOf(c.secured), layout, {}, 0, n++);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->NdiFunctions.OxlFuncVerifyFlash, c.secured ? _OxlVerifyFlashQebf : _OxlVerifyFlash);
    // A copy, not a reference: a reference would show the refilled table and the comparison below
    // would compare it with itself.
    const OXL_NDI_FUNCTION_TABLE chosen = h->NdiFunctions;

    ASSERT_EQ(OxlSetIoMode(h, OXL_IO_MODE_MEMORY, c.flashMode), 0u);
    // Comparing the whole structure catches a change in any slot, including ones no other line
    // here names.
    EXPECT_EQ(std::memcmp(&h->NdiFunctions, &chosen, sizeof chosen), 0);
    EXPECT_EQ(h->NdiFunctions.OxlFuncReadFlash16, OxlFlswReadFlash16);
    UINT16 parameters = 0;
    // Byte offset 0x24 is word 0x12, which holds the bank signature, so a right answer shows that
    // the read reaches the real flash contents.
    EXPECT_EQ(OxlReadFlash16(h, 0x24, &parameters), 0u);
    EXPECT_EQ(parameters, kBankSignature);
    // The flash's own bytes from 0 to the end of the higher module. With the default layout that
    // is 0x5000 plus one 0x1000 unit, so 0x6000 bytes, and the verifier must find no difference.
    std::vector<uint8_t> image = flashAt(0, std::max(layout.firmware, layout.freeArea) + layout.units * 0x1000u);
    // A marker the verifier must leave alone on success, since it writes the offset only when it
    // finds a difference.
    UINT32 failed = 0xDEAD;
    EXPECT_EQ(OxlVerifyFlash(h, 0, image.data(), static_cast<UINT32>(image.size()), &failed, nullptr), 0u);
    EXPECT_EQ(failed, 0xDEADu);
    EXPECT_EQ(release(h), 0u);
  }
}

TEST_F(FlashModules, WithoutAFlashTheFlashSlotsAreEmpty) {
  sim::GxnOptions o = gxnOf(gxn_qebf);
  d = addGxn(o);
  ASSERT_EQ(startIn(Mode::Driverless), 0u);
  // The flash flag is passed, so the empty slots below follow from the device and not from a flash
  // set-up that was never asked for.
  OXL_ADAPTER_HANDLE h = openGxn(d, GXM_INIT_NVM | GXM_INIT_FLASH);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlGetFlashProgrammingMode(h), OXL_NO_FLASH_DETECTED);
  const OXL_NDI_FUNCTION_TABLE& t = h->NdiFunctions;
  EXPECT_EQ(t.OxlFuncReadFlash32, nullptr);
  EXPECT_EQ(t.OxlFuncWriteFlashImage, nullptr);
  EXPECT_EQ(t.OxlFuncReadFlashModule, nullptr);
  EXPECT_EQ(t.OxlFuncGetFlashModuleSizeFromBuffer, _OxlQebfGetFlashModuleSizeFromBuffer);
  EXPECT_EQ(t.OxlFuncAcquireFlashOwnership, _OxlQebfAcquireFlashOwnership);
}

TEST_F(FlashModules, SizesAndOffsetsOnTheAdapterComeFromItsPointerWords) {
  // The pairs in words are an NVM word's number and its new value. Size and offset have their own
  // statuses because one can fail while the other succeeds.
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, uint16_t>> words;
    uint32_t flashSize;
    bool bank1;
    OXL_FLASH_MODULES module;
    OXL_STATUS sizeStatus;
    uint32_t size;
    OXL_STATUS offsetStatus;
    uint32_t offset;
  };
  // With bit 15 set, a pointer counts 4 KiB units, so 0x8002 gives 2 * 0x1000 = 0x2000; with it
  // clear, 0x0002 gives byte 2. Word 0x41 sizes both firmware and free area: 3 gives 0x3000. The
  // option ROM has no size word: it runs from 0x2000 to the lower of the two pointers, 0x4000 -
  // 0x2000 = 0x2000 by default, and a pointer at 0x1000 leaves no valid size.
  const Case cases[] = {
      {"shadow RAM, bank 0", {}, 0x200000, false, OXL_FLASH_MODULE_SHADOW_RAM, 0, 0x1000, 0, 0},
      {"shadow RAM, bank 1", {}, 0x200000, true, OXL_FLASH_MODULE_SHADOW_RAM, 0, 0x1000, 0, 0x1000},
      {"firmware at 0x8002: byte 0x2000", {{0x10, 0x8002}}, 0x200000, false, OXL_FLASH_MODULE_EMP_IMAGE, 0, 0x1000,
       0, 0x2000},
      {"firmware at 0x0002: byte 2", {{0x10, 0x0002}}, 0x200000, false, OXL_FLASH_MODULE_EMP_IMAGE, 0, 0x1000, 0, 2},
      {"free area, 3 units", {{0x41, 3}}, 0x200000, false, OXL_FLASH_MODULE_1ST_FREE_AREA, 0, 0x3000, 0, 0x5000},
      {"size word 0xFFFF", {{0x41, 0xFFFF}}, 0x200000, false, OXL_FLASH_MODULE_EMP_IMAGE, kCorrupted, 0, 0, 0x4000},
      {"pointer 0xFFFF", {{0x40, 0xFFFF}}, 0x200000, false, OXL_FLASH_MODULE_1ST_FREE_AREA, 0, 0x1000, kCorrupted,
       0},
      {"option ROM: up to the lower pointer", {}, 0x200000, false, OXL_FLASH_MODULE_OPTION_ROM, 0, 0x2000, 0, 0x2000},
      {"option ROM: a firmware pointer below it", {{0x10, 0x8001}}, 0x200000, false, OXL_FLASH_MODULE_OPTION_ROM,
       kCorrupted, 0, 0, 0x2000},
      {"option ROM: empty pointer", {{0x40, 0}}, 0x200000, false, OXL_FLASH_MODULE_OPTION_ROM, kCorrupted, 0, 0,
       0x2000},
      {"option ROM on 1 MiB: not supported", {}, 0x100000, false, OXL_FLASH_MODULE_OPTION_ROM, 0, 0x2000,
       OXL_BAD_PARAMETER, 0},
      {"another module", {}, 0x200000, false, OXL_FLASH_MODULE_MNG, OXL_BAD_PARAMETER, 0, OXL_BAD_PARAMETER, 0},
  };
  size_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::QebfFlashOptions f = flashOf(false, c.flashSize);
    f.bank1Active = c.bank1;
    OXL_ADAPTER_HANDLE h = openQebf(f, {}, qebfNvm({}, c.words), 0, n++);
    ASSERT_NE(h, nullptr);
    UINT32 size = 0, offset = 0;
    EXPECT_EQ(OxlGetFlashModuleSize(h, c.module, &size), c.sizeStatus);
    // On a failure the table's size is only a filler, so the value is compared on success alone;
    // the offset below is treated the same way.
    if (c.sizeStatus == 0) {
      EXPECT_EQ(size, c.size);
    }
    EXPECT_EQ(_OxlQebfGetFlashModuleOffset(h, c.module, &offset), c.offsetStatus);
    if (c.offsetStatus == 0) {
      EXPECT_EQ(offset, c.offset);
    }
    // Support depends on the module and the flash size and not on the pointer words: rows with
    // corrupted words still expect it, while the 1 MiB row doesn't, although its size call
    // succeeds.
    EXPECT_EQ(OxlIsFlashModuleSupported(h, c.module), c.module != OXL_FLASH_MODULE_MNG && c.flashSize > 0x100000);
    EXPECT_EQ(release(h), 0u);
  }
}

TEST_F(FlashModules, ImagesAreMeasuredAndCutWithinTheirBytes) {
  OXL_ADAPTER_HANDLE h = openQebf(flashOf(false), {});
  ASSERT_NE(h, nullptr);
  const QebfLayout layout;
  // Built once; the cases edit a copy, so one case's damage doesn't reach the next.
  std::vector<uint8_t> image = qebfImage(layout, qebfNvm(layout), 2);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> edit;
    OXL_FLASH_MODULES module;
    OXL_STATUS status;
    uint32_t offset;  // of the module in the image
    uint32_t size;
  };
  // A bank counts as valid by byte 0x25 within it, the high byte of word 0x12: 0x40 is accepted,
  // 0x00 and 0xC0 are not. Cut to 0x4800 bytes, the image ends inside the firmware, which needs
  // 0x4000 + 0x1000 = 0x5000. Cut to 0x80, it still holds the pointer at byte 0x20 but not the
  // size word at byte 0x82.
  const Case cases[] = {
      {"shadow RAM from bank 0", [](std::vector<uint8_t>&) {}, OXL_FLASH_MODULE_SHADOW_RAM, 0, 0, 0x1000},
      {"shadow RAM from bank 1",
       [](std::vector<uint8_t>& i) {
         // Bank 0 loses its signature and bank 1, 0x1000 bytes further on, gains one, so the
         // module is taken from 0x1000.
         i[0x25] = 0x00;
         i[0x1025] = 0x40;
       },
       OXL_FLASH_MODULE_SHADOW_RAM, 0, 0x1000, 0x1000},
      {"no valid bank", [](std::vector<uint8_t>& i) { i[0x25] = 0xC0; }, OXL_FLASH_MODULE_SHADOW_RAM, kBadImage, 0, 0},
      {"firmware", [](std::vector<uint8_t>&) {}, OXL_FLASH_MODULE_EMP_IMAGE, 0, 0x4000, 0x1000},
      {"firmware past the image's end", [](std::vector<uint8_t>& i) { i.resize(0x4800); },
       OXL_FLASH_MODULE_EMP_IMAGE, kBadImage, 0, 0},
      {"option ROM", [](std::vector<uint8_t>&) {}, OXL_FLASH_MODULE_OPTION_ROM, 0, 0x2000, 0x2000},
      {"option ROM with the firmware at 0x2000: empty",
       [](std::vector<uint8_t>& i) {
         // Word 0x10 in little-endian order becomes 0x8002, byte 0x2000. The option ROM starts
         // there too, so nothing is left between them, and an image reports that as empty rather
         // than corrupted.
         i[0x20] = 0x02;
         i[0x21] = 0x80;
       },
       OXL_FLASH_MODULE_OPTION_ROM, kEmpty, 0, 0},
      {"an image too short for its size word", [](std::vector<uint8_t>& i) { i.resize(0x80); },
       OXL_FLASH_MODULE_EMP_IMAGE, kBadImage, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> copy = image;
    c.edit(copy);
    // Not null on purpose, so that the null expected after a failure proves the call cleared it.
    UINT8* start = reinterpret_cast<UINT8*>(1);
    UINT32 size = 0xABCD;
    EXPECT_EQ(OxlGetModuleFromComboImage(h, c.module, copy.data(), static_cast<UINT32>(copy.size()), &start, &size),
              c.status);
    if (c.status == 0) {
      // The result points into the caller's image and is no copy, so it lasts only as long as that
      // buffer.
      EXPECT_EQ(start, copy.data() + c.offset);
      EXPECT_EQ(size, c.size);
    } else {
      EXPECT_EQ(start, nullptr);
    }
  }
  // The corrupted-size path names size 0.
  std::vector<uint8_t> cut = image;
  cut.resize(0x4800);
  UINT8* start = nullptr;
  UINT32 size = 0;
  EXPECT_EQ(OxlGetModuleFromComboImage(h, OXL_FLASH_MODULE_EMP_IMAGE, cut.data(), 0x4800, &start, &size), kBadImage);
  EXPECT_EQ(size, 0u);
}

TEST_F(FlashModules, ModuleReadsStopAtTheModuleAndMayEndAtTheFlashsEnd) {
  // The free area in the flash's last 4 KiB.
  QebfLayout layout;
  // 0x1FF000 plus one 0x1000 unit is exactly 0x200000, the end of the flash.
  layout.freeArea = 0x1FF000;
  OXL_ADAPTER_HANDLE h = openQebf(flashOf(false), layout);
  ASSERT_NE(h, nullptr);
  // Neighbouring bytes differ by 3, so a shifted read shows. The last seven run from 0xEB to 0xFD,
  // and none can be mistaken for the 0xFF fill.
  for (uint32_t i = 0; i < 0x1000; ++i) flash()[0x1FF000 + i] = static_cast<uint8_t>(i * 3);

  std::vector<uint8_t> buffer(0x20, 0);
  // Neither the offset 0x11 nor the length 0x13 is a multiple of four, so the read can't be served
  // by whole aligned dwords alone.
  ASSERT_EQ(OxlReadFlashModule(h, OXL_FLASH_MODULE_EMP_IMAGE, 0x11, buffer.data(), 0x13), 0u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 0x13), flashAt(0x4011, 0x13));
  EXPECT_EQ(buffer[0x13], 0);  // past the size asked: untouched

  // The last bytes of the module (and of the flash), 0xFF past them.
  std::vector<uint8_t> tail(0x10, 0);
  // 0xFF9 + 0x10 is 9 bytes past the module's 0x1000: 7 bytes are read and 9 filled, and the call
  // still succeeds.
  ASSERT_EQ(OxlReadFlashModule(h, OXL_FLASH_MODULE_1ST_FREE_AREA, 0xFF9, tail.data(), 0x10), 0u);
  EXPECT_EQ(std::vector<uint8_t>(tail.begin(), tail.begin() + 7), flashAt(0x1FFFF9, 7));
  EXPECT_EQ(std::vector<uint8_t>(tail.begin() + 7, tail.end()), std::vector<uint8_t>(9, 0xFF));

  // An offset equal to the module's size has no byte to return and is refused, unlike a read that
  // only runs over the end.
  EXPECT_EQ(OxlReadFlashModule(h, OXL_FLASH_MODULE_EMP_IMAGE, 0x1000, tail.data(), 4), OXL_BAD_PARAMETER);
  EXPECT_EQ(OxlReadFlashModule(h, OXL_FLASH_MODULE_MNG, 0, tail.data(), 4), OXL_BAD_PARAMETER);
}

TEST_F(FlashModules, TheRegionBelowTheOptionRomAndTheRunningFirmwareAreProtected) {
  OXL_ADAPTER_HANDLE h = openQebf(flashOf(true), {});
  ASSERT_NE(h, nullptr);
  struct Case {
    UINT32 start, size;
    BOOLEAN protectedRegion;
  };
  // The firmware occupies 0x4000-0x4FFF. A size of 0x2001 from 0x2000 touches its first byte, and
  // 0x3000-0x5FFF has both ends outside it yet covers it whole, so testing only the ends would
  // miss it.
  const Case cases[] = {{0x1FFF, 1, TRUE},       {0x2000, 0x2000, FALSE}, {0x2000, 0x2001, TRUE},
                        {0x4FFF, 1, TRUE},       {0x5000, 0x1000, FALSE}, {0x3000, 0x3000, TRUE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(_OxlQebfIsFlashRegionProtected(h, c.start, c.size), c.protectedRegion);
  }
  // Refused before the engine is asked for anything.
  std::vector<uint8_t> bytes(0x10, 0x5A);
  EXPECT_EQ(OxlWriteFlashRegion(h, bytes.data(), 0x10, 0x4800, nullptr),
            OxlCodeValue(OXL_CODE_FLASH_REGION_PROTECTED));
  EXPECT_EQ(d.qebfFlash->engine().log.size(), 0u);
}

TEST_F(FlashModules, WriteOwnershipGivesUpAfterTenTriesAboutEightSeconds) {
  OXL_ADAPTER_HANDLE h = openQebf(flashOf(false), {});
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlAcquireFlashOwnership(h, FALSE), 0u);
  // Replaces the acquire routine after one normal success, so that every later try fails and the
  // retry limit is reached.
  _OxlGxmHw(h)->nvm.ops.acquire = [](gxn_hw*) { return -13; };
  const uint64_t before = now();
  EXPECT_EQ(OxlAcquireFlashOwnership(h, TRUE), OxlCodeValue(OXL_CODE_TIMEOUT_ERROR));
  // Ten waits of 800 ms make 8000 ms. The match is exact, so changing the number of tries or the
  // wait breaks this test.
  EXPECT_EQ(now() - before, 10 * 800 * sim::kMillisecond);
}

}  // namespace
}  // namespace oxltest
