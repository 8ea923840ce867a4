// Module 3's statistics: every counter register clears on read, so each
// read is added into HwStats, which only the clear operation zeroes.
#include <cstddef>
#include <cstring>

#include "oxl/adapters/module3/oxl_module3.h"
#include "oxl/adapters/module3/zorbe/zorbe_api.h"
#include "oxl/adapters/module3/zorbe_diag.h"
#include "oxl/adapters/module3/zorbe_i.h"
#include "oxl/device/oxl_generic_helpers.h"
#include "oxl/os/oxl_status.h"

namespace {

// MDIO device address 3 is the PCS in IEEE 802.3 clause 45 addressing.
constexpr UINT32 kMdioPcsDevice = 3;

// One counter or a bank of them: where the shared variant and the first
// generation's variant read them.
struct CounterRow {
  // Counter i of a row is read at reg + stride * i and added to the i-th UINT64 from this offset,
  // so count must not exceed the length of the field's array.
  size_t field;  // offset of the first UINT64 in zorbe_hw_stats
  UINT32 count;
  OXL_REGISTER reg;
  UINT32 stride;
  OXL_REGISTER qxaReg;
  UINT32 qxaStride;
  // Set for qbtc alone: on qxa even the shared variant must read that bank at 0x6034 in steps of
  // 0x40, not at 0x8700 in steps of 8.
  bool qxaRegOnShared = false;  // the shared variant on qxa reads qxaReg too
};

// A single counter has count 1, so its strides of 0 never matter.
#define COUNTER(f, reg, qxaReg) CounterRow{offsetof(zorbe_hw_stats, f), 1, reg, 0, qxaReg, 0}
#define BANK(f, n, reg, stride, qxaReg, qxaStride) \
  CounterRow{offsetof(zorbe_hw_stats, f), n, reg, stride, qxaReg, qxaStride}

// clang-format off
constexpr CounterRow kCounters[] = {
    COUNTER(illerrc, 0x4004, 0x4004),
    COUNTER(errbc, 0x4008, 0x4008),
    COUNTER(mspdc, 0x4010, 0x4010),
    COUNTER(mlfc, 0x4034, 0x4034),
    COUNTER(mrfc, 0x4038, 0x4038),
    COUNTER(rlec, 0x4040, 0x4040),
    COUNTER(lxontxc, 0x3F60, 0x3F60),
    COUNTER(lxonrxc, 0x41A4, 0xCF60),
    COUNTER(lxofftxc, 0x3F68, 0x3F68),
    COUNTER(lxoffrxc, 0x41A8, 0xCF68),
    COUNTER(prc64, 0x405C, 0x405C),
    COUNTER(prc127, 0x4060, 0x4060),
    COUNTER(prc255, 0x4064, 0x4064),
    COUNTER(prc511, 0x4068, 0x4068),
    COUNTER(prc1023, 0x406C, 0x406C),
    COUNTER(prc1522, 0x4070, 0x4070),
    COUNTER(gprc, 0x4074, 0x4074),
    COUNTER(bprc, 0x4078, 0x4078),
    COUNTER(mprc, 0x407C, 0x407C),
    COUNTER(gptc, 0x4080, 0x4080),
    COUNTER(ruc, 0x40A4, 0x40A4),
    COUNTER(rfc, 0x40A8, 0x40A8),
    COUNTER(roc, 0x40AC, 0x40AC),
    COUNTER(rjc, 0x40B0, 0x40B0),
    COUNTER(mngprc, 0x40B4, 0x40B4),
    COUNTER(mngpdc, 0x40B8, 0x40B8),
    COUNTER(mngptc, 0xCF90, 0xCF90),
    COUNTER(ptc64, 0x40D8, 0x40D8),
    COUNTER(ptc127, 0x40DC, 0x40DC),
    COUNTER(ptc255, 0x40E0, 0x40E0),
    COUNTER(ptc511, 0x40E4, 0x40E4),
    COUNTER(ptc1023, 0x40E8, 0x40E8),
    COUNTER(ptc1522, 0x40EC, 0x40EC),
    COUNTER(mptc, 0x40F0, 0x40F0),
    COUNTER(bptc, 0x40F4, 0x40F4),
    COUNTER(xec, 0x4120, 0x4120),
    BANK(mpc, 8, 0x3FA0, 4, 0x3FA0, 4),
    BANK(rnbc, 8, 0x3FC0, 4, 0x3FC0, 4),
    BANK(pxontxc, 8, 0x3F00, 4, 0x3F00, 4),
    BANK(pxofftxc, 8, 0x3F20, 4, 0x3F20, 4),
    BANK(pxonrxc, 8, 0x4140, 4, 0xCF00, 4),
    BANK(pxoffrxc, 8, 0x4160, 4, 0xCF20, 4),
    BANK(qprc, 16, 0x1030, 0x40, 0x1030, 0x40),
    BANK(qbrc, 16, 0x1034, 0x40, 0x1034, 0x40),
    BANK(qptc, 16, 0x6030, 0x40, 0x6030, 0x40),
    CounterRow{offsetof(zorbe_hw_stats, qbtc), 16, 0x8700, 8, 0x6034, 0x40, true},
};
// clang-format on

#undef COUNTER
#undef BANK

// Octet counters: low and high dwords as one value; the first generation
// keeps only the high register.
struct OctetRow {
  size_t field;
  OXL_REGISTER low;
  OXL_REGISTER high;
};
constexpr OctetRow kOctets[] = {
    {offsetof(zorbe_hw_stats, gorc), 0x4088, 0x408C},
    {offsetof(zorbe_hw_stats, gotc), 0x4090, 0x4094},
    {offsetof(zorbe_hw_stats, tor), 0x40C0, 0x40C4},
};

// With kPacketBuffers this bounds the mpc bank, 0x3FA0 to 0x3FBC, by which accumulate recognises
// missed packets.
constexpr OXL_REGISTER kMissedPackets = 0x3FA0;
constexpr UINT32 kPacketBuffers = 8;

// The offset is in bytes, hence the step through UINT8*. The field must be a UINT64 or an array of
// them, or the sum lands on a neighbour.
UINT64* counter(zorbe_hw_stats& stats, size_t field) {
  return reinterpret_cast<UINT64*>(reinterpret_cast<UINT8*>(&stats) + field);
}

UINT32 readMac(OXL_ADAPTER_HANDLE h, OXL_REGISTER reg) { return _OxlReadMacReg(h, reg); }

// The read's status is not looked at; value starts at 0, so a read that stores nothing adds
// nothing.
UINT32 readPcs(zorbe_hw* hw, UINT32 reg) {
  UINT16 value = 0;
  zorbe_read_phy_reg(hw, reg, kMdioPcsDevice, &value);
  return value;
}

// Adds this call's reads into the counters; the first generation's variant
// applies its corrections.
void accumulate(OXL_ADAPTER_HANDLE h, OXL_ZORBE_INTERFACE* z, bool qxaVariant) {
  zorbe_hw_stats& stats = z->HwStats;
  // qxaVariant says which entry point was called, qxa which hardware is present; the two are
  // independent, and the register choice below needs both.
  const bool qxa = h->OxlMacType == OXL_MAC_TYPE_ZORBE_QXA;
  UINT64 missed = 0;
  UINT64 broadcast = 0;
  for (const CounterRow& row : kCounters) {
    const bool useQxa = qxaVariant || (qxa && row.qxaRegOnShared);
    const OXL_REGISTER first = useQxa ? row.qxaReg : row.reg;
    const UINT32 stride = useQxa ? row.qxaStride : row.stride;
    UINT64* out = counter(stats, row.field);
    for (UINT32 i = 0; i < row.count; ++i) {
      // For example, qprc counter 2 is at 0x1030 + 0x40 * 2 = 0x10B0, and qbtc counter 3 is at
      // 0x8718, or at 0x60F4 with the qxa registers.
      const OXL_REGISTER reg = first + stride * i;
      // Read once and kept, because the read clears the register: a second read for the missed or
      // broadcast sums would lose counts.
      const UINT32 value = readMac(h, reg);
      out[i] += value;
      // The upper bound is exclusive: 0x3FA0 + 4 * 8 = 0x3FC0 is already the first rnbc register.
      if (reg >= kMissedPackets && reg < kMissedPackets + 4 * kPacketBuffers) missed += value;
      if (row.field == offsetof(zorbe_hw_stats, bprc)) broadcast = value;
    }
  }
  for (const OctetRow& row : kOctets) {
    UINT64 value = 0;
    if (qxaVariant) {
      value = readMac(h, row.high);
    } else {
      value = readMac(h, row.low);
      // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
      value |= UINT64{readMac(h, row.high)} << 32;
    }
    *counter(stats, row.field) += value;
  }
  // missed and broadcast hold this call's reads only, while the totals were corrected by earlier
  // calls already; subtracting running sums here would count old packets twice. Each test keeps an
  // unsigned total from wrapping below zero: gprc 100 with 3 missed becomes 97, gprc 2 with 3
  // missed stays 2.
  if (qxaVariant) {
    stats.mpctotal += missed;
    if (stats.gprc >= missed) stats.gprc -= missed;
    if (stats.mprc >= broadcast) stats.mprc -= broadcast;
  }
  zorbe_hw* hw = &z->Shared;
  if (h->OxlMacType == OXL_MAC_TYPE_ZORBE_QXC && !hw->mac.is_fpga) {
    // The low five bits of 0xE811 sit above the 16 bits of 0xE810: reads of 0x0002 and 0x0010 add
    // 0x20010.
    stats.pcrc8ec += ((readPcs(hw, 0xE811) & 0x1F) << 16) | readPcs(hw, 0xE810);
    stats.ldpcec += (UINT64{readPcs(hw, 0xE821)} << 16) | readPcs(hw, 0xE820);
  }
}

// Shared body of both statistics calls. Every check comes before the first register read, so a
// rejected call does not clear counts that nobody receives. The size is tested first, so a short
// buffer is reported even for an invalid handle.
OXL_STATUS getStatistics(OXL_ADAPTER_HANDLE h, void* buffer, UINT32 size, bool qxaVariant) {
  if (size < sizeof(zorbe_hw_stats)) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  OXL_ZORBE_INTERFACE* z = OXL_IS_HANDLE_VALID(h) ? _OxlZorbeInterface(h) : nullptr;
  if (z == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  if (buffer == nullptr) return OXL_BAD_PARAMETER;
  _OxlZorbeUpdateTxRxStatistics(h, TRUE, TRUE);
  _OxlZorbeGetHwStatFailures(h);
  accumulate(h, z, qxaVariant);
  // The caller gets the running totals, not this call's increase; a larger buffer is left
  // untouched past the structure.
  std::memcpy(buffer, &z->HwStats, sizeof z->HwStats);
  return OXL_SUCCESS;
}

}  // namespace

OXL_STATUS _OxlZorbeGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size) {
  return getStatistics(handle, buffer, size, false);
}

OXL_STATUS _OxlZorbeQxaGetAdapterStatistics(OXL_ADAPTER_HANDLE handle, void* buffer, UINT32 size) {
  return getStatistics(handle, buffer, size, true);
}

// Both halves are needed: with only HwStats zeroed, counts still waiting in the registers would be
// added by the next statistics call.
OXL_STATUS _OxlZorbeClearAdapterStatistics(OXL_ADAPTER_HANDLE handle) {
  OXL_ZORBE_INTERFACE* z = OXL_IS_HANDLE_VALID(handle) ? _OxlZorbeInterface(handle) : nullptr;
  if (z == nullptr) return OxlCode(OXL_CODE_INVALID_ADAPTER_HANDLE);
  zorbe_clear_hw_cntrs(&z->Shared);
  z->HwStats = zorbe_hw_stats{};
  return OXL_SUCCESS;
}
