// Module 0's MAC addresses in the NVM and its EEPROM image writers: which
// LAN port a function is, the LAN and manageability addresses per family,
// the alternate-MAC area, and whole images written word by word keeping the
// adapter's addresses (and, on request, its configuration blocks).
//
// Statuses: 0; 1 for a bad argument; "Adapter handle is invalid"; "EEPROM
// image is bad" for a NULL image or buffer; "The adapter does not support
// this feature" for an address type other than LAN (or manageability where
// the family has one); "Not enough space", "Not Implemented", "Failed to
// read EEPROM or EEPROM image." and "Cannot merge EEPROM images" from the
// merging writer; the word and checksum calls' own statuses.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"
#include "oxl/device/oxl_adapter.h"

// Bits 3:2 of the device status (types above 63) or the PCI function,
// swapped between 0 and 1 by word 0x21 bit 12 (types 20 and 60-63).
UINT32 _OxlGxmGetLanPort(OXL_ADAPTER_HANDLE handle);

// Types up to 63: words 0x00-0x02, bit 0 of byte 5 inverted on LAN port 1
// (on a copy: the caller's address is left as it is); the manageability
// address of types 11, 20, 30, 40 and 62. The first failing word's status.
OXL_STATUS _OxlGxmReadMacAddressFromEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address);
OXL_STATUS _OxlGxmWriteMacAddressToEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address);
// Types 64 and up: the LAN port's own block; the writer also fills the
// alternate-MAC area of types above 64.
OXL_STATUS _OxlQebcReadMacAddressFromEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address);
OXL_STATUS _OxlQebcWriteMacAddressToEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address);

// The alternate-MAC area set to 0xFFFF, in the EEPROM or in an image (the
// image's bank 1 copy too), inside the image only.
OXL_STATUS _OxlClearAlternateMacAddressToEeprom(OXL_ADAPTER_HANDLE handle);
void _OxlClearAlternateMacAddressToImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords);
// The adapter's LAN addresses copied into the image's port blocks.
void _OxlGxmWriteMacAddressToImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords);

// `writeMac` FALSE keeps the adapter's addresses (words 0-2 are not
// written); with `current` only differing words are written. A failing
// word ends the write, checksum not updated.
OXL_STATUS OxlGxmWriteEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                  UINT16* current);
OXL_STATUS _OxlGxpWriteEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                   UINT16* current);
OXL_STATUS _OxlGxmWriteEepromImageToBuffer(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                           BOOLEAN writeMac, UINT16* buffer, UINT32 bufferWords);
// The current contents' blocks of `blockMask` merged into the image, then
// written when asked. With the caller's `blocks` (`count` of them, type
// gxn_nvm_protected_block) the buffers read into them stay theirs to free.
// Every refusal comes before any word is written.
OXL_STATUS OxlGxmWriteEepromImageKeepConfig(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                            BOOLEAN writeToEeprom, UINT16* current, UINT32 count, void* blocks,
                                            UINT16 blockMask);
