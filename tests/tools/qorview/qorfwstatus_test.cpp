// The firmware status registers: where they are read from, the text they
// decode to, and the small tests built on them.
#include "tools/qorview/qorfwstatus.h"

#include <cstring>
#include <string>
#include <vector>

#include "sim/models/smbios.h"
#include "sim/models/update_client.h"
#include "sim/scenarios/builders.h"
#include "tests/tools/qorview/platform_fixture.h"
#include "tools/common/display.h"
#include "tools/common/platform_ids.h"

namespace {

// Runs the decoder into a buffer larger than any text it builds and returns the text. Every call
// also checks that the returned length is the string's length without its terminator, so the tests
// below need not repeat that. Register five is not among the decoder's inputs.
std::string Decode(uint32_t r1, uint32_t r2 = 0, uint32_t r3 = 0, uint32_t r4 = 0, uint32_t r6 = 0) {
  char text[4096] = {};
  unsigned length = DecodeFWStatus(r1, r2, r3, r4, r6, text, sizeof text);
  EXPECT_EQ(length, std::strlen(text));
  return text;
}

// The value of a labelled line ("" when the line is absent).
std::string Line(const std::string& text, const std::string& label) {
  // The two spaces of indentation are part of the search, so a label is matched at the start of
  // its line and not inside a value.
  size_t at = text.find("  " + label);
  if (at == std::string::npos) return "";
  // A value starts at a fixed column: two spaces of indentation, then the label padded to 44
  // characters. "CurrentState:" has 13 characters and is followed by 31 spaces. A change to the
  // decoder's padding has to be made here too.
  size_t value = at + 2 + 44;
  return text.substr(value, text.find('\n', at) - value);
}

// Counts line ends, so a last line without its newline would not be counted.
size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// 0x245 has bits 0, 2, 6 and 9 set: the low four bits give state 5 (Normal), bits 6-8 give 1 (CM0
// with UMA) and bit 9 gives Complete. The other lines show what zero fields decode to. The whole
// text is compared, so this is the test that fixes the order and the padding of the lines.
TEST(Decoder, ANormalFirmwareReadsAsTheLinesInTheirOrder) {
  EXPECT_EQ(Decode(0x00000245),
            "  CurrentState:                               Normal\n"
            "  ManufacturingMode:                          Disabled\n"
            "  FlashPartition:                             Valid\n"
            "  OperationalState:                           CM0 with UMA\n"
            "  InitComplete:                               Complete\n"
            "  BUPLoadState:                               Success\n"
            "  ErrorCode:                                  No Error\n"
            "  ModeOfOperation:                            Normal\n"
            "  SPI Flash Log:                              Not Present\n"
            "  FPF HW Source value:                        Not Applicable\n"
            "  QOR FPF Fusing Patch Status:                QOR FPF Fusing patch NOT applicable\n"
            "  Phase:                                      ROM/Preboot\n"
            "  ICC:                                        No valid OEM data, ICC not programmed\n"
            "  QOR File System Corrupted:                  No\n"
            "  PhaseStatus:                                BEGIN\n"
            "  FPF and QOR Config Status:                  Not committed\n");
}

// Each row sets one field and leaves the rest zero. In register one the state is bits 0-3, the
// operational state bits 6-8, the error code bits 12-15 and the mode bits 16-19. In register two
// the phase is bits 28-31 and its status bits 16-23, so 0x30440000 is status 0x44 of phase 3. The
// same status number can mean different things in different phases, which is why the last rows
// vary both.
TEST(Decoder, EachFieldNamesItsValues) {
  struct Case {
    uint32_t r1, r2, r3, r4, r6;
    const char* label;
    const char* value;
  } cases[] = {
      {0x0, 0, 0, 0, 0, "CurrentState:", "Reset"},
      {0x9, 0, 0, 0, 0, "CurrentState:", "Invalid DORVAN SKU emulation"},
      {0xD, 0, 0, 0, 0, "CurrentState:", "Castine enabled: DORVAN is plugged in"},
      {0xE, 0, 0, 0, 0, "CurrentState:", "Unknown (14)"},
      {0xF, 0, 0, 0, 0, "CurrentState:", "Unknown (15)"},
      {0x10, 0, 0, 0, 0, "ManufacturingMode:", "Enabled"},
      {0x20, 0, 0, 0, 0, "FlashPartition:", "Invalid"},
      {0x0C0, 0, 0, 0, 0, "OperationalState:", "Unknown (3)"},
      {0x1C0, 0, 0, 0, 0, "OperationalState:", "FW error when CM0 with no UMA"},
      {0x000, 0, 0, 0, 0, "InitComplete:", "Initializing"},
      {0x400, 0, 0, 0, 0, "BUPLoadState:", "Failure"},
      {0x5000, 0, 0, 0, 0, "ErrorCode:", "PG exit Failure"},
      {0x7000, 0, 0, 0, 0, "ErrorCode:", "Unknown Failure (7)"},
      {0x1000, 0, 0, 0, 0, "ErrorCode:", "Unknown Failure"},
      {0x50000, 0, 0, 0, 0, "ModeOfOperation:", "Unsecured mode by KELTO message"},
      {0xF0000, 0, 0, 0, 0, "ModeOfOperation:", "Unknown"},
      {0, 0, 0, 0x4, 0, "SPI Flash Log:", "Present"},
      {0, 0x80000000, 0, 0, 0, "Phase:", "Tandor"},
      {0, 0x90000000, 0, 0, 0, "Phase:", "Unknown (9)"},
      {0, 0x2, 0, 0, 0, "ICC:", "No valid OEM data, ICC programmed with default values"},
      {0, 0x6, 0, 0, 0, "ICC:", "Valid OEM data, ICC programmed"},
      {0, 0x40, 0, 0, 0, "QOR File System Corrupted:", "Yes"},
      {0, 0, 0, 0, 0x40000000, "FPF and QOR Config Status:", "Match"},
      {0, 0, 0, 0, 0x80000000, "FPF and QOR Config Status:", "Internal Error"},
      {0, 0, 0, 0, 0xC0000000, "FPF and QOR Config Status:", "No match"},
      // Phase statuses by their phase's list.
      {0, 0x00F10000, 0, 0, 0, "PhaseStatus:", "PROTECTED_START"},
      {0, 0x00FF0000, 0, 0, 0, "PhaseStatus:", "DO_RESET"},
      {0, 0x00160000, 0, 0, 0, "PhaseStatus:", "UNKNOWN"},
      {0, 0x20150000, 0, 0, 0, "PhaseStatus:", "NON-COMP_EXCEPTION"},
      {0, 0x201D0000, 0, 0, 0, "PhaseStatus:", "PM_GO_DS3_RCVD"},
      {0, 0x30440000, 0, 0, 0, "PhaseStatus:", "HOST_ERROR"},
      {0, 0x30450000, 0, 0, 0, "PhaseStatus:", "UNKNOWN"},
      {0, 0x307B0000, 0, 0, 0, "PhaseStatus:", "DORVAN ID MISMATCH"},
      {0, 0x50110000, 0, 0, 0, "PhaseStatus:", "FAILED_TO_VALIDATE_PIDS_MARKER"},
      {0, 0x500C0000, 0, 0, 0, "PhaseStatus:", "UNKNOWN"},
  };
  // Only the labelled line is compared, so a row does not depend on what the other fields print.
  for (const Case& c : cases) {
    std::string text = Decode(c.r1, c.r2, c.r3, c.r4, c.r6);
    EXPECT_EQ(Line(text, c.label), c.value) << c.label << " " << std::hex << c.r1 << " " << c.r2;
  }
}

// The state is bits 21-24 of register four, and it counts only while bits 4-6 of register three
// hold 3, which is what 0x30 sets. One state selects both lines: state 6 becomes 0x00C00000 and
// gives the secondary bank together with the successful patch.
TEST(Decoder, TheFpfLinesComeFromRegisterFourOnlyWhenRegisterThreeSaysSo) {
  struct Case {
    uint32_t state;
    const char* source;
    const char* patch;
  } cases[] = {
      {0, "FPF HW Not Set", "QOR FPF Fusing patch NOT supported in this FW Version"},
      {1, "Original FPF HW Fuse Bank", "QOR FPF Fusing patch required, but not applied"},
      {2, "Original FPF HW Fuse Bank", "QOR FPF Fusing patch required, but not applied"},
      {3, "Original FPF HW Fuse Bank", "QOR FPF Fusing patch NOT required"},
      {4, "FPF HW Not Set", "QOR FPF Fusing patch NOT required"},
      {5, "Original FPF HW Fuse Bank", "QOR FPF Fusing patch NOT required"},
      {6, "Secondary FPF HW Fuse Bank used", "QOR FPF Fusing patch applied and FPF functionality successfully restored"},
      {7, "Original FPF HW Fuse Bank", "QOR FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
      {13, "Original FPF HW Fuse Bank", "QOR FPF Fusing patch applied and FPF functionality was NOT successfully restored"},
      {14, "Unknown", "Unknown"},
      {15, "Unknown", "Unknown"},
  };
  for (const Case& c : cases) {
    std::string text = Decode(0, 0, 0x30, c.state << 21);
    EXPECT_EQ(Line(text, "FPF HW Source value:"), c.source) << c.state;
    EXPECT_EQ(Line(text, "QOR FPF Fusing Patch Status:"), c.patch) << c.state;
  }
  // State 6 would name the secondary bank if it were looked at, so "Not Applicable" shows that
  // register three alone closes the gate.
  std::string text = Decode(0, 0, 0x20, 6u << 21);  // bits 4-6 are 2
  EXPECT_EQ(Line(text, "FPF HW Source value:"), "Not Applicable");
  EXPECT_EQ(Line(text, "QOR FPF Fusing Patch Status:"), "QOR FPF Fusing patch NOT applicable");
}

// Phases 0, 2, 3 and 5 have a list of statuses and give 16 lines. For the other twelve the line is
// dropped altogether, not printed as unknown, and 15 remain.
TEST(Decoder, PhasesWithoutAStatusListHaveNoStatusLine) {
  for (uint32_t phase = 0; phase < 16; ++phase) {
    std::string text = Decode(0, phase << 28);
    bool listed = phase == 0 || phase == 2 || phase == 3 || phase == 5;
    EXPECT_EQ(Lines(text), listed ? 16u : 15u) << phase;
    EXPECT_EQ(text.find("PhaseStatus:") != std::string::npos, listed) << phase;
  }
}

TEST(Decoder, ATextThatDoesNotFitTheCallersBufferIsNotCopied) {
  // The fill byte makes a partial copy visible: a refused call returns 0 and must leave the first
  // byte as it was.
  char small[100];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(DecodeFWStatus(0x245, 0, 0, 0, 0, small, sizeof small), 0u);
  EXPECT_EQ(small[0], 'x');
  // A null buffer is refused even though the size given with it would be large enough.
  EXPECT_EQ(DecodeFWStatus(0x245, 0, 0, 0, 0, nullptr, 4096), 0u);
  // Exactly its length plus the terminator is enough.
  size_t length = Decode(0x245).size();
  // The size passed has to cover the terminator: length + 1 succeeds, while length alone is one
  // byte short and returns 0.
  std::vector<char> exact(length + 1);
  EXPECT_EQ(DecodeFWStatus(0x245, 0, 0, 0, 0, exact.data(), exact.size()), length);
  EXPECT_EQ(DecodeFWStatus(0x245, 0, 0, 0, 0, exact.data(), length), 0u);
}

// The text is built in a buffer of limited size before it is copied out, so the caller's 4096
// bytes do not help here. The registers are chosen for long values: operational state 7, mode 3,
// ICC value 3 and fuse state 7. Phase 3 has a status list, so 16 lines are due, and the missing
// one is the last.
TEST(Decoder, ALineThatNoLongerFitsTheTextIsLeftOutWhole) {
  // Long values on every line: the last line would pass the 1024-byte text.
  std::string text = Decode(0x0000C1CC | 0x30000, 0x30760046, 0x30, 7u << 21, 0);
  EXPECT_LT(text.size(), kDecodedTextSize);
  EXPECT_EQ(Lines(text), 15u);
  // The text still ends in a newline, so the line that did not fit left no fragment behind.
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(Line(text, "PhaseStatus:"), "UNKNOWN");
  EXPECT_EQ(text.find("FPF and QOR Config Status:"), std::string::npos);
}

// Reads the registers from a bare machine to which each test adds its own sources: the
// host-interface function, an SMBIOS record, both or neither. The sources are added before
// start(), while register values and the function's visibility may also be changed afterwards,
// through the reference that function() returns.
class Registers : public qvtest::PlatformTest {
 protected:
  // The base parts alone carry no host-interface function, so a test that adds none has none.
  void SetUp() override { base(); }
  sim::PciFunction& function(const std::array<uint32_t, 6>& r) {
    return sim::addHostInterfaceFunction(machine, kPlatformPciVendorId, kHostInterfaceDeviceIds[0], r);
  }
  // An SMBIOS table in the BIOS area with a "$QZR" group naming a record.
  void smbios(const std::vector<sim::StatusRecordEntry>& entries, bool group = true) {
    // The group's last two arguments, 0xDB and 2, are the same two the status record is made with,
    // which is how the group names it. Change them together. With group false the record is still
    // published, but nothing points to it.
    std::vector<sim::SmbiosStructure> s = {sim::biosInformation(0, "v", "b", "d")};
    if (group) s.push_back(sim::groupAssociation(1, "$QZR", 0xDB, 2));
    s.push_back(sim::firmwareStatusRecord(0xDB, 2, entries));
    s.push_back(sim::endOfTable(3));
    sim::publishSmbios(machine, {0xF0000}, 0xF1000, s);
  }
  static std::array<uint32_t, 6> read(int* status, int print = 0) {
    std::array<uint32_t, 6> r;
    // The filler stands out from every expected value, so an output that ReadFwStatus leaves
    // unwritten fails the comparison, even where zeros are expected.
    r.fill(0xEEEEEEEE);
    *status = ReadFwStatus(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5], print);
    return r;
  }
  // Values that decode to something in several fields: phase 3 with status 3 in register two, the
  // open gate 0x30 in register three, and fuse state 6 in register four. All six differ, so
  // swapped registers are noticed.
  static constexpr std::array<uint32_t, 6> kValues = {0x245, 0x30030002, 0x30, 0x00C00004, 0x11, 0x40000000};
};

// Both sources are present and disagree: register one is 0x245 in configuration space and 0x555 in
// the SMBIOS record. Getting kValues back therefore shows which one was used.
TEST_F(Registers, TheHostInterfaceFunctionsConfigurationSpaceIsReadFirst) {
  function(kValues);
  smbios({{"QZR1", {0x555, 0, 0, 0, 0, 0}}});
  start();
  int status = -1;
  EXPECT_EQ(read(&status), kValues);
  EXPECT_EQ(status, 0);
  // The registers are printed only when the last argument asks for it, as the second read does.
  EXPECT_EQ(printed(), "");
  read(&status, 1);
  EXPECT_EQ(printed(),
            "FW Status Register1: 0x00000245\nFW Status Register2: 0x30030002\nFW Status Register3: 0x00000030\n"
            "FW Status Register4: 0x00C00004\nFW Status Register5: 0x00000011\nFW Status Register6: 0x40000000\n\n");
}

// The function is present but does not answer, so its 0x111 must not appear. The record has two
// entries, and the values have to come from the one named QZR1, not simply from the first.
TEST_F(Registers, AHiddenFunctionsRegistersComeFromTheSmbiosRecord) {
  function({0x111, 0, 0, 0, 0, 0}).responding = false;
  smbios({{"QZR0", {1, 2, 3, 4, 5, 6}}, {"qzr1", kValues}});  // the name compares ignoring case
  start();
  int status = -1;
  EXPECT_EQ(read(&status), kValues);
  EXPECT_EQ(status, 0);
}

// The two ways of having no source are told apart by the status: a missing function passes on the
// error of the configuration read, while a hidden one without a usable record gives 7. In both,
// all six outputs are set to zero.
TEST_F(Registers, WithoutFunctionOrRecordTheRegistersAreUnreadable) {
  int status = -1;
  start();
  std::array<uint32_t, 6> zeros{};
  // No function at all: the configuration read's failure.
  EXPECT_EQ(read(&status), zeros);
  EXPECT_NE(status, 0);
  EXPECT_NE(status, 7);
  // Hidden, with SMBIOS but no group naming a record: 7, the outs zero.
  function(kValues).responding = false;
  // The record holds good values here, so zeros show that it is not found without the group that
  // names it.
  smbios({{"QZR1", kValues}}, false);
  EXPECT_EQ(read(&status), zeros);
  EXPECT_EQ(status, 7);
}

// Register one decides whether the set is believed, but what was read is handed over all the same:
// the 7 in register two arrives along with the error status. Callers must therefore check the
// status and not the values.
TEST_F(Registers, RegisterOneOfZeroOrAllOnesIsUnreadableButGiven) {
  sim::PciFunction& f = function({0, 7, 0, 0, 0, 0});
  start();
  int status = -1;
  EXPECT_EQ(read(&status)[1], 7u);
  EXPECT_EQ(status, kStatusRegistersUnreadable);
  sim::setFwStatus(f, 1, 0xFFFFFFFF);
  EXPECT_EQ(read(&status)[0], 0xFFFFFFFFu);
  EXPECT_EQ(status, kStatusRegistersUnreadable);
  uint32_t r = 0;
  // One null output is enough for status 3. The other five may share a variable, because their
  // values are not looked at.
  EXPECT_EQ(ReadFwStatus(&r, &r, &r, &r, nullptr, &r, 0), 3);
}

// Registers are numbered from 1, so number n is kValues[n - 1].
TEST_F(Registers, OneRegisterByItsNumber) {
  function(kValues);
  start();
  uint32_t value = 0;
  for (uint32_t n = 1; n <= 6; ++n) {
    EXPECT_EQ(ReadSpecificFwStatusRegValue(n, &value), 0);
    EXPECT_EQ(value, kValues[n - 1]);
  }
  // 0x106 & 0xFF is 6, hence the last register.
  EXPECT_EQ(ReadSpecificFwStatusRegValue(0x106, &value), 0);  // only the low byte counts
  EXPECT_EQ(value, kValues[5]);
  // Numbers outside 1 to 6 give the same status 3 as a null output.
  EXPECT_EQ(ReadSpecificFwStatusRegValue(0, &value), 3);
  EXPECT_EQ(ReadSpecificFwStatusRegValue(7, &value), 3);
  EXPECT_EQ(ReadSpecificFwStatusRegValue(1, nullptr), 3);
}

// Phase and status come from register two: 0x30030002 has 3 in its top four bits and 3 in bits
// 16-23.
TEST_F(Registers, ThePhaseAndItsShortName) {
  sim::PciFunction& f = function(kValues);
  start();
  SetVerbose(1);
  uint8_t phase = 0, status = 0;
  EXPECT_EQ(GetQorState(&phase, &status, 1), 0);
  EXPECT_EQ(phase, 3);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(printed(), "Current QOR State ( 0x3 ) : Bring Up \n");
  // 0xB has no short name, yet the call still succeeds and prints the number.
  sim::setFwStatus(f, 2, 0xB0000000);
  EXPECT_EQ(GetQorState(&phase, &status, 1), 0);
  EXPECT_EQ(printed(), "Current QOR State ( 0xB ) : Unknown \n");
  // With 0 as the last argument nothing is printed, although the verbose level is still 1.
  EXPECT_EQ(GetQorState(&phase, &status, 0), 0);
  EXPECT_EQ(printed(), "");
  sim::setFwStatus(f, 1, 0);
  EXPECT_EQ(GetQorState(&phase, &status, 0), kStatusRegistersUnreadable);
  // The calls before this one decoded phase 0xB, so a 0 here means that the failed read cleared
  // the output.
  EXPECT_EQ(phase, 0);
  EXPECT_EQ(GetQorState(nullptr, &status, 0), 3);
}

// The mode in bits 16-19 of register one is weighed together with the state in bits 0-3. Modes 2
// and 3 count as temporarily disabled, and 4 and 5 as unsecured. In mode 0, state 5 is alive,
// while state 2 is recovery if bit 0 of register two is set and not alive otherwise.
// IsOpCodeNormal follows the mode alone in these rows: 0 and 6 are normal, even with state 2.
TEST_F(Registers, TheFirmwareIsAliveAndNormalByModeAndState) {
  struct Case {
    uint32_t r1, r2;
    int alive, normal;
  } cases[] = {
      {0x00005, 0, 0, 0},
      {0x20005, 0, kStatusQorTemporarilyDisabled, kStatusQorDisabled},
      {0x30005, 0, kStatusQorTemporarilyDisabled, kStatusQorDisabled},
      {0x40005, 0, kStatusQorUnsecured, kStatusQorDisabled},
      {0x50005, 0, kStatusQorUnsecured, kStatusQorDisabled},
      {0x10005, 0, kStatusQorNotAlive, kStatusQorDisabled},
      {0x60002, 0, kStatusQorNotAlive, 0},
      {0x00002, 1, kStatusQorRecovery, 0},
      {0x00002, 0, kStatusQorNotAlive, 0},
  };
  sim::PciFunction& f = function(kValues);
  start();
  for (const Case& c : cases) {
    // Both registers are written on every pass, so no row inherits register two from the row
    // before.
    sim::setFwStatus(f, 1, c.r1);
    sim::setFwStatus(f, 2, c.r2);
    EXPECT_EQ(IsQorAlive(), c.alive) << std::hex << c.r1 << " " << c.r2;
    EXPECT_EQ(IsOpCodeNormal(), c.normal) << std::hex << c.r1;
  }
  // Both checks pass on the status of the register read instead of judging a zero register.
  sim::setFwStatus(f, 1, 0);
  EXPECT_EQ(IsQorAlive(), kStatusRegistersUnreadable);
  EXPECT_EQ(IsOpCodeNormal(), kStatusRegistersUnreadable);
}

TEST_F(Registers, ManufacturingModeAndTheHostInterfaceCheck) {
  sim::PciFunction& f = function(kValues);
  start();
  // Starts as true, so that the false below has to be written by the call.
  bool enabled = true;
  EXPECT_EQ(ManufacturingModeEnabled(&enabled), 0);
  EXPECT_FALSE(enabled);
  // 0x255 is 0x245 with bit 4 added, the manufacturing mode bit.
  sim::setFwStatus(f, 1, 0x255);
  EXPECT_EQ(ManufacturingModeEnabled(&enabled), 0);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(ManufacturingModeEnabled(nullptr), 3);
  int absent = -1;
  EXPECT_EQ(CheckKeltoStatus(&absent), 0);
  EXPECT_EQ(absent, 0);
  // A function that does not answer is a valid finding: the call succeeds and reports it absent.
  // Once the function is removed the call itself fails, but still sets the flag to 1.
  f.responding = false;
  EXPECT_EQ(CheckKeltoStatus(&absent), 0);
  EXPECT_EQ(absent, 1);
  machine.removePci({0, 0, 0x16, 0});
  EXPECT_NE(CheckKeltoStatus(&absent), 0);
  EXPECT_EQ(absent, 1);
  // Nothing is compared after this call; it only has to return.
  DisplayDebugMCAStatus(0);
}

}  // namespace
