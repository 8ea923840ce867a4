/*
 * Drives the MAC side of the adapter: receive addresses and filters, bus details, link setup and
 * checks, flow control and LEDs. Link setup picks a requested flow control mode, copies it to the
 * current mode, brings up the physical interface and then programs the pause registers. The link
 * checks later settle the current mode against the partner and force it into the control register.
 * These steps share state in hw, chiefly autoneg_failed, txcw and fc.current_mode, so their order
 * matters. LED calls on copper rely on register images prepared by the LED initialisation.
 */
#include "oxl/adapters/module0/gxn/gxn_mac.h"

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_phy_generic.h"
#include "oxl/os/oxl_debug.h"

namespace {

#define GXN_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

// Device control and status bits.
constexpr UINT32 kCtrlFullDuplex = 1u << 0;
constexpr UINT32 kCtrlMasterDisable = 1u << 2;
constexpr UINT32 kCtrlLinkReset = 1u << 3;
constexpr UINT32 kCtrlSetLinkUp = 1u << 6;
constexpr UINT32 kCtrlSwdpin0 = 1u << 18;
constexpr UINT32 kCtrlSwdpin1 = 1u << 19;  // the fibre signal-detect input
constexpr UINT32 kCtrlSwdpio0 = 1u << 22;
constexpr UINT32 kCtrlRxFlowControl = 1u << 27;
constexpr UINT32 kCtrlTxFlowControl = 1u << 28;
constexpr UINT32 kStatusFullDuplex = 1u << 0;
constexpr UINT32 kStatusLinkUp = 1u << 1;
constexpr UINT32 kStatusLanId = 0x0000000C;
constexpr UINT32 kStatusSpeed100 = 1u << 6;
constexpr UINT32 kStatusSpeed1000 = 1u << 7;
constexpr UINT32 kStatusPci66 = 1u << 11;
constexpr UINT32 kStatusBus64 = 1u << 12;
constexpr UINT32 kStatusPcix = 1u << 13;
constexpr UINT32 kStatusMasterEnabled = 1u << 19;
// These are the same bits as kStatusBus64 and kStatusPcix, so a test of this field means something
// only together with a check of the MAC type.
constexpr UINT32 kStatus2500Field = 0x00003000;
constexpr UINT32 kStatus2500 = 0x00001000;

constexpr UINT32 kTxcwAutoneg = 0x80000000;
constexpr UINT32 kRxcwInvalid = 1u << 27;
constexpr UINT32 kRxcwConfigSets = 1u << 29;
constexpr UINT32 kRxcwSynced = 1u << 30;
constexpr UINT32 kPcsLctlForceFc = 1u << 7;
constexpr UINT32 kPcsLstatAutonegDone = 1u << 16;
constexpr UINT32 kEecdAutoReadDone = 1u << 9;
constexpr UINT32 kFcrtlXon = 0x80000000;
constexpr UINT32 kRahValid = 0x80000000;
constexpr UINT32 kRarHighEntries = 16;  // entries from here on live at 0x05460 + 8 x entry
constexpr UINT32 kRarHighBase = 0x05460;
constexpr UINT32 kCtrl8Ready = 0x80000000;
constexpr UINT32 kPcieNoSnoopMask = 0x3F;

constexpr UINT16 kNvmAltMacPointer = 0x37;
constexpr UINT16 kNvmCompatibility = 0x03;
constexpr UINT16 kNvmInitControl2 = 0x0F;
constexpr UINT16 kNvmIdLed = 0x04;
constexpr UINT16 kIdLedDefault = 0x8911;
constexpr UINT16 kFcNvmField = 0x3000;

// PHY registers and bits of the copper resolution.
constexpr UINT32 kPhyStatus = 1;
constexpr UINT32 kPhyAdvertisement = 4;
constexpr UINT32 kPhyPartner = 5;
constexpr UINT16 kPhyAutonegDone = 0x0020;
constexpr UINT16 kPhyPause = 0x0400;
constexpr UINT16 kPhyAsymPause = 0x0800;
// The two pause bits sit at the same positions as in the transmit configuration word built by
// gxn_commit_fc_settings_generic.
constexpr UINT32 kPcsPause = 0x0080;
constexpr UINT32 kPcsAsymPause = 0x0100;

constexpr UINT32 kLedModeOn = 0x0E;
constexpr UINT32 kLedModeOff = 0x0F;
constexpr UINT32 kLedInvert = 0x40;
constexpr UINT32 kLedBlink = 0x80;
constexpr UINT32 kLedFibreBlink = 0x8E;

bool txPauseIn(gxn_fc_mode mode) { return mode == gxn_fc_tx_pause || mode == gxn_fc_full; }

// Writes one receive address entry, low half first and flushed, so that the valid bit carried in
// the high half goes out last. Entry 15 lies at GXN_RAL0 + 0x78, while entry 16 lies at 0x054E0.
void rarWrite(gxn_hw* hw, UINT32 index, UINT32 low, UINT32 high) {
  const UINT32 base = index < kRarHighEntries ? GXN_RAL0 + 8 * index : kRarHighBase + 8 * index;
  gxn_write_reg(hw, base, low);
  gxn_write_flush(hw);
  gxn_write_reg(hw, base + 4, high);
  gxn_write_flush(hw);
}

// The first-match table of the copper and PCS resolution: our (pause, asym)
// against the partner's.
int32_t resolveFc(gxn_hw* hw, bool advPause, bool advAsym, bool lpPause, bool lpAsym) {
  if (advPause && lpPause) {
    // A request for receive-only pause is advertised with the same bits as full, so the
    // advertisement cannot tell the two apart. The requested mode decides here, which keeps a
    // receive-only request from turning into full.
    if (hw->fc.requested_mode == gxn_fc_full) {
      hw->fc.current_mode = gxn_fc_full;
      GXN_LOG("%s: Flow Control = FULL.\n", "gxn_config_fc_after_link_up_generic");
    } else {
      hw->fc.current_mode = gxn_fc_rx_pause;
      GXN_LOG("%s: Flow Control = Rx PAUSE frames only.\n", "gxn_config_fc_after_link_up_generic");
    }
  } else if (!advPause && advAsym && lpPause && lpAsym) {
    hw->fc.current_mode = gxn_fc_tx_pause;
    GXN_LOG("%s: Flow Control = Tx PAUSE frames only.\n", "gxn_config_fc_after_link_up_generic");
  } else if (advPause && advAsym && !lpPause && lpAsym) {
    hw->fc.current_mode = gxn_fc_rx_pause;
    GXN_LOG("%s: Flow Control = Rx PAUSE frames only.\n", "gxn_config_fc_after_link_up_generic");
  } else {
    hw->fc.current_mode = gxn_fc_none;
    GXN_LOG("%s: Flow Control = NONE.\n", "gxn_config_fc_after_link_up_generic");
  }
  return GXN_SUCCESS;
}

int32_t forceLogged(gxn_hw* hw) {
  const int32_t ret = gxn_force_mac_fc_generic(hw);
  if (ret) GXN_LOG("%s: Error forcing flow control settings\n", "gxn_config_fc_after_link_up_generic");
  return ret;
}

int32_t configFcLogged(gxn_hw* hw, const char* name) {
  const int32_t ret = gxn_config_fc_after_link_up_generic(hw);
  if (ret) GXN_LOG("%s: Error configuring flow control\n", name);
  return ret;
}

// The fibre and SerDes checks' common first steps: the first call without
// ordered sets only marks the miss, the next forces the link; once ordered
// sets arrive on a forced link autonegotiation is given back.
enum class LinkStep { kNone, kMarked, kForced, kReleased };

// Returns the step taken and puts the flow control result in ret, which stays GXN_SUCCESS unless
// forcing the link led to an error. Forcing needs a signal, no link and no ordered sets at the
// same time. The miss is remembered in autoneg_failed, so two such calls in a row are needed
// unless the caller has set the flag beforehand.
LinkStep forceOrRelease(gxn_hw* hw, const char* name, bool signal, int32_t* ret) {
  *ret = GXN_SUCCESS;
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  const UINT32 status = gxn_read_reg(hw, GXN_STATUS);
  const UINT32 rxcw = gxn_read_reg(hw, GXN_RXCW);
  if (signal && !(status & kStatusLinkUp) && !(rxcw & kRxcwConfigSets)) {
    if (!hw->mac.autoneg_failed) {
      hw->mac.autoneg_failed = true;
      return LinkStep::kMarked;
    }
    GXN_LOG("%s: NOT Rx'ing /C/, disable AutoNeg and force link.\n", name);
    // The autonegotiation bit is dropped from the register only. The copy in mac.txcw keeps it,
    // which lets the release step below restore the full word.
    gxn_write_reg(hw, GXN_TXCW, hw->mac.txcw & ~kTxcwAutoneg);
    // The flow control step that follows relies on autoneg_failed being set: on fibre and SerDes
    // that flag makes it force the current mode into the MAC.
    ctrl |= kCtrlSetLinkUp | kCtrlFullDuplex;
    gxn_write_reg(hw, GXN_CTRL, ctrl);
    *ret = configFcLogged(hw, name);
    return LinkStep::kForced;
  }
  // The set-link-up bit shows that the link is being forced, and ordered sets show that the
  // partner negotiates again. Without the first test this step would repeat on a link that already
  // negotiates.
  if ((ctrl & kCtrlSetLinkUp) && (rxcw & kRxcwConfigSets)) {
    GXN_LOG("%s: Rx'ing /C/, enable AutoNeg and stop forcing link.\n", name);
    gxn_write_reg(hw, GXN_TXCW, hw->mac.txcw);
    gxn_write_reg(hw, GXN_CTRL, ctrl & ~kCtrlSetLinkUp);
    hw->mac.serdes_has_link = true;
    return LinkStep::kReleased;
  }
  return LinkStep::kNone;
}

// Replaces one byte, where index 0 is the lowest. The value must fit in eight bits, or it would
// spill into the next byte. With index 1 and value 0x0E, 0x11223344 becomes 0x11220E44.
void replaceByte(UINT32* word, unsigned index, UINT32 value) {
  *word = (*word & ~(0xFFu << (8 * index))) | (value << (8 * index));
}

}  // namespace

