// The SPI controller: hardware-sequenced cycles, the access check and its
// front ends, regions, master records, protected ranges, locks, VSCC
// registers and the opcode menu.
#include "tools/qorview/spi_flash_utils.h"

#include <cstdio>
#include <iterator>

#include "tools/common/display.h"
#include "tools/common/errorlist.h"
#include "tools/common/string_list.h"
#include "tools/common/string_utils.h"
#include "tools/common/timer.h"
#include "tools/qorview/error_report.h"
#include "tools/qorview/lpc_dev_id.h"
#include "tools/qorview/pci_mmio_utils.h"
#include "tools/qorview/spi_flash_registers.h"

// Drives the flash controller through memory-mapped registers at g_RegisterBase, which must be
// set, along with the sequencing and descriptor flags, before the first cycle. Reads, writes and
// erases share one path: a test of g_UseHwSequencing, a bounds check, an access check against
// protected ranges, regions and host permissions, then HwSeqExecute, which repeats wait, clear,
// set up, go, wait and error test until the length is used up. Master records are fetched from
// flash by the same read path, while region bounds, lock bits and protected ranges come straight
// from registers. Small static caches keep the SAF mode, the lock bits and the selectors already
// reported.
uint64_t g_RegisterBase = 0;
uint8_t g_DescriptorValid = 0;
// The read, write and erase front ends test this flag and refuse to touch a register while it is
// 0. RedirectToHwSeq tests g_HwSequencingAvail instead.
uint8_t g_UseHwSequencing = 0;
uint8_t g_HwSequencingAvail = 0;
// In bytes. PastEnd compares against it, and ReadFromFlashBlock cuts an overlong read down to it.
uint32_t g_TotalFlashMemorySize = 0;
uint32_t g_AvailableSpiMemory = 0;
uint8_t g_NumInstalledDevices = 0;
// Entry 1 counts only when g_NumInstalledDevices is 2. Its addresses then start at entry 0's Size.
SPI_FLASH_DEVICE g_InstalledDevices[2] = {};
// Slots in the eight-byte opcode menu, so a found opcode gives 0 to 7 and 255 means it has no
// slot.
uint8_t g_WriteIdx = 255, g_ReadIdx = 255, g_EraseIdx = 255, g_WriteStatusIdx = 255, g_WriteEnableIdx = 255,
        g_EnableWSRIdx = 255, g_ReadIdIdx = 255;

// Indexed by region number, with an empty string where no name is given. This table differs from
// the client one only in rows 11 and 12.
const char* const WkstnRegionNames[kRegionNameRows] = {"DESC", "BIOS", "Vantrel", "GbE", "PDR", "", "", "", "EC",
                                                       "",     "",     "10GBE",   "10GBE UI", "", "", ""};
const char* const ClientRegionNames[kRegionNameRows] = {"DESC", "BIOS", "Vantrel", "GbE", "PDR", "", "", "", "EC",
                                                        "",     "",     "",        "",    "",    "", ""};

namespace {

constexpr uint64_t kTimeoutMs = 20000;
// A write cycle may not cross a boundary of this size, so SetUpCycle shortens the chunk that
// would.
constexpr uint32_t kWritePage = 256;
constexpr uint32_t kErase4K = 4096;
constexpr uint32_t kErase64K = 65536;
constexpr uint8_t kNoIndex = 255;

// Ties a caller's region selector to its region register and the name used in messages. The
// register offset is 0x54 + 4 times the region number, so 0x74 belongs to region 8, the "EC" row
// of the name tables.
struct RegionSelectorRow {
  uint32_t selector;
  uint32_t registerOffset;
  const char* name;
};

constexpr RegionSelectorRow kRegionSelectors[] = {
    {SPI_REGION_DESCRIPTOR, 0x54, "DESCRIPTOR"},
    {SPI_REGION_BIOS, 0x58, "BIOS"},
    {SPI_REGION_QOR, 0x5C, "Vantrel"},
    {SPI_REGION_GBE, 0x60, "GbE"},
    {SPI_REGION_PDR, 0x64, "PDR"},
    {SPI_REGION_DEVICE_EXPANSION, 0x68, "DEVICE EXPANSION"},
    {SPI_REGION_BIOS_2, 0x6C, "BIOS_2"},
    {SPI_REGION_MICRO_CODE, 0x70, "MICRO CODE"},
    {SPI_REGION_EC, 0x74, "EMBEDDED CONTROLLER"},
    {SPI_REGION_10GBE, 0x80, "TORVELD 10GBE"},
    {SPI_REGION_10GBE_UIROM, 0x84, "TORVELD UPLINK INITIALIZATION ROM"},
};

// Region number to selector bit for the access check; regions 13 and up
// contribute none.
constexpr uint32_t kRegionBits[13] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512, 1024, 2048};
// The regions whose host permission the check tests, in this order.
constexpr unsigned kCheckedRegions[] = {0, 2, 3, 4};

// Last selectors reported: SpiGetRegionLocation's and each region reader's.
uint32_t s_lastRegionReported = 0;
// The word and the dword reader remember their selectors separately, so a failure reported by one
// does not silence the other.
uint32_t s_lastWordReaderReported = 0;
uint32_t s_lastDwordReaderReported = 0;

