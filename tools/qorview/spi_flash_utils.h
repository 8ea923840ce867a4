// The platform chipset's SPI flash controller and the flash parts behind it.
//
// The controller is driven through its memory-mapped registers, each access
// a physical-memory copy of the register helpers (map, copy, unmap). Reads,
// writes, erases and the identification run as hardware-sequenced cycles
// with 20-second time-outs; accesses are checked against the protected
// ranges and the host's region permissions first. The flash descriptor gives
// the components, the master records and the VSCC table; the parts
// themselves are identified by their JEDEC ids, optionally against a parts
// file (binary VSCC table or text list).
//
// The controller state (register base, descriptor-valid flag, hardware
// sequencing, total flash size, installed parts) is set by the start-up scan
// ScanForInstalledDevices (or SpiControllerInit) and lives for the process.
// Until then read, write and erase answer 320.
//
// Results are the tool's status codes (0 success) unless a function says
// otherwise; register and time helpers pass their own failures through.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kStatusOutOfMemory = 5;
inline constexpr int kStatusIncompatibleParts = 308;
inline constexpr int kStatusNoPartIdentified = 309;
inline constexpr int kStatusPartsFileNotFound = 310;
inline constexpr int kStatusPartsFileDenied = 311;
inline constexpr int kStatusPartsFileOpenFailed = 312;
inline constexpr int kStatusPartsFileNoMemory = 313;
inline constexpr int kStatusPartsFileUnreadable = 314;
inline constexpr int kStatusPartsFileUnparsable = 315;
inline constexpr int kStatusProtectedRange = 316;
inline constexpr int kStatusHwSeqFailed = 317;
inline constexpr int kStatusReadDenied = 318;
inline constexpr int kStatusReadPastEnd = 319;
inline constexpr int kStatusHwSeqNotInUse = 320;
inline constexpr int kStatusBadEraseBlock = 321;
inline constexpr int kStatusBadGranularity = 322;
inline constexpr int kStatusBadStatusWriteEnable = 323;
inline constexpr int kStatusNoInstalledPart = 325;
inline constexpr int kStatusPartIndexOutOfRange = 326;
inline constexpr int kStatusBadRegion = 328;
inline constexpr int kStatusRegionAbsent = 329;
inline constexpr int kStatusWritePastEnd = 330;
inline constexpr int kStatusErasePastEnd = 331;
inline constexpr int kStatusEraseFailed = 332;
inline constexpr int kStatusEraseNotAligned = 333;  // printed, never returned
inline constexpr int kStatusEraseDenied = 334;
inline constexpr int kStatusHwTimeout = 337;
inline constexpr int kStatusNoSupportedPart = 338;
inline constexpr int kStatusBadEraseCycle = 339;
inline constexpr int kStatusAccessError = 340;
inline constexpr int kStatusCycleError = 341;
inline constexpr int kStatusTruncationDeclined = 454;

// Region selectors: one bit per region of the operations that name one.
enum SpiRegionSelector : uint32_t {
  SPI_REGION_DESCRIPTOR = 1,
  SPI_REGION_BIOS = 2,
  SPI_REGION_QOR = 4,
  SPI_REGION_GBE = 8,
  SPI_REGION_PDR = 16,
  SPI_REGION_DEVICE_EXPANSION = 32,
  SPI_REGION_BIOS_2 = 64,
  SPI_REGION_MICRO_CODE = 128,
  SPI_REGION_EC = 256,
  SPI_REGION_10GBE = 1024,
  SPI_REGION_10GBE_UIROM = 2048,
};

// Hardware-sequencing cycle kinds, the argument of HwSeqExecute.
enum SpiCycleKind : int { SPI_CYCLE_READ = 0, SPI_CYCLE_WRITE = 1, SPI_CYCLE_ERASE = 2, SPI_CYCLE_READ_ID = 3 };

inline constexpr unsigned kSpiDeviceNameSize = 33;
// Marker byte of a three-byte JEDEC id (bits 24-31 of SPI_FLASH_DEVICE::Id).
inline constexpr uint32_t kJedecMarker3 = 0xE0000000;
// Marker of a text-file id not above 0xFFFF (two bytes valid).
inline constexpr uint32_t kJedecMarker2 = 0xC0000000;

