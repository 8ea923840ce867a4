// One self-contained exchange with a firmware client, as the getters and the
// touch query make it: connect the record to the client, check the client's
// maximum message length, allocate a reply buffer of that length, send the
// request, receive one reply into the cleared buffer, disconnect, decode,
// release. Failures print "\nError N: " and the catalogue text:
//   the connect, send or receive status, with the client's communication error;
//   43 the maximum message length is below what the reply is read up to;
//   25 the reply buffer cannot be allocated;
//   32 the reply ends before the bytes the decode reads (reported through
//      SetQorviewError, which prints nothing for it): nothing is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "tools/common/kelto_linux.h"

inline constexpr int kStatusTooShort = 43;
inline constexpr int kStatusNoMemory = 25;
inline constexpr int kStatusShortReply = 32;

// The reply as received into a buffer of the client's maximum message
// length, cleared before the receive. Reads past the buffer give 0.
struct ClientReply {
  const uint8_t* data;
  uint32_t size;      // the buffer
  uint32_t received;  // the bytes that arrived (at most size)
  uint32_t u8(size_t offset) const;
  uint32_t u16(size_t offset) const;
  uint32_t u32(size_t offset) const;
};

struct ClientExchange {
  unsigned clientRow;  // GuidList row
  KELTO_CLIENT* record;
  const void* request;
  unsigned length;
  unsigned minimumLength;       // the smallest usable maximum message length
  unsigned communicationError;  // reported for connect, send and receive failures
  unsigned replyRead;           // the reply bytes the decode reads, from the start
};

// Runs the exchange; on success the result of decode, which reads the reply.
int RunClientExchange(const ClientExchange& exchange, const std::function<int(const ClientReply&)>& decode);
