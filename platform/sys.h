// The platform seam: the only way product code touches the operating system's
// devices, pseudo-files, physical memory, external programs, identity, power
// and time. platform/linux implements it with the plain system calls; sim/
// implements it against a machine model. The choice is made at link time.
//
// Unless a function says otherwise it keeps the contract of the system call it
// is named after: -1 (or MAP_FAILED) and errno on failure.
//
// Ordinary I/O (log files, image files, standard input and output, the
// terminal) does not go through here.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/utsname.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sys {

// ---- Files and devices under /dev, /sys and /proc (and the driver module file)

int open(const char* path, int flags, mode_t mode = 0);
int close(int fd);
ssize_t read(int fd, void* buffer, size_t count);
ssize_t write(int fd, const void* data, size_t count);
ssize_t pread(int fd, void* buffer, size_t count, off_t offset);
ssize_t pwrite(int fd, const void* data, size_t count, off_t offset);
int ioctl(int fd, unsigned long request, void* argument);
// Waits up to timeoutMs (-1: no limit) for one of the descriptors to be ready.
int poll(pollfd* fds, nfds_t count, int timeoutMs);

bool exists(const char* path);
int stat(const char* path, struct stat* status);
// Names of the entries of a directory, without "." and "..", in no set order.
int listDirectory(const char* path, std::vector<std::string>* names);
int mknod(const char* path, mode_t mode, dev_t device);
int unlink(const char* path);

// ---- Physical memory (mmap of /dev/mem) and memory-mapped I/O

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset);
int munmap(void* address, size_t length);

// Every register access and every copy to or from mapped device memory uses
// these, so each access is one load or store of the given width.
uint8_t mmioRead8(const volatile void* address);
uint16_t mmioRead16(const volatile void* address);
uint32_t mmioRead32(const volatile void* address);
uint64_t mmioRead64(const volatile void* address);
void mmioWrite8(volatile void* address, uint8_t value);
void mmioWrite16(volatile void* address, uint16_t value);
void mmioWrite32(volatile void* address, uint32_t value);
void mmioWrite64(volatile void* address, uint64_t value);
void mmioCopyFrom(void* destination, const volatile void* source, size_t count);
void mmioCopyTo(volatile void* destination, const void* source, size_t count);
void mmioFill(volatile void* destination, uint8_t value, size_t count);

// ---- External programs

// Runs argv[0] with the given arguments, never through a shell. A name without
// a slash is looked up in the system's program directories only (never in the
// caller's PATH or working directory). Standard output is captured into *out
// when out is given (at most 1 MiB), else discarded; standard error likewise
// into *err. Standard input is empty.
// Returns the program's exit status (0-255), 128 + n when signal n ended it,
// or -1 with errno when it could not be started.
int run(const std::vector<std::string>& argv, std::string* out, std::string* err = nullptr);

// ---- Identity and system

uid_t getuid();
int uname(struct utsname* name);
// Fills eax, ebx, ecx, edx of the CPUID leaf; zeros when the leaf is beyond
// the processor's highest basic leaf.
void cpuid(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]);
long sysconf(int name);
void sync();
int reboot(int command);
int socket(int domain, int type, int protocol);
int setitimer(int which, const itimerval* value, itimerval* old);

// ---- Time

int clockGetTime(clockid_t clock, timespec* now);
// Sleeps the whole duration (a signal does not cut it short).
void sleepFor(const timespec& duration);

}  // namespace sys
