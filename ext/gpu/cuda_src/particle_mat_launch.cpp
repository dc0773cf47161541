// Drivers and launchers of the material-particle stress updates, one source
// for both back ends (particle_mat_launch.cu compiles it with nvcc).
#include <cmath>

#include "ext/gpu/cuda_src/particle_launch.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace particles {

namespace {

constexpr unsigned kMaterialBlock = 256;

// Parameter j (from 1) of a material record in single precision.
float param(const double* material, int j) { return static_cast<float>(material[j - 1]); }

// A record value rounded to the nearest integer; values that are not
// numbers or lie beyond the 32-bit range give `otherwise`.
std::int32_t rounded(double x, std::int32_t otherwise) {
  // Written as a negated comparison so that NaN fails it too. The bound of 2.0e9 lies below the
  // largest 32-bit value, 2147483647, so the rounded result fits the cast.
  if (!(std::fabs(x) < 2.0e9)) return otherwise;
  return static_cast<std::int32_t>(std::lround(x));
}

// The kernel body is a template argument, not a runtime pointer, so each model gets its own
// instantiation that can be inlined in the item loop.
template <class P, void (*Body)(const P&, std::int64_t)>
void run(const char* name, const P& p, std::int64_t count, qgpu::Stream stream) {
  launch_bounded_items<P, Body, kMaterialBlock>(name, count, stream, p, __FILE__, __LINE__);
}

// Whether the group has the arrays a stress update writes.
bool has_stress_arrays(const ParticlesMatArray& a) {
  // Curve arrays are not required here: mat_metal runs without them and keeps its flow stress
  // constant. The velocity gradient is needed by the Jaumann kernels and not by the stress bodies.
  return a.state != nullptr && a.velocity_gradient != nullptr && a.strain_increment != nullptr &&
         a.deviatoric_stress != nullptr && a.pressure != nullptr && a.density_change != nullptr &&
         a.history != nullptr && a.material != nullptr;
}

// Variant 1 writes the deviatoric strain increment, 2 rotates the deviatoric stress by half the
// step's spin, and 3 does both. The gradient array is not offset to the group, which is why
// p.first is passed along.
void jaumann(int variant, const ParticlesMatArray& a, const ParticlesMatParams& p, qgpu::Stream stream) {
  launch_kernel_sph_jaumann_dstrain(variant, a.state, a.velocity_gradient, a.strain_increment, a.deviatoric_stress,
                                    p.dt, static_cast<std::int64_t>(p.first), static_cast<std::int64_t>(p.n_mat),
                                    static_cast<std::int64_t>(p.count), stream);
}

// The kernel record of a stress update without curves.
template <class C>
StressKernelParams<C> stress_params(const C& block, const ParticlesMatArray& a, const ParticlesMatParams& p) {
  // Positional initialisation: several neighbouring members share the type float*, so a swapped
  // pair would still compile and write to the wrong array.
  return StressKernelParams<C>{block,     a.state,          a.strain_increment, a.deviatoric_stress,
                               a.pressure, a.density_change, a.history,          static_cast<std::int64_t>(p.n_mat),
                               static_cast<std::int64_t>(p.count)};
}

}  // namespace

ConstSphMatFluid pack_sph_mat_fluid(const double* m, float dt) {
  // Positional too, in the order density, bulk, viscosity, cutoff, dt.
  return ConstSphMatFluid{param(m, 1), param(m, 2), param(m, 3), param(m, 4), dt};
}

ConstSphMatMetal pack_sph_mat_metal(const double* m, float dt) {
  ConstSphMatMetal c{};
  c.density = param(m, 1);
  // The record counts curves from 1. An unset or unusable entry rounds to 0 and yields -1, which
  // the kernel reads as no curve.
  c.curve = rounded(m[7 - 1], 0) - 1;
  for (int k = 0; k < 8; ++k) c.p[k] = param(m, 10 + k);
  c.shear = param(m, 43);
  c.bulk = param(m, 44);
  c.specific_heat = param(m, 72);
  c.heat_fraction = param(m, 74);
  c.p75 = param(m, 75);
  c.p80 = rounded(m[80 - 1], 0);
  c.dt = dt;
  return c;
}

