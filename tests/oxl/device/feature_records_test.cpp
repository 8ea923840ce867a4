// The feature parameter records: copies bounded by both arrays, the record's
// own arrays, and the generated entries that no filter matches.
#include <cstring>

#include "oxl/device/oxl_feature_records.h"
#include "tests/oxl/device/device_test.h"

namespace oxltest {
namespace {

// The record setters and getters run against an adapter opened from a simulated card. SetUp
// installs the card hook before open(), so the two count slots are present when the handle is
// made, and gives them their answers afterwards. The tests write through a setter, then look
// either at the record inside the handle or at what the matching getter hands back.
class Records : public DeviceTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(startDriverless(), 0u);
    cardModule().fill = [](OXL_ADAPTER_STRUCTURE& record) {
      fillSlot(record.NdiFunctions, 159);  // filter counts
      fillSlot(record.NdiFunctions, 197);  // association count
    };
    handle = open(0);
    ASSERT_NE(handle, nullptr);
    // Eight filters and four associations are the room the module reports. The association test
    // depends on the four, because it reads SaInfo[3] after giving two entries.
    setSlotAnswer(159, 8);
    setSlotAnswer(197, 4);
  }
  void TearDown() override {
    // The adapter is released before the base class takes its fixture down. GoogleTest runs
    // TearDown after a failed assertion in SetUp too, so the handle can still be nullptr here.
    OxlReleaseAdapter(handle);
    DeviceTest::TearDown();
  }
  OXL_ADAPTER_HANDLE handle = nullptr;
};

TEST_F(Records, PlainRecordsAreCopiedWhole) {
  OXL_TSO_INFO tso{1448};
  EXPECT_EQ(OxlSetTsoParams(handle, &tso), 0u);
  OXL_TSO_INFO readTso{};
  EXPECT_EQ(OxlGetTsoParams(handle, &readTso), 0u);
  EXPECT_EQ(readTso.Mss, 1448u);
  OXL_RSS_INFO rss{TRUE, 4, 0x3F};
  EXPECT_EQ(OxlSetRssParams(handle, &rss), 0u);
  EXPECT_EQ(handle->RssInfo.NoOfRssQueuesPerPool, 4u);
  OXL_MACSEC_INFO macsec{};
  macsec.TxKey0 = {{1, 2, 3, 4}};
  macsec.RxPortIdentifier = 9;
  EXPECT_EQ(OxlSetMacSecParams(handle, &macsec), 0u);
  OXL_MACSEC_INFO readMacsec{};
  EXPECT_EQ(OxlGetMacSecParams(handle, &readMacsec), 0u);
  // The last key word and a field outside the key are checked, so a copy that stops early shows.
  EXPECT_EQ(readMacsec.TxKey0.Word[3], 4u);
  EXPECT_EQ(readMacsec.RxPortIdentifier, 9u);
  // A null handle and a null record give the same status, 1, in setters and getters alike.
  EXPECT_EQ(OxlSetTsoParams(nullptr, &tso), 1u);
  EXPECT_EQ(OxlGetTsoParams(handle, nullptr), 1u);
  EXPECT_EQ(OxlSetRssParams(handle, nullptr), 1u);
  EXPECT_EQ(OxlGetMacSecParams(nullptr, &macsec), 1u);
}

