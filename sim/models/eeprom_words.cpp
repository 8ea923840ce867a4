#include "sim/models/eeprom_words.h"

namespace sim {

EepromWords::EepromWords(Machine&, NicRegisters& registers, EepromLayout layout, uint32_t size)
    : words(size, 0xFFFF), registers_(registers), layout_(layout) {
  RegisterTraits traits;
  traits.command = kEepromStart;
  traits.done = kEepromDone;
  traits.doneAfterReads = layout_.doneAfterReads;
  registers_.define(layout_.command, traits);
  registers_.define(layout_.data, {0, 0xFFFF0000});
  registers_.onCommand(layout_.command, [this](uint32_t value) { command(value); });
}

void EepromWords::command(uint32_t value) {
  const uint32_t index = (value >> kEepromAddressShift) % words.size();
  if ((value & kEepromWrite) != 0) {
    if (!writeProtected) words[index] = static_cast<uint16_t>(registers_.value(layout_.data));
    ++writesDone;
  } else {
    registers_.set(layout_.data, words[index]);
    ++readsDone;
  }
}

}  // namespace sim
