/*
 * Drives two related MACs, told apart by mac.type. The Qapd reaches its PHY by toggling CTRL pins
 * in software and has the resolved speed and duplex copied into CTRL; the Qape uses the m88
 * register routines and leaves both unforced when it sets up the link. The init hooks choose
 * copper or fibre functions by media type, so the MAC parameters must be set before the PHY
 * parameters. The TBI flags in dev_spec tie the copper link check, which starts storing bad
 * packets at 1000 Mb/s, to the statistics correction.
 */
#include "oxl/adapters/module0/gxn/gxn_qapd.h"

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module0/gxn/gxn_legacy.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/os/oxl_debug.h"

namespace {

#define GXN_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

constexpr UINT32 kCtrlFullDuplex = 1u << 0;
constexpr UINT32 kCtrlDmaFairness = 1u << 2;
constexpr UINT32 kCtrlLinkReset = 1u << 3;
constexpr UINT32 kCtrlSetLinkUp = 1u << 6;
constexpr UINT32 kCtrlSpeedBits = 0x00000300;  // 7-9 cleared with the speed
constexpr UINT32 kCtrlSpeed7 = 1u << 7;
constexpr UINT32 kCtrlSpeed100 = 1u << 8;
constexpr UINT32 kCtrlSpeed1000 = 1u << 9;
constexpr UINT32 kCtrlForceSpeed = 1u << 11;
constexpr UINT32 kCtrlForceDuplex = 1u << 12;
constexpr UINT32 kCtrlLedPin = 1u << 18;
constexpr UINT32 kCtrlNoSignal = 1u << 19;
constexpr UINT32 kCtrlMdio = 1u << 20;
constexpr UINT32 kCtrlMdc = 1u << 21;
constexpr UINT32 kCtrlLedDirection = 1u << 22;
constexpr UINT32 kCtrlMdioOutput = 1u << 24;
constexpr UINT32 kCtrlMdcOutput = 1u << 25;
constexpr UINT32 kCtrlDeviceReset = 1u << 26;
constexpr UINT32 kCtrlExtPhyResetPin = 1u << 4;
constexpr UINT32 kCtrlExtPhyResetDirection = 1u << 8;
constexpr UINT32 kStatusLinkUp = 1u << 1;
constexpr UINT32 kRxcwConfigWords = 1u << 29;
constexpr UINT32 kTxcwAutoneg = 0x80000000;
constexpr UINT32 kRctlStoreBadPackets = 1u << 2;
constexpr UINT32 kVet = 0x00038;
constexpr UINT32 kIcs = 0x000C8;
constexpr UINT32 kIms = 0x000D0;
constexpr UINT32 kIcsLinkChange = 1u << 2;
constexpr UINT32 kImsAfterWorkaround = 0x9D;
constexpr UINT32 kTbiCompatibility = 1u << 0;
constexpr UINT32 kTbiStoreBadPackets = 1u << 1;
constexpr UINT16 kNvmInitControl2 = 0x0F;
constexpr UINT32 kMdiFrameDelayUs = 10;
constexpr UINT32 kFirstOutOfRangeRegister = 32;
constexpr UINT32 kMdiWriteHeader = 0x5002;
constexpr UINT32 kMdiReadHeader = 0x1800;
constexpr UINT32 kQapdCounters = 18;
constexpr UINT32 kM88SpecificStatus = 17;
constexpr UINT16 kM88StatusFullDuplex = 1u << 13;
constexpr UINT16 kM88StatusSpeedShift = 14;
constexpr UINT32 kM88ExtendedAddress = 29;
constexpr UINT32 kM88ExtendedData = 30;
constexpr UINT16 kForced10Half = 0x01;
constexpr UINT16 kForced10Full = 0x02;

bool isQapd(const gxn_hw* hw) { return hw->mac.type == gxn_qapd; }
bool isQape(const gxn_hw* hw) { return hw->mac.type == gxn_qape; }
bool copper(const gxn_hw* hw) { return hw->phy.media_type == gxn_media_type_copper; }
// Either duplex counts, since the polarity workaround depends on the 10 Mb/s speed alone.
bool forced10(const gxn_hw* hw) { return (hw->mac.forced_speed_duplex & (kForced10Half | kForced10Full)) != 0; }
gxn_dev_spec_qapd& familyState(gxn_hw* hw) { return hw->dev_spec._Qapd; }

// The flush forces the posted write out to the device. Without it a delay after the call could run
// out before the pin has changed, and the timing of the bit-banged clock would be lost.
void writeCtrlFlushed(gxn_hw* hw, UINT32 ctrl) {
  gxn_write_reg(hw, GXN_CTRL, ctrl);
  gxn_write_flush(hw);
}

// On a Qape this logs and returns false, so the accessors that use it report the feature as off
// instead of reading the flags.
bool tbiOnlyOnQapd(gxn_hw* hw, const char* caller) {
  if (isQapd(hw)) return true;
  GXN_LOG("%s: TBI compatibility workaround for Qapd only.\n", caller);
  return false;
}

int32_t phyWrite(gxn_hw* hw, UINT32 reg, UINT16 value) { return hw->phy.ops.write_reg(hw, reg, value); }

// Stops at zero: the counters are unsigned, and taking 1 from 0 would wrap to the largest 64-bit
// value.
void decrement(UINT64& counter) {
  if (counter != 0) --counter;
}

}  // namespace

