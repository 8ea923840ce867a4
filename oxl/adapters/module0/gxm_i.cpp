// Identity, register path, queue counts and the adapter's life from open to
// release.
#include "oxl/adapters/module0/gxm_flash.h"
#include "oxl/adapters/module0/gxm_i.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "oxl/adapters/module0/gxm_card_flash.h"
#include "oxl/adapters/module0/gxm_eeprom.h"
#include "oxl/adapters/module0/gxm_flash_modules.h"
#include "oxl/adapters/module0/gxm_hwlog.h"
#include "oxl/adapters/module0/gxm_link.h"
#include "oxl/adapters/module0/gxm_queries.h"
#include "oxl/adapters/module0/gxm_offloads.h"
#include "oxl/adapters/module0/gxm_timesync.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_qeba.h"
#include "oxl/adapters/module0/gxn/gxn_qoxa.h"
#include "oxl/device/oxl_block.h"
#include "oxl/device/oxl_feature_records.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/device/oxl_otp.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_ids.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_time.h"

namespace {

// Library MAC type by hardware-layer MAC type.
constexpr std::array<OXL_MAC_TYPE, gxn_num_macs> kLibraryMacType = {
    0,                                   // gxn_undefined
    GXM_QAPC,                            // gxn_qapc
    GXM_QAPD,                            // gxn_qapd
    GXM_QAPE,                            // gxn_qape
    GXM_QAPA,                            // gxn_qapa
    GXM_QAPF, GXM_QAPF, GXM_QAPF, GXM_QAPF,  // gxn_qapf to gxn_qapg_rev_3
    GXM_QAPB, GXM_QAPB,                  // gxn_qapb, gxn_qapb_rev_2
    GXM_QAPH, GXM_QAPH,                  // gxn_qaph, gxn_qaph_rev_2
    GXM_QOMA, GXM_QOMA,                  // gxn_qoma, gxn_qomb
    GXM_QOMC,                            // gxn_qomc
    GXM_QOMD, GXM_QOMD,                  // gxn_qomd, gxn_qome
    GXM_QOMF,                            // gxn_qomf
    GXM_QOXA, GXM_QOXB, GXM_QOXC, GXM_QOXD, GXM_QOXE, GXM_QOXF,  // gxn_qoxa to gxn_qoxf
    GXM_QEBA,                            // gxn_qeba
    GXM_QEBB,                            // gxn_qebb
    GXM_QEBC,                            // gxn_qebc
    GXM_QEBD,                            // gxn_qebd
    GXM_QEBE,                            // gxn_qebe
    GXM_QEBF,                            // gxn_qebf
    GXM_QEBG,                            // gxn_qebg
    GXM_VF,                              // gxn_vfadapt
    GXM_QEBE,                            // gxn_vfadapt_qebd: the same number as qebe
};


// Both ends are included. The test relies on the numeric order of the MAC type constants, so
// renumbering one moves it in or out of the families tested this way.
constexpr bool inRange(OXL_MAC_TYPE type, OXL_MAC_TYPE first, OXL_MAC_TYPE last) { return type >= first && type <= last; }
constexpr bool isChipsetLan(OXL_MAC_TYPE type) { return inRange(type, GXM_QOXA, GXM_CHIPSET_LAST); }
// The array length is deduced from the argument, so the id lists need no end marker. The search is
// linear.
template <size_t N>
constexpr bool listed(const UINT16 (&ids)[N], UINT16 id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Registers module 0 touches itself.
constexpr OXL_REGISTER kStatus = 0x00008;
constexpr OXL_REGISTER kExtendedControl = 0x00018;
constexpr OXL_REGISTER kMphyControl = 0x00024;
constexpr OXL_REGISTER kInterruptMaskSet = 0x000D0;
constexpr OXL_REGISTER kInterruptMaskClear = 0x000D8;
constexpr OXL_REGISTER kPacketBufferAllocation = 0x01000;
constexpr OXL_REGISTER kEarlyReceive = 0x02008;
constexpr OXL_REGISTER kExtendedInterruptMaskClear = 0x01528;
constexpr OXL_REGISTER kMiscInterruptMaskClear = 0x05B68;
constexpr OXL_REGISTER kManageabilityControl = 0x05820;
constexpr OXL_REGISTER kSwsm = 0x05B50;
constexpr OXL_REGISTER kPcsLinkControl = 0x04208;
constexpr OXL_REGISTER kQbzaFifoStart = 0x10000;
constexpr OXL_REGISTER kQbzaFifoEnd = 0x18000;
constexpr UINT32 kEepromReload = 1u << 13;

constexpr UINT32 kRegisterMapping = 0x20000;
constexpr UINT32 kMsixMapping = 0x4000;
// Length used to unmap the flash of the chipset types, in place of UsableFlashSize, which serves
// the other types.
constexpr UINT32 kChipsetFlashWindow = 160;
constexpr UINT32 kPowerManagementDword = 51;  // configuration byte 0xCC
constexpr UINT32 kCommandDword = 1;           // configuration bytes 0x04-0x05
// A non-zero value in these two bits makes the open of a GXM_QOXF fail before its registers are
// mapped.
constexpr UINT32 kPowerStateBits = 0x3;
// The open starts from this ceiling. _OxlGxmCalculateMaxPacketSize starts from
// kMaxPacketCalculated, which is the same number less kPacketOverhead: 16384 - 17 = 16367.
constexpr UINT32 kMaxPacketCeiling = 16384;
constexpr UINT32 kMaxPacketCalculated = 16367;
constexpr UINT32 kPacketOverhead = 17;
constexpr UINT32 kJumboLimit = 9216;
constexpr UINT32 kQygbLimit = 1500;
// Room for two dwords; the first holds the extended control value saved by the open.
constexpr UINT32 kDeviceSpecificBytes = 8;
constexpr UINT32 kQebeDualModePhy = 0x01410C90;
constexpr UINT32 kPowerUpPhyId = 0x01410DC0;
constexpr UINT32 kPolarityM88PhyId = 0x01410CD0;
// Covers bits 7 to 9. The refused pattern has bit 7 set and bits 8 and 9 clear, so 0x0080 is
// refused while 0x0180 passes.
constexpr UINT16 kRefusedPhyModeMask = 0x0380;
constexpr UINT16 kRefusedPhyMode = 0x0080;
constexpr UINT32 kQueuePhyPage = 776;
constexpr UINT32 kQueuePhyRegister = 19;
// With the 1 ms wait after each try, a PHY that never shows up holds the reset for at least a
// second.
constexpr UINT32 kPhyDetectTries = 1000;
constexpr UINT32 kStopSettleMs = 500;
constexpr UINT32 kReleaseStopMs = 10;
constexpr UINT32 kResetSettleMs = 5;
constexpr UINT32 kEepromReloadMs = 10;
// The packet buffer's lines, let through during the open's repartition.
constexpr UINT32 kDebugPacketBuffer = OXL_DEBUG_MAC_WRITE;
constexpr OXL_OFFLOAD_CAPABILITIES kResetOffloads = OXL_OFFLOAD_IPV4_RX_CHECKSUM | OXL_OFFLOAD_TCP_RX_CHECKSUM;

UINT32 readMac(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) { return _OxlReadMacReg(handle, reg); }
OXL_STATUS writeMac(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  return OxlWriteMacRegister32(handle, reg, value);
}
// Clears before it sets, so a bit given in both masks ends up set. That lets a field be replaced
// in one call: clear its whole width and set the new value. The read and the write are separate
// accesses, and the write's status is dropped.
void setMacBits(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 set, UINT32 clear = 0) {
  writeMac(handle, reg, (readMac(handle, reg) & ~clear) | set);
}

// Keeps the earliest error when several steps must all run. A step written as an argument is
// carried out before this is entered, so it runs even when `first` already holds a failure.
OXL_STATUS firstFailure(OXL_STATUS first, OXL_STATUS next) { return first != OXL_SUCCESS ? first : next; }

// Gives back what an open made: mappings, queue arrays, the register save
// block and the private block, leaving the record's pointers NULL. Used by
// the release and by every failure of the open, which no release follows.
void freeOpenResources(OXL_ADAPTER_STRUCTURE* adapter) {
  // Each mapping is released only when its pointer is set, and the pointer is cleared afterwards.
  // The release unmaps the MSI-X table itself before it comes here, and the cleared pointer keeps
  // it from being unmapped twice.
  if (adapter->MsixAddress != nullptr)
    OxlUnmapAddress(adapter->MsixAddress, adapter->MsixPhysicalAddress, kMsixMapping);
  adapter->MsixAddress = nullptr;
  // The queue arrays are reachable only through the private block, so they go before it does. An
  // open that fails before allocating them finds NULL here because the block was zeroed.
  if (auto* block = static_cast<OXL_GXN_INTERFACE*>(adapter->AdapterInterface)) {
    _OxlFreeMemory(block->TxControl, __FILE__, __LINE__);
    _OxlFreeMemory(block->RxControl, __FILE__, __LINE__);
  }
  if (adapter->RegisterSet != nullptr)
    OxlUnmapAddress(adapter->RegisterSet, adapter->HardwarePhysicalAddress, kRegisterMapping);
  adapter->RegisterSet = nullptr;
  // The length to unmap depends on OxlMacType and UsableFlashSize, so both must still hold their
  // values from the open at this point.
  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  if (flash.MappedFlashAddress != nullptr)
    OxlUnmapAddress(flash.MappedFlashAddress, flash.FlashAddress,
                    isChipsetLan(adapter->OxlMacType) ? kChipsetFlashWindow : flash.UsableFlashSize);
  flash.MappedFlashAddress = nullptr;
  // The hardware layer's record lives inside this block, so nothing may use _OxlGxmHw on the
  // adapter after this line.
  _OxlFreeMemory(adapter->AdapterInterface, __FILE__, __LINE__);
  adapter->AdapterInterface = nullptr;
  _OxlFreeMemory(adapter->DeviceSpecific, __FILE__, __LINE__);
  adapter->DeviceSpecific = nullptr;
}

// Lets a failing open clean up and return its status in one statement. It needs a zeroed private
// block, or none, since freeOpenResources reads the queue pointers out of it.
OXL_STATUS abandonOpen(OXL_ADAPTER_STRUCTURE* adapter, OXL_STATUS status) {
  freeOpenResources(adapter);
  return status;
}

// The register path of the open: the flags after any fall-back, and
// whether the configuration window must answer.
struct RegisterPath {
  // May differ from the flags asked for: a fall-back adds GXM_INIT_PCI_CSR and drops the port
  // window bit.
  UINT32 flags;
  // True when registers are reached through configuration space, forced or as a fall-back. The
  // open then probes the window and fails if it doesn't answer.
  bool needsWindow;
};

// Picks the way to the registers from what the bus gave. Port access is kept only with an I/O
// address, and the default memory path only with a register mapping; otherwise both fall back to
// the configuration window. For example, GXM_INIT_IO_WINDOW with HardwareIoAddress 0 comes back as
// GXM_INIT_PCI_CSR with needsWindow true.
RegisterPath chooseRegisterPath(const OXL_ADAPTER_STRUCTURE& adapter, UINT32 flags) {
  if (flags & GXM_INIT_IO_WINDOW) {
    if (adapter.HardwareIoAddress != 0) return {flags, false};
    OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Device could not get PortIO address, try CSR via PCI I/O access.\n");
    return {(flags & ~GXM_INIT_IO_WINDOW) | GXM_INIT_PCI_CSR, true};
  }
  // Forced by the caller, so the mapping isn't looked at; the open didn't ask for one in this
  // case.
  if (flags & GXM_INIT_PCI_CSR) return {flags, true};
  if (adapter.RegisterSet != nullptr) return {flags, false};
  OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Device could not get mapped memory address, try CSR via PCI I/O access.\n");
  return {flags | GXM_INIT_PCI_CSR, true};
}

void fillFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32 flags) {
  OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Setting up default function mappings ...\n");
  _OxlGxmInitAdapterFunctions(adapter, flags);
}

// Splits the address because the formats take two 32-bit halves: 0x123456000 is printed as
// 0x00000001'23456000.
void printAddress(const char* format, OXL_PHYSICAL_ADDRESS address) {
  OxlMaskedDebugPrint(GXM_DEBUG_INIT, format, static_cast<UINT32>(address >> 32), static_cast<UINT32>(address));
}

// The reduced set-up of one qomd id: defaults and parameters one at a time.
void initializeReducedSharedCode(OXL_ADAPTER_STRUCTURE* adapter, gxn_hw* hw, UINT32 flags) {
  gxn_setup_init_funcs(hw, false);
  gxn_init_mac_params(hw);
  if (flags & GXM_INIT_NVM) _OxlGxmInitNvmParams(adapter);
  // Without traffic support the PHY is left alone, so its id and its operations stay as the
  // earlier steps left them.
  if ((flags & GXM_INIT_TXRX) == 0) return;
  gxn_init_phy_params(hw);
  // This id has no PHY semaphore: do-nothing operations, so every PHY routine
  // still makes its access.
  hw->phy.ops.acquire = gxn_null_ops_generic;
  hw->phy.ops.release = gxn_null_phy_generic;
  // The id is read only after the lock operations are in place, and the polarity routine is chosen
  // only after the id is known.
  gxn_get_phy_id(hw);
  if (hw->phy.id == kPolarityM88PhyId) hw->phy.ops.check_polarity = gxn_check_polarity_m88;
}

// Turns a share in KB into bytes and keeps the low 16 bits: 40 gives 0xA000, which is 40960. The
// largest share that survives the mask is 63 KB; 64 gives 0.
UINT32 packetBufferShare(UINT32 allocation) { return (allocation << 10) & 0xFFFF; }

}  // namespace

