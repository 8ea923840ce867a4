// IPsec associations and the MACsec channel of module 3 through the
// library's parameters and offload switch, against the adapter model's
// security tables and registers.
#include <array>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "oxl/adapters/module3/zorbe_security.h"
#include "oxl/device/oxl_feature_records.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_time.h"
#include "sim/models/zorbe_ipsec.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kNotEnoughSpace = OxlCodeValue(OXL_CODE_NOT_ENOUGH_SPACE);
constexpr OXL_STATUS kFeatureNotSupported = OxlCodeValue(OXL_CODE_FEATURE_NOT_SUPPORTED);

UINT32 swap(UINT32 v) { return __builtin_bswap32(v); }

// An association whose key, salt and SPI follow from n.
OXL_IPSEC_SA_INFO association(UINT32 n, std::array<UINT32, 4> address, UINT32 protocol = 0, bool ipv6 = false) {
  OXL_IPSEC_SA_INFO sa{};
  for (UINT32 k = 0; k < 4; ++k) sa.Key[k] = 0x10101010 * (k + 1) + n;
  sa.Salt = 0x5A000000 + n;
  for (UINT32 k = 0; k < 4; ++k) sa.IpAddress[k] = address[k];
  sa.SpiValue = 0x100 + n;
  sa.ProtocolType = protocol;
  sa.IpType = ipv6 ? TRUE : FALSE;
  return sa;
}
OXL_IPSEC_SA_INFO removal(OXL_IPSEC_SA_INFO sa) {
  sa.Delete = 1;
  return sa;
}

constexpr std::array<UINT32, 4> kA{0xC0A80001, 0, 0, 0};
constexpr std::array<UINT32, 4> kB{0x20010DB8, 0, 0, 1};
constexpr std::array<UINT32, 4> kD{0x0A000001, 0, 0, 0};
constexpr std::array<UINT32, 4> kE{0x0A000002, 0, 0, 0};

std::array<UINT32, 4> swapped(std::array<UINT32, 4> a) { return {swap(a[0]), swap(a[1]), swap(a[2]), swap(a[3])}; }
std::array<UINT32, 4> keyOf(const OXL_IPSEC_SA_INFO& sa) { return {sa.Key[0], sa.Key[1], sa.Key[2], sa.Key[3]}; }
sim::ZorbeTxSa txOf(const OXL_IPSEC_SA_INFO& sa) { return {keyOf(sa), sa.Salt}; }
sim::ZorbeRxKey rxKeyOf(const OXL_IPSEC_SA_INFO& sa, UINT32 mode) { return {keyOf(sa), sa.Salt, mode}; }

class ZorbeIpSecTest : public ZorbeModeTest {
 protected:
  OXL_ADAPTER_HANDLE openOne(UINT16 id = kQxb, UINT32 flags = 0) {
    adapter_ = addZorbe(id);
    if (startInMode() != 0u) return nullptr;
    return open(adapter_, flags);
  }
  // The associations into the record and IPsec switched on through the
  // offload switch (off first when it is on).
  OXL_STATUS program(OXL_ADAPTER_HANDLE h, const std::vector<OXL_IPSEC_SA_INFO>& list, bool deleteAll = false) {
    OXL_IPSEC_INFO info{};
    std::vector<OXL_IPSEC_SA_INFO> copy = list;
    info.SaInfo = copy.data();
    info.NoOfSaToInit = static_cast<UINT16>(copy.size());
    info.EnableTxIpSec = TRUE;
    info.EnableRxIpSec = TRUE;
    info.DeleteAll = deleteAll ? TRUE : FALSE;
    EXPECT_EQ(OxlSetIpSecParams(h, &info), 0u);
    return switchOn(h);
  }
  OXL_STATUS switchOn(OXL_ADAPTER_HANDLE h) {
    if (h->OffloadInfo.EnabledOffload != 0) {
      EXPECT_EQ(OxlSetOffloadMode(h, OXL_OFFLOAD_NONE), 0u);
    }
    return OxlSetOffloadMode(h, OXL_OFFLOAD_IPSEC);
  }
  sim::ZorbeIpSec& tables() { return *adapter_.model->security; }
  UINT32 reg(UINT32 offset) { return adapter_.model->registers.value(offset); }

