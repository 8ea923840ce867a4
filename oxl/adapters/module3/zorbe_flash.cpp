/*
 * Finds, sizes and maps the adapter's flash, then reads and rewrites the modules stored in it for
 * two device generations, qxc and qxd. _OxlZorbeMapAndIdFlash fills the adapter's FlashInfo, which
 * the queries and size checks rely on; on a protected qxd flash it also swaps the adapter's
 * function table over to the FLSW routines. Shared algorithms take a Generation record that
 * supplies the offsets, sizes and write operation. A module is located through a pointer word in
 * the EEPROM, called the shadow RAM here. A shared image is written modules first and shadow RAM
 * last.
 */
#include "oxl/adapters/module3/zorbe_flash.h"

#include <cstdio>
#include <cstring>

#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module3/oxl_zorbe_adapter.h"
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe_eeprom.h"
#include "oxl/device/oxl_flash_chips.h"
#include "oxl/device/oxl_flash_writers.h"
#include "oxl/device/oxl_flsw_flash.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_serial_flash.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kDebugFlashInit = 0x00080200;

// Together with kGrantPollUs this bounds the wait for the grant at 10000 * 100 us, one second.
constexpr UINT32 kGrantPolls = 10000;
constexpr UINT32 kGrantPollUs = 100;
// Polled once a millisecond, so a device erase may take up to about 100 seconds.
constexpr UINT32 kErasePolls = 100000;
// A two-bit field: 0x20 turns writes on and 0x10 turns them off. The device erase clears both bits
// while it runs.
constexpr UINT32 kEecWriteField = 0x30;
constexpr UINT32 kEecWritesEnabled = 0x20;
constexpr UINT32 kEecWritesDisabled = 0x10;
constexpr UINT32 kEecNvmPresent = 1u << 8;
constexpr UINT32 kWindowUnit = 0x10000;
constexpr UINT32 kSramrelPhyReload = 1u << 6;
constexpr UINT16 kSecuredFlashId = 0xFAFA;
// Bit m stands for module number m. The set bits are 0, 7, 9, 10 and 13, and the highest of them
// is kLastModule.
constexpr UINT32 kSupportedModules = 0x2681;
constexpr UINT32 kLastModule = 13;
constexpr UINT32 kFpgaWaitMs = 50000;
constexpr UINT32 kWaitMs = 5000;
constexpr UINT32 kAuthenticationPollMs = 200;
constexpr UINT32 kFirmwareVersionAt = 0x290;
constexpr UINT32 kFirmwareVersionText = 12;  // "REV:255.255"
constexpr UINT16 kFreeAreaSizeWord = 65;
constexpr UINT16 kPhyVersionWord = 25;
constexpr UINT32 kPhyVersionAt = 0x5FE;
constexpr OXL_REGISTER kPhyReload = 0xC474;
constexpr OXL_REGISTER kPhyRestart = 0xC442;
constexpr UINT32 kFlashBoundary = 0x200000;
constexpr UINT32 kModuleSizeSmall = 0x7D000;
constexpr UINT32 kModuleSizeLarge = 0x80000;
constexpr UINT32 kOptionRomSize = 0x80000;
constexpr UINT32 kQxcModuleSize = 0x40000;
// This byte and the bit below it mark a combo image as having no option ROM. comboModule looks at
// them just for the qxd layout.
constexpr UINT32 kComboByteOfEmptyRom = 33;
constexpr UINT8 kComboEmptyRom = 0x08;
constexpr OXL_FLASH_MODULES kLastImageModule = OXL_FLASH_MODULE_PE_SETTINGS;

OXL_STATUS noFlash() { return OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST); }

bool isQxd(const OXL_ADAPTER_STRUCTURE* adapter) { return adapter->OxlMacType == OXL_MAC_TYPE_ZORBE_QXD; }

UINT32 readReg(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) {
  UINT32 value = 0;
  // The read's status is dropped, so a failed read that leaves the variable alone shows up as 0.
  OxlReadMacRegister32(handle, reg, &value);
  return value;
}

void writeReg(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) { OxlWriteMacRegister32(handle, reg, value); }

// Both sizes go to 0 along with the ids, so later size checks such as readModule's refuse access
// instead of using figures from an earlier probe.
void markNoFlash(OXL_FLASH_INFORMATION& flash) {
  flash.ActualFlashSize = 0;
  flash.UsableFlashSize = 0;
  flash.FlashId = OXL_NO_FLASH_ID;
  flash.FlashChipInfo.FlashId = OXL_NO_FLASH_ID;
  flash.FlashWritePercentage = 0;
}

// A pointer word in 4 KiB units with bit 15 set, else in bytes.
UINT32 pointerOffset(UINT16 value) {
  // 0x8040 gives 0x40 << 12 = 0x40000, while 0x1234 is taken as byte offset 0x1234.
  return (value & 0x8000) != 0 ? static_cast<UINT32>(value & 0x7FFF) << 12 : value;
}

// The third generation's option ROM ends at the flash's end; one placed
// past the flash has no room at all.
UINT32 qxcOptionRomSize(OXL_ADAPTER_HANDLE handle, UINT32 offset) {
  // With 0x100000 usable bytes, a ROM at 0x80000 gets its full 0x80000, one at 0xC0000 gets
  // 0x40000, and one at 0x100000 gets 0. The sum is made in 64 bits so that a large offset cannot
  // wrap and pass.
  const UINT32 usable = handle->FlashInfo.UsableFlashSize;
  if (static_cast<UINT64>(offset) + kOptionRomSize <= usable) return kOptionRomSize;
  return offset < usable ? usable - offset : 0;
}

// Pointer word `pointer` of a combo image's first bank; false when the
// image does not hold both of its bytes.
bool comboPointer(const UINT8* image, UINT32 imageSize, UINT32 pointer, UINT16* value) {
  // Word 5 occupies bytes 10 and 11, so the image must be at least 12 bytes long. The word is
  // stored low byte first.
  if (imageSize < 2 * pointer + 2) return false;
  *value = static_cast<UINT16>(image[2 * pointer] | image[2 * pointer + 1] << 8);
  return true;
}

// The bound is tested before the shift, because shifting a 32-bit value by 32 or more is
// undefined.
bool supported(OXL_FLASH_MODULES module) { return module <= kLastModule && (kSupportedModules >> module & 1) != 0; }

void report(OXL_WRITE_FLASH_CALLBACK progress, UINT32 percent) {
  if (progress != nullptr) progress(percent);
}

// The generation's module operations, so the shared algorithms are written once.
struct Generation {
  const char* readName;
  const char* writeName;
  const char* updateName;
  const char* comboName;
  const char* sharedName;
  // Word that points at the free area. It repeats what the generation's pointer function returns
  // for OXL_FLASH_MODULE_1ST_FREE_AREA, so the two must stay equal.
  UINT16 freeAreaPointer;
  // Smallest image in which a shadow RAM is looked for. It is twice bankBytes in both records,
  // which keeps the read of the second bank's first byte inside the image.
  UINT32 comboMinimum;
  UINT32 bankBytes;
  OXL_STATUS (*offset)(OXL_ADAPTER_HANDLE, OXL_FLASH_MODULES, UINT32*);
  OXL_STATUS (*size)(OXL_ADAPTER_HANDLE, OXL_FLASH_MODULES, UINT32*);
  // Returns 1 for a module without a pointer word; moduleOffset treats that as a marker and never
  // reads word 1.
  UINT16 (*pointer)(OXL_FLASH_MODULES);
  OXL_STATUS (*write)(OXL_ADAPTER_HANDLE, OXL_FLASH_MODULES, UINT8*, UINT32*);
};

