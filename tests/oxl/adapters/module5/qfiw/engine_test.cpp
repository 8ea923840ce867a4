// The module's RDMA engine driver on an adapter opened through the device
// layer: bring-up for a VSI with a failure injected at each step, the test
// connection looped back by the simulated engine, and the teardown the
// release path runs, which leaves no DMA block, mapping or registry entry.
#include <array>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "oxl/adapters/module5/qfiw/qfe_iwarp.h"
#include "oxl/os/oxl_debug.h"
#include "sim/models/qfe_pe_queue_pairs.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

constexpr OXL_STATUS kInitializationFailed = OxlCodeValue(OXL_CODE_INITIALIZATION_FAILED);
constexpr OXL_STATUS kDisableFailed = OxlCodeValue(OXL_CODE_DISABLE_QUEUE_FAILED);
constexpr OXL_STATUS kNoQueue = OxlCodeValue(OXL_CODE_ENABLE_QUEUE_FAILED);
constexpr OXL_STATUS kMismatch = OxlCodeValue(OXL_CODE_PROTECTION_DOMAIN_MISMATCH);
// The opcode of the quad hash command, used to look it up among the commands the simulated engine
// received.
constexpr UINT8 kQuadHash = 0x25;

UINT8 kMac[6] = {0x02, 0x00, 0x00, 0x0A, 0x0B, 0x0C};

// Each test starts with an open adapter and a simulated engine but no bring-up, and runs the
// engine's steps itself. A test that releases the adapter sets `handle` to null, because dev() and
// the other accessors go through it and must not be used after that.
class QfeEngine : public QfeModeTest {
 public:
  void SetUp() override {
    // The start comes before the wider debug mask is set, because startLogged sets a mask of its
    // own and would replace it.
    ASSERT_EQ(startLogged(GetParam()), 0u);
    // The engine calls' failures too.
    OxlEnableDebugPrint(kQfeMessages | 0x2000000);
    handle = openPf0(0);
    ASSERT_NE(handle, nullptr);
    attach();
  }
  // The control queue model is built first, since the queue pair model takes a reference to it.
  // Both are handed to the machine, and the fixture keeps plain pointers, so the recorded commands
  // can still be read after the adapter has been released.
  void attach(sim::PeOptions options = {}) {
    pe = &machine.own(std::make_shared<sim::PeControlQueue>(machine, registers(), options));
    qps = &machine.own(std::make_shared<sim::PeQueuePairs>(machine, registers(), *pe));
  }
  qfiw_dev& dev() { return qfe(handle).PeShared; }
  sim::NicRegisters& regs() { return registers(); }
  // Every record pointer the engine keeps is clear.
  bool engineGone() {
    const qfiw_dev& d = dev();
    return d.cqp == nullptr && d.ccq == nullptr && d.ceq[0] == nullptr && d.aeq == nullptr &&
           d.hmc_info == nullptr && d.pble_info == nullptr && d.fpm_qry_buf == nullptr &&
           d.fpm_commit_buf == nullptr && d.dev_uk.registry.cqs == nullptr && d.dev_uk.registry.qps == nullptr;
  }
  // Every number is different, so a field that ends up in the wrong place of a command or context
  // shows in the checks: ports 0x1234 and 0x4321, ARP entry 3, domain 5, queue pair 7, completion
  // queue 9.
  OXL_PE_INIT_IWARP_RESOURCES_INFO connection() {
    OXL_PE_INIT_IWARP_RESOURCES_INFO init{};
    init.SourceMacAddress = kMac;
    init.ArpTableIndex = 3;
    init.SourceIpv4Address = 0xC0A80001;
    init.DestinationIpv4Address = 0xC0A80002;
    init.SourcePort = 0x1234;
    init.DestinationPort = 0x4321;
    init.ProtectionDomainId = 5;
    init.QueuePairId = 7;
    init.CompletionQueueId = 9;
    return init;
  }

