/*
 * Presents firmware clients, found by GUID, behind a character device. Each open gives a file that
 * must connect to one client by ioctl before it can write or read. A write hands the request to
 * the client, whose replies queue on the session; a read takes the oldest, running the simulated
 * clock until one arrives. The device's fault settings are consulted along the way to make opens,
 * connects, writes and reads fail or fall short.
 */
#include "sim/models/host_interface.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "sim/machine.h"

namespace sim {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Accepts exactly the 36-character form without braces and throws invalid_argument on anything
// else, trailing text included.
Guid Guid::parse(std::string_view text) {
  // Field widths in hex digits; the first three are stored little-endian.
  static constexpr int kWidths[] = {8, 4, 4, 4, 12};
  Guid g;
  size_t at = 0;
  size_t out = 0;
  for (int field = 0; field < 5; ++field) {
    if (field > 0) {
      if (at >= text.size() || text[at] != '-') throw std::invalid_argument("malformed GUID text");
      ++at;
    }
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kWidths[field]; i += 2) {
      if (at + 2 > text.size()) throw std::invalid_argument("short GUID text");
      int hi = hexDigit(text[at]);
      int lo = hexDigit(text[at + 1]);
      if (hi < 0 || lo < 0) throw std::invalid_argument("malformed GUID text");
      bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
      at += 2;
    }
    // A first field of 12345678 is stored as 78 56 34 12; the last two fields keep their text
    // order.
    if (field < 3) std::reverse(bytes.begin(), bytes.end());
    for (uint8_t b : bytes) g.bytes[out++] = b;
  }
  if (at != text.size()) throw std::invalid_argument("malformed GUID text");
  return g;
}