// Filled by position, so the values must follow the order of the fields above.
const Generation kQxc = {"_OxlQxcReadFlashModule",
                         "_OxlQxcWriteFlashModule",
                         "_OxlQxcUpdateFlashModule",
                         "_OxlQxcGetModuleFromComboImage",
                         "_OxlQxcWriteSharedFlashImage",
                         62,
                         8192,
                         0x1000,
                         _OxlQxcGetFlashModuleOffset,
                         _OxlQxcGetFlashModuleSize,
                         _OxlQxcGetFlashModulePointer,
                         _OxlQxcWriteFlashModule};
const Generation kQxd = {"_OxlQxdReadFlashModule",
                         "_OxlQxdWriteFlashModule",
                         "_OxlQxdUpdateFlashModule",
                         "_OxlQxdGetModuleFromComboImage",
                         "_OxlQxdWriteSharedFlashImage",
                         64,
                         0x8000,
                         0x4000,
                         _OxlQxdGetFlashModuleOffset,
                         _OxlQxdGetFlashModuleSize,
                         _OxlQxdGetFlashModulePointer,
                         _OxlQxdWriteFlashModule};

OXL_STATUS failed(const char* name, OXL_STATUS status) {
  // Logs and hands the status back unchanged, which lets callers report and return in one
  // statement. Nested helpers each add a line, so one fault can show up as a trail of function
  // names.
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: %s returned %x\n", name, status);
  return status;
}

// Turns a module's pointer word into a byte offset. An erased word, 0xFFFF, counts as corrupted
// for both generations; zeroCorrupt makes 0 count too, which qxc asks for and qxd does not. The
// output is written on success only, so callers that go on after a failure keep their own starting
// value.
OXL_STATUS moduleOffset(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* offset, UINT16 pointer,
                        bool zeroCorrupt) {
  if (offset == nullptr) return OXL_BAD_PARAMETER;
  // Must come before the test for pointer 1: the shadow RAM has no pointer word and gets that same
  // marker, yet its offset is known to be 0.
  if (module == OXL_FLASH_MODULE_SHADOW_RAM) {
    *offset = 0;
    return OXL_SUCCESS;
  }
  if (pointer == 1) return OXL_BAD_PARAMETER;
  UINT16 value = 0;
  OXL_STATUS status = OxlReadEeprom16(handle, pointer, &value);
  if (status != OXL_SUCCESS) return status;
  if (value == 0xFFFF || (zeroCorrupt && value == 0)) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Shadow RAM pointer corrupted!\n");
    return OxlCode(OXL_CODE_SHADOW_RAM_CORRUPTED);
  }
  *offset = pointerOffset(value);
  return OXL_SUCCESS;
}

// Little-endian dwords while four bytes remain, then single bytes.
OXL_STATUS readFlashBytes(OXL_ADAPTER_HANDLE handle, UINT32 at, UINT8* buffer, UINT32 count) {
  UINT32 done = 0;
  // done never passes count, so the unsigned difference cannot wrap. A count of 7 takes one dword
  // and then three single bytes.
  for (; count - done >= 4; done += 4) {
    UINT32 dword = 0;
    if (OxlReadFlash32(handle, at + done, &dword) != OXL_SUCCESS) return OxlCode(OXL_CODE_FLASH_READ_FAILED);
    for (UINT32 i = 0; i < 4; ++i) buffer[done + i] = static_cast<UINT8>(dword >> (8 * i));
  }
  for (; done < count; ++done)
    if (OxlReadFlash8(handle, at + done, &buffer[done]) != OXL_SUCCESS) return OxlCode(OXL_CODE_FLASH_READ_FAILED);
  return OXL_SUCCESS;
}

// Reads part of a module into the caller's buffer. A request that runs past the module's end is
// shortened and still succeeds; the buffer is filled with 0xFF beforehand, so the part beyond the
// module reads like erased flash. The caller is not told the shortened length except through the
// debug log.
OXL_STATUS readModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer, UINT32 size,
                      const Generation& g) {
  UINT32 moduleSize = 0;
  if (!supported(module) || buffer == nullptr || g.size(handle, module, &moduleSize) != OXL_SUCCESS ||
      offset >= moduleSize)
    return failed(g.readName, OXL_BAD_PARAMETER);
  std::memset(buffer, 0xFF, size);
  UINT32 count = size;
  // Written as a subtraction because offset + size could wrap. With a module of 0x40000, an offset
  // of 0x3F000 and a size of 0x2000, the count drops to 0x1000.
  if (moduleSize - offset < size) {
    count = moduleSize - offset;
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH,
                        "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to %d", count);
  }
  UINT32 base = 0;
  OXL_STATUS status = g.offset(handle, module, &base);
  if (status != OXL_SUCCESS) return failed(g.readName, status);
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Requested to read Module=%d of size=0x%X from offset=0x%X", module, count,
                      offset);
  // A read that ends exactly at the flash's end is whole.
  UINT32 flashSize = 0;
  if (OxlGetFlashSize(handle, &flashSize) != OXL_SUCCESS ||
      static_cast<UINT64>(offset) + base + count > flashSize) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: Requested read region overlaps flash size!");
    return failed(g.readName, OXL_BAD_PARAMETER);
  }
  // This module installs no ownership operation: there is nothing to take.
  status = OxlAcquireFlashOwnership(handle, FALSE);
  // Remembered separately because the status is reset on the next line; a release without a
  // successful acquire would give back something that was never taken.
  const bool owned = status == OXL_SUCCESS;
  if (status == OxlCodeValue(OXL_CODE_NOT_IMPLEMENTED)) status = OXL_SUCCESS;
  if (status != OXL_SUCCESS) return failed(g.readName, status);
  status = readFlashBytes(handle, base + offset, buffer, count);
  if (owned) OxlReleaseFlashOwnership(handle);
  return status == OXL_SUCCESS ? status : failed(g.readName, status);
}

// Replaces size bytes of a module at the given offset. Unlike readModule, it refuses a range that
// runs past the module's end instead of shortening it, since cutting a write short would lose
// data.
OXL_STATUS updateModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer, UINT32 size,
                        const Generation& g) {
  if (!supported(module)) return failed(g.updateName, OXL_BAD_PARAMETER);
  UINT32 moduleSize = 0;
  OXL_STATUS status = g.size(handle, module, &moduleSize);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error reading module size.\n");
    return failed(g.updateName, status);
  }
  // The first test guards the subtraction in the second. For a module of 0x40000 and an offset of
  // 0x3F000, a size of 0x1000 is accepted and 0x1001 refused.
  if (offset >= moduleSize || moduleSize - offset < size) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: Requested Offset+BufferSize overlaps module size.\n");
    return failed(g.updateName, OXL_BAD_PARAMETER);
  }
  if (offset == 0) {
    UINT32 length = size;
    status = g.write(handle, module, buffer, &length);
  } else {
    // The generation's write operation takes a module from its first byte and has no offset
    // parameter. A change in the middle is therefore merged into a copy of the current module, and
    // the copy is written whole.
    auto* merged = static_cast<UINT8*>(_OxlAllocateMemory(moduleSize, __FILE__, __LINE__));
    if (merged == nullptr) return failed(g.updateName, OxlCode(OXL_CODE_NO_MEMORY));
    std::memset(merged, 0xFF, moduleSize);
    // Goes through the adapter's dispatching read, not readModule, so the read follows whichever
    // flash access has been installed. The merged copy must be freed on this failure path as well
    // as after the write.
    status = OxlReadFlashModule(handle, module, 0, merged, moduleSize);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error reading module %d.\n", module);
      _OxlFreeMemory(merged, __FILE__, __LINE__);
      return failed(g.updateName, status);
    }
    std::memcpy(merged + offset, buffer, size);
    UINT32 length = moduleSize;
    status = g.write(handle, module, merged, &length);
    _OxlFreeMemory(merged, __FILE__, __LINE__);
  }
  if (status == OXL_SUCCESS) return status;
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error writing module %d.\n", module);
  return failed(g.updateName, status);
}

