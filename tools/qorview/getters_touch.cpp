// The touch controller's data, asked for once per run, and the ten getters
// that each show one field of it.
#include <cstring>

#include "tools/common/kelto_linux.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/qorview/client_exchange.h"
#include "tools/qorview/feature_getters.h"
#include "tools/qorview/getter_support.h"

TOUCH_DATA gTouchData = {};
int gTouchDataValid = 0;

namespace {

constexpr int kStatusNullArgument = 3;
constexpr unsigned kTouchClientError = 483;
constexpr unsigned kTouchMinimumLength = 88;
constexpr uint32_t kTouchRequest = 1;
constexpr size_t kTouchDataOffset = 4;
// The host-interface device the touch client sits behind, and the usual one.
constexpr unsigned kTouchDevice = 2, kDefaultDevice = 0;

constexpr uint32_t kSensorValid = 0, kSensorValidToo = 10, kSensorNotFound = 6;

// The record's field as text, for data the sensor reports as valid.
int ShowTouch(char* value, int (*show)(char*, const TOUCH_DATA&)) {
  TOUCH_DATA record{};
  if (RetrieveTouchInfo(&record) != 0) return SetText(value, QvText(QS_NOT_AVAILABLE));
  if (record.SensorStatus == kSensorNotFound) return SetText(value, QvText(QS_SENSOR_NOT_FOUND));
  if (record.SensorStatus != kSensorValid && record.SensorStatus != kSensorValidToo)
    return SetText(value, QvText(QS_NOT_AVAILABLE));
  return show(value, record);
}

int Hex(char* value, uint32_t number) { return SetValue(value, QvText(QS_HEX_PREFIXED), number); }

// A code with names for its first values, else the code in hex.
int Named(char* value, uint32_t code, std::initializer_list<unsigned> rows, uint32_t first) {
  if (code >= first && code - first < rows.size()) return SetText(value, QvText(rows.begin()[code - first]));
  return Hex(value, code);
}

}  // namespace

int RetrieveTouchInfo(TOUCH_DATA* record) {
  if (record == nullptr) return kStatusNullArgument;
  if (gTouchDataValid == 1) return ByteCopy(record, sizeof *record, &gTouchData, sizeof gTouchData);
  SetKeltoDevice(kTouchDevice);
  KELTO_CLIENT client;
  const uint32_t request = kTouchRequest;
  // The whole record must arrive: a short reply is error 32, not a cached record of zeros.
  int status = RunClientExchange({KELTO_TOUCH_CLIENT, &client, &request, sizeof request, kTouchMinimumLength,
                                  kTouchClientError, kTouchDataOffset + sizeof(TOUCH_DATA)},
                                 [&](const ClientReply& r) {
                                   if (ByteCopy(&gTouchData, sizeof gTouchData, r.data + kTouchDataOffset,
                                                sizeof gTouchData) == 0)
                                     gTouchDataValid = 1;
                                   std::memcpy(record, r.data + kTouchDataOffset, sizeof *record);
                                   return 0;
                                 });
  // Back to the usual device whatever happened.
  SetKeltoDevice(kDefaultDevice);
  return status;
}

int GetTouchVendorId(char* value) {
  return ShowTouch(value, [](char* v, const TOUCH_DATA& d) { return Hex(v, d.VendorId); });
}
int GetTouchDevId(char* value) {
  return ShowTouch(value, [](char* v, const TOUCH_DATA& d) { return Hex(v, d.DeviceId); });
}
int GetTouchHwRev(char* value) {
  return ShowTouch(value, [](char* v, const TOUCH_DATA& d) { return Hex(v, d.HwRevision); });
}
int GetTouchFwRev(char* value) {
  return ShowTouch(value, [](char* v, const TOUCH_DATA& d) { return Hex(v, d.FwRevision); });
}
int GetTouchFrameSize(char* value) {
  return ShowTouch(value, [](char* v, const TOUCH_DATA& d) { return Hex(v, d.FrameSize); });
}
int GetTouchFeedbackSize(char* value) {
  return ShowTouch(value, [](char* v, const TOUCH_DATA& d) { return Hex(v, d.FeedbackSize); });
}
int GetTouchSensorMode(char* value) {
  return ShowTouch(value, [](char* v, const TOUCH_DATA& d) { return Named(v, d.SensorMode, {QS_HID, QS_RAW_DATA}, 0); });
}
int GetTouchMaxNumPoint(char* value) {
  return ShowTouch(value, [](char* v, const TOUCH_DATA& d) { return SetValue(v, "%d", d.MaxTouchPoints); });
}
int GetTouchSpiFreq(char* value) {
  return ShowTouch(value,
                   [](char* v, const TOUCH_DATA& d) { return Named(v, d.SpiFrequency, {QS_SPI_17_MHZ, QS_SPI_30_MHZ}, 1); });
}
int GetTouchSpiIoMode(char* value) {
  return ShowTouch(value, [](char* v, const TOUCH_DATA& d) {
    return Named(v, d.SpiIoMode, {QS_SPI_SINGLE, QS_SPI_DUAL, QS_SPI_QUAD}, 0);
  });
}
