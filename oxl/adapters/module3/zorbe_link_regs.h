// Registers and fields the link, PHY and loopback slots share (internal to
// the module).
#pragma once

#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe/zorbe_generations.h"
#include "oxl/adapters/module3/zorbe_link.h"
#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_status.h"

namespace zorbe_link {

inline constexpr UINT32 kDebugPhy = 0x00000800;
inline constexpr UINT32 kDebugLink = 0x00001000;
inline constexpr UINT32 kDebugLinkState = 0x00002000;
inline constexpr UINT32 kDebugEntry = 0x00010000;
inline constexpr UINT32 kDebugLoopback = 0x00101000;

inline constexpr OXL_REGISTER kEicr = 0x00800;
inline constexpr OXL_REGISTER kPins = 0x00020;
inline constexpr OXL_REGISTER kFcttv = 0x03200;
inline constexpr OXL_REGISTER kHlreg0 = 0x04240;
inline constexpr OXL_REGISTER kAutoc = 0x042A0;
inline constexpr OXL_REGISTER kLinks = 0x042A4;
inline constexpr OXL_REGISTER kAutoc2 = 0x042A8;
inline constexpr OXL_REGISTER kLineLoopbackControl = 0x042B8;
inline constexpr OXL_REGISTER kMmngc = 0x042D0;
inline constexpr OXL_REGISTER kMacc = 0x04330;

inline constexpr UINT32 kEicrLinkChange = 1u << 20;
inline constexpr UINT32 kLinksUp = 1u << 30;
inline constexpr UINT32 kMacLoopback = 1u << 15;
inline constexpr UINT32 kForceLinkUp = 1u << 0;  // AUTOC and MACC
inline constexpr UINT32 kLineLoopback = 1u << 11;
inline constexpr UINT32 kPhyResetVeto = 1u << 0;

// AUTOC2's 10-gigabit serial PMA (00 KR, 01 XFI, 10 SFI).
struct ZorbeAutoc2 {
  UINT32 raw;
  static constexpr UINT32 SERIAL_SHIFT = 16;
  static constexpr UINT32 SERIAL_MASK = 0x3u << SERIAL_SHIFT;
  static constexpr UINT32 SFI = 2;
  constexpr UINT32 serial() const { return (raw & SERIAL_MASK) >> SERIAL_SHIFT; }
  static constexpr UINT32 withSerial(UINT32 value, UINT32 serial) {
    return (value & ~SERIAL_MASK) | serial << SERIAL_SHIFT;
  }
};

// MDIO devices, registers and bits of the loopbacks.
inline constexpr UINT32 kPmaDevice = 1;
inline constexpr UINT32 kPcsDevice = 3;
inline constexpr UINT32 kPhyXsDevice = 4;
inline constexpr UINT32 kAutonegDevice = 7;
inline constexpr UINT16 kMdioLoopback = 1u << 14;  // PCS and PHY-XS control
inline constexpr OXL_REGISTER kExternalLoopbackRegister = 0xE400;
inline constexpr UINT16 kExternalLoopback = 0x8000;
inline constexpr OXL_REGISTER kPhyStateRegister = 0xC810;
constexpr UINT16 phyState(UINT16 value) { return (value >> 9) & 0x1F; }
inline constexpr UINT16 kPhyStateAutoneg = 2;
inline constexpr UINT16 kPhyStateExternalLoopback = 4;

inline constexpr UINT16 kAnalogSemaphore = 0x8;
inline constexpr UINT32 kAnalogPage = 1;

inline bool isQxa(OXL_ADAPTER_HANDLE h) { return h->OxlMacType == OXL_MAC_TYPE_ZORBE_QXA; }
inline bool isQxb(OXL_ADAPTER_HANDLE h) { return h->OxlMacType == OXL_MAC_TYPE_ZORBE_QXB; }
inline bool isQxc(OXL_ADAPTER_HANDLE h) { return h->OxlMacType == OXL_MAC_TYPE_ZORBE_QXC; }
inline bool isQxcOrQxd(OXL_ADAPTER_HANDLE h) {
  return h->OxlMacType == OXL_MAC_TYPE_ZORBE_QXC || h->OxlMacType == OXL_MAC_TYPE_ZORBE_QXD;
}
// The two copper 10-gigabit PHYs the layer knows.
inline bool copperPhy(const zorbe_hw* hw) { return hw->phy.type == zorbe_phy_tn || hw->phy.type == zorbe_phy_aq; }

inline UINT32 readMac(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg) {
  UINT32 value = 0;
  OxlReadMacRegister32(h, reg, &value);
  return value;
}
inline void writeMac(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 value) { OxlWriteMacRegister32(h, reg, value); }
inline void setMacBits(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 bits) { writeMac(h, reg, readMac(h, reg) | bits); }
inline void clearMacBits(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 bits) {
  writeMac(h, reg, readMac(h, reg) & ~bits);
}

inline OXL_STATUS notImplemented() { return OxlCode(OXL_CODE_NOT_IMPLEMENTED); }
// A layer code passed on as it comes.
inline OXL_STATUS asStatus(int32_t status) { return static_cast<OXL_STATUS>(status); }

// qxb writes AUTOC for a pipeline reset through cached_autoc, which the
// reset writes back: the value must be cached for it to hold.
inline void writeAutoc(OXL_ADAPTER_HANDLE h, zorbe_hw* hw, UINT32 value) {
  writeMac(h, kAutoc, value);
  hw->mac.cached_autoc = value;
}

}  // namespace zorbe_link
