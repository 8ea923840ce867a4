// The flash-less family's flash writers: erase, whole and shared images,
// module updates with the hardware's authenticated firmware update, and the
// protected-mode verifier.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "oxl/adapters/module0/gxm_eeprom_image.h"
#include "oxl/adapters/module0/gxm_flash_modules.h"
#include "oxl/adapters/module0/gxm_flash_qebf.h"
#include "oxl/device/oxl_block.h"
#include "oxl/device/oxl_flsw_flash.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_serial_flash.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

// Turns images into flash contents for the type-68 adapter and checks the result. A module update
// cuts the module out of the combo image, merges it with the adapter's bytes when an offset is
// given, and writes it in place; firmware instead goes to a newly chosen area, is authenticated,
// and then has the free-area words of the NVM moved to match. Those pointer words are the state
// the writers and the verifier share, so their order counts: flash first, pointers after a
// successful authentication, the shadow-RAM bank last. The whole-image path has its own order,
// with size check and MAC rescue before the erase, since nothing can be refused cheaply after it.
// The verifier walks the same layout read-only and stops at the first difference.
constexpr UINT32 kErrorFlash = OXL_DEBUG_ERROR | OXL_DEBUG_FLASH;
constexpr UINT32 kEepromFlash = OXL_DEBUG_EEPROM | OXL_DEBUG_FLASH;

constexpr OXL_REGISTER kEecd = 0x00010;
constexpr OXL_REGISTER kFwsm = 0x05B54;
constexpr OXL_REGISTER kFlashArbitration = 0x12044;
constexpr OXL_REGISTER kUpdateControl = 0x12108;
constexpr UINT32 kEecdDumpDone = 1u << 26;
constexpr UINT32 kFwsmValid = 1u << 15;
constexpr UINT32 kArbitrationBit = 1u << 19;
constexpr UINT32 kUpdateStart = 1u << 31;
constexpr UINT32 kUpdateBad = 1u << 30;
constexpr UINT32 kUpdateDone = 1u << 29;
constexpr UINT32 kDeviceErase = 0x03000000;
constexpr UINT32 kAuthenticationPauseMs = 200;
// Must stay a multiple of the pause: the poll loop counts an unsigned budget down to exactly 0,
// and a remainder would wrap it. 5000 / 200 gives 25 polls, so with the pause before the first one
// the wait lasts about 5.2 s at most.
constexpr UINT32 kAuthenticationBudgetMs = 5000;
// A word index, so bytes 82 and 83 counted from the start of the module, not of the image.
constexpr UINT32 kMdnsWord = 41;  // inside the firmware module
constexpr UINT32 kChecksumWords = 64;

// The text goes through "%s", so a percent sign in it is printed and not taken as a format.
void log(const char* text) { OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "%s", text); }

void writeRegister(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  OxlWriteMacRegister32(handle, reg, value);
}

// 0xBABA less the sum of words 0x00-0x3E into word 0x3F of a byte image.
void updateChecksumInImage(UINT8* image) {
  // The sum wraps at 16 bits on purpose, so that all 64 words together add up to 0xBABA. A sum of
  // 0xC000 gives the checksum 0xFABA, and 0xC000 + 0xFABA = 0x1BABA, which is 0xBABA in 16 bits.
  // The caller must supply at least 128 bytes.
  UINT16 sum = 0;
  for (UINT32 w = 0; w + 1 < kChecksumWords; ++w) sum = static_cast<UINT16>(sum + (image[2 * w] | image[2 * w + 1] << 8));
  const auto checksum = static_cast<UINT16>(0xBABA - sum);
  // Stored low byte first at bytes 126 and 127, the order in which the loop reads the other words.
  image[2 * (kChecksumWords - 1)] = static_cast<UINT8>(checksum);
  image[2 * (kChecksumWords - 1) + 1] = static_cast<UINT8>(checksum >> 8);
}

// The hardware's answer to a triggered firmware update.
OXL_STATUS authenticate(OXL_ADAPTER_HANDLE handle) {
  log("Triggering the update\n");
  const UINT32 control = _OxlReadMacReg(handle, kUpdateControl);
  // The done bit is set on entry, because writeFirmware insists on it. It is written as 0 together
  // with the start bit so that the polls below do not take the previous update's answer for this
  // one.
  writeRegister(handle, kUpdateControl, (control | kUpdateStart) & ~kUpdateDone);
  OxlDelayMilliseconds(kAuthenticationPauseMs);
  log("Waiting for authentication\n");
  for (UINT32 budget = kAuthenticationBudgetMs; budget > 0; budget -= kAuthenticationPauseMs) {
    const UINT32 value = _OxlReadMacReg(handle, kUpdateControl);
    // The bad bit is looked at only once done is set; until then the register holds no verdict.
    if (value & kUpdateDone) {
      log("FW Image authentication finished.\n");
      if (value & kUpdateBad) {
        log("Bad FW image!\n");
        return OxlCode(OXL_CODE_FLASH_AUTHENTICATION_FAILED);
      }
      log("FW image authenticated.\n");
      return OXL_SUCCESS;
    }
    OxlDelayMilliseconds(kAuthenticationPauseMs);
  }
  // Reached when no poll saw the done bit. The new bytes are in the flash by now, but their state
  // is unknown, so the caller treats this like a refusal.
  log("FW authentication timeout.\n");
  return OxlCode(OXL_CODE_FW_AUTHENTICATION_TIMEOUT);
}

