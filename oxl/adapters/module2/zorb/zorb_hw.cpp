/*
 * Brings the 10-gigabit MAC up and down and runs its address filters, flow control, link, LEDs,
 * loopback and PHY access through memory-mapped registers. zorb_init_hw sets the order: reset,
 * load the EEPROM image, identify the optics from it, program the filters, set flow control and
 * look for a link. The zorb_hw structure carries the state between calls, among it the current
 * address, the optics type, the stopped flag and the link state. PHY registers are reached by
 * two-step MDIO transactions, which the optics identification and the reset of ELVUN optics also
 * use.
 */
#include "oxl/adapters/module2/zorb/zorb_hw.h"

#include <cstring>

#include "oxl/adapters/module2/zorb/zorb_device_ids.h"
#include "oxl/adapters/module2/zorb/zorb_ee.h"
#include "oxl/adapters/module2/zorb/zorb_osdep.h"

namespace {

constexpr UINT32 kMdioPolls = 10;
constexpr UINT32 kMdioPollUs = 10;
constexpr UINT32 kLinkResets = 8;
// Polls after the first link reset only; the counter in zorb_link_reset is not set again for the
// later ones.
constexpr UINT8 kFirstLinkPolls = 8;
constexpr UINT32 kLinkPollUs = 13;
constexpr UINT32 kBadLinkFaults = 250;
constexpr UINT32 kPhyDevice = 1;  // the optics' PMA/PMD device
constexpr UINT32 kPhyPort = 0;
constexpr UINT32 kPhyControl = 0;
constexpr UINT16 kPhyReset = 0x8000;
constexpr UINT32 kXpakVendorName = 0x803A;
constexpr char kKorva[] = "KORVA";
// Leaves out the terminating zero, because the module's registers hold just the five characters.
constexpr UINT32 kVendorNameLength = sizeof kKorva - 1;

// Each receive address takes a pair of registers, low half first: index 2 starts 16 bytes after
// ZORB_RAL0 and its high half is 4 further on.
UINT32 receiveAddressLow(UINT32 index) { return ZORB_RAL0 + 8 * index; }

// Reads and then writes, so a change made to the register between the two accesses is lost. The
// same holds for clearBits.
void setBits(zorb_hw* hw, UINT32 reg, UINT32 bits) { zorb_write_reg(hw, reg, zorb_read_reg(hw, reg) | bits); }

void clearBits(zorb_hw* hw, UINT32 reg, UINT32 bits) { zorb_write_reg(hw, reg, zorb_read_reg(hw, reg) & ~bits); }

void zeroTable(zorb_hw* hw, UINT32 first) {
  for (UINT32 i = 0; i < ZORB_TABLE_ENTRIES; ++i) zorb_write_reg(hw, first + 4 * i, 0);
}

// Receive addresses 1 and 2, the ones the multicast list may take.
void clearSecondaryAddresses(zorb_hw* hw) {
  for (UINT32 n = 1; n < ZORB_RECEIVE_ADDRESSES; ++n) {
    zorb_write_reg(hw, receiveAddressLow(n), 0);
    zorb_write_reg(hw, receiveAddressLow(n) + 4, 0);
  }
}

// A cycle still busy after the polls has not reached the PHY.
bool waitForMdio(zorb_hw* hw) {
  // The busy bit is tested before each wait, so a finished cycle costs no delay; one that hangs is
  // given up after about 100 µs.
  for (UINT32 poll = 0; poll < kMdioPolls; ++poll) {
    if ((zorb_read_reg(hw, ZORB_MSCA) & ZorbMdioCommand::kBusy) == 0) return true;
    zorb_usec_delay(kMdioPollUs);
  }
  ZORB_LOG("%s: MDIO cycle 0x%08x did not complete\n", "zorb_mdio", zorb_read_reg(hw, ZORB_MSCA));
  return false;
}

// One cycle of a transaction: written, then waited for.
bool mdioCycle(zorb_hw* hw, UINT32 command, UINT32 cycle) {
  // The busy bit is written together with the command to start the cycle, and the same bit is what
  // waitForMdio watches.
  zorb_write_reg(hw, ZORB_MSCA, command | cycle | ZorbMdioCommand::kBusy);
  return waitForMdio(hw);
}

bool linkAligned(zorb_hw* hw) {
  const ZorbStatus status{zorb_read_reg(hw, ZORB_STATUS)};
  const UINT32 xpcs = zorb_read_reg(hw, ZORB_XPCSS);
  // Both signs are needed: the MAC can report link up while the XPCS lanes are not aligned.
  return status.linkUp() && (xpcs & ZORB_XPCSS_ALIGNED) != 0;
}

// The XPAK module names its vendor in five registers, a character each.
bool xpakVendorIsKorva(zorb_hw* hw) {
  char name[kVendorNameLength];
  for (UINT32 i = 0; i < kVendorNameLength; ++i) {
    UINT16 c = 0;
    // Any failed read makes the answer false, so an XPAK module that does not respond is taken for
    // BELLAM optics.
    if (!zorb_read_phy_reg(hw, kXpakVendorName + i, kPhyPort, kPhyDevice, &c)) return false;
    name[i] = static_cast<char>(c);
  }
  // The buffer has no terminating zero, hence a comparison by length and not as strings.
  return std::memcmp(name, kKorva, kVendorNameLength) == 0;
}

// Goes by the device id that zorb_init_hw took from the EEPROM image, so the image must be loaded
// first. Only XPAK needs the PHY, to tell two makers apart; the family's first id, 0x81C0, ends as
// unknown.
void identifyOptics(zorb_hw* hw) {
  if (hw->device_id == ZORB_DEV_ID_CORRIN) {
    hw->phy_type = zorb_phy_type_corrin;
    ZORB_LOG("%s: Identified CORRIN optics\n", "zorb_init_hw");
  } else if (hw->device_id == ZORB_DEV_ID_XPAK) {
    if (xpakVendorIsKorva(hw)) {
      hw->phy_type = zorb_phy_type_dastel;
      ZORB_LOG("%s: Identified DASTEL optics\n", "zorb_init_hw");
    } else {
      hw->phy_type = zorb_phy_type_bellam;
      ZORB_LOG("%s: Identified BELLAM optics\n", "zorb_init_hw");
    }
  } else if (hw->device_id == ZORB_DEV_ID_ELVUN) {
    hw->phy_type = zorb_phy_type_elvun;
    ZORB_LOG("%s: Identified ELVUN optics\n", "zorb_init_hw");
  } else {
    hw->phy_type = zorb_phy_type_unknown;
    ZORB_LOG("%s: Unknown physical layer module\n", "zorb_init_hw");
  }
}

void readBusInfo(zorb_hw* hw) {
  const ZorbStatus status{zorb_read_reg(hw, ZORB_STATUS)};
  if (status.pcix()) {
    hw->bus.type = zorb_bus_type_pcix;
    constexpr zorb_bus_speed kSpeeds[4] = {zorb_bus_speed_66, zorb_bus_speed_100, zorb_bus_speed_133,
                                           zorb_bus_speed_reserved};
    // The status field is the index: 0 is 66, 1 is 100, 2 is 133 and 3 is reserved.
    hw->bus.speed = kSpeeds[status.pcixSpeed()];
  } else {
    hw->bus.type = zorb_bus_type_pci;
    hw->bus.speed = status.bus66() ? zorb_bus_speed_66 : zorb_bus_speed_33;
  }
  hw->bus.width = status.bus64() ? zorb_bus_width_64 : zorb_bus_width_32;
}

// Each filter type takes another 12-bit window from the last two address bytes. With 0x34 and 0x12
// in bytes 4 and 5, type 0 gives 0x123, type 1 gives 0x246, type 2 gives 0x48D and type 3 gives
// 0x234 once 0x1234 is masked. Any other type is logged and hashes to 0.
UINT32 multicastHash(zorb_hw* hw, const UINT8* address) {
  const UINT32 b4 = address[4];
  const UINT32 b5 = address[5];
  UINT32 hash = 0;
  switch (hw->mc_filter_type) {
    case 0:
      hash = b4 >> 4 | b5 << 4;
      break;
    case 1:
      hash = b4 >> 3 | b5 << 5;
      break;
    case 2:
      hash = b4 >> 2 | b5 << 6;
      break;
    case 3:
      hash = b4 | b5 << 8;
      break;
    default:
      ZORB_LOG("%s: MC filter type param set incorrectly\n", "zorb_mc_addr_list_update");
      break;
  }
  return hash & 0xFFF;
}

}  // namespace

