// Module 0's loopback modes: the dispatcher the link reset calls, the MAC,
// PHY, transceiver, external and mPHY set-ups, one PHY script per PHY family
// and speed, line loopback and the m88 helpers.
#include "oxl/adapters/module0/gxm_loopback.h"

#include "oxl/adapters/module0/gxm_hwlog.h"
#include "oxl/adapters/module0/gxm_i.h"
#include "oxl/adapters/module0/gxm_link.h"
#include "oxl/adapters/module0/gxm_queries.h"
#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/device/oxl_operations.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"

namespace {

constexpr UINT32 kDebugLink = 0x00001000;
constexpr UINT32 kDebugLinkK1 = 0x00101000;
constexpr UINT32 kDebugHardwareAdded = 0x00000004;
constexpr UINT32 kDebugLayer = 64;

// Offsets for rd and wr, which reach the MAC's registers. PHY registers have no names here; the
// scripts pass their numbers directly to phyRead, phyWrite and the paged helpers.
constexpr OXL_REGISTER kCtrl = 0x00000;
constexpr OXL_REGISTER kStatus = 0x00008;
constexpr OXL_REGISTER kCtrlExt = 0x00018;
constexpr OXL_REGISTER kMdic = 0x00020;
constexpr OXL_REGISTER kTxcw = 0x00024;
constexpr OXL_REGISTER kInterconnect = 0x00034;
constexpr OXL_REGISTER kRctl = 0x00100;
constexpr OXL_REGISTER kSerdesControl = 0x00178;
constexpr OXL_REGISTER kPcsCfg = 0x04200;
constexpr OXL_REGISTER kPcsLctl = 0x04208;
constexpr OXL_REGISTER kPcsLstat = 0x0420C;

// writeCtrlSpeed clears these two bits before it sets a script's value, so a leftover speed cannot
// mix with the new one: 0x1A01 leaves 0x200 for 1000, 0x1901 leaves 0x100 for 100 and 0x1801
// leaves 0 for 10.
constexpr UINT32 kSpeedMask = 0x300;  // device control bits 8-9
// Both bits together. The MAC loop sets only 0x40 of them and the SerDes scripts that use this
// constant set both, so leaving loopback clears the pair.
constexpr UINT32 kRctlLoopback = 0xC0;
constexpr UINT32 kModeSgmii = 3;

using Adapter = OXL_ADAPTER_STRUCTURE;

UINT32 rd(Adapter* a, OXL_REGISTER reg) { return _OxlReadMacReg(a, reg); }
void wr(Adapter* a, OXL_REGISTER reg, UINT32 value) { OxlWriteMacRegister32(a, reg, value); }
void setBits(Adapter* a, OXL_REGISTER reg, UINT32 bits) { wr(a, reg, rd(a, reg) | bits); }
void clearBits(Adapter* a, OXL_REGISTER reg, UINT32 bits) { wr(a, reg, rd(a, reg) & ~bits); }
// Device control with its speed bits replaced by `bits`' (and `bits` set).
void writeCtrlSpeed(Adapter* a, UINT32 bits) { wr(a, kCtrl, (rd(a, kCtrl) & ~kSpeedMask) | bits); }

// The read's status is not passed on. The value starts at 0, so a read that stores nothing comes
// back as 0, and callers cannot tell that from a register holding 0.
UINT16 phyRead(Adapter* a, OXL_REGISTER reg) {
  UINT16 value = 0;
  OxlReadPhyRegister16(a, reg, &value);
  return value;
}
void phyWrite(Adapter* a, OXL_REGISTER reg, UINT16 value) { OxlWritePhyRegister16(a, reg, value); }
void phySet(Adapter* a, OXL_REGISTER reg, UINT16 bits) { phyWrite(a, reg, phyRead(a, reg) | bits); }
void phyClear(Adapter* a, OXL_REGISTER reg, UINT16 bits) {
  phyWrite(a, reg, static_cast<UINT16>(phyRead(a, reg) & ~bits));
}
// Same contract as phyRead, with the page handed to the call, so the caller does not select a page
// first.
UINT16 pagedRead(Adapter* a, UINT32 page, OXL_REGISTER reg) {
  UINT16 value = 0;
  OxlReadPhyRegister16Ex(a, page, reg, &value);
  return value;
}
void pagedWrite(Adapter* a, UINT32 page, OXL_REGISTER reg, UINT16 value) {
  OxlWritePhyRegister16Ex(a, page, reg, value);
}
void pagedSet(Adapter* a, UINT32 page, OXL_REGISTER reg, UINT16 bits) {
  pagedWrite(a, page, reg, pagedRead(a, page, reg) | bits);
}

// The interconnect registers through the hardware layer.
UINT16 qyghRead(Adapter* a, UINT32 reg) {
  GxmLogAdded log(kDebugLink, kDebugLayer);
  UINT16 value = 0;
  gxn_read_qygh_reg(_OxlGxmHw(a), reg, &value);
  return value;
}
void qyghWrite(Adapter* a, UINT32 reg, UINT16 value) {
  GxmLogAdded log(kDebugLink, kDebugLayer);
  gxn_write_qygh_reg(_OxlGxmHw(a), reg, value);
}

// A numeric range with both ends included, so the result depends on the order of the type values.
// These types loop in the interconnect rather than through the receive control bits, which is why
// several set-ups branch on this test.
bool chipsetLan(OXL_MAC_TYPE type) { return type >= GXM_QOXA && type <= 56; }
bool copper(Adapter* a) { return OxlGetMediaType(a) == OXL_MEDIA_TYPE_COPPER; }
gxn_phy_type phyType(Adapter* a) { return _OxlGxmHw(a)->phy.type; }
// The mode kept in software. The loopback query falls back to it where the hardware shows no loop,
// so a set-up path that succeeds has to store it.
void setPrivateMode(Adapter* a, OXL_LOOPBACK_MODE mode) { _OxlGxmInterface(a)->LoopbackMode = mode; }

void invalidSpeed(UINT16 speed) {
  OxlMaskedDebugPrint(kDebugLink, "Invalid speed value loopback mode \"%d\"\n", static_cast<int>(speed));
}

// Auto-negotiation advertising only `speedDuplex`, waited for.
void autoNegotiateOnly(Adapter* a, OXL_SPEED_DUPLEX speedDuplex) {
  // Builds a fresh record rather than changing the caller's, then goes through the whole link
  // reset again. The reset's result is not examined, so the external scripts that call this return
  // TRUE whether or not a link came up.
  OXL_LINK_SETTINGS settings{};
  settings.Size = sizeof settings;
  settings.AutoNegEnabled = TRUE;
  settings.AutoNegAdvertisedSpeedDuplex = speedDuplex;
  settings.WaitForAutoNegToComplete = TRUE;
  OxlResetLink(a, &settings, nullptr);
}

// PHYs for which the m88 loop first writes 0 to register 22 and then leaves out the reset steps.
// The whole id is compared, so an id that differs in any bit takes the longer sequence.
BOOLEAN m88PageZeroOnly(UINT32 id) {
  return id == 0x01410DC0 || id == 0x01410DF0 || id == 0x01410EA0 || id == GXN_PHY_ID_QEBF_INTERNAL;
}

}  // namespace

// ---- m88 helpers

