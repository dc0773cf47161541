/*
 * Runs the point kernel of MAT_TRIP between the two shared steps of the metal family; the closing
 * step comes last on the stream because it takes the moduli the kernel has just written.
 */
#include "ext/gpu/cuda_src/kernel_mat_trip.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kTripBlock = 128;
}  // namespace

void launch_kernel_mat_trip(const MetalFamilyParams& params, std::uint64_t points, qgpu::Stream stream) {
  launch_bounded_items<MetalFamilyParams, material::kernel_mat_trip, kTripBlock>(
      "kernel_mat_trip", static_cast<std::int64_t>(points), stream, params, __FILE__, __LINE__);
}

void run_mat_trip(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  metal_family_before(a, info, MAT_TRIP, stream);
  launch_kernel_mat_trip(metal_family_params(a, info), info.points, stream);
  MetalFamilyStiffness after;
  after.shear_slot = 0;
  after.bulk_slot = 1;
  // The point kernel writes no failure flags and is built with damage code 0, so there is nothing
  // to check.
  after.failure_check = false;
  metal_family_after(a, info, MAT_TRIP, after, stream);
}

MaterialGpuTraits mat_trip_traits() {
  MaterialGpuTraits t;
  t.has_temperature = true;
  t.writes_stiffness = true;
  t.temperature_slot = 4;
  return t;
}
