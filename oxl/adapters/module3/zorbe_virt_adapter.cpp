// A virtual function opened as an adapter: no window of its own, its PF
// held open beside it, every register reached through the PF's window with
// the VF register map, and the PF's queue and packet paths on its one
// transmit and one receive queue.
#include <algorithm>
#include <cstring>

#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe_i.h"
#include "oxl/adapters/module3/zorbe_mbx.h"
#include "oxl/adapters/module3/zorbe_txrx_internal.h"
#include "oxl/adapters/module3/zorbe_vf.h"
#include "oxl/adapters/module3/zorbe_virt.h"
#include "oxl/device/oxl_block.h"
#include "oxl/device/oxl_descriptors.h"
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

constexpr UINT32 kDebugInitEntry = 0x10200;
constexpr UINT32 kDebugInit = 0x200;
constexpr UINT32 kDebugReleaseEntry = 0x10400;
constexpr UINT32 kDebugHardwareEntry = 0x10800;
constexpr UINT32 kDebugQueues = 0x800;
constexpr UINT32 kDebugUnits = 0x8;
constexpr UINT32 kDebugMail = 0x100000;
constexpr UINT32 kDebugLayer = 64;

constexpr UINT32 kMaxPacketCeiling = 16384;
constexpr UINT32 kReleaseStopMs = 10;
constexpr UINT32 kInitSettleMs = 5;
constexpr UINT32 kUnitPolls = 500;
constexpr UINT32 kResetPolls = 200;
constexpr UINT32 kResetPollUs = 5;
constexpr UINT32 kMailboxTimeout = 2000;
constexpr UINT32 kResetReplyWaitMs = 10;
constexpr UINT32 kAckPolls = 1000;
constexpr UINT32 kAckPollMs = 5;
constexpr UINT32 kMessagePolls = 5001;
constexpr UINT32 kDescriptorBytes = 16;
constexpr UINT32 kAllQueues = 0xFFFFFFFF;
constexpr UINT32 kDriverFlag = 0x80000000;
constexpr UINT32 kFirstDeviceNumber = 16;
// Receive address 0 is the PF's, so VF 0, device number 16, has entry 16 - 15 = 1, the one
// _OxlZorbeEnableVirtualDevices wrote for it.
constexpr UINT32 kFirstRarDeviceNumber = 15;

// VF-space registers.
constexpr OXL_REGISTER kVfStatus = 0x00008;
constexpr OXL_REGISTER kVfResetRegister = 0x00300;  // VF control as the map gives it for VF 0
constexpr UINT32 kFunctionReset = 1u << 26;
constexpr OXL_REGISTER kVfMailbox = 0x002FC;
constexpr UINT32 kKeptMailboxBits = 0xB0;
constexpr UINT32 kResetBits = 0xC0;
constexpr OXL_REGISTER kVfLinkStatus = 0x042A4;  // VF 0x010 as the map gives it
constexpr UINT32 kLinkUp = 1u << 30;
constexpr UINT32 kLink10G = 1u << 29;
constexpr OXL_REGISTER kGoodPacketsReceived = 0x0101C;
constexpr OXL_REGISTER kGoodPacketsSent = 0x0201C;
constexpr OXL_REGISTER kGoodOctetsReceived = 0x01020;
constexpr OXL_REGISTER kGoodOctetsSent = 0x02020;
constexpr OXL_REGISTER kMulticastReceived = 0x01034;
constexpr UINT32 kQueueEnable = 1u << 25;
constexpr UINT32 kResetRequest = 1;
constexpr UINT32 kResetAcknowledged = 0x80000001;

// Rings lie 0x40 apart: receive queue 1 starts at 0x01040 and its control register is 0x01040 +
// 0x28 = 0x01068.
OXL_REGISTER rxRing(UINT32 q) { return 0x01000 + 0x40 * q; }
OXL_REGISTER txRing(UINT32 q) { return 0x02000 + 0x40 * q; }
constexpr UINT32 kBaseLow = 0x00;
constexpr UINT32 kBaseHigh = 0x04;
constexpr UINT32 kLength = 0x08;
constexpr UINT32 kHead = 0x10;
constexpr UINT32 kSrrctl = 0x14;
constexpr UINT32 kTail = 0x18;
constexpr UINT32 kQueueControl = 0x28;
constexpr UINT32 kHeadWriteBackLow = 0x38;
constexpr UINT32 kHeadWriteBackHigh = 0x3C;

// The parent's registers.
constexpr OXL_REGISTER kRxCtrl = 0x03000;
constexpr OXL_REGISTER kRxDmaControl = 0x02F00;
constexpr UINT32 kRxDmaBit16 = 1u << 16;
constexpr UINT32 kRxDmaBit12 = 1u << 12;
constexpr OXL_REGISTER kDmaTxCtl = 0x04A80;
constexpr OXL_REGISTER kPoolEnables[] = {0x051E0, 0x051E4, 0x08110, 0x08114};
// Indexed by device number, not by VF index: VF 0 is number 16 and uses 0x0EFC0 + 64 = 0x0F000.
constexpr OXL_REGISTER kVmolrBase = 0x0EFC0;  // + 4 x device number: VMOLR of the VF's pool
constexpr UINT32 kVmolrDefaults = 0x19000000;

constexpr OXL_OFFLOAD_CAPABILITIES kVfOffloads = 0x2055;

// Any change in the VFs' link since the process started: one flag for all.
BOOLEAN Global_ZorbeVfLinkChanged = TRUE;

OXL_ADAPTER_HANDLE parentOf(OXL_ADAPTER_HANDLE h) { return h->VirtualAdapter.PhysHandle; }
// DeviceNumber starts at 16 for VF 0. The subtraction is unsigned and relies on the open having
// refused numbers below 16.
UINT32 vfIndexOf(OXL_ADAPTER_HANDLE h) { return h->VirtualAdapter.DeviceNumber - kFirstDeviceNumber; }

