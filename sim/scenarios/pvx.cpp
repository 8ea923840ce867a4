// The queue-pair 10-gigabit family: its own vendor id and a 4 KiB register
// BAR.
#include "oxl/adapters/module4/pvx_device_ids.h"
#include "sim/scenarios/adapters.h"

namespace sim {

AdapterOptions pvxAdapter(uint16_t deviceId) {
  AdapterOptions o;
  o.vendorId = OXL_PVX_VENDOR_ID;
  o.deviceId = deviceId != 0 ? deviceId : PVX_DEVICE_IDS[0];
  o.registerSize = 4 << 10;
  return o;
}

}  // namespace sim
