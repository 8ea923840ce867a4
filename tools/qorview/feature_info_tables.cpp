// The feature table: the display names by feature id, the rows in display
// order with their getters, masks over the platform dependency vector,
// read-by-name flags and display formats, and the sub-feature pairs.
#include "tools/qorview/feature_info.h"

#include "tools/qorview/feature_getters.h"
#include "tools/qorview/plat_dependencies.h"

// clang-format off
constexpr const char* featNames[kFeatNameCount] = {
    "Korva(R) ORVIX State",  // 0
    "Korva(R) Pelmar State",  // 1
    "TLS",  // 2
    "BIOS Config Lock",  // 3
    "GbE Config Lock",  // 4
    "Host Read Access to QOR",  // 5
    "Host Write Access to QOR",  // 6
    "GbE Version",  // 7
    "BIOS boot State",  // 8
    "Last QOR reset reason",  // 9
    "SPI Flash ID 1",  // 10
    "SPI Flash ID 2",  // 11
    "QZR Driver Version",  // 12
    "OMVAR Version",  // 13
    "Security Version (SVN)",  // 14
    "Wireless Driver Version",  // 15
    "Wireless Hardware Version",  // 16
    "Local FWUpdate",  // 17
    "Provisioning Mode",  // 18
    "NFC FW Version",  // 19
    "Configuration State",  // 20
    "MAC Address",  // 21
    "Wireless MAC Address",  // 22
    "Link Status",  // 23
    "IPv4 Address",  // 24
    "IPv6 Address",  // 25
    "IPv6 Enablement",  // 26
    "System UUID",  // 27
    "Privacy/Security Level",  // 28
    "OEM Tag",  // 29
    "Wireless Micro-code Mismatch",  // 30
    "Wireless LAN in Firmware",  // 31
    "Wireless Micro-code ID in Firmware",  // 32
    "Wireless LAN Hardware",  // 33
    "Wireless Hardware ID",  // 34
    "Lumic",  // 35
    "OEM ID",  // 36
    "Localized Language",  // 37
    "Independent Firmware Recovery",  // 38
    "ACM SVN FPF",  // 39
    "KM SVN FPF",  // 40
    "BSMM SVN FPF",  // 41
    "OEM Public Key Hash FPF",  // 42
    "Force Castine ACM FPF",  // 43
    "Protect BIOS Environment FPF",  // 44
    "Measured Boot FPF",  // 45
    "Verified Boot FPF",  // 46
    "CPU Debugging FPF",  // 47
    "BSP Initialization FPF",  // 48
    "Key Manifest ID FPF",  // 49
    "BRAVIK FPF",  // 50
    "Enforcement Policy FPF",  // 51
    "OEM Public Key Hash QOR",  // 52
    "Key Manifest ID QOR",  // 53
    "Enforcement Policy QOR",  // 54
    "BRAVIK QOR",  // 55
    "BRAVIK Lockout Override Counter",  // 56
    "EK Revoke State",  // 57
    "Wireless IPv4 Address",  // 58
    "Wireless IPv6 Address",  // 59
    "Wireless IPv6 Enablement",  // 60
    "Slot 1 Board Manufacturer",  // 61
    "Slot 2 System Assembler",  // 62
    "Slot 3 Reserved",  // 63
    "M3 Autotest",  // 64
    "C-link Status",  // 65
    "FW Capabilities",  // 66
    "BIOS Version",  // 67
    "QORBx Version",  // 68
    "Vendor ID",  // 69
    "DORVAN Version",  // 70
    "FW Version",  // 71
    "Korva(R) Orvix - ",  // 72
    "Korva(R) Pelmar - ",  // 73
    "Korva(R) Quenta - ",  // 74
    "Korva(R) Lumic - ",  // 75
    "Sarnel - ",  // 76
    "Korva(R) Tevra - ",  // 77
    "Service Advertisement & Discovery - ",  // 78
    "Korva(R) NFC Capabilities - ",  // 79
    "Korva(R) Bravik - ",  // 80
    "Measured Boot QOR",  // 81
    "Verified Boot QOR",  // 82
    "FPF                      QOR",  // 83
    "---                      --",  // 84
    " ",  // 85
    "Korva(R) Manageability and Security Application code versions:\n",  // 86
    "Korva(R) QOR code versions:\n",  // 87
    "Force Castine ACM QOR",  // 88
    "Protect BIOS Environment QOR",  // 89
    "CPU Debugging QOR",  // 90
    "BSP Initialization QOR",  // 91
    "VYQ General Feature",  // 92
    "Vorl Encryption Key FPF",  // 93
    "Vorl Encryption Key QOR",  // 94
    "NFC RST Pin",  // 95
    "NFC IRQ Pin",  // 96
    "NFC FWUPDATE Pin",  // 97
    "Korva(R) Ludra Technology - ",  // 98
    "Touch - Vendor ID",  // 99
    "Touch - Device ID",  // 100
    "Touch - HW Revision ID",  // 101
    "Touch - FW Revision ID",  // 102
    "Touch - Frame Size",  // 103
    "Touch - Feedback Size",  // 104
    "Touch - Sensor Mode",  // 105
    "Touch - Maximum Number of Touch Point",  // 106
    "Touch - SPI Frequency",  // 107
    "Touch - SPI I/O Mode",  // 108
    "Korva(R) Fenwold - ",  // 109
    "Host Read Access to EC",  // 110
    "Host Write Access to EC",  // 111
    "NIREX Group ID",  // 112
    "BRAVIK RTC Clear Detection FPF",  // 113
    "LSPCON Ports",  // 114
    "5K Ports",  // 115
    "HDCPPorts",  // 116
    "Keybox",  // 117
    "Re-key needed",  // 118
    "Platform is re-key capable",  // 119
    "ORVIX Global State",  // 120
    "BRAVIK Override Enforcement FPF",  // 121
    "BRAVIK Override Enforcement QOR",  // 122
};

