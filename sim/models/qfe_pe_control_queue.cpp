/*
 * Plays the device side of the protocol engine's control queue. Writing the host context's address
 * creates the queue, or destroys it when the address is 0; the doorbell then makes takeNext read
 * the WQEs in ring order, run the handler of each opcode and complete it. Completions go to the
 * done-count register until a CCQ exists, and to the CCQ from then on. Delayed work runs on the
 * virtual clock and carries the generation it was started in, so that work of an earlier queue is
 * dropped.
 */
#include "sim/models/qfe_pe_control_queue.h"

#include <algorithm>

#include "sim/models/hex_text.h"

namespace sim {

namespace {

constexpr uint32_t kWqeBytes = 64;
constexpr uint32_t kContextBytes = 64;
constexpr uint32_t kDoneCountMask = 0x7FF;
constexpr uint32_t kDoneCountError = 0x80000000;
constexpr uint32_t kAreaRegisters = 1024;
constexpr uint64_t kObjectAlignment = 4096;
// Host-context qword 0: data-centre TCP, the encoded SQ size, the version.
constexpr uint64_t kContextWord0Fields = 0x1 | 0xF00 | 0xFF000000;

constexpr uint8_t kCreateCq = 0x03;
constexpr uint8_t kDestroyCq = 0x05;
constexpr uint8_t kCreateCeq = 0x16;
constexpr uint8_t kDestroyCeq = 0x18;
constexpr uint8_t kCreateAeq = 0x19;
constexpr uint8_t kDestroyAeq = 0x1B;
constexpr uint8_t kQueryFpm = 0x20;
constexpr uint8_t kCommitFpm = 0x21;
constexpr uint8_t kAllocateLocalMacIp = 0x14;
constexpr uint32_t kLocalMacIpEntries = 64;

constexpr bool bit(uint64_t v, unsigned at) { return (v >> at & 1) != 0; }

}  // namespace

PeControlQueue::PeControlQueue(Machine& machine, NicRegisters& registers, PeOptions o)
    : options(o), machine_(machine), registers_(registers) {
  const RegisterTraits hardware{0, 0xFFFFFFFF};
  const uint32_t tail = reg(0x8000, 0x0000);
  const uint32_t low = reg(0x8180, 0x0C00);
  registers_.define(tail);
  // The handler ignores its argument: ring() and takeNext() read the index back from the register.
  registers_.onWrite(tail, [this](uint32_t) { ring(); });
  registers_.define(reg(0x8080, 0x0400), hardware);
  registers_.define(reg(0x8100, 0x0800), hardware);
  registers_.define(low);
  registers_.define(reg(0x8200, 0x1000));
  // Writing the low half starts the creation or destruction, so the host must have written the
  // high half before it.
  registers_.onWrite(low, [this](uint32_t) { contextWritten(); });
  registers_.define(kPeCqpErrorCodes, hardware);
  registers_.set(kPeCqpErrorCodes, o.errorCodes);

  // The write hooks keep pointers to this object's logs, so the object must stay where it is for
  // as long as the registers are used.
  auto recorded = [this](uint32_t offset, std::vector<uint32_t>* log) {
    registers_.define(offset);
    registers_.onWrite(offset, [log](uint32_t value) { log->push_back(value); });
  };
  recorded(reg(0x131080, 0x130400), &arms);
  recorded(reg(0x131100, 0x130800), &acknowledgements);
  recorded(reg(0x131180, 0x130C00), &aeqAllocations);
  // The QP and CQ doorbells: 32-bit registers, as the doorbell page is.
  recorded(doorbell(kPeCqDoorbell, kPeVfCqDoorbell), &cqDoorbells);
  registers_.defineIfNew(doorbell(kPeQpDoorbell, kPeVfQpDoorbell));
  registers_.defineArray(kPeDoorbellArea, kAreaRegisters);
  // The push page takes WQEs through the copy services, a byte at a time.
  RegisterTraits narrow;
  narrow.narrow = true;
  registers_.defineArray(kPePushPage, kAreaRegisters, narrow);
  registers_.defineIfNew(kPeStatus, hardware);
  registers_.set(kPeStatus, o.engineEnabled ? 1 : 0);
  registers_.defineArray(kPeVsiEnables, kPeVsis);
  registers_.defineArray(kPeVsiSwitchControl, kPeVsis);
  defaultHandlers();
}

// An opcode without a handler gives an empty one, which the caller has to test before calling.
PeHandler PeControlQueue::handler(uint8_t opcode) const {
  const auto it = handlers_.find(opcode);
  return it != handlers_.end() ? it->second : PeHandler{};
}

size_t PeControlQueue::count(uint8_t opcode) const {
  return static_cast<size_t>(
      std::count_if(received.begin(), received.end(), [&](const PeCommand& c) { return c.opcode == opcode; }));
}

// Searches from the newest command back. The pointer leads into received and should not be kept
// once more commands are taken.
const PeCommand* PeControlQueue::last(uint8_t opcode) const {
  for (auto it = received.rbegin(); it != received.rend(); ++it)
    if (it->opcode == opcode) return &*it;
  return nullptr;
}

// The count fills bits 0-10 and the error flag is bit 31: a count of 3 after a failure reads
// 0x80000003.
uint32_t PeControlQueue::doneCount() const { return doneCount_ | (doneError_ ? kDoneCountError : 0); }

void PeControlQueue::setDoneCountError(bool error) {
  doneError_ = error;
  registers_.set(reg(0x8080, 0x0400), doneCount());
}

// q counts qwords, so q 2 is put together from the registers at 16 (low half) and 20 (high half).
uint64_t PeControlQueue::pushPageQword(uint32_t q) const {
  return uint64_t{registers_.value(kPePushPage + 8 * q + 4)} << 32 | registers_.value(kPePushPage + 8 * q);
}

bool PeControlQueue::inDma(uint64_t address, uint64_t length) const {
  return machine_.memory().ram(address, length) != nullptr;
}

// For the fixed types the configured sizeLog2 has no effect on the layout; for the others a
// sizeLog2 of 7 means 128 bytes.
uint64_t PeControlQueue::objectSize(uint32_t i) const {
  // The sizes the hardware fixes for the port bit vector, the free lists
  // and the PBLEs.
  switch (i) {
    case 5:
      return 8192;
    case 8:
    case 10:
      return 4;
    case 14:
      return 8;
    default:
      return uint64_t{1} << options.fpm.objects[i].sizeLog2;
  }
}

void PeControlQueue::contextWritten() {
  const uint64_t address = uint64_t{registers_.value(reg(0x8200, 0x1000))} << 32 | registers_.value(reg(0x8180, 0x0C00));
  const uint32_t status = reg(0x8100, 0x0800);
  // Every write of the low half starts a new generation, even one refused below, which cancels
  // status changes and completions still waiting on the clock.
  ++generation_;
  const uint64_t generation = generation_;
  // Destruction takes the CCQ, the CEQs and the AEQ along at once; only the status register
  // follows after destroyTime.
  if (address == 0) {
    exists_ = false;
    ccq.reset();
    ceqs.clear();
    aeq.reset();
    if (!options.destroySilent)
      machine_.clock().after(options.destroyTime, [this, status, generation]() {
        // If the host has written a new context in the meantime, this must not clear the status of
        // the new queue.
        if (generation == generation_) registers_.set(status, 0);
      });
    return;
  }
  if (!inDma(address, kContextBytes)) {
    machine_.violation("protocol engine: CQP host context outside DMA memory at " + hexText(address));
    return;
  }
  machine_.memory().readBytes(address, hostContext.data(), kContextBytes);
  // Qwords 1 to 3 may hold anything here, of which 1 is the send queue's base and 3 a value handed
  // back in CCQ entries. A stray bit is reported but does not stop the creation.
  if ((hostContext[0] & ~kContextWord0Fields) != 0 ||
      std::any_of(hostContext.begin() + 4, hostContext.end(), [](uint64_t q) { return q != 0; }))
    machine_.violation("protocol engine: CQP host context with reserved bits set");
  const uint32_t code = static_cast<uint32_t>(hostContext[0] >> 8 & 0xF);
  if (code < 1 || code > 10) {
    machine_.violation("protocol engine: CQP send-queue size code " + std::to_string(code));
    return;
  }
  // Code 1 gives 4 WQEs, code 10 gives 2048.
  sqSize_ = 1u << (code + 1);
  sqBase_ = hostContext[1];
  if (!inDma(sqBase_, uint64_t{sqSize_} * kWqeBytes)) {
    machine_.violation("protocol engine: CQP send queue outside DMA memory at " + hexText(sqBase_));
    return;
  }
  exists_ = true;
  sqTail_ = 0;
  // The first lap expects valid bit 1, so a zeroed ring holds no valid WQE.
  sqPolarity_ = true;
  stuck_ = false;
  pending_ = false;
  if (!options.createSilent)
    machine_.clock().after(options.createTime, [this, status, generation]() {
      if (generation == generation_) registers_.set(status, 1);
    });
}

void PeControlQueue::ring() {
  const uint32_t head = registers_.value(reg(0x8000, 0x0000));
  if (!exists_) {
    machine_.violation("protocol engine: CQP doorbell before the control QP exists");
    return;
  }
  // An index beyond the ring has to be refused here: the tail wraps at sqSize_ and would never
  // meet it, so takeNext would not find its end.
  if (head >= sqSize_) {
    machine_.violation("protocol engine: CQP doorbell " + std::to_string(head) + " beyond a ring of " +
                       std::to_string(sqSize_));
    return;
  }
  takeNext();
}

// Takes WQEs until the tail meets the doorbell, a delayed command is pending or the queue is
// stuck. A doorbell rung while a command is pending adds nothing at once; the command's callback
// calls back in here and picks up the new index.
void PeControlQueue::takeNext() {
  while (exists_ && !stuck_ && !pending_ && sqTail_ != registers_.value(reg(0x8000, 0x0000))) {
    // A creation the host gave up on leaves it free to release the queue:
    // what lies there now is no longer the control QP's.
    if (!machine_.memory().inDmaBlock(sqBase_, uint64_t{sqSize_} * kWqeBytes)) {
      machine_.violation("protocol engine: CQP doorbell on a send queue at " + hexText(sqBase_) +
                         " the host has freed");
      exists_ = false;
      return;
    }
    PeCommand command;
    command.index = sqTail_;
    machine_.memory().readBytes(sqBase_ + uint64_t{sqTail_} * kWqeBytes, command.qwords.data(), kWqeBytes);
    const uint64_t header = command.qwords[3];
    // The valid bit must match the current lap, which tells a new WQE from one left over from the
    // lap before.
    if (bit(header, 63) != sqPolarity_) {
      machine_.violation("protocol engine: CQP WQE " + std::to_string(sqTail_) + " rung without valid bit " +
                         std::to_string(sqPolarity_ ? 1 : 0));
      // Nothing clears this but a new host context, so later doorbells are ignored.
      stuck_ = true;
      return;
    }
    command.opcode = static_cast<uint8_t>(header >> 32 & 0x3F);
    received.push_back(command);
    sqTail_ = (sqTail_ + 1) % sqSize_;
    // With 4 WQEs, indexes 0 to 3 are taken with valid bit 1, the next four with 0, and so on.
    if (sqTail_ == 0) sqPolarity_ = !sqPolarity_;
    const auto behaviour = behaviours_.find(command.opcode);
    // A silent command is recorded in received, but its handler does not run, it gets no
    // completion and the queue stops behind it.
    if (behaviour != behaviours_.end() && behaviour->second.silent) {
      stuck_ = true;
      return;
    }
    // A handler sees the answer a test put on the opcode: a refused
    // command changes nothing in the engine.
    PeCompletion completion;
    const bool answered = behaviour != behaviours_.end() && behaviour->second.completion;
    if (answered) completion = *behaviour->second.completion;
    const auto handler = handlers_.find(command.opcode);
    if (handler != handlers_.end()) handler->second(command, completion);
    // Set again after the handler, so that nothing the handler wrote replaces the answer the test
    // chose.
    if (answered) completion = *behaviour->second.completion;
    const uint64_t delay = behaviour != behaviours_.end() ? behaviour->second.delay : 0;
    // Without a delay the loop goes on, so one doorbell can finish several commands before it
    // returns.
    if (delay == 0) {
      complete(command, completion);
      continue;
    }
    pending_ = true;
    // The command and its completion are copied, as the loop's own are gone by then. pending_ has
    // to be cleared before takeNext is called, or its loop would not start.
    machine_.clock().after(delay, [this, command, completion, generation = generation_]() {
      if (generation != generation_) return;
      pending_ = false;
      complete(command, completion);
      takeNext();
    });
  }
}

// Runs after the handler, so with the default handlers the command that creates the CCQ is already
// answered in it, and the one that destroys it through the done count.
void PeControlQueue::complete(const PeCommand& command, PeCompletion c) {
  if (ccq) {
    // The minor code starts at bit 0, the major at 16, the WQE index at 32, and bit 55 marks an
    // error: index 2, major 1, minor 3 gives 0x0000000200010003.
    const uint64_t q3 = c.minor | uint64_t{c.major} << 16 | uint64_t{command.index} << 32 |
                        (c.error ? uint64_t{1} << 55 : 0);
    ccq->place({0, hostContext[3], c.retval, q3});
    return;
  }
  // The count wraps from 2047 to 0. The error flag, once set, stays through later successes until
  // setDoneCountError clears it.
  doneCount_ = (doneCount_ + 1) & kDoneCountMask;
  if (c.error) doneError_ = true;
  registers_.set(reg(0x8080, 0x0400), doneCount());
}

void PeControlQueue::placeCcqEntry(const std::vector<uint64_t>& qwords, std::optional<bool> valid) {
  if (!ccq) {
    machine_.violation("protocol engine: a CCQ entry placed with no CCQ");
    return;
  }
  ccq->place(qwords, valid);
}

void PeControlQueue::placeCeqEntry(uint32_t ceq, uint64_t context, std::optional<bool> valid) {
  const auto it = ceqs.find(ceq);
  if (it == ceqs.end()) {
    machine_.violation("protocol engine: an entry placed on CEQ " + std::to_string(ceq) + ", which does not exist");
    return;
  }
  it->second.place({context}, valid);
}

void PeControlQueue::placeAeqEntry(uint64_t q0, uint64_t q1, std::optional<bool> valid) {
  if (!aeq) {
    machine_.violation("protocol engine: an AEQ entry placed with no AEQ");
    return;
  }
  aeq->place({q0, q1}, valid);
}

// Each creation handler leaves the engine as it was when the completion it is given already
// carries an error.
void PeControlQueue::defaultHandlers() {
  on(kCreateCq, [this](const PeCommand& c, PeCompletion& done) {
    if (ccq || done.error) return;  // an ordinary CQ: only completed
    const uint64_t header = c.qwords[3];
    if (bit(header, 47)) {
      machine_.violation("protocol engine: a virtually mapped CCQ is not modelled");
      return;
    }
    const uint64_t shadow = c.qwords[5];
    if (!inDma(shadow, 40)) machine_.violation("protocol engine: CCQ shadow area outside DMA memory");
    // The entry count is the low half of qword 0, and header bit 61 chooses entries of 64 bytes
    // over 32.
    ccq.emplace(machine_, c.qwords[4], static_cast<uint32_t>(c.qwords[0]), bit(header, 61) ? 64 : 32, 3);
    ccqContext = c.qwords[1];
    ccqShadowArea = shadow;
  });
  on(kDestroyCq, [this](const PeCommand& c, PeCompletion&) {
    // The context is compared so that destroying an ordinary CQ leaves the CCQ in place.
    if (ccq && c.qwords[1] == ccqContext) ccq.reset();
  });
  on(kCreateCeq, [this](const PeCommand& c, PeCompletion& done) {
    if (done.error || bit(c.qwords[3], 47)) return;  // virtually mapped: taken, not modelled
    const auto id = static_cast<uint32_t>(c.qwords[3]);
    // emplace keeps an entry that already exists, so the old ring goes first and a CEQ created
    // anew starts with a fresh one.
    ceqs.erase(id);
    ceqs.emplace(id, PeEventRing(machine_, c.qwords[4], static_cast<uint32_t>(c.qwords[2]), 8, 0));
  });
  on(kDestroyCeq, [this](const PeCommand& c, PeCompletion&) { ceqs.erase(static_cast<uint32_t>(c.qwords[3])); });
  on(kCreateAeq, [this](const PeCommand& c, PeCompletion& done) {
    if (done.error || bit(c.qwords[3], 47)) return;
    aeq.emplace(machine_, c.qwords[4], static_cast<uint32_t>(c.qwords[2]), 16, 1);
  });
  on(kDestroyAeq, [this](const PeCommand&, PeCompletion&) { aeq.reset(); });
  // The local MAC/IP table hands out its entries in turn, the index being
  // the completion's return value; a full table answers an error.
  on(kAllocateLocalMacIp, [this](const PeCommand&, PeCompletion& completion) {
    if (localMacIpEntries_ >= kLocalMacIpEntries) {
      completion.error = true;
      return;
    }
    // The first allocation answers 0 and the 64th answers 63; the one after that is an error.
    completion.retval = localMacIpEntries_++;
  });
  on(kQueryFpm, [this](const PeCommand& c, PeCompletion&) {
    const uint64_t buffer = c.qwords[4];
    if (!inDma(buffer, 128)) {
      machine_.violation("protocol engine: FPM query buffer outside DMA memory at " + hexText(buffer));
      return;
    }
    const PeFpmValues& f = options.fpm;
    std::array<uint64_t, 16> out{};
    // First SD in the low half, SD count in the high half, 14 bits each.
    out[0] = (f.firstSd & 0x3FFF) | uint64_t{f.sdCount & 0x3FFF} << 32;
    for (uint32_t q = 1; q < 15; ++q) {
      // Type 5 is not reported: qwords 1 to 5 describe types 0 to 4, and qwords 6 to 14 the types
      // of the same number.
      const PeFpmObject& o = f.objects[q <= 5 ? q - 1 : q];
      out[q] = o.maxCount | uint64_t{o.sizeLog2 & 0x3F} << 32;
    }
    out[15] = f.maxCeqs;
    machine_.memory().writeBytes(buffer, out.data(), sizeof out);
  });
  on(kCommitFpm, [this](const PeCommand& c, PeCompletion&) {
    const uint64_t buffer = c.qwords[4];
    if (!inDma(buffer, 120)) {
      machine_.violation("protocol engine: FPM commit buffer outside DMA memory at " + hexText(buffer));
      return;
    }
    // Unlike in the query, qword i belongs to type i here, and qword 5 has to be 0. The answer is
    // written over the same buffer.
    std::array<uint64_t, 15> in{};
    machine_.memory().readBytes(buffer, in.data(), sizeof in);
    if (in[5] != 0) machine_.violation("protocol engine: FPM commit with qword 5 not 0");
    uint64_t running = 0;
    for (uint32_t i = 0; i < 15; ++i) {
      const auto count = static_cast<uint32_t>(in[i]);
      if (i != 5 && count > options.fpm.objects[i].maxCount)
        machine_.violation("protocol engine: FPM commit of " + std::to_string(count) + " objects of type " +
                           std::to_string(i) + " beyond the " + std::to_string(options.fpm.objects[i].maxCount) +
                           " reported");
      committed_[i] = count;
      // Each type starts where the one before it ended, unless the options give fixed bases.
      uint64_t base = running;
      if (options.fpm.bases) base = (*options.fpm.bases)[i];
      // Type 5 has no count in the command but still takes up one object of 8192 bytes.
      const uint64_t objects = i == 5 ? 1 : count;
      // Rounds the end up to the next 4096 bytes: 10 objects of 128 bytes from base 0 end at 1280,
      // so the next type starts at 4096.
      running = (base + objects * objectSize(i) + kObjectAlignment - 1) / kObjectAlignment * kObjectAlignment;
      // The count stays in the low half and the base goes to the high half in units of 512 bytes,
      // so base 4096 is returned as 8.
      in[i] = count | (base / 512) << 32;
    }
    machine_.memory().writeBytes(buffer, in.data(), sizeof in);
  });
}

}  // namespace sim
