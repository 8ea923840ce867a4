// Module 0's offload set-ups against the simulated registers and security
// tables: IPsec associations added, deleted and refused, IPsec switched on
// and off through the offload switch, MACsec with and without the test key
// (and none of its key in the log), the CM tag, the 5-tuple filters and
// their defaults, RSS for 8 and 2 queues and with VMDq on, the Ethernet-type
// filter, the MAC-address-on-queue test and the packet context.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxm_offloads.h"
#include "oxl/adapters/module0/gxm_txrx.h"
#include "oxl/device/oxl_feature_records.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"
#include "tests/oxl/adapters/module0/chipset_test.h"

namespace oxltest {
namespace {

const OXL_STATUS kNotSupported = OxlCodeValue(OXL_CODE_FEATURE_NOT_SUPPORTED);
const OXL_STATUS kNotImplemented = OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED);
const OXL_STATUS kTimeout = OxlCodeValue(OXL_CODE_TIMEOUT_ERROR);
const OXL_STATUS kInitFailed = OxlCodeValue(OXL_CODE_INITIALIZATION_FAILED);

constexpr OXL_REGISTER kCtrlExt = 0x00018;
// Bit 13 goes on with RSS and off again with it.
constexpr OXL_REGISTER kRxChecksum = 0x05000;
constexpr OXL_REGISTER kMrqc = 0x05818;
// Bits 0 and 1 are the two enables and bit 2 is delete-all: 0x3 is both directions on, 0x7 the
// same with delete-all, and 0x4 what remains after switching off.
constexpr OXL_REGISTER kIpSecControl = 0x0B430;

// Fixture for the offload set-ups. A test opens its functions, fills the adapter's record or lets
// the set-up take defaults, calls the set-up, and then reads the simulated registers and tables.
// Handle i, devices[i] and regs(i) belong to the same function. That holds for one openEach call
// per test, since a second call would append to devices while its options start again at index 0.
class Offloads : public ChipsetTest {
 protected:
  // Functions of the given types side by side, opened driverless without
  // hardware initialisation, their supported offloads known.
  std::vector<OXL_ADAPTER_HANDLE> openEach(std::vector<sim::GxnOptions> options) {
    for (size_t i = 0; i < options.size(); ++i) {
      // Only the bus and function are taken from the placed options. Everything else the caller
      // set, such as a stuck IPsec table or a special device ID, stays in force.
      const sim::GxnOptions placed = gxnAt(i, options[i].type);
      options[i].bus = placed.bus;
      options[i].function = placed.function;
      devices.push_back(addGxn(options[i]));
    }
    EXPECT_EQ(startIn(Mode::Driverless), 0u);
    std::vector<OXL_ADAPTER_HANDLE> handles;
    for (size_t i = 0; i < devices.size(); ++i) {
      const bool chipset = sim::gxnChipsetLanType(options[i].type);
      handles.push_back(chipset ? openChipset(devices[i]) : openGxn(devices[i]));
      // A null handle is still stored, so that later handles keep the index of their device; it
      // only misses the capability set-up.
      EXPECT_NE(handles.back(), nullptr);
      if (handles.back() != nullptr) _OxlGxmInitializeOffloadCapabilities(handles.back());
    }
    return handles;
  }
  OXL_ADAPTER_HANDLE openOne(unsigned type) { return openEach({gxnOf(type)})[0]; }
  sim::NicRegisters& regs(size_t i = 0) { return *devices[i].adapter.registers; }
  std::vector<sim::GxnDevice> devices;
};

// ---- IPsec

OXL_IPSEC_SA_INFO association(UINT32 seed, UINT8 remove = 0, UINT32 protocol = 0, BOOLEAN ipv6 = FALSE) {
  // Each seed gives recognisable values: association(1) has key words 0xC0DE0100 to 0xC0DE0103,
  // salt 0x5A000001, first address word 0x0A000001 and SPI 0x00010001. Seeds up to 0xFF stay clear
  // of the fixed upper half of the key words.
  OXL_IPSEC_SA_INFO sa{};
  for (UINT32 k = 0; k < 4; ++k) sa.Key[k] = 0xC0DE0000 | seed << 8 | k;
  sa.Salt = 0x5A000000 | seed;
  sa.IpAddress[0] = 0x0A000000 | seed;
  sa.IpAddress[3] = 0x11223344;
  sa.SpiValue = 0x00010000 | seed;
  sa.ProtocolType = protocol;
  sa.IpType = ipv6;
  // Not a plain flag: 0 adds the association, 1 deletes it, and 2 rewrites the transmit entry
  // while leaving the receive table alone.
  sa.Delete = remove;
  return sa;
}

// Stores the associations in the adapter's record and then programs them, returning the status of
// the programming. The vector is gone when this returns, yet tests go on reading
// h->IpSecInfo.SaInfo, so the record must not point into it.
OXL_STATUS installAndEnable(OXL_ADAPTER_HANDLE h, std::vector<OXL_IPSEC_SA_INFO> sas, BOOLEAN deleteAll = FALSE) {
  OXL_IPSEC_INFO info{};
  info.SaInfo = sas.data();
  info.NoOfSaToInit = static_cast<UINT16>(sas.size());
  info.EnableTxIpSec = TRUE;
  info.EnableRxIpSec = TRUE;
  info.DeleteAll = deleteAll;
  EXPECT_EQ(OxlSetIpSecParams(h, &info), 0u);
  // The first switch asks for the built-in defaults and the second for enabling. FALSE, TRUE
  // therefore programs exactly what was just stored.
  return _OxlGxmSetupIpSecOffload(h, FALSE, TRUE);
}

// The receive table holds the SPI and addresses in the opposite byte order from the record: SPI
// 0x00010001 is expected as 0x01000100.
UINT32 swapped(UINT32 v) { return __builtin_bswap32(v); }

TEST_F(Offloads, IpSecAddsEachAssociationToBothTablesByteForByte) {
  OXL_ADAPTER_HANDLE h = openOne(gxn_qebb);
  const std::vector<OXL_IPSEC_SA_INFO> sas = {association(1), association(2, 0, 1), association(3, 0, 2, TRUE)};
  ASSERT_EQ(installAndEnable(h, sas), 0u);
  const sim::GxnIpSecTables& t = *devices[0].ipsec;
  EXPECT_EQ(regs().value(kIpSecControl), 0x3u);
  // A fatal check, because the loop below indexes the receive table by association.
  ASSERT_EQ(t.rx.size(), 3u);
  // Flags expected per association: protocol 0 on IPv4 gives 0x00, protocol 1 adds 0x04, and
  // protocol 2 with IPv6 gives 0x1C.
  const UINT32 flags[] = {0x00, 0x04, 0x1C};
  for (size_t i = 0; i < sas.size(); ++i) {
    SCOPED_TRACE(i);
    const OXL_IPSEC_SA_INFO& sa = sas[i];
    EXPECT_EQ(t.tx[i].salt, sa.Salt);
    EXPECT_TRUE(std::equal(t.tx[i].key.begin(), t.tx[i].key.end(), sa.Key));
    EXPECT_TRUE(std::equal(t.rx[i].key.begin(), t.rx[i].key.end(), sa.Key));
    EXPECT_EQ(t.rx[i].salt, sa.Salt);
    // The SPI and addresses are swapped, whereas the keys and salts above are compared as they
    // stand. Swapping those as well would break the match.
    EXPECT_EQ(t.rx[i].spi, swapped(sa.SpiValue));
    for (UINT32 k = 0; k < 4; ++k) EXPECT_EQ(t.rx[i].address[k], swapped(sa.IpAddress[k]));
    EXPECT_EQ(t.rx[i].flags, flags[i]);
  }
  EXPECT_EQ(_OxlGetUsedIpSecSaCount(h), 3u);
  EXPECT_TRUE(machine.violations().empty());
}

TEST_F(Offloads, IpSecDeletesTheReceiveAssociationHoldingTheOldKey) {
  OXL_ADAPTER_HANDLE h = openOne(gxn_qebb);
  const sim::GxnIpSecTables& t = *devices[0].ipsec;
  ASSERT_EQ(installAndEnable(h, {association(1), association(2), association(3)}), 0u);
  // The third association found at the third strobe (each strobe selects
  // its own entry), the first two rewritten on the transmit side only.
  ASSERT_EQ(installAndEnable(h, {association(1, 2), association(2, 2), association(3, 1)}), 0u);
  // The receive table closes up after a deletion, so associations 1 and 2 are now its entries 0
  // and 1. The transmit table keeps its positions, and its entry 2 is zeroed in place.
  ASSERT_EQ(t.rx.size(), 2u);
  EXPECT_EQ(t.rx[0].salt, association(1).Salt);
  EXPECT_EQ(t.rx[1].salt, association(2).Salt);
  EXPECT_EQ(t.tx[2].salt, 0u);
  EXPECT_EQ(t.tx[2].key, (std::array<uint32_t, 4>{}));
  // The deleted association's key and salt are gone from the record too.
  EXPECT_EQ(h->IpSecInfo.SaInfo[2].Salt, 0u);
  EXPECT_EQ(h->IpSecInfo.SaInfo[2].Key[0], 0u);
  EXPECT_EQ(t.tx[1].salt, association(2).Salt);
  // Transmit entry 0 still holds the first association's key, so the deletion finds the matching
  // receive entry and the table goes from two entries to one.
  ASSERT_EQ(installAndEnable(h, {association(1, 1)}), 0u);
  EXPECT_EQ(t.rx.size(), 1u);
  // The third transmit entry is empty now: its deletion matches nothing.
  EXPECT_EQ(installAndEnable(h, {association(1, 2), association(2, 2), association(4, 1)}), 0u + OXL_BAD_PARAMETER);
  // The failed deletion has removed nothing, and the two rewrites before it added no receive
  // entry.
  EXPECT_EQ(t.rx.size(), 1u);
}

TEST_F(Offloads, IpSecStopsAtAZeroKeyTheCountAnEmptyTableAndAStuckTable) {
  sim::GxnOptions stuck = gxnOf(gxn_qebb);
  // Only the third function gets the stuck table. The other two share the test to show the zero
  // key, the count and the empty table.
  stuck.ipsec.busyForever = true;
  const std::vector<OXL_ADAPTER_HANDLE> h = openEach({gxnOf(gxn_qebb), gxnOf(gxn_qebb), stuck});
  // A first all-zero key programs nothing after the enable bits.
  OXL_IPSEC_SA_INFO none{};
  // The walk ends at the first all-zero key, so the valid association behind it is not reached
  // either.
  ASSERT_EQ(installAndEnable(h[0], {none, association(1)}), 0u);
  EXPECT_EQ(regs(0).value(kIpSecControl), 0x3u);
  EXPECT_TRUE(devices[0].ipsec->rx.empty());
  // The count of writes is checked, not the value, since a value of zero could also be the result
  // of a write.
  EXPECT_EQ(regs(0).writes(0x0B450), 0u);
  // Delete-all sets its bit; the record's count bounds the walk.
  ASSERT_EQ(installAndEnable(h[0], {association(1), association(2)}, TRUE), 0u);
  EXPECT_EQ(regs(0).value(kIpSecControl), 0x7u);
  EXPECT_EQ(devices[0].ipsec->rx.size(), 2u);
  // The stored array still has two elements, but the count now admits one. The first association
  // is added again, which takes the table from 2 entries to 3; a fourth would show that the walk
  // ran past the count into association 5.
  h[0]->IpSecInfo.NoOfSaToInit = 1;
  h[0]->IpSecInfo.SaInfo[1] = association(5);
  ASSERT_EQ(_OxlGxmSetupIpSecOffload(h[0], FALSE, TRUE), 0u);
  EXPECT_EQ(devices[0].ipsec->rx.size(), 3u);
  EXPECT_NE(devices[0].ipsec->rx.back().salt, association(5).Salt);
  // No receive associations: nothing to delete.
  EXPECT_EQ(installAndEnable(h[1], {association(1, 1)}), 0u + OXL_BAD_PARAMETER);
  // A table that stays busy.
  const uint64_t before = machine.clock().now();
  // The set-up must poll for at least 100 ms of simulated time before it gives up, and must leave
  // the receive table empty.
  EXPECT_EQ(installAndEnable(h[2], {association(1)}), kTimeout);
  EXPECT_TRUE(devices[2].ipsec->rx.empty());
  EXPECT_GE(machine.clock().now() - before, 100 * sim::kMillisecond);
  EXPECT_TRUE(machine.violations().empty());
}

TEST_F(Offloads, IpSecDefaultsProgramTheTestKeyOnlyWhenAllowed) {
  const std::vector<OXL_ADAPTER_HANDLE> h = openEach({gxnOf(gxn_qebb), gxnOf(gxn_qebb), gxnOf(gxn_qebc)});
  ASSERT_EQ(_OxlGxmSetupIpSecOffload(h[0], TRUE, TRUE), 0u);
  // Without permission the defaults set-up still succeeds, but it neither enables IPsec nor adds
  // an association.
  EXPECT_EQ(regs(0).value(kIpSecControl), 0u);
  EXPECT_TRUE(devices[0].ipsec->rx.empty());
  // The permission takes no adapter handle and so is not tied to one function. It is withdrawn
  // right after the call it is meant for, so that nothing later runs with the test key allowed.
  OxlAllowIpSecTestKey(TRUE);
  // A second function is used, so its single receive entry can only come from this call.
  ASSERT_EQ(_OxlGxmSetupIpSecOffload(h[1], TRUE, TRUE), 0u);
  OxlAllowIpSecTestKey(FALSE);
  EXPECT_EQ(regs(1).value(kIpSecControl), 0x3u);
  ASSERT_EQ(devices[1].ipsec->rx.size(), 1u);
  EXPECT_TRUE(std::equal(devices[1].ipsec->rx[0].key.begin(), devices[1].ipsec->rx[0].key.end(), OxlIpSecTestKey.Key));
  EXPECT_EQ(devices[1].ipsec->tx[0].salt, OxlIpSecTestKey.Salt);
  // Descriptor-only and disabling program nothing; other types refuse.
  h[1]->IpSecInfo.DescriptorOnly = TRUE;
  // A mark for the next two calls: both must return 0 and leave this write count unchanged.
  const uint64_t writes = regs(1).writes(0x0B450);
  EXPECT_EQ(_OxlGxmSetupIpSecOffload(h[1], FALSE, TRUE), 0u);
  EXPECT_EQ(_OxlGxmSetupIpSecOffload(h[1], FALSE, FALSE), 0u);
  EXPECT_EQ(regs(1).writes(0x0B450), writes);
  // On a type without IPsec only enabling is an error. Disabling succeeds, so a caller can switch
  // the offload off without knowing the type.
  EXPECT_EQ(_OxlGxmSetupIpSecOffload(h[2], FALSE, TRUE), kNotSupported);
  EXPECT_EQ(_OxlGxmSetupIpSecOffload(h[2], FALSE, FALSE), 0u);
}

// Through the offload switch: on programs the association and sets both
// enable bits; off clears them again (delete-all's bit aside).
TEST_F(Offloads, TheOffloadSwitchTurnsIpSecOnAndOff) {
  OXL_ADAPTER_HANDLE h = openOne(gxn_qebb);
  std::vector<OXL_IPSEC_SA_INFO> sas = {association(1)};
  OXL_IPSEC_INFO info{};
  info.SaInfo = sas.data();
  info.NoOfSaToInit = 1;
  info.EnableTxIpSec = TRUE;
  info.EnableRxIpSec = TRUE;
  info.DeleteAll = TRUE;
  // Only stores the parameters. The hardware is programmed when the offload mode is set below.
  ASSERT_EQ(OxlSetIpSecParams(h, &info), 0u);
  ASSERT_EQ(OxlSetOffloadMode(h, OXL_OFFLOAD_IPSEC), 0u);
  EXPECT_EQ(regs().value(kIpSecControl), 0x7u);
  EXPECT_EQ(devices[0].ipsec->rx.size(), 1u);
  ASSERT_EQ(OxlSetOffloadMode(h, 0), 0u);
  // From 0x7 the two enable bits are cleared and delete-all stays, which leaves 0x4.
  EXPECT_EQ(regs().value(kIpSecControl), 0x4u);
  EXPECT_EQ(OxlGetOffloadMode(h), 0u);
  EXPECT_TRUE(machine.violations().empty());
}

// ---- MACsec

struct MacSecRegisters {
  // The order of these fields is that of the braced list in macSecRegisters, which fills them by
  // position. Moving a field here without moving its register there would silently compare the
  // wrong register.
  UINT32 tx, sciLow, sciHigh, txSa, pn0, pn1, rx, rxSciLow, rxSciHigh, rxSa, sa0, sa0Pn;
  std::array<UINT32, 4> txKey, rxKey;
};

MacSecRegisters macSecRegisters(sim::NicRegisters& r) {
  MacSecRegisters m{r.value(0x0B004), r.value(0x0B008), r.value(0x0B00C), r.value(0x0B010), r.value(0x0B018),
                    r.value(0x0B01C), r.value(0x0B304), r.value(0x0B3D0), r.value(0x0B3E0), r.value(0x0B310),
                    r.value(0x0B314), r.value(0x0B330), {}, {}};
  // The four key words sit 4 bytes apart: transmit at 0x0B020 to 0x0B02C, receive at 0x0B350 to
  // 0x0B35C.
  for (UINT32 k = 0; k < 4; ++k) {
    m.txKey[k] = r.value(0x0B020 + 4 * k);
    m.rxKey[k] = r.value(0x0B350 + 4 * k);
  }
  return m;
}

TEST_F(Offloads, MacSecDefaultsAndSetUpWithAndWithoutTheTestKey) {
  struct Case {
    const char* what;
    bool allowed;
    UINT32 tx, rx;
    std::array<UINT32, 4> key;
  };
  const std::array<UINT32, 4> testKey = {OxlMacSecTestKey.Word[0], OxlMacSecTestKey.Word[1], OxlMacSecTestKey.Word[2],
                                         OxlMacSecTestKey.Word[3]};
  // Between the two cases only the mode bits and the keys differ. Mode 2 turns the transmit
  // control from 0x20 into 0x22 in its low byte, and in the receive control it sits two bits up,
  // so 0xB0 becomes 0xB8.
  const Case cases[] = {
      {"test key not allowed: zero keys, both modes off", false, 0x00FFFF20, 0xB0, {}},
      {"test key allowed: the key, both modes 2", true, 0x00FFFF22, 0xB8, testKey},
  };
  const std::vector<OXL_ADAPTER_HANDLE> h = openEach({gxnOf(gxn_qebb), gxnOf(gxn_qebb)});
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    UINT8 mac[6] = {};
    ASSERT_EQ(OxlReadAdapterMacAddress(h[i], mac), 0u);
    // The address goes in with its first byte lowest: 00:01:02:03:04:05 would give 0x03020100 here
    // and 0x0504 in the high word. The cast keeps a fourth byte of 0x80 or more from being shifted
    // into the sign bit of an int.
    const UINT32 low = mac[0] | mac[1] << 8 | mac[2] << 16 | static_cast<UINT32>(mac[3]) << 24;
    const UINT32 high = mac[5] << 8 | mac[4];
    OxlAllowIpSecTestKey(c.allowed ? TRUE : FALSE);
    ASSERT_EQ(_OxlGxmSetupMacSecOffload(h[i], TRUE, TRUE), 0u);
    OxlAllowIpSecTestKey(FALSE);
    // A reference to the live record, so the threshold check after the second set-up sees that
    // set-up's result.
    const OXL_MACSEC_INFO& m = h[i]->MacSecInfo;
    EXPECT_EQ(m.EnableTxMacSec, c.allowed ? 2u : 0u);
    EXPECT_EQ(m.EnableRxMacSecMode, c.allowed ? 2u : 0u);
    EXPECT_EQ(m.RxSciLow, low);
    EXPECT_EQ(m.RxSciHigh, high);
    EXPECT_EQ(m.TxPnThreshold, 0xFFFFFFu);
    // A copy of the registers as the first set-up left them. The checks on it further down still
    // describe that first set-up, although the second one runs in between.
    const MacSecRegisters r = macSecRegisters(regs(i));
    EXPECT_EQ(r.tx, c.tx);
    // A second set-up on the same record programs the same threshold.
    ASSERT_EQ(_OxlGxmSetupMacSecOffload(h[i], FALSE, TRUE), 0u);
    EXPECT_EQ(m.TxPnThreshold, 0xFFFFFFu);
    EXPECT_EQ(macSecRegisters(regs(i)).tx, c.tx);
    EXPECT_EQ(r.sciLow, low);
    EXPECT_EQ(r.sciHigh, high);
    EXPECT_EQ(r.txSa, 0x8u);
    EXPECT_EQ(r.pn0, 0x01000000u);
    EXPECT_EQ(r.pn1, 0x01000000u);
    EXPECT_EQ(r.rx, c.rx);
    EXPECT_EQ(r.rxSciLow, low);
    EXPECT_EQ(r.rxSciHigh, high);
    EXPECT_EQ(r.rxSa, 0x4u);
    EXPECT_EQ(r.sa0, 1u);
    EXPECT_EQ(r.sa0Pn, 0x01000000u);
    EXPECT_EQ(r.txKey, c.key);
    EXPECT_EQ(r.rxKey, c.key);
  }
  // Off clears both modes; 2 and descriptor-only touch nothing.
  ASSERT_EQ(_OxlGxmSetupMacSecOffload(h[1], FALSE, FALSE), 0u);
  // The same two values as in the case without the test key: 0x22 falls back to 0x20 and 0xB8 to
  // 0xB0.
  EXPECT_EQ(regs(1).value(0x0B004), 0x00FFFF20u);
  EXPECT_EQ(regs(1).value(0x0B304), 0xB0u);
  // Counted after switching off, so the two calls that follow must add no write at all.
  const uint64_t writes = regs(1).writes(0x0B004);
  EXPECT_EQ(_OxlGxmSetupMacSecOffload(h[1], FALSE, 2), 0u);
  h[1]->MacSecInfo.DescriptorOnly = TRUE;
  EXPECT_EQ(_OxlGxmSetupMacSecOffload(h[1], FALSE, TRUE), 0u);
  EXPECT_EQ(regs(1).writes(0x0B004), writes);
}