// The value stays -1 until a register read succeeds. After that, checked is 1 and the value is 0
// or 1 for the rest of the run.
struct LockCache {
  int checked = 0;
  int value = -1;
};
// One cache for each caller, because the answer is not keyed by base address: a shared cache would
// hand the first base's lock bit to the other.
LockCache s_biosLock, s_gbeLock;

struct SafCache {
  int detected = 0;
  uint8_t saf = 0;
};
SafCache s_saf;

// One-based position of the walk that GetProtectedRangeRegisterVals makes for index 0, kept
// between calls.
uint32_t s_protectedRangePosition = 1;

const RegionSelectorRow* FindSelector(uint32_t selector) {
  for (const RegionSelectorRow& row : kRegionSelectors)
    if (row.selector == selector) return &row;
  return nullptr;
}

// Waits while the status word reads `busy` (in progress for the idle wait,
// not done for the completion wait), at most 20 s. 0 and the last status
// word; 337 after the time-out (message printed when given); a helper's failure.
int WaitWhile(bool (*busy)(spi::Hsfsts), const char* timeoutText, spi::Hsfsts* word) {
  TIME_RECORD start{}, now{};
  int status = GetTime(&start);
  if (status != 0) return status;
  status = spi::ReadRegister32(spi::kHsfsts, &word->raw);
  if (status != 0) return status;
  // The status is read once before the loop, so a controller that is already in the wanted state
  // returns without any time test. Inside the loop the time test comes before the next read, so a
  // bit that never changes still ends the wait.
  while (busy(*word)) {
    status = GetTime(&now);
    if (status != 0) return status;
    uint64_t elapsed = 0;
    status = GetTimeDiffInMilliseconds(&start, &now, &elapsed);
    if (status != 0) return status;
    // The limit applies to each wait on its own, not to the whole transfer: a long read may run
    // far beyond 20 s as long as each cycle finishes in time.
    if (elapsed > kTimeoutMs) {
      if (timeoutText != nullptr) TextOutput(MSG_VERBOSE_HIGHLIGHT, "%s", timeoutText);
      return kStatusHwTimeout;
    }
    status = spi::ReadRegister32(spi::kHsfsts, &word->raw);
    if (status != 0) return status;
  }
  return 0;
}

bool CycleRunning(spi::Hsfsts word) { return word.inProgress(); }
bool CycleNotDone(spi::Hsfsts word) { return !word.done(); }

// Writes the done and error bits back as ones and clears the cycle control.
int ClearStatus() {
  uint32_t word = 0;
  int status = spi::ReadRegister32(spi::kHsfsts, &word);
  if (status != 0) return status;
  // Only bits 0 to 2 are written, so just the status flags that read as one are cleared. The upper
  // half goes out as zero, which also leaves the go bit (bit 16 of this word) clear.
  status = spi::WriteRegister32(spi::kHsfsts, word & spi::Hsfsts::kStatusBitsToClear);
  if (status != 0) return status;
  return spi::ReadRegister32(spi::kHsfsts, &word);
}

int SetAddress(uint32_t address) {
  uint32_t word = 0;
  int status = spi::ReadRegister32(spi::kFaddr, &word);
  if (status != 0) return status;
  // Bits 27 to 31 of the register are written back as read; only the 27 address bits change.
  return spi::WriteRegister32(spi::kFaddr, (word & ~spi::kAddressMask) | (address & spi::kAddressMask));
}

// Sets the go bit with a one-byte access at offset 6, which is bit 16 of the 32-bit word at offset
// 4. A 32-bit write back of the word would also hit the write-one-to-clear status bits in its low
// half. Control word, data and address must all be in place before this call.
int Go() {
  uint8_t control = 0;
  int status = spi::ReadRegister8(spi::kGoByte, &control);
  if (status != 0) return status;
  control |= spi::kGoBit;
  return static_cast<int>(CommonMemIoWrite8(g_RegisterBase + spi::kGoByte, 1, &control));
}

// Writes the cycle control of a cycle: type and byte count, the status half zero.
int SetUpControl(uint32_t type, uint32_t countField, bool keepBit31) {
  uint32_t word = 0;
  int status = spi::ReadRegister32(spi::kHsfsts, &word);
  if (status != 0) return status;
  return spi::WriteRegister32(spi::kHsfsts, spi::Hsfsts::Control(word, type, countField, keepBit31));
}