// Gates first, then data: both status bits and the MAC address are read before the first flash
// write, so a failure in any of these leaves the flash as it was. The offset is a position in the
// flash that placeFirmware has already chosen.
OXL_STATUS writeFirmware(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* buffer, UINT32 size) {
  log("Upgrading EMP Image - redirecting writes to 1st free area\n");
  // An update whose done bit is missing has not completed, and starting another on top of it is
  // refused.
  if ((_OxlReadMacReg(handle, kUpdateControl) & kUpdateDone) == 0) {
    log("Previous FW update not succeeded.\n");
    return OxlCode(OXL_CODE_CURRENT_FW_AUTHENTICATION_FAILED);
  }
  log("Previous FW update succeeded.\n");
  // Nothing was written: saying so, not success.
  if ((_OxlReadMacReg(handle, kEecd) & kEecdDumpDone) == 0) {
    log("Previous EEPROM dump not succeeded.\n");
    return OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
  }
  log("Previous EEPROM dump succeeded.\n");
  log("Storing current MAC address.\n");
  UINT8 mac[6] = {};
  // Kept in a local copy because the address is written back after the update; without it there
  // would be nothing to restore, so a failed read ends the update here.
  OXL_STATUS status = OxlReadMacAddressFromEeprom(handle, OXL_MAC_ADDRESS_TYPE_LAN, mac);
  if (status != OXL_SUCCESS) {
    log("Error: Cannot read MAC address!\n");
    return status;
  }
  log("Writing new image to free area\n");
  status = OxlWriteFlashRegion(handle, buffer, size, offset, nullptr);
  if (status != OXL_SUCCESS) {
    log("Writing flash region failed.\n");
    return status;
  }
  // Only an authenticated image gets past this point. After a refusal or a timeout neither the MAC
  // address nor the checksum is touched.
  status = authenticate(handle);
  if (status != OXL_SUCCESS) return status;
  log("Reverting MAC Address\n");
  status = OxlWriteMacAddressToEeprom(handle, OXL_MAC_ADDRESS_TYPE_LAN, mac);
  if (status != OXL_SUCCESS) return status;
  // Comes after the address, whose words are among those the checksum covers; computed earlier it
  // would be stale.
  return OxlUpdateEepromChecksumAndCrc(handle);
}

}  // namespace

// Here the offset is a position in the flash, unlike in _OxlQebfUpdateFlashModule, where it counts
// from the start of the module. The size is passed by pointer but only read.
OXL_STATUS _OxlQebfWriteFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset,
                                    UINT8* buffer, UINT32* size) {
  if (buffer == nullptr || size == nullptr || !_OxlQebfIsFlashModuleSupported(handle, module)) {
    log("Flash module not supported.\n");
    return OXL_BAD_PARAMETER;
  }
  OXL_STATUS status = OXL_SUCCESS;
  // Firmware takes the longer path with the gates, the authentication and the MAC restore; the
  // other modules are a plain region write.
  if (module != OXL_FLASH_MODULE_EMP_IMAGE) {
    status = OxlWriteFlashRegion(handle, buffer, *size, offset, nullptr);
    if (status != OXL_SUCCESS) log("Writing flash region failed.\n");
  } else {
    status = writeFirmware(handle, offset, buffer, *size);
  }
  if (status != OXL_SUCCESS) OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: _OxlQebfWriteFlashModule returned %x\n", status);
  return status;
}

namespace {

// The length of the module's bytes to write: the image's module, or at a
// non-zero offset the adapter's module (`current` bytes) with the image's
// laid over it from there.
OXL_STATUS moduleLength(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT32 size,
                        UINT32* current, UINT64* length) {
  *current = 0;
  *length = size;
  // With no offset the image's module replaces the adapter's outright, so the adapter's size is
  // not read and *current stays 0.
  if (offset == 0) return OXL_SUCCESS;
  OXL_STATUS status = _OxlQebfGetFlashModuleSize(handle, module, current);
  if (status != OXL_SUCCESS) {
    log("Error reading module size.\n");
    return status;
  }
  // The offset is held against the size of the image's module, and an equal one is refused too.
  // For a size of 0x3000 and an offset of 0x1000 the length becomes the larger of 0x4000 and the
  // adapter's size: 0x4000 over a module of 0x2000 bytes, 0x8000 over one of 0x8000. The sum is
  // formed in 64 bits so it cannot wrap.
  if (offset >= size) {
    log("Error: Requested Offset is bigger than BufferSize.\n");
    return OXL_BAD_PARAMETER;
  }
  *length = std::max<UINT64>(static_cast<UINT64>(offset) + size, *current);
  return OXL_SUCCESS;
}

// Fills the buffer of the length moduleLength gave.
OXL_STATUS moduleBuffer(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, const UINT8* start,
                        UINT32 size, UINT32 current, const OxlBlock<UINT8>& buffer) {
  if (offset == 0) {
    std::memcpy(buffer.data(), start, size);
    return OXL_SUCCESS;
  }
  // Covers the gap when the offset lies past the adapter's module. With 0x1000 bytes on the
  // adapter and an offset of 0x2000, bytes 0x1000 to 0x1FFF stay 0xFF, the value of erased flash.
  std::memset(buffer.data(), 0xFF, buffer.count());
  const OXL_STATUS status = _OxlQebfReadFlashModule(handle, module, 0, buffer.data(), current);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error reading module %d.\n", static_cast<int>(module));
    return status;
  }
  // Laid on last, so the image's bytes win wherever the two overlap. The room is there because
  // moduleLength made the length at least offset + size.
  std::memcpy(buffer.data() + offset, start, size);
  return OXL_SUCCESS;
}

