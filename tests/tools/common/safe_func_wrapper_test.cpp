// Bounded string and memory helpers: statuses and what a refusal leaves.
#include "tools/common/safe_func_wrapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Exercises the bounded string and memory helpers at the edges of their buffers. They share a
// pattern: 0 for success, 3 for a null pointer, 49 for a zero size or count, and other numbers for
// input that is empty or does not fit. Several refusals also empty the destination, so a caller
// that ignores the status does not go on with old contents. This small variadic function exists to
// reach the helper that takes a va_list.
int ComposeFromList(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int ComposeFromList(char* buffer, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The status is held in a local because va_end has to run before the return.
  int status = ComposeStrFromList(buffer, size, size, format, arguments);
  va_end(arguments);
  return status;
}

TEST(ComposeStr, CutsALongResultAndStillSucceeds) {
  char buffer[8];
  EXPECT_EQ(ComposeStr(buffer, sizeof buffer, sizeof buffer, "%s", "0123456789"), 0);
  // Seven characters and the terminator fill the 8 bytes; the cut is not reported.
  EXPECT_STREQ(buffer, "0123456");
  EXPECT_EQ(ComposeStr(buffer, sizeof buffer, 1, "%d-%s", 42, "x"), 0);  // the count only has to be nonzero
  EXPECT_STREQ(buffer, "42-x");
}

TEST(ComposeStr, RefusesEmptyResultsNullsAndZeroSizes) {
  const char* empty = "";
  char buffer[8] = "old";
  EXPECT_EQ(ComposeStr(buffer, sizeof buffer, 8, empty), 51);
  EXPECT_STREQ(buffer, "");
  // An empty result from a format that is not empty gives 50, while an empty format gives 51
  // above.
  EXPECT_EQ(ComposeFromList(buffer, sizeof buffer, "%s", ""), 50);
  EXPECT_EQ(ComposeStr(nullptr, 8, 8, "x"), 3);
  const char* noFormat = nullptr;
  EXPECT_EQ(ComposeStr(buffer, 8, 8, noFormat), 3);
  EXPECT_EQ(ComposeStr(buffer, 0, 8, "x"), 49);
  EXPECT_EQ(ComposeStr(buffer, 8, 0, "x"), 49);
  EXPECT_EQ(ComposeFromList(buffer, sizeof buffer, "%d", 7), 0);
  EXPECT_STREQ(buffer, "7");
}

TEST(CopyStr, NeedsRoomForTheTerminatorAndEmptiesOnRefusal) {
  char ten[10];
  // Filled without a terminator, so the empty string below proves that the refusal wrote one.
  std::memset(ten, 'x', sizeof ten);
  EXPECT_EQ(CopyStr(ten, sizeof ten, "0123456789"), 53);
  EXPECT_STREQ(ten, "");
  char eleven[11];
  EXPECT_EQ(CopyStr(eleven, sizeof eleven, "0123456789"), 0);
  EXPECT_STREQ(eleven, "0123456789");
  EXPECT_EQ(CopyStr(eleven, 0, "a"), 49);
  EXPECT_EQ(CopyStr(nullptr, 4, "a"), 3);
  EXPECT_EQ(CopyStr(eleven, 4, nullptr), 3);
}

TEST(CopyStrN, CopiesAtMostTheMaximum) {
  char buffer[8];
  EXPECT_EQ(CopyStrN(buffer, sizeof buffer, "abcdefghij", 3), 0);
  EXPECT_STREQ(buffer, "abc");
  // Nine characters and a terminator need 10 bytes, and the buffer has 8. Unlike ComposeStr, the
  // copy is refused and not cut to fit.
  EXPECT_EQ(CopyStrN(buffer, sizeof buffer, "abcdefghij", 9), 53);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(CopyStrN(buffer, sizeof buffer, "abc", 0), 49);
}

TEST(ByteCopy, ClearsTheDestinationWhenRefused) {
  unsigned char source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char small[4] = {9, 9, 9, 9};
  EXPECT_EQ(ByteCopy(small, sizeof small, source, sizeof source), 52);
  for (unsigned char b : small) EXPECT_EQ(b, 0);
  unsigned char overlap[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Source bytes 0 to 3 and destination bytes 1 to 4 share three bytes. Four bytes do fit in 7, so
  // the overlap alone causes the 52.
  EXPECT_EQ(ByteCopy(overlap + 1, 7, overlap, 4), 52);
  unsigned char fits[8] = {};
  EXPECT_EQ(ByteCopy(fits, sizeof fits, source, sizeof source), 0);
  EXPECT_EQ(std::memcmp(fits, source, 8), 0);
  // Copying nothing is an error here, not an empty success.
  EXPECT_EQ(ByteCopy(fits, 8, source, 0), 49);
  EXPECT_EQ(ByteCopy(nullptr, 8, source, 1), 3);
}

TEST(ConcatStr, RefusesWhatDoesNotFit) {
  char buffer[8] = "abc";
  // 3 + 4 characters and the terminator fill the 8 bytes exactly.
  EXPECT_EQ(ConcatStr(buffer, sizeof buffer, "defg"), 0);
  EXPECT_STREQ(buffer, "abcdefg");
  // One more character would need 9 bytes; the refusal also discards the text that was already
  // there.
  EXPECT_EQ(ConcatStr(buffer, sizeof buffer, "h"), 54);
  EXPECT_STREQ(buffer, "");
  char other[8] = "ab";
  EXPECT_EQ(ConcatStrN(other, sizeof other, "cdefghij", 2), 0);
  EXPECT_STREQ(other, "abcd");
  // The buffer holds 4 characters by now, so 4 + 6 + 1 = 11 bytes exceed the 8.
  EXPECT_EQ(ConcatStrN(other, sizeof other, "efghij", 6), 54);
  EXPECT_EQ(ConcatStr(other, 0, "x"), 49);
}

TEST(TokenStr, WalksTheTokensAndChecksItsPointers) {
  char text[] = "one|two three";
  char* context = nullptr;
  char* token = nullptr;
  std::string seen;
  // The first call passes the text and later ones null, with the position kept in context. Running
  // out of tokens is status 0 with a null token, so the loop has to test both.
  for (int status = TokenStr(&token, text, "| ", &context); status == 0 && token != nullptr;
       status = TokenStr(&token, nullptr, "| ", &context))
    seen += std::string(token) + ",";
  EXPECT_EQ(seen, "one,two,three,");
  EXPECT_EQ(TokenStr(nullptr, text, "|", &context), 3);
  EXPECT_EQ(TokenStr(&token, text, nullptr, &context), 3);
  EXPECT_EQ(TokenStr(&token, text, "|", nullptr), 3);
  char* fresh = nullptr;
  // With no text and no saved position there is nothing to walk, which counts as the end and not
  // as a null argument.
  EXPECT_EQ(TokenStr(&token, nullptr, "|", &fresh), 0);
  EXPECT_EQ(token, nullptr);
}

TEST(Compare, IgnoresCase) {
  EXPECT_EQ(Compare("Verbose", "VERBOSE"), 0);
  EXPECT_NE(Compare("a", "b"), 0);
  // The first four letters match without regard to case; the fifth, X against y, differs and
  // counts only with a length of 5.
  EXPECT_EQ(CompareN("PAGEX", "pagey", 4), 0);
  EXPECT_NE(CompareN("PAGEX", "pagey", 5), 0);
}

}  // namespace
