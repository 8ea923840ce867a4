// The update tool's option tables and the option variables the parser
// fills.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/common/command_line_parser.h"

// ParamList rows.
enum QorflashOption : uint32_t {
  OPT_HELP = 1,
  OPT_VER = 2,
  OPT_EXP = 3,
  OPT_VERBOSE = 4,
  OPT_F = 5,
  OPT_Y = 6,
  OPT_SAVE = 7,
  OPT_FWVER = 8,
  OPT_PARTID = 9,
  OPT_INSTID = 10,  // hidden
  OPT_ALLOWSV = 11,
  OPT_FORCERESET = 12,
  OPT_OEMID = 13,
  OPT_PASS = 14,
  OPT_PARTVER = 15,
};

// RuleSequences ids.
enum QorflashSequence : uint32_t {
  SEQ_VERSION = 0,
  SEQ_FULL_UPDATE = 1,
  SEQ_PARTIAL_UPDATE = 2,
  SEQ_INSTANCE_UPDATE = 3,
  SEQ_SAVE_RESTORE_POINT = 4,
  SEQ_FW_VERSION = 5,
  SEQ_TABLE_END = 6,
  SEQ_PARTITION_VERSION = 7,
};

inline constexpr size_t kLogFileNameSize = 128;
inline constexpr size_t kInstanceIdSize = 33;
inline constexpr size_t kOemIdSize = 16;
// The password field of the START message holds 32 bytes.
inline constexpr size_t kPasswordSize = 32;

extern const char* _imageFile;
extern const char* _partId;
extern char _instId[kInstanceIdSize];
extern const char* _password;  // points at the tool's own copy, never into argv
extern uint8_t gOemId[kOemIdSize];
extern int _forceReset;
extern int _allowsv;
extern int gNoPrompt;
extern int gVerbose;
extern int gVersion;
extern char gLogFileName[kLogFileNameSize];

inline constexpr size_t kParamRows = 17;     // rows 0 and 16 are sentinels
inline constexpr size_t kSubParamRows = 11;  // rows 0 and 10 are sentinels
inline constexpr size_t kSequenceRows = 8;   // the row with id 6 ends the table

extern PARAM_ENTRY ParamList[kParamRows];
extern SUB_PARAM_ENTRY SubParamList[kSubParamRows];
extern RULE_SEQ_LIST RuleSequences[kSequenceRows];

extern const char* const kExecutableName;
TEXT_LINES HelpStartLines();
TEXT_LINES HelpEndLines();
TEXT_LINES DefaultExampleLines();

// Option callbacks (argument position, argv): 0 accepts the value.
int Update_imageFile(unsigned position, char** argv);
int Update_File(unsigned position, char** argv);
int Update_partitionId(unsigned position, char** argv);
// Copies the password and wipes it from argv. 1 (a usage error) for a
// password longer than 32 bytes, which the firmware could not be sent whole.
int Update_password(unsigned position, char** argv);
// Parses "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" into gOemId: the first group
// as a little-endian u32, the next two as u16, then 8 bytes in text order.
// 1 with g_fwuError 8745 for any other text.
int Update_oemId(unsigned position, char** argv);
// Wipes the tool's copy of the password.
void ForgetPassword();
