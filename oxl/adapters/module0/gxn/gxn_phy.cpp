/*
 * Reaches PHY, interconnect and SFP registers through a few MAC registers, one hardware command at
 * a time. The public routines hand over to one helper per access scheme, and a read flag gives the
 * direction, so a read and a write share one sequence. The PHY helpers take the semaphore unless
 * told it is held, write a page-select register where the scheme has one, then run the data cycle
 * through mdicCycle. hw->phy.addr is shared state that several helpers overwrite and leave
 * changed, so a sequence that relies on it or on a selected page must hold the semaphore
 * throughout.
 */
#include "oxl/adapters/module0/gxn/gxn_phy.h"

#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/os/oxl_debug.h"

namespace {

// MDIC: data 0-15, register 16-20, PHY address 21-25, opcodes 26/27, ready
// 28, error 30.
struct Mdic {
  UINT32 raw;
  static constexpr UINT32 kWrite = 0x04000000;
  static constexpr UINT32 kRead = 0x08000000;
  // Fields are combined unmasked, so phy and reg must each fit five bits. PHY 1, register 31, a
  // write of 0x6400 gives 0x00200000 | 0x001F0000 | 0x04000000 | 0x6400 = 0x043F6400.
  static constexpr Mdic command(UINT32 phy, UINT32 reg, UINT32 opcode, UINT16 data) {
    return {(phy << 21) | (reg << 16) | opcode | data};
  }
  constexpr UINT16 data() const { return static_cast<UINT16>(raw); }
  constexpr UINT32 reg() const { return (raw >> 16) & 0x1F; }
  constexpr bool ready() const { return (raw & 0x10000000) != 0; }
  constexpr bool error() const { return (raw & 0x40000000) != 0; }
};
// 1920 polls of 50 us bound the wait for one cycle at about 96 ms.
constexpr UINT32 kMdicPolls = 1920;
constexpr UINT32 kMdicPollUs = 50;
constexpr UINT32 kSlowPhyRevision = 2;  // Qypc PHYs up to this PCI revision need 10 ms per cycle
constexpr UINT32 kSlowPhyDelayMs = 10;
constexpr UINT32 kQoxeCycleDelayUs = 100;

// I2CCMD: data 0-15, register 16-23 (an SFP offset from bit 16 up), PHY
// address 24-26, read opcode 27, ready 29, error 31.
struct I2cCmd {
  UINT32 raw;
  static constexpr UINT32 kRead = 0x08000000;
  constexpr bool ready() const { return (raw & 0x20000000) != 0; }
  constexpr bool error() const { return (raw & 0x80000000) != 0; }
  constexpr bool reading() const { return (raw & kRead) != 0; }
};
// 200 polls of 50 us give an I2C command about 10 ms.
constexpr UINT32 kI2cPolls = 200;
constexpr UINT32 kI2cPollUs = 50;
// The largest offset, 511, becomes 0x01FF0000 in I2CCMD, so its top bit falls on the lowest bit of
// the PHY address field.
constexpr UINT32 kSfpOffsetLimit = 512;
constexpr UINT32 kLastI2cPhyAddress = 7;

constexpr UINT16 swapBytes(UINT16 value) { return static_cast<UINT16>((value >> 8) | (value << 8)); }

// Page-select registers and the wake-up and port-control pages.
constexpr UINT32 kQygaPageSelect = 31;
constexpr UINT32 kQygcPageSelect = 22;
constexpr UINT32 kQyggPageSelect = 22;
constexpr UINT32 kPageShift = 5;
constexpr UINT32 kRegisterMask = 0x1F;
// The Qyga, Qygc, Qygc2 and Qygd helpers access registers 0-15 without a page-select write; from
// 16 up the selected page matters.
constexpr UINT32 kLastUnpagedRegister = 15;
constexpr UINT32 kWakeupPage = 800;
constexpr UINT32 kPortControlPage = 769;
constexpr UINT32 kHighPages = 768;
constexpr UINT16 kPortControlPageSelect = kPortControlPage << kPageShift;  // 0x6020
constexpr UINT16 kWakeupPageSelect = kWakeupPage << kPageShift;            // 0x6400
constexpr UINT32 kWakeupControl = 17;  // on page 769: bit 2 enables, bits 4-5 cleared meanwhile
constexpr UINT16 kWakeupEnable = 0x0004;
constexpr UINT16 kWakeupClear = 0x0030;
constexpr UINT32 kWakeupAddressOpcode = 17;
constexpr UINT32 kWakeupDataOpcode = 18;
constexpr UINT32 kGigDisableRegister = 0x00F10;
constexpr UINT32 kGigDisabled = 0x40;
constexpr UINT32 kDebugAddressPort = 16;
constexpr UINT32 kDebugDataPort = 17;
constexpr UINT32 kQypdDebugAddressPort = 29;
constexpr UINT32 kQypdDebugDataPort = 30;
constexpr UINT32 kDebugAddressMask = 0x3F;
// Only the low six bits reach the address port, so 67 & 0x3F selects debug register 3.
constexpr UINT32 kQypdPowerDownDebugRegister = 67;
constexpr UINT16 kQypdPowerDownValue = 0x7EFF;
constexpr UINT16 kPowerDown = 0x0800;

// Interconnect control: data 0-15, offset 16-20, read enable 21.
constexpr UINT32 kQyghReadEnable = 0x00200000;
constexpr UINT32 kQyghSettleUs = 2;

// mPHY control: address 0-15, busy 16, unlock 30, locked 31.
constexpr UINT32 kMphyBusy = 0x00010000;
constexpr UINT32 kMphyUnlock = 0x40000000;
constexpr UINT32 kMphyLocked = 0x80000000;
constexpr UINT32 kMphyRetryUs = 20;

// The wake-up page's full register number: bits 0-4, then bits 21 up above them.
constexpr UINT16 fullRegister(UINT32 offset) {
  // Offset 0x00606402 has 2 in bits 0-4 and 3 from bit 21 up, which gives 0x02 | 0x60 = 0x62;
  // pageOf finds page 800 in the same offset.
  return static_cast<UINT16>((offset & kRegisterMask) | ((offset >> 21) << kPageShift));
}
// The mask removes the register bits from 21 up, which the shift alone would leave in the page
// number.
constexpr UINT32 pageOf(UINT32 offset) { return (offset >> kPageShift) & 0xFFFF; }

// One MDIC cycle; `data` carries the value in and, on a read, out.
int32_t mdicCycle(gxn_hw* hw, UINT32 offset, UINT16* data, bool read, const char* caller) {
  // The offset must be 0-31: higher bits would run into the PHY address field, and the five-bit
  // register number read back could not match. A write leaves *data untouched.
  const UINT32 opcode = read ? Mdic::kRead : Mdic::kWrite;
  gxn_write_reg(hw, GXN_MDIC, Mdic::command(hw->phy.addr, offset, opcode, read ? 0 : *data).raw);
  // This wait comes before the first poll, so it adds to the polling budget instead of using it
  // up.
  if (hw->phy.type == gxn_phy_qypc && hw->revision_id <= kSlowPhyRevision) gxn_msec_delay(kSlowPhyDelayMs);
  Mdic mdic{0};
  UINT32 polls = 0;
  // Each poll delays before it looks. A ready on the last poll breaks out with polls at 1919, so a
  // count of kMdicPolls can only mean a timeout.
  for (; polls < kMdicPolls; ++polls) {
    gxn_usec_delay(kMdicPollUs);
    mdic.raw = gxn_read_reg(hw, GXN_MDIC);
    if (mdic.ready()) break;
  }
  if (polls == kMdicPolls) {
    OxlMaskedDebugPrint(GXN_DEBUG, read ? "%s: MDI Read did not complete\n" : "%s: MDI Write did not complete\n",
                        caller);
    return GXN_ERR_PHY;
  }
  if (mdic.error()) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: MDI Error\n", caller);
    return GXN_ERR_PHY;
  }
  // A different register number means the word may belong to another cycle, so its data must not
  // be handed out.
  if (mdic.reg() != offset) {
    OxlMaskedDebugPrint(GXN_DEBUG,
                        read ? "%s: MDI Read offset error - requested %d, returned %d\n"
                             : "%s: MDI Write offset error - requested %d, returned %d\n",
                        caller, static_cast<int>(offset), static_cast<int>(mdic.reg()));
    return GXN_ERR_PHY;
  }
  if (read) *data = mdic.data();
  // On this MAC the pause spaces out back-to-back cycles, such as a page select and the access
  // that follows it.
  if (hw->mac.type == gxn_qoxe) gxn_usec_delay(kQoxeCycleDelayUs);
  return GXN_SUCCESS;
}