TEST_F(Offloads, MacSecKeysStayOutOfTheLog) {
  OXL_ADAPTER_HANDLE h = openOne(gxn_qebb);
  ASSERT_EQ(OxlDebugPrintOpenFile("macsec.txt"), 0u);
  OxlEnableDebugPrint(0x1E);
  OxlGetTimeStampsPerMillisecond();  // the log's clock calibrates once, in virtual time  // the security texts and every MAC register access
  OxlAllowIpSecTestKey(TRUE);
  ASSERT_EQ(_OxlGxmSetupMacSecOffload(h, TRUE, TRUE), 0u);
  ASSERT_EQ(installAndEnable(h, {association(7)}), 0u);
  OxlAllowIpSecTestKey(FALSE);
  // Logging stops and the file is closed before it is read back, so the search covers the finished
  // log.
  OxlEnableDebugPrint(0);
  OxlDebugPrintCloseFile();
  const std::string log = workFile("macsec.txt");
  // This text and the register offset below prove that the log really recorded the set-ups. With
  // an empty log the searches for key words would pass without showing anything.
  EXPECT_NE(log.find("LinkSec initialization complete."), std::string::npos);
  EXPECT_NE(log.find("offset 0x0000b004"), std::string::npos);
  char word[16];
  for (UINT32 k : OxlMacSecTestKey.Word) {
    // Eight lower-case hex digits, the form in which the log writes the register offset checked
    // above, so a key word printed the same way would be found.
    std::snprintf(word, sizeof word, "%08x", k);
    EXPECT_EQ(log.find(word), std::string::npos) << word;
  }
  const OXL_IPSEC_SA_INFO sa = association(7);
  // The IPsec salt counts as secret along with the four key words.
  for (UINT32 k : {sa.Key[0], sa.Key[1], sa.Key[2], sa.Key[3], sa.Salt}) {
    std::snprintf(word, sizeof word, "%08x", k);
    EXPECT_EQ(log.find(word), std::string::npos) << word;
  }
}

