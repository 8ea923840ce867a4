// The firmware's touch-controller client. Its one request is the u32 1 (the
// touch data query); the reply is the command with the reply bit, then the
// 48-byte touch data record: sensor status, vendor and device id, hardware
// and firmware revision, frame and feedback size, sensor mode, maximum touch
// points, SPI frequency and I/O mode codes, and 17 bytes the tools do not
// read. Any other request is a violation and gets no reply.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/models/host_interface.h"

namespace sim {

inline constexpr const char* kTouchClientGuid = "3E8D0870-271A-4208-8EB5-9ACB9402AE04";

// Sensor status values: the record is valid (0 or 10) or no sensor is attached.
inline constexpr uint32_t kTouchSensorReady = 0;
inline constexpr uint32_t kTouchSensorNotFound = 6;

struct TouchData {
  uint32_t sensorStatus = kTouchSensorReady;
  uint16_t vendorId = 0;
  uint16_t deviceId = 0;
  uint32_t hardwareRevision = 0;
  uint32_t firmwareRevision = 0;
  uint32_t frameSize = 0;
  uint32_t feedbackSize = 0;
  uint32_t sensorMode = 0;  // 0 HID, 1 raw data
  uint8_t maxTouchPoints = 0;
  uint8_t spiFrequency = 0;  // 1 17 MHz, 2 30 MHz
  uint8_t spiIoMode = 0;     // 0 single, 1 dual, 2 quad
};

struct TouchState {
  uint32_t maxMessageLength = 128;
  TouchData data;
  std::optional<size_t> replyLength;  // cut every reply to this many bytes (0: an empty reply)
};

class TouchClient : public StatefulClient<TouchState> {
 public:
  static constexpr uint32_t kTouchDataQuery = 1;
  static constexpr uint32_t kReplyBit = 0x80000000;
  static constexpr size_t kReplySize = 52;

  using StatefulClient::StatefulClient;
  void onMessage(ClientSession& session, std::span<const uint8_t> request) override;

  unsigned queries = 0;  // well-formed requests answered
};

}  // namespace sim
