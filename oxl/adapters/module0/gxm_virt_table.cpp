// The virtual-function adapter's function table, slot for slot as the
// family defines it; every slot it does not name stays as the device layer
// left it.
#include "oxl/adapters/module0/gxm_fill.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxm_link.h"
#include "oxl/adapters/module0/gxm_stats.h"
#include "oxl/adapters/module0/gxm_txrx.h"
#include "oxl/adapters/module0/gxm_virt.h"
#include "oxl/device/oxl_tx_buffers.h"

namespace {

// Condition handed to GXM_FILL and GXM_EMPTY for the rows of this table. It ignores the fill
// context and holds for every one, because the virtual-function table has no row that depends on
// the adapter at hand.
bool always(const GxmFillContext&) { return true; }

// Supplies the condition in one place, so a row states just its slot number, the table member and
// the function. The slot number and the member name the same entry twice, and both must be changed
// together when a row is moved.
#define VF_SLOT(slot, member, function) GXM_FILL(slot, member, function, always)
// Counterpart of VF_SLOT for an entry that has no function to name. It is still a row of the table
// and counts toward GXM_VIRT_TABLE_ROWS, unlike an entry that is simply left out.
#define VF_EMPTY(slot, member) GXM_EMPTY(slot, member, always)

// Slot numbers rise through the table and skip what the virtual function does not set, for example
// from 4 straight to 13. Functions with Virt in their names sit beside ones without it, so a
// change to one of the latter may reach other adapters too. The mail slots 202 and 203 take the
// VirtualFunction pair, which uses the adapter's own mailbox 0 and never reads VfNumber. An added
// row needs GXM_VIRT_TABLE_ROWS raised, or the compiler rejects the extra initializer; a removed
// row needs it lowered, or the array ends in a row built from an empty initializer.
constexpr GxmFillRow kVirtTable[GXM_VIRT_TABLE_ROWS] = {
    VF_SLOT(0, OxlFuncInitializeAdapter, _OxlGxmVirtInitializeAdapter),
    VF_SLOT(1, OxlFuncReleaseAdapter, _OxlGxmVirtReleaseAdapter),
    VF_SLOT(2, OxlFuncStartAdapter, _OxlGxmVirtStartAdapter),
    VF_SLOT(3, OxlFuncStopAdapter, _OxlGxmVirtStopAdapter),
    VF_SLOT(4, OxlFuncResetAdapter, _OxlGxmVirtResetAdapter),
    VF_SLOT(13, OxlFuncGetRegisterSetAddress, OxlGxmGetRegisterSetAddress),
    VF_SLOT(14, OxlFuncReadMacRegister32, _OxlGxmVirtReadMacRegister32),
    VF_SLOT(17, OxlFuncWriteMacRegister32, _OxlGxmVirtWriteMacRegister32),
    VF_SLOT(21, OxlFuncReadMsixMemory32, _OxlGxmReadMsixMemory32),
    VF_SLOT(22, OxlFuncWriteMsixMemory32, _OxlGxmWriteMsixMemory32),
    VF_SLOT(23, OxlFuncGetMsixMemorySize, _OxlGxmVirtGetMsixMemorySize),
    VF_SLOT(43, OxlFuncAllocateTransmitResources, OxlGxmAllocateTransmitResources),
    VF_SLOT(45, OxlFuncAllocateReceiveResources, OxlGxmAllocateReceiveResources),
    VF_SLOT(46, OxlFuncFreeTransmitResources, OxlGxmFreeTransmitResources),
    VF_SLOT(47, OxlFuncFreeReceiveResources, OxlGxmFreeReceiveResources),
    VF_SLOT(51, OxlFuncSetTransmitUnit, _OxlGxmVirtSetTransmitUnit),
    VF_SLOT(52, OxlFuncSetReceiveUnit, _OxlGxmVirtSetReceiveUnit),
    VF_SLOT(53, OxlFuncSetInterrupts, _OxlGxmVirtSetInterrupts),
    VF_SLOT(54, OxlFuncTransmitDataOnQueue, _OxlGxmTransmitDataOnQueue),
    VF_SLOT(55, OxlFuncTransmitDataOnQueueAndConfirm, _OxlGxmTransmitDataOnQueueAndConfirm),
    VF_SLOT(57, OxlFuncTransmitDescriptorOnQueue, _OxlGxmTransmitDescriptorOnQueue),
    VF_SLOT(58, OxlFuncReceiveDataOnQueue, _OxlGxmReceiveDataOnQueue),
    VF_SLOT(59, OxlFuncReceiveDataAndDescriptorOnQueue, _OxlGxmReceiveDataAndDescriptorOnQueue),
    VF_SLOT(60, OxlFuncGetTransmitResourceCountOnQueue, _OxlGetTransmitResourceCountOnQueue),
    VF_SLOT(61, OxlFuncGetReceiveResourceCountOnQueue, _OxlGxmGetReceiveResourceCountOnQueue),
    VF_SLOT(62, OxlFuncTransmitDataAndDescriptorOnQueue, _OxlGxmTransmitDataAndDescriptorOnQueue),
    VF_SLOT(63, OxlFuncSetRxDescriptorType, _OxlGxmVirtSetRxDescriptorType),
    VF_SLOT(64, OxlFuncSetTxDescriptorType, _OxlGxmVirtSetTxDescriptorType),
    VF_SLOT(65, OxlFuncGetRxDescriptorType, _OxlGxmGetRxDescriptorType),
    VF_SLOT(66, OxlFuncGetTxDescriptorType, _OxlGxmGetTxDescriptorType),
    VF_SLOT(67, OxlFuncSetResourceCalculationMethod, _OxlGxmSetResourceCalculationMethod),
    VF_SLOT(68, OxlFuncGetSupportedResourceMethods, _OxlGxmGetSupportedResourceMethods),
    VF_SLOT(69, OxlFuncResetLink, _OxlGxmVirtResetLink),
    VF_SLOT(70, OxlFuncGetLinkState, _OxlGxmVirtGetLinkState),
    VF_SLOT(71, OxlFuncGetLinkSettings, OxlGxmGetLinkSettings),
    VF_SLOT(74, OxlFuncGetLinkCapabilities, _OxlGxmVirtGetLinkCapabilities),
    VF_SLOT(75, OxlFuncHasLinkChanged, _OxlGxmVirtHasLinkChanged),
    VF_SLOT(76, OxlFuncReadAdapterMacAddress, _OxlGxmVirtReadAdapterMacAddress),
    VF_SLOT(134, OxlFuncGetAdapterStatistics, _OxlGxmVirtGetAdapterStatistics),
    VF_SLOT(135, OxlFuncClearAdapterStatistics, OxlGxmClearAdapterStatistics),
    VF_SLOT(136, OxlFuncUpdateTxRxStatistics, _OxlGxmVirtUpdateTxRxStatistics),
    VF_SLOT(142, OxlFuncGetMediaType, _OxlGxmVirtGetMediaType),
    VF_SLOT(145, OxlFuncGetRxControlStructure, OxlGxmGetRxControlStructure),
    VF_SLOT(146, OxlFuncGetRxControlStructureForQueue, _OxlGxmGetRxControlStructureForQueue),
    VF_SLOT(147, OxlFuncGetTxControlStructure, OxlGxmGetTxControlStructure),
    VF_SLOT(148, OxlFuncGetTxControlStructureForQueue, _OxlGxmGetTxControlStructureForQueue),
    VF_SLOT(149, OxlFuncGetCurrentTxHwBuffer, _OxlGxmGetCurrentTxHwBuffer),
    VF_SLOT(150, OxlFuncGetCurrentRxHwBuffer, _OxlGxmGetCurrentRxHwBuffer),
    VF_SLOT(151, OxlFuncGiveCurrentRxResourceBackToHw, _OxlGxmGiveCurrentRxResourceBackToHw),
    VF_SLOT(152, OxlFuncSetCurrentTxQueue, _OxlGxmSetCurrentTxQueue),
    VF_SLOT(153, OxlFuncSetCurrentRxQueue, _OxlGxmSetCurrentRxQueue),
    VF_SLOT(155, OxlFuncGetCurrentTxQueue, _OxlGxmGetCurrentTxQueue),
    VF_SLOT(156, OxlFuncGetCurrentRxQueue, _OxlGxmGetCurrentRxQueue),
    VF_SLOT(157, OxlFuncGetTxQueueCount, _OxlGxmGetTxQueueCount),
    VF_SLOT(158, OxlFuncGetRxQueueCount, _OxlGxmGetRxQueueCount),
    VF_SLOT(160, OxlFuncIsQueueEnabled, _OxlGxmVirtIsQueueEnabled),
    VF_SLOT(161, OxlFuncGetTxResourceAllocation, _OxlGxmGetTxResourceAllocationAmount),
    VF_SLOT(162, OxlFuncGetRxResourceAllocation, _OxlGxmGetRxResourceAllocationAmount),
    VF_SLOT(165, OxlFuncLoadPackets, _OxlGxmLoadPackets),
    VF_SLOT(167, OxlFuncTransmitPackets, _OxlGxmTransmitPackets),
    VF_SLOT(180, OxlFuncCalculateMaxPacketSize, _OxlGxmVirtCalculateMaxPacketSize),
    VF_EMPTY(185, OxlFuncGetMsiXCapabilities),
    VF_EMPTY(186, OxlFuncGetMsiCapabilities),
    VF_SLOT(188, OxlFuncInitializeOffloadCapabilities, _OxlGxmVirtInitializeOffloadCapabilities),
    VF_SLOT(189, OxlFuncSetOffloadMode, _OxlGxmSetOffloadMode),
    VF_EMPTY(190, OxlFuncIsVlanIdEnabled),
    VF_EMPTY(191, OxlFuncSetupVlanFiltering),
    VF_SLOT(194, OxlFuncGetAdapterMsiXInterruptMask, _OxlGxmVirtGetAdapterMsiXInterruptMask),
    VF_SLOT(202, OxlFuncSendVirtualMail, _OxlGxmSendVirtualFunctionMail),
    VF_SLOT(203, OxlFuncRcvVirtualMail, _OxlGxmRcvVirtualFunctionMail),
    VF_SLOT(204, OxlFuncGetAdapterFamily, _OxlGxmVirtGetAdapterFamily),
    VF_SLOT(213, OxlFuncGetTransmitDescriptorCountOnQueue, _OxlGxmGetTransmitDescriptorCountOnQueue),
};
// Evaluated by the compiler over the whole constexpr table, so a row that fails the match stops
// the build instead of reaching an adapter's function table at run time.
static_assert(gxmFillSlotsMatch(kVirtTable));

}  // namespace

// Lays the virtual-function rows over a function table that already holds the device layer's
// entries. It has to run after that layer has filled the table: in the other order the device
// layer's writes could replace the entries installed here.
void _OxlGxmVirtInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter) {
  // A null adapter is ignored without a report, as the function has no status to return.
  if (adapter == nullptr) return;
  // Rows are applied in table order, directly to the adapter's own table. No fill context is built
  // or passed here, which fits a table whose rows all carry the same unconditional condition.
  for (const GxmFillRow& row : kVirtTable) row.install(adapter->NdiFunctions);
}
