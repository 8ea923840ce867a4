// The input of the 40-gigabit reply fuzzer, shared with its seed writer:
// which decoder the firmware's answer goes to, the descriptor it answers
// (return code, length, parameter block) and the bytes of its buffer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qfefuzz {

enum class Decoder : uint8_t {
  FunctionCapabilities,
  DeviceCapabilities,
  SwitchConfiguration,
  VsiParameters,
  Event,
  EventSlot,
  LinkStatus,
  Version,
  Count,
};

// Header: decoder, return code (2), datalen (2), the host's buffer size (2),
// then 16 bytes of parameter block; the rest is the buffer.
inline constexpr size_t kHeaderBytes = 7 + 16;

struct Reply {
  Decoder decoder = Decoder::FunctionCapabilities;
  uint16_t retval = 0;
  uint16_t datalen = 0;
  uint16_t hostSize = 0;
  std::span<const uint8_t> params;
  std::span<const uint8_t> buffer;
};

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline bool parse(std::span<const uint8_t> in, Reply* reply) {
  if (in.size() < kHeaderBytes) return false;
  reply->decoder = static_cast<Decoder>(in[0] % static_cast<uint8_t>(Decoder::Count));
  reply->retval = le16(&in[1]);
  reply->datalen = le16(&in[3]);
  reply->hostSize = le16(&in[5]);
  reply->params = in.subspan(7, 16);
  reply->buffer = in.subspan(kHeaderBytes);
  return true;
}

inline std::vector<uint8_t> encode(Decoder decoder, uint16_t retval, uint16_t datalen, uint16_t hostSize,
                                   std::span<const uint8_t> params, std::span<const uint8_t> buffer) {
  std::vector<uint8_t> out = {static_cast<uint8_t>(decoder),
                              static_cast<uint8_t>(retval),
                              static_cast<uint8_t>(retval >> 8),
                              static_cast<uint8_t>(datalen),
                              static_cast<uint8_t>(datalen >> 8),
                              static_cast<uint8_t>(hostSize),
                              static_cast<uint8_t>(hostSize >> 8)};
  std::vector<uint8_t> block(16);
  for (size_t i = 0; i < params.size() && i < block.size(); ++i) block[i] = params[i];
  out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), buffer.begin(), buffer.end());
  return out;
}

}  // namespace qfefuzz
