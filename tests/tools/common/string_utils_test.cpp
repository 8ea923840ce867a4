// Hex and text utilities, the line reader and the yes/no prompt.
#include "tools/common/string_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/io.h"

namespace {

// Runs the hex, byte, text, line-reading and prompt helpers and checks their status returns and
// output buffers. Success is 1 for the bytes-to-text and validity calls and 0 for the others, so
// the statuses cannot be checked alike. The hex, byte and text tests work on local buffers, while
// the reader and prompt tests first put text into stdin. That input is shared state: what one call
// leaves unread is what the next call gets. The Prompt fixture also captures stdout, so that the
// question and the dump can be compared as text.
TEST(HexText, BytesBecomeDigitsInEitherOrder) {
  const uint8_t data[] = {0x01, 0xAB, 0xF0};
  char text[8];
  EXPECT_EQ(xHexToString(data, text, 3), 1);
  EXPECT_STREQ(text, "01abf0");
  EXPECT_EQ(xHexToStringBigEndian(data, text, 3), 1);
  EXPECT_STREQ(text, "f0ab01");
  // A count of 0 succeeds and writes nothing, not even a terminator, so the old text stays.
  std::strcpy(text, "same");
  EXPECT_EQ(xHexToStringBigEndian(data, text, 0), 1);
  EXPECT_STREQ(text, "same");
  // HexToString copies the bytes as characters. Its terminator replaces the 'e' left over from
  // "same".
  const uint8_t letters[] = {'Q', 'o', 'r'};
  EXPECT_EQ(HexToString(letters, text, 3), 1);
  EXPECT_STREQ(text, "Qor");
}

TEST(HexText, StringToHexCopiesExactlyN) {
  char out[4] = {};
  EXPECT_EQ(StringToHex("abcd", out, 4), 0);
  // The four characters fill the array with no room for a terminator, so the length is given.
  EXPECT_EQ(std::string(out, 4), "abcd");
  EXPECT_EQ(StringToHex("ab", out, 4), 2);
}

// Digits are right-aligned: "0x123" in four bytes becomes EE EE 01 23, the odd digit taking a byte
// of its own. Input that is empty or not hex gives 549, too long a text gives 548.
TEST(HexText, xStringToHexFillsTheLastBytes) {
  struct Case {
    const char* text;
    int n;
    int status;
    std::vector<uint8_t> bytes;  // out afterwards, starting from all 0xEE
  } cases[] = {
      {"0x123", 4, 0, {0xEE, 0xEE, 0x01, 0x23}},
      {"A1b2", 2, 0, {0xA1, 0xB2}},
      {"0XfF", 2, 0, {0xEE, 0xFF}},
      {"abcd\n", 3, 0, {0xEE, 0xAB, 0xCD}},
      {"", 2, 549, {0xEE, 0xEE}},
      {"0x", 2, 549, {0xEE, 0xEE}},
      {"12g4", 2, 549, {0xEE, 0xEE}},
      {"12345", 2, 548, {0xEE, 0xEE}},
      {"1234\n", 2, 548, {0xEE, 0xEE}},  // the newline counts
  };
  for (const Case& c : cases) {
    // The 0xEE fill shows that leading bytes are not zeroed and that a refused text writes
    // nothing.
    std::vector<uint8_t> out(static_cast<size_t>(c.n), 0xEE);
    EXPECT_EQ(xStringToHex(c.text, out.data(), c.n), c.status) << c.text;
    EXPECT_EQ(out, c.bytes) << c.text;
  }
}

TEST(HexText, ValidityAndLength) {
  // The prefix is not counted: "12 34" is 5 characters, within 2 * 3. Blanks are accepted among
  // the digits.
  EXPECT_EQ(IsValidHexString("0x12 34", 3), 1);
  EXPECT_EQ(IsValidHexString("12 34", 2), 0);  // 2n + 1 characters without the newline
  EXPECT_EQ(IsValidHexString("12 3z", 2), 0);
  EXPECT_EQ(IsValidHexString("1234\n", 2), 1);  // 2n + 1 characters ending in a newline
  EXPECT_EQ(IsValidHexString("12345", 2), 0);
  unsigned bytes = 0, odd = 0;
  EXPECT_EQ(HexStringLength("0x12345", &bytes, &odd), 0);
  // Five digits make two whole bytes, and the one left over is reported through odd.
  EXPECT_EQ(bytes, 2u);
  EXPECT_EQ(odd, 1u);
}

TEST(Bytes, SwitchEndianReversesEveryByte) {
  std::vector<uint8_t> source(300), out(300);
  // A step of 7 repeats after 256 bytes, so a byte taken from a nearby wrong place shows.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(SwitchEndian(source.data(), out.data(), out.size()), 0);
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], source[299 - i]) << i;
  // Source and destination may be the same buffer.
  std::vector<uint8_t> inPlace = source;
  EXPECT_EQ(SwitchEndian(inPlace.data(), inPlace.data(), inPlace.size()), 0);
  EXPECT_EQ(inPlace, out);
  EXPECT_EQ(SwitchEndian(nullptr, out.data(), 1), 2);
}

