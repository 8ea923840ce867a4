/*
 * Drives the exchange with the management firmware through a window of shared registers at
 * GXN_HOST_IF and the control register HICR. A command is placed in the window first and handed
 * over by setting GXN_HICR_C; the firmware clears that bit when it is done, so a set bit means the
 * window is still in use. The DHCP path waits for the bit before writing, adds up a payload
 * checksum and folds it into the header, while the general command path waits afterwards and reads
 * the answer back from the same window. Firmware loading reuses the window page by page after a
 * reset, and the flexible memory functions reach it byte by byte.
 */
#include "oxl/adapters/module0/gxn/gxn_manage.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"

namespace {

#define GXN_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

constexpr UINT32 kMancReceiveTcoEnable = 1u << 17;
constexpr UINT32 kFactpsManageabilityClockGated = 1u << 29;
// The mode field is bits 1 to 3 of FWSM. The mode constants below are already shifted into place,
// so they compare directly with the masked register.
constexpr UINT32 kFwsmModeMask = 0x0000000E;
constexpr UINT32 kFwsmPassThroughMode = 0x2u << 1;
constexpr UINT32 kFwsmManageabilityMode = 0x3u << 1;
constexpr UINT32 kFwsmReadyForLoad = 0x4u << 1;
constexpr UINT32 kFwsmFirmwareValid = 1u << 15;
constexpr UINT16 kNvmInitControl2 = 0x0F;
constexpr UINT32 kHostIfReadyPolls = 10;
constexpr UINT32 kCommandPolls = 500;
constexpr UINT32 kFirmwareResetPolls = 1000;
constexpr UINT32 kFirmwareReadyPolls = 500;
constexpr UINT32 kFlexBusyPolls = 10;
constexpr UINT32 kFlexBusyDelayMs = 5;
constexpr UINT32 kPageDwords = 256;
constexpr UINT32 kPageSelectBase = 0x10000;
// One page is 256 dwords of 4 bytes, hence 1024 bytes; this must change together with kPageDwords.
constexpr UINT32 kPageSelectStep = 1024;

// Read-modify-write, so the enable bits already in HICR survive the new one.
void setHicr(gxn_hw* hw, UINT32 bits) { gxn_write_reg(hw, GXN_HICR, gxn_read_reg(hw, GXN_HICR) | bits); }

// Polls HICR until the firmware cleared the command bit; the last value read.
UINT32 awaitCommandDone(gxn_hw* hw, UINT32 polls) {
  // Makes at most `polls` reads with 1 ms between them, so 500 polls wait about 499 ms. A timeout
  // is not reported as such: the caller must test GXN_HICR_C in the result.
  UINT32 hicr = gxn_read_reg(hw, GXN_HICR);
  for (UINT32 i = 1; i < polls && (hicr & GXN_HICR_C); ++i) {
    gxn_msec_delay(1);
    hicr = gxn_read_reg(hw, GXN_HICR);
  }
  return hicr;
}

// Waits out the flexible memory's busy bit: false when it stayed set.
bool flexIdle(gxn_hw* hw) {
  // Ten polls 5 ms apart give up after about 50 ms.
  for (UINT32 i = 0; i < kFlexBusyPolls; ++i) {
    if (!(gxn_read_reg(hw, GXN_MANC) & GXN_MANC_FLEX_BUSY)) return true;
    gxn_msec_delay(kFlexBusyDelayMs);
  }
  return false;
}

// The span checks the flexible memory's reader and writer share.
int32_t flexSpanAndAvailability(gxn_hw* hw, UINT32 offset, UINT32 length) {
  // Subtracting from the limit instead of adding offset and length keeps a huge length from
  // wrapping past the check. The offset test comes first so that the subtraction cannot go below
  // zero; an offset equal to the limit is still refused, because length is at least 1.
  if (length == 0 || offset > GXN_HOST_IF_BYTES || length > GXN_HOST_IF_BYTES - offset) return GXN_ERR_PARAM;
  if (!(gxn_read_reg(hw, GXN_MANC) & GXN_MANC_FLEX_AVAILABLE)) return GXN_ERR_HOST_INTERFACE_COMMAND;
  // The byte accesses that follow add to hw_addr directly, so it must be mapped.
  if (hw->hw_addr == nullptr) return GXN_ERR_HOST_INTERFACE_COMMAND;
  return GXN_SUCCESS;
}

}  // namespace

