/*
 * Reports and resets the link through the firmware's admin queue, and reaches PHY registers over
 * MDIO. A register access enters through the 16-bit calls, is sent by the current PHY type to the
 * clause-22 or clause-45 routine, and there becomes command frames whose busy bit is polled until
 * the transfer ends. The link calls share hw->phy.link_info, which also supplies the PHY type for
 * that choice. A linkless device is answered with fixed values or codes and without firmware
 * traffic.
 */
#include "oxl/adapters/module5/qfe_phy.h"

#include <optional>

#include "oxl/adapters/module5/qfe_common.h"
#include "oxl/adapters/module5/qfe_device_ids.h"
#include "oxl/adapters/module5/qfe_i.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"

namespace {

constexpr UINT32 kLinkMask = OXL_DEBUG_LINK;
constexpr UINT32 kMediaMask = 0x2000;
constexpr UINT32 kPhyTypeMask = 0x800000;
constexpr UINT32 kReadMask = OXL_DEBUG_PHY_READ;
constexpr UINT32 kWriteMask = OXL_DEBUG_PHY_WRITE;
constexpr UINT32 kLinklessWaitMs = 100;
constexpr UINT8 kLinkInfoTxPause = 1u << 5;
constexpr UINT8 kLinkInfoRxPause = 1u << 6;  // also: media present
constexpr UINT32 kOffloadControl = 0x1E2000;
constexpr UINT32 kMacLoopbackOn = 1u << 15;
constexpr UINT32 kMacLoopbackOff = 1u << 19;

// The MDIO command register's fields.
constexpr unsigned kDeviceShift = 16;
// The device field below starts at bit 16 and is five bits wide, so a port number starts at bit
// 21.
constexpr unsigned kPortShift = 21;
// Bits 26 and 27 hold the operation and bit 28 marks a clause-22 frame. In clause 45 an address
// frame has operation 0, a write 1 and a read 3; in clause 22 a write is 1 and a read 2.
constexpr UINT32 kClause45Write = QFE_MDIO_BUSY | 1u << 26;
constexpr UINT32 kClause45Read = QFE_MDIO_BUSY | 1u << 27 | 1u << 26;
constexpr UINT32 kClause22Write = QFE_MDIO_BUSY | 1u << 28 | 1u << 26;
constexpr UINT32 kClause22Read = QFE_MDIO_BUSY | 1u << 28 | 1u << 27;
constexpr UINT32 kMdioPolls = 10;
constexpr UINT32 kMdioLatePolls = 256;
constexpr UINT32 kMdioPollMs = 1;
// Register and device numbers must be below this to fit a five-bit field.
constexpr UINT32 kMaxField = 32;

enum class Clause { k22, k45, kUnknown };

Clause clauseOf(UINT32 phyType) {
  switch (phyType) {
    case 0:
    case 1:
    case 17:
    case 18:
      return Clause::k22;
    default:
      // Types 12 to 16 and those from 28 up belong to neither clause, and byClause refuses them.
      if ((phyType >= 2 && phyType <= 11) || (phyType >= 19 && phyType <= 27)) return Clause::k45;
      return Clause::kUnknown;
  }
}

UINT32 mdioPort(const qfe_hw* hw) { return hw->func_caps.mdio_port_num & 0xFF; }

// Polls the busy bit: the polls it took, or `polls` + 1 when it stayed set.
UINT32 waitMdio(qfe_hw* hw, UINT32 command, UINT32 polls) {
  // With 10 polls an idle bus gives 0 at once, a bit that clears after three waits gives 3, and
  // one that stays set gives 11. Callers therefore detect a time-out by comparing the result with
  // the bound they passed.
  for (UINT32 poll = 0; poll < polls; ++poll) {
    if ((qfe_rd32(hw, command) & QFE_MDIO_BUSY) == 0) return poll;
    qfe_msec_delay(kMdioPollMs);
  }
  return polls + 1;
}

OXL_SPEED_DUPLEX speedOf(qfe_aq_link_speed speed) {
  // The firmware reports one current speed here, so whole values are compared; the speeds in the
  // PHY abilities are a mask and are tested bit by bit.
  switch (speed) {
    case QFE_LINK_SPEED_100MB:
      return OXL_SPEED_DUPLEX_100_FULL;
    case QFE_LINK_SPEED_1GB:
      return OXL_SPEED_DUPLEX_1000_FULL;
    case QFE_LINK_SPEED_10GB:
      return OXL_SPEED_DUPLEX_10G_FULL;
    case QFE_LINK_SPEED_40GB:
      return OXL_SPEED_DUPLEX_40G_FULL;
    default:
      return OXL_SPEED_DUPLEX_NONE;
  }
}

UINT8 firmwareSpeedOf(UINT32 speed) {
  // Tested from the slowest speed up, and the first match wins: a mask with the 1G and 10G
  // full-duplex bits gives QFE_LINK_SPEED_1GB. Both 100 Mb duplex modes share one firmware value,
  // and a mask with none of these bits gives 0.
  if (speed & (OXL_SPEED_DUPLEX_100_HALF | OXL_SPEED_DUPLEX_100_FULL)) return QFE_LINK_SPEED_100MB;
  if (speed & OXL_SPEED_DUPLEX_1000_FULL) return QFE_LINK_SPEED_1GB;
  if (speed & OXL_SPEED_DUPLEX_10G_FULL) return QFE_LINK_SPEED_10GB;
  if (speed & OXL_SPEED_DUPLEX_40G_FULL) return QFE_LINK_SPEED_40GB;
  return 0;
}

OXL_STATUS timedOut(const char* name) {
  // Logs and returns the code in one step, so the MDIO routines can leave with a single return.
  OxlMaskedDebugPrint(OXL_DEBUG_ERROR, "%s: MDIO command did not complete", name);
  return OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

}  // namespace

bool qfe_is_linkless(const qfe_hw* hw) { return hw->device_id == QFE_DEV_ID_LINKLESS; }

// ---- Link

OXL_STATUS _OxlQfeGetLinkState(OXL_ADAPTER_HANDLE adapter, OXL_LINK_STATE* state) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  // Both pointers are checked before the linkless branch, since that branch writes to the state
  // too.
  if (hw == nullptr || state == nullptr) return OXL_BAD_PARAMETER;
  // A fixed answer, always up at 1G in MAC loopback. Size and LinkFlowControl are not written on
  // this path, so the caller's values stay in them.
  if (qfe_is_linkless(hw)) {
    state->LinkEstablished = TRUE;
    state->MediaPresent = TRUE;
    state->LinkSpeedDuplex = OXL_SPEED_DUPLEX_1000_FULL;
    state->LoopbackMode = OXL_LOOPBACK_MODE_MAC;
    state->MediaType = OXL_MEDIA_TYPE_FIBER;
    qfe_msec_delay(kLinklessWaitMs);
    return OXL_SUCCESS;
  }
  state->Size = sizeof *state;
  // The flag is raised before qfe_get_link_status, and the link_info fields are read only after
  // that call, so that they describe the link state just asked for. Keep this order.
  hw->phy.get_link_info = true;
  state->LinkEstablished = qfe_get_link_status(hw) ? TRUE : FALSE;
  const UINT8 info = hw->phy.link_info.link_info;
  state->MediaPresent = (info & kLinkInfoRxPause) != 0 ? TRUE : FALSE;
  state->LinkSpeedDuplex = speedOf(hw->phy.link_info.link_speed);
  state->MediaType = _OxlQfeGetMediaType(adapter);
  const bool tx = (info & kLinkInfoTxPause) != 0;
  const bool rx = (info & kLinkInfoRxPause) != 0;
  // Both pause bits give full flow control, one alone gives its own direction, and neither gives
  // none.
  state->LinkFlowControl = tx && rx ? OXL_FLOW_CONTROL_FULL
                           : tx     ? OXL_FLOW_CONTROL_TX_PAUSE
                           : rx     ? OXL_FLOW_CONTROL_RX_PAUSE
                                    : OXL_FLOW_CONTROL_NONE;
  return OXL_SUCCESS;
}

