// Module 3's flow-director filter set-up through the offload switch,
// against the flow-director model's filter table.
#include <algorithm>
#include <vector>

#include "oxl/adapters/module3/zorbe/zorbe_fdir.h"
#include "oxl/adapters/module3/zorbe_offloads.h"
#include "oxl/device/oxl_feature_records.h"
#include "oxl/device/oxl_operations.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kInitializationFailed = OxlCodeValue(OXL_CODE_INITIALIZATION_FAILED);
constexpr UINT32 kFilters = 8191;

OXL_FLOWDIRECTOR_FILTER_INFO entry(UINT32 source, UINT32 destination, UINT16 sourcePort, UINT16 destPort,
                                   UINT8 l4Type, UINT8 queue, bool disable = false) {
  OXL_FLOWDIRECTOR_FILTER_INFO e{};
  e.FlowId.SourceIp[3] = source;
  e.FlowId.DestIp[3] = destination;
  e.FlowId.SourcePort = sourcePort;
  e.FlowId.DestPort = destPort;
  e.FlowId.VlanId = 7;  // not compared
  e.FlowId.L4Type = l4Type;
  e.RxQueue = queue;
  e.Disable = disable ? TRUE : FALSE;
  return e;
}

// The hardware flow the set-up makes of an entry (addresses and ports in
// network order).
zorbe_atr_input hardwareFlow(const OXL_FLOWDIRECTOR_FILTER_INFO& e, UINT8 flowType) {
  zorbe_atr_input in{};
  in.flow_type = flowType;
  in.src_ip[0] = __builtin_bswap32(e.FlowId.SourceIp[3]);
  in.dst_ip[0] = __builtin_bswap32(e.FlowId.DestIp[3]);
  in.src_port = __builtin_bswap16(e.FlowId.SourcePort);
  in.dst_port = __builtin_bswap16(e.FlowId.DestPort);
  return in;
}

class ZorbeFdFilters : public ZorbeModeTest {
 protected:
  OXL_ADAPTER_HANDLE openWithFilters(bool perfect, const std::vector<OXL_FLOWDIRECTOR_FILTER_INFO>& entries) {
    adapter_ = addZorbe(kQxc);
    if (startInMode() != 0u) return nullptr;
    OXL_ADAPTER_HANDLE h = open(adapter_);
    if (h != nullptr) setFilters(h, perfect, entries);
    return h;
  }
  static void setFilters(OXL_ADAPTER_HANDLE h, bool perfect, const std::vector<OXL_FLOWDIRECTOR_FILTER_INFO>& entries) {
    std::vector<OXL_FLOWDIRECTOR_FILTER_INFO> list(kFilters);
    std::copy(entries.begin(), entries.end(), list.begin());
    OXL_FLOWDIRECTOR_INFO info{};
    info.FilterInfo = list.data();
    info.NoOfFilterToInit = 0xFF;
    info.PerfectMatch = perfect ? TRUE : FALSE;
    EXPECT_EQ(OxlSetFDParams(h, &info, TRUE), 0u);
  }
  // One adapter for each mode of the flow director, the library started;
  // `each` runs on each with the list set and the flow director on.
  template <typename Each>
  void inBothModes(const std::vector<OXL_FLOWDIRECTOR_FILTER_INFO>& entries, Each each) {
    const sim::ZorbeAdapter adapters[] = {addZorbe(kQxc), addZorbe(kQxc)};
    ASSERT_EQ(startInMode(), 0u);
    for (const sim::ZorbeAdapter& a : adapters) {
      const bool perfect = &a == &adapters[0];
      SCOPED_TRACE(perfect ? "perfect" : "signature");
      adapter_ = a;
      OXL_ADAPTER_HANDLE h = open(a);
      ASSERT_NE(h, nullptr);
      setFilters(h, perfect, entries);
      ASSERT_EQ(OxlSetOffloadMode(h, OxlGetOffloadMode(h) | OXL_OFFLOAD_FLOWDIRECTOR), 0u);
      // The mode's control with packet-buffer allocation 3, initialised.
      EXPECT_EQ(a.model->registers.value(ZORBE_FDIRCTRL), perfect ? 0x4A067F3Bu : 0x4A06000Bu);
      each(h);
    }
  }
  sim::ZorbeFlowDirector& fdir() { return *adapter_.model->flowDirector; }
  static bool removed(const sim::ZorbeFlowDirector& f) {
    return std::count_if(f.commands.begin(), f.commands.end(),
                         [](UINT32 c) { return (c & ZORBE_FDIRCMD_CMD_MASK) == ZORBE_FDIRCMD_CMD_REMOVE_FLOW; }) != 0;
  }

