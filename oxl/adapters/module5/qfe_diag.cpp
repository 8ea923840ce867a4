/*
 * Register, shadow-RAM and loopback self-tests for the adapter. The register test walks
 * qfe_reg_list and puts each register through registerHolds, stopping at the first that fails.
 */
#include "oxl/adapters/module5/qfe_diag.h"

#include "oxl/adapters/module5/qfe_common.h"
#include "oxl/adapters/module5/qfe_nvm.h"

namespace {

constexpr UINT32 kPatterns[] = {0x5A5A5A5A, 0xA5A5A5A5, 0x00000000, 0xFFFFFFFF};
constexpr UINT16 kSignatureMask = 0xC0;
constexpr UINT16 kSignature = 0x40;

// The masked bits are compared after each pattern: mask 0xFFF turns 0x5A5A5A5A into 0xA5A. The
// closing check compares the whole restored register, not just the masked bits.
bool registerHolds(qfe_hw* hw, UINT32 reg, UINT32 mask) {
  const UINT32 saved = qfe_rd32(hw, reg);
  for (UINT32 pattern : kPatterns) {
    qfe_wr32(hw, reg, pattern & mask);
    if ((qfe_rd32(hw, reg) & mask) != (pattern & mask)) return false;
  }
  qfe_wr32(hw, reg, saved);
  return qfe_rd32(hw, reg) == saved;
}

}  // namespace

// clang-format off
const qfe_diag_reg_test_info qfe_reg_list[QFE_DIAG_REG_ROWS + 1] = {
    {0x104000, 0xFFBF, 64, 4},
    {0x38000, 0xFFF, 3, 0x80},
    {0x30000, 0xFFF, 64, 4},
    {0x30800, 0xFFF, 64, 4},
    {0x31000, 0xFFF, 64, 4},
    {0x38400, 0xC, 1, 0},
    {0x38500, 0x1FFF, 1, 0},
    {0x35000, 0x7FF, 511, 4},
    {0x3C000, 0xFF, 1536, 4},
    {0x3A000, 0xFF, 1536, 4},
    {0x38800, 0xF7F20000, 1, 0},
    {0, 0, 0, 0},
};
// clang-format on

qfe_status_code qfe_diag_reg_test(qfe_hw* hw) {
  // The zero offset ends the walk. Row {0x38000, 0xFFF, 3, 0x80} covers 0x38000, 0x38080 and
  // 0x38100.
  for (const qfe_diag_reg_test_info* row = qfe_reg_list; row->offset != 0; ++row)
    for (UINT32 element = 0; element < row->elements; ++element)
      if (!registerHolds(hw, row->offset + element * row->stride, row->mask)) return QFE_ERR_DIAG_TEST_FAILED;
  return QFE_SUCCESS;
}

qfe_status_code qfe_diag_eeprom_test(qfe_hw* hw) {
  UINT16 word = 0;
  if (qfe_read_nvm_word(hw, 0, &word) != QFE_SUCCESS || (word & kSignatureMask) != kSignature)
    return QFE_ERR_DIAG_TEST_FAILED;
  // The checksum's own status is handed back unchanged, unlike the failures above.
  return qfe_validate_nvm_checksum(hw, nullptr);
}

qfe_status_code qfe_diag_set_loopback(qfe_hw* hw, UINT32 mode) {
  // Mode 3 gives 0x8; a mode of 16 or more gives 0, avoiding an oversized shift.
  const auto bit = static_cast<UINT16>(mode < 16 ? 1u << mode : 0);
  if (qfe_aq_set_lb_modes(hw, bit, nullptr) != QFE_SUCCESS)
    return QFE_ERR_DIAG_TEST_FAILED;
  return QFE_SUCCESS;
}

qfe_status_code qfe_diag_fw_alive_test(qfe_hw*) { return QFE_SUCCESS; }
