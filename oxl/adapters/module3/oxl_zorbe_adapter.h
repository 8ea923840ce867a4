// Module 3's adapter: the private record behind AdapterInterface, the
// bring-up of a physical function, the lifecycle slots, the three register
// paths (memory window, I/O ports, PCI configuration window) and the
// function-table fill.
//
// Statuses are the library's codes (oxl/os/oxl_status.h); 1 is a bad
// parameter.
#pragma once

#include "oxl/adapters/module3/zorbe/zorbe_type.h"
#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_descriptors.h"

// A layer code as the module's: 0 for success, "Not Implemented" for the
// layer's empty slot, "Hardware Failure" for any other failure.
OXL_STATUS _OxlZorbeLayerStatus(int32_t status);

// Init flags as module 3 reads them.
inline constexpr UINT32 ZORBE_INIT_PCI_CSR = 0x00000001;       // registers through the configuration window
inline constexpr UINT32 ZORBE_INIT_IO_PORTS = 0x00000002;      // registers through the I/O-port pair
inline constexpr UINT32 ZORBE_INIT_PHY_RESET_VETO = 0x00000010;
inline constexpr UINT32 ZORBE_INIT_COMMAND_REGISTER = 0x08000000;
inline constexpr UINT32 ZORBE_INIT_NVM_ACCESS = 0x20000000;    // qxc and qxd: turns on full bring-up too
inline constexpr UINT32 ZORBE_INIT_FULL = 0x40000000;          // write probe, flash mapping
inline constexpr UINT32 ZORBE_INIT_DRIVER = 0x80000000;        // driver-loaded bit, queues at start
// A virtual-function device id at an ordinary location keeps only these.
inline constexpr UINT32 ZORBE_INIT_VF_DEVICE_MASK = 0x000000FF;

// Register windows of the family.
inline constexpr UINT32 ZORBE_REGISTER_WINDOW = 0x20000;
inline constexpr UINT32 ZORBE_REGISTER_WINDOW_QXD = 0x40000;
inline constexpr UINT32 ZORBE_MSIX_WINDOW = 0x4000;
inline constexpr UINT32 ZORBE_MSIX_DWORDS = ZORBE_MSIX_WINDOW / 4;

// The configuration window: byte offsets of the address and data dwords.
inline constexpr UINT32 ZORBE_PCI_CSR_ADDRESS = 0x98;
inline constexpr UINT32 ZORBE_PCI_CSR_DATA = 0x9C;
inline constexpr UINT32 ZORBE_PCI_CSR_ENABLE = 0x80000000;

enum ZORBE_TX_FIFO_CONFIG : UINT32 {
  ZORBE_TX_SINGLE_FIFO = 0,
  ZORBE_TX_8_FIFO = 1,
  ZORBE_TX_4_FIFO = 2,
};

enum ZORBE_RX_FIFO_CONFIG : UINT32 {
  ZORBE_RX_SINGLE_FIFO = 0,
  ZORBE_RX_8_FIFO = 1,
  ZORBE_RX_4_FIFO = 2,
};

// One transmit queue.
struct ZORBE_TX_CONTROL_STRUCT {
  UINT64 TxDescPhysical;
  OXL_GENERIC_DESCRIPTOR* TxDescVirtual;
  UINT32 TxDescCount;
  UINT32 TxOldestUsedDesc;
  UINT32 TxNextAvailDesc;
  UINT32 TxNumDescAvail;
  UINT32 HeadOffset;
  UINT32 TailOffset;
  UINT64 TxHeadPhysical;
  UINT32* TxHeadVirtual;
  OXL_DESCRIPTOR_TYPE DescriptorType;
  UINT32* BufferIndex;  // the pool buffer each descriptor carries; 0xFFFFFFFF none
};

// One receive queue.
struct ZORBE_RX_CONTROL_STRUCT {
  UINT64 RxDescPhysical;
  OXL_GENERIC_DESCRIPTOR* RxDescVirtual;
  OXL_GENERIC_DESCRIPTOR* RxDescStored;
  UINT32 RxDescCount;
  UINT32 RxDescTailIndex;
  UINT32 RxDescDoneCount;
  UINT64* RxBuffersPhysical;
  UINT8** RxBuffersVirtual;
  UINT32 RxNumBuffers;
  UINT32 HeadOffset;
  UINT32 TailOffset;
  OXL_DESCRIPTOR_TYPE DescriptorType;
};

// The module's record of one adapter, allocated zeroed at bring-up and
// freed by the release (or by a bring-up that fails).
struct OXL_ZORBE_INTERFACE {
  zorbe_hw Shared;
  UINT32 NumberOfTxQueues;
  UINT32 NumberOfRxQueues;
  UINT32 CurrentTxQueue;
  UINT32 CurrentRxQueue;
  ZORBE_TX_FIFO_CONFIG TxFifoCfg;
  ZORBE_RX_FIFO_CONFIG RxFifoCfg;
  UINT32 TxFifoSize;
  UINT32 RxFifoSize;
  UINT32 TxDescriptorCacheSize;
  UINT32 RxDescriptorCacheSize;
  ZORBE_TX_CONTROL_STRUCT* TxControl;
  ZORBE_RX_CONTROL_STRUCT* RxControl;
  OXL_LOOPBACK_MODE LoopbackMode;
  zorbe_hw_stats HwStats;
};

