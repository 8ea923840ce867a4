// The forwarder's parts: calling a slot of an adapter's function table with
// the answer of an empty slot, and the handle test in front of it. The public
// operations are built from these, and so are the operations that add logic
// of their own around a slot.
#pragma once

#include <type_traits>
#include <utility>

#include "oxl/device/oxl_adapter.h"
#include "oxl/os/oxl_status.h"

// Debug-mask bits of the device layer.
inline constexpr UINT32 OXL_DEBUG_MAC_READ = 0x00000002;
inline constexpr UINT32 OXL_DEBUG_MAC_WRITE = 0x00000004;
inline constexpr UINT32 OXL_DEBUG_HARDWARE = 0x00000040;
inline constexpr UINT32 OXL_DEBUG_PHY_READ = 0x00000080;
inline constexpr UINT32 OXL_DEBUG_PHY_WRITE = 0x00000100;
inline constexpr UINT32 OXL_DEBUG_ADAPTER_INIT = 0x00000200;
inline constexpr UINT32 OXL_DEBUG_ADAPTER_RELEASE = 0x00000400;
inline constexpr UINT32 OXL_DEBUG_INTERFACE = 0x00004000;
inline constexpr UINT32 OXL_DEBUG_EEPROM = 0x00040000;
inline constexpr UINT32 OXL_DEBUG_DESCRIPTOR = 0x00000020;
inline constexpr UINT32 OXL_DEBUG_RESET = 0x00000800;
inline constexpr UINT32 OXL_DEBUG_LINK = 0x00001000;
inline constexpr UINT32 OXL_DEBUG_FLASH = 0x00080000;
inline constexpr UINT32 OXL_DEBUG_TIMESYNC = 0x00100000;
inline constexpr UINT32 OXL_DEBUG_DMA = 0x00200000;

// A slot's function type and result type.
template <auto Slot>
using OxlSlotFunction = std::remove_reference_t<decltype(std::declval<OXL_NDI_FUNCTION_TABLE&>().*Slot)>;
template <typename Function>
struct OxlResultOf;
template <typename Result, typename... Args>
struct OxlResultOf<Result (*)(Args...)> {
  using Type = Result;
};
template <auto Slot>
using OxlSlotResult = typename OxlResultOf<OxlSlotFunction<Slot>>::Type;

// "Adapter handle is invalid", made (and so registered) by the caller.
// Made once: every forwarder makes it, and the registry never drops a code.
inline OXL_STATUS OxlInvalidHandleStatus() {
  static const OXL_STATUS status = OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  return status;
}

// The registered text of a status, "" for one that has none.
inline const char* OxlStatusText(OXL_STATUS status) {
  const char* text = OxlGetStatusCodeDescription(status);
  return text != nullptr ? text : "";
}

// Calls a status slot of a valid handle: "Not Implemented" when it is empty.
template <auto Slot, typename... Args>
OXL_STATUS OxlCallSlot(OXL_ADAPTER_HANDLE handle, Args... args) {
  auto function = handle->NdiFunctions.*Slot;
  if (function == nullptr) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  return function(handle, args...);
}

// Calls a value slot of a valid handle: `empty` when it is empty.
template <auto Slot, typename... Args>
OxlSlotResult<Slot> OxlCallValueSlot(OXL_ADAPTER_HANDLE handle, OxlSlotResult<Slot> empty, Args... args) {
  auto function = handle->NdiFunctions.*Slot;
  if (function == nullptr) return empty;
  return function(handle, args...);
}

// A status operation without argument checks: `invalid` for an invalid handle.
template <auto Slot, typename... Args>
OXL_STATUS OxlForwardStatus(OXL_STATUS invalid, OXL_ADAPTER_HANDLE handle, Args... args) {
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  return OxlCallSlot<Slot>(handle, args...);
}

// A status operation whose argument checks run after the handle test:
// `check` answers 0 to go on, or the status that refuses the arguments.
template <auto Slot, typename Check, typename... Args>
OXL_STATUS OxlForwardChecked(OXL_STATUS invalid, OXL_ADAPTER_HANDLE handle, Check check, Args... args) {
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (OXL_STATUS refused = check(); refused != OXL_SUCCESS) return refused;
  return OxlCallSlot<Slot>(handle, args...);
}

// The check of an operation without argument rules.
inline OXL_STATUS OxlNoArgumentCheck() { return OXL_SUCCESS; }

// The same, with `log` given the result (also "Not Implemented") before it
// is returned; nothing is logged for an invalid handle or refused arguments.
template <auto Slot, typename Check, typename Log, typename... Args>
OXL_STATUS OxlForwardLogged(OXL_STATUS invalid, OXL_ADAPTER_HANDLE handle, Check check, Log log, Args... args) {
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (OXL_STATUS refused = check(); refused != OXL_SUCCESS) return refused;
  OXL_STATUS status = OxlCallSlot<Slot>(handle, args...);
  log(status);
  return status;
}

// A value operation: `invalid` for an invalid handle, `empty` for an empty slot.
template <auto Slot, typename... Args>
OxlSlotResult<Slot> OxlForwardValue(OxlSlotResult<Slot> invalid, OxlSlotResult<Slot> empty, OXL_ADAPTER_HANDLE handle,
                                    Args... args) {
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  return OxlCallValueSlot<Slot>(handle, empty, args...);
}