  sim::ZorbeAdapter adapter_;
};

TEST_P(ZorbeFdFilters, PerfectFiltersGoIntoTheTableAndDisabledOnesAreRemoved) {
  const std::vector<OXL_FLOWDIRECTOR_FILTER_INFO> entries = {
      entry(0x0A000001, 0x0A000002, 0x1234, 0x5678, 0, 3),           // TCP
      entry(0x0A000003, 0x0A000004, 0x0101, 0x0202, 1, 0x7F),        // UDP to the drop queue
      entry(0, 0x0A000005, 1, 2, 2, 4),                              // no source: skipped
      entry(0x0A000009, 0x0A00000A, 9, 10, 2, 5, true),              // disabled
  };
  OXL_ADAPTER_HANDLE h = openWithFilters(true, entries);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(OxlSetOffloadMode(h, OxlGetOffloadMode(h) | OXL_OFFLOAD_FLOWDIRECTOR), 0u);
  ASSERT_EQ(fdir().filters.size(), 2u);
  struct Want {
    size_t n;
    UINT8 flowType;
    UINT32 command;
  };
  for (const Want& w : {Want{0, 2, 0x8809 | 2u << 5 | 3u << 16}, Want{1, 1, 0x8809 | 0x200 | 1u << 5 | 0x7Fu << 16}}) {
    SCOPED_TRACE(w.n);
    zorbe_atr_input flow = hardwareFlow(entries[w.n], w.flowType);
    zorbe_atr_input mask{};
    for (UINT32& word : mask.dword_stream) word = 0xFFFFFFFF;
    mask.vm_pool = 0;
    mask.vlan_id = 0;
    mask.bkt_hash = 0;
    mask.flow_type = 7;
    zorbe_atr_compute_perfect_hash_qxb(&flow, &mask);
    const auto it = fdir().filters.find(static_cast<UINT32>(w.n) << 16 | flow.bkt_hash);
    ASSERT_NE(it, fdir().filters.end());
    EXPECT_EQ(it->second.sourceIp, __builtin_bswap32(entries[w.n].FlowId.SourceIp[3]));
    EXPECT_EQ(it->second.destIp, __builtin_bswap32(entries[w.n].FlowId.DestIp[3]));
    EXPECT_EQ(it->second.ports, UINT32{entries[w.n].FlowId.DestPort} << 16 | entries[w.n].FlowId.SourcePort);
    EXPECT_EQ(it->second.vlan, 0u);
    EXPECT_EQ(it->second.command, w.command);
  }
  EXPECT_TRUE(removed(fdir()));
  // Off: the tables go.
  const unsigned clears = fdir().tableClears;
  ASSERT_EQ(OxlSetOffloadMode(h, OxlGetOffloadMode(h) & ~OXL_OFFLOAD_FLOWDIRECTOR), 0u);
  EXPECT_GT(fdir().tableClears, clears);
  EXPECT_TRUE(fdir().filters.empty());
}

