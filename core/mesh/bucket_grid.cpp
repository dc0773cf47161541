#include "core/mesh/bucket_grid.h"

#include <algorithm>
#include <cmath>

#include "core/database/run_state.h"

namespace {

// Further nodes of a face beyond its corner entries, by face type 1 to 6.
int extra_node_count(std::int32_t type) {
  static constexpr int kExtra[6] = {0, 0, 3, 5, 7, 12};
  return type >= 1 && type <= 6 ? kExtra[type - 1] : 0;
}

// Lowest cell index of a box side whose quotient (x - x0) / d is q:
// trunc(q) + 1, raised to 1. A side beyond the grid gives n + 1 (the box
// covers no cell); a quotient that is not a number also covers none.
std::int32_t lower_cell(double num, double d, std::int32_t n) {
  const double q = num == 0.0 ? 0.0 : num / d;  // a side on the lower corner starts in cell 1 even for d = 0
  if (std::isnan(q)) return n + 1;
  if (q < 0.0) return 1;
  if (q >= static_cast<double>(n)) return n + 1;
  return static_cast<std::int32_t>(std::trunc(q)) + 1;
}

// Highest cell index of a box side: trunc(q) + 1, lowered to n; a side
// below the grid (or not a number) gives 0.
std::int32_t upper_cell(double num, double d, std::int32_t n) {
  const double q = num == 0.0 ? 0.0 : num / d;
  if (std::isnan(q) || q <= -1.0) return 0;
  if (q >= static_cast<double>(n)) return n;
  return std::max(static_cast<std::int32_t>(std::trunc(q)) + 1, 0);
}

double power(double v, int k) {
  double p = 1.0;
  for (int i = 0; i < k; ++i) p *= v;
  return p;
}

// Swept box of face f over the horizon: lower in b[0..2], upper in b[3..5].
void swept_face_box(const std::int32_t* face_nodes4, const std::int32_t* extra_ptr, const std::int32_t* extra_nodes,
                    const double* coord, const double* velo, std::int32_t f, double horizon, double* b) {
  const std::int32_t* rec = face_nodes4 + 6 * (std::int64_t{f} - 1);
  std::int32_t nodes[16];
  int count = 0;
  nodes[count++] = rec[0];
  nodes[count++] = rec[1];
  nodes[count++] = rec[2];
  nodes[count++] = rec[3] != 0 ? rec[3] : rec[2];
  const int extra = extra_node_count(rec[4]);
  if (extra > 0 && extra_ptr != nullptr && extra_ptr[f - 1] >= 1) {
    const std::int32_t* more = extra_nodes + (extra_ptr[f - 1] - 1);
    for (int m = 0; m < extra; ++m) nodes[count++] = more[m];
  }
  for (int d = 0; d < 3; ++d) {
    b[d] = 1e20;
    b[3 + d] = -1e20;
  }
  for (int m = 0; m < count; ++m) {
    if (nodes[m] < 1) continue;
    const std::int64_t at = 3 * (std::int64_t{nodes[m]} - 1);
    for (int d = 0; d < 3; ++d) {
      const double s = velo[at + d] * horizon;
      b[d] = std::min(b[d], coord[at + d] + std::min(0.0, s));
      b[3 + d] = std::max(b[3 + d], coord[at + d] + std::max(0.0, s));
    }
  }
}

}  // namespace

// Nodes of face f: 3, 4, 6, 9, 10 or 16 by face type.
int face_value_nodes(const std::int32_t* face_nodes4, const std::int32_t* extra_ptr, const std::int32_t* extra_nodes,
                     std::int32_t f, std::int32_t* nodes) {
  const std::int32_t* rec = face_nodes4 + 6 * (std::int64_t{f} - 1);
  const int corners = rec[4] % 2 == 0 ? 4 : 3;
  int count = 0;
  for (int m = 0; m < corners; ++m) nodes[count++] = rec[m];
  const int extra = extra_node_count(rec[4]);
  if (extra > 0 && extra_ptr != nullptr && extra_ptr[f - 1] >= 1) {
    const std::int32_t* more = extra_nodes + (extra_ptr[f - 1] - 1);
    for (int m = 0; m < extra; ++m) nodes[count++] = more[m];
  }
  return count;
}

void lower_counts_to_target(std::int32_t* c, std::int32_t n) {
  const double target = static_cast<double>(n);
  for (int round = 0; round < 8; ++round) {
    if (static_cast<double>(c[0]) * c[1] * c[2] <= target) return;
    const std::int32_t m = std::max({c[0], c[1], c[2]});
    int k = 0;
    double others = 1.0;
    std::int32_t next = 0;
    for (int d = 0; d < 3; ++d) {
      if (c[d] == m) {
        ++k;
      } else {
        others *= c[d];
        next = std::max(next, c[d]);
      }
    }
    auto fits = [&](std::int32_t v) { return others * power(v, k) <= target; };
    std::int32_t v = next;
    if (fits(next)) {
      // The largest v below m that fits: the root, then corrected for rounding.
      const double root = std::floor(std::pow(target / others, 1.0 / k));
      v = static_cast<std::int32_t>(std::clamp(root, static_cast<double>(next), static_cast<double>(m - 1)));
      while (v > next && !fits(v)) --v;
      while (v + 1 < m && fits(v + 1)) ++v;
    }
    for (int d = 0; d < 3; ++d)
      if (c[d] == m) c[d] = v;
  }
}

