/*
 * Builds three edge vectors from an eigenvalue decomposition of the tensor. The output is zeroed
 * first, so each early return leaves nine zeros.
 */
#include "core/output/fragment_box.h"

#include <cmath>

#include "core/mesh/eigen_polar.h"

void compute_fragment_box(double volume, const double* tensor, float* shape) {
  for (int i = 0; i < 9; ++i) shape[i] = 0.0f;
  // Diagonal first, then xy, yz and xz.
  const double packed[6] = {tensor[0], tensor[4], tensor[8], tensor[3], tensor[7], tensor[6]};
  double lambda[3];
  double axes[9];
  eigval_3x3_symm_(packed, lambda);
  eigvec_3x3_symm_(packed, lambda, axes);
  const double squared[3] = {lambda[1] + lambda[2] - lambda[0], lambda[0] + lambda[2] - lambda[1],
                             lambda[0] + lambda[1] - lambda[2]};
  // The negated test also rejects NaN.
  for (double s : squared)
    if (!(s > 0.0) || !std::isfinite(s)) return;
  if (!(volume > 0.0) || !std::isfinite(volume)) return;
  const double sides[3] = {std::sqrt(squared[0]), std::sqrt(squared[1]), std::sqrt(squared[2])};
  // Sides 1, 2, 4 with volume 64 give k = 2.
  const double k = std::cbrt(volume / (sides[0] * sides[1] * sides[2]));
  if (!std::isfinite(k)) return;
  for (int a = 0; a < 3; ++a)
    for (int j = 0; j < 3; ++j) shape[3 * a + j] = static_cast<float>(k * sides[a] * axes[3 * a + j]);
}
