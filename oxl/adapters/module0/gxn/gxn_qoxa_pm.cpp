// The chipset LAN's power and link-time adjustments: EEE, K1 and its
// workarounds, the OBFF timer and LTR, LPLU, the first generation's
// power-down and downshift workarounds, the lock-loss flag, suspend; the
// receive addresses with their CRCs and their copy into the PHY, the
// jumbo-frame workaround, the firmware-aware receive-address writes and
// the counters.
#include <algorithm>
#include <iterator>

#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/adapters/module0/gxn/gxn_qoxa.h"
#include "oxl/adapters/module0/gxn/gxn_qoxa_internal.h"

namespace {

// Tunes the PHY and MAC for link changes, low power and suspend, and keeps receive addresses in
// step between MAC and PHY. The entry points are mostly independent, and many return success
// untouched when the MAC or PHY type does not match. They share state in the family's device data:
// the EEE routine stores the partner's ability, which suspend later reads. PHY accessors with a
// locked suffix need phy.ops.acquire first, while the plain ones are called without it. Receive
// addresses are read back from the MAC registers when the jumbo workaround needs their CRCs and
// PHY copies.
constexpr UINT32 kLpiControl = gxn_phy_reg(772, 20);
constexpr UINT32 kK1Config = 7;  // interconnect register
// While this bit is clear, suspend makes three more PHY changes.
constexpr UINT32 kFwsmFirmwareValid = 1u << 15;
constexpr UINT32 kObffControl = 0x000F0;
constexpr UINT32 kObffHighWater = 0x000F4;
constexpr UINT32 kLtrValue = 0x000F8;
constexpr UINT32 kQoxfK1Register = 0x00010;
constexpr UINT32 kJumboControl = 0x05F04;
constexpr UINT32 kPacketBufferAllocation = 0x01000;

gxn_dev_spec_qoxa& familyState(gxn_hw* hw) { return hw->dev_spec.qoxa; }
bool isType(const gxn_hw* hw, gxn_mac_type type) { return hw->mac.type == type; }
// Picks by device ID, not by MAC type, the parts whose bit 8 of kQoxfK1Register must be dropped
// before suspend.
bool qoxfK1Clock(const gxn_hw* hw) {
  return std::find(std::begin(GXN_QOXF_K1_CLOCK_DEVICE_IDS), std::end(GXN_QOXF_K1_CLOCK_DEVICE_IDS),
                   hw->device_id) != std::end(GXN_QOXF_K1_CLOCK_DEVICE_IDS);
}

// The table has a gap after entry 15: that entry is at 0x05478, and entry 16 follows at 0x054E0
// instead of 0x05480.
UINT32 receiveAddressLow(UINT32 i) { return i < 16 ? 0x05400 + 8 * i : 0x05460 + 8 * i; }
UINT32 receiveAddressHigh(UINT32 i) { return receiveAddressLow(i) + 4; }

// A PHY register read, changed and written with the plain accessors; a
// failure of either ends the caller's sequence.
int32_t changePhy(gxn_hw* hw, UINT32 reg, UINT16 keep, UINT16 set) {
  UINT16 value = 0;
  const int32_t ret = hw->phy.ops.read_reg(hw, reg, &value);
  if (ret != GXN_SUCCESS) return ret;
  // keep names the bits that survive, and set is added after the mask. With keep 0xF0FF and set
  // 0x0B00, 0x1234 becomes 0x1B34.
  return hw->phy.ops.write_reg(hw, reg, static_cast<UINT16>((value & keep) | set));
}

// Same keep and set rule as changePhy, for registers behind the qygh accessors.
int32_t changeQygh(gxn_hw* hw, UINT32 reg, UINT16 keep, UINT16 set) {
  UINT16 value = 0;
  const int32_t ret = gxn_read_qygh_reg_generic(hw, reg, &value);
  if (ret != GXN_SUCCESS) return ret;
  return gxn_write_qygh_reg_generic(hw, reg, static_cast<UINT16>((value & keep) | set));
}

// The mask again names the bits to keep, so 0xFFFFFFFF means that bits are only added.
void changeMac(gxn_hw* hw, UINT32 reg, UINT32 keep, UINT32 set) {
  gxn_write_reg(hw, reg, (gxn_read_reg(hw, reg) & keep) | set);
}

// The address register pair of a six-byte address, valid bit 31 set when
// any byte is non-zero.
void addressPair(const UINT8* addr, UINT32* low, UINT32* high) {
  *low = addr[0] | addr[1] << 8 | addr[2] << 16 | static_cast<UINT32>(addr[3]) << 24;
  *high = addr[4] | addr[5] << 8;
  // An all-zero address leaves both words zero, which marks the entry unused. Bytes 00 11 22 33 44
  // 55 give low 0x33221100 and high 0x80005544.
  if (*low != 0 || *high != 0) *high |= 0x80000000;
}

// Writes a pair under the software flag and reads it back.
enum class AddressWrite { kWritten, kNotKept, kNoFlag };
AddressWrite writeAddressOwned(gxn_hw* hw, UINT32 lowReg, UINT32 low, UINT32 high) {
  // Without the flag neither register is touched.
  if (gxn_acquire_swflag_qoxa(hw) != GXN_SUCCESS) return AddressWrite::kNoFlag;
  gxn_write_reg(hw, lowReg, low);
  // Flushing between the writes makes the low half land before the high half, which carries the
  // valid bit.
  gxn_write_flush(hw);
  gxn_write_reg(hw, lowReg + 4, high);
  gxn_write_flush(hw);
  gxn_release_swflag_qoxa(hw);
  // A locked entry ignores the writes without any error, so comparing the registers is how the
  // loss is noticed.
  const bool kept = gxn_read_reg(hw, lowReg) == low && gxn_read_reg(hw, lowReg + 4) == high;
  return kept ? AddressWrite::kWritten : AddressWrite::kNotKept;
}

// The register pair of `addr`; true when it was entry 0, which both
// generations write at once (no firmware lock on it).
bool entryZeroOrPair(gxn_hw* hw, const UINT8* addr, UINT32 index, UINT32* low, UINT32* high) {
  addressPair(addr, low, high);
  // The pair is already filled in at this point, so for other indexes the caller goes on to write
  // it.
  if (index != 0) return false;
  gxn_write_reg(hw, GXN_RAL0, *low);
  gxn_write_flush(hw);
  gxn_write_reg(hw, GXN_RAH0, *high);
  gxn_write_flush(hw);
  return true;
}

// The D0 and D3 LPLU tails behind a Qyga3 PHY.
int32_t lpluActiveTail(gxn_hw* hw) {
  if (hw->phy.type != gxn_phy_qyga_3) return GXN_SUCCESS;
  if (isType(hw, gxn_qoxa)) gxn_gig_downshift_workaround_qoxa(hw);
  // Low-power link-up and this bit are not used together, so it is cleared whatever smart_speed
  // says.
  return changePhy(hw, 16, static_cast<UINT16>(~0x0080), 0);
}

int32_t lpluInactiveTail(gxn_hw* hw) {
  if (hw->phy.type != gxn_phy_qyga_3) return GXN_SUCCESS;
  // With low-power link-up off, the bit follows the configured setting; a setting that is neither
  // on nor off leaves the PHY as it is.
  if (hw->phy.smart_speed == gxn_smart_speed_on) return changePhy(hw, 16, 0xFFFF, 0x0080);
  if (hw->phy.smart_speed == gxn_smart_speed_off) return changePhy(hw, 16, static_cast<UINT16>(~0x0080), 0);
  return GXN_SUCCESS;
}

}  // namespace

