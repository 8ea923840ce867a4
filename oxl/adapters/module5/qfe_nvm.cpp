/*
 * Reads and writes the words of the shadow RAM and keeps its software checksum. qfe_init_nvm has
 * to run first, since the size and blank-mode flag it stores in hw->nvm bound the offsets and
 * decide whether ownership is requested at all. Single-word and buffer reads take and release
 * ownership themselves, then go through the SRCTL register pair one word at a time. Writes are
 * range-checked and handed to the firmware, and neither they nor the checksum calculation take
 * ownership, so their caller must hold it.
 */
#include "oxl/adapters/module5/qfe_nvm.h"

#include "oxl/adapters/module5/qfe_common.h"

namespace {

constexpr UINT32 kRetryDelayMs = 10;
// The acquire's own bound: the firmware's time-out is measured on the global
// timer, which a stuck timer would never pass.
constexpr UINT32 kMaxRetries = QFE_MAX_NVM_TIMEOUT / kRetryDelayMs;
constexpr UINT32 kDoneDelayUs = 5;

// A firmware time-out in milliseconds as global-timer ticks (2 us each).
UINT64 ticksOf(UINT64 milliseconds) { return milliseconds * 1000 / 2; }

UINT32 globalTimer(qfe_hw* hw) { return qfe_rd32(hw, QFE_GLVFGEN_TIMER); }

}  // namespace

qfe_status_code qfe_init_nvm(qfe_hw* hw) {
  // Three bits select the size: code 0 gives 512 words, code 6 gives 32768.
  const UINT32 sizeCode = (qfe_rd32(hw, QFE_GLNVM_GENS) >> 5) & 0x7;
  // Kept in 16 bits as the hardware object holds it: code 7 gives 0.
  hw->nvm.sr_size = static_cast<UINT16>(512u << sizeCode);
  if (qfe_rd32(hw, QFE_GLNVM_FLA) & QFE_GLNVM_FLA_LOCKED) {
    hw->nvm.timeout = QFE_MAX_NVM_TIMEOUT;
    hw->nvm.blank_nvm_mode = false;
    return QFE_SUCCESS;
  }
  // The size is already stored by now, so word reads still work in blank mode although an error is
  // returned.
  hw->nvm.blank_nvm_mode = true;
  qfe_debug(hw, 0, "%s: NVM init error: unsupported blank mode.\n", __func__);
  return QFE_ERR_NVM_BLANK_MODE;
}

qfe_status_code qfe_acquire_nvm(qfe_hw* hw, UINT16 access) {
  if (hw->nvm.blank_nvm_mode) return QFE_SUCCESS;
  UINT64 timeout = 0;
  qfe_status_code status = qfe_aq_request_resource(hw, QFE_NVM_RESOURCE_ID, access, 0, &timeout, nullptr);
  UINT32 timer = globalTimer(hw);
  // The firmware reports its time-out in milliseconds; the deadline is kept in timer ticks, so
  // 3000 ms adds 1500000.
  hw->nvm.hw_semaphore_timeout = timer + ticksOf(timeout);
  if (status == QFE_SUCCESS) return QFE_SUCCESS;

  const UINT32 start = timer;
  // Fixed from the first refusal, although later requests overwrite timeout. A reported time-out
  // of 0 makes the wait 0, so the refusal is returned without a retry.
  const UINT64 wait = ticksOf(timeout > QFE_MAX_NVM_TIMEOUT ? QFE_MAX_NVM_TIMEOUT : timeout);
  // Elapsed ticks, so that a wrap of the timer does not end the wait early.
  for (UINT32 retry = 0; UINT32(timer - start) < wait && retry < kMaxRetries; ++retry) {
    qfe_msec_delay(kRetryDelayMs);
    // Sampled ahead of the request, so the time the request itself takes counts against the
    // deadline instead of extending it.
    const UINT32 before = globalTimer(hw);
    status = qfe_aq_request_resource(hw, QFE_NVM_RESOURCE_ID, access, 0, &timeout, nullptr);
    if (status == QFE_SUCCESS) {
      hw->nvm.hw_semaphore_timeout = before + ticksOf(timeout);
      return QFE_SUCCESS;
    }
    timer = globalTimer(hw);
  }
  // Ownership was not obtained, so no deadline stands; the second field holds the tick at which
  // the last reported time-out runs out.
  hw->nvm.hw_semaphore_timeout = 0;
  hw->nvm.hw_semaphore_wait = timer + ticksOf(timeout);
  qfe_debug(hw, 0, "%s: NVM acquire timed out, wait %llu ms before trying again.\n", __func__,
            static_cast<unsigned long long>(timeout));
  return status;
}

