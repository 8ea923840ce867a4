// Module 0's function-table fill, row for row as the family defines it
// (see gxm_fill.h for how a row is applied).
#include "oxl/adapters/module0/gxm_fill.h"
#include "oxl/adapters/module0/gxm_card_flash.h"
#include "oxl/adapters/module0/gxm_flash.h"
#include "oxl/adapters/module0/gxm_flash_access.h"
#include "oxl/adapters/module0/gxm_link.h"
#include "oxl/adapters/module0/gxm_loopback.h"
#include "oxl/adapters/module0/gxm_otp.h"
#include "oxl/adapters/module0/gxm_pbd.h"
#include "oxl/adapters/module0/gxm_txrx.h"
#include "oxl/adapters/module0/gxm_virt.h"
#include "oxl/device/oxl_tx_buffers.h"

#include "oxl/adapters/module0/gxm_eee.h"
#include "oxl/adapters/module0/gxm_eeprom.h"
#include "oxl/adapters/module0/gxm_hostif.h"
#include "oxl/adapters/module0/gxm_eeprom_image.h"
#include "oxl/adapters/module0/gxm_flash_modules.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxm_offloads.h"
#include "oxl/adapters/module0/gxm_queries.h"
#include "oxl/adapters/module0/gxm_timesync.h"
#include "oxl/adapters/module0/gxm_stats.h"
#include "oxl/device/oxl_eeprom_crc.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_flash_writers.h"
#include "oxl/device/oxl_generic_otp.h"
#include "oxl/device/oxl_parallel_flash.h"
#include "oxl/device/oxl_serial_flash.h"

