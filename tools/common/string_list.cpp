// commonStrings, one row a line in row order.
#include "tools/common/string_list.h"

namespace {
// A string's position is its row number, and the CommonStringRow names are fixed numbers, so a
// string inserted in the middle silently shifts the later rows away from their names. Runs count
// on staying together: status register n is row n + 2, so register 6 is row 8, which also carries
// the extra newline that closes the block. The conversions in a row are a contract with the code
// that prints it: row 9 takes a number and then a text.
constexpr const char* kRows[] = {
    "Found an Korva non-Solv Wireless device\n",  // 0
    "Found an Korva Solv Wireless device\n",  // 1
    "No Korva Wireless device was found\n",  // 2
    "FW Status Register1: 0x%08lX\n",  // 3
    "FW Status Register2: 0x%08lX\n",  // 4
    "FW Status Register3: 0x%08lX\n",  // 5
    "FW Status Register4: 0x%08lX\n",  // 6
    "FW Status Register5: 0x%08lX\n",  // 7
    "FW Status Register6: 0x%08lX\n\n",  // 8
    "Current QOR State ( 0x%X ) : %s \n",  // 9
    "ROM",  // 10
    "Bring Up",  // 11
    "Micro-Kernel",  // 12
    "RBE",  // 13
    "Loading",  // 14
    "IDLM",  // 15
    "Host Comm",  // 16
    "FwUpdate",  // 17
    "TANDOR",  // 18
    "Unknown",  // 19
    "Number of LPC Devices supported: %d\n",  // 20
    "LPC Device Id: %X.\n",  // 21
    "Platform: %s \n",  // 22
    "Platform ID is not known.  \n",  // 23
    "Platform: \"%s\" is not supported in version of program.\n",  // 24
    "\nKorva(R) %s Version: ",  // 25
    " Below are examples of common command-line input:\n",  // 26
    "\n Using -EXP followed by parameters (without - or / prefix) will display\n",  // 27
    " all supported command-line sequences with the parameters given. \n",  // 28
    " The parameters provided are supported in the following command-line sequences:\n\n",  // 29
    " There are no valid command-line sequences with the parameters provided.\n",  // 30
    "\n Using -EXP without any additional input will display examples of \n common command-line input.\n",  // 31
    " Binary Data : 0x%X Total, Displaying 0x%X \n",  // 32
    "- Press any key to continue -",  // 33
    "Failed Reading Variable: %s\n",  // 34
    "\nSupported Variables:\n",  // 35
    "Unexpected variable data size %d expected size at least %d\n",  // 36
    "Active ",  // 37
    "Friendly Name ",  // 38
    "Stream ",  // 39
    "\nVariable: \"%s\"\n",  // 40
    "Data Mismatch!\n",  // 41
    "\nExpecting:",  // 42
    "\nFW Returned:",  // 43
    "Data match!\n",  // 44
    "Data Size Mismatch!\n",  // 45
    "Value: ",  // 46
    "Invalid string format \"%s\"\n",  // 47
    "Expected format: xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx\n",  // 48
    "Invalid variable name %s!\n",  // 49
    "\nRetrieving Variable \"%s\" \n",  // 50
    "\nVariable: \"%s\" not found\n",  // 51
    "       Use the complete NVAR name: \n",  // 52
    "             \"%s Active\", \n",  // 53
    "             \"%s Friendly Name\", and/or \n",  // 54
    "             \"%s Stream\" \n",  // 55
    "FW returned status: 0x%X\n",  // 56
    "No data read, file may be empty.\n\n",  // 57
    "Variables committed successfully.\n",  // 58
    "The QOR is not in a functional state.  Cannot execute QOR Reboot. \n",  // 59
    "The QOR is not in a functional state.  Cannot read NVAR. \n",  // 60
    "The QOR is not in a functional state.  Cannot update CVAR. \n",  // 61
    "The QOR is not in a functional state.  Cannot execute Commit. \n",  // 62
    "\nSMBIOS Table Data \n",  // 63
    "    SM BIOS Spec Version :    %d.%d \n",  // 64
    "    Starting address:         0x%6X \n",  // 65
    "    Table Size in Bytes:      %6d   ( 0x%X ) \n",  // 66
    "    Number of Table Entries:   the%6d   ( 0x%X ) \n\n",  // 67
    "    Table Type %3d ( 0x %02X ) found, size of %3d (0x %02X ) bytes \n",  // 68
    "QORBx Version found is %s \n",  // 69
    "Underline SM BIOS infrastructure is not available\n",  // 70
    "Cannot locate SM BIOS table type 0 BIOS version info\n",  // 71
    "Cannot locate SM BIOS table type 131 QORBx version info\n",  // 72
    "Not supported SM BIOS table type/field %d/%d\n",  // 73
    "\nWindows OS Version : %d.%d\n\n",  // 74
    "  OS BIOS Support    : %s  \n\n",  // 75
    "Legacy",  // 76
    "UEFI",  // 77
    "Incorrect SM BIOS table format found\n",  // 78
    "Found SM BIOS table type %d\n",  // 79
    "SM BIOS table entry point structure not found\n",  // 80
    "\n FPF: \"%s\"\n",  // 81
    "    FPF Name   \n   --------------------------------- \n",  // 82
    "%.1f",  // 83
    "%d.%d.%d.%d",  // 84
    "\nError %d: ",  // 85
    "\nWarning %d: ",  // 86
    "Error %d: ",  // 87
    "%s Y/<N> or q to quit : ",  // 88
    "The Veduv Erodovazore Rozu is rebooting Windows",  // 89
    "Force Windows shutdown?",  // 90
    "The system needs to be reset.\n",  // 91
    "Checking variable \"%s\" passed\n",  // 92
    "\nThe file [%s] already exists!\n",  // 93
    "\nDo you want to overwrite the existing file with new data?",  // 94
    "The existing file will be overwritten!\n",  // 95
    "Any",  // 96
    "Hex",  // 97
    "String",  // 98
    "0x0",  // 99
    "FW Capabilities value is 0x%X\n",  // 100
    "Feature enablement is 0x%X\n",  // 101
    "Platform type is 0x%X\n",  // 102
    "32 hex pairs with space between pairs",  // 103
    "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF",  // 104
    "Warning %d: ",  // 105
    "\nUnexpected value reading PCI BAR Register (%08X%08X)\n",  // 106
    "00000000-0000-0000-0000-000000000000",  // 107
    "  %-44s%s\n",  // 108
    "  %-44s%s (%lu)\n",  // 109
    "    --- Flash Devices Found ---",  // 110
    "    --- Slave attached flash (SAF) mode. SPI device features are not available to VAZ--\n    --- Using default SPI device settings ---",  // 111
    "Total Accessible SPI Memory:",  // 112
    "Total Installed SPI Memory:",  // 113
    "Slave attached flash (SAF) mode.\n   Total Installed SPI Memory is not available to VAZ",  // 114
};
}  // namespace
// The size of kRows comes from its initialisers, so this catches a row added or dropped without
// changing kCommonStringCount. It also catches a lost comma, because two adjacent literals join
// into one and the count falls to 114. It cannot see two rows swapped, or one added while another
// is removed; those must be checked against the row names by hand.
static_assert(std::size(kRows) == kCommonStringCount);

// A constexpr variable at namespace scope would normally be private to this source file; the
// extern declaration in the included header is what gives it external linkage, so that include
// must stay. The array is built at compile time and is therefore ready before any run-time
// initialiser uses it. It holds pointers to string literals, which live as long as the program and
// must be neither written to nor freed.
constexpr std::array<const char*, kCommonStringCount> commonStrings = std::to_array(kRows);

// The unsigned parameter lets one comparison cover both ends: row 114 is the last one served, 115
// falls through to the fallback, and a negative number passed by mistake turns into a huge index
// and falls through too. The result is never null, so a caller may hand it straight to a
// printf-style function, as PromptUser does with row 88.
const char* GetCommonString(unsigned index) { return index < kCommonStringCount ? commonStrings[index] : ""; }
