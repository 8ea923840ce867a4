// The flash-less gigabit family's NVM as its hardware layer and module meet
// it, on the function's register file:
// - the shadow RAM: EECD bit 19 tells whether a flash is fitted; words are
//   read through EERD and written through SRWR (0x12018) into the server
//   profile's word store; EECD bit 23 starts a flash update, which runs on
//   the clock while bit 26 reads clear;
// - the iNVM: 64 one-time-programmable dwords in an OtpStore behind
//   0x12120 + 4k, their lock bits behind 0x12220 + 4i, protection in bit 0
//   of 0x12114; dword and lock writes program only between the unlock value
//   and the closing 0 at 0x12324 (any other write there, or programming
//   while locked, is a violation), each keeping the programmer busy for a
//   while (0x12324 reads bit 0 ready, bit 2 busy).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/machine.h"
#include "sim/models/eeprom_words.h"
#include "sim/models/nic_registers.h"
#include "sim/models/otp_store.h"

namespace sim {

struct GxnShadowRamOptions {
  bool flash = false;                          // EECD bit 19
  uint64_t updateNs = 200 * kMicrosecond;      // one flash update
  bool updateNever = false;                    // bit 26 never comes back once an update started
  bool writesNeverDone = false;                // SRWR never shows DONE
};

class GxnShadowRam : public Model {
 public:
  static constexpr uint32_t kEecd = 0x00010;
  static constexpr uint32_t kSrwr = 0x12018;
  static constexpr uint32_t kFlashDetected = 1u << 19;
  static constexpr uint32_t kFlashUpdate = 1u << 23;
  static constexpr uint32_t kFlashUpdateDone = 1u << 26;

  GxnShadowRam(Machine& machine, NicRegisters& registers, std::shared_ptr<EepromStore> store,
               GxnShadowRamOptions options);

  EepromWords& srwr() { return *srwr_; }
  unsigned flashUpdates = 0;
  // The words as the last flash update committed them.
  std::vector<uint16_t> committed;

 private:
  bool updating() const;

  Machine& machine_;
  NicRegisters& registers_;
  std::shared_ptr<EepromStore> store_;
  GxnShadowRamOptions options_;
  std::unique_ptr<EepromWords> srwr_;
  uint64_t updateDoneAt_ = 0;
  bool updateStarted_ = false;
};

struct GxnInvmOptions {
  std::vector<uint32_t> dwords;        // from dword 0; the rest unprogrammed
  std::vector<uint32_t> lockedGroups;  // lock indexes set from the start
  bool protection = false;             // 0x12114 bit 0
  uint64_t programNs = 20 * kMicrosecond;
  bool stuckBusy = false;  // the programmer never reads ready
};

class GxnInvm : public Model {
 public:
  static constexpr uint32_t kData = 0x12120;
  static constexpr uint32_t kLocks = 0x12220;
  static constexpr uint32_t kProtection = 0x12114;
  static constexpr uint32_t kControl = 0x12324;
  static constexpr uint32_t kDwords = 64;
  static constexpr uint32_t kLockBits = 32;

  GxnInvm(Machine& machine, NicRegisters& registers, uint32_t unlockValue, GxnInvmOptions options);

  OtpStore& otp() { return *otp_; }
  bool unlocked() const { return unlocked_; }
  unsigned unlocks = 0;
  unsigned programmed = 0;  // dword and lock writes taken

 private:
  bool busy() const { return options_.stuckBusy || machine_.clock().now() < busyUntil_; }
  void program(const char* what);

  Machine& machine_;
  NicRegisters& registers_;
  uint32_t unlockValue_;
  GxnInvmOptions options_;
  std::unique_ptr<OtpStore> otp_;
  bool unlocked_ = false;
  uint64_t busyUntil_ = 0;
};

}  // namespace sim