TEST_F(Offloads, MacSecOnTheChipsetLanAndItsFixedAddressDevice) {
  sim::GxnOptions fpga = chipsetOf(kindOf(gxn_qoxc));
  fpga.deviceId = GXN_DEV_ID_QOXC_FPGA_MACSEC;
  // Both are built without a place, since openEach assigns the bus and function.
  const std::vector<OXL_ADAPTER_HANDLE> h = openEach({chipsetOf(kindOf(gxn_qoxc)), fpga});
  for (size_t i = 0; i < h.size(); ++i) {
    SCOPED_TRACE(i);
    // Bit 12 is set beforehand on both functions, so that clearing it can be told apart from its
    // never having been set.
    regs(i).set(kCtrlExt, regs(i).value(kCtrlExt) | 1u << 12);
    OxlAllowIpSecTestKey(TRUE);
    ASSERT_EQ(_OxlGxmSetupMacSecOffload(h[i], TRUE, TRUE), 0u);
    OxlAllowIpSecTestKey(FALSE);
    // The transmit control of the mode 2 case, 0x00FFFF22, with 0x80 added.
    EXPECT_EQ(regs(i).value(0x0B004), 0x00FFFFA2u);  // bit 7 on this type
    const bool fixed = i == 1;
    // Only the second device loses the bit; on the ordinary one it must survive the set-up.
    EXPECT_EQ((regs(i).value(kCtrlExt) & 1u << 12) == 0, fixed);
    UINT8 mac[6] = {};
    UINT64 pool = 0;
    BOOLEAN valid = FALSE;
    ASSERT_EQ(OxlGetRarEntry(h[i], 0, mac, &pool, &valid), 0u);
    const UINT8 expected[6] = {0, 1, 2, 3, 4, 5};
    // Checked in both directions: the second device ends up with 00:01:02:03:04:05 in address
    // entry 0, and the ordinary one must not have it there.
    EXPECT_EQ(std::equal(mac, mac + 6, expected), fixed);
  }
}