OXL_MEDIA_TYPE _OxlQfeGetMediaType(OXL_ADAPTER_HANDLE adapter) {
  if (!OXL_IS_HANDLE_VALID(adapter)) return OXL_MEDIA_TYPE_NONE;
  // CX4 is reported as fiber along with the true fiber type; a type not listed here gives
  // OXL_MEDIA_TYPE_NONE.
  switch (qfe_get_media_type(_OxlQfeHw(adapter))) {
    case QFE_MEDIA_TYPE_FIBER:
    case QFE_MEDIA_TYPE_CX4:
      OxlMaskedDebugPrint(kMediaMask, "Media type is fiber.\n");
      return OXL_MEDIA_TYPE_FIBER;
    case QFE_MEDIA_TYPE_BASET:
      OxlMaskedDebugPrint(kMediaMask, "Media type is copper.\n");
      return OXL_MEDIA_TYPE_COPPER;
    case QFE_MEDIA_TYPE_BACKPLANE:
      OxlMaskedDebugPrint(kMediaMask, "Media type is SerDes.\n");
      return OXL_MEDIA_TYPE_INTERNAL_SERDES;
    default:
      OxlMaskedDebugPrint(kMediaMask, "Media type unknown.\n");
      return OXL_MEDIA_TYPE_NONE;
  }
}

