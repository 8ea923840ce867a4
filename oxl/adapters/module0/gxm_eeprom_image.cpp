// Module 0's MAC addresses in the NVM and its EEPROM image writers.
#include "oxl/adapters/module0/gxm_eeprom_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "oxl/adapters/module0/gxm_card_flash.h"
#include "oxl/adapters/module0/gxm_eeprom.h"
#include "oxl/adapters/module0/gxm_flash.h"
#include "oxl/adapters/module0/gxm_hwlog.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_keep_config.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"

namespace {

constexpr OXL_REGISTER kStatus = 0x00008;
constexpr OXL_REGISTER kEecd = 0x00010;
constexpr UINT32 kEecdBit20 = 1u << 20;
constexpr UINT16 kWordPortSwap = 0x21;
constexpr UINT16 kWordSize12 = 0x12;
constexpr UINT16 kWordAlternateMac = 0x37;
// Indexed by LAN port 0 to 3, each entry being the first of the three words that hold that port's
// address. Port 2 starts at word 0xC0, for example.
constexpr UINT16 kPortBlocks[4] = {0x00, 0x80, 0xC0, 0x100};
constexpr UINT32 kWords = 3;  // one address

// Zero and 0xFFFF both count as "no area". Without this test a blank pointer word would be taken
// as an address, and the alternate-MAC code would write over word 0 onwards or past the end.
bool pointerPresent(UINT16 value) { return value != 0 && value != 0xFFFF; }

OXL_MAC_TYPE typeOf(OXL_ADAPTER_HANDLE handle) { return handle->OxlMacType; }

// Ports of the alternate-MAC area (types above 64).
UINT32 alternatePorts(OXL_MAC_TYPE type) { return type >= GXM_QEBD && type <= GXM_QEBE ? 4 : 1; }

// Ports whose addresses an image takes from the adapter.
UINT32 imagePorts(OXL_MAC_TYPE type) {
  // A type that is not listed gets four blocks, so a new single-port type has to be added here.
  // Otherwise words 0x80, 0xC0 and 0x100 of its image would also be replaced by what the adapter
  // holds there.
  switch (type) {
    case 31: case 50: case 51: case 52: case 53: case 54: case 55: case 60: case 62: case 68: case 69:
      return 1;
    default:
      return 4;
  }
}

// The manageability address's first word; FALSE where the type has none.
bool manageabilityWord(OXL_ADAPTER_HANDLE handle, UINT16* first, OXL_STATUS* status) {
  // The return value and `status` answer different questions: FALSE means the type has no such
  // address, while TRUE with a failing status means it has one whose pointer could not be read.
  // Callers have to check both before they use `first`.
  const OXL_MAC_TYPE type = typeOf(handle);
  const bool port1 = _OxlGxmGetLanPort(handle) == 1;
  *status = OXL_SUCCESS;
  switch (type) {
    case 11:
      *first = 0x9B;
      return true;
    case 20:
    case 40:
      *first = port1 ? 0x52 : 0x42;
      return true;
    case 30:
      *first = 0x80;
      return true;
    // Here the address is found through a pointer word, picked by port, and starts nine words into
    // the area it names. A pointer of 0x0100 gives 0x0109.
    case GXM_QEBB: {
      UINT16 pointer = 0;
      *status = OxlReadEeprom16(handle, port1 ? 0x59 : 0x56, &pointer);
      *first = static_cast<UINT16>(pointer + 9);
      return true;
    }
    default:
      return false;
  }
}

// Three words from `first` into the six bytes: the first failure's status,
// the bytes of words not read left as they were.
OXL_STATUS readAddress(OXL_ADAPTER_HANDLE handle, UINT32 first, UINT8* address) {
  for (UINT32 w = 0; w < kWords; ++w) {
    UINT16 word = 0;
    const OXL_STATUS status = OxlReadEeprom16(handle, first + w, &word);
    if (status != OXL_SUCCESS) return status;
    // The low byte comes first: a word of 0x3412 becomes the bytes 0x12, 0x34.
    address[2 * w] = static_cast<UINT8>(word);
    address[2 * w + 1] = static_cast<UINT8>(word >> 8);
  }
  return OXL_SUCCESS;
}

// The inverse of readAddress: bytes 0x12, 0x34 are stored as word 0x3412. A failure ends the loop,
// and the words already written keep their new values.
OXL_STATUS writeAddress(OXL_ADAPTER_HANDLE handle, UINT32 first, const UINT8* address) {
  for (UINT32 w = 0; w < kWords; ++w) {
    const OXL_STATUS status =
        OxlWriteEeprom16(handle, first + w, static_cast<UINT16>(address[2 * w] | address[2 * w + 1] << 8));
    if (status != OXL_SUCCESS) return status;
  }
  return OXL_SUCCESS;
}

OXL_STATUS unsupported() { return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED); }

}  // namespace