UINT32 readVf(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg) {
  // Preset so that a read that fails without storing a value yields 0; the status is dropped.
  UINT32 value = 0;
  _OxlZorbeVirtReadMacRegister32(h, reg, &value);
  return value;
}
OXL_STATUS writeVf(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 value) {
  return _OxlZorbeVirtWriteMacRegister32(h, reg, value);
}
void setVfBits(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 set, UINT32 clear = 0) {
  writeVf(h, reg, (readVf(h, reg) & ~clear) | set);
}
UINT32 readParent(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg) { return _OxlReadMacReg(parentOf(h), reg); }
void writeParent(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 value) {
  OxlWriteMacRegister32(parentOf(h), reg, value);
}

UINT32 low(UINT64 v) { return static_cast<UINT32>(v); }
UINT32 high(UINT64 v) { return static_cast<UINT32>(v >> 32); }

ZORBE_RX_CONTROL_STRUCT* rxOf(OXL_ADAPTER_HANDLE h, UINT32 q) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  return z != nullptr && z->RxControl != nullptr && q < z->NumberOfRxQueues ? &z->RxControl[q] : nullptr;
}

// Reads before it waits, so a bit that is already set costs no delay. Gives up after 500 reads 1
// ms apart, about half a second.
bool pollBit(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 bit) {
  for (UINT32 i = 0; i < kUnitPolls; ++i) {
    if ((readVf(h, reg) & bit) != 0) return true;
    OxlDelayMilliseconds(1);
  }
  return false;
}

void enableAllPools(OXL_ADAPTER_HANDLE h) {
  // These registers are the parent's and cover its pools together, so this opens more than the
  // pool of this VF.
  for (OXL_REGISTER reg : kPoolEnables) writeParent(h, reg, 0xFFFFFFFF);
}

// Gives back what the open made and the parent last; used by the release
// and by every failure of the open, which no release follows.
void releaseVf(OXL_ADAPTER_STRUCTURE* adapter) {
  // An open can fail before the interface or its queue arrays exist, so the arrays are reached
  // only through a non-null record.
  if (auto* z = static_cast<OXL_ZORBE_INTERFACE*>(adapter->AdapterInterface)) {
    _OxlFreeMemory(z->TxControl, __FILE__, __LINE__);
    _OxlFreeMemory(z->RxControl, __FILE__, __LINE__);
  }
  _OxlFreeMemory(adapter->AdapterInterface, __FILE__, __LINE__);
  adapter->AdapterInterface = nullptr;
  // The window is the parent's, which unmaps it.
  adapter->RegisterSet = nullptr;
  // Comes last, because the window belongs to the parent and the VF's registers are reachable just
  // as long as the parent is open.
  _OxlReleaseVfParent(adapter);
}

OXL_STATUS abandonOpen(OXL_ADAPTER_STRUCTURE* adapter, OXL_STATUS status) {
  releaseVf(adapter);
  return status;
}

OXL_STATUS accessConfig(OXL_ADAPTER_HANDLE h, UINT32 index, UINT32* value, bool read) {
  // The index counts dwords, the window bytes: dword 1 of VF 3 is 3 << 16 | 0x80000000 | 4 =
  // 0x80030004. The address must be in place before the data register is touched.
  writeParent(h, ZORBE_VF_CONFIG_ADDRESS, vfIndexOf(h) << 16 | 0x80000000 | index << 2);
  if (read)
    *value = readParent(h, ZORBE_VF_CONFIG_DATA);
  else
    writeParent(h, ZORBE_VF_CONFIG_DATA, *value);
  // Zero drops the enable bit, so the window does not stay pointed at this VF's configuration
  // space.
  writeParent(h, ZORBE_VF_CONFIG_ADDRESS, 0);
  return OXL_SUCCESS;
}

}  // namespace

// ---- Open and release

