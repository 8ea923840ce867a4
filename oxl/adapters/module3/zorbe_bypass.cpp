// Bypass control over the layer's exchange with the bypass controller.
#include "oxl/adapters/module3/zorbe_bypass.h"

#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"

namespace {

// Reads and changes single fields in a bypass controller's state word, empties the controller's
// event log, and picks the programming pins for an adapter structure. Getters fetch the whole word
// in one exchange and decode it through BypassState; setters pass the layer a mask and a value
// already shifted into place. Clearing the log takes two passes: entries are collected from the
// newest backwards into a local array, and they are rewritten only once that walk has ended.
// Nothing is remembered here between calls, so each call starts with its own exchange.
constexpr UINT32 kControlRead = 0x00000000;
// Also sizes kEventShift: a further event needs its own shift there, since a missing initialiser
// would be 0 and fall on event 0's bits.
constexpr UINT32 kLastEvent = OXL_BYPASS_EVENT_WDTIMEOUT;
constexpr UINT32 kLastMode = OXL_BYPASS_MODE_NOP;
constexpr UINT32 kLastTimeout = OXL_BYPASS_WD_TIMEOUT_32S;
// Where each event's two action bits lie in the controller's state.
constexpr UINT32 kEventShift[kLastEvent + 1] = {0, 4, 6, 8, 10, 12};
constexpr UINT32 kActionBits = 0x3;

// The controller's state word.
struct BypassState {
  UINT32 raw;
  // The event indexes the table unchecked, so callers must keep it within kLastEvent. With raw
  // 0x90, event 1 gives (0x90 >> 4) & 3 = 1 and event 2 gives (0x90 >> 6) & 3 = 2.
  constexpr UINT32 action(UINT32 event) const { return (raw >> kEventShift[event]) & kActionBits; }
  constexpr bool watchdogOn() const { return (raw & (1u << 14)) != 0; }
  constexpr UINT32 watchdogCode() const { return (raw >> 16) & 0x7; }
};
constexpr UINT32 kWatchdogEnable = 1u << 14;
constexpr UINT32 kWatchdogCodeShift = 16;
constexpr UINT32 kWatchdogCodeBits = 0x7u << kWatchdogCodeShift;

// The log's status word and the commands that reach it.
struct LogStatus {
  UINT32 raw;
  constexpr UINT32 base() const { return raw & 0xFF; }
  constexpr UINT32 head() const { return (raw >> 20) & 0xFF; }
};
constexpr UINT32 kLogStatusLatch = 0xA0000100;
constexpr UINT32 kLogStatusRead = 0x80000100;
constexpr UINT32 kLogByteWrite = 0xA0010000;
// The entry word's flags as they lie in its fourth byte.
constexpr UINT8 kFourthByteFlags = static_cast<UINT8>((ZORBE_BYPASS_LOG_VALID | ZORBE_BYPASS_LOG_END) >> 24);

constexpr UINT32 kDebugBypass = 0x40;

OXL_STATUS invalidHandle() { return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE); }
OXL_STATUS configurationFailed() { return OxlCode(OXL_CODE_CONFIGURATION_FAILED); }

struct LogEntry {
  UINT8 bytes[ZORBE_BYPASS_LOG_ENTRY_BYTES];
  UINT32 offset;
  UINT32 word() const {
    // Each byte is widened before its shift, so a set top bit in the fourth byte cannot land in
    // the sign of an int. The fifth byte takes no part.
    return UINT32{bytes[0]} | UINT32{bytes[1]} << 8 | UINT32{bytes[2]} << 16 | UINT32{bytes[3]} << 24;
  }
};

// Keeps the offset with the bytes, because the clearing pass writes back to the same place. After
// a failure the entry is only partly filled and must not be used.
bool readEntry(zorbe_hw* hw, UINT32 offset, LogEntry* entry) {
  entry->offset = offset;
  for (UINT32 i = 0; i < ZORBE_BYPASS_LOG_ENTRY_BYTES; ++i)
    if (zorbe_bypass_rd_eep(hw, offset + i, &entry->bytes[i]) != ZORBE_SUCCESS) return false;
  return true;
}

