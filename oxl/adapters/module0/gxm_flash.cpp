// Module 0's flash: where it is, its mapping and identification, the
// getters, and the chipset LAN's flash slots over the hardware layer.
#include "oxl/adapters/module0/gxm_flash.h"

#include "oxl/adapters/module0/gxm_card_flash.h"
#include "oxl/adapters/module0/gxm_eeprom.h"
#include "oxl/adapters/module0/gxm_flash_modules.h"
#include "oxl/adapters/module0/gxm_hwlog.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_qoxa.h"
#include "oxl/device/oxl_flash_chips.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_parallel_flash.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_serial_flash.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_location.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kDebugFlash = 0x00080000;
constexpr UINT32 kDebugEntryInit = 0x00010200;
constexpr UINT32 kDebugFlashInit = 0x00080200;
constexpr UINT32 kDebugLayer = 64;

// This covers the flash controller's registers, not the flash contents. Chipset flash data goes
// through the hardware layer's calls, so the window does not grow with the flash size.
constexpr UINT32 kChipsetWindowBytes = 160;
// The identification window: through the JEDEC unlock address 0x5555 itself.
constexpr UINT32 kParallelWindowBytes = 0x5556;
constexpr UINT16 kChipsetFlashId = 0xA086;
constexpr UINT16 kNoFlashId = 0xFFFF;
constexpr UINT32 kUnit = 4096;  // the chipset region's base and limit unit

constexpr OXL_REGISTER kQebfFlashId = 0x12068;
constexpr OXL_REGISTER kFlashPresent64 = 0x05BBC;
constexpr OXL_REGISTER kFlashPresent65 = 0x05BFC;
constexpr UINT32 kFlashPresentMask = 0x2700;
constexpr UINT32 kFlashOffsetInRegisters = 0x20000;

constexpr OXL_REGISTER kEecd = 0x00010;
constexpr OXL_REGISTER kFlashAccess = 0x0001C;
constexpr UINT32 kEecdPresent = 1u << 8;
constexpr UINT32 kEecdFlashUnprotected = 1u << 25;
constexpr UINT32 kEecdFlashWriteBits = 0x3u << 4;
constexpr UINT32 kFlashAccessErase = 1u << 31;
constexpr UINT32 kSharedFlashSize = 0x80000;
constexpr UINT32 kRegisterSetEraseMs = 3000;
constexpr UINT32 kDunmarKeptBytes = 8192;
// The on-board parts the register set erases whole.
constexpr UINT16 kRegisterSetErasedIds[] = {0x9D86, 0xBF86, 0x1F86};

bool chipsetLan(OXL_MAC_TYPE type) { return type >= GXM_QOXA && type <= 56; }

OXL_STATUS noFlash() { return OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST); }

// Only the description is reset. The address and any mapping stay as they are, so a caller that
// has mapped something must unmap it itself.
void markNoFlash(OXL_FLASH_INFORMATION& flash) {
  flash.ActualFlashSize = 0;
  flash.UsableFlashSize = 0;
  flash.FlashId = kNoFlashId;
  flash.FlashChipInfo.FlashId = kNoFlashId;
  flash.FlashWritePercentage = 0;
}

// The format takes two 32-bit halves: 0x1F0000000 prints as 00000001'F0000000.
void printAddress(const char* format, OXL_PHYSICAL_ADDRESS address) {
  OxlMaskedDebugPrint(kDebugFlashInit, format, static_cast<unsigned>(address >> 32), static_cast<unsigned>(address));
}

// The register BAR's flash at 0x20000 when any of the mask's bits is set.
OXL_STATUS flashInRegisters(OXL_ADAPTER_STRUCTURE* adapter, OXL_REGISTER reg) {
  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  // One set bit within the mask is enough. When none is set the address is cleared, so that later
  // mapping attempts also find no flash.
  if ((_OxlReadMacReg(adapter, reg) & kFlashPresentMask) == 0) {
    flash.FlashAddress = 0;
    return noFlash();
  }
  // With the register BAR at 0xF0000000 the flash is at 0xF0020000.
  flash.FlashAddress = adapter->HardwarePhysicalAddress + kFlashOffsetInRegisters;
  return OXL_SUCCESS;
}

