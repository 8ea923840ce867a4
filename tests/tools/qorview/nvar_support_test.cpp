// The variable messages and operations against the firmware-kernel model
// of a desktop platform: what is sent, the result map, the reply checks,
// the reports, writes, commits, the value-name lists and the listing.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/models/update_client.h"
#include "tests/tools/qorview/nvar_fixture.h"
#include "tools/common/display.h"
#include "tools/common/dravo_messages.h"
#include "tools/common/safe_func_wrapper.h"

namespace {

using qvtest::leWords;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test starts from a freshly built desktop with the library already started by the fixture.
// Tests change the kernel model's files and limits in place, or replace its client outright
// through answerWith() or script().
class Variables : public qvtest::NvarTest {
 protected:
  // A kernel client that answers every request with the reply given.
  qvtest::ScriptedClient& answerWith(std::vector<uint8_t> reply, uint32_t maxLength = 4108) {
    // The reply is captured by value because the client runs the lambda later, after the argument
    // of answerWith() has gone.
    return script(sim::kFirmwareKernelClientGuid, maxLength,
                  [reply](sim::ClientSession& s, std::span<const uint8_t>) { s.reply(reply); });
  }
  // Puts the firmware into a state in which reads and writes are refused with 369. The value
  // differs from the 0x90000255 used to restore it only in bits 16 and 17.
  void notNormal() { sim::setFwStatus(*machine.pci({0, 0, 0x16, 0}), 1, 0x90030255); }
};

// Builds a read reply: the four header bytes, the claimed length as four little-endian bytes, then
// the data. The claimed length is not checked against the data, so a test can make the two
// disagree, as in 4000 claimed with 10 bytes present.
std::vector<uint8_t> ReadReply(std::vector<uint8_t> header, uint32_t claimed, std::vector<uint8_t> data) {
  std::vector<uint8_t> r = header;
  sim::putLe(r, claimed, 4);
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

// A record occupies 12 bytes, an eight-byte header followed by four bytes of value. Its place
// follows from its id, the first header byte: id 28 lies at 28 * 12 = 336. The library asks for
// the whole record, yet the result holds the value alone.
TEST_F(Variables, ARulesRecordIsReadWithItsHeader) {
  NVAR_RESULT r{};
  EXPECT_EQ(retrieve("OEMSkuRule", &r), 0);
  // This refers to the newest entry of the model's log, so it is used up before the next
  // retrieve() adds another.
  const sim::KernelFileRead& read = kernel().fileReads.back();
  EXPECT_EQ(read.path, "/home/policy/cfgmgr/cfg_rules");
  EXPECT_EQ(read.offset, 336u);
  EXPECT_EQ(read.length, 12u);
  EXPECT_EQ(read.flag, 0);
  EXPECT_EQ(r.Kind, NVAR_KIND_BYTES);
  EXPECT_EQ(std::vector<uint8_t>(r.Value, r.Value + 4), (std::vector<uint8_t>{0x15, 0x10, 0x34, 0x80}));

  // A record of another id: the handler does not run, the read succeeds.
  file("/home/policy/cfgmgr/cfg_rules").data[336] = 33;
  // retrieve() clears the result before the call, so the zeros below show that no handler filled
  // it in.
  EXPECT_EQ(retrieve("OEMSkuRule", &r), 0);
  EXPECT_EQ(r.Kind, 0);
  EXPECT_EQ(r.Value[0], 0);
  // A record shorter than the row cannot be decoded.
  file("/home/policy/cfgmgr/cfg_rules").data[336] = 28;
  // Byte 343 is 336 + 7, the length byte in the record's header. The id is put back to 28 first,
  // so that the length is the one thing wrong with the record.
  file("/home/policy/cfgmgr/cfg_rules").data[343] = 2;
  SetVerbose(1);
  EXPECT_EQ(retrieve("OEMSkuRule", &r), kStatusNvarUnreadable);
  EXPECT_TRUE(Has(printed(), "Unexpected variable data size 2 expected size at least 4\n"));
}

// Flag 1 asks the firmware for a hash, so 32 bytes are requested. The flag comes from the row and
// not from the file: PkiDns has no file here, and its request still carries flag 1.
TEST_F(Variables, AHashedRowAsksForItsHashWhateverItsSize) {
  NVAR_RESULT r{};
  EXPECT_EQ(retrieve("EDP_PORT_CFG", &r), 0);
  const sim::KernelFileRead& read = kernel().fileReads.back();
  EXPECT_EQ(read.path, "/home/sarnel/hdcp_ports");
  EXPECT_EQ(read.length, 32u);
  EXPECT_EQ(read.flag, 1);
  EXPECT_EQ(r.Length, 32);
  EXPECT_EQ(r.Text[0], 0x06);
  EXPECT_EQ(retrieve("PkiDns", &r), kStatusNvarNoFile);
  EXPECT_EQ(kernel().fileReads.back().flag, 1);
}

// The refusal has to come before any message is sent, which the unchanged count of reads proves. A
// comparison is let through, but it must leave no byte of the hash in the output.
TEST_F(Variables, ThePasswordIsNotReadForShowingOrHandingOut) {
  NVAR_RESULT r{};
  size_t reads = kernel().fileReads.size();
  EXPECT_EQ(retrieve("QorBxPassword", &r, 1), kStatusNvarNotDisplayable);
  EXPECT_EQ(RetrieveNvarValue("QorBxPassword", &r, NVAR_MODE_SHOW, 0), kStatusNvarNotDisplayable);
  uint8_t raw[32] = {};
  EXPECT_EQ(RetrieveNvarValueSize("QorBxPassword", raw, 32), kStatusNvarNotDisplayable);
  EXPECT_EQ(kernel().fileReads.size(), reads);
  // The caller's buffer must still be all zero after the refusal.
  EXPECT_EQ(std::count(raw, raw + 32, 0), 32);
  // A comparison reads it and says only whether it matched.
  const uint8_t wrong[32] = {1};
  EXPECT_EQ(CompareNvarValue("QorBxPassword", "", wrong, 32, 0, 0), kStatusNvarCompareFailed);
  EXPECT_EQ(kernel().fileReads.back().flag, 1);
  // The hash is copied out of the model, and the comparison takes these 32 bytes as they are,
  // without hashing them again.
  std::vector<uint8_t> hash = file("/home/policy/pwdmgr/segreto").data;
  EXPECT_EQ(CompareNvarValue("QorBxPassword", "", hash.data(), 32, 0, 0), 0);
  std::string text = printed();
  // Two hex digits, a space and the terminator fill the four bytes. This is how the first byte of
  // a hex dump would look in the output.
  char firstByte[4];
  std::snprintf(firstByte, sizeof firstByte, "%02X ", hash[0]);
  EXPECT_FALSE(Has(text, firstByte)) << text;
  EXPECT_FALSE(Has(text, "0x0000 :")) << text;
}

// Reads map results 2, 3, 5, 7, 11 and 22 to 506 plus the result, so 5 gives 511; 9 falls to 529.
// Writes do the same, except that 22 also becomes 529. The attribute query keeps its own status
// for 2, 3 and 7 and returns 41 for the rest of the table.
TEST_F(Variables, FirmwareResultsMapToStatusesByMessage) {
  struct Case {
    uint8_t result;
    int read, write, attribute;
  } cases[] = {
      {2, 508, 508, 508}, {3, 509, 509, 509}, {5, 511, 511, 41}, {7, 513, 513, 513},
      {11, 517, 517, 41}, {22, 528, 529, 41}, {9, 529, 529, 41},
  };
  NVAR_SUPPORT_ENTRY kmid = row("Key Manifest ID");
  const uint8_t value[2] = {0x14, 0};
  for (const Case& c : cases) {
    sim::KernelFile& f = file("/home/secureboot/kmid");
    // One result is set at a time and cleared before the next step. ModifyNvarValue also queries
    // this file's attributes, so a leftover attribute result could be mistaken for a failure of
    // the write.
    f.result = c.result;
    NVAR_RESULT r{};
    EXPECT_EQ(retrieve("Key Manifest ID", &r), c.read) << int(c.result);
    f.result = 0;
    f.writeResult = c.result;
    EXPECT_EQ(ModifyNvarValue("Key Manifest ID", value, 2), c.write) << int(c.result);
    f.writeResult = 0;
    f.attributeResult = c.result;
    uint8_t reply[9] = {};
    EXPECT_EQ(GetNvarAttribute(&kmid, reply, sizeof reply), c.attribute) << int(c.result);
    f.attributeResult = 0;
  }
}

// A valid reply repeats the group byte 0x0A and the command with bit 7 set, so a read, command 2,
// is answered by 0x82. A mismatch in either byte, or fewer than four bytes, gives the general
// error even when the rest looks like good data.
TEST_F(Variables, AReplyThatDoesNotAnswerTheRequestIsAGeneralError) {
  const std::vector<uint8_t> notAnswers[] = {
      ReadReply({0x0A, 0x02, 0, 0}, 2, {0x14, 0}),  // no reply bit
      ReadReply({0x0B, 0x82, 0, 0}, 2, {0x14, 0}),  // another group
      ReadReply({0x0A, 0x83, 0, 0}, 2, {0x14, 0}),  // another command
      {0x0A, 0x82},                                 // shorter than a header
  };
  for (const std::vector<uint8_t>& reply : notAnswers) {
    answerWith(reply);
    NVAR_RESULT r{};
    EXPECT_EQ(retrieve("Key Manifest ID", &r), kStatusNvarGeneral);
  }
  // A write answered as a read.
  qvtest::ScriptedClient& client = script(sim::kFirmwareKernelClientGuid, 4108, [](sim::ClientSession& s, std::span<const uint8_t> q) {
    // The attribute query that comes before the write gets a proper answer, with a size of 2.
    // Without it the write would not be reached, and the test would fail on the wrong message.
    if (q[1] == 1) return s.reply({0x0A, 0x81, 0, 0, 2, 0, 0, 0, 0});
    s.reply({0x0A, 0x82, 0, 0});
  });
  // Starting from -1 shows that the call itself stores the status, and does not just return it.
  int status = -1;
  NVAR_SUPPORT_ENTRY kmid = row("Key Manifest ID");
  const uint8_t value[2] = {1, 2};
  EXPECT_EQ(SetNvarValue(&kmid, 0, value, 2, &status), kStatusNvarGeneral);
  EXPECT_EQ(status, kStatusNvarGeneral);
  // Two requests are the attribute query and the write; the bad answer is not followed by a retry.
  EXPECT_EQ(client.requests.size(), 2u);
}

// The length handed back is the smallest of what the reply claims, what arrived and what the
// caller's buffer can hold. Trusting the claim would let callers read past the data.
TEST_F(Variables, TheValueLengthIsBoundedByWhatArrived) {
  answerWith(ReadReply({0x0A, 0x82, 0, 0}, 4000, std::vector<uint8_t>(10, 0x77)));
  NVAR_SUPPORT_ENTRY r = row("MCTP Device Ports");
  uint8_t reply[512] = {};
  uint32_t length = 0;
  int status = -1;
  EXPECT_EQ(GetNvarValue(&r, 0, reply, sizeof reply, &length, &status, 0), 0);
  // The reply claims 4000 bytes but 10 follow the eight bytes of header and length, so 10 is
  // reported.
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(status, 0);
  answerWith(ReadReply({0x0A, 0x82, 0, 0}, 600, std::vector<uint8_t>(600, 0x55)));
  EXPECT_EQ(GetNvarValue(&r, 0, reply, sizeof reply, &length, &status, 0), 0);
  EXPECT_EQ(length, 504u);  // what a 512-byte reply holds
  uint8_t raw[504] = {};
  // 504 is 512 - 8, the largest value a reply buffer can carry. That size is accepted, and one
  // byte more is refused with 3.
  EXPECT_EQ(RetrieveNvarValueSize("MCTP Device Ports", raw, 504), 0);
  EXPECT_EQ(raw[503], 0x55);
  EXPECT_EQ(RetrieveNvarValueSize("MCTP Device Ports", raw, 505), 3);
  // A record header alone leaves no value.
  answerWith(ReadReply({0x0A, 0x82, 0, 0}, 12, {28, 0, 0, 0, 0, 0, 0, 4}));
  // Twelve bytes are claimed and eight arrive, all of them record header. Taking the header off
  // leaves zero and must not wrap below it.
  NVAR_SUPPORT_ENTRY record = row("OEMSkuRule");
  EXPECT_EQ(GetNvarValue(&record, 0, reply, sizeof reply, &length, &status, 0), 0);
  EXPECT_EQ(length, 0u);
}

// The reply buffer must hold at least 512 bytes and the row must not be null. After that come the
// firmware state and then the client, each with a status of its own. The last argument decides
// whether a refusal is printed.
TEST_F(Variables, AReadNeedsItsArgumentsTheFirmwareAndTheClient) {
  NVAR_SUPPORT_ENTRY r = row("Key Manifest ID");
  uint8_t reply[512] = {};
  uint32_t length = 0;
  int status = 0;
  EXPECT_EQ(GetNvarValue(&r, 0, reply, 511, &length, &status, 1), 3);
  EXPECT_EQ(printed(), "\033[31m\nError 25: \033[31mOS failed to allocate memory\n");
  EXPECT_EQ(GetNvarValue(&r, 0, reply, 511, &length, &status, 0), 3);
  EXPECT_EQ(GetNvarValue(nullptr, 0, reply, 512, &length, &status, 0), 3);
  // printed() hands over the output since its last call, so an empty string means that both silent
  // calls wrote nothing.
  EXPECT_EQ(printed(), "");
  notNormal();
  EXPECT_EQ(GetNvarValue(&r, 0, reply, 512, &length, &status, 1), 369);
  EXPECT_EQ(printed(), "The QOR is not in a functional state.  Cannot execute QOR Reboot. \n");
  // The normal state is restored first; otherwise the read would stop at 369 and the missing
  // client would not be noticed.
  sim::setFwStatus(*machine.pci({0, 0, 0x16, 0}), 1, 0x90000255);
  sim::modNoKernelClient(machine);
  EXPECT_EQ(GetNvarValue(&r, 0, reply, 512, &length, &status, 1), kStatusNvarCommunication);
  // A missing client is told by the status alone, even though a report was asked for.
  EXPECT_EQ(printed(), "");
}

// A failed exchange prints its error even with the report argument at 0. Reads use error 83 and
// attribute queries error 397, so the output tells which of the two messages failed.
TEST_F(Variables, AFailedExchangeIsReportedAndItsStatusReturned) {
  script(sim::kFirmwareKernelClientGuid, 4108, nullptr);  // never answers
  NVAR_SUPPORT_ENTRY r = row("Key Manifest ID");
  uint8_t reply[512] = {};
  uint32_t length = 0;
  int status = 0;
  EXPECT_EQ(GetNvarValue(&r, 0, reply, 512, &length, &status, 0), 31);
  EXPECT_EQ(printed(), "\033[31m\nError 83: \033[31mCommunication error between application and Korva(R) QOR module (VYX client)\n");
  uint8_t attribute[9] = {};
  EXPECT_EQ(GetNvarAttribute(&r, attribute, sizeof attribute), 31);
  EXPECT_TRUE(Has(printed(), "\nError 397: "));
  // Here the exchange completes but brings back nothing, which must count as a failure as well.
  machine.hostInterface().faults.emptyRead = true;
  EXPECT_NE(GetNvarAttribute(&r, attribute, sizeof attribute), 0);
  EXPECT_TRUE(Has(printed(), "\nError 397: "));
  machine.hostInterface().faults.emptyRead = false;
  // Two bytes are shorter than the reply header. The attribute query has its own status for this,
  // unlike a read, which returns the general error.
  answerWith({0x0A, 0x81});
  EXPECT_EQ(GetNvarAttribute(&r, attribute, sizeof attribute), kStatusNvarAttributeCommunication);
}

// The size check comes before sending, so the model's logs must stay empty. The caller still gets
// both the printed error and kStatusNvarMessageTooLong.
TEST_F(Variables, NoMessageIsSentThatTheClientCannotTake) {
  NVAR_SUPPORT_ENTRY r = row("Key Manifest ID");
  uint8_t reply[512] = {};
  uint32_t length = 0;
  int status = 0;
  kernel().state.maxMessageLength = 64;  // below the 77-byte read and the 69-byte attribute query
  EXPECT_EQ(GetNvarValue(&r, 0, reply, sizeof reply, &length, &status, 0), kStatusNvarMessageTooLong);
  EXPECT_TRUE(Has(printed(), "\nError 83: "));
  uint8_t attribute[9] = {};
  EXPECT_EQ(GetNvarAttribute(&r, attribute, sizeof attribute), kStatusNvarMessageTooLong);
  EXPECT_TRUE(Has(printed(), "\nError 397: "));
  EXPECT_TRUE(kernel().fileReads.empty());
  EXPECT_TRUE(kernel().attributeQueries.empty());
  // Three bytes are too few even for a commit, the shortest message used here.
  kernel().state.maxMessageLength = 3;
  int committed = 0;
  EXPECT_EQ(CommitNvarValues(&committed), kStatusNvarMessageTooLong);
  EXPECT_EQ(kernel().commits, 0u);
}

// The client sends 200 bytes while the caller keeps nine. The query has to take in the long reply
// and copy just the first nine bytes, without an overrun or an error.
TEST_F(Variables, AnAttributeReplyIsReceivedWhole) {
  // A reply longer than the nine bytes the query keeps.
  std::vector<uint8_t> reply = {0x0A, 0x81, 0, 0};
  sim::putLe(reply, 40, 4);
  reply.resize(200, 0xEE);
  answerWith(reply);
  NVAR_SUPPORT_ENTRY r = row("Host Name");
  DRAVO_FILE_ATTRIBUTE_REPLY attribute{};
  EXPECT_EQ(GetNvarAttribute(&r, reinterpret_cast<uint8_t*>(&attribute), sizeof attribute), 0);
  EXPECT_EQ(attribute.Size, 40u);
  // The ninth byte comes straight from the filler, which shows that the copy runs to the end of
  // the structure and that the size was read from bytes 4 to 7.
  EXPECT_EQ(attribute.Unused, 0xEE);
  EXPECT_EQ(printed(), "");
}

// With report 0 a refusal is told by the status alone. With report 1 the message uses the row's
// own name, so asking for "Rcfg" prints "RCFG/ZTC"; an unknown name is printed as the caller gave
// it.
TEST_F(Variables, RetrieveReportsOnlyWhenAsked) {
  NVAR_RESULT r{};
  EXPECT_EQ(retrieve("RCFG/ZTC", &r, 0), kStatusNvarNotDisplayable);
  EXPECT_EQ(printed(), "");
  EXPECT_EQ(retrieve("Rcfg", &r, 1), kStatusNvarNotDisplayable);
  EXPECT_EQ(printed(), "\033[31m\nError 551: \033[31mVariable \"RCFG/ZTC\" found, but unable to display by design.\n\n");
  EXPECT_EQ(retrieve("Nothing Of The Sort", &r, 1), kStatusNvarUnreadable);
  EXPECT_EQ(printed(), "\033[31m\nError 57: \033[31mFailed getting variable \"Nothing Of The Sort\",\nPlease make sure you "
                       "are running on appropriate SKU\n\n\n");
  SetVerbose(1);
  EXPECT_EQ(retrieve("Korva(R) BRAVIK Supported", &r, 1), 0);
  EXPECT_EQ(printed(), "\nRetrieving Variable \"Korva(R) BRAVIK Supported\" \n");
  EXPECT_EQ(r.Value[0], 1);
  EXPECT_EQ(RetrieveNvarValue(nullptr, &r, NVAR_MODE_RETRIEVE, 1), 3);
}

// The whole text is compared, so the order of the lines and the blank lines between them count
// too. Error 10 and error 57 both appear, from two stages of the same failed read, while the
// caller gets kStatusNvarEmpty.
TEST_F(Variables, TheRawReadOfAnUnknownNameSaysWhatFailedOnEveryLine) {
  SetVerbose(1);
  uint8_t buffer[2] = {};
  EXPECT_EQ(RetrieveNvarValueSize("Nope", buffer, 2), kStatusNvarEmpty);
  EXPECT_EQ(printed(),
            "\nRetrieving Variable \"Nope\" \n"
            "Invalid variable name Nope!\n"
            "\033[31m\nError 10: \033[31mFailed getting variable \"Nope\",\nPlease make sure you are running on appropriate SKU\n\n\n"
            "\nVariable: \"Nope\" not found\n"
            "\nError 252: File size is zero\n"
            "\033[31m\nError 57: \033[31mFailed getting variable \"Nope\",\nPlease make sure you are running on appropriate SKU\n\n\n");
}

// Unlike retrieve(), the raw read does not decode anything. For a record it copies from the header
// on: the id 43 at byte 0, the length 4 at byte 7 and the value from byte 8.
TEST_F(Variables, TheRawReadCopiesTheFirstBytes) {
  uint8_t two[2] = {};
  EXPECT_EQ(RetrieveNvarValueSize("Protect BIOS Environment Enabled", two, 2), 0);
  EXPECT_EQ(two[0], 0x0A);
  uint8_t record[12] = {};
  EXPECT_EQ(RetrieveNvarValueSize("OEM Tag", record, 12), 0);  // from the record header on
  EXPECT_EQ(record[0], 43);
  EXPECT_EQ(record[7], 4);
  EXPECT_EQ(record[8], 0x78);
  // The file still exists but has no content, which is reported as empty and not as a missing
  // file.
  file("/home/secureboot/kmid").data.clear();
  EXPECT_EQ(RetrieveNvarValueSize("Key Manifest ID", two, 2), kStatusNvarEmpty);
  // A failure that still carries data is error 10.
  answerWith(ReadReply({0x0A, 0x82, 0, 5}, 2, {1, 2}));
  // The fourth header byte holds the firmware's result, 5 here. The two data bytes that come with
  // it must not turn the failure into a success.
  EXPECT_EQ(RetrieveNvarValueSize("Key Manifest ID", two, 2), kStatusNvarNotFound);
  EXPECT_TRUE(Has(printed(), "\nError 57: "));
}

// No single file holds this value. It is put together from the boot policy restrictions, the
// enforcement policy and the boot type, so each step below changes the model's files and shows the
// name again. The result structure is not looked at, as the answer is printed.
TEST_F(Variables, TheBootProfileComesFromThreeVariables) {
  NVAR_RESULT unused{};
  EXPECT_EQ(RetrieveNvarValue("Castine Profile Configuration", &unused, NVAR_MODE_SHOW, 0), 0);
  EXPECT_EQ(printed(), "Value: VME\n\n");
  file("/home/secureboot/bootpolres").data = {0x09, 0};  // force ACM, protect BIOS environment
  file("/home/secureboot/enfpolicy").data = {0x03, 0};
  EXPECT_EQ(RetrieveNvarValue("Castine Profile Configuration", &unused, NVAR_MODE_SHOW, 0), 0);
  EXPECT_EQ(printed(), "Value: FVME\n\n");
  file("/home/secureboot/bootpoltype").data = {0x02, 0};  // verified boot only
  EXPECT_EQ(RetrieveNvarValue("Castine Profile Configuration", &unused, NVAR_MODE_SHOW, 0), 0);
  EXPECT_EQ(printed(), "Value: FVE\n\n");
  // Type 1 with the other two files unchanged matches none of the named profiles, so the fallback
  // name is shown.
  file("/home/secureboot/bootpoltype").data = {0x01, 0};
  EXPECT_EQ(RetrieveNvarValue("Castine Profile Configuration", &unused, NVAR_MODE_SHOW, 0), 0);
  EXPECT_EQ(printed(), "Value: No_FVME\n\n");
  // If one of the three files is gone, the whole profile is unreadable; no name is worked out from
  // the other two.
  kernel().state.files.erase("/home/secureboot/enfpolicy");
  EXPECT_EQ(RetrieveNvarValue("Castine Profile Configuration", &unused, NVAR_MODE_SHOW, 0), kStatusNvarUnreadable);
  EXPECT_TRUE(Has(printed(), "\033[31m\nError 10: \033[31mFailed getting variable \"Castine Profile Configuration\""));
}

// A record is written with the header built for it, at an offset taken from its id: 43 * 12 = 516.
// A plain file has no header, so its length is settled by asking the firmware for the file's size.
TEST_F(Variables, AWriteCarriesARecordHeaderOrTheFilesSize) {
  const uint8_t tag[4] = {0xDE, 0xC0, 0xAD, 0x0B};
  EXPECT_EQ(ModifyNvarValue("OEM_TAG", tag, 4), 0);
  const sim::KernelFileWrite& record = kernel().fileWrites.back();
  EXPECT_EQ(record.path, "/home/policy/cfgmgr/cfg_rules");
  EXPECT_EQ(record.offset, 516u);
  EXPECT_EQ(record.flag, 0);
  // The header is the id, six zero bytes and the value's length, 4. The value follows in the order
  // the caller gave it.
  EXPECT_EQ(record.data, (std::vector<uint8_t>{43, 0, 0, 0, 0, 0, 0, 4, 0xDE, 0xC0, 0xAD, 0x0B}));
  NVAR_RESULT r{};
  EXPECT_EQ(retrieve("OEM Tag", &r), 0);
  EXPECT_EQ(r.Value[3], 0x0B);

  // A plain file takes the size the firmware holds, zero-padded.
  const uint8_t one[1] = {0x18};
  // One byte is passed and the firmware reports a size of two, so 0x18 is sent as 0x18 0x00.
  EXPECT_EQ(ModifyNvarValue("Key Manifest ID", one, 1), 0);
  EXPECT_EQ(kernel().attributeQueries.back(), "/home/secureboot/kmid");
  EXPECT_EQ(kernel().fileWrites.back().flag, 1);
  EXPECT_EQ(kernel().fileWrites.back().data, (std::vector<uint8_t>{0x18, 0x00}));
  // ... or the caller's length when it holds none, and for text and encrypted rows.
  file("/home/secureboot/kmid").attributeSize = 0;
  EXPECT_EQ(ModifyNvarValue("Key Manifest ID", one, 1), 0);
  EXPECT_EQ(kernel().fileWrites.back().data.size(), 1u);
  const uint8_t name[5] = {'h', 'o', 's', 't', '2'};
  EXPECT_EQ(ModifyNvarValue("HostName", name, 5), 0);
  EXPECT_EQ(kernel().fileWrites.back().data.size(), 5u);
  std::vector<uint8_t> pins(20, 0);
  EXPECT_EQ(ModifyNvarValue("GpioNvar", pins.data(), 20), 0);
  EXPECT_EQ(kernel().fileWrites.back().data.size(), 20u);
}

// The caller's flag is combined with the row's by OR. The whole-file row has bit 0 set on a write,
// so 0x80 becomes 0x81; a record has no such bit and keeps 0x80.
TEST_F(Variables, TheCallersFlagJoinsTheRowsOwn) {
  NVAR_SUPPORT_ENTRY kmid = row("Key Manifest ID");
  uint8_t reply[512] = {};
  uint32_t length = 0;
  int status = 0;
  EXPECT_EQ(GetNvarValue(&kmid, 0x04, reply, sizeof reply, &length, &status, 0), 0);
  EXPECT_EQ(kernel().fileReads.back().flag, 0x04);
  EXPECT_EQ(length, 2u);
  const uint8_t value[2] = {0x18, 0};
  EXPECT_EQ(SetNvarValue(&kmid, 0x80, value, 2, &status), 0);
  EXPECT_EQ(kernel().fileWrites.back().flag, 0x81);  // bit 0: a whole file
  NVAR_SUPPORT_ENTRY tag = row("OEM Tag");
  EXPECT_EQ(SetNvarValue(&tag, 0x80, value, 2, &status), 0);
  EXPECT_EQ(kernel().fileWrites.back().flag, 0x80);
}

// Looking a row up accepts its other name too, so "IdleTO" finds the idle timeout, but a mere
// beginning such as "Idle" does not match.
TEST_F(Variables, PreAndPostProcessingCheckTheirArguments) {
  SetVerbose(1);
  NVAR_SUPPORT_ENTRY copy{};
  EXPECT_EQ(NvarRetrievePreProcess("IdleTO", &copy), 0);
  EXPECT_STREQ(copy.Name, "Korva(R) ORVIX Idle Timeout");
  NVAR_SUPPORT_ENTRY none{};
  EXPECT_EQ(NvarRetrievePreProcess("Idle", &none), 2);
  EXPECT_EQ(printed(), "Invalid variable name Idle!\n");
  EXPECT_EQ(NvarRetrievePreProcess(nullptr, &none), 3);
  uint8_t reply[512] = {};
  EXPECT_EQ(NvarRetrievePostProcess(&copy, reply, 2, 5, nullptr, 0), NVAR_BAD_INPUT);
  EXPECT_EQ(NvarRetrievePostProcess(nullptr, reply, 2, 0, nullptr, 0), NVAR_BAD_INPUT);
  // This is the test's own copy of the row, so clearing the handler leaves the library's table as
  // it was for other tests.
  copy.Handler = nullptr;
  EXPECT_EQ(NvarRetrievePostProcess(&copy, reply, 2, 0, nullptr, 0), NVAR_BAD_INPUT);
}

// Both notices are information for the user and leave the status at 0: the write is still carried
// out.
TEST_F(Variables, AWriteTellsOfWriteOnceAndReservedBits) {
  kernel().state.files["/home/policy/vyx/sysintid1"] = {std::vector<uint8_t>(32, 0), 0, true};
  const uint8_t id[8] = {'Q', 'S', 'I', 'M', '0', '0', '0', '1'};
  EXPECT_EQ(ModifyNvarValue("ODM_ID", id, 8), 0);
  EXPECT_TRUE(Has(printed(), "\n\"ODM ID used by Korva(R) Services\" NVAR's value can only be programmed into FW once, "
                             "following write attempts will not be effective.\n"));
  // These are the bytes the first test reads from the record, except for the last, which is 0x00
  // in place of 0x80.
  const uint8_t rule[4] = {0x15, 0x10, 0x34, 0x00};
  EXPECT_EQ(ModifyNvarValue("OEMSkuRule", rule, 4), 0);
  EXPECT_EQ(printed(), "\nSome of the bits in \"OEMSkuRule\" are reserved. VAZ will update configurable bits only.\n");
}

// Each refusal has to happen before the write goes out, so the log of writes is still empty at the
// end. The limits are 1 to 512 bytes for a value and 255 for a record, whose length must fit in
// one byte.
TEST_F(Variables, AWriteIsRefusedBeforeItIsSent) {
  const uint8_t data[600] = {};
  EXPECT_EQ(ModifyNvarValue("Host Name", data, 513), 3);
  EXPECT_EQ(ModifyNvarValue("Host Name", data, 0), 3);
  EXPECT_EQ(ModifyNvarValue("OEM Tag", data, 300), 3);  // more than a record's length byte holds
  EXPECT_EQ(ModifyNvarValue("No Such", data, 4), kStatusNvarNotFound);
  EXPECT_TRUE(Has(printed(), "\nError 10: "));
  kernel().state.maxMessageLength = 100;
  // Forty bytes of value would fit in 100; the message is too long because its own fields are
  // counted as well.
  EXPECT_EQ(ModifyNvarValue("Host Name", data, 40), kStatusNvarMessageTooLong);
  // The usual limit comes back first, so that the next refusal is due to the firmware state and
  // not to the length.
  kernel().state.maxMessageLength = 4108;
  notNormal();
  EXPECT_EQ(ModifyNvarValue("Host Name", data, 4), 369);
  EXPECT_EQ(printed(), "The QOR is not in a functional state.  Cannot update CVAR. \n");
  int status = 0;
  NVAR_SUPPORT_ENTRY r = row("Host Name");
  // The lower-level call makes the same checks itself and does not rely on ModifyNvarValue having
  // made them.
  EXPECT_EQ(SetNvarValue(&r, 0, data, 4, &status), 369);
  EXPECT_EQ(SetNvarValue(&r, 0, data, 0, &status), 3);
  EXPECT_TRUE(kernel().fileWrites.empty());
}

// A commit with nothing to commit is a success with a warning, and the count stays 0. The count
// tells the caller whether the firmware really committed something.
TEST_F(Variables, ACommitReportsWhatTheFirmwareDid) {
  int committed = 0;
  EXPECT_EQ(CommitNvarValues(&committed), 0);  // nothing written yet
  EXPECT_EQ(committed, 0);
  EXPECT_EQ(printed(), "\033[33m\nWarning 514: \033[33mCannot access the CVAR file; No CVAR files to commit.\n");
  const uint8_t one[1] = {1};
  ASSERT_EQ(ModifyNvarValue("Korva(R) BRAVIK Supported", one, 1), 0);
  EXPECT_EQ(CommitNvarValues(&committed), 0);
  EXPECT_EQ(committed, 1);
  // The commit that found nothing was sent as well, so the model has counted two.
  EXPECT_EQ(kernel().commits, 2u);
  struct Case {
    uint8_t result;
    int status;
  } cases[] = {{0, 0}, {10, kStatusNvarCommitRefused}, {3, kStatusNvarGeneral}};
  for (const Case& c : cases) {
    kernel().state.commitResult = c.result;
    committed = 0;
    EXPECT_EQ(CommitNvarValues(&committed), c.status) << int(c.result);
    // This holds for result 0 too: no write has followed the last commit, so success comes with a
    // count of 0.
    EXPECT_EQ(committed, 0);
  }
  answerWith({0x0A, 0x04, 0, 1});  // no reply bit
  EXPECT_EQ(CommitNvarValues(&committed), kStatusNvarGeneral);
  sim::modNoKernelClient(machine);
  // The output of the earlier commits is taken and dropped here, so that the error checked below
  // can come from the last call alone.
  out.text();
  EXPECT_NE(CommitNvarValues(&committed), 0);
  EXPECT_TRUE(Has(printed(), "\nError 83: "));
}

// The fifth argument chooses between raw bytes and a value name. The sixth decides how a mismatch
// is printed, as warning 344 when it is 1 and as error 344 when it is 0; the status is the same in
// both cases.
TEST_F(Variables, ACompareReadsAndReportsItsVerdict) {
  SetVerbose(1);
  const uint8_t five[1] = {5};
  // The file holds two bytes and one is passed, so the comparison covers the caller's length.
  EXPECT_EQ(CompareNvarValue("Key Manifest ID", "", five, 1, 0, 0), 0);
  EXPECT_TRUE(Has(printed(), "Checking variable \"Key Manifest ID\" passed\n\n"));
  const uint8_t six[1] = {6};
  EXPECT_EQ(CompareNvarValue("Key Manifest ID", "", six, 1, 0, 1), kStatusNvarCompareFailed);
  EXPECT_TRUE(Has(printed(), "\033[33m\nWarning 344: \033[33mChecking variable \"Key Manifest ID\" failed.\033[33m\n"));
  EXPECT_EQ(CompareNvarValue("BravikEnable", "", "enabled", 0, 1, 0), 0);
  EXPECT_EQ(CompareNvarValue("BravikEnable", "", "Disabled", 0, 1, 0), kStatusNvarCompareFailed);
  EXPECT_TRUE(Has(printed(), "\nError 344: "));
  // A value that cannot be read is not a mismatch: the status says unreadable, and both the
  // firmware's reason and the general failure are printed.
  kernel().state.files.erase("/home/secureboot/kmid");
  EXPECT_EQ(CompareNvarValue("Key Manifest ID", "", five, 1, 0, 0), kStatusNvarUnreadable);
  std::string text = printed();
  EXPECT_TRUE(Has(text, "\nError 509: Cannot find the NVAR file; the system maybe in EOM.\n")) << text;
  EXPECT_TRUE(Has(text, "\nError 57: "));
  // The second argument may be an empty string but not null.
  EXPECT_EQ(CompareNvarValue("Key Manifest ID", nullptr, five, 1, 0, 0), 3);
}

// The list is one allocated block of equal slots, each as wide as the size passed in, and the
// caller frees it. Rows without value names get a single slot that describes the expected format,
// while the separate buffer receives an example of it.
TEST_F(Variables, ValueNamesAndFormatHintsOfARow) {
  struct Case {
    const char* row;
    uint32_t count;
    const char* firstSlot;
    const char* first;
  } cases[] = {
      {"Firmware KVM Screen Blanking", 4, "No", "No"},
      {"Host Name", 1, "String", "Any"},
      {"PkiDns", 1, "32 hex pairs with space between pairs", "00 11 22 33"},
      {"GPIO", 1, "Hex", "00 11 22 33"},
      {"Firmware Update OEM ID", 1, "Hex", "00000000-0000-0000-0000-000000000000"},
      {"OEM Tag", 1, "Hex", "0x0"},
  };
  for (const Case& c : cases) {
    NVAR_SUPPORT_ENTRY r = row(c.row);
    char* list = nullptr;
    uint32_t count = 99;
    char first[128] = {};
    EXPECT_EQ(RetrieveStringListForNvar(&r, &list, &count, sizeof first, first), 0) << c.row;
    EXPECT_EQ(count, c.count) << c.row;
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list, c.firstSlot) << c.row;
    // A position of 0 means that the text starts with the expected part, so longer examples pass
    // as well.
    EXPECT_EQ(std::string(first).find(c.first), 0u) << c.row << ": " << first;
    if (c.count == 4) {
      // With 128 bytes to a slot, the fourth entry starts at byte 384.
      EXPECT_STREQ(list + 3 * sizeof first, "01");
    }
    std::free(list);
  }
  NVAR_SUPPORT_ENTRY r = row("OEM Tag");
  char* list = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(RetrieveStringListForNvar(&r, &list, &count, 0, nullptr), 3);
}

// The entries are picked out of the printed text, so the test covers what the user sees and not
// the order of the table.
TEST_F(Variables, TheListingIsSortedAndLeavesOutHiddenRows) {
  DisplaySupportedNvars(0);
  std::string text = printed();
  EXPECT_EQ(text.find("\nSupported Variables:\n====================\n\n"), 0u) << text;
  std::vector<std::string> entries;
  // An entry starts with a newline, a space and a quote. With the newline at 50 and the line's end
  // at 70, the 18 characters from 52 to 69 are kept, beginning at the quote.
  for (size_t at = text.find("\n \""); at != std::string::npos; at = text.find("\n \"", at + 1))
    entries.push_back(text.substr(at + 2, text.find('\n', at + 1) - at - 2));
  EXPECT_EQ(entries.size(), 91u);  // 103 rows, 12 of them hidden
  // Neighbours are compared with the library's own Compare, since the order of std::string could
  // differ from it. Equal neighbours are allowed.
  for (size_t i = 1; i < entries.size(); ++i) EXPECT_LE(Compare(entries[i - 1].c_str(), entries[i].c_str()), 0) << entries[i];
  EXPECT_TRUE(Has(text, "\n \"Host Name\" (same as \"HostName\") \n"));
  EXPECT_FALSE(Has(text, "QorManufacturingModeDone"));
  EXPECT_TRUE(Has(text, "1.5MB QOR FW on the target system.\n"));
  // The argument 1 selects another listing, which still has to leave out some rows.
  DisplaySupportedNvars(1);
  text = printed();
  EXPECT_TRUE(Has(text, "\"OEMSkuRule\""));
  EXPECT_FALSE(Has(text, "Korva(R) QOR Region Flash Protection Override"));
}

}  // namespace
