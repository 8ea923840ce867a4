// Devices of an adapter's two-wire bus (i2c_bus.h), reached through any of
// its front-ends: a pluggable module's two pages and the thermal sensor.
#pragma once

#include <array>
#include <cstdint>

#include "sim/machine.h"
#include "sim/models/i2c_bus.h"

namespace sim {

// The serial-id fields of a module that the adapters read (SFF-8472 byte
// offsets), from which its page at 0xA0 is built with both check codes.
struct SfpIdentity {
  uint8_t identifier = 0x03;           // byte 0: SFP/SFP+
  uint8_t tenGigCompliance = 0;        // byte 3
  uint8_t ethernetCompliance = 0;      // byte 6
  uint8_t cableTechnology = 0;         // byte 8: bit 2 passive, bit 3 active cable
  std::array<uint8_t, 3> vendorOui{};  // bytes 37-39
  uint8_t cableCompliance = 0;         // byte 60
  bool diagnostics = false;            // byte 92 bit 6: the page at 0xA2 answers
};

using I2cPage = std::array<uint8_t, 256>;

// Byte 63 checks bytes 0-62 and byte 95 bytes 64-94 (the low 8 bits of the sum).
I2cPage sfpSerialId(const SfpIdentity& identity);

// A pluggable module: the serial id at 0xA0 and, when it has diagnostics,
// their page at 0xA2. Writes land in the pages unless the module is write
// protected, when it does not acknowledge them.
class SfpModule : public Model {
 public:
  static constexpr uint8_t kSerialIdAddress = 0xA0;
  static constexpr uint8_t kDiagnosticsAddress = 0xA2;

  explicit SfpModule(const SfpIdentity& identity);
  SfpModule(const SfpModule&) = delete;
  SfpModule& operator=(const SfpModule&) = delete;

  I2cPage serialId{};
  I2cPage diagnostics{};
  bool writeProtected = false;

  void plug(I2cBus& bus);
  void unplug(I2cBus& bus);

 private:
  class Page : public I2cTarget {
   public:
    Page(I2cPage& bytes, const bool& writeProtected) : bytes_(bytes), writeProtected_(writeProtected) {}
    bool readByte(uint8_t offset, uint8_t& value) override;
    bool writeByte(uint8_t offset, uint8_t value) override;

   private:
    I2cPage& bytes_;
    const bool& writeProtected_;
  };
  bool hasDiagnostics_;
  Page serialIdPage_;
  Page diagnosticsPage_;
};

// The EMC thermal sensor at 0xF8: for sensor index 0-3 a temperature register
// (read only; a write is dropped and counted) and a limit register.
class EmcSensor : public Model, public I2cTarget {
 public:
  static constexpr uint8_t kAddress = 0xF8;
  static constexpr std::array<uint8_t, 4> kTemperatureRegisters{0x00, 0x01, 0x23, 0x2A};
  static constexpr std::array<uint8_t, 4> kLimitRegisters{0x20, 0x19, 0x1A, 0x30};

  I2cPage registers{};
  unsigned ignoredWrites = 0;

  void setTemperature(unsigned index, uint8_t value) { registers[kTemperatureRegisters[index]] = value; }
  uint8_t limit(unsigned index) const { return registers[kLimitRegisters[index]]; }

  bool readByte(uint8_t offset, uint8_t& value) override;
  bool writeByte(uint8_t offset, uint8_t value) override;
};

}  // namespace sim
