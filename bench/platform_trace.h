// The platform work of a run, recorded from the simulator's observer and
// replayed with no product logic: the firmware-client requests (each on a
// connection to its client, read back where the product read), the helper
// driver's requests byte for byte, the reads of configuration files, and the
// mappings of /dev/mem with every MMIO access at the same physical address
// and width.
//
// An update's payload can be left out of the trace: the bytes a long request
// carries after its head are checked against the next bytes of a payload
// stream (pieces of an image held in memory) and only counted, and the
// replay gathers them from the same stream into its message, as the tool
// gathers them from its image.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys.h"
#include "sim/machine.h"
#include "sim/models/host_interface.h"
#include "sim/models/oxl_driver.h"

namespace bench {

// One record as stored: the call's fields, then its GUID and request bytes.
struct TraceRecord {
  uint8_t kind;
  uint8_t size;
  uint16_t unused;
  int32_t protection;
  uint64_t address;
  uint64_t value;
  uint32_t clientLength;
  uint32_t bytesLength;  // kept in the trace
  uint64_t streamed;     // ClientRequest: bytes from the payload stream, after the kept head
};
static_assert(sizeof(TraceRecord) == 40);

// An update payload where it lies: pieces of an image in memory, in the
// order they are sent.
class PayloadStream {
 public:
  struct Piece {
    size_t offset, length;
  };
  PayloadStream() = default;
  PayloadStream(const uint8_t* image, std::vector<Piece> pieces) : image_(image), pieces_(std::move(pieces)) {}

  // Copies the next n bytes to out; false when the pieces run out first.
  bool gather(uint8_t* out, size_t n) {
    return walk(n, [&](const uint8_t* from, size_t k) {
      std::memcpy(out, from, k);
      out += k;
      return true;
    });
  }
  // Whether the next n bytes are those; they are passed either way.
  bool matches(const uint8_t* bytes, size_t n) {
    return walk(n, [&](const uint8_t* from, size_t k) {
      bool same = std::memcmp(bytes, from, k) == 0;
      bytes += k;
      return same;
    });
  }

 private:
  template <typename Step>
  bool walk(size_t n, Step step) {
    bool ok = true;
    while (n > 0) {
      if (piece_ == pieces_.size()) return false;
      const Piece& p = pieces_[piece_];
      size_t k = std::min(n, p.length - within_);
      ok = step(image_ + p.offset + within_, k) && ok;
      n -= k;
      within_ += k;
      if (within_ == p.length) {
        ++piece_;
        within_ = 0;
      }
    }
    return ok;
  }

  const uint8_t* image_ = nullptr;
  std::vector<Piece> pieces_;
  size_t piece_ = 0, within_ = 0;
};

class TraceRecorder {
 public:
  // Client requests that start with the 32-bit `id` keep only their first
  // `head` and last `tail` bytes in the trace: the bytes between them must
  // be the stream's next ones.
  void streamAfter(uint32_t id, size_t head, size_t tail, PayloadStream stream) {
    streamId_ = id;
    streamHead_ = head;
    streamTail_ = tail;
    stream_ = std::move(stream);
    streaming_ = true;
  }
  // False once a request's bytes were not the stream's.
  bool matched() const { return matched_; }
  // Starts recording what the installed machine is asked.
  void start() {
    sim::machine().observer = [this](const sim::PlatformCall& call) { add(call); };
  }
  bool write(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
    return std::fclose(f) == 0 && ok;
  }

 private:
  void add(const sim::PlatformCall& call) {
    std::span<const uint8_t> head = call.bytes, tail;
    uint64_t streamed = 0;
    uint32_t id = 0;
    if (call.bytes.size() >= sizeof id) std::memcpy(&id, call.bytes.data(), sizeof id);
    if (streaming_ && call.kind == sim::PlatformCall::ClientRequest && id == streamId_ &&
        head.size() > streamHead_ + streamTail_) {
      streamed = head.size() - streamHead_ - streamTail_;
      tail = head.last(streamTail_);
      head = head.first(streamHead_);
      matched_ = stream_.matches(call.bytes.data() + streamHead_, streamed) && matched_;
    }
    TraceRecord r{static_cast<uint8_t>(call.kind), static_cast<uint8_t>(call.size), 0, call.protection,
                  call.address, call.value, static_cast<uint32_t>(call.client.size()),
                  static_cast<uint32_t>(head.size() + tail.size()), streamed};
    const auto* record = reinterpret_cast<const uint8_t*>(&r);
    bytes_.insert(bytes_.end(), record, record + sizeof r);
    bytes_.insert(bytes_.end(), call.client.begin(), call.client.end());
    bytes_.insert(bytes_.end(), head.begin(), head.end());
    bytes_.insert(bytes_.end(), tail.begin(), tail.end());
  }
  std::vector<uint8_t> bytes_;
  uint32_t streamId_ = 0;
  size_t streamHead_ = 0, streamTail_ = 0;
  PayloadStream stream_;
  bool streaming_ = false;
  bool matched_ = true;
};

inline std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::rewind(f);
  bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
  if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  std::fclose(f);
  return bytes;
}