TEST(Text, ChangeStrCase) {
  char text[] = "Qor-1x";
  EXPECT_EQ(ChangeStrCase(text, CASE_UPPER), 0);
  EXPECT_STREQ(text, "QOR-1X");
  EXPECT_EQ(ChangeStrCase(text, CASE_LOWER), 0);
  EXPECT_STREQ(text, "qor-1x");
  EXPECT_EQ(ChangeStrCase(text, 3), 2);
  char empty[] = "";
  EXPECT_EQ(ChangeStrCase(empty, CASE_UPPER), 2);
  EXPECT_EQ(ChangeStrCase(nullptr, CASE_UPPER), 2);
}

TEST(Text, TrimCutsRunsAtBothEnds) {
  // Trimming blanks also removes the tab and newline at the end, and keeps the blank between the
  // words. A text made up of the character alone becomes empty.
  struct Case {
    const char* text;
    char character;
    const char* result;
  } cases[] = {
      {"  two words \t\n", ' ', "two words"}, {"--x--", '-', "x"}, {"x", 'x', ""},
      {"y", 'x', "y"},                        {"   ", ' ', ""},     {"", ' ', ""},
  };
  for (const Case& c : cases) {
    // A string literal must not be written to, so the text is copied first.
    std::string buffer = c.text;
    EXPECT_STREQ(Trim(buffer.data(), c.character), c.result) << '"' << c.text << '"';
  }
}

TEST(KeyboardInput, KeepsWhatFitsOfOneLine) {
  qortest::feedStdin("abcdef\nnext\n\n");
  char small[4];
  EXPECT_EQ(GetKeyboardInput(small, sizeof small), 0);
  // Three characters and the terminator fill the buffer. The rest, "def\n", is discarded, so the
  // next read starts at "next".
  EXPECT_STREQ(small, "abc");
  char line[16];
  EXPECT_EQ(GetKeyboardInput(line, sizeof line), 0);
  EXPECT_STREQ(line, "next\n");
  EXPECT_EQ(GetKeyboardInput(line, sizeof line), 0);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(GetKeyboardInput(line, sizeof line), 0);  // end of input
  // The end of input looks the same to the caller as an empty line: status 0 and an empty text.
  EXPECT_STREQ(line, "");
  // "\r\n" ends one line, not a line and an empty one.
  qortest::feedStdin("abc\r\ndef\n\r\nlast");
  EXPECT_EQ(GetKeyboardInput(line, sizeof line), 0);
  // The carriage return ends the line and is kept, and the newline after it is swallowed.
  EXPECT_STREQ(line, "abc\r");
  EXPECT_EQ(GetKeyboardInput(line, sizeof line), 0);
  EXPECT_STREQ(line, "def\n");
  EXPECT_EQ(GetKeyboardInput(line, sizeof line), 0);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(GetKeyboardInput(line, sizeof line), 0);
  EXPECT_STREQ(line, "last");
}

