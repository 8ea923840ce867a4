/*
 * Drives a two-wire I2C bus by hand through GXN_I2CPARAMS, and sets up thermal sensors, EEE and
 * the VMDq switch bits through registers, NVM and the PHY. The line primitives build bits, the
 * bits build bytes, and the byte transfers add start, ACK and stop while holding the I2C
 * semaphore. The primitives pass along a working copy of the register, so each step keeps the line
 * states left by the one before. The transfers do not switch bit-bang mode on themselves;
 * gxn_set_i2c_bb does that and has to run first. The thermal code reaches its external sensors
 * through the PHY's I2C byte operations, using a sensor list found in the NVM.
 */
#include "oxl/adapters/module0/gxn/gxn_qeba_i2c.h"

#include <cstring>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_qebf.h"
#include "oxl/adapters/module0/gxn/gxn_qeba.h"
#include "oxl/os/oxl_debug.h"

namespace {

#define GXN_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

// 0x0102C's lines.
constexpr UINT32 kBitBang = 1u << 8;
constexpr UINT32 kClockOut = 1u << 9;
constexpr UINT32 kDataOut = 1u << 10;
constexpr UINT32 kDataRelease = 1u << 11;  // set: the data line is let go
constexpr UINT32 kDataIn = 1u << 12;
// Set by each data-line write and cleared by each clock edge.
constexpr UINT32 kDriveControl = 1u << 13;
constexpr UINT32 kClockIn = 1u << 14;
constexpr UINT32 kCtrlExtI2cEnable = 1u << 25;
constexpr UINT16 kI2cSemaphore = GXN_SWFW_PHY0_SM;  // mask 0x02 whatever the function
// Every failed try is followed by a 100 ms wait, so a device that never answers costs at least 900
// ms.
constexpr int kReadTries = 9;
constexpr int kAckClockPolls = 10;

// Thermal sensors: the internal sensor's registers and the NVM block.
constexpr UINT32 kThermalStatus = 0x08100;
constexpr UINT32 kThermalMaxOp = 0x08104;
constexpr UINT32 kThermalCaution = 0x0810C;
constexpr UINT16 kThermalPointer = 0x3E;
// Both tables are indexed by ThermalSensorWord::index(), which is two bits wide and so stays
// within 0 to 3.
constexpr UINT8 kEmcLimit[4] = {0x20, 0x19, 0x1A, 0x30};
constexpr UINT8 kEmcTemperature[4] = {0x00, 0x01, 0x23, 0x2A};
constexpr UINT16 kMaxSensors = 3;

// First word of the NVM sensor block. For example 0x0142 gives 2 sensors, type 0 and a low delta
// of 5.
struct ThermalConfig {
  UINT16 raw;
  constexpr UINT16 sensors() const { return raw & 0x7; }
  constexpr UINT16 type() const { return (raw >> 3) & 0x7; }
  constexpr UINT8 lowDelta() const { return static_cast<UINT8>((raw >> 6) & 0x1F); }
};
// One word per sensor follows the configuration word. For example 0x0564 gives a high threshold of
// 100, index 1 and location 1; location 0 marks a sensor that gets no record.
struct ThermalSensorWord {
  UINT16 raw;
  constexpr UINT8 highThreshold() const { return static_cast<UINT8>(raw & 0xFF); }
  constexpr UINT8 index() const { return static_cast<UINT8>((raw >> 8) & 0x3); }
  constexpr UINT8 location() const { return static_cast<UINT8>((raw >> 10) & 0xF); }
};

// EEE registers.
constexpr UINT32 kIpcnfg = 0x00E38;
constexpr UINT32 kEeer = 0x00E30;
constexpr UINT32 kEeeSu = 0x00E34;
constexpr UINT32 kIpcnfgEeeAdvertised = 0x0000000C;  // 100 and 1000 full
constexpr UINT32 kEeerEnable = 0x00070000;           // transmit and receive LPI, force
constexpr UINT32 kEeeSuLpiClockStop = 1u << 23;
constexpr UINT32 kEeePhyId = 0x01410EA0;
constexpr UINT16 kEeeAdvertisement = 60;  // MMD 7
constexpr UINT8 kMmdAutoneg = 7;
constexpr UINT16 kPcsStatus = 1;  // MMD 3
constexpr UINT8 kMmdPcs = 3;
constexpr UINT16 kEeeAdvertisedBits = 0x0006;

// VMDq.
constexpr UINT32 kVtCtl = 0x0581C;
constexpr UINT32 kVtCtlReplication = 1u << 30;
constexpr UINT32 kDtxSwcQebb = 0x03500;
constexpr UINT32 kDtxSwc = 0x05ACC;
constexpr UINT32 kSwcLoopback = 1u << 31;
constexpr UINT32 kSwcSpoofMask = 0x0000FFFF;
constexpr int kSwcSpoofBits = 16;
constexpr int kSwcVlanSpoofOffset = 7;  // a PF's VLAN check sits 7 bits above its MAC check

// The flush pushes the write out to the device, so that the delay a caller adds next is counted
// from the real line change.
void writeI2c(gxn_hw* hw, UINT32 value) {
  gxn_write_reg(hw, GXN_I2CPARAMS, value);
  gxn_write_flush(hw);
}

// One full clock cycle. The data line keeps the state held in *i2cctl, so the caller sets it up
// before the pulse.
void clockPulse(gxn_hw* hw, UINT32* i2cctl) {
  gxn_raise_i2c_clk(hw, i2cctl);
  gxn_usec_delay(4);
  gxn_lower_i2c_clk(hw, i2cctl);
  gxn_usec_delay(5);
}

// Only function 0 of a qebd handles the sensors; the thermal entry points return
// GXN_NOT_IMPLEMENTED for the rest.
bool thermalController(const gxn_hw* hw) { return hw->mac.type == gxn_qebd && hw->bus.func == 0; }

// The NVM's sensor block: its configuration word into *config; false
// (with 0 in *result) when there is none, or +14 for another sensor type.
bool readThermalBlock(gxn_hw* hw, UINT16* pointer, ThermalConfig* config, int32_t* result) {
  *result = GXN_SUCCESS;
  gxn_read_nvm(hw, kThermalPointer, 1, pointer);
  // Both an all-zeros and an all-ones pointer count as no block.
  if (*pointer == 0x0000 || *pointer == 0xFFFF) return false;
  gxn_read_nvm(hw, *pointer, 1, &config->raw);
  if (config->type() != 0) {
    *result = GXN_NOT_IMPLEMENTED;
    return false;
  }
  // A block that lists no sensors is treated like a missing one: false, with success in *result.
  return config->sensors() != 0;
}

// Register holding the loopback and spoof bits, which moved between generations. 0 means the MAC
// type has none here, and callers then leave the hardware alone.
UINT32 switchControlOf(const gxn_hw* hw) {
  if (hw->mac.type == gxn_qebb) return kDtxSwcQebb;
  if (hw->mac.type == gxn_qebd || hw->mac.type == gxn_qebe) return kDtxSwc;
  return 0;
}

}  // namespace

