// qorflash-sim's commands other than the updates: usage, help, version,
// the platform check, image, firmware and partition versions, the restore
// point and the log file.
#include "tests/e2e/qorflash_e2e.h"

namespace qorflash_e2e {
namespace {

// Runs the simulated flash tool once per command line and compares exit code, output, files and
// trace with what is expected. A Flash takes a scenario string, then files and settings, and run()
// gives the result that ExpectClean and the other checks look at. Expected screen text goes
// through Error() or Success(), whereas error.log holds the plain words. Checks with ends_with pin
// down the last message, so nothing may follow it; comparisons of the whole output also show that
// nothing else was printed.
constexpr const char* kBanner =
    "\nKorva (R) Firmware Update Utility Version: 11.12.93.2339\n"
    "Copyright (C) The Qor Tools Project. All rights reserved.\n\n";
const std::string kInvalidUsage = Error("\nError 8716: Invalid usage\n");

TEST(QorflashCommands, AnUnusableCommandLineShowsTheHelpAndIsInvalidUsage) {
  // The lines cover no arguments, an unknown option, options without their value, a stray word
  // after a complete command and an option given twice.
  const std::vector<std::string> lines[] = {
      {}, {"-nosuch"}, {"-f"}, {"-f", "a.bin", "stray"}, {"-fwver", "-fwver"}, {"-save"}, {"-partver"},
      {"-f", "a.bin", "-instid", "1"}, {"-h", "-verbose"}, {"-oemid"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    auto r = Flash().run(args);
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 1);
    // Position 0 means that the output begins with the banner; a mere search would also accept it
    // after the help.
    EXPECT_EQ(r.out.find(kBanner), 0u) << r.out;
    EXPECT_TRUE(Has(r.out, "qorflash.exe [-H|?] [-VER] [-EXP]")) << r.out;
    EXPECT_TRUE(r.out.ends_with(kInvalidUsage)) << r.out;
    // The file gets the error alone, without banner or help.
    EXPECT_EQ(r.files["error.log"], "\nError 8716: Invalid usage\n");
    EXPECT_TRUE(TraceLines(r.trace, "note").empty());
  }
}

// Examples asked for a word that is no option end as an unusable command
// line does, after error 47 has named the word (and without the help).
TEST(QorflashCommands, ExamplesOfAWordThatIsNoOptionAreInvalidUsage) {
  // The second line puts the valid word f before the bad one, so the check has to go past the
  // first word. The type is named on the first entry because the compiler cannot deduce it from
  // bare braces.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-exp", "bogus"}, {"-EXP", "f", "bogus"}}) {
    SCOPED_TRACE(args[1]);
    auto r = Flash().run(args);
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 1);
    // The error number and its text are two separate pieces of error output, which is why Error()
    // appears twice.
    EXPECT_EQ(r.out, std::string(kBanner) + "\n" + Error("\nError 47: ") +
                         Error("The following Parameter is not a valid option: bogus \n") + kInvalidUsage);
    EXPECT_EQ(r.files["error.log"],
              "\nError 47: The following Parameter is not a valid option: bogus \n\nError 8716: Invalid usage\n");
    EXPECT_TRUE(TraceLines(r.trace, "note").empty());
  }
}

