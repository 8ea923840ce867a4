// The variable table, the value names with their lists and the GPIO
// groups, one row a line in table order.
#include "tools/qorview/nvar_support.h"

// Rows 83-88 are the six processor brands of the emulation list; rows 93
// and 94 are not used by any list.
const NVAR_STRING_SUPPORT gStringSupportTable[kStringSupportRows] = {
    {"00", 0},  // 0
    {"01", 1},  // 1
    {"02", 2},  // 2
    {"03", 3},  // 3
    {"04", 4},  // 4
    {"05", 5},  // 5
    {"06", 6},  // 6
    {"07", 7},  // 7
    {"08", 8},  // 8
    {"09", 9},  // 9
    {"0x00", 0},  // 10
    {"0x01", 1},  // 11
    {"0x02", 2},  // 12
    {"0x03", 3},  // 13
    {"0x04", 4},  // 14
    {"0x05", 5},  // 15
    {"0x06", 6},  // 16
    {"0x07", 7},  // 17
    {"0x08", 8},  // 18
    {"0x09", 9},  // 19
    {"0x0A", 10},  // 20
    {"0x0B", 11},  // 21
    {"0x0C", 12},  // 22
    {"0x0D", 13},  // 23
    {"0x0E", 14},  // 24
    {"0x0F", 15},  // 25
    {"0x10", 16},  // 26
    {"0x11", 17},  // 27
    {"Locked", 1},  // 28
    {"Unlocked", 0},  // 29
    {"Unrestricted", 0},  // 30
    {"Remediation", 1},  // 31
    {"Diagnostics", 2},  // 32
    {"Restricted", 3},  // 33
    {"0x28 - NXP", 40},  // 34
    {"0x29 - NXP", 41},  // 35
    {"0x2A - NXP", 42},  // 36
    {"0x2B - NXP", 43},  // 37
    {"Not Available", 0},  // 38
    {"Default", 1},  // 39
    {"Enhanced", 2},  // 40
    {"Extreme", 3},  // 41
    {"Days", 0},  // 42
    {"Minutes", 1},  // 43
    {"False", 0},  // 44
    {"True", 1},  // 45
    {"Not Active", 0},  // 46
    {"Active", 1},  // 47
    {"11b Enabled", 3},  // 48
    {"10b Disabled", 2},  // 49
    {"Enabled", 1},  // 50
    {"Disabled", 0},  // 51
    {"Capable", 1},  // 52
    {"Not Capable", 0},  // 53
    {"No_FVME", 0},  // 54
    {"Profile-1 VE", 1},  // 55
    {"VME", 2},  // 56
    {"VM", 3},  // 57
    {"FVE", 4},  // 58
    {"FVME", 5},  // 59
    {"No Emulation", 0},  // 60
    {"No onboard glue logic", 255},  // 61
    {"Disabled", 128},  // 62
    {"Sus Well", 130},  // 63
    {"QOR Well", 131},  // 64
    {"SLP_M#||SPDA", 132},  // 65
    {"WLAN Sleep via SLP_WLAN#", 134},  // 66
    {"80", 128},  // 67
    {"82", 130},  // 68
    {"83", 131},  // 69
    {"84", 132},  // 70
    {"85", 133},  // 71
    {"86", 134},  // 72
    {"Core Well", 0},  // 73
    {"Sus Well", 1},  // 74
    {"QOR Well", 2},  // 75
    {"SLP_LAN#(MGPIO3)", 3},  // 76
    {"Always", 0},  // 77
    {"Never", 1},  // 78
    {"Restricted", 2},  // 79
    {"Available", 1},  // 80
    {"No", 1},  // 81
    {"Yes", 0},  // 82
    {"Processor Brand 1", 1},  // 83
    {"Processor Brand 2", 2},  // 84
    {"Processor Brand 3", 3},  // 85
    {"Processor Brand 4", 4},  // 86
    {"Processor Brand 5", 5},  // 87
    {"Processor Brand 6", 6},  // 88
    {"No", 0},  // 89
    {"Yes", 1},  // 90
    {"Enabled", 0},  // 91
    {"Disabled", 1},  // 92
    {"", 0},  // 93
    {"", 0},  // 94
    {"", 0},  // 95
};

