// The families' device ids against each other and against the ids the
// platform already uses: each family inside its own block, no id twice, no
// id the host-interface check, the chipset table or another device takes,
// and every id named by role a row of the type its role needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "oxl/adapters/module0/gxn/gxn_device_ids.h"
#include "oxl/adapters/module1/fxn_device_ids.h"
#include "oxl/adapters/module2/zorb/zorb_device_ids.h"
#include "oxl/adapters/module3/zorbe/zorbe_device_ids.h"
#include "oxl/adapters/module4/pvx_device_ids.h"
#include "oxl/adapters/module5/qfe_device_ids.h"
#include "oxl/adapters/module6/swz_hw.h"
#include "oxl/device/oxl_adapter.h"
#include "oxl/device/oxl_branding.h"
#include "tools/common/platform_ids.h"
#include "tools/qorview/lpc_device_ids.h"

namespace {

// One family's block of ids, with first and last both inside it, and the ids to be checked against
// it.
struct Family {
  const char* name;
  UINT16 first;
  UINT16 last;
  std::vector<UINT16> ids;
};

template <size_t N>
std::vector<UINT16> idsOf(const std::array<OXL_DEVICE_ID_ROW, N>& table) {
  // Duplicates are kept on purpose: the test that collects the owners can then notice an id listed
  // twice within one table.
  std::vector<UINT16> ids;
  for (const OXL_DEVICE_ID_ROW& row : table) ids.push_back(row.DeviceId);
  return ids;
}

std::vector<Family> platformVendorFamilies() {
  std::vector<UINT16> gxn = idsOf(Global_GxnDeviceIds);
  // The two aliased ids have no row in the table, as the role test below confirms with -1, so they
  // are added by hand to take part in the block and duplicate checks.
  gxn.push_back(GXN_DEV_ID_ALIAS_OF_QOXB);
  gxn.push_back(GXN_DEV_ID_ALIAS_OF_QEBA);
  std::vector<UINT16> qfe(std::begin(QFE_PF_DEVICE_IDS), std::end(QFE_PF_DEVICE_IDS));
  qfe.insert(qfe.end(), std::begin(QFE_VF_DEVICE_IDS), std::end(QFE_VF_DEVICE_IDS));
  // The generic id is in neither the PF nor the VF list, so it has to be added separately.
  qfe.push_back(QFE_DEV_ID_GENERIC);
  return {
      {"gigabit", GXN_FIRST_DEVICE_ID, GXN_LAST_DEVICE_ID, gxn},
      {"10-gigabit", ZORBE_FIRST_DEVICE_ID, ZORBE_LAST_DEVICE_ID, idsOf(Global_ZorbeDeviceIds)},
      {"40-gigabit", QFE_FIRST_DEVICE_ID, QFE_LAST_DEVICE_ID, qfe},
      {"fast Ethernet", FXN_FIRST_DEVICE_ID, FXN_LAST_DEVICE_ID, idsOf(Global_FxnDeviceIds)},
      {"first 10-gigabit", ZORB_FIRST_DEVICE_ID, ZORB_LAST_DEVICE_ID,
       std::vector<UINT16>(std::begin(ZORB_DEVICE_IDS), std::end(ZORB_DEVICE_IDS))},
  };
}

// The platform vendor's ids already in use, each with who uses it.
std::map<UINT16, std::string> takenIds() {
  // The text is used just in failure messages. Where a later loop assigns an id that is already
  // present, the newer text replaces the older one and the id stays taken.
  std::map<UINT16, std::string> taken = {
      {0x7A01, "the platform's dual-port card"},
      {OXL_BOARD_OVERRIDE_IDS.Device, "the board whose branding is overridden"},
      {SWZ_DEV_ID_PF, "switch controller"},
      {SWZ_DEV_ID_VF, "switch controller VF"},
      {0x5A80, "the workstation's wireless card"},
      {0x1C3A, "the update scenarios' unsupported host interface"},
  };
  for (UINT16 id = 0x7B00; id <= 0x7B04; ++id) taken[id] = "platform controller branding row";
  for (UINT16 id : OXL_EMBEDDED_DEVICE_IDS) taken[id] = "embedded device";
  for (UINT32 id = 0x3E00; id <= 0x3EFF; ++id) taken[static_cast<UINT16>(id)] = "chipset function";
  for (const LPC_DEVICE_ID_ENTRY& row : LpcDeviceIds) taken[row.DeviceId] = "chipset table";
  return taken;
}

bool isHostInterfaceId(UINT16 id) {
  // Both sides are masked, so one listed id stands for each id that differs from it just in bits
  // outside the mask.
  for (uint16_t hostInterface : kHostInterfaceDeviceIds)
    if ((id & kHostInterfaceDeviceIdMask) == (hostInterface & kHostInterfaceDeviceIdMask)) return true;
  return false;
}

// Collects the ids of all five families in one owner map, so a clash shows up both within a family
// and between two of them.
TEST(DeviceIds, EachFamilyKeepsToItsBlockAndNoIdIsTakenTwice) {
  const std::map<UINT16, std::string> taken = takenIds();
  std::map<UINT16, std::string> owner;
  std::vector<Family> families = platformVendorFamilies();
  for (size_t i = 0; i < families.size(); ++i) {
    const Family& f = families[i];
    // Starting at i + 1 compares each pair of families once. Blocks are inclusive at both ends, so
    // two that share even a single boundary id overlap and fail.
    for (size_t j = i + 1; j < families.size(); ++j)
      EXPECT_TRUE(f.last < families[j].first || families[j].last < f.first) << f.name << " and " << families[j].name;
    for (UINT16 id : f.ids) {
      EXPECT_TRUE(id >= f.first && id <= f.last) << f.name << " " << std::hex << id;
      // emplace leaves an existing entry alone, so on a duplicate owner[id] still names the family
      // that listed the id first.
      EXPECT_TRUE(owner.emplace(id, f.name).second) << std::hex << id << " in " << f.name << " and " << owner[id];
      // The message is evaluated just when the check fails, which means the id is in the map; that
      // is why at() does not throw for the ids that pass.
      EXPECT_EQ(taken.count(id), 0u) << std::hex << id << " of " << f.name << " is the " << taken.at(id) << "'s";
      EXPECT_FALSE(isHostInterfaceId(id)) << std::hex << id << " of " << f.name;
    }
  }
  // The total guards against a list that lost entries, which the checks in the loop would not
  // notice. The 2 is the pair of aliased gigabit ids, 16 covers the 40-gigabit PF, VF and generic
  // ids together, and 4 is the first 10-gigabit family.
  EXPECT_EQ(owner.size(), GXN_DEVICE_ID_COUNT + 2 + ZORBE_DEVICE_ID_COUNT + 16 + FXN_DEVICE_ID_COUNT + 4);
  // The queue-pair family has its own vendor: only its two ids must differ.
  EXPECT_NE(PVX_DEVICE_IDS[0], PVX_DEVICE_IDS[1]);
  EXPECT_NE(OXL_PVX_VENDOR_ID, OXL_PLATFORM_VENDOR_ID);
}

// The type each table gives an id; -1 when the table has no such row.
template <size_t N>
int typeOf(const std::array<OXL_DEVICE_ID_ROW, N>& table, UINT16 id) {
  // A null row becomes -1, which lets a case expect an id to be absent in the same way as it
  // expects a type.
  const OXL_DEVICE_ID_ROW* row = OxlFindDeviceId(table, id);
  return row != nullptr ? row->Type : -1;
}

// Looks each role's id up in its family's table and compares the type found there. Moving an id to
// a row of another type, or dropping its row, fails the case that names the role.
TEST(DeviceIds, IdsNamedByRoleAreRowsOfTheirType) {
  struct Case {
    const char* role;
    int type;
    int expected;
  };
  // The two aliased ids expect -1: the table holds the alias, with type 20 or 25, and not the id
  // it stands for.
  const Case cases[] = {
      {"gigabit alias of gxn_qoxb", typeOf(Global_GxnDeviceIds, GXN_DEV_ID_QOXB_ALIAS), 20},
      {"gigabit alias of gxn_qeba", typeOf(Global_GxnDeviceIds, GXN_DEV_ID_QEBA_ALIAS), 25},
      {"gigabit aliased id of gxn_qoxb", typeOf(Global_GxnDeviceIds, GXN_DEV_ID_ALIAS_OF_QOXB), -1},
      {"gigabit aliased id of gxn_qeba", typeOf(Global_GxnDeviceIds, GXN_DEV_ID_ALIAS_OF_QEBA), -1},
      {"gigabit VF 0", typeOf(Global_GxnDeviceIds, GXN_VF_DEVICE_IDS[0]), 32},
      {"gigabit VF 1", typeOf(Global_GxnDeviceIds, GXN_VF_DEVICE_IDS[1]), 32},
      {"gigabit VF 2", typeOf(Global_GxnDeviceIds, GXN_VF_DEVICE_IDS[2]), 33},
      {"gigabit VF 3", typeOf(Global_GxnDeviceIds, GXN_VF_DEVICE_IDS[3]), 33},
      {"gigabit single queue 0", typeOf(Global_GxnDeviceIds, GXN_SINGLE_QUEUE_DEVICE_IDS[0]), 21},
      {"gigabit single queue 1", typeOf(Global_GxnDeviceIds, GXN_SINGLE_QUEUE_DEVICE_IDS[1]), 21},
      {"gigabit single queue 2", typeOf(Global_GxnDeviceIds, GXN_SINGLE_QUEUE_DEVICE_IDS[2]), 22},
      {"gigabit single queue 3", typeOf(Global_GxnDeviceIds, GXN_SINGLE_QUEUE_DEVICE_IDS[3]), 22},
      {"gigabit qomd on the reduced path", typeOf(Global_GxnDeviceIds, GXN_DEV_ID_QOMD_REDUCED), 16},
      {"gigabit chipset-LAN FPGA 0", typeOf(Global_GxnDeviceIds, GXN_QOXA_FPGA_DEVICE_IDS[0]), 20},
      {"gigabit chipset-LAN FPGA 1", typeOf(Global_GxnDeviceIds, GXN_QOXA_FPGA_DEVICE_IDS[1]), 20},
      {"gigabit qoxa configuration bit 0, 0", typeOf(Global_GxnDeviceIds, GXN_QOXA_SW_CONFIG_BIT0_DEVICE_IDS[0]), 19},
      {"gigabit qoxa configuration bit 0, 1", typeOf(Global_GxnDeviceIds, GXN_QOXA_SW_CONFIG_BIT0_DEVICE_IDS[1]), 19},
      {"gigabit qoxd PHY tuning", typeOf(Global_GxnDeviceIds, GXN_DEV_ID_QYGD_TUNING), 22},
      {"gigabit qoxf K1 clock 0", typeOf(Global_GxnDeviceIds, GXN_QOXF_K1_CLOCK_DEVICE_IDS[0]), 24},
      {"gigabit qoxf K1 clock 1", typeOf(Global_GxnDeviceIds, GXN_QOXF_K1_CLOCK_DEVICE_IDS[1]), 24},
      {"10-gigabit FPGA qxb", typeOf(Global_ZorbeDeviceIds, ZORBE_FPGA_DEVICE_IDS[0]), 2},
      {"10-gigabit FPGA qxc", typeOf(Global_ZorbeDeviceIds, ZORBE_FPGA_DEVICE_IDS[1]), 4},
      {"10-gigabit FPGA qxd", typeOf(Global_ZorbeDeviceIds, ZORBE_FPGA_DEVICE_IDS[2]), 6},
      {"10-gigabit FPGA qxd 2", typeOf(Global_ZorbeDeviceIds, ZORBE_FPGA_DEVICE_IDS[3]), 6},
      {"10-gigabit VF qxb", typeOf(Global_ZorbeDeviceIds, ZORBE_VF_DEVICE_IDS[1]), 3},
      {"10-gigabit VF of a qxb scan", typeOf(Global_ZorbeDeviceIds, ZORBE_DEV_ID_QXB_VF), 3},
      {"10-gigabit VF of a qxc scan", typeOf(Global_ZorbeDeviceIds, ZORBE_DEV_ID_QXC_VF), 5},
      {"10-gigabit VF qxc", typeOf(Global_ZorbeDeviceIds, ZORBE_VF_DEVICE_IDS[3]), 5},
      {"10-gigabit bypass qxb", typeOf(Global_ZorbeDeviceIds, ZORBE_BYPASS_DEVICE_IDS[0]), 2},
      {"10-gigabit bypass qxc", typeOf(Global_ZorbeDeviceIds, ZORBE_BYPASS_DEVICE_IDS[1]), 4},
      {"10-gigabit QSFP", typeOf(Global_ZorbeDeviceIds, ZORBE_DEV_ID_QXB_QSFP), 2},
      {"10-gigabit flushed writes", typeOf(Global_ZorbeDeviceIds, ZORBE_DEV_ID_QXD_FLUSHED_WRITES), 6},
  };
  for (const Case& c : cases) EXPECT_EQ(c.type, c.expected) << c.role;

  // Roles that must not share an id.
  std::set<UINT16> zorbeRoles(std::begin(ZORBE_FPGA_DEVICE_IDS), std::end(ZORBE_FPGA_DEVICE_IDS));
  // A set drops repeats, so an id used for two of these roles makes it smaller than the number of
  // ids put in.
  zorbeRoles.insert(std::begin(ZORBE_BYPASS_DEVICE_IDS), std::end(ZORBE_BYPASS_DEVICE_IDS));
  zorbeRoles.insert(ZORBE_DEV_ID_QXB_QSFP);
  // Four FPGA ids, two bypass ids and the QSFP id make 7.
  EXPECT_EQ(zorbeRoles.size(), 7u);

  // The 40-gigabit groups: a single id, runs of three and seven, a single
  // id, each apart from the next; the generic id in neither group.
  const UINT16* pf = QFE_PF_DEVICE_IDS;
  // These indexes are the ones that continue a run: 2 and 3 make pf[1] to pf[3] the run of three,
  // and 5 to 10 make pf[4] to pf[10] the run of seven.
  for (int i : {2, 3, 5, 6, 7, 8, 9, 10}) EXPECT_EQ(pf[i], pf[i - 1] + 1) << i;
  // At the start of each new group the id must skip at least one value. If pf[3] were 0x100, for
  // example, pf[4] would have to be 0x102 or more.
  for (int i : {1, 4, 11}) EXPECT_GT(pf[i], pf[i - 1] + 1) << i;
  EXPECT_EQ(QFE_DEV_ID_LINKLESS, pf[0]);
  for (UINT16 id : QFE_PF_DEVICE_IDS) EXPECT_NE(id, QFE_DEV_ID_GENERIC);
  for (UINT16 id : QFE_VF_DEVICE_IDS) EXPECT_NE(id, QFE_DEV_ID_GENERIC);

  // The first 10-gigabit family's optics ids are three of its four ids.
  std::set<UINT16> optics = {ZORB_DEV_ID_CORRIN, ZORB_DEV_ID_XPAK, ZORB_DEV_ID_ELVUN};
  // Checked before the lookups, because two optics names with the same id would merge in the set
  // and still be found.
  EXPECT_EQ(optics.size(), 3u);
  for (UINT16 id : optics) EXPECT_NE(std::find(std::begin(ZORB_DEVICE_IDS), std::end(ZORB_DEVICE_IDS), id),
                                     std::end(ZORB_DEVICE_IDS));
}

// Each table holds as many rows of each type as its family gives.
TEST(DeviceIds, TablesHoldTheirFamiliesRowCounts) {
  // A generic lambda, since the tables are arrays of different lengths and so of different types.
  // A type without rows gets no key, which makes the size of the map the number of types in use.
  auto counts = [](const auto& table) {
    std::map<int, int> n;
    for (const OXL_DEVICE_ID_ROW& row : table) ++n[row.Type];
    return n;
  };
  const std::map<int, int> gxn = counts(Global_GxnDeviceIds);
  EXPECT_EQ(gxn.size(), 33u);  // types 1 to 33, every row filled
  // Rows of a std::array that have no initializer are zeroed, so a table declared longer than its
  // list would show up here as type 0.
  EXPECT_EQ(gxn.count(0), 0u);
  // Comparing whole maps also fails on a type that is not listed. The counts add up to 47 rows.
  EXPECT_EQ(counts(Global_ZorbeDeviceIds), (std::map<int, int>{{1, 12}, {2, 20}, {3, 2}, {4, 5}, {5, 2}, {6, 4}, {7, 2}}));
  // Type 0 is a real type in this table, so an unfilled row would show as a sixth row of type 0
  // and not as a new key. Type 1 must have no rows, and the total is 41.
  EXPECT_EQ(counts(Global_FxnDeviceIds), (std::map<int, int>{{0, 5}, {2, 2}, {3, 5}, {4, 6}, {5, 8}, {6, 8}, {7, 7}}));
}

}  // namespace