void gxn_init_function_pointers_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->mac.ops.init_params = gxn_init_mac_params_qapd;
  hw->nvm.ops.init_params = gxn_init_nvm_params_qapd;
  hw->phy.ops.init_params = gxn_init_phy_params_qapd;
}

int32_t gxn_init_mac_params_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Must stay ahead of the copper() tests below and in the PHY parameters, which read the media
  // type set here. An id outside the fibre list is taken as copper.
  hw->phy.media_type =
      gxn_legacy_listed(GXN_QAPD_FIBRE_DEVICE_IDS, hw->device_id) ? gxn_media_type_fiber : gxn_media_type_copper;
  gxn_mac_info& mac = hw->mac;
  mac.mta_reg_count = 128;
  mac.rar_entry_count = 15;
  gxn_mac_operations& ops = mac.ops;
  ops.get_bus_info = gxn_get_bus_info_pci_generic;
  ops.set_lan_id = gxn_set_lan_id_multi_port_pci;
  ops.reset_hw = gxn_reset_hw_qapd;
  ops.init_hw = gxn_init_hw_qapd;
  ops.setup_link = gxn_setup_link_qapd;
  if (copper(hw)) {
    ops.setup_physical_interface = gxn_setup_copper_link_qapd;
    ops.check_for_link = gxn_check_for_copper_link_qapd;
    ops.get_link_up_info = gxn_get_speed_and_duplex_copper_generic;
  } else {
    ops.setup_physical_interface = gxn_setup_fiber_link_qapd;
    ops.check_for_link = gxn_check_for_fiber_link_qapd;
    ops.get_link_up_info = gxn_get_speed_and_duplex_fiber_serdes_generic;
  }
  ops.update_mc_addr_list = gxn_update_mc_addr_list_generic;
  ops.write_vfta = gxn_write_vfta_qapd;
  ops.clear_vfta = gxn_clear_vfta_generic;
  ops.led_on = gxn_led_on_qapd;
  ops.led_off = gxn_led_off_qapd;
  ops.clear_hw_cntrs = gxn_clear_hw_cntrs_qapd;
  // Clears the compatibility flag on a fibre Qapd. A copper Qapd is left out and keeps the value
  // it already had.
  if (isQape(hw) || !copper(hw)) gxn_set_tbi_compatibility_qapd(hw, false);
  return GXN_SUCCESS;
}

int32_t gxn_init_nvm_params_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_nvm_info& nvm = hw->nvm;
  nvm.type = gxn_nvm_eeprom_microwire;
  nvm.word_size = 64;
  nvm.delay_usec = 50;
  nvm.address_bits = 6;
  nvm.opcode_bits = 3;
  nvm.ops.read = gxn_read_nvm_microwire;
  nvm.ops.write = gxn_write_nvm_microwire;
  nvm.ops.update = gxn_update_nvm_checksum_generic;
  nvm.ops.validate = gxn_validate_nvm_checksum_generic;
  nvm.ops.valid_led_default = gxn_valid_led_default_generic;
  return GXN_SUCCESS;
}

