// The function-table fill and the slots of registers, MSI-X, ALT RAM, the
// firmware version, queue numbering and the host memory cache's pages.
#include <cstdio>
#include <cstring>

#include "oxl/adapters/module5/qfe_common.h"
#include "oxl/adapters/module5/qfe_i.h"
#include "oxl/adapters/module5/qfe_slot_rows.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"

namespace {

// The last offset at which a 32-bit access still lies inside the window.
constexpr OXL_REGISTER kLastRegister = QFE_REGISTER_WINDOW_SIZE - 4;
constexpr UINT32 kAltRamDebugMask = OXL_DEBUG_ERROR;
constexpr UINT32 kHmcDebugMask = 0x4000000;
// Four 16-bit numbers at their widest give "FW:65535.65535 API:65535.65535", which is 3 + 11 + 1 +
// 4 + 11 = 30 characters, so the text is not cut. The caller's buffer has to hold 31 bytes.
constexpr size_t kFirmwareVersionText = 31;  // 30 characters and the terminator

// Decides from the init flags and the flash mode whether a slot row is installed. With
// QFE_INIT_FLASH set, a FlashProtected row applies for mode 0 and a FlashUnprotected row for
// another mode, so two such rows for one slot exclude each other.
bool applies(QfeSlotCondition condition, UINT32 flags, OXL_FLASH_MODE mode) {
  switch (condition) {
    case QfeSlotCondition::Always:
      return true;
    case QfeSlotCondition::AdminQueue:
      return flags != 0;
    case QfeSlotCondition::ShadowRam:
      return (flags & QFE_INIT_SHADOW_RAM) != 0;
    case QfeSlotCondition::Flash:
      return (flags & QFE_INIT_FLASH) != 0;
    case QfeSlotCondition::FlashUnprotected:
      return (flags & QFE_INIT_FLASH) != 0 && mode != 0;
    case QfeSlotCondition::FlashProtected:
      return (flags & QFE_INIT_FLASH) != 0 && mode == 0;
  }
  // Reached only by a condition value outside the enumerators; such a row installs nothing.
  return false;
}

UINT8* registerAt(OXL_ADAPTER_HANDLE adapter, OXL_REGISTER offset) {
  return static_cast<UINT8*>(adapter->RegisterSet) + offset;
}

// The MSI-X table dword, or NULL when the window is missing or too small.
UINT8* msixAt(OXL_ADAPTER_HANDLE adapter, UINT32 dwordOffset) {
  // The sum is done in 64 bits because a 32-bit product would wrap: dword offset 0x40000000 times
  // 4 would become 0 and pass the test. The base address is not tested here; both callers check
  // MsixAddress first.
  if (UINT64{dwordOffset} * 4 + 4 > QFE_MSIX_WINDOW_SIZE) return nullptr;
  return static_cast<UINT8*>(adapter->MsixAddress) + UINT64{dwordOffset} * 4;
}

// One ALT RAM command: `failed` (and the slot's line) when the firmware
// refuses it.
template <typename Command>
OXL_STATUS altRam(OXL_ADAPTER_HANDLE adapter, UINT32 address, const char* slot, const OXL_CODE& failed,
                  Command command) {
  // The four ALT RAM slots differ only in the command they pass in, so the lookup of the hw
  // record, the message and the choice of error code are kept here. The command runs once, without
  // a retry.
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  if (command(hw) == QFE_SUCCESS) return OXL_SUCCESS;
  OxlMaskedDebugPrint(kAltRamDebugMask, "%s: read failed at address: %x", slot, address);
  return OxlCode(failed);
}

}  // namespace

