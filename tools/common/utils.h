// The error-log save and the rule that turns a tool's final status into the
// process exit code.
#pragma once

// The suite's "success with warnings" status.
inline constexpr int kStatusPassedWithWarnings = 246;

// Replaces "error.log" with text, or with the last error when text is null
// (0 when there was none). The status of FileWritePath: 0, 3, 13, 14 or 15.
int _saveLastKnownErrorToLog(const char* text);

// Exit code for a final status: 0 gives 0, 246 gives 2, anything else 1.
// Nothing is written to the environment.
int SetQorToolErrorEnvironmentVar(int status);
