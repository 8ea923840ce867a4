/*
 * Turns the offload records held in the adapter handle into register writes for IPsec, MACsec, CM
 * tags, 5-tuple and Ethernet-type filters and RSS, and answers lookups against the redirection
 * table and the receive addresses. A set-up takes an enable flag, and the security ones also a
 * useDefault flag that refills the record first; the registers are then programmed from that
 * record, so it must be filled beforehand. Updates through setBits and withBit keep the register
 * bits they do not name. Keys and salts bypass the ordinary register helpers and use the handle's
 * register slots directly. The CM tag set-up and the Ethernet-type filter write the same two
 * registers, so the later call wins.
 */
#include "oxl/adapters/module0/gxm_offloads.h"

#include <algorithm>
#include <cstring>

#include "oxl/adapters/module0/gxm_hwlog.h"
#include "oxl/adapters/module0/gxm_queries.h"
#include "oxl/adapters/module0/gxm_txrx_internal.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/device/oxl_feature_records.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

using namespace gxm_txrx;

namespace {

constexpr UINT32 kDebugSecurity = 24;
constexpr UINT32 kDebugMacWrite = 4;
constexpr UINT32 kDebugTest = 0x00100000;
constexpr UINT32 kDebugEntry = 0x00010000;

constexpr OXL_REGISTER kCmTagReceive = 0x035A4;
constexpr OXL_REGISTER kCmTagEtherType = 0x0B200;
constexpr OXL_REGISTER kRssKey = 0x05C80;
constexpr OXL_REGISTER kRedirectionTable = 0x05C00;
constexpr OXL_REGISTER kEtherTypeFilter = 0x05CB0;
constexpr OXL_REGISTER kTupleProtocol = 0x059E0;
constexpr OXL_REGISTER kTuplePort = 0x05A80;
constexpr OXL_REGISTER kTupleControl = 0x05AA0;

constexpr OXL_REGISTER kRxSaIndex = 0x0B400;
constexpr OXL_REGISTER kRxSaSalt = 0x0B404;
constexpr OXL_REGISTER kRxSaControl = 0x0B408;
constexpr OXL_REGISTER kRxSaSpi = 0x0B40C;
constexpr OXL_REGISTER kRxSaKey = 0x0B410;
constexpr OXL_REGISTER kRxSaAddress = 0x0B420;
constexpr OXL_REGISTER kIpSecControl = 0x0B430;
constexpr OXL_REGISTER kTxSaIndex = 0x0B450;
constexpr OXL_REGISTER kTxSaSalt = 0x0B454;
constexpr OXL_REGISTER kTxSaKey = 0x0B460;

constexpr OXL_REGISTER kMacSecTxControl = 0x0B004;
constexpr OXL_REGISTER kMacSecTxSciLow = 0x0B008;
constexpr OXL_REGISTER kMacSecTxSciHigh = 0x0B00C;
constexpr OXL_REGISTER kMacSecTxSaControl = 0x0B010;
constexpr OXL_REGISTER kMacSecTxPn0 = 0x0B018;
constexpr OXL_REGISTER kMacSecTxPn1 = 0x0B01C;
constexpr OXL_REGISTER kMacSecTxKey0 = 0x0B020;
constexpr OXL_REGISTER kMacSecRxControl = 0x0B304;
constexpr OXL_REGISTER kMacSecRxSaControl = 0x0B310;
constexpr OXL_REGISTER kMacSecRxSa0 = 0x0B314;
constexpr OXL_REGISTER kMacSecRxSa0Pn = 0x0B330;
constexpr OXL_REGISTER kMacSecRxKey0 = 0x0B350;
constexpr OXL_REGISTER kMacSecRxSciLow = 0x0B3D0;
constexpr OXL_REGISTER kMacSecRxSciHigh = 0x0B3E0;

constexpr UINT32 kCtrlExtCmTag = 1u << 29;
constexpr UINT32 kCtrlExtJumbo = 1u << 12;
constexpr UINT32 kRxChecksumRss = 1u << 13;
constexpr UINT32 kMrqcRss = 0x00330002;
// Busy and valid are bits of kRxSaControl, while the strobe belongs to kRxSaIndex. Busy and strobe
// share bit 31 but must not be merged into one constant.
constexpr UINT32 kSaBusy = 1u << 31;
constexpr UINT32 kSaValid = 1u << 30;
constexpr UINT32 kSaStrobe = 1u << 31;
// The receive table's busy bit, polled every 100 us: at most 100 ms.
constexpr UINT32 kSaBusyPolls = 1000;

const OXL_STATUS kNotSupported = OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);

