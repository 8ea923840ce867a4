// The gigabit family's PCI device ids (platform vendor), our own values
// from 0x8000: the 160 rows of the MAC-type table, by `gxn_mac_type`
// number, and the ids the module names by role.
#pragma once

#include "oxl/adapters/oxl_device_ids.h"

inline constexpr UINT16 GXN_FIRST_DEVICE_ID = 0x8000;
inline constexpr UINT16 GXN_LAST_DEVICE_ID = 0x80FF;

// Rows per gxn_mac_type 0 to 33 (0, gxn_undefined, has none).
inline constexpr UINT8 GXN_ROWS_PER_MAC_TYPE[34] = {
    0, 1, 2, 4, 5, 2, 3, 3, 7, 3, 4, 2, 1,  // 1-12 PCI and PCI-X generations
    12, 4, 3, 3, 1,                         // 13-17 first PCIe family
    4,                                      // 18 dual-port server LAN
    8, 12, 6, 6, 2, 4,                      // 19-24 chipset LAN
    7, 9, 13, 8, 4,                         // 25-29 server family
    10, 3,                                  // 30-31 flash-less family
    2, 2,                                   // 32-33 virtual functions
};
inline constexpr UINT32 GXN_DEVICE_ID_COUNT = 160;
static_assert(OxlDeviceIdTotal(GXN_ROWS_PER_MAC_TYPE) == GXN_DEVICE_ID_COUNT);

inline constexpr auto Global_GxnDeviceIds =
    OxlDeviceIdRows<GXN_DEVICE_ID_COUNT>(GXN_FIRST_DEVICE_ID, GXN_ROWS_PER_MAC_TYPE);

// Row `row` of MAC type `type`.
constexpr UINT16 GxnDeviceId(UINT32 type, UINT32 row) {
  return OxlDeviceIdOf(GXN_FIRST_DEVICE_ID, GXN_ROWS_PER_MAC_TYPE, type, row);
}

// The two ids replaced before the type lookup, outside the table, and
// their replacements: a gxn_qoxb id and a gxn_qeba id.
inline constexpr UINT16 GXN_DEV_ID_ALIAS_OF_QOXB = 0x80A0;
inline constexpr UINT16 GXN_DEV_ID_QOXB_ALIAS = GxnDeviceId(20, 0);
inline constexpr UINT16 GXN_DEV_ID_ALIAS_OF_QEBA = 0x80A1;
inline constexpr UINT16 GXN_DEV_ID_QEBA_ALIAS = GxnDeviceId(25, 0);

// The virtual functions: the ids the table gives gxn_vfadapt (the Qebb
// family's, the first also its VF device id) and gxn_vfadapt_qebd.
inline constexpr UINT16 GXN_VF_DEVICE_IDS[4] = {GxnDeviceId(32, 0), GxnDeviceId(32, 1), GxnDeviceId(33, 0),
                                                 GxnDeviceId(33, 1)};
inline constexpr UINT16 GXN_DEV_ID_QEBB_VF = GXN_VF_DEVICE_IDS[0];

// Two gxn_qoxc and two gxn_qoxd ids with one queue each way.
inline constexpr UINT16 GXN_SINGLE_QUEUE_DEVICE_IDS[4] = {GxnDeviceId(21, 0), GxnDeviceId(21, 1),
                                                           GxnDeviceId(22, 0), GxnDeviceId(22, 1)};

// The gxn_qomd id that module 0 sets up on its reduced path.
inline constexpr UINT16 GXN_DEV_ID_QOMD_REDUCED = GxnDeviceId(16, 2);

// The first PCIe family's media by id (every other id is copper): five
// fibre ids, four internal SerDes ids, and the gxn_qomd FPGA build.
inline constexpr UINT16 GXN_QOMA_FIBER_DEVICE_IDS[5] = {GxnDeviceId(13, 3), GxnDeviceId(13, 4), GxnDeviceId(13, 5),
                                                         GxnDeviceId(14, 1), GxnDeviceId(14, 2)};
inline constexpr UINT16 GXN_QOMA_SERDES_DEVICE_IDS[4] = {GxnDeviceId(13, 6), GxnDeviceId(13, 7), GxnDeviceId(13, 8),
                                                          GxnDeviceId(14, 3)};
inline constexpr UINT16 GXN_DEV_ID_QOMD_FPGA = GxnDeviceId(16, 1);
// The dual-port server LAN's internal SerDes variant.
inline constexpr UINT16 GXN_DEV_ID_QOMF_SERDES = GxnDeviceId(18, 3);

// The flash-less family's internal PHY (an id of our own; the low four bits
// are the revision).
inline constexpr UINT32 GXN_PHY_ID_QEBF_INTERNAL = 0x0A7C0C10;