// The chipset path: the GbE window mapped, the size from its region
// register. A limit below the base describes no flash: refused, unmapped.
OXL_STATUS mapChipsetWindow(OXL_ADAPTER_STRUCTURE* adapter) {
  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  printAddress("Flash Address: %08X'%08X\n", flash.FlashAddress);
  if (flash.FlashAddress == 0) return noFlash();
  OxlMaskedDebugPrint(kDebugFlashInit, "Mapping Wexa Flash Controller\n");
  void* mapped = nullptr;
  UINT32 length = kChipsetWindowBytes;
  const OXL_STATUS status = OxlMmapAddress(&mapped, flash.FlashAddress, &length);
  if (status != OXL_SUCCESS) return status;
  gxn_hw* hw = _OxlGxmHw(adapter);
  OxlMaskedDebugPrint(kDebugFlashInit, "Wexa Flash Controller Registers Mapped to: %8.8x",
                      static_cast<unsigned>(reinterpret_cast<uintptr_t>(mapped)));
  OxlMaskedDebugPrint(kDebugFlashInit, "Reading flash size from Wexa flash controller register 0\n");
  const UINT32 region = _OxlGxnReadWexaReg(adapter, static_cast<UINT8*>(mapped), 0);
  // Base and limit are 13-bit fields counted in 4096-byte units. A region value of 0x01FF0000
  // gives base 0 and limit 0x1FF.
  const UINT32 base = region & 0x1FFF;
  const UINT32 limit = (region >> 16) & 0x1FFF;
  // Checked before the subtraction below, which is unsigned and would wrap to a huge size. The
  // pointer has not been stored yet, so unmapping here leaves nobody holding it.
  if (limit < base) {
    OxlMaskedDebugPrint(kDebugFlashInit, "Flash region limit 0x%x is below its base 0x%x\n", limit, base);
    OxlUnmapAddress(mapped, flash.FlashAddress, kChipsetWindowBytes);
    markNoFlash(flash);
    return noFlash();
  }
  flash.MappedFlashAddress = mapped;
  // The hardware layer keeps its own copy of the pointer, so whoever unmaps or replaces the window
  // has to update both.
  hw->flash_address = static_cast<UINT8*>(mapped);
  // The limit is the last unit and belongs to the region, hence the extra unit: base 0 and limit
  // 0x1FF make 0x200000 bytes.
  const UINT32 size = (limit - base) * kUnit + kUnit;
  OxlMaskedDebugPrint(kDebugFlashInit, "Flash Size = 0x%08x\n", size);
  flash.FlashId = kChipsetFlashId;
  flash.FlashChipInfo.FlashId = kNoFlashId;
  flash.FlashWritePercentage = 0;
  flash.ActualFlashSize = size;
  flash.UsableFlashSize = size;
  return OXL_SUCCESS;
}

bool parallelFlash(OXL_MAC_TYPE type) { return type >= 1 && type <= 10 && type != GXM_QAPA; }

}  // namespace

// ---- Finding the flash

OXL_STATUS _OxlGxmDetectFlash(OXL_ADAPTER_STRUCTURE* adapter, OXL_DEVICE* device) {
  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  const OXL_PHYSICAL_ADDRESS candidate = OxlGetMemoryResource(device, 1, OXL_IO_TYPE_MEM);
  if (type > GXM_QEBE) {
    const UINT32 id = _OxlReadMacReg(adapter, kQebfFlashId);
    // All ones in the low byte or in the upper three bytes counts as no flash. The address is
    // cleared too, so a stale one cannot be mapped later.
    if ((id & 0xFF) == 0xFF || (id >> 8) == 0xFFFFFF) {
      flash.FlashId = kNoFlashId;
      flash.FlashAddress = 0;
      return noFlash();
    }
    const UINT8 byte1 = static_cast<UINT8>(id >> 8);
    // The ID is built from different bytes depending on byte 1. 0x4125BF01 has 0xBF there and
    // takes the top byte, giving 0xBF41; 0x1540EF01 takes byte 2, giving 0xEF40.
    flash.FlashId = byte1 == 0xBF ? static_cast<UINT16>(0xBF00 | (id >> 24))
                                  : static_cast<UINT16>((byte1 << 8) | ((id >> 16) & 0xFF));
    return flashInRegisters(adapter, kFlashPresent65);
  }
  if ((type >= 60 && type <= 63) || type == GXM_QOMD) {
    // For these types resource 1 counts as flash only if memory resource 2 exists as well.
    if (OxlGetMemoryResource(device, 2, OXL_IO_TYPE_MEM) == 0) {
      flash.FlashAddress = 0;
      return noFlash();
    }
    flash.FlashAddress = candidate;
  } else if (type == GXM_QEBC) {
    return flashInRegisters(adapter, kFlashPresent64);
  } else if (type >= 65 && type <= GXM_QEBE) {
    return flashInRegisters(adapter, kFlashPresent65);
  } else {
    flash.FlashAddress = candidate;
  }
  return flash.FlashAddress != 0 ? OXL_SUCCESS : noFlash();
}

