// Which points lie inside a closed surface of triangles: a batch ray test
// along one coordinate axis over a map of boxes to triangles, the lattice
// fill of a part's closed surface that uses it, and the selection and removal
// of particles by geometry and by the solid structure.
#pragma once

#include <cstdint>
#include <vector>

namespace sph {

// Coordinates per axis: a[0], a[1], a[2] are the axes of a call (axis 3 is
// the ray); nodes are indexed by node number - 1.
struct AxisArrays {
  const double* a[3];
};

// Flags each point (-1 inside, 0 outside) along the ray of axis 3: the
// nearest triangle whose projection covers the point decides, by the side of
// its outward normal the point lies on. Triangles are node numbers (3 per
// triangle, 1-based) and are turned counter-clockwise in the projection in
// place. node_count sizes the box grid (about one box per model node).
void ray_inside_test(int triangle_count, std::int64_t point_count, int node_count, const AxisArrays& nodes,
                     std::int32_t* triangles, const AxisArrays& normals, const AxisArrays& points,
                     std::int32_t* result);

// Turns every triangle counter-clockwise in the projection onto axes 1, 2.
void orient_triangles_ccw(int triangle_count, std::int32_t* triangles, const AxisArrays& nodes);

// Triangles with their outward normals and the whole model's node
// coordinates, the input of the three ray tests of one classification.
struct TriangleSet {
  std::vector<std::int32_t> corners;  // 3 node numbers per triangle
  std::vector<double> normal[3];
  int count() const { return static_cast<int>(corners.size() / 3); }
  void add(std::int32_t a, std::int32_t b, std::int32_t c, const double* n) {
    corners.insert(corners.end(), {a, b, c});
    for (int j = 0; j < 3; ++j) normal[j].push_back(n[j]);
  }
};

// Flags (0 or 1) per point: inside along all three rays (require_all) or
// along at least one of them.
std::vector<std::int32_t> classify_points(TriangleSet& triangles, const std::vector<double> (&points)[3],
                                          bool require_all);

// Faces first .. last (1-based positions of ip_geo_list) of a geometry.
struct FaceRange {
  std::int64_t first = 1;
  std::int64_t last = 0;
  std::int64_t count() const { return last >= first ? last - first + 1 : 0; }
};
// The face range of the part geometry with ordinal g.
FaceRange geometry_face_range(int g);

// Widens the box (minimum x, y, z, maximum x, y, z) by the first three
// corners of the faces of the range.
void sph_surface_bounds(const FaceRange& range, double* box);

// Lattice candidates of one closed part surface, anchored to the fill box:
// positions (3 doubles each) and -1 for a candidate inside along all three
// rays. Sets two_dimensional when the fill box is at most one z spacing thick.
struct LatticeFill {
  std::vector<double> position;
  std::vector<std::int32_t> inside;
  bool two_dimensional = false;
};
LatticeFill sph_fill_lattice(const FaceRange& range, double dx, double dy, double dz, const double* fill_box);

// Flags particles inside geometry geometry_id (never clears a flag); the
// command names the error context of the look-up.
void mark_particles_in_geometry(int geometry_id, std::int32_t* flags, int command);

// Removes the particles inside the solid structure of the contact faces and
// compacts every per-particle array; lowers the particle count.
void remove_particles_inside_solids();

}  // namespace sph