OXL_STATUS _OxlZorbeVirtInitializeAdapter(OXL_DEVICE_LOCATION location, void* device, OXL_ADAPTER_HANDLE* handle,
                                          UINT32) {
  OxlMaskedDebugPrint(kDebugInitEntry, "Entering _OxlZorbeInitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return OXL_BAD_PARAMETER;
  OXL_ADAPTER_STRUCTURE* adapter = *handle;
  if (adapter == nullptr) return OxlInvalidHandleStatus();
  // A device field below 48 made the VF number negative: the register map
  // would run below the PF's VF registers.
  const int32_t index = _OxlZorbeVfIndexOf(location);
  // Tested before anything is allocated or the parent opened, so this exit has nothing to give
  // back.
  if (!_OxlZorbeIsVfIndexValid(index)) {
    OxlMaskedDebugPrint(kDebugInit, "VF number %d is outside 0-63\n", index);
    return OxlCode(OXL_CODE_INVALID_PCI_SLOT);
  }

  auto* z = static_cast<OXL_ZORBE_INTERFACE*>(
      _OxlAllocateMemory(static_cast<UINT32>(sizeof(OXL_ZORBE_INTERFACE)), __FILE__, __LINE__));
  // Stored before the null test so that later failures find it through the adapter. If it is null,
  // no parent is open yet and a plain return is enough.
  adapter->AdapterInterface = z;
  if (z == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  // abandonOpen depends on this: until the queue arrays are allocated, their pointers must read as
  // null for releaseVf.
  std::memset(z, 0, sizeof *z);

  OXL_VIRTUAL_ADAPTER& vf = adapter->VirtualAdapter;
  if (_OxlOpenVfParent(location, adapter) != OXL_SUCCESS || vf.PhysHandle == nullptr) {
    // Without its parent the VF has no registers at all.
    vf.PhysHandle = nullptr;
    OxlMaskedDebugPrint(kDebugInit, "Register set address for parent is NULL. Cannot continue init\n");
    return abandonOpen(adapter, OxlCode(OXL_CODE_ADAPTER_INIT_FAILED));
  }
  vf.IsVirtualDevice = TRUE;
  // Stores the number that starts at 16, not the index; register mapping and configuration access
  // go through vfIndexOf, which subtracts the 16.
  vf.DeviceNumber = static_cast<UINT32>(_OxlZorbeGetVfNumber(location));

  if (!_OxlZorbeSetMacTypeFromPci(adapter)) return abandonOpen(adapter, OxlCode(OXL_CODE_ADAPTER_INIT_FAILED));
  // The VF borrows the parent's mapping, so RegisterSet, and hw_addr taken from it below, are
  // valid only while the parent is open.
  adapter->RegisterSet = OxlGetRegisterSetAddress(vf.PhysHandle, &adapter->HardwarePhysicalAddress);
  if (adapter->RegisterSet == nullptr) {
    OxlMaskedDebugPrint(kDebugInit, "Register set address for parent is NULL. Cannot continue init\n");
    return abandonOpen(adapter, OxlCode(OXL_CODE_ADAPTER_INIT_FAILED));
  }

  _OxlZorbeVirtInitAdapterFunctions(adapter, 0);
  std::memset(&z->HwStats, 0, sizeof z->HwStats);
  std::memset(&z->Shared, 0, sizeof z->Shared);
  // Filled from the adapter before zorbe_init_shared_code receives it; `back` leads from the
  // shared structure to the adapter record again.
  zorbe_hw& hw = z->Shared;
  hw.hw_addr = static_cast<UINT8*>(adapter->RegisterSet);
  hw.back = adapter;
  hw.adapter_stopped = TRUE;
  hw.device_id = adapter->VendorInfo.Device;
  hw.vendor_id = adapter->VendorInfo.Vendor;
  hw.subsystem_device_id = adapter->VendorInfo.SubDevice;
  hw.subsystem_vendor_id = adapter->VendorInfo.SubVendor;
  hw.revision_id = adapter->VendorInfo.Revision;
  zorbe_init_shared_code(&hw);
  // The VF table fill only names the mailbox's parameter set-up; without it
  // run no mailbox operation is installed and every mail and reset fails.
  if (hw.mbx.ops.init_params != nullptr) hw.mbx.ops.init_params(&hw);
  std::memset(&adapter->FlashInfo, 0, sizeof adapter->FlashInfo);

  // The counts are asked for after the shared code is initialised on hw, and they size the two
  // arrays below as well as bound the queue numbers accepted later.
  z->NumberOfTxQueues = zorbe_get_num_of_tx_queues(&hw);
  z->NumberOfRxQueues = zorbe_get_num_of_rx_queues(&hw);
  OxlMaskedDebugPrint(kDebugInit, "Queue Counts: Tx = %d, Rx = %d\n", z->NumberOfTxQueues, z->NumberOfRxQueues);
  z->TxControl = _OxlAllocateRecords<ZORBE_TX_CONTROL_STRUCT>(z->NumberOfTxQueues);
  z->RxControl = _OxlAllocateRecords<ZORBE_RX_CONTROL_STRUCT>(z->NumberOfRxQueues);
  if (z->TxControl == nullptr || z->RxControl == nullptr) return abandonOpen(adapter, OxlCode(OXL_CODE_NO_MEMORY));
  // Bounded by one contiguous allocation and by 16384: a largest allocation of 65536 gives 16384,
  // one of 8192 gives 8192.
  adapter->MaxPacketSize = std::min(OxlGetMaximumContiguousAllocationSize(), kMaxPacketCeiling);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeVirtReleaseAdapter(OXL_ADAPTER_HANDLE h) {
  OxlMaskedDebugPrint(kDebugReleaseEntry, "_OxlZorbeVirtReleaseAdapter: Begin \n");
  if (h == nullptr) return OxlInvalidHandleStatus();
  // Bit 31 is the flag with which the start allocates rings, so the stop and the 10 ms wait come
  // before those rings are freed, giving transfers time to end.
  if (h->InitFlags & kDriverFlag) {
    OxlMaskedDebugPrint(kDebugInit, "Stopping the adapter\n");
    OxlStopAdapter(h);
    OxlDelayMilliseconds(kReleaseStopMs);
    h->AdapterInitialized = FALSE;
  }
  OxlMaskedDebugPrint(kDebugInit, "Freeing tx/rx resources\n");
  if (_OxlZorbeInterface(h) != nullptr) {
    // The ring memory goes before releaseVf frees TxControl and RxControl, which hold the pointers
    // to it.
    _OxlZorbeFreeTransmitResources(h);
    _OxlZorbeFreeReceiveResources(h);
  }
  OxlMaskedDebugPrint(kDebugInit, "Unmapping registerset and flash\n");
  releaseVf(h);
  return OXL_SUCCESS;
}

// ---- Lifecycle

OXL_STATUS _OxlZorbeVirtStartAdapter(OXL_ADAPTER_HANDLE h) {
  OxlMaskedDebugPrint(0x10000, "_OxlZorbeVirtStartAdapter: Begin \n");
  if (_OxlZorbeInterface(h) == nullptr) return OxlInvalidHandleStatus();
  if (!h->AdapterStopped) {
    OxlMaskedDebugPrint(kDebugInit, "Adapter is already started, exiting _OxlZorbeVirtStartAdapter\n");
    return OXL_SUCCESS;
  }
  OxlStopAdapter(h);
  const UINT32 top = h->InitFlags >> 24;
  // True when any of bits 24 to 30 is set. 0x80000000 gives top 0x80: rings without hardware
  // initialisation. 0x81000000 gives 0x81: both. 0x01000000 gives 0x01: hardware initialisation
  // alone.
  const bool initialise = top != 0 && top != 0x80;
  if (initialise) _OxlZorbeVirtInitHardware(h);
  enableAllPools(h);
  if (h->InitFlags & kDriverFlag) {
    // A failure in this block returns before AdapterStopped is cleared, so the next start tries
    // again instead of taking the adapter for started.
    OXL_STATUS status = _OxlZorbeAllocateTransmitResources(h, kAllQueues, nullptr);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(kDebugInit, "_OxlZorbeVirtStartAdapter failed to allocate TX resources\n");
      return status;
    }
    status = _OxlZorbeAllocateReceiveResources(h, kAllQueues, nullptr);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(kDebugInit, "_OxlZorbeVirtStartAdapter failed to allocate RX resources\n");
      return status;
    }
    status = _OxlZorbeVirtSetupTxRxResources(h);
    if (status != OXL_SUCCESS) {
      OxlMaskedDebugPrint(kDebugInit, "_OxlZorbeVirtStartAdapter setup TX and RX resources\n");
      return status;
    }
    if (initialise) {
      OxlMaskedDebugPrint(kDebugInit, "Setting up tx/rx defaults by writing to several tx and rx registers\n");
      // Comes after the ring set-up, as it writes the descriptor type chosen there into the
      // queue's SRRCTL.
      _OxlZorbeVirtSetupRxDefaultsOnQueue(h, 0);
    }
  }
  h->AdapterStopped = FALSE;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeVirtStopAdapter(OXL_ADAPTER_HANDLE h) {
  OxlMaskedDebugPrint(0x10000, "_OxlZorbeVirtStopAdapter: Begin \n");
  if (_OxlZorbeInterface(h) == nullptr) return OxlInvalidHandleStatus();
  OxlMaskedDebugPrint(kDebugInit, "Stopping the transmit unit, receive unit, and masking off interrupts\n");
  return _OxlStopVfAdapter(h);
}

OXL_STATUS _OxlZorbeVirtResetAdapter(OXL_ADAPTER_HANDLE h) {
  if (_OxlZorbeInterface(h) == nullptr) return OxlInvalidHandleStatus();
  // The start returns early unless the adapter is stopped, and _OxlZorbeVirtInitHardware does so
  // while AdapterInitialized is set, so both are dealt with before the start.
  OxlStopAdapter(h);
  h->AdapterInitialized = FALSE;
  return OxlStartAdapter(h);
}

// Success means that a reset bit was seen; the invalid-handle status here just says that none was.
// With nothing saved, a register value of 0x90 gives success and leaves 0x10 in v2p_mailbox: bits
// 4 and 5 stay for later checks, the reset bits are used up.
OXL_STATUS _OxlZorbeVirtCheckForReset(OXL_ADAPTER_HANDLE h) {
  zorbe_hw& hw = _OxlZorbeInterface(h)->Shared;
  // Register and saved bits are merged, so a bit picked up by an earlier read still counts.
  const UINT32 value = readVf(h, kVfMailbox) | hw.mbx.v2p_mailbox;
  hw.mbx.v2p_mailbox |= value & kKeptMailboxBits;
  OXL_STATUS status = OxlInvalidHandleStatus();
  if (value & kResetBits) {
    ++hw.mbx.stats.rsts;
    status = OXL_SUCCESS;
  }
  hw.mbx.v2p_mailbox &= ~kResetBits;
  return status;
}

OXL_STATUS _OxlZorbeVirtResetHardware(OXL_ADAPTER_HANDLE h) {
  zorbe_hw& hw = _OxlZorbeInterface(h)->Shared;
  if (hw.mac.ops.stop_adapter != nullptr) hw.mac.ops.stop_adapter(&hw);
  writeVf(h, kVfResetRegister, readVf(h, kVfResetRegister) | kFunctionReset);
  // The value is not used. Reading from the device pushes the posted write before it through, so
  // the 1 us wait starts after the reset request has arrived.
  readVf(h, kVfStatus);
  OxlDelayMicroseconds(1);
  if (_OxlZorbeVirtCheckForReset(h) == OXL_SUCCESS) {
    UINT32 polls = 0;
    // A pass that still sees a reset bit waits 5 us and looks again. The 200th sighting in the
    // loop gives up, after 199 waits or about 1 ms, and no mail is sent.
    while (_OxlZorbeVirtCheckForReset(h) == OXL_SUCCESS) {
      if (++polls == kResetPolls) return OxlCode(OXL_CODE_ADAPTER_RESET_FAILED);
      OxlDelayMicroseconds(kResetPollUs);
    }
  }
  hw.mbx.timeout = kMailboxTimeout;
  UINT32 request = kResetRequest;
  zorbe_write_posted_mbx(&hw, &request, 1, 0);
  OxlDelayMilliseconds(kResetReplyWaitMs);
  // Neither mailbox status is looked at: the first reply word decides. The array starts as zeros,
  // so a buffer in which nothing was stored cannot pass for an acknowledgement.
  UINT32 reply[4] = {};
  zorbe_read_posted_mbx(&hw, reply, 4, 0);
  // The expected word is the request, 1, with bit 31 added. Until this test passes perm_addr is
  // untouched, so the address put there beforehand survives a refusal.
  if (reply[0] != kResetAcknowledged) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  // The six address bytes span two words in memory order: four from reply[1], the other two from
  // the first bytes of reply[2].
  std::memcpy(hw.mac.perm_addr, &reply[1], 4);
  std::memcpy(hw.mac.perm_addr + 4, &reply[2], 2);
  hw.mac.mc_filter_type = static_cast<int32_t>(reply[3]);
  return OXL_SUCCESS;
}

BOOLEAN _OxlZorbeVirtInitHardware(OXL_ADAPTER_HANDLE h) {
  OxlMaskedDebugPrint(kDebugHardwareEntry, "Entering _OxlZorbeVirtInitHardware\n");
  if (h->AdapterInitialized) {
    OxlMaskedDebugPrint(kDebugQueues, "Initialization skipped because NIC is already initialized.\n");
    return TRUE;
  }
  zorbe_hw& hw = _OxlZorbeInterface(h)->Shared;
  OxlMaskedDebugPrint(kDebugQueues, "Reading MAC Address from shared code\n");
  // Loads the parent's receive address for this VF first, as a fallback: the reset replaces it if
  // the PF acknowledges and leaves it otherwise. The reset's status is not used.
  _OxlZorbeVirtReadAdapterMacAddress(h, hw.mac.perm_addr);
  _OxlZorbeVirtResetHardware(h);
  OxlDelayMilliseconds(kInitSettleMs);
  _OxlZorbeResetAllTransmitBuffers(h);
  // The index stays 0 when the area is off: then nothing was pushed and a
  // pop would take the caller's mask.
  UINT32 pushed = 0;
  const bool push = OxlDebugPrintCheckAndPushMask(kDebugQueues, kDebugLayer, &pushed, TRUE) == OXL_SUCCESS &&
                    pushed != 0;
  // Comes after the reset because the VF's hardware initialisation takes the working address from
  // perm_addr, which has its final value by then.
  zorbe_init_hw(&hw);
  if (push) OxlDebugPrintPopMask();
  h->AdapterInitialized = TRUE;
  return TRUE;
}

// ---- Registers and configuration

OXL_STATUS _OxlZorbeVirtReadMacRegister32(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32* value) {
  if (h == nullptr) return OxlInvalidHandleStatus();
  // The map needs the index as well as the offset, since the VFs share the parent's one window and
  // each has its registers at another place in it.
  return OxlReadMacRegister32(parentOf(h), zorbe_virt_get_mac_register_offset(reg, vfIndexOf(h)), value);
}

OXL_STATUS _OxlZorbeVirtWriteMacRegister32(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 value) {
  if (h == nullptr) return OxlInvalidHandleStatus();
  return OxlWriteMacRegister32(parentOf(h), zorbe_virt_get_mac_register_offset(reg, vfIndexOf(h)), value);
}

OXL_STATUS _OxlZorbeVirtReadPciConfig32(OXL_ADAPTER_HANDLE h, UINT32 index, UINT32* value) {
  if (h == nullptr || value == nullptr) return OXL_BAD_PARAMETER;
  return accessConfig(h, index, value, true);
}

OXL_STATUS _OxlZorbeVirtWritePciConfig32(OXL_ADAPTER_HANDLE h, UINT32 index, UINT32 value) {
  if (h == nullptr) return OXL_BAD_PARAMETER;
  return accessConfig(h, index, &value, false);
}

UINT32 _OxlZorbeVirtGetAdapterMsiXInterruptMask() { return 0; }

// ---- Units and queues

OXL_STATUS _OxlZorbeVirtSetTransmitUnit(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  if (_OxlZorbeInterface(h) == nullptr) return OxlInvalidHandleStatus();
  if (enable) {
    // The parent's transmit DMA goes on before the queue. The disable path below touches this VF's
    // queues and leaves the parent's register alone.
    writeParent(h, kDmaTxCtl, readParent(h, kDmaTxCtl) | 1);
    setVfBits(h, txRing(0) + kQueueControl, kQueueEnable);
    // A queue that does not come up within the poll is reported in the debug output only; the
    // answer stays 0.
    if (!pollBit(h, txRing(0) + kQueueControl, kQueueEnable))
      OxlMaskedDebugPrint(kDebugUnits, "Unable to Set Transmit Path\n");
    return OXL_SUCCESS;
  }
  const UINT32 queues = OxlGetTxQueueCount(h);
  // Queues that are already off are skipped, and the loop does not wait for the enable bit of the
  // others to fall.
  for (UINT32 q = 0; q < queues; ++q)
    if (_OxlZorbeVirtIsQueueEnabled(h, q, TRUE)) setVfBits(h, txRing(q) + kQueueControl, 0, kQueueEnable);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeVirtSetReceiveUnit(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return OxlInvalidHandleStatus();
  const UINT32 q = z->CurrentRxQueue;
  const UINT32 rxctrl = readParent(h, kRxCtrl);
  if (!enable) {
    if (OxlGetRxQueueCount(h) != 0) setVfBits(h, rxRing(q) + kQueueControl, 0, kQueueEnable);
    return OXL_SUCCESS;
  }
  enableAllPools(h);
  // The queue is turned on before its tail is written, as the tail hands descriptors to a running
  // queue. The poll's result is not used.
  setVfBits(h, rxRing(q) + kQueueControl, kQueueEnable);
  pollBit(h, rxRing(q) + kQueueControl, kQueueEnable);
  const ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, q);
  // The tail is the last index, so one descriptor stays back and a full ring differs from an empty
  // one, where head equals tail: a ring of 128 gets tail 127.
  if (rx != nullptr) writeVf(h, rxRing(q) + kTail, rx->RxDescCount - 1);
  if ((rxctrl & 1) == 0) writeParent(h, kRxCtrl, rxctrl | 1);
  const UINT32 dma = readParent(h, kRxDmaControl);
  if ((dma & kRxDmaBit16) == 0) writeParent(h, kRxDmaControl, dma | kRxDmaBit12);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeVirtSetInterrupts(OXL_ADAPTER_HANDLE, BOOLEAN) { return OXL_SUCCESS; }

BOOLEAN _OxlZorbeVirtIsQueueEnabled(OXL_ADAPTER_HANDLE h, UINT32 queue, BOOLEAN transmit) {
  // Exactly 1 selects the transmit ring; any other value reads the receive ring.
  const OXL_REGISTER reg = (transmit == 1 ? txRing(queue) : rxRing(queue)) + kQueueControl;
  return (readVf(h, reg) & kQueueEnable) != 0 ? TRUE : FALSE;
}

OXL_STATUS _OxlZorbeVirtSetupRxDefaultsOnQueue(OXL_ADAPTER_HANDLE h, UINT32 q) {
  ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, q);
  if (rx == nullptr) return OXL_BAD_PARAMETER;
  const UINT32 largest = OxlGetMaximumContiguousAllocationSize();
  UINT32 size = 16;
  // Buffer size in units of 1024 bytes: 16 from 0x4000 upwards, else the largest allocation if it
  // is a whole number of units. 8192 gives 8; 5000 leaves a remainder of 904 and gives 2.
  if (largest < 0x4000) size = (largest & 0x3FF) != 0 ? 2 : largest >> 10;
  const OXL_REGISTER srrctl = rxRing(q) + kSrrctl;
  // Puts the size into bits 0 to 5 and clears bits 8 to 13 and 22 to 26; bits 25 and 26 are then
  // free for the descriptor type ORed in below.
  UINT32 value = ((readVf(h, srrctl) & ~0x3Fu) | size) & 0xF83FC0FF;
  value |= static_cast<UINT32>(rx->DescriptorType) << 25;
  writeVf(h, srrctl, value);
  OxlMaskedDebugPrint(kDebugQueues, "Wrote 0x%08x to the VF SRRCTL%d\n", value, q);
  const OXL_REGISTER vmolr = kVmolrBase + 4 * h->VirtualAdapter.DeviceNumber;
  const UINT32 pool = readParent(h, vmolr) | kVmolrDefaults;
  writeParent(h, vmolr, pool);
  OxlMaskedDebugPrint(kDebugQueues, "Wrote 0x%08x to the VMOLR\n", pool);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeVirtSetupReceiveStructuresPerQueue(OXL_ADAPTER_HANDLE h, UINT32 q) {
  ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, q);
  if (rx == nullptr || rx->RxDescVirtual == nullptr || rx->RxBuffersPhysical == nullptr) return OXL_BAD_PARAMETER;
  const OXL_REGISTER ring = rxRing(q);
  // These are VF-space offsets, so writes through them must go by way of writeVf, as in
  // _OxlZorbeVirtGiveRxDescToHardware.
  rx->TailOffset = ring + kTail;
  rx->HeadOffset = ring + kHead;
  rx->RxDescDoneCount = 0;
  rx->DescriptorType = OXL_DESC_ADVANCED;
  for (UINT32 i = 0; i < rx->RxDescCount; ++i) {
    OXL_GENERIC_DESCRIPTOR d{};
    // An advanced receive descriptor takes a packet address and a header address; the same buffer
    // is given for both.
    d.LowPart.QuadWord = rx->RxBuffersPhysical[i];
    d.HighPart.QuadWord = rx->RxBuffersPhysical[i];
    zorbe_txrx::storeDescriptor(rx->RxDescVirtual, i, d);
    rx->RxDescStored[i] = OXL_GENERIC_DESCRIPTOR{};
  }
  setVfBits(h, ring + kQueueControl, kQueueEnable);
  pollBit(h, ring + kQueueControl, kQueueEnable);
  _OxlZorbeVirtSetupRxDefaultsOnQueue(h, q);
  writeVf(h, ring + kBaseLow, low(rx->RxDescPhysical));
  writeVf(h, ring + kBaseHigh, high(rx->RxDescPhysical));
  // The length register counts bytes: 128 descriptors of 16 bytes give 2048.
  writeVf(h, ring + kLength, rx->RxDescCount * kDescriptorBytes);
  writeVf(h, rx->HeadOffset, 0);
  // The status returned is that of this last write alone; the results of the register writes
  // before it are dropped.
  const OXL_STATUS status = writeVf(h, rx->TailOffset, rx->RxDescCount - 1);
  rx->RxDescTailIndex = 0;
  return status;
}

OXL_STATUS _OxlZorbeVirtWriteTransmitRegisterDefaults(OXL_ADAPTER_HANDLE h, ZORBE_TX_CONTROL_STRUCT* tx, UINT32 q) {
  if (tx == nullptr) return OXL_BAD_PARAMETER;
  const OXL_REGISTER ring = txRing(q);
  writeVf(h, ring + kBaseLow, low(tx->TxDescPhysical));
  writeVf(h, ring + kBaseHigh, high(tx->TxDescPhysical));
  writeVf(h, ring + kLength, tx->TxDescCount * kDescriptorBytes);
  tx->HeadOffset = ring + kHead;
  tx->TailOffset = ring + kTail;
  // Equal head and tail make the ring empty, so nothing is sent until the tail is moved.
  writeVf(h, tx->HeadOffset, 0);
  writeVf(h, tx->TailOffset, 0);
  if (OxlGetCurrentResourceMethod(h, TRUE) == OXL_RESOURCE_HEAD_WRITEBACK) {
    OxlMaskedDebugPrint(kDebugUnits, "Turning on head write-back feature.\n");
    // Bit 0 of the low half switches the write-back on, so TxHeadPhysical must be aligned to leave
    // that bit free.
    writeVf(h, ring + kHeadWriteBackLow, low(tx->TxHeadPhysical) | 1);
    writeVf(h, ring + kHeadWriteBackHigh, high(tx->TxHeadPhysical));
    OxlMaskedDebugPrint(kDebugUnits, "Wrote 0x%08X'0x%08X to VFTDWBAH'VFTDWBAL \n", low(tx->TxHeadPhysical) | 1,
                        high(tx->TxHeadPhysical));
  }
  return OXL_SUCCESS;
}

UINT32 _OxlZorbeVirtGiveRxDescToHardware(OXL_ADAPTER_HANDLE h, UINT32 q, UINT32 i) {
  ZORBE_RX_CONTROL_STRUCT* rx = rxOf(h, q);
  if (rx == nullptr || rx->RxDescVirtual == nullptr || i >= rx->RxDescCount) return 0;
  // The finished descriptor is saved before its slot is rewritten, because the device puts its
  // result where the buffer addresses were; after the rewrite that result can be read from
  // RxDescStored alone.
  rx->RxDescStored[i] = zorbe_txrx::loadDescriptor(rx->RxDescVirtual, i);
  OXL_GENERIC_DESCRIPTOR d = rx->RxDescStored[i];
  d.HighPart.QuadWord = 0;
  if (rx->DescriptorType == OXL_DESC_ADVANCED) {
    d.LowPart.QuadWord = rx->RxBuffersPhysical[i];
    d.HighPart.QuadWord = rx->RxBuffersPhysical[i];
  }
  zorbe_txrx::storeDescriptor(rx->RxDescVirtual, i, d);
  // Written after the descriptor itself, since moving the tail offers the ring to the device
  // again. The next index wraps: with 128 descriptors, 5 gives 6 and 127 gives 0.
  writeVf(h, rx->TailOffset, i);
  rx->RxDescTailIndex = i + 1 == rx->RxDescCount ? 0 : i + 1;
  return rx->RxDescTailIndex;
}

OXL_STATUS _OxlZorbeVirtSetCurrentRxQueue(OXL_ADAPTER_HANDLE h, UINT32 q) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr || q >= z->NumberOfRxQueues || z->RxControl == nullptr) return OxlInvalidHandleStatus();
  // Made current before the allocation, so the queue stays selected even if its ring cannot be
  // allocated.
  z->CurrentRxQueue = q;
  if (z->RxControl[q].RxDescVirtual != nullptr) return OXL_SUCCESS;
  const OXL_STATUS status = _OxlZorbeAllocateReceiveResourcesPerQueue(h, 0, q);
  if (status != OXL_SUCCESS) return status;
  _OxlZorbeVirtSetupReceiveStructuresPerQueue(h, q);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeVirtSetCurrentTxQueue(OXL_ADAPTER_HANDLE h, UINT32 q) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr || q >= z->NumberOfTxQueues || z->TxControl == nullptr) return OXL_BAD_PARAMETER;
  z->CurrentTxQueue = q;
  OXL_STATUS status = OXL_BAD_PARAMETER;  // the queue had its ring
  if (z->TxControl[q].TxDescVirtual == nullptr) {
    // Asks for rings on all transmit queues, unlike the receive side, which allocates just the
    // queue selected; the set-up that follows is for q alone.
    status = _OxlZorbeAllocateTransmitResources(h, kAllQueues, nullptr);
    if (status == OXL_SUCCESS) _OxlZorbeSetupTransmitStructuresPerQueue(h, q);
  }
  // Reached also for a queue that had its ring, so one switched off by
  // _OxlZorbeVirtSetTransmitUnit comes on again.
  if (!OxlIsQueueEnabled(h, q, TRUE)) setVfBits(h, txRing(q) + kQueueControl, kQueueEnable);
  return status;
}

