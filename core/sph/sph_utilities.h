// Stand-alone geometry utilities of the SPH particles: a cell-centred and a
// graded lattice fill of a closed triangulated surface, the signed distance
// of structure faces sampled on a regular grid, a face bucket grid, the
// removal of particles behind structure faces, and background-grid size
// estimates from the part-surface geometries of "*SPH".
//
// Face records are the model's layout (6 integers per face: corner nodes 1
// to 4, a fourth corner of 0 for a triangle, the face type in the fifth);
// node and face numbers stored in the arrays are 1-based, the C++ arrays are
// indexed from 0. Node coordinates hold 3 doubles per node.
#pragma once

#include <cstdint>
#include <vector>

namespace sph {

// ------------------------------------------------ cell-centred lattice fill

// Inputs of the lattice fills: the faces list[first - 1 .. last - 1] (their
// first three corners form the triangles), the face records, the unit
// outward face normals (3 per face) and the node coordinates of node_count
// nodes.
struct SurfaceFaces {
  const std::int32_t* list = nullptr;
  std::int64_t first = 1, last = 0;
  const std::int32_t* face1 = nullptr;
  const double* face_norm = nullptr;
  const double* node_coord = nullptr;
  int node_count = 0;
};

// Lattice points of one fill: positions (x, y, z per point, z fastest) and
// -1 for a point inside the surface along all three ray directions, else 0.
struct LatticePoints {
  std::vector<double> position;
  std::vector<std::int32_t> inside;
  // Graded fill: the local spacing along x, y, z of each point.
  std::vector<double> spacing;
  std::int64_t count() const { return static_cast<std::int64_t>(inside.size()); }
};

// Even cell count of a length: ceil(length / h) rounded down to an even
// number; 0 for a count that is not finite or beyond 10^9.
std::int64_t even_cell_count(double length, double h);

// The cell centres of a lattice of even cell counts over the surface's box
// (top at z_top; z_top equal to h means the surface's top), or over the
// outer box of six doubles when one is given (its lattice shared by every
// surface in it). An outer box no more than h long in some direction gives
// no points.
LatticePoints sph_fill_lattice_centred(const SurfaceFaces& s, double h, double z_top, const double* outer_box);

// Product of ceil(extent / h) over the surface's box: room for the points
// of sph_fill_lattice_centred without an outer box (0 when not finite).
std::int64_t sph_fill_lattice_count(const SurfaceFaces& s, double h);

// Ends the run with "Error: not a triangle" when one of the eleven faces at
// positions k .. k + 10 of the list (as far as the list reaches) has a
// fourth corner.
void check_triangle_faces(const std::int32_t* list, std::int64_t length, std::int64_t k, const std::int32_t* face1);

// ---------------------------------------------------- graded lattice fill

// Console lines of the graded fill ("graded_start=", "grad_x=" for x and y).
// The lattice spans the surface's box with an odd point count per axis,
// spacing growing geometrically from the middle (ratio 5^(2/J) on a graded
// axis, 1.001 otherwise). selector: 0 none, 1 x, 2 y, 3 z, 4 xy, 5 xz, 6 yz,
// 7 all; others grade nothing. An axis of at most three spacings gives no
// points.
LatticePoints sph_fill_graded_lattice(const SurfaceFaces& s, double dx, int selector);

// The interval lengths (J - 1), node offsets (J) and local spacings (J) of
// one axis of extent e with spacing h; empty for J <= 1.
struct GradedAxis {
  double ratio = 1.0;
  double start = 0.0;
  std::vector<double> interval, offset, spacing;
};
GradedAxis graded_axis(double e, double h, bool graded);

// ------------------------------------------------ signed distance grid

// Signed distance to the listed faces (flag non-zero) on the nodes of a
// regular grid over `box` (counts[0..2] nodes, each at least 2, node (i, j,
// k) at position i + nx (j - 1 + ny (k - 1))), limited to `band`: nodes
// farther than the band keep the band value. The sign is that of
// (node - face centre) . normal (zero counts as negative). Normals, centres
// and flags by face number, sizes by list position; the distance to a face
// is the model's point-to-face distance. A grid of fewer than two nodes in
// some direction or a box of no extent is left at the band value.
void face_distance_grid(const double* box, const std::int32_t* counts, const std::int32_t* faces,
                        std::int32_t face_count, float* grid, double band, const double* normals,
                        const double* centres, const double* sizes, const std::int32_t* flags);
// The same over the model's external faces (ip_face_norm, ip_face_center,
// ip_face_size, ip_face_ext).
void external_face_distance_grid(const double* box, const std::int32_t* counts, const std::int32_t* faces,
                                 std::int32_t face_count, float* grid, double band);

// ------------------------------------------------------ face bucket grid

// Bins the flagged faces of the list into the cells their node boxes touch
// (faces of cell c: list entries heads[c - 1] .. heads[c] - 1 of `entries`,
// face numbers, later faces first). Room: heads ncells + 1, entries 40
// face_count, ranges 6 face_count. When more than 40 entries per face would
// be needed nothing is filled, overflow is 1 and ratio (40 F / need) scales
// the caller's next cell target.
void bucket_faces_on_grid(const std::int32_t* face1, const std::int32_t* extra_ptr,
                          const std::int32_t* extra_nodes, const std::int32_t* flags, const double* node_coord,
                          const std::int32_t* faces, std::int32_t face_count, std::int32_t* heads,
                          std::int32_t* entries, std::int32_t* ranges, const std::int32_t* counts,
                          const double* origin, const double* cell_size, std::int32_t& overflow, double& ratio);

// ------------------------------------------ removal behind structure faces

// Distance from p to triangle abc; when below `smallest` it becomes the new
// smallest and `signed_distance` receives p's signed distance from the
// triangle's plane. `offset` is taken off the distance behind the plane.
void point_triangle_distance_offset(const double* a, const double* b, const double* c, const double* p,
                                    double& signed_distance, double& smallest, double offset);

// Particles and structure of the removal.
struct BehindFacesInput {
  const std::int32_t* nodes = nullptr;  // structure nodes spanning the box
  std::int32_t node_count = 0;
  const std::int32_t* faces = nullptr;  // faces to test
  std::int32_t face_count = 0;
  const std::int32_t* face1 = nullptr;
  const std::int32_t* face_element = nullptr;  // per face its element
  const std::int32_t* elements = nullptr;      // 2 per element; the second is the type (100 shell)
  const std::int32_t* extra_ptr = nullptr;
  const std::int32_t* extra_nodes = nullptr;
  const std::int32_t* face_flags = nullptr;
  const double* node_coord = nullptr;
  const std::int32_t* symmetry = nullptr;  // active symmetry planes x = 0, y = 0, z = 0
};
// Per-particle arrays that move with the kept particles.
struct BehindFacesParticles {
  std::int32_t* remove = nullptr;  // 1: remove (never cleared on entry)
  float* coord = nullptr;          // 4 per particle
  float* velo = nullptr;           // 4 per particle
  std::int32_t* moved[3] = {nullptr, nullptr, nullptr};
  std::int32_t* ghost = nullptr;   // 0, or the particle mirrored
};
// Removes the particles on the inner side of the nearest face (faces of
// shells never decide) and closes the gaps; lowers `count` to the number
// kept. A kept ghost of a removed particle mirrors nothing afterwards (0).
void remove_particles_behind_faces(const BehindFacesInput& in, BehindFacesParticles& p, std::int64_t& count);

// ---------------------------------------------- background-grid estimates

// Cells of the smallest particle spacing over one box around the part
// surfaces (geometry type 6) of the "*SPH" part lines whose part is not in
// `skip`. Sets the SPH part count to the number of part lines and the
// particle count to 0.
std::int64_t sph_grid_cell_estimate(const std::int32_t* skip, int skip_count);
// The largest cell count of one part line's own surface box at its own x
// spacing.
std::int64_t sph_part_grid_cell_max();

}  // namespace sph
