// Module 3's flash through the public API on the simulated flash: window
// sizes, identification, the fourth generation's protected switch-over and
// register-set erase, module sizes and reads, the third generation's A/B
// swap, the fourth generation's authenticated updates, combo images and
// image writes with their progress, in each library mode.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "oxl/adapters/module3/zorbe_flash.h"
#include "oxl/device/oxl_flsw_flash.h"
#include "oxl/device/oxl_operations.h"
#include "sim/models/hex_text.h"
#include "sim/models/zorbe_flash_image.h"
#include "tests/oxl/adapters/module3/zorbe_nvm_fixture.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kNoFlash = OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST);
constexpr OXL_STATUS kFlashBad = OxlCodeValue(OXL_CODE_FLASH_BAD_IMAGE);
constexpr OXL_STATUS kFlashWriteFailed = OxlCodeValue(OXL_CODE_FLASH_WRITE_FAILED);
constexpr OXL_STATUS kEmpty = OxlCodeValue(OXL_CODE_FLASH_REGION_EMPTY);
constexpr OXL_STATUS kCorrupted = OxlCodeValue(OXL_CODE_SHADOW_RAM_CORRUPTED);
constexpr OXL_STATUS kAuthFailed = OxlCodeValue(OXL_CODE_FLASH_AUTHENTICATION_FAILED);
constexpr OXL_STATUS kPreviousFailed = OxlCodeValue(OXL_CODE_CURRENT_FW_AUTHENTICATION_FAILED);
constexpr OXL_STATUS kAuthTimeout = OxlCodeValue(OXL_CODE_FW_AUTHENTICATION_TIMEOUT);
constexpr OXL_STATUS kTimeout = OxlCodeValue(OXL_CODE_TIMEOUT_ERROR);
constexpr uint32_t kMiB = 1u << 20;
// The register-set erase polls this register for busy. Its bits 4 and 5 must read zero again once
// the bit-banged identification has let go of the pins.
constexpr uint32_t kFla = 0x1001C;

// Window control values with a 2 MiB window and the flash present.
constexpr uint32_t kWindow2MiB = 0x2500;     // qxb, qxc: code 5, bit 13
// A size code n stands for 64 KiB << n, so code 5 is 2 MiB. It sits in bits 8 to 10 of 0x2500 but
// in bits 6 to 8 of 0x144, so a qxd value cannot be built with the other generations' shifts.
constexpr uint32_t kWindow2MiBQxd = 0x144;   // qxd: code 5, bit 2

// The two ports differ in the last byte alone, so a block written to the wrong port shows up when
// NVM words are compared. The leading 0x02 marks a locally administered address.
const sim::ZorbeMacAddress kMac[2] = {{0x02, 0x11, 0x22, 0x33, 0x44, 0x50}, {0x02, 0x11, 0x22, 0x33, 0x44, 0x51}};

// The progress callback receives a percentage and no context pointer, so the reports have to be
// collected at file scope. A test clears the vector just before the write it observes, or reports
// from an earlier test would be counted.
std::vector<UINT32> gProgress;
void recordProgress(UINT32 percent) { gProgress.push_back(percent); }

// Builds adapters that pair a declared NVM with a simulated flash chip, and reaches past the
// library into the chip's bytes. Tests add their adapters first, then start the library in the
// mode under test, then open handles, so a whole table of cases shares one start.
class ZorbeFlash : public ZorbeNvmSlots {
 protected:
  // The generation's NVM with both ports' MAC blocks, extra words on top.
  static sim::ZorbeNvmImage flashNvm(UINT16 id, std::vector<std::pair<uint16_t, uint16_t>> words = {}) {
    // The MAC blocks sit at words 0x100 and 0x110. Tests that pass extra words keep clear of both
    // ranges, and the shared-image test points words 9 and 10 at these same places.
    sim::ZorbeNvmImage image = declaration(id);
    image.words = std::move(words);
    image.blocks = {sim::zorbeLanMacBlock(0, 0x100, kMac[0]), sim::zorbeLanMacBlock(1, 0x110, kMac[1])};
    return image;
  }
  // An adapter with a fitted flash of `size` behind a window as large.
  sim::ZorbeAdapter addFlash(UINT16 id, const sim::ZorbeNvmImage& nvm,
                             const std::function<void(sim::ZorbeSetup&)>& tweak = {}, uint32_t size = 2 * kMiB) {
    // The order inside this callback matters: assigning the part replaces its erase time, so that
    // is set afterwards, and `tweak` runs last so that a case can override the window control, the
    // erase time or the protection.
    return addNvm(id, nvm, [&](sim::ZorbeSetup& s) {
      s.model.flash.fitted = true;
      s.model.flash.part = sim::zorbeFlashPart(size);
      s.model.flash.part.chipEraseNs = 50 * sim::kMillisecond;
      // The window stays at 2 MiB whatever `size` is, so a 4 MiB part is larger than its window.
      s.model.barControl = id == kQxd ? kWindow2MiBQxd : kWindow2MiB;
      if (tweak) tweak(s);
    });
  }
  OXL_ADAPTER_HANDLE openFlash(const sim::ZorbeAdapter& a) {
    return open(a, ZORBE_INIT_FULL | ZORBE_INIT_NVM_ACCESS);
  }
  // Returns the chip's own storage by reference. Writes through it bypass the library and its
  // write protection, which lets a test plant bytes or spoil them without commanding the flash.
  static std::vector<uint8_t>& flash(const sim::ZorbeAdapter& a) { return a.model->flashMemory->contents(); }
  // No bounds check is made: the caller keeps `at` plus the number of bytes within the chip's
  // size.
  static void place(const sim::ZorbeAdapter& a, uint32_t at, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), flash(a).begin() + at);
  }
  static std::vector<uint8_t> bytesAt(const sim::ZorbeAdapter& a, uint32_t at, uint32_t count) {
    return {flash(a).begin() + at, flash(a).begin() + at + count};
  }
  // Used where a fourth-generation part has to be driven through the window or the register set;
  // left as it is, the model reports protected flash and the library goes through the FLSW engine.
  static void unprotected(sim::ZorbeSetup& s) { s.model.flswNvm = false; }
};

// ---- Window sizes, identification, mode

