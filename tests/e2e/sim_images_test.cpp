// The sim build as a new user meets it: the images qorflash-sim-images
// writes for a scenario and what qorflash-sim does with each, a restore
// point saved and put back, and QOR_SIM_SCENARIO=help.
#include "sim/scenarios.h"
#include "tests/e2e/qorflash_e2e.h"

namespace qorflash_e2e {
namespace {

// Has qorflash-sim-images write its image files for a scenario, then feeds them to qorflash-sim
// and checks how each update ends. Images runs the writer and returns the files by name; a Flash
// gets them through file, may be told the payload to expect, and is then run with a command line.
// The START notes in the trace tell whether an update began and with which parameters, which the
// console text alone does not show. The restore point tests make the same round trip with a file
// that qorflash-sim saved itself, and the last tests cover the scenario words.
const std::string kCompleted = Success("\nFW Update is completed successfully.\n");
const std::string kInvalidFile = Error("\nError 8771: Invalid File. \n");
const std::string kSkuMismatch = Error("\nError 8704: Firmware update operation not initiated due to a SKU mismatch\n");

// The files the writer puts in its working directory for the scenario.
std::map<std::string, std::string> Images(const std::string& scenario) {
  // The writer is given its own working directory as the target, so what it writes comes back in
  // the run's files. Its output must list each one by path.
  auto r = qortest::runProgram(QORFLASH_SIM_IMAGES, {"."}, qortest::onScenario(scenario));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const auto& [name, bytes] : r.files) EXPECT_TRUE(Has(r.out, "./" + name + " ")) << name << ":\n" << r.out;
  return r.files;
}

// Converting to unsigned keeps the bit pattern of every byte, also where char is signed: a char of
// -1 becomes 0xff.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(SimImages, EachImageOfTheDesktopDoesWhatItsLineSays) {
  std::map<std::string, std::string> images = Images("desktop");
  std::vector<std::string> names;
  for (const auto& [name, bytes] : images) names.push_back(name);
  // The map is sorted by name, so this list has to be in alphabetical order. A new image must be
  // added here as well.
  EXPECT_EQ(names, (std::vector<std::string>{"full.bin", "instance.bin", "locl.bin", "truncated.bin", "wcod.bin",
                                             "wrong-sku.bin"}));
  // instance.bin holds the instances 0x3a1 and 0x3a2 of WCOD, of one size each.
  std::string instance = images["instance.bin"];
  // Both instances have the same size, so the middle of the file is where the second one begins.
  std::vector<uint8_t> first = Bytes(instance.substr(0, instance.size() / 2));
  std::vector<uint8_t> second = Bytes(instance.substr(instance.size() / 2));
  // An empty payload means that the bytes sent are not checked. The two instance rows expect the
  // same START note with tag WCOD, so only their payloads prove that -instid picked the right
  // half.
  struct Case {
    std::vector<std::string> args;
    std::optional<std::vector<uint8_t>> payload;
    int exitCode;
    std::string shown;
    const char* start;  // in the START note; null: no update starts
  } cases[] = {
      {{"-fwver", "full.bin"}, {}, 0, "FW Version: 16.1.25.1866\n", nullptr},
      {{"-f", "full.bin"}, {}, 0, kCompleted, "partial=0 password-length=0 tag=0"},
      {{"-f", "wcod.bin", "-partid", "wcod"}, Bytes(images["wcod.bin"]), 0, kCompleted, "partial=1 password-length=0 tag=WCOD"},
      {{"-f", "locl.bin", "-partid", "locl"}, Bytes(images["locl.bin"]), 0, kCompleted, "partial=1 password-length=0 tag=LOCL"},
      {{"-f", "instance.bin", "-partid", "wcod", "-instid", "0x3a1"}, first, 0, kCompleted, "partial=1 password-length=0 tag=WCOD"},
      {{"-f", "instance.bin", "-partid", "wcod", "-instid", "0x3a2"}, second, 0, kCompleted, "partial=1 password-length=0 tag=WCOD"},
      {{"-f", "truncated.bin"}, {}, 1, kInvalidFile, nullptr},
      {{"-f", "wrong-sku.bin"}, {}, 1, kSkuMismatch, nullptr},
  };
  for (const Case& c : cases) {
    // Rows have two, four or six arguments. One with more than four must have six, since the
    // instance number is taken from index 5.
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 4 ? " " + c.args[5] : ""));
    // Each case gets a fresh Flash, so no expected payload is carried over from the row before.
    // All images are present, and the command line alone selects one.
    Flash flash;
    for (const auto& [name, bytes] : images) flash.file(name, bytes);
    if (c.payload) flash.expect(*c.payload);
    auto r = flash.run(c.args);
    ExpectClean(r);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_TRUE(r.out.ends_with(c.shown)) << r.out;
    // Fatal, because the next check reads the first note. Showing a version and refusing a file
    // must both leave no START note at all.
    ASSERT_EQ(Starts(r).size(), c.start ? 1u : 0u) << r.trace;
    if (c.start) {
      EXPECT_TRUE(Has(Starts(r)[0], c.start)) << Starts(r)[0];
    }
    if (c.payload) {
      EXPECT_TRUE(Has(r.trace, "as expected")) << r.trace;
    }
  }
}