// ---- Addresses, filters, bus and counters

void gxn_set_lan_id_single_port(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->bus.func = 0;
}

void gxn_set_lan_id_multi_port_pcie(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Bits 2 and 3 hold the port number, so a status of 0x8 gives function 2.
  hw->bus.func = static_cast<UINT16>((gxn_read_reg(hw, GXN_STATUS) & kStatusLanId) >> 2);
}

void gxn_set_lan_id_multi_port_pci(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 word = 0;
  gxn_read_pci_cfg(hw, 14, &word);  // header type in the low byte
  // Bit 7 of the PCI header type marks a multi-function device. Without it the port field is not
  // consulted and the function is 0.
  if (word & 0x80)
    hw->bus.func = static_cast<UINT16>((gxn_read_reg(hw, GXN_STATUS) & kStatusLanId) >> 2);
  else
    hw->bus.func = 0;
}

int32_t gxn_get_bus_info_pci_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const UINT32 status = gxn_read_reg(hw, GXN_STATUS);
  if (status & kStatusPcix) {
    hw->bus.type = gxn_bus_type_pcix;
    static constexpr gxn_bus_speed kSpeeds[] = {gxn_bus_speed_66, gxn_bus_speed_100, gxn_bus_speed_133,
                                                gxn_bus_speed_reserved};
    // Bits 14 and 15 pick the speed: a status with only bit 15 of the two set gives index 2, which
    // is 133. The two-bit mask keeps the index inside the four-entry table.
    hw->bus.speed = kSpeeds[(status >> 14) & 0x3];
  } else {
    hw->bus.type = gxn_bus_type_pci;
    hw->bus.speed = (status & kStatusPci66) ? gxn_bus_speed_66 : gxn_bus_speed_33;
  }
  hw->bus.width = (status & kStatusBus64) ? gxn_bus_width_64 : gxn_bus_width_32;
  if (hw->mac.ops.set_lan_id) hw->mac.ops.set_lan_id(hw);
  return GXN_SUCCESS;
}