// The module's record and its hw object; NULL when the handle has none.
OXL_ZORBE_INTERFACE* _OxlZorbeInterface(OXL_ADAPTER_HANDLE handle);
zorbe_hw* _OxlZorbeHw(OXL_ADAPTER_HANDLE handle);
// The register window of the adapter's MAC type.
UINT32 _OxlZorbeRegisterWindowSize(const OXL_ADAPTER_STRUCTURE* adapter);

// ---- Lifecycle slots

// The physical-function bring-up:
//   0                                 open
//   1                                 NULL handle pointer or device, or flag bits 0 and 1 together
//   "Adapter handle is invalid"       no adapter record
//   "Resource allocation failed"      the private record or a queue array
//   "Adapter initialization failed"   no work record for the MAC type, or no
//                                     register access (no mapping and no window)
// A failure frees and unmaps everything the bring-up made.
OXL_STATUS _OxlZorbeInitializeAdapter(OXL_DEVICE_LOCATION location, void* device, OXL_ADAPTER_HANDLE* handle,
                                      UINT32 initFlags);
// Frees and unmaps what the bring-up made (stopping and resetting first in
// driver mode); 0.
OXL_STATUS _OxlZorbeReleaseAdapter(OXL_ADAPTER_HANDLE handle);
// Runs the hardware start once while the adapter is stopped: 0, the start's
// failure ("Not Implemented" for a start this generation does not offer,
// "Hardware Failure" otherwise), or the queue set-up's in driver mode;
// "Adapter handle is invalid".
OXL_STATUS _OxlZorbeStartAdapter(OXL_ADAPTER_HANDLE handle);
// 0 after the hardware stop; "Adapter handle is invalid".
OXL_STATUS _OxlZorbeStopAdapter(OXL_ADAPTER_HANDLE handle);
// Back to the opened defaults, then the library start: its status;
// "Adapter handle is invalid".
OXL_STATUS _OxlZorbeResetAdapter(OXL_ADAPTER_HANDLE handle);
// 0, touching nothing.
OXL_STATUS _OxlZorbeVfResetAdapter(OXL_ADAPTER_HANDLE handle);
// Port register mode installs the I/O-port pair, any other the memory pair;
// then "Not Implemented" for a port flash mode, else 0. "Not Implemented"
// for a NULL handle.
OXL_STATUS _OxlZorbeSetIoMode(OXL_ADAPTER_HANDLE handle, OXL_IO_MODE ioMode, OXL_IO_MODE flashMode);

// ---- Register slots

// 32-bit accesses that must lie inside the register window:
//   0; 1 for a NULL value; "Invalid MAC register" (nothing accessed) for an
//   offset whose four bytes pass the window; "IO Failure" when nothing
//   reaches the registers (no mapping, no I/O port).
OXL_STATUS _OxlZorbeReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
OXL_STATUS _OxlZorbeWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);
OXL_STATUS _OxlZorbeReadMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
OXL_STATUS _OxlZorbeWriteMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);
// Dword `index` of the MSI-X table: 0 (nothing done without a mapped
// table); 1 for an index past the table or a NULL value.
OXL_STATUS _OxlZorbeReadMsixMemory32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value);
OXL_STATUS _OxlZorbeWriteMsixMemory32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 value);
// 0x4000.
UINT32 _OxlZorbeGetMsixMemorySize(OXL_ADAPTER_HANDLE handle);
// The mapped register window, its physical address into *physical when given.
void* _OxlZorbeGetRegisterSetAddress(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical);
PORT_ADDR _OxlZorbeGetRegisterSetIoAddress(OXL_ADAPTER_HANDLE handle);
// 3.
OXL_DEVICE_FAMILY _OxlZorbeGetAdapterFamily(OXL_ADAPTER_HANDLE handle);
// The configuration window's offsets and enable mask (the lock is the
// device layer's): 0; "Resource is unavailable" for qxb and older.
OXL_STATUS _OxlZorbeConfigurePciCsr(OXL_ADAPTER_HANDLE handle);
// Configures the window and reads two NVM words through it: TRUE when both
// reads complete.
BOOLEAN _OxlZorbeIsPciCsrSupported(OXL_ADAPTER_HANDLE handle);

// ---- Bring-up helpers

// The first memory resource, mapped with the register window's length
// unless *mapped is set or the resource is absent.
OXL_PHYSICAL_ADDRESS _OxlZorbeGetMemoryAddress(OXL_ADAPTER_STRUCTURE* adapter, OXL_DEVICE* device, void** mapped,
                                               OXL_PHYSICAL_ADDRESS* physical);
// Maps the MSI-X table's resource into MsixAddress (unmapped when absent).
void* _OxlZorbeGetMsixAddress(OXL_ADAPTER_STRUCTURE* adapter, OXL_DEVICE* device);
// The first I/O resource, cut to 16 bits.
PORT_ADDR _OxlZorbeGetIoAddress(OXL_ADAPTER_STRUCTURE* adapter, OXL_DEVICE* device);
// FlashAddress from the device (qxa) or the BAR control register: 0, or
// "Flash does not exist" with FlashAddress 0.
OXL_STATUS _OxlZorbeStoreFlashAddress(OXL_ADAPTER_STRUCTURE* adapter, OXL_DEVICE* device);
// Register 0x18 bit 28.
void _OxlZorbeSetDriverLoadedBit(OXL_ADAPTER_HANDLE handle, BOOLEAN loaded);
// The pool's buffers free again and no descriptor holding one; 0.
OXL_STATUS _OxlZorbeResetAllTransmitBuffers(OXL_ADAPTER_HANDLE handle);

// ---- Function table

// Fills the adapter's table for its MAC type, revision, device and the
// access mode flags & 3.
void _OxlZorbeInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32 flags);
