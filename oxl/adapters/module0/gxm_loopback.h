// Module 0's loopback modes. The set-ups answer TRUE once the mode is set
// (and recorded in the private block), FALSE when the adapter or speed has
// no such mode; the line loopback answers a status: 0, the PHY write's
// status, or "Not Implemented" where the PHY has none or a loopback runs.
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"
#include "oxl/device/oxl_adapter.h"

// The link reset's dispatcher; may rewrite the record's LoopbackMode,
// AutoNegEnabled and ForcedSpeedDuplex.
BOOLEAN _OxlGxmSetLoopbackMode(OXL_ADAPTER_STRUCTURE* adapter, OXL_LINK_SETTINGS* settings);
BOOLEAN _OxlGxmSetMacLoopback(OXL_ADAPTER_STRUCTURE* adapter);
// Speed 10, 100 or 1000.
BOOLEAN _OxlGxmSetPhyLoopback(OXL_ADAPTER_STRUCTURE* adapter, UINT16 speed);
BOOLEAN _OxlGxmSetIntegratedM88PhyLoopback(OXL_ADAPTER_STRUCTURE* adapter, UINT16 speed);
BOOLEAN _OxlGxmSetQygaPhyLoopback(OXL_ADAPTER_STRUCTURE* adapter, UINT16 speed);
BOOLEAN _OxlGxmSetQygbPhyLoopback(OXL_ADAPTER_STRUCTURE* adapter, UINT16 speed);
BOOLEAN _OxlGxmSetLsiPhyLoopback(OXL_ADAPTER_STRUCTURE* adapter, UINT16 speed);
BOOLEAN _OxlGxmSetAthPhyLoopback(OXL_ADAPTER_STRUCTURE* adapter, UINT16 speed);
BOOLEAN _OxlGxmSetTolmerPhyLoopback(OXL_ADAPTER_STRUCTURE* adapter, UINT16 speed);
BOOLEAN _OxlGxmSetYelvaPhyLoopback(OXL_ADAPTER_STRUCTURE* adapter, UINT16 speed);
BOOLEAN _OxlGxmSetOstrumPhyLoopback(OXL_ADAPTER_STRUCTURE* adapter, UINT16 speed);
BOOLEAN _OxlGxmSetBraskLoopback(OXL_ADAPTER_STRUCTURE* adapter, UINT16 speed);
BOOLEAN _OxlQebfSetQygaPhyLoopback(OXL_ADAPTER_STRUCTURE* adapter, UINT16 speed);
// TRUE when the PHY reads back as looped.
BOOLEAN _OxlGxmSetNonIntegratedPhyLoopback(OXL_ADAPTER_STRUCTURE* adapter);
BOOLEAN _OxlGxmSetExternalLoopback(OXL_ADAPTER_STRUCTURE* adapter, OXL_LINK_SETTINGS* settings);
void _OxlGxmEnableCrundExternalLoopback1000(OXL_ADAPTER_HANDLE handle);
void _OxlGxmEnablePiltExternalLoopback1000(OXL_ADAPTER_HANDLE handle);
BOOLEAN _OxlGxmSetSerdesLoopback(OXL_ADAPTER_STRUCTURE* adapter);
// The slot OxlFuncSetLineLoopback.
OXL_STATUS _OxlGxmSetLineLoopback(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
OXL_STATUS _OxlGxmSetMarvellLineLoopback(OXL_ADAPTER_HANDLE handle, BOOLEAN enable, UINT32 page, UINT32 reg);
void _OxlGxmResetGerrowClkAndCrs(OXL_ADAPTER_STRUCTURE* adapter);
void _OxlGxmDisableM88PhyReceiver(OXL_ADAPTER_STRUCTURE* adapter);
void _OxlGxmEnableM88PhyReceiver(OXL_ADAPTER_STRUCTURE* adapter);
