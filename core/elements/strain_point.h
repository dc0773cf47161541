// The point and element bodies of the solid strain stage, shared by the host
// kernels (strain_increment.cpp) and the device kernels of GPU element
// processing, so both sides form the increments and the corrected strains
// by the same operations in the same order. Layouts as in solid_arrays.h:
// symmetric tensors xx, yy, zz, xy, yz, zx with engineering shear strains,
// 6 values per point, the points of an element one after the other.
#pragma once

#include <cmath>

#include "core/database/host_device.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/tensor_math.h"

namespace solid_point {

// Polar decomposition F = R U of one point (f) and its increment from the
// previous stretch held in u_store, whose inverse is formed again
// (symmetric_inverse: no inverse is kept from step to step); u_store and
// r_store then take the new U and R.
QGPU_HD inline void polar_strain_increment(const double* f, double* r_store, double* u_store, double* deps) {
  double r[9], u[6], uinv[6], uinv_old[6];
  symmetric_inverse(u_store, uinv_old);
  polar_decomposition(f, r, u, uinv);
  midpoint_strain_increment(u, u_store, uinv, uinv_old, deps);
  for (int i = 0; i < 9; ++i) r_store[i] = r[i];
  for (int i = 0; i < 6; ++i) u_store[i] = u[i];
}

// strain += increment of one point.
QGPU_HD inline void add_strain_increment(double* strain, const double* deps) {
  for (int i = 0; i < 6; ++i) strain[i] += deps[i];
}

// tetq: the volumetric increments of the four points pulled towards their
// volume-weighted mean with weight r^0.01, r the smallest current to initial
// point volume ratio clamped to [0, 1] (none for a ratio of 0 or below).
// volume, volume0 and deps start at the element's first point.
QGPU_HD inline void tetq_volumetric_averaging(const double* volume, const double* volume0, double* deps) {
  constexpr int P = 4;
  double ratio = 1.0, dv[P], v[P], weighted = 0.0, total = 0.0;
  for (int p = 0; p < P; ++p) {
    v[p] = volume[p];
    const double r = v[p] / volume0[p];
    ratio = r < ratio ? r : ratio;
    const double* de = deps + 6 * p;
    dv[p] = de[0] + de[1] + de[2];
    weighted += dv[p] * v[p];
    total += v[p];
  }
  ratio = 0.0 < ratio ? ratio : 0.0;
  const double w = std::pow(ratio, 0.01);
  if (w == 0.0) return;
  const double mean = weighted / total;
  for (int p = 0; p < P; ++p) {
    double* de = deps + 6 * p;
    const double shift = w * (mean - dv[p]) / 3.0;
    de[0] += shift;
    de[1] += shift;
    de[2] += shift;
  }
}

// Largest point count of an element with the volumetric strain correction
// (the linear hexahedron).
inline constexpr int kDilatationPoints = 8;

// Linear hexahedron and prism (`points` of them, at most kDilatationPoints):
// the increments added to the strains, then every point's strain trace set
// to ln(sum V / sum V0) and the first `components` increments (hexl: the
// three normal ones, pril: all six) made the change of the corrected strain.
// strain, deps, volume and volume0 start at the element's first point.
QGPU_HD inline void add_increments_with_dilatation(int points, int components, double* strain, double* deps,
                                                   const double* volume, const double* volume0) {
  double old[kDilatationPoints][6];
  for (int p = 0; p < points && p < kDilatationPoints; ++p) {
    double* eps = strain + 6 * p;
    for (int i = 0; i < 6; ++i) old[p][i] = eps[i];
    add_strain_increment(eps, deps + 6 * p);
  }
  double v = 0.0, v0 = 0.0;
  for (int p = 0; p < points; ++p) {
    v += volume[p];
    v0 += volume0[p];
  }
  const double ev = std::log(v / v0);
  for (int p = 0; p < points && p < kDilatationPoints; ++p) {
    double* eps = strain + 6 * p;
    double* de = deps + 6 * p;
    const double d = (ev - (eps[0] + eps[1] + eps[2])) / 3.0;
    eps[0] += d;
    eps[1] += d;
    eps[2] += d;
    for (int i = 0; i < components; ++i) de[i] = eps[i] - old[p][i];
  }
}

}  // namespace solid_point