// One flash part: an installed part, or a row of a loaded parts list.
struct SPI_FLASH_DEVICE {
  char Name[kSpiDeviceNameSize];  // at most 32 characters
  // Bits 0-23 the JEDEC id (manufacturer 16-23, memory type 8-15, capacity
  // 0-7), bits 24-31 a marker of the valid bytes; 0 marks an empty record.
  uint32_t Id;
  uint32_t Size;        // bytes
  uint32_t EraseBlock;  // bytes; 0 when not known
  uint8_t EraseOpcode;
  uint8_t WriteGranularity;   // bytes, 1 or 64
  uint8_t StatusWriteEnable;  // 0 or 1
  uint32_t Vscc;              // vendor-specific component capabilities
};

// Controller state, one set per process.
extern uint64_t g_RegisterBase;
extern uint8_t g_DescriptorValid;
extern uint8_t g_UseHwSequencing;
extern uint8_t g_HwSequencingAvail;
extern uint32_t g_TotalFlashMemorySize;
extern uint32_t g_AvailableSpiMemory;
extern uint8_t g_NumInstalledDevices;  // 0-2
extern SPI_FLASH_DEVICE g_InstalledDevices[2];
// Opcode-menu indexes, 0-7 or 255 when the menu lacks the opcode.
extern uint8_t g_WriteIdx, g_ReadIdx, g_EraseIdx, g_WriteStatusIdx, g_WriteEnableIdx, g_EnableWSRIdx, g_ReadIdIdx;

// The descriptor's VSCC table as the scan read it: only Id (bits 24-31
// zero) and Vscc of the first g_TotalQorVsccEntries rows are used.
inline constexpr unsigned kDescriptorVsccRows = 128;
extern SPI_FLASH_DEVICE g_QorFlashDescVsccTable[kDescriptorVsccRows];
extern uint32_t g_TotalQorVsccEntries;

// Loaded parts lists (heap blocks, released by SpiRelease and
// UninitializeVsccCheck) and the binary table's state.
extern SPI_FLASH_DEVICE* g_pSupportedDevices;
extern uint32_t g_NumSupportedDevices;
extern SPI_FLASH_DEVICE* g_pHistoricalDevices;  // manufacturer-only records
extern uint32_t g_NumHistoricalDevices;
extern uint8_t g_VsccTableCreated;
inline constexpr unsigned kCreationTimeSize = 64;
extern char g_KnownVsccCreationTimeStr[kCreationTimeSize];

// The part assumed while the flash is shared through the embedded
// controller (SAF mode).
extern const SPI_FLASH_DEVICE gSpiDefaultSafDevice;

// Region names by region number, for the controller listing.
inline constexpr unsigned kRegionNameRows = 16;
extern const char* const WkstnRegionNames[kRegionNameRows];
extern const char* const ClientRegionNames[kRegionNameRows];

// ---------------------------------------------------------------------------
// Hardware sequencing and access (controller)

// Runs hardware-sequenced cycles over [address, address + length): read
// copies into buffer, write copies from it, erase ignores it, read
// identification stores one 32-bit word in its first four bytes. Reads
// never cross a 4 KiB boundary and writes never a 256-byte page within one
// cycle; erases run in the block size the controller reads back.
//   0 done (also for length 0); 3 an unknown kind, or an identification
//   with fewer than 4 bytes of buffer; 2 no buffer (other than for an
//   erase); 337 the controller stayed busy or a cycle did not complete
//   within 20 s (verbose message); 339 the erase cycle read back as neither
//   a 4 KiB nor a 64 KiB erase; 332 an erase length that is not a whole
//   number of those blocks, or an address not aligned to one (nothing
//   further erased);
//   340 access error; 341 cycle error; a time helper's failure.
int HwSeqExecute(uint32_t address, uint8_t* buffer, uint32_t length, int kind, int showProgress, int verifying);
// HwSeqExecute when a scan found a valid descriptor; else prints the
// write-protection warning and returns 1.
int RedirectToHwSeq(uint32_t address, uint8_t* buffer, uint32_t length, int kind, int showProgress, int verifying);

// Whether the access may go ahead: every 4 KiB page from the page of the
// first byte to the page of the last is checked against the protected
// ranges (the read or write protection), and, with checkRegions, against
// the regions: every region a page lies in is touched, and the touched
// descriptor, QOR, GbE and PDR regions need the host's read or write
// permission (BIOS and regions 5 and up are not tested; nor is anything
// when the descriptor is not valid).
//   0 allowed; 316 a protected range covers a page (two verbose lines per
//   page from the first protected one on); 1 a page lies outside every
//   region, or a touched region lacks the permission.
int SpiCheckAccess(uint32_t address, uint32_t length, int isWrite, int checkRegions);

