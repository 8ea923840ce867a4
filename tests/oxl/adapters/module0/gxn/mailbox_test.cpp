// The hardware layer's PF/VF mailbox and its VF adapter type, on a Qebb PF
// and a VF function that share the simulator's mailbox pair: messages both
// ways, ownership, sizes, posted polls running out, and the VF's requests
// to the PF (reset, address, filters, promiscuous mode, link) answered by
// the scripted PF, all in virtual time.
#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_mbx.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_vf.h"
#include "tests/oxl/adapters/module0/gxn_test.h"

namespace oxltest {
namespace {

constexpr UINT16 kVf = 3;  // not the first, so every per-VF offset counts
// The same mailbox as the PF addresses it: the buffers lie GXN_VMBMEM_STRIDE apart and the control
// registers 4 bytes apart, so VF 3's control register is 12 bytes past GXN_P2VMAILBOX. The VF uses
// GXN_VF_VMBMEM and GXN_V2PMAILBOX without an index.
constexpr uint32_t kPfWord0 = GXN_VMBMEM + GXN_VMBMEM_STRIDE * kVf;
constexpr uint32_t kPfControl = GXN_P2VMAILBOX + 4 * kVf;
// SetUp does not program this address, so it has to equal the one a default
// sim::GxnMailboxResponder puts in its answer to a reset.
constexpr std::array<UINT8, 6> kPermanent = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x60};

class Mailbox : public GxnSideBySideTest {
 protected:
  // A Qebb PF with SR-IOV and a VF function on VF kVf's mailbox, both
  // with their layer's mailbox parameters.
  void SetUp() override {
    GxnSideBySideTest::SetUp();
    sim::GxnOptions pf = gxnOf(gxn_qebb);
    pf.sriov = sim::SriovOptions{};
    // Handles and devices follow the order of the options: index 0 is the PF and index 1 the VF,
    // which pfRegs, vfRegs and the two hw pointers rely on.
    const std::vector<OXL_ADAPTER_HANDLE> handles = openEach({pf, gxnOf(gxn_vfadapt)});
    ASSERT_NE(devices[0].mailbox, nullptr);
    mailbox = devices[0].mailbox;
    // Joins the VF's registers to the PF's mailbox number kVf. It needs both devices open and
    // comes before the tests send anything.
    mailbox->attachVf(kVf, vfRegs());
    pfHw = hwOf(handles[0]);
    vfHw = hwOf(handles[1]);
    ASSERT_EQ(gxn_init_mbx_params_pf(pfHw), GXN_SUCCESS);
    ASSERT_EQ(gxn_setup_init_funcs(vfHw, true), GXN_SUCCESS);  // the VF type's filler and parameters
  }
  sim::NicRegisters& pfRegs() { return *devices[0].adapter.registers; }
  sim::NicRegisters& vfRegs() { return *devices[1].adapter.registers; }
  // A running total since the adapter was opened, so the tests compare two readings of it.
  uint64_t vfPolls() { return vfRegs().reads(GXN_V2PMAILBOX); }

  // The VF reset with the scripted PF answering: posted operations on.
  void resetAnswered(const sim::GxnMailboxResponder& responder = {}) {
    // The responder goes in before the reset because the reset itself posts a request and waits
    // for the answer. A reset that is answered leaves mbx.timeout at 2000, and with 0 there the
    // posted operations fail at once.
    mailbox->respond(kVf, responder);
    ASSERT_EQ(gxn_reset_hw_vf(vfHw), GXN_SUCCESS);
  }
  // Gives a reference into the mailbox's own record, or to an empty static vector when nothing was
  // sent. Callers that index the result first assert that the request count has grown.
  const std::vector<uint32_t>& lastRequest() {
    static const std::vector<uint32_t> none;
    const auto& all = mailbox->requests(kVf);
    return all.empty() ? none : all.back();
  }

