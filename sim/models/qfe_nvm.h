// The 40-gigabit controller's shadow RAM as its registers show it: the size
// code (0xB6100 bits 5-7, beside the autoload-done bits 0 and 25), the
// programmed bit of the flash access register (0xB6108 bit 6; clear for a
// blank NVM), word reads and writes through SRCTL and its data register,
// and the global timer (0x881BC) that NVM ownership is measured on, which
// counts one tick per 2 us of virtual time and can be made to stand still
// or to start just short of its wrap.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/machine.h"
#include "sim/models/eeprom_words.h"
#include "sim/models/nic_registers.h"

namespace sim {

inline constexpr uint32_t kNvmGens = 0xB6100;
inline constexpr uint32_t kNvmFlashAccess = 0xB6108;
inline constexpr uint32_t kNvmSrctl = 0xB6110;
inline constexpr uint32_t kNvmSrdata = 0xB6114;
inline constexpr uint32_t kGlobalTimer = 0x881BC;
inline constexpr uint32_t kNvmProgrammed = 1u << 6;

struct NvmOptions {
  unsigned sizeCode = 1;  // 512 << code words
  bool programmed = true;
  bool autoloaded = true;
  bool timerStuck = false;
  uint32_t timerStart = 0;  // the timer's value at virtual time 0
  bool srctlStuck = false;  // SRCTL never shows a command done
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

 private:
  Machine& machine_;
  EepromWords srctl_;
  uint32_t timerStart_;
  bool timerStuck_;
};

}  // namespace sim
