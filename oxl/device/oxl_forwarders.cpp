// The public operations that forward to one slot of the adapter's function
// table: the handle test, the row's argument checks, then the slot.
#include "oxl/device/oxl_forwarders.h"

#include "oxl/device/oxl_forward.h"
#include "oxl/os/oxl_debug.h"

// Routes plain per-operation calls to members of the adapter's function table, with the member
// named as a template argument. Shared helpers do the work: one family returns a status and can
// take a check lambda and a log lambda, another returns a plain value and takes two fallback
// values. A status helper's first argument is the answer for a bad handle, and it differs between
// operations. Queue getters near the middle feed the data path: several calls compare the caller's
// queue with a queue count, and others fill in the adapter's current queue. No state is kept here.
OXL_STATUS OxlStopAdapter(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncStopAdapter>(OxlInvalidHandleStatus(), handle);
}

// Two arguments of the same type sit side by side, ioMode first and flashMode second, so a swapped
// call still compiles.
OXL_STATUS OxlSetIoMode(OXL_ADAPTER_HANDLE handle, OXL_IO_MODE ioMode, OXL_IO_MODE flashMode) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetIoMode>(OxlInvalidHandleStatus(), handle, ioMode,
                                                                     flashMode);
}

OXL_STATUS OxlToggleAdapterLed(OXL_ADAPTER_HANDLE handle, BOOLEAN on) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncToggleAdapterLed>(OxlInvalidHandleStatus(), handle, on);
}

// A queue size of 0 is refused with OXL_BAD_PARAMETER before the slot is reached. A size of 1 or
// more goes on as given, with no upper limit applied here.
OXL_STATUS OxlInitializeAdminQ(OXL_ADAPTER_HANDLE handle, UINT32 queueSize) {
  // The lambda captures by reference, so it reads queueSize when the helper calls it, after the
  // handle test. It has to run before this function returns, because the reference names a
  // parameter.
  auto check = [&] { return queueSize == 0 ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncOxlInitializeAdminQ>(OxlInvalidHandleStatus(), handle,
                                                                                check, queueSize);
}

OXL_STATUS OxlShutdownAdminQ(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncOxlShutdownAdminQ>(OxlInvalidHandleStatus(), handle);
}

OXL_STATUS OxlClearSendAdminQ(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncOxlClearSendAdminQ>(OxlInvalidHandleStatus(), handle);
}

// Both fallbacks are null, so a null result does not tell the caller why there is no address. The
// physical pointer goes to the slot as given.
void* OxlGetRegisterSetAddress(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetRegisterSetAddress>(nullptr, nullptr, handle, physical);
}

// A bad handle and a null value pointer both give OXL_BAD_PARAMETER, so the status does not
// separate them. The MAC writes below take their bad-handle status from OxlInvalidHandleStatus()
// instead, so code that handles both directions should not expect one shared code.
OXL_STATUS OxlReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  // The log step dereferences value, so it must do so on success alone: that status implies the
  // null check passed and the slot reported a result. A failed read prints no line from here.
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_MAC_READ, "Read MAC Register offset 0x%08x = 0x%08x\n", reg, *value);
  };
  // The helper takes the check, then the log step, then the slot's own arguments. Register 0x10
  // holding 0x1f is traced as offset 0x00000010 = 0x0000001f.
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadMacRegister32>(OXL_BAD_PARAMETER, handle, check, log,
                                                                             reg, value);
}

// Same flow as the 32-bit read, through a slot of its own. The trace pads the value to four hex
// digits, so 0x1f appears as 0x001f, while the offset still takes eight.
OXL_STATUS OxlReadMacRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_MAC_READ, "Read MAC Register (16-bit) offset 0x%08x = 0x%04x\n", reg, *value);
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadMacRegister16>(OXL_BAD_PARAMETER, handle, check, log,
                                                                             reg, value);
}

// The value pointer needs room for one byte only. The trace pads to two digits, so 5 appears as
// 0x05.
OXL_STATUS OxlReadMacRegister8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_MAC_READ, "Read MAC Register (8-bit) offset 0x%08x = 0x%02x\n", reg, *value);
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadMacRegister8>(OXL_BAD_PARAMETER, handle, check, log,
                                                                            reg, value);
}

// The value arrives by copy, so there is no pointer to test and OxlNoArgumentCheck fills the check
// position. Any 32-bit value, 0 included, goes to the slot.
OXL_STATUS OxlWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  // The line is written after the slot reports success, so the trace records completed writes and
  // not attempts.
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_MAC_WRITE, "Write MAC Register offset 0x%08x = 0x%08x\n", reg, value);
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteMacRegister32>(OxlInvalidHandleStatus(), handle,
                                                                              OxlNoArgumentCheck, log, reg, value);
}

OXL_STATUS OxlWriteMacRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value) {
  // A write that the slot refuses leaves no line from here; the returned status is the caller's
  // only sign of it.
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_MAC_WRITE, "Write MAC Register (16-bit) offset 0x%08x = 0x%04x\n", reg, value);
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteMacRegister16>(OxlInvalidHandleStatus(), handle,
                                                                              OxlNoArgumentCheck, log, reg, value);
}

// The UINT8 parameter narrows what the caller passes: an integer 0x1ff arrives as 0xff, and both
// the slot and the trace see the narrowed value.
OXL_STATUS OxlWriteMacRegister8(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT8 value) {
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_MAC_WRITE, "Write MAC Register (8-bit) offset 0x%08x = 0x%02x\n", reg, value);
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteMacRegister8>(OxlInvalidHandleStatus(), handle,
                                                                             OxlNoArgumentCheck, log, reg, value);
}

// A port address of 0 stands for no answer. The braces build the zero as a PORT_ADDR, so both
// fallbacks have the return type.
PORT_ADDR OxlGetRegisterSetIoAddress(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetRegisterSetIoAddress>(PORT_ADDR{0}, PORT_ADDR{0}, handle);
}

// A result of 0 covers a bad handle as well as a size of 0 reported by the slot.
UINT32 OxlGetMsixMemorySize(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetMsixMemorySize>(0u, 0u, handle);
}

// The fallbacks are all ones and not 0, which leaves 0 usable as a real PHY address. Callers must
// compare with 0xFFFFFFFF to detect failure; a test for 0 would not catch it.
UINT32 OxlGetPhyAddress(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetPhyAddress>(0xFFFFFFFFu, 0xFFFFFFFFu, handle);
}

// Status and id come back separately, so unlike OxlGetPhyAddress() no id value is set aside to
// mean failure. A bad handle and a null id both give OXL_BAD_PARAMETER.
OXL_STATUS OxlGetPhyId(OXL_ADAPTER_HANDLE handle, UINT32* id) {
  auto check = [&] { return id == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetPhyId>(OXL_BAD_PARAMETER, handle, check, id);
}

// Unlike the MAC reads, a bad handle takes its status from OxlInvalidHandleStatus(), while a null
// value pointer gives OXL_BAD_PARAMETER.
OXL_STATUS OxlReadPhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  // Both outcomes are traced. The failure line leaves out the value, because the pointer may be
  // null or its target unwritten at that point.
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_PHY_READ, "Read PHY Register offset 0x%08x = 0x%04x\n", reg, *value);
    else
      OxlMaskedDebugPrint(OXL_DEBUG_PHY_READ, "FAILED to read PHY Register offset 0x%08x\n", reg);
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadPhyRegister16>(OxlInvalidHandleStatus(), handle, check,
                                                                             log, reg, value);
}

// The page is an argument of its own, placed before the register. Both go to the slot without a
// range test here.
OXL_STATUS OxlReadPhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  // Page 2 and register 0x11 are traced as page 0x0002, offset 0x00000011. The pointer is again
  // read only in the success branch.
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_PHY_READ, "Read PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", page, reg,
                          *value);
    else
      OxlMaskedDebugPrint(OXL_DEBUG_PHY_READ, "FAILED to read PHY Register page 0x%04x, offset 0x%08x\n", page, reg);
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadPhyRegister16Ex>(OxlInvalidHandleStatus(), handle,
                                                                               check, log, page, reg, value);
}

OXL_STATUS OxlWritePhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value) {
  // The failure line names the register but not the value that was to be written, so that has to
  // be found on the caller's side.
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_PHY_WRITE, "Write PHY Register offset 0x%08x = 0x%04x\n", reg, value);
    else
      OxlMaskedDebugPrint(OXL_DEBUG_PHY_WRITE, "FAILED to Write PHY Register offset 0x%08x\n", reg);
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncWritePhyRegister16>(OxlInvalidHandleStatus(), handle,
                                                                              OxlNoArgumentCheck, log, reg, value);
}

// The page is not selected in a separate step: page, register and value reach the slot in one
// call, and no page choice is remembered here between calls.
OXL_STATUS OxlWritePhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16 value) {
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_PHY_WRITE, "Write PHY Register page 0x%04x, offset 0x%08x = 0x%04x\n", page, reg,
                          value);
    else
      OxlMaskedDebugPrint(OXL_DEBUG_PHY_WRITE, "FAILED to Write PHY Register page 0x%04x, offset 0x%08x\n", page,
                          reg);
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncWritePhyRegister16Ex>(
      OxlInvalidHandleStatus(), handle, OxlNoArgumentCheck, log, page, reg, value);
}

// The result is 32 bits wide, but the trace shares the OXL_DEBUG_PHY_READ mask with the 16-bit PHY
// reads, so enabling that mask covers both kinds.
OXL_STATUS OxlReadMphyRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  // Four digits is a minimum width under printf rules: 0x12 prints as 0x0012, and 0x12345678
  // prints in full.
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_PHY_READ, "Read mPHY Register offset 0x%08x = 0x%04x\n", reg, *value);
    else
      OxlMaskedDebugPrint(OXL_DEBUG_PHY_READ, "FAILED to read mPHY Register offset 0x%08x\n", reg);
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadMphyRegister32>(OxlInvalidHandleStatus(), handle, check,
                                                                              log, reg, value);
}

