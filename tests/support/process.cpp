/*
 * Runs a program as a child process in a fresh directory and gathers its output, exit code, trace
 * and the files it left. Everything the child needs is prepared before the fork; afterwards one
 * poll loop feeds its input, collects both outputs and watches the deadline. The child talks
 * either through three pipes or through a pseudo-terminal that serves as input and output, with a
 * pipe for errors. Results are read back before the temporary tree is removed.
 */
#include "tests/support/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "tests/support/io.h"

extern char** environ;

namespace qortest {

namespace {

void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

// The monotonic clock keeps the deadline right when the system time is changed.
uint64_t monotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

}  // namespace

// The child changes directory before execve, so a relative program path would be looked up from
// the new work directory.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  std::string top = makeTempDirectory("qortest");
  std::string work = top + "/work";
  mkdir(work.c_str(), 0755);
  // The trace lies beside the work directory, not in it, so it does not show up among
  // result.files.
  std::string tracePath = top + "/trace";
  for (const auto& [name, contents] : options.files) writeFile(work + "/" + name, contents);

  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // Simulation settings of the surrounding environment must not leak into the run.
    if (entry.starts_with("QOR_SIM_")) continue;
    // A variable the options set replaces the inherited one.
    if (options.env.count(entry.substr(0, entry.find('='))) != 0) continue;
    envText.push_back(entry);
  }
  if (!options.scenario.empty()) envText.push_back("QOR_SIM_SCENARIO=" + options.scenario);
  envText.push_back("QOR_SIM_TRACE=" + tracePath);
  for (const auto& [k, v] : options.env) envText.push_back(k + "=" + v);

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // These pointers lead into the strings of envText, which must not change from here on.
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  int in[2], out[2], err[2];
  int slave = -1;
  if (options.terminal) {
    // The terminal stands for both standard input and standard output.
    out[0] = openPseudoTerminal(options.terminal->rows, options.terminal->columns, &slave);
    in[0] = out[1] = slave;
    in[1] = -1;
    if (pipe(err)) throw std::runtime_error("pipe failed");
  } else if (pipe(in) || pipe(out) || pipe(err)) {
    throw std::runtime_error("pipe failed");
  }
  pid_t pid = fork();
  if (pid == 0) {
    // A new session detaches the child from the terminal the tests were started from.
    if (options.terminal) setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd > 2) close(fd);
    if (chdir(work.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // A child that ends without reading its input then makes write() fail instead of killing the
  // test. Set after the fork, so the child does not inherit it.
  signal(SIGPIPE, SIG_IGN);
  std::string input = options.input;
  // On a terminal options.answer is not used: the whole input is typed ahead.
  bool answered = !options.answer || options.terminal;
  size_t written = 0;
  if (options.terminal) {
    close(slave);
    // Typed ahead: the terminal keeps the lines until the program reads them.
    for (size_t n = 0; written < options.input.size(); written += n) {
      ssize_t w = write(out[0], options.input.data() + written, options.input.size() - written);
      if (w <= 0) break;
      n = static_cast<size_t>(w);
    }
  } else {
    close(in[0]);
    close(out[1]);
    if (input.empty() && answered) {
      close(in[1]);
      in[1] = -1;
    }
  }
  // As long as this process held a write end, reading the errors would not reach an end.
  close(err[1]);

  RunResult result;
  // Input is written while there is some; an answer still due keeps the pipe open.
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {input.empty() ? -1 : in[1], POLLOUT, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  uint64_t deadline = monotonicMs() + static_cast<uint64_t>(options.timeoutSeconds) * 1000;
  // Runs until both outputs are closed, not until the child exits; a descendant that keeps one
  // open holds the loop up to the deadline.
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    uint64_t now = monotonicMs();
    if (now >= deadline) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    if (poll(fds, 3, static_cast<int>(deadline - now)) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[4096];
      ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(n));
      } else {
        // Errors count as the end too: on Linux, reading a master whose slave side is closed
        // everywhere fails instead of returning 0.
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    // The search covers all output so far, so a prompt split over two reads is still found.
    if (!answered && result.out.find(options.answer->after) != std::string::npos) {
      answered = true;
      // The hook runs before the answer is queued, so the program sees its changes to the work
      // directory when it reads on.
      if (options.answer->before) options.answer->before(work);
      input += options.answer->input;
      fds[2].fd = in[1];
    }
    if (fds[2].fd >= 0 && fds[2].revents) {
      ssize_t n = write(fds[2].fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // poll() skips negative descriptors, so this stops the writing; in[1] still has to be closed
      // separately.
      if (n < 0 || written == input.size()) fds[2].fd = -1;
    }
    // Closing the pipe is what tells the child that its input is over, so it waits for an answer
    // still due.
    if (answered && in[1] >= 0 && fds[2].fd < 0 && written == input.size()) {
      close(in[1]);
      in[1] = -1;
    }
  }
  for (int i = 0; i < 2; ++i)
    if (fds[i].fd >= 0) close(fds[i].fd);
  if (!options.terminal && in[1] >= 0) close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is reported as a shell does: a run killed at the deadline by SIGKILL gives
  // 128 + 9 = 137.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);

  if (DIR* dir = opendir(work.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      struct stat st {};
      // Only regular files directly in the work directory are returned; links and subdirectories
      // are passed over.
      if (lstat((work + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        result.files[name] = readFile(work + "/" + name);
    }
    closedir(dir);
  }
  result.trace = readFile(tracePath);
  removeTree(top);
  return result;
}

}  // namespace qortest
