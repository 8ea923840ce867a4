/*
 * Plays the firmware's half of a simulated run from fuzz bytes, and records a run of the
 * simulator's models back into the same byte layout for seeds. One cursor serves connects,
 * requests and register reads alike, so both directions must handle events in the same order and
 * with the same widths. Around this sit the process chores: a private working directory is made
 * first, and set-up, runs and seed writing then each enter it for their duration. Between inputs,
 * logs are dropped, pending events drained and the machine checked before its records are cleared.
 */
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sim/models/oxl_driver.h"
#include "sim/models/spi_controller.h"
#include "tests/fuzz/targets.h"
#include "tests/support/arguments.h"
#include "tools/common/display.h"
#include "tools/common/kelto_linux.h"

namespace qorfuzz {

uint8_t Reader::u8() {
  std::span<const uint8_t> b = take(1);
  return b.empty() ? 0 : b[0];
}

uint16_t Reader::u16() {
  std::span<const uint8_t> b = take(2);
  uint16_t v = 0;
  // Little-endian, whatever the host: bytes 34 12 give 0x1234. If only 34 is left, the result is
  // 0x0034, since missing high bytes count as zero.
  for (size_t i = 0; i < b.size(); ++i) v = static_cast<uint16_t>(v | b[i] << (8 * i));
  return v;
}

uint32_t Reader::u32() {
  std::span<const uint8_t> b = take(4);
  uint32_t v = 0;
  for (size_t i = 0; i < b.size(); ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
  return v;
}

std::span<const uint8_t> Reader::take(size_t n) {
  // The cursor moves only by what was handed out, so it cannot pass the end: with 10 bytes, the
  // cursor at 8 and n = 4, count is 2 and the cursor stops at 10. The inner min keeps the unsigned
  // subtraction from wrapping.
  size_t count = std::min(n, bytes_.size() - std::min(at_, bytes_.size()));
  std::span<const uint8_t> part = bytes_.subspan(std::min(at_, bytes_.size()), count);
  at_ += count;
  return part;
}

Writer& Writer::u8(uint8_t value) {
  data.push_back(value);
  return *this;
}

Writer& Writer::u16(uint16_t value) {
  for (int i = 0; i < 2; ++i) data.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return *this;
}

Writer& Writer::u32(uint32_t value) {
  for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(value >> (8 * i)));
  return *this;
}

Writer& Writer::bytes(std::span<const uint8_t> bytes) {
  data.insert(data.end(), bytes.begin(), bytes.end());
  return *this;
}

Writer& Writer::text(const std::string& text) {
  data.insert(data.end(), text.begin(), text.end());
  return *this;
}

std::vector<std::vector<uint8_t>> Script::answer() {
  std::vector<std::vector<uint8_t>> messages(reader_.u8() & 3);
  for (auto& m : messages) {
    // The length is consumed before the bytes it covers. A length past the end yields a shorter
    // message, and messages still owed once the bytes run out are present but empty.
    std::span<const uint8_t> bytes = reader_.take(reader_.u16());
    m.assign(bytes.begin(), bytes.end());
  }
  return messages;
}

void Recorder::answer(const std::vector<std::vector<uint8_t>>& messages) {
  // Script::answer keeps only the low two bits of the count, so a 4 written here would read back
  // as 0 and its messages would be taken for later events.
  size_t count = std::min<size_t>(messages.size(), 3);
  out.u8(static_cast<uint8_t>(count));
  for (size_t i = 0; i < count; ++i) {
    size_t length = std::min(messages[i].size(), kLongestReply);
    out.u16(static_cast<uint16_t>(length));
    out.bytes(std::span<const uint8_t>(messages[i]).first(length));
  }
}

namespace {

sim::Guid SimGuid(const GUID& guid) {
  sim::Guid g;
  GuidToDriverBytes(guid, g.bytes.data());
  return g;
}

// Ignores what the request says; only the order of requests decides which bytes answer it. The
// script is held by pointer and must outlive the device's use of this client.
class ScriptedClient : public sim::FirmwareClient {
 public:
  explicit ScriptedClient(Script& script) : script_(&script) {}
  // Asked once per connect.
  uint32_t maxMessageLength() const override { return script_->connect(); }
  void onMessage(sim::ClientSession& session, std::span<const uint8_t>) override {
    for (std::vector<uint8_t>& m : script_->answer()) {
      // Can only shorten, as the message's own size is among the limits. The bytes cut off have
      // already left the script, so the next event still starts in the right place.
      m.resize(std::min<size_t>({m.size(), session.maxMessageLength(), kLongestReply}));
      session.reply(std::move(m));
    }
  }

