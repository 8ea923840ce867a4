/*
 * Reads and changes single fields of two energy-efficient-Ethernet registers and handles the
 * wake-up filter and status registers. A table indexed by parameter id gives each field's
 * register, position, width and whether it may be written, and both the getter and the setter go
 * through it. The defaults are a list of id and value pairs played through the setter. No state is
 * kept between calls; the registers hold it all.
 */
#include "oxl/adapters/module0/gxm_eee.h"

#include <array>

#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_status.h"

namespace {

constexpr OXL_REGISTER kEeeControl = 0x00E30;
constexpr OXL_REGISTER kEeeSetup = 0x00E34;
constexpr OXL_REGISTER kWakeUpFilterControl = 0x05808;
constexpr OXL_REGISTER kWakeUpStatus = 0x05810;

struct EeeField {
  bool setup;  // in the setup register, else the control register
  UINT32 first;
  UINT32 width;
  bool writable;
  // Width 8 at bit 8 gives 0xFF << 8 = 0xFF00. A width of 32 would overflow the shift; the widest
  // field in the table has 8 bits.
  constexpr UINT32 mask() const { return ((1u << width) - 1) << first; }
};

// By parameter id; id 0 and ids past the last have no field.
constexpr std::array<EeeField, OXL_EEE_PARAMS_LAST_PARAM> kFields = {{
    {},
    {false, 16, 1, true},   // TX_LPI_EN
    {false, 17, 1, true},   // RX_LPI_EN
    {false, 18, 1, true},   // TX_LPI_FC
    {false, 19, 1, true},   // TX_LPI_FORCE
    {false, 28, 1, true},   // AN_FORCED
    {false, 29, 1, false},  // AN_STS
    {false, 31, 1, false},  // TX_LPI_STS
    {false, 30, 1, false},  // RX_LPI_STS
    {true, 8, 8, true},     // TW_MIN_100
    {true, 0, 8, true},     // TW_MIN_1000
    {true, 16, 6, true},    // TW_WAKE_MIN
    {true, 22, 1, true},    // XXMII_LPI_STOP
    {true, 23, 1, true},    // LPI_CLOCK_STOP
    {true, 24, 2, true},    // TX_LU_LPI_DLY
    {true, 26, 6, true},    // TEEE_DLY
}};

// Must hold before kFields is indexed: the table ends just before the last id, and entry 0 is an
// empty filler.
bool known(OXL_EEE_PARAMS parameter) {
  return parameter != OXL_EEE_PARAMS_NO_PARAMETER && parameter < OXL_EEE_PARAMS_LAST_PARAM;
}

struct DefaultValue {
  OXL_EEE_PARAMS parameter;
  UINT32 value;
};
constexpr DefaultValue kDefaults[] = {
    {OXL_EEE_PARAMS_TW_MIN_100, 60},    {OXL_EEE_PARAMS_TW_MIN_1000, 33},   {OXL_EEE_PARAMS_TW_WAKE_MIN, 0},
    {OXL_EEE_PARAMS_XXMII_LPI_STOP, 1}, {OXL_EEE_PARAMS_LPI_CLOCK_STOP, 1}, {OXL_EEE_PARAMS_TX_LU_LPI_DLY, 3},
    {OXL_EEE_PARAMS_TEEE_DLY, 2},
};

}  // namespace

OXL_STATUS _OxlGxmGetEeeParameter(OXL_ADAPTER_HANDLE handle, OXL_EEE_PARAMS parameter, UINT32* data) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  const UINT32 control = _OxlReadMacReg(handle, kEeeControl);
  const UINT32 setup = _OxlReadMacReg(handle, kEeeSetup);
  if (!known(parameter) || data == nullptr) return OXL_BAD_PARAMETER;
  // A setup value of 0x3C21 yields 0x3C = 60 for TW_MIN_100 and 0x21 = 33 for TW_MIN_1000.
  const EeeField& f = kFields[parameter];
  *data = ((f.setup ? setup : control) & f.mask()) >> f.first;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmSetEeeParameter(OXL_ADAPTER_HANDLE handle, OXL_EEE_PARAMS parameter, UINT32 data) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  UINT32 control = _OxlReadMacReg(handle, kEeeControl);
  UINT32 setup = _OxlReadMacReg(handle, kEeeSetup);
  if (!known(parameter) || !kFields[parameter].writable) return OXL_BAD_PARAMETER;
  const EeeField& f = kFields[parameter];
  UINT32& reg = f.setup ? setup : control;
  // Neighbouring fields keep their bits, and data too wide for the field is cut: 0x13C for
  // TW_MIN_100 stores 0x3C, the same as 60.
  reg = (reg & ~f.mask()) | ((data << f.first) & f.mask());
  OxlWriteMacRegister32(handle, kEeeSetup, setup);
  return OxlWriteMacRegister32(handle, kEeeControl, control);
}

OXL_STATUS _OxlGxmSetEeeParametersDefaults(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  // These ids all lie in the setup register and together fill its 32 bits, which leaves 0x0BC03C21
  // when the writes take effect. Control is written back as read.
  for (const DefaultValue& d : kDefaults) _OxlGxmSetEeeParameter(handle, d.parameter, d.value);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlGxmGetWakeUpStatus(OXL_ADAPTER_HANDLE handle, OXL_WAKEUP_STATUS* status) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (status == nullptr) return OXL_BAD_PARAMETER;
  // Starts at 0 so that a failed read that stores nothing reports no wake-up bits.
  UINT32 value = 0;
  const OXL_STATUS read = OxlReadMacRegister32(handle, kWakeUpStatus, &value);
  *status = static_cast<OXL_WAKEUP_STATUS>(value);
  return read;
}

OXL_STATUS _OxlGxmClearWakeUpStatus(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  return OxlWriteMacRegister32(handle, kWakeUpStatus, 0xFFFFFFFF);
}

// Replaces the whole register, so a filter missing from `filters` is switched off.
OXL_STATUS _OxlGxmSetWakeUpFilters(OXL_ADAPTER_HANDLE handle, OXL_WAKEUP_FILTERS filters) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  return OxlWriteMacRegister32(handle, kWakeUpFilterControl, filters);
}
