// The parallel flash behind memory resource 1: identified at open, mapped
// at the smaller of the chip's size and the window EEPROM word 15 asks for,
// read through the mapping, and written only while the EEPROM/flash control
// register enables it.
#include "oxl/device/oxl_forwarders.h"
#include "tests/oxl/adapters/module2/zorb_test.h"

namespace oxltest {
namespace {

// The same code answers for an adapter with no flash part and for one whose flash was left
// unmapped at open.
constexpr OXL_STATUS kNoFlash = OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST);

class ZorbFlash : public ZorbTest {};

TEST_P(ZorbFlash, TheWindowIsTheChipOrWhatEepromWord15AsksForWhicheverIsSmaller) {
  struct Case {
    const char* name;
    // Each step of the code doubles the window from 64 KiB: code 2 asks for 0x10000 << 2 =
    // 0x40000. With a bad checksum the code is not honoured, so code 3 still yields 0x10000.
    uint8_t word15Code;  // bits 10:9
    bool goodChecksum;
    uint8_t device;  // 0xD7: 512 KiB; 0x05 (manufacturer 0x1F): 128 KiB
    // Manufacturer in the high byte, device in the low one: 0x1F and 0x05 give 0x1F05.
    UINT16 id;
    UINT32 chipSize;
    UINT32 window;
  } cases[] = {
      {"code 00", 0, true, 0xD7, 0xBFD7, 0x80000, 0x10000},
      {"code 01", 1, true, 0xD7, 0xBFD7, 0x80000, 0x20000},
      {"code 10", 2, true, 0xD7, 0xBFD7, 0x80000, 0x40000},
      {"code 11", 3, true, 0xD7, 0xBFD7, 0x80000, 0x80000},
      {"bad checksum", 3, false, 0xD7, 0xBFD7, 0x80000, 0x10000},
      {"smaller chip", 3, true, 0x05, 0x1F05, 0x20000, 0x20000},
  };
  const std::vector<sim::ZorbParts> adapters = declareEach(cases, [](const Case& c, sim::ZorbAdapterDeclaration& d) {
    d.eeprom.flashWindow = c.word15Code;
    d.eeprom.goodChecksum = c.goodChecksum;
    d.flashPart.device = c.device;
    if (c.device == 0x05) d.flashPart.manufacturer = 0x1F;
    d.flashPart.size = c.chipSize;
  });
  // The marker goes into the last byte of each expected window, for code 01 at offset 0x1FFFF, so
  // reading it back shows that the mapping reaches the window's end. The adapters come in the
  // order of the cases, so one index serves both.
  for (size_t i = 0; i < std::size(cases); ++i) adapters[i].model->flash()->contents[cases[i].window - 1] = 0x5A;
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    OXL_ADAPTER_HANDLE h = open(adapters[i].function, kMapsFlash);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->FlashInfo.FlashId, c.id);
    EXPECT_EQ(h->FlashInfo.ActualFlashSize, c.chipSize);
    EXPECT_EQ(h->FlashInfo.UsableFlashSize, c.window);
    void* mapped = nullptr;
    OXL_PHYSICAL_ADDRESS physical = 0;
    EXPECT_EQ(OxlGetFlashAddress(h, &mapped, &physical), 0u);
    EXPECT_NE(mapped, nullptr);
    EXPECT_EQ(physical, adapters[i].function.flashBase);
    UINT8 byte = 0;
    EXPECT_EQ(OxlReadFlash8(h, c.window - 1, &byte), 0u);
    EXPECT_EQ(byte, 0x5A);
    // The limit is the window and not the chip: with code 00 offset 0x10000 is refused although
    // the chip holds 0x80000 bytes.
    EXPECT_EQ(OxlReadFlash8(h, c.window, &byte), 1u);  // past the window
    EXPECT_FALSE(adapters[i].model->flashWritesEnabled);  // identification enabled writes and disabled them again
    EXPECT_EQ(release(h), 0u);
  }
}

TEST_P(ZorbFlash, WithoutAFlashOrItsMappingThereIsNoFlashAddress) {
  sim::ZorbAdapterDeclaration none;
  none.flash = false;
  const sim::ZorbParts without = sim::addZorbAdapter(machine, none);
  sim::ZorbAdapterDeclaration other;
  // Both adapters sit in one machine, so the second is given a bus of its own.
  other.bus = 0x11;
  const sim::ZorbParts unmapped = sim::addZorbAdapter(machine, other);
  ASSERT_EQ(startInMode(), 0u);
  void* mapped = nullptr;
  OXL_ADAPTER_HANDLE h = open(without.function, kMapsFlash);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(OxlGetFlashAddress(h, &mapped, nullptr), kNoFlash);
  EXPECT_EQ(h->FlashInfo.FlashId, 0u);
  OXL_ADAPTER_HANDLE plain = open(unmapped.function);  // without the flag the flash is not mapped
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(OxlGetFlashAddress(plain, &mapped, nullptr), kNoFlash);
  // The missing pointer is answered before the missing mapping: this handle has no mapped flash
  // either, yet the result is 1 and not kNoFlash.
  EXPECT_EQ(OxlGetFlashAddress(plain, nullptr, nullptr), 1u);
}

TEST_P(ZorbFlash, WritesAreEnabledAndDisabledThroughTheEepromControlRegister) {
  declare();
  ASSERT_NE(startAndOpen(kMapsFlash), nullptr);
  // Identification at open has already switched writes on and off, so the count starts here and
  // not at zero.
  const uint64_t writes = registers().writes(0x0018);
  EXPECT_EQ(OxlFlashWriteEnable(handle), 0u);
  EXPECT_TRUE(model().flashWritesEnabled);
  EXPECT_EQ(OxlFlashWriteDisable(handle), 0u);
  EXPECT_FALSE(model().flashWritesEnabled);
  // One register write for each of the two calls.
  EXPECT_EQ(registers().writes(0x0018), writes + 2);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbFlash, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