// Installs the register access before the first PHY access, because both the reset and the id read
// go through these operations. Fibre parts leave early with no PHY operations set, which is why
// other functions here test a hook before calling it.
int32_t gxn_init_phy_params_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_phy_info& phy = hw->phy;
  if (!copper(hw)) {
    phy.type = gxn_phy_none;
    return GXN_SUCCESS;
  }
  phy.addr = 1;
  phy.autoneg_mask = 0x2F;
  phy.reset_delay_us = 10000;
  phy.type = gxn_phy_m88;
  gxn_phy_operations& ops = phy.ops;
  ops.power_up = gxn_power_up_phy_copper;
  ops.power_down = gxn_power_down_phy_copper;
  ops.check_polarity = gxn_check_polarity_m88;
  ops.commit = gxn_phy_sw_reset_generic;
  ops.get_cable_length = gxn_get_cable_length_m88;
  ops.get_cfg_done = gxn_get_cfg_done_generic;
  ops.get_info = gxn_get_phy_info_m88;
  ops.force_speed_duplex = gxn_phy_force_speed_duplex_qapd;
  if (isQapd(hw)) {
    ops.read_reg = gxn_read_phy_reg_qapd;
    ops.write_reg = gxn_write_phy_reg_qapd;
    ops.reset = gxn_phy_hw_reset_qapd;
  } else {
    ops.read_reg = gxn_read_phy_reg_m88;
    ops.write_reg = gxn_write_phy_reg_m88;
    ops.reset = gxn_phy_hw_reset_generic;
  }
  // The reset can be skipped only on a Qapd, through gxn_disable_init_phy_qapd, which therefore
  // has to be called before this function. The 20 ms wait belongs to the reset and is skipped with
  // it.
  if (!(isQapd(hw) && familyState(hw).init_phy_disabled)) {
    const int32_t ret = ops.reset(hw);
    if (ret) {
      GXN_LOG("%s: Resetting PHY during init failed.\n", __func__);
      return ret;
    }
    gxn_msec_delay(20);
  }
  const int32_t ret = gxn_get_phy_id(hw);
  if (ret) return ret;
  // The id also proves that the management interface works: a PHY that answers with another value
  // fails the initialisation here.
  const UINT32 expected = isQapd(hw) ? GXN_PHY_ID_M88_QAPD : GXN_PHY_ID_M88_QAPE;
  return phy.id == expected ? GXN_SUCCESS : GXN_ERR_PHY;
}

// ---- The bit-banged management interface

void gxn_raise_mdi_clk_qapd(gxn_hw* hw, UINT32 ctrl) {
  // The clock bit is added to the written value only. The caller's copy of CTRL stays as it was
  // and serves again for the falling edge.
  writeCtrlFlushed(hw, ctrl | kCtrlMdc);
  gxn_usec_delay(kMdiFrameDelayUs);
}

void gxn_lower_mdi_clk_qapd(gxn_hw* hw, UINT32 ctrl) {
  writeCtrlFlushed(hw, ctrl & ~kCtrlMdc);
  gxn_usec_delay(kMdiFrameDelayUs);
}

// Sends the lowest count bits of data, highest first: data 0x5 with count 3 gives the masks 4, 2,
// 1 and puts 1, 0, 1 on the line. A count of 0 sends nothing, and the test also avoids a shift by
// -1. Count must not exceed 32. Both pins are switched to output here, and the clock pin stays so
// for a read that follows.
void gxn_shift_out_mdi_bits_qapd(gxn_hw* hw, UINT32 data, UINT16 count) {
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL) | kCtrlMdioOutput | kCtrlMdcOutput;
  for (UINT32 mask = count != 0 ? 1u << (count - 1) : 0; mask != 0; mask >>= 1) {
    ctrl = (data & mask) ? ctrl | kCtrlMdio : ctrl & ~kCtrlMdio;
    // The data bit is on the pin for 10 microseconds before the clock rises and is held until
    // after it falls, so the PHY samples a steady level.
    writeCtrlFlushed(hw, ctrl);
    gxn_usec_delay(kMdiFrameDelayUs);
    gxn_raise_mdi_clk_qapd(hw, ctrl);
    gxn_lower_mdi_clk_qapd(hw, ctrl);
  }
}

// Reads the 16 data bits of a frame whose header has just been sent. It relies on
// gxn_shift_out_mdi_bits_qapd having made the clock pin an output, as it changes the direction of
// the data pin only.
UINT16 gxn_shift_in_mdi_bits_qapd(gxn_hw* hw) {
  // Turning the data pin into an input frees the line for the PHY; otherwise both ends would drive
  // it.
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL) & ~(kCtrlMdioOutput | kCtrlMdio);
  writeCtrlFlushed(hw, ctrl);
  // The turnaround clock.
  gxn_raise_mdi_clk_qapd(hw, ctrl);
  gxn_lower_mdi_clk_qapd(hw, ctrl);
  UINT16 data = 0;
  for (int i = 0; i < 16; ++i) {
    gxn_raise_mdi_clk_qapd(hw, ctrl);
    // Sampled while the clock is high. The fresh value is also the base for the next edges, with
    // the clock bit cleared again by the lowering call.
    ctrl = gxn_read_reg(hw, GXN_CTRL);
    gxn_lower_mdi_clk_qapd(hw, ctrl);
    // The first bit read moves up to bit 15 by the last round, so the value arrives highest bit
    // first.
    data = static_cast<UINT16>(data << 1 | ((ctrl & kCtrlMdio) ? 1 : 0));
  }
  // One further clock pulse after the last data bit ends the frame.
  gxn_raise_mdi_clk_qapd(hw, ctrl);
  gxn_lower_mdi_clk_qapd(hw, ctrl);
  return data;
}

