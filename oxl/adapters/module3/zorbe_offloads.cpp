// Module 3's offload capabilities and defaults, the DCB arbiter, header
// insertion, double VLAN, wake-up, interrupts and the packet context.
#include "oxl/adapters/module3/zorbe_offloads.h"

#include <cstdlib>
#include <initializer_list>

#include "oxl/adapters/module3/zorbe_i.h"
#include "oxl/adapters/module3/zorbe_security.h"
#include "oxl/adapters/module3/zorbe_txrx_internal.h"
#include "oxl/device/oxl_feature_records.h"
#include "oxl/device/oxl_timesync.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

using namespace zorbe_txrx;

namespace {

constexpr OXL_OFFLOAD_CAPABILITIES kFirstGenerationOffloads = 0x0010205D;
constexpr OXL_OFFLOAD_CAPABILITIES kLaterOffloads = 0x0FFF605D;
// Added on top of the later generations' set for the devices that can insert these headers.
constexpr OXL_OFFLOAD_CAPABILITIES kHeaderInsertions = OXL_OFFLOAD_CTS_L2 | OXL_OFFLOAD_CTS_L3 | OXL_OFFLOAD_SIA;
constexpr UINT8 kQxbRevisionWithInsertions = 2;

constexpr UINT32 kTupleFilters = 128;
constexpr UINT32 kEtherTypeFilters = 8;
constexpr UINT32 kFlowDirectorFilters = 8191;

constexpr OXL_REGISTER kCtrlExt = 0x00018;
constexpr OXL_REGISTER kCmTagControl = 0x04A90;
constexpr OXL_REGISTER kCmTagEtherType = 0x08B00;
constexpr OXL_REGISTER kCtsL2Low = 0x05B80;
constexpr OXL_REGISTER kCtsL2High = 0x05B84;
constexpr OXL_REGISTER kCtsL3Low = 0x05B88;
constexpr OXL_REGISTER kCtsL3High = 0x05B8C;
constexpr OXL_REGISTER kSiaLow = 0x05B00;
constexpr OXL_REGISTER kSiaHigh = 0x05B04;
constexpr OXL_REGISTER kWakeUpControl = 0x05808;
constexpr OXL_REGISTER kWakeUpStatus = 0x05810;
constexpr OXL_REGISTER kInterruptCause = 0x00800;
constexpr OXL_REGISTER kInterruptAutoMask = 0x00810;
constexpr OXL_REGISTER kInterruptMaskSet = 0x00880;
constexpr OXL_REGISTER kInterruptMaskClear = 0x00888;
constexpr OXL_REGISTER kPfInterruptMaskClear = 0x11068;
constexpr OXL_REGISTER kMrqc = 0x05818;
constexpr OXL_REGISTER kQxbDcbControl = 0x02430;
constexpr OXL_REGISTER kQxbDcbTxControl = 0x08120;
constexpr OXL_REGISTER kRxUserPriorityMap = 0x03020;
constexpr OXL_REGISTER kTxUserPriorityMap = 0x0C800;
constexpr OXL_REGISTER kQxaDcbControl = 0x03D00;
constexpr OXL_REGISTER kQxaDcbRxControl = 0x050A0;

// Drops the low byte, which carries the on/off setting, and also bit 31.
constexpr UINT32 kCmTagKeep = 0x7FFFFF00;
constexpr UINT32 kCmTagAll = 0xFF;
constexpr UINT32 kCmTagType = 0x88860000;
// All ones except bit 31. The values that arm an insertion all have bit 31 set.
constexpr UINT32 kInsertionDisarmed = 0x7FFFFFFF;
constexpr UINT32 kDoubleVlanDma = 1u << 3;
constexpr UINT32 kDoubleVlanExtended = 1u << 26;
// Inverse logic: setting the bit turns the arbiter off, clearing it turns it on.
constexpr UINT32 kDcbArbiterOff = 1u << 6;
constexpr UINT32 kMrqcDcb = 1u << 1;
constexpr UINT32 kQxbDcbTxBits = 0xD;
constexpr UINT32 kQxaDcbRxOn = 1u << 31;
// Priority i to traffic class i, three bits each.
constexpr UINT32 kIdentityPriorityMap = 0xFAC688;
constexpr UINT32 kUserPriorities = 8;
// The last vector in the lower register bank.
constexpr UINT32 kThrottleLowVectors = 23;
// 24 throttles below, 40 in the upper bank; past them lie other registers.
constexpr UINT32 kThrottleVectors = 64;
// Passes bits 3 to 11 and 16 to 31; bits 0 to 2 and 12 to 15 are written as 0.
constexpr UINT32 kThrottleFieldMask = 0xFFFF0FF8;
// The largest value that fits bits 3 to 11: 511 << 3 is 0xFF8.
constexpr UINT32 kFpgaThrottleLimit = 511;

OXL_STATUS invalidHandle() { return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE); }

