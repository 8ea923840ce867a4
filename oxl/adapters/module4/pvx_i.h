// Module 4's family block, its queue contexts and every operation of the
// module: the core (registers, life cycle, link, statistics), the EEPROM
// and PHY, the control queues and completion polling, and the flash engine
// and transmit/receive test path. Slot operations take the adapter handle
// the device layer tested; statuses are OXL_STATUS codes.
#pragma once

#include "oxl/adapters/module4/pvx_hw.h"
#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"
#include "oxl/device/oxl_forward.h"

// The family's library MAC type (family 4, model 1).
inline constexpr OXL_MAC_TYPE OXL_MAC_TYPE_PVX = 0x40001;
inline constexpr OXL_DEVICE_FAMILY OXL_PVX_FAMILY = 4;

// Init flags the module acts on.
inline constexpr UINT32 PVX_INIT_CREATE_QUEUES = 0x80000000;  // cleared for a blank NVM
inline constexpr UINT32 PVX_INIT_MAP_FLASH = 0x40000000;
inline constexpr UINT32 PVX_INIT_PHY = 0x20000000;
inline constexpr UINT32 PVX_INIT_COMMAND_REGISTER = 0x08000000;

// The NIC queue pair's id (and its CQ's) on port 0 and on any other port.
inline constexpr UINT32 PVX_NIC_START_QUEUE_PORT0 = 16;
inline constexpr UINT32 PVX_NIC_START_QUEUE_OTHER = 18;

// Transmit and receive resources by default.
inline constexpr UINT32 PVX_DEFAULT_TX_BUFFERS = 32;
inline constexpr UINT32 PVX_DEFAULT_TX_INDEX_ENTRIES = 64;
inline constexpr UINT32 PVX_DEFAULT_RX_BUFFERS = 32;
inline constexpr UINT32 PVX_RX_POSTED_AT_START = 30;
inline constexpr UINT32 PVX_DEFAULT_AMOUNT = 0xFFFFFFFF;  // as 0: the default

// Debug masks of the module's lines.
inline constexpr UINT32 PVX_DEBUG_PHY_IDENTIFY = 0x200;
inline constexpr UINT32 PVX_DEBUG_PHY_RESET = 0x800;
inline constexpr UINT32 PVX_DEBUG_QUEUES = 0x100000;
inline constexpr UINT32 PVX_DEBUG_RX_BUFFERS = 0x200000;

struct PVX_SW_CQ_CONTEXT;
struct PVX_SW_CEQ_CONTEXT;

// One work ring in host DMA memory.
struct PVX_SW_WQ_CONTEXT {
  void* BaseVirtual;
  UINT64 BasePhysical;
  UINT32 Size;  // WQEs
  UINT32 Head;  // receive ring: the next slot handed to the controller
  UINT32 Tail;
  PVX_SW_CQ_CONTEXT* CQPtr;
};

struct PVX_SW_QP_CONTEXT {
  UINT32 UnackedSqWqes;
  UINT32 HeadUnackedSqWqe;
  PVX_SW_WQ_CONTEXT SQ;
  UINT32* TxBufferIndex;  // the pool buffer of each send slot
  UINT32 TxBufferIndexEntries;
  PVX_SW_WQ_CONTEXT RQ;
  UINT64* RxBuffersPhysical;
  void** RxBuffersVirtual;
  UINT32 RxNumBuffers;
  UINT32 QpId;
  UINT32 PciFunc;
  BOOLEAN ReceiveDataPending;
  void* QpContext;  // pvx_nic_qp_context in DMA memory
  UINT64 QpCtxPhysicalAddress;
};

struct PVX_SW_CQ_CONTEXT {
  PVX_SW_CEQ_CONTEXT* Ceq;
  void* BaseVirt;
  UINT64 BasePhysical;
  UINT32 Size;  // entries
  UINT32 Head;
  UINT32 Tail;
  UINT32 Select;
  UINT32 Id;
  BOOLEAN CheckOverflow;
  void* CompletionCtx;  // pvx_cq_context in DMA memory; its address is the cookie
};

