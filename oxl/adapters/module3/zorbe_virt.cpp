// The physical function's side of the family's virtual functions: SR-IOV
// on and off, the VF locations of a scan and the device record of one.
#include "oxl/adapters/module3/zorbe_virt.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/device/oxl_block.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_vf_parent.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kDebugVirtual = 0x00400000;
constexpr UINT32 kSettleMs = 5;

constexpr UINT32 kVfEnable = 0x1;
constexpr UINT32 kVfMemorySpace = 0x8;
constexpr UINT32 kNumVfsOn = 0xF;

// PF registers the enable and disable program.
constexpr OXL_REGISTER kPcieControl = 0x11000;
constexpr UINT32 kPcieControlVirtual = 0x3;
constexpr OXL_REGISTER kPcieControlExtension = 0x11050;
// What the disable keeps. The complement, 0x04C4B403, is what it clears: the bits of
// kPcieExtensionVirtual (0x04C4B402) and bit 0 besides.
constexpr UINT32 kPcieExtensionKept = 0xFB3B4BFC;
constexpr UINT32 kPcieExtensionVirtual = 0x04C4B402;
constexpr OXL_REGISTER kGcrExtension = 0x00898;
constexpr UINT32 kGcrBit14 = 1u << 14;
constexpr UINT32 kGcrBit15 = 1u << 15;
constexpr OXL_REGISTER kPoolControl = 0x051B0;
constexpr UINT32 kPoolVirtualisation = 0x1;
constexpr OXL_REGISTER kTxArbiterControl = 0x04900;
constexpr UINT32 kTxArbiterHold = 1u << 6;
constexpr OXL_REGISTER kTxVirtualControl = 0x08120;
constexpr UINT32 kTxVirtualKept = 0xF;
constexpr UINT32 kTxVirtualOn = 0xA;
constexpr UINT32 kTxVirtualBit1 = 1u << 1;
constexpr OXL_REGISTER kMrqc = 0x05818;
constexpr UINT32 kMrqcVirtual = (1u << 1) | (1u << 3);
constexpr OXL_REGISTER kPoolMapLow = 0x0A600;  // + 8 x receive address
// Bit 31 is the window's enable and 4 the byte offset of the PCI command register, in which
// kBusMaster (bit 2) is set. The VF index is ORed in from bit 16.
constexpr UINT32 kVfCommandDword = 0x80000004;
constexpr UINT32 kBusMaster = 1u << 2;

// The VF location's fields as the scan writes them.
constexpr UINT32 kDeviceFieldShift = 8;
constexpr UINT32 kDeviceFieldMask = 0x7F;
constexpr UINT32 kFunctionBit = 1u << 15;
constexpr UINT16 kModule = 3;
constexpr int32_t kFirstDeviceField = 16;
constexpr int32_t kFirstDeviceNumber = 16;
constexpr UINT32 kVfResourceCount = 2;

void setBits(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 set, UINT32 clear = 0) {
  OxlWriteMacRegister32(h, reg, (_OxlReadMacReg(h, reg) & ~clear) | set);
}

// How many VFs each PF's last enable turned on, by the PF's slot id: one
// PF's scan must not list another's VFs.
struct PfCount {
  UINT32 slot;
  UINT32 count;
};
constexpr size_t kPfSlots = 64;
std::array<PfCount, kPfSlots> Global_ZorbeVfCounts{};
size_t Global_ZorbeVfCountsUsed = 0;

// Searches the used part of the table. Entries are not removed, a disable just stores 0, so a
// returned pointer stays good; nullptr means that the slot has no entry.
PfCount* countOf(UINT32 slot) {
  for (size_t i = 0; i < Global_ZorbeVfCountsUsed; ++i)
    if (Global_ZorbeVfCounts[i].slot == slot) return &Global_ZorbeVfCounts[i];
  return nullptr;
}

