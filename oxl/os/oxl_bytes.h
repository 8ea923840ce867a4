// Little-endian values in byte buffers: EEPROM and flash images, MAC
// addresses, configuration space and firmware tables. The caller bounds the
// buffer.
#pragma once

#include "oxl/os/oxl_types.h"

constexpr UINT16 OxlLe16(const UINT8* bytes) { return static_cast<UINT16>(bytes[0] | bytes[1] << 8); }
constexpr UINT32 OxlLe32(const UINT8* bytes) {
  return OxlLe16(bytes) | static_cast<UINT32>(OxlLe16(bytes + 2)) << 16;
}
constexpr void OxlPutLe16(UINT8* bytes, UINT16 value) {
  bytes[0] = static_cast<UINT8>(value);
  bytes[1] = static_cast<UINT8>(value >> 8);
}
