// The fast-Ethernet module's core: opening, start, stop, reset and release,
// CSR access in memory and port modes, the SCB command, flash detection and
// the small operations of the family block.
#include "oxl/adapters/module1/fxm_i.h"

#include <cstring>

#include "oxl/adapters/module1/fxn_device_ids.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_parallel_flash.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

// With 5 microseconds between polls, a command waits at least 500 microseconds before it times
// out.
constexpr UINT32 kScbPolls = 100;
constexpr UINT32 kScbPollUs = 5;
// The id commands reach offset 0x5555, so the window must include it.
constexpr UINT32 kFlashIdWindow = 0x5556;
// Caps the lasting flash mapping at 64 KB, however large the part is.
constexpr UINT32 kFlashMaxSize = 0x10000;
// These are dword indexes into PCI configuration space: 12 is byte offset 0x30, the expansion-ROM
// BAR, and 6 is byte offset 0x18, the third BAR.
constexpr UINT32 kExpansionRomDword = 12;
constexpr UINT32 kFlashBarDword = 6;
constexpr UINT16 kEepromLomWord = 3;
constexpr UINT16 kEepromLomFlash = 0x0800;
constexpr UINT16 kPhyControl = 0;
// In the standard PHY control register, bit 15 starts a reset and bit 12 enables auto-negotiation.
// The reset value below sets bit 15 alone.
constexpr UINT16 kPhyResetAutoneg = 0x9000;
constexpr UINT16 kPhyReset = 0x8000;

// The last byte of the access must lie inside the window, so a 4-byte access may start no later
// than FXM_CSR_SIZE - 4. Subtracting from the constant avoids a sum with reg that could wrap for a
// huge offset.
bool fits(OXL_REGISTER reg, UINT32 width) { return reg <= FXM_CSR_SIZE - width; }

// The memory form: the handle, the window, the output.
template <typename Value, typename Read>
OXL_STATUS memoryRead(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, Value* value, Read read) {
  // The checks run in a fixed order of handle, offset and pointer, and the output is left
  // untouched when one fails. The access width comes from sizeof(Value), so the pointer type
  // passed in decides the range check.
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (!fits(reg, sizeof(Value))) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  if (value == nullptr) return OXL_BAD_PARAMETER;
  *value = read(static_cast<UINT8*>(handle->RegisterSet) + reg);
  return OXL_SUCCESS;
}

template <typename Value, typename Write>
OXL_STATUS memoryWrite(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, Value value, Write write) {
  // The status of the register write itself is passed back, so a caller can see a failure beyond
  // the two checks here.
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (!fits(reg, sizeof(Value))) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  return write(static_cast<UINT8*>(handle->RegisterSet) + reg, value);
}

template <typename Value, typename Read>
OXL_STATUS portRead(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, Value* value, Read read) {
  // Port access needs no register mapping, so only a null handle is refused here, with a different
  // status from the memory form.
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  if (!fits(reg, sizeof(Value))) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // Without an I/O BAR the offset alone would name a port of the chipset.
  if (handle->HardwareIoAddress == 0) return OxlCode(OXL_CODE_IO_FAILURE);
  *value = read(static_cast<PORT_ADDR>(handle->HardwareIoAddress + reg));
  return OXL_SUCCESS;
}

template <typename Value, typename Write>
OXL_STATUS portWrite(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, Value value, Write write) {
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  if (!fits(reg, sizeof(Value))) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  // As in portRead, a zero base is refused, since the write would otherwise go to the port
  // numbered by the bare offset.
  if (handle->HardwareIoAddress == 0) return OxlCode(OXL_CODE_IO_FAILURE);
  return write(static_cast<PORT_ADDR>(handle->HardwareIoAddress + reg), value);
}

// Bits 1:0 of the flash control byte, the others kept.
OXL_STATUS setFlashWrite(OXL_ADAPTER_HANDLE handle, UINT8 bits) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // The byte goes through the CSR slots, so this works in memory and port mode alike. The bits
  // passed in must lie inside FXM_FLASH_WRITE_MASK, because they are ORed in unmasked.
  const UINT8 control = _OxlFxmCsrRead8(handle, FXM_FLASH_CONTROL);
  _OxlFxmCsrWrite8(handle, FXM_FLASH_CONTROL, static_cast<UINT8>((control & ~FXM_FLASH_WRITE_MASK) | bits));
  return OXL_SUCCESS;
}

// UsableFlashSize must still be the length of the current mapping when this is called, so callers
// change it only afterwards. Clearing the pointer makes a second call do nothing.
void unmapFlash(OXL_ADAPTER_HANDLE handle) {
  OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  if (flash.MappedFlashAddress != nullptr)
    OxlUnmapAddress(flash.MappedFlashAddress, flash.FlashAddress, flash.UsableFlashSize);
  flash.MappedFlashAddress = nullptr;
}