// Members are built in order and destroyed in reverse, so the temporary directory outlasts the
// capture.
class Prompt : public ::testing::Test {
 protected:
  qortest::TempWorkingDirectory dir;
  qortest::CapturedStdout out;
};

TEST_F(Prompt, AnswersFromOneLetterLines) {
  // Answers are 1 for yes, 2 for no and 3 for quit. An empty line or the end of input means no.
  // "maybe" is invalid, so the question is shown again and the end of input then answers 2.
  struct Case {
    const char* input;
    int answer;
    int asked;  // how many times the question was shown
  } cases[] = {
      {"Y\n", 1, 1}, {"y\n", 1, 1}, {"N\n", 2, 1}, {"q\n", 3, 1}, {"\n", 2, 1},
      {"yes\nn\n", 2, 2}, {"a much longer answer\nY\n", 1, 2}, {"", 2, 1}, {"maybe", 2, 2},
      // A line ending in "\r\n" is one line: its newline is no empty answer.
      {"yes\r\ny\r\n", 1, 2}, {"a much longer answer\r\nq\r\n", 3, 2}, {"\r\n", 2, 1},
  };
  for (const Case& c : cases) {
    qortest::feedStdin(c.input);
    int answer = 0;
    EXPECT_EQ(PromptUser("Overwrite?", &answer, 0), 0);
    EXPECT_EQ(answer, c.answer) << c.input;
    // Reading the capture also empties it, so the count below covers this case alone.
    std::string text = qortest::withoutResets(out.text());
    size_t asked = 0;
    for (size_t p = text.find("Overwrite? Y/<N> or q to quit : "); p != std::string::npos;
         p = text.find("Overwrite?", p + 1))
      ++asked;
    EXPECT_EQ(asked, static_cast<size_t>(c.asked)) << c.input;
    if (c.asked > 1) {
      EXPECT_NE(text.find("User response was invalid. Please select from the correct responses. \n"),
                std::string::npos);
    }
  }
}

TEST_F(Prompt, TheQuestionIsAWarning) {
  qortest::feedStdin("n\n");
  int answer = 0;
  PromptUser("Go on?", &answer, 0);
  // The resets are left in here, so that the yellow colour code and its end are compared too.
  EXPECT_EQ(out.text(), "\033[33mGo on? Y/<N> or q to quit : \033[0m\n\033[0m");
}

TEST_F(Prompt, AutoYesDoesNotRead) {
  qortest::feedStdin("n\n");
  int answer = 0;
  EXPECT_EQ(PromptUser("Go on?", &answer, 1), 0);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(qortest::withoutResets(out.text()), "Y \n");
  // The "n" is still waiting, which shows that the automatic yes left stdin alone.
  char line[8];
  GetKeyboardInput(line, sizeof line);
  EXPECT_STREQ(line, "n\n");
  EXPECT_EQ(PromptUser(nullptr, &answer, 0), 2);
  EXPECT_EQ(PromptUser("q", nullptr, 0), 2);
}

TEST_F(Prompt, DisplayBufferDumpsSixteenBytesALine) {
  uint8_t data[18];
  // The values run from 0x30 to 0x41. Byte 2 becomes a newline, which the text column shows as a
  // dot.
  for (unsigned i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>('0' + i);
  data[2] = 0x0A;
  DisplayBuffer(data, sizeof data, 0);
  EXPECT_EQ(qortest::withoutResets(out.text()),
            "  ------    ----------------------------------------------- \n"
            "  0x0000 :  30 31 0A 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F: 01.3456789:;<=>? \n"
            "  0x0010 :  40 41" + std::string(14 * 3, ' ') + ": @A \n\n");
  // The last argument limits the bytes shown, and 0 means no limit. The 14 absent bytes are padded
  // with three blanks apiece, to keep the text column in place.
  DisplayBuffer(data, sizeof data, 2);
  EXPECT_EQ(qortest::withoutResets(out.text()),
            "  ------    ----------------------------------------------- \n"
            "  0x0000 :  30 31" + std::string(14 * 3, ' ') + ": 01 \n\n");
}

}  // namespace
