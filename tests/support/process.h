// Runs a program as a child process in a fresh temporary working directory,
// for whole-program tests of the sim builds.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qortest {

// A pseudo-terminal of this size as the child's standard input and output.
// It neither echoes input nor turns "\n" into "\r\n", so the output reads
// as the program wrote it; the input is typed all at once at the start.
struct Terminal {
  unsigned short rows = 24;
  unsigned short columns = 80;
};

// An answer typed only once the output shows `after` (a prompt), when
// `before` has first run on the working directory's path.
struct Answer {
  std::string after;
  std::function<void(const std::string& work)> before;
  std::string input;
};

struct RunOptions {
  std::string scenario;                         // QOR_SIM_SCENARIO; empty: the default
  std::string input;                            // standard input
  std::optional<Answer> answer;                 // typed after `input`, at its prompt (no terminal)
  std::optional<Terminal> terminal;             // stdin and stdout on a pseudo-terminal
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