  OXL_ADAPTER_HANDLE handle = nullptr;
  sim::PeControlQueue* pe = nullptr;
  sim::PeQueuePairs* qps = nullptr;
};

TEST_P(QfeEngine, ComesUpForTheLastVsiAndGoesDownWithTheRelease) {
  pe->options.fpm.objects[1].sizeLog2 = 5;  // the engine's CQ objects are 64 bytes whatever the FPM says
  // VSI numbers run from 0 to 383. The first one past the end must be refused before anything is
  // built, so the engine's records stay clear and no command goes out.
  ASSERT_EQ(_OxlQfeInitializeProtocolEngine(handle, 384, TRUE), OXL_BAD_PARAMETER);
  EXPECT_TRUE(engineGone());
  EXPECT_TRUE(pe->received.empty());

  ASSERT_EQ(_OxlQfeInitializeProtocolEngine(handle, 383, TRUE), OXL_SUCCESS);
  EXPECT_TRUE(logged("Protocol Engine initialization completed successfully"));
  // The per-VSI registers are four bytes apart, so the last VSI's entry is at 0x20D800 + 0x5FC =
  // 0x20DDFC.
  EXPECT_EQ(registers().value(0x20D800 + 4 * 383), 0x2Eu);
  EXPECT_EQ(registers().value(0x209800 + 4 * 383), 0x100000u);
  EXPECT_NE(dev().ccq, nullptr);
  EXPECT_NE(dev().ceq[0], nullptr);
  EXPECT_NE(dev().aeq, nullptr);
  EXPECT_EQ(dev().hmc_info->sd_table.sd_cnt, 8u);
  // The objects asked of the FPM: 512 of each type but the port bit vector
  // (one, not committed), the transmit FIFOs and the PBLEs.
  std::array<UINT64, 15> commit{};
  // The counts are read from the host memory the engine was pointed to: qword 4 of the last 0x21
  // command holds the buffer's address, with one 64-bit entry for each of the 15 object types.
  machine.memory().readBytes(pe->last(0x21)->qwords[4], commit.data(), sizeof commit);
  for (UINT32 type = 0; type < 15; ++type) {
    const UINT32 count = type == 5 ? 0 : type == 7 ? 50560 : type == 14 ? 0x80000 : 512;
    EXPECT_EQ(static_cast<UINT32>(commit[type]), count) << type;
  }
  // Type 5 is the one that is counted but not committed: the record holds 1 while the buffer above
  // holds 0.
  EXPECT_EQ(dev().hmc_info->hmc_obj[5].cnt, 1u);
  // The FPM offered 2^5 = 32 bytes for this type, and the record must still say 64.
  EXPECT_EQ(dev().hmc_info->hmc_obj[1].size, 64u);
  ASSERT_TRUE(pe->ccq.has_value());
  EXPECT_EQ(pe->ccq->stride(), 64u);  // entries kept apart in memory
  EXPECT_EQ(pe->ceqs.size(), 1u);
  EXPECT_TRUE(pe->aeq.has_value());

  ASSERT_EQ(release(handle), 0u);
  handle = nullptr;
  EXPECT_TRUE(logged("Entering _OxlQfeDestroyPeControlQueuePair"));
  // The queues go in turn before the control QP: AEQ, CEQ 0, then the CCQ.
  ASSERT_GE(pe->received.size(), 3u);
  // Only the last three commands are looked at, because the bring-up's commands come earlier in
  // the same list. The simulated engine outlives the adapter, so the list is still valid here.
  const auto last = pe->received.end() - 3;
  EXPECT_EQ(last[0].opcode, 0x1B);
  EXPECT_EQ(last[1].opcode, 0x18);
  EXPECT_EQ(last[2].opcode, 0x05);
  EXPECT_EQ(last[2].qwords[1], pe->ccqContext);
  EXPECT_FALSE(pe->exists());
  EXPECT_FALSE(pe->ccq.has_value());
  EXPECT_FALSE(pe->aeq.has_value());
  EXPECT_TRUE(machine.violations().empty());
}

