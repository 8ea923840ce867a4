/*
 * Register access through a window in PCI configuration space, snapshots of that space for finding
 * interrupt capabilities, and the starting values for TSO, MACsec and IPsec. Both window accessors
 * run through one routine that holds the window's lock across its address, data and closing
 * cycles, so they differ only in the data step and the debug texts. One flag, set through
 * OxlAllowIpSecTestKey, is read each time MACsec or IPsec defaults are built, so it has to be set
 * before those calls to have an effect. The forwarders near the end hand the call to a slot of the
 * function table and supply the answer for when the slot cannot be used.
 */
#include "oxl/device/oxl_generic_helpers.h"

#include <cstring>

#include "oxl/device/oxl_feature_records.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_lock.h"
#include "oxl/os/oxl_bytes.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_time.h"

namespace {

using T = OXL_NDI_FUNCTION_TABLE;

// 1024 dwords are 4096 bytes, the full PCI Express configuration space of one function.
constexpr UINT32 kConfigDwords = 1024;
constexpr UINT8 kMsiCapability = 0x05;
constexpr UINT8 kMsiXCapability = 0x11;
constexpr UINT32 kFirstBarOffset = 0x10;
// BAR 5 has no following BAR, so it can never supply the upper half of a 64-bit address.
constexpr UINT32 kLastBar = 5;
constexpr UINT32 kPagedPhyRegisterBits = 0x1F;
constexpr UINT32 kVfAddressByte = 2;
constexpr UINT32 kMaxVfNumber = 254;

// The MSI-X table register: the BAR indicator and the offset in that BAR.
struct MsiXTableRegister {
  UINT32 raw;
  // One dword carries both values: raw 0x2003 gives BAR 3 and offset 0x2000. The offset is a
  // multiple of 8, which leaves the low three bits free for the indicator.
  constexpr UINT32 bar() const { return raw & 0x7; }
  constexpr UINT32 offset() const { return raw & ~0x7u; }
};

// A BAR is a 64-bit memory BAR when it is a memory BAR (bit 0 clear) whose
// type (bits 2-1) is 10b.
constexpr bool is64BitMemoryBar(UINT32 bar) { return (bar & 0x1) == 0 && (bar & 0x6) == 0x4; }

// The texts of one direction of a window access.
struct WindowTexts {
  UINT32 mask;
  // Both texts are used as format strings. This one receives the register and then the status,
  // clearFailed only the status, so their placeholders must keep that order.
  const char* dataFailed;
  const char* clearFailed;
};
constexpr WindowTexts kWindowRead{OXL_DEBUG_MAC_READ, "Reading the CSR register #%08X value failed (#%08X)\n",
                                  "Clearing PCI I/O enable flag failed (#%08X)\n"};
constexpr WindowTexts kWindowWrite{OXL_DEBUG_MAC_WRITE, "Setting new value for the CSR register #%08X failed (#%08X)\n",
                                   "Clearing PCI I/O enable flag flaied (#%08X)\n"};

// Opens the window on the register, runs the data cycle, closes the window.
template <typename DataCycle>
OXL_STATUS windowAccess(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, const WindowTexts& texts, DataCycle data) {
  OXL_PCI_CSR_IO_MODE_INFORMATION& window = handle->PciCsrIoInfo;
  const OXL_DEVICE_LOCATION& location = handle->DeviceLocation;
  // Held until return on every path. The address and data cycles belong together: another access
  // that moved the address in between would send this data cycle to the wrong register.
  OxlLockGuard lock(window.SpinLock);
  // The stored offsets count bytes while the configuration accessors take dword indexes, hence the
  // divisions by 4 below: byte 0x98 is dword 0x26.
  const UINT32 address = window.PciIoAddrOffset;
  const UINT32 enable = window.PciIoAddrEnMask;
  if (address == 0 || window.PciIoDataOffset == 0 || enable == 0) {
    OxlMaskedDebugPrint(texts.mask, "Improper PCI I/O registers configuration\n");
    return OXL_BAD_PARAMETER;
  }
  // With an enable mask of 0x80000000, register 0x8 goes out as 0x80000008, and the closing write
  // then puts back 0x8.
  OXL_STATUS status = OxlWritePciExConfig32(location, address / 4, reg | enable);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(texts.mask, "Setting address for the CSR register #%08X failed (#%08X)\n", reg, status);
    return status;
  }
  // Kept apart from status so that the result of the closing write cannot overwrite it.
  const OXL_STATUS cycle = data(location, window.PciIoDataOffset / 4);
  if (cycle != OXL_SUCCESS) OxlMaskedDebugPrint(texts.mask, texts.dataFailed, reg, cycle);
  // The window is closed whatever the data cycle answered; its failure is the answer.
  status = OxlWritePciExConfig32(location, address / 4, (reg | enable) & ~enable);
  if (cycle != OXL_SUCCESS) return cycle;
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(texts.mask, texts.clearFailed, status);
    return status;
  }
  return OXL_SUCCESS;
}

