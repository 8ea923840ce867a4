// The host interface, the thermal sensors and the bypass controller's
// serial link.
#include <cstring>

#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_fw.h"
#include "oxl/adapters/module3/zorbe/zorbe_generations.h"
#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"
#include "oxl/adapters/module3/zorbe/zorbe_phy.h"

namespace {

// One wait is 1 ms, so a command gets about half a second to finish.
constexpr UINT32 kHostCommandWaits = 500;

// Turns a dword index into a byte address: dword 3 is 12 bytes into the host interface RAM.
constexpr UINT32 hiRam(UINT32 dword) { return ZORBE_HI_RAM + 4 * dword; }

// A reply's first word.
struct HicReplyWord {
  // Byte 1 is the length of the reply after its header and byte 2 the firmware's status. A raw
  // value of 0x00010400 gives buf_len 4 and ret_status 1.
  UINT32 raw;
  constexpr UINT32 buf_len() const { return (raw >> 8) & 0xFF; }
  constexpr UINT32 ret_status() const { return (raw >> 16) & 0xFF; }
};

constexpr UINT32 kStatusLanId1 = 0x4;
constexpr UINT16 kNvmEtsPointer = 0x26;
constexpr UINT8 kEmcAddress = 0xF8;
// Register numbers picked by EtsSensor::index(). That index has two bits, so the four entries here
// and in kEmcThermLimit cover every value it can take.
constexpr UINT8 kEmcTempData[4] = {0x00, 0x01, 0x23, 0x2A};
constexpr UINT8 kEmcThermLimit[4] = {0x20, 0x19, 0x1A, 0x30};
// Equal to the largest count that the three bits of EtsConfig::sensors() can hold.
constexpr UINT32 kEtsSensors = 7;
constexpr UINT32 kQxcFailThreshold = 0xC421;
constexpr UINT32 kQxcWarnThreshold = 0xC423;
constexpr UINT32 kQxcTemperature = 0xC820;

// An external-thermal-sensor block's configuration word and sensor words.
struct EtsConfig {
  // For 0x0142 the fields are 2 sensors, type 0 and a delta of 5.
  UINT16 raw;
  constexpr UINT32 sensors() const { return raw & 0x7; }
  constexpr UINT32 type() const { return (raw >> 3) & 0x7; }
  constexpr UINT32 delta() const { return (raw >> 6) & 0x1F; }
};
struct EtsSensor {
  // For 0x0964 the fields are threshold 100, index 1 and location 2. A location of 0 marks a
  // sensor whose data is not kept.
  UINT16 raw;
  constexpr UINT8 threshold() const { return static_cast<UINT8>(raw); }
  constexpr UINT32 index() const { return (raw >> 8) & 0x3; }
  constexpr UINT8 location() const { return static_cast<UINT8>((raw >> 10) & 0xF); }
};

bool portOne(zorbe_hw* hw) { return (zorbe_read_reg(hw, ZORBE_STATUS) & kStatusLanId1) != 0; }

// Zero and all ones both mean that no block is present; erased NVM reads as all ones.
bool validPointer(UINT16 word) { return word != 0 && word != 0xFFFF; }

// The pins of each generation that has them.
struct BypassPins {
  // In both pin sets a line's direction bit is 8 places above its level bit, and a set direction
  // bit makes the line an output.
  UINT32 sdi, sdiDir, sck, sckDir, sdo, sdoDir;
};
constexpr BypassPins kQxbPins{1u << 0, 1u << 8, 1u << 7, 1u << 15, 1u << 6, 1u << 14};
constexpr BypassPins kQxcPins{1u << 0, 1u << 8, 1u << 2, 1u << 10, 1u << 1, 1u << 9};

// The flush pushes the write out to the device before the delay starts, so each level really lasts
// about 1 ms. esdp is passed by value: a level written this way does not change the caller's copy.
void pinWrite(zorbe_hw* hw, UINT32 esdp) {
  zorbe_write_reg(hw, ZORBE_ESDP, esdp);
  zorbe_write_flush(hw);
  zorbe_msec_delay(1);
}

constexpr UINT32 kBypassPage = 0xC0000000;
constexpr UINT32 kBypassWriteEnable = 0x20000000;
constexpr UINT32 kBypassPage0 = 0x00000000;
constexpr UINT32 kBypassPage1 = 0x40000000;
// Leaves out the status bits 0xC, which may differ between what was written and what is read back.
constexpr UINT32 kBypassControlBits = 0x3FF0 | 0x70000;
constexpr UINT32 kBypassStatus = 0xC;
constexpr UINT32 kBypassTime = 0x3FFFFFF;

}  // namespace