// Entries are row numbers in gStringSupportTable, not values, so inserting or moving a row there
// silently changes the meaning of every list that points past it. Here 28 and 29 give Locked = 1
// and Unlocked = 0, and rows 0 and 1 add the spellings "00" and "01" for the same two values. The
// lists differ in length and carry no count, so kStringListEnd has to stay the last element.
const uint32_t gLd1_Ud0[] = {28, 29, 0, 1, kStringListEnd};
// Row 10 + n holds the value n, so rows 10 to 25 cover 0x00 to 0x0F; row 20, for example, is
// "0x0A" with value 10. The list stops before rows 26 and 27, whose values 16 and 17 no longer fit
// in one hex digit.
const uint32_t gHex0_F[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, kStringListEnd};
// Rows 30 to 33 name the values 0 to 3 in order, from Unrestricted to Restricted, and rows 0 to 3
// repeat them as "00" to "03". Restricted has to come from row 33, value 3; row 79 has the same
// text but the value 2 and belongs to gFwu. The error enforcement policy row of gNvars uses this
// list.
const uint32_t gEnfPolicy[] = {30, 31, 32, 33, 0, 1, 2, 3, kStringListEnd};
// Plain numbers only: in rows 0 to 9 of the string table the row number equals the value, so this
// list accepts the spellings "00" to "03" for 0 to 3 and has no word for any of them.
const uint32_t gAcmMinVersion[] = {0, 1, 2, 3, kStringListEnd};
// The names carry the address in hex while the table stores it in decimal, so "0x28 - NXP" in row
// 34 is 40 and "0x2B - NXP" in row 37 is 43. Zero has two names, "00" from row 0 and "Not
// Available" from row 38. Unlike most lists that mix words and digits, this one puts the digits
// first, so a scan from the front meets "00" before the words.
const uint32_t gNfcSmbusAdd[] = {34, 35, 36, 37, 0, 38, kStringListEnd};
// The levels start at 1: Default = 1, Enhanced = 2 and Extreme = 3, each with a two-digit spelling
// from rows 1 to 3. Row 0 is left out on purpose of the numbering, so a stored 0 matches no name
// in this list. The largest value, 3, equals the number that sits beside the list in its gNvars
// row.
const uint32_t gPrivLevel[] = {39, 40, 41, 1, 2, 3, kStringListEnd};
// A unit selector rather than a duration: Days is 0 and Minutes is 1, with "00" and "01" as the
// numeric spellings of the same two choices.
const uint32_t gPptr[] = {42, 43, 0, 1, kStringListEnd};
// Two word pairs share the same two values: False and Not Active are 0, True and Active are 1, and
// "00" and "01" follow. The eight certificate "Active" rows of gNvars use it together with
// ProcessCertActive. When a value is turned into text by scanning from the front, False or True is
// met before the Active wording, so the order of the entries matters.
const uint32_t gTfAn[] = {44, 45, 46, 47, 0, 1, kStringListEnd};
// The names quote the two-bit pattern they stand for: 11b is 3 for Enabled and 10b is 2 for
// Disabled. The high bit is set in both and only the low bit tells them apart. The numeric
// spellings are therefore "02" and "03", and neither 0 nor 1 has a name here.
const uint32_t gEd23b[] = {48, 49, 2, 3, kStringListEnd};
// Accepts either wording for a flag where 1 means on: True and Enabled are 1, False and Disabled
// are 0. Disabled must be row 51; rows 62 and 92 hold the same text with the values 128 and 1.
const uint32_t gTfEd[] = {44, 45, 50, 51, 0, 1, kStringListEnd};
// Same layout as the other True/False lists, with Capable = 1 and Not Capable = 0 as the second
// pair of words. Several names per value are fine, because each name in the list still leads to
// exactly one value.
const uint32_t gTfCnc[] = {44, 45, 52, 53, 0, 1, kStringListEnd};
// Rows 54 to 59 run in step with the values 0 to 5, from No_FVME = 0 to FVME = 5, so the value is
// the row number minus 54. There are no numeric spellings in this list. RetrieveCastineProfile is
// the handler of the gNvars row that uses it, and the number 15 beside the list leaves room for
// values that have no name here.
const uint32_t gBootProfile[] = {54, 55, 56, 57, 58, 59, kStringListEnd};
// No Emulation in row 60 is 0, and the brands in rows 83 to 88 follow with 1 to 6. The jump in row
// numbers is harmless because a list may pick rows from anywhere in the table. All seven values
// fit under the 7 given in the Processor Emulation row of gNvars, which leaves 7 itself without a
// name.
const uint32_t gProcEmu[] = {60, 83, 84, 85, 86, 87, 88, kStringListEnd};
// A single name, for the value 255. Any other value of the PROC_MISSING row has no text in this
// list.
const uint32_t gProcMis[] = {61, kStringListEnd};
// The numeric names are hex digits without a prefix, so "80" is 128 and "86" is 134; reading them
// as decimal would give the wrong value. Rows 62 to 66 give words for 128, 130, 131, 132 and 134,
// while 133 can be named only as "85". All of them have bit 0x80 set and fit within the 135 (0x87)
// of the WLAN row. Disabled is 128 here, not 0, and Sus Well is 130, not the 1 used for the LAN.
const uint32_t gWpwc[] = {62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, kStringListEnd};
// Rows 73 to 76 name the values 0 to 3, followed by their two-digit spellings. Sus Well and QOR
// Well are 1 and 2 here but 130 and 131 in gWpwc, so the two lists need their own rows despite the
// identical text and must not be merged.
const uint32_t gLpwc[] = {73, 74, 75, 76, 0, 1, 2, 3, kStringListEnd};
// Always = 0, Never = 1 and Restricted = 2, then the same values as "00" to "02". Restricted is
// taken from row 79; using row 33, which has the same text, would turn it into 3.
const uint32_t gFwu[] = {77, 78, 79, 0, 1, 2, kStringListEnd};
// Not Available (row 38) is 0 and Available (row 80) is 1, in line with False and True before
// them. Row 38 is shared with gNfcSmbusAdd, so changing its text or value affects both lists.
const uint32_t gM3Pwr[] = {44, 45, 38, 80, 0, 1, kStringListEnd};
// Inverted sense: Yes is 0 and No is 1. It serves the network services row of gNvars, whose
// handler is Field_Hap, while the neighbouring "Supported" rows use gYes1_No0. Swapping the two
// lists would report the opposite answer for the same bit. The numeric spellings are not inverted:
// "00" is still 0, which here reads as Yes.
const uint32_t gYes0_No1[] = {81, 82, 0, 1, kStringListEnd};
// The usual sense, with No = 0 and Yes = 1, taken from rows 89 and 90 because rows 81 and 82 hold
// the same words with the values exchanged.
const uint32_t gYes1_No0[] = {89, 90, 0, 1, kStringListEnd};
// For settings whose stored bit means "disable": Enabled is 0 and Disabled is 1. The CPU Debugging
// and BSP Initialization rows use it with Field_DisableCpuDebug and Field_DisableBspInit, so a
// field value of 1 reads as Disabled.
const uint32_t gEd0_Dd1[] = {91, 92, 0, 1, kStringListEnd};
// The direct sense, Enabled = 1 and Disabled = 0, from rows 50 and 51. It contains the same words
// as gEd0_Dd1 with the values reversed, so the choice between the two depends on what a set bit
// means for the variable.
const uint32_t gEd1_Dd0[] = {50, 51, 0, 1, kStringListEnd};
// False = 0 and True = 1 with their numeric spellings, without the extra word pair that gTfAn,
// gTfEd and gTfCnc add. The measured boot, verified boot and MCTP enable rows are among its users.
const uint32_t gTrueFalse0[] = {44, 45, 0, 1, kStringListEnd};

