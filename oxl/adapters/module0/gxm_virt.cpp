/*
 * Turns a physical function's virtual functions (VFs) on and off, lists them, and describes one to
 * a caller. The enable path writes the count and BARs into the PF's SR-IOV capability, then
 * programs MAC registers. The scan reads that count back and builds one location per VF, with the
 * parent's slot id stored inside. Such a location can go to _OxlGxmGetVirtualDeviceInformation,
 * which works out the VF number from the device field and the BAR addresses from the parent's
 * capability. The PF's config space is thus the state these steps share, so a scan reflects the
 * last enable or disable.
 */
#include "oxl/adapters/module0/gxm_virt.h"

#include <algorithm>
#include <cstring>

#include "oxl/adapters/module0/gxm_flash.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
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

constexpr UINT32 kVfSlotDeviceShift = 9;  // the device field (bits 8-14) halved
constexpr UINT32 kVfSlotDeviceMask = 0x3F;
constexpr UINT32 kFirstVfNumberField = 8;
constexpr UINT64 kSystemPage = 4096;
constexpr UINT64 kMinimumVfBarSpan = 0x4000;
constexpr UINT32 kBarFlags = 0x7;
constexpr UINT32 kVfResourceCount = 2;
constexpr UINT32 kVfBar3Resource = 3;

// Takes a byte offset; the reader wants a dword index, hence the division by 4. A failed read
// comes back as 0, which callers cannot tell from a register holding 0.
UINT32 parentDword(const OXL_DEVICE_LOCATION& parent, UINT32 offset) {
  UINT32 value = 0;
  if (OxlReadPciExConfig32(parent, offset / 4, &value) != OXL_SUCCESS) return 0;
  return value;
}

// One VF's share of the VF BAR0 region: a system page, at least 16 KiB.
UINT64 vfBarSpan(UINT32 pageSizeField) { return std::max(UINT64{pageSizeField} * kSystemPage, kMinimumVfBarSpan); }

// The capability's registers as the enable's buffer holds them.
constexpr UINT32 kPfBar1 = 0x14;
constexpr UINT32 kVfEnable = 0x1;
constexpr UINT32 kVfMemoryAndAri = 0x18;
constexpr UINT32 kNumVfsField = 0xF;
constexpr UINT32 kVfEnableSettleMs = 5;
constexpr UINT32 kConfigSpaceBytes = 4096;

// PF registers the enable programs.
constexpr OXL_REGISTER kMrqc = 0x05818;
// The low three bits survive and 0x3 is ORed in, while bits 3 and up are cleared: a reading of
// 0x14 becomes 0x7.
constexpr UINT32 kMrqcKept = 0x7;
constexpr UINT32 kMrqcVirtualised = 0x3;
constexpr OXL_REGISTER kReceiveAddressHigh = 0x05404;
constexpr OXL_REGISTER kMoreReceiveAddressHigh = 0x05444;
constexpr UINT32 kFirstPoolBit = 18;
// Fixed at eight: programVfAddresses fills this many pools however many VFs were asked for.
constexpr UINT32 kEnabledPools = 8;
constexpr OXL_REGISTER kVtControl = 0x05B00;
constexpr OXL_REGISTER kExtendedControl = 0x00018;
constexpr UINT32 kExtendedControlPfReset = 1u << 14;

// memcpy keeps the read free of alignment and aliasing trouble; offset must leave four bytes
// inside the buffer.
UINT32 wordAt(const UINT8* space, UINT32 offset) {
  UINT32 value = 0;
  std::memcpy(&value, space + offset, sizeof value);
  return value;
}

void writeConfig(OXL_ADAPTER_HANDLE h, UINT32 offset, UINT32 value) {
  OxlWritePciExConfig32(h->DeviceLocation, offset / 4, value);
}

// Read-modify-write that only adds bits; it cannot clear one.
void setMacBits(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 bits) {
  OxlWriteMacRegister32(h, reg, _OxlReadMacReg(h, reg) | bits);
}

// Receive addresses 0-7 and 8-15 both take VF i's address into pool i.
void programVfAddresses(OXL_ADAPTER_HANDLE h) {
  UINT8 pf[6] = {};
  OxlReadAdapterMacAddress(h, pf);
  for (OXL_REGISTER high : {kReceiveAddressHigh, kMoreReceiveAddressHigh}) {
    const UINT32 firstEntry = high == kReceiveAddressHigh ? 0 : kEnabledPools;
    for (UINT32 i = 0; i < kEnabledPools; ++i) {
      UINT8 vf[6] = {};
      _OxlComputeMacAddress(pf, i, vf);
      OxlSetRarEntry(h, vf, firstEntry + i);
      // High registers lie 8 bytes apart and pool i is bit 18 + i. For i = 3, entries 3 and 11 get
      // the same address, and bit 21 is set in 0x0541C and 0x0545C.
      setMacBits(h, high + 8 * i, 1u << (kFirstPoolBit + i));
    }
  }
}

}  // namespace

