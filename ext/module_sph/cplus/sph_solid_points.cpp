/*
 * Sets up one particle's state block: everything is zeroed, then the law's own routine seeds the
 * stress and history it uses, and a type without a branch keeps the zeros.
 */
#include "ext/module_sph/cplus/sph_solid_points.h"

#include "core/materials/elastic.h"
#include "core/materials/geo_models.h"
#include "core/materials/johnson_cook.h"
#include "core/materials/material_record.h"
#include "core/mesh/material_codes.h"

namespace sph_module {
static_assert(kElasticHistory <= kSolidHistory && kJohnsonCookHistory <= kSolidHistory);
// An index rather than a count, hence the strict comparison: slot 6 must lie inside the 10 history
// values.
static_assert(kCeramicVolume < kSolidHistory);

bool solid_law_supported(int type) { return type == MAT_ELASTIC || type == MAT_JC || type == MAT_JH_CERAMIC; }

void solid_point_init(SolidLaw& law, double* state) {
  for (int k = 0; k < kSolidStateStride; ++k) state[k] = 0.0;
  // Must follow the zeroing loop, which also clears this slot.
  state[kViscositySwitchSlot] = 1.0;
  double* strain = state;
  double* stress = state + 6;
  double* history = state + 12;
  if (law.type == MAT_ELASTIC) {
    double xi = 0.0;
    init_mat_elastic(law.parms, stress, strain, history, xi, 0);
  } else if (law.type == MAT_JC) {
    init_mat_jc(law.parms, stress, history);
  } else if (law.type == MAT_JH_CERAMIC) {
    init_mat_jh_ceramic(law.parms, history);
    history[kCeramicVolume] = 1.0;
  }
}

}  // namespace sph_module