// ---- Mapping and identification

namespace {

bool onBoardNvmTypes(OXL_MAC_TYPE type) { return type == GXM_QOMC || type == GXM_QOMD; }

// The on-board NVM flash of types 30-31 when the serial identification
// found nothing: unprotected and identified from the NVM (or by trial), or
// shared and protected, configured from the register set.
void identifyOnBoardFlash(OXL_ADAPTER_STRUCTURE* adapter, UINT32* size, UINT16* id) {
  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  // The protection bit decides everything here: set, the flash is unprotected and really
  // identified; clear, fixed values are used and the chip is not probed.
  if (_OxlReadMacReg(adapter, kEecd) & kEecdFlashUnprotected) {
    flash.FlashChipInfo.NeedsUnprotect = TRUE;
    OxlUnprotectFlash(adapter);
    if (_OxlGxmIsEepromValid(adapter))
      _OxlGxmGetConfiguredQuarroFlashIdAndSize(adapter, size, id);
    else
      _OxlGxmGetQuarroFlashIdAndSize(adapter, size, id);
    return;
  }
  // The vendor ID stored below doubles as a marker for shared flash: _OxlGxmQuarroEraseFlashImage
  // refuses to erase when it finds it.
  flash.UsableFlashSize = 0;
  flash.SerialFlash = FALSE;
  *id = OXL_PLATFORM_VENDOR_ID;
  *size = kSharedFlashSize;
  OxlMaskedDebugPrint(kDebugFlashInit, "Shared and protected flash. Reading configuration data from register set\n");
  _OxlGxmSetSerialCommandsFromRegisterSet(adapter);
  UINT32 words = 0;
  OxlGetEepromSize(adapter, &words);
  OxlMaskedDebugPrint(kDebugFlashInit, "Validating and correcting EEPROM checksum\n");
  GxmLogAdded log(kDebugFlash, kDebugLayer);
  gxn_validate_nvm_checksum(_OxlGxmHw(adapter));
}

}  // namespace