OXL_STATUS _OxlQfeGetLinkSettings(OXL_ADAPTER_HANDLE adapter, OXL_LINK_SETTINGS* settings) {
  if (settings == nullptr) return OXL_BAD_PARAMETER;
  *settings = adapter->LinkSettings;
  // The answer is the settings kept in the adapter, which _OxlQfeResetLink replaces when its
  // caller supplies new ones; the hardware is not asked.
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeGetLinkCapabilities(OXL_ADAPTER_HANDLE adapter, OXL_SPEED_DUPLEX* capabilities) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || capabilities == nullptr) return OXL_BAD_PARAMETER;
  // The linkless device gets a value stored along with the "not implemented" code, so the status
  // has to be checked before the value is used.
  if (qfe_is_linkless(hw)) {
    *capabilities = OXL_SPEED_DUPLEX_10_FULL;
    return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  }
  qfe_aq_get_phy_abilities_resp abilities{};
  // On failure the caller's variable is left unwritten.
  if (qfe_aq_get_phy_capabilities(hw, &abilities, nullptr) != QFE_SUCCESS) return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
  // Gathers one bit for each speed the PHY can run, so several may be set at once. Only
  // full-duplex modes are reported.
  UINT32 caps = 0;
  if (abilities.link_speed & QFE_LINK_SPEED_100MB) caps |= OXL_SPEED_DUPLEX_100_FULL;
  if (abilities.link_speed & QFE_LINK_SPEED_1GB) caps |= OXL_SPEED_DUPLEX_1000_FULL;
  if (abilities.link_speed & QFE_LINK_SPEED_10GB) caps |= OXL_SPEED_DUPLEX_10G_FULL;
  if (abilities.link_speed & QFE_LINK_SPEED_40GB) caps |= OXL_SPEED_DUPLEX_40G_FULL;
  *capabilities = static_cast<OXL_SPEED_DUPLEX>(caps);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeGetSupportedPhyLayerType(OXL_ADAPTER_HANDLE adapter, OXL_PHYSICAL_LAYER_TYPE* type) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || type == nullptr) return OXL_BAD_PARAMETER;
  *type = OXL_PHYSICAL_LAYER_TYPE_UNKNOWN;
  // Unknown is stored before this test, so the early returns from here on leave the caller a
  // defined type.
  if (qfe_is_linkless(hw)) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  qfe_aq_get_phy_abilities_resp abilities{};
  if (qfe_aq_get_phy_capabilities(hw, &abilities, nullptr) != QFE_SUCCESS) return OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
  UINT32 layers = 0;
  // The PHY type is a mask indexed by type number, and the shift binds tighter than the &. A value
  // of 0x0A has bits 1 and 3 and gives 1000BASE-KX together with 10GBASE-KR. Types without a line
  // here add nothing, so the result can be 0.
  if (abilities.phy_type & 1u << 1) layers |= OXL_PHYSICAL_LAYER_TYPE_1000BASE_KX;
  if (abilities.phy_type & 1u << 2) layers |= OXL_PHYSICAL_LAYER_TYPE_10GBASE_KX4;
  if (abilities.phy_type & 1u << 3) layers |= OXL_PHYSICAL_LAYER_TYPE_10GBASE_KR;
  if (abilities.phy_type & 1u << 17) layers |= OXL_PHYSICAL_LAYER_TYPE_100BASE_TX;
  *type = static_cast<OXL_PHYSICAL_LAYER_TYPE>(layers);
  return OXL_SUCCESS;
}

