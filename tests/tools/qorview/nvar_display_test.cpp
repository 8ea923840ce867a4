// The variable table, its lookup, the presentation modes and every value
// handler's decoding, fed with value bytes directly.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/qorview/nvar_fixture.h"
#include "tools/common/display.h"

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Calls the row handlers directly with made-up value bytes, so no firmware is asked. The helpers
// work on copies of the table rows, since a handler may change its row, as the GPIO one does with
// ValueSize; a change in gNvars itself would leak into later tests.
class NvarTable : public qvtest::PlatformTest {
 protected:
  static NVAR_SUPPORT_ENTRY row(const char* name) {
    // Must start zeroed: a copy whose Filled is already set is left as it is by the lookup.
    NVAR_SUPPORT_ENTRY copy{};
    EXPECT_EQ(GetNvarInfoByName(name, &copy), 0) << name;
    return copy;
  }
  // Hands bytes to a row's handler in a mode.
  static int handle(NVAR_SUPPORT_ENTRY* r, std::vector<uint8_t> value, uint32_t mode, void* text = nullptr,
                    uint32_t extra = 0) {
    // An empty value still lies in a reply buffer.
    static const uint8_t kNone = 0;
    // data() of an empty vector may be null, and a null value is refused as nothing to present. A
    // real address with length 0 tests the empty value instead.
    const uint8_t* bytes = value.empty() ? &kNone : value.data();
    return r->Handler(r, bytes, static_cast<uint32_t>(value.size()), mode, text, extra);
  }
  std::string shown(const char* name, std::vector<uint8_t> value) {
    NVAR_SUPPORT_ENTRY r = row(name);
    EXPECT_EQ(handle(&r, std::move(value), NVAR_MODE_SHOW), NVAR_SHOWN) << name;
    // Returns the handler's output, which the callers mostly compare in full, so earlier output
    // must have been taken before the call.
    return printed();
  }
  NVAR_RESULT retrieved(const char* name, std::vector<uint8_t> value, int expected = NVAR_RETRIEVED) {
    NVAR_SUPPORT_ENTRY r = row(name);
    // Zeroed first, so bytes and fields the handler leaves alone read as 0 in the checks.
    NVAR_RESULT result{};
    EXPECT_EQ(handle(&r, std::move(value), NVAR_MODE_RETRIEVE, &result), expected) << name;
    return result;
  }
};

TEST_F(NvarTable, HoldsItsRowsInOrderWithTheTerminatorLast) {
  // The positions are fixed on purpose: inserting or moving a row shifts these names and fails
  // here.
  EXPECT_STREQ(gNvars[0].Name, "QorBxPassword");
  EXPECT_STREQ(gNvars[4].Name, "OEM Default Certificate");
  EXPECT_STREQ(gNvars[35].Name, "OEM Default Certificate 5 Stream");
  EXPECT_STREQ(gNvars[102].Name, "Delayed Authentication Mode Configuration");
  EXPECT_STREQ(gNvars[103].Name, kNvarEndName);
  std::set<std::string> names;
  // Stops one short of the count, because the terminator has no handler and would fail the checks
  // on real rows.
  for (unsigned i = 0; i + 1 < kNvarRowCount; ++i) {
    const NVAR_SUPPORT_ENTRY& r = gNvars[i];
    EXPECT_TRUE(names.insert(r.Name).second) << r.Name;
    EXPECT_NE(r.Handler, nullptr) << r.Name;
    EXPECT_LT(std::strlen(r.Path), sizeof r.Path) << r.Name;
    // The table's own rows are never marked as filled; only the copies made by the lookup are.
    EXPECT_EQ(r.Filled, 0u);
    // A rules record lives in its slot of the rules file.
    if (r.FlagsA & NVAR_A_RECORD) {
      EXPECT_STREQ(r.Path, "/home/policy/cfgmgr/cfg_rules") << r.Name;
      // Each record takes 12 bytes, so record 3, for example, starts at offset 36.
      EXPECT_EQ(r.FileOffset, r.RecordId * 12) << r.Name;
    } else {
      EXPECT_EQ(r.RecordId, kNvarNoRecord) << r.Name;
    }
    if (r.ValueList != nullptr) {
      const uint32_t* i2 = r.ValueList;
      // The list holds indexes into gStringSupportTable. The loop ends at the first number not
      // below kStringListEnd, and the check after it demands exactly that mark, so an index past
      // the table is caught as well.
      for (; *i2 < kStringListEnd; ++i2) EXPECT_NE(gStringSupportTable[*i2].Name[0], '\0') << r.Name;
      EXPECT_EQ(*i2, kStringListEnd);
    }
  }
  const NVAR_SUPPORT_ENTRY& end = gNvars[103];
  EXPECT_EQ(end.Handler, nullptr);
  EXPECT_EQ(end.ValueSize, 0u);
}

