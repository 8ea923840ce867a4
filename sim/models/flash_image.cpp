/*
 * Turns a flash declaration into the bytes of a whole image. buildFlashImage starts from erased
 * flash, lays down the region contents and writes the descriptor page last, so the descriptor wins
 * over a region that overlaps page 0. The maps are computed from the same section constants that
 * place the sections, which keeps pointers and data in step. standardFlash supplies a ready
 * declaration that a caller can alter before building.
 */
#include "sim/models/flash_image.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint32_t kSmallestDensity = 0x80000;
constexpr unsigned kGbeRegion = 3;
constexpr unsigned kBiosRegion = 1;
constexpr unsigned kQorRegion = 2;
constexpr uint32_t kGbeSignatureByte = 39;
constexpr uint32_t kGbeVersionByte = 10;
constexpr unsigned kMaxVsccEntries = 31;  // the table ends before the next 4 KiB page

// Stores the low byte first, so the signature 0x0FF0A55A lies in the image as 5A A5 F0 0F.
void put32(std::vector<uint8_t>& image, uint32_t at, uint32_t value) {
  for (unsigned i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void fill(std::vector<uint8_t>& image, const std::optional<FlashRegionSpan>& span) {
  if (!span) return;
  constexpr uint32_t kPeriod = 0x10000;
  // One 64 KiB period is computed on first use and then copied in runs, which works because
  // flashPattern depends only on the low 16 address bits.
  static const std::vector<uint8_t> period = [] {
    std::vector<uint8_t> bytes(kPeriod);
    for (uint32_t a = 0; a < kPeriod; ++a) bytes[a] = flashPattern(a);
    return bytes;
  }();
  // Widened to 64 bits so that a last byte of 0xFFFFFFFF does not wrap to 0; a region past the
  // image is clipped.
  uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(span->last) + 1, image.size());
  for (uint64_t a = span->first; a < end;) {
    // The first run stops at the next 64 KiB boundary: from 0x3000 it is 0xD000 bytes, and later
    // runs start at offset 0 of the period.
    uint64_t run = std::min<uint64_t>(end - a, kPeriod - a % kPeriod);
    std::copy_n(period.begin() + static_cast<ptrdiff_t>(a % kPeriod), run, image.begin() + static_cast<ptrdiff_t>(a));
    a += run;
  }
}

// The bank must lie within the image, since nothing is clipped here. An invalid bank stays fully
// erased, so its MAC and version are not written either.
void writeGbeBank(std::vector<uint8_t>& image, uint32_t at, uint32_t size, const GbeBank& bank,
                  const std::array<uint8_t, 6>& mac) {
  std::fill(image.begin() + at, image.begin() + at + size, 0xFF);
  if (!bank.valid) return;
  std::copy(mac.begin(), mac.end(), image.begin() + at);
  image[at + kGbeVersionByte] = static_cast<uint8_t>(bank.version >> 8);
  image[at + kGbeVersionByte + 1] = static_cast<uint8_t>(bank.version);
  image[at + kGbeSignatureByte] = 0x80;
}

}  // namespace

// The enumerator is the row index, so the enum and kSimFlashParts must keep the same order.
FlashDescriptorPart simFlashPart(SimFlashPart part) { return {kSimFlashParts[part].jedecId, kSimFlashParts[part].size}; }

FlashDeclaration standardFlash() {
  FlashDeclaration d;
  d.parts = {simFlashPart(QS25L128)};
  d.regions[0] = FlashRegionSpan{0x000000, 0x000FFF};
  d.regions[1] = FlashRegionSpan{0x800000, 0xFFFFFF};
  d.regions[2] = FlashRegionSpan{0x003000, 0x6FFFFF};
  d.regions[3] = FlashRegionSpan{0x001000, 0x002FFF};
  d.regions[4] = FlashRegionSpan{0x700000, 0x707FFF};
  d.masters = kStandardMasters;
  for (const SimFlashPartRow& row : kSimFlashParts) d.vsccTable.push_back({row.jedecId, row.vscc});
  d.gbeBanks = {GbeBank{true, 0x0D21}, GbeBank{false, 0}};
  d.gbeMac = {0x00, 0x1A, 0xB4, 0x5C, 0x01, 0x02};
  return d;
}