// Going through the public routine traces each cycle of a page sequence; the messages of mdicCycle
// then name that routine, not the paged one.
int32_t mdicRead(gxn_hw* hw, UINT32 offset, UINT16* data) { return gxn_read_phy_reg_mdic(hw, offset, data); }
int32_t mdicWrite(gxn_hw* hw, UINT32 offset, UINT16 data) { return gxn_write_phy_reg_mdic(hw, offset, data); }
int32_t mdicAccess(gxn_hw* hw, UINT32 offset, UINT16* data, bool read) {
  return read ? mdicRead(hw, offset, data) : mdicWrite(hw, offset, *data);
}

// The PHY semaphore of the routines that must have one: with no acquire
// operation installed they stop at once with 0 (`present` false).
int32_t acquireRequired(gxn_hw* hw, bool* present) {
  *present = hw->phy.ops.acquire != nullptr;
  // Callers must test `present` as well as the result, because GXN_SUCCESS alone does not show
  // that anything was taken.
  return *present ? hw->phy.ops.acquire(hw) : GXN_SUCCESS;
}

// The semaphore of the routines that run unguarded when no acquire
// operation is installed; only what was taken is given back.
class PhySemaphore {
 public:
  // There is no destructor: once take() has succeeded, each way out must call give(), or the
  // semaphore stays held.
  explicit PhySemaphore(gxn_hw* hw) : hw_(hw) {}
  int32_t take() {
    if (hw_->phy.ops.acquire == nullptr) return GXN_SUCCESS;
    const int32_t result = hw_->phy.ops.acquire(hw_);
    // Stays false without an acquire operation and after a failed one, so give() then releases
    // nothing.
    held_ = result == GXN_SUCCESS;
    return result;
  }
  void give() {
    if (held_ && hw_->phy.ops.release != nullptr) hw_->phy.ops.release(hw_);
    held_ = false;
  }

