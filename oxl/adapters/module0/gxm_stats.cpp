/*
 * Keeps running totals of the hardware counters, blinks the LEDs, and reads thermal and firmware
 * state for module 0. The statistics sweep walks a table of registers, filters each row by MAC
 * type and adds what it reads to the interface's HwStats, which is then copied out. Both blink
 * routines take over the LED control register, block the caller for the whole blink time and then
 * put the LED state back. Two of the thermal queries read their registers while holding the
 * hardware semaphore. Firmware versions are found by following pointers stored in EEPROM.
 */
#include "oxl/adapters/module0/gxm_stats.h"

#include <cstdio>
#include <cstring>

#include "oxl/adapters/module0/gxm_eeprom.h"
#include "oxl/adapters/module0/gxm_flash.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxm_txrx.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_phy.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kDebugEeprom = 0x00040000;
constexpr UINT32 kDebugFlash = 0x00080000;

// ---- The statistics sweep, in the order the counters are read

// Which families read a register: every one, or above 2 (A), above 2 but
// not 68/69 (B), 60 up (C), 7 up (D), 3-59 (E).
enum class When { All, A, B, C, D, E };
// The pointer to member names the total that a register feeds, so one loop serves the whole table
// and a new counter needs only a new row.
struct StatRow {
  OXL_REGISTER low;
  OXL_REGISTER high;  // 0: a 32-bit counter
  UINT64 gxn_hw_stats::*counter;
  When when;
};
using S = gxn_hw_stats;
// Row order is read order. Register 0x0403C appears twice under conditions that exclude each
// other: it feeds htdpmc from type 60 up and cexterr on types 3-59, so no adapter counts it in
// both.
constexpr StatRow kStatRows[] = {
    {0x04080, 0, &S::gptc, When::All},     {0x04018, 0, &S::ecol, When::All},
    {0x0401C, 0, &S::mcc, When::All},      {0x04020, 0, &S::latecol, When::All},
    {0x04028, 0, &S::colc, When::All},     {0x04030, 0, &S::dc, When::All},
    {0x040D8, 0, &S::ptc64, When::All},    {0x040DC, 0, &S::ptc127, When::All},
    {0x040E0, 0, &S::ptc255, When::All},   {0x040E4, 0, &S::ptc511, When::All},
    {0x040E8, 0, &S::ptc1023, When::All},  {0x040EC, 0, &S::ptc1522, When::All},
    {0x040F0, 0, &S::mptc, When::All},     {0x040F4, 0, &S::bptc, When::All},
    {0x0404C, 0, &S::xontxc, When::All},   {0x04054, 0, &S::xofftxc, When::All},
    {0x040C8, 0x040CC, &S::tot, When::All}, {0x04090, 0x04094, &S::gotc, When::All},
    {0x04034, 0, &S::tncrs, When::B},      {0x040F8, 0, &S::tsctc, When::A},
    {0x040FC, 0, &S::tsctfc, When::A},     {0x04074, 0, &S::gprc, When::All},
    {0x04008, 0, &S::symerrs, When::All},  {0x04038, 0, &S::sec, When::All},
    {0x04010, 0, &S::mpc, When::All},      {0x04014, 0, &S::scc, When::All},
    {0x04040, 0, &S::rlec, When::All},     {0x04048, 0, &S::xonrxc, When::All},
    {0x04050, 0, &S::xoffrxc, When::All},  {0x04058, 0, &S::fcruc, When::All},
    {0x0405C, 0, &S::prc64, When::All},    {0x04060, 0, &S::prc127, When::All},
    {0x04064, 0, &S::prc255, When::All},   {0x04068, 0, &S::prc511, When::All},
    {0x0406C, 0, &S::prc1023, When::All},  {0x04070, 0, &S::prc1522, When::All},
    {0x04078, 0, &S::bprc, When::All},     {0x0407C, 0, &S::mprc, When::All},
    {0x040A0, 0, &S::rnbc, When::All},     {0x040A4, 0, &S::ruc, When::All},
    {0x040A8, 0, &S::rfc, When::All},      {0x040AC, 0, &S::roc, When::All},
    {0x040B0, 0, &S::rjc, When::All},      {0x04088, 0x0408C, &S::gorc, When::All},
    {0x040C0, 0x040C4, &S::tor, When::All}, {0x0400C, 0, &S::rxerrc, When::A},
    {0x0402C, 0, &S::cbtmpc, When::C},     {0x0403C, 0, &S::htdpmc, When::C},
    {0x04044, 0, &S::cbrdpc, When::C},     {0x040FC, 0, &S::cbrmpc, When::C},
    {0x04104, 0, &S::rpthc, When::C},      {0x04108, 0, &S::dbgc1, When::C},
    {0x0410C, 0, &S::dbgc2, When::C},      {0x04110, 0, &S::dbgc3, When::C},
    {0x0411C, 0, &S::dbgc4, When::C},      {0x04118, 0, &S::hgptc, When::C},
    {0x04124, 0, &S::htcbdpc, When::C},    {0x04128, 0x0412C, &S::hgorc, When::C},
    {0x04130, 0x04134, &S::hgotc, When::C}, {0x04138, 0, &S::lenerrs, When::C},
    {0x0403C, 0, &S::cexterr, When::E},    {0x040B4, 0, &S::mgprc, When::D},
    {0x040B8, 0, &S::mgpdc, When::D},      {0x040BC, 0, &S::mgptc, When::D},
};

