// Module 5's private record and its adapter slots: bring-up, start, stop,
// reset and release, the register, MSI-X, ALT RAM and backing-page slots,
// the admin-queue passthrough slots and the function-table fill.
#pragma once

#include <cstddef>

#include "oxl/adapters/module5/qfe_common.h"
#include "oxl/adapters/module5/qfe_type.h"
#include "oxl/adapters/module5/qfiw/qfiw_type.h"
#include "oxl/device/oxl_adapter.h"

// Library MAC types of the family.
inline constexpr OXL_MAC_TYPE OXL_MAC_TYPE_QFE_PF = 0x50001;
inline constexpr OXL_MAC_TYPE OXL_MAC_TYPE_QFE_VF = 0x50064;

// InitFlags bits the module reads.
inline constexpr UINT32 QFE_INIT_PCI_WINDOW = 1u << 0;  // register access by window: not offered
inline constexpr UINT32 QFE_INIT_IO_PORTS = 1u << 1;    // register access by ports: not offered
inline constexpr UINT32 QFE_INIT_CONFIGURE_HW = 1u << 24;
inline constexpr UINT32 QFE_INIT_COMMAND_REGISTER = 1u << 27;
inline constexpr UINT32 QFE_INIT_SHADOW_RAM = 1u << 29;
inline constexpr UINT32 QFE_INIT_FLASH = 1u << 30;
inline constexpr UINT32 QFE_INIT_FULL = 1u << 31;

inline constexpr UINT32 QFE_REGISTER_WINDOW_SIZE = 0x2000000;
inline constexpr UINT32 QFE_MSIX_WINDOW_SIZE = 0x8000;
inline constexpr UINT32 QFE_ALT_RAM_DWORDS = 2048;
// The tools' own admin queue is busy while its send length enables it.
inline constexpr UINT32 QFE_TOOLS_ASQ_LEN = 0x80240;
inline constexpr UINT32 QFE_PF_ASQ_LEN = 0x80200;

enum OXL_QFE_RESET_SOURCE : UINT32 {
  OXL_QFE_RESET_SOURCE_GLOBAL_RESET = 0,
  OXL_QFE_RESET_SOURCE_CORE_RESET = 1,
  OXL_QFE_RESET_SOURCE_PF_RESET = 2,
  OXL_QFE_RESET_SOURCE_VM_RESET = 3,
};

struct qfe_eth_stats {
  UINT64 rx_bytes;
  UINT64 rx_unicast;
  UINT64 rx_multicast;
  UINT64 rx_broadcast;
  UINT64 rx_discards;
  UINT64 rx_errors;
  UINT64 rx_missed;
  UINT64 rx_unknown_protocol;
  UINT64 tx_bytes;
  UINT64 tx_unicast;
  UINT64 tx_multicast;
  UINT64 tx_broadcast;
  UINT64 tx_discards;
  UINT64 tx_errors;
};

struct qfe_hw_port_stats {
  qfe_eth_stats eth;
  UINT64 tx_dropped_link_down;
  UINT64 crc_errors;
  UINT64 illegal_bytes;
  UINT64 error_bytes;
  UINT64 mac_local_faults;
  UINT64 mac_remote_faults;
  UINT64 rx_length_errors;
  UINT64 link_xon_rx;
  UINT64 link_xoff_rx;
  UINT64 priority_xon_rx[8];
  UINT64 priority_xoff_rx[8];
  UINT64 link_xon_tx;
  UINT64 link_xoff_tx;
  UINT64 priority_xon_tx[8];
  UINT64 priority_xoff_tx[8];
  UINT64 priority_xon_2_xoff[8];
  UINT64 rx_size_64;
  UINT64 rx_size_127;
  UINT64 rx_size_255;
  UINT64 rx_size_511;
  UINT64 rx_size_1023;
  UINT64 rx_size_big;
  UINT64 rx_undersize;
  UINT64 rx_fragments;
  UINT64 rx_oversize;
  UINT64 rx_jabber;
  UINT64 tx_size_64;
  UINT64 tx_size_127;
  UINT64 tx_size_255;
  UINT64 tx_size_511;
  UINT64 tx_size_1023;
  UINT64 tx_size_big;
  UINT64 mac_short_packet_dropped;
  UINT64 checksum_error;
};
static_assert(sizeof(qfe_hw_port_stats) == 664);

