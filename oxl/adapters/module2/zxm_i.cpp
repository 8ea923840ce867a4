// Module 2's adapter: bring-up, lifecycle, register paths, PHY, link,
// EEPROM, flash and the FIFO window.
#include "oxl/adapters/module2/zxm_i.h"

#include <algorithm>

#include "oxl/adapters/module2/oxl_module2.h"
#include "oxl/adapters/module2/zorb/zorb_ee.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_parallel_flash.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kLinkSettingsSize = sizeof(OXL_LINK_SETTINGS);
constexpr UINT32 kDebugLinkCompare = 0x2000;
constexpr UINT32 kDebugResetLink = OXL_DEBUG_ENTRY | OXL_DEBUG_LINK;
constexpr UINT32 kMemoryResource = 2;
constexpr UINT32 kPortResource = 1;
constexpr UINT32 kPciXCommandDword = 0x39;
// Bits 17, 18, 19 and 21, all inside kPciXCommandField, which covers bits 16 to 23. Both masks
// must stay in step, because setUpPciXCommand clears the whole field before it sets these bits.
constexpr UINT32 kPciXCommandBits = 0x002E0000;
constexpr UINT32 kPciXCommandField = 0x00FF0000;
// Binary 101: bit 1, ZORB_UNIT_ENABLE, is not among these bits, so writing this value leaves the
// transmit unit off until OxlZxmSetTransmitUnit turns it on.
constexpr UINT32 kTxDefaults = 5;
// These bits are added to what receive control already holds. Neither ZORB_UNIT_ENABLE nor
// ZORB_RCTL_STORE_BAD_PACKETS is among them, so setting them changes neither of those states.
constexpr UINT32 kRxDefaults = 0x04038018;
constexpr UINT32 kMaxFrameSize = 0xFFFF0000;
constexpr UINT32 kEepromWords = ZORB_EEPROM_WORDS;
// The identification sequence writes offset 0x5555, so the window must
// reach it.
constexpr UINT32 kFlashIdWindow = 0x5556;
constexpr UINT32 kSmallestFlashWindow = 64 * 1024;
constexpr UINT32 kFlashSizeShift = 9;
constexpr UINT32 kFlashSizeMask = 3;
// Byte offset at which the transmit FIFO begins. It must equal kReceiveFifoDwords * 4 (0x10000 * 4
// = 0x40000), or _OxlZxmGetFifoRange and _OxlZxmReadFifo32 would disagree about which FIFO a dword
// belongs to.
constexpr UINT64 kTransmitFifoAt = 0x40000;
constexpr UINT32 kFifoPageMask = ~0xFFFu;
// Picks the dword within one 4 KiB page, 1024 dwords, and so goes together with kFifoPageMask,
// which keeps the page part of the byte offset.
constexpr UINT32 kFifoWindowDwords = 0x3FF;
constexpr UINT32 kReceiveFifoDwords = 0x10000;
constexpr UINT32 kFifoDwords = ZXM_FIFO_SIZE / 4;
constexpr UINT32 kPhyPort = 0;

UINT32 high(OXL_PHYSICAL_ADDRESS address) { return static_cast<UINT32>(address >> 32); }
UINT32 low(OXL_PHYSICAL_ADDRESS address) { return static_cast<UINT32>(address); }

UINT32 readReg(OXL_ADAPTER_HANDLE handle, UINT32 reg) { return _OxlReadMacReg(handle, reg); }
OXL_STATUS writeReg(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT32 value) {
  return OxlWriteMacRegister32(handle, reg, value);
}
// Reads the register, changes only the given bits and writes the rest back as read. The read and
// the write are separate accesses, so two changes to the same register must not overlap, or one
// would undo the other.
void changeBits(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT32 bits, bool set) {
  const UINT32 value = readReg(handle, reg);
  writeReg(handle, reg, set ? value | bits : value & ~bits);
}

// Takes the mode from the hardware bit and not from the cached settings, so it shows what is
// really in force. It can answer only MAC loopback or none.
OXL_LOOPBACK_MODE loopbackOf(OXL_ADAPTER_HANDLE handle) {
  return (readReg(handle, ZORB_CTRL0) & ZORB_CTRL0_MAC_LOOPBACK) != 0 ? OXL_LOOPBACK_MODE_MAC
                                                                      : OXL_LOOPBACK_MODE_NONE;
}

// Gives back both windows and clears their pointers, so a second call finds nothing to do. Both
// failOpen and OxlZxmReleaseAdapter use it, and either window may be missing.
void unmapWindows(OXL_ADAPTER_STRUCTURE* adapter) {
  if (adapter->RegisterSet != nullptr)
    OxlUnmapAddress(adapter->RegisterSet, adapter->HardwarePhysicalAddress, ZXM_REGISTER_WINDOW);
  adapter->RegisterSet = nullptr;
  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  // UsableFlashSize is the length the flash was mapped with, so it must be zeroed only after the
  // unmapping has used it.
  if (flash.MappedFlashAddress != nullptr)
    OxlUnmapAddress(flash.MappedFlashAddress, flash.FlashAddress, flash.UsableFlashSize);
  flash.MappedFlashAddress = nullptr;
  flash.UsableFlashSize = 0;
}

// Clearing the pointer makes _OxlZxmInterface and _OxlZxmShared answer null afterwards, and makes
// a second OxlZxmReleaseAdapter return success without doing anything.
void freeInterface(OXL_ADAPTER_STRUCTURE* adapter) {
  _OxlFreeMemory(adapter->AdapterInterface, __FILE__, __LINE__);
  adapter->AdapterInterface = nullptr;
}

// No release follows a failed open: give back what the open made.
OXL_STATUS failOpen(OXL_ADAPTER_STRUCTURE* adapter, OXL_STATUS status) {
  unmapWindows(adapter);
  freeInterface(adapter);
  adapter->OxlMacType = 0;
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "_OxlZxmInitializeAdapter failed 0x%08x\n", status);
  return status;
}

