// Test frames and captured descriptors shared by the families' ring tests.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "oxl/os/oxl_types.h"
#include "sim/models/dma_rings.h"

namespace oxltest {

// A frame to a unicast address, numbered in its payload.
inline std::vector<UINT8> testFrame(UINT32 length, UINT8 number = 0) {
  std::vector<UINT8> bytes(length);
  static constexpr UINT8 kHead[14] = {0x02, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 0, 0, 0x02, 0x08, 0x00};
  std::memcpy(bytes.data(), kHead, std::min<size_t>(length, sizeof kHead));
  for (UINT32 i = sizeof kHead; i < length; ++i) bytes[i] = static_cast<UINT8>(number + i);
  return bytes;
}

// Descriptor dwords as the engine captured them.
inline std::array<UINT32, 4> dwordsOf(const sim::DmaRings::Descriptor& d) {
  std::array<UINT32, 4> v{};
  std::memcpy(v.data(), d.data(), sizeof v);
  return v;
}

}  // namespace oxltest
