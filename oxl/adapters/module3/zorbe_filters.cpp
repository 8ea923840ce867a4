// Module 3's receive filters: 5-tuple, Ethernet-type and FCoE filters, the
// receive-address check and receive-side scaling.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "oxl/adapters/module3/zorbe_offloads.h"
#include "oxl/adapters/module3/zorbe_txrx_internal.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

using namespace zorbe_txrx;

namespace {

constexpr UINT32 kDebugEntry = 0x00010000;
constexpr UINT32 kDebugTest = 0x00100000;

// Slot n has one 32-bit register in each of the five tables below, at the table's base plus 4 * n,
// so slot 3's control register is 0x0E60C.
constexpr UINT32 kTupleFilters = 128;
constexpr OXL_REGISTER kTupleSource = 0x0E000;
constexpr OXL_REGISTER kTupleDestination = 0x0E200;
constexpr OXL_REGISTER kTuplePorts = 0x0E400;
constexpr OXL_REGISTER kTupleControl = 0x0E600;
constexpr OXL_REGISTER kTupleQueue = 0x0E800;
constexpr UINT32 kTupleQueueShift = 21;
constexpr UINT32 kTupleQueueField = 0x7Fu << kTupleQueueShift;
constexpr UINT32 kTuplePoolMaskOff = 1u << 30;
constexpr UINT32 kTupleQueueEnable = 1u << 31;

constexpr UINT32 kEtherTypeFilters = 8;
constexpr OXL_REGISTER kEtherTypeFilter = 0x05128;
constexpr OXL_REGISTER kEtherTypeQueue = 0x0EC00;
constexpr OXL_REGISTER kCmTagControl = 0x04A90;
constexpr OXL_REGISTER kCmTagEtherType = 0x08B00;
constexpr UINT16 kBcnEtherType = 0x8886;
constexpr UINT32 kBcnFilter = 0x90008886;
constexpr UINT32 kPlainFilter = 0x80008886;
constexpr UINT32 kEtherTypeQueueKeep = 0xFF80FFFF;
constexpr UINT32 kEtherTypeQueueEnable = 0x80000000;

constexpr OXL_REGISTER kFcoeRedirection = 0x0ED10;
constexpr UINT32 kFcoeRedirections = 8;
constexpr OXL_REGISTER kFcoeControl = 0x0ED00;
// Slot 2 of the Ethernet-type tables: 0x05128 + 4 * 2 here and 0x0EC00 + 4 * 2 for the queue
// register below. Enabling filter 2 or 10 through _OxlZorbeEnableEth2FilterRx therefore writes the
// same two registers as the FCoE code.
constexpr OXL_REGISTER kFcoeEtherTypeFilter = 0x05130;
constexpr OXL_REGISTER kFcoeEtherTypeQueue = 0x0EC08;
constexpr UINT32 kFcoeFilter = 0x88008906;
// The complement of kFcoeFilter, so turning the filter off clears just the bits that turning it on
// sets. Change the two together.
constexpr UINT32 kFcoeFilterOffKeep = 0x77FF76F9;
constexpr UINT32 kFcoeQueueBits = 1u << 26 | 1u << 31;

constexpr OXL_REGISTER kRedirectionLow = 0x05C00;
constexpr OXL_REGISTER kRedirectionHigh = 0x0EE00;
constexpr UINT32 kLowRedirectionRegisters = 32;
constexpr UINT32 kQxdRedirectionRegisters = 128;
constexpr OXL_REGISTER kRssKey = 0x05C80;
constexpr OXL_REGISTER kMrqc = 0x05818;
constexpr OXL_REGISTER kRxChecksum = 0x05000;
constexpr UINT32 kMrqcRss = 1u << 0;
constexpr UINT32 kMrqcHashes = 0x338000;
constexpr UINT32 kRxChecksumRss = 1u << 13;
constexpr UINT32 kRssTableEntries = 128;
constexpr UINT32 kRssQueues = 16;

OXL_STATUS invalidHandle() { return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE); }

constexpr UINT32 swap32(UINT32 v) { return __builtin_bswap32(v); }
// Returns 32 bits so that a caller can shift the result left by 16 without passing through a
// signed int. Port 80, 0x0050, becomes 0x5000.
constexpr UINT32 swap16(UINT16 v) { return static_cast<UINT16>(v >> 8 | v << 8); }

