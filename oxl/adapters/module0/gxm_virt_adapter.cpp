// A virtual function opened as an adapter of its own: its small register
// window, its rings on queues 0-1, counters that wrap at 32 bits, and the
// registers, link and medium only its physical function has, reached
// through the PF opened beside it.
#include <algorithm>
#include <iterator>
#include <cstring>

#include "oxl/adapters/module0/gxm_hwlog.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxm_link.h"
#include "oxl/adapters/module0/gxm_txrx.h"
#include "oxl/adapters/module0/gxm_txrx_internal.h"
#include "oxl/adapters/module0/gxm_virt.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/device/oxl_block.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_vf_parent.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

// Both windows are mapped with this length, the MSI-X one included, so kMsixSize, used to unmap
// the latter, has to stay equal to it.
constexpr UINT32 kWindowBytes = 0x4000;
// The highest offset at which a four-byte access still ends inside the window: 0x4000 - 4 =
// 0x3FFC.
constexpr OXL_REGISTER kLastDword = kWindowBytes - 4;
// Records allocated per direction. The queue loops run to NumberOfTxQueues and NumberOfRxQueues,
// which the open sets from this same constant, so counts and arrays agree.
constexpr UINT32 kQueues = 2;
// Only a ceiling: the packet size drops below it when the system cannot allocate a contiguous
// block this large.
constexpr UINT32 kJumboLimit = 9216;
constexpr UINT32 kRxBufferCeiling = 0x4000;
constexpr UINT32 kReleaseStopMs = 10;
constexpr UINT32 kResetSettleMs = 5;

constexpr UINT32 kDebugInitEntry = OXL_DEBUG_ENTRY | GXM_DEBUG_INIT;
constexpr UINT32 kDebugReleaseEntry = OXL_DEBUG_ENTRY | GXM_DEBUG_RELEASE;
constexpr UINT32 kDebugSizes = 0x810;
constexpr UINT32 kDebugIllegalWrite = 4;
constexpr UINT32 kDebugIllegalRead = 2;

// The VF's own registers.
constexpr OXL_REGISTER kStatus = 0x00008;
constexpr OXL_REGISTER kGoodPacketsReceived = 0x00F10;
constexpr OXL_REGISTER kGoodPacketsSent = 0x00F14;
constexpr OXL_REGISTER kGoodOctetsReceived = 0x00F18;
constexpr OXL_REGISTER kGoodOctetsSent = 0x00F34;
constexpr OXL_REGISTER kMulticastReceived = 0x00F3C;
constexpr OXL_REGISTER kRxHead0 = 0x02810;
constexpr OXL_REGISTER kRxTail0 = 0x02818;
// The same bit position serves receive and transmit, in the register at kQueueControl from either
// ring's base.
constexpr UINT32 kQueueEnable = 1u << 25;
constexpr OXL_REGISTER kVmolr = 0x05AD0;
constexpr UINT32 kVmolrDefaults = 0x59010000;
// The PF's registers a VF needs.
constexpr OXL_REGISTER kPfRxControl = 0x00100;
// Several bits that are wanted together; the receive unit compares the whole mask, so one missing
// bit is enough to have them all written.
constexpr UINT32 kPfRxBits = 0x801A;
constexpr OXL_REGISTER kPfTxControl = 0x00400;
constexpr UINT32 kPfTxEnable = 1u << 1;
constexpr OXL_REGISTER kPfVfRxEnable = 0x00C8C;
constexpr OXL_REGISTER kPfVfTxEnable = 0x00C90;
constexpr OXL_REGISTER kPfVfConfigAddress = 0x05B88;
constexpr OXL_REGISTER kPfVfConfigData = 0x05B8C;
constexpr UINT32 kVfConfigEnable = 0x80000000;

constexpr UINT32 kMsixSize = 0x4000;
constexpr UINT32 kMsixInterruptMask = 7;
constexpr OXL_OFFLOAD_CAPABILITIES kVfOffloads = 0x2055;