// Reverses the byte order, so 0x12345678 becomes 0x78563412.
constexpr UINT32 swap32(UINT32 v) { return __builtin_bswap32(v); }
// The shift is done in int, so the cast is what drops the bits above 15: port 21, 0x0015, becomes
// 0x1500.
constexpr UINT32 swap16(UINT16 v) { return static_cast<UINT16>(v >> 8 | v << 8); }

// Key material moves through the register slots, below the device API's
// register log.
void writeSecret(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 value) {
  if (h->NdiFunctions.OxlFuncWriteMacRegister32 != nullptr) h->NdiFunctions.OxlFuncWriteMacRegister32(h, reg, value);
}
UINT32 readSecret(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg) {
  // Without a read slot the answer stays 0, which a caller cannot tell from a register that holds
  // zero.
  UINT32 value = 0;
  if (h->NdiFunctions.OxlFuncReadMacRegister32 != nullptr) h->NdiFunctions.OxlFuncReadMacRegister32(h, reg, &value);
  return value;
}
// The array reference fixes the length at four words at compile time. They go to consecutive
// registers four bytes apart, so a key starting at 0x0B410 ends at 0x0B41C.
void writeKey(OXL_ADAPTER_HANDLE h, OXL_REGISTER first, const UINT32 (&key)[4]) {
  for (UINT32 k = 0; k < 4; ++k) writeSecret(h, first + 4 * k, key[k]);
}

bool bit(UINT32 value, UINT32 mask) { return (value & mask) != 0; }
// Clears the bit when the flag is off, so a value read back from hardware does not carry an old
// setting into the next write.
UINT32 withBit(UINT32 value, UINT32 mask, bool on) { return on ? value | mask : value & ~mask; }

bool fixedAddressDevice(OXL_ADAPTER_HANDLE h) { return h->VendorInfo.Device == GXN_DEV_ID_QOXC_FPGA_MACSEC; }

// Packs the address with its first byte lowest: 00:01:02:03:04:05 gives low 0x03020100 and high
// 0x0504. The upper half of the high word stays zero, which leaves room for the port identifier in
// the receive SCI.
void macAddressWords(OXL_ADAPTER_HANDLE h, UINT32* low, UINT32* high) {
  UINT8 mac[6] = {};
  OxlReadAdapterMacAddress(h, mac);
  *low = UINT32{mac[0]} | UINT32{mac[1]} << 8 | UINT32{mac[2]} << 16 | UINT32{mac[3]} << 24;
  *high = UINT32{mac[5]} << 8 | mac[4];
}

// ---- IPsec

bool saBusyCleared(OXL_ADAPTER_HANDLE h) {
  // The bit is read before the first wait, so an idle table costs no delay.
  for (UINT32 poll = 0; poll < kSaBusyPolls; ++poll) {
    if (!bit(readMac(h, kRxSaControl), kSaBusy)) return true;
    OxlDelayMicroseconds(100);
  }
  return false;
}

bool zeroKey(const OXL_IPSEC_SA_INFO& sa) { return (sa.Key[0] | sa.Key[1] | sa.Key[2] | sa.Key[3]) == 0; }

// The receive association holding the old salt and first key word; cleared
// when found.
bool deleteReceiveSa(OXL_ADAPTER_HANDLE h, UINT32 oldSalt, UINT32 oldKeyWord) {
  // The entry count sits in bits 8 to 16 of the control register: a value of 0x300 means three
  // entries, searched as 0 to 2.
  const UINT32 inUse = (readMac(h, kRxSaControl) >> 8) & 0x1FF;
  bool found = false;
  // Each strobe selects entry j alone; ORing j into the last index would
  // skip entries.
  for (UINT32 j = 0; j < inUse && !found; ++j) {
    // The index write has to be followed by the wait before the salt and key registers are read,
    // so that they show entry j and not the entry selected before it.
    writeMac(h, kRxSaIndex, (readMac(h, kRxSaIndex) & ~0xFFu) | kSaStrobe | j);
    OxlDelayMicroseconds(100);
    // Only the salt and the first key word are compared. A match ends the loop before the index
    // moves on, so the valid bit below is cleared with the matching entry still selected.
    found = readSecret(h, kRxSaSalt) == oldSalt && readSecret(h, kRxSaKey) == oldKeyWord;
  }
  if (!found) {
    OxlMaskedDebugPrint(kDebugTest, "Error Found no match in Rx table\n");
    return false;
  }
  OxlMaskedDebugPrint(kDebugTest, "Found a match to delete from Rx SA entry\n");
  setBits(h, kRxSaControl, 0, kSaValid);
  return true;
}