int32_t gxn_get_bus_info_pcie_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->bus.type = gxn_bus_type_pci_express;
  UINT16 link = 0;
  // A failed capability read is not passed on. Width and speed become unknown, and the port number
  // is still worked out.
  if (gxn_read_pcie_cap_reg(hw, 0x12, &link)) {
    hw->bus.width = gxn_bus_width_unknown;
    hw->bus.speed = gxn_bus_speed_unknown;
  }
  if (hw->mac.ops.set_lan_id) hw->mac.ops.set_lan_id(hw);
  return GXN_SUCCESS;
}

// Lowers the maximum memory read byte count in the PCI-X command register when it exceeds what the
// status register allows, and leaves a smaller setting alone. With status 0x0020 the allowed code
// is 1, so a command of 0x000C, code 3, is rewritten as 0x0004.
void gxn_pcix_mmrbc_workaround_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->bus.type != gxn_bus_type_pcix) return;
  UINT16 command = 0;
  UINT16 status = 0;
  gxn_read_pci_cfg(hw, 0xE6, &command);
  gxn_read_pci_cfg(hw, 0xEA, &status);
  UINT16 allowed = (status >> 5) & 0x3;
  // Code 3 stands for 4096 bytes in PCI-X, so the count is held to code 2, 2048 bytes, even if the
  // device reports more.
  if (allowed == 3) allowed = 2;
  const UINT16 current = (command >> 2) & 0x3;
  if (current > allowed) {
    command = static_cast<UINT16>((command & ~0x000C) | (allowed << 2));
    gxn_write_pci_cfg(hw, 0xE6, &command);
  }
}

// Packs six address bytes, first byte lowest, into an entry. Bytes 02 11 22 33 44 55 give a low
// half of 0x33221102 and a high half of 0x80005544. An all-zero address keeps the valid bit clear,
// which is how entries are emptied.
void gxn_rar_set_generic(gxn_hw* hw, UINT8* address, UINT32 index) {
  gxn_trace_entry(__func__);
  // The fourth byte is widened to unsigned before the shift, because a value of 0x80 or more moved
  // up 24 bits would not fit a signed int.
  const UINT32 low = address[0] | address[1] << 8 | address[2] << 16 | static_cast<UINT32>(address[3]) << 24;
  UINT32 high = address[4] | address[5] << 8;
  if (low || high) high |= kRahValid;
  rarWrite(hw, index, low, high);
}

// Entry 0 is written whatever the count is. The entries from 1 to count - 1 get a zero address, so
// that stale addresses stop matching.
void gxn_init_rx_addrs_generic(gxn_hw* hw, UINT16 count) {
  gxn_trace_entry(__func__);
  GXN_LOG("%s: Programming MAC Address into RAR[0]\n", __func__);
  gxn_rar_set(hw, hw->mac.addr, 0);
  GXN_LOG("%s: Clearing RAR[1-%u]\n", __func__, static_cast<unsigned>(count - 1));
  UINT8 zero[6] = {};
  for (UINT32 i = 1; i < count; ++i) gxn_rar_set(hw, zero, i);
}

// Undoes the packing of gxn_rar_set_generic for entry 0. It returns what the device holds, not
// mac.addr, and ignores the valid bit.
void gxn_get_mac_addr_generic(gxn_hw* hw, UINT8* address) {
  gxn_trace_entry(__func__);
  const UINT32 low = gxn_read_reg(hw, GXN_RAL0);
  const UINT32 high = gxn_read_reg(hw, GXN_RAH0);
  for (int i = 0; i < 4; ++i) address[i] = static_cast<UINT8>(low >> (8 * i));
  address[4] = static_cast<UINT8>(high);
  address[5] = static_cast<UINT8>(high >> 8);
}

// Looks for a replacement MAC address in the NVM and puts it into receive entry 0, where
// gxn_get_mac_addr_generic would read it back. Having no such address counts as success; only
// failed NVM reads are returned as errors. Neither mac.addr nor perm_addr is changed here.
int32_t gxn_check_alt_mac_addr_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 word = 0;
  int32_t ret = gxn_read_nvm(hw, kNvmCompatibility, 1, &word);
  if (ret) return ret;
  const UINT32 type = hw->mac.type;
  if (!(type == gxn_qoma || type == gxn_qomb || (type >= gxn_qomd && type <= gxn_qebb))) return GXN_SUCCESS;
  UINT16 pointer = 0;
  ret = gxn_read_nvm(hw, kNvmAltMacPointer, 1, &pointer);
  if (ret) {
    GXN_LOG("%s: NVM Read Error\n", __func__);
    return ret;
  }
  // Both values mean that no alternate address is present, so the address already in entry 0
  // stays.
  if (pointer == 0x0000 || pointer == 0xFFFF) return GXN_SUCCESS;
  // Each port has its own three words. A pointer of 0x0040 on function 2 becomes 0x0046.
  if (hw->bus.func >= 1 && hw->bus.func <= 3) pointer = static_cast<UINT16>(pointer + 3 * hw->bus.func);
  UINT8 address[6];
  for (UINT16 i = 0; i < 3; ++i) {
    ret = gxn_read_nvm(hw, static_cast<UINT16>(pointer + i), 1, &word);
    if (ret) {
      GXN_LOG("%s: NVM Read Error\n", __func__);
      return ret;
    }
    address[2 * i] = static_cast<UINT8>(word);
    address[2 * i + 1] = static_cast<UINT8>(word >> 8);
  }
  // The lowest bit of the first byte marks a group address, which cannot serve as a station
  // address.
  if (address[0] & 1) {
    GXN_LOG("%s: Ignoring Alternate Mac Address with MC bit set\n", __func__);
    return GXN_SUCCESS;
  }
  gxn_rar_set(hw, address, 0);
  return GXN_SUCCESS;
}

// Turns an address into a bit number in the multicast table, using its last two bytes. With 128
// registers and filter type 0 the mask is 0xFFF and the shift 4, so final bytes 0x34 0x12 give
// 0x003 | 0x120 = 0x123.
UINT32 gxn_hash_mc_addr_generic(gxn_hw* hw, UINT8* address) {
  gxn_trace_entry(__func__);
  const UINT32 mask = static_cast<UINT32>(hw->mac.mta_reg_count) * 32 - 1;
  UINT32 shift = 0;
  // Counts how many bits the mask has beyond eight. This needs a register count that is a power of
  // two, since the mask must be an unbroken run of ones.
  for (UINT32 m = mask; m != 0xFF && m != 0; m >>= 1) ++shift;
  static constexpr UINT32 kTypeShift[] = {0, 1, 2, 4};
  // The filter type picks which bits of the address are used. The total shift must stay at 8 or
  // below, as 8 - shift is unsigned; 128 registers with type 3 reach exactly 8.
  shift += kTypeShift[hw->mac.mc_filter_type & 0x3];
  return ((address[4] >> (8 - shift)) | (static_cast<UINT32>(address[5]) << shift)) & mask;
}