OXL_STATUS OxlWriteMphyRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  // These lines share the OXL_DEBUG_PHY_WRITE mask with the PHY writes; the word mPHY in the text
  // is what tells them apart in a log.
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_PHY_WRITE, "Write mPHY Register offset 0x%08x = 0x%04x\n", reg, value);
    else
      OxlMaskedDebugPrint(OXL_DEBUG_PHY_WRITE, "FAILED to Write mPHY Register offset 0x%08x\n", reg);
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteMphyRegister32>(OxlInvalidHandleStatus(), handle,
                                                                               OxlNoArgumentCheck, log, reg, value);
}

// Delivers a 16-bit number and answers a bad handle with OXL_BAD_PARAMETER.
// OxlGetFirmwareVersion() differs on both points: it fills a text buffer and uses
// OxlInvalidHandleStatus().
OXL_STATUS OxlGetPhyFirmwareVersion(OXL_ADAPTER_HANDLE handle, UINT16* version) {
  auto check = [&] { return version == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetPhyFirmwareVersion>(OXL_BAD_PARAMETER, handle, check,
                                                                                  version);
}

// The UINT8 type already limits offset to 0 through 255, so the null test on value is the only
// check made here.
OXL_STATUS OxlReadI2CEeprom8(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadI2CEeprom8>(OxlInvalidHandleStatus(), handle, check,
                                                                           offset, value);
}

OXL_STATUS OxlWriteI2CEeprom8(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 value) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteI2CEeprom8>(OxlInvalidHandleStatus(), handle, offset,
                                                                           value);
}

// The offset comes before the device address and both are UINT8, so a swapped call compiles and
// addresses the wrong device. OxlWriteI2CByte() keeps the same order.
OXL_STATUS OxlReadI2CByte(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 deviceAddress, UINT8* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadI2CByte>(OxlInvalidHandleStatus(), handle, check,
                                                                        offset, deviceAddress, value);
}

// The caller names the device here, while OxlWriteI2CEeprom8() has no device argument. The last
// two bytes, deviceAddress and value, are also easy to swap unnoticed.
OXL_STATUS OxlWriteI2CByte(OXL_ADAPTER_HANDLE handle, UINT8 offset, UINT8 deviceAddress, UINT8 value) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteI2CByte>(OxlInvalidHandleStatus(), handle,
                                                                        offset, deviceAddress, value);
}

// page and reg are neighbouring UINT32 arguments with page first. Neither is range tested here; a
// null value pointer is refused.
OXL_STATUS OxlReadAnalogReg8(OXL_ADAPTER_HANDLE handle, UINT32 page, UINT32 reg, UINT8* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadAnalogReg8>(OxlInvalidHandleStatus(), handle, check,
                                                                           page, reg, value);
}

OXL_STATUS OxlWriteAnalogReg8(OXL_ADAPTER_HANDLE handle, UINT32 page, UINT32 reg, UINT8 value) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteAnalogReg8>(OxlInvalidHandleStatus(), handle, page,
                                                                           reg, value);
}

OXL_STATUS OxlSetMphyGbeMode(OXL_ADAPTER_HANDLE handle) {
  // The trace comes before the handle test, so a call with a bad handle still leaves this line in
  // the log.
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Enter OxlSetMphyGbeMode function\n");
  // The mode is chosen by the slot alone: this function and the next two take nothing but the
  // handle, and each names a different slot.
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetMphyGbeMode>(OXL_BAD_PARAMETER, handle);
}

OXL_STATUS OxlSetMphySapisMode(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Enter OxlSetMphyGbeMode function\n");
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetMphySapisMode>(OXL_BAD_PARAMETER, handle);
}

OXL_STATUS OxlSetMphyLoopbackInSapisMode(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Enter OxlSetMphyGbeMode function\n");
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetMphyLoopbackInSapisMode>(OXL_BAD_PARAMETER, handle);
}

// The resources pointer is untyped and goes on as given, as does a count of 0, so their meaning is
// settled between the caller and the slot.
OXL_STATUS OxlAllocateTransmitResources(OXL_ADAPTER_HANDLE handle, UINT32 count, void* resources) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncAllocateTransmitResources>(OxlInvalidHandleStatus(), handle,
                                                                                     count, resources);
}

// Here count is a pointer, unlike the plain count above. A null pointer returns what
// OxlInvalidHandleStatus() gives and not OXL_BAD_PARAMETER, so the caller cannot count on telling
// it from a bad handle.
OXL_STATUS OxlAllocateTxBlastResources(OXL_ADAPTER_HANDLE handle, UINT32 maxPacketSize, UINT32* count) {
  auto check = [&] { return count == nullptr ? OxlInvalidHandleStatus() : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncAllocateTxBlastResources>(OxlInvalidHandleStatus(), handle,
                                                                                     check, maxPacketSize, count);
}

OXL_STATUS OxlAllocateReceiveResources(OXL_ADAPTER_HANDLE handle, UINT32 count, void* resources) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncAllocateReceiveResources>(OxlInvalidHandleStatus(), handle,
                                                                                    count, resources);
}

// Takes the handle alone, so a caller has no way to say through this function which allocation is
// to be released.
OXL_STATUS OxlFreeTransmitResources(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncFreeTransmitResources>(OxlInvalidHandleStatus(), handle);
}

OXL_STATUS OxlFreeReceiveResources(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncFreeReceiveResources>(OxlInvalidHandleStatus(), handle);
}

// The queue index goes on without a comparison with OxlGetRxQueueCount(), so whether an index is
// refused depends on the slot.
OXL_STATUS OxlReleaseReceiveResourcesPerQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncReleaseReceiveResourcesPerQueue>(OxlInvalidHandleStatus(),
                                                                                           handle, queue);
}

// The destination comes first: moving from queue 0 to queue 2 is written as (handle, 2, 0). Both
// are UINT32, so a reversed pair compiles without a warning.
OXL_STATUS OxlMoveAndSetupRxResourcesToQueue(OXL_ADAPTER_HANDLE handle, UINT32 toQueue, UINT32 fromQueue) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncMoveAndSetupRxResourcesToQueue>(OxlInvalidHandleStatus(),
                                                                                          handle, toQueue, fromQueue);
}

OXL_STATUS OxlDisableRxQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncDisableRxQueue>(OxlInvalidHandleStatus(), handle, queue);
}

// One slot serves both directions, and enable selects between them.
OXL_STATUS OxlSetInterrupts(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetInterrupts>(OxlInvalidHandleStatus(), handle, enable);
}

// The queue must be below the transmit queue count: with 4 queues, 3 is accepted and 4 is refused.
// The data pointer, size and flags pointer go on as given.
OXL_STATUS OxlTransmitDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 size, UINT32* flags) {
  // The count is asked for inside the lambda, and so after the handle test. If it comes back as
  // the fallback 0, the test refuses every queue, because no unsigned index is below 0.
  auto check = [&] { return queue >= OxlGetTxQueueCount(handle) ? OxlInvalidHandleStatus() : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncTransmitDataOnQueue>(OxlInvalidHandleStatus(), handle,
                                                                                check, queue, data, size, flags);
}

// Uses the same slot as OxlTransmitDataOnQueue(), with the index supplied by the adapter and not
// by the caller, and makes no range test on it.
OXL_STATUS OxlTransmitData(OXL_ADAPTER_HANDLE handle, void* data, UINT32 size, UINT32* flags) {
  // OxlGetCurrentTxQueue(handle) is evaluated as an argument, before the helper has tested the
  // handle. This works for a bad handle because the getter goes through a handle test of its own
  // and falls back to 0. A direct read of the adapter in its place would run ahead of the test.
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncTransmitDataOnQueue>(
      OxlInvalidHandleStatus(), handle, OxlGetCurrentTxQueue(handle), data, size, flags);
}

// The steps stand here one by one, since timeoutMs is adjusted between the tests and the slot
// call. Keep that order: handle, queue, timeout, slot.
OXL_STATUS OxlTransmitDataOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 size,
                                            UINT32 timeoutMs, UINT32* sent) {
  // The status is fetched once and shared by both early returns, so a bad handle and an
  // out-of-range queue look the same to the caller.
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  // Placed after the handle test so that the count is not the bad-handle fallback. With 2 queues,
  // 0 and 1 pass and 2 is refused.
  if (queue >= OxlGetTxQueueCount(handle)) return invalid;
  // A timeout of 0 means the default of 500 milliseconds, so a caller cannot ask for no wait at
  // all. Any other value is kept: 1 stays 1.
  if (timeoutMs == 0) timeoutMs = 500;
  // OxlCallSlot takes no bad-handle status, because the handle has already been tested above.
  return OxlCallSlot<&OXL_NDI_FUNCTION_TABLE::OxlFuncTransmitDataOnQueueAndConfirm>(handle, queue, data, size,
                                                                                    timeoutMs, sent);
}

OXL_STATUS OxlTransmitDataAndConfirm(OXL_ADAPTER_HANDLE handle, void* data, UINT32 size, UINT32 timeoutMs,
                                     UINT32* sent) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  // The same default as in the queue form, held as a separate literal. Changing 500 in one of the
  // three confirm functions leaves the other two as they are.
  if (timeoutMs == 0) timeoutMs = 500;
  // Here the handle test has already run when the current queue is asked for, whereas in
  // OxlTransmitData() the getter runs first.
  return OxlCallSlot<&OXL_NDI_FUNCTION_TABLE::OxlFuncTransmitDataOnQueueAndConfirm>(
      handle, OxlGetCurrentTxQueue(handle), data, size, timeoutMs, sent);
}

