// qorflash's command-line parser: an argument vector from the fuzz bytes
// (split at NUL bytes) through the tool's option tables. Whatever the words,
// the texts the parse fills stay terminated inside their buffers and the
// password kept is one the firmware could be sent.
#include <cstring>

#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/qorflash_fuzz.h"
#include "tests/fuzz/targets.h"
#include "tests/support/tool_tables.h"
#include "tests/tools/qorflash/option_state.h"
#include "tools/qorflash/command_line_syntax.h"
#include "tools/qorflash/fwupdatelib.h"

namespace qorfuzz {

namespace {

qortest::TablesAtStart* g_tables = nullptr;

void SetUp() {
  g_tables = new qortest::TablesAtStart({"qorflash", ParamList, SubParamList, RuleSequences, kExecutableName,
                                         HelpStartLines(), HelpEndLines(), DefaultExampleLines()});
}

int Run(std::span<const uint8_t> input) {
  ResetQorflashOptions();
  ParseWords(*g_tables, input);
  Require(std::memchr(gLogFileName, 0, sizeof gLogFileName) != nullptr, "the log file name is not terminated");
  Require(std::memchr(_instId, 0, sizeof _instId) != nullptr, "the instance id is not terminated");
  Require(_password == nullptr || std::strlen(_password) <= kPasswordSize, "a password longer than START carries");
  CloseLogs();
  return 0;
}

void WriteSeeds(const std::string& directory) {
  const std::vector<std::string> lines[] = {
      {"-ver"},
      {"-h"},
      {"-exp"},
      {"-partver", "wcod", "-verbose"},
      {"-f", "a.bin"},
      {"-F", "a.bin", "-oemid", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9", "-allowsv", "-forcereset", "-verbose", "l.txt",
       "-y", "-pass", "p"},
      {"/f", "a.bin", "-partid", "locl", "-ALLOWSV"},
      {"-f", "a.bin", "-partid"},
      {"-f", "a.bin", "-partid", "wcod", "-instid", "3a2", "-forcereset"},
      {"-save", "rp.bin"},
      {"-fwver"},
      {"-fwver", "img.bin", "-verbose"},
      {"-f", "a.bin", "-instid", "1"},
      {"-f", "a", "-partid", "wcod", "-instid", std::string(32, '1')},
      {"-f", "a.bin", "-pass", std::string(33, 'x')},
      {"-verbose", std::string(127, 'l')},
      {"-f", "a.bin", "-oemid", "0x1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"},
  };
  int n = 0;
  for (const auto& words : lines) WriteSeed(directory, "line-" + std::to_string(n++), Words(words));
}

}  // namespace

const Target kQorflashCommandLine{"qorflash_command_line", SetUp, Run, WriteSeeds};

}  // namespace qorfuzz
