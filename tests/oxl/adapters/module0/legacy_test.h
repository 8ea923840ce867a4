// The PCI and PCI-X generations' tests: a function of one legacy type with
// an EEPROM image that holds a station address and a valid checksum,
// opened driverless with hardware initialisation, its layer state at hand.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "oxl/device/oxl_forwarders.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {

inline constexpr UINT32 kLegacyHardwareInit = 0x18000000;  // initialise at start; the command register is ours

// 64 words: the station address 00-1B-21-3C-4D-5E (or `lastByte` at the
// end), flow control full in word 0x0F, the checksum in word 0x3F.
inline std::vector<uint16_t> legacyImage(uint8_t lastByte = 0x5E) {
  std::vector<uint16_t> words(64, 0);
  words[0] = 0x1B00;
  words[1] = 0x3C21;
  words[2] = static_cast<uint16_t>(0x4D | lastByte << 8);
  words[0x0F] = 0x3000;
  uint16_t sum = 0;
  for (size_t i = 0; i < 0x3F; ++i) sum = static_cast<uint16_t>(sum + words[i]);
  words[0x3F] = static_cast<uint16_t>(0xBABA - sum);
  return words;
}

// The legacy image with `set` written and the checksum made good (or off by one).
inline std::vector<uint16_t> legacyImageOf(const std::vector<std::pair<uint16_t, uint16_t>>& set,
                                           bool checksumOk = true) {
  std::vector<uint16_t> words = legacyImage();
  for (auto [at, value] : set) words[at] = value;
  uint16_t sum = 0;
  for (size_t i = 0; i < 0x3F; ++i) sum = static_cast<uint16_t>(sum + words[i]);
  words[0x3F] = static_cast<uint16_t>(0xBABA - sum + (checksumOk ? 0 : 1));
  return words;
}

// A legacy function of `type` (or of `deviceId`) with a partner on its medium.
inline sim::GxnOptions legacyOf(unsigned type, UINT16 deviceId = 0, bool fibre = false) {
  sim::GxnOptions o = gxnOf(type);
  o.deviceId = deviceId;
  o.legacy.nvm = legacyImage();
  if (fibre) {
    o.legacy.fibre = sim::FibrePartner{};
  } else {
    o.partner = sim::LinkPartner{};
  }
  if (type >= gxn_qapb) {
    o.phy = sim::PhyKind::kQyga;
    o.phyId = GXN_PHY_ID_QYGA;
  } else if (type == gxn_qapd) {
    o.phyId = 0x01410C50;
  } else if (type == gxn_qape) {
    o.phyId = 0x01410C30;
  } else {
    o.phyId = 0x01410C20;
  }
  return o;
}

class LegacyTest : public GxnOneTest {
 protected:
  gxn_hw* openLegacy(const sim::GxnOptions& o) {
    handle = openWith(o, kLegacyHardwareInit | GXM_INIT_NVM);
    if (handle == nullptr) return nullptr;
    UINT32 id = 0;
    OxlGetPhyId(handle, &id);  // the PHY's parameters on the way
    return hwOf(handle);
  }
  OXL_ADAPTER_HANDLE handle = nullptr;
};

}  // namespace oxltest
