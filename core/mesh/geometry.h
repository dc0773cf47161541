#include "core/input/keyword_codes.h"
// Geometry objects: named regions of space given by the "*GEOMETRY_" commands
// (box, sphere, pipe or cone, explosively formed projectile, seed node, part
// surface, tensile specimen, seed coordinate, half-space behind a plane and a
// combination of up to eight signed geometries), the parameter record their
// users receive, the look-up that validates a definition, and the tests
// whether a point lies inside.
//
// The definitions stay in the keyword store (command code 54), one record per
// command in input order; that ordinal is the geometry's index everywhere:
//   integers 1 ID, 2 coordinate-system ID (0 global), 3 GeometryType,
//            4 the enclosing "*TRANSFORM" block
//   reals    6-13 and 14-21: the shape parameters of data lines 2 and 3
//   title    80 characters
// Geometry set-up writes back into the record (transformed points, ID
// offsets, the part geometry's ordinal in real 7); every look-up re-reads it.
//
// The inside tests read the current node coordinates, allocate nothing and
// keep no state, so they may run on several threads at once.
#pragma once

#include <cstdint>
#include <string_view>

enum GeometryType : int {
  GEOMETRY_NONE = 0,  // no geometry: the whole space
  GEOMETRY_BOX = 1,
  GEOMETRY_SPHERE = 2,
  GEOMETRY_PIPE = 3,
  GEOMETRY_EFP = 4,
  GEOMETRY_SEED_NODE = 5,
  GEOMETRY_PART = 6,
  GEOMETRY_SPECIMEN = 7,
  GEOMETRY_SEED_COORDINATE = 8,
  GEOMETRY_PLANE = 9,
  GEOMETRY_COMBINE = 10,
};

inline constexpr int kGeometryRecordInts = 4;
inline constexpr int kGeometryRecordReals = 21;
inline constexpr int kGeometryTitleLength = 80;
// Message command code of a geometry kind.
inline constexpr int geometry_message_code(int type) { return 3000 + type; }

// Parameters p1..p16 of one geometry (value[k - 1] is pk); their meaning
// depends on the type. p16 is the internal index of the coordinate system
// (0 global) except for part geometries.
struct GeometryParams {
  double value[16];
};

// Number of stored geometry commands and their record fields (g from 1).
int geometry_record_count();
std::int32_t& geometry_int(int g, int j);
double& geometry_real(int g, int j);
std::string_view geometry_title(int g);

// Type (1-10) and parameters of the geometry with user ID id. With command 0
// an unknown ID gives type 0 and zero parameters; otherwise it is reported as
// " Invalid geometry ID" against that command. Bad coordinate-system IDs,
// duplicate geometry IDs and unknown or internal seed nodes end the run.
int get_geometry(int id, int command, GeometryParams& params);

// Whether the point lies inside: type 0 is the whole space, type 10 combines
// its components in order, seed types contain nothing. tol widens the box,
// sphere and pipe by a length.
bool point_in_geometry(const double* point, const GeometryParams& params, int type, double tol);

// Region test of one geometry of type 1-9 on the caller's flag: sets it to 1
// when the point is inside, otherwise leaves it (the part type clears it
// first). Seed types and other codes leave it unchanged.
void point_in_geometry_shape(const double* point, const GeometryParams& params, int type, int& inside, double tol);

// Closed-surface test along coordinate axis 1-3 over the candidate faces
// faces[first - 1 .. last - 1]: sets inside to 1 when the nearest face along
// the axis line through the point is seen from its back. A negative entry -f
// stands for face f with its orientation reversed.
void axis_ray_inside_test(const double* point, const int* faces, int first, int last, int& inside, int axis);

// Distance along axis 1-3 from the point to the triangle (a, b, c) when the
// axis line through the point hits it; updates smallest and the signed
// distance (positive on the side the triangle's projected orientation faces).
void axis_triangle_distance(const double* a, const double* b, const double* c, const double* p,
                            double& signed_distance, double& smallest, int axis);

// "*TRANSFORM" block of the first geometry record with that ID; 0 when none.
int geometry_transform_id(int id);

// get_geometry, then the points and lengths of a box (type 1: two points),
// sphere (2: centre and radius) or pipe (3: two points, two lengths) mapped
// by the "*TRANSFORM" block the geometry was defined under.
int get_geometry_transformed(int id, int command, GeometryParams& params);

// Ordinal (record number) of the first geometry with that ID; 0 when none.
int geometry_ordinal(int id);
