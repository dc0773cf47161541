// Launchers of the particle neighbour-search, collision, velocity,
// coordinate and SPH kernels, one source for both back ends
// (particle_launch.cu compiles it with nvcc).
#include "ext/gpu/cuda_src/particle_launch.h"

#include "ext/gpu/runtime/qgpu_launch.h"
#include "ext/gpu/runtime/gpu_checks.h"

namespace particles {

namespace {

// Fills a parameter block for each particle kernel, picks the kernel instance that fits the kinds
// of particles present, and queues it on the caller's stream through run. The hash launch stores
// the step's grid block per device, and the flow and coordinate launches read it back, so they
// must come after it with the same device current. The SPH tables pass in the same way from their
// upload to the velocity-gradient launch. Collision and velocity launches take the grid block as
// an argument instead and choose their instance from its kind counts.
constexpr unsigned kHashBlock = 320;
constexpr unsigned kReorderBlock = 512;
constexpr unsigned kFlowBlock = 256;
constexpr unsigned kCollisionBlock = 128;
constexpr unsigned kVelocityBlock = 288;
constexpr unsigned kCoordBlock = 320;
constexpr unsigned kMomentumBlock = 256;
constexpr unsigned kSphBlock = 256;

// The step's grid block and the SPH tables of each device, as the last
// hash launch and table upload on that device left them (what the device
// keeps in its constant blocks). Each device is driven by one worker.
constexpr int kImageDevices = 64;
DpParams g_dp[kImageDevices];
SphTables g_sph[kImageDevices];

// Index into g_dp and g_sph for the calling thread's current device. A failed query or a number
// outside 0 to 63 gives slot 0, so the result is always a valid index.
int image_device() {
  int d = 0;
  if (qgpu::get_device(&d) != qgpu::kSuccess || d < 0 || d >= kImageDevices) d = 0;
  return d;
}

// Body and Block are template arguments, so each pair is a kernel of its own with its block size
// fixed at compile time. The file and line passed on are those of this one call whichever launcher
// is running; the kernel name is what tells launches apart.
template <class P, void (*Body)(const P&, std::int64_t), unsigned Block>
void run(const char* name, std::int64_t n, qgpu::Stream stream, const P& p) {
  launch_bounded_items<P, Body, Block>(name, n, stream, p, __FILE__, __LINE__);
}

// Prefers L1 cache over shared memory for a kernel instance (device only).
template <class P, void (*Body)(const P&, std::int64_t), unsigned Block>
void prefer_l1() {
#if defined(__CUDACC__)
  // The cache preference belongs to one kernel function, so the template arguments must match
  // those of the run call that follows, or the setting lands on a different instance. In the host
  // build the body is empty.
  cudaFuncSetCacheConfig(qgpu_bounded_items_kernel<P, Body, Block>, cudaFuncCachePreferL1);
#endif
}

// Queues a zero fill of count elements of the given byte size. A null array or a count of 0 or
// less is skipped, so callers can pass optional arrays and empty particle kinds without testing
// them first.
void clear_async(void* data, std::int64_t count, std::size_t element, qgpu::Stream stream) {
  if (data == nullptr || count <= 0) return;
  // The cast to size_t comes after the test above, since a negative count would turn into a huge
  // byte length.
  check_cuda_call(qgpu::memset_async(data, 0, static_cast<std::size_t>(count) * element, stream), __FILE__,
                  __LINE__);
}

// Turns the run-time flag F into a template argument; K is already fixed by the caller's switch.
// Both branches launch under the same kernel name.
template <int K>
void collision_k(const CollisionParams& p, int F, qgpu::Stream s) {
  if (F == 1) {
    prefer_l1<CollisionParams, collision<K, 1>, kCollisionBlock>();
    run<CollisionParams, collision<K, 1>, kCollisionBlock>("kernel_collision", p.n, s, p);
  } else {
    prefer_l1<CollisionParams, collision<K, 0>, kCollisionBlock>();
    run<CollisionParams, collision<K, 0>, kCollisionBlock>("kernel_collision", p.n, s, p);
  }
}

// Same dispatch as collision_k, here with K as the kind mask from velocity_instance and F as the
// uniform-soil flag.
template <int K>
void vel_mix_k(const VelParams& p, int F, qgpu::Stream s) {
  if (F == 1) {
    prefer_l1<VelParams, vel_mix<K, 1>, kVelocityBlock>();
    run<VelParams, vel_mix<K, 1>, kVelocityBlock>("kernel_vel_mix", p.n, s, p);
  } else {
    prefer_l1<VelParams, vel_mix<K, 0>, kVelocityBlock>();
    run<VelParams, vel_mix<K, 0>, kVelocityBlock>("kernel_vel_mix", p.n, s, p);
  }
}

template <int V>
void jaumann_v(const JaumannParams& p, qgpu::Stream s) {
  run<JaumannParams, sph_jaumann_dstrain<V>, kSphBlock>("kernel_sph_jaumann_dstrain", p.count, s, p);
}

}  // namespace

// Kinds 0 and 1 are counted together as gas. Counts {0, 500, 0, 0} give 1, {0, 0, 40, 0} give 2,
// and {100, 0, 50, 0} give 0 because two groups are present. All counts zero also give 0.
int collision_instance(const DpParams& p) {
  const bool gas = p.kind_count[0] + p.kind_count[1] > 0, soil = p.kind_count[2] > 0, mat = p.kind_count[3] > 0;
  if (gas && !soil && !mat) return 1;
  if (soil && !gas && !mat) return 2;
  if (mat && !gas && !soil) return 3;
  return 0;
}

// Builds a bit mask rather than a list of pure cases: 1 for gas (kinds 0 and 1), 2 for soil, 4 for
// material. Counts {10, 0, 0, 5} give 1 + 4 = 5, so every mix has its own instance from 0 to 7.
int velocity_instance(const DpParams& p) {
  return (p.kind_count[0] + p.kind_count[1] > 0 ? 1 : 0) + (p.kind_count[2] > 0 ? 2 : 0) +
         (p.kind_count[3] > 0 ? 4 : 0);
}

void launch_particles_kernel_calculate_hash(std::uint32_t* hash, std::uint32_t* order, const Float4* pos,
                                            const std::uint32_t* state, const DpParams& params, std::int64_t n,
                                            qgpu::Stream stream) {
  // Stored before the launch and whatever n is, so the block is refreshed even when there are no
  // particles to hash.
  g_dp[image_device()] = params;
  HashParams p{hash, order, pos, state, params, n};
  run<HashParams, calculate_hash, kHashBlock>("kernel_calculate_hash", n, stream, p);
}

void launch_kernel_reorder_cell_start(std::uint32_t* cell_start, std::uint32_t* cell_end, Float4* sorted_pos,
                                      Float4* sorted_vel, const std::uint32_t* hash, const std::uint32_t* order,
                                      const Float4* pos, const Float4* vel, std::int64_t n, std::int64_t /*cells*/,
                                      qgpu::Stream stream) {
  ReorderParams p{cell_start, cell_end, sorted_pos, sorted_vel, hash, order, pos, vel, n};
  run<ReorderParams, reorder_cell_start, kReorderBlock>("kernel_reorder_cell_start", n, stream, p);
}

void launch_kernel_flow(const std::uint32_t* state, const std::uint32_t* cell_start, const std::uint32_t* cell_end,
                        const Float4* sorted_pos, const Float4* sorted_vel, const std::uint32_t* order,
                        Float4* flow_vel, float* thermal, std::int64_t n, qgpu::Stream stream) {
  // The signature has no grid block; it comes from the last hash launch on the current device.
  // Switching device between the two calls would pick up another device's block.
  FlowParams p{state, cell_start, cell_end, sorted_pos, sorted_vel, order, flow_vel, thermal, g_dp[image_device()], n};
  run<FlowParams, flow, kFlowBlock>("kernel_flow", n, stream, p);
}

void launch_particles_kernel_collision(const std::uint32_t* state, std::uint32_t* contact_count,
                                       std::int32_t* neighbours, std::int32_t* partner,
                                       const std::uint32_t* cell_start, const std::uint32_t* cell_end,
                                       const Float4* sorted_pos, const Float4* sorted_vel,
                                       const std::uint32_t* order, std::int64_t n, std::int64_t capacity,
                                       Int3 octant, const DpParams& params, float dt_mean, const SegmentWalls& walls,
                                       int count_mode, qgpu::Stream stream) {
  CollisionParams p{state,  contact_count, neighbours, partner, cell_start, cell_end, sorted_pos, sorted_vel,
                    order,  n,             capacity,   octant,  params,     dt_mean, walls};
  // Only a count_mode of exactly 1 selects the counting instance; any other value behaves like 0.
  const int F = count_mode == 1 ? 1 : 0;
  // The instance is chosen from the same params that went into p, so the compiled case and the
  // kind counts the kernel receives agree.
  switch (collision_instance(params)) {
    case 1: collision_k<1>(p, F, stream); break;
    case 2: collision_k<2>(p, F, stream); break;
    case 3: collision_k<3>(p, F, stream); break;
    default: collision_k<0>(p, F, stream); break;
  }
}

void launch_kernel_vel_mix_gas(const VelArrays& v, const SoilArrays& soil, const SphArrays& sph,
                               const EnergyArrays& energy, const Float4* pos, const Float4* vel,
                               const float* velocity_gradient, const float* deviatoric_stress,
                               const DpParams& params, float dt_prev, float dt_curr, std::int64_t capacity,
                               std::int64_t n, qgpu::Stream stream) {
  // The energy arrays differ in length by kind: gas_ke covers gas alone, friction_energy soil
  // alone, volumetric_energy and deviatoric_work material alone, and the elastic, damping and
  // kinetic entries soil plus material. With 100 gas, 30 soil and 20 material particles,
  // elastic_energy has 50 entries cleared. A wrong length here would leave old sums or write past
  // the array.
  const auto gas = static_cast<std::int64_t>(params.kind_count[0] + params.kind_count[1]);
  const auto n_soil = static_cast<std::int64_t>(params.kind_count[2]);
  const auto n_mat = static_cast<std::int64_t>(params.kind_count[3]);
  clear_async(energy.gas_ke, gas, sizeof(float), stream);
  clear_async(energy.friction_energy, n_soil, sizeof(float), stream);
  clear_async(energy.elastic_energy, n_soil + n_mat, sizeof(float), stream);
  clear_async(energy.damping_energy, n_soil + n_mat, sizeof(float), stream);
  clear_async(energy.kinetic_energy, n_soil + n_mat, sizeof(float), stream);
  clear_async(energy.volumetric_energy, n_mat, sizeof(float), stream);
  clear_async(energy.deviatoric_work, n_mat, sizeof(float), stream);
  clear_async(energy.energy_out, n, sizeof(float), stream);
  // The clears are queued on the same stream as the kernels below, so they finish before the first
  // kernel starts without a wait on the host.
  clear_async(v.collided, n, sizeof(std::uint32_t), stream);
  clear_async(v.processed, n, sizeof(std::uint32_t), stream);
  VelParams p{v, soil, sph, energy, pos, vel, velocity_gradient, deviatoric_stress, params, dt_prev, dt_curr,
              capacity, n};
  const int F = params.soil_is_uniform == 1 ? 1 : 0;
  // The case numbers are the masks of velocity_instance; case 0 is reached through default. A new
  // kind bit would need further cases here, because the mask has to become a template argument.
  switch (velocity_instance(params)) {
    case 1: vel_mix_k<1>(p, F, stream); break;
    case 2: vel_mix_k<2>(p, F, stream); break;
    case 3: vel_mix_k<3>(p, F, stream); break;
    case 4: vel_mix_k<4>(p, F, stream); break;
    case 5: vel_mix_k<5>(p, F, stream); break;
    case 6: vel_mix_k<6>(p, F, stream); break;
    case 7: vel_mix_k<7>(p, F, stream); break;
    default: vel_mix_k<0>(p, F, stream); break;
  }
  // Queued after vel_mix on the same stream, so it runs on that kernel's results. It is launched
  // over all n particles, not over the gas count, and is left out when no gas or explosive
  // particle exists.
  if (gas > 0) run<VelParams, vel_gas, kVelocityBlock>("kernel_vel_gas", n, stream, p);
}

void launch_kernel_update_coord(std::uint32_t* state, Float4* positions, Float4* velocities, float* speed,
                                float* gas_ke, float* kinetic_energy, float dt_mean, std::int64_t n,
                                qgpu::Stream stream) {
  // Like the flow launch, this takes the grid block kept by the last hash launch on the current
  // device.
  CoordParams p{state, positions, velocities, speed, gas_ke, kinetic_energy, g_dp[image_device()], dt_mean, n};
  run<CoordParams, update_coord, kCoordBlock>("kernel_update_coord", n, stream, p);
}

void launch_kernel_energy_momentum(const std::uint32_t* state, const Float4* velocities, float* momentum,
                                   std::int64_t n, qgpu::Stream stream) {
  // Three floats per particle: n = 1000 clears 3000 floats. The fill must precede the kernel,
  // which stores values for active particles only, so the other entries read as zero.
  clear_async(momentum, 3 * n, sizeof(float), stream);
  MomentumParams p{state, velocities, momentum, n};
  run<MomentumParams, energy_momentum, kMomentumBlock>("kernel_energy_momentum", n, stream, p);
}

void upload_sph_constant_tables(const std::uint64_t* kind_starts, const ParticleMaterialGroup* groups,
                                std::int64_t group_count) {
  // Bad arguments are reported before the kept tables are touched, so a rejected upload leaves the
  // previous ones in place. A null groups pointer is accepted when group_count is 0.
  if (group_count < 0 || group_count > kMaxMaterialGroups || kind_starts == nullptr ||
      (group_count > 0 && groups == nullptr)) {
    check_cuda_call(qgpu::kErrorInvalidValue, __FILE__, __LINE__);
    return;
  }
  SphTables& t = g_sph[image_device()];
  // Resets the whole table first, so records of an earlier, longer upload do not survive behind
  // the new group_count.
  t = SphTables{};
  for (int k = 0; k < 4; ++k) t.kind_start[k] = kind_starts[k];
  for (std::int64_t g = 0; g < group_count; ++g) t.groups[g] = groups[g];
  check_cuda_call(qgpu::device_synchronize(), __FILE__, __LINE__);
}

void launch_kernel_sph_velgrad(const ParticlesMatParams& params, const ParticlesMatArray& array,
                               qgpu::Stream stream) {
  // Uses the tables of the last upload on the current device, so upload_sph_constant_tables has to
  // run before the first group of a step.
  VelgradParams p{params, array, g_sph[image_device()]};
  run<VelgradParams, sph_velgrad, kSphBlock>("kernel_sph_velgrad", static_cast<std::int64_t>(params.count), stream,
                                             p);
}

void launch_kernel_sph_jaumann_dstrain(int variant, const std::uint32_t* state, const float* gradient,
                                       float* strain_increment, float* deviatoric_stress, float dt,
                                       std::int64_t first, std::int64_t n_mat, std::int64_t count,
                                       qgpu::Stream stream) {
  JaumannParams p{state, gradient, strain_increment, deviatoric_stress, dt, first, n_mat, count};
  // The rotation needs the stress, the increment its array.
  const bool rotates = variant == 2 || variant == 3, strains = variant == 1 || variant == 3;
  // Arrays are required only where the variant uses them: variant 1 may pass a null stress,
  // variant 2 a null increment, and variant 0 needs just the state. With a count of 0 nothing is
  // checked.
  if (count > 0 && (state == nullptr || (variant != 0 && gradient == nullptr) ||
                    (rotates && deviatoric_stress == nullptr) || (strains && strain_increment == nullptr))) {
    check_cuda_call(qgpu::kErrorInvalidValue, __FILE__, __LINE__);
    return;
  }
  // The variant becomes a template argument, hence one case for each value. An unknown variant
  // queues no kernel and only goes through the closing check under the kernel's name.
  switch (variant) {
    case 0: jaumann_v<0>(p, stream); break;
    case 1: jaumann_v<1>(p, stream); break;
    case 2: jaumann_v<2>(p, stream); break;
    case 3: jaumann_v<3>(p, stream); break;
    default: check_cuda_kernel("kernel_sph_jaumann_dstrain", __FILE__, __LINE__);
  }
}

void launch_kernel_sph_smooth_coord(const std::uint32_t* state, Float4* positions, Float4* shift, std::int64_t count,
                                    qgpu::Stream stream) {
  SmoothParams p{state, positions, shift, count};
  run<SmoothParams, sph_smooth_coord, kSphBlock>("kernel_sph_smooth_coord", count, stream, p);
}

}  // namespace particles
