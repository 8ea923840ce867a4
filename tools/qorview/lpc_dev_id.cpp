/*
 * Matches the LPC bridge's identity on the PCI buses against the chipset table and answers
 * platform questions from the result, which is cached in gLpcDevice. FillCache runs the
 * identification, and an accessor calls it while the field it needs is still 0. Status 48 marks a
 * refused chipset; status 1, no match, is let through by the callers here. RetrieveSpiAddress
 * picks one of three register paths from the bridge's device id, the processor and the cached
 * generation, and InitializeSpiFlashUsage hands the base it finds to the flash scan and the
 * lock-down checks.
 */
#include "tools/qorview/lpc_dev_id.h"

#include "platform/sys.h"
#include "tools/common/display.h"
#include "tools/common/platform_ids.h"
#include "tools/common/string_list.h"
#include "tools/common/wire.h"
#include "tools/qorview/pci_mmio_utils.h"
#include "tools/qorview/run_scope.h"
#include "tools/qorview/spi_flash_utils.h"

LPC_DEVICE_INFO gLpcDevice = {};
int gSpiInit = 0;

namespace {

constexpr uint32_t kLpcBus = 0, kLpcDevice = 31, kLpcFunction = 0;
constexpr uint32_t kSpiFunction = 5;
constexpr uint32_t kSpiBarOffset = 0x10;
constexpr uint32_t kWorkstationGeneration = 16;
constexpr uint32_t kFirstSupportedGeneration = 11, kLastSupportedGeneration = 17;
constexpr uint8_t kDescriptorSignatureOffset = 16;
// The LPC bridge's identity dword on a bus, in the configuration-address form.
constexpr uint32_t kLpcIdentityAddress = 0x8000F800;
// Bus 0, device 31, function 5, offset 0x10 in memory-mapped configuration space.
constexpr uint64_t kSpiBarInWindow = 0xFD010;
// The processor family the HEDT chipset finds its SPI base through the
// server path with: family 6, model 0x55, any stepping.
constexpr uint32_t kServerProcessorSignature = 0x5065;

// Where the server chipsets find their SPI base: the bus number in 0:8.2 and
// the configuration window base in that bus's 29.1.
constexpr uint32_t kBusNumberOffset = 0xCC;
constexpr uint32_t kServerWindowOffset = 0xC0;

constexpr uint32_t kGbeRegionSelector = 8;
constexpr uint32_t kGbeBankLength = 126;
constexpr uint32_t kGbeSignatureByte = 39;
constexpr uint32_t kGbeVersionOffset = 10;
constexpr uint32_t kGbeBarOffset = 0x14;

// The low half of the host bridge's window base. The size field in bits 1-2 picks the address mask
// in ClientSpiBase.
struct HostBridgeWindowLow {
  uint32_t raw;
  constexpr uint32_t sizeField() const { return Bits(raw, 1, 2); }
};

bool IsSupportedGeneration(uint32_t generation) {
  return generation >= kFirstSupportedGeneration && generation <= kLastSupportedGeneration;
}

// Runs the identification into the cache; unless the chipset was refused,
// stores its region count. The identification's status.
int FillCache() {
  // The results go straight into the cache, even on failure. With no match Generation becomes
  // 0xFFFFFFFF and RegionCount 255, so both count as filled, while DescriptorOffset stays 0 and a
  // request for it runs the identification again. A refused chipset gets no region count, which
  // keeps RetrieveNumRegions answering 0.
  int status = LpcPlatType(&gLpcDevice.Generation, &gLpcDevice.DescriptorOffset, &gLpcDevice.PlatformType);
  if (status != kStatusChipsetNotSupported) gLpcDevice.RegionCount = RegionCountForGeneration(gLpcDevice.Generation);
  return status;
}

// Fills the cache when the generation is still unknown. False for a refused chipset.
bool FillGenerationIfNeeded() {
  if (gLpcDevice.Generation != 0) return true;
  return FillCache() != kStatusChipsetNotSupported;
}

uint32_t LpcDeviceId(uint32_t identity) { return identity >> 16; }

// Reads 0:31.0's identity dword; *deviceId its upper half on success.
int ReadLpcDeviceId(uint32_t* deviceId) {
  uint32_t identity = 0;
  int status = static_cast<int>(ReadPciDword(kLpcBus, kLpcDevice, kLpcFunction, 0, &identity));
  if (status == 0) *deviceId = LpcDeviceId(identity);
  return status;
}

bool IsUsableBase(uint32_t value) { return value != 0 && value != 0xFFFFFFFF; }

// Path of the server chipsets: the bus in 0:8.2, that bus's 29.1 window base.
int ServerSpiBase(uint32_t* value) {
  uint32_t busRegister = 0;
  // A failed read falls back to bus 0, so only the window read below can end this path early.
  if (ReadPciDword(0, 8, 2, kBusNumberOffset, &busRegister) != 0) busRegister = 0;
  uint32_t bus = Bits(busRegister, 8, 15);
  uint32_t window = 0;
  int status = static_cast<int>(ReadPciDword(bus, 29, 1, kServerWindowOffset, &window));
  if (status != 0) return status;
  // The mask keeps the top six bits, a 64 MB boundary. The added offset is 31 << 15 for the
  // device, 5 << 12 for the function and 0x10 for the register, so a window of 0xE0000001 gives
  // 0xE00FD010.
  uint64_t physical = (window & 0xFC000000u) + kSpiBarInWindow;
  return static_cast<int>(CommonMemIoRead32(physical, 1, value));
}

// Path of the client chipsets: 0:31.5's BAR through the host bridge's window.
int ClientSpiBase(uint32_t* value) {
  uint32_t low = 0, high = 0;
  int status = static_cast<int>(ReadPciDword(0, 0, 0, 0x60, &low));
  if (status != 0) return status;
  status = static_cast<int>(ReadPciDword(0, 0, 0, 0x64, &high));
  if (status != 0) return status;
  static constexpr uint32_t kMasks[3] = {0xF0000000, 0xF8000000, 0xFC000000};
  HostBridgeWindowLow window{low};
  // The mask table has entries for 0 to 2 only, so this test must come before the lookup.
  if (window.sizeField() == 3) return kStatusSpiBaseUnusable;
  // The high dword adds address bits 32-38. With high 1 and low 0xE4000005 the size field is 2,
  // the mask 0xFC000000 and the result 0x1E40FD010.
  uint64_t physical = (static_cast<uint64_t>(high & 0x7F) << 32) + (low & kMasks[window.sizeField()]) + kSpiBarInWindow;
  return static_cast<int>(CommonMemIoRead32(physical, 1, value));
}

// Valid means the top two bits of byte 39 are 10, so 0x80 to 0xBF pass. Erased flash, which reads
// 0xFF, fails, and so does 0x00.
bool IsValidGbeBank(const uint8_t bank[kGbeBankLength]) {
  uint8_t signature = bank[kGbeSignatureByte];
  return (signature & 0x80) != 0 && (signature & 0x40) == 0;
}

}  // namespace

