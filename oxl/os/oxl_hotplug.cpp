/*
 * Saves and restores whole PCI Express configuration spaces, and drives the hot-plug slot above a
 * device through its bridge's Slot Control register. Images live in a fixed global store, while a
 * second global list remembers which functions were saved on the way up to the slot. Powering off
 * with saving fills both; powering on with restoring works back through the list and writes the
 * images out again. Slot operations find the bridge, copy its capability registers into a local
 * set, edit that copy and write back the control word. The globals are used without a lock here,
 * so callers must not run these operations concurrently.
 */
#include "oxl/os/oxl_hotplug.h"

#include <cstring>

#include "oxl/os/oxl_bytes.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

// The size of a function's extended configuration space. Reads are counted in 32-bit words, so a
// full image is 4096 / 4 = 1024 of them, while writes are counted in bytes.
constexpr UINT32 kConfigBytes = 4096;
constexpr UINT32 kSavedLocations = 32;
// Base class code of a bridge, found in byte 11 of the configuration header.
constexpr UINT32 kClassBridge = 6;
// Max_Payload_Size occupies bits 7:5 of Device Control, which makes the mask 0xE0. The field is an
// exponent: 0 means 128 bytes, 1 means 256, 2 means 512.
constexpr UINT32 kMaxPayloadShift = 5;
constexpr UINT16 kMaxPayloadMask = 7u << kMaxPayloadShift;
// Bridges between a device and its hot-plug slot; a deeper walk has looped.
constexpr int kMaxBridgeLevels = 256;

// One saved function. There is no in-use flag: the first four bytes of Image, the vendor and
// device ids, double as one, so Location means something only while they are not zero.
struct OXL_CONFIG_STORE_SLOT {
  OXL_DEVICE_LOCATION Location;
  UINT8 Image[kConfigBytes];
};

OXL_CONFIG_STORE_SLOT Global_PciExpConfigStore[OXL_CONFIG_STORE_SLOTS];
// Used as a stack: FindHotPlugDevice appends from the device upwards, and OxlPowerOnSlot takes
// entries from the end.
OXL_DEVICE_LOCATION Global_SavedDeviceLocations[kSavedLocations];
// The number of valid entries, not the highest index: 0 means empty, and the newest entry is at
// this value minus 1.
UINT32 Global_SavedDeviceLocationMaxIndex = 0;

bool slotIsFree(const OXL_CONFIG_STORE_SLOT& slot) {
  UINT32 id = 0;
  std::memcpy(&id, slot.Image, 4);
  return id == 0;
}

// The segment takes no part in the match.
bool sameBusDeviceFunction(const OXL_DEVICE_LOCATION& a, const OXL_DEVICE_LOCATION& b) {
  return a.Pci.Bus == b.Pci.Bus && a.Pci.Device == b.Pci.Device && a.Pci.Function == b.Pci.Function;
}

OXL_DEVICE_LOCATION functionOf(const OXL_DEVICE_LOCATION& location, UINT32 function) {
  return OxlPciLocation(static_cast<UINT8>(location.Pci.Segment), static_cast<UINT8>(location.Pci.Bus),
                        static_cast<UINT8>(location.Pci.Device), static_cast<UINT8>(function));
}

// Saves one function into its slot; false when no slot is free.
bool storeInto(const OXL_DEVICE_LOCATION& location, OXL_STATUS* status) {
  // Whether the slot is new does not matter here: a function saved before gets its own slot back
  // and the older image is overwritten.
  int index = _OxlFindStorageForConfigSpace(&location, nullptr);
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Index returned from OxlFindStorageForConfigSpace %d\n", index);
  if (index < 0) return false;
  OXL_CONFIG_STORE_SLOT& slot = Global_PciExpConfigStore[index];
  *status = OxlGetPciExDeviceInformation(location, slot.Image, kConfigBytes / 4);
  // The location is what later lookups compare and what writeBack addresses, so it must be kept
  // together with the image.
  slot.Location = location;
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Status returned from oxlgetPciExdevInfo %d\n", static_cast<int>(*status));
  return true;
}

