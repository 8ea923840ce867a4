// The 10-gigabit family's adapters for tests: a function of the family's
// shape for one of its device ids, with the model of its MAC generation.
#pragma once

#include <cstdint>

#include "sim/machine.h"
#include "sim/models/dma_rings.h"
#include "sim/models/zorbe_adapter.h"
#include "sim/models/zorbe_loopback.h"
#include "sim/models/zorbe_sriov.h"
#include "sim/scenarios/adapters.h"

namespace sim {

struct ZorbeSetup {
  AdapterOptions function;
  ZorbeModelOptions model;
  // No memory BAR reads as present in configuration space (the registers
  // stay behind the configuration window).
  bool registerBarAbsent = false;
};

struct ZorbeAdapter {
  AdapterFunction function;
  ZorbeModel* model = nullptr;
  DmaRings* rings = nullptr;
  ZorbeLoopbacks* loopbacks = nullptr;
};

// The shape of `deviceId` (the family's first id when 0): the register BAR
// (64-bit from the second generation on), on the first generation a flash
// BAR, an I/O BAR, 64 MSI-X vectors (their capability at 0x60 on the first
// generation, 0x70 on the others), the configuration window, and the
// model's generation.
ZorbeSetup zorbeSetup(uint16_t deviceId = 0, uint8_t bus = 0x10, uint8_t function = 0);
// The adapter with its model, its descriptor rings and their loopbacks.
ZorbeAdapter addZorbeAdapter(Machine& machine, const ZorbeSetup& setup);
// The generation's rings on the adapter's registers (bit-inverted on first
// silicon), looped back while HLREG0 bit 15 is set.
DmaRings& addZorbeRings(Machine& machine, NicRegisters& registers, ZorbeMac mac, bool inverted);
// The VFs of an adapter set up with an SR-IOV capability (zorbeSriovOptions):
// the generation's VF id (qxb's for qxb, qxc's otherwise), and the PF/VF
// mailboxes laid on the PF.
ZorbeSriov& addZorbeSriov(Machine& machine, const ZorbeSetup& setup, const ZorbeAdapter& adapter);

}  // namespace sim
