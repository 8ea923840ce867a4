// The fast-Ethernet family's data tables: the chipset table by generation,
// and the function-table fill in slot order.
#include <algorithm>
#include <cstddef>

#include "oxl/adapters/module1/fxm_i.h"
#include "oxl/adapters/module1/fxn_device_ids.h"
#include "oxl/device/oxl_eeprom_crc.h"
#include "oxl/device/oxl_flash_writers.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_install_slot.h"
#include "oxl/device/oxl_parallel_flash.h"
#include "oxl/os/oxl_ids.h"

namespace {

// Shared by each row of the chipset table below, so the rows differ only in device ID and
// generation number.
constexpr UINT16 kVendor = OXL_PLATFORM_VENDOR_ID;

}  // namespace

// clang-format off
const FXN_WEXON_LOOKUP_TABLE_ENTRY Global_FxnWexonLookupTable[FXN_WEXON_TABLE_ROWS] = {
    {kVendor, FxnDeviceId(0, 0), 0},
    {kVendor, FxnDeviceId(0, 1), 0},
    {kVendor, FxnDeviceId(0, 2), 0},
    {kVendor, FxnDeviceId(0, 3), 0},
    {kVendor, FxnDeviceId(0, 4), 0},
    {kVendor, FxnDeviceId(2, 0), 2},
    {kVendor, FxnDeviceId(2, 1), 2},
    {kVendor, FxnDeviceId(3, 0), 3},
    {kVendor, FxnDeviceId(3, 1), 3},
    {kVendor, FxnDeviceId(3, 2), 3},
    {kVendor, FxnDeviceId(3, 3), 3},
    {kVendor, FxnDeviceId(3, 4), 3},
    {kVendor, FxnDeviceId(4, 0), 4},
    {kVendor, FxnDeviceId(4, 1), 4},
    {kVendor, FxnDeviceId(4, 2), 4},
    {kVendor, FxnDeviceId(4, 3), 4},
    {kVendor, FxnDeviceId(4, 4), 4},
    {kVendor, FxnDeviceId(4, 5), 4},
    {kVendor, FxnDeviceId(5, 0), 5},
    {kVendor, FxnDeviceId(5, 1), 5},
    {kVendor, FxnDeviceId(5, 2), 5},
    {kVendor, FxnDeviceId(5, 3), 5},
    {kVendor, FxnDeviceId(5, 4), 5},
    {kVendor, FxnDeviceId(5, 5), 5},
    {kVendor, FxnDeviceId(5, 6), 5},
    {kVendor, FxnDeviceId(5, 7), 5},
    {kVendor, FxnDeviceId(6, 0), 6},
    {kVendor, FxnDeviceId(6, 1), 6},
    {kVendor, FxnDeviceId(6, 2), 6},
    {kVendor, FxnDeviceId(6, 3), 6},
    {kVendor, FxnDeviceId(6, 4), 6},
    {kVendor, FxnDeviceId(6, 5), 6},
    {kVendor, FxnDeviceId(6, 6), 6},
    {kVendor, FxnDeviceId(6, 7), 6},
    {kVendor, FxnDeviceId(7, 0), 7},
    {kVendor, FxnDeviceId(7, 1), 7},
    {kVendor, FxnDeviceId(7, 2), 7},
    {kVendor, FxnDeviceId(7, 3), 7},
    {kVendor, FxnDeviceId(7, 4), 7},
    {kVendor, FxnDeviceId(7, 5), 7},
    {kVendor, FxnDeviceId(7, 6), 7},
};
// clang-format on

const FXN_WEXON_LOOKUP_TABLE_ENTRY* _OxlFxmLookupDeviceIdInfo(UINT16 deviceId) {
  // A linear scan that compares the device ID alone and leaves the row's vendor field to the
  // caller. The first match wins, so an ID entered twice would always yield its earlier row. The
  // result points into the constant table itself, stays valid for the whole run and must not be
  // freed. An ID without a row gives nullptr, which callers have to test before reading the
  // generation.
  for (const FXN_WEXON_LOOKUP_TABLE_ENTRY& row : Global_FxnWexonLookupTable)
    if (row.DeviceId == deviceId) return &row;
  return nullptr;
}

