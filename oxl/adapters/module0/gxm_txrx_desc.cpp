// Module 0's descriptor fields: transmit offload requests written into data
// and context descriptors, receive results read from completed ones, the
// supported offloads and the offload switch, and the receive filters the
// test path sets.
#include "oxl/adapters/module0/gxm_offloads.h"
#include "oxl/adapters/module0/gxm_timesync.h"
#include "oxl/adapters/module0/gxm_txrx_internal.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"

using namespace gxm_txrx;

namespace {

// Turns the enabled offloads and the packet details in h->PacketContextInfo into bits of 16-byte
// descriptors, and bits of completed descriptors back into result flags.
// _OxlGxmSetupHwOffloadInDesc leads the transmit side: it picks the steps that apply, each step
// edits the caller's descriptors in place, and contextUsed tells the caller to queue the context
// ahead of the data. Multi-bit fields are ORed in, not replaced, so those fields must arrive as
// zero. _OxlGxmSetOffloadMode compares the wanted set with the present one and runs set-up steps
// for the difference alone. The filter functions at the end work directly on registers.
constexpr UINT32 kDebugDescriptor = 32;
constexpr UINT32 kDebugOffload = 0x38;
constexpr UINT32 kDebugChecksum = 0x00100000;

constexpr OXL_OFFLOAD_CAPABILITIES kTxChecksumOrTso = OXL_OFFLOAD_IPV4_TX_CHECKSUM | OXL_OFFLOAD_TCP_TX_CHECKSUM |
                                                      OXL_OFFLOAD_TSO | OXL_OFFLOAD_SCTP_TX_CHECKSUM;
// Leaves SCTP out, unlike the mask above: with SCTP checksum as the sole offload, the advanced
// data descriptor does not get bit 8 of dword 3.
constexpr OXL_OFFLOAD_CAPABILITIES kIpTcpOrTso =
    OXL_OFFLOAD_IPV4_TX_CHECKSUM | OXL_OFFLOAD_TCP_TX_CHECKSUM | OXL_OFFLOAD_TSO;
constexpr OXL_OFFLOAD_CAPABILITIES kBasicOffloads = 0x2055;

// Descriptor dword n.
UINT32& dword(OXL_GENERIC_DESCRIPTOR* d, unsigned n) {
  // The result is a reference into the descriptor, which lets callers OR bits in place. An n of 3
  // or more selects the last dword, so there is no out-of-range result.
  switch (n) {
    case 0:
      return d->LowPart.LowDword;
    case 1:
      return d->LowPart.HighDword;
    case 2:
      return d->HighPart.LowDword;
    default:
      return d->HighPart.HighDword;
  }
}
UINT32 dword(const OXL_GENERIC_DESCRIPTOR* d, unsigned n) { return dword(const_cast<OXL_GENERIC_DESCRIPTOR*>(d), n); }

// Writes the bit both ways, so a descriptor used before cannot keep a stale type bit. A plain OR
// could not clear it.
void setOrClear(UINT32& word, UINT32 bit, bool on) { word = on ? word | bit : word & ~bit; }

OXL_OFFLOAD_CAPABILITIES enabled(OXL_ADAPTER_HANDLE h) { return h->OffloadInfo.EnabledOffload; }
// True as soon as one of the given bits is enabled; a mask of two offloads does not ask for both.
bool on(OXL_ADAPTER_HANDLE h, OXL_OFFLOAD_CAPABILITIES bits) { return (enabled(h) & bits) != 0; }

OXL_STATUS notImplemented() { return OxlCode(OXL_CODE_NOT_IMPLEMENTED); }
// Means "nothing of this kind in the descriptor" rather than a failure. The receive path compares
// against this very code to decide whether to go on from the IPsec check to the link-security
// check.
OXL_STATUS notFound() { return OxlCode(OXL_CODE_FEATURE_NOT_ENABLED); }

// Prints the upper dword of each half before the lower one (1, 0, 3, 2), so a format needs four
// 32-bit values in that order.
void logDescriptor(const char* format, const OXL_GENERIC_DESCRIPTOR* d, UINT32 mask = kDebugDescriptor) {
  OxlMaskedDebugPrint(mask, format, dword(d, 1), dword(d, 0), dword(d, 3), dword(d, 2));
}

// Header lengths of an advanced context descriptor.
void advancedHeaderLengths(const OXL_PACKET_CONTEXT_INFO& p, OXL_GENERIC_DESCRIPTOR* context) {
  // The IP header length takes bits 0-7 and the MAC length bits 9-15. A 14-byte MAC header and a
  // 20-byte IP header give 14 << 9 | 20 = 0x1C14.
  dword(context, 0) |= (p.IpHeaderLength & 0xFFu) | (UINT32{p.MacLength} & 0x7F) << 9;
}

// The two-bit security result (bits 27-28) as one of four flags from `first`.
UINT32 securityFlag(UINT32 result, UINT32 first) { return first << (result & 0x3); }

// A receive checksum engine bit of 0x05000.
OXL_STATUS checksumEngine(OXL_ADAPTER_HANDLE h, UINT32 bit, bool enable) {
  if (enable)
    setBits(h, kRxChecksum, bit);
  else
    setBits(h, kRxChecksum, 0, bit);
  return OXL_SUCCESS;
}

// VMDq pools, queues per pool and contiguity by MAC type.
struct VmdqShape {
  UINT32 pools;
  UINT32 queuesPerPool;
  BOOLEAN contiguous;
};
// Types without an entry get one pool with one queue. The pool count is therefore never zero,
// which the modulo in the packet classification set-up depends on.
VmdqShape vmdqOf(OXL_MAC_TYPE type) {
  switch (type) {
    case GXM_QOXC:
      return {2, 2, FALSE};
    case GXM_QEBA:
      return {4, 1, TRUE};
    case GXM_QEBB:
      return {8, 2, FALSE};
    case GXM_QEBC:
    case GXM_QEBD:
    case GXM_QEBE:
      return {8, 1, TRUE};
    default:
      return {1, 1, TRUE};
  }
}

// The entries lie in two blocks of 8-byte pairs with a gap between them: entry 15 is at 0x05478,
// while entry 16 is at 0x054E0.
OXL_REGISTER rarLow(UINT32 entry) { return entry < 16 ? 0x05400 + 8 * entry : 0x05460 + 8 * entry; }
OXL_REGISTER rarHigh(UINT32 entry) { return rarLow(entry) + 4; }

}  // namespace