OXL_STATUS writePointer(OXL_ADAPTER_HANDLE handle, UINT16 word, UINT16 value, const char* failure) {
  const OXL_STATUS status = OxlWriteEeprom16(handle, word, value);
  if (status != OXL_SUCCESS) log(failure);
  return status;
}

// Where new firmware of `size` bytes goes: below the running one when it
// fits there, else above both; the free-area pointer moved there.
OXL_STATUS placeFirmware(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 imageSize, const UINT8* module, UINT32 size,
                         UINT32 current, UINT32* writeOffset, UINT32* lowestOut, bool* low) {
  // These are positions in the image's layout, while `current` is where the adapter's firmware
  // runs now. The new place is found by holding one against the other.
  UINT32 firmware = 0, freeArea = 0;
  if (_OxlQebfGetFlashModuleOffsetFromBuffer(handle, OXL_FLASH_MODULE_EMP_IMAGE, image, imageSize, &firmware) !=
          OXL_SUCCESS ||
      _OxlQebfGetFlashModuleOffsetFromBuffer(handle, OXL_FLASH_MODULE_1ST_FREE_AREA, image, imageSize, &freeArea) !=
          OXL_SUCCESS) {
    log("Could not get flash module offset from buffer.\n");
    return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  }
  // The lower of the image's two areas is the first candidate. With lowest 0x10000, current
  // 0x80000 and a size of 0x60000, the distance 0x70000 is enough and the firmware goes to
  // 0x10000.
  const UINT32 lowest = std::min(firmware, freeArea);
  *lowestOut = lowest;
  *low = current - lowest >= size;
  UINT64 target = lowest;
  // The size of the running firmware is needed in two cases: no room below it, or a candidate
  // above its start. For current 0x10000 and lowest 0x80000 the unsigned distance wraps to
  // 0xFFF90000 and looks like plenty of room; the check below then keeps the candidate only if it
  // starts at or past the end of the running firmware.
  if (!*low || lowest > current) {
    UINT32 running = 0;
    OXL_STATUS status = _OxlQebfGetFlashModuleSize(handle, OXL_FLASH_MODULE_EMP_IMAGE, &running);
    if (status != OXL_SUCCESS) {
      log("Could not get flash module size.\n");
      return status;
    }
    // Above the running firmware's start the distance wraps: an area that
    // starts inside the running firmware is no place below it.
    if (lowest > current && lowest < static_cast<UINT64>(current) + running) *low = false;
    // Clears both the image's lower area and the running firmware, which must stay whole until the
    // new one is authenticated. With lowest and current at 0x10000 and both sizes 0x60000 the
    // target is 0x70000.
    if (!*low) target = std::max<UINT64>(static_cast<UINT64>(lowest) + size, static_cast<UINT64>(current) + running);
  }
  UINT32 flashSize = 0;
  // The size check precedes the pointer write, so firmware that does not fit changes nothing in
  // the NVM.
  OXL_STATUS status = OxlGetFlashSize(handle, &flashSize);
  if (status != OXL_SUCCESS) {
    log("Could not get correct flash size\n");
    return status;
  }
  // Summed in 64 bits, so a target near the top of the 32-bit range cannot wrap and pass the
  // check.
  UINT64 needed = target + size;
  UINT16 mdns = 0;
  // The word is added as a number of bytes to the space needed. A word of 0 or 0xFFFF, or a module
  // too short to hold it, adds nothing and is only logged; the update goes on.
  if (GxmQebfImageWord(module, size, kMdnsWord, &mdns) == OXL_SUCCESS && GxmQebfPointerPresent(mdns))
    needed += mdns;
  else
    log("mDNS size is incorrect\n");
  if (needed > flashSize) {
    log("Flash device too small\n");
    return OxlCode(OXL_CODE_FLASH_TOO_SMALL);
  }
  *writeOffset = static_cast<UINT32>(target);
  // Written before the firmware itself, so the free-area pointer names the place the new bytes go
  // to. The caller keeps the old value and puts it back if the write fails.
  return writePointer(handle, GXM_QEBF_WORD_FREE_AREA, GxmQebfPointerWord(*writeOffset),
                      "New FPA pointer write failed.\n");
}

