// The platform's field-programmable fuses, read as files of the firmware's
// filesystem (paths under "/fpf/") through the firmware-kernel client's file-read
// message. Every read connects, sends, receives and disconnects.
#pragma once

#include <cstdint>

#include "tools/common/dravo_messages.h"

inline constexpr int kStatusPathTooLong = 2;
inline constexpr int kStatusFpfFirmwareFailure = 299;
inline constexpr unsigned kFpfHashSize = 32;

// Reads `bytes` of the file at path into the caller's 4108-byte record.
//   0 read; 3 a null path or record; 2 the path does not fit the request
//   (reported); a Kelto status when connecting, sending or receiving fails,
//   or 43 when the client's maximum message length is below the 77-byte
//   request, which is then not sent (both reported as error 84); else the
//   firmware's result (5 becomes 299).
int GetFpfKeltoCommand(const char* path, uint32_t bytes, uint8_t* reply);

// Each fuse read: 0 and the value; 3 a null out; else GetFpfKeltoCommand's
// result (the out untouched), or the bounded copy's status.
int RetrieveFpfOemPublicKeyHash(uint8_t hash[kFpfHashSize]);
int RetrieveFpfSecureBootPolicy(uint16_t* policy);
int RetrieveFpfBravik(uint8_t* enabled);            // bit 0
int RetrieveFpfBravikOvrEnforcement(uint8_t* enforced);  // bit 0
int RetrieveFpfAcmSvn(uint8_t* svn);
int RetrieveFpfKmSvn(uint8_t* svn);
int RetrieveFpfBsmmSvn(uint8_t* svn);
int RetrieveFpfAntiHammering(uint8_t* counter);
int RetrieveFpfEkRevokeState(uint16_t* revoked);    // bit 0 of the first byte
int RetrieveFpfVorlKeyHash(uint8_t hash[kFpfHashSize]);
// Enf0's byte OR Enf1's byte shifted left by one; when either read fails,
// the two results OR-ed together.
int RetrieveFpfEnf(uint8_t* enforcement);
int RetrieveFpfClearDetection(uint8_t* detection);
