/*
 * Each message is composed into one static buffer, and that same text then goes to the plain log,
 * the error log and the console in turn, so all three show identical wording. File-level state
 * carries the rest between calls: the two log streams, the verbose and pause switches, the last
 * error, and a count of screen cells used, which decides when to stop for a key. The screen is
 * measured when the first message is paged, and the error log is opened by the first error unless
 * a path was set before it. Whichever log opens first also registers the closing of both at exit.
 */
#include "tools/common/display.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "tools/common/fileio.h"
#include "tools/common/safe_func_wrapper.h"
#include "tools/common/string_list.h"
#include "tools/common/string_utils.h"

namespace {

// Indexed by message type. -1 prints without a colour; the other values are added to 30 to give
// the ANSI foreground code, so an error (1) is sent as 31, red, and a warning (3) as 33, yellow. A
// new message type needs an entry at its own index, or it prints uncoloured.
constexpr std::array<int, 6> messageTypeColors = {-1, -1, 3, 1, 3, 2};
constexpr const char* kErrorLogName = "error.log";
constexpr unsigned kDefaultRows = 24;
constexpr unsigned kDefaultColumns = 80;

// Holds the message TextOutput is working on and is overwritten by its next call, so nothing may
// keep a pointer into it.
char s_outputBuffer[kOutputBufferSize];
// The last error keeps its own copy: the shared buffer moves on with the
// next message.
char s_lastErrorText[kOutputBufferSize];
// Null until an error has been printed, which is how callers tell that there was none; from then
// on it points to s_lastErrorText.
const char* s_lastError = nullptr;
int s_isVerbose = 0;
int s_pauseScreen = 0;
FILE* s_plogFile = nullptr;
FILE* s_errorlogFile = nullptr;
// Both sizes stay 0 until the first paged message has the screen measured. After that they are
// kept, so a window resized later is still counted with its first size.
uint32_t maxRowSize = 0;
uint32_t maxColSize = 0;
uint32_t pauseScreenThreshold = 0;
// Cells used on the current screen, counted row by row: with 80 columns, 165 is the sixth cell of
// the third row. Output moves it only while pausing is on.
uint64_t s_curPosition = 0;
uint64_t s_prevCurPosition = 0;

// The size is asked of the terminal on standard input. When that is not a terminal, or it reports
// a zero dimension, 24 rows of 80 columns are assumed, a threshold of 1920 cells. The column count
// must never end up 0, because AdvancePosition divides by it.
void MeasureScreen() {
  winsize size{};
  if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row != 0 && size.ws_col != 0) {
    maxRowSize = size.ws_row;
    maxColSize = size.ws_col;
  } else {
    maxRowSize = kDefaultRows;
    maxColSize = kDefaultColumns;
  }
  pauseScreenThreshold = maxRowSize * maxColSize;
}

// Screen cells used once text is printed from position p: a newline moves to
// the start of the next row, a carriage return back to the start of the row.
uint64_t AdvancePosition(uint64_t p, const char* text, uint64_t columns) {
  uint64_t start = p;
  bool returns = false, newlines = false;
  // Counts the characters since the last control character. They are added to p only when a
  // newline, a carriage return or the end of the text settles where they lead.
  uint64_t run = 0;
  for (const char* c = text; *c; ++c) {
    if (*c == '\r') {
      returns = true;
      uint64_t t = p + run;
      // With 80 columns, a return at cell 85 goes back to 80. At exactly 160 the division already
      // names the following row, so one row is taken off and the result is 80, the start of the
      // row just filled. At 0 there is no row to take off.
      if (t % columns != 0) p = (t / columns) * columns;
      else p = t > 0 ? (t / columns - 1) * columns : 0;
      run = 0;
    } else if (*c == '\n') {
      newlines = true;
      // The division drops the part of the row already used and the + 1 steps to the next: from 0,
      // 85 characters and a newline give (85 / 80 + 1) * 80 = 160, two rows used.
      p = ((p + run) / columns + 1) * columns;
      run = 0;
    } else {
      ++run;
    }
  }
  p += run;
  // A mix of both only needs a fair estimate that never goes backwards.
  return returns && newlines && p < start ? start : p;
}