// The VF's register window, ranges inclusive.
struct Range {
  OXL_REGISTER first, last;
};
// Consulted only to decide whether an access is logged as illegal. It does not block anything; the
// kLastDword check does that. A new register must be added here or each use of it is logged.
constexpr Range kVfRegisters[] = {
    {0x00000, 0x00000}, {0x00004, 0x00004}, {0x00008, 0x00008}, {0x00800, 0x0083F}, {0x00C40, 0x00C40},
    {0x00F04, 0x00F04}, {0x00F10, 0x00F10}, {0x00F14, 0x00F14}, {0x00F18, 0x00F18}, {0x00F34, 0x00F34},
    {0x00F3C, 0x00F3C}, {0x00F40, 0x00F40}, {0x00F44, 0x00F44}, {0x00F48, 0x00F48}, {0x00F50, 0x00F50},
    {0x01048, 0x01048}, {0x01520, 0x01520}, {0x01524, 0x01524}, {0x01528, 0x01528}, {0x0152C, 0x0152C},
    {0x01530, 0x01530}, {0x01580, 0x01580}, {0x01680, 0x01680}, {0x01684, 0x01684}, {0x01688, 0x01688},
    {0x01700, 0x01700}, {0x01740, 0x01740}, {0x024E8, 0x024E8}, {0x02800, 0x02818}, {0x02828, 0x02828},
    {0x02830, 0x02830}, {0x02900, 0x02918}, {0x02928, 0x02928}, {0x02930, 0x02930}, {0x030E8, 0x030E8},
    {0x034E8, 0x034E8}, {0x03800, 0x03818}, {0x03828, 0x03828}, {0x03838, 0x03838}, {0x0383C, 0x0383C},
    {0x03900, 0x03918}, {0x03928, 0x03928}, {0x03938, 0x03938}, {0x0393C, 0x0393C},
};

// Base of a queue's receive registers, with a different spacing from queue 4 on: queue 1 gives
// 0x02900, queue 4 gives 0x0C100. The second form lies beyond the VF's 16 KiB window.
OXL_REGISTER rxRing(UINT32 q) { return q <= 3 ? 0x02800 + 0x100 * q : 0x0C000 + 0x40 * q; }
// Same split for transmit: queue 1 gives 0x03900, so its control register is 0x03928; queue 4
// gives 0x0E100, outside the window.
OXL_REGISTER txRing(UINT32 q) { return q <= 3 ? 0x03800 + 0x100 * q : 0x0E000 + 0x40 * q; }
constexpr UINT32 kSrrctl = 0x0C;
constexpr UINT32 kQueueControl = 0x28;

// The handle chooses the device: the adapter's own handle reaches the VF, the one from pfOf
// reaches the physical function. These helpers pass no access status on, so a refused access goes
// unnoticed by their callers.
UINT32 readMac(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg) { return _OxlReadMacReg(h, reg); }
void writeMac(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 value) { OxlWriteMacRegister32(h, reg, value); }
// Read, then write, with no lock held here. Clearing comes before setting, so a bit named in both
// masks ends up set.
void changeBits(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 set, UINT32 clear) {
  writeMac(h, reg, (readMac(h, reg) & ~clear) | set);
}

// Can be null. The code here that touches PF registers directly tests for that first, or relies on
// its caller having done so.
OXL_ADAPTER_HANDLE pfOf(OXL_ADAPTER_HANDLE h) { return h->VirtualAdapter.PhysHandle; }
UINT32 vfNumberOf(OXL_ADAPTER_HANDLE h) { return _OxlGxmGetVfNumber(h->DeviceLocation); }

// Keeps a buffer within one physically contiguous allocation: with a system limit of 4096 and a
// ceiling of 9216 the result is 4096.
UINT32 largestBlock(UINT32 ceiling) { return std::min(OxlGetMaximumContiguousAllocationSize(), ceiling); }

// Gives back what the open made, PF adapter first; used by the release and
// by every failure of the open, which no release follows.
void releaseVfResources(OXL_ADAPTER_STRUCTURE* adapter) {
  _OxlReleaseVfParent(adapter);
  // The block is null once a release has run. The queue arrays are reachable only through it, so
  // they are freed here, ahead of the block itself. Each pointer is cleared after its resource is
  // given back, so a later pass finds nothing to free twice.
  if (auto* block = static_cast<OXL_GXN_INTERFACE*>(adapter->AdapterInterface)) {
    _OxlFreeMemory(block->TxControl, __FILE__, __LINE__);
    _OxlFreeMemory(block->RxControl, __FILE__, __LINE__);
    block->TxControl = nullptr;
    block->RxControl = nullptr;
  }
  if (adapter->MsixAddress != nullptr) OxlUnmapAddress(adapter->MsixAddress, adapter->MsixPhysicalAddress, kMsixSize);
  adapter->MsixAddress = nullptr;
  // The adapter owns whatever mapping stands in RegisterSet, including one that was already there
  // when the open began.
  if (adapter->RegisterSet != nullptr)
    OxlUnmapAddress(adapter->RegisterSet, adapter->HardwarePhysicalAddress, kWindowBytes);
  adapter->RegisterSet = nullptr;
  _OxlFreeMemory(adapter->AdapterInterface, __FILE__, __LINE__);
  adapter->AdapterInterface = nullptr;
  _OxlFreeMemory(adapter->DeviceSpecific, __FILE__, __LINE__);
  adapter->DeviceSpecific = nullptr;
}

