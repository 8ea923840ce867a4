// Module 2's function-table fill as one table in slot order. Every slot the
// family offers gets its row; the register pair has a row per register path
// (mode bit 1: the port window); a row of nullptr keeps a slot empty, also
// when the table is filled again for another I/O mode.
#include "oxl/adapters/module2/zxm_i.h"
#include "oxl/device/oxl_eeprom_crc.h"
#include "oxl/device/oxl_flash_writers.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_install_slot.h"
#include "oxl/device/oxl_parallel_flash.h"

namespace {

// Says under which register path a row of kFill applies. MemoryMode and PortMode exclude each
// other, so a slot with one row of each gets exactly one of them installed per fill, and the order
// of the two rows does not matter.
enum class When : UINT8 { Always, MemoryMode, PortMode };

// One line of kFill. A row holds no slot number and no function pointer to compare or copy: both
// are template arguments of the installer that `install` points at, so the table stays constexpr
// and the loop in _OxlZxmInitAdapterFunctions needs no knowledge of the slots' differing
// signatures.
struct Row {
  // Writes this row's function, or nullptr, into its slot of the given table. It takes the table
  // by reference, so one constant kFill serves every adapter.
  void (*install)(OXL_NDI_FUNCTION_TABLE& table);
  // Checked by applies() before `install` runs. A row that does not apply leaves its slot as it
  // was, so a slot whose content depends on the path needs a row for both modes; with only one, a
  // switch to the other mode would keep the old function.
  When when;
};

// Builds a Row by instantiating OxlInstallSlot for one table member and one function. The slot is
// named as a member, so a slot name that the table lacks stops the build instead of filling the
// wrong entry. The `when` argument is the bare enumerator name, since the macro adds the When::
// itself. The number at the end of each row below is only a comment and plays no part in where the
// function lands.
#define ROW(slot, function, when) Row{&OxlInstallSlot<&OXL_NDI_FUNCTION_TABLE::slot, function>, When::when}

// clang-format off
constexpr Row kFill[] = {
    ROW(OxlFuncInitializeAdapter, _OxlZxmInitializeAdapter, Always),                          // 0
    ROW(OxlFuncReleaseAdapter, OxlZxmReleaseAdapter, Always),                                 // 1
    ROW(OxlFuncStartAdapter, OxlZxmStartAdapter, Always),                                     // 2
    ROW(OxlFuncStopAdapter, OxlZxmStopAdapter, Always),                                       // 3
    ROW(OxlFuncResetAdapter, OxlZxmResetAdapter, Always),                                     // 4
    ROW(OxlFuncSetIoMode, _OxlZxmSetIoMode, Always),                                          // 6
    ROW(OxlFuncToggleAdapterLed, OxlZxmToggleAdapterLed, Always),                             // 7
    ROW(OxlFuncGetRegisterSetAddress, OxlZxmGetRegisterSetAddress, Always),                   // 13
    ROW(OxlFuncReadMacRegister32, OxlZxmReadMacRegister32, MemoryMode),                       // 14
    ROW(OxlFuncReadMacRegister32, OxlZxmReadMacRegisterIo32, PortMode),                       // 14
    ROW(OxlFuncReadMacRegister16, nullptr, Always),                                           // 15
    ROW(OxlFuncReadMacRegister8, nullptr, Always),                                            // 16
    ROW(OxlFuncWriteMacRegister32, OxlZxmWriteMacRegister32, MemoryMode),                     // 17
    ROW(OxlFuncWriteMacRegister32, OxlZxmWriteMacRegisterIo32, PortMode),                     // 17
    ROW(OxlFuncWriteMacRegister16, nullptr, Always),                                          // 18
    ROW(OxlFuncWriteMacRegister8, nullptr, Always),                                           // 19
    ROW(OxlFuncGetRegisterSetIoAddress, OxlZxmGetRegisterSetIoAddress, Always),               // 20
    ROW(OxlFuncGetPhyAddress, OxlZxmGetPhyAddress, Always),                                   // 24
    ROW(OxlFuncGetPhyId, OxlZxmGetPhyId, Always),                                             // 25
    ROW(OxlFuncReadPhyRegister16, OxlZxmReadPhyRegister16, Always),                           // 26
    ROW(OxlFuncReadPhyRegister16Ex, _OxlGenericReadPhyRegister16Ex, Always),                  // 27
    ROW(OxlFuncWritePhyRegister16, OxlZxmWritePhyRegister16, Always),                         // 28
    ROW(OxlFuncWritePhyRegister16Ex, _OxlGenericWritePhyRegister16Ex, Always),                // 29
    ROW(OxlFuncAllocateTransmitResources, OxlZxmAllocateTransmitResources, Always),           // 43
    ROW(OxlFuncAllocateReceiveResources, OxlZxmAllocateReceiveResources, Always),             // 45
    ROW(OxlFuncFreeTransmitResources, OxlZxmFreeTransmitResources, Always),                   // 46
    ROW(OxlFuncFreeReceiveResources, OxlZxmFreeReceiveResources, Always),                     // 47
    ROW(OxlFuncSetTransmitUnit, OxlZxmSetTransmitUnit, Always),                               // 51
    ROW(OxlFuncSetReceiveUnit, OxlZxmSetReceiveUnit, Always),                                 // 52
    ROW(OxlFuncSetInterrupts, OxlZxmSetInterrupts, Always),                                   // 53
    ROW(OxlFuncTransmitDataOnQueue, _OxlZxmTransmitDataOnQueue, Always),                      // 54
    ROW(OxlFuncTransmitDataOnQueueAndConfirm, _OxlZxmTransmitDataOnQueueAndConfirm, Always),  // 55
    ROW(OxlFuncTransmitDescriptorOnQueue, _OxlZxmTransmitDescriptorOnQueue, Always),          // 57
    ROW(OxlFuncReceiveDataOnQueue, _OxlZxmReceiveDataOnQueue, Always),                        // 58
    ROW(OxlFuncReceiveDataAndDescriptorOnQueue, _OxlZxmReceiveDataAndDescriptorOnQueue, Always),   // 59
    ROW(OxlFuncGetTransmitResourceCountOnQueue, _OxlZxmGetTransmitResourceCountOnQueue, Always),   // 60
    ROW(OxlFuncGetReceiveResourceCountOnQueue, _OxlZxmGetReceiveResourceCountOnQueue, Always),     // 61
    ROW(OxlFuncTransmitDataAndDescriptorOnQueue, _OxlZxmTransmitDataAndDescriptorOnQueue, Always), // 62
    ROW(OxlFuncResetLink, OxlZxmResetLink, Always),                                           // 69
    ROW(OxlFuncGetLinkState, OxlZxmGetLinkState, Always),                                     // 70
    ROW(OxlFuncGetLinkSettings, OxlZxmGetLinkSettings, Always),                               // 71
    ROW(OxlFuncGetFlowControlPauseTime, OxlZxmGetFlowControlPauseTime, Always),               // 72
    ROW(OxlFuncSetFlowControlPauseTime, OxlZxmSetFlowControlPauseTime, Always),               // 73
    ROW(OxlFuncGetLinkCapabilities, _OxlZxmGetLinkCapabilities, Always),                      // 74
    ROW(OxlFuncHasLinkChanged, OxlZxmHasLinkChanged, Always),                                 // 75
    ROW(OxlFuncReadAdapterMacAddress, OxlZxmReadAdapterMacAddress, Always),                   // 76
    ROW(OxlFuncGetEepromSize, OxlZxmGetEepromSize, Always),                                   // 77
    ROW(OxlFuncReadEeprom16, OxlZxmReadEeprom16, Always),                                     // 82
    ROW(OxlFuncWriteEeprom16, OxlZxmWriteEeprom16, Always),                                   // 84
    ROW(OxlFuncUpdateEepromChecksum, OxlZxmUpdateEepromChecksum, Always),                     // 86
    ROW(OxlFuncCalculateEepromChecksum, OxlZxmCalculateEepromChecksum, Always),               // 88
    ROW(OxlFuncWriteEepromImage, OxlZxmWriteEepromImage, Always),                             // 91
    ROW(OxlFuncWriteEepromImageToBuffer, _OxlGenericWriteEepromImageToBuffer, Always),        // 94
    ROW(OxlFuncGetFlashAddress, OxlZxmGetFlashAddress, Always),                               // 99
    ROW(OxlFuncGetFlashSize, nullptr, Always),                                                // 100
    ROW(OxlFuncGetFlashChipId, nullptr, Always),                                              // 101
    ROW(OxlFuncGetFlashChipIdString, nullptr, Always),                                        // 102
    ROW(OxlFuncReadFlash32, OxlMemReadFlash32, Always),                                       // 109
    ROW(OxlFuncReadFlash16, OxlMemReadFlash16, Always),                                       // 110
    ROW(OxlFuncReadFlash8, OxlMemReadFlash8, Always),                                         // 111
    ROW(OxlFuncFlashWriteEnable, _OxlZxmEnableFlashWrites, Always),                           // 114
    ROW(OxlFuncFlashWriteDisable, _OxlZxmDisableFlashWrites, Always),                         // 115
    ROW(OxlFuncWriteFlash32, OxlMemWriteFlash32, Always),                                     // 116
    ROW(OxlFuncWriteFlash16, OxlMemWriteFlash16, Always),                                     // 117
    ROW(OxlFuncWriteFlash8, OxlMemWriteFlash8, Always),                                       // 118
    ROW(OxlFuncEraseFlashImage, OxlGenericEraseFlashImage, Always),                           // 119
    ROW(OxlFuncWriteFlashImage, OxlGenericWriteFlashImage, Always),                           // 122
    ROW(OxlFuncGetFlashWritePercentage, nullptr, Always),                                     // 125
    ROW(OxlFuncVerifyFlash, _OxlVerifyFlash, Always),                                         // 129
    ROW(OxlFuncGetAdapterStatistics, OxlZxmGetAdapterStatistics, Always),                     // 134
    ROW(OxlFuncClearAdapterStatistics, OxlZxmClearAdapterStatistics, Always),                 // 135
    ROW(OxlFuncUpdateTxRxStatistics, OxlZxmUpdateTxRxStatistics, Always),                     // 136
    ROW(OxlFuncGetHwStatFailures, _OxlZxmGetHwStatFailures, Always),                          // 137
    ROW(OxlFuncGetMediaType, _OxlZxmGetMediaType, Always),                                    // 142
    ROW(OxlFuncGetRxControlStructure, OxlZxmGetRxControlStructure, Always),                   // 145
    ROW(OxlFuncGetRxControlStructureForQueue, nullptr, Always),                               // 146
    ROW(OxlFuncGetTxControlStructure, OxlZxmGetTxControlStructure, Always),                   // 147
    ROW(OxlFuncGetTxControlStructureForQueue, nullptr, Always),                               // 148
    ROW(OxlFuncGetTxResourceAllocation, _OxlZxmGetTxResourceAllocationAmount, Always),        // 161
    ROW(OxlFuncGetRxResourceAllocation, _OxlZxmGetRxResourceAllocationAmount, Always),        // 162
    ROW(OxlFuncLoadPackets, _OxlZxmLoadPackets, Always),                                      // 165
    ROW(OxlFuncTransmitPackets, _OxlZxmTransmitPackets, Always),                              // 167
    ROW(OxlFuncInitializeAdapterFunctions, _OxlZxmInitAdapterFunctions, Always),              // 174
    ROW(OxlFuncSetPhyDevice, _OxlZxmSetPhyDevice, Always),                                    // 175
    ROW(OxlFuncGetFifoSize, OxlZxmGetFifoSize, Always),                                       // 179
    ROW(OxlFuncReadFifo32, _OxlZxmReadFifo32, Always),                                        // 181
    ROW(OxlFuncGetFifoRange, _OxlZxmGetFifoRange, Always),                                    // 184
    ROW(OxlFuncGetAdapterFamily, _OxlZxmGetAdapterFamily, Always),                            // 204
    ROW(OxlFuncSetStoreBadPacket, _OxlZxmSetStoreBadPacket, Always),                          // 205
};
// clang-format on

bool applies(When when, bool portMode) {
  // The switch has no default, so a compiler that warns about unhandled enumerators can point here
  // when a new When value is added. Each case returns, so nothing falls through.
  switch (when) {
    case When::Always:
      return true;
    // In memory mode slot 14 gets OxlZxmReadMacRegister32 and slot 17 OxlZxmWriteMacRegister32,
    // which access the mapped window directly.
    case When::MemoryMode:
      return !portMode;
    // In port mode the same two slots get the Io32 pair instead, which reaches a register through
    // an address port and a data port.
    case When::PortMode:
      return portMode;
  }
  // Reached only by a value outside the three enumerators; such a row is then left out rather than
  // installed.
  return false;
}

}  // namespace

// Fills the adapter's function table by walking kFill once and installing the rows that fit the
// mode. It runs on the first open with the init flags as mode, and again from _OxlZxmSetIoMode,
// and it is itself installed in slot 174. Because the Always rows are written on every run, a
// repeated fill also puts back any of those slots that were changed in between. Slots that have no
// row in kFill keep what they held.
void _OxlZxmInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32 mode) {
  // A null adapter is ignored without a report, since the function returns nothing; callers that
  // need a status must check the handle themselves, as _OxlZxmSetIoMode does.
  if (adapter == nullptr) return;
  // Only this one bit of mode is looked at, so the full set of init flags can be passed in. For
  // example, mode 0 gives portMode false and the memory pair; a mode with ZXM_INIT_PORT_MODE set
  // gives true and the port pair, whatever the other bits are.
  const bool portMode = (mode & ZXM_INIT_PORT_MODE) != 0;
  // The zorb layer's register calls go through the adapter's register slots too, so this loop also
  // decides which path that layer uses from here on. Nothing stops register access while the slots
  // are rewritten, so a refill belongs at a point where no other code is using the adapter.
  for (const Row& row : kFill)
    if (applies(row.when, portMode)) row.install(adapter->NdiFunctions);
}