// ---- EEE and K1

int32_t gxn_set_eee_qoxd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const gxn_phy_type type = hw->phy.type;
  if (type != gxn_phy_qype && type != gxn_phy_qypa) return GXN_SUCCESS;
  const bool qype = type == gxn_phy_qype;
  // The two PHY types keep the same information at different extended addresses, so the steps
  // below can be shared.
  const UINT16 partnerAbility = qype ? 0x040F : 0x8002;
  const UINT16 advertisement = qype ? 0x040E : 0x8001;
  const UINT16 pcsStatus = qype ? 0x182E : 0x9401;
  int32_t ret = hw->phy.ops.acquire(hw);
  if (ret != GXN_SUCCESS) return ret;
  UINT16 lpi = 0;
  // The single-pass loop lets a failing step break straight to the release, so the PHY lock is not
  // left held.
  do {
    ret = hw->phy.ops.read_reg_locked(hw, kLpiControl, &lpi);
    if (ret != GXN_SUCCESS) break;
    // Both enable bits start cleared, so a disabled EEE or a partner without it turns the feature
    // off.
    lpi &= ~(0x2000 | 0x4000);
    if (!familyState(hw).eee_disable) {
      // Stored beyond this call, because gxn_suspend_workarounds_qoxa tests it later.
      ret = gxn_read_emi_reg_locked(hw, partnerAbility, &familyState(hw).eee_lp_ability);
      if (ret != GXN_SUCCESS) break;
      UINT16 own = 0;
      ret = gxn_read_emi_reg_locked(hw, advertisement, &own);
      if (ret != GXN_SUCCESS) break;
      // A mode is enabled only if both ends advertise it.
      const UINT16 common = own & familyState(hw).eee_lp_ability;
      if (common & 0x0004) lpi |= 0x4000;
      if (common & 0x0002) {
        UINT16 partner = 0;
        ret = hw->phy.ops.read_reg_locked(hw, 5, &partner);
        if (ret != GXN_SUCCESS) break;
        // The second mode also depends on bit 0x0100 of the partner's base ability. Without it the
        // stored ability bit is dropped, so suspend does not count on that mode either.
        if (partner & 0x0100)
          lpi |= 0x2000;
        else
          familyState(hw).eee_lp_ability &= ~0x0002;
      }
    }
    UINT16 unused = 0;
    // The value is thrown away, but a failed read still prevents the write below.
    ret = gxn_read_emi_reg_locked(hw, pcsStatus, &unused);
    if (ret != GXN_SUCCESS) break;
    // Written last, so an earlier failure leaves the PHY's LPI control as it was.
    ret = hw->phy.ops.write_reg_locked(hw, kLpiControl, lpi);
  } while (false);
  hw->phy.ops.release(hw);
  return ret;
}