TEST_P(QfeEngine, ReleaseTearsDownAnEngineWithAControlQpButNoCompletionQueue) {
  // The steps are called one by one and stop before the completion queue, which gives a half-built
  // engine: device, control QP and HMC only. The teardown has to cope without a CCQ to wait on and
  // still succeed.
  ASSERT_EQ(_OxlQfeInitializeProtocolEngineSharedCodeDevice(handle, TRUE), OXL_SUCCESS);
  ASSERT_EQ(_OxlQfeInitializePeControlQueuePair(handle), OXL_SUCCESS);
  ASSERT_EQ(_OxlQfeAllocateHmcForProtocolEngine(handle), OXL_SUCCESS);
  ASSERT_EQ(dev().ccq, nullptr);
  ASSERT_TRUE(pe->exists());
  // The log is emptied so that the missing failure line is a statement about the teardown alone.
  clearLog();
  EXPECT_EQ(_OxlQfeDestroyPeControlQueuePair(handle), OXL_SUCCESS);
  EXPECT_FALSE(logged("Failed to deinitialize PE"));
  EXPECT_FALSE(pe->exists());
  EXPECT_TRUE(engineGone());
  // The fixture's tear-down finds no DMA block, mapping or allocation left.
}

TEST_P(QfeEngine, AFailureAtEachStepStopsTheBringUpAndTheReleaseFreesWhatItBuilt) {
  // `inject` prepares the simulated engine or a register so that one step fails, and `line` is the
  // message that step must leave in the log.
  struct Case {
    const char* name;
    const char* line;
    std::function<void(QfeEngine&)> inject;
  };
  // The cases follow the order of the bring-up: enable checks, control QP, HMC, CCQ, CEQ, AEQ. A
  // later case therefore has more to free at release. The two enable registers share one message.
  const Case cases[] = {
      {"engine disabled", "Failed to initialize PE: Protocol Engine is disabled",
       [](QfeEngine& t) { t.regs().set(0xB81A0, 0); }},
      {"doorbell not enabled", "Failed to initialize PE: Protocol Engine is disabled",
       [](QfeEngine& t) { t.regs().set(0xBE484, 0); }},
      {"control QP never shows", "Failed to initialize PE: Failed to initialize CQP",
       [](QfeEngine& t) { t.pe->options.createSilent = true; }},
      {"FPM query fails", "Failed to initialize PE: Failed to setup HMC for Protocol Engine",
       [](QfeEngine& t) { t.pe->behave(0x20, {sim::PeCompletion{0, true}}); }},
      {"CCQ create fails", "Failed to initialize PE: Failed to initialize CCQ/CQ0",
       [](QfeEngine& t) { t.pe->behave(0x03, {sim::PeCompletion{0, true}}); }},
      {"CEQ create fails", "Failed to initialize PE: Failed to initialize CCEQ/CEQ0",
       [](QfeEngine& t) { t.pe->behave(0x16, {sim::PeCompletion{0, true}}); }},
      {"AEQ create fails", "Failed to initialize PE: Failed to initialize AEQ",
       [](QfeEngine& t) { t.pe->behave(0x19, {sim::PeCompletion{0, true}}); }},
  };
  // The adapter opened by SetUp is released first, so the DMA block count taken next is that of a
  // machine with no adapter open. Each case has to come back to this number.
  ASSERT_EQ(release(handle), 0u);
  const size_t blocks = machine.memory().dmaBlocks();
  // One case zeroes this register, so its value is kept to be put back after each round.
  const UINT32 barControl = registers().value(0xBE484);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handle = openPf0(0);
    ASSERT_NE(handle, nullptr);
    // The fault goes in after the open, so the open itself runs undisturbed and the failure
    // belongs to the engine's bring-up.
    c.inject(*this);
    clearLog();
    EXPECT_NE(_OxlQfeInitializeProtocolEngine(handle, 0, TRUE), OXL_SUCCESS);
    EXPECT_TRUE(logged(c.line));
    EXPECT_FALSE(logged("Protocol Engine initialization completed successfully"));
    ASSERT_EQ(release(handle), 0u);
    handle = nullptr;
    EXPECT_EQ(machine.memory().dmaBlocks(), blocks);
    // All faults are undone after every case, whichever was injected: the two registers, the
    // options and the answers to the four opcodes. A fault left over would make the next case fail
    // at the wrong step.
    registers().set(0xB81A0, 1);
    registers().set(0xBE484, barControl);
    pe->options = {};
    pe->setDoneCountError(false);
    for (UINT8 op : {0x03, 0x16, 0x19, 0x20}) pe->behave(op, {});
  }
  // A VF's engine never reads as enabled.
  handle = openPf0(0);
  EXPECT_EQ(_OxlQfeInitializeProtocolEngine(handle, 0, FALSE), kInitializationFailed);
}

