// The function table as the module fills it for each set of InitFlags, and
// the slots of its own: the register window's bounds, the MSI-X window,
// ALT RAM through the firmware and the firmware's version text.
#include <cstring>

#include "oxl/adapters/module5/qfe_common.h"
#include "oxl/adapters/module5/qfe_slot_rows.h"
#include "oxl/device/oxl_forwarders.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kInvalidRegister = OxlCodeValue(OXL_CODE_INVALID_MAC_REGISTER);
constexpr OXL_STATUS kAltRamRead = OxlCodeValue(OXL_CODE_ALTRAM_READ_FAILED);
constexpr OXL_STATUS kAltRamWrite = OxlCodeValue(OXL_CODE_ALTRAM_WRITE_FAILED);

// Copies the table into an array of pointers and counts the entries that are not null. This holds
// only for a table made up of nothing but pointers: another kind of member would be counted as a
// slot, and a size that is no multiple of a pointer would let the memcpy run past the array.
template <typename Table>
unsigned filled(const Table& table) {
  void* slots[sizeof table / sizeof(void*)];
  std::memcpy(slots, &table, sizeof table);
  unsigned n = 0;
  for (void* slot : slots) n += slot != nullptr;
  return n;
}

// Reads the table the same way as filled() but keeps the positions, in rising order, so a test can
// tell which slot was set and not only how many. An all-null table gives an empty vector.
template <typename Table>
std::vector<unsigned> filledSlots(const Table& table) {
  void* slots[sizeof table / sizeof(void*)];
  std::memcpy(slots, &table, sizeof table);
  std::vector<unsigned> n;
  for (unsigned i = 0; i < std::size(slots); ++i)
    if (slots[i] != nullptr) n.push_back(i);
  return n;
}

TEST(QfeSlotRows, EachRowFillsTheSlotItNames) {
  for (const QfeSlotRow& row : Global_QfeSlotRows) {
    OXL_NDI_FUNCTION_TABLE table{};
    std::memset(&table, 0xFF, sizeof table);  // a clearing row must clear
    row.install(table);
    // Despite its name this holds the 0xFF pattern, not nulls: it is the state of the table before
    // the row ran.
    OXL_NDI_FUNCTION_TABLE empty{};
    std::memset(&empty, 0xFF, sizeof empty);
    void* before[OXL_NDI_FUNCTION_COUNT];
    void* after[OXL_NDI_FUNCTION_COUNT];
    std::memcpy(before, &empty, sizeof before);
    std::memcpy(after, &table, sizeof after);
    // Exactly one slot may differ from the pattern. A row that also touches a neighbour fails at
    // the neighbour's index, and one that changes nothing fails at its own.
    for (unsigned i = 0; i < OXL_NDI_FUNCTION_COUNT; ++i)
      EXPECT_EQ(before[i] != after[i], i == row.slot) << "row of slot " << row.slot << ", slot " << i;
  }
  for (const QfePrivateSlotRow& row : Global_QfePrivateSlotRows) {
    // Starts from nulls, unlike the table above, so a private row has to store a pointer: one that
    // stored null would leave the list empty and fail.
    OXL_NDI_PRIVATE_FUNCTION_TABLE table{};
    row.install(table);
    // The braces make a vector holding the slot number; parentheses would make one of that many
    // zeros.
    EXPECT_EQ(filledSlots(table), std::vector<unsigned>{row.slot});
  }
}

struct FillCase {
  const char* name;
  UINT32 flags;
  unsigned slots;
};

// Supplies the last part of the test's name, which GoogleTest requires to be unique and free of
// spaces and punctuation.
std::string fillName(const testing::TestParamInfo<FillCase>& info) { return info.param.name; }

class QfeFill : public QfeTest, public testing::WithParamInterface<FillCase> {};

