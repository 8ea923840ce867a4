/*
 * Puts formatting, copying, joining and tokenizing behind one convention: 0 for success, otherwise
 * a SAFE_ status. Null and zero-size arguments are sorted out first, then the bounds-checked
 * library judges the copies and joins, and its refusal becomes one code per kind of operation.
 * Both formatting entry points share Compose. The two comparisons stand apart: they return an
 * ordering and check nothing.
 */
#include "tools/common/safe_func_wrapper.h"

#include <safe_mem_lib.h>
#include <safe_str_lib.h>
#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

// The library's refusals are reported through our statuses, never printed.
void QuietConstraintHandlers() {
  // A function-local static is initialized once, even when several threads arrive together, so the
  // copy and join functions can call this every time.
  static const bool installed = [] {
    set_str_constraint_handler_s(ignore_handler_s);
    set_mem_constraint_handler_s(ignore_handler_s);
    return true;
  }();
  (void)installed;
}

// The output is bounded by size; maxCount takes part only in the zero check. The failure argument
// lets the two callers report different codes.
int Compose(char* buffer, size_t size, size_t maxCount, const char* format, va_list arguments, int failure) {
  if (buffer == nullptr || format == nullptr) return SAFE_NULL_ARGUMENT;
  if (size == 0 || maxCount == 0) return SAFE_ZERO_SIZE;
  // Most messages are a ready-made text: copied as vsnprintf would, with
  // none of its format parsing (a progress line goes out per DATA message).
  if (std::strcmp(format, "%s") == 0) {
    va_list copy;
    // Reading from a copy leaves arguments untouched for vsnprintf, which still needs it when the
    // text is null.
    va_copy(copy, arguments);
    const char* text = va_arg(copy, const char*);
    va_end(copy);
    if (text != nullptr) {
      // One byte is kept for the terminator: with size 8, a 9-character text is cut to 7 and still
      // counts as success.
      size_t n = strnlen(text, size - 1);
      std::memcpy(buffer, text, n);
      buffer[n] = '\0';
      // Empty text is a failure here because the vsnprintf path below treats a length of 0 the
      // same way.
      return text[0] != '\0' ? 0 : failure;
    }
  }
  int n = std::vsnprintf(buffer, size, format, arguments);
  // vsnprintf returns the full length even when it had to cut the text, so truncation passes; only
  // an error or an empty result fails.
  if (n <= 0) {
    buffer[0] = '\0';
    return failure;
  }
  return 0;
}

}  // namespace

int ComposeStr(char* buffer, size_t size, size_t maxCount, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int status = Compose(buffer, size, maxCount, format, arguments, SAFE_COMPOSE_FAILED);
  va_end(arguments);
  return status;
}

// The caller still owns arguments: it must call va_end and not read from the list again after
// this.
int ComposeStrFromList(char* buffer, size_t size, size_t maxCount, const char* format, va_list arguments) {
  return Compose(buffer, size, maxCount, format, arguments, SAFE_COMPOSE_LIST_FAILED);
}

int ByteCopy(void* destination, size_t destinationSize, const void* source, size_t count) {
  if (destination == nullptr || source == nullptr) return SAFE_NULL_ARGUMENT;
  if (destinationSize == 0 || count == 0) return SAFE_ZERO_SIZE;
  QuietConstraintHandlers();
  // Too large a count is refused, not shortened: 12 bytes into a destination of 8 give
  // SAFE_MEMCPY_REFUSED.
  return memcpy_s(destination, destinationSize, source, count) == 0 ? 0 : SAFE_MEMCPY_REFUSED;
}

int CopyStr(char* destination, size_t destinationSize, const char* source) {
  if (destination == nullptr || source == nullptr) return SAFE_NULL_ARGUMENT;
  if (destinationSize == 0) return SAFE_ZERO_SIZE;
  QuietConstraintHandlers();
  // The terminator needs room too, so an 8-character text takes a destination of 9. Unlike
  // Compose, this does not truncate.
  return strcpy_s(destination, destinationSize, source) == 0 ? 0 : SAFE_STRCPY_REFUSED;
}

int CopyStrN(char* destination, size_t destinationSize, const char* source, size_t maxCharacters) {
  if (destination == nullptr || source == nullptr) return SAFE_NULL_ARGUMENT;
  if (destinationSize == 0 || maxCharacters == 0) return SAFE_ZERO_SIZE;
  QuietConstraintHandlers();
  // Cutting at maxCharacters is fine, overflowing is not: "abcdef" with a limit of 3 gives "abc"
  // in 4 bytes and is refused in 3.
  return strncpy_s(destination, destinationSize, source, maxCharacters) == 0 ? 0 : SAFE_STRCPY_REFUSED;
}

int ConcatStr(char* destination, size_t destinationSize, const char* source) {
  if (destination == nullptr || source == nullptr) return SAFE_NULL_ARGUMENT;
  if (destinationSize == 0) return SAFE_ZERO_SIZE;
  QuietConstraintHandlers();
  // destination must already hold terminated text, and destinationSize is the whole buffer, not
  // the space left.
  return strcat_s(destination, destinationSize, source) == 0 ? 0 : SAFE_STRCAT_REFUSED;
}

int ConcatStrN(char* destination, size_t destinationSize, const char* source, size_t maxCharacters) {
  if (destination == nullptr || source == nullptr) return SAFE_NULL_ARGUMENT;
  if (destinationSize == 0 || maxCharacters == 0) return SAFE_ZERO_SIZE;
  QuietConstraintHandlers();
  return strncat_s(destination, destinationSize, source, maxCharacters) == 0 ? 0 : SAFE_STRCAT_REFUSED;
}

// Pass the text first, then null with the same context. strtok_r writes terminators into the text,
// so it must be modifiable.
int TokenStr(char** token, char* text, const char* delimiters, char** context) {
  if (token == nullptr || delimiters == nullptr || context == nullptr) return SAFE_NULL_ARGUMENT;
  // Continuing without any earlier text has no token to give.
  *token = text == nullptr && *context == nullptr ? nullptr : strtok_r(text, delimiters, context);
  // Running out of tokens is no failure: the status is 0 and *token is null.
  return 0;
}

// Case is ignored and 0 means equal. Neither argument may be null.
int Compare(const char* a, const char* b) { return strcasecmp(a, b); }

int CompareN(const char* a, const char* b, size_t n) { return strncasecmp(a, b, n); }