UINT32 _OxlGxmGetLanPort(OXL_ADAPTER_HANDLE handle) {
  const OXL_MAC_TYPE type = typeOf(handle);
  // Bits 3:2 are shifted down and masked, so a status of 0x0000000C gives port 3. The lower types
  // start from the PCI function number instead.
  UINT32 port = type > 63 ? (_OxlReadMacReg(handle, kStatus) >> 2) & 0x3 : handle->DeviceLocation.Pci.Function;
  if (type == 20 || type >= GXM_QEBA) {
    UINT16 word = 0;
    OxlReadEeprom16(handle, kWordPortSwap, &word);
    // With bit 12 set, function 0 becomes port 1 and any other function becomes port 0. The type
    // test keeps the swap away from ports that came from the status register.
    if ((word & 0x1000) && type <= 63) port = port == 0 ? 1 : 0;
  }
  return port;
}

OXL_STATUS _OxlGxmReadMacAddressFromEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address) {
  if (address == nullptr) return OXL_BAD_PARAMETER;
  if (type == OXL_MAC_ADDRESS_TYPE_LAN) {
    const OXL_STATUS status = readAddress(handle, 0, address);
    // Port 1 has no words of its own here; its address is the stored one with the lowest bit of
    // the last byte flipped. That is an inversion and not an increment: a stored 0x10 reads as
    // 0x11, and a stored 0x11 reads as 0x10. It is applied only when all three words were read.
    if (status == OXL_SUCCESS && _OxlGxmGetLanPort(handle) == 1) address[5] ^= 0x01;
    return status;
  }
  UINT16 first = 0;
  OXL_STATUS status = OXL_SUCCESS;
  // The order of the tests matters: a type other than BMC is refused before manageabilityWord
  // runs, so no pointer is read for it.
  if (type != OXL_MAC_ADDRESS_TYPE_BMC || !manageabilityWord(handle, &first, &status)) return unsupported();
  return status != OXL_SUCCESS ? status : readAddress(handle, first, address);
}

OXL_STATUS _OxlGxmWriteMacAddressToEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address) {
  if (address == nullptr) return OXL_BAD_PARAMETER;
  if (type == OXL_MAC_ADDRESS_TYPE_LAN) {
    // Port 1's bit is inverted on a copy, so a repeated call writes the same.
    UINT8 copy[6];
    std::memcpy(copy, address, sizeof copy);
    // The flip matches the reader's, so port 1 reads back what it wrote. Both ports share words
    // 0x00 to 0x02, so this also changes port 0's address: writing a last byte of 0x11 through
    // port 1 stores 0x10, which is what port 0 then reads.
    if (_OxlGxmGetLanPort(handle) == 1) copy[5] ^= 0x01;
    return writeAddress(handle, 0, copy);
  }
  UINT16 first = 0;
  OXL_STATUS status = OXL_SUCCESS;
  if (type != OXL_MAC_ADDRESS_TYPE_BMC || !manageabilityWord(handle, &first, &status)) return unsupported();
  return status != OXL_SUCCESS ? status : writeAddress(handle, first, address);
}

OXL_STATUS _OxlQebcReadMacAddressFromEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address) {
  if (address == nullptr) return OXL_BAD_PARAMETER;
  if (type != OXL_MAC_ADDRESS_TYPE_LAN) return unsupported();
  // Each port has a block of its own, so no bit is inverted as it is for the lower types. The mask
  // keeps the index inside the four entries.
  return readAddress(handle, kPortBlocks[_OxlGxmGetLanPort(handle) & 0x3], address);
}