TEST_F(NvarTable, AValueListMatchesEveryNameOfTheMaskedValue) {
  // The name is followed by the byte in hex. A value that names nothing is shown as the byte
  // alone.
  EXPECT_EQ(shown("WLAN Power Well", {0x83}), "Value: QOR Well / 83\n\n");
  EXPECT_EQ(shown("WLAN Power Well", {0x87}), "Value: 87\n\n");  // 0x87 names nothing
  // 0xFE & 3 is 2, and it is the masked value that is both looked up and printed.
  EXPECT_EQ(shown("LAN Power Well", {0xFE}), "Value: QOR Well / 02\n\n");  // mask 3
  EXPECT_EQ(shown("Redirection Privacy / Security Level", {0x02}), "Value: Enhanced / 02\n\n");
  // This row prints the name without the hex byte.
  EXPECT_EQ(shown("Processor Emulation", {0x03}), "Value: Processor Brand 3\n\n");
  EXPECT_EQ(shown("Redirection", {0x03}), "Value: 03\n\n");  // no list
}

TEST_F(NvarTable, TheLookupFindsNamesAndAliasesOfRowsThatMayBeFound) {
  NVAR_SUPPORT_ENTRY copy{};
  // The short alias is matched without regard to case, and the copy carries the row's full name.
  EXPECT_EQ(GetNvarInfoByName("oemcustomcert1", &copy), 0);
  EXPECT_STREQ(copy.Name, "OEM Customizable Certificate 1");
  EXPECT_EQ(copy.Filled, 1u);
  // A filled copy is not filled again.
  EXPECT_EQ(GetNvarInfoByName("OEMSkuRule", &copy), 0);
  EXPECT_STREQ(copy.Name, "OEM Customizable Certificate 1");
  NVAR_SUPPORT_ENTRY hidden{};
  EXPECT_EQ(GetNvarInfoByName("QorManufacturingModeDone", &hidden), 0);
  NVAR_SUPPORT_ENTRY none{};
  EXPECT_EQ(GetNvarInfoByName("No Such Variable", &none), 1);
  // Empty and null names match no row, not even one without an alias, and the terminator cannot be
  // found by its own name. The copy stays unfilled in each case.
  EXPECT_EQ(GetNvarInfoByName("", &none), 1);
  EXPECT_EQ(GetNvarInfoByName(nullptr, &none), 1);
  EXPECT_EQ(GetNvarInfoByName(kNvarEndName, &none), 1);
  EXPECT_EQ(none.Filled, 0u);

  NVAR_SUPPORT_ENTRY byPath{};
  // The path is compared without regard to case, and here the name and the path agree on one row.
  EXPECT_EQ(GetNvarFileInfo("Domain Name", "/HOME/orvix/rtfd/host.fqdn", &byPath), 0);
  EXPECT_STREQ(byPath.Name, "Domain Name");
  NVAR_SUPPORT_ENTRY first{};
  // With no name the path alone decides, and the first row with that path is taken.
  EXPECT_EQ(GetNvarFileInfo(nullptr, "/home/secureboot/bootpolres", &first), 0);
  EXPECT_STREQ(first.Name, "Force Castine ACM Enabled");
  NVAR_SUPPORT_ENTRY wrong{};
  // Both parts are valid on their own but belong to different rows, so nothing is found.
  EXPECT_EQ(GetNvarFileInfo("Host Name", "/home/secureboot/kmid", &wrong), 1);
  NVAR_SUPPORT_ENTRY byName{};
  // An empty path leaves the choice to the name, which may be an alias here too.
  EXPECT_EQ(GetNvarFileInfo("HostName", "", &byName), 0);
  EXPECT_STREQ(byName.Name, "Host Name");
}

TEST_F(NvarTable, ShowingPrintsBytesTextOrADump) {
  // The bytes are printed in stored order, then as one little-endian number. Three bytes are
  // widened to four with a zero, giving 0x00030201.
  EXPECT_EQ(shown("OEM Tag", {0x01, 0x02, 0x03}), "Value: 01 02 03 (0x00030201)\n\n");
  EXPECT_EQ(shown("OEM Tag", {0x78, 0x56, 0x34, 0x12}), "Value: 78 56 34 12 (0x12345678)\n\n");
  // A two-byte value gets a four-digit number.
  EXPECT_EQ(shown("Korva(R) ORVIX Idle Timeout", {0x34, 0x12}), "Value: 34 12 (0x1234)\n\n");
  // Text ends at the first zero byte, so the x behind it is not shown. A value that starts with
  // zero is shown as a pair of quotes.
  EXPECT_EQ(shown("Host Name", {'q', 'o', 'r', 0, 'x'}), "Value: qor\n\n");
  EXPECT_EQ(shown("Host Name", {0, 0}), "Value: \"\"\n\n");
  // Hashed and encrypted rows carry a notice.
  std::vector<uint8_t> hash(32, 0xAB);
  std::string text = shown("Config Server FQDN", hash);
  EXPECT_TRUE(Has(text, "\n  0x0010 : AB AB")) << text;
  EXPECT_TRUE(Has(text, "Displayed NVAR value is encrypted.\n\n"));
}

