// The admin-queue transport against the simulated firmware: the queue
// start and its version check, capability discovery's retry, completion
// polling and its time-out on virtual time, return codes, the reclaim of
// send slots and the taking of events (bounded by what the firmware says,
// the slot holds and the caller has room for), and slots 8 to 12.
#include <algorithm>
#include <cstring>
#include <vector>

#include "oxl/adapters/module5/qfe_adminq.h"
#include "oxl/adapters/module5/qfe_common.h"
#include "oxl/adapters/module5/qfe_device_ids.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_bytes.h"
#include "tests/oxl/adapters/module0/allocation_faults.h"
#include "tests/oxl/adapters/module5/qfe_test.h"

namespace oxltest {
namespace {

constexpr UINT32 kTools = QFE_INIT_SHADOW_RAM;
constexpr UINT16 kDebugWrite = 0xFF04;

class QfeAdminQueue : public QfeTest {
 protected:
  // PF 0 opened on the tools queue, its commands of the open forgotten.
  OXL_ADAPTER_HANDLE openTools() {
    OXL_ADAPTER_HANDLE h = openPf0(kTools);
    firmware().received.clear();
    clearLog();
    return h;
  }
  qfe_status_code debugWrite(OXL_ADAPTER_HANDLE h, qfe_asq_cmd_details* details = nullptr) {
    return qfe_aq_debug_write_register(&hw(h), 0x10, 0x1122334455667788ull, details);
  }
  std::vector<UINT8> slotBytes(UINT8* descriptor, UINT32 size, UINT8* buffer, UINT32 bufferSize) {
    std::vector<UINT8> all(descriptor, descriptor + size);
    all.insert(all.end(), buffer, buffer + bufferSize);
    return all;
  }
};

TEST_F(QfeAdminQueue, AFirmwareOfAnotherApiLeavesBothRingsDown) {
  firmware().apiMinor = 1;
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(kTools);
  ASSERT_NE(h, nullptr);  // the open goes on without a queue
  EXPECT_FALSE(qfe(h).IsAqEnabled);
  EXPECT_FALSE(qfe(h).IsFwEnabled);
  EXPECT_TRUE(logged("ERROR: Failed to initialize Admin Queue"));
  EXPECT_EQ(hw(h).aq.asq.count, 0u);
  EXPECT_EQ(hw(h).aq.arq.count, 0u);
  EXPECT_EQ(registers().value(sim::kAqToolsRegisters.asqLen), 0u);
  EXPECT_EQ(registers().value(sim::kAqToolsRegisters.arqLen), 0u);
  // Their memory went back at once (the release would not free it: the tear-down sees it).
  EXPECT_EQ(hw(h).aq.asq_mem.va, nullptr);
  EXPECT_EQ(hw(h).aq.arq_mem.va, nullptr);
  // Nothing is tried again.
  EXPECT_EQ(OxlInitializeAdminQ(h, 32), kAqInitFailed);
  EXPECT_EQ(qfe_init_adminq(&hw(h)), QFE_ERR_FIRMWARE_API_VERSION);
}

TEST_F(QfeAdminQueue, CapabilityDiscoveryRetriesWithTheLengthTheFirmwareNeeds) {
  std::vector<sim::AdminQueueFirmware::Capability> many(60, {0x7F, 1});
  many.push_back({66, 40, 0, 0});
  many.push_back({65, 40, 0, 0});
  firmware().functionCapabilities = many;
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openPf0(QFE_INIT_FULL);
  ASSERT_NE(h, nullptr);
  std::vector<UINT16> lengths;
  for (const sim::AqCommand& c : firmware().received)
    if (c.desc.opcode == 0x000A || c.desc.opcode == 0x000B) lengths.push_back(c.desc.datalen);
  // 1536 is too short for 62 elements; the retry and the device list use 1984.
  EXPECT_EQ(lengths, (std::vector<UINT16>{1536, 1984, 1984}));
  EXPECT_EQ(hw(h).func_caps.num_tx_qp, 40u);
  EXPECT_EQ(qfe(h).NumberOfTxQueues, 40u);
  EXPECT_FALSE(logged("Capability discovery failed"));
}

TEST_F(QfeAdminQueue, ReturnCodesFailOnlyInTheirLowByte) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openTools();
  struct Case {
    UINT16 retval;
    qfe_status_code status;
    qfe_admin_queue_err last;
  };
  const Case cases[] = {{0x0100, QFE_SUCCESS, QFE_AQ_RC_OK}, {0x0005, QFE_ERR_ADMIN_QUEUE_ERROR, QFE_AQ_RC_EIO},
                        {0x010C, QFE_ERR_ADMIN_QUEUE_ERROR, QFE_AQ_RC_EBUSY}};
  for (const Case& c : cases) {
    firmware().behave(kDebugWrite, {c.retval, {}, 0, false, {}});
    EXPECT_EQ(debugWrite(h), c.status) << c.retval;
    EXPECT_EQ(hw(h).aq.asq_last_status, c.last);
  }
  EXPECT_TRUE(logged("AQTX: Command completed with error 0x10C."));
}

// Completion is polled every 10 us, or every 1000 us on the slow devices,
// for 60 s of virtual time at most.
TEST_F(QfeAdminQueue, CompletionIsPolledInTheDevicesSteps) {
  sim::QfeOptions slowOptions = sim::qfeFunctionOptions(QFE_SLOW_POLL_DEVICE_IDS[0], 0x13, 0);
  sim::QfeFunction slow = sim::addQfeFunction(machine, slowOptions);
  ASSERT_EQ(startLogged(), 0u);
  struct Case {
    const sim::QfeFunction* function;
    UINT64 polls;  // while an answer takes 5 ms
  };
  const Case cases[] = {{&platform.pf0, 500}, {&slow, 5}};
  for (const Case& c : cases) {
    OXL_ADAPTER_HANDLE h = open(c.function->adapter, kTools);
    ASSERT_NE(h, nullptr);
    c.function->firmware->behave(kDebugWrite, {{}, {}, 5 * sim::kMillisecond, false, {}});
    const UINT64 before = c.function->adapter.registers->reads(sim::kAqToolsRegisters.asqHead);
    EXPECT_EQ(debugWrite(h), QFE_SUCCESS);
    const UINT64 reads = c.function->adapter.registers->reads(sim::kAqToolsRegisters.asqHead) - before;
    EXPECT_GE(reads, c.polls);
    EXPECT_LE(reads, c.polls + 4);
    release(h);
  }
}

TEST_F(QfeAdminQueue, ASendTheFirmwareNeverAnswersGivesUpAfterAMinute) {
  sim::QfeFunction slow = sim::addQfeFunction(machine, sim::qfeFunctionOptions(QFE_SLOW_POLL_DEVICE_IDS[0], 0x13, 0));
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = open(slow.adapter, kTools);
  ASSERT_NE(h, nullptr);
  slow.firmware->behave(kDebugWrite, {{}, {}, 0, true, {}});
  clearLog();
  const UINT64 start = machine.clock().now();
  EXPECT_EQ(debugWrite(h), QFE_ERR_ADMIN_QUEUE_TIMEOUT);
  EXPECT_GE(machine.clock().now() - start, 60 * sim::kSecond);
  EXPECT_LT(machine.clock().now() - start, 61 * sim::kSecond);
  EXPECT_TRUE(logged("AQTX: Writeback timeout."));
  UINT8 descriptor[32] = {};
  OxlPutLe16(descriptor + 2, kDebugWrite);
  EXPECT_EQ(OxlSendAdminQCmd(h, descriptor, sizeof descriptor, nullptr, 0, FALSE), kAqTimeout);
}

TEST_F(QfeAdminQueue, RefusedSendsTouchNothing) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openTools();
  qfe_hw& q = hw(h);
  const UINT16 used = q.aq.asq.next_to_use;
  std::vector<UINT8> big(4097);
  qfe_aq_desc desc;
  qfe_fill_default_direct_cmd_desc(&desc, kDebugWrite);
  EXPECT_EQ(qfe_asq_send_command(&q, &desc, big.data(), 4097, nullptr), QFE_ERR_INVALID_SIZE);
  qfe_asq_cmd_details postponed{};
  postponed.postpone = true;
  EXPECT_EQ(qfe_asq_send_command(&q, &desc, nullptr, 0, &postponed), QFE_ERR_PARAM);
  EXPECT_EQ(q.aq.asq.next_to_use, used);
  EXPECT_TRUE(logged("AQTX: Invalid buffer size: 4097."));
  // Through slot 10 a size beyond 16 bits is refused, not cut to what fits.
  UINT8 descriptor[32] = {};
  EXPECT_EQ(OxlSendAdminQCmd(h, descriptor, 31, nullptr, 0, FALSE), 1u);
  EXPECT_EQ(OxlSendAdminQCmd(h, descriptor, sizeof descriptor, big.data(), 0x10000, FALSE), kAqFailed);
  EXPECT_TRUE(firmware().received.empty());
  qfe_shutdown_adminq(&q);
  EXPECT_EQ(qfe_asq_send_command(&q, &desc, nullptr, 0, nullptr), QFE_ERR_QUEUE_EMPTY);
  qfe(h).IsAqEnabled = false;
}

