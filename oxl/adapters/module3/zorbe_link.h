// Module 3's link, PHY and loopback slots: link settings, state, reset and
// capabilities, the link modes of the first two generations, pause time,
// PHY, I2C and analog access, PHY reset and its veto, media and module
// types, line loopback and the four loopback modes.
//
// Statuses are the library's codes; 1 is a bad parameter (and, where a line
// says so, an invalid handle). "Adapter handle is invalid" is marked (H).
#pragma once

#include "oxl/adapters/module3/oxl_zorbe_adapter.h"

// ---- Link settings, state and reset

// Size 28, no flow control or loopback; the speed set advertised with
// autonegotiation, else forced (the other field 0xFFFF): 0; 1 for NULL.
OXL_STATUS _OxlZorbeSetupDefaultLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings);
// The adapter's settings whole: 0; 1 for NULL; (H).
OXL_STATUS _OxlZorbeGetLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings);
// The speed set cut to 100 Mb/s, 1 Gb/s and 10 Gb/s full: 0; 1 for an
// invalid handle or NULL; when the layer's query fails, nothing stored and
// "Not Implemented" for an empty slot, "Hardware Failure" otherwise.
OXL_STATUS _OxlZorbeGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities);
// Link, speed, flow control, media and the loopback mode the hardware
// shows: 0; 1 for NULL; (H).
OXL_STATUS _OxlZorbeGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state);
// EICR's link-status change, or a multispeed module's link lost.
BOOLEAN _OxlZorbeHasLinkChanged(OXL_ADAPTER_HANDLE handle);
// Stores the settings given, applies their loopback mode (the PHY
// identified first when nothing has yet), sets the link up without one: 0;
// 1 for a speed the adapter does not have (the settings stored all the
// same); (H). The state is filled when asked in every case.
OXL_STATUS _OxlZorbeResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state);

// ---- Link modes (the first two generations)

// The generation's modes into `modes` (room for 15): 0; "The adapter does
// not support this feature" (count 0) on later generations; 1 for NULL.
OXL_STATUS _OxlZorbeGetSupportedLinkMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE* modes, UINT32* count);
// AUTOC (and AUTOC2 on qxb) set for the mode and autonegotiation restarted:
// 0; (H).
OXL_STATUS _OxlZorbeSetLinkMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE mode);
// The mode AUTOC and AUTOC2 show; 0 "Unknown" for an invalid handle.
OXL_LINK_MODE _OxlZorbeGetLinkMode(OXL_ADAPTER_HANDLE handle);

// ---- Flow control

// The current transmit queue's half of its FCTTV register: 0; 1 for NULL; (H).
OXL_STATUS _OxlZorbeGetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32* pauseTime);
OXL_STATUS _OxlZorbeSetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32 pauseTime);

// ---- PHY

// phy.addr; 0xFFFFFFFF for an invalid handle.
UINT32 _OxlZorbeGetPhyAddress(OXL_ADAPTER_HANDLE handle);
// 0; 1 for an invalid handle or an address above 31.
OXL_STATUS _OxlZorbeSetPhyAddress(OXL_ADAPTER_HANDLE handle, UINT32 address);
// phy.id, identified first while it is 0: 0; 1 for an invalid handle or NULL.
OXL_STATUS _OxlZorbeGetPhyId(OXL_ADAPTER_HANDLE handle, UINT32* id);
// Identifies the PHY and runs its table's init: 0; "Hardware Failure" when
// no PHY is identified; (H).
OXL_STATUS _OxlZorbeDetectPhy(OXL_ADAPTER_HANDLE handle);
// Clause-45 access, MDIO device 1 for the plain pair: 0; 1 for NULL, and for
// a device above 31 or a register above 0xFFFF; "Hardware Failure"; (H).
OXL_STATUS _OxlZorbeReadPhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value);
OXL_STATUS _OxlZorbeWritePhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value);
OXL_STATUS _OxlZorbeReadPhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 device, OXL_REGISTER reg, UINT16* value);
OXL_STATUS _OxlZorbeWritePhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 device, OXL_REGISTER reg, UINT16 value);
// The copper PHYs' firmware version: 0; "Feature not enabled in HW" for
// other PHYs; 1 for NULL; "Hardware Failure"; (H).
OXL_STATUS _OxlZorbeGetPhyFwVersion(OXL_ADAPTER_HANDLE handle, UINT16* version);
// The PHY reset with the over-temperature check: 0; "Not Implemented"
// without a reset routine; "Adapter reset failed"; (H).
OXL_STATUS _OxlZorbeResetPhy(OXL_ADAPTER_HANDLE handle);
// TRUE only with the veto init flag and the manageability's veto bit.
BOOLEAN _OxlZorbeCheckIfPhyResetIsBlocked(OXL_ADAPTER_HANDLE handle);

