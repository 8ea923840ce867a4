/*
 * Supplies the NVM, semaphore and clause-45 PHY operations for a controller whose NVM words sit
 * either behind a flash or in one-time-programmable dwords. gxn_init_nvm_params_qebf picks one of
 * two operation sets from a bit in EECD, and callers then go through hw->nvm.ops. On the flash
 * path plain reads and writes run in chunks, each inside its own acquire and release, while the
 * checksum functions take the claim themselves and so use the unclaimed register accessors inside
 * it. The claim is a SW_FW_SYNC bit, obtained with this family's own SWSM semaphore routine. A
 * checksum update ends with the flash update that commits the shadow RAM.
 */
#include "oxl/adapters/module0/gxn/gxn_qebf.h"

#include <algorithm>

#include "oxl/adapters/module0/gxn/gxn_api.h"
#include "oxl/adapters/module0/gxn/gxn_mac.h"
#include "oxl/adapters/module0/gxn/gxn_nvm.h"
#include "oxl/adapters/module0/gxn/gxn_osdep.h"
#include "oxl/adapters/module0/gxn/gxn_qeba.h"
#include "oxl/os/oxl_debug.h"

namespace {

#define GXN_LOG(...) OxlMaskedDebugPrint(GXN_DEBUG, __VA_ARGS__)

// SMBI counts as free when it reads zero, while SWESMBI is claimed by writing it and counts as
// granted when it reads back set.
constexpr UINT32 kSwsmSmbi = 1u << 0;
constexpr UINT32 kSwsmSwesmbi = 1u << 1;
constexpr UINT32 kSemaphorePollUs = 50;

constexpr UINT32 kSrwrStart = 1u << 0;
constexpr UINT32 kSrwrDone = 1u << 1;
constexpr UINT32 kSrwrAddressShift = 2;
constexpr UINT32 kSrwrDataShift = 16;
// At 5 us a poll, one word may take about 500 ms before the write is given up.
constexpr UINT32 kSrwrPolls = 100000;
constexpr UINT32 kSrwrPollUs = 5;
constexpr UINT32 kChunkWords = 512;
// 20000 polls of 5 us bound one wait at about 100 ms, and an update waits twice.
constexpr UINT32 kFlashUpdatePolls = 20000;
constexpr UINT32 kFlashUpdatePollUs = 5;

constexpr UINT16 kLedDefaultSerdes = 0x0118;
constexpr UINT16 kLedDefault = 0x0819;

// XMDIO through the clause-22 MMD access registers.
constexpr UINT32 kMmdControl = 13;
constexpr UINT32 kMmdData = 14;
// Goes into register 13 next to the device number and turns register 14 from the address into the
// data of that address, with no step to the next address after an access.
constexpr UINT16 kMmdDataNoIncrement = 0x4000;

// An iNVM dword's fields.
struct InvmDword {
  // The same bits are read in two ways: as a word record or as version fields. As a word record,
  // 0x72431E01 gives type 1, word address 0x0F and value 0x7243.
  UINT32 raw;
  constexpr UINT32 type() const { return raw & 0x7; }
  constexpr UINT32 wordAddress() const { return (raw >> 9) & 0x7F; }
  constexpr UINT16 wordValue() const { return static_cast<UINT16>(raw >> 16); }
  constexpr UINT32 lowBits() const { return raw & 0x3; }
  constexpr UINT32 firstVersion() const { return (raw >> 3) & 0x3FF; }
  constexpr UINT32 secondVersion() const { return (raw >> 13) & 0x3FF; }
  constexpr UINT32 imageType() const { return (raw >> 23) & 0x3F; }
};
constexpr UINT32 kInvmUnprogrammed = 0;
constexpr UINT32 kInvmWordRecord = 1;
constexpr UINT32 kInvmTwoDwordRecord = 2;
constexpr UINT32 kInvmNineDwordRecord = 4;

// The words without an iNVM record take their default.
struct InvmDefault {
  UINT16 word;
  UINT16 value;
};
// This table also decides which offsets are looked up in the iNVM at all: apart from the address
// words and the four ID words, an offset missing here reads as 0xFFFF without a search.
constexpr InvmDefault kInvmDefaults[] = {
    {0x01, 0xFFFF}, {0x02, 0xFFFF}, {0x04, 0xFFFF}, {0x0F, 0x7243}, {0x13, 0x00C1}, {0x1C, 0x0184}, {0x1F, 0x200C},
};

bool smbiClears(gxn_hw* hw, UINT32 tries) {
  for (UINT32 i = 0; i < tries; ++i) {
    if ((gxn_read_reg(hw, GXN_SWSM) & kSwsmSmbi) == 0) return true;
    gxn_usec_delay(kSemaphorePollUs);
  }
  return false;
}

// Reads before it waits, so a bit that is already set costs no delay. With several bits in the
// mask, one of them is enough.
bool pollSet(gxn_hw* hw, UINT32 reg, UINT32 bit, UINT32 polls, UINT32 delayUs) {
  for (UINT32 i = 0; i < polls; ++i) {
    if (gxn_read_reg(hw, reg) & bit) return true;
    gxn_usec_delay(delayUs);
  }
  return false;
}

// Each chunk of at most 512 words under its own NVM claim.
int32_t chunked(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data,
                int32_t (*access)(gxn_hw*, UINT16, UINT16, UINT16*)) {
  // n is 32 bits wide because a 16-bit counter would wrap from 65024 to 0 and loop for ever on a
  // large count. 1200 words go as 512, 512 and 176; zero words succeed without a claim.
  for (UINT32 n = 0; n < words; n += kChunkWords) {
    const UINT16 count = static_cast<UINT16>(std::min<UINT32>(kChunkWords, words - n));
    if (hw->nvm.ops.acquire(hw)) return GXN_ERR_SEMAPHORE;
    const int32_t ret = access(hw, static_cast<UINT16>(offset + n), count, data + n);
    // Released before the result is tested, so a failed access does not keep the claim. Chunks
    // already transferred stay transferred.
    hw->nvm.ops.release(hw);
    if (ret) return ret;
  }
  return GXN_SUCCESS;
}

}  // namespace