TEST_P(ZorbeFlash, TheWindowBoundsTheMappedFlashAndAFourthGenerationCodeWithoutRoomMapsNothing) {
  struct Case {
    const char* what;
    UINT16 id;
    uint32_t control;
    uint32_t usable;
    OXL_STATUS status;
  };
  // The window is 64 KiB << code. With the flag bit clear, qxb and qxc lose 0x20000 of it once it
  // exceeds 128 KiB: code 3 gives 0x80000 - 0x20000 = 0x60000, while code 1 keeps its 0x20000. On
  // qxd 0x40000 goes: code 3 leaves 0x40000, code 2 leaves nothing, and code 1 (0x20000) would
  // wrap below zero, which must come out as no flash and not as a huge size. Code 7 would be 8 MiB
  // and is cut to the 2 MiB part.
  const Case cases[] = {
      {"qxc code 3, bit 13 clear", kQxc, 0x0300, 0x60000, 0},
      {"qxc code 1 is not above 128 KiB", kQxc, 0x0100, 0x20000, 0},
      {"qxc code 5 whole", kQxc, 0x2500, 2 * kMiB, 0},
      {"qxc code 7 beyond the part", kQxc, 0x2700, 2 * kMiB, 0},
      {"qxb code 4, bit 13 clear", kQxb, 0x0400, 0xE0000, 0},
      {"qxd code 3, bit 2 clear", kQxd, 0x0C0, 0x40000, 0},
      {"qxd code 2, bit 2 set", kQxd, 0x084, 0x40000, 0},
      {"qxd code 1 wraps", kQxd, 0x040, 0, kNoFlash},
      {"qxd code 2 leaves nothing", kQxd, 0x080, 0, kNoFlash},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases)
    adapters.push_back(addFlash(c.id, flashNvm(c.id), [&](sim::ZorbeSetup& s) {
      s.model.barControl = c.control;
      unprotected(s);
    }));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE handle = openFlash(adapters[i]);
    ASSERT_NE(handle, nullptr);
    // Starts at a value no row expects, so the rows that expect 0 prove that the call stores a
    // size even when it fails.
    UINT32 size = 1;
    EXPECT_EQ(OxlGetFlashSize(handle, &size), c.status);
    EXPECT_EQ(size, c.usable);
    void* mapped = nullptr;
    EXPECT_EQ(OxlGetFlashAddress(handle, &mapped, nullptr), c.status == 0 ? 0 : kNoFlash);
    EXPECT_EQ(mapped != nullptr, c.status == 0);
    if (c.status == 0) {
      // The window shows the chip's bytes.
      flash(adapters[i])[c.usable - 1] = 0x5A;
      UINT8 last = 0;
      // Reading the very last usable byte shows that the mapping reaches as far as the reported
      // size; an offset near the start would pass with a window that is too short.
      EXPECT_EQ(OxlReadFlash8(handle, c.usable - 1, &last), 0u);
      EXPECT_EQ(last, 0x5A);
    }
    release(handle);
  }
}

// Both rows declare the same words and differ in whether the checksum is right. With a bad one the
// library must ignore them and fall back to 64 KiB; with a good one it reports 0x40000, which is
// 64 KiB << 2.
TEST_P(ZorbeFlash, TheFirstGenerationsWindowComesFromAValidNvm) {
  struct Case {
    bool checksum;
    uint32_t usable;
  };
  const Case cases[] = {{false, 0x10000}, {true, 0x40000}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeNvmImage nvm = flashNvm(kQxa, {{6, 0x200}, {0x207, 0x0200}});
    nvm.checksum = c.checksum;
    adapters.push_back(addFlash(kQxa, nvm));
  }
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    OXL_ADAPTER_HANDLE handle = openFlash(adapters[i]);
    ASSERT_NE(handle, nullptr);
    UINT32 size = 0;
    EXPECT_EQ(OxlGetFlashSize(handle, &size), 0u);
    EXPECT_EQ(size, cases[i].usable);
    release(handle);
  }
}

// Each row gives the register's value at reset, the value identification must leave and the number
// of writes allowed. The same chip identifier is expected on all generations, so the differing
// results come from the generation and not from the part.
TEST_P(ZorbeFlash, IdentificationNamesThePartAndWritesFlopOnlyWhenItChanges) {
  struct Case {
    UINT16 id;
    uint32_t flopAtReset;
    uint32_t flop;
    uint64_t flopWrites;
  };
  // The two middle qxc rows are the pair to watch: from 0 the register needs one write to reach
  // 0xC720, and when it already holds 0xC720 there must be none. The qxb row starts from that same
  // 0xC720 and still has to be rewritten, because its target is 0xC7D8.
  const Case cases[] = {{kQxa, 0, 0xC7D8, 1}, {kQxb, 0xC720, 0xC7D8, 1}, {kQxc, 0, 0xC720, 1}, {kQxc, 0xC720, 0xC720, 0},
                        {kQxd, 0, 0xC720, 1}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases)
    adapters.push_back(addFlash(c.id, flashNvm(c.id), [&](sim::ZorbeSetup& s) {
      s.model.flash.flop = c.flopAtReset;
      unprotected(s);
    }));
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const sim::ZorbeAdapter& a = adapters[i];
    OXL_ADAPTER_HANDLE handle = openFlash(a);
    ASSERT_NE(handle, nullptr);
    UINT16 id = 0;
    EXPECT_EQ(OxlGetFlashChipId(handle, &id), 0u);
    EXPECT_EQ(id, 0x1F46);
    OXL_FLASH_INFORMATION info{};
    EXPECT_EQ(OxlGetFlashInfoStructure(handle, &info), 0u);
    EXPECT_EQ(info.ActualFlashSize, 2 * kMiB);
    EXPECT_EQ(a.model->registers.value(sim::kZorbeFlop), cases[i].flop);
    // Counting writes is what tells an untouched register from one rewritten with the value it
    // already had; the final value is the same in both cases.
    EXPECT_EQ(a.model->registers.writes(sim::kZorbeFlop), cases[i].flopWrites);
    // The bit-banged identification ran under the grant and gave the pins back.
    EXPECT_EQ(a.model->flashMemory->chip->frameTexts().front(), "9f");
    EXPECT_EQ(a.model->registers.value(kFla) & 0x30, 0u);
    release(handle);
  }
}

TEST_P(ZorbeFlash, AProtectedFourthGenerationIsSizedByFlaAndReachedThroughFlsw) {
  struct Case {
    uint32_t size;
    bool codeLow;
  };
  // The rows flip the model's size-code setting together with the part's size, so both ways of
  // coding the size are exercised.
  const Case cases[] = {{2 * kMiB, false}, {4 * kMiB, true}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases)
    adapters.push_back(addFlash(
        kQxd, flashNvm(kQxd), [&](sim::ZorbeSetup& s) { s.model.flash.sizeCodeLow = c.codeLow; }, c.size));
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    EXPECT_EQ(OxlGetFlashProgrammingMode(handle), OXL_PROTECTED_FLASH_MODE);
    UINT16 id = 0;
    EXPECT_EQ(OxlGetFlashChipId(handle, &id), 0u);
    EXPECT_EQ(id, 0xFAFA);
    UINT32 size = 0;
    EXPECT_EQ(OxlGetFlashSize(handle, &size), 0u);
    // The window control is still set for 2 MiB in both rows, so the 4 MiB of the second cannot
    // have come from the window.
    EXPECT_EQ(size, c.size);
    // The window is given back; reads go through the engine.
    void* mapped = nullptr;
    EXPECT_EQ(OxlGetFlashAddress(handle, &mapped, nullptr), kNoFlash);
    // Identification must also switch the handle's read function over. With the mapping gone, a
    // read left on the window path would have no address to work with.
    EXPECT_EQ(handle->NdiFunctions.OxlFuncReadFlash32, OxlFlswReadFlash32);
    flash(a)[c.size - 4] = 0x12;
    flash(a)[c.size - 1] = 0x78;
    UINT32 value = 0;
    EXPECT_EQ(OxlReadFlash32(handle, c.size - 4, &value), 0u);
    // The two middle bytes were never written and read as erased 0xFF. With the lowest address in
    // the lowest byte, 12 FF FF 78 becomes 0x78FFFF12, which fixes the byte order of the engine
    // path.
    EXPECT_EQ(value, 0x78FFFF12u);
    EXPECT_EQ(a.model->flsw->log.back(), "read " + sim::hexText(c.size - 4) + " 4");
  });
}

TEST_P(ZorbeFlash, TheProgrammingModeFollowsEecAndFla) {
  struct Case {
    bool nvmPresent;
    bool flsw;
    OXL_FLASH_MODE mode;
  };
  // The flash chip is fitted in all three rows. Without an NVM the answer is "no flash" all the
  // same, and with one the FLSW setting alone decides between protected and unprotected.
  const Case cases[] = {{true, true, OXL_PROTECTED_FLASH_MODE},
                        {true, false, OXL_UNPROTECTED_FLASH_MODE},
                        {false, false, OXL_NO_FLASH_DETECTED}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases)
    adapters.push_back(addFlash(kQxd, flashNvm(kQxd), [&](sim::ZorbeSetup& s) {
      s.model.nvmPresent = c.nvmPresent;
      s.model.flswNvm = c.flsw;
    }));
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter&, OXL_ADAPTER_HANDLE handle) {
    EXPECT_EQ(OxlGetFlashProgrammingMode(handle), c.mode);
  });
}

