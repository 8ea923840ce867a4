/*
 * Routes the hardware layer's register, port, PCI configuration and delay requests to library
 * calls, and builds the software/firmware arbitration on top of them. MAC accesses go through an
 * offset translation and then the adapter record in hw->back, which must be set before the first
 * one. Claims in SW_FW_SYNC change only under a semaphore the caller chooses, while the
 * EXTCNF_CTRL flag stands alone and is won by request and read-back. The acquire loops are
 * bounded, so callers must check the result and pair each success with its release.
 */
#include "oxl/adapters/module0/gxn/gxn_osdep.h"

#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_pci.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kInitFlagCommandRegister = 0x08000000;
constexpr UINT32 kPciCommandRegister = 4;
constexpr UINT16 kCommandMwi = 0x0010;
constexpr UINT32 kLastConfigByte = 256;

// SWSM bits.
constexpr UINT32 kSwsmSmbi = 0x1;
constexpr UINT32 kSwsmSwesmbi = 0x2;
constexpr UINT32 kSemaphorePollUs = 50;
constexpr UINT32 kSwFwSync = 0x05B5C;
constexpr UINT32 kSwFwSyncWaitMs = 5;

// EXTCNF_CTRL's software flag and its two waits.
constexpr UINT32 kSwFlag = 0x20;
constexpr UINT32 kSwFlagFreeTries = 100;
constexpr UINT32 kSwFlagStickTries = 200;

}  // namespace

void gxn_trace_entry(const char* name) { OxlMaskedDebugPrint(GXN_DEBUG_ENTRY, "Entering %s\n", name); }

// Offsets missing from the map come back unchanged even on the oldest MAC, so callers can pass any
// register through here.
UINT32 gxn_translate_register_qapc(gxn_hw* hw, UINT32 offset) {
  return hw->mac.type < gxn_qapd ? gxn_qapc_register(offset) : offset;
}

UINT32 gxn_read_reg(gxn_hw* hw, UINT32 offset) {
  return _OxlReadMacReg(hw->back, gxn_translate_register_qapc(hw, offset));
}

void gxn_write_reg(gxn_hw* hw, UINT32 offset, UINT32 value) {
  OxlWriteMacRegister32(hw->back, gxn_translate_register_qapc(hw, offset), value);
}

// The base is translated before the index is added because the map lists only first elements. On
// the oldest MAC, base 0x05200 with index 3 gives 0x00200 + 12 = 0x0020C; translating the sum
// 0x0520C would find no entry and miss the array.
UINT32 gxn_read_reg_array(gxn_hw* hw, UINT32 base, UINT32 index) {
  return _OxlReadMacReg(hw->back, gxn_translate_register_qapc(hw, base) + index * 4);
}

void gxn_write_reg_array(gxn_hw* hw, UINT32 base, UINT32 index, UINT32 value) {
  OxlWriteMacRegister32(hw->back, gxn_translate_register_qapc(hw, base) + index * 4, value);
}

// PCI writes may be posted; a read from the same device completes only after the earlier writes
// have reached it, so call this before a delay that must start from the write.
void gxn_write_flush(gxn_hw* hw) { gxn_read_reg(hw, GXN_STATUS); }

void gxn_usec_delay(UINT32 microseconds) { OxlDelayMicroseconds(microseconds); }
void gxn_msec_delay(UINT32 milliseconds) { OxlDelayMilliseconds(milliseconds); }

UINT8 _OxlGxnReadWexaReg8(OXL_ADAPTER_HANDLE, UINT8* base, UINT32 offset) { return OxlReadRegister8(base + offset); }
UINT16 _OxlGxnReadWexaReg16(OXL_ADAPTER_HANDLE, UINT8* base, UINT32 offset) {
  return OxlReadRegister16(base + offset);
}
UINT32 _OxlGxnReadWexaReg(OXL_ADAPTER_HANDLE, UINT8* base, UINT32 offset) { return OxlReadRegister32(base + offset); }
void _OxlGxnWriteWexaReg8(OXL_ADAPTER_HANDLE, UINT8* base, UINT32 offset, UINT8 value) {
  OxlWriteRegister8(base + offset, value);
}
void _OxlGxnWriteWexaReg16(OXL_ADAPTER_HANDLE, UINT8* base, UINT32 offset, UINT16 value) {
  OxlWriteRegister16(base + offset, value);
}
void _OxlGxnWriteWexaReg(OXL_ADAPTER_HANDLE, UINT8* base, UINT32 offset, UINT32 value) {
  OxlWriteRegister32(base + offset, value);
}