// Adds an untyped descriptor as the last argument, after sent, and uses a different slot from the
// other two confirm functions. The descriptor's layout is a matter between the caller and that
// slot.
OXL_STATUS OxlTransmitDataAndDescOnQueueAndConfirm(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 size,
                                                   UINT32 timeoutMs, UINT32* sent, void* descriptor) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  if (queue >= OxlGetTxQueueCount(handle)) return invalid;
  if (timeoutMs == 0) timeoutMs = 500;
  return OxlCallSlot<&OXL_NDI_FUNCTION_TABLE::OxlFuncTransmitDataAndDescOnQueueAndConfirm>(
      handle, queue, data, size, timeoutMs, sent, descriptor);
}

// A queue at or above the transmit count is refused with the status from OxlInvalidHandleStatus().
// The descriptor itself is not looked at here.
OXL_STATUS OxlTransmitDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* descriptor) {
  auto check = [&] { return queue >= OxlGetTxQueueCount(handle) ? OxlInvalidHandleStatus() : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncTransmitDescriptorOnQueue>(
      OxlInvalidHandleStatus(), handle, check, queue, descriptor);
}

// If the getter has to fall back, its 0 is also the index of queue 0, so the slot would then be
// asked to use that queue.
OXL_STATUS OxlTransmitDescriptor(OXL_ADAPTER_HANDLE handle, void* descriptor) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncTransmitDescriptorOnQueue>(
      OxlInvalidHandleStatus(), handle, OxlGetCurrentTxQueue(handle), descriptor);
}

// The bound is the receive count, which may differ from the transmit count: with one receive
// queue, only queue 0 passes. The size is a pointer here, where the transmit functions take it by
// value.
OXL_STATUS OxlReceiveDataOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32* size, UINT32* flags) {
  auto check = [&] { return queue >= OxlGetRxQueueCount(handle) ? OxlInvalidHandleStatus() : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReceiveDataOnQueue>(OxlInvalidHandleStatus(), handle,
                                                                               check, queue, buffer, size, flags);
}

// The index comes from the receive getter, which has its own slot, so it need not match the
// current transmit queue. As in OxlTransmitData(), the getter runs before the helper's handle
// test.
OXL_STATUS OxlReceiveData(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32* size, UINT32* flags) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncReceiveDataOnQueue>(
      OxlInvalidHandleStatus(), handle, OxlGetCurrentRxQueue(handle), buffer, size, flags);
}

// The descriptor request is made through a separate slot and not through flags, so support for
// plain receiving does not imply support for this form.
OXL_STATUS OxlReceiveDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* buffer, UINT32* size,
                                              UINT32* flags, void* descriptor) {
  auto check = [&] { return queue >= OxlGetRxQueueCount(handle) ? OxlInvalidHandleStatus() : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReceiveDataAndDescriptorOnQueue>(
      OxlInvalidHandleStatus(), handle, check, queue, buffer, size, flags, descriptor);
}

// The caller is not told by this signature which queue was used; where that matters, the form
// above with an explicit queue is the one to call.
OXL_STATUS OxlReceiveDataAndDescriptor(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32* size, UINT32* flags,
                                       void* descriptor) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncReceiveDataAndDescriptorOnQueue>(
      OxlInvalidHandleStatus(), handle, OxlGetCurrentRxQueue(handle), buffer, size, flags, descriptor);
}

// An out-of-range queue takes its status from OxlInvalidHandleStatus() here, but gives
// OXL_BAD_PARAMETER in OxlGetReceiveResourceCountOnQueue(). Error handling shared by both has to
// accept either.
OXL_STATUS OxlGetTransmitResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count) {
  auto check = [&] { return queue >= OxlGetTxQueueCount(handle) ? OxlInvalidHandleStatus() : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetTransmitResourceCountOnQueue>(
      OxlInvalidHandleStatus(), handle, check, queue, count);
}

OXL_STATUS OxlGetTransmitResourceCount(OXL_ADAPTER_HANDLE handle, UINT32* count) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetTransmitResourceCountOnQueue>(
      OxlInvalidHandleStatus(), handle, OxlGetCurrentTxQueue(handle), count);
}

// Three refusals share OXL_BAD_PARAMETER: a bad handle, a queue at or above the receive count, and
// a null count pointer.
OXL_STATUS OxlGetReceiveResourceCountOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count) {
  auto check = [&] {
    // The chained conditionals stop at the first failure, queue before pointer. The order does not
    // show in the result, as both give the same status.
    return queue >= OxlGetRxQueueCount(handle) ? OXL_BAD_PARAMETER
           : count == nullptr                  ? OXL_BAD_PARAMETER
                                               : OXL_SUCCESS;
  };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetReceiveResourceCountOnQueue>(OXL_BAD_PARAMETER, handle,
                                                                                           check, queue, count);
}

// The adapter supplies the queue, so the caller's pointer is the only argument left to test.
OXL_STATUS OxlGetReceiveResourceCount(OXL_ADAPTER_HANDLE handle, UINT32* count) {
  auto check = [&] { return count == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  // The current queue is asked for even when count is null, because arguments are evaluated before
  // the helper runs the check.
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetReceiveResourceCountOnQueue>(
      OXL_BAD_PARAMETER, handle, check, OxlGetCurrentRxQueue(handle), count);
}

// Takes no timeout and no sent count, unlike the confirm form that also carries a descriptor;
// flags stands in their place, so the two argument lists are not interchangeable.
OXL_STATUS OxlTransmitDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* data, UINT32 size,
                                               UINT32* flags, void* descriptor) {
  auto check = [&] { return queue >= OxlGetTxQueueCount(handle) ? OxlInvalidHandleStatus() : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncTransmitDataAndDescriptorOnQueue>(
      OxlInvalidHandleStatus(), handle, check, queue, data, size, flags, descriptor);
}

OXL_STATUS OxlTransmitDataAndDescriptor(OXL_ADAPTER_HANDLE handle, void* data, UINT32 size, UINT32* flags,
                                        void* descriptor) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncTransmitDataAndDescriptorOnQueue>(
      OxlInvalidHandleStatus(), handle, OxlGetCurrentTxQueue(handle), data, size, flags, descriptor);
}

// Receive and transmit types go through separate slots, so a caller that wants the same type on
// both sides has to make two calls and check both results.
OXL_STATUS OxlSetRxDescriptorType(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_TYPE type) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetRxDescriptorType>(OxlInvalidHandleStatus(), handle,
                                                                               type);
}

OXL_STATUS OxlSetTxDescriptorType(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_TYPE type) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetTxDescriptorType>(OxlInvalidHandleStatus(), handle,
                                                                               type);
}

// OXL_DESC_LEGACY serves as the fallback. It is a descriptor type and not an error mark, so the
// result does not show that the handle was bad.
OXL_DESCRIPTOR_TYPE OxlGetRxDescriptorType(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetRxDescriptorType>(OXL_DESC_LEGACY, OXL_DESC_LEGACY,
                                                                              handle);
}

OXL_DESCRIPTOR_TYPE OxlGetTxDescriptorType(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetTxDescriptorType>(OXL_DESC_LEGACY, OXL_DESC_LEGACY,
                                                                              handle);
}

// One slot serves both sides, with transmit choosing between them; setting the same method for
// both takes two calls.
OXL_STATUS OxlSetResourceCalculationMethod(OXL_ADAPTER_HANDLE handle, OXL_RESOURCE_METHOD method, BOOLEAN transmit) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetResourceCalculationMethod>(OxlInvalidHandleStatus(),
                                                                                        handle, method, transmit);
}

// The fallback 0 reads as no supported methods. The transmit flag picks the side, as in the setter
// above.
UINT32 OxlGetSupportedResourceMethods(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetSupportedResourceMethods>(0u, 0u, handle, transmit);
}

// The two refusals have separate sources: OXL_BAD_PARAMETER for a null state pointer, and
// OxlInvalidHandleStatus() for the handle.
OXL_STATUS OxlGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state) {
  auto check = [&] { return state == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetLinkState>(OxlInvalidHandleStatus(), handle, check,
                                                                         state);
}

OXL_STATUS OxlGetLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings) {
  auto check = [&] { return settings == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetLinkSettings>(OxlInvalidHandleStatus(), handle, check,
                                                                            settings);
}

OXL_STATUS OxlGetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32* pauseTime) {
  auto check = [&] { return pauseTime == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetFlowControlPauseTime>(OxlInvalidHandleStatus(), handle,
                                                                                    check, pauseTime);
}

// The pause time comes by value, so there is nothing to test, and 0 goes to the slot like any
// other time. The getter above needs a non-null pointer.
OXL_STATUS OxlSetFlowControlPauseTime(OXL_ADAPTER_HANDLE handle, UINT32 pauseTime) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetFlowControlPauseTime>(OxlInvalidHandleStatus(), handle,
                                                                                   pauseTime);
}