// ---- Write enable and the register-set erase

TEST_P(ZorbeFlash, WriteEnableSetsEecsWriteField) {
  const sim::ZorbeAdapter a = addFlash(kQxc, flashNvm(kQxc));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openFlash(a);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(OxlFlashWriteEnable(handle), 0u);
  // Bits 4 and 5 form one field: 0x20 allows writes and 0x10 forbids them. Masking with 0x30
  // checks that the old value is replaced, since OR-ing the new one in would leave 0x30.
  EXPECT_EQ(a.model->registers.value(sim::kZorbeEec) & 0x30, 0x20u);
  EXPECT_EQ(OxlFlashWriteDisable(handle), 0u);
  EXPECT_EQ(a.model->registers.value(sim::kZorbeEec) & 0x30, 0x10u);
}

TEST_P(ZorbeFlash, TheRegisterSetEraseWaitsForBusyAndRestoresEec) {
  struct Case {
    uint64_t eraseNs;
    OXL_STATUS status;
    uint64_t polls;
  };
  // The counts imply one poll per millisecond. An erase of 2 s is busy for 2000 polls and found
  // idle by the next, hence 2001; an instant one still costs one poll. At 200 s the limit of
  // 100000 polls, about 100 s, runs out first and the erase is reported as failed.
  const Case cases[] = {{0, 0, 1}, {2 * sim::kSecond, 0, 2001}, {200 * sim::kSecond, kFlashWriteFailed, 100000}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases)
    adapters.push_back(addFlash(kQxd, flashNvm(kQxd), [&](sim::ZorbeSetup& s) {
      unprotected(s);
      s.model.flash.part.chipEraseNs = c.eraseNs;
    }));
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    // Flash erases to ones, so zeros are planted first; on a region already at 0xFF an erase that
    // did nothing would pass.
    std::fill(flash(a).begin(), flash(a).begin() + 0x100, 0x00);
    OxlFlashWriteEnable(handle);
    const uint32_t eec = a.model->registers.value(sim::kZorbeEec);
    // Opening the adapter may already have read this register, so the polls are counted as a
    // difference from here.
    const uint64_t reads = a.model->registers.reads(kFla);
    EXPECT_EQ(OxlEraseFlashImage(handle), c.status);
    EXPECT_EQ(a.model->registers.reads(kFla) - reads, c.polls);
    EXPECT_EQ(a.model->flashMemory->deviceErases, 1u);
    // Writing was enabled just before, so the field held 0x20 until then. The erase has to clear
    // it for the moment of the command, and the next check wants the earlier value back, after a
    // timeout as well.
    EXPECT_EQ(a.model->flashMemory->eecAtErase & 0x30, 0u);
    EXPECT_EQ(a.model->registers.value(sim::kZorbeEec), eec);
    if (c.status == 0) {
      EXPECT_EQ(bytesAt(a, 0, 0x100), std::vector<uint8_t>(0x100, 0xFF));
    }
  });
}

// ---- Module sizes and reads

TEST_P(ZorbeFlash, ModuleSizesFollowTheGenerationAndTheFlash) {
  struct Case {
    const char* what;
    UINT16 id;
    uint32_t flashSize;
    OXL_FLASH_MODULES module;
    std::vector<std::pair<uint16_t, uint16_t>> words;
    OXL_STATUS status;
    uint32_t size;
  };
  // A module's size is its nominal size cut to what the flash has left behind its pointer. For
  // qxc's option ROM, 0x8100 is 0x100000 and leaves room for the full 0x80000, 0x81C0 is 0x1C0000
  // and leaves 0x40000, and 0x8210 lies past the end and leaves 0 without an error. A corrupted
  // pointer fails but still stores the nominal size. On qxd the size depends on the part: 0x7D000
  // up to and including 2 MiB, 0x80000 at 4 MiB. The free area's size is word 65 in 4 KiB units,
  // so 0x30 gives 0x30000.
  const Case cases[] = {
      {"qxc shadow RAM", kQxc, 2 * kMiB, OXL_FLASH_MODULE_SHADOW_RAM, {}, 0, 0x1000},
      {"qxc firmware", kQxc, 2 * kMiB, OXL_FLASH_MODULE_EMP_IMAGE, {}, 0, 0x40000},
      {"qxc option ROM whole", kQxc, 2 * kMiB, OXL_FLASH_MODULE_OPTION_ROM, {{5, 0x8100}}, 0, 0x80000},
      {"qxc option ROM cut at the flash end", kQxc, 2 * kMiB, OXL_FLASH_MODULE_OPTION_ROM, {{5, 0x81C0}}, 0, 0x40000},
      {"qxc option ROM placed past the flash", kQxc, 2 * kMiB, OXL_FLASH_MODULE_OPTION_ROM, {{5, 0x8210}}, 0, 0},
      {"qxc option ROM pointer corrupted", kQxc, 2 * kMiB, OXL_FLASH_MODULE_OPTION_ROM, {{5, 0}}, kCorrupted,
       0x80000},
      {"qxd shadow RAM", kQxd, 2 * kMiB, OXL_FLASH_MODULE_SHADOW_RAM, {}, 0, 0x4000},
      {"qxd option ROM, flash of exactly 2 MiB", kQxd, 2 * kMiB, OXL_FLASH_MODULE_OPTION_ROM, {}, 0, 0x7D000},
      {"qxd firmware, flash of 4 MiB", kQxd, 4 * kMiB, OXL_FLASH_MODULE_EMP_IMAGE, {}, 0, 0x80000},
      {"qxd PHY firmware, flash of 1 MiB", kQxd, kMiB, OXL_FLASH_MODULE_PHY_FW, {}, 0, 0x7D000},
      {"qxd free area", kQxd, 2 * kMiB, OXL_FLASH_MODULE_1ST_FREE_AREA, {{65, 0x30}}, 0, 0x30000},
      {"qxd free area size 0", kQxd, 2 * kMiB, OXL_FLASH_MODULE_1ST_FREE_AREA, {{65, 0}}, kCorrupted, 0},
      {"qxd free area size erased", kQxd, 2 * kMiB, OXL_FLASH_MODULE_1ST_FREE_AREA, {{65, 0xFFFF}}, kCorrupted, 0},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) adapters.push_back(addFlash(c.id, flashNvm(c.id, c.words), {}, c.flashSize));
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter&, OXL_ADAPTER_HANDLE handle) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(OxlIsFlashModuleSupported(handle, c.module));
    UINT32 size = 0;
    EXPECT_EQ(OxlGetFlashModuleSize(handle, c.module, &size), c.status);
    EXPECT_EQ(size, c.size);
  });
}

TEST_P(ZorbeFlash, OnlyTheFivePlacedModulesAreSupported) {
  const sim::ZorbeAdapter a = addFlash(kQxc, flashNvm(kQxc));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openFlash(a);
  ASSERT_NE(handle, nullptr);
  std::vector<UINT32> supported;
  for (UINT32 m = 0; m < OXL_FLASH_MODULE_COUNT; ++m)
    if (OxlIsFlashModuleSupported(handle, static_cast<OXL_FLASH_MODULES>(m))) supported.push_back(m);
  // The list holds enumerator values, so renumbering OXL_FLASH_MODULES fails here as well as
  // adding or dropping a supported module.
  EXPECT_EQ(supported, (std::vector<UINT32>{0, 7, 9, 10, 13}));
}