// Waits for the table to go idle before touching its registers, then fills in key, salt, SPI and
// address. The valid bit goes out with the last write, so the entry is not marked valid while half
// filled. SPI and address are byte-swapped; key and salt are written as stored.
bool addReceiveSa(OXL_ADAPTER_HANDLE h, const OXL_IPSEC_SA_INFO& sa) {
  if (!saBusyCleared(h)) return false;
  writeKey(h, kRxSaKey, sa.Key);
  writeSecret(h, kRxSaSalt, sa.Salt);
  writeMac(h, kRxSaSpi, swap32(sa.SpiValue));
  for (UINT32 k = 0; k < 4; ++k) writeMac(h, kRxSaAddress + 4 * k, swap32(sa.IpAddress[k]));
  UINT32 control = readMac(h, kRxSaControl);
  control = withBit(control, 1u << 4, sa.IpType != 0);
  // Two bits carry the protocol: type 0 clears both, type 1 sets bit 2 alone, and type 2 sets bits
  // 2 and 3.
  control = withBit(control, 1u << 2, sa.ProtocolType != 0);
  control = withBit(control, 1u << 3, sa.ProtocolType == 2);
  writeMac(h, kRxSaControl, control | kSaValid);
  return true;
}

// ---- 5-tuple filters

UINT32 protocolCode(UINT8 protocol) {
  // The results are the IP protocol numbers of TCP (6), UDP (17) and SCTP (132). An unknown type
  // yields 0.
  switch (protocol) {
    case 0:
      return 6;
    case 1:
      return 0x11;
    case 2:
      return 0x84;
    default:
      return 0;
  }
}

void programTupleFilter(OXL_ADAPTER_HANDLE h, UINT32 n, const OXL_5TUPLE_FILTER_INFO& f) {
  UINT32 protocol = (readMac(h, kTupleProtocol + 4 * n) & ~(1u << 28)) | protocolCode(f.ProtocolType);
  protocol = withBit(protocol, 1u << 28, bit(f.Mask, 1u << 4));
  if (f.QueueEnable != 0) protocol |= 1u << 8;
  writeMac(h, kTupleProtocol + 4 * n, protocol | UINT32{f.RxQueue} << 16);
  // The mask clears bits 0 to 17 and 28 to 31, making room for the swapped port, the mask bit and
  // the priority. Port 21 with priority 1 gives 0x20001500 if the kept bits are zero. The priority
  // has three bits, so values above 7 lose their upper part.
  UINT32 port = (readMac(h, kTuplePort + 4 * n) & 0x0FFC0000) | swap16(f.DestPort) | UINT32{f.Priority} << 29;
  if (bit(f.Mask, 1u << 3)) port |= 1u << 17;
  writeMac(h, kTuplePort + 4 * n, port);
  setBits(h, kTupleControl + 4 * n, 0x81FFF);
}

// ---- RSS

UINT32 rssQueues(OXL_ADAPTER_HANDLE h) {
  // Starts at zero, and a count still at zero makes the redirection table set-up refuse instead of
  // dividing by it.
  UINT32 queues = 0;
  UINT32 entries = 0;
  _OxlGetRssHwSpecs(h, &queues, &entries);
  return queues;
}

// ---- Packet context

