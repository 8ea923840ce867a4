// The generic PHY, MDIO, I2C and module routines of the zorbe layer.
#include "oxl/adapters/module3/zorbe/zorbe_phy.h"

#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"

namespace {

// MSCA: register 15:0, MMD 20:16, port 25:21, op code 27:26, command bit 30.
struct MscaCommand {
  // The frame packs these fields side by side, so each value has to stay inside its width.
  // Register 0x2 of device 1 at port 3 gives 0x2 | 0x10000 | 0x600000 = 0x00610002; the address
  // cycle then goes out as 0x40610002 and the read as 0x4C610002.
  static constexpr UINT32 kDeviceShift = 16;
  static constexpr UINT32 kPortShift = 21;
  static constexpr UINT32 kAddressCycle = 0x40000000;
  static constexpr UINT32 kWriteCycle = 0x44000000;
  static constexpr UINT32 kReadCycle = 0x4C000000;
  // The same bit as the command bit in the three cycle words: writing it starts a cycle, and
  // reading it back as clear means the cycle is over.
  static constexpr UINT32 kBusy = 0x40000000;
  static constexpr UINT32 kMaxDevice = 31;
  static constexpr UINT32 kMaxRegister = 0xFFFF;
  static constexpr UINT32 frame(UINT32 reg, UINT32 device, UINT32 port) {
    // The port is masked to five bits here, while register and device are taken as they come; the
    // callers check those two with mdioArgumentsFit first.
    return reg | device << kDeviceShift | (port & 0x1F) << kPortShift;
  }
};
// 100 polls 10 µs apart give one MDIO cycle about 1 ms, and a register access of two cycles about
// 2 ms at the longest, besides the register reads themselves.
constexpr UINT32 kMdioPolls = 100;
constexpr UINT32 kMdioPollUs = 10;

// I2CCTL lines.
constexpr UINT32 kI2cClkIn = 0x1;
// Each bus line has an output bit that the host drives and an input bit that shows the real level.
// They can differ, because a slave may hold either line low while the host lets it go.
constexpr UINT32 kI2cClkOut = 0x2;
constexpr UINT32 kI2cDataIn = 0x4;
constexpr UINT32 kI2cDataOut = 0x8;
// One poll takes at least 1 µs.
constexpr UINT32 kI2cClockStretchPolls = 500;

// PHY registers.
constexpr UINT32 kPhyIdHigh = 0x2;
constexpr UINT32 kPhyIdLow = 0x3;
constexpr UINT32 kPhySpeedAbility = 0x4;
constexpr UINT16 kPhySpeed10G = 0x0001;
constexpr UINT16 kPhySpeed1G = 0x0010;
constexpr UINT16 kPhySpeed100M = 0x0020;
constexpr UINT32 kPhyControl = 0x0;
constexpr UINT16 kPhyControlReset = 0x8000;
constexpr UINT16 kAnRestart = 0x0200;
constexpr UINT32 kAnStatus = 0x1;
constexpr UINT16 kAnComplete = 0x0020;
constexpr UINT32 kAnAdvertisement = 0x10;
constexpr UINT16 kAn100Full = 0x0100;
constexpr UINT16 kAn100Half = 0x0080;
constexpr UINT32 kAn10GControl = 0x20;
constexpr UINT16 kAn10GAdvertise = 0x1000;
constexpr UINT32 kAn1GVendor = 0xC400;
constexpr UINT16 kAn1GVendorAdvertise = 0x8000;
constexpr UINT32 kAn1GTnx = 0x17;
constexpr UINT16 kAn1GTnxAdvertise = 0x4000;
constexpr UINT32 kTnVendorStatus = 0x1;
constexpr UINT16 kTnLinkUp = 0x0008;
constexpr UINT16 kTnLink1G = 0x0010;
constexpr UINT32 kTnOvertempRegister = 0x9005;
constexpr UINT16 kTnOvertemp = 0x0008;
constexpr UINT32 kFirmwareVersionGeneric = 0x20;
constexpr UINT32 kFirmwareVersionTnx = 0xB;

constexpr UINT32 kStatusLanId1 = 0x4;
// The semaphore bit of each port's PHY; phyMask chooses between them.
constexpr UINT16 kGssrPhy0 = 0x0002;
constexpr UINT16 kGssrPhy1 = 0x0004;
constexpr UINT16 kDeviceCapsAllowAnySfp = 0x1;

// nl script words: type in bits 15:12, value in 11:0.
constexpr UINT16 kScriptTypeShift = 12;
// Word 0x1003 splits into type 1 and value 3, a data block of three words; 0x000A is type 0 and
// value 10, a delay of 10 ms.
constexpr UINT16 kScriptValueMask = 0x0FFF;
constexpr UINT16 kScriptDelay = 0x0;
constexpr UINT16 kScriptData = 0x1;
constexpr UINT16 kScriptControl = 0xF;
// With type 0xF in front, the end of a script reads 0xFFFF in the NVM and the start marker 0xF000.
constexpr UINT16 kScriptEol = 0x0FFF;
constexpr UINT16 kScriptSol = 0x0000;
// 100 polls with 10 ms between them: about one second for the reset bit to clear.
constexpr UINT32 kNlResetPolls = 100;
constexpr UINT32 kNlResetPollMs = 10;

// The port is read from STATUS on each call, so the routines that lock keep the result in a local
// and release the very mask they acquired.
UINT16 phyMask(zorbe_hw* hw) { return (zorbe_read_reg(hw, ZORBE_STATUS) & kStatusLanId1) ? kGssrPhy1 : kGssrPhy0; }

// In the NVM both 0 and the erased value 0xFFFF mean that there is nothing to point to.
constexpr bool validPointer(UINT16 word) { return word != 0 && word != 0xFFFF; }

// One MSCA cycle: false when the command bit never clears.
bool runMdioCycle(zorbe_hw* hw, UINT32 command) {
  zorbe_write_reg(hw, ZORBE_MSCA, command);
  for (UINT32 i = 0; i < kMdioPolls; ++i) {
    // The wait comes before the first look, so even a cycle that ends at once costs 10 µs.
    zorbe_usec_delay(kMdioPollUs);
    if ((zorbe_read_reg(hw, ZORBE_MSCA) & MscaCommand::kBusy) == 0) return true;
  }
  return false;
}

// A device or register that does not fit its field would spill into the
// port and op-code bits, so that a read could go out as a write.
bool mdioArgumentsFit(UINT32 reg_addr, UINT32 device_type) {
  return device_type <= MscaCommand::kMaxDevice && reg_addr <= MscaCommand::kMaxRegister;
}

// Runs `access` with this port's PHY semaphore held and gives back its status. The semaphore is
// released on success and failure alike. `access` is not called at all when the semaphore can't be
// had, so an output it would fill stays as the caller left it. It must not take the same semaphore
// itself, which is why the locked routines wrap the plain _mdi ones.
template <typename Access>
int32_t underPhySemaphore(zorbe_hw* hw, Access access) {
  UINT16 mask = phyMask(hw);
  if (zorbe_acquire_swfw_semaphore(hw, mask) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
  int32_t status = access();
  zorbe_release_swfw_semaphore(hw, mask);
  return status;
}

// A PHY register through the PHY's operation: its status, or "not implemented" without one.
int32_t readPhyStatus(zorbe_hw* hw, UINT32 reg, UINT32 device, UINT16* value) {
  return hw->phy.ops.read_reg != nullptr ? hw->phy.ops.read_reg(hw, reg, device, value) : ZORBE_NOT_IMPLEMENTED;
}

// The write side of readPhyStatus, for callers such as the generic reset that must know whether
// the write went out.
int32_t writePhyStatus(zorbe_hw* hw, UINT32 reg, UINT32 device, UINT16 value) {
  return hw->phy.ops.write_reg != nullptr ? hw->phy.ops.write_reg(hw, reg, device, value) : ZORBE_NOT_IMPLEMENTED;
}

// The same where a failed access reads as 0 and a failed write is not told.
UINT16 readPhy(zorbe_hw* hw, UINT32 reg, UINT32 device) {
  // Preset to 0 so that the caller gets a defined value when no read operation is installed.
  UINT16 value = 0;
  readPhyStatus(hw, reg, device, &value);
  return value;
}

void writePhy(zorbe_hw* hw, UINT32 reg, UINT32 device, UINT16 value) { writePhyStatus(hw, reg, device, value); }

// One NVM word of a walk that must stay inside the NVM: -3 when the offset
// lies past its end or the read fails.
int32_t readWalkWord(zorbe_hw* hw, const char* caller, UINT32 offset, UINT16* word) {
  // The bound is tested before the cast to 16 bits; otherwise offset 0x10000 would be cut to 0 and
  // read the NVM's first word. word_size has to be filled in by then, which
  // zorbe_get_sfp_init_sequence_offsets sees to before its walk.
  if (offset >= hw->eeprom.word_size || zorbe_read_eeprom(hw, static_cast<UINT16>(offset), word) != ZORBE_SUCCESS) {
    zorbe_dbg("%s: eeprom read at offset %d failed", caller, offset);
    return ZORBE_ERR_PHY;
  }
  return ZORBE_SUCCESS;
}

// The copper autonegotiation set-up of both PHY kinds.
struct OneGigRegister {
  // The register that carries the 1 Gbit/s advertisement; it is the main difference between the
  // two PHY kinds.
  UINT32 reg;
  UINT16 advertise;
  // The bits cleared in the 100 Mbit/s register before full duplex is set again. The generic kind
  // also clears half duplex, the tnx kind leaves that bit alone.
  UINT16 hundredClear;
  // A format string with exactly one %s, filled with `caller` when the wait runs out.
  const char* timeout;
  const char* caller;
};

// Writes the advertisement for each speed the PHY is able to do, restarts autonegotiation and
// waits briefly for it to complete. What is advertised comes from phy.autoneg_advertised, so that
// field must be set beforehand. A speed the PHY lacks has its register left untouched, even when
// it was asked for.
int32_t setupCopperLink(zorbe_hw* hw, const OneGigRegister& kind) {
  zorbe_link_speed speed = 0;
  BOOLEAN autoneg = FALSE;
  // A failed ability read leaves `speed` at 0: the three steps below are then skipped, but
  // autonegotiation is still restarted.
  zorbe_get_copper_link_capabilities_generic(hw, &speed, &autoneg);
  const zorbe_link_speed advertised = hw->phy.autoneg_advertised;
  // Read, clear, perhaps set, write back, so that the register's other bits survive. With 0x01E1
  // in the 100 Mbit/s register and the generic clear mask 0x0180, the value becomes 0x0061, and
  // 0x0161 when the speed is wanted.
  auto advertise = [&](UINT32 reg, UINT16 clear, UINT16 set, bool on) {
    UINT16 value = readPhy(hw, reg, ZORBE_MDIO_AUTO_NEG_DEV_TYPE);
    value = static_cast<UINT16>(value & ~clear);
    if (on) value |= set;
    writePhy(hw, reg, ZORBE_MDIO_AUTO_NEG_DEV_TYPE, value);
  };
  // The PHY's ability decides whether the register is written, the wanted set decides whether the
  // bit ends up on. An able but unwanted speed is thus actively withdrawn instead of keeping an
  // earlier advertisement.
  if (speed & ZORBE_LINK_SPEED_10GB_FULL)
    advertise(kAn10GControl, kAn10GAdvertise, kAn10GAdvertise, (advertised & ZORBE_LINK_SPEED_10GB_FULL) != 0);
  if (speed & ZORBE_LINK_SPEED_1GB_FULL)
    advertise(kind.reg, kind.advertise, kind.advertise, (advertised & ZORBE_LINK_SPEED_1GB_FULL) != 0);
  if (speed & ZORBE_LINK_SPEED_100_FULL)
    advertise(kAnAdvertisement, kind.hundredClear, kAn100Full, (advertised & ZORBE_LINK_SPEED_100_FULL) != 0);
  // The restart comes last, as the link partner is to see the advertisements just written.
  UINT16 control = readPhy(hw, kPhyControl, ZORBE_MDIO_AUTO_NEG_DEV_TYPE);
  writePhy(hw, kPhyControl, ZORBE_MDIO_AUTO_NEG_DEV_TYPE, control | kAnRestart);
  // Ten looks 10 µs apart, so about 100 µs plus the time of the register reads.
  for (UINT32 i = 0; i < 10; ++i) {
    zorbe_usec_delay(10);
    UINT16 status = 0;
    int32_t result = hw->phy.ops.read_reg != nullptr
                         ? hw->phy.ops.read_reg(hw, kAnStatus, ZORBE_MDIO_AUTO_NEG_DEV_TYPE, &status)
                         : ZORBE_NOT_IMPLEMENTED;
    // The complete bit ends the wait, and the status of the read that showed it is the result.
    if (status & kAnComplete) return result;
  }
  zorbe_dbg(kind.timeout, kind.caller);
  return ZORBE_ERR_LINK_SETUP;
}

}  // namespace

// ---- MDIO

namespace {

// The address cycle, then the data cycle `op`; each message names the
// cycle that did not complete.
int32_t mdioCycles(zorbe_hw* hw, UINT32 frame, UINT32 op, const char* caller, const char* addressLate,
                   const char* dataLate) {
  // The address cycle latches the register number in the PHY, and the data cycle then acts on that
  // register. If the first one hangs, the second must not be sent, since it would hit whatever
  // register was latched before.
  if (!runMdioCycle(hw, frame | MscaCommand::kAddressCycle)) {
    zorbe_dbg(addressLate, caller);
    return ZORBE_ERR_PHY;
  }
  if (!runMdioCycle(hw, frame | op)) {
    zorbe_dbg(dataLate, caller);
    return ZORBE_ERR_PHY;
  }
  return ZORBE_SUCCESS;
}

}  // namespace

// Does not lock: the caller holds the PHY semaphore, as zorbe_write_phy_reg_generic does. An
// argument too large for its field is refused before any register is touched.
int32_t zorbe_write_phy_reg_mdi(zorbe_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data) {
  ZORBE_ENTER();
  if (!mdioArgumentsFit(reg_addr, device_type)) return ZORBE_ERR_PARAM;
  // The data has to be in place before the write cycle starts, because the MAC sends it from this
  // register.
  zorbe_write_reg(hw, ZORBE_MSRWD, phy_data);
  return mdioCycles(hw, MscaCommand::frame(reg_addr, device_type, hw->phy.addr), MscaCommand::kWriteCycle, __func__,
                    "%s: PHY address cmd didn't complete\n", "%s: PHY write cmd didn't complete\n");
}

// The lock-free read, for callers that already hold the PHY semaphore. `phy_data` is written only
// on success, so a caller that ignores the status should preset it.
int32_t zorbe_read_phy_reg_mdi(zorbe_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data) {
  ZORBE_ENTER();
  if (!mdioArgumentsFit(reg_addr, device_type)) return ZORBE_ERR_PARAM;
  int32_t status =
      mdioCycles(hw, MscaCommand::frame(reg_addr, device_type, hw->phy.addr), MscaCommand::kReadCycle, __func__,
                 "%s: PHY address command did not complete.\n", "%s: PHY read command didn't complete\n");
  // MSRWD carries write data in its low half and read data in its high half: 0x12340000 yields
  // 0x1234.
  if (status == ZORBE_SUCCESS) *phy_data = static_cast<UINT16>(zorbe_read_reg(hw, ZORBE_MSRWD) >> 16);
  return status;
}

// The semaphore covers both MDIO cycles, so no other holder can latch a different register between
// the address and the read.
int32_t zorbe_read_phy_reg_generic(zorbe_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16* phy_data) {
  ZORBE_ENTER();
  return underPhySemaphore(hw, [&] { return zorbe_read_phy_reg_mdi(hw, reg_addr, device_type, phy_data); });
}

int32_t zorbe_write_phy_reg_generic(zorbe_hw* hw, UINT32 reg_addr, UINT32 device_type, UINT16 phy_data) {
  ZORBE_ENTER();
  return underPhySemaphore(hw, [&] { return zorbe_write_phy_reg_mdi(hw, reg_addr, device_type, phy_data); });
}

// ---- Discovery

BOOLEAN zorbe_validate_phy_addr(zorbe_hw* hw, UINT32 phy_addr) {
  ZORBE_ENTER();
  // The address is stored before the probe because the register access takes its port from
  // phy.addr. It stays there afterwards, also when nobody answers, so a caller that probes several
  // addresses has to put the right one back.
  hw->phy.addr = phy_addr;
  UINT16 id = readPhy(hw, kPhyIdHigh, ZORBE_MDIO_PMA_PMD_DEV_TYPE);
  // An identifier half of all ones or all zeros counts as no PHY at this address.
  return id != 0 && id != 0xFFFF ? TRUE : FALSE;
}

// Reads the two identifier registers and splits them into phy.id and phy.revision. phy.addr must
// already point at the PHY.
int32_t zorbe_get_phy_id(zorbe_hw* hw) {
  ZORBE_ENTER();
  UINT16 high = 0;
  UINT16 low = 0;
  // The slot itself: the dispatcher would identify again while phy.id is 0.
  if (hw->phy.ops.read_reg == nullptr) return ZORBE_NOT_IMPLEMENTED;
  int32_t status = hw->phy.ops.read_reg(hw, kPhyIdHigh, ZORBE_MDIO_PMA_PMD_DEV_TYPE, &high);
  if (status != ZORBE_SUCCESS) return status;
  // Stored before the second read, so a failure there leaves the upper half in phy.id along with
  // the error status.
  hw->phy.id = static_cast<UINT32>(high) << 16;
  status = hw->phy.ops.read_reg(hw, kPhyIdLow, ZORBE_MDIO_PMA_PMD_DEV_TYPE, &low);
  // The lowest four bits are the revision and stay out of the id, so that one id matches all
  // revisions. High 0x1234 and low 0x5678 give id 0x12345670 and revision 8.
  hw->phy.id |= low & 0xFFF0u;
  hw->phy.revision = low & 0xFu;
  return status;
}

// Expects an id with its revision bits cleared, as zorbe_get_phy_id stores it. An id that is not
// listed comes back as unknown, which the caller refines.
zorbe_phy_type zorbe_get_phy_type_from_id(UINT32 phy_id) {
  ZORBE_ENTER();
  zorbe_phy_type type = zorbe_phy_unknown;
  switch (phy_id) {
    case ZORBE_QT_PHY_ID:
      type = zorbe_phy_qt;
      break;
    case ZORBE_TN_PHY_ID:
      type = zorbe_phy_tn;
      break;
    case ZORBE_AQ_PHY_ID_1:
    case ZORBE_AQ_PHY_ID_2:
      type = zorbe_phy_aq;
      break;
    case ZORBE_NL_PHY_ID:
      type = zorbe_phy_nl;
      break;
    default:
      break;
  }
  zorbe_dbg("%s: phy type found is %d\n", __func__, type);
  return type;
}

// Finds the PHY by trying all 32 MDIO addresses in rising order and takes the first that answers.
// On success phy.addr, id, revision and type are set.
int32_t zorbe_identify_phy_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  // A known type ends the search at once and keeps the stored address; to force a new scan,
  // phy.type must first be set back to unknown.
  if (hw->phy.type != zorbe_phy_unknown) return ZORBE_SUCCESS;
  for (UINT32 addr = 0; addr < 32; ++addr) {
    if (!zorbe_validate_phy_addr(hw, addr)) continue;
    hw->phy.addr = addr;
    zorbe_get_phy_id(hw);
    hw->phy.type = zorbe_get_phy_type_from_id(hw->phy.id);
    // For an id that is not in the list, the extended abilities decide: a PHY able to do 10GBASE-T
    // or 1000BASE-T is treated as copper, another one as generic. The type is therefore no longer
    // unknown after a successful scan.
    if (hw->phy.type == zorbe_phy_unknown) {
      UINT16 ability = readPhy(hw, ZORBE_MDIO_PHY_EXT_ABILITY, ZORBE_MDIO_PMA_PMD_DEV_TYPE);
      hw->phy.type = (ability & (ZORBE_MDIO_PHY_10GBASET_ABILITY | ZORBE_MDIO_PHY_1000BASET_ABILITY))
                         ? zorbe_phy_cu_unknown
                         : zorbe_phy_generic;
    }
    return ZORBE_SUCCESS;
  }
  // The probes left 31 in phy.addr; it goes back to 0 when none of them answered.
  hw->phy.addr = 0;
  zorbe_dbg("%s: Could not identify valid PHY address", __func__);
  return ZORBE_ERR_PHY_ADDR;
}

