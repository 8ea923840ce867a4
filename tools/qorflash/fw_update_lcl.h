// The update tool: its entry, the command flows, the prompts, the progress
// display and the power-source check.
#pragma once

#include <cstdint>

// The whole run up to its end: banner, parse, log file, platform check and
// the chosen flow. Returns the status the run ends with (0 or an update
// status code) for progExit.
uint32_t QorflashRun(int argc, char** argv);

// The exit code the run ends with: code is kept in g_fwuError unless an
// earlier status is already there, and that status goes through the shared
// exit-code rule (0 gives 0, any update status 1).
int QorflashExitCode(uint32_t code);
// Ends the process with QorflashExitCode(code).
[[noreturn]] void progExit(uint32_t code);

// 1 yes, 0 no. With -y prints "Y \n" and answers yes; otherwise the first
// non-blank character of standard input decides ('Y' or 'y') and the rest
// of its line is read and dropped; end of input answers no.
int HandleYesNoPrompt();
// The progress line of an update's DATA messages.
void DisplaySendStatus(float sent, float total);
// 0 when equal ignoring case; 1 for a null argument; else the difference of
// the first differing upper-cased bytes.
int _stringcompare(const char* a, const char* b);
// Asks before an update on battery or an unknown power source.
//   0 with *proceed 1 (AC or a yes) or 0 (a no); 8829 the source cannot be read.
uint32_t CheckPowerSource(int* proceed);
// 1 proceed, 0 stop: asks before a downgrade or a new data format, stops
// silently on the refused kinds.
int EvaluateUpdateType(uint32_t type);
// The partition tag of "WCOD", "LOCL" or "VYQC" in any case; 0 for another
// text or none.
uint32_t PartitionTagFromName(const char* name);
// Whether the file name's extension (after its last dot) is "bin" in any case.
bool HasBinExtension(const char* name);
