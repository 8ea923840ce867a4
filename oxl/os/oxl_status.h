// Library status codes and their registry of texts.
#pragma once

#include "oxl/os/oxl_types.h"

// (type << 30) | 0x08600000 | (facility << 16) | number; 0 when type and
// number are both 0. Registers the text for the code the first time the code
// is made (the text pointer is kept, not copied: pass a literal); a code
// already registered keeps its first text, and a full registry of 1000
// codes registers nothing more. The code is returned in every case.
OXL_STATUS OxlMakeCode(UINT32 type, UINT32 facility, UINT32 number, const char* text);

// "Success" for 0, "A parameter was invalid" for 1, else the text registered
// for the code; NULL for a code not made yet in this process.
const char* OxlGetStatusCodeDescription(OXL_STATUS code);

// The registry is a fixed array of this many slots. A code takes one slot however often it is
// made, and a search stops at the first free slot, so spare slots cost memory but no search time.
// A code first made when the array is full still has its right value, but its description is NULL.
inline constexpr UINT32 OXL_MAX_CODE_ENTRIES = 1000;
// Enters the code at bit 16: 10 << 16 is 0x000A0000. Bits 21, 22 and 27 are already set by
// 0x08600000, so a facility above 31 would run into them and could no longer be read back from the
// code.
inline constexpr UINT32 OXL_FACILITY = 10;
// What type 0 with number 0 composes to. It takes no registry slot, because its text is built into
// the lookup.
inline constexpr OXL_STATUS OXL_SUCCESS = 0;
// Stands outside the composed scheme: a composed code carries the bits of 0x08600000, so none can
// equal 1. It is returned as it is, without OxlCode, and its text needs no registration.
inline constexpr OXL_STATUS OXL_BAD_PARAMETER = 1;

// One status the library uses: its type, number and registered text.
struct OXL_CODE {
  // Fills the top two bits of the code, so it ranges from 0 to 3; anything higher would be shifted
  // out of the 32 bits.
  UINT32 Type;
  // Fills the low 16 bits; a value above 0xFFFF would spill into the facility. With Type it is the
  // whole identity of a row, since the facility is the same for the entire library.
  UINT32 Number;
  // Takes no part in the value, so rewording a text leaves comparisons against the code unchanged.
  const char* Text;
};

// Makes (and so registers) the code of a row below with the library's facility.
inline OXL_STATUS OxlCode(const OXL_CODE& code) {
  // Meant for the place where a status is returned: the first call for a row is what lets
  // OxlGetStatusCodeDescription find its text. Each call searches the registry, which a mere
  // comparison can avoid through OxlCodeValue.
  return OxlMakeCode(code.Type, OXL_FACILITY, code.Number, code.Text);
}

// The value a row composes to, without registering its text (for comparisons).
constexpr OXL_STATUS OxlCodeValue(const OXL_CODE& code) {
  // The same special case as in OxlMakeCode. Both fields have to be 0: type 0 with number 0x200E
  // still composes to a nonzero code, 0x086A200E.
  if (code.Type == 0 && code.Number == 0) return 0;
  // Has to stay the same formula as in OxlMakeCode, or a comparison with a returned status would
  // stop matching. For type 3 and number 4, the type gives 0xC0000000, the fixed bits make it
  // 0xC8600000, the facility 0xC86A0000 and the number 0xC86A0004.
  return (code.Type << 30) | 0x08600000u | (OXL_FACILITY << 16) | code.Number;
}