bool sameContext(const OXL_PACKET_CONTEXT_INFO& a, const OXL_PACKET_CONTEXT_INFO& b) {
  // A field added to the record must be added here too, or a change in it will not mark the
  // context as updated.
  return a.PacketType == b.PacketType && a.MacLength == b.MacLength && a.IpHeaderLength == b.IpHeaderLength &&
         a.IpPacketType == b.IpPacketType && a.L4HeaderLength == b.L4HeaderLength &&
         a.L4PacketType == b.L4PacketType && a.SnapIndication == b.SnapIndication &&
         a.TcpChecksumOffset == b.TcpChecksumOffset && a.TcpChecksumStart == b.TcpChecksumStart && a.Mss == b.Mss &&
         a.PayLength == b.PayLength && a.Ipv4ChecksumOffset == b.Ipv4ChecksumOffset &&
         a.EspTrailerLength == b.EspTrailerLength && a.UpdatedContext == b.UpdatedContext &&
         a.FcoeFrameLength == b.FcoeFrameLength;
}

}  // namespace

// ---- IPsec

OXL_STATUS _OxlGxmIpSecSetEnableBit(OXL_ADAPTER_HANDLE handle, BOOLEAN enableTx, BOOLEAN enableRx) {
  UINT32 control = readMac(handle, kIpSecControl);
  // Only an exact TRUE switches a direction on; any other value clears its bit.
  control = withBit(control, 1u << 0, enableTx == TRUE);
  control = withBit(control, 1u << 1, enableRx == TRUE);
  return OxlWriteMacRegister32(handle, kIpSecControl, control);
}

OXL_STATUS _OxlGxmSetupIpSecOffload(OXL_ADAPTER_HANDLE handle, BOOLEAN useDefault, BOOLEAN enable) {
  // On other MAC types there is nothing to switch off, so a disable succeeds and only an enable is
  // refused.
  if (typeOf(handle) != GXM_QEBB) return enable == TRUE ? kNotSupported : OXL_SUCCESS;
  if (useDefault == TRUE) _OxlSetupIpSecDefaults(handle);
  OXL_IPSEC_INFO& info = handle->IpSecInfo;
  // Switched off, the engine stops: its enable bits do not outlast the offload.
  if (enable == FALSE) {
    _OxlGxmIpSecSetEnableBit(handle, FALSE, FALSE);
    return OXL_SUCCESS;
  }
  // A descriptor-only record leaves the registers untouched and still counts as success.
  if (enable != TRUE || info.DescriptorOnly != FALSE) return OXL_SUCCESS;
  OxlMaskedDebugPrint(kDebugSecurity, "Initializing IpSec configuration settings:\n");
  GxmLogAdded log(kDebugSecurity, kDebugMacWrite);
  _OxlGxmIpSecSetEnableBit(handle, info.EnableTxIpSec, info.EnableRxIpSec);
  if (info.DeleteAll == 1) setBits(handle, kIpSecControl, 1u << 2);
  if (info.SaInfo == nullptr) return OXL_SUCCESS;
  // The record's array holds NoOfSaToInit associations; none past them.
  const UINT32 count = std::min<UINT32>({info.NoOfSaToInit, OxlGetIpSecMaxSecurityAssociations(handle), 256});
  for (UINT32 i = 0; i < count; ++i) {
    OXL_IPSEC_SA_INFO& sa = info.SaInfo[i];
    // A key of four zero words ends the whole list, not just this entry. The test comes before the
    // wipe below, so a delete request must still carry its key to get past it.
    if (zeroKey(sa)) return OXL_SUCCESS;
    // The index field is eight bits wide, which is why the count is capped at 256.
    setBits(handle, kTxSaIndex, i, 0xFF);
    // sa refers to the stored record, so a delete also erases the key and salt there. The writes
    // below then overwrite the transmit entry with zeros.
    if (sa.Delete == 1) {
      _OxlWipeMemory(sa.Key, sizeof sa.Key);
      sa.Salt = 0;
    }
    // The old key and salt must be read before their registers are overwritten: they are what
    // deleteReceiveSa uses to find the matching receive entry.
    UINT32 oldKey[4];
    for (UINT32 k = 0; k < 4; ++k) oldKey[k] = readSecret(handle, kTxSaKey + 4 * k);
    writeKey(handle, kTxSaKey, sa.Key);
    const UINT32 oldSalt = readSecret(handle, kTxSaSalt);
    writeSecret(handle, kTxSaSalt, sa.Salt);
    // A Delete value other than 0 or 1 changes the transmit entry only and passes as done.
    bool done = true;
    OXL_STATUS failure = OXL_BAD_PARAMETER;
    if (sa.Delete == 1) {
      done = deleteReceiveSa(handle, oldSalt, oldKey[0]);
    } else if (sa.Delete == 0) {
      done = addReceiveSa(handle, sa);
      failure = OxlCode(OXL_CODE_TIMEOUT_ERROR);
    }
    // Wiped ahead of the failure return, so the stack copy of the key is cleared on both paths.
    _OxlWipeMemory(oldKey, sizeof oldKey);
    // A delete without a match answers OXL_BAD_PARAMETER, and an add that finds the table busy
    // answers a timeout. Either one ends the loop, while associations already programmed stay in
    // place.
    if (!done) return failure;
    if (!saBusyCleared(handle)) return OxlCode(OXL_CODE_TIMEOUT_ERROR);
    OxlMaskedDebugPrint(kDebugSecurity, "IPSec initialization complete.\n");
  }
  return OXL_SUCCESS;
}

