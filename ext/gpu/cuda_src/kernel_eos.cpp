/*
 * Runs the Gruneisen equation of state over a group of elements, one item per element. The
 * launcher gathers the caller's arrays and the equation-of-state block into one parameter struct
 * and queues it; each item then walks its element's points and stores two stiffness values.
 */
#include "ext/gpu/cuda_src/kernel_eos.h"

#include "core/materials/eos_point.h"
#include "ext/gpu/runtime/qgpu_launch.h"

namespace eos_kernels {

struct GruneisenParams {
  EosBlock block;
  // The arrays are held as plain pointers, so they must stay valid until the stream has run the
  // kernel.
  const std::int32_t* elem_fail = nullptr;
  double* stress = nullptr;
  const double* strain_inc = nullptr;
  const double* vol = nullptr;
  const double* vol0 = nullptr;
  double* eos_state = nullptr;
  double* elem_stiffness = nullptr;
  std::int64_t points = 1;  // per element
};

// One element: its points in order, then slots 1 and 2 of its record.
QGPU_HD inline void gruneisen_element(const GruneisenParams& p, std::int64_t e) {
  // A failed element is left wholly untouched, including its stiffness record.
  if (p.elem_fail[e] > 0) return;
  double k = 0.0, x = 0.0;
  for (std::int64_t q = 0; q < p.points; ++q) {
    // Points of an element are contiguous. With 8 points, e = 2 and q = 3 give point 19: stress
    // from entry 114, state from entry 57.
    const std::int64_t i = e * p.points + q;
    eos_gruneisen_point(p.stress + 6 * i, p.strain_inc + 6 * i, p.vol[i], p.vol0[i], p.block.eos, p.block.material,
                        p.eos_state + 3 * i, k, x, p.block.time, p.block.dt);
  }
  // Stores what k and x hold after the last point; the other four slots are left alone.
  p.elem_stiffness[6 * e + 1] = k;
  p.elem_stiffness[6 * e + 2] = x;
}

}  // namespace eos_kernels

void launch_kernel_gruneisen(const EosBlock& block, const std::int32_t* elem_fail, double* stress,
                             const double* strain_inc, const double* vol, const double* vol0, double* eos_state,
                             double* elem_stiffness, std::uint64_t points_per_element, std::uint64_t elements,
                             qgpu::Stream stream) {
  eos_kernels::GruneisenParams p;
  p.block = block;
  p.elem_fail = elem_fail;
  p.stress = stress;
  p.strain_inc = strain_inc;
  p.vol = vol;
  p.vol0 = vol0;
  p.eos_state = eos_state;
  p.elem_stiffness = elem_stiffness;
  // Zero points per element counts as one.
  p.points = static_cast<std::int64_t>(points_per_element > 0 ? points_per_element : 1);
  launch_items<eos_kernels::GruneisenParams, eos_kernels::gruneisen_element>(
      "kernel_gruneisen", static_cast<std::int64_t>(elements), 192, stream, p, __FILE__, __LINE__);
}
