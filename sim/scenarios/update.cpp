// The laptop scenario and the modifiers and settings of the update client,
// the kernel client and the host-interface function.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/models/firmware_kernel_client.h"
#include "sim/models/spi_controller.h"
#include "sim/models/update_client.h"
#include "sim/scenarios/builders.h"
#include "sim/scenarios/update_values.h"

namespace sim {

namespace {

// Scenario pieces that adjust a machine already built: buildLaptop turns the desktop into a
// laptop, the mod functions make one fixed change each, and the set functions take their value as
// text. They write straight into the state of the update client or the kernel client, or into the
// configuration space of the host-interface function. The text parsers report failure by returning
// false, and the setters turn that into a message that quotes the refused text. The parsers write
// their result only after the whole text has passed, so a refused setting leaves the earlier value
// in place.
constexpr PciAddress kHostFunction{0, 0, 0x16, 0};

// The result is dereferenced unchecked, so the machine must already hold an update client under
// this GUID; callers run after the platform is built.
UpdateClient& updateClient(Machine& m) {
  return *dynamic_cast<UpdateClient*>(m.hostInterface().client(Guid::parse(kUpdateClientGuid)));
}

// Returns a pointer, not a reference, because a scenario may have no kernel client; callers must
// test it for null.
FirmwareKernelClient* kernelClient(Machine& m) {
  return dynamic_cast<FirmwareKernelClient*>(m.hostInterface().client(Guid::parse(kFirmwareKernelClientGuid)));
}

// Base 0 lets the prefix choose the base: "0x10" is 16, "10" is 10 and "010" is 8.
bool number(std::string_view text, uint32_t* value) {
  std::string s(text);
  char* end = nullptr;
  unsigned long v = std::strtoul(s.c_str(), &end, 0);
  // Empty text needs its own test, since strtoul then stops at the terminator and looks
  // successful. Trailing characters, as in "12k", leave end short of the terminator and are
  // refused.
  if (s.empty() || *end != '\0' || v > 0xFFFFFFFFul) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// Separators at the edges or side by side give empty parts: "1..2" becomes "1", "" and "2". Empty
// text gives no parts at all, which lets an empty partition setting mean an empty table. The parts
// are views into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  if (text.empty()) return parts;
  for (size_t start = 0;;) {
    size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Takes exactly four numbers of 16 bits each, so "16.0.15.1700" passes while "16.0.15" and
// "16.0.15.70000" do not. An empty part is refused by number.
bool version(std::string_view text, FirmwareVersion* v) {
  std::vector<std::string_view> parts = split(text, '.');
  uint32_t n[4] = {};
  if (parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i)
    if (!number(parts[i], &n[i]) || n[i] > 0xFFFF) return false;
  *v = {static_cast<uint16_t>(n[0]), static_cast<uint16_t>(n[1]), static_cast<uint16_t>(n[2]),
        static_cast<uint16_t>(n[3])};
  return true;
}

// Packs four characters with the first in the lowest byte: "ABCD" becomes 0x44434241. The cast
// through uint8_t keeps a character above 0x7F from sign-extending over the other bytes.
bool tag(std::string_view text, uint32_t* value) {
  if (text.size() != 4) return false;
  *value = 0;
  for (int i = 0; i < 4; ++i) *value |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
  return true;
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx": the first group little-endian as a
// u32, the next two as u16, the last eight bytes in text order.
bool oemId(std::string_view text, std::array<uint8_t, 16>* bytes) {
  std::vector<std::string_view> groups = split(text, '-');
  if (groups.size() != 5 || groups[0].size() != 8 || groups[1].size() != 4 || groups[2].size() != 4 ||
      groups[3].size() != 4 || groups[4].size() != 12)
    return false;
  uint32_t first = 0, second = 0, third = 0;
  // The "0x" prefix forces hexadecimal; without it number would read a group with a leading zero
  // as octal and refuse one that starts with a letter.
  if (!number("0x" + std::string(groups[0]), &first) || !number("0x" + std::string(groups[1]), &second) ||
      !number("0x" + std::string(groups[2]), &third))
    return false;
  std::array<uint8_t, 16> out{};
  // Low byte first: the group "0a1b2c3d" is stored as 3d 2c 1b 0a.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(first >> (8 * i));
  for (int i = 0; i < 2; ++i) out[4 + i] = static_cast<uint8_t>(second >> (8 * i));
  for (int i = 0; i < 2; ++i) out[6 + i] = static_cast<uint8_t>(third >> (8 * i));
  // The last two groups join into 16 digits, read two at a time without swapping: "8293" and
  // "a4b5c6d7e8f9" give 82 93 a4 b5 and so on.
  std::string tail = std::string(groups[3]) + std::string(groups[4]);
  for (int i = 0; i < 8; ++i) {
    uint32_t pair = 0;
    if (!number("0x" + tail.substr(2 * i, 2), &pair)) return false;
    out[8 + i] = static_cast<uint8_t>(pair);
  }
  *bytes = out;
  return true;
}

// No update payload and no restore point is larger than the flash that holds
// the firmware: two parts of the largest density a descriptor names.
constexpr size_t kLargestSettingFile = 128u * 1024 * 1024;

// A setting's file, read whole through plain descriptors: a directory, an
// unreadable file or one larger than any flash (a device such as /dev/zero)
// is refused with its name rather than read without end.
bool readFile(std::string_view path, std::vector<uint8_t>* bytes, std::string* error) {
  std::string name(path);
  auto refuse = [&](const std::string& why) {
    *error = "cannot read '" + name + "': " + why;
    return false;
  };
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refuse(std::strerror(errno));
  // Closes the descriptor on every return below. The error text is built before the destructor
  // runs, so close cannot change the errno being reported.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse(std::strerror(errno));
  // Opening a directory read-only succeeds, so it has to be caught here to get a clear message.
  if (S_ISDIR(st.st_mode)) return refuse("a directory");
  std::string tooLarge = "larger than " + std::to_string(kLargestSettingFile) + " bytes";
  // Refuses an oversized regular file before reading any of it. For other kinds of file st_size
  // says nothing useful, so they rely on the check in the loop.
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > kLargestSettingFile) return refuse(tooLarge);
  std::vector<uint8_t> data;
  uint8_t chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // A signal that interrupts the read before any data arrives is not an error; the read is
    // simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return refuse(std::strerror(errno));
    if (n == 0) break;
    // Tested before the chunk is appended, so data never grows past the limit, even for a device
    // or a file that grows meanwhile. A file of exactly the limit is accepted.
    if (data.size() + static_cast<size_t>(n) > kLargestSettingFile) return refuse(tooLarge);
    data.insert(data.end(), chunk, chunk + n);
  }
  *bytes = std::move(data);
  return true;
}

// Calls store only after the text has parsed, so the lambdas of the setters below look up and
// change the client only for a valid number.
template <typename Field>
bool setNumber(std::string_view value, std::string* error, Field&& store) {
  uint32_t n = 0;
  if (!number(value, &n)) {
    *error = "'" + std::string(value) + "' is not a number";
    return false;
  }
  store(n);
  return true;
}

// A 16-bit field: a larger number is refused, not cut to its low half.
template <typename Field>
bool setNumber16(std::string_view value, std::string* error, Field&& store) {
  uint32_t n = 0;
  if (!number(value, &n) || n > 0xFFFF) {
    *error = "'" + std::string(value) + "' is not a 16-bit number";
    return false;
  }
  store(static_cast<uint16_t>(n));
  return true;
}

}  // namespace

// The desktop must be built first: the lines after it look up its parts and override their values.
void buildLaptop(Machine& m) {
  buildDesktop(m);
  // The flash is shared through the embedded controller.
  m.find<SpiController>()->options().saf = true;
  setFwStatus(*m.pci(kHostFunction), 1, kRegister1OnDc);
  updateClient(m).state.platformType = 0x1;  // mobile
}

// Bits 28-29 of the register hold 2 here, against 1 on AC and 0 when the source is unknown.
void modDcPower(Machine& m) { setFwStatus(*m.pci(kHostFunction), 1, kRegister1OnDc); }
void modUnknownPower(Machine& m) { setFwStatus(*m.pci(kHostFunction), 1, kRegister1PowerUnknown); }
void modUpdateInProgress(Machine& m) { updateClient(m).state.lastUpdateStatus = 522; }
void modRebootPending(Machine& m) { updateClient(m).state.lastResetType = 1; }
void modLocalUpdateDisabled(Machine& m) { updateClient(m).state.localUpdateInterfaces = 0; }

// Both fields belong together: the interfaces value 2 selects the password-protected mode and the
// password is what the client then compares with.
void modPasswordProtected(Machine& m) {
  updateClient(m).state.localUpdateInterfaces = 2;
  updateClient(m).state.password = kScenarioPassword;
}

// The constant has the five-group form oemId expects, so its result needs no check. Enforcement is
// a separate flag and must be switched on as well.
void modOemId(Machine& m) {
  oemId(kScenarioOemId, &updateClient(m).state.oemId);
  updateClient(m).state.oemIdEnforced = true;
}
void modNoEndStatus(Machine& m) { updateClient(m).state.sendEndStatus = false; }
void modStalledProgress(Machine& m) { updateClient(m).state.stallAtPercent = 40; }
void modUnreadableStatus(Machine& m) { updateClient(m).state.statusRegistersFailAfterEnd = 0; }
// Registers a null client under the kernel client's GUID; setKernelPartitions tests for that null
// before it touches the state.
void modNoKernelClient(Machine& m) { m.hostInterface().addClient(kFirmwareKernelClientGuid, nullptr); }

// Offset 2 of PCI configuration space is the device id; the vendor id at offset 0 stays as it was.
void modUnsupportedDevice(Machine& m) { m.pci(kHostFunction)->set16(2, kUnsupportedHostInterfaceId); }

void modNoHostInterfaceFunction(Machine& m) {
  // Gone from sysfs; the models keep their registers.
  m.files().remove("/sys/bus/pci/devices/" + kHostFunction.name());
}

// The parser writes directly into the state, which is fine because it stores nothing unless all
// four parts are valid.
bool setRunning(Machine& m, std::string_view v, std::string* error) {
  if (version(v, &updateClient(m).state.running)) return true;
  *error = "'" + std::string(v) + "' is not a version a.b.c.d";
  return false;
}

bool setDataFormat(Machine& m, std::string_view v, std::string* e) {
  return setNumber(v, e, [&](uint32_t n) { updateClient(m).state.dataFormatVersion = n; });
}
bool setPlatformType(Machine& m, std::string_view v, std::string* e) {
  return setNumber(v, e, [&](uint32_t n) { updateClient(m).state.platformType = n; });
}
bool setLastStatus(Machine& m, std::string_view v, std::string* e) {
  return setNumber(v, e, [&](uint32_t n) { updateClient(m).state.lastUpdateStatus = n; });
}
bool setLastReset(Machine& m, std::string_view v, std::string* e) {
  return setNumber(v, e, [&](uint32_t n) { updateClient(m).state.lastResetType = n; });
}
bool setInterfaces(Machine& m, std::string_view v, std::string* e) {
  // The field takes 16 bits, so 0x10002 is refused and not stored as 2.
  return setNumber16(v, e, [&](uint16_t n) { updateClient(m).state.localUpdateInterfaces = n; });
}
bool setStartStatus(Machine& m, std::string_view v, std::string* e) {
  return setNumber(v, e, [&](uint32_t n) { updateClient(m).state.startStatus = n; });
}
bool setEndStatus(Machine& m, std::string_view v, std::string* e) {
  return setNumber(v, e, [&](uint32_t n) { updateClient(m).state.endStatus = n; });
}
bool setEndReset(Machine& m, std::string_view v, std::string* e) {
  return setNumber(v, e, [&](uint32_t n) { updateClient(m).state.endResetType = n; });
}
bool setFinalPercent(Machine& m, std::string_view v, std::string* e) {
  return setNumber(v, e, [&](uint32_t n) { updateClient(m).state.finalPercent = n; });
}
bool setRowCount(Machine& m, std::string_view v, std::string* e) {
  return setNumber(v, e, [&](uint32_t n) { updateClient(m).state.partitionRowCount = n; });
}
bool setRestoreSize(Machine& m, std::string_view v, std::string* e) {
  return setNumber(v, e, [&](uint32_t n) { updateClient(m).state.restorePointClaimedSize = n; });
}
bool setMaxMessage(Machine& m, std::string_view v, std::string* e) {
  return setNumber(v, e, [&](uint32_t n) { updateClient(m).state.maxMessageLength = n; });
}
bool setUnreadableAfter(Machine& m, std::string_view v, std::string* e) {
  // The setting is given in milliseconds and scaled to the unit of the simulated clock.
  return setNumber(v, e, [&](uint32_t n) { updateClient(m).state.statusRegistersFailAfterEnd = n * kMillisecond; });
}
bool setDeviceId(Machine& m, std::string_view v, std::string* e) {
  return setNumber16(v, e, [&](uint16_t n) { m.pci(kHostFunction)->set16(2, n); });
}

// Any text is accepted, even an empty one. Unlike modPasswordProtected, this leaves
// localUpdateInterfaces alone.
bool setPassword(Machine& m, std::string_view v, std::string*) {
  updateClient(m).state.password = std::string(v);
  return true;
}

// A valid id also turns enforcement on; a refused one changes neither the id nor the flag.
bool setOemId(Machine& m, std::string_view v, std::string* error) {
  if (oemId(v, &updateClient(m).state.oemId)) {
    updateClient(m).state.oemIdEnforced = true;
    return true;
  }
  *error = "'" + std::string(v) + "' is not an OEM id";
  return false;
}

// Rows are separated by '+' and fields by ':', as in "ABCD:1:2:3:4:16.0.15.1700". The new rows
// replace the whole table, and only once every row has parsed; an empty setting clears it.
bool setPartitions(Machine& m, std::string_view v, std::string* error) {
  std::vector<UpdatePartition> rows;
  for (std::string_view text : split(v, '+')) {
    std::vector<std::string_view> f = split(text, ':');
    UpdatePartition p;
    // The field count is tested first because the later terms index f. Without a sixth field the
    // row keeps its default version.
    bool ok = (f.size() == 5 || f.size() == 6) && tag(f[0], &p.tag) && number(f[1], &p.firstInstanceId) &&
              number(f[2], &p.firstVersionWord) && number(f[3], &p.secondInstanceId) &&
              number(f[4], &p.secondVersionWord) && (f.size() == 5 || version(f[5], &p.version));
    if (!ok) {
      *error = "'" + std::string(text) + "' is not TAG:instance:word:instance:word[:a.b.c.d]";
      return false;
    }
    rows.push_back(p);
  }
  updateClient(m).state.partitions = rows;
  return true;
}

// Works like setPartitions but needs both fields in each row, and fails when the scenario has no
// kernel client.
bool setKernelPartitions(Machine& m, std::string_view v, std::string* error) {
  FirmwareKernelClient* kernel = kernelClient(m);
  if (kernel == nullptr) {
    *error = "the scenario has no kernel client";
    return false;
  }
  std::vector<KernelPartition> rows;
  for (std::string_view text : split(v, '+')) {
    std::vector<std::string_view> f = split(text, ':');
    KernelPartition p;
    if (f.size() != 2 || !tag(f[0], &p.tag) || !version(f[1], &p.version)) {
      *error = "'" + std::string(text) + "' is not TAG:a.b.c.d";
      return false;
    }
    rows.push_back(p);
  }
  kernel->state.partitions = rows;
  return true;
}

// The file is read once, when the setting is applied; later changes to it are not seen.
bool setExpectPayload(Machine& m, std::string_view v, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!readFile(v, &bytes, error)) return false;
  updateClient(m).state.expectedPayload = bytes;
  return true;
}

// readFile assigns its output only after a complete read, so a failure keeps the previous restore
// point. The claimed size is a separate field that setRestoreSize controls.
bool setRestorePoint(Machine& m, std::string_view v, std::string* error) {
  return readFile(v, &updateClient(m).state.restorePoint, error);
}

}  // namespace sim
