// The device-id tables of the adapter families: the ids we chose, handed
// out in order from a family's first id, one run per type (a MAC type, a
// chipset generation), so each table is the row count its family gives per
// type. Module code and the simulator's builders read the same rows.
#pragma once

#include <array>
#include <cstddef>

#include "oxl/os/oxl_types.h"

struct OXL_DEVICE_ID_ROW {
  UINT16 DeviceId;
  UINT8 Type;  // the family's own type number
};

// The id of row `row` of `type`, when the types take `rows[type]` ids each
// from `first` on.
template <size_t N>
constexpr UINT16 OxlDeviceIdOf(UINT16 first, const UINT8 (&rows)[N], UINT32 type, UINT32 row) {
  UINT32 id = first;
  for (UINT32 t = 0; t < type && t < N; ++t) id += rows[t];
  return static_cast<UINT16>(id + row);
}

template <size_t Total, size_t N>
constexpr std::array<OXL_DEVICE_ID_ROW, Total> OxlDeviceIdRows(UINT16 first, const UINT8 (&rows)[N]) {
  std::array<OXL_DEVICE_ID_ROW, Total> table{};
  size_t at = 0;
  for (UINT32 type = 0; type < N; ++type)
    for (UINT32 row = 0; row < rows[type] && at < Total; ++row)
      table[at++] = {OxlDeviceIdOf(first, rows, type, row), static_cast<UINT8>(type)};
  return table;
}

template <size_t N>
constexpr size_t OxlDeviceIdTotal(const UINT8 (&rows)[N]) {
  size_t total = 0;
  for (UINT8 r : rows) total += r;
  return total;
}

// The row of `id` in `table`, or nullptr.
template <size_t Total>
constexpr const OXL_DEVICE_ID_ROW* OxlFindDeviceId(const std::array<OXL_DEVICE_ID_ROW, Total>& table, UINT16 id) {
  for (const OXL_DEVICE_ID_ROW& row : table)
    if (row.DeviceId == id) return &row;
  return nullptr;
}