// Maps the register window unless one is already there. It returns no status: when the device has
// no such resource or the mapping fails, RegisterSet stays null, and _OxlZxmInitializeAdapter
// checks that. HardwarePhysicalAddress is set only after a successful mapping, since unmapWindows
// needs the matching pair.
void mapRegisters(OXL_ADAPTER_STRUCTURE* adapter, OXL_DEVICE* device) {
  if (adapter->RegisterSet != nullptr) return;
  const OXL_PHYSICAL_ADDRESS physical = OxlGetMemoryResource(device, 0, kMemoryResource);
  if (physical == 0) return;
  UINT32 length = ZXM_REGISTER_WINDOW;
  if (OxlMmapAddress(&adapter->RegisterSet, physical, &length) != OXL_SUCCESS) {
    adapter->RegisterSet = nullptr;
    return;
  }
  adapter->HardwarePhysicalAddress = physical;
}

// PCI-X command bits the family needs.
void setUpPciXCommand(const OXL_DEVICE_LOCATION& location) {
  UINT32 dword = 0;
  // A failed read ends the step, because the write below sends back the whole dword and would
  // otherwise spoil the bits outside the field.
  if (OxlReadPciConfig32(location, kPciXCommandDword, &dword) != OXL_SUCCESS) return;
  if ((dword & kPciXCommandBits) == kPciXCommandBits) return;
  // Replaces bits 16 to 23 and keeps the others: 0x12345678 becomes 0x12005678 and then
  // 0x122E5678. A field such as 0x3E, which already contains all the wanted bits, passes the test
  // above and is left alone.
  dword = (dword & ~kPciXCommandField) | kPciXCommandBits;
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Setting pci dword 0x39 = 0x%08x\n", dword);
  OxlWritePciConfig32(location, kPciXCommandDword, dword);
}

// The flash window EEPROM word 15 asks for; 64 KiB unless the checksum holds.
UINT32 eepromFlashWindow(OXL_ADAPTER_HANDLE handle) {
  UINT16 checksum = 0;
  UINT16 stored = 0;
  UINT16 control = 0;
  // The tests run left to right and stop at the first failure, so the control word is read only
  // when the stored checksum matches. The reads need the function table and hw.back, both of which
  // _OxlZxmInitializeAdapter sets before it maps the flash.
  if (OxlCalculateEepromChecksum(handle, &checksum) != OXL_SUCCESS ||
      OxlReadEeprom16(handle, ZORB_EE_CHECKSUM, &stored) != OXL_SUCCESS || checksum != stored ||
      OxlReadEeprom16(handle, ZORB_EE_INIT_CTRL_2, &control) != OXL_SUCCESS)
    return kSmallestFlashWindow;
  // Bits 9 and 10 of the word give the shift, so the result is 64, 128, 256 or 512 KiB. For
  // example, 0x0400 >> 9 is 2, and 64 KiB << 2 is 256 KiB.
  return kSmallestFlashWindow << (control >> kFlashSizeShift & kFlashSizeMask);
}

void logLinkState(const OXL_LINK_STATE& s) {
  OxlMaskedDebugPrint(OXL_DEBUG_LINK, "LinkEstablished %d, LinkSpeedDuplex 0x%x, MediaPresent %d\n",
                      s.LinkEstablished, s.LinkSpeedDuplex, s.MediaPresent);
  OxlMaskedDebugPrint(OXL_DEBUG_LINK, "MediaType %d, LinkFlowControl %d, LoopbackMode %d\n", s.MediaType,
                      s.LinkFlowControl, s.LoopbackMode);
}

// Compares field by field, so a field added to OXL_LINK_SETTINGS is ignored here until it is
// listed.
bool sameLinkSettings(const OXL_LINK_SETTINGS& a, const OXL_LINK_SETTINGS& b) {
  return a.Size == b.Size && a.AutoNegEnabled == b.AutoNegEnabled &&
         a.AutoNegAdvertisedSpeedDuplex == b.AutoNegAdvertisedSpeedDuplex &&
         a.AutoNegAdvertisedFlowControl == b.AutoNegAdvertisedFlowControl &&
         a.ForcedSpeedDuplex == b.ForcedSpeedDuplex && a.LoopbackMode == b.LoopbackMode &&
         a.WaitForAutoNegToComplete == b.WaitForAutoNegToComplete;
}

// The flow-control and loopback step of a link reset.
BOOLEAN applyLoopback(zorb_hw* hw, OXL_LOOPBACK_MODE mode) {
  // A mode value that asks for flow control alone and leaves the loopback state as it is.
  constexpr UINT32 kFlowControlOnly = 255;
  // Loopback is removed before flow control is programmed, and the result is that of the
  // flow-control step.
  if (mode == OXL_LOOPBACK_MODE_NONE) {
    zorb_set_loopback_mode(hw, zorb_lbm_none);
    return zorb_setup_fc(hw);
  }
  if (mode == kFlowControlOnly) return zorb_setup_fc(hw);
  // MAC loopback is set without programming flow control. A mode that the layer does not know
  // comes back as FALSE, which OxlZxmResetLink turns into a bad parameter.
  return zorb_set_loopback_mode(hw, mode);
}

// Shared body of the two Acquire functions; the member pointer selects which control structure is
// given out. The caller gets a pointer into the adapter's own interface record, not a copy, so it
// is valid only until freeInterface releases that record.
template <typename Control>
OXL_STATUS handOut(OXL_ADAPTER_HANDLE handle, Control OXL_ZORB_INTERFACE::*member, Control** control) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (control == nullptr) return OXL_BAD_PARAMETER;
  *control = &(_OxlZxmInterface(handle)->*member);
  return OXL_SUCCESS;
}

}  // namespace

// Answers null both for a null handle and for an adapter that has no interface record, that is
// before a successful open and after a release.
OXL_ZORB_INTERFACE* _OxlZxmInterface(OXL_ADAPTER_HANDLE handle) {
  return handle != nullptr ? static_cast<OXL_ZORB_INTERFACE*>(handle->AdapterInterface) : nullptr;
}

// The zorb layer's record lives inside the interface record, so it shares that lifetime. Callers
// that use the result without a test rely on an opened adapter.
zorb_hw* _OxlZxmShared(OXL_ADAPTER_HANDLE handle) {
  OXL_ZORB_INTERFACE* zorb = _OxlZxmInterface(handle);
  return zorb != nullptr ? &zorb->Shared : nullptr;
}