// The stored slot of a location, or NULL.
OXL_CONFIG_STORE_SLOT* storedSlot(const OXL_DEVICE_LOCATION& location) {
  // A free slot also yields a valid index, so the index alone does not prove that anything was
  // saved; the flag must have come back as 0 too.
  UINT8 isNew = 1;
  int index = _OxlFindStorageForConfigSpace(&location, &isNew);
  return index >= 0 && isNew == 0 ? &Global_PciExpConfigStore[index] : nullptr;
}

// Writes all 4096 bytes from offset 0 to the location recorded in the slot, not to one given by
// the caller.
OXL_STATUS writeBack(const OXL_CONFIG_STORE_SLOT& slot) {
  return OxlWritePciExConfigSpace(slot.Location, 0, kConfigBytes, slot.Image);
}

// Reads the 28 capability bytes in one go, so the capabilities, control and status seen by a
// caller come from the same read.
OXL_STATUS readRegisterSet(const OXL_DEVICE_LOCATION& bridge, UINT32 offset, OXL_PCIE_REGISTER_SET* registers) {
  return OxlReadPciExConfigspace(bridge, offset, OXL_PCIE_REGISTER_SET_SIZE, registers->raw);
}

// Slot Control alone is written: the Slot Status beside it clears whatever
// ones are written to it.
OXL_STATUS writeSlotControl(const OXL_DEVICE_LOCATION& bridge, UINT32 offset, const OXL_PCIE_REGISTER_SET& registers) {
  return OxlWritePciExConfig16(bridge, offset + OXL_PCIE_REGISTER_SET::kSlotControl, registers.slotControl());
}

// Configuration space is read in 32-bit words, so the byte is shifted out of its word. Offset 0x19
// is 25: word 25 / 4 = 6, byte 25 % 4 = 1, hence a shift by 8. The all-ones start value gives 0xFF
// if a failed read leaves it untouched.
UINT32 headerByte(const OXL_DEVICE_LOCATION& location, UINT32 offset) {
  UINT32 dword = 0xFFFFFFFF;
  _OxlOSReadPciConfig32(&location, offset / 4, &dword);
  return (dword >> (8 * (offset % 4))) & 0xFF;
}

}  // namespace

UINT32 OXL_PCIE_REGISTER_SET::slotCapabilities() const { return OxlLe32(raw + kSlotCapabilities); }
UINT16 OXL_PCIE_REGISTER_SET::slotControl() const { return OxlLe16(raw + kSlotControl); }
UINT16 OXL_PCIE_REGISTER_SET::slotStatus() const { return OxlLe16(raw + kSlotStatus); }
// Changes the local copy only; nothing reaches the bridge until writeSlotControl. The low byte
// goes first, as in configuration space: 0x0420 is stored as 0x20, 0x04.
void OXL_PCIE_REGISTER_SET::setSlotControl(UINT16 value) {
  raw[kSlotControl] = static_cast<UINT8>(value);
  raw[kSlotControl + 1] = static_cast<UINT8>(value >> 8);
}
void OXL_PCIE_REGISTER_SET::setHotPlugInterruptEnabled(bool on) {
  setSlotControl(static_cast<UINT16>(on ? slotControl() | (1u << 5) : slotControl() & ~(1u << 5)));
}
// Replaces bits 9:8 and keeps the rest. With control 0x0120 and value 2, clearing the field leaves
// 0x0020 and the result is 0x0220. Higher bits of value are masked off so that they cannot spill
// into the power bit 10.
void OXL_PCIE_REGISTER_SET::setPowerIndicatorControl(UINT32 value) {
  setSlotControl(static_cast<UINT16>((slotControl() & ~(3u << 8)) | (value & 3) << 8));
}
void OXL_PCIE_REGISTER_SET::setPowerOff(bool off) {
  setSlotControl(static_cast<UINT16>(off ? slotControl() | (1u << 10) : slotControl() & ~(1u << 10)));
}

