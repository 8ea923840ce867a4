// Paging: the screen size comes from the terminal on standard input, and the
// pause waits for a key typed there.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/io.h"
#include "tools/common/display.h"

namespace {

constexpr const char* kPrompt = "- Press any key to continue -";

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class Paging : public ::testing::Test {
 protected:
  qortest::TempWorkingDirectory dir;
  qortest::CapturedStdout out;
};

TEST_F(Paging, PausesBeforeTheMessageThatWouldOverflowTheScreen) {
  qortest::TerminalStdin terminal(24, 80);
  terminal.type("x\n");
  SetPauseScreen(1);
  const std::string line = std::string(79, 'a') + "\n";
  for (int i = 0; i < 24; ++i) TextOutput(MSG_NORMAL, "%s", line.c_str());  // up to 1920 cells
  EXPECT_EQ(Count(out.text(), kPrompt), 0u);
  TextOutput(MSG_NORMAL, "%s", line.c_str());  // 2000 > 1920
  std::string paused = out.text();
  // Already at the bottom: the prompt comes first, with no filler lines.
  EXPECT_EQ(paused, std::string(kPrompt) + "\n" + line + "\033[0m");
  // The count restarted at this message's own 80 cells: 23 more fit.
  for (int i = 0; i < 23; ++i) TextOutput(MSG_NORMAL, "%s", line.c_str());
  EXPECT_EQ(Count(out.text(), kPrompt), 0u);
}

TEST_F(Paging, PushesThePromptToTheBottomRow) {
  qortest::TerminalStdin terminal(5, 40);
  terminal.type("\n");
  SetPauseScreen(1);
  TextOutput(MSG_NORMAL, "top\n");  // one row of five used
  std::string big(150, 'b');
  TextOutput(MSG_NORMAL, "%s", big.c_str());  // 40 + 150 = 190 <= 200
  EXPECT_EQ(Count(out.text(), kPrompt), 0u);
  TextOutput(MSG_NORMAL, "%s", std::string(20, 'c').c_str());  // 210 > 200
  // From 190 (rounded up to 200) there is no row left to fill.
  EXPECT_EQ(out.text(), std::string(kPrompt) + "\n" + std::string(20, 'c') + "\033[0m");
}

TEST_F(Paging, FillsEmptyRowsBeforeThePrompt) {
  qortest::TerminalStdin terminal(6, 10);
  terminal.type("\n");
  SetPauseScreen(1);
  TextOutput(MSG_NORMAL, "12345\n");  // 10 of 60 cells
  TextOutput(MSG_NORMAL, "%s", std::string(55, 'z').c_str());  // 65 > 60: pause first
  // One newline for each row between the count (10) and the screen's end
  // (60) moves the prompt down to the bottom.
  EXPECT_EQ(out.text(), "12345\n\033[0m\n\n\n\n\n" + std::string(kPrompt) + "\n" + std::string(55, 'z') + "\033[0m");
}

TEST_F(Paging, ACarriageReturnDoesNotAdvanceTheRow) {
  qortest::TerminalStdin terminal(3, 20);
  SetPauseScreen(1);
  TextOutput(MSG_NORMAL, "line\n");  // 20 of 60
  for (int percent = 0; percent <= 100; percent += 10) TextOutput(MSG_NORMAL, "%3d%%\r", percent);
  TextOutput(MSG_NORMAL, "done\n");  // 40
  TextOutput(MSG_NORMAL, "last\n");  // 60, still on screen
  EXPECT_EQ(Count(out.text(), kPrompt), 0u);
}

TEST_F(Paging, NothingPausesWithPagingOff) {
  qortest::TerminalStdin terminal(2, 10);
  for (int i = 0; i < 10; ++i) TextOutput(MSG_NORMAL, "%s\n", "0123456789");
  EXPECT_EQ(Count(out.text(), kPrompt), 0u);
}

TEST_F(Paging, WithoutATerminalTheScreenIs24By80) {
  qortest::feedStdin("\n");
  SetPauseScreen(1);
  for (int i = 0; i < 24; ++i) TextOutput(MSG_NORMAL, "%s\n", "row");
  EXPECT_EQ(Count(out.text(), kPrompt), 0u);
  TextOutput(MSG_NORMAL, "%s\n", "row 25");
  EXPECT_EQ(Count(out.text(), kPrompt), 1u);
}

// A row holds 80 characters: the last row filled to its end still fits,
// and only the newline after it leaves the screen.
TEST_F(Paging, WithoutATerminalARowHolds80Characters) {
  qortest::feedStdin("\n");
  SetPauseScreen(1);
  for (int i = 0; i < 23; ++i) TextOutput(MSG_NORMAL, "%s\n", "row");
  TextOutput(MSG_NORMAL, "%s", std::string(80, 'x').c_str());
  EXPECT_EQ(Count(out.text(), kPrompt), 0u);
  TextOutput(MSG_NORMAL, "%s", "\n");
  EXPECT_EQ(Count(out.text(), kPrompt), 1u);
}

// A key is typed with a newline after it: the pause takes the whole line,
// so the next pause waits for a line of its own.
TEST_F(Paging, APauseTakesTheLineItsKeyCameOn) {
  qortest::feedStdin("x \nnext\n");
  SetPauseScreen(1);
  for (int i = 0; i < 25; ++i) TextOutput(MSG_NORMAL, "%s\n", "row");
  ASSERT_EQ(Count(out.text(), kPrompt), 1u);
  EXPECT_EQ(std::getchar(), 'n');
}

// A carriage return ends the key's line as a newline does.
TEST_F(Paging, APauseTakesALineEndedByACarriageReturn) {
  qortest::feedStdin("x\rnext\n");
  SetPauseScreen(1);
  for (int i = 0; i < 25; ++i) TextOutput(MSG_NORMAL, "%s\n", "row");
  ASSERT_EQ(Count(out.text(), kPrompt), 1u);
  EXPECT_EQ(std::getchar(), 'n');
}

TEST_F(Paging, TheEndOfInputDoesNotHang) {
  qortest::feedStdin("");
  SetPauseScreen(1);
  for (int i = 0; i < 60; ++i) TextOutput(MSG_NORMAL, "%s\n", "row");
  EXPECT_EQ(Count(out.text(), kPrompt), 2u);
}

}  // namespace