bool gxn_enable_mng_pass_thru(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!hw->mac.asf_firmware_present) return false;
  const UINT32 manc = gxn_read_reg(hw, GXN_MANC);
  if (!(manc & kMancReceiveTcoEnable)) return false;
  // Where FWSM exists it decides the mode alone, together with the clock gate; the NVM word and
  // the low MANC bits are not consulted.
  if (hw->mac.has_fwsm) {
    const UINT32 fwsm = gxn_read_reg(hw, GXN_FWSM);
    const UINT32 factps = gxn_read_reg(hw, GXN_FACTPS);
    return !(factps & kFactpsManageabilityClockGated) && (fwsm & kFwsmModeMask) == kFwsmPassThroughMode;
  }
  if (hw->mac.type == gxn_qomd || hw->mac.type == gxn_qome) {
    const UINT32 factps = gxn_read_reg(hw, GXN_FACTPS);
    // Starting from 0 makes a read that leaves the word untouched count as mode 0, which answers
    // false.
    UINT16 word = 0;
    gxn_read_nvm(hw, kNvmInitControl2, 1, &word);
    // Bits 13 and 14 hold the mode: a word of 0x4000 gives 2 and passes, 0x6000 gives 3 and does
    // not.
    return !(factps & kFactpsManageabilityClockGated) && ((word >> 13) & 0x3) == 0x2;
  }
  // Bit 0 must be set and bit 1 clear; a low value of 3 is refused.
  return (manc & 0x3) == 0x1;
}

bool gxn_check_mng_mode_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return (gxn_read_reg(hw, GXN_FWSM) & kFwsmModeMask) == kFwsmManageabilityMode;
}

int32_t gxn_mng_enable_host_if_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (!hw->mac.arc_subsystem_valid) {
    GXN_LOG("%s: ARC subsystem not valid.\n", __func__);
    return GXN_ERR_HOST_INTERFACE_COMMAND;
  }
  if (!(gxn_read_reg(hw, GXN_HICR) & GXN_HOST_EN)) {
    GXN_LOG("%s: GXN_HOST_EN bit disabled.\n", __func__);
    return GXN_ERR_HOST_INTERFACE_COMMAND;
  }
  // Success means the previous command's bit was seen clear, so the window may be overwritten. The
  // wait is bounded at ten polls of 1 ms.
  for (UINT32 i = 0; i < kHostIfReadyPolls; ++i) {
    if (!(gxn_read_reg(hw, GXN_HICR) & GXN_HICR_C)) return GXN_SUCCESS;
    gxn_msec_delay(1);
  }
  GXN_LOG("%s: Previous command timeout failed .\n", __func__);
  return GXN_ERR_HOST_INTERFACE_COMMAND;
}

UINT8 gxn_calculate_checksum(const UINT8* buffer, UINT32 length) {
  gxn_trace_entry(__func__);
  if (buffer == nullptr) return 0;
  UINT8 sum = 0;
  for (UINT32 i = 0; i < length; ++i) sum = static_cast<UINT8>(sum + buffer[i]);
  // The two's complement makes the bytes and their checksum add up to 0 modulo 256: 0x10 and 0xF5
  // sum to 0x05, which returns 0xFB.
  return static_cast<UINT8>(0 - sum);
}