TEST_F(QfeAdminQueue, ReclaimedSlotsRunTheirCallbackAndAHeadOffTheRingEndsTheReclaim) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openTools();
  qfe_hw& q = hw(h);
  static unsigned called;
  called = 0;
  qfe_asq_cmd_details async{};
  async.async = true;
  async.callback = reinterpret_cast<UINT64>(+[](qfe_hw*, qfe_aq_desc* d) { called += d->opcode == kDebugWrite; });
  EXPECT_EQ(debugWrite(h, &async), QFE_SUCCESS);  // answered at the doorbell
  EXPECT_EQ(qfe_clean_asq(&q), 31u);
  EXPECT_EQ(called, 1u);
  // A firmware that loses its place: its head lies beyond the 32 slots.
  firmware().behave(kDebugWrite, {{}, {}, 0, false, {40}});
  async.callback = 0;
  EXPECT_EQ(debugWrite(h, &async), QFE_SUCCESS);
  EXPECT_EQ(qfe_clean_asq(&q), 0u);
  EXPECT_EQ(debugWrite(h), QFE_ERR_ADMIN_QUEUE_FULL);
  EXPECT_TRUE(logged("AQTX: Head 40 beyond the ring of 32 entries."));
  EXPECT_EQ(OxlClearSendAdminQ(h), 0u);
}