OXL_STATUS _OxlQebcWriteMacAddressToEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address) {
  if (address == nullptr) return OXL_BAD_PARAMETER;
  if (type != OXL_MAC_ADDRESS_TYPE_LAN) return unsupported();
  const OXL_STATUS status = writeAddress(handle, kPortBlocks[_OxlGxmGetLanPort(handle) & 0x3], address);
  // Only types above GXM_QEBC go on to the alternate-MAC area, and only once the port's own block
  // is completely written.
  if (status != OXL_SUCCESS || typeOf(handle) <= GXM_QEBC) return status;
  UINT16 pointer = 0;
  // The area holds three words per PCI function: with a pointer of 0x0300, function 2 is written
  // from 0x0306. The slot follows the function number and not the LAN port used above. The
  // returned status is that of the port's own block, whatever happens to this second write.
  if (OxlReadEeprom16(handle, kWordAlternateMac, &pointer) == OXL_SUCCESS && pointerPresent(pointer))
    writeAddress(handle, pointer + kWords * (handle->DeviceLocation.Pci.Function & 0x3), address);
  return status;
}

OXL_STATUS _OxlClearAlternateMacAddressToEeprom(OXL_ADAPTER_HANDLE handle) {
  if (typeOf(handle) <= GXM_QEBC) return OXL_SUCCESS;
  UINT16 pointer = 0;
  OXL_STATUS status = OxlReadEeprom16(handle, kWordAlternateMac, &pointer);
  // One return serves two cases: a failed read passes its status on, and an absent area returns
  // success because there is nothing to clear.
  if (status != OXL_SUCCESS || !pointerPresent(pointer)) return status;
  const UINT32 words = kWords * alternatePorts(typeOf(handle));
  // Four ports make twelve words, one port three. The first failing write ends the loop through
  // its condition. The pointer word is not touched, so the area can still be found and filled
  // later.
  for (UINT32 w = 0; w < words && status == OXL_SUCCESS; ++w) status = OxlWriteEeprom16(handle, pointer + w, 0xFFFF);
  return status;
}

namespace {

// `count` image words from `first` set to 0xFFFF where the image holds them.
void blankImageWords(UINT16* image, UINT32 imageWords, UINT32 first, UINT32 count) {
  // Both limits are needed because `first` comes from a pointer inside the image, which may name
  // words beyond its end.
  for (UINT32 w = first; w < first + count && w < imageWords; ++w) image[w] = 0xFFFF;
}

}  // namespace

void _OxlClearAlternateMacAddressToImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords) {
  // The image must reach word 0x37, or the pointer read below would fall outside it.
  if (image == nullptr || typeOf(handle) <= GXM_QEBC || imageWords < kWordAlternateMac + 1) return;
  const UINT32 words = kWords * alternatePorts(typeOf(handle));
  if (pointerPresent(image[kWordAlternateMac])) blankImageWords(image, imageWords, image[kWordAlternateMac], words);
  // The second bank starts at word 0x800 and has its own pointer at 0x837, counted from the start
  // of the bank. A pointer of 0x0300 there means image word 0xB00, hence the added offset.
  constexpr UINT32 kBank1 = 0x800;
  if (imageWords > kBank1 + kWordAlternateMac && pointerPresent(image[kBank1 + kWordAlternateMac]))
    blankImageWords(image, imageWords, image[kBank1 + kWordAlternateMac] + kBank1, words);
}

void _OxlGxmWriteMacAddressToImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords) {
  if (image == nullptr) return;
  const OXL_MAC_TYPE type = typeOf(handle);
  for (UINT32 port = 0; port < imagePorts(type); ++port)
    for (UINT32 w = kPortBlocks[port]; w < kPortBlocks[port] + kWords && w < imageWords; ++w) {
      UINT16 word = 0;
      // A word that cannot be read from the adapter leaves the image's own value in place, and no
      // status reports it.
      if (OxlReadEeprom16(handle, w, &word) == OXL_SUCCESS) image[w] = word;
    }
  // More than 55 words means the image holds word 0x37, the pointer. The alternate addresses are
  // blanked in the image, not copied from the adapter as the port blocks are.
  if (type > GXM_QEBC && imageWords > 55 && pointerPresent(image[kWordAlternateMac]))
    blankImageWords(image, imageWords, image[kWordAlternateMac], kWords * alternatePorts(type));
}

