// The link modes of the first two generations as data: the family's modes
// with their names, each generation's list, the AUTOC/AUTOC2 settings a
// mode selects, and the decode of the registers back into a mode.
#include <optional>
#include <span>

#include "oxl/adapters/module3/zorbe_link_regs.h"
#include "oxl/device/oxl_link_mode.h"

using namespace zorbe_link;

namespace {

// The number is the key shared by the mode lists, the settings table and the decode, so a mode
// added to one of them needs its row here or it is reported as "Unknown".
struct ModeName {
  UINT32 number;
  const CHAR* name;
};

// clang-format off
constexpr ModeName kModeNames[] = {
    {0, "Unknown"},
    {6, "XAUI 10gb No AN"},
    {7, "CX4 10gb No AN"},
    {8, "KX/KX4 1gb/10gb"},
    {9, "KX/KX4 1g/10g with Clause 37 1gb AN "},
    {10, "BX 1gb"},
    {11, "BX 1gb with Clause 37 AN"},
    {12, "KX4 10gb No AN"},
    {13, "KX 1gb"},
    {14, "SFI 1gb"},
    {15, "SFI 1gb with Clause 37 AN"},
    {16, "SFI 10gb Serial No Backplane AN"},
    {17, "KR 10gb Serial No Backplane AN"},
    {18, "XFI 10gb Serial No Backplane AN"},
    {19, "KR/KX4/KX 1gb/10gb No 1gb AN"},
    {20, "KR/KX4/KX with Clause 37 1gb AN"},
    {21, "KR/KX4/KX/SGMII 100mb/1gb/10gb"},
    {22, "SGMII KX 100mb/1gb"},
    {23, "SGMII SFI 100mb/1gb"},
    {24, "KX/BX 1gb"},
    {25, "KX/BX 1gb with Clause 37 AN"},
};

constexpr UINT32 kQxaModes[] = {6, 7, 8, 9, 10, 11, 12, 13};
// The order is the one callers receive. These 15 entries are the longest list, so a mode added
// here raises the room a caller's array must have.
constexpr UINT32 kQxbModes[] = {6, 7, 22, 23, 24, 25, 14, 15, 16, 17, 18, 19, 20, 21, 12};

// What a mode sets: the link-mode field (cleared to 000 first), the 1 Gb/s
// PMA bit, the 10 Gb/s parallel PMA and AUTOC2's serial PMA; -1 leaves one.
struct ModeSetting {
  UINT32 mode;
  int lms;
  int pma1g;
  int pma10g;
  int serial;
};

// Some rows are equal on purpose: 13 and 24 both select field 0 with the 1 Gb/s bit set, and the
// decode tells them apart by generation, 13 on qxa and 24 otherwise.
constexpr ModeSetting kModeSettings[] = {
    {6,  1, -1, 0b00, -1},
    {7,  1, -1, 0b10, -1},
    {12, 1, -1, 0b01, -1},
    {8,  4,  1, 0b01, -1},
    {9,  6,  1, 0b01, -1},
    {13, 0,  1, -1, -1},
    {24, 0,  1, -1, -1},
    {10, 0,  0, -1, -1},
    {14, 0,  0, -1, -1},
    {11, 2,  0, -1, -1},
    {15, 2,  0, -1, -1},
    {25, 2,  1, -1, -1},
    {16, 3, -1, -1, 0b10},
    {17, 3, -1, -1, 0b00},
    {18, 3, -1, -1, 0b01},
    {19, 4,  1, 0b01, 0b00},
    {20, 6,  1, 0b01, 0b00},
    {21, 7,  1, 0b01, 0b00},
    {22, 5,  1, -1, -1},
    {23, 5,  0, -1, -1},
};
// clang-format on

constexpr UINT32 kModeUnknown = 0;

// An unlisted number falls back to the first row, which therefore has to stay the "Unknown" one.
OXL_LINK_MODE linkMode(UINT32 number) {
  for (const ModeName& m : kModeNames)
    if (m.number == number) return _OxlMakeLinkMode(m.number, m.name);
  return _OxlMakeLinkMode(kModeUnknown, kModeNames[0].name);
}

std::optional<ModeSetting> settingOf(UINT32 mode) {
  for (const ModeSetting& s : kModeSettings)
    if (s.mode == mode) return s;
  return std::nullopt;
}

// Both bits are cleared before a new value goes in; otherwise 0b10 for mode 7 over an old 0b01
// would merge into 0b11, which decodes as no mode.
constexpr UINT32 kPma10gMask = 0x3u << ZorbeAutoc::PMA_10G_SHIFT;

// The decode of AUTOC and AUTOC2 into a mode number.
UINT32 decode(bool qxa, UINT32 autoc, UINT32 autoc2) {
  const UINT32 f = ZorbeAutoc{autoc}.lms();
  const UINT32 p10 = ZorbeAutoc{autoc}.pma10g();
  const bool p1 = (autoc & ZorbeAutoc::PMA_1G_KX) != 0;
  const UINT32 s = ZorbeAutoc2{autoc2}.serial();
  UINT32 mode = kModeUnknown;
  // Kept in a variable rather than returned, since field 1 means the same on both paths below;
  // each hands it back when none of its own cases match. With 0b11 it stays unknown.
  if (f == 1) {
    if (p10 == 0b10) mode = 7;
    if (p10 == 0b00) mode = 6;
    if (p10 == 0b01) mode = 12;
  }
  if (qxa) {
    if (p1) {
      if (f == 0) return 13;
      if (f == 4 && p10 == 0b01) return 8;
      if (f == 6 && p10 == 0b01) return 9;
      return mode;
    }
    if (f == 2) return 11;
    if (f == 0) return 10;
    return mode;
  }
  // Any generation but qxa is decoded here.
  switch (f) {
    case 2:
      return p1 ? 25 : 15;
    case 0:
      return p1 ? 24 : 14;
    case 5:
      return p1 ? 22 : 23;
    case 3:
      if (s == 0b10) return 16;
      if (s == 0b01) return 18;
      if (s == 0b00) return 17;
      return mode;
    default:
      // Modes 19 to 21 share these three PMA values and differ only in the field: 4, 6 or 7. Field
      // 1 also lands here and leaves with the mode found above.
      if (!(p1 && p10 == 0b01 && s == 0b00)) return mode;
      if (f == 4) return 19;
      if (f == 6) return 20;
      if (f == 7) return 21;
      return mode;
  }
}

}  // namespace