// A queue whose creation failed: the host frees its memory, and the engine
// must neither keep it nor go on reading or writing there.
TEST_P(QfeEngine, AQueueWhoseCreationFailedIsNotTouchedInTheMemoryTheHostFreed) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"control QP never shows",
       [this] {
         pe->options.createSilent = true;
         ASSERT_EQ(_OxlQfeInitializeProtocolEngine(handle, 0, TRUE), kInitializationFailed);
         // The freed send queue now holds someone else's bytes that look like a WQE.
         const UINT64 header = UINT64{1} << 63 | UINT64{0x24} << 32;
         // The address of the send queue comes from the host context the engine was given. The
         // header goes into the fourth qword, 24 bytes in, with bit 63 set and opcode 0x24 from
         // bit 32 up, so a careless engine would take it for a command.
         machine.memory().writeBytes(pe->hostContext[1] + 24, &header, sizeof header);
         // Ringing the doorbell makes the engine look at its queue. It must take no command, and
         // the machine must record exactly one access to freed memory.
         qfe_wr32(&hw(handle), 0x8000, 1);
         EXPECT_TRUE(pe->received.empty());
         ASSERT_EQ(machine.violations().size(), 1u);
         EXPECT_NE(machine.violations()[0].find("the host has freed"), std::string::npos);
         // The violation was provoked on purpose, so the records are dropped; the loop below
         // expects none after each case.
         machine.forgetRecords();
       }},
      {"CCQ create fails",
       [this] {
         pe->behave(0x03, {sim::PeCompletion{0, true}});
         ASSERT_EQ(_OxlQfeInitializeProtocolEngine(handle, 0, TRUE), kInitializationFailed);
         EXPECT_FALSE(pe->ccq.has_value());
         EXPECT_EQ(dev().dev_uk.registry.cqs, nullptr);
         std::array<UINT8, 256> before{}, after{};
         // The create command still names the memory of the failed queue. Its first 256 bytes are
         // compared around a further command, whose completion would land there if the engine had
         // kept the queue.
         const UINT64 ring = pe->last(0x03)->qwords[4];
         machine.memory().readBytes(ring, before.data(), before.size());
         EXPECT_EQ(_OxlQfeManagePeArpTable(handle, kMac, 1), kInitializationFailed);
         machine.memory().readBytes(ring, after.data(), after.size());
         EXPECT_EQ(after, before);
       }},
      {"QP create fails",
       [this] {
         ASSERT_EQ(_OxlQfeInitializeProtocolEngine(handle, 0, TRUE), OXL_SUCCESS);
         // Opcode 0x00 creates the QP. The bring-up before it has succeeded, so the failure falls
         // in the middle of building the connection, and the call to free the resources must cope
         // with a partly filled record.
         pe->behave(0x00, {sim::PeCompletion{0, true}});
         OXL_PE_INIT_IWARP_RESOURCES_INFO init = connection();
         OXL_PE_IWARP_RESOURCES_INFO res{};
         EXPECT_EQ(_OxlQfeInitializeIwarpResources(handle, &init, &res), kInitializationFailed);
         EXPECT_TRUE(logged("Failed to initialize Queue Pair"));
         // Another QP's doorbell walks no freed queue.
         EXPECT_TRUE(qps->qps.empty());
         EXPECT_EQ(_OxlQfeFreeIwarpResources(handle, &res), OXL_SUCCESS);
       }},
  };
  ASSERT_EQ(release(handle), 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handle = openPf0(0);
    ASSERT_NE(handle, nullptr);
    c.run();
    ASSERT_EQ(release(handle), 0u);
    handle = nullptr;
    EXPECT_TRUE(machine.violations().empty());
    pe->options = {};
    pe->setDoneCountError(false);
    for (UINT8 op : {0x00, 0x03}) pe->behave(op, {});
  }
}

