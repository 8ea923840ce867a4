// The 10-gigabit family: a 128 KiB register BAR, 256 KiB from the fourth
// generation on, whose module maps that much.
#include "oxl/adapters/module3/zorbe_device_ids.h"
#include "sim/scenarios/adapters.h"

namespace sim {

namespace {

constexpr UINT8 kFirstQxdType = 6;

}  // namespace

AdapterOptions zorbeAdapter(uint16_t deviceId) {
  AdapterOptions o;
  o.deviceId = deviceId != 0 ? deviceId : Global_ZorbeDeviceIds[0].DeviceId;
  const OXL_DEVICE_ID_ROW* row = OxlFindDeviceId(Global_ZorbeDeviceIds, o.deviceId);
  o.registerSize = row != nullptr && row->Type >= kFirstQxdType ? 256 << 10 : 128 << 10;
  o.msixSize = 0x4000;
  return o;
}

}  // namespace sim
