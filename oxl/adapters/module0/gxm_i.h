// Module 0's own state and operations: the private block at the head of
// which the hardware layer's state lives, the library MAC type of a gigabit
// adapter, the meaning of the init flags, the register path, the function
// table fill, the register, PHY and I/O access paths and the adapter's life
// from open to release.
//
// Unless a line says otherwise an operation answers an invalid handle with
// "Adapter handle is invalid" and a NULL output with 1.
#pragma once

#include "oxl/adapters/module0/gxm_txrx.h"
#include "oxl/adapters/module0/gxn/gxn_hw.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/device/oxl_adapter.h"

// ---- Library MAC types: a small number, no family bits (module 0 is family 0)
inline constexpr OXL_MAC_TYPE GXM_QAPC = 1;
inline constexpr OXL_MAC_TYPE GXM_QAPD = 3;
inline constexpr OXL_MAC_TYPE GXM_QAPE = 6;
inline constexpr OXL_MAC_TYPE GXM_QAPA = 7;
inline constexpr OXL_MAC_TYPE GXM_QAPF = 8;
inline constexpr OXL_MAC_TYPE GXM_QAPB = 11;
inline constexpr OXL_MAC_TYPE GXM_QAPH = 13;
inline constexpr OXL_MAC_TYPE GXM_QOMA = 20;
inline constexpr OXL_MAC_TYPE GXM_QOMC = 30;
inline constexpr OXL_MAC_TYPE GXM_QOMD = 31;
inline constexpr OXL_MAC_TYPE GXM_QOMF = 40;
inline constexpr OXL_MAC_TYPE GXM_QOXA = 50;
inline constexpr OXL_MAC_TYPE GXM_QOXB = 51;
inline constexpr OXL_MAC_TYPE GXM_QOXC = 52;
inline constexpr OXL_MAC_TYPE GXM_QOXD = 53;
inline constexpr OXL_MAC_TYPE GXM_QOXE = 54;
inline constexpr OXL_MAC_TYPE GXM_QOXF = 55;
inline constexpr OXL_MAC_TYPE GXM_CHIPSET_LAST = 56;  // 50-56: the chipset-integrated LAN
inline constexpr OXL_MAC_TYPE GXM_QEBA = 60;
inline constexpr OXL_MAC_TYPE GXM_QEBB = 62;
inline constexpr OXL_MAC_TYPE GXM_VF = 63;
inline constexpr OXL_MAC_TYPE GXM_QEBC = 64;
inline constexpr OXL_MAC_TYPE GXM_QEBD = 65;
inline constexpr OXL_MAC_TYPE GXM_QEBE = 67;
inline constexpr OXL_MAC_TYPE GXM_QEBF = 68;
inline constexpr OXL_MAC_TYPE GXM_QEBG = 69;

// The library MAC type of a hardware-layer MAC type; 0 for none.
OXL_MAC_TYPE _OxlGxmLibraryMacType(gxn_mac_type type);

// ---- Init flags as module 0 reads them
inline constexpr UINT32 GXM_INIT_PCI_CSR = 0x00000001;           // registers through the configuration window
inline constexpr UINT32 GXM_INIT_IO_WINDOW = 0x00000002;         // registers through the I/O port window
inline constexpr UINT32 GXM_INIT_VF_FLAGS = 0x000000FF;          // all a virtual function keeps
inline constexpr UINT32 GXM_INIT_HARDWARE = 0x7F000000;          // any of bits 24-30: initialise at start
inline constexpr UINT32 GXM_INIT_COMMAND_REGISTER = 0x08000000;
inline constexpr UINT32 GXM_INIT_FROM_OS_DRIVER = 0x10000000;
inline constexpr UINT32 GXM_INIT_NVM = 0x20000000;
inline constexpr UINT32 GXM_INIT_FLASH = 0x40000000;
inline constexpr UINT32 GXM_INIT_TXRX = 0x80000000;
// The fill's mode word adds the flash path.
inline constexpr UINT32 GXM_MODE_REGISTER_PATH = 0x00000003;
inline constexpr UINT32 GXM_MODE_FLASH_MEMORY = 0x00000004;
inline constexpr UINT32 GXM_MODE_FLASH_IO = 0x00000008;

