// Load curves inside a device material kernel: the value of a tabulated
// curve at an abscissa and the slope of the segment where its ordinate
// reaches a level, from the device copies of the host curve tables (10
// int32 per curve record: entry 1 the first, entry 2 the last point number
// counted from 1; one (x, y) pair per point). Nothing is cached: every call
// searches the points afresh.
#pragma once

#include <cstdint>

#include "core/database/host_device.h"

// The record of curve number c (from 1; 0: none) or curve index c (from 0;
// -1: none); null for none.
QGPU_HD inline const std::int32_t* device_curve_record(const std::int32_t* idat, int number) {
  return number >= 1 ? idat + 10 * static_cast<std::int64_t>(number - 1) : nullptr;
}
QGPU_HD inline const std::int32_t* device_curve_record_at_index(const std::int32_t* idat, int index) {
  return index >= 0 ? idat + 10 * static_cast<std::int64_t>(index) : nullptr;
}

// The curve's value at x: linear on the segment that ends at the first
// point (from the second on) whose abscissa is >= x, else on the last
// segment; extrapolated at both ends; a segment of equal abscissae gives its
// end value.
QGPU_HD inline double device_curve_value(const std::int32_t* record, const double* val, double x) {
  const std::int64_t first = record[1], last = record[2];
  std::int64_t j = first + 1;
  while (j < last && !(val[2 * (j - 1)] >= x)) ++j;
  if (j > last) j = last;
  const double x0 = val[2 * (j - 2)], y0 = val[2 * (j - 2) + 1];
  const double x1 = val[2 * (j - 1)], y1 = val[2 * (j - 1) + 1];
  const double t = x0 == x1 ? 1.0 : (x - x0) / (x1 - x0);
  return y0 * (1.0 - t) + y1 * t;
}

// Slope dy/dx of the segment that ends at the first point (from the second
// on) whose ordinate is >= s, else of the last segment.
QGPU_HD inline double device_curve_slope_at(const std::int32_t* record, const double* val, double s) {
  const std::int64_t first = record[1], last = record[2];
  std::int64_t j = first + 1;
  while (j < last && !(val[2 * (j - 1) + 1] >= s)) ++j;
  if (j > last) j = last;
  return (val[2 * (j - 1) + 1] - val[2 * (j - 2) + 1]) / (val[2 * (j - 1)] - val[2 * (j - 2)]);
}

// The hardening slope at x by a forward difference of step 0.001.
QGPU_HD inline double device_curve_forward_slope(const std::int32_t* record, const double* val, double x) {
  return (device_curve_value(record, val, x + 0.001) - device_curve_value(record, val, x)) / 0.001;
}

// Whether a curve record has points the device can use: at least two, with
// abscissae that do not decrease (host side, at set-up).
inline bool device_curve_usable(const std::int32_t* record, const double* val) {
  const std::int64_t first = record[1], last = record[2];
  if (record[3] != 1 || first < 1 || last <= first) return false;
  for (std::int64_t k = first + 1; k <= last; ++k)
    if (!(val[2 * (k - 1)] >= val[2 * (k - 2)])) return false;
  return true;
}