// Replays a recorded trace on the installed machine; false when the trace
// asks for something the machine refuses.
class TraceReplay {
 public:
  TraceReplay() = default;
  // The stream the recording left a long request's bytes to, after `head` of
  // its kept bytes.
  TraceReplay(size_t head, PayloadStream stream) : streamHead_(head), stream_(std::move(stream)) {}
  ~TraceReplay() {
    for (auto& [guid, fd] : clients_) sys::close(fd);
    for (const Mapping& m : mappings_) sys::munmap(m.host, m.length);
    if (driver_ >= 0) sys::close(driver_);
    if (mem_ >= 0) sys::close(mem_);
  }

  bool run(const std::vector<uint8_t>& trace) {
    for (size_t at = 0; at + sizeof(TraceRecord) <= trace.size();) {
      TraceRecord r;
      std::memcpy(&r, trace.data() + at, sizeof r);
      at += sizeof r;
      const uint8_t* client = trace.data() + at;
      at += r.clientLength;
      const uint8_t* bytes = trace.data() + at;
      at += r.bytesLength;
      if (!step(r, client, bytes)) return false;
    }
    return true;
  }

 private:
  struct Mapping {
    uint64_t physical;
    size_t length;
    uint8_t* host;
  };

  bool step(const TraceRecord& r, const uint8_t* client, const uint8_t* bytes) {
    switch (r.kind) {
      case sim::PlatformCall::ClientRequest:
        return request(std::string(reinterpret_cast<const char*>(client), r.clientLength), bytes, r.bytesLength,
                       r.streamed);
      case sim::PlatformCall::ClientRead:
        return read(std::string(reinterpret_cast<const char*>(client), r.clientLength));
      case sim::PlatformCall::ConfigRead:
        return configRead(std::string(reinterpret_cast<const char*>(client), r.clientLength), r.size, r.value);
      case sim::PlatformCall::DriverRequest:
        return driverRequest(r.address, bytes, r.bytesLength);
      case sim::PlatformCall::Map:
        return map(r.address, r.value, r.protection);
      case sim::PlatformCall::Unmap:
        return unmap(r.address, r.value);
      case sim::PlatformCall::Read:
      case sim::PlatformCall::Write:
        return access(r);
    }
    return false;
  }

  // Each client's requests go over one connection of its own.
  int connection(const std::string& guid) {
    auto it = clients_.find(guid);
    if (it != clients_.end()) return it->second;
    int fd = sys::open("/dev/qzr", O_RDWR);
    uint8_t record[16];
    std::memcpy(record, guid.data(), 16);
    if (fd < 0 || sys::ioctl(fd, sim::kConnectClientIoctl, record) != 0) return -1;
    uint32_t max = 0;
    std::memcpy(&max, record, 4);
    if (reply_.size() < max) reply_.resize(max);
    clients_.emplace(guid, fd);
    return fd;
  }

  bool request(const std::string& guid, const uint8_t* bytes, size_t length, uint64_t streamed) {
    int fd = connection(guid);
    if (fd < 0) return false;
    if (streamed == 0) return sys::write(fd, bytes, length) == static_cast<ssize_t>(length);
    if (length < streamHead_) return false;
    message_.resize(length + streamed);
    std::memcpy(message_.data(), bytes, streamHead_);
    if (!stream_.gather(message_.data() + streamHead_, streamed)) return false;
    std::memcpy(message_.data() + streamHead_ + streamed, bytes + streamHead_, length - streamHead_);
    return sys::write(fd, message_.data(), message_.size()) == static_cast<ssize_t>(message_.size());
  }