// The PHY firmware module (pointer word 4) read back from where its pointer places it.
TEST_P(ZorbeFlash, ModuleReadsFindTheModuleThroughItsPointerAndStopAtItsEndAndTheFlashs) {
  struct Case {
    const char* what;
    UINT16 id;
    uint16_t pointer;
    uint32_t at;  // where the module lies
    uint32_t offset;
    uint32_t size;
    OXL_STATUS status;
    uint32_t read;  // bytes that come from the flash
  };
  // With bit 15 set, the low 15 bits count 4 KiB units, so 0x8100 is 0x100000; with it clear the
  // value is a byte offset. Two limits apply differently. A read crossing the module's end
  // succeeds with the rest filled: offset 0x3FFF0 in a 0x40000 module has 16 of the 32 bytes. A
  // read crossing the flash's end fails whole: 0x1E0000 + 0x1FFF0 + 32 is 0x200010, 16 bytes too
  // far. Pointer 0 is corrupt on qxc but a valid offset on qxd.
  const Case cases[] = {
      {"in 4 KiB units", kQxc, 0x8100, 0x100000, 0x10, 64, 0, 64},
      {"bit 15 with low bits 3", kQxc, 0x8003, 0x3000, 0, 16, 0, 16},
      {"in bytes", kQxc, 0x0003, 3, 0, 16, 0, 16},
      {"past the module's end", kQxc, 0x8100, 0x100000, 0x3FFF0, 32, 0, 16},
      {"offset at the module's end", kQxc, 0x8100, 0x100000, 0x40000, 4, 1, 0},
      {"ending exactly at the flash end", kQxc, 0x81C0, 0x1C0000, 0x3FFF0, 16, 0, 16},
      {"past the flash end", kQxc, 0x81E0, 0x1E0000, 0x1FFF0, 32, 1, 0},
      {"qxc pointer 0", kQxc, 0, 0, 0, 16, kCorrupted, 0},
      {"qxc pointer erased", kQxc, 0xFFFF, 0, 0, 16, kCorrupted, 0},
      {"qxd pointer 0 is offset 0", kQxd, 0, 0, 0x10000, 16, 0, 16},
      {"qxd through the engine", kQxd, 0x8100, 0x100000, 0x11, 23, 0, 23},
      {"qxd ending exactly at the flash end", kQxd, 0x81A0, 0x1A0000, 0x5FFF0, 16, 0, 16},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) adapters.push_back(addFlash(c.id, flashNvm(c.id, {{4, c.pointer}})));
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> pattern = sim::zorbePattern(c.read, 3);
    // The pattern is as long as the bytes expected from the flash, so failing rows plant nothing
    // and the row that crosses the flash's end does not write past the simulated contents.
    place(a, c.at + c.offset, pattern);
    // Filled with 0 while the expected tail is 0xFF, so bytes past the module's end have to be
    // written by the call and cannot pass by being left alone.
    std::vector<UINT8> buffer(c.size, 0);
    EXPECT_EQ(OxlReadFlashModule(handle, OXL_FLASH_MODULE_PHY_FW, c.offset, buffer.data(), c.size), c.status);
    if (c.status != 0) return;
    std::vector<uint8_t> expected = pattern;
    expected.resize(c.size, 0xFF);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.end()), expected);
  });
}

// ---- Combo images

TEST_P(ZorbeFlash, ComboImagesGiveTheirModulesInPlace) {
  struct Case {
    const char* what;
    UINT16 id;
    OXL_FLASH_MODULES module;
    sim::ZorbeComboImage image;
    OXL_STATUS status;
    int64_t offset;  // where the module pointer points, -1 none
    uint32_t size;
  };
  // Third-generation images carry the builder's default bank size. `bank` picks which copy of the
  // shadow RAM is marked valid; 2 names neither.
  auto qxc = [](uint32_t size, unsigned bank = 0) {
    sim::ZorbeComboImage i;
    i.size = size;
    i.validBank = bank;
    return i;
  };
  auto qxd = [](uint32_t size) {
    sim::ZorbeComboImage i;
    i.size = size;
    i.bankBytes = 0x4000;
    return i;
  };
  auto with = [](sim::ZorbeComboImage i, std::vector<std::pair<uint16_t, uint16_t>> pointers) {
    i.pointers = std::move(pointers);
    return i;
  };
  // The image lengths sit on the limits. Two shadow-RAM banks need 8192 bytes on qxc and 0x8000 on
  // qxd. Reading pointer word 4 needs bytes 8 and 9, so 9 bytes are too few. A module at 0x3000 of
  // 0x40000 bytes ends exactly at 0x43000, and one unit further on it no longer fits. Byte 33,
  // which marks the option ROM empty, is missing from an image of 33 bytes. A ROM marked empty
  // still yields its place if the image reaches that far, and a null pointer otherwise.
  const Case cases[] = {
      {"qxc 8191 bytes", kQxc, OXL_FLASH_MODULE_SHADOW_RAM, qxc(8191), kFlashBad, -1, 0x1000},
      {"qxc 8192 bytes, second bank", kQxc, OXL_FLASH_MODULE_SHADOW_RAM, qxc(8192, 1), 0, 0x1000, 0x1000},
      {"qxc first bank", kQxc, OXL_FLASH_MODULE_SHADOW_RAM, qxc(8192, 0), 0, 0, 0x1000},
      {"qxc no valid bank", kQxc, OXL_FLASH_MODULE_SHADOW_RAM, qxc(8192, 2), kFlashBad, -1, 0x1000},
      {"qxd 0x7FFF bytes", kQxd, OXL_FLASH_MODULE_SHADOW_RAM, qxd(0x7FFF), kFlashBad, -1, 0x4000},
      {"2p + 1 bytes", kQxc, OXL_FLASH_MODULE_PHY_FW, with(qxc(9), {{4, 0x8001}}), kFlashBad, -1, 0x40000},
      {"bit 15 with low bits 3", kQxc, OXL_FLASH_MODULE_PHY_FW, with(qxc(0x43000), {{4, 0x8003}}), 0, 0x3000,
       0x40000},
      {"in bytes", kQxc, OXL_FLASH_MODULE_PHY_FW, with(qxc(0x40003), {{4, 3}}), 0, 3, 0x40000},
      {"past the image", kQxc, OXL_FLASH_MODULE_PHY_FW, with(qxc(0x43000), {{4, 0x8004}}), kFlashBad, -1, 0},
      {"empty pointer", kQxc, OXL_FLASH_MODULE_PHY_FW, with(qxc(0x43000), {{4, 0xFFFF}}), kEmpty, -1, 0},
      {"zero pointer", kQxc, OXL_FLASH_MODULE_EMP_IMAGE, with(qxc(0x43000), {{15, 0}}), kEmpty, -1, 0},
      {"qxd firmware pointer 58", kQxd, OXL_FLASH_MODULE_EMP_IMAGE, with(qxd(0x90000), {{58, 0x8010}}), 0, 0x10000,
       0x7D000},
      {"qxd option ROM from the device", kQxd, OXL_FLASH_MODULE_OPTION_ROM, with(qxd(0x90000), {{16, 0}}), 0, 0x10000,
       0x7D000},
      {"qxd option ROM, image too short to mark it", kQxd, OXL_FLASH_MODULE_OPTION_ROM, qxd(33), kFlashBad, -1, 0},
      {"qxd option ROM marked empty", kQxd, OXL_FLASH_MODULE_OPTION_ROM, with(qxd(0x90000), {{16, 0x08FF}}), kEmpty,
       0x10000, 0x7D000},
      {"qxd option ROM marked empty, image short of it", kQxd, OXL_FLASH_MODULE_OPTION_ROM,
       with(qxd(0x8000), {{16, 0x08FF}}), kEmpty, -1, 0},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  // Word 5 is the device's own option-ROM pointer. On qxd the ROM's place in the image comes from
  // it, which is why those rows expect offset 0x10000 (0x10 units of 4 KiB) although the images
  // declare no word 5.
  for (const Case& c : cases) adapters.push_back(addFlash(c.id, flashNvm(c.id, {{5, 0x8010}})));
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter&, OXL_ADAPTER_HANDLE handle) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = sim::buildZorbeComboImage(c.image);
    // A non-null start value, never dereferenced, makes the rows without a module prove that the
    // call stores a null pointer and does not merely leave the argument alone.
    UINT8* module = reinterpret_cast<UINT8*>(1);
    UINT32 size = 1;
    EXPECT_EQ(OxlGetModuleFromComboImage(handle, c.module, image.data(), static_cast<UINT32>(image.size()), &module,
                                         &size),
              c.status);
    EXPECT_EQ(module, c.offset < 0 ? nullptr : image.data() + c.offset);
    EXPECT_EQ(size, c.size);
  });
}