// Fails when the EEPROM image is invalid or no usable station address results. A missing link is
// not a failure: it shows only in hw->link_up.
BOOLEAN zorb_init_hw(zorb_hw* hw) {
  zorb_entering(__func__);
  ZORB_LOG("%s: Issuing a global reset to MAC\n", __func__);
  zorb_mac_reset(hw);
  ZORB_LOG("%s: Issuing an EE reset to MAC\n", __func__);
  zorb_write_reg(hw, ZORB_CTRL1, ZORB_CTRL1_EEPROM_RESET);
  zorb_msec_delay(10);
  // The device id, the optics type and the fallback address all come from this image, so nothing
  // further is set up without it.
  if (!zorb_get_eeprom_data(hw)) return FALSE;
  hw->device_id = hw->eeprom[ZORB_EE_DEVICE_ID];
  identifyOptics(hw);
  zorb_init_rx_addrs(hw);
  if (!mac_addr_valid(hw->curr_mac_addr)) {
    ZORB_LOG("%s: MAC address invalid after zorb_init_rx_addrs\n", __func__);
    return FALSE;
  }
  // Must come before zorb_clear_hw_cntrs, which does nothing while the adapter counts as stopped.
  hw->adapter_stopped = FALSE;
  readBusInfo(hw);
  ZORB_LOG("%s: Zeroing the MTA\n", __func__);
  zeroTable(hw, ZORB_MTA);
  zorb_clear_vfta(hw);
  zorb_clear_hw_cntrs(hw);
  const BOOLEAN flowControl = zorb_setup_fc(hw);
  zorb_check_for_link(hw);
  return flowControl;
}