BOOLEAN _OxlGxmVirtIsVirtualDevice(const OXL_DEVICE_LOCATION* location) {
  if (location == nullptr || !OxlIsDeviceLocationAOxlDeviceLocation(location)) return FALSE;
  return location->Vf.IsVirtualDevice == 1 ? TRUE : FALSE;
}

// Device 18 halves to 9, less 8 gives VF 1; device 19 gives 1 too. Call
// _OxlGxmIsVfLocationNumbered first, since a device below 16 wraps to a huge number.
UINT32 _OxlGxmGetVfNumber(OXL_DEVICE_LOCATION location) {
  return ((OxlSlotIdOf(location) >> kVfSlotDeviceShift) & kVfSlotDeviceMask) - kFirstVfNumberField;
}

BOOLEAN _OxlGxmIsVfLocationNumbered(OXL_DEVICE_LOCATION location) {
  return ((OxlSlotIdOf(location) >> kVfSlotDeviceShift) & kVfSlotDeviceMask) >= kFirstVfNumberField ? TRUE : FALSE;
}

OXL_STATUS _OxlGxmGetVirtualDeviceInformation(OXL_DEVICE_LOCATION location, OXL_DEVICE* device) {
  if (device == nullptr) return OXL_BAD_PARAMETER;
  OxlBlock<OXL_DEVICE> parent(1);
  OxlBlock<PCI_DEVICE> header(1);
  OxlBlock<gxn_hw> hw(1);
  if (parent.data() == nullptr || header.data() == nullptr || hw.data() == nullptr)
    return OxlCode(OXL_CODE_NO_MEMORY);
  // A device field below 16 has no VF number (it would wrap); the PF is not touched.
  if (location.Vf.IsVirtualDevice == 0 || !_OxlGxmIsVfLocationNumbered(location))
    return OxlCode(OXL_CODE_INVALID_PCI_SLOT);
  // Cleared only once the arguments have passed, so a rejected location leaves the caller's record
  // as it was; a later failure leaves it overwritten.
  std::memset(device, 0, sizeof *device);

  OXL_DEVICE_LOCATION parentLocation{};
  const OXL_STATUS status =
      _OxlReadVfParent(location, GXM_DEBUG_VIRTUAL, &parentLocation, parent.data(), header.data());
  if (status != OXL_SUCCESS) return status;
  const OXL_DEVICE& pf = *parent.data();
  // The parent's MAC type decides whether its VFs are supported; hw is only scratch space for that
  // lookup.
  if (_OxlGxmGetMacIdFromPci(header.data(), hw.data()) != GXM_QEBB) {
    device->DeviceId = 0;
    OxlMaskedDebugPrint(GXM_DEBUG_VIRTUAL, "Couldn't find a matching MAC type for the parent device: 0x%04x\n",
                        pf.DeviceId);
    return OxlCode(OXL_CODE_INVALID_PCI_SLOT);
  }

  _OxlFillVfDeviceRecord(pf, location, GXN_DEV_ID_QEBB_VF, kVfResourceCount, device);
  // This is the distance to this VF's share, not the size of one share. With a page size field of
  // 1, 4096 is raised to 0x4000, and VF 2 starts 0x8000 past VF BAR0.
  const UINT64 span = std::max(parentDword(parentLocation, GXM_SRIOV_PAGE_SIZE) * kSystemPage, kMinimumVfBarSpan) *
                      _OxlGxmGetVfNumber(location);
  device->IoResource[0] = {OXL_IO_TYPE_MEM, (parentDword(parentLocation, GXM_SRIOV_VF_BAR0) & ~kBarFlags) + span};
  device->IoResource[kVfBar3Resource] = {OXL_IO_TYPE_MEM,
                                         (parentDword(parentLocation, GXM_SRIOV_VF_BAR3) & ~kBarFlags) + 2 * span};
  return OXL_SUCCESS;
}

// ---- The physical function's side