// ---- Resets

int32_t zorbe_reset_phy_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  // The type is needed for the decision below, so a PHY not yet identified is searched for first,
  // and a failed search ends the reset.
  if (hw->phy.type == zorbe_phy_unknown) {
    if (int32_t status = zorbe_identify_phy_generic(hw); status != ZORBE_SUCCESS) return status;
  }
  // Without a PHY there is nothing to reset, and that counts as success.
  if (hw->phy.type == zorbe_phy_none) return ZORBE_SUCCESS;
  // An overheated PHY is left alone unless reset_if_overtemp is set. The caller sees success, so a
  // result of 0 does not prove that a reset took place.
  if (!hw->phy.reset_if_overtemp && hw->phy.ops.check_overtemp != nullptr &&
      hw->phy.ops.check_overtemp(hw) == ZORBE_ERR_OVERTEMP)
    return ZORBE_SUCCESS;
  if (hw->phy.ops.write_reg == nullptr || hw->phy.ops.read_reg == nullptr) return ZORBE_NOT_IMPLEMENTED;
  // A reset that never reached the PHY is not waited for, and a poll whose
  // read fails did not see the bit clear.
  if (int32_t status = writePhyStatus(hw, kPhyControl, ZORBE_MDIO_PHY_XS_DEV_TYPE, kPhyControlReset);
      status != ZORBE_SUCCESS)
    return status;
  // 30 waits of 100 ms: up to three seconds for the PHY to clear its own reset bit.
  for (UINT32 i = 0; i < 30; ++i) {
    zorbe_msec_delay(100);
    UINT16 control = 0;
    if (readPhyStatus(hw, kPhyControl, ZORBE_MDIO_PHY_XS_DEV_TYPE, &control) == ZORBE_SUCCESS &&
        (control & kPhyControlReset) == 0) {
      // A short settling time after the bit has cleared, before the caller touches the PHY again.
      zorbe_usec_delay(2);
      return ZORBE_SUCCESS;
    }
  }
  zorbe_dbg("%s: PHY reset polling failed to complete.\n", __func__);
  return ZORBE_ERR_RESET;
}

