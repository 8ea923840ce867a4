// The MAC operations every physical-function generation shares: bring-up
// and shut-down, receive addresses and pools, multicast, VLAN filters,
// anti-spoofing, flow control, packet buffers, the link check, LEDs, bus
// facts, the storage MAC and FCoE words, the security path and the
// statistics clear.
#include <algorithm>
#include <cstring>

#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_generations.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"

namespace {

constexpr UINT32 kCtrlMasterDisable = 0x4;
constexpr UINT32 kStatusMasterPending = 1u << 19;
// 800 polls of 100 µs give 80 ms before zorbe_disable_pcie_master turns to the PCI status word.
constexpr UINT32 kMasterDisablePolls = 800;
constexpr UINT32 kPciDeviceStatus = 0xAA;
constexpr UINT16 kTransactionPending = 1u << 5;
constexpr UINT32 kPciLinkStatus = 0xB2;
constexpr UINT32 kPciDeviceControl2 = 0xC8;
// The MSI-X control word sits at another config offset on QxaEB than on the other
// physical-function types.
constexpr UINT32 kPciMsixControlQxa = 0x62;
constexpr UINT32 kPciMsixControl = 0x72;
constexpr UINT32 kCtrlExtDriverStart = 1u << 16;
constexpr UINT32 kTxdctlSoftwareFlush = 0x04000000;
constexpr UINT32 kRxdctlEnable = 1u << 25;
constexpr UINT32 kRxdctlSoftwareFlush = 1u << 26;
constexpr UINT32 kDcaTxDescWriteRelaxed = 1u << 11;
constexpr UINT32 kDcaRxRelaxed = (1u << 13) | (1u << 15);
constexpr UINT32 kHlreg0Loopback = 1u << 15;
constexpr UINT32 kGcrExtBufferClear = 1u << 30;
constexpr UINT32 kFactpsLanSwapped = 1u << 30;
constexpr UINT32 kRahAddressValid = 0x80000000;
// Bits 16 to 30 survive a change of address. The low 16 bits are address bytes 4 and 5, and bit 31
// is the valid flag, which is thereby dropped until it is set again.
constexpr UINT32 kRahKeptBits = 0x7FFF0000;
// A marker that zorbe_clear_vmdq_generic compares with, not a pool number; real pools end at 63.
constexpr UINT32 kAllPools = 0xFFFFFFFF;
constexpr UINT32 kMcstctrlEnable = 0x4;
constexpr UINT32 kFctrlUnicastPromisc = 1u << 9;
constexpr UINT32 kUtaWords = 128;
// An entry consists of one VLVF word and two VLVFB words of 32 pool bits.
constexpr UINT32 kVlvfEntries = 64;
constexpr UINT32 kVlvfEnabled = 0x80000000;
constexpr UINT32 kMaxVlan = 4095;
constexpr UINT32 kVtCtlEnabled = 0x1;
// The pause bits sit in different places from register to register, which is why
// zorbe_negotiate_fc takes its masks as arguments: symmetric pause is 0x80 in PCS1GANA, bit 28 in
// AUTOC and 0x400 in ANLP1 and the PHY words.
constexpr UINT32 kPcs1gAnaSym = 0x80;
constexpr UINT32 kPcs1gAnaAsm = 0x100;
constexpr UINT32 kAutocSym = 1u << 28;
constexpr UINT32 kAutocAsm = 1u << 29;
constexpr UINT32 kAutocForceLinkUp = 0x1;
constexpr UINT32 kAutocRestartAutoneg = 0x1000;
constexpr UINT32 kAnlp1Sym = 0x400;
constexpr UINT32 kAnlp1Asm = 0x800;
constexpr UINT16 kPhyPauseSym = 0x400;
constexpr UINT16 kPhyPauseAsm = 0x800;
constexpr UINT32 kPhyAutonegAdvertise = 0x10;
constexpr UINT32 kPhyAutonegLinkPartner = 0x13;
constexpr UINT32 kMdioAutonegDevice = 7;
// Same bit position as kPcs1gAnTimedOut, but this one belongs to PCS1GLCTL and the other to
// PCS1GLSTA.
constexpr UINT32 kPcs1gLinkTimeoutEnable = 1u << 18;
constexpr UINT32 kPcs1gAnComplete = 1u << 16;
constexpr UINT32 kPcs1gAnTimedOut = 1u << 18;
constexpr UINT32 kLinksUp = 1u << 30;
constexpr UINT32 kLinksAnComplete = 1u << 31;
constexpr UINT32 kLinks2AnSupported = 1u << 6;
// 90 rounds of 100 ms: a caller that asks to wait for the link can block for 9 seconds.
constexpr UINT32 kLinkWaitRounds = 90;
constexpr UINT32 kLinkWaitMs = 100;
// Covers bits 2 to 11. kMflcnDiscardPause, bit 1, lies outside the mask, and
// zorbe_fc_enable_generic sets it whatever the mode.
constexpr UINT32 kMflcnClear = 0xFFC;
constexpr UINT32 kMflcnRxPause = 0x8;
constexpr UINT32 kMflcnDiscardPause = 0x2;
constexpr UINT32 kFccfgClear = 0x18;
constexpr UINT32 kFccfgTxPause = 0x8;
constexpr UINT32 kWaterMarkEnable = 0x80000000;
// 163840, or 160 times 1024, divided among the transmit buffers in use.
constexpr UINT32 kTxPbTotal = 0x28000;
// The mode takes the low four bits of a LED's byte and the blink flag takes bit 7, so one can
// change without the other.
constexpr UINT32 kLedMode = 0xF;
constexpr UINT32 kLedOn = 0xE;
constexpr UINT32 kLedOff = 0xF;
constexpr UINT32 kLedLinkActivity = 0x4;
constexpr UINT32 kLedBlink = 0x80;
constexpr UINT32 kSecRxDisable = 0x2;
constexpr UINT32 kSecRxReady = 0x1;
constexpr UINT32 kSecRxPolls = 40;
constexpr UINT16 kNvmAltSanBlock = 0x27;
constexpr UINT16 kNvmSanBlock = 0x28;
constexpr UINT16 kNvmDeviceCaps = 0x2C;
constexpr UINT16 kNvmFcoeCaps = 0x33;
constexpr UINT16 kNvmIscsiFcoeBlock = 0x17;
constexpr UINT16 kFcoePresent = 1u << 5;
constexpr UINT16 kSanPortOffset = 3;
constexpr UINT16 kWwnnOffset = 7;
constexpr UINT16 kWwpnOffset = 8;
constexpr UINT16 kFcoeBootUnavailable = 0xFFFF;

// An NVM word of 0 or 0xFFFF names no block, so the readers stop there instead of following it.
constexpr bool validPointer(UINT16 word) { return word != 0 && word != 0xFFFF; }

bool isQxa(const zorbe_hw* hw) { return hw->mac.type == zorbe_mac_QxaEB; }
bool isQxb(const zorbe_hw* hw) { return hw->mac.type == zorbe_mac_QxbEB; }
bool isQxcOrQxd(const zorbe_hw* hw) { return hw->mac.type == zorbe_mac_qxc || hw->mac.type == zorbe_mac_qxd; }

// Byte 0 goes lowest: the bytes 1 to 6 give 0x04030201 here and 0x0605 from addrHigh. The casts
// keep the shift of byte 3 out of the sign bit of int.
UINT32 addrLow(const UINT8* addr) {
  return addr[0] | static_cast<UINT32>(addr[1]) << 8 | static_cast<UINT32>(addr[2]) << 16 |
         static_cast<UINT32>(addr[3]) << 24;
}
UINT32 addrHigh(const UINT8* addr) { return addr[4] | static_cast<UINT32>(addr[5]) << 8; }

// A pool's bit in its MPSAR or VLVFB word; 0 for a pool past the 64.
UINT32 poolBit(UINT32 pool) { return pool < 64 ? 1u << (pool % 32) : 0; }

// `caller` is passed in because __func__ here would name this helper in the log. The callers turn
// false into ZORBE_ERR_INVALID_ARGUMENT.
bool rarInRange(zorbe_hw* hw, UINT32 index, const char* caller) {
  if (index < hw->mac.num_rar_entries) return true;
  zorbe_dbg("%s: RAR index %d is out of range.\n", caller, index);
  return false;
}

// A LED owns one byte of LEDCTL, so index 2 gives 16; the index must stay below 4 for the shift to
// fit the 32-bit word.
UINT32 ledShift(UINT32 index) { return 8 * index; }

// Changes one LED's mode and keeps the rest: index 1 with kLedOn puts 0xE into bits 8 to 11. The
// blink flag is outside the mask, so it stays until zorbe_blink_led_stop_generic clears it.
void writeLed(zorbe_hw* hw, UINT32 index, UINT32 mode) {
  UINT32 led = zorbe_read_reg(hw, ZORBE_LEDCTL);
  led &= ~(kLedMode << ledShift(index));
  led |= mode << ledShift(index);
  zorbe_write_reg(hw, ZORBE_LEDCTL, led);
  zorbe_write_flush(hw);
}

// AUTOC writes on a qxb whose link firmware runs go under the MAC-CSR resource.
bool autocNeedsResource(zorbe_hw* hw) { return isQxb(hw) && zorbe_verify_lesm_fw_enabled_qxb(hw); }

// The values are dropped because the read itself resets a counter. A start of 0x4000 with count 3
// and stride 4 reads 0x4000, 0x4004 and 0x4008.
void readCounters(zorbe_hw* hw, UINT32 first, UINT32 count, UINT32 stride) {
  for (UINT32 i = 0; i < count; ++i) zorbe_read_reg(hw, first + stride * i);
}

}  // namespace

// ---- Bring-up and shut-down

int32_t zorbe_init_hw_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Both steps go through the dispatchers, so a generation's own reset and start are used. After a
  // failed reset the start is not attempted.
  int32_t status = zorbe_reset_hw(hw);
  if (status != ZORBE_SUCCESS) return status;
  return zorbe_start_hw(hw);
}