// Each mask is a set of generations, one bit apiece: 14, 15 and 17 give 10 regions, 16 gives 16,
// and 6 to 13 give 5. The first test also keeps the shift below the width of the type, which
// matters for the unknown generation 0xFFFFFFFF.
uint8_t RegionCountForGeneration(uint32_t generation) {
  if (generation > 17) return kRegionCountUnknown;
  uint32_t bit = 1u << generation;
  if (bit & 0x2C000) return 10;
  if (bit & 0x10000) return 16;
  if (bit & 0x3FC0) return 5;
  return kRegionCountUnknown;
}

// Table order decides: the first row whose device is found ends the search, supported or not. With
// no match *platformType is left unwritten.
int LpcPlatType(uint32_t* generation, uint32_t* descriptorOffset, uint32_t* platformType) {
  *generation = kGenerationUnknown;
  *descriptorOffset = 0;
  TextOutput(MSG_VERBOSE, GetCommonString(CS_LPC_DEVICE_COUNT), static_cast<int>(kLpcDeviceIdCount));
  // The LPC bridge's identity on every bus, read once a run for all the rows.
  static PerRun<PciBusScan> bridges;
  PciBusScan& scan = bridges.Get([] { return PciBusScan(kLpcDevice, kLpcFunction, GetPciLength()); });
  for (const LPC_DEVICE_ID_ENTRY& row : LpcDeviceIds) {
    if (scan.Find(kPlatformPciVendorId, row.DeviceId) == 0) continue;
    *generation = static_cast<uint32_t>(row.Generation);
    *platformType = row.PlatformType;
    TextOutput(MSG_VERBOSE, GetCommonString(CS_LPC_DEVICE_ID), static_cast<unsigned>(row.DeviceId));
    if (IsSupportedGeneration(*generation)) {
      *descriptorOffset = kDescriptorSignatureOffset;
      TextOutput(MSG_VERBOSE, GetCommonString(CS_PLATFORM_NAME), row.Name);
      return 0;
    }
    if (row.DeviceId == LPC_ID_UNKNOWN)
      TextOutput(MSG_VERBOSE, "%s", GetCommonString(CS_PLATFORM_NOT_KNOWN));
    else
      TextOutput(MSG_VERBOSE, GetCommonString(CS_PLATFORM_NOT_SUPPORTED), row.Name);
    return kStatusChipsetNotSupported;
  }
  // Kept distinct from 48 because callers refuse only on 48, so a chipset missing from the table
  // still passes IsSupportedPlatform.
  return 1;
}

