// 2-D maps (*MAP): values on a regular grid of nu x nv nodes over the unit
// square, interpolated bilinearly by the expression intrinsic "map".
//
//   ip_map_idata  10 int32 per map: 1 ID, 2 nu, 3 nv, 4 first value
//   ip_map_val    per map nu * nv values; node (i, j) (0-based, i along u)
//                 at first + i + nu * j
//
// Every map is checked at set-up: at least two nodes along each direction
// and as many values as the grid has nodes.
#pragma once

#include <cstdint>

inline constexpr int kMapRecordInts = 10;

// Mode 1 checks the definitions, writes the records and counts the values
// (value_count out); mode 2 copies the values. Input errors end the run.
void setup_map_store(int mode, std::int64_t& value_count);

// Both modes with the allocations; nothing without a *MAP.
void build_map_store();

// args: map ID (rounded), u, v. Bilinear in the grid cell of (u, v), linear
// extrapolation from the edge cells outside [0, 1]; with several maps of one
// ID the last wins; 0 for an ID no map has.
void map_value(const double* args, double& result);