TEST_F(NvarTable, AHexDumpHasSixteenPositionsALine) {
  std::vector<uint8_t> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  // The second line holds 4 bytes, and the 12 missing positions are filled with three blanks each.
  NvarDisplayBuffer(bytes.data(), 20, 0);
  EXPECT_EQ(printed(), "\n\n  0x0000 : 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F "
                       "\n  0x0010 : 10 11 12 13 " + std::string(12 * 3, ' ') + "\n");
  NvarDisplayBuffer(bytes.data(), 300, 0);
  std::string text = printed();
  EXPECT_TRUE(Has(text, "\n  0x0100 : 00 01 02")) << text;
  // The last argument is where reading starts: byte 16 comes first, while the printed address
  // still begins at 0x0000.
  NvarDisplayBuffer(bytes.data(), 2, 16);
  EXPECT_EQ(printed(), "\n\n  0x0000 : 10 11 " + std::string(14 * 3, ' ') + "\n");
}

TEST_F(NvarTable, ComparingWithTextUsesTheValueNames) {
  NVAR_SUPPORT_ENTRY r = row("Firmware KVM Screen Blanking");  // gYes1_No0
  // The byte is turned into its name first and then compared without regard to case, so 0x01
  // equals "yes". The const_cast is needed because one void pointer serves all modes, including
  // the one that writes a result.
  EXPECT_EQ(handle(&r, {0x01}, NVAR_MODE_COMPARE_TEXT, const_cast<char*>("yes")), NVAR_EQUAL);
  EXPECT_EQ(printed(), "");  // the match is verbose only
  EXPECT_EQ(handle(&r, {0x00}, NVAR_MODE_COMPARE_TEXT, const_cast<char*>("yes")), NVAR_DIFFERENT);
  EXPECT_EQ(printed(),
            "\nVariable: \"Firmware KVM Screen Blanking\"\nData Mismatch!\n\nExpecting: \"yes\"\n\nFW Returned:No / 00\n");
  // Text that is none of the row's names counts as a difference, not as bad input.
  EXPECT_EQ(handle(&r, {0x01}, NVAR_MODE_COMPARE_TEXT, const_cast<char*>("maybe")), NVAR_DIFFERENT);
  NVAR_SUPPORT_ENTRY text = row("Domain Name");
  // The value's text ends at its zero byte, and case is ignored here as well.
  EXPECT_EQ(handle(&text, {'L', 'A', 'B', 0}, NVAR_MODE_COMPARE_TEXT, const_cast<char*>("lab")), NVAR_EQUAL);
  // Drops the mismatch text of the "maybe" comparison.
  out.text();
  EXPECT_EQ(handle(&text, {'l', 'a', 'b'}, NVAR_MODE_COMPARE_TEXT, const_cast<char*>("other")), NVAR_DIFFERENT);
  EXPECT_TRUE(Has(printed(), "\nExpecting: \"other\"\n\nFW Returned: \"lab\"\n"));
  NVAR_SUPPORT_ENTRY bytes = row("OEM Tag");
  // A row of plain bytes has no text form to compare with, so even matching hex digits give a
  // difference.
  EXPECT_EQ(handle(&bytes, {1, 2, 3, 4}, NVAR_MODE_COMPARE_TEXT, const_cast<char*>("01020304")), NVAR_DIFFERENT);
  EXPECT_TRUE(Has(printed(), "\nExpecting: 01020304\n\nFW Returned:01 02 03 04 \n"));
  // A hashed row compares against 32 zero bytes.
  NVAR_SUPPORT_ENTRY hashed = row("PkiDns");
  EXPECT_EQ(handle(&hashed, std::vector<uint8_t>(32, 0), NVAR_MODE_COMPARE_TEXT, const_cast<char*>("")), NVAR_EQUAL);
  EXPECT_EQ(handle(&hashed, std::vector<uint8_t>(32, 1), NVAR_MODE_COMPARE_TEXT, const_cast<char*>("")),
            NVAR_DIFFERENT);
  EXPECT_TRUE(Has(printed(), "\n  0x0010 : 01 01"));
}

TEST_F(NvarTable, ComparingWithBytesReportsSizeAndValueMismatches) {
  NVAR_SUPPORT_ENTRY r = row("OEM Tag");
  std::vector<uint8_t> expected = {1, 2, 3, 4};
  EXPECT_EQ(handle(&r, {1, 2, 3, 4}, NVAR_MODE_COMPARE_BYTES, expected.data(), 4), NVAR_EQUAL);
  EXPECT_EQ(handle(&r, {1, 2, 3, 5}, NVAR_MODE_COMPARE_BYTES, expected.data(), 4), NVAR_DIFFERENT);
  EXPECT_EQ(printed(), "\nVariable: \"OEM Tag\"\nData Mismatch!\n\nExpecting:01 02 03 04 \n\nFW Returned:01 02 03 05 \n");
  // The sizes are compared first; equal leading bytes do not help a value that is one byte short.
  EXPECT_EQ(handle(&r, {1, 2, 3}, NVAR_MODE_COMPARE_BYTES, expected.data(), 4), NVAR_DIFFERENT);
  EXPECT_TRUE(Has(printed(), "Data Size Mismatch!\n"));
  NVAR_SUPPORT_ENTRY hashed = row("Config Server FQDN");
  std::vector<uint8_t> hash(32, 7);
  EXPECT_EQ(handle(&hashed, hash, NVAR_MODE_COMPARE_BYTES, hash.data(), 32), NVAR_EQUAL);
  EXPECT_EQ(handle(&hashed, std::vector<uint8_t>(31, 7), NVAR_MODE_COMPARE_BYTES, hash.data(), 32), NVAR_DIFFERENT);
  EXPECT_EQ(printed(), "");  // a hash of another length is different silently
  // For a hashed row it matters which side has the wrong length: an expected value of 3 bytes is
  // reported, whereas the 31-byte firmware value above was not.
  EXPECT_EQ(handle(&hashed, hash, NVAR_MODE_COMPARE_BYTES, hash.data(), 3), NVAR_DIFFERENT);
  EXPECT_TRUE(Has(printed(), "Data Size Mismatch!\n\nExpecting:07 07 07 \n\nFW Returned:\n\n  0x0000 : 07"));
}