// ---- Third generation: the A/B swap

TEST_P(ZorbeFlash, AThirdGenerationModuleGoesToTheFreeAreaWhichTakesItsOldPlace) {
  // The PHY firmware lies at 0x80000 and the free area at 0x100000. After the write the two
  // pointers have changed places, so the old firmware stays whole in what is now the free area.
  const std::vector<std::pair<uint16_t, uint16_t>> pointers = {{4, 0x8080}, {5, 0x8140}, {15, 0xFFFF}, {62, 0x8100}};
  const sim::ZorbeAdapter a = addFlash(kQxc, flashNvm(kQxc, pointers));
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openFlash(a);
  ASSERT_NE(handle, nullptr);
  // An image holding only a PHY-firmware module: the other two are skipped.
  sim::ZorbeComboImage declared;
  declared.size = 0x80000 + 0x40000;
  const std::vector<uint8_t> phy = sim::zorbePattern(0x40000, 9);
  declared.modules = {{4, 0x80000, phy}};
  std::vector<uint8_t> image = sim::buildZorbeComboImage(declared);
  // Copied before the write and altered by hand in three words. Comparing the entire shadow RAM
  // with it also catches a stray change to a word the swap has no business with.
  std::vector<uint16_t> expected = a.model->nvm->words;
  expected[4] = 0x8100;
  expected[62] = 0x8080;
  expected[sim::kZorbeChecksumWord] = sim::zorbeNvmChecksum(expected, ruleOf(kQxc));
  gProgress.clear();
  EXPECT_EQ(OxlWriteFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), recordProgress), 0u);
  EXPECT_EQ(bytesAt(a, 0x100000, 0x40000), phy);
  EXPECT_EQ(a.model->nvm->words, expected);
  // The modules that are not in the image report nothing, which leaves the opening 0 and the PHY
  // firmware's 83.
  EXPECT_EQ(gProgress, (std::vector<UINT32>{0, 83}));
}

// A device that lost its option-ROM pointer takes the image's, so a whole
// image puts the ROM back and the NVM validates after it (an image of the
// ROM alone ends, as every write whose PHY-firmware pointer is empty, with
// "Flash region empty"); an image without a whole ROM of its own is refused
// as before and leaves the NVM alone. The first row takes a whole ROM at its
// usual place; the other repairs take one in the flash's last sector, where
// it is 4 KiB, with the device's firmware image and free area moved clear.
TEST_P(ZorbeFlash, AThirdGenerationDeviceWithoutAnOptionRomPointerTakesTheImages) {
  struct Case {
    const char* what;
    uint16_t devicePointer;
    uint16_t imagePointer;
    bool withPhy;
    bool shared;
    OXL_STATUS status;
    bool repaired;
    bool lastSector;
  };
  // The refused rows fail for different reasons. A ROM at 0x100000 would need 0x80000 bytes and
  // end at 0x180000, while the image is 0x140000 long; the last two rows have an erased and a zero
  // pointer. The row with the ROM alone ends with kEmpty and yet has to be repaired, so the status
  // by itself does not tell whether the NVM changed.
  const Case cases[] = {
      {"erased pointer", 0xFFFF, 0x8080, true, false, 0, true, false},
      {"zero pointer", 0, 0x81FF, true, false, 0, true, true},
      {"erased pointer, shared image", 0xFFFF, 0x81FF, true, true, 0, true, true},
      {"erased pointer, the ROM alone", 0xFFFF, 0x81FF, false, false, kEmpty, true, true},
      {"the image's ROM runs past its end", 0xFFFF, 0x8100, true, false, kCorrupted, false, false},
      {"the image has no ROM", 0xFFFF, 0xFFFF, true, false, kCorrupted, false, false},
      {"the image's pointer is zero", 0xFFFF, 0, true, false, kCorrupted, false, false},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    // A module here is 0x40000 long. 0x81BF puts the firmware image at 0x1BF000, so it ends at
    // 0x1FF000, exactly where the last-sector ROM begins. The free area at 0x140000 then starts
    // where the PHY firmware ends, and nothing overlaps.
    const uint16_t firmware = c.lastSector ? 0x81BF : 0x8180;
    const uint16_t freeArea = c.lastSector ? 0x8140 : 0x81C0;
    adapters.push_back(
        addFlash(kQxc, flashNvm(kQxc, {{4, 0x8100}, {5, c.devicePointer}, {15, firmware}, {62, freeArea}})));
  }
  const std::vector<uint8_t> rom = sim::zorbePattern(0x80000, 4);
  const std::vector<uint8_t> phy = sim::zorbePattern(0x40000, 5);
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    SCOPED_TRACE(c.what);
    const uint32_t romAt = c.lastSector ? 0x1FF000 : 0x80000;
    const uint32_t romSize = c.lastSector ? 0x1000 : 0x80000;
    sim::ZorbeComboImage declared;
    declared.size = c.lastSector ? 0x200000 : 0x140000;
    declared.shadowRam = a.model->nvm->words;
    // 0x800 words are one 4 KiB bank, the size of the shadow-RAM module on this generation.
    declared.shadowRam.resize(0x800);
    // The shadow RAM was copied from the device, pointers included. Without these overrides the
    // image would claim modules at the device's own places, and the write would try to install
    // whatever bytes lie there.
    declared.pointers = {{4, 0xFFFF}, {5, c.imagePointer}, {15, 0xFFFF}};
    if (c.withPhy) declared.modules = {{4, 0x100000, phy}};
    std::vector<uint8_t> image = sim::buildZorbeComboImage(declared);
    // The builder is given the ROM's pointer but not its contents, so the bytes are laid in
    // afterwards at the place the pointer names.
    std::copy_n(rom.begin(), romSize, image.begin() + romAt);
    const std::vector<uint16_t> before = a.model->nvm->words;
    const UINT32 size = static_cast<UINT32>(image.size());
    EXPECT_EQ(c.shared ? OxlWriteSharedFlashImage(handle, image.data(), size, nullptr)
                       : OxlWriteFlashImage(handle, image.data(), size, nullptr),
              c.status);
    // A refusal has to come before the first NVM change, so the complete shadow RAM is compared
    // and not just the ROM's pointer.
    if (!c.repaired) {
      EXPECT_EQ(a.model->nvm->words, before);
      return;
    }
    EXPECT_EQ(word(a, 5), c.imagePointer);
    EXPECT_EQ(bytesAt(a, romAt, romSize), std::vector<uint8_t>(rom.begin(), rom.begin() + romSize));
    if (c.withPhy) {
      // The module went to the free area, which takes its old place.
      EXPECT_EQ(bytesAt(a, c.lastSector ? 0x140000 : 0x1C0000, 0x40000), phy);
    }
    UINT32 offset = 0;
    // Asks the library itself to resolve the pointer: a word that merely looks right in the model
    // would not show that the device can find its ROM again.
    EXPECT_EQ(_OxlQxcGetFlashModuleOffset(handle, OXL_FLASH_MODULE_OPTION_ROM, &offset), 0u);
    EXPECT_EQ(offset, romAt);
    UINT16 checksum = 0;
    EXPECT_EQ(OxlCalculateEepromChecksum(handle, &checksum), 0u);
  });
}