// The smaller of what the system can allocate in one contiguous piece and ZXM_MAX_BUFFER. The open
// publishes it as MaxPacketSize.
UINT32 _OxlZxmBufferSize() { return std::min(OxlGetMaximumContiguousAllocationSize(), ZXM_MAX_BUFFER); }

// ---- Lifecycle

OXL_STATUS _OxlZxmInitializeAdapter(OXL_DEVICE_LOCATION, void* deviceRecord, OXL_ADAPTER_HANDLE* handle,
                                    UINT32 initFlags) {
  // Opens the adapter: allocate the interface record, check the device, map the registers, fill
  // the function table, prepare the zorb record and, if asked, map the flash. It does not start
  // the hardware; OxlZxmStartAdapter does. Once the interface record exists, a failure leaves
  // through failOpen, so that nothing stays mapped or allocated.
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering %s\n", __func__);
  if (handle == nullptr || deviceRecord == nullptr) return OXL_BAD_PARAMETER;
  OXL_ADAPTER_STRUCTURE* adapter = *handle;
  if (adapter == nullptr) return OxlInvalidHandleStatus();
  auto* device = static_cast<OXL_DEVICE*>(deviceRecord);

  auto* zorb = static_cast<OXL_ZORB_INTERFACE*>(
      _OxlAllocateMemory(static_cast<UINT32>(sizeof(OXL_ZORB_INTERFACE)), __FILE__, __LINE__));
  if (zorb == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  // Attached at once, so that failOpen can find and free it from here on.
  adapter->AdapterInterface = zorb;

  PCI_DEVICE ids{};
  ids.VendorId = adapter->VendorInfo.Vendor;
  ids.DeviceId = adapter->VendorInfo.Device;
  if (!OxlIsTalmo10GbeDevice(&ids)) return failOpen(adapter, OxlCode(OXL_CODE_ADAPTER_INIT_FAILED));
  adapter->OxlMacType = OXL_MAC_TYPE_ZORB_QZMA;
  zorb->Shared.mac_type = zorb_qzma;

  if (initFlags & ZXM_INIT_COMMAND_REGISTER) OxlSetUpCommandRegister(&adapter->DeviceLocation, TRUE);

  mapRegisters(adapter, device);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Hardware physical address: 0x%08x'%08x\n",
                      high(adapter->HardwarePhysicalAddress), low(adapter->HardwarePhysicalAddress));
  adapter->HardwareIoAddress = static_cast<PORT_ADDR>(OxlGetMemoryResource(device, 0, kPortResource));
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Hardware Port I/O address: 0x%04x\n", adapter->HardwareIoAddress);
  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  flash.FlashAddress = OxlGetMemoryResource(device, 1, kMemoryResource);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Flash physical address: 0x%08x'%08x\n", high(flash.FlashAddress),
                      low(flash.FlashAddress));
  // The register window is required, because the next step reads from it and the default register
  // path uses it. The port address and the flash address may be 0 without ending the open.
  if (adapter->RegisterSet == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Register set address is NULL. Cannot continue init\n");
    return failOpen(adapter, OxlCode(OXL_CODE_ADAPTER_INIT_FAILED));
  }

  // Read straight from the mapped window, since the function table that the normal register path
  // needs is filled only further down.
  const ZorbStatus status{OxlReadRegister32(static_cast<UINT8*>(adapter->RegisterSet) + ZORB_STATUS)};
  if (status.pcix()) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "PCI-X mode detected - adapter is in PCI-X mode\n");
    adapter->IsPciXMode = TRUE;
  } else {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "PCI-X mode is not detected - adapter is not in PCI-X mode\n");
  }
  if (initFlags & ZXM_INIT_COMMAND_REGISTER) setUpPciXCommand(adapter->DeviceLocation);

  // Must come before the steps below that use public calls, such as the EEPROM size and the flash
  // mapping, because these are served by the slots filled here.
  _OxlZxmInitAdapterFunctions(adapter, initFlags);
  if (initFlags & (ZXM_INIT_EEPROM_SIZE_29 | ZXM_INIT_RESOURCES)) {
    UINT32 words = 0;
    OxlGetEepromSize(adapter, &words);
  }

  _OxlZxmSetDefaultLinkSettings(&adapter->LinkSettings);
  zorb_hw& hw = zorb->Shared;
  hw.hw_addr = static_cast<UINT8*>(adapter->RegisterSet);
  // OxlZxmStartAdapter returns success at once when this is FALSE, so a freshly opened adapter has
  // to count as stopped for its first start to do any work.
  hw.adapter_stopped = TRUE;
  // The layer reaches every register through this pointer, so it must be set before the flash
  // mapping below reads the EEPROM.
  hw.back = adapter;
  _OxlZxmMapLinkSettingsToShared(adapter);

  if (initFlags & ZXM_INIT_MAP_FLASH) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Mapping the flash\n");
    // The result is not passed on: an adapter without usable flash still opens, and
    // OxlZxmGetFlashAddress then reports that no flash exists.
    _OxlZxmMapAndIdFlash(adapter);
  }

  zorb->TxControl = ZORB_TX_CONTROL_STRUCT{};
  zorb->RxControl = ZORB_RX_CONTROL_STRUCT{};
  adapter->MaxPacketSize = _OxlZxmBufferSize();
  return OXL_SUCCESS;
}