std::string Guid::text() const {
  char t[40];
  // Undoes the byte order of parse, so parsing the result gives the same GUID. The 36 characters
  // and the terminator fit in 40.
  std::snprintf(t, sizeof t, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[3],
                bytes[2], bytes[1], bytes[0], bytes[5], bytes[4], bytes[7], bytes[6], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return t;
}

void ClientSession::replyAfter(uint64_t delay, std::vector<uint8_t> message) {
  // The event can fire after the session is gone. It therefore holds only a weak reference to the
  // flag and touches queue_ only if the flag still exists and is true; otherwise the message is
  // dropped.
  std::weak_ptr<bool> alive = alive_;
  machine_.clock().after(delay, [this, alive, message = std::move(message)]() mutable {
    if (auto a = alive.lock(); a && *a) queue_.push_back(std::move(message));
  });
}

void ClientSession::violation(const std::string& what) {
  machine_.violation("client " + guid_.text() + ": " + what);
}

std::vector<uint8_t> ClientSession::takeMessage() {
  // The queue must not be empty; read makes sure of that with hasMessage first.
  std::vector<uint8_t> m = std::move(queue_.front());
  queue_.pop_front();
  return m;
}

std::shared_ptr<FirmwareClient> HostInterface::addClient(const Guid& guid, std::shared_ptr<FirmwareClient> client) {
  for (auto& [g, c] : clients_) {
    // The replaced client goes back to the caller, who can keep it alive or put it back later; a
    // new GUID gives null.
    if (g == guid) return std::exchange(c, std::move(client));
  }
  clients_.emplace_back(guid, std::move(client));
  return nullptr;
}

// The pointer is borrowed: it lasts only as long as a shared_ptr to that client is held somewhere.
FirmwareClient* HostInterface::client(const Guid& guid) const {
  for (const auto& [g, c] : clients_)
    if (g == guid) return c.get();
  return nullptr;
}

class HostInterfaceFile : public OpenFile {
 public:
  explicit HostInterfaceFile(HostInterface& device) : device_(device) {}
  ~HostInterfaceFile() override {
    if (session_) session_->close();
  }

  int ioctl(unsigned long request, void* argument) override {
    Machine& m = device_.machine_;
    if (request != kConnectClientIoctl) {
      errno = ENOTTY;
      return -1;
    }
    // Counts attempts, including those refused below.
    ++device_.connects;
    // A descriptor connects once; even the same GUID again gives EBUSY.
    if (session_) {
      errno = EBUSY;
      return -1;
    }
    Guid guid;
    std::memcpy(guid.bytes.data(), argument, 16);
    FirmwareClient* client = device_.client(guid);
    if (client == nullptr || device_.faults.refuseConnect) {
      errno = ENOTTY;
      return -1;
    }
    uint32_t max = client->maxMessageLength();
    session_ = std::make_unique<ClientSession>(m, guid, *client, max);
    // The 16 bytes that brought the GUID in carry the answer out: maximum length in bytes 0-3,
    // protocol version in byte 4, the rest zero.
    uint8_t out[16] = {};
    std::memcpy(out, &max, 4);
    out[4] = client->protocolVersion();
    std::memcpy(argument, out, 16);
    // Comes after the session and the answer are in place, so the client can queue a message
    // straight away.
    client->onConnect(*session_);
    return 0;
  }

  ssize_t write(const void* data, size_t count) override {
    Machine& m = device_.machine_;
    if (!session_) {
      m.violation("host interface: write before the connect request");
      errno = ENODEV;
      return -1;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (count > session_->maxMessageLength()) {
      session_->violation("request of " + std::to_string(count) + " bytes is longer than the maximum message length");
      errno = EFBIG;
      return -1;
    }
    // A short write ends here: the request is neither counted, recorded nor delivered. With
    // shortWriteBy 4, a write of 20 bytes returns 16 and one of 3 returns 0.
    if (device_.faults.shortWriteBy > 0) {
      return static_cast<ssize_t>(count > device_.faults.shortWriteBy ? count - device_.faults.shortWriteBy : 0);
    }
    if (device_.requestCounter_ == nullptr) device_.requestCounter_ = &m.counterSlot("kelto.requests");
    ++*device_.requestCounter_;
    if (device_.recordRequests)
      device_.requests.push_back({session_->guid(), std::vector<uint8_t>(bytes, bytes + count)});
    if (m.observer) {
      PlatformCall call;
      call.kind = PlatformCall::ClientRequest;
      call.client = session_->guid().bytes;
      call.bytes = {bytes, count};
      m.observer(call);
    }
    // A dropped request has still been counted and recorded, and the caller sees a full write.
    if (!device_.faults.dropRequests) session_->client().onMessage(*session_, std::span<const uint8_t>(bytes, count));
    return static_cast<ssize_t>(count);
  }

  ssize_t read(void* buffer, size_t count) override {
    Machine& m = device_.machine_;
    if (!session_) {
      m.violation("host interface: read before the connect request");
      errno = ENODEV;
      return -1;
    }
    // Both read faults come before the queue is touched, so waiting messages stay for a later
    // read.
    if (device_.faults.readError != 0) {
      errno = device_.faults.readError;
      return -1;
    }
    if (device_.faults.emptyRead) return 0;
    // A blocking read waits for the next message; with nothing scheduled it
    // would wait forever, which the product must never do.
    while (!session_->hasMessage()) {
      // Each pass runs one event, which may be a reply from replyAfter; false means none is left
      // to run.
      if (!m.clock().runNextEvent()) {
        m.violation("host interface: blocking read with no message to come");
        errno = EAGAIN;
        return -1;
      }
    }
    std::vector<uint8_t> message = session_->takeMessage();
    if (m.observer) {
      PlatformCall call;
      call.kind = PlatformCall::ClientRead;
      call.client = session_->guid().bytes;
      m.observer(call);
    }
    if (message.size() > count) {
      session_->violation("reply of " + std::to_string(message.size()) + " bytes read into a buffer of " +
                          std::to_string(count));
      // The message has already left the queue, so the cut part is lost: 100 bytes read into 64
      // return 64.
      message.resize(count);
    }
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!message.empty()) std::memcpy(buffer, message.data(), message.size());
    return static_cast<ssize_t>(message.size());
  }

  short ready(short wanted) override {
    short events = static_cast<short>(wanted & POLLOUT);
    // The read faults count as readable because read then returns at once. Polling does not
    // advance the clock, so a delayed reply shows only after its event has run.
    bool readable = session_ && (session_->hasMessage() || device_.faults.readError != 0 || device_.faults.emptyRead);
    if (readable) events = static_cast<short>(events | (wanted & POLLIN));
    return events;
  }

  void closed() override {
    ++device_.closes;
    // Pairs with the increment in node, which only a successful open reaches.
    --device_.openDescriptors;
  }

 private:
  HostInterface& device_;
  std::unique_ptr<ClientSession> session_;
};

std::shared_ptr<Node> HostInterface::node() {
  return std::make_shared<CharacterDevice>(
      [this](int flags, int* error) -> std::unique_ptr<OpenFile> {
        // Counted before the faults, so failed opens are included. With enodevOpens at 2, two
        // opens fail and the third goes on to the openError test.
        ++opens;
        if (faults.enodevOpens > 0) {
          --faults.enodevOpens;
          *error = ENODEV;
          return nullptr;
        }
        if (faults.openError != 0) {
          *error = faults.openError;
          return nullptr;
        }
        if ((flags & O_ACCMODE) != O_RDWR) {
          // Reported, but the open still goes through.
          machine_.violation("host interface: opened without read-write access");
        }
        ++openDescriptors;
        return std::make_unique<HostInterfaceFile>(*this);
      },
      0600);
}

void replyCut(ClientSession& session, std::vector<uint8_t> reply, uint32_t maxMessageLength,
              std::optional<size_t> cutTo) {
  // The smallest limit wins: a 100-byte reply with a maximum of 64 and cutTo 10 sends 10 bytes. A
  // cutTo above the other limits changes nothing.
  size_t size = std::min<size_t>(reply.size(), maxMessageLength);
  if (cutTo) size = std::min(size, *cutTo);
  reply.resize(size);
  session.reply(std::move(reply));
}

}  // namespace sim
