// The per-type step of the material set-up: for one material, after its
// common report lines and the curve resolution, the type's defaults, derived
// values, checks, report lines (from the line after "Density"), conversions
// and run-wide flags, in that order.
//
// Every material type has one entry in the step table
// (material_type_steps.cpp); a type whose model has not been added yet has
// none, and its report shows only the "Type" and "Density" lines. The steps
// of the elastic, Johnson-Cook and metal plasticity family live in
// metal_type_steps.cpp.
#pragma once

#include <cstdint>

#include "core/materials/material_record.h"

struct MaterialStepContext {
  int m = 0;            // material index
  int stored_type = 0;  // type code 1 .. 53
  std::int32_t user_id = 0;
  int record = 0;     // the material command's record (message locations)
  int has_title = 0;  // 1 when the card has a title line (its data lines start on line 2)
  // Elastic values as the frame settled them; G and K go to slots 43 and 44
  // after the step.
  double E = 0, nu = 0, G = 0, K = 0;
  // One per second in model time units (default of zero reference rates).
  double default_rate = 1.0;
  int unit_system = 0;
  // Plausibility samples of the yield stress and of its smallest value on
  // the yield curve; kMissingValue as yield sample: no yield value.
  double yield_sample = kNoLimit;
  double softening_sample = kNoLimit;
  // Set by a step whose damage needs the brittle damage storage.
  bool brittle_damage = false;
  // The card's slot values before the curve resolution replaced user curve
  // IDs by internal indices (entry k for slot k; entry 0 unused).
  double card[kMaterialSlots + 1] = {};

  double& slot(int k) const { return mat_parm(m, k); }
  std::int32_t& fcn(int k) const { return mat_fcn(m, k); }
  int command() const { return material_command(stored_type); }
  // Message line of card line l: the card's data lines follow its title
  // line when it has one.
  int line(int l) const { return l + has_title; }
};

using MaterialTypeStep = void (*)(MaterialStepContext&);

// The step of a stored type code; nullptr when the type has none.
MaterialTypeStep material_type_step(int stored_type);

// Whether the frame writes the common "Type" and "Density" lines before the
// step: not for the unnamed code 5, and without "Density" for the field
// variant of Johnson-Cook, whose step writes its own density line.
bool material_writes_type_line(int stored_type);
bool material_writes_density_line(int stored_type);

// Steps of the elastic, Johnson-Cook and metal plasticity family.
void step_mat_elastic(MaterialStepContext& c);
void step_mat_jc(MaterialStepContext& c);
void step_mat_metal(MaterialStepContext& c);
void step_mat_rigid(MaterialStepContext& c);
void step_mat_forming(MaterialStepContext& c);
void step_mat_creep(MaterialStepContext& c);
void step_mat_jc_field(MaterialStepContext& c);
void step_mat_visco_plastic(MaterialStepContext& c);
void step_mat_forming_r(MaterialStepContext& c);
// Steps of the cable, rebar and advanced metal materials.
void step_mat_cable(MaterialStepContext& c);
void step_mat_rebar(MaterialStepContext& c);
void step_mat_za(MaterialStepContext& c);
void step_mat_trip(MaterialStepContext& c);
void step_mat_hss(MaterialStepContext& c);
void step_mat_tarnvel(MaterialStepContext& c);

// Steps of the brittle and pressure-dependent family (geo_type_steps.cpp).
void step_mat_granular(MaterialStepContext& c);
void step_mat_jh_ceramic(MaterialStepContext& c);
void step_mat_hjc_concrete(MaterialStepContext& c);
void step_mat_granular_cap(MaterialStepContext& c);
void step_mat_ceramic(MaterialStepContext& c);
void step_mat_concrete(MaterialStepContext& c);
void step_mat_hoek_brown(MaterialStepContext& c);
void step_mat_glass(MaterialStepContext& c);
void step_mat_mcc(MaterialStepContext& c);
void step_mat_mmc(MaterialStepContext& c);
// Orthotropic, composite and fabric materials (composite_type_steps.cpp).
void step_mat_orthotropic(MaterialStepContext& c);
void step_mat_composite_damage(MaterialStepContext& c);
void step_mat_orthotropic_2(MaterialStepContext& c);
void step_mat_multilayer_orthotropic(MaterialStepContext& c);
void step_mat_composite(MaterialStepContext& c);
void step_mat_hybrix(MaterialStepContext& c);
void step_mat_fabric(MaterialStepContext& c);

// Steps of the fluid, foam, rubber, tissue, reacting and user materials
// (soft_type_steps.cpp).
void step_mat_fluid(MaterialStepContext& c);
void step_mat_foam(MaterialStepContext& c);
void step_mat_mooney_rivlin(MaterialStepContext& c);
void step_mat_tissue_dispersed(MaterialStepContext& c);
void step_mat_bergstrom_boyce(MaterialStepContext& c);
void step_mat_viscous_foam(MaterialStepContext& c);
void step_mat_powder_burn(MaterialStepContext& c);
void step_mat_lee_tarver(MaterialStepContext& c);
void step_mat_user(MaterialStepContext& c);

// The per-field work values of MAT_METAL (owned by that model) are cleared
// through this hook for every MAT_METAL material (clear_metal_field_work of
// the model; nullptr leaves them).
using MetalFieldWorkReset = void (*)(int field_count);
extern MetalFieldWorkReset metal_field_work_reset;