void setVfCount(UINT32 slot, UINT32 count) {
  if (PfCount* known = countOf(slot)) {
    known->count = count;
    return;
  }
  // An unknown slot already reads as 0 through _OxlZorbeVfCountOf, so a disable without an earlier
  // enable takes up none of the 64 entries.
  if (count == 0) return;
  // With a full table the count is dropped and the enable still succeeds; a scan of that PF then
  // lists no VFs.
  if (Global_ZorbeVfCountsUsed == kPfSlots) {
    OxlMaskedDebugPrint(kDebugVirtual, "No room to remember the VF count of PF slot 0x%08x\n", slot);
    return;
  }
  Global_ZorbeVfCounts[Global_ZorbeVfCountsUsed++] = {slot, count};
}

// Gives VF i its receive address, its pool and bus mastering. Receive address 0 is the PF's, so VF
// i takes entry i + 1. For i = 2 the derived address goes into entry 3, 0x4 into pool register
// 0x0A618, and the window gets 0x80020004.
void programVf(OXL_ADAPTER_HANDLE h, const UINT8* pfAddress, UINT32 i) {
  UINT8 address[6] = {};
  _OxlComputeMacAddress(pfAddress, i + 1, address);
  OxlSetRarEntry(h, address, i + 1);
  OxlWriteMacRegister32(h, kPoolMapLow + 8 * (i + 1), 1u << (i % 32));
  OxlWriteMacRegister32(h, ZORBE_VF_CONFIG_ADDRESS, (i << 16) | kVfCommandDword);
  // The window must already hold this VF's address: setBits reads and then writes the data
  // register, and both accesses land on the command dword selected just above.
  setBits(h, ZORBE_VF_CONFIG_DATA, kBusMaster);
}

void disable(OXL_ADAPTER_HANDLE h, UINT32 control, UINT32 numVfs) {
  setBits(h, kPcieControlExtension, 0, ~kPcieExtensionKept);
  setBits(h, kGcrExtension, 0, kGcrBit14 | kGcrBit15);
  setBits(h, kPoolControl, 0, kPoolVirtualisation);
  setBits(h, kTxVirtualControl, 0, kTxVirtualBit1);
  // VF enable goes off before the VF count changes, because SR-IOV does not allow NumVFs to be
  // written while VF enable is set.
  OxlWritePciExConfig32(h->DeviceLocation, ZORBE_SRIOV_CONTROL_DWORD, control & ~(kVfEnable | kVfMemorySpace));
  OxlWritePciExConfig32(h->DeviceLocation, ZORBE_SRIOV_NUM_VFS_DWORD, numVfs & ~kNumVfsOn);
  setBits(h, kPcieControl, 0, kPcieControlVirtual);
  setVfCount(OxlSlotIdOf(h->DeviceLocation), 0);
}

}  // namespace

