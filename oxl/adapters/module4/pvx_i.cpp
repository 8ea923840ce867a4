// Module 4's core: device match, the register window and the indexed
// registers, initialisation, start, stop, reset and release with their
// register scripts, link state and loopback, and the statistics.
#include <algorithm>
#include <cstring>

#include "oxl/adapters/module4/pvx_device_ids.h"
#include "oxl/adapters/module4/pvx_i.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

// The link verdict that _OxlPvxHasLinkChanged stored last and compares with a fresh reading. It
// starts FALSE, so a first call that finds the link up returns TRUE, while a first call that finds
// it down returns FALSE.
BOOLEAN GoodLink = FALSE;
// TRUE once the PHY loopback case of _OxlPvxSetLoopbackMode has reset the adapter for a holvi-KR
// PHY, and FALSE again after the no-loopback case has undone it. It keeps a repeated request from
// resetting the adapter a second time.
BOOLEAN LastPhyLoopback = FALSE;

namespace {

constexpr UINT32 kEntryMask = OXL_DEBUG_ENTRY | OXL_DEBUG_ADAPTER_INIT;
// Upper bound in bytes. _OxlPvxInitializeAdapter lowers MaxPacketSize below it when the system's
// largest contiguous allocation is smaller.
constexpr UINT32 kMaxPacketSize = 2048;

UINT32 portOf(OXL_ADAPTER_HANDLE handle) { return _OxlPvxHw(handle)->lan_id; }
// Offset to add to registers that exist once per port: port 0 gives 0 and port 1 gives 0x200, so
// PVX_IDX_TX_ENABLE becomes 0x2000 or 0x2200.
UINT32 portBlock(OXL_ADAPTER_HANDLE handle) { return portOf(handle) * PVX_PORT_BLOCK; }
// A port other than 0 selects the second register. That can only be port 1, because
// _OxlPvxInitializeAdapter refuses functions from PVX_INDEX_PAIRS upwards.
UINT32 linkStatusRegister(OXL_ADAPTER_HANDLE handle) {
  return portOf(handle) == 0 ? PVX_IDX_LINK_STATUS_0 : PVX_IDX_LINK_STATUS_1;
}
UINT32 laneStatusRegister(OXL_ADAPTER_HANDLE handle) {
  return portOf(handle) == 0 ? PVX_IDX_LANE_STATUS_0 : PVX_IDX_LANE_STATUS_1;
}
// Register 0x30's bits that kick the port's link.
UINT32 portKick(OXL_ADAPTER_HANDLE handle) { return portOf(handle) == 0 ? 0x1D : 0x2D; }

// The status can be dropped: the write fails only for a direct offset beyond the window, and the
// index pairs lie at 0x50 to 0x5C.
void writeIndexed(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT32 value) {
  _OxlPvxWriteIndexedMacRegister32(handle, reg, value);
}
// Read-modify-write, so bits already set survive. The 0x60xx registers in _OxlPvxMacInitScript
// depend on this, because both ports keep a bit in the same register.
void orIndexed(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT32 bits) {
  writeIndexed(handle, reg, _OxlPvxReadIndexed(handle, reg) | bits);
}
// An offset beyond the window yields 0, since the refused read leaves value untouched. A caller
// cannot tell that from a register that holds 0.
UINT32 readDirect(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) {
  UINT32 value = 0;
  _OxlPvxReadMacRegister32(handle, reg, &value);
  return value;
}

// A PHY register of an MMD of the adapter's port.
UINT16 readPortPhy(OXL_ADAPTER_HANDLE handle, UINT32 device, UINT32 reg) {
  // Starts at 0 so that a read which stores nothing returns a defined value.
  UINT16 value = 0;
  // Port and MMD travel in one argument, with the MMD in the low five bits: port 1, MMD 4 gives 1
  // * 32 + 4 = 36. writePortPhy packs them the same way.
  OxlReadPhyRegister16Ex(handle, portOf(handle) * 32 + device, reg, &value);
  return value;
}
void writePortPhy(OXL_ADAPTER_HANDLE handle, UINT32 device, UINT32 reg, UINT16 value) {
  OxlWritePhyRegister16Ex(handle, portOf(handle) * 32 + device, reg, value);
}

constexpr UINT32 kLoopbackRegister = 0xC000;  // MMD 4
constexpr UINT16 kLoopbackBit = 0x4000;

// Both conditions must hold: the first register must equal 0x0070 exactly, not merely contain
// those bits, and bit 15 of the second must be set.
bool phyLinkUp(OXL_ADAPTER_HANDLE handle) {
  return readPortPhy(handle, 3, 0xD7FD) == 0x0070 && (readPortPhy(handle, 3, 0x0021) & 0x8000) != 0;
}
// Every bit of each mask must be set, so one lane out of sync means no link. The lane test comes
// first, and when it fails the link status register is not read, which leaves its latched state
// alone.
bool macLinkUp(OXL_ADAPTER_HANDLE handle) {
  return (_OxlPvxReadIndexed(handle, laneStatusRegister(handle)) & PVX_LANES_IN_SYNC) == PVX_LANES_IN_SYNC &&
         (_OxlPvxReadIndexed(handle, linkStatusRegister(handle)) & PVX_LINK_UP_BITS) == PVX_LINK_UP_BITS;
}
// loopback_supported also decides where link state comes from: PHY registers when it is set, MAC
// lane and link status when it is not. _OxlPvxGetLinkState makes the same split and has to stay in
// step with this.
bool linkUp(OXL_ADAPTER_HANDLE handle) {
  return _OxlPvxHw(handle)->phy.loopback_supported ? phyLinkUp(handle) : macLinkUp(handle);
}

// Undoes what a failed initialisation made: no release follows it.
OXL_STATUS failInitialization(OXL_ADAPTER_STRUCTURE* adapter, const OXL_CODE& code) {
  // The window may not be mapped yet, as the earliest failures come before the mapping. Both
  // pointers are cleared on purpose: a null RegisterSet lets _OxlPvxGetMemoryAddress map again,
  // and a null AdapterInterface makes _OxlPvxReleaseAdapter return at once.
  if (adapter->RegisterSet != nullptr) {
    OxlUnmapAddress(adapter->RegisterSet, adapter->HardwarePhysicalAddress, PVX_WINDOW_SIZE);
    adapter->RegisterSet = nullptr;
  }
  _OxlFreeMemory(adapter->AdapterInterface, __FILE__, __LINE__);
  adapter->AdapterInterface = nullptr;
  return OxlCode(code);
}

}  // namespace