// What release and a failed open both undo: rings, statistics area,
// mappings, the expansion-ROM BAR and the family block.
void teardown(OXL_ADAPTER_HANDLE handle) {
  // The rings and the statistics area are freed while the family block is still attached. That
  // block is released last, because _OxlFxmInterface returns null once it is gone.
  if (_OxlFxmInterface(handle) != nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Freeing tx/rx resources\n");
    OxlFxmFreeTransmitResources(handle);
    OxlFxmFreeReceiveResources(handle);
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Freeing stats memory\n");
    _OxlFxmFreeStatisticsArea(handle);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Unmapping register set and flash\n");
  if (handle->RegisterSet != nullptr) OxlUnmapAddress(handle->RegisterSet, handle->HardwarePhysicalAddress, FXM_CSR_SIZE);
  // The pointer is cleared so that a repeated teardown does not unmap twice and a later open maps
  // the registers anew.
  handle->RegisterSet = nullptr;
  unmapFlash(handle);
  // The flag is set only when _OxlFxmDetectFlash has replaced the BAR, so a BAR this module never
  // changed is not written. Bit 0 is the decode enable bit and is written as 0, which turns ROM
  // decoding off again.
  if (handle->FlashInfo.ExpansionRomBarModified) {
    OxlWritePciConfig32(handle->DeviceLocation, kExpansionRomDword, handle->FlashInfo.OldExpansionRomBar & ~1u);
    handle->FlashInfo.ExpansionRomBarModified = FALSE;
  }
  _OxlFreeMemory(handle->AdapterInterface, __FILE__, __LINE__);
  handle->AdapterInterface = nullptr;
}

// Returning the status lets an open step clean up and leave in a single statement. The handle
// itself is not freed, since the caller supplied it.
OXL_STATUS failOpen(OXL_ADAPTER_HANDLE handle, OXL_STATUS status) {
  teardown(handle);
  return status;
}

// Keeps the earliest error in a chain of steps. The second argument is evaluated before the call,
// so a step written there still runs after an earlier one has failed.
OXL_STATUS firstFailure(OXL_STATUS current, OXL_STATUS next) { return current != OXL_SUCCESS ? current : next; }

}  // namespace

// Null means either an invalid handle or a missing family block, so one test in the callers covers
// both. After teardown it returns null.
OXL_FXN_INTERFACE* _OxlFxmInterface(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return nullptr;
  return static_cast<OXL_FXN_INTERFACE*>(handle->AdapterInterface);
}

void _OxlFxmTraceEntry(const char* function) { OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering %s\n", function); }

// ---- CSR access

OXL_STATUS OxlFxmReadMacRegister8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8* value) {
  // The lambda supplies only the access of the right width, while all checks sit in memoryRead.
  // The other accessors follow the same pattern.
  return memoryRead(handle, reg, value, [](UINT8* at) { return OxlReadRegister8(at); });
}
OXL_STATUS OxlFxmReadMacRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value) {
  return memoryRead(handle, reg, value, [](UINT8* at) { return OxlReadRegister16(at); });
}
OXL_STATUS OxlFxmReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value) {
  return memoryRead(handle, reg, value, [](UINT8* at) { return OxlReadRegister32(at); });
}
OXL_STATUS OxlFxmWriteMacRegister8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8 value) {
  return memoryWrite(handle, reg, value, [](UINT8* at, UINT8 v) { return OxlWriteRegister8(at, v); });
}
OXL_STATUS OxlFxmWriteMacRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value) {
  return memoryWrite(handle, reg, value, [](UINT8* at, UINT16 v) { return OxlWriteRegister16(at, v); });
}
OXL_STATUS OxlFxmWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  return memoryWrite(handle, reg, value, [](UINT8* at, UINT32 v) { return OxlWriteRegister32(at, v); });
}
// The Io accessors have the same signatures as the memory ones, so either set can fill the
// register slots of the handle.
OXL_STATUS OxlFxmReadMacRegisterIo8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8* value) {
  return portRead(handle, reg, value, [](PORT_ADDR port) { return OxlReadPort8(port); });
}
OXL_STATUS OxlFxmReadMacRegisterIo16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value) {
  return portRead(handle, reg, value, [](PORT_ADDR port) { return OxlReadPort16(port); });
}
OXL_STATUS OxlFxmReadMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value) {
  return portRead(handle, reg, value, [](PORT_ADDR port) { return OxlReadPort32(port); });
}
OXL_STATUS OxlFxmWriteMacRegisterIo8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8 value) {
  return portWrite(handle, reg, value, [](PORT_ADDR port, UINT8 v) { return OxlWritePort8(port, v); });
}
OXL_STATUS OxlFxmWriteMacRegisterIo16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value) {
  return portWrite(handle, reg, value, [](PORT_ADDR port, UINT16 v) { return OxlWritePort16(port, v); });
}
OXL_STATUS OxlFxmWriteMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  return portWrite(handle, reg, value, [](PORT_ADDR port, UINT32 v) { return OxlWritePort32(port, v); });
}