// Resets the nl PHY and then plays the set-up script that the NVM holds for the plugged module.
// The script is found through phy.sfp_type, so the module must be identified first. A failure
// partway leaves the register writes done up to then in effect.
int32_t zorbe_reset_phy_nl(zorbe_hw* hw) {
  ZORBE_ENTER();
  UINT16 control = readPhy(hw, kPhyControl, ZORBE_MDIO_PHY_XS_DEV_TYPE);
  writePhy(hw, kPhyControl, ZORBE_MDIO_PHY_XS_DEV_TYPE, control | kPhyControlReset);
  bool done = false;
  // The first look comes without a wait, so a reset that is already over costs no delay.
  for (UINT32 i = 0; i < kNlResetPolls && !done; ++i) {
    done = (readPhy(hw, kPhyControl, ZORBE_MDIO_PHY_XS_DEV_TYPE) & kPhyControlReset) == 0;
    if (!done) zorbe_msec_delay(kNlResetPollMs);
  }
  if (!done) {
    zorbe_dbg("%s: PHY reset did not complete.\n", __func__);
    return ZORBE_ERR_PHY;
  }
  UINT16 list_offset = 0;
  UINT16 data_offset = 0;
  // This call also loads the NVM's size, on which the bound of each word read below depends.
  if (int32_t status = zorbe_get_sfp_init_sequence_offsets(hw, &list_offset, &data_offset); status != ZORBE_SUCCESS)
    return status;
  // The leading word plays no part.
  UINT16 leading = 0;
  zorbe_read_eeprom(hw, data_offset, &leading);
  // The offset is kept wide: a script that runs off the NVM's end fails
  // instead of wrapping round to its start.
  UINT32 offset = data_offset + 1u;
  // One script word per turn, until the end marker or an error. The words 0x000A, 0x1002, 0xC000,
  // 0x0011, 0x0022, 0xFFFF wait 10 ms, write 0x0011 to register 0xC000 and 0x0022 to 0xC001, and
  // finish.
  for (;;) {
    UINT16 word = 0;
    // Each read moves the offset on by one, here as in the data block, so it stands on the next
    // script word when the turn ends.
    if (readWalkWord(hw, __func__, offset++, &word) != ZORBE_SUCCESS) return ZORBE_ERR_PHY;
    const UINT16 value = word & kScriptValueMask;
    switch (word >> kScriptTypeShift) {
      case kScriptDelay:
        zorbe_dbg("%s: DELAY: %d MS\n", __func__, value);
        zorbe_msec_delay(value);
        break;
      case kScriptData: {
        zorbe_dbg("%s: DATA:\n", __func__);
        UINT16 reg = 0;
        // A data block names its first register once; the words that follow go to consecutive
        // registers. A block with a count of 0 still has its register word, which must be consumed
        // to stay in step.
        if (readWalkWord(hw, __func__, offset++, &reg) != ZORBE_SUCCESS) return ZORBE_ERR_PHY;
        for (UINT16 i = 0; i < value; ++i) {
          UINT16 data = 0;
          if (readWalkWord(hw, __func__, offset++, &data) != ZORBE_SUCCESS) return ZORBE_ERR_PHY;
          writePhy(hw, reg, ZORBE_MDIO_PMA_PMD_DEV_TYPE, data);
          zorbe_dbg("%s: Wrote %4.4x to %4.4x\n", __func__, data, reg);
          // The register number wraps within 16 bits, so it always fits the MDIO frame.
          reg = static_cast<UINT16>(reg + 1);
        }
        break;
      }
      case kScriptControl:
        zorbe_dbg("%s: CONTROL:\n", __func__);
        // The end marker is the sole way to success; a script without one runs on until a bad word
        // or the NVM's end turns it into an error.
        if (value == kScriptEol) {
          zorbe_dbg("%s: EOL\n", __func__);
          return ZORBE_SUCCESS;
        }
        // The start marker has no effect. This `break` leaves the switch, not the loop, so the
        // walk goes on with the next word.
        if (value == kScriptSol) {
          zorbe_dbg("%s: SOL\n", __func__);
          break;
        }
        zorbe_dbg("%s: Bad control value\n", __func__);
        return ZORBE_ERR_PHY;
      default:
        zorbe_dbg("%s: Bad control type\n", __func__);
        return ZORBE_ERR_PHY;
    }
  }
}

