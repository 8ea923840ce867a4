// What the fuzz targets share: a reader of the fuzz bytes and its writer for
// seeds, the firmware's side of every host-interface exchange played from
// the bytes (or recorded from the simulator's own models, for seeds), and
// the process and machine upkeep that lets one machine serve input after
// input: each target builds its machine once and renews only what an input
// can change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/models/host_interface.h"
#include "tests/support/tool_tables.h"

namespace qorfuzz {

// The fuzz bytes front to back; a read past the end gives zeros (or fewer
// bytes), so every input is a whole script.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes = {}) : bytes_(bytes) {}
  bool empty() const { return at_ >= bytes_.size(); }
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  // At most n bytes.
  std::span<const uint8_t> take(size_t n);
  std::span<const uint8_t> rest() { return take(bytes_.size()); }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// Writes what a Reader reads back.
class Writer {
 public:
  Writer& u8(uint8_t value);
  Writer& u16(uint16_t value);
  Writer& u32(uint32_t value);
  Writer& bytes(std::span<const uint8_t> data);
  Writer& text(const std::string& data);
  std::vector<uint8_t> data;
};

// The firmware's side of a run, as a stream of events in the order the run
// meets them:
//   a connect to any client takes a u32, the maximum message length it reports;
//   a request takes a u8 whose low two bits count the messages queued in
//     answer (0: none); each is a u16 length and that many bytes, cut to the
//     connection's maximum length and to kLongestReply;
//   a hooked configuration read takes a u32, the register's value.
// Once the bytes run out, connects report 0, requests get no answer and
// hooked registers keep their stored value.
class Script {
 public:
  void start(std::span<const uint8_t> bytes) { reader_ = Reader(bytes); }
  uint32_t connect() { return reader_.u32(); }
  std::vector<std::vector<uint8_t>> answer();
  uint32_t registerValue(uint32_t stored) { return reader_.empty() ? stored : reader_.u32(); }

 private:
  Reader reader_;
};

// No reply of these clients is longer than the default read of the client
// (2048 bytes): the longest the firmware sends is the 456-byte security
// information.
inline constexpr size_t kLongestReply = 2048;

// Writes a run's events in the Script layout while the simulator's models
// answer it.
class Recorder {
 public:
  void connect(uint32_t maxLength) { out.u32(maxLength); }
  void answer(const std::vector<std::vector<uint8_t>>& messages);
  void registerValue(uint32_t value) { out.u32(value); }
  Writer out;
};

// Every client of GuidList answered from the script.
void ScriptEveryClient(sim::HostInterface& device, Script& script);
// Every client of GuidList the device has, wrapped so that its answers are
// recorded. `later`, when given, may name for a client the messages its
// model would send later on its own (an end-status message): the recording
// queues them at once, in answer to the request, where a script holds them.
using LaterMessages = std::function<std::vector<std::vector<uint8_t>>(std::span<const uint8_t> request)>;
void RecordEveryClient(sim::HostInterface& device, Recorder& recorder,
                       const std::function<LaterMessages(const sim::Guid&)>& later = {});

// The dword registers of a function read from the script (or recorded).
void ScriptRegisters(sim::PciFunction& function, std::span<const uint32_t> offsets, Script& script);
void RecordRegisters(sim::PciFunction& function, std::span<const uint32_t> offsets, Recorder& recorder);

// Once per process: standard output goes to /dev/null and a fresh
// directory of the target's is made (removed at exit; in TMPDIR, else in
// memory where the system has it), so that the programs' console and error
// log cost little and their files land nowhere else.
void QuietProcess(const char* name);
// The working directory is that directory while one is alive (the set-up
// and each input run in it; libFuzzer's own paths stay the caller's).
class InWorkDirectory {
 public:
  InWorkDirectory();
  ~InWorkDirectory();
  InWorkDirectory(const InWorkDirectory&) = delete;
  InWorkDirectory& operator=(const InWorkDirectory&) = delete;

 private:
  int previous_ = -1;
};
// After every input: the programs' logs are closed and the error log is
// removed, so the next run starts it afresh rather than growing it for ever.
void CloseLogs();
// Removes a file of the working directory, if there is one. A file written
// again by every input is removed first rather than truncated: some file
// systems (ext4) wait for the old contents to reach the disk when a file
// just written is truncated and closed, a wait that cut the targets that
// write files to a few hundred inputs a second.
void RemoveFile(const char* name);
// Runs the events models left on the virtual clock (progress, late
// replies), so the models can be renewed under them; aborts when they do
// not end.
void Settle(sim::Machine& machine);
// Aborts when a model saw the product break a protocol, or when the run left
// more of the machine's descriptors open than `descriptors`; then forgets
// what the machine and its models recorded (flash cycles, driver logs).
void Check(sim::Machine& machine, size_t descriptors = 0);

// Writes bytes into the machine's physical memory (nothing for none).
void PutMemory(sim::Machine& machine, uint64_t at, std::span<const uint8_t> bytes);

// Aborts, naming the fault, unless the run left what holds.
void Require(bool holds, const char* what);

// A command line from the input's words (split at NUL bytes, at most
// kMaxWords), parsed with the tool's tables as the program starts with them.
inline constexpr size_t kMaxWords = 24;
void ParseWords(qortest::TablesAtStart& tables, std::span<const uint8_t> input);

// Seed files: DIRECTORY/NAME.
void WriteSeed(const std::string& directory, const std::string& name, std::span<const uint8_t> bytes);
// An argument vector as NUL-separated words (the command-line targets' input).
std::vector<uint8_t> Words(const std::vector<std::string>& words);
std::vector<std::string> SplitWords(std::span<const uint8_t> bytes, size_t maxWords);

}  // namespace qorfuzz