OXL_STATUS _OxlZorbeEnableVirtualDevices(OXL_ADAPTER_HANDLE h, UINT32 count, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  // Only the capability's two dwords are read: a dump of the whole space
  // would read the configuration window's data dword, which performs a
  // register read at whatever address the window holds.
  UINT32 control = 0;
  UINT32 numVfs = 0;
  if (OxlReadPciExConfig32(h->DeviceLocation, ZORBE_SRIOV_CONTROL_DWORD, &control) != OXL_SUCCESS ||
      OxlReadPciExConfig32(h->DeviceLocation, ZORBE_SRIOV_NUM_VFS_DWORD, &numVfs) != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kDebugVirtual, "_OxlZorbeEnableVirtualDevices: the SR-IOV capability cannot be read\n");
    return OXL_SUCCESS;
  }
  const bool alreadyOn = (numVfs & kNumVfsOn) != 0;
  if (!enable) {
    disable(h, control, numVfs);
    return OXL_SUCCESS;
  }
  const UINT32 n = std::min(count, ZORBE_MAX_VFS);
  if (!alreadyOn) {
    // Count first, then memory space, then VF enable, with 5 ms after each of the first two
    // writes: the VFs appear with the last write and follow the count that stands at that moment.
    // The OR keeps the dword's upper half.
    numVfs |= n;
    OxlWritePciExConfig32(h->DeviceLocation, ZORBE_SRIOV_NUM_VFS_DWORD, numVfs);
    OxlDelayMilliseconds(kSettleMs);
    control |= kVfMemorySpace;
    OxlWritePciExConfig32(h->DeviceLocation, ZORBE_SRIOV_CONTROL_DWORD, control);
    OxlDelayMilliseconds(kSettleMs);
    control |= kVfEnable;
    OxlWritePciExConfig32(h->DeviceLocation, ZORBE_SRIOV_CONTROL_DWORD, control);
  }
  const UINT32 mrqc = _OxlReadMacReg(h, kMrqc);
  // Both mode bits (0xA) must be present for the MAC to count as programmed: a register reading
  // 0x2 still enters the block. On a repeated enable with both set, receive addresses and pools
  // are left as they are.
  if ((mrqc & kMrqcVirtual) != kMrqcVirtual) {
    OxlWriteMacRegister32(h, kMrqc, mrqc | kMrqcVirtual);
    UINT8 pf[6] = {};
    OxlReadAdapterMacAddress(h, pf);
    setBits(h, kPoolMapLow, 1);  // receive address 0 belongs to pool 0
    for (UINT32 i = 0; i < n; ++i) programVf(h, pf, i);
    setBits(h, kPcieControl, kPcieControlVirtual);
    setBits(h, kPcieControlExtension, kPcieExtensionVirtual);
    setBits(h, kGcrExtension, kGcrBit15, kGcrBit14);
    setBits(h, kPoolControl, kPoolVirtualisation);
    // The transmit arbiter is held while the transmit pool mode changes. The value read beforehand
    // goes back afterwards, so a hold that was already in place survives.
    const UINT32 arbiter = _OxlReadMacReg(h, kTxArbiterControl);
    OxlWriteMacRegister32(h, kTxArbiterControl, arbiter | kTxArbiterHold);
    OxlWriteMacRegister32(h, kTxVirtualControl, (_OxlReadMacReg(h, kTxVirtualControl) & kTxVirtualKept) | kTxVirtualOn);
    OxlWriteMacRegister32(h, kTxArbiterControl, arbiter);
  }
  setVfCount(OxlSlotIdOf(h->DeviceLocation), n);
  return OXL_SUCCESS;
}

UINT32 _OxlZorbeVfCountOf(OXL_DEVICE_LOCATION location) {
  const PfCount* known = countOf(OxlSlotIdOf(location));
  return known != nullptr ? known->count : 0;
}

OXL_STATUS _OxlZorbeScanForEnabledVirtualDevices(OXL_ADAPTER_HANDLE h, OXL_DEVICE_LOCATION* locations,
                                                 UINT32* count) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (count == nullptr) return OXL_BAD_PARAMETER;
  // Saved first, since *count is overwritten with the number of VFs before the sizes are compared.
  // A caller can thus pass NULL locations, take the number from *count and call again with an
  // array that fits.
  const UINT32 capacity = *count;
  *count = _OxlZorbeVfCountOf(h->DeviceLocation);
  // The caller's array holds *count entries on entry: no more are written.
  if (locations == nullptr || capacity < *count) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  const UINT32 parent = OxlSlotIdOf(h->DeviceLocation);
  const UINT32 pfFunction = h->DeviceLocation.Pci.Function & 1;
  for (UINT32 i = 0; i < *count; ++i) {
    UINT32 offsetStride = 0;
    OxlReadPciExConfig32(h->DeviceLocation, ZORBE_SRIOV_OFFSET_STRIDE_DWORD, &offsetStride);
    // The first offset counts functions, eight to a device. With offset 384 and stride 2, VF 0
    // gets field 384 >> 3 = 48 and VF 1 gets 50, which _OxlZorbeVfIndexOf turns back into 0 and 1.
    const UINT32 device = (((offsetStride & 0xFFFF) >> 3) + i * (offsetStride >> 16)) & kDeviceFieldMask;
    // The mask is 0xFF00, so the VF keeps the parent's other slot bits and gets its own device
    // field and function bit.
    UINT32 slot = parent & ~(kDeviceFieldMask << kDeviceFieldShift | kFunctionBit);
    slot |= device << kDeviceFieldShift | (pfFunction != 0 ? kFunctionBit : 0);
    OXL_DEVICE_LOCATION& vf = locations[i];
    std::memcpy(&vf.Vf.SlotId, &slot, sizeof slot);
    vf.Vf.ReservedForSignature = OXL_DEVICE_SIGNATURE;
    std::memcpy(&vf.Vf.ParentSlotId, &parent, sizeof parent);
    vf.Vf.SupportedModule = kModule;
    vf.Vf.IsVirtualDevice = 1;
  }
  return OXL_SUCCESS;
}