// The image's ROM pointer is taken only where its ROM lies clear of what
// the device holds (a module, the free area, the shadow RAM's banks; a
// module whose pointer is corrupted holds nothing) and the flash has room
// for it. Refused, the write stops at the ROM, as for any device whose
// pointer is corrupted, with the NVM and the flash untouched; a ROM write
// that fails leaves the NVM pointing where it did. Taken, the ROM is
// written once and ends at the flash's end (a 4 KiB ROM keeps it short).
TEST_P(ZorbeFlash, AThirdGenerationDeviceTakesAnOptionRomPointerOnlyClearOfWhatItHolds) {
  using Words = std::vector<std::pair<uint16_t, uint16_t>>;
  struct Case {
    const char* what;
    Words device;  // changes to the device's layout
    uint16_t imagePointer;
    uint32_t imageSize;
    bool romWriteFails;
    OXL_STATUS status;
    uint32_t romSize;  // written (0: nothing)
  };
  // A ROM at 0x8080 fills 0x80000 to 0x100000, and the clashing rows touch it at different points.
  // A free area at 0x41000 ends at 0x81000, one sector inside; PHY firmware at 0xFF000 overlaps
  // the ROM's last sector. A ROM at 0x1000 falls on the second shadow-RAM bank, and one at
  // 0x200000 has no flash left. Firmware at 0x1BF000 ends at 0x1FF000, where the ROM may begin:
  // touching is not overlapping.
  const Case cases[] = {
      {"over the PHY firmware", {{4, 0x8080}}, 0x8080, 0x140000, false, kCorrupted, 0},
      {"over the firmware image", {{15, 0x80C0}}, 0x8080, 0x140000, false, kCorrupted, 0},
      {"a sector over the free area's end", {{62, 0x8041}}, 0x8080, 0x140000, false, kCorrupted, 0},
      {"its last sector over the PHY firmware", {{4, 0x80FF}}, 0x8080, 0x140000, false, kCorrupted, 0},
      {"over the shadow RAM's second bank", {}, 0x8001, 0x140000, false, kCorrupted, 0},
      {"at the flash's end", {}, 0x8200, 0x200000, false, kCorrupted, 0},
      {"the ROM write fails", {}, 0x8080, 0x140000, true, kTimeout, 0},
      // The ROM alone: the empty PHY-firmware pointer ends the write.
      {"from the firmware image's end", {{15, 0x81BF}, {62, 0x8140}}, 0x81FF, 0x200000, false, kEmpty, 0x1000},
      {"the firmware image's pointer erased", {{15, 0xFFFF}, {62, 0x8140}}, 0x81FF, 0x200000, false, kEmpty, 0x1000},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    Words words = {{4, 0x8100}, {5, 0xFFFF}, {15, 0x8180}, {62, 0x81C0}};
    // The row's changes go behind the common layout, and the rows rely on the later entry for a
    // word replacing the earlier one.
    words.insert(words.end(), c.device.begin(), c.device.end());
    // A chip that stays busy makes the ROM write time out after the pointer has been judged
    // acceptable, which is the one way to reach that failure with a layout that is otherwise fine.
    adapters.push_back(addFlash(kQxc, flashNvm(kQxc, words),
                                [&](sim::ZorbeSetup& s) { s.model.flash.part.stuckBusy = c.romWriteFails; }));
  }
  const std::vector<uint8_t> rom = sim::zorbePattern(0x80000, 4);
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    SCOPED_TRACE(c.what);
    sim::ZorbeComboImage declared;
    declared.size = c.imageSize;
    declared.shadowRam = a.model->nvm->words;
    declared.shadowRam.resize(0x800);
    declared.pointers = {{4, 0xFFFF}, {5, c.imagePointer}, {15, 0xFFFF}};
    std::vector<uint8_t> image = sim::buildZorbeComboImage(declared);
    const uint32_t at = (c.imagePointer & 0x7FFF) << 12;
    // The copy is cut at the image's end: at 0x1FF000 in a 2 MiB image 0x1000 bytes fit, and at
    // 0x200000 none do. The subtraction is unsigned, so a new row must keep its pointer within the
    // image's length.
    std::copy_n(rom.begin(), std::min<size_t>(rom.size(), image.size() - at), image.begin() + at);
    const std::vector<uint16_t> words = a.model->nvm->words;
    const std::vector<uint8_t> before = flash(a);
    EXPECT_EQ(OxlWriteFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), nullptr), c.status);
    // The model counts programs through the window, one for each byte here, so 0x1000 means that
    // the sector was written once. A second pass would double the count even though the contents
    // came out the same.
    EXPECT_EQ(a.model->flashMemory->windowPrograms, c.romSize);
    if (c.romSize == 0) {
      EXPECT_EQ(a.model->nvm->words, words);
      // With the chip stuck busy an erase has already been commanded, so the contents are not
      // compared in that row; the NVM words still must not have moved.
      if (!c.romWriteFails) {
        EXPECT_TRUE(flash(a) == before);
      }
      return;
    }
    EXPECT_EQ(word(a, 5), c.imagePointer);
    EXPECT_EQ(bytesAt(a, at, c.romSize), std::vector<uint8_t>(rom.begin(), rom.begin() + c.romSize));
    UINT16 checksum = 0;
    EXPECT_EQ(OxlCalculateEepromChecksum(handle, &checksum), 0u);
  });
  expectNoViolations = false;  // the region writer commands a chip that never finishes its erase
}

// ---- Fourth generation: the firmware installs what it authenticates

struct QxdLayout {
  // The regions follow one another in steps of 0x80 units, 0x80000 bytes, which is also the size
  // of a module on a 4 MiB part. Each module therefore fits any of the four places, as the
  // rotation through the free area requires.
  static constexpr uint16_t kOptionRom = 0x8080;  // 0x80000
  static constexpr uint16_t kFirmware = 0x8100;   // 0x100000
  static constexpr uint16_t kPhy = 0x8180;        // 0x180000
  static constexpr uint16_t kFree = 0x8200;       // 0x200000
};

sim::ZorbeNvmImage qxdNvm() {
  sim::ZorbeNvmImage nvm;
  nvm.size = 0x2000;
  nvm.rule = sim::ZorbeChecksumRule::Qxc;
  // The firmware image's pointer is word 58 here, where the third generation uses word 15. Words
  // 64 and 65 give the free area's place and its size in 4 KiB units, so 0x80 is 0x80000 bytes.
  nvm.words = {{4, QxdLayout::kPhy}, {5, QxdLayout::kOptionRom}, {58, QxdLayout::kFirmware},
               {64, QxdLayout::kFree}, {65, 0x80}};
  nvm.blocks = {sim::zorbeLanMacBlock(0, 0x100, kMac[0]), sim::zorbeLanMacBlock(1, 0x110, kMac[1])};
  return nvm;
}

