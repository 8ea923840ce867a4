// Module 0's helpers for an adapter's own flash: register maps, the pin
// hand-over, FLOP and the register-set erase, the on-board NVM flash of
// types 30-31, the checksum fix-up and the type-31 writer.
#include "oxl/adapters/module0/gxm_card_flash.h"

#include <array>
#include <cstring>

#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/device/oxl_flash_chips.h"
#include "oxl/device/oxl_flash_writers.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_serial_flash.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kDebugEntryInit = 0x00010200;
constexpr UINT32 kDebugFlashInit = 0x00080200;
constexpr UINT32 kDebugFlopEntry = 0x00090200;

constexpr OXL_REGISTER kCtrl = 0x00000;
constexpr OXL_REGISTER kEecd = 0x00010;
constexpr OXL_REGISTER kCtrlExt = 0x00018;
constexpr OXL_REGISTER kFla = 0x0001C;
constexpr OXL_REGISTER kFlaQebf = 0x1201C;
constexpr OXL_REGISTER kFlop = 0x0103C;

// EECD: bits 5:4 flash write control, 14:11 the on-board flash's size code,
// 19 commit the shadow RAM.
struct Eecd {
  UINT32 raw;
  // Bits 5:4 form one field with two named values, so it must be cleared as a whole before either
  // is set. The register-set erase uses the third state, both bits clear.
  static constexpr UINT32 kWriteControl = 0x30;
  static constexpr UINT32 kWritesEnabled = 0x20;
  static constexpr UINT32 kWritesDisabled = 0x10;
  static constexpr UINT32 kCommit = 1u << 19;
  // The code is a power of two over 128 bytes: a raw value of 0x6800 gives code 13, and 128 << 13
  // is 0x100000, or 1 MiB.
  constexpr UINT32 sizeCode() const { return (raw >> 11) & 0xF; }
};

// FLOP: device-erase opcode, sector-erase opcode, 4 KiB sectors, burst write.
struct Flop {
  UINT32 raw;
  static constexpr UINT32 k4KiBSectors = 1u << 16;
  static constexpr UINT32 kBurstWrite = 1u << 18;
  constexpr UINT8 deviceErase() const { return static_cast<UINT8>(raw); }
  constexpr UINT8 sectorErase() const { return static_cast<UINT8>(raw >> 8); }
  // The device opcode fills the low byte and the sector opcode the next: 0xC7 and 0xD7 give
  // 0xD7C7. The flags above bit 15 are ORed in by the callers.
  static constexpr UINT32 of(UINT8 device, UINT8 sector) { return device | static_cast<UINT32>(sector) << 8; }
};

// FLA: the pin request and grant, the register-set erase and its busy bit.
constexpr UINT32 kFlaRequest = 1u << 4;
constexpr UINT32 kFlaGrant = 1u << 5;
constexpr UINT32 kFlaEraseBusy = 1u << 30;
constexpr UINT32 kFlaEraseStart = 1u << 31;
// With 100 microseconds between polls this allows about one second for the grant.
constexpr UINT32 kGrantPolls = 10000;
// With one millisecond between polls this allows at least 100 seconds for the erase.
constexpr UINT32 kErasePolls = 100000;

// CTRL bits 22-23 and CTRL_EXT bits 4 and 10-11 hand type 7's pins over.
constexpr UINT32 kCtrlPinsLow = 1u << 22;
constexpr UINT32 kCtrlPinsHigh = 1u << 23;
constexpr UINT32 kCtrlExtPins = 0x3u << 10;
constexpr UINT32 kCtrlExtSerial = 1u << 4;

void writeReg(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) { OxlWriteMacRegister32(handle, reg, value); }
// Clearing comes before setting, so a bit named in both masks ends up set. Bits in neither mask
// keep the value just read.
void changeReg(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 clear, UINT32 set) {
  writeReg(handle, reg, (_OxlReadMacReg(handle, reg) & ~clear) | set);
}