// Fills the table from adapter->InitFlags; the second argument is unnamed and ignored, so a caller
// that adds flags must store them in the adapter first. Rows that do not apply are skipped, not
// cleared, so what an earlier fill installed stays unless another row replaces it. Bring-up relies
// on this when it fills the table a second time for an unprotected flash.
void _OxlQfeInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32) {
  if (adapter == nullptr) return;
  const UINT32 flags = adapter->InitFlags;
  const OXL_FLASH_MODE mode = _OxlQfeGetFlashProgrammingMode(adapter);
  for (const QfeSlotRow& row : Global_QfeSlotRows)
    if (applies(row.condition, flags, mode)) row.install(adapter->NdiFunctions);
  // The private rows carry no condition: they are installed whatever the flags are, provided the
  // adapter has a private part.
  if (adapter->Private == nullptr) return;
  for (const QfePrivateSlotRow& row : Global_QfePrivateSlotRows) row.install(adapter->Private->NdiFunctions);
}

OXL_DEVICE_FAMILY _OxlQfeGetAdapterFamily(OXL_ADAPTER_HANDLE) { return 5; }

// The physical address is optional. The returned pointer is NULL until bring-up has mapped the
// window and again after release has unmapped it.
void* _OxlQfeGetRegisterSetAddress(OXL_ADAPTER_HANDLE adapter, OXL_PHYSICAL_ADDRESS* physical) {
  if (physical != nullptr) *physical = adapter->HardwarePhysicalAddress;
  return adapter->RegisterSet;
}

