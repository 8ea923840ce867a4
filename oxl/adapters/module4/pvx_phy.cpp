// Module 4's PHY: clause-45 and clause-22 access through the MDIO command
// register, identification from the EEPROM's SW section, the PHY
// firmware's start and heartbeat, and the resets of each PHY type.
#include <iterator>

#include "oxl/adapters/module4/pvx_i.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

// With the 1 us delay between reads, a PHY that does not answer is given up after a little over a
// millisecond.
constexpr UINT32 kMdioPolls = 1000;
// Clause-22 accesses sleep this long instead of polling the done bit, so a silent PHY shows up
// there as odd data rather than as a timeout.
constexpr UINT32 kClause22WaitMs = 3;
// The command word's address field is 5 bits and its device field 5 more;
// a larger value would spill into the operation bits. A clause-22 register
// shares the device field, a clause-45 one has the low 16 bits.
constexpr UINT32 kLastPhyAddress = 31;
// Ten bits, the width of the device and address fields together, because callers pass port * 32 +
// device as the page: port 2 with device 3 is page 67.
constexpr UINT32 kLastPage = 0x3FF;
constexpr OXL_REGISTER kLastClause22Register = 31;
constexpr OXL_REGISTER kLastClause45Register = 0xFFFF;

void entering(UINT32 mask, const char* name) { OxlMaskedDebugPrint(mask, "Entering Function %s.\n", name); }

UINT32 port(OXL_ADAPTER_HANDLE handle) { return _OxlPvxHw(handle)->lan_id; }
UINT32 phyAddress(OXL_ADAPTER_HANDLE handle) { return _OxlPvxHw(handle)->phy.addr; }

// The part shared by the address frame and the data frame of one clause-45 access. The pieces are
// ORed together, so an oversized one would corrupt its neighbour; both callers run checkFrame
// first.
UINT32 clause45Word(OXL_ADAPTER_HANDLE handle, UINT32 page) {
  return phyAddress(handle) << PVX_MDIO_ADDRESS_SHIFT | page << PVX_MDIO_DEVICE_SHIFT | PVX_MDIO_FIXED;
}

// Starts an operation and returns at once. The caller has to let it finish before writing the next
// word or reading data back: clause-45 code polls for done, clause-22 code sleeps.
void writeMdio(OXL_ADAPTER_HANDLE handle, UINT32 word) {
  _OxlPvxWriteIndexedMacRegister32(handle, PVX_IDX_MDIO_COMMAND, word);
}

// 0 when the PHY's address, the page and the register fit their fields of
// the command word.
OXL_STATUS checkFrame(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, OXL_REGISTER lastRegister) {
  // The address comes from the EEPROM and not from the caller, hence the bad-image code here and
  // the bad-parameter code for the page and register.
  if (phyAddress(handle) > kLastPhyAddress) return OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  return page > kLastPage || reg > lastRegister ? OXL_BAD_PARAMETER : OXL_SUCCESS;
}

// Picks between the two sets of values in _OxlPvxInit10gbPhyFw; a type not named here, such as
// pvx_phy_type_selka, gets the second set.
bool tenGigFirmwareType(UINT32 type) { return type == pvx_phy_type_morvo || type == pvx_phy_type_sfp_d; }

// Writes to the port's MMD 1, or MMD 3 where a step names it.
struct FirmwareStep {
  UINT8 device;
  UINT16 reg;
  UINT16 value;
};

// Writes the steps in table order and adds the port's offset to each device, so device 3 on port 1
// becomes page 35. Write results are not collected: both callers judge the outcome by the
// firmware's heartbeat.
void writeSteps(OXL_ADAPTER_HANDLE handle, const FirmwareStep* steps, size_t count) {
  for (size_t i = 0; i < count; ++i)
    _OxlPvxWritePhyRegisterClause45(handle, port(handle) * 32 + steps[i].device, steps[i].reg, steps[i].value);
}