// Only exact sizes match: 16 MiB is 512 KiB << 5 and gives 5, while 12 MiB gives 0xF.
uint8_t densityCode(uint32_t size) {
  for (uint8_t code = 0; code <= 7; ++code)
    if (kSmallestDensity << code == size) return code;
  return 0xF;
}

uint32_t regionWord(const std::optional<FlashRegionSpan>& span) {
  if (!span) return 0x00007FFF;
  // The BIOS region 0x800000 to 0xFFFFFF has base 0x800 and limit 0xFFF, giving 0x0FFF0800.
  return (span->first / kFlashPageSize) | (span->last / kFlashPageSize) << 16;
}

std::vector<uint8_t> buildFlashImage(const FlashDeclaration& d) {
  uint64_t total = 0;
  for (const FlashDescriptorPart& p : d.parts) total += p.size;
  // At least one page is allocated even without parts, because the descriptor is written
  // unconditionally.
  std::vector<uint8_t> image(static_cast<size_t>(std::max<uint64_t>(total, kFlashPageSize)), 0xFF);

  // Only these two regions get the pattern; the PDR region and unclaimed space stay 0xFF.
  fill(image, d.regions[kBiosRegion]);
  fill(image, d.regions[kQorRegion]);
  if (const auto& gbe = d.regions[kGbeRegion]) {
    // The banks split the region evenly: 0x1000 to 0x2FFF gives two of 0x1000 bytes.
    uint32_t bank = (gbe->last + 1 - gbe->first) / 2;
    writeGbeBank(image, gbe->first, bank, d.gbeBanks[0], d.gbeMac);
    writeGbeBank(image, gbe->first + bank, bank, d.gbeBanks[1], d.gbeMac);
  }

  // The descriptor: everything below 0x1000 the declaration does not name is 0.
  std::fill(image.begin(), image.begin() + kFlashPageSize, 0);
  if (d.signature) put32(image, kDescriptorSignatureAt, kFlashSignature);
  uint32_t components = d.componentCountField.value_or(d.parts.empty() ? 0 : d.parts.size() - 1);
  // Section addresses are stored in 16-byte units and the region count less one; with one part the
  // word is 0x0B040003.
  put32(image, kDescriptorSignatureAt + 4,
        kComponentSectionAt / 16 | (components & 3) << 8 | (kRegionSectionAt / 16) << 16 | (kFlashRegionRecords - 1) << 24);
  put32(image, kDescriptorSignatureAt + 8, kMasterSectionAt / 16 | kFlashMasterRecords << 8 | 0x10 << 16 | 0x40u << 24);
  uint32_t densities = 0;
  for (unsigned i = 0; i < 2; ++i) {
    // A missing second part gets code 0xF, so a single 16 MiB part yields 0xF5.
    uint8_t code = d.densityCodes[i].value_or(i < d.parts.size() ? densityCode(d.parts[i].size) : 0xF);
    densities |= static_cast<uint32_t>(code & 0xF) << (4 * i);
  }
  // A read-clock field above the densities, which the tools must mask off.
  put32(image, kComponentSectionAt, densities | 0x40000000u);
  for (unsigned r = 0; r < kFlashRegionRecords; ++r) put32(image, kRegionSectionAt + 4 * r, regionWord(d.regions[r]));
  for (unsigned m = 0; m < kFlashMasterRecords; ++m) put32(image, kMasterSectionAt + 4 * m, d.masters[m]);
  size_t entries = std::min<size_t>(d.vsccTable.size(), kMaxVsccEntries);
  // The table length is counted in dwords, two per entry: five entries give 0x0AF0.
  put32(image, kUpperMapAt, kVsccTableAt / 16 | static_cast<uint32_t>(entries * 2) << 8);
  for (size_t j = 0; j < entries; ++j) {
    const VsccTableEntry& e = d.vsccTable[j];
    // The table wants the manufacturer in the low byte, so 0x5A4018 becomes 0x18405A.
    uint32_t id = (e.jedecId >> 16 & 0xFF) | (e.jedecId >> 8 & 0xFF) << 8 | (e.jedecId & 0xFF) << 16;
    put32(image, kVsccTableAt + static_cast<uint32_t>(8 * j), id);
    put32(image, kVsccTableAt + static_cast<uint32_t>(8 * j + 4), e.vscc);
  }
  return image;
}

}  // namespace sim