OXL_STATUS _OxlZorbeVirtSetTxDescriptorType(OXL_ADAPTER_HANDLE h, OXL_DESCRIPTOR_TYPE type) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return OxlInvalidHandleStatus();
  if (type != OXL_DESC_ADVANCED)
    OxlMaskedDebugPrint(kDebugQueues, "_OxlZorbeVirtSetTxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                        type);
  // Just the records change here. The receive counterpart also rewrites a register, since a
  // receive queue's type is held in its SRRCTL.
  for (UINT32 q = 0; q < z->NumberOfTxQueues && z->TxControl != nullptr; ++q) {
    if (z->TxControl[q].DescriptorType == OXL_DESC_ADVANCED) continue;
    z->TxControl[q].DescriptorType = OXL_DESC_ADVANCED;
    OxlMaskedDebugPrint(kDebugQueues, "Setting TX descriptor type %d\n", OXL_DESC_ADVANCED);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeVirtSetRxDescriptorType(OXL_ADAPTER_HANDLE h, OXL_DESCRIPTOR_TYPE type) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return OxlInvalidHandleStatus();
  if (type != OXL_DESC_ADVANCED)
    OxlMaskedDebugPrint(kDebugQueues, "_OxlZorbeVirtSetRxDescriptorType forcing advanced descriptor type. %d was requested.\n",
                        type);
  const UINT32 current = z->CurrentRxQueue;
  for (UINT32 q = 0; q < z->NumberOfRxQueues && z->RxControl != nullptr; ++q) {
    if (z->RxControl[q].DescriptorType == OXL_DESC_ADVANCED) continue;
    z->RxControl[q].DescriptorType = OXL_DESC_ADVANCED;
    // Queues without a ring are left for _OxlZorbeVirtSetupReceiveStructuresPerQueue, which writes
    // the type when the ring is set up.
    if (z->RxControl[q].RxDescVirtual != nullptr) _OxlZorbeVirtSetupRxDefaultsOnQueue(h, q);
  }
  if (z->CurrentRxQueue != current) OxlSetCurrentRxQueue(h, current);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeVirtSetupTxRxResources(OXL_ADAPTER_HANDLE h) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  // Sets the type ahead of the set-up shared with the PF, whatever was chosen before. Needs an
  // open adapter: neither the record nor the arrays are tested here.
  for (UINT32 q = 0; q < z->NumberOfTxQueues; ++q) z->TxControl[q].DescriptorType = OXL_DESC_ADVANCED;
  for (UINT32 q = 0; q < z->NumberOfRxQueues; ++q) z->RxControl[q].DescriptorType = OXL_DESC_ADVANCED;
  return _OxlZorbeSetupTxRxResources(h);
}

// ---- Link

OXL_STATUS _OxlZorbeVirtCheckMacLink(OXL_ADAPTER_HANDLE h, OXL_SPEED_DUPLEX* speed, BOOLEAN* linkUp) {
  // One read serves both answers, so they belong to the same moment. 0x60000000 is up at 10G and
  // 0x40000000 up at 1G; a value of 0 is down, with the speed still given as 1G.
  const UINT32 links = readVf(h, kVfLinkStatus);
  *linkUp = (links & kLinkUp) != 0 ? TRUE : FALSE;
  *speed = (links & kLink10G) != 0 ? OXL_SPEED_DUPLEX_10G_FULL : OXL_SPEED_DUPLEX_1000_FULL;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeVirtGetLinkState(OXL_ADAPTER_HANDLE h, OXL_LINK_STATE* state) {
  if (state == nullptr) return OXL_BAD_PARAMETER;
  OXL_SPEED_DUPLEX speed{};
  BOOLEAN up = FALSE;
  _OxlZorbeVirtCheckMacLink(h, &speed, &up);
  state->LinkEstablished = up;
  state->MediaPresent = up;
  state->LinkSpeedDuplex = speed;
  state->MediaType = OXL_MEDIA_TYPE_VIRTUAL;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeVirtResetLink(OXL_ADAPTER_HANDLE h, OXL_LINK_SETTINGS*, OXL_LINK_STATE* state) {
  // No link is reset and the settings are ignored: the caller gets the parent's present link
  // state.
  if (state != nullptr) OxlGetLinkState(parentOf(h), state);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeVirtGetLinkCapabilities(OXL_ADAPTER_HANDLE h, OXL_SPEED_DUPLEX* capabilities) {
  return OxlGetLinkCapabilities(parentOf(h), capabilities);
}

OXL_MEDIA_TYPE _OxlZorbeVirtGetMediaType(OXL_ADAPTER_HANDLE h) { return OxlGetMediaType(parentOf(h)); }

BOOLEAN _OxlZorbeVirtHasLinkChanged(OXL_ADAPTER_HANDLE) {
  const BOOLEAN changed = Global_ZorbeVfLinkChanged;
  Global_ZorbeVfLinkChanged = FALSE;
  return changed;
}

// ---- Statistics

void _OxlZorbeVirtUpdateStat(UINT64* accumulator, UINT32 value, UINT32* rollovers) {
  // A value below the accumulator's low 32 bits means a wrap: going from 0xFFFFFFF0 to 0x10 makes
  // rollovers 1 and the total 0x100000010. At most one wrap is counted per call, so calls must
  // come more often than the counter wraps.
  if (value < static_cast<UINT32>(*accumulator)) ++*rollovers;
  *accumulator = UINT64{*rollovers} << 32 | value;
}

OXL_STATUS _OxlZorbeVirtUpdateTxRxStatistics(OXL_ADAPTER_HANDLE h, BOOLEAN transmit, BOOLEAN receive) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return OxlInvalidHandleStatus();
  OXL_VIRTUAL_ADAPTER& vf = h->VirtualAdapter;
  // The counters have a rollover count apiece in VirtualAdapter, because a shared one would add
  // 2^32 to the wrong total.
  if (transmit == 1) _OxlZorbeVirtUpdateStat(&z->HwStats.tpt, readVf(h, kGoodPacketsSent), &vf.VfgptcRollovers);
  if (receive == 1) _OxlZorbeVirtUpdateStat(&z->HwStats.tpr, readVf(h, kGoodPacketsReceived), &vf.VfgprcRollovers);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeVirtGetAdapterStatistics(OXL_ADAPTER_HANDLE h, void* buffer, UINT32 size) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr) return OxlInvalidHandleStatus();
  zorbe_hw_stats& s = z->HwStats;
  if (z->Shared.mac.is_fpga) {
    // The packet paths count the VF's traffic in software.
    s.tpt = s.gptc;
    s.tpr = s.gprc;
  } else {
    OXL_VIRTUAL_ADAPTER& vf = h->VirtualAdapter;
    // Brings tpt and tpr up to date first, since the good-packet counts below are copies of them.
    _OxlZorbeVirtUpdateTxRxStatistics(h, TRUE, TRUE);
    s.gptc = s.tpt;
    s.gprc = s.tpr;
    _OxlZorbeVirtUpdateStat(&s.tor, readVf(h, kGoodOctetsReceived), &vf.VfgorcRollovers);
    s.gorc = s.tor;
    _OxlZorbeVirtUpdateStat(&s.gotc, readVf(h, kGoodOctetsSent), &vf.VfgotcRollovers);
    // Taken as the register reads, without a rollover count, so it starts over after 32 bits.
    s.mprc = readVf(h, kMulticastReceived);
  }
  // Tested after the update, so a call with too small a buffer still picks up counter wraps.
  if (size < sizeof s) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  if (buffer == nullptr) return OXL_BAD_PARAMETER;
  std::memcpy(buffer, &s, sizeof s);
  return OXL_SUCCESS;
}

// ---- Mail

OXL_STATUS _OxlZorbeSendVirtualFunctionMail(OXL_ADAPTER_HANDLE h, OXL_VIRTUAL_MAIL_MSG* message) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  if (z == nullptr || message == nullptr) return OXL_BAD_PARAMETER;
  OxlMaskedDebugPrint(kDebugMail, "VF Sending Msg: Size = %d\t Data = %8.8x\n", message->MsgSize, message->MsgData[0]);
  zorbe_hw& hw = z->Shared;
  OXL_STATUS status = OxlCode(OXL_CODE_TIMEOUT_ERROR);
  // A single attempt: if the mailbox does not take the message, the wait below is skipped and the
  // timeout status is returned at once.
  const int32_t written = zorbe_write_mbx(&hw, message->MsgData, message->MsgSize, 0);
  OxlMaskedDebugPrint(kDebugMail, "Waiting for ACK\n");
  if (written == 0) {
    for (UINT32 i = 0; i < kAckPolls; ++i) {
      if (zorbe_check_for_ack(&hw, 0) == 0) {
        status = OXL_SUCCESS;
        break;
      }
      OxlDelayMilliseconds(kAckPollMs);
    }
  }
  OxlMaskedDebugPrint(kDebugMail, "Status = %8.8x\n", status);
  return status;
}

OXL_STATUS _OxlZorbeRcvVirtualFunctionMail(OXL_ADAPTER_HANDLE h, OXL_VIRTUAL_MAIL_MSG* message) {
  OXL_ZORBE_INTERFACE* z = _OxlZorbeInterface(h);
  // MsgSize is an input here too: the caller sets how many words to read into MsgData before the
  // call.
  if (z == nullptr || message == nullptr) return OXL_BAD_PARAMETER;
  OxlMaskedDebugPrint(kDebugMail, "VF Receiving Message\n");
  zorbe_hw& hw = z->Shared;
  UINT32 misses = 0;
  while (zorbe_check_for_msg(&hw, 0) != 0) {
    OxlDelayMilliseconds(1);
    if (++misses == kMessagePolls) return OxlCode(OXL_CODE_TIMEOUT_ERROR);
  }
  // A read refused (the PF holds the buffer) took no message.
  if (zorbe_read_mbx(&hw, message->MsgData, message->MsgSize, 0) != ZORBE_SUCCESS)
    return OxlCode(OXL_CODE_TIMEOUT_ERROR);
  return OXL_SUCCESS;
}

// ---- Fixed answers

OXL_STATUS _OxlZorbeVirtInitializeOffloadCapabilities(OXL_ADAPTER_HANDLE h) {
  if (h == nullptr) return OxlInvalidHandleStatus();
  h->OffloadInfo.SupportedOffload = kVfOffloads;
  return OXL_SUCCESS;
}

OXL_DEVICE_FAMILY _OxlZorbeVirtGetAdapterFamily(OXL_ADAPTER_HANDLE) { return static_cast<OXL_DEVICE_FAMILY>(3); }

OXL_STATUS _OxlZorbeVirtReadAdapterMacAddress(OXL_ADAPTER_HANDLE h, UINT8* address) {
  if (address == nullptr) return OXL_SUCCESS;
  UINT64 pools = 0;
  BOOLEAN valid = FALSE;
  // The pool mask and valid flag are dropped, so the address is handed over whether or not the
  // entry is marked valid.
  OxlGetRarEntry(parentOf(h), h->VirtualAdapter.DeviceNumber - kFirstRarDeviceNumber, address, &pools, &valid);
  return OXL_SUCCESS;
}