// ---- Host interface

UINT8 zorbe_calculate_checksum(const UINT8* buffer, UINT32 length) {
  // A null buffer gives 0, the same as an empty one.
  if (buffer == nullptr) return 0;
  UINT8 sum = 0;
  for (UINT32 i = 0; i < length; ++i) sum = static_cast<UINT8>(sum + buffer[i]);
  // The negated sum makes all bytes, checksum included, add up to 0 modulo 256. Bytes 0x10 and
  // 0x20 add up to 0x30 and give 0xD0. The checksum field must be 0 while this runs.
  return static_cast<UINT8>(0 - sum);
}

// Sends length bytes to the firmware and writes the reply over the same buffer, so a caller that
// retries must fill it again. It takes no lock itself: zorbe_set_fw_drv_ver_generic holds the
// software/firmware semaphore around it.
int32_t zorbe_host_interface_command(zorbe_hw* hw, UINT32* buffer, UINT32 length) {
  ZORBE_ENTER();
  if (length == 0 || length % 4 != 0 || length > ZORBE_HI_MAX_BLOCK_BYTES) {
    zorbe_dbg("%s: Buffer length failure.\n", __func__);
    return ZORBE_ERR_HOST_INTERFACE;
  }
  if (!(zorbe_read_reg(hw, ZORBE_HICR) & ZORBE_HICR_EN)) {
    zorbe_dbg("%s: ZORBE_HOST_EN bit disabled.\n", __func__);
    return ZORBE_ERR_HOST_INTERFACE;
  }
  for (UINT32 i = 0; i < length / 4; ++i) zorbe_write_reg(hw, hiRam(i), buffer[i]);
  // The whole command must be in the RAM before this bit hands it to the firmware. The other HICR
  // bits are kept.
  zorbe_write_reg(hw, ZORBE_HICR, zorbe_read_reg(hw, ZORBE_HICR) | ZORBE_HICR_C);
  // Looked at once before the loop, so a command that is already finished costs no delay.
  bool done = (zorbe_read_reg(hw, ZORBE_HICR) & ZORBE_HICR_C) == 0;
  for (UINT32 i = 0; i < kHostCommandWaits && !done; ++i) {
    zorbe_msec_delay(1);
    done = (zorbe_read_reg(hw, ZORBE_HICR) & ZORBE_HICR_C) == 0;
  }
  // A cleared C bit only shows that the firmware is finished; SV must also be set for the reply to
  // count.
  if (!done || !(zorbe_read_reg(hw, ZORBE_HICR) & ZORBE_HICR_SV)) {
    zorbe_dbg("%s: Command has failed with no status valid.\n", __func__);
    return ZORBE_ERR_HOST_INTERFACE;
  }
  buffer[0] = zorbe_read_reg(hw, hiRam(0));
  const UINT32 reply = HicReplyWord{buffer[0]}.buf_len();
  if (reply == 0) return ZORBE_SUCCESS;
  // buffer[0] is already overwritten when this fails. With a 4-byte header the test also bounds
  // the loop below: a reply of 5 bytes needs a length of at least 9, so 12, and the loop fills
  // dwords 1 and 2 of 3.
  if (length < reply + sizeof(zorbe_hic_hdr)) {
    zorbe_dbg("%s: Buffer not large enough for reply message.\n", __func__);
    return ZORBE_ERR_HOST_INTERFACE;
  }
  for (UINT32 i = 1; i <= (reply + 3) / 4; ++i) buffer[i] = zorbe_read_reg(hw, hiRam(i));
  return ZORBE_SUCCESS;
}

