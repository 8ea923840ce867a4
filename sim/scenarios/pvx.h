// The queue-pair 10-gigabit adapter on the simulated platform: both ports
// of one controller, its sectioned EEPROM built from a declaration, its
// flash, its PHYs and its queue firmware.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/machine.h"
#include "sim/models/pvx_controller.h"
#include "sim/models/pvx_queues.h"
#include "sim/scenarios/adapters.h"

namespace sim {

// One EEPROM section: its size in units of 4 words and its further copies.
struct PvxSection {
  uint8_t units = 4;
  uint8_t extraCopies = 0;
};

// The EEPROM's declaration. Word 0 places the FW section (4 x n + 1, n
// doubled by bit 7); each section's header and signature follow its start,
// the next starting after all its copies; the FN section sits after RO's
// first copy and the first copies of FW, SW and MA. The SW section holds
// the address, the ports' PHY types and addresses and its checksum.
struct PvxEepromImage {
  uint16_t word0 = 0x0003;
  PvxSection fw{4, 0};
  PvxSection sw{16, 0};
  PvxSection ma{4, 0};
  PvxSection ro{4, 0};
  PvxSection fn{4, 0};
  std::array<uint8_t, 6> mac{0x02, 0x1A, 0xB6, 0x40, 0x00, 0x10};
  std::array<uint8_t, 4> phyType{1, 1, 0, 0};
  std::array<uint8_t, 4> phyAddress{0, 1, 0, 0};
  bool sign = true;
};

struct PvxSectionStarts {
  uint16_t fw = 0;
  uint16_t sw = 0;
  uint16_t ma = 0;
  uint16_t ro = 0;
  uint16_t fn = 0;
};
PvxSectionStarts pvxSectionStarts(const PvxEepromImage& image);
// The 1024 words (unused words 0).
std::vector<uint16_t> pvxEepromWords(const PvxEepromImage& image);

// What a programmed board's flash holds: byte i is i x 7 + i / 256 (mod 256).
std::vector<uint8_t> pvxFlashPattern();

// The PHY each port has, by the EEPROM's PHY type.
enum class PvxPhyKind {
  kCx4,          // type 1: the MAC's own lanes
  kFirmware10G,  // type 4: a clause-45 PHY with firmware
  kHolviKr,      // type 9: the same firmware, KR
  kGigabit,      // type 2: a clause-22 PHY
};
uint8_t pvxPhyType(PvxPhyKind kind);

struct PvxScenario {
  uint16_t deviceId = 0;     // 0: the family's first
  uint16_t subsystemId = 0;  // 0: the device id
  uint8_t bus = 0x14;
  PvxPhyKind phy = PvxPhyKind::kCx4;
  PvxEepromImage eeprom;  // its PHY types follow `phy`
  bool blank = false;     // an erased EEPROM and flash (else the flash holds pvxFlashPattern)
  PvxPhyFirmware firmware;
  bool link = true;
  uint32_t resetStatus = 0x80;
};

struct PvxBoard {
  std::array<AdapterFunction, 2> ports;
  PvxController* controller = nullptr;
  PvxQueueFirmware* firmware = nullptr;
  std::array<Phy*, 2> phys{};
};

PvxBoard addPvxBoard(Machine& machine, const PvxScenario& scenario);

}  // namespace sim
