// The fast-Ethernet module's insides: the CSR window, the DMA formats of
// command blocks and receive frame descriptors, the configure byte map, the
// family block and every operation the function-table fill installs.
//
// Unless its line says otherwise an operation takes the adapter handle
// first, answers "Adapter handle is invalid" (0x2001) for a handle the device
// layer does not know and 1 for a NULL output pointer.
#pragma once

#include <cstddef>

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_device_types.h"
#include "oxl/os/oxl_types.h"

// ---- Family and MAC types

inline constexpr OXL_DEVICE_FAMILY FXM_FAMILY = 1;
inline constexpr OXL_MAC_TYPE FXM_MAC_TYPE_BASE = 0x10000;  // OR the PCI revision
inline constexpr OXL_MAC_TYPE FXM_MAC_TYPE_VIRREL_E = 0x1000E;
inline constexpr OXL_MAC_TYPE FXM_MAC_TYPE_VIRREL_F = 0x1000F;
inline constexpr OXL_MAC_TYPE FXM_MAC_TYPE_VIRREL_10 = 0x10010;
inline constexpr OXL_MAC_TYPE FXM_MAC_TYPE_CHIPSET = 0x10011;
// MAC types from here on take the 24-byte configure command.
inline constexpr OXL_MAC_TYPE FXM_MAC_TYPE_LONG_CONFIGURE = 0x10008;

// ---- Init flags

inline constexpr UINT32 FXM_INIT_RESOURCES = 0x80000000;  // rings and statistics area
inline constexpr UINT32 FXM_INIT_MAP_FLASH = 0x40000000;
inline constexpr UINT32 FXM_INIT_EEPROM = 0x20000000;
inline constexpr UINT32 FXM_INIT_PCI_COMMAND = 0x08000000;

// Function-table fill mode: port-I/O register accessors.
inline constexpr UINT32 FXM_FILL_PORT_IO = 0x2;

// ---- The CSR window

inline constexpr UINT32 FXM_CSR_SIZE = 32;
inline constexpr OXL_REGISTER FXM_SCB_STATUS = 0x00;
inline constexpr OXL_REGISTER FXM_SCB_ACK = 0x01;
inline constexpr OXL_REGISTER FXM_SCB_COMMAND = 0x02;
inline constexpr OXL_REGISTER FXM_SCB_INTERRUPT = 0x03;
inline constexpr OXL_REGISTER FXM_SCB_POINTER = 0x04;
inline constexpr OXL_REGISTER FXM_PORT = 0x08;
inline constexpr OXL_REGISTER FXM_FLASH_CONTROL = 0x0C;
inline constexpr OXL_REGISTER FXM_EEPROM_CONTROL = 0x0E;
inline constexpr OXL_REGISTER FXM_MDI_CONTROL = 0x10;
inline constexpr OXL_REGISTER FXM_LINK_CHANGE = 0x18;
inline constexpr OXL_REGISTER FXM_GENERAL_CONTROL = 0x1C;
inline constexpr OXL_REGISTER FXM_GENERAL_STATUS = 0x1D;

struct FXM_SCB_STATUS_BITS {
  UINT16 raw;
  constexpr UINT8 commandUnit() const { return static_cast<UINT8>(raw & 0xC0); }  // 0 idle
  constexpr UINT8 receiveUnit() const { return static_cast<UINT8>(raw & 0x3C); }
};
inline constexpr UINT8 FXM_RU_READY = 0x10;
inline constexpr UINT8 FXM_RU_NO_RESOURCES = 0x08;

inline constexpr UINT8 FXM_SCB_INTERRUPT_MASK = 0x01;
inline constexpr UINT8 FXM_SCB_CU_START = 0x10;
inline constexpr UINT8 FXM_SCB_CU_RESUME = 0x20;
inline constexpr UINT8 FXM_SCB_LOAD_DUMP_ADDRESS = 0x40;
inline constexpr UINT8 FXM_SCB_CU_LOAD_BASE = 0x60;
inline constexpr UINT8 FXM_SCB_DUMP_RESET = 0x70;
inline constexpr UINT8 FXM_SCB_RU_START = 0x01;
inline constexpr UINT8 FXM_SCB_RU_ABORT = 0x04;
inline constexpr UINT8 FXM_SCB_RU_LOAD_BASE = 0x06;