TEST_F(NvarTable, RetrievingFillsTheResultByTheRowsKind) {
  // Value holds the raw byte. When the byte has an entry in the list Text stays empty; the next
  // value has none, and there Text repeats the byte.
  NVAR_RESULT r = retrieved("Korva(R) BRAVIK Supported", {0x01});  // size 1 with a list
  EXPECT_EQ(r.Kind, NVAR_KIND_TEXT);
  EXPECT_EQ(r.Length, 1);
  EXPECT_EQ(r.Value[0], 0x01);
  EXPECT_EQ(r.Text[0], '\0');
  r = retrieved("Redirection Privacy / Security Level", {0x04});  // names nothing: the text holds the byte
  EXPECT_EQ(r.Value[0], 0x04);
  EXPECT_EQ(r.Text[0], '\x04');
  r = retrieved("Redirection", {0x03});  // size 1, no list
  EXPECT_EQ(r.Kind, 0);
  EXPECT_EQ(r.Value[0], 0x03);
  r = retrieved("Host Name", {'h', 'o', 's', 't', 0, 'x'});
  EXPECT_EQ(r.Kind, NVAR_KIND_TEXT);
  EXPECT_STREQ(r.Text, "host");
  // A leading zero byte makes the text empty, so the length is 0 although two bytes came in.
  r = retrieved("Host Name", {0, 'x'});
  EXPECT_EQ(r.Length, 0);
  r = retrieved("OEM Tag", {0x78, 0x56, 0x34, 0x12});
  EXPECT_EQ(r.Kind, NVAR_KIND_BYTES);
  EXPECT_EQ(std::memcmp(r.Value, "\x78\x56\x34\x12", 4), 0);
  r = retrieved("OEM Tag", {0x01, 0x02, 0x03});
  EXPECT_EQ(std::memcmp(r.Value, "\x01\x02\x03\x00", 4), 0);  // no byte beyond the value
  // More than 16 bytes go into Text with Kind 0, so a caller has to look there and not in Value.
  r = retrieved("MCTP Device Ports", std::vector<uint8_t>(32, 0x5A));  // longer than 16 bytes
  EXPECT_EQ(r.Kind, 0);
  EXPECT_EQ(r.Text[31], 0x5A);
  // Six bytes are still reported as NVAR_KIND_BYTES but are stored in Text, so the kind alone does
  // not tell where the data lies.
  r = retrieved("Debug Override Production Silicon", {1, 2, 3, 4, 5, 6});  // six bytes: into the text
  EXPECT_EQ(r.Kind, NVAR_KIND_BYTES);
  EXPECT_EQ(r.Text[5], 6);
  NVAR_SUPPORT_ENTRY tag = row("OEM Tag");
  // Longer than the one-byte Length can express; the length is held at 255 instead of wrapping to
  // 44.
  std::vector<uint8_t> value(300, 1);
  NVAR_RESULT big{};
  EXPECT_EQ(VarRetrieveData(&tag, value.data(), 300, &big), NVAR_RETRIEVED);
  EXPECT_EQ(big.Length, 255);  // the field holds no more
  EXPECT_EQ(VarRetrieveData(&tag, value.data(), 4, nullptr), NVAR_BAD_INPUT);
}

// NVAR_BAD_INPUT answers an unknown mode or a comparison without an expected value. NVAR_NOTHING
// answers a missing row, a missing value or file mode with no file open.
TEST_F(NvarTable, PresentationRefusesBadModesAndNothingToPresent) {
  NVAR_SUPPORT_ENTRY r = row("OEM Tag");
  uint8_t byte = 0;
  EXPECT_EQ(VarDisplayCompare(&r, &byte, 1, 5, nullptr, 0), NVAR_BAD_INPUT);
  EXPECT_EQ(VarDisplayCompare(nullptr, &byte, 1, 0, nullptr, 0), NVAR_NOTHING);
  EXPECT_EQ(VarDisplayCompare(&r, nullptr, 1, 0, nullptr, 0), NVAR_NOTHING);
  EXPECT_EQ(VarDisplayCompare(&r, &byte, 1, NVAR_MODE_FILE, nullptr, 0), NVAR_NOTHING);  // no output file
  EXPECT_EQ(VarDisplayCompare(&r, &byte, 1, NVAR_MODE_COMPARE_TEXT, nullptr, 0), NVAR_BAD_INPUT);
}

struct FieldCase {
  const char* row;
  std::vector<uint8_t> value;
  // The text between "Value: " and the two closing line ends.
  const char* shown;
};