// These shortcuts go through the function slots, so the I/O mode in force decides between memory
// and port access. They need a non-null handle with its slots filled. The status is dropped, and a
// read that stores nothing gives 0.
UINT8 _OxlFxmCsrRead8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) {
  UINT8 value = 0;
  handle->NdiFunctions.OxlFuncReadMacRegister8(handle, reg, &value);
  return value;
}
UINT16 _OxlFxmCsrRead16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) {
  UINT16 value = 0;
  handle->NdiFunctions.OxlFuncReadMacRegister16(handle, reg, &value);
  return value;
}
UINT32 _OxlFxmCsrRead32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) {
  UINT32 value = 0;
  handle->NdiFunctions.OxlFuncReadMacRegister32(handle, reg, &value);
  return value;
}
// The write shortcuts drop the status too, so a caller that must know whether a write succeeded
// has to call the slot itself.
void _OxlFxmCsrWrite8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8 value) {
  handle->NdiFunctions.OxlFuncWriteMacRegister8(handle, reg, value);
}
void _OxlFxmCsrWrite32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  handle->NdiFunctions.OxlFuncWriteMacRegister32(handle, reg, value);
}

void* OxlFxmGetRegisterSetAddress(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical) {
  // The output is zeroed before the handle check, so a caller with an invalid handle gets 0 and
  // not a stale address.
  if (physical != nullptr) *physical = 0;
  if (!OXL_IS_HANDLE_VALID(handle)) return nullptr;
  if (physical != nullptr) *physical = handle->HardwarePhysicalAddress;
  return handle->RegisterSet;
}

PORT_ADDR OxlFxmGetRegisterSetIoAddress(OXL_ADAPTER_HANDLE handle) {
  // A result of 0 means a null handle or an adapter without an I/O BAR, and the port accessors
  // refuse that base.
  return handle != nullptr ? handle->HardwareIoAddress : 0;
}

// The command byte reads as zero once the device has taken the previous command, so each call
// waits for the one before it. It returns as soon as its own command is written and does not wait
// for that one to be accepted or finished.
OXL_STATUS _OxlFxmCsrIssueCommand(OXL_ADAPTER_HANDLE handle, UINT8 command, UINT32 pointer) {
  for (UINT32 poll = 0; poll < kScbPolls; ++poll) {
    if (_OxlFxmCsrRead8(handle, FXM_SCB_COMMAND) == 0) {
      // The pointer has to be in place first, because writing the command byte starts the command.
      // A pointer of 0 is not written at all, and the register keeps what it holds.
      if (pointer != 0) _OxlFxmCsrWrite32(handle, FXM_SCB_POINTER, pointer);
      _OxlFxmCsrWrite8(handle, FXM_SCB_COMMAND, command);
      return OXL_SUCCESS;
    }
    OxlDelayMicroseconds(kScbPollUs);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_DESCRIPTOR, "Command failed and timed out (this should not happen)\n");
  return OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

// ---- Small operations

OXL_STATUS _OxlFxmSetIoMode(OXL_ADAPTER_HANDLE handle, OXL_IO_MODE registerMode, OXL_IO_MODE flashMode) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // The mode word has the same layout as the init flags, since _OxlFxmInitializeAdapter passes
  // those to the same function. Port registers with memory flash give FXM_FILL_PORT_IO | 0x4, and
  // any other flash mode sets neither flash bit. The stored InitFlags do not change.
  UINT32 mode = registerMode == OXL_IO_MODE_PORT ? FXM_FILL_PORT_IO : 0;
  if (flashMode == OXL_IO_MODE_MEMORY) mode |= 0x4;
  if (flashMode == OXL_IO_MODE_PORT) mode |= 0x8;
  _OxlFxmInitAdapterFunctions(handle, mode);
  return OXL_SUCCESS;
}

OXL_DEVICE_FAMILY _OxlFxmGetAdapterFamily(OXL_ADAPTER_HANDLE) { return FXM_FAMILY; }

OXL_STATUS OxlFxmSetInterrupts(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const UINT8 control = _OxlFxmCsrRead8(handle, FXM_SCB_INTERRUPT);
  // The bits are a mask, so clearing them enables interrupts and setting them disables them. Only
  // the value 1 enables; every other value masks. The remaining bits of the byte are written back
  // as read.
  const UINT8 next = enable == 1 ? static_cast<UINT8>(control & ~FXM_SCB_INTERRUPT_MASK)
                                 : static_cast<UINT8>(control | FXM_SCB_INTERRUPT_MASK);
  _OxlFxmCsrWrite8(handle, FXM_SCB_INTERRUPT, next);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlFxmEnableFlashWrite(OXL_ADAPTER_HANDLE handle) { return setFlashWrite(handle, FXM_FLASH_WRITE_ENABLE); }

OXL_STATUS _OxlFxmDisableFlashWrite(OXL_ADAPTER_HANDLE handle) {
  return setFlashWrite(handle, FXM_FLASH_WRITE_DISABLE);
}

OXL_STATUS OxlFxmGetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32* pauseTime) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  // This returns the FlowControlPauseTime field, which OxlFxmSetFlowControlPauseTime does not
  // touch, so a value just set does not show up here by that call alone.
  if (pauseTime == nullptr) return OXL_BAD_PARAMETER;
  *pauseTime = fxn->FlowControlPauseTime;
  return OXL_SUCCESS;
}

OXL_STATUS OxlFxmSetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32 pauseTime) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  // The value is only stored as pending, and nothing is written to the device here. The low 16
  // bits are kept, so 0x10010 is stored as 0x0010.
  fxn->PendingPauseTime = static_cast<UINT16>(pauseTime);
  return OXL_SUCCESS;
}