// Undoes a partial open and hands the status through, so a failing step is a single return. The
// adapter record itself is not freed, only what hangs from it.
OXL_STATUS abandonOpen(OXL_ADAPTER_STRUCTURE* adapter, OXL_STATUS status) {
  releaseVfResources(adapter);
  return status;
}

void* mapWindow(OXL_PHYSICAL_ADDRESS physical) {
  // A zero address means the device record offers no such resource. The caller sees the same null
  // for this and for a failed mapping.
  if (physical == 0) return nullptr;
  void* mapped = nullptr;
  UINT32 length = kWindowBytes;
  return OxlMmapAddress(&mapped, physical, &length) == OXL_SUCCESS ? mapped : nullptr;
}

// A configuration dword of the VF through the PF's window registers.
OXL_STATUS accessVfConfig(OXL_ADAPTER_HANDLE h, UINT32 index, UINT32* value, BOOLEAN read) {
  // The callers have already made sure that the PF handle is not null.
  OXL_ADAPTER_HANDLE pf = pfOf(h);
  // The address must be in place before the data register is used. The index counts dwords, not
  // bytes: dword 4 of VF 3 gives 0x80000000 | 3 << 16 | 16 = 0x80030010.
  writeMac(pf, kPfVfConfigAddress, index * 4 | kVfConfigEnable | vfNumberOf(h) << 16);
  if (read)
    *value = readMac(pf, kPfVfConfigData);
  else
    writeMac(pf, kPfVfConfigData, *value);
  // Takes the enable bit and the VF's address away again, so the window does not stay pointed at
  // this VF after the access.
  writeMac(pf, kPfVfConfigAddress, 0);
  return OXL_SUCCESS;
}

void forceAdvanced(OXL_DESCRIPTOR_TYPE* type) { *type = OXL_DESC_ADVANCED; }

// Handed to _OxlGxmStartRings as the set-up step, so that each start puts the queues on advanced
// descriptors before the common code sets up the rings, whatever type they held.
OXL_STATUS setupTxRxResources(OXL_ADAPTER_HANDLE h) {
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  for (UINT32 q = 0; q < block->NumberOfTxQueues; ++q) forceAdvanced(&block->TxControl[q].DescriptorType);
  for (UINT32 q = 0; q < block->NumberOfRxQueues; ++q) forceAdvanced(&block->RxControl[q].DescriptorType);
  return _OxlGxmSetupTxRxResources(h);
}

}  // namespace

// ---- Open and release

