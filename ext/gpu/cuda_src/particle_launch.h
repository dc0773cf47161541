// Launchers of the discrete-particle kernels (bodies in particle_kernels.h,
// particle_sph_kernels.h and particle_mat_kernels.h), one source for both
// back ends (particle_launch.cpp, particle_mat_launch.cpp; the .cu files
// compile the same sources with nvcc). Every launcher queues its kernel on
// the given stream of the caller's current device and ends with
// check_cuda_kernel under the kernel's name; a count of 0 launches nothing.
//
// The grid block (DpParams) of a step is handed to the hash launcher; the
// later launchers of the step on the same device (flow, collision,
// velocity, coordinates) use that image, as they would read one constant
// block on the device. The SPH tables are kept the same way by
// upload_sph_constant_tables.
//
// Order of one step (the particles module):
//   clear cell_start/cell_end; launch_particles_kernel_calculate_hash;
//   gpu_sort_by_key_uint(hash, order); wait; launch_kernel_reorder_cell_start;
//   launch_kernel_flow (when gas flows); neighbours, partner = -1;
//   launch_particles_kernel_collision;
//   upload_sph_constant_tables; per material group launch_kernel_sph_velgrad
//   and run_particles_mat_<model>; launch_kernel_vel_mix_gas;
//   launch_kernel_update_coord; launch_kernel_energy_momentum;
//   per smoothed group launch_kernel_sph_smooth_coord.
#pragma once

#include <cstdint>

#include "ext/gpu/cuda_src/particle_kernels.h"
#include "ext/gpu/cuda_src/particle_mat_kernels.h"
#include "ext/gpu/cuda_src/particle_sph_kernels.h"
#include "ext/gpu/runtime/qgpu.h"

