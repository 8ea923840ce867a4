/*
 * Finds, maps, reads, erases and writes the adapter's flash, choosing its way by the programming
 * mode. In protected mode modules go through admin-queue commands under NVM ownership, and each
 * write or erase is confirmed by an event from the receive queue; in the other modes single
 * locations are reached by bit-banging the serial pins under a request and grant. Start-up has an
 * order: the physical address is stored first, then the flash is identified and mapped, and the
 * size queries and mapped reads rely on that mapping. Image updates split a combined image into
 * modules and update them one by one.
 */
#include "oxl/adapters/module5/qfe_flash.h"

#include <algorithm>
#include <cstring>

#include "oxl/adapters/module5/qfe_adminq_cmd.h"
#include "oxl/adapters/module5/qfe_i.h"
#include "oxl/adapters/module5/qfe_nvm.h"
#include "oxl/device/oxl_flash_chips.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_parallel_flash.h"
#include "oxl/device/oxl_serial_flash.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"

namespace {

constexpr UINT32 kFlashMask = OXL_DEBUG_FLASH;
constexpr UINT32 kWindowMask = OXL_DEBUG_FLASH | OXL_DEBUG_ADAPTER_INIT;
constexpr UINT32 kEventMask = OXL_DEBUG_EEPROM | OXL_DEBUG_FLASH;
// 200000 ms in steps of 100 ms is 2000 waits, so a completion is awaited for about 200 s.
constexpr UINT32 kEventWaitMs = 100;
constexpr UINT32 kUpdateWaitMs = 200000;

// The BAR control register.
struct BarControl {
  UINT32 raw;
  constexpr bool windowPresent() const { return (raw >> 3 & 1) != 0; }
  // The two-bit field at bits 4 and 5 must equal 1 for the high window; its three other values
  // select the low one.
  constexpr bool highWindow() const { return (raw >> 4 & 3) == 1; }
  // The three-bit field doubles the size at each step: 0 gives 64 KB, 3 gives 0x80000 (512 KB) and
  // 7 gives 0x800000 (8 MB).
  constexpr UINT32 windowSize() const { return 0x10000u << (raw >> 6 & 7); }
};
// Offsets of the two possible flash windows from the adapter's physical base address.
constexpr UINT64 kHighWindow = 0x800000;
constexpr UINT64 kLowWindow = 0x400000;

// The flash control register.
struct FlashControl {
  UINT32 raw;
  // Bit 31 must be set while bits 30 and 27 are clear: 0x80000000 is ready, 0xC0000000 is not.
  constexpr bool ready() const { return (raw & (1u << 31 | 1u << 30 | 1u << 27)) == 1u << 31; }
  constexpr bool readDone() const { return (raw >> 30 & 1) != 0; }
  constexpr bool writeDone() const { return (raw >> 31 & 1) != 0; }
};
// An address takes the low 24 bits of the control word. The read and write commands lie above
// them, so joining the two with OR disturbs neither.
constexpr UINT32 kControlAddressMask = 0xFFFFFF;
constexpr UINT32 kControlRead = 0x04000000;
constexpr UINT32 kControlWrite = 0x05000000;
// Poll bounds for one control-register operation: 100 x 5 us (0.5 ms) to become ready, 100 x 20 us
// (2 ms) for a read, 200 x 20 us (4 ms) for a write.
constexpr UINT32 kReadyPolls = 100;
constexpr UINT32 kReadyPollUs = 5;
constexpr UINT32 kReadPolls = 100;
constexpr UINT32 kWritePolls = 200;
constexpr UINT32 kDonePollUs = 20;

constexpr UINT32 kGrantPolls = 10;
constexpr UINT32 kGrantPollUs = 10;
constexpr UINT32 kBusyPollMs = 10;
constexpr UINT32 kErasePolls = 40000;  // 400 s
// The unprotected busy wait keeps to the erase's bound.
constexpr UINT32 kBusyPolls = kErasePolls;
constexpr UINT32 kEraseTries = 10;
constexpr UINT32 kProgressEvery = 10000;
// With a 100 ms pause per poll this also comes to about 200 s, the same bound as for a write's
// completion.
constexpr UINT32 kModuleEventPolls = 2000;
// Ownership is refreshed when less than this much global-timer time is left.
constexpr INT64 kOwnershipMargin = 200000;

// The module table of the layout: the shadow-RAM word of each supported
// module's pointer (module 0 starts at offset 0).
constexpr UINT8 kNoPointer = 0xFF;
// Indexed by the OXL_FLASH_MODULES value, so its order must follow that enumeration. Entry 3 is 9:
// module 3's pointer is in shadow-RAM word 9.
constexpr UINT8 kModulePointers[] = {0, 3, 4, 9, 7, 14, 15, 5, 12, 11, kNoPointer, 61, kNoPointer, 64, 70};
// The shadow-RAM words that give the free areas' sizes in 4 KB pages.
constexpr UINT16 kFreeAreaSizeWords[] = {65, 71, 69, 67};

qfe_hw* hwOf(OXL_ADAPTER_HANDLE adapter) { return _OxlQfeHw(adapter); }

// Each mode other than OXL_PROTECTED_FLASH_MODE counts as unprotected, including one added later.
bool unprotected(OXL_ADAPTER_HANDLE adapter) {
  return _OxlQfeGetFlashProgrammingMode(adapter) != OXL_PROTECTED_FLASH_MODE;
}

bool mapped(OXL_ADAPTER_HANDLE adapter) { return adapter->FlashInfo.MappedFlashAddress != nullptr; }

OXL_STATUS readFailed() { return OxlCode(OXL_CODE_FLASH_READ_FAILED); }
OXL_STATUS writeFailed() { return OxlCode(OXL_CODE_FLASH_WRITE_FAILED); }

bool controlReady(qfe_hw* hw) {
  for (UINT32 poll = 0; poll < kReadyPolls; ++poll) {
    if (FlashControl{qfe_rd32(hw, QFE_GLNVM_FLASHCTL)}.ready()) return true;
    qfe_usec_delay(kReadyPollUs);
  }
  return false;
}

// Logs a module operation's failure and hands it back.
OXL_STATUS failed(const char* name, OXL_STATUS status) {
  OxlMaskedDebugPrint(kFlashMask, "Error: %s returned %x", name, status);
  return status;
}

// The difference is taken in signed 64 bits, so a timer already past the timeout gives a negative
// number and counts as running out; unsigned it would wrap to a huge remainder. With timeout
// 1000000 and timer 850000, 150000 is left, which is under the margin.
bool ownershipRunningOut(qfe_hw* hw) {
  return static_cast<INT64>(hw->nvm.hw_semaphore_timeout) - static_cast<INT64>(qfe_rd32(hw, QFE_GLVFGEN_TIMER)) <
         kOwnershipMargin;
}

// The free area a module is staged in before it is written.
OXL_FLASH_MODULES stagingAreaOf(OXL_FLASH_MODULES module) {
  // Both range tests rely on the enumeration's order. A module in neither range gets
  // OXL_FLASH_MODULE_COUNT, which is no area, so the size lookup in _OxlQfeEraseFlashModule
  // refuses it.
  if (module >= OXL_FLASH_MODULE_PCIE_ANALOG && module <= OXL_FLASH_MODULE_EMP_SETTINGS)
    return OXL_FLASH_MODULE_2ND_FREE_AREA;
  if (module >= OXL_FLASH_MODULE_OPTION_ROM && module <= OXL_FLASH_MODULE_EMP_IMAGE)
    return OXL_FLASH_MODULE_1ST_FREE_AREA;
  return OXL_FLASH_MODULE_COUNT;
}

// The top bit marks a pointer counted in 4 KB units: 0x8012 becomes 0x12 << 12 = 0x12000. Without
// that bit the value is taken as it stands, so 0x1234 stays 0x1234.
UINT32 pointedOffset(UINT16 word) { return (word & 0x8000) != 0 ? UINT32{word & 0x7FFFu} << 12 : word; }

// Updates the supported modules in enumeration order and stops at the first failure. Modules
// written before that point keep their new content; nothing is rolled back.
OXL_STATUS updateModules(OXL_ADAPTER_HANDLE adapter, UINT8* image, UINT32 size, OXL_WRITE_FLASH_CALLBACK progress,
                         bool withShadowRam) {
  for (UINT32 n = 0; n < OXL_FLASH_MODULE_PROGRAMMABLE_COUNT; ++n) {
    const auto module = static_cast<OXL_FLASH_MODULES>(n);
    if (!_OxlQfeIsFlashModuleSupported(adapter, module)) continue;
    if (module == OXL_FLASH_MODULE_SHADOW_RAM && !withShadowRam) continue;
    UINT8* data = nullptr;
    UINT32 length = 0;
    OXL_STATUS status = _OxlQfeGetModuleFromComboImage(adapter, module, image, size, &data, &length);
    // Offset 0 hands the module's data over directly, so _OxlQfeUpdateFlashModule neither
    // allocates a work copy nor reads the old content.
    if (status == OXL_SUCCESS) status = _OxlQfeUpdateFlashModule(adapter, module, 0, data, length);
    // Reported before the status is examined, so a failing module is reported too. As n stays
    // below the count, the value does not reach 100.
    if (progress != nullptr) progress(100 * n / OXL_FLASH_MODULE_PROGRAMMABLE_COUNT);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(kFlashMask, "Error: Problem updating module %x", n);
      return status;
    }
  }
  return OXL_SUCCESS;
}

}  // namespace

