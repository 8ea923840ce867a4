// The seam over the real system calls.
#include "platform/sys.h"

#include <cpuid.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/reboot.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace sys {

// O_CLOEXEC is added to whatever flags the caller gives, so a device descriptor held open here is
// not inherited by the programs run() starts. The mode counts only when the flags ask for a file
// to be created.
int open(const char* path, int flags, mode_t mode) { return ::open(path, flags | O_CLOEXEC, mode); }
int close(int fd) { return ::close(fd); }
ssize_t read(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }
ssize_t write(int fd, const void* data, size_t count) { return ::write(fd, data, count); }
ssize_t pread(int fd, void* buffer, size_t count, off_t offset) { return ::pread(fd, buffer, count, offset); }
ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
  return ::pwrite(fd, data, count, offset);
}
int ioctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }
int poll(pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }

bool exists(const char* path) { return path != nullptr && ::access(path, F_OK) == 0; }
int stat(const char* path, struct stat* status) { return ::stat(path, status); }

// The list is cleared only once the directory is open, so a failed call leaves the caller's names
// as they were.
int listDirectory(const char* path, std::vector<std::string>* names) {
  if (names == nullptr) {
    errno = EINVAL;
    return -1;
  }
  DIR* dir = ::opendir(path);
  if (dir == nullptr) return -1;
  names->clear();
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names->emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return 0;
}

int mknod(const char* path, mode_t mode, dev_t device) { return ::mknod(path, mode, device); }
int unlink(const char* path) { return ::unlink(path); }

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
  return ::mmap(address, length, protection, flags, fd, offset);
}
int munmap(void* address, size_t length) { return ::munmap(address, length); }

// The volatile access keeps the compiler from dropping, merging or caching the load, which matters
// because reading a device register can have effects. The address must be aligned for the width of
// the access.
uint8_t mmioRead8(const volatile void* a) { return *static_cast<const volatile uint8_t*>(a); }
uint16_t mmioRead16(const volatile void* a) { return *static_cast<const volatile uint16_t*>(a); }
uint32_t mmioRead32(const volatile void* a) { return *static_cast<const volatile uint32_t*>(a); }
uint64_t mmioRead64(const volatile void* a) { return *static_cast<const volatile uint64_t*>(a); }
void mmioWrite8(volatile void* a, uint8_t v) { *static_cast<volatile uint8_t*>(a) = v; }
void mmioWrite16(volatile void* a, uint16_t v) { *static_cast<volatile uint16_t*>(a) = v; }
void mmioWrite32(volatile void* a, uint32_t v) { *static_cast<volatile uint32_t*>(a) = v; }
void mmioWrite64(volatile void* a, uint64_t v) { *static_cast<volatile uint64_t*>(a) = v; }

// A plain byte loop stands in for memcpy, which is free to choose its own widths and order and to
// touch a byte twice. Through the volatile pointer each byte is loaded exactly once, in ascending
// order.
void mmioCopyFrom(void* destination, const volatile void* source, size_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  auto* s = static_cast<const volatile uint8_t*>(source);
  for (size_t i = 0; i < count; ++i) d[i] = s[i];
}
void mmioCopyTo(volatile void* destination, const void* source, size_t count) {
  auto* d = static_cast<volatile uint8_t*>(destination);
  auto* s = static_cast<const uint8_t*>(source);
  for (size_t i = 0; i < count; ++i) d[i] = s[i];
}
void mmioFill(volatile void* destination, uint8_t value, size_t count) {
  auto* d = static_cast<volatile uint8_t*>(destination);
  for (size_t i = 0; i < count; ++i) d[i] = value;
}