namespace {

using Context = GxmFillContext;

// The type is read afresh on each call, so OxlMacType has to be settled before a row's condition
// is asked. The type tests below go through here. Type 0 is an ordinary value and meets tests such
// as parallelFlash.
OXL_MAC_TYPE typeOf(const Context& c) { return c.adapter->OxlMacType; }
// Both ends count: in(c, 13, 20) holds for 13 and for 20. With first above last it holds for
// nothing.
bool in(const Context& c, OXL_MAC_TYPE first, OXL_MAC_TYPE last) { return typeOf(c) >= first && typeOf(c) <= last; }
// Exact match for a single type. A neighbouring type needs its own term or a range.
bool is(const Context& c, OXL_MAC_TYPE type) { return typeOf(c) == type; }
// The masked bits are not shifted down. The path tests compare them with 0 to 3 directly, so the
// mask has to stay on the two lowest bits of the mode.
UINT32 registerPath(const Context& c) { return c.mode & GXM_MODE_REGISTER_PATH; }
// Types 54 and 55, then everything from 64 up; 56 to 63 have no window. Both memoryPath and
// windowPath ask this, which is what keeps them from matching together when the path value is 1.
bool hasWindow(const Context& c) { return is(c, GXM_QOXE) || is(c, GXM_QOXF) || typeOf(c) >= GXM_QEBC; }
// Flash through ports: mode bit 3, or type 6 on a PCI-X bus.
bool ioFlash(const Context& c) {
  // Either half is enough. The mode bit sends any type through ports, while the bus flag counts
  // for the one type named here. A type 5 adapter on PCI-X therefore still reads through memory
  // unless the mode bit is set.
  return (c.mode & GXM_MODE_FLASH_IO) != 0 || (is(c, GXM_QAPE) && c.adapter->IsPciXMode);
}

// For rows that hold on all adapters. The parameter is unused but gives the function the same
// signature as the other conditions, so it can stand in the same column.
bool always(const Context&) { return true; }
// Decided by the PCI device ID and not by the type, since the type tests alone do not separate a
// virtual function here. It picks the reset function in slot 4.
bool vfId(const Context& c) { return _OxlGxmIsVirtualFunction(c.adapter->VendorInfo.Device); }
// The exact negation of vfId, so one and only one of slot 4's two reset rows matches an adapter.
bool notVfId(const Context& c) { return !vfId(c); }
// With windowPath and ioPath this splits the four path values so that slots 14 and 17 each get one
// match. Value 1 on type 62 has no window and lands here; value 1 on type 64 goes to windowPath;
// value 2 goes to ioPath.
bool memoryPath(const Context& c) {
  const UINT32 path = registerPath(c);
  // Value 3 counts as memory like 0. Without that term a mode with both path bits set would match
  // none of the three register rows and leave reads and writes unfilled.
  return path == 0 || path == 3 || (path == 1 && !hasWindow(c));
}
// Needs the mode to ask for the window and the type to have one. Slot 252 uses the same test, so
// its function is filled only when the window is really the chosen path, not merely when the
// hardware offers it.
bool windowPath(const Context& c) { return registerPath(c) == 1 && hasWindow(c); }
// There is no type test: path value 2 selects port access on any type, including those with a
// window.
bool ioPath(const Context& c) { return registerPath(c) == 2; }
// The flash-less parts: 67 and 69, and 68 without a flash (its programming
// mode slot is filled before this is asked).
bool flashLess(const Context& c) {
  // The && asks the programming mode for type 68 alone; 67 and 69 are settled by type. The first
  // row that uses this condition is slot 105, just below slot 104, which holds the function being
  // called. Keep flash-less rows below slot 104.
  return is(c, GXM_QEBE) || is(c, GXM_QEBG) ||
         (is(c, GXM_QEBF) && OxlGetFlashProgrammingMode(c.adapter) == OXL_NO_FLASH_DETECTED);
}
// For types below 67 this is plainly true, so the flash write enable and verify rows that use it
// cover old types as well as 68 with a flash.
bool notFlashLess(const Context& c) { return !flashLess(c); }
// Splits slot 122 three ways with is31 and flashLess: type 31 has its own image writer, flash-less
// parts get an empty slot, and the rest share the generic writer.
bool not31NotFlashLess(const Context& c) { return !is(c, GXM_QOMD) && notFlashLess(c); }
// Wider than notFlashLess. Type 67, and 68 without a flash, still get the size, chip ID and
// information getters, which can then answer that no flash is there; type 69 gets none of them.
bool not69(const Context& c) { return !is(c, GXM_QEBG); }
// Neither notFlashLess nor not69 fits slot 233. Type 67 passes although it has no flash, type 68
// passes only with one, and 69 never does.
bool eepromVersionTypes(const Context& c) {
  // As in flashLess, the programming mode is asked for type 68 only, so this too depends on slot
  // 104 being filled earlier.
  return not69(c) && !(is(c, GXM_QEBF) && OxlGetFlashProgrammingMode(c.adapter) == OXL_NO_FLASH_DETECTED);
}
// The chipset types take their flash functions from the Wexa set, whatever the mode says about
// ports. The flash conditions below exclude this range so that those rows do not compete with it.
bool chipsetLan(const Context& c) { return in(c, GXM_QOXA, GXM_CHIPSET_LAST); }
// For reads, this, ioFlashNotChipset and chipsetLan cover every type once. It also holds for
// flash-less parts, for example type 67, which is why slots 109 to 111 carry an empty row after
// their fill rows; keep that order.
bool memoryFlashNotChipset(const Context& c) { return !ioFlash(c) && !chipsetLan(c); }
// The port half of the split. Type 6 on a PCI-X bus comes here without any mode bit, while a
// chipset type with the port bit set does not.
bool ioFlashNotChipset(const Context& c) { return ioFlash(c) && !chipsetLan(c); }
// The write version of the memory test. Type 40 reads its flash like the other memory types but
// writes it with serial functions, so it has to be taken out here for slots 116 to 118.
bool memoryFlashNot40NotChipset(const Context& c) { return memoryFlashNotChipset(c) && !is(c, GXM_QOMF); }
// The port counterpart for writes. Type 40 is excluded here too, so the mode's port bit changes
// how it reads but not how it writes.
bool ioFlashNot40NotChipset(const Context& c) { return ioFlashNotChipset(c) && !is(c, GXM_QOMF); }
// Types 7 and 11 upwards are left to the serial conditions. gxm_flash.cpp has a test of the same
// name for identification with a different range: type 0 is in here and out there. A change in one
// does not carry over to the other.
bool parallelFlash(const Context& c) { return in(c, 0, 6) || in(c, 8, 10); }
// The gaps are deliberate and are closed by other rows of slot 119: type 31 by its own erase, the
// chipset range by the Wexa erase, and 60 upwards by the register set erase.
bool serialImageErase(const Context& c) {
  // Traced at the edges: 30 is serial, 31 is not, 32 is again; 49 and 57 are in while 50 to 56 are
  // out.
  return is(c, 7) || in(c, 11, 30) || in(c, 32, 49) || in(c, 57, 59);
}
// Broader than serialImageErase. Type 31 has no region erase of its own in slot 120, and neither
// do the types from 60 up, so they share the serial one.
bool serialRegionErase(const Context& c) {
  // The single range 11 to 49 takes in type 31. The last term drops flash-less parts, so type 66
  // matches, 67 does not, and 68 matches only with a flash.
  return is(c, 7) || in(c, 11, 49) || in(c, 57, 59) || (typeOf(c) >= GXM_QEBA && notFlashLess(c));
}
// Selects the register set's image erase in slot 119. Types 60 to 66 always match, and 68 matches
// only while its programming mode reports a flash.
bool from60NotFlashLess(const Context& c) { return typeOf(c) >= GXM_QEBA && notFlashLess(c); }
// These types have their own functions for the EEPROM size word in slots 78 to 80. Slot 96, the
// EEPROM image erase, uses this condition with no partner row, so other types get nothing from
// this table there.
bool from13To20(const Context& c) { return in(c, 13, 20); }
// Being the plain negation, it guarantees that slots 78 to 80 have one match for every type,
// including any added later.
bool notFrom13To20(const Context& c) { return !from13To20(c); }
// Pairs with from64 in slots 91, 94, 229 and 230. Both use the same constant, so moving the
// boundary means changing both or a type gets two matches or none.
bool below64(const Context& c) { return typeOf(c) < GXM_QEBC; }
// First of the four parts into which the FIFO slots 179, 181, 182 and 184 are split. Type 61 comes
// here, 62 has its own set, 64 to 67 share one, and 68 upwards share another.
bool below64Not62(const Context& c) { return below64(c) && !is(c, GXM_QEBB); }
// Type 20 meets both this and from13To20. They guard different slots, so the overlap does not give
// a slot two matches.
bool from20(const Context& c) { return typeOf(c) >= 20; }
// Starts inside the chipset range and has no upper end, so slot 214 is filled for the later
// chipset types as well as for everything from 57 up.
bool from52(const Context& c) { return typeOf(c) >= GXM_QOXC; }
// Open at the top: slot 258 is filled for 54, 55 and every later type, unlike slot 260, which
// stops at 55.
bool from54(const Context& c) { return typeOf(c) >= GXM_QOXE; }
// One type later than from54. Type 54 therefore gets slot 258 but not slot 259.
bool from55(const Context& c) { return typeOf(c) >= GXM_QOXF; }
// Guards the descriptor cache slots 210 to 212. Size, range and read belong together, so they
// share one condition.
bool from60(const Context& c) { return typeOf(c) >= GXM_QEBA; }
// The upper half of the split with below64. Where a slot has rows for both, as in slot 91, the
// change of function happens between types 63 and 64.
bool from64(const Context& c) { return typeOf(c) >= GXM_QEBC; }
// Includes type 67, so slot 257 is filled there even though the parameter slots around it use
// from65Not67 and are not.
bool from65(const Context& c) { return typeOf(c) >= GXM_QEBD; }
// No upper bound, so a type above 69 would take over these functions without any change to the
// table. Slot 104 uses it, and flashLess relies on that slot for type 68.
bool from68(const Context& c) { return typeOf(c) >= GXM_QEBF; }
// The mode carries initialization flags beside the access bits, and this is the one condition that
// reads such a flag. Without it the OTP read, write and lock slots are not filled. The OTP version
// in slot 234 asks from68 alone and does not depend on the flag.
bool from68WithOtp(const Context& c) { return from68(c) && (c.mode & GXM_INIT_NVM) != 0; }
// Closed at 67 because from68 takes over in the FIFO slots. Slot 183 has rows for these two ranges
// only, so types below 64 have no selected-FIFO read from this table.
bool from64To67(const Context& c) { return in(c, GXM_QEBC, GXM_QEBE); }
// Slot 264 starts at 65: this range uses one firmware version function and from68 the other. Type
// 64 matches neither.
bool from65To67(const Context& c) { return in(c, GXM_QEBD, GXM_QEBE); }
// Has a hole in the middle: 66 matches, 67 does not, 68 matches again. Type 67 gets the status
// function of slot 255 instead of the parameter functions in slots 253, 254 and 256.
bool from65Not67(const Context& c) { return from65(c) && !is(c, GXM_QEBE); }
// Type 31 has its own image erase and image write, in slots 119 and 122. The general conditions
// for those slots leave it out, so the two sides have to change together.
bool is31(const Context& c) { return is(c, GXM_QOMD); }
// Used by the three write slots 116 to 118 only. The matching exclusions are in
// memoryFlashNot40NotChipset and ioFlashNot40NotChipset.
bool is40(const Context& c) { return is(c, GXM_QOMF); }
// Guards the virtual device slots 200, 201, 206 and 219 and the arbiter slot 193, and supplies
// type 62's own part of the FIFO split.
bool is62(const Context& c) { return is(c, GXM_QEBB); }
// The rows for slots 30, 31 and 40 to 42 use this with GXM_FILL_OR_EMPTY, so the other types are
// dealt with in the same row and need no separate empty one.
bool is67(const Context& c) { return is(c, GXM_QEBE); }
// Names two types and not a range from 54, so slot 260 does not reach type 56 or anything later.
bool is54Or55(const Context& c) { return is(c, GXM_QOXE) || is(c, GXM_QOXF); }
// Joins one early type to the open range from 60; types 32 to 59 fail. Slots 185 and 266 use it.
bool is31OrFrom60(const Context& c) { return is31(c) || from60(c); }
// Type 52 is the only one below 60 that matches. Its chipset neighbours 51 and 53 do not get slot
// 192.
bool is52OrFrom60(const Context& c) { return is(c, GXM_QOXC) || from60(c); }
// Leaves out type 63: 62 matches, 63 does not, 64 and later do. Slot 159 uses it.
bool is62OrFrom64(const Context& c) { return is62(c) || from64(c); }
// Three separate types, 31, 52 and 62. In slots 242 and 244 these use one function and from64
// another, so this half must never reach 64.
bool timesyncBelow64(const Context& c) { return is31(c) || is(c, GXM_QOXC) || is62(c); }
// Built from the two halves on purpose: a type added to timesyncBelow64 gains the shared clock and
// timestamp slots together with the clock rate and system timer ones.
bool timesync(const Context& c) { return timesyncBelow64(c) || from64(c); }
// For time functions that stop fitting at 68. Slot 245 has a second row for from68, whereas slot
// 241 has none, so types from 68 up get no sequence ID function from this table.
bool timesyncTo67(const Context& c) { return timesyncBelow64(c) || from64To67(c); }

}  // namespace

