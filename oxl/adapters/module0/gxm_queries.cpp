/*
 * Answers the device layer's questions about a module 0 adapter, and switches ECC and jumbo frames
 * on the chipset LAN. Many answers follow from the MAC type alone; the rest come from one register
 * or from state the hardware layer holds, so that layer must have filled its fields first. The
 * identity decoder cuts a 64-bit fuse value into bit-reversed fields. Circuit-breaker accesses go
 * through an offset, data and command register trio on the chipset LAN and fall back to plain MAC
 * access elsewhere.
 */
#include "oxl/adapters/module0/gxm_queries.h"

#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxn/gxn_qoxa.h"
#include "oxl/adapters/module0/gxn/gxn_hw.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kDebugWorkaround = 0x00100000;

constexpr OXL_REGISTER kManageabilityControl = 0x05820;
constexpr UINT32 kPhyResetBlocked = 1u << 18;
constexpr UINT32 kInitPhyResetCheck = 0x00000010;
constexpr OXL_REGISTER kIpsecSaUsage = 0x0B408;
constexpr OXL_REGISTER kUltLow = 0x05B7C;
constexpr OXL_REGISTER kUltHigh = 0x05B80;

// The circuit-breaker window.
constexpr OXL_REGISTER kCbCommand = 0x05B60;
constexpr OXL_REGISTER kCbOffset = 0x05B64;
constexpr OXL_REGISTER kCbReadData = 0x05B68;
constexpr OXL_REGISTER kCbWriteData = 0x05B6C;
constexpr UINT32 kCbRead = 1;
constexpr UINT32 kCbWrite = 3;
constexpr UINT32 kCbDone = 1u << 2;
constexpr int kCbPolls = 50;

constexpr OXL_REGISTER kEccControl = 0x0100C;
constexpr UINT32 kEccEnable = 1u << 16;
constexpr OXL_REGISTER kCtrlExt = 0x00018;
constexpr UINT32 kJumboMode = 1u << 12;
constexpr UINT32 kRarValid = 1u << 31;

bool chipsetLan(OXL_MAC_TYPE type) { return type >= GXM_QOXA && type <= GXM_CHIPSET_LAST; }

// Receive-address entry i: below 16 from 0x05400, from 16 on from 0x05460.
OXL_REGISTER rarLow(UINT32 i) { return (i < 16 ? 0x05400 : 0x05460) + 8 * i; }
// An entry is two adjacent dwords, so entry 1 is 0x05408 and 0x0540C. The second block is also
// indexed from i itself, not from i - 16: entry 16 sits at 0x054E0.
OXL_REGISTER rarHigh(UINT32 i) { return rarLow(i) + 4; }

// Bits first..first+n-1 of the fuses, in reverse order.
UINT32 fuseField(UINT64 raw, unsigned first, unsigned n) {
  // The mask is built in 64 bits so that it matches the raw value. With n = 4 it is 0xF, and a
  // field stored as 0001 comes out as 1000, which is 8.
  return _OxlBitSwap(static_cast<UINT32>((raw >> first) & ((1ull << n) - 1)), n);
}

// A 7-bit location whose bit 6 is its sign.
void signedLocation(UINT8* location, BOOLEAN* negative) {
  // 0x45 becomes 5 with the flag TRUE. For a clear bit 6 neither output is written, so the flag
  // keeps the value the caller's record had.
  if (*location & 0x40) {
    *location &= 0x3F;
    *negative = TRUE;
  }
}

// Polls at most 50 times with 2 microseconds between reads, so the delays add up to about 100
// microseconds before the timeout. The command value starts at 0 on each turn, so an old done bit
// is never taken for a new one.
OXL_STATUS waitWindowDone(OXL_ADAPTER_HANDLE handle) {
  for (int i = 0; i < kCbPolls; ++i) {
    UINT32 command = 0;
    OxlReadMacRegister32(handle, kCbCommand, &command);
    if (command & kCbDone) return OXL_SUCCESS;
    OxlDelayMicroseconds(2);
  }
  return OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

}  // namespace

// ---- Capability answers

BOOLEAN _OxlGxmIsSfpModulePlugged(OXL_ADAPTER_HANDLE handle) {
  if (handle->OxlMacType < GXM_QEBA) return FALSE;
  return _OxlGxmHw(handle)->dev_spec._Qeba.module_plugged ? TRUE : FALSE;
}

OXL_SFP_TYPE _OxlGxmGetSfpType(OXL_ADAPTER_HANDLE handle) {
  // Only the server families keep a plugged flag; the others have no module.
  if (!_OxlGxmIsSfpModulePlugged(handle)) return OXL_SFP_TYPE_NOT_PRESENT;
  // Internal serdes counts as fiber. A plugged module with another media type is reported as
  // unknown, which keeps it apart from an empty cage.
  switch (_OxlGxmHw(handle)->phy.media_type) {
    case gxn_media_type_copper:
      return OXL_SFP_TYPE_CU;
    case gxn_media_type_fiber:
    case gxn_media_type_internal_serdes:
      return OXL_SFP_TYPE_FIBER;
    default:
      return OXL_SFP_TYPE_UNKNOWN;
  }
}