// Finds a module inside a combo image and returns a pointer into that image, so nothing is copied
// and the result lives only as long as the image. The module size comes from the device, not from
// the image. On the paths that report an empty region or a module past the image's end, the size
// is set to 0.
OXL_STATUS comboModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image, UINT32 imageSize,
                       UINT8** moduleData, UINT32* moduleSize, const Generation& g, bool qxd) {
  if (image == nullptr || moduleData == nullptr || moduleSize == nullptr || !supported(module))
    return failed(g.comboName, OXL_BAD_PARAMETER);
  *moduleData = nullptr;
  OXL_STATUS status = g.size(handle, module, moduleSize);
  if (status != OXL_SUCCESS) return failed(g.comboName, status);
  const OXL_STATUS bad = OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  UINT32 offset = 0;
  if (module == OXL_FLASH_MODULE_SHADOW_RAM) {
    if (imageSize < g.comboMinimum) {
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Given image is too small!\n");
      return failed(g.comboName, bad);
    }
    // The bank is valid when the top two bits of its first byte are 01, that is for bytes 0x40 to
    // 0x7F. The first bank wins if both are valid.
    if ((image[0] >> 6) == 1) {
      offset = 0;
    } else if ((image[g.bankBytes] >> 6) == 1) {
      offset = g.bankBytes;
    } else {
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "No valid Shadow RAM bank found in image!\n");
      return failed(g.comboName, bad);
    }
  } else if (qxd && module == OXL_FLASH_MODULE_OPTION_ROM) {
    // The offset is the device's own, not one read from the image. Its status is not returned at
    // once: the empty mark below replaces it, and otherwise it is returned after the range check.
    status = g.offset(handle, module, &offset);
    if (imageSize > kComboByteOfEmptyRom && (image[kComboByteOfEmptyRom] & kComboEmptyRom) != 0) {
      status = OxlCode(OXL_CODE_FLASH_REGION_EMPTY);
      // An image without the ROM need not reach as far as the device's ROM.
      if (static_cast<UINT64>(offset) + *moduleSize > imageSize) {
        *moduleSize = 0;
        return failed(g.comboName, status);
      }
    }
  } else {
    UINT16 value = 0;
    // The pointer is taken from the image's first bank, even if its second is the valid one.
    if (!comboPointer(image, imageSize, g.pointer(module), &value)) return failed(g.comboName, bad);
    if (value == 0 || value == 0xFFFF) {
      *moduleSize = 0;
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Pointer for module %d is empty\n", module);
      return failed(g.comboName, OxlCode(OXL_CODE_FLASH_REGION_EMPTY));
    }
    offset = pointerOffset(value);
  }
  // Summed in 64 bits so that a large offset cannot wrap. Passing this check is what keeps the
  // returned range inside the caller's buffer.
  if (static_cast<UINT64>(offset) + *moduleSize > imageSize) {
    *moduleSize = 0;
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Corrupted image detected!\nModuleOffset + ModuleSize exceeds buffer size\n");
    return failed(g.comboName, bad);
  }
  *moduleData = image + offset;
  return status == OXL_SUCCESS ? status : failed(g.comboName, status);
}

// Whether [offset, offset + size) lies clear of the third generation's
// shadow RAM (both banks) and of every module the device holds.
OXL_STATUS clearOfHeldModules(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 size, bool* clear) {
  *clear = false;
  // Two banks of 0x1000 bytes, so anything that starts below 0x2000 would land on the shadow RAM.
  if (offset < 2 * kQxc.bankBytes) return OXL_SUCCESS;
  const UINT64 end = static_cast<UINT64>(offset) + size;
  for (const OXL_FLASH_MODULES held :
       {OXL_FLASH_MODULE_EMP_IMAGE, OXL_FLASH_MODULE_PHY_FW, OXL_FLASH_MODULE_1ST_FREE_AREA}) {
    UINT32 at = 0;
    const OXL_STATUS status = _OxlQxcGetFlashModuleOffset(handle, held, &at);
    // A corrupted pointer holds nothing.
    if (status == OxlCodeValue(OXL_CODE_SHADOW_RAM_CORRUPTED)) continue;
    if (status != OXL_SUCCESS) return status;
    UINT32 heldSize = 0;
    if (OXL_STATUS sized = _OxlQxcGetFlashModuleSize(handle, held, &heldSize); sized != OXL_SUCCESS) return sized;
    // Half-open ranges, so touching is allowed: with a module held at 0x40000 for 0x40000 bytes, a
    // ROM at 0x80000 is clear and one at 0x7F000 is not. An overlap is reported as success with
    // clear still false; an error status is kept for a failed query.
    if (end > at && offset < static_cast<UINT64>(at) + heldSize) return OXL_SUCCESS;
  }
  *clear = true;
  return OXL_SUCCESS;
}

// A third-generation device whose option-ROM pointer is corrupted takes
// the image's, when the image holds a whole ROM there that lies clear of
// what the device holds; `repaired` says the ROM was written. The ROM goes
// first and its pointer and the NVM's checksum after it, so a ROM write
// that fails leaves the NVM pointing where it did.
OXL_STATUS repairOptionRom(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 imageSize, bool* repaired) {
  *repaired = false;
  const OXL_FLASH_MODULES module = OXL_FLASH_MODULE_OPTION_ROM;
  UINT32 offset = 0;
  // Only a corrupted pointer is repaired. With a good pointer, or when the query fails in another
  // way, repaired stays false and writeProtected carries on with its ordinary path.
  if (_OxlQxcGetFlashModuleOffset(handle, module, &offset) != OxlCodeValue(OXL_CODE_SHADOW_RAM_CORRUPTED))
    return OXL_SUCCESS;
  const UINT16 pointer = _OxlQxcGetFlashModulePointer(module);
  UINT16 value = 0;
  if (!comboPointer(image, imageSize, pointer, &value) || value == 0 || value == 0xFFFF) return OXL_SUCCESS;
  offset = pointerOffset(value);
  const UINT32 size = qxcOptionRomSize(handle, offset);
  // A ROM that the image holds only in part is not taken, because its pointer would then lead to
  // incomplete data.
  if (size == 0 || static_cast<UINT64>(offset) + size > imageSize) return OXL_SUCCESS;
  bool clear = false;
  OXL_STATUS status = clearOfHeldModules(handle, offset, size, &clear);
  if (status != OXL_SUCCESS) return status;
  if (!clear) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "The image's option ROM pointer %04X overlaps the device's modules\n", value);
    return OXL_SUCCESS;
  }
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Taking the image's option ROM pointer %04X\n", value);
  status = OxlWriteFlashRegion(handle, image + offset, size, offset, nullptr);
  if (status == OXL_SUCCESS) status = OxlWriteEeprom16(handle, pointer, value);
  if (status == OXL_SUCCESS) status = OxlUpdateEepromChecksumAndCrc(handle);
  *repaired = status == OXL_SUCCESS;
  return status;
}

