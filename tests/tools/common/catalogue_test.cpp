// The shared message catalogues: bounds, a few fixed rows, and the
// conversions of the rows the code uses as formats.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "tools/common/errorlist.h"
#include "tools/common/string_list.h"

namespace {

// The printf conversions of a text, in order ("%d", "%08lX", ...).
std::string Conversions(const std::string& text) {
  // Gives each conversion followed by one blank: "Code %08lX at %d" becomes "%08lX %d ". A text
  // without conversions gives an empty string.
  std::string found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // Digits and the length letter l are not in the set, so the search passes over width and
    // length and stops at the conversion letter. The percent sign is in the set, which makes "%%"
    // one conversion.
    size_t end = text.find_first_of("diouxXcsfp%", i + 1);
    found += text.substr(i, end - i + 1) + " ";
    // Going on from the last character keeps the second sign of "%%" from starting another
    // conversion.
    i = end;
  }
  return found;
}

TEST(ErrorStrings, OutOfRangeCodesReadAsRow2) {
  // 564 is the last row and 565 the first code past it, so the two checks pin the bound from both
  // sides.
  EXPECT_STREQ(GetErrorString(565), errorStrings[2]);
  EXPECT_STREQ(GetErrorString(1000), "Failure. Unexpected error occurred");
  EXPECT_STREQ(GetErrorString(564), errorStrings[564]);
}

TEST(ErrorStrings, KeepTheirFixedRows) {
  EXPECT_STREQ(errorStrings[0], "\n");
  EXPECT_STREQ(errorStrings[1], "");
  EXPECT_STREQ(errorStrings[104], " ");
  EXPECT_STREQ(errorStrings[108], errorStrings[88]);
  EXPECT_STREQ(errorStrings[246], "Qorprobe Operation Passed (with warnings)");
  EXPECT_STREQ(errorStrings[299], "");
  EXPECT_STREQ(errorStrings[563], "Failed to retrieve OEM ID");
  EXPECT_STREQ(errorStrings[6], "Error accessing the function \"GetSystemFirmwareTable\" from \"kernel32.dll\"\n");
}

TEST(ErrorStrings, RowsOfOtherToolsShareOnePlaceholder) {
  const std::set<unsigned> unlisted = {27, 29, 35, 38, 40, 44, 65, 66, 67, 69, 70, 71, 73, 74, 87, 103, 115, 564};
  for (unsigned code : unlisted) EXPECT_STREQ(errorStrings[code], "Reserved status code") << code;
}

TEST(CommonStrings, OutOfRangeRowsAreEmpty) {
  EXPECT_STREQ(GetCommonString(115), "");
  EXPECT_STREQ(GetCommonString(200), "");
  EXPECT_STREQ(GetCommonString(114), commonStrings[114]);
}

TEST(CommonStrings, TheSampleHashValueIs32HexPairs) {
  std::string sample = commonStrings[104];
  // 32 pairs of two digits with 31 blanks between them make 95 characters.
  ASSERT_EQ(sample.size(), 32u * 3 - 1);
  for (size_t i = 0; i < sample.size(); ++i) {
    // Within each group of three, positions 0 and 1 are digits and position 2 is the blank. The
    // cast below matters because isxdigit is undefined for a negative char.
    if (i % 3 == 2) EXPECT_EQ(sample[i], ' ');
    else EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(sample[i]))) << i;
  }
}

// The code passes arguments of these types to these rows; a transcription
// that changed a conversion would print garbage.
TEST(Catalogues, RowsUsedAsFormatsTakeTheArgumentsGiven) {
  // The expected texts use the form Conversions builds, with a blank after every conversion; ""
  // means the row must take no argument.
  struct Case {
    const char* text;
    const char* conversions;
  } cases[] = {
      {commonStrings[3], "%08lX "},   {commonStrings[8], "%08lX "},     {commonStrings[32], "%X %X "},
      {commonStrings[85], "%d "},     {commonStrings[86], "%d "},       {commonStrings[88], "%s "},
      {errorStrings[47], "%s "},      {errorStrings[362], "%s "},       {errorStrings[10], "%s "},
      {errorStrings[13], ""},         {errorStrings[14], "%s "},        {errorStrings[15], "%s "},
      {errorStrings[80], "%s "},      {errorStrings[89], "%s "},        {errorStrings[90], "%s "},
      {errorStrings[91], "%s %s "},
  };
  for (const Case& c : cases) EXPECT_EQ(Conversions(c.text), c.conversions) << c.text;
  for (unsigned row : {26u, 27u, 28u, 29u, 30u, 31u, 33u}) EXPECT_EQ(Conversions(commonStrings[row]), "") << row;
  for (unsigned row = 3; row <= 8; ++row) EXPECT_EQ(Conversions(commonStrings[row]), "%08lX ") << row;
}

}  // namespace