// Searches in two passes, first for the location and then for a free slot. It reserves nothing:
// the slot stays free until an image with a nonzero id is put into it. On -1, *isNew is left as
// the caller set it.
int _OxlFindStorageForConfigSpace(const OXL_DEVICE_LOCATION* location, UINT8* isNew) {
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, " FUNC: OxlFindStorageForConfigSpace \n");
  int index = -1;
  // Only slots in use are compared: a free slot's zero location is no function.
  for (UINT32 i = 0; i < OXL_CONFIG_STORE_SLOTS && index < 0; ++i) {
    const OXL_CONFIG_STORE_SLOT& slot = Global_PciExpConfigStore[i];
    if (!slotIsFree(slot) && sameBusDeviceFunction(slot.Location, *location)) {
      OxlMaskedDebugPrint(OXL_DEBUG_PCI, "found a match in PciExpConfigStore\n");
      if (isNew != nullptr) *isNew = 0;
      index = static_cast<int>(i);
    }
  }
  if (index < 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Now we will try to find an empty spot in PciExpConfigStore\n");
    // This pass must wait until the whole store has been checked for a match. Taking the first
    // free slot on the way could pass over an image further along and store the same function
    // twice.
    for (UINT32 i = 0; i < OXL_CONFIG_STORE_SLOTS && index < 0; ++i) {
      if (!slotIsFree(Global_PciExpConfigStore[i])) continue;
      if (isNew != nullptr) *isNew = 1;
      index = static_cast<int>(i);
    }
  }
  // A failed search is logged as 32, the slot count, although -1 is returned.
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Index at the end of OxlfindStorageForConfigSpace %d\n",
                      index < 0 ? static_cast<int>(OXL_CONFIG_STORE_SLOTS) : index);
  return index;
}

OXL_STATUS _OxlStoreConfigSpace(const OXL_DEVICE_LOCATION* location) {
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, " FUNC: _OxlStoreConfigSpace \n");
  if (location == nullptr) return OXL_BAD_PARAMETER;
  // This value remains unless storeInto finds a slot and replaces it with the status of its read.
  OXL_STATUS status = OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  if (!_OxlIsMultiFunctionDevice(location)) {
    storeInto(*location, &status);
    return status;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Multiport adapter\n");
  // A device has up to eight functions, and implemented ones may have gaps between them, so an
  // absent function is skipped and does not end the loop.
  for (UINT32 function = 0; function < 8; ++function) {
    OXL_DEVICE_LOCATION at = functionOf(*location, function);
    UINT32 id = 0xFFFFFFFF;
    // A function that cannot be read is as absent as one that reads all ones
    // (sysfs has no file for it).
    if (_OxlOSReadPciConfig32(&at, 0, &id) != OXL_SUCCESS || id == 0xFFFFFFFF) continue;
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Function %d is implemented\n", static_cast<int>(function));
    storeInto(at, &status);
  }
  return status;
}

OXL_STATUS _OxlRestoreConfigSpace(const OXL_DEVICE_LOCATION* location) {
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, " FUNC: _OxlRestoreConfigSpace \n");
  if (location == nullptr) return OXL_BAD_PARAMETER;
  // The function asked for must itself be in the store; without it nothing is written, even if its
  // sibling functions were saved.
  const OXL_CONFIG_STORE_SLOT* slot = storedSlot(*location);
  if (slot == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "The Config space is missing in the store, cannot be restored\n");
    return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "about to write vendor id %x%x, device id %x%x\n", slot->Image[0],
                      slot->Image[1], slot->Image[2], slot->Image[3]);
  OXL_STATUS status = writeBack(*slot);
  if (!_OxlIsMultiFunctionDevice(location)) return status;
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Multiport device, need to write back config for all other functions !!\n");
  // Goes through the siblings of the function already written above. One that was never saved is
  // passed over without counting as an error.
  for (UINT32 function = 0; function < 8; ++function) {
    if (function == location->Pci.Function) {
      OxlMaskedDebugPrint(OXL_DEBUG_PCI, "skipping the original function this time");
      continue;
    }
    const OXL_CONFIG_STORE_SLOT* other = storedSlot(functionOf(*location, function));
    if (other == nullptr) continue;
    // A function left unrestored is not hidden by the next one that is.
    OXL_STATUS written = writeBack(*other);
    // The first failure is kept while the remaining functions are still written.
    if (status == OXL_SUCCESS) status = written;
  }
  return status;
}