// Takes events off the receive queue until one matches the write by module pointer, offset and
// length. Events that do not match are consumed and dropped. The three values must therefore be
// exactly those given to the update command, with offset and length in bytes.
OXL_STATUS _OxlQfeWaitForNvmUpdateCompletion(OXL_ADAPTER_HANDLE adapter, UINT8 modulePointer, UINT32 offset,
                                             UINT16 length) {
  qfe_hw* hw = hwOf(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  // Every round counts: besides the waits, as many other events as there
  // are waits, so a firmware that keeps sending them cannot hold it open.
  constexpr UINT32 kRounds = 2 * (kUpdateWaitMs / kEventWaitMs);
  UINT32 elapsed = 0;
  UINT32 rounds = 0;
  UINT16 pending = 0;
  // A `continue` in a do-while goes to the condition at the bottom, so skipped events count as
  // rounds as well. They do not sleep, so they add nothing to `elapsed`. Once the time is used up
  // the loop goes on just while events are still pending, up to the round bound.
  do {
    qfe_arq_event_info event{};
    const qfe_status_code status = qfe_clean_arq_element(hw, &event, &pending);
    if (status == QFE_SUCCESS) {
      if (event.desc.opcode != qfe_aqc_opc_nvm_update) continue;
      const auto done = qfe_aq_get_params<qfe_aqc_nvm_update>(event.desc);
      if (done.module_pointer != modulePointer || done.offset != offset || done.length != length) continue;
      // The event's return value is the write's own result, as an erase's is.
      if (event.desc.retval == 0) return OXL_SUCCESS;
      OxlMaskedDebugPrint(kEventMask, "%s - NVM update failed with %x", "_OxlQfeWaitForNvmUpdateCompletion",
                          static_cast<UINT32>(event.desc.retval));
      return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
    }
    // Another queue error counts against the wait as no work does, so a
    // queue that keeps failing ends it too.
    if (status != QFE_ERR_ADMIN_QUEUE_NO_WORK)
      OxlMaskedDebugPrint(kEventMask, "%s - error on AQ %x", "_OxlQfeWaitForNvmUpdateCompletion",
                          static_cast<UINT32>(status));
    qfe_msec_delay(kEventWaitMs);
    elapsed += kEventWaitMs;
  } while ((pending != 0 || elapsed < kUpdateWaitMs) && ++rounds < kRounds);
  return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
}

// ---- Start-up

OXL_STATUS _OxlQfeStoreFlashAddress(OXL_ADAPTER_HANDLE adapter) {
  qfe_hw* hw = hwOf(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  const BarControl control{qfe_rd32(hw, QFE_GLGEN_BAR_CONTROL)};
  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  // Address 0 means "no flash" to the code that follows: _OxlQfeMapAndIdFlash and the size query
  // both answer that the flash does not exist.
  flash.FlashAddress = 0;
  // In unprotected mode an address is stored even when the register shows no window; in protected
  // mode the window bit decides.
  if (control.windowPresent() || unprotected(adapter))
    flash.FlashAddress = adapter->HardwarePhysicalAddress + (control.highWindow() ? kHighWindow : kLowWindow);
  OxlMaskedDebugPrint(kWindowMask, "Flash Physical Address: %08X'%08X", static_cast<UINT32>(flash.FlashAddress >> 32),
                      static_cast<UINT32>(flash.FlashAddress));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeSetFlashDetectRegisters(OXL_ADAPTER_HANDLE adapter) {
  if (adapter == nullptr) return OXL_BAD_PARAMETER;
  OXL_SERIAL_FLASH_OFFSETS& pins = adapter->FlashInfo.SerialFlashOffsets;
  pins.FlashClockRegister = {QFE_GLNVM_FLA, QFE_GLNVM_FLA_CLOCK, QFE_GLNVM_FLA_SELECT};
  pins.FlashDataRegister = {QFE_GLNVM_FLA, QFE_GLNVM_FLA_DATA_IN, QFE_GLNVM_FLA_DATA_OUT, 3};
  // The serial-flash code gets its pins and these two hooks from the adapter record, so the record
  // must be filled before that code is used on this adapter.
  pins._OxlEnableSerialFlashInterface = _OxlQfeSerialFlashEnableBitInterface;
  pins._OxlDisableSerialFlashInterface = _OxlQfeSerialFlashDisableBitInterface;
  return OXL_SUCCESS;
}

// Needs the address left by _OxlQfeStoreFlashAddress. A second call finds the mapping in place and
// returns at once, without identifying the chip again.
OXL_STATUS _OxlQfeMapAndIdFlash(OXL_ADAPTER_HANDLE adapter) {
  qfe_hw* hw = hwOf(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  if (mapped(adapter)) return OXL_SUCCESS;
  OxlMaskedDebugPrint(kWindowMask, "Flash Address: %08X'%08X", static_cast<UINT32>(flash.FlashAddress >> 32),
                      static_cast<UINT32>(flash.FlashAddress));
  if (flash.FlashAddress == 0) return OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST);

  if (unprotected(adapter)) {
    _OxlSerialGetFlashInformation(adapter);
    OxlMaskedDebugPrint(kWindowMask, "Flash ID: %04X Size: %08X; read using the serial interface.", flash.FlashId,
                        flash.ActualFlashSize);
  } else {
    const UINT32 raw = qfe_rd32(hw, QFE_GLNVM_FLASHID);
    // The register's two low bytes are swapped to form the id: raw 0x1234 becomes 0x3412.
    UINT16 id = static_cast<UINT16>((raw & 0xFF) << 8 | (raw >> 8 & 0xFF));
    const OXL_FLASH_CHIP_INFORMATION* row = nullptr;
    _OxlGetFlashChipInformationById(&id, &row);
    // An id without a table row leaves the size as it was; if that is 0, the check below falls
    // back to the window's size.
    if (row != nullptr) _OxlSerialPopulateFlashInformation(adapter, row, row->FlashSize);
    // In this mode the chip's id is kept in FlashChipInfo, while FlashId, which
    // _OxlQfeGetFlashChipId returns, gets a fixed value.
    flash.FlashChipInfo.FlashId = id;
    OxlMaskedDebugPrint(kWindowMask, "Flash ID: %04X Size: %08X; read using the GLNVM_FLASHID register.", id,
                        flash.ActualFlashSize);
    flash.FlashId = 0xFEFE;
  }

  const UINT32 window = BarControl{qfe_rd32(hw, QFE_GLGEN_BAR_CONTROL)}.windowSize();
  UINT32 size = flash.ActualFlashSize;
  // The mapping must not reach past the window, so an unknown or larger size is cut to it: a 16 MB
  // chip behind an 8 MB window is recorded as 8 MB.
  if (size == 0 || size > window) {
    OxlMaskedDebugPrint(kWindowMask,
                        "Physical Flash size is larger than NVM setting or we could not read the real Flash size - "
                        "setting flash size to %d (Flash BAR size).",
                        static_cast<int>(window));
    size = window;
    flash.ActualFlashSize = window;
  }
  // The mapping call receives the address of a copy, so UsableFlashSize below records the size
  // asked for, whatever the call stores there.
  UINT32 length = size;
  OXL_STATUS status = OxlMmapAddress(&flash.MappedFlashAddress, flash.FlashAddress, &length);
  if (status != OXL_SUCCESS) {
    // A null mapping keeps mapped() false, so readers take their unmapped path and a later call
    // can try the mapping again.
    flash.MappedFlashAddress = nullptr;
    return status;
  }
  OxlMaskedDebugPrint(kWindowMask, "Flash was mapped.");
  flash.FlashWritePercentage = 0;
  flash.UsableFlashSize = size;
  return OXL_SUCCESS;
}

// ---- Queries and ownership

OXL_STATUS _OxlQfeGetFlashSize(OXL_ADAPTER_HANDLE adapter, UINT32* size) {
  if (size == nullptr) return OXL_BAD_PARAMETER;
  const OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  // Both the address and the mapping are required: an address alone, as start-up leaves it before
  // mapping, gives no usable size.
  if (flash.FlashAddress == 0 || flash.MappedFlashAddress == nullptr) return OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST);
  *size = flash.UsableFlashSize;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeGetFlashChipId(OXL_ADAPTER_HANDLE adapter, UINT16* id) {
  if (id == nullptr) return OXL_BAD_PARAMETER;
  if (!mapped(adapter)) return OxlCode(OXL_CODE_FLASH_NOT_MAPPED);
  *id = adapter->FlashInfo.FlashId;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeAcquireFlashOwnership(OXL_ADAPTER_HANDLE adapter, BOOLEAN write) {
  qfe_hw* hw = hwOf(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  // The unprotected modes have no firmware ownership to take, so this succeeds without touching
  // the hardware. The release makes the same test, which keeps the pair balanced as long as the
  // mode does not change between them.
  if (unprotected(adapter)) return OXL_SUCCESS;
  if (qfe_acquire_nvm(hw, write ? QFE_RESOURCE_WRITE : QFE_RESOURCE_READ) != QFE_SUCCESS)
    return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeReleaseFlashOwnership(OXL_ADAPTER_HANDLE adapter) {
  qfe_hw* hw = hwOf(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  if (!unprotected(adapter)) qfe_release_nvm(hw);
  return OXL_SUCCESS;
}

// ---- Serial access (unprotected)

OXL_STATUS _OxlQfeRequestSerialFlashAccess(OXL_ADAPTER_HANDLE adapter) {
  qfe_hw* hw = hwOf(adapter);
  if (hw == nullptr || !unprotected(adapter)) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  // qfe_modify32 takes the bits to clear, then the bits to set: here the request bit is set, and
  // the release below clears it.
  qfe_modify32(hw, QFE_GLNVM_FLA, 0, QFE_GLNVM_FLA_REQUEST);
  // The grant is polled 10 times at 10 us, so a refusal takes about 100 us.
  for (UINT32 poll = 0; poll < kGrantPolls; ++poll) {
    if (qfe_rd32(hw, QFE_GLNVM_FLA) & QFE_GLNVM_FLA_GRANT) return OXL_SUCCESS;
    qfe_usec_delay(kGrantPollUs);
  }
  return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
}

OXL_STATUS _OxlQfeReleaseSerialFlashAccess(OXL_ADAPTER_HANDLE adapter) {
  qfe_hw* hw = hwOf(adapter);
  if (hw == nullptr || !unprotected(adapter)) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  qfe_modify32(hw, QFE_GLNVM_FLA, QFE_GLNVM_FLA_REQUEST, 0);
  return OXL_SUCCESS;
}

// The opening hook installed by _OxlQfeSetFlashDetectRegisters. Access is requested before any pin
// is driven, and the clock is lowered last, so a transfer starts from a known pin state.
void _OxlQfeSerialFlashEnableBitInterface(OXL_ADAPTER_STRUCTURE* adapter) {
  _OxlQfeRequestSerialFlashAccess(adapter);
  _OxlSerialFlashSetCS(adapter, 1);
  _OxlSerialFlashSetSI(adapter, 0);
  _OxlSerialFlashLowerClock(adapter);
}

void _OxlQfeSerialFlashDisableBitInterface(OXL_ADAPTER_STRUCTURE* adapter) { _OxlQfeReleaseSerialFlashAccess(adapter); }

// The wait is what this gives its callers: it returns FALSE in every case, also when the bound of
// 40000 x 10 ms (400 s) runs out. In protected mode it does not wait at all.
BOOLEAN _OxlQfeIsFlashBusy(OXL_ADAPTER_HANDLE adapter) {
  qfe_hw* hw = hwOf(adapter);
  if (hw == nullptr || !unprotected(adapter)) return FALSE;
  // All three bits must be set for the wait to go on; a busy bit without both request and grant
  // ends it.
  constexpr UINT32 kBusyUnderGrant = QFE_GLNVM_FLA_REQUEST | QFE_GLNVM_FLA_GRANT | QFE_GLNVM_FLA_BUSY;
  for (UINT32 poll = 0; poll < kBusyPolls && (qfe_rd32(hw, QFE_GLNVM_FLA) & kBusyUnderGrant) == kBusyUnderGrant;
       ++poll)
    qfe_msec_delay(kBusyPollMs);
  return FALSE;
}

// ---- One location

OXL_STATUS _OxlQfeReadFlash(OXL_ADAPTER_HANDLE adapter, UINT32 offset, void* value, OXL_FLASH_ACCESS_LENGTH length) {
  // Three ways, tried in order: the mapping when there is one, a "not implemented" answer in
  // protected mode, and the serial pins otherwise. `value` must point to storage as wide as
  // `length` says.
  if (value == nullptr) return OXL_BAD_PARAMETER;
  if (mapped(adapter)) {
    // Lets a running serial operation finish before the mapped window is read.
    _OxlQfeIsFlashBusy(adapter);
    switch (length) {
      case OXL_FLASH_ACCESS_8_BIT:
        return OxlMemReadFlash8(adapter, offset, static_cast<UINT8*>(value));
      case OXL_FLASH_ACCESS_16_BIT:
        return OxlMemReadFlash16(adapter, offset, static_cast<UINT16*>(value));
      case OXL_FLASH_ACCESS_32_BIT:
        return OxlMemReadFlash32(adapter, offset, static_cast<UINT32*>(value));
    }
    // Reached for a length outside the three enumerators.
    return OXL_BAD_PARAMETER;
  }
  if (!unprotected(adapter)) {
    // No data moves here: ownership is taken and given back, and the answer is the same whether or
    // not it was granted.
    _OxlQfeAcquireFlashOwnership(adapter, FALSE);
    _OxlQfeReleaseFlashOwnership(adapter);
    return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  }
  if (_OxlQfeRequestSerialFlashAccess(adapter) != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kFlashMask, "FLASH bit banging read failed - FLASH access was not granted.");
    return readFailed();
  }
  switch (length) {
    case OXL_FLASH_ACCESS_8_BIT:
      return OxlSerialReadFlash8(adapter, offset, static_cast<UINT8*>(value));
    case OXL_FLASH_ACCESS_16_BIT:
      return OxlSerialReadFlash16(adapter, offset, static_cast<UINT16*>(value));
    case OXL_FLASH_ACCESS_32_BIT:
      return OxlSerialReadFlash32(adapter, offset, static_cast<UINT32*>(value));
  }
  return OXL_BAD_PARAMETER;
}

OXL_STATUS _OxlQfeWriteFlash(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT32 value,
                             OXL_FLASH_ACCESS_LENGTH length) {
  // Unlike the read, a write does not look at the mapping: it goes through the serial pins or is
  // not implemented.
  if (!unprotected(adapter)) {
    _OxlQfeAcquireFlashOwnership(adapter, TRUE);
    _OxlQfeReleaseFlashOwnership(adapter);
    return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  }
  if (_OxlQfeRequestSerialFlashAccess(adapter) != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kFlashMask, "FLASH bit banging write failed - FLASH access was not granted.");
    return writeFailed();
  }
  // This status stands when the length matches no case, so an unknown width still passes through
  // the release below.
  OXL_STATUS status = OXL_BAD_PARAMETER;
  switch (length) {
    case OXL_FLASH_ACCESS_8_BIT:
      status = OxlSerialWriteFlash8(adapter, offset, static_cast<UINT8>(value));
      break;
    case OXL_FLASH_ACCESS_16_BIT:
      status = OxlSerialWriteFlash16(adapter, offset, static_cast<UINT16>(value));
      break;
    case OXL_FLASH_ACCESS_32_BIT:
      status = OxlSerialWriteFlash32(adapter, offset, value);
      break;
  }
  _OxlQfeReleaseSerialFlashAccess(adapter);
  return status;
}

// The fixed-width forms tie the pointer's type to the length code, which the cast back from void*
// in _OxlQfeReadFlash depends on.
OXL_STATUS _OxlQfeReadFlash8(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT8* value) {
  return _OxlQfeReadFlash(adapter, offset, value, OXL_FLASH_ACCESS_8_BIT);
}
OXL_STATUS _OxlQfeReadFlash16(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT16* value) {
  return _OxlQfeReadFlash(adapter, offset, value, OXL_FLASH_ACCESS_16_BIT);
}
OXL_STATUS _OxlQfeReadFlash32(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT32* value) {
  return _OxlQfeReadFlash(adapter, offset, value, OXL_FLASH_ACCESS_32_BIT);
}
// The value is widened to 32 bits here and narrowed again just before the serial write, so nothing
// is lost on the way.
OXL_STATUS _OxlQfeWriteFlash8(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT8 value) {
  return _OxlQfeWriteFlash(adapter, offset, value, OXL_FLASH_ACCESS_8_BIT);
}
OXL_STATUS _OxlQfeWriteFlash16(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT16 value) {
  return _OxlQfeWriteFlash(adapter, offset, value, OXL_FLASH_ACCESS_16_BIT);
}
OXL_STATUS _OxlQfeWriteFlash32(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT32 value) {
  return _OxlQfeWriteFlash(adapter, offset, value, OXL_FLASH_ACCESS_32_BIT);
}

// ---- The whole flash through the flash control register

OXL_STATUS _OxlQfeEmpReadFlash32(OXL_ADAPTER_HANDLE adapter, UINT32 offset, UINT32* value) {
  // Reads one word by command: wait until the control register is ready, write the address with
  // the read command, poll for the done bit, then fetch the data register. `value` is left
  // untouched when either wait runs out.
  qfe_hw* hw = hwOf(adapter);
  if (hw == nullptr || value == nullptr) return OXL_BAD_PARAMETER;
  if (!controlReady(hw)) return readFailed();
  qfe_modify32(hw, QFE_GLNVM_FLASHREAD, 0, 1);
  qfe_wr32(hw, QFE_GLNVM_FLASHCTL, (offset & kControlAddressMask) | kControlRead);
  for (UINT32 poll = 0; poll < kReadPolls; ++poll) {
    // The pause comes before the first look at the done bit, so each read takes at least 20 us.
    qfe_usec_delay(kDonePollUs);
    if (FlashControl{qfe_rd32(hw, QFE_GLNVM_FLASHCTL)}.readDone()) {
      *value = qfe_rd32(hw, QFE_GLNVM_FLASHDATA);
      return OXL_SUCCESS;
    }
  }
  return readFailed();
}

OXL_STATUS _OxlQfeReadFlashImage(OXL_ADAPTER_HANDLE adapter, UINT8* buffer, UINT32* size,
                                 OXL_WRITE_FLASH_CALLBACK progress) {
  if (size == nullptr) return OXL_BAD_PARAMETER;
  UINT32 flashSize = 0;
  OxlGetFlashSize(adapter, &flashSize);
  // Also serves as a size query: a null or too small buffer gets the needed size in *size. On the
  // other paths *size is not changed.
  if (buffer == nullptr || *size < flashSize) {
    *size = flashSize;
    return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  if (!mapped(adapter)) {
    OxlMaskedDebugPrint(kFlashMask, "FLASH mem-mapped read failed - it seems the FLASH in not MM.");
    return readFailed();
  }
  _OxlQfeIsFlashBusy(adapter);
  // This status remains if the loop makes no pass, as with a flash size of 0, so an empty read is
  // not reported as a success.
  OXL_STATUS status = OxlInvalidHandleStatus();
  // Whole words are read; a tail of one to three bytes, if the size is not a multiple of 4, is
  // left out.
  for (UINT32 offset = 0; offset + 4 <= flashSize; offset += 4) {
    UINT32 word = 0;
    status = _OxlQfeEmpReadFlash32(adapter, offset, &word);
    // The first word that cannot be read ends the image: later words do not
    // hide it.
    if (status != OXL_SUCCESS) return status;
    // Copied bytewise because the caller's buffer need not be aligned for a 32-bit store.
    std::memcpy(buffer + offset, &word, sizeof word);
    // The product is made in 64 bits because offset * 100 overflows 32 bits above 42949672. Offset
    // 8000000 of 16777216 bytes reports 47.
    if (progress != nullptr && offset % kProgressEvery == 0) progress(static_cast<UINT8>(UINT64{offset} * 100 / flashSize));
  }
  return status;
}

OXL_STATUS _OxlQfeEraseFlashImage(OXL_ADAPTER_HANDLE adapter) {
  qfe_hw* hw = hwOf(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  // An operation already running is waited for first, so that the busy bit polled below belongs to
  // this erase.
  _OxlQfeIsFlashBusy(adapter);
  qfe_modify32(hw, QFE_GLNVM_FLA, 0, QFE_GLNVM_FLA_ERASE);
  // The busy bit is polled every 10 ms for up to 400 s. Running out is a write failure, since the
  // content is then unknown.
  for (UINT32 poll = 0; poll < kErasePolls; ++poll) {
    if ((qfe_rd32(hw, QFE_GLNVM_FLA) & QFE_GLNVM_FLA_BUSY) == 0) return OXL_SUCCESS;
    qfe_msec_delay(kBusyPollMs);
  }
  OxlMaskedDebugPrint(kFlashMask, "FL_BUSY bit indicates Flash is busy and is not clearing. Erase did not succeed.");
  return writeFailed();
}

OXL_STATUS _OxlQfeEmpWriteFlashImage(OXL_ADAPTER_HANDLE adapter, UINT8* image, UINT32 size,
                                     OXL_WRITE_FLASH_CALLBACK progress) {
  qfe_hw* hw = hwOf(adapter);
  if (hw == nullptr || image == nullptr) return OXL_BAD_PARAMETER;
  // Addresses are 24 bits and the part wraps at its size: a larger image
  // would land on its own start.
  UINT32 flashSize = 0;
  // The size must be known as well as large enough: if the lookup fails, nothing is erased.
  if (OxlGetFlashSize(adapter, &flashSize) != OXL_SUCCESS || size > flashSize) {
    OxlMaskedDebugPrint(kFlashMask, "Flash image of %d bytes does not fit the flash of %d bytes", static_cast<int>(size),
                        static_cast<int>(flashSize));
    return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  }
  OXL_STATUS status = OXL_SUCCESS;
  // The erase is tried up to ten times, and the first success ends the loop. As one try may wait
  // 400 s, a flash that stays busy can hold the call for over an hour.
  for (UINT32 attempt = 0; attempt < kEraseTries; ++attempt) {
    status = OxlEraseFlashImage(adapter);
    if (status == OXL_SUCCESS) break;
  }
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kFlashMask, "Flash erase error");
    return status;
  }
  qfe_usec_delay(100);
  UINT8 first = 0;
  OxlReadFlash8(adapter, 0, &first);
  // Writing stays enabled for the whole byte loop, so both ways out from here, timeout and normal
  // end, disable it again.
  OxlFlashWriteEnable(adapter);
  for (UINT32 index = 0; index < size; ++index) {
    // The erased flash holds 0xFF already.
    if (image[index] == 0xFF) continue;
    controlReady(hw);
    // The data byte goes in before the control word, because the control word carries the command
    // that starts the write.
    qfe_wr32(hw, QFE_GLNVM_FLASHDATA, image[index]);
    qfe_wr32(hw, QFE_GLNVM_FLASHCTL, (index & kControlAddressMask) | kControlWrite);
    bool done = false;
    for (UINT32 poll = 0; poll < kWritePolls && !done; ++poll) {
      qfe_usec_delay(kDonePollUs);
      done = FlashControl{qfe_rd32(hw, QFE_GLNVM_FLASHCTL)}.writeDone();
    }
    if (!done) {
      OxlFlashWriteDisable(adapter);
      return readFailed();
    }
    // Reached just for bytes that are written: if byte 20000 is 0xFF it was skipped above, and
    // that report is left out.
    if (progress != nullptr && index % kProgressEvery == 0) progress(static_cast<UINT8>(UINT64{index} * 100 / size));
  }
  OxlFlashWriteDisable(adapter);
  return OXL_SUCCESS;
}

// ---- Modules

BOOLEAN _OxlQfeIsFlashModuleSupported(OXL_ADAPTER_HANDLE, OXL_FLASH_MODULES module) {
  // The upper bound is tested before the shift, so a large module number cannot shift past the
  // mask's width.
  return module <= OXL_FLASH_MODULE_2ND_FREE_AREA && (QFE_FLASH_MODULE_MASK >> module & 1) != 0 ? TRUE : FALSE;
}

OXL_STATUS _OxlQfeGetFlashModulePointer(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module, UINT8* pointer) {
  // The support check comes before the table lookup because it also bounds the index into
  // kModulePointers.
  if (pointer == nullptr || !_OxlQfeIsFlashModuleSupported(adapter, module)) return OXL_BAD_PARAMETER;
  *pointer = kModulePointers[module];
  return OXL_SUCCESS;
}

// Sizes are fixed for the named modules and read from the device for the free areas, so a lookup
// for a named module cannot fail on hardware. *size is written on success alone.
OXL_STATUS _OxlQfeGetFlashModuleSize(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module, UINT32* size) {
  if (size == nullptr) return OXL_BAD_PARAMETER;
  switch (module) {
    case OXL_FLASH_MODULE_SHADOW_RAM:
    case OXL_FLASH_MODULE_PCIE_ANALOG:
    case OXL_FLASH_MODULE_PHY_ANALOG:
    case OXL_FLASH_MODULE_EMP_GLOBAL:
    case OXL_FLASH_MODULE_EMP_CORE:
    case OXL_FLASH_MODULE_MNG:
    case OXL_FLASH_MODULE_EMP_SETTINGS:
    case OXL_FLASH_MODULE_PE_SETTINGS:
      *size = QFE_FLASH_PAGE;
      return OXL_SUCCESS;
    case OXL_FLASH_MODULE_OPTION_ROM:
    case OXL_FLASH_MODULE_PE_IMAGE:
    case OXL_FLASH_MODULE_EMP_IMAGE:
      *size = 0x80000;
      return OXL_SUCCESS;
    case OXL_FLASH_MODULE_1ST_FREE_AREA:
    case OXL_FLASH_MODULE_2ND_FREE_AREA:
    case OXL_FLASH_MODULE_3RD_FREE_AREA:
    case OXL_FLASH_MODULE_4TH_FREE_AREA: {
      UINT16 pages = 0;
      // The fourth free area has index 3 and so reads word 67.
      OXL_STATUS status = OxlReadEeprom16(adapter, kFreeAreaSizeWords[module - OXL_FLASH_MODULE_1ST_FREE_AREA], &pages);
      if (status != OXL_SUCCESS) return status;
      // The word can claim 256 MiB, which callers allocate and clear: a
      // size past the flash (its 16 MiB of addresses when no window gives
      // its size) is a corrupted word, not an area.
      const UINT32 bytes = UINT32{pages} * QFE_FLASH_PAGE;
      UINT32 flashSize = 0;
      // The fallback is 0xFFFFFF + 1 = 16777216 bytes, the reach of a 24-bit address.
      if (OxlGetFlashSize(adapter, &flashSize) != OXL_SUCCESS) flashSize = kControlAddressMask + 1;
      if (bytes > flashSize) {
        OxlMaskedDebugPrint(kFlashMask, "Free area of %d bytes does not fit the flash of %d bytes",
                            static_cast<int>(bytes), static_cast<int>(flashSize));
        return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
      }
      *size = bytes;
      return OXL_SUCCESS;
    }
    default:
      return OXL_BAD_PARAMETER;
  }
}

// Returns a pointer into the caller's image, not a copy: the result lives as long as the image and
// must not be freed on its own. Both outputs are set after the last check, so a refusal leaves
// them alone.
OXL_STATUS _OxlQfeGetModuleFromComboImage(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module, UINT8* image,
                                          UINT32 imageSize, UINT8** moduleData, UINT32* moduleSize) {
  const char* name = "Error: _OxlQfeGetModuleFromComboImage returned %x";
  auto refuse = [&](OXL_STATUS status) {
    OxlMaskedDebugPrint(kFlashMask, name, status);
    return status;
  };
  UINT8 pointer = 0;
  if (image == nullptr || moduleData == nullptr || moduleSize == nullptr ||
      _OxlQfeGetFlashModulePointer(adapter, module, &pointer) != OXL_SUCCESS)
    return refuse(OXL_BAD_PARAMETER);
  // The shadow RAM sits at the image's start and has no pointer to follow.
  UINT32 offset = 0;
  if (module != OXL_FLASH_MODULE_SHADOW_RAM) {
    // The pointer word must itself lie in the image.
    const UINT32 at = 2u * pointer;
    // Pointers are word numbers, so pointer 3 is read from bytes 6 and 7 of the image.
    if (UINT64{at} + 2 > imageSize) return refuse(OXL_BAD_PARAMETER);
    // The low byte comes first: bytes 0x12, 0x80 form 0x8012, which points to 0x12000.
    offset = pointedOffset(static_cast<UINT16>(image[at] | image[at + 1] << 8));
  }
  UINT32 size = 0;
  OXL_STATUS status = OxlGetFlashModuleSize(adapter, module, &size);
  if (status != OXL_SUCCESS) return refuse(status);
  // Added in 64 bits, so a large offset cannot wrap round and pass as inside the image.
  if (UINT64{offset} + size > imageSize) return refuse(OXL_BAD_PARAMETER);
  *moduleData = image + offset;
  *moduleSize = size;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeReadFlashModule(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module, UINT32 offset,
                                  UINT8* buffer, UINT32 size) {
  constexpr const char* kName = "_OxlQfeReadFlashModule";
  qfe_hw* hw = hwOf(adapter);
  UINT8 pointer = 0;
  if (hw == nullptr || buffer == nullptr || _OxlQfeGetFlashModulePointer(adapter, module, &pointer) != OXL_SUCCESS)
    return failed(kName, OXL_BAD_PARAMETER);
  UINT32 moduleSize = 0;
  OXL_STATUS status = OxlGetFlashModuleSize(adapter, module, &moduleSize);
  if (status != OXL_SUCCESS) return failed(kName, status);
  // A start at or past the module's end counts as success with nothing read, and the buffer keeps
  // its old content.
  if (offset >= moduleSize) return OXL_SUCCESS;
  // The whole buffer is set to 0xFF first, so bytes past the module's end look like erased flash.
  // With a 4096-byte module, offset 4000 and size 200, 96 bytes are read and 104 stay 0xFF.
  std::memset(buffer, 0xFF, size);
  UINT32 amount = size;
  if (moduleSize - offset < size) {
    amount = moduleSize - offset;
    OxlMaskedDebugPrint(kFlashMask, "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to %d",
                        static_cast<int>(amount));
  }
  if (qfe_acquire_nvm(hw, QFE_RESOURCE_READ) != QFE_SUCCESS) return failed(kName, readFailed());
  for (UINT32 done = 0; done < amount;) {
    // One command carries at most a page: 10000 bytes go as 4096, 4096 and 1808, and `last` is
    // true for the third alone.
    const UINT32 piece = std::min(amount - done, QFE_FLASH_PAGE);
    const bool last = done + piece == amount;
    if (qfe_aq_read_nvm(hw, pointer, offset + done, static_cast<UINT16>(piece), buffer + done, last, nullptr) !=
        QFE_SUCCESS) {
      qfe_release_nvm(hw);
      return failed(kName, readFailed());
    }
    done += piece;
  }
  qfe_release_nvm(hw);
  return OXL_SUCCESS;
}

// Writes from the module's start, page by page, each page confirmed by its event before the next
// is sent. *size is the number of bytes to write and is not changed. A failure part way leaves the
// earlier pages written.
OXL_STATUS _OxlQfeWriteFlashModule(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module, UINT8* buffer,
                                   UINT32* size) {
  constexpr const char* kName = "_OxlQfeWriteFlashModule";
  qfe_hw* hw = hwOf(adapter);
  UINT8 pointer = 0;
  if (hw == nullptr || buffer == nullptr || size == nullptr ||
      _OxlQfeGetFlashModulePointer(adapter, module, &pointer) != OXL_SUCCESS)
    return failed(kName, OXL_BAD_PARAMETER);
  UINT32 moduleSize = 0;
  OXL_STATUS status = OxlGetFlashModuleSize(adapter, module, &moduleSize);
  if (status != OXL_SUCCESS) return failed(kName, status);
  if (qfe_acquire_nvm(hw, QFE_RESOURCE_WRITE) != QFE_SUCCESS) return failed(kName, writeFailed());
  const UINT32 amount = *size;
  for (UINT32 offset = 0; offset < amount;) {
    // A long write can outlast one ownership period, so ownership is given back and taken anew
    // between pages, when no update is outstanding. If it cannot be had again there is nothing to
    // release, hence the plain return.
    if (ownershipRunningOut(hw)) {
      qfe_release_nvm(hw);
      if (qfe_acquire_nvm(hw, QFE_RESOURCE_WRITE) != QFE_SUCCESS) return failed(kName, writeFailed());
    }
    const UINT32 piece = std::min(amount - offset, QFE_FLASH_PAGE);
    const bool last = offset + piece == amount;
    if (qfe_aq_update_nvm(hw, pointer, offset, static_cast<UINT16>(piece), buffer + offset, last, nullptr) !=
        QFE_SUCCESS) {
      qfe_release_nvm(hw);
      return failed(kName, writeFailed());
    }
    // The completion names the module it wrote.
    status = _OxlQfeWaitForNvmUpdateCompletion(adapter, pointer, offset, static_cast<UINT16>(piece));
    if (status != OXL_SUCCESS) {
      qfe_release_nvm(hw);
      return failed(kName, status);
    }
    offset += piece;
  }
  qfe_release_nvm(hw);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeEraseFlashModule(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module) {
  constexpr const char* kName = "_OxlQfeEraseFlashModule";
  qfe_hw* hw = hwOf(adapter);
  if (hw == nullptr) return failed(kName, OXL_BAD_PARAMETER);
  // What is erased is the free area that serves the module, not the module's present content; the
  // size and pointer below are the area's.
  const OXL_FLASH_MODULES area = stagingAreaOf(module);
  UINT32 areaSize = 0;
  OXL_STATUS status = OxlGetFlashModuleSize(adapter, area, &areaSize);
  if (status != OXL_SUCCESS) return failed(kName, status);
  // The command counts pages, not bytes: an area of 0x80000 bytes is 128 pages.
  const auto pages = static_cast<UINT16>(areaSize / QFE_FLASH_PAGE);
  UINT8 pointer = 0;
  status = _OxlQfeGetFlashModulePointer(adapter, area, &pointer);
  if (status != OXL_SUCCESS) return failed(kName, status);
  if (qfe_acquire_nvm(hw, QFE_RESOURCE_WRITE) != QFE_SUCCESS) return failed(kName, writeFailed());
  if (qfe_aq_erase_nvm(hw, pointer, 0, pages, true, nullptr) != QFE_SUCCESS) {
    qfe_release_nvm(hw);
    return failed(kName, writeFailed());
  }
  // An erase whose event never comes is not known to have happened.
  status = writeFailed();
  // Ownership is held while the event is awaited. Other events are dropped, and each costs a 100
  // ms pause like an empty poll, so the wait ends after about 200 s at the latest.
  for (UINT32 poll = 0; poll < kModuleEventPolls; ++poll) {
    qfe_arq_event_info event{};
    if (qfe_clean_arq_element(hw, &event, nullptr) == QFE_SUCCESS && event.desc.opcode == qfe_aqc_opc_nvm_erase) {
      status = event.desc.retval == 0 ? OXL_SUCCESS : writeFailed();
      break;
    }
    qfe_msec_delay(kEventWaitMs);
  }
  qfe_release_nvm(hw);
  return status == OXL_SUCCESS ? status : failed(kName, status);
}

// Checks the range, builds the data to write, erases the staging area and writes the module. With
// offset 0 the buffer is written as it is, `size` bytes long; with another offset the whole module
// is read, patched and written back.
OXL_STATUS _OxlQfeUpdateFlashModule(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module, UINT32 offset,
                                    UINT8* buffer, UINT32 size) {
  constexpr const char* kName = "_OxlQfeUpdateFlashModule";
  if (!_OxlQfeIsFlashModuleSupported(adapter, module)) return failed(kName, OXL_BAD_PARAMETER);
  UINT32 moduleSize = 0;
  OXL_STATUS status = OxlGetFlashModuleSize(adapter, module, &moduleSize);
  if (status != OXL_SUCCESS) return failed(kName, status);
  // The sum is made in 64 bits so it cannot wrap. For a 4096-byte module, offset 4000 with size 96
  // just fits and size 97 is refused.
  if (offset >= moduleSize || UINT64{offset} + size > moduleSize) {
    OxlMaskedDebugPrint(kFlashMask, "Error: Requested Offset+BufferSize overlaps module size.");
    return OXL_BAD_PARAMETER;
  }
  // Refused before the erase: a write that cannot start must not leave the
  // module blank.
  if (buffer == nullptr) return failed(kName, OXL_BAD_PARAMETER);
  UINT8* work = nullptr;
  UINT8* data = buffer;
  UINT32 length = size;
  if (offset != 0) {
    // The work copy belongs to this function and is freed on the failed read as well as at the
    // end.
    work = static_cast<UINT8*>(_OxlAllocateMemory(moduleSize, __FILE__, __LINE__));
    if (work == nullptr) return failed(kName, OxlCode(OXL_CODE_NO_MEMORY));
    std::memset(work, 0xFF, moduleSize);
    // A module that cannot be read is not rewritten from a blank copy.
    status = OxlReadFlashModule(adapter, module, 0, work, moduleSize);
    if (status != OXL_SUCCESS) {
      _OxlFreeMemory(work, __FILE__, __LINE__);
      return failed(kName, status);
    }
    std::memcpy(work + offset, buffer, size);
    data = work;
    length = moduleSize;
  }
  // The shadow RAM has no staging area, so asking for its erase would fail; it is written
  // directly.
  if (module != OXL_FLASH_MODULE_SHADOW_RAM) status = _OxlQfeEraseFlashModule(adapter, module);
  // Skipped when the erase failed, so the module keeps its old content and the erase's status is
  // the one returned.
  if (status == OXL_SUCCESS) status = _OxlQfeWriteFlashModule(adapter, module, data, &length);
  _OxlFreeMemory(work, __FILE__, __LINE__);
  return status == OXL_SUCCESS ? status : failed(kName, status);
}

// ---- Present in no slot

OXL_STATUS _OxlQfeWriteFlashAdminq(OXL_ADAPTER_HANDLE) { return OxlCode(OXL_CODE_NOT_IMPLEMENTED); }

OXL_STATUS _OxlQfeGetFlashAddress(OXL_ADAPTER_HANDLE adapter, void** mappedAddress, OXL_PHYSICAL_ADDRESS* physical) {
  if (mappedAddress == nullptr) return OXL_BAD_PARAMETER;
  const OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  if (flash.FlashAddress == 0 || flash.MappedFlashAddress == nullptr) return OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST);
  *mappedAddress = flash.MappedFlashAddress;
  // The physical address is optional; a null pointer there just skips it.
  if (physical != nullptr) *physical = flash.FlashAddress;
  return OXL_SUCCESS;
}

// Hands out a copy of the record. Its mapping pointer still refers to the adapter's own mapping,
// so the copy is of use only while that lasts.
OXL_STATUS _OxlQfeGetFlashInfoStructure(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_INFORMATION* info) {
  if (info == nullptr) return OXL_BAD_PARAMETER;
  if (!mapped(adapter)) return OxlCode(OXL_CODE_FLASH_NOT_MAPPED);
  *info = adapter->FlashInfo;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeGetFlashModuleOffset(OXL_ADAPTER_HANDLE adapter, OXL_FLASH_MODULES module, UINT32* offset) {
  UINT8 pointer = 0;
  if (offset == nullptr || _OxlQfeGetFlashModulePointer(adapter, module, &pointer) != OXL_SUCCESS)
    return OXL_BAD_PARAMETER;
  if (module == OXL_FLASH_MODULE_SHADOW_RAM) {
    *offset = 0;
    return OXL_SUCCESS;
  }
  UINT16 word = 0;
  // Here the pointer is used as a word number directly, while _OxlQfeGetModuleFromComboImage
  // doubles it to index bytes. This one gives the place on the device, the other the place in an
  // image.
  OXL_STATUS status = OxlReadEeprom16(adapter, pointer, &word);
  if (status != OXL_SUCCESS) return status;
  *offset = pointedOffset(word);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeWriteFlashImage(OXL_ADAPTER_HANDLE adapter, UINT8* image, UINT32 size,
                                  OXL_WRITE_FLASH_CALLBACK progress) {
  return updateModules(adapter, image, size, progress, true);
}

// Same walk as _OxlQfeWriteFlashImage, but the shadow-RAM module is passed over, so this call does
// not write that module from the image.
OXL_STATUS _OxlQfeWriteSharedFlashImage(OXL_ADAPTER_HANDLE adapter, UINT8* image, UINT32 size,
                                        OXL_WRITE_FLASH_CALLBACK progress) {
  return updateModules(adapter, image, size, progress, false);
}