inline constexpr UINT32 FXM_PORT_SOFTWARE_RESET = 0;
inline constexpr UINT32 FXM_PORT_SELECTIVE_RESET = 2;

inline constexpr UINT8 FXM_FLASH_WRITE_MASK = 0x03;
inline constexpr UINT8 FXM_FLASH_WRITE_ENABLE = 0x01;
inline constexpr UINT8 FXM_FLASH_WRITE_DISABLE = 0x02;

inline constexpr UINT32 FXM_LINK_CHANGED = 0x80000000;
inline constexpr UINT8 FXM_HOBRIN_ENABLE = 0x04;
inline constexpr UINT8 FXM_INTEGRATED_PHY_RESET = 0x08;
inline constexpr UINT8 FXM_HOBRIN_IDLE = 0x40;

// MDI control: data, register, PHY address, opcode and ready.
struct FXN_MDI_CTRL {
  UINT32 raw;
  static constexpr UINT32 make(UINT32 opcode, UINT32 phy, UINT32 reg, UINT16 data) {
    return opcode | (phy & 0x1F) << 21 | (reg & 0x1F) << 16 | data;
  }
  constexpr bool ready() const { return (raw & 0x10000000) != 0; }
  constexpr UINT16 data() const { return static_cast<UINT16>(raw); }
};
inline constexpr UINT32 FXN_MDI_WRITE = 0x04000000;
inline constexpr UINT32 FXN_MDI_READ = 0x08000000;
inline constexpr UINT32 FXN_MDI_READY = 0x10000000;

// ---- DMA formats (little-endian, as the MAC reads them)

struct FXN_COMMAND_BLOCK_HEADER {
  UINT16 Status;
  UINT16 Command;
  UINT32 Link;
};
static_assert(sizeof(FXN_COMMAND_BLOCK_HEADER) == 8);

inline constexpr UINT16 FXN_CB_COMPLETE = 0x8000;
inline constexpr UINT16 FXN_CB_EL = 0x8000;
inline constexpr UINT16 FXN_CB_SUSPEND = 0x4000;
inline constexpr UINT16 FXN_CB_SF = 0x0008;
inline constexpr UINT16 FXN_CB_NOP = 0;
inline constexpr UINT16 FXN_CB_IA_SETUP = 1;
inline constexpr UINT16 FXN_CB_CONFIGURE = 2;
inline constexpr UINT16 FXN_CB_TRANSMIT = 4;
inline constexpr UINT32 FXN_NO_TBD_ARRAY = 0xFFFFFFFF;

inline constexpr UINT32 FXN_CONFIGURE_BYTES = 32;
struct FXN_CONFIGURE {
  UINT8 Bytes[FXN_CONFIGURE_BYTES];
};
static_assert(sizeof(FXN_CONFIGURE) == 32);

struct FXN_TRANSMIT_CB {
  UINT32 TbdArray;
  UINT16 TcbByteCount;  // bits 13:0 the count, bit 15 EOF
  UINT8 Threshold;      // 8-byte units
  UINT8 TbdNumber;
  UINT8 ImmediateData[2032];
};
static_assert(sizeof(FXN_TRANSMIT_CB) == 2040);
inline constexpr UINT16 FXN_TCB_EOF = 0x8000;

struct FXN_TBD_TYPE {
  UINT32 BuffAddr;
  UINT16 BuffSize;
  UINT16 Reserved;
};

struct FXN_IPSEC_CB {
  UINT32 TbdArrayAddress;
  UINT16 IpcbByteCount;
  UINT8 IpcbThreshold;
  UINT8 IpcbTbdNumber;
  UINT32 IpActivation;
  UINT16 IpcbReserved;
  UINT8 IpHeaderOffset;
  UINT8 TcpHeaderOffset;
  UINT32 SecRecPtr;
  UINT16 SecRecSize;
  UINT16 TotalTcpPayload;
  UINT8 Buffer[128];
  FXN_TBD_TYPE Tbds;
  UINT8 Filler[16];
};
static_assert(sizeof(FXN_IPSEC_CB) == 176);

