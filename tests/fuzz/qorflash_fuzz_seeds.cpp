// Writes the seeds of qorflash's fuzz targets, one directory each under the
// directory given: images from declarations, the tests' command lines, and
// every flow recorded against the simulator's own firmware models.
#include <cstdio>
#include <filesystem>

#include "tests/fuzz/targets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  std::string directory = std::filesystem::absolute(argv[1]).string();
  for (const qorfuzz::Target* target :
       {&qorfuzz::kQorflashImage, &qorfuzz::kQorflashCommandLine, &qorfuzz::kQorflashReplies})
    qorfuzz::WriteSeedsInWorkDirectory(*target, directory + "/" + target->name);
  return 0;
}