namespace {

// The image's first word to write and its length, the adapter's addresses
// copied in when they are kept.
OXL_STATUS prepare(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32* imageWords, BOOLEAN writeMac, UINT32* first) {
  // The image is cut to the size of the adapter's EEPROM, so the write loop never runs past the
  // part. When addresses are kept, `first` becomes 3 and skips words 0 to 2; the other port blocks
  // are still written, but with the values just copied from the adapter. The caller's image is
  // changed by this.
  UINT32 size = 0;
  OXL_STATUS status = OxlGetEepromSize(handle, &size);
  if (status != OXL_SUCCESS) return status;
  *first = 0;
  if (!writeMac) {
    _OxlGxmWriteMacAddressToImage(handle, image, *imageWords);
    *first = kWords;
  }
  *imageWords = std::min(*imageWords, size);
  return OXL_SUCCESS;
}

// Words [first, count) that differ from `current`; the first failure ends
// it. Checksum and CRCs after a whole loop.
OXL_STATUS writeWords(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 first, UINT32 count,
                      const UINT16* current, bool skipSizeWord = false) {
  for (UINT32 w = first; w < count; ++w) {
    // `current` has to hold at least `count` words, since it is indexed just like the image.
    // Without it, every word in the range is written.
    if (current != nullptr && current[w] == image[w]) continue;
    // The firmware has already written this word when the flag is set, so the loop must not try it
    // again with a plain write.
    if (skipSizeWord && w == kWordSize12) continue;
    const OXL_STATUS status = OxlGxmWriteEeprom16(handle, w, image[w]);
    if (status != OXL_SUCCESS) return status;
  }
  // This runs even when no word differed, so the checksum and CRCs are brought up to date in that
  // case too.
  return OxlUpdateEepromChecksumAndCrc(handle);
}

// The flash's own erase opcodes and size go into the image, whatever it
// was built for.
void patchForOnBoardFlash(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords) {
  // FlashInfo must already describe the fitted chip, which is why the caller runs
  // _OxlGxmMapAndIdFlash first.
  const OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  const OXL_FLASH_CHIP_INFORMATION& chip = flash.FlashChipInfo;
  if (imageWords > 0x11)
    image[0x11] = static_cast<UINT16>((image[0x11] & 0x00FF) | chip.SmallSectorErase << 8);
  if (imageWords > kWordSize12) {
    // Only bits 0, 1 and 4 of the image's word survive. With 4096-byte sectors an image word of
    // 0x5A13 becomes 0x7E17, and 0x7E97 on GXM_QOMD.
    UINT16 word = static_cast<UINT16>((chip.SmallSectorSize == 4096 ? 0x7E04 : 0x7E00) | (image[kWordSize12] & 0x13));
    if (handle->OxlMacType == GXM_QOMD) word |= 0x90;
    image[kWordSize12] = word;
  }
  if (handle->OxlMacType == GXM_QOMD && imageWords > 0x0F) {
    const UINT32 blocks = flash.ActualFlashSize >> 7;
    // For a power of two the count of trailing zeros is the logarithm: a size of 524288 gives 4096
    // blocks and the value 12. Zero blocks is mapped to 32, which fails the test below and so
    // leaves the field alone.
    const UINT32 log2 = blocks == 0 ? 32 : static_cast<UINT32>(std::countr_zero(blocks));
    // Bits 11:8 hold no more than 15; a size that does not fit leaves them.
    if (log2 <= 15) image[0x0F] = static_cast<UINT16>((image[0x0F] & ~0x0F00) | log2 << 8);
  }
  // Unlike word 0x11, the low byte is not kept: an opcode of 0xC7 makes the word 0xC700.
  if (imageWords > 0x4A) image[0x4A] = static_cast<UINT16>(chip.ChipErase << 8);
}

void reloadSpi(OXL_ADAPTER_HANDLE handle) {
  if (handle->EepromInfo.Type == OXL_EEPROM_SPI) _OxlGxmReloadEeprom(handle);
}

}  // namespace

