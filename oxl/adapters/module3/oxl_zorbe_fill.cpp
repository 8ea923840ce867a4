// The function-table fill of module 3 as one table in slot order: every
// adapter gets the rows marked Always, then the conditional rows in the
// order they stand (a later row for the same slot wins). A nullptr row
// clears its slot, which then answers "Not Implemented": the family has no
// flash chip-name text and no write percentage.
#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module3/oxl_zorbe_adapter.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/adapters/module3/zorbe_bypass.h"
#include "oxl/adapters/module3/zorbe_diag.h"
#include "oxl/adapters/module3/zorbe_eeprom.h"
#include "oxl/adapters/module3/zorbe_flash.h"
#include "oxl/adapters/module3/zorbe_i.h"
#include "oxl/adapters/module3/zorbe_link.h"
#include "oxl/adapters/module3/zorbe_offloads.h"
#include "oxl/adapters/module3/zorbe_security.h"
#include "oxl/adapters/module3/zorbe_timesync.h"
#include "oxl/adapters/module3/zorbe_txrx.h"
#include "oxl/adapters/module3/zorbe_virt.h"
#include "oxl/device/oxl_flash_writers.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_install_slot.h"
#include "oxl/device/oxl_parallel_flash.h"
#include "oxl/device/oxl_serial_flash.h"
#include "oxl/device/oxl_tx_buffers.h"
#include "oxl/os/oxl_debug.h"