// Only the pin interface uses the moved register of type QEBF. The erase and the protection bits
// are read and written at kFla directly.
OXL_REGISTER flaOf(const OXL_ADAPTER_STRUCTURE* adapter) {
  return adapter->OxlMacType == GXM_QEBF ? kFlaQebf : kFla;
}

// Chip deselected, data in low, clock low.
void idlePins(OXL_ADAPTER_STRUCTURE* adapter) {
  // Deselecting comes first: while the chip is selected, a change on the data or clock pin could
  // be taken as part of a command.
  _OxlSerialFlashSetCS(adapter, 1);
  _OxlSerialFlashSetSI(adapter, 0);
  _OxlSerialFlashLowerClock(adapter);
}

// The row of `id` filled into the flash record with `size`.
OXL_STATUS populate(OXL_ADAPTER_STRUCTURE* adapter, UINT16 id, UINT32 size) {
  // The row starts as null and the lookup's own result is not tested, so for an id the lookup does
  // not fill in, the populate call receives null.
  const OXL_FLASH_CHIP_INFORMATION* row = nullptr;
  _OxlGetFlashChipInformationById(&id, &row);
  return _OxlSerialPopulateFlashInformation(adapter, row, size);
}

OXL_STATUS setWriteControl(OXL_ADAPTER_HANDLE handle, UINT32 bits) {
  // The whole field is cleared and the new state set in one register write, so moving from
  // disabled to enabled has no step in between.
  changeReg(handle, kEecd, Eecd::kWriteControl, bits);
  return OXL_SUCCESS;
}

}  // namespace

// ---- Register maps and the pin hand-over

void _OxlGxmSerialFlashDetectRegisters(OXL_ADAPTER_STRUCTURE* adapter) {
  OXL_SERIAL_FLASH_OFFSETS& pins = adapter->FlashInfo.SerialFlashOffsets;
  // Clearing first keeps fields of an earlier detection from surviving, since the code below fills
  // in only some of them.
  pins = {};
  // The same two functions serve both pin layouts. They test the type again, and that test must
  // agree with the one below, or the clock and data bits would belong to other pins than those
  // handed over.
  pins._OxlEnableSerialFlashInterface = _OxlGxmSerialFlashEnableBitInterface;
  pins._OxlDisableSerialFlashInterface = _OxlGxmSerialFlashDisableBitInterface;
  if (adapter->OxlMacType == GXM_QAPA) {
    pins.FlashClockRegister = {kCtrlExt, 0x40, 0x80};
    // The last number is the bit position of the mask before it: 0x40000 is bit 18 here, and 0x8
    // is bit 3 in the other layout.
    pins.FlashDataRegister = {kCtrl, 0x80000, 0x40000, 18};
    return;
  }
  const OXL_REGISTER fla = flaOf(adapter);
  pins.FlashClockRegister = {fla, 0x1, 0x2};
  pins.FlashDataRegister = {fla, 0x4, 0x8, 3};
}

void _OxlGxmFlswFlashDetectRegisters(OXL_ADAPTER_STRUCTURE* adapter) {
  OXL_FLSW_FLASH_OFFSETS& flsw = adapter->FlashInfo.FlswFlashOffsets;
  flsw = {};
  // The other types leave with all offsets zero, the state set just above.
  if (adapter->OxlMacType != GXM_QEBF) return;
  flsw.FlashFlswCtlRegister.RegisterOffset = 0x12048;
  flsw.FlashFlswDataRegister.RegisterOffset = 0x1204C;
  flsw.FlashFlswCntRegister.RegisterOffset = 0x12050;
}

