// The installer every family's fill rows point at: a row names the slot (a
// member of the adapter's function table, its private table or a hardware
// layer's operations) and the function it gets, so the rows stay data.
#pragma once

template <typename Slot>
struct OxlSlotTable;
template <typename Table, typename Function>
struct OxlSlotTable<Function Table::*> {
  using Type = Table;
};

// Writes Function into the slot; without one (nullptr) the slot is emptied.
template <auto Slot, auto Function = nullptr>
void OxlInstallSlot(typename OxlSlotTable<decltype(Slot)>::Type& table) {
  table.*Slot = Function;
}