namespace {

// The conditions a fill row can carry, each decided by applies() from the MAC type, the vendor
// info, the PCI function or the access mode. They are not exclusive: a qxa at revision 0 meets
// Always, Qxa, QxbOrOlder and QxaRevision0 at once, so the order of the rows settles which
// function stays in a shared slot. A new enumerator needs its own case in applies(), otherwise its
// rows are never installed.
enum class When : UINT8 {
  Always,
  // Both the access mode and the MAC type must match. A qxb opened with the window flag fails this
  // test and keeps the memory pair from the Always rows, which agrees with
  // _OxlZorbeConfigurePciCsr refusing qxb and older.
  WindowQxcOrNewer,  // registers through the configuration window, qxc and newer
  // Looks at the mode alone, so the port pair replaces the memory pair on every MAC type. The
  // MSI-X slots have no row for this condition and stay on their Always functions.
  PortMode,          // registers through the I/O ports
  // Each slot with a Qxa row also has a NotQxa row. The two conditions are exact opposites, so one
  // of them always fills the slot and no Always row is needed as a fallback.
  Qxa,
  NotQxa,
  // The slots under this condition, such as the EEPROM size word update and the link mode pair,
  // have no other row. On qxc and newer the fill leaves them as they were.
  QxbOrOlder,
  // An exact match, unlike QxcOrNewer. A slot that qxd needs as well takes a second row marked
  // Qxd, even where both rows name the same function, as the firmware status slot does.
  Qxc,
  Qxd,
  // Differs from NotQxa only for a MAC type that sorts below qxa: NotQxa accepts it and this
  // condition does not. It is used for slots that have no qxa counterpart, such as time sync,
  // wake-up and virtual-function mail, so a qxa gets nothing written there.
  NewerThanQxa,
  // Every row with this condition overrides a slot that an earlier Always or Qxa row has already
  // filled. Moving such a row above its general one would give revision 0 the general function
  // again.
  QxaRevision0,
  QxcOrNewer,
  // The other functions of a bypass adapter fail this test, so the fill writes none of the bypass
  // slots for them.
  BypassFunction0,  // a bypass adapter's PCI function 0
  // Guards a single row, which swaps the full reset for _OxlZorbeVfResetAdapter, a reset that
  // returns 0 and touches nothing. That row must stay below the Always row of the same slot.
  VfDevice,         // a virtual-function device id at an ordinary location
};

// One step of the fill: which slot gets which function, and when. The slot and the function are
// template arguments of the installer, not data in the row, so slots with different signatures can
// share one plain array that is built at compile time.
struct Row {
  // Writes the row's function into its slot of the given table. Each slot and function pair has
  // its own instantiation behind this common pointer type, and the write replaces whatever the
  // slot held.
  void (*install)(OXL_NDI_FUNCTION_TABLE& table);
  // Checked with applies() against the adapter on every fill. Nothing is remembered between fills,
  // so a changed MAC type or mode is seen the next time the table is filled.
  When when;
};

// Builds a row from bare names: the slot becomes a pointer to a table member and the last argument
// is qualified with When::. For example, ROW(OxlFuncReadFifo32, _OxlZorbeQxaReadFifo32, Qxa)
// yields the installer for that pair together with When::Qxa. Only the lower-case when is a macro
// parameter, so the type name When passes through unchanged.
#define ROW(slot, function, when) Row{&OxlInstallSlot<&OXL_NDI_FUNCTION_TABLE::slot, function>, When::when}

// clang-format off
constexpr Row kFill[] = {
    ROW(OxlFuncInitializeAdapter, _OxlZorbeInitializeAdapter, Always),
    ROW(OxlFuncReleaseAdapter, _OxlZorbeReleaseAdapter, Always),
    ROW(OxlFuncStartAdapter, _OxlZorbeStartAdapter, Always),
    ROW(OxlFuncStopAdapter, _OxlZorbeStopAdapter, Always),
    ROW(OxlFuncResetAdapter, _OxlZorbeResetAdapter, Always),
    ROW(OxlFuncResetAdapter, _OxlZorbeVfResetAdapter, VfDevice),
    ROW(OxlFuncResetPhy, _OxlZorbeResetPhy, Always),
    ROW(OxlFuncSetIoMode, _OxlZorbeSetIoMode, Always),
    ROW(OxlFuncToggleAdapterLed, _OxlZorbeToggleAdapterLed, Always),
    ROW(OxlFuncGetRegisterSetAddress, _OxlZorbeGetRegisterSetAddress, Always),
    ROW(OxlFuncReadMacRegister32, _OxlZorbeReadMacRegister32, Always),
    ROW(OxlFuncReadMacRegister32, _OxlGenericReadMacRegister32Pci, WindowQxcOrNewer),
    ROW(OxlFuncReadMacRegister32, _OxlZorbeReadMacRegisterIo32, PortMode),
    ROW(OxlFuncWriteMacRegister32, _OxlZorbeWriteMacRegister32, Always),
    ROW(OxlFuncWriteMacRegister32, _OxlGenericWriteMacRegister32Pci, WindowQxcOrNewer),
    ROW(OxlFuncWriteMacRegister32, _OxlZorbeWriteMacRegisterIo32, PortMode),
    ROW(OxlFuncGetRegisterSetIoAddress, _OxlZorbeGetRegisterSetIoAddress, Always),
    ROW(OxlFuncReadMsixMemory32, _OxlZorbeReadMsixMemory32, Always),
    ROW(OxlFuncWriteMsixMemory32, _OxlZorbeWriteMsixMemory32, Always),
    ROW(OxlFuncGetMsixMemorySize, _OxlZorbeGetMsixMemorySize, Always),
    ROW(OxlFuncGetPhyAddress, _OxlZorbeGetPhyAddress, Always),
    ROW(OxlFuncGetPhyId, _OxlZorbeGetPhyId, Always),
    ROW(OxlFuncReadPhyRegister16, _OxlZorbeReadPhyRegister16, Always),
    ROW(OxlFuncReadPhyRegister16Ex, _OxlZorbeReadPhyRegister16Ex, Always),
    ROW(OxlFuncWritePhyRegister16, _OxlZorbeWritePhyRegister16, Always),
    ROW(OxlFuncWritePhyRegister16Ex, _OxlZorbeWritePhyRegister16Ex, Always),
    ROW(OxlFuncGetPhyFirmwareVersion, _OxlZorbeGetPhyFwVersion, Always),
    ROW(OxlFuncReadI2CEeprom8, _OxlZorbeReadI2CEeprom8, Always),
    ROW(OxlFuncWriteI2CEeprom8, _OxlZorbeWriteI2CEeprom8, Always),
    ROW(OxlFuncReadI2CByte, _OxlZorbeReadI2CByte, Always),
    ROW(OxlFuncWriteI2CByte, _OxlZorbeWriteI2CByte, Always),
    ROW(OxlFuncReadAnalogReg8, _OxlZorbeReadAnalogReg8Ex, Always),
    ROW(OxlFuncWriteAnalogReg8, _OxlZorbeWriteAnalogReg8Ex, Always),
    ROW(OxlFuncAllocateTransmitResources, _OxlZorbeAllocateTransmitResources, Always),
    ROW(OxlFuncAllocateTxBlastResources, _OxlZorbeAllocateTxBlastResources, Always),
    ROW(OxlFuncAllocateReceiveResources, _OxlZorbeAllocateReceiveResources, Always),
    ROW(OxlFuncFreeTransmitResources, _OxlZorbeFreeTransmitResources, Always),
    ROW(OxlFuncFreeReceiveResources, _OxlZorbeFreeReceiveResources, Always),
    ROW(OxlFuncReleaseReceiveResourcesPerQueue, _OxlZorbeFreeReceiveResourcesPerQueue, Always),
    ROW(OxlFuncMoveAndSetupRxResourcesToQueue, _OxlZorbeMoveAndSetupRxResourcesToQueue, Always),
    ROW(OxlFuncDisableRxQueue, _OxlZorbeDisableRxQueue, Always),
    ROW(OxlFuncSetTransmitUnit, _OxlZorbeSetTransmitUnit, Always),
    ROW(OxlFuncSetReceiveUnit, _OxlZorbeSetReceiveUnit, Always),
    ROW(OxlFuncSetInterrupts, _OxlZorbeSetInterrupts, Always),
    ROW(OxlFuncTransmitDataOnQueue, _OxlZorbeTransmitDataOnQueue, Always),
    ROW(OxlFuncTransmitDataOnQueueAndConfirm, _OxlZorbeTransmitDataOnQueueAndConfirm, Always),
    ROW(OxlFuncTransmitDataOnQueueAndConfirm, _OxlZorbeQxaRev0TransmitDataOnQueueAndConfirm, QxaRevision0),
    ROW(OxlFuncTransmitDataAndDescOnQueueAndConfirm, _OxlZorbeTransmitDataAndDescOnQueueAndConfirm, Always),
    ROW(OxlFuncTransmitDescriptorOnQueue, _OxlZorbeTransmitDescriptorOnQueue, Always),
    ROW(OxlFuncReceiveDataOnQueue, _OxlZorbeReceiveDataOnQueue, Always),
    ROW(OxlFuncReceiveDataAndDescriptorOnQueue, _OxlZorbeReceiveDataAndDescriptorOnQueue, Always),
    ROW(OxlFuncReceiveDataAndDescriptorOnQueue, _OxlZorbeQxaRev0ReceiveDataAndDescriptorOnQueue, QxaRevision0),
    ROW(OxlFuncGetTransmitResourceCountOnQueue, _OxlGetTransmitResourceCountOnQueue, Always),
    ROW(OxlFuncGetTransmitResourceCountOnQueue, _OxlGetTransmitResourceCountOnQueue, QxaRevision0),
    ROW(OxlFuncGetReceiveResourceCountOnQueue, _OxlZorbeGetReceiveResourceCountOnQueue, Always),
    ROW(OxlFuncGetReceiveResourceCountOnQueue, _OxlZorbeQxaRev0GetReceiveResourceCountOnQueue, QxaRevision0),
    ROW(OxlFuncTransmitDataAndDescriptorOnQueue, _OxlZorbeTransmitDataAndDescriptorOnQueue, Always),
    ROW(OxlFuncTransmitDataAndDescriptorOnQueue, _OxlZorbeQxaRev0TransmitDataAndDescriptorOnQueue, QxaRevision0),
    ROW(OxlFuncSetRxDescriptorType, _OxlZorbeSetRxDescriptorType, Always),
    ROW(OxlFuncSetTxDescriptorType, _OxlZorbeSetTxDescriptorType, Always),
    ROW(OxlFuncGetRxDescriptorType, _OxlZorbeGetRxDescriptorType, Always),
    ROW(OxlFuncGetTxDescriptorType, _OxlZorbeGetTxDescriptorType, Always),
    ROW(OxlFuncSetResourceCalculationMethod, _OxlZorbeSetResourceCalculationMethod, Always),
    ROW(OxlFuncGetSupportedResourceMethods, _OxlZorbeGetSupportedResourceMethods, Always),
    ROW(OxlFuncResetLink, _OxlZorbeResetLink, Always),
    ROW(OxlFuncGetLinkState, _OxlZorbeGetLinkState, Always),
    ROW(OxlFuncGetLinkSettings, _OxlZorbeGetLinkSettings, Always),
    ROW(OxlFuncGetFlowControlPauseTime, _OxlZorbeGetFlowControlPauseTime, Always),
    ROW(OxlFuncSetFlowControlPauseTime, _OxlZorbeSetFlowControlPauseTime, Always),
    ROW(OxlFuncGetLinkCapabilities, _OxlZorbeGetLinkCapabilities, Always),
    ROW(OxlFuncHasLinkChanged, _OxlZorbeHasLinkChanged, Always),
    ROW(OxlFuncReadAdapterMacAddress, _OxlZorbeReadAdapterMacAddress, Always),
    ROW(OxlFuncGetEepromSize, _OxlZorbeGetEepromSize, Always),
    ROW(OxlFuncCalculateEepromSizeWord, _OxlZorbeCalculateEepromSizeWord, Always),
    ROW(OxlFuncUpdateEepromSizeWord, _OxlZorbeUpdateEepromSizeWord, QxbOrOlder),
    ROW(OxlFuncVerifyEepromSizeWord, _OxlZorbeVerifyEepromSizeWord, QxbOrOlder),
    ROW(OxlFuncReadEeprom16, _OxlZorbeReadEeprom16, Always),
    ROW(OxlFuncReadEepromBuffer16, _OxlZorbeReadEepromBuffer16, Always),
    ROW(OxlFuncWriteEeprom16, _OxlZorbeWriteEeprom16, Always),
    ROW(OxlFuncWriteEepromBuffer16, _OxlZorbeWriteEepromBuffer16, Always),
    ROW(OxlFuncUpdateEepromChecksum, _OxlZorbeUpdateEepromChecksum, Always),
    ROW(OxlFuncCalculateEepromChecksum, _OxlZorbeCalculateEepromChecksum, Always),
    ROW(OxlFuncEvaluateManageabilityCrcs, _OxlZorbeEvaluateEepromManageabilityCrcs, Always),
    ROW(OxlFuncGetAsfEepromSupport, _OxlZorbeGetAsfEepromSupport, Always),
    ROW(OxlFuncWriteEepromImage, _OxlZorbeWriteEepromImage, Always),
    ROW(OxlFuncWriteEepromImageKeepConfig, OxlZorbeWriteEepromImageKeepConfig, Always),
    ROW(OxlFuncWriteSharedEepromImage, _OxlZorbeWriteSharedEepromImage, Always),
    ROW(OxlFuncWriteEepromImageToBuffer, _OxlZorbeWriteEepromImageToBuffer, Always),
    ROW(OxlFuncManuallyDetectEeprom, _OxlZorbeManuallyDetectEeprom, Always),
    ROW(OxlFuncReadPartNumber, _OxlZorbeReadPartNumber, Always),
    ROW(OxlFuncReadPartNumberString, _OxlZorbeReadPartNumberString, Always),
    ROW(OxlFuncGetFlashAddress, _OxlZorbeGetFlashAddress, Always),
    ROW(OxlFuncGetFlashSize, _OxlZorbeGetFlashSize, Always),
    ROW(OxlFuncGetFlashChipId, _OxlZorbeGetFlashChipId, Always),
    ROW(OxlFuncGetFlashChipIdString, nullptr, Always),
    ROW(OxlFuncGetFlashInfoStructure, _OxlZorbeGetFlashInfoStructure, Always),
    ROW(OxlFuncGetFlashProgrammingMode, _OxlQxdGetFlashProgrammingMode, Qxd),
    ROW(OxlFuncIsFlashModuleSupported, _OxlQxcIsFlashModuleSupported, Qxc),
    ROW(OxlFuncGetFlashModuleSize, _OxlQxcGetFlashModuleSize, Qxc),
    ROW(OxlFuncGetModuleFromComboImage, _OxlQxcGetModuleFromComboImage, Qxc),
    ROW(OxlFuncGetModuleFromComboImage, _OxlQxdGetModuleFromComboImage, Qxd),
    ROW(OxlFuncReadFlash32, OxlMemReadFlash32, Always),
    ROW(OxlFuncReadFlash16, OxlMemReadFlash16, Always),
    ROW(OxlFuncReadFlash8, OxlMemReadFlash8, Always),
    ROW(OxlFuncReadFlashModule, _OxlQxcReadFlashModule, Qxc),
    ROW(OxlFuncFlashWriteEnable, _OxlZorbeEnableFlashWrites, Always),
    ROW(OxlFuncFlashWriteDisable, _OxlZorbeDisableFlashWrites, Always),
    ROW(OxlFuncWriteFlash32, OxlMemWriteFlash32, Always),
    ROW(OxlFuncWriteFlash16, OxlMemWriteFlash16, Always),
    ROW(OxlFuncWriteFlash8, OxlMemWriteFlash8, Always),
    ROW(OxlFuncEraseFlashImage, _OxlSerialEraseFlashImage, Always),
    ROW(OxlFuncEraseFlashImage, _OxlZorbeRegisterSetEraseFlashImage, Qxd),
    ROW(OxlFuncEraseFlashRegion, _OxlSerialEraseFlashRegion, Always),
    ROW(OxlFuncWriteFlashImage, OxlGenericWriteFlashImage, Always),
    ROW(OxlFuncWriteFlashImage, _OxlQxcWriteProtectedFlashImage, Qxc),
    ROW(OxlFuncWriteFlashRegion, OxlGenericWriteFlashRegion, Always),
    ROW(OxlFuncWriteSharedFlashImage, _OxlQxcWriteSharedFlashImage, Qxc),
    ROW(OxlFuncWriteSharedFlashImage, OxlGenericWriteFlashImage, Qxd),
    ROW(OxlFuncGetFlashWritePercentage, nullptr, Always),
    ROW(OxlFuncVerifyFlash, _OxlVerifyFlash, Always),
    ROW(OxlFuncGetAdapterStatistics, _OxlZorbeQxaGetAdapterStatistics, Qxa),
    ROW(OxlFuncGetAdapterStatistics, _OxlZorbeGetAdapterStatistics, NotQxa),
    ROW(OxlFuncGetAdapterStatistics, _OxlZorbeGetAdapterStatistics, QxaRevision0),
    ROW(OxlFuncClearAdapterStatistics, _OxlZorbeClearAdapterStatistics, Always),
    ROW(OxlFuncUpdateTxRxStatistics, _OxlZorbeUpdateTxRxStatistics, Always),
    ROW(OxlFuncGetHwStatFailures, _OxlZorbeGetHwStatFailures, Always),
    ROW(OxlFuncGetLanPort, _OxlZorbeGetLanPort, Always),
    ROW(OxlFuncGetMediaType, _OxlZorbeGetMediaType, Always),
    ROW(OxlFuncGetSupportedPhysicalLayerType, _OxlZorbeGetSupportedPhysicalLayerType, Always),
    ROW(OxlFuncGetSfpType, _OxlZorbeGetSfpType, Always),
    ROW(OxlFuncGetRxControlStructure, _OxlZorbeGetRxControlStructure, Always),
    ROW(OxlFuncGetRxControlStructureForQueue, _OxlZorbeGetRxControlStructureForQueue, Always),
    ROW(OxlFuncGetTxControlStructure, _OxlZorbeGetTxControlStructure, Always),
    ROW(OxlFuncGetTxControlStructureForQueue, _OxlZorbeGetTxControlStructureForQueue, Always),
    ROW(OxlFuncSetCurrentTxQueue, _OxlZorbeSetCurrentTxQueue, Always),
    ROW(OxlFuncSetCurrentRxQueue, _OxlZorbeSetCurrentRxQueue, Always),
    ROW(OxlFuncEnableTxRoundRobinQueue, _OxlZorbeQxaEnableRoundRobinTxQueue, Qxa),
    ROW(OxlFuncEnableTxRoundRobinQueue, _OxlZorbeQxbEnableRoundRobinTxQueue, NotQxa),
    ROW(OxlFuncGetCurrentTxQueue, _OxlZorbeGetCurrentTxQueue, Always),
    ROW(OxlFuncGetCurrentRxQueue, _OxlZorbeGetCurrentRxQueue, Always),
    ROW(OxlFuncGetTxQueueCount, _OxlZorbeGetTxQueueCount, Always),
    ROW(OxlFuncGetRxQueueCount, _OxlZorbeGetRxQueueCount, Always),
    ROW(OxlFuncGetFilterCount, _OxlZorbeGetFilterCount, Always),
    ROW(OxlFuncIsQueueEnabled, _OxlZorbeIsQueueEnabled, Always),
    ROW(OxlFuncGetTxResourceAllocation, _OxlZorbeGetTxResourceAllocationAmount, Always),
    ROW(OxlFuncGetRxResourceAllocation, _OxlZorbeGetRxResourceAllocationAmount, Always),
    ROW(OxlFuncBlinkAdapterLed, _OxlZorbeBlinkAdapterLed, Always),
    ROW(OxlFuncLoadPackets, _OxlZorbeLoadPackets, Always),
    ROW(OxlFuncLoadPackets, _OxlZorbeQxaRev0LoadPackets, QxaRevision0),
    ROW(OxlFuncLoadBlastPacket, _OxlZorbeLoadBlastPacket, Always),
    ROW(OxlFuncTransmitPackets, _OxlZorbeTransmitPackets, Always),
    ROW(OxlFuncTransmitPackets, _OxlZorbeQxaRev0TransmitPackets, QxaRevision0),
    ROW(OxlFuncBlastTransmitPackets, _OxlZorbeBlastTransmitPackets, Always),
    ROW(OxlFuncSetRarEntry, _OxlZorbeSetRarEntry, Always),
    ROW(OxlFuncGetRarEntry, _OxlZorbeGetRarEntry, Always),
    ROW(OxlFuncInitializeAdapterFunctions, _OxlZorbeInitAdapterFunctions, Always),
    ROW(OxlFuncSetPhyAddress, _OxlZorbeSetPhyAddress, Always),
    ROW(OxlFuncGetFifoSize, _OxlZorbeGetFifoSize, Always),
    ROW(OxlFuncCalculateMaxPacketSize, _OxlZorbeCalculateMaxPacketSize, Always),
    ROW(OxlFuncReadFifo32, _OxlZorbeQxaReadFifo32, Qxa),
    ROW(OxlFuncReadFifo32, _OxlZorbeQxbReadFifo32, NotQxa),
    ROW(OxlFuncWriteFifo32, _OxlZorbeQxaWriteFifo32, Qxa),
    ROW(OxlFuncWriteFifo32, _OxlZorbeQxbWriteFifo32, NotQxa),
    ROW(OxlFuncGetFifoRange, _OxlZorbeGetFifoRange, Always),
    ROW(OxlFuncGetMsiXCapabilities, _OxlGenericGetMsiXCapabilities, Always),
    ROW(OxlFuncGetMsiCapabilities, _OxlGenericGetMsiCapabilities, Always),
    ROW(OxlFuncGetUltData, _OxlZorbeGetUltData, Qxa),
    ROW(OxlFuncGetUltData, _OxlZorbeQxbGetUltData, NotQxa),
    ROW(OxlFuncInitializeOffloadCapabilities, _OxlZorbeInitializeOffloadCapabilities, Always),
    ROW(OxlFuncSetOffloadMode, _OxlZorbeSetOffloadMode, Always),
    ROW(OxlFuncIsVlanIdEnabled, _OxlZorbeIsVlanIdEnabled, Always),
    ROW(OxlFuncSetupVlanFiltering, _OxlZorbeSetupVlanFiltering, Always),
    ROW(OxlFuncSetHwMacAddressPacketClassification, _OxlZorbeSetHwMacAddressPacketClassification, Always),
    ROW(OxlFuncSetHwMacAddressPacketClassification, _OxlZorbeQxaRev0SetHwMacAddressPacketClassification, QxaRevision0),
    ROW(OxlFuncSetHwDceArbiterConfiguration, _OxlZorbeQxaSetHwDcbArbiterConfiguration, Qxa),
    ROW(OxlFuncSetHwDceArbiterConfiguration, _OxlZorbeQxbSetHwDcbArbiterConfiguration, NotQxa),
    ROW(OxlFuncGetAdapterMsiXInterruptMask, _OxlZorbeGetAdapterMsiXInterruptMask, Always),
    ROW(OxlFuncGetNumberOfRarEntries, _OxlZorbeGetNumberOfRarEntries, Always),
    ROW(OxlFuncGetIpSecMaxSaCount, _OxlZorbeGetIpSecMaxSaCount, NewerThanQxa),
    ROW(OxlFuncIsRscCapable, _OxlZorbeIsRscCapable, Always),
    ROW(OxlFuncGetUsedSaCount, _OxlZorbeGetUsedSaCount, NewerThanQxa),
    ROW(OxlFuncEnableVirtualDevices, _OxlZorbeEnableVirtualDevices, NewerThanQxa),
    ROW(OxlFuncScanForEnabledVirtualDevices, _OxlZorbeScanForEnabledVirtualDevices, NewerThanQxa),
    ROW(OxlFuncSendVirtualMail, _OxlZorbeSendPhysicalFunctionMail, NewerThanQxa),
    ROW(OxlFuncRcvVirtualMail, _OxlZorbeRcvPhysicalFunctionMail, NewerThanQxa),
    ROW(OxlFuncGetAdapterFamily, _OxlZorbeGetAdapterFamily, Always),
    ROW(OxlFuncSetStoreBadPacket, _OxlZorbeSetStoreBadPacket, Always),
    ROW(OxlFuncSetLineLoopback, _OxlZorbeSetLineLoopback, QxbOrOlder),
    ROW(OxlFuncEnableEth2FilterRx, _OxlZorbeEnableEth2FilterRx, Always),
    ROW(OxlFuncUpdatePacketContextInfo, _OxlZorbeUpdatePacketContextInfo, Always),
    ROW(OxlFuncGetDescriptorCacheSize, _OxlZorbeGetDescriptorCacheSize, Always),
    ROW(OxlFuncGetDescriptorCacheRange, _OxlZorbeGetDescriptorCacheRange, Always),
    ROW(OxlFuncReadDescriptorCache32, _OxlQxaReadDescriptorCache32, Qxa),
    ROW(OxlFuncReadDescriptorCache32, _OxlQxbReadDescriptorCache32, NotQxa),
    ROW(OxlFuncGetTransmitDescriptorCountOnQueue, _OxlZorbeGetTransmitDescriptorCountOnQueue, Always),
    ROW(OxlFuncGetTransmitDescriptorCountOnQueue, _OxlZorbeQxaRev0GetTransmitDescriptorCountOnQueue, QxaRevision0),
    ROW(OxlFuncGetNoOfVmdqPoolsSupported, _OxlZorbeGetNoOfVmdqPoolsSupported, Always),
    ROW(OxlFuncCheckValidTimeStamp, _OxlZorbeCheckValidTimeStamp, NewerThanQxa),
    ROW(OxlFuncSetPromiscuousMode, _OxlZorbeSetPromiscuousMode, Always),
    ROW(OxlFuncSetMacAddress, _OxlZorbeSetMacAddress, Always),
    ROW(OxlFuncStartInterruptThrottleTimer, _OxlZorbeStartInterruptThrottleTimer, Always),
    ROW(OxlFuncGetNumOfSupportedVfs, _OxlZorbeGetNumOfSupportedVfs, NewerThanQxa),
    ROW(OxlFuncGetRssHwSpecs, _OxlZorbeGetRssHwSpecs, Always),
    ROW(OxlFuncConfigureRssForTest, _OxlZorbeSetupRss, Always),
    ROW(OxlFuncGetQueueFromRDTable, _OxlZorbeGetQueueFromRDTable, Always),
    ROW(OxlFuncCheckMacAdrForQueue, _OxlZorbeCheckMacAdrForQueue, Always),
    ROW(OxlFuncGetLinkMode, _OxlZorbeGetLinkMode, QxbOrOlder),
    ROW(OxlFuncSetLinkMode, _OxlZorbeSetLinkMode, QxbOrOlder),
    ROW(OxlFuncGetSupportedLinkModes, _OxlZorbeGetSupportedLinkMode, Always),
    ROW(OxlFuncEnableRxFcoeFiltering, _OxlZorbeEnableRxFcoeFiltering, NewerThanQxa),
    ROW(OxlFuncSetLegacyRxFcoeFiltering, _OxlZorbeSetLegacyRxFcoeFiltering, NewerThanQxa),
    ROW(OxlFuncReadMacAddressFromEeprom, _OxlZorbeReadMacAddressFromEeprom, Always),
    ROW(OxlFuncWriteMacAddressToEeprom, _OxlZorbeWriteMacAddressToEeprom, Always),
    ROW(OxlFuncGetEepromVersion, _OxlZorbeGetEepromVersion, Always),
    ROW(OxlFuncIsEepromWordPointer, _OxlZorbeIsEepromWordPointer, Always),
    ROW(OxlFuncTimesyncGetSystemTime, _OxlZorbeTimesyncGetSystemTime, NewerThanQxa),
    ROW(OxlFuncTimesyncGetTxPacketTimestamp, _OxlZorbeTimesyncGetTxPacketTimestamp, NewerThanQxa),
    ROW(OxlFuncTimesyncGetRxPacketTimestamp, _OxlZorbeTimesyncGetRxPacketTimestamp, NewerThanQxa),
    ROW(OxlFuncTimesyncClearTxPacketTimestamp, _OxlZorbeTimesyncClearTxPacketTimestamp, NewerThanQxa),
    ROW(OxlFuncTimesyncClearRxPacketTimestamp, _OxlZorbeTimesyncClearRxPacketTimestamp, NewerThanQxa),
    ROW(OxlFuncTimesyncGetRxSequenceId, _OxlZorbeTimesyncGetRxTimestampSequenceId, NewerThanQxa),
    ROW(OxlFuncTimesyncAdjustForClockRateError, _OxlZorbeTimesyncAdjustForClockRateError, NewerThanQxa),
    ROW(OxlFuncTimesyncWriteTimeAdjustment, _OxlZorbeTimesyncWriteTimeAdjustment, NewerThanQxa),
    ROW(OxlFuncSetWakeUpFilters, _OxlZorbeSetWakeUpFilters, NewerThanQxa),
    ROW(OxlFuncClearWakeUpStatus, _OxlZorbeClearWakeUpStatus, NewerThanQxa),
    ROW(OxlFuncGetWakeUpStatus, _OxlZorbeGetWakeUpStatus, NewerThanQxa),
    ROW(OxlFuncGetCtsSiaHeaderInfo, _OxlZorbeGetCtsSiaHeaderInfo, NewerThanQxa),
    ROW(OxlFuncEnableDoubleVlanTag, _OxlZorbeEnableDoubleVlanTag, NewerThanQxa),
    ROW(OxlFuncUpdateSiaHeaderInfo, _OxlZorbeUpdateSiaHeaderInfo, NewerThanQxa),
    ROW(OxlFuncIsPciCsrSupported, _OxlZorbeIsPciCsrSupported, WindowQxcOrNewer),
    ROW(OxlFuncCheckOverheating, _OxlZorbeCheckOverheating, QxcOrNewer),
    ROW(OxlFuncGetFirmwareVersion, _OxlZorbeGetFirmwareVersion, Qxc),
    ROW(OxlFuncGetFirmwareVersion, _OxlQxdGetFirmwareVersion, Qxd),
    ROW(OxlFuncGetFirmwareStatus, _OxlQxdGetFirmwareStatus, Qxc),
    ROW(OxlFuncGetFirmwareStatus, _OxlQxdGetFirmwareStatus, Qxd),
    ROW(OxlFuncCheckIfPhyResetIsBlocked, _OxlZorbeCheckIfPhyResetIsBlocked, NewerThanQxa),
    ROW(OxlFuncReadThermalData, _OxlZorbeReadThermalData, NewerThanQxa),
    ROW(OxlFuncSetBypassMode, _OxlZorbeSetBypassMode, BypassFunction0),
    ROW(OxlFuncSetBypassWatchdogTimer, _OxlZorbeSetBypassWatchdogTimer, BypassFunction0),
    ROW(OxlFuncEnableBypassWatchdogTimer, _OxlZorbeEnableBypassWatchdogTimer, BypassFunction0),
    ROW(OxlFuncGetBypassMode, _OxlZorbeGetBypassMode, BypassFunction0),
    ROW(OxlFuncGetBypassWatchdogSettings, _OxlZorbeGetBypassWatchdogSettings, BypassFunction0),
    ROW(OxlFuncClearBypassLog, _OxlZorbeClearBypassLog, BypassFunction0),
};
// clang-format on

constexpr UINT32 kModeMask = 0x3;
// The same bit as ZORBE_INIT_PCI_CSR. It is compared with the masked flags as a whole, not tested
// as a bit, so it matches only when the port bit is clear.
constexpr UINT32 kWindowMode = 0x1;
// The same bit as ZORBE_INIT_IO_PORTS. With both bits set the masked value is 3, which equals
// neither constant, so the register slots would stay on the memory pair; the bring-up refuses that
// combination before it matters.
constexpr UINT32 kPortMode = 0x2;

// Tells whether a row's condition holds for this adapter. It reads only the MAC type, vendor info
// and location in the record and touches no register, so it can run before any register path is in
// place. The mode must already be masked to its two low bits, because it is compared for equality.
bool applies(When when, const OXL_ADAPTER_STRUCTURE& adapter, UINT32 mode) {
  // The range tests below rely on the numeric order of OXL_MAC_TYPE, with qxa before qxb, qxc and
  // qxd. A new MAC type must be given a value that fits this order, or it will pick up the rows of
  // the wrong generation.
  const OXL_MAC_TYPE type = adapter.OxlMacType;
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a condition added to When but not handled here.
  switch (when) {
    case When::Always:
      return true;
    case When::WindowQxcOrNewer:
      // Window mode on a qxc gives true. The same mode on a qxb gives false through the type test,
      // and a qxc opened with no mode bits gives false through the mode test.
      return mode == kWindowMode && type >= OXL_MAC_TYPE_ZORBE_QXC;
    case When::PortMode:
      return mode == kPortMode;
    case When::Qxa:
      return type == OXL_MAC_TYPE_ZORBE_QXA;
    case When::NotQxa:
      // True for every other value of the MAC type, including any that lies outside this family,
      // so the caller must have settled the type before the fill.
      return type != OXL_MAC_TYPE_ZORBE_QXA;
    case When::QxbOrOlder:
      // Open at the lower end: any type value up to and including qxb passes, not just qxa and
      // qxb.
      return type <= OXL_MAC_TYPE_ZORBE_QXB;
    case When::Qxc:
      return type == OXL_MAC_TYPE_ZORBE_QXC;
    case When::Qxd:
      return type == OXL_MAC_TYPE_ZORBE_QXD;
    case When::NewerThanQxa:
      // Strictly greater, so qxb, qxc and qxd pass while qxa fails at every revision.
      return type > OXL_MAC_TYPE_ZORBE_QXA;
    case When::QxaRevision0:
      // The revision counts only together with the type. A qxb whose revision is 0 must not get
      // the qxa revision 0 functions, so both halves are needed.
      return type == OXL_MAC_TYPE_ZORBE_QXA && adapter.VendorInfo.Revision == 0;
    case When::QxcOrNewer:
      // Open at the upper end, so a type numbered above qxd would also get these rows, whereas the
      // rows marked Qxc or Qxd would pass it by.
      return type >= OXL_MAC_TYPE_ZORBE_QXC;
    case When::BypassFunction0:
      // The device id is looked up first and the PCI function number is compared only for an id in
      // the bypass list. A listed device at function 1 is therefore turned down.
      return ZorbeIdIn(ZORBE_BYPASS_DEVICE_IDS, adapter.VendorInfo.Device) && adapter.DeviceLocation.Pci.Function == 0;
    case When::VfDevice:
      // Decided from the device id alone; the location plays no part in this test. The comparison
      // with 0 turns the helper's result into a plain bool.
      return _OxlZorbeIsVirtualFunction(adapter.VendorInfo.Device) != 0;
  }
  // Reached only by a value without a case above. Answering false leaves the slot as it was
  // instead of installing a function under an unknown condition.
  return false;
}

}  // namespace