OXL_MAC_TYPE _OxlGxmLibraryMacType(gxn_mac_type type) {
  // The bound check keeps a type outside the table from reading past it. Such a type gets 0, the
  // same answer as gxn_undefined, and callers take 0 as unsupported.
  return type < kLibraryMacType.size() ? kLibraryMacType[type] : 0;
}

// ---- Identity

BOOLEAN OxlIsTalmo1000Device(const PCI_DEVICE* header) {
  // The vendor is checked here and not in _OxlGxmGetMacIdFromPci, so a caller that goes there
  // directly gets no such check of its own.
  if (header == nullptr || header->VendorId != OXL_PLATFORM_VENDOR_ID) return FALSE;
  return _OxlGxmGetMacIdFromPci(header, nullptr) != 0 ? TRUE : FALSE;
}

// Works in two ways. With a record from the caller, the PCI identity and the layer's MAC type stay
// in it for later use. With NULL, a scratch record serves only to get the answer. Zero means a
// missing header, no memory for the scratch record or a part the layer doesn't know.
OXL_MAC_TYPE _OxlGxmGetMacIdFromPci(const PCI_DEVICE* header, gxn_hw* hw) {
  if (header == nullptr) return 0;
  // Asks for one record only when the caller brought none; otherwise the block is made with a
  // count of zero and isn't used.
  OxlBlock<gxn_hw> scratch(hw == nullptr ? 1 : 0);
  if (hw == nullptr) {
    hw = scratch.data();
    if (hw == nullptr) return 0;
    hw->mac.type = gxn_undefined;
  }
  // gxn_set_mac_type takes nothing but the record, so the ids have to be in it before that call.
  hw->device_id = header->DeviceId;
  hw->revision_id = header->RevisionId;
  hw->vendor_id = header->VendorId;
  hw->subsystem_device_id = header->SubsystemId;
  hw->subsystem_vendor_id = header->SubsystemVendorId;
  // Alias ids are replaced in the layer's record only. The header and the adapter's VendorInfo
  // keep the id the device reported, so tests on VendorInfo.Device still see the original.
  if (hw->device_id == GXN_DEV_ID_ALIAS_OF_QOXB) hw->device_id = GXN_DEV_ID_QOXB_ALIAS;
  if (hw->device_id == GXN_DEV_ID_ALIAS_OF_QEBA) hw->device_id = GXN_DEV_ID_QEBA_ALIAS;
  gxn_set_mac_type(hw);
  return _OxlGxmLibraryMacType(hw->mac.type);
}

