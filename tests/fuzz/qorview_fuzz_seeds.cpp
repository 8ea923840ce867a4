// Writes the seeds of qorview's fuzz targets and the adapter library's, one
// directory each under the directory given: the tests' command lines,
// every getter and flow recorded against the simulator's own firmware
// models, the platform's tables, parts files and descriptors from
// declarations, and the driver's own answers.
#include "tests/fuzz/targets.h"

int main(int argc, char** argv) {
  return qorfuzz::WriteSeedsMain(argc, argv,
                                 {&qorfuzz::kQorviewCommandLine, &qorfuzz::kQorviewTables, &qorfuzz::kQorviewReplies,
                                  &qorfuzz::kOxlOs, &qorfuzz::kOxlTables});
}