// Brings a stopped adapter to the point where the transmit and receive units can be switched on.
// The order is hardware initialisation, descriptor and buffer resources, ring setup, then the
// control registers.
OXL_STATUS OxlZxmStartAdapter(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering %s\n", __func__);
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  zorb_hw* hw = _OxlZxmShared(handle);
  if (!hw->adapter_stopped) return OXL_SUCCESS;
  // An adapter opened without ZXM_INIT_RESOURCES is not touched, yet the answer is success.
  if ((handle->InitFlags & ZXM_INIT_RESOURCES) == 0) return OXL_SUCCESS;

  // Runs once per reset: OxlZxmResetAdapter clears the flag to have the hardware initialised
  // again, while a plain stop and start skips this block.
  if (!handle->AdapterInitialized) {
    UINT32 index = 0;
    // The index filled in here ties this push to the pop below, so both must run on every path
    // through the block.
    OxlDebugPrintCheckAndPushMask(OXL_DEBUG_RESET, OXL_DEBUG_HARDWARE, &index, TRUE);
    // Fetched first because zorb_init_hw loads receive address 0 from curr_mac_addr when that is
    // valid.
    zorb_get_ee_mac_addr(hw, hw->curr_mac_addr);
    handle->AdapterInitialized = zorb_init_hw(hw);
    OxlDebugPrintCheckAndPopMask(OXL_DEBUG_RESET, index);
  }
  // Without the hardware initialisation nothing below would work: say so.
  if (!handle->AdapterInitialized) {
    OxlMaskedDebugPrint(OXL_DEBUG_RESET, "OxlZxmStartAdapter hardware initialization failed\n");
    return OxlCode(OXL_CODE_ADAPTER_INIT_FAILED);
  }

  // The hardware initialisation took the adapter for running: a start that
  // fails after it must leave it stopped, or the next start would answer
  // success at once with nothing set up.
  auto fail = [hw](const char* why, OXL_STATUS status) {
    OxlMaskedDebugPrint(OXL_DEBUG_RESET, "OxlZxmStartAdapter %s\n", why);
    // AdapterInitialized stays set, so the next start skips the hardware initialisation and goes
    // on with the resources.
    hw->adapter_stopped = TRUE;
    return status;
  };
  OXL_STATUS status = OxlZxmAllocateTransmitResources(handle, ZXM_DEFAULT_DESCRIPTORS, nullptr);
  if (status != OXL_SUCCESS) return fail("failed to allocate TX resources", status);
  status = OxlZxmAllocateReceiveResources(handle, ZXM_DEFAULT_DESCRIPTORS, nullptr);
  if (status != OXL_SUCCESS) return fail("failed to allocate RX resources", status);
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
  // Needs both allocations above, because it tells the hardware where the descriptor rings are.
  status = _OxlZxmSetupTxRxResources(handle);
  if (status != OXL_SUCCESS) return fail("setup TX and RX resources failed", status);
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Setup tctl and rctl registers\n");
  writeReg(handle, ZORB_TCTL, kTxDefaults);
  // Added to the present value rather than written over it, unlike transmit control above, so
  // receive bits set earlier survive.
  changeBits(handle, ZORB_RCTL, kRxDefaults, true);
  changeBits(handle, ZORB_CTRL0, ZORB_CTRL0_START, true);
  writeReg(handle, ZORB_MFS, kMaxFrameSize);
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmStopAdapter(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering %s\n", __func__);
  // The public operations, so that the event callbacks run.
  OxlSetInterrupts(handle, FALSE);
  OxlSetTransmitUnit(handle, FALSE);
  OxlSetReceiveUnit(handle, FALSE);
  // Set last, after interrupts and both units are off. The null test covers an adapter that has no
  // interface record.
  if (zorb_hw* hw = _OxlZxmShared(handle)) hw->adapter_stopped = TRUE;
  return OXL_SUCCESS;
}

// Stops, goes back to the default link settings and starts again with a full hardware
// initialisation. Settings given earlier through OxlZxmResetLink are lost.
OXL_STATUS OxlZxmResetAdapter(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering %s\n", __func__);
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // The stop marks the adapter as stopped; without it the start at the end would return at once.
  OxlZxmStopAdapter(handle);
  _OxlZxmSetDefaultLinkSettings(&handle->LinkSettings);
  // Done before the start, because zorb_init_hw programs flow control from fc.type.
  _OxlZxmMapLinkSettingsToShared(handle);
  // Forces OxlZxmStartAdapter through zorb_init_hw again.
  handle->AdapterInitialized = FALSE;
  return OxlZxmStartAdapter(handle);
}

OXL_STATUS OxlZxmReleaseAdapter(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering %s\n", __func__);
  // Makes a repeated release, or one after a failed open, a success with nothing to do.
  if (handle == nullptr || handle->AdapterInterface == nullptr) return OXL_SUCCESS;
  if (handle->InitFlags & ZXM_INIT_RESOURCES) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Stopping adapter\n");
    // The adapter is stopped and given 10 ms before the rings and buffers are freed, so that the
    // hardware is no longer using that memory. The registers must still be mapped here, since the
    // stop writes to them.
    OxlStopAdapter(handle);
    OxlDelayMilliseconds(10);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Freeing tx/rx resources\n");
  OxlZxmFreeTransmitResources(handle);
  OxlZxmFreeReceiveResources(handle);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Unmapping register set and flash\n");
  unmapWindows(handle);
  freeInterface(handle);
  return OXL_SUCCESS;
}

// Switches the register path by filling the function table again. A register mode other than
// OXL_IO_MODE_PORT selects the memory window.
OXL_STATUS _OxlZxmSetIoMode(OXL_ADAPTER_HANDLE handle, OXL_IO_MODE registerMode, OXL_IO_MODE flashMode) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  UINT32 mode = registerMode == OXL_IO_MODE_PORT ? ZXM_INIT_PORT_MODE : 0;
  if (flashMode == OXL_IO_MODE_MEMORY) mode |= 0x4;
  if (flashMode == OXL_IO_MODE_PORT) mode |= 0x8;
  _OxlZxmInitAdapterFunctions(handle, mode);
  return OXL_SUCCESS;
}

OXL_DEVICE_FAMILY _OxlZxmGetAdapterFamily(OXL_ADAPTER_HANDLE) { return OXL_ZORB_FAMILY; }

OXL_MEDIA_TYPE _OxlZxmGetMediaType(OXL_ADAPTER_HANDLE) { return OXL_MEDIA_TYPE_FIBER; }

OXL_STATUS OxlZxmToggleAdapterLed(OXL_ADAPTER_HANDLE handle, BOOLEAN on) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  zorb_hw* hw = _OxlZxmShared(handle);
  _OxlZxmWithLayerRunning(hw, [&] {
    if (on)
      zorb_led_on(hw);
    else
      zorb_led_off(hw);
  });
  return OXL_SUCCESS;
}

// ---- Registers

void* OxlZxmGetRegisterSetAddress(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical) {
  // Cleared before the handle test, so that the caller finds 0 and not an old value when the
  // handle is refused.
  if (physical != nullptr) *physical = 0;
  if (!OXL_IS_HANDLE_VALID(handle)) return nullptr;
  if (physical != nullptr) *physical = handle->HardwarePhysicalAddress;
  return handle->RegisterSet;
}

