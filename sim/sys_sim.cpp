// The seam served by the installed simulated machine.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/reboot.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sys.h"
#include "sim/machine.h"

namespace sys {

namespace {

// Answers the platform's system calls from one sim::Machine, whose file tree, descriptor table,
// memory, clock and identity stand in for the kernel's. Calls such as read, ioctl and mmap look up
// their descriptor through file(), which sets EBADF for an unknown number, and then run the
// OpenFile's own method. The MMIO functions translate a mapped address to a physical one, tell the
// observer and then access the simulated memory. Waiting costs no real time: poll and sleepFor
// move the simulated clock. Failures are reported the POSIX way, with -1 and errno.
sim::OpenFile* file(int fd) {
  sim::OpenFile* f = sim::machine().descriptor(fd);
  if (f == nullptr) errno = EBADF;
  return f;
}

// Root passes every check; anyone else needs the owner or other bits.
bool permitted(const sim::Node& node, int flags) {
  uid_t uid = sim::machine().identity.uid;
  if (uid == 0) return true;
  // With mode 0640 the owner gets 6 and may read and write, while another user gets 0 and is
  // refused.
  mode_t bits = uid == node.owner ? (node.mode >> 6) & 7 : node.mode & 7;
  int access = flags & O_ACCMODE;
  // The access mode is a value and not a set of bits (O_RDONLY is 0), so it has to be compared,
  // not masked.
  if ((access == O_RDONLY || access == O_RDWR) && !(bits & 4)) return false;
  if ((access == O_WRONLY || access == O_RDWR) && !(bits & 2)) return false;
  return true;
}

// A socket that is good for ioctl: the request goes to the machine's handler. The handler is
// looked up on each call, so one installed after the socket was made still answers.
class SocketFile : public sim::OpenFile {
 public:
  int ioctl(unsigned long request, void* argument) override {
    auto& handler = sim::machine().socketIoctl;
    if (!handler) {
      errno = ENOTTY;
      return -1;
    }
    return handler(request, argument);
  }
};

// Aborts where a real process would fault. When it returns, *physical has been set, and the
// callers rely on that without a check of their own.
void checkMapped(const volatile void* address, size_t size, uint64_t* physical) {
  if (!sim::machine().memory().translate(address, size, physical)) {
    std::fprintf(stderr, "qor-sim: violation: MMIO access at %p outside every mapping of /dev/mem\n",
                 const_cast<const void*>(address));
    std::abort();
  }
}

// Tells the machine's observer, if one listens, of an MMIO access or an unmap.
void observeAccess(sim::Machine& m, sim::PlatformCall::Kind kind, unsigned size, uint64_t physical,
                   uint64_t value = 0) {
  if (!m.observer) return;
  sim::PlatformCall call;
  call.kind = kind;
  call.size = size;
  call.address = physical;
  call.value = value;
  m.observer(call);
}

// The observer hears of the read before the memory or device is asked, so it sees accesses in
// program order. The reported value stays 0, as nothing has been read yet. The width of T goes
// along to the memory, which keeps a 32-bit register read one access.
template <typename T>
T mmioRead(const volatile void* address) {
  uint64_t physical = 0;
  checkMapped(address, sizeof(T), &physical);
  sim::Machine& m = sim::machine();
  observeAccess(m, sim::PlatformCall::Read, sizeof(T), physical);
  return static_cast<T>(m.memory().read(physical, sizeof(T)));
}

// Same order as mmioRead, but the value is known beforehand and is reported with the access.
template <typename T>
void mmioWrite(volatile void* address, T value) {
  uint64_t physical = 0;
  checkMapped(address, sizeof(T), &physical);
  sim::Machine& m = sim::machine();
  observeAccess(m, sim::PlatformCall::Write, sizeof(T), physical, value);
  m.memory().write(physical, sizeof(T), value);
}

// Gives "/dev" for "/dev/mem". For "/x" the last slash is at 0, and cutting there would leave an
// empty string, hence the special case.
std::string parentOf(const std::string& path) {
  std::string p = sim::FileTree::normalise(path);
  size_t slash = p.rfind('/');
  return slash == 0 ? "/" : p.substr(0, slash);
}

// Only root creates files in the system's directories; 0 or the errno.
int createRegularFile(const char* path, mode_t mode) {
  sim::Machine& m = sim::machine();
  // The directory is checked before the user, so a missing parent gives ENOENT to everyone.
  if (!m.files().isDirectory(parentOf(path))) return ENOENT;
  if (m.identity.uid != 0) return EACCES;
  // The mask drops the file type bits that mknod passes along in its mode.
  auto file = std::make_shared<sim::MemoryFile>(std::string(), mode & 07777);
  m.files().add(path, file);
  return 0;
}

}  // namespace

// Finds or creates the node, checks the permissions, lets the node make its OpenFile and enters
// that in the descriptor table. No descriptor is used up when a step fails.
int open(const char* path, int flags, mode_t mode) {
  sim::Machine& m = sim::machine();
  if (path == nullptr) {
    errno = EFAULT;
    return -1;
  }
  sim::Node* node = m.files().find(path);
  // A directory is kept out of the creation branch even with O_CREAT, so that it ends in EISDIR
  // below.
  if (node == nullptr && (flags & O_CREAT) && !m.files().isDirectory(path)) {
    int error = createRegularFile(path, mode);
    if (error != 0) {
      errno = error;
      return -1;
    }
    // createRegularFile returns just an error number, so the new node has to be looked up.
    node = m.files().find(path);
  } else if (node != nullptr && (flags & O_CREAT) && (flags & O_EXCL)) {
    errno = EEXIST;
    return -1;
  }
  if (node == nullptr) {
    errno = m.files().isDirectory(path) ? EISDIR : ENOENT;
    return -1;
  }
  if (!permitted(*node, flags)) {
    errno = EACCES;
    return -1;
  }
  int error = 0;
  std::unique_ptr<sim::OpenFile> f = node->open(flags, &error);
  if (!f) {
    // A node may refuse without giving a reason; EIO then keeps errno from holding a stale value.
    errno = error ? error : EIO;
    return -1;
  }
  return m.addDescriptor(std::move(f));
}

int close(int fd) {
  // Counted before the descriptor is checked, so failed closes are counted too.
  sim::machine().count("sys.close");
  if (!sim::machine().closeDescriptor(fd)) {
    errno = EBADF;
    return -1;
  }
  return 0;
}

ssize_t read(int fd, void* buffer, size_t count) {
  sim::OpenFile* f = file(fd);
  return f ? f->read(buffer, count) : -1;
}

ssize_t write(int fd, const void* data, size_t count) {
  sim::OpenFile* f = file(fd);
  return f ? f->write(data, count) : -1;
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  sim::OpenFile* f = file(fd);
  return f ? f->pread(buffer, count, offset) : -1;
}

ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
  sim::OpenFile* f = file(fd);
  return f ? f->pwrite(data, count, offset) : -1;
}