// The getters and the chipset slots call this each time, so it must be cheap to repeat: a flash
// already mapped returns early. Otherwise it maps a small window, identifies the chip, unmaps, and
// maps again at the usable size. Chipset types take their own path.
OXL_STATUS _OxlGxmMapAndIdFlash(OXL_ADAPTER_STRUCTURE* adapter) {
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  OxlMaskedDebugPrint(kDebugEntryInit, "Entering OxlGxmMapAndIdFlash, MacType: %x\n", static_cast<unsigned>(type));
  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  if (type == GXM_QEBE || !(adapter->InitFlags & GXM_INIT_FLASH)) {
    markNoFlash(flash);
    return noFlash();
  }
  // Type 68 keeps no mapping: it identifies again while its size is unknown.
  const bool qebf = type == GXM_QEBF;
  const OXL_FLASH_MODE mode =
      type >= GXM_QEBF ? OxlGetFlashProgrammingMode(adapter) : OXL_FLASH_SECURITY_NOT_SUPPORTED;
  // Type 68 ends without a mapping, so the pointer test below cannot tell that it is done; its
  // nonzero usable size does.
  if (qebf && mode != OXL_NO_FLASH_DETECTED && flash.UsableFlashSize != 0) return OXL_SUCCESS;
  if (flash.MappedFlashAddress != nullptr) return OXL_SUCCESS;
  // Type 68 without a flash returns success with the flash marked absent, whereas type 67 above
  // returns the error.
  if (qebf && mode == OXL_NO_FLASH_DETECTED) {
    markNoFlash(flash);
    return OXL_SUCCESS;
  }
  const bool onBoard = onBoardNvmTypes(type) && _OxlGxmIsQuarroOnboardNvmFlash(adapter);
  // These types without the on-board flash also return success. The ID is 0 here, not 0xFFFF, and
  // OxlGxmGetFlashAddress tests for that 0.
  if (onBoardNvmTypes(type) && !onBoard) {
    flash.ActualFlashSize = 0;
    flash.UsableFlashSize = 0;
    flash.FlashId = 0;
    return OXL_SUCCESS;
  }
  // An FPGA build of a chipset type skips the region register and goes through the ordinary
  // identification below.
  if (chipsetLan(type) && !_OxlGxmHw(adapter)->mac.is_fpga) return mapChipsetWindow(adapter);

  printAddress("Flash Address: %08X'%08X\n", flash.FlashAddress);
  const bool hasAddress = flash.FlashAddress != 0;
  // Type 68 goes on without an address; the mapping steps below are then skipped by hasAddress.
  if (!hasAddress && !qebf) return noFlash();
  UINT32 size = 0;
  UINT16 id = kNoFlashId;
  void* mapped = nullptr;
  UINT32 length = kParallelWindowBytes;
  OXL_STATUS status = OXL_SUCCESS;
  if (hasAddress) {
    status = OxlMmapAddress(&mapped, flash.FlashAddress, &length);
    if (status != OXL_SUCCESS) return status;
    // Provisional values for the identification below. Both are replaced once the size is known.
    flash.MappedFlashAddress = mapped;
    flash.UsableFlashSize = kParallelWindowBytes;
  }
  if (parallelFlash(type)) {
    _OxlGetFlashIdAndSize(adapter, &size, &id);
  } else if (type >= GXM_QEBF && mode == OXL_PROTECTED_FLASH_MODE) {
    _OxlQebfGetSecuredFlashId(adapter);
    size = flash.ActualFlashSize;
    id = flash.FlashId;
  } else {
    status = _OxlSerialGetFlashInformation(adapter);
    size = flash.ActualFlashSize;
    id = flash.FlashId;
    // Type 40 gets a second try with the parallel method when the serial one finds nothing.
    if (status != OXL_SUCCESS && type == GXM_QOMF) status = _OxlGetFlashIdAndSize(adapter, &size, &id);
    if (status == OXL_SUCCESS && type >= GXM_QEBA) _OxlGxmSetFlashOpcodesInRegisterSet(adapter);
    if (onBoard && status == OXL_SUCCESS && !_OxlGxmIsEepromValid(adapter))
      _OxlGxmSetFlashOpcodesInRegisterSet(adapter);
    if (onBoard && status != OXL_SUCCESS) identifyOnBoardFlash(adapter, &size, &id);
  }
  flash.FlashChipInfo.FlashSize = size;
  if (hasAddress) {
    OxlMaskedDebugPrint(kDebugFlashInit, "Flash ID: %04X Size: %08X\n", static_cast<unsigned>(id),
                        static_cast<unsigned>(size));
    // The small window is released before the full one is mapped, and the pointer is cleared so
    // that a failure in between leaves no stale mapping behind.
    OxlUnmapAddress(mapped, flash.FlashAddress, kParallelWindowBytes);
    flash.MappedFlashAddress = nullptr;
  }

  // The on-board flash is as large as it is; the others as far as the NVM allows.
  const UINT32 limit = onBoardNvmTypes(type) ? size : _OxlGxmGetEepromFlashSize(adapter);
  // The physical size is kept before the limit is applied. A 0x80000 chip with an NVM limit of
  // 0x20000 ends with actual size 0x80000 and usable size 0x20000.
  flash.ActualFlashSize = size;
  if (limit < size) {
    OxlMaskedDebugPrint(kDebugFlashInit,
                        "Physical flash size is larger than EEPROM setting - setting flash size to %d\n",
                        static_cast<int>(limit));
    size = limit;
  }
  // Set to 0 until the mapping succeeds, so the early return below leaves no usable size without a
  // mapping.
  flash.UsableFlashSize = 0;
  // Type 68 would unmap it again at once.
  if (hasAddress && size != 0 && !qebf) {
    length = size;
    status = OxlMmapAddress(&mapped, flash.FlashAddress, &length);
    if (status != OXL_SUCCESS) return status;
    flash.MappedFlashAddress = mapped;
  }
  flash.FlashWritePercentage = 0;
  flash.FlashId = id;
  flash.UsableFlashSize = size;
  // The byte is read only for its effect; the value and status are just logged. It has to come
  // after the mapping and the usable size are in place.
  if (type == GXM_QEBC && size != 0) {
    UINT8 first = 0;
    const OXL_STATUS read = OxlReadFlash8(adapter, 0, &first);
    OxlMaskedDebugPrint(kDebugFlashInit, "Workaround for first FLASH read: value 0x%02X (0x%08x)\n",
                        static_cast<unsigned>(first), static_cast<unsigned>(read));
  }
  if (qebf) {
    _OxlQebfInitFlashFunctions(adapter);
    // Undoes the NVM limit for type 68. The nonzero size is also what makes the next call return
    // early.
    flash.UsableFlashSize = flash.ActualFlashSize;
  }
  // A chip that was not identified still ends in success here. The getters derive their status
  // from the stored ID instead.
  return OXL_SUCCESS;
}