// Rebuilds a PCI header from the ids already stored in the adapter and has the lookup fill the
// adapter's own layer record. The private block must therefore exist before this is called.
BOOLEAN _OxlGxmSetMacIdFromPci(OXL_ADAPTER_STRUCTURE* adapter) {
  PCI_DEVICE header{};
  const OXL_ADAPTER_VENDOR_INFO& ids = adapter->VendorInfo;
  header.VendorId = ids.Vendor;
  header.DeviceId = ids.Device;
  header.SubsystemVendorId = ids.SubVendor;
  header.SubsystemId = ids.SubDevice;
  header.RevisionId = ids.Revision;
  adapter->OxlMacType = _OxlGxmGetMacIdFromPci(&header, _OxlGxmHw(adapter));
  return adapter->OxlMacType != 0 ? TRUE : FALSE;
}

BOOLEAN _OxlGxmIsVirtualFunction(UINT16 deviceId) { return listed(GXN_VF_DEVICE_IDS, deviceId) ? TRUE : FALSE; }

// ---- Register path and the configuration window

OXL_STATUS _OxlGxmSetIoMode(OXL_ADAPTER_HANDLE handle, OXL_IO_MODE registerMode, OXL_IO_MODE flashMode) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // Any register mode other than port leaves the register bits at zero. A flash mode that is
  // neither memory nor port likewise adds no bit.
  UINT32 mode = registerMode == OXL_IO_MODE_PORT ? GXM_INIT_IO_WINDOW : 0;
  if (flashMode == OXL_IO_MODE_MEMORY) mode |= GXM_MODE_FLASH_MEMORY;
  if (flashMode == OXL_IO_MODE_PORT) mode |= GXM_MODE_FLASH_IO;
  // The table's flash rows would replace what the flash set-up chose after the fill.
  const OXL_NDI_FUNCTION_TABLE chosen = handle->NdiFunctions;
  // This rewrites the function table, which is why the copy is taken first. The flash entries are
  // put back only when the block says they were chosen.
  _OxlGxmInitAdapterFunctions(handle, mode);
  const OXL_GXN_INTERFACE* block = _OxlGxmInterface(handle);
  if (block != nullptr && block->FlashSlotsChosen) _OxlQebfKeepFlashFunctions(handle->NdiFunctions, chosen);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmConfigurePciCsr(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const OXL_MAC_TYPE type = handle->OxlMacType;
  // Two groups pass: GXM_QOXE up to the last chipset type, and the types numbered above GXM_VF.
  // The others get the status that _OxlGxmIsPciCsrSupported reports as not supported.
  if (!inRange(type, GXM_QOXE, GXM_CHIPSET_LAST) && type <= GXM_VF) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Registers for access to the CSR via PCI I/O Configuration Space - configured\n");
  // Only records where the window's address and data registers are and which bit enables it. No
  // device access happens here; the probe is left to _OxlGxmIsPciCsrSupported.
  OXL_PCI_CSR_IO_MODE_INFORMATION& window = handle->PciCsrIoInfo;
  window.PciIoAddrOffset = GXM_PCI_CSR_ADDRESS;
  window.PciIoDataOffset = GXM_PCI_CSR_DATA;
  window.PciIoAddrEnMask = GXM_PCI_CSR_ENABLE;
  return OXL_SUCCESS;
}

// Describes the window, then proves it by reading the status register. The read goes through the
// adapter's register access, so the function table must already be filled for the window, as the
// open does just before its own check.
BOOLEAN _OxlGxmIsPciCsrSupported(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n");
  OXL_STATUS status = _OxlGxmConfigurePciCsr(handle);
  if (status == OxlCodeValue(OXL_CODE_RESOURCE_UNAVAILABLE)) {
    OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Access to CSR via I/O PCI is not supported for this device\n");
    return FALSE;
  }
  if (status != OXL_SUCCESS) return FALSE;
  // Starts at zero so that a read which fails without storing a value is logged as 0 and is also
  // refused below.
  UINT32 value = 0;
  status = OxlReadMacRegister32(handle, kStatus, &value);
  OxlMaskedDebugPrint(GXM_DEBUG_INIT, "CSR via PCI I/O: STATUS #%08X\n", value);
  // All ones is what a PCI read returns when no device answers, and zero is taken as no answer
  // too. Only another value, read without error, counts as a working window.
  if (status == OXL_SUCCESS && value != 0 && value != 0xFFFFFFFF) return TRUE;
  OxlMaskedDebugPrint(GXM_DEBUG_INIT, "CSR via PCI I/O: STATUS RD error (#%08x)\n", status);
  return FALSE;
}

// Sets how many transmit and receive queues the adapter uses, starting from one of each. The open
// sizes its control arrays from these counts, so they must be settled before that allocation and
// not grow afterwards.
void _OxlGxmDetermineQueueCounts(OXL_ADAPTER_STRUCTURE* adapter, UINT32 flags) {
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(adapter);
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  // Goes by the PCI device id rather than the MAC type, because parts of one type can differ here.
  const bool singleQueue = listed(GXN_SINGLE_QUEUE_DEVICE_IDS, adapter->VendorInfo.Device);
  UINT32 tx = 1;
  UINT32 rx = 1;
  if (type == GXM_QOXA || type == GXM_QOXB) {
    // These two take a second queue pair only behind the PHY that has one.
    if ((flags & GXM_INIT_TXRX) && block->Shared.phy.type != gxn_phy_qygb) {
      // A failed read, or any value but the two accepted ones, leaves one queue pair.
      UINT16 value = 0;
      if (OxlReadPhyRegister16Ex(adapter, kQueuePhyPage, kQueuePhyRegister, &value) == OXL_SUCCESS &&
          (value == 0x03C7 || value == 0x01FF))
        tx = rx = 2;
    }
  } else if (inRange(type, 20, 49) || inRange(type, 52, 59)) {
    // In these number ranges transmit gets two queues unless the device id is on the single-queue
    // list. Receive gets two only for the types in pairOfRx, so other types here end up with two
    // transmit queues and one receive queue.
    tx = singleQueue ? 1 : 2;
    const bool pairOfRx = type == GXM_QOMD || inRange(type, GXM_QOXC, GXM_QOXF);
    rx = pairOfRx && !singleQueue ? 2 : 1;
  } else if (type == GXM_QEBA || type == GXM_QEBF) {
    tx = rx = 4;
  } else if (type == GXM_QEBB) {
    tx = rx = 16;
  } else if (type == GXM_QEBC || type == GXM_QEBD || type == GXM_QEBE) {
    tx = rx = 8;
  } else if (type == GXM_QEBG) {
    tx = rx = 2;
  }
  block->NumberOfTxQueues = tx;
  block->NumberOfRxQueues = rx;
}

namespace {

// The PCI command register as set up: the layer's memory-write-and-invalidate
// switches write it back whole, so it must hold what is set, not zero.
void saveCommandWord(OXL_ADAPTER_STRUCTURE* adapter) {
  // A configuration read covers a whole dword. The command register is its low half and the status
  // register its high half, so the cast to 16 bits keeps just the command. When the read fails,
  // the saved word stays as it was.
  UINT32 dword = 0;
  if (OxlReadPciConfig32(adapter->DeviceLocation, kCommandDword, &dword) == OXL_SUCCESS)
    _OxlGxmHw(adapter)->bus.pci_cmd_word = static_cast<UINT16>(dword);
}

}  // namespace

// ---- Open