// ---- Transmit offloads

OXL_STATUS _OxlGxmSetupExtDescTxOffload(OXL_ADAPTER_HANDLE h, UINT32, OXL_GENERIC_DESCRIPTOR* data,
                                        OXL_GENERIC_DESCRIPTOR* context) {
  // Refuses types outside 20-59 before either descriptor is touched. After this, data and context
  // are independent and each may be null.
  if (!extendedGroup(h)) return notImplemented();
  const OXL_PACKET_CONTEXT_INFO& p = h->PacketContextInfo;
  const bool tso = on(h, OXL_OFFLOAD_TSO);
  if (data != nullptr) {
    dword(data, 2) |= 1u << 25;
    if (tso) dword(data, 2) |= 1u << 26;
    // Bits 29 and 20 are among these; under the transmit path's kind mask they mark an extended
    // data descriptor.
    dword(data, 2) |= 0x29100000;
    dword(data, 3) |= 1u << 8;
    if (on(h, OXL_OFFLOAD_TCP_TX_CHECKSUM | OXL_OFFLOAD_TSO)) dword(data, 3) |= 1u << 9;
  }
  if (context != nullptr) {
    // Byte 0 is where the IP header starts, byte 1 where its checksum goes, and the upper half the
    // last header byte, hence the minus one. With MAC 14, checksum offset 10 and IP header 20
    // these are 14, 24 and 33, together 0x0021180E.
    dword(context, 0) |= (p.MacLength & 0xFFu) | ((UINT32{p.MacLength} + p.Ipv4ChecksumOffset) & 0xFF) << 8 |
                         ((UINT32{p.MacLength} + p.IpHeaderLength - 1) & 0xFFFF) << 16;
    // Both offsets are used as stored, with no MacLength added, so they must already count from
    // the start of the packet.
    dword(context, 1) |= (p.TcpChecksumStart & 0xFFu) | (p.TcpChecksumOffset & 0xFFu) << 8;
    setOrClear(dword(context, 2), 1u << 25, p.IpPacketType == 1);
    setOrClear(dword(context, 2), 1u << 24, p.L4PacketType == 1);
    dword(context, 2) |= 1u << 29;
    if (tso) {
      // PayLength is ORed in unmasked beneath the command bits, so it has to stay below bit 20,
      // where the descriptor kind begins.
      dword(context, 2) |= 1u << 26 | p.PayLength;
      if (p.SnapIndication) dword(context, 2) |= 1u << 30;
      // The header length is the sum of all three headers: 14 + 20 + 20 = 54 with an MSS of 1460
      // gives 0x05B43600.
      dword(context, 3) |= ((UINT32{p.MacLength} + p.IpHeaderLength + p.L4HeaderLength) & 0xFF) << 8 |
                           (p.Mss & 0xFFFF) << 16;
    }
    logDescriptor("Context Desc: Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", context);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetupAdvDescTxOffload(OXL_ADAPTER_HANDLE h, UINT32, OXL_GENERIC_DESCRIPTOR* data,
                                        OXL_GENERIC_DESCRIPTOR* context, BOOLEAN* contextUsed) {
  // Cleared ahead of the type check, so the caller reads FALSE after a refusal too.
  if (contextUsed != nullptr) *contextUsed = FALSE;
  if (!advancedGroup(h)) return notImplemented();
  const OXL_PACKET_CONTEXT_INFO& p = h->PacketContextInfo;
  const bool tso = on(h, OXL_OFFLOAD_TSO);
  if (data != nullptr) {
    dword(data, 2) |= 1u << 25;
    dword(data, 3) |= 1u << 9;
    if (on(h, kIpTcpOrTso)) dword(data, 3) |= 1u << 8;
    if (tso) {
      dword(data, 2) |= 1u << 31;
      // The payload length starts at bit 14. When the packet type also has 0x10 set, the transmit
      // path leaves this value alone; otherwise it puts the length of the copied data here.
      dword(data, 3) |= UINT32{p.PayLength} << 14;
    }
    logDescriptor("\nDataDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", data, kDebugOffload);
  }
  if (context != nullptr) {
    if (contextUsed != nullptr) *contextUsed = TRUE;
    setOrClear(dword(context, 2), 1u << 10, p.IpPacketType == 1);
    // Types 1 and 2 exclude each other: each sets its own bit and clears the other's, and any
    // further value clears both.
    setOrClear(dword(context, 2), 1u << 11, p.L4PacketType == 1);
    setOrClear(dword(context, 2), 1u << 12, p.L4PacketType == 2);
    dword(context, 2) |= 0x20200000;
    advancedHeaderLengths(p, context);
    if (tso) {
      // Holds the L4 header length alone, where the extended form wants the sum of all headers. An
      // MSS of 1460 and a 20-byte header give 0x05B41400.
      dword(context, 3) |= (p.Mss & 0xFFFF) << 16 | (p.L4HeaderLength & 0xFFu) << 8;
      if (p.SnapIndication) dword(context, 2) |= 1u << 9;
    }
    logDescriptor("\nContextDesc: LowPart: %08X, %08X\t HighPart: %08X, %08X\n", context, kDebugOffload);
  }
  return OXL_SUCCESS;
}

// Chooses the descriptor layout by MAC type: 60 and up take the advanced form, 20-59 the extended
// one, and lower types are refused.
OXL_STATUS _OxlGxmSetupTxOffloadInDesc(OXL_ADAPTER_HANDLE h, UINT32 queue, OXL_GENERIC_DESCRIPTOR* data,
                                       OXL_GENERIC_DESCRIPTOR* context, BOOLEAN* contextUsed) {
  if (advancedGroup(h)) return _OxlGxmSetupAdvDescTxOffload(h, queue, data, context, contextUsed);
  if (legacyOnly(h)) return notImplemented();
  const OXL_STATUS status = _OxlGxmSetupExtDescTxOffload(h, queue, data, context);
  // The extended set-up has no contextUsed output of its own, so the answer is given here, and
  // only on success.
  if (status == OXL_SUCCESS && contextUsed != nullptr) *contextUsed = TRUE;
  return status;
}

OXL_STATUS _OxlGxmSetupTimeSyncInDesc(OXL_ADAPTER_HANDLE h, UINT32, OXL_GENERIC_DESCRIPTOR* data) {
  const OXL_MAC_TYPE type = typeOf(h);
  if (data == nullptr) return OXL_BAD_PARAMETER;
  // The request bit sits in a different dword by type: bit 19 of dword 2 above type 61, bit 4 of
  // dword 3 on the two named types.
  if (type > 61)
    dword(data, 2) |= 1u << 19;
  else if (type == GXM_QOXC || type == GXM_QOMD)
    dword(data, 3) |= 1u << 4;
  else
    return notImplemented();
  logDescriptor("Timesync Tx Desc - Lower: 0x%08x'%08x  Upper: 0x%08x'%08x\n", data);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetupMacSecInDesc(OXL_ADAPTER_HANDLE h, UINT32, OXL_GENERIC_DESCRIPTOR* data) {
  const OXL_MAC_TYPE type = typeOf(h);
  if (data == nullptr) return OXL_BAD_PARAMETER;
  if (type == GXM_QEBB)
    dword(data, 2) |= 1u << 18;
  else if (type >= GXM_QOXC && type <= GXM_QOXF)
    dword(data, 2) |= 1u << 28;
  else
    return notImplemented();
  OxlMaskedDebugPrint(kDebugDescriptor, "Tx Desc: ");
  _OxlDebugPrintDescriptor(reinterpret_cast<const OXL_DESCRIPTOR*>(data), OXL_GENERIC_DESC_ALL_DWORDS);
  return OXL_SUCCESS;
}

// Needs both descriptors: the data descriptor asks for the service, while the context carries the
// security association, the trailer length and the protocol bits.
OXL_STATUS _OxlGxmSetupIpSecInDesc(OXL_ADAPTER_HANDLE h, UINT32, OXL_GENERIC_DESCRIPTOR* data,
                                   OXL_GENERIC_DESCRIPTOR* context) {
  if (data == nullptr || context == nullptr) return OXL_BAD_PARAMETER;
  if (typeOf(h) != GXM_QEBB) return notImplemented();
  const OXL_PACKET_CONTEXT_INFO& p = h->PacketContextInfo;
  dword(data, 3) |= 1u << 10;
  setOrClear(dword(context, 2), 1u << 10, p.IpPacketType == 1);
  setOrClear(dword(context, 2), 1u << 11, p.L4PacketType == 1);
  // This and the header lengths are the values the advanced checksum set-up writes, so repeating
  // them over the same context changes nothing. They are needed here because IPsec can be enabled
  // without a checksum offload.
  dword(context, 2) |= 0x20200000;
  advancedHeaderLengths(p, context);
  OXL_IPSEC_SA_INFO sa{};
  // The call delivers two things: its return value goes into dword 1, and sa tells the protocol
  // used below. sa starts zeroed, and a ProtocolType of 0 ends in the last branch.
  dword(context, 1) |= _OxlGetCurrentIpSecSa(h, &sa);
  dword(context, 2) |= p.EspTrailerLength;
  // Protocol 2 sets bits 13 and 14, protocol 1 sets bit 13 alone, anything else neither. The
  // unwanted bits are cleared explicitly in case the context already held them.
  if (sa.ProtocolType == 2) {
    dword(context, 2) |= 1u << 13 | 1u << 14;
  } else if (sa.ProtocolType == 1) {
    dword(context, 2) |= 1u << 13;
    dword(context, 2) &= ~(1u << 14);
  } else {
    dword(context, 2) &= ~(1u << 13 | 1u << 14);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetupCmTagOffloadInDesc(OXL_ADAPTER_HANDLE h, UINT32, OXL_GENERIC_DESCRIPTOR* data,
                                          OXL_GENERIC_DESCRIPTOR* context) {
  if (context != nullptr) dword(context, 2) |= 0x20200000;
  if (typeOf(h) != GXM_QEBB) return notImplemented();
  if (data != nullptr) {
    dword(data, 3) |= 1u << 7;
    OxlMaskedDebugPrint(kDebugDescriptor, "Tx Desc: ");
    _OxlDebugPrintDescriptor(reinterpret_cast<const OXL_DESCRIPTOR*>(data), OXL_GENERIC_DESC_ALL_DWORDS);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetupHwOffloadInDesc(OXL_ADAPTER_HANDLE h, UINT32 queue, OXL_GENERIC_DESCRIPTOR* data,
                                       OXL_GENERIC_DESCRIPTOR* context, BOOLEAN* contextUsed) {
  const GXN_TX_CONTROL_STRUCT* tx = txOf(h, queue);
  // A missing queue or a ring of another descriptor type counts as success with nothing added, so
  // the caller goes on to send the data descriptor as it is.
  if (tx == nullptr || tx->DescriptorType != OXL_DESC_ADVANCED) return OXL_SUCCESS;
  BOOLEAN scratch = FALSE;
  BOOLEAN& used = contextUsed != nullptr ? *contextUsed : scratch;
  const UINT16 type = h->PacketContextInfo.PacketType;
  // Every step that runs replaces status, and steps may replace used as well, so the caller sees
  // the outcome of the last one. Changing their order changes that outcome.
  OXL_STATUS status = OXL_SUCCESS;
  if (on(h, kTxChecksumOrTso) && type != 0) {
    // One enabled offload that does not fit the packet skips the whole checksum step. With TCP and
    // IPv4 checksums on, type 0x11 passes both tests; type 0x21 lacks 0x10 and gets no checksum
    // request.
    const bool vetoed = (on(h, OXL_OFFLOAD_TCP_TX_CHECKSUM | OXL_OFFLOAD_TSO) && (type & 0x10) == 0) ||
                        (on(h, OXL_OFFLOAD_SCTP_TX_CHECKSUM) && (type & 0x30) == 0) ||
                        (on(h, OXL_OFFLOAD_IPV4_TX_CHECKSUM) && (type & 0x3) == 0);
    if (!vetoed) status = _OxlGxmSetupTxOffloadInDesc(h, queue, data, context, &used);
  }
  if (on(h, OXL_OFFLOAD_MACSEC) && h->MacSecInfo.EnableTxMacSec != 0) {
    used = FALSE;
    status = _OxlGxmSetupMacSecInDesc(h, queue, data);
  } else if (on(h, OXL_OFFLOAD_IPSEC)) {
    status = _OxlGxmSetupIpSecInDesc(h, queue, data, context);
    if (status == OXL_SUCCESS) used = TRUE;
  }
  if (on(h, OXL_OFFLOAD_TIMESYNC)) {
    used = FALSE;
    status = _OxlGxmSetupTimeSyncInDesc(h, queue, data);
  }
  if (on(h, OXL_OFFLOAD_CMTAG)) {
    status = _OxlGxmSetupCmTagOffloadInDesc(h, queue, data, context);
    if (status == OXL_SUCCESS) used = TRUE;
  }
  return status;
}

// ---- Receive results

OXL_STATUS _OxlGxmCheckRssInRxDesc(OXL_ADAPTER_HANDLE h, UINT32, OXL_GENERIC_DESCRIPTOR** descriptor,
                                   UINT32* flags) {
  if (typeOf(h) < 64 || descriptor == nullptr || *descriptor == nullptr) return notFound();
  // A hash type of 0 means that the descriptor carries no hash. Other values move to flag bits
  // 23-26, and the hash kept in RssInfo lasts until the next packet that has one.
  const UINT32 rssType = dword(*descriptor, 0) & 0xF;
  if (rssType == 0) return notFound();
  if (flags != nullptr) *flags |= rssType << 23;
  h->RssInfo.CurrentRssHash = dword(*descriptor, 1);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmCheckIpSecInRxDesc(OXL_ADAPTER_HANDLE h, UINT32, OXL_GENERIC_DESCRIPTOR** descriptor,
                                     UINT32* flags) {
  if (typeOf(h) != GXM_QEBB || descriptor == nullptr || *descriptor == nullptr) return notFound();
  const OXL_GENERIC_DESCRIPTOR* d = *descriptor;
  // Both marks are required: bit 17 of dword 2 and one of bits 12-13 of dword 0. The link-security
  // check looks at bit 17 alone on this type, so this one has to be asked first.
  if ((dword(d, 2) & (1u << 17)) == 0 || (dword(d, 0) & 0x3000) == 0) return notFound();
  // The results 0 to 3 become 0x10000, 0x20000, 0x40000 and 0x80000. Even result 0 sets a flag.
  if (flags != nullptr) *flags |= securityFlag(dword(d, 2) >> 27, 0x10000);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmCheckLinkSecInRxDesc(OXL_ADAPTER_HANDLE h, UINT32, OXL_GENERIC_DESCRIPTOR** descriptor,
                                       UINT32* flags) {
  if (descriptor == nullptr || *descriptor == nullptr) return notFound();
  const OXL_GENERIC_DESCRIPTOR* d = *descriptor;
  const OXL_MAC_TYPE type = typeOf(h);
  UINT32 flag = 0;
  if (type == GXM_QEBB && (dword(d, 2) & (1u << 17)) != 0)
    flag = securityFlag(dword(d, 2) >> 27, 0x1000);
  else if (type >= GXM_QOXC && type <= GXM_QOXF && (dword(d, 0) & (1u << 24)) != 0)
    flag = securityFlag(dword(d, 0) >> 29, 0x1000);
  // A zero flag can only mean that neither case above matched, because securityFlag yields at
  // least 0x1000 here.
  if (flag == 0) return notFound();
  if (flags != nullptr) *flags |= flag;
  return OXL_SUCCESS;
}

// ---- Offload capabilities and the offload switch

OXL_STATUS _OxlGxmInitializeOffloadCapabilities(OXL_ADAPTER_HANDLE h) {
  const OXL_MAC_TYPE type = typeOf(h);
  if (type < 20) return notImplemented();
  // The starting set for every type from 20 up. The chain below adds to it, and as exact types are
  // tested before the range, a named type takes its own additions alone.
  OXL_OFFLOAD_CAPABILITIES supported = kBasicOffloads;
  if (type == GXM_QOMD) {
    supported |= OXL_OFFLOAD_TIMESYNC;
  } else if (type == GXM_QOXC) {
    supported |= OXL_OFFLOAD_MACSEC | OXL_OFFLOAD_TIMESYNC;
  } else if (type == GXM_QOXD || type == GXM_QOXE) {
    supported |= OXL_OFFLOAD_MACSEC;
  } else if (type == GXM_QEBB) {
    supported |= OXL_OFFLOAD_MACSEC | OXL_OFFLOAD_IPSEC | OXL_OFFLOAD_CMTAG | OXL_OFFLOAD_TIMESYNC_FULL;
  } else if (type >= 64) {
    supported |= OXL_OFFLOAD_TIMESYNC_FULL | OXL_OFFLOAD_SCTP_TX_CHECKSUM | OXL_OFFLOAD_SCTP_RX_CHECKSUM |
                 OXL_OFFLOAD_RSS | OXL_OFFLOAD_TUPLE;
    if (type == GXM_QEBC || type == GXM_QEBD || type == GXM_QEBE) supported |= OXL_OFFLOAD_5TUPLE;
  }
  h->OffloadInfo.SupportedOffload = supported;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmEnableIpVer4RxChecksumOffloadMode(OXL_ADAPTER_HANDLE h) { return checksumEngine(h, 1u << 8, true); }
OXL_STATUS _OxlGxmDisableIpVer4RxChecksumOffloadMode(OXL_ADAPTER_HANDLE h) {
  return checksumEngine(h, 1u << 8, false);
}
// One register bit serves TCP and UDP together, so the two cannot be switched apart.
OXL_STATUS _OxlGxmEnableTcpUdpRxChecksumOffloadMode(OXL_ADAPTER_HANDLE h) { return checksumEngine(h, 1u << 9, true); }
OXL_STATUS _OxlGxmDisableTcpUdpRxChecksumOffloadMode(OXL_ADAPTER_HANDLE h) {
  return checksumEngine(h, 1u << 9, false);
}
OXL_STATUS _OxlGxmEnableIpVer6RxChecksumOffloadMode(OXL_ADAPTER_HANDLE h) { return checksumEngine(h, 1u << 10, true); }
OXL_STATUS _OxlGxmDisableIpVer6RxChecksumOffloadMode(OXL_ADAPTER_HANDLE h) {
  return checksumEngine(h, 1u << 10, false);
}
OXL_STATUS _OxlGxmEnableSctpRxChecksumOffloadMode(OXL_ADAPTER_HANDLE h) { return checksumEngine(h, 1u << 11, true); }
OXL_STATUS _OxlGxmDisableSctpRxChecksumOffloadMode(OXL_ADAPTER_HANDLE h) {
  return checksumEngine(h, 1u << 11, false);
}
OXL_STATUS _OxlGxmEnableTsoOffloadMode(OXL_ADAPTER_HANDLE h) {
  setBits(h, kTctl, 1u << 3);
  return OXL_SUCCESS;
}

// Returns the status of the last step that ran; a step that fails does not stop the ones after it.
OXL_STATUS _OxlGxmSetOffloadMode(OXL_ADAPTER_HANDLE h, OXL_OFFLOAD_CAPABILITIES mode) {
  if (legacyOnly(h)) return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  const OXL_OFFLOAD_CAPABILITIES present = OxlGetOffloadMode(h);
  OXL_STATUS status = OXL_SUCCESS;
  // Offloads in both sets are left alone. With present 0x3 and mode 0x6, up is 0x4 and down is
  // 0x1, while 0x2 is not touched.
  const OXL_OFFLOAD_CAPABILITIES up = mode & ~present;
  if (up & OXL_OFFLOAD_TSO) {
    const OXL_STATUS tso = _OxlGxmEnableTsoOffloadMode(h);
    if ((up & (OXL_OFFLOAD_IPV4_TX_CHECKSUM | OXL_OFFLOAD_TCP_TX_CHECKSUM | OXL_OFFLOAD_UDP_TX_CHECKSUM)) == 0)
      status = tso;
  }
  if (up & (OXL_OFFLOAD_TCP_RX_CHECKSUM | OXL_OFFLOAD_UDP_RX_CHECKSUM))
    status = _OxlGxmEnableTcpUdpRxChecksumOffloadMode(h);
  if (up & OXL_OFFLOAD_IPV4_RX_CHECKSUM) status = _OxlGxmEnableIpVer4RxChecksumOffloadMode(h);
  if (up & OXL_OFFLOAD_IPV6_RX_CHECKSUM) status = _OxlGxmEnableIpVer6RxChecksumOffloadMode(h);
  if (up & OXL_OFFLOAD_SCTP_RX_CHECKSUM) {
    OxlMaskedDebugPrint(kDebugChecksum, "Checksum offload mode enabled\n");
    status = _OxlGxmEnableSctpRxChecksumOffloadMode(h);
  }
  if (up & OXL_OFFLOAD_MACSEC) status = _OxlGxmSetupMacSecOffload(h, FALSE, TRUE);
  // Looks at mode, not up, so IPsec is refused also when MACsec was on before and is meant to stay
  // on.
  if (up & OXL_OFFLOAD_IPSEC)
    status = (mode & OXL_OFFLOAD_MACSEC) != 0 ? OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED)
                                              : _OxlGxmSetupIpSecOffload(h, FALSE, TRUE);
  if (up & OXL_OFFLOAD_TIMESYNC) status = _OxlGxmSetupTimesyncOffload(h, FALSE, TRUE);
  if (up & OXL_OFFLOAD_CMTAG) status = _OxlGxmSetupCmTagOffload(h, TRUE);
  if (up & OXL_OFFLOAD_RSS) status = _OxlGxmSetupRss(h, TRUE);
  if (up & (OXL_OFFLOAD_5TUPLE | OXL_OFFLOAD_TUPLE)) status = _OxlGxmSetupTupleFilters(h, TRUE);

  const OXL_OFFLOAD_CAPABILITIES down = present & ~mode;
  if (down & (OXL_OFFLOAD_TCP_RX_CHECKSUM | OXL_OFFLOAD_UDP_RX_CHECKSUM))
    status = _OxlGxmDisableTcpUdpRxChecksumOffloadMode(h);
  if (down & OXL_OFFLOAD_IPV4_RX_CHECKSUM) status = _OxlGxmDisableIpVer4RxChecksumOffloadMode(h);
  if (down & OXL_OFFLOAD_IPV6_RX_CHECKSUM) status = _OxlGxmDisableIpVer6RxChecksumOffloadMode(h);
  if (down & OXL_OFFLOAD_SCTP_RX_CHECKSUM) status = _OxlGxmDisableSctpRxChecksumOffloadMode(h);
  if (down & OXL_OFFLOAD_MACSEC) status = _OxlGxmSetupMacSecOffload(h, FALSE, FALSE);
  if (down & OXL_OFFLOAD_IPSEC) status = _OxlGxmSetupIpSecOffload(h, FALSE, FALSE);
  if (down & OXL_OFFLOAD_TIMESYNC) status = _OxlGxmSetupTimesyncOffload(h, FALSE, FALSE);
  if (down & OXL_OFFLOAD_CMTAG) status = _OxlGxmSetupCmTagOffload(h, FALSE);
  if (down & OXL_OFFLOAD_RSS) status = _OxlGxmSetupRss(h, FALSE);
  if (down & (OXL_OFFLOAD_5TUPLE | OXL_OFFLOAD_TUPLE)) return _OxlGxmSetupTupleFilters(h, FALSE);
  return status;
}

// ---- Receive filters

OXL_STATUS _OxlGxmSetPromiscuousMode(OXL_ADAPTER_HANDLE h, OXL_PROMISCUOUS_MODE mode) {
  // All three bits are cleared first, so a mode of 0 turns every one off. The new value is built
  // in a local and written once, so the register never holds a half-changed filter.
  UINT32 rctl = readMac(h, kRctl) & ~(1u << 3 | 1u << 4 | 1u << 15);
  if (mode & OXL_PROMISCUOUS_MODE_BAM) rctl |= 1u << 15;
  if (mode & OXL_PROMISCUOUS_MODE_MPE) rctl |= 1u << 4;
  if (mode & OXL_PROMISCUOUS_MODE_UPE) rctl |= 1u << 3;
  writeMac(h, kRctl, rctl);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetStoreBadPacket(OXL_ADAPTER_HANDLE h, BOOLEAN store) {
  if (store)
    setBits(h, kRctl, 1u << 2);
  else
    setBits(h, kRctl, 0, 1u << 2);
  return OXL_SUCCESS;
}

BOOLEAN _OxlGxmIsVlanIdEnabled(OXL_ADAPTER_HANDLE h, UINT32 vlanId) {
  // These types have no table lookup here, and the filtering set-up below writes no table for
  // them, so every VLAN counts as enabled.
  if (typeOf(h) >= GXM_QOXA && typeOf(h) <= GXM_CHIPSET_LAST) return TRUE;
  const OXL_REGISTER table = gxn_translate_register_qapc(_OxlGxmHw(h), kVlanTable);
  // One bit per VLAN, 32 to an entry: VLAN 100 is bit 4 of entry 3, read at 12 bytes past the
  // table start.
  const UINT32 entry = readMac(h, table + 4 * ((vlanId >> 5) & 0x7F));
  return (entry >> (vlanId & 0x1F) & 1u) != 0;
}

OXL_STATUS _OxlGxmSetupVlanFiltering(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  constexpr UINT32 kVlanMode = 1u << 30;
  constexpr UINT32 kFilterEnable = 1u << 18;
  if (enable)
    setBits(h, kCtrl, kVlanMode);
  else
    setBits(h, kCtrl, 0, kVlanMode);
  if (typeOf(h) >= GXM_QOXA && typeOf(h) <= GXM_CHIPSET_LAST) return OXL_SUCCESS;
  // The clear mask covers bits 18 and 19 and is applied before the set, which leaves bit 18 on and
  // bit 19 off.
  if (enable)
    setBits(h, kRctl, kFilterEnable, 3u << 18);
  else
    setBits(h, kRctl, 0, kFilterEnable);
  gxn_hw* hw = _OxlGxmHw(h);
  if (enable) {
    // A pattern that lets tests see both outcomes: VLANs 32-63 are refused, from 4064 up only odd
    // numbers pass, and all others are accepted.
    for (UINT32 i = 0; i < 128; ++i) gxn_write_vfta_generic(hw, i, i == 1 ? 0u : i == 127 ? 0xAAAAAAAAu : 0xFFFFFFFFu);
  } else {
    gxn_clear_vfta(hw);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetRarEntry(OXL_ADAPTER_HANDLE h, UINT8* address, UINT32 entry) {
  gxn_rar_set(_OxlGxmHw(h), address, entry);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmGetRarEntry(OXL_ADAPTER_HANDLE h, UINT32 entry, UINT8* address, UINT64* pool, BOOLEAN* valid) {
  if (entry >= OxlGetNumberOfRarEntries(h)) return OXL_BAD_PARAMETER;
  const UINT32 lowWord = readMac(h, rarLow(entry));
  const UINT32 highWord = readMac(h, rarHigh(entry));
  if (address != nullptr) {
    // The address is stored lowest byte first: a low word of 0x44332211 gives bytes 0x11, 0x22,
    // 0x33, 0x44, and the last two bytes come from the low half of the high word.
    for (UINT32 i = 0; i < 4; ++i) address[i] = static_cast<UINT8>(lowWord >> (8 * i));
    address[4] = static_cast<UINT8>(highWord);
    address[5] = static_cast<UINT8>(highWord >> 8);
  }
  if (pool != nullptr) {
    const UINT32 pools = (highWord >> 18) & 0xFF;
    // Above type 61 the field has one bit per pool, and the highest set bit is reported: 0x05
    // gives pool 2. No bit at all and bit 0 alone both give 0. Other types hold the field as a
    // plain value.
    if (typeOf(h) > 61) {
      UINT32 highest = 0;
      for (UINT32 bit = 1; bit < 8; ++bit)
        if (pools & (1u << bit)) highest = bit;
      *pool = highest;
    } else {
      *pool = pools;
    }
  }
  if (valid != nullptr) *valid = (highWord & 0x80000000u) != 0 ? TRUE : FALSE;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmGetNoOfVmdqPoolsSupported(OXL_ADAPTER_HANDLE h, UINT32* pools, UINT32* queuesPerPool,
                                            BOOLEAN* contiguous) {
  const VmdqShape shape = vmdqOf(typeOf(h));
  if (pools != nullptr) *pools = shape.pools;
  if (queuesPerPool != nullptr) *queuesPerPool = shape.queuesPerPool;
  if (contiguous != nullptr) *contiguous = shape.contiguous;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetHwMacAddressPacketClassification(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  const OXL_MAC_TYPE type = typeOf(h);
  const bool is52 = type == GXM_QOXC;
  UINT32 mrqc = readMac(h, kMrqc);
  if (!enable) {
    // Only the mode field is cleared; the pool assignments and valid bits in the address entries
    // stay as they are.
    writeMac(h, kMrqc, mrqc & ~(is52 ? 0x3u : 0x7u));
    return OXL_SUCCESS;
  }
  if (is52) {
    mrqc = (mrqc & ~0x3u) | 0x2;
  } else {
    mrqc = (mrqc & ~0x7u) | 0x3;
    writeMac(h, kMrqcNext, 0);
  }
  writeMac(h, kMrqc, mrqc);
  const UINT32 poolCount = vmdqOf(type).pools;
  const UINT32 entries = OxlGetNumberOfRarEntries(h);
  for (UINT32 i = 0; i < entries; ++i) {
    const OXL_REGISTER reg = i < 16 ? 0x05404 + 8 * i : 0x05464 + 8 * i;
    // Deals the entries out to the pools in turn: with 4 pools, entry 5 goes to pool 1.
    const UINT32 pool = i % poolCount;
    UINT32 value = readMac(h, reg);
    // Two encodings of the pool: as a number, pool 3 is 0xC0000; as one bit per pool it is
    // 0x200000. A type that fits neither test gets its entry written back unchanged.
    if (type == GXM_QEBA || is52)
      value |= 0x80000000u | pool << 18;
    else if (type > 60)
      value |= 0x80000000u | 1u << (18 + pool);
    writeMac(h, reg, value);
  }
  return OXL_SUCCESS;
}