BOOLEAN _OxlQfeHasLinkChanged(OXL_ADAPTER_HANDLE adapter) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || qfe_is_linkless(hw)) return FALSE;
  BOOLEAN changed = FALSE;
  // Drains the firmware's receive queue, and stops at an error, when nothing is pending, or after
  // one queue's worth of entries, so a steady stream of events cannot hold the caller. The loop
  // goes on past a link event to take the rest. Events of other kinds are consumed and dropped, so
  // a caller that needs them must not rely on finding them afterwards.
  for (UINT32 taken = 0; taken < hw->aq.num_arq_entries; ++taken) {
    qfe_arq_event_info event{};
    UINT16 pending = 0;
    if (qfe_clean_arq_element(hw, &event, &pending) != QFE_SUCCESS) break;
    if (event.desc.opcode == qfe_aqc_opc_get_link_status) changed = TRUE;
    if (pending == 0) break;
  }
  return changed;
}

OXL_STATUS _OxlQfeSetLoopbackMode(OXL_ADAPTER_HANDLE adapter, OXL_LINK_SETTINGS* settings) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || settings == nullptr) return OXL_BAD_PARAMETER;
  // The other loopback modes are accepted with success but change nothing. For MAC loopback the
  // "off" bit 19 is cleared and the "on" bit 15 set in one register write.
  if (settings->LoopbackMode == OXL_LOOPBACK_MODE_MAC)
    qfe_modify32(hw, kOffloadControl, kMacLoopbackOff, kMacLoopbackOn);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeResetLink(OXL_ADAPTER_HANDLE adapter, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  OXL_STATUS result = OXL_SUCCESS;
  // Holds only a block allocated here. It is kept apart from `use`, which may point to the
  // caller's settings, so that the release at the end cannot free the caller's memory.
  OXL_LINK_SETTINGS* allocated = nullptr;
  if (qfe_is_linkless(hw)) {
    qfe_msec_delay(kLinklessWaitMs);
  } else {
    OxlMaskedDebugPrint(OXL_DEBUG_ENTRY | kLinkMask, "Entering %s\n", "_OxlQfeResetLink");
    // Takes the link events already queued, so that they are not mistaken later for the effect of
    // this reset.
    _OxlQfeHasLinkChanged(adapter);
    OXL_LINK_STATE before{};
    _OxlQfeGetLinkState(adapter, &before);
    OXL_LINK_SETTINGS* use = settings;
    if (use != nullptr) {
      // Stored before the firmware is asked, so _OxlQfeGetLinkSettings returns the new settings
      // even when the reset then fails.
      adapter->LinkSettings = *use;
      _OxlPrintLinkSettings(kLinkMask, "OxlZorbeResetLink", *use);
    } else {
      // Without settings from the caller the link is restarted with the current ones, fetched into
      // this temporary block. If there is no memory, `use` stays null and the whole firmware part
      // is skipped.
      allocated = static_cast<OXL_LINK_SETTINGS*>(_OxlAllocateMemory(sizeof *allocated, __FILE__, __LINE__));
      if (allocated == nullptr) {
        result = OxlCode(OXL_CODE_NO_MEMORY);
      } else {
        OxlGetLinkSettings(adapter, allocated);
        use = allocated;
      }
    }
    if (use != nullptr) {
      // Value-initialised, so the fields not set below go to the firmware as zero.
      qfe_aqc_set_phy_config config{};
      UINT32 speed = 0;
      if (use->AutoNegEnabled) {
        config.abilities = 0x02;
        OxlMaskedDebugPrint(kLinkMask, "Autoneg link reset\n");
        speed = use->AutoNegAdvertisedSpeedDuplex;
        if (speed != 0) OxlMaskedDebugPrint(kLinkMask, "AutoNeg an unsupported speed\n");
      } else {
        OxlMaskedDebugPrint(kLinkMask, "Forced link reset\n");
        speed = use->ForcedSpeedDuplex;
        if (speed != 0) OxlMaskedDebugPrint(kLinkMask, "Forcing an unsupported speed\n");
      }
      config.link_speed = firmwareSpeedOf(speed);
      // The steps depend on each other: the configuration has to be accepted before the restart
      // that applies it, and loopback is set only after a successful restart. The first failure
      // ends the chain.
      if (qfe_aq_set_phy_config(hw, &config, nullptr) != QFE_SUCCESS) {
        OxlMaskedDebugPrint(kLinkMask, "AQ set link setings failed\n");
        result = OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
      } else if (qfe_aq_set_link_restart_an(hw, nullptr) != QFE_SUCCESS) {
        OxlMaskedDebugPrint(kLinkMask, "AQ Link reset failed\n");
        result = OxlCode(OXL_CODE_AQ_COMMAND_FAILED);
      } else if (use->LoopbackMode != OXL_LOOPBACK_MODE_NONE) {
        _OxlQfeSetLoopbackMode(adapter, use);
      }
    }
  }
  // The state is filled in on failure as well, so a caller can see what the link looks like after
  // a refused reset.
  if (state != nullptr) OxlGetLinkState(adapter, state);
  _OxlFreeMemory(allocated, __FILE__, __LINE__);
  return result;
}