  bool configRead(const std::string& function, size_t count, uint64_t offset) {
    std::string path = "/sys/bus/pci/devices/" + function + "/config";
    int fd = sys::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    config_.resize(std::max(config_.size(), count));
    sys::pread(fd, config_.data(), count, static_cast<off_t>(offset));
    sys::close(fd);
    return true;
  }

  // A blocking read waits out the virtual time the product waited for the reply.
  bool read(const std::string& guid) {
    int fd = connection(guid);
    return fd >= 0 && sys::read(fd, reply_.data(), reply_.size()) >= 0;
  }

  bool driverRequest(uint64_t family, const uint8_t* bytes, size_t length) {
    if (driver_ < 0) {
      sim::OxlDriver* driver = sim::machine().find<sim::OxlDriver>();
      if (driver == nullptr) return false;
      if (!driver->loaded()) driver->load();
      if (!sys::exists("/dev/oxl")) sys::mknod("/dev/oxl", S_IFCHR | 0600, makedev(driver->major, 0));
      driver_ = sys::open("/dev/oxl", O_RDWR);
      if (driver_ < 0) return false;
    }
    record_.assign(bytes, bytes + length);
    // The copies between kernel and process memory name a buffer of the
    // recording process: point them at one of ours of the same length.
    constexpr unsigned long kOsServices = 0x801;
    constexpr uint64_t kCopyToProcess = 49, kCopyFromProcess = 51;
    uint64_t function = 0;
    if (length >= 16 + 24) std::memcpy(&function, record_.data(), 8);
    if (family == kOsServices && (function == kCopyToProcess || function == kCopyFromProcess)) {
      uint64_t count = 0;
      std::memcpy(&count, record_.data() + 16 + 16, 8);
      if (copy_.size() < count) copy_.resize(count);
      auto pointer = reinterpret_cast<uint64_t>(copy_.data());
      std::memcpy(record_.data() + 16 + (function == kCopyToProcess ? 8 : 0), &pointer, 8);
    }
    return sys::ioctl(driver_, static_cast<unsigned long>(family), record_.data()) == 0;
  }

  bool map(uint64_t physical, size_t length, int protection) {
    if (mem_ < 0 && (mem_ = sys::open("/dev/mem", O_RDWR)) < 0) return false;
    void* host = sys::mmap(nullptr, length, protection, MAP_SHARED, mem_, static_cast<off_t>(physical));
    if (host == MAP_FAILED) return false;
    mappings_.push_back({physical, length, static_cast<uint8_t*>(host)});
    return true;
  }

  bool unmap(uint64_t physical, size_t length) {
    for (auto it = mappings_.rbegin(); it != mappings_.rend(); ++it) {
      if (physical < it->physical || physical - it->physical >= it->length) continue;
      sys::munmap(it->host, length);
      mappings_.erase(std::next(it).base());
      return true;
    }
    return false;
  }

  bool access(const TraceRecord& r) {
    for (auto it = mappings_.rbegin(); it != mappings_.rend(); ++it) {
      if (r.address < it->physical || r.address - it->physical >= it->length) continue;
      uint8_t* host = it->host + (r.address - it->physical);
      if (r.kind == sim::PlatformCall::Read) {
        switch (r.size) {
          case 1: sys::mmioRead8(host); break;
          case 2: sys::mmioRead16(host); break;
          case 4: sys::mmioRead32(host); break;
          default: sys::mmioRead64(host); break;
        }
      } else {
        switch (r.size) {
          case 1: sys::mmioWrite8(host, static_cast<uint8_t>(r.value)); break;
          case 2: sys::mmioWrite16(host, static_cast<uint16_t>(r.value)); break;
          case 4: sys::mmioWrite32(host, static_cast<uint32_t>(r.value)); break;
          default: sys::mmioWrite64(host, r.value); break;
        }
      }
      return true;
    }
    return false;
  }

  std::map<std::string, int> clients_;
  std::vector<uint8_t> reply_ = std::vector<uint8_t>(4096);
  std::vector<uint8_t> record_;
  std::vector<uint8_t> message_;
  std::vector<uint8_t> config_;
  std::vector<uint8_t> copy_;
  size_t streamHead_ = 0;
  PayloadStream stream_;
  std::vector<Mapping> mappings_;
  int driver_ = -1;
  int mem_ = -1;
};

}  // namespace bench