BOOLEAN OxlFxmHasInterruptOccurred(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return FALSE;
  // The byte is read once after this delay and not written back, so a pending interrupt is
  // reported but not acknowledged.
  OxlDelayMicroseconds(20);
  return _OxlFxmCsrRead8(handle, FXM_SCB_ACK) != 0 ? TRUE : FALSE;
}

BOOLEAN OxlFxmWaitForHobrinIdle(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return FALSE;
  // The wait lasts at least 10 milliseconds, 1000 polls of 10 microseconds. FALSE stands for both
  // a timeout and an invalid handle.
  for (int poll = 0; poll < 1000; ++poll) {
    if ((_OxlFxmCsrRead8(handle, FXM_GENERAL_STATUS) & FXM_HOBRIN_IDLE) != 0) return TRUE;
    OxlDelayMicroseconds(10);
  }
  return FALSE;
}

namespace {

// Waits while the command unit is not idle, then sets or clears Hobrin.
void setHobrin(OXL_ADAPTER_HANDLE handle, bool enable) {
  if (!OXL_IS_HANDLE_VALID(handle)) return;
  const UINT8 control = _OxlFxmCsrRead8(handle, FXM_GENERAL_CONTROL);
  // When the bit already has the wanted value, the method returns without waiting or writing.
  if (((control & FXM_HOBRIN_ENABLE) != 0) == enable) return;
  // The wait is bounded at 100 rounds of 100 microseconds, about 10 milliseconds, and the bit is
  // written afterwards even if the unit is still busy. The value written is built from the control
  // byte read before the wait.
  for (int wait = 0; wait < 100; ++wait) {
    if (FXM_SCB_STATUS_BITS{_OxlFxmCsrRead8(handle, FXM_SCB_STATUS)}.commandUnit() == 0) break;
    OxlDelayMicroseconds(100);
  }
  _OxlFxmCsrWrite8(handle, FXM_GENERAL_CONTROL,
                   enable ? static_cast<UINT8>(control | FXM_HOBRIN_ENABLE)
                          : static_cast<UINT8>(control & ~FXM_HOBRIN_ENABLE));
}

}  // namespace

void OxlFxmDisableHobrin(OXL_ADAPTER_HANDLE handle) { setHobrin(handle, false); }
void OxlFxmEnableHobrin(OXL_ADAPTER_HANDLE handle) { setHobrin(handle, true); }

BOOLEAN _OxlFxmIsQfraSkaro(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return FALSE;
  const OXL_ADAPTER_VENDOR_INFO& ids = handle->VendorInfo;
  // The first device id is enough alone. The revised id also needs one of two revisions and a
  // subsystem that is not in the list of others.
  if (ids.Device == FXN_DEV_ID_QFRA_SKARO) return TRUE;
  if (ids.Device != FXN_DEV_ID_QFRA_SKARO_REVISED) return FALSE;
  if (ids.Revision != FXN_QFRA_SKARO_REVISIONS[0] && ids.Revision != FXN_QFRA_SKARO_REVISIONS[1]) return FALSE;
  for (UINT16 other : FXN_QFRA_SKARO_OTHER_SUBSYSTEMS)
    if (ids.SubDevice == other) return FALSE;
  return TRUE;
}

BOOLEAN _OxlFxmIsMiniPciComboDevice(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return FALSE;
  // Only the subsystem device id is compared, not the vendor or the main device id.
  for (UINT16 id : FXN_MINI_PCI_SUBSYSTEM_IDS)
    if (handle->VendorInfo.SubDevice == id) return TRUE;
  return FALSE;
}

// ---- MAC type

OXL_STATUS _OxlFxmSetMacIdFromPci(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  // The PCI ids alone give the type, so this works before any register is mapped. A row with a
  // nonzero WexonVersion gives the chipset type. Otherwise the revision is ORed into the base
  // type, so parts of one device id stay distinguishable.
  const FXN_WEXON_LOOKUP_TABLE_ENTRY* row = _OxlFxmLookupDeviceIdInfo(handle->VendorInfo.Device);
  OXL_MAC_TYPE type = 0;
  if (row != nullptr)
    type = row->WexonVersion != 0 ? FXM_MAC_TYPE_CHIPSET : (FXM_MAC_TYPE_BASE | handle->VendorInfo.Revision);
  // The type is stored even when the lookup fails, so an unknown device leaves 0 in the handle.
  handle->OxlMacType = type;
  return type != 0 ? OXL_SUCCESS : OXL_BAD_PARAMETER;
}

