// Module 0's register, MSI-X, PHY, mPHY and SFP access paths and the BAR
// mappings the open makes.
#include <array>

#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"

namespace {

// Together with kRegisterMapping this bounds the memory path: a dword read at 0x1FFFC ends at
// 0x1FFFF, the mapping's last byte. Change the two together.
constexpr OXL_REGISTER kLastDwordRegister = 0x1FFFC;  // the last dword of the 128 KiB mapping
// The port path is bounded by the last byte, not the last dword, because it hands the offset to an
// address port and touches no mapping. So 0x1FFFD passes checkPortRegister while
// checkMemoryRegister refuses it.
constexpr OXL_REGISTER kLastRegister = 0x1FFFF;
// Both ends of the hole are refused, so 0x057FC and 0x10000 are the nearest dwords the older types
// can reach.
constexpr OXL_REGISTER kOldHoleStart = 0x05800;
constexpr OXL_REGISTER kOldHoleEnd = 0x0FFFF;
// Two rules hang on this bound: checkMemoryRegister refuses the hole below it, and phyAccess sets
// the extended control bits below it.
constexpr OXL_MAC_TYPE kFirstWithoutHole = 6;
constexpr OXL_REGISTER kExtendedControl = 0x00018;
constexpr UINT32 kOldPhyAccessBits = 0xF10;
constexpr OXL_REGISTER kMphyControl = 0x00024;
constexpr OXL_REGISTER kMphyMode = 0x00E0C;
constexpr UINT32 kRegisterMapping = 0x20000;
constexpr UINT32 kMsixMapping = 0x4000;
constexpr UINT32 kLastPhyAddress = 31;

// The m88 PHYs with page registers.
constexpr std::array<UINT32, 5> kPagedM88Ids = {0x01410C90, 0x01410CC0, 0x01410DC0, 0x01410DF0, 0x01410EA0};
// Registers 0 to 28 take their page from register 22, registers 29 to 31 from register 29.
constexpr UINT32 kM88PageRegister = 22;
constexpr UINT32 kM88HighPageRegister = 29;
constexpr UINT32 kM88LastLowRegister = 28;
constexpr UINT32 kM88LastRegister = 31;
constexpr UINT32 kQebfPageRegister = 22;
constexpr UINT32 kGenericPageRegister = 31;

// Wake-up register memory: the page-select and opcode registers and values.
constexpr UINT32 kPageSelect = 31;
// A page number sits above five register bits in the page-select value: 769 << 5 is 0x6020, 800 <<
// 5 is 0x6400 and 801 << 5 is 0x6420.
constexpr UINT16 kPortControlPage = 0x6020;
constexpr UINT16 kWakeupPage = 0x6400;
constexpr UINT16 kManageabilityPage = 0x6420;
// Register 17 has two meanings. On page 769 it is the enable register, on pages 800 and 801 it
// takes the address, so the page selected last decides what a write to it does.
constexpr UINT32 kWakeupEnableRegister = 17;
constexpr UINT32 kWakeupAddressRegister = 17;
constexpr UINT32 kWakeupDataRegister = 18;
constexpr UINT16 kWakeupEnable = 0x0004;
// Bits 4 and 5, cleared in a write of their own before bit 2 is set.
constexpr UINT16 kWakeupClear = 0x0030;
constexpr UINT32 kDebugWakeup = 0x1C0;
constexpr UINT32 kDebugMphyRead = 0xC0;
constexpr UINT32 kDebugMphyWrite = 0x140;

// The id must equal a table entry in full. An m88 id that differs even in its lowest digit is not
// treated as paged and ends up in the generic page access.
bool isPagedM88(const gxn_hw& hw) {
  if (hw.phy.type != gxn_phy_m88) return false;
  for (UINT32 id : kPagedM88Ids)
    if (hw.phy.id == id) return true;
  return false;
}

bool isQebfInternal(const gxn_hw& hw) {
  return hw.phy.type == gxn_phy_qebf && hw.phy.id == GXN_PHY_ID_QEBF_INTERNAL;
}

// The offset comes in by pointer because the translated value goes back to the caller, which must
// use it for the access. Translation runs first, so the range and hole tests judge the offset that
// will really be touched.
OXL_STATUS checkMemoryRegister(OXL_ADAPTER_HANDLE handle, OXL_REGISTER* reg) {
  if (handle->OxlMacType == GXM_QAPC) *reg = _OxlQapcTranslateMacRegister(handle, *reg);
  if (*reg > kLastDwordRegister) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  if (handle->OxlMacType < kFirstWithoutHole && *reg >= kOldHoleStart && *reg <= kOldHoleEnd)
    return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  // A memory path without a mapping (an I/O-mode refill of a window adapter) reaches nothing.
  if (handle->RegisterSet == nullptr) return OxlCode(OXL_CODE_ADDRESS_NOT_MAPPED);
  return OXL_SUCCESS;
}

// The port path takes the offset as given: it neither translates it nor refuses the hole. A zero
// port base means the adapter has no I/O window.
OXL_STATUS checkPortRegister(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) {
  if (handle->HardwareIoAddress == 0) return OxlCode(OXL_CODE_IO_FAILURE);
  if (reg > kLastRegister) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  return OXL_SUCCESS;
}

// The PHY access of the two plain functions, through the layer's slots.
template <typename Access>
OXL_STATUS phyAccess(OXL_ADAPTER_HANDLE handle, Access access) {
  // The bits are set before detection as well as before the access, so both find them in place.
  // They are ORed in on each call and stay set afterwards.
  if (handle->OxlMacType < kFirstWithoutHole) {
    const UINT32 control = _OxlReadMacReg(handle, kExtendedControl);
    OxlWriteMacRegister32(handle, kExtendedControl, control | kOldPhyAccessBits);
  }
  _OxlGxmDetectPhy(handle);
  // The layer's different error codes all become one hardware failure here, so callers cannot tell
  // a missing operation from a failed transfer.
  return access(_OxlGxmHw(handle)) == GXN_SUCCESS ? OXL_SUCCESS : OxlCode(OXL_CODE_HARDWARE_FAILURE);
}

// A paged m88 access: the page register saved, the page selected, the
// target accessed, the saved page put back. The target access's status.
template <typename Access>
OXL_STATUS m88PagedAccess(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, Access access) {
  // Checked before anything is written, so a register above 31 leaves the page selection alone.
  if (reg > kM88LastRegister) return OXL_BAD_PARAMETER;
  const bool low = reg <= kM88LastLowRegister;
  const OXL_REGISTER pageRegister = low ? kM88PageRegister : kM88HighPageRegister;
  // The two page registers differ in width. Page 0xC5 is selected as 0xC5 for register 5 through
  // register 22, but as 0x05 for register 30 through register 29.
  const UINT16 pageValue = static_cast<UINT16>(low ? page & 0xFF : page & 0x3F);
  UINT16 saved = 0;
  // Without the saved page there would be nothing to put back, so a failed read ends the access
  // before the page is changed.
  OXL_STATUS status = OxlReadPhyRegister16(handle, pageRegister, &saved);
  if (status != OXL_SUCCESS) return status;
  status = OxlWritePhyRegister16(handle, pageRegister, pageValue);
  if (status != OXL_SUCCESS) return status;
  status = access(reg);
  // This runs after a failed access too, since later plain accesses rely on the page that was
  // selected before. Its own status is dropped so that the caller sees the target's.
  OxlWritePhyRegister16(handle, pageRegister, saved);
  return status;
}

// One wake-up memory step: its result, with its text when it failed.
int32_t wakeupStep(int32_t result, const char* failure) {
  // The result passes through unchanged, so a step can be wrapped in place and the caller's chain
  // still stops on the first failure.
  if (result != GXN_SUCCESS) OxlMaskedDebugPrint(kDebugWakeup, "%s", failure);
  return result;
}

// Pages 800 and 801 of a Qygc PHY are its wake-up memory.
bool isWakeupPage(const gxn_hw& hw, UINT32 page) { return hw.phy.type == gxn_phy_qygc && (page == 800 || page == 801); }

// Page 801 becomes the manageability flag and page 800 its absence; isWakeupPage must have
// accepted the page first, because any other number would be taken for 800.
OXL_STATUS wakeupPageAccess(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16* value, bool read) {
  const int32_t result =
      _OxlGxmAccessPhyWakeupRegMemory(handle, reg, value, read ? TRUE : FALSE, page == 801 ? TRUE : FALSE);
  // The value is printed only on success, because a failed read may not have filled it.
  if (result == GXN_SUCCESS)
    OxlMaskedDebugPrint(GXM_DEBUG_PAGED_PHY, "%s PHY Register Page %d, offset 0x%08x = 0x%04x\n",
                        read ? "Read" : "Write", static_cast<int>(page), reg, *value);
  else
    OxlMaskedDebugPrint(GXM_DEBUG_PAGED_PHY, "FAILED to %s PHY Register Page %d, offset 0x%08x\n",
                        read ? "read" : "write", static_cast<int>(page), reg);
  // The layer's own code goes to the caller here, unlike in phyAccess, which replaces it with a
  // hardware failure.
  return static_cast<OXL_STATUS>(result);
}

}  // namespace

