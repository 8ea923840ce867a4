// In-process stand-ins for a program's surroundings: a temporary working
// directory, standard output captured, standard input fed from a text or
// from a pseudo-terminal. Each test runs in its own process, so replacing
// the process's descriptors 0 and 1 for a test is safe.
#pragma once

#include <string>
#include <vector>

#include "tests/support/arguments.h"

namespace qortest {

// The console text without the colour reset every message ends with.
std::string withoutResets(std::string text);

// A new directory under TMPDIR (or /tmp) whose name starts with prefix.
std::string makeTempDirectory(const std::string& prefix);
// The whole contents of a file ("" when it cannot be read).
std::string readFile(const std::string& path);
// Removes a directory and everything below it.
void removeTree(const std::string& path);
// A pseudo-terminal pair of the given size: returns the master side and
// puts the slave side in *slave, set to line input without echo and without
// output processing, so text passes through as written.
int openPseudoTerminal(unsigned short rows, unsigned short columns, int* slave);

// A fresh directory under TMPDIR made the working directory; the old one is
// restored and the directory removed at the end.
class TempWorkingDirectory {
 public:
  TempWorkingDirectory();
  ~TempWorkingDirectory();
  TempWorkingDirectory(const TempWorkingDirectory&) = delete;
  TempWorkingDirectory& operator=(const TempWorkingDirectory&) = delete;

  const std::string& path() const { return path_; }
  // Path of a file in the directory.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  bool exists(const std::string& name) const;
  std::string read(const std::string& name) const;
  void write(const std::string& name, const std::string& contents) const;

 private:
  std::string path_;
  std::string previous_;
};

// Standard output goes to a file until text() or the end. Test failures
// reported meanwhile still reach the real standard output.
class CapturedStdout {
 public:
  CapturedStdout();
  ~CapturedStdout();
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

  // Everything written since the start (or the last call), which ends the
  // capture for it.
  std::string text();

 private:
  int saved_ = -1;
  std::string path_;
  size_t consumed_ = 0;
  class FailureEcho;
  FailureEcho* echo_ = nullptr;  // owned by the test framework's listener list while capturing
};

// Standard input reads the given text, then reaches its end.
void feedStdin(const std::string& text);

// Standard input is the slave side of a pseudo-terminal of the given size,
// in line mode without echo; type() writes into its master side.
class TerminalStdin {
 public:
  TerminalStdin(unsigned short rows, unsigned short columns);
  ~TerminalStdin();
  TerminalStdin(const TerminalStdin&) = delete;
  TerminalStdin& operator=(const TerminalStdin&) = delete;

  void type(const std::string& keys);

 private:
  int master_ = -1;
};

}  // namespace qortest
