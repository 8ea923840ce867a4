/*
 * Models files as nodes in a path map, where opening a node yields an object that does the reading
 * and writing. Reads and writes at the file position are reduced to pread and pwrite, which the
 * concrete files override either with callbacks or with a string in memory. A refused open reports
 * its errno through a pointer, while failing reads and writes set errno itself. The tree stores
 * full normalised paths in sorted containers, so everything below a directory forms one contiguous
 * run that removal and listing can walk.
 */
#include "sim/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim {

ssize_t OpenFile::read(void* buffer, size_t count) {
  // The position moves only by what was actually transferred, so an error or end of file leaves it
  // in place.
  ssize_t n = pread(buffer, count, position);
  if (n > 0) position += n;
  return n;
}

ssize_t OpenFile::write(const void* data, size_t count) {
  ssize_t n = pwrite(data, count, position);
  if (n > 0) position += n;
  return n;
}

ssize_t OpenFile::pread(void*, size_t, off_t) {
  errno = EINVAL;
  return -1;
}

ssize_t OpenFile::pwrite(const void*, size_t, off_t) {
  errno = EINVAL;
  return -1;
}

int OpenFile::ioctl(unsigned long, void*) {
  errno = ENOTTY;
  return -1;
}

// By default a file never makes poll wait: reading and writing are reported ready whenever asked
// for, other events never.
short OpenFile::ready(short wanted) { return static_cast<short>(wanted & (POLLIN | POLLOUT)); }

void* OpenFile::mmap(size_t, int, int, off_t, int* error) {
  *error = ENODEV;
  return MAP_FAILED;
}

namespace {

class AttributeOpenFile : public OpenFile {
 public:
  // Only a reference to the node is kept, so the node must outlive the open file.
  explicit AttributeOpenFile(AttributeFile& node) : node_(node) {}
  ssize_t pread(void* buffer, size_t count, off_t offset) override {
    // O_RDONLY is 0 and cannot be tested as a bit, so the access mode is masked out and compared
    // whole.
    if ((flags & O_ACCMODE) == O_WRONLY) {
      errno = EBADF;
      return -1;
    }
    return node_.reader(buffer, count, offset);
  }
  ssize_t pwrite(const void* data, size_t count, off_t offset) override {
    if ((flags & O_ACCMODE) == O_RDONLY) {
      errno = EBADF;
      return -1;
    }
    return node_.writer(data, count, offset);
  }

 private:
  AttributeFile& node_;
};

ssize_t readFromString(const std::string& text, void* buffer, size_t count, off_t offset) {
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  // An offset at or past the end reads 0 bytes, which callers take as end of file. With 10 bytes
  // of text, asking for 4 at offset 8 gives 2.
  if (static_cast<size_t>(offset) >= text.size()) return 0;
  size_t n = std::min(count, text.size() - static_cast<size_t>(offset));
  std::memcpy(buffer, text.data() + offset, n);
  return static_cast<ssize_t>(n);
}

class MemoryOpenFile : public OpenFile {
 public:
  explicit MemoryOpenFile(MemoryFile& node) : node_(node) {}
  ssize_t pread(void* buffer, size_t count, off_t offset) override {
    if ((flags & O_ACCMODE) == O_WRONLY) {
      errno = EBADF;
      return -1;
    }
    return readFromString(node_.contents, buffer, count, offset);
  }
  ssize_t pwrite(const void* data, size_t count, off_t offset) override {
    if ((flags & O_ACCMODE) == O_RDONLY || offset < 0) {
      errno = EBADF;
      return -1;
    }
    std::string& text = node_.contents;
    // Writing past the end grows the contents and fills the gap with zero bytes: 2 bytes at offset
    // 5 of a 3-byte file make it 7 long, with bytes 3 and 4 zero. A write inside the file keeps
    // what follows it.
    if (text.size() < static_cast<size_t>(offset) + count) text.resize(static_cast<size_t>(offset) + count);
    std::memcpy(text.data() + offset, data, count);
    return static_cast<ssize_t>(count);
  }
  ssize_t write(const void* data, size_t count) override {
    // The end is looked up at each write, so appends land after data that another descriptor has
    // added meanwhile.
    if (flags & O_APPEND) position = static_cast<off_t>(node_.contents.size());
    return OpenFile::write(data, count);
  }

 private:
  MemoryFile& node_;
};

}  // namespace

MemoryFile::MemoryFile(std::string initial, mode_t permissions) : contents(std::move(initial)) {
  mode = S_IFREG | permissions;
}

std::unique_ptr<OpenFile> MemoryFile::open(int flags, int*) {
  // Truncation happens at open and only with write access; a read-only open leaves the contents
  // alone.
  if ((flags & O_TRUNC) && (flags & O_ACCMODE) != O_RDONLY) contents.clear();
  auto file = std::make_unique<MemoryOpenFile>(*this);
  file->flags = flags;
  return file;
}

AttributeFile::AttributeFile(Reader r, Writer w, off_t size, mode_t permissions)
    : reader(std::move(r)), writer(std::move(w)), size_(size) {
  mode = S_IFREG | permissions;
}

std::unique_ptr<OpenFile> AttributeFile::open(int flags, int* error) {
  int access = flags & O_ACCMODE;
  // A missing callback refuses the open here, so the open file can call its reader or writer
  // without checking. O_RDWR needs both.
  if (access != O_RDONLY && !writer) {
    *error = EACCES;
    return nullptr;
  }
  if (access != O_WRONLY && !reader) {
    *error = EACCES;
    return nullptr;
  }
  auto file = std::make_unique<AttributeOpenFile>(*this);
  file->flags = flags;
  return file;
}

