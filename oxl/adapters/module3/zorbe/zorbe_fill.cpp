// The generation fills, and the fills that finish the tables once the PHY
// is identified (phy.ops.init, which also settles qxb's link and laser
// slots).
#include "oxl/adapters/module3/zorbe/zorbe_fill.h"

#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/adapters/module3/zorbe/zorbe_generations.h"
#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"
#include "oxl/adapters/module3/zorbe/zorbe_phy.h"

namespace {

// Fills a hw record for one generation: each generation's routine starts from the generic PHY, NVM
// and MAC rows, lays its own rows over them, then sets limits and flags. The order matters because
// a later row replaces what an earlier one left in the slot. Conditional rows are decided by facts
// copied from the record before they are applied. Choices that depend on the attached PHY wait for
// the deferred fills, which run identify first and then patch slots. The qxb link fill runs in
// both phases, so it writes the three laser slots and setup_link afresh each time.
constexpr UINT32 kEsdp = 0x00020;
constexpr UINT32 kManc = 0x05820;
constexpr UINT32 kFwsmMode = 0xE;
constexpr UINT32 kFwsmModePassThrough = 0x4;
constexpr UINT32 kMancReceiveTcoEnabled = 1u << 17;
constexpr UINT32 kFactpsManageabilityClock = 1u << 29;
constexpr UINT32 kEsdpQsfpSet = 1u << 8;
constexpr UINT32 kEsdpQsfpClear = (1u << 0) | (1u << 9) | (1u << 16) | (1u << 17);

// A caller that leaves nvmPresent out makes NvmAbsent rows apply whatever EEC says, so only the
// generic NVM fill, which passes the real bit, may hold such rows. The FPGA flag is copied too, so
// is_fpga must be settled before this call if a row tests it.
ZorbeFillFacts factsOf(zorbe_hw* hw, bool nvmPresent = false) {
  ZorbeFillFacts facts;
  facts.revision0 = hw->revision_id == 0;
  facts.fpga = hw->mac.is_fpga != 0;
  facts.nvmPresent = nvmPresent;
  return facts;
}

bool manageabilityPresent(zorbe_hw* hw) { return (zorbe_read_reg(hw, ZORBE_FWSM) & kFwsmMode) != 0; }

}  // namespace

void zorbeSetLimits(zorbe_hw* hw, const ZorbeLimits& limits) {
  hw->mac.mcft_size = limits.mcft_size;
  hw->mac.vft_size = limits.vft_size;
  hw->mac.num_rar_entries = limits.num_rar_entries;
  // The qxa limits hold 0 here, so that generation keeps whatever rar_highwater the record already
  // had.
  if (limits.rar_highwater != 0) hw->mac.rar_highwater = limits.rar_highwater;
  hw->mac.rx_pb_size = limits.rx_pb_size;
  hw->mac.max_tx_queues = limits.max_tx_queues;
  hw->mac.max_rx_queues = limits.max_rx_queues;
  hw->mac.max_msix_vectors = zorbe_get_pcie_msix_count_generic(hw);
}

int32_t zorbe_init_ops_generic(zorbe_hw* hw) {
  // EEC decides the NVM path before anything else runs.
  ZorbeEec eec{zorbe_read_reg(hw, ZORBE_EEC)};
  ZORBE_ENTER();
  // With the NVM present, read becomes zorbe_read_eerd_generic; without it,
  // zorbe_read_eeprom_bit_bang_generic.
  ZorbeFillFacts facts = factsOf(hw, eec.present());
  zorbeApplyFill(hw->eeprom.ops, ZORBE_GENERIC_NVM_FILL, facts);
  zorbeApplyFill(hw->mac.ops, ZORBE_GENERIC_MAC_FILL, facts);
  return ZORBE_SUCCESS;
}

int32_t zorbe_init_phy_ops_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbeApplyFill(hw->phy.ops, ZORBE_GENERIC_PHY_FILL, factsOf(hw));
  // The qxb deferred fill empties the reset slot as soon as this is no longer unknown, so it has
  // to start out unknown.
  hw->phy.sfp_type = zorbe_sfp_type_unknown;
  return ZORBE_SUCCESS;
}

int32_t zorbe_init_ops_qxa(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbe_init_phy_ops_generic(hw);
  int32_t status = zorbe_init_ops_generic(hw);
  ZorbeFillFacts facts = factsOf(hw);
  zorbeApplyFill(hw->phy.ops, ZORBE_QXA_PHY_FILL, facts);
  zorbeApplyFill(hw->mac.ops, ZORBE_QXA_MAC_FILL, facts);
  zorbeSetLimits(hw, ZORBE_QXA_LIMITS);
  return status;
}