// The number of the next draw of the process's generator, below `range`.
UINT32 draw(UINT32 range) { return static_cast<UINT32>(std::rand()) % range; }

}  // namespace

// ---- Capabilities and defaults

OXL_STATUS _OxlZorbeInitializeOffloadCapabilities(OXL_ADAPTER_HANDLE h) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  // The basic set stays in force for any type outside the range tested below.
  OXL_OFFLOAD_CAPABILITIES supported = kFirstGenerationOffloads;
  const OXL_MAC_TYPE type = h->OxlMacType;
  // Relies on the order of the type values: everything from qxb up to, but not including, the VF
  // types counts as a later generation. A new type's place in the enumeration decides what it is
  // offered.
  if (type >= OXL_MAC_TYPE_ZORBE_QXB && type < OXL_MAC_TYPE_ZORBE_VF) {
    // The insertions depend on the exact type, and on qxb on the revision too, whereas IPsec is
    // added for the whole range.
    const bool insertions = type == OXL_MAC_TYPE_ZORBE_QXD ||
                            (type == OXL_MAC_TYPE_ZORBE_QXB && h->VendorInfo.Revision == kQxbRevisionWithInsertions);
    supported = (insertions ? kLaterOffloads | kHeaderInsertions : kLaterOffloads) | OXL_OFFLOAD_IPSEC;
  }
  h->OffloadInfo.SupportedOffload = supported;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeInitOffloadDefaults(OXL_ADAPTER_HANDLE h) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  OXL_STATUS status = OXL_SUCCESS;
  // Each default is set up only if the adapter has the offload. A step that fails does not stop
  // the ones after it.
  if (OxlIsOffloadCapable(h, OXL_OFFLOAD_TSO)) {
    _OxlSetupTsoDefaults(h);
    status = OXL_SUCCESS;
  }
  if (OxlIsOffloadCapable(h, OXL_OFFLOAD_MACSEC)) status = _OxlZorbeSetupMacSecDefaults(h);
  if (OxlIsOffloadCapable(h, OXL_OFFLOAD_IPSEC)) status = _OxlSetupIpSecDefaults(h);
  if (OxlIsOffloadCapable(h, OXL_OFFLOAD_TUPLE)) status = _OxlZorbeSetupTupleDefaults(h);
  if (OxlIsOffloadCapable(h, OXL_OFFLOAD_TIMESYNC)) status = _OxlZorbeSetupTimeSyncDefaults(h);
  return status;
}