OXL_STATUS OxlGxmInitializeAdapter(OXL_DEVICE_LOCATION, void* deviceRecord, OXL_ADAPTER_HANDLE* handle,
                                   UINT32 initFlags) {
  // The open goes in a fixed order: private block, MAC type, bus addresses, register path,
  // function table, hardware layer, flash, queues and then the traffic set-up. Each step uses what
  // the ones before it left. Once the block exists, a failure must return through abandonOpen,
  // since no release follows a failed open.
  auto* device = static_cast<OXL_DEVICE*>(deviceRecord);
  OxlMaskedDebugPrint(GXM_DEBUG_INIT, "  DeviceInfo      = 0x%p\n", deviceRecord);
  OxlMaskedDebugPrint(GXM_DEBUG_INIT, "  Handle          = 0x%p\n", static_cast<void*>(handle));
  OxlMaskedDebugPrint(GXM_DEBUG_INIT, "  InitFlags       = 0x%08X\n", initFlags);
  if (handle == nullptr || device == nullptr) return OXL_BAD_PARAMETER;
  UINT32 flags = initFlags;
  // Virtual functions keep only the flags in GXM_INIT_VF_FLAGS, whatever the caller asked for.
  if (_OxlGxmIsVirtualFunction(device->DeviceId)) flags &= GXM_INIT_VF_FLAGS;
  OXL_ADAPTER_STRUCTURE* adapter = *handle;
  if (adapter == nullptr) return OxlInvalidHandleStatus();
  // The bits of this mask name competing ways to the registers, so a request that sets them all is
  // refused before anything is allocated.
  if ((flags & GXM_MODE_REGISTER_PATH) == GXM_MODE_REGISTER_PATH) return OXL_BAD_PARAMETER;

  auto* block = static_cast<OXL_GXN_INTERFACE*>(
      _OxlAllocateMemory(static_cast<UINT32>(sizeof(OXL_GXN_INTERFACE)), __FILE__, __LINE__));
  // Stored before the check, so a failed allocation leaves NULL in the adapter rather than an old
  // pointer.
  adapter->AdapterInterface = block;
  if (block == nullptr) {
    OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Failed to allocate memory for adapter interface\n");
    return OxlCode(OXL_CODE_NO_MEMORY);
  }
  // Must come before the first abandonOpen: the clean-up frees TxControl and RxControl, which hold
  // garbage until the block is zeroed.
  std::memset(block, 0, sizeof *block);
  gxn_hw* hw = &block->Shared;

  // Writes the ids and the MAC type into the block just made, and the type steers nearly every
  // choice below.
  if (!_OxlGxmSetMacIdFromPci(adapter)) {
    OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Device appears to not be a supported 1gb device\n");
    return abandonOpen(adapter, OxlCode(OXL_CODE_ADAPTER_INIT_FAILED));
  }
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  if (type == GXM_QOXF) {
    // Zero means awake to the test below, so if the configuration read fails without storing a
    // value the open carries on.
    UINT32 power = 0;
    OxlReadPciConfig32(adapter->DeviceLocation, kPowerManagementDword, &power);
    if (power & kPowerStateBits) {
      OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Resources not available - D3 state\n");
      return abandonOpen(adapter, OxlCode(OXL_CODE_PCI_DEVICE_IN_D3));
    }
  }
  if (flags & GXM_INIT_COMMAND_REGISTER) {
    OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Setting up command register through PCI\n");
    OxlSetUpCommandRegister(&adapter->DeviceLocation, OxlOsSupportsIoMode() && type > 5 ? TRUE : FALSE);
    // Read back after the set-up, so the word kept for the layer is the one now in force.
    saveCommandWord(adapter);
  }
  if (flags & GXM_INIT_PCI_CSR) {
    OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Access to the CSR via PCI I/O Configuration Space is forced\n");
  } else {
    // A missing address isn't an error at this point. chooseRegisterPath looks at what was found
    // and falls back to the configuration window if it has to.
    _OxlGxmGetMemoryAddress(adapter, device, &adapter->RegisterSet, &adapter->HardwarePhysicalAddress);
    _OxlGxmGetIoAddress(adapter, device, &adapter->HardwareIoAddress);
    _OxlGxmGetMsixAddress(adapter, device);
  }

  const RegisterPath path = chooseRegisterPath(*adapter, flags);
  // The stored flags are replaced only when the path changed, so that later code reading InitFlags
  // agrees with the way the registers are really reached.
  if (path.flags != flags) adapter->InitFlags = path.flags;
  flags = path.flags;
  // The window probe that follows reads a register through this table, so the two can't be
  // swapped.
  fillFunctions(adapter, flags);
  if (path.needsWindow && !OxlIsPciCsrSupported(adapter))
    return abandonOpen(adapter, OxlCode(OXL_CODE_ADAPTER_INIT_FAILED));

  _OxlGxmDetectFlash(adapter, device);
  OxlInitializeOtp(adapter);

  std::memset(&block->HwStats, 0, sizeof block->HwStats);
  // The layer's view of the device is tied to the adapter before the shared code is set up. With
  // the configuration window there may be no mapping, and hw_addr is then NULL.
  hw->hw_addr = static_cast<UINT8*>(adapter->RegisterSet);
  hw->back = adapter;
  hw->io_base = adapter->HardwareIoAddress;
  hw->mac.get_link_status = false;
  std::memset(hw->mac.addr, 0, sizeof hw->mac.addr);
  // A new adapter counts as stopped; otherwise the first OxlGxmStartAdapter would return at once
  // without starting anything.
  adapter->AdapterStopped = TRUE;

  // The chipset types get their flash mapped ahead of the shared code, which sets up the NVM next.
  // A failure here ends the open.
  if (isChipsetLan(type) && (flags & GXM_INIT_NVM)) {
    OXL_STATUS status = _OxlGxmMapAndIdFlash(adapter);
    if (status != OXL_SUCCESS) return abandonOpen(adapter, status);
  }

  // The status isn't looked at because each path through that function returns success.
  _OxlGxmInitializeSharedCode(adapter, flags);
  _OxlGxmGetBusInfo(adapter, FALSE);
  // The defaults go into the adapter's own settings first and are then copied to the layer, so
  // both start out the same.
  _OxlGxmSetDefaultLinkSettings(adapter, &adapter->LinkSettings);
  _OxlGxmMapLinkSettingsToShared(&adapter->LinkSettings, hw);

  if (isChipsetLan(type) && (flags & GXM_INIT_TXRX)) {
    UINT32 words = 0;
    OxlGetEepromSize(adapter, &words);
  }

  OXL_FLASH_INFORMATION& flash = adapter->FlashInfo;
  if (flags & GXM_INIT_FLASH) {
    OxlMaskedDebugPrint(GXM_DEBUG_INIT, "FLASH init specified. Detecting FLASH registers\n");
    _OxlGxmSerialFlashDetectRegisters(adapter);
    _OxlGxmFlswFlashDetectRegisters(adapter);
    // Replaces flash entries of the table filled earlier. _OxlGxmSetIoMode refills that table
    // later and has to carry these choices over.
    if (type == GXM_QEBF) _OxlQebfInitFlashFunctions(adapter);
  } else {
    printAddress("Skipping flash identification. FLASH BAR = 0x%08X'%08X.\n", flash.FlashAddress);
    flash.FlashId = 0;
    flash.UsableFlashSize = 0;
    flash.ActualFlashSize = 0;
    flash.MappedFlashAddress = nullptr;
    flash.FlashWritePercentage = 0;
  }

  // Needs the shared code in place: for two types the answer depends on the PHY type and on a PHY
  // register.
  _OxlGxmDetermineQueueCounts(adapter, flags);
  block->TxControl = static_cast<GXN_TX_CONTROL_STRUCT*>(_OxlAllocateMemory(
      static_cast<UINT32>(block->NumberOfTxQueues * sizeof(GXN_TX_CONTROL_STRUCT)), __FILE__, __LINE__));
  block->RxControl = static_cast<GXN_RX_CONTROL_STRUCT*>(_OxlAllocateMemory(
      static_cast<UINT32>(block->NumberOfRxQueues * sizeof(GXN_RX_CONTROL_STRUCT)), __FILE__, __LINE__));
  // The ring code indexes these arrays by queue: no open without them.
  if (block->TxControl == nullptr || block->RxControl == nullptr)
    return abandonOpen(adapter, OxlCode(OXL_CODE_NO_MEMORY));

  OxlMaskedDebugPrint(GXM_DEBUG_INIT, "  PCI-X mode = %s\n", adapter->IsPciXMode ? "TRUE" : "FALSE");
  printAddress("  Memory BAR = 0x%08X'%08X\n", adapter->HardwarePhysicalAddress);
  OxlMaskedDebugPrint(GXM_DEBUG_INIT, "  IO BAR     = 0x%04X\n", adapter->HardwareIoAddress);
  printAddress("  Flash BAR  = 0x%08X'%08X\n", flash.FlashAddress);

  // A first value only. When the traffic set-up below repartitions the packet buffer,
  // _OxlGxmCalculateMaxPacketSize works it out again from the real shares.
  adapter->MaxPacketSize = std::min(OxlGetMaximumContiguousAllocationSize(), kMaxPacketCeiling);

  if (flags & GXM_INIT_TXRX) {
    if (type == GXM_QEBE && hw->phy.id == kQebeDualModePhy) {
      // If the read fails without storing a value, the mode stays zero, which isn't the refused
      // pattern, and the open goes on.
      UINT16 mode = 0;
      OxlReadPhyRegister16Ex(adapter, 2, 16, &mode);
      if ((mode & kRefusedPhyModeMask) == kRefusedPhyMode)
        return abandonOpen(adapter, OxlCode(OXL_CODE_PHY_MODE_NOT_SUPPORTED));
    }
    // Comes after the PHY mode test, so an open refused for its PHY mode never sets the bit.
    _OxlGxmSetDriverLoadedBit(adapter, TRUE);
    OxlMaskedDebugPrint(GXM_DEBUG_INIT, "TXRX init flag specified. Repartitioning FIFO\n");
    {
      // The braces end the extra logging as soon as the repartition is done.
      GxmLogAdded fifoLog(GXM_DEBUG_INIT, kDebugPacketBuffer);
      _OxlGxmPartitionFifo(adapter, 0);
    }
    if (type == GXM_QOMF) {
      OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Storing EXT Status register for Qygh loopback restoration\n");
      // Owned by the adapter and freed with the other open resources. The register is saved now,
      // while it still has its value from before any loopback change.
      adapter->DeviceSpecific = _OxlAllocateMemory(kDeviceSpecificBytes, __FILE__, __LINE__);
      if (adapter->DeviceSpecific == nullptr) return abandonOpen(adapter, OxlCode(OXL_CODE_NO_MEMORY));
      std::memset(adapter->DeviceSpecific, 0, kDeviceSpecificBytes);
      *static_cast<UINT32*>(adapter->DeviceSpecific) = readMac(adapter, kExtendedControl);
    }
    // Capabilities first: the defaults are set up only for offloads that OxlIsOffloadCapable
    // reports.
    _OxlGxmInitializeOffloadCapabilities(adapter);
    _OxlGxmInitOffloadDefaults(adapter);
  }
  if (type == GXM_QEBE) _OxlGxmSetMphyGbeMode(adapter);
  return OXL_SUCCESS;
}

