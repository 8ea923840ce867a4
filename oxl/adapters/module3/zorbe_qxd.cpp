// The fourth generation's NVM parameters and its FLSW writers, which hold
// the NVM resource around the generic writer.
#include "oxl/adapters/module3/zorbe_api.h"
#include "oxl/adapters/module3/zorbe_common.h"
#include "oxl/adapters/module3/zorbe_fill.h"
#include "oxl/adapters/module3/zorbe_osdep.h"

int32_t zorbe_init_eeprom_params_qxd(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Sampled before the call below, which may set the type. The FLSW fill is applied only on a
  // first initialisation and after the base fill, so its entries override the base ones.
  bool fresh = hw->eeprom.type == zorbe_eeprom_uninitialized;
  int32_t status = zorbe_init_eeprom_params_qxc(hw);
  if (fresh && (zorbe_read_reg(hw, ZORBE_FLA) & ZORBE_FLA_FLSW_NVM))
    zorbeApplyFill(hw->eeprom.ops, ZORBE_QXD_FLSW_NVM_FILL, ZorbeFillFacts{});
  return status;
}

// Goes through the buffer writer as one word, so it takes the NVM resource too.
int32_t zorbe_write_flsw_qxd(zorbe_hw* hw, UINT16 offset, UINT16 data) {
  return zorbe_write_flsw_buffer_qxd(hw, offset, 1, &data);
}

int32_t zorbe_write_flsw_buffer_qxd(zorbe_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  ZORBE_ENTER();
  if (zorbe_acquire_swfw_semaphore(hw, ZORBE_GSSR_NVM) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
  int32_t status = zorbe_write_eeprom_buffer_flsw_generic(hw, offset, words, data);
  // Released whether or not the write succeeded.
  zorbe_release_swfw_semaphore(hw, ZORBE_GSSR_NVM);
  return status;
}