OXL_STATUS _OxlQfeReadMacRegister32(OXL_ADAPTER_HANDLE adapter, OXL_REGISTER offset, UINT32* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // Comparing with the last valid offset, rather than adding 4 to the given one, leaves no sum
  // that could overflow. The register window itself must already be mapped, as RegisterSet is not
  // tested.
  if (offset > kLastRegister) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  *value = OxlReadRegister32(registerAt(adapter, offset));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeWriteMacRegister32(OXL_ADAPTER_HANDLE adapter, OXL_REGISTER offset, UINT32 value) {
  if (offset > kLastRegister) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  OxlWriteRegister32(registerAt(adapter, offset), value);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeReadMsixMemory32(OXL_ADAPTER_HANDLE adapter, UINT32 dwordOffset, UINT32* value) {
  // An adapter without a mapped MSI-X window gets its own error code, tested before the arguments,
  // so a caller can tell it from a bad offset.
  if (adapter->MsixAddress == nullptr) return OxlCode(OXL_CODE_FEATURE_NOT_ENABLED);
  UINT8* address = msixAt(adapter, dwordOffset);
  if (value == nullptr || address == nullptr) return OXL_BAD_PARAMETER;
  *value = OxlReadRegister32(address);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeWriteMsixMemory32(OXL_ADAPTER_HANDLE adapter, UINT32 dwordOffset, UINT32 value) {
  if (adapter->MsixAddress == nullptr) return OxlCode(OXL_CODE_FEATURE_NOT_ENABLED);
  UINT8* address = msixAt(adapter, dwordOffset);
  if (address == nullptr) return OXL_BAD_PARAMETER;
  OxlWriteRegister32(address, value);
  return OXL_SUCCESS;
}

UINT32 _OxlQfeGetMsixMemorySize(OXL_ADAPTER_HANDLE) { return QFE_MSIX_WINDOW_SIZE; }

UINT32 _OxlQfeGetAdapterMsiXInterruptMask(OXL_ADAPTER_HANDLE) { return 0xFFFFFFFF; }

// Returns the id kept in the hw record; no PHY access happens here.
OXL_STATUS _OxlQfeGetPhyId(OXL_ADAPTER_HANDLE adapter, UINT32* phyId) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || phyId == nullptr) return OXL_BAD_PARAMETER;
  *phyId = hw->phy.phy_id;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeGetAltRamSize(OXL_ADAPTER_HANDLE, UINT32* size) {
  if (size == nullptr) return OXL_BAD_PARAMETER;
  *size = QFE_ALT_RAM_DWORDS;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeReadAltRam32(OXL_ADAPTER_HANDLE adapter, UINT32 address, UINT32* value) {
  return altRam(adapter, address, "_OxlQfeReadAltRam32", OXL_CODE_ALTRAM_READ_FAILED,
                [&](qfe_hw* hw) { return qfe_aq_alternate_read(hw, address, value, 0xFFFFFFFF, nullptr); });
}

OXL_STATUS _OxlQfeWriteAltRam32(OXL_ADAPTER_HANDLE adapter, UINT32 address, UINT32 value) {
  return altRam(adapter, address, "_OxlQfeWriteAltRam32", OXL_CODE_ALTRAM_WRITE_FAILED,
                [&](qfe_hw* hw) { return qfe_aq_alternate_write(hw, address, value, 0xFFFFFFFF, 0); });
}

OXL_STATUS _OxlQfeReadAltRam(OXL_ADAPTER_HANDLE adapter, UINT32 address, UINT32 dwordCount, UINT32* buffer) {
  return altRam(adapter, address, "_OxlQfeReadAltRam", OXL_CODE_ALTRAM_READ_FAILED,
                [&](qfe_hw* hw) { return qfe_aq_alternate_read_indirect(hw, address, dwordCount, buffer); });
}

OXL_STATUS _OxlQfeWriteAltRam(OXL_ADAPTER_HANDLE adapter, UINT32 address, UINT32 dwordCount, UINT32* buffer) {
  return altRam(adapter, address, "_OxlQfeWriteAltRam", OXL_CODE_ALTRAM_READ_FAILED,
                [&](qfe_hw* hw) { return qfe_aq_alternate_write_indirect(hw, address, dwordCount, buffer); });
}

OXL_STATUS _OxlQfeGetFirmwareVersion(OXL_ADAPTER_HANDLE adapter, CHAR* text) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || text == nullptr) return OXL_BAD_PARAMETER;
  UINT16 fwMajor = 0, fwMinor = 0, apiMajor = 0, apiMinor = 0;
  if (qfe_aq_get_firmware_version(hw, &fwMajor, &fwMinor, &apiMajor, &apiMinor, nullptr) != QFE_SUCCESS) {
    // Empties the text so that a caller who prints it after a failure does not show old contents.
    // The bad-parameter return above leaves the buffer untouched.
    text[0] = '\0';
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Failed to fetch firmware version\n");
    return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
  }
  std::snprintf(text, kFirmwareVersionText, "FW:%d.%d API:%d.%d", fwMajor, fwMinor, apiMajor, apiMinor);
  return OXL_SUCCESS;
}

// Turns a queue number of this function into a device-wide one. With a QueueBaseIndex of 64, queue
// 3 becomes 67. The base is read from hardware only by a full bring-up; without an interface the
// number comes back unchanged.
UINT32 _OxlQfeGetQueueGlobalIndex(OXL_ADAPTER_HANDLE adapter, UINT32 queue) {
  OXL_QFE_INTERFACE* qfe = _OxlQfeInterface(adapter);
  return queue + (qfe != nullptr ? qfe->QueueBaseIndex : 0);
}

// Returns the whole QFE_PRTGEN_CNF value, unmasked. 0xFFFFFFFF stands for failure: no hw record,
// or a PCI function that could not be determined.
UINT32 _OxlQfeGetLanPort(OXL_ADAPTER_HANDLE adapter) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || _OxlQfeGetPhysicalFunctionIndex(adapter) == 0xFFFFFFFF) return 0xFFFFFFFF;
  return qfe_rd32(hw, QFE_PRTGEN_CNF);
}

// Without an interface the answer is protected mode, so the table fill does not offer the
// unprotected slots by default.
OXL_FLASH_MODE _OxlQfeGetFlashProgrammingMode(OXL_ADAPTER_HANDLE adapter) {
  OXL_QFE_INTERFACE* qfe = _OxlQfeInterface(adapter);
  return qfe != nullptr ? qfe->FlashMode : OXL_PROTECTED_FLASH_MODE;
}