TEST_F(Records, AssociationsAreCopiedNoFurtherThanEitherArrayHolds) {
  std::vector<OXL_IPSEC_SA_INFO> given(2);
  given[0].SpiValue = 10;
  given[0].Key[0] = 0xAAAA;
  given[1].SpiValue = 11;
  OXL_IPSEC_INFO info{};
  info.SaInfo = given.data();
  info.NoOfSaToInit = 2;
  info.EnableTxIpSec = TRUE;
  EXPECT_EQ(OxlSetIpSecParams(handle, &info), 0u);
  // This is a reference into the handle, so the later sets are visible through it without fetching
  // the record again.
  const OXL_IPSEC_INFO& record = handle->IpSecInfo;
  ASSERT_NE(record.SaInfo, nullptr);
  EXPECT_NE(record.SaInfo, given.data());  // the record keeps its own four entries
  EXPECT_EQ(record.SaInfo[1].SpiValue, 11u);
  EXPECT_EQ(record.SaInfo[3].SpiValue, 0u);
  EXPECT_TRUE(record.EnableTxIpSec);

  // A caller with room for one gets one, and keeps its own pointer.
  std::vector<OXL_IPSEC_SA_INFO> room(1);
  OXL_IPSEC_INFO out{};
  out.SaInfo = room.data();
  out.NoOfSaToInit = 1;
  EXPECT_EQ(OxlGetIpSecParams(handle, &out), 0u);
  EXPECT_EQ(out.SaInfo, room.data());
  EXPECT_EQ(room[0].SpiValue, 10u);
  // The count bounds the copy on the way in and is overwritten with the record's own on the way
  // out: 1 becomes 2 although one entry was copied. A caller reusing the structure has to set it
  // again.
  EXPECT_EQ(out.NoOfSaToInit, 2);  // the record's parameters
  EXPECT_TRUE(out.EnableTxIpSec);

  // Fewer associations the next time: the old keys past them are wiped.
  info.NoOfSaToInit = 1;
  given[0].SpiValue = 20;
  // One entry is given this time, so entry 0 goes from 10 to 20 and entry 1 from 11 to 0.
  EXPECT_EQ(OxlSetIpSecParams(handle, &info), 0u);
  EXPECT_EQ(record.SaInfo[0].SpiValue, 20u);
  EXPECT_EQ(record.SaInfo[1].SpiValue, 0u);
  // Parameters without associations leave the entries alone.
  info.SaInfo = nullptr;
  EXPECT_EQ(OxlSetIpSecParams(handle, &info), 0u);
  EXPECT_EQ(record.SaInfo[0].SpiValue, 20u);
  EXPECT_EQ(OxlSetIpSecParams(handle, nullptr), 1u);
  EXPECT_EQ(OxlGetIpSecParams(nullptr, &out), 1u);
}

TEST_F(Records, TupleFiltersGetTenEntriesThatNoFilterMatches) {
  std::vector<OXL_5TUPLE_FILTER_INFO> filters(2);
  filters[0].SourcePort = 1000;
  filters[1].DestIpaddress = 5;
  OXL_5TUPLE_INFO info{};
  info.FilterInfo = filters.data();
  info.NoOfFilterToInit = 2;
  info.DefaultQueue[1] = 3;
  info.DoNotMatchFilter[4].RxQueue = 6;  // kept where the generation does not write
  EXPECT_EQ(OxlSetTupleParams(handle, &info, TRUE), 0u);
  const OXL_5TUPLE_INFO& record = handle->FiveTupleInfo;
  ASSERT_NE(record.FilterInfo, nullptr);
  EXPECT_EQ(record.FilterInfo[0].SourcePort, 1000);
  EXPECT_EQ(record.DefaultQueue[1], 3u);
  // Each pair is a source and a destination value, used for the ports and the addresses alike.
  // Neither given filter uses one of these numbers, so the list starts at its first pair, 31 and
  // 37.
  const UINT16 expected[][2] = {{31, 37}, {67, 71}, {101, 103}, {133, 137}, {167, 169},
                                {199, 203}, {233, 239}, {269, 241}, {271, 277}, {307, 311}};
  for (UINT32 j = 0; j < OXL_DONOT_MATCH_FILTERS; ++j) {
    const OXL_5TUPLE_FILTER_INFO& e = record.DoNotMatchFilter[j];
    EXPECT_EQ(e.SourcePort, expected[j][0]) << j;
    EXPECT_EQ(e.DestPort, expected[j][1]) << j;
    EXPECT_EQ(e.SourceIpaddress, expected[j][0]) << j;
    EXPECT_EQ(e.DestIpaddress, expected[j][1]) << j;
    EXPECT_EQ(e.ProtocolType, j % 3) << j;
  }
  EXPECT_EQ(record.DoNotMatchFilter[4].RxQueue, 6);

  // A filter on port 67 takes candidate 1 out; newer MACs get protocol 0.
  filters[0].SourcePort = 67;
  handle->OxlMacType = 0x40;
  // Port 67 rules out the pair 67/71, so the later pairs move up: entry 0 stays 31/37 and entry 1
  // becomes 101/103. Entry 2 had protocol 2 % 3 = 2 before the MAC type changed.
  EXPECT_EQ(OxlSetTupleParams(handle, &info, TRUE), 0u);
  EXPECT_EQ(record.DoNotMatchFilter[1].SourcePort, 101);
  EXPECT_EQ(record.DoNotMatchFilter[2].ProtocolType, 0);

  std::vector<OXL_5TUPLE_FILTER_INFO> room(1);
  OXL_5TUPLE_INFO out{};
  out.FilterInfo = room.data();
  out.NoOfFilterToInit = 1;
  EXPECT_EQ(OxlGet5TupleParams(handle, &out), 0u);
  EXPECT_EQ(room[0].SourcePort, 67);
  EXPECT_EQ(out.DoNotMatchFilter[0].SourcePort, 31);

  info.FilterInfo = nullptr;
  // With the copy requested, a null filter array is refused, whereas the association setter
  // accepts a null array.
  EXPECT_EQ(OxlSetTupleParams(handle, &info, TRUE), 1u);
  EXPECT_EQ(OxlSetTupleParams(nullptr, &info, FALSE), 1u);
}

