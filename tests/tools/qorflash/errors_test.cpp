// The status tables: firmware statuses to update statuses, and the
// messages the tool prints for them.
#include "tools/qorflash/fwu_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tests/support/io.h"

namespace {

// Checks the two tables behind the tool's error reports: one turns a firmware status into an
// update status, the other turns that into the text printed. Read in that order they form a chain,
// so the tests also require a text for each non-zero status the first table leads to. Codes
// without a text fall back to a general message.
TEST(ErrorMap, TheFirstRowOfAStatusDecides) {
  struct Case {
    uint32_t firmware;
    // Several statuses may share a result, as 561 and 562 do. Unrelated ones such as 1, 600 and
    // 0xFFFFFFFF end in 8834.
    uint32_t update;
  } cases[] = {{0, 0}, {5, 8746}, {149, 8708}, {531, 8724}, {534, 8745}, {572, 8758}, {561, 8767}, {562, 8767},
               {571, 8805}, {584, 8827}, {767, 8834}, {600, 8834}, {1, 8834}, {0xFFFFFFFF, 8834}};
  for (const Case& c : cases) EXPECT_EQ(FromVantrelToFwuErrorCode(c.firmware), c.update) << c.firmware;
}

TEST(ErrorMessageMap, HoldsOneNumberPerTextInAscendingOrder) {
  std::set<uint32_t> codes;
  uint32_t previous = 0;
  for (const FWU_ERROR_MESSAGE_ENTRY& row : ErrorMessageMap) {
    // Strictly greater rules out duplicates as well as disorder, and starting from 0 rules out a
    // row for success.
    EXPECT_GT(row.Code, previous);
    previous = row.Code;
    codes.insert(row.Code);
    const char* first = std::strstr(row.Message, "%d");
    if (row.Code == 8742) {
      EXPECT_EQ(first, nullptr);
      continue;
    }
    ASSERT_NE(first, nullptr) << row.Code;
    // The text is a printf format that gets the code as its argument. A second conversion would
    // read an argument that was not passed.
    EXPECT_EQ(std::strstr(first + 2, "%"), nullptr) << row.Code;
  }
  EXPECT_EQ(codes.size(), kErrorMessageMapRows);
  // Every status ErrorMap leads to has a text of its own.
  for (const FWU_ERROR_MAP_ENTRY& row : ErrorMap) {
    // Status 0 is success and needs no text.
    if (row.UpdateStatus != 0) {
      EXPECT_EQ(codes.count(row.UpdateStatus), 1u) << row.UpdateStatus;
    }
  }
}

TEST(ErrorMessageMap, PrintsTheCodeInItsText) {
  qortest::TempWorkingDirectory dir;  // the error log goes here
  qortest::CapturedStdout out;
  struct Case {
    uint32_t code;
    const char* printed;
  } cases[] = {
      {8758, "\nError 8758: The image provided is not supported by the platform.\n"},
      {8742, "Kelto connection lost during FW Update process.\n"},
      {8193, "\nError 8193: Fail to load QZR device driver (PCI access for Windows)\nAbove error is often caused by one "
             "of below reasons:\nAdministrator privilege needed for running the tool\nQOR is in an error state causing "
             "QZR driver fail\nQZR driver is not installed\n"},
      {1, "\nError 1: Unknown error code. \n"},
      {8800, "\nError 8800: Restore point operation failed. \n"},
  };
  for (const Case& c : cases) {
    DisplayTextForReturnErrorCode(c.code);
    // The text is printed in red, and the capture is emptied by reading it.
    EXPECT_EQ(qortest::withoutResets(out.text()), std::string("\033[31m") + c.printed) << c.code;
  }
  // The lookup returns the raw format, with the code not yet filled in.
  EXPECT_STREQ(FromFwuErrorCodeToErrorMsg(9000), "\nError %d: Unknown error code. \n");
}

}  // namespace