// Enumerates the devices, then looks for a PCI Express bridge whose secondary bus equals the bus
// of the device. A failed scan gives the same status as finding no bridge.
OXL_STATUS OxlGetPciExpParentBridge(const OXL_DEVICE_LOCATION* location, OXL_DEVICE_LOCATION* bridge) {
  if (location == nullptr || bridge == nullptr) return OXL_BAD_PARAMETER;
  UINT32 count = OxlGetDeviceCount();
  if (count == 0) return OxlCode(OXL_CODE_INVALID_PCI_SLOT);
  auto* list = static_cast<OXL_DEVICE_LOCATION*>(
      _OxlAllocateMemory(static_cast<UINT32>(sizeof(OXL_DEVICE_LOCATION)) * count, __FILE__, __LINE__));
  if (list == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  OXL_STATUS status = OxlCode(OXL_CODE_INVALID_PCI_SLOT);
  if (OxlScanForDevices(list, &count) == OXL_SUCCESS) {
    for (UINT32 i = 0; i < count; ++i) {
      const OXL_DEVICE_LOCATION& candidate = list[i];
      if (OxlHasPciExCapability(&candidate, OXL_PCI_CAPABILITY_PCI_EXPRESS, nullptr) != OXL_SUCCESS) continue;
      if (headerByte(candidate, 11) != kClassBridge) continue;
      OxlMaskedDebugPrint(OXL_DEBUG_PCI, "%d.%d.%d has PCI Express Capability\n", candidate.Pci.Bus,
                          candidate.Pci.Device, candidate.Pci.Function);
      // Byte 0x19 of a bridge header is the secondary bus number, the bus directly below the
      // bridge. A device on bus 3 therefore belongs to the bridge that holds 3 here.
      if (headerByte(candidate, 0x19) == location->Pci.Bus) {
        *bridge = candidate;
        status = OXL_SUCCESS;
        // Leaving by break and not by return lets the list be freed below; the match has already
        // been copied out of it.
        break;
      }
    }
  }
  _OxlFreeMemory(list, __FILE__, __LINE__);
  return status;
}

// Probes configuration space directly, without the device list, from the device's own bus down to
// bus 0 in segment 0. Unlike OxlGetPciExpParentBridge, it accepts a bridge that has no PCI Express
// capability.
OXL_STATUS OxlFindVirtualBridgeAssociatedWithTheSlot(const OXL_DEVICE_LOCATION* location, OXL_DEVICE_LOCATION* slot) {
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, " FUNC: OxlFindVirtualBridgeAssociatedWithTheSlot \n");
  if (location == nullptr || slot == nullptr) return OXL_BAD_PARAMETER;
  UINT32 target = location->Pci.Bus;
  // The counter is signed so that it can reach -1 after bus 0; an unsigned one would wrap and
  // never end the loop.
  for (int bus = static_cast<int>(target); bus >= 0; --bus) {
    for (UINT32 device = 0; device < 32; ++device) {
      for (UINT32 function = 0; function < 8; ++function) {
        OXL_DEVICE_LOCATION at = OxlPciLocation(0, static_cast<UINT8>(bus), static_cast<UINT8>(device),
                                                static_cast<UINT8>(function));
        // Cleared for each function, so a bridge found earlier cannot show through. Sixteen words
        // are the 64 bytes of the standard header.
        PCI_DEVICE header{};
        OxlGetPciExDeviceInformation(at, &header, 16);
        if (header.VendorId == 0xFFFF || header.DeviceId == 0xFFFF) continue;
        // The low bits give the header layout, and the mask drops the multi-function flag in bit
        // 7: both 0x01 and 0x81 count as bridges.
        if ((header.HeaderType & 0xF) != 1) continue;  // not a bridge header
        // In a bridge header this word holds the bus numbers: primary in the lowest byte,
        // secondary in the next. 0x00050302 gives secondary bus 3.
        UINT32 secondaryBus = (header.Bar2 >> 8) & 0xFF;
        if (secondaryBus != target) continue;
        OxlMaskedDebugPrint(OXL_DEBUG_PCI, "The Viryual Bridge  Bus %x, Dev %x and Function %x\n",
                            static_cast<unsigned>(bus), device, function);
        // Only two bytes of the result are written, so a caller that uses the whole location has
        // to clear it first, as OxlGetPciExpCapRegSetOfVBridge does.
        slot->Bytes[0] = at.Bytes[0];
        slot->Bytes[1] = at.Bytes[1];
        return OXL_SUCCESS;
      }
    }
  }
  return OxlCode(OXL_CODE_NOT_A_VALID_PCI_SLOT);
}