// Reads length bytes of flash at address. Before a scan (hardware
// sequencing not in use) read, write and erase answer 320 at once.
//   0; 2 null buffer; 319 past the end of flash (descriptor valid, not SAF); 318 the host
//   may not read there; 316 protected; 320 hardware sequencing not in use;
//   317 the cycles failed; GetSpiAccessMode's failure.
int SpiRead(uint32_t address, uint8_t* buffer, uint32_t length, int showProgress, int verifying, int checkRegions);
// Writes length bytes at address, checked like an erase.
//   0; 2 null buffer; 330 past the end of flash; 316 protected; 317 the host may not write
//   there or the cycles failed; 320; GetSpiAccessMode's failure.
int SpiWrite(uint32_t address, const uint8_t* buffer, uint32_t length, int showProgress);
// Erases the erase block of the installed part that holds address.
//   0; 331 past the end of flash; 332 the part's erase block is not known
//   (0), or the address is not aligned to it (after printing error 333 with
//   the address); 334 the host may not erase there; 316 protected; 320;
//   317 the cycles failed; GetSpiAccessMode's failure.
int SpiEraseBlock(uint32_t address);
// SpiRead with the end-of-flash prompt: a read running past the end is
// truncated after a warning and a question (answered yes when askUser is 0).
//   0; 2 null buffer; 320 no scan yet; 319 the address is at or past the
//   end of flash; 454 the user declined; SpiRead's failures.
int ReadFromFlashBlock(uint32_t address, uint8_t* buffer, uint32_t length, int showProgress, int askUser);
// Two or four bytes at offset inside a region (one error report per new
// selector for a failed read).
//   0; 3 null out; SpiGetRegionLocation's or SpiRead's failure.
int ReadFlashRegionWord(uint32_t selector, uint32_t offset, uint16_t* out);
int ReadFlashRegionDword(uint32_t selector, uint32_t offset, uint32_t* out);

// Byte base and size of a region, from its region register at the SPI base.
//   0; 328 the descriptor is not valid, or selector names no region (error
//   report; for the former once per new selector); 329 the region does not
//   exist (with report, a warning once per new selector); 3 null out;
//   RetrieveSpiAddress's failure.
int SpiGetRegionLocation(uint32_t selector, uint32_t* base, uint32_t* size, int report);

// Waits for the controller to be idle and reports the SAF mode, cached
// after the first detection.
//   0; 2 null pointer; 337 busy for 20 s; a helper's failure.
int GetSpiAccessMode(uint8_t* saf);

// Configuration lock-down of HSFSTS at spiBase + 4, cached: spiBase 0 or a
// second call answers the cached value. 1 locked, 0 not, -1 never read.
int IsBiosFlashLockedDown(uint64_t spiBase);
int IsGbeFlashLockedDown(uint64_t spiBase);
// 1 when the descriptor-override jumper is installed (HSFSTS bit 13 clear).
int IsManufactureJmpInstalled(uint64_t spiBase);

// Host access to the QOR region from master record 1 / the EC's from master
// record 5 of the descriptor at descriptorOffset: *read bit 10, *write bit 22.
//   0; 3 null out; 328 descriptor not valid (QOR form only); SpiRead's failure.
int CheckHost2QorAccessPermission(uint8_t* read, uint8_t* write, uint32_t descriptorOffset);
int CheckHost2EcAccessPermission(uint8_t* read, uint8_t* write, uint32_t descriptorOffset);
// Master records 1, 2, 3 and 5 (or 1 to 6) and the access-permissions register.
//   0; 0xFFFFFFFF a null out or a failed read.
uint32_t GetRegionAccessPermission(uint32_t* master1, uint32_t* master2, uint32_t* master3, uint32_t* master5,
                                   uint32_t* permissions, uint32_t descriptorOffset);
uint32_t GetWkstnRegionAccessPermission(uint32_t masters[6], uint32_t* permissions, uint32_t descriptorOffset);

// Base and limit (4 KiB units) of protected range index - 1 (index 1-5,
// answered with index); index 0 walks the ranges, answering 2 to 6 and then
// 0 for good. 0 also for a null out or an index above 5.
int GetProtectedRangeRegisterVals(uint32_t index, uint32_t* base, uint32_t* limit);
// The upper VSCC's low half above the lower VSCC's low half (also in *out).
uint32_t GetBiosVsccValues(uint32_t* out);
// OPMENU index 0-7 of an opcode, 255 when absent.
uint8_t GetCommandIndex(uint8_t opcode);
// Looks up the write, read, erase and write-status indexes. Answers 1
// (usable): the menu's contents never make it refuse.
int IsOpMenuUsable();