TEST_P(QfeEngine, TheCacheKeepsToTheEnginesEightSdsWhateverTheHardwareCounts) {
  // The simulated hardware offers 16 SDs, twice what the engine's table holds. With 2^8 bytes
  // each, the 50560 objects of type 7 alone take 12,943,360 bytes.
  pe->options.fpm.sdCount = 16;
  pe->options.fpm.objects[7].sizeLog2 = 8;  // the objects reach past 16 MB
  ASSERT_EQ(_OxlQfeInitializeProtocolEngine(handle, 2, TRUE), OXL_SUCCESS);
  // The count must be cut to the table's 8 entries; walks that trusted the hardware's 16 would run
  // past its end.
  EXPECT_EQ(dev().hmc_info->sd_table.sd_cnt, 8u);
  // The teardown's walks stay within the 8 entries.
  ASSERT_EQ(release(handle), 0u);
  handle = nullptr;
}

TEST_P(QfeEngine, CarriesOneLoopedBackTestConnection) {
  // Bits hi:lo of a qword of the last command of an opcode.
  struct Field {
    UINT8 opcode;
    UINT32 qword;
    unsigned hi, lo;
    UINT64 value;
  };
  auto check = [&](std::initializer_list<Field> fields) {
    for (const Field& f : fields) {
      const sim::PeCommand* c = pe->last(f.opcode);
      ASSERT_NE(c, nullptr) << int{f.opcode};
      // A field of all 64 bits gets its mask directly, because shifting a 64-bit value by 64 is
      // undefined in C++. For bits 43:42 the other branch gives (1 << 2) - 1 = 3.
      const UINT64 mask = f.hi - f.lo == 63 ? ~UINT64{0} : (UINT64{1} << (f.hi - f.lo + 1)) - 1;
      EXPECT_EQ(c->qwords[f.qword] >> f.lo & mask, f.value)
          << "opcode " << int{f.opcode} << " qword " << f.qword << " bits " << f.hi << ":" << f.lo;
    }
  };
  // The MAC address as one number, its first byte highest: 02 00 00 0A 0B 0C becomes
  // 0x0200000A0B0C.
  constexpr UINT64 kMacQword = 0x0200000A0B0C;
  ASSERT_EQ(_OxlQfeInitializeProtocolEngine(handle, 1, TRUE), OXL_SUCCESS);
  OXL_PE_INIT_IWARP_RESOURCES_INFO init = connection();
  OXL_PE_IWARP_RESOURCES_INFO res{};
  ASSERT_EQ(_OxlQfeInitializeIwarpResources(handle, &init, &res), OXL_SUCCESS);
  // A permanent ARP entry, the IPv4 table entry, the port and the CQ.
  check({{0x0F, 1, 63, 0, 0xFFFFFFFF}, {0x0F, 2, 63, 0, kMacQword}, {0x0F, 3, 15, 0, 3}, {0x0F, 3, 43, 42, 3},
         {0x0E, 2, 63, 0, 0xC0A80001}, {0x0E, 4, 63, 0, kMacQword}, {0x0E, 3, 43, 42, 1},
         {0x23, 2, 63, 0, 0x1234}, {0x23, 3, 62, 62, 1}, {0x03, 0, 63, 0, 32}, {0x03, 3, 46, 46, 1}});
  EXPECT_EQ(res.IpTableIndex, 0u);  // the engine's first entry
  EXPECT_EQ(res.DestinationPort, 0x4321);
  EXPECT_EQ(std::memcmp(res.SourceMacAddress, kMac, 6), 0);
  ASSERT_EQ(qps->qps.count(7), 1u);
  // The engine is given the address of the queue pair inside `res` as its context, and completions
  // later point into the same record. `res` must therefore stay where it is until the resources
  // are freed.
  EXPECT_EQ(qps->qps[7].context, reinterpret_cast<uintptr_t>(&res.QueuePair));
  // The QP's host context names the connection: ports, peer address, ARP
  // entry, PD and CQ.
  std::array<UINT64, 25> ctx{};
  machine.memory().readBytes(pe->last(0x00)->qwords[2], ctx.data(), sizeof ctx);
  // The destination port is in the upper 16 bits and the source port in the lower ones: 0x4321 and
  // 0x1234 give 0x43211234.
  EXPECT_EQ(ctx[3] >> 32, 0x43211234u);
  EXPECT_EQ(ctx[4], 0xC0A80002u);
  EXPECT_EQ(ctx[6] >> 48 & 0xFFF, 3u);
  EXPECT_EQ(ctx[7] >> 48 & 0x7FFF, 5u);
  // Completion queue 9 appears in both halves of the qword, and the loop below polls receive and
  // send completions from that one queue.
  EXPECT_EQ(ctx[17], UINT64{9} << 32 | 9);
  const sim::PeCommand* hash = pe->last(kQuadHash);
  ASSERT_NE(hash, nullptr);
  // The ports sit the other way round from the host context: destination in bits 15:0, source in
  // bits 31:16, and the queue pair number from bit 32, together 0x712344321.
  EXPECT_EQ(hash->qwords[1], 0x4321u | 0x1234u << 16 | UINT64{7} << 32);
  EXPECT_EQ(hash->qwords[5], UINT64{0xC0A80002} << 32);
  EXPECT_EQ(hash->qwords[7], UINT64{0xC0A80001} << 32);

  OXL_PE_MEMORY_REGION_WITH_STAG sendRegion{}, receiveRegion{};
  // Both regions belong to domain 5. The checks that follow see only the second one, tag 0x11,
  // because they look at the last command of each opcode; the tag is expected shifted left by 8
  // bits.
  ASSERT_EQ(_OxlQfeRegisterPeSteeringTag(handle, &res.ProtectionDomain, 0x10, 256, 0xF, &sendRegion), OXL_SUCCESS);
  ASSERT_EQ(_OxlQfeRegisterPeSteeringTag(handle, &res.ProtectionDomain, 0x11, 256, 0xF, &receiveRegion),
            OXL_SUCCESS);
  // The tag allocated for remote access and the region registered by its
  // address, both for the PF.
  check({{0x09, 1, 63, 0, 256 | UINT64{5} << 48}, {0x09, 2, 63, 0, 0x11 << 8}, {0x09, 3, 53, 53, 1},
         {0x09, 3, 61, 61, 1}, {0x0A, 1, 63, 0, 256 | UINT64{5} << 48},
         {0x0A, 4, 63, 0, receiveRegion.PhysicalAddress}, {0x0A, 3, 53, 48, 0x2F}, {0x0A, 3, 61, 61, 1}});
  std::array<UINT8, 256> payload{};
  // Multiplying by 3 and adding 1 gives each of the 256 bytes a different value (1, 4, 7, ...), so
  // data that arrives shifted or in part cannot pass for the original.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<UINT8>(i * 3 + 1);
  machine.memory().writeBytes(sendRegion.PhysicalAddress, payload.data(), payload.size());

  // More rounds than the 32 send WQEs a WR-id array of 32 entries could name.
  for (UINT64 round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // The receive is posted before the send, so a buffer is waiting when the looped-back message
    // arrives. Both completions are then fetched, the receive's first, which keeps the rings from
    // filling up over the 40 rounds.
    ASSERT_EQ(_OxlQfePostWorkRequestToIwarpReceiveQueue(&receiveRegion, &res, 0x200 + round), OXL_SUCCESS);
    ASSERT_EQ(_OxlQfePostWorkRequestToIwarpSendQueue(&sendRegion, &res, 0x100 + round), OXL_SUCCESS);
    qfiw_cq_poll_info send{}, receive{};
    ASSERT_EQ(_OxlQfeGetWorkQueueCompletion(&res, &receive), OXL_SUCCESS);
    ASSERT_EQ(_OxlQfeGetWorkQueueCompletion(&res, &send), OXL_SUCCESS);
    // Receives are numbered from 0x200 and sends from 0x100, so a completion that returns the
    // other queue's id, or that of an earlier round, is noticed.
    EXPECT_EQ(receive.wr_id, 0x200 + round);
    EXPECT_EQ(receive.op_type, QFIWQP_OP_RECEIVE);
    EXPECT_EQ(receive.bytes_xfered, 256u);
    EXPECT_EQ(send.wr_id, 0x100 + round);
    EXPECT_EQ(send.op_type, QFIWQP_OP_SEND);
    EXPECT_EQ(send.qp_handle, &res.QueuePair.qp_uk);
  }
  std::array<UINT8, 256> received{};
  machine.memory().readBytes(receiveRegion.PhysicalAddress, received.data(), received.size());
  EXPECT_EQ(received, payload);
  EXPECT_EQ(qps->looped, 40u);

  // A region of another PD is refused before anything is posted.
  qfiw_pd other{};
  ASSERT_EQ(_OxlQfeCreateProtectionDomain(handle, 6, &other), OXL_SUCCESS);
  OXL_PE_MEMORY_REGION_WITH_STAG foreign{};
  ASSERT_EQ(_OxlQfeRegisterPeSteeringTag(handle, &other, 0x12, 64, 0xF, &foreign), OXL_SUCCESS);
  EXPECT_EQ(_OxlQfePostWorkRequestToIwarpSendQueue(&foreign, &res, 1), kMismatch);
  EXPECT_EQ(_OxlQfePostWorkRequestToIwarpReceiveQueue(&foreign, &res, 1), kMismatch);

  // The regions are freed while the connection and its protection domain still exist. A cleared
  // address marks each record as freed.
  for (auto* region : {&sendRegion, &receiveRegion, &foreign}) {
    EXPECT_EQ(_OxlQfeFreePeSteeringTag(handle, region), OXL_SUCCESS);
    EXPECT_EQ(region->VirtualAddress, 0u);
  }
  ASSERT_EQ(_OxlQfeFreeIwarpResources(handle, &res), OXL_SUCCESS);
  EXPECT_EQ(res.QueuePair.qp_uk.sq_base, nullptr);
  EXPECT_EQ(res.CompletionQueue.cq_uk.cq_base, nullptr);
  EXPECT_EQ(res.SourceIpv4Address, 0u);
  // The teardown is checked on both sides: the driver's registry of queue pairs is empty, and the
  // simulated engine has no queue pair or completion queue left.
  EXPECT_EQ(dev().dev_uk.registry.qps, nullptr);
  EXPECT_TRUE(qps->qps.empty());
  EXPECT_TRUE(qps->cqs.empty());
  // The hash command was sent twice, once to add the connection and once to remove it.
  EXPECT_EQ(pe->count(kQuadHash), 2u);
  check({{kQuadHash, 3, 62, 61, 0}});  // the second deletes
  ASSERT_EQ(release(handle), 0u);
  handle = nullptr;
  EXPECT_TRUE(machine.violations().empty());
}