OXL_STATUS OxlGetPciExpCapRegSetOfVBridge(const OXL_DEVICE_LOCATION* location, UINT8 skipCheck,
                                          OXL_PCIE_REGISTER_SET* registers, UINT32* bridgeSlot,
                                          UINT32* capabilityOffset) {
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, " FUNC: OxlGetPciExpCapRegSetOfVBridge \n");
  if (location == nullptr || registers == nullptr) return OXL_BAD_PARAMETER;
  // The check concerns the device itself, not the bridge whose registers are read later.
  if (!skipCheck) {
    OXL_STATUS status = OxlHasPciExCapability(location, OXL_PCI_CAPABILITY_PCI_EXPRESS, nullptr);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Adapter at %d.%d.%d not PCI Express Capable\n", location->Pci.Bus,
                          location->Pci.Device, location->Pci.Function);
      return status;
    }
  }
  OXL_DEVICE_LOCATION bridge{};
  OXL_STATUS status = OxlFindVirtualBridgeAssociatedWithTheSlot(location, &bridge);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Could not find Virtual Bridge associated with slot\n");
    return status;
  }
  // Filled in before the registers are read, so it is set even when that read fails.
  if (bridgeSlot != nullptr) *bridgeSlot = OxlSlotIdOf(bridge);
  UINT32 offset = 0;
  if (OxlHasPciExCapability(&bridge, OXL_PCI_CAPABILITY_PCI_EXPRESS, &offset) != OXL_SUCCESS) offset = 0;
  status = readRegisterSet(bridge, offset, registers);
  if (capabilityOffset != nullptr) *capabilityOffset = offset;
  return status;
}

// Compares the payload field of the device with that of its parent bridge and rewrites whichever
// is larger. A missing capability on either side leaves nothing to align and counts as success.
OXL_STATUS _OxlInitializePciExConfig(const OXL_DEVICE_LOCATION* location) {
  if (location == nullptr) return OXL_BAD_PARAMETER;
  OXL_DEVICE_LOCATION bridge{};
  OXL_STATUS status = OxlGetPciExpParentBridge(location, &bridge);
  if (status != OXL_SUCCESS) return status;
  PCI_DEVICE device{};
  status = OxlGetPciExDeviceInformation(*location, &device, 64);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "PCIe Init Error: cannot get PCI device information\n");
    return status;
  }
  UINT32 deviceCap = 0;
  if (OxlFindPciExCapability(&device, OXL_PCI_CAPABILITY_PCI_EXPRESS, &deviceCap) == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "PCIe Init Error: cannot get PCI capability structure\n");
    return OXL_SUCCESS;
  }
  PCI_DEVICE upstream{};
  status = OxlGetPciExDeviceInformation(bridge, &upstream, 64);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "PCIe Init Error: cannot get Bridge device information\n");
    return status;
  }
  UINT32 bridgeCap = 0;
  if (OxlFindPciExCapability(&upstream, OXL_PCI_CAPABILITY_PCI_EXPRESS, &bridgeCap) == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "PCIe Init Error: cannot get Bridge capability structure\n");
    return OXL_SUCCESS;
  }
  // Device Control must lie inside the header copies; a capability placed
  // too close to their end is as good as none.
  if (deviceCap + 10 > sizeof device || bridgeCap + 10 > sizeof upstream) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "PCIe Init Error: cannot get PCI capability structure\n");
    return OXL_SUCCESS;
  }
  // Device Control sits 8 bytes into the capability and is two bytes long, so the bounds check
  // above, which allows for 10, covers it.
  UINT16 deviceControl = OxlLe16(reinterpret_cast<const UINT8*>(&device) + deviceCap + 8);
  UINT16 bridgeControl = OxlLe16(reinterpret_cast<const UINT8*>(&upstream) + bridgeCap + 8);
  // The fields can be compared without shifting them down, as a larger code means a larger
  // payload: 0x40 (512 bytes) is above 0x20 (256 bytes).
  UINT16 devicePayload = deviceControl & kMaxPayloadMask;
  UINT16 bridgePayload = bridgeControl & kMaxPayloadMask;
  if (devicePayload == bridgePayload) return OXL_SUCCESS;
  // Device Control alone is written: the Device Status beside it clears
  // whatever ones are written to it.
  if (devicePayload > bridgePayload) {
    // Only the payload bits change. Device Control 0x2850 with a bridge field of 0x20 becomes
    // 0x2810 once cleared, then 0x2830.
    return OxlWritePciExConfig16(*location, deviceCap + 8,
                                 static_cast<UINT16>((deviceControl & ~kMaxPayloadMask) | bridgePayload));
  }
  return OxlWritePciExConfig16(bridge, bridgeCap + 8,
                               static_cast<UINT16>((bridgeControl & ~kMaxPayloadMask) | devicePayload));
}

