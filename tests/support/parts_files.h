// The binary flash-parts table file ("vsccommn.bin") built from a
// declaration: a 64-byte creation-time text, the magic, the version, the
// record count, then 7-byte records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qortest {

struct BinaryRecordDecl {
  uint8_t manufacturer, memoryType, capacity;
  uint32_t vscc;
};

inline std::string BinaryPartsFile(const std::string& created, uint16_t version, uint16_t count,
                                   const std::vector<BinaryRecordDecl>& records, bool magic = true) {
  std::string bytes(74, '\0');
  std::memcpy(bytes.data(), created.data(), std::min<size_t>(created.size(), 64));
  const uint8_t m[4] = {0xEF, 0xBE, 0xAD, magic ? uint8_t{0xDE} : uint8_t{0xDF}};
  std::memcpy(bytes.data() + 64, m, 4);
  bytes[68] = static_cast<char>(version);
  bytes[69] = static_cast<char>(version >> 8);
  bytes[72] = static_cast<char>(count);
  bytes[73] = static_cast<char>(count >> 8);
  for (const BinaryRecordDecl& r : records) {
    bytes += static_cast<char>(r.manufacturer);
    bytes += static_cast<char>(r.memoryType);
    bytes += static_cast<char>(r.capacity);
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(r.vscc >> (8 * i));
  }
  return bytes;
}

}  // namespace qortest
