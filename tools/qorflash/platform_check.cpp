/*
 * Reads the firmware device's PCI configuration space through sysfs, four bytes at a time. One raw
 * reader serves both the id check and the status registers; each caller takes the bytes only when
 * the result is exactly 4. Nothing is kept between calls.
 */
#include "tools/qorflash/platform_check.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sys.h"
#include "tools/common/fw_status_registers.h"
#include "tools/common/platform_ids.h"
#include "tools/common/wire.h"

namespace {

constexpr const char* kPciDevices = "/sys/bus/pci/devices";
constexpr int kStatusBadRegister = 3;

}  // namespace

// Returns the byte count or an errno, which overlap: 2 may be ENOENT or two bytes. Only 4 is
// unambiguous, as EINTR is retried.
int pci_sysfs_read_config(uint8_t buffer[4], uint32_t offset) {
  char path[64];
  std::snprintf(path, sizeof path, "%s/%04x:%02x:%02x.%1u/config", kPciDevices, 0u,
                static_cast<unsigned>(FW_STATUS_PCI_BUS), static_cast<unsigned>(FW_STATUS_PCI_DEVICE),
                static_cast<unsigned>(FW_STATUS_PCI_FUNCTION));
  // An interrupted call is tried again: its errno (4) would read as 4 bytes.
  int fd = -1;
  do {
    fd = sys::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  size_t done = 0;
  // Resumes after a short read: with 1 byte done, the next asks for 3 at offset + 1.
  while (done < 4) {
    ssize_t n = sys::pread(fd, buffer + done, 4 - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since close may change errno.
      int error = errno;
      sys::close(fd);
      return error;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  sys::close(fd);
  return static_cast<int>(done);
}

int CheckKeltoBasedPlatformId(uint16_t* deviceId) {
  if (deviceId != nullptr) *deviceId = 0;
  uint8_t header[4] = {};
  if (pci_sysfs_read_config(header) != 4) return 1;
  auto vendor = static_cast<uint16_t>(WireGet(header, sizeof header, 0, 2));
  auto device = static_cast<uint16_t>(WireGet(header, sizeof header, 2, 2));
  if (vendor != kPlatformPciVendorId) return 1;
  // Set once the vendor matches, even if the masked id is then not listed and 1 is returned.
  if (deviceId != nullptr) *deviceId = device;
  uint16_t masked = device & kHostInterfaceDeviceIdMask;
  return std::find(std::begin(kHostInterfaceDeviceIds), std::end(kHostInterfaceDeviceIds), masked) !=
                 std::end(kHostInterfaceDeviceIds)
             ? 0
             : 1;
}

int ReadFwStatusRegValue(unsigned n, uint32_t* value) {
  // Only the low byte counts: 0x101 selects register 1, table entry 0.
  unsigned number = n & 0xFF;
  if (value == nullptr || number < 1 || number > FW_STATUS_REGISTER_COUNT) return kStatusBadRegister;
  uint8_t bytes[4] = {};
  if (pci_sysfs_read_config(bytes, FwStatusRegisterOffsets[number - 1]) != 4) return kStatusBadRegister;
  *value = WireGet(bytes, sizeof bytes, 0, 4);
  return 0;
}
