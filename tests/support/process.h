// Runs a program as a child process in a fresh temporary working directory,
// for whole-program tests of the sim builds.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qortest {

struct RunOptions {
  std::string scenario;                         // QOR_SIM_SCENARIO; empty: the default
  std::string input;                            // standard input
  std::map<std::string, std::string> env;       // further environment variables
  std::map<std::string, std::string> files;     // files put in the working directory first
  int timeoutSeconds = 60;                      // real time before the child is killed
};

// Options for a run on the named scenario.
inline RunOptions onScenario(std::string scenario) {
  RunOptions options;
  options.scenario = std::move(scenario);
  return options;
}

struct RunResult {
  int exitCode = -1;                            // 128 + n when signal n ended it
  std::string out;
  std::string err;
  std::map<std::string, std::string> files;     // regular files in the working directory afterwards
  std::string trace;                            // the simulator's trace (QOR_SIM_TRACE)
  bool timedOut = false;
};

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

}  // namespace qortest