// Rebuilds the whole multicast filter from a packed list of six-byte addresses. The new list
// replaces the old one, and an empty list clears the filter. Addresses with the same hash share a
// bit, so the table can let through frames that were not asked for.
void gxn_update_mc_addr_list_generic(gxn_hw* hw, UINT8* list, UINT32 count) {
  gxn_trace_entry(__func__);
  for (UINT32& word : hw->mac.mta_shadow) word = 0;
  for (UINT32 i = 0; i < count; ++i) {
    const UINT32 hash = gxn_hash_mc_addr_generic(hw, list + 6 * i);
    // Hash 0x123 lands in register 9, bit 3. The mask on the register index again relies on a
    // power-of-two count.
    hw->mac.mta_shadow[(hash >> 5) & (hw->mac.mta_reg_count - 1)] |= 1u << (hash & 0x1F);
  }
  // The index is signed so that the loop can end by dropping below zero.
  for (int i = hw->mac.mta_reg_count - 1; i >= 0; --i)
    gxn_write_reg_array(hw, GXN_MTA, static_cast<UINT32>(i), hw->mac.mta_shadow[i]);
  gxn_write_flush(hw);
}

void gxn_write_vfta_generic(gxn_hw* hw, UINT32 offset, UINT32 value) {
  gxn_trace_entry(__func__);
  gxn_write_reg_array(hw, GXN_VFTA, offset, value);
  gxn_write_flush(hw);
}

void gxn_clear_vfta_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  for (UINT32 i = 0; i < GXN_VFTA_ENTRIES; ++i) {
    gxn_write_reg_array(hw, GXN_VFTA, i, 0);
    gxn_write_flush(hw);
  }
}

void gxn_clear_hw_cntrs_base_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The reads are made for their effect on the counters, and their values are dropped.
  for (UINT32 offset : GXN_BASE_COUNTERS) gxn_read_reg(hw, offset);
}

// Asks a PCI Express device to stop issuing bus requests and waits up to 800 × 100 microseconds,
// about 80 ms, for it to report that it has. After a timeout the disable bit remains set until
// gxn_enable_pcie_master_generic clears it.
int32_t gxn_disable_pcie_master_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->bus.type != gxn_bus_type_pci_express) return GXN_SUCCESS;
  gxn_write_reg(hw, GXN_CTRL, gxn_read_reg(hw, GXN_CTRL) | kCtrlMasterDisable);
  for (UINT32 i = 0; i < 800; ++i) {
    if (!(gxn_read_reg(hw, GXN_STATUS) & kStatusMasterEnabled)) return GXN_SUCCESS;
    gxn_usec_delay(100);
  }
  GXN_LOG("%s: Master requests are pending.\n", __func__);
  return GXN_ERR_MASTER_REQUESTS_PENDING;
}

int32_t gxn_enable_pcie_master_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->bus.type == gxn_bus_type_pci_express)
    gxn_write_reg(hw, GXN_CTRL, gxn_read_reg(hw, GXN_CTRL) & ~kCtrlMasterDisable);
  return GXN_SUCCESS;
}

void gxn_set_pcie_no_snoop_generic(gxn_hw* hw, UINT32 no_snoop) {
  gxn_trace_entry(__func__);
  // Zero means "leave the register alone" rather than "clear the six bits".
  if (hw->bus.type != gxn_bus_type_pci_express || no_snoop == 0) return;
  gxn_write_reg(hw, GXN_GCR, (gxn_read_reg(hw, GXN_GCR) & ~kPcieNoSnoopMask) | (no_snoop & kPcieNoSnoopMask));
}

// Sends one byte through a register that takes data in bits 0-7 and the offset in bits 8-15:
// offset 0x12 with data 0x34 is written as 0x1234. It then polls for the ready bit up to 640
// times, 5 microseconds apart, about 3.2 ms in all.
int32_t gxn_write_8bit_ctrl_reg_generic(gxn_hw* hw, UINT32 reg, UINT32 offset, UINT8 data) {
  gxn_trace_entry(__func__);
  gxn_write_reg(hw, reg, data | (offset & 0xFF) << 8);
  for (UINT32 i = 0; i < 640; ++i) {
    gxn_usec_delay(5);
    if (gxn_read_reg(hw, reg) & kCtrl8Ready) return GXN_SUCCESS;
  }
  GXN_LOG("%s: Reg %08x did not indicate ready\n", __func__, reg);
  return GXN_ERR_PHY;
}

// The caller owns the flag. It is set before the reset and stays set even if the reset fails,
// because that result is not looked at; a later call then returns early until the caller clears
// it.
void gxn_stop_adapter(gxn_hw* hw, bool* stopped) {
  gxn_trace_entry(__func__);
  if (*stopped) {
    GXN_LOG("%s: Exiting because the adapter is already stopped!!!\n", __func__);
    return;
  }
  GXN_LOG("%s: Masking off all interrupts\n", __func__);
  gxn_write_reg(hw, GXN_IMC, 0xFFFFFFFF);
  *stopped = true;
  gxn_reset_hw(hw);
}

// Polls for up to about 10 ms until the device has finished loading its settings from the NVM
// after a reset.
int32_t gxn_get_auto_rd_done_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  for (UINT32 i = 0; i < 10; ++i) {
    if (gxn_read_reg(hw, GXN_EECD) & kEecdAutoReadDone) return GXN_SUCCESS;
    gxn_msec_delay(1);
  }
  GXN_LOG("%s: Auto read by HW from NVM has not completed.\n", __func__);
  return GXN_ERR_RESET;
}

void gxn_config_collision_dist_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Only bits 12-21 change; the other transmit control bits are carried over.
  gxn_write_reg(hw, GXN_TCTL, (gxn_read_reg(hw, GXN_TCTL) & ~0x003FF000u) | (0x3Fu << 12));
  gxn_write_flush(hw);
}