// ---- MACsec

OXL_STATUS _OxlGxmSetupMacSecDefaults(OXL_ADAPTER_HANDLE handle) {
  OXL_MACSEC_INFO& m = handle->MacSecInfo;
  _OxlSetMacSecDefaults(&m);
  // The receive SCI is taken from the adapter's own address, after the general defaults so that
  // they cannot overwrite it.
  macAddressWords(handle, &m.RxSciLow, &m.RxSciHigh);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetupMacSecOffload(OXL_ADAPTER_HANDLE handle, BOOLEAN useDefault, BOOLEAN enable) {
  if (useDefault == TRUE) _OxlGxmSetupMacSecDefaults(handle);
  if (enable == FALSE) {
    // Clears just the mode fields, bits 0 and 1 for transmit and bits 2 and 3 for receive; these
    // are the fields that the enable path fills from the record.
    setBits(handle, kMacSecTxControl, 0, 0x3);
    setBits(handle, kMacSecRxControl, 0, 0xC);
    return OXL_SUCCESS;
  }
  OXL_MACSEC_INFO& m = handle->MacSecInfo;
  if (enable != TRUE || m.DescriptorOnly == TRUE) return OXL_SUCCESS;
  OxlMaskedDebugPrint(kDebugSecurity, "Initializing LinkSec configuration settings:\n");
  GxmLogAdded log(kDebugSecurity, kDebugMacWrite);
  const OXL_MAC_TYPE type = typeOf(handle);
  if (type == GXM_QOXE || type == GXM_QOXF) _OxlDorvan2ConfigureJumboFrames(handle, FALSE);
  if (fixedAddressDevice(handle)) setBits(handle, kCtrlExt, 0, kCtrlExtJumbo);

  // Built from nothing rather than read back, since the write below replaces the whole register.
  // The control bits take the low byte and the threshold the rest: mode 2 with the SCI included is
  // 0x22, or 0xA2 on GXM_QOXC, and a threshold of 0x12345678 then gives 0x123456A2.
  UINT32 control = m.EnableTxMacSec & 0x3;
  control = withBit(control, 1u << 5, m.IncludeSci != FALSE);
  if (type == GXM_QOXC) {
    control |= 1u << 7;
    OxlMaskedDebugPrint(kDebugMacWrite, "Regvalue %x\n", control);
  }
  // The threshold is the caller's setting: shifting it back into the record
  // would lower it on every later set-up.
  writeMac(handle, kMacSecTxControl, (m.TxPnThreshold & ~0xFFu) | control);
  if (fixedAddressDevice(handle)) {
    UINT8 fixed[6] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05};
    _OxlGxmSetRarEntry(handle, fixed, 0);
  }
  UINT32 sciLow = 0;
  UINT32 sciHigh = 0;
  macAddressWords(handle, &sciLow, &sciHigh);
  writeMac(handle, kMacSecTxSciLow, sciLow);
  writeMac(handle, kMacSecTxSciHigh, sciHigh);
  UINT32 txSa = readMac(handle, kMacSecTxSaControl) | 1u << 3;
  writeMac(handle, kMacSecTxSaControl, withBit(txSa, 1u << 4, m.TxSaSelect == 2));
  // Packet numbers are byte-swapped for the register, so 1 is written as 0x01000000.
  writeMac(handle, kMacSecTxPn0, swap32(m.TxSaPn0));
  writeMac(handle, kMacSecTxPn1, swap32(m.TxSaPn1));
  writeKey(handle, kMacSecTxKey0, m.TxKey0.Word);

  UINT32 rx = readMac(handle, kMacSecRxControl) | 0x30;
  if (m.PostLinkSecHdr != FALSE) rx |= 0x40;
  // The old mode is cleared before the new one is put in bits 2 and 3. Mode 3 over 0x30 gives
  // 0x3C, and replay protection makes it 0xBC.
  rx = (rx & ~0xCu) | (m.EnableRxMacSecMode & 0x3) << 2;
  writeMac(handle, kMacSecRxControl, withBit(rx, 1u << 7, m.RxReplayProtectEnable != FALSE));
  writeMac(handle, kMacSecRxSciLow, m.RxSciLow);
  // The port identifier goes above the last two address bytes: port 1 with a high word of 0x0504
  // gives 0x00010504.
  writeMac(handle, kMacSecRxSciHigh, m.RxPortIdentifier << 16 | m.RxSciHigh);
  // The association number is cut to two bits, with the select flag above it: number 2 with
  // RxSaSelect 1 gives 0x6.
  writeMac(handle, kMacSecRxSaControl, (m.RxAnValue[0] & 0x3) | (m.RxSaSelect == 1 ? 0x4 : 0));
  writeMac(handle, kMacSecRxSa0, 1);
  // Equal to swap32(1), the form a transmit packet number of 1 takes above.
  writeMac(handle, kMacSecRxSa0Pn, 0x01000000);
  writeKey(handle, kMacSecRxKey0, m.RxKey0.Word);
  OxlMaskedDebugPrint(kDebugSecurity, "LinkSec initialization complete.\n");
  return OXL_SUCCESS;
}