// Sets up the next cycle of a kind at address: the control word, a write's
// data, the address. *chunk the bytes the cycle moves or erases (0 for the
// identification).
int SetUpCycle(int kind, uint32_t address, uint32_t remaining, const uint8_t* data, uint32_t* chunk) {
  int status = 0;
  switch (kind) {
    case SPI_CYCLE_READ:
      *chunk = remaining < spi::kDataWindowSize ? remaining : spi::kDataWindowSize;
      // A read may not cross a 4 KiB page. With address 0xFF0 and 100 bytes left, the first choice
      // of 64 would end at 0x102F, so the chunk becomes 4096 - 4080 = 16; the next cycle starts at
      // 0x1000 with a full 64.
      if (address / spi::kPageSize != (address + *chunk - 1) / spi::kPageSize)
        *chunk = spi::kPageSize - address % spi::kPageSize;
      // The count field holds the byte count less one. HwSeqExecute never gets here with nothing
      // remaining, which keeps the subtraction from wrapping.
      status = SetUpControl(spi::kCycleRead, *chunk - 1, true);
      break;
    case SPI_CYCLE_WRITE:
      *chunk = remaining < spi::kDataWindowSize ? remaining : spi::kDataWindowSize;
      // The same cut at a 256-byte boundary: 40 bytes at 0x1F0 would end at 0x217, so the first
      // cycle writes 256 - 240 = 16 and the next one 24.
      if (address / kWritePage != (address + *chunk - 1) / kWritePage) *chunk = kWritePage - address % kWritePage;
      status = SetUpControl(spi::kCycleWrite, *chunk - 1, true);
      // The data window has to be filled before Go, since the cycle sends whatever the window
      // holds.
      if (status == 0) status = static_cast<int>(CommonMemIoWrite8(g_RegisterBase + spi::kFdata, *chunk, data));
      break;
    case SPI_CYCLE_ERASE:
      status = SetUpControl(spi::kCycleErase4K, 0, false);
      break;
    case SPI_CYCLE_READ_ID:
      *chunk = 0;
      status = SetUpControl(spi::kCycleReadId, 4, false);
      break;
    default:
      return 3;
  }
  if (status == 0) status = SetAddress(address);
  // Only an erase goes on from here, because its chunk is not known until the control word is read
  // back.
  if (status != 0 || kind != SPI_CYCLE_ERASE) return status;

  // The controller says which block it erases.
  uint32_t read = 0;
  status = spi::ReadRegister32(spi::kHsfsts, &read);
  if (status != 0) return status;
  uint32_t type = spi::Hsfsts{read}.cycleType();
  // The block size follows the cycle type the register reports, not the one requested. If a
  // 4096-byte erase at 0x12000 reads back as a 64 KiB cycle, the chunk is 65536, more than what
  // remains, and the erase is refused before Go.
  if (type == spi::kCycleErase4K) {
    *chunk = kErase4K;
  } else if (type == spi::kCycleErase64K) {
    *chunk = kErase64K;
  } else {
    uint16_t half = 0;
    CommonMemIoRead16(g_RegisterBase + spi::kHsfsts, 1, &half);
    return kStatusBadEraseCycle;
  }
  // The controller erases the whole block that holds the address: a block
  // larger than what is left, or one that starts before the address, would
  // erase outside the range asked for.
  if (*chunk > remaining || address % *chunk != 0) return kStatusEraseFailed;
  return 0;
}

// One progress line when the whole percentage rose (or on the first cycle);
// erases print none. Standard output is flushed either way.
void ShowProgress(int kind, int verifying, uint32_t address, uint32_t done, uint32_t length, bool first,
                  uint8_t* lastShown) {
  // The length is not zero here, as HwSeqExecute returns early for an empty transfer. For 3072 of
  // 8192 bytes the result is 37.5, and the truncated 37 is what the next call is compared with.
  float percent = static_cast<float>(done) / static_cast<float>(length) * 100.0f;
  auto whole = static_cast<uint8_t>(percent);
  // The caller starts lastShown at 255, which no percentage exceeds, so the first line depends on
  // the first flag. Later lines appear only when the whole number grows, which keeps 64-byte
  // cycles from printing a line each.
  if (kind != SPI_CYCLE_ERASE && (first || whole > *lastShown)) {
    *lastShown = whole;
    int doneKb = static_cast<int>(done / 1024), totalKb = static_cast<int>(length / 1024);
    auto at = static_cast<unsigned long>(address);
    auto shown = static_cast<double>(percent);
    if (kind == SPI_CYCLE_WRITE)
      TextOutput(MSG_NORMAL, "- Programming Flash [0x%07X] %5dKB of %5dKB - %3.0f percent complete.\r", address,
                 doneKb, totalKb, shown);
    else if (kind == SPI_CYCLE_READ_ID)
      TextOutput(MSG_NORMAL, "- SPI Flash Operation [0x%07lX] %5dKB of %5dKB - %3.0f percent complete.\r", at,
                 doneKb, totalKb, shown);
    else if (verifying != 0)
      TextOutput(MSG_NORMAL, "- Verifying Flash [0x%07lX] %5dKB of %5dKB - %3.0f percent complete.\r", at, doneKb,
                 totalKb, shown);
    else
      TextOutput(MSG_NORMAL, "- Reading Flash [0x%07lX] %5dKB of %5dKB - %3.0f percent complete.\r", at, doneKb,
                 totalKb, shown);
  }
  std::fflush(stdout);
}

// The end of [address, address + length) against the total flash size.
bool PastEnd(uint32_t address, uint32_t length) {
  // The sum is made in 64 bits: 0xFFFFF000 + 0x2000 would wrap to 0x1000 in 32 bits and pass the
  // test.
  return static_cast<uint64_t>(address) + length > g_TotalFlashMemorySize;
}