// ---- Copper link

int32_t zorbe_get_copper_link_capabilities_generic(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* autoneg) {
  ZORBE_ENTER();
  *speed = 0;
  *autoneg = TRUE;
  // The outputs are already set to no speed and autonegotiation on, and that is what a caller sees
  // when the read below fails.
  UINT16 ability = 0;
  int32_t status = hw->phy.ops.read_reg != nullptr
                       ? hw->phy.ops.read_reg(hw, kPhySpeedAbility, ZORBE_MDIO_PMA_PMD_DEV_TYPE, &ability)
                       : ZORBE_NOT_IMPLEMENTED;
  // The abilities add up: 0x0031 gives 10 Gbit/s, 1 Gbit/s and 100 Mbit/s together.
  if (status == ZORBE_SUCCESS) {
    if (ability & kPhySpeed10G) *speed |= ZORBE_LINK_SPEED_10GB_FULL;
    if (ability & kPhySpeed1G) *speed |= ZORBE_LINK_SPEED_1GB_FULL;
    if (ability & kPhySpeed100M) *speed |= ZORBE_LINK_SPEED_100_FULL;
  }
  return status;
}

// The wanted speeds travel through phy.autoneg_advertised, not as an argument, so they are stored
// before the set-up is called. Bits outside the three copper speeds are dropped, and the wait flag
// is not used.
int32_t zorbe_setup_phy_link_speed_generic(zorbe_hw* hw, zorbe_link_speed speed, BOOLEAN) {
  ZORBE_ENTER();
  hw->phy.autoneg_advertised =
      speed & (ZORBE_LINK_SPEED_10GB_FULL | ZORBE_LINK_SPEED_1GB_FULL | ZORBE_LINK_SPEED_100_FULL);
  zorbe_setup_phy_link(hw);
  return ZORBE_SUCCESS;
}

// Both duplex bits of the 100 Mbit/s register are cleared here and only full duplex comes back.
int32_t zorbe_setup_phy_link_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  return setupCopperLink(hw, {kAn1GVendor, kAn1GVendorAdvertise, kAn100Full | kAn100Half,
                              "%s: PHY autonegotiation time out", __func__});
}

int32_t zorbe_setup_phy_link_tnx(zorbe_hw* hw) {
  ZORBE_ENTER();
  return setupCopperLink(hw, {kAn1GTnx, kAn1GTnxAdvertise, kAn100Full, "%s: zorbe_setup_phy_link_tnx: time out",
                              __func__});
}

// Waits up to ten times 10 µs for the link bit. Without a link the speed stays at its preset of 10
// Gbit/s, so it means something only when `link_up` is true. A link that is down is not an error:
// the result is the status of the last read.
int32_t zorbe_check_phy_link_tnx(zorbe_hw* hw, zorbe_link_speed* speed, BOOLEAN* link_up) {
  ZORBE_ENTER();
  *link_up = FALSE;
  *speed = ZORBE_LINK_SPEED_10GB_FULL;
  int32_t status = ZORBE_SUCCESS;
  for (UINT32 i = 0; i < 10; ++i) {
    zorbe_usec_delay(10);
    UINT16 value = 0;
    status = hw->phy.ops.read_reg != nullptr
                 ? hw->phy.ops.read_reg(hw, kTnVendorStatus, ZORBE_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, &value)
                 : ZORBE_NOT_IMPLEMENTED;
    if (value & kTnLinkUp) {
      *link_up = TRUE;
      // The preset of 10 Gbit/s stands unless the PHY reports the lower speed.
      if (value & kTnLink1G) *speed = ZORBE_LINK_SPEED_1GB_FULL;
      return status;
    }
  }
  return status;
}

