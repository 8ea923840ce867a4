/*
 * Plays the PHY's end of a one-byte module read. A write to the request register is logged and
 * checked, the status goes to in progress, and a clock callback later looks the device up in the
 * cage and posts the answer, then the status.
 */
#include "sim/models/nl_module_window.h"

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint8_t kPmaMmd = 1;
constexpr uint16_t kInProgress = 0x3;
constexpr uint16_t kPassed = 0x1;
constexpr uint16_t kFailed = 0x2;
constexpr uint16_t kReadBit = 0x0100;

}  // namespace

NlModuleWindow::NlModuleWindow(Machine& machine, Phy& phy, uint64_t readNs, bool stuck)
    : machine_(machine), phy_(phy), readNs_(readNs), stuck_(stuck) {
  phy_.setMmd(kPmaMmd, kNlModuleStatus, 0);
  phy_.setMmd(kPmaMmd, kNlModuleAnswer, 0);
  phy_.onWriteMmd(kPmaMmd, kNlModuleRequest, [this](uint16_t value) { request(value); });
}

void NlModuleWindow::request(uint16_t value) {
  requests.push_back(value);
  if (running_) {
    machine_.violation("nl PHY: module request " + hexText(value) + " while another runs");
    return;
  }
  if ((value & kReadBit) == 0) {
    machine_.violation("nl PHY: module request " + hexText(value) + " without the read bit");
    return;
  }
  running_ = true;
  phy_.setMmd(kPmaMmd, kNlModuleStatus, kInProgress);
  if (stuck_) return;
  // The device is looked up when the delay ends, not when the request arrives. Request 0xA110
  // reads offset 0x10 of address 0xA1, and a byte 0x5C is posted as 0x5C00.
  machine_.clock().after(readNs_, [this, value] {
    running_ = false;
    uint8_t byte = 0;
    I2cTarget* device = cage.at(static_cast<uint8_t>(value >> 8));
    const bool read = device != nullptr && device->readByte(static_cast<uint8_t>(value), byte);
    phy_.setMmd(kPmaMmd, kNlModuleAnswer, read ? static_cast<uint16_t>(byte << 8) : 0);
    phy_.setMmd(kPmaMmd, kNlModuleStatus, read ? kPassed : kFailed);
  });
}

}  // namespace sim