int32_t gxn_read_phy_reg_qapd(gxn_hw* hw, UINT32 offset, UINT16* data) {
  gxn_trace_entry(__func__);
  // The register field is five bits wide. Register 32 would be 0x20 and spill into the PHY
  // address, which starts at bit 5 of the read header, so a different PHY could be addressed.
  if (offset >= kFirstOutOfRangeRegister) {
    GXN_LOG("%s: PHY Address %d is out of range\n", __func__, static_cast<int>(offset));
    return GXN_ERR_PARAM;
  }
  // Thirty-two ones form the preamble that lets the PHY find the start of the frame.
  gxn_shift_out_mdi_bits_qapd(hw, 0xFFFFFFFF, 32);
  // A read sends 14 bits and then hands over the line. With PHY address 1 and register 1 the
  // header is 0x1800 | 0x20 | 0x01 = 0x1821.
  gxn_shift_out_mdi_bits_qapd(hw, kMdiReadHeader | hw->phy.addr << 5 | offset, 14);
  *data = gxn_shift_in_mdi_bits_qapd(hw);
  return GXN_SUCCESS;
}

int32_t gxn_write_phy_reg_qapd(gxn_hw* hw, UINT32 offset, UINT16 data) {
  gxn_trace_entry(__func__);
  if (offset >= kFirstOutOfRangeRegister) {
    GXN_LOG("%s: PHY Address %d is out of range\n", __func__, static_cast<int>(offset));
    return GXN_ERR_PARAM;
  }
  gxn_shift_out_mdi_bits_qapd(hw, 0xFFFFFFFF, 32);
  // A write is one 32-bit frame with the header in the upper half. PHY address 1 and register 4
  // give 0x5002 | 0x80 | 0x10 = 0x5092, so with data 0x01E1 the word sent is 0x509201E1.
  const UINT32 header = kMdiWriteHeader | hw->phy.addr << 7 | offset << 2;
  gxn_shift_out_mdi_bits_qapd(hw, header << 16 | data, 32);
  return GXN_SUCCESS;
}

// Pulses the PHY reset pin: low for 10 ms, then high, with 150 microseconds to recover. The
// direction bit is part of both writes, so the pin is driven throughout. The flushes make the
// delays count from the actual edges.
int32_t gxn_phy_hw_reset_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const UINT32 ctrlExt = gxn_read_reg(hw, GXN_CTRL_EXT) | kCtrlExtPhyResetDirection;
  gxn_write_reg(hw, GXN_CTRL_EXT, ctrlExt & ~kCtrlExtPhyResetPin);
  gxn_write_flush(hw);
  gxn_msec_delay(10);
  gxn_write_reg(hw, GXN_CTRL_EXT, ctrlExt | kCtrlExtPhyResetPin);
  gxn_write_flush(hw);
  gxn_usec_delay(150);
  return hw->phy.ops.get_cfg_done ? hw->phy.ops.get_cfg_done(hw) : GXN_SUCCESS;
}

// ---- TBI compatibility

void gxn_set_tbi_compatibility_qapd(gxn_hw* hw, bool state) {
  gxn_trace_entry(__func__);
  if (!tbiOnlyOnQapd(hw, __func__)) return;
  UINT32& tbi = familyState(hw).tbi_compatibility;
  tbi = state ? tbi | kTbiCompatibility : tbi & ~kTbiCompatibility;
}

bool gxn_tbi_compatibility_enabled_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!tbiOnlyOnQapd(hw, __func__)) return false;
  return (familyState(hw).tbi_compatibility & kTbiCompatibility) != 0;
}

// Storing bad packets can be switched on only while compatibility is enabled; otherwise a request
// to enable it clears the bit. This function records the state and leaves RCTL to the caller, so
// the two must be changed together.
void gxn_set_tbi_sbp_qapd(gxn_hw* hw, bool state) {
  gxn_trace_entry(__func__);
  UINT32& tbi = familyState(hw).tbi_compatibility;
  if (state && (tbi & kTbiCompatibility))
    tbi |= kTbiStoreBadPackets;
  else
    tbi &= ~kTbiStoreBadPackets;
}