void _OxlGxmResetGerrowClkAndCrs(Adapter* adapter) {
  // Both writes only add bits. _OxlGxmSetNonIntegratedPhyLoopback repeats this after each step
  // that resets the PHY or turns the loop on, and its final check needs register 20 to read back
  // as exactly 0x0070.
  phySet(adapter, 20, 0x0070);
  phySet(adapter, 16, 0x0800);
}

// Register 29 selects and register 30 takes the data, so each pair must stay in this order.
// Register 29 is left at 0x001A, which _OxlGxmSetNonIntegratedPhyLoopback later reads back as
// proof that the PHY took the writes.
void _OxlGxmDisableM88PhyReceiver(Adapter* adapter) {
  phyWrite(adapter, 29, 0x001F);
  phyWrite(adapter, 30, 0x8FFC);
  phyWrite(adapter, 29, 0x001A);
  phyWrite(adapter, 30, 0x8FF0);
}

// Undoes _OxlGxmDisableM88PhyReceiver by writing 0 through the same two selections.
void _OxlGxmEnableM88PhyReceiver(Adapter* adapter) {
  phyWrite(adapter, 29, 0x001F);
  phyWrite(adapter, 30, 0);
  phyWrite(adapter, 29, 0x001A);
  phyWrite(adapter, 30, 0);
}

// ---- PHY scripts

BOOLEAN _OxlGxmSetIntegratedM88PhyLoopback(Adapter* adapter, UINT16 speed) {
  gxn_hw* hw = _OxlGxmHw(adapter);
  // The loop forces its speed, so negotiation is switched off in the hardware layer's state before
  // anything is programmed.
  hw->mac.autoneg = false;
  if (_OxlGxmGetLinkMode(adapter) == kModeSgmii) {
    // The low six bits are cleared before the new value goes in. Without that, going from 1000 to
    // 10 would OR 0x39 onto 0x3D and leave 0x3D, the value for 1000. Speeds other than 100 and
    // 1000 get the value for 10.
    const UINT32 low = speed == 100 ? 0x3B : speed == 1000 ? 0x3D : 0x39;
    wr(adapter, kPcsLctl, (rd(adapter, kPcsLctl) & ~0x3Fu) | low);
  }
  const bool pageOnly = m88PageZeroOnly(hw->phy.id);
  if (pageOnly) phyWrite(adapter, 22, 0);
  BOOLEAN result = TRUE;
  // 100 and 10: the other m88 PHYs' reset sequence, then the loop.
  auto below1000 = [&](UINT16 reg20, UINT16 reset, UINT16 loop, UINT32 ctrlBits) {
    // The PHY gets its loop value before device control gets the matching speed. With a
    // page-zero-only PHY at 100, the lambda writes just 0x6100 to register 0 and then puts 0x100
    // in the speed bits.
    if (!pageOnly) {
      phyWrite(adapter, 16, 0x0808);
      for (UINT16 v : {0x9140, 0x8140, 0x8100}) phyWrite(adapter, 0, v);
      phyWrite(adapter, 20, reg20);
      phyWrite(adapter, 0, reset);
    }
    phyWrite(adapter, 0, loop);
    writeCtrlSpeed(adapter, ctrlBits);
  };
  if (speed == 100) {
    OxlMaskedDebugPrint(kDebugLink, "Setting M88GXN PHY into loopback at 100 Mbps\n");
    // The reset value 0xE100 is the loop value 0x6100 plus bit 15, the reset bit of the standard
    // MII control register, so the second write keeps the same settings and drops the reset.
    below1000(0x0C14, 0xE100, 0x6100, 0x19C1);
  } else if (speed == 1000) {
    OxlMaskedDebugPrint(kDebugLink, "Setting M88GXN PHY into loopback at 1000 Mbps\n");
    if (!pageOnly) {
      phyWrite(adapter, 16, 0x0808);
      phyWrite(adapter, 0, 0x9140);
      phyWrite(adapter, 0, 0x8140);
    }
    phyWrite(adapter, 0, 0x4140);
    UINT32 ctrl = (rd(adapter, kCtrl) & ~kSpeedMask) | 0x1A01;
    // Internal SerDes gets the forced speed early, with 100 ms to act before the status register
    // is tested below. Device control is then read again so that the final write starts from its
    // current contents.
    if (hw->phy.media_type == gxn_media_type_internal_serdes) {
      wr(adapter, kCtrl, ctrl);
      OxlDelayMilliseconds(100);
      ctrl = rd(adapter, kCtrl);
    }
    // Without copper, a missing link bit adds 0xC0 to device control; copper on an m88 PHY adds
    // only 0x80. The && stops early on copper, so the status register is not read there.
    if (!copper(adapter) && !(rd(adapter, kStatus) & 0x1)) {
      OxlMaskedDebugPrint(kDebugLink, "Link seems unstable in PHY Loopback setup\n");
      ctrl |= 0xC0;
    } else if (copper(adapter) && hw->phy.type == gxn_phy_m88) {
      ctrl |= 0x80;
    }
    wr(adapter, kCtrl, ctrl);
  } else if (speed == 10) {
    OxlMaskedDebugPrint(kDebugLink, "Setting M88GXN PHY into loopback at 10 Mbps\n");
    below1000(0x0C04, 0x8100, 0x4100, 0x18C1);
  } else {
    invalidSpeed(speed);
    result = FALSE;
  }
  // The closing steps run on every path, a refused speed included: the receiver is switched off
  // even when the result is FALSE. The values of the three plain reads are not used.
  phyRead(adapter, 0);
  _OxlGxmDisableM88PhyReceiver(adapter);
  OxlDelayMicroseconds(500);
  phyRead(adapter, 16);
  phyRead(adapter, 20);
  return result;
}

// One attempt at the loop, judged by reading the PHY back. The caller repeats the whole sequence
// when it returns FALSE, so each step has to work from whatever state the previous attempt left.
BOOLEAN _OxlGxmSetNonIntegratedPhyLoopback(Adapter* adapter) {
  setBits(adapter, kCtrl, 0x1A81);
  phyClear(adapter, 16, 0x0060);
  {
    // The braces end the log object's life right after the commit, before the PHY accesses that
    // follow.
    GxmLogAdded log(kDebugLink, kDebugLayer);
    gxn_phy_commit(_OxlGxmHw(adapter));
  }
  _OxlGxmResetGerrowClkAndCrs(adapter);
  // This write carries the reset bit but not the loop bit. The loop is added only after the 500
  // microsecond wait, once the clock bits are back and the receiver is off.
  phyWrite(adapter, 0, 0x8100);
  OxlDelayMicroseconds(500);
  _OxlGxmResetGerrowClkAndCrs(adapter);
  _OxlGxmDisableM88PhyReceiver(adapter);
  phySet(adapter, 0, 0x4000);
  _OxlGxmResetGerrowClkAndCrs(adapter);
  // All three must match exactly. Register 0 shows 0x4100 when the reset bit of 0x8100 has cleared
  // itself and the loop bit 0x4000 has been added; 0x0070 comes from the clock helper and 0x001A
  // is the last selection made by the receiver helper.
  return phyRead(adapter, 0) == 0x4100 && phyRead(adapter, 20) == 0x0070 && phyRead(adapter, 29) == 0x001A;
}

