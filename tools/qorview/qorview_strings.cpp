// qorviewStrings, one row a line in row order.
#include "tools/qorview/qorview_strings.h"

namespace {
// The position is the row number that the QS_ constants name, so a new text goes at the end; one
// put in the middle would shift every later constant onto a wrong text. Many rows are formats, and
// their conversions must fit the arguments callers pass: row 82 takes a string, row 65 an int.
// Equal texts are kept apart on purpose of position: "None" stands at 60 and again at 121, where
// it opens the run "None", "A" to "E", so that QS_PORT_NONE + 2 gives row 123, "B".
constexpr const char* kRows[] = {
    "%s: Success - Value matches FW value.\n",  // 0
    "error\n",  // 1
    "done\n",  // 2
    "Command Response Status is %s",  // 3
    "Get %s command...",  // 4
    "Command not permitted in current operating mode\n",  // 5
    "Command response header validity check failed\n",  // 6
    "Command response validity check failed.\n",  // 7
    "Get %s command for %s...",  // 8
    "Command response reports interface doesn't exist\n",  // 9
    "Command response reports interface was disabled\n",  // 10
    "Command response size mismatch the expected size\n",  // 11
    "Configuration State:",  // 12
    "Not Started",  // 13
    "In Process",  // 14
    "Completed",  // 15
    "Power up",  // 16
    "Global system reset",  // 17
    "Firmware reset",  // 18
    "Pre Boot",  // 19
    "In Boot",  // 20
    "Post Boot",  // 21
    "Enabled",  // 22
    "Disabled",  // 23
    "Host Read Access",  // 24
    "Host Write Access",  // 25
    "Not Configured",  // 26
    "Running",  // 27
    "Default",  // 28
    "Enhanced",  // 29
    "Extreme",  // 30
    "No supported Korva WLAN card installed",  // 31
    "No Korva WLAN card installed",  // 32
    "Not Available",  // 33
    "Not set",  // 34
    "not set",  // 35
    "Revoked",  // 36
    "Not Revoked",  // 37
    "Link Down",  // 38
    "Link Up",  // 39
    "Unused",  // 40
    "Yes",  // 41
    "No",  // 42
    "OEM Id is not found\n",  // 43
    "User has entered an invalid Index.\n",  // 44
    "Slot number entered is already in use.\n",  // 45
    "This slot is unused.\n",  // 46
    "Match",  // 47
    "No match",  // 48
    "Not committed",  // 49
    "Internal Error",  // 50
    "\nKELTO device is found to be disabled.\n",  // 51
    "No installed flash device is found!\n",  // 52
    "Password Protected",  // 53
    "\nGet BIOS flash lockdown status...",  // 54
    "\nGet GbE flash lockdown status...",  // 55
    "Wireless LAN has not been configured for the Korva (R) Qor\n",  // 56
    "PRESENT/ENABLED",  // 57
    "PRESENT/DISABLED",  // 58
    "NOT PRESENT",  // 59
    "None",  // 60
    "This program cannot be run on the current platform.\n",  // 61
    "\nCannot locate hardware platform identification\n",  // 62
    "A %s hardware platform is detected\n",  // 63
    "%d.%d.%d.%d",  // 64
    "Korva(R) Internal Build Version: %d\n",  // 65
    "%X",  // 66
    "%i.%i.%i.%i %s",  // 67
    "H",  // 68
    "LP",  // 69
    "%X.%X.%X",  // 70
    "0x%08X",  // 71
    "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",  // 72
    "Unknown (0x%02X)",  // 73
    "%02x-%02x-%02x-%02x-%02x-%02x",  // 74
    "Unsupported",  // 75
    "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",  // 76
    "PSK",  // 77
    "PKI",  // 78
    "0x%04X",  // 79
    "0x%X",  // 80
    "%02X",  // 81
    "Korva (R) FIT Version: %s\n",  // 82
    "qorview",  // 83
    "\nUnable to clean up qorview before exiting.",  // 84
    "\nPID: 0x%08X 0x%08X 0x%08X 0x%08X\n",  // 85
    "\nSuccessfully created \"%s\"\n",  // 86
    "\nSuccessfully appended \"%s\"\n",  // 87
    "\nPlease provide the following information:\n",  // 88
    "(Only required when creating a new file)\n\n",  // 89
    "Company Name (%i chars): ",  // 90
    "\nDescription (%i chars): ",  // 91
    "\nSuccessfully loaded file:%s\n",  // 92
    "Successfully located CODE manifest marker: ",  // 93
    "%c%c%c%c\n",  // 94
    "Note: Debug signature flag found. This module may not be production signed.\n",  // 95
    "Successfully located IDLM module entry\n",  // 96
    "Successfully located DATA manifest marker\n",  // 97
    "Successfully located PID module entry\n",  // 98
    "\nAttempting to locate PID list using brute-force search...\n",  // 99
    "Successfully located PID list marker\n",  // 100
    "\nPID List:    UMCHID0    UMCHID1    UMCHID2    UMCHID3\n",  // 101
    "=====================================================\n",  // 102
    "PID[%03d]: 0x%08X 0x%08X 0x%08X 0x%08X\n",  // 103
    "Pre-bind",  // 104
    "Post-bind",  // 105
    "Allowed",  // 106
    "Not Allowed",  // 107
    "Korva(R) qorview Version: ",  // 108
    "Sensor Not Found",  // 109
    "HID",  // 110
    "Raw Data",  // 111
    "17 Mhz",  // 112
    "30 Mhz",  // 113
    "Single",  // 114
    "Dual",  // 115
    "Quad",  // 116
    "Get flash master region access status...",  // 117
    "Get EC region access status...",  // 118
    "Protected Range Register Base #%d 0x%X\n",  // 119
    "Protected Range Register Limit #%d 0x%X\n",  // 120
    "None",  // 121
    "A",  // 122
    "B",  // 123
    "C",  // 124
    "D",  // 125
    "E",  // 126
    "Provisioned",  // 127
    "Not Provisioned",  // 128
};
}  // namespace
// Ties the list to the count in the header: a row added or dropped here stops the build until
// kQorviewStringCount, now 129, is changed with it. Only the number of rows is checked. Two rows
// swapped still compile, and the constants in the header then name the wrong texts.
static_assert(std::size(kRows) == kQorviewStringCount);

// Copies the pointers, not the texts, into the array type the header declares. The header's extern
// declaration, included above, is what gives this constant external linkage; without it a
// constexpr variable would be local to this source file. The array is filled at compile time, so
// it can be used even while other static objects are being constructed.
constexpr std::array<const char*, kQorviewStringCount> qorviewStrings = std::to_array(kRows);

// Does not return null, so the result can go straight to a print call. Index 128 gives "Not
// Provisioned" and 129 gives the empty text; a negative number turns into a large unsigned one and
// ends there too. The texts are literals that live as long as the program, so a caller may keep
// the pointer and must not free it.
const char* GetQorviewString(unsigned index) { return index < kQorviewStringCount ? qorviewStrings[index] : ""; }