UINT32 _OxlQapcTranslateMacRegister(OXL_ADAPTER_HANDLE, UINT32 reg) { return gxn_qapc_register(reg); }

OXL_STATUS OxlGxmReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // reg is passed by address and may come back translated; the read below must use the new offset.
  // A refusal leaves *value untouched.
  if (OXL_STATUS refused = checkMemoryRegister(handle, &reg); refused != OXL_SUCCESS) return refused;
  *value = OxlReadRegister32(static_cast<UINT8*>(handle->RegisterSet) + reg);
  return OXL_SUCCESS;
}

OXL_STATUS OxlGxmWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (OXL_STATUS refused = checkMemoryRegister(handle, &reg); refused != OXL_SUCCESS) return refused;
  OxlWriteRegister32(static_cast<UINT8*>(handle->RegisterSet) + reg, value);
  return OXL_SUCCESS;
}

// Reads through a pair of ports: the register offset goes to the base port and the data is then
// read four bytes above it. Nothing else may use the pair between the two steps, or the data would
// come from another register.
OXL_STATUS OxlGxmReadMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (value == nullptr) return OXL_BAD_PARAMETER;
  if (OXL_STATUS refused = checkPortRegister(handle, reg); refused != OXL_SUCCESS) return refused;
  const PORT_ADDR base = handle->HardwareIoAddress;
  OXL_STATUS status = OxlWritePort32(base, reg);
  // After a failed address write the data port would still point at an earlier register, so it is
  // not read.
  if (status != OXL_SUCCESS) return status;
  *value = OxlReadPort32(static_cast<PORT_ADDR>(base + 4));
  return OXL_SUCCESS;
}