// Besides serving its own PHYs, this is the last step of the Tolmer and Yelva scripts, so a change
// here reaches them and the Brask path too. It programs the PHY first and the forced speed in
// device control second.
BOOLEAN _OxlGxmSetQygaPhyLoopback(Adapter* adapter, UINT16 speed) {
  _OxlGxmHw(adapter)->mac.autoneg = false;
  UINT32 bits = 0;
  if (speed == 100) {
    OxlMaskedDebugPrint(kDebugLink, "Setting QYGA01GXN PHY into loopback at 100 Mbps\n");
    phyWrite(adapter, 0, 0x6100);
    bits = 0x1901;
  } else if (speed == 1000) {
    phyWrite(adapter, 0, 0x4140);
    OxlDelayMilliseconds(250);
    bits = 0x1A01;
  } else if (speed == 10) {
    phyWrite(adapter, 0, 0x4100);
    phySet(adapter, 16, 0x4000);
    bits = 0x1801;
  } else {
    invalidSpeed(speed);
    OxlDelayMicroseconds(500);
    return FALSE;
  }
  // Chipset types need 0x40 as well: at 1000 the value becomes 0x1A01 | 0x40 = 0x1A41, the same
  // bits the MAC loop sets.
  if (chipsetLan(adapter->OxlMacType)) bits |= 0x40;
  UINT32 ctrl = (rd(adapter, kCtrl) & ~kSpeedMask) | bits;
  wr(adapter, kCtrl, ctrl);
  // The status is read after the forced speed is in place. If the link bit is missing without
  // copper, the value just written goes out again with 0xC0 added; device control is not read a
  // second time.
  if (!copper(adapter) && !(rd(adapter, kStatus) & 0x1)) wr(adapter, kCtrl, ctrl | 0xC0);
  OxlDelayMicroseconds(500);
  return TRUE;
}

// This script has no step for 1000. A request for 1000 runs at 100, with speed bits 0x100 from
// 0x1941, and still returns TRUE, so a caller must not take the result as proof of the speed.
BOOLEAN _OxlGxmSetQygbPhyLoopback(Adapter* adapter, UINT16 speed) {
  _OxlGxmHw(adapter)->mac.autoneg = false;
  UINT32 bits = 0;
  if (speed == 10) {
    OxlMaskedDebugPrint(kDebugLink, "Setting Qygb PHY into loopback at 10 Mbps\n");
    phyWrite(adapter, 0, 0x4100);
    bits = 0x1841;
  } else if (speed == 100 || speed == 1000) {
    OxlMaskedDebugPrint(kDebugLink, "Setting Qygb PHY into loopback at 100 Mbps\n");
    phyWrite(adapter, 0, 0x6100);
    bits = 0x1941;
  } else {
    invalidSpeed(speed);
    OxlDelayMicroseconds(500);
    return FALSE;
  }
  writeCtrlSpeed(adapter, bits);
  OxlDelayMicroseconds(500);
  return TRUE;
}

// Touches only the PHY and leaves device control as it is. The special registers of gxn_phy_qype
// come before the loop is switched on, and a speed other than 10 or 100 is treated as 1000.
BOOLEAN _OxlGxmSetLsiPhyLoopback(Adapter* adapter, UINT16 speed) {
  if (phyType(adapter) == gxn_phy_qype) {
    OxlMaskedDebugPrint(kDebugLink, "Entering Kestrow special PHY setup\n");
    phyClear(adapter, 21, 0x0008);
    pagedSet(adapter, 776, 18, 0x0001);
    pagedWrite(adapter, 0, 19, 0x8001);
  }
  phyWrite(adapter, 0, speed == 10 ? 0x4100 : speed == 100 ? 0x6100 : 0x4140);
  OxlDelayMilliseconds(500);
  return TRUE;
}

// A speed other than 10 or 100 is treated as 1000, which also needs register 20 written before the
// loop. The result is TRUE for any speed.
BOOLEAN _OxlGxmSetAthPhyLoopback(Adapter* adapter, UINT16 speed) {
  OxlMaskedDebugPrint(kDebugLink, "Enabling Ath PHY Loopback\n");
  if (speed == 10) {
    phyWrite(adapter, 0, 0x4100);
  } else if (speed == 100) {
    phyWrite(adapter, 0, 0x6100);
  } else {
    phyWrite(adapter, 20, 0x002C);
    phyWrite(adapter, 0, 0x4140);
  }
  // Selection for register 29 and data for register 30, written in table order.
  static constexpr UINT16 kDebugPairs[][2] = {{0x29, 0}, {0x11, 0}, {0x0B, 0}, {0x03, 0x03FF}};
  for (const auto& pair : kDebugPairs) {
    phyWrite(adapter, 29, pair[0]);
    phyWrite(adapter, 30, pair[1]);
  }
  OxlDelayMilliseconds(250);
  // external1000 writes the same three paged values for gxn_phy_qypd, so a change here probably
  // concerns that branch as well.
  pagedWrite(adapter, 769, 16, 0x21C0);
  pagedWrite(adapter, 776, 16, 0x0440);
  pagedWrite(adapter, 776, 18, 0x0101);
  OxlDelayMilliseconds(500);
  return TRUE;
}

// Runs the Qyga script and then waits for the link to show. The wait only delays and logs: the
// result is the Qyga script's, even when no link appears.
BOOLEAN _OxlGxmSetTolmerPhyLoopback(Adapter* adapter, UINT16 speed) {
  if (speed == 1000) {
    OxlMaskedDebugPrint(kDebugLink, "Setting Tolmer PHY into loopback at 1000 Mbps\n");
    phyWrite(adapter, 0, 0x4140);
  } else if (speed == 100) {
    OxlMaskedDebugPrint(kDebugLink, "Setting Tolmer PHY into loopback at 100 Mbps\n");
    phyWrite(adapter, 0, 0x6100);
  }
  const BOOLEAN result = _OxlGxmSetQygaPhyLoopback(adapter, speed);
  // Up to 500 rounds of 10 ms, so a link that never shows costs about five seconds.
  for (int i = 0; i < 500; ++i) {
    const UINT32 status = rd(adapter, kStatus);
    if (status & 0x3) {
      // The logged number is the time waited in milliseconds, not the number of rounds: a link
      // seen at i = 7 is logged as 70.
      const int count = i * 10;
      OxlMaskedDebugPrint(kDebugLinkK1, "Tolmer link up indication after %d iterations\n", count);
      if (speed == 1000) {
        // At 1000 and 100 a link bit alone does not end the wait; the status must also show the
        // matching speed bit, 0x80 or 0x40. At other speeds either link bit is enough.
        if (status & 0x80) {
          OxlMaskedDebugPrint(kDebugLink, "Tolmer 1gb loopback link detected after %d iterations\n", count);
          break;
        }
      } else if (speed == 100) {
        if (status & 0x40) {
          OxlMaskedDebugPrint(kDebugLink, "Tolmer 100mbit loopback link detected after %d iterations\n", count);
          break;
        }
      } else {
        OxlMaskedDebugPrint(kDebugLink, "Tolmer 10mbit loopback link detected after %d iterations\n", count);
        break;
      }
    }
    OxlDelayMilliseconds(10);
  }
  return result;
}