// ---- Line primitives

int32_t gxn_set_i2c_data(gxn_hw* hw, UINT32* i2cctl, BOOLEAN data) {
  // Puts one level on the data line and proves it by reading the line back. On return *i2cctl
  // holds the fresh register value, not the one written.
  gxn_trace_entry(__func__);
  *i2cctl = data ? *i2cctl | kDataOut : *i2cctl & ~kDataOut;
  *i2cctl = (*i2cctl & ~kDataRelease) | kDriveControl;
  writeI2c(hw, *i2cctl);
  gxn_usec_delay(3);
  *i2cctl = gxn_read_reg(hw, GXN_I2CPARAMS);
  // The input bit shows the actual bus level, so a line held low by another device makes sending a
  // 1 fail here.
  if (static_cast<bool>(gxn_get_i2c_data(i2cctl)) != static_cast<bool>(data)) {
    GXN_LOG("%s: Error - I2C data was not set to %X.\n", __func__, static_cast<unsigned>(data));
    return GXN_ERR_I2C;
  }
  return GXN_SUCCESS;
}

// Touches the clock and drive bits alone; the data bits are rewritten as they stand in the copy,
// since a data change while the clock is high would be read as a start or stop.
void gxn_raise_i2c_clk(gxn_hw* hw, UINT32* i2cctl) {
  gxn_trace_entry(__func__);
  *i2cctl = (*i2cctl & ~kDriveControl) | kClockOut;
  writeI2c(hw, *i2cctl);
  gxn_usec_delay(1);
}

