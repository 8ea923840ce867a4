// The SPI controller's registers and the flash descriptor's words as named
// fields, and the register accesses of the SPI units (internal to them).
#pragma once

#include <cstdint>

#include "tools/common/wire.h"

namespace spi {

// Register offsets from the controller's base.
inline constexpr uint32_t kHsfsts = 0x04;   // status (low half) and cycle control (high half)
inline constexpr uint32_t kGoByte = 0x06;   // the control byte that holds the go bit
inline constexpr uint32_t kFaddr = 0x08;
inline constexpr uint32_t kFdata = 0x10;    // 64-byte data window
inline constexpr uint32_t kFrap = 0x50;
inline constexpr uint32_t kFreg0 = 0x54;    // FREGi at kFreg0 + 4 i
inline constexpr uint32_t kPr0 = 0x84;      // protected range k at kPr0 + 4 k
inline constexpr uint32_t kOpMenu = 0xA8;   // eight opcode bytes
inline constexpr uint32_t kLowerVscc = 0xC4;
inline constexpr uint32_t kUpperVscc = 0xC8;

inline constexpr unsigned kDataWindowSize = 64;
inline constexpr unsigned kProtectedRanges = 5;
inline constexpr unsigned kOpMenuSize = 8;
inline constexpr uint32_t kPageSize = 4096;

// Cycle types of the cycle-control field.
inline constexpr uint32_t kCycleRead = 0;
inline constexpr uint32_t kCycleWrite = 2;
inline constexpr uint32_t kCycleErase4K = 3;
inline constexpr uint32_t kCycleErase64K = 4;
inline constexpr uint32_t kCycleReadId = 6;

// HSFSTS (bits 0-15) with the cycle control above it, one 32-bit word.
struct Hsfsts {
  uint32_t raw;
  static constexpr uint32_t kStatusBitsToClear = 0x7;  // done, cycle error, access error (write one to clear)
  constexpr bool done() const { return Bits(raw, 0, 0) != 0; }
  constexpr bool cycleError() const { return Bits(raw, 1, 1) != 0; }
  constexpr bool accessError() const { return Bits(raw, 2, 2) != 0; }
  constexpr bool inProgress() const { return Bits(raw, 5, 5) != 0; }
  constexpr bool safMode() const { return Bits(raw, 7, 7) != 0; }
  constexpr bool overrideStrapClear() const { return Bits(raw, 13, 13) == 0; }  // the jumper is installed
  constexpr bool descriptorValid() const { return Bits(raw, 14, 14) != 0; }
  constexpr bool lockedDown() const { return Bits(raw, 15, 15) != 0; }
  constexpr uint32_t cycleType() const { return Bits(raw, 17, 20); }
  constexpr uint16_t status() const { return static_cast<uint16_t>(raw); }
  // The cycle control word for a cycle: type and byte count, with bit 30
  // (and bit 31 unless cleared) as read, the status half zero.
  static constexpr uint32_t Control(uint32_t read, uint32_t type, uint32_t countField, bool keepBit31) {
    return (read & (keepBit31 ? 0xC0000000u : 0x40000000u)) | type << 17 | (countField & 0x3F) << 24;
  }
};

// The go bit inside the go byte.
inline constexpr uint8_t kGoBit = 0x01;

// FADDR: bits 0-26 the flash linear address.
inline constexpr uint32_t kAddressMask = 0x07FFFFFF;

// A region register, a protected range: base and limit in 4 KiB units.
struct RangeRegister {
  uint32_t raw;
  constexpr uint32_t base() const { return Bits(raw, 0, 14); }
  constexpr uint32_t limit() const { return Bits(raw, 16, 30); }
  constexpr bool readProtected() const { return Bits(raw, 15, 15) != 0; }
  constexpr bool writeProtected() const { return Bits(raw, 31, 31) != 0; }
  // The byte range [first, end); empty when the limit is below the base.
  constexpr uint64_t first() const { return static_cast<uint64_t>(base()) * kPageSize; }
  constexpr uint64_t end() const { return limit() < base() ? first() : (static_cast<uint64_t>(limit()) + 1) * kPageSize; }
  constexpr bool holds(uint64_t address) const { return address >= first() && address < end(); }
};

// FRAP: host read access to region r in bit r, write access in bit 8 + r.
struct AccessPermissions {
  uint32_t raw;
  constexpr bool mayRead(unsigned region) const { return Bits(raw, region, region) != 0; }
  constexpr bool mayWrite(unsigned region) const { return Bits(raw, 8 + region, 8 + region) != 0; }
};

// Descriptor words (flash linear addresses relative to the descriptor offset d).
inline constexpr uint32_t kFlashMap0 = 4;   // at d + 4
inline constexpr uint32_t kFlashMap1 = 8;   // at d + 8
inline constexpr uint32_t kUpperMap = 0xEFC;  // absolute

struct FlashMap0 {
  uint32_t raw;
  constexpr uint32_t componentBase() const { return Bits(raw, 0, 7) * 16; }
  constexpr uint32_t components() const { return Bits(raw, 8, 9) + 1; }
};

struct FlashMap1 {
  uint32_t raw;
  constexpr uint32_t masterBase() const { return Bits(raw, 0, 7) * 16; }
};

struct ComponentWord {
  uint32_t raw;
  constexpr uint32_t density(unsigned part) const { return part == 0 ? Bits(raw, 0, 3) : Bits(raw, 4, 7); }
};

struct UpperMap {
  uint32_t raw;
  constexpr uint32_t vsccBase() const { return Bits(raw, 0, 7) * 16; }
  constexpr uint32_t vsccEntries() const { return Bits(raw, 8, 15) / 2; }
};

// Master record bits: read and write access to the QOR region.
struct MasterRecord {
  uint32_t raw;
  constexpr uint8_t qorRead() const { return static_cast<uint8_t>(Bits(raw, 10, 10)); }
  constexpr uint8_t qorWrite() const { return static_cast<uint8_t>(Bits(raw, 22, 22)); }
};

// Bit 2 of a VSCC register: 64-byte write granularity.
constexpr uint8_t GranularityFromVscc(uint32_t vscc) { return Bits(vscc, 2, 2) != 0 ? 64 : 1; }

// Register accesses at the stored register base (each maps, copies and
// unmaps); the register helpers' status, 0 on success.
int ReadRegister32(uint32_t offset, uint32_t* value);
int WriteRegister32(uint32_t offset, uint32_t value);
int ReadRegister8(uint32_t offset, uint8_t* value);
// The same at an explicit base.
int ReadRegister32At(uint64_t base, uint32_t offset, uint32_t* value);

// Four bytes of flash at address through hardware sequencing (SpiRead with
// no progress, verifying 0, regions on).
int ReadFlashDword(uint32_t address, uint32_t* value);

}  // namespace spi