void _OxlGxmSerialFlashEnableBitInterface(OXL_ADAPTER_STRUCTURE* adapter) {
  if (adapter->OxlMacType == GXM_QAPA) {
    // On this type the pins are set to idle before the hand-over, so the chip sees quiet levels at
    // the moment the bits take effect.
    idlePins(adapter);
    changeReg(adapter, kCtrl, kCtrlPinsLow, kCtrlPinsHigh);
    changeReg(adapter, kCtrlExt, 0, kCtrlExtPins);
    changeReg(adapter, kCtrlExt, 0, kCtrlExtSerial);
    return;
  }
  const OXL_REGISTER fla = flaOf(adapter);
  // The request has to be granted before the pins are driven, which is why idlePins comes last
  // here and first on type QAPA.
  changeReg(adapter, fla, 0, kFlaRequest);
  for (UINT32 poll = 0; poll < kGrantPolls; ++poll) {
    if (_OxlReadMacReg(adapter, fla) & kFlaGrant) break;
    OxlDelayMicroseconds(100);
  }
  idlePins(adapter);
}

void _OxlGxmSerialFlashDisableBitInterface(OXL_ADAPTER_STRUCTURE* adapter) {
  if (adapter->OxlMacType == GXM_QAPA) {
    // The pins go idle while they are still under software control; then the serial bit is
    // withdrawn before the bits that handed the pins over.
    idlePins(adapter);
    changeReg(adapter, kCtrlExt, kCtrlExtSerial, 0);
    changeReg(adapter, kCtrl, kCtrlPinsHigh, 0);
    changeReg(adapter, kCtrlExt, kCtrlExtPins, 0);
    return;
  }
  // Dropping the request is enough to give the pins back, as it shares the register with the pins
  // themselves.
  changeReg(adapter, flaOf(adapter), kFlaRequest, 0);
}

// ---- Flash writes, FLOP and the register set

BOOLEAN _OxlGxmIsQuarroOnboardNvmFlash(OXL_ADAPTER_STRUCTURE* adapter) {
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  if (type != GXM_QOMC && type != GXM_QOMD) return FALSE;
  // The type alone does not settle it; the NVM kind recorded in the hardware layer must also be
  // the flash one.
  return _OxlGxmHw(adapter)->nvm.type == gxn_nvm_flash_hw ? TRUE : FALSE;
}

OXL_STATUS _OxlGxmEnableFlashWrites(OXL_ADAPTER_HANDLE handle) { return setWriteControl(handle, Eecd::kWritesEnabled); }
OXL_STATUS _OxlGxmDisableFlashWrites(OXL_ADAPTER_HANDLE handle) {
  return setWriteControl(handle, Eecd::kWritesDisabled);
}

