/*
 * Runs the tool from banner to exit code. QorviewMain prints the banner and checks the operating
 * system, then Run parses the command line, starts the library, checks the platform, applies the
 * options and dispatches to one flow. The flows that read features or versions first pass through
 * CommonInfoFlow, which reads the status registers and fills the platform data. A failing step
 * reports itself through SetQorviewError and hands its status up, so callers pass it on without
 * printing again.
 */
#include "tools/qorview/qorview.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tools/common/command_line_parser.h"
#include "tools/common/display.h"
#include "tools/common/errorlist.h"
#include "tools/common/os_interface.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/string_list.h"
#include "tools/common/utils.h"
#include "tools/qorview/command_line_syntax.h"
#include "tools/qorview/lpc_dev_id.h"
#include "tools/qorview/feature_control.h"
#include "tools/qorview/feature_getters.h"
#include "tools/qorview/feature_info.h"
#include "tools/qorview/plat_dependencies.h"
#include "tools/qorview/plat_info.h"
#include "tools/qorview/qorfwstatus.h"
#include "tools/qorview/qorview_strings.h"
#include "tools/qorview/run_scope.h"
#include "tools/qorview/tool_init.h"

// Empty until PrintBanner fills it; Run later hands the same text to the log, so the banner must
// be composed first.
char gBannerStr[kBannerSize] = {};

namespace {

// The tool's version and the maker's rights notice in the banner.
constexpr unsigned kVersion[4] = {11, 12, 93, 2339};
// With the head, the version and the line breaks the banner takes 102 characters; gBannerStr holds
// 127 and the NUL, so this text can grow by 25.
constexpr const char* kRightsNotice = "Copyright (C) The Qor Tools Project. All rights reserved.\n\n";

constexpr unsigned kOsUnsupported = 4;
constexpr unsigned kInvalidCommandLine = 46;
constexpr unsigned kFwStatusUnreadable = 79;
constexpr unsigned kLogFileFailed = 80;
constexpr unsigned kFeaturesUnknown = 81;
constexpr unsigned kUnsupportedPlatform = 82;
constexpr unsigned kFeatureNotFound = 89;
constexpr unsigned kDependenciesFailed = 107;
constexpr unsigned kLibraryStartFailed = 108;
constexpr unsigned kFitVersionFailed = 114;
constexpr unsigned kIntVersionFailed = 559;
constexpr unsigned kWarningCode = 9;
constexpr unsigned kMismatchHeadOnly = 91;

constexpr size_t kDecodeBufferSize = 4096;
constexpr size_t kValueBufferSize = 4096;

// Codes printed as "\nError N: " and "<text> <name>\n".
constexpr unsigned kPlainErrors[] = {2,  3,  4,  5,  11, 12, 25, 43,  46,  76,  77,  78,  79,
                                     81, 82, 83, 84, 85, 86, 88, 477, 479, 483, 559};
// Both ends belong to the range: 107, 108 and 114 are plain errors through these pairs, while 103
// and 104 are not.
constexpr std::pair<unsigned, unsigned> kPlainErrorRanges[] = {{92, 102}, {105, 114}};
// Codes whose text takes the name as its argument.
constexpr unsigned kNamedErrors[] = {10, 13, 14, 15, 80, 89, 90};

bool IsPlainError(unsigned code) {
  if (std::find(std::begin(kPlainErrors), std::end(kPlainErrors), code) != std::end(kPlainErrors)) return true;
  for (auto [first, last] : kPlainErrorRanges)
    if (code >= first && code <= last) return true;
  return false;
}

bool IsNamedError(unsigned code) {
  return std::find(std::begin(kNamedErrors), std::end(kNamedErrors), code) != std::end(kNamedErrors);
}

enum class FeatureFlow { ShowAll, GetOne, Compare };

// Does the full preparation before any feature is touched. In GetOne a failure is printed as 89,
// but the engine's own status is returned, so the two numbers can differ.
int RunFeatureFlow(FeatureFlow flow) {
  int status = CommonInfoFlow(1, 1);
  if (status != 0) return status;
  switch (flow) {
    case FeatureFlow::ShowAll:
      return DisplayAllFeature(featureList);
    case FeatureFlow::GetOne:
      status = GetFeatureValue(featureList, gFeatureName);
      if (status != 0) SetQorviewError(kFeatureNotFound, gFeatureName);
      return status;
    case FeatureFlow::Compare:
      return CompareFeatureValue(featureList, gFeatureName, gFeatureVal);
  }
  return 1;
}

int Dispatch(uint32_t sequence) {
  switch (sequence) {
    case SEQ_SHOW_ALL:
      return ExecuteRunCmd();
    case SEQ_GET_FEATURE:
      return ExecuteGetFeatCmd();
    case SEQ_COMPARE_FEATURE:
      return ExecuteCompareFeatCmd();
    case SEQ_FW_STATUS:
      // Shows the registers even without the verbose option, whereas CommonInfoFlow shows them
      // only with it.
      return ExecuteFwstsCmd(1);
    case SEQ_FIT_VERSION:
      return ExecuteFitVerCmd();
    case SEQ_INTERNAL_VERSION:
      return ExecuteIntVerCmd();
    case SEQ_HELP:
    case SEQ_VERSION:
      return 0;
    default:
      return 1;
  }
}

// Everything between the parse and the exit code; returns the run's status.
int Run(int argc, char** argv) {
  InitCommandLine(ParamList, SubParamList, kExecutableName, HelpStartLines(), HelpEndLines(),
                  DefaultExampleLines());
  PARSE_RESULT parsed = ParseCommandLine(argc, argv, RuleSequences, 0);
  if (!(parsed.Status & PARSE_ACCEPTED)) {
    SetQorviewError(kInvalidCommandLine, "");
    return kInvalidCommandLine;
  }
  // Help, examples and the version need nothing more: the banner is out.
  if ((parsed.Status & (PARSE_HELP_SHOWN | PARSE_EXAMPLES_SHOWN)) || parsed.SequenceId == SEQ_VERSION) return 0;
  // Comes after the parse, so that help and a rejected command line are answered without starting
  // the library.
  if (ToolInit() != 0) {
    SetQorviewError(kLibraryStartFailed, "");
    return kLibraryStartFailed;
  }
  if (!IsSupportedPlatform()) {
    SetQorviewError(kUnsupportedPlatform, "");
    return kUnsupportedPlatform;
  }
  SetVerbose(gVerbose);
  if (SetLogFilePath(gLogFileName) != 0) {
    SetQorviewError(kLogFileFailed, gLogFileName);
    return kLogFileFailed;
  }
  SetPauseScreen(gPauseScreen);
  // The banner was printed before the log path was set, so the log gets it here.
  Log(gBannerStr);
  return Dispatch(parsed.SequenceId);
}

}  // namespace