int32_t zorbe_set_fw_drv_ver_generic(zorbe_hw* hw, UINT8 maj, UINT8 min, UINT8 build, UINT8 sub) {
  ZORBE_ENTER();
  if (zorbe_acquire_swfw_semaphore(hw, ZORBE_GSSR_SW_ONLY) != ZORBE_SUCCESS) return ZORBE_ERR_SWFW_SYNC;
  // Zeroed first, so the checksum field counts as 0 in the sum below. The checksum must be
  // computed last, after all other fields are set.
  zorbe_hic_drv_info info{};
  info.hdr.cmd = ZORBE_HIC_DRV_INFO_CMD;
  info.hdr.buf_len = ZORBE_HIC_DRV_INFO_LEN;
  info.port_num = static_cast<UINT8>(hw->bus.func);
  info.ver_sub = sub;
  info.ver_build = build;
  info.ver_min = min;
  info.ver_maj = maj;
  info.hdr.checksum = zorbe_calculate_checksum(reinterpret_cast<const UINT8*>(&info),
                                               sizeof(info.hdr) + ZORBE_HIC_DRV_INFO_LEN);
  UINT32 buffer[sizeof(info) / 4];
  int32_t status = ZORBE_ERR_HOST_INTERFACE;
  for (UINT32 i = 0; i < ZORBE_HIC_DRV_INFO_TRIES && status != ZORBE_SUCCESS; ++i) {
    // A failed exchange may leave part of a reply in the buffer: each try
    // sends the command itself.
    std::memcpy(buffer, &info, sizeof buffer);
    status = zorbe_host_interface_command(hw, buffer, sizeof buffer);
  }
  // Only a failed exchange is repeated. An exchange that completes but carries a refusal from the
  // firmware ends the loop and is turned into an error here.
  if (status == ZORBE_SUCCESS && HicReplyWord{buffer[0]}.ret_status() != ZORBE_HIC_RESPONSE_STATUS_SUCCESS)
    status = ZORBE_ERR_HOST_INTERFACE;
  zorbe_release_swfw_semaphore(hw, ZORBE_GSSR_SW_ONLY);
  return status;
}

// ---- Thermal, qxb

int32_t zorbe_init_thermal_sensor_thresh_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  // Cleared before the support check, so ports without sensors show zeros and not old values.
  std::memset(&hw->mac.thermal_sensor_data, 0, sizeof(hw->mac.thermal_sensor_data));
  if (hw->mac.type != zorbe_mac_QxbEB || portOne(hw)) return ZORBE_NOT_IMPLEMENTED;
  UINT16 pointer = 0;
  // Failed reads of the pointer or the configuration word count as having no sensors, whereas
  // zorbe_get_thermal_sensor_data_generic returns the read's own status.
  if (zorbe_read_eeprom(hw, kNvmEtsPointer, &pointer) != ZORBE_SUCCESS) {
    zorbe_dbg("%s: eeprom read at offset %d failed", __func__, kNvmEtsPointer);
    return ZORBE_NOT_IMPLEMENTED;
  }
  if (!validPointer(pointer)) return ZORBE_NOT_IMPLEMENTED;
  EtsConfig config{0};
  if (zorbe_read_eeprom(hw, pointer, &config.raw) != ZORBE_SUCCESS) {
    zorbe_dbg("%s: eeprom read at offset %d failed", __func__, pointer);
    return ZORBE_NOT_IMPLEMENTED;
  }
  if (config.type() != 0) return ZORBE_NOT_IMPLEMENTED;
  for (UINT32 i = 0; i < config.sensors() && i < kEtsSensors; ++i) {
    // The sensor words follow the configuration word directly: with the block at 0x80, sensor 2 is
    // at 0x83.
    const UINT16 at = static_cast<UINT16>(pointer + 1 + i);
    EtsSensor sensor{0};
    if (zorbe_read_eeprom(hw, at, &sensor.raw) != ZORBE_SUCCESS) {
      zorbe_dbg("%s: eeprom read at offset %d failed", __func__, at);
      // One unreadable word does not stop the others; its entry stays zeroed.
      continue;
    }
    // The limit is set in the sensor chip even for sensors without a location or beyond the
    // driver's table.
    zorbe_write_i2c_byte(hw, kEmcThermLimit[sensor.index()], kEmcAddress, sensor.threshold());
    if (i < ZORBE_MAX_SENSORS && sensor.location() != 0) {
      zorbe_thermal_diode_data& data = hw->mac.thermal_sensor_data.sensor[i];
      data.location = sensor.location();
      data.caution_thresh = sensor.threshold();
      // A threshold of 100 with a delta of 5 gives 95.
      data.max_op_thresh = static_cast<UINT8>(sensor.threshold() - config.delta());
    }
  }
  return ZORBE_SUCCESS;
}