// ---- CM tag

OXL_STATUS _OxlGxmSetupCmTagOffload(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  if (typeOf(handle) != GXM_QEBB) return enable == TRUE ? kNotSupported : OXL_SUCCESS;
  if (enable == TRUE) {
    setBits(handle, kCtrlExt, kCtrlExtCmTag);
    // The clear mask also covers bit 31, so enabling drops that bit while it sets the low two.
    setBits(handle, kCmTagReceive, 0x3, 0x80000003);
    setBits(handle, kCmTagEtherType, 0x88860000);
  } else {
    setBits(handle, kCtrlExt, 0, kCtrlExtCmTag);
    setBits(handle, kCmTagReceive, 0, 0x80000003);
  }
  return OXL_SUCCESS;
}

// ---- 5-tuple filters

OXL_STATUS _OxlGxmDisableTupleFilter(OXL_ADAPTER_HANDLE handle, UINT32 filterNumber) {
  // The protocol register is zeroed whole, while the port and control registers keep part of their
  // bits. The returned status is that of the last write alone.
  writeMac(handle, kTupleProtocol + 4 * filterNumber, 0);
  writeMac(handle, kTuplePort + 4 * filterNumber, readMac(handle, kTuplePort + 4 * filterNumber) & 0x0FFE0000);
  return OxlWriteMacRegister32(handle, kTupleControl + 4 * filterNumber,
                               readMac(handle, kTupleControl + 4 * filterNumber) & 0xFFF80000);
}

