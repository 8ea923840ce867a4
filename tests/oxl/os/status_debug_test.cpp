// Status codes and their registry; the masked debug print, its stack and its
// log files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_status.h"
#include "tests/oxl/os/oxl_test.h"

namespace {

using oxltest::OxlTest;

// The first argument fills the top two bits, the second goes in from bit 16 and the third is the
// low half. With 3, 10 and 0x2001 this gives 0xC0000000 + 0x000A0000 + 0x2001, and a constant
// 0x08600000 completes 0xC86A2001.
TEST(OxlStatus, ComposesCodesAndKeepsTheFirstText) {
  EXPECT_EQ(OxlMakeCode(3, 10, 0x2001, "Adapter handle is invalid"), 0xC86A2001u);
  // A low half of 0 gives plain 0, without the constant bits, so success can be tested as 0.
  EXPECT_EQ(OxlMakeCode(0, 10, 0, "nothing"), 0u);
  // The top bits are 0 here, so a code can be nonzero without being marked as an error.
  EXPECT_EQ(OxlCode(OXL_CODE_FLASH_ID_UNKNOWN), 0x086A200Eu);
  EXPECT_STREQ(OxlGetStatusCodeDescription(0), "Success");
  EXPECT_STREQ(OxlGetStatusCodeDescription(1), "A parameter was invalid");
  EXPECT_STREQ(OxlGetStatusCodeDescription(0xC86A2001), "Adapter handle is invalid");
  // A code has no text until it is made in this process.
  EXPECT_EQ(OxlGetStatusCodeDescription(OxlCodeValue(OXL_CODE_TIMEOUT_ERROR)), nullptr);
  // Two texts share 0x2011; the one made first stays.
  OxlCode(OXL_CODE_FLASH_WRITE_FAILED);
  EXPECT_EQ(OxlCode(OXL_CODE_FLASH_READ_FAILED), 0xC86A2011u);
  EXPECT_STREQ(OxlGetStatusCodeDescription(0xC86A2011), "Flash write failed");
}

// A full registry costs only the text: the code still has its right value, and entries made
// earlier can still be looked up. The last check needs a process in which the access denied code
// was not made before the registry filled up.
TEST(OxlStatus, AFullRegistryStillComposes) {
  for (UINT32 n = 0; n < OXL_MAX_CODE_ENTRIES; ++n) OxlMakeCode(2, 11, n + 1, "filler");
  EXPECT_STREQ(OxlGetStatusCodeDescription(OxlMakeCode(2, 11, 1, "filler")), "filler");
  EXPECT_EQ(OxlCode(OXL_CODE_ACCESS_DENIED), 0xC86A8009u);
  EXPECT_EQ(OxlGetStatusCodeDescription(0xC86A8009u), nullptr);
}

// Accepted are exactly "0x" or "0X" and eight more characters, with a mask that is not 0. The G in
// "0x0040000G" counts as 0 in its place, giving 0x00400000; a parser that stopped at the G would
// give 0x40000.
TEST_F(OxlTest, TheEnvironmentMaskMustBeTenCharacters) {
  struct Case {
    const char* value;
    bool accepted;
    UINT32 mask;
  };
  for (const Case& c : {Case{"0x00400000", true, 0x00400000}, Case{"0X00000200", true, 0x200},
                        Case{"0x0040000G", true, 0x00400000}, Case{"0X0040000", false, 0},
                        Case{"0x00000000", false, 0}, Case{"1x00400000", false, 0}}) {
    setenv("WJ_DEBUG_LOG", c.value, 1);
    UINT32 mask = 0;
    EXPECT_EQ(_OxlCheckSystemVariableForDebugMask(&mask), c.accepted ? TRUE : FALSE) << c.value;
    EXPECT_EQ(mask, c.mask) << c.value;
  }
  // Each refusal complained in the driver log.
  std::string log = driverLog();
  EXPECT_EQ(oxltest::occurrences(
                log, "Env. variable debug mask incorrect, '0xXXXXXXXX' hexadecimal format should be used!\n"),
            3u);
  // An unset variable is not an error, so it adds nothing to the log, and the null pointer is
  // accepted.
  unsetenv("WJ_DEBUG_LOG");
  EXPECT_FALSE(_OxlCheckSystemVariableForDebugMask(nullptr));
  EXPECT_EQ(driverLog(), log);
}

// OxlEnableDebugPrint sets the base entry, and the top entry is the mask in force. Pop returns the
// mask it found on top, and the base itself cannot be removed.
TEST(OxlDebugStack, PushesAndPopsMasks) {
  OxlEnableDebugPrint(0x200);
  EXPECT_EQ(OxlDebugPrintPushMask(0x400000), 0u);
  EXPECT_EQ(OxlGetCurrentDebugPrintMask(), 0x400000u);
  EXPECT_EQ(OxlDebugPrintPopMask(), 0x400000u);
  EXPECT_EQ(OxlDebugPrintPopMask(), 0x200u);  // at the base nothing changes
  EXPECT_EQ(OxlGetCurrentDebugPrintMask(), 0x200u);
  // With the base, 255 pushes make 256 entries. One more is refused, and the last mask pushed,
  // 254, stays in force.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(OxlDebugPrintPushMask(i), 0u) << i;
  EXPECT_EQ(OxlDebugPrintPushMask(7), OxlCodeValue(OXL_CODE_DEBUG_STACK_FULL));
  EXPECT_EQ(OxlGetCurrentDebugPrintMask(), 254u);
}

// The first argument names bits the entry must already have. A result of 0 from the pop means that
// nothing was removed.
TEST(OxlDebugStack, ChecksBeforePushingAndPopping) {
  OxlEnableDebugPrint(0x240);
  UINT32 index = 99;
  EXPECT_EQ(OxlDebugPrintCheckAndPushMask(0x200, 0x1, nullptr, FALSE), 1u);
  EXPECT_EQ(OxlDebugPrintCheckAndPushMask(0x400, 0x1, &index, FALSE), 0u);
  EXPECT_EQ(index, 99u);  // the top lacks 0x400: nothing pushed
  // TRUE adds the new bits to the mask on top: 0x240 and 0x1 give 0x241. The index returned is the
  // entry's position, with the base at 0, and it is what the matching pop has to be given.
  EXPECT_EQ(OxlDebugPrintCheckAndPushMask(0x200, 0x1, &index, TRUE), 0u);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(OxlGetCurrentDebugPrintMask(), 0x241u);
  EXPECT_EQ(OxlDebugPrintCheckAndPopMask(0x200, 2), 0u);  // above the top
  EXPECT_EQ(OxlDebugPrintCheckAndPopMask(0x800, 1), 0u);  // entry lacks the bits
  EXPECT_EQ(OxlDebugPrintCheckAndPopMask(0x200, 1), 0x241u);
  EXPECT_EQ(OxlGetCurrentDebugPrintMask(), 0x240u);
}

TEST_F(OxlTest, MaskedLinesCarryMaskAndTimeAndAreCut) {
  OxlEnableDebugPrint(0x200);
  OxlMaskedDebugPrint(0x400, "not shown\n");
  EXPECT_EQ(driverLog(), "");
  OxlMaskedDebugPrint(0x200, "first %d\n", 1);
  machine.clock().advanceBy(1500 * sim::kMillisecond);
  // One shared bit, here 0x200, is enough to print, and the prefix shows the message's own mask,
  // not just the part that matched.
  OxlMaskedDebugPrint(0x600, "later\n");
  EXPECT_EQ(driverLog(), "00000200:00000: first 1\n00000600:01500: later\n");
  // Milliseconds wrap after 16 bits.
  machine.clock().advanceBy(65536 * sim::kMillisecond);
  OxlMaskedDebugPrint(0x200, "wrapped\n");
  EXPECT_NE(driverLog().find("00000200:01500: wrapped\n"), std::string::npos);
  OXL_STATUS status = OxlDebugPrintOpenFile("debug.txt");
  ASSERT_EQ(status, 0u);
  OxlMaskedDebugPrint(0x200, "%s", std::string(1000, 'x').c_str());
  OxlDebugPrintCloseFile();
  std::string file = workFile("debug.txt");
  std::string opening = "-------------Opening debuglog file-------------\n";
  std::string closing = "-------------Closing debuglog file-------------\n";
  // The line is cut to 559 characters, 16 of them prefix. A newline at the end of a longer text is
  // lost with the rest, so the closing line follows directly.
  ASSERT_EQ(file.size(), opening.size() + 559 + closing.size());
  EXPECT_EQ(file.substr(0, opening.size()), opening);
  EXPECT_EQ(file.substr(opening.size(), 16), "00000200:01500: ");
  EXPECT_EQ(file.substr(opening.size() + 559), closing);
}

TEST_F(OxlTest, DebugPrintsUnderBitZeroWithoutPrefix) {
  OxlEnableDebugPrint(0x200);
  OxlDebugPrint("hidden");
  EXPECT_EQ(driverLog(), "");
  OxlEnableDebugPrint(0x1);
  OxlDebugPrint("value %d\n", 5);
  // Without a prefix the limit is 511 characters. The log still ends the line although the text
  // had no newline.
  OxlDebugPrint("%s", std::string(600, 'y').c_str());
  EXPECT_EQ(driverLog(), "value 5\n" + std::string(511, 'y') + "\n");
}

// 0x20000 is the bit that triggers the note. With a debug file open the driver log must stay
// unchanged, and comparing the whole log would reveal a second note.
TEST_F(OxlTest, EnablingTheMappingMaskNotesItInTheDriverLog) {
  OxlEnableDebugPrint(0x20200);
  EXPECT_EQ(driverLog(), "--- Enabled Debug Print ---\n");
  ASSERT_EQ(OxlDebugPrintOpenFile("debug.txt"), 0u);
  OxlEnableDebugPrint(0x20000);
  EXPECT_EQ(driverLog(), "--- Enabled Debug Print ---\n");
}

// The two logs exclude each other: opening the debug file closes the SDK log, with its closing
// line, and drops the SDK mask. The text "after" must therefore be in neither file. A failed open
// with a null name comes first and must not spoil the later one.
TEST_F(OxlTest, TheDebugFileOpensOnceAndTakesTheSdkLogsPlace) {
  _OxlEnableSdkDebugPrint(0x8);
  ASSERT_EQ(_OxlSdkDebugPrintOpenFile(), 0u);
  EXPECT_EQ(_OxlSdkDebugPrintOpenFile(), OxlCodeValue(OXL_CODE_RESOURCE_UNAVAILABLE));
  OxlMaskedDebugPrint(0x8, "sdk line\n");
  EXPECT_EQ(OxlDebugPrintOpenFile(nullptr), OxlCodeValue(OXL_CODE_RESOURCE_UNAVAILABLE));
  ASSERT_EQ(OxlDebugPrintOpenFile("debug.txt"), 0u);
  EXPECT_TRUE(OxlIsDebugFileOpen());
  EXPECT_EQ(OxlDebugPrintOpenFile("other.txt"), OxlCodeValue(OXL_CODE_RESOURCE_UNAVAILABLE));
  OxlMaskedDebugPrint(0x8, "after\n");  // the SDK mask went with the SDK log
  OxlDebugPrintCloseFile();
  EXPECT_FALSE(OxlIsDebugFileOpen());
  std::string sdk = workFile("WJSDK.LOG");
  EXPECT_NE(sdk.find("sdk line\n"), std::string::npos);
  EXPECT_EQ(sdk.find("after"), std::string::npos);
  // 48 is the length of the closing line with its newline.
  EXPECT_EQ(sdk.substr(sdk.size() - 48), "-------------Closing debuglog file-------------\n");
  EXPECT_EQ(workFile("debug.txt").find("after"), std::string::npos);
}

// Following the link would let a log overwrite whatever file it points to, so both opens have to
// fail and leave the target's content alone.
TEST_F(OxlTest, LogFilesDoNotFollowASymbolicLink) {
  std::ofstream(workDir + "/target") << "kept\n";
  ASSERT_EQ(symlink("target", (workDir + "/WJSDK.LOG").c_str()), 0);
  ASSERT_EQ(symlink("target", (workDir + "/debug.txt").c_str()), 0);
  EXPECT_EQ(_OxlSdkDebugPrintOpenFile(), OxlCodeValue(OXL_CODE_RESOURCE_UNAVAILABLE));
  EXPECT_EQ(OxlDebugPrintOpenFile("debug.txt"), OxlCodeValue(OXL_CODE_RESOURCE_UNAVAILABLE));
  EXPECT_EQ(workFile("target"), "kept\n");
  // Output then goes on to the driver log.
  OxlEnableDebugPrint(0x200);
  OxlMaskedDebugPrint(0x200, "still here\n");
  EXPECT_NE(driverLog().find("still here"), std::string::npos);
}

// _OxlBitSwap reverses the lowest n bits and drops the rest: 0xB in four bits is 1011 and becomes
// 1101, or 0xD. With n at 40, bit 31 moves to bit 8 and bit 0 to bit 39, which does not fit in 32
// bits and is lost.
TEST(OxlDebugUtilities, SwapsBitsAndAnswersTheSmallQueries) {
  struct Case {
    UINT32 value, n, swapped;
  };
  for (const Case& c : {Case{0x1, 4, 0x8}, Case{0xB, 4, 0xD}, Case{0xFF0, 4, 0x0}, Case{0x12345678, 0, 0},
                        Case{0x1, 32, 0x80000000}, Case{0x80000001, 40, 0x00000100}}) {
    EXPECT_EQ(_OxlBitSwap(c.value, c.n), c.swapped) << c.value << "/" << c.n;
  }
  UINT32 support = 0;
  EXPECT_EQ(OxlDebugPrintSupport(&support), 0u);
  EXPECT_EQ(support, 11u);
  EXPECT_EQ(OxlDebugPrintSupport(nullptr), 0u);
  EXPECT_STREQ(OxlGetReleaseYear(), "2026");
}

}  // namespace