// Decides per row and MAC type. Type 68, for example, reads the A rows such as tsctc but skips the
// one B row, tncrs.
bool reads(When when, OXL_MAC_TYPE type) {
  switch (when) {
    case When::All:
      return true;
    case When::A:
      return type > 2;
    case When::B:
      return type > 2 && type != GXM_QEBF && type != GXM_QEBG;
    case When::C:
      return type >= GXM_QEBA;
    case When::D:
      return type >= 7;
    case When::E:
      return type >= 3 && type <= 59;
  }
  return false;
}

// ---- LEDs

constexpr OXL_REGISTER kLedControl = 0x00E00;
constexpr OXL_REGISTER kLedMux = 0x08130;
constexpr UINT32 kQomdLedOn = 0x00404040;
constexpr UINT16 kLedSettingWord = 0x1981;  // one nibble per LED
constexpr UINT32 kInitPhyLedRestore = 0xFF000000;

// True means that _OxlGxmBlinkAdapterLed must toggle the LED itself in a timed loop; false means
// that the hardware blinks after one call and only needs stopping.
bool softwareBlink(OXL_MAC_TYPE type, const gxn_hw* hw) {
  return type == GXM_QOMD || type < GXM_QOMA || hw->phy.type == gxn_phy_qygb ||
         (type >= GXM_QOXD && type <= GXM_QOXF);
}

// Replaces one LED's byte and keeps the other three: LED 2 with mode 0x0E changes bits 16-23 only.
// The led value must be 0 to 3, or the shift leaves the 32-bit word.
void setByte(UINT32* value, unsigned led, UINT8 mode) {
  *value = (*value & ~(0xFFu << (8 * led))) | static_cast<UINT32>(mode) << (8 * led);
}

// Without an NVM the modes come from the fixed LED-setting word.
void ledModesWithoutNvm(gxn_hw* hw, UINT32 saved) {
  // Starting from the saved register keeps the bytes of LEDs that no case below matches. The
  // nibbles of 0x1981 are 1, 8, 9 and 1 for LEDs 0 to 3, so only LEDs 1 and 2 change. With saved =
  // 0, mode1 ends as 0x000F0F00 and mode2 as 0x000F0E00.
  hw->mac.ledctl_default = hw->mac.ledctl_mode1 = hw->mac.ledctl_mode2 = saved;
  for (unsigned led = 0; led < 4; ++led) {
    const unsigned v = (kLedSettingWord >> (4 * led)) & 0xF;
    if (v >= 4 && v <= 6) setByte(&hw->mac.ledctl_mode1, led, 0x0E);
    if (v >= 7 && v <= 9) setByte(&hw->mac.ledctl_mode1, led, 0x0F);
    if (v == 2 || v == 5 || v == 8) setByte(&hw->mac.ledctl_mode2, led, 0x0E);
    if (v == 3 || v == 6 || v == 9) setByte(&hw->mac.ledctl_mode2, led, 0x0F);
  }
}

