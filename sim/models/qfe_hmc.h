// The 40-gigabit controller's host-memory-cache registers: the segment
// descriptors programmed through the data/command registers (the function's
// own form and the per-function form), page-descriptor invalidations, the
// LAN object sizes and limits it reports and the object bases and counts it
// is given. Its decoder walks an SD (direct, or paged through its
// page-descriptor page) to the host memory behind an FPM address, and
// unpacks queue contexts with its own field list.
//
// An SD command without the write bit, an SD whose data low lacks the
// backing-page count or points outside DMA memory, and an invalidation of a
// PD that is still valid in its page are violations.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

inline constexpr uint32_t kHmcSdDataHigh = 0xC0200;
inline constexpr uint32_t kHmcSdDataLow = 0xC0100;
inline constexpr uint32_t kHmcSdCommand = 0xC0000;
inline constexpr uint32_t kHmcPdInvalidate = 0xC0300;
inline constexpr uint32_t kHmcVfSdDataHigh = 0xC81C0;
inline constexpr uint32_t kHmcVfSdDataLow = 0xC80C0;
inline constexpr uint32_t kHmcVfSdCommand = 0xC7FC0;
inline constexpr uint32_t kHmcVfPdInvalidate = 0xC82C0;

// LAN object types as the base and count registers number them.
enum class HmcObject : uint32_t { Tx = 1, Rx = 2, FcoeContext = 3, FcoeFilter = 4 };

struct HmcOptions {
  uint32_t lanQueueMax = 1536;
  unsigned txSizeLog2 = 7;  // 128-byte transmit contexts
  unsigned rxSizeLog2 = 5;  // 32-byte receive contexts
  uint32_t fcoeContextMax = 0;
  unsigned fcoeContextSizeLog2 = 6;
  uint32_t fcoeFilterMax = 0x800;
  unsigned fcoeFilterSizeLog2 = 5;
  uint32_t peFilterMax = 0x10000;
  uint32_t functions = 16;     // functions with object registers and SD forms
};

class HmcRegisters : public Model {
 public:
  HmcRegisters(Machine& machine, NicRegisters& registers, HmcOptions options = {});

  struct Sd {
    bool valid = false;
    bool direct = false;
    uint64_t address = 0;
  };
  // SDs by index: the function's own (programmed through the PF form) and,
  // by function, those of the per-function form.
  std::map<uint32_t, Sd> sds;
  std::map<std::pair<uint32_t, uint32_t>, Sd> functionSds;
  unsigned sdWrites = 0;
  // Invalidation values written, as written.
  std::vector<uint32_t> pdInvalidations;
  std::vector<std::pair<uint32_t, uint32_t>> functionPdInvalidations;

  // The object base (bytes of FPM space) and count written for function fn.
  uint64_t objectBase(HmcObject type, uint32_t fn) const;
  uint32_t objectCount(HmcObject type, uint32_t fn) const;
  uint64_t objectSize(HmcObject type) const;

  // The host physical address of FPM byte `fpm` of the function's own SDs:
  // nothing when its SD or PD is not valid.
  std::optional<uint64_t> hostAddress(uint64_t fpm) const;
  // An object's bytes (empty when any of them is not backed).
  std::vector<uint8_t> objectBytes(HmcObject type, uint32_t index, uint32_t fn) const;
  // A LAN queue context decoded field by field (empty when not backed).
  std::map<std::string, uint64_t> rxContext(uint32_t queue, uint32_t fn = 0) const;
  std::map<std::string, uint64_t> txContext(uint32_t queue, uint32_t fn = 0) const;

 private:
  void sdCommand(uint32_t command, uint32_t high, uint32_t low, Sd* target, const std::string& where);
  void invalidate(uint32_t value, const std::map<uint32_t, Sd>* table);

  Machine& machine_;
  NicRegisters& registers_;
  HmcOptions options_;
};

}  // namespace sim
