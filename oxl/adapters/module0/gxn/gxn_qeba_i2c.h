// The server family's bit-banged two-wire master on 0x0102C, the byte
// operations on it, the qebd thermal sensor, EEE of qebd and qebe, and the
// VMDq switch controls. Results: 0, +13 (SW_FW_SYNC not obtained), +14 (not
// this controller or sensor block), +19 (a line that does not follow, no ACK).
#pragma once

#include "oxl/adapters/module0/gxn/gxn_hw.h"

inline constexpr UINT32 GXN_I2CPARAMS = 0x0102C;
inline constexpr UINT8 GXN_EMC_ADDRESS = 0xF8;

// ---- Line primitives: each passes the working register value by pointer.
void gxn_i2c_start(gxn_hw* hw);
void gxn_i2c_stop(gxn_hw* hw);
void gxn_i2c_bus_clear(gxn_hw* hw);
int32_t gxn_clock_out_i2c_byte(gxn_hw* hw, UINT8 data);
int32_t gxn_clock_in_i2c_byte(gxn_hw* hw, UINT8* data);
int32_t gxn_clock_out_i2c_bit(gxn_hw* hw, BOOLEAN data);
int32_t gxn_clock_in_i2c_bit(gxn_hw* hw, BOOLEAN* data);
int32_t gxn_get_i2c_ack(gxn_hw* hw);
int32_t gxn_set_i2c_data(gxn_hw* hw, UINT32* i2cctl, BOOLEAN data);
void gxn_raise_i2c_clk(gxn_hw* hw, UINT32* i2cctl);
void gxn_lower_i2c_clk(gxn_hw* hw, UINT32* i2cctl);
BOOLEAN gxn_get_i2c_data(UINT32* i2cctl);
int32_t gxn_set_i2c_bb(gxn_hw* hw);

// ---- Byte transfers under SW_FW_SYNC mask 0x02: a write once, a read up to
// nine times with 100 ms between.
int32_t gxn_read_i2c_byte_generic(gxn_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data);
int32_t gxn_write_i2c_byte_generic(gxn_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data);

// ---- Thermal sensors of a qebd on LAN function 0 (+14 elsewhere).
int32_t gxn_init_thermal_sensor_thresh_generic(gxn_hw* hw);
int32_t gxn_get_thermal_sensor_data_generic(gxn_hw* hw);

// ---- EEE by the family part's eee_disable.
int32_t gxn_set_eee_qebd(gxn_hw* hw);
int32_t gxn_set_eee_qebe(gxn_hw* hw);
int32_t gxn_get_eee_status_qebe(gxn_hw* hw, BOOLEAN* status);

// ---- VMDq switch controls.
void gxn_vmdq_set_replication_pf(gxn_hw* hw, BOOLEAN enable);
void gxn_vmdq_set_loopback_pf(gxn_hw* hw, BOOLEAN enable);
// Enabling: -4 (nothing written) for a pf whose bits pf and pf + 7 are not
// both in the spoof field (bits 0-15); 0 otherwise.
int32_t gxn_vmdq_set_anti_spoofing_pf(gxn_hw* hw, BOOLEAN enable, int pf);