// ---- Thermal state and firmware

constexpr OXL_REGISTER kThermalMaxOp = 0x08104;
constexpr OXL_REGISTER kThermalCautionLow = 0x08108;
constexpr OXL_REGISTER kThermalCaution = 0x0810C;
constexpr OXL_REGISTER kThermalStatus = 0x08110;
constexpr UINT32 kThermalEnable = 1u << 24;
// These are the same three status bits that _OxlQebdGetOverheatingMitigation tests one by one.
constexpr UINT32 kOverheated = 0x20202000;  // bits 13, 21, 29
constexpr OXL_REGISTER kFirmwareStatus = 0x05B54;
constexpr UINT32 kFirmwareValid = 1u << 15;
constexpr OXL_REGISTER kHostInterfaceControl = 0x08F00;

// Runs `read` between the hardware semaphore: "Resource is unavailable" without it.
template <typename Read>
OXL_STATUS underHwSemaphore(OXL_ADAPTER_HANDLE handle, Read read) {
  // The interface pointer is tested first because the hardware structure is reached through it.
  // When the semaphore is not obtained, the callback never runs, so the caller's output stays
  // unwritten. The callback cannot report an error: success here means only that it ran.
  gxn_hw* hw = handle->AdapterInterface != nullptr ? _OxlGxmHw(handle) : nullptr;
  if (hw == nullptr || gxn_get_hw_semaphore_generic(hw) != GXN_SUCCESS)
    return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  read();
  gxn_put_hw_semaphore_generic(hw);
  return OXL_SUCCESS;
}

}  // namespace

// ---- Statistics

OXL_STATUS OxlGxmGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* statisticsBuffer, UINT32 bufferSizeInBytes) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  const OXL_MAC_TYPE type = handle->OxlMacType;
  // Refreshes the transmit, receive and failure figures before the sweep, so that the copy made at
  // the end includes them.
  OxlGxmUpdateTxRxStatistics(handle, TRUE, TRUE);
  _OxlGxmGetHwStatFailures(handle);
  gxn_hw_stats& stats = _OxlGxmInterface(handle)->HwStats;
  for (const StatRow& row : kStatRows) {
    if (!reads(row.when, type)) continue;
    UINT64 value = _OxlReadMacReg(handle, row.low);
    // The high half is shifted into place before adding: low 0x10 with high 1 gives 0x100000010.
    if (row.high != 0) value += static_cast<UINT64>(_OxlReadMacReg(handle, row.high)) << 32;
    // Adds rather than assigns, so the totals span calls until OxlGxmClearAdapterStatistics zeroes
    // them.
    stats.*row.counter += value;
  }
  // The size is checked after the sweep, so a call with a short buffer still updates the totals.
  // It copies nothing, and the next call with enough room delivers the counts.
  if (bufferSizeInBytes < sizeof(gxn_hw_stats)) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  std::memcpy(statisticsBuffer, &stats, sizeof(gxn_hw_stats));
  return OXL_SUCCESS;
}

OXL_STATUS OxlGxmClearAdapterStatistics(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  // Both sides are cleared: with only the totals zeroed, counts still held in the hardware would
  // be added to them by the next sweep.
  gxn_clear_hw_cntrs(_OxlGxmHw(handle));
  std::memset(&_OxlGxmInterface(handle)->HwStats, 0, sizeof(gxn_hw_stats));
  return OXL_SUCCESS;
}

// Returns the two's complement of the byte sum, so the buffer's bytes plus the result add up to 0
// modulo 256. Bytes 0x10 and 0xF5 sum to 0x05 after the carry is dropped, which gives 0xFB. An
// empty buffer gives 0. A checksum byte inside the buffer is summed like the others, so it has to
// be zero beforehand.
UINT8 _OxlGxmUpdateHostInterfaceChecksum(UINT8* buffer, UINT16 size) {
  UINT8 sum = 0;
  for (UINT16 i = 0; i < size; ++i) sum = static_cast<UINT8>(sum + buffer[i]);
  return static_cast<UINT8>(0 - sum);
}

// ---- LEDs