// The value starts at 0, so a read that stores nothing returns 0.
UINT16 read22(OXL_ADAPTER_HANDLE handle, UINT32 reg) {
  UINT16 value = 0;
  OxlReadPhyRegister16(handle, reg, &value);
  return value;
}

// A clause-22 write between a read before and a read after.
void readWriteRead(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT16 value) {
  read22(handle, reg);
  OxlWritePhyRegister16(handle, reg, value);
  read22(handle, reg);
}

}  // namespace

// ---- Access

OXL_STATUS _OxlPvxCheckPhyInterruptStatus(OXL_ADAPTER_HANDLE handle) {
  UINT32 status = 0;
  for (UINT32 i = 0; i < kMdioPolls; ++i) {
    status = _OxlPvxReadIndexed(handle, PVX_IDX_MDIO_STATUS);
    if ((status & PVX_MDIO_DONE) != 0) break;
    OxlDelayMicroseconds(1);
  }
  // Acknowledged after a timeout as well as after success, so that the next operation's poll waits
  // for its own completion and does not find this one's.
  _OxlPvxWriteIndexedMacRegister32(handle, PVX_IDX_MDIO_STATUS, PVX_MDIO_DONE);
  // Only the done bit ends the operation; other status bits say nothing of it.
  if ((status & PVX_MDIO_DONE) != 0) return OXL_SUCCESS;
  OxlMaskedDebugPrint(0x180, "PHY Not Responding, interrupt Status = 0x%X.\n", status);
  return OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

// Clause 45 takes two frames: the first hands the PHY the register number, the second fetches the
// data. Each must complete before the next step, and a failure at either one returns with the
// caller's value untouched.
OXL_STATUS _OxlPvxReadPhyRegisterClause45(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  if (OXL_STATUS status = checkFrame(handle, page, reg, kLastClause45Register); status != OXL_SUCCESS) return status;
  const UINT32 base = clause45Word(handle, page);
  writeMdio(handle, base | reg);
  if (OXL_STATUS status = _OxlPvxCheckPhyInterruptStatus(handle); status != OXL_SUCCESS) return status;
  // This frame carries no register number; the PHY uses the one latched by the address frame just
  // before, so no other MDIO access may come between the two.
  writeMdio(handle, base | PVX_MDIO_OP_READ45);
  // The data is valid once the read frame is done; it then replaces the command in the low 16 bits
  // of the same register.
  if (OXL_STATUS status = _OxlPvxCheckPhyInterruptStatus(handle); status != OXL_SUCCESS) return status;
  *value = static_cast<UINT16>(_OxlPvxReadIndexed(handle, PVX_IDX_MDIO_COMMAND));
  OxlMaskedDebugPrint(OXL_DEBUG_PHY_READ, "_OxlPvxReadPhyRegisterClause45 returned value %d.\n", *value);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxWritePhyRegisterClause45(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16 value) {
  if (OXL_STATUS status = checkFrame(handle, page, reg, kLastClause45Register); status != OXL_SUCCESS) return status;
  const UINT32 base = clause45Word(handle, page);
  writeMdio(handle, base | reg);
  if (OXL_STATUS status = _OxlPvxCheckPhyInterruptStatus(handle); status != OXL_SUCCESS) return status;
  // The value takes the low 16 bits that held the register number in the address frame, which is
  // why the two cannot be sent as one word.
  writeMdio(handle, base | PVX_MDIO_OP_WRITE | value);
  return _OxlPvxCheckPhyInterruptStatus(handle);
}

OXL_STATUS _OxlPvxReadPhyRegisterClause22(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  if (OXL_STATUS status = checkFrame(handle, 0, reg, kLastClause22Register); status != OXL_SUCCESS) return status;
  // A single frame does it all: with no address phase, the register number sits in the device
  // field. That field is 5 bits wide, so register 31 passes checkFrame and 32 is refused.
  writeMdio(handle, phyAddress(handle) << PVX_MDIO_ADDRESS_SHIFT | reg << PVX_MDIO_DEVICE_SHIFT |
                        PVX_MDIO_CLAUSE22 | PVX_MDIO_OP_READ22 | PVX_MDIO_FIXED);
  OxlDelayMilliseconds(kClause22WaitMs);
  *value = static_cast<UINT16>(_OxlPvxReadIndexed(handle, PVX_IDX_MDIO_COMMAND));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxWritePhyRegisterClause22(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value) {
  if (OXL_STATUS status = checkFrame(handle, 0, reg, kLastClause22Register); status != OXL_SUCCESS) return status;
  writeMdio(handle, phyAddress(handle) << PVX_MDIO_ADDRESS_SHIFT | reg << PVX_MDIO_DEVICE_SHIFT |
                        PVX_MDIO_CLAUSE22 | PVX_MDIO_OP_WRITE | PVX_MDIO_FIXED | value);
  // Nothing confirms the write; success means that the frame was issued and its time has passed.
  OxlDelayMilliseconds(kClause22WaitMs);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxReadPhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // Identification has to come before the access, since it supplies both the address in the frame
  // and the choice between clause 22 and clause 45.
  if (_OxlPvxHw(handle)->phy.type == pvx_phy_none) _OxlPvxIdentifyPhy(handle);
  if (_OxlPvxHw(handle)->phy.clause22) return _OxlPvxReadPhyRegisterClause22(handle, reg, value);
  // Page 1 is device 1 with no port offset. Code that needs another device, or another port's
  // block, passes its own page through the clause-45 or Ex functions.
  return _OxlPvxReadPhyRegisterClause45(handle, 1, reg, value);
}

OXL_STATUS _OxlPvxWritePhyRegister16(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT16 value) {
  if (_OxlPvxHw(handle)->phy.type == pvx_phy_none) _OxlPvxIdentifyPhy(handle);
  if (_OxlPvxHw(handle)->phy.clause22) return _OxlPvxWritePhyRegisterClause22(handle, reg, value);
  return _OxlPvxWritePhyRegisterClause45(handle, 1, reg, value);
}

OXL_STATUS _OxlPvxReadPhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  if (_OxlPvxHw(handle)->phy.type == pvx_phy_none) {
    // A failed identification ends the read here, before the clause is chosen or any frame is
    // sent.
    if (OXL_STATUS status = _OxlPvxIdentifyPhy(handle); status != OXL_SUCCESS) return status;
  }
  // A clause-22 frame has no room for a page, so the page is dropped for these PHYs and just the
  // register counts.
  if (_OxlPvxHw(handle)->phy.clause22) return _OxlPvxReadPhyRegisterClause22(handle, reg, value);
  return _OxlPvxReadPhyRegisterClause45(handle, page, reg, value);
}

OXL_STATUS _OxlPvxWritePhyRegister16Ex(OXL_ADAPTER_HANDLE handle, UINT32 page, OXL_REGISTER reg, UINT16 value) {
  if (_OxlPvxHw(handle)->phy.type == pvx_phy_none) _OxlPvxIdentifyPhy(handle);
  if (_OxlPvxHw(handle)->phy.clause22) return _OxlPvxWritePhyRegisterClause22(handle, reg, value);
  return _OxlPvxWritePhyRegisterClause45(handle, page, reg, value);
}

// ---- Identity

UINT32 _OxlPvxGetPhyAddress(OXL_ADAPTER_HANDLE handle) { return phyAddress(handle); }

// Reads the PHY's type and address from the EEPROM and keeps them in the hardware structure. Two
// ports share a word, the even port in its high byte: if port 0 and 1's type word is 0x0502, port
// 0 has type 5 and port 1 type 2. Ports 2 and 3 use the word after it.
OXL_STATUS _OxlPvxIdentifyPhy(OXL_ADAPTER_HANDLE handle) {
  entering(PVX_DEBUG_PHY_IDENTIFY, __func__);
  pvx_phy_info& phy = _OxlPvxHw(handle)->phy;
  // A type other than pvx_phy_none marks the identity as already read, which makes the call cheap
  // enough to precede each register access.
  if (phy.type != pvx_phy_none) {
    OxlMaskedDebugPrint(PVX_DEBUG_PHY_IDENTIFY, "_OxlPvxIdentifyPhy: Phy identified as PHY TYPE %d.\n", phy.type);
    OxlMaskedDebugPrint(PVX_DEBUG_PHY_IDENTIFY, "_OxlPvxIdentifyPhy: Phy address set to %d.\n", phy.addr);
    return OXL_SUCCESS;
  }
  const UINT32 sw = _OxlPvxGetEepromSectionStartOffset(handle, PVX_SECTION_SW);
  UINT32 typeWord = sw;
  UINT32 addressWord = sw;
  bool high = false;
  switch (port(handle)) {
    case 0:
    case 1:
      typeWord = sw + PVX_SW_PHY_TYPE_WORD;
      addressWord = sw + PVX_SW_PHY_ADDRESS_WORD;
      high = port(handle) == 0;
      break;
    case 2:
    case 3:
      typeWord = sw + PVX_SW_PHY_TYPE_WORD + 1;
      addressWord = sw + PVX_SW_PHY_ADDRESS_WORD + 1;
      high = port(handle) == 2;
      break;
    default:
      break;
  }
  auto pick = [high](UINT16 word) { return static_cast<UINT8>(high ? word >> 8 : word); };
  UINT16 word = 0;
  if (OxlReadEeprom16(handle, typeWord, &word) == OXL_SUCCESS) {
    const UINT32 type = pick(word);
    // Both flags are worked out from the raw byte, before the line below turns values past
    // pvx_phy_unknown into pvx_phy_unknown.
    phy.loopback_supported = type == pvx_phy_type_morvo || type >= pvx_phy_type_sfp_d ? TRUE : FALSE;
    phy.clause22 = type == pvx_phy_type_1g || type == pvx_phy_type_tiral_1g ? TRUE : FALSE;
    phy.type = static_cast<pvx_eep_phy_type>(type > pvx_phy_unknown ? pvx_phy_unknown : type);
  }
  // The address is read even if the type was not, and the result returned is the address's. A
  // failed type read leaves pvx_phy_none in place, so the next access identifies the PHY again.
  OXL_STATUS status = OxlReadEeprom16(handle, addressWord, &word);
  if (status == OXL_SUCCESS) phy.addr = pick(word);
  OxlMaskedDebugPrint(PVX_DEBUG_PHY_IDENTIFY, "_OxlPvxIdentifyPhy: Phy identified as PHY TYPE %d.\n", phy.type);
  OxlMaskedDebugPrint(PVX_DEBUG_PHY_IDENTIFY, "_OxlPvxIdentifyPhy: Phy address set to %d.\n", phy.addr);
  // Kept as the EEPROM gives it, so every access refuses it.
  if (status == OXL_SUCCESS && phy.addr > kLastPhyAddress) {
    OxlMaskedDebugPrint(PVX_DEBUG_PHY_IDENTIFY, "_OxlPvxIdentifyPhy: Phy address %d is out of range.\n", phy.addr);
    status = OxlCode(OXL_CODE_EEPROM_BAD_IMAGE);
  }
  return status;
}

OXL_STATUS _OxlPvxGetPhyId(OXL_ADAPTER_HANDLE handle, UINT32* id) {
  if (!OXL_IS_HANDLE_VALID(handle) || id == nullptr) return OXL_BAD_PARAMETER;
  entering(PVX_DEBUG_PHY_IDENTIFY, __func__);
  _OxlPvxIdentifyPhy(handle);
  pvx_phy_info& phy = _OxlPvxHw(handle)->phy;
  // An id of 0 means not read yet. The range test relies on the order of the enum; types outside
  // it touch no register and report the stored id with success.
  if (phy.id == 0 && phy.type >= pvx_phy_type_morvo && phy.type <= pvx_phy_type_holvi_kr) {
    // A failed read leaves the id unknown, to be read again next time.
    UINT16 high = 0;
    UINT16 low = 0;
    if (OXL_STATUS status = OxlReadPhyRegister16(handle, 2, &high); status != OXL_SUCCESS) return status;
    if (OXL_STATUS status = OxlReadPhyRegister16(handle, 3, &low); status != OXL_SUCCESS) return status;
    // Registers 2 and 3 are the standard identifier pair, and the low four bits of the second are
    // the revision. Reading 0x1234 and 0x5678 gives id 0x12345670 and revision 8.
    phy.id = static_cast<UINT32>(high) << 16 | (low & 0xFFF0u);
    phy.revision = low & 0xFu;
  }
  *id = phy.id;
  return OXL_SUCCESS;
}

// ---- Firmware and resets

BOOLEAN _OxlPvxCheckPhyFwHeartbeat(OXL_ADAPTER_HANDLE handle) {
  // Running firmware keeps changing this register, so two reads 10 ms apart that differ prove it
  // alive. If both reads fail, both values stay 0 and the answer is FALSE.
  const UINT32 page = port(handle) * 32 + 3;
  UINT16 first = 0;
  UINT16 second = 0;
  _OxlPvxReadPhyRegisterClause45(handle, page, 0xD7EE, &first);
  OxlDelayMilliseconds(10);
  _OxlPvxReadPhyRegisterClause45(handle, page, 0xD7EE, &second);
  if (first == second) return FALSE;
  OxlMaskedDebugPrint(PVX_DEBUG_PHY_IDENTIFY, "HeartBeat found\n");
  return TRUE;
}

OXL_STATUS _OxlPvxInit10gbPhyFw(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(PVX_DEBUG_PHY_IDENTIFY, "Entering Function _OxlPvx10gbPhyFw.\n");
  const bool fibre = tenGigFirmwareType(_OxlPvxHw(handle)->phy.type);
  // Order matters: register 0 gets the standard reset bit first, and 0xC300 is written 0 before
  // the settings and 2 after them. Three values depend on the PHY type: 0xC302, 0xC319 and device
  // 3's 0x0027.
  const FirmwareStep steps[] = {
      {1, 0x0000, 0x8000},
      {1, 0xC300, 0x0000},
      {1, 0xC316, 0x000A},
      {1, 0xC318, 0x0052},
      {1, 0xC302, static_cast<UINT16>(fibre ? 0x000C : 0x0004)},
      {1, 0xC319, static_cast<UINT16>(fibre ? 0x0008 : 0x0038)},
      {3, 0x0027, static_cast<UINT16>(fibre ? 0x0001 : 0x0013)},
      {1, 0xC31A, 0x0098},
      {3, 0x0026, 0x0E00},
      {1, 0xD006, 0x0007},
      {1, 0xD007, 0x000A},
      {1, 0xD008, 0x0009},
      {3, 0x0028, 0xA528},
      {1, 0xC300, 0x0002},
  };
  writeSteps(handle, steps, std::size(steps));
  OxlDelayMilliseconds(690);
  // Each round costs 1 ms here and 10 ms inside the heartbeat check, so failure is reported about
  // 800 ms after the last step, the 690 ms wait included.
  for (int i = 0; i < 10; ++i) {
    OxlDelayMilliseconds(1);
    if (_OxlPvxCheckPhyFwHeartbeat(handle)) return OXL_SUCCESS;
  }
  return OxlCode(OXL_CODE_ADAPTER_INIT_FAILED);
}

// Bit 15 of register 0 starts the reset and the PHY clears it when finished. The loop has no delay
// of its own; on the clause-22 path each read sleeps 3 ms, so 100 reads allow about 300 ms.
OXL_STATUS _OxlPvxReset1gbPhy(OXL_ADAPTER_HANDLE handle) {
  OxlWritePhyRegister16(handle, 0, 0x8000);
  for (int i = 0; i < 100; ++i)
    if ((read22(handle, 0) & 0x8000) == 0) return OXL_SUCCESS;
  return OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

OXL_STATUS _OxlPvxSet1gbPhyLoopback(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  if (enable) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  // Clears the loopback bit (0x4000) and sets autonegotiation, full duplex and the gigabit speed
  // bit (0x1140). A register holding 0x4000 becomes 0x1140.
  OxlWritePhyRegister16(handle, 0, static_cast<UINT16>((read22(handle, 0) & ~0x4000) | 0x1140));
  read22(handle, 0);
  read22(handle, 23);
  read22(handle, 30);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxInit1gbPhyFw(OXL_ADAPTER_HANDLE handle) {
  OxlMaskedDebugPrint(PVX_DEBUG_PHY_IDENTIFY, "Entering Function _OxlPvx1gbPhyFw.\n");
  const UINT32 mode = port(handle) * PVX_PORT_BLOCK + PVX_IDX_PORT_MODE;
  // Replaces just the PHY field of this port's mode register and keeps the other bits, hence the
  // read first.
  _OxlPvxWriteIndexedMacRegister32(handle, mode, (_OxlPvxReadIndexed(handle, mode) & ~PVX_PORT_MODE_PHY_FIELD) | 0x04);
  read22(handle, 1);
  OxlWritePhyRegister16(handle, 23, 0xB000);
  if (OXL_STATUS status = _OxlPvxReset1gbPhy(handle); status != OXL_SUCCESS) return status;
  // Has to follow the reset, which would undo it: this rewrites the control register for normal
  // operation.
  _OxlPvxSet1gbPhyLoopback(handle, FALSE);
  readWriteRead(handle, 25, 0xFFEE);
  // Register 4 is the autonegotiation advertisement. The mask drops bits 5 to 9, the 10 and 100
  // Mb/s abilities, and keeps the selector and pause bits: 0x01E1 becomes 0xC001.
  readWriteRead(handle, 4, static_cast<UINT16>((read22(handle, 4) & 0x3C1F) | 0xC000));
  // Clears bit 8, the 1000BASE-T half-duplex ability, and leaves full duplex in bit 9 as it was:
  // 0x0300 becomes 0x0200.
  readWriteRead(handle, 9, static_cast<UINT16>(read22(handle, 9) & 0xFEFF));
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxResetPhy(OXL_ADAPTER_HANDLE handle) {
  entering(PVX_DEBUG_PHY_RESET, __func__);
  pvx_phy_info& phy = _OxlPvxHw(handle)->phy;
  switch (phy.type) {
    case pvx_phy_type_1g:
      return _OxlPvxInit1gbPhyFw(handle);
    case pvx_phy_type_selka:
    case pvx_phy_type_morvo:
    case pvx_phy_type_sfp_d: {
      // Firmware that already shows a heartbeat is left running; starting it again would cost the
      // long wait in _OxlPvxInit10gbPhyFw.
      if (!_OxlPvxCheckPhyFwHeartbeat(handle)) {
        if (OXL_STATUS status = _OxlPvxInit10gbPhyFw(handle); status != OXL_SUCCESS) return status;
      }
      UINT16 ready = 0;
      _OxlPvxReadPhyRegisterClause45(handle, 3, 0xD7FD, &ready);
      int reads = 1;
      if (ready == 0) {
        // Raises bit 7 and drops it again with bit 6 held, then looks once more. This is done when
        // the first read gave 0, not when it gave a value that is merely below 0x30.
        _OxlPvxWritePhyRegisterClause45(handle, 3, 0xE854, 0x00C0);
        _OxlPvxWritePhyRegisterClause45(handle, 3, 0xE854, 0x0040);
        _OxlPvxReadPhyRegisterClause45(handle, 3, 0xD7FD, &ready);
        ++reads;
      }
      // Up to 600 reads in all, the one after the kick among them, 10 ms apart.
      for (; ready < 0x30; ++reads) {
        // The count starts at 1 or 2 for the reads already made, so the loop adds at most 599 and
        // gives up after about six seconds.
        if (reads >= 600) {
          OxlMaskedDebugPrint(PVX_DEBUG_PHY_RESET, "PHY firmware not ready: 0x%x\n", ready);
          return OxlCode(OXL_CODE_ADAPTER_INIT_FAILED);
        }
        OxlDelayMilliseconds(10);
        _OxlPvxReadPhyRegisterClause45(handle, 3, 0xD7FD, &ready);
      }
      const FirmwareStep steps[] = {
          {1, 0xD003, 0x0000}, {1, 0xF00D, 0x00FE}, {1, 0xF00E, 0x0032}, {1, 0xF00F, 0x0002}, {1, 0xC314, 0x0063},
      };
      // The device is used as the page itself here, with no port offset, so these steps cannot go
      // through writeSteps.
      for (const FirmwareStep& step : steps) _OxlPvxWritePhyRegisterClause45(handle, step.device, step.reg, step.value);
      return OXL_SUCCESS;
    }
    case pvx_phy_type_holvi_kr: {
      // Registers 0xD006 to 0xD008 are written twice, once before 0xC300 is set to 2 and once
      // after it, so the two groups must not be merged. Device 3's 0x0026 depends on whether
      // autonegotiation is advertised.
      const FirmwareStep steps[] = {
          {1, 0x0000, 0x8000},
          {1, 0xC300, 0x0000},
          {1, 0xC302, 0x000C},
          {1, 0xC316, 0x000A},
          {1, 0xC318, 0x0052},
          {1, 0xC31A, 0x0080},
          {3, 0x0026, static_cast<UINT16>(phy.autoneg_advertised == 1 ? 0x0E03 : 0x0E00)},
          {1, 0xC319, 0x0010},
          {3, 0x0027, 0x0013},
          {1, 0xD006, 0x0007},
          {1, 0xD007, 0x000A},
          {1, 0xD008, 0x0009},
          {3, 0x0028, 0xA528},
          {3, 0x0022, 0x406D},
          {3, 0x0023, 0x0020},
          {1, 0xC300, 0x0002},
          {1, 0xD006, 0x000B},
          {1, 0xD007, 0x0003},
          {1, 0xD008, 0x0004},
      };
      writeSteps(handle, steps, std::size(steps));
      OxlDelayMilliseconds(10);
      // Eleven checks of 10 ms, each failure followed by a 100 ms pause, allow the firmware about
      // 1.2 seconds.
      for (int i = 0; i < 11; ++i) {
        if (_OxlPvxCheckPhyFwHeartbeat(handle)) return OXL_SUCCESS;
        OxlDelayMilliseconds(100);
      }
      return OxlCode(OXL_CODE_ADAPTER_INIT_FAILED);
    }
    // Types without a case, pvx_phy_type_tiral_1g and an unidentified PHY among them, are left
    // untouched and still report success.
    default:
      return OXL_SUCCESS;
  }
}

OXL_STATUS _OxlPvxInitializePhy(OXL_ADAPTER_HANDLE handle) {
  entering(PVX_DEBUG_PHY_IDENTIFY, __func__);
  _OxlPvxIdentifyPhy(handle);
  // Read after the identification above, which may just have filled it in. For types in the range
  // below, this function sets the MAC's port mode; their firmware is started by _OxlPvxResetPhy.
  const UINT32 type = _OxlPvxHw(handle)->phy.type;
  if (type >= pvx_phy_type_morvo && type <= pvx_phy_type_holvi_kr) {
    // Port 0's block for every port.
    _OxlPvxWriteIndexedMacRegister32(
        handle, PVX_IDX_PORT_MODE, (_OxlPvxReadIndexed(handle, PVX_IDX_PORT_MODE) & ~PVX_PORT_MODE_PHY_FIELD) | 0x15);
    return OXL_SUCCESS;
  }
  if (type == pvx_phy_type_1g) return _OxlPvxInit1gbPhyFw(handle);
  return OXL_SUCCESS;
}
