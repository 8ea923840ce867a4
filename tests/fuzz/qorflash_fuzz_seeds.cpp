// Writes the seeds of qorflash's fuzz targets, one directory each under the
// directory given: images from declarations, the tests' command lines, and
// every flow recorded against the simulator's own firmware models.
#include "tests/fuzz/targets.h"

int main(int argc, char** argv) {
  return qorfuzz::WriteSeedsMain(argc, argv,
                                 {&qorfuzz::kQorflashImage, &qorfuzz::kQorflashCommandLine, &qorfuzz::kQorflashReplies});
}