void zorb_mac_reset(zorb_hw* hw) {
  zorb_entering(__func__);
  zorb_write_reg(hw, ZORB_CTRL0, ZORB_CTRL0_GLOBAL_RESET);
  zorb_msec_delay(1);
  zorb_read_reg(hw, ZORB_CTRL0);
  // Relies on the optics type already stored in hw. zorb_init_hw resets before it identifies the
  // optics, so there the type is whatever an earlier identification left.
  if (hw->phy_type == zorb_phy_type_elvun) {
    UINT16 readBack = 0;
    if (zorb_write_phy_reg(hw, kPhyControl, kPhyPort, kPhyDevice, kPhyReset))
      zorb_read_phy_reg(hw, kPhyControl, kPhyPort, kPhyDevice, &readBack);
  }
}

void zorb_adapter_stop(zorb_hw* hw) {
  zorb_entering(__func__);
  if (hw->adapter_stopped) {
    ZORB_LOG("%s: Exiting because the adapter is already stopped!!!\n", __func__);
    return;
  }
  // Set before the work, so a second call returns at once; zorb_init_hw clears it again.
  hw->adapter_stopped = TRUE;
  ZORB_LOG("%s: Masking off all interrupts\n", __func__);
  zorb_write_reg(hw, ZORB_IMC, 0xFFFFFFFF);
  // Receive and transmit are switched off and given 10 ms to come to rest before the reset cuts
  // them off.
  clearBits(hw, ZORB_RCTL, ZORB_UNIT_ENABLE);
  clearBits(hw, ZORB_TCTL, ZORB_UNIT_ENABLE);
  zorb_msec_delay(10);
  ZORB_LOG("%s: Issuing a global reset to MAC\n", __func__);
  zorb_mac_reset(hw);
  ZORB_LOG("%s: Masking off all interrupts\n", __func__);
  // Masked a second time so that interrupts are off after the reset as well, whatever it did to
  // the first mask.
  zorb_write_reg(hw, ZORB_IMC, 0xFFFFFFFF);
  zorb_read_reg(hw, ZORB_ICR);
}