// The adapter's whole configuration space (zeros where a read failed).
void readConfigSpace(OXL_ADAPTER_HANDLE handle, UINT32 (&config)[kConfigDwords]) {
  // The status of the read below is dropped, so this clearing is what keeps stack leftovers out of
  // dwords that were not filled.
  std::memset(config, 0, sizeof config);
  OxlGetPciExDeviceInformation(handle->DeviceLocation, config, kConfigDwords);
}

// The search works on the snapshot, not on the device. The offset it reports is in bytes, as
// configDword expects.
const UINT8* findCapability(const UINT32 (&config)[kConfigDwords], UINT8 id, UINT32* offset) {
  return OxlFindPciExCapability(reinterpret_cast<const PCI_DEVICE*>(config), id, offset);
}

UINT32 configDword(const UINT32 (&config)[kConfigDwords], UINT32 byteOffset) {
  UINT32 value = 0;
  // config is a reference to the array, so sizeof gives 4096 and 4092 is the last offset read;
  // anything beyond yields 0. Copying bytes also allows offsets that are not dword aligned.
  if (byteOffset <= sizeof config - 4) std::memcpy(&value, reinterpret_cast<const UINT8*>(config) + byteOffset, 4);
  return value;
}

// Page 2, register 0x11 gives 0x51. Masking the register keeps it from spilling into the page
// bits. Pages from 2048 up alias lower ones, because 2048 << 5 is 0x10000 and falls outside 16
// bits.
UINT16 flatPhyRegister(UINT32 page, OXL_REGISTER reg) {
  return static_cast<UINT16>((page << 5) | (reg & kPagedPhyRegisterBits));
}

// One flag for all adapters, and it governs the MACsec defaults as well as the IPsec ones.
// Changing it does not touch records already built.
BOOLEAN g_ipSecTestKeyAllowed = FALSE;

}  // namespace

// Values of our own: a key and salt that say what they are.
const OXL_IPSEC_TEST_KEY OxlIpSecTestKey = {{0x54534554, 0x59454B20, 0x504F4F4C, 0x4B434142}, 0x544C4153};
const OXL_KEY128 OxlMacSecTestKey = {{0x4B4E494C, 0x54534554, 0x59454B20, 0x504F4F4C}};

OXL_STATUS _OxlGenericReadMacRegister32Pci(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value) {
  if (handle == nullptr || value == nullptr) return OXL_BAD_PARAMETER;
  // The data cycle stores straight into the caller's variable, so *value may already have changed
  // when a failed closing write makes the status an error.
  return windowAccess(handle, reg, kWindowRead, [&](const OXL_DEVICE_LOCATION& location, UINT32 data) {
    return OxlReadPciExConfig32(location, data, value);
  });
}

OXL_STATUS _OxlGenericWriteMacRegister32Pci(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  // An error from the closing write comes after the data cycle, so a failure status does not prove
  // that the register kept its old value.
  return windowAccess(handle, reg, kWindowWrite, [&](const OXL_DEVICE_LOCATION& location, UINT32 data) {
    return OxlWritePciExConfig32(location, data, value);
  });
}

UINT32 _OxlReadMacReg(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) {
  UINT32 value = 0;
  // A failed read and a register that holds 0 look the same to the caller; use
  // OxlReadMacRegister32 where the difference matters.
  return OxlReadMacRegister32(handle, reg, &value) == OXL_SUCCESS ? value : 0;
}

UINT64 _OxlRead64BitMacReg(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) {
  // Low half first: reading it latches the high half of a running counter.
  const UINT64 low = _OxlReadMacReg(handle, reg);
  // Two separate statements fix the order of the reads; inside one expression the operands of |
  // could be evaluated either way round.
  const UINT64 high = _OxlReadMacReg(handle, reg + 4);
  return high << 32 | low;
}

