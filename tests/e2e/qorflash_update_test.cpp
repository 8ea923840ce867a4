// qorflash-sim sending updates: full, restore-point, partial and
// instance-id updates from the command line to the end status, and the
// checks and prompts before them.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "sim/scenarios/update_values.h"
#include "tests/e2e/qorflash_e2e.h"

namespace qorflash_e2e {
namespace {

// Builds images whose layout is known, sends them through the simulator under different scenarios
// and checks the exit code, the console and the START notes in the trace. Build() keeps the bytes
// together with the offsets the builder chose, and sim::concatenate cuts from them the payload the
// firmware should receive. Flash::expect hands that payload to the simulator, which compares it
// with what arrives. Tests that take a table of cases make a new or copied Flash for each run, so
// settings do not add up. A user's refusal at a prompt counts as a normal end with exit code 0,
// while a refusal by the tool or the firmware exits with 1.
constexpr const char* kCompleted = "\nFW Update is completed successfully.\n";
constexpr const char* kRebootWillRun = "\nFW Update is complete and a reboot will run the new FW.\n";
constexpr const char* kDowngradePrompt = "\nAre you sure you want to perform a Firmware Downgrade? (Y/N): ";
constexpr const char* kPowerPrompt = "\nDo you wish to continue with firmware update? (Y/N): ";
// Compared as Warning(kDcWarning) + kPowerPrompt. Flash::run strips the colour resets, so the
// prompt follows the warning text directly.
constexpr const char* kDcWarning =
    "\nWarning: The system is in DC mode, if the system loses power you will have to run firmware update again to "
    "recover. It is recommended to plug in AC power before continuing.";

// An image, the layout the builder gave it, and the file name it is sent as.
struct Built {
  std::vector<uint8_t> bytes;
  // Offsets and lengths into bytes. They hold for this one build alone, so a changed declaration
  // needs a new Build() before its layout is used.
  ImageLayout layout;
};

// buildImage fills the layout through the pointer while it returns the bytes, so both come from
// the same build.
Built Build(const ImageDecl& decl) {
  Built b;
  b.bytes = sim::buildImage(decl, &b.layout);
  return b;
}

// What a full image of the desktop must be sent as: the code partitions, then
// the partitions in the order of the firmware's rows.
std::vector<uint8_t> FullPayload(const Built& b) { return sim::concatenate(b.bytes, b.layout.partitions); }

// A bare FTPR partition with no table around it. The whole file is also the payload, which is why
// Kinds() passes the same bytes for both.
std::vector<uint8_t> RestorePointImage(ImageVersion version = kNewer) {
  return sim::buildPartition(Code("FTPR", version, 0x77));
}

struct UpdateKind {
  const char* name;
  // ForceResetRestartsTheMachineAfterTheUpdate tells the instance-id update from the others by
  // these being four arguments. Another kind with four would be taken for one.
  std::vector<std::string> args;  // after "-f upd.bin"
  std::vector<uint8_t> file;
  std::vector<uint8_t> payload;
  const char* start;  // what the START note must hold
};

// Indexes into the layout follow FullImage(): 2 is WCOD and 3 is LOCL. The partial kinds expect
// that one partition as payload even when the file holds all four. The partition name is given
// once in lower case and once in upper case, and START must carry it as WCOD both times.
std::vector<UpdateKind> Kinds() {
  Built full = Build(FullImage());
  // Pattern 0x55 differs from the 0x33 of the WCOD inside the full image, so the two payloads
  // cannot be mistaken for each other.
  std::vector<uint8_t> wcod = sim::buildPartition(Instance("WCOD", kWcodInstance, kWcodWord, 0x55));
  std::vector<uint8_t> restore = RestorePointImage();
  return {
      {"full", {}, full.bytes, FullPayload(full), "partial=0 password-length=0 tag=0 caller=0 flags=0x0"},
      {"restore point", {}, restore, restore, "partial=0 password-length=0 tag=0 caller=0 flags=0x1"},
      {"partial from a full image", {"-partid", "wcod"}, full.bytes,
       sim::concatenate(full.bytes, {full.layout.partitions[2]}), "partial=1 password-length=0 tag=WCOD"},
      {"partial from a partition image", {"-partid", "WCOD"}, wcod, wcod, "partial=1 password-length=0 tag=WCOD"},
      {"by instance id", {"-partid", "locl", "-instid", "0x1"}, full.bytes,
       sim::concatenate(full.bytes, {full.layout.partitions[3]}), "partial=1 password-length=0 tag=LOCL"},
  };
}

// Takes head by value, so the caller's list stays as it was and the extra arguments go after it:
// {"-f", "upd.bin", "-y"} with {"-partid", "wcod"} gives five arguments in that order.
std::vector<std::string> Args(std::vector<std::string> head, const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(QorflashUpdate, EveryKindOfUpdateEndsByItsResetType) {
  for (const UpdateKind& kind : Kinds()) {
    // Five kinds times four reset types make 20 runs, so the closing message is checked for each
    // flow and not just for the full update.
    for (unsigned reset : {0u, 1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(kind.name) + ", reset type " + std::to_string(reset));
      auto r = Flash()
                   .file("upd.bin", kind.file)
                   .expect(kind.payload)
                   .set("end-reset", std::to_string(reset))
                   .run(Args({"-f", "upd.bin", "-y"}, kind.args));
      ExpectClean(r);
      EXPECT_EQ(r.exitCode, 0) << r.out;
      // An ASSERT, because the next line reads Starts(r)[0] and would index an empty vector if
      // nothing had been sent.
      ASSERT_EQ(Starts(r).size(), 1u) << r.trace;
      EXPECT_TRUE(Has(Starts(r)[0], kind.start)) << Starts(r)[0];
      // Shows that the payload comparison took place and matched. A run without a violation alone
      // would not prove that the firmware had looked.
      EXPECT_TRUE(Has(r.trace, "as expected")) << r.trace;
      EXPECT_TRUE(Has(r.out, "Sending the update image to FW for verification:  [ COMPLETE ] \n")) << r.out;
      EXPECT_TRUE(Has(r.out, "FW Update:  [ 100% ")) << r.out;
      // Types 0 and 2 end with the plain completion message, 1 and 3 with the one that says a
      // reboot runs the new firmware.
      EXPECT_TRUE(Has(r.out, Success(reset == 0 || reset == 2 ? kCompleted : kRebootWillRun))) << r.out;
      // Even when a reboot is needed the tool must leave it to the user, since -forcereset was not
      // given.
      EXPECT_TRUE(TraceLines(r.trace, "reboot").empty());
    }
  }
}

TEST(QorflashUpdate, ForceResetRestartsTheMachineAfterTheUpdate) {
  for (const UpdateKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    auto r = Flash().file("upd.bin", kind.file).run(Args({"-f", "upd.bin", "-y", "-forcereset"}, kind.args));
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 0);
    // The whole list is compared, so a second restart fails the test as much as a missing one.
    EXPECT_EQ(TraceLines(r.trace, "reboot"), std::vector<std::string>{"0x1234567"});
    // Equality and not a search: this must be all that stderr holds. The notice takes the place of
    // the completion message on the console.
    EXPECT_EQ(r.err, "Firmware Update finished successfully but requires a reboot.");
    EXPECT_FALSE(Has(r.out, kCompleted));
    // Only the instance-id update tells the firmware about the reset it asked for.
    EXPECT_TRUE(Has(Starts(r)[0], kind.args.size() == 4 ? "ignore=1" : "ignore=0")) << Starts(r)[0];
  }
}

// The update is in when the restart is refused: the run says so and fails,
// so a script does not take the machine for restarted.
TEST(QorflashUpdate, ARefusedRestartAfterTheUpdateFailsTheRun) {
  for (const UpdateKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    auto r = Flash()
                 .with("reboot-refused")
                 .file("upd.bin", kind.file)
                 .run(Args({"-f", "upd.bin", "-y", "-forcereset"}, kind.args));
    ExpectClean(r);
    // The same update without the refused restart exits with 0, so the exit code here comes from
    // the restart alone.
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_TRUE(TraceLines(r.trace, "reboot").empty());
    // The notice is the same as for a restart that works, so a script cannot tell the two apart by
    // stderr and has to use the exit code.
    EXPECT_EQ(r.err, "Firmware Update finished successfully but requires a reboot.");
    EXPECT_TRUE(r.out.ends_with(Error("\nError 8785: Host reset required. \n") +
                                Error("The system refused to restart (Operation not permitted); restart it to run "
                                      "the new FW.\n")))
        << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
    // Indexing files gives an empty text when the log was not written, so a missing error.log
    // fails this check and prints nothing.
    EXPECT_TRUE(Has(r.files["error.log"], "Error 8785")) << r.files["error.log"];
  }
}

TEST(QorflashUpdate, TheFirmwaresRowsSetThePayloadOrderAndTheTrailingUpdtGoesLast) {
  ImageDecl decl = FullImage();
  // After the swap p[2] is LOCL and p[3] is WCOD. The expected payload lists p[3] before p[2],
  // which puts WCOD first again as in the firmware's rows.
  std::swap(decl.partitions[2], decl.partitions[3]);  // LOCL before WCOD in the table
  PartitionDecl updt = Instance("UPDT", 1, 1, 0x66);
  decl.trailing = {updt};
  Built b = Build(decl);
  const auto& p = b.layout.partitions;
  std::vector<uint8_t> payload = sim::concatenate(b.bytes, {p[0], p[1], p[3], p[2], b.layout.trailing[0]});
  auto r = Flash().file("upd.bin", b.bytes).expect(payload).run({"-f", "upd.bin", "-y"});
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // START must announce the length of the trailing UPDT as its second part, taken here from the
  // layout so that it follows the builder's real size.
  std::string second = "second=" + std::to_string(b.layout.trailing[0].length);
  EXPECT_TRUE(Has(Starts(r)[0], second)) << Starts(r)[0];
}

TEST(QorflashUpdate, ADowngradeAsksFirstAndGoesOnlyOnYes) {
  // 16.0.15.1000 is below the running 16.1.25.1865 in its second number already, so the image
  // counts as a downgrade.
  Built older = Build(FullImage(kOlder));
  struct Case {
    std::string input;
    std::vector<std::string> extra;
    bool sent;
    // What stands right behind the prompt. With -y the tool prints the answer itself, "Y \n"; an
    // empty text reduces the check to the prompt.
    const char* answerShown;
  } cases[] = {
      {"y\n", {}, true, ""},
      {"  Y\n", {}, true, ""},
      {"n\n", {}, false, ""},
      {"", {}, false, ""},  // end of input answers no
      {"", {"-y"}, true, "Y \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input '" + c.input + "'");
    auto r = Flash().file("old.bin", older.bytes).input(c.input).run(Args({"-f", "old.bin"}, c.extra));
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Has(r.out, std::string(kDowngradePrompt) + c.answerShown)) << r.out;
    EXPECT_EQ(Starts(r).size(), c.sent ? 1u : 0u);
    // Compares two truth values, so the cancel message must appear when nothing was sent and must
    // be absent when the update went out.
    EXPECT_EQ(Has(r.out, "\nFirmware Downgrade will NOT proceed. Request cancelled by user. \n"), !c.sent);
  }
}

// On battery a downgrade asks twice: each answer is a line of its own, so
// what follows the first answer on its line never answers the second.
TEST(QorflashUpdate, EachPromptTakesItsAnswerFromALineOfItsOwn) {
  // The laptop scenario runs on battery, which brings the power prompt, and the older version
  // brings the downgrade prompt after it.
  Built older = Build(FullImage(kOlder));
  struct Case {
    std::string input;
    bool sent;
  } cases[] = {
      {"yy\nn\n", false},
      {"y y\n", false},  // the second prompt meets the end of input
      {"yes\nyes\n", true},
      {"Yes please\ny\n", true},
      {"\n  \n\t y\n\n \nY\n", true},  // blanks and empty lines before an answer
      {"y\r\nn\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("input '" + c.input + "'");
    auto r = Flash("laptop").file("old.bin", older.bytes).input(c.input).run({"-f", "old.bin"});
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(Has(r.out, kPowerPrompt)) << r.out;
    // Both prompts have to appear in each case, so the first answer was always taken as yes and
    // the second decides. With "yy\nn\n" a reader that went letter by letter would use the second
    // y for the downgrade and send the image.
    EXPECT_TRUE(Has(r.out, kDowngradePrompt)) << r.out;
    EXPECT_EQ(Starts(r).size(), c.sent ? 1u : 0u);
    // The cancel text is the downgrade's and not the power prompt's, which confirms that it was
    // the second question that got the no.
    EXPECT_EQ(Has(r.out, "\nFirmware Downgrade will NOT proceed. Request cancelled by user. \n"), !c.sent);
  }
}

TEST(QorflashUpdate, TheUpdatePolicyDecidesWhatMayBeSent) {
  ImageDecl sameVersion = FullImage(kRunning);
  ImageDecl olderFormat = FullImage(kOlder);
  // An older image with another data format is refused outright, and -y does not help. The same
  // change in a newer image below leads to a question instead.
  olderFormat.partitions[0].manifest.info->dataFormatVersion = 1;
  ImageDecl newerFormat = FullImage(kNewer);
  newerFormat.partitions[0].manifest.info->dataFormatVersion = 1;
  ImageDecl corporate = FullImage();
  // Partition 0 is FTPR. This image is refused on the default desktop and accepted with
  // platform-type=0x100000, where the unchanged full image is refused in turn.
  corporate.partitions[0].manifest.platformClass = true;
  struct Case {
    const char* name;
    ImageDecl image;
    std::vector<std::string> extra;
    std::string input;
    std::string scenario;
    int exitCode;
    // Kept apart from exitCode because they do not go together: a user's no gives exit code 0 with
    // nothing sent.
    bool sent;
    std::string shown;
  } cases[] = {
      {"same version", sameVersion, {}, "", "", 1, false,
       Error("\nError 8772: Invalid usage, -allowsv switch required to update the same version firmware\n")},
      {"same version allowed", sameVersion, {"-allowsv"}, "", "", 0, true, Success(kCompleted)},
      {"downgrade across data formats", olderFormat, {"-y"}, "", "", 1, false,
       Error("\nError 8765: Downgrade NOT allowed, data mismatched.\n")},
      {"newer data format, yes", newerFormat, {}, "y\n", "", 0, true,
       "\nAre you sure you want continue with Firmware Update? (Y/N): "},
      {"newer data format, no", newerFormat, {}, "n\n", "", 0, false,
       "\nFirmware Update will NOT proceed. Request cancelled by user. \n"},
      {"wrong platform class", corporate, {"-y"}, "", "", 1, false,
       Error("\nError 8704: Firmware update operation not initiated due to a SKU mismatch\n")},
      {"right platform class", corporate, {"-y"}, "", "platform-type=0x100000", 0, true, Success(kCompleted)},
      {"class the image lacks", FullImage(), {"-y"}, "", "platform-type=0x100000", 1, false,
       Error("\nError 8704: Firmware update operation not initiated due to a SKU mismatch\n")},
      {"refused by the firmware's policy", FullImage(), {"-y"}, "", "start-status=576", 1, false,
       Error("\nError 8819: Rejested by update policy. \n")},
      {"not supported by the platform", FullImage(), {"-y"}, "", "start-status=572", 1, false,
       Error("\nError 8758: The image provided is not supported by the platform.\n")},
      {"an unknown firmware status", FullImage(), {"-y"}, "", "start-status=600", 1, false,
       Error("\nError 8834: Unknown error code. \n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flash flash;
    if (!c.scenario.empty()) flash.with(c.scenario);
    auto r = flash.file("upd.bin", sim::buildImage(c.image)).input(c.input).run(Args({"-f", "upd.bin"}, c.extra));
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_TRUE(Has(r.out, c.shown)) << r.out;
    // A refused START is sent but takes nothing further.
    bool started = !Starts(r).empty() && Has(Starts(r)[0], "status=0");
    // Nothing sent and a START that was turned down both count as not started. The start-status
    // cases are of the second sort: their note exists but does not hold status=0.
    EXPECT_EQ(started, c.sent) << r.trace;
  }
}

TEST(QorflashUpdate, OnBatteryOrAnUnknownSourceTheUserIsAsked) {
  Built full = Build(FullImage());
  struct Case {
    // A complete scenario that starts with the machine's name. It goes to the Flash constructor
    // and not to with(), which would add it to "desktop".
    std::string scenario;
    std::string input;
    std::vector<std::string> extra;
    bool sent;
    std::string warning;
  } cases[] = {
      {"laptop", "y\n", {}, true, kDcWarning},
      {"laptop", "n\n", {}, false, kDcWarning},
      {"laptop", "", {"-y"}, true, kDcWarning},
      {"desktop,dc-power", "N\n", {}, false, kDcWarning},
      {"desktop,unknown-power", "y\n", {}, true,
       "\nWarning: It is recommended to plug in AC power. Please verify power source before continuing."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario + " '" + c.input + "'");
    auto r = Flash(c.scenario).file("upd.bin", full.bytes).input(c.input).run(Args({"-f", "upd.bin"}, c.extra));
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 0);
    // The warning and the prompt are expected with -y too: the switch answers the question but
    // does not hide it.
    EXPECT_TRUE(Has(r.out, Warning(c.warning) + kPowerPrompt)) << r.out;
    EXPECT_EQ(Starts(r).size(), c.sent ? 1u : 0u);
    EXPECT_EQ(Has(r.out, "\nFirmware Update will NOT proceed. Request cancelled by user. \n"), !c.sent);
  }
}

// The image is read before the user is asked: whatever becomes of the file
// while the prompt waits, the image checked is the image sent, whole.
TEST(QorflashUpdate, WhatBecomesOfTheFileAtThePromptChangesNothingSent) {
  Built full = Build(FullImage());
  ImageDecl otherClassDecl = FullImage();
  otherClassDecl.partitions[0].manifest.platformClass = true;
  const std::vector<uint8_t> otherClass = sim::buildImage(otherClassDecl);
  // The in-place rewrite does not shorten the file, so equal sizes are needed for it to leave
  // exactly the other image, with no tail of the first one behind it.
  ASSERT_EQ(otherClass.size(), full.bytes.size());
  // Sent as it is, the other class's image is refused.
  auto refused = Flash("laptop").file("upd.bin", otherClass).run({"-f", "upd.bin", "-y"});
  // The control for the cases below: if a run read the changed file after the prompt, it would end
  // in this error and not in success.
  ASSERT_TRUE(Has(refused.out, Error("\nError 8704: Firmware update operation not initiated due to a SKU mismatch\n")))
      << refused.out;

  // Returns nothing because the ASSERT macros need a void function. A failing one leaves this
  // lambda and records the failure, but the run goes on.
  auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "r+b");  // in place: the same file, not a new one
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
  };
  struct Case {
    const char* name;
    // Gets the full path of upd.bin in the run's working directory. The answer() hook calls it
    // once the power prompt is shown and before the y is typed.
    std::function<void(const std::string& file)> change;
  } cases[] = {
      {"rewritten with the other platform class's image", [&](const std::string& file) { write(file, otherClass); }},
      {"cut short in its NFTP partition",
       [&](const std::string& file) {
         // Cuts 100 bytes into NFTP, so FTPR stays whole in the file while the rest of the payload
         // is gone.
         ASSERT_EQ(truncate(file.c_str(), full.layout.partitions[1].offset + 100), 0);
       }},
      {"cut to nothing", [](const std::string& file) { ASSERT_EQ(truncate(file.c_str(), 0), 0); }},
      {"removed", [](const std::string& file) { ASSERT_EQ(std::remove(file.c_str()), 0); }},
      {"replaced by a link to the other class's image",
       [&](const std::string& file) {
         std::string other = file + ".other";
         // The stream is a temporary and closes at the end of this statement, so the other image
         // is completely written before the link points to it.
         std::ofstream(other, std::ios::binary).write(reinterpret_cast<const char*>(otherClass.data()),
                                                      static_cast<std::streamsize>(otherClass.size()));
         // symlink fails when the path already exists, so the old file has to go first.
         ASSERT_EQ(std::remove(file.c_str()), 0);
         ASSERT_EQ(symlink(other.c_str(), file.c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Flash("laptop")
                 .file("upd.bin", full.bytes)
                 .expect(FullPayload(full))
                 .answer(kPowerPrompt, [&](const std::string& work) { c.change(work + "/upd.bin"); }, "y\n")
                 .run({"-f", "upd.bin"});
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(Has(r.out, Warning(kDcWarning) + kPowerPrompt)) << r.out;
    EXPECT_EQ(Starts(r).size(), 1u) << r.trace;
    // The file is gone or different by now, yet the run must succeed. Together with expect(),
    // which checks for the full first image, this shows that the bytes sent were held in memory.
    EXPECT_TRUE(r.out.ends_with(Success(kCompleted))) << r.out;
  }
}

TEST(QorflashUpdate, NoUpdateStartsWhileOneRunsOrARebootIsDue) {
  Built full = Build(FullImage());
  // One command line for each flow: full, partial and by instance id. With the four scenarios this
  // makes 12 runs, so no flow can leave out the check.
  const std::vector<std::string> lines[] = {
      {"-f", "upd.bin", "-y"}, {"-f", "upd.bin", "-partid", "wcod"}, {"-f", "upd.bin", "-partid", "wcod", "-instid", "3a2"}};
  struct Case {
    const char* scenario;
    std::string error;
  } cases[] = {
      {"desktop,update-in-progress",
       "\nError 8708: Firmware Update operation not initiated because a firmware update is already in progress\n"},
      {"desktop,last-status=527",
       "\nError 8708: Firmware Update operation not initiated because a firmware update is already in progress\n"},
      {"desktop,reboot-pending",
       "\nError 8703: PLEASE REBOOT YOUR SYSTEM. Firmware update cannot be initiated without a reboot.\n"},
      {"desktop,last-reset=3",
       "\nError 8703: PLEASE REBOOT YOUR SYSTEM. Firmware update cannot be initiated without a reboot.\n"},
  };
  for (const Case& c : cases) {
    for (const auto& args : lines) {
      SCOPED_TRACE(std::string(c.scenario) + " " + args.back());
      auto r = Flash(c.scenario).file("upd.bin", full.bytes).run(args);
      ExpectClean(r);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_TRUE(Has(r.out, Error(c.error))) << r.out;
      // The run has to stop before it gets as far as this line.
      EXPECT_FALSE(Has(r.out, "Communication Mode: QZR"));
      EXPECT_TRUE(Starts(r).empty());
    }
  }
  // Other last statuses are history, not a running update.
  auto r = Flash("desktop,last-status=528").file("upd.bin", full.bytes).run({"-f", "upd.bin", "-y"});
  // 528 is next to the 527 that blocks an update above, so the check has to match that status
  // exactly and not a range.
  EXPECT_EQ(r.exitCode, 0) << r.out;
}

TEST(QorflashUpdate, LocalUpdateMustBeEnabled) {
  auto r = Flash("desktop,local-update-disabled").file("upd.bin", Build(FullImage()).bytes).run({"-f", "upd.bin", "-verbose"});
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 1);
  // The two texts are joined in the comparison, so the error has to follow the notice with nothing
  // between them.
  EXPECT_TRUE(Has(r.out, "Local FWUpdate is Disabled\n" +
                             Error("\nError 8719: Firmware update cannot be initiated because Local Firmware update is "
                                   "disabled\n")))
      << r.out;
  EXPECT_TRUE(Starts(r).empty());
}

TEST(QorflashUpdate, APasswordProtectedUpdateNeedsTheRightPassword) {
  Built full = Build(FullImage());
  std::string password = sim::kScenarioPassword;
  struct Case {
    std::vector<std::string> pass;
    int exitCode;
    std::string shown;
  } cases[] = {
      {{}, 1, Error("\nError 8768: Password Not provided when required.\n")},
      {{"-pass", "not-the-password"}, 1, Error("\nError 8766: Password did not match.\n")},
      {{"-pass", password}, 0, Success(kCompleted)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pass.empty() ? "none" : c.pass[1]);
    // -verbose with a name writes run.log, which gives the search for the password a file with
    // detailed output to look through.
    auto r = Flash("desktop,password-protected").file("upd.bin", full.bytes).run(Args({"-f", "upd.bin", "-y", "-verbose", "run.log"}, c.pass));
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_TRUE(Has(r.out, "Local FWUpdate is Password Protected\n")) << r.out;
    EXPECT_TRUE(Has(r.out, c.shown)) << r.out;
    // The secret shows nowhere: not on the console, not in any file, not to the simulator's trace.
    for (const std::string& text : {r.out, r.err, r.trace}) EXPECT_FALSE(Has(text, password));
    // Makes sure the log exists. Without it the loop below could pass because there was nothing to
    // search.
    ASSERT_EQ(r.files.count("run.log"), 1u);
    for (const auto& [name, contents] : r.files) EXPECT_FALSE(Has(contents, password)) << name;
    // Without a password the tool stops before START. A wrong one is sent and turned down
    // afterwards, so its START is in the trace with its length, 16 for "not-the-password"; the
    // trace gives the length and never the text.
    if (c.pass.empty()) EXPECT_TRUE(Starts(r).empty());
    else EXPECT_TRUE(Has(Starts(r)[0], "password-length=" + std::to_string(c.pass[1].size()))) << Starts(r)[0];
  }
}

TEST(QorflashUpdate, APasswordLongerThanTheMessageHoldsIsAUsageError) {
  Built full = Build(FullImage());
  // 32 characters is the longest password accepted. One more letter below makes 33 and turns the
  // same command into a usage error.
  std::string longest(32, 'p');
  auto fits = Flash()
                  .set("interfaces", "2")
                  .set("password", longest)
                  .file("upd.bin", full.bytes)
                  .run({"-f", "upd.bin", "-y", "-pass", longest});
  ExpectClean(fits);
  EXPECT_EQ(fits.exitCode, 0) << fits.out;
  EXPECT_TRUE(Has(Starts(fits)[0], "password-length=32"));

  auto tooLong = Flash().set("interfaces", "2").file("upd.bin", full.bytes).run({"-f", "upd.bin", "-y", "-pass", longest + "q"});
  ExpectClean(tooLong);
  EXPECT_EQ(tooLong.exitCode, 1);
  EXPECT_TRUE(Has(tooLong.out, Error("\nError 8716: Invalid usage\n"))) << tooLong.out;
  // The refusal must not repeat the password. The search text is the first 32 characters, so it
  // finds the 33-character one as well.
  EXPECT_FALSE(Has(tooLong.out, longest));
  EXPECT_TRUE(Starts(tooLong).empty());
}

TEST(QorflashUpdate, TheOemIdIsVerifiedBeforeAnythingIsChecked) {
  Built full = Build(FullImage());
  std::string id = sim::kScenarioOemId;
  std::string upper = id;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char can hold.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::vector<std::string> oemId;
    int exitCode;
    std::string shown;
  } cases[] = {
      {{}, 1,
       "VerifyOemId\n" +
           Error("\nError 8745: Firmware update cannot be initiated because the OEM ID provided is incorrect\n")},
      {{"-oemid", "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f0"}, 1, "VerifyOemId\n"},
      {{"-oemid", id}, 0, Success(kCompleted)},
      {{"-oemid", upper}, 0, Success(kCompleted)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oemId.empty() ? "none" : c.oemId[1]);
    auto r = Flash("desktop,oem-id").file("upd.bin", full.bytes).run(Args({"-f", "upd.bin", "-y"}, c.oemId));
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(Has(r.out, c.shown)) << r.out;
    // This line may appear just when the id was accepted. With a missing or wrong id the run ends
    // before the parameters are looked at.
    EXPECT_EQ(Has(r.out, "Checking firmware parameters..."), c.exitCode == 0);
  }
  // The id goes into START as the firmware keeps it.
  auto r = Flash("desktop,oem-id").file("upd.bin", full.bytes).run({"-f", "upd.bin", "-y", "-oemid", id});
  // The first three groups have their bytes reversed and the last two keep their order, as a GUID
  // lies in little-endian memory: 0a1b2c3d-4e5f-6071 becomes 3d2c1b0a, 5f4e, 7160.
  EXPECT_TRUE(Has(Starts(r)[0], "oem-id=3d2c1b0a5f4e71608293a4b5c6d7e8f9")) << Starts(r)[0];
}

TEST(QorflashUpdate, AMalformedOemIdIsRefusedOnTheCommandLine) {
  const char* malformed[] = {
      "0a1b2c3d4-e5f-6071-8293-a4b5c6d7e8f9",   // a dash moved
      "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f",    // too short
      "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9a",  // too long
      "0a1b2c3d-4e5f-6071-8293+a4b5c6d7e8f9",   // a dash missing
      "0a1b2c3g-4e5f-6071-8293-a4b5c6d7e8f9",   // not hexadecimal in the first group
      "0a1b2c3d-4e5f-607x-8293-a4b5c6d7e8f9",   // ... in the third
      "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8fz",   // ... in the last
  };
  for (const char* id : malformed) {
    SCOPED_TRACE(id);
    auto r = Flash().file("upd.bin", Build(FullImage()).bytes).run({"-f", "upd.bin", "-oemid", id});
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 1);
    // A malformed id shares error number 8745 with a wrong one, so the text has to be compared to
    // tell them apart.
    EXPECT_TRUE(Has(r.out, Error("\nError 8745: Invalid UUID provided with the OEMID switch\n"))) << r.out;
    EXPECT_FALSE(Has(r.out, "Error 8716"));
    // No note of any kind, not just no START: the command line is turned down before the update
    // client is reached.
    EXPECT_TRUE(TraceLines(r.trace, "note").empty());
  }
}

TEST(QorflashUpdate, APartialUpdateSendsOnlyWhatTheFirmwareLists) {
  Built full = Build(FullImage());
  auto notListed = Flash()
                       .set("partitions", "LOCL:1:0x20000:1:0x20001")
                       .file("upd.bin", full.bytes)
                       .run({"-f", "upd.bin", "-partid", "wcod"});
  ExpectClean(notListed);
  EXPECT_EQ(notListed.exitCode, 1);
  // ParID is the tag's four letters read as a little-endian number: W, C, O, D are 0x57, 0x43,
  // 0x4f, 0x44, which gives 0x444f4357. InstId is 0 because no instance was asked for.
  EXPECT_TRUE(Has(notListed.out,
                  Error("\nError 8789: Unable to read FW version from file. Please verify the update image used.\n") +
                      Error("ParID: 0x444f4357\tInstId: 0x0\n")))
      << notListed.out;
  EXPECT_TRUE(Starts(notListed).empty());

  // A WLAN microcode row whose two pairs agree is up to date.
  std::string current = "partitions=WCOD:0x3A2:0x50001:0x3A2:0x50001";
  auto upToDate = Flash().with(current).file("upd.bin", full.bytes).run({"-f", "upd.bin", "-partid", "wcod"});
  ExpectClean(upToDate);
  // Nothing to do is not a failure, so the exit code is 0 although no update was sent. With
  // -allowsv the same rows lead to one START.
  EXPECT_EQ(upToDate.exitCode, 0);
  EXPECT_TRUE(Has(upToDate.out, "\n WLAN uCode is already updated and exists. No further action will be taken.\n"));
  EXPECT_TRUE(Starts(upToDate).empty());
  auto allowed = Flash().with(current).file("upd.bin", full.bytes).run({"-f", "upd.bin", "-partid", "wcod", "-allowsv"});
  ExpectClean(allowed);
  EXPECT_EQ(allowed.exitCode, 0) << allowed.out;
  EXPECT_EQ(Starts(allowed).size(), 1u);

  auto badName = Flash().file("upd.bin", full.bytes).run({"-f", "upd.bin", "-partid", "ftpr"});
  EXPECT_EQ(badName.exitCode, 1);
  // The image does hold an FTPR partition, but a partial update takes only the names listed in the
  // message. A -partid with no name after it ends in the same error number.
  EXPECT_TRUE(Has(badName.out, Error("\nError 8795: Invalid Partition ID. Try WCOD, LOCL or VYQC\n")));
  auto noName = Flash().file("upd.bin", full.bytes).run({"-f", "upd.bin", "-partid"});
  EXPECT_EQ(noName.exitCode, 1);
  EXPECT_TRUE(Has(noName.out, "Error 8795"));
}

TEST(QorflashUpdate, APartialUpdateFindsTheWantedInstanceAfterTheTable) {
  // The table's WCOD is another card's; the wanted one follows the table.
  ImageDecl decl = FullImage();
  // The firmware's row asks for 0x3A2, so this 0x3A1 must be passed over unless the user names it
  // with -instid.
  decl.partitions[2] = Instance("WCOD", 0x3A1, kWcodWord, 0x33);
  // The LOCL in front makes the search step over a partition of another kind before it meets the
  // WCOD. The patterns 0x88 and 0x99 make a wrong choice visible in the payload.
  decl.trailing = {Instance("LOCL", 7, kLoclWord, 0x88), Instance("WCOD", kWcodInstance, kWcodWord, 0x99)};
  Built b = Build(decl);
  auto r = Flash()
               .file("upd.bin", b.bytes)
               .expect(sim::concatenate(b.bytes, {b.layout.trailing[1]}))
               .run({"-f", "upd.bin", "-partid", "wcod"});
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 0) << r.out;

  // By instance id the table's own entry is taken whatever its version.
  auto byId = Flash()
                  .file("upd.bin", b.bytes)
                  .expect(sim::concatenate(b.bytes, {b.layout.partitions[2]}))
                  .run({"-f", "upd.bin", "-partid", "wcod", "-instid", "3A1"});
  ExpectClean(byId);
  EXPECT_EQ(byId.exitCode, 0) << byId.out;

  // An instance the image lacks.
  auto missing = Flash().file("upd.bin", b.bytes).run({"-f", "upd.bin", "-partid", "wcod", "-instid", "0x3A3"});
  ExpectClean(missing);
  EXPECT_EQ(missing.exitCode, 1);
  // 0x3A3 is neither in the table nor behind it, so the search reaches the end of the image and
  // reports Invalid File.
  EXPECT_TRUE(Has(missing.out, Error("\nError 8771: Invalid File. \n"))) << missing.out;
}

TEST(QorflashUpdate, APartialUpdateSendsTheInstanceTheRulesSelect) {
  // Rows are joined by a plus sign, and each holds a tag and two pairs of instance and version.
  // The second pair is the one looked for: WCOD here wants instance 0x3A2 with version 0x50001.
  const std::string desktopRows = "WCOD:0x3A1:0x50000:0x3A2:0x50001+LOCL:1:0x20000:1:0x20001";
  // Each case offers two candidates, and the flag says which must be sent. Without -instid the
  // upper half of the version decides: 0x00060001 is passed over for a wanted 0x00050001, while
  // 0x00050009 is taken. With -instid a LOCL table entry is taken even at 0x00090001, but a VYQC
  // table entry is passed over for the one behind the table.
  struct Case {
    const char* name;
    PartitionDecl inTable;   // the third table entry
    PartitionDecl after;     // after the table
    std::string rows;
    std::vector<std::string> args;  // after "-f upd.bin"
    bool sendsTheTables;     // else the one after the table
  } cases[] = {
      {"a table entry of another upper version word", Instance("WCOD", kWcodInstance, 0x00060001, 0x33),
       Instance("WCOD", kWcodInstance, 0x00050007, 0x99), desktopRows, {"-partid", "wcod"}, false},
      {"a table entry whose lower version word differs", Instance("WCOD", kWcodInstance, 0x00050009, 0x33),
       Instance("WCOD", kWcodInstance, 0x00050001, 0x99), desktopRows, {"-partid", "wcod"}, true},
      {"the last of two rows", Instance("WCOD", kWcodInstance, kWcodWord, 0x33),
       Instance("WCOD", 0x3A3, kWcodWord, 0x99), desktopRows + "+WCOD:0x3A1:0x50000:0x3A3:0x50001",
       {"-partid", "wcod"}, false},
      {"by instance id, a VYQC table entry", Instance("VYQC", 5, 0x00070001, 0x33),
       Instance("VYQC", 5, 0x00070002, 0x99), desktopRows + "+VYQC:4:0x70000:5:0x70001",
       {"-partid", "vyqc", "-instid", "5"}, false},
      {"by instance id, a LOCL table entry of another version", Instance("LOCL", 5, 0x00090001, 0x33),
       Instance("LOCL", 5, 0x00020001, 0x99), desktopRows, {"-partid", "locl", "-instid", "5"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageDecl decl = FullImage();
    // Replaces the WCOD of the full image, whatever tag the case uses. The LOCL with instance 1
    // stays at index 3, so the LOCL case has two in the table and only the id 5 tells them apart.
    decl.partitions[2] = c.inTable;
    decl.trailing = {c.after};
    Built b = Build(decl);
    // The candidates differ in their fill, 0x33 in the table and 0x99 behind it, so the payload
    // check notices when the wrong one is sent.
    sim::Placed sent = c.sendsTheTables ? b.layout.partitions[2] : b.layout.trailing[0];
    std::vector<std::string> args = {"-f", "upd.bin"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = Flash()
                 .set("partitions", c.rows)
                 .file("upd.bin", b.bytes)
                 .expect(sim::concatenate(b.bytes, {sent}))
                 .run(args);
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(Has(r.trace, "as expected")) << r.trace;
  }
}

TEST(QorflashUpdate, AnInstanceIdMustBeHexadecimalAndFitIn32Bits) {
  Built full = Build(FullImage());
  // Leading zeros do not count.
  auto padded = Flash()
                    .file("upd.bin", full.bytes)
                    .expect(sim::concatenate(full.bytes, {full.layout.partitions[2]}))
                    .run({"-f", "upd.bin", "-partid", "wcod", "-instid", "0x000000000000000003a2"});
  ExpectClean(padded);
  EXPECT_EQ(padded.exitCode, 0) << padded.out;
  // The padded id has to select 0x3a2, so the width limit applies to the value and not to the
  // number of digits typed.
  EXPECT_TRUE(Has(padded.trace, "as expected")) << padded.trace;
  // No digits at all names no instance either (not instance 0).
  for (const char* id : {"0xZ1", "12g", "-1", "1000003A2", "0x1000003a2", "00000001000003A2", "11111111111111111", "",
                         "0x", "0X"}) {
    SCOPED_TRACE(id);
    // 1000003A2 is 2^32 + 0x3A2: cut to 32 bits it would quietly become 0x3A2. An id that does not
    // fit must be refused, not shortened.
    auto r = Flash().file("upd.bin", full.bytes).run({"-f", "upd.bin", "-partid", "locl", "-instid", id});
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 1);
    // The message about the digits is required, since an id that was misread as some other
    // instance could end in Invalid File instead.
    EXPECT_TRUE(Has(r.out, Error("\nError: Key entered has invalid hex values\n"))) << r.out;
    EXPECT_TRUE(Starts(r).empty());
  }
}

TEST(QorflashUpdate, AFullImageFindsASecondInstanceAmongThePartitionsAfterTheTable) {
  // Two firmware rows for WCOD, both wanting instance 0x3B2; the table holds
  // 0x3B1 and the wanted instance follows the table.
  ImageDecl decl;
  // There is no LOCL here, which works because the rows set below list WCOD alone.
  decl.partitions = {Code("FTPR"), Code("NFTP", kNewer, 0x22), Instance("WCOD", 0x3B1, kWcodWord, 0x33)};
  decl.trailing = {Instance("WCOD", 0x3B2, kWcodWord, 0x99)};
  Built b = Build(decl);
  std::string rows = "WCOD:0x3B0:0x50000:0x3B2:0x50001+WCOD:0x3B1:0x50000:0x3B2:0x50001";
  // The trailing 0x3B2 takes the place of the table's 0x3B1; the two are not both sent.
  std::vector<uint8_t> payload =
      sim::concatenate(b.bytes, {b.layout.partitions[0], b.layout.partitions[1], b.layout.trailing[0]});
  auto r = Flash().set("partitions", rows).file("upd.bin", b.bytes).expect(payload).run({"-f", "upd.bin", "-y"});
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 0) << r.out;

  // Without it the image cannot serve the firmware.
  decl.trailing.clear();
  auto without = Flash().set("partitions", rows).file("upd.bin", sim::buildImage(decl)).run({"-f", "upd.bin", "-y"});
  ExpectClean(without);
  EXPECT_EQ(without.exitCode, 0) << without.out;  // sent with the table's instance, which is all it has

  // Two rows that want two different instances cannot both be served.
  auto twoInstances = Flash()
                          .set("partitions", "WCOD:0x3B0:0x50000:0x3B1:0x50001+WCOD:0x3B1:0x50000:0x3B2:0x50001")
                          .file("upd.bin", b.bytes)
                          .run({"-f", "upd.bin", "-y"});
  ExpectClean(twoInstances);
  // The image holds both 0x3B1 and 0x3B2, so the refusal comes from the rows asking for two
  // different instances and not from a missing partition.
  EXPECT_EQ(twoInstances.exitCode, 1);
  EXPECT_TRUE(Has(twoInstances.out, Error("\nError 8771: Invalid File. \n"))) << twoInstances.out;
}

TEST(QorflashUpdate, NoFlowReadsMoreThanFourPartitionRowsWhateverTheCountSays) {
  // Four rows and a fifth for VYQC, whose tag and version the reply's last
  // 16 bytes hold; the reply claims nine.
  Flash flash("desktop,no-kernel-client,row-count=9");
  // Rows three and four repeat the first two, so they add nothing to the payload and VYQC is the
  // first row beyond the limit. A flow that trusted the count of nine would find VYQC and behave
  // differently in the last three cases.
  flash.set("partitions",
            "WCOD:0x3A1:0x50000:0x3A2:0x50001+LOCL:1:0x20000:1:0x20001+WCOD:0x3A1:0x50000:0x3A2:0x50001+"
            "LOCL:1:0x20000:1:0x20001+VYQC:1:0x40000:1:0x40001:7.7.7.7");
  Built full = Build(FullImage());
  const std::string notListed =
      Error("\nError 8789: Unable to read FW version from file. Please verify the update image used.\n");
  // The fifth row must look absent in each flow. The partial update also prints the ParID line,
  // where 0x43515956 is V, Y, Q, C read as a little-endian number; the instance-id flow has to end
  // without it.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<uint8_t> payload;  // empty: nothing is sent
    int exitCode;
    std::string shown;
  } cases[] = {
      {"full update", {"-f", "upd.bin", "-y"}, FullPayload(full), 0, Success(kCompleted)},
      {"partial update", {"-f", "upd.bin", "-partid", "wcod"},
       sim::concatenate(full.bytes, {full.layout.partitions[2]}), 0, Success(kCompleted)},
      {"partial update of the fifth row", {"-f", "upd.bin", "-partid", "vyqc"}, {}, 1,
       notListed + Error("ParID: 0x43515956\tInstId: 0x0\n")},
      {"by instance id, the fifth row", {"-f", "upd.bin", "-partid", "vyqc", "-instid", "1"}, {}, 1, notListed},
      {"partition version of the fifth row", {"-partver", "vyqc"}, {}, 1,
       Error("\nError 8831: Binary is not present. \n") + Error("\nError 8830: Display Partition Version failed. \n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy for each case, because file() and expect() change the object: a payload expected by
    // one case would otherwise still be set in the next.
    Flash run = flash;
    run.file("upd.bin", full.bytes);
    // An expected payload makes sense only when something is sent, so the cases that end in an
    // error leave the check out.
    if (!c.payload.empty()) run.expect(c.payload);
    auto r = run.run(c.args);
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_TRUE(r.out.ends_with(c.shown)) << r.out;
    EXPECT_EQ(Starts(r).size(), c.payload.empty() ? 0u : 1u);
  }
}

TEST(QorflashUpdate, EachFlowAsksForThePartitionListWithItsOwnSelector) {
  Built full = Build(FullImage());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // The values in the order they are asked for. The partial update asks for the list twice, so
    // its entry appears twice.
    std::vector<std::string> selectors;
  } cases[] = {
      {"full update", {"-f", "upd.bin", "-y"}, {"selector=0"}},
      {"partial update", {"-f", "upd.bin", "-partid", "wcod"}, {"selector=1", "selector=1"}},
      {"by instance id", {"-f", "upd.bin", "-partid", "locl", "-instid", "1"}, {"selector=1"}},
      {"partition version", {"-partver", "locl"}, {"selector=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Flash("desktop,no-kernel-client").file("upd.bin", full.bytes).run(c.args);
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    std::vector<std::string> selectors;
    for (const std::string& note : TraceLines(r.trace, "note"))
      if (note.rfind("update client: partition attributes ", 0) == 0) selectors.push_back(note.substr(36));
    // The prefix cut off above is 36 characters long, which leaves "selector=1". Comparing whole
    // lists checks the number and the order of the requests, so an extra request fails the test
    // too.
    EXPECT_EQ(selectors, c.selectors) << r.trace;
  }
}

TEST(QorflashUpdate, AFullUpdateNeedsEveryPartitionTheFirmwareLists) {
  ImageDecl decl = FullImage();
  // LOCL is the last of the four partitions. The desktop's firmware still lists it, so the full
  // update is refused as a whole and the remaining three are not sent.
  decl.partitions.pop_back();  // no LOCL
  auto r = Flash().file("upd.bin", sim::buildImage(decl)).run({"-f", "upd.bin", "-y"});
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.out, Error("\nError 8771: Invalid File. \n"))) << r.out;
  EXPECT_TRUE(Starts(r).empty());
}

}  // namespace
}  // namespace qorflash_e2e