CharacterDevice::CharacterDevice(Factory factory, mode_t permissions, dev_t dev) : factory_(std::move(factory)) {
  mode = S_IFCHR | permissions;
  device = dev;
}

std::unique_ptr<OpenFile> CharacterDevice::open(int flags, int* error) {
  auto file = factory_(flags, error);
  // A factory may refuse by returning null, having set *error itself.
  if (file) file->flags = flags;
  return file;
}

std::shared_ptr<AttributeFile> textAttribute(std::function<std::string()> value,
                                             std::function<bool(std::string_view)> onWrite) {
  // Like sysfs, the value is taken when read from offset 0 and kept for the
  // reads that follow.
  auto snapshot = std::make_shared<std::string>();
  // std::function copies its captures, so the snapshot sits behind a shared pointer and all copies
  // of the reader see the same text. Reading "0x8086" four bytes at a time calls value() at offset
  // 0 and takes "86" from the snapshot at offset 4.
  AttributeFile::Reader reader = [value, snapshot](void* buffer, size_t count, off_t offset) {
    if (offset == 0) *snapshot = value();
    return readFromString(*snapshot, buffer, count, offset);
  };
  AttributeFile::Writer writer;
  if (onWrite) {
    // The offset is ignored: each write is handed over as one complete value.
    writer = [onWrite](const void* data, size_t count, off_t) -> ssize_t {
      if (!onWrite(std::string_view(static_cast<const char*>(data), count))) {
        errno = EINVAL;
        return -1;
      }
      return static_cast<ssize_t>(count);
    };
  }
  // The size is a fixed 4096, as sysfs shows for its attributes on 4 KiB pages, and says nothing
  // about the length of the text.
  return std::make_shared<AttributeFile>(reader, writer, 4096, onWrite ? 0644 : 0444);
}

std::shared_ptr<AttributeFile> textAttribute(std::string value) {
  return textAttribute([value] { return value; });
}

// There is no writer, so opening for writing fails with EACCES whatever the permissions say.
std::shared_ptr<AttributeFile> regularFile(std::string contents, mode_t permissions, uid_t owner) {
  auto text = std::make_shared<std::string>(std::move(contents));
  auto file = std::make_shared<AttributeFile>(
      [text](void* buffer, size_t count, off_t offset) { return readFromString(*text, buffer, count, offset); },
      nullptr, static_cast<off_t>(text->size()), permissions);
  file->owner = owner;
  return file;
}

// Collapses repeated slashes and drops trailing ones, so "//sys//bus/" becomes "/sys/bus" while
// "/" stays. "." and ".." are not resolved.
std::string FileTree::normalise(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

void FileTree::add(const std::string& path, std::shared_ptr<Node> node) { nodes_[normalise(path)] = std::move(node); }

void FileTree::addDirectory(const std::string& path) { directories_.insert(normalise(path)); }

void FileTree::remove(const std::string& path) {
  std::string p = normalise(path);
  // The slash keeps siblings out: removing "/dev/mem" must not take "/dev/mem2" with it.
  std::string below = p + "/";
  nodes_.erase(p);
  directories_.erase(p);
  for (auto it = nodes_.lower_bound(below); it != nodes_.end() && it->first.starts_with(below);) it = nodes_.erase(it);
  for (auto it = directories_.lower_bound(below); it != directories_.end() && it->starts_with(below);)
    it = directories_.erase(it);
}

Node* FileTree::find(const std::string& path) const {
  auto it = nodes_.find(normalise(path));
  return it == nodes_.end() ? nullptr : it->second.get();
}

std::shared_ptr<Node> FileTree::shared(const std::string& path) const {
  auto it = nodes_.find(normalise(path));
  return it == nodes_.end() ? nullptr : it->second;
}

bool FileTree::isDirectory(const std::string& path) const {
  std::string p = normalise(path);
  if (p == "/" || directories_.count(p)) return true;
  std::string below = p + "/";
  // A directory need not have been added: a node at "/sys/bus/pci" is enough to make "/sys/bus"
  // one.
  auto n = nodes_.lower_bound(below);
  if (n != nodes_.end() && n->first.starts_with(below)) return true;
  auto d = directories_.lower_bound(below);
  return d != directories_.end() && d->starts_with(below);
}

bool FileTree::list(const std::string& path, std::vector<std::string>* names) const {
  if (!isDirectory(path)) return false;
  std::string p = normalise(path);
  // The root already ends in a slash; adding another would match nothing.
  std::string below = p == "/" ? "/" : p + "/";
  std::set<std::string> children;
  auto collect = [&](const std::string& full) {
    // Returning false ends the walk at the first path outside the directory.
    if (!full.starts_with(below) || full.size() == below.size()) return false;
    std::string rest = full.substr(below.size());
    // Only the first component below the directory counts: listing "/sys" turns "/sys/bus/pci"
    // into "bus". The set drops the repeats that deeper paths produce.
    children.insert(rest.substr(0, rest.find('/')));
    return true;
  };
  for (auto it = nodes_.lower_bound(below); it != nodes_.end() && collect(it->first); ++it) {
  }
  for (auto it = directories_.lower_bound(below); it != directories_.end() && collect(*it); ++it) {
  }
  names->assign(children.begin(), children.end());
  return true;
}

}  // namespace sim