// ---- PHY registers

OXL_STATUS _OxlQfeReadPhyRegister16(OXL_ADAPTER_HANDLE adapter, OXL_REGISTER reg, UINT16* value) {
  // Device page 1 is the default for callers that name no page; it matters only for a clause-45
  // PHY.
  return _OxlQfeReadPhyRegister16Ex(adapter, 1, reg, value);
}

OXL_STATUS _OxlQfeWritePhyRegister16(OXL_ADAPTER_HANDLE adapter, OXL_REGISTER reg, UINT16 value) {
  return _OxlQfeWritePhyRegister16Ex(adapter, 1, reg, value);
}

namespace {

// The access of the clause the PHY type speaks; `name` in the message when
// the type is none the family knows.
template <typename Clause22, typename Clause45>
OXL_STATUS byClause(OXL_ADAPTER_HANDLE adapter, const char* name, Clause22 clause22, Clause45 clause45) {
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  // The two accesses arrive as callables, so only the chosen one runs. The type comes from the
  // stored link information, so it is only as recent as the last update of that structure.
  switch (clauseOf(hw->phy.link_info.phy_type)) {
    case Clause::k22:
      return clause22();
    case Clause::k45:
      return clause45();
    case Clause::kUnknown:
      break;
  }
  OxlMaskedDebugPrint(kPhyTypeMask, "%s: unidentified phy type.\n", name);
  return OXL_BAD_PARAMETER;
}

}  // namespace

