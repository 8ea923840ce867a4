// Flash part identification: the descriptor's component map and VSCC table,
// the start-up scan, the controller initialisation with its region listing,
// the read-identification cycle and the installed-part lookups.
#include <cstring>

#include "tools/common/display.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/string_list.h"
#include "tools/qorview/error_report.h"
#include "tools/qorview/lpc_dev_id.h"
#include "tools/qorview/spi_flash_registers.h"
#include "tools/qorview/spi_flash_utils.h"

// Finds which flash parts are fitted and keeps them in g_InstalledDevices, which the lookups at
// the end read. ScanForInstalledDevices takes part count and sizes from the descriptor and then
// reads an ID for each part. SpiControllerInit matches IDs against the supported-parts list
// instead and turns to the descriptor only when no part is recorded, so that list has to be loaded
// first for a match by ID. Both set the descriptor flag early, because GetFlashSpecsFromDescriptor
// gives up without it.
SPI_FLASH_DEVICE g_QorFlashDescVsccTable[kDescriptorVsccRows] = {};
uint32_t g_TotalQorVsccEntries = 0;

// GetInstalledDevice hands out this record in SAF mode without running an ID cycle. Bit 31 makes
// the Id count as identified, while the low 24 bits stay 0.
const SPI_FLASH_DEVICE gSpiDefaultSafDevice = {"Default SAF mode SPI device", 0x80000000, 0, 4096, 0x20, 64, 0, 0};

namespace {

constexpr uint32_t kSmallestDensity = 0x80000;  // density code 0: 512 KiB
constexpr uint32_t kLargestDensityCode = 7;
constexpr unsigned kMaxInstalled = 2;
constexpr uint32_t kWorkstationGeneration = 16;

// Iterator position of GetInstalledDeviceVsccValById's walk.
uint32_t s_vsccWalk = 0;

// A descriptor word through a 4-byte read cycle (no access check).
int ReadDescriptorDword(uint32_t address, uint32_t* value) {
  uint8_t bytes[4] = {};
  int status = HwSeqExecute(address, bytes, sizeof bytes, SPI_CYCLE_READ, 0, 0);
  if (status != 0) return status;
  std::memcpy(value, bytes, sizeof bytes);
  return 0;
}

// Bytes of a density code. Codes above 7 name no size the controller knows:
// such a part counts as 0 bytes (unknown), so nothing reaches past the
// parts that are known.
uint32_t DensityBytes(uint32_t code) { return code <= kLargestDensityCode ? kSmallestDensity << code : 0; }

uint32_t JedecKey(uint32_t manufacturer, uint32_t memoryType, uint32_t capacity) {
  return manufacturer << 16 | memoryType << 8 | capacity;
}

// GetFlashSpecsFromDescriptor leaves some fields unwritten, Vscc among them, so values from an
// earlier run would survive without this.
void ClearInstalled() {
  g_NumInstalledDevices = 0;
  std::memset(g_InstalledDevices, 0, sizeof g_InstalledDevices);
}

// Identifies the part at address for SpiControllerInit (with the
// supported-parts lookup); 0 and the record, else the failure.
int IdentifyForListing(uint32_t address, SPI_FLASH_DEVICE* record) {
  std::memset(record, 0, sizeof *record);
  return GetInstalledDevice(address, 0, record);
}

void ListPart(const SPI_FLASH_DEVICE& part) {
  // The product is formed in 64 bits because 512 MiB times 8 no longer fits in 32. A 16 MiB part
  // prints as 16384KB (131072Kb).
  TextOutput(MSG_NORMAL, "    %s    ID:0x%06X    Size: %dKB (%dKb)\n", part.Name, part.Id & 0xFFFFFF,
             static_cast<int>(part.Size / 1024), static_cast<int>(static_cast<uint64_t>(part.Size) * 8 / 1024));
  TextOutput(MSG_NORMAL, "\n");
}

void ListRegions() {
  bool workstation = RetrieveDorvanType() == kWorkstationGeneration;
  unsigned count = workstation ? 16 : 10;
  const char* const* names = workstation ? WkstnRegionNames : ClientRegionNames;
  uint32_t highest = 0;
  for (unsigned i = 0; i < count; ++i) {
    spi::RangeRegister region{};
    spi::ReadRegister32(spi::kFreg0 + 4 * i, &region.raw);
    TextOutput(MSG_VERBOSE, "    FREG%d -  %-10s Region:", static_cast<int>(i), names[i]);
    TextOutput(MSG_VERBOSE, "Base Address: 0x%06X", region.base() * spi::kPageSize);
    // The limit field names the region's last page, so 4095 is added to reach that page's last
    // byte. With 4096-byte pages, 0xFFF becomes 0xFFFFFF, and one more gives 0x1000000, or 16384
    // kB.
    uint32_t limit = region.limit() * spi::kPageSize + 4095;
    TextOutput(MSG_VERBOSE, "   Limit :  0x%06X \n", limit);
    if (limit > highest) highest = limit;
  }
  g_AvailableSpiMemory = highest + 1;
  TextOutput(MSG_VERBOSE, "Address Limit 0x%06X    Maximum Memory %dkB \n\n", g_AvailableSpiMemory,
             static_cast<int>(g_AvailableSpiMemory / 1024));
}

// The installed part behind a GetInstalledDeviceVsccValById number (1-based).
const SPI_FLASH_DEVICE* InstalledByNumber(uint32_t number) {
  if (number == 0 || number > g_NumInstalledDevices || number > kMaxInstalled) return nullptr;
  return &g_InstalledDevices[number - 1];
}

}  // namespace