// A combo image of the device's layout with the given modules.
std::vector<uint8_t> qxdCombo(bool optionRom, bool firmware, bool phy) {
  sim::ZorbeComboImage declared;
  declared.size = 4 * kMiB;
  declared.bankBytes = 0x4000;
  declared.shadowRam = {0x0040};
  // Image byte 33 bit 3 marks the option ROM empty.
  declared.pointers.push_back({16, static_cast<uint16_t>(optionRom ? 0 : 0x0800)});
  // Firmware, PHY firmware and option ROM get patterns from different seeds, so bytes found at
  // some place in the flash tell which module was written there.
  if (firmware) declared.modules.push_back({58, 0x100000, sim::zorbePattern(0x80000, 1)});
  if (phy) declared.modules.push_back({4, 0x180000, sim::zorbePattern(0x80000, 2)});
  std::vector<uint8_t> image = sim::buildZorbeComboImage(declared);
  // This generation has no pointer to the ROM inside the image: the library cuts it at the
  // device's word 5. The bytes therefore have to sit at 0x80000, the place QxdLayout::kOptionRom
  // names.
  if (optionRom) {
    const std::vector<uint8_t> rom = sim::zorbePattern(0x80000, 3);
    std::copy(rom.begin(), rom.end(), image.begin() + 0x80000);
  }
  return image;
}

TEST_P(ZorbeFlash, AFourthGenerationUpdateWaitsForTheFirmwaresAuthentication) {
  struct Case {
    const char* what;
    bool previousDone;
    sim::ZorbeUpdateAnswer answer;
    OXL_STATUS status;
    std::vector<std::string> updates;
  };
  // A failed earlier update stops the write before the free area is touched, so no update command
  // is seen. In the other two rows the module is written first and judged afterwards, which leaves
  // its bytes behind although nothing is installed.
  const Case cases[] = {
      {"previous update failed", false, sim::ZorbeUpdateAnswer::Good, kPreviousFailed, {}},
      {"refused", true, sim::ZorbeUpdateAnswer::Bad, kAuthFailed, {"update 1 bad"}},
      {"too slow", true, sim::ZorbeUpdateAnswer::Slow, kAuthTimeout, {"update 1 slow"}},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases)
    adapters.push_back(addFlash(kQxd, qxdNvm(), [&](sim::ZorbeSetup& s) {
      s.model.flash.previousUpdateDone = c.previousDone;
      s.model.flash.answer = c.answer;
    }, 4 * kMiB));
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = qxdCombo(false, true, false);
    const std::vector<uint16_t> words = a.model->nvm->words;
    // Simulated time, taken so that the late answer can be shown to have been waited for; without
    // it an immediate timeout status would pass.
    const uint64_t start = machine.clock().now();
    EXPECT_EQ(OxlWriteFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), nullptr), c.status);
    EXPECT_EQ(a.model->flashMemory->updates, c.updates);
    // Nothing is installed; a refused or late module stays in the free area.
    EXPECT_EQ(a.model->nvm->words, words);
    const bool written = !c.updates.empty();
    // Compares two truth values: the pattern must be present where an update was commanded and
    // absent where the write stopped early.
    EXPECT_EQ(bytesAt(a, 0x200000, 0x80000) == sim::zorbePattern(0x80000, 1), written);
    if (c.answer == sim::ZorbeUpdateAnswer::Slow) {
      EXPECT_GE(machine.clock().now() - start, 5 * sim::kSecond);
    }
  });
}

TEST_P(ZorbeFlash, AFourthGenerationImageIsInstalledModuleByModuleWithTheMacAddressBack) {
  const sim::ZorbeAdapter a = addFlash(kQxd, qxdNvm(), {}, 4 * kMiB);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = openFlash(a);
  ASSERT_NE(handle, nullptr);
  std::vector<uint8_t> image = qxdCombo(true, true, true);
  const std::vector<uint16_t> before = a.model->nvm->words;
  gProgress.clear();
  EXPECT_EQ(OxlWriteFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), recordProgress), 0u);
  // One report follows the opening 0 for each module. The third generation's write of PHY firmware
  // alone also reports 83, so the figures belong to a module's step and do not count how many
  // modules were done.
  EXPECT_EQ(gProgress, (std::vector<UINT32>{0, 58, 75, 83}));
  // The order shown is option ROM, firmware image, PHY firmware. It decides where each one lands,
  // because every install uses the free area that the one before it left behind.
  EXPECT_EQ(a.model->flashMemory->updates, (std::vector<std::string>{"update 254 good", "update 1 good", "update 5 good"}));
  // Each module took the free area's place, and the old place became the free area.
  std::vector<uint16_t> expected = before;
  // Traced through: the ROM takes 0x200000 and frees 0x80000, the firmware image takes that and
  // frees 0x100000, and the PHY firmware takes that and leaves 0x180000 as the new free area. The
  // MAC blocks are part of `before`, so they must come through unchanged.
  expected[5] = QxdLayout::kFree;
  expected[58] = QxdLayout::kOptionRom;
  expected[4] = QxdLayout::kFirmware;
  expected[64] = QxdLayout::kPhy;
  // The PHY firmware's version word, under the checksum like every other.
  expected[25] = static_cast<uint16_t>(image[0x180000 + 0x5FE] << 8 | image[0x180000 + 0x5FF]);
  // Computed last, since it covers the pointers and the version word set above.
  expected[sim::kZorbeChecksumWord] = sim::zorbeNvmChecksum(expected, ruleOf(kQxd));
  EXPECT_EQ(a.model->nvm->words, expected);
  UINT16 checksum = 0;
  EXPECT_EQ(OxlCalculateEepromChecksum(handle, &checksum), 0u);
  // The flash itself is checked too: pointers could have rotated correctly while the bytes went to
  // another place. The seeds 3, 1 and 2 identify ROM, firmware image and PHY firmware.
  EXPECT_EQ(bytesAt(a, 0x200000, 0x80000), sim::zorbePattern(0x80000, 3));
  EXPECT_EQ(bytesAt(a, 0x80000, 0x80000), sim::zorbePattern(0x80000, 1));
  EXPECT_EQ(bytesAt(a, 0x100000, 0x80000), sim::zorbePattern(0x80000, 2));
  EXPECT_EQ(a.model->flashMemory->phyReloads, 1u);
}