BOOLEAN _OxlGxmSetYelvaPhyLoopback(Adapter* adapter, UINT16 speed) {
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  // This bit survives the rest of the script, because the Qyga step at the end replaces only the
  // speed bits and ORs in its own.
  if (type == GXM_QOMD) setBits(adapter, kCtrl, 0x80);
  UINT16 code = 4;
  if (speed == 1000) {
    code = 6;
    OxlMaskedDebugPrint(kDebugLink, "Setting Yelva PHY into loopback at 1000 Mbps\n");
  } else if (speed == 100) {
    code = 5;
    OxlMaskedDebugPrint(kDebugLink, "Setting Yelva PHY into loopback at 100 Mbps\n");
  } else {
    OxlMaskedDebugPrint(kDebugLink, "Setting Yelva PHY into loopback at 10 Mbps\n");
  }
  // The low three bits hold the speed code: 6 for 1000, 5 for 100 and 4 otherwise. An old value of
  // 0x1046 becomes 0x1045 for 100. An unknown speed is written as 4 here and then refused by the
  // Qyga script, which returns FALSE.
  pagedWrite(adapter, 2, 21, static_cast<UINT16>((pagedRead(adapter, 2, 21) & ~0x7) | code));
  // The reset follows the speed code and gets 1 ms before the next PHY access.
  phyWrite(adapter, 0, phyRead(adapter, 0) | 0x8000);
  OxlDelayMilliseconds(1);
  if (type != GXM_QOMD) {
    pagedSet(adapter, 769, 16, 0x004C);
    pagedSet(adapter, 776, 16, 0x0040);
    pagedSet(adapter, 769, 20, 0x0400);
  }
  return _OxlGxmSetQygaPhyLoopback(adapter, speed);
}

// Works on the PHY alone and leaves device control unchanged. At 10 and 100 a reset write comes
// first and the loop value second; at 1000 the loop value is written straight away. Register
// 0x1830 has already been written when an unknown speed is refused.
BOOLEAN _OxlGxmSetOstrumPhyLoopback(Adapter* adapter, UINT16 speed) {
  _OxlGxmHw(adapter)->mac.autoneg = false;
  phyWrite(adapter, 0x1830, 0x01CC);
  BOOLEAN result = TRUE;
  if (speed == 100) {
    OxlMaskedDebugPrint(kDebugLink, "Setting Ostrum PHY into loopback at 100 Mbps\n");
    phyWrite(adapter, 85, 0x1045);
    phyWrite(adapter, 0, 0xA100);
    phyWrite(adapter, 0, 0x6100);
  } else if (speed == 1000) {
    phyWrite(adapter, 85, 0x1046);
    phyWrite(adapter, 0, 0x4140);
  } else if (speed == 10) {
    phyWrite(adapter, 85, 0x1044);
    phyWrite(adapter, 0, 0x8100);
    phyWrite(adapter, 0, 0x4100);
  } else {
    invalidSpeed(speed);
    result = FALSE;
  }
  phyRead(adapter, 0);
  return result;
}

BOOLEAN _OxlGxmSetBraskLoopback(Adapter* adapter, UINT16 speed) {
  const gxn_phy_type phy = phyType(adapter);
  BOOLEAN result = FALSE;
  if (phy == gxn_phy_qyga_3 || phy == gxn_phy_qygc) {
    OxlMaskedDebugPrint(kDebugLink, "Enabling Brask Qygh phy loopback mode.\n");
    qyghWrite(adapter, 31, speed == 10 ? 0x2190 : speed == 100 ? 0x2390 : 0x2590);
    // Bit 0x1000 of interconnect register 3 is the one the MAC loop writes, so clearing it takes
    // the loop out of the interconnect before the PHY is made to loop.
    qyghWrite(adapter, 2, static_cast<UINT16>(qyghRead(adapter, 2) & ~0x0002));
    qyghWrite(adapter, 3, static_cast<UINT16>(qyghRead(adapter, 3) & ~0x1000));
    // At 100 this is the only place that sets the bit; at 10 the Qyga script, reached through the
    // Tolmer one, sets it again.
    if (speed < 1000) phySet(adapter, 16, 0x4000);
    result = _OxlGxmSetTolmerPhyLoopback(adapter, speed);
  } else if (phy == gxn_phy_qygb) {
    result = _OxlGxmSetQygbPhyLoopback(adapter, speed);
  }
  // Only a loop that succeeded changes extended control: bit 15 on and bit 19 off. A PHY type that
  // matches neither branch leaves the register alone and returns FALSE.
  if (result) wr(adapter, kCtrlExt, (rd(adapter, kCtrlExt) | (1u << 15)) & ~(1u << 19));
  return result;
}

// Sets the MAC side before the PHY, the reverse of the Qyga script. An unknown speed returns
// before any register is written.
BOOLEAN _OxlQebfSetQygaPhyLoopback(Adapter* adapter, UINT16 speed) {
  UINT32 speedBit = 0;
  UINT16 code = 0;
  UINT16 value = 0;
  if (speed == 100) {
    OxlMaskedDebugPrint(kDebugLink, "Setting Qebf PHY into loopback at 100 Mbps\n");
    speedBit = 0x100, code = 5, value = 0xE100;
  } else if (speed == 1000) {
    speedBit = 0x200, code = 6, value = 0xC140;
  } else if (speed == 10) {
    speedBit = 0, code = 4, value = 0xC100;
  } else {
    OxlDelayMicroseconds(500);
    return FALSE;
  }
  clearBits(adapter, kCtrlExt, 0x3u << 22);
  // 0x1801 holds no speed bits, so the chosen bit completes it: at 1000, 0x1801 | 0x200 = 0x1A01.
  writeCtrlSpeed(adapter, 0x1801 | speedBit);
  pagedWrite(adapter, 2, 21, static_cast<UINT16>((pagedRead(adapter, 2, 21) & ~0x7) | 0x4000 | code));
  pagedWrite(adapter, 0, 0, value);
  OxlDelayMilliseconds(250);
  // Same value without the reset bit, 250 ms after the write that had it: 0xC140 becomes 0x4140,
  // which keeps the loop on.
  pagedWrite(adapter, 0, 0, static_cast<UINT16>(value & ~0x8000));
  OxlDelayMilliseconds(250);
  OxlDelayMicroseconds(500);
  return TRUE;
}

// ---- The modes