TEST_F(QfeAdminQueue, EventsAreTakenBoundedByFirmwareSlotAndCaller) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openTools();
  qfe_hw& q = hw(h);
  std::vector<UINT8> payload(4096);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<UINT8>(i);
  ASSERT_TRUE(firmware().postEvent(sim::kAqToolsRegisters, 0x0703, std::span(payload).first(100)));
  // An event whose length names more than the 4096-byte slot holds.
  ASSERT_TRUE(firmware().postEvent(sim::kAqToolsRegisters, 0x0703, payload, 0, 8192));
  ASSERT_TRUE(firmware().postEvent(sim::kAqToolsRegisters, 0x0703, payload, 0, 8192));

  std::vector<UINT8> room(8192, 0xEE);
  qfe_arq_event_info event{};
  event.msg_buf = room.data();
  event.msg_size = 40;
  UINT16 pending = 0;
  EXPECT_EQ(qfe_clean_arq_element(&q, &event, &pending), QFE_SUCCESS);
  EXPECT_EQ(event.msg_size, 40u);  // the caller's room
  EXPECT_EQ(room[39], 39u);
  EXPECT_EQ(room[40], 0xEEu);
  EXPECT_EQ(pending, 2u);
  event.msg_size = 8192;
  EXPECT_EQ(qfe_clean_arq_element(&q, &event, &pending), QFE_SUCCESS);
  EXPECT_EQ(event.msg_size, 4096u);  // the slot's buffer, not the firmware's word
  EXPECT_EQ(event.desc.datalen, 8192u);
  EXPECT_EQ(room[4095], payload[4095]);
  EXPECT_EQ(room[4096], 0xEEu);

  UINT8 descriptor[32] = {};
  UINT32 pendingSlot = 9;
  std::fill(room.begin(), room.end(), 0xEE);
  EXPECT_EQ(OxlReceiveAdminQCmd(h, descriptor, sizeof descriptor, room.data(), 8192, &pendingSlot), 0u);
  EXPECT_EQ(OxlLe16(descriptor + 4), 8192u);
  EXPECT_EQ(room[4095], payload[4095]);
  EXPECT_EQ(room[4096], 0xEEu);
  EXPECT_EQ(pendingSlot, 0u);
  // Slot 12 reads the tools registers.
  EXPECT_GT(registers().reads(0x803C0), 0u);
  EXPECT_GT(registers().writes(0x804C0), 0u);

  EXPECT_EQ(qfe_clean_arq_element(&q, &event, &pending), QFE_ERR_ADMIN_QUEUE_NO_WORK);
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(OxlReceiveAdminQCmd(h, descriptor, sizeof descriptor, room.data(), 8192, &pendingSlot), kAqFailed);
  EXPECT_TRUE(logged("Receive Admin Queue empty"));
}

