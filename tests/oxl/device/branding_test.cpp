// The branding lookup: matching rows with wildcards, the default row, the
// bounded copy of the name, and where a device's name comes from.
#include <cstring>

#include "oxl/device/oxl_branding.h"
#include "oxl/os/oxl_pci.h"
#include "tests/oxl/device/device_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kNotEnoughSpace = OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE);

// clang-format off
const ADAPTER_NAME_LOOKUP_TABLE_ENTRY kTable[] = {
    {0x1AB4, 0x7A01, 0xFFFF, 0xFFFF, 0x02, 0xFF, 0, "Revision Two", "r2"},
    {0x1AB4, 0x7A01, 0x1AB4, 0x0099, 0xFF, 0xFF, 0, nullptr, "unnamed"},
    {0x1AB4, 0x7A01, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Any Board", "any"},
    {0x1AB4, 0x7A01, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Second Match", "any"},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0, "Unknown Device", ""},
};
// clang-format on
constexpr UINT32 kRows = sizeof kTable / sizeof kTable[0];

// The IDs to look up and the name the table must give for them.
struct LookupCase {
  OXL_ADAPTER_VENDOR_INFO ids;
  const char* name;
};

// The first matching row decides, so a row for one revision has to stand before the general row of
// the same device. With revision 2 the search ends at row 0, with revision 3 it goes on to row 2.
// A matching row without a name ends the search too: the third case gets the last row, not "Any
// Board".
TEST(BrandingLookup, RowsMatchWithTheirWildcardsInTableOrder) {
  const LookupCase cases[] = {
      {{0x1AB4, 0x7A01, 0x1111, 0x2222, 2}, "Revision Two"},
      {{0x1AB4, 0x7A01, 0x1111, 0x2222, 3}, "Any Board"},      // a given revision matches only itself
      {{0x1AB4, 0x7A01, 0x1AB4, 0x0099, 1}, "Unknown Device"},  // the match has no name: the last row
      {{0x1AB4, 0x7A02, 0x1AB4, 0x7A01, 1}, "Unknown Device"},  // vendor and device are never wildcards
      {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFF}, "Unknown Device"},
  };
  for (const LookupCase& c : cases) {
    // None of the expected names has 77 characters, so a length that was not written would show.
    UINT32 length = 77;
    const CHAR* name = _OxlLookupBrandingString(&c.ids, &length, kTable, kRows);
    ASSERT_NE(name, nullptr) << c.name;
    EXPECT_STREQ(name, c.name);
    // The reported length leaves out the terminator.
    EXPECT_EQ(length, std::strlen(c.name));
  }
  // A table whose last row matches nothing answers with that row all the same.
  OXL_ADAPTER_VENDOR_INFO other{0x1AB4, 0x9999, 0, 0, 0};
  // Passing 4 rows hides "Unknown Device" and makes "Second Match" the last row. The length
  // pointer may be NULL.
  EXPECT_STREQ(_OxlLookupBrandingString(&other, nullptr, kTable, 4), "Second Match");
}

class Branding : public DeviceTest {
 protected:
  // Looks up port 0 of the card in this file's table. The length goes in as the size of the buffer
  // and comes back as the length of the name.
  OXL_STATUS copy(CHAR* buffer, UINT32* length) {
    OXL_DEVICE_LOCATION card = port(0);
    return _OxlGetDeviceBrandingStringFromModuleTable(&card, buffer, length, kTable, kRows);
  }
};

TEST_F(Branding, TheNameIsCopiedOnlyWholeWithItsTerminator) {
  ASSERT_EQ(startDriverless(), 0u);  // the card: revision 1, so "Any Board" (9 characters)
  // The length passed in, the status it gives and the text the buffer holds afterwards.
  struct Case {
    UINT32 length;
    OXL_STATUS status;
    const char* held;
  };
  const Case cases[] = {
      {32, 0, "Any Board"},
      {10, 0, "Any Board"},
      {9, kNotEnoughSpace, "Any Boar"},  // without room for the terminator the name does not fit
      {4, kNotEnoughSpace, "Any"},
      {1, kNotEnoughSpace, ""},
  };
  for (const Case& c : cases) {
    CHAR buffer[40];
    // The name is written from the second byte on, so that a guard byte stays on either side of
    // the space the call was given.
    std::memset(buffer, 'x', sizeof buffer);
    UINT32 length = c.length;
    EXPECT_EQ(copy(buffer + 1, &length), c.status) << c.length;
    EXPECT_STREQ(buffer + 1, c.held) << c.length;
    // The full length comes back even when the name was cut. A caller can add 1 for the terminator
    // and try again with 10.
    EXPECT_EQ(length, 9u) << c.length;
    EXPECT_EQ(buffer[0], 'x');
    // This is the first byte past the given length. For the longest case it is index 33, still
    // inside the 40 bytes.
    EXPECT_EQ(buffer[1 + c.length], 'x') << c.length;
  }
  // A length of 0 writes nothing, not even before the buffer.
  CHAR buffer[4] = {'x', 'x', 'x', 'x'};
  UINT32 length = 0;
  EXPECT_EQ(copy(buffer + 1, &length), kNotEnoughSpace);
  // Nothing was terminated, so the four bytes are compared by count and not as a C string.
  EXPECT_EQ(std::string(buffer, 4), "xxxx");
  EXPECT_EQ(length, 9u);

  OXL_DEVICE_LOCATION card = port(0);
  EXPECT_EQ(_OxlGetDeviceBrandingStringFromModuleTable(nullptr, buffer, &length, kTable, kRows), 1u);
  EXPECT_EQ(_OxlGetDeviceBrandingStringFromModuleTable(&card, nullptr, &length, kTable, kRows), 1u);
  EXPECT_EQ(_OxlGetDeviceBrandingStringFromModuleTable(&card, buffer, nullptr, kTable, kRows), 1u);
  // A table without rows has no last row to fall back on and is refused like a missing pointer.
  EXPECT_EQ(_OxlGetDeviceBrandingStringFromModuleTable(&card, buffer, &length, kTable, 0), 1u);
}

TEST_F(Branding, ADeviceIsNamedByItsModuleOrByTheGenericTable) {
  // The IDs are taken from the generic table itself, so the added function is sure to match its
  // first row whatever that row holds.
  const ADAPTER_NAME_LOOKUP_TABLE_ENTRY& hostInterface = Global_GenericAdapterLookupTable[0];
  machine.addPci({0, 0, 0x16, 0}, hostInterface.Vendor, hostInterface.Device);
  ASSERT_EQ(startDriverless(), 0u);
  // The test module takes only bus 1, so this name can reach the card but neither of the bus 0
  // devices below.
  cardModule().brandingName = "Card Port";
  CHAR name[64];
  UINT32 length = sizeof name;
  OXL_DEVICE_LOCATION card = port(0);
  ASSERT_EQ(OxlGetDeviceBrandingString(&card, name, &length), 0u);
  EXPECT_STREQ(name, "Card Port");
  // Each call overwrites the length with that of the name it found. Without this reset the next
  // call would believe the buffer has only 9 characters.
  length = sizeof name;
  OXL_DEVICE_LOCATION function = OxlPciLocation(0, 0, 0x16, 0);
  ASSERT_EQ(OxlGetDeviceBrandingString(&function, name, &length), 0u);
  EXPECT_STREQ(name, hostInterface.AdapterName);
  length = sizeof name;
  // No module takes this device and no specific row names it, so it gets the default name.
  OXL_DEVICE_LOCATION bridge = OxlPciLocation(0, 0, 0x1C, 0);
  ASSERT_EQ(OxlGetDeviceBrandingString(&bridge, name, &length), 0u);
  EXPECT_STREQ(name, "Unknown Device");
  EXPECT_EQ(OxlGetDeviceBrandingString(nullptr, name, &length), 1u);

  PCI_DEVICE header{};
  // The header read from the card is then enough to find the device again, without its location.
  ASSERT_EQ(OxlGetPciDeviceInformation(card, &header, 16), 0u);
  length = sizeof name;
  EXPECT_EQ(OxlGetPciDeviceBrandingString(&header, name, &length), 0u);
  EXPECT_STREQ(name, "Card Port");
  // The header must agree with a scanned device in its revision as well. The card has revision 1,
  // so 7 finds nothing.
  header.RevisionId = 7;  // no scanned device
  EXPECT_EQ(OxlGetPciDeviceBrandingString(&header, name, &length), OxlCodeValue(OXL_CODE_NOT_A_VALID_PCI_SLOT));
  EXPECT_EQ(OxlGetPciDeviceBrandingString(nullptr, name, &length), 1u);
}

TEST_F(Branding, TheIdsOfALocationTheOsDescribesComeFromItsRecord) {
  ASSERT_EQ(startDriverless(), 0u);
  // This hook supplies the IDs for the lookup, as the location below has no PCI address to read
  // them from.
  testModule(0).deviceInformation = [](OXL_DEVICE& device) {
    device.VendorId = 0x1AB4;
    device.DeviceId = 0x7A01;
    device.RevisionId = 2;
  };
  // The signature and the flag mark the location as a virtual function. Its module number stays 0,
  // which is why module 0 is the one that describes it.
  OXL_DEVICE_LOCATION vf{};
  vf.Vf.ReservedForSignature = OXL_DEVICE_SIGNATURE;
  vf.Vf.IsVirtualDevice = 1;
  CHAR name[32];
  UINT32 length = sizeof name;
  ASSERT_EQ(_OxlGetDeviceBrandingStringFromModuleTable(&vf, name, &length, kTable, kRows), 0u);
  // Revision 2 from the hook selects row 0 of the table.
  EXPECT_STREQ(name, "Revision Two");
}

// Opens a board that qualifies for the override name, with the EEPROM word and the init flags left
// to each test, as these are the two conditions that decide between the override and the looked up
// name.
class BoardOverride : public DeviceTest {
 protected:
  // A board with the override's ids on bus 1 and an EEPROM word 3 of `word`.
  OXL_ADAPTER_HANDLE openBoard(UINT16 word, UINT32 flags) {
    const OXL_ADAPTER_VENDOR_INFO& ids = OXL_BOARD_OVERRIDE_IDS;
    sim::PciFunction& board = machine.addPci({0, 1, 1, 0}, ids.Vendor, ids.Device);
    // PCI configuration offset 0x2C holds the subsystem vendor in its low half and the subsystem
    // ID in its high half.
    board.set32(0x2C, static_cast<uint32_t>(ids.SubDevice) << 16 | ids.SubVendor);
    if (startDriverless() != 0) return nullptr;
    s_word = word;
    cardModule().fill = [](OXL_ADAPTER_STRUCTURE& record) {
      record.NdiFunctions.OxlFuncReadEeprom16 = [](OXL_ADAPTER_HANDLE, UINT32 offset, UINT16* value) {
        *value = offset == OXL_BOARD_OVERRIDE_WORD ? s_word : 0;
        return OXL_SUCCESS;
      };
    };
    cardModule().brandingName = "Looked Up Name";
    OXL_ADAPTER_HANDLE handle = nullptr;
    // The status is dropped, since a failed open leaves the handle NULL and the tests assert on
    // that.
    OxlInitializeAdapter(OxlPciLocation(0, 1, 1, 0), nullptr, &handle, flags);
    return handle;
  }
  // The EEPROM function captures nothing, so the word reaches it through this static. A test can
  // also change it while the adapter is open.
  static inline UINT16 s_word = 0;
};

TEST_F(BoardOverride, TheBoardsEepromCanGiveItAnotherName) {
  OXL_ADAPTER_HANDLE handle = openBoard(0x0000, OXL_INIT_FLAG_BOARD_BRANDING);
  ASSERT_NE(handle, nullptr);
  CHAR name[64];
  UINT32 length = sizeof name;
  ASSERT_EQ(OxlGetAdapterBrandingString(handle, name, &length), 0u);
  EXPECT_STREQ(name, OXL_BOARD_OVERRIDE_NAME);
  EXPECT_EQ(length, std::strlen("Looked Up Name"));
  length = 20;  // the override is cut to the caller's buffer
  ASSERT_EQ(OxlGetAdapterBrandingString(handle, name, &length), 0u);
  // A buffer of 20 holds 19 characters and the terminator.
  EXPECT_EQ(std::string(name), std::string(OXL_BOARD_OVERRIDE_NAME).substr(0, 19));

  // The adapter stays open and the next call already gives the other name, so the word is read on
  // each call and not kept from the open.
  s_word = OXL_BOARD_OVERRIDE_SINGLE_PORT;
  length = sizeof name;
  ASSERT_EQ(OxlGetAdapterBrandingString(handle, name, &length), 0u);
  EXPECT_STREQ(name, "Looked Up Name");
  EXPECT_EQ(OxlGetAdapterBrandingString(nullptr, name, &length), 1u);
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
  // The handle is tested against the open adapters, so a released one is refused like NULL.
  EXPECT_EQ(OxlGetAdapterBrandingString(handle, name, &length), 1u);
}

// The board and the word are those that gave the override name in the test above. Only the flag is
// missing, and the looked up name stands.
TEST_F(BoardOverride, OnlyWithItsInitFlag) {
  OXL_ADAPTER_HANDLE handle = openBoard(0x0000, 0);
  ASSERT_NE(handle, nullptr);
  CHAR name[64];
  UINT32 length = sizeof name;
  ASSERT_EQ(OxlGetAdapterBrandingString(handle, name, &length), 0u);
  EXPECT_STREQ(name, "Looked Up Name");
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

}  // namespace
}  // namespace oxltest
