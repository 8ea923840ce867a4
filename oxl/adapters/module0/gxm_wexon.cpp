// The chipset GbE flash controller's software-sequencing engine, driven
// through the GbE window's registers at 0x90-0x9F.
#include "oxl/adapters/module0/gxm_wexon.h"

#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/device/oxl_flash_chips.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_serial_flash.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kDebugFlash = 0x00080000;

// Window offsets.
constexpr UINT32 kHsfsts = 0x04;
// Takes a 24-bit flash address; runCycle masks off anything above that before writing it.
constexpr UINT32 kAddress = 0x08;
constexpr UINT32 kData = 0x10;
constexpr UINT32 kSsStatus = 0x90;  // byte; as a dword bits 8-31 are the control word
// The prefix and the opcode types are 16-bit neighbours in one dword, 0x94 and 0x96. Both are
// written with 16-bit accesses, since a dword write to either would overwrite the other.
constexpr UINT32 kPrefix = 0x94;
constexpr UINT32 kTypes = 0x96;
constexpr UINT32 kMenuLow = 0x98;
constexpr UINT32 kMenuHigh = 0x9C;

constexpr UINT16 kDescriptorValid = 1u << 14;

// View of the status byte at 0x90. Callers pass the address of `raw` to the status read, so the
// tests work on the value just fetched: 0x01 is a running cycle, 0x04 a finished one, and 0x0C is
// finished and failed at once.
struct SsStatus {
  UINT8 raw;
  static constexpr UINT8 kInProgress = 0x01;
  static constexpr UINT8 kDone = 0x04;
  static constexpr UINT8 kError = 0x08;
  constexpr bool inProgress() const { return (raw & kInProgress) != 0; }
  constexpr bool done() const { return (raw & kDone) != 0; }
  constexpr bool error() const { return (raw & kError) != 0; }
};

// Position within the control word, which is the dword at 0x90 shifted right by 8. The bit
// therefore lands in bit 9 of the register.
constexpr UINT32 kStart = 1u << 1;
constexpr UINT32 kIdlePolls = 5000;
constexpr UINT32 kCyclePolls = 5000;
// Polls are at least 1 µs apart, so one erase cycle may take 15 seconds or more before it counts
// as timed out, against about 5 ms for the other cycles.
constexpr UINT32 kErasePolls = 15000000;
constexpr UINT32 kSmallStep = 4096;

// One cycle kind: control bits cleared, then set.
struct CycleKind {
  // The new control word is (control & ~clear) | set, so a bit in both masks ends up set. Bits 4-6
  // of `set` equal the opcode's position in SW_SEQ_OPCODE_MENU: 0x4250 gives 5, ReadId, and 0x64
  // gives 6, SmallSectorErase. Each `clear` covers those three bits, so no earlier choice
  // survives: 0x4250 followed by kReadByte becomes 0x4000, then 0x4020.
  UINT32 clear;
  UINT32 set;
};
// Bit 14 (0x4000) is set by the four kinds that move data through the data register and cleared by
// the three that carry none: write disable and the two erases.
constexpr CycleKind kReadId{0x374, 0x4250};
constexpr CycleKind kWriteDisable{0x4370, 0x30};
constexpr CycleKind kWriteStatus{0x370, 0x400C};
constexpr CycleKind kProgram{0x378, 0x4014};
constexpr CycleKind kReadByte{0x374, 0x4020};
constexpr CycleKind kSmallErase{0x4078, 0x64};
constexpr CycleKind kLargeErase{0x4378, 0x74};

// Tried in this order; the first opcode whose answer is a known part ends the search.
constexpr UINT8 kReadIdOpcodes[] = {0x90, 0xAB, 0x15, 0x9F};

// Needs a handle already found valid, as it goes straight through the hardware structure. That is
// why the callers test the handle before the window.
UINT8* windowOf(OXL_ADAPTER_HANDLE handle) { return _OxlGxmHw(handle)->flash_address; }