OXL_STATUS OxlGxmWriteMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (OXL_STATUS refused = checkPortRegister(handle, reg); refused != OXL_SUCCESS) return refused;
  const PORT_ADDR base = handle->HardwareIoAddress;
  OXL_STATUS status = OxlWritePort32(base, reg);
  // Stopping here matters more than in the read: going on would put the value into whichever
  // register was selected before.
  if (status != OXL_SUCCESS) return status;
  return OxlWritePort32(static_cast<PORT_ADDR>(base + 4), value);
}

OXL_STATUS _OxlGxmReadMsixMemory32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // The index counts dwords, so index 3 is byte offset 12. Without a mapping the call still
  // succeeds and leaves *value as it was, so a caller that must tell the two apart has to preset
  // it.
  if (handle->MsixAddress != nullptr) *value = OxlReadRegister32(static_cast<UINT32*>(handle->MsixAddress) + index);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmWriteMsixMemory32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // Without a mapping the write is dropped and success is returned, as the read does.
  if (handle->MsixAddress != nullptr) OxlWriteRegister32(static_cast<UINT32*>(handle->MsixAddress) + index, value);
  return OXL_SUCCESS;
}

OXL_STATUS OxlGxmReadPhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // The lambda runs after detection, so it sees the operation slots as detection left them.
  return phyAccess(handle, [&](gxn_hw* hw) {
    // A layer that was never set up has no PHY operation: nothing was read.
    return hw->phy.ops.read_reg != nullptr ? gxn_read_phy_reg(hw, reg, value) : GXN_ERR_CONFIG;
  });
}