  sim::ZorbeAdapter adapter_;
};

TEST_P(ZorbeIpSecTest, AssociationsFillTheTablesByteForByte) {
  OXL_ADAPTER_HANDLE h = openOne();
  ASSERT_NE(h, nullptr);
  const OXL_IPSEC_SA_INFO a = association(1, kA);
  const OXL_IPSEC_SA_INFO b = association(2, kA, 2);
  const OXL_IPSEC_SA_INFO c = association(3, kB, 1, true);
  // The same association twice takes the same entries.
  ASSERT_EQ(program(h, {a, b, c, a}), 0u);
  EXPECT_EQ(reg(0x08800), 0x4u);
  EXPECT_EQ(reg(0x08808), 0x15u);
  EXPECT_EQ(reg(0x08D00), 0u);
  EXPECT_EQ(reg(sim::kZorbeIpSecTxIndex) & 1, 1u);
  EXPECT_EQ(reg(sim::kZorbeIpSecRxIndex) & 1, 1u);
  const sim::ZorbeIpSec& t = tables();
  EXPECT_EQ(t.tx[0], txOf(a));
  EXPECT_EQ(t.tx[1], txOf(b));
  EXPECT_EQ(t.tx[2], txOf(c));
  EXPECT_EQ(t.tx[3], txOf(a));
  EXPECT_EQ(t.addresses[0], swapped(kA));
  EXPECT_EQ(t.addresses[1], swapped(kB));
  EXPECT_EQ(t.addresses[2], (std::array<uint32_t, 4>{}));
  EXPECT_EQ(t.spis[0], (sim::ZorbeRxSpi{swap(a.SpiValue), 0}));
  EXPECT_EQ(t.spis[1], (sim::ZorbeRxSpi{swap(b.SpiValue), 0}));
  EXPECT_EQ(t.spis[2], (sim::ZorbeRxSpi{swap(c.SpiValue), 1}));
  EXPECT_EQ(t.spis[3], sim::ZorbeRxSpi{});
  // Mode: valid, protocol non-zero, protocol 2, IPv6.
  EXPECT_EQ(t.keys[0], rxKeyOf(a, 0x01));
  EXPECT_EQ(t.keys[1], rxKeyOf(b, 0x0D));
  EXPECT_EQ(t.keys[2], rxKeyOf(c, 0x15));
  EXPECT_EQ(t.keys[3], sim::ZorbeRxKey{});
  EXPECT_EQ(_OxlGetUsedIpSecSaCount(h), 4u);
  EXPECT_EQ(OxlGetIpSecMaxSecurityAssociations(h), 1024u);
  // Off clears both enable bits.
  ASSERT_EQ(OxlSetOffloadMode(h, OXL_OFFLOAD_NONE), 0u);
  EXPECT_EQ(reg(sim::kZorbeIpSecTxIndex) & 1, 0u);
  EXPECT_EQ(reg(sim::kZorbeIpSecRxIndex) & 1, 0u);
}

