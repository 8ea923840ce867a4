// qorflash-sim-images DIRECTORY: writes update images that the simulated
// platform of QOR_SIM_SCENARIO accepts (and a few it refuses) into the
// directory, one line for each file saying what it holds and how qorflash
// takes it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "sim/images/firmware_images.h"
#include "sim/machine.h"

namespace {

bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "%s: cannot make directory %s: %s\n", argv[0], dir.c_str(), std::strerror(errno));
    return 1;
  }
  auto* client = dynamic_cast<sim::UpdateClient*>(
      sim::machine().hostInterface().client(sim::Guid::parse(sim::kUpdateClientGuid)));
  if (client == nullptr) {
    std::fprintf(stderr, "%s: the scenario's firmware has no update client\n", argv[0]);
    return 1;
  }
  for (const sim::SampleImage& image : sim::sampleImages(client->state)) {
    std::string path = dir + "/" + image.name;
    if (!write(path, image.bytes)) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], path.c_str(), std::strerror(errno));
      return 1;
    }
    std::printf("%-28s %s: -f %s%s%s\n", path.c_str(), image.what.c_str(), path.c_str(),
                image.options.empty() ? "" : " ", image.options.c_str());
  }
  return 0;
}
