#include "sim/models/nic_registers.h"

#include <memory>

#include "sim/models/hex_text.h"

namespace sim {

void NicRegisters::define(uint32_t offset, RegisterTraits traits) {
  Register& r = registers_[offset];
  r.traits = traits;
  r.value = traits.reset;
}

NicRegisters::Register* NicRegisters::find(uint32_t offset, const char* what) {
  auto it = registers_.find(offset);
  if (it != registers_.end()) return &it->second;
  machine_.violation(std::string("register file: ") + what + " of undefined register " + hexText(offset));
  return nullptr;
}

uint32_t NicRegisters::value(uint32_t offset) const {
  auto it = registers_.find(offset);
  return it != registers_.end() ? it->second.value : 0;
}

void NicRegisters::set(uint32_t offset, uint32_t value) {
  auto it = registers_.find(offset);
  if (it != registers_.end()) it->second.value = value;
}

void NicRegisters::onRead(uint32_t offset, ReadHook hook) { registers_[offset].readHooks.push_back(std::move(hook)); }

void NicRegisters::onWrite(uint32_t offset, WriteHook hook) {
  registers_[offset].writeHooks.push_back(std::move(hook));
}

void NicRegisters::onCommand(uint32_t offset, WriteHook hook) {
  registers_[offset].commandHooks.push_back(std::move(hook));
}

void NicRegisters::complete(Register& r) {
  r.running = false;
  r.value = (r.value & ~r.traits.command) | r.traits.done;
}

void NicRegisters::finishCommand(uint32_t offset) {
  auto it = registers_.find(offset);
  if (it != registers_.end() && it->second.running) complete(it->second);
}

uint32_t NicRegisters::read32(uint32_t offset) {
  Register* r = find(offset, "read");
  if (r == nullptr) return 0;
  ++r->reads;
  uint32_t value = r->value;
  for (const ReadHook& hook : r->readHooks) value = hook(value);
  // A running command is seen running by its first reads.
  if (r->running && r->traits.doneAfterReads != RegisterTraits::kNever) {
    if (r->pendingReads > 0) {
      --r->pendingReads;
    } else {
      complete(*r);
      value = r->value;
      for (const ReadHook& hook : r->readHooks) value = hook(value);
    }
  }
  return value;
}

void NicRegisters::write32(uint32_t offset, uint32_t value) {
  Register* r = find(offset, "write");
  if (r == nullptr) return;
  ++r->writes;
  const RegisterTraits& traits = r->traits;
  const uint32_t writable = ~(traits.readOnly | traits.writeOneToClear | traits.done);
  uint32_t next = (r->value & ~writable) | (value & writable);
  next &= ~(value & traits.writeOneToClear);
  r->value = next;
  const uint32_t started = value & traits.command;
  if (started != 0) {
    r->value &= ~traits.done;
    r->running = true;
    r->pendingReads = traits.doneAfterReads;
    for (const WriteHook& hook : r->commandHooks) hook(value);
    if (traits.doneAfterReads == 0) complete(*r);
  }
  for (const WriteHook& hook : r->writeHooks) hook(r->value);
}

uint64_t NicRegisters::read(uint64_t offset, unsigned size) {
  machine_.count("nic.reads");
  if (size != 4 || offset % 4 != 0) {
    machine_.violation("register file: " + std::to_string(size) + "-byte read at " + hexText(offset));
    return 0;
  }
  return read32(static_cast<uint32_t>(offset));
}

void NicRegisters::write(uint64_t offset, unsigned size, uint64_t value) {
  machine_.count("nic.writes");
  if (size != 4 || offset % 4 != 0) {
    machine_.violation("register file: " + std::to_string(size) + "-byte write at " + hexText(offset));
    return;
  }
  write32(static_cast<uint32_t>(offset), static_cast<uint32_t>(value));
}

uint64_t NicRegisters::reads(uint32_t offset) const {
  auto it = registers_.find(offset);
  return it != registers_.end() ? it->second.reads : 0;
}

uint64_t NicRegisters::writes(uint32_t offset) const {
  auto it = registers_.find(offset);
  return it != registers_.end() ? it->second.writes : 0;
}

NicRegisters& addNicRegisters(Machine& machine, uint64_t base, uint64_t size) {
  auto registers = std::make_shared<NicRegisters>(machine);
  machine.memory().addDevice(base, size, registers);
  return *registers;
}

}  // namespace sim
