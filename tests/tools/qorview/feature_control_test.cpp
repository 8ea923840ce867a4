// The feature engine over a table the test declares: which rows it shows,
// how each display format prints, "Unknown" for a failing getter, the run's
// status, reading one row by name with its sub-rows, and comparing.
#include "tools/qorview/feature_control.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "tests/tools/qorview/platform_fixture.h"
#include "tools/common/display.h"
#include "tools/qorview/command_line_syntax.h"
#include "tools/qorview/plat_dependencies.h"

namespace {

// Never set in any vector, so a row requiring it stays hidden.
constexpr uint64_t kNever = 1ull << 63;

// Getters report 0 for success. snprintf returns a negative number only on failure, so the
// comparison turns a written value into 0.
int GiveValue(char* value) { return std::snprintf(value, kFeatureValueSize, "v1") < 0; }
int GiveNotPresent(char* value) { return std::snprintf(value, kFeatureValueSize, "NOT PRESENT") < 0; }
// Leaves the buffer unwritten. Its 7 should not appear in any expected status: the engine reports
// 110 in its place.
int Fails(char*) { return 7; }

// Takes the masks as required, excluded, alternative, while the structure stores excluded before
// required. Swapping two of them still compiles, as all are plain integers. A valueFlag of 1, the
// default, lets the row be read by name.
FEATURE_LIST_ENTRY Row(uint32_t id, FeatureGetter getter, uint32_t format = 0, uint64_t required = 0,
                       uint64_t excluded = 0, uint64_t alternative = 0, uint32_t valueFlag = 1) {
  return {id, getter, nullptr, excluded, required, alternative, valueFlag, format};
}

class Engine : public qvtest::PlatformTest {
 protected:
  // A test only has to place the rows it cares about; the rest need the kNever bit and print
  // nothing. The platform has CORP and LAN, so every mask in the tests below is to be read against
  // those two bits.
  Engine() {
    // Every row hidden until a test places its own.
    table.fill(Row(85, nullptr, 0, kNever));
    gPlatformDependencies = dep::CORP | dep::LAN;
  }
  // The status goes out through the pointer and the text is returned, so a test can check both
  // from one run. Taking the text also empties the capture, which keeps one run's lines out of the
  // next.
  std::string showAll(int* status) {
    *status = DisplayAllFeature(table.data());
    return printed();
  }

