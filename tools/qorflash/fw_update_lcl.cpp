/*
 * Runs one firmware update command from the command line to its exit status. QorflashRun calls
 * Run, which parses the options into shared variables such as _imageFile and _partId, checks the
 * platform and hands the chosen sequence id to Dispatch. The flows read those variables directly,
 * so parsing has to come first. Query flows finish after a single library call, while the three
 * update flows share UpdateStateCheck, do their own checks, send the image and leave the waiting
 * to PollAndComplete. Failures travel up as status codes, and QorflashExitCode lets a status
 * already in g_fwuError win over the returned one.
 */
#include "tools/qorflash/fw_update_lcl.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sys.h"
#include "tools/common/command_line_parser.h"
#include "tools/common/display.h"
#include "tools/common/fw_status_registers.h"
#include "tools/common/string_utils.h"
#include "tools/common/timer.h"
#include "tools/common/utils.h"
#include "tools/qorflash/command_line_syntax.h"
#include "tools/qorflash/fwu_errors.h"
#include "tools/qorflash/fwu_image.h"
#include "tools/qorflash/fwupdatelib.h"
#include "tools/qorflash/linux_wrapper.h"
#include "tools/qorflash/platform_check.h"

namespace {

constexpr int kVersion[4] = {11, 12, 93, 2339};
constexpr const char* kRightsNotice = "Copyright (C) The Qor Tools Project. All rights reserved.\n\n";

// Printed by the full and partial flows before the send begins, as the machine must stay up from
// then on.
constexpr const char* kDoNotExit =
    "\nWarning: Do not exit the process or power off the machine before the firmware update process ends.\n";
constexpr const char* kCancelled = "\nFirmware Update will NOT proceed. Request cancelled by user. \n";
// Shares one screen row with the progress line, as both end in \r. The leading blanks keep the
// words clear of it: "FW Update:  [ 42% (|)]" takes 22 columns, so the text to its right stays
// visible.
constexpr const char kProgressBanner[] = "                       Do not Interrupt";
// Each repeat is followed by one poll interval, so 3 x 250 ms = 750 ms pass before the firmware is
// first queried.
constexpr unsigned kProgressBannerLines = 3;

constexpr unsigned kPollIntervalMs = 250;
// The second and third query of a pass are made only while the answer is FWU_NO_RESPONSE.
constexpr unsigned kQueriesPerPass = 3;
// An update that has neither finished nor failed by then is reported as
// timed out rather than watched for ever.
constexpr uint64_t kPollingLimitNs = 15ull * 60 * 1000 * 1000 * 1000;
// After 100 % the end-status message is waited for this many times (10 s each).
constexpr unsigned kEndStatusWaits = 3;

// The significant hexadecimal digits of a 32-bit instance id.
constexpr size_t kInstanceIdDigits = 8;

// Both ends belong to the range. ErrorMap gives these six values the statuses 8776 to 8781, whose
// messages all say that an update is already in progress.
constexpr uint32_t kLastStatusBusyFirst = 522;
constexpr uint32_t kLastStatusBusyLast = 527;
// The values GetInterfaces reports for local updates, as FullUpdateFlow reads them.
constexpr uint32_t kInterfacesDisabled = 0;
constexpr uint32_t kInterfacesEnabled = 1;
constexpr uint32_t kInterfacesPassword = 2;
// Power source values from FwUpdateCheckPowerSource; CheckPowerSource treats any other number as
// an unknown source and asks the user.
constexpr int kPowerAc = 1;
constexpr int kPowerDc = 2;

// Prints the message of the code and ends the flow with it.
uint32_t Report(uint32_t code) {
  // g_fwuError is left alone here. A caller that must override an earlier status sets it itself;
  // otherwise QorflashExitCode stores the returned code at the end.
  DisplayTextForReturnErrorCode(code);
  return code;
}

// Prints the failure's message, then the flow's own, and ends with the failure.
uint32_t ReportFailure(uint32_t status, uint32_t flowCode) {
  // The cause is printed before the operation that failed, and the cause is also what gets
  // returned, so the more specific status reaches the exit code.
  DisplayTextForReturnErrorCode(status);
  DisplayTextForReturnErrorCode(flowCode);
  return status;
}

// Nanoseconds on a clock that setting the system time does not move, so a deadline built from it
// holds. Seconds are widened before the multiplication to keep the product in 64 bits: 2 s and 5
// ns give 2000000005.
uint64_t MonotonicNs() {
  timespec now{};
  sys::clockGetTime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

void PrintBanner() {
  TextOutput(MSG_NORMAL, "\nKorva (R) Firmware Update Utility Version: %d.%d.%d.%d\n", kVersion[0], kVersion[1],
             kVersion[2], kVersion[3]);
  TextOutput(MSG_NORMAL, "%s", kRightsNotice);
}

// Polls an update that was sent until it ends, then reports it.
uint32_t PollAndComplete() {
  std::fputs("\n\n", stdout);
  std::printf("\nFW Update:  [  0 %% ]\r");
  for (unsigned i = 0; i < kProgressBannerLines; ++i) {
    TextOutput(MSG_NORMAL, "%s\r", kProgressBanner);
    SleepInMilliseconds(kPollIntervalMs);
  }
  // These live across passes: the tests after the loop judge the update by what the last query, or
  // the end-status message, left in them.
  uint32_t phase = 0, percent = 0, lastStatus = 0, resetType = 0, code = 0;
  bool ended = false;
  bool timedOut = false;
  // The deadline is compared once per pass, after the queries and the sleep, so the wait can
  // overrun the limit by the length of one pass.
  uint64_t deadline = MonotonicNs() + kPollingLimitNs;
  for (unsigned counter = 1;; ++counter) {
    // The low two bits of counter pick the character: pass 1 shows '/', 2 '-', 3 the backslash and
    // 4 '|' again. Wrapping of the unsigned counter does not disturb the cycle.
    char spinner = "|/-\\"[counter & 3];
    for (unsigned queries = 0; queries < kQueriesPerPass;) {
      code = FWUpdate_QueryStatus_Get_Response(&phase, &percent, &lastStatus, &resetType, &ended);
      ++queries;
      // A value above 100 is no percentage, so it is not shown; the pass ends and the tests below
      // decide whether polling goes on.
      if (percent > 100) break;
      std::printf("FW Update:  [ %d%% (%c)]\r", static_cast<int>(percent), spinner);
      // The line ends in \r and not in a newline, so a line-buffered stdout would hold it back
      // without the flush.
      std::fflush(stdout);
      if (code != FWU_NO_RESPONSE || ended) break;
    }
    SleepInMilliseconds(kPollIntervalMs);
    // Once the firmware has said how the update ended there is nothing more to wait for.
    if (ended) break;
    // From here a last status of 531 means that nothing has come yet.
    if (phase == FW_STATUS_PHASE_UPDATE) {
      // Leaves with ended still false, which is what sends control into the end-status wait below.
      if (percent == 100) break;
      // During the update phase a last status of 0 is no verdict yet, so polling goes on; a real
      // error code stops it.
      if (lastStatus != 0 && lastStatus != FWU_END_NOTHING_YET) break;
    } else if (lastStatus != FWU_END_NOTHING_YET) {
      // Outside the update phase the rule differs: a last status of 0 also ends the polling.
      break;
    }
    // Tested after the ending conditions, so an update that ends in the very pass that crosses the
    // deadline is still reported by its own outcome.
    if (MonotonicNs() >= deadline) {
      timedOut = true;
      break;
    }
  }
  // This path returns before the common FwuDisconnect below and so closes the connection itself.
  // g_fwuError is set outright because QorflashExitCode would otherwise prefer an older status.
  if (timedOut) {
    FwuDisconnect();
    g_fwuError = FWU_TIMED_OUT;
    return Report(FWU_TIMED_OUT);
  }
  // 100 % comes before the end-status message, which says how it ended.
  for (unsigned wait = 0; !ended && percent == 100 && wait < kEndStatusWaits; ++wait) {
    // Reset for each wait, so one empty wait does not colour the next. If all three stay empty,
    // lastStatus and code keep the values of the last query.
    bool nothingYet = false;
    uint32_t end = _CheckFwuEndErrorStatus(&resetType, &nothingYet);
    if (nothingYet) continue;
    ended = true;
    lastStatus = end;
    // lastStatus keeps the firmware's own number while code takes the tool's status for it. Both
    // must change together, as lastStatus decides success below and code is what gets reported.
    code = g_fwuError = FromVantrelToFwuErrorCode(end);
  }
  FwuDisconnect();

  // Of these cases only FWU_NO_RESPONSE ends the flow. The others go on to the lastStatus test,
  // which settles the result.
  switch (code) {
    case FWU_NO_MEMORY:
    case FWU_CONNECT_FAILED:
      DisplayTextForReturnErrorCode(FWU_POLLING_FAILED);
      break;
    case FWU_NO_RESPONSE:
      return Report(FWU_NO_RESPONSE);
    case FWU_UPDATE_FAILED:
      DisplayTextForReturnErrorCode(FWU_UPDATE_FAILED);
      break;
    default:
      break;
  }
  TextOutput(MSG_VERBOSE, "Last Update Status %d\n", static_cast<int>(lastStatus));
  if (lastStatus != 0) {
    g_fwuError = code;
    return Report(code);
  }
  // Polling can stop at 99 when the firmware reports the end before a 100 is seen; the line is
  // then completed for the user.
  if (percent == 99) std::printf("\nFW Update:  [  100 %% ]\r");
  if (_forceReset != 0) {
    // A zero result means the restart was accepted, and the flow ends without the messages below.
    // Any other result is an error number that strerror can put into words.
    int refused = SystemReset("Firmware Update finished successfully but requires a reboot.");
    if (refused == 0) return 0;
    // The update is in; only the restart that runs it is left to the user.
    DisplayTextForReturnErrorCode(FWU_HOST_RESET_REQUIRED);
    TextOutput(MSG_ERROR, "The system refused to restart (%s); restart it to run the new FW.\n",
               std::strerror(refused));
    // The run ends with a nonzero status although the update went in, so that a calling script
    // learns that the restart is still to be done.
    g_fwuError = FWU_HOST_RESET_REQUIRED;
    return FWU_HOST_RESET_REQUIRED;
  }
  if (gVerbose != 0) TextOutput(MSG_VERBOSE, "Firmware last update reset type = %d\n", static_cast<int>(resetType));
  // Types 0 and 2 need no restart. The rest do, which agrees with UpdateStateCheck refusing a new
  // update while type 1 or 3 is recorded.
  if (resetType == 0 || resetType == 2)
    TextOutput(MSG_SUCCESS, "\nFW Update is completed successfully.\n");
  else
    TextOutput(MSG_SUCCESS, "\nFW Update is complete and a reboot will run the new FW.\n");
  return 0;
}

uint32_t SaveRestorePointFlow() {
  if (uint32_t status = SaveRestorePoint(_imageFile); status != 0)
    return ReportFailure(status, FWU_RESTORE_POINT_FAILED);
  TextOutput(MSG_SUCCESS, "\nSTATUS: restore point operation success.\n");
  return 0;
}

uint32_t VersionFlow() {
  // The file name is optional: null or empty goes straight to GetFwVersion. A given name must end
  // in the extension, so "fw.BIN" passes and "fw.bin.old" is refused before the library is called.
  if (_imageFile != nullptr && _imageFile[0] != '\0' && !HasBinExtension(_imageFile)) return Report(FWU_INVALID_FILE);
  uint16_t major = 0, minor = 0, hotfix = 0, build = 0;
  if (uint32_t status = GetFwVersion(_imageFile, &major, &minor, &hotfix, &build); status != 0)
    return ReportFailure(status, FWU_VERSION_QUERY_FAILED);
  TextOutput(MSG_NORMAL, "FW Version: %i.%i.%i.%i\n", major, minor, hotfix, build);
  return 0;
}

uint32_t PartitionVersionFlow() {
  uint32_t tag = PartitionTagFromName(_partId);
  // 0 is the lookup's "no such name" and must not reach GetPartVersion as a tag.
  if (tag == 0) return Report(FWU_INVALID_PARTITION_NAME);
  uint16_t major = 0, minor = 0, hotfix = 0, build = 0;
  if (uint32_t status = GetPartVersion(tag, &major, &minor, &hotfix, &build); status != 0)
    return ReportFailure(status, FWU_PARTITION_VERSION_FAILED);
  TextOutput(MSG_NORMAL, "%s Version: %i.%i.%i.%i\n", _partId, major, minor, hotfix, build);
  return 0;
}

// The checks every update flow starts with: no update running, no reboot due.
uint32_t UpdateStateCheck() {
  uint32_t lastStatus = 0;
  // Not being able to read the state stops the update; it is not taken to mean that nothing is
  // running.
  if (uint32_t status = GetLastStatus(&lastStatus); status != 0) return Report(status);
  if (lastStatus >= kLastStatusBusyFirst && lastStatus <= kLastStatusBusyLast) return Report(FWU_UPDATE_IN_PROGRESS);
  uint32_t resetType = 0;
  if (uint32_t status = GetLastUpdateResetType(&resetType); status != 0) return Report(status);
  // With type 1 or 3 an earlier update still waits for its reboot, and a second one must not be
  // put on top of it.
  if (resetType == 1 || resetType == 3) return Report(FWU_REBOOT_PENDING);
  TextOutput(MSG_NORMAL, "Communication Mode: QZR\n");
  return 0;
}

// Every check and question comes before the send: interface state, OEM id, image policy, power
// source, kind of update, restore point. A "no" from the user therefore ends the flow with 0 while
// nothing has been sent.
uint32_t FullUpdateFlow() {
  uint16_t interfaces = 0;
  if (uint32_t status = GetInterfaces(&interfaces); status != 0) return Report(status);
  if (interfaces == kInterfacesDisabled) {
    if (gVerbose != 0) TextOutput(MSG_NORMAL, "Local FWUpdate is Disabled\n");
    return Report(FWU_LOCAL_UPDATE_DISABLED);
  }
  if (interfaces == kInterfacesPassword) {
    if (gVerbose != 0) TextOutput(MSG_NORMAL, "Local FWUpdate is Password Protected\n");
    // Only the absence of a password is caught here. Whether it is the right one shows in the
    // status that comes back, for example 8766.
    if (_password == nullptr) return Report(FWU_PASSWORD_MISSING);
  } else if (interfaces == kInterfacesEnabled && gVerbose != 0) {
    TextOutput(MSG_NORMAL, "Local FWUpdate is Enabled\n");
  }
  // The result is the reverse of the status calls around it: 0 means the check failed, and the
  // reason is then read from g_fwuError.
  if (VerifyOemId(gOemId) == 0) {
    TextOutput(MSG_NORMAL, "VerifyOemId\n");
    return Report(g_fwuError);
  }
  TextOutput(MSG_NORMAL, "Checking firmware parameters...\n");
  uint32_t type = 0;
  FWU_VERSION imageVersion{};
  // Read once, before anything is checked: the policy check, the
  // restore-point test and the update all read these bytes, whatever
  // becomes of the file while the user is asked.
  ImageFile image;
  // image has to stay in scope until the send calls below return, because they are given its
  // data() pointer.
  if (uint32_t status = image.Open(_imageFile); status != 0) return Report(status);
  // Besides judging the image this fills in type, which EvaluateUpdateType needs further down, and
  // the version shown in verbose mode.
  if (uint32_t status = CheckPolicyBuffer(image.data(), image.length(), _allowsv, &type, &imageVersion); status != 0)
    return Report(status);
  if (gVerbose != 0) {
    TextOutput(MSG_VERBOSE, "\n*****\tImage Info\t******\n");
    TextOutput(MSG_VERBOSE, "Version  \t\t: %d.%d.%d.%d \n", imageVersion.Major, imageVersion.Minor,
               imageVersion.Hotfix, imageVersion.Build);
    std::fflush(stdout);
  }
  int proceed = 0;
  if (uint32_t status = CheckPowerSource(&proceed); status != 0) return Report(status);
  // CheckPowerSource keeps the answer apart from its status: a declined prompt has already printed
  // the cancellation, so it is no error.
  if (proceed == 0) return 0;
  TextOutput(MSG_WARNING, "%s", kDoNotExit);
  if (EvaluateUpdateType(type) == 0) return 0;
  int restorePoint = 0;
  // A restore-point image goes through a send call of its own with its flag set; any other image
  // is sent as a full update with flags 0.
  if (uint32_t status = IsRestorePointImageBuffer(image.data(), image.length(), &restorePoint); status != 0)
    return Report(status);
  uint32_t flags = 0;
  uint32_t status = 0;
  if (restorePoint != 0) {
    flags |= FWU_UPDATE_FLAG_RESTORE_POINT;
    status = FwUpdateRestoreBuffer(image.data(), image.length(), _password, _forceReset, 0, gOemId, flags,
                                   DisplaySendStatus);
  } else {
    status = FwUpdateFullBuffer(image.data(), image.length(), _password, _forceReset, 0, gOemId, flags,
                                DisplaySendStatus);
  }
  // A failed send leaves nothing to poll. A status of 0 only says that the image was sent;
  // PollAndComplete finds out how the update ended.
  if (status != 0) return Report(status);
  return PollAndComplete();
}

uint32_t PartialUpdateFlow() {
  uint32_t tag = PartitionTagFromName(_partId);
  if (tag == 0) return Report(FWU_INVALID_PARTITION_NAME);
  FWU_PARTITION_ATTRIBUTES attributes{};
  if (uint32_t status = GetExtendedIpuPartitionAttributes(&attributes, 1); status != 0) return Report(status);
  uint32_t claimed = attributes.RowCount;
  // RowCount is a reported number, so it is capped at FWU_PARTITION_ROWS_MAX before it serves as
  // the bound for indexing Rows.
  uint32_t rows = claimed < FWU_PARTITION_ROWS_MAX ? claimed : FWU_PARTITION_ROWS_MAX;
  bool listed = false;
  bool alreadyCurrent = false;
  for (uint32_t i = 0; i < rows; ++i) {
    const FWU_PARTITION_ROW& row = attributes.Rows[i];
    // The scan does not stop at the first match, because a tag may appear in several rows and one
    // row with equal pairs is enough to set alreadyCurrent.
    if (row.Tag != tag) continue;
    listed = true;
    // Instance id and version word must both agree; a difference in either one leaves the
    // partition open for an update.
    if (row.FirstInstanceId == row.SecondInstanceId && row.FirstVersionWord == row.SecondVersionWord)
      alreadyCurrent = true;
  }
  if (!listed) {
    // Nothing was updated: the run fails.
    DisplayTextForReturnErrorCode(FWU_PARTITION_NOT_LISTED);
    // This flow carries no instance id, so the InstId column shows 0.
    TextOutput(MSG_ERROR, "ParID: 0x%x\tInstId: 0x%x\n", tag, 0u);
    return FWU_PARTITION_NOT_LISTED;
  }
  // The shortcut is for WCOD alone: LOCL and VYQC are sent even when their pairs match, and a
  // nonzero _allowsv sends WCOD again as well. Skipping counts as success.
  if (tag == FwuTag("WCOD") && _allowsv == 0 && alreadyCurrent) {
    TextOutput(MSG_NORMAL, "\n WLAN uCode is already updated and exists. No further action will be taken.\n");
    return 0;
  }
  TextOutput(MSG_NORMAL, "%s", kDoNotExit);
  uint32_t versionWord = 0;
  uint32_t status =
      FwUpdatePartial(_imageFile, tag, _forceReset, &versionWord, _password, 0, gOemId, 0, DisplaySendStatus);
  if (status != 0) return Report(status);
  return PollAndComplete();
}

uint32_t InstanceUpdateFlow() {
  const char* digits = _instId;
  // The prefix is stepped over for the checks only, since 'x' is not a hexadecimal digit. "0x" by
  // itself leaves an empty text, which is refused.
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits += 2;
  // An empty id names no instance: it is not instance 0.
  bool valid = digits[0] != '\0';
  // The cast matters because isxdigit is undefined for negative values, which a plain char above
  // 127 may have.
  for (const char* c = digits; *c != '\0'; ++c) valid = valid && std::isxdigit(static_cast<unsigned char>(*c));
  // An id beyond 32 bits would be cut to another instance's.
  if (std::strlen(digits + std::strspn(digits, "0")) > kInstanceIdDigits) valid = false;
  // Leading zeros do not count towards the length: "0000000012AB34CD" has eight significant digits
  // and passes, "123456789" has nine and is refused.
  if (!valid) {
    TextOutput(MSG_ERROR, "\nError: Key entered has invalid hex values\n");
    // Nothing was updated: the run fails.
    return FWU_INVALID_USAGE;
  }
  // strtoul in base 16 accepts the 0x prefix itself, so the whole text can be passed. The checks
  // above ensure that nothing is left unparsed and that the value fits 32 bits.
  auto instanceId = static_cast<uint32_t>(std::strtoul(_instId, nullptr, 16));
  uint32_t tag = PartitionTagFromName(_partId);
  if (tag == 0) return Report(FWU_INVALID_PARTITION_NAME);
  uint32_t unused = 0;
  uint32_t status =
      FwUpdatePartialWithInstanceId(_imageFile, tag, instanceId, _forceReset, &unused, 0, DisplaySendStatus);
  if (status != 0) return Report(status);
  return PollAndComplete();
}

// The reading and restore-point sequences return from the switch. The three update sequences break
// out of it so that one UpdateStateCheck stands in front of them all. Any other id does nothing
// and gives 0.
uint32_t Dispatch(uint32_t sequence) {
  switch (sequence) {
    case SEQ_SAVE_RESTORE_POINT:
      return SaveRestorePointFlow();
    case SEQ_FW_VERSION:
      return VersionFlow();
    case SEQ_PARTITION_VERSION:
      return PartitionVersionFlow();
    case SEQ_FULL_UPDATE:
    case SEQ_PARTIAL_UPDATE:
    case SEQ_INSTANCE_UPDATE:
      break;
    default:
      return 0;
  }
  if (uint32_t status = UpdateStateCheck(); status != 0) return status;
  if (sequence == SEQ_FULL_UPDATE) return FullUpdateFlow();
  if (sequence == SEQ_PARTIAL_UPDATE) return PartialUpdateFlow();
  return InstanceUpdateFlow();
}

uint32_t Run(int argc, char** argv) {
  PrintBanner();
  // Has to run before ParseCommandLine, as it hands over the option tables and the help texts.
  InitCommandLine(ParamList, SubParamList, kExecutableName, HelpStartLines(), HelpEndLines(), DefaultExampleLines());
  PARSE_RESULT parsed = ParseCommandLine(argc, argv, RuleSequences, 0);

  if (!(parsed.Status & PARSE_ACCEPTED)) {
    // Update_oemId leaves this status behind for a malformed id. It is tested first because the
    // general case below overwrites g_fwuError.
    if (g_fwuError == FWU_OEM_ID_INCORRECT) {
      TextOutput(MSG_ERROR, "\nError %d: Invalid UUID provided with the OEMID switch\n",
                 static_cast<int>(FWU_OEM_ID_INCORRECT));
      return g_fwuError;
    }
    // Replaces whatever an option callback stored, so message and exit status both say invalid
    // usage.
    g_fwuError = FWU_INVALID_USAGE;
    return Report(FWU_INVALID_USAGE);
  }
  // Only a command line that was taken may create or truncate the log file:
  // a refused one can leave a cut-off name behind.
  if (gVerbose != 0 && gLogFileName[0] != '\0') {
    // A log file that cannot be set up ends the run here, before the platform check and any flow.
    if (SetLogFilePath(gLogFileName) != 0) {
      TextOutput(MSG_ERROR, "\nError %d: Firmware update not initiated due to file [%s] open or read failure\n",
                 static_cast<int>(FWU_FILE_OPEN_FAILED), gLogFileName);
      g_fwuError = FWU_FILE_OPEN_FAILED;
      return FWU_FILE_OPEN_FAILED;
    }
    // Verbose first, so the log starts with the banner too.
    SetVerbose(1);
    // PrintBanner ran before the log file was set, so the version is put out once more for the
    // log.
    TextOutput(MSG_VERBOSE, "Korva (R) Firmware Update Utility Version: %d.%d.%d.%d\n", kVersion[0], kVersion[1],
               kVersion[2], kVersion[3]);
    TextOutput(MSG_VERBOSE, "%s", kRightsNotice);
  }
  // Help, examples and the version request end before the platform check and so work on an
  // unsupported machine too.
  if ((parsed.Status & (PARSE_HELP_SHOWN | PARSE_EXAMPLES_SHOWN)) != 0 || parsed.SequenceId == SEQ_VERSION) return 0;

  uint16_t deviceId = 0;
  if (CheckKeltoBasedPlatformId(&deviceId) != 0) {
    // Set for both variants below, so the silent one also ends with a failing exit status.
    g_fwuError = FWU_UNSUPPORTED_PLATFORM;
    // A device of the platform's vendor that is not on the list ends silently.
    if (deviceId == 0) {
      DisplayTextForReturnErrorCode(FWU_UNSUPPORTED_PLATFORM);
      TextOutput(MSG_ERROR, "Cannot locate hardware platform identification\n");
      TextOutput(MSG_ERROR, "This program cannot be run on the current platform.\n");
    }
    return FWU_UNSUPPORTED_PLATFORM;
  }
  return Dispatch(parsed.SequenceId);
}

}  // namespace

uint32_t QorflashRun(int argc, char** argv) {
  static bool registered = false;
  // The handler covers a run that leaves through std::exit and never gets back to the
  // ForgetPassword call below. The static flag keeps repeated calls from registering it again.
  if (!registered) std::atexit(ForgetPassword);
  registered = true;
  // The status is held until the clean-up is done, so every return from Run, early or late, passes
  // through both calls.
  uint32_t status = Run(argc, argv);
  ForgetPassword();
  FreeFptCopy();
  return status;
}

int QorflashExitCode(uint32_t code) {
  // The first status wins: with 8745 already stored, a code of 8716 is ignored.
  if (g_fwuError == 0) g_fwuError = code;
  return SetQorToolErrorEnvironmentVar(static_cast<int>(g_fwuError));
}

// std::exit runs the atexit handlers, so the password copy is wiped on this way out too.
void progExit(uint32_t code) { std::exit(QorflashExitCode(code)); }

int HandleYesNoPrompt() {
  if (gNoPrompt != 0) {
    // The answer is printed so that the output reads like an answered prompt.
    TextOutput(MSG_NORMAL, "Y \n");
    return 1;
  }
  // An int and not a char, so that EOF stays distinct from every byte that can be read.
  int c = 0;
  do {
    // Line ends count as blanks, so pressing Enter alone does not answer; reading goes on until a
    // visible character or the end of input.
    c = std::getchar();
  } while (c != EOF && std::isspace(c));
  // The rest of the answer's line is not the answer to the next question.
  if (c != EOF) DropRestOfLine();
  std::fflush(nullptr);
  // Only the first character counts: "yes" is a yes, and "ok" is a no.
  return c == 'Y' || c == 'y' ? 1 : 0;
}

void DisplaySendStatus(float sent, float total) {
  // total must not be 0, as the division would then give no usable percentage.
  float percent = sent / total * 100.0f;
  // The exact comparison is intended: equal arguments give a quotient of exactly 1. At 99.7 the
  // line shows a rounded "100 %" but still ends in \r, and COMPLETE is left for the last message.
  if (percent == 100.0f) {
    TextOutput(MSG_NORMAL, "Sending the update image to FW for verification:  [ COMPLETE ] \n");
    return;
  }
  // The line changes only with the percentage as shown (rounded as printf
  // rounds), so it is composed once for each of those and not per message.
  static double shown = -1;
  // Kept between calls together with shown. A later transfer may reuse the text, because it
  // depends on nothing but the rounded percentage.
  static char line[96];
  // Halves go to the even neighbour in the default rounding mode, as with %3.0f: 42.5 gives 42 in
  // both, so the comparison and the printed number agree.
  double rounded = std::nearbyint(static_cast<double>(percent));
  if (rounded != shown) {
    std::snprintf(line, sizeof line, "Sending the update image to FW for verification:  [ %3.0f %% ]\r", percent);
    shown = rounded;
  }
  // Passed through "%s" because the composed line contains a percent sign, which would be misread
  // in a format string.
  TextOutput(MSG_NORMAL, "%s", line);
}

int _stringcompare(const char* a, const char* b) {
  // Two null pointers also compare as different, so a missing name never matches a table entry.
  if (a == nullptr || b == nullptr) return 1;
  for (;; ++a, ++b) {
    int left = std::toupper(static_cast<unsigned char>(*a));
    int right = std::toupper(static_cast<unsigned char>(*b));
    // Also handles texts of unequal length: the shorter one's terminator differs from the other's
    // byte, so neither is read past its end. "WCOD" against "WCO" gives 68, the code of 'D'.
    if (left != right) return left - right;
    if (left == 0) return 0;
  }
}

uint32_t CheckPowerSource(int* proceed) {
  *proceed = 0;
  int source = 0;
  // *proceed is already 0 at this point, so a caller that looks at it after a failure does not go
  // ahead.
  if (FwUpdateCheckPowerSource(&source) != 0) return FWU_POWER_SOURCE_UNKNOWN;
  if (source == kPowerAc) {
    *proceed = 1;
    return 0;
  }
  if (source == kPowerDc) {
    TextOutput(MSG_WARNING, "%s",
               "\nWarning: The system is in DC mode, if the system loses power you will have to run firmware update "
               "again to recover. It is recommended to plug in AC power before continuing.");
  } else {
    TextOutput(MSG_WARNING, "%s",
               "\nWarning: It is recommended to plug in AC power. Please verify power source before continuing.");
  }
  // Both warnings lead to this one question. With gNoPrompt set it is answered yes at once, so an
  // unattended run also goes ahead on battery.
  TextOutput(MSG_NORMAL, "%s", "\nDo you wish to continue with firmware update? (Y/N): ");
  *proceed = HandleYesNoPrompt();
  if (*proceed == 0) TextOutput(MSG_NORMAL, "%s", kCancelled);
  return 0;
}

// A downgrade and a new data format need a yes; an upgrade and a permitted same version pass
// without a question. A kind added later stops in the default branch until it gets a case here.
int EvaluateUpdateType(uint32_t type) {
  switch (type) {
    case FWU_DOWNGRADE:
      TextOutput(MSG_NORMAL, "%s", "\nAre you sure you want to perform a Firmware Downgrade? (Y/N): ");
      if (HandleYesNoPrompt() == 1) return 1;
      TextOutput(MSG_NORMAL, "%s", "\nFirmware Downgrade will NOT proceed. Request cancelled by user. \n");
      return 0;
    case FWU_UPGRADE_NEW_FORMAT:
      TextOutput(MSG_NORMAL, "%s", "\nAre you sure you want continue with Firmware Update? (Y/N): ");
      if (HandleYesNoPrompt() == 1) return 1;
      TextOutput(MSG_NORMAL, "%s", kCancelled);
      return 0;
    case FWU_SAME_VERSION_ALLOWED:
    case FWU_UPGRADE:
      return 1;
    default:
      return 0;
  }
}

uint32_t PartitionTagFromName(const char* name) {
  struct Partition {
    const char* name;
    uint32_t tag;
  };
  // A new partition needs a row here, and the text of message 8795, which lists the accepted
  // names, has to follow.
  static constexpr Partition kPartitions[] = {
      {"WCOD", FwuTag("WCOD")}, {"LOCL", FwuTag("LOCL")}, {"VYQC", FwuTag("VYQC")}};
  // A null name needs no test of its own: _stringcompare reports it as different from each row,
  // and the result is 0.
  for (const Partition& p : kPartitions)
    if (_stringcompare(name, p.name) == 0) return p.tag;
  return 0;
}

bool HasBinExtension(const char* name) {
  // Searching from the right takes the last dot: "a.b.bin" gives "bin", while "dir.bin/fw" gives
  // "bin/fw" and is refused. A name without a dot, or a null one, has no extension.
  const char* dot = name != nullptr ? std::strrchr(name, '.') : nullptr;
  return dot != nullptr && _stringcompare(dot + 1, "bin") == 0;
}