// Prepares the hardware layer's operations and parameters to the depth the flags ask for. Traffic
// use gets the full set-up; otherwise only the MAC parameters and, on request, the NVM parameters
// are prepared. One device id takes the reduced route instead. The result is success on each path.
OXL_STATUS _OxlGxmInitializeSharedCode(OXL_ADAPTER_STRUCTURE* adapter, UINT32 flags) {
  gxn_hw* hw = _OxlGxmHw(adapter);
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  if (adapter->VendorInfo.Device == GXN_DEV_ID_QOMD_REDUCED) {
    initializeReducedSharedCode(adapter, hw, flags);
  } else {
    if ((flags & GXM_INIT_FROM_OS_DRIVER) == 0) {
      OxlMaskedDebugPrint(GXM_DEBUG_INIT, "Disabling phy reset due to no unload driver init flag\n");
      // Set before the layer's set-up runs, so a PHY reset is already ruled out there. The reduced
      // device id never gets this setting.
      hw->phy.reset_disable = true;
    }
    if (flags & GXM_INIT_TXRX) {
      gxn_setup_init_funcs(hw, true);
      if ((flags & GXM_INIT_PCI_CSR) && type > GXM_VF) {
        // Without a register mapping the set-up stops early; the window reaches
        // the registers all the same. The defaults go in before the family's
        // parameter operations, which they would otherwise replace.
        gxn_init_mac_ops_generic(hw);
        gxn_init_phy_ops_generic(hw);
        gxn_init_nvm_ops_generic(hw);
        gxn_init_mbx_ops_generic(hw);
        gxn_init_function_pointers_qeba(hw);
        gxn_init_mac_params(hw);
        gxn_init_nvm_params(hw);
        gxn_init_phy_params(hw);
        gxn_init_mbx_params(hw);
      }
      if (type == GXM_QEBE) {
        // On this type the link is checked only behind the dual-mode PHY; with another PHY the
        // set-up is complete here.
        if (hw->phy.id != kQebeDualModePhy) return OXL_SUCCESS;
        gxn_check_for_link(hw);
      }
    } else {
      gxn_setup_init_funcs(hw, false);
      gxn_init_mac_params(hw);
      if (flags & GXM_INIT_NVM) _OxlGxmInitNvmParams(adapter);
    }
  }
  // Installed last, since the layer's set-up above fills in the PHY operations and would replace
  // them.
  if (isChipsetLan(type)) {
    hw->phy.ops.acquire = gxn_acquire_swflag_qoxa_wj;
    hw->phy.ops.release = gxn_release_swflag_qoxa_wj;
  }
  return OXL_SUCCESS;
}

// ---- Start, stop, reset

OXL_STATUS OxlGxmStartAdapter(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // Makes a second start a cheap no-op. The flag is cleared only at the very end, so a start that
  // failed halfway can simply be called again.
  if (!handle->AdapterStopped) {
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Adapter is already started, exiting OxlGxmStartAdapter\n");
    return OXL_SUCCESS;
  }
  // Even a stopped adapter is stopped again, so the units are off and the interrupts masked while
  // the rings are built. This costs the 500 ms settling time on each start.
  OXL_STATUS status = OxlGxmStopAdapter(handle);
  if (status != OXL_SUCCESS) return status;
  const bool initialise = (handle->InitFlags & GXM_INIT_HARDWARE) != 0;
  // The result needs no test, as this function returns TRUE on both of its paths.
  if (initialise) _OxlGxmInitHardware(handle);
  if (handle->InitFlags & GXM_INIT_TXRX) {
    status = _OxlGxmStartRings(handle, "OxlGxmStartAdapter", _OxlGxmSetupTxRxResources);
    if (status != OXL_SUCCESS) return status;
    // The unit registers get their defaults after the rings exist, and only when this adapter may
    // initialise the hardware. Both halves run even if one fails.
    if (initialise) {
      OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Setting up tx/rx defaults by writing to several tx and rx registers\n");
      status = firstFailure(_OxlGxmSetupTxDefaults(handle), _OxlGxmSetupRxDefaults(handle));
      if (status != OXL_SUCCESS) return status;
    }
  }
  handle->AdapterStopped = FALSE;
  return OXL_SUCCESS;
}

// Carries on past errors: a transmit unit that won't stop doesn't keep the receive unit or the
// interrupts from being turned off. The adapter is marked stopped in any case, and the first
// failure is returned.
OXL_STATUS OxlGxmStopAdapter(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Stopping the transmit unit, receive unit, and masking off interrupts\n");
  OXL_STATUS status = OxlGxmSetTransmitUnit(handle, FALSE);
  status = firstFailure(status, OxlGxmSetReceiveUnit(handle, FALSE));
  OxlGxmSetInterrupts(handle, FALSE);
  handle->AdapterStopped = TRUE;
  OxlDelayMilliseconds(kStopSettleMs);
  return status;
}

// Allocates the transmit side, then the receive side, and then lets `setup` finish the work. The
// first failure ends it, and nothing allocated before that is freed here; the release does so.
// `starter` is used only in the log lines.
OXL_STATUS _OxlGxmStartRings(OXL_ADAPTER_HANDLE handle, const char* starter,
                             OXL_STATUS (*setup)(OXL_ADAPTER_HANDLE handle)) {
  OXL_STATUS status = OxlGxmAllocateTransmitResources(handle, 0xFFFFFFFF, nullptr);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "%s failed to allocate TX resources\n", starter);
    return status;
  }
  status = OxlGxmAllocateReceiveResources(handle, 0xFFFFFFFF, nullptr);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "%s failed to allocate RX resources\n", starter);
    return status;
  }
  status = setup(handle);
  if (status != OXL_SUCCESS) OxlMaskedDebugPrint(GXM_DEBUG_RESET, "OxlGxmStartAdapter setup TX and RX resources\n");
  return status;
}