TEST_F(Records, WithoutCopyOnlyTheParametersAreStored) {
  OXL_FLOWDIRECTOR_INFO info{};
  info.DropQueue = 12;
  // FALSE skips both the filter array and the generated entries, so entry 0 keeps port 0.
  EXPECT_EQ(OxlSetFDParams(handle, &info, FALSE), 0u);
  EXPECT_EQ(handle->FDInfo.DropQueue, 12u);
  EXPECT_EQ(handle->FDInfo.FilterInfo, nullptr);
  EXPECT_EQ(handle->FDInfo.DoNotMatchFilter[0].FlowId.SourcePort, 0);
}

TEST_F(Records, FlowDirectorEntriesUseTheLastAddressWords) {
  std::vector<OXL_FLOWDIRECTOR_FILTER_INFO> filters(1);
  filters[0].FlowId.SourceIp[0] = 31;  // compared with the first address word
  OXL_FLOWDIRECTOR_INFO info{};
  info.FilterInfo = filters.data();
  info.NoOfFilterToInit = 1;
  // The given address word 31 rules out the pair 31/37, which makes 67/71 the first entry. The
  // comparison looks at word 0, but the generated addresses are stored in word 3.
  EXPECT_EQ(OxlSetFDParams(handle, &info, TRUE), 0u);
  const OXL_FLOWDIRECTOR_FILTER_INFO& first = handle->FDInfo.DoNotMatchFilter[0];
  EXPECT_EQ(first.FlowId.SourcePort, 67);
  EXPECT_EQ(first.FlowId.DestPort, 71);
  EXPECT_EQ(first.FlowId.SourceIp[3], 67u);
  EXPECT_EQ(first.FlowId.DestIp[3], 71u);
  EXPECT_EQ(first.FlowId.SourceIp[0], 0u);
  EXPECT_EQ(first.FlowId.VlanId, 1);
  EXPECT_EQ(first.FlowId.FlexBytes, 0x800);
  EXPECT_EQ(handle->FDInfo.DoNotMatchFilter[5].FlowId.L4Type, 2);
  OXL_FLOWDIRECTOR_INFO out{};
  std::vector<OXL_FLOWDIRECTOR_FILTER_INFO> room(1);
  out.FilterInfo = room.data();
  out.NoOfFilterToInit = 1;
  EXPECT_EQ(OxlGetFDParams(handle, &out), 0u);
  EXPECT_EQ(room[0].FlowId.SourceIp[0], 31u);
}

}  // namespace
}  // namespace oxltest
