/*
 * Binds each per-particle body of the SPH step to a named kernel launch. A launcher passes its
 * parameter struct, its body and a block size as template arguments, so the body is fixed at
 * compile time, and hands over the item count at run time. The launchers hold no state and do not
 * wait for the kernel, so the caller keeps the launch order and synchronizes before it reads
 * results. Passes that follow the cell order take the active count, while the integration and
 * label passes take all n particles.
 */
#include "ext/module_sph/cplus/sph_device_launch.h"

#include "ext/gpu/runtime/qgpu_launch.h"
#include "ext/module_sph/cplus/sph_fluid_points.h"
#include "ext/module_sph/cplus/sph_fragment_search.h"
#include "ext/module_sph/cplus/sph_solid_phases.h"

namespace {
// A particle of the force phase walks some hundred neighbours with a large
// state: blocks of 128 keep its registers within a multiprocessor.
constexpr unsigned kForceBlock = 128;
// Used by the passes that need neither of the smaller blocks: sort, fluid integration, stress
// terms, kick, velocity copy and fragment labels.
constexpr unsigned kIntegrateBlock = 256;
// The integration of a solid model runs the material law in double
// precision: blocks of 128 leave it the registers it needs without spills.
constexpr unsigned kSolidIntegrateBlock = 128;
}  // namespace

void launch_kernel_sph_fluid_sort(const sph_module::FluidSortParams& p, std::int64_t active) {
  launch_bounded_items<sph_module::FluidSortParams, sph_module::fluid_sort_point, kIntegrateBlock>(
      "kernel_sph_fluid_sort", active, nullptr, p, __FILE__, __LINE__);
}

void launch_kernel_sph_fluid_force(const sph_module::FluidForceParams& p, std::int64_t active) {
  launch_bounded_items<sph_module::FluidForceParams, sph_module::fluid_force_point, kForceBlock>(
      "kernel_sph_fluid_force", active, nullptr, p, __FILE__, __LINE__);
}

void launch_kernel_sph_fluid_integrate(const sph_module::FluidIntegrateParams& p, std::int64_t n) {
  launch_bounded_items<sph_module::FluidIntegrateParams, sph_module::fluid_integrate_point, kIntegrateBlock>(
      "kernel_sph_fluid_integrate", n, nullptr, p, __FILE__, __LINE__);
}

void launch_kernel_sph_solid_stress(const sph_module::SolidStressParams& p, std::int64_t active) {
  launch_bounded_items<sph_module::SolidStressParams, sph_module::solid_stress_point, kIntegrateBlock>(
      "kernel_sph_solid_stress", active, nullptr, p, __FILE__, __LINE__);
}

void launch_kernel_sph_solid_force(const sph_module::SolidForceParams& p, std::int64_t active) {
  launch_bounded_items<sph_module::SolidForceParams, sph_module::solid_force_point, kForceBlock>(
      "kernel_sph_solid_force", active, nullptr, p, __FILE__, __LINE__);
}

void launch_kernel_sph_solid_kick(const sph_module::SolidIntegrateParams& p, std::int64_t n) {
  launch_bounded_items<sph_module::SolidIntegrateParams, sph_module::solid_kick_point, kIntegrateBlock>(
      "kernel_sph_solid_kick", n, nullptr, p, __FILE__, __LINE__);
}

// Has to run between the kick and the gradient pass: it refreshes the cell-ordered velocities,
// which otherwise still hold the values gathered before the kick.
void launch_kernel_sph_solid_velocity(const sph_module::SolidVelocityParams& p, std::int64_t active) {
  launch_bounded_items<sph_module::SolidVelocityParams, sph_module::solid_velocity_point, kIntegrateBlock>(
      "kernel_sph_solid_velocity", active, nullptr, p, __FILE__, __LINE__);
}

// Takes the same parameter struct as the solid force launch, so one set of device pointers serves
// both passes, and it shares that launch's block size.
void launch_kernel_sph_solid_gradient(const sph_module::SolidForceParams& p, std::int64_t active) {
  launch_bounded_items<sph_module::SolidForceParams, sph_module::solid_gradient_point, kForceBlock>(
      "kernel_sph_solid_gradient", active, nullptr, p, __FILE__, __LINE__);
}

// Takes the same parameter struct as the kick but the smaller solid block, because this is the
// pass that runs the material law.
void launch_kernel_sph_solid_update(const sph_module::SolidIntegrateParams& p, std::int64_t n) {
  launch_bounded_items<sph_module::SolidIntegrateParams, sph_module::solid_update_point, kSolidIntegrateBlock>(
      "kernel_sph_solid_update", n, nullptr, p, __FILE__, __LINE__);
}

void launch_kernel_sph_fragment_label(const sph_module::FragmentLabelParams& p, std::int64_t n) {
  launch_bounded_items<sph_module::FragmentLabelParams, sph_module::fragment_label_point, kIntegrateBlock>(
      "kernel_sph_fragment_label", n, nullptr, p, __FILE__, __LINE__);
}
