/*
 * Defines the command line as data: the options, their operands, the combinations allowed and the
 * variables that receive the results. The tables refer to each other by row number: a rule item
 * names a ParamList row, whose third field selects a SubParamList row, and both kinds of row can
 * point to a GLOBAL_ENTRY list naming the variable to fill. Moving a row therefore means changing
 * the numbers that refer to it.
 */
#include "tools/qorview/command_line_syntax.h"

int gVerbose = 0;
int gPauseScreen = 0;
int gFenwold = 0;
char gLogFileName[kLogFileNameSize] = {};
char gFeatureName[kFeatureTextSize] = {};
char gFeatureVal[kFeatureTextSize] = {};

namespace {

// Every help line occupies a fixed slot, so a literal of more than 254 characters does not
// compile.
constexpr size_t kLineSlot = 255;

// Flag options store the constant 1 over the initial 0; the empty second element closes each list.
GLOBAL_ENTRY G_Verbose[] = {{&gVerbose, nullptr, GE_STORE_CONSTANT, 0, sizeof gVerbose, 1, ""}, {}};
GLOBAL_ENTRY G_Page[] = {{&gPauseScreen, nullptr, GE_STORE_CONSTANT, 0, sizeof gPauseScreen, 1, ""}, {}};
GLOBAL_ENTRY G_Fenwold[] = {{&gFenwold, nullptr, GE_STORE_CONSTANT, 0, sizeof gFenwold, 1, ""}, {}};
// The operand's text is copied instead of a constant. The targets are arrays, so sizeof gives
// their full capacity, here 128.
GLOBAL_ENTRY G_LogFileName[] = {{gLogFileName, nullptr, GE_COPY_VALUE, 0, sizeof gLogFileName, 0, ""}, {}};
GLOBAL_ENTRY G_FeatureName[] = {{gFeatureName, nullptr, GE_COPY_VALUE, 0, sizeof gFeatureName, 0, ""}, {}};
GLOBAL_ENTRY G_FeatureVal[] = {{gFeatureVal, nullptr, GE_COPY_VALUE, 0, sizeof gFeatureVal, 0, ""}, {}};

// The row is a ParamList index; row 0 is a sentinel there, so End can use 0 without naming an
// option.
constexpr RULE_SEQ_ITEM Optional(uint32_t row) { return {row, 0, 0, {}}; }
constexpr RULE_SEQ_ITEM Required(uint32_t row) { return {row, 0, ITEM_REQUIRED, {}}; }
constexpr RULE_SEQ_ITEM End() { return {0, 0, ITEM_END, {}}; }

const char HelpStart[][kLineSlot] = {""};
const char HelpEnd[][kLineSlot] = {
    "\nNote: Name/value more than one word has to be between quotations.\n",
    "",
};
const char DefaultExample[][kLineSlot] = {
    "\n  qorview\n",
    "  This usage will display Korva(R) QOR related feature details.\n\n",
    "  qorview -feat \"BIOS Boot State\"\n",
    "  This usage will retrieve/display \"BIOS Boot State\" feature value.\n\n",
    "  qorview -feat \"Local FWUpdate\" -value \"Enabled\"\n",
    "  This usage will retrieve/compare \"Local FWUpdate\" feature value\n",
    "  against user supplied value \"Enabled\".\n\n",
    "",
};

}  // namespace

// Row order must match QorviewOption: OPT_FEAT is 6 and FEAT is row 6. A third field of 0 means no
// operand, while FEAT's 1 leads to the <name> row below.
PARAM_ENTRY ParamList[kParamRows] = {
    {"", nullptr, 0, PARAM_SENTINEL, 0, nullptr, ""},
    {"EXP", nullptr, 0, 0, 0, nullptr, "Display example usage of this tool"},
    {"H|?", nullptr, 0, 0, 0, nullptr, "Display help screen"},
    {"VER", nullptr, 0, 0, 0, nullptr, "Display version information"},
    {"FITVER", nullptr, 0, 0, 0, nullptr, "Display Korva (R) FIT version"},
    {"INTVER", nullptr, 0, 0, 0, nullptr, ""},
    {"FEAT", nullptr, 1, 0, 0, nullptr, "Retrieve a related platform setting"},
    {"VALUE", nullptr, 2, 0, 0, nullptr, "An expected platform setting value"},
    {"FWSTS", nullptr, 0, 0, 0, nullptr, "Retrieve/decode QOR Firmware status register"},
    {"VERBOSE", G_Verbose, 3, 0, 0, nullptr, "Display the debug information of the tool"},
    {"PAGE", G_Page, 0, 0, 0, nullptr, "Pause after each screenful of information"},
    {"FENWOLD", G_Fenwold, 0, 0, 0, nullptr, ""},
    {"", nullptr, 0, PARAM_SENTINEL, 0, nullptr, ""},
};

// Only the log file name lacks SUB_REQUIRED, so -verbose can stand without an operand.
SUB_PARAM_ENTRY SubParamList[kSubParamRows] = {
    {nullptr, nullptr, nullptr, SUB_SENTINEL, 0, ""},
    {G_FeatureName, nullptr, nullptr, SUB_REQUIRED | SUB_ANY_TEXT, 0, "<name>"},
    {G_FeatureVal, nullptr, nullptr, SUB_REQUIRED | SUB_ANY_TEXT, 0, "<value>"},
    {G_LogFileName, nullptr, nullptr, SUB_ANY_TEXT, 0, "[filename]"},
    {nullptr, nullptr, nullptr, SUB_SENTINEL, 0, ""},
};

// The required items tell the sequences apart: -feat with -value fits only SEQ_COMPARE_FEATURE,
// and no options at all fits SEQ_SHOW_ALL, which requires none. The last row's id 0 equals
// SEQ_SHOW_ALL, so its lone End item marks it, not its id.
RULE_SEQ_LIST RuleSequences[kSequenceRows] = {
    {SEQ_SHOW_ALL, 0, {Optional(OPT_FENWOLD), Optional(OPT_VERBOSE), Optional(OPT_PAGE), End()}},
    {SEQ_HELP, 0, {Required(OPT_HELP), End()}},
    {SEQ_GET_FEATURE, 0,
     {Optional(OPT_FENWOLD), Required(OPT_FEAT), Optional(OPT_VERBOSE), Optional(OPT_PAGE), End()}},
    {SEQ_COMPARE_FEATURE, 0,
     {Required(OPT_FEAT), Required(OPT_VALUE), Optional(OPT_VERBOSE), Optional(OPT_PAGE), End()}},
    {SEQ_FW_STATUS, 0, {Required(OPT_FWSTS), Optional(OPT_VERBOSE), End()}},
    {SEQ_VERSION, 0, {Required(OPT_VER), End()}},
    {SEQ_FIT_VERSION, 0, {Required(OPT_FITVER), Optional(OPT_VERBOSE), Optional(OPT_PAGE), End()}},
    {SEQ_INTERNAL_VERSION, 0, {Required(OPT_INTVER), Optional(OPT_VERBOSE), Optional(OPT_PAGE), End()}},
    {0, 0, {End()}},
};

const char* const kExecutableName = "qorview.exe";

// The text arrays are local to this file, so other code reaches them through these three
// functions.
TEXT_LINES HelpStartLines() { return TextLines(HelpStart); }
TEXT_LINES HelpEndLines() { return TextLines(HelpEnd); }
TEXT_LINES DefaultExampleLines() { return TextLines(DefaultExample); }