OXL_STATUS _OxlGxmVirtInitializeAdapter(OXL_DEVICE_LOCATION location, void* deviceRecord,
                                        OXL_ADAPTER_HANDLE* handle, UINT32 initFlags) {
  OxlMaskedDebugPrint(kDebugInitEntry, "Entering _OxlGxmVirtInitializeAdapter\n");
  auto* device = static_cast<OXL_DEVICE*>(deviceRecord);
  // Nothing has been acquired up to the block allocation, so these early exits return directly
  // instead of going through abandonOpen.
  if (handle == nullptr || device == nullptr) return OXL_BAD_PARAMETER;
  OxlMaskedDebugPrint(GXM_DEBUG_INIT, "  InitFlags       = 0x%08X\n", initFlags);
  // The handle is input as well as output: it must already point to an adapter record, which this
  // function fills in but does not create.
  OXL_ADAPTER_STRUCTURE* adapter = *handle;
  if (adapter == nullptr) return OxlInvalidHandleStatus();

  auto* block = static_cast<OXL_GXN_INTERFACE*>(
      _OxlAllocateMemory(static_cast<UINT32>(sizeof(OXL_GXN_INTERFACE)), __FILE__, __LINE__));
  adapter->AdapterInterface = block;
  if (block == nullptr) {
    OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Failed to allocate memory for adapter interface\n");
    return OxlCode(OXL_CODE_NO_MEMORY);
  }
  // The zeroes matter to the failure paths: until the queue arrays are allocated,
  // releaseVfResources must find null pointers in the block and not stray values.
  std::memset(block, 0, sizeof *block);
  // Primes _OxlGxmVirtHasLinkChanged, which reports this value once and then clears it.
  block->VfLinkUp = TRUE;
  gxn_hw* hw = &block->Shared;

  // Checked before anything is mapped, so an unsupported device is turned away with only the block
  // to give back.
  if (!_OxlGxmSetMacIdFromPci(adapter)) {
    OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Device appears to not be a supported 1gb device\n");
    return abandonOpen(adapter, OxlCode(OXL_CODE_ADAPTER_INIT_FAILED));
  }
  adapter->HardwarePhysicalAddress = OxlGetMemoryResource(device, 0, OXL_IO_TYPE_MEM);
  // A register window that is already mapped is kept; mapping again would lose the only pointer to
  // the first one.
  if (adapter->RegisterSet == nullptr) adapter->RegisterSet = mapWindow(adapter->HardwarePhysicalAddress);
  adapter->MsixPhysicalAddress = OxlGetMemoryResource(device, 1, OXL_IO_TYPE_MEM);
  // A failed MSI-X mapping does not end the open: MsixAddress stays null and only the register
  // window is required below.
  adapter->MsixAddress = mapWindow(adapter->MsixPhysicalAddress);
  if (adapter->RegisterSet == nullptr) {
    OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Device could not get mapped memory address\n");
    return abandonOpen(adapter, OxlCode(OXL_CODE_ADAPTER_INIT_FAILED));
  }

  _OxlGxmVirtInitAdapterFunctions(adapter);
  hw->back = adapter;
  hw->mac.get_link_status = false;
  hw->hw_addr = static_cast<UINT8*>(adapter->RegisterSet);
  std::memset(hw->mac.addr, 0, sizeof hw->mac.addr);
  // Needed for the first start, which returns at once for an adapter that is not marked stopped.
  adapter->AdapterStopped = TRUE;

  {
    // The braces limit the lifetime of this object to the one call into the shared code.
    GxmLogAdded hardwareLog(GXM_DEBUG_INIT, OXL_DEBUG_HARDWARE);
    gxn_setup_init_funcs(hw, true);
  }
  _OxlGxmGetBusInfo(adapter, FALSE);
  _OxlGxmSetDefaultLinkSettings(adapter, &adapter->LinkSettings);
  _OxlGxmMapLinkSettingsToShared(&adapter->LinkSettings, hw);
  std::memset(&adapter->FlashInfo, 0, sizeof adapter->FlashInfo);

  block->NumberOfTxQueues = kQueues;
  block->NumberOfRxQueues = kQueues;
  block->TxControl = _OxlAllocateRecords<GXN_TX_CONTROL_STRUCT>(kQueues);
  block->RxControl = _OxlAllocateRecords<GXN_RX_CONTROL_STRUCT>(kQueues);
  // One array may have been allocated when the other was not; abandonOpen gives back whichever
  // exists.
  if (block->TxControl == nullptr || block->RxControl == nullptr)
    return abandonOpen(adapter, OxlCode(OXL_CODE_NO_MEMORY));
  _OxlGxmVirtCalculateMaxPacketSize(adapter);

  OXL_VIRTUAL_ADAPTER& vf = adapter->VirtualAdapter;
  vf.IsVirtualDevice = TRUE;
  vf.DeviceNumber = _OxlGxmGetVfNumber(location);
  // The PF is opened last, after the VF's own set-up has succeeded. If it fails, its status is
  // returned once the mappings, arrays and block are gone.
  const OXL_STATUS status = _OxlOpenVfParent(location, adapter);
  if (status != OXL_SUCCESS) return abandonOpen(adapter, status);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmVirtReleaseAdapter(OXL_ADAPTER_HANDLE h) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  OxlMaskedDebugPrint(kDebugReleaseEntry, "_OxlGxmVirtReleaseAdapter: Begin ");
  // The rings go back before the PF whose device their DMA memory came through.
  if (OXL_GXN_INTERFACE* block = _OxlGxmInterface(h)) {
    // Only an adapter opened with the ring flag is stopped and reset here; the ring resources
    // below are freed either way.
    if (h->InitFlags & GXM_INIT_TXRX) {
      OxlMaskedDebugPrint(GXM_DEBUG_RELEASE, "Stopping the adapter\n");
      // Stop, wait, then reset, all before the rings are freed: a queue still running could
      // otherwise write by DMA into memory that has been given back.
      OxlStopAdapter(h);
      OxlDelayMilliseconds(kReleaseStopMs);
      OxlMaskedDebugPrint(GXM_DEBUG_RELEASE, "Resetting the hardware\n");
      gxn_reset_hw(&block->Shared);
      h->AdapterInitialized = FALSE;
    }
    OxlMaskedDebugPrint(GXM_DEBUG_RELEASE, "Freeing tx/rx resources\n");
    OxlGxmFreeTransmitResources(h);
    OxlGxmFreeReceiveResources(h);
  }
  OxlMaskedDebugPrint(GXM_DEBUG_RELEASE, "Unmapping registerset and flash\n");
  // Comes last because the steps above still use the block and the mapped registers.
  releaseVfResources(h);
  return OXL_SUCCESS;
}

// ---- Start, stop, reset