UINT32 _OxlGxmGetNumberOfRarEntries(OXL_ADAPTER_HANDLE handle) { return _OxlGxmHw(handle)->mac.rar_entry_count; }

OXL_DEVICE_FAMILY _OxlGxmGetAdapterFamily(OXL_ADAPTER_HANDLE) { return 0; }

BOOLEAN _OxlGxmCheckIfPhyResetIsBlocked(OXL_ADAPTER_HANDLE handle) {
  // Without the init flag the register is not read at all and a reset counts as allowed.
  if ((handle->InitFlags & kInitPhyResetCheck) == 0) return FALSE;
  return (_OxlReadMacReg(handle, kManageabilityControl) & kPhyResetBlocked) != 0 ? TRUE : FALSE;
}

// The field is nine bits wide because eight could not hold 256, the maximum that
// _OxlGxmGetIpSecMaxSaCount reports.
UINT32 _OxlGxmGetUsedSaCount(OXL_ADAPTER_HANDLE handle) { return (_OxlReadMacReg(handle, kIpsecSaUsage) >> 8) & 0x1FF; }

UINT32 _OxlGxmGetIpSecMaxSaCount(OXL_ADAPTER_HANDLE handle) { return handle->OxlMacType < GXM_QEBB ? 0 : 256; }

BOOLEAN _OxlGxmIsLinkSecCapable(OXL_ADAPTER_HANDLE handle) {
  const OXL_MAC_TYPE type = handle->OxlMacType;
  return type > 61 || type == GXM_QOXC ? TRUE : FALSE;
}

OXL_STATUS _OxlGxmGetRssHwSpecs(OXL_ADAPTER_HANDLE handle, UINT32* queueCount, UINT32* tableEntries) {
  *queueCount = 0;
  // With VMDq on, the caller must not use tableEntries, since this return comes before it is
  // written.
  if (handle->RssInfo.VmdqEnabled) return OXL_SUCCESS;
  const OXL_MAC_TYPE type = handle->OxlMacType;
  *queueCount = type == GXM_QEBF ? 4 : type == GXM_QEBG ? 2 : 8;
  *tableEntries = 128;
  return OXL_SUCCESS;
}

UINT32 _OxlGxmGetFilterCount(OXL_ADAPTER_HANDLE handle, OXL_HW_FILTER_TYPE type) {
  if (type == OXL_HW_FILTER_TYPE_ETHER) return 8;
  // Tuple filters need a type above GXM_VF, while the ether filters are reported for any type.
  if (type == OXL_HW_FILTER_TYPE_TUPLE && handle->OxlMacType > GXM_VF) return 8;
  return 0;
}

UINT32 _OxlGxmGetMsixMemorySize(OXL_ADAPTER_HANDLE handle) {
  const OXL_MAC_TYPE type = handle->OxlMacType;
  return type == GXM_QOMD || type >= GXM_QEBA ? 0x4000 : 0;
}

UINT32 _OxlGxmGetAdapterMsiXInterruptMask(OXL_ADAPTER_HANDLE handle) {
  const OXL_MAC_TYPE type = handle->OxlMacType;
  if (type == GXM_QEBA) return 0xC0000F0F;
  if (type == GXM_QOMD || type > GXM_QEBE) return 0x1F;
  if (type >= GXM_QEBB && type <= GXM_QEBE) return 0x01FFFFFF;
  return 0;
}

// ---- Chip identity

OXL_STATUS _OxlGxmGetUltData(OXL_ADAPTER_HANDLE handle, OXL_ULT_DATA* data) {
  if (handle->OxlMacType < GXM_QEBA) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  const UINT64 raw = static_cast<UINT64>(_OxlReadMacReg(handle, kUltLow)) |
                     static_cast<UINT64>(_OxlReadMacReg(handle, kUltHigh)) << 32;
  // Both refusals come before the first write to the record, so a caller can tell "no fuses" by
  // its unchanged contents.
  if (raw == 0) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  data->Raw = raw;
  OXL_ULT_FIELDS& u = data->Ult;
  u.Fab = static_cast<UINT8>(fuseField(raw, 0, 2));
  u.Year = static_cast<UINT8>(fuseField(raw, 2, 4));
  u.WorkWeek = static_cast<UINT8>(fuseField(raw, 6, 6));
  u.WaferLot = static_cast<UINT16>(fuseField(raw, 12, 10));
  // The fourteen bits are reversed as one field and split afterwards; reversing the two parts
  // separately would give other numbers. A lot of 0x123 yields LotNumber 0x12 and LotRun 3.
  const UINT32 lot = fuseField(raw, 22, 14);
  u.LotNumber = lot >> 4;
  u.LotRun = static_cast<UINT8>(lot & 0xF);
  u.XLocation = static_cast<UINT8>(fuseField(raw, 36, 7));
  u.YLocation = static_cast<UINT8>(fuseField(raw, 43, 7));
  u.Parity = static_cast<UINT8>((raw >> 50) & 1);
  // Must run after both locations are stored, because it strips the sign bit in place.
  signedLocation(&u.XLocation, &u.XLocationNegative);
  signedLocation(&u.YLocation, &u.YLocationNegative);
  // The year is checked last, so a year code such as 5 returns an error although the fields are
  // already filled. Callers should rely on Valid or the status, not on the fields being nonzero.
  if (u.Year < 6 || u.Year > 12) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  data->Valid = TRUE;
  return OXL_SUCCESS;
}