TEST_F(NvarTable, EachBitFieldHandlerDecodesItsField) {
  // Each value sets just the bits under test, and the decoded number is shifted down to start at
  // bit 0: 0x14 >> 2 is 5 for the key manifest id, and 0x07 & 3 is 3 for the policy. 0xFE and 0xFB
  // have every bit set but the tested one and must decode to 0. The network services row pairs a
  // set bit with No, so its name reads the opposite way.
  const FieldCase cases[] = {
      {"Korva(R) ORVIX Supported", {0x01, 0, 0, 0}, "Yes / 01"},                // Field_MngFull: byte 0 bit 0
      {"Manageability Application Supported", {0x04, 0, 0, 0}, "Yes / 01"},     // Field_Orvix: byte 0 bit 2
      {"Manageability Application Supported", {0x01, 0, 0, 0}, "No / 00"},
      {"SARNEL Supported", {0, 0x10, 0, 0}, "Yes / 01"},                        // byte 1 bit 4
      {"KVM Redirection Supported", {0, 0, 0x04, 0}, "Yes / 01"},               // byte 2 bit 2
      {"Transport Layer Security Supported", {0, 0, 0x20, 0}, "Yes / 01"},      // byte 2 bit 5
      {"Korva(R) QOR Network Services Supported", {0, 0, 0x01, 0}, "No / 01"},  // Field_Hap: byte 2 bit 0
      {"Firmware Tevra", {0, 0, 0x10, 0}, "Yes / 01"},                          // Field_Pembry: byte 2 bit 4
      {"Korva(R) Ludra Technology", {0x10, 0, 0, 0}, "Yes / 01"},               // Field_Touch: byte 0 bit 4
      {"Korva(R) BRAVIK initial power-up state", {0, 0, 0, 0x20}, "Enabled / 01"},  // byte 3 bit 5
      {"Enable Near Field Communication", {0, 0, 0, 0x80}, "Yes / 01"},         // byte 3 bit 7
      {"Automatic Built in Self Test", {0xFE}, "Disabled / 00"},                // byte 0 bit 0
      {"Key Manifest ID", {0x14, 0}, "05"},                                     // bits 2-5
      {"Error Enforcement Policy", {0x07, 0}, "Restricted / 03"},               // bits 0-1
      {"Measured Boot Enabled", {0x01, 0}, "True / 01"},
      {"Verified Boot Enabled", {0x02, 0}, "True / 01"},
      {"Force Castine ACM Enabled", {0x01, 0}, "True / 01"},
      {"Protect BIOS Environment Enabled", {0x08, 0}, "True / 01"},
      {"CPU Debugging", {0x02, 0}, "Disabled / 01"},
      {"BSP Initialization", {0x04, 0}, "Disabled / 01"},
      {"BSP Initialization", {0xFB, 0}, "Enabled / 00"},
  };
  for (const FieldCase& c : cases)
    EXPECT_EQ(shown(c.row, c.value), std::string("Value: ") + c.shown + "\n\n") << c.row;
  // The family not in the table directly, through a row of its own kind.
  struct Direct {
    NVAR_VALUE_HANDLER handler;
    std::vector<uint8_t> value;
    uint8_t decoded;
  } direct[] = {
      {Field_SecureBootCommit, {0x01}, 1}, {Field_BiosSecure, {0, 0, 0x01}, 1}, {Field_BiosPause, {0x10}, 1},
      {Field_BiosSetup, {0x08}, 1},        {Field_BiosReflash, {0x04}, 1},      {Field_MngApps, {0x04}, 1},
      {Field_mDNSProxy, {0, 0, 0, 0x40}, 1}, {Field_Ipv6, {0, 0, 0x02}, 1},     {Field_Nfc, {0, 0, 0, 0x7F}, 0},
  };
  // The last entry is the negative case: 0x7F in byte 3 has every bit but bit 7, so the field must
  // decode to 0.
  for (const Direct& d : direct) {
    NVAR_SUPPORT_ENTRY r = row("Redirection");  // size 1, no list: the byte as it is
    NVAR_RESULT result{};
    EXPECT_EQ(d.handler(&r, d.value.data(), static_cast<uint32_t>(d.value.size()), NVAR_MODE_RETRIEVE, &result, 0),
              NVAR_RETRIEVED);
    EXPECT_EQ(result.Value[0], d.decoded);
  }
  // A value too short for its field is not decoded.
  SetVerbose(1);
  NVAR_SUPPORT_ENTRY r = row("Enable Near Field Communication");
  NVAR_RESULT result{};
  // The field lies in byte 3, so two bytes cannot hold it. The length is checked before decoding,
  // and nothing is presented.
  EXPECT_EQ(handle(&r, {0x01, 0x02}, NVAR_MODE_RETRIEVE, &result), NVAR_NOTHING);
  EXPECT_EQ(printed(), "Unexpected variable data size 2 expected size at least 4\n");
  // The value is long enough here, so it is the unknown mode that is refused.
  EXPECT_EQ(handle(&r, {0, 0, 0, 0}, 7, &result), NVAR_BAD_INPUT);
}