int ioctl(int fd, unsigned long request, void* argument) {
  sim::OpenFile* f = file(fd);
  return f ? f->ioctl(request, argument) : -1;
}

// Runs the simulated events one at a time and looks at the descriptors again after each, until one
// is ready or the deadline is reached. Time moves from event to event, so an event that makes a
// descriptor ready ends the wait at that event's time.
int poll(pollfd* fds, nfds_t count, int timeoutMs) {
  sim::Machine& m = sim::machine();
  for (nfds_t i = 0; i < count; ++i) {
    // Negative descriptors are skipped, as poll(2) does; an unknown one fails the whole call
    // before any event runs.
    if (fds[i].fd >= 0 && m.descriptor(fds[i].fd) == nullptr) {
      errno = EBADF;
      return -1;
    }
  }
  // Counts descriptors and not events: one that is ready for both reading and writing adds 1.
  // revents is cleared first, also for skipped entries.
  auto check = [&] {
    int readyCount = 0;
    for (nfds_t i = 0; i < count; ++i) {
      fds[i].revents = 0;
      if (fds[i].fd < 0) continue;
      fds[i].revents = m.descriptor(fds[i].fd)->ready(fds[i].events);
      if (fds[i].revents) ++readyCount;
    }
    return readyCount;
  };
  sim::Clock& clock = m.clock();
  uint64_t start = clock.now();
  bool forever = timeoutMs < 0;
  uint64_t deadline = start + static_cast<uint64_t>(forever ? 0 : timeoutMs) * sim::kMillisecond;
  for (;;) {
    if (int n = check()) {
      clock.addWaited(clock.now() - start);
      return n;
    }
    auto next = clock.nextEventTime();
    // An event due exactly at the deadline still runs. With a time-out of 0 the deadline is the
    // start, so events already due get their turn before the call gives up.
    if (next && (forever || *next <= deadline)) {
      clock.runNextEvent();
      continue;
    }
    // With no event left nothing can change the descriptors, so a real process would hang here;
    // the violation makes that visible.
    if (forever) {
      m.violation("poll without a time-out on descriptors that will never be ready");
      return 0;
    }
    clock.advanceTo(deadline);
    clock.addWaited(deadline - start);
    return 0;
  }
}