// Returns the spacing control to its starting state: no added spacing, and limits that
// gxn_update_adaptive_generic depends on. It should therefore run before the first update.
void gxn_reset_adaptive_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  if (!mac.adaptive_ifs) {
    GXN_LOG("%s: Not in Adaptive IFS mode!\n", __func__);
    return;
  }
  mac.current_ifs_val = 0;
  mac.ifs_min_val = 40;
  mac.ifs_max_val = 80;
  mac.ifs_step_size = 10;
  mac.ifs_ratio = 4;
  mac.in_ifs_mode = false;
  gxn_write_reg(hw, GXN_AIT, 0);
}

// Widens the gap between transmitted frames when collisions are frequent, using the deltas the
// caller has stored in mac. With ratio 4, 300 collisions against 1100 packets give 1200 > 1100, so
// spacing starts at 40. Further calls of that kind go to 50, 60, 70 and 80, then stop.
void gxn_update_adaptive_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_mac_info& mac = hw->mac;
  if (!mac.adaptive_ifs) {
    GXN_LOG("%s: Not in Adaptive IFS mode!\n", __func__);
    return;
  }
  if (static_cast<UINT32>(mac.ifs_ratio) * mac.collision_delta > mac.tx_packet_delta) {
    // Many collisions on light traffic, 1000 packets or fewer, change nothing, whether or not
    // spacing is already in use.
    if (mac.tx_packet_delta > 1000) {
      mac.in_ifs_mode = true;
      if (mac.current_ifs_val < mac.ifs_max_val) {
        mac.current_ifs_val =
            mac.current_ifs_val == 0 ? mac.ifs_min_val : static_cast<UINT16>(mac.current_ifs_val + mac.ifs_step_size);
        gxn_write_reg(hw, GXN_AIT, mac.current_ifs_val);
      }
    }
  } else if (mac.in_ifs_mode && mac.tx_packet_delta <= 1000) {
    // Spacing is dropped in one step, not wound down. While traffic stays above 1000 packets it is
    // kept even if collisions have become rare.
    mac.current_ifs_val = 0;
    mac.in_ifs_mode = false;
    gxn_write_reg(hw, GXN_AIT, 0);
  }
}

// ---- Link, flow control and LEDs

int32_t gxn_validate_mdi_setting_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // With autonegotiation off, mdix values 0 and 3 are refused. The setting is changed to 1 along
  // with the error, so a repeated call succeeds.
  if (!hw->mac.autoneg && (hw->phy.mdix == 0 || hw->phy.mdix == 3)) {
    GXN_LOG("%s: Invalid MDI setting detected\n", __func__);
    hw->phy.mdix = 1;
    return GXN_ERR_CONFIG;
  }
  return GXN_SUCCESS;
}

int32_t gxn_validate_mdi_setting_crossover_generic(gxn_hw*) {
  gxn_trace_entry(__func__);
  return GXN_SUCCESS;
}

// Decodes speed and duplex from a status value the caller has read. The 1000 bit wins if both
// speed bits are set, and neither means 10. Duplex is reported as 2 for full and 1 for half, the
// coding that gxn_config_fc_after_link_up_generic tests.
void gxn_speed_and_duplex_from_status(const char* name, UINT32 status, UINT16* speed, UINT16* duplex) {
  if (status & kStatusSpeed1000) {
    *speed = 1000;
    GXN_LOG("%s: 1000 Mbs, ", name);
  } else if (status & kStatusSpeed100) {
    *speed = 100;
    GXN_LOG("%s: 100 Mbs, ", name);
  } else {
    *speed = 10;
    GXN_LOG("%s: 10 Mbs, ", name);
  }
  if (status & kStatusFullDuplex) {
    *duplex = 2;
    GXN_LOG("%s: Full Duplex\n", name);
  } else {
    *duplex = 1;
    GXN_LOG("%s: Half Duplex\n", name);
  }
}

int32_t gxn_get_speed_and_duplex_copper_generic(gxn_hw* hw, UINT16* speed, UINT16* duplex) {
  gxn_trace_entry(__func__);
  const UINT32 status = gxn_read_reg(hw, GXN_STATUS);
  gxn_speed_and_duplex_from_status(__func__, status, speed, duplex);
  // The generic decoding has no case for 2500, so its result is overwritten. The field must equal
  // 0x1000 exactly; with bit 13 set as well the earlier result stands.
  if (hw->mac.type == gxn_qebe && (status & kStatus2500Field) == kStatus2500) {
    *speed = 2500;
    *duplex = 2;
    GXN_LOG("%s: 2500 Mbs, ", __func__);
    GXN_LOG("%s: Full Duplex\n", __func__);
  }
  return GXN_SUCCESS;
}

// Reports fixed values without touching the device, so the answer does not show whether a link
// exists.
int32_t gxn_get_speed_and_duplex_fiber_serdes_generic(gxn_hw*, UINT16* speed, UINT16* duplex) {
  gxn_trace_entry(__func__);
  *speed = 1000;
  *duplex = 2;
  return GXN_SUCCESS;
}

// Chooses the requested mode from two NVM bits: 0 gives none, 0x2000 gives transmit pause, and
// both 0x1000 and 0x3000 give full. On a failed read the mode becomes full and the error is still
// returned. Since the mode is then no longer gxn_fc_default, gxn_setup_link_generic will not read
// the NVM on its next call.
int32_t gxn_set_default_fc_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 word = 0;
  const int32_t ret = gxn_read_nvm(hw, kNvmInitControl2, 1, &word);
  if (ret) {
    hw->fc.requested_mode = gxn_fc_full;
    return ret;
  }
  const UINT16 field = word & kFcNvmField;
  if (field == 0)
    hw->fc.requested_mode = gxn_fc_none;
  else if (field == 0x2000)
    hw->fc.requested_mode = gxn_fc_tx_pause;
  else
    hw->fc.requested_mode = gxn_fc_full;
  return GXN_SUCCESS;
}

int32_t gxn_set_fc_watermarks_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 low = 0;
  UINT32 high = 0;
  // The receive buffer thresholds matter only when this side sends pause frames. In the other
  // modes both registers are set to zero.
  if (txPauseIn(hw->fc.current_mode)) {
    low = hw->fc.low_water;
    if (hw->fc.send_xon) low |= kFcrtlXon;
    high = hw->fc.high_water;
  }
  gxn_write_reg(hw, GXN_FCRTL, low);
  gxn_write_reg(hw, GXN_FCRTH, high);
  return GXN_SUCCESS;
}

