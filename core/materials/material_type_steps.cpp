#include "core/materials/material_type_steps.h"

#include <array>

namespace {

// Step per stored type code (entry 0 unused). The models of the other
// families add their steps here as they come.
constexpr std::array<MaterialTypeStep, kMaterialTypeCount + 1> kSteps = [] {
  std::array<MaterialTypeStep, kMaterialTypeCount + 1> t{};
  t[MAT_ELASTIC] = step_mat_elastic;
  t[MAT_JC] = step_mat_jc;
  t[MAT_METAL] = step_mat_metal;
  t[MAT_RIGID] = step_mat_rigid;
  t[MAT_FORMING] = step_mat_forming;
  t[MAT_CREEP] = step_mat_creep;
  t[MAT_JC_FIELD] = step_mat_jc_field;
  t[MAT_VISCO_PLASTIC] = step_mat_visco_plastic;
  t[MAT_FORMING_R] = step_mat_forming_r;
  return t;
}();

}  // namespace

MaterialTypeStep material_type_step(int stored_type) {
  if (stored_type < 1 || stored_type > kMaterialTypeCount) return nullptr;
  return kSteps[stored_type];
}

bool material_writes_type_line(int stored_type) { return stored_type != MAT_UNNAMED_4; }

bool material_writes_density_line(int stored_type) {
  return stored_type != MAT_UNNAMED_4 && stored_type != MAT_JC_FIELD;
}