PORT_ADDR OxlZxmGetRegisterSetIoAddress(OXL_ADAPTER_HANDLE handle) {
  return OXL_IS_HANDLE_VALID(handle) ? handle->HardwareIoAddress : 0;
}

// Reads through the mapped window. The limit is checked before the address is formed, so no access
// goes past ZXM_LAST_REGISTER, and *value is left alone on every error.
OXL_STATUS OxlZxmReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (reg > ZXM_LAST_REGISTER) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  if (value == nullptr) return OXL_BAD_PARAMETER;
  *value = OxlReadRegister32(static_cast<UINT8*>(handle->RegisterSet) + reg);
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (reg > ZXM_LAST_REGISTER) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  return OxlWriteRegister32(static_cast<UINT8*>(handle->RegisterSet) + reg, value);
}

// The port window reaches the same 128 KiB as the memory window, and no more.
OXL_STATUS OxlZxmReadMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (reg > ZXM_LAST_REGISTER) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  if (value == nullptr) return OXL_BAD_PARAMETER;
  const PORT_ADDR base = handle->HardwareIoAddress;
  // An adapter without a port resource has address 0, so port mode can be selected for it but each
  // access then fails here.
  if (base == 0) return OxlCode(OXL_CODE_IO_FAILURE);
  // The register offset goes to the port at base, and the data then appears at base + 4. The two
  // steps must stay together and in this order, or the read would return whichever register was
  // selected last. For register 0x10 this writes 0x10 to base and reads base + 4.
  if (OXL_STATUS status = OxlWritePort32(base, reg); status != OXL_SUCCESS) return status;
  *value = OxlReadPort32(static_cast<PORT_ADDR>(base + 4));
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmWriteMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (reg > ZXM_LAST_REGISTER) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  const PORT_ADDR base = handle->HardwareIoAddress;
  if (base == 0) return OxlCode(OXL_CODE_IO_FAILURE);
  // Selects the register first; if that fails, the value is not written, because it would land in
  // the register selected before.
  if (OXL_STATUS status = OxlWritePort32(base, reg); status != OXL_SUCCESS) return status;
  return OxlWritePort32(static_cast<PORT_ADDR>(base + 4), value);
}

OXL_STATUS OxlZxmSetInterrupts(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // Separate registers set and clear the mask, so no read is needed first. A value of enable other
  // than 0 or 1 changes nothing and still returns success.
  if (enable == 1) writeReg(handle, ZORB_IMS, 0xFFFFFFFF);
  if (enable == 0) writeReg(handle, ZORB_IMC, 0xFFFFFFFF);
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmSetReceiveUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // Changes only the enable bit, so the settings from OxlZxmStartAdapter stay in place. Any
  // non-zero value of enable turns the unit on.
  changeBits(handle, ZORB_RCTL, ZORB_UNIT_ENABLE, enable != 0);
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmSetTransmitUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  changeBits(handle, ZORB_TCTL, ZORB_UNIT_ENABLE, enable != 0);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZxmSetStoreBadPacket(OXL_ADAPTER_HANDLE handle, BOOLEAN store) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // Only the value 1 turns storing on; any other value turns it off, unlike the unit switches
  // above.
  changeBits(handle, ZORB_RCTL, ZORB_RCTL_STORE_BAD_PACKETS, store == 1);
  return OXL_SUCCESS;
}

// ---- PHY

OXL_STATUS OxlZxmReadPhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // Register numbers are 16 bits wide in clause-45 MDIO, and ZorbMdioCommand::of would cut off
  // higher bits, so a larger number is refused instead of reaching another register.
  if (reg > 0xFFFF || value == nullptr) return OXL_BAD_PARAMETER;
  zorb_hw* hw = _OxlZxmShared(handle);
  // The device is the one chosen last through _OxlZxmSetPhyDevice, so the same register number can
  // mean different registers over time. On a timeout *value is not written.
  if (!zorb_read_phy_reg(hw, reg, kPhyPort, hw->phy_addr, value)) return OxlCode(OXL_CODE_TIMEOUT_ERROR);
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmWritePhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (reg > 0xFFFF) return OXL_BAD_PARAMETER;
  zorb_hw* hw = _OxlZxmShared(handle);
  if (!zorb_write_phy_reg(hw, reg, kPhyPort, hw->phy_addr, value)) return OxlCode(OXL_CODE_TIMEOUT_ERROR);
  return OXL_SUCCESS;
}

// Selects the MDIO device for all later PHY reads and writes of this adapter. In clause 45, device
// 1 is the PMA/PMD, 3 the PCS and 4 the PHY XS; any other number is refused and the earlier choice
// stays.
OXL_STATUS _OxlZxmSetPhyDevice(OXL_ADAPTER_HANDLE handle, UINT32 device) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (device != 1 && device != 3 && device != 4) return OXL_BAD_PARAMETER;
  _OxlZxmShared(handle)->phy_addr = device;
  return OXL_SUCCESS;
}

// All ones stands for an invalid handle, a value that _OxlZxmSetPhyDevice never stores.
UINT32 OxlZxmGetPhyAddress(OXL_ADAPTER_HANDLE handle) {
  return OXL_IS_HANDLE_VALID(handle) ? _OxlZxmShared(handle)->phy_addr : 0xFFFFFFFF;
}

OXL_STATUS OxlZxmGetPhyId(OXL_ADAPTER_HANDLE handle, UINT32* id) {
  if (!OXL_IS_HANDLE_VALID(handle) || id == nullptr) return OXL_BAD_PARAMETER;
  *id = _OxlZxmShared(handle)->phy_id;
  return OXL_SUCCESS;
}

// ---- Link

void _OxlZxmSetDefaultLinkSettings(OXL_LINK_SETTINGS* settings) {
  *settings = OXL_LINK_SETTINGS{};
  // The assignment above has zeroed every field, so those not named here, such as
  // WaitForAutoNegToComplete, stay zero.
  settings->Size = kLinkSettingsSize;
  settings->AutoNegEnabled = TRUE;
  settings->AutoNegAdvertisedFlowControl = OXL_FLOW_CONTROL_NONE;
  settings->AutoNegAdvertisedSpeedDuplex = OXL_SPEED_DUPLEX_10G_FULL;
  settings->ForcedSpeedDuplex = OXL_SPEED_DUPLEX_INVALID;
  settings->LoopbackMode = OXL_LOOPBACK_MODE_NONE;
}