// adapter_stopped turns FALSE only at the very end, so a failed flow-control set-up leaves the
// mark as it was.
int32_t zorbe_start_hw_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Must come before zorbe_setup_fc, which picks the registers to advertise in from
  // phy.media_type.
  hw->phy.media_type = zorbe_get_media_type(hw);
  zorbe_clear_vfta(hw);
  zorbe_clear_hw_cntrs(hw);
  zorbe_write_reg(hw, ZORBE_CTRL_EXT, zorbe_read_reg(hw, ZORBE_CTRL_EXT) | kCtrlExtDriverStart);
  zorbe_write_flush(hw);
  int32_t status = zorbe_setup_fc(hw);
  if (status != ZORBE_SUCCESS) return status;
  hw->adapter_stopped = FALSE;
  return ZORBE_SUCCESS;
}

// Zeroes RTTDT1C for the transmit queues and switches relaxed ordering off on both sides. The
// queue counts in hw->mac must be set before.
int32_t zorbe_start_hw_gen2(zorbe_hw* hw) {
  ZORBE_ENTER();
  for (UINT32 i = 0; i < hw->mac.max_tx_queues; ++i) {
    // RTTDQSEL selects the queue that the next RTTDT1C write applies to, so the two writes must
    // stay paired and in this order.
    zorbe_write_reg(hw, ZORBE_RTTDQSEL, i);
    zorbe_write_reg(hw, ZORBE_RTTDT1C, 0);
  }
  zorbe_write_flush(hw);
  for (UINT32 i = 0; i < hw->mac.max_tx_queues; ++i)
    zorbe_write_reg(hw, ZORBE_DCA_TXCTRL(i), zorbe_read_reg(hw, ZORBE_DCA_TXCTRL(i)) & ~kDcaTxDescWriteRelaxed);
  for (UINT32 i = 0; i < hw->mac.max_rx_queues; ++i)
    zorbe_write_reg(hw, ZORBE_DCA_RXCTRL(i), zorbe_read_reg(hw, ZORBE_DCA_RXCTRL(i)) & ~kDcaRxRelaxed);
  return ZORBE_SUCCESS;
}

// Sets again the bits that zorbe_start_hw_gen2 clears, so it has to be called after the start; a
// later start undoes it.
void zorbe_enable_relaxed_ordering_gen2(zorbe_hw* hw) {
  ZORBE_ENTER();
  for (UINT32 i = 0; i < hw->mac.max_tx_queues; ++i)
    zorbe_write_reg(hw, ZORBE_DCA_TXCTRL(i), zorbe_read_reg(hw, ZORBE_DCA_TXCTRL(i)) | kDcaTxDescWriteRelaxed);
  for (UINT32 i = 0; i < hw->mac.max_rx_queues; ++i)
    zorbe_write_reg(hw, ZORBE_DCA_RXCTRL(i), zorbe_read_reg(hw, ZORBE_DCA_RXCTRL(i)) | kDcaRxRelaxed);
}

// Quiets the adapter in steps: receive off, interrupts masked, queues flushed, then bus mastering.
// The result comes from zorbe_disable_pcie_master, so the adapter is marked stopped even when that
// last step fails.
int32_t zorbe_stop_adapter_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  hw->adapter_stopped = TRUE;
  zorbe_write_reg(hw, ZORBE_RXCTRL, 0);
  // The mask goes first and the EICR read, whose value is dropped, second; the other way round, a
  // cause raised in between would stay pending.
  zorbe_write_reg(hw, ZORBE_EIMC, 0xFFFFFFFF);
  zorbe_read_reg(hw, ZORBE_EICR);
  // The whole TXDCTL word is replaced, so its other bits go to 0. The receive loop below keeps its
  // settings and only swaps the enable bit for the flush bit.
  for (UINT32 i = 0; i < hw->mac.max_tx_queues; ++i) zorbe_write_reg(hw, ZORBE_TXDCTL(i), kTxdctlSoftwareFlush);
  for (UINT32 i = 0; i < hw->mac.max_rx_queues; ++i) {
    UINT32 rxdctl = zorbe_read_reg(hw, ZORBE_RXDCTL(i));
    zorbe_write_reg(hw, ZORBE_RXDCTL(i), (rxdctl & ~kRxdctlEnable) | kRxdctlSoftwareFlush);
  }
  zorbe_write_flush(hw);
  // Gives the flushed queues 2 ms before bus requests are cut off.
  zorbe_msec_delay(2);
  return zorbe_disable_pcie_master(hw);
}

// Picks the length of the wait from the low four bits of PCI Device Control 2. Value 0x6 allows up
// to 130 ms, which is 1300 steps, or 1430 with the 10 % added. The step length is the delay in
// zorbe_disable_pcie_master, so the two must change together.
UINT32 zorbe_pcie_timeout_poll(zorbe_hw* hw) {
  // The completion time-out range plus 10 %, in 100 µs steps.
  switch (zorbe_read_pci_cfg_word(hw, kPciDeviceControl2) & 0xF) {
    case 0x6:
      return 1430;
    case 0x9:
      return 5720;
    case 0xA:
      return 22000;
    case 0xD:
      return 88000;
    case 0xE:
      return 37400;
    default:
      return 880;
  }
}

// Asks the device to stop issuing bus requests, then waits in two stages: on the STATUS bit, and
// after that on the PCI transaction-pending bit. Success from the second stage leaves
// ZORBE_FLAGS_DOUBLE_RESET_REQUIRED set, so a caller has to look at the flag as well as the
// status.
int32_t zorbe_disable_pcie_master(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Replaces the whole CTRL word instead of adding a bit to it.
  zorbe_write_reg(hw, ZORBE_CTRL, kCtrlMasterDisable);
  if ((zorbe_read_reg(hw, ZORBE_STATUS) & kStatusMasterPending) == 0) return ZORBE_SUCCESS;
  for (UINT32 i = 0; i < kMasterDisablePolls; ++i) {
    zorbe_usec_delay(100);
    if ((zorbe_read_reg(hw, ZORBE_STATUS) & kStatusMasterPending) == 0) return ZORBE_SUCCESS;
  }
  zorbe_dbg("%s: GIO Master Disable bit didn't clear - requesting resets\n", __func__);
  // Set before the second wait; zorbe_clear_tx_pending does its work only when it finds this flag.
  hw->mac.flags |= ZORBE_FLAGS_DOUBLE_RESET_REQUIRED;
  UINT32 polls = zorbe_pcie_timeout_poll(hw);
  for (UINT32 i = 0; i < polls; ++i) {
    zorbe_usec_delay(100);
    if ((zorbe_read_pci_cfg_word(hw, kPciDeviceStatus) & kTransactionPending) == 0) return ZORBE_SUCCESS;
  }
  zorbe_dbg("%s: PCIe transaction pending bit also did not clear.\n", __func__);
  return ZORBE_ERR_MASTER_PENDING;
}

// Clears buffers left full by a master disable that did not finish in time; it does not reset the
// flag itself. Loopback is on while the clear runs, and both registers then get back the exact
// values read at the start.
void zorbe_clear_tx_pending(zorbe_hw* hw) {
  ZORBE_ENTER();
  if ((hw->mac.flags & ZORBE_FLAGS_DOUBLE_RESET_REQUIRED) == 0) return;
  UINT32 hlreg0 = zorbe_read_reg(hw, ZORBE_HLREG0);
  zorbe_write_reg(hw, ZORBE_HLREG0, hlreg0 | kHlreg0Loopback);
  UINT32 gcr_ext = zorbe_read_reg(hw, ZORBE_GCR_EXT);
  zorbe_write_reg(hw, ZORBE_GCR_EXT, gcr_ext | kGcrExtBufferClear);
  // Pushes the two writes out to the device, so that the 20 µs run from when they take effect.
  zorbe_write_flush(hw);
  zorbe_usec_delay(20);
  zorbe_write_reg(hw, ZORBE_GCR_EXT, gcr_ext);
  zorbe_write_reg(hw, ZORBE_HLREG0, hlreg0);
}

int32_t zorbe_get_bus_info_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbe_set_pci_config_data_generic(hw, zorbe_read_pci_cfg_word(hw, kPciLinkStatus));
  return ZORBE_SUCCESS;
}

// Takes the width from bits 4 to 9 and the speed from bits 0 to 3: 0x0083 gives x8 at 8000. A code
// without a case becomes unknown and is not an error.
void zorbe_set_pci_config_data_generic(zorbe_hw* hw, UINT16 link_status) {
  ZORBE_ENTER();
  hw->bus.type = zorbe_bus_type_pci_express;
  switch ((link_status >> 4) & 0x3F) {
    case 1:
      hw->bus.width = zorbe_bus_width_pcie_x1;
      break;
    case 2:
      hw->bus.width = zorbe_bus_width_pcie_x2;
      break;
    case 4:
      hw->bus.width = zorbe_bus_width_pcie_x4;
      break;
    case 8:
      hw->bus.width = zorbe_bus_width_pcie_x8;
      break;
    default:
      hw->bus.width = zorbe_bus_width_unknown;
      break;
  }
  switch (link_status & 0xF) {
    case 1:
      hw->bus.speed = zorbe_bus_speed_2500;
      break;
    case 2:
      hw->bus.speed = zorbe_bus_speed_5000;
      break;
    case 3:
      hw->bus.speed = zorbe_bus_speed_8000;
      break;
    default:
      hw->bus.speed = zorbe_bus_speed_unknown;
      break;
  }
  // set_lan_id has no dispatcher in zorbe_api.cpp, so the null test is made here.
  if (hw->mac.ops.set_lan_id != nullptr) hw->mac.ops.set_lan_id(hw);
}

// lan_id is the port number from STATUS bits 2 and 3; func equals it unless the ports are swapped.
// Port 1 with the swap on gives lan_id 1 and func 0. func later selects the storage-MAC words.
void zorbe_set_lan_id_multi_port_pcie(zorbe_hw* hw) {
  ZORBE_ENTER();
  UINT32 status = zorbe_read_reg(hw, ZORBE_STATUS);
  hw->bus.lan_id = static_cast<UINT16>((status >> 2) & 0x3);
  hw->bus.func = hw->bus.lan_id;
  if (zorbe_read_reg(hw, ZORBE_FACTPS) & kFactpsLanSwapped) hw->bus.func ^= 1;
}

