// The hardware semaphores through which software shares an adapter with its
// firmware and with other drivers, each on a register of the register file:
// - SWSM: SMBI (bit 0) between software agents, taken by the read that finds
//   it clear; SWESMBI (bit 1), software's side of the software/firmware
//   semaphore, which sticks only while the firmware does not hold it.
// - SW_FW_SYNC: one claim bit per resource for software, the firmware's claim
//   of the same resource at the mask shifted by 16 (gigabit) or 5
//   (10-gigabit), and claims the hardware makes itself. It may be changed
//   only under its guard: SWSM held, or its own REGSMP bit 31, taken like
//   SMBI by the read that finds it clear.
// - The chipset LAN's software flag, EXTCNF_CTRL bit 5: written 1, it shows
//   only once the firmware does not hold the flag, and stays asked for until
//   then.
// A scripted firmware takes each at given times and gives it back after a
// while, waiting while software holds what it wants. What software does
// wrong (SWESMBI without SMBI, SW_FW_SYNC changed without its guard or
// changing the firmware's claims) is a violation.
#pragma once

#include <cstdint>

#include "sim/clock.h"
#include "sim/machine.h"
#include "sim/models/nic_registers.h"

namespace sim {

// What the firmware does: it first tries at `at`, tries again every retry
// interval while software holds what it wants, and gives it back `holdNs`
// after it got it.
struct FirmwareHold {
  static constexpr uint64_t kForever = ~0ull;
  uint64_t at = 0;
  uint64_t holdNs = kForever;
  uint32_t resources = 1;  // SW_FW_SYNC claims, in the software's bit positions
};

class FirmwareSemaphore : public Model {
 public:
  void firmwareHolds(FirmwareHold hold);
  uint64_t retryNs = 100 * kMicrosecond;
  unsigned firmwareTakes = 0;

 protected:
  FirmwareSemaphore(Machine& machine, NicRegisters& registers, uint32_t offset)
      : machine_(machine), registers_(registers), offset_(offset) {}
  // false while software holds it.
  virtual bool firmwareTake(uint32_t resources) = 0;
  virtual void firmwareGive(uint32_t resources) = 0;
  // Shows `bits` of `mask` in the register, the other bits as they are.
  void show(uint32_t mask, uint32_t bits) { registers_.set(offset_, (registers_.value(offset_) & ~mask) | bits); }

  Machine& machine_;
  NicRegisters& registers_;
  uint32_t offset_;

 private:
  void attempt(FirmwareHold hold);
};

inline constexpr uint32_t kSmbi = 0x1;
inline constexpr uint32_t kSwesmbi = 0x2;

class SoftwareSemaphore : public FirmwareSemaphore {
 public:
  // 0x05B50 on the gigabit family, 0x10140 on the 10-gigabit one.
  SoftwareSemaphore(Machine& machine, NicRegisters& registers, uint32_t offset = 0x05B50);

  // Another driver takes SMBI; it stays set until software writes it clear.
  void holdSmbiElsewhere();
  // SMBI stuck set (old firmware): no write clears it and, held by nobody,
  // it does not keep software from SWESMBI.
  void stickSmbi();
  // SMBI and SWESMBI, as the guard of SW_FW_SYNC wants them.
  bool softwareHolds() const { return smbi_ == Holder::kSoftware && swesmbi_; }
  unsigned smbiTakes = 0;

 private:
  enum class Holder { kNone, kSoftware, kElsewhere, kStuck };
  bool firmwareTake(uint32_t resources) override;
  void firmwareGive(uint32_t resources) override;
  void written(uint32_t value);
  void sync();

  Holder smbi_ = Holder::kNone;
  bool swesmbi_ = false;
  bool firmware_ = false;
};

struct SwFwSyncLayout {
  uint32_t offset = 0x05B5C;
  unsigned firmwareShift = 16;
  uint32_t software = 0x0000FFFF;  // the software's claim bits
  uint32_t hardware = 0;           // claims the hardware makes itself (the 10-gigabit NVM bit)
  bool regsmp = false;             // bit 31 guards the register
};
inline constexpr SwFwSyncLayout kGigabitSwFwSync{};
inline constexpr SwFwSyncLayout kZorbeSwFwSync{0x10160, 5, 0x040F, 0, false};
inline constexpr SwFwSyncLayout kZorbeRegsmpSwFwSync{0x10160, 5, 0x040F, 0x10, true};
inline constexpr uint32_t kRegsmp = 0x80000000;

class SwFwSync : public FirmwareSemaphore {
 public:
  // `guard`: the SWSM a change needs held (unused with REGSMP).
  SwFwSync(Machine& machine, NicRegisters& registers, SwFwSyncLayout layout, SoftwareSemaphore* guard);

  uint32_t software() const { return software_; }
  uint32_t firmware() const { return firmware_; }  // in the software's positions
  void setHardwareClaims(uint32_t bits);
  // Software claims added while the firmware held the same resource.
  unsigned claimsOverFirmware = 0;

 private:
  bool firmwareTake(uint32_t resources) override;
  void firmwareGive(uint32_t resources) override;
  // Software holds the guard.
  bool guarded() const;
  uint32_t others() const;  // firmware and hardware claims, in the register's positions
  void written(uint32_t value);
  void sync();

  SwFwSyncLayout layout_;
  SoftwareSemaphore* guard_;
  uint32_t software_ = 0;
  uint32_t firmware_ = 0;
  uint32_t hardware_ = 0;
  bool regsmp_ = false;
};

inline constexpr uint32_t kSoftwareFlag = 0x20;

class SoftwareFlag : public FirmwareSemaphore {
 public:
  // EXTCNF_CTRL; its other bits stay the scenario's.
  SoftwareFlag(Machine& machine, NicRegisters& registers, uint32_t offset = 0x00F00);

  // Another software agent has the flag set.
  void holdElsewhere();
  // A device reset clears software's flag (and a request still waiting);
  // the firmware's hold is its own.
  void deviceReset();
  bool set() const { return set_; }

 private:
  bool firmwareTake(uint32_t resources) override;
  void firmwareGive(uint32_t resources) override;
  void written(uint32_t value);

  bool set_ = false;
  bool asked_ = false;
  bool firmware_ = false;
};

}  // namespace sim
