// The RDMA engine's address tables and small control commands: their WQEs
// byte for byte, the index and pointer refusals that take no WQE, the
// ring-full messages, and the local MAC/IP allocation answered by the
// simulated engine.
#include <functional>
#include <string>

#include "tests/oxl/adapters/module5/qfiw/qfiw_test.h"

namespace oxltest {
namespace {

using QfiwAddress = QfiwTest;

UINT8 kMac[6] = {0x02, 0x00, 0x00, 0x0A, 0x0B, 0x0C};
constexpr UINT64 kMacQword = 0x0200000A0B0C;

TEST_P(QfiwAddress, CommandsWriteTheirWqesByteForByte) {
  struct Case {
    const char* name;
    std::function<qfe_status_code(qfiw_cqp*)> issue;
    Qwords expected;
  };
  qfiw_add_arp_cache_entry_info arp{kMac, 1, 5, FALSE};
  qfiw_add_arp_cache_entry_info permanentArp{kMac, 0x77, 4095, TRUE};
  qfiw_apbvt_info removePort{0x1234, FALSE};
  qfiw_apbvt_info addPort{80, TRUE};
  qfiw_local_mac_ipaddr_entry_info ipv4Only{0x1111, 0x2222, 0xC0A80001, TRUE, FALSE, kMac, 0x3F};
  qfiw_local_mac_ipaddr_entry_info both{0x1111, 0x2222, 0xC0A80001, TRUE, TRUE, kMac, 2};
  qfiw_local_mac_ipaddr_entry_info ipv6Only{0x1111, 0x2222, 0xC0A80001, FALSE, TRUE, kMac, 1};
  qfiw_cqp_manage_push_page_info page{1023, 0x2A5, 7};
  const Case cases[] = {
      {"add arp", [&](qfiw_cqp* c) { return qfiw_add_arp_cache_entry(c, &arp, 0, FALSE); },
       {0, 1, kMacQword, kValid | opcode(0x0F) | 5 | 1ull << 42, 0, 0, 0, 0}},
      {"add arp, permanent, last index",
       [&](qfiw_cqp* c) { return qfiw_add_arp_cache_entry(c, &permanentArp, 0, FALSE); },
       {0, 0x77, kMacQword, kValid | opcode(0x0F) | 4095 | 1ull << 42 | 1ull << 43, 0, 0, 0, 0}},
      {"delete arp", [](qfiw_cqp* c) { return qfiw_delete_arp_cache_entry(c, 0, 4095, FALSE); },
       {0, 0, 0, kValid | opcode(0x0F) | 4095, 0, 0, 0, 0}},
      {"query arp", [](qfiw_cqp* c) { return qfiw_query_arp_cache_entry(c, 0, 9, FALSE); },
       {0, 0, 0, kValid | opcode(0x0F) | 9 | 1ull << 44, 0, 0, 0, 0}},
      {"apbvt remove", [&](qfiw_cqp* c) { return qfiw_manage_apbvt_entry(c, &removePort, 0, FALSE); },
       {0, 0, 0x1234, kValid | opcode(0x23), 0, 0, 0, 0}},
      {"apbvt add", [&](qfiw_cqp* c) { return qfiw_manage_apbvt_entry(c, &addPort, 0, FALSE); },
       {0, 0, 80, kValid | opcode(0x23) | 1ull << 62, 0, 0, 0, 0}},
      {"allocate local mac/ip", [](qfiw_cqp* c) { return qfiw_alloc_local_mac_ipaddr_entry(c, 0, FALSE); },
       {0, 0, 0, kValid | opcode(0x14), 0, 0, 0, 0}},
      {"add local mac/ip, ipv4 only",
       [&](qfiw_cqp* c) { return qfiw_add_local_mac_ipaddr_entry(c, &ipv4Only, 0, FALSE); },
       {0, 0, 0xC0A80001, kValid | opcode(0x0E) | 0x3F | 1ull << 42, kMacQword, 0, 0, 0}},
      {"add local mac/ip, both", [&](qfiw_cqp* c) { return qfiw_add_local_mac_ipaddr_entry(c, &both, 0, FALSE); },
       {0x1111, 0x2222, 0xC0A80001, kValid | opcode(0x0E) | 2 | 1ull << 42 | 1ull << 43, kMacQword, 0, 0, 0}},
      {"add local mac/ip, ipv6 only",
       [&](qfiw_cqp* c) { return qfiw_add_local_mac_ipaddr_entry(c, &ipv6Only, 0, FALSE); },
       {0x1111, 0x2222, 0, kValid | opcode(0x0E) | 1 | 1ull << 43, kMacQword, 0, 0, 0}},
      {"delete local mac/ip", [](qfiw_cqp* c) { return qfiw_delete_local_mac_ipaddr_entry(c, 0, 0x3F, FALSE); },
       {0, 0, 0, kValid | opcode(0x0E) | 0x3F | 1ull << 62, 0, 0, 0, 0}},
      {"push page", [&](qfiw_cqp* c) { return qfiw_manage_push_page(c, &page, 0, FALSE); },
       {0, 0, 0x2A5, kValid | opcode(0x11) | 1023, 0, 0, 0, 0}},
      {"nop", [](qfiw_cqp* c) { return qfiw_cqp_nop(c, 0, FALSE); }, {0, 0, 0, kValid | opcode(0x24), 0, 0, 0, 0}},
      {"suspend", [](qfiw_cqp* c) { return qfiw_suspend_qp(c, 0, 0x3FFFF, FALSE); },
       {0, 0, 0, kValid | opcode(0x29) | 0x3FFFF, 0, 0, 0, 0}},
      {"resume", [](qfiw_cqp* c) { return qfiw_resume_qp(c, 0, 17, 0x155, FALSE); },
       {0, 0, 0x155, kValid | opcode(0x2A) | 17, 0, 0, 0, 0}},
      {"update pe sds",
       [](qfiw_cqp* c) { return qfiw_update_pe_sds(c, 0, 0xFEDCBA9876543210, 0x12345, 0x7F, FALSE); },
       {0x2345, 0xFEDCBA9876543210, 0x3F, kValid | opcode(0x1F), 0, 0, 0, 0}},
  };
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(initCqp(), QFE_SUCCESS);
    ASSERT_EQ(c.issue(&cqp), QFE_SUCCESS);
    EXPECT_EQ(readWqe(sq.pa), c.expected);
    EXPECT_EQ(cqp.sq_ring.head, 1u);
  }
  EXPECT_TRUE(pe->received.empty());
}

TEST_P(QfiwAddress, RefusalsTakeNoWqeAndSayWhy) {
  struct Case {
    const char* name;
    std::function<qfe_status_code(qfiw_cqp*)> issue;
    qfe_status_code status;
    const char* message;
  };
  qfiw_add_arp_cache_entry_info farArp{kMac, 1, 4096, FALSE};
  qfiw_add_arp_cache_entry_info noMac{nullptr, 1, 5, FALSE};
  qfiw_cqp_manage_push_page_info page1024{1024, 0, 0};
  qfiw_cqp_manage_push_page_info page4095{4095, 0, 0};
  qfiw_local_mac_ipaddr_entry_info noLocalMac{0, 0, 1, TRUE, FALSE, nullptr, 0};
  const Case cases[] = {
      {"add arp past the table", [&](qfiw_cqp* c) { return qfiw_add_arp_cache_entry(c, &farArp, 0, TRUE); },
       QFE_ERR_INVALID_ARP_INDEX, "qfiw_add_arp_cache_entry: arp index 0x1000 >= max 0x1000"},
      {"delete arp past the table", [](qfiw_cqp* c) { return qfiw_delete_arp_cache_entry(c, 0, 4096, TRUE); },
       QFE_ERR_INVALID_ARP_INDEX, "qfiw_delete_arp_cache_entry: arp index 0x1000 >= max 0x1000"},
      {"query arp past the table", [](qfiw_cqp* c) { return qfiw_query_arp_cache_entry(c, 0, 0xFFFF, TRUE); },
       QFE_ERR_INVALID_ARP_INDEX, "qfiw_query_arp_cache_entry: arp index 0xffff >= max 0x1000"},
      {"add arp without info", [](qfiw_cqp* c) { return qfiw_add_arp_cache_entry(c, nullptr, 0, TRUE); },
       QFE_ERR_BAD_PTR, "qfiw_add_arp_cache_entry: bad info ptr"},
      {"add arp without mac", [&](qfiw_cqp* c) { return qfiw_add_arp_cache_entry(c, &noMac, 0, TRUE); },
       QFE_ERR_BAD_PTR, "qfiw_add_arp_cache_entry: bad mac_addr ptr"},
      {"push page past the field", [&](qfiw_cqp* c) { return qfiw_manage_push_page(c, &page1024, 0, TRUE); },
       QFE_ERR_INVALID_PUSH_PAGE_INDEX, "qfiw_manage_push_page: push page index (0x400) is more than max 0x400"},
      {"push page at the old limit", [&](qfiw_cqp* c) { return qfiw_manage_push_page(c, &page4095, 0, TRUE); },
       QFE_ERR_INVALID_PUSH_PAGE_INDEX, "qfiw_manage_push_page: push page index (0xfff) is more than max 0x400"},
      {"push page without info", [](qfiw_cqp* c) { return qfiw_manage_push_page(c, nullptr, 0, TRUE); },
       QFE_ERR_BAD_PTR, "qfiw_manage_push_page: bad info ptr"},
      {"apbvt without info", [](qfiw_cqp* c) { return qfiw_manage_apbvt_entry(c, nullptr, 0, TRUE); },
       QFE_ERR_BAD_PTR, "qfiw_manage_apbvt_entry: bad info ptr"},
      {"local mac/ip without mac",
       [&](qfiw_cqp* c) { return qfiw_add_local_mac_ipaddr_entry(c, &noLocalMac, 0, TRUE); }, QFE_ERR_BAD_PTR,
       "qfiw_add_local_mac_ipaddr_entry: bad info ptr"},
      {"nop on no cqp", [](qfiw_cqp*) { return qfiw_cqp_nop(nullptr, 0, TRUE); }, QFE_ERR_BAD_PTR,
       "qfiw_cqp_nop: bad cqp ptr"},
      {"resume on an untagged cqp",
       [](qfiw_cqp* c) {
         qfiw_cqp copy = *c;
         copy.signature = 0;
         return qfiw_resume_qp(&copy, 0, 1, 1, TRUE);
       },
       QFE_ERR_BAD_PTR, "qfiw_resume_qp: bad cqp ptr"},
      {"sds on no cqp", [](qfiw_cqp*) { return qfiw_update_pe_sds(nullptr, 0, 0, 0, 0, TRUE); }, QFE_ERR_BAD_PTR,
       "qfiw_update_pe_sds: bad cqp ptr"},
  };
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  ASSERT_EQ(initCqp(), QFE_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearLog();
    EXPECT_EQ(c.issue(&cqp), c.status);
    EXPECT_TRUE(logged(c.message));
    EXPECT_EQ(cqp.sq_ring.head, 0u);
    EXPECT_EQ(readWqe(sq.pa), Qwords{});
  }
}

TEST_P(QfiwAddress, AFullRingIsReportedWithEachCommandsOwnMessage) {
  struct Case {
    const char* name;
    std::function<qfe_status_code(qfiw_cqp*)> issue;
    const char* message;  // none for the SD update
  };
  qfiw_local_mac_ipaddr_entry_info entry{0, 0, 1, TRUE, FALSE, kMac, 0};
  const Case cases[] = {
      {"nop", [](qfiw_cqp* c) { return qfiw_cqp_nop(c, 0, FALSE); }, "qfiw_cqp_nop: cqp sq ring full"},
      {"add local", [&](qfiw_cqp* c) { return qfiw_add_local_mac_ipaddr_entry(c, &entry, 0, FALSE); },
       "qfiw_add_local_mac_ipaddr_entry:cqp sq ring full"},
      {"allocate local", [](qfiw_cqp* c) { return qfiw_alloc_local_mac_ipaddr_entry(c, 0, FALSE); },
       "qfiw_alloc_local_mac_ipaddr_entry: sq ring full"},
      {"delete local", [](qfiw_cqp* c) { return qfiw_delete_local_mac_ipaddr_entry(c, 0, 1, FALSE); },
       "qfiw_delete_local_mac_ipaddr_entry: sq ring full"},
      {"delete arp", [](qfiw_cqp* c) { return qfiw_delete_arp_cache_entry(c, 0, 1, FALSE); },
       "qfiw_delete_arp_cache_entry: cqp sq ring full"},
      {"update sds", [](qfiw_cqp* c) { return qfiw_update_pe_sds(c, 0, 0, 0, 0, FALSE); }, nullptr},
  };
  ASSERT_EQ(initDevice(), QFE_SUCCESS);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(initCqp(), QFE_SUCCESS);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(qfiw_cqp_nop(&cqp, 0, FALSE), QFE_SUCCESS);
    clearLog();
    EXPECT_EQ(c.issue(&cqp), QFE_ERR_RING_FULL);
    if (c.message != nullptr) EXPECT_TRUE(logged(c.message));
    else EXPECT_FALSE(logged("qfiw_update_pe_sds"));
    EXPECT_EQ(cqp.sq_ring.head, 3u);
  }
}