OXL_STATUS OxlGxmWriteEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                  UINT16* current) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (image == nullptr) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  const OXL_MAC_TYPE type = typeOf(handle);
  UINT32 first = 0;
  OXL_STATUS status = prepare(handle, image, &imageWords, writeMac, &first);
  if (status != OXL_SUCCESS) return status;
  if (type == GXM_QOMC || type == GXM_QOMD) {
    if (_OxlGxmIsQuarroOnboardNvmFlash(handle)) {
      // The chip has to be identified before the image is patched from its data. A failure returns
      // here, before the word loop has started.
      if ((status = _OxlGxmMapAndIdFlash(handle)) != OXL_SUCCESS) return status;
      patchForOnBoardFlash(handle, image, imageWords);
    } else {
      OxlUpdateEepromSizeWord(handle, image, imageWords, nullptr);
    }
    if (handle->EepromInfo.Type == OXL_EEPROM_EMULATED)
      OxlWriteMacRegister32(handle, kEecd, _OxlReadMacReg(handle, kEecd) & ~kEecdBit20);
  } else {
    OxlUpdateEepromSizeWord(handle, image, imageWords, nullptr);
  }
  UINT16 stored = 0;
  OxlReadEeprom16(handle, kWordSize12, &stored);
  // A locked word 0x12 only changes through the firmware.
  const bool throughFirmware = type == 20 && imageWords > kWordSize12 && image[kWordSize12] != stored &&
                               OxlGxmIsEepromSizeWordReadOnly(handle) && stored != 0xFFFF;
  // Word 0x12 goes first and a failure there skips the whole loop. In every other case, such as a
  // word that is not locked or reads 0xFFFF, the loop treats it like its neighbours.
  if (throughFirmware) status = _OxlQomaWriteWord12h(handle, image[kWordSize12], handle->EepromInfo.SizeInWords);
  if (status == OXL_SUCCESS) status = writeWords(handle, image, first, imageWords, current, throughFirmware);
  UINT16 word0 = 0;
  OxlReadEeprom16(handle, 0, &word0);
  // The reload also follows a failed write, and the write's status is still the one returned.
  reloadSpi(handle);
  return status;
}

OXL_STATUS _OxlGxpWriteEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                   UINT16* current) {
  if (image == nullptr) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  UINT32 first = 0;
  OXL_STATUS status = prepare(handle, image, &imageWords, writeMac, &first);
  if (status != OXL_SUCCESS) return status;
  OxlUpdateEepromSizeWord(handle, image, imageWords, nullptr);
  status = writeWords(handle, image, first, imageWords, current);
  reloadSpi(handle);
  return status;
}

OXL_STATUS _OxlGxmWriteEepromImageToBuffer(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                           BOOLEAN writeMac, UINT16* buffer, UINT32 bufferWords) {
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  if (image == nullptr || buffer == nullptr) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  UINT32 first = 0;
  if (!writeMac) {
    _OxlGxmWriteMacAddressToImage(handle, image, imageWords);
    first = kWords;
  }
  const UINT32 count = std::min(imageWords, bufferWords);
  OxlUpdateEepromSizeWord(handle, image, count, nullptr);
  for (UINT32 w = first; w < count; ++w) {
    // When addresses are kept, the buffer's own words in these three blocks stay as they were,
    // just as `first` protects words 0 to 2. Copying resumes at 0x83, 0xC3 and 0x103.
    const bool portBlock = (w >= 0x80 && w < 0x83) || (w >= 0xC0 && w < 0xC3) || (w >= 0x100 && w < 0x103);
    if (!writeMac && portBlock) continue;
    buffer[w] = image[w];
  }
  return OXL_SUCCESS;
}

namespace {

// Binds the generic merging writer to the gxn library at compile time: it supplies the types, the
// three block calls and the success value their int32_t results are compared with. It holds no
// state, so only the type is passed, as a template argument.
struct GxnBlocks {
  using Hw = gxn_hw;
  using Block = gxn_nvm_protected_block;
  static constexpr int32_t kSuccess = GXN_SUCCESS;
  static int32_t get(Hw* hw, Block* blocks, UINT16* count, UINT32 mask, UINT16* words, UINT32 wordCount) {
    return gxn_get_protected_blocks(hw, blocks, count, mask, words, wordCount);
  }
  static int32_t read(Hw* hw, Block* blocks, UINT16 count, UINT16* words, UINT32 wordCount) {
    return gxn_read_protected_blocks(hw, blocks, count, words, wordCount);
  }
  static int32_t write(Hw* hw, Block* blocks, UINT16 count, UINT16* words, UINT32 wordCount) {
    return gxn_write_protected_blocks(hw, blocks, count, words, wordCount);
  }
};

}  // namespace

OXL_STATUS OxlGxmWriteEepromImageKeepConfig(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                            BOOLEAN writeToEeprom, UINT16* current, UINT32 count, void* blocks,
                                            UINT16 blockMask) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (image == nullptr) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  GxmLogAdded layerLog(OXL_DEBUG_EEPROM, 64);
  return OxlWriteEepromImageKeepConfigWith<GxnBlocks>(handle, _OxlGxmHw(handle), image, imageWords, writeToEeprom,
                                                      current, count, blocks, blockMask);
}