bool IsSupportedPlatform() { return FillCache() != kStatusChipsetNotSupported; }

uint8_t RetrieveDescOffset() {
  if (gLpcDevice.DescriptorOffset == 0 && FillCache() == kStatusChipsetNotSupported) return 0;
  return static_cast<uint8_t>(gLpcDevice.DescriptorOffset);
}

// The cache keeps 255 for an unknown chipset; only the answer is limited to 16.
uint8_t RetrieveNumRegions() {
  if (gLpcDevice.RegionCount == 0 && FillCache() == kStatusChipsetNotSupported) return 0;
  // 255 would walk the SPI checks over registers past the region registers.
  return gLpcDevice.RegionCount > kMaxFlashRegions ? kMaxFlashRegions : gLpcDevice.RegionCount;
}

uint32_t RetrieveDorvanType() {
  if (gLpcDevice.Generation == 0 && FillCache() == kStatusChipsetNotSupported) return kGenerationRefused;
  return gLpcDevice.Generation;
}

uint32_t RetrievePlatformType() {
  if (gLpcDevice.PlatformType == 0 && FillCache() == kStatusChipsetNotSupported) return 0;
  return gLpcDevice.PlatformType;
}

int IsTrevlDorvanPlatform(bool* workstation) {
  if (workstation == nullptr) return 3;
  *workstation = IsDorvanWorkstation();
  return 0;
}

bool IsDorvanWorkstation() {
  if (!FillGenerationIfNeeded()) return false;
  // An unknown generation, 0xFFFFFFFF, has low byte 255 and so is not taken for a workstation.
  return (gLpcDevice.Generation & 0xFF) == kWorkstationGeneration;
}

// The identity dword holds the device id above the vendor id, so device 0x1234 and vendor 0x5678
// are sought as 0x12345678. On bus 2 the address is 0x8002F800. Bit 31 is set in each address, so
// a match can't be confused with the 0 for none. A bus whose read fails is passed over.
uint32_t FindDorvanDeviceId(uint16_t vendorId, uint16_t deviceId) {
  const uint32_t wanted = static_cast<uint32_t>(deviceId) << 16 | vendorId;
  uint32_t buses = GetPciLength();
  for (uint32_t bus = 0; bus < buses; ++bus) {
    uint32_t address = kLpcIdentityAddress | bus << 16;
    uint32_t identity = 0;
    if (ReadPCI(address, &identity) == 0 && identity == wanted) return address;
  }
  return 0;
}

int GetSubDorvanType(uint32_t* deviceId) {
  if (deviceId == nullptr) return 3;
  return ReadLpcDeviceId(deviceId);
}

int IsHEDTPlatform(bool* out) {
  if (out == nullptr) return 3;
  *out = false;
  uint32_t id = 0;
  int status = ReadLpcDeviceId(&id);
  if (status == 0) *out = id == LPC_ID_HEDT;
  return status;
}

int Is1SWSPlatform(bool* out) {
  if (out == nullptr) return 3;
  *out = false;
  uint32_t id = 0;
  int status = ReadLpcDeviceId(&id);
  if (status == 0) *out = id == LPC_ID_1SWS_A || id == LPC_ID_1SWS_B;
  return status;
}

uint32_t GetCpuId() {
  uint32_t registers[4] = {};
  // Leaf 0 returns the highest basic leaf in EAX, which tells whether leaf 1 may be asked for.
  sys::cpuid(0, 0, registers);
  if (registers[0] == 0) return 1;
  sys::cpuid(1, 0, registers);
  return registers[0];
}

int RetrieveSpiAddress(uint32_t* base) {
  if (base == nullptr) return 3;
  uint32_t id = 0;
  int status = ReadLpcDeviceId(&id);
  if (status != 0) return status;
  bool serverPath = id == LPC_ID_1SWS_A || id == LPC_ID_1SWS_B;
  status = ReadLpcDeviceId(&id);
  if (status != 0) return status;
  // The shift drops the four stepping bits, so 0x50654 and 0x50657 both become 0x5065. The HEDT
  // chipset with another processor stays on the client path.
  if (id == LPC_ID_HEDT && GetCpuId() >> 4 == kServerProcessorSignature) serverPath = true;
  // Must run before the generation is compared below, since the cache may still be empty. The
  // result is ignored because a refused chipset still gets its base looked up.
  FillGenerationIfNeeded();

  uint32_t value = 0;
  // Generation 16 takes precedence over the server path and reads the BAR directly from
  // configuration space, without a memory window.
  if (gLpcDevice.Generation == kWorkstationGeneration)
    status = static_cast<int>(ReadPciDword(0, kLpcDevice, kSpiFunction, kSpiBarOffset, &value));
  else if (serverPath)
    status = ServerSpiBase(&value);
  else
    status = ClientSpiBase(&value);
  if (status != 0) return status;
  // An absent or unprogrammed BAR reads 0 or all ones on every path.
  if (!IsUsableBase(value)) return kStatusSpiBaseUnusable;
  *base = value;
  return 0;
}