OXL_STATUS _OxlGxmVirtStartAdapter(OXL_ADAPTER_HANDLE h) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (!h->AdapterStopped) {
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Adapter is already started, exiting OxlGxmStartAdapter\n");
    return OXL_SUCCESS;
  }
  // Runs even though the adapter is already marked stopped, so initialisation begins with the stop
  // sequence done.
  OxlStopAdapter(h);
  const bool initialise = (h->InitFlags & GXM_INIT_HARDWARE) != 0;
  // Must precede the ring set-up because it resets the device. It does nothing when
  // AdapterInitialized is still set from an earlier start.
  if (initialise) _OxlGxmVirtInitHardware(h);
  if (h->InitFlags & GXM_INIT_TXRX) {
    const OXL_STATUS status = _OxlGxmStartRings(h, "OxlGxmVirtStartAdapter", setupTxRxResources);
    // This return leaves AdapterStopped as it is, so a later start is not mistaken for a repeat.
    // The hardware step stays marked as done and is skipped then.
    if (status != OXL_SUCCESS) return status;
    // Needs both flag groups: the ring must exist and the hardware must have been asked for. Queue
    // 0 alone is programmed, the same queue the unit functions enable.
    if (initialise) {
      OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Setting up tx/rx defaults by writing to several tx and rx registers\n");
      _OxlGxmVirtSetupRxDefaultsOnQueue(h, 0);
    }
  }
  h->AdapterStopped = FALSE;
  return OXL_SUCCESS;
}

BOOLEAN _OxlGxmVirtInitHardware(OXL_ADAPTER_STRUCTURE* adapter) {
  OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Entering _OxlGxmVirtInitHardware\n");
  // Makes repeated starts cheap. _OxlGxmVirtResetAdapter clears this flag to force a full pass,
  // and the release clears it after its own reset. Both outcomes return TRUE, so the result does
  // not tell them apart.
  if (adapter->AdapterInitialized) {
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Initialization skipped because NIC is already initialized.\n");
    return TRUE;
  }
  gxn_hw* hw = _OxlGxmHw(adapter);
  OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Reading MAC Address from shared code\n");
  OxlReadAdapterMacAddress(adapter, hw->mac.perm_addr);
  gxn_reset_hw(hw);
  // Gives the device time to come out of reset before the transmit buffers are reset and the
  // shared initialisation touches it.
  OxlDelayMilliseconds(kResetSettleMs);
  _OxlGxmResetAllTransmitBuffers(adapter);
  {
    GxmLogAdded hardwareLog(GXM_DEBUG_RESET, OXL_DEBUG_HARDWARE);
    gxn_init_hw(hw);
  }
  hw->dev_spec.vf.vf_number = vfNumberOf(adapter);
  adapter->AdapterInitialized = TRUE;
  return TRUE;
}

OXL_STATUS _OxlGxmVirtStopAdapter(OXL_ADAPTER_HANDLE h) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  OxlMaskedDebugPrint(GXM_DEBUG_RESET, "_OxlGxmVirtStopAdapter: Begin ");
  OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Stopping the transmit unit, receive unit, and masking off interrupts\n");
  return _OxlStopVfAdapter(h);
}

OXL_STATUS _OxlGxmVirtResetAdapter(OXL_ADAPTER_HANDLE h) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  // The start at the end does its work only if AdapterStopped is set by then, so this stop has to
  // come first.
  OxlStopAdapter(h);
  _OxlGxmSetDefaultLinkSettings(h, &h->LinkSettings);
  _OxlGxmMapLinkSettingsToShared(&h->LinkSettings, _OxlGxmHw(h));
  // Without this the start would skip the hardware reset as already done. The hardware is still
  // initialised only if InitFlags asks for it.
  h->AdapterInitialized = FALSE;
  return OxlStartAdapter(h);
}

// ---- Registers

BOOLEAN _OxlGxmVirtDoesRegisterExist(OXL_REGISTER reg) {
  // Both ends count as inside: 0x02800 and 0x02818 are found in the same range, while 0x02A00,
  // where queue 2 would start, is in none.
  return std::any_of(std::begin(kVfRegisters), std::end(kVfRegisters),
                     [reg](const Range& r) { return reg >= r.first && reg <= r.last; })
             ? TRUE
             : FALSE;
}

