// The PF/VF mailbox and the VF operations against the gigabit mailbox pair
// laid out on a 10-gigabit PF. The VF's side is reached as a VF adapter
// reaches it: its register offsets mapped onto the PF's window.
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "oxl/adapters/module3/zorbe/zorbe_common.h"
#include "oxl/adapters/module3/zorbe/zorbe_osdep.h"
#include "oxl/adapters/module3/zorbe_mbx.h"
#include "oxl/adapters/module3/zorbe_vf.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_debug.h"
#include "sim/models/zorbe_mailbox.h"
#include "tests/oxl/adapters/module3/zorbe_test.h"

namespace oxltest {
namespace {

// The VF view: while one is open the PF handle's register slots map VF
// offsets for VF `vfNumber`, as the VF adapter's register access does.
struct VfView {
  // The saved functions are static because the adapter's register slots are plain function
  // pointers and carry no object. One set is shared by all views, so views must not nest: a second
  // one would save mappedRead as the original, and the next read would then call itself without
  // end.
  static inline UINT32 vfNumber = 0;
  static inline OXL_STATUS (*read)(OXL_ADAPTER_HANDLE, OXL_REGISTER, UINT32*) = nullptr;
  static inline OXL_STATUS (*write)(OXL_ADAPTER_HANDLE, OXL_REGISTER, UINT32) = nullptr;
  static OXL_STATUS mappedRead(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32* value) {
    return read(h, zorbe_virt_get_mac_register_offset(reg, vfNumber), value);
  }
  static OXL_STATUS mappedWrite(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg, UINT32 value) {
    return write(h, zorbe_virt_get_mac_register_offset(reg, vfNumber), value);
  }

  // The originals are saved before the slots are replaced, since the mapped functions forward to
  // them. From here on, register access through this handle is translated, so PF calls belong
  // outside the view's scope.
  VfView(OXL_ADAPTER_HANDLE handle, UINT32 vf) : handle_(handle) {
    vfNumber = vf;
    read = handle->NdiFunctions.OxlFuncReadMacRegister32;
    write = handle->NdiFunctions.OxlFuncWriteMacRegister32;
    handle->NdiFunctions.OxlFuncReadMacRegister32 = mappedRead;
    handle->NdiFunctions.OxlFuncWriteMacRegister32 = mappedWrite;
  }
  // Leaving the scope puts the PF's own functions back, also when a failed ASSERT returns early
  // from the test body.
  ~VfView() {
    handle_->NdiFunctions.OxlFuncReadMacRegister32 = read;
    handle_->NdiFunctions.OxlFuncWriteMacRegister32 = write;
  }
  OXL_ADAPTER_HANDLE handle_;
};

class ZorbeMailbox : public ZorbeTest {
 protected:
  // Must run before the other helpers, as they use the pf, opened and mailbox members set here. An
  // ASSERT failing here leaves this helper but not the calling test.
  void openPf(UINT16 id = kQxc, sim::ZorbeMac mac = sim::ZorbeMac::Qxc, Mode mode = Mode::Driver) {
    opened = openAll({{id, 0}}, {}, {}, mode);
    ASSERT_EQ(opened.size(), 1u);
    pf = opened[0].hw;
    // The machine holds the mailbox model; the fixture keeps a plain pointer to it. The layout
    // follows the MAC generation, so mac has to match the device id that was opened.
    mailbox = &machine.own(
        std::make_shared<sim::GxnMailbox>(machine, regs(), sim::kZorbeMailboxVfs, sim::zorbeMailboxLayout(mac)));
    OxlEnableDebugPrint(0x40);
  }
  // The simulated register file, reached without the handle's functions. Its offsets are PF
  // offsets even while a VfView is open, which lets tests read counters and values from inside
  // one.
  sim::NicRegisters& regs() { return opened[0].model->registers; }
  OXL_ADAPTER_HANDLE handle() { return static_cast<OXL_ADAPTER_HANDLE>(pf->back); }

  // VF v's hw object on the PF's window, its side of the pair attached.
  void makeVf(UINT16 v) {
    // The number is kept for resetVf, which opens its view on it. Clearing vf also zeroes its
    // mailbox statistics, so a test that makes several VFs in turn counts from zero for each.
    vfNumber = v;
    vf = {};
    // Sharing the PF's back pointer sends the VF's register accesses through the PF's handle,
    // where a VfView can translate them.
    vf.back = pf->back;
    vf.mac.type = zorbe_mac_qxc_vf;
    ASSERT_EQ(zorbe_init_ops_vf(&vf), 0);
    vf.mbx.ops.init_params(&vf);
    mailbox->attachVf(v, regs());
  }
  // Registers the VF's stop touches, in the PF's view.
  void defineVfStopRegisters(UINT16 v) {
    for (UINT32 reg : {zorbe_virt_get_mac_register_offset(ZORBE_VFEIMC, v),
                       zorbe_virt_get_mac_register_offset(ZORBE_VFEICR, v)})
      regs().defineIfNew(reg);
  }
  // Works on the VF last stored in vfNumber, so makeVf or the test itself has to set that first.
  // The view spans the whole reset, including the mail exchanged in it.
  int32_t resetVf() {
    VfView view(handle(), vfNumber);
    return zorbe_reset_hw_vf(&vf);
  }
  // Searches the driver log for the text anywhere in it, so a match does not tell which call wrote
  // the line.
  bool logged(const std::string& text) const { return occurrences(driverLog(), text) != 0; }