// Returns 1 when everything was read, else 0. Sizes come from density codes and granularity from
// the VSCC registers, while Id stays 0 until a scan reads it. After a 0 the globals may be partly
// filled, since the count is stored before the later reads.
int GetFlashSpecsFromDescriptor(uint32_t descriptorOffset) {
  if (g_UseHwSequencing == 0 || g_DescriptorValid == 0) return 0;
  spi::FlashMap0 map0{};
  spi::ComponentWord components{};
  spi::UpperMap upper{};
  if (ReadDescriptorDword(descriptorOffset + spi::kFlashMap0, &map0.raw) != 0) return 0;
  if (ReadDescriptorDword(map0.componentBase(), &components.raw) != 0) return 0;
  if (ReadDescriptorDword(spi::kUpperMap, &upper.raw) != 0) return 0;

  g_TotalFlashMemorySize = 0;
  g_TotalQorVsccEntries = upper.vsccEntries();
  // Only two parts have records; a descriptor declaring more leaves the rest out.
  uint32_t count = map0.components();
  g_NumInstalledDevices = static_cast<uint8_t>(count > kMaxInstalled ? kMaxInstalled : count);
  for (unsigned i = 0; i < g_NumInstalledDevices; ++i) {
    SPI_FLASH_DEVICE& part = g_InstalledDevices[i];
    if (CopyStr(part.Name, sizeof part.Name, "<unknown>") != 0) return 0;
    part.Id = 0;
    uint32_t vscc = 0;
    if (spi::ReadRegister32(i == 0 ? spi::kLowerVscc : spi::kUpperVscc, &vscc) != 0) return 0;
    part.WriteGranularity = spi::GranularityFromVscc(vscc);
    part.Size = DensityBytes(components.density(i));
    part.EraseOpcode = 0xFF;
    g_TotalFlashMemorySize += part.Size;
  }
  for (uint32_t j = 0; j < g_TotalQorVsccEntries; ++j) {
    uint32_t id = 0, vscc = 0;
    if (ReadDescriptorDword(upper.vsccBase() + 8 * j, &id) != 0) return 0;
    if (ReadDescriptorDword(upper.vsccBase() + 8 * j + 4, &vscc) != 0) return 0;
    // The descriptor keeps the manufacturer in the lowest byte, the reverse of a record's Id:
    // 0x1840EF is stored as 0xEF4018.
    g_QorFlashDescVsccTable[j].Id = JedecKey(id & 0xFF, id >> 8 & 0xFF, id >> 16 & 0xFF);
    g_QorFlashDescVsccTable[j].Vscc = vscc;
  }
  return 1;
}