OXL_STATUS _OxlGxmVirtReadMacRegister32(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32* value) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // A dword must lie in the 16 KiB window.
  if (reg > kLastDword) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  // Only a log entry: the read goes ahead, because the offset is already known to lie within the
  // mapping.
  if (!_OxlGxmVirtDoesRegisterExist(reg)) OxlMaskedDebugPrint(kDebugIllegalRead, "Read of illegal register offset 0x%05x\n", reg);
  *value = OxlReadRegister32(static_cast<UINT8*>(h->RegisterSet) + reg);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmVirtWriteMacRegister32(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 value) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  // Refuses before the pointer is formed, since a write past the mapping would land outside the
  // device's window. Offset 0x3FFC passes, 0x4000 does not.
  if (reg > kLastDword) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  if (!_OxlGxmVirtDoesRegisterExist(reg))
    OxlMaskedDebugPrint(kDebugIllegalWrite, "Write of illegal register offset 0x%05x\n", reg);
  OxlWriteRegister32(static_cast<UINT8*>(h->RegisterSet) + reg, value);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmVirtReadPciConfig32(OXL_ADAPTER_HANDLE h, UINT32 index, UINT32* value) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (value == nullptr || pfOf(h) == nullptr) return OXL_BAD_PARAMETER;
  return accessVfConfig(h, index, value, TRUE);
}

OXL_STATUS _OxlGxmVirtWritePciConfig32(OXL_ADAPTER_HANDLE h, UINT32 index, UINT32 value) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (pfOf(h) == nullptr) return OXL_BAD_PARAMETER;
  // The shared helper takes a pointer for both directions; here it points at this function's own
  // copy of the value.
  return accessVfConfig(h, index, &value, FALSE);
}

// ---- Units and queues

OXL_STATUS _OxlGxmVirtSetTransmitUnit(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  // Switching off covers each queue of the VF, while switching on covers queue 0 alone. The PF's
  // enable bits are left as they are.
  if (!enable) {
    for (UINT32 q = 0; q < _OxlGxmInterface(h)->NumberOfTxQueues; ++q)
      changeBits(h, txRing(q) + kQueueControl, 0, kQueueEnable);
    return OXL_SUCCESS;
  }
  if (OXL_ADAPTER_HANDLE pf = pfOf(h)) {
    // One bit per VF in the PF's register: VF 3 sets 0x8. Other VFs' bits are kept by the read and
    // write back.
    changeBits(pf, kPfVfTxEnable, 1u << vfNumberOf(h), 0);
    // The PF's transmitter as a whole must run for the VF to send. It is written only when found
    // off, and this function does not switch it off again.
    if ((readMac(pf, kPfTxControl) & kPfTxEnable) == 0) changeBits(pf, kPfTxControl, kPfTxEnable, 0);
  }
  changeBits(h, txRing(0) + kQueueControl, kQueueEnable, 0);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmVirtSetReceiveUnit(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  if (!enable) {
    for (UINT32 q = 0; q < block->NumberOfRxQueues; ++q) changeBits(h, rxRing(q) + kQueueControl, 0, kQueueEnable);
    return OXL_SUCCESS;
  }
  // The queue is taken down and brought up again, so even one that was already enabled starts
  // afresh before head and tail are set.
  changeBits(h, rxRing(0) + kQueueControl, 0, kQueueEnable);
  changeBits(h, rxRing(0) + kQueueControl, kQueueEnable, 0);
  writeMac(h, kRxHead0, 0);
  // Without a ring there is no last descriptor to hand over.
  const UINT32 count = block->RxControl != nullptr ? block->RxControl[0].RxDescCount : 0;
  // The tail is the index of the last descriptor: a ring of 256 gives 255, with the head at 0. A
  // count of zero would wrap to 0xFFFFFFFF, hence the test.
  if (count != 0) writeMac(h, kRxTail0, count - 1);
  // The PF lets the VF receive only after the queue's own head and tail are in place.
  if (OXL_ADAPTER_HANDLE pf = pfOf(h)) {
    changeBits(pf, kPfVfRxEnable, 1u << vfNumberOf(h), 0);
    if ((readMac(pf, kPfRxControl) & kPfRxBits) != kPfRxBits) changeBits(pf, kPfRxControl, kPfRxBits, 0);
  }
  return OXL_SUCCESS;
}

// The request is accepted and ignored in either direction; no register is touched.
OXL_STATUS _OxlGxmVirtSetInterrupts(OXL_ADAPTER_HANDLE h, BOOLEAN) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  return OXL_SUCCESS;
}

BOOLEAN _OxlGxmVirtIsQueueEnabled(OXL_ADAPTER_HANDLE h, UINT32 queue, BOOLEAN transmit) {
  if (!OXL_IS_HANDLE_VALID(h)) return FALSE;
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  // The limit depends on the direction asked for. Past it there is no queue of this VF, and no
  // register is read.
  if (queue >= (transmit ? block->NumberOfTxQueues : block->NumberOfRxQueues)) return FALSE;
  const OXL_REGISTER control = (transmit ? txRing(queue) : rxRing(queue)) + kQueueControl;
  return (readMac(h, control) & kQueueEnable) != 0 ? TRUE : FALSE;
}