inline constexpr UINT32 FXN_COMMAND_BLOCK_SIZE = 2048;
struct FXN_COMMAND_BLOCK {
  FXN_COMMAND_BLOCK_HEADER Header;
  union {
    FXN_CONFIGURE Configure;
    FXN_TRANSMIT_CB Tcb;
    FXN_IPSEC_CB Ipcb;
    UINT8 Data[2040];
  };
};
static_assert(sizeof(FXN_COMMAND_BLOCK) == FXN_COMMAND_BLOCK_SIZE);
static_assert(offsetof(FXN_COMMAND_BLOCK, Configure) == 8);

inline constexpr UINT32 FXN_RFD_BUFFER_SIZE = 2048;
struct FXN_RFD {
  FXN_COMMAND_BLOCK_HEADER Header;
  UINT32 RbdAddress;   // FXN_NO_TBD_ARRAY: the frame is in the descriptor
  UINT16 ActualSize;   // bits 13:0 the count, bit 14 F, bit 15 EOF
  UINT16 Size;
  UINT8 Buffer[FXN_RFD_BUFFER_SIZE];
};
static_assert(sizeof(FXN_RFD) == 2064);
inline constexpr UINT16 FXN_RFD_EOF = 0x8000;
inline constexpr UINT16 FXN_RFD_F = 0x4000;
inline constexpr UINT16 FXN_RFD_COUNT_MASK = 0x3FFF;

// The MAC's counters as it dumps them.
struct FXN_KERNEL_HW_STATS {
  UINT32 XmtGoodFrames;
  UINT32 XmtMaxCollisions;
  UINT32 XmtLateCollisions;
  UINT32 XmtUnderruns;
  UINT32 XmtLostCRS;
  UINT32 XmtDeferred;
  UINT32 XmtSingleCollision;
  UINT32 XmtMultCollisions;
  UINT32 XmtTotalCollisions;
  UINT32 RcvGoodFrames;
  UINT32 RcvCrcErrors;
  UINT32 RcvAlignmentErrors;
  UINT32 RcvResourceErrors;
  UINT32 RcvOverrunErrors;
  UINT32 RcvCdtErrors;
  UINT32 RcvShortFrames;
  UINT32 FcXmtPause;
  UINT32 FcRcvPause;
  UINT32 FcRcvUnsupported;
  UINT16 XmtTcoFrames;
  UINT16 RcvTcoFrames;
  UINT32 CommandComplete;
};
static_assert(sizeof(FXN_KERNEL_HW_STATS) == 84);
// The standard counters end at the completion word.
inline constexpr UINT32 FXN_STANDARD_COUNTERS = 16;
inline constexpr UINT32 FXN_DUMP_COMPLETE_OFFSET = 64;
inline constexpr UINT32 FXN_DUMP_COMPLETE = 0xA007;
inline constexpr UINT32 FXN_STATS_AREA_SIZE = 184;

// ---- The accumulated statistics record (HwStats)

inline constexpr UINT32 FXN_HW_STAT_COUNT = 23;
inline constexpr UINT32 FXN_STAT_CRC_ERRORS = 10;
inline constexpr UINT32 FXN_STAT_ALIGNMENT_ERRORS = 11;
inline constexpr UINT32 FXN_STAT_TX_BYTES = 21;
inline constexpr UINT32 FXN_STAT_RX_BYTES = 22;

// ---- The configure byte map: each field by byte, low bit and width

struct FXN_CONFIG_FIELD {
  UINT8 Byte;
  UINT8 Shift;
  UINT8 Width;
};
inline constexpr FXN_CONFIG_FIELD FXN_CFG_BYTE_COUNT{0, 0, 6};
inline constexpr FXN_CONFIG_FIELD FXN_CFG_STANDARD_STAT_COUNTER{6, 5, 1};
inline constexpr FXN_CONFIG_FIELD FXN_CFG_LOOPBACK{10, 6, 2};
inline constexpr FXN_CONFIG_FIELD FXN_CFG_FC_DELAY_LO{16, 0, 8};
inline constexpr FXN_CONFIG_FIELD FXN_CFG_FC_DISABLE{19, 2, 1};
inline constexpr FXN_CONFIG_FIELD FXN_CFG_FC_RESTOP{19, 3, 1};
inline constexpr FXN_CONFIG_FIELD FXN_CFG_FC_RESTART{19, 4, 1};
inline constexpr FXN_CONFIG_FIELD FXN_CFG_FULL_DUPLEX_FORCE{19, 6, 1};