// Writes the image's supported modules one after another and stops at the first real failure,
// leaving those already written in place. An empty module is skipped with a warning. Numbering
// starts at 1, so module 0 is not written here.
OXL_STATUS writeProtected(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size, OXL_WRITE_FLASH_CALLBACK progress,
                          const Generation& g, bool qxd) {
  report(progress, 0);
  OXL_STATUS status = OXL_SUCCESS;
  for (UINT32 m = 1; m <= kLastImageModule; ++m) {
    const auto module = static_cast<OXL_FLASH_MODULES>(m);
    if (!supported(module)) continue;
    UINT8* data = nullptr;
    UINT32 length = 0;
    bool repaired = false;
    // The repair comes first because comboModule asks the device for the ROM's size, which fails
    // while the pointer is corrupted. Once repaired, the ROM is already written and the two steps
    // below are skipped.
    status = !qxd && module == OXL_FLASH_MODULE_OPTION_ROM ? repairOptionRom(handle, image, size, &repaired)
                                                            : OXL_SUCCESS;
    if (status == OXL_SUCCESS && !repaired) status = comboModule(handle, module, image, size, &data, &length, g, qxd);
    if (status == OxlCodeValue(OXL_CODE_FLASH_REGION_EMPTY)) {
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Warning: Empty module pointer %x\n", m);
      // The status stays at region-empty. If no later supported module replaces it, the function
      // returns it, and writeSharedModules counts that as success.
      continue;
    }
    if (status == OXL_SUCCESS && !repaired) status = updateModule(handle, module, 0, data, length, g);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: Problem updating module %x\n", m);
      break;
    }
    // m is at most kLastImageModule and the divisor is one more, so the figure reported here stays
    // below 100.
    report(progress, 100 * m / (kLastImageModule + 1));
  }
  return status == OXL_SUCCESS ? status : failed(g.sharedName, status);
}

// The image's shadow RAM as NVM words, written keeping the device's
// addresses and firmware pointers (and, qxd, its free-area words).
OXL_STATUS writeShadowRam(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size, bool keepFreeArea) {
  UINT8* bytes = nullptr;
  UINT32 length = 0;
  OXL_STATUS status = OxlGetModuleFromComboImage(handle, OXL_FLASH_MODULE_SHADOW_RAM, image, size, &bytes, &length);
  if (status != OXL_SUCCESS) return status;
  const UINT32 words = length / 2;
  auto* nvm = static_cast<UINT16*>(_OxlAllocateMemory(words * 2, __FILE__, __LINE__));
  if (nvm == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  // Image bytes are joined low byte first, so 0x34 followed by 0x12 becomes 0x1234 whatever the
  // host's byte order.
  for (UINT32 i = 0; i < words; ++i) nvm[i] = static_cast<UINT16>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  // Replaces words 64 and 65, the free area's pointer and size, with the device's own. They
  // describe this device's layout, and taking the image's would send the next module write to
  // another place. A failed read ends the loop and also prevents the write below.
  for (UINT16 w = 64; keepFreeArea && w <= kFreeAreaSizeWord && w < words && status == OXL_SUCCESS; ++w)
    status = OxlReadEeprom16(handle, w, &nvm[w]);
  if (status == OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Writing EEPROM portion of shared flash image.\n");
    status = OxlWriteSharedEepromImage(handle, nvm, words, FALSE, FALSE, nullptr);
  }
  _OxlFreeMemory(nvm, __FILE__, __LINE__);
  return status;
}

// The modules of a shared image; an empty one is no reason to keep its
// shadow RAM back.
OXL_STATUS writeSharedModules(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size, OXL_WRITE_FLASH_CALLBACK progress) {
  OXL_STATUS status = OxlWriteFlashImage(handle, image, size, progress);
  return status == OxlCodeValue(OXL_CODE_FLASH_REGION_EMPTY) ? OXL_SUCCESS : status;
}

template <typename Value, typename Fill>
OXL_STATUS flashQuery(OXL_ADAPTER_HANDLE handle, Value* out, Fill fill) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (out == nullptr) return OXL_BAD_PARAMETER;
  // The result is ignored on purpose of the flow here: FlashInfo is copied out either way, and the
  // chip lookup on FlashId decides the status. A device without flash thus still fills the
  // caller's output.
  _OxlZorbeMapAndIdFlash(handle);
  fill(*out);
  return _OxlLookupFlashChipIdAndStatus(handle->FlashInfo.FlashId, nullptr);
}

OXL_STATUS setWriteField(OXL_ADAPTER_HANDLE handle, UINT32 field) {
  writeReg(handle, ZORBE_EEC, (readReg(handle, ZORBE_EEC) & ~kEecWriteField) | field);
  return OXL_SUCCESS;
}

}  // namespace

// ---- Bring-up

void _OxlZorbeSetFlashDetectRegisters(OXL_ADAPTER_STRUCTURE* adapter) {
  OXL_SERIAL_FLASH_OFFSETS& pins = adapter->FlashInfo.SerialFlashOffsets;
  // Cleared first so that members not named below do not keep values from an earlier detection.
  pins = OXL_SERIAL_FLASH_OFFSETS{};
  pins.FlashClockRegister = {ZORBE_FLA, ZorbeFla::kSck, ZorbeFla::kCs};
  pins.FlashDataRegister = {ZORBE_FLA, ZorbeFla::kSi, ZorbeFla::kSo, ZorbeFla::kSoPosition};
  // The bit-level serial code runs between these two calls: the first requests the pins and sets
  // their idle levels, the second withdraws the request.
  pins._OxlEnableSerialFlashInterface = _OxlZorbeSerialFlashEnableBitInterface;
  pins._OxlDisableSerialFlashInterface = _OxlZorbeSerialFlashDisableBitInterface;
}

void _OxlZorbeSetFlswFlashRegisters(OXL_ADAPTER_STRUCTURE* adapter) {
  OXL_FLSW_FLASH_OFFSETS& flsw = adapter->FlashInfo.FlswFlashOffsets;
  flsw = OXL_FLSW_FLASH_OFFSETS{};
  // Leaves the offsets zeroed on other adapters; just qxd gets the FLSW registers.
  if (!isQxd(adapter)) return;
  flsw.FlashFlswCtlRegister.RegisterOffset = ZORBE_FLSW_CTL;
  flsw.FlashFlswDataRegister.RegisterOffset = ZORBE_FLSW_DATA;
  flsw.FlashFlswCntRegister.RegisterOffset = ZORBE_FLSW_CNT;
}

void _OxlZorbeSerialFlashEnableBitInterface(OXL_ADAPTER_STRUCTURE* adapter) {
  writeReg(adapter, ZORBE_FLA, readReg(adapter, ZORBE_FLA) | ZorbeFla::kRequest);
  // Without the grant the pins are used all the same.
  for (UINT32 poll = 0; poll < kGrantPolls; ++poll) {
    if (ZorbeFla{readReg(adapter, ZORBE_FLA)}.granted()) break;
    OxlDelayMicroseconds(kGrantPollUs);
  }
  // Sets the starting levels after the request: the select line at 1, data at 0 and the clock low.
  _OxlSerialFlashSetCS(adapter, 1);
  _OxlSerialFlashSetSI(adapter, 0);
  _OxlSerialFlashLowerClock(adapter);
}

void _OxlZorbeSerialFlashDisableBitInterface(OXL_ADAPTER_STRUCTURE* adapter) {
  writeReg(adapter, ZORBE_FLA, readReg(adapter, ZORBE_FLA) & ~ZorbeFla::kRequest);
}

void _OxlZorbeSetFlashOpcodesInRegisterSet(OXL_ADAPTER_STRUCTURE* adapter) {
  const OXL_FLASH_CHIP_INFORMATION& chip = adapter->FlashInfo.FlashChipInfo;
  // Adapters up to qxb in the type order use the chip's large-sector erase opcode, later ones the
  // small-sector one. Adding an adapter type therefore depends on where it falls in the
  // enumeration.
  const UINT8 sector = adapter->OxlMacType <= OXL_MAC_TYPE_ZORBE_QXB ? chip.LargeSectorErase : chip.SmallSectorErase;
  // Chip erase goes in the second byte and sector erase in the lowest: 0xC7 and 0xD8 would make
  // 0xC7D8.
  const UINT32 value = static_cast<UINT32>(chip.ChipErase) << 8 | sector;
  if (readReg(adapter, ZORBE_FLOP) == value) return;
  writeReg(adapter, ZORBE_FLOP, value);
  OxlMaskedDebugPrint(kDebugFlashInit, "Wrote %X to FLOP register\n", value);
}

