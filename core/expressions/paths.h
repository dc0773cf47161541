// Paths (*PATH): polylines in space, stored beside the load curves as 3-D
// curves. The points of a path defined inside a *TRANSFORM block are moved
// by that block as they are stored.
//
//   ip_lc3d_idat  10 int32 per path: 1 ID, 2 first point, 3 last point
//                 (first - 1 for a path without points)
//   ip_lc3d_rdat  10 doubles per path, reserved
//   ip_lc3d_val   the points, point p at reals 3p-2 .. 3p
//   ip_lc3d_u2i   path index per user ID 1 .. the largest path ID while the
//                 IDs are dense (direct_id_table), else empty: sparse IDs
//                 are found by a scan of the few path records
#pragma once

#include <cstdint>

inline constexpr int kPathRecordInts = 10;

// Number of non-separator reals of paths 1 .. path_count (the length of
// ip_lc3d_val) and the largest path ID.
void count_curve3d_points(std::int32_t path_count, std::int64_t& value_count, std::int32_t& largest_id);

// Builds the records, the ID table and the points. An ID below 1 or one used
// twice is an input error that ends the run.
void setup_curve3d_table();

// All allocations and both steps; nothing without a *PATH.
void build_path_store();

// Path index of a 3-D curve user ID; 0 when unknown.
int lc3d_u2i(int id);