 private:
  gxn_hw* hw_;
  bool held_ = false;
};

// For paths where acquireRequired took the semaphore; unlike PhySemaphore, this keeps no record of
// whether it is held.
void releaseTaken(gxn_hw* hw) {
  if (hw->phy.ops.release != nullptr) hw->phy.ops.release(hw);
}

int32_t m88Access(gxn_hw* hw, UINT32 offset, UINT16* data, bool read) {
  bool present = false;
  int32_t result = acquireRequired(hw, &present);
  if (!present || result != GXN_SUCCESS) return result;
  // Offset bits above 4 are dropped, not used as a page: 0x31 accesses register 17. The release
  // below runs even if the cycle failed.
  result = mdicAccess(hw, offset & kRegisterMask, data, read);
  releaseTaken(hw);
  return result;
}

int32_t qygaAccess(gxn_hw* hw, UINT32 offset, UINT16* data, bool read, bool locked) {
  if (!locked) {
    bool present = false;
    int32_t result = acquireRequired(hw, &present);
    if (!present || result != GXN_SUCCESS) return result;
  }
  int32_t result = GXN_SUCCESS;
  // The low five bits stay in the value written: offset 0x6031 puts 0x6031 into register 31, then
  // accesses register 17. If the select fails, the access is skipped, as it would land on the page
  // selected before. phy.addr is used as the caller left it.
  if (offset > kLastUnpagedRegister) result = mdicWrite(hw, kQygaPageSelect, static_cast<UINT16>(offset));
  if (result == GXN_SUCCESS) result = mdicAccess(hw, offset & kRegisterMask, data, read);
  if (!locked) releaseTaken(hw);
  return result;
}

int32_t qygcAccess(gxn_hw* hw, UINT32 offset, UINT16* data, bool read) {
  PhySemaphore semaphore(hw);
  int32_t result = semaphore.take();
  if (result != GXN_SUCCESS) return result;
  const UINT32 page = offset >> kPageShift;
  // This branch leaves phy.addr alone, because the enable step of the wake-up routine sets it to
  // 1.
  if (page == kWakeupPage) {
    result = gxn_access_phy_wakeup_reg_qygc(hw, offset, data, read, false);
  } else {
    // The whole offset is passed as the register, so here the tests for registers 25 and 31 match
    // on page 0 only.
    hw->phy.addr = gxn_get_phy_addr_for_qygc_page(page, offset);
    // Address 1 takes the page still shifted, in register 31; address 2 takes the bare page
    // number, in register 22. Offset 0x6031 (page 769) writes 0x6020 at address 1, while 0x0034
    // (page 1, register 20) writes 1 at address 2.
    if (offset > kLastUnpagedRegister)
      result = hw->phy.addr == 1 ? mdicWrite(hw, kQygaPageSelect, static_cast<UINT16>(offset & ~kRegisterMask))
                                 : mdicWrite(hw, kQygcPageSelect, static_cast<UINT16>(page));
    if (result == GXN_SUCCESS) result = mdicAccess(hw, offset & kRegisterMask, data, read);
  }
  semaphore.give();
  return result;
}

int32_t qygc2Access(gxn_hw* hw, UINT32 offset, UINT16* data, bool read) {
  PhySemaphore semaphore(hw);
  int32_t result = semaphore.take();
  if (result != GXN_SUCCESS) return result;
  if (pageOf(offset) == kWakeupPage) {
    result = gxn_access_phy_wakeup_reg_qygc(hw, offset, data, read, false);
  } else {
    // Unlike qygcAccess, this variant stays at address 1 for all pages and selects them with the
    // bare page number. The 16-bit cast below drops the offset bits from 21 up, as pageOf does.
    hw->phy.addr = 1;
    if (offset > kLastUnpagedRegister)
      result = mdicWrite(hw, kQygcPageSelect, static_cast<UINT16>(offset >> kPageShift));
    if (result == GXN_SUCCESS) result = mdicAccess(hw, offset & kRegisterMask, data, read);
  }
  semaphore.give();
  return result;
}

