// Module 3's security offloads for tests, second generation on: the IPsec
// security-association tables behind their index registers (transmit; the
// receive IP-address, SPI and key tables) filled from the record's
// IpSecInfo, and the MACsec secure channel filled from MacSecInfo.
//
// Statuses are the library's codes (oxl/os/oxl_status.h); 1 is a bad
// parameter. Keys and salts reach the registers below the register log
// and are never logged.
#pragma once

#include "oxl/adapters/module3/oxl_zorbe_adapter.h"

inline constexpr UINT32 ZORBE_IPSEC_IP_ENTRIES = 128;
inline constexpr UINT32 ZORBE_IPSEC_SA_ENTRIES = 1024;

// The receive tables the index register reaches (its bits 1-2).
enum ZORBE_IPSEC_RX_TABLE : UINT32 {
  ZORBE_IPSEC_RX_IP_TABLE = 2,
  ZORBE_IPSEC_RX_SPI_TABLE = 4,
  ZORBE_IPSEC_RX_KEY_TABLE = 6,
};

// ---- Counts

// 1024; 0 on qxa or without a record.
UINT32 _OxlZorbeGetIpSecMaxSaCount(OXL_ADAPTER_HANDLE handle);
// The associations from the start of SaInfo up to the first that is all
// zero, at most the maximum; 0 without an array.
UINT32 _OxlZorbeGetUsedSaCount(OXL_ADAPTER_HANDLE handle);

// ---- IPsec table access (a command not finished in time is only logged)

// Bit 0 of the transmit and the receive index register: the last write's status.
OXL_STATUS _OxlZorbeIpSecSetEnableBit(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit, BOOLEAN receive);
// Transmit entry `index` to or from the data registers: the index write's status.
OXL_STATUS _OxlZorbeIpSecLoadTxSaTableEntry(OXL_ADAPTER_HANDLE handle, UINT32 index);
OXL_STATUS _OxlZorbeIpSecStoreTxSaTableEntry(OXL_ADAPTER_HANDLE handle, UINT32 index);
// Receive entry `index` of `table` to or from its registers: the index write's status.
OXL_STATUS _OxlZorbeIpSecLoadRxSaTableEntry(OXL_ADAPTER_HANDLE handle, UINT32 index, ZORBE_IPSEC_RX_TABLE table);
OXL_STATUS _OxlZorbeIpSecStoreRxSaTableEntry(OXL_ADAPTER_HANDLE handle, UINT32 index, ZORBE_IPSEC_RX_TABLE table);
// The record's association `sa` into transmit entry `sa` (key and salt
// zeroed first, in the record too, when it is marked for deletion): the
// store's status; 1 without that association.
OXL_STATUS _OxlZorbeIpSecUpdateTxSaTable(OXL_ADAPTER_HANDLE handle, UINT32 sa);
// The association's SPI into SPI entry `index`: the store's status.
OXL_STATUS _OxlZorbeIpSecUpdateHwRxSpiTable(OXL_ADAPTER_HANDLE handle, const OXL_IPSEC_SA_INFO* sa, UINT32 index);
// Its key, salt and mode into key entry `index` (all zero when deleting):
// the store's status.
OXL_STATUS _OxlZorbeIpSecUpdateHwRxKeyTable(OXL_ADAPTER_HANDLE handle, const OXL_IPSEC_SA_INFO* sa, UINT32 index,
                                            BOOLEAN remove);
// The first SPI entry whose SPI is 0; 1024 when none is.
UINT32 _OxlZorbeIpSecGetAvailableSpiTableEntry(OXL_ADAPTER_HANDLE handle);
// The association into the receive tables: its address entry (found, or a
// free one taken and *used counted up), its SPI entry (the one with its
// SPI, else a free one) and its key entry:
//   0        added (the same association again uses the same entries)
//   0x0002   "Not enough space": the address table is full (nothing
//            written), or the SPI table is (an address taken for the
//            association is freed again and *used counted back down)
//   1        NULL pointer
OXL_STATUS _OxlZorbeIpSecAddRxSaTableEntry(OXL_ADAPTER_HANDLE handle, UINT32* used, OXL_IPSEC_SA_INFO* sa);
// The association's SPI entries cleared, *sa zeroed when one is found, and
// its address entry freed (*used counted down) when no other association
// refers to it: 0; 1 for NULL.
OXL_STATUS _OxlZorbeIpSecDeleteRxSaTableEntry(OXL_ADAPTER_HANDLE handle, UINT32* used, OXL_IPSEC_SA_INFO* sa);
// Every address, SPI, key and transmit entry cleared: the last transmit
// store's status.
OXL_STATUS _OxlZorbeIpSecDeleteAllSaInHw(OXL_ADAPTER_HANDLE handle);

// ---- Set-ups

// Enable TRUE programs the record's associations (after the library's
// defaults when useDefaults): the last add or delete status (0 when none
// ran or DescriptorOnly); FALSE clears both enable bits: 0. Outside qxb to
// qxd: "The adapter does not support this feature" when enabling, else 0.
OXL_STATUS _OxlZorbeSetupIpSecOffload(OXL_ADAPTER_HANDLE handle, BOOLEAN useDefaults, BOOLEAN enable);
// MacSecInfo's defaults: both modes 2 with the library's MACsec test key in
// TxKey0 and RxKey0 when the test keys are allowed, else modes 0 and zero
// keys; the secure channel from the MAC address: 0.
OXL_STATUS _OxlZorbeSetupMacSecDefaults(OXL_ADAPTER_HANDLE handle);
// Enable TRUE programs the transmit and receive channel from MacSecInfo
// (after the defaults when useDefaults): 0; another enable value: 0. On
// qxa: "The adapter does not support this feature" when enabling, else 0.
OXL_STATUS _OxlZorbeSetupMacSecOffload(OXL_ADAPTER_HANDLE handle, BOOLEAN useDefaults, BOOLEAN enable);
