// Module 2's own code over the zorb layer: the family block, bring-up,
// start, stop, reset and release, the register paths (memory window and
// port window), PHY, EEPROM and flash slots, the FIFO window, link
// operations, the function-table fill, and the test path: one transmit and
// one receive ring of 16-byte descriptors, each owning a DMA buffer, and the
// two statistics records.
//
// Unless its line says otherwise an operation takes the adapter handle
// first and answers an invalid one with "Adapter handle is invalid"
// (0x2001) and a NULL output with 1.
#pragma once

#include "oxl/adapters/module2/zorb/zorb_hw.h"
#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_descriptors.h"

// Library MAC type of the family's one model.
inline constexpr OXL_MAC_TYPE OXL_MAC_TYPE_ZORB_QZMA = 0x20001;
inline constexpr OXL_DEVICE_FAMILY OXL_ZORB_FAMILY = 2;

// Init flags the module acts on.
inline constexpr UINT32 ZXM_INIT_PORT_MODE = 1u << 1;        // registers through the port window
inline constexpr UINT32 ZXM_INIT_COMMAND_REGISTER = 1u << 27;  // decoding on, PCI dword 0x39 set up
inline constexpr UINT32 ZXM_INIT_EEPROM_SIZE_29 = 1u << 29;
inline constexpr UINT32 ZXM_INIT_MAP_FLASH = 1u << 30;
inline constexpr UINT32 ZXM_INIT_RESOURCES = 1u << 31;  // start brings the hardware and the rings up

inline constexpr UINT32 ZXM_REGISTER_WINDOW = 0x20000;
inline constexpr UINT32 ZXM_LAST_REGISTER = ZXM_REGISTER_WINDOW - 4;
inline constexpr UINT32 ZXM_FIFO_SIZE = 0x48000;
inline constexpr UINT32 ZXM_DEFAULT_DESCRIPTORS = 64;
inline constexpr UINT32 ZXM_MAX_BUFFER = 16384;
inline constexpr UINT32 ZXM_REGISTER_STATS = 60;
inline constexpr UINT32 ZXM_STATS = 42;

// Descriptor command dwords: report status, type 1 (data), with or without
// end of packet; bits 19:0 take the length.
inline constexpr UINT32 ZXM_TX_DATA_EOP = 0x09100000;
inline constexpr UINT32 ZXM_TX_DATA = 0x08100000;

struct ZORB_TX_CONTROL_STRUCT {
  OXL_PHYSICAL_ADDRESS TxDescPhysical;
  OXL_GENERIC_DESCRIPTOR* TxDescVirtual;
  UINT32 TxDescCount;
  UINT32 TxOldestUsedDesc;
  UINT32 TxNextAvailDesc;  // next descriptor to fill; mirrors the tail register
  UINT32 TxNumDescAvail;   // the free count last seen
  OXL_PHYSICAL_ADDRESS* TxBuffersPhysical;
  UINT8** TxBuffersVirtual;
  UINT32 TxBuffersCount;
};

struct ZORB_RX_CONTROL_STRUCT {
  OXL_PHYSICAL_ADDRESS RxDescPhysical;
  OXL_GENERIC_DESCRIPTOR* RxDescVirtual;
  UINT32 RxDescCount;
  UINT32 RxDescTailIndex;  // next descriptor to examine
  UINT32 RxDescDoneCount;  // the pending count last seen
  OXL_PHYSICAL_ADDRESS* RxBuffersPhysical;
  UINT8** RxBuffersVirtual;
  UINT32 RxNumBuffers;
};

// The family block behind the record's AdapterInterface.
struct OXL_ZORB_INTERFACE {
  zorb_hw Shared;
  ZORB_TX_CONTROL_STRUCT TxControl;
  ZORB_RX_CONTROL_STRUCT RxControl;
  UINT64 RegisterStats[ZXM_REGISTER_STATS];  // one total per 32-bit register
  UINT64 Stats[ZXM_STATS];                   // register pairs combined
};
static_assert(sizeof(OXL_ZORB_INTERFACE::RegisterStats) == 480);
static_assert(sizeof(OXL_ZORB_INTERFACE::Stats) == 336);

