// Structured node blocks of the cylinder and sphere components: filling,
// projecting a face onto a surface with relaxation, joining coincident nodes
// of two blocks, collapsing cells into prisms and the final node numbers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/mesh_tools/components.h"

void NodeBlock::resize(int cells_i, int cells_j, int cells_k) {
  ni = cells_i;
  nj = cells_j;
  nk = cells_k;
  x.assign(3 * size(), 0.0);
  number.assign(size(), 0);
}

void NodeBlock::fill_box(double xa, double dx, double ya, double dy, double za, double dz) {
  for (int k = 0; k <= nk; ++k)
    for (int j = 0; j <= nj; ++j)
      for (int i = 0; i <= ni; ++i) {
        double* p = at(i, j, k);
        p[0] = xa + i * dx / ni;
        p[1] = ya + j * dy / nj;
        p[2] = za + k * dz / nk;
      }
}

void NodeBlock::extrude(int layers) {
  const std::vector<double> section(x.begin(), x.begin() + 3 * std::int64_t{ni + 1} * (nj + 1));
  resize(ni, nj, layers);
  for (int k = 0; k <= nk; ++k)
    for (int j = 0; j <= nj; ++j)
      for (int i = 0; i <= ni; ++i) {
        double* p = at(i, j, k);
        const double* q = &section[3 * index(i, j, 0)];
        p[0] = q[0];
        p[1] = q[1];
        p[2] = 0.0 + k * 1.0 / nk;
      }
}