// The number serves twice: _OxlPvxStartAdapter uses it for the NIC completion queue and for the
// queue pair. The control queue and its completion queue use the plain port number instead.
UINT32 _OxlPvxNicStartQueue(OXL_ADAPTER_HANDLE handle) {
  return portOf(handle) == 0 ? PVX_NIC_START_QUEUE_PORT0 : PVX_NIC_START_QUEUE_OTHER;
}

// ---- Identity

OXL_MAC_TYPE _OxlPvxGetMacTypeFromVendorInfo(const OXL_ADAPTER_VENDOR_INFO* info) {
  // 0 means no match, and _OxlPvxSetMacTypeFromPci turns that into FALSE, which ends
  // initialisation.
  if (info == nullptr || info->Vendor != OXL_PVX_VENDOR_ID) return 0;
  for (UINT16 id : PVX_DEVICE_IDS)
    if (info->Device == id) return OXL_MAC_TYPE_PVX;
  return 0;
}

BOOLEAN _OxlPvxSetMacTypeFromPci(OXL_ADAPTER_STRUCTURE* adapter) {
  adapter->OxlMacType = _OxlPvxGetMacTypeFromVendorInfo(&adapter->VendorInfo);
  return adapter->OxlMacType != 0 ? TRUE : FALSE;
}

OXL_DEVICE_FAMILY _OxlPvxGetAdapterFamily(OXL_ADAPTER_HANDLE) { return OXL_PVX_FAMILY; }

// ---- Registers

void* _OxlPvxGetRegisterSetAddress(OXL_ADAPTER_HANDLE handle, OXL_PHYSICAL_ADDRESS* physical) {
  // The physical address is optional; the mapped address is returned either way and is null while
  // nothing is mapped.
  if (physical != nullptr) *physical = handle->HardwarePhysicalAddress;
  return handle->RegisterSet;
}

OXL_STATUS _OxlPvxReadMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // The last accepted offset is 4092, because four bytes starting at 4093 would run past the
  // 4096-byte mapping. On refusal the caller's value stays as it was.
  if (reg > PVX_LAST_REGISTER) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  *value = OxlReadRegister32(static_cast<UINT8*>(handle->RegisterSet) + reg);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxWriteMacRegister32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  if (reg > PVX_LAST_REGISTER) return OxlCode(OXL_CODE_INVALID_MAC_REGISTER);
  OxlWriteRegister32(static_cast<UINT8*>(handle->RegisterSet) + reg, value);
  return OXL_SUCCESS;
}

// Picks the index/data pair. The MDIO command register goes through pair 0 whichever port asks;
// other registers use the pair of the handle's own port.
UINT32 _OxlPvxGetRegIndex(OXL_ADAPTER_HANDLE handle, UINT32 reg) {
  return reg == PVX_IDX_MDIO_COMMAND ? 0 : portOf(handle);
}

OXL_STATUS _OxlPvxReadIndexedMacRegister32(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT32* value) {
  if (value == nullptr) return OXL_BAD_PARAMETER;
  // For port 1 this gives 0x50 + 8 = 0x58 as the index register and 0x5C as the data register. The
  // index must be written first, because it selects the register that the data access then
  // reaches.
  const UINT32 index = PVX_INDEX_PAIR_BASE + 8 * _OxlPvxGetRegIndex(handle, reg);
  _OxlPvxWriteMacRegister32(handle, index, reg);
  return _OxlPvxReadMacRegister32(handle, index + 4, value);
}

OXL_STATUS _OxlPvxWriteIndexedMacRegister32(OXL_ADAPTER_HANDLE handle, UINT32 reg, UINT32 value) {
  const UINT32 index = PVX_INDEX_PAIR_BASE + 8 * _OxlPvxGetRegIndex(handle, reg);
  _OxlPvxWriteMacRegister32(handle, index, reg);
  return _OxlPvxWriteMacRegister32(handle, index + 4, value);
}

UINT32 _OxlPvxReadIndexed(OXL_ADAPTER_HANDLE handle, UINT32 reg) {
  UINT32 value = 0;
  _OxlPvxReadIndexedMacRegister32(handle, reg, &value);
  return value;
}

// ---- Media, link and loopback

OXL_MEDIA_TYPE _OxlPvxGetMediaType(OXL_ADAPTER_HANDLE handle) {
  // Types without a case of their own, holvi-KR among them, report no media type even while their
  // link is up.
  switch (_OxlPvxHw(handle)->phy.type) {
    case pvx_phy_type_morvo:
    case pvx_phy_type_sfp_d:
      return OXL_MEDIA_TYPE_FIBER;
    case pvx_phy_type_cx4:
      return OXL_MEDIA_TYPE_INTERNAL_SERDES;
    default:
      return OXL_MEDIA_TYPE_NONE;
  }
}