struct PVX_SW_CEQ_CONTEXT {
  void* BaseVirt;
  UINT64 BasePhysical;
  UINT32 Size;
  UINT32 Tail;
  void* CeqContext;  // pvx_ceq_context in DMA memory
};

// The family block behind the adapter record's AdapterInterface.
struct OXL_PVX_INTERFACE {
  pvx_hw Hw;
  UINT32 SwWordOffset;
  UINT32 NumberOfTxQueues;
  UINT32 NumberOfRxQueues;
  UINT32 CurrentTxQueue;
  UINT32 CurrentRxQueue;
  UINT32 TxFifoSize;
  UINT32 RxFifoSize;
  OXL_LOOPBACK_MODE LoopbackMode;
  PVX_SW_QP_CONTEXT* QpSwContext;
  PVX_SW_CQ_CONTEXT* CqSwContext;  // [0] control CQ, [1] NIC CQ
  PVX_SW_CEQ_CONTEXT* CeqSwContext;
  void* CqpContext;  // pvx_control_qp_context in DMA memory
  OXL_PHYSICAL_ADDRESS CqpContextPhysical;
  void* CqpBaseVirtual;
  OXL_PHYSICAL_ADDRESS CqpBasePhysical;
  UINT32 Cqptail;
  pvx_hw_stats HwStats;
};

// Shared by every adapter of the family: the link last reported by
// HasLinkChanged, and whether PHY loopback was last applied to a holvi-KR PHY.
extern BOOLEAN GoodLink;
extern BOOLEAN LastPhyLoopback;

// The family block of an open adapter.
inline OXL_PVX_INTERFACE* _OxlPvxInterface(OXL_ADAPTER_HANDLE handle) {
  return static_cast<OXL_PVX_INTERFACE*>(handle->AdapterInterface);
}
inline pvx_hw* _OxlPvxHw(OXL_ADAPTER_HANDLE handle) { return &_OxlPvxInterface(handle)->Hw; }
// The port's NIC queue id: 16 on port 0, 18 on any other.
UINT32 _OxlPvxNicStartQueue(OXL_ADAPTER_HANDLE handle);

// ---- Core (pvx_i.cpp)