constexpr UINT8 FxmConfigGet(const UINT8* map, FXN_CONFIG_FIELD f) {
  return static_cast<UINT8>((map[f.Byte] >> f.Shift) & ((1u << f.Width) - 1));
}
constexpr void FxmConfigSet(UINT8* map, FXN_CONFIG_FIELD f, UINT32 value) {
  const UINT32 mask = ((1u << f.Width) - 1) << f.Shift;
  map[f.Byte] = static_cast<UINT8>((map[f.Byte] & ~mask) | ((value << f.Shift) & mask));
}

inline constexpr UINT8 FXN_CFG_LOOPBACK_NONE = 0;
inline constexpr UINT8 FXN_CFG_LOOPBACK_MAC = 1;
inline constexpr UINT8 FXN_CFG_LOOPBACK_PHY = 3;

// The defaults of every field, byte count 22 (the short form).
inline constexpr UINT8 FXN_CONFIG_DEFAULTS[FXN_CONFIGURE_BYTES] = {
    0x16, 0x08, 0x00, 0x00, 0x00, 0x00, 0x32, 0x07, 0x01, 0x00, 0x2B, 0x00, 0x60, 0x00, 0xF2, 0x49,
    0x00, 0x40, 0xF2, 0x80, 0x3F, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
inline constexpr UINT8 FXN_CONFIG_BYTE_COUNT_SHORT = 22;
inline constexpr UINT8 FXN_CONFIG_BYTE_COUNT_LONG = 24;

// ---- Host ring nodes

struct FXN_CB {
  OXL_PHYSICAL_ADDRESS KernelPhysical;
  FXN_COMMAND_BLOCK* KernelVirtual;
  UINT32 TxBytes;
  UINT8* LoadedPacket;  // FXN_COMMAND_BLOCK_SIZE bytes
  UINT32 LoadedPacketSize;
  FXN_CB* Next;
  FXN_CB* Previous;
};

struct FXN_RX {
  OXL_PHYSICAL_ADDRESS KernelPhysical;
  FXN_RFD* KernelVirtual;
  FXN_RX* Next;
  FXN_RX* Previous;
};

// The nodes of a ring of FXN_CB or FXN_RX, following Next from the head; 0
// without one.
template <typename Node>
constexpr UINT32 FxmRingNodes(const Node* head) {
  if (head == nullptr) return 0;
  UINT32 count = 1;
  for (const Node* node = head->Next; node != head; node = node->Next) ++count;
  return count;
}

inline constexpr UINT32 FXM_DEFAULT_CB_COUNT = 64;
inline constexpr UINT32 FXM_DEFAULT_RFD_COUNT = 256;
inline constexpr UINT32 FXM_MAX_FRAME = 1518;

// ---- The family block

struct OXL_FXN_INTERFACE {
  UINT64 HwStats[FXN_HW_STAT_COUNT];
  void* HwStatsArea;
  FXN_RX* RuControlQueueHead;
  FXN_RX* RxToProcess;
  FXN_CB* CuControlQueueHead;
  FXN_CB* CbToCleanUp;
  FXN_CB* CbToSend;
  UINT16 FlowControlPauseTime;  // configure byte 16 of the last configure
  UINT16 PendingPauseTime;      // stored by SetFlowControlPauseTime; read by nothing
  BOOLEAN AdapterStarted;
  BOOLEAN ReceiveUnitRunning;
  BOOLEAN CommandUnitRunning;
  UINT16 EepromSize;  // words; 0 until probed
  BOOLEAN HardwareResetDone;
  UINT8 ConfigByteMap[FXN_CONFIGURE_BYTES];
  UINT32 LoopbackMode;
};
static_assert(offsetof(OXL_FXN_INTERFACE, HwStats) == 0);

// The family block of a valid handle; NULL otherwise.
OXL_FXN_INTERFACE* _OxlFxmInterface(OXL_ADAPTER_HANDLE handle);
// The "Entering" trace line of a main operation.
void _OxlFxmTraceEntry(const char* function);

// ---- The chipset table

struct FXN_WEXON_LOOKUP_TABLE_ENTRY {
  UINT16 VendorId;
  UINT16 DeviceId;
  UINT32 WexonVersion;  // 0 discrete, else the chipset generation
};
inline constexpr UINT32 FXN_WEXON_TABLE_ROWS = 41;
extern const FXN_WEXON_LOOKUP_TABLE_ENTRY Global_FxnWexonLookupTable[FXN_WEXON_TABLE_ROWS];
// The first row with the device id; NULL when none has it.
const FXN_WEXON_LOOKUP_TABLE_ENTRY* _OxlFxmLookupDeviceIdInfo(UINT16 deviceId);

// ---- Lifecycle (fxm_i.cpp)

// Opens the adapter: the family block, the MAC type, the CSR mapping, the
// slots, then what the flags ask (EEPROM size, flash, rings and statistics
// area). 1 for a NULL handle pointer or device record; "Resource allocation
// failed"; "Adapter initialization failed" for an unknown MAC or a CSR
// window that cannot be mapped; a ring's or the statistics area's failure.
// A failure leaves nothing behind: no release follows it.
OXL_STATUS _OxlFxmInitializeAdapter(OXL_DEVICE_LOCATION location, void* device, OXL_ADAPTER_HANDLE* handle,
                                    UINT32 initFlags);
// Stops an adapter opened with rings, frees and unmaps everything; 0.
OXL_STATUS _OxlFxmReleaseAdapter(OXL_ADAPTER_HANDLE handle);
// 0 at once when started; else the first failure of the first command
// block, the MAC address read, the address set-up or the configure.
OXL_STATUS OxlFxmStartAdapter(OXL_ADAPTER_HANDLE handle);
// 0; the steps' results are not used.
OXL_STATUS OxlFxmStopAdapter(OXL_ADAPTER_HANDLE handle);
// Stop, hardware reset, a new statistics area, start: the first failure, else 0.
OXL_STATUS OxlFxmResetAdapter(OXL_ADAPTER_HANDLE handle);
// PHY and MAC reset, base loads, MDI-X, interrupts masked: the first SCB
// command that timed out, else 0.
OXL_STATUS OxlFxmHardwareReset(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlFxmSetIoMode(OXL_ADAPTER_HANDLE handle, OXL_IO_MODE registerMode, OXL_IO_MODE flashMode);
OXL_DEVICE_FAMILY _OxlFxmGetAdapterFamily(OXL_ADAPTER_HANDLE handle);

// ---- CSR access. An offset whose access would end past the 32-byte window
// is "Invalid MAC register". The port forms test the handle only for NULL (1).
OXL_STATUS OxlFxmReadMacRegister8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8* value);
OXL_STATUS OxlFxmReadMacRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value);
OXL_STATUS OxlFxmReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
OXL_STATUS OxlFxmWriteMacRegister8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8 value);
OXL_STATUS OxlFxmWriteMacRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value);
OXL_STATUS OxlFxmWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);
OXL_STATUS OxlFxmReadMacRegisterIo8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8* value);
OXL_STATUS OxlFxmReadMacRegisterIo16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value);
OXL_STATUS OxlFxmReadMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
OXL_STATUS OxlFxmWriteMacRegisterIo8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8 value);
OXL_STATUS OxlFxmWriteMacRegisterIo16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value);
OXL_STATUS OxlFxmWriteMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);
// The mapped window (NULL for an invalid handle), its physical address into
// *physical (NULL first).
void* OxlFxmGetRegisterSetAddress(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical);
// The I/O base; 0 for NULL.
PORT_ADDR OxlFxmGetRegisterSetIoAddress(OXL_ADAPTER_HANDLE handle);

