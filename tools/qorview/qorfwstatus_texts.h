// The value texts of the firmware status decoder, one row a line in value
// order. A row of the phase-status lists pairs a status value with its name.
#pragma once

#include <cstdint>

namespace fwstatus {

// The position is the value, so 5 reads "Normal" and a row put in the middle would rename every
// state after it. The fixed size stops a seventeenth row from compiling, but a dropped row
// compiles and leaves one more null at the end. A reader must test for null before it prints a
// row.
inline constexpr const char* kCurrentState[16] = {
    "Reset",
    "Init",
    "Recovery",
    "Test",
    "Disabled",
    "Normal",
    "Disabled and waiting to timeout",
    "State transition",
    "Invalid CPU and DORVAN combination",
    "Invalid DORVAN SKU emulation",
    "Castine failure: ACM module failure",
    "Castine failure: SM module failure",
    "Castine failure: SM Timer zeroed out, infinite wait",
    "Castine enabled: DORVAN is plugged in",
    nullptr,  // 14-15: "Unknown" with the number
    nullptr,
};

// The null at 3 keeps the later rows in place: without it, 4 would read "CM0 with no UMA" instead
// of "CM3 with no UMA".
inline constexpr const char* kOperationalState[8] = {
    "Transitioning",
    "CM0 with UMA",
    "CM0 Power Gated",
    nullptr,  // 3: "Unknown" with the number
    "CM3 with no UMA",
    "CM0 with no UMA",
    "Bring Up",
    "FW error when CM0 with no UMA",
};

// 6-15: "Unknown Failure" with the number.
inline constexpr const char* kErrorCode[6] = {
    "No Error",
    "Unknown Failure",
    "Disabled",
    "Image Failure",
    "Debug Error",
    "PG exit Failure",
};

// 6-15: "Unknown", without the number.
inline constexpr const char* kModeOfOperation[6] = {
    "Normal",
    "Ignition",
    "Alt Disable Mode",
    "Temporary Disable mode",
    "Unsecured mode by H/W jumper",
    "Unsecured mode by KELTO message",
};

// Keeps the two texts of one register value in one row, so they cannot drift apart. In kFpf the
// index is four bits wide: a register of 0x00C00000 shifted right by 21 and masked with 0xF gives
// 6, the one row that names the secondary bank.
struct FpfRow {
  // Not null in any of the 16 rows of kFpf, so a four-bit index needs no null test, unlike the
  // state lists above.
  const char* source;
  // Rows may share a source and differ only here: 2 and 3 both name the original bank, but the
  // patch is required for 2 and not for 3.
  const char* patchStatus;
};

// By register 4 bits 21-24.
inline constexpr FpfRow kFpf[16] = {
    {"FPF HW Not Set", "QOR FPF Fusing patch NOT supported in this FW Version"},
    {"Original FPF HW Fuse Bank", "QOR FPF Fusing patch required, but not applied"},
    {"Original FPF HW Fuse Bank", "QOR FPF Fusing patch required, but not applied"},
    {"Original FPF HW Fuse Bank", "QOR FPF Fusing patch NOT required"},
    {"FPF HW Not Set", "QOR FPF Fusing patch NOT required"},
    {"Original FPF HW Fuse Bank", "QOR FPF Fusing patch NOT required"},
    {"Secondary FPF HW Fuse Bank used", "QOR FPF Fusing patch applied and FPF functionality successfully restored"},
    {"Original FPF HW Fuse Bank", "QOR FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
    {"Original FPF HW Fuse Bank", "QOR FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
    {"Original FPF HW Fuse Bank", "QOR FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
    {"Original FPF HW Fuse Bank", "QOR FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
    {"Original FPF HW Fuse Bank", "QOR FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
    {"Original FPF HW Fuse Bank", "QOR FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
    {"Original FPF HW Fuse Bank", "QOR FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
    {"Unknown", "Unknown"},
    {"Unknown", "Unknown"},
};
// Stands apart because the 16 rows of kFpf use up every four-bit value; no index leads here, so a
// reader has to choose it by some other condition.
inline constexpr FpfRow kFpfNotApplicable = {"Not Applicable", "QOR FPF Fusing patch NOT applicable"};

// 9-15: "Unknown" with the number.
inline constexpr const char* kPhase[9] = {
    "ROM/Preboot",
    "RBE",
    "Privilege Micro-Kernel",
    "BringUp",
    "Loading",
    "IDLM Specific",
    "HOSTCOMM Module",
    "FWUpdate",
    "Tandor",
};

// The index works as two bits: the upper one says whether the OEM data is valid, the lower one
// whether ICC is programmed. So 2, binary 10, is valid data that is not programmed. A swap of rows
// 1 and 2 would exchange the two meanings.
inline constexpr const char* kIcc[4] = {
    "No valid OEM data, ICC not programmed",
    "No valid OEM data, ICC programmed with default values",
    "Valid OEM data, ICC not programmed",
    "Valid OEM data, ICC programmed",
};

// Not a yes-or-no value: 1 is a match, while 2 and 3 are also nonzero and are not. The tool's own
// strings hold the same four texts in another order, rows 47 to 50, so adding an offset to the
// value would pick the wrong one there.
inline constexpr const char* kConfigStatus[4] = {
    "Not committed",
    "Match",
    "Internal Error",
    "No match",
};

// Carries its value because the phase lists have gaps. A reader must search for the value and not
// use it as an index, and must cope with finding no row.
struct PhaseStatusRow {
  // Eight bits are enough for the largest value listed, 255 in the phase 0 list; a larger constant
  // in a row would not compile, since braces refuse the narrowing.
  uint8_t value;
  // Set in every row of the four lists, so a missing name shows as a missing row and not as a null
  // here.
  const char* name;
};

// Runs from 0 to 21, then jumps to 241 to 246, 254 and 255. The row at index 22 already holds 241,
// and values such as 22 or 250 have no row.
inline constexpr PhaseStatusRow kPhase0Status[] = {
    {0, "BEGIN"},
    {1, "INIT_HARDWARE"},
    {2, "INIT_TPM_EST"},
    {3, "INIT_SUSRAM"},
    {4, "GET_FUSES"},
    {5, "DERIVE_UMCHID"},
    {6, "DISABLE"},
    {7, "INIT_KELTO"},
    {8, "FIND_IMAGE"},
    {9, "MANIFEST_FOUND"},
    {10, "LOAD_MODULE"},
    {11, "CALL_NEXT_MODULE"},
    {12, "FIND_FPT"},
    {13, "FIND_CODE_PARTITION"},
    {14, "INIT_PAGING_LOGIC"},
    {15, "PATCH_FAILURE"},
    {16, "HW_PAGE_FAULT"},
    {17, "FPT_INVALID"},
    {18, "BRUCE_FORCE_SCAN"},
    {19, "IDLM_FOUND"},
    {20, "PG_EXIT_START"},
    {21, "PG_EXIT_KERNEL_LOAD"},
    {241, "PROTECTED_START"},
    {242, "PRE_PMC_HANDSHAKE"},
    {243, "POST_PMC_HANDSHAKE"},
    {244, "FUSES_PULLED"},
    {245, "BEFORE_SRAM_INIT"},
    {246, "AFTER_SRAM_INIT"},
    {254, "MIA_HALT"},
    {255, "DO_RESET"},
};

// The values 0 to 29 have no gap, so index and value happen to agree here, which the other lists
// do not offer. The same number means something else in each phase: 6 is PM_POWER_DOWN_RCVD here,
// DISABLE in phase 0 and GET_FLASH_VSCC in phase 3. The phase has to be known before a list is
// picked.
inline constexpr PhaseStatusRow kPhase2Status[] = {
    {0, "BEGIN"},
    {1, "APPDEFINE_START"},
    {2, "APPDEFINE_END"},
    {3, "PM_GO_S3_RCVD"},
    {4, "PM_GO_S4_RCVD"},
    {5, "PM_GO_S5_RCVD"},
    {6, "PM_POWER_DOWN_RCVD"},
    {7, "PM_PWR_CYCLE_RST_RCVD"},
    {8, "PM_NON_PWR_CYCLE_RST_RCVD"},
    {9, "PM_HOST_WAKE_RCVD"},
    {10, "PM_AC_PWR_SRC"},
    {11, "PM_DC_PWR_SRC"},
    {12, "PM_DID_RCVD"},
    {13, "UNKNOWN_FLASH_DEVICE"},
    {14, "INVALID_VSCC_TABLE"},
    {15, "INVALID_FLASH_PARTITION_BOUNDARY"},
    {16, "CHIPSET_DESCRIPTOR_ACCESS_DENIED"},
    {17, "UNSUPPORTED_FLASH_CONFIGURATION"},
    {18, "STATUS_LOAD_BUP"},
    {19, "ARC_EXCEPTION"},
    {20, "BACKBONE_EXCEPTION"},
    {21, "NON-COMP_EXCEPTION"},
    {22, "PCIM_EXCEPTION"},
    {23, "WATCHDOG_EXCEPTION"},
    {24, "SUPERTASK_CODE_CACHE_EXCEPTION"},
    {25, "SUPERTASK_DATA_CACHE_EXCEPTION"},
    {26, "SUPERTASK_AUX_EXCEPTION"},
    {27, "SUPERTASK_ARC_EXCEPTION"},
    {28, "SUPERTASK_CODE_EXCEPTION"},
    {29, "PM_GO_DS3_RCVD"},
};

// Index and value agree up to 68. There is no 69, so index 69 holds 70, and after 76 the only row
// is 123. A new row needs a value not yet used, or a search from the front would stop at the older
// one.
inline constexpr PhaseStatusRow kPhase3Status[] = {
    {0, "BEGIN"},
    {1, "DISABLE_HOST_WAKE_EVENT"},
    {2, "ENABLE_CLOCK_GATING"},
    {3, "PM_QOR_HANDSHAKING"},
    {4, "FLOW_DETERMINATION"},
    {5, "PMC_PATCHING"},
    {6, "GET_FLASH_VSCC"},
    {7, "SET_FLASH_VSCC"},
    {8, "VSCC_FAILURE"},
    {9, "EFFS_INITIALIZATION"},
    {10, "CHECK_QOR_STRAP_DISABLED"},
    {11, "TIMEOUT_WAITING_T34"},
    {12, "CHECK_STRAP_DISABLED"},
    {13, "CHECK_BUP_OVERRIDE_STRAP"},
    {14, "CHECK_QOR_POLICY_DISABLED"},
    {15, "PKTPM_INITIALIZATION"},
    {16, "BLOB_INITIALIZATION"},
    {17, "CM3"},
    {18, "CM0"},
    {19, "FLOW_ERROR"},
    {20, "CM3_CLOCK_SWITCH"},
    {21, "CM3_CLOCK_SWITCH_ERROR"},
    {22, "CM3_FLASH_PAGING"},
    {23, "CM3_ICV_RECOVERY"},
    {24, "CM3_LOAD_KERNEL"},
    {25, "CM0_HOST_PREP"},
    {26, "CM0_SKIP_HOST_PREP"},
    {27, "CM0_ICC_PROG"},
    {28, "CM0_T34_ERROR"},
    {29, "CM0_FLEX_SKU"},
    {30, "CM0_TPM_START"},
    {31, "CM0_DID_WAIT"},
    {32, "CM0_DID_ERROR"},
    {33, "CM0_DID_NOMEM"},
    {34, "CM0_UMA_ENABLE"},
    {35, "CM0_UMA_ENABLE_ERROR"},
    {36, "CM0_DID_ACK"},
    {37, "CM0_DID_ACK_ERROR"},
    {38, "CM0_CLOCK_SWITCH"},
    {39, "CM0_CLOCK_SWITCH_ERROR"},
    {40, "CM0_TEMP_DISABLE"},
    {41, "CM0_TEMP_DISABLE_ERROR"},
    {42, "CM0_TEMP_DISABLE_UMA_ENABLE"},
    {43, "CM0_IPK_CHECK"},
    {44, "CM0_IPK_RECREATION"},
    {45, "CM0_IPK_RECREATION_ERROR"},
    {46, "CM0_UMA_VALIDATION"},
    {47, "CM0_UMA_VALIDATION_ERROR"},
    {48, "CM0_UMA_VALIDATION_IPK"},
    {49, "CM0_PKTARN_START"},
    {50, "CM0_LOAD_KERNEL"},
    {51, "CM0_FTPM_INIT"},
    {52, "CM0_FTPM_ABORT"},
    {53, "HALT_UPON_FIPS_BUP_ERR"},
    {54, "HALT_UPON_FIPS_CRYPTO_DRV_ERR"},
    {55, "HALT_UPON_FIPS_TLS_ERR"},
    {56, "HALT_UPON_FIPS_DT_ERR"},
    {57, "HALT_UPON_FIPS_UNKNOWN_ERR"},
    {58, "CM0_MEMORY_ACCESS_RANGE_ERR"},
    {59, "VANTREL_RESET_LIMIT_ERR"},
    {60, "VANTREL_RESET_ENTER_RECOVERY"},
    {61, "HALT_UPON_UNKNOWN_ERROR"},
    {62, "VALIDATE_NFT"},
    {63, "READ_FIXED_DATA"},
    {64, "READ_ICC_DATA"},
    {65, "ZERO_UMA"},
    {66, "HALT_UPON_SKU_ERROR"},
    {67, "DERIVE_CHIPSET_KEY_ERROR"},
    {68, "HOST_ERROR"},
    {70, "FTP_LOAD_ERROR"},
    {71, "MFG_CMRST"},
    {72, "MPR_VIOLATION_CMRST"},
    {73, "ICC_START_POLL_BEGIN"},
    {74, "ICC_START_POLL_END"},
    {75, "HOBIT_SET"},
    {76, "POLL_CPURST_DEASSERT_BEGIN"},
    {123, "DORVAN ID MISMATCH"},
};

// There is no 12: used as an index, 12 would land on the row of 13, PIDS_MODULE_NOT_FOUND. Values
// above 17 have no row either.
inline constexpr PhaseStatusRow kPhase5Status[] = {
    {0, "START"},
    {1, "UMCHID_NOT_PROGRAMMED"},
    {2, "PLATFORM_NOT_AUTHORIZED"},
    {3, "FAILED_TO_VALIDATE_FPT"},
    {4, "FTPR_PARTITION_NOT_FOUND"},
    {5, "FAILED_TO_VALIDATE_MANIFEST"},
    {6, "FAILED_TO_ALLOCATE_PAGES"},
    {7, "FAILED_TO_FIND_BUP_MODULE"},
    {8, "LOADING_BRINGUP"},
    {9, "GDID_FOUND_ON_NON_ZUD_DORVAN"},
    {10, "BACKBONE_EXCEPTION_FOUND"},
    {11, "PIDS_MANIFEST_MARKER_NOT_FOUND"},
    {13, "PIDS_MODULE_NOT_FOUND"},
    {14, "FAILED_TO_LOAD_PIDS_MODULE"},
    {15, "EXCEEDED_MAX_NUMBER_PIDS"},
    {16, "FAILED_TO_VALIDATE_PIDS_MANIFEST"},
    {17, "FAILED_TO_VALIDATE_PIDS_MARKER"},
};

}  // namespace fwstatus