OXL_STATUS OxlGxmWritePhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  return phyAccess(handle, [&](gxn_hw* hw) {
    // An empty slot is answered with a configuration error instead of a call through null;
    // phyAccess then reports it as a hardware failure.
    return hw->phy.ops.write_reg != nullptr ? gxn_write_phy_reg(hw, reg, value) : GXN_ERR_CONFIG;
  });
}

OXL_STATUS _OxlGxmReadPhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16* value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // The route is chosen from the type and id stored at this moment, so an earlier detection has to
  // have filled them. The order is wake-up pages, paged m88, internal qebf, then the generic
  // access.
  const gxn_hw& hw = *_OxlGxmHw(handle);
  if (isWakeupPage(hw, page)) return wakeupPageAccess(handle, page, reg, value, true);
  if (isPagedM88(hw))
    return m88PagedAccess(handle, page, reg, [&](OXL_REGISTER target) {
      return OxlReadPhyRegister16(handle, target, value);
    });
  // The page travels in the upper half of the register number: page 2, register 5 becomes 0x20005.
  if (isQebfInternal(hw)) return OxlReadPhyRegister16(handle, reg | (page << 16), value);
  return _OxlGenericReadPhyRegister16Ex(handle, page, reg, value);
}

OXL_STATUS _OxlGxmWritePhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const gxn_hw& hw = *_OxlGxmHw(handle);
  // The shared path takes a pointer for both directions. On a write it only reads through it, so
  // the address of the local copy is enough.
  if (isWakeupPage(hw, page)) return wakeupPageAccess(handle, page, reg, &value, false);
  if (isPagedM88(hw))
    return m88PagedAccess(handle, page, reg, [&](OXL_REGISTER target) {
      return OxlWritePhyRegister16(handle, target, value);
    });
  if (isQebfInternal(hw)) return OxlWritePhyRegister16(handle, reg | (page << 16), value);
  return _OxlGenericWritePhyRegister16Ex(handle, page, reg, value);
}

// Turns a value written to or read from a page register into the page it selects. FALSE means that
// reg is not a page register on this PHY, and *value is then unchanged. The m88 branch goes by
// type alone, without the id list isPagedM88 uses.
BOOLEAN _OxlGxmExtractPhyPage(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT16* value) {
  if (!OXL_IS_HANDLE_VALID(handle) || value == nullptr) return FALSE;
  const gxn_phy_type type = _OxlGxmHw(handle)->phy.type;
  if (type == gxn_phy_m88) {
    if (reg == kM88PageRegister) {
      *value &= 0xFF;
      return TRUE;
    }
    if (reg == kM88HighPageRegister) {
      *value &= 0x3F;
      return TRUE;
    }
    return FALSE;
  }
  // A qebf page register holds the page number itself, so the value needs no change.
  if (type == gxn_phy_qebf) return reg == kQebfPageRegister ? TRUE : FALSE;
  // For the other types register 31 keeps the page above five low bits, so 0x6400 >> 5 gives page
  // 800.
  if (reg != kGenericPageRegister) return FALSE;
  *value = static_cast<UINT16>(*value >> 5);
  return TRUE;
}