// Uses the locked accessors, so the caller must hold the PHY lock. A failed access returns before
// the MAC registers are touched.
int32_t gxn_configure_k1_qoxa(gxn_hw* hw, bool k1_enable) {
  gxn_trace_entry(__func__);
  UINT16 value = 0;
  int32_t ret = gxn_read_qygh_reg_locked(hw, kK1Config, &value);
  if (ret != GXN_SUCCESS) return ret;
  value = k1_enable ? value | 0x0002 : value & ~0x0002;
  ret = gxn_write_qygh_reg_locked(hw, kK1Config, value);
  if (ret != GXN_SUCCESS) return ret;
  gxn_usec_delay(20);
  // Both registers are saved whole and put back after 20 microseconds, so the forced speed does
  // not outlast this function.
  const UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  const UINT32 ctrlExt = gxn_read_reg(hw, GXN_CTRL_EXT);
  // Forcing the speed for a moment makes the interconnect take the setting.
  gxn_write_reg(hw, GXN_CTRL, (ctrl & ~((1u << 8) | (1u << 9))) | (1u << 11));
  gxn_write_reg(hw, GXN_CTRL_EXT, ctrlExt | (1u << 15));
  gxn_write_flush(hw);
  gxn_usec_delay(20);
  gxn_write_reg(hw, GXN_CTRL, ctrl);
  gxn_write_reg(hw, GXN_CTRL_EXT, ctrlExt);
  gxn_write_flush(hw);
  gxn_usec_delay(20);
  return GXN_SUCCESS;
}

int32_t gxn_k1_gig_workaround_qygd(gxn_hw* hw, bool link) {
  gxn_trace_entry(__func__);
  if (!isType(hw, gxn_qoxd)) return GXN_SUCCESS;
  // The NVM's choice is the starting point. The checks below can turn K1 off but not on.
  bool k1 = familyState(hw).nvm_k1_enabled;
  int32_t ret = hw->phy.ops.acquire(hw);
  if (ret != GXN_SUCCESS) return ret;
  do {
    // Without link no status is read, and the NVM setting is applied as it stands.
    if (link) {
      UINT16 status = 0;
      if (hw->phy.type == gxn_phy_qypd) {
        ret = hw->phy.ops.read_reg_locked(hw, 17, &status);
        if (ret != GXN_SUCCESS) break;
        // The mask also covers a bit that must be clear: 0x8C00 matches, while 0xCC00 does not and
        // leaves K1 alone.
        if ((status & 0xCC00) == 0x8C00) k1 = false;
      }
      if (hw->phy.type == gxn_phy_qypc) {
        ret = hw->phy.ops.read_reg_locked(hw, 26, &status);
        if (ret != GXN_SUCCESS) break;
        if ((status & 0x1340) == 0x1240) k1 = false;
      }
    }
    // The value differs between link up and link down, and it has to be accepted before K1 is
    // changed. The lock held here is the one gxn_configure_k1_qoxa relies on.
    ret = hw->phy.ops.write_reg_locked(hw, gxn_phy_reg(770, 19), link ? 0x0100 : 0x4100);
    if (ret == GXN_SUCCESS) ret = gxn_configure_k1_qoxa(hw, k1);
  } while (false);
  hw->phy.ops.release(hw);
  return ret;
}

int32_t gxn_k1_workaround_qyge(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!isType(hw, gxn_qoxe)) return GXN_SUCCESS;
  UINT16 status = 0;
  int32_t ret = hw->phy.ops.read_reg(hw, 26, &status);
  if (ret != GXN_SUCCESS) return ret;
  // Both bits must be set; with one missing, neither the PHY nor FEXTNVM4 is changed.
  if ((status & 0x1040) != 0x1040) return GXN_SUCCESS;
  UINT32 fext = gxn_read_reg(hw, GXN_FEXTNVM4);
  UINT16 lpi = 0;
  ret = hw->phy.ops.read_reg(hw, kLpiControl, &lpi);
  if (ret != GXN_SUCCESS) return ret;
  // The two cases set opposite states, so a change of speed undoes the earlier choice in the LPI
  // word and in the low three bits of FEXTNVM4.
  if (status & 0x0200) {
    lpi &= ~0x0080;
    ret = changePhy(hw, gxn_phy_reg(770, 17), static_cast<UINT16>(~0x0100), 0);
    if (ret != GXN_SUCCESS) return ret;
    fext |= 0x7;
  } else {
    lpi |= 0x0080;
    // The field is cleared before it is filled: 0x15 becomes 0x13, where a plain OR would leave
    // 0x17.
    fext = (fext & ~0x7u) | 0x3;
  }
  // Reached only after the PHY accesses above succeeded, so a failure there leaves this register
  // unchanged.
  gxn_write_reg(hw, GXN_FEXTNVM4, fext);
  return hw->phy.ops.write_reg(hw, kLpiControl, lpi);
}