// The NVM validates after every module write: the MAC address put back
// after an install, and the PHY firmware's version word, which is written
// whatever the firmware made of the module, are under the checksum.
TEST_P(ZorbeFlash, AFourthGenerationModuleWriteLeavesAValidNvmWhateverTheFirmwareAnswers) {
  struct Case {
    const char* what;
    bool phy;  // else the firmware image
    sim::ZorbeUpdateAnswer answer;
    bool flashUpdateStuck;
    OXL_STATUS status;
  };
  // The PHY rows cover the three answers of the firmware and a commit that never completes; in all
  // four the version word and a valid checksum are expected. The last row is the counterpart that
  // must leave the version word and the PHY alone.
  const Case cases[] = {
      {"PHY firmware installed", true, sim::ZorbeUpdateAnswer::Good, false, 0},
      {"PHY firmware refused", true, sim::ZorbeUpdateAnswer::Bad, false, kAuthFailed},
      {"PHY firmware too slow", true, sim::ZorbeUpdateAnswer::Slow, false, kAuthTimeout},
      {"PHY firmware installed, the checksum's commit stuck", true, sim::ZorbeUpdateAnswer::Good, true, kWriteFailure},
      // The empty PHY-firmware pointer ends the write, as always.
      {"firmware image installed", false, sim::ZorbeUpdateAnswer::Good, false, kEmpty},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases)
    adapters.push_back(addFlash(kQxd, qxdNvm(), [&](sim::ZorbeSetup& s) {
      s.model.flash.answer = c.answer;
      s.model.flashUpdateStuck = c.flashUpdateStuck;
    }, 4 * kMiB));
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = qxdCombo(false, !c.phy, c.phy);
    // Remembered because the row without PHY firmware has to end with this same word.
    const uint16_t versionWord = word(a, 25);
    sim::Phy& phy = a.model->addPhy(0, 0x00A19410);
    // The starting values make the two kinds of write distinguishable. 0x00F3 has other bits to
    // lose and must become 0x0001, while 0x0010 has a bit to keep and must become 0x0011.
    phy.setMmd(1, 0xC474, 0x00F3);
    phy.setMmd(1, 0xC442, 0x0010);
    EXPECT_EQ(OxlWriteFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), nullptr), c.status);
    EXPECT_EQ(word(a, 25),
              c.phy ? static_cast<uint16_t>(image[0x180000 + 0x5FE] << 8 | image[0x180000 + 0x5FF]) : versionWord);
    // The reload is expected after a refused or late module as well, so it does not depend on the
    // status of the write.
    EXPECT_EQ(a.model->flashMemory->phyReloads, c.phy ? 1u : 0u);
    // The PHY reloads its firmware: the reload register keeps bit 0 alone, the restart bit is set.
    EXPECT_EQ(phy.mmd(1, 0xC474), c.phy ? 0x0001 : 0x00F3);
    EXPECT_EQ(phy.mmd(1, 0xC442), c.phy ? 0x0011 : 0x0010);
    UINT16 checksum = 0;
    EXPECT_EQ(OxlCalculateEepromChecksum(handle, &checksum), 0u);
  });
}

// An image without modules: its shadow RAM goes in as an NVM image, word by
// word on a protected flash, keeping the device's MAC address and free area.
// An image that marks its option ROM empty need not reach the device's ROM;
// one that does not mark it and stops short of it is refused untouched.
TEST_P(ZorbeFlash, AFourthGenerationSharedImageWritesItsShadowRamKeepingTheDevicesAddressAndFreeArea) {
  struct Case {
    const char* what;
    uint32_t size;
    bool romMarkedEmpty;
    uint16_t devicePointer;  // word 5, where the device's ROM is cut from the image
    OXL_STATUS status;
  };
  // The device's ROM would be cut from 0x80000 to 0x100000, so the first image just reaches its
  // end and one of 0x8000 bytes stops short. The short image passes only while its ROM is marked
  // empty. In the last row the image's own word 5 is good, and the write must still fail because
  // the device's is erased.
  const Case cases[] = {
      {"past the device's option ROM", 0x100000, true, QxdLayout::kOptionRom, 0},
      {"short of the device's option ROM", 0x8000, true, QxdLayout::kOptionRom, 0},
      {"short of it, the ROM not marked empty", 0x8000, false, QxdLayout::kOptionRom, kFlashBad},
      // The image's own pointer is not where this generation's ROM is cut.
      {"the device's ROM pointer erased", 0x100000, false, 0xFFFF, kCorrupted},
  };
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases) {
    sim::ZorbeNvmImage nvm = qxdNvm();
    // Added after the layout's own word 5, which it is meant to replace.
    nvm.words.push_back({5, c.devicePointer});
    adapters.push_back(addFlash(kQxd, nvm, {}, 4 * kMiB));
  }
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    SCOPED_TRACE(c.what);
    // 0x2000 words fill one 0x4000-byte bank. Words left at 0xFFFF include the pointers of the PHY
    // firmware and the firmware image, so the image offers neither.
    std::vector<uint16_t> words(0x2000, 0xFFFF);
    words[0] = 0x0040;
    words[5] = QxdLayout::kOptionRom;
    // The image points at the same MAC blocks as the device but leaves their contents erased. An
    // address that is not carried over from the device therefore shows up as 0xFFFF.
    words[9] = 0x100;
    words[10] = 0x110;
    words[16] = c.romMarkedEmpty ? 0x0800 : 0;
    // A free area of its own, at 0x300000 with 0x10 units, unlike the device's. Taking it over
    // would send the next module to the wrong place.
    words[64] = 0x8300;
    words[65] = 0x10;
    // Each of these words holds its own index, so a word written one place off does not match.
    for (uint16_t w = 0x200; w < 0x210; ++w) words[w] = w;
    sim::ZorbeComboImage declared;
    declared.size = c.size;
    declared.bankBytes = 0x4000;
    declared.shadowRam = words;
    std::vector<uint8_t> image = sim::buildZorbeComboImage(declared);
    std::vector<uint16_t> expected = a.model->nvm->words;
    if (c.status == 0) {
      expected = words;
      // Taken from the finished image, low byte first, because the builder may set bits of the
      // first word to mark a bank valid.
      expected[0] = static_cast<uint16_t>(image[0] | image[1] << 8);
      for (uint32_t k = 1; k <= 3; ++k) {
        // The address fills the three words after a block's first one, and these keep the device's
        // values for both ports; the rest of the block comes from the image.
        expected[0x100 + k] = a.model->nvm->words[0x100 + k];
        expected[0x110 + k] = a.model->nvm->words[0x110 + k];
      }
      expected[64] = QxdLayout::kFree;
      expected[65] = 0x80;
      expected[sim::kZorbeChecksumWord] = sim::zorbeNvmChecksum(expected, ruleOf(kQxd));
    }
    EXPECT_EQ(OxlWriteSharedFlashImage(handle, image.data(), static_cast<UINT32>(image.size()), nullptr), c.status);
    EXPECT_EQ(a.model->nvm->words, expected);
    // No module is installed on this path, so the firmware must not have been asked to
    // authenticate anything.
    EXPECT_TRUE(a.model->flashMemory->updates.empty());
    UINT16 checksum = 0;
    EXPECT_EQ(OxlCalculateEepromChecksum(handle, &checksum), 0u);
  });
}

TEST_P(ZorbeFlash, TheFourthGenerationsFirmwareVersionIsReadFromItsImage) {
  struct Case {
    bool nvmPresent;
    OXL_STATUS status;
    const char* text;
  };
  // The bytes 34 12 form the word 0x1234, low byte first. Its high byte 0x12 is 18 and its low
  // byte 0x34 is 52, both printed in decimal. Without an NVM the text has to stay empty.
  const Case cases[] = {{true, 0, "REV:18.52"}, {false, kNoFlash, ""}};
  std::vector<sim::ZorbeAdapter> adapters;
  for (const Case& c : cases)
    adapters.push_back(addFlash(kQxd, flashNvm(kQxd, {{58, 0x8100}}), [&](sim::ZorbeSetup& s) {
      s.model.nvmPresent = c.nvmPresent;
    }));
  forEachOpened<Case>(adapters, cases, [&](const Case& c, const sim::ZorbeAdapter& a, OXL_ADAPTER_HANDLE handle) {
    // Word 58 is 0x8100, so the firmware image starts at 0x100000 and the version is read 0x290
    // bytes into it.
    place(a, 0x100290, {0x34, 0x12});
    CHAR text[32] = {};
    EXPECT_EQ(OxlGetFirmwareVersion(handle, text), c.status);
    EXPECT_STREQ(text, c.text);
  });
}

// Runs every test above once for each library mode in the list; a test picks up its mode when it
// starts the library.
INSTANTIATE_TEST_SUITE_P(Modes, ZorbeFlash, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
