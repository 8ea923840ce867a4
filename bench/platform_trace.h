// The platform work of a run, recorded from the simulator's observer and
// replayed with no product logic: the firmware-client requests (each on a
// connection to its client, read back where the product read), the helper
// driver's requests byte for byte, the reads of configuration files, and the
// mappings of /dev/mem with every MMIO access at the same physical address
// and width.
//
// Long requests can be spilled: the trace keeps their head, and the rest of
// their bytes go, in order, to a file of their own that the replay streams
// from, so that neither side holds a whole payload.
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
  uint64_t spilled;      // ClientRequest: bytes after those, in the spill file
};
static_assert(sizeof(TraceRecord) == 40);

class TraceRecorder {
 public:
  ~TraceRecorder() {
    if (spill_ != nullptr) std::fclose(spill_);
  }
  // Client requests longer than `head` bytes keep only their head in the
  // trace; the rest goes to the file at `path`.
  bool spillAfter(size_t head, const std::string& path) {
    spillHead_ = head;
    spill_ = std::fopen(path.c_str(), "wb");
    return spill_ != nullptr;
  }
  // Starts recording what the installed machine is asked.
  void start() {
    sim::machine().observer = [this](const sim::PlatformCall& call) { add(call); };
  }
  bool write(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
    if (spill_ != nullptr) {
      ok = std::fclose(spill_) == 0 && ok;
      spill_ = nullptr;
    }
    return std::fclose(f) == 0 && ok;
  }

 private:
  void add(const sim::PlatformCall& call) {
    std::span<const uint8_t> kept = call.bytes;
    uint64_t spilled = 0;
    if (spill_ != nullptr && call.kind == sim::PlatformCall::ClientRequest && kept.size() > spillHead_) {
      spilled = kept.size() - spillHead_;
      kept = kept.first(spillHead_);
      std::fwrite(call.bytes.data() + spillHead_, 1, spilled, spill_);
    }
    TraceRecord r{static_cast<uint8_t>(call.kind), static_cast<uint8_t>(call.size), 0, call.protection,
                  call.address, call.value, static_cast<uint32_t>(call.client.size()),
                  static_cast<uint32_t>(kept.size()), spilled};
    const auto* head = reinterpret_cast<const uint8_t*>(&r);
    bytes_.insert(bytes_.end(), head, head + sizeof r);
    bytes_.insert(bytes_.end(), call.client.begin(), call.client.end());
    bytes_.insert(bytes_.end(), kept.begin(), kept.end());
  }
  std::vector<uint8_t> bytes_;
  size_t spillHead_ = 0;
  FILE* spill_ = nullptr;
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
  // The file the recording spilled long requests to, if it did.
  explicit TraceReplay(const std::string& spill = "") {
    if (!spill.empty()) spill_ = std::fopen(spill.c_str(), "rb");
  }
  ~TraceReplay() {
    if (spill_ != nullptr) std::fclose(spill_);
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
                       r.spilled);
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

  bool request(const std::string& guid, const uint8_t* bytes, size_t length, uint64_t spilled) {
    int fd = connection(guid);
    if (fd < 0) return false;
    if (spilled == 0) return sys::write(fd, bytes, length) == static_cast<ssize_t>(length);
    message_.resize(length + spilled);
    std::memcpy(message_.data(), bytes, length);
    if (spill_ == nullptr || std::fread(message_.data() + length, 1, spilled, spill_) != spilled) return false;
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
  FILE* spill_ = nullptr;
  std::vector<Mapping> mappings_;
  int driver_ = -1;
  int mem_ = -1;
};

}  // namespace bench