// The statuses of the library, in number order.
inline constexpr OXL_CODE OXL_CODE_NOT_ENOUGH_SPACE{3, 0x0002, "Not enough space"};
// Each row states its number outright instead of taking it from its position, so adding or moving
// a row leaves the other codes as they are, and gaps in the sequence have no effect.
inline constexpr OXL_CODE OXL_CODE_NOT_IMPLEMENTED{3, 0x0003, "Not Implemented"};
inline constexpr OXL_CODE OXL_CODE_TIMEOUT_ERROR{3, 0x0004, "Timeout Error"};
inline constexpr OXL_CODE OXL_CODE_FEATURE_NOT_ENABLED{3, 0x0005, "Feature not enabled in HW"};
inline constexpr OXL_CODE OXL_CODE_CONFIGURATION_FAILED{3, 0x0006, "Configuration failed"};
inline constexpr OXL_CODE OXL_CODE_AQ_COMMAND_FAILED{3, 0x0007, "Admin Queue command failed"};
inline constexpr OXL_CODE OXL_CODE_AQ_COMMAND_TIMEOUT{3, 0x0008, "Admin Queue command timeout"};
inline constexpr OXL_CODE OXL_CODE_RSDP_TABLE_NOT_FOUND{3, 0x1001, "RSDP BIOS Table was not found"};
inline constexpr OXL_CODE OXL_CODE_ACPI_TABLE_NOT_FOUND{3, 0x1002, "ACPI BIOS Table was not found"};
inline constexpr OXL_CODE OXL_CODE_DISABLE_QUEUE_FAILED{3, 0x1004, "Failed to disable the queue"};
inline constexpr OXL_CODE OXL_CODE_ENABLE_QUEUE_FAILED{3, 0x1005, "Failed to enable the queue"};
inline constexpr OXL_CODE OXL_CODE_AQ_INIT_FAILED{3, 0x1006, "Failed to initialize admin queue"};
inline constexpr OXL_CODE OXL_CODE_PROTECTION_DOMAIN_MISMATCH{3, 0x1007, "Protection Domain Mismatch"};
inline constexpr OXL_CODE OXL_CODE_OTP_CANT_BE_UPDATED{3, 0x1008, "OTP can't be updated"};
inline constexpr OXL_CODE OXL_CODE_OTP_ACCESS_FAILED{3, 0x1009, "OTP access failed."};
inline constexpr OXL_CODE OXL_CODE_SFP_EEPROM_ACCESS_FAILED{3, 0x100A, "SFP EEPROM access failed."};
inline constexpr OXL_CODE OXL_CODE_PHY_MODE_NOT_SUPPORTED{3, 0x100D, "Current PHY mode is not supported."};
inline constexpr OXL_CODE OXL_CODE_INVALID_ADAPTER_HANDLE{3, 0x2001, "Adapter handle is invalid"};
inline constexpr OXL_CODE OXL_CODE_ADAPTER_INIT_FAILED{3, 0x2002, "Adapter initialization failed"};
inline constexpr OXL_CODE OXL_CODE_ADAPTER_START_REQUIRED{3, 0x2003, "Adapter start required for this operation"};
inline constexpr OXL_CODE OXL_CODE_ADAPTER_RESET_FAILED{3, 0x2005, "Adapter reset failed"};
inline constexpr OXL_CODE OXL_CODE_INVALID_MAC_REGISTER{3, 0x2006, "Invalid MAC register"};
inline constexpr OXL_CODE OXL_CODE_NO_LINK{3, 0x2008, "Adapter has no link"};
inline constexpr OXL_CODE OXL_CODE_EEPROM_BAD_INDEX{3, 0x200A, "EEPROM index is bad or out of range"};
inline constexpr OXL_CODE OXL_CODE_EEPROM_BAD_IMAGE{3, 0x200B, "EEPROM image is bad"};
inline constexpr OXL_CODE OXL_CODE_EEPROM_WRITE_FAILURE{3, 0x200C, "EEPROM write failure"};
inline constexpr OXL_CODE OXL_CODE_FLASH_DOES_NOT_EXIST{3, 0x200D, "Flash does not exist"};
// The one row of type 0, so the top two bits of its code are clear. The code is still nonzero, and
// a test against OXL_SUCCESS counts it as a failure like the others.
inline constexpr OXL_CODE OXL_CODE_FLASH_ID_UNKNOWN{0, 0x200E, "Flash ID is unknown"};
inline constexpr OXL_CODE OXL_CODE_FLASH_BAD_INDEX{3, 0x200F, "Flash index is bad or our of range"};
inline constexpr OXL_CODE OXL_CODE_FLASH_BAD_IMAGE{3, 0x2010, "Flash image is bad"};
inline constexpr OXL_CODE OXL_CODE_FLASH_READ_FAILED{3, 0x2011, "Flash read failed"};
// Has the type and number of the read failure above, so both compose to 0xC86A2011. A comparison
// cannot tell the two apart, and the description is the text of whichever was made first in the
// process.
inline constexpr OXL_CODE OXL_CODE_FLASH_WRITE_FAILED{3, 0x2011, "Flash write failed"};
inline constexpr OXL_CODE OXL_CODE_NO_MEMORY{3, 0x2013, "Resource allocation failed"};
inline constexpr OXL_CODE OXL_CODE_RESOURCE_UNAVAILABLE{3, 0x2014, "Resource is unavailable"};
inline constexpr OXL_CODE OXL_CODE_DRIVER_CONNECTION_FAILED{3, 0x2015, "Connection to driver failed"};
inline constexpr OXL_CODE OXL_CODE_IOCTL_FAILED{3, 0x2017, "IOCTL to driver failed"};
inline constexpr OXL_CODE OXL_CODE_HARDWARE_FAILURE{3, 0x2019, "Hardware Failure"};
inline constexpr OXL_CODE OXL_CODE_ADAPTER_IN_USE{3, 0x201A, "Adapter is already in use"};
inline constexpr OXL_CODE OXL_CODE_EEPROM_SIZE_INCORRECT{3, 0x201B, "EEPROM size is incorrect"};
inline constexpr OXL_CODE OXL_CODE_HOST_INTERFACE_FAILURE{3, 0x201C, "Host interface command failure"};
inline constexpr OXL_CODE OXL_CODE_EEPROM_SIZE_WRITE_FAILED{3, 0x201D, "Writing of EEPROM size failed"};
inline constexpr OXL_CODE OXL_CODE_INVALID_MODULE{3, 0x201E, "Module does not contain validity signature"};
inline constexpr OXL_CODE OXL_CODE_UNSUPPORTED_DEVICE{3, 0x201F, "This module does not support this device"};
inline constexpr OXL_CODE OXL_CODE_PACKET_TOO_LARGE{3, 0x2022, "The packet size is too large for this adapter"};
// Reads like a plain state but is nonzero like an error. A caller that polls has to compare with
// OxlCodeValue, here 0xC86A2023, to tell it from a real failure.
inline constexpr OXL_CODE OXL_CODE_NO_RECEIVE_PENDING{3, 0x2023, "No receive is pending"};
inline constexpr OXL_CODE OXL_CODE_TRANSMIT_TIMEOUT{3, 0x2024, "Transmit packet timed out"};
inline constexpr OXL_CODE OXL_CODE_FLASH_ERASE_FAILED{3, 0x2025, "Flash could not be erased"};
inline constexpr OXL_CODE OXL_CODE_FEATURE_NOT_SUPPORTED{3, 0x2026, "The adapter does not support this feature"};
inline constexpr OXL_CODE OXL_CODE_HEAD_WRITEBACK_FAILED{3, 0x2027, "Head Writeback failed"};
inline constexpr OXL_CODE OXL_CODE_EEPROM_READ_FAILED{3, 0x2029, "Failed to read EEPROM or EEPROM image."};
inline constexpr OXL_CODE OXL_CODE_MANAGEABILITY_CRC_FAILED{3, 0x202A, "Failed to calculate Manageability CRC/Checksum."};
inline constexpr OXL_CODE OXL_CODE_ASF1_CRC_FAILED{3, 0x202B, "ASF1 CRC validation failed."};
inline constexpr OXL_CODE OXL_CODE_ASF2_CHECKSUM_FAILED{3, 0x202C, "ASF2 Checksum validation failed."};
inline constexpr OXL_CODE OXL_CODE_FIRMWARE_CRC_FAILED{3, 0x202D, "Failed to calculate Firmware CRC/Checksum."};
// Shares 0x202D with the row above, so the two are one code with one registry slot and the first
// text made. The text is also that of 0x202A, so a message alone does not identify the code.
inline constexpr OXL_CODE OXL_CODE_MANAGEABILITY_CHECKSUM_FAILED{3, 0x202D, "Failed to calculate Manageability CRC/Checksum."};
// Although the text speaks of success, the code is nonzero (0xC86A202E). A caller that only tests
// for OXL_SUCCESS takes it as a failure and may overlook the resources it was given.
inline constexpr OXL_CODE OXL_CODE_PARTIAL_ALLOCATION{3, 0x202E, "Resource allocation succeeded but allocated less than requested."};
inline constexpr OXL_CODE OXL_CODE_REGISTER_TEST_FAILED{3, 0x202F, "The register test for some value failed."};
inline constexpr OXL_CODE OXL_CODE_NO_TIMESTAMP{3, 0x2030, "No timestamp found"};
inline constexpr OXL_CODE OXL_CODE_FLASH_NOT_MAPPED{3, 0x2031, "Flash is not mapped in the memory BAR"};
inline constexpr OXL_CODE OXL_CODE_HMC_NOT_INITIALIZED{3, 0x2032, "HMC is not initialized"};
inline constexpr OXL_CODE OXL_CODE_HMC_PAGE_NOT_ALLOCATED{3, 0x2033, "Requested HMC page is not allocated"};
inline constexpr OXL_CODE OXL_CODE_HMC_PAGE_NOT_VALID{3, 0x2034, "Requested HMC page is not marked valid"};
inline constexpr OXL_CODE OXL_CODE_FLASH_REGION_PROTECTED{3, 0x2035, "Flash region protected"};
inline constexpr OXL_CODE OXL_CODE_FLASH_REGION_EMPTY{3, 0x2036, "Flash region empty"};
inline constexpr OXL_CODE OXL_CODE_CANNOT_MERGE_EEPROM{3, 0x2037, "Cannot merge EEPROM images"};
inline constexpr OXL_CODE OXL_CODE_SHADOW_RAM_CORRUPTED{3, 0x2038, "Pointers in Shadow RAM are corrupted"};
inline constexpr OXL_CODE OXL_CODE_FLASH_AUTHENTICATION_FAILED{3, 0x2039, "FLASH image authentication failed"};
inline constexpr OXL_CODE OXL_CODE_CURRENT_FW_AUTHENTICATION_FAILED{3, 0x203A, "Current firmware authentication failed - try performing full power cycle"};
inline constexpr OXL_CODE OXL_CODE_FW_AUTHENTICATION_TIMEOUT{3, 0x203B, "Firmware authentication timeout"};
inline constexpr OXL_CODE OXL_CODE_MPHY_READ_FAILED{3, 0x203C, "mPHY reading failed"};
inline constexpr OXL_CODE OXL_CODE_MPHY_WRITE_FAILED{3, 0x203D, "mPHY writing failed"};
inline constexpr OXL_CODE OXL_CODE_RO_WORD_WRITE_FAILED{3, 0x203E, "Attempt to write RO word failed"};
inline constexpr OXL_CODE OXL_CODE_FLASH_TOO_SMALL{3, 0x203F, "Flash device is too small for this image"};
inline constexpr OXL_CODE OXL_CODE_ALTRAM_READ_FAILED{3, 0x2040, "AltRAM read failed"};
inline constexpr OXL_CODE OXL_CODE_ALTRAM_WRITE_FAILED{3, 0x2041, "AltRAM write failed"};
// A different code from 0x4006 below despite the similar wording: 0xC86A4002 against 0xC86A4006.
// The configuration reads report this one.
inline constexpr OXL_CODE OXL_CODE_INVALID_PCI_SLOT{3, 0x4002, "Invalid PCI Slot"};
inline constexpr OXL_CODE OXL_CODE_PCI_CONFIG_NOT_AVAILABLE{3, 0x4003, "PCI Config is not available"};
inline constexpr OXL_CODE OXL_CODE_NOT_A_VALID_PCI_SLOT{3, 0x4006, "Not a valid PCI slot"};
// For the capability queries this is the answer "not there", while another nonzero status means
// the read itself failed. Callers that treat absence as normal have to compare with this row.
inline constexpr OXL_CODE OXL_CODE_PCI_CAPABILITY_NOT_FOUND{3, 0x4008, "PCI Capability not found"};
inline constexpr OXL_CODE OXL_CODE_PCI_DEVICE_IN_D3{3, 0x4011, "PCI Device in D3 state"};
inline constexpr OXL_CODE OXL_CODE_INITIALIZATION_FAILED{3, 0x8001, "Initialization Failed"};
inline constexpr OXL_CODE OXL_CODE_IO_FAILURE{3, 0x8002, "IO Failure"};
inline constexpr OXL_CODE OXL_CODE_MEMORY_MAPPING_FAILED{3, 0x8004, "Memory Mapping Failed"};
inline constexpr OXL_CODE OXL_CODE_ADDRESS_NOT_MAPPED{3, 0x8005, "Memory Map Address Not Mapped"};
inline constexpr OXL_CODE OXL_CODE_ACCESS_DENIED{3, 0x8009, "Access Denied"};
inline constexpr OXL_CODE OXL_CODE_DEBUG_PRINT_FAILED{3, 0x800B, "Debug Print Failed"};
// The timer functions return this for registering while a timer is active, for unregistering a
// wrong id and for a failed disarm, so the status alone does not tell the last two apart.
inline constexpr OXL_CODE OXL_CODE_TIMER_CALLBACK_FAILED{3, 0x800C, "Timer Callback Failed"};
inline constexpr OXL_CODE OXL_CODE_INCORRECT_OS{3, 0x800F, "Incorrect OS"};
// A new row needs no further table entry: it reaches the registry when OxlCode is first called
// with it.
inline constexpr OXL_CODE OXL_CODE_DEBUG_STACK_FULL{3, 0x8010, "Debug Stack Space Is Full"};
