// The host interface on opened adapters against the model's command RAM and
// management firmware: what a command's length lets through, how much of a
// reply comes back, and the driver-version command byte for byte with its
// tries and the software-only resource.
#include <functional>
#include <utility>
#include <vector>

#include "oxl/adapters/module3/zorbe/zorbe_fw.h"
#include "sim/models/zorbe_host_interface.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

using Bytes = std::vector<uint8_t>;

// The copy has no bounds check, so count must not exceed the size of the recorded RAM.
Bytes firstBytes(const Bytes& ram, size_t count) { return Bytes(ram.begin(), ram.begin() + count); }

class ZorbeHostInterface : public ZorbeTest {
 protected:
  // When openAll gives nothing back, the caller gets an empty Opened instead of an index into an
  // empty vector, and can stop on a null hw.
  Opened openOne(UINT16 id = kQxb) {
    auto all = openAll({{id, 0}});
    return all.empty() ? Opened{} : all[0];
  }
};

class ZorbeHostInterfaceModes : public ZorbeHostInterface, public testing::WithParamInterface<Mode> {};

TEST_P(ZorbeHostInterfaceModes, TheDriverVersionGoesOutByteForByteUnderTheResource) {
  struct Case {
    UINT16 id;
    UINT8 function;
    Bytes sent;  // the command's twelve bytes
  };
  // The call passes 4, 3, 2, 1 and the version bytes go out in reverse, 1 to 4. Byte 3 makes the
  // sum of the command's bytes zero modulo 256: 0xDD + 5 + 0 + (1+2+3+4) is 236, so it is 20, or
  // 0x14. Port 1 in byte 4 adds one to the sum, so the second row has 0x13.
  const Case cases[] = {
      {kQxb, 0, {0xDD, 0x05, 0x00, 0x14, 0x00, 0x01, 0x02, 0x03, 0x04, 0, 0, 0}},
      {kQxc, 1, {0xDD, 0x05, 0x00, 0x13, 0x01, 0x01, 0x02, 0x03, 0x04, 0, 0, 0}},
      {kQxd, 0, {0xDD, 0x05, 0x00, 0x14, 0x00, 0x01, 0x02, 0x03, 0x04, 0, 0, 0}},
  };
  std::vector<std::pair<UINT16, UINT8>> ids;
  for (const Case& c : cases) ids.emplace_back(c.id, c.function);
  // Added after the table's ids, so that index i still pairs each case with its adapter and
  // all.back() is the first-generation one.
  ids.emplace_back(kQxa, 0);
  auto all = openAll(ids, {}, {}, GetParam());
  ASSERT_EQ(all.size(), ids.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    sim::ZorbeModel& m = *all[i].model;
    zorbe_get_bus_info(all[i].hw);  // the port, as a start finds it
    ASSERT_EQ(zorbe_set_fw_drv_ver(all[i].hw, 4, 3, 2, 1), ZORBE_SUCCESS) << i;
    // This has to stop the test on a mismatch, since the next line indexes commands[0].
    ASSERT_EQ(m.hostInterface->commands.size(), 1u) << i;
    EXPECT_EQ(firstBytes(m.hostInterface->commands[0], 12), cases[i].sent) << i;
    EXPECT_EQ(m.swFwSync->software(), 0u) << i;
  }
  // The first generation has no such command.
  EXPECT_EQ(zorbe_set_fw_drv_ver(all.back().hw, 4, 3, 2, 1), ZORBE_NOT_IMPLEMENTED);
  EXPECT_TRUE(all.back().model->hostInterface->commands.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeHostInterfaceModes, OXL_ALL_MODES);

// The firmware's reply to the driver-version command: no data, the status.
sim::HostCommandAnswer reply(std::span<uint8_t> ram, uint8_t status, uint8_t length = 0) {
  ram[1] = length;
  ram[2] = status;
  return {};
}

// A refusal is a valid answer and ends the command after one try; a missing status or a reply that
// does not fit leads to another, up to four. With the interface disabled or the resource held
// elsewhere no command is sent at all.
TEST_F(ZorbeHostInterface, TheDriverVersionTriesFourTimesAndAlwaysGivesTheResourceBack) {
  struct Case {
    const char* what;
    std::function<sim::HostCommandAnswer(std::span<uint8_t>, unsigned)> firmware;  // by try, from 0
    bool disabled;
    bool resourceHeld;
    int32_t status;
    size_t commands;
  };
  const Case cases[] = {
      {"answered at once", [](std::span<uint8_t> r, unsigned) { return reply(r, 1); }, false, false, 0, 1},
      {"the firmware refuses", [](std::span<uint8_t> r, unsigned) { return reply(r, 0); }, false, false,
       ZORBE_ERR_HOST_INTERFACE, 1},
      {"no valid status on any try", [](std::span<uint8_t>, unsigned) { return sim::HostCommandAnswer{false}; },
       false, false, ZORBE_ERR_HOST_INTERFACE, 4},
      {"valid on the third try",
       [](std::span<uint8_t> r, unsigned n) { return n < 2 ? sim::HostCommandAnswer{false} : reply(r, 1); }, false,
       false, 0, 3},
      // The first reply does not fit the buffer and is left there: the
      // second try sends the command again, not that reply.
      {"a reply too long for the buffer, then one that fits",
       [](std::span<uint8_t> r, unsigned n) { return reply(r, 1, n == 0 ? 9 : 0); }, false, false, 0, 2},
      {"the interface disabled", {}, true, false, ZORBE_ERR_HOST_INTERFACE, 0},
      {"the resource held elsewhere", {}, false, true, ZORBE_ERR_SWFW_SYNC, 0},
  };
  // Each case has an adapter of its own, because a cleared ZORBE_HICR, a resource held forever and
  // the command log would otherwise carry over into the next case.
  auto all = openAll(std::vector<std::pair<UINT16, UINT8>>(std::size(cases), {kQxb, 0}));
  ASSERT_EQ(all.size(), std::size(cases));
  // The checksum again brings the sum to zero: 0xDD + 5 + 1 + 2 + 0x62 is 327, or 71 modulo 256,
  // and 256 - 71 is 185, or 0xB9.
  const Bytes sent = {0xDD, 0x05, 0x00, 0xB9, 0x00, 0x00, 0x01, 0x02, 0x62, 0, 0, 0};  // 98.2.1.0
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    sim::ZorbeModel& m = *all[i].model;
    // The counter is shared because the handler's call operator is const and the handler outlives
    // this loop pass; each pass starts a new one at 0.
    auto tries = std::make_shared<unsigned>(0);
    if (c.firmware)
      m.hostInterface->handle(0xDD, [&c, tries](std::span<uint8_t> r) { return c.firmware(r, (*tries)++); });
    if (c.disabled) m.registers.set(ZORBE_HICR, 0);
    if (c.resourceHeld) {
      m.swFwSync->firmwareHolds({machine.clock().now(), sim::FirmwareHold::kForever, 0x400});
      // Moves the clock past the start of the hold, so that the firmware already has the resource
      // when the command asks for it.
      machine.clock().advanceBy(sim::kMicrosecond);
    }
    EXPECT_EQ(zorbe_set_fw_drv_ver(all[i].hw, 98, 2, 1, 0), c.status);
    ASSERT_EQ(m.hostInterface->commands.size(), c.commands);
    // A reply overwrites bytes 1 and 2 of the RAM, so this comparison also shows that a later try
    // writes the header afresh.
    for (const Bytes& command : m.hostInterface->commands) EXPECT_EQ(firstBytes(command, 12), sent);
    EXPECT_EQ(m.swFwSync->software(), 0u);
  }
}

