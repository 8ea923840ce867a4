// The 10-gigabit family: a 128 KiB register BAR, 256 KiB from the fourth
// generation on, whose module maps that much.
#include "sim/scenarios/zorbe.h"

#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"

namespace sim {

namespace {

// Turns a device id into the options of a simulated adapter and its MAC model, then builds them on
// a machine. zorbeSetup starts from zorbeAdapter's options and picks the generation by the id's
// row type; a caller can still change the setup before addZorbeAdapter builds from it. The
// register function is added first there, because the model, rings and loopbacks are all built on
// it.
constexpr UINT8 kFirstQxdType = 6;
// The row types of the family's id table (its MAC types).
constexpr UINT8 kQxaType = 1;
constexpr UINT8 kQxbType = 2;
constexpr UINT8 kQxcType = 4;
constexpr uint16_t kMsixVectors = 64;
constexpr uint64_t kQxaFlashBar = 64 << 10;
constexpr uint16_t kFirstIoBase = 0xC000;
constexpr uint64_t kMemoryResource = 0x200;

// Works by thresholds, so a type between two rows falls to the lower one: 3 gives Qxb and 5 gives
// Qxc, while 6 and up give Qxd.
ZorbeMac macOf(UINT8 type) {
  if (type <= kQxaType) return ZorbeMac::Qxa;
  if (type < kQxcType) return ZorbeMac::Qxb;
  if (type < kFirstQxdType) return ZorbeMac::Qxc;
  return ZorbeMac::Qxd;
}

}  // namespace

AdapterOptions zorbeAdapter(uint16_t deviceId) {
  AdapterOptions o;
  o.deviceId = deviceId != 0 ? deviceId : Global_ZorbeDeviceIds[0].DeviceId;
  const OXL_DEVICE_ID_ROW* row = OxlFindDeviceId(Global_ZorbeDeviceIds, o.deviceId);
  o.registerSize = row != nullptr && row->Type >= kFirstQxdType ? 256 << 10 : 128 << 10;
  o.msixSize = 0x4000;
  return o;
}

ZorbeSetup zorbeSetup(uint16_t deviceId, uint8_t bus, uint8_t function) {
  ZorbeSetup s;
  s.function = zorbeAdapter(deviceId);
  AdapterOptions& o = s.function;
  o.bus = bus;
  o.function = function;
  const OXL_DEVICE_ID_ROW* row = OxlFindDeviceId(Global_ZorbeDeviceIds, o.deviceId);
  // An id without a row is taken for Qxb, which agrees with the 128 KiB that zorbeAdapter gives
  // it.
  const UINT8 type = row != nullptr ? row->Type : kQxbType;
  s.model.mac = macOf(type);
  s.model.lanId = function;
  s.model.qsfpBus = o.deviceId == ZORBE_DEV_ID_QXB_QSFP;
  const bool qxa = s.model.mac == ZorbeMac::Qxa;
  o.registers64 = !qxa;
  if (qxa) o.flashSize = kQxaFlashBar;
  // Bus 0x10, function 1 gives 0xC000 + 0x1000 + 0x20 = 0xD020. The masks keep the highest base at
  // 0xFF20, within 16 bits; buses 64 apart share a base.
  o.ioBase = static_cast<uint16_t>(kFirstIoBase + (bus & 0x3F) * 0x100 + (function & 1) * 0x20);
  o.msixVectors = kMsixVectors;
  o.msixCapabilityAt = qxa ? 0x60 : 0x70;
  o.pcieCapabilityAt = kZorbePcieCapabilityAt;
  o.configurationWindow = true;
  return s;
}

ZorbeAdapter addZorbeAdapter(Machine& machine, const ZorbeSetup& setup) {
  ZorbeAdapter a;
  const AdapterOptions& options = setup.function;
  a.function = addAdapterFunction(machine, options);
  a.model = &machine.own(std::make_shared<ZorbeModel>(machine, *a.function.registers, *a.function.function,
                                                      *a.function.pcie, setup.model));
  a.rings = &addZorbeRings(machine, *a.function.registers, setup.model.mac,
                           setup.model.mac == ZorbeMac::Qxa && options.revision == 0);
  a.loopbacks = &addZorbeLoopbacks(machine, *a.model, *a.rings);
  // The offsets used below, 0x40000 and 0x20000, equal the register BAR sizes chosen in
  // zorbeAdapter, so the flash starts right behind the registers.
  if (setup.model.flash.fitted) {
    // The flash BAR on the first generation, past the register window on the others.
    const uint64_t window = setup.model.mac == ZorbeMac::Qxa ? a.function.flashBase
                            : setup.model.mac == ZorbeMac::Qxd ? a.function.registerBase + 0x40000
                                                                : a.function.registerBase + 0x20000;
    machine.memory().addDevice(window, setup.model.flash.part.size, a.model->flashMemory->window());
  }
  if (setup.registerBarAbsent) {
    // No memory BAR at all: the next one would be taken for the registers.
    PciFunction& f = *a.function.function;
    for (int bar = 0; bar < 6; ++bar) {
      if ((f.resources[bar].flags & kMemoryResource) == 0) continue;
      // The BAR is cleared in both views, the configuration register and the resource entry. An
      // I/O BAR lacks the memory flag and stays.
      f.set32(0x10 + 4 * bar, 0);
      f.resources[bar] = {};
    }
  }
  return a;
}

}  // namespace sim