// Climbs from parent to parent until a bridge reports a hot-plug slot. With save equal to exactly
// 1, it stores each function it climbs from: the device and the bridges between it and the slot,
// but not the hot-plug bridge itself.
OXL_STATUS FindHotPlugDevice(const OXL_DEVICE_LOCATION* location, OXL_DEVICE_LOCATION* bridge,
                             OXL_PCIE_REGISTER_SET* registers, UINT32* capabilityOffset, UINT8 save) {
  if (location == nullptr || bridge == nullptr || registers == nullptr || capabilityOffset == nullptr)
    return OXL_BAD_PARAMETER;
  OXL_DEVICE_LOCATION current = *location;
  for (int level = 0; level < kMaxBridgeLevels; ++level) {
    OXL_DEVICE_LOCATION parent{};
    OXL_STATUS status = OxlGetPciExpParentBridge(&current, &parent);
    if (status != OXL_SUCCESS) {
      // The climb did not reach a slot, so the list is emptied; otherwise a later power-on could
      // restore from an incomplete path. This also happens when save is 0.
      Global_SavedDeviceLocationMaxIndex = 0;
      return status;
    }
    if (save == 1) {
      _OxlStoreConfigSpace(&current);
      // The device comes first and the bridge nearest the slot last. OxlPowerOnSlot depends on
      // this order.
      if (Global_SavedDeviceLocationMaxIndex < kSavedLocations)
        Global_SavedDeviceLocations[Global_SavedDeviceLocationMaxIndex++] = current;
    }
    UINT32 offset = 0;
    // The capability offset is needed to read the registers, and the caller needs it again for
    // writing Slot Control.
    if (OxlHasPciExCapability(&parent, OXL_PCI_CAPABILITY_PCI_EXPRESS, &offset) == OXL_SUCCESS) {
      status = readRegisterSet(parent, offset, registers);
      if (status != OXL_SUCCESS) {
        Global_SavedDeviceLocationMaxIndex = 0;
        return status;
      }
      if (registers->hotPlugCapable()) {
        *bridge = parent;
        *capabilityOffset = offset;
        return OXL_SUCCESS;
      }
    }
    // Not a hot-plug slot, so this bridge becomes the one whose parent is looked up next.
    current = parent;
  }
  Global_SavedDeviceLocationMaxIndex = 0;
  return OxlCode(OXL_CODE_INVALID_PCI_SLOT);
}

OXL_STATUS OxlInitHotPlug(OXL_DEVICE_LOCATION bridge) {
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, " FUNC: OxlInitHotPlug \n");
  UINT32 offset = 0;
  OXL_STATUS status = OxlHasPciExCapability(&bridge, OXL_PCI_CAPABILITY_PCI_EXPRESS, &offset);
  if (status != OXL_SUCCESS) return status;
  OXL_PCIE_REGISTER_SET registers{};
  status = readRegisterSet(bridge, offset, &registers);
  if (status == OXL_SUCCESS) {
    // Read, change and write back, so that the other Slot Control bits keep their values.
    registers.setHotPlugInterruptEnabled(false);
    writeSlotControl(bridge, offset, registers);
  }
  OxlDelayMilliseconds(500);
  return status;
}