OXL_STATUS _OxlGxmEnableVirtualDevices(OXL_ADAPTER_HANDLE h, UINT32 count, BOOLEAN enable) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  static constexpr const char* kCapabilityLine = "_OxlGxmEnableVirtualDevices: Extended PCIe IOV Capability ID: 0x%8.8x\n";
  OxlBlock<UINT8> space(kConfigSpaceBytes);
  if (space.data() == nullptr) {
    OxlMaskedDebugPrint(GXM_DEBUG_VIRTUAL, kCapabilityLine, 0);
    return OxlCode(OXL_CODE_NO_MEMORY);
  }
  // A failed read leaves the buffer zero: no capability.
  OxlReadPciExConfigspace(h->DeviceLocation, 0, kConfigSpaceBytes, space.data());
  // Every decision below uses this snapshot, taken before the first write; it does not follow the
  // writes made later.
  const UINT8* old = space.data();
  const UINT32 header = wordAt(old, GXM_SRIOV_CAPABILITY);
  OxlMaskedDebugPrint(GXM_DEBUG_VIRTUAL, kCapabilityLine, header);
  if ((header & 0xFFFF) != GXM_SRIOV_ID) return OxlCode(OXL_CODE_PCI_CAPABILITY_NOT_FOUND);

  const UINT32 control = wordAt(old, GXM_SRIOV_CONTROL);
  const UINT32 numVfs = wordAt(old, GXM_SRIOV_NUM_VFS);
  const UINT32 vfBar0 = wordAt(old, GXM_SRIOV_VF_BAR0);
  const UINT32 bar1 = wordAt(old, kPfBar1);
  if (!enable) {
    // VF Enable goes off before NumVFs is zeroed, as NumVFs must not change while it is set. The
    // zero count is what makes a later scan report no VFs. The count argument plays no part here.
    writeConfig(h, GXM_SRIOV_CONTROL, control & ~kVfEnable);
    writeConfig(h, GXM_SRIOV_NUM_VFS, numVfs & ~kNumVfsField);
    // BAR1 is the VFs' only while an enable holds it (0); a set BAR1 stays.
    if (bar1 == 0) writeConfig(h, kPfBar1, vfBar0);
    return OXL_SUCCESS;
  }
  // TotalVFs is the upper half of this dword.
  if (count > wordAt(old, GXM_SRIOV_TOTAL_VFS) >> 16) return OXL_BAD_PARAMETER;
  // A matching count skips all config writes, but the MAC registers further down are still
  // programmed again.
  if ((numVfs & kNumVfsField) != count) {
    // NumVFs may change only while VF Enable is clear.
    UINT32 off = control;
    if (control & kVfEnable) {
      off = control & ~kVfEnable;
      writeConfig(h, GXM_SRIOV_CONTROL, off);
    }
    const UINT64 span = vfBarSpan(wordAt(old, GXM_SRIOV_PAGE_SIZE));
    if (bar1 != 0) {
      writeConfig(h, GXM_SRIOV_VF_BAR0, bar1);
      // VF BAR3 starts right after the BAR0 shares: BAR1 at 0xF0000000 with 4 VFs of 0x4000 puts
      // it at 0xF0010000.
      writeConfig(h, GXM_SRIOV_VF_BAR3, static_cast<UINT32>(bar1 + count * span));
      // Zero marks BAR1 as lent to the VFs; the disable path tests for it before restoring BAR1
      // from VF BAR0.
      writeConfig(h, kPfBar1, 0);
    } else if (vfBar0 != 0) {
      // BAR1 went to the VFs before: VF BAR0 keeps it, VF BAR3 follows the new count.
      writeConfig(h, GXM_SRIOV_VF_BAR3, static_cast<UINT32>(vfBar0 + count * span));
    }
    writeConfig(h, GXM_SRIOV_NUM_VFS, (numVfs & ~kNumVfsField) | count);
    // off has VF Enable clear on both paths, so memory space and ARI are set and given time to
    // settle before the VFs appear.
    writeConfig(h, GXM_SRIOV_CONTROL, off | kVfMemoryAndAri);
    OxlDelayMilliseconds(kVfEnableSettleMs);
    writeConfig(h, GXM_SRIOV_CONTROL, off | kVfMemoryAndAri | kVfEnable);
  }
  OxlWriteMacRegister32(h, kMrqc, (_OxlReadMacReg(h, kMrqc) & kMrqcKept) | kMrqcVirtualised);
  programVfAddresses(h);
  setMacBits(h, kVtControl, 0x1);
  setMacBits(h, kExtendedControl, kExtendedControlPfReset);
  return OXL_SUCCESS;
}

