// A tool's option tables as the program starts with them. A parse marks and
// records into the tables, so they are put back before every further parse;
// the unit tests and the command-line fuzz targets parse many command lines
// in one process this way.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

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

class TablesAtStart {
 public:
  explicit TablesAtStart(ToolTables tables)
      : tables_(tables),
        params_(tables.params.begin(), tables.params.end()),
        subs_(tables.subs.begin(), tables.subs.end()),
        sequences_(tables.sequences.begin(), tables.sequences.end()) {}

  const ToolTables& tables() const { return tables_; }

  // Puts the tables back as they were at the start, for a program's own parse.
  void restore() {
    std::copy(params_.begin(), params_.end(), tables_.params.begin());
    std::copy(subs_.begin(), subs_.end(), tables_.subs.begin());
    std::copy(sequences_.begin(), sequences_.end(), tables_.sequences.begin());
  }
  // Puts the tables back and parses argv (argv[0] included) with them.
  PARSE_RESULT parse(int argc, char** argv) {
    restore();
    InitCommandLine(tables_.params.data(), tables_.subs.data(), tables_.executableName, tables_.helpStart,
                    tables_.helpEnd, tables_.examples);
    return ParseCommandLine(argc, argv, tables_.sequences.data(), 0);
  }

 private:
  ToolTables tables_;
  std::vector<PARAM_ENTRY> params_;
  std::vector<SUB_PARAM_ENTRY> subs_;
  std::vector<RULE_SEQ_LIST> sequences_;
};

}  // namespace qortest
