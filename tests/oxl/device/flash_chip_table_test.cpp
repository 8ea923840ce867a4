// The table of serial flash chips and the lookups and names built on it.
#include <set>

#include "oxl/device/oxl_flash_chips.h"
#include "oxl/device/oxl_forward.h"
#include "tests/oxl/device/device_test.h"

namespace oxltest {
namespace {

// The lookups and the name function answer with this status for ids that mean no flash is fitted,
// which is different from an id that is merely unknown.
constexpr OXL_STATUS kNoFlash = OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST);

TEST(FlashChipTable, RowsAreSearchedByTheirOwnIds) {
  std::set<UINT16> ids;
  for (const OXL_FLASH_CHIP_INFORMATION& row : Global_FlashChipTable) {
    // insert() reports false for an id already seen. With a duplicate, a search by id could not
    // tell the two rows apart.
    EXPECT_TRUE(ids.insert(row.FlashId).second) << std::hex << row.FlashId;
    ASSERT_NE(row.StringName, nullptr);
  }
  EXPECT_EQ(ids.size(), 56u);
  EXPECT_EQ(Global_FlashChipTable[0].FlashId, OXL_GENERIC_FLASH_ID);
  EXPECT_STREQ(Global_FlashChipTable[0].StringName, "Generic JEDEC Flash");
  EXPECT_STREQ(Global_FlashChipTable[49].StringName, "EON EN25Q  Family");
  EXPECT_STREQ(Global_FlashChipTable[55].StringName, "40G Protected Flash");
  // The 25VF...B parts list 65546-byte large sectors.
  for (int row = 33; row <= 36; ++row) EXPECT_EQ(Global_FlashChipTable[row].LargeSectorSize, 0x1000Au) << row;
  EXPECT_EQ(Global_FlashChipTable[33].PreOpMenu, 0x5006);
  EXPECT_EQ(Global_FlashChipTable[19].SmallSectorSize + Global_FlashChipTable[19].LargeSectorSize, 0u);
}

TEST(FlashChipTable, AnUnknownIdAnswersWithTheGenericRow) {
  UINT16 id = 0x1234;
  const OXL_FLASH_CHIP_INFORMATION* row = nullptr;
  // FALSE still comes with a usable row, and the caller's id is overwritten with the generic one.
  // That is why the id is set again before the next lookup.
  EXPECT_FALSE(_OxlGetFlashChipInformationById(&id, &row));
  EXPECT_EQ(row, &Global_FlashChipTable[0]);
  EXPECT_EQ(id, 0xFDFD);
  id = 0xBF4A;
  EXPECT_TRUE(_OxlGetFlashChipInformationById(&id, &row));
  EXPECT_STREQ(row->StringName, "SST 25VF032B");
  EXPECT_FALSE(_OxlGetFlashChipInformationById(nullptr, &row));

  const CHAR* name = "stale";
  // The stale name must be replaced by nullptr, so a caller cannot go on to print an old one.
  EXPECT_EQ(_OxlLookupFlashChipIdAndStatus(0xFFFF, &name), kNoFlash);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(_OxlLookupFlashChipIdAndStatus(0x1F45, &name), 0u);
  EXPECT_STREQ(name, "Atmel 26DF081");
  // Here an unlisted id counts as success and gets the generic name, unlike the lookup by id
  // above, which returns FALSE for it.
  EXPECT_EQ(_OxlLookupFlashChipIdAndStatus(0x4242, &name), 0u);
  EXPECT_STREQ(name, "Generic JEDEC Flash");
  EXPECT_EQ(_OxlLookupFlashChipIdAndStatus(0x9292, nullptr), kNoFlash);
}

UINT16 g_moduleId = 0;
// The slot is a plain function pointer and cannot capture, so the id comes from a global. It is
// stored even though the status is a failure.
OXL_STATUS unknownId(OXL_ADAPTER_HANDLE, UINT16* id) {
  *id = g_moduleId;
  return OxlCode(OXL_CODE_FLASH_ID_UNKNOWN);
}

class ChipNames : public DeviceTest {
 protected:
  // The hook has to be in place before open(). A failed start gives nullptr, so each test asserts
  // the handle first, and releases it itself at the end.
  OXL_ADAPTER_HANDLE openWith(std::function<void(OXL_ADAPTER_STRUCTURE&)> fill) {
    if (startDriverless() != 0) return nullptr;
    cardModule().fill = fill;
    return open(0);
  }
};

TEST_F(ChipNames, NamesAreCutToTheCallersBuffer) {
  OXL_ADAPTER_HANDLE handle = openWith([](OXL_ADAPTER_STRUCTURE& r) { r.FlashInfo.FlashId = 0x1F45; });
  ASSERT_NE(handle, nullptr);
  CHAR text[8] = {};
  UINT32 length = sizeof text;
  // Eight bytes hold seven characters and the terminator. The length comes back as 13, the full
  // name without its terminator, so a caller can see that the text was cut.
  EXPECT_EQ(OxlGetFlashChipIdString(handle, text, &length), 0u);
  EXPECT_STREQ(text, "Atmel 2");
  EXPECT_EQ(length, 13u);
  CHAR untouched[4] = {'x', 'x', 'x', 0};
  length = 0;
  // A zero length is accepted and nothing is written, not even a terminator.
  EXPECT_EQ(OxlGetFlashChipIdString(handle, untouched, &length), 0u);
  EXPECT_STREQ(untouched, "xxx");
  // A serial flash is named by its identified row.
  handle->FlashInfo.SerialFlash = TRUE;
  // FlashId is still 0x1F45, so the name found below can come from this row alone.
  handle->FlashInfo.FlashChipInfo = Global_FlashChipTable[5];
  CHAR name[32] = {};
  length = sizeof name;
  EXPECT_EQ(OxlGetFlashChipIdString(handle, name, &length), 0u);
  EXPECT_STREQ(name, "Atmel 25FS Family");
  handle->FlashInfo.FlashId = 0xE700;
  length = sizeof name;
  // The id is checked ahead of the serial row, and the text is filled in although the status is an
  // error.
  EXPECT_EQ(OxlGetFlashChipIdString(handle, name, &length), kNoFlash);
  EXPECT_STREQ(name, "No FLASH");
  EXPECT_EQ(OxlGetFlashChipIdString(handle, nullptr, &length), 1u);
  EXPECT_EQ(OxlGetFlashChipIdString(nullptr, name, &length), OxlCodeValue(OXL_CODE_INVALID_ADAPTER_HANDLE));
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

TEST_F(ChipNames, AnIdTheModuleDoesNotKnowIsShownInHex) {
  OXL_ADAPTER_HANDLE handle = openWith([](OXL_ADAPTER_STRUCTURE& r) {
    r.NdiFunctions.OxlFuncGetFlashChipId = unknownId;
  });
  ASSERT_NE(handle, nullptr);
  g_moduleId = 0xAB;
  CHAR name[32] = {};
  UINT32 length = sizeof name;
  // The id 0xAB is padded to four digits, and the module's failing status is passed on with the
  // text.
  EXPECT_EQ(OxlGetFlashChipIdString(handle, name, &length), OxlCodeValue(OXL_CODE_FLASH_ID_UNKNOWN));
  EXPECT_STREQ(name, "Unknown [00AB]");
  CHAR small[6] = {};
  length = sizeof small;
  g_moduleId = 0x1F2E;
  // Five characters and the terminator fit in six bytes. Cutting the text does not change the
  // status.
  EXPECT_EQ(OxlGetFlashChipIdString(handle, small, &length), OxlCodeValue(OXL_CODE_FLASH_ID_UNKNOWN));
  EXPECT_STREQ(small, "Unkno");
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

}  // namespace
}  // namespace oxltest