OXL_STATUS _OxlZorbeGetSupportedLinkMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE* modes, UINT32* count) {
  if (modes == nullptr || count == nullptr || _OxlZorbeHw(handle) == nullptr) return OXL_BAD_PARAMETER;
  std::span<const UINT32> list;
  if (isQxa(handle)) list = kQxaModes;
  if (isQxb(handle)) list = kQxbModes;
  *count = static_cast<UINT32>(list.size());
  // The count is already stored as 0 here, so the caller can read it despite the failure code.
  if (list.empty()) return OxlCode(OXL_CODE_FEATURE_NOT_SUPPORTED);
  for (size_t i = 0; i < list.size(); ++i) modes[i] = linkMode(list[i]);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlZorbeSetLinkMode(OXL_ADAPTER_HANDLE handle, OXL_LINK_MODE mode) {
  if (!OXL_IS_HANDLE_VALID(handle) || _OxlZorbeHw(handle) == nullptr) return OxlInvalidHandleStatus();
  zorbe_hw* hw = _OxlZorbeHw(handle);
  const bool qxb = isQxb(handle);
  // Once originals are stored they are the base, so bits changed in the live registers since then
  // do not reach the new value.
  UINT32 autoc = hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc : readMac(handle, kAutoc);
  UINT32 autoc2 = hw->mac.orig_link_settings_stored ? hw->mac.orig_autoc2 : readMac(handle, kAutoc2);
  autoc = ZorbeAutoc::withLms(autoc, 0);
  // A number without a row, such as 0, changes nothing more, but the value with field 0 is still
  // written and stored.
  if (std::optional<ModeSetting> s = settingOf(mode)) {
    if (s->lms >= 0) autoc = ZorbeAutoc::withLms(autoc, static_cast<UINT32>(s->lms));
    if (s->pma1g == 1) autoc |= ZorbeAutoc::PMA_1G_KX;
    if (s->pma1g == 0) autoc &= ~ZorbeAutoc::PMA_1G_KX;
    if (s->pma10g >= 0)
      autoc = (autoc & ~kPma10gMask) | static_cast<UINT32>(s->pma10g) << ZorbeAutoc::PMA_10G_SHIFT;
    if (s->serial >= 0) autoc2 = ZorbeAutoc2::withSerial(autoc2, static_cast<UINT32>(s->serial));
  }
  if (qxb) {
    hw->mac.orig_autoc2 = autoc2;
    writeMac(handle, kAutoc2, autoc2);
  }
  // Stored without the restart bit added below, so that a later call does not inherit it from
  // here.
  hw->mac.orig_autoc = autoc;
  writeAutoc(handle, hw, autoc | ZorbeAutoc::AN_RESTART);
  // Has to follow the AUTOC write, because the reset writes back the value cached there.
  if (qxb) zorbe_reset_pipeline_qxb(hw);
  hw->mac.orig_link_settings_stored = TRUE;
  return OXL_SUCCESS;
}

OXL_LINK_MODE _OxlZorbeGetLinkMode(OXL_ADAPTER_HANDLE handle) {
  if (!OXL_IS_HANDLE_VALID(handle) || _OxlZorbeHw(handle) == nullptr) return linkMode(kModeUnknown);
  // Reads the live registers, not the stored originals. After mode 20 on qxb they show field 6,
  // the 1 Gb/s bit, 0b01 and serial 0b00, which gives 20 again.
  return linkMode(decode(isQxa(handle), readMac(handle, kAutoc), readMac(handle, kAutoc2)));
}
