// qorview's command-line parser: an argument vector from the fuzz bytes
// (split at NUL bytes) through the tool's option tables. Whatever the words,
// the texts the parse fills stay terminated inside their buffers.
#include <cstring>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/targets.h"
#include "tests/support/tool_tables.h"
#include "tools/common/display.h"
#include "tools/qorview/command_line_syntax.h"

namespace qorfuzz {

namespace {

// Set by SetUp and dereferenced by Run, so SetUp has to come first. It is kept for the life of the
// process.
qortest::TablesAtStart* g_tables = nullptr;

void SetUp() {
  g_tables = new qortest::TablesAtStart({"qorview", ParamList, SubParamList, RuleSequences, kExecutableName,
                                         HelpStartLines(), HelpEndLines(), DefaultExampleLines()});
}

// The parser writes to globals, so flags, texts and cursor are reset before each input; otherwise
// an option from one input would show in the next.
int Run(std::span<const uint8_t> input) {
  gVerbose = gPauseScreen = gFenwold = 0;
  gLogFileName[0] = gFeatureName[0] = gFeatureVal[0] = '\0';
  SetCursorPosition(0);
  ParseWords(*g_tables, input);
  // The search covers the whole array and no more, so a text that fills its buffer without a final
  // NUL fails here.
  Require(std::memchr(gLogFileName, 0, sizeof gLogFileName) != nullptr, "the log file name is not terminated");
  Require(std::memchr(gFeatureName, 0, sizeof gFeatureName) != nullptr, "the feature name is not terminated");
  Require(std::memchr(gFeatureVal, 0, sizeof gFeatureVal) != nullptr, "the expected value is not terminated");
  // Comes after the checks so that a log opened for one input does not stay open for the next.
  CloseLogs();
  return 0;
}

void WriteSeeds(const std::string& directory) {
  const std::vector<std::string> lines[] = {
      {},
      {"-fenwold", "-verbose", "-page"},
      {"/VERBOSE", "run.log"},
      {"-h"},
      {"/?"},
      {"-exp"},
      {"-ver"},
      {"-fitver"},
      {"-intver"},
      {"-fwsts", "-verbose"},
      {"-feat", "BIOS Boot State"},
      {"-feat", "Local FWUpdate", "-value", "Enabled"},
      {"-FEAT", std::string(199, 'f')},
      {"-feat", "x", "-value", std::string(250, 'v')},
      {"-verbose", std::string(127, 'l')},
      {"-nosuch"},
      {"-value", "y"},
  };
  // Names follow the position in the list: line-0 is the empty command line and line-12 the
  // 199-character feature name. A line inserted in the middle renames those after it.
  int n = 0;
  for (const auto& words : lines) WriteSeed(directory, "line-" + std::to_string(n++), Words(words));
}

}  // namespace

const Target kQorviewCommandLine{"qorview_command_line", SetUp, Run, WriteSeeds};

}  // namespace qorfuzz