TEST(QorflashCommands, HelpExamplesAndVersionTouchNoPlatform) {
  // Not even a host-interface function is needed.
  Flash bare("desktop,no-host-interface-function,no-host-interface");
  auto version = bare.run({"-VER"});
  ExpectClean(version);
  EXPECT_EQ(version.exitCode, 0);
  // Equality shows that -VER prints the banner and nothing more.
  EXPECT_EQ(version.out, kBanner);
  // A successful run leaves no error.log behind.
  EXPECT_TRUE(version.files.empty());

  auto help = bare.run({"-?"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(Has(help.out, "-PARTVER <Partition ID> Display the Version of specific partition. \n")) << help.out;
  EXPECT_TRUE(Has(help.out, "-PASS <pass>            QorBX password. Optional with the '-f' option.  \n"));
  // The help keeps silent about -instid, which the test of unusable command lines above also
  // tries.
  EXPECT_FALSE(Has(help.out, "INSTID"));

  auto examples = bare.run({"-exp"});
  EXPECT_EQ(examples.exitCode, 0);
  EXPECT_TRUE(Has(examples.out,
                  "\n  qorflash.exe -f upd.bin \n  This usage will update the FW via QZR with the bin file provided.\n\n"
                  "  qorflash.exe -f upd.bin -partid <wcod or locl>\n"
                  "  This usage will perform a partial update  of the FW via QZR.\n\n"
                  "  qorflash.exe -fwver\n  This usage will display the FW Version of current FW.\n\n"))
      << examples.out;
}

TEST(QorflashCommands, EveryOtherCommandChecksThePlatformFirst) {
  // None of the named files is put in place. A tool that opened its file before checking the
  // platform would report a file error instead.
  const std::vector<std::string> lines[] = {
      {"-fwver"}, {"-partver", "wcod"}, {"-save", "rp.bin"}, {"-f", "upd.bin"}, {"-f", "upd.bin", "-partid", "wcod"}};
  for (const auto& args : lines) {
    SCOPED_TRACE(args[0]);
    auto missing = Flash("desktop,no-host-interface-function").run(args);
    ExpectClean(missing);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, std::string(kBanner) + Error("\nError 8743: Unknown or Unsupported Platform\n") +
                               Error("Cannot locate hardware platform identification\n") +
                               Error("This program cannot be run on the current platform.\n"));
    // The platform's own vendor with another device ends without a word.
    auto unsupported = Flash("desktop,unsupported-device").run(args);
    ExpectClean(unsupported);
    EXPECT_EQ(unsupported.exitCode, 1);
    // Unlike the missing function above, this case has no error text; the exit code alone tells of
    // the failure.
    EXPECT_EQ(unsupported.out, kBanner);
    EXPECT_TRUE(TraceLines(unsupported.trace, "note").empty());
  }
  // Bits 6 and 7 of the device id do not count.
  auto masked = Flash().set("device-id", "0x7ED6").run({"-fwver"});
  EXPECT_EQ(masked.exitCode, 0) << masked.out;
}

TEST(QorflashCommands, FwverShowsTheRunningFirmwareOrAnImage) {
  // The running version is set here, so the output cannot match by way of a built-in default.
  auto running = Flash().set("running", "16.1.25.1865").run({"-fwver"});
  ExpectClean(running);
  EXPECT_EQ(running.exitCode, 0);
  EXPECT_TRUE(running.out.ends_with("FW Version: 16.1.25.1865\n")) << running.out;

  std::vector<uint8_t> full = sim::buildImage(FullImage({17, 2, 3, 4567}));
  std::vector<uint8_t> partition = sim::buildPartition(Instance("WCOD", 1, 1));
  // The extension is matched in any case and taken after the last dot, as "a.b.Bin" shows.
  for (const char* name : {"upd.bin", "UPD.BIN", "a.b.Bin"}) {
    auto r = Flash().file(name, full).run({"-fwver", name});
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 0) << name;
    EXPECT_TRUE(r.out.ends_with("FW Version: 17.2.3.4567\n")) << r.out;
    EXPECT_TRUE(TraceLines(r.trace, "note").empty());
  }
  // A file holding a single partition is accepted too, and the version shown is that partition's
  // own.
  auto alone = Flash().file("wcod.bin", partition).run({"-fwver", "wcod.bin"});
  EXPECT_TRUE(alone.out.ends_with("FW Version: 16.1.30.2000\n")) << alone.out;
}