// Builds the word advertised to the partner on fibre and SerDes. Bit 31 enables autonegotiation,
// bit 5 is full duplex, and bits 7 and 8 are the pause and asymmetric pause bits. A copy goes to
// mac.txcw, from which the link check restores autonegotiation. An unknown mode fails before
// anything is written.
int32_t gxn_commit_fc_settings_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 txcw = 0;
  switch (hw->fc.current_mode) {
    case gxn_fc_none:
      txcw = 0x80000020;
      break;
    case gxn_fc_rx_pause:
    case gxn_fc_full:
      // There is no way to advertise receive-only pause, so it shares the word for full, and
      // resolveFc separates them afterwards.
      txcw = 0x800001A0;
      break;
    case gxn_fc_tx_pause:
      txcw = 0x80000120;
      break;
    default:
      GXN_LOG("%s: Flow control param set incorrectly\n", __func__);
      return GXN_ERR_CONFIG;
  }
  gxn_write_reg(hw, GXN_TXCW, txcw);
  hw->mac.txcw = txcw;
  return GXN_SUCCESS;
}

int32_t gxn_force_mac_fc_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  GXN_LOG("%s: hw->fc.current_mode = %u\n", __func__, static_cast<unsigned>(hw->fc.current_mode));
  // Both bits are cleared first so that nothing of an earlier mode remains. On an unknown mode the
  // register itself is left unchanged.
  ctrl &= ~(kCtrlRxFlowControl | kCtrlTxFlowControl);
  switch (hw->fc.current_mode) {
    case gxn_fc_none:
      break;
    case gxn_fc_rx_pause:
      ctrl |= kCtrlRxFlowControl;
      break;
    case gxn_fc_tx_pause:
      ctrl |= kCtrlTxFlowControl;
      break;
    case gxn_fc_full:
      ctrl |= kCtrlRxFlowControl | kCtrlTxFlowControl;
      break;
    default:
      GXN_LOG("%s: Flow control param set incorrectly\n", __func__);
      return GXN_ERR_CONFIG;
  }
  gxn_write_reg(hw, GXN_CTRL, ctrl);
  return GXN_SUCCESS;
}

// Settles the flow control mode once the link is up. Copper and SerDes with autonegotiation
// compare both sides' pause bits, and the outcome is forced into the MAC. Plain fibre is never
// compared here: its mode is forced only after a failed negotiation.
int32_t gxn_config_fc_after_link_up_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const gxn_media_type media = hw->phy.media_type;
  const bool fibreLike = media == gxn_media_type_fiber || media == gxn_media_type_internal_serdes;
  int32_t ret = GXN_SUCCESS;
  // Copper gets the current mode forced first, so the MAC has a defined setting even when
  // negotiation has not finished and the function returns early below.
  if ((hw->mac.autoneg_failed && fibreLike) || (!hw->mac.autoneg_failed && media == gxn_media_type_copper)) {
    ret = forceLogged(hw);
    if (ret) return ret;
  }
  if (media == gxn_media_type_copper && hw->mac.autoneg) {
    UINT16 status = 0;
    ret = gxn_read_phy_reg(hw, kPhyStatus, &status);
    if (ret) return ret;
    // The PHY status register has latched bits, so the first read may show an old state. The
    // second read gives the present one.
    ret = gxn_read_phy_reg(hw, kPhyStatus, &status);
    if (ret) return ret;
    if (!(status & kPhyAutonegDone)) {
      GXN_LOG("%s: Copper PHY and Auto Neg has not completed.\n", __func__);
      return GXN_SUCCESS;
    }
    UINT16 adv = 0;
    UINT16 lp = 0;
    ret = gxn_read_phy_reg(hw, kPhyAdvertisement, &adv);
    if (ret) return ret;
    ret = gxn_read_phy_reg(hw, kPhyPartner, &lp);
    if (ret) return ret;
    // With 0x0C00 on our side and 0x0800 from the partner, only the partner's pause bit is
    // missing, and the result is receive pause.
    resolveFc(hw, adv & kPhyPause, adv & kPhyAsymPause, lp & kPhyPause, lp & kPhyAsymPause);
    UINT16 speed = 0;
    UINT16 duplex = 0;
    ret = hw->mac.ops.get_link_up_info ? hw->mac.ops.get_link_up_info(hw, &speed, &duplex) : GXN_ERR_CONFIG;
    if (ret) {
      GXN_LOG("%s: Error getting link speed and duplex\n", __func__);
      return ret;
    }
    // Pause frames are defined for full duplex only. This has to come after resolveFc, which would
    // otherwise overwrite the mode.
    if (duplex == 1) hw->fc.current_mode = gxn_fc_none;
    return forceLogged(hw);
  }
  if (media == gxn_media_type_internal_serdes && hw->mac.autoneg) {
    if (!(gxn_read_reg(hw, GXN_PCS_LSTAT) & kPcsLstatAutonegDone)) {
      GXN_LOG("%s: PCS Auto Neg has not completed.\n", __func__);
      return GXN_SUCCESS;
    }
    const UINT32 adv = gxn_read_reg(hw, GXN_PCS_ANADV);
    const UINT32 lp = gxn_read_reg(hw, GXN_PCS_LPAB);
    resolveFc(hw, adv & kPcsPause, adv & kPcsAsymPause, lp & kPcsPause, lp & kPcsAsymPause);
    // The PCS is told to use forced flow control before the resolved mode is written to the MAC.
    gxn_write_reg(hw, GXN_PCS_LCTL, gxn_read_reg(hw, GXN_PCS_LCTL) | kPcsLctlForceFc);
    return forceLogged(hw);
  }
  return GXN_SUCCESS;
}