UINT32 _OxlZorbeGetFlashWindowSize(OXL_ADAPTER_STRUCTURE* adapter) {
  switch (adapter->OxlMacType) {
    case OXL_MAC_TYPE_ZORBE_QXA: {
      // The size code comes from the EEPROM, so with a bad checksum it is not used and the
      // smallest window, 64 KiB, is assumed.
      if (!_OxlZorbeVerifyEepromChecksum(adapter)) return kWindowUnit;
      UINT16 block = 0;
      UINT16 control = 0;
      OxlReadEeprom16(adapter, 6, &block);
      // Word 6 holds the start of a block, and the size code is in bits 8 to 10 of that block's
      // word 7. A control word of 0x0300 gives 0x10000 << 3 = 0x80000.
      OxlReadEeprom16(adapter, static_cast<UINT32>(block) + 7, &control);
      return kWindowUnit << (control >> 8 & 7);
    }
    case OXL_MAC_TYPE_ZORBE_QXD: {
      const UINT32 control = readReg(adapter, ZORBE_FLASH_WINDOW_CONTROL_QXD);
      // The code sits in bits 6 to 8 here. A control value of 0x100 gives code 4, or 0x100000, and
      // with bit 2 clear the window is 0x100000 - 0x40000 = 0xC0000.
      const UINT32 size = kWindowUnit << (control >> 6 & 7);
      if ((control & 0x4) != 0) return size;
      // The reserved 256 KiB leaves no window for the three smallest codes.
      return size > 0x40000 ? size - 0x40000 : 0;
    }
    default: {
      const UINT32 control = readReg(adapter, ZORBE_FLASH_WINDOW_CONTROL);
      const UINT32 size = kWindowUnit << (control >> 8 & 7);
      // With bit 13 clear, 128 KiB is taken off, but only from larger windows: code 3 gives
      // 0x80000 - 0x20000 = 0x60000, while codes 0 and 1 keep their 0x10000 and 0x20000 whole.
      return (control & (1u << 13)) == 0 && size > 0x20000 ? size - 0x20000 : size;
    }
  }
}

