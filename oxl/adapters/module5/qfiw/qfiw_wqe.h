// The layout pieces the work-request builders share: send-queue slots,
// fragments and inline data as the WQEs carry them.
#pragma once

#include "oxl/adapters/module5/qfiw/qfiw_uk.h"

namespace qfiw {

inline constexpr UINT32 kSlotBytes = 32;
inline constexpr UINT32 kSlotQwords = 4;
inline constexpr UINT32 kFragmentBytes = 16;
inline constexpr UINT32 kFirstExtraFragmentByte = 32;
inline constexpr UINT32 kInlineHeadBytes = 16;
inline constexpr UINT32 kMaxPushInline = 96;
inline constexpr unsigned kReadFenceBit = 60;
inline constexpr unsigned kLocalFenceBit = 61;
inline constexpr unsigned kSignaledBit = 62;
inline constexpr unsigned kInlineBit = 57;
inline constexpr unsigned kPushBit = 56;

// Header bits 40:38: the fragments beyond the first.
UINT64 additionalFragments(UINT32 count);
// Fragment k of a WQE: 0 at its start, the others from byte 32 on.
UINT32 fragmentOffset(UINT32 k);
void putFragments(UINT64* wqe, const qfiw_sge* list, UINT32 count);
// Inline data (at most 112 bytes): bytes 0-15 in qwords 0 and 1, the rest
// from byte 32.
void putInline(UINT64* wqe, const void* data, UINT32 len);

}  // namespace qfiw
