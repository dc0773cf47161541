#include "core/particles/face_bucket_grid.h"

#include <algorithm>
#include <cmath>

#include "core/mesh/bucket_grid.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/faces.h"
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
  const double margin = std::max(1.5 * (vp + vn) * dt_prev, 0.001 * largest);
  for (int d = 0; d < 3; ++d) {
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
