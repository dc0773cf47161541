// The inverse look-up of a tabulated curve inside a device material kernel:
// the abscissa at which the curve reaches an ordinate and the slope of that
// segment, as the host curve store answers it (the segment ending at the
// first point, from the second on, whose ordinate is >= y, else the last
// one; a segment of equal abscissae has slope 0, one of equal ordinates
// gives its first abscissa).
#pragma once

#include <cstdint>

#include "core/database/host_device.h"

QGPU_HD inline void device_curve_inverse(const std::int32_t* record, const double* val, double y, double& slope,
                                         double& x) {
  const std::int64_t first = record[1], last = record[2];
  if (last <= first || first < 1) return;
  std::int64_t j = first + 1;
  while (j <= last && !(val[2 * (j - 1) + 1] >= y)) ++j;
  if (j > last) j = last;
  const double xa = val[2 * (j - 2)], ya = val[2 * (j - 2) + 1];
  const double xb = val[2 * (j - 1)], yb = val[2 * (j - 1) + 1];
  slope = xb != xa ? (yb - ya) / (xb - xa) : 0.0;
  const double w = ya != yb ? (y - ya) / (yb - ya) : 0.0;
  x = (1.0 - w) * xa + w * xb;
}