bool exists(const char* path) { return path != nullptr && sim::machine().files().exists(path); }

int stat(const char* path, struct stat* status) {
  sim::Machine& m = sim::machine();
  if (path == nullptr || status == nullptr) {
    errno = EFAULT;
    return -1;
  }
  // Fields that are not set below read as 0, which makes directories belong to root.
  std::memset(status, 0, sizeof *status);
  if (sim::Node* node = m.files().find(path)) {
    status->st_mode = node->mode;
    status->st_uid = node->owner;
    status->st_gid = node->group;
    status->st_rdev = node->device;
    status->st_size = node->size();
    status->st_nlink = 1;
    return 0;
  }
  if (m.files().isDirectory(path)) {
    status->st_mode = S_IFDIR | 0755;
    status->st_nlink = 2;
    return 0;
  }
  errno = ENOENT;
  return -1;
}

int listDirectory(const char* path, std::vector<std::string>* names) {
  if (path == nullptr || names == nullptr) {
    errno = EFAULT;
    return -1;
  }
  if (!sim::machine().files().list(path, names)) {
    errno = ENOENT;
    return -1;
  }
  return 0;
}

int mknod(const char* path, mode_t mode, dev_t device) {
  sim::Machine& m = sim::machine();
  if (path == nullptr) {
    errno = EFAULT;
    return -1;
  }
  if (m.identity.uid != 0) {
    errno = EPERM;
    return -1;
  }
  if (m.files().exists(path)) {
    errno = EEXIST;
    return -1;
  }
  if (!m.files().isDirectory(parentOf(path))) {
    errno = ENOENT;
    return -1;
  }
  // Regular files share the path of open with O_CREAT and are not counted under "sys.mknod".
  if (S_ISREG(mode)) {
    int error = createRegularFile(path, mode);
    errno = error;
    return error == 0 ? 0 : -1;
  }
  if (!S_ISCHR(mode)) {
    errno = EINVAL;
    return -1;
  }
  // The node leads to whatever driver holds its major number when it is
  // opened, as a real device node does.
  unsigned major = ::major(device);
  auto node = std::make_shared<sim::CharacterDevice>(
      [major](int flags, int* error) -> std::unique_ptr<sim::OpenFile> {
        // Looked up at open time, so mknod succeeds for a major number that no driver holds, and a
        // driver registered later is found.
        const sim::CharacterDevice::Factory* driver = sim::machine().characterDriver(major);
        if (driver == nullptr) {
          *error = ENXIO;
          return nullptr;
        }
        return (*driver)(flags, error);
      },
      mode & 07777, device);
  m.files().add(path, node);
  m.count("sys.mknod");
  return 0;
}

int unlink(const char* path) {
  sim::Machine& m = sim::machine();
  if (path == nullptr || m.files().find(path) == nullptr) {
    errno = ENOENT;
    return -1;
  }
  if (m.identity.uid != 0) {
    errno = EACCES;
    return -1;
  }
  m.files().remove(path);
  return 0;
}