// The module's own register path: the slot the fill chose (memory or port).
UINT8 _OxlFxmCsrRead8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg);
UINT16 _OxlFxmCsrRead16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg);
UINT32 _OxlFxmCsrRead32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg);
void _OxlFxmCsrWrite8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8 value);
void _OxlFxmCsrWrite32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);

// Waits for the previous SCB command to be taken, then writes the pointer
// (when not 0) and the command: 0; "Timeout Error" with nothing written.
OXL_STATUS _OxlFxmCsrIssueCommand(OXL_ADAPTER_HANDLE handle, UINT8 command, UINT32 pointer);

// enable 1 unmasks the MAC's interrupts, any other value masks them: 0.
OXL_STATUS OxlFxmSetInterrupts(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlFxmEnableFlashWrite(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlFxmDisableFlashWrite(OXL_ADAPTER_HANDLE handle);
// Configure byte 16 of the last configure command.
OXL_STATUS OxlFxmGetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32* pauseTime);
// Stored only: 0.
OXL_STATUS OxlFxmSetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32 pauseTime);

// Helpers no slot installs.
BOOLEAN OxlFxmHasInterruptOccurred(OXL_ADAPTER_HANDLE handle);
BOOLEAN OxlFxmWaitForHobrinIdle(OXL_ADAPTER_HANDLE handle);
void OxlFxmDisableHobrin(OXL_ADAPTER_HANDLE handle);
void OxlFxmEnableHobrin(OXL_ADAPTER_HANDLE handle);
BOOLEAN _OxlFxmIsQfraSkaro(OXL_ADAPTER_HANDLE handle);
BOOLEAN _OxlFxmIsMiniPciComboDevice(OXL_ADAPTER_HANDLE handle);

