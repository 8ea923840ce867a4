// The virtual-function adapter's function table: the slots it writes in
// the family's order, then the four it clears. Every other slot stays as
// the device layer left it (empty: "Not Implemented").
#include <iterator>

#include "oxl/adapters/module3/zorbe_diag.h"
#include "oxl/adapters/module3/zorbe_i.h"
#include "oxl/adapters/module3/zorbe_link.h"
#include "oxl/adapters/module3/zorbe_txrx.h"
#include "oxl/adapters/module3/zorbe_virt.h"
#include "oxl/device/oxl_install_slot.h"
#include "oxl/device/oxl_tx_buffers.h"

namespace {

// One step in filling the function table, reduced to a single function pointer. Slots may hold
// pointers of different function types, which one array could not store directly, so a row keeps
// an installer that takes the whole table and already knows its slot and its value.
struct Row {
  void (*install)(OXL_NDI_FUNCTION_TABLE& table);
};

// Slot and function are both template arguments, so a row names its own instantiation and needs no
// further data at run time. For example, VF_SLOT(OxlFuncResetLink, _OxlZorbeVirtResetLink) gives a
// Row holding &OxlInstallSlot<&OXL_NDI_FUNCTION_TABLE::OxlFuncResetLink, _OxlZorbeVirtResetLink>.
// The slot must be a member of OXL_NDI_FUNCTION_TABLE, so a misspelt one does not compile.
#define VF_SLOT(slot, function) Row{&OxlInstallSlot<&OXL_NDI_FUNCTION_TABLE::slot, function>}
// Leaving the function argument out asks for the clearing form. Its signature matches that of a
// writing installer, so both arrays can use Row and be applied the same way.
#define VF_CLEARED(slot) Row{&OxlInstallSlot<&OXL_NDI_FUNCTION_TABLE::slot>}

// clang-format off
constexpr Row kWritten[] = {
    VF_SLOT(OxlFuncInitializeAdapter, _OxlZorbeVirtInitializeAdapter),
    VF_SLOT(OxlFuncInitializeAdapterFunctions, _OxlZorbeVirtInitAdapterFunctions),
    VF_SLOT(OxlFuncReleaseAdapter, _OxlZorbeVirtReleaseAdapter),
    VF_SLOT(OxlFuncStartAdapter, _OxlZorbeVirtStartAdapter),
    VF_SLOT(OxlFuncStopAdapter, _OxlZorbeVirtStopAdapter),
    VF_SLOT(OxlFuncResetAdapter, _OxlZorbeVirtResetAdapter),
    VF_SLOT(OxlFuncSetInterrupts, _OxlZorbeVirtSetInterrupts),
    VF_SLOT(OxlFuncReadAdapterMacAddress, _OxlZorbeVirtReadAdapterMacAddress),
    VF_SLOT(OxlFuncGetAdapterFamily, _OxlZorbeVirtGetAdapterFamily),
    VF_SLOT(OxlFuncReadMacRegister32, _OxlZorbeVirtReadMacRegister32),
    VF_SLOT(OxlFuncWriteMacRegister32, _OxlZorbeVirtWriteMacRegister32),
    VF_SLOT(OxlFuncResetLink, _OxlZorbeVirtResetLink),
    VF_SLOT(OxlFuncGetLinkState, _OxlZorbeVirtGetLinkState),
    VF_SLOT(OxlFuncGetLinkCapabilities, _OxlZorbeVirtGetLinkCapabilities),
    VF_SLOT(OxlFuncHasLinkChanged, _OxlZorbeVirtHasLinkChanged),
    VF_SLOT(OxlFuncGetMediaType, _OxlZorbeVirtGetMediaType),
    VF_SLOT(OxlFuncGetAdapterStatistics, _OxlZorbeVirtGetAdapterStatistics),
    VF_SLOT(OxlFuncUpdateTxRxStatistics, _OxlZorbeVirtUpdateTxRxStatistics),
    VF_SLOT(OxlFuncSetRxDescriptorType, _OxlZorbeVirtSetRxDescriptorType),
    VF_SLOT(OxlFuncSetTxDescriptorType, _OxlZorbeVirtSetTxDescriptorType),
    VF_SLOT(OxlFuncInitializeOffloadCapabilities, _OxlZorbeVirtInitializeOffloadCapabilities),
    VF_SLOT(OxlFuncIsQueueEnabled, _OxlZorbeVirtIsQueueEnabled),
    VF_SLOT(OxlFuncSetTransmitUnit, _OxlZorbeVirtSetTransmitUnit),
    VF_SLOT(OxlFuncSetReceiveUnit, _OxlZorbeVirtSetReceiveUnit),
    VF_SLOT(OxlFuncSetCurrentTxQueue, _OxlZorbeVirtSetCurrentTxQueue),
    VF_SLOT(OxlFuncSetCurrentRxQueue, _OxlZorbeVirtSetCurrentRxQueue),
    VF_SLOT(OxlFuncSendVirtualMail, _OxlZorbeSendVirtualFunctionMail),
    VF_SLOT(OxlFuncRcvVirtualMail, _OxlZorbeRcvVirtualFunctionMail),
    VF_SLOT(OxlFuncCalculateMaxPacketSize, _OxlZorbeCalculateMaxPacketSize),
    VF_SLOT(OxlFuncGetLinkSettings, _OxlZorbeGetLinkSettings),
    VF_SLOT(OxlFuncGetRegisterSetAddress, _OxlZorbeGetRegisterSetAddress),
    VF_SLOT(OxlFuncSetResourceCalculationMethod, _OxlZorbeSetResourceCalculationMethod),
    VF_SLOT(OxlFuncGetSupportedResourceMethods, _OxlZorbeGetSupportedResourceMethods),
    VF_SLOT(OxlFuncAllocateTransmitResources, _OxlZorbeAllocateTransmitResources),
    VF_SLOT(OxlFuncAllocateReceiveResources, _OxlZorbeAllocateReceiveResources),
    VF_SLOT(OxlFuncFreeTransmitResources, _OxlZorbeFreeTransmitResources),
    VF_SLOT(OxlFuncFreeReceiveResources, _OxlZorbeFreeReceiveResources),
    VF_SLOT(OxlFuncGetRxDescriptorType, _OxlZorbeGetRxDescriptorType),
    VF_SLOT(OxlFuncGetTxDescriptorType, _OxlZorbeGetTxDescriptorType),
    VF_SLOT(OxlFuncGetRxResourceAllocation, _OxlZorbeGetRxResourceAllocationAmount),
    VF_SLOT(OxlFuncGetTxResourceAllocation, _OxlZorbeGetTxResourceAllocationAmount),
    VF_SLOT(OxlFuncGetTxQueueCount, _OxlZorbeGetTxQueueCount),
    VF_SLOT(OxlFuncGetRxQueueCount, _OxlZorbeGetRxQueueCount),
    VF_SLOT(OxlFuncGetRxControlStructure, _OxlZorbeGetRxControlStructure),
    VF_SLOT(OxlFuncGetRxControlStructureForQueue, _OxlZorbeGetRxControlStructureForQueue),
    VF_SLOT(OxlFuncGetTxControlStructure, _OxlZorbeGetTxControlStructure),
    VF_SLOT(OxlFuncGetTxControlStructureForQueue, _OxlZorbeGetTxControlStructureForQueue),
    VF_SLOT(OxlFuncGetCurrentTxQueue, _OxlZorbeGetCurrentTxQueue),
    VF_SLOT(OxlFuncGetCurrentRxQueue, _OxlZorbeGetCurrentRxQueue),
    VF_SLOT(OxlFuncLoadPackets, _OxlZorbeLoadPackets),
    VF_SLOT(OxlFuncTransmitPackets, _OxlZorbeTransmitPackets),
    VF_SLOT(OxlFuncGetTransmitDescriptorCountOnQueue, _OxlZorbeGetTransmitDescriptorCountOnQueue),
    VF_SLOT(OxlFuncGetReceiveResourceCountOnQueue, _OxlZorbeGetReceiveResourceCountOnQueue),
    VF_SLOT(OxlFuncTransmitDataAndDescriptorOnQueue, _OxlZorbeTransmitDataAndDescriptorOnQueue),
    VF_SLOT(OxlFuncTransmitDescriptorOnQueue, _OxlZorbeTransmitDescriptorOnQueue),
    VF_SLOT(OxlFuncReceiveDataAndDescriptorOnQueue, _OxlZorbeReceiveDataAndDescriptorOnQueue),
    VF_SLOT(OxlFuncTransmitDataOnQueue, _OxlZorbeTransmitDataOnQueue),
    VF_SLOT(OxlFuncTransmitDataOnQueueAndConfirm, _OxlZorbeTransmitDataOnQueueAndConfirm),
    VF_SLOT(OxlFuncTransmitDataAndDescOnQueueAndConfirm, _OxlZorbeTransmitDataAndDescOnQueueAndConfirm),
    VF_SLOT(OxlFuncReceiveDataOnQueue, _OxlZorbeReceiveDataOnQueue),
    VF_SLOT(OxlFuncGetTransmitResourceCountOnQueue, _OxlGetTransmitResourceCountOnQueue),
};
// None of these four slots appears in kWritten, so the result does not depend on which array is
// applied first. Listing them matters when the table already holds entries: a slot merely left out
// would keep whatever was put there earlier.
constexpr Row kCleared[] = {
    VF_CLEARED(OxlFuncClearAdapterStatistics),
    VF_CLEARED(OxlFuncGetHwStatFailures),
    VF_CLEARED(OxlFuncGetFifoSize),
    VF_CLEARED(OxlFuncSetOffloadMode),
};
// clang-format on
static_assert(std::size(kWritten) == ZORBE_VIRT_TABLE_WRITTEN);
// Adding or removing a row in either array stops the build until the matching constant changes
// too; with the rows above, the constants must be 61 and 4. Only the counts are compared, so which
// slots are listed has to be checked by hand.
static_assert(std::size(kCleared) == ZORBE_VIRT_TABLE_CLEARED);

}  // namespace

// Fills the adapter's table in place by running the installer of each row on it. The function is
// itself a row of kWritten, under OxlFuncInitializeAdapterFunctions, so a call through that slot
// applies the same rows again. The UINT32 argument is unnamed and has no effect.
void _OxlZorbeVirtInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32) {
  // There is no status to return, so a null adapter ends the call silently with nothing written.
  if (adapter == nullptr) return;
  // The device layer's defaults must be in place before this loop: the rows replace some of them,
  // and defaults written later would replace the rows.
  for (const Row& row : kWritten) row.install(adapter->NdiFunctions);
  // Because this loop runs last, clearing would win for a slot listed in both arrays.
  for (const Row& row : kCleared) row.install(adapter->NdiFunctions);
}