OXL_STATUS timeout() { return OxlCode(OXL_CODE_TIMEOUT_ERROR); }

// The handle's window, or the status that refuses the call.
OXL_STATUS checked(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (windowOf(handle) == nullptr) return OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST);
  return OXL_SUCCESS;
}

// Describes the data phase of a cycle. The default has none, {true, value, nullptr} sends a value,
// and {false, 0, &data} receives one.
struct CycleData {
  bool writes = false;
  UINT32 out = 0;
  UINT32* in = nullptr;  // the data dword after a read
};

// Prepare, address, data, control bits, run, data back.
OXL_STATUS runCycle(OXL_ADAPTER_HANDLE handle, const CycleKind& kind, UINT32 address, UINT32 polls,
                    CycleData data = {}, bool goOnUnprepared = false) {
  OXL_STATUS status = OxlWexonFlashControlSSInitCycle(handle);
  // Only the status-register write asks to go on after a failed preparation; its result is then
  // that of the cycle itself, because `status` is overwritten below.
  if (status != OXL_SUCCESS && !goOnUnprepared) return status;
  UINT8* window = windowOf(handle);
  // Address and data have to be in their registers before the start bit is written, since the
  // cycle works from what they hold at that moment.
  _OxlGxnWriteWexaReg(handle, window, kAddress, address & 0xFFFFFF);
  if (data.writes) _OxlGxnWriteWexaReg(handle, window, kData, data.out);
  UINT32 control = 0;
  OxlWexonFlashControlSSReadCtrl(handle, &control);
  // Bits outside the two masks keep the value read from the controller. The start bit is not part
  // of any kind; OxlWexonFlashControlSSCycle adds it.
  control = (control & ~kind.clear) | kind.set;
  OxlWexonFlashControlSSWriteCtrl(handle, control);
  status = OxlWexonFlashControlSSCycle(handle, polls);
  // The caller's dword is written only after a successful cycle, so a failed read leaves it as it
  // was.
  if (status == OXL_SUCCESS && data.in != nullptr) *data.in = _OxlGxnReadWexaReg(handle, window, kData);
  return status;
}

// The two erase entries stay zero, because their opcodes depend on the part and are filled in once
// it is identified.
SW_SEQ_OPCODE_MENU baseMenu(UINT8 readId) {
  SW_SEQ_OPCODE_MENU menu{};
  menu.Opcodes.WriteStatusReg = 0x01;
  menu.Opcodes.ProgramData = 0x02;
  menu.Opcodes.ReadData = 0x03;
  menu.Opcodes.WriteDisable = 0x04;
  menu.Opcodes.ReadStatusReg = 0x05;
  menu.Opcodes.ReadId = readId;
  return menu;
}

}  // namespace

// ---- Registers

OXL_STATUS OxlWexonFlashControlSSWriteOpcodeTypes(OXL_ADAPTER_HANDLE handle, UINT16 types) {
  if (OXL_STATUS refused = checked(handle); refused != OXL_SUCCESS) return refused;
  _OxlGxnWriteWexaReg16(handle, windowOf(handle), kTypes, types);
  return OXL_SUCCESS;
}

OXL_STATUS OxlWexonFlashControlSSWriteOpcodeMenu(OXL_ADAPTER_HANDLE handle, const SW_SEQ_OPCODE_MENU* menu) {
  if (OXL_STATUS refused = checked(handle); refused != OXL_SUCCESS) return refused;
  if (menu == nullptr) return OXL_BAD_PARAMETER;
  // Entries 0-3 go to the low register and 4-7 to the high one. In little-endian order the base
  // menu with read-id opcode 0x9F is written as 0x04030201 and 0x00009F05.
  _OxlGxnWriteWexaReg(handle, windowOf(handle), kMenuLow, menu->Dwords.OpcodeMenuLow32);
  _OxlGxnWriteWexaReg(handle, windowOf(handle), kMenuHigh, menu->Dwords.OpcodeMenuHigh32);
  return OXL_SUCCESS;
}