// The index does not restart for the second register block: i = 31 gives 0x05C7C and i = 32 gives
// 0x0EE80.
OXL_REGISTER redirection(UINT32 i) { return i < kLowRedirectionRegisters ? kRedirectionLow + 4 * i : kRedirectionHigh + 4 * i; }

void writeTupleFilter(OXL_ADAPTER_HANDLE h, UINT32 n, const OXL_5TUPLE_FILTER_INFO& f) {
  writeMac(h, kTupleSource + 4 * n, swap32(f.SourceIpaddress));
  writeMac(h, kTupleDestination + 4 * n, swap32(f.DestIpaddress));
  writeMac(h, kTuplePorts + 4 * n, swap16(f.DestPort) << 16 | swap16(f.SourcePort));
  // Protocol goes in bits 0 to 1, priority in bits 2 to 4 and the mask in bits 25 to 29; wider
  // values are cut to fit. Protocol 1, priority 7, mask 0 and an enabled queue give 0x1 | 0x1C |
  // 0x40000000 | 0x80000000 = 0xC000001D.
  UINT32 control = (f.ProtocolType & 0x3u) | (f.Priority & 0x7u) << 2 | (f.Mask & 0x1Fu) << 25 | kTuplePoolMaskOff;
  if (f.QueueEnable) control |= kTupleQueueEnable;
  writeMac(h, kTupleControl + 4 * n, control);
  setBits(h, kTupleQueue + 4 * n, (f.RxQueue & 0x7Fu) << kTupleQueueShift, kTupleQueueField);
}

}  // namespace

// ---- 5-tuple filters

OXL_STATUS _OxlZorbeDisable5TupleFilter(OXL_ADAPTER_HANDLE h, UINT32 n) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  // The queue register is cleared in its queue field alone, the other four registers whole. n is
  // used as given, so callers must keep it below kTupleFilters.
  setBits(h, kTupleQueue + 4 * n, 0, kTupleQueueField);
  for (OXL_REGISTER table : {kTupleControl, kTupleSource, kTupleDestination, kTuplePorts}) writeMac(h, table + 4 * n, 0);
  return OXL_SUCCESS;
}

// List index and hardware slot are the same number: entry n programs or clears slot n. An enabled
// entry whose source address is 0 is passed over, which leaves its slot as it was unless DeleteAll
// cleared it first.
OXL_STATUS _OxlZorbeSetupTupleFilters(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  OxlMaskedDebugPrint(kDebugEntry, "In function _OxlZorbeSetupTupleFilters\n");
  const OXL_5TUPLE_INFO& info = h->FiveTupleInfo;
  if (enable == FALSE) {
    for (UINT32 n = 0; n < kTupleFilters; ++n) _OxlZorbeDisable5TupleFilter(h, n);
    return OXL_SUCCESS;
  }
  // A BOOLEAN can carry values other than TRUE and FALSE; those are refused here, as is enabling
  // without a list.
  if (enable != TRUE || info.FilterInfo == nullptr) return OxlCode(OXL_CODE_INITIALIZATION_FAILED);
  if (info.DeleteAll)
    for (UINT32 n = 0; n < kTupleFilters; ++n) _OxlZorbeDisable5TupleFilter(h, n);
  // The record's list holds the adapter's filter count.
  const UINT32 count = std::min(kTupleFilters, OxlGetFilterCount(h, OXL_HW_FILTER_TYPE_TUPLE));
  for (UINT32 n = 0; n < count; ++n) {
    const OXL_5TUPLE_FILTER_INFO& f = info.FilterInfo[n];
    if (f.Disable) _OxlZorbeDisable5TupleFilter(h, n);
    else if (f.SourceIpaddress != 0) writeTupleFilter(h, n, f);
  }
  return OXL_SUCCESS;
}

// ---- Ethernet-type and FCoE filters

