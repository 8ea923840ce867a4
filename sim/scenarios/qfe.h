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
#include "sim/models/qfe_flash.h"
#include "sim/models/qfe_hmc.h"
#include "sim/models/qfe_lan.h"
#include "sim/models/phy.h"
#include "sim/models/phy_commands.h"
#include "sim/models/qfe_nvm.h"
#include "sim/models/qfe_offloads.h"
#include "sim/models/qfe_port.h"
#include "sim/models/qfe_vf.h"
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
  bool flashPointers = true;  // the pointer and size words of kQfeFlashLayout
  std::map<uint32_t, uint16_t> set;
  bool checksum = true;
};

// The flash layout of the family's scenarios: each module at its offset and
// its pointer word in the shadow RAM (bit 15 set: the offset in 4 KB units).
struct QfeFlashModuleRow {
  uint16_t pointerWord;
  uint16_t pointer;
  uint32_t offset;
  uint32_t size;
};
inline constexpr QfeFlashModuleRow kQfeFlashLayout[] = {
    {0, 0, 0x0, 0x1000},            // shadow RAM
    {3, 0x1000, 0x1000, 0x1000},    // PCIe analog
    {4, 0x2000, 0x2000, 0x1000},    // PHY analog
    {9, 0x3000, 0x3000, 0x1000},    // EMP global
    {7, 0x4000, 0x4000, 0x1000},    // EMP core
    {14, 0x5000, 0x5000, 0x1000},   // manageability
    {15, 0x6000, 0x6000, 0x1000},   // EMP settings
    {61, 0x7000, 0x7000, 0x1000},   // PE settings
    {5, 0x8010, 0x10000, 0x80000},  // option ROM
    {12, 0x8090, 0x90000, 0x80000},   // PE image
    {11, 0x8110, 0x110000, 0x80000},  // EMP image
    {64, 0x8190, 0x190000, 0x10000},  // first free area
    {70, 0x81A0, 0x1A0000, 0x10000},  // second free area
};
// The shadow-RAM words with the free areas' sizes in pages (first, second,
// third and fourth area) and what the layout puts there.
inline constexpr uint16_t kQfeFreeAreaSizeWords[4] = {65, 71, 69, 67};
inline constexpr uint16_t kQfeFreeAreaPages[4] = {16, 16, 2, 3};
// The byte a module of the layout holds at a flash address.
constexpr uint8_t qfeFlashFill(uint32_t address) { return static_cast<uint8_t>(address * 7 ^ address >> 9 ^ 0x3C); }
// The layout's flash: every module filled, erased elsewhere.
std::vector<uint8_t> buildQfeFlash(uint32_t size);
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
  std::optional<QfeShadowRamDeclaration> shadowRam = QfeShadowRamDeclaration{};  // none: erased (0xFFFF)
  QfeFlashOptions flash;
  bool flashImage = true;  // the layout's modules in the flash; else erased
  QfePortOptions port;     // its MAC address: 02:00:00:00:00:01 + the function
  HmcOptions hmc;
  QfeDeviceOptions device;
  QfeOffloadsOptions offloads;
};

struct QfeFunction {
  AdapterFunction adapter;
  AdminQueueFirmware* firmware = nullptr;
  NvmShadowRam* nvm = nullptr;
  QfeFlash* flash = nullptr;
  HmcRegisters* hmc = nullptr;
  LanQueues* lan = nullptr;
  QfePort* port = nullptr;
  // The PHY at the function's MDIO port, behind its command and data registers.
  PhyBus* phys = nullptr;
  Phy* phy = nullptr;
  Clause45Command* mdio = nullptr;
  QfeDevice* device = nullptr;
  QfeOffloads* offloads = nullptr;
  QfeVfAdminQueues* vfQueues = nullptr;
};

QfeFunction addQfeFunction(Machine& machine, const QfeOptions& options = {});

// The options of function `function` of a 40-gigabit card on `bus`.
QfeOptions qfeFunctionOptions(uint16_t deviceId, uint8_t bus, uint8_t function);

// A function of the family's link-less platform (the group's single first id).
QfeOptions qfeLinklessOptions(uint8_t bus, uint8_t function);
// A function whose NVM is blank: shadow RAM and flash erased, the flash left
// to the host (unprotected).
QfeOptions qfeBlankOptions(uint8_t bus, uint8_t function);
// A function with a blank-mode (unprotected) flash that holds the layout's
// image all the same.
QfeOptions qfeUnprotectedOptions(uint8_t bus, uint8_t function);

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