std::int32_t bucket_cell_index(double q, std::int32_t n) {
  if (!(q > -1.0)) return 1;
  if (!(q < static_cast<double>(n))) return std::max(n, 1);
  return std::clamp(static_cast<std::int32_t>(std::trunc(q)) + 1, 1, std::max(n, 1));
}

std::int32_t BucketGrid::cell_index(int d, double x) const {
  return bucket_cell_index((x - box[d]) / cell_size[d], counts[d]);
}

void bucket_grid_dims(std::int32_t n, const double* box, double* cell_size, std::int32_t* counts) {
  const double extent[3] = {box[3] - box[0], box[4] - box[1], box[5] - box[2]};
  if (n < 1) {
    // No cells: the sizes are the whole box so that no caller divides by 0.
    for (int d = 0; d < 3; ++d) {
      counts[d] = 0;
      cell_size[d] = extent[d];
    }
    return;
  }
  const double volume = extent[0] * extent[1] * extent[2];
  const double edge = std::cbrt(volume / static_cast<double>(static_cast<float>(n)));
  for (int d = 0; d < 3; ++d) {
    const double q = extent[d] / edge;
    // Not finite or below 1 gives 1; a count above n is lowered to n
    // at once, where the descent below would take it anyway.
    if (!std::isfinite(q) || !(q >= 1.0))
      counts[d] = 1;
    else
      counts[d] = q >= static_cast<double>(n) ? n : static_cast<std::int32_t>(std::trunc(q));
  }
  lower_counts_to_target(counts, n);
  for (int d = 0; d < 3; ++d) cell_size[d] = extent[d] / counts[d];
}

void bucket_grid_dims(std::int32_t n, BucketGrid& grid) { bucket_grid_dims(n, grid.box, grid.cell_size, grid.counts); }

void bin_boxes_in_grid(const std::int32_t* face_nodes4, const std::int32_t* extra_ptr,
                       const std::int32_t* extra_nodes, const std::int32_t* active, const double* coord,
                       const double* velo, const std::int32_t* items, std::int32_t n, std::int32_t* heads,
                       std::int32_t* entries, std::int32_t* ranges, const std::int32_t* counts, const double* box,
                       const double* cell_size, std::int32_t first, double horizon, std::int32_t& retry,
                       double& shrink, std::int32_t entries_per_item, double shrink_margin) {
  const std::int32_t nx = std::max(counts[0], 0), ny = std::max(counts[1], 0), nz = std::max(counts[2], 0);
  const std::int64_t ncells = std::int64_t{nx} * ny * nz;
  std::fill(heads, heads + ncells + 1, 0);
  retry = 0;
  shrink = 1.0;

  // Cell ranges of the items and the number of entries they need; the
  // need is summed from the range sizes, so an overflowing grid is
  // rejected without walking its cells.
  std::int64_t total = 0;
  for (std::int32_t p = 0; p < n; ++p) {
    std::int32_t* r = ranges + 6 * std::int64_t{p};
    const std::int32_t f = items[p];
    if (active[f - 1] == 0) {
      r[0] = r[1] = r[2] = 1;
      r[3] = r[4] = r[5] = 0;
      continue;
    }
    double b[6];
    swept_face_box(face_nodes4, extra_ptr, extra_nodes, coord, velo, f, horizon, b);
    const double e = 0.2 * std::max({b[3] - b[0], b[4] - b[1], b[5] - b[2]});
    std::int64_t cells = 1;
    for (int d = 0; d < 3; ++d) {
      const std::int32_t nd = counts[d];
      r[d] = lower_cell(b[d] - e - box[d], cell_size[d], std::max(nd, 0));
      r[3 + d] = upper_cell(b[3 + d] + e - box[d], cell_size[d], std::max(nd, 0));
      cells *= std::max(0, r[3 + d] - r[d] + 1);
    }
    total += cells;
  }
  const std::int64_t room = std::int64_t{entries_per_item} * n;
  if (total > room) {
    retry = 1;
    shrink = shrink_margin * static_cast<double>(static_cast<float>(room)) / static_cast<double>(static_cast<float>(total));
    return;
  }

  fill_bucket_lists(ranges, n, counts, nullptr, first, heads, entries);
}

