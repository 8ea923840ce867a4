// The information tool's option tables and the option variables the parser
// fills.
#pragma once

#include "tools/common/command_line_parser.h"

// ParamList rows.
enum QorviewOption : uint32_t {
  OPT_EXP = 1,
  OPT_HELP = 2,
  OPT_VER = 3,
  OPT_FITVER = 4,
  OPT_INTVER = 5,  // hidden
  OPT_FEAT = 6,
  OPT_VALUE = 7,
  OPT_FWSTS = 8,
  OPT_VERBOSE = 9,
  OPT_PAGE = 10,
  OPT_FENWOLD = 11,  // hidden
};

// RuleSequences ids.
enum QorviewSequence : uint32_t {
  SEQ_SHOW_ALL = 0,
  SEQ_HELP = 1,
  SEQ_GET_FEATURE = 2,
  SEQ_COMPARE_FEATURE = 3,
  SEQ_FW_STATUS = 4,
  SEQ_VERSION = 5,
  SEQ_FIT_VERSION = 6,
  SEQ_INTERNAL_VERSION = 7,
};

inline constexpr size_t kLogFileNameSize = 128;
inline constexpr size_t kFeatureTextSize = 200;

extern int gVerbose;
extern int gPauseScreen;
extern int gFenwold;
extern char gLogFileName[kLogFileNameSize];
extern char gFeatureName[kFeatureTextSize];
extern char gFeatureVal[kFeatureTextSize];

inline constexpr size_t kParamRows = 13;     // rows 0 and 12 are sentinels
inline constexpr size_t kSubParamRows = 5;   // rows 0 and 4 are sentinels
inline constexpr size_t kSequenceRows = 9;   // row 8 ends the table

extern PARAM_ENTRY ParamList[kParamRows];
extern SUB_PARAM_ENTRY SubParamList[kSubParamRows];
extern RULE_SEQ_LIST RuleSequences[kSequenceRows];

extern const char* const kExecutableName;
TEXT_LINES HelpStartLines();
TEXT_LINES HelpEndLines();
TEXT_LINES DefaultExampleLines();