// The SAF query and the end-of-flash test of the front ends: 0 go on, else
// the SAF query's failure or `pastEnd`.
int CheckBounds(uint32_t address, uint32_t length, int pastEnd) {
  uint8_t saf = 0;
  int status = GetSpiAccessMode(&saf);
  if (status != 0) return status;
  // The size limit applies only with a valid descriptor and outside SAF mode. In the other cases
  // any address passes here and SpiCheckAccess decides.
  if (saf == 0 && g_DescriptorValid != 0 && PastEnd(address, length)) return pastEnd;
  return 0;
}

// A descriptor master record (1-based) at descriptorOffset.
int ReadMasterRecord(uint32_t descriptorOffset, unsigned number, uint32_t* value) {
  uint32_t map1 = 0;
  int status = spi::ReadFlashDword(descriptorOffset + spi::kFlashMap1, &map1);
  if (status != 0) return status;
  return spi::ReadFlashDword(spi::FlashMap1{map1}.masterBase() + 4 * (number - 1), value);
}

// The QOR-region read and write bits of a master record.
int QorAccessOfMaster(unsigned number, uint8_t* read, uint8_t* write, uint32_t descriptorOffset) {
  spi::MasterRecord record{};
  int status = ReadMasterRecord(descriptorOffset, number, &record.raw);
  if (status != 0) return status;
  *read = record.qorRead();
  *write = record.qorWrite();
  return 0;
}

// Reads a protected range; base and limit in 4 KiB units.
int ReadProtectedRange(unsigned k, uint32_t* base, uint32_t* limit) {
  uint32_t raw = 0;
  int status = spi::ReadRegister32(spi::kPr0 + 4 * k, &raw);
  if (status != 0) return status;
  *base = spi::RangeRegister{raw}.base();
  *limit = spi::RangeRegister{raw}.limit();
  return 0;
}

// Gives -1 until the bit has been read. A zero base or a failed read leaves the cache open, so a
// later call tries again; after one success the base argument no longer matters.
int CachedLockDown(LockCache* cache, uint64_t spiBase) {
  if (spiBase == 0 || cache->checked != 0) return cache->value;
  uint32_t word = 0;
  if (spi::ReadRegister32At(spiBase, spi::kHsfsts, &word) != 0) return cache->value;
  cache->checked = 1;
  cache->value = spi::Hsfsts{word}.lockedDown() ? 1 : 0;
  return cache->value;
}

// The region reader's failure, reported once per new selector.
void ReportRegionReadFailure(int status, uint32_t selector, uint32_t* lastReported) {
  // Only the latest selector is remembered, so failures that alternate between two regions are
  // reported each time.
  if (selector == *lastReported) return;
  // Any status outside these four is reported as kStatusHwSeqNotInUse, but the caller of
  // ReadFromRegion still gets the original one.
  bool known = status == kStatusReadPastEnd || status == kStatusReadDenied || status == kStatusHwSeqFailed ||
               status == kStatusProtectedRange;
  ReportStandardError(known ? static_cast<unsigned>(status) : kStatusHwSeqNotInUse);
  *lastReported = selector;
}

// The offset counts from the start of the region. A failure to locate the region returns without
// ReportRegionReadFailure, because SpiGetRegionLocation does its own reporting.
int ReadFromRegion(uint32_t selector, uint32_t offset, uint8_t* out, uint32_t length, uint32_t* lastReported) {
  uint32_t base = 0, size = 0;
  int status = SpiGetRegionLocation(selector, &base, &size, 1);
  if (status != 0) return status;
  status = SpiRead(base + offset, out, length, 0, 0, 1);
  if (status != 0) ReportRegionReadFailure(status, selector, lastReported);
  return status;
}

}  // namespace

namespace spi {

// Takes the base as an argument so that lock, strap and region queries can name one themselves
// instead of relying on g_RegisterBase.
int ReadRegister32At(uint64_t base, uint32_t offset, uint32_t* value) {
  return static_cast<int>(CommonMemIoRead32(base + offset, 1, value));
}

int ReadRegister32(uint32_t offset, uint32_t* value) { return ReadRegister32At(g_RegisterBase, offset, value); }

int WriteRegister32(uint32_t offset, uint32_t value) {
  return static_cast<int>(CommonMemIoWrite32(g_RegisterBase + offset, 1, &value));
}

int ReadRegister8(uint32_t offset, uint8_t* value) {
  return static_cast<int>(CommonMemIoRead8(g_RegisterBase + offset, 1, value));
}

// Goes through the full SpiRead path, so it fails while hardware sequencing is off or when the
// address lies in a region the host may not read. The four bytes land in value in flash order.
int ReadFlashDword(uint32_t address, uint32_t* value) {
  return SpiRead(address, reinterpret_cast<uint8_t*>(value), 4, 0, 0, 1);
}

}  // namespace spi

