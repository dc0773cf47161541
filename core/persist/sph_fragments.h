// Fragments of an SPH model, found through the history variable that holds
// each particle's fragment ID: their mass, motion and an equivalent
// ellipsoid for the result database.
#pragma once

#include <cstdint>
#include <vector>

struct SphFragment {
  std::int32_t id = 0;
  std::vector<std::int32_t> particles;  // positions from 0 in the SPH arrays, ascending
  double mass = 0.0;
  double centre[3] = {0.0, 0.0, 0.0};
  double velocity[3] = {0.0, 0.0, 0.0};
  double spin[3] = {0.0, 0.0, 0.0};  // angular velocity
  // One row per principal axis: the unit axis times the ellipsoid's semi-axis.
  float shape[9] = {};
};

// Inverse of the symmetric matrix (xx, yy, zz, xy, yz, zx) in the same order;
// `out` is left as it is when the determinant is exactly 0.
void invert_symmetric_3x3(const double* in, double* out);

// The history column (from 0) whose name contains "Fragment Id" (the last
// of several), or -1. `named[j]` is 1 for a column with a name; names are
// 40 characters, NUL-terminated.
int sph_fragment_column(int history_count, const std::int32_t* named, const char (*names)[40]);

// The fragments of `n` particles in ascending fragment ID, ID 0 included
// (it is the ID of particles in no fragment). `fragment_ids` holds each
// particle's history value (truncated to an integer; a value that is not a
// finite number inside the integer range counts as 0); `coord` and `velo`
// hold 4 singles per particle (the fourth velocity component is the mass),
// `density` one.
std::vector<SphFragment> collect_sph_fragments(std::int64_t n, const float* fragment_ids, const float* coord,
                                               const float* velo, const float* density);