int32_t qygdAccess(gxn_hw* hw, UINT32 offset, UINT16* data, bool read, bool locked, bool page_set,
                   const char* caller) {
  // `locked` says that the caller holds the semaphore, `page_set` that it has also selected the
  // page. The offset must carry the page even then, since the page picks the PHY address and the
  // branch; pages 1-767 use the debug ports either way.
  UINT32 page = pageOf(offset);
  hw->phy.addr = gxn_get_phy_addr_for_qygd_page(page);
  // Kept because gxn_set_page_qyga forces phy.addr to 1, while an access to page 0 has to run at
  // address 2.
  const UINT32 address = hw->phy.addr;
  PhySemaphore semaphore(hw);
  if (!locked) {
    int32_t result = semaphore.take();
    if (result != GXN_SUCCESS) return result;
  }
  int32_t result = GXN_SUCCESS;
  if (page == kWakeupPage) {
    result = gxn_access_phy_wakeup_reg_qygc(hw, offset, data, read, page_set);
  } else if (page > 0 && page < kHighPages) {
    result = gxn_access_phy_debug_regs_qygd(hw, offset, data, read);
  } else {
    const UINT16 reg = fullRegister(offset);
    if (!page_set) {
      // Page 768 in an offset stands for page 0 at address 1; page 0 in an offset means address 2.
      // The address was chosen above, before this change.
      if (page == kHighPages) page = 0;
      // The Qypd PHY needs its power-down prepared before register 0 takes bit 11.
      if (!read && hw->phy.type == gxn_phy_qypd && hw->phy.revision != 0 && hw->phy.addr == 2 &&
          (reg & kRegisterMask) == 0 && (*data & kPowerDown) != 0) {
        // Only page 0 gets here, as address 2 rules out pages from 768 and the debug branch took
        // 1-767. If this write fails, the power-down write is not attempted.
        UINT16 value = kQypdPowerDownValue;
        result = gxn_access_phy_debug_regs_qygd(hw, kQypdPowerDownDebugRegister, &value, false);
      }
      // reg is the full number, so bits from 21 up force a page select even when the low five bits
      // are below 16. Offset 0x6031 selects 0x6020, then accesses register 17.
      if (result == GXN_SUCCESS && reg > kLastUnpagedRegister) {
        result = gxn_set_page_qyga(hw, static_cast<UINT16>(page << kPageShift));
        hw->phy.addr = address;
      }
    }
    if (result == GXN_SUCCESS) {
      OxlMaskedDebugPrint(GXN_DEBUG,
                          read ? "%s: reading PHY page %d (or 0x%x shifted) reg 0x%x\n"
                               : "%s: writing PHY page %d (or 0x%x shifted) reg 0x%x\n",
                          caller, static_cast<int>(page), page << kPageShift, static_cast<unsigned>(reg));
      result = mdicAccess(hw, reg & kRegisterMask, data, read);
    }
  }
  semaphore.give();
  return result;
}

int32_t qyggAccess(gxn_hw* hw, UINT32 offset, UINT16* data, bool read) {
  PhySemaphore semaphore(hw);
  int32_t result = semaphore.take();
  if (result != GXN_SUCCESS) return result;
  // The page is written before each access, even for registers 0-15: offset 0x00020010 puts 2 into
  // register 22, then accesses register 16. The low half is passed on unmasked, so it must be 0-31
  // for mdicCycle to accept it.
  result = mdicWrite(hw, kQyggPageSelect, static_cast<UINT16>(offset >> 16));
  if (result == GXN_SUCCESS) result = mdicAccess(hw, offset & 0xFFFF, data, read);
  semaphore.give();
  return result;
}

int32_t qyghAccess(gxn_hw* hw, UINT32 offset, UINT16* data, bool read, bool locked) {
  if (!locked) {
    bool present = false;
    int32_t result = acquireRequired(hw, &present);
    if (!present || result != GXN_SUCCESS) return result;
  }
  // Register 17 becomes 0x00110000, and a read adds bit 21 for 0x00310000.
  const UINT32 field = (offset & kRegisterMask) << 16;
  gxn_write_reg(hw, GXN_QYGH_CONTROL, read ? field | kQyghReadEnable : field | *data);
  // The flush comes first so that the 2 us count from the write reaching the device. No ready bit
  // is polled, so this delay alone separates the command from reading its data.
  gxn_write_flush(hw);
  gxn_usec_delay(kQyghSettleUs);
  if (read) *data = static_cast<UINT16>(gxn_read_reg(hw, GXN_QYGH_CONTROL));
  if (!locked) releaseTaken(hw);
  return GXN_SUCCESS;
}

// One mPHY window access; `data` carries the value in and, on a read, out.
int32_t mphyAccess(gxn_hw* hw, UINT32 address, UINT32* data, bool read) {
  // Busy is checked again between the steps, because a control write may still be in progress when
  // the next one is due.
  if (!gxn_is_mphy_ready(hw)) return GXN_ERR_PHY;
  UINT32 control = gxn_read_reg(hw, GXN_MPHY_CONTROL);
  const bool locked = (control & kMphyLocked) != 0;
  if (locked) {
    if (!gxn_is_mphy_ready(hw)) return GXN_ERR_PHY;
    control |= kMphyUnlock;
    gxn_write_reg(hw, GXN_MPHY_CONTROL, control);
  }
  if (!gxn_is_mphy_ready(hw)) return GXN_ERR_PHY;
  gxn_write_reg(hw, GXN_MPHY_CONTROL, control | (address & 0xFFFF));
  if (!gxn_is_mphy_ready(hw)) return GXN_ERR_PHY;
  if (read)
    *data = gxn_read_reg(hw, GXN_MPHY_DATA);
  else
    gxn_write_reg(hw, GXN_MPHY_DATA, *data);
  if (locked && !gxn_is_mphy_ready(hw)) return GXN_ERR_PHY;
  // Written even if the window was found unlocked. It sets the lock bit and zeroes the rest of the
  // control register.
  gxn_write_reg(hw, GXN_MPHY_CONTROL, kMphyLocked);
  return GXN_SUCCESS;
}