// Finds the slot, turns its interrupt off, sets the power bit and reads it back. Pass save as 1 if
// OxlPowerOnSlot is to restore the configuration, since the contents must be copied while the card
// still has power.
OXL_STATUS OxlPowerOffSlot(OXL_DEVICE_LOCATION location, UINT8 save) {
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, " FUNC: OxlPowerOffSlot \n");
  OXL_DEVICE_LOCATION bridge{};
  OXL_PCIE_REGISTER_SET registers{};
  UINT32 offset = 0;
  OXL_STATUS status = FindHotPlugDevice(&location, &bridge, &registers, &offset, save);
  if (status != OXL_SUCCESS) return status;
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "we need to turn off hotplug interrupt, since the card is hotplug capable\n");
  status = OxlInitHotPlug(bridge);
  if (status != OXL_SUCCESS) return status;
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Found Virtual bridge\n");
  // The set was read before the interrupt was turned off; keep it off.
  registers.setHotPlugInterruptEnabled(false);
  // The interrupt has already been turned off by now and stays off on this return.
  if (!registers.powerControllerPresent()) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "The slot doesnot have Power controller present, cannot switch off power\n");
    return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "%s", registers.powerOff() ? "power is already off\n" : "power is on!!!!!\n");
  // Bit 10 set means off. Control 0x0020 became 0x0000 when the interrupt bit was cleared and is
  // written as 0x0400.
  registers.setPowerOff(true);
  writeSlotControl(bridge, offset, registers);
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Wrote 1 to turn off power\n");
  OxlDelayMilliseconds(200);
  // Without a fresh read the set still says what was just written.
  status = readRegisterSet(bridge, offset, &registers);
  if (status != OXL_SUCCESS) return status;
  // This tests the control bit read back from the bridge, so success means that the bridge kept
  // the value written.
  if (!registers.powerOff()) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "power is still on!!!!!\n");
    return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  }
  return OXL_SUCCESS;
}

// Clears the power bit, waits, checks the bit and, if asked, restores what an earlier
// OxlPowerOffSlot saved. With an empty list the restore step does nothing and succeeds.
OXL_STATUS OxlPowerOnSlot(OXL_DEVICE_LOCATION location, UINT8 restore) {
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, " FUNC: OxlPowerOnSlot \n");
  OXL_DEVICE_LOCATION bridge{};
  OXL_PCIE_REGISTER_SET registers{};
  UINT32 offset = 0;
  // Save is 0 here: saving now would replace the good images with whatever the card reads after
  // losing power.
  OXL_STATUS status = FindHotPlugDevice(&location, &bridge, &registers, &offset, 0);
  if (status != OXL_SUCCESS) return status;
  // The interrupt enable bit is written back as it was read, so powering on does not turn the
  // interrupt on again.
  registers.setPowerOff(false);
  writeSlotControl(bridge, offset, registers);
  OxlDelayMilliseconds(1000);
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Wrote 0 to turn on power\n");
  status = readRegisterSet(bridge, offset, &registers);
  if (status != OXL_SUCCESS) return status;
  if (registers.powerOff()) {
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "power is still off!!!!!\n");
    return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, "power is back and on\n");
  if (!restore) return OXL_SUCCESS;
  // Works from the last entry to the first, because a bridge needs its bus numbers back before
  // configuration writes can reach the devices behind it. With the device at 0 and a bridge at 1,
  // the bridge is written first.
  while (Global_SavedDeviceLocationMaxIndex > 0) {
    status = _OxlRestoreConfigSpace(&Global_SavedDeviceLocations[Global_SavedDeviceLocationMaxIndex - 1]);
    OxlMaskedDebugPrint(OXL_DEBUG_PCI, "Status from restore config space %d\n", static_cast<int>(status));
    // The count has not been lowered yet, so the failed entry stays in the list and a later call
    // starts with it again.
    if (status != OXL_SUCCESS) return status;
    OxlDelayMilliseconds(1000);
    --Global_SavedDeviceLocationMaxIndex;
  }
  return OXL_SUCCESS;
}