OXL_STATUS _OxlGxmSetFlashOpcodesInRegisterSet(OXL_ADAPTER_STRUCTURE* adapter) {
  OxlMaskedDebugPrint(kDebugFlopEntry,
                      "Entering _OxlGxmSetFlashOpcodesInRegisterSet - programming FLOP register\n");
  const OXL_FLASH_CHIP_INFORMATION& chip = adapter->FlashInfo.FlashChipInfo;
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  UINT32 value = 0;
  // Other types get no register write, and the call still succeeds for them.
  if (type >= GXM_QEBA || type == GXM_QOMC || type == GXM_QOMD) {
    value = Flop::of(chip.ChipErase, chip.SmallSectorErase);
    if (type == GXM_QOMC || type == GXM_QOMD) {
      // Only the two on-board types carry these flags; the later types get the opcodes alone.
      if (chip.SmallSectorSize == 4096) value |= Flop::k4KiBSectors;
      // The high byte of the id decides: 0xBF86 gets no burst write, 0x9D86 does. The trial table
      // below follows the same split.
      if ((chip.FlashId >> 8) != 0xBF) value |= Flop::kBurstWrite;
    }
    writeReg(adapter, kFlop, value);
  }
  OxlMaskedDebugPrint(kDebugFlashInit, "Wrote 0x%08X to FLOP offset 0x%08X register\n", static_cast<unsigned>(value),
                      static_cast<unsigned>(kFlop));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetSerialCommandsFromRegisterSet(OXL_ADAPTER_STRUCTURE* adapter) {
  UINT16 id = 0;
  // Works backwards from the sector-erase opcode to a chip id. The register does not tell the
  // size, so each match is recorded as 0x80000 bytes, or 512 KiB.
  switch (Flop{_OxlReadMacReg(adapter, kFlop)}.sectorErase()) {
    case 0x20:
      id = 0xBF00;
      break;
    case 0xD7:
      id = 0x9D00;
      break;
    case 0xDB:
      id = 0x2000;
      break;
    default:
      return OxlCode(OXL_CODE_FLASH_ID_UNKNOWN);
  }
  return populate(adapter, id, 0x80000);
}

namespace {

// The protected on-board part a FLOP device-erase opcode names; 0 for none.
UINT16 configuredPartOf(UINT8 deviceErase) {
  // Opcode 0 is a real entry, so an all-zero register names 0x2086. A caller for whom zero may
  // also mean unprogrammed has to test for it first, as the trial identification does.
  switch (deviceErase) {
    case 0x62:
      return 0x1F86;
    case 0x60:
      return 0xBF86;
    case 0xC7:
      return 0x9D86;
    case 0x00:
      return 0x2086;
    default:
      return 0;
  }
}

}  // namespace

OXL_STATUS _OxlGxmGetConfiguredQuarroFlashIdAndSize(OXL_ADAPTER_STRUCTURE* adapter, UINT32* size, UINT16* id) {
  OxlMaskedDebugPrint(kDebugEntryInit,
                      "Entering _OxlGxmGetConfiguredQuarroFlashIdAndSize - reading and setting flash ID and size "
                      "from the NVM\n");
  if (size == nullptr || id == nullptr) return OXL_BAD_PARAMETER;
  *size = 128u << Eecd{_OxlReadMacReg(adapter, kEecd)}.sizeCode();
  *id = configuredPartOf(Flop{_OxlReadMacReg(adapter, kFlop)}.deviceErase());
  // An opcode that names no part still goes through here, with id 0 and the size taken from EECD.
  return populate(adapter, *id, *size);
}

OXL_STATUS _OxlGxmFillAndCommitShadowRam(OXL_ADAPTER_STRUCTURE* adapter, UINT8 deviceErase, UINT8 sectorErase,
                                         UINT32 sectorSize, BOOLEAN burstWrite) {
  OxlMaskedDebugPrint(kDebugEntryInit,
                      "Entering _OxlGxmFillAndCommitShadowRam - Filling and committing shadow RAM with test image\n");
  // Only 4096 selects the small-sector flags; other sizes, such as the table's 256, leave them
  // clear.
  const bool small = sectorSize == 4096;
  const bool burst = burstWrite == TRUE;
  // The opcodes are written twice: to FLOP for the commit below, and to NVM words 0x11, 0x12 and
  // 0x4A. For 0xC7, 0xD7, 4096 and burst, FLOP becomes 0x5D7C7 and the words 0xD700, 0x7E14 and
  // 0xC720.
  writeReg(adapter, kFlop,
           Flop::of(deviceErase, sectorErase) | (small ? Flop::k4KiBSectors : 0) | (burst ? Flop::kBurstWrite : 0));
  OxlWriteEeprom16(adapter, 0x11, static_cast<UINT16>(sectorErase << 8));
  OxlWriteEeprom16(adapter, 0x12, static_cast<UINT16>(0x7E10 | (small ? 4 : 0)));
  OxlWriteEeprom16(adapter, 0x4A, static_cast<UINT16>(deviceErase << 8 | (burst ? 0x20 : 0)));
  changeReg(adapter, kEecd, 0, Eecd::kCommit);
  // The commit runs on its own in the device, and reading earlier could show the bytes from before
  // it.
  OxlDelayMilliseconds(200);
  // Starting from 0 makes a read that fills in nothing count as not erased, so it cannot pass for
  // a working part.
  UINT8 first = 0;
  UINT8 second = 0;
  OxlReadFlash8(adapter, 0x46, &first);
  OxlReadFlash8(adapter, 0x1046, &second);
  // Byte 0x46 is NVM word 0x23, left erased in the trial image, and 0x1046 is the same place one 4
  // KiB sector on. Either one reading 0xFF is enough to show that an erase took effect.
  return first == 0xFF || second == 0xFF ? OXL_SUCCESS : OxlCode(OXL_CODE_FLASH_ID_UNKNOWN);
}

OXL_STATUS _OxlGxmRegisterSetEraseFlashImage(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  // The whole register is kept, so the write control returns to whatever state it had, enabled or
  // not.
  const UINT32 saved = _OxlReadMacReg(handle, kEecd);
  writeReg(handle, kEecd, saved & ~Eecd::kWriteControl);
  writeReg(handle, kFla, kFlaEraseStart);
  // Failure is assumed until the busy bit is seen clear, so running out of polls needs no handling
  // of its own.
  OXL_STATUS status = OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
  for (UINT32 poll = 0; poll < kErasePolls; ++poll) {
    if (!(_OxlReadMacReg(handle, kFla) & kFlaEraseBusy)) {
      status = OXL_SUCCESS;
      break;
    }
    OxlDelayMilliseconds(1);
  }
  if (status != OXL_SUCCESS)
    OxlMaskedDebugPrint(kDebugFlashInit, "FLA bit indicates flash is busy and is not clearing. Erase did not succeed.\n");
  // Restored after a timeout too, so the erase state does not outlast this call.
  writeReg(handle, kEecd, saved);
  return status;
}

// ---- Images

OXL_STATUS _OxlGxmUpdateChecksumInImage(UINT8* image, UINT32 size) {
  constexpr UINT32 kChecksumWord = 0x3F;
  // The image must reach through the checksum word, that is 128 bytes; anything shorter is refused
  // unchanged.
  if (image == nullptr || size < 2 * (kChecksumWord + 1)) return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  UINT16 sum = 0;
  // Adds words 0 to 0x3E as little-endian pairs, wrapping at 16 bits. The checksum word itself is
  // left out, so an old checksum in the image has no effect.
  for (UINT32 word = 0; word < kChecksumWord; ++word)
    sum = static_cast<UINT16>(sum + (image[2 * word] | image[2 * word + 1] << 8));
  // Chosen so that all 64 words add up to 0xBABA. A sum of 0x1234 gives 0xA886, stored as 0x86
  // then 0xA8.
  const UINT16 checksum = static_cast<UINT16>(0xBABA - sum);
  image[2 * kChecksumWord] = static_cast<UINT8>(checksum);
  image[2 * kChecksumWord + 1] = static_cast<UINT8>(checksum >> 8);
  return OXL_SUCCESS;
}

// The first 0x2000 bytes of the flash are read back and placed before the image, so the writer
// gets one buffer that keeps them and puts the image behind them.
OXL_STATUS _OxlGxmDunmarWriteFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                        OXL_WRITE_FLASH_CALLBACK callback) {
  constexpr UINT32 kKept = 0x2000;
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // The sum is taken in 64 bits, since a size of 0xFFFFF000 would wrap to 0x1000 in 32 bits and
  // pass the size test.
  const UINT64 total = static_cast<UINT64>(size) + kKept;
  if (image == nullptr || total > handle->FlashInfo.ActualFlashSize) return OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  UINT8* buffer = static_cast<UINT8*>(_OxlAllocateMemory(static_cast<UINT32>(total), __FILE__, __LINE__));
  if (buffer == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  for (UINT32 offset = 0; offset < kKept; ++offset) OxlReadFlash8(handle, offset, &buffer[offset]);
  std::memcpy(buffer + kKept, image, size);
  const OXL_STATUS status = OxlGenericWriteFlashImage(handle, buffer, static_cast<UINT32>(total), callback);
  // The buffer is freed whatever the writer returned, and its status is passed on unchanged.
  _OxlFreeMemory(buffer, __FILE__, __LINE__);
  return status;
}

// ---- Trial identification of the on-board NVM flash

namespace {

// Off until a caller turns it on, because the trial rewrites the NVM and can erase flash sectors.
// It holds for the whole process, not for one adapter.
BOOLEAN g_trialAllowed = FALSE;

// 2048 words are 4096 bytes, the length of one of the two sectors that the probes lie in.
constexpr UINT32 kNvmWords = 2048;
constexpr UINT32 kHeaderWords = 80;
constexpr UINT32 kTouchedBytes = 0x2000;  // the commit's reach: the probe bytes' two sectors
constexpr UINT32 kProbes[] = {0x46, 0x1046};
// Reported for whichever candidate answers; the trial finds the part, it does not measure the
// size.
constexpr UINT32 kTrialSize = 0x100000;
constexpr UINT32 kEecdTrialClear = 1u << 20;
constexpr UINT16 kUnidentified = 0xFFFF;

// The trial's NVM header: words 0-2 become the adapter's own address, 0x0D
// and 0x0E its ids; word 0x23 stays erased, so the probe at byte 0x46 reads
// 0xFF once a commit worked; 0x3F is the checksum.
constexpr std::array<UINT16, kHeaderWords> kTrialHeader = {
    0x0000, 0x0000, 0x0000, 0x0430, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,  // 0x00
    0xFFFF, 0xFFFF, 0x4408, 0x0000, 0x0000, 0x0000, 0x0000, 0x3000,  // 0x08
    0x0000, 0x2000, 0x7E14, 0x8000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0x10
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0x18
    0x0000, 0x0000, 0x0000, 0xFFFF, 0x0000, 0x0000, 0x0000, 0x0000,  // 0x20
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0x28
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0x30
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,  // 0x38
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,  // 0x40
    0xFFFF, 0xFFFF, 0x0000, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,  // 0x48
};

// One guess: the first four fields go to the commit, and the id is reported if that commit works.
struct TrialCandidate {
  UINT8 deviceErase;
  UINT8 sectorErase;
  UINT32 sectorSize;
  BOOLEAN burstWrite;
  UINT16 id;
};
// Tried from the top, stopping at the first that works. The opcodes and ids match
// configuredPartOf, so the FLOP value a successful trial leaves behind names the same part later.
constexpr TrialCandidate kCandidates[] = {
    {0x60, 0x20, 4096, FALSE, 0xBF86},
    {0xC7, 0xD7, 4096, TRUE, 0x9D86},
    {0x00, 0xDB, 256, TRUE, 0x2086},
};

// Fills both outputs, so a caller that overlooks the status does not go on with old values.
OXL_STATUS unidentified(UINT32* size, UINT16* id) {
  *size = 0;
  *id = kUnidentified;
  return OxlCode(OXL_CODE_FLASH_ID_UNKNOWN);
}

// What the trial overwrites, read before it starts.
struct TrialBackup {
  std::array<UINT16, kNvmWords> words{};
  std::array<UINT8, kTouchedBytes> bytes{};
  UINT32 flop = 0;
};

// Writes nothing, so a failed read can end the trial here with the adapter as it was. An
// incomplete backup must not be used, as restore would write its zeros to the device.
bool takeBackup(OXL_ADAPTER_STRUCTURE* adapter, TrialBackup& backup) {
  for (UINT32 w = 0; w < kNvmWords; ++w)
    if (OxlReadEeprom16(adapter, w, &backup.words[w]) != OXL_SUCCESS) return false;
  for (UINT32 b = 0; b < kTouchedBytes; ++b)
    if (OxlReadFlash8(adapter, b, &backup.bytes[b]) != OXL_SUCCESS) return false;
  backup.flop = _OxlReadMacReg(adapter, kFlop);
  return true;
}

// The trial's 2048 words: the header with the adapter's own address and
// ids, erased words behind it.
void writeTrialImage(OXL_ADAPTER_STRUCTURE* adapter, const TrialBackup& backup) {
  std::array<UINT8, 2 * kNvmWords> image;
  image.fill(0xFF);
  std::array<UINT16, kHeaderWords> header = kTrialHeader;
  // The adapter keeps its own address even in the trial image, and the two ids are filled in next.
  for (UINT32 w = 0; w < 3; ++w) header[w] = backup.words[w];
  header[0x0D] = adapter->VendorInfo.Device;
  header[0x0E] = OXL_PLATFORM_VENDOR_ID;
  for (UINT32 w = 0; w < kHeaderWords; ++w) {
    image[2 * w] = static_cast<UINT8>(header[w]);
    image[2 * w + 1] = static_cast<UINT8>(header[w] >> 8);
  }
  // This must follow the address and ids, because the checksum covers them.
  _OxlGxmUpdateChecksumInImage(image.data(), static_cast<UINT32>(image.size()));
  // A word that already holds the image's value needs no write cycle.
  for (UINT32 w = 0; w < kNvmWords; ++w) {
    const UINT16 word = static_cast<UINT16>(image[2 * w] | image[2 * w + 1] << 8);
    // The backup can stand in for the device here, since nothing has changed the NVM words since
    // it was taken.
    if (backup.words[w] != word) OxlWriteEeprom16(adapter, w, word);
  }
}

// The NVM words back, and (after a commit that erased them) the touched
// sectors: the NVM committed again with the part's opcodes, the other bytes
// programmed back. TRUE when the NVM and the sectors read as before.
bool restore(OXL_ADAPTER_STRUCTURE* adapter, const TrialBackup& backup, bool erasedByTrial) {
  // The device is read again instead of being compared with the trial image, because each commit
  // attempt also changed words 0x11, 0x12 and 0x4A.
  for (UINT32 w = 0; w < kNvmWords; ++w) {
    UINT16 now = 0;
    OxlReadEeprom16(adapter, w, &now);
    if (now != backup.words[w]) OxlWriteEeprom16(adapter, w, backup.words[w]);
  }
  // After a successful trial FLOP still holds the opcodes that worked, and this commit needs them,
  // so they stay. Without a match nothing was erased, and the saved FLOP value goes back instead.
  if (erasedByTrial) {
    changeReg(adapter, kEecd, 0, Eecd::kCommit);
    OxlDelayMilliseconds(200);
  } else {
    writeReg(adapter, kFlop, backup.flop);
  }
  bool same = true;
  // Flash writes are enabled only around this loop, after the commit has settled.
  _OxlGxmEnableFlashWrites(adapter);
  for (UINT32 b = 0; b < kTouchedBytes; ++b) {
    UINT8 now = 0;
    OxlReadFlash8(adapter, b, &now);
    // Bytes the commit already brought back are skipped, which leaves only the rest to program.
    // With 0x5A saved, an erased 0xFF can be programmed, but a 0x0F lacks bits 4 and 6 and counts
    // as lost.
    if (now == backup.bytes[b]) continue;
    // Programming only clears bits: a byte missing one cannot come back.
    if ((now & backup.bytes[b]) == backup.bytes[b]) OxlWriteFlash8(adapter, b, backup.bytes[b]);
    OxlReadFlash8(adapter, b, &now);
    // The loop goes on after a lost byte, so as much as possible is brought back even when the
    // result is already false.
    if (now != backup.bytes[b]) same = false;
  }
  _OxlGxmDisableFlashWrites(adapter);
  for (UINT32 w = 0; w < kNvmWords && same; ++w) {
    UINT16 now = 0;
    OxlReadEeprom16(adapter, w, &now);
    same = now == backup.words[w];
  }
  return same;
}

}  // namespace

// Anything other than TRUE counts as FALSE, so an odd value cannot switch the trial on.
void OxlGxmAllowFlashTrialIdentification(BOOLEAN allow) { g_trialAllowed = allow == TRUE ? TRUE : FALSE; }
BOOLEAN OxlGxmIsFlashTrialIdentificationAllowed() { return g_trialAllowed; }

// With the trial allowed, the order is backup, probe check, trial image, candidates, restore.
// Without it, the call only reads registers.
OXL_STATUS _OxlGxmGetQuarroFlashIdAndSize(OXL_ADAPTER_STRUCTURE* adapter, UINT32* size, UINT16* id) {
  OxlMaskedDebugPrint(kDebugEntryInit,
                      "Entering _OxlGxmGetQuarroFlashIdAndSize - using protected flash trial and error mechanism to "
                      "detect the flash\n");
  if (adapter == nullptr || size == nullptr || id == nullptr) return OXL_BAD_PARAMETER;
  if (!g_trialAllowed) {
    // Read-only: a part the register set names, sized by EECD.
    const UINT8 opcode = Flop{_OxlReadMacReg(adapter, kFlop)}.deviceErase();
    // Opcode 0 is turned down although the table has an entry for it, because here it may just as
    // well mean that nothing was configured.
    if (opcode != 0 && configuredPartOf(opcode) != 0)
      return _OxlGxmGetConfiguredQuarroFlashIdAndSize(adapter, size, id);
    OxlMaskedDebugPrint(kDebugFlashInit, "Flash trial identification not allowed: flash left unidentified\n");
    return unidentified(size, id);
  }
  TrialBackup backup;
  if (!takeBackup(adapter, backup)) return unidentified(size, id);
  // The probe bytes must read written before a commit; writing them here
  // could not be undone if no part answers, so erased ones stop the trial.
  for (UINT32 probe : kProbes)
    if (backup.bytes[probe] == 0xFF) {
      OxlMaskedDebugPrint(kDebugFlashInit, "Flash trial identification needs written probe bytes: flash left unidentified\n");
      return unidentified(size, id);
    }
  changeReg(adapter, kEecd, kEecdTrialClear, 0);
  writeTrialImage(adapter, backup);
  const TrialCandidate* found = nullptr;
  for (const TrialCandidate& c : kCandidates)
    if (_OxlGxmFillAndCommitShadowRam(adapter, c.deviceErase, c.sectorErase, c.sectorSize, c.burstWrite) ==
        OXL_SUCCESS) {
      found = &c;
      break;
    }
  // Restoring comes before any result is reported, found or not, so even a failed identification
  // puts the old contents back.
  if (!restore(adapter, backup, found != nullptr)) {
    OxlMaskedDebugPrint(kDebugFlashInit, "Flash trial identification could not restore the NVM and flash\n");
    // Called for its outputs only: the caller gets no id, and the write failure returned below
    // tells it that the contents may have changed.
    unidentified(size, id);
    return OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
  }
  if (found == nullptr) return unidentified(size, id);
  *size = kTrialSize;
  *id = found->id;
  return populate(adapter, *id, *size);
}

OXL_STATUS _OxlQebfGetSecuredFlashId(OXL_ADAPTER_STRUCTURE* adapter) {
  constexpr UINT16 kProtectedFlashId = 0xFAFA;
  UINT16 current = adapter->FlashInfo.FlashId;
  const OXL_FLASH_CHIP_INFORMATION* row = nullptr;
  _OxlGetFlashChipInformationById(&current, &row);  // looked up, not used
  UINT16 id = kProtectedFlashId;
  const BOOLEAN found = _OxlGetFlashChipInformationById(&id, &row);
  UINT32 size = row != nullptr ? row->FlashSize : 0;
  // A table size of 0 means the row does not fix the size, so it is computed from the register; a
  // row with a size is used as it is, and the stored id then stays untouched here.
  if (found == TRUE && size == 0) {
    adapter->FlashInfo.FlashId = kProtectedFlashId;
    // The protection bits sit in FLA proper, not in type 68's bit-bang copy.
    size = 0x10000u << ((_OxlReadMacReg(adapter, kFla) >> 17) & 0x7);
  }
  // Runs with a null row and size 0 when the lookup found nothing, and the function reports
  // success in that case too.
  _OxlSerialPopulateFlashInformation(adapter, row, size);
  return OXL_SUCCESS;
}