// The field holds the table size less one, so 0x3F means 64 vectors, which QxaEB cuts to its limit
// of 19. A type without a case gets 1 and no config read.
UINT16 zorbe_get_pcie_msix_count_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  UINT32 offset = 0;
  UINT16 max = 0;
  switch (hw->mac.type) {
    case zorbe_mac_QxaEB:
      offset = kPciMsixControlQxa;
      max = 19;
      break;
    case zorbe_mac_QxbEB:
    case zorbe_mac_qxc:
    case zorbe_mac_qxd:
      offset = kPciMsixControl;
      max = 64;
      break;
    default:
      return 1;
  }
  UINT16 count = static_cast<UINT16>((zorbe_read_pci_cfg_word(hw, offset) & 0x7FF) + 1);
  return std::min(count, max);
}

// Clears the statistics by reading them. `qxa` chooses the address where it depends on the
// generation, and some blocks are read on one side only.
int32_t zorbe_clear_hw_cntrs_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  bool qxa = isQxa(hw);
  readCounters(hw, 0x4000, 3, 4);  // crcerrs, illerrc, errbc
  zorbe_read_reg(hw, 0x4010);      // mspdc
  readCounters(hw, 0x3FA0, 8, 4);  // mpc
  readCounters(hw, 0x4034, 2, 4);  // mlfc, mrfc
  zorbe_read_reg(hw, 0x4040);      // rlec
  zorbe_read_reg(hw, 0x3F60);      // lxontxc
  zorbe_read_reg(hw, 0x3F68);      // lxofftxc
  zorbe_read_reg(hw, qxa ? 0xCF60 : 0x41A4);
  zorbe_read_reg(hw, qxa ? 0xCF68 : 0x41A8);
  for (UINT32 i = 0; i < 8; ++i) {
    zorbe_read_reg(hw, 0x3F00 + 4 * i);  // pxontxc
    zorbe_read_reg(hw, 0x3F20 + 4 * i);  // pxofftxc
    zorbe_read_reg(hw, (qxa ? 0xCF00 : 0x4140) + 4 * i);
    zorbe_read_reg(hw, (qxa ? 0xCF20 : 0x4160) + 4 * i);
  }
  if (!qxa) readCounters(hw, 0x3240, 8, 4);  // pxon2offc
  readCounters(hw, 0x405C, 10, 4);            // prc64 ... gptc
  readCounters(hw, 0x4088, 4, 4);             // gorc, gotc
  if (qxa) readCounters(hw, 0x3FC0, 8, 4);    // rnbc
  readCounters(hw, 0x40A4, 6, 4);             // ruc ... mngpdc
  zorbe_read_reg(hw, 0xCF90);                 // mngptc
  readCounters(hw, 0x40C0, 2, 4);             // tor
  readCounters(hw, 0x40D0, 10, 4);            // tpr ... bptc
  // Sixteen queues, 0x40 apart, except for the block at 0x8700, which packs two words into 8 bytes
  // a queue.
  for (UINT32 i = 0; i < 16; ++i) {
    zorbe_read_reg(hw, 0x1030 + 0x40 * i);  // qprc
    zorbe_read_reg(hw, 0x6030 + 0x40 * i);  // qptc
    if (!qxa) {
      zorbe_read_reg(hw, 0x1034 + 0x40 * i);  // qbrc
      zorbe_read_reg(hw, 0x1038 + 0x40 * i);
      zorbe_read_reg(hw, 0x8700 + 8 * i);  // qbtc
      zorbe_read_reg(hw, 0x8704 + 8 * i);
      zorbe_read_reg(hw, 0x1430 + 0x40 * i);  // qprdc
    } else {
      zorbe_read_reg(hw, 0x1034 + 0x40 * i);
      zorbe_read_reg(hw, 0x6034 + 0x40 * i);
    }
  }
  // The last four counters are in the PHY and are read through zorbe_read_phy_reg, so they need an
  // identified PHY. `counter` only receives the values and is not used.
  if (isQxcOrQxd(hw) && !hw->mac.is_fpga) {
    if (hw->phy.id == 0) zorbe_identify_phy(hw);
    UINT16 counter = 0;
    for (UINT32 reg : {0xE810u, 0xE811u, 0xE820u, 0xE821u}) zorbe_read_phy_reg(hw, reg, 3, &counter);
  }
  return ZORBE_SUCCESS;
}

// ---- Receive addresses

int32_t zorbe_get_mac_addr_generic(zorbe_hw* hw, UINT8* mac_addr) {
  ZORBE_ENTER();
  // Entry 0 holds the adapter's own address. This reverses addrLow and addrHigh: 0x04030201 and
  // 0x0605 give the bytes 1 to 6, and the casts drop the valid flag and the other upper bits of
  // RAH.
  UINT32 high = zorbe_read_reg(hw, ZORBE_RAH(0));
  UINT32 low = zorbe_read_reg(hw, ZORBE_RAL(0));
  for (UINT32 i = 0; i < 4; ++i) mac_addr[i] = static_cast<UINT8>(low >> (8 * i));
  mac_addr[4] = static_cast<UINT8>(high);
  mac_addr[5] = static_cast<UINT8>(high >> 8);
  return ZORBE_SUCCESS;
}

// The lowest bit of byte 0 marks a multicast address. Broadcast has that bit set too, so it needs
// no test of its own.
int32_t zorbe_validate_mac_addr(const UINT8* mac_addr) {
  if (mac_addr[0] & 0x1) {
    zorbe_dbg("%s: MAC address is multicast\n", __func__);
    return ZORBE_ERR_INVALID_MAC_ADDR;
  }
  if (std::all_of(mac_addr, mac_addr + 6, [](UINT8 byte) { return byte == 0; })) {
    zorbe_dbg("%s: MAC address is all zeros\n", __func__);
    return ZORBE_ERR_INVALID_MAC_ADDR;
  }
  return ZORBE_SUCCESS;
}

// Writes an address and one pool into an entry. Pools already on the entry stay, since the generic
// zorbe_set_vmdq only adds a bit.
int32_t zorbe_set_rar_generic(zorbe_hw* hw, UINT32 index, UINT8* addr, UINT32 vmdq, UINT32 enable_addr) {
  ZORBE_ENTER();
  if (!rarInRange(hw, index, __func__)) return ZORBE_ERR_INVALID_ARGUMENT;
  zorbe_set_vmdq(hw, index, vmdq);
  // The kept bits do not include the old valid flag, so enable_addr 0 stores the address without
  // switching it on.
  UINT32 high = (zorbe_read_reg(hw, ZORBE_RAH(index)) & kRahKeptBits) | addrHigh(addr);
  if (enable_addr != 0) high |= kRahAddressValid;
  // The low word goes first and the valid flag last, so an entry that was off does not become
  // valid with half an address.
  zorbe_write_reg(hw, ZORBE_RAL(index), addrLow(addr));
  zorbe_write_reg(hw, ZORBE_RAH(index), high);
  return ZORBE_SUCCESS;
}

// With the generic slots this and zorbe_clear_vmdq_generic call each other: once the pool words
// reach 0, the entry is cleared a second time, and the inner call finds both words 0 and returns,
// which ends the recursion.
int32_t zorbe_clear_rar_generic(zorbe_hw* hw, UINT32 index) {
  ZORBE_ENTER();
  if (!rarInRange(hw, index, __func__)) return ZORBE_ERR_INVALID_ARGUMENT;
  zorbe_write_reg(hw, ZORBE_RAL(index), 0);
  zorbe_write_reg(hw, ZORBE_RAH(index), zorbe_read_reg(hw, ZORBE_RAH(index)) & kRahKeptBits);
  zorbe_clear_vmdq(hw, index, kAllPools);
  return ZORBE_SUCCESS;
}

// Adds one pool to those of the entry: pool 40 is bit 8 of the high word. For a pool of 64 or more
// poolBit gives 0, so the word is written back unchanged and the result is still success.
int32_t zorbe_set_vmdq_generic(zorbe_hw* hw, UINT32 rar, UINT32 vmdq) {
  ZORBE_ENTER();
  if (!rarInRange(hw, rar, __func__)) return ZORBE_ERR_INVALID_ARGUMENT;
  UINT32 reg = vmdq < 32 ? ZORBE_MPSAR_LO(rar) : ZORBE_MPSAR_HI(rar);
  zorbe_write_reg(hw, reg, zorbe_read_reg(hw, reg) | poolBit(vmdq));
  return ZORBE_SUCCESS;
}

// Removes one pool, or all of them for kAllPools, and gives the entry up when its last pool goes.
int32_t zorbe_clear_vmdq_generic(zorbe_hw* hw, UINT32 rar, UINT32 vmdq) {
  ZORBE_ENTER();
  if (!rarInRange(hw, rar, __func__)) return ZORBE_ERR_INVALID_ARGUMENT;
  UINT32 lo = zorbe_read_reg(hw, ZORBE_MPSAR_LO(rar));
  UINT32 hi = zorbe_read_reg(hw, ZORBE_MPSAR_HI(rar));
  if (lo == 0 && hi == 0) return ZORBE_SUCCESS;
  // Needs its own branch: in the last one poolBit would give 0 for 0xFFFFFFFF and nothing would be
  // cleared.
  if (vmdq == kAllPools) {
    // lo and hi are zeroed along with the registers, so that the test at the end sees the new
    // state.
    if (lo != 0) zorbe_write_reg(hw, ZORBE_MPSAR_LO(rar), lo = 0);
    if (hi != 0) zorbe_write_reg(hw, ZORBE_MPSAR_HI(rar), hi = 0);
  } else if (vmdq < 32) {
    lo &= ~poolBit(vmdq);
    zorbe_write_reg(hw, ZORBE_MPSAR_LO(rar), lo);
  } else {
    hi &= ~poolBit(vmdq);
    zorbe_write_reg(hw, ZORBE_MPSAR_HI(rar), hi);
  }
  // Entry 0 keeps its address without a pool.
  if (lo == 0 && hi == 0 && rar != 0) zorbe_clear_rar(hw, rar);
  return ZORBE_SUCCESS;
}