int32_t gxn_k1_workaround_qoxf_lp(gxn_hw* hw, bool link) {
  gxn_trace_entry(__func__);
  UINT32 value = gxn_read_reg(hw, kQoxfK1Register);
  const UINT32 status = gxn_read_reg(hw, GXN_STATUS);
  // Without link the request in bit 8 is withdrawn, and the PHY is not accessed.
  if (!link) {
    gxn_write_reg(hw, kQoxfK1Register, value & ~(1u << 8));
    return GXN_SUCCESS;
  }
  if (status & (1u << 7)) {
    int32_t ret = hw->phy.ops.acquire(hw);
    if (ret != GXN_SUCCESS) return ret;
    UINT16 k1 = 0;
    ret = gxn_read_qygh_reg_locked(hw, kK1Config, &k1);
    if (ret == GXN_SUCCESS) {
      // K1 is switched off while bit 8 of the MAC register is raised, and then the saved word is
      // put back. The restore runs even if switching off failed, and the first error is the one
      // returned.
      ret = gxn_write_qygh_reg_locked(hw, kK1Config, k1 & ~0x0002);
      gxn_usec_delay(10);
      gxn_write_reg(hw, kQoxfK1Register, value | (1u << 8));
      const int32_t restore = gxn_write_qygh_reg_locked(hw, kK1Config, k1);
      if (ret == GXN_SUCCESS) ret = restore;
    }
    hw->phy.ops.release(hw);
    return ret;
  }
  value &= ~(1u << 8);
  // When bits 0 and 6 are both set the PHY field needs no change, and just the cleared bit 8 is
  // written.
  if ((status & 0x41) != 0x41) {
    const UINT32 reg = gxn_phy_reg(770, 18);
    UINT16 phy = 0;
    int32_t ret = hw->phy.ops.read_reg(hw, reg, &phy);
    if (ret != GXN_SUCCESS) return ret;
    // Bits 8 to 13 form one field, emptied before the new value is added.
    phy &= ~0x3F00;
    // The PHY field and bit 9 of the MAC register change together: 0x0500 goes with bit 9 clear,
    // 0x3200 with bit 9 set.
    if (status & (1u << 6)) {
      phy |= 0x05 << 8;
      value &= ~(1u << 9);
    } else {
      phy |= 0x32 << 8;
      value |= 1u << 9;
    }
    // If this write fails the MAC register keeps its old value, so the two sides do not go apart.
    ret = hw->phy.ops.write_reg(hw, reg, phy);
    if (ret != GXN_SUCCESS) return ret;
  }
  gxn_write_reg(hw, kQoxfK1Register, value);
  return GXN_SUCCESS;
}

// ---- OBFF and LTR

int32_t gxn_set_obff_timer_qoxf(gxn_hw* hw, UINT32 itr) {
  gxn_trace_entry(__func__);
  // An itr of 1000 gives 256, which is then placed in the upper half of the OBFF control register.
  const UINT32 timer = ((itr & 0xFFFFF) * 256) / 1000;
  if (timer > 0xFFFFF) {
    GXN_QOXA_LOG("%s: Invalid OBFF timer %d\n", __func__, static_cast<int>(timer));
    return GXN_ERR_CONFIG;
  }
  changeMac(hw, kObffControl, 0x0000FFFF, timer << 16);
  return GXN_SUCCESS;
}

// The low ten bits are the value and the next three the scale, each scale step multiplying by 32.
// For 0x0864 the value is 100 and the scale 2, which gives 102400 ns.
UINT64 gxn_ltr2ns(UINT16 ltr) { return static_cast<UINT64>(ltr & 0x3FF) << (5 * ((ltr >> 10) & 7)); }