OXL_STATUS _OxlQfeReadPhyRegister16Ex(OXL_ADAPTER_HANDLE adapter, UINT32 page, OXL_REGISTER reg, UINT16* value) {
  // A clause-22 frame has no page, so the page argument is dropped on that route and not checked.
  return byClause(
      adapter, "_OxlQfeReadPhyRegister16Ex", [&] { return _OxlQfeReadPhyRegisterClause22(adapter, reg, value); },
      [&] { return _OxlQfeReadPhyRegisterClause45(adapter, page, reg, value); });
}

OXL_STATUS _OxlQfeWritePhyRegister16Ex(OXL_ADAPTER_HANDLE adapter, UINT32 page, OXL_REGISTER reg, UINT16 value) {
  return byClause(
      adapter, "_OxlQfeWritePhyRegister16Ex", [&] { return _OxlQfeWritePhyRegisterClause22(adapter, reg, value); },
      [&] { return _OxlQfeWritePhyRegisterClause45(adapter, page, reg, value); });
}

namespace {

enum class Bound { kFits, kPort, kRegister };

// The port (the clause-22 bound for either clause: a larger number would
// reach another port's PHY) and the register fields, each fault logged.
Bound checkFields(UINT32 port, bool registerFits, UINT32 mask, const char* name) {
  // The port is tested first, so a register fault is reported only for a valid port.
  if (port > QFE_MAX_MDIO_PORT) {
    OxlMaskedDebugPrint(mask, "%s: Port number out of boundaries <0;3>", name);
    return Bound::kPort;
  }
  if (!registerFits) {
    OxlMaskedDebugPrint(mask, "%s: Register out of boundaries\n", name);
    return Bound::kRegister;
  }
  return Bound::kFits;
}

// The address frame of a clause-45 access: the polls left for its data
// frame (the late bound when the address took them all), none when it
// timed out.
std::optional<UINT32> addressFrame(qfe_hw* hw, UINT32 command, UINT32 fields, OXL_REGISTER reg) {
  // The address frame carries the register number in its low 16 bits and leaves the operation bits
  // at zero.
  qfe_wr32(hw, command, fields | QFE_MDIO_BUSY | reg);
  const UINT32 used = waitMdio(hw, command, kMdioPolls);
  if (used > kMdioPolls) return std::nullopt;
  // The two frames of one access share a budget of ten polls: an address frame that needed 3
  // leaves 7 for the data frame.
  return used < kMdioPolls ? kMdioPolls - used : kMdioLatePolls;
}

}  // namespace

