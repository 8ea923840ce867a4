/*
 * Formats debug text and sends it to the debug file when one is open, otherwise to the driver log,
 * with an optional second copy to the SDK log. Masks decide what is printed: the print mask
 * follows the top of a small stack that callers push and pop, and the SDK mask stands beside it.
 * One lock keeps the output of the two print functions from mixing; the mask, stack and file
 * functions do not take it.
 */
#include "oxl/os/oxl_debug.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oxl/os/oxl_status.h"
#include "oxl/os/oxl_time.h"
#include "platform/sys.h"

namespace {

// Kept equal to the stack's top entry by enable, push and pop.
UINT32 Global_DebugPrintMask = 0;
UINT32 Global_DebugMaskStack[OXL_DEBUG_STACK_SIZE];
// Index of the top entry, not a count; entry 0 is the base and is not popped.
UINT32 Global_DebugMaskStackIndex = 0;
UINT32 Global_SdkDebugPrintMask = 0;
UINT8 Global_SdkDebugPrintEnabled = 0;
FILE* Global_SdkDebugFilePointer = nullptr;
FILE* Global_DebugFilePointer = nullptr;
UINT8 Global_FileDebugPrintEnabled = 0;
// The initializer makes this a default pthread mutex, which is not recursive: code running under
// it must not call the locking print functions.
OXL_SPIN_LOCK Global_DebugSyncSpinLock = PTHREAD_MUTEX_INITIALIZER;
// 0 means that no time-stamped line has been printed yet.
UINT64 s_firstLineTimeStamp = 0;

constexpr const char kOpeningBanner[] = "-------------Opening debuglog file-------------\n";
constexpr const char kClosingBanner[] = "-------------Closing debuglog file-------------\n";
static_assert(sizeof kOpeningBanner - 1 == 48 && sizeof kClosingBanner - 1 == 48);

// Log files are opened for appending without following a symbolic link, so
// a link planted where a log belongs cannot redirect a root program's writes.
FILE* openLogForAppend(const char* path) {
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "a");
  // fdopen leaves the descriptor open when it fails, so it must be closed here.
  if (file == nullptr) ::close(fd);
  return file;
}

// Needs an open file. The pointer is cleared because the openers and printers test it to see
// whether a log is open.
void closeLog(FILE** file) {
  std::fputs(kClosingBanner, *file);
  std::fclose(*file);
  *file = nullptr;
}

}  // namespace