// ---- Filler and parameters

void gxn_init_function_pointers_qebf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The base filler runs first, so that its choice of init_params cannot replace the one set
  // below.
  gxn_init_function_pointers_qeba(hw);
  hw->nvm.ops.init_params = gxn_init_nvm_params_qebf;
}

int32_t gxn_init_nvm_params_qebf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The base parameters come first and the family's operations are laid over them. The operations
  // are installed even if this call fails; its result is handed back at the end.
  const int32_t ret = gxn_init_nvm_params_qeba(hw);
  gxn_nvm_info& nvm = hw->nvm;
  gxn_nvm_operations& ops = nvm.ops;
  ops.acquire = gxn_acquire_nvm_qebf;
  ops.release = gxn_release_nvm_qebf;
  ops.valid_led_default = gxn_valid_led_default_qebf;
  if (gxn_get_flash_presence_qebf(hw)) {
    nvm.type = gxn_nvm_flash_hw;
    ops.read = gxn_read_nvm_srrd_qebf;
    ops.write = gxn_write_nvm_srwr_qebf;
    ops.validate = gxn_validate_nvm_checksum_qebf;
    ops.update = gxn_update_nvm_checksum_qebf;
  } else {
    nvm.type = gxn_nvm_invm;
    ops.read = gxn_read_invm_qebf;
    // The dwords can be programmed just once, so the write, validate and update slots get shared
    // null functions and the checksum code below is not reached through them.
    ops.write = gxn_null_write_nvm;
    ops.validate = gxn_null_ops_generic;
    ops.update = gxn_null_ops_generic;
  }
  return ret;
}

