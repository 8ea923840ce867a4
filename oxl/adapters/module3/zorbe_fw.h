// The layer's helpers on the adapter beside the MAC: the external thermal
// sensors the NVM describes (over I2C on qxb, PHY registers on qxc) and the
// bit-serial link to a bypass adapter's controller on the ESDP pins.
#pragma once

#include "oxl/adapters/module3/zorbe_type.h"

// Thermal: the empty-slot code 0x7FFFFFFF for a configuration these do not
// handle (another MAC, LAN port 1, no or another kind of sensor block), -36
// on qxc while its sensor is off.
int32_t zorbe_init_thermal_sensor_thresh_generic(zorbe_hw* hw);
int32_t zorbe_get_thermal_sensor_data_generic(zorbe_hw* hw);
int32_t zorbe_init_thermal_sensor_thresh_qxc(zorbe_hw* hw);
int32_t zorbe_get_thermal_sensor_data_qxc(zorbe_hw* hw);

// Bypass: -5 for a null status, -11 on a MAC without the pins, -32 when an
// exchange inside a composite operation fails, -35 when a control write is
// not confirmed.
int32_t zorbe_bypass_rw_generic(zorbe_hw* hw, UINT32 cmd, UINT32* status);
BOOLEAN zorbe_bypass_valid_rd_generic(UINT32 in_reg, UINT32 out_reg);
int32_t zorbe_bypass_set_generic(zorbe_hw* hw, UINT32 cmd, UINT32 event, UINT32 action);
int32_t zorbe_bypass_rd_eep_generic(zorbe_hw* hw, UINT32 addr, UINT8* value);
