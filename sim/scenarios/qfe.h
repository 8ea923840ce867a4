// A 40-gigabit function with its device models: the register file of the
// kit's 32 MiB BAR carrying the device frame, the admin-queue firmware, the
// shadow RAM and the host memory cache's registers, and the MSI-X BAR; and
// a platform of the family's functions for the module's tests.
#pragma once

#include "sim/models/qfe_admin_queue.h"
#include "sim/models/qfe_device.h"
#include "sim/models/qfe_hmc.h"
#include "sim/models/qfe_nvm.h"
#include "sim/scenarios/adapters.h"

namespace sim {

struct QfeOptions {
  AdapterOptions adapter = qfeAdapter();
  NvmOptions nvm;
  HmcOptions hmc;
  QfeDeviceOptions device;
};

struct QfeFunction {
  AdapterFunction adapter;
  AdminQueueFirmware* firmware = nullptr;
  NvmShadowRam* nvm = nullptr;
  HmcRegisters* hmc = nullptr;
  QfeDevice* device = nullptr;
};

QfeFunction addQfeFunction(Machine& machine, const QfeOptions& options = {});

// The options of function `function` of a 40-gigabit card on `bus`.
QfeOptions qfeFunctionOptions(uint16_t deviceId, uint8_t bus, uint8_t function);

// Two physical functions of one card, a virtual function and a device of
// the family's block that the module knows only as generic.
struct QfePlatform {
  QfeFunction pf0;
  QfeFunction pf1;
  QfeFunction vf;
  QfeFunction generic;
};
QfePlatform addQfePlatform(Machine& machine);

}  // namespace sim