bool gxn_get_flash_presence_qebf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return (gxn_read_reg(hw, GXN_EECD) & GXN_EECD_FLASH_DETECTED) != 0;
}

// ---- iNVM

int32_t gxn_read_invm_word_qebf(gxn_hw* hw, UINT8 address, UINT16* data) {
  gxn_trace_entry(__func__);
  // Walks the records upwards from dword 0 and stops at the first word record with a matching
  // address, so a later record for the same word has no effect. When nothing matches, *data is
  // left as it was.
  for (UINT32 k = 0; k < GXN_INVM_DWORDS;) {
    const InvmDword dword{gxn_read_reg(hw, GXN_INVM_DATA + 4 * k)};
    const UINT32 type = dword.type();
    if (type == kInvmUnprogrammed) break;
    // Longer records are stepped over whole: their payload dwords could otherwise pass for a word
    // record or for the unprogrammed end mark.
    if (type == kInvmTwoDwordRecord) {
      k += 2;
      continue;
    }
    if (type == kInvmNineDwordRecord) {
      k += 9;
      continue;
    }
    if (type == kInvmWordRecord && dword.wordAddress() == address) {
      *data = dword.wordValue();
      GXN_LOG("%s: Read INVM Word 0x%02x = %x", __func__, static_cast<unsigned>(address),
              static_cast<unsigned>(*data));
      return GXN_SUCCESS;
    }
    ++k;
  }
  GXN_LOG("%s: Requested word 0x%02x not found in OTP\n", __func__, static_cast<unsigned>(address));
  return GXN_ERR_INVM_VALUE_NOT_FOUND;
}

int32_t gxn_read_invm_qebf(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  // Offset 0 is the one request that can deliver several words; every other offset yields a single
  // word whatever the count says.
  if (offset == 0) {
    // All three address words are looked up; only those the caller has room for are stored.
    int32_t ret = GXN_SUCCESS;
    for (UINT16 i = 0; i < 3; ++i) {
      UINT16 scratch = 0;
      UINT16* target = i < words ? &data[i] : &scratch;
      if (gxn_read_invm_word_qebf(hw, static_cast<UINT8>(i), target)) ret = GXN_ERR_INVM_VALUE_NOT_FOUND;
    }
    if (ret) GXN_LOG("%s: MAC Addr not found in iNVM\n", __func__);
    return ret;
  }
  if (words == 0) return GXN_SUCCESS;
  // These four words are answered from the hw record, without a look into the iNVM.
  switch (offset) {
    case 0x0B:
      *data = hw->subsystem_device_id;
      return GXN_SUCCESS;
    case 0x0C:
      *data = hw->subsystem_vendor_id;
      return GXN_SUCCESS;
    case 0x0D:
      *data = hw->device_id;
      return GXN_SUCCESS;
    case 0x0E:
      *data = hw->vendor_id;
      return GXN_SUCCESS;
    default:
      break;
  }
  for (const InvmDefault& d : kInvmDefaults) {
    if (d.word != offset) continue;
    // A missing record is not an error here: word 0x0F without one reads as 0x7243 and the call
    // still succeeds.
    if (gxn_read_invm_word_qebf(hw, static_cast<UINT8>(offset), data)) *data = d.value;
    return GXN_SUCCESS;
  }
  GXN_LOG("%s: NVM word 0x%02x is not mapped.\n", __func__, static_cast<unsigned>(offset));
  *data = 0xFFFF;
  return GXN_SUCCESS;
}