// Waits for I2CCMD's ready bit: the last value read, or none after 200 polls.
bool i2cWait(gxn_hw* hw, I2cCmd* cmd) {
  // After a timeout cmd holds the last value that was not ready, so i2cFinish tests the ready flag
  // before it looks at the error bit.
  for (UINT32 polls = 0; polls < kI2cPolls; ++polls) {
    gxn_usec_delay(kI2cPollUs);
    cmd->raw = gxn_read_reg(hw, GXN_I2CCMD);
    if (cmd->ready()) return true;
  }
  return false;
}

int32_t i2cFinish(const I2cCmd& cmd, bool ready, bool read, const char* caller) {
  if (!ready) {
    OxlMaskedDebugPrint(GXN_DEBUG, read ? "%s: I2CCMD Read did not complete\n" : "%s: I2CCMD Write did not complete\n",
                        caller);
    return GXN_ERR_PHY;
  }
  if (cmd.error()) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: I2CCMD Error bit set\n", caller);
    return GXN_ERR_PHY;
  }
  return GXN_SUCCESS;
}

bool sfpOffsetFits(UINT16 offset, const char* caller) {
  if (offset < kSfpOffsetLimit) return true;
  OxlMaskedDebugPrint(GXN_DEBUG, "%s: I2CCMD command address exceeds upper limit\n", caller);
  return false;
}

}  // namespace

int32_t gxn_read_phy_reg_mdic(gxn_hw* hw, UINT32 offset, UINT16* data) {
  gxn_trace_entry(__func__);
  return mdicCycle(hw, offset, data, true, __func__);
}

int32_t gxn_write_phy_reg_mdic(gxn_hw* hw, UINT32 offset, UINT16 data) {
  gxn_trace_entry(__func__);
  // Passing the address of the by-value parameter lets both directions share one helper; on a
  // write nothing is stored through it.
  return mdicCycle(hw, offset, &data, false, __func__);
}

int32_t gxn_read_phy_reg_m88(gxn_hw* hw, UINT32 offset, UINT16* data) {
  gxn_trace_entry(__func__);
  return m88Access(hw, offset, data, true);
}

int32_t gxn_write_phy_reg_m88(gxn_hw* hw, UINT32 offset, UINT16 data) {
  gxn_trace_entry(__func__);
  return m88Access(hw, offset, &data, false);
}

int32_t __gxn_read_phy_reg_qyga(gxn_hw* hw, UINT32 offset, UINT16* data, bool locked) {
  gxn_trace_entry(__func__);
  return qygaAccess(hw, offset, data, true, locked);
}

int32_t __gxn_write_phy_reg_qyga(gxn_hw* hw, UINT32 offset, UINT16 data, bool locked) {
  gxn_trace_entry(__func__);
  return qygaAccess(hw, offset, &data, false, locked);
}

int32_t gxn_read_phy_reg_qyga(gxn_hw* hw, UINT32 offset, UINT16* data) {
  return __gxn_read_phy_reg_qyga(hw, offset, data, false);
}
int32_t gxn_write_phy_reg_qyga(gxn_hw* hw, UINT32 offset, UINT16 data) {
  return __gxn_write_phy_reg_qyga(hw, offset, data, false);
}
int32_t gxn_read_phy_reg_qyga_locked(gxn_hw* hw, UINT32 offset, UINT16* data) {
  return __gxn_read_phy_reg_qyga(hw, offset, data, true);
}
int32_t gxn_write_phy_reg_qyga_locked(gxn_hw* hw, UINT32 offset, UINT16 data) {
  return __gxn_write_phy_reg_qyga(hw, offset, data, true);
}

int32_t gxn_set_page_qyga(gxn_hw* hw, UINT16 page) {
  gxn_trace_entry(__func__);
  OxlMaskedDebugPrint(GXN_DEBUG, "%s: Setting page 0x%x\n", __func__, static_cast<unsigned>(page));
  // Page selection runs at address 1 whatever address was in use, and phy.addr stays 1 afterwards.
  // A caller bound for address 2 must set it again, as qygdAccess does.
  hw->phy.addr = 1;
  return mdicWrite(hw, kQygaPageSelect, page);
}

int32_t gxn_read_phy_reg_qygc(gxn_hw* hw, UINT32 offset, UINT16* data) {
  gxn_trace_entry(__func__);
  return qygcAccess(hw, offset, data, true);
}

int32_t gxn_write_phy_reg_qygc(gxn_hw* hw, UINT32 offset, UINT16 data) {
  gxn_trace_entry(__func__);
  return qygcAccess(hw, offset, &data, false);
}