// ---- CM tag

TEST_F(Offloads, CmTagSwitchesItsThreeRegistersOnType62Only) {
  const std::vector<OXL_ADAPTER_HANDLE> h = openEach({gxnOf(gxn_qebb), gxnOf(gxn_qebc)});
  // Bits 31 and 2 are set first to show what the set-up changes and what it keeps. Switching on
  // clears bit 31, sets bits 0 and 1 and leaves bit 2, so 0x80000004 becomes 0x7.
  regs(0).set(0x035A4, 0x80000004);
  regs(0).set(0x0B200, 0x00000001);
  ASSERT_EQ(_OxlGxmSetupCmTagOffload(h[0], TRUE), 0u);
  EXPECT_NE(regs(0).value(kCtrlExt) & 1u << 29, 0u);
  EXPECT_EQ(regs(0).value(0x035A4), 0x00000007u);
  EXPECT_EQ(regs(0).value(0x0B200), 0x88860001u);
  // With bit 31 set again, switching off must clear it together with bits 0 and 1, so 0x80000007
  // becomes 0x4.
  regs(0).set(0x035A4, 0x80000007);
  ASSERT_EQ(_OxlGxmSetupCmTagOffload(h[0], FALSE), 0u);
  EXPECT_EQ(regs(0).value(kCtrlExt) & 1u << 29, 0u);
  EXPECT_EQ(regs(0).value(0x035A4), 0x00000004u);
  // As with IPsec, a type without the offload refuses to enable it but accepts disabling.
  EXPECT_EQ(_OxlGxmSetupCmTagOffload(h[1], TRUE), kNotSupported);
  EXPECT_EQ(_OxlGxmSetupCmTagOffload(h[1], FALSE), 0u);
}

