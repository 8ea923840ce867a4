/*
 * Wraps C buffered streams in helpers that report status codes. Opens go through FileOpen, which
 * sends writing modes to a checked open(2) path and pure reads to plain fopen. The stream helpers
 * work on a FILE the caller keeps and closes, and the appending, writing and sizing ones move its
 * position themselves. The path helpers open, transfer and close within one call.
 */
#include "tools/common/fileio.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr mode_t kCreateMode = 0644;

// Files the tools create sit in directories others may write to: a planted
// link (symbolic or hard) or a device must not redirect the write.
FILE* OpenForWriting(const char* path, const char* mode) {
  // "r+" gives O_RDWR without O_CREAT, so a missing file stays an error, while "w" gives O_WRONLY
  // with O_CREAT.
  bool plus = std::strchr(mode, '+') != nullptr;
  // O_NONBLOCK keeps the open from hanging on a FIFO before fstat can reject it. O_TRUNC is left
  // out because it would empty the file before the checks.
  int flags = (plus ? O_RDWR : O_WRONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  if (mode[0] == 'w' || mode[0] == 'a') flags |= O_CREAT;
  if (mode[0] == 'a') flags |= O_APPEND;
  int fd = ::open(path, flags, kCreateMode);
  if (fd < 0) return nullptr;
  struct stat status {};
  // The descriptor is examined, not the path, so the file checked is the one written even if the
  // name is replaced meanwhile.
  bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink <= 1;
  // The conditions short-circuit, so a refused file keeps its contents. fdopen does not truncate,
  // hence the explicit ftruncate for "w".
  bool ready = regular && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 &&
               (mode[0] != 'w' || ftruncate(fd, 0) == 0);
  FILE* file = ready ? fdopen(fd, mode) : nullptr;
  // A successful fdopen hands the descriptor to the stream; otherwise it still has to be closed
  // here.
  if (file == nullptr) ::close(fd);
  return file;
}

bool Writes(const char* mode) { return mode[0] == 'w' || mode[0] == 'a' || std::strchr(mode, '+') != nullptr; }

}  // namespace

FILE* FileOpen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  return Writes(mode) ? OpenForWriting(path, mode) : std::fopen(path, mode);
}

void FileClose(FILE* file) {
  if (file != nullptr) std::fclose(file);
}

int FileAppend(FILE* file, const void* data, size_t length) {
  if (file == nullptr || data == nullptr) return FILE_NULL_ARGUMENT;
  if (std::fseek(file, 0, SEEK_END) != 0) return FILE_SEEK_FAILED;
  return std::fwrite(data, 1, length, file) == length ? 0 : FILE_WRITE_FAILED;
}

int FileWrite(FILE* file, const void* data, size_t length) {
  if (file == nullptr || data == nullptr) return FILE_NULL_ARGUMENT;
  if (std::fseek(file, 0, SEEK_SET) != 0) return FILE_SEEK_FAILED;
  // Nothing is truncated: writing 4 bytes over a 10-byte file leaves its last 6 in place.
  if (std::fwrite(data, 1, length, file) != length || std::fflush(file) != 0) return FILE_WRITE_FAILED;
  return 0;
}

int FileRead(FILE* file, void* buffer, size_t length, size_t* count) {
  // The end of the file and a read error both give 0 with a short *count.
  if (file == nullptr || buffer == nullptr || count == nullptr) return FILE_NULL_ARGUMENT;
  *count = std::fread(buffer, 1, length, file);
  return 0;
}

int FileGetSize(FILE* file, size_t* size) {
  if (file == nullptr || size == nullptr) return FILE_NULL_ARGUMENT;
  if (std::fseek(file, 0, SEEK_END) != 0) return FILE_SEEK_FAILED;
  long end = std::ftell(file);
  if (end < 0) return FILE_SEEK_FAILED;
  *size = static_cast<size_t>(end);
  std::rewind(file);
  return 0;
}

int FileWritePath(const char* path, const void* data, size_t length, int asBytes) {
  if (path == nullptr || data == nullptr) return FILE_NULL_ARGUMENT;
  FILE* file = FileOpen(path, asBytes == 1 ? "wb" : "w");
  if (file == nullptr) return FILE_OPEN_FAILED;
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return FILE_SEEK_FAILED;
  }
  bool written = std::fwrite(data, 1, length, file) == length;
  // fclose writes out what is still buffered, so a full disk may show only here. It runs after a
  // short write too, to release the stream.
  bool closed = std::fclose(file) == 0;
  return written && closed ? 0 : FILE_WRITE_FAILED;
}

int FileReadToBuffer(const char* path, void* buffer, size_t length, int asBytes) {
  if (path == nullptr || buffer == nullptr) return FILE_NULL_ARGUMENT;
  FILE* file = FileOpen(path, asBytes == 1 ? "rb" : "r");
  if (file == nullptr) return FILE_OPEN_FAILED;
  std::fread(buffer, 1, length, file);
  std::fclose(file);
  return 0;
}

uint8_t* FileReadAllToBuffer(const char* path, size_t* size, int asBytes) {
  if (path == nullptr || size == nullptr) return nullptr;
  FILE* file = FileOpen(path, asBytes == 1 ? "rb" : "r");
  if (file == nullptr) return nullptr;
  size_t length = 0;
  if (FileGetSize(file, &length) != 0) length = 0;
  // malloc(0) may return null, which would look like a failure, so an empty file gets a one-byte
  // block.
  auto* block = static_cast<uint8_t*>(std::malloc(length > 0 ? length : 1));
  if (block == nullptr) {
    std::fclose(file);
    return nullptr;
  }
  *size = length > 0 ? std::fread(block, 1, length, file) : 0;
  std::fclose(file);
  return block;
}

int CheckWritePermission() {
  char path[PATH_MAX];
  if (getcwd(path, sizeof path) == nullptr) return FILE_CWD_PATH_UNREADABLE;
  struct stat status {};
  if (stat(path, &status) != 0) return FILE_CWD_STATUS_UNREADABLE;
  return S_ISDIR(status.st_mode) && (status.st_mode & S_IWUSR) ? 0 : -1;
}

void SurpressFileAccessError(int /*on*/) {}