UINT16 _OxlReadPciExWord(OXL_ADAPTER_HANDLE handle, UINT32 offset) {
  if (handle == nullptr) return 0;
  UINT8 bytes[2] = {};
  if (OxlReadPciExConfigspace(handle->DeviceLocation, offset, 2, bytes) != OXL_SUCCESS) return 0;
  // Assembling the value from bytes makes it independent of the host's byte order: 0x34, 0x12
  // gives 0x1234.
  return OxlLe16(bytes);
}

OXL_STATUS _OxlWritePciExWord(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value) {
  if (handle == nullptr) return OXL_BAD_PARAMETER;
  return OxlWritePciExConfig16(handle->DeviceLocation, offset, value);
}

OXL_STATUS _OxlGenericGetMsiCapabilities(OXL_ADAPTER_HANDLE handle, UINT32* capabilityOffset, BOOLEAN* present) {
  if (handle == nullptr || capabilityOffset == nullptr || present == nullptr) return OXL_BAD_PARAMETER;
  *capabilityOffset = 0;
  UINT32 config[kConfigDwords];
  // A failed configuration read is not reported, since the snapshot's status is dropped. Success
  // here means only that the pointers were usable; *present carries the finding.
  readConfigSpace(handle, config);
  *present = findCapability(config, kMsiCapability, capabilityOffset) != nullptr ? TRUE : FALSE;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGenericGetMsiXCapabilities(OXL_ADAPTER_HANDLE handle, UINT32* mask, OXL_PHYSICAL_ADDRESS* tableBar,
                                          UINT32* tableOffset, UINT32* capabilityOffset, BOOLEAN* present) {
  if (handle == nullptr || mask == nullptr || tableBar == nullptr || tableOffset == nullptr ||
      capabilityOffset == nullptr || present == nullptr)
    return OXL_BAD_PARAMETER;
  *present = FALSE;
  *mask = 0;
  *capabilityOffset = 0;
  // The snapshot takes 4096 bytes of stack, which matters when this is called from a deep call
  // chain.
  UINT32 config[kConfigDwords];
  readConfigSpace(handle, config);
  if (findCapability(config, kMsiXCapability, capabilityOffset) == nullptr) {
    *tableBar = 0;
    *tableOffset = 0;
    return OXL_SUCCESS;
  }
  // The table register is the dword after the one that starts the capability.
  MsiXTableRegister table{configDword(config, *capabilityOffset + 4)};
  // BAR n sits at 0x10 + 4n, so BAR 2 is read at 0x18.
  UINT32 barOffset = kFirstBarOffset + 4 * table.bar();
  UINT32 bar = configDword(config, barOffset);
  // The flag bits stay in the result, so a caller must mask them before using it as an address.
  // Dwords 0xFE00000C and 0x1 combine to 0x1FE00000C.
  UINT64 address = bar;
  if (is64BitMemoryBar(bar) && table.bar() < kLastBar)
    address |= static_cast<UINT64>(configDword(config, barOffset + 4)) << 32;
  *tableBar = address;
  *tableOffset = table.offset();
  *present = TRUE;
  *mask = OxlGetAdapterMsiXInterruptMask(handle);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGenericReadPhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16* value) {
  return OxlReadPhyRegister16(handle, flatPhyRegister(page, reg), value);
}

OXL_STATUS _OxlGenericWritePhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16 value) {
  return OxlWritePhyRegister16(handle, flatPhyRegister(page, reg), value);
}

void _OxlSetupTsoDefaults(OXL_ADAPTER_HANDLE handle) {
  OXL_TSO_INFO tso{OXL_DEFAULT_TSO_MSS};
  OxlSetTsoParams(handle, &tso);
}

// Only the exact value TRUE switches the key on; any other non-zero value counts as FALSE.
void OxlAllowIpSecTestKey(BOOLEAN allow) { g_ipSecTestKeyAllowed = allow == TRUE ? TRUE : FALSE; }

BOOLEAN OxlIsIpSecTestKeyAllowed() { return g_ipSecTestKeyAllowed; }