// Module 0's log areas.
inline constexpr UINT32 GXM_DEBUG_INIT = 0x00000200;
inline constexpr UINT32 GXM_DEBUG_RELEASE = 0x00000400;
inline constexpr UINT32 GXM_DEBUG_RESET = 0x00000800;
inline constexpr UINT32 GXM_DEBUG_PAGED_PHY = 0x00000080;
inline constexpr UINT32 GXM_DEBUG_VIRTUAL = 0x00400000;

// Configuration-window dwords, as byte offsets (what the device layer's
// window access reads), and the enable bit.
inline constexpr OXL_REGISTER GXM_PCI_CSR_ADDRESS = 0x98;
inline constexpr OXL_REGISTER GXM_PCI_CSR_DATA = 0x9C;
inline constexpr UINT32 GXM_PCI_CSR_ENABLE = 0x80000000;

// The private block in the adapter record's AdapterInterface; its head is
// the hardware layer's state, so the block is handed to the layer as it is.
struct OXL_GXN_INTERFACE {
  gxn_hw Shared;
  UINT32 NumberOfTxQueues;
  UINT32 NumberOfRxQueues;
  UINT32 CurrentTxQueue;
  UINT32 CurrentRxQueue;
  GXN_TX_CONTROL_STRUCT* TxControl;  // NumberOfTxQueues records
  GXN_RX_CONTROL_STRUCT* RxControl;  // NumberOfRxQueues records
  OXL_LOOPBACK_MODE LoopbackMode;
  gxn_hw_stats HwStats;
  // Packet checks in a row that found no transmit timestamp under the
  // internal-SerDes erratum; one count per adapter.
  UINT32 NoTimeStampCounter;
  // A VF adapter's link-change answer: TRUE until first asked, per adapter.
  BOOLEAN VfLinkUp;
  // Type 68's flash set-up has chosen its flash routines; a refill keeps them.
  BOOLEAN FlashSlotsChosen;
};
static_assert(offsetof(OXL_GXN_INTERFACE, Shared) == 0);

// The private block and its hardware state of an adapter module 0 opened.
inline OXL_GXN_INTERFACE* _OxlGxmInterface(OXL_ADAPTER_HANDLE handle) {
  return static_cast<OXL_GXN_INTERFACE*>(handle->AdapterInterface);
}
inline gxn_hw* _OxlGxmHw(OXL_ADAPTER_HANDLE handle) { return &_OxlGxmInterface(handle)->Shared; }

// ---- Identity

// The platform vendor's id and a gigabit MAC type; FALSE for NULL.
BOOLEAN OxlIsTalmo1000Device(const PCI_DEVICE* header);
// The library MAC type for the header's ids (0: not a gigabit device), with
// the two aliased ids looked up as their partners. The ids go into `hw`
// when given, else into a scratch state freed again (0 when none can be had).
OXL_MAC_TYPE _OxlGxmGetMacIdFromPci(const PCI_DEVICE* header, gxn_hw* hw);
// OxlMacType from the record's PCI ids, through the private block's state:
// TRUE when it is a gigabit type.
BOOLEAN _OxlGxmSetMacIdFromPci(OXL_ADAPTER_STRUCTURE* adapter);
// TRUE for the family's four virtual-function ids.
BOOLEAN _OxlGxmIsVirtualFunction(UINT16 deviceId);

// ---- Register path and the configuration window

// Refills the function table for a register path (port: the I/O window,
// else memory) and a flash path (memory or port); the init flags stay, and
// so do the routines type 68's flash set-up chose. 0.
OXL_STATUS _OxlGxmSetIoMode(OXL_ADAPTER_HANDLE handle, OXL_IO_MODE registerMode, OXL_IO_MODE flashMode);
// The window's dwords and enable bit for the types that have one (54, 55,
// 56 and above 63): 0; "Resource is unavailable" for the others, nothing
// changed. The window's lock is the device layer's.
OXL_STATUS _OxlGxmConfigurePciCsr(OXL_ADAPTER_HANDLE handle);
// Whether registers answer through the window: configured, and the device
// status read through the current register slot neither fails nor reads 0
// or all ones.
BOOLEAN _OxlGxmIsPciCsrSupported(OXL_ADAPTER_HANDLE handle);
// NumberOfTxQueues and NumberOfRxQueues by MAC type (and, for 50 and 51
// with flag bit 31, by the PHY).
void _OxlGxmDetermineQueueCounts(OXL_ADAPTER_STRUCTURE* adapter, UINT32 flags);

