/*
 * Fills an adapter's function tables by testing constant rows against its properties and the mode
 * word. The always-empty rows run after the main table, so they win; the private table is filled
 * only when the adapter has one.
 */
#include "oxl/adapters/module0/gxm_fill.h"

#include "oxl/adapters/module0/gxm_i.h"

namespace {

template <typename Table, typename Row, size_t N>
void apply(Table& table, const Row (&rows)[N], const GxmFillContext& context) {
  for (const Row& row : rows) {
    if (row.when(context))
      row.install(table);
    else if (row.emptyOtherwise)
      row.clear(table);
  }
}

}  // namespace

void _OxlGxmInitAdapterFunctions(OXL_ADAPTER_STRUCTURE* adapter, UINT32 mode) {
  if (adapter == nullptr) return;
  const GxmFillContext context{adapter, mode};
  apply(adapter->NdiFunctions, GXM_FILL_TABLE, context);
  apply(adapter->NdiFunctions, GXM_FILL_EMPTY_TABLE, context);
  if (adapter->Private != nullptr) apply(adapter->Private->NdiFunctions, GXM_PRIVATE_FILL_TABLE, context);
}