int32_t gxn_read_invm_version(gxn_hw* hw, gxn_fw_version* invm_ver) {
  gxn_trace_entry(__func__);
  InvmDword r[GXN_INVM_DWORDS];
  // All 64 dwords are copied first, since both searches below compare a dword with its neighbour
  // and go over the same range twice.
  for (UINT32 k = 0; k < GXN_INVM_DWORDS; ++k) r[k] = InvmDword{gxn_read_reg(hw, GXN_INVM_DATA + 4 * k)};

  // Both searches walk from dword 61 towards dword 1, each record with the
  // dword after it.
  int32_t status = GXN_ERR_INVM_VALUE_NOT_FOUND;
  // i = 1 looks at dwords 61 and 62, i = 61 at dwords 1 and 2, so dwords 0 and 63 take no part. An
  // empty or non-zero-tagged record sends the search to the second version field of the dword
  // above it; an empty second field selects the record's own first field.
  for (UINT32 i = 1; i <= 61; ++i) {
    const InvmDword record = r[62 - i];
    const InvmDword next = r[63 - i];
    UINT32 version = 0;
    if (i == 1 && record.firstVersion() == 0) {
      version = 0;
    } else if (i >= 2 && ((record.lowBits() == 0 && record.firstVersion() == 0) || record.lowBits() != 0)) {
      version = next.secondVersion();
    } else if (record.secondVersion() == 0) {
      version = record.firstVersion();
    } else {
      continue;
    }
    // The ten version bits hold six of major and four of minor: 0x035 becomes major 3, minor 5.
    invm_ver->invm_major = static_cast<UINT8>((version >> 4) & 0x3F);
    invm_ver->invm_minor = static_cast<UINT8>(version & 0xF);
    status = GXN_SUCCESS;
    break;
  }
  // The image type is searched independently of the version. If it is found the call succeeds; the
  // version search's status is returned just when this loop ends without a match.
  for (UINT32 i = 1; i <= 61; ++i) {
    const InvmDword record = r[62 - i];
    const InvmDword next = r[63 - i];
    if (i == 1 && record.imageType() == 0) {
      invm_ver->invm_img_type = 0;
      return GXN_SUCCESS;
    }
    if (i >= 2 && ((record.lowBits() == 0 && record.imageType() == 0) || record.lowBits() != 0)) {
      invm_ver->invm_img_type = static_cast<UINT8>(next.imageType());
      return GXN_SUCCESS;
    }
  }
  return status;
}

// ---- Shadow RAM

int32_t gxn_write_nvm_srwr(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  const UINT16 size = hw->nvm.word_size;
  // The offset is tested before it is subtracted from the size. With 2048 words, offset 2040
  // accepts at most 8.
  if (offset >= size || words > size - offset || words == 0) {
    GXN_LOG("%s: nvm parameter(s) out of bounds\n", __func__);
    return GXN_ERR_NVM;
  }
  // The caller must hold the NVM claim, as chunked and the checksum update do. Writing value
  // 0x1234 to word 0x3F gives the command 0x123400FD: data in the upper half, address from bit 2,
  // start in bit 0.
  for (UINT32 n = 0; n < words; ++n) {
    const UINT32 command = (static_cast<UINT32>(offset + n) << kSrwrAddressShift) | kSrwrStart |
                           (static_cast<UINT32>(data[n]) << kSrwrDataShift);
    gxn_write_reg(hw, GXN_SRWR, command);
    // A write that never finished is a failure, not the next word's start.
    if (!pollSet(hw, GXN_SRWR, kSrwrDone, kSrwrPolls, kSrwrPollUs)) {
      GXN_LOG("%s: Shadow RAM write of word 0x%x timed out\n", __func__, static_cast<unsigned>(offset + n));
      return GXN_ERR_NVM;
    }
  }
  return GXN_SUCCESS;
}

int32_t gxn_write_nvm_srwr_qebf(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  return chunked(hw, offset, words, data, gxn_write_nvm_srwr);
}

int32_t gxn_read_nvm_srrd_qebf(gxn_hw* hw, UINT16 offset, UINT16 words, UINT16* data) {
  gxn_trace_entry(__func__);
  return chunked(hw, offset, words, data, gxn_read_nvm_eerd);
}