// Fills the public table from kFill, then sets two slots of the private table. The MAC type,
// device id, revision and location must be in the record beforehand, since they choose the rows,
// and adapter->Private must be set because it is dereferenced without a test. The function is
// itself installed in a slot, so it can be run again with other flags. A second run rewrites the
// Always slots, but a slot whose only rows no longer apply keeps its earlier function, as the
// IsPciCsrSupported slot does after leaving window mode.
void _OxlZorbeInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32 flags) {
  // A null adapter is ignored silently. There is no status to return, so a caller cannot tell this
  // from a completed fill.
  if (adapter == nullptr) return;
  // Keeps only the access mode bits, so other init flags cannot upset the equality tests. For
  // example, 0x80000001, driver mode through the window, becomes 1, and 0x40000002, full bring-up
  // through the ports, becomes 2.
  UINT32 mode = flags & kModeMask;
  // Runs from the first row to the last, and this order carries the override rule. For a qxa at
  // revision 0 the statistics slot first gets _OxlZorbeQxaGetAdapterStatistics, the NotQxa row is
  // skipped, and the QxaRevision0 row then stores _OxlZorbeGetAdapterStatistics, which stays.
  // Sorting the rows or stopping at the first match would change the result.
  for (const Row& row : kFill)
    if (applies(row.when, *adapter, mode)) row.install(adapter->NdiFunctions);
  // Asks the same question as the window rows, not just whether the flag was given, so the message
  // appears only when the window pair was really installed. A qxb opened with the window flag
  // prints nothing.
  if (applies(When::WindowQxcOrNewer, *adapter, mode))
    OxlMaskedDebugPrint(0x200, "Access to the CSR via PCI I/O Configuration Space - enabled\n");
  // The e-track id slots of the private table.
  OXL_NDI_PRIVATE_FUNCTION_TABLE& functions = adapter->Private->NdiFunctions;
  // These slots are set by hand because a row's installer takes the public table type and cannot
  // reach the private one. They depend on neither MAC type nor mode, so every adapter gets the
  // same pair.
  functions._OxlFuncReadETrackId = _OxlZorbeReadETrackId;
  functions._OxlFuncWriteETrackId = _OxlZorbeWriteETrackId;
}
