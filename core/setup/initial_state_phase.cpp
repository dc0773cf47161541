// The initial-state phase of set-up: every element is put into its state
// at time 0 (identity tensors, element geometry of the initial node
// positions, initial volumes, thickness and material states) before the
// masses and the part reports that read them.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/elements/element_kinematics.h"
#include "core/input/attention.h"
#include "core/input/keyword_codes.h"
#include "core/input/report_writers.h"
#include "core/materials/material_states.h"
#include "core/mesh/element_groups.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/setup/element_masses.h"
#include "core/setup/element_store.h"
#include "core/setup/given_stresses.h"
#include "core/setup/initial_state_phase.h"
#include "core/setup/setup_phases.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kAttentionThermalWithoutTemperature = 21;

std::int64_t length_of(PoolLetter letter, int slot) {
  return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
}

// Element geometry of the initial node positions for the listed types.
void reference_kinematics(std::initializer_list<int> types) {
  const ElementStepInfo step{};
  for (const int t : types) {
    if (model_counts.element_type_counts[t - 1] == 0) continue;
    kinematics_by_type(solid_arrays_reference(t), step);
  }
}

}  // namespace

void setup_initial_state_first() {
  defer_identity_tensors();
  set_point_volumes_ready(false);
  apply_binary_includes_and_initial_states();
}

void setup_initial_state_second() { reference_kinematics({ELEMENT_TETL, ELEMENT_TETQ, ELEMENT_TETC}); }

void setup_initial_state_geometry() {
  reference_kinematics({ELEMENT_HEXL, ELEMENT_HEXQ, ELEMENT_HEXC, ELEMENT_PRIL, ELEMENT_PRIQ, ELEMENT_PRIC});
  for (const int t : {ELEMENT_TETL, ELEMENT_TETQ, ELEMENT_TETC, ELEMENT_HEXL, ELEMENT_HEXQ, ELEMENT_HEXC, ELEMENT_PRIL,
                      ELEMENT_PRIQ, ELEMENT_PRIC}) {
    const std::int64_t values = std::int64_t{model_counts.element_type_counts[t - 1]} * kTypePoints[t - 1];
    if (values == 0) continue;
    const double* volume = pool_r + element_arrays::volume.base(t);
    double* inivol = pool_r + element_arrays::inivol.base(t);
    for (std::int64_t i = 0; i < values; ++i) inivol[i] = volume[i];
  }
  set_point_volumes_ready(true);
  setup_nodal_initial_fields();
  if (setup_records::count(kCodeInitialTemperature) > 0) {
    apply_initial_temperature();
  } else if (setup_records::count(kCodeThermalProperty) > 0) {
    att_label(report_label("Thermal properties but no initial temperatures have been defined"), 0);
    att_blank_line();
    raise_warning_flag(kAttentionThermalWithoutTemperature);
  }
}

void setup_initial_state_fields_and_materials() {
  apply_binary_includes_and_initial_states();
  setup_initial_fields();
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    const std::int64_t n = model_counts.element_type_counts[t - 1];
    if (n > 0 && length_of(POOL_S, element_arrays::thick.slot[t - 1]) < n)
      db_extend_long(std::string("ip_") + kElementTypeNames[t - 1] + "_thick", 0, n, "s");
  }
  element_aux_setup(1);
  init_material_states();
  // The models' set-up is done: the stresses given at time 0 are fitted to them.
  hold_given_initial_stresses();
  element_aux_setup(2);
}