OXL_STATUS OxlWexonFlashControlSSWriteCtrl(OXL_ADAPTER_HANDLE handle, UINT32 control) {
  if (OXL_STATUS refused = checked(handle); refused != OXL_SUCCESS) return refused;
  // The shift puts zeros in the status byte, so this dword write does not carry the done and error
  // ones that OxlWexonFlashControlSSInitCycle uses for clearing. A control word of 0x4250 is
  // written as 0x425000; bits 24-31 of the argument are lost.
  _OxlGxnWriteWexaReg(handle, windowOf(handle), kSsStatus, control << 8);
  return OXL_SUCCESS;
}

OXL_STATUS OxlWexonFlashControlSSReadCtrl(OXL_ADAPTER_HANDLE handle, UINT32* control) {
  if (OXL_STATUS refused = checked(handle); refused != OXL_SUCCESS) return refused;
  if (control == nullptr) return OXL_BAD_PARAMETER;
  *control = _OxlGxnReadWexaReg(handle, windowOf(handle), kSsStatus) >> 8;
  return OXL_SUCCESS;
}

OXL_STATUS OxlWexonFlashControlSSWriteStatus(OXL_ADAPTER_HANDLE handle, UINT8 status) {
  if (OXL_STATUS refused = checked(handle); refused != OXL_SUCCESS) return refused;
  // A byte access, so the control word in the upper three bytes, with its start bit, is not
  // written.
  _OxlGxnWriteWexaReg8(handle, windowOf(handle), kSsStatus, status);
  return OXL_SUCCESS;
}

OXL_STATUS OxlWexonFlashControlSSReadStatus(OXL_ADAPTER_HANDLE handle, UINT8* status) {
  if (OXL_STATUS refused = checked(handle); refused != OXL_SUCCESS) return refused;
  if (status == nullptr) return OXL_BAD_PARAMETER;
  *status = _OxlGxnReadWexaReg8(handle, windowOf(handle), kSsStatus);
  return OXL_SUCCESS;
}

// ---- Cycles

OXL_STATUS OxlWexonFlashControlSSInitCycle(OXL_ADAPTER_HANDLE handle) {
  SsStatus status{0};
  OXL_STATUS result = OxlWexonFlashControlSSReadStatus(handle, &status.raw);
  if (result != OXL_SUCCESS) return result;
  // A controller that shows an error is not waited for; its flags are cleared right away.
  // Otherwise the loop re-reads the status until the in-progress bit drops.
  if (!status.error()) {
    UINT32 poll = 0;
    for (; poll < kIdlePolls; ++poll) {
      OxlWexonFlashControlSSReadStatus(handle, &status.raw);
      if (!status.inProgress()) break;
      OxlDelayMicroseconds(1);
    }
    if (poll >= kIdlePolls) return timeout();
  }
  // Writing ones to done and error clears them, so a status of 0x00 is written back as 0x0C. Left
  // over from an earlier cycle, either flag would end the polling of the next one at its first
  // read.
  return OxlWexonFlashControlSSWriteStatus(handle, static_cast<UINT8>(status.raw | SsStatus::kDone | SsStatus::kError));
}

OXL_STATUS OxlWexonFlashControlSSCycle(OXL_ADAPTER_HANDLE handle, UINT32 timeoutPolls) {
  UINT32 control = 0;
  OXL_STATUS status = OxlWexonFlashControlSSReadCtrl(handle, &control);
  if (status != OXL_SUCCESS) return status;
  status = OxlWexonFlashControlSSWriteCtrl(handle, control | kStart);
  if (status != OXL_SUCCESS) return status;
  // With no polls allowed the cycle has already been started, yet the call reports a timeout
  // without reading the status.
  if (timeoutPolls == 0) return timeout();
  OXL_STATUS outcome = OXL_SUCCESS;
  UINT32 poll = 0;
  for (; poll < timeoutPolls; ++poll) {
    SsStatus ss{0};
    outcome = OxlWexonFlashControlSSReadStatus(handle, &ss.raw);
    if (outcome != OXL_SUCCESS) break;
    // Checked before done, so a status with both flags, 0x0C, is reported as a hardware failure
    // and not as success.
    if (ss.error()) {
      outcome = OxlCode(OXL_CODE_HARDWARE_FAILURE);
      break;
    }
    if (ss.done()) break;
    OxlDelayMicroseconds(1);
  }
  // Every break leaves `poll` below the limit; reaching the limit means neither flag was seen in
  // any poll.
  return poll < timeoutPolls ? outcome : timeout();
}