struct QFE_TX_CONTROL_STRUCT {
  OXL_PHYSICAL_ADDRESS TxDescPhysical;
  void* TxDescVirtual;
  void* TxDescCache;
  UINT32 TxDescCount;
  UINT32 TxOldestUsedDesc;
  UINT32 TxNextAvailDesc;
  UINT32 TxNumDescAvail;
  UINT32 HeadOffset;
  UINT32 TailOffset;
  UINT32* BufferIndex;
  OXL_PHYSICAL_ADDRESS TxHeadPhysical;
  void* TxHeadVirtual;
};

struct QFE_RX_CONTROL_STRUCT {
  OXL_PHYSICAL_ADDRESS RxDescPhysical;
  void* RxDescVirtual;
  void* RxDescStored;
  UINT32 RxDescCount;
  UINT32 RxDescTailIndex;
  UINT32 RxDescDoneCount;
  OXL_PHYSICAL_ADDRESS* RxBuffersPhysical;
  void** RxBuffersVirtual;
  UINT32 RxNumBuffers;
  UINT32 HeadOffset;
  UINT32 TailOffset;
  OXL_DESCRIPTOR_TYPE DescriptorType;
};

// The module's per-adapter record, reached through AdapterInterface; its
// hardware object comes first, so both share one address.
struct OXL_QFE_INTERFACE {
  qfe_hw Shared;
  qfiw_dev PeShared;
  UINT32 NumberOfTxQueues;
  UINT32 NumberOfRxQueues;
  UINT32 CurrentTxQueue;
  UINT32 CurrentRxQueue;
  UINT32 QueueBaseIndex;
  UINT32 PFIndex;  // 0xFFFFFFFF when the location cannot be read
  qfe_hw_port_stats HwStats;
  qfe_hw_port_stats HwStatsBase;
  qfe_driver_version DriverVersion;
  QFE_TX_CONTROL_STRUCT* TxControl;
  QFE_RX_CONTROL_STRUCT* RxControl;
  OXL_FLASH_MODE FlashMode;
  bool IsAqEnabled;  // the admin queue is up
  bool IsFwEnabled;  // the firmware answered at bring-up
  bool IsVsiLbEnabled;
  void* SwitchConfig;  // copy of the last switch-configuration response
  qfe_filter_control_settings FilterSettings;
  qfe_vsi_context VsiCtx;
  UINT32 MacSeid;
  UINT32 PfSeid;
  UINT32 VsiSeid;
  bool VlanRangeEnabled;
};
static_assert(offsetof(OXL_QFE_INTERFACE, Shared) == 0);

// The module record and hardware object of an adapter (NULL when none).
inline OXL_QFE_INTERFACE* _OxlQfeInterface(OXL_ADAPTER_HANDLE adapter) {
  return adapter != nullptr ? static_cast<OXL_QFE_INTERFACE*>(adapter->AdapterInterface) : nullptr;
}
inline qfe_hw* _OxlQfeHw(OXL_ADAPTER_HANDLE adapter) {
  OXL_QFE_INTERFACE* qfe = _OxlQfeInterface(adapter);
  return qfe != nullptr ? &qfe->Shared : nullptr;
}

// ---- Lifecycle

// Opens the adapter: the private record, the register and MSI-X windows,
// the function table, the admin queue and capabilities (any flag), the
// queue range (bit 31).
//   0; 1 for a NULL handle pointer or device, or InitFlags bits 0 or 1
//   "Adapter handle is invalid"     no record behind the handle
//   "Resource allocation failed"    the private record or the control arrays
//   "Adapter initialization failed" no register window, the tools queue in
//                                   use, or a device the layer does not drive
// On failure everything the open made is given back.
OXL_STATUS _OxlQfeInitializeAdapter(OXL_DEVICE_LOCATION location, void* device, OXL_ADAPTER_HANDLE* handle,
                                    UINT32 initFlags);