void qfe_release_nvm(qfe_hw* hw) {
  // Mirrors qfe_acquire_nvm, which takes no lock in blank mode and so leaves nothing to release.
  if (!hw->nvm.blank_nvm_mode) qfe_aq_release_resource(hw, QFE_NVM_RESOURCE_ID, 0, nullptr);
}

qfe_status_code qfe_poll_sr_srctl_done_bit(qfe_hw* hw) {
  for (UINT32 attempt = 0; attempt < QFE_SRRD_SRCTL_ATTEMPTS; ++attempt) {
    if (qfe_rd32(hw, QFE_GLNVM_SRCTL) & QFE_GLNVM_SRCTL_DONE) return QFE_SUCCESS;
    // 100000 attempts at 5 us each bound the wait at roughly half a second plus the register
    // reads.
    qfe_usec_delay(kDoneDelayUs);
  }
  qfe_debug(hw, 0, "%s: Done bit in GLNVM_SRCTL not set", __func__);
  return QFE_ERR_TIMEOUT;
}

qfe_status_code qfe_read_nvm_srctl(qfe_hw* hw, UINT16 offset, UINT16* data) {
  // A size of 0 refuses every offset. As qfe_init_nvm stores at most 32768, an accepted offset is
  // at most 0x7FFF, which shifted by 14 ends at bit 28 and leaves the write bit 29 clear.
  if (offset >= hw->nvm.sr_size) {
    qfe_debug(hw, 0, "%s: NVM read error: Offset beyond Shadow RAM limit.\n", __func__);
    return QFE_ERR_TIMEOUT;
  }
  // Done is awaited twice: here so that a previous access has finished before the register is
  // written, and again after the start for this word's data.
  qfe_status_code status = qfe_poll_sr_srctl_done_bit(hw);
  if (status == QFE_SUCCESS) {
    qfe_wr32(hw, QFE_GLNVM_SRCTL, UINT32{offset} << QFE_GLNVM_SRCTL_ADDR_SHIFT | QFE_GLNVM_SRCTL_START);
    status = qfe_poll_sr_srctl_done_bit(hw);
  }
  if (status != QFE_SUCCESS) {
    qfe_debug(hw, 0, "%s: NVM read error: Couldn't access Shadow RAM address: 0x%x\n", __func__, offset);
    return status;
  }
  *data = static_cast<UINT16>(qfe_rd32(hw, QFE_GLNVM_SRDATA) >> 16);
  return QFE_SUCCESS;
}

qfe_status_code qfe_read_nvm_word(qfe_hw* hw, UINT16 offset, UINT16* data) {
  qfe_status_code status = qfe_acquire_nvm(hw, QFE_RESOURCE_READ);
  if (status != QFE_SUCCESS) return status;
  status = qfe_read_nvm_srctl(hw, offset, data);
  qfe_release_nvm(hw);
  return status;
}

qfe_status_code qfe_read_nvm_buffer(qfe_hw* hw, UINT16 offset, UINT16* words, UINT16* data) {
  // The request is saved and the count zeroed before the acquire, so a refused acquire reports no
  // words read.
  const UINT16 wanted = *words;
  *words = 0;
  qfe_status_code status = qfe_acquire_nvm(hw, QFE_RESOURCE_READ);
  if (status != QFE_SUCCESS) return status;
  UINT16 read = 0;
  for (; read < wanted; ++read) {
    status = qfe_read_nvm_srctl(hw, static_cast<UINT16>(offset + read), &data[read]);
    if (status != QFE_SUCCESS) break;
    // A blank NVM is read without ownership, so it has no deadline.
    if (!hw->nvm.blank_nvm_mode && globalTimer(hw) >= hw->nvm.hw_semaphore_timeout) {
      qfe_debug(hw, 0, "%s: NVM read error: timeout.\n", __func__);
      // Leaving before the increment means the word just fetched is not counted, even though it is
      // already in data.
      status = QFE_ERR_TIMEOUT;
      break;
    }
  }
  *words = read;
  qfe_release_nvm(hw);
  return status;
}