int32_t gxn_platform_pm_qoxf(gxn_hw* hw, bool link) {
  gxn_trace_entry(__func__);
  UINT32 ltr = 0;
  UINT32 hwm = 0;
  if (link) {
    // Frame size and speed are both needed for the sums below. A missing one ends the call before
    // any register is written.
    const UINT32 maxFrame = hw->mac.max_frame_size;
    if (maxFrame == 0) {
      GXN_QOXA_LOG("%s: max_frame_size not set.\n", __func__);
      return GXN_ERR_CONFIG;
    }
    UINT16 speed = 0;
    UINT16 duplex = 0;
    hw->mac.ops.get_link_up_info(hw, &speed, &duplex);
    if (speed == 0) {
      GXN_QOXA_LOG("%s: Speed not set.\n", __func__);
      return GXN_ERR_CONFIG;
    }
    const INT64 rxa = gxn_read_reg(hw, kPacketBufferAllocation) & 0xFFFF;
    // Time the receive buffer can absorb after two full frames are set aside, times the speed.
    // With rxa 26, frames of 1522 bytes and speed 1000 this is 188640000, and the division below
    // gives 188640 ns.
    INT64 latency = rxa * 8192000 - static_cast<INT64>(maxFrame) * 16000;
    // A buffer smaller than two frames makes the difference negative; it is clamped to zero before
    // it becomes unsigned.
    latency = latency < 0 ? 0 : latency / speed;
    UINT64 value = static_cast<UINT64>(latency);
    UINT32 scale = 0;
    while (value > 1023) {
      // Rounds up, so the encoded latency is not shorter than the computed one. 188640 becomes
      // 5895 and then 185 with scale 2, which encodes as 0x08B9.
      value = (value + 31) >> 5;
      ++scale;
    }
    // Larger scales are refused although the three-bit field could hold them.
    if (scale > 5) {
      GXN_QOXA_LOG("%s: Invalid LTR latency scale %d\n", __func__, static_cast<int>(scale));
      return GXN_ERR_CONFIG;
    }
    UINT16 encoded = static_cast<UINT16>(scale * 1024 + value);
    UINT16 snoop = 0;
    UINT16 noSnoop = 0;
    gxn_read_pci_cfg(hw, 0xA8, &snoop);
    gxn_read_pci_cfg(hw, 0xAA, &noSnoop);
    // The larger of the two platform limits caps the request. The scale sits above the value, so
    // the encoded words are compared as plain numbers.
    const UINT16 platformMax = std::max(snoop, noSnoop);
    if (encoded > platformMax) {
      encoded = platformMax;
      // The high-water mark needs nanoseconds, so the capped word is decoded again.
      latency = static_cast<INT64>(gxn_ltr2ns(platformMax));
    }
    if (latency != 0) {
      // Buffer size less what arrives during the latency. At speed 1000, 188640 ns bring 23 units,
      // so a buffer of 26 leaves a mark of 3.
      const INT64 mark = rxa - (speed * 1000 * latency / 8) / 1000000000;
      // The register field has five bits, hence the limit of 31.
      if (mark < 0 || mark > 31) {
        GXN_QOXA_LOG("%s: Invalid high water mark %d\n", __func__, static_cast<int>(mark));
        return GXN_ERR_CONFIG;
      }
      hwm = static_cast<UINT32>(mark);
    }
    // The same request is placed in both halves of the register.
    ltr = encoded | static_cast<UINT32>(encoded) << 16;
  }
  // Without link the value is zero and bits 15 and 31 stay clear, but bit 30 is still set, so the
  // earlier request is replaced.
  gxn_write_reg(hw, kLtrValue, ltr | (1u << 30) | (link ? (1u << 15) | (1u << 31) : 0));
  changeMac(hw, kObffHighWater, ~0x1Fu, hwm);
  changeMac(hw, kObffControl, 0xFFFFFFFF, (1u << 0) | (1u << 12));
  return GXN_SUCCESS;
}

// ---- LPLU

int32_t gxn_set_lplu_state_qoxd(gxn_hw* hw, bool active) {
  gxn_trace_entry(__func__);
  const UINT32 reg = gxn_phy_reg(768, 25);
  UINT16 oem = 0;
  const int32_t ret = hw->phy.ops.read_reg(hw, reg, &oem);
  if (ret != GXN_SUCCESS) return ret;
  oem = active ? oem | 0x0004 : oem & ~0x0004;
  // The extra bit is left out while PHY resets are blocked; the LPLU bit itself is written either
  // way.
  if (!gxn_qoxa_reset_blocked(hw)) oem |= 0x0400;
  return hw->phy.ops.write_reg(hw, reg, oem);
}

int32_t gxn_set_d0_lplu_state_qoxa(gxn_hw* hw, bool active) {
  gxn_trace_entry(__func__);
  // This PHY type is left alone, although the D3 counterpart has no such test.
  if (hw->phy.type == gxn_phy_qygb) return GXN_SUCCESS;
  const UINT32 lplu = gxn_read_reg(hw, GXN_LPLU);
  if (active) {
    gxn_write_reg(hw, GXN_LPLU, lplu | 0x2);
    return lpluActiveTail(hw);
  }
  gxn_write_reg(hw, GXN_LPLU, lplu & ~0x2u);
  return lpluInactiveTail(hw);
}

int32_t gxn_set_d3_lplu_state_qoxa(gxn_hw* hw, bool active) {
  gxn_trace_entry(__func__);
  const UINT32 lplu = gxn_read_reg(hw, GXN_LPLU);
  if (active) {
    const UINT16 advertised = hw->phy.autoneg_advertised;
    // Only these three sets of advertised modes allow the D3 setting. With another set the call
    // reports success without changing a register.
    if (advertised != 0x03 && advertised != 0x0F && advertised != 0x2F) return GXN_SUCCESS;
    gxn_write_reg(hw, GXN_LPLU, lplu | 0x4);
    return lpluActiveTail(hw);
  }
  gxn_write_reg(hw, GXN_LPLU, lplu & ~0x4u);
  return lpluInactiveTail(hw);
}

// ---- First-generation workarounds and the lock-loss flag