TEST_P(ZorbeFdFilters, SignatureFiltersAreKeyedByTheirSignature) {
  const std::vector<OXL_FLOWDIRECTOR_FILTER_INFO> entries = {entry(0x0A000001, 0x0A000002, 0x1234, 0x5678, 1, 6)};
  OXL_ADAPTER_HANDLE h = openWithFilters(false, entries);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(_OxlZorbeSetupFDFilters(h, TRUE), 0u);
  const zorbe_atr_input flow = hardwareFlow(entries[0], 1);
  zorbe_atr_hash_dword first{}, common{};
  first.formatted.flow_type = 1;
  for (int i = 1; i < 11; ++i) common.dword ^= flow.dword_stream[i];
  const UINT32 signature = zorbe_atr_compute_sig_hash_qxb(first, common);
  ASSERT_EQ(fdir().filters.size(), 1u);
  const auto it = fdir().filters.find(signature);
  ASSERT_NE(it, fdir().filters.end());
  EXPECT_EQ(it->second.command, 0x8809 | 1u << 5 | 6u << 16);
}

// Mended: a perfect filter was removed by the hash of an all-zero mask, a
// bucket it is not in, so it stayed in the table.
TEST_P(ZorbeFdFilters, FiltersAddedThenDisabledLeaveTheTable) {
  const std::vector<OXL_FLOWDIRECTOR_FILTER_INFO> entries = {
      entry(0x0A000001, 0x0A000002, 0x1234, 0x5678, 0, 3),  // TCP
      entry(0x0A000003, 0x0A000004, 0x0101, 0x0202, 1, 4),  // UDP
      entry(0x0A000005, 0x0A000006, 0, 0, 2, 5),            // SCTP, no ports
  };
  inBothModes(entries, [&](OXL_ADAPTER_HANDLE h) {
    ASSERT_EQ(fdir().filters.size(), 3u);
    // The first and the last off, the one between kept.
    h->FDInfo.FilterInfo[0].Disable = TRUE;
    h->FDInfo.FilterInfo[2].Disable = TRUE;
    ASSERT_EQ(_OxlZorbeSetupFDFilters(h, TRUE), 0u);
    ASSERT_EQ(fdir().filters.size(), 1u);
    EXPECT_EQ(fdir().filters.begin()->second.command >> 16 & 0x7F, 4u);
    EXPECT_EQ(fdir().tableClears, 0u);
  });
}

// Mended: a queue past FDIRCMD's seven bits ran into the field beside it.
TEST_P(ZorbeFdFilters, AQueueTheCommandCannotHoldIsLeftOut) {
  const std::vector<OXL_FLOWDIRECTOR_FILTER_INFO> entries = {
      entry(0x0A000001, 0x0A000002, 0x1234, 0x5678, 0, 0x7F),  // the drop queue, the highest
      entry(0x0A000003, 0x0A000004, 0x0101, 0x0202, 1, 0x80),
      entry(0x0A000005, 0x0A000006, 0x0303, 0x0404, 0, 0xFF),
  };
  inBothModes(entries, [&](OXL_ADAPTER_HANDLE) {
    ASSERT_EQ(fdir().filters.size(), 1u);
    EXPECT_EQ(fdir().filters.begin()->second.command >> 16 & 0xFF, 0x7Fu);
    EXPECT_EQ(fdir().commands.size(), 1u);
  });
}

TEST_P(ZorbeFdFilters, NoListOrAnotherEnableValueFails) {
  adapter_ = addZorbe(kQxc);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = open(adapter_);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(_OxlZorbeSetupFDFilters(h, TRUE), kInitializationFailed);
  EXPECT_EQ(_OxlZorbeSetupFDFilters(h, 2), kInitializationFailed);
  EXPECT_TRUE(fdir().commands.empty());
}

// Mended: a flow director whose initialisation never finishes stops the
// set-up before any filter goes into a table that is not there.
TEST_P(ZorbeFdFilters, AnInitialisationThatNeverFinishesStopsTheSetUp) {
  OXL_ADAPTER_HANDLE h = openWithFilters(true, {entry(0x0A000001, 0x0A000002, 1, 2, 0, 3)});
  ASSERT_NE(h, nullptr);
  fdir().neverInitialises = true;
  EXPECT_EQ(_OxlZorbeSetupFDFilters(h, TRUE), kInitializationFailed);
  EXPECT_TRUE(fdir().filters.empty());
  EXPECT_TRUE(fdir().commands.empty());
  EXPECT_EQ(fdir().commandsWithoutTable, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeFdFilters, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
