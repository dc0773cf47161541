/*
 * Serves curve look-ups by scanning the entry records in the integer pool on each call, with no
 * index or cache to keep in step.
 */
#include "core/materials/material_curves.h"

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/model_counts.h"

namespace {

constexpr int kCurveRecordInts = 10;

int stored_entry_count() { return model_counts.curve_count + model_counts.function_count; }

// With user IDs 7, 9, 7 the result for 7 is 1, or 3 when last is set.
int scan_entries(int user_id, bool last) {
  const int n = stored_entry_count();
  int found = 0;
  for (int i = 1; i <= n; ++i) {
    if (pool_i[ip_lc_idat + static_cast<std::int64_t>(i - 1) * kCurveRecordInts] != user_id) continue;
    found = i;
    if (!last) break;
  }
  return found;
}

// Integral companions lie above the entry count, so they give 0.
int stored_entry_kind(int index) {
  if (index < 1 || index > stored_entry_count()) return 0;
  return pool_i[ip_lc_idat + static_cast<std::int64_t>(index - 1) * kCurveRecordInts + 3];
}

// The result stays unwritten; callers must test the return first.
bool no_value(int, double, double&) { return false; }
bool no_minmax(int, double, double, double&, double&) { return false; }

}  // namespace

MaterialCurveHooks material_curve_hooks = {stored_entry_count, scan_entries, stored_entry_kind, no_value,
                                           no_minmax};

// Keep this list equal to the initialiser above.
void reset_material_curve_hooks() {
  material_curve_hooks = {stored_entry_count, scan_entries, stored_entry_kind, no_value, no_minmax};
}
