// A fixture for one tool's option tables through the parser: the tables as
// the program starts with them are put back before every parse, so that one
// test can try many command lines. The tool's fixture names its tables and
// resets the option variables its own parse fills.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/io.h"
#include "tests/support/tool_tables.h"

namespace qortest {

class ToolCommandLine : public ::testing::Test {
 protected:
  explicit ToolCommandLine(ToolTables tables) : tables_(tables) { feedStdin(""); }

  // Clears what an earlier parse of this test set.
  virtual void resetOptions() = 0;

  PARSE_RESULT parse(std::vector<std::string> words) {
    resetOptions();
    arguments = std::make_unique<Arguments>(tables_.tables().program, std::move(words));
    PARSE_RESULT r = tables_.parse(arguments->argc(), arguments->argv());
    screen = withoutResets(out.text());
    return r;
  }

  TempWorkingDirectory dir;  // for the error log
  CapturedStdout out;
  std::unique_ptr<Arguments> arguments;
  std::string screen;

 private:
  TablesAtStart tables_;
};

}  // namespace qortest