TEST(QorflashCommands, FwverRefusesAFileThatIsNotABinImage) {
  std::vector<uint8_t> full = sim::buildImage(FullImage());
  // The first three files hold a valid image, so their names alone cause the refusal, and it comes
  // without error 8757. The last two have a proper name and fail later, which adds 8757.
  struct Case {
    std::string name;
    std::vector<uint8_t> contents;
    std::string shown;
  } cases[] = {
      {"upd.img", full, Error("\nError 8771: Invalid File. \n")},
      {"updbin", full, Error("\nError 8771: Invalid File. \n")},  // no dot, no extension
      {"upd.bin.txt", full, Error("\nError 8771: Invalid File. \n")},
      {"none.bin", {}, Error("\nError 8714: Firmware update not initiated due to file open or read failure\n") +
                           Error("\nError 8757: Display FW Version failed.\n")},
      {"junk.bin", std::vector<uint8_t>(600, 0x5A),
       Error("\nError 8771: Invalid File. \n") + Error("\nError 8757: Display FW Version failed.\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Flash flash;
    // Leaving none.bin out is what makes the tool's open fail.
    if (c.name != "none.bin") flash.file(c.name, c.contents);
    auto r = flash.run({"-fwver", c.name});
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.ends_with(c.shown)) << r.out;
  }
}

TEST(QorflashCommands, PartverAsksTheKernelClientThenTheUpdateClient) {
  // The partition is found whatever the case of the name, and the output repeats the name as it
  // was typed.
  auto kernel = Flash().set("kernel-partitions", "WCOD:5.1.2.3").run({"-partver", "Wcod"});
  ExpectClean(kernel);
  EXPECT_EQ(kernel.exitCode, 0);
  EXPECT_TRUE(kernel.out.ends_with("Wcod Version: 5.1.2.3\n")) << kernel.out;

  // Without the kernel client the tool prints error 558 and goes on to the update client, so the
  // run still ends with exit code 0.
  auto fallback = Flash("desktop,no-kernel-client").set("partitions", "LOCL:1:0x20000:1:0x20001:2.4.6.8").run({"-partver", "locl"});
  ExpectClean(fallback);
  EXPECT_EQ(fallback.exitCode, 0);
  EXPECT_TRUE(fallback.out.ends_with(Error("\nError 558: ") + Error("Display Partition Version failed.\n") +
                                     "locl Version: 2.4.6.8\n"))
      << fallback.out;

  // A partition the kernel client does not list is looked up too.
  auto notInKernel = Flash().set("kernel-partitions", "LOCL:2.0.0.4").run({"-partver", "wcod"});
  EXPECT_EQ(notInKernel.exitCode, 0);
  EXPECT_TRUE(notInKernel.out.ends_with("wcod Version: 5.0.1.12\n")) << notInKernel.out;

  // VYQC is an accepted name with no partition behind it, whereas ftpr below is refused as a name;
  // the two have different errors.
  auto absent = Flash().run({"-partver", "VYQC"});
  EXPECT_EQ(absent.exitCode, 1);
  EXPECT_TRUE(absent.out.ends_with(Error("\nError 8831: Binary is not present. \n") +
                                   Error("\nError 8830: Display Partition Version failed. \n")))
      << absent.out;

  auto badName = Flash().run({"-partver", "ftpr"});
  EXPECT_EQ(badName.exitCode, 1);
  EXPECT_TRUE(badName.out.ends_with(Error("\nError 8795: Invalid Partition ID. Try WCOD, LOCL or VYQC\n")));
}

TEST(QorflashCommands, ARestorePointIsSavedAndAppliedAgain) {
  std::vector<uint8_t> restore = sim::buildPartition(Code("FTPR", kNewer, 0x77));
  restore.resize(restore.size() + 5000, 0xC3);  // more than a few chunks
  // The simulated firmware serves source.bin as its restore point, so the saved file can be
  // compared with it byte for byte.
  auto saved = Flash().file("source.bin", restore).set("restore-point", "source.bin").run({"-save", "rp.bin"});
  ExpectClean(saved);
  EXPECT_EQ(saved.exitCode, 0);
  EXPECT_TRUE(saved.out.ends_with(Success("\nSTATUS: restore point operation success.\n"))) << saved.out;
  // Stops the test here if nothing was saved, as the second half feeds on this file.
  ASSERT_EQ(saved.files.count("rp.bin"), 1u);
  EXPECT_EQ(saved.files["rp.bin"], Text(restore));

  // The saved bytes, not the source, go into the second run, which makes this a true round trip.
  std::vector<uint8_t> file(saved.files["rp.bin"].begin(), saved.files["rp.bin"].end());
  auto applied = Flash().file("rp.bin", file).expect(restore).run({"-f", "rp.bin", "-y"});
  ExpectClean(applied);
  EXPECT_EQ(applied.exitCode, 0) << applied.out;
  // Has to be an ASSERT: the next line indexes the first entry and would read past an empty list.
  ASSERT_EQ(Starts(applied).size(), 1u);
  EXPECT_TRUE(Has(Starts(applied)[0], "partial=0 password-length=0 tag=0 caller=0 flags=0x1")) << Starts(applied)[0];
}

TEST(QorflashCommands, ARestorePointNeverReplacesAFile) {
  auto r = Flash().file("rp.bin", "keep me").run({"-save", "rp.bin"});
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.ends_with(Error("\nError 8770: File already exists. \n") +
                              Error("\nError 8828: Restore point operation failed. \n")))
      << r.out;
  // The error alone would not show that the file was left untouched.
  EXPECT_EQ(r.files["rp.bin"], "keep me");
}

TEST(QorflashCommands, ARestorePointTheFirmwareCannotGiveIsRefused) {
  // 8388609 is one byte more than 8 MiB (8388608). All three sizes end in the same pair of errors.
  const char* scenarios[] = {"desktop,restore-size=0", "desktop,restore-size=8388609", "desktop,restore-size=9000"};
  for (const char* scenario : scenarios) {
    SCOPED_TRACE(scenario);
    auto r = Flash(scenario).run({"-save", "rp.bin"});
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.ends_with(Error("\nError 8753: Restore Point Image Failure. \n") +
                                Error("\nError 8828: Restore point operation failed. \n")))
        << r.out;
    // No empty or partly written file may stay behind after the failure.
    EXPECT_EQ(r.files.count("rp.bin"), 0u);
  }
}

