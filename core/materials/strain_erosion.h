// Erosion codes and the strain-limit test of one element, shared by the
// host's stress-update stage and the device erosion kernels so that both
// erode the same elements with the same codes.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/host_device.h"

// Erosion codes, as written to the list.
namespace erosion_code {
inline constexpr int small_time_step = 1;
inline constexpr int geometric_strain = 2;
inline constexpr int volumetric_strain = 3;
inline constexpr int material_failure = 4;
inline constexpr int negative_volume = 5;
inline constexpr int deactivation = 6;
inline constexpr int invalid_stress = 7;
inline constexpr int strain_increment = 8;
}  // namespace erosion_code

// Strains of a point: six values (three normal strains, then three
// engineering shears).
//
// Geometric: `code` when the squared equivalent strain
// 2/3 (d1^2 + d2^2 + d3^2 + (g12^2 + g23^2 + g31^2) / 2), d the deviatoric
// normal strains, reaches limit^2 (so the sign of the limit does not
// matter, and an infinite strain counts as reaching it); negative_volume
// when it is not a number; 0 otherwise.
QGPU_HD inline int geometric_strain_erosion_point(const double* s, double limit, int code) {
  const double m = (s[0] + s[1] + s[2]) / 3.0;
  const double d1 = s[0] - m, d2 = s[1] - m, d3 = s[2] - m;
  const double q = 2.0 / 3.0 * (d1 * d1 + d2 * d2 + d3 * d3 + (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]) / 2.0);
  if (q >= limit * limit) return code;
  if (q != q) return erosion_code::negative_volume;
  return 0;
}

// Volumetric: `code` when |e11 + e22 + e33| exceeds the limit (strictly), in
// expansion and in compression alike; a trace that is not a number never
// erodes.
QGPU_HD inline int volumetric_strain_erosion_point(const double* s, double limit, int code) {
  return std::fabs(s[0] + s[1] + s[2]) > limit ? code : 0;
}

// The code of an element of `points` consecutive points (strain at its
// first point): the first offending point in point order decides; 0 when
// no point offends.
QGPU_HD inline int geometric_strain_erosion_element(const double* strain, std::int64_t points, double limit,
                                                    int code) {
  for (std::int64_t k = 0; k < points; ++k) {
    const int erode = geometric_strain_erosion_point(strain + 6 * k, limit, code);
    if (erode != 0) return erode;
  }
  return 0;
}
QGPU_HD inline int volumetric_strain_erosion_element(const double* strain, std::int64_t points, double limit,
                                                     int code) {
  for (std::int64_t k = 0; k < points; ++k) {
    const int erode = volumetric_strain_erosion_point(strain + 6 * k, limit, code);
    if (erode != 0) return erode;
  }
  return 0;
}