OXL_STATUS _OxlWexonFlashControlGetFlashId(OXL_ADAPTER_HANDLE handle, UINT16* id) {
  if (id == nullptr) return OXL_BAD_PARAMETER;
  UINT32 data = 0;
  const OXL_STATUS status = runCycle(handle, kReadId, 0, kCyclePolls, {false, 0, &data});
  // Swaps the first two bytes received: data 0x25BF becomes id 0xBF25. A failed cycle leaves the
  // caller's value in place, which is 0 in the identification loop and is skipped by the test
  // below.
  if (status == OXL_SUCCESS) *id = static_cast<UINT16>((data & 0xFF) << 8 | ((data >> 8) & 0xFF));
  // Two equal bytes name a part by its device byte; the no-flash readings
  // (0xFFFF, 0x9090, 0x9292) stay as read, so the next opcode is tried.
  const UINT8 high = static_cast<UINT8>(*id >> 8);
  if (*id != 0 && high == static_cast<UINT8>(*id) && !_OxlIsNoFlashId(*id)) *id = static_cast<UINT16>(0xEF00 | high);
  return status;
}

OXL_STATUS OxlWexonFlashControlInitSwSeq(OXL_ADAPTER_HANDLE handle) {
  const OXL_STATUS badImage = OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const OXL_MAC_TYPE type = handle->OxlMacType;
  // An unsuitable MAC type and an unmapped window both answer with the bad-image status here, not
  // with the flash-does-not-exist status that checked() gives.
  if (type < GXM_QOXA || type > GXM_CHIPSET_LAST || windowOf(handle) == nullptr) return badImage;
  for (UINT8 opcode : kReadIdOpcodes) {
    SW_SEQ_OPCODE_MENU menu = baseMenu(opcode);
    OxlWexonFlashControlSSWriteOpcodeMenu(handle, &menu);
    // Read through SW_SEQ_OPCODE_TYPES, 0xFA6F gives type 3 to the status write, program and both
    // erases, 2 to the three reads, and 1 to write disable. The types follow menu positions, so
    // reordering the menu means changing this value as well.
    OxlWexonFlashControlSSWriteOpcodeTypes(handle, OXL_WEXON_OPCODE_TYPES);
    UINT16 id = 0;
    _OxlWexonFlashControlGetFlashId(handle, &id);
    if (_OxlLookupFlashChipIdAndStatus(id, nullptr) != OXL_SUCCESS) {
      OxlMaskedDebugPrint(kDebugFlash, "FlashId 0x%04x is not recognized, trying another method to ID\n",
                          static_cast<unsigned>(id));
      continue;
    }
    const OXL_FLASH_CHIP_INFORMATION* row = nullptr;
    _OxlGetFlashChipInformationById(&id, &row);
    _OxlSerialPopulateFlashInformation(handle, row, 0);
    // The erase cycles select entries 6 and 7, which were zero during identification, so the menu
    // must be loaded again before an erase can work.
    menu.Opcodes.SmallSectorErase = row->SmallSectorErase;
    menu.Opcodes.LargeBlockErase = row->LargeSectorErase;
    OxlWexonFlashControlSSWriteOpcodeMenu(handle, &menu);
    _OxlGxnWriteWexaReg16(handle, windowOf(handle), kPrefix, row->PreOpMenu);
    OXL_FLASH_CHIP_INFORMATION& chip = handle->FlashInfo.FlashChipInfo;
    OxlMaskedDebugPrint(kDebugFlash, "Flash 0x%04x not in table, setting size to 64k default\n",
                        static_cast<unsigned>(chip.FlashId));
    chip.FlashSize = 0x10000;
    return OXL_SUCCESS;
  }
  return badImage;
}