void gxn_lower_i2c_clk(gxn_hw* hw, UINT32* i2cctl) {
  gxn_trace_entry(__func__);
  *i2cctl &= ~(kClockOut | kDriveControl);
  writeI2c(hw, *i2cctl);
  gxn_usec_delay(1);
}

// Looks at the copy, not the hardware: the caller must have read GXN_I2CPARAMS at the moment it
// wants to sample.
BOOLEAN gxn_get_i2c_data(UINT32* i2cctl) { return (*i2cctl & kDataIn) != 0 ? TRUE : FALSE; }

int32_t gxn_clock_out_i2c_bit(gxn_hw* hw, BOOLEAN data) {
  gxn_trace_entry(__func__);
  UINT32 i2cctl = gxn_read_reg(hw, GXN_I2CPARAMS);
  // The level must be settled before the clock rises. If the read-back fails, no clock pulse is
  // sent and the device does not see the bit.
  if (gxn_set_i2c_data(hw, &i2cctl, data) != GXN_SUCCESS) {
    GXN_LOG("%s: I2C data was not set to %X\n", __func__, static_cast<unsigned>(data));
    return GXN_ERR_I2C;
  }
  clockPulse(hw, &i2cctl);
  return GXN_SUCCESS;
}

// Samples one bit from the device. The data line must already be let go, as gxn_clock_out_i2c_byte
// leaves it.
int32_t gxn_clock_in_i2c_bit(gxn_hw* hw, BOOLEAN* data) {
  gxn_trace_entry(__func__);
  UINT32 i2cctl = gxn_read_reg(hw, GXN_I2CPARAMS);
  gxn_raise_i2c_clk(hw, &i2cctl);
  gxn_usec_delay(4);
  // Read again now that the clock is high, because the device's bit is valid during that phase;
  // the earlier copy predates it.
  i2cctl = gxn_read_reg(hw, GXN_I2CPARAMS);
  *data = gxn_get_i2c_data(&i2cctl);
  gxn_lower_i2c_clk(hw, &i2cctl);
  gxn_usec_delay(5);
  return GXN_SUCCESS;
}

int32_t gxn_clock_out_i2c_byte(gxn_hw* hw, UINT8 data) {
  gxn_trace_entry(__func__);
  int32_t status = GXN_SUCCESS;
  // Most significant bit first, stopping at the first bit that fails: 0xA0 goes out as 1, 0, 1, 0,
  // 0, 0, 0, 0.
  for (int bit = 7; bit >= 0 && status == GXN_SUCCESS; --bit)
    status = gxn_clock_out_i2c_bit(hw, (data >> bit) & 1 ? TRUE : FALSE);
  // Let the data line go for the device's ACK.
  const UINT32 i2cctl = gxn_read_reg(hw, GXN_I2CPARAMS) | kDataRelease;
  // Done after a failed bit as well, so the line is not left driven.
  writeI2c(hw, i2cctl);
  return status;
}

int32_t gxn_clock_in_i2c_byte(gxn_hw* hw, UINT8* data) {
  gxn_trace_entry(__func__);
  UINT8 value = 0;
  for (int i = 0; i < 8; ++i) {
    BOOLEAN bit = FALSE;
    gxn_clock_in_i2c_bit(hw, &bit);
    // Bits arrive most significant first, so each one shifts the earlier ones up: 1, 0, 1 builds
    // 1, 2, 5.
    value = static_cast<UINT8>((value << 1) | (bit ? 1 : 0));
  }
  *data = value;
  return GXN_SUCCESS;
}