// Runs one cycle per chunk and returns at the first failure, so an error can leave earlier chunks
// already read, written or erased. It checks no address or permission itself; the front ends do
// that beforehand. An empty transfer succeeds without touching the controller.
int HwSeqExecute(uint32_t address, uint8_t* buffer, uint32_t length, int kind, int showProgress, int verifying) {
  if (kind < SPI_CYCLE_READ || kind > SPI_CYCLE_READ_ID) return 3;
  if (length == 0) return 0;
  // An erase moves no data, so it alone may come without a buffer.
  if (buffer == nullptr && kind != SPI_CYCLE_ERASE) return 2;
  // The identification stores a whole 32-bit word.
  if (kind == SPI_CYCLE_READ_ID && length < 4) return 3;
  uint32_t done = 0, remaining = length;
  uint8_t lastShown = 255;
  bool first = true;
  for (;;) {
    spi::Hsfsts word{};
    int status = WaitWhile(CycleRunning, "\nTime out waiting for hardware to become available!\n", &word);
    if (status != 0) return status;
    // A done bit left from an earlier cycle would satisfy the completion wait below at once, and
    // an old error bit would be taken for this cycle's.
    status = ClearStatus();
    if (status != 0) return status;

    uint32_t chunk = 0;
    // SetUpCycle picks the chunk from what remains, so it needs the data pointer at the first byte
    // not yet written. That is why a write advances done only after this call, while a read
    // advances it after copying the window out.
    status = SetUpCycle(kind, address, remaining, kind == SPI_CYCLE_WRITE ? buffer + done : nullptr, &chunk);
    if (status != 0) return status;
    if (kind == SPI_CYCLE_WRITE) done += chunk;

    status = Go();
    if (status != 0) return status;
    status = WaitWhile(CycleNotDone, "\nTime out waiting for hardware to complete operation!\n", &word);
    if (status != 0) return status;
    status = spi::ReadRegister32(spi::kHsfsts, &word.raw);
    if (status != 0) return status;
    // The done bit ends the wait but does not mean success; both error bits must be tested before
    // the data window is used. The flags stay set on these returns and are cleared at the start of
    // the next cycle.
    if (word.accessError()) return kStatusAccessError;
    status = spi::ReadRegister32(spi::kHsfsts, &word.raw);
    if (status != 0) return status;
    if (word.cycleError()) return kStatusCycleError;

    if (kind == SPI_CYCLE_READ) {
      status = static_cast<int>(CommonMemIoRead8(g_RegisterBase + spi::kFdata, chunk, buffer + done));
      if (status != 0) return status;
      done += chunk;
    } else if (kind == SPI_CYCLE_READ_ID) {
      status = static_cast<int>(CommonMemIoRead32(g_RegisterBase + spi::kFdata, 1, buffer));
      if (status != 0) return status;
      // The identification takes a single cycle with a chunk of 0, so the loop must be ended by
      // hand.
      remaining = 0;
    }
    address += chunk;
    remaining -= chunk;
    status = ClearStatus();
    if (status != 0) return status;
    if (showProgress != 0) ShowProgress(kind, verifying, address, done, length, first, &lastShown);
    first = false;
    if (remaining == 0) return 0;
  }
}

int RedirectToHwSeq(uint32_t address, uint8_t* buffer, uint32_t length, int kind, int showProgress, int verifying) {
  if (g_HwSequencingAvail != 0) return HwSeqExecute(address, buffer, length, kind, showProgress, verifying);
  TextOutput(MSG_WARNING, "%s",
             "\nThe SPI registers are write-protected, no valid flash descriptor was found, and the OPMENU register "
             "does not contain the correct command! Cannot access the flash!\n");
  return 1;
}