// The maker's own PHY identifiers, our values (the low four bits, the
// revision, are never part of an identifier; "the next identifier" is
// therefore 0x10 on).
inline constexpr UINT32 GXN_PHY_IDS_QYGB[4] = {0x0A7C0E00, 0x0A7C0E10, 0x0A7C0E20, 0x0A7C0E30};
inline constexpr UINT32 GXN_PHY_IDS_QYPD[4] = {0x0A7C0F00, 0x0A7C0F10, 0x0A7C0F20, 0x0A7C0F80};
inline constexpr UINT32 GXN_PHY_ID_QYGF = 0x0A7C1000;
inline constexpr UINT32 GXN_PHY_ID_QYGC = 0x0A7C1100;
inline constexpr UINT32 GXN_PHY_ID_QYGC_2 = 0x0A7C1110;  // the second Qygc identifier
inline constexpr UINT32 GXN_PHY_IDS_QYPC[4] = {0x0A7C1200, 0x0A7C1210, 0x0A7C1220, 0x0A7C1230};
inline constexpr UINT32 GXN_PHY_ID_QYPE = 0x0A7C1300;
inline constexpr UINT32 GXN_PHY_ID_QYPA = 0x0A7C1310;
inline constexpr UINT32 GXN_PHY_IDS_QEBC[2] = {0x0A7C1320, 0x0A7C1330};  // the qebc generation's internal PHY
inline constexpr UINT32 GXN_PHY_ID_QYGA_2 = 0x0A7C1400;
inline constexpr UINT32 GXN_PHY_IDS_QYGA_3[2] = {0x0A7C1410, 0x0A7C1420};

// Server-family device ids of FPGA platforms (PHY found by an address scan).
inline constexpr UINT16 GXN_FPGA_DEVICE_IDS[6] = {GxnDeviceId(25, 6),  GxnDeviceId(26, 8), GxnDeviceId(27, 11),
                                                   GxnDeviceId(27, 12), GxnDeviceId(28, 7), GxnDeviceId(29, 3)};
// The two gxn_qebe ids with fixed link capabilities: 1000 full, and 2.5G full.
inline constexpr UINT16 GXN_DEV_ID_QEBE_1000_ONLY = GxnDeviceId(29, 1);
inline constexpr UINT16 GXN_DEV_ID_QEBE_2500_ONLY = GxnDeviceId(29, 2);

// The chipset LAN's ids named by role: two FPGA builds (gxn_qoxb), the two
// gxn_qoxa ids whose software configuration enable is bit 0 of 0x00028, the
// gxn_qoxd id that takes the PHY tuning after a reset, and the two gxn_qoxf
// ids with the K1 clock workaround (and the suspend's bit-8 clearing).
inline constexpr UINT16 GXN_QOXA_FPGA_DEVICE_IDS[2] = {GxnDeviceId(20, 10), GxnDeviceId(20, 11)};
inline constexpr UINT16 GXN_QOXA_SW_CONFIG_BIT0_DEVICE_IDS[2] = {GxnDeviceId(19, 6), GxnDeviceId(19, 7)};
inline constexpr UINT16 GXN_DEV_ID_QYGD_TUNING = GxnDeviceId(22, 5);
inline constexpr UINT16 GXN_QOXF_K1_CLOCK_DEVICE_IDS[2] = {GxnDeviceId(24, 2), GxnDeviceId(24, 3)};

// Loopback: the gxn_qoxc FPGA id that keeps PHY loopback, the gxn_qebc FPGA
// id whose PHY loopback becomes external at 100 full (others at 10 full),
// and the gxn_qebc id whose 1000 full external loopback auto-negotiates.
inline constexpr UINT16 GXN_DEV_ID_QOXC_FPGA_PHY_LOOPBACK = GxnDeviceId(21, 5);
inline constexpr UINT16 GXN_DEV_ID_QEBC_FPGA_100_LOOPBACK = GXN_FPGA_DEVICE_IDS[2];
inline constexpr UINT16 GXN_DEV_ID_QEBC_EXTERNAL_1000 = GxnDeviceId(27, 3);

// The flash-less family: the Qebf device that ships with a blank NVM (the
// branding table's "Blank NVM Device" row), and the value that unlocks the
// OTP programmer at 0x12324 (a pattern of our own).
inline constexpr UINT16 GXN_DEV_ID_QEBF_BLANK_NVM = GxnDeviceId(30, 9);
inline constexpr UINT32 GXN_OTP_UNLOCK_VALUE = 0x0A7C5A3C;

// MACsec: the gxn_qoxc FPGA id whose set-up leaves jumbo mode and puts the
// fixed address 00:01:02:03:04:05 into receive address 0.
inline constexpr UINT16 GXN_DEV_ID_QOXC_FPGA_MACSEC = GXN_DEV_ID_QOXC_FPGA_PHY_LOOPBACK;

// The PCI and PCI-X families' media and workaround ids: the Qapd family's
// two fibre ids, the Qapa family's five fibre and two SerDes ids, and the
// two that set CTRL_EXT bit 17 at initialisation.
inline constexpr UINT16 GXN_QAPD_FIBRE_DEVICE_IDS[2] = {GxnDeviceId(2, 1), GxnDeviceId(3, 1)};
inline constexpr UINT16 GXN_QAPA_FIBRE_DEVICE_IDS[5] = {GxnDeviceId(4, 1), GxnDeviceId(5, 1), GxnDeviceId(6, 1),
                                                         GxnDeviceId(7, 1), GxnDeviceId(8, 1)};
inline constexpr UINT16 GXN_QAPA_SERDES_DEVICE_IDS[2] = {GxnDeviceId(6, 2), GxnDeviceId(8, 2)};
inline constexpr UINT16 GXN_QAPA_CTRL_EXT_BIT17_DEVICE_IDS[2] = {GxnDeviceId(8, 3), GxnDeviceId(8, 4)};

// The Qyga PHY of the Qapb and Qaph family (our value, revision in the low four bits).
inline constexpr UINT32 GXN_PHY_ID_QYGA = 0x0A7C1500;