// Clocks the ninth bit of a byte, in which the device pulls the data line low to acknowledge.
// Needs the data line released beforehand.
int32_t gxn_get_i2c_ack(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 i2cctl = gxn_read_reg(hw, GXN_I2CPARAMS);
  gxn_raise_i2c_clk(hw, &i2cctl);
  gxn_usec_delay(4);
  bool clockHigh = false;
  // A slow device may stretch the clock by holding it low, so the real clock level is polled for
  // up to ten 1 us steps before the data line is judged.
  for (int i = 0; i < kAckClockPolls && !clockHigh; ++i) {
    gxn_usec_delay(1);
    i2cctl = gxn_read_reg(hw, GXN_I2CPARAMS);
    clockHigh = (i2cctl & kClockIn) != 0;
  }
  // A device still holding the clock: the caller clears the bus.
  if (!clockHigh) return GXN_ERR_I2C;
  int32_t status = GXN_SUCCESS;
  // A high line means nobody pulled it down: no ACK.
  if (gxn_get_i2c_data(&i2cctl)) {
    GXN_LOG("%s: I2C ack was not received.\n", __func__);
    status = GXN_ERR_I2C;
  }
  gxn_lower_i2c_clk(hw, &i2cctl);
  gxn_usec_delay(5);
  return status;
}

// A start is a fall of the data line while the clock is high. It also serves as the repeated start
// inside a read.
void gxn_i2c_start(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 i2cctl = gxn_read_reg(hw, GXN_I2CPARAMS);
  // The data line goes high before the clock does; otherwise there would be no falling edge to
  // make below.
  gxn_set_i2c_data(hw, &i2cctl, TRUE);
  gxn_raise_i2c_clk(hw, &i2cctl);
  gxn_usec_delay(5);
  gxn_set_i2c_data(hw, &i2cctl, FALSE);
  gxn_usec_delay(4);
  gxn_lower_i2c_clk(hw, &i2cctl);
  gxn_usec_delay(5);
}

// A stop is a rise of the data line while the clock is high, so the line is first brought low and
// the clock raised after it.
void gxn_i2c_stop(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 i2cctl = gxn_read_reg(hw, GXN_I2CPARAMS);
  gxn_set_i2c_data(hw, &i2cctl, FALSE);
  gxn_raise_i2c_clk(hw, &i2cctl);
  gxn_usec_delay(4);
  gxn_set_i2c_data(hw, &i2cctl, TRUE);
  gxn_usec_delay(5);
}

// Frees a device stuck in the middle of a byte. Nine clocks with the data line high let it shift
// out up to eight remaining bits and then see a missing ACK; the start and stop that follow return
// the bus to idle.
void gxn_i2c_bus_clear(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT32 i2cctl = gxn_read_reg(hw, GXN_I2CPARAMS);
  gxn_i2c_start(hw);
  gxn_set_i2c_data(hw, &i2cctl, TRUE);
  for (int i = 0; i < 9; ++i) clockPulse(hw, &i2cctl);
  gxn_i2c_start(hw);
  gxn_i2c_stop(hw);
}

int32_t gxn_set_i2c_bb(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_write_reg(hw, GXN_CTRL_EXT, gxn_read_reg(hw, GXN_CTRL_EXT) | kCtrlExtI2cEnable);
  gxn_write_flush(hw);
  // The later primitives read, modify and write this register, so the bit-bang bit set here stays
  // in force for them. The data line starts out released.
  writeI2c(hw, gxn_read_reg(hw, GXN_I2CPARAMS) | kBitBang | kDataRelease | kDriveControl);
  return GXN_SUCCESS;
}

// ---- Byte transfers

int32_t gxn_write_i2c_byte_generic(gxn_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8 data) {
  // Sends device address, register offset and data, each needing its ACK. The first failure skips
  // the remaining steps and clears the bus; there is no retry, unlike the read. dev_addr is the
  // 8-bit form with the direction bit clear.
  gxn_trace_entry(__func__);
  if (hw->mac.ops.acquire_swfw_sync(hw, kI2cSemaphore) != GXN_SUCCESS) return GXN_ERR_SEMAPHORE;
  gxn_i2c_start(hw);
  int32_t status = gxn_clock_out_i2c_byte(hw, dev_addr);
  if (status == GXN_SUCCESS) status = gxn_get_i2c_ack(hw);
  if (status == GXN_SUCCESS) status = gxn_clock_out_i2c_byte(hw, byte_offset);
  if (status == GXN_SUCCESS) status = gxn_get_i2c_ack(hw);
  if (status == GXN_SUCCESS) status = gxn_clock_out_i2c_byte(hw, data);
  if (status == GXN_SUCCESS) status = gxn_get_i2c_ack(hw);
  if (status == GXN_SUCCESS) {
    gxn_i2c_stop(hw);
  } else {
    gxn_i2c_bus_clear(hw);
    GXN_LOG("%s: I2C byte write error.\n", __func__);
  }
  hw->mac.ops.release_swfw_sync(hw, kI2cSemaphore);
  return status;
}