// The family block and its hardware state; NULL for a NULL handle or none.
OXL_ZORB_INTERFACE* _OxlZxmInterface(OXL_ADAPTER_HANDLE handle);
zorb_hw* _OxlZxmShared(OXL_ADAPTER_HANDLE handle);
// Runs `work` with the layer's stopped flag lifted, then puts the flag back:
// the layer refuses work on a stopped adapter that the module does anyway.
template <typename Work>
void _OxlZxmWithLayerRunning(zorb_hw* hw, Work work) {
  const BOOLEAN stopped = hw->adapter_stopped;
  hw->adapter_stopped = FALSE;
  work();
  hw->adapter_stopped = stopped;
}
// The bytes of each descriptor's DMA buffer: 16 KiB, or the library's
// largest allocation when that is smaller.
UINT32 _OxlZxmBufferSize();

// ---- Lifecycle

// Allocates the family block, maps the registers (and with init flag 30
// the flash), fills the table. 1 for a NULL handle pointer or device
// record; "Adapter handle is invalid" for a NULL record; "Resource
// allocation failed"; "Adapter initialization failed" for another device or
// no register mapping. Every failure frees and unmaps what it made.
OXL_STATUS _OxlZxmInitializeAdapter(OXL_DEVICE_LOCATION location, void* device, OXL_ADAPTER_HANDLE* handle,
                                    UINT32 initFlags);
// The 77 slots; mode bit 1 selects the port-window register accessors.
void _OxlZxmInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32 mode);
// With init flag 31: the hardware initialised once, both rings allocated
// and programmed, the transmit/receive defaults written. 0 (also at once
// while running, and without the flag); "Adapter initialization failed"
// when the hardware initialisation fails; a ring's failure, the adapter
// left stopped so that the next start tries again.
OXL_STATUS OxlZxmStartAdapter(OXL_ADAPTER_HANDLE handle);
// Interrupts, transmit and receive off through the public operations; 0.
OXL_STATUS OxlZxmStopAdapter(OXL_ADAPTER_HANDLE handle);
// Stop, default link settings, start with a new hardware initialisation:
// the start's status.
OXL_STATUS OxlZxmResetAdapter(OXL_ADAPTER_HANDLE handle);
// Stops (init flag 31), frees the rings, unmaps, frees the block: 0.
OXL_STATUS OxlZxmReleaseAdapter(OXL_ADAPTER_HANDLE handle);
// Refills the table for the register mode (port: the port window): 0.
OXL_STATUS _OxlZxmSetIoMode(OXL_ADAPTER_HANDLE handle, OXL_IO_MODE registerMode, OXL_IO_MODE flashMode);
OXL_DEVICE_FAMILY _OxlZxmGetAdapterFamily(OXL_ADAPTER_HANDLE handle);
// Fiber.
OXL_MEDIA_TYPE _OxlZxmGetMediaType(OXL_ADAPTER_HANDLE handle);
// The LED on or off, with adapter_stopped cleared for the call: 0.
OXL_STATUS OxlZxmToggleAdapterLed(OXL_ADAPTER_HANDLE handle, BOOLEAN on);

// ---- Registers