OXL_MAC_TYPE _OxlFxmIsVirrel(OXL_ADAPTER_HANDLE handle) {
  UINT16 marker = 0;
  // Bit 15 of PHY register 27 is the marker. The id is read only when the marker is set, and a
  // result of 0 tells the caller to keep the type taken from the PCI ids.
  if (OxlReadPhyRegister16(handle, 27, &marker) != OXL_SUCCESS || (marker & 0x8000) == 0) return 0;
  UINT32 id = 0;
  if (OxlFxmGetPhyId(handle, &id) != OXL_SUCCESS) return 0;
  switch (id) {
    // The two integrated PHY ids share the type of the E variant. _OxlFxmIsIntegratedPhy is the
    // test that tells them apart from it.
    case FXN_PHY_ID_INTEGRATED_A:
    case FXN_PHY_ID_INTEGRATED_B:
    case FXN_PHY_ID_VIRREL_E:
      return FXM_MAC_TYPE_VIRREL_E;
    case FXN_PHY_ID_VIRREL_F:
      return FXM_MAC_TYPE_VIRREL_F;
    case FXN_PHY_ID_VIRREL_10:
      return FXM_MAC_TYPE_VIRREL_10;
    default:
      return 0;
  }
}

BOOLEAN _OxlFxmIsIntegratedPhy(OXL_ADAPTER_HANDLE handle) {
  UINT32 id = 0;
  // An unreadable PHY id counts as not integrated, so OxlFxmHardwareReset then skips the
  // integrated PHY pulse.
  if (OxlFxmGetPhyId(handle, &id) != OXL_SUCCESS) return FALSE;
  return id == FXN_PHY_ID_INTEGRATED_A || id == FXN_PHY_ID_INTEGRATED_B ? TRUE : FALSE;
}

// ---- Flash

OXL_STATUS _OxlFxmDetectFlash(OXL_ADAPTER_HANDLE handle, const OXL_DEVICE* device) {
  OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  // The flag is cleared first so that teardown restores the BAR only after a change made below.
  flash.ExpansionRomBarModified = FALSE;
  if (_OxlFxmIsMiniPciComboDevice(handle)) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "_OxlFxmDetectFlash - Mini PCI Flash ROM detection\n");
    // Configuration space is changed only when the caller allowed PCI setup with this flag. The
    // handle must therefore already hold its InitFlags.
    if ((handle->InitFlags & FXM_INIT_PCI_COMMAND) != 0) {
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Reading PCI expansion BAR\n");
      UINT32 rom = 0;
      OxlReadPciConfig32(handle->DeviceLocation, kExpansionRomDword, &rom);
      flash.OldExpansionRomBar = rom;
      // Bit 0 of the expansion-ROM BAR enables decoding. If it is already set, the BAR is left as
      // it is and teardown has nothing to restore.
      if ((rom & 1) == 0) {
        flash.ExpansionRomBarModified = TRUE;
        UINT32 bar = 0;
        OxlReadPciConfig32(handle->DeviceLocation, kFlashBarDword, &bar);
        OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Writing PCI expansion BAR\n");
        // The ROM BAR is pointed at the address of the flash BAR and enabled. A flash BAR of
        // 0xFEB00000, for example, is written as 0xFEB00001.
        OxlWritePciConfig32(handle->DeviceLocation, kExpansionRomDword, bar | 1);
        OxlDelayMilliseconds(100);
      }
    }
  }
  const OXL_PHYSICAL_ADDRESS address = OxlGetMemoryResource(device, 1, 2);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Reading EEPROM for LOM mode\n");
  UINT16 lom = 0;
  // The word starts at 0, so a read that stores nothing skips the LOM test, and the address alone
  // decides.
  OxlReadEeprom16(handle, kEepromLomWord, &lom);
  if ((lom & kEepromLomFlash) != 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "_OxlFxmDetectFlash - Flash LOM detection\n");
    UINT32 rom = 0;
    OxlReadPciConfig32(handle->DeviceLocation, kExpansionRomDword, &rom);
    // With the LOM bit set, an address is not enough: the ROM BAR must also hold a base. Bit 0 is
    // masked out, so a BAR that reads 1 is enabled but empty and counts as no flash.
    if (address == 0 || (rom & 0xFFFFFFFE) == 0) {
      flash.FlashAddress = 0;
      return OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST);
    }
  }
  flash.FlashAddress = address;
  return address != 0 ? OXL_SUCCESS : OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST);
}

