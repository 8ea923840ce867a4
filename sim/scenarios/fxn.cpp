// The fast-Ethernet family: its 32-byte control/status window in a 4 KiB
// memory BAR.
#include "oxl/adapters/module1/fxn_device_ids.h"
#include "sim/scenarios/adapters.h"

namespace sim {

AdapterOptions fxnAdapter(uint16_t deviceId) {
  AdapterOptions o;
  o.deviceId = deviceId != 0 ? deviceId : Global_FxnDeviceIds[0].DeviceId;
  o.registerSize = 4 << 10;
  return o;
}

}  // namespace sim