// ---- 5-tuple filters

TEST_F(Offloads, TupleDefaultsAreCopiedIntoTheRecord) {
  OXL_ADAPTER_HANDLE h = openOne(gxn_qebc);
  ASSERT_EQ(_OxlGxmSetupTupleDefaults(h), 0u);
  const OXL_5TUPLE_INFO& info = h->FiveTupleInfo;
  EXPECT_EQ(info.DeleteAll, TRUE);
  ASSERT_NE(info.FilterInfo, nullptr);
  const OXL_5TUPLE_FILTER_INFO& f = info.FilterInfo[0];
  EXPECT_EQ(f.Disable, TRUE);
  EXPECT_EQ(f.SourceIpaddress, 20u);
  EXPECT_EQ(f.DestIpaddress, 21u);
  EXPECT_EQ(f.SourcePort, 20u);
  EXPECT_EQ(f.DestPort, 21u);
  EXPECT_EQ(f.ProtocolType, 0u);
  EXPECT_EQ(f.RxQueue, 1u);
  EXPECT_EQ(f.Priority, 1u);
  EXPECT_EQ(f.QueueEnable, TRUE);
  EXPECT_EQ(info.FilterInfo[1].DestPort, 0u);
  // The defaults' set-up clears every filter, filter 0 included.
  for (UINT32 n = 0; n < 8; ++n) regs().set(0x059E0 + 4 * n, 0x106);
  ASSERT_EQ(_OxlGxmSetupTupleFilters(h, TRUE), 0u);
  // Every register was preloaded with a nonzero value, so a zero can only come from the set-up
  // clearing it.
  for (UINT32 n = 0; n < 8; ++n) EXPECT_EQ(regs().value(0x059E0 + 4 * n), 0u) << n;
}