// The address hint is ignored; the open file chooses where the mapping goes. A file that fails
// without a reason gives ENODEV, the usual errno for one that cannot be mapped.
void* mmap(void*, size_t length, int protection, int flags, int fd, off_t offset) {
  sim::OpenFile* f = file(fd);
  if (f == nullptr) return MAP_FAILED;
  int error = 0;
  void* p = f->mmap(length, protection, flags, offset, &error);
  if (p == MAP_FAILED) errno = error ? error : ENODEV;
  return p;
}

int munmap(void* address, size_t length) {
  sim::Machine& m = sim::machine();
  uint64_t physical = 0;
  // Must come before the unmap, after which the address no longer translates. The first byte
  // stands for the whole range, and the length travels in the value field with size 0.
  if (m.observer && m.memory().translate(address, 1, &physical))
    observeAccess(m, sim::PlatformCall::Unmap, 0, physical, length);
  return m.memory().unmap(address, length);
}

uint8_t mmioRead8(const volatile void* a) { return mmioRead<uint8_t>(a); }
uint16_t mmioRead16(const volatile void* a) { return mmioRead<uint16_t>(a); }
uint32_t mmioRead32(const volatile void* a) { return mmioRead<uint32_t>(a); }
uint64_t mmioRead64(const volatile void* a) { return mmioRead<uint64_t>(a); }
void mmioWrite8(volatile void* a, uint8_t v) { mmioWrite(a, v); }
void mmioWrite16(volatile void* a, uint16_t v) { mmioWrite(a, v); }
void mmioWrite32(volatile void* a, uint32_t v) { mmioWrite(a, v); }
void mmioWrite64(volatile void* a, uint64_t v) { mmioWrite(a, v); }

// A mapped run of plain RAM is moved at once; device memory a byte at a time.
uint8_t* mappedRam(const volatile void* address, size_t count) {
  uint64_t physical = 0;
  sim::PhysicalMemory& memory = sim::machine().memory();
  // A null result sends the callers to their byte loops: for a count of 0 these do nothing, and
  // for an unmapped run checkMapped aborts at the first byte outside.
  if (count == 0 || !memory.translate(address, count, &physical)) return nullptr;
  return memory.plainRam(physical, count);
}

void mmioCopyFrom(void* destination, const volatile void* source, size_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  // Copies within plain RAM go past mmioRead and are not reported to the observer.
  if (const uint8_t* ram = mappedRam(source, count)) {
    std::memcpy(d, ram, count);
    return;
  }
  auto* s = static_cast<const volatile uint8_t*>(source);
  // A 5-byte copy from device memory reaches the observer as five reads of size 1.
  for (size_t i = 0; i < count; ++i) d[i] = mmioRead<uint8_t>(s + i);
}

void mmioCopyTo(volatile void* destination, const void* source, size_t count) {
  auto* s = static_cast<const uint8_t*>(source);
  if (uint8_t* ram = mappedRam(destination, count)) {
    std::memcpy(ram, s, count);
    return;
  }
  auto* d = static_cast<volatile uint8_t*>(destination);
  // The template argument is spelled out so that each byte stays a one-byte access.
  for (size_t i = 0; i < count; ++i) mmioWrite<uint8_t>(d + i, s[i]);
}

void mmioFill(volatile void* destination, uint8_t value, size_t count) {
  if (uint8_t* ram = mappedRam(destination, count)) {
    std::memset(ram, value, count);
    return;
  }
  auto* d = static_cast<volatile uint8_t*>(destination);
  for (size_t i = 0; i < count; ++i) mmioWrite<uint8_t>(d + i, value);
}

int run(const std::vector<std::string>& argv, std::string* out, std::string* err) {
  sim::Machine& m = sim::machine();
  if (argv.empty() || argv[0].empty()) {
    errno = EINVAL;
    return -1;
  }
  m.runs.push_back(argv);
  // "/sbin/tool" becomes "tool". Without a slash rfind gives npos, and npos + 1 wraps to 0, which
  // keeps the whole name.
  std::string name = argv[0].substr(argv[0].rfind('/') + 1);
  const sim::Program* program = m.program(name);
  if (program == nullptr || !*program) {
    errno = ENOENT;
    return -1;
  }
  sim::ProgramOutput result = (*program)(argv);
  if (out) *out = result.out;
  if (err) *err = result.err;
  return result.status;
}

