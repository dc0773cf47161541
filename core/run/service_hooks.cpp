#include "core/run/service_hooks.h"

#include "core/expressions/curve_queries.h"
#include "core/expressions/curves_intrinsics.h"
#include "core/materials/material_curves.h"
#include "core/mesh/material_history.h"

void install_service_hooks() {
  install_curve_intrinsics();
  material_curve_hooks = {curve_store_entry_count, curve_store_find_entry, curve_store_entry_kind,
                          curve_store_value, curve_store_minmax};
  density_function_fn = curve_density_function;
}