int32_t zorbe_init_ops_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbe_init_phy_ops_generic(hw);
  int32_t status = zorbe_init_ops_generic(hw);
  ZorbeFillFacts facts = factsOf(hw);
  zorbeApplyFill(hw->phy.ops, ZORBE_QXB_PHY_FILL, facts);
  // The rows leave the laser and setup_link slots to the link fill, which
  // sees mng_fw_enabled as the record held it before this fill.
  zorbeApplyFill(hw->mac.ops, ZORBE_QXB_MAC_FILL, facts);
  zorbeApplyFill(hw->mac.ops, ZORBE_SECOND_GENERATION_ON_MAC_FILL, facts);
  // Runs after the qxb rows have installed get_media_type, and again from zorbe_init_phy_ops_qxb,
  // which by then sees the mng_fw_enabled set below.
  zorbe_init_mac_link_ops_qxb(hw);
  zorbeSetLimits(hw, ZORBE_QXB_LIMITS);
  hw->mac.is_fpga = hw->device_id == ZORBE_FPGA_DEVICE_IDS[0] ? TRUE : FALSE;
  UINT32 fwsm = zorbe_read_reg(hw, ZORBE_FWSM);
  hw->mac.arc_subsystem_valid = (fwsm & kFwsmMode) != 0 ? TRUE : FALSE;
  hw->mbx.ops.init_params = zorbe_init_mbx_params_pf;
  zorbeApplyFill(hw->eeprom.ops, ZORBE_QXB_NVM_FILL, facts);
  // The mode is compared in place, unshifted. A field of 0x4 goes on to the MANC and FACTPS tests;
  // a field of 0x2 makes arc_subsystem_valid TRUE above but gives FALSE here without reading
  // either register.
  hw->mng_fw_enabled = (fwsm & kFwsmMode) == kFwsmModePassThrough &&
                               (zorbe_read_reg(hw, kManc) & kMancReceiveTcoEnabled) != 0 &&
                               (zorbe_read_reg(hw, ZORBE_FACTPS) & kFactpsManageabilityClock) == 0
                           ? TRUE
                           : FALSE;
  return status;
}

int32_t zorbe_init_ops_qxc(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbe_init_phy_ops_generic(hw);
  int32_t status = zorbe_init_ops_generic(hw);
  // Decided from this generation's own FPGA id, before setup_link is chosen.
  hw->mac.is_fpga = hw->device_id == ZORBE_FPGA_DEVICE_IDS[1] ? TRUE : FALSE;
  // Taken after is_fpga is set: when it is TRUE the NotFpga row is skipped and setup_link stays
  // empty.
  ZorbeFillFacts facts = factsOf(hw);
  zorbeApplyFill(hw->phy.ops, ZORBE_QXC_PHY_FILL, facts);
  zorbeApplyFill(hw->mac.ops, ZORBE_QXC_MAC_FILL, facts);
  zorbeApplyFill(hw->mac.ops, ZORBE_SECOND_GENERATION_ON_MAC_FILL, facts);
  zorbeApplyFill(hw->eeprom.ops, ZORBE_QXC_NVM_FILL, facts);
  hw->mbx.ops.init_params = zorbe_init_mbx_params_pf;
  zorbeSetLimits(hw, ZORBE_QXC_LIMITS);
  hw->mac.arc_subsystem_valid = manageabilityPresent(hw) ? TRUE : FALSE;
  return status;
}

int32_t zorbe_init_ops_qxd(zorbe_hw* hw) {
  ZORBE_ENTER();
  int32_t status = zorbe_init_ops_qxc(hw);
  ZorbeFillFacts facts = factsOf(hw);
  zorbeApplyFill(hw->mac.ops, ZORBE_QXD_MAC_FILL, facts);
  zorbeApplyFill(hw->eeprom.ops, ZORBE_QXD_NVM_FILL, facts);
  // Replaces the flag that zorbe_init_ops_qxc derived from its own single id; qxd has two.
  hw->mac.is_fpga =
      hw->device_id == ZORBE_FPGA_DEVICE_IDS[2] || hw->device_id == ZORBE_FPGA_DEVICE_IDS[3] ? TRUE : FALSE;
  return status;
}

// ---- Deferred fills