OXL_STATUS OxlGxmToggleAdapterLed(OXL_ADAPTER_HANDLE handle, BOOLEAN ledOn) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  if (handle->OxlMacType != GXM_QOMD) {
    if (ledOn) {
      gxn_led_on(_OxlGxmHw(handle));
    } else {
      gxn_led_off(_OxlGxmHw(handle));
    }
    return OXL_SUCCESS;
  }
  // GXM_QOMD bypasses the layer's LED operations and changes bits 6, 14 and 22 directly, keeping
  // the rest of the register.
  const UINT32 value = _OxlReadMacReg(handle, kLedControl);
  OxlWriteMacRegister32(handle, kLedControl, ledOn ? value | kQomdLedOn : value & ~kQomdLedOn);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmBlinkAdapterLed(OXL_ADAPTER_HANDLE handle, UINT32 timeInterval, UINT32 blinkInterval) {
  const OXL_MAC_TYPE type = handle->OxlMacType;
  gxn_hw* hw = _OxlGxmHw(handle);
  const bool chipset = type >= GXM_QOXA && type <= GXM_CHIPSET_LAST;
  // The LED setup below chooses its path by GXM_INIT_NVM, so the NVM parameters are prepared here
  // first. The flag makes that a one-time step per handle. Chipset types are left out and handled
  // by the next branch.
  if (!chipset && (handle->InitFlags & GXM_INIT_NVM) == 0) {
    _OxlGxmInitNvmParams(handle);
    handle->InitFlags |= GXM_INIT_NVM;
  }
  if (type >= GXM_QOXD && type <= GXM_QOXF) {
    if ((handle->InitFlags & GXM_INIT_NVM) == 0) {
      handle->InitFlags |= GXM_INIT_NVM;
      _OxlGxmMapAndIdFlash(handle);
    }
    // Installed before any LED call below, since those calls may reach the PHY through this
    // operation. It stays installed after the function returns.
    hw->phy.ops.write_reg = gxn_write_phy_reg_qygd;
  } else if (type == GXM_CHIPSET_LAST) {
    hw->phy.ops.write_reg = gxn_write_phy_reg_qygd;
  }
  // Must be read before the setup calls, which may change the register. Types up to 5 keep 0 here,
  // and the restore at the end skips them too.
  UINT32 saved = 0;
  if (type > 5) saved = _OxlReadMacReg(handle, kLedControl);
  if (handle->InitFlags & GXM_INIT_NVM) {
    UINT32 words = 0;
    OxlGetEepromSize(handle, &words);
    gxn_id_led_init(hw);
    gxn_setup_led(hw);
  } else {
    ledModesWithoutNvm(hw, saved);
  }

  // A zero time or blink interval gives this status. The LED setup above has already run by then,
  // so the restore at the end still has to follow, and there is no early return.
  OXL_STATUS status = OXL_BAD_PARAMETER;
  if (timeInterval != 0 && blinkInterval != 0) {
    const UINT64 totalMs = static_cast<UINT64>(timeInterval) * 1000;
    if (softwareBlink(type, hw)) {
      // Rounds up so that the blinking lasts at least the requested time: 1 second at 300 ms gives
      // (1000 + 299) / 300 = 4 toggles, or 1200 ms.
      const UINT64 calls = (totalMs + blinkInterval - 1) / blinkInterval;
      for (UINT64 count = 0; count < calls; ++count) {
        // Even turns switch the LED off and odd turns switch it on, so the first visible change is
        // to dark.
        OxlToggleAdapterLed(handle, (count & 1) ? TRUE : FALSE);
        OxlDelayMilliseconds(blinkInterval);
      }
    } else {
      gxn_blink_led(hw);
      // The delay takes 32 bits while the total may need more, so long waits are cut up. 5,000,000
      // seconds is 5,000,000,000 ms, waited as 4,294,967,295 and then 705,032,705.
      for (UINT64 left = totalMs; left > 0;) {
        const UINT32 step = left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UINT32>(left);
        OxlDelayMilliseconds(step);
        left -= step;
      }
      gxn_cleanup_led(hw);
    }
    status = OXL_SUCCESS;
  }
  // These types are put back by the layer's cleanup; other types above 5 get the saved register
  // value, which undoes the setup as well as the blinking.
  if (type >= GXM_QOXD && type <= GXM_QOXF) {
    gxn_cleanup_led(hw);
  } else if (type > 5) {
    OxlWriteMacRegister32(handle, kLedControl, saved);
  }
  return status;
}

