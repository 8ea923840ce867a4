// EEPROM word access that works the same on the device and on an image
// buffer, the CRC-8 of the manageability modules inside an EEPROM image and
// the ASF2 checksum, EEPROM size detection by aliasing, and the copy of an
// EEPROM image into a buffer.
//
// Where a function takes an image and its word count, a NULL image means the
// device (OxlReadEeprom16, OxlWriteEeprom16, sized by OxlGetEepromSize).
#pragma once

#include <array>

#include "oxl/device/oxl_adapter.h"

inline constexpr UINT8 OXL_CRC8_POLYNOMIAL = 0x07;

// The CRC of the single byte n, most significant bit first, from 0.
constexpr UINT8 _OxlCrcOfByte(UINT8 n) {
  UINT8 crc = n;
  for (int bit = 0; bit < 8; ++bit)
    crc = static_cast<UINT8>((crc & 0x80) != 0 ? (crc << 1) ^ OXL_CRC8_POLYNOMIAL : crc << 1);
  return crc;
}

constexpr std::array<UINT8, 256> _OxlMakeCrcTable() {
  std::array<UINT8, 256> table{};
  for (int n = 0; n < 256; ++n) table[n] = _OxlCrcOfByte(static_cast<UINT8>(n));
  return table;
}

// CRC-8 with polynomial 0x07: entry n is the CRC of the single byte n.
inline constexpr std::array<UINT8, 256> Global_CrcTable = _OxlMakeCrcTable();
static_assert(Global_CrcTable[0x01] == 0x07 && Global_CrcTable[0x80] == 0x89 && Global_CrcTable[0xFF] == 0xF3);
// The CRC after one more byte: table[crc ^ byte].
constexpr UINT8 _OxlCrc8Byte(UINT8 crc, UINT8 byte) { return Global_CrcTable[crc ^ byte]; }

// Word `index` of the image (or the device): 0; "EEPROM index is bad or out
// of range" for an index not below the image's count; 1 for a NULL value.
OXL_STATUS _OxlReadEepromBuffer16(OXL_ADAPTER_HANDLE handle, UINT32 index, const UINT16* image, UINT32 imageWords,
                                  UINT16* value);
OXL_STATUS _OxlWriteEepromBuffer16(OXL_ADAPTER_HANDLE handle, UINT32 index, UINT16* image, UINT32 imageWords,
                                   UINT16 value);

// The calculate functions answer 0 with their results, or the failure that
// stopped them (1 for bad arguments or a size out of range). The evaluate
// functions check the stored value (fix FALSE) or rewrite it (fix TRUE):
//   0                                          it matches, it was rewritten, or
//                                              the module is absent (pointer 0)
//   "Failed to calculate Manageability CRC/Checksum."  the calculation failed
//   "Failed to read EEPROM or EEPROM image."   pointer 0xFFFF or the stored
//                                              word unreadable
//   "EEPROM write failure"                     the rewrite failed
//   0x202D (firmware CRC text), "ASF1 CRC validation failed.", "ASF2
//   Checksum validation failed."               a stored value that differs

// Firmware module at word `start`: word start holds its length N; the CRC of
// words start … start + N − 1 belongs in the high byte of word start + N.
OXL_STATUS _OxlCalculateEepromFwCrc(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 imageWords, UINT16 start,
                                    UINT8* crc, UINT16* crcWord);
OXL_STATUS _OxlEvaluateEepromFwCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, UINT16 start,
                                   BOOLEAN fix);
// Sideband module: word pointerWord holds P, word P the data length N; the
// CRC of words P + 2 … P + 1 + N is word P + 1. The image (device) must hold
// more than 510 words.
OXL_STATUS _OxlCalculateEepromSidebandCrc(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 imageWords,
                                          UINT16 pointerWord, UINT8* crc, UINT16* moduleStart);
OXL_STATUS _OxlEvaluateEepromSidebandCrc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                         UINT16 pointerWord, BOOLEAN fix);
// ASF2 module: word pointerWord (read from the flash when it lies beyond the
// EEPROM) holds P; the low byte of word P is the length N; the CRC of words
// P … P + N − 1 (word P's high byte counted as 0) is word P's high byte.
OXL_STATUS _OxlCalculateEepromAsf2Crc(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 imageWords,
                                      UINT16 pointerWord, UINT8* crc, UINT16* moduleStart);
OXL_STATUS _OxlEvaluateEepromAsf2Crc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, UINT16 pointerWord,
                                     BOOLEAN fix);
// ASF2 checksum of the module at moduleStart: the byte-swapped stored form of
// the two's complement of the byte-swapped words 256 … 400 and moduleStart …
// moduleStart + 91. The module start is word 248, bytes swapped; its
// checksum is word start + 92. "EEPROM index is bad or out of range" when the
// image is too short for it; the fix answers the write's own status.
OXL_STATUS _OxlCalculateEepromAsf2Checksum(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 imageWords,
                                           UINT16 moduleStart, UINT16* checksum);
OXL_STATUS _OxlEvaluateEepromAsf2Checksum(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, UINT16 unused,
                                          UINT32 unusedToo, BOOLEAN fix);
// ASF1: the CRC of 367 bytes from the low byte of word startByte / 2, stored
// in the high byte of word resultWord. The read of that word, the
// calculation and the fix answer their own statuses.
OXL_STATUS _OxlCalculateEepromAsf1Crc(OXL_ADAPTER_HANDLE handle, const UINT16* image, UINT32 imageWords,
                                      UINT32 startByte, UINT8* crc);
OXL_STATUS _OxlEvaluateEepromAsf1Crc(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords, UINT16 resultWord,
                                     UINT32 startByte, BOOLEAN fix);

// The EEPROM's size in words found by aliasing (a pattern written near the
// top shows again lower down on a smaller part): returned, stored in
// *sizeWords and in EepromInfo.SizeInWords; the word it used is restored.
// 0 for a NULL handle.
UINT32 _OxlGenericDetectEepromSize(OXL_ADAPTER_HANDLE handle, UINT32* sizeWords);
// The image's size word fixed first, then its words into the buffer (as many
// as both hold, at most 65535), words 0-2 (the MAC address) only when
// writeMacAddress is TRUE: 0; 1 for a NULL handle; "EEPROM image is bad" for
// a NULL image or buffer.
OXL_STATUS _OxlGenericWriteEepromImageToBuffer(OXL_ADAPTER_HANDLE handle, UINT16* image, UINT32 imageWords,
                                               BOOLEAN writeMacAddress, UINT16* buffer, UINT32 bufferWords);