bool gxn_enable_tx_pkt_filtering_generic(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  hw->mac.tx_pkt_filtering = true;
  if (!gxn_check_mng_mode(hw) || gxn_mng_enable_host_if(hw) != GXN_SUCCESS) {
    hw->mac.tx_pkt_filtering = false;
    return false;
  }
  UINT32 words[sizeof(gxn_host_mng_dhcp_cookie) / 4];
  // The cookie offset is in bytes while the register array is indexed in dwords, hence the
  // division by 4.
  for (UINT32 i = 0; i < std::size(words); ++i)
    words[i] = gxn_read_reg_array(hw, GXN_HOST_IF, GXN_MNG_DHCP_COOKIE_OFFSET / 4 + i);
  std::memcpy(&hw->mng_cookie, words, sizeof words);
  const UINT8 stored = hw->mng_cookie.checksum;
  // The checksum is computed with its own field at zero, so the stored value is saved first. The
  // copy kept in hw->mng_cookie retains the zero.
  hw->mng_cookie.checksum = 0;
  const UINT8 computed = gxn_calculate_checksum(reinterpret_cast<const UINT8*>(&hw->mng_cookie), sizeof hw->mng_cookie);
  const bool valid = stored == computed && hw->mng_cookie.signature == GXN_MNG_DHCP_COOKIE_SIGNATURE;
  // A cookie with a bad checksum or signature leaves filtering on; only a valid one with status
  // bit 0 clear turns it off.
  hw->mac.tx_pkt_filtering = valid ? (hw->mng_cookie.status & 0x1) != 0 : true;
  return hw->mac.tx_pkt_filtering;
}

int32_t gxn_mng_host_if_write_generic(gxn_hw* hw, UINT8* data, UINT16 length, UINT16 offset, UINT8* sum) {
  gxn_trace_entry(__func__);
  if (length == 0 || UINT32{offset} + length > GXN_HI_MAX_MNG_DATA) return GXN_ERR_PARAM;
  // Example: offset 6 and length 7 put bytes 0-1 in the upper half of dword 1, bytes 2-5 in dword
  // 2 and byte 6 in the lowest byte of dword 3. Each byte is also added to *sum, which is not
  // reset here, so the caller supplies the starting value.
  UINT32 next = 0;  // the data byte to go next
  UINT32 dword = offset / 4;
  auto take = [&](UINT32 count, UINT32 first, UINT32 word) {
    for (UINT32 k = 0; k < count; ++k) {
      const UINT8 byte = data[next++];
      word = (word & ~(0xFFu << 8 * (first + k))) | UINT32{byte} << 8 * (first + k);
      *sum = static_cast<UINT8>(*sum + byte);
    }
    return word;
  };
  const UINT32 lead = offset % 4;
  if (lead != 0) {
    // The data may end inside the first dword: only its bytes are taken.
    const UINT32 count = std::min<UINT32>(4 - lead, length);
    // The dword is read first so that the bytes before the offset, and any beyond a short payload,
    // keep their contents.
    gxn_write_reg_array(hw, GXN_HOST_IF, dword, take(count, lead, gxn_read_reg_array(hw, GXN_HOST_IF, dword)));
    ++dword;
  }
  while (length - next >= 4) gxn_write_reg_array(hw, GXN_HOST_IF, dword++, take(4, 0, 0));
  // The tail starts from zero rather than from the register, so the unused upper bytes of the last
  // dword are cleared.
  if (next < length) gxn_write_reg_array(hw, GXN_HOST_IF, dword, take(length - next, 0, 0));
  return GXN_SUCCESS;
}

int32_t gxn_mng_write_cmd_header_generic(gxn_hw* hw, gxn_host_mng_command_header* header) {
  gxn_trace_entry(__func__);
  // The checksum field is deliberately not cleared: it still carries the payload's sum, so the
  // result covers payload and header together. With a payload sum of 0x20 and other header bytes
  // adding to 0x15, it becomes 0xCB and the total is 0x100. Without a payload the field must come
  // in as 0.
  header->checksum = gxn_calculate_checksum(reinterpret_cast<const UINT8*>(header), sizeof *header);
  UINT32 words[2];
  std::memcpy(words, header, sizeof words);
  for (UINT32 i = 0; i < 2; ++i) {
    gxn_write_reg_array(hw, GXN_HOST_IF, i, words[i]);
    gxn_write_flush(hw);
  }
  return GXN_SUCCESS;
}