int RetrieveGbeVersion(uint16_t* version) {
  if (version == nullptr) return 3;
  uint32_t base = 0, size = 0;
  int status = SpiGetRegionLocation(kGbeRegionSelector, &base, &size, 0);
  if (status != 0) {
    *version = 0;
    // An absent region counts as success with version 0. The same 329 further down, when neither
    // bank is valid, does reach the caller.
    return status == kStatusGbeRegionAbsent ? 0 : status;
  }
  uint8_t bank[kGbeBankLength] = {};
  uint32_t bankBase = base;
  // The region holds two banks, the second starting halfway: base 0x1000 and size 0x2000 put it at
  // 0x2000. A failed read of either bank is treated like a bad signature, so its own status is not
  // reported.
  if (ReadFromFlashBlock(bankBase, bank, kGbeBankLength, 0, 0) != 0 || !IsValidGbeBank(bank)) {
    bankBase = base + size / 2;
    if (ReadFromFlashBlock(bankBase, bank, kGbeBankLength, 0, 0) != 0 || !IsValidGbeBank(bank)) {
      *version = 0;
      return kStatusGbeRegionAbsent;
    }
  }
  uint8_t word[2] = {};
  // Read from whichever bank proved valid. The first byte becomes the high half, so bytes 0x12 and
  // 0x34 give 0x1234.
  status = ReadFromFlashBlock(bankBase + kGbeVersionOffset, word, sizeof word, 0, 0);
  if (status != 0) {
    *version = 0;
    return status;
  }
  *version = static_cast<uint16_t>(word[0] << 8 | word[1]);
  return 0;
}

int CheckGbeBankActivity(uint32_t flashAddress, bool* valid) {
  if (valid == nullptr) return 3;
  uint8_t bank[kGbeBankLength] = {};
  int status = ReadFromFlashBlock(flashAddress, bank, kGbeBankLength, 0, 0);
  if (status != 0) return status;
  *valid = IsValidGbeBank(bank);
  return 0;
}

int ReadGbeBaseAddress(uint32_t* value) {
  if (value == nullptr) return 3;
  uint32_t identity = 0;
  // The vendor test catches an absent function, whose identity reads as all ones even when the
  // read itself succeeds.
  if (ReadPciDword(0, 25, 0, 0, &identity) != 0 || (identity & 0xFFFF) != kPlatformPciVendorId) {
    *value = 0;
    return kStatusNoGbe;
  }
  uint32_t bar = 0;
  int status = static_cast<int>(ReadPciDword(0, 25, 0, kGbeBarOffset, &bar));
  if (status != 0) return status;
  // Clearing the low 12 bits removes the BAR's flag bits and leaves a 4 KB aligned address.
  return static_cast<int>(CommonMemIoRead32(bar & ~0xFFFu, 1, value));
}

int IsKorvaGfxEnable(bool* present) {
  if (present == nullptr) return 3;
  uint32_t identity = 0;
  // A failed read counts as no graphics function, and the caller still gets status 0.
  if (ReadPciDword(0, 2, 0, 0, &identity) != 0) identity = 0;
  *present = (identity & 0xFFFF) == kPlatformPciVendorId;
  return 0;
}

int InitializeSpiFlashUsage() {
  if (gSpiInit == 1) return 0;
  uint32_t base = 0;
  int status = RetrieveSpiAddress(&base);
  if (status != 0) return status;
  if (base == 0) return 0;
  uint32_t boundary = 0, firstSize = 0;
  // Marked done only once a part was found, so a scan that found none runs again.
  if (ScanForInstalledDevices(base, &boundary, &firstSize, kDescriptorSignatureOffset) > 0) gSpiInit = 1;
  // Both checks run even when the scan found no part, and run again on the next call in that case
  // because gSpiInit is still 0.
  IsBiosFlashLockedDown(base);
  IsGbeFlashLockedDown(base);
  return 0;
}