// clang-format off
constexpr GxmFillRow GXM_FILL_TABLE[GXM_FILL_ROWS] = {
    GXM_FILL(0, OxlFuncInitializeAdapter, OxlGxmInitializeAdapter, always),
    GXM_FILL(1, OxlFuncReleaseAdapter, OxlGxmReleaseAdapter, always),
    GXM_FILL(2, OxlFuncStartAdapter, OxlGxmStartAdapter, always),
    GXM_FILL(3, OxlFuncStopAdapter, OxlGxmStopAdapter, always),
    GXM_FILL(4, OxlFuncResetAdapter, OxlGxmResetAdapter, notVfId),
    GXM_FILL(4, OxlFuncResetAdapter, _OxlGxmVfResetAdapter, vfId),
    GXM_FILL(5, OxlFuncResetPhy, OxlGxmResetPhy, always),
    GXM_FILL(6, OxlFuncSetIoMode, _OxlGxmSetIoMode, always),
    GXM_FILL(7, OxlFuncToggleAdapterLed, OxlGxmToggleAdapterLed, always),
    GXM_FILL(13, OxlFuncGetRegisterSetAddress, OxlGxmGetRegisterSetAddress, always),
    GXM_FILL(14, OxlFuncReadMacRegister32, OxlGxmReadMacRegister32, memoryPath),
    GXM_FILL(14, OxlFuncReadMacRegister32, _OxlGenericReadMacRegister32Pci, windowPath),
    GXM_FILL(14, OxlFuncReadMacRegister32, OxlGxmReadMacRegisterIo32, ioPath),
    GXM_FILL(17, OxlFuncWriteMacRegister32, OxlGxmWriteMacRegister32, memoryPath),
    GXM_FILL(17, OxlFuncWriteMacRegister32, _OxlGenericWriteMacRegister32Pci, windowPath),
    GXM_FILL(17, OxlFuncWriteMacRegister32, OxlGxmWriteMacRegisterIo32, ioPath),
    GXM_FILL(20, OxlFuncGetRegisterSetIoAddress, OxlGxmGetRegisterSetIoAddress, always),
    GXM_FILL(21, OxlFuncReadMsixMemory32, _OxlGxmReadMsixMemory32, always),
    GXM_FILL(22, OxlFuncWriteMsixMemory32, _OxlGxmWriteMsixMemory32, always),
    GXM_FILL(23, OxlFuncGetMsixMemorySize, _OxlGxmGetMsixMemorySize, always),
    GXM_FILL(24, OxlFuncGetPhyAddress, OxlGxmGetPhyAddress, always),
    GXM_FILL(25, OxlFuncGetPhyId, OxlGxmGetPhyId, always),
    GXM_FILL(26, OxlFuncReadPhyRegister16, OxlGxmReadPhyRegister16, always),
    GXM_FILL(27, OxlFuncReadPhyRegister16Ex, _OxlGxmReadPhyRegister16Ex, always),
    GXM_FILL(28, OxlFuncWritePhyRegister16, OxlGxmWritePhyRegister16, always),
    GXM_FILL(29, OxlFuncWritePhyRegister16Ex, _OxlGxmWritePhyRegister16Ex, always),
    GXM_FILL_OR_EMPTY(30, OxlFuncReadMphyRegister32, OxlGxmReadMphyRegister32, is67),
    GXM_FILL_OR_EMPTY(31, OxlFuncWriteMphyRegister32, OxlGxmWriteMphyRegister32, is67),
    GXM_FILL(32, OxlFuncExtractPhyPage, _OxlGxmExtractPhyPage, always),
    GXM_FILL(34, OxlFuncReadI2CEeprom8, _OxlGxmReadI2CEeprom8, always),
    GXM_FILL(35, OxlFuncWriteI2CEeprom8, _OxlGxmWriteI2CEeprom8, always),
    GXM_FILL_OR_EMPTY(40, OxlFuncSetMphyGbeMode, _OxlGxmSetMphyGbeMode, is67),
    GXM_FILL_OR_EMPTY(41, OxlFuncSetMphySapisMode, _OxlGxmSetMphySapisMode, is67),
    GXM_FILL_OR_EMPTY(42, OxlFuncSetMphyLoopbackInSapisMode, _OxlGxmSetMphyLoopbackInSapisMode, is67),
    GXM_FILL(43, OxlFuncAllocateTransmitResources, OxlGxmAllocateTransmitResources, always),
    GXM_FILL(45, OxlFuncAllocateReceiveResources, OxlGxmAllocateReceiveResources, always),
    GXM_FILL(46, OxlFuncFreeTransmitResources, OxlGxmFreeTransmitResources, always),
    GXM_FILL(47, OxlFuncFreeReceiveResources, OxlGxmFreeReceiveResources, always),
    GXM_FILL(48, OxlFuncReleaseReceiveResourcesPerQueue, _OxlGxmFreeReceiveResourcesPerQueue, always),
    GXM_FILL(50, OxlFuncDisableRxQueue, _OxlGxmDisableRxQueue, always),
    GXM_FILL(51, OxlFuncSetTransmitUnit, OxlGxmSetTransmitUnit, always),
    GXM_FILL(52, OxlFuncSetReceiveUnit, OxlGxmSetReceiveUnit, always),
    GXM_FILL(53, OxlFuncSetInterrupts, OxlGxmSetInterrupts, always),
    GXM_FILL(54, OxlFuncTransmitDataOnQueue, _OxlGxmTransmitDataOnQueue, always),
    GXM_FILL(55, OxlFuncTransmitDataOnQueueAndConfirm, _OxlGxmTransmitDataOnQueueAndConfirm, always),
    GXM_FILL(56, OxlFuncTransmitDataAndDescOnQueueAndConfirm, _OxlGxmTransmitDataAndDescOnQueueAndConfirm, always),
    GXM_FILL(57, OxlFuncTransmitDescriptorOnQueue, _OxlGxmTransmitDescriptorOnQueue, always),
    GXM_FILL(58, OxlFuncReceiveDataOnQueue, _OxlGxmReceiveDataOnQueue, always),
    GXM_FILL(59, OxlFuncReceiveDataAndDescriptorOnQueue, _OxlGxmReceiveDataAndDescriptorOnQueue, always),
    GXM_FILL(60, OxlFuncGetTransmitResourceCountOnQueue, _OxlGetTransmitResourceCountOnQueue, always),
    GXM_FILL(61, OxlFuncGetReceiveResourceCountOnQueue, _OxlGxmGetReceiveResourceCountOnQueue, always),
    GXM_FILL(62, OxlFuncTransmitDataAndDescriptorOnQueue, _OxlGxmTransmitDataAndDescriptorOnQueue, always),
    GXM_FILL(63, OxlFuncSetRxDescriptorType, _OxlGxmSetRxDescriptorType, always),
    GXM_FILL(64, OxlFuncSetTxDescriptorType, _OxlGxmSetTxDescriptorType, always),
    GXM_FILL(65, OxlFuncGetRxDescriptorType, _OxlGxmGetRxDescriptorType, always),
    GXM_FILL(66, OxlFuncGetTxDescriptorType, _OxlGxmGetTxDescriptorType, always),
    GXM_FILL(67, OxlFuncSetResourceCalculationMethod, _OxlGxmSetResourceCalculationMethod, always),
    GXM_FILL(68, OxlFuncGetSupportedResourceMethods, _OxlGxmGetSupportedResourceMethods, always),
    GXM_FILL(69, OxlFuncResetLink, OxlGxmResetLink, always),
    GXM_FILL(70, OxlFuncGetLinkState, OxlGxmGetLinkState, always),
    GXM_FILL(71, OxlFuncGetLinkSettings, OxlGxmGetLinkSettings, always),
    GXM_FILL(72, OxlFuncGetFlowControlPauseTime, OxlGxmGetFlowControlPauseTime, always),
    GXM_FILL(73, OxlFuncSetFlowControlPauseTime, OxlGxmSetFlowControlPauseTime, always),
    GXM_FILL(74, OxlFuncGetLinkCapabilities, _OxlGxmGetLinkCapabilities, always),
    GXM_FILL(75, OxlFuncHasLinkChanged, OxlGxmHasLinkChanged, always),
    GXM_FILL(76, OxlFuncReadAdapterMacAddress, OxlGxmReadAdapterMacAddress, always),
    GXM_FILL(77, OxlFuncGetEepromSize, OxlGxmGetEepromSize, always),
    GXM_FILL(78, OxlFuncCalculateEepromSizeWord, OxlGxmCalculateEepromSizeWord, from13To20),
    GXM_FILL(78, OxlFuncCalculateEepromSizeWord, _OxlGxmGenericCalculateEepromSizeWord, notFrom13To20),
    GXM_FILL(79, OxlFuncUpdateEepromSizeWord, OxlGxmUpdateEepromSizeWord, from13To20),
    GXM_FILL(79, OxlFuncUpdateEepromSizeWord, _OxlGxmGenericUpdateEepromSizeWord, notFrom13To20),
    GXM_FILL(80, OxlFuncVerifyEepromSizeWord, OxlGxmVerifyEepromSizeWord, from13To20),
    GXM_FILL(80, OxlFuncVerifyEepromSizeWord, _OxlGxmGenericVerifyEepromSizeWord, notFrom13To20),
    GXM_FILL(81, OxlFuncIsEepromSizeWordReadOnly, OxlGxmIsEepromSizeWordReadOnly, always),
    GXM_FILL(82, OxlFuncReadEeprom16, OxlGxmReadEeprom16, always),
    GXM_FILL(84, OxlFuncWriteEeprom16, OxlGxmWriteEeprom16, always),
    GXM_FILL(86, OxlFuncUpdateEepromChecksum, OxlGxmUpdateEepromChecksum, always),
    GXM_FILL(87, OxlFuncValidateEepromChecksum, _OxlGxmValidateEepromChecksum, always),
    GXM_FILL(88, OxlFuncCalculateEepromChecksum, OxlGxmCalculateEepromChecksum, always),
    GXM_FILL(89, OxlFuncEvaluateManageabilityCrcs, _OxlGxmEvaluateManageabilityCrcs, always),
    GXM_FILL(90, OxlFuncGetAsfEepromSupport, _OxlGxmGetAsfEepromSupport, always),
    GXM_FILL(91, OxlFuncWriteEepromImage, OxlGxmWriteEepromImage, below64),
    GXM_FILL(91, OxlFuncWriteEepromImage, _OxlGxpWriteEepromImage, from64),
    GXM_FILL(92, OxlFuncWriteEepromImageKeepConfig, OxlGxmWriteEepromImageKeepConfig, always),
    GXM_FILL(94, OxlFuncWriteEepromImageToBuffer, _OxlGenericWriteEepromImageToBuffer, below64),
    GXM_FILL(94, OxlFuncWriteEepromImageToBuffer, _OxlGxmWriteEepromImageToBuffer, from64),
    GXM_FILL(95, OxlFuncManuallyDetectEeprom, _OxlGxmManuallyDetectEeprom, always),
    GXM_FILL(96, OxlFuncEraseEepromImage, _OxlQomaEraseEepromImage, from13To20),
    GXM_FILL(98, OxlFuncReadPartNumberString, _OxlGxmReadPartNumberString, always),
    GXM_FILL(99, OxlFuncGetFlashAddress, OxlGxmGetFlashAddress, always),
    GXM_FILL(100, OxlFuncGetFlashSize, _OxlGxmGetFlashSize, not69),
    GXM_FILL(101, OxlFuncGetFlashChipId, _OxlGxmGetFlashChipId, not69),
    GXM_FILL(103, OxlFuncGetFlashInfoStructure, _OxlGxmGetFlashInfoStructure, not69),
    GXM_FILL(104, OxlFuncGetFlashProgrammingMode, _OxlQebfGetFlashProgrammingMode, from68),
    GXM_EMPTY(105, OxlFuncIsFlashModuleSupported, flashLess),
    GXM_EMPTY(106, OxlFuncGetFlashModuleSize, flashLess),
    GXM_FILL(108, OxlFuncGetModuleFromComboImage, _OxlQebfGetModuleFromComboImage, from68),
    GXM_FILL(109, OxlFuncReadFlash32, OxlMemReadFlash32, memoryFlashNotChipset),
    GXM_FILL(109, OxlFuncReadFlash32, OxlGxmReadFlashIo32, ioFlashNotChipset),
    GXM_FILL(109, OxlFuncReadFlash32, _OxlWexaReadFlash32, chipsetLan),
    GXM_EMPTY(109, OxlFuncReadFlash32, flashLess),
    GXM_FILL(110, OxlFuncReadFlash16, OxlMemReadFlash16, memoryFlashNotChipset),
    GXM_FILL(110, OxlFuncReadFlash16, OxlGxmReadFlashIo16, ioFlashNotChipset),
    GXM_FILL(110, OxlFuncReadFlash16, _OxlWexaReadFlash16, chipsetLan),
    GXM_EMPTY(110, OxlFuncReadFlash16, flashLess),
    GXM_FILL(111, OxlFuncReadFlash8, OxlMemReadFlash8, memoryFlashNotChipset),
    GXM_FILL(111, OxlFuncReadFlash8, OxlGxmReadFlashIo8, ioFlashNotChipset),
    GXM_FILL(111, OxlFuncReadFlash8, _OxlWexaReadFlash8, chipsetLan),
    GXM_EMPTY(111, OxlFuncReadFlash8, flashLess),
    GXM_EMPTY(113, OxlFuncReadFlashModule, flashLess),
    GXM_FILL(114, OxlFuncFlashWriteEnable, _OxlGxmEnableFlashWrites, notFlashLess),
    GXM_EMPTY(114, OxlFuncFlashWriteEnable, flashLess),
    GXM_FILL(115, OxlFuncFlashWriteDisable, _OxlGxmDisableFlashWrites, notFlashLess),
    GXM_EMPTY(115, OxlFuncFlashWriteDisable, flashLess),
    GXM_FILL(116, OxlFuncWriteFlash32, OxlMemWriteFlash32, memoryFlashNot40NotChipset),
    GXM_FILL(116, OxlFuncWriteFlash32, OxlGxmWriteFlashIo32, ioFlashNot40NotChipset),
    GXM_FILL(116, OxlFuncWriteFlash32, _OxlWexaWriteFlash32, chipsetLan),
    GXM_FILL(116, OxlFuncWriteFlash32, OxlSerialWriteFlash32, is40),
    GXM_EMPTY(116, OxlFuncWriteFlash32, flashLess),
    GXM_FILL(117, OxlFuncWriteFlash16, OxlMemWriteFlash16, memoryFlashNot40NotChipset),
    GXM_FILL(117, OxlFuncWriteFlash16, OxlGxmWriteFlashIo16, ioFlashNot40NotChipset),
    GXM_FILL(117, OxlFuncWriteFlash16, _OxlWexaWriteFlash16, chipsetLan),
    GXM_FILL(117, OxlFuncWriteFlash16, OxlSerialWriteFlash16, is40),
    GXM_EMPTY(117, OxlFuncWriteFlash16, flashLess),
    GXM_FILL(118, OxlFuncWriteFlash8, OxlMemWriteFlash8, memoryFlashNot40NotChipset),
    GXM_FILL(118, OxlFuncWriteFlash8, OxlGxmWriteFlashIo8, ioFlashNot40NotChipset),
    GXM_FILL(118, OxlFuncWriteFlash8, _OxlWexaWriteFlash8, chipsetLan),
    GXM_FILL(118, OxlFuncWriteFlash8, OxlSerialWriteFlash8, is40),
    GXM_EMPTY(118, OxlFuncWriteFlash8, flashLess),
    GXM_FILL(119, OxlFuncEraseFlashImage, OxlGenericEraseFlashImage, parallelFlash),
    GXM_FILL(119, OxlFuncEraseFlashImage, _OxlSerialEraseFlashImage, serialImageErase),
    GXM_FILL(119, OxlFuncEraseFlashImage, _OxlGxmDunmarEraseFlashImage, is31),
    GXM_FILL(119, OxlFuncEraseFlashImage, _OxlWexaEraseFlashImage, chipsetLan),
    GXM_FILL(119, OxlFuncEraseFlashImage, _OxlGxmRegisterSetEraseFlashImage, from60NotFlashLess),
    GXM_EMPTY(119, OxlFuncEraseFlashImage, flashLess),
    GXM_FILL(120, OxlFuncEraseFlashRegion, _OxlGenericEraseFlashRegion, parallelFlash),
    GXM_FILL(120, OxlFuncEraseFlashRegion, _OxlSerialEraseFlashRegion, serialRegionErase),
    GXM_FILL(120, OxlFuncEraseFlashRegion, _OxlWexaEraseFlashRegion, chipsetLan),
    GXM_EMPTY(120, OxlFuncEraseFlashRegion, flashLess),
    GXM_EMPTY(121, OxlFuncUpdateFlashModule, flashLess),
    GXM_FILL(122, OxlFuncWriteFlashImage, OxlGenericWriteFlashImage, not31NotFlashLess),
    GXM_FILL(122, OxlFuncWriteFlashImage, _OxlGxmDunmarWriteFlashImage, is31),
    GXM_EMPTY(122, OxlFuncWriteFlashImage, flashLess),
    GXM_EMPTY(123, OxlFuncWriteFlashRegion, flashLess),
    GXM_EMPTY(124, OxlFuncWriteSharedFlashImage, flashLess),
    GXM_FILL(129, OxlFuncVerifyFlash, _OxlVerifyFlash, notFlashLess),
    GXM_EMPTY(129, OxlFuncVerifyFlash, flashLess),
    GXM_FILL(130, OxlFuncGetFlashVerifyStartOffset, _OxlGxmGetFlashVerifyStartOffset, always),
    GXM_FILL(134, OxlFuncGetAdapterStatistics, OxlGxmGetAdapterStatistics, always),
    GXM_FILL(135, OxlFuncClearAdapterStatistics, OxlGxmClearAdapterStatistics, always),
    GXM_FILL(136, OxlFuncUpdateTxRxStatistics, OxlGxmUpdateTxRxStatistics, always),
    GXM_FILL(137, OxlFuncGetHwStatFailures, _OxlGxmGetHwStatFailures, always),
    GXM_FILL(141, OxlFuncGetLanPort, _OxlGxmGetLanPort, always),
    GXM_FILL(142, OxlFuncGetMediaType, _OxlGxmGetMediaType, always),
    GXM_FILL(144, OxlFuncGetSfpType, _OxlGxmGetSfpType, always),
    GXM_FILL(145, OxlFuncGetRxControlStructure, OxlGxmGetRxControlStructure, always),
    GXM_FILL(146, OxlFuncGetRxControlStructureForQueue, _OxlGxmGetRxControlStructureForQueue, always),
    GXM_FILL(147, OxlFuncGetTxControlStructure, OxlGxmGetTxControlStructure, always),
    GXM_FILL(148, OxlFuncGetTxControlStructureForQueue, _OxlGxmGetTxControlStructureForQueue, always),
    GXM_FILL(149, OxlFuncGetCurrentTxHwBuffer, _OxlGxmGetCurrentTxHwBuffer, always),
    GXM_FILL(150, OxlFuncGetCurrentRxHwBuffer, _OxlGxmGetCurrentRxHwBuffer, always),
    GXM_FILL(151, OxlFuncGiveCurrentRxResourceBackToHw, _OxlGxmGiveCurrentRxResourceBackToHw, always),
    GXM_FILL(152, OxlFuncSetCurrentTxQueue, _OxlGxmSetCurrentTxQueue, always),
    GXM_FILL(153, OxlFuncSetCurrentRxQueue, _OxlGxmSetCurrentRxQueue, always),
    GXM_FILL(155, OxlFuncGetCurrentTxQueue, _OxlGxmGetCurrentTxQueue, always),
    GXM_FILL(156, OxlFuncGetCurrentRxQueue, _OxlGxmGetCurrentRxQueue, always),
    GXM_FILL(157, OxlFuncGetTxQueueCount, _OxlGxmGetTxQueueCount, always),
    GXM_FILL(158, OxlFuncGetRxQueueCount, _OxlGxmGetRxQueueCount, always),
    GXM_FILL(159, OxlFuncGetFilterCount, _OxlGxmGetFilterCount, is62OrFrom64),
    GXM_FILL(160, OxlFuncIsQueueEnabled, _OxlGxmIsQueueEnabled, always),
    GXM_FILL(161, OxlFuncGetTxResourceAllocation, _OxlGxmGetTxResourceAllocationAmount, always),
    GXM_FILL(162, OxlFuncGetRxResourceAllocation, _OxlGxmGetRxResourceAllocationAmount, always),
    GXM_FILL(163, OxlFuncBlinkAdapterLed, _OxlGxmBlinkAdapterLed, always),
    GXM_FILL(164, OxlFuncBlinkAdapterLeds, _OxlQebdBlinkAdapterLeds, from65),
    GXM_FILL(165, OxlFuncLoadPackets, _OxlGxmLoadPackets, always),
    GXM_FILL(167, OxlFuncTransmitPackets, _OxlGxmTransmitPackets, always),
    GXM_FILL(169, OxlFuncSetRarEntry, _OxlGxmSetRarEntry, always),
    GXM_FILL(170, OxlFuncGetRarEntry, _OxlGxmGetRarEntry, always),
    GXM_FILL(174, OxlFuncInitializeAdapterFunctions, _OxlGxmInitAdapterFunctions, always),
    GXM_FILL(176, OxlFuncSetPhyAddress, _OxlGxmSetPhyAddress, always),
    GXM_FILL(179, OxlFuncGetFifoSize, OxlGxmGetFifoSize, below64Not62),
    GXM_FILL(179, OxlFuncGetFifoSize, _OxlFennikGetFifoSize, is62),
    GXM_FILL(179, OxlFuncGetFifoSize, _OxlQebcGetFifoSize, from64To67),
    GXM_FILL(179, OxlFuncGetFifoSize, _OxlQebfGetFifoSize, from68),
    GXM_FILL(180, OxlFuncCalculateMaxPacketSize, _OxlGxmCalculateMaxPacketSize, always),
    GXM_FILL(181, OxlFuncReadFifo32, _OxlGxmReadFifo32, below64Not62),
    GXM_FILL(181, OxlFuncReadFifo32, _OxlFennikReadFifo32, is62),
    GXM_FILL(181, OxlFuncReadFifo32, _OxlQebcReadFifo32, from64To67),
    GXM_FILL(181, OxlFuncReadFifo32, _OxlQebfReadFifo32, from68),
    GXM_FILL(182, OxlFuncWriteFifo32, _OxlGxmWriteFifo32, below64Not62),
    GXM_FILL(182, OxlFuncWriteFifo32, _OxlFennikWriteFifo32, is62),
    GXM_FILL(182, OxlFuncWriteFifo32, _OxlQebcWriteFifo32, from64To67),
    GXM_FILL(182, OxlFuncWriteFifo32, _OxlQebfWriteFifo32, from68),
    GXM_FILL(183, OxlFuncReadSelectedFifo32, _OxlQebcReadSelectedFifo32, from64To67),
    GXM_FILL(183, OxlFuncReadSelectedFifo32, _OxlQebfReadSelectedFifo32, from68),
    GXM_FILL(184, OxlFuncGetFifoRange, _OxlGxmGetFifoRange, below64Not62),
    GXM_FILL(184, OxlFuncGetFifoRange, _OxlFennikGetFifoRange, is62),
    GXM_FILL(184, OxlFuncGetFifoRange, _OxlQebcGetFifoRange, from64To67),
    GXM_FILL(184, OxlFuncGetFifoRange, _OxlQebfGetFifoRange, from68),
    GXM_FILL(185, OxlFuncGetMsiXCapabilities, _OxlGenericGetMsiXCapabilities, is31OrFrom60),
    GXM_FILL(186, OxlFuncGetMsiCapabilities, _OxlGenericGetMsiCapabilities, from20),
    GXM_FILL(187, OxlFuncGetUltData, _OxlGxmGetUltData, always),
    GXM_FILL(188, OxlFuncInitializeOffloadCapabilities, _OxlGxmInitializeOffloadCapabilities, always),
    GXM_FILL(189, OxlFuncSetOffloadMode, _OxlGxmSetOffloadMode, always),
    GXM_FILL(190, OxlFuncIsVlanIdEnabled, _OxlGxmIsVlanIdEnabled, always),
    GXM_FILL(191, OxlFuncSetupVlanFiltering, _OxlGxmSetupVlanFiltering, always),
    GXM_FILL(192, OxlFuncSetHwMacAddressPacketClassification, _OxlGxmSetHwMacAddressPacketClassification, is52OrFrom60),
    GXM_FILL(193, OxlFuncSetHwDceArbiterConfiguration, _OxlGxmSetHwDceArbiterConfiguration, is62),
    GXM_FILL(194, OxlFuncGetAdapterMsiXInterruptMask, _OxlGxmGetAdapterMsiXInterruptMask, always),
    GXM_FILL(195, OxlFuncGetNumberOfRarEntries, _OxlGxmGetNumberOfRarEntries, always),
    GXM_FILL(196, OxlFuncIsLinkSecCapable, _OxlGxmIsLinkSecCapable, always),
    GXM_FILL(197, OxlFuncGetIpSecMaxSaCount, _OxlGxmGetIpSecMaxSaCount, always),
    GXM_FILL(199, OxlFuncGetUsedSaCount, _OxlGxmGetUsedSaCount, always),
    GXM_FILL(200, OxlFuncEnableVirtualDevices, _OxlGxmEnableVirtualDevices, is62),
    GXM_FILL(201, OxlFuncScanForEnabledVirtualDevices, _OxlGxmScanForEnabledVirtualDevices, is62),
    GXM_FILL(202, OxlFuncSendVirtualMail, _OxlGxmSendPhysicalFunctionMail, always),
    GXM_FILL(203, OxlFuncRcvVirtualMail, _OxlGxmRcvPhysicalFunctionMail, always),
    GXM_FILL(204, OxlFuncGetAdapterFamily, _OxlGxmGetAdapterFamily, always),
    GXM_FILL(205, OxlFuncSetStoreBadPacket, _OxlGxmSetStoreBadPacket, always),
    GXM_FILL(206, OxlFuncGetVfDeviceCount, _OxlGxmGetVfDeviceCount, is62),
    GXM_FILL(207, OxlFuncSetLineLoopback, _OxlGxmSetLineLoopback, always),
    GXM_FILL(208, OxlFuncEnableEth2FilterRx, _OxlGxmEnableEth2FilterRx, always),
    GXM_FILL(209, OxlFuncUpdatePacketContextInfo, _OxlGxmUpdatePacketContextInfo, always),
    GXM_FILL(210, OxlFuncGetDescriptorCacheSize, _OxlGxmGetDescriptorCacheSize, from60),
    GXM_FILL(211, OxlFuncGetDescriptorCacheRange, _OxlGxmGetDescriptorCacheRange, from60),
    GXM_FILL(212, OxlFuncReadDescriptorCache32, _OxlGxmReadDescriptorCache32, from60),
    GXM_FILL(213, OxlFuncGetTransmitDescriptorCountOnQueue, _OxlGxmGetTransmitDescriptorCountOnQueue, always),
    GXM_FILL(214, OxlFuncGetNoOfVmdqPoolsSupported, _OxlGxmGetNoOfVmdqPoolsSupported, from52),
    GXM_FILL(215, OxlFuncCheckValidTimeStamp, _OxlGxmCheckValidTimeStamp, timesync),
    GXM_FILL(216, OxlFuncSetPromiscuousMode, _OxlGxmSetPromiscuousMode, always),
    GXM_FILL(217, OxlFuncSetMacAddress, _OxlGxmSetMacAddress, always),
    GXM_FILL(219, OxlFuncGetNumOfSupportedVfs, _OxlGxmGetNumOfSupportedVfs, is62),
    GXM_FILL(220, OxlFuncGetRssHwSpecs, _OxlGxmGetRssHwSpecs, from64),
    GXM_FILL(222, OxlFuncGetQueueFromRDTable, _OxlGxmGetQueueFromRDTable, from64),
    GXM_FILL(223, OxlFuncCheckMacAdrForQueue, _OxlGxmCheckMacAdrForQueue, always),
    GXM_FILL(224, OxlFuncGetLinkMode, _OxlGxmGetLinkMode, always),
    GXM_FILL(225, OxlFuncSetLinkMode, _OxlGxmSetLinkMode, always),
    GXM_FILL(226, OxlFuncGetSupportedLinkModes, _OxlGxmGetSupportedLinkMode, always),
    GXM_FILL(229, OxlFuncReadMacAddressFromEeprom, _OxlGxmReadMacAddressFromEeprom, below64),
    GXM_FILL(229, OxlFuncReadMacAddressFromEeprom, _OxlQebcReadMacAddressFromEeprom, from64),
    GXM_FILL(230, OxlFuncWriteMacAddressToEeprom, _OxlGxmWriteMacAddressToEeprom, below64),
    GXM_FILL(230, OxlFuncWriteMacAddressToEeprom, _OxlQebcWriteMacAddressToEeprom, from64),
    GXM_FILL(233, OxlFuncGetEepromVersion, _OxlGxmGetEepromVersion, eepromVersionTypes),
    GXM_FILL_OR_EMPTY(234, OxlFuncGetOtpVersion, _OxlGxmGetOtpVersion, from68),
    GXM_FILL(236, OxlFuncTimesyncGetSystemTime, _OxlGxmTimesyncGetSystemTime, timesync),
    GXM_FILL(237, OxlFuncTimesyncGetTxPacketTimestamp, _OxlGxmTimesyncGetTxPacketTimestamp, timesync),
    GXM_FILL(238, OxlFuncTimesyncGetRxPacketTimestamp, _OxlGxmTimesyncGetRxPacketTimestamp, timesync),
    GXM_FILL(239, OxlFuncTimesyncClearTxPacketTimestamp, _OxlGxmTimesyncClearTxPacketTimestamp, timesync),
    GXM_FILL(240, OxlFuncTimesyncClearRxPacketTimestamp, _OxlGxmTimesyncClearRxPacketTimestamp, timesync),
    GXM_FILL(241, OxlFuncTimesyncGetRxSequenceId, _OxlGxmTimesyncGetRxSequenceId, timesyncTo67),
    GXM_FILL(242, OxlFuncTimesyncAdjustForClockRateError, _OxlGxmTimesyncAdjustForClockRateError, timesyncBelow64),
    GXM_FILL(242, OxlFuncTimesyncAdjustForClockRateError, _OxlQebcTimesyncAdjustForClockRateError, from64),
    GXM_FILL(243, OxlFuncTimesyncUpdateTargetTimeClock, _OxlGxmUpdateTargetTimeClock, timesync),
    GXM_FILL(244, OxlFuncTimesyncSetupSystemTimer, _OxlGxmTimesyncSetupSystemTimer, timesyncBelow64),
    GXM_FILL(244, OxlFuncTimesyncSetupSystemTimer, _OxlQebcTimesyncSetupSystemTimer, from64),
    GXM_FILL(245, OxlFuncTimesyncWriteTimeAdjustment, _OxlGxmTimesyncWriteTimeAdjustment, timesyncTo67),
    GXM_FILL(245, OxlFuncTimesyncWriteTimeAdjustment, _OxlQebfTimesyncWriteTimeAdjustment, from68),
    GXM_FILL(246, OxlFuncSetWakeUpFilters, _OxlGxmSetWakeUpFilters, from64),
    GXM_FILL(247, OxlFuncClearWakeUpStatus, _OxlGxmClearWakeUpStatus, from64),
    GXM_FILL(248, OxlFuncGetWakeUpStatus, _OxlGxmGetWakeUpStatus, from64),
    GXM_FILL(252, OxlFuncIsPciCsrSupported, _OxlGxmIsPciCsrSupported, windowPath),
    GXM_FILL(253, OxlFuncSetEeeParameter, _OxlGxmSetEeeParameter, from65Not67),
    GXM_FILL(254, OxlFuncGetEeeParameter, _OxlGxmGetEeeParameter, from65Not67),
    GXM_FILL(255, OxlFuncGetEeeStatus, _OxlGxmGetEeeStatus, is67),
    GXM_FILL(256, OxlFuncSetEeeParametersDefaults, _OxlGxmSetEeeParametersDefaults, from65Not67),
    GXM_FILL(257, OxlFuncSetEeeSupport, _OxlGxmSetEeeSupport, from65),
    GXM_FILL(258, OxlFuncConfigureK1, _OxlGxmConfigureK1, from54),
    GXM_FILL(259, _OxlFuncConfigureEcc, _OxlDorvanConfigureEcc, from55),
    GXM_FILL(260, OxlFuncConfigureJumboFrames, _OxlDorvan2ConfigureJumboFrames, is54Or55),
    GXM_FILL(261, OxlFuncCheckOverheating, _OxlQebdCheckOverheating, from65),
    GXM_FILL(262, OxlFuncGetOverheatingMitigation, _OxlQebdGetOverheatingMitigation, from65),
    GXM_FILL(263, OxlFuncLoadFirmware, _OxlQebgLoadFirmware, from68),
    GXM_FILL(264, OxlFuncGetFirmwareVersion, _OxlQebdGetFirmwareVersion, from65To67),
    GXM_FILL(264, OxlFuncGetFirmwareVersion, _OxlQebfGetFirmwareVersion, from68),
    GXM_FILL(265, OxlFuncGetFirmwareStatus, _OxlQebfGetFirmwareStatus, from68),
    GXM_FILL(266, OxlFuncCheckIfPhyResetIsBlocked, _OxlGxmCheckIfPhyResetIsBlocked, is31OrFrom60),
    GXM_FILL(267, OxlFuncInitializeOtp, _OxlQebfInitializeOtp, from68WithOtp),
    GXM_FILL(268, OxlFuncIsOtpAvailable, _OxlQebfIsOtpAvailable, from68WithOtp),
    GXM_FILL(269, OxlFuncGetOtpSize, _OxlGetOtpSize, from68WithOtp),
    GXM_FILL(270, OxlFuncReadOtp, _OxlReadOtp, from68WithOtp),
    GXM_FILL(271, OxlFuncWriteOtp, _OxlWriteOtp, from68WithOtp),
    GXM_FILL(272, OxlFuncWriteOtpToShadowRam, _OxlQebfWriteOtpToShadowRam, flashLess),
    GXM_FILL(273, OxlFuncReadOtp32, _OxlQebfReadOtp32, from68WithOtp),
    GXM_FILL(274, OxlFuncWriteOtp32, _OxlQebfWriteOtp32, from68WithOtp),
    GXM_FILL(275, OxlFuncGetOtpLockBit, _OxlQebfGetOtpLockBit, from68WithOtp),
    GXM_FILL(276, OxlFuncSetOtpLockBit, _OxlQebfSetOtpLockBit, from68WithOtp),
    GXM_FILL(277, OxlFuncGetOtpProtectionStatus, _OxlQebfGetOtpProtectionStatus, from68WithOtp),
    GXM_FILL(278, OxlFuncGetAvailableOtpSize, _OxlGetAvailableOtpSize, from68WithOtp),
    GXM_FILL(279, OxlFuncReadThermalData, _OxlQebdReadThermalData, from65),
};

