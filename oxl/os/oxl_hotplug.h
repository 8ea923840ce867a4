// Whole PCI Express functions and the slot a device sits in: saving and
// restoring 4 KiB configuration spaces, finding the bridge above a device,
// aligning Max Payload Size, and a hot-plug slot's power, presence, number
// and power indicator. All traffic goes through the extended-space access.
#pragma once

#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_types.h"

inline constexpr UINT32 OXL_CONFIG_STORE_SLOTS = 32;
inline constexpr UINT32 OXL_PCIE_REGISTER_SET_SIZE = 28;

// The first 28 bytes of a bridge's PCI Express capability, as named fields.
struct OXL_PCIE_REGISTER_SET {
  UINT8 raw[OXL_PCIE_REGISTER_SET_SIZE];

  static constexpr UINT32 kDeviceControl = 8;
  static constexpr UINT32 kSlotCapabilities = 20;
  static constexpr UINT32 kSlotControl = 24;
  static constexpr UINT32 kSlotStatus = 26;

  UINT32 slotCapabilities() const;
  UINT16 slotControl() const;
  void setSlotControl(UINT16 value);
  UINT16 slotStatus() const;

  bool powerControllerPresent() const { return slotCapabilities() & (1u << 1); }
  bool powerIndicatorPresent() const { return slotCapabilities() & (1u << 4); }
  bool hotPlugCapable() const { return slotCapabilities() & (1u << 6); }
  UINT32 physicalSlotNumber() const { return slotCapabilities() >> 19; }
  bool hotPlugInterruptEnabled() const { return slotControl() & (1u << 5); }
  UINT32 powerIndicatorControl() const { return (slotControl() >> 8) & 3; }
  bool powerOff() const { return slotControl() & (1u << 10); }  // Power Controller Control: 1 off
  bool presenceDetected() const { return slotStatus() & (1u << 6); }

  void setHotPlugInterruptEnabled(bool on);
  void setPowerIndicatorControl(UINT32 value);  // 2 blink, 3 off
  void setPowerOff(bool off);
};
static_assert(sizeof(OXL_PCIE_REGISTER_SET) == OXL_PCIE_REGISTER_SET_SIZE);

// The slot of the stored location (is-new 0) or the first free one (is-new
// 1); -1 when neither exists.
int _OxlFindStorageForConfigSpace(const OXL_DEVICE_LOCATION* location, UINT8* isNew);
// Saves the function's configuration, every implemented function for a
// multi-function device: the (last) read's status, or "Not enough space"
// when no slot is free.
OXL_STATUS _OxlStoreConfigSpace(const OXL_DEVICE_LOCATION* location);
// Writes saved configuration back (all stored functions of a multi-function
// device): the last write's status; "Adapter handle is invalid" when the
// location was never stored.
OXL_STATUS _OxlRestoreConfigSpace(const OXL_DEVICE_LOCATION* location);

// The PCI Express bridge whose secondary bus is the device's bus: 0; 1 for
// NULL; "Invalid PCI Slot" when there is none.
OXL_STATUS OxlGetPciExpParentBridge(const OXL_DEVICE_LOCATION* location, OXL_DEVICE_LOCATION* bridge);
// The bridge header on the device's bus or below whose secondary bus is the
// device's bus: 0 with its bus and device/function bytes in the first two
// bytes of *slot; "Not a valid PCI slot".
OXL_STATUS OxlFindVirtualBridgeAssociatedWithTheSlot(const OXL_DEVICE_LOCATION* location, OXL_DEVICE_LOCATION* slot);
// The virtual bridge's register set: the read's status; a failed PCI Express
// check (unless skipped) or bridge search's status.
OXL_STATUS OxlGetPciExpCapRegSetOfVBridge(const OXL_DEVICE_LOCATION* location, UINT8 skipCheck,
                                          OXL_PCIE_REGISTER_SET* registers, UINT32* bridgeSlot,
                                          UINT32* capabilityOffset);
// Lowers the larger Max_Payload_Size of device and parent bridge to the
// smaller: 0 (also when either lacks the capability), a search's or read's
// failure, or the write's status.
OXL_STATUS _OxlInitializePciExConfig(const OXL_DEVICE_LOCATION* location);
// The nearest hot-plug-capable bridge above the device, its register set and
// capability offset: 0, or the failing search's or read's status (which also
// empties the saved-location list).
OXL_STATUS FindHotPlugDevice(const OXL_DEVICE_LOCATION* location, OXL_DEVICE_LOCATION* bridge,
                             OXL_PCIE_REGISTER_SET* registers, UINT32* capabilityOffset, UINT8 save);
// Turns the bridge's hot-plug interrupt off: the read's status, or a failed
// capability search's.
OXL_STATUS OxlInitHotPlug(OXL_DEVICE_LOCATION bridge);
// 0 once the power is off; "Not Implemented" without a power controller or
// when the power stays on; a failed search's status.
OXL_STATUS OxlPowerOffSlot(OXL_DEVICE_LOCATION location, UINT8 save);
// 0 once the power is on (and saved configuration restored, nearest the slot
// first); "Not Implemented" when the power stays off; a failure otherwise.
OXL_STATUS OxlPowerOnSlot(OXL_DEVICE_LOCATION location, UINT8 restore);
// Blinks the power indicator for 10 s: 0; "Not Implemented" without one.
OXL_STATUS OxlFlashSlotLeds(const OXL_DEVICE_LOCATION* location);
// The slot number, or 0xFFFFFFFF.
UINT32 OxlGetPhysicalSlotNumber(const OXL_DEVICE_LOCATION* location);
BOOLEAN OxlIsHotplugCapable(const OXL_DEVICE_LOCATION* location, OXL_DEVICE_LOCATION* bridge);
BOOLEAN OxlIsCardPresent(const OXL_DEVICE_LOCATION* location);

// Empties the store and the saved-location list (start-up).
void _OxlResetConfigStore();