// Works out where the text would end before it is printed, and waits for a key if that lies beyond
// the last cell. A text that ends exactly on the threshold still fits and does not pause.
void PauseIfScreenFull(const char* text) {
  if (maxRowSize == 0 && maxColSize == 0) MeasureScreen();
  uint64_t old = s_curPosition;
  uint64_t p = AdvancePosition(old, text, maxColSize);
  if (p > pauseScreenThreshold) {
    // Push the prompt to the bottom row first.
    uint64_t r = (old + maxColSize - 1) / maxColSize * maxColSize;
    // One newline for each row still free. With 24 rows of 80, old = 1760 and a text of 200
    // characters, p is 1960, r starts at 1760, and two newlines are printed.
    for (; r < pauseScreenThreshold; r += maxColSize) std::fputs("\n", stdout);
    std::printf("%s", GetCommonString(CS_PRESS_ANY_KEY));
    // The prompt may still sit in the stdout buffer, so it is pushed out before the program waits
    // for input.
    std::fflush(stdout);
    // The key comes with the rest of its line: left there, it would let the
    // next pause go by at once.
    DropRestOfLine();
    std::fputs("\n", stdout);
    // The text starts on a fresh screen, so only its own cells count: 1960 - 1760 leaves 200 as
    // the new position.
    p -= old;
  }
  s_curPosition = p;
}

bool registered = false;

// Called after every successful opening of a log, but atexit would run the handler once per
// registration, so the flag lets only the first call through. Handlers run before the C library
// closes its streams, so the log pointers are still usable then.
void CloseAtExit() {
  if (!registered) std::atexit(ExitHandler);
  registered = true;
}

// Drops the append's status on purpose of its callers: a log that cannot be written does not
// change what TextOutput returns, and the message still reaches the console.
void Append(FILE* file, const char* text) { FileAppend(file, text, std::strlen(text)); }

}  // namespace

// The order of steps matters. Suppression comes before the format check, so a hidden verbose
// message returns 0 even with a null format. Composing comes before any output, so a failure there
// leaves logs and console untouched. The logs are written before the pause, so they hold the
// message while the program waits for the key.
int TextOutput(unsigned type, const char* format, ...) {
  // The type is unsigned, so this one comparison catches every value outside the table; such a
  // message prints without colour.
  int colour = type < messageTypeColors.size() ? messageTypeColors[type] : -1;
  // Only ever read as the string composed into it.
  s_outputBuffer[0] = '\0';
  if ((type == MSG_VERBOSE || type == MSG_VERBOSE_HIGHLIGHT) && s_isVerbose != 1) return 0;
  if (format == nullptr) return DISPLAY_NULL_FORMAT;

  va_list arguments;
  va_start(arguments, format);
  int status = ComposeStrFromList(s_outputBuffer, sizeof s_outputBuffer, sizeof s_outputBuffer, format, arguments);
  va_end(arguments);
  if (status != 0) return status;

  if (s_plogFile != nullptr) Append(s_plogFile, s_outputBuffer);
  if (type == MSG_ERROR) {
    // Copied before the error log is tried, so GetLastKnownError has the text even when that file
    // cannot be created.
    CopyStr(s_lastErrorText, sizeof s_lastErrorText, s_outputBuffer);
    s_lastError = s_lastErrorText;
    // Messages printed before the first error are therefore absent from this log, while later ones
    // of every type go into it. If the opening fails the pointer stays null and the next error
    // tries again.
    if (s_errorlogFile == nullptr) {
      s_errorlogFile = FileOpen(kErrorLogName, "w");
      if (s_errorlogFile != nullptr) CloseAtExit();
    }
  }
  if (s_errorlogFile != nullptr && CheckWritePermission() == 0) {
    // Switched on for this one append and off again straight after, so the setting does not carry
    // over to other file calls.
    SurpressFileAccessError(1);
    Append(s_errorlogFile, s_outputBuffer);
    SurpressFileAccessError(0);
  }
  if (s_pauseScreen != 0 && s_outputBuffer[0] != '\0') PauseIfScreenFull(s_outputBuffer);

  if (colour != -1) std::printf("\033[%dm", 30 + colour);
  // The text and the reset are written as they are, with no format to parse.
  if (std::fputs(s_outputBuffer, stdout) < 0) {
    std::fflush(stdout);
    return DISPLAY_PRINT_FAILED;
  }
  std::fputs("\033[0m", stdout);
  // A null argument flushes every open output stream, so both logs are written out along with the
  // console after each message.
  std::fflush(nullptr);
  return 0;
}