void gxn_qyga3_phy_powerdown_workaround_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->phy.type != gxn_phy_qyga_3) return;
  const UINT32 reg = gxn_phy_reg(776, 18);
  // The second pass runs only if the field did not read back as 0x0200, and it ends without
  // another check of the result.
  for (int pass = 0; pass < 2; ++pass) {
    gxn_write_reg(hw, GXN_LPLU, gxn_read_reg(hw, GXN_LPLU) | (1u << 3) | (1u << 6));
    if (isType(hw, gxn_qoxa)) gxn_gig_downshift_workaround_qoxa(hw);
    gxn_qoxa_modify_phy(hw, hw->phy.ops.read_reg, hw->phy.ops.write_reg, reg, 0x0300, 0x0200);
    UINT16 value = 0;
    const bool read = hw->phy.ops.read_reg(hw, reg, &value) == GXN_SUCCESS;
    if ((read && (value & 0x0300) == 0x0200) || pass == 1) break;
    // The reset bit is raised between the two passes, so at most once per call.
    gxn_write_reg(hw, GXN_CTRL, gxn_read_reg(hw, GXN_CTRL) | (1u << 31));
  }
}

void gxn_gig_downshift_workaround_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!isType(hw, gxn_qoxa) || hw->phy.type == gxn_phy_qygb) return;
  // Pulses bit 0x1000 on and off again. Both writes start from the same value read, so the other
  // bits stay as found, and a failure gives up quietly.
  UINT16 value = 0;
  if (gxn_read_qygh_reg_generic(hw, 3, &value) != GXN_SUCCESS) return;
  if (gxn_write_qygh_reg_generic(hw, 3, value | 0x1000) != GXN_SUCCESS) return;
  gxn_write_qygh_reg_generic(hw, 3, value & ~0x1000);
}

void gxn_set_qygh_lock_loss_workaround_qoxa(gxn_hw* hw, bool state) {
  gxn_trace_entry(__func__);
  if (!isType(hw, gxn_qoxa)) {
    GXN_QOXA_LOG("%s: Workaround applies to Wexa only.\n", __func__);
    return;
  }
  // Just stored here; nothing is written to the hardware.
  familyState(hw).qygh_lock_loss_workaround_enabled = state;
}

bool gxn_get_qygh_lock_loss_workaround_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Other MAC types get false, whatever the stored flag holds.
  if (!isType(hw, gxn_qoxa)) {
    GXN_QOXA_LOG("%s: Workaround applies to Wexa only.\n", __func__);
    return false;
  }
  return familyState(hw).qygh_lock_loss_workaround_enabled;
}

// ---- Suspend

void gxn_suspend_workarounds_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Collected in a local and written once near the end, so the EEE case can still take bits out.
  UINT32 lplu = gxn_read_reg(hw, GXN_LPLU) | (1u << 6);
  if (hw->phy.type == gxn_phy_qypa) {
    if (qoxfK1Clock(hw)) gxn_write_reg(hw, kQoxfK1Register, gxn_read_reg(hw, kQoxfK1Register) & ~(1u << 8));
    if (hw->phy.ops.acquire(hw) == GXN_SUCCESS) {
      auto read = hw->phy.ops.read_reg_locked;
      auto write = hw->phy.ops.write_reg_locked;
      bool skip = false;
      // If the own advertisement cannot be read, the remaining PHY changes are skipped, but the
      // lock is released and LPLU is still written.
      if (!familyState(hw).eee_disable) {
        UINT16 own = 0;
        skip = gxn_read_emi_reg_locked(hw, 0x8001, &own) != GXN_SUCCESS;
        // Needs both ends' EEE ability and the matching advertised mode. The two LPLU requests are
        // then dropped from the value.
        if (!skip && (own & 0x2) && (familyState(hw).eee_lp_ability & 0x2) && (hw->phy.autoneg_advertised & 0x8)) {
          gxn_qoxa_modify_phy(hw, read, write, gxn_phy_reg(772, 18), 0, 0x0800);
          lplu &= ~((1u << 1) | (1u << 2));
        }
      }
      if (!skip) {
        if ((gxn_read_reg(hw, GXN_FWSM) & kFwsmFirmwareValid) == 0) {
          // gxn_qoxa_modify_phy takes the bits to clear and then the bits to set, unlike the keep
          // mask of changePhy.
          gxn_qoxa_modify_phy(hw, read, write, gxn_phy_reg(800, 70), 0, 0x0080);
          gxn_qoxa_modify_phy(hw, read, write, gxn_phy_reg(769, 28), 0, 0x1000);
          gxn_qoxa_modify_phy(hw, read, write, gxn_phy_reg(772, 26), 0x0010, 0);
        }
        gxn_qoxa_modify_phy(hw, read, write, gxn_phy_reg(772, 29), 0, 0x0002);
      }
      hw->phy.ops.release(hw);
    }
  }
  // Written even if the PHY lock could not be taken.
  gxn_write_reg(hw, GXN_LPLU, lplu);
  if (isType(hw, gxn_qoxa)) gxn_gig_downshift_workaround_qoxa(hw);
  if (hw->mac.type >= gxn_qoxd) {
    gxn_oem_bits_config_qoxa(hw, false);
    if (isType(hw, gxn_qoxd)) gxn_phy_hw_reset_generic(hw);
    if (hw->phy.ops.acquire(hw) == GXN_SUCCESS) {
      // The PHY lock is taken anew here, after the block above has released it.
      gxn_write_smbus_addr(hw);
      hw->phy.ops.release(hw);
    }
  }
}