OXL_STATUS updateModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* image,
                        UINT32 imageSize) {
  if (!_OxlQebfIsFlashModuleSupported(handle, module)) return OXL_BAD_PARAMETER;
  UINT8* start = nullptr;
  UINT32 size = 0;
  OXL_STATUS status = _OxlQebfGetModuleFromComboImage(handle, module, image, imageSize, &start, &size);
  // An image that does not carry this module is no error: the adapter's copy stays, and callers
  // that go through several modules can carry on.
  if (status == OxlCodeValue(OXL_CODE_FLASH_REGION_EMPTY)) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Warning: Empty module pointer %x\n", static_cast<unsigned>(module));
    return OXL_SUCCESS;
  }
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: Problem getting module %x from combo image\n",
                        static_cast<unsigned>(module));
    return status;
  }
  UINT32 adapterSize = 0;
  UINT64 merged = 0;
  // An offset of 0 yields the image's module alone; any other offset yields a merged buffer that
  // may be longer than either source.
  status = moduleLength(handle, module, offset, size, &adapterSize, &merged);
  if (status != OXL_SUCCESS) return status;
  OxlBlock<UINT8> buffer(merged);
  // A module of no bytes has nothing to hold; its write below refuses it.
  if (merged != 0) {
    if (buffer.data() == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
    status = moduleBuffer(handle, module, offset, start, size, adapterSize, buffer);
    if (status != OXL_SUCCESS) return status;
  }
  // The whole merged module is written, the adapter's bytes around the
  // image's included.
  auto length = static_cast<UINT32>(buffer.count());
  // For firmware this is the start of the running copy, which placeFirmware must steer clear of;
  // for other modules it is the place that gets overwritten.
  UINT32 current = 0;
  status = _OxlQebfGetFlashModuleOffset(handle, module, &current);
  if (status != OXL_SUCCESS) {
    log("Could not get flash module offset.\n");
    return status;
  }
  // Other modules are rewritten where they stand, with no check here that a grown one still fits
  // before its neighbour. Making room is up to the caller, as the order in
  // _OxlQebfWriteProtectedFlashImage does.
  if (module != OXL_FLASH_MODULE_EMP_IMAGE) {
    status = _OxlQebfWriteFlashModule(handle, module, current, buffer.data(), &length);
    if (status != OXL_SUCCESS) OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error writing module %d.\n", static_cast<int>(module));
    return status;
  }

  // Read before placeFirmware overwrites the word; it is the only copy to go back to. The size
  // word needs no such copy, as it is written only after success.
  UINT16 oldFreeArea = 0;
  status = OxlReadEeprom16(handle, GXM_QEBF_WORD_FREE_AREA, &oldFreeArea);
  if (status != OXL_SUCCESS) return status;
  UINT32 writeOffset = 0, lowest = 0;
  bool low = false;
  status = placeFirmware(handle, image, imageSize, buffer.data(), length, current, &writeOffset, &lowest, &low);
  if (status != OXL_SUCCESS) return status;
  // Returns after the hardware's verdict, not just after the write, so the pointer changes below
  // happen only for authenticated firmware.
  status = _OxlQebfWriteFlashModule(handle, module, writeOffset, buffer.data(), &length);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error writing module %d.\n", static_cast<int>(module));
    // The free area is where it was: no new firmware took its place.
    OxlWriteEeprom16(handle, GXM_QEBF_WORD_FREE_AREA, oldFreeArea);
    return status;
  }
  // The free area moves to the space the new layout leaves. Firmware placed low at 0x10000 with
  // 0x60000 bytes puts the free area right behind it at 0x70000; firmware placed high at 0x70000
  // leaves it at the image's lowest area, 0x10000.
  const UINT32 newFreeArea = low ? writeOffset + length : lowest;
  status = writePointer(handle, GXM_QEBF_WORD_FREE_AREA, GxmQebfPointerWord(newFreeArea),
                        "Writing FPA pointer failed.\n");
  if (status != OXL_SUCCESS) return status;
  // Counted in units of 4 KiB and rounded down: 0x60000 bytes give 0x60. A failure here or in the
  // pointer write above is reported although the new firmware is already in place.
  return writePointer(handle, GXM_QEBF_WORD_FREE_AREA_SIZE, static_cast<UINT16>(length >> 12),
                      "Writing new FPA size failed.\n");
}

}  // namespace

OXL_STATUS _OxlQebfUpdateFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset,
                                     UINT8* image, UINT32 imageSize) {
  const OXL_STATUS status = updateModule(handle, module, offset, image, imageSize);
  if (status != OXL_SUCCESS)
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: _OxlQebfUpdateFlashModule returned %x\n", status);
  return status;
}

OXL_STATUS _OxlQebfWriteFlashRegionWithProtectionCheck(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                                       UINT32 offset, OXL_WRITE_FLASH_CALLBACK callback) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // The whole range is judged before the first byte goes out, so a region that only partly
  // overlaps a protected one is refused and not half written. A write of 0x100 bytes at 0x1000
  // fails because it lies below 0x2000.
  if (_OxlQebfIsFlashRegionProtected(handle, offset, size)) {
    log("ERROR: Trying to write to protected region\n");
    return OxlCode(OXL_CODE_FLASH_REGION_PROTECTED);
  }
  return _OxlFlswWriteFlashRegion(handle, image, size, offset, callback);
}