void _OxlDebugPrintToDebugger(const char* text) {
  if (text == nullptr) return;
  std::string line = text;
  // Text with or without a final newline ends up with exactly one added here: "a" and "a\n" both
  // become "a\n".
  if (!line.empty() && line.back() == '\n') line.pop_back();
  line += '\n';
  // The driver log is the helper driver's system-wide channel, so it is
  // reached through the platform like the driver itself.
  int fd = sys::open(OXL_DRIVER_LOG, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  sys::write(fd, line.data(), line.size());
  sys::close(fd);
}

// Either mask lets a line through, and it then goes to both outputs, whichever mask matched.
void OxlMaskedDebugPrint(UINT32 mask, const char* format, ...) {
  if ((mask & Global_DebugPrintMask) == 0 && (mask & Global_SdkDebugPrintMask) == 0) return;
  UINT64 ticks = OxlGetTimeStampsPerMillisecond();
  OxlAcquireSpinLock(&Global_DebugSyncSpinLock);
  char line[OXL_DEBUG_LINE_SIZE];
  int prefix;
  if (ticks != 0) {
    UINT64 now = OxlGetTimeStamp();
    if (s_firstLineTimeStamp == 0) s_firstLineTimeStamp = now;
    auto elapsed = static_cast<UINT16>((now - s_firstLineTimeStamp) / ticks);
    prefix = std::snprintf(line, sizeof line, "%08x:%05d: ", mask, static_cast<int>(elapsed));
  } else {
    prefix = std::snprintf(line, sizeof line, "%08x: ", mask);
  }
  va_list args;
  va_start(args, format);
  // The prefix counts against the line size; a 16-character prefix leaves room for 543 characters
  // of text.
  std::vsnprintf(line + prefix, sizeof line - static_cast<size_t>(prefix), format, args);
  va_end(args);
  if (Global_FileDebugPrintEnabled && Global_DebugFilePointer != nullptr) {
    // fputs adds no newline, so for the debug file the message has to bring its own.
    std::fputs(line, Global_DebugFilePointer);
  } else {
    _OxlDebugPrintToDebugger(line);
  }
  if (Global_SdkDebugPrintEnabled && Global_SdkDebugFilePointer != nullptr) std::fputs(line, Global_SdkDebugFilePointer);
  OxlReleaseSpinLock(&Global_DebugSyncSpinLock);
}

// Obeys the print mask alone and does not write to the SDK log.
void OxlDebugPrint(const char* format, ...) {
  if ((Global_DebugPrintMask & OXL_DEBUG_PRINT) == 0) return;
  OxlAcquireSpinLock(&Global_DebugSyncSpinLock);
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (Global_FileDebugPrintEnabled && Global_DebugFilePointer != nullptr) {
    std::fputs(text, Global_DebugFilePointer);
  } else {
    _OxlDebugPrintToDebugger(text);
  }
  OxlReleaseSpinLock(&Global_DebugSyncSpinLock);
}

void OxlEnableDebugPrint(UINT32 mask) {
  Global_DebugPrintMask = mask;
  Global_DebugMaskStackIndex = 0;
  Global_DebugMaskStack[0] = mask;
  if (mask & OXL_DEBUG_MEMORY_MAP) _OxlEnableDebugPrint();
}

void _OxlEnableSdkDebugPrint(UINT32 mask) {
  Global_SdkDebugPrintMask = mask;
  if (mask & OXL_DEBUG_MEMORY_MAP) _OxlEnableDebugPrint();
  // Turns SDK output on but opens no file; lines reach the SDK log only once
  // _OxlSdkDebugPrintOpenFile has succeeded as well.
  Global_SdkDebugPrintEnabled = 1;
}

void _OxlEnableDebugPrint() {
  if (!Global_FileDebugPrintEnabled) _OxlDebugPrintToDebugger("--- Enabled Debug Print ---");
}

UINT32 OxlGetCurrentDebugPrintMask() { return Global_DebugPrintMask; }

OXL_STATUS OxlDebugPrintPushMask(UINT32 mask) {
  // The index stops at 255, which leaves room for 255 pushes above the base entry.
  if (Global_DebugMaskStackIndex >= OXL_DEBUG_STACK_SIZE - 1) return OxlCode(OXL_CODE_DEBUG_STACK_FULL);
  Global_DebugMaskStack[++Global_DebugMaskStackIndex] = mask;
  Global_DebugPrintMask = mask;
  return OXL_SUCCESS;
}

UINT32 OxlDebugPrintPopMask() {
  UINT32 previous = Global_DebugPrintMask;
  if (Global_DebugMaskStackIndex > 0) Global_DebugPrintMask = Global_DebugMaskStack[--Global_DebugMaskStackIndex];
  return previous;
}

// When bits are missing, the call succeeds without writing *index, so the caller should preset it.
OXL_STATUS OxlDebugPrintCheckAndPushMask(UINT32 bits, UINT32 mask, UINT32* index, BOOLEAN orCurrent) {
  if (index == nullptr) return OXL_BAD_PARAMETER;
  if ((Global_DebugMaskStack[Global_DebugMaskStackIndex] & bits) != bits) return OXL_SUCCESS;
  // With a current mask of 0x1, pushing 0x200 this way gives 0x201.
  if (orCurrent == 1) mask |= Global_DebugPrintMask;
  OXL_STATUS status = OxlDebugPrintPushMask(mask);
  *index = Global_DebugMaskStackIndex;
  return status;
}

// The index selects only the entry that is tested; what is popped is the top of the stack.
UINT32 OxlDebugPrintCheckAndPopMask(UINT32 bits, UINT32 index) {
  if (index > Global_DebugMaskStackIndex) return 0;
  if ((Global_DebugMaskStack[index] & bits) != bits) return 0;
  return OxlDebugPrintPopMask();
}

OXL_STATUS OxlDebugPrintOpenFile(const char* path) {
  if (path == nullptr || Global_DebugFilePointer != nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  // Opened before the SDK log is closed, so a failed open leaves SDK logging as it was.
  FILE* file = openLogForAppend(path);
  if (file == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  if (Global_SdkDebugPrintEnabled) {
    _OxlSdkDebugPrintCloseFile();
    Global_SdkDebugPrintEnabled = 0;
    Global_SdkDebugPrintMask = 0;
  }
  Global_DebugFilePointer = file;
  Global_FileDebugPrintEnabled = 1;
  std::fputs(kOpeningBanner, file);
  return OXL_SUCCESS;
}

OXL_STATUS OxlDebugPrintCloseFile() {
  if (Global_DebugFilePointer != nullptr) closeLog(&Global_DebugFilePointer);
  // With the flag cleared, later lines go to the driver log again.
  Global_FileDebugPrintEnabled = 0;
  return OXL_SUCCESS;
}

OXL_STATUS _OxlSdkDebugPrintOpenFile() {
  if (Global_SdkDebugFilePointer != nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  Global_SdkDebugFilePointer = openLogForAppend(OXL_SDK_LOG);
  if (Global_SdkDebugFilePointer == nullptr) return OxlCode(OXL_CODE_RESOURCE_UNAVAILABLE);
  std::fputs(kOpeningBanner, Global_SdkDebugFilePointer);
  return OXL_SUCCESS;
}

OXL_STATUS _OxlSdkDebugPrintCloseFile() {
  if (Global_SdkDebugFilePointer != nullptr) closeLog(&Global_SdkDebugFilePointer);
  return OXL_SUCCESS;
}

BOOLEAN OxlIsDebugFileOpen() { return Global_DebugFilePointer != nullptr ? TRUE : FALSE; }

OXL_STATUS OxlDebugPrintSupport(UINT32* support) {
  if (support != nullptr) *support = 11;
  return OXL_SUCCESS;
}

BOOLEAN _OxlCheckSystemVariableForDebugMask(UINT32* mask) {
  const char* value = std::getenv("WJ_DEBUG_LOG");
  if (value == nullptr) return FALSE;
  UINT32 parsed = 0;
  // Exactly ten characters are required, so the eight digits fill the 32-bit mask without
  // overflow.
  bool wellFormed = std::strlen(value) == 10 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
  if (wellFormed) {
    for (int i = 2; i < 10; ++i) {
      char c = value[i];
      UINT32 digit = 0;  // a character that is not a hex digit counts as 0
      if (c >= '0' && c <= '9') digit = static_cast<UINT32>(c - '0');
      else if (c >= 'a' && c <= 'f') digit = static_cast<UINT32>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') digit = static_cast<UINT32>(c - 'A' + 10);
      parsed = parsed << 4 | digit;
    }
  }
  // "0x0000zz10" gives 0x10, but "0xzzzzzzzz" gives 0 and is refused like a malformed value.
  if (wellFormed && parsed != 0) {
    if (mask != nullptr) *mask = parsed;
    return TRUE;
  }
  _OxlDebugPrintToDebugger("Env. variable debug mask incorrect, '0xXXXXXXXX' hexadecimal format should be used!\n");
  return FALSE;
}

// With n = 4, binary 0011 becomes 1100. Bits at n and above are dropped, n = 0 gives 0, and for n
// above 32 a bit whose target would be 32 or more is lost.
UINT32 _OxlBitSwap(UINT32 value, UINT32 n) {
  UINT32 result = 0;
  for (UINT32 i = 0; i < n && i < 32; ++i) {
    UINT32 target = n - 1 - i;
    if ((value & (1u << i)) && target < 32) result |= 1u << target;
  }
  return result;
}

const CHAR* OxlGetReleaseYear() {
  // One static buffer serves all callers, so the result must not be freed or changed.
  static CHAR year[5];
  std::snprintf(year, sizeof year, "%s", "2026");
  return year;
}