int32_t gxn_read_phy_reg_qygc2(gxn_hw* hw, UINT32 offset, UINT16* data) {
  gxn_trace_entry(__func__);
  return qygc2Access(hw, offset, data, true);
}

int32_t gxn_write_phy_reg_qygc2(gxn_hw* hw, UINT32 offset, UINT16 data) {
  gxn_trace_entry(__func__);
  return qygc2Access(hw, offset, &data, false);
}

UINT32 gxn_get_phy_addr_for_qygc_page(UINT32 page, UINT32 reg) {
  // The conditional applies to the whole chain of tests. Page 767 gives 2 and page 768 gives 1; on
  // page 0, register 24 gives 2 and register 25 gives 1.
  return page >= kHighPages || (page == 0 && reg == 25) || reg == 31 ? 1 : 2;
}

int32_t gxn_enable_phy_wakeup_reg_access_qygc(gxn_hw* hw, UINT16* phy_reg) {
  gxn_trace_entry(__func__);
  if (phy_reg == nullptr) return GXN_ERR_PARAM;
  hw->phy.addr = 1;
  int32_t result = gxn_set_page_qyga(hw, kPortControlPageSelect);
  if (result != GXN_SUCCESS) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: Could not set Port Control page\n", __func__);
    return result;
  }
  // Saved before the change, so that the disable routine can put the whole register back.
  result = mdicRead(hw, kWakeupControl, phy_reg);
  if (result != GXN_SUCCESS) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: Could not read PHY register %d.%d\n", __func__,
                        static_cast<int>(kPortControlPage), static_cast<int>(kWakeupControl));
    return result;
  }
  // A saved 0x0031 is written as 0x0005, while *phy_reg keeps 0x0031 for the restore.
  result = mdicWrite(hw, kWakeupControl, static_cast<UINT16>((*phy_reg | kWakeupEnable) & ~kWakeupClear));
  if (result != GXN_SUCCESS) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: Could not write PHY register %d.%d\n", __func__,
                        static_cast<int>(kPortControlPage), static_cast<int>(kWakeupControl));
    return result;
  }
  // Ends at address 1 with page 800 selected, the state that the address and data opcodes need.
  return gxn_set_page_qyga(hw, kWakeupPageSelect);
}

int32_t gxn_disable_phy_wakeup_reg_access_qygc(gxn_hw* hw, UINT16* phy_reg) {
  gxn_trace_entry(__func__);
  if (phy_reg == nullptr) return GXN_ERR_PARAM;
  // *phy_reg must be the value stored by the enable routine. It is written back whole, so changes
  // made to the register in between are lost. Page 769 stays selected.
  int32_t result = gxn_set_page_qyga(hw, kPortControlPageSelect);
  if (result != GXN_SUCCESS) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: Could not set Port Control page\n", __func__);
    return result;
  }
  result = mdicWrite(hw, kWakeupControl, *phy_reg);
  if (result != GXN_SUCCESS)
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: Could not restore PHY register %d.%d\n", __func__,
                        static_cast<int>(kPortControlPage), static_cast<int>(kWakeupControl));
  return result;
}

int32_t gxn_access_phy_wakeup_reg_qygc(gxn_hw* hw, UINT32 offset, UINT16* data, bool read, bool page_set) {
  gxn_trace_entry(__func__);
  const UINT32 page = pageOf(offset);
  // This only logs; the access goes ahead even with gig enabled.
  if (hw->mac.type == gxn_qoxd && (gxn_read_reg(hw, kGigDisableRegister) & kGigDisabled) == 0)
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: Attempting to access page %d while gig enabled.\n", __func__,
                        static_cast<int>(page));
  UINT16 saved = 0;
  int32_t result = GXN_SUCCESS;
  // With page_set the caller has already run the enable routine and owes the matching disable
  // after its last access.
  if (!page_set) {
    result = gxn_enable_phy_wakeup_reg_access_qygc(hw, &saved);
    if (result != GXN_SUCCESS) {
      OxlMaskedDebugPrint(GXN_DEBUG, "%s: Could not enable PHY wakeup reg access\n", __func__);
      return result;
    }
  }
  const UINT16 reg = fullRegister(offset);
  OxlMaskedDebugPrint(GXN_DEBUG, "%s: Accessing PHY page %d reg 0x%x\n", __func__, static_cast<int>(page),
                      static_cast<unsigned>(reg));
  // Wake-up registers take two cycles: the number goes into register 17, then the data passes
  // through 18. The semaphore must cover both, or another access could change the number in
  // between.
  result = mdicWrite(hw, kWakeupAddressOpcode, reg);
  if (result != GXN_SUCCESS) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: Could not write address opcode to page %d\n", __func__,
                        static_cast<int>(page));
    return result;
  }
  result = mdicAccess(hw, kWakeupDataOpcode, data, read);
  if (result != GXN_SUCCESS) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: Could not access PHY reg %d.%d\n", __func__, static_cast<int>(page),
                        static_cast<int>(reg));
    return result;
  }
  if (page_set) return GXN_SUCCESS;
  return gxn_disable_phy_wakeup_reg_access_qygc(hw, &saved);
}

