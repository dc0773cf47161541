/*
 * Converts the point to natural coordinates of the element and compares them with the type's
 * coordinate range, widened by 1e-6.
 */
#include "core/mesh_tools/point_location_linear.h"

#include <algorithm>
#include <cmath>

#include "core/mesh/element_types.h"
#include "core/mesh/point_location.h"

int point_in_linear_element(int type, const double* corners, const double* point) {
  if (type != ELEMENT_TETL && type != ELEMENT_HEXL && type != ELEMENT_PRIL) return 0;
  double q[4];
  // A degenerate element, or one whose iteration ran away, holds no point.
  if (!corner_global_to_local(type, corners, point, q, 1e-6)) return 0;
  // Comparisons with a NaN are false, so min and max could hide one from the range tests below.
  for (const double v : q)
    if (!std::isfinite(v)) return 0;
  constexpr double kLow = -1e-6, kHigh = 1.000001;
  switch (type) {
    case ELEMENT_TETL:
      return std::min({q[0], q[1], q[2], q[3]}) > kLow && std::max({q[0], q[1], q[2], q[3]}) < kHigh ? 1 : 0;
    case ELEMENT_HEXL:
      return std::max({std::fabs(q[0]), std::fabs(q[1]), std::fabs(q[2])}) < kHigh ? 1 : 0;
    default:
      // The prism's first three coordinates run from 0 to 1, the fourth from -1 to 1.
      return std::min({q[0], q[1], q[2]}) > kLow && std::max({q[0], q[1], q[2], std::fabs(q[3])}) < kHigh ? 1 : 0;
  }
}
