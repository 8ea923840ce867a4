// The virtual file tree behind the seam's file calls: /dev, /sys, /proc and
// whatever else a scenario puts there (the driver module file). Every node is
// a model; opening one gives an OpenFile that serves the descriptor.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One open file description. The defaults make a file that is neither
// readable nor writable; read and write at the file position go through
// pread and pwrite unless a model overrides them.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  virtual ssize_t read(void* buffer, size_t count);
  virtual ssize_t write(const void* data, size_t count);
  virtual ssize_t pread(void* buffer, size_t count, off_t offset);
  virtual ssize_t pwrite(const void* data, size_t count, off_t offset);
  virtual int ioctl(unsigned long request, void* argument);
  // The poll events that are ready now, out of `wanted`.
  virtual short ready(short wanted);
  // mmap of this file; MAP_FAILED and *error when refused.
  virtual void* mmap(size_t length, int protection, int flags, off_t offset, int* error);
  virtual void closed() {}

  int flags = 0;
  off_t position = 0;
};

class Node {
 public:
  virtual ~Node() = default;
  // *error gets the errno of a refused open.
  virtual std::unique_ptr<OpenFile> open(int flags, int* error) = 0;

  mode_t mode = S_IFREG | 0644;
  uid_t owner = 0;
  gid_t group = 0;
  dev_t device = 0;  // for character devices
  virtual off_t size() const { return 0; }
};

// A file served by callbacks at an offset: sysfs attributes, /proc files,
// configuration space. A missing writer makes the file read-only.
class AttributeFile : public Node {
 public:
  using Reader = std::function<ssize_t(void* buffer, size_t count, off_t offset)>;
  using Writer = std::function<ssize_t(const void* data, size_t count, off_t offset)>;
  AttributeFile(Reader reader, Writer writer, off_t size, mode_t permissions = 0644);
  std::unique_ptr<OpenFile> open(int flags, int* error) override;
  off_t size() const override { return size_; }

  Reader reader;
  Writer writer;

 private:
  off_t size_;
};

// A character device whose opens are served by a factory.
class CharacterDevice : public Node {
 public:
  using Factory = std::function<std::unique_ptr<OpenFile>(int flags, int* error)>;
  CharacterDevice(Factory factory, mode_t permissions = 0600, dev_t device = 0);
  std::unique_ptr<OpenFile> open(int flags, int* error) override;

 private:
  Factory factory_;
};

// A regular file whose contents live in memory: reads and writes at the file
// position, O_APPEND writes at the end, O_TRUNC empties it. Files the
// product creates are of this kind.
class MemoryFile : public Node {
 public:
  explicit MemoryFile(std::string contents = {}, mode_t permissions = 0644);
  std::unique_ptr<OpenFile> open(int flags, int* error) override;
  off_t size() const override { return static_cast<off_t>(contents.size()); }

  std::string contents;
};

// Text attribute: the value a callback gives, taken afresh by every read from
// offset 0 (as sysfs does); writes go to the optional handler, which answers
// false to refuse the value (EINVAL).
std::shared_ptr<AttributeFile> textAttribute(std::function<std::string()> value,
                                             std::function<bool(std::string_view)> onWrite = {});
std::shared_ptr<AttributeFile> textAttribute(std::string value);
// A plain file with fixed contents, owner and permissions.
std::shared_ptr<AttributeFile> regularFile(std::string contents, mode_t permissions = 0644, uid_t owner = 0);

class FileTree {
 public:
  void add(const std::string& path, std::shared_ptr<Node> node);
  void addDirectory(const std::string& path);
  // Removes the node and everything below the path.
  void remove(const std::string& path);
  Node* find(const std::string& path) const;
  // The node itself, to put it back after a test took it away.
  std::shared_ptr<Node> shared(const std::string& path) const;
  bool isDirectory(const std::string& path) const;
  bool exists(const std::string& path) const { return find(path) != nullptr || isDirectory(path); }
  bool list(const std::string& path, std::vector<std::string>* names) const;

  static std::string normalise(std::string_view path);

 private:
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::set<std::string> directories_;
};

}  // namespace sim