// Returns the number of parts, or 0 on failure. The descriptor decides count and sizes; the ID
// cycle contributes only the Id. Both output pointers may be null, and some paths do not write
// them, so callers need to preset the targets.
int ScanForInstalledDevices(uint64_t spiBase, uint32_t* boundary, uint32_t* firstSize, uint32_t descriptorOffset) {
  g_RegisterBase = spiBase;
  uint32_t word = 0;
  if (spi::ReadRegister32(spi::kHsfsts, &word) != 0) return 0;
  g_DescriptorValid = spi::Hsfsts{word}.descriptorValid() ? 1 : 0;
  // Must be set before the descriptor is read, because GetFlashSpecsFromDescriptor returns 0
  // without it.
  g_UseHwSequencing = 1;
  ClearInstalled();
  if (GetFlashSpecsFromDescriptor(descriptorOffset) == 0) return 0;

  uint32_t address = 0;
  for (unsigned i = 0; i < g_NumInstalledDevices; ++i) {
    SPI_FLASH_DEVICE candidate{};
    uint8_t saf = 0;
    int status = GetSpiAccessMode(&saf);
    if (status == 0) {
      if (saf != 0) {
        if (address == 0) candidate = gSpiDefaultSafDevice;
      } else {
        status = GetInstalledDevice(address, 1, &candidate);
      }
    }
    // With identifyOnly set, kStatusNoSupportedPart is the normal answer and the candidate already
    // holds the ID, so other codes alone count as failures.
    if (status != 0 && status != kStatusNoSupportedPart) {
      // A failing first part empties the whole result. A failing second part stays listed with its
      // descriptor size and Id 0.
      if (i == 0) {
        g_NumInstalledDevices = 0;
        g_TotalFlashMemorySize = 0;
        ReportStandardError(static_cast<unsigned>(status));
        break;
      }
      candidate.Id = 0;
    }
    SPI_FLASH_DEVICE& part = g_InstalledDevices[i];
    if (candidate.Id != 0) {
      part.Id = candidate.Id;
      bool sameAsFirst = i == 1 && g_NumInstalledDevices == 2 && part.Id == g_InstalledDevices[0].Id;
      uint32_t vsccRegister = spi::kUpperVscc;
      if (i == 1 && !sameAsFirst) {
        vsccRegister = spi::kLowerVscc;
        // The boundary counts pages: with 4096-byte pages a 16 MiB first part gives 4096. Parts
        // with equal IDs report 0.
        if (boundary != nullptr) *boundary = g_InstalledDevices[0].Size / spi::kPageSize;
      } else if (boundary != nullptr) {
        *boundary = 0;
      }
      spi::ReadRegister32(vsccRegister, &part.Vscc);
    }
    if (part.Size != 0) {
      address += part.Size;
      if (i == 0 && firstSize != nullptr) *firstSize = part.Size;
    }
  }
  g_HwSequencingAvail = 1;
  return g_NumInstalledDevices;
}

// Returns 0 also for an invalid descriptor, but then leaves the hardware-sequencing flags as they
// were. A part whose ID is not in the supported list is not listed.
int SpiControllerInit(uint64_t spiBase, uint32_t descriptorOffset) {
  g_RegisterBase = spiBase;
  uint32_t word = 0;
  spi::ReadRegister32(spi::kHsfsts, &word);
  g_DescriptorValid = spi::Hsfsts{word}.descriptorValid() ? 1 : 0;
  TextOutput(MSG_NORMAL, "Reading HSFSTS register... Flash Descriptor: %s \n", g_DescriptorValid != 0 ? "Valid" : "Invalid");
  TextOutput(MSG_VERBOSE, "%s", "\nRegion Limits as programmed into the SPI Registers \n");
  ListRegions();

  uint8_t saf = 0;
  if (GetSpiAccessMode(&saf) == 0) {
    if (saf != 0) {
      SPI_FLASH_DEVICE part{};
      if (GetInstalledDevice(0, 0, &part) == 0) {
        g_NumInstalledDevices = 1;
        g_InstalledDevices[0] = part;
        TextOutput(MSG_NORMAL, "\n%s\n\n", GetCommonString(111));
      }
    } else {
      TextOutput(MSG_NORMAL, "\n%s\n", GetCommonString(110));
      ClearInstalled();
      g_TotalFlashMemorySize = 0;
      uint32_t address = 0;
      for (unsigned i = 0; i < kMaxInstalled; ++i) {
        SPI_FLASH_DEVICE part{};
        // The first failure ends the search, because the next address is known only from the size
        // of an identified part.
        if (IdentifyForListing(address, &part) != 0) break;
        g_InstalledDevices[i] = part;
        ++g_NumInstalledDevices;
        g_TotalFlashMemorySize += part.Size;
        ListPart(part);
        address = part.Size;
      }
    }
  }

  if (g_NumInstalledDevices == 2) {
    const SPI_FLASH_DEVICE& a = g_InstalledDevices[0];
    const SPI_FLASH_DEVICE& b = g_InstalledDevices[1];
    if (a.EraseBlock != b.EraseBlock || a.EraseOpcode != b.EraseOpcode || a.WriteGranularity != b.WriteGranularity)
      return kStatusIncompatibleParts;
  }
  if (g_DescriptorValid == 0) return 0;
  TextOutput(MSG_VERBOSE, "%s", "Using hardware sequencing.\n");
  g_HwSequencingAvail = 1;
  // Has to precede the fallback below, which returns 0 while this flag is clear.
  g_UseHwSequencing = 1;
  if (g_NumInstalledDevices == 0 && GetFlashSpecsFromDescriptor(descriptorOffset) == 0) return kStatusNoPartIdentified;
  return 0;
}