 private:
  Script* script_;
};

class RecordingClient : public sim::FirmwareClient {
 public:
  RecordingClient(std::shared_ptr<sim::FirmwareClient> inner, Recorder& recorder, LaterMessages later)
      : inner_(std::move(inner)), recorder_(&recorder), later_(std::move(later)) {}
  // Every call writes one u32, just as every call on a ScriptedClient reads one; an extra query
  // would shift all later events.
  uint32_t maxMessageLength() const override {
    uint32_t length = inner_->maxMessageLength();
    recorder_->connect(length);
    return length;
  }
  uint8_t protocolVersion() const override { return inner_->protocolVersion(); }
  void onConnect(sim::ClientSession& session) override { inner_->onConnect(session); }
  void onMessage(sim::ClientSession& session, std::span<const uint8_t> request) override {
    inner_->onMessage(session, request);
    // The model's answers must be taken off the session to be seen, so they are drained, recorded,
    // and then queued again in the same order, with the later messages behind them.
    std::vector<std::vector<uint8_t>> queued;
    while (session.hasMessage()) queued.push_back(session.takeMessage());
    if (later_)
      for (std::vector<uint8_t>& m : later_(request)) queued.push_back(std::move(m));
    recorder_->answer(queued);
    for (std::vector<uint8_t>& m : queued) session.reply(std::move(m));
  }

 private:
  std::shared_ptr<sim::FirmwareClient> inner_;
  Recorder* recorder_;
  LaterMessages later_;
};

// Empty until QuietProcess has made the directory, which also makes it the mark that the process
// is already set up.
std::string g_workDirectory;

// TMPDIR when set, else memory when the system offers it: nearly every input
// writes and removes the error log, which on a disk file system costs more
// than the run itself.
std::string TemporaryDirectory() {
  constexpr const char* kMemory = "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  struct stat status {};
  // An empty TMPDIR counts as unset. Creating entries in a directory takes both write and search
  // permission, hence both access bits.
  if ((tmp == nullptr || *tmp == '\0') && ::stat(kMemory, &status) == 0 && S_ISDIR(status.st_mode) &&
      ::access(kMemory, W_OK | X_OK) == 0)
    return kMemory;
  return std::filesystem::temp_directory_path().string();
}

void RemoveWorkDirectory() {
  // With an error code, remove_all reports failure instead of throwing; an exception leaving an
  // exit handler would terminate the process.
  std::error_code ignored;
  std::filesystem::remove_all(g_workDirectory, ignored);
}

}  // namespace

void ScriptEveryClient(sim::HostInterface& device, Script& script) {
  for (const GUID& guid : GuidList) device.addClient(SimGuid(guid), std::make_shared<ScriptedClient>(script));
}

void RecordEveryClient(sim::HostInterface& device, Recorder& recorder,
                       const std::function<LaterMessages(const sim::Guid&)>& later) {
  for (const GUID& guid : GuidList) {
    sim::Guid g = SimGuid(guid);
    if (device.client(g) == nullptr) continue;
    // Swapped out first: the model lives on inside its wrapper.
    std::shared_ptr<sim::FirmwareClient> model = device.addClient(g, nullptr);
    device.addClient(g, std::make_shared<RecordingClient>(std::move(model), recorder, later ? later(g) : nullptr));
  }
}

// The hooks keep a reference to the script, so it must live as long as the function can be read.
void ScriptRegisters(sim::PciFunction& function, std::span<const uint32_t> offsets, Script& script) {
  for (uint32_t offset : offsets)
    function.onRead(offset, [&script](uint32_t stored) { return script.registerValue(stored); });
}

void RecordRegisters(sim::PciFunction& function, std::span<const uint32_t> offsets, Recorder& recorder) {
  for (uint32_t offset : offsets)
    function.onRead(offset, [&recorder](uint32_t stored) {
      // The stored value is passed on unchanged, so recording does not alter what the run sees.
      recorder.registerValue(stored);
      return stored;
    });
}

void QuietProcess(const char* name) {
  // The first caller's name wins; later targets in the same process share its directory.
  if (!g_workDirectory.empty()) return;
  std::string pattern = TemporaryDirectory() + "/" + name + "-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("fuzz working directory");
    std::abort();
  }
  g_workDirectory = pattern;
  std::atexit(RemoveWorkDirectory);
  // Standard error stays open, so the messages printed before an abort are still seen.
  if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "r", stdin) == nullptr) {
    std::perror("/dev/null");
    std::abort();
  }
}

// Needs QuietProcess to have run, and aborts otherwise. The old directory is kept as a descriptor,
// so returning to it does not depend on its path.
InWorkDirectory::InWorkDirectory() : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (previous_ < 0 || g_workDirectory.empty() || chdir(g_workDirectory.c_str()) != 0) {
    std::perror("fuzz working directory");
    std::abort();
  }
}