// {featureId, getter, compare, excluded, required, alternative required, valueFlag, displayFormat}
constexpr FEATURE_LIST_ENTRY featureList[kFeatureListSize] = {
    {86, nullptr, nullptr, 0, dep::CORP, 0, 0, 1},  // 0
    {87, nullptr, nullptr, 0, dep::CONS, 0, 0, 0},  // 1
    {67, GetBiosVer, nullptr, 0, 0, 0, 1, 0},  // 2
    {68, GetQorBxVer, nullptr, 0, 0, 0, 1, 0},  // 3
    {7, GetGbeVersion, nullptr, 0, 0, 0, 1, 0},  // 4
    {69, GetVendorInfo, nullptr, 0, 0, 0, 1, 0},  // 5
    {70, GetDorvanVer, nullptr, 0, 0, 0, 1, 0},  // 6
    {71, GetFwVersion, nullptr, 0, 0, 0, 1, 0},  // 7
    {14, GetSecurityVersion, nullptr, 0, 0, 0, 1, 0},  // 8
    {13, GetOmvarVer, nullptr, 0, dep::OS_TYPE0, 0, 1, 0},  // 9
    {12, GetKeltoDriverVer, nullptr, 0, dep::OS_TYPE0, dep::OS_TYPE1, 1, 0},  // 10
    {16, GetWirelessHwVer, nullptr, dep::SMB | dep::OS_TYPE2 | dep::OS_TYPE3 | dep::QUELL_1SWS_DEP | dep::QUELL_HEDT_DEP, 0, 0, 1, 0},  // 11
    {15, GetWirelessDriverVer, nullptr, dep::SMB | dep::OS_TYPE2 | dep::OS_TYPE3 | dep::QUELL_1SWS_DEP | dep::QUELL_HEDT_DEP, 0, 0, 1, 0},  // 12
    {19, GetNfcFwVer, nullptr, 0, dep::NFC, 0, 1, 0},  // 13
    {95, GetNfcGpioRst, nullptr, 0, dep::NFC, 0, 1, 0},  // 14
    {96, GetNfcGpioIrq, nullptr, 0, dep::NFC, 0, 1, 0},  // 15
    {97, GetNfcGpioFwu, nullptr, 0, dep::NFC, 0, 1, 0},  // 16
    {85, nullptr, nullptr, 0, 0, 0, 0, 1},  // 17
    {66, GetFwCap, nullptr, 0, 0, 0, 1, 0},  // 18
    {85, nullptr, nullptr, 0, 0, 0, 0, 1},  // 19
    {72, GetOrvixPresentEnablement, nullptr, 0, dep::SOLV, 0, 0, 3},  // 20
    {73, GetStdPresentEnablement, nullptr, 0, dep::STD, 0, 0, 3},  // 21
    {74, GetSmbPresentEnablement, nullptr, 0, dep::SMB, 0, 0, 3},  // 22
    {75, GetLumicPresentEnablement, nullptr, 0, 0, 0, 0, 3},  // 23
    {76, GetSarnelPresentEnablement, nullptr, dep::QUELL_1SWS_DEP | dep::QUELL_HEDT_DEP, 0, 0, 0, 3},  // 24
    {77, GetTevraPresentEnablement, nullptr, 0, 0, 0, 0, 3},  // 25
    {78, GetMdnsPresentEnablement, nullptr, 0, 0, 0, 0, 3},  // 26
    {79, GetNfcPresentEnablement, nullptr, 0, 0, 0, 0, 3},  // 27
    {80, GetBravikPresentEnablement, nullptr, 0, 0, 0, 0, 3},  // 28
    {98, GetIntTouchPresentEnablement, nullptr, 0, dep::INT_TOUCH, 0, 0, 3},  // 29
    {109, GetFenwoldPresentEnablement, nullptr, 0, 0, 0, 0, 3},  // 30
    {85, nullptr, nullptr, 0, 0, 0, 0, 1},  // 31
    {118, GetReKeyNeeded, nullptr, 0, 0, 0, 1, 0},  // 32
    {119, GetReKeyCapabale, nullptr, 0, 0, 0, 1, 0},  // 33
    {0, GetOrvixState, nullptr, 0, dep::CORP, 0, 1, 0},  // 34
    {120, GetOrvixGlobalState, nullptr, 0, dep::CORP, 0, 1, 0},  // 35
    {1, GetStdState, nullptr, 0, dep::STD, 0, 1, 0},  // 36
    {2, GetCryptographyFuseFeature, nullptr, 0, 0, 0, 1, 0},  // 37
    {9, GetQorLastReset, nullptr, 0, 0, 0, 1, 0},  // 38
    {17, GetLocalFwuState, nullptr, 0, 0, 0, 1, 0},  // 39
    {3, GetBiosConfigLock, nullptr, 0, 0, 0, 1, 0},  // 40
    {4, GetGbeConfigLock, nullptr, 0, dep::LAN, 0, 1, 0},  // 41
    {5, GetHostReadAccessToQor, nullptr, 0, 0, 0, 1, 0},  // 42
    {6, GetHostWriteAccessToQor, nullptr, 0, 0, 0, 1, 0},  // 43
    {110, GetHostReadAccessToEc, nullptr, 0, 0, 0, 1, 0},  // 44
    {111, GetHostWriteAccessToEc, nullptr, 0, 0, 0, 1, 0},  // 45
    {10, GetSpiFlashId1, nullptr, 0, 0, 0, 1, 0},  // 46
    {11, GetSpiFlashId2, nullptr, 0, 0, 0, 1, 0},  // 47
    {8, GetBiosBootState, nullptr, 0, 0, 0, 1, 0},  // 48
    {36, GetFwuOemIdMsg, nullptr, 0, dep::OEM_ID_MSG, 0, 1, 0},  // 49
    {23, GetOrvixLinkStatus, nullptr, dep::SMB, dep::CORP, dep::STD, 1, 0},  // 50
    {27, GetOrvixSystemUuid, nullptr, dep::SMB, dep::CORP, dep::STD, 1, 0},  // 51
    {21, GetOrvixMacAddress, nullptr, dep::SMB, dep::STD, dep::IPV4_LAN_HW, 1, 0},  // 52
    {24, GetOrvixIpv4Addr, nullptr, dep::SMB, dep::STD, dep::IPV4_LAN_HW, 1, 0},  // 53
    {22, GetOrvixWirelessMacAddr, nullptr, dep::STD | dep::SMB | dep::QUELL_1SWS_DEP | dep::QUELL_HEDT_DEP, dep::CORP | dep::IPV4_WLAN_HW, 0, 1, 0},  // 54
    {58, GetOrvixWirelessIpv4Addr, nullptr, dep::STD | dep::SMB | dep::QUELL_1SWS_DEP | dep::QUELL_HEDT_DEP, dep::CORP | dep::IPV4_WLAN_HW, 0, 1, 0},  // 55
    {26, GetOrvixIpv6Enable, nullptr, dep::SMB, dep::CORP | dep::IPV6 | dep::IPV6_LAN_HW, dep::STD, 1, 0},  // 56
    {25, GetOrvixIpv6Addr, nullptr, dep::SMB, dep::IPV6_LAN_ADDR | dep::CORP | dep::IPV6 | dep::IPV6_LAN_HW, dep::STD, 1, 0},  // 57
    {60, GetOrvixWirelessIpv6Enable, nullptr, dep::STD | dep::SMB | dep::QUELL_1SWS_DEP | dep::QUELL_HEDT_DEP, dep::CORP | dep::IPV6 | dep::IPV6_WLAN_HW, 0, 1, 0},  // 58
    {59, GetOrvixWirelessIpv6Addr, nullptr, dep::STD | dep::SMB | dep::QUELL_1SWS_DEP | dep::QUELL_HEDT_DEP, dep::IPV6_WLAN_ADDR | dep::CORP | dep::IPV6 | dep::IPV6_WLAN_HW, 0, 1, 0},  // 59
    {28, GetOrvixPrivacyLevel, nullptr, dep::SMB | dep::ORVIX_DIS, dep::CORP, dep::STD, 1, 0},  // 60
    {20, GetOrvixConfigState, nullptr, dep::SMB, dep::CORP, dep::STD, 1, 0},  // 61
    {18, GetOrvixProvisioningMode, nullptr, dep::SMB, dep::CORP, dep::STD, 1, 0},  // 62
    {35, GetCapLicensing, nullptr, 0, dep::Lumic, 0, 1, 0},  // 63
    {29, GetOemTagFeature, nullptr, 0, 0, 0, 1, 0},  // 64
    {61, GetSlot1SysIndIDFeature, nullptr, 0, 0, 0, 1, 0},  // 65
    {62, GetSlot2SysIndIDFeature, nullptr, 0, 0, 0, 1, 0},  // 66
    {63, GetSlot3SysIndIDFeature, nullptr, 0, 0, 0, 1, 0},  // 67
    {64, GetAutobistFeature, nullptr, 0, 0, 0, 1, 0},  // 68
    {65, GetClinkAllowedStateFeature, nullptr, 0, 0, 0, 1, 0},  // 69
    {30, GetWlanUcodeMismatch, nullptr, dep::SMB | dep::QUELL_1SWS_DEP | dep::QUELL_HEDT_DEP, dep::CORP, 0, 1, 0},  // 70
    {32, GetWlanUcodeFw, nullptr, dep::SMB | dep::QUELL_1SWS_DEP | dep::QUELL_HEDT_DEP, dep::CORP, 0, 1, 0},  // 71
    {31, GetWlanUcodeFwName, nullptr, dep::SMB | dep::QUELL_1SWS_DEP | dep::QUELL_HEDT_DEP, dep::CORP, 0, 1, 0},  // 72
    {34, GetWlanHwId, nullptr, dep::SMB | dep::QUELL_1SWS_DEP | dep::QUELL_HEDT_DEP, dep::CORP, 0, 1, 0},  // 73
    {33, GetWlanHwName, nullptr, dep::SMB | dep::QUELL_1SWS_DEP | dep::QUELL_HEDT_DEP, dep::CORP, 0, 1, 0},  // 74
    {37, GetLoclIdFeature, nullptr, 0, dep::CORP, 0, 1, 0},  // 75
    {38, GetIfrRecovery, nullptr, 0, 0, 0, 1, 0},  // 76
    {112, GetNirexGid, nullptr, 0, 0, 0, 1, 0},  // 77
    {114, GetLspconPort, nullptr, 0, 0, 0, 1, 0},  // 78
    {115, Get5kPort, nullptr, 0, 0, 0, 1, 0},  // 79
    {116, GetHdcpPort, nullptr, 0, 0, 0, 1, 8},  // 80
    {42, GetFpfOemPubKeyHash, nullptr, 0, 0, 0, 1, 0},  // 81
    {52, GetFpfOemPubKeyHashNvar, nullptr, 0, 0, 0, 1, 0},  // 82
    {39, GetFpfAcmSvn, nullptr, 0, 0, 0, 1, 0},  // 83
    {40, GetFpfKmSvn, nullptr, 0, 0, 0, 1, 0},  // 84
    {41, GetFpfBsmmSvn, nullptr, 0, 0, 0, 1, 0},  // 85
    {93, GetFpfVorlHash, nullptr, dep::TREVL_DORVAN_DEP | dep::QUELL_1SWS_DEP | dep::QUELL_HEDT_DEP, 0, 0, 1, 0},  // 86
    {94, GetFpfVorlHashNvar, nullptr, dep::TREVL_DORVAN_DEP | dep::QUELL_1SWS_DEP | dep::QUELL_HEDT_DEP, 0, 0, 1, 0},  // 87
    {85, nullptr, nullptr, 0, 0, 0, 0, 1},  // 88
    {83, nullptr, nullptr, 0, 0, 0, 0, 2},  // 89
    {84, nullptr, nullptr, 0, 0, 0, 0, 2},  // 90
    {43, GetFpfForceBoot, nullptr, 0, 0, 0, 1, 4},  // 91
    {88, GetFpfForceBootNvar, nullptr, 0, 0, 0, 1, 5},  // 92
    {44, GetFpfProtectBios, nullptr, 0, 0, 0, 1, 4},  // 93
    {89, GetFpfProtectBiosNvar, nullptr, 0, 0, 0, 1, 5},  // 94
    {47, GetFpfCpuDebug, nullptr, 0, 0, 0, 1, 4},  // 95
    {90, GetFpfCpuDebugNvar, nullptr, 0, 0, 0, 1, 5},  // 96
    {48, GetFpfBspInit, nullptr, 0, 0, 0, 1, 4},  // 97
    {91, GetFpfBspInitNvar, nullptr, 0, 0, 0, 1, 5},  // 98
    {45, GetFpfMeasuredBoot, nullptr, 0, 0, 0, 1, 4},  // 99
    {81, GetFpfMeasuredBootNvar, nullptr, 0, 0, 0, 1, 5},  // 100
    {46, GetFpfVerifiedBoot, nullptr, 0, 0, 0, 1, 4},  // 101
    {82, GetFpfVerifiedBootNvar, nullptr, 0, 0, 0, 1, 5},  // 102
    {49, GetFpfKeyManifest, nullptr, 0, 0, 0, 1, 4},  // 103
    {53, GetFpfKeyManifestNvar, nullptr, 0, 0, 0, 1, 5},  // 104
    {51, GetFpfEnf, nullptr, 0, 0, 0, 1, 4},  // 105
    {54, GetFpfEnfNvar, nullptr, 0, 0, 0, 1, 5},  // 106
    {50, GetFpfBravik, nullptr, 0, dep::Bravik, 0, 1, 4},  // 107
    {55, GetFpfBravikNvar, nullptr, 0, dep::Bravik, 0, 1, 5},  // 108
    {121, GetFpfBravikOvrEnforcement, nullptr, 0, dep::Bravik | dep::PESK_DEP, 0, 1, 4},  // 109
    {122, GetFpfBravikOvrEnforcementNvar, nullptr, 0, dep::Bravik | dep::PESK_DEP, 0, 1, 5},  // 110
    {56, GetFpfAntiHammering, nullptr, dep::EOM, dep::Bravik, 0, 1, 0},  // 111
    {57, GetFpfEvokedState, nullptr, 0, dep::Bravik, 0, 1, 0},  // 112
    {113, GetFpfRtcClearDection, nullptr, 0, dep::Bravik, 0, 1, 0},  // 113
    {85, nullptr, nullptr, 0, 0, 0, 0, 1},  // 114
    {99, GetTouchVendorId, nullptr, 0, dep::INT_TOUCH, 0, 1, 0},  // 115
    {100, GetTouchDevId, nullptr, 0, dep::INT_TOUCH, 0, 1, 0},  // 116
    {101, GetTouchHwRev, nullptr, 0, dep::INT_TOUCH, 0, 1, 0},  // 117
    {102, GetTouchFwRev, nullptr, 0, dep::INT_TOUCH, 0, 1, 0},  // 118
    {103, GetTouchFrameSize, nullptr, 0, dep::INT_TOUCH, 0, 1, 0},  // 119
    {104, GetTouchFeedbackSize, nullptr, 0, dep::INT_TOUCH, 0, 1, 0},  // 120
    {105, GetTouchSensorMode, nullptr, 0, dep::INT_TOUCH, 0, 1, 0},  // 121
    {106, GetTouchMaxNumPoint, nullptr, 0, dep::INT_TOUCH, 0, 1, 0},  // 122
    {107, GetTouchSpiFreq, nullptr, 0, dep::INT_TOUCH, 0, 1, 0},  // 123
    {108, GetTouchSpiIoMode, nullptr, 0, dep::INT_TOUCH, 0, 1, 0},  // 124
};

// Pairs of (parent feature id, child feature id), matched against featureId and not against row
// positions: id 66 sits in row 18, while row 66 holds id 62. The first eleven pairs put rows 20 to
// 30, the indented capability rows, under id 66. The last two put ids 114 and 115 under id 116,
// whose own row is hidden and comes after both of them. Keep subFeaturesCount equal to the number
// of pairs: one too many does not compile, but one too few leaves a zero-filled {0, 0} entry that
// pairs id 0 with itself.
constexpr FEATURE_SUB_LIST_ENTRY subFeatures[subFeaturesCount] = {
    {66, 72},
    {66, 73},
    {66, 74},
    {66, 75},
    {66, 76},
    {66, 77},
    {66, 78},
    {66, 79},
    {66, 80},
    {66, 98},
    {66, 109},
    {116, 114},
    {116, 115},
};
// clang-format on