TEST_P(QfeFill, TheFillFollowsTheFlagsAndTheProgrammingMode) {
  const FillCase& c = GetParam();
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(c.flags);
  ASSERT_NE(h, nullptr);
  // The groups add up to the expected counts: 98 for None, 98 + 5 = 103 for Full, and 98 + 5 + 12
  // + 11 + 7 = 133 for both ShadowRam and Flash.
  EXPECT_EQ(filled(h->NdiFunctions), c.slots);
  // The private table does not follow the flags: the same 18 slots are expected in each case.
  EXPECT_EQ(filled(h->Private->NdiFunctions), 18u);
  EXPECT_EQ(h->NdiFunctions.OxlFuncGetFlashChipIdString, nullptr);
  EXPECT_EQ(h->Private->NdiFunctions._OxlFuncReadETrackId, nullptr);
  if ((c.flags & QFE_INIT_FLASH) == 0) return;
  // Filled again through slot 174 in the unprotected mode: the single
  // location writes come, the module operations stay.
  qfe(h).FlashMode = OXL_UNPROTECTED_FLASH_MODE;
  // The flags are those of the open, so the rise from 133 to 136 comes from the changed mode
  // alone.
  h->NdiFunctions.OxlFuncInitializeAdapterFunctions(h, h->InitFlags);
  EXPECT_EQ(filled(h->NdiFunctions), 136u);
  EXPECT_NE(h->NdiFunctions.OxlFuncWriteFlash8, nullptr);
}

// 98 always; 5 admin-queue; 12 shadow-RAM; 11 flash and 7 of the protected mode.
INSTANTIATE_TEST_SUITE_P(Flags, QfeFill,
                         testing::Values(FillCase{"None", 0, 98}, FillCase{"Full", QFE_INIT_FULL, 103},
                                         FillCase{"ShadowRam", QFE_INIT_SHADOW_RAM, 133},
                                         FillCase{"Flash", QFE_INIT_FLASH, 133}),
                         fillName);

class QfeFunctions : public QfeTest {};

TEST_F(QfeFunctions, RegisterOffsetsStayInsideTheWindow) {
  // The last dword of the window: 0x1FFFFFC + 4 = 0x2000000, the first offset past it.
  registers().define(0x1FFFFFC);
  registers().set(0x1FFFFFC, 0xA5A5A5A5);
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(0);
  ASSERT_NE(h, nullptr);
  struct Case {
    OXL_REGISTER offset;
    OXL_STATUS status;
  };
  // The second and third offsets start inside the window but their four bytes end beyond it, as
  // 0x1FFFFFD + 4 = 0x2000001, so checking the start alone would let them through.
  const Case cases[] = {{0x1FFFFFC, 0}, {0x1FFFFFD, kInvalidRegister}, {0x1FFFFFF, kInvalidRegister},
                        {0x2000000, kInvalidRegister}};
  for (const Case& c : cases) {
    UINT32 value = 0;
    // Read before the write, so the accepted case still finds the value set at the top of the
    // test.
    EXPECT_EQ(OxlReadMacRegister32(h, c.offset, &value), c.status) << std::hex << c.offset;
    EXPECT_EQ(OxlWriteMacRegister32(h, c.offset, 0x5A5A5A5A), c.status) << std::hex << c.offset;
    if (c.status == 0) {
      EXPECT_EQ(value, 0xA5A5A5A5u);
    }
  }
  EXPECT_EQ(registers().value(0x1FFFFFC), 0x5A5A5A5Au);
  EXPECT_EQ(_OxlQfeReadMacRegister32(h, 0, nullptr), 1u);
  OXL_PHYSICAL_ADDRESS physical = 0;
  EXPECT_EQ(OxlGetRegisterSetAddress(h, &physical), h->RegisterSet);
  EXPECT_EQ(physical, platform.pf0.adapter.registerBase);
  EXPECT_EQ(_OxlQfeGetAdapterFamily(h), 5u);
  EXPECT_EQ(OxlGetMsixMemorySize(h), 0x8000u);
}

TEST_F(QfeFunctions, TheMsixWindowIsBoundedAndMayBeMissing) {
  sim::QfeOptions noMsix = sim::qfeFunctionOptions(sim::kQfeCardDeviceId, 0x14, 0);
  noMsix.adapter.msixVectors = 0;
  sim::QfeFunction plain = sim::addQfeFunction(machine, noMsix);
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(0);
  OXL_ADAPTER_HANDLE without = open(plain.adapter, 0);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(without, nullptr);
  UINT32 value = 0;
  // Counted in dwords, 0x2000 is 0x8000 bytes, the size OxlGetMsixMemorySize reports for this
  // function, and so the first offset past the window. The function without vectors answers
  // differently, and does so even at offset 0.
  EXPECT_EQ(OxlReadMsixMemory32(h, 0x2000, &value), 1u);
  EXPECT_EQ(OxlWriteMsixMemory32(h, 0x2000, 1), 1u);
  EXPECT_EQ(OxlReadMsixMemory32(without, 0, &value), kNotEnabled);
  EXPECT_EQ(OxlWriteMsixMemory32(without, 0, 1), kNotEnabled);
}

