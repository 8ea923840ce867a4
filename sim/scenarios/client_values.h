// Values of the platform scenarios' firmware clients that are ours to
// choose, in one place: the scenarios use them and whole-program tests read
// them here. Identifiers are neutral values of our own.
#pragma once

#include <array>
#include <cstdint>

#include "sim/models/nfc_client.h"
#include "sim/models/rekey_client.h"
#include "sim/models/touch_client.h"

namespace sim {

// Firmware-kernel platform queries every platform's firmware answers.
inline constexpr std::array<uint16_t, 4> kScenarioFitVersion = {15, 1, 100, 2};
inline constexpr uint32_t kScenarioInternalBuild = 2339;
inline constexpr uint32_t kScenarioSlot1Id = 0x51530001;  // board manufacturer
inline constexpr uint32_t kScenarioSlot2Id = 0x51530102;  // system assembler
// Slot 3 is unused on every platform.

// The NFC controller's firmware version on the desktop.
inline constexpr std::array<uint8_t, 3> kDesktopNfcVersion = {2, 4, 0x1A};

// Re-key state and group id, per platform.
struct ReKeyValues {
  bool reKeyNeeded;
  uint32_t groupId;
};
inline constexpr ReKeyValues kDesktopReKey = {true, 0x0000A5C3};
inline constexpr ReKeyValues kMobileReKey = {false, 0x00001207};
inline constexpr ReKeyValues kHiddenReKey = {false, 0x00003301};
inline constexpr ReKeyValues kWorkstationReKey = {true, 0x00004410};

// The desktop's touch sensor: a HID-mode sensor on a quad SPI bus at 17 MHz.
inline constexpr TouchData kDesktopTouch = {
    kTouchSensorReady, 0x5153, 0x0C41, 0x00000002, 0x00010203, 0x00001000, 0x00000200, 0, 10, 1, 2};
// The mobile platform's touch controller, with no sensor attached.
inline constexpr TouchData kMobileTouch = {kTouchSensorNotFound, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Manageability link and privacy level of the desktop.
inline constexpr bool kDesktopLinkUp = true;
inline constexpr uint32_t kDesktopPrivacyLevel = 2;  // enhanced

}  // namespace sim
