// The hardware layer's seam to the library: MAC registers by offset (with
// the oldest MAC's register map translated), the flash-register window, I/O
// ports, PCI configuration words, delays and the layer's log lines, and the
// two semaphores several families share. Everything goes through the
// adapter record in `back`. It also declares the little the layer takes of
// module 0 (its I/O-port register window and its statistics record): the
// one header through which the layer reaches module 0.
#pragma once

#include <array>

#include "oxl/adapters/module0/gxn/gxn_hw.h"
#include "oxl/os/oxl_types.h"

// Log masks: function entry, and the layer's messages (each message begins
// with the reporting function's name, a colon and a blank).
inline constexpr UINT32 GXN_DEBUG_ENTRY = 0x00010000;
inline constexpr UINT32 GXN_DEBUG = 0x00000040;

// "Entering <name>".
void gxn_trace_entry(const char* name);

// ---- Register offsets the seam and several Parts of the layer name
inline constexpr UINT32 GXN_STATUS = 0x00008;  // a read of it is the flush
inline constexpr UINT32 GXN_SWSM = 0x05B50;
inline constexpr UINT32 GXN_EXTCNF_CTRL = 0x00F00;

// The oldest MAC's register map: an offset of the left column lives at the
// right one. One table for the layer and module 0.
struct gxn_register_move {
  UINT32 from;
  UINT32 to;
};
inline constexpr std::array<gxn_register_move, 26> GXN_QAPC_REGISTER_MAP = {{
    {0x02160, 0x00168}, {0x02168, 0x00160}, {0x02410, 0x08000}, {0x02418, 0x08008}, {0x02800, 0x00110},
    {0x02804, 0x00114}, {0x02808, 0x00118}, {0x02810, 0x00120}, {0x02818, 0x00128}, {0x02820, 0x00108},
    {0x02900, 0x00138}, {0x02904, 0x0013C}, {0x02908, 0x00140}, {0x02910, 0x00148}, {0x02918, 0x00150},
    {0x03410, 0x08010}, {0x03418, 0x08018}, {0x03800, 0x00420}, {0x03804, 0x00424}, {0x03808, 0x00428},
    {0x03810, 0x00430}, {0x03818, 0x00438}, {0x03820, 0x00440}, {0x05200, 0x00200}, {0x05400, 0x00040},
    {0x05600, 0x00600},
}};

// Where the oldest MAC keeps the register at `offset`.
constexpr UINT32 gxn_qapc_register(UINT32 offset) {
  for (const gxn_register_move& move : GXN_QAPC_REGISTER_MAP)
    if (move.from == offset) return move.to;
  return offset;
}

// The offset as this adapter's MAC has it: translated below MAC type 2.
UINT32 gxn_translate_register_qapc(gxn_hw* hw, UINT32 offset);

// MAC registers through the library (a failed access reads 0 and is not
// reported). The array forms translate the base and add index x 4.
UINT32 gxn_read_reg(gxn_hw* hw, UINT32 offset);
void gxn_write_reg(gxn_hw* hw, UINT32 offset, UINT32 value);
UINT32 gxn_read_reg_array(gxn_hw* hw, UINT32 base, UINT32 index);
void gxn_write_reg_array(gxn_hw* hw, UINT32 base, UINT32 index, UINT32 value);
// A read of the status register, whose value is dropped.
void gxn_write_flush(gxn_hw* hw);

void gxn_usec_delay(UINT32 microseconds);
void gxn_msec_delay(UINT32 milliseconds);

// The flash-register window: the value at base + offset. The handle is not
// used; callers pass the record's flash_address as the base.
UINT8 _OxlGxnReadWexaReg8(OXL_ADAPTER_HANDLE handle, UINT8* base, UINT32 offset);
UINT16 _OxlGxnReadWexaReg16(OXL_ADAPTER_HANDLE handle, UINT8* base, UINT32 offset);
UINT32 _OxlGxnReadWexaReg(OXL_ADAPTER_HANDLE handle, UINT8* base, UINT32 offset);
void _OxlGxnWriteWexaReg8(OXL_ADAPTER_HANDLE handle, UINT8* base, UINT32 offset, UINT8 value);
void _OxlGxnWriteWexaReg16(OXL_ADAPTER_HANDLE handle, UINT8* base, UINT32 offset, UINT16 value);
void _OxlGxnWriteWexaReg(OXL_ADAPTER_HANDLE handle, UINT8* base, UINT32 offset, UINT32 value);

// MAC registers through module 0's I/O-port window (a failed read gives 0).
void _OxlGxnWriteMacRegPortIo(OXL_ADAPTER_HANDLE handle, UINT32 offset, UINT32 value);
UINT32 _OxlGxnReadMacRegPortIo(OXL_ADAPTER_HANDLE handle, UINT32 offset);
// Raw 32-bit ports, the port number cut to 16 bits.
UINT32 gxn_io_read(gxn_hw* hw, unsigned long port);
void gxn_io_write(gxn_hw* hw, unsigned long port, UINT32 value);