OXL_STATUS _OxlGxmSetupTupleFilters(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  OxlMaskedDebugPrint(kDebugEntry, "In function _OxlGxmSetupTupleFilters\n");
  const UINT32 n = OxlGetFilterCount(handle, OXL_HW_FILTER_TYPE_TUPLE);
  const OXL_5TUPLE_INFO& info = handle->FiveTupleInfo;
  if (enable == FALSE) {
    for (UINT32 i = 0; i < n; ++i) _OxlGxmDisableTupleFilter(handle, i);
    return OXL_SUCCESS;
  }
  // Enabling needs a filter array, and an enable value that is neither TRUE nor FALSE fails here
  // as well.
  if (enable != TRUE || info.FilterInfo == nullptr) return OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  if (info.DeleteAll == 1)
    for (UINT32 i = 0; i < n; ++i) _OxlGxmDisableTupleFilter(handle, i);
  // A record's position is its filter number. A record that is not disabled but has destination
  // port 0 leaves its filter as it was, so zeroed records program nothing.
  for (UINT32 i = 0; i < n; ++i) {
    const OXL_5TUPLE_FILTER_INFO& f = info.FilterInfo[i];
    if (f.Disable == 1) {
      _OxlGxmDisableTupleFilter(handle, i);
    } else if (f.Disable == 0 && f.DestPort != 0) {
      programTupleFilter(handle, i, f);
    }
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetupTupleDefaults(OXL_ADAPTER_HANDLE handle) {
  const UINT32 n = OxlGetFilterCount(handle, OXL_HW_FILTER_TYPE_TUPLE);
  if (n == 0) return OXL_SUCCESS;
  // One record is allocated for each hardware filter because _OxlGxmSetupTupleFilters walks that
  // many.
  const UINT32 bytes = n * static_cast<UINT32>(sizeof(OXL_5TUPLE_FILTER_INFO));
  auto* filters = static_cast<OXL_5TUPLE_FILTER_INFO*>(_OxlAllocateMemory(bytes, __FILE__, __LINE__));
  if (filters == nullptr) return OXL_SUCCESS;
  std::memset(filters, 0, bytes);
  OXL_5TUPLE_FILTER_INFO& first = filters[0];
  // Keeps the sample values below dormant: while this is set, the set-up disables filter 0 and
  // does not program it.
  first.Disable = TRUE;
  first.SourceIpaddress = 20;
  first.DestIpaddress = 21;
  first.SourcePort = 20;
  first.DestPort = 21;
  first.ProtocolType = 0;
  first.RxQueue = 1;
  first.Mask = 0;
  first.Priority = 1;
  first.QueueEnable = TRUE;
  OXL_5TUPLE_INFO info{};
  info.FilterInfo = filters;
  // The count tells the store how many records the array holds.
  info.NoOfFilterToInit = static_cast<UINT8>(std::min<UINT32>(n, 0xFF));
  info.DeleteAll = TRUE;
  // Copied, since the records are freed at once.
  OxlSetTupleParams(handle, &info, TRUE);
  _OxlFreeMemory(filters, __FILE__, __LINE__);
  return OXL_SUCCESS;
}

// ---- RSS

OXL_STATUS _OxlGxmSetupRssRedirectionTable(OXL_ADAPTER_HANDLE handle) {
  const UINT32 queues = rssQueues(handle);
  if (queues == 0) return OXL_BAD_PARAMETER;
  // Spreads 128 one-byte entries over the queues in turn, four to a register. With three queues,
  // register 1 holds entries 4 to 7 as queues 1, 2, 0 and 1, which is 0x01000201.
  for (UINT32 i = 0; i < 32; ++i) {
    UINT32 value = 0;
    for (UINT32 j = 0; j < 4; ++j) value |= (((4 * i + j) % queues) & 0xF) << (8 * j);
    writeMac(handle, kRedirectionTable + 4 * i, value);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetupRss(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  if (enable != TRUE) {
    writeMac(handle, kMrqc, 0);
    setBits(handle, kRxChecksum, 0, kRxChecksumRss);
    return OXL_SUCCESS;
  }
  // The table is filled before kMrqc switches RSS on, so hashing does not start on old entries.
  // With no queues the function returns here and leaves kMrqc and kRxChecksum unchanged.
  if (_OxlGxmSetupRssRedirectionTable(handle) != OXL_SUCCESS) return OXL_BAD_PARAMETER;
  OxlDelayMilliseconds(100);
  setBits(handle, kMrqc, kMrqcRss);
  for (UINT32 i = 0; i < OXL_RSS_KEY_SIZE / 4; ++i) {
    // The key bytes are packed with the first one lowest, so 1, 2, 3, 4 is written as 0x04030201.
    const UINT8* b = &OxlRssRandomKey[4 * i];
    writeMac(handle, kRssKey + 4 * i, UINT32{b[0]} | UINT32{b[1]} << 8 | UINT32{b[2]} << 16 | UINT32{b[3]} << 24);
  }
  setBits(handle, kRxChecksum, kRxChecksumRss);
  return OXL_SUCCESS;
}

UINT32 _OxlGxmGetQueueFromRDTable(OXL_ADAPTER_HANDLE handle, UINT32 index) {
  // Reverses the packing of the set-up: index 6 reads the register at offset 4 and shifts by 16.
  // Indexes past 127 wrap round, so 130 reads entry 2.
  return (readMac(handle, kRedirectionTable + (index & 0x7C)) >> (8 * (index & 3))) & 0xF;
}

// ---- Ethernet-type filter

OXL_STATUS _OxlGxmEnableEth2FilterRx(OXL_ADAPTER_HANDLE handle, UINT8 rxQueue, UINT8 filterNumber, UINT16 ethertype,
                                     BOOLEAN enable) {
  if (typeOf(handle) != GXM_QEBB) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  const UINT32 queues = OxlGetRxQueueCount(handle);
  const UINT32 filters = OxlGetFilterCount(handle, OXL_HW_FILTER_TYPE_ETHER);
  // Both counts are used as divisors below, so zero is refused first.
  if (queues == 0 || filters == 0) return OXL_BAD_PARAMETER;
  UINT32 value = 0;
  // Disabling any filter also zeroes the two CM tag registers, whatever Ethernet type was passed,
  // which undoes what _OxlGxmSetupCmTagOffload wrote there.
  if (enable != TRUE) {
    writeMac(handle, kCmTagEtherType, 0);
    writeMac(handle, kCmTagReceive, 0);
  } else if (ethertype == 0x8886) {
    writeMac(handle, kCmTagEtherType, 0x88860001);
    writeMac(handle, kCmTagReceive, 3);
    OxlMaskedDebugPrint(kDebugTest, "Queue %d and filter %d for BCN\n", rxQueue, filterNumber);
    value = ((rxQueue % queues) << 16) + 0xB4008886;
  } else {
    // The queue is reduced modulo the queue count and lands in the upper half: queue 10 of 8 with
    // type 0x0806 gives 0xA4020806. The filter number is reduced in the same way below.
    value = ((rxQueue % queues) + 0xA400) << 16 | ethertype;
  }
  writeMac(handle, kEtherTypeFilter + 4 * (filterNumber % filters), value);
  return OXL_SUCCESS;
}

// ---- Receive addresses and queues

BOOLEAN _OxlGxmCheckMacAdrForQueue(OXL_ADAPTER_HANDLE handle, UINT8* macAdr, UINT32 queue) {
  if (macAdr == nullptr) return FALSE;
  UINT32 pools = 0;
  UINT32 perPool = 0;
  BOOLEAN contiguous = FALSE;
  OxlGetNoOfVmdqPoolsSupported(handle, &pools, &perPool, &contiguous);
  const UINT32 entries = OxlGetNumberOfRarEntries(handle);
  for (UINT32 i = 0; i < entries; ++i) {
    UINT8 address[6] = {};
    UINT64 pool = 0;
    BOOLEAN valid = FALSE;
    // An entry that cannot be read or is not valid is skipped, and the search goes on.
    if (OxlGetRarEntry(handle, i, address, &pool, &valid) != OXL_SUCCESS || valid != TRUE) continue;
    const bool inPool = pool == queue || (perPool != 0 && pool == queue % perPool);
    if (inPool && std::memcmp(address, macAdr, sizeof address) == 0) return TRUE;
  }
  return FALSE;
}

// ---- Packet context

OXL_STATUS _OxlGxmUpdatePacketContextInfo(OXL_ADAPTER_HANDLE handle, OXL_PACKET_CONTEXT_INFO* packetContextInfo) {
  if (packetContextInfo == nullptr) return OXL_BAD_PARAMETER;
  OXL_PACKET_CONTEXT_INFO old = handle->PacketContextInfo;
  // PacketType and UpdatedContext are copied from the new context into the old one, so a
  // difference in them does not count as a change. From GXM_QEBA upwards PayLength is ignored too,
  // a test that relies on the order of the MAC type values. If only PacketType differs, the
  // caller's UpdatedContext is kept; a new Mss forces it to TRUE.
  old.PacketType = packetContextInfo->PacketType;
  old.UpdatedContext = packetContextInfo->UpdatedContext;
  if (typeOf(handle) >= GXM_QEBA) old.PayLength = packetContextInfo->PayLength;
  handle->PacketContextInfo = *packetContextInfo;
  // Field by field: the record's padding says nothing.
  if (!sameContext(*packetContextInfo, old)) handle->PacketContextInfo.UpdatedContext = TRUE;
  return OXL_SUCCESS;
}