TEST_F(Offloads, TupleFiltersAreProgrammedSkippedAndDisabledByRecord) {
  // The second function never has filters stored and serves only for the missing-array failure at
  // the end.
  const std::vector<OXL_ADAPTER_HANDLE> handles = openEach({gxnOf(gxn_qebc), gxnOf(gxn_qebd)});
  OXL_ADAPTER_HANDLE h = handles[0];
  // The elements start zeroed, so filters 5 to 7 have destination port 0 and are passed over just
  // like filter 1.
  std::vector<OXL_5TUPLE_FILTER_INFO> filters(8);
  filters[0].Disable = TRUE;
  filters[1].ProtocolType = 1;  // destination port 0: untouched
  // Destination port 0x1234, protocol 0 (TCP), queue 3 with queue enable, and priority 5. The next
  // filter is UDP on port 0x0050 with priority 0 and no queue enable.
  filters[2] = {0, 0, 0, 0x1234, 0, 3, 0x18, 5, TRUE, FALSE};
  filters[3] = {0, 0, 0, 0x0050, 1, 0, 0x00, 0, FALSE, FALSE};
  filters[4] = {0, 0, 0, 0x0050, 2, 1, 0x00, 7, FALSE, 2};  // another Disable value: skipped
  OXL_5TUPLE_INFO info{};
  info.FilterInfo = filters.data();
  info.NoOfFilterToInit = 8;
  ASSERT_EQ(OxlSetTupleParams(h, &info, TRUE), 0u);
  // All ones first, to show which bits the set-up clears; a second run from zero further down
  // shows which bits it sets.
  for (UINT32 n = 0; n < 8; ++n) {
    regs().set(0x059E0 + 4 * n, 0xFFFFFFFF);
    regs().set(0x05A80 + 4 * n, 0xFFFFFFFF);
    regs().set(0x05AA0 + 4 * n, 0xFFFFFFFF);
  }
  ASSERT_EQ(_OxlGxmSetupTupleFilters(h, TRUE), 0u);
  struct Expected {
    UINT32 protocol, port, control;
  };
  // In the port register the priority starts at bit 29 and the port is byte-swapped. Filter 2 has
  // 5 << 29 = 0xA0000000 and 0x1234 as 0x3412, giving 0xAFFE3412; filter 3 has priority 0 and
  // 0x0050 as 0x5000, giving 0x0FFC5000.
  const Expected expected[] = {
      {0, 0x0FFE0000, 0xFFF80000},                 // disabled
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},        // untouched
      {0xFFFFFFFF, 0xAFFE3412, 0xFFFFFFFF},        // all bits were set: the mask and fields OR in
      {0xEFFFFFFF, 0x0FFC5000, 0xFFFFFFFF},        // bit 28 cleared, no mask, priority 0
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},        // skipped
  };
  for (UINT32 n = 0; n < std::size(expected); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(regs().value(0x059E0 + 4 * n), expected[n].protocol);
    EXPECT_EQ(regs().value(0x05A80 + 4 * n), expected[n].port);
    EXPECT_EQ(regs().value(0x05AA0 + 4 * n), expected[n].control);
  }
  // From cleared registers the fields alone.
  for (UINT32 n = 0; n < 8; ++n)
    for (OXL_REGISTER base : {0x059E0u, 0x05A80u, 0x05AA0u}) regs().set(base + 4 * n, 0);
  ASSERT_EQ(_OxlGxmSetupTupleFilters(h, TRUE), 0u);
  // Registers are 4 bytes apart, so + 8 is filter 2. The value is 0x10000000 | 3 << 16 | 0x100 |
  // 6.
  EXPECT_EQ(regs().value(0x059E0 + 8), 0x10030106u);  // mask bit 4, queue enable, queue 3, TCP
  EXPECT_EQ(regs().value(0x05A80 + 8), 0xA0023412u);  // priority 5, mask bit 3, port swapped
  EXPECT_EQ(regs().value(0x05AA0 + 8), 0x00081FFFu);
  // Filter 3: protocol 1 becomes 17, the UDP number, and with queue 0 and no queue enable nothing
  // else is set.
  EXPECT_EQ(regs().value(0x059E0 + 12), 0x00000011u);  // UDP
  // Off disables all eight; a missing array or another switch value fails.
  ASSERT_EQ(_OxlGxmSetupTupleFilters(h, FALSE), 0u);
  for (UINT32 n = 0; n < 8; ++n) EXPECT_EQ(regs().value(0x059E0 + 4 * n), 0u);
  EXPECT_EQ(_OxlGxmSetupTupleFilters(h, 2), kInitFailed);
  EXPECT_EQ(_OxlGxmSetupTupleFilters(handles[1], TRUE), kInitFailed);  // no filters stored
}

