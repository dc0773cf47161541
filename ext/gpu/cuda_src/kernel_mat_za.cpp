/*
 * Runs the MAT_ZA stress update on the device between the metal family's shared opening and
 * closing steps, choosing the kernel variant compiled for the run's damage code.
 */
#include "ext/gpu/cuda_src/kernel_mat_za.h"

#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace {
constexpr unsigned kZaBlock = 128;
}  // namespace

void launch_kernel_mat_za(const MetalFamilyParams& params, std::uint64_t points, qgpu::Stream stream) {
  const auto n = static_cast<std::int64_t>(points);
  const bool launched = with_damage_code(params.block.damage.code, [&](auto code) {
    launch_bounded_items<MetalFamilyParams, material::kernel_mat_za<decltype(code)::value>, kZaBlock>(
        "kernel_mat_za", n, stream, params, __FILE__, __LINE__);
  });
  // Reached when no variant matches the damage code; the stresses are then not updated by this
  // call.
  if (!launched) check_cuda_kernel("kernel_mat_za", __FILE__, __LINE__);
}

void run_mat_za(const MaterialKernelArgs& a, const MaterialRunInfo& info, qgpu::Stream stream) {
  metal_family_before(a, info, MAT_ZA, stream);
  launch_kernel_mat_za(metal_family_params(a, info), info.points, stream);
  MetalFamilyStiffness after;
  // No stiffness slots are named here, since the point kernel writes failure flags but no
  // stiffness arrays.
  after.eos = true;
  metal_family_after(a, info, MAT_ZA, after, stream);
}

// The traits are those of Johnson-Cook (mat_za_traits, kernel_mat_jc.cpp):
// temperature in history slot 2.