// Opens the wake-up memory by setting bit 2 on page 769, gives the address and moves one word on
// page 800 or 801, then puts page 769 back. Each step runs only if the one before it succeeded.
int32_t _OxlGxmAccessPhyWakeupRegMemory(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* data, BOOLEAN read,
                                        BOOLEAN manageabilityPage) {
  gxn_hw* hw = _OxlGxmHw(handle);
  // The PHY stays acquired until the release at the end, because the steps depend on the page
  // selected by earlier ones and another user's page change would misdirect them.
  int32_t result = gxn_acquire_phy(hw);
  if (result != GXN_SUCCESS) {
    OxlMaskedDebugPrint(kDebugWakeup, "Couldnt acquire PHY\n");
    return result;
  }
  // The accesses below go to PHY address 1, and the stored address stays 1 after the call.
  hw->phy.addr = 1;
  // Keeps the enable register as it was found, for the last step to write back.
  UINT16 enable = 0;
  result = gxn_write_phy_reg_mdic(hw, kPageSelect, kPortControlPage);
  if (result == GXN_SUCCESS)
    result = wakeupStep(gxn_read_phy_reg_mdic(hw, kWakeupEnableRegister, &enable), "Couldnt read PHY page 769\n");
  // Clearing and enabling are two writes. If the register held 0x0031, this one writes 0x0001, the
  // next 0x0005, and the closing step returns 0x0031.
  if (result == GXN_SUCCESS)
    result = wakeupStep(gxn_write_phy_reg_mdic(hw, kWakeupEnableRegister, static_cast<UINT16>(enable & ~kWakeupClear)),
                        "Couldnt clear PHY page 769 bit 4\n");
  if (result == GXN_SUCCESS)
    result = wakeupStep(gxn_write_phy_reg_mdic(hw, kWakeupEnableRegister,
                                               static_cast<UINT16>((enable & ~kWakeupClear) | kWakeupEnable)),
                        "Couldnt write PHY page 769 bit 2\n");
  if (result == GXN_SUCCESS)
    result = gxn_write_phy_reg_mdic(hw, kPageSelect, manageabilityPage ? kManageabilityPage : kWakeupPage);
  // Register 17 now takes the address, since the page has changed. Only the low 16 bits of the
  // offset are sent.
  if (result == GXN_SUCCESS)
    result = wakeupStep(gxn_write_phy_reg_mdic(hw, kWakeupAddressRegister, static_cast<UINT16>(offset)),
                        "Couldnt write address opcode to page 800\n");
  if (result == GXN_SUCCESS)
    result = wakeupStep(read ? gxn_read_phy_reg_mdic(hw, kWakeupDataRegister, data)
                             : gxn_write_phy_reg_mdic(hw, kWakeupDataRegister, *data),
                        "Couldnt read data value from page 800\n");
  // Page 769 has to be selected again first; on the wake-up page the restoring write to register
  // 17 would be taken as an address.
  if (result == GXN_SUCCESS) result = gxn_write_phy_reg_mdic(hw, kPageSelect, kPortControlPage);
  if (result == GXN_SUCCESS)
    result = wakeupStep(gxn_write_phy_reg_mdic(hw, kWakeupEnableRegister, enable), "Couldnt clear PHY page 769 bit 2\n");
  // Reached on each path after a successful acquire, whichever step failed.
  gxn_release_phy(hw);
  return result;
}

OXL_STATUS OxlGxmReadMphyRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // The mPHY goes straight to the layer, without the detection and control bits that phyAccess
  // adds for plain PHY registers.
  if (gxn_read_phy_reg_mphy(_OxlGxmHw(handle), reg, value) == GXN_SUCCESS) return OXL_SUCCESS;
  OxlMaskedDebugPrint(kDebugMphyRead, "Could not read mPHY data\n");
  return OxlCode(OXL_CODE_MPHY_READ_FAILED);
}

OXL_STATUS OxlGxmWriteMphyRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (gxn_write_phy_reg_mphy(_OxlGxmHw(handle), reg, value) == GXN_SUCCESS) return OXL_SUCCESS;
  OxlMaskedDebugPrint(kDebugMphyWrite, "Could not write mPHY data\n");
  return OxlCode(OXL_CODE_MPHY_WRITE_FAILED);
}

OXL_STATUS _OxlGxmSetMphySapisMode(OXL_ADAPTER_HANDLE handle) {
  // The steps go through the public forwarders and stop at the first failure, whose status is
  // returned; registers already written keep their new values. This mode value differs from the
  // one for GbE only in bit 16.
  OXL_STATUS status = OxlWriteMacRegister32(handle, kMphyMode, 0x00830000);
  if (status == OXL_SUCCESS) status = OxlWriteMphyRegister32(handle, 0x40000015, 0x13061A20);
  if (status == OXL_SUCCESS) status = OxlWriteMphyRegister32(handle, 0x40000024, 0x1E00001C);
  if (status == OXL_SUCCESS) status = OxlWriteMacRegister32(handle, kMphyControl, 0x50000000);
  return status;
}

OXL_STATUS _OxlGxmSetMphyGbeMode(OXL_ADAPTER_HANDLE handle) {
  OXL_STATUS status = OxlWriteMacRegister32(handle, kMphyMode, 0x00820000);
  if (status == OXL_SUCCESS) status = OxlWriteMphyRegister32(handle, 0x40000000, 0x000100C0);
  if (status == OXL_SUCCESS) status = OxlWriteMphyRegister32(handle, 0x4000000A, 0x00000800);
  if (status == OXL_SUCCESS) status = OxlWriteMphyRegister32(handle, 0x40000004, 0x00600060);
  return status;
}

OXL_STATUS _OxlGxmSetMphyLoopbackInSapisMode(OXL_ADAPTER_HANDLE handle) {
  // Loopback builds on the full SAPIS setup, so that must succeed first. The control value that
  // ended the setup is written again after register 4 has changed.
  OXL_STATUS status = OxlSetMphySapisMode(handle);
  if (status == OXL_SUCCESS) status = OxlWriteMphyRegister32(handle, 4, 0x00600770);
  if (status == OXL_SUCCESS) status = OxlWriteMacRegister32(handle, kMphyControl, 0x50000000);
  return status;
}

void _OxlGxmDetectPhy(OXL_ADAPTER_STRUCTURE* adapter) {
  gxn_hw* hw = _OxlGxmHw(adapter);
  // Both an id and a known type are needed to skip detection, so a half-filled record is detected
  // again. A failure is not returned; callers see it as an id that is still 0.
  if (hw->phy.id != 0 && hw->phy.type != gxn_phy_unknown) return;
  gxn_init_phy_params(hw);
}

// Succeeds even when no PHY was found, with *id then 0. A bad handle gives the bad-parameter
// status here, not the invalid-handle one.
OXL_STATUS OxlGxmGetPhyId(OXL_ADAPTER_HANDLE handle, UINT32* id) {
  if (!OXL_IS_HANDLE_VALID(handle) || id == nullptr) return OXL_BAD_PARAMETER;
  _OxlGxmDetectPhy(handle);
  *id = _OxlGxmHw(handle)->phy.id;
  return OXL_SUCCESS;
}

UINT32 OxlGxmGetPhyAddress(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return 0xFFFFFFFF;
  _OxlGxmDetectPhy(handle);
  const gxn_hw& hw = *_OxlGxmHw(handle);
  // An id of 0 means no PHY answered, so the stored address would mean nothing. The all-ones
  // result lies outside the valid 0 to 31 and cannot be mistaken for an address.
  return hw.phy.id != 0 ? hw.phy.addr : 0xFFFFFFFF;
}

