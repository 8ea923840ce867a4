// An SPI flash image built from a declaration: the flash descriptor (its
// signature, the three maps, the component word, the region and master
// sections, the upper map and the VSCC table), a GbE region of two banks
// and a fill pattern in the other regions. The layout inside the
// descriptor is ours; what the tools rely on is where the maps point.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

inline constexpr uint32_t kFlashPageSize = 4096;
inline constexpr unsigned kFlashRegionRecords = 12;  // FLREG0..FLREG11
inline constexpr unsigned kFlashMasterRecords = 6;
inline constexpr uint32_t kFlashSignature = 0x0FF0A55A;

// Where the image puts the descriptor's sections.
inline constexpr uint32_t kDescriptorSignatureAt = 0x10;
inline constexpr uint32_t kComponentSectionAt = 0x30;
inline constexpr uint32_t kRegionSectionAt = 0x40;
inline constexpr uint32_t kMasterSectionAt = 0x80;
inline constexpr uint32_t kUpperMapAt = 0xEFC;
inline constexpr uint32_t kVsccTableAt = 0xF00;

// One flash part on the SPI bus, as the descriptor counts it (the chip
// models of spi_flash.h have their own part record).
struct FlashDescriptorPart {
  uint32_t jedecId = 0;  // manufacturer << 16 | memory type << 8 | capacity
  uint32_t size = 0;     // bytes, a density the descriptor can name (512 KiB << code)
};

// A region's byte range [first, last]; both on 4 KiB boundaries (last + 1).
struct FlashRegionSpan {
  uint32_t first = 0;
  uint32_t last = 0;
};

struct VsccTableEntry {
  uint32_t jedecId = 0;
  uint32_t vscc = 0;
};

struct GbeBank {
  bool valid = false;     // byte 39: 0x80 valid, else erased (0xFF)
  uint16_t version = 0;   // bytes 10 (high) and 11 (low)
};

struct FlashDeclaration {
  std::vector<FlashDescriptorPart> parts;
  bool signature = true;  // the descriptor's valid signature at 0x10
  // FLMAP0 bits 8-9; default: parts.size() - 1.
  std::optional<uint8_t> componentCountField;
  // Component-word density codes; default: from the parts' sizes.
  std::array<std::optional<uint8_t>, 2> densityCodes;
  std::array<std::optional<FlashRegionSpan>, kFlashRegionRecords> regions;
  std::array<uint32_t, kFlashMasterRecords> masters{};
  std::vector<VsccTableEntry> vsccTable;
  std::array<GbeBank, 2> gbeBanks;
  std::array<uint8_t, 6> gbeMac{};
};

// Flash parts of our own choosing. Their manufacturer bytes have even
// parity, which no assigned JEDEC code has. VSCC: bits 0-1 erase size
// (1: 4 KiB), bit 2 64-byte write granularity, bit 4 write enable on a
// status write, bits 8-15 the 4 KiB erase opcode.
struct SimFlashPartRow {
  const char* name;
  uint32_t jedecId;
  uint32_t size;
  uint32_t vscc;
};
inline constexpr SimFlashPartRow kSimFlashParts[] = {
    {"QS25L128", 0x5A4018, 16u << 20, 0x00002005},
    {"QS25L064", 0x5A4017, 8u << 20, 0x00002005},
    {"QS25L256", 0x5A4019, 32u << 20, 0x00002005},
    {"KT25F128", 0x3C6018, 16u << 20, 0x00002015},
    {"KT25F032", 0x3C6016, 4u << 20, 0x00002001},
};
enum SimFlashPart : unsigned { QS25L128 = 0, QS25L064, QS25L256, KT25F128, KT25F032 };
FlashDescriptorPart simFlashPart(SimFlashPart part);

// Master records of the standard flash: the host reads the descriptor,
// BIOS, GbE and PDR regions and writes the last three; the QOR master reads
// the descriptor, QOR and GbE regions and writes QOR and GbE; the GbE master
// reads the descriptor and GbE and writes GbE; the EC master reads the
// descriptor and QOR regions.
inline constexpr std::array<uint32_t, kFlashMasterRecords> kStandardMasters = {
    0x01A01B00, 0x00C00D00, 0x00800900, 0x00000000, 0x00000500, 0x00000000};
// The standard flash: one QS25L128 (16 MiB) holding the descriptor
// [0, 0xFFF], GbE [0x1000, 0x2FFF] (bank 0 valid, version 0x0D21), QOR
// [0x3000, 0x6FFFFF], PDR [0x700000, 0x707FFF] and BIOS [0x800000,
// 0xFFFFFF]; [0x708000, 0x7FFFFF] lies in no region. The VSCC table lists
// every part of kSimFlashParts.
FlashDeclaration standardFlash();

// The density code of a size (512 KiB << code); 0xF for a size no code names.
uint8_t densityCode(uint32_t size);
// The fill byte of the BIOS and QOR regions at a flash address (it repeats
// every 64 KiB).
constexpr uint8_t flashPattern(uint32_t address) {
  return static_cast<uint8_t>(address ^ (address >> 8) ^ 0x5A);
}
// A region register value (base and limit in 4 KiB units); absent regions
// read base 0x7FFF, limit 0.
uint32_t regionWord(const std::optional<FlashRegionSpan>& span);
// The whole image: the parts' sizes together, erased (0xFF) where nothing
// is declared.
std::vector<uint8_t> buildFlashImage(const FlashDeclaration& declaration);

}  // namespace sim