// ---- VF locations

int32_t _OxlZorbeGetVfNumber(OXL_DEVICE_LOCATION location) {
  // Made signed before the subtraction, so that a small field comes out negative instead of huge:
  // field 48 gives 16, field 10 gives -3.
  const auto field = static_cast<int32_t>(location.Vf.SlotId.Device);
  return (field - kFirstDeviceField) >> 1;
}

int32_t _OxlZorbeVfIndexOf(OXL_DEVICE_LOCATION location) { return _OxlZorbeGetVfNumber(location) - kFirstDeviceNumber; }

BOOLEAN _OxlZorbeIsVfIndexValid(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(ZORBE_MAX_VFS) ? TRUE : FALSE;
}

OXL_STATUS _OxlZorbeGetVirtualDeviceInformation(OXL_DEVICE_LOCATION location, OXL_DEVICE* device) {
  if (device == nullptr) return OXL_BAD_PARAMETER;
  OxlBlock<OXL_DEVICE> parent(1);
  OxlBlock<PCI_DEVICE> header(1);
  if (parent.data() == nullptr || header.data() == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  if (location.Vf.IsVirtualDevice == 0) return OxlCode(OXL_CODE_INVALID_PCI_SLOT);
  // Cleared once the location is known to be a VF's; failures from here on hand back a zeroed
  // record, earlier ones leave the caller's record alone.
  std::memset(device, 0, sizeof *device);
  // A device field below 48 (or one that wrapped) names no VF: its register
  // map would run below the PF's VF registers.
  if (!_OxlZorbeIsVfIndexValid(_OxlZorbeVfIndexOf(location))) {
    OxlMaskedDebugPrint(kDebugVirtual, "VF number %d is outside 0-63\n", _OxlZorbeVfIndexOf(location));
    return OxlCode(OXL_CODE_INVALID_PCI_SLOT);
  }

  OXL_DEVICE_LOCATION parentLocation{};
  const OXL_STATUS status = _OxlReadVfParent(location, kDebugVirtual, &parentLocation, parent.data(), header.data());
  if (status != OXL_SUCCESS) return status;
  const OXL_DEVICE& pf = *parent.data();
  const PCI_DEVICE& ids = *header.data();
  const OXL_MAC_TYPE type = _OxlZorbeGetMacTypeFromPci(&ids);
  if (type != OXL_MAC_TYPE_ZORBE_QXB && type != OXL_MAC_TYPE_ZORBE_QXC) {
    device->DeviceId = 0;
    OxlMaskedDebugPrint(kDebugVirtual, "Couldn't find a matching MAC type for the parent device: 0x%04x\n",
                        pf.DeviceId);
    return OxlCode(OXL_CODE_INVALID_PCI_SLOT);
  }
  _OxlFillVfDeviceRecord(pf, location, type == OXL_MAC_TYPE_ZORBE_QXB ? ZORBE_DEV_ID_QXB_VF : ZORBE_DEV_ID_QXC_VF,
                         kVfResourceCount, device);
  std::copy(std::begin(pf.IoResource), std::end(pf.IoResource), std::begin(device->IoResource));
  return OXL_SUCCESS;
}