  sim::GxnMailbox* mailbox = nullptr;
  gxn_hw* pfHw = nullptr;
  gxn_hw* vfHw = nullptr;
};

TEST_F(Mailbox, MessagesCrossFromThePfToTheVfAndBack) {
  UINT32 toVf[5] = {0x11, 0x22, 0x33, 0x44, 0x55};
  ASSERT_EQ(gxn_write_mbx(pfHw, toVf, 5, kVf), GXN_SUCCESS);
  EXPECT_FALSE(mailbox->pfOwns(kVf));  // the send gave the buffer back
  UINT32 atVf[5] = {};
  EXPECT_EQ(gxn_check_for_msg(vfHw, 0), GXN_SUCCESS);
  EXPECT_EQ(gxn_check_for_msg(vfHw, 0), GXN_ERR_MBX);  // taken by the first check
  // The read still works after the check has taken the message flag, and it is the read that
  // raises the acknowledgement the PF finds next.
  ASSERT_EQ(gxn_read_mbx(vfHw, atVf, 5, 0), GXN_SUCCESS);
  EXPECT_TRUE(std::equal(std::begin(toVf), std::end(toVf), atVf));
  EXPECT_EQ(gxn_check_for_ack(pfHw, kVf), GXN_SUCCESS);  // the VF's acknowledgement
  EXPECT_EQ(gxn_check_for_ack(pfHw, kVf), GXN_ERR_MBX);  // cleared by the check

  UINT32 toPf[16];
  std::iota(std::begin(toPf), std::end(toPf), 0xA0u);
  ASSERT_EQ(gxn_write_mbx(vfHw, toPf, 16, 0), GXN_SUCCESS);
  // One cause register serves several VFs, one bit each, so VF 3's request is the VFREQ bit moved
  // up by 3.
  EXPECT_EQ(pfRegs().value(GXN_MBVFICR), GXN_MBVFICR_VFREQ << kVf);
  EXPECT_EQ(gxn_check_for_msg(pfHw, kVf), GXN_SUCCESS);
  UINT32 atPf[16] = {};
  ASSERT_EQ(gxn_read_mbx(pfHw, atPf, 16, kVf), GXN_SUCCESS);
  EXPECT_TRUE(std::equal(std::begin(toPf), std::end(toPf), atPf));
  EXPECT_EQ(gxn_check_for_ack(vfHw, 0), GXN_SUCCESS);

  // The counters count hits, not calls: the VF looked for a message twice and the PF for an
  // acknowledgement twice, yet reqs and acks are 1 on both sides.
  const auto stats = [](const gxn_hw* hw) {
    const gxn_mbx_stats& s = hw->mbx.stats;
    return std::vector<UINT32>{s.msgs_tx, s.msgs_rx, s.acks, s.reqs, s.rsts};
  };
  EXPECT_EQ(stats(pfHw), (std::vector<UINT32>{1, 1, 1, 1, 0}));
  EXPECT_EQ(stats(vfHw), (std::vector<UINT32>{1, 1, 1, 1, 0}));
}

TEST_F(Mailbox, TheSideHoldingTheBufferKeepsTheOtherOut) {
  UINT32 msg[2] = {0x1234, 0x5678};
  // A copy, not a reference, so the later comparisons show whether any refused write reached the
  // buffer.
  const auto before = mailbox->buffer(kVf);

  ASSERT_EQ(gxn_obtain_mbx_lock_vf(vfHw), GXN_SUCCESS);
  EXPECT_EQ(gxn_write_mbx(pfHw, msg, 2, kVf), GXN_ERR_MBX);
  // The refusal comes before the first word is written, so the message of the side holding the
  // buffer cannot be overwritten.
  EXPECT_EQ(pfRegs().writes(kPfWord0), 0u);
  EXPECT_EQ(gxn_check_for_msg(vfHw, 0), GXN_ERR_MBX);  // nothing was sent

  gxn_write_reg(vfHw, GXN_V2PMAILBOX, 0);  // the VF gives the buffer back
  // The PF can take the buffer only after the VF's write of 0 above, since ownership is exclusive.
  ASSERT_EQ(gxn_obtain_mbx_lock_pf(pfHw, kVf), GXN_SUCCESS);
  EXPECT_EQ(gxn_write_mbx(vfHw, msg, 2, 0), GXN_ERR_MBX);
  EXPECT_EQ(vfRegs().writes(GXN_VF_VMBMEM), 0u);
  // A refused send raises no request towards the PF either, so the PF never looks for a message
  // that was not written.
  EXPECT_EQ(pfRegs().value(GXN_MBVFICR), 0u);
  EXPECT_EQ(mailbox->buffer(kVf), before);

  // A VF number beyond the sixteen mailboxes touches nothing.
  EXPECT_EQ(gxn_write_mbx(pfHw, msg, 2, 16), GXN_ERR_MBX);
  EXPECT_EQ(gxn_check_for_msg(pfHw, 40), GXN_ERR_MBX);
  EXPECT_EQ(gxn_check_for_ack(pfHw, 16), GXN_ERR_MBX);

  // Buffer words written without the buffer are the model's violation.
  gxn_write_reg(pfHw, kPfControl, 0);
  // A bare register write skips the lock that gxn_write_mbx takes. At this point neither side owns
  // the buffer, so the model records a violation and drops the word.
  gxn_write_reg(vfHw, GXN_VF_VMBMEM, 0x5A);
  ASSERT_EQ(machine.violations().size(), 1u);
  EXPECT_NE(machine.violations()[0].find("without owning it"), std::string::npos);
  EXPECT_EQ(mailbox->buffer(kVf), before);
  machine.forgetRecords();
}

// The two directions treat an oversized count differently: a write of 17 words is refused whole,
// while a read of 32 is cut to the 16 the mailbox holds and still succeeds.
TEST_F(Mailbox, SizesAreBoundByTheMailbox) {
  UINT32 words[32];
  std::iota(std::begin(words), std::end(words), 1u);
  EXPECT_EQ(gxn_write_mbx(pfHw, words, 17, kVf), GXN_ERR_MBX);
  EXPECT_EQ(pfRegs().writes(kPfControl), 0u);  // not even the buffer taken
  EXPECT_EQ(pfRegs().writes(kPfWord0), 0u);

  ASSERT_EQ(gxn_write_mbx(pfHw, words, 16, kVf), GXN_SUCCESS);
  UINT32 read[32];
  // The fill pattern makes words 16 to 31 recognisable as untouched. The sent words run from 1 to
  // 16, so none can be mistaken for it.
  std::fill(std::begin(read), std::end(read), 0xA5A5A5A5u);
  ASSERT_EQ(gxn_read_mbx(vfHw, read, 32, 0), GXN_SUCCESS);
  EXPECT_TRUE(std::equal(words, words + 16, read));
  EXPECT_TRUE(std::all_of(read + 16, read + 32, [](UINT32 w) { return w == 0xA5A5A5A5u; }));
  EXPECT_EQ(vfRegs().reads(GXN_VF_VMBMEM + 4 * 15), 1u);
}

TEST_F(Mailbox, APostedWriteThatIsNeverAcknowledgedTurnsPostingOff) {
  // No reset runs in this test, so the poll budget that a reset would set is given by hand.
  vfHw->mbx.timeout = 2000;
  const uint64_t polls = vfPolls();
  const uint64_t start = machine.clock().now();
  UINT32 msg = 0x77;
  EXPECT_EQ(gxn_write_posted_mbx(vfHw, &msg, 1, 0), GXN_ERR_MBX);
  // The lock and the two stale-flag checks, then 2000 polls 500 us apart.
  EXPECT_EQ(vfPolls() - polls, 3u + 2000u);
  // 2000 polls have 1999 gaps between them, so the wait is 1999 * 500 us = 999.5 ms.
  EXPECT_EQ(machine.clock().now() - start, 1999 * 500 * sim::kMicrosecond);
  // The timeout doubles as the switch for posting: 0 makes the later posted calls fail without
  // another second of waiting.
  EXPECT_EQ(vfHw->mbx.timeout, 0u);

  const uint64_t after = vfPolls();
  EXPECT_EQ(gxn_write_posted_mbx(vfHw, &msg, 1, 0), GXN_ERR_MBX);
  EXPECT_EQ(gxn_read_posted_mbx(vfHw, &msg, 1, 0), GXN_ERR_MBX);
  EXPECT_EQ(vfPolls(), after);  // at once, nothing touched

  // The message stays posted for the PF to read later.
  EXPECT_EQ(gxn_check_for_msg(pfHw, kVf), GXN_SUCCESS);
  UINT32 atPf = 0;
  ASSERT_EQ(gxn_read_mbx(pfHw, &atPf, 1, kVf), GXN_SUCCESS);
  EXPECT_EQ(atPf, 0x77u);

  // The PF side never posts: its timeout is 0 from the start.
  const uint64_t pfWrites = pfRegs().writes(kPfControl);
  EXPECT_EQ(gxn_write_posted_mbx(pfHw, &msg, 1, kVf), GXN_ERR_MBX);
  EXPECT_EQ(gxn_read_posted_mbx(pfHw, &msg, 1, kVf), GXN_ERR_MBX);
  EXPECT_EQ(pfRegs().writes(kPfControl), pfWrites);
}

TEST_F(Mailbox, TheResetHandshakeGivesThePermanentAddress) {
  // Both the result and the timeout are checked because they tell a refusal from silence: a
  // refused reset leaves posting on at 2000, an unanswered one leaves it off at 0.
  struct Case {
    const char* what;
    bool answered;
    sim::GxnMailboxResponder responder;
    int32_t result;
    UINT32 timeoutAfter;
  };
  sim::GxnMailboxResponder refused;
  refused.refuseReset = true;
  sim::GxnMailboxResponder slow;
  slow.polls = 40;
  const Case cases[] = {
      {"acknowledged with the address", true, {}, GXN_SUCCESS, 2000},
      {"answered after 40 polls", true, slow, GXN_SUCCESS, 2000},
      {"refused", true, refused, GXN_ERR_MAC_INIT, 2000},
      {"not answered: the posts run out", false, {}, GXN_ERR_MBX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.answered)
      mailbox->respond(kVf, c.responder);
    else
      mailbox->stopResponding(kVf);
    // Cleared for each case, or the address from an earlier successful reset would pass for one
    // delivered now.
    std::fill(std::begin(vfHw->mac.perm_addr), std::end(vfHw->mac.perm_addr), 0);
    const size_t requests = mailbox->requests(kVf).size();
    const uint64_t resets = vfRegs().writes(GXN_CTRL);

    EXPECT_EQ(gxn_reset_hw_vf(vfHw), c.result);
    EXPECT_EQ(vfRegs().writes(GXN_CTRL), resets + 1);
    EXPECT_EQ(vfHw->mbx.timeout, c.timeoutAfter);
    EXPECT_EQ(gxn_check_for_rst(pfHw, kVf), GXN_SUCCESS);  // the PF saw the VF's reset
    EXPECT_EQ(gxn_check_for_rst(pfHw, kVf), GXN_ERR_MBX);
    const bool gotAddress = c.result == GXN_SUCCESS;
    EXPECT_EQ(std::equal(kPermanent.begin(), kPermanent.end(), vfHw->mac.perm_addr), gotAddress);
    if (!c.answered) continue;
    // Exactly one request for each reset, also when the answer takes 40 polls: the VF waits and
    // does not send again.
    ASSERT_EQ(mailbox->requests(kVf).size(), requests + 1);
    EXPECT_EQ(lastRequest()[0], GXN_VF_RESET);
  }
  // A reset that does not end: still reported after 200 checks, 5 us apart.
  vfRegs().onRead(GXN_V2PMAILBOX, [](uint32_t v) { return v | GXN_V2PMAILBOX_RSTI; });
  const uint64_t polls = vfPolls();
  // The 200 reads are all spent on the reset bit. The function gives up there, before it uses the
  // mailbox, which would read the same register again.
  EXPECT_EQ(gxn_reset_hw_vf(vfHw), GXN_ERR_MAC_INIT);
  EXPECT_EQ(vfPolls() - polls, 200u);
}

TEST_F(Mailbox, RequestsCarryTheirWordsAsSent) {
  resetAnswered();
  // The bytes go out lowest first: 02 AA BB CC becomes 0xCCBBAA02 and DD EE becomes 0x0000EEDD.
  // The index 5 given with the address appears in neither word.
  std::array<UINT8, 6> address = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  // 31 addresses whose bytes 4 and 5 differ.
  std::vector<UINT8> list;
  // Bytes 4 and 5 are the ones that enter the hash. At i = 30 they are 243 and 226, so the casts
  // lose nothing.
  for (UINT8 i = 0; i < 31; ++i) {
    const UINT8 a[6] = {0x01, 0x00, 0x5E, 0x00, static_cast<UINT8>(8 * i + 3), static_cast<UINT8>(7 * i + 0x10)};
    list.insert(list.end(), a, a + 6);
  }
  std::vector<uint32_t> multicast(16, 0);
  // Word 0 carries the count in its upper half. The other 15 words hold two hashes each, so 30 fit
  // and the 31st address is left out.
  multicast[0] = GXN_VF_SET_MULTICAST | 30u << 16;
  for (UINT32 i = 0; i < 30; ++i) {
    // The hash is byte 5 followed by the upper half of byte 4. Address 0 has 0x03 and 0x10, giving
    // 0x100; address 1 has 0x0B and 0x17, giving 0x170; together they make word 1 0x01700100.
    const uint32_t hash = ((list[6 * i + 5] << 4) | (list[6 * i + 4] >> 4)) & 0xFFF;
    multicast[1 + i / 2] |= hash << (16 * (i % 2));
  }
  struct Case {
    const char* what;
    std::function<void()> send;
    std::vector<uint32_t> words;  // the request's first words
  };
  const Case cases[] = {
      {"set address", [&] { gxn_rar_set_vf(vfHw, address.data(), 5); },
       {GXN_VF_SET_MAC_ADDR, 0xCCBBAA02, 0x0000EEDD}},
      {"31 multicast addresses: 30 hashes", [&] { gxn_update_mc_addr_list_vf(vfHw, list.data(), 31); }, multicast},
      {"VLAN added", [&] { gxn_vfta_set_vf(vfHw, 100, TRUE); }, {GXN_VF_SET_VLAN | 1u << 16, 100}},
      {"VLAN removed", [&] { gxn_vfta_set_vf(vfHw, 100, FALSE); }, {GXN_VF_SET_VLAN, 100}},
      {"frame size", [&] { gxn_rlpml_set_vf(vfHw, 9018); }, {GXN_VF_SET_LPE, 9018}},
      {"promiscuous off", [&] { gxn_promisc_set_vf(vfHw, gxn_promisc_disabled); }, {GXN_VF_SET_PROMISC}},
      {"promiscuous unicast", [&] { gxn_promisc_set_vf(vfHw, gxn_promisc_unicast); },
       {GXN_VF_SET_PROMISC | 1u << 16}},
      {"promiscuous multicast", [&] { gxn_promisc_set_vf(vfHw, gxn_promisc_multicast); },
       {GXN_VF_SET_PROMISC | 2u << 16}},
      {"promiscuous both", [&] { gxn_promisc_set_vf(vfHw, gxn_promisc_enabled); },
       {GXN_VF_SET_PROMISC | 3u << 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = mailbox->requests(kVf).size();
    c.send();
    ASSERT_EQ(mailbox->requests(kVf).size(), before + 1);
    const std::vector<uint32_t>& sent = lastRequest();
    // Only as many words as the case lists are compared, since the recorded request may be longer.
    EXPECT_EQ(std::vector<uint32_t>(sent.begin(), sent.begin() + c.words.size()), c.words);
  }
  EXPECT_EQ(vfHw->mbx.timeout, 2000u);  // every answer came in time
}

TEST_F(Mailbox, RefusalsAreReportedAsEachRequestReportsThem) {
  sim::GxnMailboxResponder refusing;
  refusing.refuseAddress = true;
  refusing.refuseRequests = true;
  UINT8 address[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse ? "refused" : "acknowledged");
    // Each pass resets again, so it starts with posting on and a fresh permanent address. The
    // refusing responder leaves refuseReset alone, so the reset itself succeeds.
    resetAnswered(refuse ? refusing : sim::GxnMailboxResponder{});
    std::copy(address, address + 6, vfHw->mac.addr);
    // The argument is mac.addr itself, and the outcome is read from it: an acknowledged address
    // stays, a refused one is overwritten.
    gxn_rar_set_vf(vfHw, vfHw->mac.addr, 0);
    // A refused address goes back to the permanent one.
    const UINT8* expected = refuse ? kPermanent.data() : address;
    EXPECT_TRUE(std::equal(expected, expected + 6, vfHw->mac.addr));
    EXPECT_EQ(gxn_promisc_set_vf(vfHw, gxn_promisc_enabled), refuse ? GXN_ERR_MAC_INIT : GXN_SUCCESS);
  }
  // A type beyond the four: refused before anything is sent.
  const size_t requests = mailbox->requests(kVf).size();
  // Counting control register writes shows that the bad type is caught before the VF even tries to
  // take the buffer.
  const uint64_t writes = vfRegs().writes(GXN_V2PMAILBOX);
  EXPECT_EQ(gxn_promisc_set_vf(vfHw, gxn_num_promisc_types), GXN_ERR_MAC_INIT);
  EXPECT_EQ(mailbox->requests(kVf).size(), requests);
  EXPECT_EQ(vfRegs().writes(GXN_V2PMAILBOX), writes);
}

TEST_F(Mailbox, TheLinkIsTheVfsOnceThePfSaysItTakesRequests) {
  // Bit 1 of STATUS is the link bit, so the link-down value is 0x80080781.
  constexpr UINT32 kLinkUp = 0x80080783, kLinkDown = kLinkUp & ~2u;
  struct Case {
    const char* what;
    UINT32 status;
    bool pfSends;
    UINT32 pfWord;  // the PF's message
    UINT32 timeout;
    int32_t result;
    bool statusWanted;  // get_link_status afterwards
  };
  // GXN_SUCCESS with get_link_status still true means "ask again later". Only a link that is up,
  // together with a CTS message that could be read, clears the flag. A NACK or a timeout of 0 is
  // an error and leaves it set.
  const Case cases[] = {
      {"link down: nothing read", kLinkDown, true, GXN_VT_MSGTYPE_CTS, 2000, GXN_SUCCESS, true},
      {"the PF takes requests", kLinkUp, true, GXN_VT_MSGTYPE_CTS, 2000, GXN_SUCCESS, false},
      {"the PF is not ready yet", kLinkUp, true, 0, 2000, GXN_SUCCESS, true},
      {"the PF refuses", kLinkUp, true, GXN_VT_MSGTYPE_NACK, 2000, GXN_ERR_MAC_INIT, true},
      {"posting is off", kLinkUp, true, GXN_VT_MSGTYPE_CTS, 0, GXN_ERR_MAC_INIT, true},
      {"the buffer is the PF's", kLinkUp, false, 0, 2000, GXN_SUCCESS, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vfRegs().set(GXN_STATUS, c.status);
    if (c.pfSends) {
      ASSERT_TRUE(mailbox->pfSend(kVf, {c.pfWord}));
    } else {
      // With the PF holding the buffer the VF cannot read a message, which counts as not ready yet
      // rather than as a failure.
      ASSERT_EQ(gxn_obtain_mbx_lock_pf(pfHw, kVf), GXN_SUCCESS);
    }
    vfHw->mbx.timeout = c.timeout;
    vfHw->mac.get_link_status = true;
    EXPECT_EQ(gxn_check_for_link_vf(vfHw), c.result);
    EXPECT_EQ(vfHw->mac.get_link_status, c.statusWanted);
    // Both sides let go of the buffer, because the next case has to take it again and the last
    // kind of case leaves it with the PF.
    gxn_write_reg(pfHw, kPfControl, 0);
    gxn_write_reg(vfHw, GXN_V2PMAILBOX, 0);
  }
}

}  // namespace
}  // namespace oxltest