int32_t gxn_read_i2c_byte_generic(gxn_hw* hw, UINT8 byte_offset, UINT8 dev_addr, UINT8* data) {
  gxn_trace_entry(__func__);
  // The semaphore is taken afresh for each attempt and is not held during the 100 ms wait, so
  // other owners can use the bus between tries. Failing to get it ends the read at once. *data is
  // meaningful only on success, as an attempt can store a byte and still fail on the closing bit.
  for (int attempt = 1;; ++attempt) {
    if (hw->mac.ops.acquire_swfw_sync(hw, kI2cSemaphore) != GXN_SUCCESS) return GXN_ERR_SEMAPHORE;
    gxn_i2c_start(hw);
    int32_t status = gxn_clock_out_i2c_byte(hw, dev_addr);
    if (status == GXN_SUCCESS) status = gxn_get_i2c_ack(hw);
    if (status == GXN_SUCCESS) status = gxn_clock_out_i2c_byte(hw, byte_offset);
    if (status == GXN_SUCCESS) status = gxn_get_i2c_ack(hw);
    if (status == GXN_SUCCESS) {
      // The write phase above only set the register offset. A repeated start, without a stop
      // between, turns the transfer round; bit 0 of the address selects reading, so 0xA0 becomes
      // 0xA1.
      gxn_i2c_start(hw);
      status = gxn_clock_out_i2c_byte(hw, static_cast<UINT8>(dev_addr | 1));
    }
    if (status == GXN_SUCCESS) status = gxn_get_i2c_ack(hw);
    if (status == GXN_SUCCESS) status = gxn_clock_in_i2c_byte(hw, data);
    if (status == GXN_SUCCESS) status = gxn_clock_out_i2c_bit(hw, TRUE);  // no ACK: the last byte
    if (status == GXN_SUCCESS) {
      gxn_i2c_stop(hw);
      hw->mac.ops.release_swfw_sync(hw, kI2cSemaphore);
      return GXN_SUCCESS;
    }
    // The clear drives the bus too: it runs before the bus is given back.
    gxn_i2c_bus_clear(hw);
    hw->mac.ops.release_swfw_sync(hw, kI2cSemaphore);
    gxn_msec_delay(100);
    // The last attempt's status is the one the caller gets.
    if (attempt == kReadTries) {
      GXN_LOG("%s: I2C byte read error.\n", __func__);
      return status;
    }
    GXN_LOG("%s: I2C byte read error - Retrying.\n", __func__);
  }
}

// ---- Thermal sensors

int32_t gxn_init_thermal_sensor_thresh_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!thermalController(hw)) return GXN_NOT_IMPLEMENTED;
  gxn_thermal_sensor_data& data = hw->mac.thermal_sensor_data;
  // Records not filled below keep location 0, which marks them as empty.
  std::memset(&data, 0, sizeof(data));
  // Record 0 is the internal sensor, whose limits come from MAC registers rather than the NVM.
  data.sensor[0].location = 1;
  data.sensor[0].caution_thresh = static_cast<UINT8>(gxn_read_reg(hw, kThermalCaution) & 0xFF);
  data.sensor[0].max_op_thresh = static_cast<UINT8>(gxn_read_reg(hw, kThermalMaxOp) & 0xFF);

  UINT16 pointer = 0;
  ThermalConfig config{0};
  int32_t result = GXN_SUCCESS;
  // Without external sensors this still returns success, with record 0 filled.
  if (!readThermalBlock(hw, &pointer, &config, &result)) return result;
  for (UINT16 i = 1; i <= config.sensors(); ++i) {
    ThermalSensorWord word{0};
    gxn_read_nvm(hw, static_cast<UINT16>(pointer + i), 1, &word.raw);
    // Every listed sensor, up to seven, has its limit programmed into the device, though only the
    // first two can get a record below.
    hw->phy.ops.write_i2c_byte(hw, kEmcLimit[word.index()], GXN_EMC_ADDRESS, word.highThreshold());
    if (i <= 2 && word.location() != 0) {
      data.sensor[i].location = word.location();
      data.sensor[i].caution_thresh = word.highThreshold();
      // The NVM stores the high limit and a distance below it: a threshold of 100 with a delta of
      // 5 gives 95.
      data.sensor[i].max_op_thresh = static_cast<UINT8>(word.highThreshold() - config.lowDelta());
    }
  }
  return GXN_SUCCESS;
}