// ---------------------------------------------------------------------------
// Descriptor, identification and parts files

// Reads the descriptor's component map (at descriptorOffset + 4) and VSCC
// table into the installed records and g_QorFlashDescVsccTable. 1 done, 0
// when hardware sequencing is off, the descriptor is not valid or a read failed.
int GetFlashSpecsFromDescriptor(uint32_t descriptorOffset);
// The start-up scan: the controller state at spiBase, the descriptor map and
// the JEDEC id of each installed part (at most two). Returns the number of
// installed parts, 0 when nothing could be set up. *boundary (may be null)
// is the first part's size in 4 KiB units when a second part has another
// id, else 0; *firstSize (may be null) the first part's size.
int ScanForInstalledDevices(uint64_t spiBase, uint32_t* boundary, uint32_t* firstSize, uint32_t descriptorOffset);
// The controller initialisation with the region listing and the parts
// identified against the supported-parts list. 0; 308 two parts with
// incompatible command sets; 309 none identified and the descriptor map
// unreadable.
int SpiControllerInit(uint64_t spiBase, uint32_t descriptorOffset);

// One read-identification cycle at address: id[0..2] = capacity, memory
// type, manufacturer; 0xE0 OR-ed into id[3]. 0, or the cycle's failure
// (id untouched).
int ReadDeviceId(uint32_t address, uint8_t id[4]);
// The part at address: in SAF mode the default part at address 0. Else the
// id is read; with identifyOnly, or without a matching supported part, 338
// (the id stored in record->Id); a match is copied whole (0).
int GetInstalledDevice(uint32_t address, int identifyOnly, SPI_FLASH_DEVICE* record);
// A copy of installed part index. 0; 325 no part identified; 326 index out
// of range; 3 null out.
int SpiGetDeviceInfo(uint32_t index, SPI_FLASH_DEVICE* record);
// Installed part number (1 or 2; 0 walks the parts): *id its 24-bit id,
// *vscc its VSCC, *descriptorVscc the VSCC table's value for the id (left
// alone when the table has none). Nonzero (the number, or the walk's new
// position) on success; 0 for no such part, a null out or the walk's end.
int GetInstalledDeviceVsccValById(uint32_t number, uint32_t* id, uint32_t* vscc, uint32_t* descriptorVscc);

// Compares vscc with the loaded lists' values for the id (manufacturer-only
// list when memory type and capacity are 0). 1 and *out = the matching low
// 16 bits; else 0 with *out the first known value, or 0 when none is known.
int CheckDeviceVsccValById(uint32_t id, uint32_t vscc, uint32_t* out);
// Up to capacity VSCC values of the loaded list for the id; *found their
// count. 1 when any was found, else 0.
int LookupVsccValTableById(uint8_t manufacturer, uint8_t capacity, uint8_t memoryType, uint32_t values[],
                           uint32_t capacityOfValues, uint32_t* found);

// Loads a parts file: the binary VSCC table when the path contains
// "vsccommn.bin", else a text list that replaces the supported list.
//   0; 310 no such file; 311 access denied; 312 cannot be opened, or empty;
//   313 out of memory; 314 short read, or a binary file too short, without
//   its magic or whose table does not build; 315 the text did not
//   normalise; 5 out of memory for the list; 321, 322, 323 the first text
//   record with a bad erase block, write granularity or status-write-enable
//   flag (the list stays loaded); a name copy's failure.
int SpiLoadDevicesFile(const char* path);
// Normalises a parts text in place: drops comment lines (';' first),
// control, blank and non-ASCII bytes and empty lines, ends every line in
// ",\n". The result (with its terminator) must fit capacity bytes of text.
// 1 done, 0 when it does not fit or memory runs out (text unchanged).
int PreProcessFileBuffer(char* text, size_t length, size_t capacity);
// Builds both lists from a binary parts file's bytes. 1 done; 0 for a short
// header, a version other than 2, no records, a creation-time text without
// its terminator, or no memory (both lists left empty).
int CreateKnownVsccCheckTable(const uint8_t* data, size_t length);
// The binary table's creation time when it fits size. 1 copied, else 0.
int GetKnownVsccTableCreateTime(char* buffer, size_t size);
// Frees the supported list.
void SpiRelease();
// After a binary load: frees both lists and turns the controller state off.
void UninitializeVsccCheck();