OXL_STATUS _OxlZorbeSetupTupleDefaults(OXL_ADAPTER_HANDLE h) {
  constexpr UINT32 bytes = kTupleFilters * sizeof(OXL_5TUPLE_FILTER_INFO);
  auto* list = static_cast<OXL_5TUPLE_FILTER_INFO*>(_OxlAllocateMemory(bytes, __FILE__, __LINE__));
  // Without memory the filter defaults are simply left out and initialisation goes on.
  if (list == nullptr) return OXL_SUCCESS;
  // The memory comes without constructed entries, so each is blanked before the first one is
  // filled in.
  for (UINT32 i = 0; i < kTupleFilters; ++i) list[i] = {};
  list[0] = {20, 21, 20, 21, 0, 1, 0, 1, TRUE, TRUE};
  OXL_5TUPLE_INFO info{};
  info.FilterInfo = list;
  // The count field has eight bits: 128 fits, but a table of 256 entries would be passed as 0.
  info.NoOfFilterToInit = static_cast<UINT8>(kTupleFilters);
  info.DeleteAll = TRUE;
  OxlSetTupleParams(h, &info, TRUE);
  // The list belongs to this function and is gone after this line, so it serves only for the
  // duration of the call above.
  _OxlFreeMemory(list, __FILE__, __LINE__);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetupTimeSyncDefaults(OXL_ADAPTER_HANDLE h) {
  // Fields not set below stay zero. The timer resolution is given as a number and its unit, here
  // one femtosecond.
  OXL_TIMESYNC_INFO info{};
  info.Mode = OXL_TIMESYNC_MODE_MASTER;
  info.SystemTimerResolution = {1, OXL_TIMESYNC_FEMTO_SECONDS};
  info.EnableSdpClock = FALSE;
  return OxlSetTimesyncParams(h, &info);
}

BOOLEAN _OxlZorbeIsRscCapable(OXL_ADAPTER_HANDLE h) {
  // The handle is validated first because the second half reads through it. The answer comes from
  // the set that _OxlZorbeInitializeOffloadCapabilities stored.
  return OXL_IS_HANDLE_VALID(h) && (h->OffloadInfo.SupportedOffload & OXL_OFFLOAD_RSC) != 0;
}

// Sixteen vector bits, the same for every adapter; the handle is not looked at.
UINT32 _OxlZorbeGetAdapterMsiXInterruptMask(OXL_ADAPTER_HANDLE) { return 0xFFFF; }

UINT32 _OxlZorbeGetFilterCount(OXL_ADAPTER_HANDLE h, OXL_HW_FILTER_TYPE type) {
  // Also relies on the order of the type values: qxa and whatever sorts before it have no such
  // filters.
  if (!OXL_IS_HANDLE_VALID(h) || h->OxlMacType <= OXL_MAC_TYPE_ZORBE_QXA) return 0;
  switch (type) {
    case OXL_HW_FILTER_TYPE_ETHER:
      return kEtherTypeFilters;
    case OXL_HW_FILTER_TYPE_TUPLE:
      return kTupleFilters;
    case OXL_HW_FILTER_TYPE_FLOW_DIRECTION:
      return kFlowDirectorFilters;
    default:
      return 0;
  }
}

// ---- DCB

namespace {

// The partition both generations' arbiter set-ups switch between.
void packetBuffers(OXL_ADAPTER_HANDLE h, bool eight) {
  // Transmit and receive are always split alike, into eight buffers or a single one.
  _OxlZorbeSetNumberOfTxPB(h, eight ? ZORBE_TX_8_FIFO : ZORBE_TX_SINGLE_FIFO);
  _OxlZorbeSetNumberOfRxPB(h, eight ? ZORBE_RX_8_FIFO : ZORBE_RX_SINGLE_FIFO);
}

// Each user priority's transmit and receive queue selected in turn: the
// last selection's status.
template <typename TxQueue, typename RxQueue>
OXL_STATUS selectPriorityQueues(OXL_ADAPTER_HANDLE h, TxQueue txQueue, RxQueue rxQueue) {
  // The descriptor types are set before any queue is selected: legacy for transmit, advanced for
  // receive.
  OxlSetTxDescriptorType(h, OXL_DESC_LEGACY);
  OxlSetRxDescriptorType(h, OXL_DESC_ADVANCED);
  OXL_STATUS status = OXL_SUCCESS;
  // The loop ends with priority 7's queues as the current ones; backToQueueZero undoes this when
  // the arbiter is turned off.
  for (UINT32 i = 0; i < kUserPriorities; ++i) {
    status = OxlSetCurrentTxQueue(h, txQueue(i));
    status = OxlSetCurrentRxQueue(h, rxQueue(i));
  }
  return status;
}

void backToQueueZero(OXL_ADAPTER_HANDLE h) {
  OxlFreeReceiveResources(h);
  OxlSetCurrentTxQueue(h, 0);
  OxlSetCurrentRxQueue(h, 0);
}

}  // namespace

OXL_STATUS _OxlZorbeQxbSetHwDcbArbiterConfiguration(OXL_ADAPTER_HANDLE h, BOOLEAN enable, UINT32* priorities) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  // The count is reported when turning off as well; a caller that does not need it may pass null.
  if (priorities != nullptr) *priorities = kUserPriorities;
  // The packet buffers are split or merged before the arbiter is switched, in both directions.
  packetBuffers(h, enable != FALSE);
  if (!enable) {
    setBits(h, kQxbDcbControl, kDcbArbiterOff);
    // A zero map sends all priorities to traffic class 0.
    writeMac(h, kRxUserPriorityMap, 0);
    writeMac(h, kTxUserPriorityMap, 0);
    backToQueueZero(h);
    return OXL_SUCCESS;
  }
  // The fourth argument holds the bits to clear, so this turns the arbiter on.
  setBits(h, kQxbDcbControl, 0, kDcbArbiterOff);
  setBits(h, kMrqc, kMrqcDcb);
  setBits(h, kQxbDcbTxControl, kQxbDcbTxBits);
  // The transmit queues are shared out unevenly: priorities 0 to 7 start at queues 0, 32, 64, 80,
  // 96, 104, 112 and 120, which gives the first two 32 queues each, the next two 16 and the rest
  // 8. Receive is even, 16 queues apart, from 0 to 112.
  const OXL_STATUS status = selectPriorityQueues(
      h, [](UINT32 i) { return i < 2 ? 32 * i : i < 4 ? 32 + 16 * i : 64 + 8 * i; },
      [](UINT32 i) { return 16 * i; });
  // The maps come last, when the queues of all priorities have been selected.
  writeMac(h, kRxUserPriorityMap, kIdentityPriorityMap);
  writeMac(h, kTxUserPriorityMap, kIdentityPriorityMap);
  return status;
}

