// What the qorflash-sim tests share: a run on a scenario with files in the
// working directory, the images they send, and readers of the console and
// the simulator's trace.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sim/images/firmware_images.h"
#include "sim/images/image_builder.h"
#include "tests/support/io.h"
#include "tests/support/process.h"

namespace qorflash_e2e {

using sim::ImageDecl;
using sim::ImageLayout;
using sim::ImageVersion;
using sim::PartitionDecl;
using sim::PartitionInfo;

// The desktop scenario's firmware and partition list.
inline constexpr ImageVersion kRunning{16, 1, 25, 1865};
inline constexpr ImageVersion kNewer{16, 1, 30, 2000};
inline constexpr ImageVersion kOlder{16, 0, 15, 1000};
inline constexpr uint32_t kWcodInstance = 0x3A2;  // the second pair of the WCOD row
inline constexpr uint32_t kWcodWord = 0x00050001;
inline constexpr uint32_t kLoclInstance = 0x1;
inline constexpr uint32_t kLoclWord = 0x00020001;

inline std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How TextOutput shows an error, a warning and a success (resets removed).
inline std::string Error(const std::string& text) { return "\033[31m" + text; }
inline std::string Warning(const std::string& text) { return "\033[33m" + text; }
inline std::string Success(const std::string& text) { return "\033[32m" + text; }

// A code partition (FTPR or NFTP) of the given version.
inline PartitionDecl Code(const std::string& tag, ImageVersion version = kNewer, uint8_t pattern = 0x11) {
  PartitionDecl p;
  p.tag = tag;
  p.manifest.version = version;
  p.manifest.info = PartitionInfo{1, 0, 1, {}, {}};
  p.pattern = pattern;
  p.payloadBytes = 3000;
  return p;
}

// A partition of the firmware's list (WCOD, LOCL, ...) for one instance.
inline PartitionDecl Instance(const std::string& tag, uint32_t instanceId, uint32_t versionWord, uint8_t pattern = 0x40,
                              size_t payloadBytes = 2000) {
  return sim::instancePartition(tag, kNewer, instanceId, versionWord, pattern, payloadBytes);
}

// A full image that fits the desktop: FTPR, NFTP, WCOD and LOCL.
inline ImageDecl FullImage(ImageVersion version = kNewer) {
  ImageDecl image;
  image.partitions = {Code("FTPR", version, 0x11), Code("NFTP", version, 0x22),
                      Instance("WCOD", kWcodInstance, kWcodWord, 0x33), Instance("LOCL", kLoclInstance, kLoclWord, 0x44)};
  return image;
}

// The trace lines of one kind ("note", "violation", "reboot").
inline std::vector<std::string> TraceLines(const std::string& trace, const std::string& kind) {
  std::vector<std::string> lines;
  std::string head = kind + ": ";
  for (size_t at = 0; at < trace.size();) {
    size_t end = trace.find('\n', at);
    std::string line = trace.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.rfind(head, 0) == 0) lines.push_back(line.substr(head.size()));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// The START notes of the update client.
inline std::vector<std::string> Starts(const qortest::RunResult& r) {
  std::vector<std::string> starts;
  for (const std::string& note : TraceLines(r.trace, "note"))
    if (note.rfind("update client: START", 0) == 0) starts.push_back(note);
  return starts;
}

// One qorflash-sim run: a scenario built up from modifiers and settings, and
// the files the run finds in its working directory.
class Flash {
 public:
  explicit Flash(std::string scenario = "desktop") { options_.scenario = std::move(scenario); }

  Flash& with(const std::string& modifier) {
    options_.scenario += "," + modifier;
    return *this;
  }
  Flash& set(const std::string& name, const std::string& value) { return with(name + "=" + value); }
  Flash& file(const std::string& name, const std::vector<uint8_t>& bytes) {
    options_.files[name] = Text(bytes);
    return *this;
  }
  Flash& file(const std::string& name, const std::string& text) {
    options_.files[name] = text;
    return *this;
  }
  // The firmware checks that the update it reassembles is these bytes.
  Flash& expect(const std::vector<uint8_t>& payload) {
    file("expected-payload.bin", payload);
    return set("expect-payload", "expected-payload.bin");
  }
  Flash& env(const std::string& name, const std::string& value) {
    options_.env[name] = value;
    return *this;
  }
  Flash& input(const std::string& text) {
    options_.input = text;
    return *this;
  }
  // `text` typed once the output shows `prompt`, `before` having run on the
  // working directory first.
  Flash& answer(const std::string& prompt, std::function<void(const std::string& work)> before,
                const std::string& text) {
    options_.answer = qortest::Answer{prompt, std::move(before), text};
    return *this;
  }

  qortest::RunResult run(const std::vector<std::string>& args) const {
    qortest::RunResult r = qortest::runProgram(QORFLASH_SIM, args, options_);
    r.out = qortest::withoutResets(r.out);
    return r;
  }

 private:
  qortest::RunOptions options_;
};

// A run must not hang and the simulator must have seen nothing malformed.
inline void ExpectClean(const qortest::RunResult& r) {
  EXPECT_FALSE(r.timedOut);
  EXPECT_TRUE(TraceLines(r.trace, "violation").empty()) << r.trace;
  EXPECT_FALSE(Has(r.err, "qor-sim: violation")) << r.err;
}

}  // namespace qorflash_e2e
