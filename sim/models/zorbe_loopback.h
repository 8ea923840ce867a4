// The 10-gigabit adapter's loopbacks, feeding the ring engine's receive
// side: the MAC loopback (HLREG0 bit 15, the rings' own), the PHY's PCS
// loopback (MDIO 3.0 bit 14), the transceiver loopback of the analog banks
// (qxa: register 0x24 bit 0; qxb: page 4, register 0x86 bit 1 with register
// 0 bit 0) and the copper PHY's external loopback (1.0xE400 bit 15), whose
// state shows in 7.0xC810 bits 9-13: 4 at once while it is on, 2
// (autonegotiation) `autonegNs` after it is off. The qxb analog bank behind
// CORECTL is paged: a write of register 1 selects the page of the others.
// Also the line loopback (0x42B8) and manageability control (0x42D0)
// registers, plain.
#pragma once

#include <array>
#include <cstdint>

#include "sim/clock.h"
#include "sim/machine.h"
#include "sim/models/dma_rings.h"
#include "sim/models/zorbe_adapter.h"

namespace sim {

inline constexpr uint32_t kZorbeLineLoopback = 0x042B8;
inline constexpr uint32_t kZorbeMmngc = 0x042D0;

class ZorbeLoopbacks : public Model {
 public:
  ZorbeLoopbacks(Machine& machine, ZorbeModel& model, DmaRings& rings);

  // Whether a loopback other than the MAC's turns sent frames back.
  bool looped() const;
  // The qxb analog register of a page, as the bank holds it.
  uint8_t analog(uint8_t page, uint8_t reg) const { return pages_[page & 0xF][reg]; }
  uint8_t page() const { return page_; }
  uint64_t autonegNs = 500 * kMillisecond;

 private:
  void watch(Phy& phy);
  bool transceiverLooped() const;

  Machine& machine_;
  ZorbeModel& model_;
  std::array<std::array<uint8_t, 256>, 16> pages_{};
  uint8_t page_ = 0;
};

// The loopbacks of an adapter with its model and rings.
ZorbeLoopbacks& addZorbeLoopbacks(Machine& machine, ZorbeModel& model, DmaRings& rings);

}  // namespace sim