// ---- The function table

// Points the slots the gigabit family offers at its operations, by MAC type
// and the mode word (register path in bits 0-1, flash through ports in bit
// 3, OTP slots with bit 29); slots the table does not name are kept.
void _OxlGxmInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32 mode);

// ---- Register, PHY and I/O access (function-table slots)

// One 32-bit access in the register mapping (type 1's map translated):
// "Invalid MAC register" above 0x1FFFC (a dword must fit the 128 KiB
// mapping), or 0x5800-0xFFFF below type 6.
OXL_STATUS OxlGxmReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
OXL_STATUS OxlGxmWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);
// Dword `index` of the mapped MSI-X table; nothing without a mapping. 0.
OXL_STATUS _OxlGxmReadMsixMemory32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value);
OXL_STATUS _OxlGxmWriteMsixMemory32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 value);
// Through the hardware layer's PHY slots: "Hardware Failure" when they fail.
OXL_STATUS OxlGxmReadPhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value);
OXL_STATUS OxlGxmWritePhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value);
// A paged register by the PHY's page scheme: 1 for a register the m88
// scheme has no page register for; else the target access's status.
OXL_STATUS _OxlGxmReadPhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16* value);
OXL_STATUS _OxlGxmWritePhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16 value);
// Whether writing *value to `reg` selects a page; the page number into *value.
BOOLEAN _OxlGxmExtractPhyPage(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT16* value);
// The chipset PHY's wake-up register memory (page 800, or 801 for the
// manageability page) between the PHY semaphore: the layer's result.
int32_t _OxlGxmAccessPhyWakeupRegMemory(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* data, BOOLEAN read,
                                        BOOLEAN manageabilityPage);