// ---- PCI configuration of the adapter's location

// The 16-bit word at byte `reg` (the low half of the dword for a multiple of
// 4, else the high half); nothing for reg above 256; 0 when the read fails.
void gxn_read_pci_cfg(gxn_hw* hw, UINT32 reg, UINT16* value);
void gxn_write_pci_cfg(gxn_hw* hw, UINT32 reg, UINT16* value);
// When module 0 owns the command register (init flag bit 27): the saved
// command word with memory-write-and-invalidate set or cleared.
void gxn_pci_set_mwi(gxn_hw* hw);
void gxn_pci_clear_mwi(gxn_hw* hw);
// The PCI Express capability is not reachable here: always 1, nothing written.
int32_t gxn_read_pcie_cap_reg(gxn_hw* hw, UINT32 reg, UINT16* value);

// ---- Host mutexes: the layer asks, the library only logs.
void gxn_mutex_init(OXL_SPIN_LOCK* mutex);
void gxn_mutex_lock(OXL_SPIN_LOCK* mutex);
void gxn_mutex_unlock(OXL_SPIN_LOCK* mutex);

// ---- Semaphores

// The software semaphore in SWSM: SMBI first, then the software/firmware
// bit, each polled up to nvm.word_size + 1 times 50 us apart. 0, or -1 when
// either never came (the bits are released again when the second did not).
int32_t gxn_get_hw_semaphore_generic(gxn_hw* hw);
void gxn_put_hw_semaphore_generic(gxn_hw* hw);
// SW_FW_SYNC (0x05B5C: software claims in bits 0-15, the firmware's 16 up)
// changed while `semaphore` (given back by the generic put) is held. The
// acquire claims `mask` once neither side holds it, up to `tries` rounds 5
// ms apart: 0, or -13 when the semaphore is not had or the rounds run out
// ("<caller>: Driver can't access resource, SW_FW_SYNC timeout."). The
// release gives `mask` back, trying for the semaphore as long; when it never
// comes the claims stay and the time-out is logged.
int32_t gxn_acquire_swfw_sync_tries(gxn_hw* hw, UINT16 mask, UINT32 tries, int32_t (*semaphore)(gxn_hw*),
                                    const char* caller);
void gxn_release_swfw_sync_tries(gxn_hw* hw, UINT16 mask, UINT32 tries, int32_t (*semaphore)(gxn_hw*),
                                 const char* caller);
// The chipset LAN's software flag, EXTCNF_CTRL bit 5: 0 once the flag is
// ours; -13 when another agent held it for 100 ms or it did not stick within
// 200 ms, so no PHY access runs over the firmware's.
int32_t gxn_acquire_swflag_qoxa_wj(gxn_hw* hw);
void gxn_release_swflag_qoxa_wj(gxn_hw* hw);

// ---- Of module 0

// Module 0's I/O-port register window, which the port forms above forward
// to: "IO Failure" without a port base, "Invalid MAC register" above 0x1FFFF.
OXL_STATUS OxlGxmReadMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32* value);
OXL_STATUS OxlGxmWriteMacRegisterIo32(OXL_ADAPTER_HANDLE handle, OXL_REGISTER reg, UINT32 value);

// Module 0's statistics record, kept in its private block and handed to
// callers byte for byte; the Qapd TBI correction adjusts it.
struct gxn_hw_stats {
  UINT64 crcerrs, algnerrc, symerrs, rxerrc, mpc, scc, ecol, mcc, latecol, colc, dc, tncrs, sec, cexterr, rlec,
      xonrxc, xontxc, xoffrxc, xofftxc, fcruc, prc64, prc127, prc255, prc511, prc1023, prc1522, gprc, bprc, mprc,
      gptc, gorc, gotc, rnbc, ruc, rfc, roc, rjc, mgprc, mgpdc, mgptc, tor, tot, tpr, tpt, ptc64, ptc127, ptc255,
      ptc511, ptc1023, ptc1522, mptc, bptc, tsctc, tsctfc, iac, icrxptc, icrxatc, ictxptc, ictxatc, ictxqec,
      ictxqmtc, icrxdmtc, icrxoc, cbtmpc, htdpmc, cbrdpc, cbrmpc, rpthc, dbgc1, dbgc2, dbgc3, dbgc4, hgptc, htcbdpc,
      hgorc, hgotc, lenerrs, scvpc, hrmpc, doosync, o2bgptc, o2bspc, b2ospc, b2ogprc;
};
static_assert(sizeof(gxn_hw_stats) == 672);