// ---- Write enable, erases and byte access

OXL_STATUS OxlWexonFlashControlWriteEnable(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // The upper byte of the id is the first one the part returned. For 0xBF25 it is 0xBF and the
  // status-register path runs; for 0xEF13 the call succeeds without touching the controller.
  if ((handle->FlashInfo.FlashChipInfo.FlashId >> 8) != 0xBF) return OXL_SUCCESS;
  return OxlWexonFlashSSTWriteEnable(handle);
}

OXL_STATUS OxlWexonFlashSSTWriteEnable(OXL_ADAPTER_HANDLE handle) {
  SsStatus status{0};
  const OXL_STATUS read = OxlWexonFlashControlSSReadStatus(handle, &status.raw);
  if (read != OXL_SUCCESS) return read;
  if (!status.done() && !status.error()) return OXL_SUCCESS;
  OxlDelayMilliseconds(1);
  return runCycle(handle, kWriteStatus, 0, kCyclePolls, {true, static_cast<UINT32>(status.raw & 0x32u), nullptr},
                  true);
}

OXL_STATUS OxlWexonFlashControlWriteDisable(OXL_ADAPTER_HANDLE handle) {
  if (OXL_STATUS refused = checked(handle); refused != OXL_SUCCESS) return refused;
  return runCycle(handle, kWriteDisable, 0, kCyclePolls);
}

OXL_STATUS OxlWexonFlashControlSSReadData(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value) {
  if (OXL_STATUS refused = checked(handle); refused != OXL_SUCCESS) return refused;
  if (value == nullptr) return OXL_BAD_PARAMETER;
  UINT32 data = 0;
  const OXL_STATUS status = runCycle(handle, kReadByte, offset, kCyclePolls, {false, 0, &data});
  if (status == OXL_SUCCESS) *value = static_cast<UINT8>(data);
  return status;
}

OXL_STATUS OxlWexonFlashControlSSWriteData(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value) {
  if (OXL_STATUS refused = checked(handle); refused != OXL_SUCCESS) return refused;
  return runCycle(handle, kProgram, offset, kCyclePolls, {true, value, nullptr});
}

OXL_STATUS OxlWexonFlashControlSSEraseRegion(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 size) {
  if (OXL_STATUS refused = checked(handle); refused != OXL_SUCCESS) return refused;
  OxlWexonFlashSSTWriteEnable(handle);
  // Computed in 64 bits so the sum cannot wrap: 0xFFFFF000 + 0x2000 would be 0x1000 in 32 bits,
  // and the loop would never run.
  const UINT64 end = static_cast<UINT64>(offset) + size;
  // A size of 0 erases nothing, and 5000 bytes from offset 0 take two cycles, at 0 and 4096. The
  // first failure ends the loop, with the earlier sectors already erased.
  for (UINT64 at = offset; at < end; at += kSmallStep) {
    const OXL_STATUS status = runCycle(handle, kSmallErase, static_cast<UINT32>(at), kErasePolls);
    if (status != OXL_SUCCESS) return status;
  }
  return OXL_SUCCESS;
}

