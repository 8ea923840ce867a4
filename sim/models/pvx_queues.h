// The queue-pair controller's queue firmware, per port: the control QP
// (its context handed through indexed registers 0x0/0x4 + 8 x port, its
// WQEs taken at the control QP's doorbell), the control CQ, the event
// queue, and the NIC CQ and NIC QP, which loops every send WQE into the
// next posted receive WQE. Completions go where the product's rings are,
// each with an event-queue entry carrying its CQ's cookie >> 1; the CQ
// doorbell gives the firmware room for them.
//
// It checks the layouts it reads (first words, contexts, the cookie >> 1
// beside each cookie, the queue ids) and reports what the product gets
// wrong: a WQE without a control QP, a doorbell for a queue it does not
// know, a receive WQE without a buffer, more receive WQEs than the ring.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/models/nic_registers.h"
#include "sim/models/pvx_controller.h"

namespace sim {

enum class PvxWqeFault {
  kError,          // the completion carries an error code
  kSilent,         // no completion at all
  kForeignCookie,  // the event-queue entry names another CQ
};

class PvxQueueFirmware : public Model {
 public:
  PvxQueueFirmware(Machine& machine, PvxController& controller);

  void attach(NicRegisters& window, uint8_t port);

  // The next control WQE with `opcode` fails so.
  void fail(uint32_t opcode, PvxWqeFault fault) { faults_[opcode] = fault; }
  // Whether the ready bits (control QP 8, control CQ 9, event queue 11)
  // come, readyNs after their object was made.
  bool cqpReady = true;
  bool controlCqReady = true;
  bool ceqReady = true;
  uint64_t readyNs = 5 * kMillisecond;

  // What was made and torn down, in order: "cqp 0", "create cq 0",
  // "create ceq 0", "create cq 16", "create qp 16", "destroy qp 16",
  // "destroy cq 16", "destroy cq 0", "destroy ceq 0".
  std::vector<std::string> log;
  // Frames the NIC QPs sent, and those no receive WQE took.
  std::vector<std::vector<uint8_t>> sent;
  unsigned dropped = 0;
  // Completions that found no room in their CQ.
  unsigned overflows = 0;

 private:
  struct Cq {
    bool live = false;
    uint32_t id = 0;
    uint64_t ring = 0;
    uint32_t entries = 0;
    uint32_t entrySize = 0;
    uint64_t cookie = 0;
    uint32_t producer = 0;
    uint32_t credits = 0;
  };
  struct Port {
    uint8_t number = 0;
    uint32_t nicId = 0;
    bool cqpHighGiven = false;  // the context's high dword since the last context
    bool cqpLive = false;
    uint64_t cqpRing = 0;
    uint32_t cqpConsumer = 0;
    Cq control;
    Cq nic;
    bool ceqLive = false;
    uint64_t ceqRing = 0;
    uint32_t ceqProducer = 0;
    bool qpLive = false;
    uint64_t sq = 0;
    uint64_t rq = 0;
    uint32_t sqConsumer = 0;
    uint32_t rqConsumer = 0;
    uint32_t rqPosted = 0;
  };

  void contextGiven(Port& port);
  void doorbell(Port& port, uint32_t value);
  void cqDoorbell(Port& port, uint32_t value);
  void controlWqe(Port& port);
  void complete(Port& port, uint32_t opcode, uint64_t cookie, uint32_t qpId);
  void postEvent(Port& port, uint64_t value);
  void nicCompletion(Port& port, uint32_t word, uint32_t index);
  void send(Port& port);
  void showReady(Port& port, uint32_t bit, bool comes);
  void count(uint32_t reg, uint64_t add, bool wide);
  uint32_t read32(uint64_t physical);
  uint64_t read64(uint64_t physical);

  Machine& machine_;
  PvxController& controller_;
  std::map<uint8_t, Port> ports_;
  std::map<uint32_t, PvxWqeFault> faults_;
};

}  // namespace sim