InWorkDirectory::~InWorkDirectory() {
  if (fchdir(previous_) != 0) std::perror("previous working directory");
  ::close(previous_);
}

// The name is relative, so call this while an InWorkDirectory is alive; elsewhere it would remove
// the caller's own error.log.
void CloseLogs() {
  ExitHandler();
  RemoveFile("error.log");
}

void RemoveFile(const char* name) {
  if (::unlink(name) != 0 && errno != ENOENT) {
    std::perror(name);
    std::abort();
  }
}

void SetUpInWorkDirectory(const Target& target) {
  QuietProcess(target.name);
  InWorkDirectory in;
  target.setUp();
}

int RunInWorkDirectory(const Target& target, std::span<const uint8_t> input) {
  InWorkDirectory in;
  return target.run(input);
}

void WriteSeedsInWorkDirectory(const Target& target, const std::string& directory) {
  QuietProcess("qor_fuzz_seeds");
  InWorkDirectory in;
  target.writeSeeds(directory);
}

int WriteSeedsMain(int argc, char** argv, std::initializer_list<const Target*> targets) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  // Made absolute before the working directory changes. A relative path would otherwise land in
  // the temporary directory and be deleted at exit.
  std::string directory = std::filesystem::absolute(argv[1]).string();
  for (const Target* target : targets) WriteSeedsInWorkDirectory(*target, directory + "/" + target->name);
  return 0;
}

void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "after the run: %s\n", what);
  std::abort();
}

void ParseWords(qortest::TablesAtStart& tables, std::span<const uint8_t> input) {
  qortest::Arguments arguments(tables.tables().program, SplitWords(input, kMaxWords));
  tables.parse(arguments.argc(), arguments.argv());
}

void Settle(sim::Machine& machine) {
  for (int i = 0; i < 100000 && machine.clock().runNextEvent(); ++i) {
  }
  // The loop stops on an empty queue or at its cap, and an event still pending tells the two
  // apart, for instance one that keeps rescheduling itself.
  if (machine.clock().nextEventTime()) {
    std::fprintf(stderr, "the models' events on the virtual clock do not end\n");
    std::abort();
  }
}

void Check(sim::Machine& machine, size_t descriptors) {
  if (!machine.violations().empty()) {
    std::fprintf(stderr, "simulator violation: %s\n", machine.violations().front().c_str());
    std::abort();
  }
  // Only growth counts: with a baseline of 3, 5 open descriptors report 2 left open, while 2 pass.
  // The comparison also keeps the unsigned subtraction in the message from wrapping.
  if (machine.openDescriptors() > descriptors) {
    std::fprintf(stderr, "the run left %zu of the machine's descriptors open\n", machine.openDescriptors() - descriptors);
    std::abort();
  }
  machine.forgetRecords();
  // And the models' own logs, which would grow with every input.
  for (sim::SpiController* spi : machine.findAll<sim::SpiController>()) spi->cycles.clear();
  for (sim::OxlDriver* driver : machine.findAll<sim::OxlDriver>()) {
    driver->debugTexts.clear();
    driver->releases.clear();
  }
}

void PutMemory(sim::Machine& machine, uint64_t at, std::span<const uint8_t> bytes) {
  if (!bytes.empty()) machine.memory().writeBytes(at, bytes.data(), bytes.size());
}

void WriteSeed(const std::string& directory, const std::string& name, std::span<const uint8_t> bytes) {
  std::filesystem::create_directories(directory);
  std::ofstream out(directory + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Words(const std::vector<std::string>& words) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < words.size(); ++i) {
    // Separators go between words, not after the last: "a" and "b" become 61 00 62. No words and a
    // single empty word both give no bytes, which SplitWords reads as no words.
    if (i != 0) out.push_back(0);
    out.insert(out.end(), words[i].begin(), words[i].end());
  }
  return out;
}

std::vector<std::string> SplitWords(std::span<const uint8_t> bytes, size_t maxWords) {
  std::vector<std::string> words;
  if (bytes.empty()) return words;
  words.emplace_back();
  for (uint8_t b : bytes) {
    if (b != 0) {
      words.back().push_back(static_cast<char>(b));
    } else {
      // The NUL that would start a word too many ends the split, and the rest is dropped: with a
      // limit of 2, a NUL b NUL c gives "a" and "b". Below the limit, adjacent or trailing NULs
      // make empty words.
      if (words.size() == maxWords) break;
      words.emplace_back();
    }
  }
  return words;
}

}  // namespace qorfuzz
