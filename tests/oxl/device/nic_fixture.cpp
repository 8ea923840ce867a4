/*
 * Builds a simulated network adapter out of register, flash, EEPROM and OTP models and gives the
 * library slot functions that reach them. Opening stores a fill callback that maps the BAR,
 * installs the register slots and then runs the test's own additions; most of the other slots work
 * through those same registers, which the models watch. Slots are captureless functions, so what
 * they need beyond the handle sits in file-level variables that outlive a single fixture. Attach
 * the OTP store before installing its slots, since they take its size at that moment.
 */
#include "tests/oxl/device/nic_fixture.h"

#include "oxl/device/oxl_generic_otp.h"
#include "oxl/os/oxl_memory.h"

namespace oxltest {

namespace {

// Bounds the wait, so an EEPROM that never reports completion ends in a timeout and not in an
// endless loop.
constexpr int kEepromPolls = 100;

// Borrowed from the machine, which owns the store. It is cleared when a fixture is built and again
// when it is destroyed, so no slot keeps pointing at an earlier test's store.
sim::OtpStore* g_otp = nullptr;
UINT32 g_eepromWords = 0;
// Remembered because unmapping needs the length as well as the address. Both attachParallelFlash
// and mapFlashWindow set it, and the later call wins.
UINT32 g_flashWindowSize = 0;
unsigned g_serialHookCalls = 0;
std::vector<UINT32> g_progress;

// Register numbers are byte offsets, hence the cast before the addition: kFlashControl, 0x0044,
// lies 0x44 bytes past the mapped base.
UINT8* registerAt(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg) { return static_cast<UINT8*>(handle->RegisterSet) + reg; }

OXL_STATUS readRegister(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value) {
  *value = OxlReadRegister32(registerAt(handle, reg));
  return OXL_SUCCESS;
}

OXL_STATUS writeRegister(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value) {
  return OxlWriteRegister32(registerAt(handle, reg), value);
}

// Reads, changes and writes back, so the register's other bits survive. From 0x6 with bit 0x1,
// switching on gives 0x7 and switching off gives 0x6 again.
void setBits(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 bits, bool on) {
  UINT32 value = 0;
  readRegister(handle, reg, &value);
  writeRegister(handle, reg, on ? value | bits : value & ~bits);
}

// Undoes the mappings made while the record was filled. The flash window is optional, so a null
// address means there is nothing to unmap.
OXL_STATUS releaseNic(OXL_ADAPTER_HANDLE handle) {
  OxlUnmapAddress(handle->RegisterSet, kNicBar, kNicBarSize);
  if (handle->FlashInfo.MappedFlashAddress != nullptr)
    OxlUnmapAddress(handle->FlashInfo.MappedFlashAddress, kFlashWindow, g_flashWindowSize);
  return OXL_SUCCESS;
}

// An EEPROM command, waited for through the DONE bit.
OXL_STATUS eepromCommand(OXL_ADAPTER_HANDLE handle, UINT32 offset, bool write) {
  // Address, start bit and direction go out in a single write, because that write launches the
  // command. For an EEPROM write the data register must already hold the word.
  writeRegister(handle, kEepromCommand,
                offset << sim::kEepromAddressShift | sim::kEepromStart | (write ? sim::kEepromWrite : 0));
  // The limit counts reads and not time, in the same unit as the doneAfterReads given to
  // attachEeprom.
  for (int poll = 0; poll < kEepromPolls; ++poll) {
    UINT32 value = 0;
    readRegister(handle, kEepromCommand, &value);
    if (value & sim::kEepromDone) return OXL_SUCCESS;
  }
  return OxlCode(OXL_CODE_TIMEOUT_ERROR);
}

}  // namespace

NicTest::NicTest() : registers(sim::addNicRegisters(machine, kNicBar, kNicBarSize)) {
  registers.define(kSpiClock, {kSpiCs});
  registers.define(kSpiData, {0, kSpiSo});
  registers.define(kSemaphore);
  registers.define(kFlashControl);
  registers.define(kLedControl);
  // These variables outlive the fixture object, so whatever an earlier test left in them is wiped
  // here.
  g_otp = nullptr;
  g_eepromWords = 0;
  g_serialHookCalls = 0;
  g_progress.clear();
}

NicTest::~NicTest() { g_otp = nullptr; }

OXL_ADAPTER_HANDLE NicTest::openNic(std::function<void(OXL_ADAPTER_STRUCTURE&)> fill) {
  // The callback is stored in the card module and outlives this call, so it holds its own copy of
  // `fill`.
  cardModule().fill = [fill](OXL_ADAPTER_STRUCTURE& record) {
    UINT32 length = kNicBarSize;
    OxlMmapAddress(&record.RegisterSet, kNicBar, &length);
    record.HardwarePhysicalAddress = kNicBar;
    // The register slots go in before the test's additions, which may therefore use them or
    // replace them.
    useRegisterSlots(record.NdiFunctions);
    // The default argument is an empty function, and calling that would throw.
    if (fill) fill(record);
  };
  handle = open(0);
  return handle;
}

// Forgetting the handle makes a repeated call do nothing, so a test may close the adapter itself
// before TearDown closes it again.
void NicTest::closeNic() {
  if (handle != nullptr) OxlReleaseAdapter(handle);
  handle = nullptr;
}

void StartedNicTest::SetUp() { ASSERT_EQ(startDriverless(), 0u); }

void StartedNicTest::TearDown() {
  // The adapter is released first, while the library that opened it is still in its started state.
  closeNic();
  NicTest::TearDown();
}

sim::SpiFlashChip& NicTest::attachSpiFlash(sim::SpiFlashPart part) {
  sim::SpiPins pins{kSpiClock, kSpiSck, kSpiCs, kSpiData, kSpiSi, kSpiSo};
  return machine.own(std::make_shared<sim::SpiFlashChip>(machine, registers, pins, std::move(part)));
}

sim::FlswEngine& NicTest::attachFlsw(sim::FlswOptions options) {
  sim::FlswLayout layout{kFlswControl, kFlswData, kFlswCount, kSemaphore, kFlashOwnershipBit};
  return machine.own(std::make_shared<sim::FlswEngine>(machine, registers, layout, options));
}

sim::ParallelFlashChip& NicTest::attachParallelFlash(sim::ParallelFlashPart part) {
  // Copied out because the part is moved into the chip on the next line, while the window still
  // needs the size.
  const UINT32 size = part.size;
  auto chip = std::make_shared<sim::ParallelFlashChip>(machine, std::move(part));
  // The chip asks at the moment of a write, so the write-enable slots reach it through the
  // register bit alone. The function captures the fixture and must not run after it is gone.
  chip->writeEnabled = [this] { return (registers.value(kFlashControl) & kFlashWriteEnableBit) != 0; };
  machine.memory().addDevice(kFlashWindow, size, chip);
  g_flashWindowSize = size;
  return *chip;
}

sim::EepromWords& NicTest::attachEeprom(UINT32 words, int doneAfterReads) {
  sim::EepromLayout layout{kEepromCommand, kEepromData, doneAfterReads};
  return machine.own(std::make_shared<sim::EepromWords>(machine, registers, layout, words));
}

sim::OtpStore& NicTest::attachOtp(UINT32 bytes, UINT32 unitsPerLockBit) {
  sim::OtpStore& otp = machine.own(std::make_shared<sim::OtpStore>(machine, bytes, unitsPerLockBit));
  g_otp = &otp;
  return otp;
}

void useRegisterSlots(OXL_NDI_FUNCTION_TABLE& table) {
  table.OxlFuncReadMacRegister32 = readRegister;
  table.OxlFuncWriteMacRegister32 = writeRegister;
  table.OxlFuncReleaseAdapter = releaseNic;
}

void useSerialPins(OXL_ADAPTER_STRUCTURE& record) {
  // The position is the bit number of the output pin: kSpiSo is 0x8, which is bit 3, so the two
  // constants change together. Both hooks raise one counter, so an enable and a disable count as
  // two calls.
  record.FlashInfo.SerialFlashOffsets = {
      {kSpiClock, kSpiSck, kSpiCs},
      {kSpiData, kSpiSi, kSpiSo, kSpiSoPosition},
      [](OXL_ADAPTER_STRUCTURE*) { ++g_serialHookCalls; },
      [](OXL_ADAPTER_STRUCTURE*) { ++g_serialHookCalls; },
  };
}

unsigned serialHookCalls() { return g_serialHookCalls; }

void useOwnershipSlots(OXL_NDI_FUNCTION_TABLE& table) {
  // The flag for read or write access is ignored: either kind sets the same semaphore bit.
  table.OxlFuncAcquireFlashOwnership = [](OXL_ADAPTER_HANDLE handle, BOOLEAN) -> OXL_STATUS {
    setBits(handle, kSemaphore, kFlashOwnershipBit, true);
    return OXL_SUCCESS;
  };
  table.OxlFuncReleaseFlashOwnership = [](OXL_ADAPTER_HANDLE handle) -> OXL_STATUS {
    setBits(handle, kSemaphore, kFlashOwnershipBit, false);
    return OXL_SUCCESS;
  };
}

void useWriteEnableSlots(OXL_NDI_FUNCTION_TABLE& table) {
  table.OxlFuncFlashWriteEnable = [](OXL_ADAPTER_HANDLE handle) -> OXL_STATUS {
    setBits(handle, kFlashControl, kFlashWriteEnableBit, true);
    return OXL_SUCCESS;
  };
  table.OxlFuncFlashWriteDisable = [](OXL_ADAPTER_HANDLE handle) -> OXL_STATUS {
    setBits(handle, kFlashControl, kFlashWriteEnableBit, false);
    return OXL_SUCCESS;
  };
}

void useEepromSlots(OXL_NDI_FUNCTION_TABLE& table, UINT32 words) {
  g_eepromWords = words;
  table.OxlFuncReadEeprom16 = [](OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16* value) -> OXL_STATUS {
    OXL_STATUS status = eepromCommand(handle, offset, false);
    UINT32 data = 0;
    // The data register is read even after a timeout, so the output changes either way and the
    // status tells whether it counts.
    readRegister(handle, kEepromData, &data);
    *value = static_cast<UINT16>(data);
    return status;
  };
  table.OxlFuncWriteEeprom16 = [](OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT16 value) -> OXL_STATUS {
    // The word goes into the data register before the command that stores it is started.
    writeRegister(handle, kEepromData, value);
    return eepromCommand(handle, offset, true);
  };
  table.OxlFuncGetEepromSize = [](OXL_ADAPTER_HANDLE, UINT32* size) -> OXL_STATUS {
    *size = g_eepromWords;
    return OXL_SUCCESS;
  };
}

void useLedSlot(OXL_NDI_FUNCTION_TABLE& table) {
  table.OxlFuncToggleAdapterLed = [](OXL_ADAPTER_HANDLE handle, BOOLEAN on) -> OXL_STATUS {
    return writeRegister(handle, kLedControl, on ? kLedOnBit : 0);
  };
}

void useOtpSlots(OXL_ADAPTER_STRUCTURE& record, UINT32 unitsPerLockBit) {
  OXL_NDI_FUNCTION_TABLE& table = record.NdiFunctions;
  // Taken once, here. Without a store the size is 0 and availability is FALSE, and the word and
  // lock-bit slots must not be called, because they use the pointer unchecked.
  const UINT32 bytes = g_otp != nullptr ? static_cast<UINT32>(g_otp->bytes.size()) : 0;
  // The store is described in units of 4 bytes, so 256 bytes become 64 units.
  record.OtpInfo = {4, static_cast<UINT16>(bytes / 4), static_cast<UINT8>(unitsPerLockBit), 100};
  table.OxlFuncIsOtpAvailable = [](OXL_ADAPTER_HANDLE, BOOLEAN* available) -> OXL_STATUS {
    *available = g_otp != nullptr ? TRUE : FALSE;
    return OXL_SUCCESS;
  };
  table.OxlFuncGetOtpSize = _OxlGetOtpSize;
  table.OxlFuncReadOtp = _OxlReadOtp;
  table.OxlFuncWriteOtp = _OxlWriteOtp;
  table.OxlFuncGetAvailableOtpSize = _OxlGetAvailableOtpSize;
  table.OxlFuncReadOtp32 = [](OXL_ADAPTER_HANDLE, UINT32 offset, UINT32* value) -> OXL_STATUS {
    *value = g_otp->read32(offset);
    return OXL_SUCCESS;
  };
  table.OxlFuncWriteOtp32 = [](OXL_ADAPTER_HANDLE, UINT32 offset, UINT32 value) -> OXL_STATUS {
    g_otp->write32(offset, value);
    return OXL_SUCCESS;
  };
  table.OxlFuncGetOtpLockBit = [](OXL_ADAPTER_HANDLE, UINT32 offset, BOOLEAN* locked) -> OXL_STATUS {
    *locked = g_otp->locked(offset) ? TRUE : FALSE;
    return OXL_SUCCESS;
  };
  // The flag is ignored: this slot can lock but not unlock.
  table.OxlFuncSetOtpLockBit = [](OXL_ADAPTER_HANDLE, UINT32 offset, BOOLEAN) -> OXL_STATUS {
    g_otp->lock(offset);
    return OXL_SUCCESS;
  };
}

void mapFlashWindow(OXL_ADAPTER_STRUCTURE& record, UINT32 size) {
  UINT32 length = size;
  OxlMmapAddress(&record.FlashInfo.MappedFlashAddress, kFlashWindow, &length);
  record.FlashInfo.FlashAddress = kFlashWindow;
  g_flashWindowSize = size;
}

sim::SpiFlashPart atmelSerialPart() {
  sim::SpiFlashPart part;
  part.size = 0x100000;
  part.jedecId = {{0x1F, 0x45, 0x01}};
  // Pairs of opcode and sector size. The 1 MiB part holds 256 sectors of 0x1000 bytes or 16 of
  // 0x10000; the chip erase carries 0 in place of a size.
  part.eraseOpcodes = {{0x20, 0x1000}, {0xD8, 0x10000}, {0xC7, 0}};
  part.powersUpProtected = true;
  return part;
}

// Returned by reference, so a test can clear the list between two runs of an operation.
std::vector<UINT32>& progressSeen() { return g_progress; }

void recordProgress(UINT32 percentage) { g_progress.push_back(percentage); }

}  // namespace oxltest