int32_t gxn_validate_nvm_checksum_qebf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  if (hw->nvm.ops.acquire(hw)) return GXN_ERR_SEMAPHORE;
  // The claim is held here: the generic check reads the register directly.
  auto* const reader = hw->nvm.ops.read;
  // The installed reader claims the NVM for each chunk, which must not happen inside this claim.
  // The pointer is put back before the release, whatever the check returned.
  hw->nvm.ops.read = gxn_read_nvm_eerd;
  const int32_t ret = gxn_validate_nvm_checksum_generic(hw);
  hw->nvm.ops.read = reader;
  hw->nvm.ops.release(hw);
  return ret;
}

int32_t gxn_update_nvm_checksum_qebf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  UINT16 word = 0;
  // A trial read of word 0 ends the update early if the NVM cannot be read; its value is not used.
  int32_t ret = gxn_read_nvm_eerd(hw, 0, 1, &word);
  if (ret) {
    GXN_LOG("%s: EEPROM read failed\n", __func__);
    return ret;
  }
  if (hw->nvm.ops.acquire(hw)) return GXN_ERR_SEMAPHORE;
  UINT16 sum = 0;
  for (UINT16 i = 0; i < GXN_NVM_CHECKSUM_REG; ++i) {
    ret = gxn_read_nvm_eerd(hw, i, 1, &word);
    if (ret) {
      hw->nvm.ops.release(hw);
      GXN_LOG("%s: NVM Read Error while updating checksum.\n", __func__);
      return ret;
    }
    sum = static_cast<UINT16>(sum + word);
  }
  // Chosen so that all words up to and including the checksum word add up to GXN_NVM_SUM modulo
  // 65536. A sum 0x10 above GXN_NVM_SUM gives 0xFFF0.
  UINT16 checksum = static_cast<UINT16>(GXN_NVM_SUM - sum);
  ret = gxn_write_nvm_srwr(hw, GXN_NVM_CHECKSUM_REG, 1, &checksum);
  hw->nvm.ops.release(hw);
  if (ret) {
    GXN_LOG("%s: NVM Write Error while updating checksum.\n", __func__);
    return ret;
  }
  return gxn_update_flash_qebf(hw);
}

int32_t gxn_pool_flash_update_done_qebf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return pollSet(hw, GXN_EECD, GXN_EECD_FLUDONE, kFlashUpdatePolls, kFlashUpdatePollUs) ? GXN_SUCCESS : GXN_ERR_NVM;
}

int32_t gxn_update_flash_qebf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // An earlier update has to finish before a new one is requested; if it does not, FLUPD is left
  // alone. The second wait is for the update started here.
  int32_t ret = gxn_pool_flash_update_done_qebf(hw);
  if (ret == GXN_SUCCESS) {
    gxn_write_reg(hw, GXN_EECD, gxn_read_reg(hw, GXN_EECD) | GXN_EECD_FLUPD);
    ret = gxn_pool_flash_update_done_qebf(hw);
  }
  if (ret)
    GXN_LOG("%s: Flash update time out\n", __func__);
  else
    GXN_LOG("%s: Flash update complete\n", __func__);
  return ret;
}

int32_t gxn_valid_led_default_qebf(gxn_hw* hw, UINT16* data) {
  gxn_trace_entry(__func__);
  const int32_t ret = gxn_read_nvm(hw, 4, 1, data);
  // A failed read, an all-zero word and an all-ones word are treated alike, so the caller gets a
  // usable value and success in each case.
  if (ret || *data == 0x0000 || *data == 0xFFFF)
    *data = hw->phy.media_type == gxn_media_type_internal_serdes ? kLedDefaultSerdes : kLedDefault;
  return GXN_SUCCESS;
}

// ---- Semaphores