OXL_STATUS OxlWexonFlashControlSSEraseFlash(OXL_ADAPTER_HANDLE handle) {
  if (OXL_STATUS refused = checked(handle); refused != OXL_SUCCESS) return refused;
  const OXL_FLASH_CHIP_INFORMATION& chip = handle->FlashInfo.FlashChipInfo;
  // A part without large blocks cannot be erased block by block.
  if (chip.LargeSectorSize == 0) return OxlCode(OXL_CODE_FLASH_ERASE_FAILED);
  // For example, 0x80000 bytes in blocks of 0x10000 give 8 erase cycles.
  const UINT32 blocks = chip.FlashSize / chip.LargeSectorSize;
  OXL_STATUS status = OxlWexonFlashControlSSInitCycle(handle);
  if (status != OXL_SUCCESS || blocks == 0) return status;
  for (UINT32 block = 0; block < blocks; ++block) {
    const OXL_STATUS erased =
        runCycle(handle, kLargeErase, block * chip.LargeSectorSize, kErasePolls);
    if (erased != OXL_SUCCESS) return erased;
    // Clears the flags of the finished erase, so the last block leaves none behind. The result
    // after the final block is what the function returns.
    status = OxlWexonFlashControlSSInitCycle(handle);
  }
  return status;
}

// ---- Descriptor and components

OXL_STATUS OxlWexonDetectFlashComponents(OXL_ADAPTER_HANDLE handle) {
  const OXL_STATUS badImage = OxlCode(OXL_CODE_FLASH_BAD_IMAGE);
  if (OXL_STATUS refused = checked(handle); refused != OXL_SUCCESS) return refused;
  // The slots are switched before the first OxlReadFlash8 below, so that the descriptor itself is
  // already read by software sequencing.
  if (!(_OxlGxnReadWexaReg16(handle, windowOf(handle), kHsfsts) & kDescriptorValid))
    OxlWexonSetSoftwareSequencing(handle);
  // The read status is dropped and the value starts at 0. A signature byte that was not delivered
  // then causes a mismatch, as none of the four expected bytes is 0.
  auto byteAt = [&](UINT32 offset) {
    UINT8 value = 0;
    OxlReadFlash8(handle, offset, &value);
    return value;
  };
  UINT32 signature = 0;
  for (UINT32 i = 0; i < 4; ++i) signature |= static_cast<UINT32>(byteAt(i)) << (8 * i);
  if (signature != 0x0FF0A55A) return badImage;
  // The base is stored in units of 16 bytes: 0x03 means offset 0x30.
  const UINT32 componentBase = static_cast<UINT32>(byteAt(4)) << 4;
  byteAt(5);  // the component count, not needed here
  const UINT8 density = byteAt(componentBase);
  byteAt(componentBase + 1);
  byteAt(componentBase + 2);
  // The low three bits double a base of 512 KB: 0 gives 0x80000, 5 gives 0x1000000 (16 MB), and
  // the largest, 7, gives 64 MB, which still fits in 32 bits.
  const UINT32 size = 0x80000u << (density & 7);
  OXL_FLASH_INFORMATION& flash = handle->FlashInfo;
  flash.UsableFlashSize = size;
  flash.ActualFlashSize = size;
  flash.FlashChipInfo.FlashSize = size;
  return OXL_SUCCESS;
}

// Exchanges function pointers and nothing else. The cycles behind them choose opcodes by menu
// position, so the menu, types and prefix that OxlWexonFlashControlInitSwSeq loads must be in the
// controller before the slots are used. The handle is not checked here; the caller does that.
void OxlWexonSetSoftwareSequencing(OXL_ADAPTER_HANDLE handle) {
  OXL_NDI_FUNCTION_TABLE& table = handle->NdiFunctions;
  table.OxlFuncReadFlash8 = OxlWexonFlashControlSSReadData;
  table.OxlFuncWriteFlash8 = OxlWexonFlashControlSSWriteData;
  table.OxlFuncEraseFlashImage = OxlWexonFlashControlSSEraseFlash;
  table.OxlFuncEraseFlashRegion = OxlWexonFlashControlSSEraseRegion;
  table.OxlFuncFlashWriteEnable = OxlWexonFlashControlWriteEnable;
  table.OxlFuncFlashWriteDisable = OxlWexonFlashControlWriteDisable;
}