// Works in two passes: a short probe mapping to identify the chip, then a mapping of the size that
// can really be reached. Later calls return early once the flash is mapped, so callers may call it
// before each query. Without full initialisation the flash is marked absent and nothing is
// touched.
OXL_STATUS _OxlZorbeMapAndIdFlash(OXL_ADAPTER_STRUCTURE* adapter) {
  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  if ((adapter->InitFlags & ZORBE_INIT_FULL) == 0) {
    markNoFlash(flash);
    return noFlash();
  }
  if (flash.MappedFlashAddress != nullptr) return OXL_SUCCESS;
  const bool qxd = isQxd(adapter);
  const OXL_FLASH_MODE mode = qxd ? _OxlQxdGetFlashProgrammingMode(adapter) : OXL_UNPROTECTED_FLASH_MODE;
  // A protected qxd flash ends up without a mapping, so the mapped address cannot show that the
  // work is done; a non-zero usable size does that instead.
  if (qxd && mode != OXL_NO_FLASH_DETECTED && flash.UsableFlashSize != 0) return OXL_SUCCESS;
  OxlMaskedDebugPrint(kDebugFlashInit, "Flash Address: %08X'%08X\n", static_cast<unsigned>(flash.FlashAddress >> 32),
                      static_cast<unsigned>(flash.FlashAddress));
  if (flash.FlashAddress == 0) return noFlash();

  void* probe = nullptr;
  UINT32 length = ZORBE_FLASH_PROBE_BYTES;
  OXL_STATUS status = OxlMmapAddress(&probe, flash.FlashAddress, &length);
  if (status != OXL_SUCCESS) return status;
  // The probe is entered into FlashInfo for as long as identification runs, and both fields are
  // reset after the unmap so that no stale address remains.
  flash.MappedFlashAddress = probe;
  flash.UsableFlashSize = length;
  const bool protectedMode = qxd && mode == OXL_PROTECTED_FLASH_MODE;
  if (protectedMode)
    _OxlQxdGetSecuredFlashId(adapter);
  else
    _OxlSerialGetFlashInformation(adapter);
  OxlMaskedDebugPrint(kDebugFlashInit, "Flash ID: %04X Size: %08X\n", flash.FlashId, flash.ActualFlashSize);
  // Needs the chip information that the identification just filled in, so it cannot move above it.
  _OxlZorbeSetFlashOpcodesInRegisterSet(adapter);
  OxlUnmapAddress(probe, flash.FlashAddress, length);
  flash.MappedFlashAddress = nullptr;
  flash.UsableFlashSize = 0;

  const UINT16 id = flash.FlashId;
  const UINT32 window = _OxlZorbeGetFlashWindowSize(adapter);
  // A protected flash goes on even with no window, since it ends up being reached through the FLSW
  // functions and not through a mapping.
  if (window == 0 && !protectedMode) {
    OxlMaskedDebugPrint(kDebugFlashInit, "The adapter decodes no flash window\n");
    markNoFlash(flash);
    return noFlash();
  }
  UINT32 size = flash.ActualFlashSize;
  // The smaller of chip and window counts: a 0x400000-byte chip behind a 0x200000-byte window is
  // mapped for 0x200000 bytes.
  if (window < size) {
    OxlMaskedDebugPrint(kDebugFlashInit,
                        "Physical flash size is larger than EEPROM setting - setting flash size to %d\n",
                        static_cast<int>(window));
    size = window;
  }
  if (size != 0) {
    void* mapped = nullptr;
    length = size;
    status = OxlMmapAddress(&mapped, flash.FlashAddress, &length);
    if (status != OXL_SUCCESS) return status;
    flash.MappedFlashAddress = mapped;
    flash.UsableFlashSize = length;
  }
  flash.FlashId = id;
  flash.FlashWritePercentage = 0;
  if (protectedMode) {
    // The FLSW functions do not need the mapping, so it is released after they are installed. The
    // usable size becomes the chip's full size, because the window no longer limits access.
    _OxlQxdInitFlashFunctions(adapter);
    if (flash.MappedFlashAddress != nullptr)
      OxlUnmapAddress(flash.MappedFlashAddress, flash.FlashAddress, flash.UsableFlashSize);
    flash.MappedFlashAddress = nullptr;
    flash.UsableFlashSize = flash.ActualFlashSize;
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQxdGetSecuredFlashId(OXL_ADAPTER_STRUCTURE* adapter) {
  // A protected flash is looked up in the chip table under one fixed id instead of an id read from
  // the chip.
  UINT16 id = kSecuredFlashId;
  const OXL_FLASH_CHIP_INFORMATION* row = nullptr;
  const BOOLEAN found = _OxlGetFlashChipInformationById(&id, &row);
  UINT32 size = row != nullptr ? row->FlashSize : 0;
  // A table row without a size leaves it to the FLA register, where the high code is preferred
  // unless it is 0. Code 5 gives 0x10000 << 5 = 0x200000. Without a row the size stays 0.
  if (found && size == 0) {
    adapter->FlashInfo.FlashId = kSecuredFlashId;
    const ZorbeFla fla{readReg(adapter, ZORBE_FLA)};
    const UINT32 code = fla.sizeCodeHigh() != 0 ? fla.sizeCodeHigh() : fla.sizeCodeLow();
    size = kWindowUnit << code;
  }
  return _OxlSerialPopulateFlashInformation(adapter, row, size);
}

void _OxlQxdInitFlashFunctions(OXL_ADAPTER_STRUCTURE* adapter) {
  // The mode is checked again here, so calling this on an unprotected or absent flash changes
  // nothing in the table.
  if (!isQxd(adapter) || _OxlQxdGetFlashProgrammingMode(adapter) != OXL_PROTECTED_FLASH_MODE) return;
  OXL_NDI_FUNCTION_TABLE& t = adapter->NdiFunctions;
  t.OxlFuncReadFlash32 = OxlFlswReadFlash32;
  t.OxlFuncReadFlash16 = OxlFlswReadFlash16;
  t.OxlFuncReadFlash8 = OxlFlswReadFlash8;
  t.OxlFuncWriteFlash32 = OxlFlswWriteFlash32;
  t.OxlFuncWriteFlash16 = OxlFlswWriteFlash16;
  t.OxlFuncWriteFlash8 = OxlFlswWriteFlash8;
  t.OxlFuncFlashWriteEnable = _OxlFlswFlashWriteEnable;
  t.OxlFuncFlashWriteDisable = _OxlFlswFlashWriteDisable;
  t.OxlFuncEraseFlashRegion = OxlFlswEraseFlashRegion;
  t.OxlFuncReadFlashImage = _OxlFlswReadFlashImage;
  t.OxlFuncWriteFlashRegion = _OxlFlswWriteFlashRegion;
  t.OxlFuncIsFlashModuleSupported = _OxlQxdIsFlashModuleSupported;
  t.OxlFuncGetFlashModuleSize = _OxlQxdGetFlashModuleSize;
  t.OxlFuncReadFlashModule = _OxlQxdReadFlashModule;
  t.OxlFuncWriteFlashImage = _OxlQxdWriteProtectedFlashImage;
  t.OxlFuncWriteSharedFlashImage = _OxlQxdWriteSharedFlashImage;
  t.OxlFuncVerifyFlash = _OxlVerifyFlash;
}

// ---- Queries and switches

OXL_STATUS _OxlZorbeGetFlashChipId(OXL_ADAPTER_HANDLE handle, UINT16* id) {
  return flashQuery(handle, id, [&](UINT16& out) { out = handle->FlashInfo.FlashId; });
}

OXL_STATUS _OxlZorbeGetFlashSize(OXL_ADAPTER_HANDLE handle, UINT32* size) {
  return flashQuery(handle, size, [&](UINT32& out) { out = handle->FlashInfo.UsableFlashSize; });
}

OXL_STATUS _OxlZorbeGetFlashInfoStructure(OXL_ADAPTER_HANDLE handle, OXL_FLASH_INFORMATION* info) {
  return flashQuery(handle, info, [&](OXL_FLASH_INFORMATION& out) { out = handle->FlashInfo; });
}

OXL_STATUS _OxlZorbeGetFlashAddress(OXL_ADAPTER_HANDLE handle, void** mapped, OXL_PHYSICAL_ADDRESS* physical) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (mapped == nullptr) return OXL_BAD_PARAMETER;
  _OxlZorbeMapAndIdFlash(handle);
  const OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  // On a protected qxd flash there is no mapping, so this reports no flash even though the chip
  // can be read through the function table. The outputs are written on success only.
  if (flash.FlashId == 0 || flash.FlashAddress == 0 || flash.MappedFlashAddress == nullptr) return noFlash();
  *mapped = flash.MappedFlashAddress;
  if (physical != nullptr) *physical = flash.FlashAddress;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeEnableFlashWrites(OXL_ADAPTER_HANDLE handle) { return setWriteField(handle, kEecWritesEnabled); }

OXL_STATUS _OxlZorbeDisableFlashWrites(OXL_ADAPTER_HANDLE handle) { return setWriteField(handle, kEecWritesDisabled); }

OXL_STATUS _OxlZorbeRegisterSetEraseFlashImage(OXL_ADAPTER_HANDLE handle) {
  // The whole register is saved and put back on both ways out, so the write-enable state from
  // before the erase returns even after a timeout.
  const UINT32 eec = readReg(handle, ZORBE_EEC);
  writeReg(handle, ZORBE_EEC, eec & ~kEecWriteField);
  writeReg(handle, ZORBE_FLA, ZorbeFla::kDeviceErase);
  for (UINT32 poll = 0; poll < kErasePolls; ++poll) {
    if (!ZorbeFla{readReg(handle, ZORBE_FLA)}.busy()) {
      writeReg(handle, ZORBE_EEC, eec);
      return OXL_SUCCESS;
    }
    OxlDelayMilliseconds(1);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "FLA bit indicates flash is busy and is not clearing. Erase did not succeed.\n");
  writeReg(handle, ZORBE_EEC, eec);
  return OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
}

OXL_FLASH_MODE _OxlQxdGetFlashProgrammingMode(OXL_ADAPTER_HANDLE handle) {
  // Presence is tested first, because the protection bit is consulted only once a flash is known
  // to be there.
  if ((readReg(handle, ZORBE_EEC) & kEecNvmPresent) == 0) return OXL_NO_FLASH_DETECTED;
  return ZorbeFla{readReg(handle, ZORBE_FLA)}.protectedFlash() ? OXL_PROTECTED_FLASH_MODE : OXL_UNPROTECTED_FLASH_MODE;
}

OXL_STATUS _OxlQxdGetFirmwareVersion(OXL_ADAPTER_HANDLE handle, CHAR* version) {
  if (version == nullptr) return OXL_BAD_PARAMETER;
  if (_OxlQxdGetFlashProgrammingMode(handle) == OXL_NO_FLASH_DETECTED) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Flash not present");
    return noFlash();
  }
  UINT32 offset = 0;
  // The version word lies at a fixed distance from the start of the firmware module, so the
  // module's pointer has to be followed first.
  OXL_STATUS status = _OxlQxdGetFlashModuleOffset(handle, OXL_FLASH_MODULE_EMP_IMAGE, &offset);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error reading EEPROM");
    return status;
  }
  UINT16 word = 0;
  status = OxlReadFlash16(handle, offset + kFirmwareVersionAt, &word);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error reading FLASH");
    return status;
  }
  // The caller's buffer must hold at least 12 bytes, the longest text plus its terminator. A word
  // of 0x0123 gives "REV:1.35", as each byte is printed in decimal.
  std::snprintf(version, kFirmwareVersionText, "REV:%d.%d", word >> 8, word & 0xFF);
  return OXL_SUCCESS;
}

// ---- Flash modules

BOOLEAN _OxlQxcIsFlashModuleSupported(OXL_ADAPTER_HANDLE, OXL_FLASH_MODULES module) {
  return supported(module) ? TRUE : FALSE;
}

BOOLEAN _OxlQxdIsFlashModuleSupported(OXL_ADAPTER_HANDLE, OXL_FLASH_MODULES module) {
  return supported(module) ? TRUE : FALSE;
}

UINT16 _OxlQxcGetFlashModulePointer(OXL_FLASH_MODULES module) {
  switch (module) {
    case OXL_FLASH_MODULE_OPTION_ROM:
      return 5;
    case OXL_FLASH_MODULE_EMP_IMAGE:
      return 15;
    case OXL_FLASH_MODULE_PHY_FW:
      return 4;
    case OXL_FLASH_MODULE_1ST_FREE_AREA:
      return 62;
    default:
      // Also the answer for the shadow RAM, which has no pointer word of its own.
      return 1;
  }
}

UINT16 _OxlQxdGetFlashModulePointer(OXL_FLASH_MODULES module) {
  switch (module) {
    case OXL_FLASH_MODULE_OPTION_ROM:
      return 5;
    case OXL_FLASH_MODULE_EMP_IMAGE:
      // The firmware and free-area words differ from qxc, which uses 15 and 62; option ROM and PHY
      // firmware share words 5 and 4.
      return 58;
    case OXL_FLASH_MODULE_PHY_FW:
      return 4;
    case OXL_FLASH_MODULE_1ST_FREE_AREA:
      return 64;
    default:
      return 1;
  }
}