  std::vector<Opened> opened;
  zorbe_hw* pf = nullptr;
  sim::GxnMailbox* mailbox = nullptr;
  zorbe_hw vf{};
  UINT16 vfNumber = 0;
};

// A VF's queue q lands on PF queue 4 * vf + q. Queue 0 of VF 20 is thus PF queue 80, at 0xC000 +
// 64 * 80 + 0x18 = 0xD418, and queue 1 of VF 7 is PF queue 29. The rows at 0x1024 and 0x1034 lie
// inside queue 0's block but step by 64 bytes per VF instead.
TEST(ZorbeVfMap, MapsVfOffsetsOntoThePfWindow) {
  struct Case {
    UINT32 offset, vf, pf;
  } cases[] = {
      {0x1018, 20, 0xD418},               // receive tail of queue 0: PF queue 80
      {0x1018 + 64, 7, 0x1000 + 64 * 29 + 0x18},
      {0x1000, 15, 0x1000 + 64 * 60},     // PF queue 60, the last of the low block
      {0x1000, 16, 0xC000 + 64 * 64},     // PF queue 64, the first of the high block
      {0x2028, 1, 0x6000 + 64 * 4 + 0x28},
      {0x203C + 3 * 64, 2, 0x6000 + 64 * 11 + 0x3C},
      {0x0000, 5, 0x0314},
      {0x0008, 63, 0x0008},
      {0x0010, 9, 0x42A4},
      {0x010C, 3, 0x0E0C},
      {0x02FC, 3, 0x4C0C},
      {0x0200, 5, 0x13000 + 64 * 5},
      {0x020C, 5, 0x1300C + 64 * 5},
      {0x023C, 5, 0x1303C + 64 * 5},      // the last word of the message RAM
      {0x1024, 4, 0xD020 + 256},
      {0x1034, 4, 0xD01C + 256},
      {0x2020, 2, 0x8410},
      {0x2024, 2, 0x8414},
      {0x3190, 40, 0x3190},
      {0x2014, 1, 0x2014},                // not in the map: unchanged
      {0x1000 + 4 * 64, 1, 0x1100},       // queue 4 is not the VF's
  };
  for (const Case& c : cases)
    EXPECT_EQ(zorbe_virt_get_mac_register_offset(c.offset, c.vf), c.pf)
        << std::hex << "VF " << std::dec << c.vf << std::hex << " offset 0x" << c.offset;
}

// The size limit is checked on both sides: 17 words are refused and 16, the full message RAM of
// one VF, go through.
TEST_F(ZorbeMailbox, PfWriteTakesAtMostSixteenWords) {
  openPf();
  makeVf(20);
  std::array<UINT32, 17> msg{};
  for (UINT32 i = 0; i < msg.size(); ++i) msg[i] = 0x100 + i;

  EXPECT_EQ(zorbe_write_mbx(pf, msg.data(), 17, 20), ZORBE_ERR_MBX);
  EXPECT_TRUE(logged("zorbe_write_mbx: Invalid mailbox message size 17"));
  // The refusal comes before the first word is stored: VF 20's message RAM starts at 0x13000 + 64
  // * 20 and has seen no write, and the message is not counted as sent.
  EXPECT_EQ(regs().writes(0x13000 + 64 * 20), 0u);
  EXPECT_EQ(pf->mbx.stats.msgs_tx, 0u);

  ASSERT_EQ(zorbe_write_mbx(pf, msg.data(), 16, 20), 0);
  EXPECT_EQ(pf->mbx.stats.msgs_tx, 1u);
  for (UINT32 i = 0; i < 16; ++i) EXPECT_EQ(mailbox->buffer(20)[i], msg[i]) << i;
}

TEST_F(ZorbeMailbox, EmptySlotsAnswerMailboxNotUsable) {
  openPf();
  // The slots are emptied in a copy, so the hw object that belongs to the opened adapter keeps its
  // own.
  zorbe_hw none = *pf;
  none.mbx.ops = {};
  UINT32 word = 0;
  EXPECT_EQ(zorbe_write_mbx(&none, &word, 1, 0), ZORBE_ERR_MBX);
  EXPECT_EQ(zorbe_read_mbx(&none, &word, 1, 0), ZORBE_ERR_MBX);
  EXPECT_EQ(zorbe_check_for_msg(&none, 0), ZORBE_ERR_MBX);
  EXPECT_EQ(zorbe_check_for_ack(&none, 0), ZORBE_ERR_MBX);
  EXPECT_EQ(zorbe_check_for_rst(&none, 0), ZORBE_ERR_MBX);
}

TEST_F(ZorbeMailbox, PfParametersRefusePostedOperations) {
  openPf();
  // A timeout of zero is what makes the posted and polling calls refuse at once on the PF.
  EXPECT_EQ(pf->mbx.timeout, 0u);
  EXPECT_EQ(pf->mbx.size, 16);
  // Counts taken before the calls. If they are unchanged afterwards, the refusals came without
  // writing VF 2's control register or reading the cause registers' first word.
  const uint64_t controlWrites = regs().writes(ZORBE_PFMAILBOX + 4 * 2);
  const uint64_t causeReads = regs().reads(ZORBE_PFMBICR);
  UINT32 msg[4] = {1, 2, 3, 4};
  EXPECT_EQ(zorbe_read_posted_mbx(pf, msg, 4, 2), ZORBE_ERR_MBX);
  EXPECT_EQ(zorbe_write_posted_mbx(pf, msg, 4, 2), ZORBE_ERR_MBX);
  EXPECT_EQ(zorbe_poll_for_msg(pf, 2), ZORBE_ERR_MBX);
  EXPECT_EQ(zorbe_poll_for_ack(pf, 2), ZORBE_ERR_MBX);
  EXPECT_EQ(regs().writes(ZORBE_PFMAILBOX + 4 * 2), controlWrites);
  EXPECT_EQ(regs().reads(ZORBE_PFMBICR), causeReads);
  EXPECT_EQ(mailbox->buffer(2)[0], 0u);
}

class ZorbeMailboxModes : public ZorbeMailbox, public testing::WithParamInterface<Mode> {};

TEST_P(ZorbeMailboxModes, MailBothWays) {
  openPf(kQxc, sim::ZorbeMac::Qxc, GetParam());
  // One cause register serves 16 VFs: 3 / 16 = 0 gives 0x710, and 37 / 16 = 2 gives 0x710 + 4 * 2
  // = 0x718.
  for (UINT16 v : {UINT16{3}, UINT16{37}}) {  // cause registers 0x710 and 0x718
    makeVf(v);
    UINT32 down[16], up[16], got[16] = {};
    for (UINT32 i = 0; i < 16; ++i) {
      // Direction, VF and index are all part of the word, so a stale, swapped or misdirected word
      // shows up. Word 5 sent down to VF 3 is 0xD0000305, and the one sent up is 0xE0000305.
      down[i] = 0xD0000000 | v << 8 | i;
      up[i] = 0xE0000000 | v << 8 | i;
    }
    // PF to VF
    ASSERT_EQ(zorbe_write_mbx(pf, down, 16, v), 0);
    {
      // On the VF's side the mailbox index is 0; the view decides which VF's registers are
      // reached.
      VfView view(handle(), v);
      EXPECT_EQ(zorbe_check_for_msg(&vf, 0), 0);
      ASSERT_EQ(zorbe_read_mbx(&vf, got, 16, 0), 0);
    }
    for (UINT32 i = 0; i < 16; ++i) EXPECT_EQ(got[i], down[i]) << "VF " << v << " word " << i;
    // The acknowledgement the PF finds here was raised by the VF's read just above.
    EXPECT_EQ(zorbe_check_for_ack(pf, v), 0);
    EXPECT_EQ(zorbe_check_for_ack(pf, v), ZORBE_ERR_MBX);  // cleared by the first
    // VF to PF
    {
      VfView view(handle(), v);
      ASSERT_EQ(zorbe_write_mbx(&vf, up, 16, 0), 0);
    }
    EXPECT_EQ(zorbe_check_for_msg(pf, v), 0);
    ASSERT_EQ(zorbe_read_mbx(pf, got, 16, v), 0);
    for (UINT32 i = 0; i < 16; ++i) EXPECT_EQ(got[i], up[i]) << "VF " << v << " word " << i;
    {
      VfView view(handle(), v);
      EXPECT_EQ(zorbe_check_for_ack(&vf, 0), 0);
    }
    // The PF's counters run on over both passes of the loop, so they are compared with each other.
    // The VF's start again in makeVf and must be exactly 1.
    EXPECT_EQ(pf->mbx.stats.msgs_tx, pf->mbx.stats.msgs_rx);
    EXPECT_EQ(vf.mbx.stats.msgs_tx, 1u);
    EXPECT_EQ(vf.mbx.stats.msgs_rx, 1u);
  }
}

// The PF's mail slots on the same pair: each message the VF sends is
// received once; a second receive finds nothing new and times out.
TEST_P(ZorbeMailboxModes, PfMailReceivesEachMessageOnce) {
  openPf(kQxc, sim::ZorbeMac::Qxc, GetParam());
  makeVf(21);
  OXL_VIRTUAL_MAIL_MSG out{};
  out.VfNumber = 21;
  out.MsgSize = 3;
  out.MsgData[0] = 0x00010020;
  out.MsgData[1] = 0x11112222;
  out.MsgData[2] = 0x33334444;
  // The PF's side goes through the adapter's mail functions here, while the VF's side still uses
  // the mailbox calls directly.
  ASSERT_EQ(OxlSendVirtualMail(handle(), &out), 0u);
  UINT32 got[3] = {};
  {
    VfView view(handle(), 21);
    EXPECT_EQ(zorbe_check_for_msg(&vf, 0), 0);
    ASSERT_EQ(zorbe_read_mbx(&vf, got, 3, 0), 0);
  }
  for (UINT32 i = 0; i < 3; ++i) EXPECT_EQ(got[i], out.MsgData[i]) << i;

  UINT32 up[2] = {0x00020030, 0xCAFEF00D};
  {
    VfView view(handle(), 21);
    ASSERT_EQ(zorbe_write_mbx(&vf, up, 2, 0), 0);
  }
  OXL_VIRTUAL_MAIL_MSG in{};
  in.VfNumber = 21;
  in.MsgSize = 2;
  ASSERT_EQ(OxlReceiveVirtualMail(handle(), &in), 0u);
  EXPECT_EQ(in.MsgData[0], up[0]);
  EXPECT_EQ(in.MsgData[1], up[1]);
  {
    VfView view(handle(), 21);
    // The PF's successful receive is what acknowledged the VF's message.
    EXPECT_EQ(zorbe_check_for_ack(&vf, 0), 0);
  }
  in = {};
  // The structure was cleared before this receive, so the zero found in MsgData afterwards shows
  // that the old message was not delivered again.
  in.VfNumber = 21;
  in.MsgSize = 2;
  EXPECT_EQ(OxlReceiveVirtualMail(handle(), &in), OxlCodeValue(OXL_CODE_TIMEOUT_ERROR));
  EXPECT_EQ(in.MsgData[0], 0u);
  // The receive that timed out is not counted.
  EXPECT_EQ(pf->mbx.stats.msgs_rx, 1u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ZorbeMailboxModes, OXL_ALL_MODES);

// Once posted operations are allowed, a poll makes `timeout` checks and then
// gives up with its log line.
TEST_F(ZorbeMailbox, PostedOperationsGiveUpAfterTimeoutChecks) {
  openPf();
  makeVf(7);
  // No reset runs in this test, so the timeout that a reset would set is set by hand. At zero the
  // posted calls would refuse without polling.
  vf.mbx.timeout = ZORBE_VF_MBX_INIT_TIMEOUT;
  const UINT32 control = zorbe_virt_get_mac_register_offset(ZORBE_VFMAILBOX, 7);
  UINT32 msg[2] = {ZORBE_VF_SET_LPE, 1518};
  // Stays open to the end of the test. The offset in control was mapped beforehand because regs()
  // takes PF offsets.
  VfView view(handle(), 7);

  uint64_t reads = regs().reads(control);
  EXPECT_EQ(zorbe_read_posted_mbx(&vf, msg, 2, 0), ZORBE_ERR_MBX);
  // Each check reads the control register once, so the number of reads equals the number of
  // checks.
  EXPECT_EQ(regs().reads(control) - reads, ZORBE_VF_MBX_INIT_TIMEOUT);
  EXPECT_TRUE(logged("zorbe_poll_for_msg: Polling for VF0 mailbox message timedout"));
  EXPECT_EQ(vf.mbx.stats.msgs_rx, 0u);

  reads = regs().reads(control);
  EXPECT_EQ(zorbe_write_posted_mbx(&vf, msg, 2, 0), ZORBE_ERR_MBX);
  EXPECT_EQ(regs().reads(control) - reads, 3 + ZORBE_VF_MBX_INIT_TIMEOUT);  // lock, two clears, the polls
  EXPECT_TRUE(logged("zorbe_poll_for_ack: Polling for VF0 mailbox ack timedout"));
  // The write itself succeeded and only the wait for the acknowledgement failed, so the message
  // counts as sent and its words are in the buffer.
  EXPECT_EQ(vf.mbx.stats.msgs_tx, 1u);
  EXPECT_EQ(mailbox->buffer(7)[1], 1518u);
}

// The VF's stop on its own registers, reached through the map.
TEST_F(ZorbeMailbox, VfStopQuiescesItsQueues) {
  openPf();
  makeVf(5);
  defineVfStopRegisters(5);
  const UINT32 tx = zorbe_virt_get_mac_register_offset(ZORBE_VFTXDCTL, 5);
  const UINT32 rx = zorbe_virt_get_mac_register_offset(ZORBE_VFRXDCTL, 5);
  // The receive control of the VF's second queue, which is PF queue 4 * 5 + 1 = 21.
  const UINT32 rx1 = zorbe_virt_get_mac_register_offset(ZORBE_VFRXDCTL + 64, 5);
  for (UINT32 reg : {tx, rx, rx1})
    regs().defineIfNew(reg);
  // The registers start with bits beside the enable bit, so that a register overwritten as a whole
  // can be told from one with a single bit cleared.
  regs().set(tx, 0x02000020);
  regs().set(rx, ZORBE_VFRXDCTL_ENABLE | 0x20);
  regs().set(rx1, ZORBE_VFRXDCTL_ENABLE);
  const UINT32 eimc = zorbe_virt_get_mac_register_offset(ZORBE_VFEIMC, 5);
  const UINT32 eicr = zorbe_virt_get_mac_register_offset(ZORBE_VFEICR, 5);
  const uint64_t causeReads = regs().reads(eicr);
  {
    VfView view(handle(), 5);
    EXPECT_EQ(zorbe_stop_adapter_vf(&vf), 0);
  }
  EXPECT_TRUE(vf.adapter_stopped);
  EXPECT_EQ(regs().value(eimc), 7u);
  EXPECT_EQ(regs().reads(eicr) - causeReads, 1u);
  // The transmit control is overwritten: nothing of 0x02000020 remains beside the flush bit. The
  // receive control is read, changed and written back, so it loses the enable bit and keeps 0x20.
  EXPECT_EQ(regs().value(tx), ZORBE_VFTXDCTL_SWFLSH);
  EXPECT_EQ(regs().value(rx), 0x20u);
  EXPECT_EQ(regs().value(rx1), ZORBE_VFRXDCTL_ENABLE);  // the VF has one queue
}

struct ResetEventCase {
  const char* name;
  UINT16 id;
  sim::ZorbeMac mac;
  UINT16 v;
  // The register in which this generation shows the reset event of VF v.
  UINT32 events;
};

class ZorbeMailboxResetEvents : public ZorbeMailbox, public testing::WithParamInterface<ResetEventCase> {};

TEST_P(ZorbeMailboxResetEvents, PfSeesAndClearsTheVfReset) {
  const ResetEventCase& c = GetParam();
  openPf(c.id, c.mac);
  // Without a pending reset the check answers with the mailbox error, and the count of one at the
  // end shows that it is not counted.
  EXPECT_EQ(zorbe_check_for_rst(pf, c.v), ZORBE_ERR_MBX);
  mailbox->functionReset(c.v);
  // One register covers 32 VFs, so VF 40 is bit 40 % 32 = 8 of the second one.
  EXPECT_NE(regs().value(c.events) & 1u << (c.v % 32), 0u);
  EXPECT_EQ(zorbe_check_for_rst(pf, c.v), 0);
  EXPECT_EQ(regs().value(c.events), 0u);  // cleared through 0x700 / 0x704 on every generation
  EXPECT_EQ(pf->mbx.stats.rsts, 1u);
}

// VFs 3 and 40 fall in the first and second event word. The two Qxb rows read the events at other
// offsets than the later generations do.
INSTANTIATE_TEST_SUITE_P(Generations, ZorbeMailboxResetEvents,
                         testing::Values(ResetEventCase{"QxbVf3", kQxb, sim::ZorbeMac::Qxb, 3, 0x600},
                                         ResetEventCase{"QxbVf40", kQxb, sim::ZorbeMac::Qxb, 40, 0x1C0},
                                         ResetEventCase{"QxcVf3", kQxc, sim::ZorbeMac::Qxc, 3, 0x700},
                                         ResetEventCase{"QxdVf40", kQxd, sim::ZorbeMac::Qxd, 40, 0x704}),
                         [](const testing::TestParamInfo<ResetEventCase>& info) { return info.param.name; });

struct VfResetCase {
  const char* name;
  bool refuse;
  UINT32 replyType;
  int32_t result;
  // Also tells whether the multicast filter type is taken from the reply, as both come with the
  // same message.
  bool addressTaken;
};

class ZorbeMailboxVfReset : public ZorbeMailbox, public testing::WithParamInterface<VfResetCase> {};

// Only an acknowledged reset reply carries the address: a refusal gives -15
// and a reply of another type -10, both with the permanent address kept.
TEST_P(ZorbeMailboxVfReset, TakesTheAddressOnlyFromAnAck) {
  const VfResetCase& c = GetParam();
  openPf();
  makeVf(6);
  defineVfStopRegisters(6);
  // Address and filter type start with values that differ from the reply's, so both taking and
  // keeping them can be seen.
  const std::array<UINT8, 6> before = {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  std::copy(before.begin(), before.end(), vf.mac.perm_addr);
  vf.mac.mc_filter_type = 1;
  sim::GxnMailboxResponder r;
  r.refuseReset = c.refuse;
  r.resetReplyType = c.replyType;
  r.filterType = 2;
  mailbox->respond(6, r);

  EXPECT_EQ(resetVf(), c.result);
  ASSERT_EQ(mailbox->requests(6).size(), 1u);
  EXPECT_EQ(mailbox->requests(6)[0][0], ZORBE_VF_RESET);
  // Posted operations are allowed once the reset bit has cleared, whatever the PF then replies.
  EXPECT_EQ(vf.mbx.timeout, ZORBE_VF_MBX_INIT_TIMEOUT);
  const auto& expected = c.addressTaken ? r.permanentAddress : before;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(vf.mac.perm_addr[i], expected[i]) << i;
  EXPECT_EQ(vf.mac.mc_filter_type, c.addressTaken ? 2 : 1);
  // The stop comes before the exchange with the PF, so the VF stays stopped after a failed reset
  // too.
  EXPECT_TRUE(vf.adapter_stopped);
}

INSTANTIATE_TEST_SUITE_P(Replies, ZorbeMailboxVfReset,
                         testing::Values(VfResetCase{"Ack", false, ZORBE_VF_RESET, 0, true},
                                         VfResetCase{"Nack", true, ZORBE_VF_RESET, ZORBE_ERR_RESET, false},
                                         VfResetCase{"AckOfAnotherType", false, ZORBE_VF_SET_MAC_ADDR,
                                                     ZORBE_ERR_INVALID_MAC_ADDR, false}),
                         [](const testing::TestParamInfo<VfResetCase>& info) { return info.param.name; });

// A reset that keeps reporting: 200 waits after the first check, then -15
// with the mailbox left refusing posted operations and nothing sent.
TEST_F(ZorbeMailbox, VfResetThatNeverClearsFails) {
  openPf();
  // The VF is set up by hand instead of through makeVf, because no mailbox side may be attached:
  // the control register has to be a plain one that keeps the value given to it.
  const UINT16 v = 11;
  vf.back = pf->back;
  vf.mac.type = zorbe_mac_qxc_vf;
  ASSERT_EQ(zorbe_init_ops_vf(&vf), 0);
  vf.mbx.ops.init_params(&vf);
  vfNumber = v;
  defineVfStopRegisters(v);
  const UINT32 control = zorbe_virt_get_mac_register_offset(ZORBE_VFMAILBOX, v);
  regs().define(control);
  regs().set(control, ZORBE_VFMAILBOX_RSTI);  // reset in progress, never over

  EXPECT_EQ(resetVf(), ZORBE_ERR_RESET);
  // One first check and one after each of the 200 waits: 1 + 200 = 201 reads.
  EXPECT_EQ(regs().reads(control), 201u);
  EXPECT_EQ(vf.mbx.timeout, 0u);
  EXPECT_EQ(regs().writes(control), 0u);
  EXPECT_EQ(regs().writes(ZORBE_PFMBMEM + ZORBE_PFMBMEM_STRIDE * v), 0u);
}

// Each address of the list is 6 bytes; bytes 4 and 5 differ per address.
UINT8* nextAddress(zorbe_hw*, UINT8** list, UINT32* vmdq) {
  // Hands out the current address and moves the caller's list pointer on to the next. It knows no
  // end of the list, so the count passed along with it must match.
  UINT8* a = *list;
  *list += 6;
  *vmdq = 0;
  return a;
}

// A message holds 16 words. One is the header and the other 15 carry two 16-bit hashes each, which
// gives 30; the last ten of the 40 addresses are left out.
TEST_F(ZorbeMailbox, MulticastSendsThirtyHashes) {
  openPf();
  makeVf(9);
  defineVfStopRegisters(9);
  sim::GxnMailboxResponder r;
  // The filter type reaches the VF in the reset reply, so it has to be set in the responder before
  // resetVf.
  r.filterType = 0;
  mailbox->respond(9, r);
  ASSERT_EQ(resetVf(), 0);

  std::vector<UINT8> list(40 * 6);
  for (UINT32 i = 0; i < 40; ++i) {
    list[6 * i] = 0x01;
    list[6 * i + 4] = 0x12;
    list[6 * i + 5] = static_cast<UINT8>(0x34 + i);
  }
  {
    VfView view(handle(), 9);
    EXPECT_EQ(zorbe_update_mc_addr_list_vf(&vf, list.data(), 40, nextAddress, FALSE), 0);
  }
  ASSERT_EQ(mailbox->requests(9).size(), 2u);
  // Request 0 is the reset; the multicast message follows it.
  const std::vector<uint32_t>& sent = mailbox->requests(9)[1];
  ASSERT_EQ(sent.size(), 16u);
  EXPECT_EQ(sent[0], ZORBE_VF_SET_MULTICAST | 30u << 16);
  for (UINT32 i = 0; i < 30; ++i) {
    // Even hashes sit in the low half of a word and odd ones in the high half: hash 3 is the upper
    // 16 bits of sent[2].
    const UINT32 hash = (sent[1 + i / 2] >> (16 * (i % 2))) & 0xFFFF;
    EXPECT_EQ(hash, (0x34 + i) << 4 | 0x1) << i;  // filter type 0: byte5 << 4 | byte4 >> 4
  }
  EXPECT_EQ(sent[1] & 0xFFFF, 0x341u);
  // The log reports the count the caller passed, not the 30 that were sent.
  EXPECT_TRUE(logged("zorbe_update_mc_addr_list_vf: MC Addr Count = 40\n"));
  EXPECT_TRUE(logged("zorbe_update_mc_addr_list_vf: Hash value = 0x341\n"));
}

TEST_F(ZorbeMailbox, MulticastHashFollowsTheFilterType) {
  openPf();
  makeVf(9);
  defineVfStopRegisters(9);
  mailbox->respond(9, {});
  ASSERT_EQ(resetVf(), 0);
  // Bytes 4 and 5 = 0x12, 0xB4: the high bits of byte 5 show the 12-bit cut.
  std::vector<UINT8> list = {0x01, 0, 0, 0, 0x12, 0xB4, 0x01, 0, 0, 0, 0x12, 0xB4};
  struct Case {
    int32_t type;
    // The type selects which 12 bits of bytes 5 and 4 are used. With 0xB4 and 0x12, type 1 gives
    // (0xB4 << 5 | 0x12 >> 3) & 0xFFF = 0x1682 & 0xFFF = 0x682, and type 3 gives 0xB412 & 0xFFF =
    // 0x412.
    UINT32 hash;
  } cases[] = {{0, 0xB41}, {1, 0x682}, {2, 0xD04}, {3, 0x412}, {4, 0}};
  for (const Case& c : cases) {
    // Replaces the type that the reset reply had stored.
    vf.mac.mc_filter_type = c.type;
    {
      VfView view(handle(), 9);
      EXPECT_EQ(zorbe_update_mc_addr_list_vf(&vf, list.data(), 2, nextAddress, FALSE), 0) << c.type;
    }
    const std::vector<uint32_t>& sent = mailbox->requests(9).back();
    EXPECT_EQ(sent[0], ZORBE_VF_SET_MULTICAST | 2u << 16) << c.type;
    // The list holds the same address twice, so both halves of the word carry the same hash.
    EXPECT_EQ(sent[1], c.hash << 16 | c.hash) << "filter type " << c.type;
    EXPECT_EQ(sent[2], 0u) << c.type;
  }
  // Type 4 is the one row without a valid filter, and it logs once for each of its two addresses.
  EXPECT_EQ(occurrences(driverLog(), "zorbe_update_mc_addr_list_vf: MC filter type param set incorrectly\n"), 2u);
}

// The requests to the PF, answered by the scripted PF with ACK or NACK.
TEST_F(ZorbeMailbox, VfRequestsAndThePfAnswers) {
  openPf();
  makeVf(12);
  defineVfStopRegisters(12);
  mailbox->respond(12, {});
  ASSERT_EQ(resetVf(), 0);
  std::array<UINT8, 6> wanted = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  // The address travels in memory order in little-endian words: 02 11 22 33 becomes 0x33221102,
  // and 44 55 fills the low half of the second word.
  const UINT32 word1 = 0x33221102, word2 = 0x5544;
  // A refused VLAN request returns the reply's masked NACK bit itself, not one of the error codes.
  constexpr int32_t kNackBit = 0x40000000;
  struct Case {
    const char* name;
    bool refuse;
    std::function<int32_t(zorbe_hw*)> call;
    int32_t result;
    std::vector<uint32_t> request;  // its first words
  } cases[] = {
      {"set MAC address", false, [&](zorbe_hw* h) { return zorbe_set_rar_vf(h, 0, wanted.data(), 0, 1); }, 0,
       {ZORBE_VF_SET_MAC_ADDR, word1, word2}},
      {"set MAC address refused", true, [&](zorbe_hw* h) { return zorbe_set_rar_vf(h, 0, wanted.data(), 0, 1); },
       0, {ZORBE_VF_SET_MAC_ADDR, word1, word2}},
      {"unicast address", false, [&](zorbe_hw* h) { return zorbevf_set_uc_addr_vf(h, 3, wanted.data()); }, 0,
       {ZORBE_VF_SET_MACVLAN | 3u << 16, word1, word2}},
      {"unicast address refused", true, [&](zorbe_hw* h) { return zorbevf_set_uc_addr_vf(h, 3, wanted.data()); },
       ZORBE_ERR_VF_ADDR_REFUSED, {ZORBE_VF_SET_MACVLAN | 3u << 16, word1, word2}},
      {"unicast address cleared", false, [](zorbe_hw* h) { return zorbevf_set_uc_addr_vf(h, 0, nullptr); }, 0,
       {ZORBE_VF_SET_MACVLAN, 0, 0}},
      {"VLAN", false, [](zorbe_hw* h) { return zorbe_set_vfta_vf(h, 100, 0, TRUE); }, 0,
       {ZORBE_VF_SET_VLAN | 1u << 16, 100}},
      {"VLAN refused", true, [](zorbe_hw* h) { return zorbe_set_vfta_vf(h, 100, 0, FALSE); }, kNackBit,
       {ZORBE_VF_SET_VLAN, 100}},
      {"frame size", false, [](zorbe_hw* h) { return zorbevf_rlpml_set_vf(h, 9018); }, 0, {ZORBE_VF_SET_LPE, 9018}},
      {"API version", false, [](zorbe_hw* h) { return zorbevf_negotiate_api_version(h, 2); }, 0,
       {ZORBE_VF_API_NEGOTIATE, 2, 0}},
      {"API version refused", true, [](zorbe_hw* h) { return zorbevf_negotiate_api_version(h, 3); },
       ZORBE_ERR_INVALID_ARGUMENT, {ZORBE_VF_API_NEGOTIATE, 3, 0}},
  };
  for (const Case& c : cases) {
    sim::GxnMailboxResponder r;
    r.refuseAddress = r.refuseRequests = c.refuse;
    mailbox->respond(12, r);
    // Written anew for every row, because a refused address leaves the permanent one in
    // vf.mac.addr.
    std::copy(wanted.begin(), wanted.end(), vf.mac.addr);
    const size_t before = mailbox->requests(12).size();
    {
      VfView view(handle(), 12);
      EXPECT_EQ(c.call(&vf), c.result) << c.name;
    }
    // One call makes exactly one request, which also ensures that back() below is this row's
    // message and not an earlier one.
    ASSERT_EQ(mailbox->requests(12).size(), before + 1) << c.name;
    const std::vector<uint32_t>& sent = mailbox->requests(12).back();
    for (size_t i = 0; i < c.request.size(); ++i) EXPECT_EQ(sent[i], c.request[i]) << c.name << " word " << i;
    // A refused address puts the permanent one back.
    const bool restored = c.refuse && c.request[0] == ZORBE_VF_SET_MAC_ADDR;
    // For the refused MAC address this is what tells it from success, as the call returns 0 in
    // both cases.
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(vf.mac.addr[i], restored ? vf.mac.perm_addr[i] : wanted[i]) << c.name << " byte " << i;
  }
  EXPECT_EQ(vf.api_version, 2);  // the refused version was not kept
}

TEST_F(ZorbeMailbox, LinkIsUpOnceThePfSendsClearToSend) {
  openPf();
  makeVf(4);
  defineVfStopRegisters(4);
  mailbox->respond(4, {});
  ASSERT_EQ(resetVf(), 0);
  regs().set(0x42A4, ZORBE_VFLINKS_UP | 2u << 28);
  // Asks for a real check. While this is set, the link is not reported up on the link bit alone;
  // the PF's word in the mailbox is needed too.
  vf.mac.get_link_status = TRUE;
  VfView view(handle(), 4);
  zorbe_link_speed speed{};
  BOOLEAN up = TRUE;
  // The reset reply still in the buffer carries no clear-to-send.
  EXPECT_EQ(zorbe_check_mac_link_vf(&vf, &speed, &up, FALSE), 0);
  EXPECT_FALSE(up);
  // The speed is filled in from the link register even though the link is still reported down: the
  // value 2 in bits 28 and up gives 0x20.
  EXPECT_EQ(static_cast<UINT32>(speed), 0x20u);
  ASSERT_TRUE(mailbox->linkMessage(4));
  EXPECT_EQ(zorbe_check_mac_link_vf(&vf, &speed, &up, FALSE), 0);
  EXPECT_TRUE(up);
  // Confirmed: no further mailbox read until a reset or a time-out.
  const uint64_t reads = regs().reads(0x13000 + 64 * 4);
  EXPECT_EQ(zorbe_check_mac_link_vf(&vf, &speed, &up, FALSE), 0);
  EXPECT_TRUE(up);
  // The first word of the message RAM was not read again, so the answer came without the mailbox.
  EXPECT_EQ(regs().reads(0x13000 + 64 * 4), reads);
}

// The link check's answers by the link bit, the posted-operation state and
// the PF's word in the mailbox.
TEST_F(ZorbeMailbox, LinkCheckAnswers) {
  openPf();
  makeVf(8);
  defineVfStopRegisters(8);
  mailbox->respond(8, {});
  ASSERT_EQ(resetVf(), 0);
  // The scripted PF is silenced so that the words in the mailbox are the ones this test sends.
  mailbox->stopResponding(8);
  constexpr UINT32 kUp = ZORBE_VFLINKS_UP;
  // Negative values cannot collide with a message, since a 32-bit word widened to int64_t is never
  // below zero.
  constexpr int kNoWord = -1, kLocked = -2;
  struct Case {
    const char* name;
    UINT32 timeout;
    UINT32 links;
    int64_t word;  // the PF's message, or none, or the PF holding the lock
    int32_t result;
    bool up;
    zorbe_link_speed speed;
  } cases[] = {
      {"link bit clear", 2000, 3u << 28, kNoWord, 0, false, ZORBE_LINK_SPEED_UNKNOWN},
      {"clear-to-send", 2000, kUp | 3u << 28, ZORBE_VT_MSGTYPE_CTS, 0, true, ZORBE_LINK_SPEED_10GB_FULL},
      {"clear-to-send with NACK", 2000, kUp | 1u << 28, ZORBE_VT_MSGTYPE_CTS | ZORBE_VT_MSGTYPE_NACK, 0, true,
       ZORBE_LINK_SPEED_100_FULL},
      {"clear-to-send, posted refused", 0, kUp | 2u << 28, ZORBE_VT_MSGTYPE_CTS, -1, false,
       ZORBE_LINK_SPEED_1GB_FULL},
      {"NACK", 2000, kUp | 2u << 28, ZORBE_VT_MSGTYPE_NACK, -1, false, ZORBE_LINK_SPEED_1GB_FULL},
      {"neither", 2000, kUp | 2u << 28, ZORBE_VF_SET_VLAN, 0, false, ZORBE_LINK_SPEED_1GB_FULL},
      {"speed 00 left as it was", 2000, kUp, ZORBE_VT_MSGTYPE_CTS, 0, true, ZORBE_LINK_SPEED_UNKNOWN},
      {"mailbox read fails", 2000, kUp | 3u << 28, kLocked, 0, false, ZORBE_LINK_SPEED_10GB_FULL},
  };
  const UINT32 pfControl = ZORBE_PFMAILBOX + 4 * 8;
  // Clear-to-send wins over a NACK in the same word, and a NACK alone gives -1. A timeout of zero
  // gives -1 even with clear-to-send present, while a failed read or a word with neither bit gives
  // 0 with the link down.
  for (const Case& c : cases) {
    vf.mbx.timeout = c.timeout;
    // Set again for every row, because a row that reports the link up clears it.
    vf.mac.get_link_status = TRUE;
    regs().set(0x42A4, c.links);
    if (c.word >= 0) {
      ASSERT_TRUE(mailbox->pfSend(8, {static_cast<uint32_t>(c.word)})) << c.name;
    }
    // While the PF holds the lock, the VF cannot take the mailbox and its read fails. The lock is
    // released at the end of the row.
    if (c.word == kLocked) regs().write32(pfControl, ZORBE_PFMAILBOX_PFU);
    zorbe_link_speed speed = ZORBE_LINK_SPEED_UNKNOWN;
    // Starts as the opposite of the expected answer, so a check that left it unwritten would fail
    // the test.
    BOOLEAN up = !c.up;
    {
      VfView view(handle(), 8);
      EXPECT_EQ(zorbe_check_mac_link_vf(&vf, &speed, &up, FALSE), c.result) << c.name;
    }
    EXPECT_EQ(up, c.up ? TRUE : FALSE) << c.name;
    // The request for a check is dropped once the link is confirmed; otherwise it stays, and the
    // next call looks again.
    EXPECT_EQ(vf.mac.get_link_status, c.up ? FALSE : TRUE) << c.name;
    EXPECT_EQ(speed, c.speed) << c.name;
    if (c.word == kLocked) regs().write32(pfControl, 0);
  }
}

}  // namespace
}  // namespace oxltest
