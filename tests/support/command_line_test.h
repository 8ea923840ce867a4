// A fixture for one tool's option tables through the parser: the tables as
// the program starts with them are put back before every parse, so that one
// test can try many command lines. The tool's fixture names its tables and
// resets the option variables its own parse fills.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tests/support/io.h"
#include "tools/common/command_line_parser.h"

namespace qortest {

struct ToolTables {
  const char* program;  // argv[0] of the parsed command lines
  std::span<PARAM_ENTRY> params;
  std::span<SUB_PARAM_ENTRY> subs;
  std::span<RULE_SEQ_LIST> sequences;
  const char* executableName;
  TEXT_LINES helpStart, helpEnd, examples;
};

class ToolCommandLine : public ::testing::Test {
 protected:
  explicit ToolCommandLine(ToolTables tables)
      : tables_(tables),
        params_(tables.params.begin(), tables.params.end()),
        subs_(tables.subs.begin(), tables.subs.end()),
        sequences_(tables.sequences.begin(), tables.sequences.end()) {
    feedStdin("");
  }

  // Clears what an earlier parse of this test set.
  virtual void resetOptions() = 0;

  PARSE_RESULT parse(std::vector<std::string> words) {
    std::copy(params_.begin(), params_.end(), tables_.params.begin());
    std::copy(subs_.begin(), subs_.end(), tables_.subs.begin());
    std::copy(sequences_.begin(), sequences_.end(), tables_.sequences.begin());
    resetOptions();
    InitCommandLine(tables_.params.data(), tables_.subs.data(), tables_.executableName, tables_.helpStart,
                    tables_.helpEnd, tables_.examples);
    arguments = std::make_unique<Arguments>(tables_.program, std::move(words));
    PARSE_RESULT r = ParseCommandLine(arguments->argc(), arguments->argv(), tables_.sequences.data(), 0);
    screen = withoutResets(out.text());
    return r;
  }

  TempWorkingDirectory dir;  // for the error log
  CapturedStdout out;
  std::unique_ptr<Arguments> arguments;
  std::string screen;

 private:
  ToolTables tables_;
  std::vector<PARAM_ENTRY> params_;
  std::vector<SUB_PARAM_ENTRY> subs_;
  std::vector<RULE_SEQ_LIST> sequences_;
};

}  // namespace qortest