bool gxn_tbi_sbp_enabled_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!tbiOnlyOnQapd(hw, __func__)) return false;
  return (familyState(hw).tbi_compatibility & kTbiStoreBadPackets) != 0;
}

// Corrects the counters for a frame that the hardware counted as a CRC error and one byte too
// long, but which was accepted. It becomes a good packet of frame_len - 1 bytes. A null mac_addr
// skips the broadcast and multicast counters; the first two bytes being 0xFF are enough to count
// as broadcast.
void gxn_tbi_adjust_stats_qapd(gxn_hw* hw, gxn_hw_stats* stats, UINT32 frame_len, UINT8* mac_addr,
                               UINT32 max_frame_size) {
  gxn_trace_entry(__func__);
  // An empty frame has no byte to give back, and a counter at 0 was never
  // raised for this frame.
  if (!gxn_tbi_sbp_enabled_qapd(hw) || stats == nullptr || frame_len == 0) return;
  const UINT32 len = frame_len - 1;
  decrement(stats->crcerrs);
  ++stats->gprc;
  stats->gorc += len;
  if (mac_addr != nullptr) {
    if (mac_addr[0] == 0xFF && mac_addr[1] == 0xFF)
      ++stats->bprc;
    else if (mac_addr[0] & 0x01)
      ++stats->mprc;
  }
  // With a maximum of 1518, a frame counted at 1519 bytes was booked as oversized although its
  // true length of 1518 is allowed.
  if (len == max_frame_size) decrement(stats->roc);
  // Only lengths at the top of a size class need a move, because there the extra byte pushed the
  // frame into the next class. A frame_len of 65 gives len 64: prc64 goes up and prc127 comes
  // down. At 1522 there is no higher class to correct, and other lengths were already in the right
  // one.
  switch (len) {
    case 64:
      ++stats->prc64;
      decrement(stats->prc127);
      break;
    case 127:
      ++stats->prc127;
      decrement(stats->prc255);
      break;
    case 255:
      ++stats->prc255;
      decrement(stats->prc511);
      break;
    case 511:
      ++stats->prc511;
      decrement(stats->prc1023);
      break;
    case 1023:
      ++stats->prc1023;
      decrement(stats->prc1522);
      break;
    case 1522:
      ++stats->prc1522;
      break;
    default:
      break;
  }
}

void gxn_disable_init_phy_qapd(gxn_hw* hw, bool state) {
  gxn_trace_entry(__func__);
  if (isQapd(hw)) familyState(hw).init_phy_disabled = state;
}

// ---- Link

int32_t gxn_config_mac_to_phy_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!hw->phy.ops.read_reg) return GXN_SUCCESS;
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  UINT16 status = 0;
  const int32_t ret = hw->phy.ops.read_reg(hw, kM88SpecificStatus, &status);
  if (ret) return ret;
  ctrl |= kCtrlForceSpeed | kCtrlForceDuplex;
  // The old result is cleared before the new one is added, or a change from 1000 to 100 would
  // leave both speed bits set. A speed value matching neither test below leaves them clear, which
  // selects 10 Mb/s.
  ctrl &= ~(kCtrlFullDuplex | kCtrlSpeed7 | kCtrlSpeedBits);
  if (status & kM88StatusFullDuplex) ctrl |= kCtrlFullDuplex;
  gxn_config_collision_dist(hw);
  const UINT16 speed = status >> kM88StatusSpeedShift;
  if (speed == 0x2)
    ctrl |= kCtrlSpeed1000;
  else if (speed == 0x1)
    ctrl |= kCtrlSpeed100;
  gxn_write_reg(hw, GXN_CTRL, ctrl);
  return GXN_SUCCESS;
}

