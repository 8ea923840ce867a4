// The platform dependency vector: one 64-bit set of platform facts, built
// once per run from the status registers, the platform cache, the chipset,
// the graphics function, the operating system, the wireless card and a few
// answers of the update and manageability clients. Every feature row names
// the facts it needs and the facts that exclude it; CheckEligibility tests
// them against the vector.
#pragma once

#include <cstddef>
#include <cstdint>

// The vector's bits, by the names the feature table uses. Bits 24, 31 and
// 40-63 are never set.
namespace dep {
inline constexpr uint64_t EOM = 1ull << 0;               // manufacturing mode (register 1 bit 4)
inline constexpr uint64_t IPV6_LAN_ADDR = 1ull << 1;     // wired IPv6 supported with addresses
inline constexpr uint64_t SOLV = 1ull << 2;              // (SKU & 5) == 5
inline constexpr uint64_t STD = 1ull << 3;               // (SKU & 7) == 6
inline constexpr uint64_t SMB = 1ull << 4;               // (SKU & 0xD) == 0xC
inline constexpr uint64_t IPV6_WLAN_ADDR = 1ull << 5;    // wireless IPv6 supported with addresses
inline constexpr uint64_t ORVIX_DIS = 1ull << 6;         // enablement bit 2 clear
inline constexpr uint64_t Castine = 1ull << 7;           // SKU bit 28
inline constexpr uint64_t Bravik = 1ull << 8;            // SKU bit 29
inline constexpr uint64_t NFC = 1ull << 9;               // enablement bit 31
inline constexpr uint64_t LAN = 1ull << 10;              // always
inline constexpr uint64_t WLAN = 1ull << 11;             // a business-class wireless card
inline constexpr uint64_t LP = 1ull << 12;               // SKU bit 9
inline constexpr uint64_t H = 1ull << 13;                // SKU bit 8
inline constexpr uint64_t OS_TYPE0 = 1ull << 14;
inline constexpr uint64_t CORP = 1ull << 15;             // SKU bit 2
inline constexpr uint64_t CONS = 1ull << 16;             // SKU bit 2 clear
inline constexpr uint64_t OEM_ID_MSG = 1ull << 17;       // the update client answers the OEM-id message
inline constexpr uint64_t Lumic = 1ull << 18;            // SKU bit 6
inline constexpr uint64_t IPV6 = 1ull << 19;             // SKU bit 17
inline constexpr uint64_t IPV6_WLAN_HW = 1ull << 20;
inline constexpr uint64_t IPV6_LAN_HW = 1ull << 21;
inline constexpr uint64_t IPV4_LAN_HW = 1ull << 22;
inline constexpr uint64_t IPV4_WLAN_HW = 1ull << 23;
inline constexpr uint64_t GFX = 1ull << 25;              // the platform vendor's graphics at 0:2.0
inline constexpr uint64_t OS_TYPE2 = 1ull << 26;
inline constexpr uint64_t OS_TYPE3 = 1ull << 27;
inline constexpr uint64_t OS_TYPE1 = 1ull << 28;         // Linux: the code of this platform
inline constexpr uint64_t WLAN_MAC_ADDR_AVAIL = 1ull << 29;
inline constexpr uint64_t INT_TOUCH = 1ull << 30;        // enablement bit 4
inline constexpr uint64_t VYQ = 1ull << 32;              // enablement bit 10
inline constexpr uint64_t DESKTOP_DEP = 1ull << 33;      // platform type bit 1
inline constexpr uint64_t MOBILE_DEP = 1ull << 34;       // platform type bit 0
inline constexpr uint64_t SERVER_DEP = 1ull << 35;       // platform type bit 2
inline constexpr uint64_t TREVL_DORVAN_DEP = 1ull << 36;  // chipset generation 16
inline constexpr uint64_t QUELL_1SWS_DEP = 1ull << 37;   // LPC device id 0xA2D3 or 0xA2D4
inline constexpr uint64_t QUELL_HEDT_DEP = 1ull << 38;   // LPC device id 0xA2D2
inline constexpr uint64_t PESK_DEP = 1ull << 39;         // LPC device id 0xA2D3
}  // namespace dep

inline constexpr int kStatusMasksOverlap = 112;

extern uint64_t gPlatformDependencies;
// 1 once the vector's building started.
extern int gGenPlatDep;

// Builds the vector (the first call only; later calls return 0 at once and
// change nothing). Runs the SPI start-up first when it has not found a part
// yet. Every input that could not be had leaves its bits clear.
//   0 every input was had; 61 at least one was not (the vector is built anyway).
int GeneratePlatformDependencies();
// *eligible = every required bit is set in the vector and no excluded bit is.
//   0; 112 the two masks share a bit (*eligible untouched); 3 a null out.
int CheckEligibility(uint64_t required, uint64_t excluded, bool* eligible);
uint64_t GetPlatformDependencies();
// The names of the bits set in vector, joined by "|", into text.
//   0; 3 a null text; 5 no work buffer; 2 the names do not fit size.
int GetPlatformDependencyStr(uint64_t vector, char* text, size_t size);