// A null pointer returns what OxlInvalidHandleStatus() gives, while the link state and link
// settings getters above return OXL_BAD_PARAMETER for the same mistake.
OXL_STATUS OxlGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities) {
  auto check = [&] { return capabilities == nullptr ? OxlInvalidHandleStatus() : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetLinkCapabilities>(OxlInvalidHandleStatus(), handle,
                                                                                check, capabilities);
}

// FALSE is also the answer for a bad handle, so a loop that polls for a link change through one
// sees no change and no error.
BOOLEAN OxlHasLinkChanged(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncHasLinkChanged>(FALSE, FALSE, handle);
}

// No length is passed, so the caller's buffer must hold a whole MAC address, six bytes on
// Ethernet.
OXL_STATUS OxlReadAdapterMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* address) {
  auto check = [&] { return address == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadAdapterMacAddress>(OxlInvalidHandleStatus(), handle,
                                                                                  check, address);
}

OXL_STATUS OxlGetEepromSize(OXL_ADAPTER_HANDLE handle, UINT32* words) {
  auto check = [&] { return words == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetEepromSize>(OxlInvalidHandleStatus(), handle, check,
                                                                          words);
}

OXL_STATUS OxlCalculateEepromSizeWord(OXL_ADAPTER_HANDLE handle, UINT16* sizeWord) {
  auto check = [&] { return sizeWord == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncCalculateEepromSizeWord>(OxlInvalidHandleStatus(), handle,
                                                                                    check, sizeWord);
}

// The image pointer, its length and the updated pointer all go on as given. The outcome has two
// parts: the status, and whatever the slot reports through updated.
OXL_STATUS OxlUpdateEepromSizeWord(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN* updated) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncUpdateEepromSizeWord>(OxlInvalidHandleStatus(), handle,
                                                                                image, imageWords, updated);
}

OXL_STATUS OxlVerifyEepromSizeWord(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncVerifyEepromSizeWord>(OxlInvalidHandleStatus(), handle);
}

// FALSE covers both a word that is not read-only and a handle that was bad, so it does not prove
// that a write will succeed.
BOOLEAN OxlIsEepromSizeWordReadOnly(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncIsEepromSizeWordReadOnly>(FALSE, FALSE, handle);
}

OXL_STATUS OxlReadEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  // The success line prints the word offset in hex and the failure line in decimal, so word 16
  // shows as 0x0010 in one and as 16 in the other. The failure line adds the status code and its
  // text.
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Read 0x%04x from word 0x%04x\n", *value, offset);
    else
      OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Read from word %d failed code %08x %s", offset, status,
                          OxlStatusText(status));
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadEeprom16>(OxlInvalidHandleStatus(), handle, check, log,
                                                                        offset, value);
}

// The buffer needs room for count 16-bit entries: a count of 16 takes 32 bytes. Nothing here can
// check that room.
OXL_STATUS OxlReadEepromBuffer16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 count, UINT16* buffer) {
  // The pointer is tested first, then the count. A count of 0 is refused with OXL_BAD_PARAMETER,
  // so an empty read is an error and not a success with no work.
  auto check = [&] { return buffer == nullptr ? OXL_BAD_PARAMETER : count == 0 ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  // The count is decimal and the offset hex: 16 words from offset 32 are logged as 0016 words from
  // offset 0x0020.
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Read %04d words from offset 0x%04x\n", count, offset);
    else
      OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Read from offset 0x%04x failed code %08x %s", offset, status,
                          OxlStatusText(status));
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadEepromBuffer16>(OxlInvalidHandleStatus(), handle, check,
                                                                              log, offset, count, buffer);
}

// Writes one word and makes no checksum call; OxlUpdateEepromChecksum() is a separate operation
// that the caller has to request.
OXL_STATUS OxlWriteEeprom16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value) {
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Wrote 0x%04x to word %d\n", value, offset);
    else
      OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Write to word %d failed code %08x %s", offset, status,
                          OxlStatusText(status));
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteEeprom16>(OxlInvalidHandleStatus(), handle,
                                                                         OxlNoArgumentCheck, log, offset, value);
}

// The buffer is input, but its type is not const, so the signature does not promise that the
// contents stay unchanged.
OXL_STATUS OxlWriteEepromBuffer16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 count, UINT16* buffer) {
  // The same two refusals as in the buffer read, so a caller that splits a large write into pieces
  // must skip an empty last piece.
  auto check = [&] { return buffer == nullptr ? OXL_BAD_PARAMETER : count == 0 ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Writen buffer of %04d words from offset 0x%04x\n", count, offset);
    else
      OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Write buffer from offset 0x%04x failed code %08x %s", offset, status,
                          OxlStatusText(status));
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteEepromBuffer16>(OxlInvalidHandleStatus(), handle,
                                                                               check, log, offset, count, buffer);
}

OXL_STATUS OxlUpdateEepromChecksum(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncUpdateEepromChecksum>(OxlInvalidHandleStatus(), handle);
}

// The verdict is the status itself, which also carries a bad handle, so a result other than
// success does not always mean a wrong checksum.
OXL_STATUS OxlValidateEepromChecksum(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncValidateEepromChecksum>(OxlInvalidHandleStatus(), handle);
}

// Hands the checksum back through the pointer, where OxlValidateEepromChecksum() gives a status
// alone. A null pointer is refused.
OXL_STATUS OxlCalculateEepromChecksum(OXL_ADAPTER_HANDLE handle, UINT16* checksum) {
  auto check = [&] { return checksum == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncCalculateEepromChecksum>(OxlInvalidHandleStatus(), handle,
                                                                                    check, checksum);
}

// Shares one slot with OxlUpdateManageabilityCrcs(); the final FALSE is the only difference.
// Passing TRUE here would turn the check into the update.
OXL_STATUS OxlValidateManageabilityCrcs(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncEvaluateManageabilityCrcs>(OxlInvalidHandleStatus(), handle,
                                                                                     image, imageWords, FALSE);
}

// The same slot with TRUE as the last argument. A change to that slot's argument list has to be
// made in both functions.
OXL_STATUS OxlUpdateManageabilityCrcs(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncEvaluateManageabilityCrcs>(OxlInvalidHandleStatus(), handle,
                                                                                     image, imageWords, TRUE);
}

// Both fallbacks are the not-supported value, so a bad handle is treated like an adapter without
// ASF support.
OXL_ASF_SUPPORT OxlGetAsfEepromSupport(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetAsfEepromSupport>(
      OXL_ASF_SUPPORT_NOT_SUPPORTED, OXL_ASF_SUPPORT_NOT_SUPPORTED, handle, image, imageWords);
}

// A null image is refused. The current pointer goes on as given, null included, so its handling is
// left to the slot.
OXL_STATUS OxlWriteEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                               UINT16* current) {
  auto check = [&] { return image == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteEepromImage>(OxlInvalidHandleStatus(), handle, check,
                                                                             image, imageWords, writeMac, current);
}

// The fourth argument is writeToEeprom, in the place where OxlWriteEepromImage() has writeMac.
// Both are BOOLEAN, so a call changed from one function to the other must not carry the flag
// across. keepCount comes before the untyped keepList it goes with.
OXL_STATUS OxlWriteEepromImageKeepConfig(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                         BOOLEAN writeToEeprom, UINT16* current, UINT32 keepCount, void* keepList,
                                         UINT16 keepMask) {
  auto check = [&] { return image == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteEepromImageKeepConfig>(
      OxlInvalidHandleStatus(), handle, check, image, imageWords, writeToEeprom, current, keepCount, keepList,
      keepMask);
}

// Two BOOLEAN arguments stand next to each other, writeMac before writePointers, so a swap
// compiles and asks for the wrong part to be written.
OXL_STATUS OxlWriteSharedEepromImage(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                     BOOLEAN writePointers, UINT16* current) {
  auto check = [&] { return image == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteSharedEepromImage>(
      OxlInvalidHandleStatus(), handle, check, image, imageWords, writeMac, writePointers, current);
}

// destinationWords tells the slot how much room the destination has. A valid handle is needed even
// though the result goes to memory, because the slot is found through the adapter.
OXL_STATUS OxlWriteEepromImageToBuffer(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, BOOLEAN writeMac,
                                       UINT16* destination, UINT32 destinationWords) {
  auto check = [&] { return image == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteEepromImageToBuffer>(
      OxlInvalidHandleStatus(), handle, check, image, imageWords, writeMac, destination, destinationWords);
}

OXL_STATUS OxlManuallyDetectEeprom(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncManuallyDetectEeprom>(OxlInvalidHandleStatus(), handle);
}

// A null text buffer is refused here, while the length pointer goes on as given.
OXL_STATUS OxlReadPartNumberString(OXL_ADAPTER_HANDLE handle, CHAR* text, UINT32* length) {
  auto check = [&] { return text == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadPartNumberString>(OxlInvalidHandleStatus(), handle,
                                                                                 check, text, length);
}

// Both addresses come back through pointers and the status reports failure, whereas
// OxlGetRegisterSetAddress() returns its address directly and signals failure with null.
OXL_STATUS OxlGetFlashAddress(OXL_ADAPTER_HANDLE handle, void** mapped, OXL_PHYSICAL_ADDRESS* physical) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetFlashAddress>(OxlInvalidHandleStatus(), handle, mapped,
                                                                           physical);
}

// The two fallbacks differ: OXL_UNPROTECTED_FLASH_MODE first, OXL_FLASH_SECURITY_NOT_SUPPORTED
// second. Neither is proof that the adapter answered.
OXL_FLASH_MODE OxlGetFlashProgrammingMode(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetFlashProgrammingMode>(
      OXL_UNPROTECTED_FLASH_MODE, OXL_FLASH_SECURITY_NOT_SUPPORTED, handle);
}

// A module test has to sit between the handle test and the slot, and the OxlForwardValue calls
// have no position for a check, so the steps are written out. Each refusal gives FALSE.
BOOLEAN OxlIsFlashModuleSupported(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module) {
  if (!OXL_IS_HANDLE_VALID(handle)) return FALSE;
  // The bound is inclusive: OXL_FLASH_MODULE_4TH_FREE_AREA passes and the next value up is
  // refused. The same bound is repeated in four checks below, so a module added after that value
  // needs all five changed.
  if (module > OXL_FLASH_MODULE_4TH_FREE_AREA) return FALSE;
  return OxlCallValueSlot<&OXL_NDI_FUNCTION_TABLE::OxlFuncIsFlashModuleSupported>(handle, FALSE, module);
}

// An out-of-range module gives OXL_BAD_PARAMETER here, where OxlIsFlashModuleSupported() gives a
// plain FALSE. The size pointer goes on as given.
OXL_STATUS OxlGetFlashModuleSize(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32* size) {
  auto check = [&] { return module > OXL_FLASH_MODULE_4TH_FREE_AREA ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetFlashModuleSize>(OxlInvalidHandleStatus(), handle,
                                                                               check, module, size);
}

// Works from an image in the caller's memory, with imageSize telling the slot where it ends. The
// module range is the one thing tested here.
OXL_STATUS OxlGetFlashModuleSizeFromBuffer(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image,
                                           UINT32 imageSize, UINT32* size) {
  auto check = [&] { return module > OXL_FLASH_MODULE_4TH_FREE_AREA ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetFlashModuleSizeFromBuffer>(
      OxlInvalidHandleStatus(), handle, check, module, image, imageSize, size);
}

// moduleData is a pointer to a pointer, so the slot hands back an address and does not fill a
// caller's buffer. Nothing here copies or frees what it points to.
OXL_STATUS OxlGetModuleFromComboImage(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image,
                                      UINT32 imageSize, UINT8** moduleData, UINT32* moduleSize) {
  auto check = [&] { return image == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetModuleFromComboImage>(
      OxlInvalidHandleStatus(), handle, check, module, image, imageSize, moduleData, moduleSize);
}

// The access width is fixed by the choice of function, each with its own slot. The offset is not
// tested for alignment or range here.
OXL_STATUS OxlReadFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadFlash32>(OxlInvalidHandleStatus(), handle, check,
                                                                        offset, value);
}

OXL_STATUS OxlReadFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadFlash16>(OxlInvalidHandleStatus(), handle, check,
                                                                        offset, value);
}

OXL_STATUS OxlReadFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadFlash8>(OxlInvalidHandleStatus(), handle, check,
                                                                       offset, value);
}

// The size is a pointer here but a plain value in OxlWriteFlashImage(), so the two calls are not
// mirror images. The progress callback is handed on without being called here.
OXL_STATUS OxlReadFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* buffer, UINT32* size,
                             OXL_WRITE_FLASH_CALLBACK progress) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadFlashImage>(OxlInvalidHandleStatus(), handle, buffer,
                                                                          size, progress);
}

// The offset and size go on without a comparison with the module's size, so a read that runs past
// the end is for the slot to judge.
OXL_STATUS OxlReadFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT32 offset, UINT8* buffer,
                              UINT32 size) {
  auto check = [&] {
    // The tests run in the order module, buffer, size and stop at the first failure. A size of 0
    // is refused, so an empty read is an error.
    return module > OXL_FLASH_MODULE_4TH_FREE_AREA ? OXL_BAD_PARAMETER
           : buffer == nullptr                     ? OXL_BAD_PARAMETER
           : size == 0                             ? OXL_BAD_PARAMETER
                                                   : OXL_SUCCESS;
  };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadFlashModule>(OxlInvalidHandleStatus(), handle, check,
                                                                            module, offset, buffer, size);
}

// No function here calls this one or OxlFlashWriteDisable(), so any bracketing of the writes below
// is up to the caller, including the disable after a failed write.
OXL_STATUS OxlFlashWriteEnable(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncFlashWriteEnable>(OxlInvalidHandleStatus(), handle);
}

OXL_STATUS OxlFlashWriteDisable(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncFlashWriteDisable>(OxlInvalidHandleStatus(), handle);
}

// Nothing here erases first. Flash cells can in general be cleared by a write but need an erase to
// be set again, and the erase functions below are separate calls.
OXL_STATUS OxlWriteFlash32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteFlash32>(OxlInvalidHandleStatus(), handle, offset,
                                                                        value);
}

