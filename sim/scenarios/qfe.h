// A 40-gigabit function with its device models: the register file of the
// kit's 32 MiB BAR carrying the device frame, the admin-queue firmware, the
// shadow RAM and the host memory cache's registers, and the MSI-X BAR; and
// a platform of the family's functions for the module's tests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "oxl/adapters/module5/qfe_device_ids.h"
#include "sim/models/qfe_admin_queue.h"
#include "sim/models/qfe_device.h"
#include "sim/models/qfe_hmc.h"
#include "sim/models/qfe_nvm.h"
#include "sim/scenarios/adapters.h"

namespace sim {

// A shadow-RAM image from a declaration: each word a fill value of its
// own, word 0 the signature the shadow-RAM test looks for, word 0x2F the
// area the checksum leaves out, the words given, and the checksum word
// made good.
struct QfeShadowRamDeclaration {
  uint32_t words = 1024;
  uint16_t signature = 0x0040;  // bits 6-7 = 01
  uint16_t area = 0x0100;
  std::map<uint32_t, uint16_t> set;
  bool checksum = true;
};
std::vector<uint16_t> buildQfeShadowRam(const QfeShadowRamDeclaration& declaration);
// 0xBABA less the sum of every word but 0x3F and the 1024 words from the
// one word 0x2F names.
uint16_t qfeShadowRamChecksum(const std::vector<uint16_t>& words);

// The dual-port card the platform's two physical functions belong to (the
// family's single first id is the link-less platform).
inline constexpr uint16_t kQfeCardDeviceId = QFE_PF_DEVICE_IDS[1];

struct QfeOptions {
  AdapterOptions adapter = qfeAdapter();
  NvmOptions nvm;
  std::optional<QfeShadowRamDeclaration> shadowRam;  // else the words are erased (0xFFFF)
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
