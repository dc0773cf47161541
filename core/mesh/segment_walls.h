// Whether the segment between two points passes through one of a set of
// structure faces binned in a bucket grid: the test the particle collision
// searches (host and device) make before two particles collide, so that
// gas does not push gas through a shell or a thin plate. One body for both
// sides, so that they take the same decision for the same pair.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/host_device.h"

// The faces of one step: their corners at the step's positions and the
// bucket grid that bins them. Entries and cell pointers count from 1 as the
// grid the soil contact builds does.
struct SegmentWalls {
  double box[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};  // grid box: lower corner, then upper
  std::int32_t counts[3] = {1, 1, 1};              // cells along each axis
  std::int32_t faces = 0;                          // faces in the table (0: no walls)
  std::int32_t entries = 0;                        // binned entries
  const std::int32_t* cell_ptr = nullptr;          // per cell, cells + 1: first entry
  const std::int32_t* entry_face = nullptr;        // per entry: face slot from 1
  const std::int32_t* corner_count = nullptr;      // per face: 3, 4 or 0 (never met)
  const double* corners = nullptr;                 // per face: 4 corners of x, y, z
};

// Whether the segment a-b crosses the polygon of `n` corners x: the plane
// of the corners (through their mean) separates a and b, and the crossing
// point lies inside every edge of the polygon (a millionth of the edge
// length outside still counts, so a segment through the edge two faces
// share meets one of them).
QGPU_HD inline bool segment_crosses_polygon(const double* x, int n, const double* a, const double* b) {
  if (n != 3 && n != 4) return false;
  double c[3] = {0.0, 0.0, 0.0};
  for (int k = 0; k < n; ++k)
    for (int d = 0; d < 3; ++d) c[d] += x[3 * k + d] / n;
  // The normal from the diagonals of a quadrilateral, from two edges of a
  // triangle.
  const int ahead = n == 4 ? 2 : 1, far = n == 4 ? 3 : 2, second = n == 4 ? 1 : 0;
  double d1[3], d2[3];
  for (int d = 0; d < 3; ++d) d1[d] = x[3 * ahead + d] - x[d], d2[d] = x[3 * far + d] - x[3 * second + d];
  double m[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
  const double length = sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  if (!(length > 0.0) || !(length < HUGE_VAL)) return false;
  for (double& v : m) v /= length;
  const double sa = (a[0] - c[0]) * m[0] + (a[1] - c[1]) * m[1] + (a[2] - c[2]) * m[2];
  const double sb = (b[0] - c[0]) * m[0] + (b[1] - c[1]) * m[1] + (b[2] - c[2]) * m[2];
  if (!(sa * sb < 0.0)) return false;
  const double s = sa / (sa - sb);
  double q[3];
  for (int d = 0; d < 3; ++d) q[d] = a[d] + s * (b[d] - a[d]);
  for (int k = 0; k < n; ++k) {
    const double* p0 = x + 3 * k;
    const double* p1 = x + 3 * ((k + 1) % n);
    const double e[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double w[3] = {q[0] - p0[0], q[1] - p0[1], q[2] - p0[2]};
    const double side = (e[1] * w[2] - e[2] * w[1]) * m[0] + (e[2] * w[0] - e[0] * w[2]) * m[1] +
                        (e[0] * w[1] - e[1] * w[0]) * m[2];
    if (side < -1.0e-6 * (e[0] * e[0] + e[1] * e[1] + e[2] * e[2])) return false;
  }
  return true;
}

// Whether the segment from a to b passes through one of the faces of `w`:
// the faces binned in the cells the segment's box touches (widened by a
// millionth of the grid box) are tried.
QGPU_HD inline bool segment_crosses_walls(const SegmentWalls& w, const float* a, const float* b) {
  if (w.faces < 1) return false;
  const double x[3] = {a[0], a[1], a[2]}, y[3] = {b[0], b[1], b[2]};
  std::int32_t lo[3], hi[3], n[3];
  for (int d = 0; d < 3; ++d) {
    const double b0 = w.box[d], b1 = w.box[3 + d];
    n[d] = w.counts[d] > 1 ? w.counts[d] : 1;
    const double low = fmin(x[d], y[d]), high = fmax(x[d], y[d]);
    if (!(high >= b0 && low <= b1)) return false;
    const double h = b1 > b0 ? (b1 - b0) / static_cast<float>(n[d]) : 1.0;
    const double slack = 1.0e-6 * (b1 - b0);
    // fmax before fmin: a value that is not a number lands in the first cell.
    lo[d] = static_cast<std::int32_t>(fmin(fmax(floor((low - slack - b0) / h), 0.0), n[d] - 1.0)) + 1;
    hi[d] = static_cast<std::int32_t>(fmin(fmax(floor((high + slack - b0) / h), 0.0), n[d] - 1.0)) + 1;
  }
  for (std::int32_t i = lo[0]; i <= hi[0]; ++i)
    for (std::int32_t j = lo[1]; j <= hi[1]; ++j)
      for (std::int32_t k = lo[2]; k <= hi[2]; ++k) {
        const std::int64_t cell = i + std::int64_t{n[0]} * ((j - 1) + std::int64_t{n[1]} * (k - 1));
        std::int32_t first = w.cell_ptr[cell - 1], last = w.cell_ptr[cell];
        if (first < 1) first = 1;
        if (last > w.entries + 1) last = w.entries + 1;
        for (std::int32_t q = first; q < last; ++q) {
          const std::int32_t s = w.entry_face[q - 1];
          if (s < 1 || s > w.faces) continue;
          if (segment_crosses_polygon(w.corners + 12 * std::int64_t{s - 1}, w.corner_count[s - 1], x, y)) return true;
        }
      }
  return false;
}
