// Module 0's helpers for an adapter's own flash: where the bit-banged and
// FLSW registers lie, the hand-over of the serial pins, the register set's
// FLOP opcodes and erase, the on-board NVM flash of types 30-31 read from
// the NVM configuration or probed by a shadow-RAM commit, the image
// checksum fix-up and the type-31 writer that keeps the first 8 KiB.
#pragma once

#include "oxl/device/oxl_adapter.h"

// FlashInfo.SerialFlashOffsets (with the pin hand-over below) and
// FlashInfo.FlswFlashOffsets for the adapter's MAC type.
void _OxlGxmSerialFlashDetectRegisters(OXL_ADAPTER_STRUCTURE* adapter);
void _OxlGxmFlswFlashDetectRegisters(OXL_ADAPTER_STRUCTURE* adapter);
// The pins to software (FLA's request until its grant, at most 10,000 polls
// 100 µs apart; type 7 through CTRL and CTRL_EXT) and back.
void _OxlGxmSerialFlashEnableBitInterface(OXL_ADAPTER_STRUCTURE* adapter);
void _OxlGxmSerialFlashDisableBitInterface(OXL_ADAPTER_STRUCTURE* adapter);

// TRUE for types 30-31 whose NVM is the hardware-driven flash.
BOOLEAN _OxlGxmIsQuarroOnboardNvmFlash(OXL_ADAPTER_STRUCTURE* adapter);
// EECD bits 5:4 to 10b (enable) or 01b (disable): 0 whatever the hardware does.
OXL_STATUS _OxlGxmEnableFlashWrites(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmDisableFlashWrites(OXL_ADAPTER_HANDLE handle);
// FLOP from the chip row (types 30, 31 and from 60; nothing for the
// others): 0.
OXL_STATUS _OxlGxmSetFlashOpcodesInRegisterSet(OXL_ADAPTER_STRUCTURE* adapter);
// The part named by FLOP's sector-erase opcode, filled in with 512 KiB:
// the fill's status; "Flash ID is unknown" for another opcode.
OXL_STATUS _OxlGxmSetSerialCommandsFromRegisterSet(OXL_ADAPTER_STRUCTURE* adapter);
// The on-board flash's size from EECD and its part from FLOP's device-erase
// opcode (id 0 for an unknown one), filled in: the fill's status.
OXL_STATUS _OxlGxmGetConfiguredQuarroFlashIdAndSize(OXL_ADAPTER_STRUCTURE* adapter, UINT32* size, UINT16* id);
// Programs FLOP and the NVM words that configure it, commits the shadow RAM
// and tells whether the commit erased the probe bytes 0x46 and 0x1046: 0;
// "Flash ID is unknown" when neither reads erased.
OXL_STATUS _OxlGxmFillAndCommitShadowRam(OXL_ADAPTER_STRUCTURE* adapter, UINT8 deviceErase, UINT8 sectorErase,
                                         UINT32 sectorSize, BOOLEAN burstWrite);
// The register set erases the whole part (FLA bit 31, busy bit 30 polled
// every 1 ms, 100,000 times at most), EECD restored: 0; "Flash write
// failed" while still busy; 1 for a bad handle.
OXL_STATUS _OxlGxmRegisterSetEraseFlashImage(OXL_ADAPTER_HANDLE handle);
// Word 0x3F of the image so that words 0x00-0x3F sum to 0xBABA: 0; "Flash
// image is bad" for a NULL image or one under 128 bytes.
OXL_STATUS _OxlGxmUpdateChecksumInImage(UINT8* image, UINT32 size);
// The image written behind the 8 KiB the flash keeps at its start: the
// generic writer's status; "Flash image is bad" for a NULL image or one that
// does not fit; "Resource allocation failed".
OXL_STATUS _OxlGxmDunmarWriteFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                        OXL_WRITE_FLASH_CALLBACK callback);

// The trial identification of the on-board NVM flash writes a test NVM and
// test bytes: it runs only when allowed (not at start), and then restores
// the NVM and the touched sectors.
void OxlGxmAllowFlashTrialIdentification(BOOLEAN allow);
BOOLEAN OxlGxmIsFlashTrialIdentificationAllowed();
// The on-board NVM flash's part and size. Not allowed: the part FLOP's
// device-erase opcode names, sized by EECD, else id 0xFFFF, size 0 and
// "Flash ID is unknown". Allowed: the trial's part at 1 MiB, or the same
// unidentified answer; "Flash write failed" when the NVM or the sectors
// could not be put back.
OXL_STATUS _OxlGxmGetQuarroFlashIdAndSize(OXL_ADAPTER_STRUCTURE* adapter, UINT32* size, UINT16* id);

// A protected Qebf flash hides its id: the record takes the protected part's
// row, sized by the table or, where it gives none, 64 KiB << FLA bits 19:17.
// Always 0.
OXL_STATUS _OxlQebfGetSecuredFlashId(OXL_ADAPTER_STRUCTURE* adapter);
