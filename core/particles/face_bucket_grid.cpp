#include "core/particles/face_bucket_grid.h"

#include <algorithm>
#include <cmath>

#include "core/mesh/bucket_grid.h"
#include "core/mesh/element_types.h"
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

namespace {

// Whether the segment a-b crosses face f: the plane of the face's corners
// (through their mean, normal from the diagonals) separates a and b, and
// the crossing point lies inside every edge of the corner polygon (a
// millionth of the edge length outside still counts, so a segment through
// the edge two faces share meets one of them).
bool segment_crosses_face(std::int32_t f, const double* a, const double* b) {
  std::int32_t nodes[16];
  face_nodes(f, nodes);
  const int type = face_type(f);
  if (face_type_node_count(type) == 0) return false;
  const int corners = type % 2 == 1 ? 3 : 4;
  double x[4][3], c[3] = {0.0, 0.0, 0.0};
  for (int k = 0; k < corners; ++k) {
    if (nodes[k] <= 0) return false;
    for (int d = 0; d < 3; ++d) {
      x[k][d] = pool_r[ip_node_coord + 3 * std::int64_t{nodes[k] - 1} + d];
      c[d] += x[k][d] / corners;
    }
  }
  const int far = corners == 4 ? 3 : 2, second = corners == 4 ? 1 : 0;
  double d1[3], d2[3];
  for (int d = 0; d < 3; ++d) d1[d] = x[2][d] - x[0][d], d2[d] = x[far][d] - x[second][d];
  double n[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2], d1[0] * d2[1] - d1[1] * d2[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  for (double& v : n) v /= length;
  const double sa = (a[0] - c[0]) * n[0] + (a[1] - c[1]) * n[1] + (a[2] - c[2]) * n[2];
  const double sb = (b[0] - c[0]) * n[0] + (b[1] - c[1]) * n[1] + (b[2] - c[2]) * n[2];
  if (!(sa * sb < 0.0)) return false;
  const double s = sa / (sa - sb);
  double q[3];
  for (int d = 0; d < 3; ++d) q[d] = a[d] + s * (b[d] - a[d]);
  for (int k = 0; k < corners; ++k) {
    const double* p0 = x[k];
    const double* p1 = x[(k + 1) % corners];
    const double e[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double w[3] = {q[0] - p0[0], q[1] - p0[1], q[2] - p0[2]};
    const double side = (e[1] * w[2] - e[2] * w[1]) * n[0] + (e[2] * w[0] - e[0] * w[2]) * n[1] +
                        (e[0] * w[1] - e[1] * w[0]) * n[2];
    if (side < -1.0e-6 * (e[0] * e[0] + e[1] * e[1] + e[2] * e[2])) return false;
  }
  return true;
}

}  // namespace

bool domain_faces_binned() {
  return pool_i[ip_pdomain_ptr_face + 1] > pool_i[ip_pdomain_ptr_face] &&
         !named_array_empty(POOL_I, named_slot::ip_pdomain_ptr_fbuk) &&
         !named_array_empty(POOL_I, named_slot::ip_pdomain_fbuk);
}

bool segment_crosses_domain_face(const float* a, const float* b) {
  const std::int32_t first = pool_i[ip_pdomain_ptr_face];
  const std::int32_t n_face = pool_i[ip_pdomain_ptr_face + 1] - first;
  const double x[3] = {a[0], a[1], a[2]}, y[3] = {b[0], b[1], b[2]};
  std::int32_t lo[3], hi[3], n[3];
  for (int d = 0; d < 3; ++d) {
    const double b0 = domain_real(51 + d), b1 = domain_real(54 + d);
    n[d] = std::max(1, domain_int(13 + d));
    const double low = std::min(x[d], y[d]), high = std::max(x[d], y[d]);
    if (!(high >= b0 && low <= b1)) return false;
    const double h = b1 > b0 ? (b1 - b0) / static_cast<float>(n[d]) : 1.0;
    const double slack = 1.0e-6 * (b1 - b0);
    lo[d] = static_cast<std::int32_t>(std::clamp(std::floor((low - slack - b0) / h), 0.0, n[d] - 1.0)) + 1;
    hi[d] = static_cast<std::int32_t>(std::clamp(std::floor((high + slack - b0) / h), 0.0, n[d] - 1.0)) + 1;
  }
  const std::int32_t* ptr = pool_i + ip_pdomain_ptr_fbuk;
  const std::int32_t* entries = pool_i + ip_pdomain_fbuk;
  const std::int32_t* faces = pool_i + ip_pdomain_face + first - 1;
  const std::int32_t* ext = pool_i + ip_face_ext;
  for (std::int32_t i = lo[0]; i <= hi[0]; ++i)
    for (std::int32_t j = lo[1]; j <= hi[1]; ++j)
      for (std::int32_t k = lo[2]; k <= hi[2]; ++k) {
        const std::int64_t cell = i + std::int64_t{n[0]} * ((j - 1) + std::int64_t{n[1]} * (k - 1));
        for (std::int32_t q = ptr[cell - 1]; q < ptr[cell]; ++q) {
          const std::int32_t s = entries[q - 1];
          if (s < 1 || s > n_face) continue;
          const std::int32_t f = faces[s - 1];
          if (f < 1 || ext[f - 1] == 0) continue;
          if (segment_crosses_face(f, x, y)) return true;
        }
      }
  return false;
}
