// Every public forwarder against an invalid handle, an adapter whose module
// filled no slot and one whose module filled every slot.
#include <cstring>

#include "oxl/device/oxl_forwarders.h"
#include "tests/oxl/device/device_test.h"
#include "tests/oxl/device/slot_rows.h"

namespace oxltest {
namespace {

UINT64 cut(UINT64 value, size_t bytes) { return bytes >= 8 ? value : value & ((1ull << (8 * bytes)) - 1); }

class Forwarders : public DeviceTest {};
class ForwardersInMode : public DeviceModeTest {};

TEST_F(Forwarders, EveryRowNamesAPublicOperationOnce) {
  std::set<std::string> seen;
  for (const SlotRow& row : slotRows()) EXPECT_TRUE(seen.insert(row.operation).second) << row.operation;
  EXPECT_EQ(slotRows().size(), 268u);
}

TEST_F(Forwarders, AnInvalidHandleIsAnsweredWithoutTouchingTheRecord) {
  ASSERT_EQ(startWithDriver(), 0u);
  // A record that is not in the adapter array, with every slot filled: a
  // forwarder that skipped the handle test would reach a recorder.
  auto* stray = new OXL_ADAPTER_STRUCTURE{};
  fillAllSlots(stray->NdiFunctions);
  for (const SlotRow& row : slotRows()) {
    for (OXL_ADAPTER_HANDLE handle : {static_cast<OXL_ADAPTER_HANDLE>(nullptr), stray}) {
      slotCalls().clear();
      EXPECT_EQ(cut(row.invoke(handle), row.resultBytes), cut(row.invalidAnswer, row.resultBytes)) << row.operation;
      EXPECT_TRUE(slotCalls().empty()) << row.operation;
    }
  }
  delete stray;
}

TEST_P(ForwardersInMode, AnEmptySlotIsAnsweredWithTheOperationsDefault) {
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE handle = open(1);
  ASSERT_NE(handle, nullptr);
  for (const SlotRow& row : slotRows())
    EXPECT_EQ(cut(row.invoke(handle), row.resultBytes), cut(row.emptyAnswer, row.resultBytes)) << row.operation;
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

TEST_P(ForwardersInMode, AFilledSlotGetsTheArgumentsAndGivesItsAnswer) {
  ASSERT_EQ(startInMode(), 0u);
  cardModule().fill = [](OXL_ADAPTER_STRUCTURE& record) {
    fillAllSlots(record.NdiFunctions);
    // The ALT RAM checks ask the size through its slot's output.
    record.NdiFunctions.OxlFuncGetAltRamSize = [](OXL_ADAPTER_HANDLE, UINT32* size) -> OXL_STATUS {
      slotCalls().push_back({290, {}});
      *size = 0x1000;
      return OXL_SUCCESS;
    };
    record.MaxPacketSize = 1500;
  };
  OXL_ADAPTER_HANDLE handle = open(1);
  ASSERT_NE(handle, nullptr);
  setSlotAnswer(290, 0);
  for (const SlotRow& row : slotRows()) {
    slotCalls().clear();
    UINT64 expected = row.filledAnswer == kSlotAnswer ? slotAnswer(row.slot) : row.filledAnswer;
    EXPECT_EQ(cut(row.invoke(handle), row.resultBytes), cut(expected, row.resultBytes)) << row.operation;
    ASSERT_FALSE(slotCalls().empty()) << row.operation;
    const SlotCall& call = slotCalls().back();
    EXPECT_EQ(call.slot, row.slot) << row.operation;
    if (row.slot == 290) continue;  // the replaced recorder keeps no arguments
    ASSERT_FALSE(call.arguments.empty()) << row.operation;
    EXPECT_EQ(call.arguments[0], word(handle)) << row.operation;
    std::vector<UINT64> rest(call.arguments.begin() + 1, call.arguments.end());
    EXPECT_EQ(rest, row.arguments) << row.operation;
  }
  EXPECT_EQ(OxlReleaseAdapter(handle), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ForwardersInMode, OXL_DEVICE_MODES);

}  // namespace
}  // namespace oxltest