// The MAC type from the chipset table, replaced by a Virrel type the PHY
// shows: 0; 1 when it comes out 0.
OXL_STATUS _OxlFxmSetMacIdFromPci(OXL_ADAPTER_HANDLE handle);
// The Virrel MAC type the PHY shows; 0 when it shows none.
OXL_MAC_TYPE _OxlFxmIsVirrel(OXL_ADAPTER_HANDLE handle);
BOOLEAN _OxlFxmIsIntegratedPhy(OXL_ADAPTER_HANDLE handle);

// Flash: where it is, then mapped and identified.
OXL_STATUS _OxlFxmDetectFlash(OXL_ADAPTER_HANDLE handle, const OXL_DEVICE* device);
OXL_STATUS _OxlFxmMapAndIdFlash(OXL_ADAPTER_HANDLE handle);

// The 77 slots of the family, port or memory register accessors by `mode`.
void _OxlFxmInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32 mode);

// ---- Command unit and configure map (fxm_cu.cpp)

// A command-block prepare function: edits the host copy of the block.
using OXL_FXM_CONFIG_FUNC = OXL_STATUS (*)(OXL_ADAPTER_HANDLE handle, FXN_COMMAND_BLOCK* block, const void* data,
                                           UINT32 length);
OXL_STATUS _OxlFxmSetupMacAddress(OXL_ADAPTER_HANDLE handle, FXN_COMMAND_BLOCK* block, const void* data,
                                  UINT32 length);
OXL_STATUS _OxlFxmSetupConfigureCb(OXL_ADAPTER_HANDLE handle, FXN_COMMAND_BLOCK* block, const void* data,
                                   UINT32 length);
OXL_STATUS _OxlFxmTransmitFrame(OXL_ADAPTER_HANDLE handle, FXN_COMMAND_BLOCK* block, const void* data,
                                UINT32 length);
OXL_STATUS _OxlFxmDisableCommandUnit(OXL_ADAPTER_HANDLE handle, FXN_COMMAND_BLOCK* block, const void* data,
                                     UINT32 length);

