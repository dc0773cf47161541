// The layout of a uniform grid of cells over a box, for the bucket grids
// that sort points or faces by position.
#pragma once

#include <algorithm>
#include <cmath>

// Cells of size `start` (above 0), widened by a quarter at a time (at most
// 200 times) until the grid has at most `limit` cells (8 or more); when that
// is not enough (extents many orders of magnitude above the start), cells of
// the widest extent, at most two per axis. An extent that is not a finite
// number of 0 or more (a state that has run away) counts as 0: one cell along
// that axis. Gives the cell count and the cell width (extent / count) per
// axis; returns the cell size.
inline double grid_layout(const double extent_in[3], double start, double limit, int n[3], double width[3]) {
  double extent[3];
  for (int j = 0; j < 3; ++j)
    extent[j] = extent_in[j] >= 0.0 && std::isfinite(extent_in[j]) ? extent_in[j] : 0.0;
  const auto cell_count = [&](double s) {
    double cells = 1.0;
    for (int j = 0; j < 3; ++j) cells *= std::floor(extent[j] / s) + 1.0;
    return cells;
  };
  const double widest = std::max({extent[0], extent[1], extent[2], 1.0});
  double s = start > 0.0 && std::isfinite(start) ? start : widest;
  for (int guard = 0; guard < 200 && !(cell_count(s) <= limit); ++guard) s *= 1.25;
  if (!(cell_count(s) <= limit)) s = widest;
  for (int j = 0; j < 3; ++j) {
    n[j] = static_cast<int>(std::floor(extent[j] / s)) + 1;
    width[j] = extent[j] / n[j];
  }
  return s;
}