void exchangeFailed() {
  OxlMaskedDebugPrint(kDebugBypass, "Error in _OxlZorbeClearBypassLog: zorbe_bypass_rw() failed \n");
}

// Pins of the programming port: register, line, direction.
constexpr OXL_REGISTER kEsdp = 0x00020;
// In both tables the direction value is the line value shifted left by 8, for example 0x80 and
// 0x8000.
constexpr OXL_ICSP_OFFSETS kQxbIcsp{{kEsdp, 0x1, 0x100}, {kEsdp, 0x80, 0x8000}, {kEsdp, 0x40, 0x4000}};
constexpr OXL_ICSP_OFFSETS kQxcIcsp{{kEsdp, 0x8, 0x800}, {kEsdp, 0x2, 0x200}, {kEsdp, 0x1, 0x100}};

}  // namespace

OXL_STATUS _OxlZorbeSetBypassMode(OXL_ADAPTER_HANDLE h, OXL_BYPASS_EVENT event, OXL_BYPASS_MODE mode) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr) return invalidHandle();
  if (mode > kLastMode || event > kLastEvent) return OXL_BAD_PARAMETER;
  const bool acts = mode >= OXL_BYPASS_MODE_NORMAL && mode <= OXL_BYPASS_MODE_ISOLATE;
  // Modes 0 and 4 both store 0, so the controller cannot tell them apart afterwards;
  // _OxlZorbeGetBypassMode decides by the event instead.
  const UINT32 action = acts ? static_cast<UINT32>(mode) : 0U;
  const UINT32 shift = kEventShift[event];
  // Event 2 with mode 3 has shift 6, so both mask and value are 0xC0.
  if (zorbe_bypass_set(hw, kControlRead, kActionBits << shift, action << shift) != ZORBE_SUCCESS)
    return OXL_BAD_PARAMETER;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeGetBypassMode(OXL_ADAPTER_HANDLE h, OXL_BYPASS_EVENT event, OXL_BYPASS_MODE* mode) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr) return invalidHandle();
  if (mode == nullptr) return OXL_BAD_PARAMETER;
  BypassState state{0};
  if (zorbe_bypass_rw(hw, kControlRead, &state.raw) != ZORBE_SUCCESS) return configurationFailed();
  // Must come before action() indexes the shift table. The exchange has already run by now, so its
  // failure is reported even when the event is bad too.
  if (event > kLastEvent) return OXL_BAD_PARAMETER;
  const UINT32 action = state.action(event);
  if (action != 0)
    *mode = static_cast<OXL_BYPASS_MODE>(action);
  else
    *mode = event == OXL_BYPASS_EVENT_CURRENT_BYPASS_MODE ? OXL_BYPASS_MODE_AUTO : OXL_BYPASS_MODE_NOP;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeEnableBypassWatchdogTimer(OXL_ADAPTER_HANDLE h, BOOLEAN enable) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr) return invalidHandle();
  if (zorbe_bypass_set(hw, kControlRead, kWatchdogEnable, enable != FALSE ? kWatchdogEnable : 0) != ZORBE_SUCCESS)
    return OXL_BAD_PARAMETER;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetBypassWatchdogTimer(OXL_ADAPTER_HANDLE h, OXL_BYPASS_WD_TIMEOUT timeout) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr) return invalidHandle();
  if (timeout > kLastTimeout) return OXL_BAD_PARAMETER;
  // Code 5 goes out as 0x50000 under the mask 0x70000; the enable bit 14 lies outside that mask,
  // so setting a time does not ask for the watchdog to be switched.
  if (zorbe_bypass_set(hw, kControlRead, kWatchdogCodeBits, UINT32{timeout} << kWatchdogCodeShift) != ZORBE_SUCCESS)
    return OXL_BAD_PARAMETER;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeGetBypassWatchdogSettings(OXL_ADAPTER_HANDLE h, BOOLEAN* enabled, OXL_BYPASS_WD_TIMEOUT* timeout) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr) return invalidHandle();
  if (enabled == nullptr || timeout == nullptr) return OXL_BAD_PARAMETER;
  BypassState state{0};
  if (zorbe_bypass_rw(hw, kControlRead, &state.raw) != ZORBE_SUCCESS) return configurationFailed();
  *enabled = state.watchdogOn() ? TRUE : FALSE;
  *timeout = static_cast<OXL_BYPASS_WD_TIMEOUT>(state.watchdogCode());
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeClearBypassLog(OXL_ADAPTER_HANDLE h) {
  zorbe_hw* hw = _OxlZorbeHw(h);
  if (hw == nullptr) return invalidHandle();
  LogStatus status{0};
  // Both replies land in the same word, so base and head come from the second exchange. The ||
  // keeps the read from being sent when the latch failed.
  if (zorbe_bypass_rw(hw, kLogStatusLatch, &status.raw) != ZORBE_SUCCESS ||
      zorbe_bypass_rw(hw, kLogStatusRead, &status.raw) != ZORBE_SUCCESS) {
    exchangeFailed();
    return configurationFailed();
  }
  const UINT32 base = status.base();
  UINT32 head = status.head();
  // All reads finish before the first write, which is why a read error can return with the log
  // untouched.
  LogEntry entries[ZORBE_BYPASS_LOG_WALK];
  UINT32 count = 0;
  while (count < ZORBE_BYPASS_LOG_WALK) {
    LogEntry& entry = entries[count];
    if (!readEntry(hw, base + ZORBE_BYPASS_LOG_ENTRY_BYTES * head, &entry)) {
      OxlMaskedDebugPrint(kDebugBypass, "Error in _OxlZorbeClearBypassLog: zorbe_bypass_rd_eep() failed \n");
      return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
    }
    const UINT32 word = entry.word();
    // The entry that stops the walk is not counted, so it is not rewritten either.
    if ((word & ZORBE_BYPASS_LOG_END) != 0 || (word & ZORBE_BYPASS_LOG_VALID) == 0) break;
    ++count;
    // Steps back round the ring: after entry 0 comes entry 43.
    head = head == 0 ? ZORBE_BYPASS_LOG_ENTRIES - 1 : head - 1;
  }
  // A cleared entry is one without its valid bit.
  for (UINT32 i = count; i-- > 0;) {
    // The highest index is the oldest entry. If a write fails midway, the newer entries next to
    // the head stay valid, so a later walk from that head still reaches them; clearing from the
    // head would stop it at once.
    const LogEntry& entry = entries[i];
    const UINT32 cleared = entry.bytes[3] & static_cast<UINT8>(~kFourthByteFlags);
    // For an entry at offset 26 whose fourth byte is 0x47, the byte address is 29 (0x1D), the
    // cleared byte 0x47 & 0xF3 = 0x43, and the command 0xA0011D43.
    const UINT32 command = kLogByteWrite | ((entry.offset + 3) & 0xFF) << 8 | cleared;
    UINT32 reply = 0;
    if (zorbe_bypass_rw(hw, command, &reply) != ZORBE_SUCCESS) {
      exchangeFailed();
      return configurationFailed();
    }
  }
  return OXL_SUCCESS;
}

void _OxlZorbeIcspDetectRegister(OXL_ADAPTER_STRUCTURE* adapter) {
  if (adapter == nullptr || !ZorbeIdIn(ZORBE_BYPASS_DEVICE_IDS, adapter->VendorInfo.Device) ||
      adapter->DeviceLocation.Pci.Function != 1)
    return;
  OXL_ICSP_INFORMATION& icsp = adapter->IcspInformation;
  if (adapter->OxlMacType == OXL_MAC_TYPE_ZORBE_QXB)
    icsp.IcspOffsets = kQxbIcsp;
  else if (adapter->OxlMacType == OXL_MAC_TYPE_ZORBE_QXC)
    icsp.IcspOffsets = kQxcIcsp;
  else
    return;
  // Reached only with the offsets filled in; on the early returns the flag keeps whatever value it
  // had.
  icsp.IcspCapable = TRUE;
}