// The version goes to the caller just as the register holds it; the tnx variant differs only in
// the register it reads.
int32_t zorbe_get_phy_firmware_version_generic(zorbe_hw* hw, UINT16* firmware_version) {
  ZORBE_ENTER();
  if (hw->phy.ops.read_reg == nullptr) return ZORBE_NOT_IMPLEMENTED;
  return hw->phy.ops.read_reg(hw, kFirmwareVersionGeneric, ZORBE_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, firmware_version);
}

int32_t zorbe_get_phy_firmware_version_tnx(zorbe_hw* hw, UINT16* firmware_version) {
  ZORBE_ENTER();
  if (hw->phy.ops.read_reg == nullptr) return ZORBE_NOT_IMPLEMENTED;
  return hw->phy.ops.read_reg(hw, kFirmwareVersionTnx, ZORBE_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, firmware_version);
}

int32_t zorbe_tn_check_overtemp(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Only this one device is checked; others report a normal temperature without a register access.
  if (hw->device_id != ZORBE_QXB_OVERTEMP_DEVICE_ID) return ZORBE_SUCCESS;
  if (readPhy(hw, kTnOvertempRegister, ZORBE_MDIO_PMA_PMD_DEV_TYPE) & kTnOvertemp) {
    zorbe_dbg("%s: Device over temperature", __func__);
    return ZORBE_ERR_OVERTEMP;
  }
  return ZORBE_SUCCESS;
}

// ---- I2C primitives

int32_t zorbe_set_i2c_data(zorbe_hw* hw, UINT32* i2cctl, BOOLEAN data) {
  // Drives the data line and then checks on the input side that it really took the level. `i2cctl`
  // is both the caller's working copy and the result: it leaves with the freshly read register, so
  // the next step starts from the true line state.
  if (data)
    *i2cctl |= kI2cDataOut;
  else
    *i2cctl &= ~kI2cDataOut;
  zorbe_write_reg(hw, ZORBE_I2CCTL, *i2cctl);
  // The write has to reach the pins before the delay starts, or the 3 µs would partly pass before
  // the line changes.
  zorbe_write_flush(hw);
  zorbe_usec_delay(3);
  *i2cctl = zorbe_read_reg(hw, ZORBE_I2CCTL);
  // A mismatch means that something else holds the line, such as a slave pulling it low while the
  // host wants it high.
  if ((zorbe_get_i2c_data(i2cctl) != 0) != (data != 0)) {
    zorbe_dbg("%s: Error - I2C data was not set to %X.\n", __func__, data ? 1 : 0);
    return ZORBE_ERR_I2C;
  }
  return ZORBE_SUCCESS;
}

void zorbe_raise_i2c_clk(zorbe_hw* hw, UINT32* i2cctl) {
  // A slave may stretch the clock: up to 500 µs for it to rise.
  for (UINT32 i = 0; i < kI2cClockStretchPolls; ++i) {
    *i2cctl |= kI2cClkOut;
    zorbe_write_reg(hw, ZORBE_I2CCTL, *i2cctl);
    zorbe_write_flush(hw);
    zorbe_usec_delay(1);
    *i2cctl = zorbe_read_reg(hw, ZORBE_I2CCTL);
    // The input bit shows the real level, so the loop ends when the clock is seen high. After the
    // last poll the routine returns all the same, with the last value read in `i2cctl`.
    if (*i2cctl & kI2cClkIn) break;
  }
}

void zorbe_lower_i2c_clk(zorbe_hw* hw, UINT32* i2cctl) {
  *i2cctl &= ~kI2cClkOut;
  // A slave can't hold the clock high, so unlike the rise this needs no check of the input.
  zorbe_write_reg(hw, ZORBE_I2CCTL, *i2cctl);
  zorbe_write_flush(hw);
  zorbe_usec_delay(1);
}

BOOLEAN zorbe_get_i2c_data(UINT32* i2cctl) { return (*i2cctl & kI2cDataIn) != 0 ? TRUE : FALSE; }

// A start is a fall of the data line while the clock is high. Both lines are therefore brought
// high first, which also makes this usable as a repeated start in the middle of a transfer. It
// leaves the clock low, ready for the first bit.
void zorbe_i2c_start(zorbe_hw* hw) {
  ZORBE_ENTER();
  UINT32 i2cctl = zorbe_read_reg(hw, ZORBE_I2CCTL);
  zorbe_set_i2c_data(hw, &i2cctl, TRUE);
  zorbe_raise_i2c_clk(hw, &i2cctl);
  // The setup time of the start condition; the 4 µs after the fall are its hold time.
  zorbe_usec_delay(5);
  zorbe_set_i2c_data(hw, &i2cctl, FALSE);
  zorbe_usec_delay(4);
  zorbe_lower_i2c_clk(hw, &i2cctl);
  zorbe_usec_delay(5);
}

// A stop is a rise of the data line while the clock is high, so the data line is pulled low before
// the clock goes up. The last wait is the idle time the bus needs before another start.
void zorbe_i2c_stop(zorbe_hw* hw) {
  ZORBE_ENTER();
  UINT32 i2cctl = zorbe_read_reg(hw, ZORBE_I2CCTL);
  zorbe_set_i2c_data(hw, &i2cctl, FALSE);
  zorbe_raise_i2c_clk(hw, &i2cctl);
  zorbe_usec_delay(4);
  zorbe_set_i2c_data(hw, &i2cctl, TRUE);
  zorbe_usec_delay(5);
}

// Sends one bit: the data line is set while the clock is low and stays steady through the high
// phase, since a change there would read as a start or stop. If the line does not take the level,
// the clock is not pulsed.
int32_t zorbe_clock_out_i2c_bit(zorbe_hw* hw, BOOLEAN data) {
  UINT32 i2cctl = zorbe_read_reg(hw, ZORBE_I2CCTL);
  if (zorbe_set_i2c_data(hw, &i2cctl, data) != ZORBE_SUCCESS) {
    zorbe_dbg("%s: I2C data was not set to %X\n", __func__, data ? 1 : 0);
    return ZORBE_ERR_I2C;
  }
  zorbe_raise_i2c_clk(hw, &i2cctl);
  zorbe_usec_delay(4);
  zorbe_lower_i2c_clk(hw, &i2cctl);
  zorbe_usec_delay(5);
  return ZORBE_SUCCESS;
}

int32_t zorbe_clock_out_i2c_byte(zorbe_hw* hw, UINT8 data) {
  ZORBE_ENTER();
  int32_t status = ZORBE_SUCCESS;
  // The highest bit goes first, as the bus demands: 0xA0 is sent as 1, 0, 1, 0, 0, 0, 0, 0. The
  // first bit that fails ends the byte.
  for (int i = 7; i >= 0 && status == ZORBE_SUCCESS; --i)
    status = zorbe_clock_out_i2c_bit(hw, (data >> i) & 1 ? TRUE : FALSE);
  // Let the data line go for the acknowledge.
  UINT32 i2cctl = zorbe_read_reg(hw, ZORBE_I2CCTL) | kI2cDataOut;
  zorbe_write_reg(hw, ZORBE_I2CCTL, i2cctl);
  zorbe_write_flush(hw);
  return status;
}