BOOLEAN _OxlGxmSetMacLoopback(Adapter* adapter) {
  // Forces speed and link in device control, then turns the loop on in receive control, or in the
  // interconnect for chipset types. There is no failing path: the mode is stored at the end and
  // the result is TRUE.
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  gxn_hw* hw = _OxlGxmHw(adapter);
  OxlMaskedDebugPrint(kDebugLink, "_OxlGxmSetMacLoopback\n");
  // Its result does not stop the loop.
  if (type == GXM_QOXE || type == GXM_QOXF) _OxlDorvan2ConfigureJumboFrames(adapter, FALSE);
  const bool chipset = chipsetLan(type);
  if (chipset) {
    OxlMaskedDebugPrint(kDebugLink, "Starting Qygh loopback script.\n");
    qyghWrite(adapter, 2, 0x05CC);
    qyghWrite(adapter, 3, 0x1000);
    // An FPGA gets 0x2190, the value _OxlGxmSetBraskLoopback uses for 10; other hardware gets
    // 0x2590, its value for 1000.
    if (hw->mac.is_fpga) {
      qyghWrite(adapter, 31, 0x2110);
      qyghWrite(adapter, 31, 0x2190);
    } else {
      qyghWrite(adapter, 31, 0x2590);
    }
    OxlMaskedDebugPrint(kDebugLink, "Ending Qygh loopback script.\n");
    OxlDelayMilliseconds(500);
  }
  UINT32 ctrl = rd(adapter, kCtrl);
  if (copper(adapter)) {
    // The link bit in the standard MII status register latches a loss until it is read. This first
    // read clears an old loss, so the second one shows the present state.
    phyRead(adapter, 1);
    const UINT16 phyStatus = phyRead(adapter, 1);
    if (!(phyStatus & 0x4) && !chipset) {
      OxlMaskedDebugPrint(kDebugLink, "Setting I_LOS because link is down.\n");
      ctrl |= 0x80;
    }
  } else if (type == GXM_QOMF) {
    OxlMaskedDebugPrint(kDebugLink, "Qbza Fiber/SerDes MAC Loopback - clearing bits 22 & 23 of EXT CTRL\n");
    clearBits(adapter, kCtrlExt, 0x3u << 22);
  }
  // With the old speed cleared, the OR below leaves exactly 0x200, or 0x100 for gxn_phy_qygb,
  // whose own PHY script also stops at 100.
  if (!chipset) ctrl &= ~kSpeedMask;
  ctrl |= hw->phy.type == gxn_phy_qygb ? 0x1941 : 0x1A41;
  // Has to come after the OR above, since it removes the speed bits just set and so leaves the
  // value for 10.
  if (hw->mac.is_fpga && hw->mac.type == gxn_qebd) {
    OxlMaskedDebugPrint(kDebugLink, "FPGA detected, using 10mb speed\n");
    ctrl &= ~kSpeedMask;
  }
  wr(adapter, kCtrl, ctrl);
  // Chipset types skip this because their loop was already made in the interconnect.
  if (!chipset) setBits(adapter, kRctl, 0x40);
  if (!copper(adapter) && type == GXM_QOMF) {
    OxlMaskedDebugPrint(kDebugLink, "Writing 0x1F0582 to QYG CTRL\n");
    wr(adapter, kInterconnect, 0x001F0582);
  }
  if (type == GXM_QOMD) {
    // The same settings twice, the second time with the reset bit. Neither value has the loop bit
    // 0x4000, so the PHY itself does not loop.
    phyWrite(adapter, 0, 0x2140);
    phyWrite(adapter, 0, 0xA140);
  }
  if (type == GXM_QEBB) phyClear(adapter, 0, 0x1000);
  OxlMaskedDebugPrint(kDebugLink, "MAC Loop Back Set\n");
  setPrivateMode(adapter, OXL_LOOPBACK_MODE_MAC);
  return TRUE;
}

BOOLEAN _OxlGxmSetPhyLoopback(Adapter* adapter, UINT16 speed) {
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  const gxn_phy_type phy = phyType(adapter);
  // The flag is held at FALSE while the scripts run and put back below. Every branch therefore has
  // to fall through to that line; a return from inside one would leave the adapter marked as not
  // stopped.
  const BOOLEAN stopped = adapter->AdapterStopped;
  adapter->AdapterStopped = FALSE;
  auto refuseNonCopper = [&] {
    OxlMaskedDebugPrint(kDebugLink, "gxn_set_phy_loopback called on non-supported adapter.  No action.\n");
    return FALSE;
  };
  auto m88 = [&] {
    OxlMaskedDebugPrint(kDebugLink, "Enabling M88GXN loopback mode.\n");
    return _OxlGxmSetIntegratedM88PhyLoopback(adapter, speed);
  };
  auto qyga = [&] {
    OxlMaskedDebugPrint(kDebugLink, "Enabling QYGA01FXN loopback mode.\n");
    return _OxlGxmSetQygaPhyLoopback(adapter, speed);
  };
  BOOLEAN result = FALSE;
  if (type == GXM_QAPD) {
    if (!copper(adapter)) {
      result = refuseNonCopper();
    } else {
      OxlMaskedDebugPrint(kDebugLink, "Enabling Qapd-{GC,PC} PHYloopback workaround\n");
      // Stops at the first attempt whose registers read back correctly, and gives up with FALSE
      // after ten.
      for (int attempt = 0; attempt < 10 && !result; ++attempt) result = _OxlGxmSetNonIntegratedPhyLoopback(adapter);
    }
  } else if (type == GXM_QAPE) {
    result = copper(adapter) ? m88() : refuseNonCopper();
  } else if (type == GXM_QAPA || type == GXM_QAPF || type == GXM_QOMC) {
    result = m88();
  } else if (type == GXM_QAPB || type == GXM_QAPH || type == GXM_QOMA) {
    result = qyga();
  } else if (type == GXM_QOMD) {
    OxlMaskedDebugPrint(kDebugLink, "Enabling Yelva for Dunmar loopback mode.\n");
    result = _OxlGxmSetYelvaPhyLoopback(adapter, speed);
  } else if (type == GXM_QOMF) {
    if (phy == gxn_phy_qyga_3) {
      result = qyga();
    } else {
      OxlMaskedDebugPrint(kDebugLink, "Enabling M88GXN loopback mode.\n");
      result = _OxlGxmSetOstrumPhyLoopback(adapter, speed);
    }
  } else if (chipsetLan(type)) {
    // On chipset types the PHY chooses the script, not the MAC. gxn_phy_qypd is tested before the
    // range, and the range depends on the order of the PHY type values.
    OxlMaskedDebugPrint(kDebugLink, "Enabling Brask loopback mode for phy %d.\n", static_cast<int>(phy));
    if (phy == gxn_phy_qygc)
      result = _OxlGxmSetYelvaPhyLoopback(adapter, speed);
    else if (phy == gxn_phy_qypd)
      result = _OxlGxmSetAthPhyLoopback(adapter, speed);
    else if (phy >= gxn_phy_qypc && phy <= gxn_phy_qebc)
      result = _OxlGxmSetLsiPhyLoopback(adapter, speed);
    else
      result = _OxlGxmSetBraskLoopback(adapter, speed);
  } else if (type == GXM_QEBA || type == GXM_QEBB) {
    OxlMaskedDebugPrint(kDebugLink, "Enabling Pelk/Drusk/Redfen/Tolmer loopback mode.\n");
    result = _OxlGxmSetTolmerPhyLoopback(adapter, speed);
  } else if (type == GXM_QEBF || type == GXM_QEBG) {
    OxlMaskedDebugPrint(kDebugLink, "Enabling Corlin/Marthen loopback mode.\n");
    result = _OxlQebfSetQygaPhyLoopback(adapter, speed);
  } else {
    OxlMaskedDebugPrint(kDebugLink, "Falling to DEFAULT PHY LB enable\n");
    result = phy == gxn_phy_m88 ? _OxlGxmSetIntegratedM88PhyLoopback(adapter, speed)
                                : _OxlGxmSetQygaPhyLoopback(adapter, speed);
  }
  adapter->AdapterStopped = stopped;
  // After a failure the stored mode stays what it was before the call.
  if (result) setPrivateMode(adapter, OXL_LOOPBACK_MODE_PHY);
  return result;
}