// Replaces both pool words, so the storage-MAC entry ends up in the given pool alone, whereas
// zorbe_set_vmdq_generic adds to what is there. san_mac_rar_index must be set beforehand.
int32_t zorbe_set_vmdq_san_mac_generic(zorbe_hw* hw, UINT32 vmdq) {
  ZORBE_ENTER();
  UINT32 rar = hw->mac.san_mac_rar_index;
  zorbe_write_reg(hw, ZORBE_MPSAR_LO(rar), vmdq < 32 ? poolBit(vmdq) : 0);
  zorbe_write_reg(hw, ZORBE_MPSAR_HI(rar), vmdq < 32 ? 0 : poolBit(vmdq));
  return ZORBE_SUCCESS;
}

// Returns the index of the entry used. Among the entries below rar_highwater it prefers one that
// already has the address, then the first invalid one; failing both, it opens a new entry at the
// mark. With the table full it returns ZORBE_ERR_INVALID_MAC_ADDR.
int32_t zorbe_insert_mac_addr_generic(zorbe_hw* hw, UINT8* addr, UINT32 vmdq) {
  ZORBE_ENTER();
  constexpr UINT32 kNone = 0xFFFFFFFF;
  UINT32 first_empty = kNone;
  UINT32 rar = 0;
  for (; rar < hw->mac.rar_highwater; ++rar) {
    UINT32 high = zorbe_read_reg(hw, ZORBE_RAH(rar));
    // A free entry is only remembered and the scan goes on, because the address may still turn up
    // further along; taking the entry at once could store the address twice.
    if ((high & kRahAddressValid) == 0) {
      if (first_empty == kNone) first_empty = rar;
    } else if ((high & 0xFFFF) == addrHigh(addr) && zorbe_read_reg(hw, ZORBE_RAL(rar)) == addrLow(addr)) {
      break;
    }
  }
  if (rar < hw->mac.rar_highwater) {
    zorbe_set_vmdq(hw, rar, vmdq);
  } else if (first_empty != kNone) {
    rar = first_empty;
    zorbe_set_rar(hw, rar, addr, vmdq, kRahAddressValid);
  } else if (hw->mac.rar_highwater < hw->mac.num_rar_entries) {
    // The mark grows by one for a new entry: with a mark of 3 the address lands in entry 3 and the
    // mark becomes 4.
    rar = hw->mac.rar_highwater++;
    zorbe_set_rar(hw, rar, addr, vmdq, kRahAddressValid);
  } else {
    return ZORBE_ERR_INVALID_MAC_ADDR;
  }
  // Pool 0 stays off entry 0.
  if (rar == 0) zorbe_clear_vmdq(hw, rar, 0);
  return static_cast<int32_t>(rar);
}

// Puts the receive filters into their start state. An unusable hw->mac.addr is replaced by what
// entry 0 already holds; a usable one overwrites entry 0.
int32_t zorbe_init_rx_addrs_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  UINT8* addr = hw->mac.addr;
  if (zorbe_validate_mac_addr(addr) == ZORBE_ERR_INVALID_MAC_ADDR) {
    zorbe_get_mac_addr(hw, addr);
    zorbe_dbg("%s:  Keeping Current RAR0 Addr =%.2X %.2X %.2X ", __func__, addr[0], addr[1], addr[2]);
    zorbe_dbg("%s: %.2X %.2X %.2X\n", __func__, addr[3], addr[4], addr[5]);
  } else {
    zorbe_dbg("%s: Overriding MAC Address in RAR[0]\n", __func__);
    zorbe_dbg("%s:  New MAC Addr =%.2X %.2X %.2X ", __func__, addr[0], addr[1], addr[2]);
    zorbe_dbg("%s: %.2X %.2X %.2X\n", __func__, addr[3], addr[4], addr[5]);
    zorbe_set_rar(hw, 0, addr, 0, kRahAddressValid);
    // zorbe_set_rar has just put entry 0 into pool 0, and this takes it out of all pools again.
    // The generic version keeps the address of entry 0 when that happens.
    zorbe_clear_vmdq(hw, 0, kAllPools);
  }
  hw->addr_ctrl.overflow_promisc = 0;
  // Entry 0 counts as used, so zorbe_add_uc_addr hands out entries from 1 on.
  hw->addr_ctrl.rar_used_count = 1;
  zorbe_dbg("%s: Clearing RAR[1-%d]\n", __func__, hw->mac.num_rar_entries - 1);
  for (UINT32 i = 1; i < hw->mac.num_rar_entries; ++i) {
    zorbe_write_reg(hw, ZORBE_RAL(i), 0);
    zorbe_write_reg(hw, ZORBE_RAH(i), 0);
  }
  hw->addr_ctrl.mta_in_use = 0;
  // Only the filter type is written, so the enable bit stays off until multicast addresses are
  // added.
  zorbe_write_reg(hw, ZORBE_MCSTCTRL, static_cast<UINT32>(hw->mac.mc_filter_type));
  zorbe_dbg("%s:  Clearing MTA\n", __func__);
  for (UINT32 i = 0; i < hw->mac.mcft_size; ++i) zorbe_write_reg(hw, ZORBE_MTA(i), 0);
  zorbe_init_uta_tables(hw);
  return ZORBE_SUCCESS;
}

// Takes the next entry by count, without a search. Once the table is full an address is not stored
// but counted in overflow_promisc, which zorbe_update_uc_addr_list_generic turns into unicast
// promiscuous mode.
void zorbe_add_uc_addr(zorbe_hw* hw, UINT8* addr, UINT32 vmdq) {
  ZORBE_ENTER();
  zorbe_dbg("%s:  UC Addr = %.2X %.2X %.2X %.2X %.2X %.2X\n", __func__, addr[0], addr[1], addr[2], addr[3], addr[4],
            addr[5]);
  if (hw->addr_ctrl.rar_used_count < hw->mac.num_rar_entries) {
    UINT32 rar = hw->addr_ctrl.rar_used_count;
    zorbe_set_rar(hw, rar, addr, vmdq, kRahAddressValid);
    zorbe_dbg("%s: Added a secondary address to RAR[%d]\n", __func__, rar);
    hw->addr_ctrl.rar_used_count++;
  } else {
    hw->addr_ctrl.overflow_promisc++;
  }
  zorbe_dbg("%s: zorbe_add_uc_addr Complete\n", __func__);
}

// Rebuilds the secondary addresses from scratch. With 16 entries and 20 addresses, 15 go into
// entries 1 to 15 and overflow_promisc ends at 5.
int32_t zorbe_update_uc_addr_list_generic(zorbe_hw* hw, UINT8* addr_list, UINT32 addr_count, zorbe_mc_addr_itr next) {
  ZORBE_ENTER();
  // Both values are saved before the reset below: the old count bounds the clearing, and the old
  // overflow tells whether an earlier call had entered promiscuous mode.
  UINT32 old_promisc = hw->addr_ctrl.overflow_promisc;
  UINT32 old_used = hw->addr_ctrl.rar_used_count;
  hw->addr_ctrl.rar_used_count = 1;
  hw->addr_ctrl.overflow_promisc = 0;
  zorbe_dbg("%s: Clearing RAR[1-%d]\n", __func__, old_used);
  for (UINT32 i = 1; i < old_used; ++i) {
    zorbe_write_reg(hw, ZORBE_RAL(i), 0);
    zorbe_write_reg(hw, ZORBE_RAH(i), 0);
  }
  for (UINT32 i = 0; i < addr_count; ++i) {
    zorbe_dbg("%s:  Adding the secondary addresses:\n", __func__);
    UINT32 vmdq = 0;
    UINT8* addr = next(hw, &addr_list, &vmdq);
    zorbe_add_uc_addr(hw, addr, vmdq);
  }
  // With user_set_promisc on, FCTRL is left alone. Otherwise it is written only when an overflow
  // begins or ends, not while it lasts.
  if (!hw->addr_ctrl.user_set_promisc) {
    UINT32 fctrl = zorbe_read_reg(hw, ZORBE_FCTRL);
    if (hw->addr_ctrl.overflow_promisc != 0 && old_promisc == 0) {
      zorbe_dbg("%s:  Entering address overflow promisc mode\n", __func__);
      zorbe_write_reg(hw, ZORBE_FCTRL, fctrl | kFctrlUnicastPromisc);
    } else if (hw->addr_ctrl.overflow_promisc == 0 && old_promisc != 0) {
      zorbe_dbg("%s:  Leaving address overflow promisc mode\n", __func__);
      zorbe_write_reg(hw, ZORBE_FCTRL, fctrl & ~kFctrlUnicastPromisc);
    }
  }
  zorbe_dbg("%s: zorbe_update_uc_addr_list_generic Complete\n", __func__);
  return ZORBE_SUCCESS;
}

// ---- Multicast

UINT32 zorbe_mta_vector(zorbe_hw* hw, const UINT8* mc_addr) {
  // Picks 12 bits out of the last two address bytes. Bytes 0xAB and 0xCD give 0xCDA for type 0,
  // 0x9B5 for type 1 and 0xDAB for type 3; the final mask drops what the wider shifts push above
  // bit 11.
  UINT32 vector = 0;
  switch (hw->mac.mc_filter_type) {
    case 0:  // address bits 47:36
      vector = (mc_addr[4] >> 4) | (static_cast<UINT32>(mc_addr[5]) << 4);
      break;
    case 1:  // 46:35
      vector = (mc_addr[4] >> 3) | (static_cast<UINT32>(mc_addr[5]) << 5);
      break;
    case 2:  // 45:34
      vector = (mc_addr[4] >> 2) | (static_cast<UINT32>(mc_addr[5]) << 6);
      break;
    case 3:  // 43:32
      vector = mc_addr[4] | (static_cast<UINT32>(mc_addr[5]) << 8);
      break;
    // An unknown type is logged and yields vector 0, so the address falls on bit 0 of word 0.
    default:
      zorbe_dbg("%s: MC filter type param set incorrectly\n", __func__);
      break;
  }
  return vector & 0xFFF;
}