// Returns 0 when the access may go ahead, 1 when a page lies in no region or the host lacks
// permission, kStatusProtectedRange for a protected page, or a register helper's failure. Callers
// turn the 1 into their own status. All registers are read before any page is judged.
int SpiCheckAccess(uint32_t address, uint32_t length, int isWrite, int checkRegions) {
  unsigned count = RetrieveNumRegions();
  // The array below has kMaxFlashRegions entries, so a larger count must be cut before the loop
  // fills it.
  if (count > kMaxFlashRegions) count = kMaxFlashRegions;
  spi::RangeRegister regions[kMaxFlashRegions] = {};
  spi::RangeRegister ranges[spi::kProtectedRanges] = {};
  for (unsigned i = 0; i < count; ++i) {
    int status = spi::ReadRegister32(spi::kFreg0 + 4 * i, &regions[i].raw);
    if (status != 0) return status;
  }
  for (unsigned k = 0; k < spi::kProtectedRanges; ++k) {
    int status = spi::ReadRegister32(spi::kPr0 + 4 * k, &ranges[k].raw);
    if (status != 0) return status;
  }

  int result = 0;
  bool protectedSeen = false, regionsDone = false;
  uint32_t touched = 0;
  if (length != 0) {
    // Every page the access touches, from the page of its first byte to the
    // page of its last.
    uint64_t page = address / spi::kPageSize * spi::kPageSize;
    // An access of 4 bytes at 0x1FFE touches the pages 0x1000 and 0x2000. The 64-bit type also
    // lets the loop end when the last page is 0xFFFFF000, where a 32-bit counter would wrap to 0.
    const uint64_t lastPage = (static_cast<uint64_t>(address) + length - 1) / spi::kPageSize * spi::kPageSize;
    for (; page <= lastPage; page += spi::kPageSize) {
      // Testing the first byte of a page is enough, since ranges and regions begin and end on 4
      // KiB boundaries.
      for (const spi::RangeRegister& range : ranges)
        if ((isWrite ? range.writeProtected() : range.readProtected()) && range.holds(page)) protectedSeen = true;
      if (protectedSeen) {
        TextOutput(MSG_VERBOSE, "%s",
                   "Please assert Flash Descriptor Override Strap (GPIO33) to low, Power Cycle and Retry.\n");
        TextOutput(MSG_VERBOSE, "%s",
                   "If Protected Range Registers (memory address: SPIBAR + 74h -> 8Fh) are still set, contact the "
                   "BIOS vendor.\n");
        // Overwrites a 1 set by an earlier page, so a protected range takes precedence over a page
        // outside the regions.
        result = kStatusProtectedRange;
        continue;
      }
      // Without the region check nothing is added to touched, so the permission loop at the end
      // has nothing to refuse and only protected ranges count.
      if (checkRegions == 0 || regionsDone) continue;
      bool inRegion = false;
      // Regions may overlap, so the search goes on after a match and collects the bit of each
      // region that holds the page.
      for (unsigned r = 0; r < count; ++r) {
        if (!regions[r].holds(page)) continue;
        inRegion = true;
        if (r < std::size(kRegionBits)) touched |= kRegionBits[r];
      }
      if (!inRegion) {
        result = 1;
        regionsDone = true;
      }
    }
  }
  if (result != 0) return result;
  // Host permissions are consulted only with a valid descriptor.
  if (g_DescriptorValid == 0) return 0;

  spi::AccessPermissions permissions{};
  int status = spi::ReadRegister32(spi::kFrap, &permissions.raw);
  if (status != 0) return status;
  for (unsigned r : kCheckedRegions) {
    if ((touched & kRegionBits[r]) == 0) continue;
    if (!(isWrite ? permissions.mayWrite(r) : permissions.mayRead(r))) return 1;
  }
  return 0;
}

int SpiRead(uint32_t address, uint8_t* buffer, uint32_t length, int showProgress, int verifying, int checkRegions) {
  if (buffer == nullptr) return 2;
  // Before a scan there is no register base to look at.
  if (g_UseHwSequencing == 0) return kStatusHwSeqNotInUse;
  // The order matters: bounds first, then access, then the cycles. Each step up to the access
  // check can return its own status.
  int status = CheckBounds(address, length, kStatusReadPastEnd);
  if (status != 0) return status;
  status = SpiCheckAccess(address, length, 0, checkRegions);
  if (status == 1) return kStatusReadDenied;
  if (status != 0) return status;
  // Time-outs, access errors and cycle errors all become one status here, so a caller that needs
  // the exact cause must call HwSeqExecute itself.
  if (HwSeqExecute(address, buffer, length, SPI_CYCLE_READ, showProgress, verifying) != 0) return kStatusHwSeqFailed;
  return 0;
}

int SpiWrite(uint32_t address, const uint8_t* buffer, uint32_t length, int showProgress) {
  if (buffer == nullptr) return 2;
  if (g_UseHwSequencing == 0) return kStatusHwSeqNotInUse;
  int status = CheckBounds(address, length, kStatusWritePastEnd);
  if (status != 0) return status;
  // Writes are checked like erases: a write the host may not make is refused here.
  status = SpiCheckAccess(address, length, 1, 1);
  if (status == 1) return kStatusHwSeqFailed;
  if (status != 0) return status;
  // The write cycles only read from the buffer.
  if (HwSeqExecute(address, const_cast<uint8_t*>(buffer), length, SPI_CYCLE_WRITE, showProgress, 0) != 0)
    return kStatusHwSeqFailed;
  return 0;
}

// Erases one block of the size recorded for the part that holds the address. If that block is
// larger than the controller's erase cycle, HwSeqExecute repeats the cycle: a 64 KiB block in 4
// KiB cycles takes 16.
int SpiEraseBlock(uint32_t address) {
  if (g_UseHwSequencing == 0) return kStatusHwSeqNotInUse;
  const SPI_FLASH_DEVICE& part =
      g_NumInstalledDevices == 2 && address >= g_InstalledDevices[0].Size ? g_InstalledDevices[1] : g_InstalledDevices[0];
  uint32_t block = part.EraseBlock;
  int status = CheckBounds(address, block, kStatusErasePastEnd);
  if (status != 0) return status;
  // Without a known erase block there is nothing safe to erase.
  if (block == 0) return kStatusEraseFailed;
  // With a block of 4096, address 0x1800 leaves 0x800 and is refused, as the erase would also hit
  // the bytes from 0x1000. The message carries the alignment code, while the caller gets
  // kStatusEraseFailed.
  if (address % block != 0) {
    TextOutput(MSG_ERROR, GetCommonString(CS_ERROR_HEAD), kStatusEraseNotAligned);
    TextOutput(MSG_ERROR, GetErrorString(kStatusEraseNotAligned), address);
    TextOutput(MSG_ERROR, "\n");
    return kStatusEraseFailed;
  }
  status = SpiCheckAccess(address, block, 1, 1);
  if (status == 1) return kStatusEraseDenied;
  if (status != 0) return status;
  if (HwSeqExecute(address, nullptr, block, SPI_CYCLE_ERASE, 0, 0) != 0) return kStatusHwSeqFailed;
  return 0;
}