// Reverses the three ID bytes so that a little-endian load puts the manufacturer in bits 16 to 23:
// EF 40 18 from the cycle becomes 18 40 EF E0, read as 0xE0EF4018.
int ReadDeviceId(uint32_t address, uint8_t id[4]) {
  if (id == nullptr) return 3;
  uint8_t word[4] = {};
  int status = HwSeqExecute(address, word, sizeof word, SPI_CYCLE_READ_ID, 0, 0);
  if (status != 0) return status;
  id[0] = word[2];
  id[1] = word[1];
  id[2] = word[0];
  // The bits are added, not assigned, so the caller must clear id[3] first.
  id[3] |= 0xE0;
  return 0;
}

// Returns 0 only with a complete record, from the SAF default or a supported row.
// kStatusNoSupportedPart can still come with a freshly read record->Id, which is what the scan
// relies on.
int GetInstalledDevice(uint32_t address, int identifyOnly, SPI_FLASH_DEVICE* record) {
  if (record == nullptr) return 3;
  uint8_t saf = 0;
  int status = GetSpiAccessMode(&saf);
  if (status != 0) return status;
  if (saf != 0) {
    if (address != 0) return kStatusNoSupportedPart;
    *record = gSpiDefaultSafDevice;
    return 0;
  }
  uint8_t id[4] = {};
  status = ReadDeviceId(address, id);
  if (status != 0) return status;
  std::memcpy(&record->Id, id, sizeof id);
  if (identifyOnly != 0 || g_pSupportedDevices == nullptr) return kStatusNoSupportedPart;
  for (uint32_t i = 0; i < g_NumSupportedDevices; ++i) {
    // The whole word is compared, marker byte included, so a row whose Id lacks the marker does
    // not match.
    if (g_pSupportedDevices[i].Id != record->Id) continue;
    *record = g_pSupportedDevices[i];
    return 0;
  }
  return kStatusNoSupportedPart;
}

int SpiGetDeviceInfo(uint32_t index, SPI_FLASH_DEVICE* record) {
  if (record == nullptr) return 3;
  // Bit 31 shows that the first part was identified; a record filled from the descriptor alone has
  // Id 0 and is refused here.
  if ((g_InstalledDevices[0].Id & 0x80000000u) == 0) return kStatusNoInstalledPart;
  if (index >= g_NumInstalledDevices || index >= kMaxInstalled) return kStatusPartIndexOutOfRange;
  return ByteCopy(record, sizeof *record, &g_InstalledDevices[index], sizeof *record);
}

// A nonzero number picks a part directly, and 0 steps through them: with two installed, successive
// calls return 1, 2, 0 and then 1 again. The position is shared by all callers, so the next walk
// resumes one left unfinished.
int GetInstalledDeviceVsccValById(uint32_t number, uint32_t* id, uint32_t* vscc, uint32_t* descriptorVscc) {
  if (id == nullptr || vscc == nullptr || descriptorVscc == nullptr) return 0;
  uint32_t result = number;
  if (number == 0) {
    if (s_vsccWalk >= g_NumInstalledDevices || s_vsccWalk >= kMaxInstalled) {
      s_vsccWalk = 0;
      return 0;
    }
    result = ++s_vsccWalk;
  }
  const SPI_FLASH_DEVICE* part = InstalledByNumber(result);
  if (part == nullptr) return 0;
  *id = part->Id & 0xFFFFFF;
  *vscc = part->Vscc;
  // Without a matching row *descriptorVscc is not written, so the caller has to preset it to
  // notice that case.
  for (uint32_t j = 0; j < g_TotalQorVsccEntries && j < kDescriptorVsccRows; ++j) {
    if (g_QorFlashDescVsccTable[j].Id != *id) continue;
    *descriptorVscc = g_QorFlashDescVsccTable[j].Vscc;
    break;
  }
  return static_cast<int>(result);
}