TEST_P(ZorbeIpSecTest, DeletingFreesAnAddressOnlyWithItsLastAssociation) {
  OXL_ADAPTER_HANDLE h = openOne();
  ASSERT_NE(h, nullptr);
  const OXL_IPSEC_SA_INFO a = association(1, kA);
  const OXL_IPSEC_SA_INFO b = association(2, kA);
  const OXL_IPSEC_SA_INFO c = association(3, kB);
  ASSERT_EQ(program(h, {a, b, c}), 0u);
  // A later call: its new addresses go to free entries, not over A.
  const OXL_IPSEC_SA_INFO d = association(4, kD);
  const OXL_IPSEC_SA_INFO e = association(5, kE);
  ASSERT_EQ(program(h, {removal(b), removal(c), d, e}), 0u);
  const sim::ZorbeIpSec& t = tables();
  EXPECT_EQ(t.addresses[0], swapped(kA));  // a still refers to it
  EXPECT_EQ(t.addresses[1], swapped(kD));  // c's, freed and taken again
  EXPECT_EQ(t.addresses[2], swapped(kE));
  EXPECT_EQ(t.spis[0], (sim::ZorbeRxSpi{swap(a.SpiValue), 0}));
  EXPECT_EQ(t.keys[0], rxKeyOf(a, 0x01));
  // b's and c's SPI entries were cleared: d takes c's, which still names
  // its address entry, e the first free one.
  EXPECT_EQ(t.spis[2], (sim::ZorbeRxSpi{swap(d.SpiValue), 1}));
  EXPECT_EQ(t.keys[2], rxKeyOf(d, 0x01));
  EXPECT_EQ(t.spis[1], (sim::ZorbeRxSpi{swap(e.SpiValue), 2}));
  EXPECT_EQ(t.keys[1], rxKeyOf(e, 0x01));
  EXPECT_EQ(t.tx[0], sim::ZorbeTxSa{});
  EXPECT_EQ(t.tx[1], sim::ZorbeTxSa{});
  // The deleted associations are wiped in the record.
  const OXL_IPSEC_SA_INFO none{};
  EXPECT_EQ(std::memcmp(&h->IpSecInfo.SaInfo[0], &none, sizeof none), 0);
  EXPECT_EQ(std::memcmp(&h->IpSecInfo.SaInfo[1], &none, sizeof none), 0);
  // b again, no longer there: A keeps its entry for a.
  ASSERT_EQ(program(h, {removal(b)}), 0u);
  EXPECT_EQ(t.addresses[0], swapped(kA));
  EXPECT_EQ(t.spis[0], (sim::ZorbeRxSpi{swap(a.SpiValue), 0}));
  EXPECT_EQ(t.keys[0], rxKeyOf(a, 0x01));
  // Deleting a's the last of A frees it.
  ASSERT_EQ(program(h, {removal(a)}), 0u);
  EXPECT_EQ(t.addresses[0], (std::array<uint32_t, 4>{}));
  EXPECT_EQ(t.spis[0].spi, 0u);
  EXPECT_EQ(t.keys[0], sim::ZorbeRxKey{});
}

// Mended: the address of an association that found no free SPI entry kept
// its IP entry, which no later address could take before a delete-all.
TEST_P(ZorbeIpSecTest, AnAddressWithoutAFreeSpiEntryIsFreedAgain) {
  OXL_ADAPTER_HANDLE h = openOne();
  ASSERT_NE(h, nullptr);
  // Every SPI entry held by associations of A, in IP entry 3.
  sim::ZorbeIpSec& t = tables();
  t.addresses[3] = swapped(kA);
  for (UINT32 i = 0; i < sim::kZorbeIpSecEntries; ++i) t.spis[i] = {swap(0x1000 + i), 3};
  const auto spis = t.spis;
  const OXL_IPSEC_SA_INFO b = association(1, kB);
  EXPECT_EQ(program(h, {b}), kNotEnoughSpace);
  EXPECT_EQ(t.addresses[0], (std::array<uint32_t, 4>{}));
  EXPECT_EQ(t.spis, spis);
  EXPECT_EQ(t.keys[0], sim::ZorbeRxKey{});
  // One SPI entry free again: the next new address takes the first IP entry.
  t.spis[5] = {};
  const OXL_IPSEC_SA_INFO d = association(2, kD);
  ASSERT_EQ(program(h, {d}), 0u);
  EXPECT_EQ(t.addresses[0], swapped(kD));
  EXPECT_EQ(t.addresses[1], (std::array<uint32_t, 4>{}));
  EXPECT_EQ(t.spis[5], (sim::ZorbeRxSpi{swap(d.SpiValue), 0}));
  EXPECT_EQ(t.keys[5], rxKeyOf(d, 0x01));
}