BOOLEAN _OxlGxmIsEepromValid(OXL_ADAPTER_STRUCTURE* adapter) {
  OxlMaskedDebugPrint(kDebugEntryInit, "Entering _OxlGxmIsEepromValid\n");
  // On-board types answer from the present bit and skip the checksum. For the rest, a failed read
  // counts as invalid, the same as a mismatch with word 0x3F.
  if (onBoardNvmTypes(adapter->OxlMacType) && _OxlGxmIsQuarroOnboardNvmFlash(adapter))
    return (_OxlReadMacReg(adapter, kEecd) & kEecdPresent) ? TRUE : FALSE;
  OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Validating EEPROM checksum\n");
  UINT16 checksum = 0;
  UINT16 stored = 0;
  if (OxlGxmCalculateEepromChecksum(adapter, &checksum) != OXL_SUCCESS) return FALSE;
  if (OxlReadEeprom16(adapter, 0x3F, &stored) != OXL_SUCCESS) return FALSE;
  return checksum == stored ? TRUE : FALSE;
}

UINT32 _OxlGxmGetEepromFlashSize(OXL_ADAPTER_HANDLE handle) {
  // An invalid NVM cannot be believed about the size, so the smallest size, 64 KB, is used.
  if (!_OxlGxmIsEepromValid(handle)) return 0x10000;
  const OXL_MAC_TYPE type = handle->OxlMacType;
  auto word = [&](UINT16 offset) {
    UINT16 value = 0;
    OxlReadEeprom16(handle, offset, &value);
    return value;
  };
  UINT32 code = 0;
  if (type == GXM_QEBD) {
    code = (word(0x28) >> 1) & 7;
  } else if (type > GXM_QEBE) {
    code = word(0x11) & 7;
    // From type 68 on, codes 0 to 2 all mean 64 KB, while code 3 goes on to the shift and gives
    // 0x80000.
    if (code <= 2) return 0x10000;
  } else {
    code = type >= GXM_QOMA ? (word(0x0F) >> 8) & 7 : (word(0x0F) >> 9) & 3;
  }
  // Each step of the code doubles 64 KB: 0 gives 0x10000, 3 gives 0x80000, 7 gives 0x800000.
  const UINT32 size = 0x10000u << code;
  if (type < GXM_QEBC) return size;
  const bool full = type == GXM_QEBC ? (word(0x0F) & 0x20) != 0 : (word(0x28) & 0x1) != 0;
  // With the flag clear, 0x20000 bytes are held back from sizes of 0x40000 and up: 0x80000 becomes
  // 0x60000, while 0x20000 stays whole.
  return !full && size >= 0x40000 ? size - 0x20000 : size;
}

// ---- Getters

OXL_STATUS _OxlGxmGetFlashChipId(OXL_ADAPTER_HANDLE handle, UINT16* id) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (id == nullptr) return OXL_BAD_PARAMETER;
  // The result is dropped on purpose: the stored ID describes the outcome, and the lookup turns it
  // into the status. The output is written even when that status is an error.
  _OxlGxmMapAndIdFlash(handle);
  *id = handle->FlashInfo.FlashId;
  return _OxlLookupFlashChipIdAndStatus(*id, nullptr);
}

OXL_STATUS _OxlGxmGetFlashSize(OXL_ADAPTER_HANDLE handle, UINT32* size) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (size == nullptr) return OXL_BAD_PARAMETER;
  _OxlGxmMapAndIdFlash(handle);
  *size = handle->FlashInfo.UsableFlashSize;
  return _OxlLookupFlashChipIdAndStatus(handle->FlashInfo.FlashId, nullptr);
}