// Runs its body once per life of the AdapterInitialized flag. OxlGxmResetAdapter and the release
// clear the flag, which is how a reset gets the hardware initialised again. It returns TRUE in
// both cases.
BOOLEAN _OxlGxmInitHardware(OXL_ADAPTER_STRUCTURE* adapter) {
  if (adapter->AdapterInitialized) {
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Initialization skipped because NIC is already initialized.\n");
    return TRUE;
  }
  gxn_hw* hw = _OxlGxmHw(adapter);
  OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Reading MAC Address from shared code\n");
  // The permanent address is read into the layer's record before the reset and before gxn_init_hw
  // works from that record.
  OxlGxmReadAdapterMacAddress(adapter, hw->mac.perm_addr);
  if (adapter->InitFlags & GXM_INIT_COMMAND_REGISTER) {
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Enabling PCI command register (PCI writes)\n");
    OxlSetUpCommandRegister(&adapter->DeviceLocation, adapter->OxlMacType > 5 ? TRUE : FALSE);
    saveCommandWord(adapter);
  }
  _OxlGxmGetBusInfo(adapter, TRUE);
  // Although the reload isn't forced, the EEPROM is still reloaded on types other than GXM_QEBA,
  // because AdapterInitialized is still FALSE at this point.
  _OxlGxmPerformHardwareReset(adapter, FALSE);
  OxlDelayMilliseconds(kResetSettleMs);
  {
    GxmLogAdded hardwareLog(GXM_DEBUG_RESET, OXL_DEBUG_HARDWARE);
    gxn_init_hw(hw);
    if (hw->phy.id == kPowerUpPhyId) gxn_power_up_phy(hw);
    // Keeps the receiver off after the layer's initialisation, since the receive rings are only
    // built later in the start.
    OxlGxmSetReceiveUnit(adapter, FALSE);
    _OxlGxmPhyInitScripts(adapter);
    if (_OxlGxmGetMediaType(adapter) == OXL_MEDIA_TYPE_FIBER && adapter->OxlMacType > 7) _OxlGxmDetectPhy(adapter);
  }
  adapter->AdapterInitialized = TRUE;
  return TRUE;
}

// Resets the MAC and then restores what the adapter needs: transmit buffers, packet buffer split,
// driver-loaded bit and EEPROM register. Some types have their PHY detected first. A failure in
// the transmit buffers doesn't stop the later steps, but it is the status returned.
OXL_STATUS _OxlGxmPerformHardwareReset(OXL_ADAPTER_STRUCTURE* adapter, BOOLEAN forceEepromReload) {
  gxn_hw* hw = _OxlGxmHw(adapter);
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  if (type == GXM_QOMF && hw->phy.type == gxn_phy_unknown) {
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Entering qbza-tolmer PHY detection.\n");
    _OxlGxmDetectPhy(adapter);
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Ending qbza-tolmer PHY detection, phy type = %d.\n",
                        static_cast<int>(hw->phy.type));
  }
  if (inRange(type, GXM_QOXD, GXM_QOXF)) {
    // Ends as soon as the PHY type is known. After 1000 failed tries the reset goes ahead with the
    // type still unknown.
    for (UINT32 tries = 1; tries <= kPhyDetectTries && hw->phy.type == gxn_phy_unknown; ++tries) {
      OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Dorvan Phy not detected, detect try #%d\n", static_cast<int>(tries));
      _OxlGxmDetectPhy(adapter);
      OxlDelayMilliseconds(1);
    }
  }
  OXL_STATUS status = OXL_SUCCESS;
  {
    GxmLogAdded hardwareLog(GXM_DEBUG_RESET, OXL_DEBUG_HARDWARE);
    gxn_reset_hw(hw);
    status = _OxlGxmResetAllTransmitBuffers(adapter);
    // SkipFifoPartitionReset lets a caller keep the packet buffer as it is across the reset.
    // Otherwise the split for the type is written again, which also renews MaxPacketSize.
    if (!adapter->SkipFifoPartitionReset) _OxlGxmPartitionFifo(adapter, 0);
    // A traffic adapter sets the bit again after each reset. The release therefore has to clear it
    // after its own reset, not before.
    if (adapter->InitFlags & GXM_INIT_TXRX) _OxlGxmSetDriverLoadedBit(adapter, TRUE);
  }
  // Happens on the first reset after an open or an adapter reset, or when forced, but never on
  // GXM_QEBA.
  if ((forceEepromReload || !adapter->AdapterInitialized) && type != GXM_QEBA) {
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Performing EEPROM reload using extended ctrl register\n");
    setMacBits(adapter, kExtendedControl, kEepromReload);
    OxlDelayMilliseconds(kEepromReloadMs);
  }
  OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Updating the EECD register for EEPROM type after the reset\n");
  return firstFailure(status, _OxlGxmUpdateEepromRegister(adapter));
}

// Brings a running adapter back to its defaults and starts it again. It stops the units, resets
// the PHY, restores offloads, queues and link settings, and has the start redo the hardware
// set-up. The type-specific register changes come last, after the start has reset the MAC.
OXL_STATUS OxlGxmResetAdapter(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  OXL_GXN_INTERFACE* block = _OxlGxmInterface(handle);
  gxn_hw* hw = &block->Shared;
  const OXL_MAC_TYPE type = handle->OxlMacType;
  OxlGxmStopAdapter(handle);
  // An id of zero means no PHY was identified, so there is nothing for the layer to reset.
  if (hw->phy.id != 0) {
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Calling into shared code to reset the PHY\n");
    GxmLogAdded hardwareLog(GXM_DEBUG_RESET, OXL_DEBUG_HARDWARE);
    gxn_phy_hw_reset(hw);
  } else if (type == GXM_QOMA && OxlGetMediaType(handle) != OXL_MEDIA_TYPE_COPPER) {
    writeMac(handle, kMphyControl, 0x400);
  }
  // Offloads switched on since the open are dropped; only the two receive checksums remain
  // enabled.
  handle->OffloadInfo.EnabledOffload = kResetOffloads;
  OxlSetCurrentTxQueue(handle, 0);
  OxlSetCurrentRxQueue(handle, 0);
  // Link settings chosen by the user are lost here. They must be copied to the layer before the
  // start, which initialises the hardware from the layer's record.
  _OxlGxmSetDefaultLinkSettings(handle, &handle->LinkSettings);
  _OxlGxmMapLinkSettingsToShared(&handle->LinkSettings, hw);
  hw->mac.get_link_status = false;
  // Without this the start would find the hardware marked as initialised and skip
  // _OxlGxmInitHardware.
  handle->AdapterInitialized = FALSE;
  block->LoopbackMode = OXL_LOOPBACK_MODE_NONE;

  // Kept rather than returned at once: the type-specific steps below run even after a failed
  // start, and the caller gets this status at the end.
  const OXL_STATUS status = OxlStartAdapter(handle);

  if (type == GXM_QOMF) {
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "Zeroing Qbza FIFO by writing zeroes through all of it\n");
    // The end is exclusive: the last write goes to 0x17FFC, and the loop makes 0x8000 / 4 = 8192
    // writes.
    for (OXL_REGISTER reg = kQbzaFifoStart; reg < kQbzaFifoEnd; reg += 4) writeMac(handle, reg, 0);
  }
  // Only when bit 23 of extended control is set does the link control register get bit 16 set and
  // bit 18 cleared.
  if (type == GXM_QEBC && (readMac(handle, kExtendedControl) & (1u << 23)))
    setMacBits(handle, kPcsLinkControl, 1u << 16, 1u << 18);
  if (type == GXM_QOXD || type == GXM_QOXE) {
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "ResetAdapter: Disabling K1\n");
    gxn_configure_k1_qoxa(hw, false);
  }
  if (type == GXM_QOXE || type == GXM_QOXF) {
    OxlMaskedDebugPrint(GXM_DEBUG_RESET, "ResetAdapter: Dorvan2 disabling LinkSec\n");
    _OxlDorvan2ConfigureJumboFrames(handle, TRUE);
  }
  if (type > GXM_QEBE && handle->VendorInfo.Revision == 0) {
    setMacBits(handle, 0x01514, 1u << 4);
    // These three reads only report a register that isn't zero; they change nothing.
    if (readMac(handle, 0x01700) != 0) OxlMaskedDebugPrint(GXM_DEBUG_RESET, "[CRLN WO]  IVAR0 not set to 0\n");
    if (readMac(handle, 0x01704) != 0) OxlMaskedDebugPrint(GXM_DEBUG_RESET, "[CRLN WO]  IVAR1 not set to 0\n");
    if (readMac(handle, 0x01740) != 0)
      OxlMaskedDebugPrint(GXM_DEBUG_RESET, "[CRLN WO]  MISC IVAR_MISC not set to 0\n");
    // Replaces a five-bit field at bits 16 to 20 with 2. A field of 0x1F, for example, goes from
    // 0x001F0000 to 0x00020000, and the other bits are kept.
    setMacBits(handle, 0x0E028, 2u << 16, 0x1Fu << 16);
    setMacBits(handle, 0x0C028, 2u << 16, 0x1Fu << 16);
  }
  return status;
}

