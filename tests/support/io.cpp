/*
 * Swaps a test's working directory, standard input and standard output for temporary ones, and
 * supplies the file and terminal helpers this needs. The classes do the swap in their
 * constructors; the directory and output classes put the old state back in their destructors,
 * while standard input stays replaced. Captured output goes through a temporary file, which text()
 * reads from the point where its last call stopped. Because the buffers of stdio outlive a change
 * of descriptor, stdout is flushed before each switch and each read.
 */
#include "tests/support/io.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace qortest {

namespace {

// An empty TMPDIR counts as unset. The six X's must stay at the end, as mkdtemp and mkstemp
// replace them in place; the callers therefore copy the name into a writable, null-terminated
// buffer.
std::string tempBase(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + ".XXXXXX";
}

}  // namespace

std::string withoutResets(std::string text) {
  for (size_t p; (p = text.find("\033[0m")) != std::string::npos;) text.erase(p, 4);
  return text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string makeTempDirectory(const std::string& prefix) {
  std::string base = tempBase(prefix);
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return name.data();
}

void removeTree(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      // Following ".." would take the removal up and out of the tree.
      if (name == "." || name == "..") continue;
      std::string full = path + "/" + name;
      struct stat st {};
      // lstat does not follow links, so a link to a directory is unlinked and its target left
      // alone.
      if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // A test may have taken away the permissions needed to list and empty the directory.
        chmod(full.c_str(), 0700);
        removeTree(full);
      } else {
        unlink(full.c_str());
      }
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

int openPseudoTerminal(unsigned short rows, unsigned short columns, int* slave) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("posix_openpt failed");
  *slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (*slave < 0) throw std::runtime_error("cannot open the terminal's slave side");
  termios mode{};
  tcgetattr(*slave, &mode);
  // Without echo, typed input does not come back on the master side mixed with the program's
  // output. Line mode stays on.
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  // Output processing would turn each "\n" into "\r\n".
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(*slave, TCSANOW, &mode);
  winsize window{};
  window.ws_row = rows;
  window.ws_col = columns;
  ioctl(*slave, TIOCSWINSZ, &window);
  return master;
}

TempWorkingDirectory::TempWorkingDirectory() {
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) != nullptr) previous_ = here;
  path_ = makeTempDirectory("qortest");
  if (chdir(path_.c_str()) != 0) throw std::runtime_error("chdir failed");
}

TempWorkingDirectory::~TempWorkingDirectory() {
  // Leaves the directory before it is removed. previous_ is empty if getcwd failed, and then there
  // is nowhere to return to.
  if (!previous_.empty() && chdir(previous_.c_str()) != 0) std::perror("chdir");
  // removeTree() restores permissions only on the directories below the one it is given, so the
  // top one is done here.
  chmod(path_.c_str(), 0700);
  removeTree(path_);
}

// With lstat a dangling link counts as existing.
bool TempWorkingDirectory::exists(const std::string& name) const {
  struct stat st {};
  return lstat(file(name).c_str(), &st) == 0;
}

std::string TempWorkingDirectory::read(const std::string& name) const { return readFile(file(name)); }

void TempWorkingDirectory::write(const std::string& name, const std::string& contents) const {
  std::ofstream out(file(name), std::ios::binary);
  out << contents;
}

// Writes failures straight to the saved descriptor, since descriptor 1 leads to the capture file
// meanwhile.
class CapturedStdout::FailureEcho : public ::testing::EmptyTestEventListener {
 public:
  explicit FailureEcho(int fd) : fd_(fd) {}
  void OnTestPartResult(const ::testing::TestPartResult& result) override {
    if (!result.failed()) return;
    dprintf(fd_, "%s:%d: Failure\n%s\n", result.file_name() ? result.file_name() : "?", result.line_number(),
            result.message());
  }

 private:
  int fd_;
};

CapturedStdout::CapturedStdout() {
  std::string base = tempBase("qorout");
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  path_ = name.data();
  // Text buffered before the capture still belongs to the real output; unflushed, it would land in
  // the file.
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  close(fd);
  echo_ = new FailureEcho(saved_);
  ::testing::UnitTest::GetInstance()->listeners().Append(echo_);
}

CapturedStdout::~CapturedStdout() {
  // Release() hands ownership back, so the delete is ours. It comes before saved_ is closed,
  // because the listener writes to that descriptor.
  delete ::testing::UnitTest::GetInstance()->listeners().Release(echo_);
  std::fflush(stdout);
  if (saved_ >= 0) {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  unlink(path_.c_str());
}

std::string CapturedStdout::text() {
  std::fflush(stdout);
  std::string all = readFile(path_);
  std::string fresh = all.substr(consumed_);
  // The file is not cut, only the mark moves: after 10 bytes were returned and 5 more written, the
  // next call returns the last 5.
  consumed_ = all.size();
  return fresh;
}

void feedStdin(const std::string& text) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Small texts fit the pipe's buffer, so the write cannot block.
  if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("stdin text too long for a pipe");
  // With no write end left open, the reader meets end of file after the text.
  close(fds[1]);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  // An end of file met on an earlier input stays set in stdin and would otherwise outlast the new
  // descriptor.
  std::clearerr(stdin);
}

TerminalStdin::TerminalStdin(unsigned short rows, unsigned short columns) {
  int slave = -1;
  master_ = openPseudoTerminal(rows, columns, &slave);
  dup2(slave, STDIN_FILENO);
  close(slave);
}

TerminalStdin::~TerminalStdin() {
  if (master_ >= 0) close(master_);
}

// The terminal is in line mode, so the keys reach a reader only once a newline is typed.
void TerminalStdin::type(const std::string& keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("typing into the terminal failed");
}

}  // namespace qortest
