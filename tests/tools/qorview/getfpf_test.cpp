// The fuse reads: the file-read request each sends, the value each takes
// from the reply, and the firmware's results.
#include "tools/qorview/getfpf.h"

#include <cstring>

#include "sim/scenarios/platform_parts.h"
#include "tests/tools/qorview/platform_fixture.h"
#include "tools/common/display.h"

namespace {

// The same text appears whether the connection is refused or the request is too large for the
// client; only the returned status tells the two apart.
constexpr const char* kError84 =
    "\033[31m\nError 84: \033[31mCommunication error between application and Korva(R) QOR module (FPF client)\n";

class Fuses : public qvtest::PlatformTest {
 protected:
  // The kernel client joins the machine before start(). The pointer refers to the client held by
  // the machine, so tests can change its files and limits later and see the effect on the next
  // read.
  void SetUp() override {
    base();
    kernel = &sim::addFirmwareKernelClient(machine, sim::standardFirmwareKernel());
    start();
  }
  // Replaces the whole entry, both data and firmware result, so a later call in the same test
  // undoes an earlier failure.
  void file(const std::string& path, std::vector<uint8_t> data, uint8_t result = 0) {
    kernel->state.files[path] = {std::move(data), result};
  }
  sim::FirmwareKernelClient* kernel = nullptr;
};

// Two-byte values arrive low byte first: 0x34, 0x12 becomes 0x1234. The override enforcement comes
// from the lowest bit alone, since 0xFE gives 0 although it is not zero. The anti-hammering and
// clear-detection bytes are kept whole.
TEST_F(Fuses, EachFuseAsksForItsFileAndTakesItsValue) {
  file("/fpf/SbPolicies", {0x34, 0x12});
  file("/fpf/BravikEnabled", {0x03});
  file("/fpf/BravikOwr", {0xFE});
  file("/fpf/SbAcmSvn", {0x07});
  file("/fpf/SbKmSvn", {0x08});
  file("/fpf/SbBsmmSvn", {0x09});
  file("/fpf/FtpmAH", {0x0F});
  file("/fpf/FtpmEkRev", {0x03, 0x00});
  file("/fpf/DRTCC", {0x81});
  uint16_t policy = 0, revoked = 0;
  // Starting values differ from the expected results, so a read that returns 0 without storing
  // anything is noticed; enforced starts at 1 because it should become 0.
  uint8_t bravik = 0, enforced = 1, acm = 0, km = 0, bsmm = 0, hammering = 0, clear = 0;
  EXPECT_EQ(RetrieveFpfSecureBootPolicy(&policy), 0);
  EXPECT_EQ(policy, 0x1234);
  EXPECT_EQ(RetrieveFpfBravik(&bravik), 0);
  EXPECT_EQ(bravik, 1);
  EXPECT_EQ(RetrieveFpfBravikOvrEnforcement(&enforced), 0);
  EXPECT_EQ(enforced, 0);
  EXPECT_EQ(RetrieveFpfAcmSvn(&acm), 0);
  EXPECT_EQ(acm, 7);
  EXPECT_EQ(RetrieveFpfKmSvn(&km), 0);
  EXPECT_EQ(km, 8);
  EXPECT_EQ(RetrieveFpfBsmmSvn(&bsmm), 0);
  EXPECT_EQ(bsmm, 9);
  EXPECT_EQ(RetrieveFpfAntiHammering(&hammering), 0);
  EXPECT_EQ(hammering, 0x0F);
  EXPECT_EQ(RetrieveFpfEkRevokeState(&revoked), 0);
  EXPECT_EQ(revoked, 1);
  EXPECT_EQ(RetrieveFpfClearDetection(&clear), 0);
  EXPECT_EQ(clear, 0x81);
  // No file() call sets the two hashes; they are compared with the contents the standard kernel
  // already has.
  uint8_t oem[kFpfHashSize] = {}, vorl[kFpfHashSize] = {};
  EXPECT_EQ(RetrieveFpfOemPublicKeyHash(oem), 0);
  EXPECT_EQ(std::memcmp(oem, kernel->state.files["/fpf/OemCred"].data.data(), kFpfHashSize), 0);
  EXPECT_EQ(RetrieveFpfVorlKeyHash(vorl), 0);
  EXPECT_EQ(std::memcmp(vorl, kernel->state.files["/fpf/VorlHash"].data.data(), kFpfHashSize), 0);

  // Listed in the order of the calls above, because the requests are matched by position. Moving a
  // read means moving its row.
  struct Asked {
    const char* path;
    uint32_t length;
  } asked[] = {{"/fpf/SbPolicies", 2}, {"/fpf/BravikEnabled", 1}, {"/fpf/BravikOwr", 1}, {"/fpf/SbAcmSvn", 1},
               {"/fpf/SbKmSvn", 1},    {"/fpf/SbBsmmSvn", 1},     {"/fpf/FtpmAH", 1},    {"/fpf/FtpmEkRev", 2},
               {"/fpf/DRTCC", 1},      {"/fpf/OemCred", 32},      {"/fpf/VorlHash", 32}};
  // Stops the test on a wrong count, as the loop would otherwise index past the recorded requests.
  ASSERT_EQ(kernel->fileReads.size(), std::size(asked));
  for (size_t i = 0; i < std::size(asked); ++i) {
    EXPECT_EQ(kernel->fileReads[i].path, asked[i].path);
    EXPECT_EQ(kernel->fileReads[i].length, asked[i].length) << asked[i].path;
    EXPECT_EQ(kernel->fileReads[i].offset, 0u);
    EXPECT_EQ(kernel->fileReads[i].flag, 0);
  }
  EXPECT_EQ(printed(), "");
}

// Each file supplies one bit of the result, so 1 and 1 give 3. If either read fails its firmware
// result is returned, and a failure of the first leaves the caller's value alone but does not skip
// the second read.
TEST_F(Fuses, TheEnforcementJoinsTwoFiles) {
  file("/fpf/Enf0", {0x01});
  file("/fpf/Enf1", {0x01});
  uint8_t value = 0;
  EXPECT_EQ(RetrieveFpfEnf(&value), 0);
  EXPECT_EQ(value, 3);
  file("/fpf/Enf0", {}, 16);
  value = 0x55;
  EXPECT_EQ(RetrieveFpfEnf(&value), 16);
  EXPECT_EQ(value, 0x55);
  EXPECT_EQ(kernel->fileReads.back().path, "/fpf/Enf1");  // read all the same
  file("/fpf/Enf0", {0x01});
  file("/fpf/Enf1", {}, 11);
  EXPECT_EQ(RetrieveFpfEnf(&value), 11);
}

// Most results come back unchanged, but 5 becomes 299. The output is left untouched for every one
// of them, which the 0x55 filler shows.
TEST_F(Fuses, FirmwareResultsAreReturnedAndOnlySomeAreShown) {
  struct Case {
    uint8_t result;
    int status;
    bool shown;
  } cases[] = {{16, 16, false}, {11, 11, false}, {15, 15, false}, {23, 23, false}, {5, 299, true}, {0x22, 0x22, true}};
  // Verbose is on so that the silence for 16, 11, 15 and 23 is shown to be a choice by result and
  // not just the absence of debug output.
  SetVerbose(1);
  for (const Case& c : cases) {
    file("/fpf/SbKmSvn", {0x08}, c.result);
    uint8_t value = 0x55;
    EXPECT_EQ(RetrieveFpfKmSvn(&value), c.status);
    EXPECT_EQ(value, 0x55);
    char line[64];
    std::snprintf(line, sizeof line, "FW returned status: 0x%X\n", c.result);
    EXPECT_EQ(printed(), c.shown ? line : "") << int(c.result);
  }
  // A file the firmware does not have.
  kernel->state.files.erase("/fpf/SbKmSvn");
  uint8_t value = 0;
  // Here the file itself is missing, unlike the cases above, where it exists and carries a failing
  // result.
  EXPECT_EQ(RetrieveFpfKmSvn(&value), 3);
}

// The limit is 63 characters: 64 are refused before anything is sent, while a slash and 62 letters
// arrive at the firmware complete. That second read returns 3 only because no such file exists.
TEST_F(Fuses, APathThatDoesNotFitIsError2AndNothingIsSent) {
  uint8_t record[DRAVO_FILE_READ_RECORD_SIZE];
  EXPECT_EQ(GetFpfKeltoCommand(std::string(64, 'p').c_str(), 1, record), kStatusPathTooLong);
  EXPECT_EQ(printed(), "\033[31m\nError 2: \033[31mFailure. Unexpected error occurred\n");
  EXPECT_TRUE(kernel->fileReads.empty());
  std::string longest = "/" + std::string(62, 'p');
  EXPECT_EQ(GetFpfKeltoCommand(longest.c_str(), 1, record), 3);  // sent, and not found
  EXPECT_EQ(kernel->fileReads.back().path, longest);
  EXPECT_EQ(GetFpfKeltoCommand(nullptr, 1, record), 3);
}

// The caller gets 21, the status of the failed connection, and not the 84 that is printed. The
// value is left as it was.
TEST_F(Fuses, AnAbsentClientIsError84WithTheKeltoStatus) {
  machine.hostInterface().faults.refuseConnect = true;
  uint8_t value = 0x55;
  EXPECT_EQ(RetrieveFpfAcmSvn(&value), 21);
  EXPECT_EQ(value, 0x55);
  EXPECT_EQ(printed(), kError84);
}

// The request needs 77 bytes: with a client limit of 76 it is refused with 43, and with 77 it goes
// through and reads 7. The size is checked before sending, so the client records no request.
TEST_F(Fuses, ARequestTheClientCannotTakeIsNotSent) {
  file("/fpf/SbAcmSvn", {0x07});
  for (uint32_t maxLength : {32u, 64u, 76u}) {
    SCOPED_TRACE(maxLength);
    kernel->state.maxMessageLength = maxLength;
    uint8_t value = 0x55;
    EXPECT_EQ(RetrieveFpfAcmSvn(&value), 43);
    EXPECT_EQ(value, 0x55);
    EXPECT_EQ(printed(), kError84);
  }
  EXPECT_TRUE(kernel->fileReads.empty());
  // The connection had already been opened when the size was found too large, so the refusal must
  // also close it; three refusals leave none open.
  EXPECT_EQ(machine.hostInterface().openDescriptors, 0u);
  kernel->state.maxMessageLength = 77;
  uint8_t value = 0;
  EXPECT_EQ(RetrieveFpfAcmSvn(&value), 0);
  EXPECT_EQ(value, 7);
}

// The pointer is checked before any request goes out, as the empty list of reads at the end
// confirms.
TEST_F(Fuses, NullOutsAre3) {
  EXPECT_EQ(RetrieveFpfOemPublicKeyHash(nullptr), 3);
  EXPECT_EQ(RetrieveFpfSecureBootPolicy(nullptr), 3);
  EXPECT_EQ(RetrieveFpfBravik(nullptr), 3);
  EXPECT_EQ(RetrieveFpfAcmSvn(nullptr), 3);
  EXPECT_EQ(RetrieveFpfEkRevokeState(nullptr), 3);
  EXPECT_EQ(RetrieveFpfEnf(nullptr), 3);
  EXPECT_EQ(RetrieveFpfClearDetection(nullptr), 3);
  EXPECT_TRUE(kernel->fileReads.empty());
}

}  // namespace
