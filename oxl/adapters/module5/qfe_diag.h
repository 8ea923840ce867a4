// The family's self-tests: the register test over the diagnostic table, the
// shadow-RAM test, a firmware loopback mode and the firmware-alive test.
#pragma once

#include "oxl/adapters/module5/qfe_type.h"

// One run of registers: offset + element x stride for each element, the
// bits of `mask` tested.
struct qfe_diag_reg_test_info {
  UINT32 offset;
  UINT32 mask;
  UINT32 elements;
  UINT32 stride;
};
// The table, ended by a row of offset 0.
inline constexpr UINT32 QFE_DIAG_REG_ROWS = 11;
extern const qfe_diag_reg_test_info qfe_reg_list[QFE_DIAG_REG_ROWS + 1];

// Each register takes the four patterns (masked) and its own value back:
// QFE_ERR_DIAG_TEST_FAILED at the first that does not read back (the
// register then keeps the pattern).
qfe_status_code qfe_diag_reg_test(qfe_hw* hw);
// Word 0 must read with bits 6-7 = 01; then the checksum's validation.
qfe_status_code qfe_diag_eeprom_test(qfe_hw* hw);
// The firmware's loopback mode 1 << mode; QFE_ERR_DIAG_TEST_FAILED when refused.
qfe_status_code qfe_diag_set_loopback(qfe_hw* hw, UINT32 mode);
qfe_status_code qfe_diag_fw_alive_test(qfe_hw* hw);