OXL_STATUS _OxlZorbeQxaSetHwDcbArbiterConfiguration(OXL_ADAPTER_HANDLE h, BOOLEAN enable, UINT32* priorities) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  if (priorities != nullptr) *priorities = kUserPriorities;
  packetBuffers(h, enable != FALSE);
  if (!enable) {
    // Follows the same course as the qxb routine with qxa's own registers; there are no priority
    // maps to write here.
    setBits(h, kQxaDcbControl, kDcbArbiterOff);
    setBits(h, kQxaDcbRxControl, 0, kQxaDcbRxOn);
    backToQueueZero(h);
    return OXL_SUCCESS;
  }
  setBits(h, kQxaDcbControl, 0, kDcbArbiterOff);
  setBits(h, kQxaDcbRxControl, kQxaDcbRxOn);
  // qxa has fewer queues per priority: transmit starts at 0, 4 and so on to 28, receive at 0, 8
  // and so on to 56.
  return selectPriorityQueues(h, [](UINT32 i) { return 4 * i; }, [](UINT32 i) { return 8 * i; });
}

// ---- Header offloads

OXL_STATUS _OxlZorbeSetupCmTagOffload(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  // qxa lacks the feature, so turning it off counts as done and only turning it on is an error.
  if (qxa(h)) return enable ? OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED) : OXL_SUCCESS;
  if (enable) {
    // Replaces the low byte and clears bit 31: 0x80001234 becomes 0x000012FF.
    writeMac(h, kCmTagControl, (readMac(h, kCmTagControl) & kCmTagKeep) | kCmTagAll);
    setBits(h, kCmTagEtherType, kCmTagType);
  } else {
    // Only the control register changes here; the EtherType register keeps its setting.
    writeMac(h, kCmTagControl, readMac(h, kCmTagControl) & kCmTagKeep);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeEnableCtsSiaHeader(OXL_ADAPTER_HANDLE h, OXL_OFFLOAD_CAPABILITIES offload, BOOLEAN enable) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  // All three insertions are disarmed first, so at most one is active afterwards and switching
  // kinds leaves no old one behind.
  for (OXL_REGISTER reg : {kCtsL2High, kCtsL3High, kSiaHigh}) writeMac(h, reg, kInsertionDisarmed);
  if (!enable) return OXL_SUCCESS;
  // Only one kind is armed even if several bits are given; L2 comes before L3, and L3 before SIA.
  // If none matches, everything stays disarmed and the result is success.
  if (offload & OXL_OFFLOAD_CTS_L2) {
    // Draws a number from 2 to 31 and places it at bit 18; 5 gives 0x00140000. The low register is
    // written before the high one, whose bit 31 arms the insertion.
    writeMac(h, kCtsL2Low, (draw(30) + 2) << 18);
    writeMac(h, kCtsL2High, 0x80008909);
  } else if (offload & OXL_OFFLOAD_CTS_L3) {
    writeMac(h, kCtsL3Low, 1);
    // For L3 the drawn number, 1 to 15, sits in the high register at bit 19. Its largest value,
    // 0x00780000, does not touch the fixed bits.
    writeMac(h, kCtsL3High, (draw(15) + 1) << 19 | 0x80003263);
  } else if (offload & OXL_OFFLOAD_SIA) {
    const UINT32 length = draw(28) + 2;
    const UINT32 gre = draw(2);
    const UINT32 nibble = draw(2);
    // Length 2 to 29 at bit 18, with two single-bit flags below it. Length 5 with gre 1 and nibble
    // 0 gives 0x00150000.
    writeMac(h, kSiaLow, length << 18 | gre << 16 | nibble << 17);
    writeMac(h, kSiaHigh, 0x80000000);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeGetCtsSiaHeaderInfo(OXL_ADAPTER_HANDLE h, OXL_OFFLOAD_CAPABILITIES offload, UINT32* low,
                                        UINT32* high, UINT32* skipOffset, UINT32* greOffset, UINT32* nibbleOffset) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  // Each output is optional; a null pointer is skipped.
  auto put = [](UINT32* out, UINT32 value) {
    if (out != nullptr) *out = value;
  };
  // Tests the kinds in the same order as _OxlZorbeEnableCtsSiaHeader. The offsets are the bit
  // positions that function used and must change along with it. Outputs that a kind does not use
  // are left untouched, so the caller has to initialise them.
  if (offload & OXL_OFFLOAD_CTS_L2) {
    put(low, readMac(h, kCtsL2Low));
    put(high, readMac(h, kCtsL2High));
    put(skipOffset, 18);
  } else if (offload & OXL_OFFLOAD_CTS_L3) {
    put(low, readMac(h, kCtsL3Low));
    put(high, readMac(h, kCtsL3High));
    // Position 19 applies to the high register here; the 18 of the other two kinds applies to the
    // low one.
    put(skipOffset, 19);
  } else if (offload & OXL_OFFLOAD_SIA) {
    put(low, readMac(h, kSiaLow));
    put(high, readMac(h, kSiaHigh));
    put(skipOffset, 18);
    put(greOffset, 16);
    put(nibbleOffset, 17);
  } else {
    put(low, 0);
    put(high, 0);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeUpdateSiaHeaderInfo(OXL_ADAPTER_HANDLE h, UINT32 low, UINT32 high) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  // Registers that already hold the value are not written again. The low half goes first because
  // the high half holds the arming bit.
  if (readMac(h, kSiaLow) != low) writeMac(h, kSiaLow, low);
  if (readMac(h, kSiaHigh) != high) writeMac(h, kSiaHigh, high);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeEnableDoubleVlanTag(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  const bool on = enable != FALSE;
  const UINT32 dma = readMac(h, kDmaTxCtl);
  const UINT32 extended = readMac(h, kCtrlExt);
  // Skips the writes only if both registers already agree with the request. If just one does, both
  // are written, which brings them back in step.
  if (((dma & kDoubleVlanDma) != 0) == on && ((extended & kDoubleVlanExtended) != 0) == on) return OXL_SUCCESS;
  writeMac(h, kDmaTxCtl, on ? dma | kDoubleVlanDma : dma & ~kDoubleVlanDma);
  writeMac(h, kCtrlExt, on ? extended | kDoubleVlanExtended : extended & ~kDoubleVlanExtended);
  return OXL_SUCCESS;
}

// ---- Wake-up, interrupts, packet context

OXL_STATUS _OxlZorbeSetWakeUpFilters(OXL_ADAPTER_HANDLE h, OXL_WAKEUP_FILTERS filters) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  // Replaces the whole register: filters that were on before and are not in the new set go off.
  return OxlWriteMacRegister32(h, kWakeUpControl, filters);
}

OXL_STATUS _OxlZorbeClearWakeUpStatus(OXL_ADAPTER_HANDLE h) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  // The status bits clear where a 1 is written.
  return OxlWriteMacRegister32(h, kWakeUpStatus, 0xFFFFFFFF);
}

OXL_STATUS _OxlZorbeGetWakeUpStatus(OXL_ADAPTER_HANDLE h, OXL_WAKEUP_STATUS* status) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  if (status == nullptr) return OXL_BAD_PARAMETER;
  // The caller's status is written even if the read fails, and is 0 if that read stored nothing.
  UINT32 value = 0;
  const OXL_STATUS read = OxlReadMacRegister32(h, kWakeUpStatus, &value);
  *status = static_cast<OXL_WAKEUP_STATUS>(value);
  return read;
}