OXL_STATUS _OxlGxmVirtSetupRxDefaultsOnQueue(OXL_ADAPTER_HANDLE h, UINT32 queue) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  const UINT32 buffer = largestBlock(kRxBufferCeiling);
  const OXL_REGISTER srrctl = rxRing(queue) + kSrrctl;
  // Queues without a record are given type 0, so this can also be called before the arrays exist
  // or with a queue number beyond them.
  const UINT32 type = block->RxControl != nullptr && queue < block->NumberOfRxQueues
                          ? static_cast<UINT32>(block->RxControl[queue].DescriptorType)
                          : 0u;
  // Built from the register's present value, the buffer size and the queue's type; the buffer size
  // is at most 0x4000 and less when the system's contiguous limit is lower.
  const UINT32 value = gxm_txrx::srrctlFor(readMac(h, srrctl), buffer, type);
  writeMac(h, srrctl, value);
  OxlMaskedDebugPrint(kDebugSizes, "Wrote 0x%08x to the SRRCTL%d\n", value, queue);
  // Outside the VF's window: its own register access refuses both.
  const UINT32 vmolr = readMac(h, kVmolr + 4 * queue) | kVmolrDefaults;
  writeMac(h, kVmolr + 4 * queue, vmolr);
  OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Wrote 0x%08x to the VMOLR\n", vmolr);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmVirtSetTxDescriptorType(OXL_ADAPTER_HANDLE h, OXL_DESCRIPTOR_TYPE type) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (type != OXL_DESC_ADVANCED)
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "_OxlGxmVirtSetTxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                        OXL_DESC_ADVANCED);
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  // The null test is part of the loop condition, so an adapter without queue arrays passes through
  // and still reports success.
  for (UINT32 q = 0; block->TxControl != nullptr && q < block->NumberOfTxQueues; ++q) {
    GXN_TX_CONTROL_STRUCT& tx = block->TxControl[q];
    if (tx.DescriptorType == OXL_DESC_ADVANCED) continue;
    tx.DescriptorType = OXL_DESC_ADVANCED;
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Setting TX descriptor type %d\n", OXL_DESC_ADVANCED);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmVirtSetRxDescriptorType(OXL_ADAPTER_HANDLE h, OXL_DESCRIPTOR_TYPE type) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (type != OXL_DESC_ADVANCED)
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "_OxlGxmVirtSetRxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                        OXL_DESC_ADVANCED);
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  // Remembered because programming other queues below may move the current-queue selection, which
  // the caller expects to find unchanged.
  const UINT32 saved = block->CurrentRxQueue;
  for (UINT32 q = 0; block->RxControl != nullptr && q < block->NumberOfRxQueues; ++q) {
    GXN_RX_CONTROL_STRUCT& rx = block->RxControl[q];
    if (rx.DescriptorType == OXL_DESC_ADVANCED) continue;
    rx.DescriptorType = OXL_DESC_ADVANCED;
    // A queue that has a ring gets its registers rewritten for the new type. One without a ring
    // only has the type recorded, for the next set-up to use.
    if (rx.RxDescVirtual != nullptr) _OxlGxmSetupRxDefaultsOnQueue(h, q);
  }
  if (block->CurrentRxQueue != saved) OxlSetCurrentRxQueue(h, saved);
  return OXL_SUCCESS;
}

// ---- Statistics

void _OxlGxmVirtUpdateStat(UINT64* accumulator, UINT32 value, UINT32* rollovers) {
  // A count lower than the last low half means the register wrapped: after 0xFFFFFFF0, reading
  // 0x10 makes rollovers 1 and the total 0x100000010. A wrap that climbs back to or past the old
  // value between two calls is missed, so the counters must be read often enough. Accumulator and
  // rollover count belong together and must be reset together.
  if (value < static_cast<UINT32>(*accumulator)) ++*rollovers;
  *accumulator = UINT64{*rollovers} << 32 | value;
}

