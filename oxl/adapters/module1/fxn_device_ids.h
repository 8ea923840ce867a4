// The fast-Ethernet family's PCI device ids (platform vendor), our own
// values from 0x8180: the 41 rows of the chipset table, by the generation
// of the chipset that integrates the MAC (0 for a discrete adapter).
#pragma once

#include "oxl/adapters/oxl_device_ids.h"

inline constexpr UINT16 FXN_FIRST_DEVICE_ID = 0x8180;
inline constexpr UINT16 FXN_LAST_DEVICE_ID = 0x81BF;

// Rows per chipset generation 0 to 7 (generation 1 has none).
inline constexpr UINT8 FXN_ROWS_PER_GENERATION[8] = {5, 0, 2, 5, 6, 8, 8, 7};
inline constexpr UINT32 FXN_DEVICE_ID_COUNT = 41;
static_assert(OxlDeviceIdTotal(FXN_ROWS_PER_GENERATION) == FXN_DEVICE_ID_COUNT);

inline constexpr auto Global_FxnDeviceIds =
    OxlDeviceIdRows<FXN_DEVICE_ID_COUNT>(FXN_FIRST_DEVICE_ID, FXN_ROWS_PER_GENERATION);

constexpr UINT16 FxnDeviceId(UINT32 generation, UINT32 row) {
  return OxlDeviceIdOf(FXN_FIRST_DEVICE_ID, FXN_ROWS_PER_GENERATION, generation, row);
}

// ---- Identifiers by role, all our own

// The chipset generation that makes an adapter ASF-capable (above it) and
// the one above which its EEPROM carries a version text.
inline constexpr UINT32 FXN_ASF_GENERATION = 4;
inline constexpr UINT32 FXN_EEPROM_VERSION_GENERATION = 5;

// The two device ids of the Qfra Skaro test: the first only at PCI revisions
// 0x0F and 0x10 and unless its subsystem is one of the two below, the second
// at any revision.
inline constexpr UINT16 FXN_DEV_ID_QFRA_SKARO_REVISED = FxnDeviceId(0, 1);
inline constexpr UINT16 FXN_DEV_ID_QFRA_SKARO = FxnDeviceId(0, 2);
inline constexpr UINT8 FXN_QFRA_SKARO_REVISIONS[2] = {0x0F, 0x10};
inline constexpr UINT16 FXN_QFRA_SKARO_OTHER_SUBSYSTEMS[2] = {0x81A9, 0x81AA};

// Subsystem device ids of the mini-PCI combination cards, whose flash BAR
// must be copied into the expansion-ROM BAR before the flash answers.
inline constexpr UINT32 FXN_MINI_PCI_SUBSYSTEM_COUNT = 15;
inline constexpr UINT16 FXN_MINI_PCI_SUBSYSTEM_IDS[FXN_MINI_PCI_SUBSYSTEM_COUNT] = {
    0x81B0, 0x81B1, 0x81B2, 0x81B3, 0x81B4, 0x81B5, 0x81B6, 0x81B7,
    0x81B8, 0x81B9, 0x81BA, 0x81BB, 0x81BC, 0x81BD, 0x81BE,
};

// PHY ids (register 2 high, register 3 low). The two integrated PHYs and
// three more mark a Virrel MAC; the plain PHY is any other.
inline constexpr UINT32 FXN_PHY_ID_INTEGRATED_A = 0x7A110160;
inline constexpr UINT32 FXN_PHY_ID_INTEGRATED_B = 0x7A110170;
inline constexpr UINT32 FXN_PHY_ID_VIRREL_E = 0x7A110180;
inline constexpr UINT32 FXN_PHY_ID_VIRREL_F = 0x7A110190;
inline constexpr UINT32 FXN_PHY_ID_VIRREL_10 = 0x7A1101A0;
inline constexpr UINT32 FXN_PHY_ID_PLAIN = 0x7A110150;