BOOLEAN _OxlGxmSetSerdesLoopback(Adapter* adapter) {
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  // Stored up front because every path below returns TRUE.
  setPrivateMode(adapter, OXL_LOOPBACK_MODE_TRANSCEIVER);
  // Forces the link only when the PCS reports none: 0x3D goes into PCS link control and 0x80 into
  // device control. With the link already up it writes nothing. Callers program the loop itself
  // before calling it.
  auto linkTest = [&](bool clearPcsBit16) {
    const UINT32 lstat = rd(adapter, kPcsLstat);
    OxlMaskedDebugPrint(kDebugLink, "_OxlGxmSetSerdesLoopback: GXN_PCS_LSTAT reads 0x%08x\n", lstat);
    if (lstat & 0x10) {
      OxlMaskedDebugPrint(kDebugLink, "_OxlGxmSetSerdesLoopback: Link is up\n");
    } else {
      OxlMaskedDebugPrint(kDebugLink, "_OxlGxmSetSerdesLoopback: Link is down\n");
      UINT32 pcs = rd(adapter, kPcsLctl);
      if (clearPcsBit16) pcs &= ~(1u << 16);
      wr(adapter, kPcsLctl, pcs | 0x3D);
      OxlMaskedDebugPrint(kDebugLink, "_OxlGxmSetSerdesLoopback: setting ILOS\n");
      setBits(adapter, kCtrl, 0x80);
    }
    OxlMaskedDebugPrint(kDebugLink, "_OxlGxmSetSerdesLoopback: setting SerDes loopback mode\n");
    return TRUE;
  };
  if (type == GXM_QOMA) {
    OxlMaskedDebugPrint(kDebugLink, "Fiber/SerDes Drane script running.\n");
    setBits(adapter, kCtrl, 0x40);
    clearBits(adapter, kSerdesControl, 1u << 31);
    // Loss of signal is inverted only if the status shows no link once 0x40 is set.
    if (!(rd(adapter, kStatus) & 0x2)) setBits(adapter, kCtrl, 0x80);
    // Leaving loopback writes 0x400 to this register for the same type, which takes the extra 0x10
    // out again.
    wr(adapter, kTxcw, 0x410);
    OxlDelayMilliseconds(10);
    return TRUE;
  }
  if (type == GXM_QEBB) {
    OxlMaskedDebugPrint(kDebugLink, "Fiber/SerDes Drusk script running.\n");
    setBits(adapter, kRctl, kRctlLoopback);
    wr(adapter, kTxcw, 0x410);
    wr(adapter, kCtrl, (rd(adapter, kCtrl) & ~((1u << 3) | (1u << 27) | (1u << 28))) | 0x41);
    clearBits(adapter, kInterconnect, 0x4);
    wr(adapter, kPcsLctl, (rd(adapter, kPcsLctl) & ~(1u << 16)) | 0x3D);
    return TRUE;
  }
  if (type == 60 || type == 61) {
    OxlMaskedDebugPrint(kDebugLink, "Fiber/SerDes Pelk script running.\n");
    // Clears what an earlier link test may have forced, so that linkTest judges the link without
    // it and sets the bit again only if the link is down.
    clearBits(adapter, kCtrl, 0x80);
    return linkTest(false);
  }
  // Takes the remaining types from GXM_QEBC up. Only those up to GXM_QEBE also get the PCS
  // configuration bit, and it is set before the link test.
  if (type >= GXM_QEBC) {
    OxlMaskedDebugPrint(kDebugLink, "Fiber/SerDes Redfen script running.\n");
    wr(adapter, kCtrl, (rd(adapter, kCtrl) & ~((1u << 7) | (1u << 27) | (1u << 28))) | 0x41);
    setBits(adapter, kRctl, kRctlLoopback);
    clearBits(adapter, kInterconnect, 0x4);
    if (type <= GXM_QEBE) setBits(adapter, kPcsCfg, 0x1);
    return linkTest(true);
  }
  setBits(adapter, kRctl, kRctlLoopback);
  return TRUE;
}

// The MAC registers are overwritten whole here, not merged, so earlier settings in them are lost.
// 0x0140 in PHY register 0 has no loop bit, since the plug closes the loop outside the PHY.
void _OxlGxmEnablePiltExternalLoopback1000(OXL_ADAPTER_HANDLE handle) {
  wr(handle, kCtrl, 0x40);
  wr(handle, kRctl, 0x803E);
  wr(handle, kCtrlExt, 0x0DD0);
  phyWrite(handle, 0, 0x0140);
  OxlDelayMilliseconds(10);
  phyWrite(handle, 9, 0x1A00);
  phyWrite(handle, 18, 0x0C10);
  phyWrite(handle, 18, 0x1C10);
  phyWrite(handle, 0x1F37, 0x0076);
  // Written as a pulse, 1 and then 0, after the other PHY settings are in place.
  phyWrite(handle, 0x1F33, 1);
  phyWrite(handle, 0x1F33, 0);
  OxlDelayMilliseconds(50);
}

// Starts with the same PHY writes as the Pilt set-up but leaves the MAC registers alone and ends
// with its own table, written in order.
void _OxlGxmEnableCrundExternalLoopback1000(OXL_ADAPTER_HANDLE handle) {
  phyWrite(handle, 0, 0x0140);
  OxlDelayMilliseconds(10);
  phyWrite(handle, 9, 0x1A00);
  phyWrite(handle, 18, 0x0C10);
  phyWrite(handle, 18, 0x1C10);
  static constexpr UINT16 kWrites[][2] = {
      {0x1F35, 0x0065}, {0x1837, 0x3F7C}, {0x1437, 0x3FDC}, {0x1237, 0x3F7C}, {0x1137, 0x3FDC}};
  for (const auto& w : kWrites) phyWrite(handle, w[0], w[1]);
  OxlDelayMilliseconds(50);
}

