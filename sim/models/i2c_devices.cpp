/*
 * Builds a module's identity page and serves module and sensor registers to the bus byte by byte.
 * Plugging registers a module's pages with the bus, which then calls readByte and writeByte on
 * them. The pages refer to the module's public arrays, so a change made there shows on the next
 * read.
 */
#include "sim/models/i2c_devices.h"

#include <algorithm>
#include <numeric>

namespace sim {

namespace {

constexpr size_t kBaseCheck = 63;
constexpr size_t kExtendedCheck = 95;
constexpr size_t kMonitoringType = 92;
constexpr uint8_t kDiagnosticsImplemented = 0x40;

uint8_t checkCode(const I2cPage& bytes, size_t from, size_t to) {
  return static_cast<uint8_t>(std::accumulate(bytes.begin() + from, bytes.begin() + to, 0u));
}

}  // namespace

I2cPage sfpSerialId(const SfpIdentity& identity) {
  I2cPage bytes{};
  bytes[0] = identity.identifier;
  bytes[3] = identity.tenGigCompliance;
  bytes[6] = identity.ethernetCompliance;
  bytes[8] = identity.cableTechnology;
  std::copy(identity.vendorOui.begin(), identity.vendorOui.end(), bytes.begin() + 37);
  bytes[60] = identity.cableCompliance;
  bytes[kMonitoringType] = identity.diagnostics ? kDiagnosticsImplemented : 0;
  // Check codes come after the fields they cover. A default identity gives 0x03 here; with
  // diagnostics on, the extended code is 0x40, from byte 92. Later edits to the page do not
  // recompute either.
  bytes[kBaseCheck] = checkCode(bytes, 0, kBaseCheck);
  bytes[kExtendedCheck] = checkCode(bytes, kBaseCheck + 1, kExtendedCheck);
  return bytes;
}

SfpModule::SfpModule(const SfpIdentity& identity)
    : serialId(sfpSerialId(identity)),
      hasDiagnostics_(identity.diagnostics),
      serialIdPage_(serialId, writeProtected),
      diagnosticsPage_(diagnostics, writeProtected) {}

// The bus keeps plain pointers to the pages, so unplug the module before it is destroyed.
void SfpModule::plug(I2cBus& bus) {
  bus.attach(kSerialIdAddress, serialIdPage_);
  if (hasDiagnostics_) bus.attach(kDiagnosticsAddress, diagnosticsPage_);
}

void SfpModule::unplug(I2cBus& bus) {
  bus.detach(kSerialIdAddress);
  if (hasDiagnostics_) bus.detach(kDiagnosticsAddress);
}

bool SfpModule::Page::readByte(uint8_t offset, uint8_t& value) {
  value = bytes_[offset];
  return true;
}

bool SfpModule::Page::writeByte(uint8_t offset, uint8_t value) {
  if (writeProtected_) return false;
  bytes_[offset] = value;
  return true;
}

bool EmcSensor::readByte(uint8_t offset, uint8_t& value) {
  value = registers[offset];
  return true;
}

bool EmcSensor::writeByte(uint8_t offset, uint8_t value) {
  // The write is acknowledged although dropped, so a block write carries on: two bytes from 0x00
  // hit 0x00 and 0x01 and add 2 to ignoredWrites.
  if (std::find(kTemperatureRegisters.begin(), kTemperatureRegisters.end(), offset) != kTemperatureRegisters.end()) {
    ++ignoredWrites;
    return true;
  }
  registers[offset] = value;
  return true;
}

}  // namespace sim