// These slots are listed as empty for every type. Register access is filled at 32 bits only, in
// slots 14 and 17, and the 16-bit and 8-bit slots stand here. A new row needs GXM_FILL_EMPTY_ROWS
// raised with it, since an array with too many rows does not compile.
constexpr GxmFillRow GXM_FILL_EMPTY_TABLE[GXM_FILL_EMPTY_ROWS] = {
    GXM_EMPTY(15, OxlFuncReadMacRegister16, always),
    GXM_EMPTY(16, OxlFuncReadMacRegister8, always),
    GXM_EMPTY(18, OxlFuncWriteMacRegister16, always),
    GXM_EMPTY(19, OxlFuncWriteMacRegister8, always),
    GXM_EMPTY(102, OxlFuncGetFlashChipIdString, always),
    GXM_EMPTY(125, OxlFuncGetFlashWritePercentage, always),
};

// Slot numbers here count in a table of their own. 18 and 19 also occur in the empty table for
// register writes, but they mean other slots there; the separate row type keeps the two numberings
// apart.
constexpr GxmPrivateFillRow GXM_PRIVATE_FILL_TABLE[GXM_PRIVATE_FILL_ROWS] = {
    GXM_PRIVATE_FILL(18, _OxlFuncReadETrackId, _OxlGxmReadETrackId, always),
    GXM_PRIVATE_FILL(19, _OxlFuncWriteETrackId, _OxlGxmWriteETrackId, always),
};
// clang-format on

static_assert(gxmFillSlotsMatch(GXM_FILL_TABLE));
// Each table needs its own check, because the function sees one array at a time. The check runs
// while compiling, which is why the tables are constexpr.
static_assert(gxmFillSlotsMatch(GXM_FILL_EMPTY_TABLE));
// The same check for the private numbering. A row whose slot is rejected stops the build and never
// reaches an adapter.
static_assert(gxmFillSlotsMatch(GXM_PRIVATE_FILL_TABLE));