int32_t gxn_get_thermal_sensor_data_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!thermalController(hw)) return GXN_NOT_IMPLEMENTED;
  gxn_thermal_sensor_data& data = hw->mac.thermal_sensor_data;
  // The internal temperature is refreshed even when the NVM lists no external sensors.
  data.sensor[0].temp = static_cast<UINT8>(gxn_read_reg(hw, kThermalStatus) & 0xFF);

  UINT16 pointer = 0;
  ThermalConfig config{0};
  int32_t result = GXN_SUCCESS;
  if (!readThermalBlock(hw, &pointer, &config, &result)) return result;
  // Records 1 and 2 hold the external sensors the thresholds filled: read
  // each of them that the block has.
  const UINT16 count = config.sensors() < kMaxSensors ? config.sensors() : kMaxSensors;
  // Stops at record 2 whatever the NVM says: with 5 sensors listed, count is 3 and the loop reads
  // sensors 1 and 2.
  for (UINT16 i = 1; i <= count && i < kMaxSensors; ++i) {
    ThermalSensorWord word{0};
    gxn_read_nvm(hw, static_cast<UINT16>(pointer + i), 1, &word.raw);
    // The same location test as in the threshold set-up, so a temperature lands in a record whose
    // thresholds were filled.
    if (word.location() != 0)
      hw->phy.ops.read_i2c_byte(hw, kEmcTemperature[word.index()], GXN_EMC_ADDRESS, &data.sensor[i].temp);
  }
  return GXN_SUCCESS;
}

// ---- EEE

int32_t gxn_set_eee_qebd(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Relies on the order of the MAC type enumeration: qebc and everything before it is left alone,
  // with success returned.
  if (hw->mac.type <= gxn_qebc || hw->phy.media_type != gxn_media_type_copper) return GXN_SUCCESS;
  UINT32 ipcnfg = gxn_read_reg(hw, kIpcnfg);
  UINT32 eeer = gxn_read_reg(hw, kEeer);
  if (hw->dev_spec._Qeba.eee_disable) {
    ipcnfg &= ~kIpcnfgEeeAdvertised;
    eeer &= ~kEeerEnable;
  } else {
    // This is only logged; EEE is enabled all the same.
    if (gxn_read_reg(hw, kEeeSu) & kEeeSuLpiClockStop) GXN_LOG("%s: LPI Clock Stop Bit should not be set!\n", __func__);
    ipcnfg |= kIpcnfgEeeAdvertised;
    eeer |= kEeerEnable;
  }
  gxn_write_reg(hw, kIpcnfg, ipcnfg);
  gxn_write_reg(hw, kEeer, eeer);
  // The values are dropped: reading back forces the posted writes out to the device before
  // returning.
  gxn_read_reg(hw, kIpcnfg);
  gxn_read_reg(hw, kEeer);
  return GXN_SUCCESS;
}

