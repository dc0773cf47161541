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

// Mode 1 checks the definitions, writes the records and counts the values;
// mode 2 copies the values. value_count is the number of values counted
// (mode 1) or copied (mode 2). Input errors end the run. Model set-up
// allocates ip_map_idata before mode 1 and ip_map_val between the modes.
void setup_map_store(int mode, std::int64_t& value_count);

// args: map ID (rounded), u, v. Bilinear in the grid cell of (u, v), linear
// extrapolation from the edge cells outside [0, 1]; with several maps of one
// ID the last wins; for an ID no map has, result is left as it was.
void map_value(const double* args, double& result);