namespace {

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Moves one node of layer k (of nk) onto the surface.
void onto_surface(double* p, int k, int nk, int ray_mode, const double* q, int kind, const double* s) {
  if (kind == SURFACE_SPHERE) {
    const double r[3] = {p[0] - s[0], p[1] - s[1], p[2] - s[2]};
    const double len = std::sqrt(dot3(r, r));
    if (!(len > 0.0)) return;
    for (int d = 0; d < 3; ++d) p[d] = s[d] + s[3] * r[d] / len;
  } else if (kind == SURFACE_CYLINDER) {
    double u[3] = {s[3] - s[0], s[4] - s[1], s[5] - s[2]};
    const double ul = std::sqrt(dot3(u, u));
    if (!(ul > 0.0)) return;
    for (double& c : u) c /= ul;
    const double radius = s[6];
    const double pa[3] = {p[0] - s[0], p[1] - s[1], p[2] - s[2]};
    const double along = dot3(pa, u);
    const double r[3] = {pa[0] - along * u[0], pa[1] - along * u[1], pa[2] - along * u[2]};
    const double rl = std::sqrt(dot3(r, r));
    if (ray_mode == 0) {
      if (!(rl > 0.0)) return;
      for (int d = 0; d < 3; ++d) p[d] = s[d] + along * u[d] + radius * r[d] / rl;
      return;
    }
    const double pq[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    const double pqa = dot3(pq, u);
    double dir[3] = {pq[0] - pqa * u[0], pq[1] - pqa * u[1], pq[2] - pqa * u[2]};
    const double dl = std::sqrt(dot3(dir, dir));
    if (!(dl > 0.0)) return;  // on the axis through the reference point: no ray
    for (double& c : dir) c /= dl;
    const double h = dot3(dir, r);
    const double w = std::sqrt(std::max(0.0, radius * radius + h * h - rl * rl));
    const double t = h >= 0.0 ? w - h : -(h + w);
    for (int d = 0; d < 3; ++d) p[d] += t * dir[d];
  } else if (kind == SURFACE_ARC_MAP) {
    const double phi = nk > 0 ? k * s[0] / nk - s[0] : -s[0];
    const double x = p[0];
    p[0] = x * std::cos(phi);
    p[2] = x * std::sin(phi);
  }
}

}  // namespace

void project_block_face(NodeBlock& block, int face, int ray_mode, const double reference_point[3], int surface_kind,
                        const double* surface, int relaxations) {
  const std::vector<double> start = block.x;
  int lo[3] = {0, 0, 0};
  int hi[3] = {block.ni, block.nj, block.nk};
  const bool on_face = face >= 1 && face <= 6;
  if (on_face) {
    const int axis = (face - 1) / 2;
    lo[axis] = hi[axis] = face % 2 == 1 ? 0 : hi[axis];
  }
  const int n[3] = {block.ni, block.nj, block.nk};
  const int repetitions = surface_kind == SURFACE_ARC_MAP ? 1 : std::max(1, relaxations);
  for (int rep = 1; rep <= repetitions; ++rep) {
    for (int k = lo[2]; k <= hi[2]; ++k)
      for (int j = lo[1]; j <= hi[1]; ++j)
        for (int i = lo[0]; i <= hi[0]; ++i)
          onto_surface(block.at(i, j, k), k, block.nk, ray_mode, reference_point, surface_kind, surface);
    if (rep == repetitions) break;
    double largest_shift = 0.0;
    for (int sweep = 1; sweep <= 10; ++sweep) {
      const bool down = sweep % 2 == 1;
      for (int a = 0; a <= hi[0] - lo[0]; ++a) {
        const int i = down ? hi[0] - a : lo[0] + a;
        for (int b = 0; b <= hi[1] - lo[1]; ++b) {
          const int j = down ? hi[1] - b : lo[1] + b;
          for (int c = 0; c <= hi[2] - lo[2]; ++c) {
            const int k = down ? hi[2] - c : lo[2] + c;
            const int idx[3] = {i, j, k};
            double* p = block.at(i, j, k);
            const double p0[3] = {p[0], p[1], p[2]};
            double shift[3] = {0.0, 0.0, 0.0};
            for (int d = 0; d < 3; ++d) {
              if (idx[d] <= lo[d] || idx[d] >= hi[d]) continue;
              int before[3] = {i, j, k}, after[3] = {i, j, k};
              --before[d];
              ++after[d];
              const double* pm = block.at(before[0], before[1], before[2]);
              const double* pp = block.at(after[0], after[1], after[2]);
              const double chord[3] = {pp[0] - pm[0], pp[1] - pm[1], pp[2] - pm[2]};
              const double c2 = dot3(chord, chord);
              if (!(c2 > 0.0)) continue;
              const double rel[3] = {p0[0] - pm[0], p0[1] - pm[1], p0[2] - pm[2]};
              const double t = dot3(rel, chord) / c2;
              for (int e = 0; e < 3; ++e) shift[e] += 0.3 * (0.5 - t) * chord[e];
            }
            for (int e = 0; e < 3; ++e) {
              p[e] = p0[e] + shift[e];
              largest_shift = std::max(largest_shift, std::fabs(shift[e]));
            }
          }
        }
      }
    }
    // Once the relaxation no longer moves the nodes, only the last
    // projection is left to do.
    if (largest_shift < 1.0e-15) rep = repetitions - 1;
  }
  if (!on_face) return;
  // Carry the face's movement into the block, linearly to the opposite face.
  const int axis = (face - 1) / 2;
  const bool upper = face % 2 == 0;
  for (int k = 0; k <= block.nk; ++k)
    for (int j = 0; j <= block.nj; ++j)
      for (int i = 0; i <= block.ni; ++i) {
        const int idx[3] = {i, j, k};
        const double f = n[axis] > 0 ? double(idx[axis]) / n[axis] : 0.0;
        const double w = upper ? f : 1.0 - f;
        if (!(w < 0.999)) continue;
        int src[3] = {i, j, k};
        src[axis] = lo[axis];
        const std::int64_t s = block.index(src[0], src[1], src[2]);
        double* p = block.at(i, j, k);
        for (int e = 0; e < 3; ++e) p[e] += w * (block.x[3 * s + e] - start[3 * s + e]);
      }
}

namespace {

bool on_boundary(const NodeBlock& b, int i, int j, int k) {
  return i == 0 || j == 0 || k == 0 || i == b.ni || j == b.nj || k == b.nk;
}

// Boundary nodes of a block in the order k, j, i (fastest).
std::vector<std::int64_t> boundary_nodes(const NodeBlock& b) {
  std::vector<std::int64_t> out;
  for (int k = 0; k <= b.nk; ++k)
    for (int j = 0; j <= b.nj; ++j)
      for (int i = 0; i <= b.ni; ++i)
        if (on_boundary(b, i, j, k)) out.push_back(b.index(i, j, k));
  return out;
}

constexpr std::int64_t kCellRange = 1 << 20;

std::int64_t cell_of(double x, double size) {
  // Far-away (or not finite) positions share the outermost cells.
  const double lowest = double(-kCellRange / 2 + 2), highest = double(kCellRange / 2 - 2);
  double c = std::floor(x / size);
  if (!(c >= lowest)) c = lowest;
  if (!(c <= highest)) c = highest;
  return static_cast<std::int64_t>(c);
}
std::int64_t cell_key(std::int64_t cx, std::int64_t cy, std::int64_t cz) {
  const std::int64_t h = kCellRange / 2;
  return ((cx + h) * kCellRange + (cy + h)) * kCellRange + (cz + h);
}

}  // namespace

// The boundary nodes of b are sorted into cells of the tolerance's size, so
// each node of a looks at the nodes of its own and the neighbouring cells
// only; the marks are set in the order of the nodes of a, so a node of b near
// several nodes of a keeps the mark of the last one, as a full scan would.
void merge_block_nodes(const NodeBlock& a, NodeBlock& b, float tolerance) {
  const bool self = tolerance < 0.0f;
  const double tol = std::fabs(double(tolerance));
  if (!(tol > 0.0)) return;
  const std::vector<std::int64_t> nodes_b = boundary_nodes(b);
  std::vector<std::pair<std::int64_t, std::int64_t>> cells;  // key, node
  cells.reserve(nodes_b.size());
  for (const std::int64_t n : nodes_b) {
    const double* p = &b.x[3 * n];
    cells.emplace_back(cell_key(cell_of(p[0], tol), cell_of(p[1], tol), cell_of(p[2], tol)), n);
  }
  std::sort(cells.begin(), cells.end());
  // Nodes of a outside the box around b's boundary (widened by the
  // tolerance) have no partner: most pairs of blocks do not touch.
  double lo[3] = {0.0, 0.0, 0.0}, hi[3] = {0.0, 0.0, 0.0};
  for (std::size_t m = 0; m < nodes_b.size(); ++m)
    for (int d = 0; d < 3; ++d) {
      const double v = b.x[3 * nodes_b[m] + d];
      lo[d] = m == 0 ? v : std::min(lo[d], v);
      hi[d] = m == 0 ? v : std::max(hi[d], v);
    }
  const NodeBlock& source = self ? b : a;
  for (const std::int64_t na : boundary_nodes(a)) {
    if (source.number[na] < 0) continue;
    const double* pa = &source.x[3 * na];
    if (pa[0] < lo[0] - tol || pa[0] > hi[0] + tol || pa[1] < lo[1] - tol || pa[1] > hi[1] + tol ||
        pa[2] < lo[2] - tol || pa[2] > hi[2] + tol)
      continue;
    const std::int64_t c[3] = {cell_of(pa[0], tol), cell_of(pa[1], tol), cell_of(pa[2], tol)};
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const std::int64_t key = cell_key(c[0] + dx, c[1] + dy, c[2] + dz);
          auto it = std::lower_bound(cells.begin(), cells.end(), std::make_pair(key, std::int64_t{-1}));
          for (; it != cells.end() && it->first == key; ++it) {
            const std::int64_t nb = it->second;
            if (self && nb == na) continue;
            const double* pb = &b.x[3 * nb];
            const double d[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
            if (std::sqrt(dot3(d, d)) < tol) b.number[nb] = -source.number[na];
          }
        }
  }
}

void degenerate_hex_to_prism(std::int32_t nodes[8], int& is_prism) {
  is_prism = 0;
  for (int p = 0; p < 8 && is_prism == 0; ++p)
    for (int q = p + 1; q < 8; ++q)
      if (nodes[p] == nodes[q]) {
        is_prism = 1;
        break;
      }
  if (is_prism == 0) return;
  static constexpr int kFaces[6][4] = {{1, 5, 8, 4}, {2, 3, 7, 6}, {1, 2, 6, 5},
                                       {4, 8, 7, 3}, {1, 4, 3, 2}, {5, 6, 7, 8}};
  for (int f = 0; f < 6; ++f) {
    const int* face = kFaces[f];
    const int* opposite = kFaces[f ^ 1];
    const std::int32_t a = nodes[face[0] - 1], b = nodes[face[1] - 1], c = nodes[face[2] - 1], d = nodes[face[3] - 1];
    const std::int32_t o1 = nodes[opposite[0] - 1], o2 = nodes[opposite[1] - 1], o3 = nodes[opposite[2] - 1],
                       o4 = nodes[opposite[3] - 1];
    if (a == b && c == d) {
      const std::int32_t out[8] = {o1, o4, o3, o2, a, a, c, c};
      std::copy(out, out + 8, nodes);
      return;
    }
    if (a == d && b == c) {
      const std::int32_t out[8] = {o4, o3, o2, o1, b, b, a, a};
      std::copy(out, out + 8, nodes);
      return;
    }
  }
}

void block_cell_ids(const NodeBlock& block, const std::int32_t* block_ids, int i, int j, int k,
                    std::int32_t out[8]) {
  static constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                        {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (int c = 0; c < 8; ++c) out[c] = block_ids[block.index(i + kCorner[c][0], j + kCorner[c][1], k + kCorner[c][2])];
}

void number_blocks_in_order(const std::vector<NodeBlock*>& blocks) {
  std::int32_t p = 0;
  for (NodeBlock* b : blocks)
    for (std::int32_t& n : b->number) n = ++p;
}

std::int32_t number_block_nodes(const std::vector<NodeBlock*>& blocks, std::int32_t base,
                                std::vector<std::int32_t>& ids) {
  // Provisional number p is the p-th node of the walk. A copy may name a
  // node of a later block (a pair merge keeps the node of the first-named
  // block), or a node that became a copy itself: each copy is followed to the
  // node of its own at the end of its chain. A chain that does not end there
  // (never made by the generators) leaves the node one of its own.
  std::vector<std::int32_t*> numbers;
  for (NodeBlock* b : blocks)
    for (std::int32_t& n : b->number) numbers.push_back(&n);
  const std::int64_t total = std::int64_t(numbers.size());
  std::vector<std::int64_t> root(numbers.size());
  for (std::int64_t p = 0; p < total; ++p) {
    std::int64_t q = p;
    for (std::int64_t step = 0; step <= total && *numbers[q] < 0; ++step) {
      const std::int64_t next = std::int64_t{-*numbers[q]} - 1;
      if (next < 0 || next >= total) break;
      q = next;
    }
    root[p] = *numbers[q] > 0 ? q : p;
  }
  for (std::int64_t p = 0; p < total; ++p)
    if (root[p] == p) *numbers[p] = static_cast<std::int32_t>(p + 1);
  ids.assign(numbers.size(), 0);
  std::int32_t own = 0;
  for (std::int64_t p = 0; p < total; ++p)
    if (root[p] == p) ids[p] = base + ++own;
  for (std::int64_t p = 0; p < total; ++p) ids[p] = ids[root[p]];
  return own;
}