OXL_STATUS _OxlGxmSetPhyAddress(OXL_ADAPTER_HANDLE handle, UINT32 address) {
  // PHY addresses on the management bus have five bits, hence the limit of 31. The call only
  // stores the number and does not touch the device.
  if (!OXL_IS_HANDLE_VALID(handle) || address > kLastPhyAddress) return OXL_BAD_PARAMETER;
  _OxlGxmHw(handle)->phy.addr = address;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmReadI2CEeprom8(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8* value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (value == nullptr) return OXL_BAD_PARAMETER;
  if (gxn_read_sfp_data_byte(_OxlGxmHw(handle), offset, value) == GXN_SUCCESS) return OXL_SUCCESS;
  return OxlCode(OXL_CODE_SFP_EEPROM_ACCESS_FAILED);
}

OXL_STATUS _OxlGxmWriteI2CEeprom8(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 value) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (gxn_write_sfp_data_byte(_OxlGxmHw(handle), offset, value) == GXN_SUCCESS) return OXL_SUCCESS;
  return OxlCode(OXL_CODE_SFP_EEPROM_ACCESS_FAILED);
}

void* OxlGxmGetRegisterSetAddress(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical) {
  // Cleared before the handle is checked, so the caller has a defined value even when the handle
  // is refused.
  if (physical != nullptr) *physical = 0;
  if (!OXL_IS_HANDLE_VALID(handle)) return nullptr;
  if (physical != nullptr) *physical = handle->HardwarePhysicalAddress;
  return handle->RegisterSet;
}

PORT_ADDR OxlGxmGetRegisterSetIoAddress(OXL_ADAPTER_HANDLE handle) {
  // Zero stands both for a bad handle and for an adapter without a port window, the same value
  // checkPortRegister tests for.
  if (!OXL_IS_HANDLE_VALID(handle)) return 0;
  return handle->HardwareIoAddress;
}

void _OxlGxmGetMemoryAddress(OXL_ADAPTER_STRUCTURE*, const OXL_DEVICE* device, void** mapped,
                             OXL_PHYSICAL_ADDRESS* physical) {
  *physical = OxlGetMemoryResource(device, 0, OXL_IO_TYPE_MEM);
  // A mapping the caller already holds is kept, not replaced; only the physical address is
  // refreshed.
  if (*physical == 0 || *mapped != nullptr) return;
  UINT32 length = kRegisterMapping;
  // Failure is reported through the null pointer alone, and the physical address stays set.
  if (OxlMmapAddress(mapped, *physical, &length) != OXL_SUCCESS) *mapped = nullptr;
}

void _OxlGxmGetIoAddress(OXL_ADAPTER_STRUCTURE*, const OXL_DEVICE* device, PORT_ADDR* port) {
  *port = static_cast<PORT_ADDR>(OxlGetMemoryResource(device, 0, OXL_IO_TYPE_IO));
}

void* _OxlGxmGetMsixAddress(OXL_ADAPTER_STRUCTURE* adapter, const OXL_DEVICE* device) {
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  // QOMD is admitted by name, the other types by their order from QEBA on. For the rest the stored
  // MSI-X addresses are left as they were.
  if (type != GXM_QOMD && type < GXM_QEBA) return nullptr;
  // Resource 2 is preferred, and resource 1 is tried only when it is absent.
  OXL_PHYSICAL_ADDRESS physical = OxlGetMemoryResource(device, 2, OXL_IO_TYPE_MEM);
  if (physical == 0) physical = OxlGetMemoryResource(device, 1, OXL_IO_TYPE_MEM);
  if (physical == 0) return nullptr;
  // Stored before the mapping is tried, so the physical address is known even if the mapping
  // fails.
  adapter->MsixPhysicalAddress = physical;
  UINT32 length = kMsixMapping;
  void* mapped = nullptr;
  if (OxlMmapAddress(&mapped, physical, &length) != OXL_SUCCESS) mapped = nullptr;
  // A failed mapping stores null, which makes the MSI-X read and write above do nothing.
  adapter->MsixAddress = mapped;
  return mapped;
}