// The ninth clock of a byte: the slave acknowledges by pulling the data line low. It relies on
// zorbe_clock_out_i2c_byte having released that line, because a line the host still held low would
// look like an acknowledge.
int32_t zorbe_get_i2c_ack(zorbe_hw* hw) {
  ZORBE_ENTER();
  UINT32 i2cctl = zorbe_read_reg(hw, ZORBE_I2CCTL);
  zorbe_raise_i2c_clk(hw, &i2cctl);
  zorbe_usec_delay(4);
  BOOLEAN nack = TRUE;
  // The line is sampled up to ten times, 1 µs apart, while the clock stays high; the first low
  // level counts.
  for (UINT32 i = 0; i < 10 && nack; ++i) {
    i2cctl = zorbe_read_reg(hw, ZORBE_I2CCTL);
    nack = zorbe_get_i2c_data(&i2cctl);
    zorbe_usec_delay(1);
  }
  int32_t status = ZORBE_SUCCESS;
  if (nack) {
    zorbe_dbg("%s: I2C ack was not received.\n", __func__);
    status = ZORBE_ERR_I2C;
  }
  // The clock goes low after a missing acknowledge too, so the bus clear that follows starts from
  // a known state.
  zorbe_lower_i2c_clk(hw, &i2cctl);
  zorbe_usec_delay(5);
  return status;
}

// The bit is sampled in the high phase, when the slave must keep it steady. The register is read
// again after the wait, so the bit reflects the settled line and not the moment of the rise.
int32_t zorbe_clock_in_i2c_bit(zorbe_hw* hw, BOOLEAN* data) {
  UINT32 i2cctl = zorbe_read_reg(hw, ZORBE_I2CCTL);
  zorbe_raise_i2c_clk(hw, &i2cctl);
  zorbe_usec_delay(4);
  i2cctl = zorbe_read_reg(hw, ZORBE_I2CCTL);
  *data = zorbe_get_i2c_data(&i2cctl);
  zorbe_lower_i2c_clk(hw, &i2cctl);
  zorbe_usec_delay(5);
  return ZORBE_SUCCESS;
}

// Collects eight bits, highest first, and stops before the acknowledge, which the caller sends.
// The host must not be driving the data line low meanwhile.
int32_t zorbe_clock_in_i2c_byte(zorbe_hw* hw, UINT8* data) {
  ZORBE_ENTER();
  *data = 0;
  for (int i = 7; i >= 0; --i) {
    BOOLEAN bit = FALSE;
    zorbe_clock_in_i2c_bit(hw, &bit);
    *data = static_cast<UINT8>(*data | (bit ? 1u : 0u) << i);
  }
  return ZORBE_SUCCESS;
}

// Frees a bus on which a slave may be stuck in the middle of a byte. With the data line released,
// nine clocks let it shift out up to eight remaining bits and one acknowledge; the start and stop
// afterwards bring each listener back to idle.
void zorbe_i2c_bus_clear(zorbe_hw* hw) {
  ZORBE_ENTER();
  UINT32 i2cctl = zorbe_read_reg(hw, ZORBE_I2CCTL);
  zorbe_i2c_start(hw);
  zorbe_set_i2c_data(hw, &i2cctl, TRUE);
  for (UINT32 i = 0; i < 9; ++i) {
    zorbe_raise_i2c_clk(hw, &i2cctl);
    zorbe_usec_delay(4);
    zorbe_lower_i2c_clk(hw, &i2cctl);
    zorbe_usec_delay(5);
  }
  zorbe_i2c_start(hw);
  zorbe_i2c_stop(hw);
}

// ---- I2C bytes

int32_t zorbe_write_i2c_byte_generic(zorbe_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data) {
  ZORBE_ENTER();
  // Held from the start condition to the stop or bus clear, so that no other holder of this
  // semaphore can drive the lines in the middle of a transfer.
  const UINT16 mask = phyMask(hw);
  if (zorbe_acquire_swfw_semaphore(hw, mask) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
  zorbe_i2c_start(hw);
  // Device address, offset and data each need their acknowledge. The first failure skips the rest
  // and ends in the bus clear; unlike a read, a write is not tried again.
  int32_t status = zorbe_clock_out_i2c_byte(hw, dev_addr);
  if (status == ZORBE_SUCCESS) status = zorbe_get_i2c_ack(hw);
  if (status == ZORBE_SUCCESS) status = zorbe_clock_out_i2c_byte(hw, byte_offset);
  if (status == ZORBE_SUCCESS) status = zorbe_get_i2c_ack(hw);
  if (status == ZORBE_SUCCESS) status = zorbe_clock_out_i2c_byte(hw, data);
  if (status == ZORBE_SUCCESS) status = zorbe_get_i2c_ack(hw);
  if (status == ZORBE_SUCCESS) {
    zorbe_i2c_stop(hw);
  } else {
    zorbe_i2c_bus_clear(hw);
    zorbe_dbg("%s: I2C byte write error.\n", __func__);
  }
  zorbe_release_swfw_semaphore(hw, mask);
  return status;
}

int32_t zorbe_read_i2c_byte_generic(zorbe_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data) {
  ZORBE_ENTER();
  *data = 0;
  // One attempt is a whole transaction under the semaphore, and up to ten are made. `data` counts
  // only when the result is success, since the step after the byte arrives can still fail.
  const UINT16 mask = phyMask(hw);
  constexpr UINT32 kAttempts = 10;
  for (UINT32 attempt = 1;; ++attempt) {
    // A semaphore that can't be had ends the read at once, without using up the other attempts.
    if (zorbe_acquire_swfw_semaphore(hw, mask) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
    zorbe_i2c_start(hw);
    int32_t status = zorbe_clock_out_i2c_byte(hw, dev_addr);
    if (status == ZORBE_SUCCESS) status = zorbe_get_i2c_ack(hw);
    if (status == ZORBE_SUCCESS) status = zorbe_clock_out_i2c_byte(hw, byte_offset);
    if (status == ZORBE_SUCCESS) status = zorbe_get_i2c_ack(hw);
    // A repeated start turns the bus round without giving it up: the first part wrote the offset
    // into the module, the second reads from there.
    if (status == ZORBE_SUCCESS) zorbe_i2c_start(hw);
    // The lowest bit of the address byte asks for a read: address 0xA0 goes out as 0xA1.
    if (status == ZORBE_SUCCESS) status = zorbe_clock_out_i2c_byte(hw, dev_addr | 0x1);
    if (status == ZORBE_SUCCESS) status = zorbe_get_i2c_ack(hw);
    if (status == ZORBE_SUCCESS) status = zorbe_clock_in_i2c_byte(hw, data);
    // The host leaves the ninth bit high instead of acknowledging, which tells the slave that no
    // further byte is wanted, so it lets go of the data line for the stop.
    if (status == ZORBE_SUCCESS) status = zorbe_clock_out_i2c_bit(hw, TRUE);
    if (status == ZORBE_SUCCESS) {
      zorbe_i2c_stop(hw);
      zorbe_release_swfw_semaphore(hw, mask);
      return ZORBE_SUCCESS;
    }
    zorbe_i2c_bus_clear(hw);
    // Given back before the 100 ms wait, so others can use the bus meanwhile. With ten failed
    // attempts the waits alone come to one second.
    zorbe_release_swfw_semaphore(hw, mask);
    zorbe_msec_delay(100);
    if (attempt == kAttempts) {
      zorbe_dbg("%s: I2C byte read error.\n", __func__);
      return status;
    }
    zorbe_dbg("%s: I2C byte read error - Retrying.\n", __func__);
  }
}

int32_t zorbe_read_i2c_eeprom_generic(zorbe_hw* hw, UINT8 byte_offset, UINT8* eeprom_data) {
  ZORBE_ENTER();
  return zorbe_read_i2c_byte(hw, byte_offset, ZORBE_I2C_EEPROM_DEV_ADDR, eeprom_data);
}

int32_t zorbe_write_i2c_eeprom_generic(zorbe_hw* hw, UINT8 byte_offset, UINT8 eeprom_data) {
  ZORBE_ENTER();
  return zorbe_write_i2c_byte(hw, byte_offset, ZORBE_I2C_EEPROM_DEV_ADDR, eeprom_data);
}

// The same byte read at the module's second device address, where the diagnostics page has its own
// 256 offsets.
int32_t zorbe_read_i2c_sff8472_generic(zorbe_hw* hw, UINT8 byte_offset, UINT8* sff8472_data) {
  return zorbe_read_i2c_byte(hw, byte_offset, ZORBE_I2C_EEPROM_DEV_ADDR2, sff8472_data);
}

// ---- Modules

int32_t zorbe_identify_module_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  // The media type decides which kind of cage to look into. Other media have no module, and that
  // is recorded in phy.sfp_type as well as in the result.
  switch (zorbe_get_media_type(hw)) {
    case zorbe_media_type_fiber:
      return zorbe_identify_sfp_module_generic(hw);
    case zorbe_media_type_fiber_qsfp:
      return zorbe_identify_qsfp_module_generic(hw);
    default:
      hw->phy.sfp_type = zorbe_sfp_type_not_present;
      return ZORBE_ERR_SFP_NOT_PRESENT;
  }
}

int32_t zorbe_identify_qsfp_module_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Checks the media type alone and reads nothing from the module; phy.sfp_type keeps its value on
  // success.
  if (zorbe_get_media_type(hw) == zorbe_media_type_fiber_qsfp) return ZORBE_SUCCESS;
  hw->phy.sfp_type = zorbe_sfp_type_not_present;
  return ZORBE_ERR_SFP_NOT_PRESENT;
}

