// Module 3's bypass control on the adapters with a bypass controller: the
// event actions, the watchdog and the event log on PCI function 0 over the
// layer's bypass exchange, and the controller's programming pins on
// function 1.
//
// Statuses are the library's codes (oxl/os/oxl_status.h); 1 is a bad
// parameter.
#pragma once

#include "oxl/adapters/module3/oxl_zorbe_adapter.h"

// The event log: a ring of entries of five bytes in the controller's
// EEPROM, the first four a little-endian word.
inline constexpr UINT32 ZORBE_BYPASS_LOG_ENTRIES = 44;
inline constexpr UINT32 ZORBE_BYPASS_LOG_ENTRY_BYTES = 5;
inline constexpr UINT32 ZORBE_BYPASS_LOG_VALID = 1u << 26;
inline constexpr UINT32 ZORBE_BYPASS_LOG_END = 1u << 27;
// At most this many entries are walked and cleared in one go.
inline constexpr UINT32 ZORBE_BYPASS_LOG_WALK = 43;

// The event's action for mode 1 to 3, none for 0 and 4: 0; 1 for an event
// above 5, a mode above 4 (the controller untouched) or a failed exchange.
OXL_STATUS _OxlZorbeSetBypassMode(OXL_ADAPTER_HANDLE handle, OXL_BYPASS_EVENT event, OXL_BYPASS_MODE mode);
// The event's mode (an event without action reads 0 for event 0, 4 for
// the others): 0; "Configuration failed" when the exchange fails; 1 for an
// event above 5 or NULL.
OXL_STATUS _OxlZorbeGetBypassMode(OXL_ADAPTER_HANDLE handle, OXL_BYPASS_EVENT event, OXL_BYPASS_MODE* mode);
// The watchdog on or off: 0; 1 when the controller does not take it.
OXL_STATUS _OxlZorbeEnableBypassWatchdogTimer(OXL_ADAPTER_HANDLE handle, BOOLEAN enable);
// The watchdog's time-out code: 0; 1 for a code above 7 or when the
// controller does not take it.
OXL_STATUS _OxlZorbeSetBypassWatchdogTimer(OXL_ADAPTER_HANDLE handle, OXL_BYPASS_WD_TIMEOUT timeout);
// Whether the watchdog is on and its code: 0; "Configuration failed" when
// the exchange fails; 1 for NULL.
OXL_STATUS _OxlZorbeGetBypassWatchdogSettings(OXL_ADAPTER_HANDLE handle, BOOLEAN* enabled,
                                              OXL_BYPASS_WD_TIMEOUT* timeout);
// Walks the log back from its head over the valid entries (at most 43, up
// to an end mark) and clears them, oldest first, by writing each entry's
// fourth byte with its valid and end bits cleared:
//   0                                          cleared (or nothing to clear)
//   "Configuration failed"                     an exchange failed
//   "Failed to read EEPROM or EEPROM image."   an entry could not be read; nothing cleared
OXL_STATUS _OxlZorbeClearBypassLog(OXL_ADAPTER_HANDLE handle);

// Function 1 of a bypass adapter: IcspInformation's pins for its
// generation and IcspCapable; other adapters are left alone.
void _OxlZorbeIcspDetectRegister(OXL_ADAPTER_STRUCTURE* adapter);
