// The merging EEPROM image writer of the families whose hardware layers
// keep protected NVM blocks: the current contents' blocks of a mask carried
// into the new image, which is then written when asked. `Layer` gives the
// layer's types and its three block operations:
//   using Hw; using Block;  (Block with block_size and buffer)
//   static constexpr int32_t kSuccess;
//   static int32_t get(Hw*, Block*, UINT16* count, UINT32 mask, UINT16* words, UINT32 wordCount);
//   static int32_t read(Hw*, Block*, UINT16 count, UINT16* words, UINT32 wordCount);
//   static int32_t write(Hw*, Block*, UINT16 count, UINT16* words, UINT32 wordCount);
// With the caller's `blocks` (`count` of them) those are the current
// blocks, and the buffers read into them stay theirs to free.
//   0 or the write's status; "Cannot merge EEPROM images" for block counts
//   or sizes that differ; "Failed to read EEPROM or EEPROM image." when a
//   block cannot be read or written; "Not enough space"; "Not Implemented"
//   when the blocks cannot be counted. Every refusal comes before the
//   EEPROM is written.
#pragma once

#include <cstring>

#include "oxl/device/oxl_forward.h"
#include "oxl/device/oxl_forwarders.h"
#include "oxl/os/oxl_debug.h"
#include "oxl/os/oxl_memory.h"
#include "oxl/os/oxl_status.h"

namespace oxl_keep_config {

template <typename Block>
Block* allocateBlocks(UINT32 count) {
  return static_cast<Block*>(_OxlAllocateMemory(count * static_cast<UINT32>(sizeof(Block)), __FILE__, __LINE__));
}

// The blocks of `mask` in `words`, listed into an array allocated here.
template <typename Layer>
OXL_STATUS listBlocks(typename Layer::Hw* hw, UINT32 mask, UINT16* words, UINT32 count,
                      typename Layer::Block** blocks, UINT16* found, const char* failure) {
  using Block = typename Layer::Block;
  UINT16 n = 0;
  if (Layer::get(hw, nullptr, &n, mask, words, count) != Layer::kSuccess) return OxlCode(OXL_CODE_NOT_IMPLEMENTED);
  *found = n;
  if (n == 0) return OXL_SUCCESS;
  *blocks = allocateBlocks<Block>(n);
  if (*blocks == nullptr) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  std::memset(static_cast<void*>(*blocks), 0, n * sizeof(Block));
  if (Layer::get(hw, *blocks, found, mask, words, count) != Layer::kSuccess) {
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "%s", failure);
    return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
  }
  return OXL_SUCCESS;
}

template <typename Layer>
OXL_STATUS mergeBlocks(typename Layer::Hw* hw, UINT16* image, UINT32 imageWords, UINT16* current,
                       typename Layer::Block* fresh, UINT16 freshCount, typename Layer::Block* kept, UINT16 keptCount) {
  if (freshCount != keptCount) {
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Cannot merge config data with new EEPROM image!\n");
    return OxlCode(OXL_CODE_CANNOT_MERGE_EEPROM);
  }
  for (UINT16 i = 0; i < freshCount; ++i) {
    if (fresh[i].block_size != kept[i].block_size) {
      OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Block size mismatch at block %d!\n", i);
      return OxlCode(OXL_CODE_CANNOT_MERGE_EEPROM);
    }
  }
  for (UINT16 i = 0; i < keptCount; ++i) {
    kept[i].buffer = static_cast<UINT16*>(
        _OxlAllocateMemory(kept[i].block_size * static_cast<UINT32>(sizeof(UINT16)), __FILE__, __LINE__));
    if (kept[i].buffer == nullptr) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
  }
  if (keptCount != 0 && Layer::read(hw, kept, keptCount, current, imageWords) != Layer::kSuccess) {
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Error: Cannot read current EEPROM blocks content!\n");
    return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
  }
  for (UINT16 i = 0; i < freshCount; ++i) fresh[i].buffer = kept[i].buffer;
  if (freshCount != 0 && Layer::write(hw, fresh, freshCount, image, imageWords) != Layer::kSuccess) {
    OxlMaskedDebugPrint(OXL_DEBUG_EEPROM, "Error: Cannot write current EEPROM blocks content!\n");
    return OxlCode(OXL_CODE_EEPROM_READ_FAILED);
  }
  return OXL_SUCCESS;
}

}  // namespace oxl_keep_config

template <typename Layer>
OXL_STATUS OxlWriteEepromImageKeepConfigWith(OXL_ADAPTER_HANDLE handle, typename Layer::Hw* hw, UINT16* image,
                                             UINT32 imageWords, BOOLEAN writeToNvm, UINT16* current, UINT32 count,
                                             void* blocks, UINT16 blockMask) {
  using Block = typename Layer::Block;
  using namespace oxl_keep_config;
  auto* callers = static_cast<Block*>(blocks);
  const bool ours = callers == nullptr;
  Block* fresh = nullptr;
  Block* kept = nullptr;
  UINT16 freshCount = 0;
  UINT16 keptCount = 0;
  OXL_STATUS status = OXL_SUCCESS;
  if (!ours) {
    freshCount = keptCount = static_cast<UINT16>(count);
    kept = callers;
    if (freshCount != 0) {
      fresh = allocateBlocks<Block>(freshCount);
      if (fresh == nullptr) return OxlCode(OXL_CODE_NOT_ENOUGH_SPACE);
      std::memcpy(static_cast<void*>(fresh), callers, freshCount * sizeof(Block));
    }
  } else {
    status = listBlocks<Layer>(hw, blockMask, image, imageWords, &fresh, &freshCount,
                               "Error: Cannot read new EEPROM blocks!\n");
    if (status == OXL_SUCCESS)
      status = listBlocks<Layer>(hw, blockMask, current, imageWords, &kept, &keptCount,
                                 "Error: Cannot read current EEPROM blocks!\n");
  }
  if (status == OXL_SUCCESS)
    status = mergeBlocks<Layer>(hw, image, imageWords, current, fresh, freshCount, kept, keptCount);
  // The EEPROM is written only once every block is in the image.
  if (status == OXL_SUCCESS && writeToNvm) status = OxlWriteEepromImage(handle, image, imageWords, TRUE, current);
  _OxlFreeMemory(fresh, __FILE__, __LINE__);
  if (ours && kept != nullptr) {
    for (UINT16 i = 0; i < keptCount; ++i) _OxlFreeMemory(kept[i].buffer, __FILE__, __LINE__);
    _OxlFreeMemory(kept, __FILE__, __LINE__);
  }
  return status;
}