OXL_STATUS _OxlZorbeSetInterrupts(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  if (enable) {
    writeMac(h, kInterruptMaskSet, 0xFFFFFFFF);
    return OXL_SUCCESS;
  }
  // Order matters when turning off: automatic masking first, then the mask itself, then the cause
  // register. Enabling is a single write that unmasks all causes.
  writeMac(h, kInterruptAutoMask, 0);
  OxlDelayMicroseconds(1);
  writeMac(h, kInterruptMaskClear, 0xFFFFFFFF);
  OxlDelayMicroseconds(1);
  // The value is of no interest; the read is made for its effect on the device, once the causes
  // have been masked.
  readMac(h, kInterruptCause);
  OxlDelayMicroseconds(1);
  writeMac(h, kPfInterruptMaskClear, 0xFFFFF);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeStartInterruptThrottleTimer(OXL_ADAPTER_HANDLE h, UINT32 vector, UINT32 value) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr) return invalidHandle();
  // Keeps the address within the two banks; a larger vector would write to some other register.
  if (vector >= kThrottleVectors) return OXL_BAD_PARAMETER;
  if (hw->mac.type == zorbe_mac_qxc && hw->mac.is_fpga) {
    // Multiplied in 64 bits so that a huge value cannot wrap: 0x55555556 * 3 would come out as 2
    // in 32 bits and slip under the limit. 100 becomes 300, while 200 gives 600 and is held at
    // 511.
    const UINT64 scaled = UINT64{value} * 3;
    value = scaled < kFpgaThrottleLimit ? static_cast<UINT32>(scaled) : kFpgaThrottleLimit;
  }
  // The upper bank's base is chosen so that the vector can be used without subtracting 24: vector
  // 23 is at 0x0087C and vector 24 at 0x12300.
  const OXL_REGISTER reg = vector <= kThrottleLowVectors ? 0x00820 + 4 * vector : 0x122A0 + 4 * vector;
  // The value starts at bit 3, so 300 is written as 0x960. Callers should stay within 511: 512
  // would land on a masked bit and be written as 0.
  writeMac(h, reg, (value << 3) & kThrottleFieldMask);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeUpdatePacketContextInfo(OXL_ADAPTER_HANDLE h, OXL_PACKET_CONTEXT_INFO* context) {
  if (!OXL_IS_HANDLE_VALID(h)) return invalidHandle();
  if (context == nullptr) return OXL_BAD_PARAMETER;
  // A reference to the stored context, not a copy, so the comparison has to finish before the new
  // context is assigned.
  const OXL_PACKET_CONTEXT_INFO& o = h->PacketContextInfo;
  const OXL_PACKET_CONTEXT_INFO& n = *context;
  // Only the type and the payload length change from packet to packet.
  const bool changed = o.MacLength != n.MacLength || o.IpHeaderLength != n.IpHeaderLength ||
                       o.IpPacketType != n.IpPacketType || o.L4HeaderLength != n.L4HeaderLength ||
                       o.L4PacketType != n.L4PacketType || o.SnapIndication != n.SnapIndication ||
                       o.TcpChecksumOffset != n.TcpChecksumOffset || o.TcpChecksumStart != n.TcpChecksumStart ||
                       o.Mss != n.Mss || o.Ipv4ChecksumOffset != n.Ipv4ChecksumOffset ||
                       o.EspTrailerLength != n.EspTrailerLength || o.FcoeFrameLength != n.FcoeFrameLength;
  // Copies everything, including the caller's UpdatedContext.
  h->PacketContextInfo = n;
  // The flag is only ever raised here. If nothing relevant changed, the value the caller passed in
  // stands.
  if (changed) h->PacketContextInfo.UpdatedContext = TRUE;
  return OXL_SUCCESS;
}