// The flash is mapped twice, first with a window just large enough for the id commands, then with
// the size they reported. Success therefore does not prove that flash is usable: callers have to
// look at FlashId or MappedFlashAddress.
OXL_STATUS _OxlFxmMapAndIdFlash(OXL_ADAPTER_HANDLE handle) {
  OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "_OxlFxmMapAndIdFlash: FlashAddress = %llx\n",
                      static_cast<unsigned long long>(flash.FlashAddress));
  if (flash.FlashAddress == 0) return OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "_OxlFxmMapAndIdFlash: Mapping Flash\n");
  UINT32 length = kFlashIdWindow;
  void* mapped = nullptr;
  if (OxlMmapAddress(&mapped, flash.FlashAddress, &length) != OXL_SUCCESS || mapped == nullptr) {
    flash.FlashId = 0;
    flash.UsableFlashSize = 0;
    flash.ActualFlashSize = 0;
    return OxlCode(OXL_CODE_MEMORY_MAPPING_FAILED);
  }
  flash.MappedFlashAddress = mapped;
  // The size is stored before the id is read because unmapFlash below needs the length of this
  // first mapping. It is taken from length after the call, which receives it by address.
  flash.UsableFlashSize = length;
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "_OxlFxmMapAndIdFlash: Get Flash ID & Size\n");
  UINT32 size = 0;
  UINT16 id = 0;
  _OxlGetFlashIdAndSize(handle, &size, &id);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "_OxlFxmMapAndIdFlash: UnMapping Flash\n");
  unmapFlash(handle);
  // ActualFlashSize keeps the full size of the part, while the mapping is capped. A 128 KB part
  // gives an actual size of 0x20000 and a request for 0x10000.
  flash.ActualFlashSize = size;
  length = size < kFlashMaxSize ? size : kFlashMaxSize;
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "_OxlFxmMapAndIdFlash: ReMapping Flash for size %d\n",
                      static_cast<int>(length));
  mapped = nullptr;
  // A detected size of 0 skips the mapping, since there is nothing to map. That case and a failed
  // mapping both clear the id and the usable size, while the method still returns success.
  if (length != 0 && OxlMmapAddress(&mapped, flash.FlashAddress, &length) == OXL_SUCCESS && mapped != nullptr) {
    flash.MappedFlashAddress = mapped;
    flash.FlashWritePercentage = 0;
    flash.FlashId = id;
    flash.UsableFlashSize = length;
  } else {
    flash.FlashId = 0;
    flash.UsableFlashSize = 0;
  }
  return OXL_SUCCESS;
}

// ---- Lifecycle

OXL_STATUS _OxlFxmInitializeAdapter(OXL_DEVICE_LOCATION location, void* deviceRecord, OXL_ADAPTER_HANDLE* handle,
                                    UINT32 initFlags) {
  _OxlFxmTraceEntry(__func__);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "  DeviceInfo      = 0x%p\n", deviceRecord);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "  Handle          = 0x%p\n", static_cast<void*>(handle));
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "  InitFlags       = 0x%08X\n", initFlags);
  if (handle == nullptr || deviceRecord == nullptr) return OXL_BAD_PARAMETER;
  OXL_ADAPTER_HANDLE adapter = *handle;
  if (adapter == nullptr) return OxlInvalidHandleStatus();
  const auto* device = static_cast<const OXL_DEVICE*>(deviceRecord);

  auto* fxn = static_cast<OXL_FXN_INTERFACE*>(
      _OxlAllocateMemory(static_cast<UINT32>(sizeof(OXL_FXN_INTERFACE)), __FILE__, __LINE__));
  if (fxn == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  // Zeroing sets the starting state the other methods rely on: an EepromSize of 0 means not
  // probed, and AdapterStarted and HardwareResetDone begin as false.
  std::memset(fxn, 0, sizeof *fxn);
  adapter->AdapterInterface = fxn;

  // An unsupported device is rejected here, before its command register is changed or its
  // registers are mapped.
  if (_OxlFxmSetMacIdFromPci(adapter) != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Device not supported by fxm interface\n");
    return failOpen(adapter, OxlCode(OXL_CODE_ADAPTER_INIT_FAILED));
  }
  if ((initFlags & FXM_INIT_PCI_COMMAND) != 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Setting up PCI command register\n");
    OxlSetUpCommandRegister(&location, TRUE);
  }
  const OXL_PHYSICAL_ADDRESS csr = OxlGetMemoryResource(device, 0, 2);
  adapter->HardwarePhysicalAddress = csr;
  // A register set that is already mapped is kept. A mapping failure is not reported here, but the
  // null test below catches it.
  if (adapter->RegisterSet == nullptr && csr != 0) {
    UINT32 length = FXM_CSR_SIZE;
    void* mapped = nullptr;
    if (OxlMmapAddress(&mapped, csr, &length) == OXL_SUCCESS) adapter->RegisterSet = mapped;
  }
  // The I/O base may be 0. The open goes on without it, and the port accessors then refuse to run.
  adapter->HardwareIoAddress = static_cast<PORT_ADDR>(OxlGetMemoryResource(device, 0, 1));
  // Flash access implies EEPROM access.
  if ((initFlags & FXM_INIT_MAP_FLASH) != 0) initFlags |= FXM_INIT_EEPROM;
  // The flags are stored with the EEPROM bit already added. Flash detection and release read them
  // later from the handle.
  adapter->InitFlags = initFlags;
  if (adapter->RegisterSet == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Failed to memory map the specified TALMO/100 adapter.\n");
    return failOpen(adapter, OxlCode(OXL_CODE_ADAPTER_INIT_FAILED));
  }

  // The slots must be filled before the first CSR access, since the PHY, EEPROM and flash steps
  // below go through them.
  _OxlFxmInitAdapterFunctions(adapter, initFlags);
  std::memset(fxn->HwStats, 0, sizeof fxn->HwStats);
  _OxlFxmSetDefaultLinkSettings(adapter);
  // The Virrel marker is a PHY register, reachable only once the slots are in.
  if (OXL_MAC_TYPE virrel = _OxlFxmIsVirrel(adapter); virrel != 0) adapter->OxlMacType = virrel;

  if ((initFlags & FXM_INIT_EEPROM) != 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Getting EEPROM size (several EEPROM bit-clocks)\n");
    // Probing now saves the first EEPROM read from doing it. Without this flag the size stays 0
    // and is probed on first use.
    fxn->EepromSize = _OxlFxmProbeEepromSize(adapter);
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Adapter has %d word EEPROM.\n", static_cast<int>(fxn->EepromSize));
  }
  if ((initFlags & FXM_INIT_MAP_FLASH) != 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Detecting and mapping Flash ROM...\n");
    // Missing or unmappable flash does not fail the open, and the adapter then runs without it.
    if (_OxlFxmDetectFlash(adapter, device) == OXL_SUCCESS) _OxlFxmMapAndIdFlash(adapter);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "  Memory BAR = 0x%08X'%08X\n", static_cast<UINT32>(csr >> 32),
                      static_cast<UINT32>(csr));
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "  IO BAR     = 0x%04X\n", adapter->HardwareIoAddress);
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "  Flash BAR  = 0x%08X'%08X\n",
                      static_cast<UINT32>(adapter->FlashInfo.FlashAddress >> 32),
                      static_cast<UINT32>(adapter->FlashInfo.FlashAddress));

  // Rings and statistics memory are allocated only on request. _OxlFxmReleaseAdapter tests the
  // same flag to decide whether there is an adapter to stop.
  if ((initFlags & FXM_INIT_RESOURCES) != 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Allocating receive resources\n");
    OXL_STATUS status = OxlFxmAllocateReceiveResources(adapter, 0xFFFFFFFF, nullptr);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "OxlFxmInitializeAdapter failed to allocate RU resources\n");
      return failOpen(adapter, status);
    }
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Allocating transmit resources\n");
    status = OxlFxmAllocateTransmitResources(adapter, 0xFFFFFFFF, nullptr);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "OxlFxmInitializeAdapter failed to allocate CU resources\n");
      return failOpen(adapter, status);
    }
    _OxlFxmInitializeLinkSettings(adapter);
    status = _OxlFxmAllocateStatisticsArea(adapter);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "OxlFxmInitializeAdapter failed to allocate stats memory\n");
      return failOpen(adapter, status);
    }
  }
  const UINT32 largest = OxlGetMaximumContiguousAllocationSize();
  // A frame must fit into one contiguous allocation, so the smaller of the two limits applies.
  adapter->MaxPacketSize = largest < FXM_MAX_FRAME ? largest : FXM_MAX_FRAME;
  return OXL_SUCCESS;
}