TEST_F(QfeFunctions, AltRamIsReadAndWrittenThroughTheFirmware) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(QFE_INIT_SHADOW_RAM);
  ASSERT_NE(h, nullptr);
  UINT32 size = 0;
  EXPECT_EQ(OxlGetAltRamSize(h, &size), 0u);
  EXPECT_EQ(size, 2048u);
  EXPECT_EQ(OxlWriteAltRam32(h, 7, 0x1234), 0u);
  UINT32 value = 0;
  EXPECT_EQ(OxlReadAltRam32(h, 7, &value), 0u);
  EXPECT_EQ(value, 0x1234u);
  UINT32 block[4] = {1, 2, 3, 4};
  EXPECT_EQ(OxlWriteAltRam(h, 100, 4, block), 0u);
  UINT32 back[4] = {};
  EXPECT_EQ(OxlReadAltRam(h, 100, 4, back), 0u);
  EXPECT_EQ(back[3], 4u);
  // Looks into the simulated firmware itself: a write and a read that were both off by the same
  // amount would still agree with each other. The fourth dword from 100 belongs at 103.
  EXPECT_EQ(firmware().altRam[103], 4u);
  // Refusals: the single write has its own code, the buffer write reads as a read failure.
  struct Case {
    const char* name;
    UINT16 opcode;  // refused by the firmware
    // Held as a callable so that the loop can set the refusal for the opcode before the call is
    // made.
    std::function<OXL_STATUS()> call;
    OXL_STATUS status;
  };
  const Case cases[] = {
      {"read", 0x0902, [&] { return OxlReadAltRam32(h, 9, &value); }, kAltRamRead},
      {"write", 0x0900, [&] { return OxlWriteAltRam32(h, 9, 1); }, kAltRamWrite},
      {"buffer read", 0x0903, [&] { return OxlReadAltRam(h, 9, 4, back); }, kAltRamRead},
      {"buffer write", 0x0901, [&] { return OxlWriteAltRam(h, 9, 4, block); }, kAltRamRead},
  };
  for (const Case& c : cases) {
    firmware().behave(c.opcode, {0x000E, {}, 0, false, {}});
    EXPECT_EQ(c.call(), c.status) << c.name;
  }
  // More dwords than one send buffer carries are refused by the transport;
  // a count whose byte size passes 16 bits is not cut down to a small one.
  std::vector<UINT32> many(16385);
  // Drops the refusals left by the loop, so the read failure below cannot come from them, and
  // empties the record so that the final check covers only the three oversized calls.
  firmware().clearBehaviours();
  firmware().received.clear();
  EXPECT_EQ(OxlReadAltRam(h, 0, 1025, many.data()), kAltRamRead);
  // 16385 dwords are 65540 bytes, which would shrink to 4 in 16 bits and pass as a small request.
  // Called below the Oxl functions, these return the transport's own code instead of the ALT RAM
  // status.
  EXPECT_EQ(qfe_aq_alternate_read_indirect(&hw(h), 0, 16385, many.data()), QFE_ERR_INVALID_SIZE);
  EXPECT_EQ(qfe_aq_alternate_write_indirect(&hw(h), 0, 16385, many.data()), QFE_ERR_INVALID_SIZE);
  EXPECT_TRUE(firmware().received.empty());
  EXPECT_TRUE(logged("_OxlQfeWriteAltRam32: read failed at address: 9"));
}

TEST_F(QfeFunctions, TheFirmwareVersionIsTextOrEmpty) {
  firmware().fwMajor = 12;
  firmware().fwMinor = 345;
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(QFE_INIT_SHADOW_RAM);
  ASSERT_NE(h, nullptr);
  CHAR text[64] = {};
  EXPECT_EQ(OxlGetFirmwareVersion(h, text), 0u);
  EXPECT_STREQ(text, "FW:12.345 API:1.0");
  firmware().behave(0x0001, {{0x0005}, {}, 0, false, {}});
  EXPECT_EQ(OxlGetFirmwareVersion(h, text), kAqFailed);
  // The buffer still held the text of the first call, so an empty string shows that a failure
  // clears it.
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(logged("Failed to fetch firmware version"));
}

}  // namespace
}  // namespace oxltest