OXL_STATUS _OxlQxcGetFlashModuleOffset(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* offset) {
  return moduleOffset(handle, module, offset, _OxlQxcGetFlashModulePointer(module), true);
}

OXL_STATUS _OxlQxdGetFlashModuleOffset(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* offset) {
  return moduleOffset(handle, module, offset, _OxlQxdGetFlashModulePointer(module), false);
}

OXL_STATUS _OxlQxcGetFlashModuleSize(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* size) {
  if (size == nullptr || !supported(module)) return OXL_BAD_PARAMETER;
  if (module == OXL_FLASH_MODULE_SHADOW_RAM) {
    *size = 0x1000;
    return OXL_SUCCESS;
  }
  if (module != OXL_FLASH_MODULE_OPTION_ROM) {
    *size = kQxcModuleSize;
    return OXL_SUCCESS;
  }
  UINT32 offset = 0;
  // If the pointer cannot be used, the size is worked out from offset 0 and still written. The
  // status decides whether it counts, so callers must check it first.
  const OXL_STATUS status = _OxlQxcGetFlashModuleOffset(handle, module, &offset);
  *size = qxcOptionRomSize(handle, offset);
  if (*size != kOptionRomSize) OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Warning! OROM size decreased to 0x%x", *size);
  return status;
}

OXL_STATUS _OxlQxdGetFlashModuleSize(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* size) {
  if (size == nullptr || !supported(module)) return OXL_BAD_PARAMETER;
  if (module == OXL_FLASH_MODULE_SHADOW_RAM) {
    *size = 0x4000;
    return OXL_SUCCESS;
  }
  // The free area has its own size word, in units of 4 KiB: 0x80 means 0x80000 bytes. Both 0 and
  // 0xFFFF are refused, so a blank word cannot pass as a size.
  if (module == OXL_FLASH_MODULE_1ST_FREE_AREA) {
    UINT16 word = 0;
    const OXL_STATUS status = OxlReadEeprom16(handle, kFreeAreaSizeWord, &word);
    if (status != OXL_SUCCESS) return status;
    if (word == 0 || word == 0xFFFF) {
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Shadow RAM FPA size corrupted!\n");
      return OxlCode(OXL_CODE_SHADOW_RAM_CORRUPTED);
    }
    *size = static_cast<UINT32>(word) << 12;
    return OXL_SUCCESS;
  }
  UINT32 flashSize = 0;
  // The remaining modules are sized by the flash: up to 0x200000 bytes they get 0x7D000, above
  // that 0x80000. A failed query still writes a size but returns its error.
  const OXL_STATUS status = OxlGetFlashSize(handle, &flashSize);
  *size = flashSize <= kFlashBoundary ? kModuleSizeSmall : kModuleSizeLarge;
  return status;
}

// Numbers by which the update register names a module. They are separate from the enumeration's
// values and from the pointer words.
UINT16 _OxlQxdGetModuleId(OXL_FLASH_MODULES module) {
  switch (module) {
    case OXL_FLASH_MODULE_SHADOW_RAM:
      return 255;
    case OXL_FLASH_MODULE_OPTION_ROM:
      return 254;
    case OXL_FLASH_MODULE_EMP_IMAGE:
      return 1;
    case OXL_FLASH_MODULE_PHY_FW:
      return 5;
    case OXL_FLASH_MODULE_1ST_FREE_AREA:
      return 0;
    default:
      return 0xFFFF;
  }
}

OXL_STATUS _OxlQxcReadFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer,
                                  UINT32 size) {
  return readModule(handle, module, offset, buffer, size, kQxc);
}

OXL_STATUS _OxlQxdReadFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer,
                                  UINT32 size) {
  return readModule(handle, module, offset, buffer, size, kQxd);
}

// Writes a qxc module and then, except for the option ROM, exchanges two pointer words. The data
// goes to the free area first, so a write that fails leaves the EEPROM still pointing at the old
// module.
OXL_STATUS _OxlQxcWriteFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* buffer, UINT32* size) {
  const char* name = kQxc.writeName;
  if (!supported(module) || buffer == nullptr || size == nullptr || *size == 0)
    return failed(name, OXL_BAD_PARAMETER);
  // The option ROM is rewritten in place, any other module goes to the free area.
  const OXL_FLASH_MODULES target =
      module == OXL_FLASH_MODULE_OPTION_ROM ? OXL_FLASH_MODULE_OPTION_ROM : OXL_FLASH_MODULE_1ST_FREE_AREA;
  UINT32 areaOffset = 0;
  UINT32 areaSize = 0;
  OXL_STATUS status = _OxlQxcGetFlashModuleOffset(handle, target, &areaOffset);
  if (status == OXL_SUCCESS) status = _OxlQxcGetFlashModuleSize(handle, target, &areaSize);
  if (status != OXL_SUCCESS) return failed(name, status);
  if (*size > areaSize) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Module too big for provisioning area.\n");
    return failed(name, OxlCode(OXL_CODE_FLASH_TOO_SMALL));
  }
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Writing new image to free area\n");
  status = OxlWriteFlashRegion(handle, buffer, *size, areaOffset, nullptr);
  if (status != OXL_SUCCESS) return failed(name, status);
  if (module == OXL_FLASH_MODULE_OPTION_ROM) return OXL_SUCCESS;
  UINT32 oldOffset = 0;
  // Must be read before the pointer below is overwritten; afterwards the old location would be
  // lost and could not become the free area.
  status = _OxlQxcGetFlashModuleOffset(handle, module, &oldOffset);
  if (status != OXL_SUCCESS) return failed(name, status);
  // The old module's space becomes the next free area.
  status = OxlWriteEeprom16(handle, _OxlQxcGetFlashModulePointer(module),
                            static_cast<UINT16>(areaOffset >> 12 | 0x8000));
  if (status == OXL_SUCCESS)
    status = OxlWriteEeprom16(handle, kQxc.freeAreaPointer, static_cast<UINT16>(oldOffset >> 12 | 0x8000));
  // Comes after both pointer words, because the checksum has to cover their new values.
  if (status == OXL_SUCCESS) status = OxlUpdateEepromChecksumAndCrc(handle);
  return status == OXL_SUCCESS ? status : failed(name, status);
}

