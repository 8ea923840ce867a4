// Writes the seeds of qorview's fuzz targets and the adapter library's, one
// directory each under the directory given: the tests' command lines,
// every getter and flow recorded against the simulator's own firmware
// models, the platform's tables, parts files and descriptors from
// declarations, and the driver's own answers.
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
       {&qorfuzz::kQorviewCommandLine, &qorfuzz::kQorviewTables, &qorfuzz::kQorviewReplies, &qorfuzz::kOxlOs,
        &qorfuzz::kOxlTables})
    qorfuzz::WriteSeedsInWorkDirectory(*target, directory + "/" + target->name);
  return 0;
}