OXL_STATUS _OxlZorbeEnableEth2FilterRx(OXL_ADAPTER_HANDLE h, UINT8 queue, UINT8 filter, UINT16 type,
                                       BOOLEAN enable) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return invalidHandle();
  if (qxa(h)) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  // An out-of-range slot wraps instead of failing: filter 9 becomes slot 1.
  const UINT32 f = filter % kEtherTypeFilters;
  if (!enable) {
    writeMac(h, kCmTagEtherType, 0);
    writeMac(h, kCmTagControl, 0);
    writeMac(h, kEtherTypeFilter + 4 * f, 0);
    return OXL_SUCCESS;
  }
  // The queue wraps to the queues in use, so queue 9 of 8 becomes 1. With no receive queues the
  // remainder would divide by zero, so queue 0 is taken.
  const UINT32 q = z->NumberOfRxQueues != 0 ? queue % z->NumberOfRxQueues : 0;
  UINT32 value = kPlainFilter;
  if (type == kBcnEtherType) {
    setBits(h, kCmTagEtherType, 0x88860000);
    writeMac(h, kCmTagControl, (readMac(h, kCmTagControl) & 0x7FFFFF00) | 0xFF);
    OxlMaskedDebugPrint(kDebugTest, "Queue %d and filter %d for BCN\n", q, f);
    value = kBcnFilter;
  }
  writeMac(h, kEtherTypeFilter + 4 * f, value);
  // Read back first so that bits outside the queue field, 16 to 22, survive. Queue 5 puts
  // 0x00050000 in the field, and with the enable bit the two make 0x80050000.
  writeMac(h, kEtherTypeQueue + 4 * f,
           (readMac(h, kEtherTypeQueue + 4 * f) & kEtherTypeQueueKeep) | kEtherTypeQueueEnable | q << 16);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeEnableRxFcoeFiltering(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  if (_OxlZorbeInterface(h) == nullptr) return OXL_BAD_PARAMETER;
  OxlMaskedDebugPrint(kDebugTest, "Entering OxlZorbeEnableRxFcoeFiltering\n");
  if (!enable) {
    for (UINT32 i = 0; i < kFcoeRedirections; ++i) writeMac(h, kFcoeRedirection + 4 * i, 0);
    writeMac(h, kFcoeEtherTypeFilter, readMac(h, kFcoeEtherTypeFilter) & kFcoeFilterOffKeep);
    setBits(h, kFcoeControl, 0, 1);
    return OXL_BAD_PARAMETER;
  }
  OXL_STATUS status = OXL_SUCCESS;
  // Entry i is given the value i, and the loop stops at the first write that fails. The registers
  // after the loop are still written, and the caller gets that first failure.
  for (UINT32 i = 0; i < kFcoeRedirections && status == OXL_SUCCESS; ++i)
    status = OxlWriteMacRegister32(h, kFcoeRedirection + 4 * i, i);
  writeMac(h, kFcoeEtherTypeFilter, kFcoeFilter);
  setBits(h, kFcoeEtherTypeQueue, 0, kFcoeQueueBits);
  writeMac(h, kFcoeControl, 1);
  return status;
}

OXL_STATUS _OxlZorbeSetLegacyRxFcoeFiltering(OXL_ADAPTER_HANDLE h, BOOLEAN legacy) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  if (legacy) OxlMaskedDebugPrint(kDebugTest, "Testing FCoE in LEGACY mode.\n");
  // Both modes set bit 0; legacy mode adds bit 1.
  writeMac(h, kFcoeControl, legacy ? 3 : 1);
  return OXL_SUCCESS;
}

// ---- Receive addresses

BOOLEAN _OxlZorbeCheckMacAdrForQueue(OXL_ADAPTER_HANDLE h, UINT8* address, UINT32 queue) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr || address == nullptr) return FALSE;
  // The pool size starts at 1 so that the division and remainder below stay defined if the query
  // leaves it untouched.
  UINT32 pools = 0, perPool = 1;
  BOOLEAN contiguous = FALSE;
  OxlGetNoOfVmdqPoolsSupported(h, &pools, &perPool, &contiguous);
  // With 4 queues to a pool, queue 9 gives pool 2 when the queues are contiguous and 1 when they
  // are not. A contiguous qxa adapter takes the queue number itself as the pool.
  const UINT32 pool = contiguous ? (qxa(h) ? queue : queue / perPool) : queue % perPool;
  bool matched = false;
  for (UINT32 i = 0; i < hw->mac.num_rar_entries; ++i) {
    UINT8 entry[6] = {};
    UINT64 poolBits = 0;
    BOOLEAN valid = FALSE;
    if (OxlGetRarEntry(h, i, entry, &poolBits, &valid) != OXL_SUCCESS) continue;
    if (!matched) matched = qxa(h) ? poolBits == pool : pool < 64 && (poolBits >> pool & 1) != 0;
    if (matched && valid && std::memcmp(entry, address, sizeof entry) == 0) return TRUE;
  }
  return FALSE;
}