OXL_STATUS OxlWriteFlash16(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteFlash16>(OxlInvalidHandleStatus(), handle, offset,
                                                                        value);
}

OXL_STATUS OxlWriteFlash8(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8 value) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteFlash8>(OxlInvalidHandleStatus(), handle, offset,
                                                                       value);
}

// Takes no range and no progress callback: a valid handle is all that is tested before the slot is
// asked to erase.
OXL_STATUS OxlEraseFlashImage(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncEraseFlashImage>(OxlInvalidHandleStatus(), handle);
}

// The offset comes first and the size second, both UINT32. Size 0x1000 at offset 0x8000 is written
// as (handle, 0x8000, 0x1000), and the reverse also compiles.
OXL_STATUS OxlEraseFlashRegion(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 size) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncEraseFlashRegion>(OxlInvalidHandleStatus(), handle, offset,
                                                                            size);
}

OXL_STATUS OxlUpdateFlashModule(OXL_ADAPTER_HANDLE handle, OXL_FLASH_MODULES module, UINT8* image, UINT32 size) {
  auto check = [&] {
    // The module range is tested before the pointer and size. A size of 0 is refused, so an empty
    // image cannot be used to clear a module through this function.
    return module > OXL_FLASH_MODULE_4TH_FREE_AREA ? OXL_BAD_PARAMETER
           : image == nullptr                      ? OXL_BAD_PARAMETER
           : size == 0                             ? OXL_BAD_PARAMETER
                                                   : OXL_SUCCESS;
  };
  // The literal 0 stands between module and image, where OxlReadFlashModule() passes its offset. A
  // caller therefore cannot aim an update at a later point in the module through this function.
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncUpdateFlashModule>(OxlInvalidHandleStatus(), handle, check,
                                                                              module, 0, image, size);
}

// A null image is refused, but a size of 0 goes on to the slot, unlike in OxlUpdateFlashModule().
OXL_STATUS OxlWriteFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                              OXL_WRITE_FLASH_CALLBACK progress) {
  auto check = [&] { return image == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteFlashImage>(OxlInvalidHandleStatus(), handle, check,
                                                                            image, size, progress);
}

// The size comes before the offset, the reverse of OxlEraseFlashRegion(). Both are UINT32, so
// arguments copied from an erase call compile in the wrong order.
OXL_STATUS OxlWriteFlashRegion(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size, UINT32 offset,
                               OXL_WRITE_FLASH_CALLBACK progress) {
  auto check = [&] { return image == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteFlashRegion>(OxlInvalidHandleStatus(), handle, check,
                                                                             image, size, offset, progress);
}

// Has the same argument list as OxlWriteFlashImage() but a different slot, so the compiler does
// not notice if the wrong one of the two is called.
OXL_STATUS OxlWriteSharedFlashImage(OXL_ADAPTER_HANDLE handle, UINT8* image, UINT32 size,
                                    OXL_WRITE_FLASH_CALLBACK progress) {
  auto check = [&] { return image == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteSharedFlashImage>(OxlInvalidHandleStatus(), handle,
                                                                                  check, image, size, progress);
}

// Lets a caller poll for progress, apart from the callback that the write functions take. A null
// pointer is refused.
OXL_STATUS OxlGetFlashWritePercentage(OXL_ADAPTER_HANDLE handle, UINT32* percentage) {
  auto check = [&] { return percentage == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetFlashWritePercentage>(OxlInvalidHandleStatus(), handle,
                                                                                    check, percentage);
}

OXL_STATUS OxlSelectFlashChip(OXL_ADAPTER_HANDLE handle, UINT32 chip) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSelectFlashChip>(OxlInvalidHandleStatus(), handle, chip);
}

// The offset comes before image and size here, while OxlWriteFlashRegion() takes it after them, so
// a verify call cannot be made by copying the write call's arguments.
OXL_STATUS OxlVerifyFlash(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT8* image, UINT32 size, UINT32* failedOffset,
                          OXL_WRITE_FLASH_CALLBACK progress) {
  // Traced ahead of the tests, so a call refused for its handle or image appears in the log as
  // well.
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Enter OxlVerifyFlash function\n");
  auto check = [&] { return image == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncVerifyFlash>(OxlInvalidHandleStatus(), handle, check,
                                                                        offset, image, size, failedOffset, progress);
}

// The buffer is untyped, so size is the slot's only way to know how much room there is. A null
// buffer is refused, while a size of 0 goes on.
OXL_STATUS OxlGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size) {
  auto check = [&] { return buffer == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetAdapterStatistics>(OxlInvalidHandleStatus(), handle,
                                                                                 check, buffer, size);
}

OXL_STATUS OxlClearAdapterStatistics(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncClearAdapterStatistics>(OxlInvalidHandleStatus(), handle);
}

// Two BOOLEAN arguments stand side by side, transmit then receive. Both may be FALSE as far as
// this function is concerned.
OXL_STATUS OxlUpdateTxRxStatistics(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit, BOOLEAN receive) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncUpdateTxRxStatistics>(OxlInvalidHandleStatus(), handle,
                                                                                transmit, receive);
}

// 0 is both the fallback and the count for no failures, so it confirms nothing unless the handle
// is known to be good.
UINT32 OxlGetHwStatFailures(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetHwStatFailures>(0u, 0u, handle);
}

BOOLEAN OxlIsDeviceDriverLoaded(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncIsDeviceDriverLoaded>(FALSE, FALSE, handle);
}

// Unload and reload are independent calls; nothing here brings the driver back after an unload, so
// the caller has to do that on its error paths too.
OXL_STATUS OxlUnloadDeviceDriver(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncUnloadDeviceDriver>(OxlInvalidHandleStatus(), handle);
}

OXL_STATUS OxlReloadDeviceDriver(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncReloadDeviceDriver>(OxlInvalidHandleStatus(), handle);
}

OXL_MEDIA_TYPE OxlGetMediaType(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetMediaType>(OXL_MEDIA_TYPE_NONE, OXL_MEDIA_TYPE_NONE,
                                                                       handle);
}

// A bad handle gives OXL_BAD_PARAMETER, unlike in the status functions just above. The types
// pointer goes on as given.
OXL_STATUS OxlGetSupportedPhysicalLayerType(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_LAYER_TYPE* types) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetSupportedPhysicalLayerType>(OXL_BAD_PARAMETER, handle,
                                                                                         types);
}

// An absent SFP module and a bad handle both come back as OXL_SFP_TYPE_NOT_PRESENT.
OXL_SFP_TYPE OxlGetSfpType(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetSfpType>(OXL_SFP_TYPE_NOT_PRESENT,
                                                                     OXL_SFP_TYPE_NOT_PRESENT, handle);
}

// The structure is a void pointer with no size beside it, so caller and slot must agree on its
// exact type beforehand; neither this function nor the compiler can notice a mismatch.
OXL_STATUS OxlGetRxControlStructure(OXL_ADAPTER_HANDLE handle, void* structure) {
  auto check = [&] { return structure == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetRxControlStructure>(OxlInvalidHandleStatus(), handle,
                                                                                  check, structure);
}

OXL_STATUS OxlGetTxControlStructure(OXL_ADAPTER_HANDLE handle, void* structure) {
  auto check = [&] { return structure == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetTxControlStructure>(OxlInvalidHandleStatus(), handle,
                                                                                  check, structure);
}

// The slot's pointer is returned directly and nothing is copied. Null is the answer for a bad
// handle, so test the result before using it.
void* OxlGetCurrentTxHwBuffer(OXL_ADAPTER_HANDLE handle, UINT32 queue) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetCurrentTxHwBuffer>(nullptr, nullptr, handle, queue);
}

void* OxlGetCurrentRxHwBuffer(OXL_ADAPTER_HANDLE handle, UINT32 queue) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetCurrentRxHwBuffer>(nullptr, nullptr, handle, queue);
}

// The queue index goes on without a comparison with the receive queue count, and a bad handle
// gives OXL_BAD_PARAMETER.
OXL_STATUS OxlGiveCurrentRxResourceBackToHw(OXL_ADAPTER_HANDLE handle, UINT32 queue) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncGiveCurrentRxResourceBackToHw>(OXL_BAD_PARAMETER, handle,
                                                                                         queue);
}

OXL_STATUS OxlEnableTxRoundRobinQueue(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncEnableTxRoundRobinQueue>(OxlInvalidHandleStatus(), handle);
}

// Some functions without a queue argument call this while building their arguments, before their
// own handle test, so it has to keep answering for a bad handle. The fallback 0 is also a real
// queue index, so it does not signal failure.
UINT32 OxlGetCurrentTxQueue(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetCurrentTxQueue>(0u, 0u, handle);
}

// Serves the receive functions that take no queue, and OxlGetReceiveResourceCount(), under the
// same rule: it must cope with a bad handle by itself.
UINT32 OxlGetCurrentRxQueue(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetCurrentRxQueue>(0u, 0u, handle);
}

// The fallbacks differ, 0 first and 1 second, and the queue tests depend on this. In queue >=
// count, a count of 0 refuses every index, while 1 still admits queue 0. Making both 0 would shut
// out queue 0 in the second case as well.
UINT32 OxlGetTxQueueCount(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetTxQueueCount>(0u, 1u, handle);
}

// Uses the same pair of fallbacks as the transmit count, for the same effect on the receive queue
// tests.
UINT32 OxlGetRxQueueCount(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetRxQueueCount>(0u, 1u, handle);
}

UINT32 OxlGetFilterCount(OXL_ADAPTER_HANDLE handle, OXL_HW_FILTER_TYPE type) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetFilterCount>(0u, 0u, handle, type);
}