// ---- Receive addresses

void gxn_copy_rx_addrs_to_phy_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->phy.ops.acquire(hw) != GXN_SUCCESS) return;
  UINT16 saved = 0;
  // Page 800 is reachable only between this call and its counterpart, which gets the saved word
  // back.
  if (gxn_enable_phy_wakeup_reg_access_qygc(hw, &saved) == GXN_SUCCESS) {
    auto write = hw->phy.ops.write_reg_page;
    // Four entries beyond rar_entry_count are copied as well.
    for (UINT32 i = 0; i < hw->mac.rar_entry_count + 4u; ++i) {
      const UINT32 low = gxn_read_reg(hw, receiveAddressLow(i));
      const UINT32 high = gxn_read_reg(hw, receiveAddressHigh(i));
      // An address takes four 16-bit registers, so entry 1 uses 20 to 23. The fourth holds nothing
      // but the valid bit, as 0x8000.
      write(hw, gxn_phy_reg(800, 16 + 4 * i), static_cast<UINT16>(low));
      write(hw, gxn_phy_reg(800, 17 + 4 * i), static_cast<UINT16>(low >> 16));
      write(hw, gxn_phy_reg(800, 18 + 4 * i), static_cast<UINT16>(high));
      write(hw, gxn_phy_reg(800, 19 + 4 * i), static_cast<UINT16>((high & 0x80000000) >> 16));
    }
    gxn_disable_phy_wakeup_reg_access_qygc(hw, &saved);
  }
  hw->phy.ops.release(hw);
}

// Standard reflected CRC-32 over the six address bytes, low bit first, starting from all ones and
// inverted at the end.
UINT32 gxn_calc_rx_da_crc(UINT8* mac) {
  gxn_trace_entry(__func__);
  UINT32 crc = 0xFFFFFFFF;
  for (int i = 0; i < 6; ++i) {
    crc ^= mac[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320 : 0);
  }
  return ~crc;
}

int32_t gxn_qyge_jumbo_workaround_qoxa(gxn_hw* hw, bool enable) {
  gxn_trace_entry(__func__);
  if (hw->mac.type < gxn_qoxe) return GXN_SUCCESS;
  const UINT32 control = gxn_phy_reg(769, 20);
  UINT16 saved = 0;
  int32_t ret = hw->phy.ops.read_reg(hw, control, &saved);
  if (ret != GXN_SUCCESS) return ret;
  // This bit stays set while the steps below run and is cleared by the last write, which starts
  // from the value read here.
  ret = hw->phy.ops.write_reg(hw, control, saved | 0x4000);
  if (ret != GXN_SUCCESS) return ret;
  // A keep of zero stands for a plain write without a read before it. qygh selects the other set
  // of accessors.
  struct Step {
    bool qygh;
    UINT32 reg;
    UINT16 keep;
    UINT16 set;
  };
  if (enable) {
    for (UINT32 i = 0; i < hw->mac.rar_entry_count + 4u; ++i) {
      const UINT32 high = gxn_read_reg(hw, receiveAddressHigh(i));
      // Unused entries have no address to sum, so their CRC registers are not written.
      if ((high & 0x80000000) == 0) continue;
      const UINT32 low = gxn_read_reg(hw, receiveAddressLow(i));
      // Undoes addressPair: the byte order must match, or the CRC would belong to another address.
      UINT8 address[6] = {static_cast<UINT8>(low),        static_cast<UINT8>(low >> 8),
                          static_cast<UINT8>(low >> 16),  static_cast<UINT8>(low >> 24),
                          static_cast<UINT8>(high),       static_cast<UINT8>(high >> 8)};
      gxn_write_reg(hw, GXN_RA_CRC + 4 * i, gxn_calc_rx_da_crc(address));
    }
    // Takes the PHY lock itself, so it must not be called with the lock held.
    gxn_copy_rx_addrs_to_phy_qoxa(hw);
    // Turning on clears bit 14 and sets bits 15 to 17; turning off clears all four.
    changeMac(hw, kJumboControl, ~(1u << 14), 0x7u << 15);
    changeMac(hw, GXN_RCTL, 0xFFFFFFFF, 1u << 26);
  } else {
    changeMac(hw, kJumboControl, ~(0xFu << 14), 0);
    changeMac(hw, GXN_RCTL, ~(1u << 26), 0);
  }
  // Run from top to bottom. The fields are replaced, not added to: with keep 0xF003, bits 2 to 11
  // are emptied before 0x0068 goes in.
  const Step on[] = {
      {true, 1, 0xFFFF, 0x0001},
      {true, 16, 0xF0FF, 0x0B00},
      {false, gxn_phy_reg(769, 23), 0xF01F, 0x06E0},
      {false, gxn_phy_reg(769, 16), static_cast<UINT16>(~0x2000), 0},
      {false, gxn_phy_reg(776, 20), 0xF003, 0x0068},
      {false, gxn_phy_reg(776, 23), 0, 0xF100},
      {false, gxn_phy_reg(770, 17), 0xFFFF, 0x0400},
  };
  // Same registers in the same order as the other table. The second step is identical in both.
  const Step off[] = {
      {true, 1, static_cast<UINT16>(~0x0001), 0},
      {true, 16, 0xF0FF, 0x0B00},
      {false, gxn_phy_reg(769, 23), 0xF01F, 0},
      {false, gxn_phy_reg(769, 16), 0xFFFF, 0x2000},
      {false, gxn_phy_reg(776, 20), 0xF003, 0x0020},
      {false, gxn_phy_reg(776, 23), 0, 0x7E00},
      {false, gxn_phy_reg(770, 17), static_cast<UINT16>(~0x0400), 0},
  };
  const Step* first = enable ? std::begin(on) : std::begin(off);
  const Step* end = enable ? std::end(on) : std::end(off);
  for (const Step* step = first; step != end; ++step) {
    if (step->keep == 0)
      ret = hw->phy.ops.write_reg(hw, step->reg, step->set);
    else if (step->qygh)
      ret = changeQygh(hw, step->reg, step->keep, step->set);
    else
      ret = changePhy(hw, step->reg, step->keep, step->set);
    // The steps already made are not undone.
    if (ret != GXN_SUCCESS) return ret;
  }
  return hw->phy.ops.write_reg(hw, control, saved & ~0x4000);
}

