// The 40-gigabit family: a sparse 32 MiB 64-bit register BAR and a 32 KiB
// MSI-X BAR.
#include "oxl/adapters/module5/qfe_device_ids.h"
#include "sim/scenarios/adapters.h"

namespace sim {

AdapterOptions qfeAdapter(uint16_t deviceId) {
  AdapterOptions o;
  o.deviceId = deviceId != 0 ? deviceId : QFE_PF_DEVICE_IDS[0];
  o.registerSize = 32 << 20;
  o.registers64 = true;
  o.msixSize = 0x8000;
  return o;
}

}  // namespace sim