OXL_STATUS _OxlGxmGetFlashInfoStructure(OXL_ADAPTER_HANDLE handle, OXL_FLASH_INFORMATION* info) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (info == nullptr) return OXL_BAD_PARAMETER;
  _OxlGxmMapAndIdFlash(handle);
  *info = handle->FlashInfo;
  return _OxlLookupFlashChipIdAndStatus(handle->FlashInfo.FlashId, nullptr);
}

OXL_STATUS OxlGxmGetFlashAddress(OXL_ADAPTER_HANDLE handle, void** mapped, OXL_PHYSICAL_ADDRESS* physical) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (mapped == nullptr) return OXL_BAD_PARAMETER;
  _OxlGxmMapAndIdFlash(handle);
  const OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  // Stricter than the other getters, since it hands out a live pointer. Type 68 keeps no mapping,
  // so it normally gets the no-flash code here.
  if (flash.FlashId == 0 || flash.FlashAddress == 0 || flash.MappedFlashAddress == nullptr) return noFlash();
  *mapped = flash.MappedFlashAddress;
  if (physical != nullptr) *physical = flash.FlashAddress;
  return OXL_SUCCESS;
}

// ---- The chipset LAN's flash slots

namespace {

// The layer's call with its log let through, mapped first.
template <typename Call>
int32_t layerCall(OXL_ADAPTER_HANDLE handle, Call call) {
  _OxlGxmMapAndIdFlash(handle);
  // The log object lives until the call returns, so it has to be created before the call and in
  // the same scope.
  GxmLogAdded log(kDebugFlash, kDebugLayer);
  return call(_OxlGxmHw(handle));
}

OXL_STATUS readResult(int32_t result) {
  return result == GXN_SUCCESS ? OXL_SUCCESS : OxlCode(OXL_CODE_FLASH_READ_FAILED);
}
OXL_STATUS writeResult(int32_t result) {
  return result == GXN_SUCCESS ? OXL_SUCCESS : OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
}

}  // namespace

OXL_STATUS _OxlWexaReadFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value) {
  if (!OXL_IS_HANDLE_VALID(handle) || value == nullptr) return OXL_BAD_PARAMETER;
  return readResult(layerCall(handle, [&](gxn_hw* hw) { return gxn_read_flash_byte_qoxa(hw, offset, value); }));
}

OXL_STATUS _OxlWexaReadFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value) {
  if (!OXL_IS_HANDLE_VALID(handle) || value == nullptr) return OXL_BAD_PARAMETER;
  // The layer counts in 16-bit words: byte offset 0x102 becomes word 0x81. An odd offset is
  // rounded down.
  return readResult(layerCall(handle, [&](gxn_hw* hw) { return gxn_read_flash_word_qoxa(hw, offset / 2, value); }));
}

OXL_STATUS _OxlWexaReadFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value) {
  if (!OXL_IS_HANDLE_VALID(handle) || value == nullptr) return OXL_BAD_PARAMETER;
  UINT16 low = 0;
  UINT16 high = 0;
  const int32_t result = layerCall(handle, [&](gxn_hw* hw) {
    const int32_t first = gxn_read_flash_word_qoxa(hw, offset / 2, &low);
    const int32_t second = gxn_read_flash_word_qoxa(hw, offset / 2 + 1, &high);
    // Both halves are read in any case, and the first error wins. Low 0x5678 and high 0x1234
    // combine to 0x12345678.
    return first != GXN_SUCCESS ? first : second;
  });
  *value = static_cast<UINT32>(high) << 16 | low;
  return readResult(result);
}

OXL_STATUS _OxlWexaWriteFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  return writeResult(layerCall(handle, [&](gxn_hw* hw) { return gxn_write_flash_byte_qoxa(hw, offset, value); }));
}

OXL_STATUS _OxlWexaWriteFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  return writeResult(
      layerCall(handle, [&](gxn_hw* hw) { return gxn_write_flash_word_qoxa(hw, offset / 2, value); }));
}

OXL_STATUS _OxlWexaWriteFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  return writeResult(layerCall(handle, [&](gxn_hw* hw) {
    const int32_t first = gxn_write_flash_word_qoxa(hw, offset / 2, static_cast<UINT16>(value));
    // Stops before the high half. If the second write fails instead, the low half has already been
    // handed over.
    if (first != GXN_SUCCESS) return first;
    return gxn_write_flash_word_qoxa(hw, offset / 2 + 1, static_cast<UINT16>(value >> 16));
  }));
}