TEST_F(NvarTable, TheOptInPolicyJoinsTwoBytes) {
  // The low four bits come from byte 0 and bit 4 from bit 0 of byte 4: 0x0F | 0x01 << 4 is 0x1F.
  NVAR_RESULT r = retrieved("Opt-in Policy", {0x0F, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(r.Value[0], 0x1F);
  r = retrieved("Opt-in Policy", {0x03});  // short: the rest reads as zeros
  EXPECT_EQ(r.Value[0], 0x03);
}

TEST_F(NvarTable, AddressesBecomeText) {
  // The first two bytes are the address family, low byte first: 2 for IPv4 and 28 for IPv6. The
  // address follows in network order.
  std::vector<uint8_t> v4 = {2, 0, 192, 168, 0, 10};
  // The value always needs 18 bytes, two for the family and room for an IPv6 address, even when an
  // IPv4 address uses only four of the sixteen.
  v4.resize(18);
  NVAR_RESULT r = retrieved("CfgSrvAdr", v4);
  EXPECT_STREQ(r.Text, "192.168.0.10");
  std::vector<uint8_t> v6 = {28, 0, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x1A, 0xB4, 0xFF, 0xFE, 0x5C, 0x01, 0x02};
  r = retrieved("CfgSrvAdr", v6);
  // The groups are written in full, without shortening a run of zeros.
  EXPECT_STREQ(r.Text, "FE80:0000:0000:0000:021A:B4FF:FE5C:0102");
  // An unknown family gives an empty text and is still shown, whereas a value that is too short is
  // not presented at all.
  std::vector<uint8_t> other(18, 0);
  other[0] = 7;
  EXPECT_EQ(shown("CfgSrvAdr", other), "Value: \"\"\n\n");
  SetVerbose(1);
  NVAR_SUPPORT_ENTRY row2 = row("CfgSrvAdr");
  EXPECT_EQ(handle(&row2, {2, 0, 1}, NVAR_MODE_SHOW), NVAR_NOTHING);
  EXPECT_EQ(printed(), "Unexpected variable data size 3 expected size at least 18\n");
}

// Builds four records of five words each, 80 bytes in all. The first three words of a record are
// the function, the pin group and the pin number.
std::vector<uint8_t> GpioRecords() {
  std::vector<uint8_t> v;
  auto put = [&](uint32_t x) {
    // Stores the word low byte first, the order in which the records are read back.
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  // The records are function 8 on group 9 pin 2, function 1 on group 11 pin 3, function 0 on group
  // 1 pin 14, and function 1 again on group 3 pin 9.
  for (uint32_t w : {8u, 9u, 2u, 0u, 0u, 1u, 11u, 3u, 0u, 0u, 0u, 1u, 14u, 0u, 0u, 1u, 3u, 9u, 0u, 0u}) put(w);
  return v;
}

TEST_F(NvarTable, AGpioSelectionNamesThePinOfItsFunction) {
  // Function 0 is searched here: group 1 is GPP_B, so pin 14 gives GPP_B_14. The next line
  // searches function 8, whose group 9 is GPD.
  EXPECT_STREQ(retrieved("NFC Reset GPIO Select", GpioRecords()).Text, "GPP_B_14");
  EXPECT_STREQ(retrieved("NFC DFU GPIO Select", GpioRecords()).Text, "GPD_2");
  // The first record of the function counts: its group 11 is past the table.
  EXPECT_STREQ(retrieved("NFC IRQ GPIO Select", GpioRecords()).Text, "");
  std::vector<uint8_t> pinPastGroup = GpioRecords();
  // Byte 48 is the pin number of the third record: two records of 20 bytes, then two words of 4.
  pinPastGroup[48] = 30;  // GPP_B has 24 pins
  EXPECT_STREQ(retrieved("NFC Reset GPIO Select", pinPastGroup).Text, "");
  const std::vector<uint8_t> all = GpioRecords();
  // One byte short of two records; the incomplete second one is left out and the first is still
  // found.
  std::vector<uint8_t> two(all.begin(), all.begin() + 39);  // one whole record
  EXPECT_STREQ(retrieved("NFC DFU GPIO Select", two).Text, "GPD_2");
  EXPECT_EQ(GpioNvarStructureSize(), 20u);
  CreateGpioList();
  // The list runs through the groups in order. GPP_A takes entries 0 to 16, so GPP_B starts at 17,
  // and the last name stands at 156 with an empty entry after it.
  EXPECT_STREQ(gGpioStr[0].Name, "GPP_A_0");
  EXPECT_STREQ(gGpioStr[17].Name, "GPP_B_0");
  EXPECT_STREQ(gGpioStr[156].Name, "GPD_11");
  EXPECT_EQ(gGpioStr[156].Index, 156);
  EXPECT_STREQ(gGpioStr[157].Name, "");
}

TEST_F(NvarTable, GpioPinsArePassedOnOrNamedEmpty) {
  // An empty file is not an error: the handler puts a one-byte value in its place, and showing it
  // prints a sentence instead of a dump.
  NVAR_RESULT r = retrieved("GPIO", {});
  EXPECT_EQ(r.Length, 1);
  EXPECT_EQ(shown("GPIO", {}),
            "Value: No data read, file may be empty.\n\n\n\nDisplayed NVAR value is encrypted.\n\n");
  std::vector<uint8_t> many(100, 0x11);
  NVAR_SUPPORT_ENTRY gpio = row("GPIO");
  NVAR_RESULT big{};
  EXPECT_EQ(handle(&gpio, many, NVAR_MODE_RETRIEVE, &big), NVAR_RETRIEVED);
  // A value longer than 80 bytes is cut to 80, and the handler writes that size into the row it
  // was given, here the test's copy.
  EXPECT_EQ(big.Length, 80);
  EXPECT_EQ(gpio.ValueSize, 80u);
}

// Lays out one 99-byte record: a flag byte, 32 bytes of name, the name length, the algorithm and
// 64 bytes of stream counting up from 0. The length is passed apart from the name so that the two
// can disagree.
std::vector<uint8_t> Certificate(uint8_t flags, const std::string& name, uint8_t nameLength, uint8_t algorithm) {
  std::vector<uint8_t> r(99, 0);
  r[0] = flags;
  // A name over 32 characters is cut, so it cannot run into the length byte.
  std::memcpy(r.data() + 1, name.data(), std::min<size_t>(name.size(), 32));
  r[33] = nameLength;
  r[34] = algorithm;
  for (int i = 0; i < 64; ++i) r[35 + i] = static_cast<uint8_t>(i);
  return r;
}

TEST_F(NvarTable, ACertificateRecordHasThreeParts) {
  std::vector<uint8_t> cert = Certificate(0x02, "Root", 4, 2);
  std::string all = shown("OEMCustomCert1", cert);
  // Flag 0x02 is bit 1, which decodes to active. Position 0 also proves that this part is printed
  // first.
  EXPECT_EQ(all.find("Active Value: True / Active / 01\n\n"), 0u) << all;
  EXPECT_TRUE(Has(all, "Friendly Name Value: Root\n\n")) << all;
  EXPECT_TRUE(Has(all, "Stream Value: \n\n  0x0000 : 00 01 02")) << all;
  EXPECT_TRUE(Has(all, "\n  0x0010 : 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F \n")) << all;
  EXPECT_FALSE(Has(all, "0x0020"));  // algorithm 2: 32 bytes
  // The algorithm picks how much of the 64-byte stream counts: 0 gives 48 bytes, 2 gives 32 and 4
  // gives all 64.
  NVAR_RESULT r = retrieved("OEM Default Certificate Stream", Certificate(0, "", 0, 0));
  EXPECT_EQ(r.Length, 48);  // algorithm 0: 48 bytes
  r = retrieved("OEM Default Certificate Stream", Certificate(0, "", 0, 4));
  EXPECT_EQ(r.Length, 64);
  // An algorithm past the size table is refused.
  NVAR_SUPPORT_ENTRY stream = row("OEM Default Certificate Stream");
  NVAR_RESULT refused{};
  EXPECT_EQ(handle(&stream, Certificate(0, "", 0, 5), NVAR_MODE_RETRIEVE, &refused), NVAR_BAD_INPUT);
  // A name length of 0 means the whole field; one above it is held to it.
  r = retrieved("OEM Default Certificate Friendly Name", Certificate(0, std::string(32, 'N'), 0, 0));
  EXPECT_EQ(std::string(r.Text), std::string(32, 'N'));
  r = retrieved("OEM Default Certificate Friendly Name", Certificate(0, std::string(32, 'M'), 200, 0));
  EXPECT_EQ(std::string(r.Text), std::string(32, 'M'));
  // The active row reads the flag byte alone and gives the bit shifted down to 1, not the raw
  // 0x02.
  r = retrieved("OEM Default Certificate Active", Certificate(0x02, "", 0, 0));
  EXPECT_EQ(r.Value[0], 1);
  SetVerbose(1);
  NVAR_SUPPORT_ENTRY active = row("OEM Default Certificate Active");
  // One byte short of a full record, which is refused before any part of it is read.
  EXPECT_EQ(handle(&active, std::vector<uint8_t>(98), NVAR_MODE_SHOW), NVAR_NOTHING);
  EXPECT_EQ(printed(), "Unexpected variable data size 98 expected size at least 99\n");
}

TEST_F(NvarTable, AWholeCertificateCannotBeCompared) {
  SetVerbose(1);
  NVAR_SUPPORT_ENTRY r = row("OEM Default Certificate 2");
  // The answer is NVAR_DIFFERENT whatever the text, and the message points to the rows for the
  // single parts, which can be compared.
  EXPECT_EQ(handle(&r, Certificate(0, "", 0, 0), NVAR_MODE_COMPARE_TEXT, const_cast<char*>("x")), NVAR_DIFFERENT);
  std::string text = printed();
  EXPECT_TRUE(Has(text, "\nError 58: \033[31mYou cannot do a compare on a complex structure such as \n       "
                        "\"OEM Default Certificate 2\". \n"))
      << text;
  EXPECT_TRUE(Has(text, "             \"OEM Default Certificate 2 Friendly Name\", and/or \n"));
}

TEST_F(NvarTable, AUuidIsShownAndComparedInItsTextForm) {
  // The first three groups are stored low byte first, so 33 22 11 00 reads as 00112233 and 55 44
  // as 4455. The last eight bytes are printed in stored order.
  std::vector<uint8_t> uuid = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                               0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(shown("Firmware Update OEM ID", uuid), "Value: 00112233-4455-6677-8899-AABBCCDDEEFF\n\n");
  NVAR_SUPPORT_ENTRY r = row("Firmware Update OEM ID");
  // The stored bytes are compared in their text form, and lower-case hex digits are accepted.
  EXPECT_EQ(handle(&r, uuid, NVAR_MODE_COMPARE_TEXT, const_cast<char*>("00112233-4455-6677-8899-aabbccddeeff")),
            NVAR_EQUAL);
  EXPECT_EQ(handle(&r, uuid, NVAR_MODE_COMPARE_TEXT, const_cast<char*>("00112233-4455-6677-8899-AABBCCDDEEF0"), 36),
            NVAR_DIFFERENT);
  EXPECT_TRUE(Has(printed(), "\nExpecting:00112233-4455-6677-8899-AABBCCDDEEF0\n\n\nFW Returned:00112233-"));
  // One digit short, a blank where a hyphen belongs, and a G among the hex digits. A malformed
  // text gives NVAR_NOTHING rather than NVAR_DIFFERENT, so the caller can tell a wrong input from
  // a real mismatch.
  for (const char* bad : {"00112233-4455-6677-8899-AABBCCDDEEF", "00112233 4455-6677-8899-AABBCCDDEEFF",
                          "0011223G-4455-6677-8899-AABBCCDDEEFF"}) {
    EXPECT_EQ(handle(&r, uuid, NVAR_MODE_COMPARE_TEXT, const_cast<char*>(bad)), NVAR_NOTHING) << bad;
    EXPECT_EQ(printed(), std::string("Invalid string format \"") + bad +
                             "\"\nExpected format: xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx\n");
  }
  EXPECT_EQ(handle(&r, uuid, NVAR_MODE_COMPARE_BYTES, uuid.data(), 16), NVAR_EQUAL);
  // Eight bytes are no whole UUID, so the result is a difference and the expected side of the
  // message stays empty.
  EXPECT_EQ(handle(&r, uuid, NVAR_MODE_COMPARE_BYTES, uuid.data(), 8), NVAR_DIFFERENT);
  EXPECT_EQ(printed(), "\nVariable: \"Firmware Update OEM ID\"\nData Mismatch!\n\nExpecting:\nFW Returned:"
                       "00112233-4455-6677-8899-AABBCCDDEEFF\n\n");
  NVAR_RESULT result{};
  // This handler does not serve the retrieve mode.
  EXPECT_EQ(handle(&r, uuid, NVAR_MODE_RETRIEVE, &result), NVAR_NOTHING);
  SetVerbose(1);
  EXPECT_EQ(handle(&r, {1, 2}, NVAR_MODE_SHOW), NVAR_NOTHING);
  EXPECT_EQ(printed(), "Unexpected variable data size 2 expected size at least 16\n");
}

TEST_F(NvarTable, ThePasswordIsNeverShownOrHandedOut) {
  NVAR_SUPPORT_ENTRY r = row("qorbxpassword");
  EXPECT_TRUE(IsSecretNvar(r));
  std::vector<uint8_t> hash(32, 0xC7);
  NVAR_RESULT result{};
  // Showing and retrieving are both refused, and the result stays untouched with length 0.
  EXPECT_EQ(handle(&r, hash, NVAR_MODE_SHOW), NVAR_BAD_INPUT);
  EXPECT_EQ(handle(&r, hash, NVAR_MODE_RETRIEVE, &result), NVAR_BAD_INPUT);
  EXPECT_EQ(result.Length, 0);
  // The display routine refuses the row by itself as well, so calling it without going through the
  // handler does not print the value either.
  EXPECT_EQ(VarDisplayToScreen(&r, hash.data(), 32), NVAR_BAD_INPUT);
  EXPECT_EQ(printed(), "");
  std::vector<uint8_t> other(32, 0xD1);
  // Comparing is the one use left open: it tells equal from different without giving out the
  // stored bytes.
  EXPECT_EQ(handle(&r, hash, NVAR_MODE_COMPARE_BYTES, hash.data(), 32), NVAR_EQUAL);
  EXPECT_EQ(handle(&r, hash, NVAR_MODE_COMPARE_BYTES, other.data(), 32), NVAR_DIFFERENT);
  EXPECT_EQ(handle(&r, hash, NVAR_MODE_COMPARE_BYTES, other.data(), 5), NVAR_DIFFERENT);
  EXPECT_EQ(handle(&r, hash, NVAR_MODE_COMPARE_TEXT, const_cast<char*>("")), NVAR_DIFFERENT);
  std::string text = printed();
  // The three differences are by value, by size and by text. Each message names the variable but
  // leaves out the expected and returned values that other rows print; the equal comparison prints
  // nothing.
  EXPECT_EQ(text, "\nVariable: \"QorBxPassword\"\nData Mismatch!\n\nVariable: \"QorBxPassword\"\nData Size Mismatch!\n"
                  "\nVariable: \"QorBxPassword\"\nData Mismatch!\n");
}

}  // namespace