// ---- Release

OXL_STATUS OxlGxmReleaseAdapter(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  OxlMaskedDebugPrint(GXM_DEBUG_RELEASE, "OxlGxmReleaseAdapter: Begin ");
  // Clearing the pointer afterwards tells freeOpenResources below that this mapping is already
  // gone.
  if (handle->MsixAddress != nullptr)
    OxlUnmapAddress(handle->MsixAddress, handle->MsixPhysicalAddress, kMsixMapping);
  handle->MsixAddress = nullptr;
  // With no private block there is no layer record to work through, so the hardware steps and the
  // ring clean-up are skipped. The remaining resources are still released.
  if (OXL_GXN_INTERFACE* block = _OxlGxmInterface(handle)) {
    gxn_hw* hw = &block->Shared;
    // An adapter opened without traffic support never started its units, so the hardware is left
    // as it is.
    if (handle->InitFlags & GXM_INIT_TXRX) {
      OxlMaskedDebugPrint(GXM_DEBUG_RELEASE, "Stopping the adapter\n");
      OxlGxmStopAdapter(handle);
      OxlDelayMilliseconds(kReleaseStopMs);
      if (hw->phy.id != 0) {
        OxlMaskedDebugPrint(GXM_DEBUG_RELEASE, "Resetting the PHY\n");
        gxn_phy_hw_reset(hw);
      }
      OxlMaskedDebugPrint(GXM_DEBUG_RELEASE, "Resetting the hardware\n");
      // The reload has to be forced here, because a started adapter is already marked as
      // initialised and would otherwise skip it.
      _OxlGxmPerformHardwareReset(handle, TRUE);
      handle->AdapterInitialized = FALSE;
      // Must follow the reset, which sets this very bit again for a traffic adapter.
      _OxlGxmSetDriverLoadedBit(handle, FALSE);
      if (handle->OxlMacType == GXM_QEBB) gxn_shutdown_fiber_serdes_link(hw);
    }
    OxlMaskedDebugPrint(GXM_DEBUG_RELEASE, "Freeing tx/rx resources\n");
    // The rings are freed while the private block and its queue arrays still exist; the next step
    // frees those.
    OxlGxmFreeTransmitResources(handle);
    OxlGxmFreeReceiveResources(handle);
  }
  OxlMaskedDebugPrint(GXM_DEBUG_RELEASE, "Unmapping registerset and flash\n");
  // From here on there is no register mapping and no layer record, so any step that touches the
  // device belongs above this line.
  freeOpenResources(handle);
  // The record owns its association and filter arrays; this wipes and frees them.
  _OxlFreeFeatureRecords(handle);
  OxlMaskedDebugPrint(GXM_DEBUG_RELEASE, "Freed up IpSec SA Info structures.\n");
  return OXL_SUCCESS;
}

// ---- Packet size, packet buffer, driver-loaded bit, interrupts

UINT32 _OxlGxmCalculateMaxPacketSize(OXL_ADAPTER_HANDLE handle) {
  // Works out the largest packet the adapter can take and stores it in MaxPacketSize. The returned
  // value is the allocation limit alone, before the packet buffer and the type have cut it down,
  // so the two can differ.
  const OXL_MAC_TYPE type = handle->OxlMacType;
  const UINT32 size = std::min(OxlGetMaximumContiguousAllocationSize(), kMaxPacketCalculated);
  handle->MaxPacketSize = size;
  // The low 13 bits of the register say whether early receive is on. It is read only on chipset
  // types.
  const bool earlyReceive = isChipsetLan(type) && (readMac(handle, kEarlyReceive) & 0x1FFF) != 0;
  if (type <= 61) {
    // The register holds the receive share in its low half and the transmit share in its high
    // half, both in KB. With 6 and 18 and no early receive, the limit is 6144, which gives 6144 -
    // 17 = 6127.
    const UINT32 allocation = readMac(handle, kPacketBufferAllocation);
    const UINT32 rx = packetBufferShare(allocation & 0xFFFF);
    const UINT32 tx = packetBufferShare(allocation >> 16);
    OxlMaskedDebugPrint(kDebugPacketBuffer, "RxPba is 0x%x, TxPba is 0x%x\n", rx, tx);
    // With early receive a frame needn't fit in the receive share, so only the transmit share
    // counts. In the same 6 and 18 case the limit is 18432, which no longer lowers the size.
    const UINT32 limit = earlyReceive ? tx : std::min(rx, tx);
    // A share too small for any frame leaves no packet size, not a wrapped one.
    if (limit < handle->MaxPacketSize) handle->MaxPacketSize = limit > kPacketOverhead ? limit - kPacketOverhead : 0;
  }
  // Applied after the buffer limit, so it can only lower the size further: 16367 becomes 9216 on
  // these types.
  if (type >= GXM_QOXA) handle->MaxPacketSize = std::min(handle->MaxPacketSize, kJumboLimit);
  if (isChipsetLan(type) && _OxlGxmHw(handle)->phy.type == gxn_phy_qygb)
    handle->MaxPacketSize = std::min(handle->MaxPacketSize, kQygbLimit);
  return size;
}