// Each group name is paired with a number: 17 for GPP_A, 24 for GPP_B to GPP_F, 8 for GPP_G and 12
// for GPD, 157 in total. GPP_H and GPP_I stay in the table with 0, which keeps GPD at index 9, and
// an empty name closes it. The array size is fixed by kGpioGroupRows: too many rows do not
// compile, but too few are filled up with zeros without an error.
const GPIO_GROUP gGpioGppStr[kGpioGroupRows] = {
    {"GPP_A", 17}, {"GPP_B", 24}, {"GPP_C", 24}, {"GPP_D", 24}, {"GPP_E", 24}, {"GPP_F", 24},
    {"GPP_G", 8},  {"GPP_H", 0},  {"GPP_I", 0},  {"GPD", 12},   {"", 0},
};

// Several rows may read one file and differ in offset or handler: Host Name uses offset 0 with
// size 64, and Domain Name follows at 64. For cfg_rules the offset is 12 times the rule number, so
// rule 28 is at 336 and rule 33 at 396; change both together. Rows outside that file carry 999
// instead. Rule 28 appears whole in row 1 and through one Field_ handler per feature in later
// rows. Each certificate takes four consecutive rows. The closing End_Of_NVAR_List row has a null
// handler, so it must not be dispatched, and it counts towards kNvarRowCount.
const NVAR_SUPPORT_ENTRY gNvars[kNvarRowCount] = {
    {0, "/home/policy/pwdmgr/segreto", "QorBxPassword", "", 999, 0x0B, 0x05, 0x1F000000, 32, nullptr, 0, VarDisplayCompare, 0, {}},  // 0
    {0, "/home/policy/cfgmgr/cfg_rules", "OEMSkuRule", "", 28, 0x45, 0x04, 0x1F000000, 4, nullptr, 0, VarDisplayCompare, 336, {}},  // 1
    {0, "/home/policy/cfgmgr/cfg_rules", "FeatureShipState", "", 33, 0x45, 0x04, 0x1F000000, 4, nullptr, 0, VarDisplayCompare, 396, {}},  // 2
    {0, "/home/orvix/rtfd/srv.fqdn", "Config Server FQDN", "CfgSrvFqdn", 999, 0x0B, 0x05, 0x1F000000, 32, nullptr, 0, VarDisplayCompare, 0, {}},  // 3
    {0, "/home/orvix/rtfd/hshStr.crt19", "OEM Default Certificate", "", 999, 0x20, 0x04, 0x15000000, 99, nullptr, 0, RetrieveCertData, 0, {}},  // 4
    {0, "/home/orvix/rtfd/hshStr.crt19", "OEM Default Certificate Active", "", 999, 0x20, 0x04, 0x0F000000, 99, gTfAn, 0, ProcessCertActive, 0, {}},  // 5
    {0, "/home/orvix/rtfd/hshStr.crt19", "OEM Default Certificate Friendly Name", "", 999, 0x30, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertFriendlyName, 0, {}},  // 6
    {0, "/home/orvix/rtfd/hshStr.crt19", "OEM Default Certificate Stream", "", 999, 0x20, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertStream, 0, {}},  // 7
    {0, "/home/orvix/skip_rtfd/hshStr.crt20", "OEM Customizable Certificate 1", "OEMCustomCert1", 999, 0x29, 0x04, 0x15000000, 99, nullptr, 0, RetrieveCertData, 0, {}},  // 8
    {0, "/home/orvix/skip_rtfd/hshStr.crt20", "OEM Customizable Certificate 1 Active", "", 999, 0x28, 0x04, 0x0F000000, 99, gTfAn, 0, ProcessCertActive, 0, {}},  // 9
    {0, "/home/orvix/skip_rtfd/hshStr.crt20", "OEM Customizable Certificate 1 Friendly Name", "", 999, 0x38, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertFriendlyName, 0, {}},  // 10
    {0, "/home/orvix/skip_rtfd/hshStr.crt20", "OEM Customizable Certificate 1 Stream", "", 999, 0x28, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertStream, 0, {}},  // 11
    {0, "/home/orvix/skip_rtfd/hshStr.crt21", "OEM Customizable Certificate 2", "OEMCustomCert2", 999, 0x29, 0x04, 0x15000000, 99, nullptr, 0, RetrieveCertData, 0, {}},  // 12
    {0, "/home/orvix/skip_rtfd/hshStr.crt21", "OEM Customizable Certificate 2 Active", "", 999, 0x28, 0x04, 0x0F000000, 99, gTfAn, 0, ProcessCertActive, 0, {}},  // 13
    {0, "/home/orvix/skip_rtfd/hshStr.crt21", "OEM Customizable Certificate 2 Friendly Name", "", 999, 0x38, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertFriendlyName, 0, {}},  // 14
    {0, "/home/orvix/skip_rtfd/hshStr.crt21", "OEM Customizable Certificate 2 Stream", "", 999, 0x28, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertStream, 0, {}},  // 15
    {0, "/home/orvix/skip_rtfd/hshStr.crt22", "OEM Customizable Certificate 3", "OEMCustomCert3", 999, 0x29, 0x04, 0x15000000, 99, nullptr, 0, RetrieveCertData, 0, {}},  // 16
    {0, "/home/orvix/skip_rtfd/hshStr.crt22", "OEM Customizable Certificate 3 Active", "", 999, 0x28, 0x04, 0x0F000000, 99, gTfAn, 0, ProcessCertActive, 0, {}},  // 17
    {0, "/home/orvix/skip_rtfd/hshStr.crt22", "OEM Customizable Certificate 3 Friendly Name", "", 999, 0x38, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertFriendlyName, 0, {}},  // 18
    {0, "/home/orvix/skip_rtfd/hshStr.crt22", "OEM Customizable Certificate 3 Stream", "", 999, 0x28, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertStream, 0, {}},  // 19
    {0, "/home/orvix/rtfd/hshStr.crt23", "OEM Default Certificate 2", "", 999, 0x20, 0x04, 0x15000000, 99, nullptr, 0, RetrieveCertData, 0, {}},  // 20
    {0, "/home/orvix/rtfd/hshStr.crt23", "OEM Default Certificate 2 Active", "", 999, 0x20, 0x04, 0x0F000000, 99, gTfAn, 0, ProcessCertActive, 0, {}},  // 21
    {0, "/home/orvix/rtfd/hshStr.crt23", "OEM Default Certificate 2 Friendly Name", "", 999, 0x30, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertFriendlyName, 0, {}},  // 22
    {0, "/home/orvix/rtfd/hshStr.crt23", "OEM Default Certificate 2 Stream", "", 999, 0x20, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertStream, 0, {}},  // 23
    {0, "/home/orvix/rtfd/hshStr.crt24", "OEM Default Certificate 3", "", 999, 0x20, 0x04, 0x15000000, 99, nullptr, 0, RetrieveCertData, 0, {}},  // 24
    {0, "/home/orvix/rtfd/hshStr.crt24", "OEM Default Certificate 3 Active", "", 999, 0x20, 0x04, 0x0F000000, 99, gTfAn, 0, ProcessCertActive, 0, {}},  // 25
    {0, "/home/orvix/rtfd/hshStr.crt24", "OEM Default Certificate 3 Friendly Name", "", 999, 0x30, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertFriendlyName, 0, {}},  // 26
    {0, "/home/orvix/rtfd/hshStr.crt24", "OEM Default Certificate 3 Stream", "", 999, 0x20, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertStream, 0, {}},  // 27
    {0, "/home/orvix/rtfd/hshStr.crt25", "OEM Default Certificate 4", "", 999, 0x20, 0x04, 0x15000000, 99, nullptr, 0, RetrieveCertData, 0, {}},  // 28
    {0, "/home/orvix/rtfd/hshStr.crt25", "OEM Default Certificate 4 Active", "", 999, 0x20, 0x04, 0x0F000000, 99, gTfAn, 0, ProcessCertActive, 0, {}},  // 29
    {0, "/home/orvix/rtfd/hshStr.crt25", "OEM Default Certificate 4 Friendly Name", "", 999, 0x30, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertFriendlyName, 0, {}},  // 30
    {0, "/home/orvix/rtfd/hshStr.crt25", "OEM Default Certificate 4 Stream", "", 999, 0x20, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertStream, 0, {}},  // 31
    {0, "/home/orvix/rtfd/hshStr.crt26", "OEM Default Certificate 5", "", 999, 0x20, 0x04, 0x15000000, 99, nullptr, 0, RetrieveCertData, 0, {}},  // 32
    {0, "/home/orvix/rtfd/hshStr.crt26", "OEM Default Certificate 5 Active", "", 999, 0x20, 0x04, 0x0F000000, 99, gTfAn, 0, ProcessCertActive, 0, {}},  // 33
    {0, "/home/orvix/rtfd/hshStr.crt26", "OEM Default Certificate 5 Friendly Name", "", 999, 0x30, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertFriendlyName, 0, {}},  // 34
    {0, "/home/orvix/rtfd/hshStr.crt26", "OEM Default Certificate 5 Stream", "", 999, 0x20, 0x04, 0x0F000000, 99, nullptr, 0, ProcessCertStream, 0, {}},  // 35
    {0, "/home/orvix/rtfd/rcfg.state", "RCFG/ZTC", "Rcfg", 999, 0x09, 0x04, 0x00000000, 1, nullptr, 1, VarDisplayCompare, 0, {}},  // 36
    {0, "/home/orvix/rtfd/redir.state", "Redirection", "", 999, 0x09, 0x04, 0x00000000, 1, nullptr, 3, VarDisplayCompare, 0, {}},  // 37
    {0, "/home/orvix/rtfd/UC.Config", "Opt-in Policy", "OptInPolicy", 999, 0x09, 0x04, 0x1D000000, 16, nullptr, 31, ProcessOptInPolicy, 0, {}},  // 38
    {0, "/home/orvix/rtfd/host.fqdn", "Host Name", "HostName", 999, 0x19, 0x04, 0x1D000000, 64, nullptr, 0, VarDisplayCompare, 0, {}},  // 39
    {0, "/home/orvix/rtfd/host.fqdn", "Domain Name", "DomainName", 999, 0x19, 0x04, 0x1D000000, 192, nullptr, 0, VarDisplayCompare, 64, {}},  // 40
    {0, "/home/orvix/rtfd/prv.srv.adr", "Config Server IPv6/IPv4 Address", "CfgSrvAdr", 999, 0x19, 0x04, 0x1D000000, 60, nullptr, 0, ProcessIpaddress, 0, {}},  // 41
    {0, "/home/orvix/rtfd/prv.srv.port", "Config Server IPv6/IPv4 Port", "CfgSrvPort", 999, 0x09, 0x04, 0x1D000000, 2, nullptr, 0, VarDisplayCompare, 0, {}},  // 42
    {0, "/home/orvix/rtfd/hashes.state", "Disable All Pre-Installed Certificate Hashes", "DisCertHash", 999, 0x09, 0x04, 0x00000000, 1, nullptr, 1, VarDisplayCompare, 0, {}},  // 43
    {0, "/home/orvix/rtfd/PrivacyLvl", "Redirection Privacy / Security Level", "Privacy/SecurityLevel", 999, 0x09, 0x04, 0x1F000000, 1, gPrivLevel, 3, VarDisplayCompare, 0, {}},  // 44
    {0, "/home/orvix/rtfd/orvix.wol", "Korva(R) ORVIX Idle Timeout", "IdleTO", 999, 0x09, 0x04, 0x1F000000, 2, nullptr, 0, VarDisplayCompare, 0, {}},  // 45
    {0, "/home/orvix/rtfd/rsb.state", "Firmware KVM Screen Blanking", "ScreenBlankingEn", 999, 0x09, 0x04, 0x1F000000, 1, gYes1_No0, 1, VarDisplayCompare, 0, {}},  // 46
    {0, "/home/orvix/rtfd/WDResetState", "Korva(R) ORVIX Watchdog Automatic Reset Enabled", "OrvixWdAutoReset", 999, 0x09, 0x04, 0x1F000000, 1, gYes1_No0, 1, VarDisplayCompare, 0, {}},  // 47
    {0, "/home/policy/cfgmgr/cfg_rules", "LAN Power Well", "", 15, 0x40, 0x04, 0x1F000000, 1, gLpwc, 3, VarDisplayCompare, 180, {}},  // 48
    {0, "/home/policy/cfgmgr/cfg_rules", "WLAN Power Well", "SetWLANPowerWell", 16, 0x49, 0x04, 0x1F000000, 1, gWpwc, 135, VarDisplayCompare, 192, {}},  // 49
    {0, "/home/bup/si_features", "Debug Override Pre-Production Silicon", "", 999, 0x20, 0x04, 0x1F000000, 4, nullptr, 0, VarDisplayCompare, 12, {}},  // 50
    {0, "/home/bup/si_features", "Debug Override Production Silicon", "", 999, 0x20, 0x04, 0x1F000000, 4, nullptr, 0, VarDisplayCompare, 16, {}},  // 51
    {0, "/home/fwupdate/fwuhmrfpo", "Korva(R) QOR Region Flash Protection Override", "", 999, 0x00, 0x04, 0x1F000000, 1, gTrueFalse0, 1, VarDisplayCompare, 0, {}},  // 52
    {0, "/home/fwupdate/fwuoemid", "Firmware Update OEM ID", "", 999, 0x00, 0x04, 0x1F000000, 16, nullptr, 0, ProcessUuId, 0, {}},  // 53
    {0, "/home/policy/cfgmgr/cfg_rules", "PROC_MISSING", "", 17, 0x40, 0x04, 0x1F000000, 1, gProcMis, 255, VarDisplayCompare, 204, {}},  // 54
    {0, "/home/policy/cfgmgr/cfg_rules", "Processor Emulation", "", 40, 0x40, 0x04, 0x1F000000, 1, gProcEmu, 7, VarDisplayCompare, 480, {}},  // 55
    {0, "/home/policy/cfgmgr/cfg_rules", "OEM Tag", "OEM_TAG", 43, 0x49, 0x04, 0x1F000000, 4, nullptr, 0, VarDisplayCompare, 516, {}},  // 56
    {0, "/home/policy/Bist/auto_config", "Automatic Built in Self Test", "", 999, 0x20, 0x04, 0x1F000000, 1, gEd1_Dd0, 1, Field_QorAutoBistEnable, 0, {}},  // 57
    {0, "/home/policy/skumgr/ftpm_enable", "Korva(R) BRAVIK Supported", "BravikEnable", 999, 0x09, 0x04, 0x1F000000, 1, gEd1_Dd0, 1, VarDisplayCompare, 0, {}},  // 58
    {0, "/home/policy/skumgr/bravik_owr", "BRAVIK Override Enforcement", "BravikOvrEnforcement", 999, 0x09, 0x04, 0x1F000000, 1, gEd1_Dd0, 1, VarDisplayCompare, 0, {}},  // 59
    {0, "/home/policy/cfgmgr/cfg_rules", "Korva(R) QOR CLINK Signal Enabled", "", 38, 0x40, 0x04, 0x1F000000, 1, gEd1_Dd0, 1, VarDisplayCompare, 456, {}},  // 60
    {0, "/home/policy/cfgmgr/cfg_rules", "qorflash", "", 7, 0x49, 0x04, 0x1F000000, 1, gEd1_Dd0, 1, VarDisplayCompare, 84, {}},  // 61
    {0, "/home/policy/cfgmgr/cfg_rules", "Korva(R) ORVIX Supported", "", 28, 0x60, 0x04, 0x1F000000, 4, gYes1_No0, 1, Field_MngFull, 336, {}},  // 62
    {0, "/home/policy/cfgmgr/cfg_rules", "Manageability Application Supported", "", 28, 0x60, 0x04, 0x1F000000, 4, gYes1_No0, 1, Field_Orvix, 336, {}},  // 63
    {0, "/home/policy/cfgmgr/cfg_rules", "SARNEL Supported", "", 28, 0x60, 0x04, 0x1F000000, 4, gYes1_No0, 1, Field_Sarnel, 336, {}},  // 64
    {0, "/home/policy/cfgmgr/cfg_rules", "KVM Redirection Supported", "", 28, 0x60, 0x04, 0x1F000000, 4, gYes1_No0, 1, Field_Kvm, 336, {}},  // 65
    {0, "/home/policy/cfgmgr/cfg_rules", "Transport Layer Security Supported", "", 28, 0x60, 0x04, 0x1F000000, 4, gYes1_No0, 1, Field_Tls, 336, {}},  // 66
    {0, "/home/policy/cfgmgr/cfg_rules", "Korva(R) QOR Network Services Supported", "", 28, 0x60, 0x04, 0x1F000000, 4, gYes0_No1, 1, Field_Hap, 336, {}},  // 67
    {0, "/home/policy/cfgmgr/cfg_rules", "Firmware Tevra", "", 28, 0x60, 0x04, 0x1F000000, 4, gYes1_No0, 1, Field_Pembry, 336, {}},  // 68
    {0, "/home/policy/cfgmgr/cfg_rules", "Korva(R) Ludra Technology", "", 28, 0x60, 0x06, 0x1F000000, 4, gYes1_No0, 1, Field_Touch, 336, {}},  // 69
    {0, "/home/policy/cfgmgr/cfg_rules", "Manageability Application initial power-up state", "", 33, 0x60, 0x04, 0x1F000000, 4, gEd1_Dd0, 1, Field_Orvix, 396, {}},  // 70
    {0, "/home/policy/cfgmgr/cfg_rules", "Korva(R) BRAVIK initial power-up state", "", 33, 0x40, 0x04, 0x1F000000, 4, gEd1_Dd0, 1, Field_Bravik, 396, {}},  // 71
    {0, "/home/policy/cfgmgr/cfg_rules", "Enable Near Field Communication", "", 28, 0x60, 0x04, 0x1F000000, 4, gYes1_No0, 1, Field_Nfc, 336, {}},  // 72
    {0, "/home/nfc/SlaveAddress", "NFC SMBus Address", "NfcSmbusAddr", 999, 0x05, 0x04, 0x1F000000, 1, gNfcSmbusAdd, 255, VarDisplayCompare, 0, {}},  // 73
    {0, "/home/gpio/vantrel_pins", "GPIO", "GpioNvar", 999, 0x0B, 0x04, 0x1F000000, 80, nullptr, 255, ProcessGpio, 0, {}},  // 74
    {0, "/home/gpio/vantrel_pins", "NFC Reset GPIO Select", "", 999, 0x10, 0x06, 0x1F000000, 80, nullptr, 255, ProcessGpioSelect, 0, {}},  // 75
    {0, "/home/gpio/vantrel_pins", "NFC IRQ GPIO Select", "", 999, 0x10, 0x06, 0x1F000000, 80, nullptr, 255, ProcessGpioSelect, 0, {}},  // 76
    {0, "/home/gpio/vantrel_pins", "NFC DFU GPIO Select", "", 999, 0x10, 0x06, 0x1F000000, 80, nullptr, 255, ProcessGpioSelect, 0, {}},  // 77
    {0, "/home/policy/vyx/sysintid1", "ODM ID used by Korva(R) Services", "ODM_ID", 999, 0x09, 0x15, 0x1F000000, 32, nullptr, 0, VarDisplayCompare, 0, {}},  // 78
    {0, "/home/policy/vyx/sysintid2", "System Integrator ID used by Korva(R) Services", "SystemIntegratorID", 999, 0x09, 0x15, 0x1F000000, 32, nullptr, 0, VarDisplayCompare, 0, {}},  // 79
    {0, "/home/policy/vyx/sysintid3", "Reserved ID used by Korva(R) Services", "ReservedID", 999, 0x09, 0x15, 0x1F000000, 32, nullptr, 0, VarDisplayCompare, 0, {}},  // 80
    {0, "/home/mctp/device_ports", "MCTP Device Ports", "", 999, 0x00, 0x04, 0x1F000000, 32, nullptr, 0, VarDisplayCompare, 0, {}},  // 81
    {0, "/home/mctp/mctp_espi_en", "MCTP eSPI Enabled", "", 999, 0x00, 0x04, 0x1F000000, 1, gTrueFalse0, 1, VarDisplayCompare, 0, {}},  // 82
    {0, "/home/pmt/pmt_en", "MCTP PCIe Enabled", "", 999, 0x00, 0x04, 0x1F000000, 1, gTrueFalse0, 1, VarDisplayCompare, 0, {}},  // 83
    {0, "/home/mctp/smt3_devices", "MCTP EC Address", "", 999, 0x00, 0x06, 0x0B000000, 2, nullptr, 0, VarDisplayCompare, 0, {}},  // 84
    {0, "/home/orvix/rtfd/pldm.pets", "PETS over PLDM", "", 999, 0x00, 0x06, 0x1F000000, 128, nullptr, 0, VarDisplayCompare, 0, {}},  // 85
    {0, "/home/orvix/skip_rtfd/pki.suffix", "PKI Domain Name Suffix", "PkiDns", 999, 0x0B, 0x05, 0x1F000000, 32, nullptr, 0, VarDisplayCompare, 0, {}},  // 86
    {0, "/home/orvix/skip_rtfd/ehbc.state", "Embedded Host Based Configuration Enabled", "EhbcState", 999, 0x09, 0x04, 0x1F000000, 1, gEd1_Dd0, 1, VarDisplayCompare, 0, {}},  // 87
    {0, "/home/sarnel/hdcp_ports", "eDP Port Configuration", "EDP_PORT_CFG", 999, 0x05, 0x05, 0x1F000000, 32, nullptr, 0, VarDisplayCompare, 0, {}},  // 88
    {0, "/home/sarnel/lspcon_port", "LSPCON Port Configuration", "LSPCON_PORT", 999, 0x05, 0x05, 0x1F000000, 32, nullptr, 0, VarDisplayCompare, 0, {}},  // 89
    {0, "/home/secureboot/pubkeyhash", "OEM Public Key Hash", "", 999, 0x00, 0x04, 0x1F000000, 32, nullptr, 0, VarDisplayCompare, 0, {}},  // 90
    {0, "/home/secureboot/kmid", "Key Manifest ID", "", 999, 0x00, 0x04, 0x1F000000, 2, nullptr, 15, Field_KmId, 0, {}},  // 91
    {0, "/home/secureboot/bootpoltype", "Castine Profile Configuration", "", 999, 0x00, 0x04, 0x1F000000, 256, gBootProfile, 15, RetrieveCastineProfile, 0, {}},  // 92
    {0, "/home/secureboot/enfpolicy", "Error Enforcement Policy", "", 999, 0x00, 0x06, 0x1F000000, 2, gEnfPolicy, 255, Field_Enf, 0, {}},  // 93
    {0, "/home/secureboot/bootpoltype", "Measured Boot Enabled", "", 999, 0x20, 0x06, 0x1F000000, 2, gTrueFalse0, 1, Field_PerformMeasuredBootEnabled, 0, {}},  // 94
    {0, "/home/secureboot/bootpoltype", "Verified Boot Enabled", "", 999, 0x20, 0x06, 0x1F000000, 2, gTrueFalse0, 1, Field_PerformVerifiedBootEnabled, 0, {}},  // 95
    {0, "/home/secureboot/bootpolres", "Force Castine ACM Enabled", "", 999, 0x20, 0x06, 0x1F000000, 2, gTrueFalse0, 1, Field_ForceBootPolicyEnabled, 0, {}},  // 96
    {0, "/home/secureboot/bootpolres", "Protect BIOS Environment Enabled", "", 999, 0x20, 0x06, 0x1F000000, 2, gTrueFalse0, 1, Field_ProtectBiosEnvEnabled, 0, {}},  // 97
    {0, "/home/secureboot/bootpolres", "CPU Debugging", "", 999, 0x20, 0x04, 0x1F000000, 2, gEd0_Dd1, 1, Field_DisableCpuDebug, 0, {}},  // 98
    {0, "/home/secureboot/bootpolres", "BSP Initialization", "", 999, 0x20, 0x04, 0x1F000000, 2, gEd0_Dd1, 1, Field_DisableBspInit, 0, {}},  // 99
    {0, "/home/sarnel/vorl_hash", "Vorl Encryption Key", "", 999, 0x00, 0x04, 0x1F000000, 32, nullptr, 0, VarDisplayCompare, 0, {}},  // 100
    {0, "/home/mca/eom", "QorManufacturingModeDone", "", 999, 0x05, 0x06, 0x0B000000, 1, gYes1_No0, 1, VarDisplayCompare, 0, {}},  // 101
    {0, "/home/brell/dbg_dam_req", "Delayed Authentication Mode Configuration", "Dam", 999, 0x01, 0x04, 0x1F000000, 1, gEd1_Dd0, 1, VarDisplayCompare, 0, {}},  // 102
    {0, "", "End_Of_NVAR_List", "", 0, 0x00, 0x00, 0x00000000, 0, nullptr, 0, nullptr, 0, {}},  // 103
};