int ReadFromFlashBlock(uint32_t address, uint8_t* buffer, uint32_t length, int showProgress, int askUser) {
  if (buffer == nullptr) return 2;
  // Must come before the SAF query, which reads a register at g_RegisterBase.
  if (g_UseHwSequencing == 0) return kStatusHwSeqNotInUse;
  uint8_t saf = 0;
  int status = GetSpiAccessMode(&saf);
  if (status != 0) return status;
  if (saf == 0 && g_DescriptorValid != 0 && PastEnd(address, length)) {
    // Nothing is left to read from an address at or past the end.
    if (address >= g_TotalFlashMemorySize) return kStatusReadPastEnd;
    TextOutput(MSG_WARNING,
               "\nWarning: The length of data to read from flash extends past the end \n         of flash memory!  \n"
               "            Start Address: 0x%08X \n            Read Length: %i \n            Total Flash Size: "
               "%dKB\n\n",
               address, static_cast<int>(length), static_cast<int>(g_TotalFlashMemorySize / 1024));
    // The answer starts as no, so the read goes on only after an explicit yes.
    int answer = ANSWER_NO;
    PromptUser("Do you want to truncate the data and continue?", &answer, askUser == 0 ? 1 : 0);
    if (answer != ANSWER_YES) return kStatusTruncationDeclined;
    // With a total of 0x800000, a read of 0x200 bytes at 0x7FFF00 shrinks to 0x100. The caller is
    // not told the new length, and the rest of its buffer is not written.
    length = g_TotalFlashMemorySize - address;
  }
  if (showProgress != 0) TextOutput(MSG_NORMAL, "\n");
  status = SpiRead(address, buffer, length, showProgress, 0, 1);
  if (status == 0 && showProgress != 0) TextOutput(MSG_NORMAL, "\n");
  return status;
}

int ReadFlashRegionWord(uint32_t selector, uint32_t offset, uint16_t* out) {
  if (out == nullptr) return 3;
  return ReadFromRegion(selector, offset, reinterpret_cast<uint8_t*>(out), 2, &s_lastWordReaderReported);
}

int ReadFlashRegionDword(uint32_t selector, uint32_t offset, uint32_t* out) {
  if (out == nullptr) return 3;
  return ReadFromRegion(selector, offset, reinterpret_cast<uint8_t*>(out), 4, &s_lastDwordReaderReported);
}

// The outputs are set only on success, so callers must test the status before using them. The
// register is read at the address RetrieveSpiAddress gives, not at g_RegisterBase.
int SpiGetRegionLocation(uint32_t selector, uint32_t* base, uint32_t* size, int report) {
  if (base == nullptr || size == nullptr) return 3;
  if (g_DescriptorValid == 0) {
    if (selector != s_lastRegionReported) {
      ReportStandardError(kStatusBadRegion);
      s_lastRegionReported = selector;
    }
    return kStatusBadRegion;
  }
  uint32_t spiBase = 0;
  int status = RetrieveSpiAddress(&spiBase);
  if (status != 0) return status;
  const RegionSelectorRow* row = FindSelector(selector);
  if (row == nullptr) {
    ReportStandardError(kStatusBadRegion);
    return kStatusBadRegion;
  }
  spi::RangeRegister region{};
  status = spi::ReadRegister32At(spiBase, row->registerOffset, &region.raw);
  if (status != 0) return status;
  // A limit below the base marks an unused region. Otherwise both ends are included: base 3 and
  // limit 7 give the address 0x3000 and a size of 5 pages, 0x5000.
  if (region.limit() < region.base()) {
    if (selector != s_lastRegionReported) {
      if (report != 0) TextOutput(MSG_WARNING, "%s Region does not exist.\n", row->name);
      s_lastRegionReported = selector;
    }
    return kStatusRegionAbsent;
  }
  *base = region.base() * spi::kPageSize;
  *size = (region.limit() + 1 - region.base()) * spi::kPageSize;
  return 0;
}

int GetSpiAccessMode(uint8_t* saf) {
  if (saf == nullptr) return 2;
  // After the first success this answers from the cache without touching the controller. A failure
  // leaves detected at 0, so the next call tries again.
  if (s_saf.detected != 0) {
    *saf = s_saf.saf;
    return 0;
  }
  spi::Hsfsts word{};
  // No text is passed, so a time-out here is silent and shows only in the status.
  int status = WaitWhile(CycleRunning, nullptr, &word);
  if (status != 0) return status;
  status = spi::ReadRegister32(spi::kHsfsts, &word.raw);
  if (status != 0) return status;
  s_saf.saf = word.safMode() ? 1 : 0;
  s_saf.detected = 1;
  *saf = s_saf.saf;
  return 0;
}

int IsBiosFlashLockedDown(uint64_t spiBase) { return CachedLockDown(&s_biosLock, spiBase); }