// Brings the PHY and then the controller back to a known state, and leaves interrupts masked. The
// first failure of the two load commands is returned, but the later steps run all the same.
OXL_STATUS OxlFxmHardwareReset(OXL_ADAPTER_HANDLE handle) {
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Resetting the hardware\n");
  if (_OxlFxmIsIntegratedPhy(handle)) {
    const UINT8 control = _OxlFxmCsrRead8(handle, FXM_GENERAL_CONTROL);
    // The integrated PHY gets a pulse on its reset bit, 100 milliseconds set and 100 milliseconds
    // clear. Both writes use the one value read before, so the other bits of the byte stay the
    // same.
    _OxlFxmCsrWrite8(handle, FXM_GENERAL_CONTROL, static_cast<UINT8>(control | FXM_INTEGRATED_PHY_RESET));
    OxlDelayMilliseconds(100);
    _OxlFxmCsrWrite8(handle, FXM_GENERAL_CONTROL, static_cast<UINT8>(control & ~FXM_INTEGRATED_PHY_RESET));
    OxlDelayMilliseconds(100);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Resetting the PHY\n");
  OxlWritePhyRegister16(handle, kPhyControl, kPhyResetAutoneg);
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Put CU and RU into selective reset\n");
  // The selective reset comes first so that the command and receive units are stopped before the
  // full reset. Each reset is followed by 20 microseconds in which the device is not touched.
  _OxlFxmCsrWrite32(handle, FXM_PORT, FXM_PORT_SELECTIVE_RESET);
  OxlDelayMicroseconds(20);
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Write the software reset port command to CSR register\n");
  _OxlFxmCsrWrite32(handle, FXM_PORT, FXM_PORT_SOFTWARE_RESET);
  OxlDelayMicroseconds(20);
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Issue CUC load base and RUC load base commands\n");
  // The pointer argument is 0, so _OxlFxmCsrIssueCommand leaves the pointer register alone and
  // writes only the command byte.
  OXL_STATUS status = _OxlFxmCsrIssueCommand(handle, FXM_SCB_CU_LOAD_BASE, 0);
  status = firstFailure(status, _OxlFxmCsrIssueCommand(handle, FXM_SCB_RU_LOAD_BASE, 0));
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Setup MDI/MDI-X mode\n");
  _OxlIQfrbInitMdiX(handle);
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Mask off interrupts - they were enabled after reset\n");
  // The software reset leaves interrupts enabled, so this has to come after it. An earlier call
  // would be undone.
  OxlFxmSetInterrupts(handle, FALSE);
  fxn->LoopbackMode = OXL_LOOPBACK_MODE_NONE;
  // OxlFxmStartAdapter tests this flag and so does not repeat a reset that was already done.
  fxn->HardwareResetDone = TRUE;
  return status;
}

OXL_STATUS OxlFxmStartAdapter(OXL_ADAPTER_HANDLE handle) {
  _OxlFxmTraceEntry(__func__);
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  // A second start on a running adapter returns success without touching the device.
  if (fxn->AdapterStarted) return OXL_SUCCESS;
  _OxlFxmSetConfigDefaults(handle);
  // The reset runs only when none has been done since the open. OxlFxmStopAdapter leaves the flag
  // set, so a plain stop and start does not reset again.
  if (!fxn->HardwareResetDone) OxlFxmHardwareReset(handle);
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Setup transmit and receive structures\n");
  _OxlFxmSetupTransmitStructures(handle);
  _OxlFxmSetupReceiveStructures(handle);
  OXL_STATUS status = OXL_SUCCESS;
  // The first command block is issued only to an idle command unit. If the unit is busy, the step
  // is skipped and the start goes on with a success status.
  if (FXM_SCB_STATUS_BITS{_OxlFxmCsrRead8(handle, FXM_SCB_STATUS)}.commandUnit() == 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Command unit is idle, issue first CB\n");
    status = _OxlFxmIssueFirstCb(handle);
    if (status != OXL_SUCCESS) OxlMaskedDebugPrint(OXL_DEBUG_RESET, "_OxlFxmIssueFirstCb failed.\n");
  }
  if (status == OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Reading MAC address\n");
    UINT8 address[6] = {};
    status = OxlReadAdapterMacAddress(handle, address);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(OXL_DEBUG_RESET, "OxlFxmStartAdapter: OxlReadAdapterMacAddress failed.\n");
    } else {
      // The device learns its address through a command block built from the bytes just read. The
      // configuration follows only if that block succeeds, and the status of the last step that
      // ran is returned.
      status = _OxlFxmExecuteCb(handle, address, sizeof address, _OxlFxmSetupMacAddress);
      if (status != OXL_SUCCESS)
        OxlMaskedDebugPrint(OXL_DEBUG_RESET, "_OxlFxmSetupMacAddress failed.\n");
      else
        status = _OxlFxmConfigure(handle);
    }
  }
  fxn->AdapterStarted = TRUE;
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Clearing adapter stats\n");
  OxlFxmClearAdapterStatistics(handle);
  return status;
}