void gxn_rar_set_qoxe(gxn_hw* hw, UINT8* addr, UINT32 index) {
  gxn_trace_entry(__func__);
  UINT32 low = 0;
  UINT32 high = 0;
  if (entryZeroOrPair(hw, addr, index, &low, &high)) return;
  if (index < hw->mac.rar_entry_count) {
    // The shared entries are counted from index 1, so index 1 goes to 0x05438 and is logged as
    // SHRA[0].
    const AddressWrite result = writeAddressOwned(hw, 0x05430 + 8 * index, low, high);
    if (result == AddressWrite::kWritten) return;
    // Separates a write that did not stick from a flag that could not be had. Both end in the
    // general message, as the function returns nothing.
    if (result == AddressWrite::kNotKept) {
      GXN_QOXA_LOG("%s: SHRA[%d] might be locked by Qor - FWSM=0x%8.8x\n", __func__, static_cast<int>(index - 1),
                   gxn_read_reg(hw, GXN_FWSM));
    }
  }
  GXN_QOXA_LOG("%s: Failed to write receive address at index %d\n", __func__, static_cast<int>(index));
}

void gxn_rar_set_qoxf(gxn_hw* hw, UINT8* addr, UINT32 index) {
  gxn_trace_entry(__func__);
  UINT32 low = 0;
  UINT32 high = 0;
  if (entryZeroOrPair(hw, addr, index, &low, &high)) return;
  if (index < hw->mac.rar_entry_count) {
    // Zero means no entry is locked and one means all are. Otherwise the field is the last index
    // open to the driver: with 3, indexes 1 to 3 may be written and 4 is refused.
    const UINT32 lock = (gxn_read_reg(hw, GXN_FWSM) >> 7) & 0x7;
    if (lock != 1 && (lock == 0 || index <= lock) &&
        writeAddressOwned(hw, 0x05400 + 8 * index, low, high) == AddressWrite::kWritten)
      return;
  }
  GXN_QOXA_LOG("%s: Failed to write receive address at index %d\n", __func__, static_cast<int>(index));
}

// ---- Counters

void gxn_clear_hw_cntrs_qoxa(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_clear_hw_cntrs_base_generic(hw);
  static constexpr UINT32 kCounters[] = {0x04004, 0x0400C, 0x04034, 0x0403C, 0x040F8, 0x040FC,
                                         0x040B4, 0x040B8, 0x040BC, 0x04100, 0x04124};
  // Reading clears these counters, so the values are dropped.
  for (UINT32 reg : kCounters) gxn_read_reg(hw, reg);
  const gxn_phy_type type = hw->phy.type;
  if (type != gxn_phy_qypd && type != gxn_phy_qypc && type != gxn_phy_qype && type != gxn_phy_qypa) return;
  if (hw->phy.ops.acquire(hw) != GXN_SUCCESS) return;
  // The page is selected once for the whole run, which the page accessor in the loop relies on. If
  // the slot is empty or the call fails, the PHY counters are left as they are.
  if (hw->phy.ops.set_page != nullptr && hw->phy.ops.set_page(hw, 778 * 32) == GXN_SUCCESS) {
    for (UINT32 reg = 16; reg <= 30; ++reg) {
      if (reg == 22) continue;
      UINT16 value = 0;
      hw->phy.ops.read_reg_page(hw, gxn_phy_reg(778, reg), &value);
    }
  }
  hw->phy.ops.release(hw);
}