// ---- Receive-side scaling

OXL_STATUS _OxlZorbeGetRssHwSpecs(OXL_ADAPTER_HANDLE h, UINT32* queueCount, UINT32* tableEntries) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  if (queueCount == nullptr || tableEntries == nullptr) return OXL_BAD_PARAMETER;
  *queueCount = 0;
  // A queue count of 0 tells _OxlZorbeSetupRssRedirectionTable that there is nothing to set up.
  // The table size is left unwritten on this path, so a caller should give it a starting value.
  if (qxa(h)) return OXL_SUCCESS;
  *tableEntries = kRssTableEntries;
  const OXL_RSS_INFO& rss = h->RssInfo;
  if (!rss.VmdqEnabled || rss.NoOfRssQueuesPerPool == 0) {
    *queueCount = kRssQueues;
    return OXL_SUCCESS;
  }
  if (rss.NoOfRssQueuesPerPool != 2 && rss.NoOfRssQueuesPerPool != 4) return OXL_BAD_PARAMETER;
  *queueCount = rss.NoOfRssQueuesPerPool;
  return OXL_SUCCESS;
}

// Deals the queue numbers out in rotation, four one-byte entries to a register with the lowest
// entry in the low byte. With 16 queues register 0 holds 0x03020100 and register 4 starts over
// with the same value; with 2 queues each register holds 0x01000100.
OXL_STATUS _OxlZorbeSetupRssRedirectionTable(OXL_ADAPTER_HANDLE h) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  UINT32 queues = 0, entries = 0;
  _OxlGetRssHwSpecs(h, &queues, &entries);
  if (queues == 0) return OXL_SUCCESS;
  // A qxd table has 128 registers, or 512 entries, and runs on into the second register block; the
  // others stop at 32 registers, or 128 entries.
  const UINT32 registers = h->OxlMacType == OXL_MAC_TYPE_ZORBE_QXD ? kQxdRedirectionRegisters : kLowRedirectionRegisters;
  for (UINT32 i = 0; i < registers; ++i) {
    UINT32 value = 0;
    for (UINT32 j = 0; j < 4; ++j) value |= ((4 * i + j) % queues & 0xF) << (8 * j);
    writeMac(h, redirection(i), value);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetupRss(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  if (_OxlZorbeInterface(h) == nullptr) return invalidHandle();
  if (!enable) {
    // Zeroes the whole register, including the low field that the enable path tests for a pool
    // mode.
    writeMac(h, kMrqc, 0);
    setBits(h, kRxChecksum, 0, kRxChecksumRss);
    return OXL_SUCCESS;
  }
  _OxlZorbeSetupRssRedirectionTable(h);
  OxlDelayMilliseconds(100);
  UINT32 mrqc = readMac(h, kMrqc);
  // Low fields 10 and 11 are pool modes that carry their own RSS setting.
  if ((mrqc & 0xFFFF) != 10 && (mrqc & 0xFFFF) != 11) mrqc |= kMrqcRss;
  writeMac(h, kMrqc, mrqc | kMrqcHashes);
  for (UINT32 r = 0; r < OXL_RSS_KEY_SIZE / 4; ++r) {
    const UINT8* k = &OxlRssRandomKey[4 * r];
    // Key bytes go in little-endian: 1, 2, 3, 4 become 0x04030201.
    writeMac(h, kRssKey + 4 * r, UINT32{k[0]} | UINT32{k[1]} << 8 | UINT32{k[2]} << 16 | UINT32{k[3]} << 24);
  }
  setBits(h, kRxChecksum, kRxChecksumRss);
  return OXL_SUCCESS;
}

// Bits 2 to 6 of the index pick the register and bits 0 to 1 the byte in it: index 6 reads 0x05C04
// and shifts by 16. Indices wrap at 128, so just the low register block is reached. A bad handle
// also gives 0, which looks the same as queue 0.
UINT32 _OxlZorbeGetQueueFromRDTable(OXL_ADAPTER_HANDLE h, UINT32 index) {
  if (_OxlZorbeInterface(h) == nullptr) return 0;
  return readMac(h, kRedirectionLow + (index & 0x7C)) >> (8 * (index & 3)) & 0xF;
}
