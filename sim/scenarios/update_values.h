// Values of the update-related scenarios that are ours to choose, in one
// place: the modifiers use them and whole-program tests read them here.
#pragma once

#include <cstdint>

namespace sim {

// The local-update password of "password-protected".
inline constexpr const char* kScenarioPassword = "Qor-local-2026";
// The OEM id of "oem-id", in the text form the update tool takes.
inline constexpr const char* kScenarioOemId = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";
// Status register 1 of the host-interface function: normal operation,
// initialisation complete, with the power source in bits 28-29.
inline constexpr uint32_t kRegister1OnAc = 0x90000255;
inline constexpr uint32_t kRegister1OnDc = 0xA0000255;
inline constexpr uint32_t kRegister1PowerUnknown = 0x80000255;
// A device id of the platform vendor's that the update tool does not support.
inline constexpr uint16_t kUnsupportedHostInterfaceId = 0x1C3A;

}  // namespace sim