TEST_P(ZorbeIpSecTest, DeleteAllClearsEveryTableAndAnEmptyListProgramsNothingMore) {
  OXL_ADAPTER_HANDLE h = openOne();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(program(h, {association(1, kA), association(2, kB)}), 0u);
  sim::ZorbeIpSec& t = tables();
  t.txStores = 0;
  t.rxStores = 0;
  ASSERT_EQ(program(h, {OXL_IPSEC_SA_INFO{}}, true), 0u);
  EXPECT_EQ(t.txStores, 1024u);
  EXPECT_EQ(t.rxStores, 128u + 2 * 1024u);
  for (UINT32 i = 0; i < 2; ++i) {
    EXPECT_EQ(t.tx[i], sim::ZorbeTxSa{});
    EXPECT_EQ(t.addresses[i], (std::array<uint32_t, 4>{}));
    EXPECT_EQ(t.spis[i].spi, 0u);
    EXPECT_EQ(t.keys[i], sim::ZorbeRxKey{});
  }
  // Without delete-all, an empty list stores nothing.
  t.txStores = 0;
  t.rxStores = 0;
  ASSERT_EQ(program(h, {OXL_IPSEC_SA_INFO{}}), 0u);
  EXPECT_EQ(t.txStores + t.rxStores, 0u);
  EXPECT_EQ(reg(sim::kZorbeIpSecRxIndex) & 1, 1u);
}