// Tears down what the open and start made; 0.
OXL_STATUS _OxlQfeReleaseAdapter(OXL_ADAPTER_HANDLE adapter);
// 0 when not stopped or without bit 31; else the resource set-up's status,
// or "Adapter initialization failed" when the LAN cache could not be built.
OXL_STATUS _OxlQfeStartAdapter(OXL_ADAPTER_HANDLE adapter);
// 0, or "Hardware Failure" when the LAN cache could not be shut; the
// adapter is marked stopped either way.
OXL_STATUS _OxlQfeStopAdapter(OXL_ADAPTER_HANDLE adapter);
OXL_STATUS _OxlQfeResetAdapter(OXL_ADAPTER_HANDLE adapter);
// Stop, admin queue down, the reset, admin queue up, start.
//   "Admin Queue command failed"        the queue would not stop
//   "Adapter reset failed"              the reset did not complete
//   "Not Implemented"                   a VM reset
//   1                                   another source
//   "Failed to initialize admin queue"  the queue would not restart
//   else the start's status
OXL_STATUS _OxlQfeResetAdapterWithSourceSelection(OXL_ADAPTER_HANDLE adapter, OXL_QFE_RESET_SOURCE source);

// The MAC type of the header's ids: 0x50001 (PF), 0x50064 (VF), else 0.
OXL_MAC_TYPE _OxlQfeGetMacTypeFromPci(const PCI_DEVICE* pci);
BOOLEAN _OxlIsTalmoQfeDevice(const PCI_DEVICE* pci);
BOOLEAN _OxlQfeSetMacTypeFromPci(OXL_ADAPTER_HANDLE adapter);
// The first memory resource's address into *physical; mapped (32 MiB) into
// *virtual when that is still NULL and the address is not 0.
void _OxlQfeGetMemoryAddress(OXL_ADAPTER_HANDLE adapter, OXL_DEVICE* device, void** virtualAddress,
                             OXL_PHYSICAL_ADDRESS* physical);
// The second memory resource mapped (0x8000 bytes) as MsixAddress when present.
void _OxlQfeGetMsixAddress(OXL_ADAPTER_HANDLE adapter, OXL_DEVICE* device);
// The PCI function number of the adapter's location; 0xFFFFFFFF when unknown.
UINT32 _OxlQfeGetPhysicalFunctionIndex(OXL_ADAPTER_HANDLE adapter);
// The switch elements into MacSeid, PfSeid, VsiSeid and VsiCtx: 0, or 7
// when the configuration or a VSI query failed.
OXL_STATUS _OxlQfeGetSwitchConfiguration(OXL_ADAPTER_HANDLE adapter);
// The function's software reset: QFE_ERR_RESET_FAILED when it does not end.
qfe_status_code qfe_pf_reset(qfe_hw* hw);
// Sets get_link_info and the MAC type; QFE_ERR_DEVICE_NOT_SUPPORTED for a
// device other than a physical function, else the NVM set-up's status.
qfe_status_code qfe_init_shared_code(qfe_hw* hw);
// The MAC type from the ids: QFE_ERR_DEVICE_NOT_SUPPORTED (type unchanged)
// for another vendor, else 0.
qfe_status_code qfe_set_mac_type(qfe_hw* hw);

// ---- Function table, registers, MSI-X and ALT RAM