void SetVerbose(int on) { s_isVerbose = on; }

void SetPauseScreen(int on) { s_pauseScreen = on; }

namespace {

// Shared by both setters. The new file is opened first and the old one closed only once that has
// worked, so a failed path leaves the current log in use. On the first call the stream handed to
// FileClose is null.
int OpenLog(FILE** log, const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  FILE* file = FileOpen(path, "w");
  if (file == nullptr) return FILE_OPEN_FAILED;
  FileClose(*log);
  *log = file;
  CloseAtExit();
  return 0;
}

}  // namespace

int SetLogFilePath(const char* path) { return OpenLog(&s_plogFile, path); }

// Once this has opened a file, TextOutput no longer creates the default one, and messages of all
// types are copied from that moment on, without waiting for an error.
int SetErrorLogFilePath(const char* path) { return OpenLog(&s_errorlogFile, path); }

int Log(const char* text) { return LogToFile(s_plogFile, text); }

// The file is checked before the text, so with no log open even a null text gives 0;
// FILE_NULL_ARGUMENT comes back only when there is a file to write to.
int LogToFile(FILE* file, const char* text) {
  if (file == nullptr) return 0;
  if (text == nullptr) return FILE_NULL_ARGUMENT;
  return FileAppend(file, text, std::strlen(text));
}

// Never opens the log itself: before the first error, or a path being set, the text is dropped and
// 0 returned. A null text also gives 0 here, unlike in LogToFile.
int LogError(const char* text) {
  if (text == nullptr || s_errorlogFile == nullptr || CheckWritePermission() != 0) return 0;
  return FileAppend(s_errorlogFile, text, std::strlen(text));
}

// The pointer stays valid for the whole run, but the text behind it is replaced by the next error;
// copy it to keep it.
const char* GetLastKnownError() { return s_lastError; }

// Changes only the cell count used for paging and does not move the terminal's cursor. One value
// is saved, so a second call before ResetCursorPosition overwrites the first saved position.
uint64_t SetCursorPosition(uint64_t position) {
  s_prevCurPosition = s_curPosition;
  s_curPosition = position;
  return s_prevCurPosition;
}

uint64_t ResetCursorPosition() {
  s_curPosition = s_prevCurPosition;
  return s_curPosition;
}

void SetBackgroundColor() {}

int WinReboot() { return 0; }

// Prints 16 bytes a row, each row led by the offset of its first byte. All of it goes through
// TextOutput, so the logs receive the dump and long dumps are paged. Null data or a count of 0
// leaves the heading, the rule and an empty line.
void DisplayHexDataBuffer(unsigned total, const unsigned char* data, long count) {
  TextOutput(MSG_NORMAL, GetCommonString(CS_BINARY_DATA), total, static_cast<unsigned>(count));
  TextOutput(MSG_NORMAL, "  ------------------------------------------------------------\n");
  // One character for each byte of a row plus a terminator: index 16 is never written and keeps
  // its zero, which ends the string for "%s".
  char column[17] = {};
  for (long i = 0; data != nullptr && i < count; ++i) {
    if (i % 16 == 0) {
      // A row's text column is printed when the next row begins, so row 0 has none before it. With
      // 32 bytes, the first column appears at i = 16 and the second after the loop.
      if (i != 0) TextOutput(MSG_NORMAL, "%s ", column);
      TextOutput(MSG_NORMAL, "\n  0x%02X : ", static_cast<unsigned>(i));
    }
    TextOutput(MSG_NORMAL, "%02X ", data[i]);
    // An underscore shows as itself and every other byte as a dot, so no control character from
    // the data reaches the console or the logs.
    column[i % 16] = data[i] == '_' ? '_' : '.';
  }
  if (count > 0 && data != nullptr) TextOutput(MSG_NORMAL, "%s ", column);
  TextOutput(MSG_NORMAL, "\n");
}

// The pointers are cleared after closing, so a later Log or LogError finds no file and returns 0
// instead of writing to a closed stream.
void ExitHandler() {
  FileClose(s_plogFile);
  s_plogFile = nullptr;
  FileClose(s_errorlogFile);
  s_errorlogFile = nullptr;
}