// ---- The circuit-breaker window

OXL_STATUS _OxlWriteCircuitBreakerReg32(OXL_ADAPTER_HANDLE handle, UINT32 regOffset, UINT32 regValue) {
  if (!chipsetLan(handle->OxlMacType)) return OxlWriteMacRegister32(handle, regOffset, regValue);
  // The offset and the data have to be in place before the command, since writing the command is
  // what starts the access. Two callers interleaving here would mix their offsets, and this code
  // takes no lock.
  OxlWriteMacRegister32(handle, kCbOffset, regOffset);
  OxlWriteMacRegister32(handle, kCbWriteData, regValue);
  OxlWriteMacRegister32(handle, kCbCommand, kCbWrite);
  return waitWindowDone(handle);
}

OXL_STATUS _OxlReadCircuitBreakerReg32(OXL_ADAPTER_HANDLE handle, UINT32 regOffset, UINT32* retValue) {
  if (!chipsetLan(handle->OxlMacType)) return OxlReadMacRegister32(handle, regOffset, retValue);
  OxlWriteMacRegister32(handle, kCbOffset, regOffset);
  OxlWriteMacRegister32(handle, kCbCommand, kCbRead);
  const OXL_STATUS status = waitWindowDone(handle);
  // The data register is read only once the window shows done; on a timeout the caller's value
  // stays untouched.
  if (status != OXL_SUCCESS) return status;
  return OxlReadMacRegister32(handle, kCbReadData, retValue);
}

// ---- Chipset LAN switches

OXL_STATUS _OxlDorvanConfigureEcc(OXL_ADAPTER_HANDLE handle, BOOLEAN enableEcc) {
  UINT32 value = 0;
  const OXL_STATUS status = OxlReadMacRegister32(handle, kEccControl, &value);
  // Stopping here keeps the register's other bits: without a valid read, the write below would
  // replace them with zeros.
  if (status != OXL_SUCCESS) return status;
  value = enableEcc ? value | kEccEnable : value & ~kEccEnable;
  return OxlWriteMacRegister32(handle, kEccControl, value);
}

OXL_STATUS _OxlDorvan2ConfigureJumboFrames(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  OxlMaskedDebugPrint(kDebugWorkaround, "Jumbo Frames workaround %s\n", enable ? "enabled" : "disabled");
  gxn_hw* hw = _OxlGxmHw(handle);
  if (enable) {
    // One all-ones entry past the counted ones, then every entry up to it valid.
    const UINT32 n = OxlGetNumberOfRarEntries(handle);
    // With n = 8 this fills entry 8, at 0x05440 and 0x05444, with FF:FF:FF:FF:FF:FF. The loop then
    // marks entries 0 to 8 valid, nine in all, hence i <= n. Address bits are kept because only
    // bit 31 is added.
    OxlWriteMacRegister32(handle, rarLow(n), 0xFFFFFFFF);
    OxlWriteMacRegister32(handle, rarHigh(n), 0x0000FFFF);
    for (UINT32 i = 0; i <= n; ++i) {
      UINT32 high = 0;
      OxlReadMacRegister32(handle, rarHigh(i), &high);
      OxlWriteMacRegister32(handle, rarHigh(i), high | kRarValid);
    }
  }
  // The jumbo bit in 0x00018 changes only after the layer's workaround succeeds. On failure the
  // function returns with that bit as it was, but the receive-address entries written above stay
  // changed.
  if (gxn_qyge_jumbo_workaround_qoxa(hw, enable != FALSE) != GXN_SUCCESS)
    return OxlCode(OXL_CODE_CONFIGURATION_FAILED);
  UINT32 ctrlExt = 0;
  OxlReadMacRegister32(handle, kCtrlExt, &ctrlExt);
  OxlWriteMacRegister32(handle, kCtrlExt, enable ? ctrlExt | kJumboMode : ctrlExt & ~kJumboMode);
  return OXL_SUCCESS;
}