// The value is cast without a check, so it depends on both flow-control enums using the same
// numbers. It changes only the record; the hardware follows when zorb_setup_fc next runs.
void _OxlZxmMapLinkSettingsToShared(OXL_ADAPTER_HANDLE handle) {
  _OxlZxmShared(handle)->fc.type = static_cast<zorb_fc_type>(handle->LinkSettings.AutoNegAdvertisedFlowControl);
}

void _OxlZxmMapSharedToLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings) {
  settings->Size = kLinkSettingsSize;
  // The zorb record keeps no loopback mode, so the caller has to fill this in from the hardware,
  // as OxlZxmGetLinkSettings does with loopbackOf.
  settings->LoopbackMode = OXL_LOOPBACK_MODE_INVALID;
  settings->AutoNegAdvertisedFlowControl = static_cast<OXL_FLOW_CONTROL>(_OxlZxmShared(handle)->fc.type);
}

OXL_STATUS OxlZxmGetLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (settings == nullptr) return OXL_BAD_PARAMETER;
  _OxlZxmMapSharedToLinkSettings(handle, settings);
  settings->LoopbackMode = loopbackOf(handle);
  const OXL_LINK_SETTINGS& cached = handle->LinkSettings;
  // A difference from the cached settings is only logged; the cache is not updated and the result
  // stays a success.
  if (!sameLinkSettings(*settings, cached)) {
    OxlMaskedDebugPrint(kDebugLinkCompare, "OxlZxmGetLinkSettings: Current link settings do no match shared code.\n");
    OxlMaskedDebugPrint(kDebugLinkCompare, "Field\t\tCached\tCurrent\n");
    OxlMaskedDebugPrint(kDebugLinkCompare, "Size\t\t%u\t%u\n", cached.Size, settings->Size);
    OxlMaskedDebugPrint(kDebugLinkCompare, "FlowControl\t%u\t%u\n", cached.AutoNegAdvertisedFlowControl,
                        settings->AutoNegAdvertisedFlowControl);
    OxlMaskedDebugPrint(kDebugLinkCompare, "LoopbackMode\t%u\t%u\n", cached.LoopbackMode, settings->LoopbackMode);
  }
  settings->AutoNegAdvertisedSpeedDuplex = OXL_SPEED_DUPLEX_10G_FULL;
  settings->AutoNegEnabled = TRUE;
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state) {
  if (state == nullptr) return OXL_BAD_PARAMETER;
  if (!OXL_IS_HANDLE_VALID(handle)) {
    const OXL_STATUS invalid = OxlInvalidHandleStatus();
    OxlMaskedDebugPrint(OXL_DEBUG_LINK, "OxlZxmGetLinkState: returning(%08X)\n", invalid);
    return invalid;
  }
  zorb_hw* hw = _OxlZxmShared(handle);
  // Asking for the state is not a passive read: zorb_check_for_link resets the link when the
  // status and XPCS registers do not both show it up.
  _OxlZxmWithLayerRunning(hw, [hw] { zorb_check_for_link(hw); });
  // Read after that check, so the answer reflects a link reset that the check may have made.
  const bool up = ZorbStatus{readReg(handle, ZORB_STATUS)}.linkUp();
  state->Size = sizeof(OXL_LINK_STATE);
  state->LinkEstablished = up ? TRUE : FALSE;
  state->LinkSpeedDuplex = up ? OXL_SPEED_DUPLEX_10G_FULL : OXL_SPEED_DUPLEX_INVALID;
  // There is no separate media test: media counts as present exactly when the link is up.
  state->MediaPresent = state->LinkEstablished;
  state->MediaType = OXL_MEDIA_TYPE_FIBER;
  state->LinkFlowControl = static_cast<OXL_FLOW_CONTROL>(hw->fc.type);
  state->LoopbackMode = loopbackOf(handle);
  logLinkState(*state);
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state) {
  OxlMaskedDebugPrint(kDebugResetLink, "Entering OxlZxmResetLink ....\n");
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  zorb_hw* hw = _OxlZxmShared(handle);
  OXL_STATUS status = OXL_SUCCESS;
  // Without settings nothing is programmed and the call only checks and reports the link.
  if (settings != nullptr) {
    // Must be set before applyLoopback, because zorb_setup_fc works from fc.type.
    hw->fc.type = static_cast<zorb_fc_type>(settings->AutoNegAdvertisedFlowControl);
    handle->LinkSettings = *settings;
    UINT32 index = 0;
    OxlDebugPrintCheckAndPushMask(OXL_DEBUG_LINK, OXL_DEBUG_HARDWARE | 0x4, &index, TRUE);
    const BOOLEAN applied = applyLoopback(hw, settings->LoopbackMode);
    OxlDebugPrintCheckAndPopMask(OXL_DEBUG_LINK, index);
    // A loopback mode the layer refuses is a bad parameter.
    if (!applied) status = OXL_BAD_PARAMETER;
  }
  OXL_LINK_STATE local{};
  // The link is checked even when the caller wants no state back, because the return value depends
  // on it.
  OXL_LINK_STATE* current = state != nullptr ? state : &local;
  current->Size = sizeof(OXL_LINK_STATE);
  OxlZxmGetLinkState(handle, current);
  // A missing link takes priority: it replaces the bad-parameter status set above when both apply.
  if (!current->LinkEstablished) status = OxlCode(OXL_CODE_NO_LINK);
  OxlMaskedDebugPrint(OXL_DEBUG_LINK, "FlowControl cached %u, current %u; LoopbackMode cached %u, current %u\n",
                      handle->LinkSettings.AutoNegAdvertisedFlowControl, current->LinkFlowControl,
                      handle->LinkSettings.LoopbackMode, current->LoopbackMode);
  return status;
}

OXL_STATUS _OxlZxmGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (capabilities == nullptr) return OXL_BAD_PARAMETER;
  *capabilities = OXL_SPEED_DUPLEX_10G_FULL;
  return OXL_SUCCESS;
}