// With the command dump on, an event's bytes are copied out for it: when
// that copy finds no memory both takes say so and leave the event on the
// ring, to be taken whole once memory is there.
TEST_F(QfeAdminQueue, AnEventDumpWithoutMemoryLeavesTheEventOnTheRing) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openTools();
  qfe_hw& q = hw(h);
  q.debug_mask |= QFE_DEBUG_AQ_COMMAND;
  std::vector<UINT8> payload(3000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<UINT8>(i * 7);
  ASSERT_TRUE(firmware().postEvent(sim::kAqToolsRegisters, 0x0703, payload));
  std::vector<UINT8> room(4096);
  qfe_arq_event_info event{};
  event.msg_buf = room.data();
  event.msg_size = 4096;
  UINT16 pending = 9;
  UINT8 descriptor[32] = {};
  const UINT16 next = q.aq.arq.next_to_clean;
  {
    FailingAllocations failing(3000);
    EXPECT_EQ(qfe_clean_arq_element(&q, &event, &pending), QFE_ERR_NO_MEMORY);
    EXPECT_EQ(OxlReceiveAdminQCmd(h, descriptor, sizeof descriptor, room.data(), 4096, nullptr),
              OxlCodeValue(OXL_CODE_NO_MEMORY));
    EXPECT_EQ(failing.attempts(), 2u);
  }
  EXPECT_EQ(q.aq.arq.next_to_clean, next);
  EXPECT_EQ(qfe_clean_arq_element(&q, &event, &pending), QFE_SUCCESS);
  EXPECT_EQ(event.msg_size, 3000u);
  EXPECT_TRUE(std::equal(payload.begin(), payload.end(), room.begin()));
  EXPECT_TRUE(logged("AQ CMD Buffer:"));
}