OXL_STATUS _OxlGxmVirtUpdateTxRxStatistics(OXL_ADAPTER_HANDLE h, BOOLEAN transmit, BOOLEAN receive) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  gxn_hw_stats& stats = _OxlGxmInterface(h)->HwStats;
  OXL_VIRTUAL_ADAPTER& vf = h->VirtualAdapter;
  // Each counter has its own rollover count; sharing one would add the wraps of one direction to
  // the other.
  if (transmit) _OxlGxmVirtUpdateStat(&stats.tpt, readMac(h, kGoodPacketsSent), &vf.VfgptcRollovers);
  if (receive) _OxlGxmVirtUpdateStat(&stats.tpr, readMac(h, kGoodPacketsReceived), &vf.VfgprcRollovers);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmVirtGetAdapterStatistics(OXL_ADAPTER_HANDLE h, void* buffer, UINT32 size) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (buffer == nullptr) return OXL_BAD_PARAMETER;
  gxn_hw_stats& stats = _OxlGxmInterface(h)->HwStats;
  OXL_VIRTUAL_ADAPTER& vf = h->VirtualAdapter;
  _OxlGxmVirtUpdateTxRxStatistics(h, TRUE, TRUE);
  // The VF has one packet counter per direction, so the total and the good count are given the
  // same number.
  stats.gptc = stats.tpt;
  stats.gprc = stats.tpr;
  _OxlGxmVirtUpdateStat(&stats.tor, readMac(h, kGoodOctetsReceived), &vf.VfgorcRollovers);
  stats.gorc = stats.tor;
  _OxlGxmVirtUpdateStat(&stats.tot, readMac(h, kGoodOctetsSent), &vf.VfgotcRollovers);
  stats.gotc = stats.tot;
  // Taken as read, without the rollover extension, so this one still wraps at 32 bits.
  stats.mprc = readMac(h, kMulticastReceived);
  // Tested after the counters were read, so a call with too small a buffer still brings the kept
  // statistics up to date and copies nothing.
  if (size < sizeof stats) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  std::memcpy(buffer, &stats, sizeof stats);
  return OXL_SUCCESS;
}

// ---- Link, medium, address

OXL_STATUS _OxlGxmVirtGetLinkState(OXL_ADAPTER_HANDLE h, OXL_LINK_STATE* state) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  return OxlGetLinkState(pfOf(h), state);
}

OXL_STATUS _OxlGxmVirtGetLinkCapabilities(OXL_ADAPTER_HANDLE h, OXL_SPEED_DUPLEX* capabilities) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  return OxlGetLinkCapabilities(pfOf(h), capabilities);
}

OXL_MEDIA_TYPE _OxlGxmVirtGetMediaType(OXL_ADAPTER_HANDLE h) {
  if (!OXL_IS_HANDLE_VALID(h)) return OXL_MEDIA_TYPE_NONE;
  return OxlGetMediaType(pfOf(h));
}

OXL_STATUS _OxlGxmVirtResetLink(OXL_ADAPTER_HANDLE h, OXL_LINK_SETTINGS*, OXL_LINK_STATE* state) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  // The requested settings are ignored and the link is not touched; the caller gets the current
  // state if it passed a place for it. The query's own status is not reported.
  if (state != nullptr) OxlGetLinkState(h, state);
  return OXL_SUCCESS;
}

BOOLEAN _OxlGxmVirtHasLinkChanged(OXL_ADAPTER_HANDLE h) {
  if (!OXL_IS_HANDLE_VALID(h)) return FALSE;
  // The value is dropped and has no part in the answer, which comes from VfLinkUp alone.
  readMac(h, kStatus);
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(h);
  const BOOLEAN changed = block->VfLinkUp;
  block->VfLinkUp = FALSE;
  return changed;
}

OXL_STATUS _OxlGxmVirtReadAdapterMacAddress(OXL_ADAPTER_HANDLE h, UINT8* address) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  // Success here does not mean that an address was written: without a PF the caller's buffer keeps
  // its old contents.
  if (address == nullptr || pfOf(h) == nullptr) return OXL_SUCCESS;
  UINT64 pools = 0;
  BOOLEAN valid = FALSE;
  // The VF's number is the index of the entry. The pools and the valid flag are received but not
  // looked at, so the address is handed over whatever they say.
  OxlGetRarEntry(pfOf(h), vfNumberOf(h), address, &pools, &valid);
  return OXL_SUCCESS;
}

// ---- Fixed answers

UINT32 _OxlGxmVirtGetMsixMemorySize(OXL_ADAPTER_HANDLE) { return kMsixSize; }
UINT32 _OxlGxmVirtGetAdapterMsiXInterruptMask(OXL_ADAPTER_HANDLE) { return kMsixInterruptMask; }
OXL_DEVICE_FAMILY _OxlGxmVirtGetAdapterFamily(OXL_ADAPTER_HANDLE) { return 0; }

OXL_STATUS _OxlGxmVirtInitializeOffloadCapabilities(OXL_ADAPTER_HANDLE h) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  h->OffloadInfo.SupportedOffload = kVfOffloads;
  return OXL_SUCCESS;
}

UINT32 _OxlGxmVirtCalculateMaxPacketSize(OXL_ADAPTER_HANDLE h) {
  const UINT32 size = largestBlock(kJumboLimit);
  // The size is returned even for an invalid handle; only storing it needs a usable adapter.
  if (OXL_IS_HANDLE_VALID(h)) h->MaxPacketSize = size;
  return size;
}
