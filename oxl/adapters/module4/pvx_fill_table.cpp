// The 64 slots module 4 fills, in slot order.
#include "oxl/adapters/module4/pvx_fill.h"
#include "oxl/adapters/module4/pvx_i.h"
#include "oxl/device/oxl_flash_writers.h"
#include "oxl/device/oxl_tx_buffers.h"

// clang-format off
const PvxFillRow PVX_FILL_TABLE[PVX_FILL_ROWS] = {
    PVX_FILL(OxlFuncInitializeAdapter, _OxlPvxInitializeAdapter),
    PVX_FILL(OxlFuncReleaseAdapter, _OxlPvxReleaseAdapter),
    PVX_FILL(OxlFuncStartAdapter, _OxlPvxStartAdapter),
    PVX_FILL(OxlFuncStopAdapter, _OxlPvxStopAdapter),
    PVX_FILL(OxlFuncResetAdapter, _OxlPvxResetAdapter),
    PVX_FILL(OxlFuncGetRegisterSetAddress, _OxlPvxGetRegisterSetAddress),
    PVX_FILL(OxlFuncReadMacRegister32, _OxlPvxReadMacRegister32),
    PVX_FILL(OxlFuncWriteMacRegister32, _OxlPvxWriteMacRegister32),
    PVX_FILL(OxlFuncGetPhyAddress, _OxlPvxGetPhyAddress),
    PVX_FILL(OxlFuncGetPhyId, _OxlPvxGetPhyId),
    PVX_FILL(OxlFuncReadPhyRegister16, _OxlPvxReadPhyRegister16),
    PVX_FILL(OxlFuncReadPhyRegister16Ex, _OxlPvxReadPhyRegister16Ex),
    PVX_FILL(OxlFuncWritePhyRegister16, _OxlPvxWritePhyRegister16),
    PVX_FILL(OxlFuncWritePhyRegister16Ex, _OxlPvxWritePhyRegister16Ex),
    PVX_FILL(OxlFuncAllocateTransmitResources, _OxlPvxAllocateTransmitResources),
    PVX_FILL(OxlFuncAllocateReceiveResources, _OxlPvxAllocateReceiveResources),
    PVX_FILL(OxlFuncFreeTransmitResources, _OxlPvxFreeTransmitResources),
    PVX_FILL(OxlFuncFreeReceiveResources, _OxlPvxFreeReceiveResources),
    PVX_FILL(OxlFuncSetTransmitUnit, _OxlPvxSetTransmitUnit),
    PVX_FILL(OxlFuncSetReceiveUnit, _OxlPvxSetReceiveUnit),
    PVX_FILL(OxlFuncTransmitDataOnQueue, _OxlPvxTransmitDataOnQueue),
    PVX_FILL(OxlFuncTransmitDataOnQueueAndConfirm, _OxlPvxTransmitDataOnQueueAndConfirm),
    PVX_FILL(OxlFuncReceiveDataOnQueue, _OxlPvxReceiveDataOnQueue),
    PVX_FILL(OxlFuncGetTransmitResourceCountOnQueue, _OxlGetTransmitResourceCountOnQueue),
    PVX_FILL(OxlFuncGetReceiveResourceCountOnQueue, _OxlPvxGetReceiveResourceCountOnQueue),
    PVX_FILL(OxlFuncResetLink, _OxlPvxResetLink),
    PVX_FILL(OxlFuncGetLinkState, _OxlPvxGetLinkState),
    PVX_FILL(OxlFuncGetLinkSettings, _OxlPvxGetLinkSettings),
    PVX_FILL(OxlFuncGetLinkCapabilities, _OxlPvxGetLinkCapabilities),
    PVX_FILL(OxlFuncHasLinkChanged, _OxlPvxHasLinkChanged),
    PVX_FILL(OxlFuncReadAdapterMacAddress, _OxlPvxReadAdapterMacAddress),
    PVX_FILL(OxlFuncGetEepromSize, _OxlPvxGetEepromSize),
    PVX_FILL(OxlFuncReadEeprom16, _OxlPvxReadEeprom16),
    PVX_FILL(OxlFuncWriteEeprom16, _OxlPvxWriteEeprom16),
    PVX_FILL(OxlFuncUpdateEepromChecksum, _OxlPvxUpdateEepromSwChecksum),
    PVX_FILL(OxlFuncCalculateEepromChecksum, _OxlPvxCalculateEepromSwChecksum),
    PVX_FILL(OxlFuncWriteEepromImage, _OxlPvxWriteEepromImage),
    PVX_FILL(OxlFuncWriteEepromImageToBuffer, _OxlPvxWriteEepromImageToBuffer),
    PVX_FILL(OxlFuncGetFlashSize, _OxlPvxGetFlashSize),
    PVX_FILL(OxlFuncGetFlashChipId, _OxlPvxGetFlashChipId),
    PVX_FILL(OxlFuncGetFlashChipIdString, _OxlPvxGetFlashChipIdString),
    PVX_FILL(OxlFuncReadFlash32, _OxlPvxReadFlash32),
    PVX_FILL(OxlFuncReadFlash16, _OxlPvxReadFlash16),
    PVX_FILL(OxlFuncReadFlash8, _OxlPvxReadFlash8),
    PVX_FILL(OxlFuncReadFlashImage, _OxlPvxReadFlashImage),
    PVX_FILL(OxlFuncEraseFlashImage, _OxlPvxEraseEntireFlashImage),
    PVX_FILL(OxlFuncWriteFlashImage, _OxlPvxWriteFlashImage),
    PVX_FILL(OxlFuncVerifyFlash, _OxlVerifyFlash),
    PVX_FILL(OxlFuncGetAdapterStatistics, _OxlPvxGetAdapterStatistics),
    PVX_FILL(OxlFuncClearAdapterStatistics, _OxlPvxClearAdapterStatistics),
    PVX_FILL(OxlFuncUpdateTxRxStatistics, _OxlPvxUpdateTxRxStatistics),
    PVX_FILL(OxlFuncSetCurrentTxQueue, _OxlPvxSetCurrentTxQueue),
    PVX_FILL(OxlFuncSetCurrentRxQueue, _OxlPvxSetCurrentRxQueue),
    PVX_FILL(OxlFuncGetTxQueueCount, _OxlPvxGetTxQueueCount),
    PVX_FILL(OxlFuncGetRxQueueCount, _OxlPvxGetRxQueueCount),
    PVX_FILL(OxlFuncGetTxResourceAllocation, _OxlPvxGetTxResourceAllocationAmount),
    PVX_FILL(OxlFuncLoadPackets, _OxlPvxLoadPackets),
    PVX_FILL(OxlFuncTransmitPackets, _OxlPvxTransmitPackets),
    PVX_FILL(OxlFuncInitializeAdapterFunctions, _OxlPvxInitAdapterFunctions),
    PVX_FILL(OxlFuncGetAdapterFamily, _OxlPvxGetAdapterFamily),
    PVX_FILL(OxlFuncGetTransmitDescriptorCountOnQueue, _OxlPvxGetTransmitDescriptorCountOnQueue),
    PVX_FILL(OxlFuncWriteMacAddressToEeprom, _OxlPvxWriteMacAddressToEeprom),
    PVX_FILL(OxlFuncWriteIndexedMacRegister32, _OxlPvxWriteIndexedMacRegister32),
    PVX_FILL(OxlFuncReadIndexedMacRegister32, _OxlPvxReadIndexedMacRegister32),
};
// clang-format on

void _OxlPvxInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32) {
  // The function returns nothing, so a caller that passes a null adapter gets no sign that its
  // table was not filled. The second parameter is unnamed because the fill does not depend on it.
  // This function is itself one of the rows, under OxlFuncInitializeAdapterFunctions, so a call
  // made through the finished table runs the same fill again with the same rows.
  if (adapter == nullptr) return;
  // PVX_FILL ties each row to one table member and one function at compile time, so adding a
  // function means adding a row and raising PVX_FILL_ROWS with it. Too many rows would not
  // compile, but too few would leave trailing entries with a null install, which this loop would
  // call. The slot number is not used here: it is the member's byte offset divided by the size of
  // a function pointer, so offset 48 with 8-byte pointers is slot 6. The loop has no step for
  // members without a row, so whatever they held before is not its concern.
  for (const PvxFillRow& row : PVX_FILL_TABLE) row.install(adapter->NdiFunctions);
}
