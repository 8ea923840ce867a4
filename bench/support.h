// What the benchmarks share: the scenario they run on, child runs of the
// benchmark program itself (so that each side's CPU time and peak resident
// size are its own), rounds of them in turning order, min and median, and
// each side's own cost beside a child that only builds the scenario.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/scenarios.h"

namespace bench {

// Installs the named scenario as the machine; a name the registry does not
// know ends the benchmark.
inline void InstallScenario(const char* name) {
  std::string error;
  std::unique_ptr<sim::Machine> machine = sim::buildScenario(name, &error);
  if (!machine) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(2);
  }
  sim::install(std::move(machine));
}

// A scratch directory under TMPDIR (or /tmp), removed with what it holds.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/qorbench.XXXXXX";
    if (mkdtemp(path_.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
  }
  ~ScratchDirectory() {
    for (const std::string& f : files_) std::remove(f.c_str());
    ::rmdir(path_.c_str());
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // A file name in the directory, removed with it.
  std::string file(const std::string& name) {
    files_.push_back(path_ + "/" + name);
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

struct Usage {
  double cpuMs = 0;
  double peakMiB = 0;
};

// The program's own path, read once: /proc/self/exe names the program even
// under a tool such as valgrind, which then follows the children too.
inline const std::string& SelfPath() {
  static const std::string path = [] {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("/proc/self/exe");
  }();
  return path;
}

// The child's CPU time and peak memory; a failed child ends the benchmark.
inline Usage RunChild(const std::vector<std::string>& args) {
  const std::string& self = SelfPath();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(self.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(self.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the %s run failed (status %d)\n", args.size() > 1 ? args[1].c_str() : "child", status);
    std::exit(1);
  }
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return {ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_maxrss / 1024.0};
}

// One round: the tool, its baseline, and a child that only builds the same
// scenario, whose cost both sides carry.
struct Pair {
  Usage tool, baseline, scenario;
};

// `count` rounds of child runs, the order within a round turning so that no
// side always runs on a machine another has just warmed or loaded.
inline std::vector<Pair> RunPairs(int count, const std::function<Usage()>& tool,
                                  const std::function<Usage()>& baseline, const std::function<Usage()>& scenario) {
  static constexpr int kOrders[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {0, 2, 1}, {1, 2, 0}};
  std::vector<Pair> pairs;
  for (int i = 0; i < count; ++i) {
    Pair p;
    Usage* sides[3] = {&p.tool, &p.baseline, &p.scenario};
    const std::function<Usage()>* runs[3] = {&tool, &baseline, &scenario};
    for (int k : kOrders[i % 6]) *sides[k] = (*runs[k])();
    pairs.push_back(p);
  }
  return pairs;
}

struct Spread {
  double min = 0, median = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median};
}

template <typename Field>
Spread SpreadOf(const std::vector<Pair>& pairs, Field field) {
  std::vector<double> values;
  for (const Pair& p : pairs) values.push_back(field(p));
  return SpreadOf(values);
}

// What a side costs beyond building the scenario: the scenario child of
// the same round subtracted.
inline Usage OwnCost(const Usage& side, const Usage& scenario) {
  return {side.cpuMs - scenario.cpuMs, side.peakMiB - scenario.peakMiB};
}

inline void PrintRow(const char* name, const std::vector<Pair>& pairs, const std::function<Usage(const Pair&)>& side) {
  Spread cpu = SpreadOf(pairs, [&](const Pair& p) { return side(p).cpuMs; });
  Spread peak = SpreadOf(pairs, [&](const Pair& p) { return side(p).peakMiB; });
  std::printf("%-14s %10.1f %10.1f %10.1f %10.1f\n", name, cpu.min, cpu.median, peak.min, peak.median);
}

// Each child's CPU time and peak memory, min and median, then each side's
// own cost (the scenario's subtracted).
inline void PrintSides(const std::string& tool, const std::vector<Pair>& pairs) {
  std::printf("%-14s %10s %10s %10s %10s\n", "", "cpu ms min", "median", "MiB min", "median");
  PrintRow(tool.c_str(), pairs, [](const Pair& p) { return p.tool; });
  PrintRow("baseline", pairs, [](const Pair& p) { return p.baseline; });
  PrintRow("scenario", pairs, [](const Pair& p) { return p.scenario; });
  PrintRow((tool + " own").c_str(), pairs, [](const Pair& p) { return OwnCost(p.tool, p.scenario); });
  PrintRow("baseline own", pairs, [](const Pair& p) { return OwnCost(p.baseline, p.scenario); });
}

// The line of the sides' own costs: medians, and the ratio of the tool's
// own CPU time to the baseline's over the rounds (a round whose baseline
// cost no more than its scenario child has no ratio).
inline void PrintOwnCost(const std::string& tool, const std::vector<Pair>& pairs) {
  std::vector<double> ratios;
  for (const Pair& p : pairs) {
    double baseline = OwnCost(p.baseline, p.scenario).cpuMs;
    if (baseline > 0) ratios.push_back(OwnCost(p.tool, p.scenario).cpuMs / baseline);
  }
  Spread ratio = SpreadOf(ratios);
  auto median = [&](auto field) { return SpreadOf(pairs, field).median; };
  std::printf("own cost   %s cpu %.1f ms peak %.1f MiB, baseline cpu %.1f ms peak %.1f MiB (medians beyond the "
              "scenario's); cpu ratio %.3f min %.3f",
              tool.c_str(), median([](const Pair& p) { return OwnCost(p.tool, p.scenario).cpuMs; }),
              median([](const Pair& p) { return OwnCost(p.tool, p.scenario).peakMiB; }),
              median([](const Pair& p) { return OwnCost(p.baseline, p.scenario).cpuMs; }),
              median([](const Pair& p) { return OwnCost(p.baseline, p.scenario).peakMiB; }), ratio.median, ratio.min);
  if (ratios.size() < pairs.size()) std::printf(" (%zu rounds without one)", pairs.size() - ratios.size());
  std::printf("\n");
}

// The arguments after a child-mode flag, or the pair count a benchmark was given.
inline int PairCount(int argc, char** argv, int at, int fallback = 10) {
  int n = argc > at ? std::atoi(argv[at]) : fallback;
  return n < 10 ? 10 : n;
}

}  // namespace bench
