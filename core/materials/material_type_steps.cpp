/*
 * Connects each stored material type code to the function that completes its set-up. The table is
 * built at compile time and read through a range-checked lookup, while two small predicates tell
 * the caller which common report lines to write before the step runs. A new material type needs
 * its entry here, or the lookup returns nullptr for it.
 */
#include "core/materials/material_type_steps.h"
#include "core/mesh/material_codes.h"

#include <array>

namespace {

// Step per stored type code (entry 0 unused). The models of the other
// families add their steps here as they come.
constexpr std::array<MaterialTypeStep, kMaterialTypeCount + 1> kSteps = [] {
  // Value-initialised, so entry 0 and any code not assigned below hold nullptr.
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
  t[MAT_GRANULAR] = step_mat_granular;
  t[MAT_JH_CERAMIC] = step_mat_jh_ceramic;
  t[MAT_HJC_CONCRETE] = step_mat_hjc_concrete;
  t[MAT_GRANULAR_CAP] = step_mat_granular_cap;
  t[MAT_CERAMIC] = step_mat_ceramic;
  t[MAT_CONCRETE] = step_mat_concrete;
  // Shares the step of MAT_CONCRETE; the context's stored_type still tells the two apart.
  t[MAT_CONCRETE_2018] = step_mat_concrete;
  t[MAT_HOEK_BROWN] = step_mat_hoek_brown;
  t[MAT_GLASS] = step_mat_glass;
  t[MAT_MCC] = step_mat_mcc;
  t[MAT_MMC] = step_mat_mmc;
  t[MAT_CABLE] = step_mat_cable;
  t[MAT_REBAR] = step_mat_rebar;
  t[MAT_ZA] = step_mat_za;
  t[MAT_TRIP] = step_mat_trip;
  t[MAT_HSS] = step_mat_hss;
  t[MAT_TARNVEL] = step_mat_tarnvel;
  t[MAT_FLUID] = step_mat_fluid;
  t[MAT_FOAM] = step_mat_foam;
  t[MAT_MOONEY_RIVLIN] = step_mat_mooney_rivlin;
  t[MAT_TISSUE_DISPERSED] = step_mat_tissue_dispersed;
  t[MAT_BERGSTROM_BOYCE] = step_mat_bergstrom_boyce;
  t[MAT_VISCOUS_FOAM] = step_mat_viscous_foam;
  t[MAT_POWDER_BURN] = step_mat_powder_burn;
  t[MAT_LEE_TARVER] = step_mat_lee_tarver;
  // Covers the user-library and Python types in one sweep, which relies on their codes being
  // consecutive.
  for (int u = MAT_USER_1; u <= MAT_USER_PYTHON_5; ++u) t[u] = step_mat_user;
  t[MAT_ORTHOTROPIC] = step_mat_orthotropic;
  t[MAT_COMPOSITE_DAMAGE] = step_mat_composite_damage;
  t[MAT_ORTHOTROPIC_2] = step_mat_orthotropic_2;
  t[MAT_MULTILAYER_ORTHOTROPIC] = step_mat_multilayer_orthotropic;
  t[MAT_COMPOSITE] = step_mat_composite;
  t[MAT_COMPOSITE_WOVEN] = step_mat_composite;
  t[MAT_HYBRIX] = step_mat_hybrix;
  t[MAT_FABRIC] = step_mat_fabric;
  return t;
}();

}  // namespace

// Codes outside the table are caught before indexing. A code inside it can still yield nullptr, as
// MAT_UNNAMED_4 does, so the result has to be tested before the call.
MaterialTypeStep material_type_step(int stored_type) {
  if (stored_type < 1 || stored_type > kMaterialTypeCount) return nullptr;
  return kSteps[stored_type];
}

bool material_writes_type_line(int stored_type) { return stored_type != MAT_UNNAMED_4; }

// Must agree with the steps: a type excluded here gets a density line only if its own step writes
// one.
bool material_writes_density_line(int stored_type) {
  return stored_type != MAT_UNNAMED_4 && stored_type != MAT_JC_FIELD;
}
