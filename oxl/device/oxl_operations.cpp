/*
 * Carries out the adapter operations that need more than a plain call into the module: it tests
 * the handle, calls the module's slot through OxlCallSlot, then acts on the status. Depending on
 * the operation, that means a user callback, a delay, a generic fallback when the module answers
 * "not implemented", or an update of the record. The record behind the handle carries the state
 * from call to call: event callbacks, reset delay, flash ownership and enabled offloads. DMA
 * memory goes to the Linux layer instead of a slot, and the PCI command register is reached by
 * location, without a handle.
 */
#include "oxl/device/oxl_operations.h"

#include "oxl/device/oxl_flash_chips.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_linux_adapter.h"
#include "oxl/os/oxl_bytes.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_pci.h"

namespace {

using T = OXL_NDI_FUNCTION_TABLE;

constexpr UINT32 kEventMask = OXL_DEBUG_ENTRY | OXL_DEBUG_RESET;
// Dword 1 of PCI configuration space holds the command register in its low two bytes and the
// status register in its high two.
constexpr UINT32 kPciCommandDword = 1;
constexpr UINT32 kPciCommandBytes = 0x3;
constexpr UINT32 kPciCommandIoSpace = 0x1;
// Memory space decoding (0x2) and bus mastering (0x4), as PCI defines the command bits.
constexpr UINT32 kPciCommandMemoryAndMaster = 0x6;
constexpr UINT32 kPartNumberHighWord = 8;
constexpr UINT32 kPartNumberLowWord = 9;
// Three 16-bit words make the six bytes of a MAC address, kept in EEPROM words 0 to 2.
constexpr UINT32 kMacAddressWords = 3;

// This one status means that the module has no answer of its own; the fallbacks below run for it
// and for no other failure.
bool notImplemented(OXL_STATUS status) { return status == OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED); }

// Runs the callback on the calling thread, so the operation does not return until the callback
// does. The index is not tested here: callers pass an OXL_EVENT_ constant. An event without a
// callback is skipped without a debug line.
void raiseEvent(OXL_ADAPTER_HANDLE handle, UINT32 event, const char* line) {
  const OXL_EVENT_CALLBACK_STRUCTURE& entry = handle->EventCallbacks[event];
  if (entry.Callback == nullptr) return;
  OxlMaskedDebugPrint(kEventMask, "%s", line);
  entry.Callback(entry.Context);
}

// A slot whose success raises a user event.
template <auto Slot, typename... Args>
OXL_STATUS runWithEvent(OXL_ADAPTER_HANDLE handle, UINT32 event, Args... args) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  OXL_STATUS status = OxlCallSlot<Slot>(handle, args...);
  if (status == OXL_SUCCESS) raiseEvent(handle, event, "Calling user-registered start event callback.\n");
  return status;
}

// A flash query: the module's answer unless it has none, else the record's
// value and the lookup status of the record's id.
template <auto Slot, typename Value, typename Fallback>
OXL_STATUS flashQuery(OXL_ADAPTER_HANDLE handle, Value* out, Fallback fallback) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  // Tested before the slot runs, because the fallbacks write through this pointer without a test
  // of their own.
  if (out == nullptr) return OXL_BAD_PARAMETER;
  OXL_STATUS status = OxlCallSlot<Slot>(handle, out);
  if (!notImplemented(status)) return status;
  // The lookup uses the flash id already in the record, and the fallback decides what its status
  // means: the id and size queries return it as it is, while the structure query turns most
  // outcomes into success.
  return fallback(_OxlLookupFlashChipIdAndStatus(handle->FlashInfo.FlashId, nullptr));
}

// An EEPROM operation: the handle and output tests, then the module's answer
// unless it has none.
template <auto Slot, typename Fallback, typename... Args>
OXL_STATUS eepromFallback(OXL_ADAPTER_HANDLE handle, bool missingPointer, Fallback fallback, Args... args) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  // The caller works out missingPointer, since the output's place among the arguments differs from
  // slot to slot. A bad handle is reported ahead of a missing pointer.
  if (missingPointer) return OXL_BAD_PARAMETER;
  OXL_STATUS status = OxlCallSlot<Slot>(handle, args...);
  // Another failure goes straight back, so the generic code does not touch the EEPROM after a
  // module has tried and failed. The fallback runs before this returns, which keeps the locals it
  // captures by reference alive.
  return notImplemented(status) ? fallback() : status;
}