int32_t __gxn_read_phy_reg_qygd(gxn_hw* hw, UINT32 offset, UINT16* data, bool locked, bool page_set) {
  gxn_trace_entry(__func__);
  // __func__ is handed down so that messages from the shared helper name the entry routine.
  return qygdAccess(hw, offset, data, true, locked, page_set, __func__);
}

int32_t __gxn_write_phy_reg_qygd(gxn_hw* hw, UINT32 offset, UINT16 data, bool locked, bool page_set) {
  gxn_trace_entry(__func__);
  return qygdAccess(hw, offset, &data, false, locked, page_set, __func__);
}

int32_t gxn_read_phy_reg_qygd(gxn_hw* hw, UINT32 offset, UINT16* data) {
  return __gxn_read_phy_reg_qygd(hw, offset, data, false, false);
}
int32_t gxn_write_phy_reg_qygd(gxn_hw* hw, UINT32 offset, UINT16 data) {
  return __gxn_write_phy_reg_qygd(hw, offset, data, false, false);
}
int32_t gxn_read_phy_reg_qygd_locked(gxn_hw* hw, UINT32 offset, UINT16* data) {
  return __gxn_read_phy_reg_qygd(hw, offset, data, true, false);
}
int32_t gxn_write_phy_reg_qygd_locked(gxn_hw* hw, UINT32 offset, UINT16 data) {
  return __gxn_write_phy_reg_qygd(hw, offset, data, true, false);
}
int32_t gxn_read_phy_reg_page_qygd(gxn_hw* hw, UINT32 offset, UINT16* data) {
  // page_set goes with locked, because a page selected earlier stays selected only while other
  // users are kept out.
  return __gxn_read_phy_reg_qygd(hw, offset, data, true, true);
}
int32_t gxn_write_phy_reg_page_qygd(gxn_hw* hw, UINT32 offset, UINT16 data) {
  return __gxn_write_phy_reg_qygd(hw, offset, data, true, true);
}

// Page 767 gives 2 and page 768 gives 1, so page 0 and the debug pages share address 2.
UINT32 gxn_get_phy_addr_for_qygd_page(UINT32 page) { return page < kHighPages ? 2 : 1; }

int32_t gxn_access_phy_debug_regs_qygd(gxn_hw* hw, UINT32 offset, UINT16* data, bool read) {
  gxn_trace_entry(__func__);
  const bool qypd = hw->phy.type == gxn_phy_qypd;
  const UINT32 addressPort = qypd ? kQypdDebugAddressPort : kDebugAddressPort;
  const UINT32 dataPort = qypd ? kQypdDebugDataPort : kDebugDataPort;
  // phy.addr stays 2 on return, whatever it was before.
  hw->phy.addr = 2;
  // Only six offset bits are kept, so offsets 3 and 67 name the same debug register. The data port
  // acts on the number written here, so no other debug access may come between the two cycles.
  int32_t result = mdicWrite(hw, addressPort, static_cast<UINT16>(offset & kDebugAddressMask));
  if (result != GXN_SUCCESS) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: Could not write the Address Offset port register\n", __func__);
    return result;
  }
  result = mdicAccess(hw, dataPort, data, read);
  if (result != GXN_SUCCESS) OxlMaskedDebugPrint(GXN_DEBUG, "%s: Could not access the Data port register\n", __func__);
  return result;
}

int32_t gxn_read_phy_reg_qygg(gxn_hw* hw, UINT32 offset, UINT16* data) {
  gxn_trace_entry(__func__);
  return qyggAccess(hw, offset, data, true);
}

int32_t gxn_write_phy_reg_qygg(gxn_hw* hw, UINT32 offset, UINT16 data) {
  gxn_trace_entry(__func__);
  return qyggAccess(hw, offset, &data, false);
}

int32_t __gxn_read_qygh_reg(gxn_hw* hw, UINT32 offset, UINT16* data, bool locked) {
  gxn_trace_entry(__func__);
  return qyghAccess(hw, offset, data, true, locked);
}

int32_t __gxn_write_qygh_reg(gxn_hw* hw, UINT32 offset, UINT16 data, bool locked) {
  gxn_trace_entry(__func__);
  return qyghAccess(hw, offset, &data, false, locked);
}

int32_t gxn_read_qygh_reg_generic(gxn_hw* hw, UINT32 offset, UINT16* data) {
  return __gxn_read_qygh_reg(hw, offset, data, false);
}
int32_t gxn_write_qygh_reg_generic(gxn_hw* hw, UINT32 offset, UINT16 data) {
  return __gxn_write_qygh_reg(hw, offset, data, false);
}
int32_t gxn_read_qygh_reg_locked(gxn_hw* hw, UINT32 offset, UINT16* data) {
  return __gxn_read_qygh_reg(hw, offset, data, true);
}
int32_t gxn_write_qygh_reg_locked(gxn_hw* hw, UINT32 offset, UINT16 data) {
  return __gxn_write_qygh_reg(hw, offset, data, true);
}