OXL_STATUS _OxlQfeGetBackingPage(OXL_ADAPTER_HANDLE adapter, UINT32 sdIndex, UINT32 pdIndex,
                                 OXL_QFE_HMC_ENTRY* entry) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || entry == nullptr || entry->Buffer == nullptr) return OXL_BAD_PARAMETER;
  const qfe_hmc_sd_table& table = hw->hmc.sd_table;
  if (table.sd_entry == nullptr) {
    OxlMaskedDebugPrint(kHmcDebugMask, "HMC is not allocated");
    return OxlCode(OXL_CODE_HMC_NOT_INITIALIZED);
  }
  // Stored before the index checks, so a caller whose sdIndex is refused still learns how many SDs
  // there are.
  entry->SdTableSize = table.sd_cnt;
  if (sdIndex >= table.sd_cnt) {
    OxlMaskedDebugPrint(kHmcDebugMask, "Asked SdIndex %d is greater than limit %d", sdIndex, table.sd_cnt);
    return OxlCode(OXL_CODE_HMC_PAGE_NOT_VALID);
  }
  // Checked before the SD's type is known, so pdIndex must be below 512 even when the SD turns out
  // to be direct and the index goes unused.
  if (pdIndex >= QFE_HMC_PD_CNT_IN_SD) {
    OxlMaskedDebugPrint(kHmcDebugMask, "Asked PdIndex %d is greater than limit %d", pdIndex, QFE_HMC_PD_CNT_IN_SD);
    return OxlCode(OXL_CODE_HMC_PAGE_NOT_VALID);
  }
  // The result is reset before the entry is looked at, so the returns below cannot leave page data
  // or a valid mark from an earlier query.
  std::memset(entry->Buffer, 0, entry->BufferSize);
  entry->EntryType = OXL_QFE_HMC_SD_ENTRY_TYPE_INVALID;
  entry->EntrySize = 0;
  entry->ReferenceCount = 0;
  entry->EntryValid = FALSE;

  const qfe_hmc_sd_entry& sd = table.sd_entry[sdIndex];
  const qfe_hmc_bp* page = nullptr;
  // entry_type says which member of the union may be read. A paged SD is judged by the valid flag
  // of the chosen PD, a direct one by its own flag.
  switch (sd.entry_type) {
    case QFE_SD_TYPE_PAGED: {
      const qfe_hmc_pd_entry* pds = sd.u.pd_table.pd_entry;
      if (pds == nullptr) return OxlCode(OXL_CODE_HMC_PAGE_NOT_ALLOCATED);
      entry->SdIndex = sdIndex;
      entry->PdIndex = pdIndex;
      if (pds[pdIndex].valid) {
        page = &pds[pdIndex].bp;
        entry->EntryType = OXL_QFE_HMC_SD_ENTRY_TYPE_PAGED;
      }
      break;
    }
    case QFE_SD_TYPE_DIRECT:
      if (sd.valid) {
        entry->SdIndex = sdIndex;
        page = &sd.u.bp;
        entry->EntryType = OXL_QFE_HMC_SD_ENTRY_TYPE_DIRECT;
      }
      break;
    case QFE_SD_TYPE_INVALID:
      break;
    default:
      return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  }
  if (page == nullptr) return OXL_SUCCESS;  // not marked valid
  // Type, use count and size are stored before the size test, so a refused caller can read
  // EntrySize and retry. A 4096-byte page needs a buffer of at least 4097 bytes. Since an entry
  // without a page also returns success, callers must look at EntryValid and not only at the
  // status.
  entry->EntryValid = TRUE;
  entry->ReferenceCount = page->ref_cnt;
  entry->EntrySize = page->addr.size;
  // The buffer must be larger than the page.
  if (entry->EntrySize >= entry->BufferSize) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  OxlKtoUMemcpy(entry->Buffer, page->addr.va, static_cast<UINT32>(entry->EntrySize));
  return OXL_SUCCESS;
}