namespace particles {

// ---------------------------------------------------------- neighbour search

// Keeps `params` as the step's grid block, then hashes the n particles
// (block 320).
void launch_particles_kernel_calculate_hash(std::uint32_t* hash, std::uint32_t* order, const Float4* pos,
                                            const std::uint32_t* state, const DpParams& params, std::int64_t n,
                                            qgpu::Stream stream);
// Cell ranges of the sorted hashes and the gather of positions and
// velocities into sorted order (block 512). `cells` is not used.
void launch_kernel_reorder_cell_start(std::uint32_t* cell_start, std::uint32_t* cell_end, Float4* sorted_pos,
                                      Float4* sorted_vel, const std::uint32_t* hash, const std::uint32_t* order,
                                      const Float4* pos, const Float4* vel, std::int64_t n, std::int64_t cells,
                                      qgpu::Stream stream);

// ------------------------------------------------------ collision, velocity

// Local gas flow of the gas and explosive particles (block 256).
void launch_kernel_flow(const std::uint32_t* state, const std::uint32_t* cell_start, const std::uint32_t* cell_end,
                        const Float4* sorted_pos, const Float4* sorted_vel, const std::uint32_t* order,
                        Float4* flow_vel, float* thermal, std::int64_t n, qgpu::Stream stream);
// Neighbour lists (slot-major, entry k of particle i at k n + i) and
// collision partners (block 128). The instance follows the kind counts of
// `params`; count_mode 1 also writes contact_count.
void launch_particles_kernel_collision(const std::uint32_t* state, std::uint32_t* contact_count,
                                       std::int32_t* neighbours, std::int32_t* partner,
                                       const std::uint32_t* cell_start, const std::uint32_t* cell_end,
                                       const Float4* sorted_pos, const Float4* sorted_vel,
                                       const std::uint32_t* order, std::int64_t n, std::int64_t capacity,
                                       Int3 octant, const DpParams& params, float dt_mean, const SegmentWalls& walls,
                                       int count_mode, qgpu::Stream stream);
// Clears the step's energy accumulators, collided and processed, then the
// velocity update of every particle (block 288) and the binary collisions
// of gas and explosive pairs.
void launch_kernel_vel_mix_gas(const VelArrays& v, const SoilArrays& soil, const SphArrays& sph,
                               const EnergyArrays& energy, const Float4* pos, const Float4* vel,
                               const float* velocity_gradient, const float* deviatoric_stress,
                               const DpParams& params, float dt_prev, float dt_curr, std::int64_t capacity,
                               std::int64_t n, qgpu::Stream stream);
// Moves the particles with their new velocities against the domain walls
// (block 320); a particle that leaves has its kinetic energy entry (gas_ke
// or kinetic_energy, either may be null) cleared.
void launch_kernel_update_coord(std::uint32_t* state, Float4* positions, Float4* velocities, float* speed,
                                float* gas_ke, float* kinetic_energy, float dt_mean, std::int64_t n,
                                qgpu::Stream stream);
// Clears the 3 n momentum floats, then stores m v of every active particle
// (block 256).
void launch_kernel_energy_momentum(const std::uint32_t* state, const Float4* velocities, float* momentum,
                                   std::int64_t n, qgpu::Stream stream);

// The collision instance of a set of kind counts (1 gas/explosive only, 2
// soil only, 3 material only, 0 mixed or none) and the velocity instance.
int collision_instance(const DpParams& params);
int velocity_instance(const DpParams& params);

// ------------------------------------------------------------------- SPH

// The kind starts and group_count (at most 10; more is reported as a bad
// argument) group records of the SPH kernels; waits for the device.
void upload_sph_constant_tables(const std::uint64_t* kind_starts, const ParticleMaterialGroup* groups,
                                std::int64_t group_count);
// Density, velocity gradient, volume change and smoothing shift of one
// group (block 256).
void launch_kernel_sph_velgrad(const ParticlesMatParams& params, const ParticlesMatArray& array,
                               qgpu::Stream stream);
// Variant 0 nothing, 1 strain increment, 2 half-step rotation, 3 both
// (block 256); any other variant launches nothing.
void launch_kernel_sph_jaumann_dstrain(int variant, const std::uint32_t* state, const float* gradient,
                                       float* strain_increment, float* deviatoric_stress, float dt,
                                       std::int64_t first, std::int64_t n_mat, std::int64_t count,
                                       qgpu::Stream stream);
// Position -= shift, shift = 0 (block 256).
void launch_kernel_sph_smooth_coord(const std::uint32_t* state, Float4* positions, Float4* shift, std::int64_t count,
                                    qgpu::Stream stream);

// -------------------------------------------------------------- materials

// The stress update of one material group of its type (3 metal, 8 fluid,
// 20 ceramic, 21 concrete), between the Jaumann launches; the constant
// block is packed from array.material (100 doubles). Returns false (and
// launches nothing) for any other type.
bool run_particles_mat(int material_type, const ParticlesMatArray& array, const ParticlesMatParams& params,
                       qgpu::Stream stream);
void run_particles_mat_metal(const ParticlesMatArray& array, const ParticlesMatParams& params, qgpu::Stream stream);
void run_particles_mat_fluid(const ParticlesMatArray& array, const ParticlesMatParams& params, qgpu::Stream stream);
void run_particles_mat_jh_ceramic(const ParticlesMatArray& array, const ParticlesMatParams& params,
                                  qgpu::Stream stream);
void run_particles_mat_hjc_concrete(const ParticlesMatArray& array, const ParticlesMatParams& params,
                                    qgpu::Stream stream);

// The blocks from a material record (parameters numbered from 1).
ConstSphMatFluid pack_sph_mat_fluid(const double* material, float dt);
ConstSphMatMetal pack_sph_mat_metal(const double* material, float dt);
ConstSphMatJHCeramic pack_sph_mat_jh_ceramic(const double* material, float dt);
ConstSphMatHJCConcrete pack_sph_mat_hjc_concrete(const double* material, float dt);

void launch_particles_kernel_mat_metal(const ConstSphMatMetal& block, const ParticlesMatArray& array,
                                       const ParticlesMatParams& params, qgpu::Stream stream);
void launch_particles_kernel_mat_jh_ceramic(const ConstSphMatJHCeramic& block, const ParticlesMatArray& array,
                                            const ParticlesMatParams& params, qgpu::Stream stream);
void launch_particles_kernel_mat_hjc_concrete(const ConstSphMatHJCConcrete& block, const ParticlesMatArray& array,
                                              const ParticlesMatParams& params, qgpu::Stream stream);
void launch_kernel_mat_fluid(const ConstSphMatFluid& block, const ParticlesMatArray& array,
                             const ParticlesMatParams& params, qgpu::Stream stream);

}  // namespace particles