int IsGbeFlashLockedDown(uint64_t spiBase) { return CachedLockDown(&s_gbeLock, spiBase); }

int IsManufactureJmpInstalled(uint64_t spiBase) {
  uint32_t word = 0;
  // A failed read gives the same 0 as a strap bit that is set, so 0 does not prove that the jumper
  // is absent.
  if (spi::ReadRegister32At(spiBase, spi::kHsfsts, &word) != 0) return 0;
  return spi::Hsfsts{word}.overrideStrapClear() ? 1 : 0;
}

int CheckHost2QorAccessPermission(uint8_t* read, uint8_t* write, uint32_t descriptorOffset) {
  if (read == nullptr || write == nullptr) return 3;
  if (g_DescriptorValid == 0) return kStatusBadRegion;
  return QorAccessOfMaster(1, read, write, descriptorOffset);
}

int CheckHost2EcAccessPermission(uint8_t* read, uint8_t* write, uint32_t descriptorOffset) {
  if (read == nullptr || write == nullptr) return 3;
  return QorAccessOfMaster(5, read, write, descriptorOffset);
}

uint32_t GetRegionAccessPermission(uint32_t* master1, uint32_t* master2, uint32_t* master3, uint32_t* master5,
                                   uint32_t* permissions, uint32_t descriptorOffset) {
  constexpr uint32_t kFailed = 0xFFFFFFFF;
  if (master1 == nullptr || master2 == nullptr || master3 == nullptr || master5 == nullptr || permissions == nullptr)
    return kFailed;
  // Masters 4 and 6 are not read here. The records are fetched in this order and the first failure
  // ends the call, by which time earlier outputs may already be filled.
  struct Want {
    unsigned number;
    uint32_t* out;
  } wants[] = {{1, master1}, {2, master2}, {3, master3}, {5, master5}};
  for (const Want& w : wants)
    if (ReadMasterRecord(descriptorOffset, w.number, w.out) != 0) return kFailed;
  return spi::ReadRegister32(spi::kFrap, permissions) != 0 ? kFailed : 0;
}

uint32_t GetWkstnRegionAccessPermission(uint32_t masters[6], uint32_t* permissions, uint32_t descriptorOffset) {
  constexpr uint32_t kFailed = 0xFFFFFFFF;
  if (masters == nullptr || permissions == nullptr) return kFailed;
  // Master m goes to masters[m - 1], so the caller's array needs room for all six.
  for (unsigned m = 1; m <= 6; ++m)
    if (ReadMasterRecord(descriptorOffset, m, &masters[m - 1]) != 0) return kFailed;
  return spi::ReadRegister32(spi::kFrap, permissions) != 0 ? kFailed : 0;
}

int GetProtectedRangeRegisterVals(uint32_t index, uint32_t* base, uint32_t* limit) {
  if (base == nullptr || limit == nullptr) return 0;
  if (index > spi::kProtectedRanges) return 0;
  // An explicit index is one-based and leaves the walk position alone: index 3 reads the register
  // at 0x84 + 8 = 0x8C and returns 3. A 0 means that nothing was read.
  if (index != 0) return ReadProtectedRange(index - 1, base, limit) == 0 ? static_cast<int>(index) : 0;
  if (s_protectedRangePosition > spi::kProtectedRanges) return 0;
  if (ReadProtectedRange(s_protectedRangePosition - 1, base, limit) != 0) return 0;
  return static_cast<int>(++s_protectedRangePosition);
}

uint32_t GetBiosVsccValues(uint32_t* out) {
  uint32_t lower = 0, upper = 0;
  spi::ReadRegister32(spi::kLowerVscc, &lower);
  spi::ReadRegister32(spi::kUpperVscc, &upper);
  // Joins the low halves of both registers, the upper one on top: 0x2015 and 0x2005 give
  // 0x20152005. Bit 2 of either half is the granularity bit that GranularityFromVscc tests after a
  // shift.
  uint32_t value = (upper & 0xFFFF) << 16 | (lower & 0xFFFF);
  if (out != nullptr) *out = value;
  return value;
}

uint8_t GetCommandIndex(uint8_t opcode) {
  for (uint8_t i = 0; i < spi::kOpMenuSize; ++i) {
    uint8_t entry = 0;
    // A byte that can't be read is passed over, so 255 means that no readable slot held the
    // opcode. With duplicates the lowest slot wins.
    if (spi::ReadRegister8(spi::kOpMenu + i, &entry) != 0) continue;
    if (entry == opcode) return i;
  }
  return kNoIndex;
}

int IsOpMenuUsable() {
  g_WriteIdx = g_ReadIdx = g_EraseIdx = g_WriteStatusIdx = g_WriteEnableIdx = g_EnableWSRIdx = g_ReadIdIdx = kNoIndex;
  g_WriteIdx = GetCommandIndex(0x02);
  g_ReadIdx = GetCommandIndex(0x03);
  // Uses the first part's erase opcode, so g_InstalledDevices must be filled before this call.
  g_EraseIdx = GetCommandIndex(g_InstalledDevices[0].EraseOpcode);
  g_WriteStatusIdx = GetCommandIndex(0x01);
  return 1;
}
