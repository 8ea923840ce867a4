// A test adapter built from the simulator's device models: a register file
// at port 0's memory BAR, reached through the test module's register slots
// over a mapping of that BAR, and slot functions that lead the device
// layer's generic code to the models a test attaches (flash chips on pins,
// the software-sequencing engine, a parallel flash window, an EEPROM, an OTP).
#pragma once

#include <functional>
#include <memory>

#include "sim/models/eeprom_words.h"
#include "sim/models/flsw_engine.h"
#include "sim/models/nic_registers.h"
#include "sim/models/otp_store.h"
#include "sim/models/parallel_flash.h"
#include "sim/models/spi_flash.h"
#include "tests/oxl/device/device_test.h"

namespace oxltest {

// The test adapter's register map: values of our own.
inline constexpr UINT64 kNicBar = 0xF7000000;  // port 0's BAR 0 on the platform
inline constexpr UINT32 kNicBarSize = 0x20000;
inline constexpr OXL_REGISTER kSpiClock = 0x0010;
inline constexpr OXL_REGISTER kSpiData = 0x0014;
inline constexpr UINT32 kSpiSck = 0x1;
inline constexpr UINT32 kSpiCs = 0x2;
inline constexpr UINT32 kSpiSi = 0x4;
inline constexpr UINT32 kSpiSo = 0x8;
inline constexpr UINT8 kSpiSoPosition = 3;
inline constexpr OXL_REGISTER kEepromCommand = 0x0020;
inline constexpr OXL_REGISTER kEepromData = 0x0024;
inline constexpr OXL_REGISTER kFlswControl = 0x0030;
inline constexpr OXL_REGISTER kFlswData = 0x0034;
inline constexpr OXL_REGISTER kFlswCount = 0x0038;
inline constexpr OXL_REGISTER kSemaphore = 0x0040;
inline constexpr UINT32 kFlashOwnershipBit = 0x1;
inline constexpr OXL_REGISTER kFlashControl = 0x0044;
inline constexpr UINT32 kFlashWriteEnableBit = 0x1;
inline constexpr OXL_REGISTER kLedControl = 0x0048;
inline constexpr UINT32 kLedOnBit = 0x1;
inline constexpr UINT64 kFlashWindow = 0xF8000000;
// The configuration window of port 0.
inline constexpr UINT32 kWindowAddress = 0xA0;
inline constexpr UINT32 kWindowData = 0xA4;
inline constexpr UINT32 kWindowEnable = 0x80000000;

class NicTest : public DeviceTest {
 protected:
  NicTest();
  ~NicTest() override;

  // Opens port 0 (the library started) with the register slots, then what
  // `fill` adds to the record.
  OXL_ADAPTER_HANDLE openNic(std::function<void(OXL_ADAPTER_STRUCTURE&)> fill = {});
  void closeNic();

  // Models attached to the register file (and, for the parallel chip, to
  // the flash window); each also becomes what the slots below reach.
  sim::SpiFlashChip& attachSpiFlash(sim::SpiFlashPart part);
  sim::FlswEngine& attachFlsw(sim::FlswOptions options);
  sim::ParallelFlashChip& attachParallelFlash(sim::ParallelFlashPart part);
  sim::EepromWords& attachEeprom(UINT32 words, int doneAfterReads = 1);
  sim::OtpStore& attachOtp(UINT32 bytes, UINT32 unitsPerLockBit);

  sim::NicRegisters& registers;
  OXL_ADAPTER_HANDLE handle = nullptr;
};

// A NicTest whose library is started without the driver before each test
// and whose adapter is closed after it.
class StartedNicTest : public NicTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// ---- Slot functions over the models

// The register slots: 32-bit accesses at the mapped BAR.
void useRegisterSlots(OXL_NDI_FUNCTION_TABLE& table);
// The serial pins of the register map, with enable and disable hooks that
// count their calls.
void useSerialPins(OXL_ADAPTER_STRUCTURE& record);
unsigned serialHookCalls();
// Flash ownership through the semaphore register, and write enable through
// the flash control register.
void useOwnershipSlots(OXL_NDI_FUNCTION_TABLE& table);
void useWriteEnableSlots(OXL_NDI_FUNCTION_TABLE& table);
// EEPROM words through the command and data registers; the size slot
// answers `words`.
void useEepromSlots(OXL_NDI_FUNCTION_TABLE& table, UINT32 words);
// The LED through the LED register.
void useLedSlot(OXL_NDI_FUNCTION_TABLE& table);
// OTP: availability, the word and lock-bit slots over the attached store,
// and the library's generic size, read, write and available-size functions.
void useOtpSlots(OXL_ADAPTER_STRUCTURE& record, UINT32 unitsPerLockBit);

// The flash window mapped into the record (MappedFlashAddress), unmapped at
// release by the register slots' release.
void mapFlashWindow(OXL_ADAPTER_STRUCTURE& record, UINT32 size);

// A serial part like the table's "Atmel 26DF081": 1 MiB, 4 KiB and 64 KiB
// sectors and chip erase, protected at power-up.
sim::SpiFlashPart atmelSerialPart();

// A progress callback that keeps what it was given.
std::vector<UINT32>& progressSeen();
void recordProgress(UINT32 percentage);

}  // namespace oxltest