namespace {

constexpr size_t kMaxCapture = 1u << 20;

// Programs are found only in the system's own directories: a root tool must
// not pick up whatever the caller's PATH or working directory holds.
std::string resolveProgram(const std::string& name) {
  // A name with a slash is passed on unchecked; if nothing can be run there, posix_spawn reports
  // the error.
  if (name.find('/') != std::string::npos) return name;
  static const char* const kDirectories[] = {"/usr/sbin", "/usr/bin", "/sbin", "/bin"};
  for (const char* dir : kDirectories) {
    std::string candidate = std::string(dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // The empty string means not found; run() turns it into ENOENT.
  return {};
}

// One read from a child's pipe; false at end of file or on an error.
bool drain(int fd, std::string* sink) {
  char chunk[4096];
  ssize_t n = ::read(fd, chunk, sizeof chunk);
  // An interrupted read says nothing about the pipe, so it counts as still open and the caller
  // polls again.
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) return false;
  // Output past the limit, or with no sink, is still read and dropped; if it stayed in the pipe,
  // the child would block once the pipe was full. With 1,048,000 bytes held and 4096 read, 576 are
  // appended and the rest is lost.
  if (sink != nullptr && sink->size() < kMaxCapture) {
    sink->append(chunk, std::min(static_cast<size_t>(n), kMaxCapture - sink->size()));
  }
  return true;
}

}  // namespace

// Starts the program with both output streams on pipes, reads until both are closed and only then
// collects the exit status. Waiting first could hang, as a child with a full pipe never exits.
int run(const std::vector<std::string>& argv, std::string* out, std::string* err) {
  if (argv.empty() || argv[0].empty()) {
    errno = EINVAL;
    return -1;
  }
  std::string path = resolveProgram(argv[0]);
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  std::vector<char*> args;
  // The pointers borrow the strings in argv, which outlive the call. The cast only satisfies the
  // signature of posix_spawn. The child sees argv[0] as the caller wrote it, not the resolved
  // path.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  // All four pipe ends close on exec. The copies that dup2 makes on descriptors 1 and 2 do not
  // carry that flag, so they are what the child keeps.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return -1;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) {
    ::close(outPipe[0]);
    ::close(outPipe[1]);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  pid_t pid = -1;
  int spawnError = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (spawnError != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    // posix_spawn returns its error instead of setting errno. It is stored after the closes, which
    // could overwrite errno.
    errno = spawnError;
    return -1;
  }
  // What this run printed replaces whatever the strings held.
  if (out != nullptr) out->clear();
  if (err != nullptr) err->clear();
  // Read both pipes together so a chatty stderr cannot block the child.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  // Counts the pipes not yet at end of file. End of file can arrive only because the parent has
  // closed its own write ends above.
  int pending = 2;
  while (pending > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up without data must reach drain() too,
      // whose read then returns 0 and ends the pipe.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      if (!drain(fds[i].fd, i == 0 ? out : err)) {
        ::close(fds[i].fd);
        // poll ignores negative descriptors, so the finished pipe can keep its slot without waking
        // the loop again.
        fds[i].fd = -1;
        --pending;
      }
    }
  }
  // Something is still open here only if poll failed and broke the loop.
  for (pollfd& p : fds)
    if (p.fd >= 0) ::close(p.fd);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL, signal 9, gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

uid_t getuid() { return ::getuid(); }
int uname(struct utsname* name) { return ::uname(name); }

void cpuid(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]) {
  registers[0] = registers[1] = registers[2] = registers[3] = 0;
  // The top bit of the leaf selects the range to check: leaf 7 is compared with the highest basic
  // leaf, 0x80000008 with the highest extended one. The registers are zeroed beforehand, so the
  // early return hands back zeros.
  unsigned highest = __get_cpuid_max(leaf & 0x80000000u, nullptr);
  if (highest == 0 || leaf > highest) return;
  __cpuid_count(leaf, subleaf, registers[0], registers[1], registers[2], registers[3]);
}

long sysconf(int name) { return ::sysconf(name); }
void sync() { ::sync(); }
int reboot(int command) { return ::reboot(command); }
int socket(int domain, int type, int protocol) { return ::socket(domain, type | SOCK_CLOEXEC, protocol); }
int setitimer(int which, const itimerval* value, itimerval* old) {
  return ::setitimer(static_cast<__itimer_which>(which), value, old);
}

int clockGetTime(clockid_t clock, timespec* now) { return ::clock_gettime(clock, now); }

void sleepFor(const timespec& duration) {
  timespec remaining = duration;
  // nanosleep writes the time left into its second argument, so each retry after a signal sleeps
  // only the rest. Any other error ends the loop.
  while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace sys