void zorb_init_rx_addrs(zorb_hw* hw) {
  zorb_entering(__func__);
  // Points into hw, so the log line after the EEPROM copy shows the new address.
  const UINT8* a = hw->curr_mac_addr;
  if (mac_addr_valid(a)) {
    ZORB_LOG("%s: Overriding MAC Address in RAR[0]\n", __func__);
    ZORB_LOG("%s: %.2X %.2X %.2X %.2X %.2X %.2X\n", __func__, a[0], a[1], a[2], a[3], a[4], a[5]);
    zorb_rar_set(hw, a, 0);
  } else {
    // Nothing is copied when the image is invalid; the address then stays unusable and
    // zorb_init_hw catches it with mac_addr_valid. Receive address 0 is not written on this path.
    zorb_get_ee_mac_addr(hw, hw->curr_mac_addr);
    ZORB_LOG("%s:  Keeping Permanent MAC Addr =%.2X %.2X %.2X %.2X %.2X %.2X\n", __func__, a[0], a[1], a[2], a[3],
             a[4], a[5]);
  }
  ZORB_LOG("%s: Clearing RAR[1-15]\n", __func__);
  clearSecondaryAddresses(hw);
}

void zorb_rar_set(zorb_hw* hw, const UINT8* address, UINT32 index) {
  // The first byte lands lowest: 00 11 22 33 44 55 gives 0x33221100 here and 0x5544 plus the valid
  // bit in the high register. The cast keeps a fourth byte of 0x80 or more from shifting into a
  // sign bit.
  const UINT32 low = address[0] | address[1] << 8 | address[2] << 16 | static_cast<UINT32>(address[3]) << 24;
  const UINT32 high = address[4] | address[5] << 8 | ZORB_RAH_VALID;
  zorb_write_reg(hw, receiveAddressLow(index), low);
  zorb_write_reg(hw, receiveAddressLow(index) + 4, high);
}

void zorb_mc_addr_list_update(zorb_hw* hw, const UINT8* list, UINT32 count, UINT32 pad) {
  zorb_entering(__func__);
  hw->num_mc_addrs = count;
  ZORB_LOG("%s:  Clearing RAR[1-15]\n", __func__);
  // Old entries go first, since the loop only adds and a shorter list would otherwise leave
  // earlier addresses accepted.
  clearSecondaryAddresses(hw);
  ZORB_LOG("%s:  Clearing MTA\n", __func__);
  zeroTable(hw, ZORB_MTA);
  for (UINT32 i = 0; i < count; ++i) {
    // Entries are 6 + pad bytes apart: with a pad of 2 the fourth address starts at byte 24.
    const UINT8* address = list + static_cast<size_t>(i) * (6 + pad);
    // The first addresses get exact matches in the free receive registers, from register 1 because
    // 0 holds the station address; the rest share the hash table.
    if (i + 1 < ZORB_RECEIVE_ADDRESSES) {
      zorb_rar_set(hw, address, i + 1);
      ZORB_LOG("%s: Added a multicast address to RAR[%d]\n", __func__, static_cast<int>(i + 1));
      continue;
    }
    const UINT32 hash = multicastHash(hw, address);
    ZORB_LOG("%s:  Hash value = 0x%03X\n", __func__, hash);
    // The upper seven bits of the hash choose the register and the lower five the bit: 0x123 sets
    // bit 3 of register 9. Other addresses with the same hash pass too.
    setBits(hw, ZORB_MTA + 4 * (hash >> 5), 1u << (hash & 0x1F));
  }
  ZORB_LOG("%s: MC Update Complete\n", __func__);
}

void zorb_clear_vfta(zorb_hw* hw) { zeroTable(hw, ZORB_VFTA); }

// The offset counts 32-bit entries, not bytes: 3 writes 12 bytes past the table's start. It has to
// stay below ZORB_TABLE_ENTRIES.
void zorb_write_vfta(zorb_hw* hw, UINT32 offset, UINT32 value) { zorb_write_reg(hw, ZORB_VFTA + 4 * offset, value); }

void zorb_clear_hw_cntrs(zorb_hw* hw) {
  zorb_entering(__func__);
  if (hw->adapter_stopped) {
    ZORB_LOG("%s: Exiting because the adapter is stopped!!!\n", __func__);
    return;
  }
  struct Range {
    UINT32 first, last, step;
  };
  constexpr Range kCounters[] = {
      {0x2000, 0x2048, 4}, {0x2050, 0x2080, 8}, {0x2100, 0x2148, 4}, {0x2150, 0x2150, 4}, {0x2170, 0x21D8, 8},
  };
  // The values are thrown away and nothing is written, so the clearing rests on the read itself.
  // Both ends of a range are included: 0x2050 to 0x2080 in steps of 8 makes seven reads.
  for (const Range& r : kCounters)
    for (UINT32 reg = r.first; reg <= r.last; reg += r.step) zorb_read_reg(hw, reg);
}