// Changes the caller's buffer. A failed read is an error, so a whole-image write stops before its
// erase; an address not worth keeping, or an image shorter than six bytes, is success with nothing
// copied.
OXL_STATUS _OxlQebfProtectMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 imageSize) {
  UINT8 mac[6] = {};
  const OXL_STATUS status = OxlReadMacAddressFromEeprom(handle, OXL_MAC_ADDRESS_TYPE_LAN, mac);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kErrorFlash, "MAC Address cannot be saved\n");
    return status;
  }
  const bool zeros = std::all_of(mac, mac + 6, [](UINT8 b) { return b == 0x00; });
  const bool ones = std::all_of(mac, mac + 6, [](UINT8 b) { return b == 0xFF; });
  if (!zeros && !ones && image != nullptr && imageSize >= 6) std::memcpy(image, mac, 6);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQebfWriteFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                   OXL_WRITE_FLASH_CALLBACK callback) {
  UINT32 flashSize = 0;
  OXL_STATUS status = OxlGetFlashSize(handle, &flashSize);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kErrorFlash, "Flash size cannot be defined\n");
    return status;
  }
  // Checked while the flash is still intact; after the erase below, a refusal would come too late.
  if (image == nullptr || size == 0 || size > flashSize) {
    OxlMaskedDebugPrint(kErrorFlash, "Flash image doesn't fit flash device\n");
    return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  }
  // Has to come before the erase, which covers the whole part and the stored address with it.
  status = _OxlQebfProtectMacAddress(handle, image, size);
  if (status != OXL_SUCCESS) return status;
  // Programming can only clear bits, so the part must be all ones first. From here on a failure
  // leaves the flash erased or partly written.
  status = OxlEraseFlashImage(handle);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kErrorFlash, "Flash region cannot be erased\n");
    return status;
  }
  status = _OxlFlswWriteFlashData(handle, 0, size, reinterpret_cast<UINT32*>(image), callback);
  if (status != OXL_SUCCESS) OxlMaskedDebugPrint(kErrorFlash, "Flash region cannot be written\n");
  return status;
}

OXL_STATUS _OxlQebfWriteProtectedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                            OXL_WRITE_FLASH_CALLBACK callback) {
  auto report = [&](UINT32 percent) {
    if (callback != nullptr) callback(percent);
  };
  auto update = [&](OXL_FLASH_MODULES module) {
    // The offset of 0 means the image's module replaces the adapter's without a merge.
    const OXL_STATUS status = _OxlQebfUpdateFlashModule(handle, module, 0, image, size);
    if (status != OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: Problem updating module %x\n", static_cast<unsigned>(module));
    return status;
  };
  report(0);
  // Starts true so that an adapter without option ROM support counts as finished with that step
  // and reports 0, 30, 70 as well.
  bool romDone = true;
  if (_OxlQebfIsFlashModuleSupported(handle, OXL_FLASH_MODULE_OPTION_ROM)) {
    UINT32 onAdapter = 0, inImage = 0;
    OXL_STATUS status = _OxlQebfGetFlashModuleSize(handle, OXL_FLASH_MODULE_OPTION_ROM, &onAdapter);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: Could not get module size: %x\n", status);
      return status;
    }
    status = _OxlQebfGetFlashModuleSizeFromBuffer(handle, OXL_FLASH_MODULE_OPTION_ROM, image, size, &inImage);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: Could not get module size from buffer: %x\n", status);
      return status;
    }
    // A ROM no larger than the present one fits in its place and can go first: 0x60000 bytes over
    // 0x80000. One of 0xA0000 bytes could run into the firmware behind it, so the firmware moves
    // first; placeFirmware leaves both the firmware and the free area at or above the lower of the
    // image's two areas.
    romDone = onAdapter >= inImage;
    if (romDone) {
      status = update(OXL_FLASH_MODULE_OPTION_ROM);
      if (status != OXL_SUCCESS) return status;
    }
  }
  if (romDone) report(30);
  // A failure here returns at once, and an option ROM already written stays new beside the old
  // firmware.
  OXL_STATUS status = update(OXL_FLASH_MODULE_EMP_IMAGE);
  if (status != OXL_SUCCESS) return status;
  report(romDone ? 70 : 40);
  // Only the larger ROM is still to be written, now that the firmware has been moved.
  if (romDone) return OXL_SUCCESS;
  status = update(OXL_FLASH_MODULE_OPTION_ROM);
  if (status != OXL_SUCCESS) return status;
  report(70);
  return OXL_SUCCESS;
}