OXL_STATUS _OxlQebdBlinkAdapterLeds(OXL_ADAPTER_HANDLE handle, UINT32 timeInterval, UINT32 blinkInterval) {
  const OXL_MAC_TYPE type = handle->OxlMacType;
  const UINT32 savedLeds = _OxlReadMacReg(handle, kLedControl);
  const bool restorePhyLeds = (handle->InitFlags & kInitPhyLedRestore) != 0;
  UINT64 step = 100, period = 1600, minimum = 6400;
  // A period is sixteen steps, one for each LED pattern. Below 1600 ms the defaults apply; 2010 ms
  // gives a step of 125, a period of 2000 and a minimum of 8000, since the division drops the
  // remainder.
  if (blinkInterval >= 1600) {
    step = blinkInterval / 16;
    period = step * 16;
    minimum = step * 64;
  }
  UINT64 total = static_cast<UINT64>(timeInterval) * 1000;
  // Short requests are raised to four periods, so even a time of 0 shows some blinking.
  if (total < minimum) total = minimum;

  UINT32 savedMux = 0;
  UINT16 savedPhy16 = 0, savedPhy18 = 0;
  if (type == GXM_QEBE) {
    // The multiplexer and PHY values are saved before they are overwritten, because the end of the
    // function writes these copies back.
    savedMux = _OxlReadMacReg(handle, kLedMux);
    OxlWriteMacRegister32(handle, kLedMux, 0x3210);
    total *= 5;
    if (restorePhyLeds) {
      OxlReadPhyRegister16Ex(handle, 3, 16, &savedPhy16);
      OxlReadPhyRegister16Ex(handle, 3, 18, &savedPhy18);
      // Register 16 keeps its bits 4-11 and register 18 loses bits 8-10 before bit 10 is set. A
      // saved 0x1234 becomes 0xB23B in register 16 and 0x1434 in register 18.
      OxlWritePhyRegister16Ex(handle, 3, 16, static_cast<UINT16>((savedPhy16 & 0x0FF0) | 0xB00B));
      OxlWritePhyRegister16Ex(handle, 3, 18, static_cast<UINT16>((savedPhy18 & 0xF8FF) | 0x0400));
    }
  }
  // Guards the unsigned subtraction below, which would otherwise wrap to a huge count.
  if (total > period) {
    UINT32 led = 0;
    // One period is taken off in advance and a remainder still earns a full pass. Ten seconds at
    // the default period leaves 8400 ms, which makes six passes of 1600 ms on types other than
    // GXM_QEBE. The clamp to 0 keeps the count from wrapping.
    for (UINT64 left = total - period; left > 0; left = left > period ? left - period : 0) {
      if (type == GXM_QEBE) {
        // LED 0 between modes 0x0F and 0x0E.
        led = ((led & 0xBFBFBFB1) | 0x0E) ^ 1;
        // The variable starts at 0, so the first pass writes 0x0F and the next 0x0E. The mask
        // keeps bit 0 between passes, and the exclusive-or flips it.
        OxlWriteMacRegister32(handle, kLedControl, led);
        OxlDelayMilliseconds(static_cast<UINT32>(5 * step));
      } else {
        // The four LEDs count through the sixteen patterns.
        for (UINT32 i = 0; i < 16; ++i) {
          // Bit k of i becomes the lowest bit of LED k's byte. With i = 5, LEDs 0 and 2 get 0x0F
          // and the others 0x0E, so 0x0E0F0E0F is written.
          const UINT32 pattern =
              0x0E0E0E0E | (i & 1) | ((i >> 1) & 1) << 8 | ((i >> 2) & 1) << 16 | ((i >> 3) & 1) << 24;
          OxlWriteMacRegister32(handle, kLedControl, pattern);
          OxlDelayMilliseconds(static_cast<UINT32>(step));
        }
      }
    }
  }
  OxlWriteMacRegister32(handle, kLedControl, savedLeds);
  // Mirrors the save above under the same two conditions; changing one without the other would
  // write zeros to registers that were never saved.
  if (type == GXM_QEBE) {
    OxlWriteMacRegister32(handle, kLedMux, savedMux);
    if (restorePhyLeds) {
      OxlWritePhyRegister16Ex(handle, 3, 16, savedPhy16);
      OxlWritePhyRegister16Ex(handle, 3, 18, savedPhy18);
    }
  }
  return OXL_SUCCESS;
}