qfe_status_code qfe_write_nvm_aq(qfe_hw* hw, UINT8 module, UINT32 offset, UINT16 words, void* data, bool last) {
  // Added in 64 bits, so a large 32-bit offset cannot wrap round and pass the check.
  if (UINT64{offset} + words > hw->nvm.sr_size) {
    qfe_debug(hw, 0, "%s: NVM write error: offset beyond Shadow RAM limit.\n", __func__);
    return QFE_ERR_NVM;
  }
  if (words >= QFE_SR_SECTOR_WORDS) {
    qfe_debug(hw, 0, "%s: NVM write fail error: cannot write more than 4KB in a single write.\n", __func__);
    return QFE_ERR_NVM;
  }
  // The last word decides the sector: 8 words at 2040 end at 2047 and pass, 9 end at 2048 and are
  // refused. With 0 words the subtraction is skipped, as it would wrap at offset 0.
  const UINT32 lastWord = words != 0 ? offset + words - 1 : offset;
  if (offset / QFE_SR_SECTOR_WORDS != lastWord / QFE_SR_SECTOR_WORDS) {
    qfe_debug(hw, 0, "%s: NVM write error: cannot spread over two sectors in a single write.\n", __func__);
    return QFE_ERR_NVM;
  }
  // Words become bytes here; at most 2047 words remain, so 4094 bytes fit the 16-bit length.
  return qfe_aq_update_nvm(hw, module, 2 * offset, static_cast<UINT16>(2 * words), data, last, nullptr);
}

qfe_status_code qfe_write_nvm_word(qfe_hw* hw, UINT32 offset, void* data) {
  // Passing false for last leaves the command sequence open; qfe_update_nvm_checksum is what sends
  // true.
  return qfe_write_nvm_aq(hw, 0, offset, 1, data, false);
}

qfe_status_code qfe_write_nvm_buffer(qfe_hw* hw, UINT8 module, UINT32 offset, UINT16 words, void* data) {
  return qfe_write_nvm_aq(hw, module, offset, words, data, false);
}

qfe_status_code qfe_calc_nvm_checksum(qfe_hw* hw, UINT16* checksum) {
  // An empty shadow RAM has no word 0x2F to read, and sums to nothing.
  if (hw->nvm.sr_size == 0) {
    *checksum = QFE_SR_SW_CHECKSUM_BASE;
    return QFE_SUCCESS;
  }
  UINT16 area = 0;
  // Read without taking ownership, because qfe_read_nvm_word would release the lock the caller
  // holds. A failed read is reported as a checksum error, whatever its own status was.
  if (qfe_read_nvm_srctl(hw, QFE_SR_VPD_PTR, &area) != QFE_SUCCESS) return QFE_ERR_NVM_CHECKSUM;
  UINT16 sum = 0;
  const UINT32 size = hw->nvm.sr_size;
  for (UINT32 i = 0; i < size;) {
    if (i == QFE_SR_SW_CHECKSUM_WORD) {
      ++i;
      continue;
    }
    // An area starting at 0x4000 resumes the sum at 0x4400. A pointer at or beyond the size is
    // never met, so nothing is left out for it.
    if (i == area) {
      i = UINT32{area} + QFE_SR_VPD_WORDS;
      continue;
    }
    UINT16 word = 0;
    if (qfe_read_nvm_srctl(hw, static_cast<UINT16>(i), &word) != QFE_SUCCESS) return QFE_ERR_NVM_CHECKSUM;
    // The sum wraps at 16 bits, and so does the final subtraction: a sum of 0x0001 gives 0xBAB9,
    // and sum plus checksum always comes back to 0xBABA.
    sum = static_cast<UINT16>(sum + word);
    ++i;
  }
  *checksum = static_cast<UINT16>(QFE_SR_SW_CHECKSUM_BASE - sum);
  return QFE_SUCCESS;
}

qfe_status_code qfe_update_nvm_checksum(qfe_hw* hw) {
  UINT16 checksum = 0;
  // Write ownership must cover both this calculation and the write below; nothing is written if a
  // word cannot be read.
  qfe_status_code status = qfe_calc_nvm_checksum(hw, &checksum);
  if (status != QFE_SUCCESS) return status;
  return qfe_write_nvm_aq(hw, 0, QFE_SR_SW_CHECKSUM_WORD, 1, &checksum, true);
}

qfe_status_code qfe_validate_nvm_checksum(qfe_hw* hw, UINT16* checksum) {
  qfe_status_code status = qfe_acquire_nvm(hw, QFE_RESOURCE_READ);
  if (status != QFE_SUCCESS) return status;
  UINT16 computed = 0;
  status = qfe_calc_nvm_checksum(hw, &computed);
  if (status == QFE_SUCCESS) {
    UINT16 stored = 0;
    status = qfe_read_nvm_srctl(hw, QFE_SR_SW_CHECKSUM_WORD, &stored);
    if (status == QFE_SUCCESS && stored != computed) status = QFE_ERR_NVM_CHECKSUM;
    // The computed value is handed out on a mismatch too, or when the stored word cannot be read,
    // but *checksum stays untouched if the acquire or the calculation failed.
    if (checksum != nullptr) *checksum = computed;
  }
  qfe_release_nvm(hw);
  return status;
}
