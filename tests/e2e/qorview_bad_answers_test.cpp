// qorview-sim on firmware that answers badly: variables that hold nothing,
// replies that end before the fields a row reads. A row then says it has no
// value; it never shows zeros that did not arrive.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/process.h"

namespace {

using qortest::runProgram;

std::string WithoutColours(const std::string& text) {
  static const std::regex kColour("\033\\[[0-9;]*m");
  return std::regex_replace(text, kColour, "");
}

// The value part of the row line that starts with `name` (two spaces or
// more after it, so "BRAVIK" is not "BRAVIK Override Enforcement"), its
// columns joined by one space; "" when no line shows the row.
std::string RowValue(const std::string& out, const std::string& name) {
  std::string text = "\n" + WithoutColours(out);
  size_t at = text.find("\n" + name + "  ");
  if (at == std::string::npos) return "";
  at += 1 + name.size();
  std::string line = text.substr(at, text.find('\n', at) - at);
  static const std::regex kSpaces("\\s+");
  line = std::regex_replace(line, kSpaces, " ");
  size_t first = line.find_first_not_of(' ');
  size_t last = line.find_last_not_of(' ');
  return first == std::string::npos ? "" : line.substr(first, last - first + 1);
}

struct Row {
  const char* name;
  const char* value;
};

struct Case {
  const char* scenario;
  std::vector<Row> rows;
};

void ExpectRows(const Case& c) {
  auto r = runProgram(QORVIEW_SIM, {}, qortest::onScenario(c.scenario));
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.err.find("qor-sim: violation"), std::string::npos) << r.err;
  EXPECT_EQ(r.exitCode, 0) << c.scenario;
  for (const Row& row : c.rows) EXPECT_EQ(RowValue(r.out, row.name), row.value) << c.scenario << ": " << row.name;
}

// A variable the firmware holds with no bytes, or whose bytes its decoder
// makes nothing of, is "Not set", as the raw reader's rows already show it.
TEST(QorviewBadAnswers, AnEmptyVariableIsNotSet) {
  const Case cases[] = {
      {"hidden-host-interface,empty-variable=/home/policy/skumgr/ftpm_enable", {{"BRAVIK", "Enabled Not set"}}},
      {"hidden-host-interface,empty-variable=/home/policy/skumgr/bravik_owr",
       {{"BRAVIK Override Enforcement", "Disabled Not set"}}},
      {"desktop,empty-variable=/home/sarnel/lspcon_port,empty-variable=/home/sarnel/hdcp_ports",
       {{"LSPCON Ports", "Not set"}, {"5K Ports", "Not set"}}},
      {"desktop,empty-variable=/home/gpio/vantrel_pins",
       {{"NFC RST Pin", "Not set"}, {"NFC IRQ Pin", "Not set"}, {"NFC FWUPDATE Pin", "Not set"}}},
  };
  for (const Case& c : cases) ExpectRows(c);
}

// A variable shorter than the bytes its row reads: the hash row would show
// its missing half as zeros; it is Not set, after the variable layer's
// report.
TEST(QorviewBadAnswers, AVariableShorterThanTheBytesReadIsNotSet) {
  ExpectRows({"hidden-host-interface,variable-length=/home/secureboot/pubkeyhash:16",
              {{"OEM Public Key Hash QOR", "Not set"},
               {"OEM Public Key Hash FPF", "3C434A51585F666D747B828990979EA5ACB3BAC1C8CFD6DDE4EBF2F900070E15"}}});
  auto r = runProgram(QORVIEW_SIM, {},
                      qortest::onScenario("hidden-host-interface,variable-length=/home/secureboot/pubkeyhash:16"));
  EXPECT_NE(WithoutColours(r.out).find("Error 57: Failed getting variable \"OEM Public Key Hash\""), std::string::npos);
}

// The re-key client's replies end after 24 bytes, before the status at 24
// and the fields after it; the touch client's after 20, inside the record.
// Neither is decoded: the re-key rows fail with error 32 (shown as
// Unknown), the touch rows are Not Available.
TEST(QorviewBadAnswers, AReplyThatEndsBeforeTheFieldsARowReadsGivesNoValue) {
  const Case cases[] = {
      {"desktop,short-rekey-reply", {{"Re-key needed", "Unknown"}, {"NIREX Group ID", "Unknown"}}},
      {"desktop,short-touch-reply",
       {{"Touch - Vendor ID", "Not Available"},
        {"Touch - Frame Size", "Not Available"},
        {"Touch - Sensor Mode", "Not Available"},
        {"Touch - SPI I/O Mode", "Not Available"}}},
  };
  for (const Case& c : cases) ExpectRows(c);
  auto r = runProgram(QORVIEW_SIM, {}, qortest::onScenario("desktop,short-rekey-reply"));
  std::string out = WithoutColours(r.out);
  EXPECT_NE(out.find("\nError 32: Unexpected result in command response\nRe-key needed "), std::string::npos) << out;
}

}  // namespace