namespace {

// Byte 3, 6 and 8 bits of the serial id.
constexpr UINT8 k10GSr = 0x10;
constexpr UINT8 k10GLr = 0x20;
constexpr UINT8 k10GEr = 0x80;
constexpr UINT8 k1GSx = 0x01;
constexpr UINT8 k1GLx = 0x02;
constexpr UINT8 k1GT = 0x08;
constexpr UINT8 kPassiveCable = 0x04;
constexpr UINT8 kActiveCable = 0x08;
constexpr UINT8 kLimitingActive = 0x04;

// Turns the port 0 type into that of the port in use. It relies on each core1 value following
// directly after its core0 value in the enumeration, and on bus.lan_id being set.
zorbe_sfp_type core(zorbe_hw* hw, zorbe_sfp_type core0) {
  return static_cast<zorbe_sfp_type>(core0 + (hw->bus.lan_id == 0 ? 0 : 1));
}

// Translates the serial-id codes into a module type. The order of the tests is the priority: cable
// bits come before the optical codes, and 10 Gbit/s codes before those for 1 Gbit/s. A cable byte
// of 0x04 on port 1 thus gives the core1 direct-attach type, whatever the other bytes say.
zorbe_sfp_type classify(zorbe_hw* hw, UINT8 comp10g, UINT8 comp1g, UINT8 cable) {
  if (hw->mac.type == zorbe_mac_QxaEB) {
    if (cable & kPassiveCable) return zorbe_sfp_type_da_cu;
    if (comp10g & k10GSr) return zorbe_sfp_type_sr;
    if (comp10g & k10GLr) return zorbe_sfp_type_lr;
    return zorbe_sfp_type_unknown;
  }
  // On other MACs the type stays as it was, so the caller sees no change and asks for no new
  // set-up.
  if (hw->mac.type != zorbe_mac_QxbEB) return hw->phy.sfp_type;
  if (cable & kPassiveCable) return core(hw, zorbe_sfp_type_da_cu_core0);
  if (cable & kActiveCable) {
    // Preset to 0: if the byte can't be read, the cable does not pass as a limiting one and comes
    // out as unknown.
    UINT8 compliance = 0;
    zorbe_read_i2c_eeprom(hw, ZORBE_SFF_CABLE_SPEC_COMP, &compliance);
    return (compliance & kLimitingActive) ? core(hw, zorbe_sfp_type_da_act_lmt_core0) : zorbe_sfp_type_unknown;
  }
  if (comp10g & (k10GSr | k10GLr)) return core(hw, zorbe_sfp_type_srlr_core0);
  if (comp10g & k10GEr) return core(hw, zorbe_sfp_type_er_core0);
  if (comp1g & k1GT) return core(hw, zorbe_sfp_type_1g_cu_core0);
  if (comp1g & k1GSx) return core(hw, zorbe_sfp_type_1g_sx_core0);
  if (comp1g & k1GLx) return core(hw, zorbe_sfp_type_1g_lx_core0);
  return zorbe_sfp_type_unknown;
}

// The vendor comes first and the cable bits refine it. For a vendor outside the list, the bits
// alone tell a passive cable, an active cable and an optical module apart.
zorbe_phy_type vendorType(zorbe_phy_type current, UINT32 oui, UINT8 cable) {
  const bool passive = (cable & kPassiveCable) != 0;
  const bool active = (cable & kActiveCable) != 0;
  switch (oui) {
    case ZORBE_SFF_VENDOR_OUI_KORVA:
      return zorbe_phy_sfp_korva;
    case ZORBE_SFF_VENDOR_OUI_AVAGO:
      return zorbe_phy_sfp_avago;
    case ZORBE_SFF_VENDOR_OUI_TYCO:
      // This vendor's other modules keep the type already stored.
      return passive ? zorbe_phy_sfp_passive_tyco : current;
    case ZORBE_SFF_VENDOR_OUI_FTL:
      return active ? zorbe_phy_sfp_ftl_active : zorbe_phy_sfp_ftl;
    default:
      if (passive) return zorbe_phy_sfp_passive_unknown;
      if (active) return zorbe_phy_sfp_active_unknown;
      return zorbe_phy_sfp_unknown;
  }
}

}  // namespace

