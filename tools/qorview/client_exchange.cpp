/*
 * Carries a caller's request to a firmware client and hands the reply to the caller's decode
 * function. Every way out disconnects the record first, so decode runs after the disconnect and
 * works only on the local buffer, which is freed when the exchange returns.
 */
#include "tools/qorview/client_exchange.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/common/wire.h"
#include "tools/qorview/error_report.h"
#include "tools/qorview/qorview.h"

namespace {

// The receive's default length: no reply of these clients is longer.
constexpr unsigned kReceiveLength = 2048;

}  // namespace

// The bound is size, not received, so bytes between the two read as the cleared zeros.
uint32_t ClientReply::u8(size_t offset) const { return WireGet(data, size, offset, 1); }
uint32_t ClientReply::u16(size_t offset) const { return WireGet(data, size, offset, 2); }
uint32_t ClientReply::u32(size_t offset) const { return WireGet(data, size, offset, 4); }

int RunClientExchange(const ClientExchange& x, const std::function<int(const ClientReply&)>& decode) {
  int status = KeltoConnectClient(GuidList[x.clientRow], x.record);
  if (status != 0) {
    KeltoUninitialize(x.record);
    ReportStandardError(x.communicationError);
    return status;
  }
  unsigned size = GetBufferSize(x.record);
  if (size < x.minimumLength) {
    ReportStandardError(kStatusTooShort);
    KeltoUninitialize(x.record);
    return kStatusTooShort;
  }
  std::unique_ptr<uint8_t, decltype(&std::free)> buffer(static_cast<uint8_t*>(std::malloc(size)), &std::free);
  if (!buffer) {
    ReportStandardError(kStatusNoMemory);
    KeltoUninitialize(x.record);
    return kStatusNoMemory;
  }
  status = KeltoSendMessage(x.record, x.request, x.length, 0);
  // Offers the smaller of the two lengths: a 4096-byte client gives 2048, a 512-byte one 512.
  unsigned received = std::min(size, kReceiveLength);
  if (status == 0) {
    std::memset(buffer.get(), 0, size);
    status = KeltoReceiveMessage(x.record, buffer.get(), &received, 0);
  }
  // One disconnect serves a failed send, a failed receive and success; status still holds the
  // outcome.
  KeltoUninitialize(x.record);
  if (status != 0) {
    ReportStandardError(x.communicationError);
    return status;
  }
  // The receive call may have rewritten the count, so this restores the rule that received never
  // exceeds size.
  received = std::min(received, size);
  // The rest of the buffer is only the clearing: decoded, it would show
  // zeros the firmware never sent.
  if (received < x.replyRead) {
    SetQorviewError(kStatusShortReply, "");
    return kStatusShortReply;
  }
  return decode(ClientReply{buffer.get(), size, received});
}