namespace {

using Table = OXL_NDI_FUNCTION_TABLE;

// One row per function-table slot. A row carries two ready-made store functions instead of a
// function pointer to copy, so each slot keeps its own signature while the rows still fit one
// array. _OxlFxmInitAdapterFunctions calls one of the two for each row.
struct FXM_SLOT_FILL {
  // Position in the table counted in pointers. It serves the compile-time order check only; the
  // stores reach their member by its type, not through this number.
  size_t Slot;
  // Read only by the count assertion below. Changing it by hand does not change what the two
  // stores write.
  bool Filled;  // false: the slot is stored empty
  void (*Memory)(Table& table);  // the store with memory-mapped registers
  void (*Port)(Table& table);    // the store with registers through the I/O ports
};

// Turns a member's byte offset into a slot number: with 8-byte function pointers, a member at
// offset 24 is slot 24 / 8 = 3.
#define FXM_INDEX(name) (offsetof(Table, OxlFunc##name) / sizeof(void (*)()))
// The member and the function are both template arguments, so the result is the address of a
// separate instantiation for each slot. That address is a constant, which lets the whole fill
// table be constexpr and be checked at compile time.
#define FXM_STORE(name, function) &OxlInstallSlot<&Table::OxlFunc##name, function>
// Puts the same store in both columns, so the slot gets the same function whatever the mode.
#define FXM_SLOT(name, function) {FXM_INDEX(name), true, FXM_STORE(name, function), FXM_STORE(name, function)}
// For the slots whose function depends on how registers are reached. Only the six MAC register
// reads and writes use it, in widths of 32, 16 and 8 bits.
#define FXM_SLOT_IO(name, memory, port) {FXM_INDEX(name), true, FXM_STORE(name, memory), FXM_STORE(name, port)}
// Keeps a row for a slot this family does not implement. The slot still takes part in the order
// check and is written on each fill, but it stays out of the count of filled slots.
#define FXM_EMPTY(name) {FXM_INDEX(name), false, FXM_STORE(name, nullptr), FXM_STORE(name, nullptr)}

// clang-format off
constexpr FXM_SLOT_FILL kFill[] = {
    FXM_SLOT(InitializeAdapter, _OxlFxmInitializeAdapter),
    FXM_SLOT(ReleaseAdapter, _OxlFxmReleaseAdapter),
    FXM_SLOT(StartAdapter, OxlFxmStartAdapter),
    FXM_SLOT(StopAdapter, OxlFxmStopAdapter),
    FXM_SLOT(ResetAdapter, OxlFxmResetAdapter),
    FXM_SLOT(SetIoMode, _OxlFxmSetIoMode),
    FXM_SLOT(ToggleAdapterLed, OxlFxmToggleAdapterLed),
    FXM_SLOT(GetRegisterSetAddress, OxlFxmGetRegisterSetAddress),
    FXM_SLOT_IO(ReadMacRegister32, OxlFxmReadMacRegister32, OxlFxmReadMacRegisterIo32),
    FXM_SLOT_IO(ReadMacRegister16, OxlFxmReadMacRegister16, OxlFxmReadMacRegisterIo16),
    FXM_SLOT_IO(ReadMacRegister8, OxlFxmReadMacRegister8, OxlFxmReadMacRegisterIo8),
    FXM_SLOT_IO(WriteMacRegister32, OxlFxmWriteMacRegister32, OxlFxmWriteMacRegisterIo32),
    FXM_SLOT_IO(WriteMacRegister16, OxlFxmWriteMacRegister16, OxlFxmWriteMacRegisterIo16),
    FXM_SLOT_IO(WriteMacRegister8, OxlFxmWriteMacRegister8, OxlFxmWriteMacRegisterIo8),
    FXM_SLOT(GetRegisterSetIoAddress, OxlFxmGetRegisterSetIoAddress),
    FXM_SLOT(GetPhyAddress, _OxlFxmGetPhyAddress),
    FXM_SLOT(GetPhyId, OxlFxmGetPhyId),
    FXM_SLOT(ReadPhyRegister16, OxlFxmReadPhyRegister16),
    FXM_SLOT(ReadPhyRegister16Ex, _OxlGenericReadPhyRegister16Ex),
    FXM_SLOT(WritePhyRegister16, OxlFxmWritePhyRegister16),
    FXM_SLOT(WritePhyRegister16Ex, _OxlGenericWritePhyRegister16Ex),
    FXM_SLOT(AllocateTransmitResources, OxlFxmAllocateTransmitResources),
    FXM_SLOT(AllocateReceiveResources, OxlFxmAllocateReceiveResources),
    FXM_SLOT(FreeTransmitResources, OxlFxmFreeTransmitResources),
    FXM_SLOT(FreeReceiveResources, OxlFxmFreeReceiveResources),
    FXM_SLOT(SetTransmitUnit, OxlFxmSetTransmitUnit),
    FXM_SLOT(SetReceiveUnit, OxlFxmSetReceiveUnit),
    FXM_SLOT(SetInterrupts, OxlFxmSetInterrupts),
    FXM_SLOT(TransmitDataOnQueue, _OxlFxmTransmitDataOnQueue),
    FXM_SLOT(TransmitDataOnQueueAndConfirm, _OxlFxmTransmitDataOnQueueAndConfirm),
    FXM_SLOT(ReceiveDataOnQueue, _OxlFxmReceiveDataOnQueue),
    FXM_SLOT(GetTransmitResourceCountOnQueue, _OxlFxmGetTransmitResourceCountOnQueue),
    FXM_SLOT(GetReceiveResourceCountOnQueue, _OxlFxmGetReceiveResourceCountOnQueue),
    FXM_SLOT(ResetLink, OxlFxmResetLink),
    FXM_SLOT(GetLinkState, OxlFxmGetLinkState),
    FXM_SLOT(GetLinkSettings, OxlFxmGetLinkSettings),
    FXM_SLOT(GetFlowControlPauseTime, OxlFxmGetFlowControlPauseTime),
    FXM_SLOT(SetFlowControlPauseTime, OxlFxmSetFlowControlPauseTime),
    FXM_SLOT(GetLinkCapabilities, _OxlFxmGetLinkCapabilities),
    FXM_SLOT(HasLinkChanged, OxlFxmHasLinkChanged),
    FXM_SLOT(ReadAdapterMacAddress, OxlFxmReadAdapterMacAddress),
    FXM_SLOT(GetEepromSize, OxlFxmGetEepromSize),
    FXM_SLOT(ReadEeprom16, OxlFxmReadEeprom16),
    FXM_SLOT(WriteEeprom16, OxlFxmWriteEeprom16),
    FXM_SLOT(UpdateEepromChecksum, OxlFxmUpdateEepromChecksum),
    FXM_SLOT(CalculateEepromChecksum, OxlFxmCalculateEepromChecksum),
    FXM_SLOT(EvaluateManageabilityCrcs, _OxlFxmEvaluateManageabilityCrcs),
    FXM_SLOT(GetAsfEepromSupport, _OxlFxmGetAsfEepromSupport),
    FXM_SLOT(WriteEepromImage, OxlFxmWriteEepromImage),
    FXM_SLOT(WriteEepromImageToBuffer, _OxlGenericWriteEepromImageToBuffer),
    FXM_SLOT(ReadFlash32, OxlMemReadFlash32),
    FXM_SLOT(ReadFlash16, OxlMemReadFlash16),
    FXM_SLOT(ReadFlash8, OxlMemReadFlash8),
    FXM_SLOT(FlashWriteEnable, _OxlFxmEnableFlashWrite),
    FXM_SLOT(FlashWriteDisable, _OxlFxmDisableFlashWrite),
    FXM_SLOT(WriteFlash32, OxlMemWriteFlash32),
    FXM_SLOT(WriteFlash16, OxlMemWriteFlash16),
    FXM_SLOT(WriteFlash8, OxlMemWriteFlash8),
    FXM_SLOT(EraseFlashImage, OxlGenericEraseFlashImage),
    FXM_SLOT(WriteFlashImage, OxlGenericWriteFlashImage),
    FXM_SLOT(VerifyFlash, _OxlVerifyFlash),
    FXM_SLOT(GetAdapterStatistics, OxlFxmGetAdapterStatistics),
    FXM_SLOT(ClearAdapterStatistics, OxlFxmClearAdapterStatistics),
    FXM_SLOT(UpdateTxRxStatistics, OxlFxmUpdateTxRxStatistics),
    FXM_SLOT(GetHwStatFailures, _OxlFxmGetHwStatFailures),
    FXM_SLOT(GetMediaType, _OxlFxmGetMediaType),
    FXM_SLOT(GetRxControlStructure, _OxlFxmGetRxControlStructure),
    FXM_EMPTY(GetRxControlStructureForQueue),
    FXM_SLOT(GetTxControlStructure, _OxlFxmGetTxControlStructure),
    FXM_EMPTY(GetTxControlStructureForQueue),
    FXM_SLOT(GetTxResourceAllocation, _OxlFxmGetTxResourceAllocationAmount),
    FXM_SLOT(GetRxResourceAllocation, _OxlFxmGetRxResourceAllocationAmount),
    FXM_SLOT(LoadPackets, _OxlFxmLoadPackets),
    FXM_SLOT(TransmitPackets, _OxlFxmTransmitPackets),
    FXM_SLOT(InitializeAdapterFunctions, _OxlFxmInitAdapterFunctions),
    FXM_SLOT(GetConfigurationByteMap, _OxlFxmGetConfigurationByteMap),
    FXM_SLOT(SetConfigurationByteMap, _OxlFxmSetConfigurationByteMap),
    FXM_SLOT(GetAdapterFamily, _OxlFxmGetAdapterFamily),
    FXM_SLOT(GetEepromVersion, _OxlFxmGetEepromVersion),
    FXM_EMPTY(GetFirmwareVersion),
};
// clang-format on

#undef FXM_EMPTY
#undef FXM_SLOT_IO
#undef FXM_SLOT
#undef FXM_STORE
#undef FXM_INDEX

// Requires strictly rising slot numbers, which catches a row in the wrong place as well as a slot
// listed twice: 4 followed by 4 fails because 4 >= 4. A gap such as 4 followed by 6 passes, so a
// table member without a row is not noticed here.
constexpr bool inSlotOrder() {
  // Starts at 1 because each row is compared with the one before it.
  for (size_t i = 1; i < std::size(kFill); ++i)
    if (kFill[i - 1].Slot >= kFill[i].Slot) return false;
  return true;
}
static_assert(inSlotOrder());
// Counts rows made with FXM_SLOT and FXM_SLOT_IO; the FXM_EMPTY rows are left out. Adding or
// removing an implemented slot, or turning an empty one into a filled one, means changing this
// number in the same edit.
static_assert(std::count_if(std::begin(kFill), std::end(kFill), [](const FXM_SLOT_FILL& f) { return f.Filled; }) == 77);

}  // namespace

// Fills the adapter's function table from kFill; a null adapter is ignored. The function is itself
// one of the entries it installs, so the table can be filled again later through its own slot.
// Each call runs through all rows, so a call with another mode replaces the earlier choice
// completely and leaves no mix of memory and port accessors.
void _OxlFxmInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32 mode) {
  if (adapter == nullptr) return;
  // Only this bit of mode matters here; other bits are ignored, and without it the memory-mapped
  // accessors are chosen.
  const bool portIo = (mode & FXM_FILL_PORT_IO) != 0;
  for (const FXM_SLOT_FILL& fill : kFill) (portIo ? fill.Port : fill.Memory)(adapter->NdiFunctions);
}
