// The feature parameter records callers set before the modules use them:
// TSO, RSS, MACsec, IPsec, 5-tuple and flow-director filters, with the
// generated entries that no filter matches.
//
// The association and filter arrays of the record (IpSecInfo.SaInfo,
// FiveTupleInfo.FilterInfo, FDInfo.FilterInfo) are allocated by the setters
// below, owned by the record and freed (key material wiped) when the adapter
// is released. A caller's array holds as many entries as its record's count
// says (NoOfSaToInit, NoOfFilterToInit): no more are copied to or from it, and
// the record's entries past the ones a setter copies are cleared.
//
// All answer 1 for an invalid handle or a NULL record pointer, else 0 unless
// their line says otherwise.
#pragma once

#include <cstddef>

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"

inline constexpr UINT32 OXL_TUPLE_CANDIDATES = 2000;
inline constexpr UINT32 OXL_FLOW_DIRECTOR_CANDIDATES = 8000;

OXL_STATUS OxlGetTsoParams(OXL_ADAPTER_HANDLE handle, OXL_TSO_INFO* info);
OXL_STATUS OxlSetTsoParams(OXL_ADAPTER_HANDLE handle, OXL_TSO_INFO* info);
OXL_STATUS OxlSetRssParams(OXL_ADAPTER_HANDLE handle, OXL_RSS_INFO* info);
OXL_STATUS OxlGetMacSecParams(OXL_ADAPTER_HANDLE handle, OXL_MACSEC_INFO* info);
OXL_STATUS OxlSetMacSecParams(OXL_ADAPTER_HANDLE handle, OXL_MACSEC_INFO* info);

// The record's IpSecInfo, with its associations copied into the caller's
// array when both exist; info->SaInfo keeps the caller's pointer.
OXL_STATUS OxlGetIpSecParams(OXL_ADAPTER_HANDLE handle, OXL_IPSEC_INFO* info);
// The parameters into the record (which keeps its own array, made on first
// use with the adapter's association count) and the caller's associations
// into that array. "Resource allocation failed" with nothing stored when the
// array cannot be had.
OXL_STATUS OxlSetIpSecParams(OXL_ADAPTER_HANDLE handle, OXL_IPSEC_INFO* info);

// As OxlGetIpSecParams, with the adapter's 5-tuple (flow-director) filter
// count.
OXL_STATUS OxlGet5TupleParams(OXL_ADAPTER_HANDLE handle, OXL_5TUPLE_INFO* info);
OXL_STATUS OxlGetFDParams(OXL_ADAPTER_HANDLE handle, OXL_FLOWDIRECTOR_INFO* info);
// The parameters into the record (which keeps its own filter array). With
// `copy` TRUE the caller's filters go into the record's array (made on first
// use) and the ten entries that no filter matches are generated: 1 for a NULL
// filter array; "Resource allocation failed" with nothing stored when the
// array cannot be had.
OXL_STATUS OxlSetTupleParams(OXL_ADAPTER_HANDLE handle, OXL_5TUPLE_INFO* info, BOOLEAN copy);
OXL_STATUS OxlSetFDParams(OXL_ADAPTER_HANDLE handle, OXL_FLOWDIRECTOR_INFO* info, BOOLEAN copy);

// Frees (wiping) the record's association and filter arrays; the release
// calls it.
void _OxlFreeFeatureRecords(OXL_ADAPTER_STRUCTURE* record);
// Zeroes memory in a way the compiler keeps.
void _OxlWipeMemory(void* memory, size_t size);