int QorviewMain(int argc, char** argv) {
  // Declared first and so destroyed last: values kept per run stay valid through ToolCleanUp.
  RunScope run;
  PrintBanner();
  if (ReadTargetOsSystem() == kTargetOsUnsupported) {
    SetQorviewError(kOsUnsupported, "");
    ToolCleanUp();
    return 1;
  }
  int status = Run(argc, argv);
  int exitCode = SetQorToolErrorEnvironmentVar(status);
  ToolCleanUp();
  return exitCode;
}

int PrintBanner() {
  ComposeStr(gBannerStr, sizeof gBannerStr, sizeof gBannerStr - 1, "\n%s%u.%u.%u.%u\n%s\n\n",
             GetQorviewString(QS_BANNER_HEAD), kVersion[0], kVersion[1], kVersion[2], kVersion[3], kRightsNotice);
  return TextOutput(MSG_NORMAL, "%s", gBannerStr);
}

// The code's list decides the form. For 79 the text follows the message, for 89 it is put into the
// message, and 91 prints the head alone. A code in no list, such as 1, prints nothing.
void SetQorviewError(unsigned code, const char* text) {
  if (text == nullptr) text = "";
  if (IsPlainError(code)) {
    TextOutput(MSG_ERROR, GetCommonString(CS_ERROR_HEAD), code);
    TextOutput(MSG_ERROR, "%s %s\n", GetErrorString(code), text);
  } else if (code == kWarningCode) {
    TextOutput(MSG_WARNING, GetCommonString(CS_WARNING_HEAD), code);
    TextOutput(MSG_WARNING, "%s %s\n", GetErrorString(code), text);
  } else if (IsNamedError(code)) {
    TextOutput(MSG_ERROR, GetCommonString(CS_ERROR_HEAD), code);
    // The message itself is the format, so a code belongs in kNamedErrors only if its message
    // takes exactly one string.
    TextOutput(MSG_ERROR, GetErrorString(code), text);
    TextOutput(MSG_ERROR, "\n");
  } else if (code == kMismatchHeadOnly) {
    TextOutput(MSG_ERROR, GetCommonString(CS_ERROR_HEAD), code);
  }
}