OXL_STATUS OxlFlashSlotLeds(const OXL_DEVICE_LOCATION* location) {
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, " FUNC: OxlFlashSlotLeds \n");
  OXL_PCIE_REGISTER_SET registers{};
  UINT32 slot = 0;
  UINT32 offset = 0;
  OXL_STATUS status = OxlGetPciExpCapRegSetOfVBridge(location, 0, &registers, &slot, &offset);
  if (status != OXL_SUCCESS) return status;
  // The control bits have no indicator to drive unless Slot Capabilities reports one.
  if (!registers.powerIndicatorPresent()) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  // The register helper hands the bridge back as a slot id, which is turned into a location again
  // for the writes.
  OXL_DEVICE_LOCATION bridge = OxlLocationFromSlotId(slot);
  registers.setPowerIndicatorControl(2);
  writeSlotControl(bridge, offset, registers);
  // Blocks the caller for the full ten seconds while the indicator blinks.
  OxlDelayMilliseconds(10000);
  // The indicator is left off, whatever state it was in before the call.
  registers.setPowerIndicatorControl(3);
  writeSlotControl(bridge, offset, registers);
  return OXL_SUCCESS;
}

// The number is the top 13 bits of Slot Capabilities, so it cannot exceed 8191 and never collides
// with the failure value. For example, 0x00280040 >> 19 is 5.
UINT32 OxlGetPhysicalSlotNumber(const OXL_DEVICE_LOCATION* location) {
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, " FUNC: OxlGetPhysicalSlotNumber \n");
  OXL_PCIE_REGISTER_SET registers{};
  if (OxlGetPciExpCapRegSetOfVBridge(location, 0, &registers, nullptr, nullptr) != OXL_SUCCESS) return 0xFFFFFFFF;
  return registers.physicalSlotNumber();
}

// Climbs much like FindHotPlugDevice but saves nothing and leaves the saved-location list alone,
// so it can be asked between a power-off and a power-on.
BOOLEAN OxlIsHotplugCapable(const OXL_DEVICE_LOCATION* location, OXL_DEVICE_LOCATION* bridge) {
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, " FUNC: OxlIsHotplugCapable \n");
  // Bus 0 is the top of the hierarchy, with no bridge above it to examine.
  if (location == nullptr || location->Pci.Bus == 0) return FALSE;
  OXL_DEVICE_LOCATION current = *location;
  for (int level = 0; level < kMaxBridgeLevels; ++level) {
    OXL_DEVICE_LOCATION parent{};
    if (OxlGetPciExpParentBridge(&current, &parent) != OXL_SUCCESS) return FALSE;
    // Written at every level before the capability is known. After TRUE it holds the bridge that
    // ended the climb; after FALSE it may hold the last one examined.
    if (bridge != nullptr) *bridge = parent;
    OXL_PCIE_REGISTER_SET registers{};
    // The registers come from the bridge above current. A failed lookup at this level does not end
    // the climb.
    if (OxlGetPciExpCapRegSetOfVBridge(&current, 0, &registers, nullptr, nullptr) == OXL_SUCCESS &&
        registers.hotPlugCapable())
      return TRUE;
    current = parent;
    if (current.Pci.Bus == 0) return FALSE;
  }
  return FALSE;
}

// Reads the presence bit in the slot status of the bridge above the location. FALSE also covers a
// failed lookup, so it does not prove that the slot is empty.
BOOLEAN OxlIsCardPresent(const OXL_DEVICE_LOCATION* location) {
  OxlMaskedDebugPrint(OXL_DEBUG_PCI, " FUNC: OxlIsCardPresent \n");
  if (location == nullptr) return FALSE;
  OXL_PCIE_REGISTER_SET registers{};
  if (OxlGetPciExpCapRegSetOfVBridge(location, 0, &registers, nullptr, nullptr) != OXL_SUCCESS) return FALSE;
  return registers.presenceDetected() ? TRUE : FALSE;
}

void _OxlResetConfigStore() {
  // Zeroed images have a zero id, which is what slotIsFree looks for, so every slot becomes free.
  std::memset(Global_PciExpConfigStore, 0, sizeof Global_PciExpConfigStore);
  // Resetting the count is enough: entries at or above it are not read before they are written
  // again.
  Global_SavedDeviceLocationMaxIndex = 0;
}
