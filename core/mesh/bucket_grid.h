// Uniform bucket grids for neighbour searches: legacy face contact, rebar
// contact, node merging, particle set-up and SPH particle-to-face contact bin
// their objects into axis-aligned cells and then look only at the objects of
// the cells near a query point.
//
// A grid is held as separate arrays: the box (xmin, ymin, zmin, xmax, ymax,
// zmax), the cell sizes dx, dy, dz, the counts nx, ny, nz, and compressed
// 1-based cell lists: cell (i, j, k) has number c = i + (j - 1) nx +
// (k - 1) nx ny, and its items are entries[heads[c - 1] - 1] to
// entries[heads[c] - 2] (heads[0] = 1, heads[ncells] = total + 1). All
// node, face and item numbers stored in the arrays are 1-based; the C++
// arrays themselves are indexed from 0.
//
// Face records follow the model's face layout: six integers per face (corner
// nodes 1 to 4, the face type in the fifth, the sixth unused), further nodes
// of higher-order faces in extra_nodes from the 1-based position extra_ptr
// of the face.
#pragma once

#include <cstdint>

// Largest number of list entries per binned item; more asks for a retry.
inline constexpr int kBucketEntriesPerItem = 40;

// Cell index (1..n) of the quotient q = (x - x0) / cell size: trunc(q) + 1
// clamped into the grid. Values beyond the grid, infinite or not a number,
// never become an index outside it (n below 1 gives 1).
std::int32_t bucket_cell_index(double q, std::int32_t n);

// The geometry of one grid, for callers that keep it together.
struct BucketGrid {
  double box[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  double cell_size[3] = {0.0, 0.0, 0.0};
  std::int32_t counts[3] = {0, 0, 0};

  std::int64_t cell_count() const {
    return std::int64_t{counts[0]} * std::int64_t{counts[1]} * std::int64_t{counts[2]};
  }
  // Number of cell (i, j, k), all from 1.
  std::int64_t cell_number(std::int32_t i, std::int32_t j, std::int32_t k) const {
    return i + (std::int64_t{j} - 1) * counts[0] + (std::int64_t{k} - 1) * counts[0] * std::int64_t{counts[1]};
  }
  // Cell index (1..n) along axis d of coordinate x, clamped into the grid;
  // a coordinate that is not a number gives 1.
  std::int32_t cell_index(int d, double x) const;
};

// Lowers every count equal to the largest, all tied counts together, until
// the product c[0] c[1] c[2] is at most n (n >= 1). The counts go down in
// jumps to the value the one-by-one descent stops at, so work is bounded for
// any counts.
void lower_counts_to_target(std::int32_t* c, std::int32_t n);

// Sizes a grid of at most n cells over box: the cell edge is cbrt(V / n),
// each count trunc(extent / edge), raised to 1 (a quotient that is not
// finite counts as below 1); then every count equal to the largest is
// lowered together until nx ny nz <= n. A target below 1 gives counts
// 0, 0, 0. Work is bounded for any box, NaN and infinite extents included.
void bucket_grid_dims(std::int32_t n, const double* box, double* cell_size, std::int32_t* counts);
void bucket_grid_dims(std::int32_t n, BucketGrid& grid);

// Bins the n faces items[0..n-1] (face numbers, 1-based) into the grid
// given by counts, box (lower corner used) and cell_size. Each active face
// (active[f - 1] != 0) covers the cells of its box swept over horizon by its
// node velocities, widened by 0.2 of its largest side; ranges receives
// imin, jmin, kmin, imax, jmax, kmax per item. Entries store first + p - 1
// for the p-th item (p from 1), in descending p within a cell.
// Room: heads max(n, ncells) + 1, entries 40 n, ranges 6 n.
// When the lists would exceed 40 n entries (entries_per_item n), nothing is
// filled, retry is 1 and shrink (shrink_margin times room over need) is the
// factor for the caller's next target cell count.
void bin_boxes_in_grid(const std::int32_t* face_nodes4, const std::int32_t* extra_ptr,
                       const std::int32_t* extra_nodes, const std::int32_t* active, const double* coord,
                       const double* velo, const std::int32_t* items, std::int32_t n, std::int32_t* heads,
                       std::int32_t* entries, std::int32_t* ranges, const std::int32_t* counts, const double* box,
                       const double* cell_size, std::int32_t first, double horizon, std::int32_t& retry,
                       double& shrink, std::int32_t entries_per_item = kBucketEntriesPerItem,
                       double shrink_margin = 0.99);

// Fills the compressed cell lists from the items' cell ranges (6 per item:
// imin, jmin, kmin, imax, jmax, kmax; an empty range lists nothing): item p
// (from 0) stores values[p], or first + p without values, in descending p
// within a cell. Room: heads ncells + 1, entries the sum of the range sizes.
void fill_bucket_lists(const std::int32_t* ranges, std::int32_t n, const std::int32_t* counts,
                       const std::int32_t* values, std::int32_t first, std::int32_t* heads, std::int32_t* entries);

// Node list of face f (1-based) in face-record order: its corners (3 for an
// odd face type, 4 for an even one), then its extra nodes. Returns the count.
int face_value_nodes(const std::int32_t* face_nodes4, const std::int32_t* extra_ptr, const std::int32_t* extra_nodes,
                     std::int32_t f, std::int32_t* nodes);

// Box of the selected nodes of nodes[0..n-1] without margin: every node when
// node_use[0] == -10, else the nodes with node_use == 1 and node_skip == 0.
// An empty selection leaves the inverted box (1e20, ..., -1e20).
void node_bounding_box(const double* coord, const std::int32_t* nodes, const std::int32_t* node_use,
                       const std::int32_t* node_skip, std::int32_t n, double* box);

// The complete face grid of the legacy face contact and the rebar contact:
// the box of the selected box_nodes widened by 0.001 of its largest extent,
// at most max(1, n - 1) cells, the n faces items[first - 1 ..] binned with
// the horizon 10 times the current time step and retried with fewer
// cells until the lists fit. cell_value[2 (c - 1)] receives 1.5 times the
// largest node_value of the nodes of the active faces listed in cell c (0
// for none); the second double of each pair is left alone. ext_x..ext_z
// return the cell sizes, x0..z0 the lower corner.
void face_bucket_grid(const double* coord, const double* velo, const std::int32_t* face_nodes4,
                      const std::int32_t* extra_ptr, const std::int32_t* extra_nodes, const std::int32_t* active,
                      const std::int32_t* node_use, const std::int32_t* node_skip, const double* node_value,
                      double* cell_size, double* box, const std::int32_t* box_nodes, const std::int32_t* items,
                      std::int32_t* ranges, std::int32_t* entries, std::int32_t* heads, std::int32_t n,
                      std::int32_t n_box_nodes, double* cell_value, std::int32_t first, std::int32_t& nx,
                      std::int32_t& ny, std::int32_t& nz, double& ext_x, double& ext_y, double& ext_z, double& x0,
                      double& y0, double& z0);
