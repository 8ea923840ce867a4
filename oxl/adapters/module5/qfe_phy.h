// Link state, link reset and PHY register access of the 40-gigabit module:
// the firmware owns the link (its link-status reply and events, its PHY
// commands); external PHY registers are reached through the MDIO command
// and data registers, clause 22 or clause 45 by the PHY type. The family's
// link-less platform answers fixed values.
#pragma once

#include "oxl/adapters/module5/qfe_type.h"
#include "oxl/device/oxl_adapter.h"

inline constexpr UINT32 QFE_GLGEN_MSCA = 0x8818C;   // + 4 x port
inline constexpr UINT32 QFE_GLGEN_MSRWD = 0x8819C;  // + 4 x port
inline constexpr UINT32 QFE_MDIO_BUSY = 1u << 30;
inline constexpr UINT32 QFE_MAX_MDIO_PORT = 3;

// TRUE for the family's link-less platform.
bool qfe_is_linkless(const qfe_hw* hw);

OXL_STATUS _OxlQfeGetLinkState(OXL_ADAPTER_HANDLE adapter, OXL_LINK_STATE* state);
OXL_STATUS _OxlQfeGetLinkSettings(OXL_ADAPTER_HANDLE adapter, OXL_LINK_SETTINGS* settings);
// "Admin Queue command failed" when the abilities cannot be had; link-less:
// 10 full and "Not Implemented".
OXL_STATUS _OxlQfeGetLinkCapabilities(OXL_ADAPTER_HANDLE adapter, OXL_SPEED_DUPLEX* capabilities);
OXL_STATUS _OxlQfeGetSupportedPhyLayerType(OXL_ADAPTER_HANDLE adapter, OXL_PHYSICAL_LAYER_TYPE* type);
OXL_MEDIA_TYPE _OxlQfeGetMediaType(OXL_ADAPTER_HANDLE adapter);
// Takes the pending events: TRUE when one was a link-status event.
BOOLEAN _OxlQfeHasLinkChanged(OXL_ADAPTER_HANDLE adapter);
// The PHY set up from the settings given (else the record's) and
// auto-negotiation restarted: "Admin Queue command failed"; "Resource
// allocation failed". The state afterwards when asked.
OXL_STATUS _OxlQfeResetLink(OXL_ADAPTER_HANDLE adapter, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state);
// MAC loopback through the offload control register; other modes do nothing.
OXL_STATUS _OxlQfeSetLoopbackMode(OXL_ADAPTER_HANDLE adapter, OXL_LINK_SETTINGS* settings);

// PHY registers: page 1 for the plain forms; 1 for a PHY type that is
// neither clause 22 nor clause 45.
OXL_STATUS _OxlQfeReadPhyRegister16(OXL_ADAPTER_HANDLE adapter, OXL_REGISTER reg, UINT16* value);
OXL_STATUS _OxlQfeWritePhyRegister16(OXL_ADAPTER_HANDLE adapter, OXL_REGISTER reg, UINT16 value);
OXL_STATUS _OxlQfeReadPhyRegister16Ex(OXL_ADAPTER_HANDLE adapter, UINT32 page, OXL_REGISTER reg, UINT16* value);
OXL_STATUS _OxlQfeWritePhyRegister16Ex(OXL_ADAPTER_HANDLE adapter, UINT32 page, OXL_REGISTER reg, UINT16 value);
// 1 for a port above 3 or a register (or page) of 32 or more; "Timeout
// Error" when the command does not finish (nothing is read then).
OXL_STATUS _OxlQfeReadPhyRegisterClause22(OXL_ADAPTER_HANDLE adapter, OXL_REGISTER reg, UINT16* value);
OXL_STATUS _OxlQfeWritePhyRegisterClause22(OXL_ADAPTER_HANDLE adapter, OXL_REGISTER reg, UINT16 value);
OXL_STATUS _OxlQfeReadPhyRegisterClause45(OXL_ADAPTER_HANDLE adapter, UINT32 page, OXL_REGISTER reg, UINT16* value);
OXL_STATUS _OxlQfeWritePhyRegisterClause45(OXL_ADAPTER_HANDLE adapter, UINT32 page, OXL_REGISTER reg, UINT16 value);

BOOLEAN _OxlQfeIsRscCapable(OXL_ADAPTER_HANDLE adapter);
UINT32 _OxlQfeGetFilterCount(OXL_ADAPTER_HANDLE adapter, OXL_HW_FILTER_TYPE type);