// mta_in_use counts addresses, not bits: two addresses with the same vector count twice.
void zorbe_set_mta(zorbe_hw* hw, const UINT8* mc_addr) {
  ZORBE_ENTER();
  hw->addr_ctrl.mta_in_use++;
  UINT32 vector = zorbe_mta_vector(hw, mc_addr);
  zorbe_dbg("%s:  bit-vector = 0x%03X\n", __func__, vector);
  // The upper seven bits choose the word and the lower five the bit, so 0xCDA sets bit 26 of word
  // 102. Only the shadow changes here; the caller writes it to the device.
  hw->mac.mta_shadow[(vector >> 5) & 0x7F] |= 1u << (vector & 0x1F);
}

// Collects the addresses in mta_shadow, then writes the table in one pass. With clear FALSE the
// bits of earlier calls stay, while mta_in_use restarts and counts this list alone.
int32_t zorbe_update_mc_addr_list_generic(zorbe_hw* hw, UINT8* mc_addr_list, UINT32 mc_addr_count,
                                          zorbe_mc_addr_itr next, BOOLEAN clear) {
  ZORBE_ENTER();
  hw->addr_ctrl.num_mc_addrs = mc_addr_count;
  hw->addr_ctrl.mta_in_use = 0;
  if (clear) {
    zorbe_dbg("%s:  Clearing MTA\n", __func__);
    std::memset(hw->mac.mta_shadow, 0, sizeof hw->mac.mta_shadow);
  }
  for (UINT32 i = 0; i < mc_addr_count; ++i) {
    zorbe_dbg("%s:  Adding the multicast addresses:\n", __func__);
    UINT32 vmdq = 0;
    zorbe_set_mta(hw, next(hw, &mc_addr_list, &vmdq));
  }
  UINT32 words = std::min(hw->mac.mcft_size, ZORBE_MTA_WORDS);
  for (UINT32 i = 0; i < words; ++i) zorbe_write_reg(hw, ZORBE_MTA(i), hw->mac.mta_shadow[i]);
  // An empty list leaves MCSTCTRL as it is.
  if (hw->addr_ctrl.mta_in_use > 0)
    zorbe_write_reg(hw, ZORBE_MCSTCTRL, static_cast<UINT32>(hw->mac.mc_filter_type) | kMcstctrlEnable);
  zorbe_dbg("%s: zorbe_update_mc_addr_list_generic Complete\n", __func__);
  return ZORBE_SUCCESS;
}

// Like zorbe_disable_mc_generic, this acts only while mta_in_use is above 0. Neither touches the
// table, so disabling and enabling again brings back the same filter.
int32_t zorbe_enable_mc_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (hw->addr_ctrl.mta_in_use > 0)
    zorbe_write_reg(hw, ZORBE_MCSTCTRL, static_cast<UINT32>(hw->mac.mc_filter_type) | kMcstctrlEnable);
  return ZORBE_SUCCESS;
}

int32_t zorbe_disable_mc_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (hw->addr_ctrl.mta_in_use > 0) zorbe_write_reg(hw, ZORBE_MCSTCTRL, static_cast<UINT32>(hw->mac.mc_filter_type));
  return ZORBE_SUCCESS;
}

int32_t zorbe_init_uta_tables_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbe_dbg("%s:  Clearing UTA\n", __func__);
  for (UINT32 i = 0; i < kUtaWords; ++i) zorbe_write_reg(hw, ZORBE_UTA(i), 0);
  return ZORBE_SUCCESS;
}

// ---- VLAN filters

int32_t zorbe_clear_vfta_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Both stages of the VLAN filter are cleared together, VFTA with its bit for a VLAN and VLVF
  // with its pools, since zorbe_set_vfta_generic keeps them in step.
  for (UINT32 i = 0; i < hw->mac.vft_size; ++i) zorbe_write_reg(hw, ZORBE_VFTA(i), 0);
  for (UINT32 i = 0; i < kVlvfEntries; ++i) {
    zorbe_write_reg(hw, ZORBE_VLVF(i), 0);
    zorbe_write_reg(hw, ZORBE_VLVFB(2 * i), 0);
    zorbe_write_reg(hw, ZORBE_VLVFB(2 * i + 1), 0);
  }
  return ZORBE_SUCCESS;
}

// Returns the slot that holds the VLAN or else the first empty one, so the result does not tell a
// hit from a free slot. Slot 0 is reserved for VLAN 0, which lets first_empty use 0 for none
// found.
int32_t zorbe_find_vlvf_slot(zorbe_hw* hw, UINT32 vlan) {
  if (vlan == 0) return 0;
  UINT32 first_empty = 0;
  for (UINT32 slot = 1; slot < kVlvfEntries; ++slot) {
    UINT32 bits = zorbe_read_reg(hw, ZORBE_VLVF(slot));
    if (bits == 0) {
      if (first_empty == 0) first_empty = slot;
    } else if ((bits & 0xFFF) == vlan) {
      return static_cast<int32_t>(slot);
    }
  }
  if (first_empty != 0) return static_cast<int32_t>(first_empty);
  zorbe_dbg("%s: No space in VLVF.\n", __func__);
  return ZORBE_ERR_NO_SPACE;
}

// Works out the new VFTA word first but writes it last, because the pool update in between can run
// out of slots or cancel the change. VLAN 100 is bit 4 of word 3.
int32_t zorbe_set_vfta_generic(zorbe_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on) {
  ZORBE_ENTER();
  if (vlan > kMaxVlan) return ZORBE_ERR_PARAM;
  UINT32 reg = ZORBE_VFTA((vlan >> 5) & 0x7F);
  UINT32 bit = 1u << (vlan & 0x1F);
  UINT32 vfta = zorbe_read_reg(hw, reg);
  BOOLEAN changed = FALSE;
  if (vlan_on && (vfta & bit) == 0) {
    vfta |= bit;
    changed = TRUE;
  } else if (!vlan_on && (vfta & bit) != 0) {
    vfta &= ~bit;
    changed = TRUE;
  }
  // Runs even when the VFTA bit already has the wanted state, as the pool may still be new to the
  // VLAN.
  int32_t status = zorbe_set_vlvf_generic(hw, vlan, vind, vlan_on, &changed);
  if (status != ZORBE_SUCCESS) return status;
  if (changed) zorbe_write_reg(hw, reg, vfta);
  return ZORBE_SUCCESS;
}

// Adds or removes one pool in a VLAN's slot. vind must be below 64 so that vind / 32 picks one of
// the slot's two words: pool 40 in slot 3 is bit 8 of VLVFB word 7.
int32_t zorbe_set_vlvf_generic(zorbe_hw* hw, UINT32 vlan, UINT32 vind, BOOLEAN vlan_on, BOOLEAN* vfta_changed) {
  ZORBE_ENTER();
  if (vlan > kMaxVlan) return ZORBE_ERR_PARAM;
  // Without this enable bit no pools are tracked, and the caller's vfta_changed stands.
  if ((zorbe_read_reg(hw, ZORBE_VT_CTL) & kVtCtlEnabled) == 0) return ZORBE_SUCCESS;
  int32_t slot = zorbe_find_vlvf_slot(hw, vlan);
  if (slot < 0) return slot;
  UINT32 pools = ZORBE_VLVFB(2 * static_cast<UINT32>(slot) + vind / 32);
  UINT32 bits = zorbe_read_reg(hw, pools);
  bits = vlan_on ? bits | (1u << (vind % 32)) : bits & ~(1u << (vind % 32));
  zorbe_write_reg(hw, pools, bits);
  // Both words are read, since a pool in the other word keeps the slot alive too.
  UINT32 remaining = zorbe_read_reg(hw, ZORBE_VLVFB(2 * static_cast<UINT32>(slot))) |
                     zorbe_read_reg(hw, ZORBE_VLVFB(2 * static_cast<UINT32>(slot) + 1));
  if (remaining != 0) {
    zorbe_write_reg(hw, ZORBE_VLVF(static_cast<UINT32>(slot)), kVlvfEnabled | vlan);
    // Other pools still use the VLAN: its filter bit stays.
    if (!vlan_on && vfta_changed != nullptr) *vfta_changed = FALSE;
  } else {
    zorbe_write_reg(hw, ZORBE_VLVF(static_cast<UINT32>(slot)), 0);
  }
  return ZORBE_SUCCESS;
}

// The VLAN flags are bits 8 to 15 of a word that serves eight functions: vf 10 is bit 10 of word
// 1.
void zorbe_set_vlan_anti_spoofing(zorbe_hw* hw, BOOLEAN enable, int vf) {
  UINT32 reg = ZORBE_PFVFSPOOF(static_cast<UINT32>(vf) / 8);
  UINT32 bit = 1u << (8 + static_cast<UINT32>(vf) % 8);
  UINT32 spoof = zorbe_read_reg(hw, reg);
  zorbe_write_reg(hw, reg, enable ? spoof | bit : spoof & ~bit);
}

// Covers the numbers below pf: for 20, words 0 and 1 get 0xFF, word 2 gets 0x0F and the rest 0.
// The words are replaced whole, which also clears the VLAN flags, so zorbe_set_vlan_anti_spoofing
// has to come after this call.
void zorbe_set_mac_anti_spoofing(zorbe_hw* hw, BOOLEAN enable, int pf) {
  UINT32 target = static_cast<UINT32>(pf) / 8;
  UINT32 shift = static_cast<UINT32>(pf) % 8;
  UINT32 spoof = enable ? 0xFF : 0;
  for (UINT32 j = 0; j < target; ++j) zorbe_write_reg(hw, ZORBE_PFVFSPOOF(j), spoof);
  zorbe_write_reg(hw, ZORBE_PFVFSPOOF(target), spoof & ((1u << shift) - 1));
  for (UINT32 j = target + 1; j < 8; ++j) zorbe_write_reg(hw, ZORBE_PFVFSPOOF(j), 0);
}

// ---- Flow control