// Fills the function table and the virtual-function slots by InitFlags.
void _OxlQfeInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32 initFlags);
OXL_DEVICE_FAMILY _OxlQfeGetAdapterFamily(OXL_ADAPTER_HANDLE adapter);
void* _OxlQfeGetRegisterSetAddress(OXL_ADAPTER_HANDLE adapter, OXL_PHYSICAL_ADDRESS* physical);
// 1 for NULL; "Invalid MAC register" for an offset whose 32 bits would not
// lie inside the 32 MiB window.
OXL_STATUS _OxlQfeReadMacRegister32(OXL_ADAPTER_HANDLE adapter, OXL_REGISTER offset, UINT32* value);
OXL_STATUS _OxlQfeWriteMacRegister32(OXL_ADAPTER_HANDLE adapter, OXL_REGISTER offset, UINT32 value);
// "Feature not enabled in HW" without an MSI-X window; 1 for NULL or a dword
// beyond the window.
OXL_STATUS _OxlQfeReadMsixMemory32(OXL_ADAPTER_HANDLE adapter, UINT32 dwordOffset, UINT32* value);
OXL_STATUS _OxlQfeWriteMsixMemory32(OXL_ADAPTER_HANDLE adapter, UINT32 dwordOffset, UINT32 value);
UINT32 _OxlQfeGetMsixMemorySize(OXL_ADAPTER_HANDLE adapter);
UINT32 _OxlQfeGetAdapterMsiXInterruptMask(OXL_ADAPTER_HANDLE adapter);
OXL_STATUS _OxlQfeGetPhyId(OXL_ADAPTER_HANDLE adapter, UINT32* phyId);
OXL_STATUS _OxlQfeGetAltRamSize(OXL_ADAPTER_HANDLE adapter, UINT32* size);
// "AltRAM read failed" / "AltRAM write failed" when the firmware refuses.
OXL_STATUS _OxlQfeReadAltRam32(OXL_ADAPTER_HANDLE adapter, UINT32 address, UINT32* value);
OXL_STATUS _OxlQfeWriteAltRam32(OXL_ADAPTER_HANDLE adapter, UINT32 address, UINT32 value);
OXL_STATUS _OxlQfeReadAltRam(OXL_ADAPTER_HANDLE adapter, UINT32 address, UINT32 dwordCount, UINT32* buffer);
OXL_STATUS _OxlQfeWriteAltRam(OXL_ADAPTER_HANDLE adapter, UINT32 address, UINT32 dwordCount, UINT32* buffer);
// "FW:%d.%d API:%d.%d", or "" and "Admin Queue command failed".
OXL_STATUS _OxlQfeGetFirmwareVersion(OXL_ADAPTER_HANDLE adapter, CHAR* text);
UINT32 _OxlQfeGetQueueGlobalIndex(OXL_ADAPTER_HANDLE adapter, UINT32 queue);
UINT32 _OxlQfeGetLanPort(OXL_ADAPTER_HANDLE adapter);
OXL_FLASH_MODE _OxlQfeGetFlashProgrammingMode(OXL_ADAPTER_HANDLE adapter);

enum OXL_QFE_HMC_SD_ENTRY_TYPE : UINT32 {
  OXL_QFE_HMC_SD_ENTRY_TYPE_INVALID = 0,
  OXL_QFE_HMC_SD_ENTRY_TYPE_DIRECT = 1,
  OXL_QFE_HMC_SD_ENTRY_TYPE_PAGED = 2,
};

struct OXL_QFE_HMC_ENTRY {
  void* Buffer;
  UINT32 SdIndex;
  UINT32 PdIndex;
  UINT32 SdTableSize;
  OXL_QFE_HMC_SD_ENTRY_TYPE EntryType;
  UINT32 BufferSize;
  UINT64 EntrySize;
  UINT32 BufferOffset;
  UINT32 ReferenceCount;
  BOOLEAN EntryValid;
};

// One backing page of the host memory cache copied into entry->Buffer.
//   0 (EntryValid FALSE when the page is not marked valid); 1 for NULL
//   "HMC is not initialized", "Requested HMC page is not allocated",
//   "Requested HMC page is not marked valid" (indexes out of range),
//   "Not enough space" (the buffer is not larger than the page),
//   "Not Implemented" (an SD of an unknown type)
OXL_STATUS _OxlQfeGetBackingPage(OXL_ADAPTER_HANDLE adapter, UINT32 sdIndex, UINT32 pdIndex,
                                 OXL_QFE_HMC_ENTRY* entry);

// ---- Admin-queue passthrough (slots 8 to 12)

OXL_STATUS _OxlQfeInitializeAdminQ(OXL_ADAPTER_HANDLE adapter, UINT32 entries);
OXL_STATUS _OxlQfeShutdownAdminQ(OXL_ADAPTER_HANDLE adapter);
OXL_STATUS _OxlQfeSendAdminQCmd(OXL_ADAPTER_HANDLE adapter, UINT8* desc, UINT32 descSize, UINT8* buffer,
                                UINT32 bufferSize, BOOLEAN postpone);
OXL_STATUS _OxlQfeClearSendAdminQ(OXL_ADAPTER_HANDLE adapter);
OXL_STATUS _OxlQfeReceiveAdminQCmd(OXL_ADAPTER_HANDLE adapter, UINT8* desc, UINT32 descSize, UINT8* buffer,
                                   UINT32 bufferSize, UINT32* pending);
