/*
 * Computes one regularization factor per element on the device from the strains of all its points,
 * for a single element type only.
 */
#include "ext/gpu/cuda_src/kernel_regularization.h"

#include <cmath>

#include "ext/gpu/runtime/qgpu_launch.h"

namespace regularization {

struct Params {
  const std::int32_t* elem_fail = nullptr;
  const double* strain = nullptr;
  double* reg_factor = nullptr;
  double factor = 0.0;
  double cap = 0.0;
  std::int64_t points = 64;
};

// Runs per element, not per point. With 64 points of 6 strain components, element 2 starts at
// value 768. A failed element keeps its earlier factor.
QGPU_HD inline void kernel_regularization(const Params& p, std::int64_t e) {
  if (p.elem_fail[e] > 0) return;
  p.reg_factor[e] = hexc_stress_gradient(p.strain + 6 * e * p.points, p.factor, p.cap);
}

}  // namespace regularization

void launch_kernel_regularization(const std::int32_t* elem_fail, const double* strain, double* reg_factor,
                                  double factor, double cap, std::uint64_t points_per_element,
                                  std::uint64_t elements, std::uint64_t element_type, qgpu::Stream stream) {
  // Any other type or point count returns without a launch, so reg_factor keeps its contents.
  // Params::points can therefore stay at its default of 64.
  if (element_type != 6 || points_per_element != 64) return;
  regularization::Params p;
  p.elem_fail = elem_fail;
  p.strain = strain;
  p.reg_factor = reg_factor;
  p.factor = factor;
  p.cap = cap;
  launch_items<regularization::Params, regularization::kernel_regularization>(
      "kernel_regularization", static_cast<std::int64_t>(elements), 128, stream, p, __FILE__, __LINE__);
}