int32_t zorbe_setup_fc(zorbe_hw* hw) {
  // Turns the requested mode into pause bits and advertises them in the place that fits the media
  // type. Registers are read first so that only their pause bits change.
  ZORBE_ENTER();
  zorbe_fc_info& fc = hw->fc;
  if (fc.strict_ieee && fc.requested_mode == zorbe_fc_rx_pause) {
    zorbe_dbg("%s: zorbe_fc_rx_pause not valid in strict IEEE mode\n", __func__);
    return ZORBE_ERR_FC_SETTINGS;
  }
  // Stored back into hw->fc, so that zorbe_negotiate_fc and the fallback in zorbe_fc_autoneg see
  // full instead of the default value.
  if (fc.requested_mode == zorbe_fc_default) fc.requested_mode = zorbe_fc_full;
  zorbe_media_type media = hw->phy.media_type;
  bool backplane = media == zorbe_media_type_backplane;
  bool copper = media == zorbe_media_type_copper;
  UINT32 reg = 0;
  UINT32 reg_bp = 0;
  UINT16 reg_cu = 0;
  if (backplane || media == zorbe_media_type_fiber || media == zorbe_media_type_fiber_fixed) {
    reg = zorbe_read_reg(hw, ZORBE_PCS1GANA);
    reg_bp = zorbe_read_reg(hw, ZORBE_AUTOC);
  } else if (copper) {
    zorbe_read_phy_reg(hw, kPhyAutonegAdvertise, kMdioAutonegDevice, &reg_cu);
  }
  bool sym = false;
  bool asymmetric = false;
  switch (fc.requested_mode) {
    case zorbe_fc_none:
      break;
    case zorbe_fc_tx_pause:
      asymmetric = true;
      break;
    // Receive-only pause has no bit pattern of its own and is advertised like full;
    // zorbe_negotiate_fc later consults requested_mode to tell the two apart.
    case zorbe_fc_rx_pause:
    case zorbe_fc_full:
      sym = asymmetric = true;
      break;
    default:
      zorbe_dbg("%s: Flow control param set incorrectly\n", __func__);
      return ZORBE_ERR_CONFIG;
  }
  reg = (reg & ~(kPcs1gAnaSym | kPcs1gAnaAsm)) | (sym ? kPcs1gAnaSym : 0) | (asymmetric ? kPcs1gAnaAsm : 0);
  if (backplane) reg_bp = (reg_bp & ~(kAutocSym | kAutocAsm)) | (sym ? kAutocSym : 0) | (asymmetric ? kAutocAsm : 0);
  if (copper)
    reg_cu = static_cast<UINT16>((reg_cu & ~(kPhyPauseSym | kPhyPauseAsm)) | (sym ? kPhyPauseSym : 0) |
                                 (asymmetric ? kPhyPauseAsm : 0));
  if (!isQxcOrQxd(hw)) {
    zorbe_write_reg(hw, ZORBE_PCS1GANA, reg);
    UINT32 glctl = zorbe_read_reg(hw, ZORBE_PCS1GLCTL);
    if (fc.strict_ieee) glctl &= ~kPcs1gLinkTimeoutEnable;
    zorbe_write_reg(hw, ZORBE_PCS1GLCTL, glctl);
    zorbe_dbg("%s: Set up FC; PCS1GLCTL = 0x%08X\n", __func__, glctl);
  }
  if (backplane) {
    // The new advertisement takes part only in a fresh negotiation, hence the restart bit in the
    // same write.
    reg_bp |= kAutocRestartAutoneg;
    // Worked out once, so that the release below matches the acquire. If the acquire fails, AUTOC
    // is not written, though the PCS1G registers already are.
    bool locked = autocNeedsResource(hw);
    if (locked && zorbe_acquire_swfw_semaphore(hw, ZORBE_GSSR_MAC_CSR) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
    zorbe_write_reg(hw, ZORBE_AUTOC, reg_bp);
    if (isQxb(hw)) zorbe_reset_pipeline_qxb(hw);
    if (locked) zorbe_release_swfw_semaphore(hw, ZORBE_GSSR_MAC_CSR);
  } else if (copper && zorbe_device_supports_autoneg_fc(hw)) {
    zorbe_write_phy_reg(hw, kPhyAutonegAdvertise, kMdioAutonegDevice, reg_cu);
  }
  zorbe_dbg("%s: Set up FC; ZORBE_AUTOC = 0x%08X\n", __func__, reg_bp);
  return ZORBE_SUCCESS;
}

// Tells whether pause can be negotiated on this link. Fiber can at 1 Gb/s only, and a fiber link
// that is down counts as yes, its speed being unknown; backplane can; copper depends on a
// device-id list.
BOOLEAN zorbe_device_supports_autoneg_fc(zorbe_hw* hw) {
  ZORBE_ENTER();
  bool supported = false;
  switch (hw->phy.media_type) {
    case zorbe_media_type_fiber_fixed:
    case zorbe_media_type_fiber: {
      zorbe_link_speed speed = ZORBE_LINK_SPEED_UNKNOWN;
      BOOLEAN link_up = FALSE;
      zorbe_check_link(hw, &speed, &link_up, FALSE);
      supported = !link_up || speed == ZORBE_LINK_SPEED_1GB_FULL;
      break;
    }
    case zorbe_media_type_backplane:
      supported = true;
      break;
    case zorbe_media_type_copper:
      supported = ZorbeIdIn(ZORBE_COPPER_AUTONEG_FC_DEVICE_IDS, hw->device_id);
      break;
    default:
      break;
  }
  if (!supported) zorbe_dbg("%s: Device %x does not support flow control autoneg", __func__, hw->device_id);
  return supported ? TRUE : FALSE;
}

// Resolves the mode from the bits both sides advertise. If both have the symmetric bit, the result
// is full or receive-only. Ours asymmetric alone against both of theirs gives transmit-only, the
// mirror case gives receive-only, and anything else gives none.
int32_t zorbe_negotiate_fc(zorbe_hw* hw, UINT32 adv_reg, UINT32 lp_reg, UINT32 adv_sym, UINT32 adv_asm,
                           UINT32 lp_sym, UINT32 lp_asm) {
  // A register of 0 is taken as nothing advertised. The error makes zorbe_fc_autoneg use the
  // requested mode, which is not the same as having negotiated none.
  if (adv_reg == 0 || lp_reg == 0) {
    zorbe_dbg("%s: Local or link partner's advertised flow control settings are NULL. Local: %x, link partner: %x\n",
              __func__, adv_reg, lp_reg);
    return ZORBE_ERR_FC_NOT_NEGOTIATED;
  }
  bool ours_sym = (adv_reg & adv_sym) != 0;
  bool ours_asm = (adv_reg & adv_asm) != 0;
  bool theirs_sym = (lp_reg & lp_sym) != 0;
  bool theirs_asm = (lp_reg & lp_asm) != 0;
  zorbe_fc_mode& mode = hw->fc.current_mode;
  if (ours_sym && theirs_sym) {
    if (hw->fc.requested_mode == zorbe_fc_full) {
      mode = zorbe_fc_full;
      zorbe_dbg("%s: Flow Control = FULL.\n", __func__);
    } else {
      // A symmetric match also occurs when only receive pause was requested, so it is narrowed to
      // that here.
      mode = zorbe_fc_rx_pause;
      zorbe_dbg("%s: Flow Control=RX PAUSE frames only\n", __func__);
    }
  } else if (!ours_sym && ours_asm && theirs_sym && theirs_asm) {
    mode = zorbe_fc_tx_pause;
    zorbe_dbg("%s: Flow Control = TX PAUSE frames only.\n", __func__);
  } else if (ours_sym && ours_asm && !theirs_sym && theirs_asm) {
    mode = zorbe_fc_rx_pause;
    zorbe_dbg("%s: Flow Control = RX PAUSE frames only.\n", __func__);
  } else {
    mode = zorbe_fc_none;
    zorbe_dbg("%s: Flow Control = NONE.\n", __func__);
  }
  return ZORBE_SUCCESS;
}

// Sets fc.current_mode for the link as it is now. status starts as not negotiated, so an early
// break leads to the fallback at the end, where the requested mode applies as it stands.
void zorbe_fc_autoneg(zorbe_hw* hw) {
  ZORBE_ENTER();
  int32_t status = ZORBE_ERR_FC_NOT_NEGOTIATED;
  zorbe_link_speed speed = ZORBE_LINK_SPEED_UNKNOWN;
  BOOLEAN link_up = FALSE;
  if (hw->fc.disable_fc_autoneg) {
    zorbe_dbg("%s: Flow control autoneg is disabled", __func__);
  } else if (zorbe_check_link(hw, &speed, &link_up, FALSE), !link_up) {
    zorbe_dbg("%s: The link is down", __func__);
  } else {
    switch (hw->phy.media_type) {
      case zorbe_media_type_fiber_fixed:
      case zorbe_media_type_fiber:
        // At other speeds nothing is negotiated on fiber and the requested mode applies.
        if (speed == ZORBE_LINK_SPEED_1GB_FULL) {
          UINT32 linkstat = zorbe_read_reg(hw, ZORBE_PCS1GLSTA);
          if ((linkstat & kPcs1gAnComplete) == 0 || (linkstat & kPcs1gAnTimedOut) != 0) {
            zorbe_dbg("%s: Auto-Negotiation did not complete or timed out", __func__);
            break;
          }
          status = zorbe_negotiate_fc(hw, zorbe_read_reg(hw, ZORBE_PCS1GANA), zorbe_read_reg(hw, ZORBE_PCS1GANLP),
                                      kPcs1gAnaSym, kPcs1gAnaAsm, kPcs1gAnaSym, kPcs1gAnaAsm);
        }
        break;
      case zorbe_media_type_backplane:
        if ((zorbe_read_reg(hw, ZORBE_LINKS) & kLinksAnComplete) == 0) {
          zorbe_dbg("%s: Auto-Negotiation did not complete", __func__);
          break;
        }
        if (isQxb(hw) && (zorbe_read_reg(hw, ZORBE_LINKS2) & kLinks2AnSupported) == 0) {
          zorbe_dbg("%s: Link partner is not AN enabled", __func__);
          break;
        }
        // The two words have different layouts: symmetric pause is bit 28 in AUTOC and bit 10 in
        // ANLP1.
        status = zorbe_negotiate_fc(hw, zorbe_read_reg(hw, ZORBE_AUTOC), zorbe_read_reg(hw, ZORBE_ANLP1), kAutocSym,
                                    kAutocAsm, kAnlp1Sym, kAnlp1Asm);
        break;
      case zorbe_media_type_copper:
        if (zorbe_device_supports_autoneg_fc(hw)) {
          UINT16 adv = 0;
          UINT16 lp = 0;
          zorbe_read_phy_reg(hw, kPhyAutonegAdvertise, kMdioAutonegDevice, &adv);
          zorbe_read_phy_reg(hw, kPhyAutonegLinkPartner, kMdioAutonegDevice, &lp);
          status = zorbe_negotiate_fc(hw, adv, lp, kPhyPauseSym, kPhyPauseAsm, kPhyPauseSym, kPhyPauseAsm);
        }
        break;
      default:
        break;
    }
  }
  if (status == ZORBE_SUCCESS) {
    hw->fc.fc_was_autonegged = TRUE;
  } else {
    hw->fc.fc_was_autonegged = FALSE;
    hw->fc.current_mode = hw->fc.requested_mode;
  }
}

// Checks the settings, negotiates, then programs mode, water marks and timers. The pause time and
// water marks are checked before the first write, so a bad configuration leaves the registers as
// they were.
int32_t zorbe_fc_enable_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbe_fc_info& fc = hw->fc;
  if (fc.pause_time == 0) return ZORBE_ERR_FC_SETTINGS;
  bool tx_pause = (fc.current_mode & zorbe_fc_tx_pause) != 0;
  for (UINT32 i = 0; i < ZORBE_TRAFFIC_CLASSES; ++i) {
    // A high mark of 0 means no transmit pause for that class and is not checked. Otherwise the
    // low mark must be above 0 and below the high one: 40 and 80 pass, 80 and 80 do not.
    if (tx_pause && fc.high_water[i] != 0 && (fc.low_water[i] == 0 || fc.low_water[i] >= fc.high_water[i])) {
      zorbe_dbg("%s: Invalid water mark configuration\n", __func__);
      return ZORBE_ERR_FC_SETTINGS;
    }
  }
  zorbe_fc_autoneg(hw);
  UINT32 mflcn = zorbe_read_reg(hw, ZORBE_MFLCN) & ~kMflcnClear;
  UINT32 fccfg = zorbe_read_reg(hw, ZORBE_FCCFG) & ~kFccfgClear;
  switch (fc.current_mode) {
    case zorbe_fc_none:
      break;
    case zorbe_fc_rx_pause:
      mflcn |= kMflcnRxPause;
      break;
    case zorbe_fc_tx_pause:
      fccfg |= kFccfgTxPause;
      break;
    case zorbe_fc_full:
      mflcn |= kMflcnRxPause;
      fccfg |= kFccfgTxPause;
      break;
    default:
      zorbe_dbg("%s: Flow control param set incorrectly\n", __func__);
      return ZORBE_ERR_CONFIG;
  }
  zorbe_write_reg(hw, ZORBE_MFLCN, mflcn | kMflcnDiscardPause);
  zorbe_write_reg(hw, ZORBE_FCCFG, fccfg);
  // Worked out again because zorbe_fc_autoneg may have changed current_mode since the first test.
  tx_pause = (fc.current_mode & zorbe_fc_tx_pause) != 0;
  for (UINT32 i = 0; i < ZORBE_TRAFFIC_CLASSES; ++i) {
    UINT32 fcrth = 0;
    if (tx_pause && fc.high_water[i] != 0) {
      // The marks count units of 1024: 80 becomes 0x14000, and with the enable bit 0x80014000.
      zorbe_write_reg(hw, ZORBE_FCRTL(i), (fc.low_water[i] << 10) | kWaterMarkEnable);
      fcrth = (fc.high_water[i] << 10) | kWaterMarkEnable;
    } else {
      zorbe_write_reg(hw, ZORBE_FCRTL(i), 0);
      // Without transmit pause the threshold is 32 below the buffer size and has no enable bit:
      // 0x10000 gives 0xFFE0. RXPBSIZE must therefore be set up earlier, as
      // zorbe_set_rxpba_generic does.
      fcrth = zorbe_read_reg(hw, ZORBE_RXPBSIZE(i)) - 32;
    }
    zorbe_write_reg(hw, ZORBE_FCRTH(i), fcrth);
  }
  // Puts the 16-bit time into both halves of the word: 0x0680 becomes 0x06800680. FCRTV then gets
  // half the time, 0x0340.
  UINT32 pause = fc.pause_time * 0x00010001u;
  for (UINT32 i = 0; i < 4; ++i) zorbe_write_reg(hw, ZORBE_FCTTV(i), pause);
  zorbe_write_reg(hw, ZORBE_FCRTV, fc.pause_time / 2u);
  return ZORBE_SUCCESS;
}