int32_t gxn_setup_link_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // If the PHY reports that resets are blocked, the existing link is left untouched and the call
  // still counts as success.
  if (hw->phy.ops.check_reset_block && hw->phy.ops.check_reset_block(hw)) return GXN_SUCCESS;
  int32_t ret = GXN_SUCCESS;
  if (hw->fc.requested_mode == gxn_fc_default) {
    ret = gxn_set_default_fc_generic(hw);
    if (ret) return ret;
  }
  // This must precede the physical setup, because the fibre and SerDes path advertises
  // current_mode. It also discards the result of any earlier negotiation.
  hw->fc.current_mode = hw->fc.requested_mode;
  GXN_LOG("%s: After fix-ups FlowControl is now = %x\n", __func__, static_cast<unsigned>(hw->fc.current_mode));
  ret = hw->mac.ops.setup_physical_interface ? hw->mac.ops.setup_physical_interface(hw) : GXN_ERR_CONFIG;
  if (ret) return ret;
  GXN_LOG("%s: Initializing the Flow Control address, type and timer regs\n", __func__);
  // These values describe an Ethernet pause frame: type 0x8808 and destination 01 80 C2 00 00 01,
  // packed low byte first as in the receive address entries.
  gxn_write_reg(hw, GXN_FCT, 0x8808);
  gxn_write_reg(hw, GXN_FCAH, 0x0100);
  gxn_write_reg(hw, GXN_FCAL, 0x00C28001);
  gxn_write_reg(hw, GXN_FCTTV, hw->fc.pause_time);
  return gxn_set_fc_watermarks_generic(hw);
}

int32_t gxn_check_for_copper_link_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The flag asks for a check. It is cleared once a link is found, so calls without a link keep
  // looking, and later ones return at once until it is set again.
  if (!hw->mac.get_link_status) return GXN_SUCCESS;
  bool link = false;
  int32_t ret = gxn_phy_has_link_generic(hw, 1, 0, &link);
  if (ret) return ret;
  if (!link) return GXN_SUCCESS;
  hw->mac.get_link_status = false;
  gxn_check_downshift_generic(hw);
  // With a fixed speed there is no negotiation result to act on, so the caller gets GXN_ERR_CONFIG
  // although the link was found and the flag is already cleared.
  if (!hw->mac.autoneg) return GXN_ERR_CONFIG;
  // The collision distance is set now that there is a link, before flow control is settled.
  gxn_config_collision_dist(hw);
  return configFcLogged(hw, __func__);
}

int32_t gxn_check_for_fiber_link_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Without light on the fibre the link is not forced, however long ordered sets are missing.
  const bool signal = (gxn_read_reg(hw, GXN_CTRL) & kCtrlSwdpin1) != 0;
  int32_t ret = GXN_SUCCESS;
  forceOrRelease(hw, __func__, signal, &ret);
  return ret;
}

// Works like the fibre check, but treats the signal as present and also keeps serdes_has_link up
// to date. The later tests judge the link by sync and invalid codewords, after a short delay that
// lets the receive word settle.
int32_t gxn_check_for_serdes_link_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  int32_t ret = GXN_SUCCESS;
  const LinkStep step = forceOrRelease(hw, __func__, true, &ret);
  // After a first miss serdes_has_link keeps its old value, since the next call may still find
  // ordered sets.
  if (step == LinkStep::kMarked || ret) return ret;
  // Here the link was forced earlier. No sync means it is down, sync without invalid codewords
  // means it is up, and sync with invalid codewords leaves the last verdict in place.
  if (step == LinkStep::kNone && !(gxn_read_reg(hw, GXN_TXCW) & kTxcwAutoneg)) {
    gxn_usec_delay(10);
    const UINT32 rxcw = gxn_read_reg(hw, GXN_RXCW);
    if (!(rxcw & kRxcwSynced)) {
      hw->mac.serdes_has_link = false;
      GXN_LOG("%s: SERDES: Link down - force failed.\n", __func__);
    } else if (!(rxcw & kRxcwInvalid)) {
      hw->mac.serdes_has_link = true;
      GXN_LOG("%s: SERDES: Link up - forced.\n", __func__);
    }
  }
  // The register is read again because the first step may have changed it. A link just forced
  // skips this block, while one just released is judged here, which can overrule the true value
  // set on release.
  if (gxn_read_reg(hw, GXN_TXCW) & kTxcwAutoneg) {
    if (gxn_read_reg(hw, GXN_STATUS) & kStatusLinkUp) {
      gxn_usec_delay(10);
      const UINT32 rxcw = gxn_read_reg(hw, GXN_RXCW);
      if (!(rxcw & kRxcwSynced)) {
        hw->mac.serdes_has_link = false;
        GXN_LOG("%s: SERDES: Link down - no sync.\n", __func__);
      } else if (rxcw & kRxcwInvalid) {
        hw->mac.serdes_has_link = false;
        GXN_LOG("%s: SERDES: Link down - invalid codewords detected in autoneg.\n", __func__);
      } else {
        hw->mac.serdes_has_link = true;
        GXN_LOG("%s: SERDES: Link up - autoneg completed successfully.\n", __func__);
      }
    } else {
      hw->mac.serdes_has_link = false;
      GXN_LOG("%s: SERDES: Link down - autoneg failed\n", __func__);
    }
  }
  return GXN_SUCCESS;
}

// Starts negotiation on fibre or SerDes. The advertised word is written before link reset is
// released, so that negotiation begins with the right pause bits.
int32_t gxn_setup_fiber_serdes_link_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  const UINT32 ctrl = gxn_read_reg(hw, GXN_CTRL);
  gxn_config_collision_dist(hw);
  const int32_t ret = gxn_commit_fc_settings_generic(hw);
  if (ret) return ret;
  GXN_LOG("%s: Auto-negotiation enabled\n", __func__);
  gxn_write_reg(hw, GXN_CTRL, ctrl & ~kCtrlLinkReset);
  gxn_write_flush(hw);
  gxn_msec_delay(1);
  // Fibre without a signal is no setup error, so the wait is skipped. SerDes does not use this
  // input and goes straight to polling.
  if (hw->phy.media_type != gxn_media_type_internal_serdes && !(gxn_read_reg(hw, GXN_CTRL) & kCtrlSwdpin1)) {
    GXN_LOG("%s: No signal detected\n", __func__);
    return GXN_SUCCESS;
  }
  return gxn_poll_fiber_serdes_link_generic(hw);
}