TEST_F(QfeAdminQueue, ErrorEventsAndAHeadOffTheRingFailTheTake) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openTools();
  qfe_hw& q = hw(h);
  const UINT8 data[4] = {1, 2, 3, 4};
  ASSERT_TRUE(firmware().postEvent(sim::kAqToolsRegisters, 0x0703, data, 0x0009));
  ASSERT_TRUE(firmware().postEvent(sim::kAqToolsRegisters, 0x0703, data, 0x000E));
  qfe_arq_event_info event{};
  EXPECT_EQ(qfe_clean_arq_element(&q, &event, nullptr), QFE_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(q.aq.arq_last_status, QFE_AQ_RC_ENOMEM);
  UINT8 descriptor[32] = {};
  EXPECT_EQ(OxlReceiveAdminQCmd(h, descriptor, sizeof descriptor, nullptr, 0, nullptr), kAqFailed);
  EXPECT_EQ(OxlLe16(descriptor + 6), 0x000Eu);
  EXPECT_TRUE(logged("AQRX: Event received with error 0x9."));
  EXPECT_TRUE(logged("Receive Admin Queue command error"));
  // The slots went back: the firmware may use them again.
  EXPECT_EQ(registers().value(sim::kAqToolsRegisters.arqTail), 1u);

  firmware().setReceiveHead(sim::kAqToolsRegisters, 40);
  UINT16 pending = 7;
  EXPECT_EQ(qfe_clean_arq_element(&q, &event, &pending), QFE_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_EQ(pending, 0u);
  EXPECT_EQ(OxlReceiveAdminQCmd(h, descriptor, sizeof descriptor, nullptr, 0, nullptr), kAqFailed);
  EXPECT_EQ(q.aq.arq.next_to_clean, 2u);
}

TEST_F(QfeAdminQueue, SlotsEightToTwelveRestartStopAndPassCommandsThrough) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openTools();
  EXPECT_EQ(OxlInitializeAdminQ(h, 32), kAqInitFailed);  // already running with 32
  EXPECT_EQ(debugWrite(h), QFE_SUCCESS);
  EXPECT_EQ(OxlInitializeAdminQ(h, 16), 0u);
  EXPECT_EQ(registers().value(sim::kAqToolsRegisters.asqLen), 16u | 0x80000000u);
  EXPECT_EQ(hw(h).aq.arq.count, 16u);

  // A postponed command waits for the next doorbell, its cookie kept.
  UINT8 descriptor[32] = {};
  OxlPutLe16(descriptor + 2, kDebugWrite);
  descriptor[12] = 0x42;
  const size_t before = firmware().received.size();
  EXPECT_EQ(OxlSendAdminQCmd(h, descriptor, sizeof descriptor, nullptr, 0, TRUE), 0u);
  EXPECT_EQ(firmware().received.size(), before);
  UINT8 buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  UINT8 second[32] = {};
  OxlPutLe16(second + 2, 0xFF06);
  OxlPutLe16(second, 0x1400);
  EXPECT_EQ(OxlSendAdminQCmd(h, second, sizeof second, buffer, sizeof buffer, FALSE), 0u);
  ASSERT_EQ(firmware().received.size(), before + 2);
  EXPECT_EQ(firmware().received[before].desc.cookieLow, 0x42u);
  EXPECT_EQ(firmware().received[before + 1].buffer, std::vector<uint8_t>(buffer, buffer + 8));

  EXPECT_EQ(OxlShutdownAdminQ(h), 0u);
  EXPECT_EQ(registers().value(sim::kAqToolsRegisters.asqLen), 0u);
  EXPECT_EQ(OxlShutdownAdminQ(h), kAqFailed);
  EXPECT_EQ(OxlSendAdminQCmd(h, descriptor, sizeof descriptor, nullptr, 0, FALSE), kNotEnabled);
  EXPECT_EQ(OxlReceiveAdminQCmd(h, descriptor, sizeof descriptor, nullptr, 0, nullptr), kAqFailed);
  qfe_arq_event_info event{};
  EXPECT_EQ(qfe_clean_arq_element(&hw(h), &event, nullptr), QFE_ERR_QUEUE_EMPTY);  // no ring to read
  EXPECT_EQ(OxlInitializeAdminQ(h, 32), 0u);
  // Slot 10 also needs the send queue enabled in the hardware.
  registers().set(sim::kAqToolsRegisters.asqLen, 32);
  EXPECT_EQ(OxlSendAdminQCmd(h, descriptor, sizeof descriptor, nullptr, 0, FALSE), kNotEnabled);
  // Enabled again for the commands of the release's stop.
  registers().set(sim::kAqToolsRegisters.asqLen, 32 | 0x80000000);
}

TEST_F(QfeAdminQueue, CommandsAreDumpedToTheLog) {
  ASSERT_EQ(startLogged(), 0u);
  OXL_ADAPTER_HANDLE h = openTools();
  qfe_aqc_debug_reg_sg_element_data elements[3] = {{0x10, 0xA}, {0x14, 0xB}, {0x18, 0xC}};
  EXPECT_EQ(qfe_aq_debug_write_register_sg(&hw(h), elements, 3, nullptr), QFE_SUCCESS);
  EXPECT_TRUE(logged("AQ CMD: opcode 0xFF06, flags 0x7400, datalen 0x0018, retval 0x0000"));
  EXPECT_TRUE(logged("\t0x0000  00000010 0000000A 00000014 0000000B"));
  EXPECT_TRUE(logged("\t0x0010  00000018 0000000C 00000000 00000000"));
  // A failure answered with a length beyond the caller's 24 bytes: the dump
  // of the answer reads no further than those.
  firmware().behave(0xFF06, {0x0005, 4000, 0, false, {}});
  clearLog();
  EXPECT_EQ(qfe_aq_debug_write_register_sg(&hw(h), elements, 3, nullptr), QFE_ERR_ADMIN_QUEUE_ERROR);
  EXPECT_TRUE(logged("datalen 0x0FA0, retval 0x0005"));
  EXPECT_FALSE(logged("\t0x0020"));
}

}  // namespace
}  // namespace oxltest