int32_t gxn_mng_write_dhcp_info_generic(gxn_hw* hw, UINT8* payload, UINT16 length) {
  gxn_trace_entry(__func__);
  gxn_host_mng_command_header header{};
  header.command_id = GXN_MNG_DHCP_COMMAND;
  header.command_length = length;
  int32_t result = gxn_mng_enable_host_if(hw);
  if (result != GXN_SUCCESS) return result;
  result = gxn_mng_host_if_write(hw, payload, length, GXN_MNG_DHCP_PAYLOAD_OFFSET, &header.checksum);
  if (result != GXN_SUCCESS) return result;
  gxn_mng_write_cmd_header(hw, &header);
  // Set last, once payload and header are in place, because this bit hands them to the firmware.
  // Completion is not awaited here; the next gxn_mng_enable_host_if call meets a bit still set.
  setHicr(hw, GXN_HICR_C);
  return GXN_SUCCESS;
}

int32_t gxn_host_interface_command(gxn_hw* hw, UINT32* buffer, UINT32 length) {
  gxn_trace_entry(__func__);
  // Without manageability nothing was sent, so nothing may pass for an answer.
  if (!hw->mac.arc_subsystem_valid) {
    GXN_LOG("%s: Hardware doesn't support host interface command.\n", __func__);
    return GXN_ERR_HOST_INTERFACE_COMMAND;
  }
  if (!hw->mac.asf_firmware_present) {
    GXN_LOG("%s: Firmware is not present.\n", __func__);
    return GXN_ERR_HOST_INTERFACE_COMMAND;
  }
  if (buffer == nullptr || length == 0 || length % 4 != 0 || length > GXN_HI_MAX_BLOCK_BYTES) {
    GXN_LOG("%s: Buffer length failure.\n", __func__);
    return GXN_ERR_HOST_INTERFACE_COMMAND;
  }
  if (!(gxn_read_reg(hw, GXN_HICR) & GXN_HOST_EN)) {
    GXN_LOG("%s: GXN_HOST_EN bit disabled.\n", __func__);
    return GXN_ERR_HOST_INTERFACE_COMMAND;
  }
  const UINT32 dwords = length / 4;
  for (UINT32 i = 0; i < dwords; ++i) gxn_write_reg_array(hw, GXN_HOST_IF, i, buffer[i]);
  setHicr(hw, GXN_HICR_C);
  const UINT32 hicr = awaitCommandDone(hw, kCommandPolls);
  // A set command bit is a timeout; a clear one without GXN_HICR_SV is a command that ended with
  // no valid status. Either way the caller's buffer still holds the command.
  if ((hicr & GXN_HICR_C) || !(hicr & GXN_HICR_SV)) {
    GXN_LOG("%s: Command has failed with no status valid.\n", __func__);
    return GXN_ERR_HOST_INTERFACE_COMMAND;
  }
  // The answer overwrites the command in the same buffer and is read at the command's length, so
  // the buffer must be sized for the longer of the two.
  for (UINT32 i = 0; i < dwords; ++i) buffer[i] = gxn_read_reg_array(hw, GXN_HOST_IF, i);
  return GXN_SUCCESS;
}