// FALSE is also the fallback, so a disabled queue and a bad handle look alike. The transmit flag
// says which side the index belongs to.
BOOLEAN OxlIsQueueEnabled(OXL_ADAPTER_HANDLE handle, UINT32 queue, BOOLEAN transmit) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncIsQueueEnabled>(FALSE, FALSE, handle, queue, transmit);
}

// The slot's name lacks the word Amount, which matters when searching for its implementations. A
// null pointer returns what OxlInvalidHandleStatus() gives.
OXL_STATUS OxlGetTxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* amount) {
  auto check = [&] { return amount == nullptr ? OxlInvalidHandleStatus() : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetTxResourceAllocation>(OxlInvalidHandleStatus(), handle,
                                                                                    check, amount);
}

OXL_STATUS OxlGetRxResourceAllocationAmount(OXL_ADAPTER_HANDLE handle, UINT32* amount) {
  auto check = [&] { return amount == nullptr ? OxlInvalidHandleStatus() : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetRxResourceAllocation>(OxlInvalidHandleStatus(), handle,
                                                                                    check, amount);
}

// The two times have different units: blinking for 5 seconds at a 250 millisecond interval is
// (handle, 5, 250).
OXL_STATUS OxlBlinkAdapterLeds(OXL_ADAPTER_HANDLE handle, UINT32 seconds, UINT32 intervalMs) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncBlinkAdapterLeds>(OXL_BAD_PARAMETER, handle, seconds,
                                                                            intervalMs);
}

OXL_STATUS OxlLoadBlastPacket(OXL_ADAPTER_HANDLE handle, UINT8* packet, UINT32 size) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncLoadBlastPacket>(OXL_BAD_PARAMETER, handle, packet, size);
}

// The two sizes are neighbouring UINT32 arguments, bufferSize before packetSize. They are not
// compared with each other here.
OXL_STATUS OxlTransmitPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, void* packets, UINT32 bufferSize,
                              UINT32 packetSize, UINT32* count) {
  auto check = [&] {
    // The queue is tested before the pointer, and both failures give OXL_BAD_PARAMETER.
    // OxlTransmitDataOnQueue() answers an out-of-range queue through OxlInvalidHandleStatus()
    // instead.
    return queue >= OxlGetTxQueueCount(handle) ? OXL_BAD_PARAMETER
           : count == nullptr                  ? OXL_BAD_PARAMETER
                                               : OXL_SUCCESS;
  };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncTransmitPackets>(OXL_BAD_PARAMETER, handle, check, queue,
                                                                            packets, bufferSize, packetSize, count);
}

// Has no packet argument, since OxlLoadBlastPacket() hands the packet over in a separate call. The
// queue and count go on as given.
OXL_STATUS OxlBlastTransmitPackets(OXL_ADAPTER_HANDLE handle, UINT32 queue, UINT32* count) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncBlastTransmitPackets>(OXL_BAD_PARAMETER, handle, queue,
                                                                                count);
}

// The address comes before the index here, while OxlGetRarEntry() and OxlSetMacAddress() take the
// index first.
OXL_STATUS OxlSetRarEntry(OXL_ADAPTER_HANDLE handle, UINT8* address, UINT32 index) {
  auto check = [&] { return address == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetRarEntry>(OXL_BAD_PARAMETER, handle, check, address,
                                                                        index);
}

// The address pointer must not be null. pools and valid go on as given, null included.
OXL_STATUS OxlGetRarEntry(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT8* address, UINT64* pools, BOOLEAN* valid) {
  auto check = [&] { return address == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetRarEntry>(OXL_BAD_PARAMETER, handle, check, index,
                                                                        address, pools, valid);
}

OXL_STATUS OxlSetPhyDevice(OXL_ADAPTER_HANDLE handle, UINT32 device) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetPhyDevice>(OxlInvalidHandleStatus(), handle, device);
}

// The reading side, OxlGetPhyAddress(), reports failure as 0xFFFFFFFF and not through a status, so
// the two need different error tests.
OXL_STATUS OxlSetPhyAddress(OXL_ADAPTER_HANDLE handle, UINT32 address) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetPhyAddress>(OxlInvalidHandleStatus(), handle, address);
}

OXL_STATUS OxlGetConfigurationByteMap(OXL_ADAPTER_HANDLE handle, UINT8* map, UINT32* size) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetConfigurationByteMap>(OxlInvalidHandleStatus(), handle,
                                                                                   map, size);
}

// The size is passed by pointer here as well, the same shape as the getter, so the caller needs a
// variable for it and should allow for the slot changing it.
OXL_STATUS OxlSetConfigurationByteMap(OXL_ADAPTER_HANDLE handle, UINT8* map, UINT32* size) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetConfigurationByteMap>(OxlInvalidHandleStatus(), handle,
                                                                                   map, size);
}

UINT32 OxlGetFifoSize(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetFifoSize>(0u, 0u, handle);
}

// A bad handle and a null value pointer both give OXL_BAD_PARAMETER. The offset is not compared
// with OxlGetFifoSize() here.
OXL_STATUS OxlReadFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadFifo32>(OXL_BAD_PARAMETER, handle, check, offset,
                                                                       value);
}

OXL_STATUS OxlWriteFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteFifo32>(OXL_BAD_PARAMETER, handle, offset, value);
}

// The FIFO type stands between the offset and the value pointer, while OxlGetFifoRange() takes it
// first.
OXL_STATUS OxlReadSelectedFifo32(OXL_ADAPTER_HANDLE handle, UINT32 offset, OXL_FIFO_TYPE type, UINT32* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadSelectedFifo32>(OXL_BAD_PARAMETER, handle, check,
                                                                               offset, type, value);
}

OXL_STATUS OxlGetFifoRange(OXL_ADAPTER_HANDLE handle, OXL_FIFO_TYPE type, UINT32* start, UINT32* end) {
  auto check = [&] {
    // Both pointers are required, so a caller interested in one end of the range still has to
    // supply a variable for the other.
    return start == nullptr ? OXL_BAD_PARAMETER : end == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS;
  };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetFifoRange>(OXL_BAD_PARAMETER, handle, check, type,
                                                                         start, end);
}

