/*
 * Keeps an adapter's offload and filter settings in its handle and copies them between there and
 * the caller's structures. The IPsec, tuple and flow director records each own an entry array,
 * made when a setter first wants it and released by _OxlFreeFeatureRecords. The caller's array
 * pointer and the record's must never be exchanged, so getters and setters put the right one back
 * after each structure copy. The filter setters also generate entries chosen to differ from the
 * stored filters.
 */
#include "oxl/device/oxl_feature_records.h"

#include <algorithm>
#include <cstring>

#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_memory.h"

namespace {

// The record's arrays carry their capacity in front of them, so a count that
// changes between calls cannot run a copy past the array's end.
struct ArrayHeader {
  // Counted in entries, not bytes.
  UINT64 Capacity;
  // Includes this header, so freeArray can wipe the whole block.
  UINT64 Bytes;
};
// At 16 bytes the header leaves the entries as well aligned as the block itself, up to 16 bytes.
static_assert(sizeof(ArrayHeader) == 16);

template <typename Entry>
Entry* allocateArray(UINT32 count) {
  const UINT64 bytes = sizeof(ArrayHeader) + static_cast<UINT64>(count) * sizeof(Entry);
  // The size is worked out in 64 bits and refused when it does not fit the allocator's 32-bit
  // argument; a truncated size would give a block too small for its stated capacity.
  if (bytes > UINT32{0xFFFFFFFF}) return nullptr;
  auto* header = static_cast<ArrayHeader*>(_OxlAllocateMemory(static_cast<UINT32>(bytes), __FILE__, __LINE__));
  if (header == nullptr) return nullptr;
  *header = {count, bytes};
  return reinterpret_cast<Entry*>(header + 1);
}

// Valid only for arrays made by allocateArray. A caller's array has no header in front of it.
ArrayHeader* headerOf(const void* array) {
  return const_cast<ArrayHeader*>(static_cast<const ArrayHeader*>(array) - 1);
}

template <typename Entry>
UINT32 capacityOf(const Entry* array) {
  // A missing array has capacity 0, which turns the copies limited by it into no-ops.
  return array != nullptr ? static_cast<UINT32>(headerOf(array)->Capacity) : 0;
}

void freeArray(void* array) {
  if (array == nullptr) return;
  ArrayHeader* header = headerOf(array);
  // Wiped before release, so the settings do not stay behind in freed memory.
  _OxlWipeMemory(header, static_cast<size_t>(header->Bytes));
  _OxlFreeMemory(header, __FILE__, __LINE__);
}

bool valid(OXL_ADAPTER_HANDLE handle, const void* info) { return OXL_IS_HANDLE_VALID(handle) && info != nullptr; }

// The getters' form: the record's parameters out, its entries into the
// caller's array (as many as both hold), the caller's pointer kept.
template <typename Info, typename Entry, typename Count>
OXL_STATUS getWithEntries(const Info& record, Info* info, Entry* Info::*entries, Count Info::*count, UINT32 n) {
  // The caller's pointer and count are saved first, because the structure copy below overwrites
  // both.
  Entry* callerArray = info->*entries;
  const UINT32 callerCount = info->*count;
  *info = record;
  const Entry* source = record.*entries;
  if (callerArray != nullptr && source != nullptr) {
    // With n 128, a caller's count of 16 and a capacity of 64, 16 entries are copied. The count
    // left in *info is the record's own, not the number copied.
    UINT32 copied = std::min({n, callerCount, capacityOf(source)});
    std::copy_n(source, copied, callerArray);
  }
  info->*entries = callerArray;
  return OXL_SUCCESS;
}

// The caller's entries into the record's array; the record's entries past
// them are cleared.
template <typename Entry>
void copyEntries(Entry* target, const Entry* source, UINT32 n, UINT32 sourceCount) {
  const UINT32 room = std::min(n, capacityOf(target));
  const UINT32 copied = std::min(room, sourceCount);
  std::copy_n(source, copied, target);
  // With room for 128 entries and 5 supplied, the other 123 are cleared, so filters from an
  // earlier call do not survive.
  _OxlWipeMemory(target + copied, static_cast<size_t>(room - copied) * sizeof(Entry));
}

// The setters' first part: the record's array made when wanted, then the
// parameters stored with the record's own array pointer kept.
template <typename Info, typename Entry>
OXL_STATUS storeWithArray(Info& record, const Info& info, Entry* Info::*entries, UINT32 n, bool wantArray) {
  // Allocation comes before any store, so running out of memory leaves the record unchanged. An
  // existing array is reused and never grown, even if n is now larger; the copies respect its
  // capacity.
  if (wantArray && record.*entries == nullptr && n > 0) {
    record.*entries = allocateArray<Entry>(n);
    if (record.*entries == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  }
  Entry* kept = record.*entries;
  record = info;
  // Without this the record would keep the caller's pointer, and freeArray would look for a header
  // in front of memory it does not own.
  record.*entries = kept;
  return OXL_SUCCESS;
}

// The eight numbers below 30 that share no factor with 30.
constexpr UINT32 kPrimes[8] = {1, 7, 11, 13, 17, 19, 23, 29};

// The ports (and addresses) of candidate i of the entries no filter matches.
struct Candidate {
  UINT16 a;
  UINT16 b;
};
constexpr Candidate candidate(UINT32 i) {
  // Candidate 0 is 31 and 37, candidate 1 is 67 and 71. The second index wraps, so candidate 7
  // pairs 269 with 241.
  return {static_cast<UINT16>(30 * i + kPrimes[i % 8] + 30), static_cast<UINT16>(30 * i + 30 + kPrimes[(i + 1) % 8])};
}

// Fills the ten entries with the first candidates no filter uses.
template <typename Filter, typename Uses, typename Fill>
void generateDoNotMatch(Filter (&entries)[OXL_DONOT_MATCH_FILTERS], const Filter* filters, UINT32 n, UINT32 candidates,
                        Uses uses, Fill fill) {
  UINT32 j = 0;
  // If the candidates run out before ten are found, the remaining entries keep what the parameter
  // copy put there.
  for (UINT32 i = 0; i < candidates && j < OXL_DONOT_MATCH_FILTERS; ++i) {
    Candidate c = candidate(i);
    bool used = false;
    for (UINT32 f = 0; f < n && !used; ++f) used = uses(filters[f], c);
    if (used) continue;
    fill(entries[j], c, j);
    ++j;
  }
}

// The filter setters' form: the parameters stored, and with `copy` the
// caller's filters and the generated entries.
template <typename Info, typename Uses, typename Fill>
OXL_STATUS setFilters(OXL_ADAPTER_HANDLE handle, Info OXL_ADAPTER_STRUCTURE::*member, Info* info, BOOLEAN copy,
                      OXL_HW_FILTER_TYPE type, UINT32 candidates, Uses uses, Fill fill) {
  const UINT32 n = OxlGetFilterCount(handle, type);
  if (!valid(handle, info)) return OXL_BAD_PARAMETER;
  Info& record = handle->*member;
  OXL_STATUS status = storeWithArray(record, *info, &Info::FilterInfo, n, copy == TRUE);
  // Without `copy` only the parameters change; no array is made and no entries are generated.
  if (status != OXL_SUCCESS || copy != TRUE) return status;
  // The parameters are already stored when a missing filter array is refused here.
  if (info->FilterInfo == nullptr) return OXL_BAD_PARAMETER;
  if (record.FilterInfo != nullptr) copyEntries(record.FilterInfo, info->FilterInfo, n, info->NoOfFilterToInit);
  // Compares against the record's copy, limited to its capacity. Cleared entries rule out no
  // candidate, since candidate values are always odd and so never 0.
  generateDoNotMatch(record.DoNotMatchFilter, record.FilterInfo, std::min(n, capacityOf(record.FilterInfo)),
                     candidates, uses, fill);
  return OXL_SUCCESS;
}

}  // namespace

void _OxlWipeMemory(void* memory, size_t size) {
  // Volatile keeps the compiler from dropping the writes when the memory is freed straight
  // afterwards.
  auto* bytes = static_cast<volatile UINT8*>(memory);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

OXL_STATUS OxlGetTsoParams(OXL_ADAPTER_HANDLE handle, OXL_TSO_INFO* info) {
  if (!valid(handle, info)) return OXL_BAD_PARAMETER;
  // Only this field is copied; the rest of the caller's structure is left alone.
  info->Mss = handle->TsoInfo.Mss;
  return OXL_SUCCESS;
}

OXL_STATUS OxlSetTsoParams(OXL_ADAPTER_HANDLE handle, OXL_TSO_INFO* info) {
  if (!valid(handle, info)) return OXL_BAD_PARAMETER;
  handle->TsoInfo.Mss = info->Mss;
  return OXL_SUCCESS;
}

OXL_STATUS OxlSetRssParams(OXL_ADAPTER_HANDLE handle, OXL_RSS_INFO* info) {
  if (!valid(handle, info)) return OXL_BAD_PARAMETER;
  handle->RssInfo = *info;
  return OXL_SUCCESS;
}

OXL_STATUS OxlGetMacSecParams(OXL_ADAPTER_HANDLE handle, OXL_MACSEC_INFO* info) {
  if (!valid(handle, info)) return OXL_BAD_PARAMETER;
  *info = handle->MacSecInfo;
  return OXL_SUCCESS;
}

OXL_STATUS OxlSetMacSecParams(OXL_ADAPTER_HANDLE handle, OXL_MACSEC_INFO* info) {
  if (!valid(handle, info)) return OXL_BAD_PARAMETER;
  handle->MacSecInfo = *info;
  return OXL_SUCCESS;
}

OXL_STATUS OxlGetIpSecParams(OXL_ADAPTER_HANDLE handle, OXL_IPSEC_INFO* info) {
  if (!valid(handle, info)) return OXL_BAD_PARAMETER;
  return getWithEntries(handle->IpSecInfo, info, &OXL_IPSEC_INFO::SaInfo, &OXL_IPSEC_INFO::NoOfSaToInit,
                        OxlGetIpSecMaxSecurityAssociations(handle));
}

OXL_STATUS OxlSetIpSecParams(OXL_ADAPTER_HANDLE handle, OXL_IPSEC_INFO* info) {
  if (!valid(handle, info)) return OXL_BAD_PARAMETER;
  const UINT32 n = OxlGetIpSecMaxSecurityAssociations(handle);
  OXL_IPSEC_INFO& record = handle->IpSecInfo;
  // Unlike the filter setters, this one always wants the array, so it is made even when the caller
  // supplies no entries.
  OXL_STATUS status = storeWithArray(record, *info, &OXL_IPSEC_INFO::SaInfo, n, true);
  if (status != OXL_SUCCESS) return status;
  // With no caller array, entries stored earlier stay as they were.
  if (info->SaInfo != nullptr && record.SaInfo != nullptr) copyEntries(record.SaInfo, info->SaInfo, n, info->NoOfSaToInit);
  return OXL_SUCCESS;
}

OXL_STATUS OxlGet5TupleParams(OXL_ADAPTER_HANDLE handle, OXL_5TUPLE_INFO* info) {
  if (!valid(handle, info)) return OXL_BAD_PARAMETER;
  return getWithEntries(handle->FiveTupleInfo, info, &OXL_5TUPLE_INFO::FilterInfo, &OXL_5TUPLE_INFO::NoOfFilterToInit,
                        OxlGetFilterCount(handle, OXL_HW_FILTER_TYPE_TUPLE));
}

OXL_STATUS OxlGetFDParams(OXL_ADAPTER_HANDLE handle, OXL_FLOWDIRECTOR_INFO* info) {
  if (!valid(handle, info)) return OXL_BAD_PARAMETER;
  return getWithEntries(handle->FDInfo, info, &OXL_FLOWDIRECTOR_INFO::FilterInfo,
                        &OXL_FLOWDIRECTOR_INFO::NoOfFilterToInit,
                        OxlGetFilterCount(handle, OXL_HW_FILTER_TYPE_FLOW_DIRECTION));
}

OXL_STATUS OxlSetTupleParams(OXL_ADAPTER_HANDLE handle, OXL_5TUPLE_INFO* info, BOOLEAN copy) {
  const bool newerMac = OxlGetMacType(handle) > 0x3F;
  return setFilters(
      handle, &OXL_ADAPTER_STRUCTURE::FiveTupleInfo, info, copy, OXL_HW_FILTER_TYPE_TUPLE, OXL_TUPLE_CANDIDATES,
      [](const OXL_5TUPLE_FILTER_INFO& f, Candidate c) {
        // One equal address or port is enough to reject a candidate.
        return f.SourceIpaddress == c.a || f.DestIpaddress == c.b || f.SourcePort == c.a || f.DestPort == c.b;
      },
      [&](OXL_5TUPLE_FILTER_INFO& e, Candidate c, UINT32 j) {
        e.SourceIpaddress = c.a;
        e.DestIpaddress = c.b;
        e.SourcePort = c.a;
        e.DestPort = c.b;
        // Above MAC type 0x3F every generated entry has protocol type 0; otherwise the ten entries
        // cycle through 0, 1 and 2.
        e.ProtocolType = newerMac ? 0 : static_cast<UINT8>(j % 3);
      });
}

OXL_STATUS OxlSetFDParams(OXL_ADAPTER_HANDLE handle, OXL_FLOWDIRECTOR_INFO* info, BOOLEAN copy) {
  return setFilters(
      handle, &OXL_ADAPTER_STRUCTURE::FDInfo, info, copy, OXL_HW_FILTER_TYPE_FLOW_DIRECTION,
      OXL_FLOW_DIRECTOR_CANDIDATES,
      [](const OXL_FLOWDIRECTOR_FILTER_INFO& f, Candidate c) {
        const OXL_ATR_INPUT& flow = f.FlowId;
        return flow.SourceIp[0] == c.a || flow.DestIp[0] == c.b || flow.SourcePort == c.a || flow.DestPort == c.b;
      },
      [](OXL_FLOWDIRECTOR_FILTER_INFO& e, Candidate c, UINT32 j) {
        OXL_ATR_INPUT& flow = e.FlowId;
        flow.VlanId = 1;
        flow.SourceIp[3] = c.a;
        flow.DestIp[3] = c.b;
        flow.SourcePort = c.a;
        flow.DestPort = c.b;
        flow.FlexBytes = 0x800;
        flow.L4Type = static_cast<UINT8>(j % 3);
      });
}

void _OxlFreeFeatureRecords(OXL_ADAPTER_STRUCTURE* record) {
  if (record == nullptr) return;
  freeArray(record->IpSecInfo.SaInfo);
  // Clearing the pointer makes a second call harmless and lets a later setter allocate afresh. The
  // record itself is not freed.
  record->IpSecInfo.SaInfo = nullptr;
  freeArray(record->FiveTupleInfo.FilterInfo);
  record->FiveTupleInfo.FilterInfo = nullptr;
  freeArray(record->FDInfo.FilterInfo);
  record->FDInfo.FilterInfo = nullptr;
}
