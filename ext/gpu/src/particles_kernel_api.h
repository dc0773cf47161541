// Interim declarations of the particle kernel launchers (replaced by the
// kernel units' own headers).
#pragma once

#include <cstdint>

#include "ext/gpu/runtime/qgpu.h"

class CachedAllocator;

namespace particles {

// 16 bytes; the particle module clears and sizes its vector arrays with that number, so a change
// of layout must be made there too.
struct Float4 {
  float x, y, z, w;
};

// One entry per material sub-domain, filled in the Particles constructor. first and material count
// from 0, and first is relative to the material particles, not to all particles. fluid_param is
// non-zero for material type 8 alone. h_ratio is smoothing_length divided by the record's length
// factor, or smoothing_length itself when that factor is 0 or not finite.
struct ParticleMaterialGroup {
  std::int32_t first;
  std::int32_t material;
  std::int32_t material_type;
  std::int32_t smooth;
  float density;
  float fluid_param;
  float shear_modulus;
  float bulk_modulus;
  float sound_speed;
  float smoothing_length;
  float h_ratio;
};

// The four-entry kind arrays follow the particle order gas, explosive, soil, material. The groups
// array has a fixed length of 10, so group_count must not pass it.
struct ParticleGridParams {
  float grid_min[3];
  float grid_max[3];
  float domain_min[3];
  float domain_max[3];
  float cell_size[3];
  float grid_extent[3];
  std::uint32_t grid_dims[3];
  std::int32_t bc[6];
  std::uint64_t kind_start[4];
  std::uint64_t kind_count[4];
  std::uint64_t group_count;
  float cell_volume;
  float soil_uniform[4];
  std::int32_t soil_is_uniform;
  ParticleMaterialGroup groups[10];
};

// The const members are inputs; processed, collided, positions and velocities are open to writing
// by the launcher.
struct VelArrays {
  std::uint32_t* processed;
  const std::uint32_t* state;
  std::uint32_t* collided;
  const std::int32_t* neighbours;
  const std::int32_t* partner;
  Float4* positions;
  Float4* velocities;
  const Float4* ext_force;
  const Float4* flow_vel;
};
// Particles keeps four soil properties per particle, one run of all soil particles after another.
// If all soil particles share the same four values it allocates no such array.
struct SoilArrays {
  const float* stiffness;
  const float* shear_cap;
  const float* friction;
  const float* damping;
};
struct SphArrays {
  const std::int32_t* mat_state;
  const float* density;
  const float* pressure;
  const float* history;
};
// The particle module's energy arrays differ in length: elastic, damping and kinetic energy cover
// soil plus material particles, friction energy soil alone, volumetric energy and deviatoric work
// material particles alone, and gas energy the gas and explosive particles. An index over all
// particles must be shifted before use.
struct EnergyArrays {
  float* elastic_energy;
  float* damping_energy;
  float* friction_energy;
  float* volumetric_energy;
  float* deviatoric_work;
  const float* energy_in;
  float* energy_out;
  float* gas_ke;
  float* kinetic_energy;
  const float* exchange_factor;
};

struct SphMatParams {
  std::uint64_t count;
  std::uint64_t group_count;
  std::uint64_t n;
  std::uint64_t n_mat;
  std::uint64_t first;
  std::uint64_t capacity;
  float dt;
  float time;
};

// Sizes per material particle in Particles: 9 velocity gradient values, 6 strain and 6 stress
// components, 10 history values. Stress is stored by component, so component c of particle k is at
// c * nm + k, with nm material particles. Curve records take 10 integers each, and the stress and
// curve arrays exist only for models that need them.
struct ParticlesMatArray {
  const double* material;
  const std::int32_t* curve_records;
  const double* curve_values;
  const std::int32_t* neighbours;
  const std::uint32_t* state;
  float* velocity_gradient;
  const Float4* positions;
  const Float4* velocities;
  Float4* shift;
  float* density_change;
  const std::int32_t* mat_state;
  float* density;
  float* pressure;
  float* strain_increment;
  float* deviatoric_stress;
  float* history;
};

void launch_particles_kernel_calculate_hash(std::uint32_t* hash, std::uint32_t* order, const Float4* pos,
                                            const std::uint32_t* state, const ParticleGridParams& params,
                                            std::int64_t n, qgpu::Stream stream);
// Reads the hash and order arrays that the hash launcher writes, and puts its results into
// separate sorted arrays, so pos and vel keep their particle order.
void launch_kernel_reorder_cell_start(std::uint32_t* cell_start, std::uint32_t* cell_end, Float4* sorted_pos,
                                      Float4* sorted_vel, const std::uint32_t* hash, const std::uint32_t* order,
                                      const Float4* pos, const Float4* vel, std::int64_t n, std::int64_t cells,
                                      qgpu::Stream stream);
// In Particles flow_vel and thermal have one entry per gas or explosive particle, fewer than the
// state array when solid particles exist.
void launch_kernel_flow(const std::uint32_t* state, const std::uint32_t* cell_start, const std::uint32_t* cell_end,
                        const Float4* sorted_pos, const Float4* sorted_vel, const std::uint32_t* order,
                        Float4* flow_vel, float* thermal, float* flow_ke, std::int64_t n, qgpu::Stream stream);
// octant holds one sign per axis, +1 or -1, as in the table of eight that the Particles
// constructor builds.
void launch_particles_kernel_collision(const std::uint32_t* state, std::uint32_t* contact_count,
                                       std::int32_t* neighbours, std::int32_t* partner,
                                       const std::uint32_t* cell_start, const std::uint32_t* cell_end,
                                       const Float4* sorted_pos, const Float4* sorted_vel,
                                       const std::uint32_t* order, std::int64_t n, std::int64_t capacity,
                                       const std::int32_t octant[3], const ParticleGridParams& params,
                                       float dt_mean, int count_mode, qgpu::Stream stream);
// pos and vel are read-only inputs beside the writable positions and velocities in v.
void launch_kernel_vel_mix_gas(const VelArrays& v, const SoilArrays& s, const SphArrays& sph,
                               const EnergyArrays& e, const Float4* pos, const Float4* vel,
                               const float* velocity_gradient, const float* deviatoric_stress,
                               const ParticleGridParams& params, float dt_prev, float dt_curr,
                               std::int64_t capacity, std::int64_t n, qgpu::Stream stream);
void launch_kernel_update_coord(std::uint32_t* state, Float4* positions, Float4* velocities, float* speed,
                                float dt_mean, std::int64_t n, qgpu::Stream stream);
void launch_kernel_energy_momentum(const std::uint32_t* state, const Float4* velocities, float* momentum,
                                   std::int64_t n, qgpu::Stream stream);

// Takes no stream, unlike the launchers around it; groups must hold group_count entries.
void upload_sph_constant_tables(const std::uint64_t kind_starts[4], const ParticleMaterialGroup* groups,
                                int group_count);
void launch_kernel_sph_velgrad(const SphMatParams& params, const ParticlesMatArray& array, qgpu::Stream stream);
// Takes the shift array that the material arrays also carry, and may change both positions and
// shift.
void launch_kernel_sph_smooth_coord(const std::uint32_t* state, Float4* positions, Float4* shift,
                                    std::int64_t count, qgpu::Stream stream);
void run_particles_mat_metal(const SphMatParams& params, const ParticlesMatArray& array, qgpu::Stream stream);
void run_particles_mat_fluid(const SphMatParams& params, const ParticlesMatArray& array, qgpu::Stream stream);
void run_particles_mat_jh_ceramic(const SphMatParams& params, const ParticlesMatArray& array,
                                  qgpu::Stream stream);
void run_particles_mat_hjc_concrete(const SphMatParams& params, const ParticlesMatArray& array,
                                    qgpu::Stream stream);

}  // namespace particles