// The length has to be a non-zero multiple of 4 up to 1792 bytes, or nothing is sent. A reply
// needs its 4-byte header plus buf_len bytes, and that total must fit in the same length.
TEST_F(ZorbeHostInterface, ACommandsLengthAndItsReplysSizeBoundWhatMoves) {
  Opened o = openOne();
  ASSERT_NE(o.hw, nullptr);
  sim::HostCommandRam& ram = *o.model->hostInterface;
  sim::NicRegisters& regs = o.model->registers;
  // The whole RAM goes out; the reply's eight bytes come back over the
  // buffer's second and third words, no more.
  std::vector<UINT32> buffer(ZORBE_HI_MAX_BLOCK_BYTES / 4);
  // Each word carries its own index, so a word that is moved, skipped or overwritten can be told
  // from its value.
  for (UINT32 i = 0; i < buffer.size(); ++i) buffer[i] = 0x5A000000u | i;
  buffer[0] = 0x00000031;
  ram.handle(0x31, [](std::span<uint8_t> r) {
    r[1] = 8;
    // Fills bytes 4 to 15 although buf_len says 8: bytes 12 to 15 are there to show up in
    // buffer[3] if too much is copied.
    for (size_t k = 4; k < 16; ++k) r[k] = static_cast<uint8_t>(0xA0 + k);
    return sim::HostCommandAnswer{true, 20 * sim::kMillisecond};
  });
  ASSERT_EQ(zorbe_host_interface_command(o.hw, buffer.data(), ZORBE_HI_MAX_BLOCK_BYTES), ZORBE_SUCCESS);
  ASSERT_EQ(ram.commands.size(), 1u);
  EXPECT_EQ(ram.commands[0][ZORBE_HI_MAX_BLOCK_BYTES - 4], 0xBF);  // the last word, 0x5A0001BF
  EXPECT_EQ(regs.writes(sim::kZorbeHostRam + ZORBE_HI_MAX_BLOCK_BYTES - 4), 1u);
  // The header word comes back as well: command 0x31 in the lowest byte, the reply's length 8 in
  // the one above.
  EXPECT_EQ(buffer[0], 0x00000831u);
  EXPECT_EQ(buffer[1], 0xA7A6A5A4u);
  EXPECT_EQ(buffer[2], 0xABAAA9A8u);
  EXPECT_EQ(buffer[3], 0x5A000003u);

  struct Case {
    const char* what;
    UINT32 length;
    // A value of -1 also means that no command may reach the RAM, which the check on the command
    // count uses.
    int replyBytes;  // the reply's buf_len; -1: no reply at all
    sim::HostCommandAnswer answer;
    int32_t status;
    UINT32 wordsBack;  // buffer words the reply overwrote
  };
  // With 9 bytes the reply needs 4 + 9 = 13. In a 12-byte buffer it is refused after the header
  // word has already been overwritten, hence 1 word back. In 16 bytes it fits, and the copy rounds
  // up to whole dwords, so all 4 words change.
  const Case cases[] = {
      {"no length", 0, -1, {}, ZORBE_ERR_HOST_INTERFACE, 0},
      {"not whole dwords", 6, -1, {}, ZORBE_ERR_HOST_INTERFACE, 0},
      {"past 1792 bytes", 1796, -1, {}, ZORBE_ERR_HOST_INTERFACE, 0},
      {"a reply of its header alone", 12, 0, {}, ZORBE_SUCCESS, 1},
      {"a reply that just fits", 12, 8, {}, ZORBE_SUCCESS, 3},
      {"a reply of 9 bytes needs 13", 12, 9, {}, ZORBE_ERR_HOST_INTERFACE, 1},
      {"a reply of 9 bytes in 16", 16, 9, {}, ZORBE_SUCCESS, 4},
      {"no valid status", 12, 0, {false}, ZORBE_ERR_HOST_INTERFACE, 0},
      {"no answer within 500 ms", 12, 0, {true, 0, true}, ZORBE_ERR_HOST_INTERFACE, 0},  // last: it stays in flight
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ram.handle(0x32, [&c](std::span<uint8_t> r) {
      r[1] = static_cast<uint8_t>(c.replyBytes);
      // Fills words 1 to 4, one word past the longest reply accepted here, so that a copy running
      // too far is seen.
      for (size_t k = 4; k < 20; ++k) r[k] = 0xEE;
      return c.answer;
    });
    // 451 words are 1804 bytes, more than the longest length tried (1796), so even that case stays
    // inside the vector.
    std::vector<UINT32> words(451, 0x11111111);
    words[0] = 0x00000032;
    const size_t commands = ram.commands.size();
    const uint64_t start = machine.clock().now();
    EXPECT_EQ(zorbe_host_interface_command(o.hw, words.data(), c.length), c.status);
    EXPECT_EQ(ram.commands.size(), commands + (c.replyBytes >= 0 ? 1 : 0));
    // Starts at word 1, so the header word is not compared here, and wordsBack of 0 and 1 give the
    // same expectation.
    for (UINT32 k = 1; k < 5; ++k) EXPECT_EQ(words[k], k < c.wordsBack ? 0xEEEEEEEEu : 0x11111111u) << k;
    if (c.answer.silent) {
      EXPECT_GE(machine.clock().now() - start, 500 * sim::kMillisecond);
    }
  }
  // Disabled: nothing is written.
  regs.set(ZORBE_HICR, 0);
  const uint64_t writes = regs.writes(sim::kZorbeHostRam);
  EXPECT_EQ(zorbe_host_interface_command(o.hw, buffer.data(), 12), ZORBE_ERR_HOST_INTERFACE);
  EXPECT_EQ(regs.writes(sim::kZorbeHostRam), writes);
}

}  // namespace
}  // namespace oxltest