namespace {

// The mode decides how the NVM part travels. Unprotected, the image itself is patched with the
// adapter's identity and written whole; protected, the modules go first and the bank is then
// written through the NVM interface.
OXL_STATUS sharedImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size, OXL_WRITE_FLASH_CALLBACK callback) {
  const OXL_FLASH_MODE mode = OxlGetFlashProgrammingMode(handle);
  const bool unprotected = mode == OXL_UNPROTECTED_FLASH_MODE;
  if (unprotected) {
    // The identity words and the checksum area are rewritten in place.
    if (image == nullptr || size < 2 * kChecksumWords) return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
    // The address goes straight into the first six bytes of the caller's image, which is therefore
    // changed even if a later step fails.
    OXL_STATUS status = OxlReadMacAddressFromEeprom(handle, OXL_MAC_ADDRESS_TYPE_LAN, image);
    if (status != OXL_SUCCESS) return status;
    // The words are a copy because a byte image need not be aligned for 16-bit access. The
    // division drops an odd last byte, which stays in the image as it was.
    OxlBlock<UINT16> words(size / 2);
    if (words.data() == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
    std::memcpy(words.data(), image, words.count() * 2);
    _OxlClearAlternateMacAddressToImage(handle, words.data(), static_cast<UINT32>(words.count()));
    std::memcpy(image, words.data(), words.count() * 2);
    // Must be the last edit: the address and the cleared words may lie in the range it sums.
    updateChecksumInImage(image);
  }
  OXL_STATUS status = OxlWriteFlashImage(handle, image, size, callback);
  // In unprotected mode the bank went out as part of the image, so no separate NVM write follows.
  if (status != OXL_SUCCESS || unprotected) return status;

  UINT8* start = nullptr;
  UINT32 moduleSize = 0;
  status = _OxlQebfGetModuleFromComboImage(handle, OXL_FLASH_MODULE_SHADOW_RAM, image, size, &start, &moduleSize);
  if (status == OxlCodeValue(OXL_CODE_FLASH_REGION_EMPTY)) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Warning: Empty module pointer %x\n", OXL_FLASH_MODULE_SHADOW_RAM);
    return status;
  }
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: Problem updating module %x\n", OXL_FLASH_MODULE_SHADOW_RAM);
    return status;
  }
  // The loop over the pointer words indexes up to word 0x41, so this relies on a bank of at least
  // 0x84 bytes.
  OxlBlock<UINT16> words(moduleSize / 2);
  if (words.data() == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  // Put together byte by byte, low byte first, so neither the alignment of the image nor the byte
  // order of the host matters.
  for (size_t w = 0; w < words.count(); ++w) words[w] = static_cast<UINT16>(start[2 * w] | start[2 * w + 1] << 8);
  // The pointer words are the adapter's: the firmware update has just moved
  // them, and the image's firmware pointer would name the new free area.
  for (UINT16 word : {GXM_QEBF_WORD_FIRMWARE, GXM_QEBF_WORD_FREE_AREA, GXM_QEBF_WORD_FREE_AREA_SIZE}) {
    status = OxlReadEeprom16(handle, word, &words[word]);
    if (status != OXL_SUCCESS) return status;
  }
  OxlMaskedDebugPrint(kEepromFlash, "Writing EEPROM portion of shared flash image.\n");
  return OxlWriteEepromImage(handle, words.data(), static_cast<UINT32>(words.count()), FALSE, nullptr);
}

}  // namespace

OXL_STATUS _OxlQebfWriteSharedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                         OXL_WRITE_FLASH_CALLBACK callback) {
  const OXL_STATUS status = sharedImage(handle, image, size, callback);
  if (status != OXL_SUCCESS)
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, "Error: _OxlQebfWriteSharedFlashImage returned %x\n", status);
  return status;
}

namespace {

// One device erase through FLSW under the flash ownership: 0 when it
// finished; `refused` set when the engine did not take the command.
OXL_STATUS deviceErase(OXL_ADAPTER_HANDLE handle, bool* refused) {
  *refused = false;
  // A claim that fails counts as refused: no erase was started, so there is nothing to wait for
  // and nothing to release.
  OXL_STATUS status = OxlAcquireFlashOwnership(handle, TRUE);
  if (status != OXL_SUCCESS) {
    *refused = true;
    return status;
  }
  status = _OxlWriteFlswFlashCommand(handle, kDeviceErase, 0);
  if (status != OXL_SUCCESS) {
    *refused = true;
    log("Command not valid!\n");
  } else {
    // The ownership is held until the engine reports the end, so the erase is not left running
    // after the release.
    status = _OxlGetFlswFlashOperationDone(handle, nullptr);
  }
  // Runs for a refused command as well as for a finished or timed-out erase. Its own result is
  // dropped, because the caller needs that of the erase.
  OxlReleaseFlashOwnership(handle);
  return status;
}

}  // namespace

OXL_STATUS _OxlQebfEraseFlashImage(OXL_ADAPTER_HANDLE handle) {
  // Without the valid bit the first attempt is skipped and the arbitration bit is cleared straight
  // away.
  bool retry = (_OxlReadMacReg(handle, kFwsm) & kFwsmValid) == 0;
  if (!retry) {
    bool refused = false;
    // An engine that is not ready, or that refuses the command, goes directly to the bit-banged
    // erase. Only an erase that was accepted and then did not finish earns the second attempt.
    if (_OxlGetFlswFlashOperationDone(handle, nullptr) != OXL_SUCCESS) {
      log("Flash not ready!\n");
    } else if (deviceErase(handle, &refused) == OXL_SUCCESS) {
      log("Flash erased successfully.\n");
      return OXL_SUCCESS;
    } else if (!refused) {
      log("Flash erase timed out Retrying.\n");
      retry = true;
    }
  } else {
    log("Firmware is corrupted!.\n");
  }
  if (retry) {
    // The other bits of the register are kept. The bit is cleared before the second attempt and is
    // not set again here.
    writeRegister(handle, kFlashArbitration, _OxlReadMacReg(handle, kFlashArbitration) & ~kArbitrationBit);
    bool refused = false;
    if (deviceErase(handle, &refused) == OXL_SUCCESS) return OXL_SUCCESS;
    if (!refused) log("Flash erase timed out.\n");
  }
  // The last resort for each failed path above; its status is the one the caller sees.
  log("Erase operation failed using FLSW! Trying to erase using Bit-banging\n");
  return _OxlSerialEraseFlashImage(handle);
}