bool gxn_is_mphy_ready(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if ((gxn_read_reg(hw, GXN_MPHY_CONTROL) & kMphyBusy) == 0) return true;
  gxn_usec_delay(kMphyRetryUs);
  if ((gxn_read_reg(hw, GXN_MPHY_CONTROL) & kMphyBusy) == 0) return true;
  OxlMaskedDebugPrint(GXN_DEBUG, "%s: ERROR READING mPHY control register, phy is busy.\n", __func__);
  return false;
}

int32_t gxn_read_phy_reg_mphy(gxn_hw* hw, UINT32 address, UINT32* data) {
  gxn_trace_entry(__func__);
  return mphyAccess(hw, address, data, true);
}

int32_t gxn_write_phy_reg_mphy(gxn_hw* hw, UINT32 address, UINT32 data) {
  gxn_trace_entry(__func__);
  return mphyAccess(hw, address, &data, false);
}

int32_t gxn_read_phy_reg_i2c(gxn_hw* hw, UINT32 offset, UINT16* data) {
  gxn_trace_entry(__func__);
  // The offset must fit eight bits, since the PHY address starts at bit 24. Register 5 at address
  // 1 gives 0x09050000.
  gxn_write_reg(hw, GXN_I2CCMD, (offset << 16) | (hw->phy.addr << 24) | I2cCmd::kRead);
  I2cCmd cmd{0};
  const bool ready = i2cWait(hw, &cmd);
  int32_t result = i2cFinish(cmd, ready, true, __func__);
  // The two bytes sit in I2CCMD in reverse order: 0x3412 there is returned as 0x1234.
  if (result == GXN_SUCCESS) *data = swapBytes(static_cast<UINT16>(cmd.raw));
  return result;
}

int32_t gxn_write_phy_reg_i2c(gxn_hw* hw, UINT32 offset, UINT16 data) {
  gxn_trace_entry(__func__);
  // Checked before any register is touched. Address 8 shifted to bit 24 would set bit 27, the read
  // opcode, and turn the write into a read.
  if (hw->phy.addr == 0 || hw->phy.addr > kLastI2cPhyAddress) {
    OxlMaskedDebugPrint(GXN_DEBUG, "%s: PHY I2C Address %d is out of range.\n", __func__,
                        static_cast<int>(hw->phy.addr));
    return GXN_ERR_CONFIG;
  }
  gxn_write_reg(hw, GXN_I2CCMD, (offset << 16) | (hw->phy.addr << 24) | swapBytes(data));
  I2cCmd cmd{0};
  const bool ready = i2cWait(hw, &cmd);
  return i2cFinish(cmd, ready, false, __func__);
}

int32_t gxn_read_sfp_data_byte(gxn_hw* hw, UINT16 offset, UINT8* data) {
  gxn_trace_entry(__func__);
  if (!sfpOffsetFits(offset, __func__)) return GXN_ERR_PHY;
  // The offset alone addresses the byte; phy.addr plays no part in the SFP routines.
  gxn_write_reg(hw, GXN_I2CCMD, (static_cast<UINT32>(offset) << 16) | I2cCmd::kRead);
  I2cCmd cmd{0};
  const bool ready = i2cWait(hw, &cmd);
  int32_t result = i2cFinish(cmd, ready, true, __func__);
  // The low byte belongs to the offset asked for; the high byte is the neighbour that
  // gxn_write_sfp_data_byte preserves.
  if (result == GXN_SUCCESS) *data = static_cast<UINT8>(cmd.raw);
  return result;
}

int32_t gxn_write_sfp_data_byte(gxn_hw* hw, UINT16 offset, UINT8 data) {
  gxn_trace_entry(__func__);
  if (!sfpOffsetFits(offset, __func__)) return GXN_ERR_PHY;
  const UINT32 address = static_cast<UINT32>(offset) << 16;
  // The command transfers a 16-bit word, so changing one byte starts with a read to learn the
  // other.
  gxn_write_reg(hw, GXN_I2CCMD, address | I2cCmd::kRead);
  // One budget of polls for the read and the write it turns into.
  I2cCmd cmd{0};
  bool ended = false;
  for (UINT32 polls = 0; polls < kI2cPolls && !ended; ++polls) {
    gxn_usec_delay(kI2cPollUs);
    cmd.raw = gxn_read_reg(hw, GXN_I2CCMD);
    // In a ready command the opcode bit tells the phases apart: set means the read is done and the
    // write can be issued, clear means the write has finished. With 0xAB12 read and data 0x34,
    // 0xAB34 is written back.
    if (!cmd.ready()) continue;
    // A failed read has no neighbour byte to write back: writing would
    // overwrite it with whatever the failed word holds.
    if (!cmd.reading() || cmd.error())
      ended = true;
    else
      gxn_write_reg(hw, GXN_I2CCMD, address | (cmd.raw & 0xFF00) | data);
  }
  // `ended` stays false if the budget runs out in either phase, so a timeout does not tell whether
  // the write was issued.
  return i2cFinish(cmd, ended, false, __func__);
}