ConstSphMatJHCeramic pack_sph_mat_jh_ceramic(const double* m, float dt) {
  ConstSphMatJHCeramic c{};
  // Copies parameters 7 to 22 in one run over the sixteen consecutive floats from A to K3. The
  // loop count and the declaration order in the struct must change together.
  float* w = &c.A;
  for (int k = 0; k < 16; ++k) w[k] = param(m, 7 + k);
  c.filter_rate = param(m, 24);
  c.strength = param(m, 25);
  c.shear = param(m, 43);
  c.dt = dt;
  return c;
}

ConstSphMatHJCConcrete pack_sph_mat_hjc_concrete(const double* m, float dt) {
  ConstSphMatHJCConcrete c{};
  // Same scheme with eighteen floats, parameters 7 to 24. Parameter 25 is passed over and 26 goes
  // to its own member.
  float* w = &c.A;
  for (int k = 0; k < 18; ++k) w[k] = param(m, 7 + k);
  c.K26 = param(m, 26);
  c.shear = param(m, 43);
  c.dt = dt;
  return c;
}

void launch_particles_kernel_mat_metal(const ConstSphMatMetal& block, const ParticlesMatArray& a,
                                       const ParticlesMatParams& p, qgpu::Stream stream) {
  // Built by hand because the metal record also carries the curve arrays. The curve pointers and
  // curve_count may be null and 0; metal_curve checks them for each particle.
  MetalKernelParams k{block,        a.state,          a.curve_records,   a.curve_values,
                      a.curve_count, a.strain_increment, a.deviatoric_stress, a.pressure,
                      a.density_change, a.history,    static_cast<std::int64_t>(p.n_mat),
                      static_cast<std::int64_t>(p.count)};
  run<MetalKernelParams, mat_metal>("kernel_mat_metal", k, k.count, stream);
}

void launch_particles_kernel_mat_jh_ceramic(const ConstSphMatJHCeramic& block, const ParticlesMatArray& a,
                                            const ParticlesMatParams& p, qgpu::Stream stream) {
  // The block is copied into the kernel record, so the caller's copy need not outlive this call.
  const CeramicKernelParams k = stress_params(block, a, p);
  run<CeramicKernelParams, mat_jh_ceramic>("kernel_mat_jh_ceramic", k, k.count, stream);
}

void launch_particles_kernel_mat_hjc_concrete(const ConstSphMatHJCConcrete& block, const ParticlesMatArray& a,
                                              const ParticlesMatParams& p, qgpu::Stream stream) {
  const ConcreteKernelParams k = stress_params(block, a, p);
  run<ConcreteKernelParams, mat_hjc_concrete>("kernel_mat_hjc_concrete", k, k.count, stream);
}

void launch_kernel_mat_fluid(const ConstSphMatFluid& block, const ParticlesMatArray& a, const ParticlesMatParams& p,
                             qgpu::Stream stream) {
  FluidKernelParams k{block,     a.state,          a.deviatoric_stress, a.strain_increment, a.density_change,
                      a.history, a.pressure, static_cast<std::int64_t>(p.n_mat), static_cast<std::int64_t>(p.count)};
  // The choice is made once per group, not per particle. The variant without viscosity does not
  // touch the deviatoric stress or the strain increment, so those pointers may be null in that
  // case.
  if (block.viscosity > 0.0f)
    run<FluidKernelParams, mat_fluid<1>>("kernel_mat_fluid", k, k.count, stream);
  else
    run<FluidKernelParams, mat_fluid<0>>("kernel_mat_fluid", k, k.count, stream);
}