namespace {

// 10 or 100 full with a plug: auto-negotiation on two PHY types, the forced
// speed elsewhere.
BOOLEAN externalBelow1000(Adapter* a, bool hundred) {
  const gxn_phy_type phy = phyType(a);
  if (phy == gxn_phy_qypd || phy == gxn_phy_qypc) {
    OxlMaskedDebugPrint(kDebugLinkK1, hundred ? "Using AutoNeg with only 100M FULL for external loopback\n"
                                              : "Using AutoNeg with only 10M FULL for external loopback\n");
    autoNegotiateOnly(a, hundred ? OXL_SPEED_DUPLEX_100_FULL : OXL_SPEED_DUPLEX_10_FULL);
    // Written after the link reset made by the negotiation, not before it.
    pagedWrite(a, 776, 18, 0x0101);
    OxlDelayMilliseconds(500);
    return TRUE;
  }
  // Reset first, then the same settings without it: 0xA100 becomes 0x2100 for 100, and 0x8100
  // becomes 0x0100 for 10. Device control follows with the same speed, 0x100 or 0.
  phyWrite(a, 0, hundred ? 0xA100 : 0x8100);
  OxlDelayMilliseconds(10);
  phyWrite(a, 0, hundred ? 0x2100 : 0x0100);
  OxlDelayMilliseconds(10);
  writeCtrlSpeed(a, hundred ? 0x1941 : 0x1841);
  return TRUE;
}

// The first matching test wins, and PHY types, one device id and MAC types are mixed, so the order
// decides which script a part gets. The max flag matters only at the end, where no script matched.
BOOLEAN external1000(Adapter* a, bool max) {
  const OXL_MAC_TYPE type = a->OxlMacType;
  const gxn_phy_type phy = phyType(a);
  if (phy == gxn_phy_qyga) {
    _OxlGxmEnablePiltExternalLoopback1000(a);
    return TRUE;
  }
  if (phy == gxn_phy_qyga_2) {
    _OxlGxmEnableCrundExternalLoopback1000(a);
    return TRUE;
  }
  if (a->VendorInfo.Device == GXN_DEV_ID_QEBC_EXTERNAL_1000) {
    OxlMaskedDebugPrint(kDebugLink, "Setting up 1gb external loopback\n");
    autoNegotiateOnly(a, OXL_SPEED_DUPLEX_1000_FULL);
    OxlDelayMilliseconds(1000);
    return TRUE;
  }
  if (phy == gxn_phy_m88 || (phy >= gxn_phy_qypc && phy <= gxn_phy_qebc)) {
    if (type > GXM_QEBE) {
      pagedWrite(a, 6, 18, 8);
      clearBits(a, kCtrlExt, 0x3u << 22);
      // Built up over three writes: from 0x4140 the loop bit goes and 0x1100 comes in, giving
      // 0x1140; then 0x1340 restarts negotiation and 0x9340 adds the reset.
      UINT16 control = static_cast<UINT16>((pagedRead(a, 0, 0) & ~0x4000) | 0x1100);
      pagedWrite(a, 0, 0, control);
      control |= 0x0200;
      pagedWrite(a, 0, 0, control);
      control |= 0x8000;
      pagedWrite(a, 0, 0, control);
      autoNegotiateOnly(a, OXL_SPEED_DUPLEX_1000_FULL);
    } else {
      autoNegotiateOnly(a, OXL_SPEED_DUPLEX_1000_FULL);
      // Set only after the negotiation, so the link reset it runs comes before this bit.
      pagedSet(a, 0, 19, 0x0080);
    }
    OxlDelayMilliseconds(100);
    return TRUE;
  }
  if (phy == gxn_phy_qypd) {
    writeCtrlSpeed(a, 0x1A41);
    OxlDelayMilliseconds(100);
    pagedSet(a, 0, 11, 0x8000);
    pagedSet(a, 0, 17, 0x0001);
    // Written directly to the MAC register instead of through the PHY helpers, in this order and
    // with 100 ms after each.
    for (UINT32 v : {0x045D000Bu, 0x045E3C00u, 0x045D0011u, 0x045E7553u}) {
      wr(a, kMdic, v);
      OxlDelayMilliseconds(100);
    }
    phyWrite(a, 0, 0x8140);
    OxlDelayMilliseconds(100);
    pagedWrite(a, 769, 16, 0x21C0);
    pagedWrite(a, 776, 16, 0x0440);
    pagedWrite(a, 776, 18, 0x0101);
    OxlDelayMilliseconds(500);
    // The forced speed is written again because the PHY was reset since the first time.
    writeCtrlSpeed(a, 0x1A41);
    OxlDelayMilliseconds(100);
    return TRUE;
  }
  if (phy == gxn_phy_qygf || phy == gxn_phy_qygc || type == GXM_QOMD) {
    OxlMaskedDebugPrint(kDebugLink, "Setting up Ostrum 1gb external loopback\n");
    pagedSet(a, 6, 16, 0x0020);
    autoNegotiateOnly(a, OXL_SPEED_DUPLEX_1000_FULL);
    OxlDelayMilliseconds(1000);
    return TRUE;
  }
  if (phy == gxn_phy_qyga_3) {
    phyWrite(a, 0, 0x0140);
    phyWrite(a, 9, 0x1B00);
    phyWrite(a, 18, 0x1610);
    phyWrite(a, 0x1F37, 0x3F1C);
    return TRUE;
  }
  if (type == GXM_QOMC) {
    OxlMaskedDebugPrint(kDebugLink, "Setting up Quarro external loopback at 1gb\n");
    phyWrite(a, 18, 0);
    phyWrite(a, 9, 0x1B00);
    phySet(a, 0, 0x8000);
    static constexpr UINT16 kIndexBits[][2] = {{7, 0x0008}, {0x10, 0x0002}, {0x12, 0x0001}};
    for (const auto& ib : kIndexBits) {
      // The selection must come before phySet, which reads register 30 as well as writing it.
      phyWrite(a, 29, ib[0]);
      phySet(a, 30, ib[1]);
    }
    return TRUE;
  }
  // A request for the maximum accepts 100 where no script for 1000 matched. An explicit request
  // for 1000 fails instead.
  if (max) {
    OxlMaskedDebugPrint(kDebugLink,
                        "Warning: No script provided for this PHY so defaulting to 'max' 100mbit extlb.\n");
    return externalBelow1000(a, true);
  }
  OxlMaskedDebugPrint(kDebugLink, "Error: 1gb or max external loopback specified but no PHY type programmed.\n");
  return FALSE;
}

}  // namespace

// Only 10, 100 and 1000 full duplex and the maximum have a script; any other value, half duplex
// included, gives FALSE.
BOOLEAN _OxlGxmSetExternalLoopback(Adapter* adapter, OXL_LINK_SETTINGS* settings) {
  const OXL_SPEED_DUPLEX speed = settings->ForcedSpeedDuplex;
  BOOLEAN result = FALSE;
  if (speed == OXL_SPEED_DUPLEX_10_FULL)
    result = externalBelow1000(adapter, false);
  else if (speed == OXL_SPEED_DUPLEX_100_FULL)
    result = externalBelow1000(adapter, true);
  else if (speed == OXL_SPEED_DUPLEX_1000_FULL || speed == OXL_SPEED_DUPLEX_MAX)
    result = external1000(adapter, speed == OXL_SPEED_DUPLEX_MAX);
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  // These two type-specific writes follow the script whatever its result was.
  if (type == GXM_QOXD || type == GXM_QOXE) phyWrite(adapter, 0x6051, 0x9004);
  if (type == GXM_QEBE) pagedWrite(adapter, 6, 18, 8);
  // Stored last, because the scripts that negotiate run another link reset with settings of their
  // own, and that reset can store a mode too.
  if (result) setPrivateMode(adapter, OXL_LOOPBACK_MODE_EXTERNAL);
  return result;
}