BOOLEAN zorb_setup_fc(zorb_hw* hw) {
  zorb_entering(__func__);
  // All three bits belong to the type: a "none" left from before would
  // stand beside the pause bits of the new one.
  UINT32 ctrl =
      zorb_read_reg(hw, ZORB_CTRL0) & ~(ZORB_CTRL0_RX_PAUSE | ZORB_CTRL0_TX_PAUSE | ZORB_CTRL0_NO_FLOW_CONTROL);
  auto writePauseTime = [hw] {
    // A pause time of 0 leaves the register as it was.
    if (hw->fc.pause_time != 0) zorb_write_reg(hw, ZORB_PAP, hw->fc.pause_time);
  };
  switch (hw->fc.type) {
    case zorb_fc_none:
      ctrl |= ZORB_CTRL0_NO_FLOW_CONTROL;
      break;
    case zorb_fc_rx_pause:
      ctrl |= ZORB_CTRL0_RX_PAUSE;
      break;
    case zorb_fc_tx_pause:
      ctrl |= ZORB_CTRL0_TX_PAUSE;
      writePauseTime();
      break;
    case zorb_fc_full:
      ctrl |= ZORB_CTRL0_RX_PAUSE | ZORB_CTRL0_TX_PAUSE;
      writePauseTime();
      break;
    default:
      ZORB_LOG("%s: Flow control param set incorrectly\n", __func__);
      break;
  }
  zorb_write_reg(hw, ZORB_CTRL0, ctrl);
  // The type is tested as a bit mask here: the water marks matter only when this side sends pause
  // frames, and otherwise both thresholds are zeroed.
  if ((hw->fc.type & zorb_fc_tx_pause) != 0) {
    zorb_write_reg(hw, ZORB_FCRTL, hw->fc.low_water | (hw->fc.send_xon ? ZORB_FCRTL_SEND_XON : 0));
    zorb_write_reg(hw, ZORB_FCRTH, hw->fc.high_water);
  } else {
    zorb_write_reg(hw, ZORB_FCRTL, 0);
    zorb_write_reg(hw, ZORB_FCRTH, 0);
  }
  return TRUE;
}

void zorb_check_for_link(zorb_hw* hw) {
  zorb_entering(__func__);
  const UINT32 xpcs = zorb_read_reg(hw, ZORB_XPCSS);
  const ZorbStatus status{zorb_read_reg(hw, ZORB_STATUS)};
  const bool aligned = (xpcs & ZORB_XPCSS_ALIGNED) != 0;
  if (aligned && status.linkUp()) {
    hw->link_up = TRUE;
    return;
  }
  if (status.linkUp()) ZORB_LOG("%s: XPCSS Not Aligned while Status:LU is set.\n", __func__);
  // Reached when either sign of a good link is missing; the outcome of the resets becomes the link
  // state.
  hw->link_up = zorb_link_reset(hw);
}

// Blocks while it polls: with no link it takes 8 + 7 × 256 = 1800 polls of 13 µs, about 23 ms,
// before giving up.
BOOLEAN zorb_link_reset(zorb_hw* hw) {
  zorb_entering(__func__);
  // The poll counter is set once: after the first reset it runs on from 0
  // and so wraps, giving every later reset 256 polls.
  UINT8 polls = kFirstLinkPolls;
  for (UINT32 reset = 0; reset < kLinkResets; ++reset) {
    setBits(hw, ZORB_CTRL0, ZORB_CTRL0_LINK_RESET);
    do {
      zorb_usec_delay(kLinkPollUs);
      if (linkAligned(hw)) return TRUE;
    } while (--polls != 0);
  }
  return FALSE;
}