// "Adapter start required for this operation" before the unit runs,
// "Resource is unavailable" without enough free blocks (nothing written);
// else the resume command's status.
OXL_STATUS _OxlFxmExecuteCb(OXL_ADAPTER_HANDLE handle, const void* data, UINT32 length, OXL_FXM_CONFIG_FUNC prepare);
// Starts the unit on a suspending NOP: 0; "Resource is unavailable" without
// a ring or with fewer than two free blocks.
OXL_STATUS _OxlFxmIssueFirstCb(OXL_ADAPTER_HANDLE handle);
void _OxlFxmCleanCb(FXN_COMMAND_BLOCK* block);
void _OxlFxmSetupTransmitStructures(OXL_ADAPTER_HANDLE handle);
void _OxlFxmSetConfigDefaults(OXL_ADAPTER_HANDLE handle);
void _OxlFxmDebugPrintConfigByteMap(OXL_ADAPTER_HANDLE handle);
// Executes a configure command with the byte map.
OXL_STATUS _OxlFxmConfigure(OXL_ADAPTER_HANDLE handle);

// count 0 or 0xFFFFFFFF: 64 blocks. "Resource allocation failed" with no
// ring left, also for a block the MAC cannot reach (above 4 GiB).
OXL_STATUS OxlFxmAllocateTransmitResources(OXL_ADAPTER_HANDLE handle, UINT32 count, void* resources);
OXL_STATUS OxlFxmFreeTransmitResources(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlFxmSetTransmitUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// Reclaims finished blocks and counts the free ones; without a ring 0 and
// "Resource is unavailable".
OXL_STATUS _OxlFxmGetTransmitResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
OXL_STATUS OxlFxmGetTransmitResourceCount(OXL_ADAPTER_HANDLE handle, UINT32* count);
OXL_STATUS _OxlFxmGetTxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* count);
OXL_STATUS _OxlFxmGetTxControlStructure(OXL_ADAPTER_HANDLE handle, void* buffer);
// Size below 32: the size set to 32 and "Not enough space".
OXL_STATUS _OxlFxmGetConfigurationByteMap(OXL_ADAPTER_HANDLE handle, UINT8* map, UINT32* size);
OXL_STATUS _OxlFxmSetConfigurationByteMap(OXL_ADAPTER_HANDLE handle, UINT8* map, UINT32* size);

// ---- PHY, link and loopback (fxm_link.cpp)

UINT32 _OxlFxmGetPhyAddress(OXL_ADAPTER_HANDLE handle);
// Registers 2 (high) and 3; 1 for an invalid handle.
OXL_STATUS OxlFxmGetPhyId(OXL_ADAPTER_HANDLE handle, UINT32* id);
// One MDI transaction: 0; "Timeout Error" when the MAC never shows ready
// (a read then gives the last data seen); 1 for an invalid handle.
OXL_STATUS OxlFxmReadPhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value);
OXL_STATUS OxlFxmWritePhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value);
OXL_MEDIA_TYPE _OxlFxmGetMediaType(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlFxmGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities);
OXL_STATUS OxlFxmGetLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings);
OXL_STATUS OxlFxmGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state);
BOOLEAN OxlFxmHasLinkChanged(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlFxmResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state);
OXL_STATUS OxlFxmSetupLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings);
OXL_STATUS OxlFxmToggleAdapterLed(OXL_ADAPTER_HANDLE handle, BOOLEAN on);
void _OxlFxmSetDefaultLinkSettings(OXL_ADAPTER_HANDLE handle);
void _OxlFxmInitializeLinkSettings(OXL_ADAPTER_HANDLE handle);
void _OxlFxmInitializeLinkState(OXL_LINK_STATE* state);
void _OxlIQfrbInitMdiX(OXL_ADAPTER_HANDLE handle);
// The LED-off value of register 27 on PHYs other than the integrated ones.
UINT16 _OxlFxmLedOffValue(OXL_ADAPTER_HANDLE handle);

// ---- EEPROM (fxm_eeprom.cpp). Before the size is known it is probed.