OXL_STATUS _OxlPvxGetLinkCapabilities(OXL_ADAPTER_HANDLE handle, OXL_SPEED_DUPLEX* capabilities) {
  if (handle == nullptr || capabilities == nullptr) return OXL_BAD_PARAMETER;
  const UINT32 type = _OxlPvxHw(handle)->phy.type;
  // The range test leans on the enum's numbering: types 4 to 9 count as 10G along with type 1,
  // while 0, 2, 3 and 10 get no capability. Renumbering or inserting a type changes this answer.
  const bool tenGig = type == pvx_phy_type_cx4 || (type >= pvx_phy_type_morvo && type <= pvx_phy_type_holvi_kr);
  *capabilities = tenGig ? OXL_SPEED_DUPLEX_10G_FULL : OXL_SPEED_DUPLEX_NONE;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxGetLoopbackMode(OXL_ADAPTER_HANDLE handle, OXL_LOOPBACK_MODE* mode) {
  if (mode == nullptr) return OXL_BAD_PARAMETER;
  *mode = OXL_LOOPBACK_MODE_NONE;
  // PHY loopback is read back from the hardware bit, so it shows what is in force. External
  // loopback comes from the mode that _OxlPvxSetLoopbackMode stored, and counts only for a CX4
  // PHY.
  const pvx_phy_info& phy = _OxlPvxHw(handle)->phy;
  if (phy.loopback_supported) {
    if ((readPortPhy(handle, 4, kLoopbackRegister) & kLoopbackBit) != 0) *mode = OXL_LOOPBACK_MODE_PHY;
  } else if (phy.type == pvx_phy_type_cx4 && _OxlPvxInterface(handle)->LoopbackMode == OXL_LOOPBACK_MODE_EXTERNAL) {
    *mode = OXL_LOOPBACK_MODE_EXTERNAL;
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxGetLinkState(OXL_ADAPTER_HANDLE handle, OXL_LINK_STATE* state) {
  if (state == nullptr) return OXL_BAD_PARAMETER;
  // A caller's record says no link unless a link is found.
  state->LinkEstablished = FALSE;
  state->MediaPresent = FALSE;
  state->LinkSpeedDuplex = OXL_SPEED_DUPLEX_NONE;
  _OxlPvxGetLoopbackMode(handle, &state->LoopbackMode);
  if (!_OxlPvxHw(handle)->phy.loopback_supported) {
    if (!macLinkUp(handle)) {
      // No link is an answer rather than an error: the code's result is dropped and success is
      // returned with the fields cleared above. MediaType is not written on this path and keeps
      // the caller's value.
      OxlCode(OXL_CODE_NO_LINK);
      return OXL_SUCCESS;
    }
    state->LinkEstablished = TRUE;
    state->MediaPresent = TRUE;
    state->LinkSpeedDuplex = OXL_SPEED_DUPLEX_10G_FULL;
    state->MediaType = _OxlPvxGetMediaType(handle);
    return OXL_SUCCESS;
  }
  if (!phyLinkUp(handle)) {
    OxlCode(OXL_CODE_NO_LINK);
    return OXL_SUCCESS;
  }
  // 0x0019 and 0x0009 differ only in bit 4, and both count as 10G; 0x0003 counts as 1G. With
  // another value the link is still reported as established, but its speed stays NONE.
  const UINT16 speed = readPortPhy(handle, 7, 0x0030);
  if (speed == 0x0019 || speed == 0x0009)
    state->LinkSpeedDuplex = OXL_SPEED_DUPLEX_10G_FULL;
  else if (speed == 0x0003)
    state->LinkSpeedDuplex = OXL_SPEED_DUPLEX_1000_FULL;
  // With bit 15 set, this query also writes hardware: it adds the port's kick bits to register
  // 0x30 (0x1D for port 0, 0x2D for port 1) and blocks for half a second. Callers must be able to
  // wait that long.
  if ((_OxlPvxReadIndexed(handle, PVX_IDX_PORT_CONFIG + portBlock(handle)) & 0x8000) != 0) {
    _OxlPvxWriteMacRegister32(handle, PVX_PORT_CONTROL, readDirect(handle, PVX_PORT_CONTROL) | portKick(handle));
    OxlDelayMilliseconds(500);
  }
  state->LinkEstablished = TRUE;
  state->MediaPresent = TRUE;
  state->MediaType = _OxlPvxGetMediaType(handle);
  return OXL_SUCCESS;
}

BOOLEAN _OxlPvxHasLinkChanged(OXL_ADAPTER_HANDLE handle) {
  const BOOLEAN up = linkUp(handle) ? TRUE : FALSE;
  // Each change is reported once: the new verdict is stored before TRUE is returned, so the next
  // call with the same link state returns FALSE.
  if (up == GoodLink) return FALSE;
  GoodLink = up;
  return TRUE;
}

OXL_STATUS _OxlPvxGetLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings) {
  if (settings == nullptr) return OXL_BAD_PARAMETER;
  *settings = handle->LinkSettings;
  return OXL_SUCCESS;
}

BOOLEAN _OxlPvxSetLoopbackMode(OXL_ADAPTER_STRUCTURE* adapter, OXL_LINK_SETTINGS* settings) {
  OxlMaskedDebugPrint(0x18, "Entering function _OxlPvxSetLoopbackMode.\n");
  UINT32 index = 0;
  // The index filled in here is needed by the pop at the end, so the cases below leave with break.
  // A return from inside the switch would skip the pop.
  OxlDebugPrintCheckAndPushMask(OXL_DEBUG_LINK, 4, &index, TRUE);
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(adapter);
  pvx_phy_info& phy = pvx->Hw.phy;
  BOOLEAN result = FALSE;
  // Works on a copy, so the caller's record changes only in the default case. External loopback on
  // a PHY other than CX4 is turned into the invalid mode and ends there.
  OXL_LOOPBACK_MODE mode = settings->LoopbackMode;
  if (mode == OXL_LOOPBACK_MODE_EXTERNAL && phy.type != pvx_phy_type_cx4) mode = OXL_LOOPBACK_MODE_INVALID;
  switch (mode) {
    case OXL_LOOPBACK_MODE_NONE:
      OxlMaskedDebugPrint(4, "Ensuring loopback mode is not set.\n");
      if (phy.loopback_supported) {
        if (phy.type == pvx_phy_type_holvi_kr && LastPhyLoopback) {
          // Both fields have to be set before the reset. On a running adapter _OxlPvxResetAdapter
          // reaches the PHY reset only when reset_disable is TRUE, and it clears that field
          // afterwards.
          phy.autoneg_advertised = 0;
          phy.reset_disable = TRUE;
          _OxlPvxResetAdapter(adapter);
          LastPhyLoopback = FALSE;
          OxlDelayMilliseconds(10);
        }
        const UINT16 control = readPortPhy(adapter, 4, kLoopbackRegister);
        // The register is written only when the bit is set, and its other bits are kept.
        if ((control & kLoopbackBit) != 0)
          writePortPhy(adapter, 4, kLoopbackRegister, static_cast<UINT16>(control & ~kLoopbackBit));
        OxlDelayMilliseconds(10);
      }
      pvx->LoopbackMode = OXL_LOOPBACK_MODE_NONE;
      result = TRUE;
      break;
    case OXL_LOOPBACK_MODE_PHY:
    case OXL_LOOPBACK_MODE_TRANSCEIVER:
      OxlMaskedDebugPrint(4, "Setting PHY loopback mode.\n");
      if (phy.loopback_supported) {
        if (phy.type == pvx_phy_type_holvi_kr) {
          phy.autoneg_advertised = 1;
          // Only the first request resets the adapter. Later ones find LastPhyLoopback set and
          // just set the loopback bit again below.
          if (!LastPhyLoopback) {
            LastPhyLoopback = TRUE;
            phy.reset_disable = TRUE;
            _OxlPvxResetAdapter(adapter);
            OxlDelayMilliseconds(10);
          }
        }
        writePortPhy(adapter, 4, kLoopbackRegister,
                     static_cast<UINT16>(readPortPhy(adapter, 4, kLoopbackRegister) | kLoopbackBit));
        OxlDelayMilliseconds(10);
        pvx->LoopbackMode = OXL_LOOPBACK_MODE_PHY;
      }
      break;
    case OXL_LOOPBACK_MODE_EXTERNAL:
      pvx->LoopbackMode = OXL_LOOPBACK_MODE_EXTERNAL;
      result = TRUE;
      break;
    default:
      // Prints the mode from the caller's record, not the local copy, so a refused external
      // loopback shows up as what was asked for.
      OxlMaskedDebugPrint(4, "Invalid Loopback Mode %x specified - not setting loopback.\n",
                          static_cast<unsigned>(settings->LoopbackMode));
      pvx->LoopbackMode = OXL_LOOPBACK_MODE_NONE;
      // Written back so that the record agrees with the mode now in force. _OxlPvxResetLink passes
      // the adapter's own LinkSettings, which are corrected this way.
      settings->LoopbackMode = OXL_LOOPBACK_MODE_NONE;
      break;
  }
  OxlDebugPrintCheckAndPopMask(OXL_DEBUG_LINK, index);
  return result;
}

OXL_STATUS _OxlPvxResetLink(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings, OXL_LINK_STATE* state) {
  auto* local = static_cast<OXL_LINK_SETTINGS*>(_OxlAllocateMemory(sizeof(OXL_LINK_SETTINGS), __FILE__, __LINE__));
  if (local == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  OxlMaskedDebugPrint(0x11000, "Entering OxlPvxResetLink ....\n");
  // New settings replace the adapter's stored ones before they are checked. Without any, the
  // current settings are fetched and applied again.
  if (settings != nullptr) {
    handle->LinkSettings = *settings;
    *local = *settings;
    _OxlPrintLinkSettings(OXL_DEBUG_LINK, "OxlPvxResetLink", *settings);
  } else {
    OxlGetLinkSettings(handle, local);
  }
  OXL_STATUS result = OXL_SUCCESS;
  // Speeds are checked only when no loopback is asked for; any loopback mode skips both the
  // autonegotiation and the forced-speed test.
  if (local->LoopbackMode == OXL_LOOPBACK_MODE_NONE) {
    OxlMaskedDebugPrint(OXL_DEBUG_LINK, "OXL_LOOPBACK_MODE_NONE is set\n");
    OXL_SPEED_DUPLEX capabilities = OXL_SPEED_DUPLEX_NONE;
    OxlGetLinkCapabilities(handle, &capabilities);
    if (local->AutoNegEnabled == 1) {
      OxlMaskedDebugPrint(OXL_DEBUG_LINK, "Autoneg link reset\n");
      // Each advertised speed bit must also be among the capabilities; a single extra bit gives a
      // bad parameter.
      if ((local->AutoNegAdvertisedSpeedDuplex & ~capabilities) != 0) result = OXL_BAD_PARAMETER;
    } else if (local->ForcedSpeedDuplex != 0 && (local->ForcedSpeedDuplex & ~capabilities) == 0) {
      OxlMaskedDebugPrint(OXL_DEBUG_LINK, "Forced link reset\n");
    } else {
      OxlMaskedDebugPrint(OXL_DEBUG_LINK, "Forcing an unsupported speed\n");
      // An unsupported speed does not end the call. The settings are still stored, the loopback
      // mode applied and the state filled in, and the error is returned only at the end.
      result = OXL_BAD_PARAMETER;
    }
  }
  handle->LinkSettings = *local;
  _OxlPvxSetLoopbackMode(handle, &handle->LinkSettings);
  // Read after the loopback mode has been applied, so the caller sees the state that results from
  // it.
  if (state != nullptr) OxlGetLinkState(handle, state);
  _OxlFreeMemory(local, __FILE__, __LINE__);
  OxlDelayMilliseconds(10);
  return result;
}

// ---- MAC address and statistics

OXL_STATUS _OxlPvxReadAdapterMacAddress(OXL_ADAPTER_HANDLE handle, UINT8* address) {
  if (address == nullptr) return OXL_BAD_PARAMETER;
  const UINT16 sw = _OxlPvxGetEepromSectionStartOffset(handle, PVX_SECTION_SW);
  OXL_STATUS status = _OxlPvxVerifyEepromSignature(handle, PVX_SECTION_SW);
  if (status == OXL_SUCCESS) {
    for (UINT32 i = 0; i < 3; ++i) {
      // Words 5 to 7 of the SW section hold the address with the high byte first: a word of 0x1234
      // puts 0x12 in address[2 * i] and 0x34 in the byte after it.
      UINT16 word = 0;
      const OXL_STATUS read = OxlReadEeprom16(handle, sw + PVX_SW_MAC_WORD + i, &word);
      // Keeps the first failure while the loop goes on, so all six bytes are written once the
      // signature has matched.
      if (read != OXL_SUCCESS && status == OXL_SUCCESS) status = read;
      address[2 * i] = static_cast<UINT8>(word >> 8);
      address[2 * i + 1] = static_cast<UINT8>(word);
    }
  }
  // Each port derives its own address from the one in the EEPROM: a last byte of 0x40 stays 0x40
  // on port 0 and becomes 0x41 on port 1. 0xFF wraps to 0x00 without a carry. This also runs when
  // the signature check failed, so the buffer should hold defined bytes beforehand.
  address[5] = static_cast<UINT8>(address[5] + portOf(handle));
  return status;
}

namespace {

// Takes the port 0 offset and moves it to the handle's port, so 0x2108 is read at 0x2308 for port
// 1. The read also clears the counter.
UINT32 readStat(OXL_ADAPTER_HANDLE handle, UINT32 reg) { return _OxlPvxReadIndexed(handle, reg + portBlock(handle)); }
UINT64 readStat64(OXL_ADAPTER_HANDLE handle, UINT32 low) {
  // A statement of its own fixes the order, low word before high; inside one expression the
  // compiler could choose either. Low 5 and high 1 combine to 0x100000005.
  const UINT64 lower = readStat(handle, low);
  return lower | static_cast<UINT64>(readStat(handle, low + 4)) << 32;
}

}  // namespace

OXL_STATUS _OxlPvxUpdateTxRxStatistics(OXL_ADAPTER_HANDLE handle, BOOLEAN transmit, BOOLEAN receive) {
  pvx_hw_stats& stats = _OxlPvxInterface(handle)->HwStats;
  // Adds one reading to both the overall total and its own counter. The value must be read once
  // and shared, because a second read of a clear-on-read counter would return only what arrived in
  // between.
  auto add = [](UINT64 value, UINT64& total, UINT64& counter) {
    total += value;
    counter += value;
  };
  if (transmit) {
    add(readStat64(handle, PVX_STAT_GPTC_LOW), stats.tpt, stats.gptc);
    add(readStat(handle, PVX_STAT_TPC), stats.tpt, stats.tpc);
    add(readStat(handle, PVX_STAT_TEC), stats.tpt, stats.tec);
  }
  if (receive) {
    add(readStat64(handle, PVX_STAT_GPRC_LOW), stats.tpr, stats.gprc);
    add(readStat(handle, PVX_STAT_RPC), stats.tpr, stats.rpc);
    add(readStat(handle, PVX_STAT_RJC), stats.tpr, stats.rjc);
    add(readStat(handle, PVX_STAT_CRCERRS), stats.tpr, stats.crcerrs);
    add(readStat(handle, PVX_STAT_RLEC), stats.tpr, stats.rlec);
    add(readStat(handle, PVX_STAT_RSCEC), stats.tpr, stats.rscec);
  }
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size) {
  if (size < sizeof(pvx_hw_stats)) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  if (buffer == nullptr) return OXL_BAD_PARAMETER;
  // The counters that feed tpt and tpr are folded in here; those added below have no share in
  // either total. The copy handed out is therefore cumulative, not the change since the last call.
  _OxlPvxUpdateTxRxStatistics(handle, TRUE, TRUE);
  pvx_hw_stats& stats = _OxlPvxInterface(handle)->HwStats;
  stats.bptc += readStat(handle, PVX_STAT_BPTC);
  stats.mptc += readStat(handle, PVX_STAT_MPTC);
  stats.bprc += readStat(handle, PVX_STAT_BPRC);
  stats.mprc += readStat(handle, PVX_STAT_MPRC);
  stats.ruc += readStat(handle, PVX_STAT_RUC);
  stats.roc += readStat(handle, PVX_STAT_ROC);
  stats.gorc += readStat64(handle, PVX_STAT_GORC_LOW);
  stats.gotc += readStat64(handle, PVX_STAT_GOTC_LOW);
  std::memcpy(buffer, &stats, sizeof stats);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxClearAdapterStatistics(OXL_ADAPTER_HANDLE handle) {
  static constexpr UINT32 kCounters[] = {
      PVX_STAT_GOTC_LOW, PVX_STAT_GOTC_HIGH, PVX_STAT_GPTC_LOW, PVX_STAT_GPTC_HIGH, PVX_STAT_BPTC, PVX_STAT_MPTC,
      PVX_STAT_TPC,      PVX_STAT_TEC,       PVX_STAT_GORC_LOW, PVX_STAT_GORC_HIGH, PVX_STAT_GPRC_LOW, PVX_STAT_BPRC,
      PVX_STAT_MPRC,     PVX_STAT_RPC,       PVX_STAT_RJC,      PVX_STAT_CRCERRS,   PVX_STAT_RLEC,     PVX_STAT_RSCEC};
  // The reads are made for their side effect: the values are thrown away so that the next update
  // does not add old counts to the zeroed totals.
  for (UINT32 reg : kCounters) readStat(handle, reg);
  _OxlPvxInterface(handle)->HwStats = pvx_hw_stats{};
  return OXL_SUCCESS;
}

// ---- Register scripts and the port reset

void _OxlPvxResetHw(OXL_ADAPTER_HANDLE handle) {
  UINT32 control = readDirect(handle, PVX_PORT_CONTROL);
  // A CX4 PHY gets a fixed value in place of the one read. For the others, bit 8 decides what is
  // cleared: bits 16, 17, 20 and 21 when it is set, only bits 16 and 20 when it is not.
  if (_OxlPvxHw(handle)->phy.type == pvx_phy_type_cx4)
    control = 0xB0EE2840;
  else
    control &= (control & 0x100) != 0 ? 0xFFCCFFFF : 0xFFEEFFFF;
  _OxlPvxWriteMacRegister32(handle, PVX_PORT_CONTROL, control);
  const UINT32 reset = PVX_IDX_PORT_RESET + portBlock(handle);
  // Pulses bit 0 of the port's reset register, first set and then cleared. Each step reads the
  // register afresh so that the other bits are preserved.
  writeIndexed(handle, reset, _OxlPvxReadIndexed(handle, reset) | 1);
  writeIndexed(handle, reset, _OxlPvxReadIndexed(handle, reset) & ~1u);
  _OxlPvxWriteMacRegister32(handle, PVX_PORT_CONTROL, readDirect(handle, PVX_PORT_CONTROL) | portKick(handle));
  OxlDelayMilliseconds(1);
  // Reading the link status clears its latched state.
  _OxlPvxReadIndexed(handle, PVX_IDX_LINK_STATUS_0);
  _OxlPvxReadIndexed(handle, PVX_IDX_LINK_STATUS_1);
}

void _OxlPvxMacInitScriptPreQueueCreation(OXL_ADAPTER_HANDLE handle) {
  // Registers written with this offset belong to the handle's port. Those written without it are
  // the same ones whichever port runs the script.
  const UINT32 block = portBlock(handle);
  writeIndexed(handle, 0x5004, 0x00010001);
  OxlMaskedDebugPrint(PVX_DEBUG_QUEUES, "Reset register val %x\n", readDirect(handle, PVX_PORT_CONTROL));
  if (_OxlPvxHw(handle)->phy.type == pvx_phy_type_cx4) {
    writeIndexed(handle, 0x2834, 0xFF);
    writeIndexed(handle, 0x2A34, 0xFF);
  }
  // The same setting for either port, at addresses 0x200 apart like the port blocks.
  writeIndexed(handle, portOf(handle) != 0 ? 0x2A38 : 0x2838, 0x11110000);
  writeIndexed(handle, block + PVX_IDX_TX_ENABLE, 1);
  writeIndexed(handle, block + PVX_IDX_PORT_MODE, 0x15);
  writeIndexed(handle, block + 0x2008, 0xFFFF);
  writeIndexed(handle, block + PVX_IDX_RX_ENABLE, 1);
  writeIndexed(handle, block + PVX_IDX_PORT_CONFIG, 0x3C1);
  writeIndexed(handle, 0x08E8, 0x81800000);
  for (UINT32 reg : {0x5008u, 0x5010u, 0x5018u, 0x5020u}) writeIndexed(handle, reg, 0x1F1F1F1F);
  writeIndexed(handle, 0x10C8, 3);
  writeIndexed(handle, 0x60C0, 0x28E);
  writeIndexed(handle, 0x60B8, 3);
  writeIndexed(handle, 0x60C8, 0x20);
}

void _OxlPvxMacInitScript(OXL_ADAPTER_HANDLE handle) {
  // The port's bit in registers that both ports share: 1 for port 0, 2 for port 1. These are
  // changed through orIndexed, as a plain write would drop the other port's bit.
  const UINT32 bit = 1u << portOf(handle);
  writeIndexed(handle, 0x6000, 0x44);
  orIndexed(handle, 0x6010, bit);
  // Zeroed because the status of the read is not checked and the port number is added to the last
  // byte even after a failure.
  UINT8 m[6] = {};
  _OxlPvxReadAdapterMacAddress(handle, m);
  // Packs the last four bytes with m[2] on top: 0x22, 0x33, 0x44 and 0x55 give 0x22334455. The
  // first two go into the low half of the high register, under the fixed bit 20.
  writeIndexed(handle, PVX_IDX_MAC_ADDRESS_LOW,
               static_cast<UINT32>(m[2]) << 24 | static_cast<UINT32>(m[3]) << 16 | static_cast<UINT32>(m[4]) << 8 |
                   m[5]);
  writeIndexed(handle, PVX_IDX_MAC_ADDRESS_HIGH, 0x00100000 | static_cast<UINT32>(m[0]) << 8 | m[1]);
  orIndexed(handle, 0x6030, bit);
  writeIndexed(handle, 0x6000, 0x44);
  writeIndexed(handle, 0x6070, 0);
  writeIndexed(handle, 0x6078, 0);
  for (UINT32 reg : {0x6010u, 0x6020u, 0x6028u, 0x6018u}) orIndexed(handle, reg, bit);
  writeIndexed(handle, 0x6070, 0);
  writeIndexed(handle, 0x6078, 0);
  orIndexed(handle, 0x6010, bit);
}

void _OxlPvxSetupDefaultLinkSettings(OXL_ADAPTER_HANDLE handle, OXL_LINK_SETTINGS* settings) {
  *settings = OXL_LINK_SETTINGS{};
  settings->Size = sizeof(OXL_LINK_SETTINGS);
  settings->AutoNegAdvertisedFlowControl = OXL_FLOW_CONTROL_NONE;
  settings->LoopbackMode = OXL_LOOPBACK_MODE_NONE;
  OXL_SPEED_DUPLEX capabilities = OXL_SPEED_DUPLEX_NONE;
  OxlGetLinkCapabilities(handle, &capabilities);
  // Advertising exactly the capabilities makes the defaults pass the autonegotiation check in
  // _OxlPvxResetLink. They depend on phy.type, so initialisation calls this after its PHY step.
  settings->AutoNegAdvertisedSpeedDuplex = capabilities;
  settings->ForcedSpeedDuplex = OXL_SPEED_DUPLEX_INVALID;
  settings->AutoNegEnabled = TRUE;
}

// ---- Life cycle

void _OxlPvxGetMemoryAddress(OXL_ADAPTER_STRUCTURE* adapter, OXL_DEVICE* device) {
  adapter->HardwarePhysicalAddress = OxlGetMemoryResource(device, 0, OXL_IO_TYPE_MEM);
  // An existing mapping is kept rather than made twice. As nothing is returned, the caller learns
  // of a missing resource or a failed mapping from RegisterSet still being null.
  if (adapter->RegisterSet != nullptr || adapter->HardwarePhysicalAddress == 0) return;
  void* mapped = nullptr;
  UINT32 length = PVX_WINDOW_SIZE;
  if (OxlMmapAddress(&mapped, adapter->HardwarePhysicalAddress, &length) == OXL_SUCCESS) adapter->RegisterSet = mapped;
}

void* _OxlPvxGetMsixAddress() { return nullptr; }

OXL_STATUS _OxlPvxInitializeAdapter(OXL_DEVICE_LOCATION location, void* device, OXL_ADAPTER_HANDLE* handle,
                                    UINT32 initFlags) {
  OxlMaskedDebugPrint(kEntryMask, "Entering _OxlPvxInitializeAdapter\n");
  if (handle == nullptr || device == nullptr) return OXL_BAD_PARAMETER;
  // The adapter record already exists and is passed in through the handle; this call allocates
  // only the interface block that hangs from it.
  OXL_ADAPTER_STRUCTURE* adapter = *handle;
  if (adapter == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  auto* pvx = static_cast<OXL_PVX_INTERFACE*>(_OxlAllocateMemory(sizeof(OXL_PVX_INTERFACE), __FILE__, __LINE__));
  if (pvx == nullptr) return OxlCode(OXL_CODE_NO_MEMORY);
  // Attached before the first check that can fail, because failInitialization frees the block
  // through this pointer.
  adapter->AdapterInterface = pvx;
  if (!_OxlPvxSetMacTypeFromPci(adapter)) return failInitialization(adapter, OXL_CODE_ADAPTER_INIT_FAILED);
  // Only ports 0 and 1 have an index/data pair; a higher function would
  // drive the registers behind them as one.
  if (location.Pci.Function >= PVX_INDEX_PAIRS) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Port %d has no indexed register pair\n",
                        static_cast<int>(location.Pci.Function));
    return failInitialization(adapter, OXL_CODE_ADAPTER_INIT_FAILED);
  }
  if ((initFlags & PVX_INIT_COMMAND_REGISTER) != 0) OxlSetUpCommandRegister(&location, TRUE);
  _OxlPvxGetMemoryAddress(adapter, static_cast<OXL_DEVICE*>(device));
  if (adapter->RegisterSet == nullptr) {
    OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Register set address is NULL. Cannot continue init\n");
    return failInitialization(adapter, OXL_CODE_ADAPTER_INIT_FAILED);
  }
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Hardware physical address: 0x%08x'%08x\n",
                      static_cast<UINT32>(adapter->HardwarePhysicalAddress >> 32),
                      static_cast<UINT32>(adapter->HardwarePhysicalAddress));
  adapter->MsixAddress = _OxlPvxGetMsixAddress();
  pvx_hw& hw = pvx->Hw;
  hw.hw_addr = static_cast<UINT8*>(adapter->RegisterSet);
  hw.back = adapter;
  hw.vendor_id = adapter->VendorInfo.Vendor;
  hw.device_id = adapter->VendorInfo.Device;
  hw.subsystem_vendor_id = adapter->VendorInfo.SubVendor;
  hw.subsystem_device_id = adapter->VendorInfo.SubDevice;
  hw.revision_id = adapter->VendorInfo.Revision;
  // Must be set before any indexed register, port block or PHY access, since portOf reads the port
  // from here.
  hw.lan_id = static_cast<UINT8>(location.Pci.Function);
  _OxlPvxInitAdapterFunctions(adapter, initFlags);
  if ((initFlags & PVX_INIT_MAP_FLASH) != 0) _OxlPvxMapAndIdFlash(adapter);
  // Both start at 0, so a read that stores nothing does not count as blank; only 0xFFFF clears the
  // queue flag. Without that flag, start returns success without doing anything and reset only
  // stops the adapter.
  UINT16 flashWord = 0;
  UINT16 eepromWord = 0;
  OxlReadFlash16(adapter, 5, &flashWord);
  OxlReadEeprom16(adapter, 0, &eepromWord);
  // A blank NVM: the adapter opens but never gets queues.
  if (flashWord == 0xFFFF || eepromWord == 0xFFFF) adapter->InitFlags &= ~PVX_INIT_CREATE_QUEUES;
  if ((initFlags & PVX_INIT_PHY) != 0) _OxlPvxInitializePhy(adapter);
  pvx->NumberOfTxQueues = 1;
  pvx->NumberOfRxQueues = 1;
  OxlMaskedDebugPrint(OXL_DEBUG_ADAPTER_INIT, "Queue Counts: Tx = %d, Rx = %d\n", 1, 1);
  _OxlPvxSetupDefaultLinkSettings(adapter, &adapter->LinkSettings);
  adapter->MaxPacketSize = std::min(OxlGetMaximumContiguousAllocationSize(), kMaxPacketSize);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxStartAdapter(OXL_ADAPTER_HANDLE handle) {
  // Nothing to do for an adapter without queues or one already running; both count as success.
  if ((handle->InitFlags & PVX_INIT_CREATE_QUEUES) == 0 || handle->AdapterInitialized) return OXL_SUCCESS;
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  OXL_STATUS status = OXL_SUCCESS;
  // The software context is made once and kept over later restarts;
  // _OxlPvxReinitializeSwQueueContext prepares it again each time, and release frees it.
  if (pvx->QpSwContext == nullptr) {
    status = _OxlPvxCreateSwQueueContextAndResource(handle, 0);
    if (status != OXL_SUCCESS) return status;
  }
  // A failed start's queues go before they are made again.
  if (_OxlPvxHasQueueObjects(handle)) _OxlPvxDestroyAllQueueAndHWContext(handle);
  _OxlPvxReinitializeSwQueueContext(handle);
  const UINT32 port = portOf(handle);
  const UINT32 nic = _OxlPvxNicStartQueue(handle);
  // The order matters: control queue, its completion queue, the event queue, then the NIC
  // completion queue and the pair that uses it. A failure returns with the earlier queues still in
  // place, and the next start, reset or release finds them through _OxlPvxHasQueueObjects.
  if ((status = _OxlPvxCreateControlQueue(handle, port)) != OXL_SUCCESS) return status;
  if ((status = _OxlPvxCreateCompletionQueue(handle, port, port)) != OXL_SUCCESS) return status;
  _OxlPvxPostCompletionEntriestoHw(handle, port, PVX_CONTROL_CQ_ENTRIES);
  if ((status = _OxlPvxCreateCEQueue(handle, port)) != OXL_SUCCESS) return status;
  if ((status = _OxlPvxCreateCompletionQueue(handle, nic, port)) != OXL_SUCCESS) return status;
  if ((status = _OxlPvxCreateQueuePair(handle, nic)) != OXL_SUCCESS) return status;
  pvx->NumberOfRxQueues = 1;
  pvx->NumberOfTxQueues = 1;
  // Set as soon as all queues exist. If the resource setup below fails, reset and release
  // therefore still take the full teardown path, including the port reset.
  handle->AdapterInitialized = TRUE;
  _OxlPvxMacInitScript(handle);
  OxlMaskedDebugPrint(OXL_DEBUG_RESET, "Setting up tx/rx resources and programming HW descriptor ring locations\n");
  status = _OxlPvxSetupTxRxResources(handle);
  if (status != OXL_SUCCESS) {
    OxlMaskedDebugPrint(OXL_DEBUG_RESET, "OxlPvxStartAdapter setup TX and RX resources failed\n");
    return status;
  }
  // Stale event entries are cleared before the NIC completion entries are posted. The posting
  // comes last, once the transmit and receive resources are set up.
  _OxlPvxClearAllCeqe(handle, port);
  _OxlPvxPostCompletionEntriestoHw(handle, nic, PVX_NIC_CQ_ENTRIES);
  return status;
}

OXL_STATUS _OxlPvxStopAdapter(OXL_ADAPTER_HANDLE handle) {
  // Only the enables are dropped. The queues and AdapterInitialized stay as they are, so a caller
  // that stops first can still tell whether there is a running adapter to tear down.
  writeIndexed(handle, portBlock(handle) + PVX_IDX_TX_ENABLE, 0);
  writeIndexed(handle, portBlock(handle) + PVX_IDX_RX_ENABLE, 0);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlPvxResetAdapter(OXL_ADAPTER_HANDLE handle) {
  OxlStopAdapter(handle);
  if ((handle->InitFlags & PVX_INIT_CREATE_QUEUES) == 0) return OXL_SUCCESS;
  pvx_phy_info& phy = _OxlPvxHw(handle)->phy;
  // An adapter that is not running gets its PHY reset without being asked. A running one gets it
  // only when reset_disable carries the request.
  bool resetPhy = true;
  if (handle->AdapterInitialized) {
    _OxlPvxDestroyAllQueueAndHWContext(handle);
    handle->AdapterInitialized = FALSE;
    _OxlPvxResetHw(handle);
    resetPhy = phy.reset_disable != FALSE;
  } else {
    // What a failed start left is torn down before it is made again.
    if (_OxlPvxHasQueueObjects(handle)) _OxlPvxDestroyAllQueueAndHWContext(handle);
    _OxlPvxResetHw(handle);
  }
  if (resetPhy) {
    // The value must match exactly; other bits set alongside 0x80 also skip the script. The
    // failure code's result is dropped, and the PHY reset and the start follow in either case.
    if (_OxlPvxReadIndexed(handle, PVX_IDX_RESET_STATUS) == PVX_RESET_STATUS_NEEDS_SCRIPT)
      _OxlPvxMacInitScriptPreQueueCreation(handle);
    else
      OxlCode(OXL_CODE_INITIALIZATION_FAILED);
    _OxlPvxResetPhy(handle);
    // Cleared here so that the request holds for one reset only.
    phy.reset_disable = FALSE;
  }
  // Throws away link state latched during the reset, so later checks start from a fresh reading.
  _OxlPvxReadIndexed(handle, PVX_IDX_LINK_STATUS_0);
  _OxlPvxReadIndexed(handle, PVX_IDX_LINK_STATUS_1);
  return OxlStartAdapter(handle);
}

OXL_STATUS _OxlPvxReleaseAdapter(OXL_ADAPTER_HANDLE handle) {
  OXL_PVX_INTERFACE* pvx = _OxlPvxInterface(handle);
  // No interface block means that initialisation failed or the adapter has already been released,
  // so a repeated release is harmless.
  if (pvx == nullptr) return OXL_SUCCESS;
  if ((handle->InitFlags & PVX_INIT_CREATE_QUEUES) != 0) {
    if (handle->AdapterInitialized) {
      _OxlPvxStopAdapter(handle);
      _OxlPvxDestroyAllQueueAndHWContext(handle);
      handle->AdapterInitialized = FALSE;
      _OxlPvxResetHw(handle);
    } else if (_OxlPvxHasQueueObjects(handle)) {
      // A failed start's queues are still the adapter's.
      _OxlPvxDestroyAllQueueAndHWContext(handle);
    }
  }
  // Host memory goes only after the hardware queues that refer to it. The register window is
  // unmapped after that, as the teardown above still writes registers, and the interface block
  // goes last because it holds the port number and the queue state.
  _OxlPvxDestroyAllSwContextAndResource(handle);
  if (handle->RegisterSet != nullptr) {
    OxlUnmapAddress(handle->RegisterSet, handle->HardwarePhysicalAddress, PVX_WINDOW_SIZE);
    handle->RegisterSet = nullptr;
  }
  _OxlFreeMemory(pvx, __FILE__, __LINE__);
  handle->AdapterInterface = nullptr;
  return OXL_SUCCESS;
}

// ---- Operations no slot installs

UINT32 _OxlPvxCalculateMaxPacketSize(OXL_ADAPTER_HANDLE) { return kMaxPacketSize; }

OXL_STATUS _OxlPvxConfirmTransmit(OXL_ADAPTER_HANDLE) { return OXL_SUCCESS; }

OXL_STATUS _OxlPvxTransmitDescriptorOnQueue(OXL_ADAPTER_HANDLE, UINT32, void*) {
  return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
}

OXL_STATUS _OxlPvxTransmitDataAndDescriptorOnQueue(OXL_ADAPTER_HANDLE, UINT32, void*, UINT32, UINT32*, void*) {
  return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
}