// The remembered line of the previous DMA allocation, so a loop of
// allocations names its caller once.
UINT32 g_lastDmaAllocationLine = 0;

}  // namespace

OXL_STATUS OxlRegisterEventCallback(OXL_ADAPTER_HANDLE handle, OXL_TIMER_CALLBACK callback, UINT32 event,
                                    void* context) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (callback == nullptr || event >= OXL_EVENT_COUNT) return OXL_BAD_PARAMETER;
  // Each event has one entry, so a second registration replaces the first. The context pointer is
  // stored as given and must stay usable until the entry is replaced or unregistered.
  handle->EventCallbacks[event] = {callback, context};
  return OXL_SUCCESS;
}

OXL_STATUS OxlUnregisterEventCallback(OXL_ADAPTER_HANDLE handle, UINT32 event) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (event >= OXL_EVENT_COUNT) return OXL_BAD_PARAMETER;
  // Clearing the callback is what turns the event off, as raiseEvent skips a null one.
  // Unregistering an event that has no callback also succeeds.
  handle->EventCallbacks[event] = {nullptr, nullptr};
  return OXL_SUCCESS;
}

OXL_STATUS OxlSetResetDelay(OXL_ADAPTER_HANDLE handle, UINT32 milliseconds) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  // Takes effect from the next reset of the adapter, the PHY or the link, each of which reads the
  // value when it waits.
  handle->ResetDelay = milliseconds;
  return OXL_SUCCESS;
}

OXL_STATUS OxlStartAdapter(OXL_ADAPTER_HANDLE handle) {
  return runWithEvent<&T::OxlFuncStartAdapter>(handle, OXL_EVENT_START);
}

// The event is raised for switching off as well as on, and the callback receives only its context,
// so it is not told which of the two happened.
OXL_STATUS OxlSetTransmitUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  return runWithEvent<&T::OxlFuncSetTransmitUnit>(handle, OXL_EVENT_TRANSMIT_UNIT, enable);
}

OXL_STATUS OxlSetReceiveUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  return runWithEvent<&T::OxlFuncSetReceiveUnit>(handle, OXL_EVENT_RECEIVE_UNIT, enable);
}

OXL_STATUS OxlResetAdapter(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(kEventMask, "Entering OxlResetAdapter\n");
  OXL_STATUS status = OxlInvalidHandleStatus();
  if (OXL_IS_HANDLE_VALID(handle)) {
    status = OxlCallSlot<&T::OxlFuncResetAdapter>(handle);
    // The callback runs before the delay below, so it must not count on the hardware having
    // settled.
    if (status == OXL_SUCCESS) raiseEvent(handle, OXL_EVENT_RESET, "Calling user-registered reset event callback.\n");
    // The hardware needs the delay after a reset attempt too.
    OxlDelayMilliseconds(handle->ResetDelay);
  }
  OxlMaskedDebugPrint(kEventMask, "OxlResetAdapter completed\n");
  return status;
}

OXL_STATUS OxlResetPhy(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(kEventMask, "Entering OxlResetPhy\n");
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  OXL_STATUS status = OxlCallSlot<&T::OxlFuncResetPhy>(handle);
  // Unlike the adapter reset, a failed PHY reset returns at once, without the delay or the
  // completion line.
  if (status != OXL_SUCCESS) return status;
  OxlDelayMilliseconds(handle->ResetDelay);
  OxlMaskedDebugPrint(kEventMask, "OxlResetPhy completed\n");
  return OXL_SUCCESS;
}

OXL_STATUS OxlResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY | OXL_DEBUG_LINK, "Entering OxlResetLink\n");
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  OXL_STATUS status = OxlCallSlot<&T::OxlFuncResetLink>(handle, settings, state);
  // The wait does not depend on the status, so a failed link reset is followed by it too. A delay
  // of 0 skips both the wait and its debug line.
  if (handle->ResetDelay != 0) {
    OxlMaskedDebugPrint(OXL_DEBUG_LINK, "Delaying %d milliseconds requested by OxlSetResetDelay\n",
                        static_cast<int>(handle->ResetDelay));
    OxlDelayMilliseconds(handle->ResetDelay);
  }
  return status;
}