// mPHY registers (type 67): "mPHY reading failed" / "mPHY writing failed".
OXL_STATUS OxlGxmReadMphyRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
OXL_STATUS OxlGxmWriteMphyRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);
// The mPHY mode scripts: the first failing step's status.
OXL_STATUS _OxlGxmSetMphySapisMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmSetMphyGbeMode(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlGxmSetMphyLoopbackInSapisMode(OXL_ADAPTER_HANDLE handle);
// The PHY's parameters unless an id and a type are known.
void _OxlGxmDetectPhy(OXL_ADAPTER_STRUCTURE* adapter);
// The PHY's id after detection: 0; 1 for an invalid handle or NULL.
OXL_STATUS OxlGxmGetPhyId(OXL_ADAPTER_HANDLE handle, UINT32* id);
// The PHY's address after detection; 0xFFFFFFFF for an invalid handle or
// while no id is known.
UINT32 OxlGxmGetPhyAddress(OXL_ADAPTER_HANDLE handle);
// An address 0-31: 0; 1 (nothing changed) for another or an invalid handle.
OXL_STATUS _OxlGxmSetPhyAddress(OXL_ADAPTER_HANDLE handle, UINT32 address);
// SFP EEPROM bytes over I2CCMD: "SFP EEPROM access failed." on failure.
OXL_STATUS _OxlGxmReadI2CEeprom8(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8* value);
OXL_STATUS _OxlGxmWriteI2CEeprom8(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 value);
// The register mapping, its physical address into *physical (cleared
// first); NULL for an invalid handle.
void* OxlGxmGetRegisterSetAddress(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical);
// The port base; 0 for an invalid handle.
PORT_ADDR OxlGxmGetRegisterSetIoAddress(OXL_ADAPTER_HANDLE handle);
// The BARs at open: the first memory resource mapped (128 KiB) unless the
// caller's pointer is already set; the first I/O resource; the MSI-X table
// (type 31 and 60 up: the third memory resource, else the second) mapped.
// Mapping failures leave the pointers NULL.
void _OxlGxmGetMemoryAddress(OXL_ADAPTER_STRUCTURE* adapter, const OXL_DEVICE* device, void** mapped,
                             OXL_PHYSICAL_ADDRESS* physical);
void _OxlGxmGetIoAddress(OXL_ADAPTER_STRUCTURE* adapter, const OXL_DEVICE* device, PORT_ADDR* port);
void* _OxlGxmGetMsixAddress(OXL_ADAPTER_STRUCTURE* adapter, const OXL_DEVICE* device);
// The offset the oldest MAC keeps a register at.
UINT32 _OxlQapcTranslateMacRegister(OXL_ADAPTER_HANDLE handle, UINT32 reg);

// ---- Life of an adapter

// Opens the physical function into the record the handle holds; `device`
// is the function's OXL_DEVICE record (the slot's type is the device layer's).
//   0                                 open
//   1                                 NULL handle pointer or device; flag bits 0 and 1 together
//   "Adapter handle is invalid"       no record behind the handle
//   "Resource allocation failed"      the private block, a queue array or the register save block
//   "Adapter initialization failed"   not a gigabit MAC type; the configuration window does not answer
//   "PCI Device in D3 state"          type 55 not in D0
//   "Current PHY mode is not supported."  type 67 with its PHY in the refused mode
//   another status                    the chipset flash's identification failed
// A failure leaves nothing behind: no release follows it.
OXL_STATUS OxlGxmInitializeAdapter(OXL_DEVICE_LOCATION location, void* device, OXL_ADAPTER_HANDLE* handle,
                                   UINT32 initFlags);
// The hardware layer set up for the flags (the reduced path for one qomd id). 0.
OXL_STATUS _OxlGxmInitializeSharedCode(OXL_ADAPTER_STRUCTURE* adapter, UINT32 flags);
// Stop, then (with any of flag bits 24-30) the hardware initialisation and
// (with bit 31) the rings: 0, or the first failing step's status with the
// adapter left stopped. 0 at once when already started.
OXL_STATUS OxlGxmStartAdapter(OXL_ADAPTER_HANDLE handle);
// The rings of every queue allocated and set up (`setup`), as a start does:
// 0, or the failing step's status, logged in the starter's name.
OXL_STATUS _OxlGxmStartRings(OXL_ADAPTER_HANDLE handle, const char* starter,
                             OXL_STATUS (*setup)(OXL_ADAPTER_HANDLE handle));
// Units off, interrupts masked, stopped, then 500 ms: 0 or the first
// failing unit switch's status.
OXL_STATUS OxlGxmStopAdapter(OXL_ADAPTER_HANDLE handle);
// Stop, PHY reset, defaults, start: the start's status.
OXL_STATUS OxlGxmResetAdapter(OXL_ADAPTER_HANDLE handle);
// Everything the open and start made goes back: 0.
OXL_STATUS OxlGxmReleaseAdapter(OXL_ADAPTER_HANDLE handle);
// Address, bus, reset and the layer's hardware initialisation, once. TRUE.
BOOLEAN _OxlGxmInitHardware(OXL_ADAPTER_STRUCTURE* adapter);
// The MAC reset with its FIFO, driver-loaded and EEPROM steps: 0, or the
// first failing step's status.
OXL_STATUS _OxlGxmPerformHardwareReset(OXL_ADAPTER_STRUCTURE* adapter, BOOLEAN forceEepromReload);
// MaxPacketSize from the packet buffer's shares; the contiguous-allocation
// limit (at most 16367) is the result.
UINT32 _OxlGxmCalculateMaxPacketSize(OXL_ADAPTER_HANDLE handle);
// The packet buffer's receive share: 0 by MAC type, 1 the receive minimum, 2
// the receive maximum. 0.
OXL_STATUS _OxlGxmPartitionFifo(OXL_ADAPTER_HANDLE handle, UINT32 partitioning);
void _OxlGxmSetDriverLoadedBit(OXL_ADAPTER_HANDLE handle, BOOLEAN loaded);
// Unmask (TRUE) or mask (FALSE) every interrupt cause; other values do nothing. 0.
OXL_STATUS OxlGxmSetInterrupts(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// The offload defaults of each offload the adapter can do.
void _OxlGxmInitOffloadDefaults(OXL_ADAPTER_HANDLE handle);
// The PBA text. 1 for a NULL size; "N/A" where the part has none ("Not
// enough space" with *size 4 when the buffer holds less); "Not Implemented",
// "Not enough space" (*size 11) or "Failed to read EEPROM or EEPROM image."
// from the layer's reader.
OXL_STATUS _OxlGxmReadPartNumberString(OXL_ADAPTER_HANDLE handle, CHAR* buffer, UINT32* size);