int32_t gxn_get_hw_semaphore_qebf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  // The patience grows with the NVM size: 2048 words give 2049 polls of 50 us, about 100 ms.
  // Before word_size is set this is a single try.
  const UINT32 tries = hw->nvm.word_size + 1u;
  if (!smbiClears(hw, tries)) {
    gxn_dev_spec_qeba& s = hw->dev_spec._Qeba;
    // A stuck SMBI is forced free once in the record's life.
    bool cleared = false;
    if (s.clear_semaphore_once) {
      s.clear_semaphore_once = false;
      gxn_put_hw_semaphore_generic(hw);
      cleared = smbiClears(hw, tries);
    }
    if (!cleared) {
      GXN_LOG("%s: Driver can't access device - SMBI bit is set.\n", __func__);
      return GXN_ERR_NVM;
    }
  }
  for (UINT32 i = 0; i < tries; ++i) {
    gxn_write_reg(hw, GXN_SWSM, gxn_read_reg(hw, GXN_SWSM) | kSwsmSwesmbi);
    if (gxn_read_reg(hw, GXN_SWSM) & kSwsmSwesmbi) return GXN_SUCCESS;
    gxn_usec_delay(kSemaphorePollUs);
  }
  gxn_put_hw_semaphore_generic(hw);
  GXN_LOG("%s: Driver can't access the NVM\n", __func__);
  return GXN_ERR_NVM;
}

int32_t gxn_acquire_swfw_sync_qebf(gxn_hw* hw, UINT16 mask) {
  gxn_trace_entry(__func__);
  // The shared routine does the claiming; the family contributes its own way of getting the
  // semaphore, which the release below needs too.
  return gxn_acquire_swfw_sync_with(hw, mask, gxn_get_hw_semaphore_qebf, __func__);
}

void gxn_release_swfw_sync_qebf(gxn_hw* hw, UINT16 mask) {
  gxn_trace_entry(__func__);
  gxn_release_swfw_sync_with(hw, mask, gxn_get_hw_semaphore_qebf, __func__);
}

int32_t gxn_acquire_nvm_qebf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  return gxn_acquire_swfw_sync_qebf(hw, GXN_SWFW_EEP_SM);
}

void gxn_release_nvm_qebf(gxn_hw* hw) {
  gxn_trace_entry(__func__);
  gxn_release_swfw_sync_qebf(hw, GXN_SWFW_EEP_SM);
}

// ---- Clause-45 PHY registers

int32_t __gxn_access_xmdio_reg(gxn_hw* hw, UINT16 address, UINT8 dev_addr, UINT16* data, bool read) {
  gxn_trace_entry(__func__);
  // An access to device 3, register 0x10 writes 0x0003 to register 13, 0x0010 to 14 and 0x4003 to
  // 13, after which register 14 carries the data. The order is fixed, since register 13 decides
  // what register 14 means.
  int32_t ret = gxn_write_phy_reg(hw, kMmdControl, dev_addr);
  if (ret) return ret;
  if ((ret = gxn_write_phy_reg(hw, kMmdData, address)) != GXN_SUCCESS) return ret;
  if ((ret = gxn_write_phy_reg(hw, kMmdControl, static_cast<UINT16>(dev_addr | kMmdDataNoIncrement))) != GXN_SUCCESS)
    return ret;
  ret = read ? gxn_read_phy_reg(hw, kMmdData, data) : gxn_write_phy_reg(hw, kMmdData, *data);
  if (ret) return ret;
  // After a successful access the control register goes back to 0. The result of this write is the
  // function's result, so a read can fail after *data was filled.
  return gxn_write_phy_reg(hw, kMmdControl, 0);
}

int32_t gxn_read_xmdio_reg(gxn_hw* hw, UINT16 addr, UINT8 dev_addr, UINT16* data) {
  gxn_trace_entry(__func__);
  return __gxn_access_xmdio_reg(hw, addr, dev_addr, data, true);
}

int32_t gxn_write_xmdio_reg(gxn_hw* hw, UINT16 addr, UINT8 dev_addr, UINT16 data) {
  gxn_trace_entry(__func__);
  return __gxn_access_xmdio_reg(hw, addr, dev_addr, &data, false);
}