OXL_STATUS OxlAcquireFlashOwnership(OXL_ADAPTER_HANDLE handle, BOOLEAN write) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering OxlAcquireFlashOwnership\n");
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  bool wantsWrite = write == TRUE;
  // Copies of the flags as they stand on entry: held is the kind asked for, other is the opposite
  // kind.
  BOOLEAN held = wantsWrite ? flash.FlashWriteOwnership : flash.FlashReadOwnership;
  BOOLEAN other = wantsWrite ? flash.FlashReadOwnership : flash.FlashWriteOwnership;
  // Ownership is not counted: a repeated acquire succeeds without calling the module, and a single
  // release ends it.
  if (held) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Warning! Trying to reacquire flash ownership!\n");
    return OXL_SUCCESS;
  }
  if (other) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Warning! Trying to reacquire flash ownership!\n");
    // Read and write ownership are separate in the module's call, so the opposite kind is given up
    // before the new one is asked for. The release clears the flags in the record itself.
    OxlReleaseFlashOwnership(handle);
  }
  OXL_STATUS status = OxlCallSlot<&T::OxlFuncAcquireFlashOwnership>(handle, write);
  // The flag is set only once the module has granted ownership, so a refused request can be tried
  // again and reaches the module.
  if (status == OXL_SUCCESS) (wantsWrite ? flash.FlashWriteOwnership : flash.FlashReadOwnership) = TRUE;
  return status;
}

OXL_STATUS OxlReleaseFlashOwnership(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Entering OxlReleaseFlashOwnership\n");
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  if (!flash.FlashReadOwnership && !flash.FlashWriteOwnership) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Warning! Trying to release flash ownership that was not acquired!\n");
    return OXL_SUCCESS;
  }
  OXL_STATUS status = OxlCallSlot<&T::OxlFuncReleaseFlashOwnership>(handle);
  // One release covers both kinds. After a failure the flags stay set, so a later release calls
  // the module again instead of stopping at the warning above.
  if (status == OXL_SUCCESS) flash.FlashReadOwnership = flash.FlashWriteOwnership = FALSE;
  return status;
}

OXL_STATUS OxlGetFlashChipId(OXL_ADAPTER_HANDLE handle, UINT16* id) {
  return flashQuery<&T::OxlFuncGetFlashChipId>(handle, id, [&](OXL_STATUS lookup) {
    *id = handle->FlashInfo.FlashId;
    // The id is handed out even when the lookup fails, so the caller can see an id that the lookup
    // does not know.
    return lookup;
  });
}

OXL_STATUS OxlGetFlashSize(OXL_ADAPTER_HANDLE handle, UINT32* size) {
  return flashQuery<&T::OxlFuncGetFlashSize>(handle, size, [&](OXL_STATUS lookup) {
    *size = handle->FlashInfo.UsableFlashSize;
    return lookup;
  });
}

OXL_STATUS OxlGetFlashInfoStructure(OXL_ADAPTER_HANDLE handle, OXL_FLASH_INFORMATION* info) {
  return flashQuery<&T::OxlFuncGetFlashInfoStructure>(handle, info, [&](OXL_STATUS lookup) {
    // Only a flash that does not exist is refused, with the output untouched. For any other lookup
    // status the record's copy is returned as a success.
    if (lookup == OxlCodeValue(OXL_CODE_FLASH_DOES_NOT_EXIST)) return lookup;
    *info = handle->FlashInfo;
    return OXL_SUCCESS;
  });
}

OXL_STATUS OxlEraseEepromImage(OXL_ADAPTER_HANDLE handle) {
  return eepromFallback<&T::OxlFuncEraseEepromImage>(handle, false, [&] {
    UINT32 words = 0;
    OxlGetEepromSize(handle, &words);
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Erasing EEPROM generically\n");
    // With no words there is nothing to erase, and the loop would report success for work that was
    // not done.
    if (words == 0) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
    // Every word is tried; the first failure is the one reported.
    OXL_STATUS first = OXL_SUCCESS;
    for (UINT32 word = 0; word < words; ++word) {
      OXL_STATUS status = OxlWriteEeprom16(handle, word, 0xFFFF);
      if (first == OXL_SUCCESS) first = status;
    }
    return first;
  });
}

OXL_STATUS OxlWriteMacAddressToEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address) {
  return eepromFallback<&T::OxlFuncWriteMacAddressToEeprom>(
      handle, address == nullptr,
      [&] {
        // Only the LAN address has a known place for the generic write; other types are left to
        // modules that implement the slot.
        if (type != OXL_MAC_ADDRESS_TYPE_LAN) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
        for (UINT32 word = 0; word < kMacAddressWords; ++word) {
          // The first byte goes into the low half: 02:11:22:33:44:55 becomes the words 0x1102,
          // 0x3322 and 0x5544.
          UINT16 value = OxlLe16(address + 2 * word);
          OXL_STATUS status = OxlWriteEeprom16(handle, word, value);
          // Stops at the first failure, so the words before it are already written and the EEPROM
          // may hold a mix of the new and the old address.
          if (status != OXL_SUCCESS) return status;
        }
        return OXL_SUCCESS;
      },
      type, address);
}

OXL_STATUS OxlReadMacAddressFromEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address) {
  return eepromFallback<&T::OxlFuncReadMacAddressFromEeprom>(
      handle, address == nullptr,
      [&] {
        if (type == OXL_MAC_ADDRESS_TYPE_SAN) return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
        if (type != OXL_MAC_ADDRESS_TYPE_LAN) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
        for (UINT32 word = 0; word < kMacAddressWords; ++word) {
          UINT16 value = 0;
          OXL_STATUS status = OxlReadEeprom16(handle, word, &value);
          if (status != OXL_SUCCESS) return status;
          // Unpacks in the order in which the write packs, so an address written generically reads
          // back the same. If a later word fails, the bytes already stored stay in the caller's
          // buffer.
          OxlPutLe16(address + 2 * word, value);
        }
        return OXL_SUCCESS;
      },
      type, address);
}

OXL_STATUS OxlReadPartNumber(OXL_ADAPTER_HANDLE handle, UINT32* number) {
  return eepromFallback<&T::OxlFuncReadPartNumber>(
      handle, number == nullptr,
      [&] {
        UINT16 word = 0;
        // The high word comes first: 0x1234 in word 8 and 0x5600 in word 9 give 0x12345600.
        OXL_STATUS status = OxlReadEeprom16(handle, kPartNumberHighWord, &word);
        *number = static_cast<UINT32>(word) << 16;
        if (status != OXL_SUCCESS) return status;
        status = OxlReadEeprom16(handle, kPartNumberLowWord, &word);
        *number |= word;
        return status;
      },
      number);
}

OXL_STATUS OxlBlinkAdapterLed(OXL_ADAPTER_HANDLE handle, UINT32 seconds, UINT32 intervalMs) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  OXL_STATUS status = OxlCallSlot<&T::OxlFuncBlinkAdapterLed>(handle, seconds, intervalMs);
  if (!notImplemented(status)) return status;
  // An interval of 0 would never advance the waited time, and the loop below would not end. The
  // LED is switched off, and the status says that no blinking was done.
  if (seconds == 0 || intervalMs == 0) {
    OxlToggleAdapterLed(handle, FALSE);
    return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  }
  // Counted wide, so a long blink does not wrap into a short one.
  const UINT64 total = static_cast<UINT64>(seconds) * 1000;
  UINT64 waited = 0;
  // Blocks the caller for whole intervals, starting with the LED off. One second at 400 ms takes
  // three steps (off, on, off) and 1200 ms, because the total is tested only before each step.
  for (UINT64 step = 0; waited < total; ++step) {
    OxlToggleAdapterLed(handle, (step & 1) != 0 ? TRUE : FALSE);
    OxlDelayMilliseconds(intervalMs);
    waited += intervalMs;
  }
  OxlToggleAdapterLed(handle, FALSE);
  return OXL_SUCCESS;
}

OXL_STATUS OxlSetOffloadMode(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES mode) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  OXL_OFFLOAD_INFORMATION& offload = handle->OffloadInfo;
  // Nothing to change: either no offload is asked for and none is supported, or the mode is
  // already the enabled one. The module is not called.
  if ((mode == 0 && offload.SupportedOffload == 0) || mode == offload.EnabledOffload) return OXL_SUCCESS;
  // Each requested bit must be a supported one: with 0x5 supported, a mode of 0x6 leaves 0x2 over
  // and is refused before the module sees it.
  if ((mode & ~offload.SupportedOffload) != 0) return OXL_BAD_PARAMETER;
  OXL_STATUS status = OxlCallSlot<&T::OxlFuncSetOffloadMode>(handle, mode);
  // A failure records no offloads at all, not the previous mode, so asking for the earlier mode
  // again reaches the module instead of returning early above.
  offload.EnabledOffload = status == OXL_SUCCESS ? mode : OXL_OFFLOAD_NONE;
  return status;
}