// ---- Thermal state

OXL_STATUS _OxlQebdReadThermalData(OXL_ADAPTER_HANDLE handle, OXL_THERMAL_DATA* thermalData) {
  gxn_hw* hw = _OxlGxmHw(handle);
  // Any failure of the layer is reported as "Not Implemented", and the caller's record is then
  // left alone.
  if (gxn_get_thermal_sensor_data(hw) != GXN_SUCCESS) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  // What was read goes to the caller, whose record is otherwise never filled.
  for (unsigned i = 0; i < 3; ++i) {
    const gxn_thermal_diode_data& from = hw->mac.thermal_sensor_data.sensor[i];
    thermalData->Sensors[i] = {from.location, from.temp, from.caution_thresh, from.max_op_thresh};
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQebdGetOverheatingMitigation(OXL_ADAPTER_HANDLE handle, OXL_OVH_MITIGATION_TYPES* type) {
  // Media other than copper are answered without the semaphore or any thermal register, and count
  // as success.
  if (OxlGetMediaType(handle) != OXL_MEDIA_TYPE_COPPER) {
    *type = OXL_OVH_MITIGATION_NOT_SUPPORTED;
    return OXL_SUCCESS;
  }
  // Keeps the semaphore across all four reads. The type is set to no action first, so each test
  // below only has to raise it.
  return underHwSemaphore(handle, [&] {
    *type = OXL_OVH_MITIGATION_NO_ACTION;
    const UINT32 status = _OxlReadMacReg(handle, kThermalStatus);
    // The strongest action wins: bit 0, power down, hides bit 1, the link action, and both hide
    // the threshold events.
    if (status & 1) {
      *type = OXL_OVH_MITIGATION_ADAPTER_POWER_DOWN;
    } else if (status & 2) {
      *type = OXL_OVH_MITIGATION_LINK_TROTTLINK;
    } else {
      const UINT32 maxOp = _OxlReadMacReg(handle, kThermalMaxOp);
      const UINT32 cautionLow = _OxlReadMacReg(handle, kThermalCautionLow);
      const UINT32 caution = _OxlReadMacReg(handle, kThermalCaution);
      // A status bit counts only when bit 24 of its own threshold register is set: 13 pairs with
      // 0x0810C, 21 with 0x08108 and 29 with 0x08104. Swapping a pair would report events whose
      // threshold is disabled.
      if (((caution & kThermalEnable) && (status & (1u << 13))) ||
          ((cautionLow & kThermalEnable) && (status & (1u << 21))) ||
          ((maxOp & kThermalEnable) && (status & (1u << 29))))
        *type = OXL_OVH_MITIGATION_HOST_INTERRUPT;
    }
  });
}

OXL_STATUS _OxlQebdCheckOverheating(OXL_ADAPTER_HANDLE handle, BOOLEAN* adapterOverheated) {
  // Unlike the mitigation query, this looks at the three status bits alone, without the enable
  // bits, so it can answer TRUE while the other reports no action.
  return underHwSemaphore(handle, [&] {
    *adapterOverheated = (_OxlReadMacReg(handle, kThermalStatus) & kOverheated) != 0 ? TRUE : FALSE;
  });
}

// ---- Firmware

OXL_STATUS _OxlQebfGetFirmwareStatus(OXL_ADAPTER_HANDLE handle, OXL_FIRMWARE_STATUS* firmwareStatus) {
  OXL_STATUS status = OXL_BAD_PARAMETER;
  UINT32 value = 0;
  // A null output skips the register read and leaves the bad-parameter status to be logged and
  // returned.
  if (firmwareStatus != nullptr) status = OxlReadMacRegister32(handle, kFirmwareStatus, &value);
  if (firmwareStatus == nullptr || status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kDebugFlash, "Error: _OxlQebfGetFirmwareStatus returned %x\n", status);
    return status;
  }
  if (value & kFirmwareValid) {
    *firmwareStatus = OXL_FIRMWARE_STATUS_VALID;
    OxlMaskedDebugPrint(kDebugFlash, "Firmware is valid.\n");
  } else {
    *firmwareStatus = OXL_FIRMWARE_STATUS_INVALID;
    OxlMaskedDebugPrint(kDebugFlash, "Firmware is corrupted!.\n");
  }
  // The status is that of the register read, so corrupted firmware also returns success; callers
  // have to look at firmwareStatus.
  return status;
}

OXL_STATUS _OxlQebfGetFirmwareVersion(OXL_ADAPTER_HANDLE handle, CHAR* buffer) {
  // Checked first because the version word itself lies in flash; the EEPROM supplies only its
  // location.
  if (OxlGetFlashProgrammingMode(handle) == OXL_NO_FLASH_DETECTED) {
    OxlMaskedDebugPrint(kDebugEeprom | kDebugFlash, "Flash not present");
    return OxlCode(OXL_CODE_FLASH_DOES_NOT_EXIST);
  }
  UINT16 pointer = 0;
  OXL_STATUS status = OxlReadEeprom16(handle, 0x10, &pointer);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kDebugEeprom | kDebugFlash, "Error reading EEPROM");
    return status;
  }
  UINT16 word = 0;
  // Bit 15 of the pointer is dropped and the rest counts 4 KB units: pointer 2 gives 0x2000 +
  // 0x290 = 0x2290. The word holds the major number in its high byte, so 0x0105 prints as
  // "REV:1.5".
  status = OxlReadFlash16(handle, (static_cast<UINT32>(pointer & 0x7FFF) << 12) + 0x290, &word);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(0x00880000, "Error reading FLASH");
    return status;
  }
  // The caller's buffer has no size: never more than the longest form.
  std::snprintf(buffer, GXM_QEBF_FIRMWARE_VERSION_SIZE, "REV:%d.%d", word >> 8, word & 0xFF);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlQebdGetFirmwareVersion(OXL_ADAPTER_HANDLE handle, CHAR* buffer) {
  OXL_STATUS status = OXL_SUCCESS;
  // Each read depends on the one before, so after the first failure the later calls skip the
  // EEPROM and return 0. That lets a single check after the chain cover all five reads.
  auto word = [&](UINT32 offset) {
    UINT16 value = 0;
    if (status == OXL_SUCCESS) status = OxlReadEeprom16(handle, offset, &value);
    return value;
  };
  // The firmware module, its loader patch module, and that module's date,
  // year and revision words.
  const UINT16 module = word(0x51);
  // Follows two pointers: if word 0x51 holds 0x100, the patch pointer is at 0x101; if that holds
  // 0x200, the date, year and revision are at 0x205 to 0x207.
  const UINT16 patch = word(module + 1u);
  const UINT16 date = word(patch + 5u);
  const UINT16 year = word(patch + 6u);
  const UINT16 revision = word(patch + 7u);
  // Must come before the formatting, so that a broken chain never reaches the caller's buffer.
  // Date 0x0C1F, year 0x000B and revision 0x0203 would print as "DATE:12-31-11 REV:2.3".
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(kDebugEeprom | kDebugFlash, "Failed to read EEPROM.");
    return status;
  }
  // The caller's buffer has no size: never more than the longest form.
  std::snprintf(buffer, GXM_QEBD_FIRMWARE_VERSION_SIZE, "DATE:%d-%d-%d REV:%d.%d", date >> 8, date & 0xFF,
                year & 0xFF, revision >> 8, revision & 0xFF);
  return OXL_SUCCESS;
}

void _OxlGxmResetFirmware(OXL_ADAPTER_HANDLE handle) {
  // Does nothing when the layer has not marked the subsystem valid; the caller gets no sign of
  // that, since there is no result.
  if (!_OxlGxmHw(handle)->mac.arc_subsystem_valid) return;
  // The two values go out in this order with 2 ms after each, so the second is not written too
  // early and the function returns only after the last wait.
  OxlWriteMacRegister32(handle, kHostInterfaceControl, 0x40);
  OxlDelayMilliseconds(2);
  OxlWriteMacRegister32(handle, kHostInterfaceControl, 0x80);
  OxlDelayMilliseconds(2);
}