// The offset is passed on as given, without the oldest MAC's translation that gxn_write_reg
// applies.
void _OxlGxnWriteMacRegPortIo(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value) {
  OxlGxmWriteMacRegisterIo32(handle, offset, value);
}

UINT32 _OxlGxnReadMacRegPortIo(OXL_ADAPTER_HANDLE handle, UINT32 offset) {
  UINT32 value = 0;
  if (OxlGxmReadMacRegisterIo32(handle, offset, &value) != OXL_SUCCESS) return 0;
  return value;
}

UINT32 gxn_io_read(gxn_hw*, unsigned long port) { return OxlReadPort32(static_cast<PORT_ADDR>(port)); }
void gxn_io_write(gxn_hw*, unsigned long port, UINT32 value) { OxlWritePort32(static_cast<PORT_ADDR>(port), value); }

void gxn_read_pci_cfg(gxn_hw* hw, UINT32 reg, UINT16* value) {
  // An out-of-range reg leaves *value untouched, unlike a failed read, which stores 0.
  if (reg > kLastConfigByte) return;
  const bool lowHalf = reg % 4 == 0;
  UINT32 dword = 0;
  // Configuration space is addressed by dword index plus a byte-enable mask: reg 4 reads dword 1
  // with mask 0x3, reg 6 reads dword 1 with mask 0xC and is shifted down by 16.
  if (OxlReadPciConfigVariable(hw->back->DeviceLocation, reg / 4, lowHalf ? 0x3 : 0xC, &dword) != OXL_SUCCESS)
    dword = 0;
  *value = static_cast<UINT16>(lowHalf ? dword : dword >> 16);
}

void gxn_write_pci_cfg(gxn_hw* hw, UINT32 reg, UINT16* value) {
  _OxlWritePciConfig16(hw->back->DeviceLocation, reg, *value);
}

// Both this and the clear start from the saved pci_cmd_word, not the live register, and leave the
// saved word alone. A saved 0x0007 is written as 0x0017 here and as 0x0007 by the clear; command
// bits changed elsewhere since the save are overwritten.
void gxn_pci_set_mwi(gxn_hw* hw) {
  if ((hw->back->InitFlags & kInitFlagCommandRegister) == 0) return;
  _OxlWritePciConfig16(hw->back->DeviceLocation, kPciCommandRegister,
                       static_cast<UINT16>(hw->bus.pci_cmd_word | kCommandMwi));
}

void gxn_pci_clear_mwi(gxn_hw* hw) {
  if ((hw->back->InitFlags & kInitFlagCommandRegister) == 0) return;
  _OxlWritePciConfig16(hw->back->DeviceLocation, kPciCommandRegister,
                       static_cast<UINT16>(hw->bus.pci_cmd_word & ~kCommandMwi));
}

int32_t gxn_read_pcie_cap_reg(gxn_hw*, UINT32, UINT16*) { return 1; }

// None of the three touches the lock, so callers get no mutual exclusion from them.
void gxn_mutex_init(OXL_SPIN_LOCK*) {
  OxlMaskedDebugPrint(GXN_DEBUG, "Shared code requesting mutex init, we ignore");
}
void gxn_mutex_lock(OXL_SPIN_LOCK*) {
  OxlMaskedDebugPrint(GXN_DEBUG, "Shared code requesting mutex acquire, we ignore");
}
void gxn_mutex_unlock(OXL_SPIN_LOCK*) {
  OxlMaskedDebugPrint(GXN_DEBUG, "Shared code requesting mutex release, we ignore");
}

int32_t gxn_get_hw_semaphore_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The extra round guarantees one attempt when word_size is 0. With 64 words each phase polls 65
  // times, about 3.25 ms at most.
  const UINT32 tries = hw->nvm.word_size + 1u;
  UINT32 i = 0;
  for (; i < tries; ++i) {
    if ((gxn_read_reg(hw, GXN_SWSM) & kSwsmSmbi) == 0) break;
    gxn_usec_delay(kSemaphorePollUs);
  }
  // Nothing is released on this path: SMBI belongs to another holder, and the put would clear it
  // under them.
  if (i == tries) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: Driver can't access device - SMBI bit is set.\n", __func__);
    return GXN_ERR_NVM;
  }
  for (i = 0; i < tries; ++i) {
    gxn_write_reg(hw, GXN_SWSM, gxn_read_reg(hw, GXN_SWSM) | kSwsmSwesmbi);
    // Writing the bit is only a request; it counts as granted when it reads back set.
    if (gxn_read_reg(hw, GXN_SWSM) & kSwsmSwesmbi) return GXN_SUCCESS;
    gxn_usec_delay(kSemaphorePollUs);
  }
  gxn_put_hw_semaphore_generic(hw);
  OxlMaskedDebugPrint(GXN_DEBUG, "%s: Driver can't access the NVM\n", __func__);
  return GXN_ERR_NVM;
}