BOOLEAN zorb_check_for_bad_link(zorb_hw* hw) {
  zorb_entering(__func__);
  if (hw->phy_type != zorb_phy_type_elvun) return FALSE;
  const UINT32 lfc = zorb_read_reg(hw, ZORB_LFC);
  const UINT32 rfc = zorb_read_reg(hw, ZORB_RFC);
  // More than 250 new faults of either kind mark the link as bad: from a last value of 100, a
  // reading of 350 passes and 351 does not. Both readings then become the base for the next call.
  const bool bad = lfc > hw->lastLFC + kBadLinkFaults || rfc > hw->lastRFC + kBadLinkFaults;
  if (bad) ZORB_LOG("%s: BAD LINK! too many LFC/RFC since last check\n", __func__);
  hw->lastLFC = lfc;
  hw->lastRFC = rfc;
  return bad ? TRUE : FALSE;
}

void zorb_led_on(zorb_hw* hw) {
  zorb_entering(__func__);
  // The control bit means off, so lighting the LED clears it.
  clearBits(hw, ZORB_CTRL0, ZORB_CTRL0_LED_OFF);
}

void zorb_led_off(zorb_hw* hw) {
  zorb_entering(__func__);
  setBits(hw, ZORB_CTRL0, ZORB_CTRL0_LED_OFF);
}

// An address cycle that did not end left the PHY at the register before:
// the data cycle would reach that one, so it is not sent.
BOOLEAN zorb_read_phy_reg(zorb_hw* hw, UINT32 reg, UINT32 port, UINT32 device, UINT16* value) {
  zorb_entering(__func__);
  const UINT32 command = ZorbMdioCommand::of(reg, port, device);
  if (!mdioCycle(hw, command, ZorbMdioCommand::kAddressCycle)) return FALSE;
  if (!mdioCycle(hw, command, ZorbMdioCommand::kReadCycle)) return FALSE;
  *value = static_cast<UINT16>(zorb_read_reg(hw, ZORB_MSRWD) >> 16);
  return TRUE;
}

BOOLEAN zorb_write_phy_reg(zorb_hw* hw, UINT32 reg, UINT32 port, UINT32 device, UINT16 value) {
  zorb_entering(__func__);
  const UINT32 command = ZorbMdioCommand::of(reg, port, device);
  // The data is loaded before either cycle starts, so it is in place when the write cycle sends
  // it. A read instead finds its result in the upper half of the same register.
  zorb_write_reg(hw, ZORB_MSRWD, value);
  if (!mdioCycle(hw, command, ZorbMdioCommand::kAddressCycle)) return FALSE;
  return mdioCycle(hw, command, ZorbMdioCommand::kWriteCycle) ? TRUE : FALSE;
}

BOOLEAN zorb_set_loopback_mode(zorb_hw* hw, UINT32 mode) {
  zorb_entering(__func__);
  switch (mode) {
    case zorb_lbm_none:
      ZORB_LOG("%s: Removing loopback mode.\n", __func__);
      clearBits(hw, ZORB_CTRL0, ZORB_CTRL0_MAC_LOOPBACK);
      return TRUE;
    case zorb_lbm_mac:
      ZORB_LOG("%s: Setting mac loopback mode.\n", __func__);
      return zorb_set_mac_loopback(hw);
    case zorb_lbm_invalid:
      ZORB_LOG("%s: Loopback mode \"zorb_lbm_invalid\" specified - not setting loopback.\n", __func__);
      return FALSE;
    default:
      ZORB_LOG("%s: Invalid loopback mode 0x%x specified.\n", __func__, mode);
      return FALSE;
  }
}

BOOLEAN zorb_set_mac_loopback(zorb_hw* hw) {
  zorb_entering(__func__);
  setBits(hw, ZORB_FIFO_CONTROL, ZORB_FIFO_CONTROL_MAC_LOOPBACK);
  setBits(hw, ZORB_CTRL0, ZORB_CTRL0_MAC_LOOPBACK);
  return TRUE;
}

BOOLEAN mac_addr_valid(const UINT8* address) {
  // The lowest bit of the first byte marks a group address, so this also rejects the broadcast
  // address.
  if ((address[0] & 1) != 0) {
    ZORB_LOG("%s: MAC address is multicast\n", __func__);
    return FALSE;
  }
  for (UINT32 i = 0; i < 6; ++i)
    if (address[i] != 0) return TRUE;
  ZORB_LOG("%s: MAC address is all zeros\n", __func__);
  return FALSE;
}
