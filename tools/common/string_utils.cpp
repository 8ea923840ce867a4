/*
 * Converts between bytes and hex text, edits strings in place, and reads from and prints to the
 * console. The converters work on raw buffers and leave their sizing to the caller. The line
 * readers share one notion of a line end through IsLineEnd and EndLine, so they can be mixed on
 * the same standard input without one leaving half a line end for the next. Nothing is remembered
 * here between calls; unread characters simply stay in stdin.
 */
#include "tools/common/string_utils.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/common/display.h"
#include "tools/common/errorlist.h"
#include "tools/common/string_list.h"

namespace {

constexpr int kStatusBadArgument = 2;
constexpr int kStatusNullArgument = 3;
constexpr int kStatusInvalidDataSize = 548;
constexpr int kStatusInvalidHex = 549;
// Not returned to callers: it selects the error text PromptUser shows after an unusable answer.
constexpr int kErrorInvalidResponse = 455;

constexpr char kHexDigits[] = "0123456789abcdef";

const char* SkipHexPrefix(const char* text) {
  // The second character is looked at only after a '0', so an empty text is not read past its
  // terminator.
  return text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text + 2 : text;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsLineEnd(int c) { return c == '\n' || c == '\r'; }

// A line that ends in "\r\n" ends once: the newline after a carriage return
// is taken with it, not left to answer the next question as an empty line.
void EndLine(int c) {
  if (c != '\r') return;
  int next = std::getchar();
  // Any other character already belongs to the next line. One character is all that ungetc
  // guarantees to take back, and one is all that is needed.
  if (next != '\n' && next != EOF) std::ungetc(next, stdin);
}

}  // namespace

void DropRestOfLine() {
  int c = std::getchar();
  while (c != EOF && !IsLineEnd(c)) c = std::getchar();
  EndLine(c);
}

int HexToString(const uint8_t* data, char* text, int n) {
  // No digits are involved: the bytes 0x41 0x42 come out as "AB". A zero byte is copied too and
  // ends the text early for string functions.
  for (int i = 0; i < n; ++i) text[i] = static_cast<char>(data[i]);
  text[n > 0 ? n : 0] = '\0';
  return 1;
}

int xHexToString(const uint8_t* data, char* text, int n) {
  int at = 0;
  for (int i = 0; i < n; ++i) {
    // High digit first, so the bytes 0x1A 0xF0 give "1af0"; the big-endian variant below gives
    // "f01a" for the same input.
    text[at++] = kHexDigits[data[i] >> 4];
    text[at++] = kHexDigits[data[i] & 0xF];
  }
  text[at] = '\0';
  return 1;
}

int xHexToStringBigEndian(const uint8_t* data, char* text, int n) {
  // Unlike xHexToString, this leaves text without even a terminator when there are no bytes.
  if (n <= 0) return 1;
  int at = 0;
  for (int i = n - 1; i >= 0; --i) {
    text[at++] = kHexDigits[data[i] >> 4];
    text[at++] = kHexDigits[data[i] & 0xF];
  }
  text[at] = '\0';
  return 1;
}

int StringToHex(const char* text, char* out, int n) {
  for (int i = 0; i < n; ++i) {
    // Characters before the early end have already been copied when this returns, and out never
    // gets a terminator.
    if (text[i] == '\0') return kStatusBadArgument;
    out[i] = text[i];
  }
  return 0;
}

int xStringToHex(const char* text, uint8_t* out, int n) {
  if (text == nullptr || out == nullptr) return kStatusInvalidHex;
  const char* digits = SkipHexPrefix(text);
  size_t length = std::strlen(digits);
  if (length == 0) return kStatusInvalidHex;
  // Measured before the newline is removed: for n = 2, "123\n" passes with four characters, while
  // "1234\n" has five and is refused.
  if (n < 0 || length > 2 * static_cast<size_t>(n)) return kStatusInvalidDataSize;
  if (digits[length - 1] == '\n') --length;
  if (length == 0) return kStatusInvalidHex;
  // The whole text is checked before the first write, so a bad digit leaves out untouched.
  for (size_t i = 0; i < length; ++i)
    if (HexValue(digits[i]) < 0) return kStatusInvalidHex;
  // Pairs from the end; an odd count leaves one digit for the first byte.
  int byte = n - 1;
  // With n = 4, "0x123" writes 0x23 to out[3] and 0x01 to out[2], and leaves out[0] and out[1] as
  // they were.
  for (size_t end = length; end > 0; --byte) {
    size_t start = end >= 2 ? end - 2 : 0;
    int value = 0;
    for (size_t i = start; i < end; ++i) value = value * 16 + HexValue(digits[i]);
    out[byte] = static_cast<uint8_t>(value);
    end = start;
  }
  return 0;
}

int IsValidHexString(const char* text, int n) {
  if (text == nullptr || n < 0) return 0;
  const char* digits = SkipHexPrefix(text);
  size_t length = std::strlen(digits);
  if (length == 2 * static_cast<size_t>(n) + 1) {
    if (digits[length - 1] != '\n') return 0;
    --length;
  }
  for (size_t i = 0; i < length; ++i)
    if (HexValue(digits[i]) < 0 && digits[i] != ' ') return 0;
  return 1;
}

int HexStringLength(const char* text, unsigned* bytes, unsigned* odd) {
  if (text == nullptr || bytes == nullptr || odd == nullptr) return kStatusNullArgument;
  // "0x123" has three digits, giving 1 whole byte and 1 left over. A trailing newline is counted
  // like a digit.
  size_t length = std::strlen(SkipHexPrefix(text));
  *bytes = static_cast<unsigned>(length / 2);
  *odd = static_cast<unsigned>(length % 2);
  return 0;
}

int SwitchEndian(const uint8_t* source, uint8_t* destination, size_t length) {
  if (source == nullptr || destination == nullptr) return kStatusBadArgument;
  // Through a copy, so source and destination may be the same bytes.
  std::vector<uint8_t> bytes(source, source + length);
  for (size_t i = 0; i < length; ++i) destination[i] = bytes[length - 1 - i];
  return 0;
}

int ChangeStrCase(char* text, int mode) {
  if (text == nullptr || text[0] == '\0' || (mode != CASE_UPPER && mode != CASE_LOWER)) return kStatusBadArgument;
  for (char* c = text; *c; ++c) {
    // The character functions are undefined for negative values, which a plain char above 127 can
    // be.
    unsigned char u = static_cast<unsigned char>(*c);
    *c = static_cast<char>(mode == CASE_UPPER ? std::toupper(u) : std::tolower(u));
  }
  return 0;
}

char* Trim(char* text, char character) {
  if (text == nullptr) return nullptr;
  auto trimmed = [character](char c) {
    return character == ' ' ? std::isspace(static_cast<unsigned char>(c)) != 0 : c == character;
  };
  size_t length = std::strlen(text);
  if (length == 1) return trimmed(text[0]) ? text + 1 : text;
  // The first character is left for the forward skip below, so a text of blanks ends up as an
  // empty string. Since the result may point inside text, memory must be released through the
  // original pointer.
  for (size_t end = length; end > 1 && trimmed(text[end - 1]); --end) text[end - 1] = '\0';
  while (*text && trimmed(*text)) ++text;
  return text;
}

int GetKeyboardInput(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return kStatusNullArgument;
  size_t at = 0;
  for (;;) {
    int c = std::getchar();
    if (c == EOF) break;
    if (IsLineEnd(c) && at == 0) {  // an empty line gives ""
      EndLine(c);
      break;
    }
    // One place is kept for the terminator. With size 4, "hello\n" yields "hel", and reading goes
    // on to the end of the line.
    if (at + 1 < size) buffer[at++] = static_cast<char>(c);
    if (IsLineEnd(c)) {
      EndLine(c);
      break;
    }
  }
  buffer[at] = '\0';
  return 0;
}

int PromptUser(const char* question, int* answer, int autoYes) {
  if (question == nullptr || answer == nullptr) return kStatusBadArgument;
  if (autoYes != 0) {
    TextOutput(MSG_NORMAL, "Y \n");
    *answer = ANSWER_YES;
    return 0;
  }
  for (;;) {
    // The question fills the %s of the shared prompt row.
    TextOutput(MSG_WARNING, GetCommonString(CS_PROMPT), question);
    // One line, at most five characters of it.
    char line[6] = {};
    size_t length = 0;
    int c = 0;
    // "y\n" stops after two characters; "maybe\n" fills all five places before its newline is
    // seen.
    while (length < 5) {
      c = std::getchar();
      if (c == EOF) break;
      line[length++] = static_cast<char>(c);
      if (IsLineEnd(c)) {
        EndLine(c);
        break;
      }
    }
    if (length == 0) {  // end of input: No, never ask again
      *answer = ANSWER_NO;
      break;
    }
    if (IsLineEnd(line[0])) {
      *answer = ANSWER_NO;
      break;
    }
    // Only a single letter followed directly by a line end counts, so "yes" is asked again.
    if (length >= 2 && IsLineEnd(line[1])) {
      int letter = std::tolower(static_cast<unsigned char>(line[0]));
      if (letter == 'y' || letter == 'n' || letter == 'q') {
        *answer = letter == 'y' ? ANSWER_YES : letter == 'n' ? ANSWER_NO : ANSWER_QUIT;
        break;
      }
    }
    TextOutput(MSG_WARNING, "%s", GetErrorString(kErrorInvalidResponse));
    // The unread tail of a long answer is dropped, or it would be taken as the reply to the
    // repeated question.
    if (c != EOF && !IsLineEnd(line[length - 1])) DropRestOfLine();
  }
  TextOutput(MSG_NORMAL, "\n");
  return 0;
}

void DisplayBuffer(const uint8_t* data, size_t count, size_t limit) {
  size_t shown = limit != 0 ? limit : count;
  char column[17] = {};
  TextOutput(MSG_NORMAL, "  ------    ----------------------------------------------- \n");
  for (size_t i = 0; data != nullptr && i < shown; ++i) {
    if (i == 0) {
      TextOutput(MSG_NORMAL, "  0x%04X : ", 0u);
    } else if (i % 16 == 0) {
      TextOutput(MSG_NORMAL, ": %s \n", column);
      // The last row may be shorter, and stale characters from the row before would otherwise show
      // up in its text column.
      std::memset(column, 0, sizeof column);
      TextOutput(MSG_NORMAL, "  0x%04X : ", static_cast<unsigned>(i));
    }
    TextOutput(MSG_NORMAL, " %02X", static_cast<unsigned>(data[i]));
    column[i % 16] = data[i] >= 48 && data[i] <= 126 ? static_cast<char>(data[i]) : '.';
  }
  if (data != nullptr && shown > 0) {
    // Fills the final row so that its text column lines up: 20 bytes leave 4 in the second row, so
    // 12 blanks of three characters follow.
    for (size_t missing = shown % 16 == 0 ? 0 : 16 - shown % 16; missing > 0; --missing)
      TextOutput(MSG_NORMAL, "   ");
    TextOutput(MSG_NORMAL, ": %s \n\n", column);
  }
}

void DbgDisplayDumpBuffer(const uint8_t* /*data*/, size_t /*length*/) {}
