// Writes the 40-gigabit reply fuzzer's seeds into the directory given: a
// capability list, a switch configuration of MAC, PF and VSI, VSI
// parameters, an event, a link status and a version.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "sim/models/bytes.h"
#include "tests/fuzz/qfe_reply_input.h"

namespace {

// The directory must already exist, as ofstream does not create it. Binary mode keeps the bytes
// from being translated on platforms that do so.
void write(const std::string& directory, const char* name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(directory + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> capability(uint16_t id, uint32_t number, uint32_t logical, uint32_t phys) {
  std::vector<uint8_t> out;
  sim::putLe(out, id, 2);
  sim::putLe(out, 0x0101, 2);
  sim::putLe(out, number, 4);
  sim::putLe(out, logical, 4);
  sim::putLe(out, phys, 4);
  // The fields above take 16 bytes; the rest of the 32-byte record is zero.
  out.resize(32);
  return out;
}

std::vector<uint8_t> element(uint8_t type, uint16_t seid, uint16_t uplink) {
  std::vector<uint8_t> out = {type, 1};
  sim::putLe(out, seid, 2);
  sim::putLe(out, uplink, 2);
  // Six bytes are set and ten zero bytes follow, which makes 16 per element.
  out.resize(16);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s directory\n", argv[0]);
    return 2;
  }
  using qfefuzz::Decoder;
  const std::string dir = argv[1];
  std::vector<uint8_t> list;
  // Five records of 32 bytes give the 160 bytes that the seeds below state as their length.
  for (auto cap : {capability(65, 64, 0, 0), capability(66, 64, 0, 0), capability(64, 512, 7, 0),
                   capability(97, 1, 0, 2), capability(24, 1, 0xF, 4)})
    list.insert(list.end(), cap.begin(), cap.end());
  // The second dword is the number of records and must follow the list above. encode pads these 8
  // bytes to the 16 of the parameter block.
  const std::vector<uint8_t> count = sim::leWords({0, 5});
  write(dir, "function-capabilities", qfefuzz::encode(Decoder::FunctionCapabilities, 0, 160, 1536, count, list));
  // Same answer as the seed before, but the host buffer is exactly 160 bytes, with no room to
  // spare.
  write(dir, "device-capabilities", qfefuzz::encode(Decoder::DeviceCapabilities, 0, 160, 160, count, list));
  // A nonzero return code with a length of 3200, far beyond the host's 64 bytes, and no buffer at
  // all.
  write(dir, "short-buffer", qfefuzz::encode(Decoder::FunctionCapabilities, 9, 3200, 64, count, {}));

  std::vector<uint8_t> config;
  // Both counts are 3, for the three elements below. With the 16-byte header they make 16 + 3 * 16
  // = 64 bytes, the length given.
  sim::putLe(config, 3, 2);
  sim::putLe(config, 3, 2);
  config.resize(16);
  for (auto e : {element(1, 2, 0), element(2, 16, 512), element(19, 512, 16)}) config.insert(config.end(), e.begin(), e.end());
  write(dir, "switch-configuration", qfefuzz::encode(Decoder::SwitchConfiguration, 0, 64, 512, {}, config));

  // Each dword packs two 16-bit fields, the low one first: 512 and 3 are stored as 00 02 03 00.
  const std::vector<uint8_t> vsi = sim::leWords({512 | 3u << 16, 1 | 383u << 16});
  write(dir, "vsi-parameters", qfefuzz::encode(Decoder::VsiParameters, 0, 128, 128, vsi, std::vector<uint8_t>(128)));

  const std::vector<uint8_t> event(100, 0x5A);
  write(dir, "event", qfefuzz::encode(Decoder::Event, 0, 100, 4096, {}, event));
  // Unlike the seed before, the stated length of 8192 exceeds both the 100 bytes of data and the
  // 4096-byte host buffer.
  write(dir, "event-slot", qfefuzz::encode(Decoder::EventSlot, 0, 8192, 4096, {}, event));
  // The host size is 0 here and in the version seed because those decoders do not use the host
  // buffer.
  write(dir, "link-status", qfefuzz::encode(Decoder::LinkStatus, 0, 0, 0, sim::leWords({3 | 7u << 16, 1}), {}));
  write(dir, "version", qfefuzz::encode(Decoder::Version, 0, 0, 0, sim::leWords({1, 2, 4 | 33u << 16, 1}), {}));
  return 0;
}