TEST_P(QfiwAddress, TheEngineAnswersEachAllocatedLocalEntryAsTheReturnValue) {
  bringUp();
  for (UINT32 expected = 0; expected < 2; ++expected) {
    ASSERT_EQ(qfiw_alloc_local_mac_ipaddr_entry(&cqp, 40 + expected, TRUE), QFE_SUCCESS);
    qfiw_ccq_cqe_info info{};
    ASSERT_EQ(qfiw_poll_for_cqp_op_done(&cqp, 0x14, &info), QFE_SUCCESS);
    EXPECT_EQ(info.op_ret_val, expected);
    EXPECT_EQ(info.scratch, 40u + expected);
  }
  // A command written but not posted goes out with the next doorbell.
  ASSERT_EQ(qfiw_cqp_nop(&cqp, 7, FALSE), QFE_SUCCESS);
  EXPECT_EQ(pe->count(0x24), 0u);
  ASSERT_EQ(qfiw_suspend_qp(&cqp, 8, 3, TRUE), QFE_SUCCESS);
  ASSERT_EQ(qfiw_poll_for_cqp_op_done(&cqp, 0x24, nullptr), QFE_SUCCESS);
  ASSERT_EQ(qfiw_poll_for_cqp_op_done(&cqp, 0x29, nullptr), QFE_SUCCESS);
  EXPECT_EQ(pe->count(0x24), 1u);
  EXPECT_EQ(pe->last(0x29)->qwords[3] & 0xFFFFFFFF, 3u);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Modes, QfiwAddress, QFIW_MODES);

}  // namespace oxltest
