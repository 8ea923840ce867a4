// What the benchmarks share: the scenario they run on, and a child run of
// the benchmark program itself so that each side's peak resident size is its own.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

struct Usage {
  double cpuMs = 0;
  double peakMiB = 0;
};

// The child's CPU time and peak memory; a failed child ends the benchmark.
inline Usage RunChild(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    std::string self = "/proc/self/exe";
    argv.push_back(self.data());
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

}  // namespace bench