// Steps the PHY through a fixed sequence by way of the address and data register pair 29 and 30.
// The order and pauses are part of the sequence. It sleeps for up to 20 * 100 + 1000 + 3 * 50 =
// 3150 ms before the final link check, so it must run where sleeping is allowed.
int32_t gxn_polarity_reversal_workaround_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!hw->phy.ops.write_reg) return GXN_SUCCESS;
  int32_t ret = GXN_SUCCESS;
  if ((ret = phyWrite(hw, kM88ExtendedAddress, 0x0019))) return ret;
  if ((ret = phyWrite(hw, kM88ExtendedData, 0xFFFF))) return ret;
  if ((ret = phyWrite(hw, kM88ExtendedAddress, 0x0000))) return ret;
  for (int round = 0; round < 20; ++round) {
    UINT16 status = 0;
    // Read twice because the link bit in register 1 latches low: the first read returns a past
    // loss of link, the second the present state.
    if ((ret = hw->phy.ops.read_reg(hw, 1, &status))) return ret;
    if ((ret = hw->phy.ops.read_reg(hw, 1, &status))) return ret;
    if ((status & ~(1u << 2)) == 0) break;
    gxn_msec_delay(100);
  }
  gxn_msec_delay(1000);
  if ((ret = phyWrite(hw, kM88ExtendedAddress, 0x0019))) return ret;
  gxn_msec_delay(50);
  if ((ret = phyWrite(hw, kM88ExtendedData, 0xFFF0))) return ret;
  gxn_msec_delay(50);
  if ((ret = phyWrite(hw, kM88ExtendedData, 0xFF00))) return ret;
  gxn_msec_delay(50);
  if ((ret = phyWrite(hw, kM88ExtendedData, 0x0000))) return ret;
  if ((ret = phyWrite(hw, kM88ExtendedAddress, 0x0000))) return ret;
  bool link = false;
  // The link state itself is dropped; only a failure of the check reaches the caller.
  return gxn_phy_has_link_generic(hw, 20, 100000, &link);
}

int32_t gxn_phy_force_speed_duplex_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const int32_t ret = gxn_phy_force_speed_duplex_m88(hw);
  // Runs after the forcing has succeeded, and only for a forced 10 Mb/s link.
  if (ret == GXN_SUCCESS && !hw->mac.autoneg && forced10(hw)) return gxn_polarity_reversal_workaround_qapd(hw);
  return ret;
}

// Does nothing until get_link_status marks a possible link change, and keeps that mark while there
// is no link, so the next call looks again. Once the link is up it matches the MAC to the PHY,
// then sets flow control, which depends on the resolved duplex, and last adapts the storing of bad
// packets to the speed.
int32_t gxn_check_for_copper_link_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  if (!mac.get_link_status) return GXN_SUCCESS;
  bool link = false;
  int32_t ret = gxn_phy_has_link_generic(hw, 1, 0, &link);
  if (ret || !link) return ret;
  mac.get_link_status = false;
  gxn_check_downshift_generic(hw);
  // With a forced link there is no negotiation result to apply, so the function ends here with
  // GXN_ERR_CONFIG although the link is up. Callers must not read that value as a lost link.
  if (!mac.autoneg) {
    if (forced10(hw)) {
      // The workaround disturbs the link and would raise link-change interrupts of its own, so
      // interrupts are masked first. Reading ICR collects and clears what became pending; the
      // causes other than link change are raised again through ICS, and 0x9D is then unmasked
      // whatever was enabled before.
      gxn_write_reg(hw, GXN_IMC, 0xFFFFFFFF);
      gxn_polarity_reversal_workaround_qapd(hw);
      const UINT32 cause = gxn_read_reg(hw, GXN_ICR);
      gxn_write_reg(hw, kIcs, cause & ~kIcsLinkChange);
      gxn_write_reg(hw, kIms, kImsAfterWorkaround);
    }
    return GXN_ERR_CONFIG;
  }
  if (isQape(hw)) {
    gxn_config_collision_dist(hw);
  } else if ((ret = gxn_config_mac_to_phy_qapd(hw))) {
    GXN_LOG("%s: Error configuring MAC to PHY settings\n", __func__);
    return ret;
  }
  ret = gxn_config_fc_after_link_up_generic(hw);
  if (ret) GXN_LOG("%s: Error configuring flow control\n", __func__);
  if (!gxn_tbi_compatibility_enabled_qapd(hw)) return ret;
  UINT16 speed = 0;
  UINT16 duplex = 0;
  const int32_t info = gxn_get_speed_and_duplex(hw, &speed, &duplex);
  if (info) {
    GXN_LOG("%s: Error getting link speed and duplex\n", __func__);
    return info;
  }
  const UINT32 rctl = gxn_read_reg(hw, GXN_RCTL);
  // Bad packets are stored only at 1000 Mb/s. The recorded flag is compared first, so RCTL is
  // written just when the state changes, and flag and register move together.
  if (speed == 1000) {
    if (!gxn_tbi_sbp_enabled_qapd(hw)) {
      gxn_set_tbi_sbp_qapd(hw, true);
      gxn_write_reg(hw, GXN_RCTL, rctl | kRctlStoreBadPackets);
    }
  } else if (gxn_tbi_sbp_enabled_qapd(hw)) {
    gxn_set_tbi_sbp_qapd(hw, false);
    gxn_write_reg(hw, GXN_RCTL, rctl & ~kRctlStoreBadPackets);
  }
  return GXN_SUCCESS;
}