int32_t zorbe_get_thermal_sensor_data_generic(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (hw->mac.type != zorbe_mac_QxbEB || portOne(hw)) return ZORBE_NOT_IMPLEMENTED;
  UINT16 pointer = 0;
  // The block is looked up again on each call, so this does not depend on what the init routine
  // stored. A failure part way leaves the earlier sensors updated and the later ones with their
  // old temperature.
  if (int32_t status = zorbe_read_eeprom(hw, kNvmEtsPointer, &pointer); status != ZORBE_SUCCESS) return status;
  if (!validPointer(pointer)) return ZORBE_NOT_IMPLEMENTED;
  EtsConfig config{0};
  if (int32_t status = zorbe_read_eeprom(hw, pointer, &config.raw); status != ZORBE_SUCCESS) return status;
  if (config.type() != 0) return ZORBE_NOT_IMPLEMENTED;
  for (UINT32 i = 0; i < config.sensors() && i < ZORBE_MAX_SENSORS; ++i) {
    EtsSensor sensor{0};
    if (int32_t status = zorbe_read_eeprom(hw, static_cast<UINT16>(pointer + 1 + i), &sensor.raw);
        status != ZORBE_SUCCESS)
      return status;
    if (sensor.location() == 0) continue;
    // The index from the NVM word picks the chip register, while the position in the block picks
    // the slot to fill.
    if (int32_t status = zorbe_read_i2c_byte(hw, kEmcTempData[sensor.index()], kEmcAddress,
                                             &hw->mac.thermal_sensor_data.sensor[i].temp);
        status != ZORBE_SUCCESS)
      return status;
  }
  return ZORBE_SUCCESS;
}

// ---- Thermal, qxc

int32_t zorbe_init_thermal_sensor_thresh_qxc(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (hw->mac.type != zorbe_mac_qxc || portOne(hw)) return ZORBE_NOT_IMPLEMENTED;
  if (!hw->mac.thermal_sensor_enabled) return ZORBE_ERR_THERMAL_DISABLED;
  std::memset(&hw->mac.thermal_sensor_data, 0, sizeof(hw->mac.thermal_sensor_data));
  // Both thresholds are read before the entry is filled, so a failed read leaves it all zero.
  UINT16 fail = 0;
  UINT16 warn = 0;
  if (int32_t status = zorbe_read_phy_reg(hw, kQxcFailThreshold, ZORBE_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, &fail);
      status != ZORBE_SUCCESS)
    return status;
  if (int32_t status = zorbe_read_phy_reg(hw, kQxcWarnThreshold, ZORBE_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, &warn);
      status != ZORBE_SUCCESS)
    return status;
  zorbe_thermal_diode_data& sensor = hw->mac.thermal_sensor_data.sensor[0];
  sensor.location = 1;
  // The value is in the upper byte: 0x6400 gives 100.
  sensor.caution_thresh = static_cast<UINT8>(fail >> 8);
  sensor.max_op_thresh = static_cast<UINT8>(warn >> 8);
  return ZORBE_SUCCESS;
}

int32_t zorbe_get_thermal_sensor_data_qxc(zorbe_hw* hw) {
  ZORBE_ENTER();
  if (hw->mac.type != zorbe_mac_qxc || portOne(hw)) return ZORBE_NOT_IMPLEMENTED;
  if (!hw->mac.thermal_sensor_enabled) return ZORBE_ERR_THERMAL_DISABLED;
  UINT16 value = 0;
  int32_t status = zorbe_read_phy_reg(hw, kQxcTemperature, ZORBE_MDIO_VENDOR_SPECIFIC_1_DEV_TYPE, &value);
  // On a failed read the last temperature stays.
  if (status == ZORBE_SUCCESS) hw->mac.thermal_sensor_data.sensor[0].temp = static_cast<UINT8>(value >> 8);
  return status;
}

// ---- Bypass

int32_t zorbe_bypass_rw_generic(zorbe_hw* hw, UINT32 cmd, UINT32* status) {
  ZORBE_ENTER();
  if (status == nullptr) return ZORBE_ERR_PARAM;
  *status = 0;
  const BypassPins* pins = nullptr;
  if (hw->mac.type == zorbe_mac_QxbEB) pins = &kQxbPins;
  if (hw->mac.type == zorbe_mac_qxc) pins = &kQxcPins;
  if (pins == nullptr) return ZORBE_ERR_DEVICE_NOT_SUPPORTED;
  const BypassPins& p = *pins;
  UINT32 esdp = zorbe_read_reg(hw, ZORBE_ESDP);
  // Idle state: clock and data out are driven high, and the line from the controller is made an
  // input.
  esdp = (esdp | p.sckDir | p.sdiDir | p.sck | p.sdi) & ~p.sdoDir;
  pinWrite(hw, esdp);
  // Start: the data line falls while the clock is high.
  esdp &= ~p.sdi;
  pinWrite(hw, esdp);
  esdp &= ~p.sck;
  pinWrite(hw, esdp);
  // Highest bit first, 32 bits out and 32 back. Data changes while the clock is low, and the
  // answer is sampled after the clock has fallen again. With the start and stop steps, one
  // exchange takes at least 133 ms of delays.
  for (int bit = 31; bit >= 0; --bit) {
    esdp = (cmd >> bit) & 1 ? esdp | p.sdi : esdp & ~p.sdi;
    pinWrite(hw, esdp);
    pinWrite(hw, esdp | p.sck);
    pinWrite(hw, esdp & ~p.sck);
    // Reading the register back picks up the controller's answer and becomes the base for the next
    // bit, with the clock low.
    esdp = zorbe_read_reg(hw, ZORBE_ESDP);
    *status = *status << 1 | ((esdp & p.sdo) ? 1 : 0);
    zorbe_msec_delay(1);
  }
  // Stop: the data line rises while the clock is high.
  esdp = (esdp | p.sck) & ~p.sdi;
  pinWrite(hw, esdp);
  pinWrite(hw, esdp | p.sdi);
  *status = (*status & ~kBypassPage) | (cmd & kBypassPage);
  return ZORBE_SUCCESS;
}

