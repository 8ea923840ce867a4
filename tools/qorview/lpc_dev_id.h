// Chipset identification from the LPC bridge (0:31.0) against the chipset
// table, the facts that rest on the chipset's generation (support, flash
// region count, descriptor offset), the SPI controller's register base and a
// few identification reads of PCI configuration space and the processor.
//
// The identification is cached in gLpcDevice: each accessor fills its own
// field when that field is still 0.
#pragma once

#include <cstdint>

#include "tools/qorview/lpc_device_ids.h"

// The identification cache. A zero field has not been filled yet.
struct LPC_DEVICE_INFO {
  uint32_t DescriptorOffset;  // read as its low byte
  uint32_t Generation;        // 0xFFFFFFFF when no row matched
  uint32_t PlatformType;
  uint8_t RegionCount;
};
extern LPC_DEVICE_INFO gLpcDevice;
// 1 once the SPI start-up scan found a flash part.
extern int gSpiInit;

inline constexpr int kStatusChipsetNotSupported = 48;
inline constexpr int kStatusNoGbe = 60;
inline constexpr int kStatusSpiBaseUnusable = 62;
inline constexpr int kStatusGbeRegionAbsent = 329;
inline constexpr uint32_t kGenerationUnknown = 0xFFFFFFFF;
// What RetrieveDorvanType answers for a refused chipset.
inline constexpr uint32_t kGenerationRefused = 18;
// The SPI controller has sixteen flash region registers.
inline constexpr uint8_t kMaxFlashRegions = 16;
// The region-count value of a generation outside the known ones.
inline constexpr uint8_t kRegionCountUnknown = 255;

// Scans the buses below GetPciLength for each table row in order.
//   0 a supported chipset (generation 11-17; descriptor offset 16);
//   48 a chipset of the table outside generations 11-17 (generation and
//      platform type still written); 1 no row matched (generation 0xFFFFFFFF).
int LpcPlatType(uint32_t* generation, uint32_t* descriptorOffset, uint32_t* platformType);
// The region count of a generation: 5, 10, 16, or 255 for any other value.
uint8_t RegionCountForGeneration(uint32_t generation);

// False only when the chipset is in the table but not supported; runs the
// identification every time.
bool IsSupportedPlatform();
// 16 for a supported chipset, else 0.
uint8_t RetrieveDescOffset();
// 5, 10 or 16; an unknown chipset counts as 16 (the controller's register
// count), a refused one as 0.
uint8_t RetrieveNumRegions();
// The generation; 18 for a refused chipset; 0xFFFFFFFF for an unknown one.
uint32_t RetrieveDorvanType();
// The platform type; 0 for a refused chipset.
uint32_t RetrievePlatformType();
// *workstation = the generation's low byte is 16 (false for a refused
// chipset). 0, or 3 for a null out.
int IsTrevlDorvanPlatform(bool* workstation);
bool IsDorvanWorkstation();

// The configuration address of 0:31.0 on the first bus below GetPciLength
// whose identity is deviceId:vendorId; 0 when none.
uint32_t FindDorvanDeviceId(uint16_t vendorId, uint16_t deviceId);
// The LPC bridge's device id: the read's status (the out written on success).
int GetSubDorvanType(uint32_t* deviceId);
// *out = the LPC bridge is the HEDT chipset / a 1S workstation chipset
// (false when the read fails); the read's status, or 3 for a null out.
int IsHEDTPlatform(bool* out);
int Is1SWSPlatform(bool* out);
// CPUID leaf 1 EAX; 1 when leaf 0 reports no leaf above 0.
uint32_t GetCpuId();

// The SPI controller's register base.
//   0 and the base; 3 null out; 62 the base is unusable (window size field 3,
//   or a base of 0 or all ones); else the failing read's status.
int RetrieveSpiAddress(uint32_t* base);

// The GbE region's version word (0 when the region is absent).
//   0; 329 neither bank is valid; 3 null out; else the flash read's status.
int RetrieveGbeVersion(uint16_t* version);
// *valid = the GbE bank at the flash address carries the valid signature.
//   0; 3 null out; else the flash read's status (the out untouched).
int CheckGbeBankActivity(uint32_t flashAddress, bool* valid);
// The first register of the integrated GbE function's memory block.
//   0; 60 no GbE function (out 0); 3 null out; else a failing read's status.
int ReadGbeBaseAddress(uint32_t* value);
// *present = the integrated graphics function (0:2.0) is the platform
// vendor's. 0, or 3 for a null out.
int IsKorvaGfxEnable(bool* present);

// The one-time SPI start-up: finds the SPI base, scans the flash parts
// (marked done only when one was found, so a fruitless scan runs again at
// the next call) and fills the two lock-down caches.
//   0 (also for a base of 0, and when already done); else
//   RetrieveSpiAddress's failure.
int InitializeSpiFlashUsage();