int32_t gxn_setup_copper_link_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL) | kCtrlSetLinkUp;
  int32_t ret = GXN_SUCCESS;
  // A Qapd starts with speed and duplex forced, to be filled in by gxn_config_mac_to_phy_qapd once
  // the link is known, and needs its PHY reset first. Other types clear both force bits.
  if (isQapd(hw)) {
    gxn_write_reg(hw, GXN_CTRL, ctrl | kCtrlForceSpeed | kCtrlForceDuplex);
    if ((ret = gxn_phy_hw_reset(hw))) return ret;
    hw->phy.reset_disable = false;
  } else {
    gxn_write_reg(hw, GXN_CTRL, ctrl & ~(kCtrlForceSpeed | kCtrlForceDuplex));
  }
  if ((ret = gxn_copper_link_setup_m88(hw))) return ret;
  if (hw->mac.autoneg) {
    if ((ret = gxn_copper_link_autoneg(hw))) return ret;
  } else {
    GXN_LOG("%s: Forcing Speed and Duplex\n", __func__);
    if ((ret = gxn_phy_force_speed_duplex_qapd(hw))) {
      GXN_LOG("%s: Error Forcing Speed and Duplex\n", __func__);
      return ret;
    }
  }
  bool link = false;
  if ((ret = gxn_phy_has_link_generic(hw, 10, 10, &link))) return ret;
  // No link is not an error: a cable may be missing. The MAC is then left unmatched to the PHY,
  // which the link check does when a link appears.
  if (!link) {
    GXN_LOG("%s: Unable to establish link!!!\n", __func__);
    return GXN_SUCCESS;
  }
  GXN_LOG("%s: Valid link established!!!\n", __func__);
  if (isQape(hw))
    gxn_config_collision_dist(hw);
  else if ((ret = gxn_config_mac_to_phy_qapd(hw)))
    return ret;
  return gxn_config_fc_after_link_up_generic(hw);
}

int32_t gxn_setup_fiber_link_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  gxn_config_collision_dist(hw);
  // Flow control is committed before the link reset bit is cleared, so that negotiation starts
  // with the right settings.
  const int32_t ret = gxn_commit_fc_settings_generic(hw);
  if (ret) return ret;
  GXN_LOG("%s: Auto-negotiation enabled\n", __func__);
  writeCtrlFlushed(hw, ctrl & ~kCtrlLinkReset);
  gxn_msec_delay(1);
  // Without a signal there is nothing to poll for, and the function reports success without
  // waiting.
  if (gxn_read_reg(hw, GXN_CTRL) & kCtrlNoSignal) {
    GXN_LOG("%s: No signal detected\n", __func__);
    return GXN_SUCCESS;
  }
  return gxn_poll_fiber_serdes_link_generic(hw);
}

// Switches between a negotiated and a forced link. A signal without link and without configuration
// words means the partner does not negotiate: the first such call only sets autoneg_failed, the
// next one forces link and full duplex. When configuration words arrive on a forced link,
// negotiation is restored.
int32_t gxn_check_for_fiber_link_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  const UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  const UINT32 status = gxn_read_reg(hw, GXN_STATUS);
  const UINT32 rxcw = gxn_read_reg(hw, GXN_RXCW);
  if (!(ctrl & kCtrlNoSignal) && !(status & kStatusLinkUp) && !(rxcw & kRxcwConfigWords)) {
    // One more check before the link is forced: the partner may still be negotiating.
    if (!mac.autoneg_failed) {
      mac.autoneg_failed = true;
      return GXN_SUCCESS;
    }
    GXN_LOG("%s: NOT RXing /C/, disable AutoNeg and force link.\n", __func__);
    gxn_write_reg(hw, GXN_TXCW, mac.txcw & ~kTxcwAutoneg);
    gxn_write_reg(hw, GXN_CTRL, ctrl | kCtrlFullDuplex | kCtrlSetLinkUp);
    const int32_t ret = gxn_config_fc_after_link_up_generic(hw);
    if (ret) GXN_LOG("%s: Error configuring flow control\n", __func__);
    return ret;
  }
  if ((ctrl & kCtrlSetLinkUp) && (rxcw & kRxcwConfigWords)) {
    GXN_LOG("%s: RXing /C/, enable AutoNeg and stop forcing link.\n", __func__);
    // mac.txcw still holds the word with negotiation enabled, since forcing masked that bit in the
    // written value only.
    gxn_write_reg(hw, GXN_TXCW, mac.txcw);
    gxn_write_reg(hw, GXN_CTRL, ctrl & ~kCtrlSetLinkUp);
    mac.serdes_has_link = true;
  }
  return GXN_SUCCESS;
}