void _OxlSetMacSecDefaults(OXL_MACSEC_INFO* info) {
  if (info == nullptr) return;
  OXL_MACSEC_INFO& m = *info;
  // Everything the record held is lost here, so family-specific settings must be applied after
  // this call. The function only fills the record and installs nothing on an adapter.
  _OxlWipeMemory(&m, sizeof m);
  // Without the user's leave no traffic runs on a known key or an empty one.
  const bool withKey = g_ipSecTestKeyAllowed == TRUE;
  m.EnableRxMacSecMode = withKey ? 2 : 0;
  m.EnableTxMacSec = withKey ? 2 : 0;
  m.IncludeSci = TRUE;
  m.PostLinkSecHdr = FALSE;
  m.TxPnThreshold = 0xFFFFFF;
  m.TxSaSelect = 1;
  m.TxSaPn0 = 1;
  m.TxSaPn1 = 1;
  m.RxSaSelect = 1;
  m.RxAnValue[0] = 0;
  m.RxReplayProtectEnable = TRUE;
  // Depends on the same condition as the two modes above; keep them together, or a mode could be
  // enabled with zero keys.
  if (withKey) {
    m.TxKey0 = OxlMacSecTestKey;
    m.RxKey0 = OxlMacSecTestKey;
  }
}

OXL_STATUS _OxlSetupIpSecDefaults(OXL_ADAPTER_HANDLE handle) {
  UINT32 associations = OxlGetIpSecMaxSecurityAssociations(handle);
  if (associations == 0) return OXL_SUCCESS;
  // Multiplied in 64 bits because the allocator takes a 32-bit size: a wrapped product would pass
  // the check below and yield a table too small for its rows.
  const UINT64 bytes = static_cast<UINT64>(associations) * sizeof(OXL_IPSEC_SA_INFO);
  if (bytes > UINT32{0xFFFFFFFF}) return OXL_SUCCESS;
  // Only some fields of row 0 are written below, so the zero address words rest on the allocator
  // handing out zeroed memory.
  auto* table = static_cast<OXL_IPSEC_SA_INFO*>(_OxlAllocateMemory(static_cast<UINT32>(bytes), __FILE__, __LINE__));
  if (table == nullptr) return OXL_SUCCESS;
  const bool withKey = g_ipSecTestKeyAllowed == TRUE;
  OXL_IPSEC_SA_INFO& first = table[0];
  if (withKey) {
    std::memcpy(first.Key, OxlIpSecTestKey.Key, sizeof first.Key);
    first.Salt = OxlIpSecTestKey.Salt;
  }
  first.IpAddress[3] = 0xFFFFFFFF;
  first.SpiValue = 1;
  OXL_IPSEC_INFO info{};
  info.SaInfo = table;
  info.NoOfSaToInit = 1;
  info.CurrentSa = 0;
  info.EnableTxIpSec = withKey ? TRUE : FALSE;
  info.EnableRxIpSec = withKey ? TRUE : FALSE;
  info.DeleteAll = FALSE;
  info.DescriptorOnly = FALSE;
  OXL_STATUS status = OxlSetIpSecParams(handle, &info);
  // The table may hold the key, so it is wiped before it is freed, whatever status the
  // installation gave.
  _OxlWipeMemory(table, static_cast<size_t>(bytes));
  _OxlFreeMemory(table, __FILE__, __LINE__);
  return status;
}

UINT8 _OxlGetCurrentIpSecSa(OXL_ADAPTER_HANDLE handle, OXL_IPSEC_SA_INFO* out) {
  if (!OXL_IS_HANDLE_VALID(handle)) return 0;
  const OXL_IPSEC_INFO& ipsec = handle->IpSecInfo;
  // The index is checked against the adapter's count before the row is read. When nothing is
  // copied the index is still returned, so the return value does not tell whether *out was filled.
  if (out != nullptr && ipsec.SaInfo != nullptr && ipsec.CurrentSa < OxlGetIpSecMaxSecurityAssociations(handle))
    *out = ipsec.SaInfo[ipsec.CurrentSa];
  return ipsec.CurrentSa;
}