void fill_bucket_lists(const std::int32_t* ranges, std::int32_t n, const std::int32_t* counts,
                       const std::int32_t* values, std::int32_t first, std::int32_t* heads, std::int32_t* entries) {
  const std::int32_t nx = std::max(counts[0], 0), ny = std::max(counts[1], 0), nz = std::max(counts[2], 0);
  const std::int64_t ncells = std::int64_t{nx} * ny * nz;
  const std::int64_t nxy = std::int64_t{nx} * ny;
  std::fill(heads, heads + ncells + 1, 0);
  auto for_cells = [&](const std::int32_t* r, auto&& visit) {
    for (std::int32_t k = r[2]; k <= r[5]; ++k)
      for (std::int32_t j = r[1]; j <= r[4]; ++j)
        for (std::int32_t i = r[0]; i <= r[3]; ++i) visit(i + (std::int64_t{j} - 1) * nx + (std::int64_t{k} - 1) * nxy);
  };
  for (std::int32_t p = 0; p < n; ++p) for_cells(ranges + 6 * std::int64_t{p}, [&](std::int64_t c) { ++heads[c - 1]; });
  for (std::int64_t c = 1; c <= ncells; ++c) heads[c] += heads[c - 1];
  for (std::int32_t p = 0; p < n; ++p) {
    const std::int32_t value = values != nullptr ? values[p] : first + p;
    for_cells(ranges + 6 * std::int64_t{p}, [&](std::int64_t c) {
      entries[heads[c - 1] - 1] = value;
      --heads[c - 1];
    });
  }
  for (std::int64_t c = 0; c <= ncells; ++c) ++heads[c];
}

void node_bounding_box(const double* coord, const std::int32_t* nodes, const std::int32_t* node_use,
                       const std::int32_t* node_skip, std::int32_t n, double* box) {
  for (int d = 0; d < 3; ++d) {
    box[d] = 1e20;
    box[3 + d] = -1e20;
  }
  const bool every = node_use != nullptr && node_use[0] == -10;
  for (std::int32_t m = 0; m < n; ++m) {
    const std::int32_t node = nodes[m];
    if (node < 1) continue;
    if (!every && (node_use[node - 1] != 1 || node_skip[node - 1] != 0)) continue;
    const double* x = coord + 3 * (std::int64_t{node} - 1);
    for (int d = 0; d < 3; ++d) {
      box[d] = std::min(box[d], x[d]);
      box[3 + d] = std::max(box[3 + d], x[d]);
    }
  }
}

void face_bucket_grid(const double* coord, const double* velo, const std::int32_t* face_nodes4,
                      const std::int32_t* extra_ptr, const std::int32_t* extra_nodes, const std::int32_t* active,
                      const std::int32_t* node_use, const std::int32_t* node_skip, const double* node_value,
                      double* cell_size, double* box, const std::int32_t* box_nodes, const std::int32_t* items,
                      std::int32_t* ranges, std::int32_t* entries, std::int32_t* heads, std::int32_t n,
                      std::int32_t n_box_nodes, double* cell_value, std::int32_t first, std::int32_t& nx,
                      std::int32_t& ny, std::int32_t& nz, double& ext_x, double& ext_y, double& ext_z, double& x0,
                      double& y0, double& z0) {
  node_bounding_box(coord, box_nodes, node_use, node_skip, n_box_nodes, box);
  ext_x = box[3] - box[0];
  ext_y = box[4] - box[1];
  ext_z = box[5] - box[2];
  const double margin = 0.001 * std::max({ext_x, ext_y, ext_z});
  for (int d = 0; d < 3; ++d) {
    box[d] -= margin;
    box[3 + d] += margin;
  }

  // Fewer cells on every retry (the shrink factor is below 0.99); a single
  // cell always fits, so the loop ends, and it is cut short after many
  // retries by going there directly.
  const std::int32_t* window = items + (first - 1);
  const double horizon = 10.0 * run_clock.dt;
  double target = std::max(1, n - 1);
  double factor = 1.0;
  std::int32_t counts[3] = {1, 1, 1};
  for (int attempt = 0;; ++attempt) {
    std::int32_t cells = static_cast<std::int32_t>(std::trunc(target * factor));
    if (attempt >= 200) cells = std::min(cells, 1);
    target = cells;
    bucket_grid_dims(cells, box, cell_size, counts);
    std::int32_t retry = 0;
    bin_boxes_in_grid(face_nodes4, extra_ptr, extra_nodes, active, coord, velo, window, n, heads, entries, ranges,
                      counts, box, cell_size, first, horizon, retry, factor);
    if (retry == 0) break;
  }
  nx = counts[0];
  ny = counts[1];
  nz = counts[2];
  ext_x = cell_size[0];
  ext_y = cell_size[1];
  ext_z = cell_size[2];
  x0 = box[0];
  y0 = box[1];
  z0 = box[2];

  // Largest node value (times 1.5) of the faces listed in each cell. The
  // entries index the caller's full face list.
  const std::int64_t ncells = std::int64_t{nx} * ny * nz;
  for (std::int64_t c = 0; c < ncells; ++c) {
    double top = 0.0;
    bool listed = false;
    for (std::int32_t at = heads[c]; at < heads[c + 1]; ++at) {
      const std::int32_t f = items[entries[at - 1] - 1];
      if (active[f - 1] == 0) continue;
      std::int32_t nodes[16];
      const int count = face_value_nodes(face_nodes4, extra_ptr, extra_nodes, f, nodes);
      for (int m = 0; m < count; ++m)
        if (nodes[m] >= 1) {
          const double v = 1.5 * node_value[nodes[m] - 1];
          top = listed ? std::max(top, v) : v;
          listed = true;
        }
    }
    cell_value[2 * c] = top;
  }
}