int32_t gxn_poll_fiber_serdes_link_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Waits at most 50 × 10 ms, half a second, for the link.
  for (UINT32 i = 0; i < 50; ++i) {
    gxn_msec_delay(10);
    if (gxn_read_reg(hw, GXN_STATUS) & kStatusLinkUp) {
      hw->mac.autoneg_failed = false;
      GXN_LOG("%s: Valid Link Found\n", __func__);
      return GXN_SUCCESS;
    }
  }
  GXN_LOG("%s: Never got a valid link from auto-neg!!!\n", __func__);
  // Setting the flag first lets the link check force the link at once instead of only recording a
  // first miss. On an error the flag stays set.
  hw->mac.autoneg_failed = true;
  const int32_t ret = gxn_check_for_link(hw);
  if (ret) {
    GXN_LOG("%s: Error while checking for link\n", __func__);
    return ret;
  }
  hw->mac.autoneg_failed = false;
  return GXN_SUCCESS;
}

int32_t gxn_valid_led_default_generic(gxn_hw* hw, UINT16* data) {
  gxn_trace_entry(__func__);
  const int32_t ret = gxn_read_nvm(hw, kNvmIdLed, 1, data);
  // A failed read, 0x0000 and 0xFFFF all lead to the default, so the caller gets a usable word and
  // success in each case.
  if (ret || *data == 0x0000 || *data == 0xFFFF) *data = kIdLedDefault;
  return GXN_SUCCESS;
}

// Prepares two LED register images from an NVM word with four bits per LED: ledctl_mode1 for "off"
// and ledctl_mode2 for "on". It must run before the copper LED functions, which write these
// images.
int32_t gxn_id_led_init_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 word = 0;
  const int32_t ret =
      hw->nvm.ops.valid_led_default ? hw->nvm.ops.valid_led_default(hw, &word) : gxn_valid_led_default_generic(hw, &word);
  if (ret) return ret;
  gxn_mac_info& mac = hw->mac;
  mac.ledctl_default = gxn_read_reg(hw, GXN_LEDCTL);
  mac.ledctl_mode1 = mac.ledctl_default;
  mac.ledctl_mode2 = mac.ledctl_default;
  // Take the default word 0x8911. LEDs 0 and 1 have code 1 and keep their default bytes. LED 2 has
  // code 9 and is off in both images. LED 3 has code 8, off in mode1 and on in mode2, so it is the
  // one that changes.
  for (unsigned i = 0; i < 4; ++i) {
    const unsigned v = (word >> (4 * i)) & 0xF;
    if (v >= 4 && v <= 6) replaceByte(&mac.ledctl_mode1, i, kLedModeOn);
    if (v >= 7 && v <= 9) replaceByte(&mac.ledctl_mode1, i, kLedModeOff);
    if (v == 2 || v == 5 || v == 8) replaceByte(&mac.ledctl_mode2, i, kLedModeOn);
    if (v == 3 || v == 6 || v == 9) replaceByte(&mac.ledctl_mode2, i, kLedModeOff);
  }
  return GXN_SUCCESS;
}

int32_t gxn_setup_led_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Refuses to run for a MAC whose operation table names another setup function.
  if (hw->mac.ops.setup_led != gxn_setup_led_generic) return GXN_ERR_CONFIG;
  if (hw->phy.media_type == gxn_media_type_fiber) {
    const UINT32 ledctl = gxn_read_reg(hw, GXN_LEDCTL);
    // The present value is saved so that gxn_cleanup_led_generic can put it back.
    hw->mac.ledctl_default = ledctl;
    // Only the byte of LED 0 changes, and its bits 4 and 5 survive: 0xB7 becomes 0x3F.
    gxn_write_reg(hw, GXN_LEDCTL, (ledctl & ~0xFFu) | (ledctl & 0x30) | kLedModeOff);
  } else if (hw->phy.media_type == gxn_media_type_copper) {
    gxn_write_reg(hw, GXN_LEDCTL, hw->mac.ledctl_mode1);
  }
  return GXN_SUCCESS;
}

int32_t gxn_cleanup_led_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_write_reg(hw, GXN_LEDCTL, hw->mac.ledctl_default);
  return GXN_SUCCESS;
}

// On fibre the LED hangs on a software-controlled pin that lights it when low, so the pin is made
// an output and cleared; gxn_led_off_generic sets it high. On copper the prepared images are
// swapped instead.
int32_t gxn_led_on_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->phy.media_type == gxn_media_type_fiber)
    gxn_write_reg(hw, GXN_CTRL, (gxn_read_reg(hw, GXN_CTRL) & ~kCtrlSwdpin0) | kCtrlSwdpio0);
  else if (hw->phy.media_type == gxn_media_type_copper)
    gxn_write_reg(hw, GXN_LEDCTL, hw->mac.ledctl_mode2);
  return GXN_SUCCESS;
}

int32_t gxn_led_off_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->phy.media_type == gxn_media_type_fiber)
    gxn_write_reg(hw, GXN_CTRL, gxn_read_reg(hw, GXN_CTRL) | kCtrlSwdpin0 | kCtrlSwdpio0);
  else if (hw->phy.media_type == gxn_media_type_copper)
    gxn_write_reg(hw, GXN_LEDCTL, hw->mac.ledctl_mode1);
  return GXN_SUCCESS;
}

int32_t gxn_blink_led_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->phy.media_type == gxn_media_type_fiber) {
    // The whole register is written, which also clears the bytes of the other LEDs. The cleanup
    // call brings them back.
    gxn_write_reg(hw, GXN_LEDCTL, kLedFibreBlink);
    return GXN_SUCCESS;
  }
  // Starting from the "on" image, blinking is added only to LEDs that are lit in it, so the others
  // stay as they are.
  UINT32 blink = hw->mac.ledctl_mode2;
  for (unsigned i = 0; i < 4; ++i) {
    const UINT32 mode = (blink >> (8 * i)) & 0xF;
    const bool inverted = ((hw->mac.ledctl_default >> (8 * i)) & kLedInvert) != 0;
    // An LED whose default is inverted lights up in the "off" mode, so the code to look for is
    // swapped. A plain byte of 0x0E becomes 0x8E, and an inverted 0x4F becomes 0xCE.
    if (mode == (inverted ? kLedModeOff : kLedModeOn)) {
      blink &= ~(0xFu << (8 * i));
      blink |= (kLedModeOn | kLedBlink) << (8 * i);
    }
  }
  gxn_write_reg(hw, GXN_LEDCTL, blink);
  return GXN_SUCCESS;
}