OXL_STATUS _OxlSetCurrentIpSecSa(OXL_ADAPTER_HANDLE handle, UINT8 index) {
  // The handle is tested first because the count is asked of it. With 8 associations, indexes 0 to
  // 7 pass; with none, every index is refused.
  if (!OXL_IS_HANDLE_VALID(handle) || index >= OxlGetIpSecMaxSecurityAssociations(handle)) return OXL_BAD_PARAMETER;
  handle->IpSecInfo.CurrentSa = index;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGetPacketContextInfo(OXL_ADAPTER_HANDLE handle, OXL_PACKET_CONTEXT_INFO* out) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (out == nullptr) return OXL_BAD_PARAMETER;
  *out = handle->PacketContextInfo;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlComputeMacAddress(const UINT8* base, UINT32 n, UINT8* out) {
  // Within 0 to 254 every n gives a different address for the same base, and n = 0 gives the base
  // itself.
  if (base == nullptr || out == nullptr || n > kMaxVfNumber) return OXL_BAD_PARAMETER;
  // memmove allows out to overlap base, so an address can be changed in place.
  std::memmove(out, base, 6);
  // The sum wraps without carrying into a neighbouring byte: 0xFF with n = 2 becomes 0x01.
  out[kVfAddressByte] = static_cast<UINT8>(out[kVfAddressByte] + n);
  return OXL_SUCCESS;
}

void _OxlStrUpper(CHAR* text) {
  if (text == nullptr) return;
  // Only ASCII letters change, whatever the locale. The text must be writable and end in a zero.
  for (; *text != '\0'; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<CHAR>(*text - 'a' + 'A');
}

UINT32 _OxlGetUsedIpSecSaCount(OXL_ADAPTER_HANDLE handle) {
  // The template argument picks the slot; the first value answers for an invalid handle, the
  // second for an empty slot.
  return OxlForwardValue<&T::OxlFuncGetUsedSaCount>(0u, 0u, handle);
}

UINT32 _OxlGetQueueFromRDTable(OXL_ADAPTER_HANDLE handle, UINT32 index) {
  return OxlForwardValue<&T::OxlFuncGetQueueFromRDTable>(0u, 0u, handle, index);
}

OXL_STATUS _OxlConfigureEcc(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  return OxlForwardStatus<&T::_OxlFuncConfigureEcc>(OxlInvalidHandleStatus(), handle, enable);
}

OXL_STATUS _OxlConfigureRssForTest(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  return OxlForwardStatus<&T::OxlFuncConfigureRssForTest>(OxlInvalidHandleStatus(), handle, enable);
}

OXL_STATUS _OxlGetRssHwSpecs(OXL_ADAPTER_HANDLE handle, UINT32* queueCount, UINT32* tableEntries) {
  return OxlForwardStatus<&T::OxlFuncGetRssHwSpecs>(OxlInvalidHandleStatus(), handle, queueCount, tableEntries);
}

OXL_STATUS OxlStartInterruptThrottleTimer(OXL_ADAPTER_HANDLE handle, UINT32 vector, UINT32 value) {
  return OxlForwardStatus<&T::OxlFuncStartInterruptThrottleTimer>(OxlInvalidHandleStatus(), handle, vector, value);
}

OXL_STATUS _OxlGetTransmitDescriptorCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count) {
  return OxlForwardStatus<&T::OxlFuncGetTransmitDescriptorCountOnQueue>(OxlInvalidHandleStatus(), handle, queue,
                                                                         count);
}

// Both fallback answers are non-zero, so a plain truth test takes them for TRUE; do not rely on
// *page after such a test alone.
BOOLEAN _OxlExtractPhyPage(OXL_ADAPTER_HANDLE handle, UINT16 reg, UINT16* page) {
  // An empty slot answers the low byte of "Not Implemented".
  return OxlForwardValue<&T::OxlFuncExtractPhyPage>(BOOLEAN{1}, BOOLEAN{3}, handle, static_cast<UINT32>(reg), page);
}

// The casts give each variadic argument the type its placeholder expects, whatever the field's own
// width, so format and cast must change together.
void _OxlPrintLinkSettings(UINT32 mask, const CHAR* name, const OXL_LINK_SETTINGS& s) {
  OxlMaskedDebugPrint(mask, "%s - New specified settings:\n", name);
  OxlMaskedDebugPrint(mask, " AutoNegEnabled               = %d\n", static_cast<int>(s.AutoNegEnabled));
  OxlMaskedDebugPrint(mask, " AutoNegAdvertisedFlowControl = 0x%X\n",
                      static_cast<unsigned>(s.AutoNegAdvertisedFlowControl));
  OxlMaskedDebugPrint(mask, " AutoNegAdvertisedSpeedDuplex = 0x%X\n",
                      static_cast<unsigned>(s.AutoNegAdvertisedSpeedDuplex));
  OxlMaskedDebugPrint(mask, " ForcedSpeedDuplex            = 0x%X\n", static_cast<unsigned>(s.ForcedSpeedDuplex));
  OxlMaskedDebugPrint(mask, " LoopbackMode                 = 0x%X\n", static_cast<unsigned>(s.LoopbackMode));
}
