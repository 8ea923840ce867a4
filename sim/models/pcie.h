// PCI Express building blocks of a platform: the capability list, bridge headers, the
// PCI Express capability with its write-one-to-clear Device Status, a
// downstream port's hot-plug slot whose power and indicator controls take
// effect after a delay, and the memory-mapped configuration window.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "sim/clock.h"
#include "sim/machine.h"

namespace sim {

inline constexpr uint8_t kPciCapabilityPciExpress = 0x10;

// Links a capability into the function's list (status bit 4, pointer 0x34).
void addCapability(PciFunction& function, uint8_t offset, uint8_t id);
// A type-1 header (class 06, subclass 04) with its bus numbers.
void makeBridgeHeader(PciFunction& function, uint8_t primary, uint8_t secondary, uint8_t subordinate);
// Sets the multi-function bit of the header type.
void makeMultiFunction(PciFunction& function);

// The PCI Express capability of a function. Device Status bits are cleared
// only by writing ones to them; the model counts the pending bits the
// product's writes clear.
class PcieCapability : public Model {
 public:
  static constexpr uint8_t kRootPort = 4;
  static constexpr uint8_t kEndpoint = 0;

  PcieCapability(PciFunction& function, uint8_t offset, uint8_t portType, unsigned maxPayloadSupported);

  PciFunction& function() { return function_; }
  uint8_t offset() const { return offset_; }
  // Max_Payload_Size of Device Control (0 = 128 bytes, 1 = 256, ...).
  unsigned maxPayload() const;
  void setMaxPayload(unsigned encoded);
  void raiseDeviceStatus(uint16_t bits);
  uint16_t deviceStatus() const { return status_; }
  unsigned pendingStatusCleared = 0;

 private:
  PciFunction& function_;
  uint8_t offset_;
  uint16_t status_ = 0;
};

struct SlotOptions {
  bool powerController = true;
  bool powerIndicator = true;
  bool hotPlugCapable = true;
  unsigned slotNumber = 1;
  uint64_t powerDelay = 100 * kMillisecond;
  uint64_t indicatorDelay = 20 * kMillisecond;
  bool stuckPower = false;  // the power controller never switches
};

// The slot of a downstream port. Slot Control reads back the power and
// indicator state the controller has reached, which follows a write after
// the option's delay; while the power is off the card's functions answer all
// ones, and at power-on they come back with their power-on configuration.
class HotPlugSlot : public Model {
 public:
  HotPlugSlot(Machine& machine, PcieCapability& port, SlotOptions options);

  // The card in the slot (presence detected, powered); its functions'
  // configuration now is their power-on configuration.
  void plug(const std::vector<PciAddress>& card);
  bool powered() const { return powered_; }
  unsigned indicator() const { return indicator_; }  // 1 on, 2 blink, 3 off
  bool hotPlugInterruptEnabled() const;
  void raiseSlotStatus(uint16_t bits);
  uint16_t slotStatus() const { return status_; }

  // (time, state) each time the power or the indicator changed.
  std::vector<std::pair<uint64_t, bool>> powerChanges;
  std::vector<std::pair<uint64_t, unsigned>> indicatorChanges;
  unsigned pendingStatusCleared = 0;

 private:
  void onControl(uint16_t control);
  void applyPower(bool on);
  void refresh();

  Machine& machine_;
  PcieCapability& port_;
  SlotOptions options_;
  bool present_ = false;
  bool powered_ = true;
  unsigned indicator_ = 1;
  uint16_t control_ = 0;
  uint16_t status_ = 0;
  std::vector<std::pair<PciAddress, std::vector<uint8_t>>> card_;
};

// Links an extended capability into the list from 0x100 (a null capability
// at 0x100 leads to a first one placed further up).
void addExtendedCapability(PciFunction& function, uint16_t offset, uint16_t id, uint8_t version);

inline constexpr uint16_t kPciExtendedCapabilitySriov = 0x0010;

struct SriovOptions {
  uint16_t offset = 0x160;
  uint16_t initialVfs = 7;
  uint16_t totalVfs = 7;
  uint16_t firstVfOffset = 0x80;
  uint16_t vfStride = 2;
  uint16_t vfDeviceId = 0;
  uint32_t supportedPageSizes = 0x553;  // 4 KiB to 4 MiB
};

// The SR-IOV capability of a physical function: the product reads and
// writes its registers as the hardware keeps them; enabling virtual
// functions adds none to the machine unless a model takes the change
// (onVfEnable). Changing NumVFs while VF Enable is
// set, and enabling more VFs than TotalVFs, are violations (the change is
// refused).
class SriovCapability : public Model {
 public:
  static constexpr uint16_t kControl = 0x08;
  static constexpr uint16_t kVfEnable = 0x1;
  static constexpr uint16_t kVfMemoryEnable = 0x8;
  static constexpr uint16_t kNumVfs = 0x10;
  static constexpr uint16_t kFirstVfOffset = 0x14;  // the VF stride above
  static constexpr uint16_t kSystemPageSize = 0x20;
  static constexpr uint16_t kVfBar0 = 0x24;

  SriovCapability(Machine& machine, PciFunction& function, SriovOptions options);

  const SriovOptions& options() const { return options_; }
  uint16_t control() const;
  bool vfEnabled() const { return (control() & kVfEnable) != 0; }
  uint16_t numVfs() const;
  uint32_t systemPageSize() const;
  uint32_t vfBar(int index) const;
  // Where VF `index` sits: the PF's routing id plus the first-VF offset and
  // `index` strides, as the capability holds them now.
  PciAddress vfAddress(unsigned index) const;
  // (time, enabled) each time VF Enable changed.
  std::vector<std::pair<uint64_t, bool>> enableChanges;
  // Told each change of VF Enable, after it took effect.
  std::function<void(bool enabled)> onVfEnable;

 private:
  uint32_t at(uint16_t field) const { return function_.get32(options_.offset + field); }

  Machine& machine_;
  PciFunction& function_;
  SriovOptions options_;
  uint16_t numVfs_ = 0;
};

// Memory-mapped configuration space (one 4 KiB page per function, bus in
// bits 20-27), routed to the machine's functions of segment 0.
class PciConfigWindow : public MmioDevice {
 public:
  explicit PciConfigWindow(Machine& machine) : machine_(machine) {}
  uint64_t read(uint64_t offset, unsigned size) override;
  void write(uint64_t offset, unsigned size, uint64_t value) override;

 private:
  PciFunction* at(uint64_t offset);
  Machine& machine_;
};

}  // namespace sim