OXL_STATUS OxlSetHwDceArbiterConfiguration(OXL_ADAPTER_HANDLE handle, BOOLEAN enable, UINT32* configuration) {
  if (!OXL_IS_HANDLE_VALID(handle) || configuration == nullptr) return OXL_BAD_PARAMETER;
  OXL_STATUS status = OxlCallSlot<&T::OxlFuncSetHwDceArbiterConfiguration>(handle, enable, configuration);
  if (status != OXL_SUCCESS) return status;
  // Only the DBC bit follows the arbiter; the other enabled offloads stay.
  OXL_OFFLOAD_CAPABILITIES enabled = handle->OffloadInfo.EnabledOffload;
  // The arbiter is already configured here, so the result of the offload change does not alter the
  // status returned.
  OxlSetOffloadMode(handle, enable == TRUE ? enabled | OXL_OFFLOAD_DBC : enabled & ~OXL_OFFLOAD_DBC);
  return OXL_SUCCESS;
}

void* _OxlAllocateDeviceDmaMemory(OXL_ADAPTER_HANDLE handle, UINT32 bytes, UINT32 alignment,
                                  OXL_PHYSICAL_ADDRESS* physical, const char* file, UINT32 line) {
  if (handle == nullptr) return nullptr;
  if (line != g_lastDmaAllocationLine) {
    OxlMaskedDebugPrint(OXL_DEBUG_DMA, "Device DMA memory allocation called from file %s line %d\n",
                        file != nullptr ? file : "", static_cast<int>(line));
    g_lastDmaAllocationLine = line;
  }
  OXL_PHYSICAL_ADDRESS local = 0;
  // The debug line below prints the physical address, so a local takes its place when the caller
  // does not want it.
  OXL_PHYSICAL_ADDRESS* out = physical != nullptr ? physical : &local;
  void* address = _OxlAllocateMemoryNonPagedOs(handle, bytes, alignment, out);
  if (address == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_DMA, "Allocation failed\n");
    return nullptr;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_DMA, "Physical: 0x%08x'%08x, Virtual: 0x%p, bytes: %d, Alignment: %d",
                      static_cast<UINT32>(*out >> 32), static_cast<UINT32>(*out), address, static_cast<int>(bytes),
                      static_cast<int>(alignment));
  return address;
}

void _OxlFreeDeviceDmaMemory(OXL_ADAPTER_HANDLE handle, void* address, const char* file, UINT32 line) {
  if (handle == nullptr || address == nullptr) return;
  OxlMaskedDebugPrint(OXL_DEBUG_DMA, "File %s, Line %d, Freeing virtual address %p\n", file != nullptr ? file : "",
                      static_cast<int>(line), address);
  _OxlFreeMemoryNonPagedOs(handle, address);
}

OXL_STATUS OxlSetUpCommandRegister(OXL_DEVICE_LOCATION* location, BOOLEAN enableIo) {
  if (location == nullptr) return OXL_BAD_PARAMETER;
  UINT32 command = 0;
  // A value that could not be read is not written back: it would clear bits.
  OXL_STATUS status = OxlReadPciConfigVariable(*location, kPciCommandDword, kPciCommandBytes, &command);
  if (status != OXL_SUCCESS) return status;
  // Bits are only added: with enableIo FALSE, a command of 0x0001 becomes 0x0007 and keeps its I/O
  // bit. A register that already has all the wanted bits is not written.
  UINT32 wanted = command | kPciCommandMemoryAndMaster | (enableIo == TRUE ? kPciCommandIoSpace : 0);
  if (wanted == command) return OXL_SUCCESS;
  OxlMaskedDebugPrint(OXL_DEBUG_PCI | OXL_DEBUG_ADAPTER_INIT, "Updating PCI command register to %04X.\n", wanted);
  return OxlWritePciConfigVariable(*location, kPciCommandDword, kPciCommandBytes, wanted);
}
