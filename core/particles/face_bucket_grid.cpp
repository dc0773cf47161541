/*
 * Bins the boundary faces of the particle domain into a uniform grid and later hands the same
 * faces out as a table of wall corners. build_face_bucket_grid sizes the grid from the domain's
 * nodes, fills the pool arrays and stores the box and cell counts in the domain record.
 * domain_segment_walls reads that record and those arrays back, so it depends on an earlier build,
 * and it copies corner coordinates into scratch shared by its calls. Pool pointers and node and
 * face numbers are 1-based, hence the recurring minus one.
 */
#include "core/particles/face_bucket_grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/mesh/bucket_grid.h"
#include "core/mesh/element_types.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"
#include "core/particles/particle_domain.h"

FaceGridResult build_face_bucket_grid(double vp, double vn, double dt_prev) {
  FaceGridResult g{};
  const std::int32_t first_node = pool_i[ip_pdomain_ptr_node];
  const std::int32_t nodes = pool_i[ip_pdomain_ptr_node + 1] - first_node;
  const std::int32_t first = pool_i[ip_pdomain_ptr_face];
  const std::int32_t faces = pool_i[ip_pdomain_ptr_face + 1] - first;
  double b[6];
  node_bounding_box(pool_r + ip_node_coord, pool_i + ip_pdomain_node + first_node - 1, pool_i + ip_node_ext,
                    pool_i + ip_node_free, nodes, b);
  for (int d = 0; d < 3; ++d) {
    b[d] = std::max(b[d], double{domain_real(1 + d)});
    b[d + 3] = std::min(b[d + 3], double{domain_real(4 + d)});
  }
  // Extents taken by size: a structure outside the domain box has its
  // clipped corners crossed, and the grid box still gets a positive size.
  const double largest = std::max({std::abs(b[3] - b[0]), std::abs(b[4] - b[1]), std::abs(b[5] - b[2])});
  // The second term keeps a margin when nothing moves: a flat wall 10 long at zero speed is padded
  // by 0.01 on each side.
  const double margin = std::max(1.5 * (vp + vn) * dt_prev, 0.001 * largest);
  for (int d = 0; d < 3; ++d) {
    // Nodes spanning 5 to 6 in a domain of 0 to 4 clip to a lower bound of 5 and an upper bound of
    // 4; both sides of the box are then laid around 4.
    g.box[d] = std::min(b[d], b[d + 3]) - margin;
    g.box[d + 3] = b[d + 3] + margin;
  }
  // The faces binned as every face grid of the model is, swept over 20
  // previous steps; fewer cells on every retry until the lists fit (a
  // single cell always does).
  std::int32_t target = std::max(faces, 1);
  double factor = 1.0;
  std::int32_t retry = 1;
  for (int attempt = 0; retry == 1; ++attempt) {
    // The shrinking is cumulative: 1000 with a factor of 0.5 twice goes to 500, then 250. Once
    // attempt reaches 200 the target is forced to 1.
    target = attempt >= 200 ? 1 : std::max(1, static_cast<std::int32_t>(static_cast<float>(target) * factor));
    bucket_grid_dims(target, g.box, g.cell_size, g.counts);
    bin_boxes_in_grid(pool_i + ip_face_1, pool_i + ip_face_4, pool_i + ip_face_5, pool_i + ip_face_ext,
                      pool_r + ip_node_coord, pool_r + ip_node_velo, pool_i + ip_pdomain_face + first - 1, faces,
                      pool_i + ip_pdomain_ptr_fbuk, pool_i + ip_pdomain_fbuk, pool_i + ip_pdomain_facebuk, g.counts,
                      g.box, g.cell_size, first, 20.0 * dt_prev, retry, factor);
  }
  for (int j = 0; j < 6; ++j) domain_real(51 + j) = static_cast<float>(g.box[j]);
  for (int d = 0; d < 3; ++d) domain_int(13 + d) = g.counts[d];
  return g;
}

namespace {

// The wall table of the step (scratch grown to the largest face count).
std::vector<std::int32_t> wall_corner_count;
std::vector<double> wall_corners;

}  // namespace

bool domain_faces_binned() {
  return pool_i[ip_pdomain_ptr_face + 1] > pool_i[ip_pdomain_ptr_face] &&
         !named_array_empty(POOL_I, named_slot::ip_pdomain_ptr_fbuk) &&
         !named_array_empty(POOL_I, named_slot::ip_pdomain_fbuk);
}

SegmentWalls domain_segment_walls() {
  SegmentWalls w;
  if (!domain_faces_binned()) return w;
  const std::int32_t first = pool_i[ip_pdomain_ptr_face];
  const std::int32_t n_face = pool_i[ip_pdomain_ptr_face + 1] - first;
  const std::size_t n = static_cast<std::size_t>(n_face);
  // Both arrays grow together, so one size check covers both; a face owns 12 doubles, four corners
  // of three coordinates. Growing can move the storage under a table returned earlier.
  if (wall_corner_count.size() < n) wall_corner_count.resize(n), wall_corners.resize(12 * n);
  const std::int32_t* faces = pool_i + ip_pdomain_face + first - 1;
  const std::int32_t* ext = pool_i + ip_face_ext;
  for (std::int32_t s = 0; s < n_face; ++s) {
    // A face out of the model, internal, of no known type or with a corner
    // missing is never met.
    std::int32_t& corners = wall_corner_count[static_cast<std::size_t>(s)];
    // Cleared before the checks, because the scratch still holds counts from an earlier call.
    corners = 0;
    const std::int32_t f = faces[s];
    if (f < 1 || f > model_counts.face_count || ext[f - 1] == 0) continue;
    const int type = face_type(f);
    if (face_type_node_count(type) == 0) continue;
    std::int32_t nodes[16];
    face_nodes(f, nodes);
    // Odd types are triangles. Higher-order faces are reduced to their corners, so a curved face
    // is met as a flat one.
    const int count = type % 2 == 1 ? 3 : 4;
    bool known = true;
    for (int k = 0; k < count; ++k) known = known && nodes[k] > 0 && nodes[k] <= model_counts.node_count;
    if (!known) continue;
    double* x = wall_corners.data() + 12 * std::size_t(s);
    for (int k = 0; k < count; ++k)
      for (int d = 0; d < 3; ++d) x[3 * k + d] = pool_r[ip_node_coord + 3 * std::int64_t{nodes[k] - 1} + d];
    corners = count;
  }
  for (int d = 0; d < 3; ++d) {
    w.box[d] = domain_real(51 + d), w.box[3 + d] = domain_real(54 + d);
    w.counts[d] = std::max(1, domain_int(13 + d));
  }
  const std::int64_t cells = std::int64_t{w.counts[0]} * w.counts[1] * w.counts[2];
  w.cell_ptr = pool_i + ip_pdomain_ptr_fbuk;
  // The pointer after the last cell is one past the last 1-based entry: 11 there means 10 entries.
  w.entries = std::max(0, w.cell_ptr[cells] - 1);
  w.entry_face = pool_i + ip_pdomain_fbuk;
  w.corner_count = wall_corner_count.data();
  w.corners = wall_corners.data();
  w.faces = n_face;
  return w;
}