BOOLEAN OxlZxmHasLinkChanged(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return FALSE;
  // Tests the link bit in the interrupt cause register and nothing else, so it tells that a change
  // was signalled, not whether the link is now up or down. An invalid handle also gives FALSE.
  return (readReg(handle, ZORB_ICR) & ZORB_ICR_LINK_CHANGE) != 0 ? TRUE : FALSE;
}

// Reads the hardware register, so after OxlZxmSetFlowControlPauseTime it can show the earlier
// value until zorb_setup_fc has run.
OXL_STATUS OxlZxmGetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32* pauseTime) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (pauseTime == nullptr) return OXL_BAD_PARAMETER;
  *pauseTime = readReg(handle, ZORB_PAP);
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmSetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32 pauseTime) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // Stored in the record only; zorb_setup_fc writes it to the hardware, for instance during
  // OxlZxmResetLink. Only the low 16 bits are kept, so 0x12345 becomes 0x2345.
  _OxlZxmShared(handle)->fc.pause_time = static_cast<UINT16>(pauseTime);
  return OXL_SUCCESS;
}

// ---- EEPROM

OXL_STATUS OxlZxmGetEepromSize(OXL_ADAPTER_HANDLE handle, UINT32* words) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (words == nullptr) return OXL_BAD_PARAMETER;
  *words = kEepromWords;
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmReadEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 word, UINT16* value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // Valid words are 0 to 63. The test comes before the cast to UINT16, which would otherwise turn
  // 0x10000 into word 0.
  if (word >= kEepromWords) return OxlCode(OXL_CODE_EEPROM_BAD_INDEX);
  if (value == nullptr) return OXL_BAD_PARAMETER;
  *value = zorb_read_eeprom(_OxlZxmShared(handle), static_cast<UINT16>(word));
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmWriteEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 word, UINT16 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (word >= kEepromWords) return OxlCode(OXL_CODE_EEPROM_BAD_INDEX);
  // Writes one word and leaves the checksum word alone, so after a series of writes the checksum
  // has to be updated separately.
  if (!zorb_write_eeprom(_OxlZxmShared(handle), static_cast<UINT16>(word), value))
    return OxlCode(OXL_CODE_EEPROM_WRITE_FAILURE);
  return OXL_SUCCESS;
}

// Computes the checksum without writing it. It adds up the words before ZORB_EE_CHECKSUM, and the
// first failed read ends the work with *checksum untouched.
OXL_STATUS OxlZxmCalculateEepromChecksum(OXL_ADAPTER_HANDLE handle, UINT16* checksum) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (checksum == nullptr) return OXL_BAD_PARAMETER;
  UINT16 sum = 0;
  for (UINT32 word = 0; word < ZORB_EE_CHECKSUM; ++word) {
    UINT16 value = 0;
    if (OXL_STATUS status = OxlZxmReadEeprom16(handle, word, &value); status != OXL_SUCCESS) return status;
    // Wraps at 16 bits on purpose: 0xFFFF + 2 gives 1. The result below is therefore the value
    // that brings the total, checksum word included, to ZORB_EE_CHECKSUM_SUM modulo 65536.
    sum = static_cast<UINT16>(sum + value);
  }
  *checksum = static_cast<UINT16>(ZORB_EE_CHECKSUM_SUM - sum);
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmUpdateEepromChecksum(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (!zorb_update_eeprom_checksum(_OxlZxmShared(handle))) return OxlCode(OXL_CODE_EEPROM_WRITE_FAILURE);
  return OXL_SUCCESS;
}

OXL_STATUS OxlZxmWriteEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                  UINT16* current) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (image == nullptr) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  UINT32 size = 0;
  // If this call leaves size at 0, the loop below writes nothing.
  OxlGetEepromSize(handle, &size);
  // A short image writes only its own words and a long one stops at the end of the EEPROM, so
  // `image`, and `current` when given, must hold at least this many words.
  const UINT32 end = std::min(size, imageWords);
  // The MAC address takes the first three words, six bytes, so starting at 3 keeps the adapter's
  // own address. With writeMac FALSE and an image of 50 words, words 3 to 49 are handled.
  for (UINT32 word = writeMac ? 0 : 3; word < end; ++word) {
    // Words that already hold the wanted value are skipped, which saves slow EEPROM writes. This
    // trusts `current` to match the EEPROM; without it every word is written.
    if (current != nullptr && current[word] == image[word]) continue;
    // Stops at the first failure, with the earlier words already written and the checksum not yet
    // brought up to date.
    if (OXL_STATUS status = OxlWriteEeprom16(handle, word, image[word]); status != OXL_SUCCESS) return status;
  }
  // Worked out from the new contents, because with the address words left out the checksum stored
  // in the image need not fit.
  return OxlUpdateEepromChecksumAndCrc(handle);
}

OXL_STATUS OxlZxmReadAdapterMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* address) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (address == nullptr) return OXL_BAD_PARAMETER;
  if (!zorb_get_ee_mac_addr(_OxlZxmShared(handle), address)) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  return OXL_SUCCESS;
}

// ---- Flash

OXL_STATUS OxlZxmGetFlashAddress(OXL_ADAPTER_HANDLE handle, void** mapped, OXL_PHYSICAL_ADDRESS* physical) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (mapped == nullptr) return OXL_BAD_PARAMETER;
  const OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  // Flash that was never identified or never mapped counts as missing, so the address is given out
  // only after _OxlZxmMapAndIdFlash has succeeded in mapping it.
  if (flash.FlashId == 0 || flash.FlashAddress == 0 || flash.MappedFlashAddress == nullptr)
    return OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST);
  *mapped = flash.MappedFlashAddress;
  if (physical != nullptr) *physical = flash.FlashAddress;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZxmEnableFlashWrites(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // Replaces the whole register, which also carries the EEPROM lines, so it should not come in the
  // middle of an EEPROM access.
  return writeReg(handle, ZORB_EECD, ZORB_EECD_FLASH_WRITE_ENABLE);
}

OXL_STATUS _OxlZxmDisableFlashWrites(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  return writeReg(handle, ZORB_EECD, ZORB_EECD_FLASH_WRITE_DISABLE);
}