// ---- RSS

TEST_F(Offloads, RssFillsTheTableKeyAndControlAndRefusesWithoutQueues) {
  struct Case {
    const char* what;
    UINT32 queues;
    UINT32 first, second;
  };
  // Each table register holds four one-byte entries with the first in the low byte. Eight queues
  // need two registers for a round, so even registers hold queues 0 to 3 and odd ones 4 to 7; with
  // two queues, every register repeats 0, 1, 0, 1.
  const Case cases[] = {
      {"8 queues (type 64)", 8, 0x03020100, 0x07060504},
      {"2 queues (type 69)", 2, 0x01000100, 0x01000100},
  };
  const std::vector<OXL_ADAPTER_HANDLE> h = openEach({gxnOf(gxn_qebc), gxnOf(gxn_qebg), gxnOf(gxn_qebc)});
  ASSERT_EQ(h[1]->OxlMacType, GXM_QEBG);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const uint64_t before = machine.clock().now();
    ASSERT_EQ(_OxlGxmSetupRss(h[i], TRUE), 0u);
    // The set-up includes a wait of at least 100 ms, measured on the simulated clock.
    EXPECT_GE(machine.clock().now() - before, 100 * sim::kMillisecond);
    for (UINT32 r = 0; r < 32; ++r) EXPECT_EQ(regs(i).value(0x05C00 + 4 * r), r % 2 == 0 ? c.first : c.second) << r;
    for (UINT32 r = 0; r < 10; ++r) {
      UINT32 word = 0;
      // The key is copied out four bytes at a time, ten words for 40 bytes; memcpy avoids reading
      // a byte array through a wider pointer.
      std::memcpy(&word, &OxlRssRandomKey[4 * r], 4);
      EXPECT_EQ(regs(i).value(0x05C80 + 4 * r), word) << r;
    }
    // Masked, so only these bits are required and others in the register may be set.
    EXPECT_EQ(regs(i).value(kMrqc) & 0x330002, 0x330002u);
    EXPECT_NE(regs(i).value(kRxChecksum) & 1u << 13, 0u);
    // Entry 5 is queue 5 of eight but queue 1 of two. Entry 127, the last of the table, is queue 7
    // or queue 1.
    EXPECT_EQ(_OxlGetQueueFromRDTable(h[i], 5), 5u % c.queues);
    EXPECT_EQ(_OxlGetQueueFromRDTable(h[i], 127), 127u % c.queues);
    ASSERT_EQ(_OxlGxmSetupRss(h[i], FALSE), 0u);
    // Switching off zeroes this whole register, while in the checksum register only bit 13 is
    // checked.
    EXPECT_EQ(regs(i).value(kMrqc), 0u);
    EXPECT_EQ(regs(i).value(kRxChecksum) & 1u << 13, 0u);
  }
  // VMDq on: no queues to spread over, nothing written.
  h[2]->RssInfo.VmdqEnabled = TRUE;
  EXPECT_EQ(_OxlGxmSetupRss(h[2], TRUE), 0u + OXL_BAD_PARAMETER);
  // The refusal must come before the table or the control register is touched, hence the write
  // counts.
  EXPECT_EQ(regs(2).writes(0x05C00), 0u);
  EXPECT_EQ(regs(2).writes(kMrqc), 0u);
}

// ---- Ethernet-type filter

