// The fuzz targets, each a harness that a libFuzzer program runs input after
// input and a seed writer that the seeds programs run: one table per tool,
// because the two tools' libraries do not link together.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace qorfuzz {

struct Target {
  const char* name;
  // Once per process, before the first input: builds the target's machine.
  void (*setUp)();
  // One input; always 0 (a fault aborts).
  int (*run)(std::span<const uint8_t> input);
  // Writes the seeds (and regression inputs) into the directory.
  void (*writeSeeds)(const std::string& directory);
};

extern const Target kQorflashImage;
extern const Target kQorflashCommandLine;
extern const Target kQorflashReplies;

extern const Target kQorviewCommandLine;
extern const Target kQorviewReplies;
extern const Target kQorviewTables;
extern const Target kOxlOs;
extern const Target kOxlTables;

}  // namespace qorfuzz

namespace qorfuzz {
// The set-up, each input and the seed writers run in the target's own
// working directory.
void SetUpInWorkDirectory(const Target& target);
int RunInWorkDirectory(const Target& target, std::span<const uint8_t> input);
void WriteSeedsInWorkDirectory(const Target& target, const std::string& directory);
// A seeds program's main: "PROGRAM DIRECTORY" writes each target's seeds
// into DIRECTORY/NAME.
int WriteSeedsMain(int argc, char** argv, std::initializer_list<const Target*> targets);
}  // namespace qorfuzz

// The libFuzzer entry points of one target.
#define QOR_FUZZ_TARGET(target)                                             \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                      \
    qorfuzz::SetUpInWorkDirectory(target);                                  \
    return 0;                                                               \
  }                                                                         \
  extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
    return qorfuzz::RunInWorkDirectory(target, std::span<const uint8_t>(data, size)); \
  }