// The mapped window and its physical address; NULL (0) for an invalid handle.
void* OxlZxmGetRegisterSetAddress(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical);
// The I/O base; 0 for an invalid handle.
PORT_ADDR OxlZxmGetRegisterSetIoAddress(OXL_ADAPTER_HANDLE handle);
// "Invalid MAC register" for an offset whose dword would leave the window
// (above 0x1FFFC).
OXL_STATUS OxlZxmReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
OXL_STATUS OxlZxmWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);
// The offset to the port at the I/O base, the data at base + 4: "Invalid
// MAC register" as above; "IO Failure" without an I/O base; a port write's
// failure.
OXL_STATUS OxlZxmReadMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
OXL_STATUS OxlZxmWriteMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);
// 1 sets all interrupt masks, 0 clears them, other values nothing: 0.
OXL_STATUS OxlZxmSetInterrupts(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// The unit's enable bit: 0.
OXL_STATUS OxlZxmSetReceiveUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS OxlZxmSetTransmitUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlZxmSetStoreBadPacket(OXL_ADAPTER_HANDLE handle, BOOLEAN store);

// ---- PHY

// Clause-45 access at port 0 of the MDIO device Shared.phy_addr; 1 for a
// register above 0xFFFF; "Timeout Error" (nothing read) for a cycle that
// stays busy.
OXL_STATUS OxlZxmReadPhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value);
OXL_STATUS OxlZxmWritePhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value);
// Devices 1, 3 and 4 only: 0, else 1 with the device kept.
OXL_STATUS _OxlZxmSetPhyDevice(OXL_ADAPTER_HANDLE handle, UINT32 device);
// The MDIO device; 0xFFFFFFFF for an invalid handle.
UINT32 OxlZxmGetPhyAddress(OXL_ADAPTER_HANDLE handle);
// Shared.phy_id (never set: 0); 1 for an invalid handle.
OXL_STATUS OxlZxmGetPhyId(OXL_ADAPTER_HANDLE handle, UINT32* id);

// ---- Link

// Size 28, auto-negotiation on, no flow control, 10 gigabit full, forced
// 0xFFFF, no loopback.
void _OxlZxmSetDefaultLinkSettings(OXL_LINK_SETTINGS* settings);
void _OxlZxmMapLinkSettingsToShared(OXL_ADAPTER_HANDLE handle);
void _OxlZxmMapSharedToLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings);
// Flow control and loopback from the settings (when given), then the link
// state: 0; "Adapter has no link"; 1 when the settings' loopback mode is
// refused (the link being up).
OXL_STATUS OxlZxmResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state);
// The layer's link check, then the status register: 0.
OXL_STATUS OxlZxmGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state);
OXL_STATUS OxlZxmGetLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings);
// 10 gigabit full duplex.
OXL_STATUS _OxlZxmGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities);
// The interrupt cause's link-change bit; FALSE for an invalid handle.
BOOLEAN OxlZxmHasLinkChanged(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlZxmGetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32* pauseTime);
// Kept for the next flow-control set-up: 0.
OXL_STATUS OxlZxmSetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32 pauseTime);

// ---- EEPROM

// 64 words.
OXL_STATUS OxlZxmGetEepromSize(OXL_ADAPTER_HANDLE handle, UINT32* words);
// "EEPROM index is bad or out of range" from word 64 on; a write the part
// did not finish: "EEPROM write failure".
OXL_STATUS OxlZxmReadEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 word, UINT16* value);
OXL_STATUS OxlZxmWriteEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 word, UINT16 value);
// 0xBABA minus the sum of words 0-62: 0, or the first failed read's status.
OXL_STATUS OxlZxmCalculateEepromChecksum(OXL_ADAPTER_HANDLE handle, UINT16* checksum);
// Word 63 rewritten: 0, or "EEPROM write failure".
OXL_STATUS OxlZxmUpdateEepromChecksum(OXL_ADAPTER_HANDLE handle);
// Words from 0 (writeMac) or 3 up to the smaller of 64 and imageWords, only
// those that differ from `current` when it is given, then the checksum:
// "EEPROM image is bad" for a NULL image; the first failed write's status;
// else OxlUpdateEepromChecksumAndCrc's.
OXL_STATUS OxlZxmWriteEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                  UINT16* current);
// The cached image's address: "EEPROM image is bad" when the image is not
// valid (nothing copied).
OXL_STATUS OxlZxmReadAdapterMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* address);