uid_t getuid() { return sim::machine().identity.uid; }

int uname(struct utsname* name) {
  if (name == nullptr) {
    errno = EFAULT;
    return -1;
  }
  const sim::Identity& id = sim::machine().identity;
  std::memset(name, 0, sizeof *name);
  // snprintf cuts a value that is too long and always ends it with a zero, so no field runs into
  // the next.
  auto put = [](char* field, const std::string& value) { std::snprintf(field, _UTSNAME_LENGTH, "%s", value.c_str()); };
  put(name->sysname, id.sysname);
  put(name->nodename, id.nodename);
  put(name->release, id.release);
  put(name->version, id.version);
  put(name->machine, id.machine);
  return 0;
}

void cpuid(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]) {
  auto r = sim::machine().cpuid(leaf, subleaf);
  for (int i = 0; i < 4; ++i) registers[i] = r[i];
}

long sysconf(int name) {
  const sim::Identity& id = sim::machine().identity;
  switch (name) {
    case _SC_PAGESIZE:
      return static_cast<long>(sim::PhysicalMemory::kPageSize);
    case _SC_NPROCESSORS_CONF:
      return id.processorsConfigured;
    case _SC_NPROCESSORS_ONLN:
      return id.processorsOnline;
    default:
      // The leading :: reaches the C library; a plain sysconf would call this function again
      // without end.
      return ::sysconf(name);
  }
}

void sync() { ++sim::machine().syncs; }

// A refused reboot is not recorded; the other two behaviours record the command first. EndProcess
// does not come back to the caller, as a real reboot would not.
int reboot(int command) {
  sim::Machine& m = sim::machine();
  switch (m.rebootBehaviour) {
    case sim::RebootBehaviour::Refuse:
      errno = EPERM;
      return -1;
    case sim::RebootBehaviour::Return:
      m.reboots.push_back(command);
      return 0;
    case sim::RebootBehaviour::EndProcess:
      m.reboots.push_back(command);
      std::fflush(nullptr);
      std::exit(0);
  }
  return 0;
}

// The arguments are ignored, so any family and type gives the same SocketFile. Refusal looks like
// a process that is out of descriptors.
int socket(int, int, int) {
  if (sim::machine().refuseSockets) {
    errno = EMFILE;
    return -1;
  }
  return sim::machine().addDescriptor(std::make_shared<SocketFile>());
}

int setitimer(int which, const itimerval* value, itimerval* old) {
  if (which != ITIMER_REAL) {
    errno = EINVAL;
    return -1;
  }
  return sim::machine().setIntervalTimer(value, old);
}

int clockGetTime(clockid_t clock, timespec* now) {
  if (now == nullptr) {
    errno = EFAULT;
    return -1;
  }
  const sim::Clock& c = sim::machine().clock();
  uint64_t ns = c.now();
  // The simulated clock counts from the machine's start. Just the real-time clock gets the epoch
  // added; any other clock id reads as time since the start.
  if (clock == CLOCK_REALTIME) ns += c.epochAtStart();
  now->tv_sec = static_cast<time_t>(ns / sim::kSecond);
  now->tv_nsec = static_cast<long>(ns % sim::kSecond);
  return 0;
}

// Moves the simulated clock instead of sleeping and books the time as waited, as poll does. A
// negative duration is ignored.
void sleepFor(const timespec& duration) {
  if (duration.tv_sec < 0 || duration.tv_nsec < 0) return;
  uint64_t ns = static_cast<uint64_t>(duration.tv_sec) * sim::kSecond + static_cast<uint64_t>(duration.tv_nsec);
  sim::Clock& c = sim::machine().clock();
  c.advanceBy(ns);
  c.addWaited(ns);
}

}  // namespace sys