BOOLEAN zorbe_bypass_valid_rd_generic(UINT32 in_reg, UINT32 out_reg) {
  // zorbe_bypass_rw_generic puts the page of the command it sent into its answer, so this compares
  // the page written with the page asked for.
  if ((in_reg & kBypassPage) != (out_reg & kBypassPage)) return FALSE;
  switch (in_reg & kBypassPage) {
    case kBypassPage0:
      // The control bits must match, and at least one status bit must be set.
      return (in_reg & kBypassControlBits) == (out_reg & kBypassControlBits) && (out_reg & kBypassStatus) != 0
                 ? TRUE
                 : FALSE;
    case kBypassPage1:
      return (in_reg & kBypassTime) == (out_reg & kBypassTime) ? TRUE : FALSE;
    default:
      // The two remaining pages have no rule and are accepted.
      return TRUE;
  }
}

int32_t zorbe_bypass_set_generic(zorbe_hw* hw, UINT32 cmd, UINT32 event, UINT32 action) {
  ZORBE_ENTER();
  UINT32 current = 0;
  // Any failure of an exchange is reported as this one code, so the original status is lost to the
  // caller.
  if (zorbe_bypass_rw(hw, cmd, &current) != ZORBE_SUCCESS) return ZORBE_ERR_INVALID_ARGUMENT;
  // Clears the event bits from the current value and then sets the action bits. With current 0x40,
  // event 0xC0 and action 0x80 the word is 0x20000080. Bits outside event keep their value.
  const UINT32 verify = action | kBypassWriteEnable | (current & ~event);
  UINT32 reply = 0;
  if (zorbe_bypass_rw(hw, verify, &reply) != ZORBE_SUCCESS) return ZORBE_ERR_INVALID_ARGUMENT;
  // Only page 0 is read back and checked; on other pages success means just that the word was
  // sent.
  if ((verify & kBypassPage) != kBypassPage0) {
    zorbe_msec_delay(100);
    return ZORBE_SUCCESS;
  }
  // The change may take a while to show, so page 0 is read up to six times, at 133 ms or more per
  // read.
  for (UINT32 i = 0; i < 6; ++i) {
    if (zorbe_bypass_rw(hw, 0, &reply) != ZORBE_SUCCESS) return ZORBE_ERR_INVALID_ARGUMENT;
    if (zorbe_bypass_valid_rd(hw, verify, reply)) return ZORBE_SUCCESS;
  }
  return ZORBE_ERR_BYPASS;
}

int32_t zorbe_bypass_rd_eep_generic(zorbe_hw* hw, UINT32 addr, UINT8* value) {
  ZORBE_ENTER();
  if (value == nullptr) return ZORBE_ERR_PARAM;
  // The address goes into bits 8 to 15, and only its low byte is used: 0x12 gives 0xA0001200.
  const UINT32 cmd = 0xA0000000 | (addr & 0xFF) << 8;
  UINT32 reply = 0;
  if (zorbe_bypass_rw(hw, cmd, &reply) != ZORBE_SUCCESS) return ZORBE_ERR_INVALID_ARGUMENT;
  zorbe_msec_delay(100);
  // The same command without bit 29, here 0x80001200, fetches the byte that the first one
  // selected. The answer to the first exchange is not used, and the data is the low byte of this
  // one.
  if (zorbe_bypass_rw(hw, cmd & 0x8000FF00, &reply) != ZORBE_SUCCESS) return ZORBE_ERR_INVALID_ARGUMENT;
  *value = static_cast<UINT8>(reply);
  return ZORBE_SUCCESS;
}
