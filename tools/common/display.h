// Console output of both tools: one call formats a message, filters verbose
// text, copies it to the log file and (after the first error) to
// "error.log" in the working directory, pages the console and colours it.
#pragma once

#include <cstdint>
#include <cstdio>

enum MessageType : unsigned {
  MSG_NORMAL = 0,
  MSG_VERBOSE = 1,          // only while verbose is on
  MSG_VERBOSE_HIGHLIGHT = 2,  // only while verbose is on, yellow
  MSG_ERROR = 3,            // red; starts the error log
  MSG_WARNING = 4,          // yellow
  MSG_SUCCESS = 5,          // green
};

enum DisplayStatus : int {
  DISPLAY_NULL_FORMAT = 3,
  DISPLAY_FORMAT_FAILED = 50,
  DISPLAY_PRINT_FAILED = 56,
};

inline constexpr unsigned kOutputBufferSize = 4096;

// Prints one message (at most 4095 characters). Ready-made texts go as the
// argument of "%s", never as the format.
//   0 printed, or a verbose message suppressed; 3 null format;
//   50 the message came out empty or could not be formatted (nothing printed);
//   56 writing to the console failed.
int TextOutput(unsigned type, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Only 1 turns verbose on.
void SetVerbose(int on);
// Nonzero pauses before a message that would overflow the screen.
void SetPauseScreen(int on);

// Opens (truncating) the log file that receives a copy of every message.
// 0 done, also for a null or empty path (nothing opened); 13 cannot be created.
int SetLogFilePath(const char* path);
// The same for the error log under another name than "error.log".
int SetErrorLogFilePath(const char* path);
// Appends text to the log file: the append's status, or 0 with no log file.
int Log(const char* text);
// Appends text to an open file: the append's status, or 0 for no file.
int LogToFile(FILE* file, const char* text);
// Appends text to the error log when one is open and the working directory
// is writable: the append's status, else 0.
int LogError(const char* text);
// The text of the last error-type message; null before the first one.
const char* GetLastKnownError();

// Saves s_curPosition and sets it; returns the old value.
uint64_t SetCursorPosition(uint64_t position);
// Restores the saved position and returns it.
uint64_t ResetCursorPosition();
// Nothing to do on this platform.
void SetBackgroundColor();
int WinReboot();

// Hex dump of count bytes under a "Binary Data" heading naming total.
void DisplayHexDataBuffer(unsigned total, const unsigned char* data, long count);

// Closes the log files; registered to run at exit.
void ExitHandler();