// Splits the packet buffer between receive and transmit. Mode 1 gives receive 8 KB, mode 2 gives
// it all but 8 KB, and any other value uses the table for the type. MaxPacketSize is then worked
// out again from the new split.
OXL_STATUS _OxlGxmPartitionFifo(OXL_ADAPTER_HANDLE handle, UINT32 partitioning) {
  const OXL_MAC_TYPE type = handle->OxlMacType;
  // These parts return success with both the register and MaxPacketSize left unchanged.
  if (_OxlGxmHw(handle)->mac.is_fpga || type > 61) return OXL_SUCCESS;
  if (partitioning == 1) {
    OxlMaskedDebugPrint(kDebugPacketBuffer, "Setting PBA to 0x%08x RX Min\n", 8u);
    writeMac(handle, kPacketBufferAllocation, 8);
  } else if (partitioning == 2) {
    const UINT32 fifo = OxlGetFifoSize(handle);
    OxlMaskedDebugPrint(kDebugPacketBuffer, "Part has a 0x%08x sized FIFO\n", fifo);
    if (fifo == 0) {
      OxlMaskedDebugPrint(kDebugPacketBuffer, "ERROR: FIFO Size not set in OxlGxmGetFifoSize, not changing PBA\n");
    } else {
      // The register takes KB, so a FIFO of 49152 bytes gives 48 - 8 = 40. A size of zero is
      // turned away above, as the subtraction would wrap.
      OxlMaskedDebugPrint(kDebugPacketBuffer, "Setting PBA to 0x%08x RX Max\n", fifo / 1024 - 8);
      writeMac(handle, kPacketBufferAllocation, fifo / 1024 - 8);
    }
  } else {
    struct Share {
      OXL_MAC_TYPE type;
      // This is the value written to the register. The text beside it is only logged, so the two
      // have to be changed together.
      UINT32 rxKb;
      const char* text;
    };
    static constexpr Share kShares[] = {
        {GXM_QAPD, 40, "Setting PBA to 40k Rx, 24k TX.\n"},
        {GXM_QAPE, 40, "Setting PBA to 40k Rx, 24k TX.\n"},
        {GXM_QAPA, 40, "Setting PBA to 40k Rx, 24k TX.\n"},
        {GXM_QAPB, 40, "Setting PBA to 40k Rx, 24k TX.\n"},
        {GXM_QAPF, 40, "Setting PBA to 40k Rx, 24k TX.\n"},
        {GXM_QAPH, 24, "Setting PBA to 24k Rx, 16k TX.\n"},
        {GXM_QOMA, 32, "Setting PBA to 32k Rx, 16k TX.\n"},
        {GXM_QOMF, 32, "Setting PBA to 32k Rx, 16k TX.\n"},
        {GXM_QEBA, 32, "Setting PBA to 32k Rx, 16k TX.\n"},
        {GXM_QOMC, 16, "Setting PBA to 16k Rx, 16k TX.\n"},
        {GXM_QOMD, 20, "Setting PBA to 20k Rx, 20k TX.\n"},
        {GXM_QOXA, 10, "Setting PBA to 10k Rx, 10k TX - enabling ERT @ 2k segments\n"},
        {GXM_QOXB, 6, "Setting PBA to 6k Rx, 18k TX - enabling ERT @ 2k segments\n"},
        {GXM_QOXC, 6, "Setting PBA to 6k Rx, 18k TX - enabling ERT @ 2k segments\n"},
        {GXM_QOXE, 18, "Setting PBA to 18k Rx, 14k TX.\n"},
        {GXM_QOXF, 18, "Setting PBA to 18k Rx, 14k TX.\n"},
    };
    // Stays NULL for a type without a row, and the register then keeps its present value.
    const Share* share = nullptr;
    for (const Share& row : kShares)
      if (row.type == type) share = &row;
    if (share == nullptr) {
      OxlMaskedDebugPrint(kDebugPacketBuffer, "PBA no match for mactype, leaving at default.\n");
    } else if (type != GXM_QAPF || handle->HardwareIoAddress != 0) {
      // Early receive at 2 KB segments on these two.
      if (type == GXM_QOXB || type == GXM_QOXC) writeMac(handle, kEarlyReceive, 0x100);
      OxlMaskedDebugPrint(kDebugPacketBuffer, "%s", share->text);
      writeMac(handle, kPacketBufferAllocation, share->rxKb);
    }
  }
  // Done in every mode, even when nothing was written, so MaxPacketSize matches what the register
  // holds now.
  _OxlGxmCalculateMaxPacketSize(handle);
  return OXL_SUCCESS;
}

// Sets or clears the bit that marks a driver as present. Its place depends on the type: bit 28 of
// extended control by default, bit 27 of the manageability register or bit 3 of SWSM for two pairs
// of types. Other bits of the register are kept.
void _OxlGxmSetDriverLoadedBit(OXL_ADAPTER_HANDLE handle, BOOLEAN loaded) {
  const OXL_MAC_TYPE type = handle->OxlMacType;
  OXL_REGISTER reg = kExtendedControl;
  UINT32 bit = 1u << 28;
  // These types have no such bit here, so the function returns before touching a register.
  if (type == GXM_QAPC || type == GXM_QAPD || type == GXM_QAPE || type == GXM_QAPA || type == GXM_QAPF) return;
  if (type == GXM_QAPB || type == GXM_QAPH) {
    reg = kManageabilityControl;
    bit = 1u << 27;
  } else if (type == GXM_QOMC || type == GXM_QOMD) {
    reg = kSwsm;
    bit = 1u << 3;
  }
  if (loaded)
    setMacBits(handle, reg, bit);
  else
    setMacBits(handle, reg, 0, bit);
}

OXL_STATUS OxlGxmSetInterrupts(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  const OXL_MAC_TYPE type = handle->OxlMacType;
  // Compares with TRUE and FALSE exactly, so any other BOOLEAN value changes nothing and still
  // returns success.
  if (enable == TRUE) {
    writeMac(handle, kInterruptMaskSet, 0xFFFFFFFF);
  } else if (enable == FALSE) {
    // Writing a one to the clear register masks that cause. GXM_QAPC leaves bit 3 out, so that one
    // cause isn't masked here.
    writeMac(handle, kInterruptMaskClear, type == GXM_QAPC ? 0xFFFFFFF7 : 0xFFFFFFFF);
    // Some types have further mask registers, and masking has to cover them too. Enabling writes
    // only the main mask register.
    if (type == GXM_QEBA) {
      writeMac(handle, kExtendedInterruptMaskClear, 0xFFFFFFFF);
      writeMac(handle, kMiscInterruptMaskClear, 0x3FF);
    } else if (type == GXM_QOMD) {
      writeMac(handle, kMiscInterruptMaskClear, 0x1F);
    } else if (type > 61) {
      writeMac(handle, kExtendedInterruptMaskClear, 0xFFFFFFFF);
      writeMac(handle, kMiscInterruptMaskClear, 0x1FFFFFF);
    }
  }
  return OXL_SUCCESS;
}

// Prepares defaults just for the offloads the adapter reports. The capabilities must be set first,
// or the checks have nothing to go by.
void _OxlGxmInitOffloadDefaults(OXL_ADAPTER_HANDLE handle) {
  if (OxlIsOffloadCapable(handle, OXL_OFFLOAD_TSO)) _OxlSetupTsoDefaults(handle);
  if (OxlIsOffloadCapable(handle, OXL_OFFLOAD_MACSEC)) _OxlGxmSetupMacSecDefaults(handle);
  if (OxlIsOffloadCapable(handle, OXL_OFFLOAD_IPSEC)) _OxlSetupIpSecDefaults(handle);
  if (OxlIsOffloadCapable(handle, OXL_OFFLOAD_TUPLE)) _OxlGxmSetupTupleDefaults(handle);
  if (OxlIsOffloadCapable(handle, OXL_OFFLOAD_TIMESYNC)) _OxlGxmSetupTimesyncDefaults(handle);
}

// ---- Part number

OXL_STATUS _OxlGxmReadPartNumberString(OXL_ADAPTER_HANDLE handle, CHAR* buffer, UINT32* size) {
  // `size` works both ways: on entry it is the room in `buffer`, and when the room is too small it
  // returns the number of bytes to provide.
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (size == nullptr) return OXL_BAD_PARAMETER;
  const OXL_MAC_TYPE type = handle->OxlMacType;
  // The flash mode is asked for only on GXM_QEBF, because GXM_QEBG takes this path without it.
  if (type == GXM_QEBG || (type == GXM_QEBF && OxlGetFlashProgrammingMode(handle) == OXL_NO_FLASH_DETECTED)) {
    static constexpr CHAR kNoPartNumber[] = "N/A";
    // The terminator counts, so 4 bytes are needed. The size is tested before the buffer, which
    // lets a caller pass a size of 0 and a NULL buffer to learn the length.
    if (*size < sizeof kNoPartNumber) {
      *size = sizeof kNoPartNumber;
      return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
    }
    if (buffer == nullptr) return OXL_BAD_PARAMETER;
    std::memcpy(buffer, kNoPartNumber, sizeof kNoPartNumber);
    return OXL_SUCCESS;
  }
  const int32_t result = gxn_read_pba_string(_OxlGxmHw(handle), reinterpret_cast<UINT8*>(buffer), *size);
  if (result == GXN_SUCCESS) return OXL_SUCCESS;
  if (result == GXN_NOT_IMPLEMENTED) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  // The size changes only on this result; the other failures leave the caller's value as it was.
  if (result == GXN_PBA_BUFFER_TOO_SMALL) {
    *size = 11;
    return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
}
