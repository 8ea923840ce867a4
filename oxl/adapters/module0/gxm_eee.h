// The energy-efficient-Ethernet parameters of the newer server families, one
// named field of the EEE control (0x00E30) or setup (0x00E34) register at a
// time, their defaults, and the wake-up filters and status.
//
// Unless a line says otherwise an operation answers an invalid handle with
// "Adapter handle is invalid".
#pragma once

#include "oxl/device/oxl_adapter.h"

// The field, right-aligned: 0; 1 for no parameter, one past the last or a
// NULL output (nothing stored).
OXL_STATUS _OxlGxmGetEeeParameter(OXL_ADAPTER_HANDLE handle, OXL_EEE_PARAMS parameter, UINT32* data);
// The field from the low bits of `data`, both registers written (setup,
// then control): the control write's status; 1 for no parameter, one past
// the last and the three status fields (nothing written).
OXL_STATUS _OxlGxmSetEeeParameter(OXL_ADAPTER_HANDLE handle, OXL_EEE_PARAMS parameter, UINT32 data);
// Minimum wake times 60 (100 Mb/s) and 33 (1000 Mb/s), no minimum wake
// request time, the MII and the clock stopped in LPI, LPI delays 3 after
// link-up and 2: 0 whatever the single writes gave.
OXL_STATUS _OxlGxmSetEeeParametersDefaults(OXL_ADAPTER_HANDLE handle);
// The wake-up status register: the read's status; 1 for NULL.
OXL_STATUS _OxlGxmGetWakeUpStatus(OXL_ADAPTER_HANDLE handle, OXL_WAKEUP_STATUS* status);
// Every status bit cleared: the write's status.
OXL_STATUS _OxlGxmClearWakeUpStatus(OXL_ADAPTER_HANDLE handle);
// The filter control register := `filters`: the write's status.
OXL_STATUS _OxlGxmSetWakeUpFilters(OXL_ADAPTER_HANDLE handle, OXL_WAKEUP_FILTERS filters);
