// Bounded string and memory operations over the safe-string library. They
// return a status instead of overrunning; a refused operation leaves the
// destination empty (a refused memory copy clears all of it).
#pragma once

#include <cstdarg>
#include <cstddef>

// Statuses shared by the helpers below.
enum SafeFuncStatus : int {
  SAFE_NULL_ARGUMENT = 3,
  SAFE_ZERO_SIZE = 49,
  SAFE_COMPOSE_LIST_FAILED = 50,
  SAFE_COMPOSE_FAILED = 51,
  SAFE_MEMCPY_REFUSED = 52,
  SAFE_STRCPY_REFUSED = 53,
  SAFE_STRCAT_REFUSED = 54,
};

// Formats into buffer with size as the bound; maxCount only has to be
// nonzero. A longer result is cut to size - 1 characters and is a success.
//   0 done; 3 null buffer or format; 49 size or maxCount 0;
//   51 the result is empty or formatting failed.
int ComposeStr(char* buffer, size_t size, size_t maxCount, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The same from an argument list; 50 in place of 51.
int ComposeStrFromList(char* buffer, size_t size, size_t maxCount, const char* format, va_list arguments)
    __attribute__((format(printf, 4, 0)));

// 0 copied; 3 a null pointer; 49 a zero size or count;
// 52 refused (count larger than the destination, or overlapping areas).
int ByteCopy(void* destination, size_t destinationSize, const void* source, size_t count);
// 0 copied; 3; 49 size 0; 53 the source with its terminator does not fit.
int CopyStr(char* destination, size_t destinationSize, const char* source);
// At most maxCharacters of source. 0; 3; 49 a zero size or maximum; 53 refused.
int CopyStrN(char* destination, size_t destinationSize, const char* source, size_t maxCharacters);
// 0 appended; 3; 49; 54 the result does not fit.
int ConcatStr(char* destination, size_t destinationSize, const char* source);
int ConcatStrN(char* destination, size_t destinationSize, const char* source, size_t maxCharacters);
// The next token of text (of the previous text when text is null) in *token.
// 0, or 3 when token, delimiters or context is null.
int TokenStr(char** token, char* text, const char* delimiters, char** context);
// 0 when equal ignoring case, else the ordering of the first difference.
int Compare(const char* a, const char* b);
int CompareN(const char* a, const char* b, size_t n);