TEST_P(ZorbeIpSecTest, NoArrayNoGenerationAndDescriptorOnly) {
  OXL_ADAPTER_HANDLE h = openOne();
  ASSERT_NE(h, nullptr);
  // Opened without the driver flag: no defaults, no array.
  ASSERT_EQ(h->IpSecInfo.SaInfo, nullptr);
  EXPECT_EQ(_OxlGetUsedIpSecSaCount(h), 0u);
  ASSERT_EQ(switchOn(h), 0u);
  EXPECT_EQ(reg(0x08800), 0x4u);
  EXPECT_EQ(tables().txStores + tables().rxStores, 0u);
  h->IpSecInfo.DescriptorOnly = TRUE;
  h->IpSecInfo.EnableTxIpSec = TRUE;
  ASSERT_EQ(switchOn(h), 0u);
  EXPECT_EQ(reg(sim::kZorbeIpSecTxIndex) & 1, 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeIpSecTest, OXL_ALL_MODES);

using ZorbeIpSecLimits = ZorbeTest;

TEST_F(ZorbeIpSecLimits, AFullAddressTableWritesNothing) {
  sim::ZorbeAdapter a = addZorbe(kQxc);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE h = open(a);
  ASSERT_NE(h, nullptr);
  std::vector<OXL_IPSEC_SA_INFO> list;
  for (UINT32 i = 0; i < 129; ++i) list.push_back(association(i, {0x0B000001 + i, 0, 0, 0}));
  OXL_IPSEC_INFO info{};
  info.SaInfo = list.data();
  info.NoOfSaToInit = static_cast<UINT16>(list.size());
  ASSERT_EQ(OxlSetIpSecParams(h, &info), 0u);
  EXPECT_EQ(OxlSetOffloadMode(h, OXL_OFFLOAD_IPSEC), kNotEnoughSpace);
  const sim::ZorbeIpSec& t = *a.model->security;
  for (UINT32 i = 0; i < 128; ++i) {
    ASSERT_EQ(t.addresses[i][0], swap(0x0B000001 + i)) << i;
    ASSERT_EQ(t.spis[i], (sim::ZorbeRxSpi{swap(list[i].SpiValue), i})) << i;
  }
  // The 129th: its transmit entry only, no receive entry anywhere.
  EXPECT_EQ(t.tx[128], txOf(list[128]));
  EXPECT_EQ(t.spis[128], sim::ZorbeRxSpi{});
  EXPECT_EQ(t.keys[128], sim::ZorbeRxKey{});
  EXPECT_EQ(t.keys[0], rxKeyOf(list[0], 0x01));
}

// A transmit store that never finishes is waited for 10000 polls 10 us
// apart, logged, and the set-up carries on to the receive tables.
TEST_F(ZorbeIpSecLimits, AStoreThatNeverFinishesIsWaitedForLoggedAndPassedBy) {
  const sim::ZorbeAdapter adapters[] = {addZorbe(kQxc), addZorbe(kQxc)};
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OxlEnableDebugPrint(0x20);
  adapters[1].model->security->txCommandsStall = true;
  OXL_IPSEC_SA_INFO sa = association(1, kA);
  uint64_t took[2] = {};
  for (size_t i = 0; i < 2; ++i) {
    OXL_ADAPTER_HANDLE h = open(adapters[i]);
    ASSERT_NE(h, nullptr);
    OXL_IPSEC_INFO info{};
    info.SaInfo = &sa;
    info.NoOfSaToInit = 1;
    ASSERT_EQ(OxlSetIpSecParams(h, &info), 0u);
    const uint64_t start = machine.clock().now();
    EXPECT_EQ(OxlSetOffloadMode(h, OXL_OFFLOAD_IPSEC), 0u);
    took[i] = machine.clock().now() - start;
    EXPECT_EQ(adapters[i].model->security->keys[0], rxKeyOf(sa, 0x01)) << i;
  }
  // The polls' register reads take their own time on top.
  EXPECT_GE(took[1] - took[0], 100 * sim::kMillisecond);
  EXPECT_LT(took[1] - took[0], 120 * sim::kMillisecond);
  EXPECT_EQ(occurrences(driverLog(), "Write Incomplete in OxlIpSecStoreTxSaTableEntry function\n"), 1u);
}

TEST_F(ZorbeIpSecLimits, TheWalkEndsAtTheAdaptersCountAndQxaRefuses) {
  sim::ZorbeAdapter a = addZorbe(kQxd);
  sim::ZorbeAdapter first = addZorbe(kQxa);
  ASSERT_EQ(startIn(Mode::Driver), 0u);
  OXL_ADAPTER_HANDLE h = open(a);
  OXL_ADAPTER_HANDLE qxa = open(first);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(qxa, nullptr);
  // Every row has a key: the walk stops at row 1024, the array's end.
  std::vector<OXL_IPSEC_SA_INFO> list;
  for (UINT32 i = 0; i < 1024; ++i) list.push_back(removal(association(i, {0x0C000000 + i, 0, 0, 0})));
  OXL_IPSEC_INFO info{};
  info.SaInfo = list.data();
  info.NoOfSaToInit = 1024;
  ASSERT_EQ(OxlSetIpSecParams(h, &info), 0u);
  EXPECT_EQ(_OxlGetUsedIpSecSaCount(h), 1024u);
  a.model->security->txStores = 0;
  ASSERT_EQ(OxlSetOffloadMode(h, OXL_OFFLOAD_IPSEC), 0u);
  EXPECT_EQ(a.model->security->txStores, 1024u);
  EXPECT_EQ(_OxlZorbeGetIpSecMaxSaCount(qxa), 0u);
  EXPECT_EQ(_OxlZorbeSetupIpSecOffload(qxa, FALSE, TRUE), kFeatureNotSupported);
  EXPECT_EQ(_OxlZorbeSetupIpSecOffload(qxa, FALSE, FALSE), 0u);
}

// ---- MACsec

struct MacSecRegisters {
  UINT32 tx, txSciLow, txSciHigh, txSa, txPn0, rx, rxSciLow, rxSciHigh, rxSa, rxSa0, rxPn0;
  std::array<UINT32, 4> txKey, rxKey;
  bool operator==(const MacSecRegisters&) const = default;
};

MacSecRegisters macSecRegisters(const sim::NicRegisters& r) {
  MacSecRegisters m{r.value(0x08A04), r.value(0x08A08), r.value(0x08A0C), r.value(0x08A10), r.value(0x08A14),
                    r.value(0x08F04), r.value(0x08F08), r.value(0x08F0C), r.value(0x08F10), r.value(0x08F14),
                    r.value(0x08F18), {}, {}};
  for (UINT32 k = 0; k < 4; ++k) {
    m.txKey[k] = r.value(0x08A1C + 4 * k);
    m.rxKey[k] = r.value(0x08F20 + 4 * k);
  }
  return m;
}

using ZorbeMacSec = ZorbeModeTest;

TEST_P(ZorbeMacSec, DefaultsAndSetUpWithAndWithoutTheTestKey) {
  struct Case {
    const char* what;
    bool allowed;
    UINT32 tx, rx;
    std::array<UINT32, 4> key;
  };
  const std::array<UINT32, 4> testKey = {OxlMacSecTestKey.Word[0], OxlMacSecTestKey.Word[1], OxlMacSecTestKey.Word[2],
                                         OxlMacSecTestKey.Word[3]};
  const Case cases[] = {
      {"test key not allowed: zero keys, both modes 0", false, 0x00FFFF20, 0x80, {}},
      {"test key allowed: the key, both modes 2", true, 0x00FFFF22, 0x88, testKey},
  };
  std::vector<sim::ZorbeAdapter> adapters = {addZorbe(kQxb), addZorbe(kQxd)};
  ASSERT_EQ(startInMode(), 0u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE h = open(adapters[i]);
    ASSERT_NE(h, nullptr);
    UINT8 mac[6] = {};
    ASSERT_EQ(OxlReadAdapterMacAddress(h, mac), 0u);
    const UINT32 low = mac[0] | mac[1] << 8 | mac[2] << 16 | static_cast<UINT32>(mac[3]) << 24;
    const UINT32 high = mac[4] | mac[5] << 8;
    OxlAllowIpSecTestKey(c.allowed ? TRUE : FALSE);
    ASSERT_EQ(_OxlZorbeSetupMacSecOffload(h, TRUE, TRUE), 0u);
    OxlAllowIpSecTestKey(FALSE);
    const OXL_MACSEC_INFO& m = h->MacSecInfo;
    EXPECT_EQ(m.EnableTxMacSec, c.allowed ? 2u : 0u);
    EXPECT_EQ(m.EnableRxMacSecMode, c.allowed ? 2u : 0u);
    EXPECT_EQ(m.RxSciLow, low);
    EXPECT_EQ(m.RxSciHigh, high);
    const MacSecRegisters expected{c.tx, low, high, 0x8, 0x01000000, c.rx, low, high, 0x4, 1, 0x01000000, c.key, c.key};
    const sim::NicRegisters& r = adapters[i].model->registers;
    EXPECT_EQ(macSecRegisters(r), expected);
    EXPECT_EQ(r.value(0x08800), 0u);
    EXPECT_EQ(r.value(0x08D00), 0u);
    // Again through the offload switch: the record's threshold and the
    // register stay as they were.
    ASSERT_EQ(OxlSetOffloadMode(h, OXL_OFFLOAD_MACSEC), 0u);
    EXPECT_EQ(m.TxPnThreshold, 0xFFFFFFu);
    EXPECT_EQ(macSecRegisters(r), expected);
  }
}

// A record of the caller's own: every field lands in its bits, each key in
// its direction's registers; the receive control keeps its other bits.
TEST_P(ZorbeMacSec, ARecordsOwnValuesReachTheirBits) {
  sim::ZorbeAdapter a = addZorbe(kQxc);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = open(a);
  ASSERT_NE(h, nullptr);
  UINT8 mac[6] = {};
  ASSERT_EQ(OxlReadAdapterMacAddress(h, mac), 0u);
  const UINT32 low = mac[0] | mac[1] << 8 | mac[2] << 16 | static_cast<UINT32>(mac[3]) << 24;
  const UINT32 high = mac[4] | mac[5] << 8;
  OXL_MACSEC_INFO m{};
  m.EnableTxMacSec = 1;
  m.IncludeSci = FALSE;
  m.TxPnThreshold = 0x123456;
  m.TxSaSelect = 2;
  m.TxSaPn0 = 0x11223344;
  m.TxKey0 = {{0x01010101, 0x02020202, 0x03030303, 0x04040404}};
  m.EnableRxMacSecMode = 3;
  m.PostLinkSecHdr = TRUE;
  m.RxReplayProtectEnable = FALSE;
  m.RxSciLow = 0xAABBCCDD;
  m.RxSciHigh = 0x1122;
  m.RxPortIdentifier = 0x33;
  m.RxAnValue[0] = 2;
  m.RxSaSelect = 2;
  m.RxKey0 = {{0x05050505, 0x06060606, 0x07070707, 0x08080808}};
  ASSERT_EQ(OxlSetMacSecParams(h, &m), 0u);
  sim::NicRegisters& r = a.model->registers;
  r.set(0x08F04, 0x1B0);
  ASSERT_EQ(OxlSetOffloadMode(h, OXL_OFFLOAD_MACSEC), 0u);
  // Transmit: mode 1, no SCI, the threshold without its low byte; SA
  // select 2; the packet number byte-swapped. Receive: mode 3 with the
  // post-LinkSec header, no replay protection, bit 8 kept, bits 4-5 cleared.
  const MacSecRegisters expected{0x00123401,
                                 low,
                                 high,
                                 0x18,
                                 0x44332211,
                                 0x14C,
                                 0xAABBCCDD,
                                 0x00331122,
                                 0x2,
                                 1,
                                 0x01000000,
                                 {0x01010101, 0x02020202, 0x03030303, 0x04040404},
                                 {0x05050505, 0x06060606, 0x07070707, 0x08080808}};
  EXPECT_EQ(macSecRegisters(r), expected);
}

TEST_P(ZorbeMacSec, KeysStayOutOfTheLogAndQxaRefuses) {
  sim::ZorbeAdapter a = addZorbe(kQxc);
  sim::ZorbeAdapter first = addZorbe(kQxa);
  ASSERT_EQ(startInMode(), 0u);
  OXL_ADAPTER_HANDLE h = open(a);
  OXL_ADAPTER_HANDLE qxa = open(first);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(qxa, nullptr);
  ASSERT_EQ(OxlDebugPrintOpenFile("security.txt"), 0u);
  OxlEnableDebugPrint(0x1E);      // the set-ups' texts and every MAC register write
  OxlGetTimeStampsPerMillisecond();  // the log's clock calibrates once, in virtual time
  OxlAllowIpSecTestKey(TRUE);
  ASSERT_EQ(_OxlZorbeSetupMacSecOffload(h, TRUE, TRUE), 0u);
  const OXL_IPSEC_SA_INFO sa = association(7, kA);
  OXL_IPSEC_INFO info{};
  OXL_IPSEC_SA_INFO list[1] = {sa};
  info.SaInfo = list;
  info.NoOfSaToInit = 1;
  ASSERT_EQ(OxlSetIpSecParams(h, &info), 0u);
  ASSERT_EQ(_OxlZorbeSetupIpSecOffload(h, FALSE, TRUE), 0u);
  OxlAllowIpSecTestKey(FALSE);
  OxlEnableDebugPrint(0);
  OxlDebugPrintCloseFile();
  const std::string log = workFile("security.txt");
  EXPECT_NE(log.find("LinkSec initialization complete."), std::string::npos);
  EXPECT_NE(log.find("IpSec initialization complete."), std::string::npos);
  EXPECT_NE(log.find("offset 0x00008a04"), std::string::npos);
  char word[16];
  for (UINT32 k : {OxlMacSecTestKey.Word[0], OxlMacSecTestKey.Word[1], OxlMacSecTestKey.Word[2],
                   OxlMacSecTestKey.Word[3], sa.Key[0], sa.Key[1], sa.Key[2], sa.Key[3], sa.Salt}) {
    std::snprintf(word, sizeof word, "%08x", k);
    EXPECT_EQ(log.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(_OxlZorbeSetupMacSecOffload(qxa, FALSE, TRUE), kFeatureNotSupported);
  EXPECT_EQ(_OxlZorbeSetupMacSecOffload(qxa, FALSE, FALSE), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeMacSec, OXL_ALL_MODES);

}  // namespace
}  // namespace oxltest