// 0x40001 for the family's vendor and one of its two device ids, else 0.
OXL_MAC_TYPE _OxlPvxGetMacTypeFromVendorInfo(const OXL_ADAPTER_VENDOR_INFO* info);
BOOLEAN _OxlPvxSetMacTypeFromPci(OXL_ADAPTER_STRUCTURE* adapter);
OXL_DEVICE_FAMILY _OxlPvxGetAdapterFamily(OXL_ADAPTER_HANDLE handle);
// The mapped window; its physical address into *physical when given.
void* _OxlPvxGetRegisterSetAddress(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical);
// Direct window access: "Invalid MAC register" for an offset above 4092
// (a dword there would run past the window); 1 for a NULL value.
OXL_STATUS _OxlPvxReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
OXL_STATUS _OxlPvxWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);
// The pair of an indexed register: 0 for the MDIO command, the port otherwise.
UINT32 _OxlPvxGetRegIndex(OXL_ADAPTER_HANDLE handle, UINT32 reg);
// Index then data through the register's pair: 0; 1 for a NULL value.
OXL_STATUS _OxlPvxReadIndexedMacRegister32(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT32* value);
OXL_STATUS _OxlPvxWriteIndexedMacRegister32(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT32 value);
// The indexed register's value (0 when the read fails).
UINT32 _OxlPvxReadIndexed(OXL_ADAPTER_HANDLE handle, UINT32 reg);
OXL_MEDIA_TYPE _OxlPvxGetMediaType(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities);
OXL_STATUS _OxlPvxGetLoopbackMode(OXL_ADAPTER_HANDLE handle, OXL_LOOPBACK_MODE* mode);
// 0; the record says no link unless the link tests pass.
OXL_STATUS _OxlPvxGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state);
BOOLEAN _OxlPvxHasLinkChanged(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxGetLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings);
OXL_STATUS _OxlPvxResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state);
BOOLEAN _OxlPvxSetLoopbackMode(OXL_ADAPTER_STRUCTURE* adapter, OXL_LINK_SETTINGS* settings);
// The SW section's address, byte 5 plus the port: the signature check's status.
OXL_STATUS _OxlPvxReadAdapterMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* address);
// "Not enough space" under 152 bytes.
OXL_STATUS _OxlPvxGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size);
OXL_STATUS _OxlPvxClearAdapterStatistics(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxInitializeAdapter(OXL_DEVICE_LOCATION location, void* device, OXL_ADAPTER_HANDLE* handle,
                                    UINT32 initFlags);
OXL_STATUS _OxlPvxStartAdapter(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxStopAdapter(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxResetAdapter(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxReleaseAdapter(OXL_ADAPTER_HANDLE handle);
void _OxlPvxGetMemoryAddress(OXL_ADAPTER_STRUCTURE* adapter, OXL_DEVICE* device);
void* _OxlPvxGetMsixAddress();
void _OxlPvxResetHw(OXL_ADAPTER_HANDLE handle);
void _OxlPvxMacInitScriptPreQueueCreation(OXL_ADAPTER_HANDLE handle);
void _OxlPvxMacInitScript(OXL_ADAPTER_HANDLE handle);
void _OxlPvxSetupDefaultLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings);
void _OxlPvxInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32 mode);
// Operations no slot installs.
UINT32 _OxlPvxCalculateMaxPacketSize(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxConfirmTransmit(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxTransmitDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* descriptor);
OXL_STATUS _OxlPvxTransmitDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 size,
                                                   UINT32* flags, void* descriptor);

// ---- EEPROM (pvx_eeprom.cpp)

OXL_STATUS _OxlPvxInitializeEepromInfo(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxGetEepromSize(OXL_ADAPTER_HANDLE handle, UINT32* words);
// The section's word offset (1 FW ... 5 FN), 0 for any other.
UINT16 _OxlPvxGetEepromSectionStartOffset(OXL_ADAPTER_HANDLE handle, UINT32 section);
// "EEPROM index is bad or out of range" at or beyond 1024 words; "Timeout
// Error" when the command bit does not clear.
OXL_STATUS _OxlPvxReadEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value);
OXL_STATUS _OxlPvxWriteEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value);
// 0, or "EEPROM image is bad".
OXL_STATUS _OxlPvxVerifyEepromSignature(OXL_ADAPTER_HANDLE handle, UINT32 section);
OXL_STATUS _OxlPvxCalculateEepromSwChecksum(OXL_ADAPTER_HANDLE handle, UINT16* checksum);
OXL_STATUS _OxlPvxUpdateEepromSwSignature(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxUpdateEepromSwChecksum(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxVerifyEepromSwChecksum(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxWriteMacAddressToEeprom(OXL_ADAPTER_HANDLE handle, OXL_MAC_ADDRESS_TYPE type, UINT8* address);
// The adapter's address words into the image: 0; "EEPROM image is bad"
// when the image does not hold them; a failed read's status.
OXL_STATUS _OxlPvxWriteMacAddressToImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords);
// The first failed word write's status, else the checksum update's.
OXL_STATUS _OxlPvxWriteEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                   UINT16* current);
OXL_STATUS _OxlPvxWriteEepromImageToBuffer(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                           BOOLEAN writeMac, UINT16* buffer, UINT32 bufferWords);

// ---- PHY (pvx_phy.cpp)

OXL_STATUS _OxlPvxReadPhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value);
OXL_STATUS _OxlPvxWritePhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value);
OXL_STATUS _OxlPvxReadPhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16* value);
OXL_STATUS _OxlPvxWritePhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16 value);
OXL_STATUS _OxlPvxReadPhyRegisterClause45(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16* value);
OXL_STATUS _OxlPvxWritePhyRegisterClause45(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16 value);
OXL_STATUS _OxlPvxReadPhyRegisterClause22(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value);
OXL_STATUS _OxlPvxWritePhyRegisterClause22(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value);
// 0 once the MDIO operation completed; "Timeout Error".
OXL_STATUS _OxlPvxCheckPhyInterruptStatus(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlPvxGetPhyAddress(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxGetPhyId(OXL_ADAPTER_HANDLE handle, UINT32* id);
OXL_STATUS _OxlPvxIdentifyPhy(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxInitializePhy(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxResetPhy(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxInit10gbPhyFw(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxInit1gbPhyFw(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxReset1gbPhy(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxSet1gbPhyLoopback(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
BOOLEAN _OxlPvxCheckPhyFwHeartbeat(OXL_ADAPTER_HANDLE handle);

// ---- Control queues and completion polling (pvx_txrx.cpp)

// The CQ slot of a queue id: 0 below the NIC queue id, id - NIC id + 1 from it.
UINT32 _OxlPvxGetIndexfromQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS _OxlPvxCreateSwQueueContextAndResource(OXL_ADAPTER_HANDLE handle, UINT32 ceqIndex);
void _OxlPvxReinitializeSwQueueContext(OXL_ADAPTER_HANDLE handle);
void _OxlPvxDestroyAllSwContextAndResource(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxCreateControlQueue(OXL_ADAPTER_HANDLE handle, UINT32 port);
OXL_STATUS _OxlPvxCreateCompletionQueue(OXL_ADAPTER_HANDLE handle, UINT32 cqId, UINT32 ceqId);
OXL_STATUS _OxlPvxCreateCEQueue(OXL_ADAPTER_HANDLE handle, UINT32 ceqId);
OXL_STATUS _OxlPvxCreateQueuePair(OXL_ADAPTER_HANDLE handle, UINT32 qpId);
OXL_STATUS _OxlPvxDestroyQueuePair(OXL_ADAPTER_HANDLE handle, UINT32 qpId);
OXL_STATUS _OxlPvxDestroyCompletionQueue(OXL_ADAPTER_HANDLE handle, UINT32 cqId, UINT32 ceqId);
OXL_STATUS _OxlPvxDestroyCEQueue(OXL_ADAPTER_HANDLE handle, UINT32 ceqId);
// Tears down whatever queue objects exist, NIC QP first and CQP last.
void _OxlPvxDestroyAllQueueAndHWContext(OXL_ADAPTER_HANDLE handle);
// Whether any queue object of the controller is held.
BOOLEAN _OxlPvxHasQueueObjects(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxCheckCompletionForControlWqe(OXL_ADAPTER_HANDLE handle, UINT32 cqId, UINT32 opcode,
                                               BOOLEAN skipCeq, UINT64* cookie);
OXL_STATUS _OxlPvxCheckCompletionForNICWqe(OXL_ADAPTER_HANDLE handle, UINT32 cqId, BOOLEAN send, UINT32 length,
                                           UINT32 timeout);
OXL_STATUS _OxlPvxCheckCompletionForReceiveWqe(OXL_ADAPTER_HANDLE handle, UINT32 cqId, UINT32* length);
void _OxlPvxClearAllCeqe(OXL_ADAPTER_HANDLE handle, UINT32 ceqId);
OXL_STATUS _OxlPvxReturnAllCqeToHw(OXL_ADAPTER_HANDLE handle, UINT32 cqId);

// ---- Flash engine (pvx_flash.cpp)

inline constexpr OXL_STATUS PVX_FLASH_OPCODE_REFUSED = static_cast<OXL_STATUS>(-24);

OXL_STATUS _OxlPvxMapAndIdFlash(OXL_ADAPTER_STRUCTURE* adapter);
OXL_STATUS _OxlPvxGetFlashSize(OXL_ADAPTER_HANDLE handle, UINT32* size);
OXL_STATUS _OxlPvxGetFlashChipId(OXL_ADAPTER_HANDLE handle, UINT16* id);
OXL_STATUS _OxlPvxGetFlashChipIdString(OXL_ADAPTER_HANDLE handle, CHAR* text, UINT32* length);
OXL_STATUS _OxlPvxReadFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value);
OXL_STATUS _OxlPvxReadFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value);
OXL_STATUS _OxlPvxReadFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value);
OXL_STATUS _OxlPvxReadFlashData(OXL_ADAPTER_HANDLE handle, UINT32 start, UINT32 dwords, UINT32* out);
OXL_STATUS _OxlPvxReadFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* buffer, UINT32* size,
                                 OXL_WRITE_FLASH_CALLBACK progress);
OXL_STATUS _OxlPvxWriteFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                  OXL_WRITE_FLASH_CALLBACK progress);
OXL_STATUS _OxlPvxEraseEntireFlashImage(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxPollFlashCmdNotBusy(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxWriteFlashCommand(OXL_ADAPTER_HANDLE handle, UINT8 opcode, UINT32 data);
OXL_STATUS _OxlPvxPollFlashCmdWorkDone(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxPollFlashFifoStatus(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxWriteFlashData(OXL_ADAPTER_HANDLE handle, const UINT32* source, UINT32 destination, UINT32 dwords);
OXL_STATUS _OxlPvxEraseFlashSectors(OXL_ADAPTER_STRUCTURE* adapter, UINT32 size, UINT8 opcode, UINT32 sectorSize);

// ---- Transmit/receive test path (pvx_txrx.cpp)

UINT32 _OxlPvxGetTxQueueCount(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlPvxGetRxQueueCount(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlPvxGetCurrentTxQueue(OXL_ADAPTER_HANDLE handle);
UINT32 _OxlPvxGetCurrentRxQueue(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxSetCurrentTxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS _OxlPvxSetCurrentRxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue);
OXL_STATUS _OxlPvxAllocateTransmitResources(OXL_ADAPTER_HANDLE handle, UINT32 amount, void* custom);
OXL_STATUS _OxlPvxAllocateReceiveResources(OXL_ADAPTER_HANDLE handle, UINT32 amount, void* custom);
OXL_STATUS _OxlPvxFreeTransmitResources(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxFreeReceiveResources(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxSetTransmitUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlPvxSetReceiveUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlPvxTransmitDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 length,
                                      UINT32* flags);
OXL_STATUS _OxlPvxTransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 length,
                                                UINT32 timeout, UINT32* flags);
// "The packet size is too large for this adapter" above MaxPacketSize.
OXL_STATUS _OxlPvxTransmitDataOnQueueBase(OXL_ADAPTER_HANDLE handle, void* data, UINT32 length, UINT32 flags);
OXL_STATUS _OxlPvxLoadPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 dataSize,
                              UINT32 packetSize, UINT32* count);
OXL_STATUS _OxlPvxTransmitPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 dataSize,
                                  UINT32 packetSize, UINT32* count);
OXL_STATUS _OxlPvxReceiveDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32* length,
                                     UINT32* flags);
OXL_STATUS _OxlPvxGetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
OXL_STATUS _OxlPvxGetTxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* amount);
OXL_STATUS _OxlPvxGetRxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* amount);
OXL_STATUS _OxlPvxGetTransmitDescriptorCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
OXL_STATUS _OxlPvxUpdateTxRxStatistics(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit, BOOLEAN receive);
OXL_STATUS _OxlPvxSetupTxRxResources(OXL_ADAPTER_HANDLE handle);
void _OxlPvxPostTransmitWorktoHw(OXL_ADAPTER_HANDLE handle, UINT32 queueId, UINT32 count);
void _OxlPvxPostReceiveWorktoHw(OXL_ADAPTER_HANDLE handle, UINT32 queueId, UINT32 count);
void _OxlPvxPostCompletionEntriestoHw(OXL_ADAPTER_HANDLE handle, UINT32 cqId, UINT32 count);
// Operations no slot installs.
OXL_STATUS _OxlPvxSetupTxDefaults(OXL_ADAPTER_HANDLE handle);
OXL_DESCRIPTOR_TYPE _OxlPvxGetTxDescriptorType(OXL_ADAPTER_HANDLE handle);
OXL_DESCRIPTOR_TYPE _OxlPvxGetRxDescriptorType(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlPvxSetPromiscuousMode(OXL_ADAPTER_HANDLE handle, UINT32 mode);
OXL_STATUS _OxlPvxSetStoreBadPacket(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlPvxSetupRxDefaults(OXL_ADAPTER_HANDLE handle);