// On entry *count is the capacity of locations, on return the number of VFs. Passing a null array
// therefore gets the size, along with the not-enough-space status, even when there are no VFs.
OXL_STATUS _OxlGxmScanForEnabledVirtualDevices(OXL_ADAPTER_HANDLE h, OXL_DEVICE_LOCATION* locations, UINT32* count) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (count == nullptr) return OXL_BAD_PARAMETER;
  UINT32 numVfs = 0;
  OXL_STATUS status = OxlReadPciExConfig32(h->DeviceLocation, GXM_SRIOV_NUM_VFS / 4, &numVfs);
  if (status != OXL_SUCCESS) return status;
  // Saved first because the next statement overwrites *count.
  const UINT32 capacity = *count;
  *count = numVfs & kNumVfsField;
  if (locations == nullptr || capacity < *count) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  UINT32 offsetStride = 0;
  status = OxlReadPciExConfig32(h->DeviceLocation, GXM_SRIOV_OFFSET_STRIDE / 4, &offsetStride);
  if (status != OXL_SUCCESS) return status;
  const UINT32 firstOffset = offsetStride & 0xFFFF;
  const UINT32 stride = offsetStride >> 16;
  const UINT32 parent = OxlSlotIdOf(h->DeviceLocation);
  for (UINT32 i = 0; i < *count; ++i) {
    OXL_DEVICE_LOCATION& vf = locations[i];
    // Carried over the memset so the caller's padding byte comes out unchanged.
    const UINT8 pad = vf.Vf.Pad;
    std::memset(&vf, 0, sizeof vf);
    vf.Vf.SlotId.Bus = parent & 0xFF;
    // With a first offset of 128 and a stride of 2, entry 1 gets device 16 + 2 = 18, which
    // _OxlGxmGetVfNumber maps back to 1.
    vf.Vf.SlotId.Device = ((firstOffset >> 3) + i * stride) & 0x7F;
    vf.Vf.SlotId.Function = h->DeviceLocation.Pci.Function & 1;
    vf.Vf.SlotId.Dword = (parent >> 16) & 0x3FF;
    vf.Vf.SlotId._Byte = (parent >> 26) & 0x3;
    vf.Vf.SlotId.Reserved = (parent >> 28) & 0xF;
    vf.Vf.ReservedForSignature = OXL_DEVICE_SIGNATURE;
    // The parent's whole slot id is copied, tying the VF's location to its PF.
    std::memcpy(&vf.Vf.ParentSlotId, &parent, sizeof parent);
    vf.Vf.SupportedModule = 0;
    vf.Vf.IsVirtualDevice = 1;
    vf.Vf.Pad = pad;  // not written
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmGetVfDeviceCount(OXL_ADAPTER_HANDLE h, UINT32* count) {
  if (!OXL_IS_HANDLE_VALID(h)) return OxlInvalidHandleStatus();
  if (count == nullptr || h->OxlMacType != GXM_QEBB) return OXL_BAD_PARAMETER;
  // Stores the whole dword, whereas the scan keeps only its low four bits; callers wanting just
  // the number must mask it.
  return OxlReadPciExConfig32(h->DeviceLocation, GXM_SRIOV_NUM_VFS / 4, count);
}

UINT32 _OxlGxmGetNumOfSupportedVfs(OXL_ADAPTER_HANDLE h) {
  if (!OXL_IS_HANDLE_VALID(h) || h->OxlMacType != GXM_QEBB) return 0;
  UINT32 total = 0;
  OxlReadPciExConfig32(h->DeviceLocation, GXM_SRIOV_TOTAL_VFS / 4, &total);
  const UINT32 flashVfs = _OxlGxmGetEepromFlashSize(h) >> 16;
  if (flashVfs == 0)
    OxlMaskedDebugPrint(0x100000, " _OxlGxmGetNumOfSupportedVfs: Flash did not have any memory for VFs.");
  // The smaller limit wins: a TotalVFs of 8 with a flash value of 0x00070000 gives 7. Flash
  // without VF room gives 0.
  return std::min(total >> 16, flashVfs);
}

BOOLEAN _OxlGxmVirtIsSupportedVendorDevice(const OXL_DEVICE* device) {
  if (device == nullptr) return FALSE;
  OxlBlock<gxn_hw> hw(1);
  if (hw.data() == nullptr) return FALSE;
  hw.data()->vendor_id = device->VendorId;
  hw.data()->device_id = device->DeviceId;
  hw.data()->subsystem_vendor_id = device->SubVendorId;
  hw.data()->subsystem_device_id = device->SubSystemId;
  hw.data()->revision_id = device->RevisionId;
  // Set beforehand so that an id gxn_set_mac_type leaves unassigned stays undefined; the ids above
  // must be filled in before that call.
  hw.data()->mac.type = gxn_undefined;
  gxn_set_mac_type(hw.data());
  // Depends on the order of the MAC type enum: only values above gxn_qeba count as supported, so a
  // type added there must be placed with care.
  return hw.data()->mac.type > gxn_qeba ? TRUE : FALSE;
}
