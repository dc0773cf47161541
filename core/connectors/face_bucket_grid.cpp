/*
 * Sorts faces into grid cells by counting first and filling second, so that the cell lists lie
 * packed in one array. The box of the nodes and the cell counts come first; each face is then
 * counted in the cells its own widened box covers, and the grid is made coarser until the total
 * fits. The fill pass repeats the same cell ranges to place the faces. The point lookup applies
 * the same index formula, so it needs counts and box exactly as the build left them.
 */
#include "core/connectors/face_bucket_grid.h"

#include <algorithm>
#include <cmath>

#include "core/mesh/bucket_grid.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/faces.h"

namespace {

// Node box of one face (xmin, ymin, zmin, xmax, ymax, zmax).
void face_node_box(int face, const double* coords, double* box) {
  std::int32_t nodes[kMaxFaceNodes];
  face_nodes(face, nodes);
  for (int d = 0; d < 3; ++d) {
    box[d] = 1e20;
    box[3 + d] = -1e20;
  }
  // Node numbers are 1-based; a 0 ends the list of a face with fewer than kMaxFaceNodes nodes.
  for (int i = 0; i < kMaxFaceNodes && nodes[i] > 0; ++i)
    for (int d = 0; d < 3; ++d) {
      const double x = coords[3 * std::int64_t{nodes[i] - 1} + d];
      box[d] = std::min(box[d], x);
      box[3 + d] = std::max(box[3 + d], x);
    }
}

// The range of cells (lo, hi per axis) that the face's box, widened by 0.001
// of its largest extent, covers.
void face_cell_range(int face, const double* coords, const std::int32_t* counts, const double* box, int* lo, int* hi) {
  double own[6];
  face_node_box(face, coords, own);
  // Gives a flat face some thickness: a 10 x 10 x 0 face is widened by 0.01 on both sides along
  // each axis.
  const double margin = 0.001 * std::max({own[3] - own[0], own[4] - own[1], own[5] - own[2]});
  for (int d = 0; d < 3; ++d) {
    const double n = static_cast<float>(counts[d]);
    const double extent = box[3 + d] - box[d];
    lo[d] = bucket_cell_index(n * (own[d] - margin - box[d]) / extent, counts[d]);
    hi[d] = bucket_cell_index(n * (own[3 + d] + margin - box[d]) / extent, counts[d]);
  }
}

// Calls visit with the 1-based number of each cell in the inclusive range. With counts 4, 3, 2 the
// cell ix = 2, iy = 3, iz = 2 is ((2 - 1) * 3 + 2) * 4 + 2 = 22.
template <typename Visit>
void for_cells(const int* lo, const int* hi, const std::int32_t* counts, Visit visit) {
  for (int iz = lo[2]; iz <= hi[2]; ++iz)
    for (int iy = lo[1]; iy <= hi[1]; ++iy)
      for (int ix = lo[0]; ix <= hi[0]; ++ix)
        visit((std::int64_t{iz - 1} * counts[1] + (iy - 1)) * counts[0] + ix);
}

}  // namespace

void face_list_bucket_grid(const std::int32_t* faces, std::int32_t n, std::int32_t budget, std::int32_t* heads,
                           std::int32_t* list, std::int32_t* counts, double* box) {
  const double* coords = pool_r + ip_node_coord;
  std::fill(heads, heads + n + 1, 0);
  for (int d = 0; d < 3; ++d) {
    box[d] = 1e20;
    box[3 + d] = -1e20;
  }
  for (std::int32_t k = 0; k < n; ++k) {
    double own[6];
    face_node_box(faces[k], coords, own);
    for (int d = 0; d < 3; ++d) {
      box[d] = std::min(box[d], own[d]);
      box[3 + d] = std::max(box[3 + d], own[3 + d]);
    }
  }
  const double margin = 0.001 * std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
  for (int d = 0; d < 3; ++d) {
    box[d] -= margin;
    box[3 + d] += margin;
  }

  // At most one cell per face to start with; coarser while the lists
  // overflow the budget. The cell budget falls by 10 % per attempt and one
  // cell always fits (n entries), so the loop ends.
  double cell_size[3];
  bucket_grid_dims(n, box, cell_size, counts);
  for (int d = 0; d < 3; ++d) counts[d] = std::max(counts[d], 1);
  std::int64_t allowed = n;
  const std::int64_t room = std::int64_t{budget} * n;
  std::int64_t cells = 0;
  for (;;) {
    lower_counts_to_target(counts, static_cast<std::int32_t>(allowed));
    cells = std::int64_t{counts[0]} * counts[1] * counts[2];
    std::fill(heads, heads + cells + 1, 0);
    for (std::int32_t k = 0; k < n; ++k) {
      int lo[3], hi[3];
      face_cell_range(faces[k], coords, counts, box, lo, hi);
      for_cells(lo, hi, counts, [&](std::int64_t c) { ++heads[c - 1]; });
    }
    // Turns the counts into the end of each cell's segment. Two cells with 2 and 1 entries go from
    // 2, 1, 0 to 2, 3, 3; the fill counts them down to 0, 2, 3 and the last loop makes them the
    // 1-based starts 1, 3, 4.
    for (std::int64_t c = 2; c <= cells + 1; ++c) heads[c - 1] += heads[c - 2];
    const std::int64_t total = heads[cells - 1];
    allowed = std::max<std::int64_t>(1, static_cast<std::int64_t>(0.9f * static_cast<float>(allowed)));
    if (total < room || cells == 1) break;
  }

  // Must see the same counts and box as the last counting pass, or a cell would write past its
  // segment. Filling each segment from its end is what reverses the order.
  for (std::int32_t k = 0; k < n; ++k) {
    int lo[3], hi[3];
    face_cell_range(faces[k], coords, counts, box, lo, hi);
    for_cells(lo, hi, counts, [&](std::int64_t c) {
      list[heads[c - 1] - 1] = faces[k];
      --heads[c - 1];
    });
  }
  for (std::int64_t c = 1; c <= cells + 1; ++c) ++heads[c - 1];
}

std::int64_t face_bucket_cell(const double* point, const std::int32_t* counts, const double* box) {
  int index[3];
  for (int d = 0; d < 3; ++d) {
    const double n = static_cast<float>(counts[d]);
    index[d] = bucket_cell_index(n * (point[d] - box[d]) / (box[3 + d] - box[d]), counts[d]);
  }
  return (std::int64_t{index[2] - 1} * counts[1] + (index[1] - 1)) * counts[0] + index[0];
}
