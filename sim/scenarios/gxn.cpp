// The gigabit family: a 128 KiB register BAR; the flash, I/O and MSI-X
// (16 KiB) BARs and the configuration window as the test asks.
#include "oxl/adapters/module0/gxn_device_ids.h"
#include "sim/scenarios/adapters.h"

namespace sim {

AdapterOptions gxnAdapter(uint16_t deviceId) {
  AdapterOptions o;
  o.deviceId = deviceId != 0 ? deviceId : Global_GxnDeviceIds[0].DeviceId;
  o.registerSize = 128 << 10;
  o.msixSize = 0x4000;
  return o;
}

}  // namespace sim