int32_t gxn_set_eee_qebe(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // Any other PHY or medium is left as it is and reported as success.
  if (hw->phy.media_type != gxn_media_type_copper || hw->phy.id != kEeePhyId) return GXN_SUCCESS;
  UINT16 value = 0;
  int32_t ret = GXN_SUCCESS;
  // Disabling skips this step and just withdraws the advertisement below.
  if (!hw->dev_spec._Qeba.eee_disable) {
    // Page 18 register 0 bit 0 lets the PHY run EEE at all.
    if ((ret = hw->phy.ops.write_reg(hw, 22, 18)) != GXN_SUCCESS) return ret;
    // Register 22 selects the page, so register 0 here is the one on page 18. Page 0 is selected
    // again afterwards because ordinary register accesses expect it.
    if ((ret = hw->phy.ops.read_reg(hw, 0, &value)) != GXN_SUCCESS) return ret;
    if ((ret = hw->phy.ops.write_reg(hw, 0, static_cast<UINT16>(value | 1))) != GXN_SUCCESS) return ret;
    if ((ret = hw->phy.ops.write_reg(hw, 22, 0)) != GXN_SUCCESS) return ret;
  }
  if ((ret = gxn_read_xmdio_reg(hw, kEeeAdvertisement, kMmdAutoneg, &value)) != GXN_SUCCESS) return ret;
  // Only the two EEE bits change: 0x0001 becomes 0x0007 when enabled, and 0x0007 goes back to
  // 0x0001 when disabled.
  value = hw->dev_spec._Qeba.eee_disable ? static_cast<UINT16>(value & ~kEeeAdvertisedBits)
                                         : static_cast<UINT16>(value | kEeeAdvertisedBits);
  return gxn_write_xmdio_reg(hw, kEeeAdvertisement, kMmdAutoneg, value);
}

int32_t gxn_get_eee_status_qebe(gxn_hw* hw, BOOLEAN* status) {
  gxn_trace_entry(__func__);
  // Success here leaves *status untouched, so callers should give it a value beforehand.
  if (hw->phy.media_type != gxn_media_type_copper || hw->phy.id != kEeePhyId) return GXN_SUCCESS;
  UINT16 value = 0;
  const int32_t ret = gxn_read_xmdio_reg(hw, kPcsStatus, kMmdPcs, &value);
  // Either of the two bits is enough for TRUE.
  if (ret == GXN_SUCCESS) *status = (value & 0x0C00) != 0 ? TRUE : FALSE;
  return ret;
}

// ---- VMDq

void gxn_vmdq_set_replication_pf(gxn_hw* hw, BOOLEAN enable) {
  gxn_trace_entry(__func__);
  // Read, modify and write, so the register's other bits survive.
  const UINT32 value = gxn_read_reg(hw, kVtCtl);
  gxn_write_reg(hw, kVtCtl, enable ? value | kVtCtlReplication : value & ~kVtCtlReplication);
}

void gxn_vmdq_set_loopback_pf(gxn_hw* hw, BOOLEAN enable) {
  gxn_trace_entry(__func__);
  const UINT32 reg = switchControlOf(hw);
  // A MAC type without the switch register is skipped silently.
  if (reg == 0) return;
  const UINT32 value = gxn_read_reg(hw, reg);
  gxn_write_reg(hw, reg, enable ? value | kSwcLoopback : value & ~kSwcLoopback);
}

int32_t gxn_vmdq_set_anti_spoofing_pf(gxn_hw* hw, BOOLEAN enable, int pf) {
  gxn_trace_entry(__func__);
  const UINT32 reg = switchControlOf(hw);
  if (reg == 0) return GXN_SUCCESS;
  // Both of the PF's bits must lie in the spoof field: no shift past it.
  if (enable && (pf < 0 || pf >= kSwcSpoofBits - kSwcVlanSpoofOffset)) {
    GXN_LOG("%s: PF %d is out of range\n", __func__, pf);
    return GXN_ERR_PARAM;
  }
  // Bits above the 16-bit spoof field, the loopback bit among them, are carried over.
  UINT32 value = gxn_read_reg(hw, reg);
  if (enable) {
    // The PF's own MAC and VLAN spoof checks stay off.
    value |= kSwcSpoofMask;
    // All the field's bits were just set, so the XOR clears these two. For PF 2 they are bits 2
    // and 9, and the field becomes 0xFDFB. The largest PF accepted is 8, whose upper bit is 15.
    value ^= (1u << pf) | (1u << (pf + kSwcVlanSpoofOffset));
  } else {
    // Turning the checks off clears the whole field for all functions; pf is not used or
    // range-checked in this case.
    value &= ~kSwcSpoofMask;
  }
  gxn_write_reg(hw, reg, value);
  return GXN_SUCCESS;
}