int32_t zorbe_init_phy_ops_qxa(zorbe_hw* hw) {
  ZORBE_ENTER();
  // The result is dropped; the switch below goes by phy.type, and a type without a case returns
  // success with the slots as they stand.
  if (hw->phy.ops.identify != nullptr) hw->phy.ops.identify(hw);
  if (zorbe_get_media_type(hw) == zorbe_media_type_copper) {
    hw->mac.ops.setup_link = zorbe_setup_copper_link_qxa;
    hw->mac.ops.get_link_capabilities = zorbe_get_copper_link_capabilities_generic;
  }
  switch (hw->phy.type) {
    case zorbe_phy_tn:
      hw->phy.ops.setup_link = zorbe_setup_phy_link_tnx;
      hw->phy.ops.check_link = zorbe_check_phy_link_tnx;
      hw->phy.ops.get_firmware_version = zorbe_get_phy_firmware_version_tnx;
      return ZORBE_SUCCESS;
    case zorbe_phy_nl: {
      hw->phy.ops.reset = zorbe_reset_phy_nl;
      int32_t status = hw->phy.ops.identify_sfp != nullptr ? hw->phy.ops.identify_sfp(hw) : ZORBE_NOT_IMPLEMENTED;
      if (status != ZORBE_SUCCESS) return status;
      UINT16 list_offset = 0;
      UINT16 data_offset = 0;
      // The offsets themselves are discarded: the lookup only proves that the module has an init
      // sequence. An unknown module type fails before the lookup is tried.
      if (hw->phy.sfp_type == zorbe_sfp_type_unknown ||
          zorbe_get_sfp_init_sequence_offsets(hw, &list_offset, &data_offset) != ZORBE_SUCCESS)
        return ZORBE_ERR_SFP_NOT_SUPPORTED;
      return ZORBE_SUCCESS;
    }
    default:
      return ZORBE_SUCCESS;
  }
}

int32_t zorbe_init_phy_ops_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (hw->device_id == ZORBE_DEV_ID_QXB_QSFP) {
    // The QSFP cage's I2C lines are shared with the other port.
    hw->phy.qsfp_shared_i2c_bus = TRUE;
    UINT32 esdp = zorbe_read_reg(hw, kEsdp);
    // The two masks share no bit, and the other bits keep their value: 0x30201 becomes 0x30301
    // after the OR and 0x100 after the clear.
    zorbe_write_reg(hw, kEsdp, (esdp | kEsdpQsfpSet) & ~kEsdpQsfpClear);
    zorbe_write_flush(hw);
    hw->phy.ops.read_i2c_byte = zorbe_read_i2c_byte_qxb;
    hw->phy.ops.write_i2c_byte = zorbe_write_i2c_byte_qxb;
  }
  // A failure does not stop the fill: the slots below are still settled, and the status is
  // returned at the end.
  int32_t status = hw->phy.ops.identify != nullptr ? hw->phy.ops.identify(hw) : ZORBE_NOT_IMPLEMENTED;
  zorbe_init_mac_link_ops_qxb(hw);
  if (hw->phy.sfp_type != zorbe_sfp_type_unknown) hw->phy.ops.reset = nullptr;
  // Must follow the link fill, which always writes setup_link and would otherwise overwrite the
  // copper routine.
  if (zorbe_get_media_type(hw) == zorbe_media_type_copper) {
    hw->mac.ops.setup_link = zorbe_setup_copper_link_qxb;
    hw->mac.ops.get_link_capabilities = zorbe_get_copper_link_capabilities_generic;
  }
  if (hw->phy.type == zorbe_phy_tn) {
    hw->phy.ops.setup_link = zorbe_setup_phy_link_tnx;
    hw->phy.ops.check_link = zorbe_check_phy_link_tnx;
    hw->phy.ops.get_firmware_version = zorbe_get_phy_firmware_version_tnx;
  } else if (hw->phy.type == zorbe_phy_aq) {
    hw->phy.ops.get_firmware_version = zorbe_get_phy_firmware_version_generic;
  }
  return status;
}

void zorbe_init_mac_link_ops_qxb(zorbe_hw* hw) {
  ZORBE_ENTER();
  zorbe_media_type media = zorbe_get_media_type(hw);
  // The three laser slots are set or emptied together, so a second run with mng_fw_enabled now
  // TRUE takes back what the first installed.
  if (media == zorbe_media_type_fiber && !hw->mng_fw_enabled) {
    hw->mac.ops.disable_tx_laser = zorbe_disable_tx_laser_multispeed_fiber;
    hw->mac.ops.enable_tx_laser = zorbe_enable_tx_laser_multispeed_fiber;
    hw->mac.ops.flap_tx_laser = zorbe_flap_tx_laser_multispeed_fiber;
  } else {
    hw->mac.ops.disable_tx_laser = nullptr;
    hw->mac.ops.enable_tx_laser = nullptr;
    hw->mac.ops.flap_tx_laser = nullptr;
  }
  // The first match wins: multispeed fiber, then smartspeed, then the plain qxb routine. The LESM
  // firmware is queried only for a backplane port whose smart speed is auto or on.
  if (hw->phy.multispeed_fiber) {
    hw->mac.ops.setup_link = zorbe_setup_mac_link_multispeed_fiber;
  } else if (media == zorbe_media_type_backplane &&
             (hw->phy.smart_speed == zorbe_smart_speed_auto || hw->phy.smart_speed == zorbe_smart_speed_on) &&
             !zorbe_verify_lesm_fw_enabled_qxb(hw)) {
    hw->mac.ops.setup_link = zorbe_setup_mac_link_smartspeed;
  } else {
    hw->mac.ops.setup_link = zorbe_setup_mac_link_qxb;
  }
}