// Writes a qxd module to the free area and then asks the firmware to authenticate it. Unlike the
// qxc version, the host does not write the module's pointer itself. The sequence is strict: check
// that no update is pending, save the MAC address, write, trigger, wait, restore the address.
OXL_STATUS _OxlQxdWriteFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* buffer, UINT32* size) {
  const char* name = kQxd.writeName;
  zorbe_hw* hw = _OxlZorbeHw(handle);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  UINT32 waitMs = kWaitMs;
  if (hw->mac.is_fpga) {
    // Reported as success without writing, and before the other arguments are checked.
    if (module == OXL_FLASH_MODULE_PHY_FW) return OXL_SUCCESS;
    waitMs = kFpgaWaitMs;
  }
  if (!supported(module) || buffer == nullptr || size == nullptr || *size == 0)
    return failed(name, OXL_BAD_PARAMETER);
  UINT32 freeOffset = 0;
  UINT32 freeSize = 0;
  OXL_STATUS status = _OxlQxdGetFlashModuleOffset(handle, OXL_FLASH_MODULE_1ST_FREE_AREA, &freeOffset);
  if (status == OXL_SUCCESS) status = _OxlQxdGetFlashModuleSize(handle, OXL_FLASH_MODULE_1ST_FREE_AREA, &freeSize);
  if (status != OXL_SUCCESS) return failed(name, status);
  if (*size > freeSize) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Module too big for provisioning area.\n");
    return failed(name, OxlCode(OXL_CODE_FLASH_TOO_SMALL));
  }
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Upgrading NVM module - redirecting writes to 1st free area\n");
  // Checked before anything is written, so the free area is not overwritten while an earlier
  // update has not reported that it is done.
  if (!ZorbeFlFwUpdate{readReg(handle, ZORBE_FLFWUPDATE)}.done()) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Previous FW update not succeeded.\n");
    return failed(name, OxlCode(OXL_CODE_CURRENT_FW_AUTHENTICATION_FAILED));
  }
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Previous FW update succeeded.\n");
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Storing current MAC address.\n");
  UINT8 mac[6] = {};
  // Saved before the trigger and written back after authentication, so the device keeps its
  // address through the update. If it cannot be read, nothing has been written yet.
  status = OxlReadMacAddressFromEeprom(handle, OXL_MAC_ADDRESS_TYPE_LAN, mac);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: Cannot read MAC address!\n");
    return failed(name, status);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Writing new image to free area\n");
  status = OxlWriteFlashRegion(handle, buffer, *size, freeOffset, nullptr);
  if (status != OXL_SUCCESS) return failed(name, status);

  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Triggering the update\n");
  const UINT32 update = readReg(handle, ZORBE_FLFWUPDATE);
  // Replaces the module field, sets the start bit and carries the register's other bits over.
  writeReg(handle, ZORBE_FLFWUPDATE, (update & ~ZorbeFlFwUpdate::kModuleMask) | ZorbeFlFwUpdate::kStart |
                                         _OxlQxdGetModuleId(module));
  OxlDelayMilliseconds(kAuthenticationPollMs);
  OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Waiting for authentication\n");
  // Stays in force unless a poll sees the update done, so running out of polls returns the timeout
  // without further code.
  status = OxlCode(OXL_CODE_FW_AUTHENTICATION_TIMEOUT);
  bool finished = false;
  bool checksumDue = false;
  // 5000 / 200 gives 25 polls and the FPGA's 50000 / 200 gives 250, in addition to the pause
  // before the loop.
  for (UINT32 poll = 0; poll < waitMs / kAuthenticationPollMs && !finished; ++poll) {
    const ZorbeFlFwUpdate now{readReg(handle, ZORBE_FLFWUPDATE)};
    if (!now.done()) {
      OxlDelayMilliseconds(kAuthenticationPollMs);
      continue;
    }
    finished = true;
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "FW Image authentication finished.\n");
    if (now.failed()) {
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Bad FW image!\n");
      status = OxlCode(OXL_CODE_FLASH_AUTHENTICATION_FAILED);
      break;
    }
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "FW image authenticated.\n");
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Reverting MAC Address\n");
    status = OxlWriteMacAddressToEeprom(handle, OXL_MAC_ADDRESS_TYPE_LAN, mac);
    // The checksum is put off so that the PHY version word below can be covered by the same
    // update.
    checksumDue = status == OXL_SUCCESS;
  }
  if (!finished) OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "FW authentication timeout.\n");

  // The PHY firmware's version word, where the buffer holds it, whatever
  // the firmware answered; the checksum follows the last word written.
  const bool phyFirmware = module == OXL_FLASH_MODULE_PHY_FW;
  // Needs at least 0x600 bytes, so that both bytes at 0x5FE and 0x5FF exist. The high byte comes
  // first: 0x12 and 0x34 give 0x1234.
  if (phyFirmware && *size > kPhyVersionAt + 1 &&
      OxlWriteEeprom16(handle, kPhyVersionWord,
                       static_cast<UINT16>(buffer[kPhyVersionAt] << 8 | buffer[kPhyVersionAt + 1])) == OXL_SUCCESS)
    checksumDue = true;
  if (checksumDue) {
    const OXL_STATUS checksum = OxlUpdateEepromChecksumAndCrc(handle);
    // Replaces a success only, so a timeout or a refused image is not hidden by a checksum that
    // went well.
    if (status == OXL_SUCCESS) status = checksum;
  }
  if (phyFirmware) {
    const UINT32 sramrel = readReg(handle, ZORBE_SRAMREL);
    // Bit 6 is set and then cleared from the same saved value, which makes a pulse and leaves the
    // other bits as they were read.
    writeReg(handle, ZORBE_SRAMREL, sramrel | kSramrelPhyReload);
    writeReg(handle, ZORBE_SRAMREL, sramrel & ~kSramrelPhyReload);
    UINT16 phy = 0;
    // Each PHY register is written only if it could be read. The first keeps nothing but bit 0 and
    // the second gets bit 0 set in addition. Failures here do not change the returned status.
    if (OxlReadPhyRegister16(handle, kPhyReload, &phy) == OXL_SUCCESS)
      OxlWritePhyRegister16(handle, kPhyReload, static_cast<UINT16>(phy & 1));
    if (OxlReadPhyRegister16(handle, kPhyRestart, &phy) == OXL_SUCCESS)
      OxlWritePhyRegister16(handle, kPhyRestart, static_cast<UINT16>(phy | 1));
  }
  return status == OXL_SUCCESS ? status : failed(name, status);
}

OXL_STATUS _OxlQxcUpdateFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer,
                                    UINT32 size) {
  return updateModule(handle, module, offset, buffer, size, kQxc);
}

OXL_STATUS _OxlQxdUpdateFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer,
                                    UINT32 size) {
  return updateModule(handle, module, offset, buffer, size, kQxd);
}

OXL_STATUS _OxlQxcGetModuleFromComboImage(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image,
                                          UINT32 imageSize, UINT8** moduleData, UINT32* moduleSize) {
  return comboModule(handle, module, image, imageSize, moduleData, moduleSize, kQxc, false);
}

OXL_STATUS _OxlQxdGetModuleFromComboImage(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image,
                                          UINT32 imageSize, UINT8** moduleData, UINT32* moduleSize) {
  return comboModule(handle, module, image, imageSize, moduleData, moduleSize, kQxd, true);
}

OXL_STATUS _OxlQxcWriteProtectedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                           OXL_WRITE_FLASH_CALLBACK progress) {
  return writeProtected(handle, image, size, progress, kQxc, false);
}

OXL_STATUS _OxlQxdWriteProtectedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                           OXL_WRITE_FLASH_CALLBACK progress) {
  return writeProtected(handle, image, size, progress, kQxd, true);
}

OXL_STATUS _OxlQxcWriteSharedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                        OXL_WRITE_FLASH_CALLBACK progress) {
  UINT32 firmware = 0;
  // With the firmware pointer corrupted, the image goes to the generic writer instead of the
  // module-by-module path. Other errors from this query fall through to that path.
  if (_OxlQxcGetFlashModuleOffset(handle, OXL_FLASH_MODULE_EMP_IMAGE, &firmware) ==
      OxlCodeValue(OXL_CODE_SHADOW_RAM_CORRUPTED))
    return OxlGenericWriteSharedFlashImage(handle, image, size, progress);
  const OXL_STATUS status = writeSharedModules(handle, image, size, progress);
  // A failed module stops here, so the shadow RAM is not replaced while the modules are
  // incomplete.
  if (status != OXL_SUCCESS) return status;
  return writeShadowRam(handle, image, size, false);
}

OXL_STATUS _OxlQxdWriteSharedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                        OXL_WRITE_FLASH_CALLBACK progress) {
  const OXL_STATUS status = writeSharedModules(handle, image, size, progress);
  // Unprotected, the image went to the flash whole.
  if (status != OXL_SUCCESS || OxlGetFlashProgrammingMode(handle) == OXL_UNPROTECTED_FLASH_MODE) return status;
  // Passing true keeps the device's free-area words, which the qxc variant does not ask for.
  return writeShadowRam(handle, image, size, true);
}