OXL_STATUS OxlFxmGetEepromSize(OXL_ADAPTER_HANDLE handle, UINT32* words);
// "EEPROM index is bad or out of range" for a word not below the size.
OXL_STATUS OxlFxmReadEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 word, UINT16* value);
// The same check; "Timeout Error" when the part never showed ready.
OXL_STATUS OxlFxmWriteEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 word, UINT16 value);
OXL_STATUS OxlFxmCalculateEepromChecksum(OXL_ADAPTER_HANDLE handle, UINT16* checksum);
OXL_STATUS OxlFxmUpdateEepromChecksum(OXL_ADAPTER_HANDLE handle);
// Writes the words that differ from `current` (every word without it),
// from word 0 with writeMac, else from word 3; then the CRCs and checksum.
OXL_STATUS OxlFxmWriteEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                  UINT16* current);
OXL_STATUS OxlFxmReadAdapterMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* address);
OXL_ASF_SUPPORT _OxlFxmGetAsfEepromSupport(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords);
OXL_STATUS _OxlFxmEvaluateManageabilityCrcs(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                            BOOLEAN update);
// 1 for NULL; "Not Implemented" otherwise.
OXL_STATUS _OxlFxmGetEepromVersion(OXL_ADAPTER_HANDLE handle, CHAR* version);
BOOLEAN _OxlFxmGetAsfEepromEnabled(OXL_ADAPTER_HANDLE handle);
// The probe itself: 64 or 256 words.
UINT16 _OxlFxmProbeEepromSize(OXL_ADAPTER_HANDLE handle);

// ---- Receive, transmit and statistics (fxm_txrx.cpp)

OXL_STATUS OxlFxmAllocateReceiveResources(OXL_ADAPTER_HANDLE handle, UINT32 count, void* resources);
OXL_STATUS OxlFxmFreeReceiveResources(OXL_ADAPTER_HANDLE handle);
void _OxlFxmSetupReceiveStructures(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlFxmSetReceiveUnit(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlFxmReceiveDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32* length,
                                     UINT32* flags);
OXL_STATUS OxlFxmReceiveData(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32* length, UINT32* flags);
OXL_STATUS _OxlFxmGetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count);
OXL_STATUS OxlFxmGetReceivePacketsPending(OXL_ADAPTER_HANDLE handle, UINT32* count);
OXL_STATUS _OxlFxmGetRxControlStructure(OXL_ADAPTER_HANDLE handle, void* buffer);
OXL_STATUS _OxlFxmGetRxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* count);
void _OxlFxmDebugPrintReceiveRing(OXL_ADAPTER_HANDLE handle);
OXL_STATUS _OxlFxmTransmitDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 length,
                                      UINT32* flags);
OXL_STATUS OxlFxmTransmitData(OXL_ADAPTER_HANDLE handle, void* data, UINT32 length, UINT32* flags);
OXL_STATUS _OxlFxmTransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 length,
                                                UINT32 timeout, UINT32* flags);
OXL_STATUS OxlFxmTransmitDataAndConfirm(OXL_ADAPTER_HANDLE handle, void* data, UINT32 length, UINT32 timeout,
                                        UINT32* flags);
OXL_STATUS _OxlFxmLoadPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 bufferSize,
                              UINT32 packetSize, UINT32* count);
OXL_STATUS _OxlFxmTransmitPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 bufferSize,
                                  UINT32 packetSize, UINT32* count);
// "Resource allocation failed" (the area freed) when the area cannot be had
// below 4 GiB.
OXL_STATUS _OxlFxmAllocateStatisticsArea(OXL_ADAPTER_HANDLE handle);
void _OxlFxmFreeStatisticsArea(OXL_ADAPTER_HANDLE handle);
OXL_STATUS OxlFxmGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size);
OXL_STATUS OxlFxmUpdateTxRxStatistics(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit, BOOLEAN receive);
OXL_STATUS OxlFxmClearAdapterStatistics(OXL_ADAPTER_HANDLE handle);
// Counters 10 and 11 (CRC and alignment errors); 0 for an invalid handle.
UINT32 _OxlFxmGetHwStatFailures(OXL_ADAPTER_HANDLE handle);

// Whether the MAC can reach [physical, physical + bytes): every address it
// is handed is 32 bits.
constexpr bool FxmReachable(OXL_PHYSICAL_ADDRESS physical, UINT32 bytes) {
  return physical + bytes - 1 <= 0xFFFFFFFFull;
}