namespace {

// A stress group's step: the strain increment and half the step's rotation
// of the stress, the stress update, then the other half of the rotation.
template <class Block, Block (*Pack)(const double*, float),
          void (*Launch)(const Block&, const ParticlesMatArray&, const ParticlesMatParams&, qgpu::Stream)>
void run_stress_group(const ParticlesMatArray& a, const ParticlesMatParams& p, qgpu::Stream stream) {
  // A group with a missing array is skipped silently as a whole, before anything is launched, so
  // no half-finished rotation can remain.
  if (!has_stress_arrays(a)) return;
  // The material record is host memory, so it is read here and not in a kernel. It is packed
  // afresh on each call and therefore follows a changed dt.
  const Block block = Pack(a.material, p.dt);
  // The order matters: this call writes the strain increment that the stress update reads, and the
  // two half rotations must enclose the update. All three go to the same stream because each uses
  // results of the one before. The velocity gradient and the density change must already belong to
  // the current step.
  jaumann(3, a, p, stream);
  Launch(block, a, p, stream);
  jaumann(2, a, p, stream);
}

}  // namespace

void run_particles_mat_metal(const ParticlesMatArray& a, const ParticlesMatParams& p, qgpu::Stream stream) {
  run_stress_group<ConstSphMatMetal, pack_sph_mat_metal, launch_particles_kernel_mat_metal>(a, p, stream);
}

void run_particles_mat_jh_ceramic(const ParticlesMatArray& a, const ParticlesMatParams& p, qgpu::Stream stream) {
  run_stress_group<ConstSphMatJHCeramic, pack_sph_mat_jh_ceramic, launch_particles_kernel_mat_jh_ceramic>(a, p,
                                                                                                           stream);
}

void run_particles_mat_hjc_concrete(const ParticlesMatArray& a, const ParticlesMatParams& p, qgpu::Stream stream) {
  run_stress_group<ConstSphMatHJCConcrete, pack_sph_mat_hjc_concrete, launch_particles_kernel_mat_hjc_concrete>(
      a, p, stream);
}

// A fluid without viscosity needs no deviatoric stress array.
void run_particles_mat_fluid(const ParticlesMatArray& a, const ParticlesMatParams& p, qgpu::Stream stream) {
  // These are the arrays the fluid needs in either case; the further ones are tested below once
  // the viscosity is known.
  if (a.material == nullptr || a.state == nullptr || a.pressure == nullptr || a.density_change == nullptr ||
      a.history == nullptr)
    return;
  const ConstSphMatFluid block = pack_sph_mat_fluid(a.material, p.dt);
  if (block.viscosity > 0.0f) {
    // For a viscous fluid a missing array skips the whole update, pressure included.
    if (!has_stress_arrays(a)) return;
    // Strain increment alone, without the first half rotation: the viscous stress is rebuilt from
    // the strain rate, so a rotation applied beforehand would be overwritten.
    jaumann(1, a, p, stream);
    launch_kernel_mat_fluid(block, a, p, stream);
    // The fresh viscous stress still receives the second half rotation, as the solid models do.
    jaumann(2, a, p, stream);
  } else {
    // With no deviatoric stress to rotate, the pressure update runs alone and neither Jaumann
    // kernel is launched.
    launch_kernel_mat_fluid(block, a, p, stream);
  }
}

bool run_particles_mat(int material_type, const ParticlesMatArray& a, const ParticlesMatParams& p,
                       qgpu::Stream stream) {
  // The result tells whether the type has a model here, not whether work was launched: a known
  // type whose arrays are missing still returns true. False leaves an unknown type to the caller,
  // with nothing changed.
  switch (material_type) {
    case 3: run_particles_mat_metal(a, p, stream); return true;
    case 8: run_particles_mat_fluid(a, p, stream); return true;
    case 20: run_particles_mat_jh_ceramic(a, p, stream); return true;
    case 21: run_particles_mat_hjc_concrete(a, p, stream); return true;
    default: return false;
  }
}

}  // namespace particles
