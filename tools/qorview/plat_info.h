// What the firmware tells the information tool about the platform: the
// platform cache of update-client answers (filled once per run), its bit
// tests, the remaining update-client, manageability and rule queries, and
// the wireless-card and language lookups.
//
// Every query connects to its client, sends one request, receives one reply
// into a buffer of the client's maximum message length and disconnects. The
// common failures, reported as "Error N" lines:
//   43 the client's maximum message length is too short for the reply;
//   25 the reply buffer cannot be allocated;
//   86 (update client), 76 (manageability client), 83 (firmware kernel)
//      connecting, sending or receiving failed: the Kelto status is returned.
#pragma once

#include <cstdint>

#include "tools/common/fwu_messages.h"
#include "tools/qorview/plat_info_tables.h"

inline constexpr int kStatusCacheNotFilled = 61;
inline constexpr int kStatusLanguageNotFound = 59;
// The manageability client's status for a query the interface does not support.
inline constexpr uint32_t kOstraNotSupported = 2501;
inline constexpr unsigned kSkuBitsSize = 32;
inline constexpr unsigned kFwuInfoSize = 52;
inline constexpr unsigned kRuleDataMax = 255;

#pragma pack(push, 1)
// Head of every manageability request and reply; replies carry a u32 status
// right after it.
struct OSTRA_MSG_HEADER {
  uint8_t MajorVersion;  // 1
  uint8_t MinorVersion;  // 1
  uint16_t Reserved;
  uint32_t Command;
  uint32_t Length;  // of the payload that follows
};
static_assert(sizeof(OSTRA_MSG_HEADER) == 12);

// The firmware-kernel rule read: the header and the rule id.
struct DRAVO_RULE_REQUEST {
  uint8_t Header[4];
  uint32_t RuleId;
};
static_assert(sizeof(DRAVO_RULE_REQUEST) == 8);
#pragma pack(pop)

enum OstraCommand : uint32_t {
  OSTRA_GET_LAN_SETTINGS = 0x04000048,
  OSTRA_GET_IPV6_SETTINGS = 0x04000052,
  OSTRA_GET_PROVISIONING_STATE = 0x04000011,
  OSTRA_GET_PROVISIONING_MODE = 0x0400002B,
  OSTRA_GET_SYSTEM_UUID = 0x0400005C,
};

// The platform cache (zero until filled).
extern uint8_t gFwuVersionMsg[sizeof(FWU_GET_INFO_REPLY)];
extern uint8_t gFwuFeatureCapMsg[sizeof(FWU_WORD_REPLY)];
extern uint8_t gSkuBits[kSkuBitsSize];
extern uint8_t gFwuFeatureStateMsg[sizeof(FWU_WORD_REPLY)];
extern uint8_t gFeatEnableBits[kSkuBitsSize];
extern uint8_t gFwuPlatformTypeMsg[sizeof(FWU_WORD_REPLY)];
extern int gPlatInfoInit;

// ---- Update-client queries: 0, or a failure above.
int GetFwuVersionMsg();                                  // caches message 0's reply
int GetFwuInfoMsg(uint8_t info[kFwuInfoSize]);           // message 8's reply; 3 null out
int RetrieveBiosBootState(uint32_t* state);              // message 8, offset 24; 3 null out
int GetFwuFeatureStateMsg();                             // caches message 10's reply
int GetFwuFeatureCapMsg();                               // caches message 12's reply
int GetFwuPlatformTypeMsg(uint8_t reply[sizeof(FWU_WORD_REPLY)]);  // 3 null out
// *supported = the client answers message 18 as supported ({19, 0}).
int IsOemIdMsg(bool* supported);
// The WCOD row's two instance words from message 26 (outs untouched and 0
// when there is no such row). 3 for a null out.
int GetFwuIpuAttrbMsgWlanUcodeInfo(uint32_t* firmwareId, uint32_t* secondId);

// ---- The cache.
// Messages 10, 12 and 0 (the first failure is returned and the cache stays
// empty), then 14, whose failure is returned but still fills the cache.
int InitializePlatInfo();
int RetrieveFwVersion(FWU_VERSION* version);             // 0; 3 null out
int RetrieveSkuMngMap(uint8_t bits[kSkuBitsSize]);       // 0; 3 null out
int RetrieveFeatEnablement(uint8_t bits[kSkuBitsSize]);  // 0; 3 null out
int RetrieveVendorId(uint32_t* vendor);                  // 0; 3 null out

