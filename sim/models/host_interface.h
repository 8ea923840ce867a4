// The host-interface character device and the firmware behind it: a connect
// ioctl binds an open descriptor to one firmware client by GUID; each write
// is one request message, each read returns one whole reply message.
// Clients are pluggable models, one per GUID.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/files.h"
#include "sim/models/bytes.h"

namespace sim {

class Machine;

// A GUID as the driver takes it: first three fields little-endian, the last
// eight bytes in order.
struct Guid {
  std::array<uint8_t, 16> bytes{};

  // From the text form "12F80028-B4B7-4B2D-ACA8-46E0FF65814C".
  static Guid parse(std::string_view text);
  std::string text() const;
  bool operator==(const Guid&) const = default;
};

// The driver's connect request: 16 bytes in (the GUID), 16 out.
constexpr unsigned long kConnectClientIoctl = 0xC0104801ul;

class ClientSession;

class FirmwareClient {
 public:
  virtual ~FirmwareClient() = default;
  virtual uint32_t maxMessageLength() const = 0;
  virtual uint8_t protocolVersion() const { return 1; }
  virtual void onConnect(ClientSession&) {}
  // One request message. The model replies through the session (now or
  // later), or not at all; a malformed request is reported as a violation.
  virtual void onMessage(ClientSession& session, std::span<const uint8_t> request) = 0;
};

// A client whose behaviour is a state struct that scenarios fill; the
// struct carries the maximum message length.
template <typename State>
class StatefulClient : public FirmwareClient {
 public:
  explicit StatefulClient(State state) : state(std::move(state)) {}
  uint32_t maxMessageLength() const override { return state.maxMessageLength; }

  State state;
};

// One open descriptor of the device, once connected to a client.
class ClientSession {
 public:
  ClientSession(Machine& machine, const Guid& guid, FirmwareClient& client, uint32_t maxMessageLength)
      : machine_(machine), guid_(guid), client_(client), maxMessageLength_(maxMessageLength) {}

  Machine& machine() { return machine_; }
  const Guid& guid() const { return guid_; }
  FirmwareClient& client() { return client_; }
  // The maximum message length the connect reported for this connection.
  uint32_t maxMessageLength() const { return maxMessageLength_; }

  void reply(std::vector<uint8_t> message) { queue_.push_back(std::move(message)); }
  // A message that arrives later in virtual time (also unsolicited ones).
  void replyAfter(uint64_t delay, std::vector<uint8_t> message);
  void violation(const std::string& what);

  // Expires when the descriptor is closed, so a model can keep a session
  // to send to later (an unsolicited message) without outliving it.
  std::weak_ptr<bool> liveness() const { return alive_; }

  bool hasMessage() const { return !queue_.empty(); }
  std::vector<uint8_t> takeMessage();
  void close() { *alive_ = false; }

 private:
  Machine& machine_;
  Guid guid_;
  FirmwareClient& client_;
  uint32_t maxMessageLength_;
  std::deque<std::vector<uint8_t>> queue_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Faults a test can put on the device.
struct HostInterfaceFaults {
  unsigned enodevOpens = 0;      // the next k opens fail with ENODEV
  int openError = 0;             // every open fails with this errno
  bool refuseConnect = false;    // every connect fails (unknown GUIDs always do)
  size_t shortWriteBy = 0;       // a write reports this many bytes fewer, and nothing reaches the client
  bool dropRequests = false;     // requests reach no client: no reply ever comes
  int readError = 0;             // the descriptor polls readable and the read fails with this errno
  bool emptyRead = false;        // the descriptor polls readable and the read returns 0 bytes
};

class HostInterface {
 public:
  explicit HostInterface(Machine& machine) : machine_(machine) {}

  // Adds the client, or replaces the one the GUID had: that one is returned.
  std::shared_ptr<FirmwareClient> addClient(const Guid& guid, std::shared_ptr<FirmwareClient> client);
  std::shared_ptr<FirmwareClient> addClient(std::string_view guid, std::shared_ptr<FirmwareClient> client) {
    return addClient(Guid::parse(guid), std::move(client));
  }
  FirmwareClient* client(const Guid& guid) const;

  HostInterfaceFaults faults;

  // What the product did, for tests. Every request is kept only when a test
  // asks for them.
  struct Request {
    Guid guid;
    std::vector<uint8_t> bytes;
  };
  bool recordRequests = false;
  std::vector<Request> requests;
  unsigned opens = 0;
  unsigned closes = 0;
  unsigned connects = 0;
  unsigned openDescriptors = 0;

  std::shared_ptr<Node> node();

 private:
  friend class HostInterfaceFile;
  Machine& machine_;
  uint64_t* requestCounter_ = nullptr;  // the machine's, once counted
  std::vector<std::pair<Guid, std::shared_ptr<FirmwareClient>>> clients_;
};

// Sends a reply no longer than the client's maximum message length, cut to
// `cutTo` bytes when a scenario asks for a short (or, with 0, empty) reply.
void replyCut(ClientSession& session, std::vector<uint8_t> reply, uint32_t maxMessageLength,
              std::optional<size_t> cutTo);

}  // namespace sim