TEST_F(Offloads, EthernetTypeFilterValuesByTypeQueueAndFilter) {
  const std::vector<OXL_ADAPTER_HANDLE> h = openEach({gxnOf(gxn_qebb), gxnOf(gxn_qebc)});
  const UINT32 queues = OxlGetRxQueueCount(h[0]);
  // Queue 1 has to exist for the first two rows: with a single queue, the requested 1 would wrap
  // to 0.
  ASSERT_GT(queues, 1u);
  struct Case {
    UINT8 queue, filter;
    UINT16 type;
    BOOLEAN enable;
    OXL_REGISTER reg;
    UINT32 value;
  };
  // The value carries the Ethernet type in its low half and the queue from bit 16. Filter 9 wraps
  // to 1 and so uses the register 4 bytes on, 0x05CB4, and a queue one past the count plus one
  // wraps to 1. Type 0x8886 also sets bit 28, which turns 0xA4 into 0xB4. The disabling row must
  // stay last, as the checks after the loop rely on it.
  const Case cases[] = {
      {1, 0, 0x8888, TRUE, 0x05CB0, 0xA4018888},
      {static_cast<UINT8>(queues + 1), 9, 0x0800, TRUE, 0x05CB4, 0xA4010800},  // both wrap
      {2, 2, 0x8886, TRUE, 0x05CB8, 0xB4028886},
      {2, 2, 0x8886, FALSE, 0x05CB8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(OxlEnableEth2FilterRx(h[0], c.queue, c.filter, c.type, c.enable), 0u);
    EXPECT_EQ(regs(0).value(c.reg), c.value);
  }
  EXPECT_EQ(regs(0).value(0x0B200), 0u);  // the last case switched the CM tag words off
  EXPECT_EQ(regs(0).value(0x035A4), 0u);
  // Type 0x8886 also switches the CM tag registers, to the same 0x88860001 and low two bits that
  // the CM tag set-up gives.
  ASSERT_EQ(OxlEnableEth2FilterRx(h[0], 0, 0, 0x8886, TRUE), 0u);
  EXPECT_EQ(regs(0).value(0x0B200), 0x88860001u);
  EXPECT_EQ(regs(0).value(0x035A4), 3u);
  EXPECT_EQ(OxlEnableEth2FilterRx(h[1], 1, 0, 0x8888, TRUE), kNotImplemented);
  // Without receive queues nothing is written.
  _OxlGxmInterface(h[0])->NumberOfRxQueues = 0;
  const uint64_t writes = regs(0).writes(0x05CB0);
  EXPECT_EQ(OxlEnableEth2FilterRx(h[0], 1, 0, 0x8888, TRUE), 0u + OXL_BAD_PARAMETER);
  EXPECT_EQ(regs(0).writes(0x05CB0), writes);
  // The real count is put back, so that whatever still uses the adapter after the test does not
  // find it without queues.
  _OxlGxmInterface(h[0])->NumberOfRxQueues = queues;
}

// ---- MAC address on a queue

TEST_F(Offloads, AnAddressIsOnAQueueThroughItsPool) {
  const std::vector<OXL_ADAPTER_HANDLE> h = openEach({gxnOf(gxn_qebc), gxnOf(gxn_qebc)});
  UINT8 mac[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  for (size_t i = 0; i < h.size(); ++i) {
    // Address entry 3, with 8 bytes per entry. The low word holds the first four bytes of the
    // address, lowest first. The high word holds the last two, the pool bits from bit 18, so that
    // bit 20 is pool 2, and the valid flag in bit 31.
    regs(i).set(0x05400 + 8 * 3, 0x44332211);
    regs(i).set(0x05404 + 8 * 3, 0x80000000u | 1u << 20 | 0x6655);  // pool 2
  }
  // One queue per pool: only queue 2 reaches pool 2.
  EXPECT_TRUE(OxlCheckMacAdrForQueue(h[0], mac, 2));
  EXPECT_FALSE(OxlCheckMacAdrForQueue(h[0], mac, 1));
  UINT8 other[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x67};
  EXPECT_FALSE(OxlCheckMacAdrForQueue(h[0], other, 2));
  // The same entry with only the valid flag removed, so the address and pool would still match.
  regs(0).set(0x05404 + 8 * 3, 0x00000000u | 1u << 20 | 0x6655);
  EXPECT_FALSE(OxlCheckMacAdrForQueue(h[0], mac, 2));  // not valid
  // No queues per pool reported: the pool index alone decides.
  h[1]->NdiFunctions.OxlFuncGetNoOfVmdqPoolsSupported = nullptr;
  EXPECT_TRUE(OxlCheckMacAdrForQueue(h[1], mac, 2));
  // The index is not reduced to the number of pool bits: a wrap at 8 would turn 10 into 2 and
  // wrongly match.
  EXPECT_FALSE(OxlCheckMacAdrForQueue(h[1], mac, 10));
}

// ---- Packet context

TEST_F(Offloads, ThePacketContextIsMarkedUpdatedWhenMoreThanItsTypeChanged) {
  struct Case {
    const char* what;
    size_t adapter;  // 0: type 64, 1: type 52
    // A plain function pointer, which the lambdas in the table convert to only because they
    // capture nothing.
    void (*change)(OXL_PACKET_CONTEXT_INFO&);
    BOOLEAN updated;
  };
  const Case cases[] = {
      {"the packet type only", 0, [](OXL_PACKET_CONTEXT_INFO& p) { p.PacketType = 0x11; }, FALSE},
      {"the payload length from type 60", 0, [](OXL_PACKET_CONTEXT_INFO& p) { p.PayLength = 80; }, FALSE},
      {"the payload length below type 60", 1, [](OXL_PACKET_CONTEXT_INFO& p) { p.PayLength = 80; }, TRUE},
      {"the MAC header length", 0, [](OXL_PACKET_CONTEXT_INFO& p) { p.MacLength = 18; }, TRUE},
      {"the MSS", 1, [](OXL_PACKET_CONTEXT_INFO& p) { p.Mss = 1460; }, TRUE},
  };
  const std::vector<OXL_ADAPTER_HANDLE> h = openEach({gxnOf(gxn_qebc), chipsetOf(kindOf(gxn_qoxc), 1)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OXL_ADAPTER_HANDLE a = h[c.adapter];
    // Cleared before each case, so the new context differs from the stored one in just the field
    // the case changes.
    a->PacketContextInfo = {};
    OXL_PACKET_CONTEXT_INFO next{};
    c.change(next);
    ASSERT_EQ(OxlUpdatePacketContextInfo(a, &next), 0u);
    EXPECT_EQ(a->PacketContextInfo.UpdatedContext, c.updated);
    // The new values are stored even when the context is not marked as updated, as the packet type
    // case shows.
    EXPECT_EQ(a->PacketContextInfo.PacketType, next.PacketType);
    EXPECT_EQ(a->PacketContextInfo.MacLength, next.MacLength);
  }
  EXPECT_EQ(OxlUpdatePacketContextInfo(h[0], nullptr), 0u + OXL_BAD_PARAMETER);
}

}  // namespace
}  // namespace oxltest
