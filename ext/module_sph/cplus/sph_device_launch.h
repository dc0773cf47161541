// Launchers of the SPH particle kernels (the per-particle bodies of
// ext/module_sph/cplus/sph_fluid_points.h), defined once for the host back
// end (sph_device_launch.cpp) and once by nvcc (sph_device_launch.cu
// includes the same file). Each queues its kernel on the default stream of
// the caller's current device; a count of 0 launches nothing.
#pragma once

#include <cstdint>

namespace sph_module {
struct FluidSortParams;
struct FluidForceParams;
struct FluidIntegrateParams;
struct SolidStressParams;
struct SolidForceParams;
struct SolidVelocityParams;
struct SolidIntegrateParams;
struct FragmentLabelParams;
}  // namespace sph_module

// The cell-ordered copies of the first `active` particles.
void launch_kernel_sph_fluid_sort(const sph_module::FluidSortParams& p, std::int64_t active);
// The force phase of the first `active` particles in cell order.
void launch_kernel_sph_fluid_force(const sph_module::FluidForceParams& p, std::int64_t active);
// The integration of the n particles.
void launch_kernel_sph_fluid_integrate(const sph_module::FluidIntegrateParams& p, std::int64_t n);
// The stress terms of the first `active` particles in cell order (models
// with solid particles).
void launch_kernel_sph_solid_stress(const sph_module::SolidStressParams& p, std::int64_t active);
// The force phase of the first `active` solid-model particles in cell order.
void launch_kernel_sph_solid_force(const sph_module::SolidForceParams& p, std::int64_t active);
// The integration of the n particles of a model with solid particles:
// kick and drift; the kicked velocities of the first `active` particles
// into cell order and their velocity gradient; then velocity gradient,
// density and the law's update.
void launch_kernel_sph_solid_kick(const sph_module::SolidIntegrateParams& p, std::int64_t n);
void launch_kernel_sph_solid_velocity(const sph_module::SolidVelocityParams& p, std::int64_t active);
void launch_kernel_sph_solid_gradient(const sph_module::SolidForceParams& p, std::int64_t active);
void launch_kernel_sph_solid_update(const sph_module::SolidIntegrateParams& p, std::int64_t n);
// One label pass of the fragment search over the n particles.
void launch_kernel_sph_fragment_label(const sph_module::FragmentLabelParams& p, std::int64_t n);
