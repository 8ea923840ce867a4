// Hardware descriptors in their generic 16- and 32-byte forms and their
// hand-over between a process copy and device memory.
#pragma once

#include "oxl/os/oxl_types.h"

// Eight bytes of a descriptor, as one quadword or as two dwords (bytes 0-3
// and 4-7).
union OXL_DESCRIPTOR_PART {
  UINT64 QuadWord;
  struct {
    UINT32 LowDword;
    UINT32 HighDword;
  };
};
static_assert(sizeof(OXL_DESCRIPTOR_PART) == 8);

struct OXL_GENERIC_DESCRIPTOR {
  OXL_DESCRIPTOR_PART LowPart;
  OXL_DESCRIPTOR_PART HighPart;
};
static_assert(sizeof(OXL_GENERIC_DESCRIPTOR) == 16);

struct OXL_GENERIC_32BYTE_DESCRIPTOR {
  OXL_DESCRIPTOR_PART LowPart;
  OXL_DESCRIPTOR_PART HighPart;
  OXL_DESCRIPTOR_PART PartThree;
  OXL_DESCRIPTOR_PART PartFour;
};
static_assert(sizeof(OXL_GENERIC_32BYTE_DESCRIPTOR) == 32);

union OXL_DESCRIPTOR {
  OXL_GENERIC_DESCRIPTOR Desc16Bytes;
  OXL_GENERIC_32BYTE_DESCRIPTOR Desc32Bytes;
};
static_assert(sizeof(OXL_DESCRIPTOR) == 32);

// How a descriptor's parts are accessed, and so its size: below 4, 16 bytes;
// any other value, 32 bytes.
enum OXL_GENERIC_DESC_ACCESS_TYPE : UINT32 {
  OXL_GENERIC_DESC_ALL_QUADWORDS = 0,
  OXL_GENERIC_DESC_ALL_DWORDS = 1,
  OXL_GENERIC_DESC_LOWPART_AS_QUADWORD_HIGHPART_AS_DWORDS = 2,
  OXL_GENERIC_DESC_LOWPART_AS_DWORDS_HIGHPART_AS_QUADWORD = 3,
  OXL_GENERIC_DESC_ALL_32BYTE_QUADWORDS = 4,
  OXL_GENERIC_DESC_ALL_32BYTE_DWORDS = 5,
  OXL_GENERIC_DESC_LOWPART_32BYTE_AS_QUADWORD_OTHER_AS_DWORDS = 6,
  OXL_GENERIC_DESC_HIGHPART_32BYTE_AS_QUADWORD_OTHER_AS_DWORDS = 7,
  OXL_GENERIC_DESC_PARTTHREE_32BYTE_AS_QUADWORD_OTHER_AS_DWORDS = 8,
  OXL_GENERIC_DESC_PARTFOUR_32BYTE_AS_QUADWORD_OTHER_AS_DWORDS = 9,
};

// 16 or 32.
UINT32 _OxlGenericDescriptorSize(OXL_GENERIC_DESC_ACCESS_TYPE type);
// The device descriptor itself when `mapped` is TRUE and the process maps
// device memory; otherwise the descriptor copied into `local`, which is
// returned. NULL for a NULL pointer.
OXL_DESCRIPTOR* _OxlFetchGenericDescriptor(OXL_DESCRIPTOR* device, OXL_DESCRIPTOR* local,
                                           OXL_GENERIC_DESC_ACCESS_TYPE type, BOOLEAN mapped);
// Nothing when `mapped` is TRUE and the process maps device memory (the
// caller worked in place); otherwise the local copy, byte-order adjusted, goes
// back to device memory. NULL pointers are ignored.
void _OxlReturnGenericDescriptor(OXL_DESCRIPTOR* device, OXL_DESCRIPTOR* local, OXL_GENERIC_DESC_ACCESS_TYPE type,
                                 BOOLEAN mapped);
// The byte-order hook: the platform is little-endian, so the descriptor is
// returned unchanged.
OXL_DESCRIPTOR* _OxlSwapGenericDescriptor(OXL_DESCRIPTOR* descriptor, OXL_GENERIC_DESC_ACCESS_TYPE type);
// The descriptor's dwords in the debug log (mask 0x20); nothing for NULL.
void _OxlDebugPrintDescriptor(const OXL_DESCRIPTOR* descriptor, OXL_GENERIC_DESC_ACCESS_TYPE type);