int32_t gxn_load_firmware(gxn_hw* hw, UINT32* image, UINT32 length) {
  gxn_trace_entry(__func__);
  // Relies on the order of the MAC type enumeration: types placed before gxn_qebf are refused.
  if (hw->mac.type < gxn_qebf) {
    GXN_LOG("%s: Hardware doesn't support loading FW by the driver\n", __func__);
    return GXN_ERR_CONFIG;
  }
  const UINT32 hicr = gxn_read_reg(hw, GXN_HICR);
  if (!(hicr & GXN_HOST_EN)) {
    GXN_LOG("%s: GXN_HOST_EN bit disabled.\n", __func__);
    return GXN_ERR_CONFIG;
  }
  if (!(hicr & GXN_HICR_MEMORY_BASE_EN)) {
    GXN_LOG("%s: GXN_HICR_MEMORY_BASE_EN bit disabled.\n", __func__);
    return GXN_ERR_CONFIG;
  }
  if (image == nullptr || length == 0 || length % 4 != 0 || length > GXN_HI_MAX_FW_BYTES) {
    GXN_LOG("%s: Buffer length failure.\n", __func__);
    return GXN_ERR_INVALID_ARGUMENT;
  }
  gxn_read_reg(hw, GXN_FW_RESET_STATUS);
  const UINT32 control = gxn_read_reg(hw, GXN_HICR);
  // The enable bit is written on its own before the write that adds the reset bit.
  gxn_write_reg(hw, GXN_HICR, control | GXN_HICR_FW_RESET_ENABLE);
  gxn_write_reg(hw, GXN_HICR, control | GXN_HICR_FW_RESET_ENABLE | GXN_HICR_FW_RESET);
  gxn_write_flush(hw);
  bool reset = false;
  for (UINT32 i = 0; i < kFirmwareResetPolls && !reset; ++i) {
    reset = (gxn_read_reg(hw, GXN_FW_RESET_STATUS) & GXN_FW_RESET_DONE) != 0;
    if (!reset) gxn_msec_delay(1);
  }
  bool ready = false;
  // Skipped entirely when the reset never completed, so `ready` stays false and the one check
  // below covers both timeouts.
  for (UINT32 i = 0; reset && i < kFirmwareReadyPolls && !ready; ++i) {
    const UINT32 fwsm = gxn_read_reg(hw, GXN_FWSM);
    ready = (fwsm & kFwsmFirmwareValid) && (fwsm & kFwsmModeMask) == kFwsmReadyForLoad;
    if (!ready) gxn_msec_delay(1);
  }
  if (!ready) {
    GXN_LOG("%s: FW reset failed.\n", __func__);
    return GXN_ERR_HOST_INTERFACE_COMMAND;
  }
  for (UINT32 j = 0; j < length / 4; ++j) {
    // The page is selected before its first dword: at j = 256 the register gets 0x10400 and the
    // index restarts at 0, so j = 300 lands at index 44 of that page.
    if (j % kPageDwords == 0)
      gxn_write_reg(hw, GXN_HOST_IF_PAGE, (j / kPageDwords) * kPageSelectStep + kPageSelectBase);
    gxn_write_reg_array(hw, GXN_HOST_IF, j % kPageDwords, image[j]);
  }
  setHicr(hw, GXN_HICR_C);
  // Only the cleared command bit counts as a start; GXN_HICR_SV is not examined here.
  if (awaitCommandDone(hw, kCommandPolls) & GXN_HICR_C) {
    GXN_LOG("%s: New FW did not start within timeout period.\n", __func__);
    return GXN_ERR_HOST_INTERFACE_COMMAND;
  }
  return GXN_SUCCESS;
}

int32_t gxn_flex_write(gxn_hw* hw, UINT32 offset, const UINT8* data, UINT32 length) {
  gxn_trace_entry(__func__);
  if (!hw->mac.asf_firmware_present) return GXN_ERR_MAC_INIT;
  const int32_t checked = flexSpanAndAvailability(hw, offset, length);
  if (checked != GXN_SUCCESS) return checked;
  for (UINT32 i = 0; i < length; ++i) {
    // Busy is checked before each byte, so a failure midway leaves the earlier bytes written.
    if (!flexIdle(hw)) return GXN_ERR_HOST_INTERFACE_COMMAND;
    OxlWriteRegister8(hw->hw_addr + GXN_HOST_IF + offset + i, data[i]);
  }
  return GXN_SUCCESS;
}

int32_t gxn_flex_read(gxn_hw* hw, UINT32 offset, UINT8* out, UINT32 length) {
  gxn_trace_entry(__func__);
  if (!hw->mac.asf_firmware_present) return GXN_ERR_HOST_INTERFACE_COMMAND;
  if (!hw->mac.arc_subsystem_valid) {
    GXN_LOG("%s: Flex Manageability registers and ARC subsystem not enabled.\n", __func__);
    return GXN_ERR_HOST_INTERFACE_COMMAND;
  }
  const int32_t checked = flexSpanAndAvailability(hw, offset, length);
  if (checked != GXN_SUCCESS) return checked;
  for (UINT32 i = 0; i < length; ++i) {
    // On a timeout here, `out` holds only the first i bytes.
    if (!flexIdle(hw)) return GXN_ERR_HOST_INTERFACE_COMMAND;
    out[i] = OxlReadRegister8(hw->hw_addr + GXN_HOST_IF + offset + i);
  }
  return GXN_SUCCESS;
}
