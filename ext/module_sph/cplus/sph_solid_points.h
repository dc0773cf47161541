// Strength of solid SPH particles: each particle is a material point of the
// solver's own material laws. The adapter keeps, per particle, the total
// strain, the stress and the law's history in double precision (one block of
// kSolidStateStride values), rotates strain and stress with the spin of the
// step (Jaumann rate), adds the strain increment of the rate of deformation
// and calls the law's point update, so an SPH body and a meshed body of one
// material follow one law.
#pragma once

#include <cstdint>

namespace sph_module {

// Values per particle of the solid state block: strain (6, engineering
// shears), stress (6, tensor shears, tension positive), law history, and
// the share of the artificial viscosity the particle takes in the next step
// (from the last step's rate of deformation; 1 at the start).
inline constexpr int kSolidHistory = 10;
inline constexpr int kViscositySwitchSlot = 12 + kSolidHistory;
inline constexpr int kSolidStateStride = kViscositySwitchSlot + 1;
inline constexpr int kMaterialParms = 100;
// The ceramic's point history (six values) and, after it, the particle's
// relative volume, which its pressure follows.
inline constexpr int kCeramicVolume = 6;

// A solid part line's law: the material type and a copy of its record.
struct SolidLaw {
  int type = 0;  // material type of the record (0: fluid, no strength)
  double parms[kMaterialParms] = {};
};

// Whether the particle engine has a point routine for a material type.
bool solid_law_supported(int type);

// Set-up of one particle's block at the start of a run (fills the law's
// defaults into `law`).
void solid_point_init(SolidLaw& law, double* state);

// What one particle's update hands back for its history columns.
struct SolidPointOutput {
  double effective_stress = 0.0;
  double plastic_strain = 0.0;
  double damage = 0.0;
  double temperature = 0.0;
  double strain_rate = 0.0;
  bool failed = false;
  bool refused = false;  // the damage criterion refused the step
};

// One step of one particle: solid_law_update (sph_solid_law.h), shared by
// the host engine and the device kernels.

}  // namespace sph_module