// Unpacks eight 3-bit fields, the lowest first: 0x00FAC688 gives the map 0 to 7 in order.
void zorbe_dcb_get_rtrup2tc_generic(zorbe_hw* hw, UINT8* map) {
  UINT32 reg = zorbe_read_reg(hw, ZORBE_RTRUP2TC);
  for (UINT32 i = 0; i < 8; ++i) map[i] = static_cast<UINT8>((reg >> (3 * i)) & 0x7);
}

// ---- Packet buffers

void zorbe_set_rxpba_generic(zorbe_hw* hw, int num_pb, UINT32 headroom, int strategy) {
  // A num_pb of 0 or less counts as one buffer, which keeps the divisions below defined. headroom
  // must not exceed rx_pb_size, as the subtraction is unsigned.
  UINT32 buffers = num_pb > 0 ? static_cast<UINT32>(num_pb) : 1;
  UINT32 size = hw->mac.rx_pb_size - headroom;
  UINT32 i = 0;
  switch (strategy) {
    case 1: {  // weighted: the first half of the buffers get more
      // A buffer of the first half gets five quarters of the average. With size 512 and 8 buffers,
      // large is 80, four of them take 320, and the next case shares out the other 192 as 48 each.
      UINT32 large = size * 5 / (buffers * 4);
      size -= large * (buffers / 2);
      for (; i < buffers / 2; ++i) zorbe_write_reg(hw, ZORBE_RXPBSIZE(i), large << 10);
      [[fallthrough]];
    }
    case 0: {  // equal shares of what is left
      // i is 0 for equal shares and buffers / 2 after the fall-through, so the divisor is the
      // number of buffers still without a size.
      UINT32 share = size / (buffers - i);
      for (; i < buffers; ++i) zorbe_write_reg(hw, ZORBE_RXPBSIZE(i), share << 10);
      break;
    }
    // Another strategy leaves the receive sizes of the buffers in use alone; the transmit side is
    // set up all the same.
    default:
      break;
  }
  UINT32 tx_size = kTxPbTotal / buffers;
  // With 8 buffers tx_size is 20480, or 20 units of 1024, and the threshold is 10.
  UINT32 tx_thresh = (tx_size >> 10) - 10;
  for (i = 0; i < buffers; ++i) {
    zorbe_write_reg(hw, ZORBE_TXPBSIZE(i), tx_size);
    zorbe_write_reg(hw, ZORBE_TXPBTHRESH(i), tx_thresh);
  }
  for (; i < ZORBE_PACKET_BUFFERS; ++i) {
    zorbe_write_reg(hw, ZORBE_RXPBSIZE(i), 0);
    zorbe_write_reg(hw, ZORBE_TXPBSIZE(i), 0);
    zorbe_write_reg(hw, ZORBE_TXPBTHRESH(i), 0);
  }
}

// ---- Link check and LEDs

int32_t zorbe_check_mac_link_generic(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* link_up,
                                     BOOLEAN link_up_wait_to_complete) {
  ZORBE_ENTER();
  UINT32 first = zorbe_read_reg(hw, ZORBE_LINKS);
  // The second reading is the one that counts; the first serves only for the log line.
  UINT32 links = zorbe_read_reg(hw, ZORBE_LINKS);
  if (first != links) zorbe_dbg("%s: LINKS changed from %08X to %08X\n", __func__, first, links);
  if (link_up_wait_to_complete) {
    *link_up = FALSE;
    for (UINT32 i = 0; i < kLinkWaitRounds; ++i) {
      if (links & kLinksUp) {
        *link_up = TRUE;
        break;
      }
      zorbe_msec_delay(kLinkWaitMs);
      links = zorbe_read_reg(hw, ZORBE_LINKS);
    }
  } else {
    *link_up = (links & kLinksUp) != 0 ? TRUE : FALSE;
  }
  // Bits 28 and 29 are decoded whether or not the link is up, so *speed is to be read together
  // with *link_up.
  switch ((links >> 28) & 0x3) {
    case 3:
      *speed = ZORBE_LINK_SPEED_10GB_FULL;
      break;
    case 2:
      *speed = ZORBE_LINK_SPEED_1GB_FULL;
      break;
    case 1:
      *speed = ZORBE_LINK_SPEED_100_FULL;
      break;
    default:
      *speed = ZORBE_LINK_SPEED_UNKNOWN;
      break;
  }
  return ZORBE_SUCCESS;
}

int32_t zorbe_led_on_generic(zorbe_hw* hw, UINT32 index) {
  ZORBE_ENTER();
  writeLed(hw, index, kLedOn);
  return ZORBE_SUCCESS;
}

int32_t zorbe_led_off_generic(zorbe_hw* hw, UINT32 index) {
  ZORBE_ENTER();
  writeLed(hw, index, kLedOff);
  return ZORBE_SUCCESS;
}