namespace {

// Erases the banks in [first, last]; the first failure stops it.
OXL_STATUS eraseBanks(OXL_ADAPTER_HANDLE handle, UINT32 first, UINT32 last) {
  for (UINT32 bank = first; bank <= last && bank <= 1; ++bank)
    if (layerCall(handle, [&](gxn_hw* hw) { return gxn_erase_flash_bank_qoxa(hw, bank); }) != GXN_SUCCESS)
      return OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
  return OXL_SUCCESS;
}

}  // namespace

OXL_STATUS _OxlWexaEraseFlashImage(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  _OxlGxmMapAndIdFlash(handle);
  return eraseBanks(handle, 0, 1);
}

OXL_STATUS _OxlWexaEraseFlashRegion(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 size) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  _OxlGxmMapAndIdFlash(handle);
  // Offsets and sizes are widened to 64 bits so that their sum cannot wrap past the check below.
  // Offset 0x2000 with size 0x1001 rounds to 0x2000 plus 0x2000.
  const UINT64 start = offset & ~UINT64{kUnit - 1};
  const UINT64 rounded = (static_cast<UINT64>(size) + kUnit - 1) & ~UINT64{kUnit - 1};
  if (handle->FlashInfo.UsableFlashSize < start + rounded) return OXL_BAD_PARAMETER;
  // Comes after the range check, so an empty request at an offset beyond the flash is still
  // refused. It also keeps the end computed below from falling before the start.
  if (size == 0) return OXL_SUCCESS;
  const UINT64 bankBytes = 2ull * _OxlGxmHw(handle)->nvm.flash_bank_size;
  // Guards the two divisions below; a bank size of 0 means that the layer has not set one.
  if (bankBytes == 0) return OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
  const UINT64 end = static_cast<UINT64>(offset) + size - 1;
  // Whole banks are erased, not just the region. With 0x10000-byte banks, offset 0xF000 and size
  // 0x2000 end at 0x10FFF, so banks 0 and 1 both lose all their contents.
  return eraseBanks(handle, static_cast<UINT32>(offset / bankBytes), static_cast<UINT32>(end / bankBytes));
}

// ---- Erasing the on-board NVM flash of types 30-31

OXL_STATUS _OxlGxmQuarroEraseFlashImage(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  _OxlGxmMapAndIdFlash(handle);
  const UINT32 eecd = _OxlReadMacReg(handle, kEecd);
  const UINT16 id = handle->FlashInfo.FlashId;
  // The shared, protected flash is not ours to erase.
  if (id == OXL_PLATFORM_VENDOR_ID || !(eecd & kEecdFlashUnprotected)) return OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
  for (UINT16 erasedWhole : kRegisterSetErasedIds) {
    if (id != erasedWhole) continue;
    // The write bits are cleared before the erase bit is set. No completion is polled; the fixed
    // delay has to outlast the erase before writes are disabled again.
    OxlWriteMacRegister32(handle, kEecd, eecd & ~kEecdFlashWriteBits);
    OxlWriteMacRegister32(handle, kFlashAccess, _OxlReadMacReg(handle, kFlashAccess) | kFlashAccessErase);
    OxlDelayMilliseconds(kRegisterSetEraseMs);
    _OxlGxmDisableFlashWrites(handle);
    return OXL_SUCCESS;
  }
  return _OxlSerialEraseFlashImage(handle);
}

OXL_STATUS _OxlGxmDunmarEraseFlashImage(OXL_ADAPTER_HANDLE handle) {
  // Zeroed first because the call's status is not looked at: if nothing is filled in, the size is
  // 0 and the next test returns.
  OXL_FLASH_INFORMATION flash{};
  OxlGetFlashInfoStructure(handle, &flash);
  // Also keeps the subtraction below from wrapping. A 0x80000 flash is erased from 0x2000 for
  // 0x7E000 bytes, which leaves the first 8192 bytes alone.
  if (flash.ActualFlashSize <= kDunmarKeptBytes) return noFlash();
  return OxlEraseFlashSectorRange(handle, kDunmarKeptBytes, flash.ActualFlashSize - kDunmarKeptBytes);
}
