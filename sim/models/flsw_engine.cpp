#include "sim/models/flsw_engine.h"

#include <algorithm>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kAddressMask = 0x00FFFFFF;
constexpr uint32_t kAccepted = 1u << 28;
constexpr uint32_t kBusy = 1u << 29;
constexpr uint32_t kDone = 1u << 30;
constexpr uint32_t kFlag = 1u << 31;
constexpr uint32_t kSector = 0x1000;
constexpr uint32_t kCountMask = 0xFFF;

}  // namespace

FlswEngine::FlswEngine(Machine& machine, NicRegisters& registers, FlswLayout layout, FlswOptions options)
    : contents(options.size, 0xFF), machine_(machine), registers_(registers), layout_(layout), options_(options) {
  registers_.define(layout_.control);
  registers_.define(layout_.data);
  registers_.define(layout_.count, {0, ~kCountMask});
  registers_.onRead(layout_.control, [this](uint32_t stored) { return controlValue(stored); });
  registers_.onWrite(layout_.control, [this](uint32_t value) { command(value); });
  registers_.onRead(layout_.data, [this](uint32_t stored) { return readData(stored); });
  registers_.onWrite(layout_.data, [this](uint32_t value) { writeData(value); });
}

bool FlswEngine::owned() const {
  return (registers_.value(layout_.ownershipRegister) & layout_.ownershipBit) != 0;
}

void FlswEngine::work(int reads) {
  state_ = State::Working;
  pending_ = options_.stuck ? -1 : reads;
}

uint32_t FlswEngine::controlValue(uint32_t stored) {
  if (state_ == State::Working && pending_ >= 0) {
    if (pending_ > 0) {
      --pending_;
    } else {
      state_ = transfer_ == Transfer::None ? State::Idle : State::Ready;
    }
  }
  uint32_t value = stored & 0x0FFFFFFF;
  if (accepted_) value |= kAccepted;
  if (state_ == State::Working) {
    value |= kBusy;
  } else {
    value |= kDone;
    if (options_.flag) value |= kFlag;
  }
  return value;
}

void FlswEngine::refuse(uint32_t value) {
  accepted_ = false;
  log.push_back("refused " + hexText(value & ~kAddressMask) + " " + hexText(value & kAddressMask));
}

void FlswEngine::command(uint32_t value) {
  const uint32_t opcode = value >> 24 & 0xF;
  const uint32_t address = value & kAddressMask;
  const uint32_t count = registers_.value(layout_.count) & kCountMask;
  if (state_ == State::Working || options_.refuseAll) return refuse(value);
  if (transfer_ != Transfer::None) {
    machine_.violation("flsw engine: command over an open transfer");
    transfer_ = Transfer::None;
  }
  if ((opcode == 1 || opcode == 2) && !owned()) {
    machine_.violation("flsw engine: " + std::string(opcode == 1 ? "write" : "erase") + " without flash ownership");
    return refuse(value);
  }
  if (opcode == 2) {
    if (address >= contents.size()) return refuse(value);
    const uint32_t start = address / kSector * kSector;
    std::fill_n(contents.begin() + start, std::min<size_t>(kSector, contents.size() - start), 0xFF);
    log.push_back("erase " + hexText(start));
    accepted_ = true;
    return work(options_.eraseReads);
  }
  if (opcode > 1 || count == 0 || static_cast<uint64_t>(address) + count > contents.size()) return refuse(value);
  accepted_ = true;
  cursor_ = address;
  remaining_ = count;
  log.push_back(std::string(opcode == 0 ? "read " : "write ") + hexText(address) + " " + std::to_string(count));
  transfer_ = opcode == 0 ? Transfer::Read : Transfer::Write;
  if (transfer_ == Transfer::Read) loadDword();
  work(options_.stepReads);
}

void FlswEngine::loadDword() {
  dword_ = 0;
  for (uint32_t i = 0; i < 4 && i < remaining_; ++i) dword_ |= static_cast<uint32_t>(contents[cursor_ + i]) << (8 * i);
}

uint32_t FlswEngine::readData(uint32_t stored) {
  if (transfer_ != Transfer::Read || state_ != State::Ready) {
    machine_.violation("flsw engine: data read outside a finished read step");
    return stored;
  }
  const uint32_t value = dword_;
  const uint32_t moved = std::min<uint32_t>(4, remaining_);
  cursor_ += moved;
  remaining_ -= moved;
  if (remaining_ == 0) {
    transfer_ = Transfer::None;
    state_ = State::Idle;
  } else {
    loadDword();
    work(options_.stepReads);
  }
  return value;
}

void FlswEngine::writeData(uint32_t value) {
  if (transfer_ != Transfer::Write || state_ != State::Ready) {
    machine_.violation("flsw engine: data write outside a finished write step");
    return;
  }
  const uint32_t moved = std::min<uint32_t>(4, remaining_);
  for (uint32_t i = 0; i < moved; ++i) contents[cursor_ + i] &= static_cast<uint8_t>(value >> (8 * i));
  cursor_ += moved;
  remaining_ -= moved;
  if (remaining_ == 0) transfer_ = Transfer::None;
  work(options_.stepReads);
}

}  // namespace sim