// ---- I2C and analog registers

// The layer's result unchanged (its negative codes included); 1 for an
// invalid handle or NULL.
OXL_STATUS _OxlZorbeReadI2CEeprom8(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8* value);
OXL_STATUS _OxlZorbeWriteI2CEeprom8(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 value);
OXL_STATUS _OxlZorbeReadI2CByte(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 deviceAddress, UINT8* value);
OXL_STATUS _OxlZorbeWriteI2CByte(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 deviceAddress, UINT8 value);
OXL_STATUS _OxlZorbeReadAnalogReg8(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT8* value);
OXL_STATUS _OxlZorbeWriteAnalogReg8(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT8 value);
// Paged (page in analog register 1, under the semaphore of mask 8; qxa has
// no pages): the access's result; 1 for a page of 15 or more; the
// semaphore's code.
OXL_STATUS _OxlZorbeReadAnalogReg8Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, UINT32 reg, UINT8* value);
OXL_STATUS _OxlZorbeWriteAnalogReg8Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, UINT32 reg, UINT8 value);

// ---- Media and modules

OXL_MEDIA_TYPE _OxlZorbeGetMediaType(OXL_ADAPTER_HANDLE handle);
OXL_SFP_TYPE _OxlZorbeGetSfpType(OXL_ADAPTER_HANDLE handle);
// 0 (0 without a module); 1 for NULL; (H).
OXL_STATUS _OxlZorbeGetSupportedPhysicalLayerType(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_LAYER_TYPE* types);

// ---- Loopback

// qxa and qxb (PHY type 2: its PHY-XS loopback): 0; "Not Implemented" for
// an enable while a loopback mode is in force; (H).
OXL_STATUS _OxlZorbeSetLineLoopback(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// The mode in force reverted and the settings' mode applied: 0, or the
// failure of the step (detect, revert, apply).
OXL_STATUS _OxlZorbeSetLoopbackMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings);
// The mode the hardware shows: 0; "Not Implemented" for a copper PHY of
// another type; the semaphore's code.
OXL_STATUS _OxlZorbeGetLoopbackMode(OXL_ADAPTER_HANDLE handle, OXL_LOOPBACK_MODE* mode);
// Each mode's apply and revert: 0; "Not Implemented" for a mode this
// adapter does not have; the semaphore's code (the mode recorded anyway).
OXL_STATUS _OxlZorbeApplyLoopbackMode(OXL_ADAPTER_HANDLE handle, OXL_LOOPBACK_MODE mode);
OXL_STATUS _OxlZorbeRevertLoopbackMode(OXL_ADAPTER_HANDLE handle, OXL_LOOPBACK_MODE mode);
OXL_STATUS _OxlZorbeApplyMacLoopbackMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeRevertMacLoopbackMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeApplyPhyLoopbackMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeRevertPhyLoopbackMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeApplyTranscieverLoopbackMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeRevertTranscieverLoopbackMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeApplyExternalLoopbackMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZorbeRevertExternalLoopbackMode(OXL_ADAPTER_HANDLE handle);
// qxa's transmitter off (analog 0x24 bit 4, 0x0B-0x0D bits 4-7) and back:
// the last analog write's result.
OXL_STATUS _OxlQxaDisableTxAtlas(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlQxaEnableTxAtlas(OXL_ADAPTER_HANDLE handle);