// Resets the caller's structure before the slot runs, so a slot that fails or fills in only part
// of it leaves default values and not old contents. The reset is also why the steps are written
// out here.
OXL_STATUS OxlGetUltData(OXL_ADAPTER_HANDLE handle, OXL_ULT_DATA* data) {
  if (!OXL_IS_HANDLE_VALID(handle)) return OXL_BAD_PARAMETER;
  // Has to come before the assignment below, which writes through data. On this early return the
  // structure has not been touched.
  if (data == nullptr) return OXL_BAD_PARAMETER;
  *data = OXL_ULT_DATA{};
  return OxlCallSlot<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetUltData>(handle, data);
}

OXL_STATUS OxlInitializeOffloadCapabilities(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncInitializeOffloadCapabilities>(OXL_BAD_PARAMETER, handle);
}

// The id is not limited here to the 12 bits that 802.1Q allows: 5000 goes to the slot just as 100
// does. FALSE is also the fallback.
BOOLEAN OxlIsVlanIdEnabled(OXL_ADAPTER_HANDLE handle, UINT32 vlanId) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncIsVlanIdEnabled>(FALSE, FALSE, handle, vlanId);
}

OXL_STATUS OxlSetupVlanFiltering(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetupVlanFiltering>(OXL_BAD_PARAMETER, handle, enable);
}

OXL_STATUS OxlSetHwMacAddressPacketClassification(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetHwMacAddressPacketClassification>(OXL_BAD_PARAMETER,
                                                                                               handle, enable);
}

UINT32 OxlGetAdapterMsiXInterruptMask(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetAdapterMsiXInterruptMask>(0u, 0u, handle);
}

UINT32 OxlGetNumberOfRarEntries(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetNumberOfRarEntries>(0u, 0u, handle);
}

// The slot is named OxlFuncGetIpSecMaxSaCount, so a search for this function's name will not lead
// to it. 0 is the fallback.
UINT32 OxlGetIpSecMaxSecurityAssociations(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetIpSecMaxSaCount>(0u, 0u, handle);
}

OXL_STATUS OxlEnableVirtualDevices(OXL_ADAPTER_HANDLE handle, UINT32 count, BOOLEAN enable) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncEnableVirtualDevices>(OXL_BAD_PARAMETER, handle, count,
                                                                                enable);
}

// The count pointer is required, while locations goes on as given, null included.
OXL_STATUS OxlScanForEnabledVirtualDevices(OXL_ADAPTER_HANDLE handle, OXL_DEVICE_LOCATION* locations, UINT32* count) {
  auto check = [&] { return count == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncScanForEnabledVirtualDevices>(OXL_BAD_PARAMETER, handle,
                                                                                         check, locations, count);
}

OXL_STATUS OxlSendVirtualMail(OXL_ADAPTER_HANDLE handle, OXL_VIRTUAL_MAIL_MSG* message) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSendVirtualMail>(OXL_BAD_PARAMETER, handle, message);
}

// The slot spells the operation Rcv where this function says Receive. The message pointer is not
// tested here.
OXL_STATUS OxlReceiveVirtualMail(OXL_ADAPTER_HANDLE handle, OXL_VIRTUAL_MAIL_MSG* message) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncRcvVirtualMail>(OXL_BAD_PARAMETER, handle, message);
}

// All ones marks an unknown family, so callers must not test for 0 to detect failure.
OXL_DEVICE_FAMILY OxlGetAdapterFamily(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetAdapterFamily>(OXL_DEVICE_FAMILY{0xFFFFFFFF},
                                                                           OXL_DEVICE_FAMILY{0xFFFFFFFF}, handle);
}

OXL_STATUS OxlSetStoreBadPacket(OXL_ADAPTER_HANDLE handle, BOOLEAN store) {
  OXL_STATUS invalid = OxlInvalidHandleStatus();
  if (!OXL_IS_HANDLE_VALID(handle)) return invalid;
  // OxlCallValueSlot takes a fallback value, and here it is OXL_SUCCESS. A success result is
  // therefore not proof that the setting was applied. Replacing this with the usual status helper
  // would drop that fallback and could change what callers see.
  return OxlCallValueSlot<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetStoreBadPacket>(handle, OXL_SUCCESS, store);
}

// The count comes through a pointer with a status beside it, so 0 devices can be told from a
// failure, which OxlGetNoOfVfsSupported() cannot do.
OXL_STATUS OxlGetVfDeviceCount(OXL_ADAPTER_HANDLE handle, UINT32* count) {
  auto check = [&] { return count == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetVfDeviceCount>(OxlInvalidHandleStatus(), handle, check,
                                                                             count);
}

OXL_STATUS OxlSetLineLoopback(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetLineLoopback>(OxlInvalidHandleStatus(), handle, enable);
}

// queue and filter are UINT8, so a wider integer of 256 arrives as 0 and would name the first
// queue. Range-check larger values before the call.
OXL_STATUS OxlEnableEth2FilterRx(OXL_ADAPTER_HANDLE handle, UINT8 queue, UINT8 filter, UINT16 etherType,
                                 BOOLEAN enable) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncEnableEth2FilterRx>(OxlInvalidHandleStatus(), handle,
                                                                              queue, filter, etherType, enable);
}

OXL_STATUS OxlUpdatePacketContextInfo(OXL_ADAPTER_HANDLE handle, OXL_PACKET_CONTEXT_INFO* context) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncUpdatePacketContextInfo>(OxlInvalidHandleStatus(), handle,
                                                                                   context);
}

UINT32 OxlGetDescriptorCacheSize(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetDescriptorCacheSize>(0u, 0u, handle);
}

OXL_STATUS OxlGetDescriptorCacheRange(OXL_ADAPTER_HANDLE handle, OXL_DESCRIPTOR_CACHE_TYPE type, UINT32* start,
                                      UINT32* end) {
  auto check = [&] {
    // Both ends are required, as in OxlGetFifoRange(), but a bad handle takes its status from
    // OxlInvalidHandleStatus() here.
    return start == nullptr ? OXL_BAD_PARAMETER : end == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS;
  };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetDescriptorCacheRange>(OxlInvalidHandleStatus(), handle,
                                                                                    check, type, start, end);
}

OXL_STATUS OxlReadDescriptorCache32(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadDescriptorCache32>(OxlInvalidHandleStatus(), handle,
                                                                                  check, offset, value);
}

// The status is the only result, so a time stamp that is not valid and a bad handle both show up
// as something other than success.
OXL_STATUS OxlCheckValidTimeStamp(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncCheckValidTimeStamp>(OxlInvalidHandleStatus(), handle);
}

OXL_STATUS OxlSetPromiscuousMode(OXL_ADAPTER_HANDLE handle, OXL_PROMISCUOUS_MODE mode) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetPromiscuousMode>(OxlInvalidHandleStatus(), handle, mode);
}

OXL_STATUS OxlSetMacAddress(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT8* address) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetMacAddress>(OxlInvalidHandleStatus(), handle, index,
                                                                         address);
}

// The slot is named OxlFuncGetNumOfSupportedVfs. Its fallback of 0 also reads as no support.
UINT32 OxlGetNoOfVfsSupported(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetNumOfSupportedVfs>(0u, 0u, handle);
}

// FALSE can mean that the address does not match the queue or that the handle was bad. The address
// pointer goes on as given.
BOOLEAN OxlCheckMacAdrForQueue(OXL_ADAPTER_HANDLE handle, UINT8* address, UINT32 queue) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncCheckMacAdrForQueue>(FALSE, FALSE, handle, address, queue);
}

OXL_STATUS OxlEnableRxFcoeFiltering(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncEnableRxFcoeFiltering>(OxlInvalidHandleStatus(), handle,
                                                                                 enable);
}

OXL_STATUS _OxlSetLegacyRxFcoeFiltering(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetLegacyRxFcoeFiltering>(OxlInvalidHandleStatus(), handle,
                                                                                    enable);
}

// Takes a plain index where OxlWriteMacRegister32() takes an OXL_REGISTER, and prints no trace
// line here, so these writes do not show up beside the other MAC writes.
OXL_STATUS OxlWriteIndexedMacRegister32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32 value) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncWriteIndexedMacRegister32>(OXL_BAD_PARAMETER, handle, index,
                                                                                     value);
}

OXL_STATUS OxlReadIndexedMacRegister32(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT32* value) {
  auto check = [&] { return value == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadIndexedMacRegister32>(OXL_BAD_PARAMETER, handle, check,
                                                                                     index, value);
}

// No buffer length is passed, so the caller must provide enough room for whatever text the slot
// writes.
OXL_STATUS OxlGetEepromVersion(OXL_ADAPTER_HANDLE handle, CHAR* version) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetEepromVersion>(OxlInvalidHandleStatus(), handle,
                                                                            version);
}

OXL_STATUS OxlGetOtpVersion(OXL_ADAPTER_HANDLE handle, CHAR* version) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetOtpVersion>(OxlInvalidHandleStatus(), handle, version);
}

BOOLEAN OxlIsEepromWordPointer(OXL_ADAPTER_HANDLE handle, UINT32 word) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncIsEepromWordPointer>(FALSE, FALSE, handle, word);
}

// This and the other Timesync functions answer a bad handle with OXL_BAD_PARAMETER, unlike their
// neighbours before and after.
OXL_STATUS OxlTimesyncGetSystemTime(OXL_ADAPTER_HANDLE handle, UINT64* time) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncTimesyncGetSystemTime>(OXL_BAD_PARAMETER, handle, time);
}