// Identifies the chip through a small temporary mapping and records its id and size. It leaves the
// flash unmapped, because the final window depends on the size found here.
OXL_STATUS _OxlZxmDetectFlash(OXL_ADAPTER_HANDLE handle) {
  OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  if (flash.FlashAddress == 0) return OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST);
  UINT32 length = kFlashIdWindow;
  if (OXL_STATUS status = OxlMmapAddress(&flash.MappedFlashAddress, flash.FlashAddress, &length);
      status != OXL_SUCCESS) {
    flash.MappedFlashAddress = nullptr;
    return status;
  }
  // The flash operations bound their offsets by the usable size.
  flash.UsableFlashSize = kFlashIdWindow;
  // Both start at 0, so a chip that is not recognised and sets neither ends up with id 0 and size
  // 0, which the callers treat as no flash.
  UINT32 size = 0;
  UINT16 id = 0;
  _OxlGetFlashIdAndSize(handle, &size, &id);
  OxlUnmapAddress(flash.MappedFlashAddress, flash.FlashAddress, kFlashIdWindow);
  flash.MappedFlashAddress = nullptr;
  flash.UsableFlashSize = 0;
  flash.FlashId = id;
  flash.ActualFlashSize = size;
  return OXL_SUCCESS;
}

// Maps the flash for normal use in two passes: identify it through the short window, then map the
// length that suits both the chip and the EEPROM setting.
OXL_STATUS _OxlZxmMapAndIdFlash(OXL_ADAPTER_HANDLE handle) {
  if (OXL_STATUS status = _OxlZxmDetectFlash(handle); status != OXL_SUCCESS) return status;
  OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  // The smaller of the two keeps the mapping inside both the chip and the window. A 512 KiB chip
  // with an EEPROM setting of 128 KiB is mapped for 128 KiB only.
  UINT32 length = std::min(flash.ActualFlashSize, eepromFlashWindow(handle));
  flash.FlashWritePercentage = 0;
  // An unidentified chip has size 0; that is not an error, but nothing is mapped.
  if (length == 0) return OXL_SUCCESS;
  if (OXL_STATUS status = OxlMmapAddress(&flash.MappedFlashAddress, flash.FlashAddress, &length);
      status != OXL_SUCCESS) {
    flash.MappedFlashAddress = nullptr;
    return status;
  }
  // Stored after the mapping because OxlMmapAddress takes the length by pointer. unmapWindows
  // passes this same value back later.
  flash.UsableFlashSize = length;
  return OXL_SUCCESS;
}

// ---- FIFO window

UINT32 OxlZxmGetFifoSize(OXL_ADAPTER_HANDLE) { return ZXM_FIFO_SIZE; }

// Gives the dword indexes that _OxlZxmReadFifo32 accepts for one FIFO, with `end` one past the
// last. Receive covers 0 to 0xFFFF; any type other than OXL_FIFO_TYPE_RX gets the range from
// 0x10000 upwards.
OXL_STATUS _OxlZxmGetFifoRange(OXL_ADAPTER_HANDLE handle, OXL_FIFO_TYPE type, UINT32* first, UINT32* end) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (first == nullptr || end == nullptr) return OXL_BAD_PARAMETER;
  *first = type == OXL_FIFO_TYPE_RX ? 0 : kReceiveFifoDwords;
  *end = type == OXL_FIFO_TYPE_RX ? kReceiveFifoDwords : kFifoDwords;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZxmReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 dword, UINT32* value) {
  if (!OXL_IS_HANDLE_VALID(handle) || value == nullptr) return OXL_BAD_PARAMETER;
  // Computed in 64 bits so that the range test works: in 32 bits, dword 0x40000000 times 4 would
  // wrap to 0 and pass as the first dword.
  const UINT64 byte = UINT64{dword} * 4;
  if (byte >= ZXM_FIFO_SIZE) return OXL_BAD_PARAMETER;
  // For dword 0x405 this is 4 * 5 = 0x14. Its byte offset 0x1014 gives page 0x1000, so the value
  // is read from register 0x5014.
  const UINT32 inWindow = 4 * (dword & kFifoWindowDwords);
  if (byte < kTransmitFifoAt) {
    // The page has to be written before the window is read, since the window shows whichever page
    // was selected last.
    writeReg(handle, ZORB_RX_FIFO_PAGE, static_cast<UINT32>(byte) & kFifoPageMask);
    *value = readReg(handle, ZORB_RX_FIFO_WINDOW + inWindow);
  } else {
    // The transmit FIFO has its own page register and counts pages from its own start, so the
    // receive part is subtracted first: dword 0x10005 is byte 0x40014, page 0, read from register
    // 0x6014.
    writeReg(handle, ZORB_TX_FIFO_PAGE, static_cast<UINT32>(byte - kTransmitFifoAt) & kFifoPageMask);
    *value = readReg(handle, ZORB_TX_FIFO_WINDOW + inWindow);
  }
  return OXL_SUCCESS;
}

// ---- Control structures

OXL_STATUS OxlZxmAcquireTxControlPointer(OXL_ADAPTER_HANDLE handle, ZORB_TX_CONTROL_STRUCT** control) {
  // Gives direct access to the live transmit state, which the other transmit functions use as
  // well, so changes made through the pointer take effect at once.
  return handOut(handle, &OXL_ZORB_INTERFACE::TxControl, control);
}

OXL_STATUS OxlZxmAcquireRxControlPointer(OXL_ADAPTER_HANDLE handle, ZORB_RX_CONTROL_STRUCT** control) {
  return handOut(handle, &OXL_ZORB_INTERFACE::RxControl, control);
}

// The acquire takes no lock and counts no users, so there is nothing to give back; only the handle
// is checked.
OXL_STATUS OxlZxmReleaseTxControlPointer(OXL_ADAPTER_HANDLE handle) {
  return OXL_IS_HANDLE_VALID(handle) ? OXL_SUCCESS : OxlInvalidHandleStatus();
}

OXL_STATUS OxlZxmReleaseRxControlPointer(OXL_ADAPTER_HANDLE handle) {
  return OXL_IS_HANDLE_VALID(handle) ? OXL_SUCCESS : OxlInvalidHandleStatus();
}
