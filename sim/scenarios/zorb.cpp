// The first 10-gigabit family: a 128 KiB register BAR, the flash BAR as
// the test asks.
#include "oxl/adapters/module2/zorb_device_ids.h"
#include "sim/scenarios/adapters.h"

namespace sim {

AdapterOptions zorbAdapter(uint16_t deviceId) {
  AdapterOptions o;
  o.deviceId = deviceId != 0 ? deviceId : ZORB_DEVICE_IDS[0];
  o.registerSize = 128 << 10;
  return o;
}

}  // namespace sim