OXL_STATUS _OxlQfeReadPhyRegisterClause45(OXL_ADAPTER_HANDLE adapter, UINT32 page, OXL_REGISTER reg, UINT16* value) {
  constexpr const char* kName = "_OxlQfeReadPhyRegisterClause45";
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || value == nullptr) return OXL_BAD_PARAMETER;
  const UINT32 port = mdioPort(hw);
  const Bound bound = checkFields(port, reg < kMaxField && page < kMaxField, kReadMask, kName);
  if (bound == Bound::kRegister) OxlMaskedDebugPrint(kReadMask, "%s returned value %d.\n", kName, *value);
  if (bound != Bound::kFits) return OXL_BAD_PARAMETER;
  // Each port has its own command and data register, four bytes apart, so port 2 uses the ones at
  // offset 8.
  const UINT32 command = QFE_GLGEN_MSCA + 4 * port;
  // Page 3 on port 1 gives 0x30000 | 0x200000 = 0x230000. Address and data frames must carry the
  // same fields to reach the same device.
  const UINT32 fields = page << kDeviceShift | port << kPortShift;
  const std::optional<UINT32> left = addressFrame(hw, command, fields, reg);
  if (!left) return timedOut(kName);
  qfe_wr32(hw, command, fields | kClause45Read);
  // The data register holds the result only once busy has cleared. A read delivers its value in
  // the upper 16 bits, hence the shift that follows; after a time-out the caller's value is not
  // written.
  if (waitMdio(hw, command, *left) > *left) return timedOut(kName);
  *value = static_cast<UINT16>(qfe_rd32(hw, QFE_GLGEN_MSRWD + 4 * port) >> 16);
  OxlMaskedDebugPrint(kReadMask, "%s returned value %d.\n", kName, *value);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeWritePhyRegisterClause45(OXL_ADAPTER_HANDLE adapter, UINT32 page, OXL_REGISTER reg, UINT16 value) {
  constexpr const char* kName = "_OxlQfeWritePhyRegisterClause45";
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  const UINT32 port = mdioPort(hw);
  if (checkFields(port, reg < kMaxField && page < kMaxField, kWriteMask, kName) != Bound::kFits)
    return OXL_BAD_PARAMETER;
  const UINT32 command = QFE_GLGEN_MSCA + 4 * port;
  const UINT32 fields = page << kDeviceShift | port << kPortShift;
  const std::optional<UINT32> left = addressFrame(hw, command, fields, reg);
  if (!left) return timedOut(kName);
  // The data has to be in place before the command, because writing the command with its busy bit
  // starts the transfer. Write data goes in the low 16 bits, while a read returns its data in the
  // upper 16.
  qfe_wr32(hw, QFE_GLGEN_MSRWD + 4 * port, value);
  qfe_wr32(hw, command, fields | kClause45Write);
  if (waitMdio(hw, command, *left) > *left) return timedOut(kName);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeReadPhyRegisterClause22(OXL_ADAPTER_HANDLE adapter, OXL_REGISTER reg, UINT16* value) {
  constexpr const char* kName = "_OxlQfeReadPhyRegisterClause22";
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr || value == nullptr) return OXL_BAD_PARAMETER;
  const UINT32 port = mdioPort(hw);
  // Five bits of register: a larger one would spill into the port field.
  if (checkFields(port, reg < kMaxField, kReadMask, kName) != Bound::kFits) return OXL_BAD_PARAMETER;
  const UINT32 command = QFE_GLGEN_MSCA + 4 * port;
  // One frame is enough, as the register number travels in the field that clause 45 uses for the
  // device. Register 4 on port 1 gives 0x200000 | 0x40000 = 0x240000 before the operation bits are
  // added.
  qfe_wr32(hw, command, port << kPortShift | reg << kDeviceShift | kClause22Read);
  if (waitMdio(hw, command, kMdioPolls) > kMdioPolls) return timedOut(kName);
  *value = static_cast<UINT16>(qfe_rd32(hw, QFE_GLGEN_MSRWD + 4 * port) >> 16);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQfeWritePhyRegisterClause22(OXL_ADAPTER_HANDLE adapter, OXL_REGISTER reg, UINT16 value) {
  constexpr const char* kName = "_OxlQfeWritePhyRegisterClause22";
  qfe_hw* hw = _OxlQfeHw(adapter);
  if (hw == nullptr) return OXL_BAD_PARAMETER;
  const UINT32 port = mdioPort(hw);
  if (checkFields(port, reg < kMaxField, kWriteMask, kName) != Bound::kFits) return OXL_BAD_PARAMETER;
  const UINT32 command = QFE_GLGEN_MSCA + 4 * port;
  // Data first, then the command that sends it, as in the clause-45 write.
  qfe_wr32(hw, QFE_GLGEN_MSRWD + 4 * port, value);
  qfe_wr32(hw, command, port << kPortShift | reg << kDeviceShift | kClause22Write);
  if (waitMdio(hw, command, kMdioPolls) > kMdioPolls) return timedOut(kName);
  return OXL_SUCCESS;
}

// A fixed answer that looks at neither the adapter nor its handle.
BOOLEAN _OxlQfeIsRscCapable(OXL_ADAPTER_HANDLE) { return FALSE; }

// Reports no hardware filters, whatever type is asked for.
UINT32 _OxlQfeGetFilterCount(OXL_ADAPTER_HANDLE, OXL_HW_FILTER_TYPE) { return 0; }