// Reading does not clear anything at this level; OxlTimesyncClearTxPacketTimestamp() is a separate
// call. The receive side is split in the same way.
OXL_STATUS OxlTimesyncGetTxPacketTimestamp(OXL_ADAPTER_HANDLE handle, UINT64* timestamp) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncTimesyncGetTxPacketTimestamp>(OXL_BAD_PARAMETER, handle,
                                                                                        timestamp);
}

OXL_STATUS OxlTimesyncGetRxPacketTimestamp(OXL_ADAPTER_HANDLE handle, UINT64* timestamp) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncTimesyncGetRxPacketTimestamp>(OXL_BAD_PARAMETER, handle,
                                                                                        timestamp);
}

OXL_STATUS OxlTimesyncClearTxPacketTimestamp(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncTimesyncClearTxPacketTimestamp>(OXL_BAD_PARAMETER, handle);
}

OXL_STATUS OxlTimesyncClearRxPacketTimestamp(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncTimesyncClearRxPacketTimestamp>(OXL_BAD_PARAMETER, handle);
}

OXL_STATUS OxlTimesyncGetRxSequenceId(OXL_ADAPTER_HANDLE handle, UINT16* sequenceId) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncTimesyncGetRxSequenceId>(OXL_BAD_PARAMETER, handle,
                                                                                   sequenceId);
}

// The interval is unsigned and the error signed, so a correction can go either way. A negative
// number passed as the interval would turn into a very large one: -1 becomes 18446744073709551615.
OXL_STATUS OxlTimesyncAdjustForClockRateError(OXL_ADAPTER_HANDLE handle, UINT64 interval, INT64 error) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncTimesyncAdjustForClockRateError>(OXL_BAD_PARAMETER, handle,
                                                                                           interval, error);
}

// The slot is named OxlFuncTimesyncUpdateTargetTimeClock, with Update where this function says
// Increment.
OXL_STATUS OxlTimesyncIncrementTargetTimeClock(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncTimesyncUpdateTargetTimeClock>(OXL_BAD_PARAMETER, handle);
}

OXL_STATUS OxlTimesyncSetupSystemTimer(OXL_ADAPTER_HANDLE handle, OXL_TIMESYNC_PERIOD period) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncTimesyncSetupSystemTimer>(OXL_BAD_PARAMETER, handle,
                                                                                    period);
}

// The adjustment is signed, so a negative value is a legal argument and goes to the slot
// unchanged.
OXL_STATUS OxlTimesyncWriteTimeAdjustment(OXL_ADAPTER_HANDLE handle, INT64 adjustment) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncTimesyncWriteTimeAdjustment>(OXL_BAD_PARAMETER, handle,
                                                                                       adjustment);
}

OXL_STATUS OxlSetWakeUpFilters(OXL_ADAPTER_HANDLE handle, OXL_WAKEUP_FILTERS filters) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetWakeUpFilters>(OxlInvalidHandleStatus(), handle,
                                                                            filters);
}

OXL_STATUS OxlClearWakeUpStatus(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncClearWakeUpStatus>(OxlInvalidHandleStatus(), handle);
}

// Reads through the pointer and makes no call to OxlClearWakeUpStatus(), so clearing is a step the
// caller requests separately, after reading if the old status is wanted.
OXL_STATUS OxlGetWakeUpStatus(OXL_ADAPTER_HANDLE handle, OXL_WAKEUP_STATUS* status) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetWakeUpStatus>(OxlInvalidHandleStatus(), handle, status);
}

// Five UINT32 pointers follow one another, so the compiler cannot notice a wrong order: low, high,
// skipOffset, greOffset, nibbleOffset. None is tested for null here.
OXL_STATUS OxlGetCtsSiaHeaderInfo(OXL_ADAPTER_HANDLE handle, OXL_OFFLOAD_CAPABILITIES offload, UINT32* low,
                                  UINT32* high, UINT32* skipOffset, UINT32* greOffset, UINT32* nibbleOffset) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetCtsSiaHeaderInfo>(
      OxlInvalidHandleStatus(), handle, offload, low, high, skipOffset, greOffset, nibbleOffset);
}

OXL_STATUS OxlEnableDoubleVlanTag(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncEnableDoubleVlanTag>(OxlInvalidHandleStatus(), handle,
                                                                               enable);
}

// Takes low before high, the same order in which OxlGetCtsSiaHeaderInfo() returns them, but by
// value.
OXL_STATUS OxlUpdateSiaHeaderInfo(OXL_ADAPTER_HANDLE handle, UINT32 low, UINT32 high) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncUpdateSiaHeaderInfo>(OxlInvalidHandleStatus(), handle,
                                                                               low, high);
}

BOOLEAN OxlIsPciCsrSupported(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncIsPciCsrSupported>(FALSE, FALSE, handle);
}

// The parameter argument selects what is set, and the value is always a UINT32 whose valid range
// depends on that choice. No range is tested here.
OXL_STATUS OxlSetEeeParameter(OXL_ADAPTER_HANDLE handle, OXL_EEE_PARAMS parameter, UINT32 value) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetEeeParameter>(OxlInvalidHandleStatus(), handle,
                                                                           parameter, value);
}

OXL_STATUS OxlGetEeeParameter(OXL_ADAPTER_HANDLE handle, OXL_EEE_PARAMS parameter, UINT32* value) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetEeeParameter>(OxlInvalidHandleStatus(), handle,
                                                                           parameter, value);
}

// The status reports whether the query worked and enabled carries the answer, so read enabled only
// after a success.
OXL_STATUS OxlGetEeeStatus(OXL_ADAPTER_HANDLE handle, BOOLEAN* enabled) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetEeeStatus>(OxlInvalidHandleStatus(), handle, enabled);
}

OXL_STATUS OxlSetEeeParametersDefaults(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetEeeParametersDefaults>(OxlInvalidHandleStatus(), handle);
}

OXL_STATUS OxlSetEeeSupport(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncSetEeeSupport>(OxlInvalidHandleStatus(), handle, enable);
}

OXL_STATUS OxlConfigureK1(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncConfigureK1>(OxlInvalidHandleStatus(), handle, enable);
}

OXL_STATUS OxlConfigureJumboFrames(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncConfigureJumboFrames>(OxlInvalidHandleStatus(), handle,
                                                                                enable);
}

// The answer is in overheated and not in the status: success means that the check ran, not that
// the temperature is fine.
OXL_STATUS OxlCheckOverheating(OXL_ADAPTER_HANDLE handle, BOOLEAN* overheated) {
  auto check = [&] { return overheated == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncCheckOverheating>(OxlInvalidHandleStatus(), handle, check,
                                                                             overheated);
}

OXL_STATUS OxlGetOverheatingMitigation(OXL_ADAPTER_HANDLE handle, OXL_OVH_MITIGATION_TYPES* mitigation) {
  return OxlForwardStatus<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetOverheatingMitigation>(OxlInvalidHandleStatus(), handle,
                                                                                    mitigation);
}

OXL_STATUS OxlGetFirmwareVersion(OXL_ADAPTER_HANDLE handle, CHAR* version) {
  auto check = [&] { return version == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  // The failure line carries the OXL_DEBUG_ERROR bit as well as OXL_DEBUG_ENTRY, while success
  // uses the entry bit alone. The version text itself is not printed.
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Firmware version read successfully.");
    else
      OxlMaskedDebugPrint(OXL_DEBUG_ENTRY | OXL_DEBUG_ERROR, "Firmware version read failed with status code %d: %s",
                          status, OxlStatusText(status));
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetFirmwareVersion>(OxlInvalidHandleStatus(), handle, check,
                                                                              log, version);
}

OXL_STATUS OxlGetFirmwareStatus(OXL_ADAPTER_HANDLE handle, OXL_FIRMWARE_STATUS* firmwareStatus) {
  auto check = [&] { return firmwareStatus == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  // status is the result of the call, whereas firmwareStatus holds what was read. The log prints
  // only the first, so a successful line says nothing about the firmware's condition.
  auto log = [&](OXL_STATUS status) {
    if (status == OXL_SUCCESS)
      OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Firmware status read successfully.");
    else
      OxlMaskedDebugPrint(OXL_DEBUG_ENTRY | OXL_DEBUG_ERROR, "Firmware status read failed with status code %d: %s",
                          status, OxlStatusText(status));
  };
  return OxlForwardLogged<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetFirmwareStatus>(OxlInvalidHandleStatus(), handle, check,
                                                                             log, firmwareStatus);
}

// FALSE is the fallback too, and it reads as not blocked, so make sure the handle is good before
// resetting the PHY on the strength of this answer.
BOOLEAN OxlCheckIfPhyResetIsBlocked(OXL_ADAPTER_HANDLE handle) {
  return OxlForwardValue<&OXL_NDI_FUNCTION_TABLE::OxlFuncCheckIfPhyResetIsBlocked>(FALSE, FALSE, handle);
}

OXL_STATUS OxlReadThermalData(OXL_ADAPTER_HANDLE handle, OXL_THERMAL_DATA* data) {
  // Printed before the handle and pointer tests, so the line shows that a call was made and not
  // that data was read.
  OxlMaskedDebugPrint(OXL_DEBUG_ENTRY, "Enter OxlReadThermalData function\n");
  auto check = [&] { return data == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncReadThermalData>(OXL_BAD_PARAMETER, handle, check, data);
}

// A bad handle and a null size pointer both give OXL_BAD_PARAMETER, but a size of 0 can still be
// told from a failure by the status.
OXL_STATUS OxlGetAltRamSize(OXL_ADAPTER_HANDLE handle, UINT32* size) {
  auto check = [&] { return size == nullptr ? OXL_BAD_PARAMETER : OXL_SUCCESS; };
  return OxlForwardChecked<&OXL_NDI_FUNCTION_TABLE::OxlFuncGetAltRamSize>(OXL_BAD_PARAMETER, handle, check, size);
}