  // Must have exactly kFeatureListSize rows: the engine gets only a pointer, with no length to
  // stop at.
  std::array<FEATURE_LIST_ENTRY, kFeatureListSize> table;
};

// Worked through with CORP and LAN set: row 0 has its required bit and lacks the excluded one. Row
// 3 lacks STD but LAN meets its alternative mask. Row 4 is also met through its alternative, CORP,
// but LAN is excluded, and an exclusion wins over either way of qualifying.
TEST_F(Engine, OnlyRowsThePlatformMeetsAreShown) {
  table[0] = Row(67, GiveValue, 0, dep::CORP, dep::SMB);         // shown
  table[1] = Row(68, GiveValue, 0, dep::CORP | dep::STD);        // a required bit missing
  table[2] = Row(7, GiveValue, 0, dep::CORP, dep::LAN);          // an excluded bit set
  table[3] = Row(69, GiveValue, 0, dep::STD, dep::SMB, dep::LAN);  // through the alternative mask
  table[4] = Row(70, GiveValue, 0, dep::STD, dep::LAN, dep::CORP);  // the exclusion holds for it too
  int status = -1;
  EXPECT_EQ(showAll(&status),
            "BIOS Version                                 v1\n"
            "Vendor ID                                    v1\n");
  EXPECT_EQ(status, 0);
}

// Formats 4 and 5 build one line between them: 4 pads the name to 45 and the value to 15 with no
// line feed, then 5 adds ten spaces, its own value and the line feed. Such rows must therefore
// stay next to each other in a table.
TEST_F(Engine, EachDisplayFormatPrintsItsLine) {
  table[0] = Row(86, nullptr, 1);  // a heading ending in its own line feed
  table[1] = Row(85, nullptr, 1);  // a spacer
  table[2] = Row(83, nullptr, 2);  // a column head
  table[3] = Row(43, GiveValue, 4);
  table[4] = Row(88, GiveValue, 5);
  table[5] = Row(72, GiveValue, 3);
  table[6] = Row(73, GiveNotPresent, 3);  // verbose only
  table[7] = Row(116, GiveValue, 8);      // read by name only
  table[8] = Row(12, GiveValue, 7);
  int status = -1;
  EXPECT_EQ(showAll(&status),
            std::string("Korva(R) Manageability and Security Application code versions:\n\n") +
                std::string(45, ' ') + "\n" + std::string(45, ' ') + "FPF                      QOR\n" +
                "Force Castine ACM                            v1             " + std::string(10, ' ') + "v1\n" +
                "\tKorva(R) Orvix - v1\n" + "QZR Driver Version" + std::string(55 - 18, ' ') + "v1\n");
  EXPECT_EQ(status, 0);
  // The same table is shown again, now with the NOT PRESENT row. A search is enough, since the
  // other lines were compared in full above.
  SetVerbose(1);
  DisplayAllFeature(table.data());
  EXPECT_NE(printed().find("\tKorva(R) Pelmar - NOT PRESENT\n"), std::string::npos);
}

// Format 6 drops the "Sensors info" line, indents the others by 55 and puts an empty line before
// each one that starts a sensor. "sensor luid 2" is in lower case to show that the match ignores
// case. The value is passed in directly, so the row needs no getter.
TEST_F(Engine, TheSensorListingDropsItsHeadingAndSpacesTheSensors) {
  FEATURE_LIST_ENTRY row = Row(99, nullptr, 6);
  DisplayFeature("Sensors info: 2\nSensor LUID 1\nkind A\nsensor luid 2", row);
  std::string pad(55, ' ');
  EXPECT_EQ(printed(), "Touch - Vendor ID" + std::string(55 - 17, ' ') + "\n\n" + pad + "Sensor LUID 1\n" + pad +
                           "kind A\n\n" + pad + "sensor luid 2\n");
}

// What printf makes of a format, cut as a message is to 4095 characters.
std::string Formatted(const char* format, const char* a, const char* b = "") {
  std::string text(kOutputBufferSize, '\0');
  int n = std::snprintf(text.data(), text.size(), format, a, b);
  // snprintf returns the length the whole text would have had, which can exceed the buffer, hence
  // the minimum. Text that is cut loses its end, including the closing line feed.
  text.resize(std::min<size_t>(n, kOutputBufferSize - 1));
  return text;
}

// Each format's line is what its printf format gives, for an empty value, a
// value wider than its column and one that fills a whole message.
TEST_F(Engine, EachFormatsLineIsThatOfItsPrintfFormat) {
  // Twenty characters overrun the 15 of format 4, which must widen and not cut. The full value is
  // the longest a getter's buffer can hold with its terminator.
  std::string wide(20, 'w'), full(kFeatureValueSize - 1, 'f');
  for (const std::string& value : {std::string(), wide, full}) {
    const char* v = value.c_str();
    struct Case {
      uint32_t id, format;
      std::string line;
    } cases[] = {
        {67, 0, Formatted("%-45s%s\n", "BIOS Version", v)},
        {86, 1, Formatted("%-45s%s\n", "Korva(R) Manageability and Security Application code versions:\n", v)},
        {83, 2, Formatted("%-45s%s\n", " ", "FPF                      QOR")},
        {72, 3, Formatted("\t%s%s\n", "Korva(R) Orvix - ", v)},
        {43, 4, Formatted("%-45s%-15s", "Force Castine ACM ", v)},
        {88, 5, Formatted("%10s%s\n", " ", v)},
        {99, 6, Formatted("%-55s\n", "Touch - Vendor ID") + (value.empty() ? "" : Formatted("%-55s%s\n", " ", v))},
        {12, 7, Formatted("%-55s%s\n", "QZR Driver Version", v)},
        {12, 9, Formatted("%-45s%s\n", "QZR Driver Version", v)},
    };
    for (const Case& c : cases) {
      // The return value is 0 even when the line had to be cut, so a long value is not an error.
      EXPECT_EQ(DisplayFeature(v, Row(c.id, GiveValue, c.format)), 0);
      EXPECT_EQ(printed(), c.line) << c.format << " " << value.size();
    }
  }
}

// Each row overwrites the status of the one before. The failure in row 0 is lost by the end of the
// run, whereas the same failure in the last row comes back as 110. A status of 0 therefore does
// not mean that every getter succeeded.
TEST_F(Engine, AFailingGetterShowsUnknownAndOnlyTheLastRowSetsTheStatus) {
  table[0] = Row(67, Fails);
  table[1] = Row(68, GiveValue);
  int status = -1;
  EXPECT_EQ(showAll(&status),
            "BIOS Version                                 Unknown\n"
            "QORBx Version                                v1\n");
  EXPECT_EQ(status, 0);
  table[kFeatureListSize - 1] = Row(99, Fails);
  showAll(&status);
  EXPECT_EQ(status, 110);
}

TEST_F(Engine, OverlappingMasksAreAnInternalError) {
  // CORP is both required and excluded, so no platform could satisfy the row; the engine reports
  // this instead of silently hiding it.
  table[0] = Row(67, GiveValue, 0, dep::CORP, dep::CORP);
  EXPECT_EQ(CheckAndDisplayFeature(&table[0]), 113);
  EXPECT_EQ(printed(), "\033[31m\nError 113: \033[31mInternal Error (Unexpected error occured) \n");
}

// Without gFenwold the row is absent from the full listing, and asking for it by name gives 90,
// the same as for a row that is not available.
TEST_F(Engine, TheCodenameRowNeedsTheHiddenOption) {
  table[0] = Row(kFenwoldFeatureId, GiveValue, 3);
  int status = -1;
  EXPECT_EQ(showAll(&status), "");
  EXPECT_EQ(GetFeatureValue(table.data(), "Korva(R) Fenwold - "), 90);
  // Throws away the error text from the lookup just made, which would otherwise be in front of the
  // listing compared next.
  out.text();
  gFenwold = 1;
  EXPECT_EQ(showAll(&status), "\tKorva(R) Fenwold - v1\n");
}

// The row is found by its name in any case, and its sub-rows by their ids, so their positions in
// the table need not be adjacent. Reading by name prints "name: value" and an empty line, then the
// sub-rows in their own format. Row 73 does not apply and is passed over without ending the list.
TEST_F(Engine, OneRowByNameWithItsSubRows) {
  table[10] = Row(66, GiveValue);
  table[20] = Row(72, GiveValue, 3);
  table[21] = Row(73, GiveValue, 3, kNever);  // not applicable: skipped
  table[22] = Row(74, GiveValue, 3);
  EXPECT_EQ(GetFeatureValue(table.data(), "fw CAPABILITIES"), 0);
  EXPECT_EQ(printed(), "FW Capabilities: v1\n\n\tKorva(R) Orvix - v1\n\tKorva(R) Quenta - v1\n");
}

TEST_F(Engine, ANameThatCannotBeReadIsReported) {
  table[0] = Row(72, GiveValue, 3, 0, 0, 0, 0);  // not readable by name
  // May be read by name, but has no getter to read with, so it ends in 90 just as the row above
  // does.
  table[1] = Row(85, nullptr, 1, 0, 0, 0, 1);
  table[2] = Row(67, Fails);
  struct Case {
    const char* name;
    int status;
    const char* printed;
  } cases[] = {
      {"No Such Row", 89, ""},  // the flow names it
      {"Korva(R) Orvix - ", 90, "\033[31m\nError 90: \033[31mKorva(R) Orvix -  feature was not available.\n\033[31m\n"},
      {" ", 90, "\033[31m\nError 90: \033[31m  feature was not available.\n\033[31m\n"},
      {"BIOS Version", 110, "\033[31m\nError 110: \033[31mFailed to retrieve feature BIOS Version\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFeatureValue(table.data(), c.name), c.status) << c.name;
    EXPECT_EQ(printed(), c.printed) << c.name;
  }
  EXPECT_EQ(GetFeatureValue(nullptr, "x"), 3);
}

// Neither the name nor the value has to match in case, and the messages use the table's spelling,
// "BIOS Version", not the caller's. A mismatch shows only the actual value.
TEST_F(Engine, CompareIgnoresCaseAndShowsTheActualValueOnAMismatch) {
  table[5] = Row(67, GiveValue);
  EXPECT_EQ(CompareFeatureValue(table.data(), "bios version", "V1"), 0);
  EXPECT_EQ(printed(), "\033[32mBIOS Version: Success - Value matches FW value.\n");
  EXPECT_EQ(CompareFeatureValue(table.data(), "BIOS Version", "v2"), 91);
  EXPECT_EQ(printed(), "\033[31m\nError 91: \033[31mBIOS Version actual value is - v1.\n");
  // For a name that is not in the table the message says 89 while the returned status is 90.
  // GetFeatureValue alone returns 89 there and prints nothing.
  EXPECT_EQ(CompareFeatureValue(table.data(), "nothing", "v1"), 90);
  EXPECT_EQ(printed(), "\033[31m\nError 89: \033[31mnothing feature was not found.\n\033[31m\n");
  EXPECT_EQ(CompareFeatureValue(table.data(), "BIOS Version", nullptr), 3);
}

// An id past the end gives an empty string, not a null pointer, so callers can print it. A bad id
// in featureList would therefore only show as a blank name, which is why the loop checks every
// row.
TEST(FeatureTable, NamesAreLookedUpWithABound) {
  EXPECT_STREQ(GetFeatName(66), "FW Capabilities");
  EXPECT_STREQ(GetFeatName(kFeatNameCount), "");
  EXPECT_STREQ(GetFeatName(0xFFFFFFFF), "");
  // Every row's id names a text.
  for (const FEATURE_LIST_ENTRY& row : featureList) EXPECT_LT(row.featureId, kFeatNameCount);
}

}  // namespace
