/*
 * Hands one hardware descriptor to a caller and takes it back, either in place in mapped device
 * memory or through a local copy. Fetch and return each work out the same in-place test from
 * `mapped` and the OS layer, so both calls for a descriptor need the same `mapped` and type. The
 * type alone sets how many bytes move. On the way back the byte-order hook runs before the write.
 */
#include "oxl/device/oxl_descriptors.h"

#include <cstring>

#include "oxl/device/oxl_forward.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_os.h"

namespace {

constexpr UINT32 kFirst32ByteType = OXL_GENERIC_DESC_ALL_32BYTE_QUADWORDS;

bool inPlace(BOOLEAN mapped) { return mapped == TRUE && OxlCanMapMemoryToUserSpace(); }

}  // namespace

UINT32 _OxlGenericDescriptorSize(OXL_GENERIC_DESC_ACCESS_TYPE type) { return type < kFirst32ByteType ? 16 : 32; }

OXL_DESCRIPTOR* _OxlFetchGenericDescriptor(OXL_DESCRIPTOR* device, OXL_DESCRIPTOR* local,
                                           OXL_GENERIC_DESC_ACCESS_TYPE type, BOOLEAN mapped) {
  if (device == nullptr) return nullptr;
  // Here `local` is neither checked nor filled, so callers must work through the returned pointer
  // and not through their own buffer.
  if (inPlace(mapped)) return device;
  if (local == nullptr) return nullptr;
  OxlKtoUMemcpy(local, device, _OxlGenericDescriptorSize(type));
  return local;
}

void _OxlReturnGenericDescriptor(OXL_DESCRIPTOR* device, OXL_DESCRIPTOR* local, OXL_GENERIC_DESC_ACCESS_TYPE type,
                                 BOOLEAN mapped) {
  if (inPlace(mapped) || device == nullptr || local == nullptr) return;
  OxlUtoKMemcpy(device, _OxlSwapGenericDescriptor(local, type), _OxlGenericDescriptorSize(type));
}

OXL_DESCRIPTOR* _OxlSwapGenericDescriptor(OXL_DESCRIPTOR* descriptor, OXL_GENERIC_DESC_ACCESS_TYPE) {
  return descriptor;
}

void _OxlDebugPrintDescriptor(const OXL_DESCRIPTOR* descriptor, OXL_GENERIC_DESC_ACCESS_TYPE type) {
  if (descriptor == nullptr) return;
  UINT32 d[8] = {};
  // Copying by size keeps a 16-byte descriptor from being read past its end; only d[0] to d[3] are
  // then filled.
  std::memcpy(d, descriptor, _OxlGenericDescriptorSize(type));
  if (type < kFirst32ByteType) {
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, " LowPart.LowDword:\t%08X LowPart.HighDword:\t%08X\n", d[0], d[1]);
    OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, " HighPart.LowDword:\t%08X HighPart.HighDword:\t%08X\n", d[2], d[3]);
    return;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, " PartOne.LowDword:\t%08X LowPart.HighDword:\t%08X\n", d[0], d[1]);
  OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, " PartTwo.LowDword:\t%08X HighPart.HighDword:\t%08X\n", d[2], d[3]);
  OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, " PartThree.LowDword:\t%08X PartThree.HighDword:\t%08X\n", d[4], d[5]);
  OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, " PartFour.LowDword:\t%08X PartFour.HighDword:\t%08X\n", d[6], d[7]);
}