TEST(QorflashCommands, TheVerboseLogGetsTheBannerAndTheRun) {
  auto r = Flash().run({"-fwver", "-verbose", "run.log"});
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 0);
  // The log's banner lacks the blank line that opens it on the screen; the rest follows in the
  // same order.
  EXPECT_EQ(r.files["run.log"],
            "Korva (R) Firmware Update Utility Version: 11.12.93.2339\n"
            "Copyright (C) The Qor Tools Project. All rights reserved.\n\n"
            "FW Version: 16.1.25.1865\n");

  // The log is opened before the command runs: the expected output has the banner and the error
  // but no firmware version.
  auto failed = Flash().run({"-fwver", "-verbose", "no/such/dir/run.log"});
  ExpectClean(failed);
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.out, std::string(kBanner) + Error("\nError 8714: Firmware update not initiated due to file "
                                                     "[no/such/dir/run.log] open or read failure\n"));
}

TEST(QorflashCommands, ARefusedCommandLineCreatesNoLogFile) {
  // Two lines fail by the length of the log file's name, 127 and 200 characters. The third has a
  // good log name and fails by its 40-character password, and even then log.txt must not appear.
  const std::vector<std::string> lines[] = {
      {"-verbose", std::string(127, 'l')},
      {"-fwver", "-verbose", std::string(200, 'l')},
      {"-f", "x.bin", "-verbose", "log.txt", "-pass", std::string(40, 'p')},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(args.back().substr(0, 8) + " " + std::to_string(args.size()));
    // This name is the 127-character one cut by a single character. A tool that shortened the name
    // instead of refusing it would overwrite this file, which the last check would notice.
    auto r = Flash().file(std::string(126, 'l'), "keep me").run(args);
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.ends_with(kInvalidUsage)) << r.out;
    EXPECT_EQ(r.files.size(), 2u);  // the file put there and the error log
    EXPECT_EQ(r.files[std::string(126, 'l')], "keep me");
  }
}

TEST(QorflashCommands, WithoutTheHostInterfaceDeviceTheFirmwareCannotBeReached) {
  // Here the platform check passes and the failure comes on connecting, hence error 8193 and not
  // the 8743 of a missing host-interface function.
  auto r = Flash("desktop,no-host-interface").run({"-fwver"});
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.ends_with(
      Error("\nError 8193: Fail to load QZR device driver (PCI access for Windows)\nAbove error is often caused by one "
            "of below reasons:\nAdministrator privilege needed for running the tool\nQOR is in an error state causing "
            "QZR driver fail\nQZR driver is not installed\n") +
      Error("\nError 8757: Display FW Version failed.\n")))
      << r.out;
  // The image is valid and in place, so the missing device is what stops the update.
  auto update = Flash("desktop,no-host-interface").file("upd.bin", sim::buildImage(FullImage())).run({"-f", "upd.bin"});
  EXPECT_EQ(update.exitCode, 1);
  EXPECT_TRUE(Has(update.out, "Error 8193")) << update.out;
}

TEST(QorflashCommands, AClientClaimingMessagesNoClientCanHaveCannotBeReached) {
  // 65537 is one more than 65536, and 4294967295 is the largest 32-bit value, which would wrap if
  // anything were added to it.
  for (const char* length : {"65537", "4294967295"}) {
    SCOPED_TRACE(length);
    auto r = Flash().set("max-message", length).run({"-fwver"});
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, 1);
    // Has() is used since the tool prints more text after this opening, and the next line pins
    // down the end.
    EXPECT_TRUE(Has(r.out, Error("\nError 8193: Fail to load QZR device driver"))) << r.out;
    EXPECT_TRUE(r.out.ends_with(Error("\nError 8757: Display FW Version failed.\n"))) << r.out;
    EXPECT_TRUE(TraceLines(r.trace, "note").empty());
  }
}

TEST(QorflashCommands, AClientWithTooShortMessagesIsRefused) {
  // A length that is too small gets its own error, 8728, and not the 8193 of the lengths that are
  // too large.
  auto r = Flash().set("max-message", "455").run({"-fwver"});
  ExpectClean(r);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.out.ends_with(Error("\nError 8728: Buffer too small\n") +
                              Error("\nError 8757: Display FW Version failed.\n")))
      << r.out;
}

}  // namespace
}  // namespace qorflash_e2e