// ---- Flash

// The mapped window and its physical address: "Flash does not exist"
// without a flash id, address or mapping.
OXL_STATUS OxlZxmGetFlashAddress(OXL_ADAPTER_HANDLE handle, void** mapped, OXL_PHYSICAL_ADDRESS* physical);
OXL_STATUS _OxlZxmEnableFlashWrites(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlZxmDisableFlashWrites(OXL_ADAPTER_HANDLE handle);
// The chip's id and size through a small mapping: 0, or "Flash does not
// exist" without a flash address (memory resource 1).
OXL_STATUS _OxlZxmDetectFlash(OXL_ADAPTER_HANDLE handle);
// Detection, then the window mapped at the smaller of the chip's size and
// the size EEPROM word 15 gives (64 KiB when the checksum fails): 0 (also
// for a chip of unknown size, which is not mapped), detection's failure or
// the mapping's.
OXL_STATUS _OxlZxmMapAndIdFlash(OXL_ADAPTER_HANDLE handle);

// ---- FIFO window

UINT32 OxlZxmGetFifoSize(OXL_ADAPTER_HANDLE handle);
// Receive FIFO dwords 0x0-0x10000, transmit 0x10000-0x12000.
OXL_STATUS _OxlZxmGetFifoRange(OXL_ADAPTER_HANDLE handle, OXL_FIFO_TYPE type, UINT32* first, UINT32* end);
// The dword through the page register and window of its FIFO; 1 for an
// invalid handle, NULL or a dword at or past 0x12000.
OXL_STATUS _OxlZxmReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 dword, UINT32* value);

// ---- The rings

OXL_STATUS OxlZxmAcquireTxControlPointer(OXL_ADAPTER_HANDLE handle, ZORB_TX_CONTROL_STRUCT** control);
OXL_STATUS OxlZxmAcquireRxControlPointer(OXL_ADAPTER_HANDLE handle, ZORB_RX_CONTROL_STRUCT** control);
OXL_STATUS OxlZxmReleaseTxControlPointer(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlZxmReleaseRxControlPointer(OXL_ADAPTER_HANDLE handle);

// A ring of `count` descriptors (0 and 0xFFFFFFFF: 64; rounded up to 8)
// and a buffer for each: 0, or "Resource allocation failed" (a failed
// buffer frees the direction's resources). `resources` is not used.
OXL_STATUS OxlZxmAllocateTransmitResources(OXL_ADAPTER_HANDLE handle, UINT32 count, void* resources);
OXL_STATUS OxlZxmAllocateReceiveResources(OXL_ADAPTER_HANDLE handle, UINT32 count, void* resources);
// 0, also for an invalid handle.
OXL_STATUS OxlZxmFreeTransmitResources(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlZxmFreeReceiveResources(OXL_ADAPTER_HANDLE handle);
// Both rings programmed: every receive descriptor given to the hardware,
// every transmit descriptor clean: 0.
OXL_STATUS _OxlZxmSetupTxRxResources(OXL_ADAPTER_HANDLE handle);

// The caller's descriptor at the next free place, with the data in its
// buffer when it is a data descriptor (type bits 23:20 not 0): 0; 1 for a
// NULL descriptor; "Resource is unavailable" with fewer than three free
// descriptors or no buffer; "The packet size is too large for this
// adapter" for data longer than the buffer. The queue is not used.
OXL_STATUS _OxlZxmTransmitDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data,
                                                   UINT32 length, UINT32* flags, void* descriptor);
OXL_STATUS _OxlZxmTransmitDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* descriptor);
OXL_STATUS OxlZxmTransmitDescriptor(OXL_ADAPTER_HANDLE handle, void* descriptor);
OXL_STATUS OxlZxmTransmitDataAndDescriptor(OXL_ADAPTER_HANDLE handle, void* data, UINT32 length, UINT32* flags,
                                           void* descriptor);
