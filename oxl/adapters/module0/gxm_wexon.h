// The chipset GbE flash controller's software sequencing: an opcode menu,
// a control word that picks an opcode and starts a cycle, and status bits
// that report it; the identification of the SPI part by trying read-id
// opcodes, the descriptor and component check, and the switch of the flash
// slots to these routines.
//
// Statuses: 0; "Adapter handle is invalid"; "Flash does not exist" when the
// GbE window is not mapped; "Timeout Error" for a controller still busy
// after 5000 polls or a cycle not done in its poll count; "Hardware
// Failure" for a cycle error; "Flash image is bad" for a failed
// identification or component check; "Flash could not be erased" for a
// whole-chip erase of a part without large blocks.
#pragma once

#include "oxl/device/oxl_adapter.h"

// The eight opcodes in menu order.
union SW_SEQ_OPCODE_MENU {
  UINT64 Menu;
  struct {
    UINT32 OpcodeMenuLow32;
    UINT32 OpcodeMenuHigh32;
  } Dwords;
  struct {
    UINT8 WriteStatusReg;
    UINT8 ProgramData;
    UINT8 ReadData;
    UINT8 WriteDisable;
    UINT8 ReadStatusReg;
    UINT8 ReadId;
    UINT8 SmallSectorErase;
    UINT8 LargeBlockErase;
  } Opcodes;
};
static_assert(sizeof(SW_SEQ_OPCODE_MENU) == 8);

// Two bits a menu entry, entry 0 in bits 0-1.
struct SW_SEQ_OPCODE_TYPES {
  UINT16 raw;
  constexpr UINT16 typeOf(unsigned entry) const { return static_cast<UINT16>((raw >> (2 * entry)) & 3); }
};
inline constexpr UINT16 OXL_WEXON_OPCODE_TYPES = 0xFA6F;

OXL_STATUS OxlWexonFlashControlSSWriteOpcodeTypes(OXL_ADAPTER_HANDLE handle, UINT16 types);
OXL_STATUS OxlWexonFlashControlSSWriteOpcodeMenu(OXL_ADAPTER_HANDLE handle, const SW_SEQ_OPCODE_MENU* menu);
OXL_STATUS OxlWexonFlashControlSSWriteCtrl(OXL_ADAPTER_HANDLE handle, UINT32 control);
OXL_STATUS OxlWexonFlashControlSSReadCtrl(OXL_ADAPTER_HANDLE handle, UINT32* control);
OXL_STATUS OxlWexonFlashControlSSWriteStatus(OXL_ADAPTER_HANDLE handle, UINT8 status);
OXL_STATUS OxlWexonFlashControlSSReadStatus(OXL_ADAPTER_HANDLE handle, UINT8* status);
// Waits for the controller to be idle (unless its error bit is set) and
// clears done and error.
OXL_STATUS OxlWexonFlashControlSSInitCycle(OXL_ADAPTER_HANDLE handle);
// Starts the prepared cycle and polls its status up to `timeout` times 1 µs apart.
OXL_STATUS OxlWexonFlashControlSSCycle(OXL_ADAPTER_HANDLE handle, UINT32 timeout);
// The read-identification cycle: id = byte 0 << 8 | byte 1, two equal bytes
// read as 0xEF00 | the byte unless they are a no-flash reading.
OXL_STATUS _OxlWexonFlashControlGetFlashId(OXL_ADAPTER_HANDLE handle, UINT16* id);
// Tries the read-id opcodes 0x90, 0xAB, 0x15, 0x9F; fills the flash record
// from the first part found and loads its erase opcodes and prefix.
OXL_STATUS OxlWexonFlashControlInitSwSeq(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlWexonFlashControlWriteEnable(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlWexonFlashSSTWriteEnable(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlWexonFlashControlWriteDisable(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlWexonFlashControlSSReadData(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value);
OXL_STATUS OxlWexonFlashControlSSWriteData(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value);
OXL_STATUS OxlWexonFlashControlSSEraseRegion(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 size);
OXL_STATUS OxlWexonFlashControlSSEraseFlash(OXL_ADAPTER_HANDLE handle);
// HSFSTS's descriptor bit (software sequencing installed when clear), the
// signature 0x0FF0A55A at byte 0 and the flash size from the first
// component's density.
OXL_STATUS OxlWexonDetectFlashComponents(OXL_ADAPTER_HANDLE handle);
// Points the flash byte, erase and write-enable slots at the routines above.
void OxlWexonSetSoftwareSequencing(OXL_ADAPTER_HANDLE handle);