TEST_P(QfeEngine, TestConnectionFailuresAreReported) {
  ASSERT_EQ(_OxlQfeInitializeProtocolEngine(handle, 1, TRUE), OXL_SUCCESS);
  OXL_PE_INIT_IWARP_RESOURCES_INFO init = connection();
  OXL_PE_IWARP_RESOURCES_INFO res{};
  ASSERT_EQ(_OxlQfeInitializeIwarpResources(handle, &init, &res), OXL_SUCCESS);
  OXL_PE_MEMORY_REGION_WITH_STAG region{};
  ASSERT_EQ(_OxlQfeRegisterPeSteeringTag(handle, &res.ProtectionDomain, 0x10, 64, 0xF, &region), OXL_SUCCESS);

  // A receive ring of 32 holds 31: the refused one is reported.
  for (UINT64 n = 0; n < 31; ++n)
    ASSERT_EQ(_OxlQfePostWorkRequestToIwarpReceiveQueue(&region, &res, n), OXL_SUCCESS);
  // One entry of the ring always stays free, so the receives 0 to 30 fit and number 31 is the
  // first to be refused.
  EXPECT_EQ(_OxlQfePostWorkRequestToIwarpReceiveQueue(&region, &res, 31), kInitializationFailed);
  EXPECT_TRUE(logged("iw_post_receive returned error"));

  // The engine refusing the tag's release is reported; the region goes all the same.
  pe->behave(0x0D, {sim::PeCompletion{0, true}});
  EXPECT_EQ(_OxlQfeFreePeSteeringTag(handle, &region), kInitializationFailed);
  EXPECT_EQ(region.VirtualAddress, 0u);
  // The normal answer is put back before the connection is freed below, which must succeed.
  pe->behave(0x0D, {});

  // Entry type 5 is forced in through a cast and must be refused as a bad parameter, as must the
  // IP table delete that is given index 64.
  EXPECT_EQ(_OxlQfeManageQuadHashTable(handle, static_cast<qfiw_quad_entry_type>(5), 7, 0, 1, 2, 3, 4, TRUE),
            OXL_BAD_PARAMETER);
  UINT8 index = 64;
  EXPECT_EQ(_OxlQfeManagePeIpTable(handle, nullptr, 0, 0, 0, OXL_PE_IP_TABLE_DELETE_ENTRY, &index),
            OXL_BAD_PARAMETER);
  ASSERT_EQ(_OxlQfeFreeIwarpResources(handle, &res), OXL_SUCCESS);
}