int32_t gxn_setup_link_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (isQapd(hw)) {
    UINT16 word = 0;
    if (gxn_read_nvm(hw, kNvmInitControl2, 1, &word)) {
      GXN_LOG("%s: NVM Read Error\n", __func__);
      return GXN_ERR_NVM;
    }
    // Moves bits 4 to 7 of the NVM word to bits 8 to 11: a word of 0x0050 gives 0x500. The write
    // replaces the whole register, so it comes before the link set-up, whose PHY reset adds its
    // own direction bit to what it finds.
    gxn_write_reg(hw, GXN_CTRL_EXT, static_cast<UINT32>((word >> 4) & 0xF) << 8);
  }
  return gxn_setup_link_generic(hw);
}

// ---- Reset, initialisation, filters, LEDs and counters

int32_t gxn_reset_hw_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_legacy_quiesce(hw, __func__);
  // The recorded flag has to fall with the receiver set-up. If it stayed on, a later link check at
  // 1000 Mb/s would find it set and skip the write to RCTL.
  gxn_set_tbi_sbp_qapd(hw, false);
  gxn_msec_delay(10);
  const UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  GXN_LOG("%s: Issuing a global reset to Qapd/Qape MAC\n", __func__);
  // The Qape takes the reset through the I/O-port window instead of the memory-mapped register, so
  // hw->back must be usable for port access by now.
  if (isQapd(hw))
    gxn_write_reg(hw, GXN_CTRL, ctrl | kCtrlDeviceReset);
  else
    _OxlGxnWriteMacRegPortIo(hw->back, GXN_CTRL, ctrl | kCtrlDeviceReset);
  gxn_reload_nvm(hw);
  gxn_msec_delay(2);
  gxn_legacy_mask_interrupts(hw);
  return GXN_SUCCESS;
}

int32_t gxn_init_hw_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_write_reg(hw, kVet, 0);
  gxn_clear_vfta(hw);
  gxn_init_rx_addrs_generic(hw, hw->mac.rar_entry_count);
  gxn_legacy_zero_mta(hw, __func__, true);
  if (isQapd(hw) && familyState(hw).dma_fairness)
    gxn_write_reg(hw, GXN_CTRL, gxn_read_reg(hw, GXN_CTRL) | kCtrlDmaFairness);
  gxn_pcix_mmrbc_workaround_generic(hw);
  const int32_t ret = gxn_setup_link(hw);
  // Cleared after the link set-up, whatever its result, so that events from bringing up the link
  // are not counted later.
  gxn_clear_hw_cntrs_qapd(hw);
  return ret;
}

// Only odd entries on a Qape need care. For entry 5 the value of entry 4 is read first, entry 5 is
// written and flushed, and entry 4 is written back. The flush between the writes keeps them apart
// and in order on the bus.
void gxn_write_vfta_qapd(gxn_hw* hw, UINT32 offset, UINT32 value) {
  gxn_trace_entry(__func__);
  if (!isQape(hw) || (offset & 1) == 0) {
    gxn_write_vfta_generic(hw, offset, value);
    return;
  }
  // Writing an odd entry disturbs the entry below: put it back.
  const UINT32 below = gxn_read_reg_array(hw, GXN_VFTA, offset - 1);
  gxn_write_reg_array(hw, GXN_VFTA, offset, value);
  gxn_write_flush(hw);
  gxn_write_reg_array(hw, GXN_VFTA, offset - 1, below);
  gxn_write_flush(hw);
}

int32_t gxn_led_on_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  // On a copper Qape the LED lights with the pin low, elsewhere with the pin high.
  // gxn_led_off_qapd mirrors this test, so both must change together. The direction bit is set in
  // both cases, or the pin would not be driven.
  if (isQape(hw) && copper(hw))
    ctrl = (ctrl & ~kCtrlLedPin) | kCtrlLedDirection;
  else
    ctrl |= kCtrlLedPin | kCtrlLedDirection;
  gxn_write_reg(hw, GXN_CTRL, ctrl);
  return GXN_SUCCESS;
}

int32_t gxn_led_off_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  if (isQape(hw) && copper(hw))
    ctrl |= kCtrlLedPin | kCtrlLedDirection;
  else
    ctrl = (ctrl & ~kCtrlLedPin) | kCtrlLedDirection;
  gxn_write_reg(hw, GXN_CTRL, ctrl);
  return GXN_SUCCESS;
}

void gxn_clear_hw_cntrs_qapd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_legacy_clear_counters(hw, kQapdCounters);
}
