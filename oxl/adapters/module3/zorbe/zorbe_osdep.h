// What the zorbe layer uses of the library: registers and PCI Express
// configuration words through the adapter record in `back`, delays and the
// masked debug log, and the two routines of module 3 it calls: the one
// header through which the layer reaches module 3.
#pragma once

#include "oxl/adapters/module3/zorbe/zorbe_type.h"
#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_time.h"

inline constexpr UINT32 ZORBE_DEBUG_ENTRY = 0x00010000;
inline constexpr UINT32 ZORBE_DEBUG_HW = 0x00000040;

inline constexpr UINT32 ZORBE_STATUS = 0x00008;

inline OXL_ADAPTER_HANDLE zorbe_back(const zorbe_hw* hw) { return static_cast<OXL_ADAPTER_HANDLE>(hw->back); }

// A failed read counts as 0, as the library's register reader gives it.
inline UINT32 zorbe_read_reg(zorbe_hw* hw, UINT32 reg) { return _OxlReadMacReg(zorbe_back(hw), reg); }
inline void zorbe_write_reg(zorbe_hw* hw, UINT32 reg, UINT32 value) {
  OxlWriteMacRegister32(zorbe_back(hw), reg, value);
}
// Posted writes reach the device before a delay once STATUS was read.
inline void zorbe_write_flush(zorbe_hw* hw) { zorbe_read_reg(hw, ZORBE_STATUS); }
inline UINT16 zorbe_read_pci_cfg_word(zorbe_hw* hw, UINT32 offset) {
  return _OxlReadPciExWord(zorbe_back(hw), offset);
}
inline void zorbe_usec_delay(UINT32 microseconds) { OxlDelayMicroseconds(microseconds); }
inline void zorbe_msec_delay(UINT32 milliseconds) { OxlDelayMilliseconds(milliseconds); }

#define ZORBE_ENTER() OxlMaskedDebugPrint(ZORBE_DEBUG_ENTRY, "Entering %s\n", __func__)
#define zorbe_dbg(...) OxlMaskedDebugPrint(ZORBE_DEBUG_HW, __VA_ARGS__)

// ---- Of module 3 (its virtual-function and mailbox code)

// The virtual functions' fill (with the virtual-function operations).
int32_t zorbe_init_ops_vf(zorbe_hw* hw);
// The PF mailbox parameters, installed as mbx.ops.init_params from qxb on.
void zorbe_init_mbx_params_pf(zorbe_hw* hw);