// No bring-up runs here, so there is no control QP. Calls that would send a command report the
// missing queue, three others reject the request as a bad parameter, and in neither case may a
// command reach the engine.
TEST_P(QfeEngine, CommandsNeedTheControlQp) {
  OXL_PE_IWARP_RESOURCES_INFO res{};
  UINT8 index = 0;
  EXPECT_EQ(_OxlQfeManagePeArpTable(handle, kMac, 1), kNoQueue);
  EXPECT_EQ(_OxlQfeAllocatePeIpTableEntry(handle, &index), kNoQueue);
  EXPECT_EQ(_OxlQfeCreateProtectionDomain(handle, 1, &res.ProtectionDomain), kNoQueue);
  EXPECT_EQ(_OxlQfeDestroyPeAsynchronousEventQueue(handle), kNoQueue);
  EXPECT_EQ(_OxlQfeFreeHmcForProtocolEngine(handle), OXL_BAD_PARAMETER);
  EXPECT_EQ(_OxlQfeInitializePeControlCompletionEventQueue(handle, 0), OXL_BAD_PARAMETER);
  EXPECT_EQ(_OxlQfeInitializePeAsynchronousEventQueue(handle, 0x80000), OXL_BAD_PARAMETER);
  EXPECT_TRUE(pe->received.empty());
  (void)kDisableFailed;
}

// Every test above runs once in each of the two modes that have the helper driver.
INSTANTIATE_TEST_SUITE_P(Modes, QfeEngine, QFE_DRIVER_MODES);

}  // namespace
}  // namespace oxltest