// The version of full.bin is one step above the running one. In the first case the last two parts
// stand at 65535, the 16-bit maximum, so both go to 0 and the carry turns 17.0 into 17.1.
TEST(SimImages, TheImagesFollowTheScenariosFirmware) {
  struct Case {
    std::string scenario;
    std::string version;        // of full.bin
    std::vector<std::string> partitions;  // the partition images written
  } cases[] = {
      {"desktop,running=17.0.65535.65535", "17.1.0.0", {"locl.bin", "wcod.bin"}},
      // A platform of the corporate class, whose firmware lists no partition.
      {"mobile", "15.0.40.2211", {}},
      {"desktop,partitions=LOCL:1:0x20000:2:0x20001", "16.1.25.1866", {"locl.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    std::map<std::string, std::string> images = Images(c.scenario);
    // Both names are tried in every case, so an image for a partition that the firmware does not
    // list fails the test too.
    for (const char* name : {"locl.bin", "wcod.bin"}) {
      bool wanted = std::find(c.partitions.begin(), c.partitions.end(), name) != c.partitions.end();
      EXPECT_EQ(images.count(name), wanted ? 1u : 0u) << name;
    }
    // One listed partition is enough for instance.bin: the third case has LOCL alone and still
    // gets it.
    EXPECT_EQ(images.count("instance.bin"), c.partitions.empty() ? 0u : 1u);
    Flash flash(c.scenario);
    for (const auto& [name, bytes] : images) flash.file(name, bytes);
    EXPECT_TRUE(flash.run({"-fwver", "full.bin"}).out.ends_with("FW Version: " + c.version + "\n"));
    auto full = flash.run({"-f", "full.bin", "-y"});
    ExpectClean(full);
    EXPECT_EQ(full.exitCode, 0) << full.out;
    EXPECT_TRUE(full.out.ends_with(kCompleted)) << full.out;
    for (const std::string& name : c.partitions) {
      // The partition id is the first four letters of the file name, so locl.bin is sent as locl.
      auto partial = flash.run({"-f", name, "-partid", name.substr(0, 4)});
      EXPECT_EQ(partial.exitCode, 0) << name << partial.out;
    }
    auto refused = flash.run({"-f", "wrong-sku.bin", "-y"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.ends_with(kSkuMismatch)) << refused.out;
  }
  // The desktop's images are of the other platform class than the mobile's.
  Flash mobile("mobile");
  // This is the desktop's valid full.bin, which completes on its own platform, so the refusal
  // comes from the platform and not from a damaged file.
  auto r = mobile.file("full.bin", Images("desktop")["full.bin"]).run({"-f", "full.bin", "-y"});
  EXPECT_TRUE(r.out.ends_with(kSkuMismatch)) << r.out;
}

TEST(SimImages, AnImageThatCannotBeWrittenFailsTheRun) {
  // A missing argument ends with 2 and a directory that cannot be made with 1, so a caller can
  // tell wrong usage from a failed write.
  auto usage = qortest::runProgram(QORFLASH_SIM_IMAGES, {});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_TRUE(Has(usage.err, "usage: ")) << usage.err;

  qortest::RunOptions blocked;
  blocked.files["full.bin"] = "";  // a file where the directory should be
  auto r = qortest::runProgram(QORFLASH_SIM_IMAGES, {"full.bin/images"}, blocked);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Has(r.err, "cannot make directory full.bin/images")) << r.err;
}

TEST(SimRestorePoint, ASavedRestorePointIsTheRunningFirmwareAndGoesBackIn) {
  // The second scenario sets a version of its own, which shows that the restore point carries the
  // version that is running.
  for (const char* scenario : {"desktop", "mobile,running=16.2.0.7"}) {
    SCOPED_TRACE(scenario);
    auto saved = Flash(scenario).run({"-save", "rp.bin"});
    ExpectClean(saved);
    ASSERT_EQ(saved.exitCode, 0) << saved.out;
    std::vector<uint8_t> rp = Bytes(saved.files["rp.bin"]);

    Flash again(scenario);
    again.file("rp.bin", rp);
    std::string running = again.run({"-fwver"}).out;
    // Cuts off the banner and keeps the text from the last version line on. If there is no such
    // line, substr throws and the test fails.
    running = running.substr(running.rfind("FW Version: "));
    EXPECT_TRUE(again.run({"-fwver", "rp.bin"}).out.ends_with(running));

    // The saved file has the running version, so it is refused until -allowsv is given. The same
    // file then goes in as a full update with flags=0x1, and its bytes must arrive unchanged.
    auto same = again.run({"-f", "rp.bin", "-y"});
    EXPECT_EQ(same.exitCode, 1);
    EXPECT_TRUE(same.out.ends_with(
        Error("\nError 8772: Invalid usage, -allowsv switch required to update the same version firmware\n")))
        << same.out;

    auto applied = again.expect(rp).run({"-f", "rp.bin", "-y", "-allowsv"});
    ExpectClean(applied);
    EXPECT_EQ(applied.exitCode, 0) << applied.out;
    ASSERT_EQ(Starts(applied).size(), 1u);
    EXPECT_TRUE(Has(Starts(applied)[0], "partial=0 password-length=0 tag=0 caller=0 flags=0x1")) << Starts(applied)[0];
    EXPECT_TRUE(Has(applied.trace, "as expected")) << applied.trace;
  }
}

TEST(SimScenarios, HelpListsEveryScenarioModifierAndSettingAndAnUnknownNameToo) {
  for (const char* program : {QORVIEW_SIM, QORFLASH_SIM, QORFLASH_SIM_IMAGES}) {
    SCOPED_TRACE(program);
    auto help = qortest::runProgram(program, {"-ver"}, qortest::onScenario("help"));
    EXPECT_EQ(help.exitCode, 0);
    // The text comes from the same function that the simulator offers, so a new scenario needs no
    // change here. Equality also shows that -ver itself printed nothing.
    EXPECT_EQ(help.out, sim::scenarioHelp());
    EXPECT_TRUE(help.files.empty());
    // An unknown word is named first, then listed like help, and the run
    // stops with 125: the program never ran.
    struct Unknown {
      const char* scenario;
      const char* first;
    } unknowns[] = {
        {"laptop-on-mars", "qor-sim: unknown scenario 'laptop-on-mars'\n"},
        {"desktop,upside-down", "qor-sim: unknown scenario modifier 'upside-down'\n"},
        {"desktop,colour=blue", "qor-sim: unknown scenario setting 'colour'\n"},
    };
    for (const Unknown& u : unknowns) {
      auto r = qortest::runProgram(program, {"-ver"}, qortest::onScenario(u.scenario));
      EXPECT_EQ(r.exitCode, 125) << u.scenario;
      EXPECT_EQ(r.out, "");
      // For a setting only the part before the equals sign is named, so colour=blue is reported as
      // 'colour'. Here the list goes to the error output, after an empty line, whereas help prints
      // it to the console.
      EXPECT_EQ(r.err, std::string(u.first) + "\n" + sim::scenarioHelp());
    }
  }
}

// The empty word after the last comma must be skipped and not reported as an unknown modifier, and
// the setting before it must still take effect.
TEST(SimScenarios, ATrailingCommaIsAllowed) {
  auto r = qortest::runProgram(QORFLASH_SIM, {"-fwver"}, qortest::onScenario("desktop,running=16.2.0.5,"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(Has(r.out, "FW Version: 16.2.0.5")) << r.out;
}

}  // namespace
}  // namespace qorflash_e2e