// Bit tests of the cached words: 3 for a null out; else the out is written
// and the result is 61 while the cache is not filled, 0 once it is.
int IsOrvixSku(bool* out);        // (SKU & 5) == 5
int IsStdMngSku(bool* out);       // (SKU & 7) == 6
int IsSmbSku(bool* out);          // (SKU & 0xD) == 0xC
int IsOrvix(bool* out);           // SKU bit 2
int IsLumic(bool* out);           // SKU bit 6
int IsPlatH(bool* out);           // SKU bit 8
int IsPlatLp(bool* out);          // SKU bit 9
int IsIpv6En(bool* out);          // SKU bit 17
int IsCastine(bool* out);         // SKU bit 28
int IsBravik(bool* out);          // SKU bit 29
int IsOrvixFeatureStateEnable(bool* out);  // enablement bit 2
int IsIntTouch(bool* out);        // enablement bit 4
int IsVyq(bool* out);             // enablement bit 10
int IsNfc(bool* out);             // enablement bit 31
int IsMobile(bool* out);          // platform type bit 0
int IsDesktop(bool* out);         // platform type bit 1
int IsServer(bool* out);          // platform type bit 2
int IsWorkStation(bool* out);     // platform type bit 3
int GetCpuType(uint32_t* type);       // platform type bits 16-19
int GetChipsetType(uint32_t* type);   // platform type bits 20-23
// 61 while the cache is not filled (out untouched); else SKU bit 2, 0.
int IsLiveHwSupportedPlatform(bool* out);
// SKU bit 2 clear, without a cache test. 0; 3 null out.
int IsRunning4mSku(bool* out);
// Always true. 0; 3 null out.
int IsKorvaLanEnable(bool* out);
int IsRunningCorrectFwVersion();  // 1

// ---- Manageability queries (wired != 0: the wired interface, else wireless).
// The reply status is returned (0 with the value, else the out untouched).
int RetrieveMacAddress(uint8_t mac[6], int wired);
int RetrieveIpv4Address(uint32_t* address, int wired);
int RetrieveProvisioningState(uint32_t* state);
int RetrieveProvisioningMode(uint32_t* mode);
int RetrieveSystemUuid(uint8_t uuid[16]);
// *supported = the interface answers the query (status other than 2501).
// 3 null out; 61 cache not filled; 0 without a query when the SKU lacks the
// manageability bits; else 0 or the query's failure.
int IsIpv4LanHwSupport(bool* supported);
int IsIpv4WlanHwSupport(bool* supported);
// The same with the IPv6 address count.
int IsIpv6LanHwSupport(bool* supported, uint32_t* count);
int IsIpv6WlanHwSupport(bool* supported, uint32_t* count);
// *available = provisioning mode 1 or 2 and state 2; gates as above.
int IsWlanMacAddrAvailable(bool* available);

// ---- Other.
// Rule 31's data into out (kRuleDataMax bytes of room), as many bytes as
// the reply says and received. The bounded copy's status (49 for no data);
// 3 null out; or a query failure.
int GetGlobalLockFromRule(uint8_t* out);
// 1 and the first card of the table present on the PCI bus; 0 when none or
// a null row out. *address (when given) gets each search's result.
int LookupKorvaWlanHw(WCOD_INSTANCE_ENTRY* row, uint32_t* address);
// 1 and the row of that device id; 0 when absent; 3 null out.
int GetKorvaWlanInfo(uint16_t deviceId, WCOD_INSTANCE_ENTRY* row);
// *found = a business-class card is present. 0; 3 null out; a failing read's status.
int IsKorvaSolvWlanFound(bool* found);
// *business = the function at the configuration address is business-class.
int IsSolvWlan(uint32_t address, bool* business);
// The language row of an id. 0; 3 null out; 59 not in the table.
int RetrieveLoclName(uint32_t languageId, LOCL_INSTANCE_ENTRY* row);