namespace {

// Words that may rightly differ between an adapter and its image. Among them are the MAC address
// in 0x00 to 0x02, the checksum in 0x3F, and the pointer words 0x10, 0x40 and 0x41, which the
// shared image write keeps as the adapter has them.
bool skippedWord(UINT32 word) {
  constexpr UINT32 kSkipped[] = {0x00, 0x01, 0x02, 0x10, 0x11, 0x12, 0x30, 0x31, 0x3F, 0x40, 0x41};
  return std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped);
}

// The pointer counts words and `i` counts bytes, hence the doubling. A pointer of 0x100 with 1024
// bytes covers 0x200 up to and including 0x5FF; 0xFFFF means there is no such area.
bool inArea(UINT16 pointer, UINT32 bytes, UINT32 i) {
  return pointer != 0xFFFF && i >= 2u * pointer && i < 2u * pointer + bytes;
}

// Carries the arguments of one verify call so that the steps can share them. It owns none of the
// pointers, and both failOffset and callback may be null.
struct Verifier {
  OXL_ADAPTER_HANDLE handle;
  const UINT8* image;
  UINT32 size;
  UINT32* failOffset;
  OXL_WRITE_FLASH_CALLBACK callback;

  // The position is a flash byte offset, except after a failed NVM read, where it is the word
  // number. The format must take exactly one unsigned value.
  OXL_STATUS fail(UINT32 at, const char* format, OXL_STATUS status) const {
    if (failOffset != nullptr) *failOffset = at;
    OxlMaskedDebugPrint(OXL_DEBUG_FLASH, format, at);
    return status;
  }
  // The product is formed in 64 bits, since in 32 it would wrap beyond about 42 million bytes.
  // Position 0x40000 in an image of 0x100000 bytes reports 25.
  void progress(UINT64 at) const {
    if (callback != nullptr && size != 0) callback(static_cast<UINT32>(at * 100 / size));
  }
  // Flash bytes from `flash` against image bytes from `from`, `count` of
  // them; `mismatch` is the answer for differing contents.
  OXL_STATUS compare(UINT32 flash, UINT32 from, UINT32 count, OXL_STATUS mismatch) const {
    // Checked for the whole range up front, so the loop can index the image freely. This exit
    // leaves *failOffset as it was.
    if (static_cast<UINT64>(from) + count > size) return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
    for (UINT32 k = 0; k < count; ++k) {
      const UINT32 at = flash + k;
      UINT8 byte = 0;
      if (OxlReadFlash8(handle, at, &byte) != OXL_SUCCESS)
        return fail(at, "Flash read error at offset 0x%x\n", OxlCode(OXL_CODE_FLASH_READ_FAILED));
      if (byte != image[from + k]) return fail(at, "Flash verify error at offset 0x%x\n", mismatch);
      if (at % 1000 == 0) progress(at);
    }
    return OXL_SUCCESS;
  }
  OXL_STATUS pointer(UINT16 word, UINT32* offset) const {
    UINT16 value = 0;
    if (OxlReadEeprom16(handle, word, &value) != OXL_SUCCESS)
      return fail(word, "Eeprom read error at offset 0x%x\n", OxlCode(OXL_CODE_FLASH_READ_FAILED));
    // Only the erased value is refused here. Otherwise the word is turned into bytes: 0x8010 has
    // bit 15 set and means 0x10 units of 4 KiB, that is 0x10000.
    if (value == 0xFFFF) {
      if (failOffset != nullptr) *failOffset = word;
      log("Shadow RAM FW pointer corrupted!\n");
      return OxlCode(OXL_CODE_FLASH_READ_FAILED);
    }
    *offset = GxmQebfPointerOffset(value);
    return OXL_SUCCESS;
  }

  OXL_STATUS shadowRam() const {
    UINT16 vpd = 0, alternate = 0;
    // Both pointers are needed before the compare, because the areas they name belong to the
    // adapter and are left out of it.
    for (auto [word, value] : {std::pair{GXM_QEBF_WORD_VPD, &vpd}, std::pair{GXM_QEBF_WORD_ALTERNATE_MAC, &alternate}})
      if (OxlReadEeprom16(handle, word, value) != OXL_SUCCESS)
        return fail(word, "Flash read error at offset 0x%x\n", OxlCode(OXL_CODE_FLASH_READ_FAILED));
    UINT32 bank = 0;
    OXL_STATUS status = _OxlQebfGetFlashModuleSize(handle, OXL_FLASH_MODULE_SHADOW_RAM, &bank);
    if (status != OXL_SUCCESS) {
      log("Error reading flash Shadow Ram module siz\n");
      return status;
    }
    UINT16 parameters = 0;
    const UINT32 parametersAt = 2 * GXM_QEBF_WORD_FLASH_PARAMETERS;
    if (OxlReadFlash16(handle, parametersAt, &parameters) != OXL_SUCCESS)
      return fail(parametersAt, "Flash read error at offset 0x%x\n", OxlCode(OXL_CODE_FLASH_READ_FAILED));
    // The top two bits tell which of the two banks is active: 01 means the one at 0, any other
    // value the one behind it. A word of 0x4000 gives base 0, one of 0x8000 gives the bank size.
    const UINT32 flashBase = (parameters >> 14) == 0x1 ? 0 : bank;
    if (size <= parametersAt + 1) return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
    // The image is judged by its own copy of the word, whose high byte is at 0x25. Image and
    // adapter may have different banks active, so the two bases are kept apart.
    const UINT32 imageBase = (image[parametersAt + 1] >> 6) == 0x1 ? 0 : bank;
    if (static_cast<UINT64>(imageBase) + bank > size) return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
    for (UINT32 i = 0; i < bank; ++i) {
      // The word list is indexed by word, so both bytes of a listed word are skipped: bytes 0x24
      // and 0x25 are word 0x12.
      if (skippedWord(i >> 1) || inArea(vpd, 1024, i) || inArea(alternate, 6, i)) continue;
      const UINT32 at = flashBase + i;
      UINT8 byte = 0;
      if (OxlReadFlash8(handle, at, &byte) != OXL_SUCCESS)
        return fail(at, "Flash read error at offset 0x%x\n", OxlCode(OXL_CODE_FLASH_READ_FAILED));
      if (byte != image[imageBase + i])
        return fail(at, "Flash verify error at offset 0x%x\n", OxlCode(OXL_CODE_FLASH_READ_FAILED));
      if (i % 1000 == 0) progress(i);
    }
    return OXL_SUCCESS;
  }