void ShowFwStatus(const uint32_t registers[6]) {
  // The shared formats read each register as an unsigned long.
  for (unsigned i = 0; i < 6; ++i)
    TextOutput(MSG_NORMAL, GetCommonString(CS_FW_STATUS_REGISTER1 + i), static_cast<unsigned long>(registers[i]));
  static char decoded[kDecodeBufferSize];
  // The buffer is static and keeps the text of an earlier call until it is cleared.
  std::memset(decoded, 0, sizeof decoded);
  // Nonzero means there is text to show, the reverse of the status convention used by the flows.
  // The fifth register is printed above but not decoded.
  if (DecodeFWStatus(registers[0], registers[1], registers[2], registers[3], registers[5], decoded,
                     sizeof decoded) != 0)
    TextOutput(MSG_NORMAL, "%s", decoded);
}

// With show 0 it only proves that the registers can be read.
int ExecuteFwstsCmd(int show) {
  std::array<uint32_t, 6> r{};
  if (ReadFwStatus(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], 0) != 0) {
    SetQorviewError(kFwStatusUnreadable, "");
    return kFwStatusUnreadable;
  }
  if (show != 0) ShowFwStatus(r.data());
  return 0;
}

// Stops at the first stage that fails, so later stages can rely on the earlier ones. The version
// flows pass 0, 0 and need neither the dependencies nor the SPI start-up.
int CommonInfoFlow(int initSpi, int buildVector) {
  if (ExecuteFwstsCmd(gVerbose != 0) != 0) return kFwStatusUnreadable;
  int status = InitializePlatInfo();
  if (status != 0) {
    SetQorviewError(kFeaturesUnknown, "");
    return status;
  }
  if (buildVector == 1) {
    status = GeneratePlatformDependencies();
    if (status != 0) {
      SetQorviewError(kDependenciesFailed, "");
      return status;
    }
  }
  if (initSpi == 1) {
    status = InitializeSpiFlashUsage();
    if (status != 0) {
      // The start-up's status doubles as the error code, so it is printed only if it appears in
      // one of the code lists.
      SetQorviewError(static_cast<unsigned>(status), "");
      return status;
    }
  }
  return 0;
}

int ExecuteRunCmd() { return RunFeatureFlow(FeatureFlow::ShowAll); }

int ExecuteGetFeatCmd() { return RunFeatureFlow(FeatureFlow::GetOne); }

int ExecuteCompareFeatCmd() { return RunFeatureFlow(FeatureFlow::Compare); }

int ExecuteFitVerCmd() {
  static char version[kValueBufferSize];
  std::memset(version, 0, sizeof version);
  int status = CommonInfoFlow(0, 0);
  if (status != 0) return status;
  if (GetFitVersion(version) != 0) {
    SetQorviewError(kFitVersionFailed, "");
    return kFitVersionFailed;
  }
  TextOutput(MSG_NORMAL, GetQorviewString(QS_FIT_VERSION), version);
  return 0;
}

int ExecuteIntVerCmd() {
  int status = CommonInfoFlow(0, 0);
  if (status != 0) return status;
  uint32_t number = 0;
  if (GetIntVersion(&number) != 0) {
    SetQorviewError(kIntVersionFailed, "");
    return kIntVersionFailed;
  }
  // The cast fits the %d of the row; a number above 0x7FFFFFFF would print as negative.
  TextOutput(MSG_NORMAL, GetQorviewString(QS_INTERNAL_BUILD_VERSION), static_cast<int>(number));
  return 0;
}