void gxn_put_hw_semaphore_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_write_reg(hw, GXN_SWSM, gxn_read_reg(hw, GXN_SWSM) & ~(kSwsmSmbi | kSwsmSwesmbi));
}

int32_t gxn_acquire_swfw_sync_tries(gxn_hw* hw, UINT16 mask, UINT32 tries, int32_t (*semaphore)(gxn_hw*),
                                    const char* caller) {
  const UINT32 software = mask;
  const UINT32 firmware = static_cast<UINT32>(mask) << 16;
  for (UINT32 i = 0; i < tries; ++i) {
    // A failed semaphore ends the acquire at once; only a busy resource uses up further rounds.
    if (semaphore(hw)) return GXN_ERR_SWFW_SYNC;
    const UINT32 sync = gxn_read_reg(hw, kSwFwSync);
    // Mask 0x0002 tests 0x00020002, so a claim by either side blocks, including one this driver
    // already holds: the claim does not nest.
    if (!(sync & (software | firmware))) {
      // The claim has to be written before the semaphore is given back, or another agent could see
      // the resource free and claim it too.
      gxn_write_reg(hw, kSwFwSync, sync | software);
      gxn_put_hw_semaphore_generic(hw);
      return GXN_SUCCESS;
    }
    // The semaphore is dropped before sleeping because the current owner needs it to clear its
    // claim.
    gxn_put_hw_semaphore_generic(hw);
    gxn_msec_delay(kSwFwSyncWaitMs);
  }
  OxlMaskedDebugPrint(GXN_DEBUG, "%s: Driver can't access resource, SW_FW_SYNC timeout.\n", caller);
  return GXN_ERR_SWFW_SYNC;
}

void gxn_release_swfw_sync_tries(gxn_hw* hw, UINT16 mask, UINT32 tries, int32_t (*semaphore)(gxn_hw*),
                                 const char* caller) {
  // Bounded as the acquire is: a semaphore stuck elsewhere must not hang the caller.
  UINT32 i = 0;
  for (; i < tries; ++i) {
    if (semaphore(hw) == GXN_SUCCESS) break;
    gxn_msec_delay(kSwFwSyncWaitMs);
  }
  if (i == tries) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: Driver can't access resource, SW_FW_SYNC release timeout.\n", caller);
    return;
  }
  // Only the low 16 bits can be cleared here, so firmware claims survive.
  gxn_write_reg(hw, kSwFwSync, gxn_read_reg(hw, kSwFwSync) & ~static_cast<UINT32>(mask));
  gxn_put_hw_semaphore_generic(hw);
}

int32_t gxn_acquire_swflag_qoxa_wj(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 control = 0;
  UINT32 i = 0;
  for (; i < kSwFlagFreeTries; ++i) {
    control = gxn_read_reg(hw, GXN_EXTCNF_CTRL);
    if ((control & kSwFlag) == 0) break;
    gxn_msec_delay(1);
  }
  if (i == kSwFlagFreeTries) {
    // Another agent owns the PHY: running the access anyway would collide with it.
    OxlMaskedDebugPrint(GXN_DEBUG,
                        "%s: SW/FW/HW has locked the resource for too long, ignoring. Flag is set, leaving it set.\n",
                        __func__);
    return GXN_ERR_SWFW_SYNC;
  }
  // control comes from the pass that left the loop, so it holds the register's other bits with the
  // flag clear.
  gxn_write_reg(hw, GXN_EXTCNF_CTRL, control | kSwFlag);
  for (i = 0; i < kSwFlagStickTries; ++i) {
    // The flag may not stick if another agent wins, so ownership is decided by the read-back.
    if (gxn_read_reg(hw, GXN_EXTCNF_CTRL) & kSwFlag) return GXN_SUCCESS;
    gxn_msec_delay(1);
  }
  // Our request is withdrawn, so it is not granted later to no one's knowledge.
  gxn_write_reg(hw, GXN_EXTCNF_CTRL, gxn_read_reg(hw, GXN_EXTCNF_CTRL) & ~kSwFlag);
  OxlMaskedDebugPrint(GXN_DEBUG, "%s: Failed to acquire the semaphore. Ignoring anyway\n", __func__);
  return GXN_ERR_SWFW_SYNC;
}

void gxn_release_swflag_qoxa_wj(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Clears the flag without checking who set it; call only after a successful acquire.
  gxn_write_reg(hw, GXN_EXTCNF_CTRL, gxn_read_reg(hw, GXN_EXTCNF_CTRL) & ~kSwFlag);
}