OXL_STATUS OxlFxmStopAdapter(OXL_ADAPTER_HANDLE handle) {
  _OxlFxmTraceEntry(__func__);
  OXL_FXN_INTERFACE* fxn = _OxlFxmInterface(handle);
  if (fxn == nullptr) return OxlInvalidHandleStatus();
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Updating stats one last time\n");
  // The counters are fetched while the units are still enabled, before the calls below disable
  // them.
  OxlFxmUpdateTxRxStatistics(handle, TRUE, TRUE);
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Disabling transmitter, receiver, and interrupts\n");
  OxlFxmSetReceiveUnit(handle, FALSE);
  OxlFxmSetTransmitUnit(handle, FALSE);
  OxlFxmSetInterrupts(handle, FALSE);
  // Clearing these flags lets OxlFxmStartAdapter run its whole sequence again, as it returns early
  // while AdapterStarted is set.
  fxn->ReceiveUnitRunning = FALSE;
  fxn->CommandUnitRunning = FALSE;
  fxn->AdapterStarted = FALSE;
  return OXL_SUCCESS;
}

OXL_STATUS OxlFxmResetAdapter(OXL_ADAPTER_HANDLE handle) {
  _OxlFxmTraceEntry(__func__);
  if (_OxlFxmInterface(handle) == nullptr) return OxlInvalidHandleStatus();
  // The adapter is stopped before the reset, and its statistics area is replaced between reset and
  // start, while it is not running. Each step runs even after a failure, and the first error is
  // the one returned.
  OXL_STATUS status = OxlFxmStopAdapter(handle);
  status = firstFailure(status, OxlFxmHardwareReset(handle));
  _OxlFxmFreeStatisticsArea(handle);
  status = firstFailure(status, _OxlFxmAllocateStatisticsArea(handle));
  status = firstFailure(status, OxlFxmStartAdapter(handle));
  // Interrupts are masked on return whatever the start did, so the caller must enable them again
  // if it needs them.
  OxlFxmSetInterrupts(handle, FALSE);
  return status;
}

OXL_STATUS _OxlFxmReleaseAdapter(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "_OxlFxmReleaseAdapter: Begin ");
  if (_OxlFxmInterface(handle) != nullptr) {
    // An adapter opened without resources has no rings to stop, so the PHY reset and the stop are
    // skipped and only teardown runs.
    if ((handle->InitFlags & FXM_INIT_RESOURCES) != 0) {
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Reset the PHY\n");
      OxlWritePhyRegister16(handle, kPhyControl, kPhyReset);
      OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "Stopping the adapter\n");
      OxlFxmStopAdapter(handle);
    }
    // This clears the AdapterInterface pointer, so a second release finds no family block and does
    // nothing but print.
    teardown(handle);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_RELEASE, "_OxlFxmReleaseAdapter: End ");
  return OXL_SUCCESS;
}