// A data descriptor with end of packet unless bit 0 of *flags is clear.
OXL_STATUS _OxlZxmTransmitDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 length,
                                      UINT32* flags);
OXL_STATUS OxlZxmTransmitData(OXL_ADAPTER_HANDLE handle, void* data, UINT32 length, UINT32* flags);
// The same, then up to `timeout` polls 1 µs apart for its done bit:
// "Transmit packet timed out" when it does not show.
OXL_STATUS _OxlZxmTransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data,
                                                UINT32 length, UINT32 timeout, UINT32* flags);
OXL_STATUS OxlZxmTransmitDataAndConfirm(OXL_ADAPTER_HANDLE handle, void* data, UINT32 length, UINT32 timeout,
                                        UINT32* flags);
// The next received descriptor: its frame (at most *length bytes, the
// received length and the buffer) copied out, *length the bytes copied,
// *flags its end-of-packet bit, the descriptor given back: 0; "Resource is
// unavailable" when it is not done. *descriptor gets its 16 bytes either way.
OXL_STATUS _OxlZxmReceiveDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer,
                                                  UINT32* length, UINT32* flags, void* descriptor);
OXL_STATUS _OxlZxmReceiveDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32* length,
                                     UINT32* flags);
OXL_STATUS OxlZxmReceiveData(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32* length, UINT32* flags);
OXL_STATUS OxlZxmReceiveDataAndDescriptor(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32* length, UINT32* flags,
                                          void* descriptor);
// Free transmit descriptors: by their written-back state (resource method
// write-back) or from head and tail (none when either is outside the ring).
OXL_STATUS _OxlZxmGetTransmitResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
OXL_STATUS OxlZxmGetTransmitResourceCount(OXL_ADAPTER_HANDLE handle, UINT32* count);
// Done receive descriptors from the next to examine.
OXL_STATUS _OxlZxmGetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
OXL_STATUS OxlZxmGetReceiveResourceCount(OXL_ADAPTER_HANDLE handle, UINT32* count);
// Up to *count (lowered to the free count and the ring) packets of
// packetSize bytes taken from `data` in turn, starting over when the next
// would run past dataSize, into descriptors from the tail on; the tail is
// not moved. "Resource is unavailable" for a tail outside the ring; 1 for a
// packet larger than the data or a buffer.
OXL_STATUS _OxlZxmLoadPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 dataSize,
                              UINT32 packetSize, UINT32* count);
// Loads (with data) or takes what is loaded, then moves the tail by the
// count in one write (one fewer for a whole ring): 0; the load's failure;
// "Resource is unavailable" without a ring.
OXL_STATUS _OxlZxmTransmitPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 dataSize,
                                  UINT32 packetSize, UINT32* count);
// Copies of the control structures.
OXL_STATUS OxlZxmGetTxControlStructure(OXL_ADAPTER_HANDLE handle, void* buffer);
OXL_STATUS OxlZxmGetRxControlStructure(OXL_ADAPTER_HANDLE handle, void* buffer);
OXL_STATUS _OxlZxmGetTxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* count);
OXL_STATUS _OxlZxmGetRxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* count);

// ---- Statistics

// Every counter read into both records; then 336 bytes copy Stats, 480
// RegisterStats: 0; "Not enough space" for another size; 1 for a NULL
// buffer of one of those sizes.
OXL_STATUS OxlZxmGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size);
// The transmit and receive packet pairs: 0.
OXL_STATUS OxlZxmUpdateTxRxStatistics(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit, BOOLEAN receive);
// Stats entry 13 after reading it; 0 for an invalid handle.
UINT32 _OxlZxmGetHwStatFailures(OXL_ADAPTER_HANDLE handle);
// The MAC's counters cleared, running or not, both records zeroed: 0.
OXL_STATUS OxlZxmClearAdapterStatistics(OXL_ADAPTER_HANDLE handle);
