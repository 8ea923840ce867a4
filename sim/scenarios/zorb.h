// The first 10-gigabit family's adapters from a declaration: the function
// (the kit's builder with the I/O BAR and its port window, and the flash
// BAR), the MAC model, the EEPROM image built from its fields, the optics
// and the link.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/models/zorb_adapter.h"
#include "sim/scenarios/adapters.h"

namespace sim {

inline constexpr uint16_t kZorbSignature = 0x4000;  // word 10, bits 15:14 = 01b
inline constexpr uint16_t kZorbChecksumSum = 0xBABA;
inline constexpr uint32_t kZorbFlashBarBytes = 512 << 10;

// The 64-word image by its fields; the other words are 0.
struct ZorbEepromImage {
  std::array<uint8_t, 6> mac = {0x02, 0x00, 0x5A, 0x0B, 0x00, 0x01};
  uint16_t compatibility = 0;
  uint32_t pba = 0x00C0FFEE;
  uint16_t initControl1 = kZorbSignature;
  uint16_t subsystemId = 0;
  uint16_t subvendorId = 0;
  uint16_t deviceId = 0;  // word 13, which names the optics; 0: the function's id
  uint16_t vendorId = 0;
  uint8_t flashWindow = 0;  // word 15 bits 10:9: a window of 64 KiB << n
  bool goodChecksum = true;
};
std::vector<uint16_t> zorbEepromWords(const ZorbEepromImage& image);

// A parallel flash of 512 KiB on the JEDEC command set.
ParallelFlashPart zorbFlashPart();

struct ZorbAdapterDeclaration {
  uint16_t deviceId = 0;  // the family's first id when 0
  ZorbEepromImage eeprom;
  std::string opticsVendor = "KORVA";
  ZorbLink link = ZorbLink::kAligns;
  uint32_t status = 0;  // bus bits of the status register
  bool flash = true;
  ParallelFlashPart flashPart = zorbFlashPart();
  uint64_t eepromWriteNs = kSerialEepromWriteNs;
  uint8_t bus = 0x10;
  uint8_t function = 0;
};

struct ZorbParts {
  AdapterFunction function;
  ZorbAdapter* model = nullptr;
};

ZorbParts addZorbAdapter(Machine& machine, const ZorbAdapterDeclaration& declaration);

}  // namespace sim
