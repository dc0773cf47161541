// Queries built on the geometry objects: the distance from a point to a
// triangle (used by the nearest-face searches), the bounding box of a
// geometry or combination, the per-step reset of the geometry value caches,
// the nodes of an element set and the parts that reach into a geometry.
//
// Flag arrays are indexed by 1-based index minus one (flags[n - 1] belongs
// to node n); these routines only set entries to 1, so repeated calls give
// the union.
#pragma once

#include <cstdint>

#include "core/mesh/geometry.h"

// Distance from p to the triangle (a, b, c), biased so that a triangle onto
// which p projects wins over a neighbour seen only by an edge or corner:
// 0.999 |h| when the foot lies on the triangle, otherwise edge or corner
// distances with the height terms below. When the result is below dmin, dmin
// and height (the signed normal height) are replaced. A degenerate triangle
// changes nothing and returns 1e20.
double point_triangle_distance(const double* a, const double* b, const double* c, const double* p, double& height,
                               double& dmin);

// Single-precision box enclosing the geometry (type 10: every component up to
// the last non-zero entry, a cut-out as much as an addition), in global
// coordinates; seed, plane and unknown components contribute the origin.
void geometry_bounding_box(const GeometryParams& params, int type, float* lower, float* upper);

// Clears the per-step value cache (real 2 of ip_geo_rdata) of every geometry.
void reset_geometry_cache();

// Flags every node of every element of the first element set with that ID
// (nothing when no set has it).
void mark_element_set_nodes(int set_id, std::int32_t* node_flags);

// part_flags[p - 1] = 1 for every part with an element node inside the
// geometry (solids, then shells; a zero fourth shell node is skipped).
void mark_parts_in_geometry(std::int32_t* part_flags, int type, const GeometryParams& params);
