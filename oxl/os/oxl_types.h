// Basic types of the Oxl library, shared by the OS layer, the device API and
// the adapter modules.
#pragma once

#include <pthread.h>

#include <cstdint>

using BOOLEAN = uint8_t;
inline constexpr BOOLEAN TRUE = 1;
inline constexpr BOOLEAN FALSE = 0;

using UINT8 = uint8_t;
using UINT16 = uint16_t;
using UINT32 = uint32_t;
using UINT64 = uint64_t;
using INT64 = int64_t;
using CHAR = char;

// Status of every library call: 0 success, 1 a bad parameter, otherwise a
// code composed by OxlMakeCode (oxl_status.h).
using OXL_STATUS = uint32_t;

using OXL_REGISTER = uint32_t;  // register offset within a register set
using PORT_ADDR = uint16_t;     // I/O port address
using OXL_PHYSICAL_ADDRESS = uint64_t;
// Module family in bits 16 and up, model in the low 16 bits.
using OXL_MAC_TYPE = uint64_t;

// A process mutex (it does not spin).
using OXL_SPIN_LOCK = pthread_mutex_t;

// The adapter record belongs to the device layer; the OS layer only holds
// handles to it.
struct OXL_ADAPTER_STRUCTURE;
using OXL_ADAPTER_HANDLE = OXL_ADAPTER_STRUCTURE*;

inline constexpr UINT32 OXL_MAX_ADAPTERS = 128;
// The open adapters; NULL marks a free entry. Emptied by OxlInitializeOs.
extern OXL_ADAPTER_HANDLE Global_OxlAdapters[OXL_MAX_ADAPTERS];