  OXL_STATUS optionRom(UINT32 freeArea, UINT32 firmware) const {
    // The option ROM starts at 0x2000. If the free area or the firmware begins there, no space is
    // left for one and there is nothing to compare.
    if (freeArea == GXM_QEBF_OPTION_ROM_START || firmware == GXM_QEBF_OPTION_ROM_START) {
      log("Option ROM not present in Flash ");
      return OXL_SUCCESS;
    }
    UINT32 onAdapter = 0, inImage = 0;
    OXL_STATUS status = _OxlQebfGetFlashModuleSize(handle, OXL_FLASH_MODULE_OPTION_ROM, &onAdapter);
    if (status != OXL_SUCCESS) {
      log("Error reading flash module size!\n");
      return status;
    }
    status = _OxlQebfGetFlashModuleSizeFromBuffer(handle, OXL_FLASH_MODULE_OPTION_ROM, const_cast<UINT8*>(image),
                                                  size, &inImage);
    if (status != OXL_SUCCESS) {
      log("Error reading flash module size from buffer!\n");
      return status;
    }
    // An image without an option ROM says nothing about the one on the adapter, so that one is not
    // held against it.
    if (inImage == 0) return OXL_SUCCESS;
    if (inImage != onAdapter) {
      if (failOffset != nullptr) *failOffset = GXM_QEBF_OPTION_ROM_START;
      log("Option ROM in file has different size than Option ROM in NVM!\n");
      return OXL_BAD_PARAMETER;
    }
    // Both sides use the same start, because this module does not move between image and adapter.
    return compare(GXM_QEBF_OPTION_ROM_START, GXM_QEBF_OPTION_ROM_START, inImage, OXL_BAD_PARAMETER);
  }

  // The two copies may lie at different places, since an update can put the firmware elsewhere
  // than the image has it. With 0x70000 on the adapter and an image word of 0x8010, flash from
  // 0x70000 is compared with image bytes from 0x10000, over the length the adapter reports.
  OXL_STATUS firmware(UINT32 onAdapter) const {
    UINT16 word = 0;
    OXL_STATUS status = GxmQebfImageWord(image, size, GXM_QEBF_WORD_FIRMWARE, &word);
    if (status != OXL_SUCCESS) return status;
    UINT32 length = 0;
    status = _OxlQebfGetFlashModuleSize(handle, OXL_FLASH_MODULE_EMP_IMAGE, &length);
    if (status != OXL_SUCCESS) {
      log("Error reading FLASH FW module size");
      return status;
    }
    return compare(onAdapter, GxmQebfPointerOffset(word), length, OXL_BAD_PARAMETER);
  }
};

}  // namespace

// The start argument is ignored and the check always covers the full layout. *failOffset is left
// alone on success and on some failures, so a caller should set it beforehand.
OXL_STATUS _OxlVerifyFlashQebf(OXL_ADAPTER_HANDLE handle, UINT32, UINT8* image, UINT32 size, UINT32* failOffset,
                               OXL_WRITE_FLASH_CALLBACK callback) {
  if (image == nullptr) return OXL_BAD_PARAMETER;
  const Verifier v{handle, image, size, failOffset, callback};
  OXL_STATUS status = v.shadowRam();
  if (status != OXL_SUCCESS) return status;
  UINT32 freeArea = 0, firmware = 0;
  // Both pointers come from the adapter and are read before the module checks: optionRom needs the
  // two of them to tell whether a ROM can be there, and firmware needs the second as its flash
  // position.
  status = v.pointer(GXM_QEBF_WORD_FREE_AREA, &freeArea);
  if (status == OXL_SUCCESS) status = v.pointer(GXM_QEBF_WORD_FIRMWARE, &firmware);
  if (status == OXL_SUCCESS) status = v.optionRom(freeArea, firmware);
  if (status == OXL_SUCCESS) status = v.firmware(firmware);
  return status;
}