// Applies settings->LoopbackMode and may rewrite the record: a PHY request on an FPGA becomes
// external, a transceiver request on some types becomes PHY, and an unknown mode becomes none.
// Callers should read the mode back from the record afterwards.
BOOLEAN _OxlGxmSetLoopbackMode(Adapter* adapter, OXL_LINK_SETTINGS* settings) {
  const OXL_MEDIA_TYPE media = OxlGetMediaType(adapter);
  GxmLogAdded hardwareLog(kDebugLink, kDebugHardwareAdded);
  const OXL_MAC_TYPE type = adapter->OxlMacType;
  gxn_hw* hw = _OxlGxmHw(adapter);
  auto mphyGbe = [&] {
    if (type == GXM_QEBE) _OxlGxmSetMphyGbeMode(adapter);
  };
  switch (settings->LoopbackMode) {
    case OXL_LOOPBACK_MODE_NONE: {
      OxlMaskedDebugPrint(kDebugLink, "Ensuring loopback mode is not set.\n");
      setPrivateMode(adapter, OXL_LOOPBACK_MODE_NONE);
      clearBits(adapter, kRctl, kRctlLoopback);
      // The chipset LAN loops in the interconnect, which nothing else undoes.
      if (chipsetLan(type) && hw->phy.type != gxn_phy_qygb) {
        // The mask covers the 0x1000 written by the MAC loop. Nothing is written when both bits
        // are already clear.
        const UINT16 interconnect = qyghRead(adapter, 3);
        if (interconnect & 0x3000) qyghWrite(adapter, 3, static_cast<UINT16>(interconnect & ~0x3000));
      }
      if (media != OXL_MEDIA_TYPE_COPPER) {
        if (type == GXM_QOMA || type >= GXM_QEBA) wr(adapter, kTxcw, 0x400);
        // The GXM_QOMF MAC loop without copper clears bits 22 and 23 of extended control. The
        // saved value that DeviceSpecific points to brings them back; with a null pointer the
        // register stays as it is.
        if (type == GXM_QOMF && adapter->DeviceSpecific != nullptr) {
          const UINT32 saved = *static_cast<const UINT32*>(adapter->DeviceSpecific);
          OxlMaskedDebugPrint(kDebugLink, "Writing 0x%08x to CTRL_EXT\n", saved);
          wr(adapter, kCtrlExt, saved);
        }
      } else {
        const UINT16 control = phyRead(adapter, 0);
        // The PHY is reset only if its loop bit was on, so a request for no loopback does not
        // reset a PHY that was not looping.
        if (control & 0x4000) {
          phyWrite(adapter, 0, static_cast<UINT16>(control & ~0x4000));
          OxlMaskedDebugPrint(kDebugLink, "Resetting PHY via shared code\n");
          GxmLogAdded log(kDebugLink, kDebugLayer);
          gxn_phy_hw_reset(hw);
        }
      }
      mphyGbe();
      return TRUE;
    }
    case OXL_LOOPBACK_MODE_MAC:
      OxlMaskedDebugPrint(kDebugLink, "Setting MAC loopback mode.\n");
      mphyGbe();
      return _OxlGxmSetMacLoopback(adapter);
    case OXL_LOOPBACK_MODE_PHY: {
      mphyGbe();
      // An FPGA gets an external loop in place of the PHY loop, at 100 for one device id and 10
      // for the others, whatever speed was asked for. One device id is exempt and goes on to the
      // real PHY scripts.
      if (hw->mac.is_fpga && adapter->VendorInfo.Device != GXN_DEV_ID_QOXC_FPGA_PHY_LOOPBACK) {
        settings->AutoNegEnabled = FALSE;
        settings->LoopbackMode = OXL_LOOPBACK_MODE_EXTERNAL;
        settings->ForcedSpeedDuplex = adapter->VendorInfo.Device == GXN_DEV_ID_QEBC_FPGA_100_LOOPBACK
                                          ? OXL_SPEED_DUPLEX_100_FULL
                                          : OXL_SPEED_DUPLEX_10_FULL;
        return _OxlGxmSetExternalLoopback(adapter, settings);
      }
      // The default covers every request other than 10 full and 100 full, the maximum included.
      UINT16 speed = 1000;
      if (settings->ForcedSpeedDuplex == OXL_SPEED_DUPLEX_10_FULL) {
        speed = 10;
        OxlMaskedDebugPrint(kDebugLink, "Setting PHY loopback mode at 10mbit.\n");
      } else if (settings->ForcedSpeedDuplex == OXL_SPEED_DUPLEX_100_FULL) {
        speed = 100;
        OxlMaskedDebugPrint(kDebugLink, "Setting PHY loopback mode at 100mbit.\n");
      } else {
        OxlMaskedDebugPrint(kDebugLink, "Setting PHY loopback mode at 1gb.\n");
      }
      return _OxlGxmSetPhyLoopback(adapter, speed);
    }
    case OXL_LOOPBACK_MODE_TRANSCEIVER:
      OxlMaskedDebugPrint(kDebugLink, "Setting transceiver loopback mode.\n");
      mphyGbe();
      if (type >= GXM_QAPE && type <= GXM_QAPF) {
        // The second call sees the PHY mode and cannot come back to this case, so the recursion is
        // one level deep.
        settings->LoopbackMode = OXL_LOOPBACK_MODE_PHY;
        return _OxlGxmSetLoopbackMode(adapter, settings);
      }
      // Copper has no transceiver loop here: the result is FALSE and the stored mode is not
      // changed.
      return media != OXL_MEDIA_TYPE_COPPER ? _OxlGxmSetSerdesLoopback(adapter) : FALSE;
    case OXL_LOOPBACK_MODE_EXTERNAL:
      mphyGbe();
      return _OxlGxmSetExternalLoopback(adapter, settings);
    // The one mode that does not call mphyGbe. The speed and PCS link control are set before the
    // mPHY itself, and if that last step fails the stored mode becomes none.
    case OXL_LOOPBACK_MODE_MPHY: {
      OxlMaskedDebugPrint(kDebugLink, "Setting mPHY loopback mode.\n");
      writeCtrlSpeed(adapter, 0x1A41);
      wr(adapter, kPcsLctl, (rd(adapter, kPcsLctl) & ~(1u << 16)) | 0x39);
      const bool up = _OxlGxmSetMphyLoopbackInSapisMode(adapter) == OXL_SUCCESS;
      setPrivateMode(adapter, up ? OXL_LOOPBACK_MODE_MPHY : OXL_LOOPBACK_MODE_NONE);
      return up ? TRUE : FALSE;
    }
    default:
      OxlMaskedDebugPrint(kDebugLink, "Invalid Loopback Mode %x specified - not setting loopback.\n",
                          static_cast<unsigned>(settings->LoopbackMode));
      mphyGbe();
      setPrivateMode(adapter, OXL_LOOPBACK_MODE_NONE);
      settings->LoopbackMode = OXL_LOOPBACK_MODE_NONE;
      return FALSE;
  }
}

// ---- Line loopback

OXL_STATUS _OxlGxmSetMarvellLineLoopback(OXL_ADAPTER_HANDLE handle, BOOLEAN enable, UINT32 page, UINT32 reg) {
  OXL_LINK_STATE state{};
  state.Size = sizeof state;
  OxlGetLinkState(handle, &state);
  // Line loopback may not be switched on over another loopback mode. Switching it off skips this
  // test, so it can be undone in any mode.
  if (enable && state.LoopbackMode != OXL_LOOPBACK_MODE_NONE) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  UINT16 value = 0;
  OxlReadPhyRegister16Ex(handle, page, reg, &value);
  // Only bit 0x4000 changes: 0x1046 becomes 0x5046 when enabled and returns to 0x1046 when
  // disabled. The status returned is that of the write below.
  value = enable ? static_cast<UINT16>(value | 0x4000) : static_cast<UINT16>(value & ~0x4000);
  return OxlWritePhyRegister16Ex(handle, page, reg, value);
}

OXL_STATUS _OxlGxmSetLineLoopback(OXL_ADAPTER_HANDLE handle, BOOLEAN enable) {
  // Must come first, because the media and PHY tests below already use the adapter behind the
  // handle.
  if (!OXL_IS_HANDLE_VALID(handle)) return OxlInvalidHandleStatus();
  if (copper(handle)) {
    const gxn_phy_type phy = phyType(handle);
    // The PHY decides where the line loop bit lives: page 2 register 21 here, page 0 register 20
    // for an m88 PHY on GXM_QOMC. Other combinations, and media other than copper, are reported as
    // not implemented.
    if (phy == gxn_phy_qygc || phy == gxn_phy_qygf) return _OxlGxmSetMarvellLineLoopback(handle, enable, 2, 21);
    if (handle->OxlMacType == GXM_QOMC && phy == gxn_phy_m88)
      return _OxlGxmSetMarvellLineLoopback(handle, enable, 0, 20);
  }
  return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
}
