#include "core/particles/face_bucket_grid.h"

#include <algorithm>
#include <cmath>

#include "core/contact/bucket_grid.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/faces.h"
#include "core/particles/particle_domain.h"

namespace {

// Cell index along one axis: truncation toward zero plus 1, clamped.
std::int32_t axis_index(double x, double lower, double size, std::int32_t n) {
  const double q = (x - lower) / size;
  if (!(q > -2.0e9) || !(q < 2.0e9)) return q > 0.0 ? n : 1;
  return std::clamp(static_cast<std::int32_t>(q) + 1, 1, n);
}

}  // namespace

void bin_faces_in_grid(std::int32_t first, std::int32_t count, const std::int32_t* counts, const double* box,
                       const double* cell_size, double sweep_time, double widen, std::int32_t& retry,
                       double& factor) {
  std::int32_t* ptr = pool_i + ip_pdomain_ptr_fbuk;
  std::int32_t* entries = pool_i + ip_pdomain_fbuk;
  std::int32_t* ranges = pool_i + ip_pdomain_facebuk;
  const std::int32_t* list = pool_i + ip_pdomain_face;
  const std::int64_t cells = std::int64_t{counts[0]} * counts[1] * counts[2];
  std::fill(ptr, ptr + cells + 1, 0);
  const double* coord = pool_r + ip_node_coord;
  const double* velo = pool_r + ip_node_velo;
  for (std::int32_t s = 1; s <= count; ++s) {
    std::int32_t* range = ranges + std::int64_t{s - 1} * 6;
    const int f = list[first + s - 2];
    if (pool_i[ip_face_ext + f - 1] == 0) {
      range[0] = -1;
      continue;
    }
    int nodes[kMaxFaceNodes];
    face_nodes(f, nodes);
    double lo[3] = {1e20, 1e20, 1e20}, hi[3] = {-1e20, -1e20, -1e20};
    for (int j = 0; j < kMaxFaceNodes; ++j) {
      if (nodes[j] <= 0) continue;
      for (int d = 0; d < 3; ++d) {
        const double x = coord[3 * std::int64_t{nodes[j] - 1} + d];
        const double v = velo[3 * std::int64_t{nodes[j] - 1} + d] * sweep_time;
        lo[d] = std::min(lo[d], x + std::min(0.0, v));
        hi[d] = std::max(hi[d], x + std::max(0.0, v));
      }
    }
    bool misses = false;
    for (int d = 0; d < 3; ++d) misses = misses || lo[d] > box[d + 3] || box[d] > hi[d];
    if (misses) {
      range[0] = -1;
      continue;
    }
    const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    for (int d = 0; d < 3; ++d) {
      range[d] = axis_index(lo[d] - widen * extent, box[d], cell_size[d], counts[d]);
      range[d + 3] = axis_index(hi[d] + widen * extent, box[d], cell_size[d], counts[d]);
    }
    for (std::int32_t k = range[2]; k <= range[5]; ++k)
      for (std::int32_t j = range[1]; j <= range[4]; ++j)
        for (std::int32_t i = range[0]; i <= range[3]; ++i)
          ++ptr[i + std::int64_t{counts[0]} * ((j - 1) + std::int64_t{counts[1]} * (k - 1)) - 1];
  }
  for (std::int64_t c = 1; c <= cells; ++c) ptr[c] += ptr[c - 1];
  const std::int64_t total = ptr[cells];
  const std::int64_t capacity = std::int64_t{kBucketEntriesPerItem} * count;
  if (total > capacity) {
    factor = 0.99 * static_cast<float>(capacity) / static_cast<float>(total);
    retry = 1;
    return;
  }
  factor = total <= 0 ? 1.0 : static_cast<float>(capacity) / static_cast<float>(total);
  retry = 0;
  for (std::int32_t s = 1; s <= count; ++s) {
    const std::int32_t* range = ranges + std::int64_t{s - 1} * 6;
    if (range[0] == -1) continue;
    for (std::int32_t k = range[2]; k <= range[5]; ++k)
      for (std::int32_t j = range[1]; j <= range[4]; ++j)
        for (std::int32_t i = range[0]; i <= range[3]; ++i) {
          const std::int64_t c = i + std::int64_t{counts[0]} * ((j - 1) + std::int64_t{counts[1]} * (k - 1));
          entries[ptr[c - 1] - 1] = first + s - 1;
          --ptr[c - 1];
        }
  }
  for (std::int64_t c = 0; c <= cells; ++c) ++ptr[c];
}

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
  std::int32_t target = std::max(faces, 1);
  double factor = 1.0;
  std::int32_t retry = 1;
  for (int guard = 0; retry == 1 && guard < 10000; ++guard) {
    target = std::max(1, static_cast<std::int32_t>(static_cast<float>(target) * factor));
    bucket_grid_dims(target, g.box, g.cell_size, g.counts);
    bin_faces_in_grid(first, faces, g.counts, g.box, g.cell_size, 20.0 * dt_prev, 0.3, retry, factor);
  }
  for (int j = 0; j < 6; ++j) domain_real(51 + j) = static_cast<float>(g.box[j]);
  for (int d = 0; d < 3; ++d) domain_int(13 + d) = g.counts[d];
  return g;
}