// Empties the LED's mode field and sets its blink flag. A link forced up here stays forced until
// zorbe_blink_led_stop_generic takes it back.
int32_t zorbe_blink_led_start_generic(zorbe_hw* hw, UINT32 index) {
  ZORBE_ENTER();
  UINT32 autoc = zorbe_read_reg(hw, ZORBE_AUTOC);
  UINT32 led = zorbe_read_reg(hw, ZORBE_LEDCTL);
  zorbe_link_speed speed = ZORBE_LINK_SPEED_UNKNOWN;
  BOOLEAN link_up = FALSE;
  zorbe_check_link(hw, &speed, &link_up, FALSE);
  if (!link_up) {
    // Blinking needs a link: force it up for the time being.
    bool locked = autocNeedsResource(hw);
    if (locked && zorbe_acquire_swfw_semaphore(hw, ZORBE_GSSR_MAC_CSR) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
    zorbe_write_reg(hw, ZORBE_AUTOC, autoc | kAutocRestartAutoneg | kAutocForceLinkUp);
    if (locked) zorbe_release_swfw_semaphore(hw, ZORBE_GSSR_MAC_CSR);
    zorbe_write_flush(hw);
    zorbe_msec_delay(10);
  }
  led &= ~(kLedMode << ledShift(index));
  led |= kLedBlink << ledShift(index);
  zorbe_write_reg(hw, ZORBE_LEDCTL, led);
  zorbe_write_flush(hw);
  return ZORBE_SUCCESS;
}

// Does not ask whether the start had forced the link: AUTOC is rewritten and negotiation restarted
// in either case. If the resource cannot be had, the LED goes on blinking.
int32_t zorbe_blink_led_stop_generic(zorbe_hw* hw, UINT32 index) {
  ZORBE_ENTER();
  UINT32 autoc = zorbe_read_reg(hw, ZORBE_AUTOC);
  UINT32 led = zorbe_read_reg(hw, ZORBE_LEDCTL);
  bool locked = autocNeedsResource(hw);
  if (locked && zorbe_acquire_swfw_semaphore(hw, ZORBE_GSSR_MAC_CSR) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
  zorbe_write_reg(hw, ZORBE_AUTOC, (autoc & ~kAutocForceLinkUp) | kAutocRestartAutoneg);
  if (isQxb(hw)) zorbe_reset_pipeline_qxb(hw);
  if (locked) zorbe_release_swfw_semaphore(hw, ZORBE_GSSR_MAC_CSR);
  // Mode and blink flag are cleared together, 0x8F in the LED's byte, before the link-activity
  // mode goes in.
  led &= ~((kLedMode | kLedBlink) << ledShift(index));
  led |= kLedLinkActivity << ledShift(index);
  zorbe_write_reg(hw, ZORBE_LEDCTL, led);
  zorbe_write_flush(hw);
  return ZORBE_SUCCESS;
}

// ---- Storage MAC, FCoE and capability words

int32_t zorbe_get_san_mac_addr_offset(zorbe_hw* hw, UINT16* san_mac_offset) {
  int32_t status = zorbe_read_eeprom(hw, kNvmSanBlock, san_mac_offset);
  if (status != ZORBE_SUCCESS) zorbe_dbg("%s: eeprom at offset %d failed", __func__, kNvmSanBlock);
  return status;
}

namespace {

// The storage address block of this function: the block, three words on for function 1.
bool sanAddressWords(zorbe_hw* hw, UINT16* offset) {
  // The pointer is checked before the port step, since 0xFFFF plus 3 would wrap to 2 and pass for
  // a valid one.
  if (zorbe_get_san_mac_addr_offset(hw, offset) != ZORBE_SUCCESS || !validPointer(*offset)) return false;
  // Refreshes bus.func, on which the next line depends.
  if (hw->mac.ops.set_lan_id != nullptr) hw->mac.ops.set_lan_id(hw);
  if (hw->bus.func == 1) *offset = static_cast<UINT16>(*offset + kSanPortOffset);
  return true;
}

}  // namespace

// Returns success in each case; an address of all ones is the sign that there is none. A failure
// at a later word also overwrites the bytes already stored, so the caller gets no mixed address.
int32_t zorbe_get_san_mac_addr_generic(zorbe_hw* hw, UINT8* san_mac_addr) {
  ZORBE_ENTER();
  UINT16 offset = 0;
  if (sanAddressWords(hw, &offset)) {
    bool read = true;
    for (UINT32 i = 0; i < 3 && read; ++i) {
      UINT16 word = 0;
      UINT16 at = static_cast<UINT16>(offset + i);
      if (zorbe_read_eeprom(hw, at, &word) != ZORBE_SUCCESS) {
        zorbe_dbg("%s: eeprom read at offset %d failed", __func__, at);
        read = false;
        break;
      }
      // The low byte comes first: the word 0x0201 gives the bytes 1 and 2.
      san_mac_addr[i * 2] = static_cast<UINT8>(word);
      san_mac_addr[i * 2 + 1] = static_cast<UINT8>(word >> 8);
    }
    if (read) return ZORBE_SUCCESS;
  }
  // No block, or one that cannot be read: the address is all ones.
  std::memset(san_mac_addr, 0xFF, 6);
  return ZORBE_SUCCESS;
}

int32_t zorbe_set_san_mac_addr_generic(zorbe_hw* hw, UINT8* san_mac_addr) {
  ZORBE_ENTER();
  UINT16 offset = 0;
  if (!sanAddressWords(hw, &offset)) return ZORBE_ERR_NO_SAN_ADDR_BLOCK;
  // A word the NVM refuses ends the write: the address was not set.
  for (UINT32 i = 0; i < 3; ++i) {
    UINT16 word = static_cast<UINT16>(san_mac_addr[i * 2] | san_mac_addr[i * 2 + 1] << 8);
    if (int32_t status = zorbe_write_eeprom(hw, static_cast<UINT16>(offset + i), word); status != ZORBE_SUCCESS)
      return status;
  }
  return ZORBE_SUCCESS;
}

// Returns success in each case and marks a prefix that could not be had with 0xFFFF. The two are
// read independently, so one can be present without the other.
int32_t zorbe_get_wwn_prefix_generic(zorbe_hw* hw, UINT16* wwnn_prefix, UINT16* wwpn_prefix) {
  ZORBE_ENTER();
  *wwnn_prefix = 0xFFFF;
  *wwpn_prefix = 0xFFFF;
  UINT16 block = 0;
  if (zorbe_read_eeprom(hw, kNvmAltSanBlock, &block) != ZORBE_SUCCESS) {
    zorbe_dbg("%s: eeprom read at offset %d failed", __func__, kNvmAltSanBlock);
    return ZORBE_SUCCESS;
  }
  if (!validPointer(block)) return ZORBE_SUCCESS;
  UINT16 flags = 0;
  if (zorbe_read_eeprom(hw, block, &flags) != ZORBE_SUCCESS) {
    zorbe_dbg("%s: eeprom read at offset %d failed", __func__, block);
    return ZORBE_SUCCESS;
  }
  if ((flags & 0x1) == 0) return ZORBE_SUCCESS;
  UINT16 word = 0;
  UINT16 at = static_cast<UINT16>(block + kWwnnOffset);
  if (zorbe_read_eeprom(hw, at, &word) == ZORBE_SUCCESS)
    *wwnn_prefix = word;
  else
    zorbe_dbg("%s: eeprom read at offset %d failed", __func__, at);
  at = static_cast<UINT16>(block + kWwpnOffset);
  if (zorbe_read_eeprom(hw, at, &word) == ZORBE_SUCCESS)
    *wwpn_prefix = word;
  else
    zorbe_dbg("%s: eeprom read at offset %d failed", __func__, at);
  return ZORBE_SUCCESS;
}

// Gives 1 or 0 for the boot flag and 0xFFFF when there is nothing to read it from. Unlike the
// prefix reader it returns a failed NVM read as its status, with *bs still 0xFFFF.
int32_t zorbe_get_fcoe_boot_status_generic(zorbe_hw* hw, UINT16* bs) {
  ZORBE_ENTER();
  *bs = kFcoeBootUnavailable;
  UINT16 caps = 0;
  int32_t status = zorbe_read_eeprom(hw, kNvmFcoeCaps, &caps);
  if (status != ZORBE_SUCCESS) return status;
  if ((caps & kFcoePresent) == 0) return ZORBE_SUCCESS;
  UINT16 block = 0;
  status = zorbe_read_eeprom(hw, kNvmIscsiFcoeBlock, &block);
  if (status != ZORBE_SUCCESS) return status;
  if (!validPointer(block)) return ZORBE_SUCCESS;
  UINT16 flags = 0;
  status = zorbe_read_eeprom(hw, block, &flags);
  if (status != ZORBE_SUCCESS) return status;
  *bs = (flags & 0x1) != 0 ? 1 : 0;
  return ZORBE_SUCCESS;
}

int32_t zorbe_get_device_caps_generic(zorbe_hw* hw, UINT16* device_caps) {
  ZORBE_ENTER();
  // The read's status is not passed on, so the success returned below says nothing about
  // device_caps.
  zorbe_read_eeprom(hw, kNvmDeviceCaps, device_caps);
  return ZORBE_SUCCESS;
}

// ---- Security path and receive DMA

int32_t zorbe_disable_sec_rx_path_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbe_write_reg(hw, ZORBE_SECRXCTRL, zorbe_read_reg(hw, ZORBE_SECRXCTRL) | kSecRxDisable);
  // Waits up to 40 ms for the ready bit. A time-out is only logged, so success does not prove that
  // the path is idle.
  for (UINT32 i = 0; i < kSecRxPolls; ++i) {
    if (zorbe_read_reg(hw, ZORBE_SECRXSTAT) & kSecRxReady) return ZORBE_SUCCESS;
    zorbe_msec_delay(1);
  }
  zorbe_dbg("%s: Rx unit being enabled before security path fully disabled.  Continuing with init.\n", __func__);
  return ZORBE_SUCCESS;
}

// Clears the disable bit and flushes the write; it does not wait for a status as the disable does.
int32_t zorbe_enable_sec_rx_path_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbe_write_reg(hw, ZORBE_SECRXCTRL, zorbe_read_reg(hw, ZORBE_SECRXCTRL) & ~kSecRxDisable);
  zorbe_write_flush(hw);
  return ZORBE_SUCCESS;
}

// regval replaces the whole RXCTRL word, so it must carry all the bits wanted.
// zorbe_stop_adapter_generic writes 0 to the same register.
int32_t zorbe_enable_rx_dma_generic(zorbe_hw* hw, UINT32 regval) {
  ZORBE_ENTER();
  zorbe_write_reg(hw, ZORBE_RXCTRL, regval);
  return ZORBE_SUCCESS;
}
