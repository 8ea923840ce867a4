// The 40-gigabit controller's shadow RAM as its registers and firmware show
// it: the size code (0xB6100 bits 5-7, beside the autoload-done bits 0 and
// 25), the programmed bit of the flash access register (0xB6108 bit 6;
// clear for a blank NVM), word reads and writes through SRCTL and its data
// register, the global timer (0x881BC) that NVM ownership is measured on,
// which counts one tick per 2 us of virtual time and can be made to stand
// still or to start just short of its wrap, and the firmware's NVM read,
// erase and update commands (0x0701-0x0703).
//
// The commands carry a module pointer: 0 is the shadow RAM, by byte offset
// and length; any other is handed to the flash modules behind it. Update
// and erase need the NVM resource held for writing, read for reading; an
// update answers with an event of its own parameters once it is done (an
// erase with an erase event), unless a test keeps them back. A word kept
// read-only refuses an update that touches it with EPERM.
//
// SRCTL takes direct writes (bit 29) only from a blank NVM; a command with
// bits beyond start, write and the word address, or an address beyond the
// shadow RAM, is a violation, as is an NVM command without the ownership.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "sim/machine.h"
#include "sim/models/eeprom_words.h"
#include "sim/models/nic_registers.h"
#include "sim/models/qfe_admin_queue.h"

namespace sim {

inline constexpr uint32_t kNvmGens = 0xB6100;
inline constexpr uint32_t kNvmFlashAccess = 0xB6108;
inline constexpr uint32_t kNvmSrctl = 0xB6110;
inline constexpr uint32_t kNvmSrdata = 0xB6114;
inline constexpr uint32_t kGlobalTimer = 0x881BC;
inline constexpr uint32_t kNvmProgrammed = 1u << 6;

inline constexpr uint16_t kAqNvmRead = 0x0701;
inline constexpr uint16_t kAqNvmErase = 0x0702;
inline constexpr uint16_t kAqNvmUpdate = 0x0703;
inline constexpr uint16_t kAqRcEperm = 1;
inline constexpr uint16_t kAqRcEacces = 10;
inline constexpr uint32_t kNvmPage = 4096;

struct NvmOptions {
  unsigned sizeCode = 1;  // 512 << code words
  bool programmed = true;
  bool autoloaded = true;
  bool timerStuck = false;
  uint32_t timerStart = 0;  // the timer's value at virtual time 0
  bool srctlStuck = false;  // SRCTL never shows a command done
};

// The flash behind the module pointers other than 0; false refuses the
// command (EINVAL).
class NvmModules {
 public:
  virtual ~NvmModules() = default;
  virtual bool readModule(uint8_t pointer, uint32_t offset, std::span<uint8_t> out) = 0;
  virtual bool writeModule(uint8_t pointer, uint32_t offset, std::span<const uint8_t> data) = 0;
  virtual bool eraseModule(uint8_t pointer, uint32_t offset, uint32_t pages) = 0;
};

class NvmShadowRam : public Model {
 public:
  NvmShadowRam(Machine& machine, NicRegisters& registers, NvmOptions options = {});

  std::vector<uint16_t>& words() { return srctl_.words; }
  EepromWords& srctl() { return srctl_; }
  // The timer as the product reads it now; stopTimer makes it stand still
  // from now on.
  uint32_t timer() const;
  void stopTimer();

  // The NVM commands of the firmware, answered from here and `modules`.
  void serve(AdminQueueFirmware& firmware, NvmModules* modules = nullptr);
  void setModules(NvmModules* modules) { modules_ = modules; }

  std::set<uint32_t> readOnlyWords;
  bool updateEvents = true;  // an update's completion event
  bool eraseEvents = true;   // an erase's event
  uint16_t eraseEventRetval = 0;
  uint64_t updateNs = kMillisecond;  // from the command to its event
  uint64_t erasePageNs = kMillisecond;
  unsigned directWrites = 0;  // words written through SRCTL

 private:
  void checkCommand(uint32_t value);
  void nvmCommand(const AqCommand& command, AqReply& reply, uint16_t opcode);
  bool owned(const AqCommand& command, uint16_t access);
  void completeLater(const AqCommand& command, uint64_t ns, uint16_t retval);

  Machine& machine_;
  EepromWords srctl_;
  uint32_t timerStart_;
  bool timerStuck_;
  bool programmed_;
  AdminQueueFirmware* firmware_ = nullptr;
  NvmModules* modules_ = nullptr;
};

}  // namespace sim