// Reads the module's serial id step by step and fills in phy.sfp_type, multispeed_fiber, id and
// type, then decides whether the module may be used. A read that fails on the way makes the module
// count as absent. An unsupported one is marked in phy.type, while phy.sfp_type may still hold
// what was recognised.
int32_t zorbe_identify_sfp_module_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Kept for the comparison further down, which tells a changed module from the one already known.
  const zorbe_sfp_type entry = hw->phy.sfp_type;
  if (zorbe_get_media_type(hw) != zorbe_media_type_fiber) {
    hw->phy.sfp_type = zorbe_sfp_type_not_present;
    return ZORBE_ERR_SFP_NOT_PRESENT;
  }
  // Puts the record back to "no module". Type and id are forgotten so that the next plugged module
  // is identified afresh, except with an nl PHY, which is on the board and stays when the module
  // goes.
  auto unreadable = [hw] {
    hw->phy.sfp_type = zorbe_sfp_type_not_present;
    if (hw->phy.type != zorbe_phy_nl) {
      hw->phy.id = 0;
      hw->phy.type = zorbe_phy_unknown;
    }
    return ZORBE_ERR_SFP_NOT_PRESENT;
  };
  UINT8 identifier = 0;
  if (zorbe_read_i2c_eeprom(hw, ZORBE_SFF_IDENTIFIER, &identifier) != ZORBE_SUCCESS) return unreadable();
  // Must come before the classification, which picks the core0 or core1 type by bus.lan_id.
  if (hw->mac.ops.set_lan_id != nullptr) hw->mac.ops.set_lan_id(hw);
  if (identifier != ZORBE_SFF_IDENTIFIER_SFP) {
    hw->phy.type = zorbe_phy_sfp_unsupported;
    return ZORBE_ERR_SFP_NOT_SUPPORTED;
  }
  UINT8 comp1g = 0;
  UINT8 comp10g = 0;
  UINT8 cable = 0;
  if (zorbe_read_i2c_eeprom(hw, ZORBE_SFF_1GBE_COMP_CODES, &comp1g) != ZORBE_SUCCESS ||
      zorbe_read_i2c_eeprom(hw, ZORBE_SFF_10GBE_COMP_CODES, &comp10g) != ZORBE_SUCCESS ||
      zorbe_read_i2c_eeprom(hw, ZORBE_SFF_CABLE_TECHNOLOGY, &cable) != ZORBE_SUCCESS)
    return unreadable();
  hw->phy.sfp_type = classify(hw, comp10g, comp1g, cable);
  // The flag is only ever raised here; the same module found again does not clear a request that
  // is still waiting.
  if (hw->phy.sfp_type != entry) hw->phy.sfp_setup_needed = TRUE;
  // Two speeds need both codes for the same kind of optics: SX with SR or LX with LR. An SX code
  // next to an LR code does not count.
  hw->phy.multispeed_fiber =
      ((comp1g & k1GSx) && (comp10g & k10GSr)) || ((comp1g & k1GLx) && (comp10g & k10GLr)) ? TRUE : FALSE;
  if (hw->phy.type != zorbe_phy_nl) {
    hw->phy.id = identifier;
    UINT8 oui[3] = {};
    if (zorbe_read_i2c_eeprom(hw, ZORBE_SFF_VENDOR_OUI_BYTE0, &oui[0]) != ZORBE_SUCCESS ||
        zorbe_read_i2c_eeprom(hw, ZORBE_SFF_VENDOR_OUI_BYTE1, &oui[1]) != ZORBE_SUCCESS ||
        zorbe_read_i2c_eeprom(hw, ZORBE_SFF_VENDOR_OUI_BYTE2, &oui[2]) != ZORBE_SUCCESS)
      return unreadable();
    // The three bytes fill the upper part of the word, and the lowest byte stays 0, as in the
    // vendor constants. Bytes 0x12, 0x34, 0x56 give 0x12345600.
    const UINT32 vendor = static_cast<UINT32>(oui[0]) << 24 | static_cast<UINT32>(oui[1]) << 16 |
                          static_cast<UINT32>(oui[2]) << 8;
    hw->phy.type = vendorType(hw->phy.type, vendor, cable);
  }
  // The support check.
  if (cable & (kPassiveCable | kActiveCable)) return ZORBE_SUCCESS;
  if (hw->mac.type == zorbe_mac_QxaEB) return ZORBE_SUCCESS;
  // Preset to 0, so a failed read of the capabilities counts as no permission for other modules.
  UINT16 caps = 0;
  zorbe_get_device_caps(hw, &caps);
  if (caps & kDeviceCapsAllowAnySfp) return ZORBE_SUCCESS;
  // A range test over the enumeration: the types from the first to the last named here pass
  // without a vendor check, so a new type placed between them would pass too.
  if (hw->phy.sfp_type >= zorbe_sfp_type_1g_cu_core0 && hw->phy.sfp_type <= zorbe_sfp_type_er_core1)
    return ZORBE_SUCCESS;
  if (hw->phy.type == zorbe_phy_sfp_korva) return ZORBE_SUCCESS;
  if (hw->allow_unsupported_sfp) {
    zorbe_dbg("%s: WARNING: Korva (R) Network Connections are quality tested using Korva (R) Ethernet Optics. "
              "Using untested modules is not supported and may cause unstable operation or damage to the module "
              "or the adapter. Korva Corporation is not responsible for any harm caused by using untested "
              "modules.\n",
              __func__);
    return ZORBE_SUCCESS;
  }
  zorbe_dbg("%s: SFP+ module not supported\n", __func__);
  hw->phy.type = zorbe_phy_sfp_unsupported;
  return ZORBE_ERR_SFP_NOT_SUPPORTED;
}

// Looks up the module in an NVM list and gives the place of its set-up data. phy.sfp_type must be
// current. On success `list_offset` no longer points at the list but at the entry's data pointer.
int32_t zorbe_get_sfp_init_sequence_offsets(zorbe_hw* hw, UINT16* list_offset, UINT16* data_offset) {
  ZORBE_ENTER();
  zorbe_sfp_type sfp = hw->phy.sfp_type;
  if (sfp == zorbe_sfp_type_unknown) return ZORBE_ERR_SFP_NOT_SUPPORTED;
  if (sfp == zorbe_sfp_type_not_present) return ZORBE_ERR_SFP_NOT_PRESENT;
  if (hw->device_id == ZORBE_QXA_NO_DA_MODULE_DEVICE_ID && sfp == zorbe_sfp_type_da_cu)
    return ZORBE_ERR_SFP_NOT_SUPPORTED;
  // The list is searched under fewer types than the driver knows: limiting active cables, the 1
  // Gbit/s modules and ER share the entry of SR/LR on the same port. A 1 Gbit/s SX module on port
  // 1 is looked up as srlr_core1.
  switch (sfp) {
    case zorbe_sfp_type_da_act_lmt_core0:
    case zorbe_sfp_type_1g_cu_core0:
    case zorbe_sfp_type_1g_sx_core0:
    case zorbe_sfp_type_1g_lx_core0:
    case zorbe_sfp_type_er_core0:
      sfp = zorbe_sfp_type_srlr_core0;
      break;
    case zorbe_sfp_type_da_act_lmt_core1:
    case zorbe_sfp_type_1g_cu_core1:
    case zorbe_sfp_type_1g_sx_core1:
    case zorbe_sfp_type_1g_lx_core1:
    case zorbe_sfp_type_er_core1:
      sfp = zorbe_sfp_type_srlr_core1;
      break;
    default:
      break;
  }
  // The NVM's size bounds the walk below.
  zorbe_init_eeprom_params(hw);
  if (zorbe_read_eeprom(hw, ZORBE_PHY_INIT_OFFSET_NL, list_offset) != ZORBE_SUCCESS) {
    zorbe_dbg("%s: eeprom read at offset %d failed", __func__, ZORBE_PHY_INIT_OFFSET_NL);
    return ZORBE_ERR_SFP_NO_INIT_SEQUENCE;
  }
  // A missing list is reported differently from a list without this module, so the caller can tell
  // "nothing to do" from "not supported".
  if (!validPointer(*list_offset) || *list_offset >= hw->eeprom.word_size) return ZORBE_ERR_SFP_NO_INIT_SEQUENCE;
  // A list without its 0xFFFF end stops at the NVM's end.
  UINT32 offset = *list_offset + 1u;
  // After a leading word the list holds pairs of module id and data pointer. With the list at
  // 0x100 the ids stand at 0x101, 0x103 and so on; a match at 0x103 takes the pointer from 0x104,
  // and 0x104 is also what `list_offset` becomes.
  for (;;) {
    UINT16 id = 0;
    if (readWalkWord(hw, __func__, offset, &id) != ZORBE_SUCCESS) return ZORBE_ERR_PHY;
    // Tested before the comparison, because the end mark stands where an id would.
    if (id == 0xFFFF) {
      zorbe_dbg("%s: No matching SFP+ module found\n", __func__);
      return ZORBE_ERR_SFP_NOT_SUPPORTED;
    }
    if (id == sfp) {
      ++offset;
      if (readWalkWord(hw, __func__, offset, data_offset) != ZORBE_SUCCESS) return ZORBE_ERR_PHY;
      *list_offset = static_cast<UINT16>(offset);
      // The list may name a module and still have no data for it; such an entry counts as
      // unsupported.
      if (!validPointer(*data_offset)) {
        zorbe_dbg("%s: SFP+ module not supported\n", __func__);
        return ZORBE_ERR_SFP_NOT_SUPPORTED;
      }
      return ZORBE_SUCCESS;
    }
    // Past the id and its data pointer to the next id.
    offset += 2;
  }
}
