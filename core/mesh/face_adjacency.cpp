/*
 * Works out which faces meet at an edge and which lie close together in space, from the face and
 * edge tables in the pool. A neighbour search goes from a face to its first element, to that
 * element's edge under each side, and on to the faces of the elements around the edge. With node
 * splitting active, hooks and split tables map nodes before they are compared. The two functions
 * with a mode count in mode 1 and fill in mode 2, on an unchanged mesh; ip_face_ext has to be set
 * before the functions that read it.
 */
#include "core/mesh/face_adjacency.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_topology.h"
#include "core/mesh/element_types.h"
#include "core/mesh/face_tables.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"

namespace {

SplitNodeHooks split_hooks;

// Records hold six integers and f counts from 1, so record 3 starts at offset 12. A face's first
// four are its corner nodes, an edge's first two its end nodes.
inline const std::int32_t* face_rec(int f) { return pool_i + ip_face_1 + 6 * std::int64_t{f - 1}; }
inline const std::int32_t* edge_rec(int x) { return pool_i + ip_edge_1 + 6 * std::int64_t{x - 1}; }
// Pair positions count from 1 and the end is exclusive: end minus first is the number of elements
// that hold the face, and equal values mean none. Edges use the same scheme.
inline int face_pair_first(int f) { return pool_i[ip_face_2 + f - 1]; }
inline int face_pair_end(int f) { return pool_i[ip_face_2 + f]; }
inline int edge_pair_first(int x) { return pool_i[ip_edge_2 + x - 1]; }
inline int edge_pair_end(int x) { return pool_i[ip_edge_2 + x]; }
inline int face_pair_element(int s) { return pool_i[ip_face_3 + 2 * std::int64_t{s - 1}]; }
inline int face_pair_type(int s) { return pool_i[ip_face_3 + 2 * std::int64_t{s - 1} + 1]; }
inline int edge_pair_element(int s) { return pool_i[ip_edge_3 + 2 * std::int64_t{s - 1}]; }
inline int edge_pair_type(int s) { return pool_i[ip_edge_3 + 2 * std::int64_t{s - 1} + 1]; }

bool split_edge_lists_exist() {
  return node_splitting_active() && !named_array_empty(POOL_I, named_slot::ip_split_edge_ptr);
}

// Sides of a face with mapped corners: the number of sides (3 or 4) and
// their node pairs.
int face_sides(const int* c, int sides[4][2]) {
  // A fourth corner equal to the third makes the face a triangle: {1, 2, 3, 3} gives the sides
  // 1-2, 2-3 and 3-1.
  const bool quad = c[3] != 0 && c[3] != c[2];
  const int n = quad ? 4 : 3;
  for (int j = 0; j < n; ++j) {
    sides[j][0] = c[j];
    sides[j][1] = c[(j + 1) % n];
  }
  return n;
}

void mapped_corners(int f, int* c) {
  const std::int32_t* rec = face_rec(f);
  for (int i = 0; i < 4; ++i) c[i] = rec[i] != 0 ? split_node_base(rec[i]) : 0;
}

bool has_both(const int* c, int a, int b) {
  bool fa = false, fb = false;
  for (int i = 0; i < 4; ++i) {
    if (c[i] == 0) continue;
    fa = fa || c[i] == a;
    fb = fb || c[i] == b;
  }
  return fa && fb;
}

// Global edge of the element (among its local edges) whose mapped end nodes
// are {a, b}; 0 when none.
int element_edge_with_ends(int e, int type, int a, int b) {
  const int n = topo::edge_count(type);
  for (int k = 1; k <= n; ++k) {
    const int x = element_edge(k, e, type);
    if (x <= 0) continue;
    const std::int32_t* rec = edge_rec(x);
    const int p = split_node_base(rec[0]), q = split_node_base(rec[1]);
    if ((p == a && q == b) || (p == b && q == a)) return x;
  }
  return 0;
}

// Searches the elements of edge x for a face other than i whose mapped
// corners hold a and b and which `candidate` accepts. first_only stops at
// the first match; otherwise every match replaces `found`.
template <typename Candidate>
bool search_edge(int x, int i, int a, int b, bool first_only, Candidate&& candidate, int& found) {
  int faces[6];
  bool any = false;
  for (int s = edge_pair_first(x); s < edge_pair_end(x); ++s) {
    const int n = element_faces(edge_pair_element(s), edge_pair_type(s), faces);
    for (int k = 0; k < n; ++k) {
      const int h = faces[k];
      // The sign test has to come before candidate, which indexes its flags with h - 1.
      if (h <= 0 || h == i || !candidate(h)) continue;
      int c[4];
      mapped_corners(h, c);
      if (!has_both(c, a, b)) continue;
      // When nothing matches, found keeps its value, so face_neighbours can search several edges
      // in turn without losing an earlier hit.
      found = h;
      any = true;
      if (first_only) return true;
    }
  }
  return any;
}

// Neighbours of face i across its sides into slots[0..3].
template <typename Candidate>
void face_neighbours(int i, bool first_only, Candidate&& candidate, std::int32_t* slots) {
  // Cleared first, so the fourth slot of a triangle, a side without an edge and a face without
  // elements all read 0.
  for (int j = 0; j < 4; ++j) slots[j] = 0;
  if (face_pair_end(i) <= face_pair_first(i)) return;
  int c[4];
  mapped_corners(i, c);
  int sides[4][2];
  const int n = face_sides(c, sides);
  // The first element serves only to turn each side into a global edge number; the elements
  // searched come from that edge's own list.
  const int e = face_pair_element(face_pair_first(i)), type = face_pair_type(face_pair_first(i));
  const bool split = split_edge_lists_exist();
  for (int j = 0; j < n; ++j) {
    const int a = sides[j][0], b = sides[j][1];
    const int x = element_edge_with_ends(e, type, a, b);
    if (x == 0) continue;
    int found = 0;
    const bool hit = search_edge(x, i, a, b, first_only, candidate, found);
    // With first_only the edges listed for x in the split table are searched only when x itself
    // gave no match. Otherwise all of them are searched and the last match wins.
    if (split && (!first_only || !hit)) {
      for (int p = pool_i[ip_split_edge_ptr + x - 1]; p < pool_i[ip_split_edge_ptr + x]; ++p) {
        const int y = pool_i[ip_split_edge_neigh + p - 1];
        if (y <= 0) continue;
        if (search_edge(y, i, a, b, first_only, candidate, found) && first_only) break;
      }
    }
    slots[j] = found;
  }
}

}  // namespace

void set_split_node_hooks(const SplitNodeHooks& hooks) { split_hooks = hooks; }

int split_node_base_mapped(int node) {
  if (split_hooks.node_base != nullptr && node_splitting_active()) return split_hooks.node_base(node);
  return node;
}

const int* split_held_nodes() {
  if (!node_splitting_active() || split_hooks.held_nodes == nullptr) return nullptr;
  return split_hooks.held_nodes();
}

int split_corner_copy(int element, int type, int node) {
  if (!node_splitting_active() || split_hooks.corner_copy == nullptr) return node;
  return split_hooks.corner_copy(element, type, node);
}

void sync_split_copies() {
  if (node_splitting_active() && split_hooks.sync_copies != nullptr) split_hooks.sync_copies();
}

void release_split_group_of(int node) {
  if (node_splitting_active() && split_hooks.release_group != nullptr) split_hooks.release_group(node);
}

double split_tied_mass(int node, const double* mass, const double* added) {
  if (node_splitting_active() && split_hooks.tied_mass != nullptr) return split_hooks.tied_mass(node, mass, added);
  return mass[node - 1] + (added != nullptr ? added[node - 1] : 0.0);
}

int split_face_neighbor(int face) {
  if (!node_splitting_active()) return 0;
  if (split_hooks.face_neighbor != nullptr) return split_hooks.face_neighbor(face);
  if (named_array_empty(POOL_I, named_slot::ip_split_face_neigh)) return 0;
  return pool_i[ip_split_face_neigh + face - 1];
}

int split_node_position_mapped(int node) {
  // Node 0 stands for an absent corner and must not index the table. An entry of 0 means that the
  // node keeps its own number.
  if (!node_splitting_active() || node <= 0 || named_array_empty(POOL_I, named_slot::ip_split_n2m)) return node;
  const int m = pool_i[ip_split_n2m + node - 1];
  return m != 0 ? m : node;
}

namespace {

// The faces mode 1 found, kept for mode 2 (which follows it with only the
// allocation of ip_edge_face in between), so the search runs once.
struct EdgeFaceScratch {
  std::vector<std::int32_t> faces;
  // Real counts do not match -1, so mode 2 without a mode 1 before it runs the search itself.
  int edges = -1;
  int face_count = -1;
};
EdgeFaceScratch edge_face_scratch;

}  // namespace

namespace {

// The local faces of a linear hexahedron that hold both local nodes i and j
// (0-based), in local face order: two for the ends of an edge, one for a
// face diagonal, none for a body diagonal or i == j.
struct HexNodePairFaces {
  int count[8][8] = {};
  int face[8][8][2] = {};
};
// Local nodes 1 and 2 (i = 0, j = 1) share faces 2 and 4, counted from 0; nodes 1 and 3 share only
// face 4. Two faces at most per pair is what the last dimension of face holds.
constexpr HexNodePairFaces kHexNodePairFaces = [] {
  HexNodePairFaces t;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      if (i == j) continue;
      for (int k = 0; k < 6; ++k) {
        bool has_i = false, has_j = false;
        for (const int n : topo::kHexFaces[k]) {
          has_i = has_i || n == i + 1;
          has_j = has_j || n == j + 1;
        }
        if (has_i && has_j) t.face[i][j][t.count[i][j]++] = k;
      }
    }
  return t;
}();

// Whether every linear hexahedron has eight different nodes (index e - 1).
std::vector<std::uint8_t> distinct_hexahedra() {
  const int n = model_counts.element_type_counts[ELEMENT_HEXL - 1];
  std::vector<std::uint8_t> distinct(static_cast<std::size_t>(std::max(n, 0)), 1);
  for (int e = 1; e <= n; ++e) {
    const std::int32_t* nodes = element_node_list(e, ELEMENT_HEXL);
    // A repeated node has two local numbers, of which hex_positions keeps only the last, so faces
    // could be missed. Such elements have to take the full search.
    for (int m = 0; m < 8; ++m)
      for (int k = m + 1; k < 8; ++k)
        if (nodes[m] == nodes[k]) distinct[static_cast<std::size_t>(e - 1)] = 0;
  }
  return distinct;
}

// Local node numbers (0-based) of nodes a and b in a linear hexahedron;
// false when it lacks either.
bool hex_positions(const std::int32_t* nodes, int a, int b, int& i, int& j) {
  i = j = -1;
  for (int m = 0; m < 8; ++m) {
    if (nodes[m] == a) i = m;
    if (nodes[m] == b) j = m;
  }
  return i >= 0 && j >= 0;
}

}  // namespace

std::int64_t build_edge_faces(int mode) {
  const int edges = model_counts.edge_count;
  EdgeFaceScratch& scratch = edge_face_scratch;
  // On this path ip_edge_fptr stays as mode 1 wrote it. Only the two counts are compared, so the
  // connectivity must not change between the modes.
  if (mode == 2 && scratch.edges == edges && scratch.face_count == model_counts.face_count) {
    std::copy(scratch.faces.begin(), scratch.faces.end(), pool_i + ip_edge_face);
    const auto total = static_cast<std::int64_t>(scratch.faces.size());
    scratch = EdgeFaceScratch{};
    return total;
  }
  scratch = EdgeFaceScratch{};
  // Stamped with the edge number, so it needs no clearing between edges: visited[f] == x means
  // that face f was already handled for edge x. A face shared by two elements is thus listed once.
  std::vector<std::int32_t> visited(static_cast<std::size_t>(model_counts.face_count) + 1, 0);
  std::int64_t total = 0;
  const bool split = node_splitting_active();
  const std::vector<std::uint8_t> distinct = split ? std::vector<std::uint8_t>{} : distinct_hexahedra();
  int faces[6];
  for (int x = 1; x <= edges; ++x) {
    // Pointers count from 1 and one more closes the list: two edges with 2 and 3 faces give 1, 3,
    // 6.
    pool_i[ip_edge_fptr + x - 1] = static_cast<std::int32_t>(total + 1);
    const std::int32_t* rec = edge_rec(x);
    const int a = split_node_position(rec[0]), b = split_node_position(rec[1]);
    const auto take = [&](int f) {
      ++total;
      if (mode == 2) {
        pool_i[ip_edge_face + total - 1] = f;
      } else {
        scratch.faces.push_back(f);
      }
    };
    for (int s = edge_pair_first(x); s < edge_pair_end(x); ++s) {
      const int e = edge_pair_element(s), type = edge_pair_type(s);
      const int n = element_faces(e, type, faces);
      // A linear hexahedron of eight different nodes (nodes not split): the
      // faces that hold both ends follow from their local numbers, without
      // reading the face records. The faces it leaves out hold at most one
      // end, so the list is the one the search below gives.
      int i = -1, j = -1;
      if (!split && type == ELEMENT_HEXL && n == 6 && e >= 1 && static_cast<std::size_t>(e) <= distinct.size() &&
          distinct[static_cast<std::size_t>(e - 1)] != 0 &&
          hex_positions(element_node_list(e, type), a, b, i, j)) {
        for (int q = 0; q < kHexNodePairFaces.count[i][j]; ++q) {
          const int f = faces[kHexNodePairFaces.face[i][j][q]];
          if (f <= 0 || visited[f] == x) continue;
          visited[f] = x;
          take(f);
        }
        continue;
      }
      for (int k = 0; k < n; ++k) {
        const int f = faces[k];
        if (f <= 0 || visited[f] == x) continue;
        visited[f] = x;
        const std::int32_t* c = face_rec(f);
        int hits = 0;
        for (int m = 0; m < 4; ++m) {
          if (c[m] == 0) continue;
          const int node = split_node_position(c[m]);
          if (node == a || node == b) ++hits;
        }
        if (hits == 2) take(f);
      }
    }
  }
  pool_i[ip_edge_fptr + edges] = static_cast<std::int32_t>(total + 1);
  if (mode == 1) {
    scratch.edges = edges;
    scratch.face_count = model_counts.face_count;
  } else {
    scratch = EdgeFaceScratch{};
  }
  return total;
}

void flag_external_faces_and_neighbours(std::int32_t* flags) {
  const int faces = model_counts.face_count;
  // All flags are set before any neighbour is sought, since the search also asks about faces with
  // higher numbers. A face is flagged when it has exactly one element and no split neighbour; one
  // without elements gets 0.
  for (int f = 1; f <= faces; ++f)
    flags[f - 1] = (face_pair_end(f) - face_pair_first(f) == 1 && split_face_neighbor(f) == 0) ? 1 : 0;
  auto flagged = [flags](int h) { return flags[h - 1] != 0; };
  for (int f = 1; f <= faces; ++f) {
    std::int32_t* slots = pool_i + ip_face_6 + 4 * std::int64_t{f - 1};
    if (flags[f - 1] == 0) {
      for (int j = 0; j < 4; ++j) slots[j] = 0;
      continue;
    }
    face_neighbours(f, true, flagged, slots);
  }
}

void build_external_face_neighbours() {
  const int faces = model_counts.face_count;
  auto flagged = [](int h) { return pool_i[ip_face_ext + h - 1] != 0; };
  for (int f = 1; f <= faces; ++f) {
    std::int32_t* slots = pool_i + ip_face_neigh + 4 * std::int64_t{f - 1};
    if (!flagged(f)) {
      for (int j = 0; j < 4; ++j) slots[j] = 0;
      continue;
    }
    // Here the last flagged match fills the slot, while flag_external_faces_and_neighbours takes
    // the first, so the two tables can differ where several external faces meet at an edge.
    face_neighbours(f, false, flagged, slots);
  }
}

// Both modes compute the grid anew, so coordinates and flags must be the same in both. Mode 1 adds
// to ip_face_ext_ptr, whose buckets + 1 entries therefore have to start at zero. The result is the
// number of entries in ip_face_ext_buk.
std::int64_t bucket_external_faces(int mode) {
  const int nodes = model_counts.node_count;
  const int faces = model_counts.face_count;
  const double big = static_cast<double>(1e20f);
  double lo[3] = {big, big, big}, hi[3] = {-big, -big, -big};
  for (int n = 1; n <= nodes; ++n)
    for (int d = 0; d < 3; ++d) {
      const double x = pool_r[ip_node_coord + 3 * std::int64_t{n - 1} + d];
      lo[d] = std::min(lo[d], x);
      hi[d] = std::max(hi[d], x);
    }
  if (nodes == 0)
    for (int d = 0; d < 3; ++d) lo[d] = hi[d] = 0.0;
  const double largest = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  // Gives a flat model some thickness: a 10 x 10 x 0 plate gets 2e-5 in z, so its volume is
  // positive and the grid can be sized.
  const double margin = 1e-6 * largest;
  for (int d = 0; d < 3; ++d) {
    lo[d] -= margin;
    hi[d] += margin;
    pool_r[ip_face_ext_bound + d] = lo[d];
    pool_r[ip_face_ext_bound + 3 + d] = hi[d];
  }
  std::int64_t flagged = 0;
  for (int f = 1; f <= faces; ++f)
    if (pool_i[ip_face_ext + f - 1] == 1) ++flagged;
  const double m = static_cast<double>(static_cast<float>(flagged));
  const double extent[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  const double volume = extent[0] * extent[1] * extent[2];
  std::int64_t n[3] = {1, 1, 1};
  if (volume > 0.0) {
    // Buckets per unit length for about one bucket per face: 64 faces in a 4 x 2 x 1 box give c =
    // 2 and a grid of 8 x 4 x 2.
    const double c = std::cbrt(m / volume);
    for (int d = 0; d < 3; ++d) {
      // Clamped before rounding: the grid never has more buckets than faces.
      const double v = std::min(extent[d] * c, m + 1.0);
      n[d] = std::lround(v);
      if (n[d] < 2) n[d] = 1;
    }
    // The largest directions shrink together until the product fits: a 10 x 10 x 0 plate with 100
    // faces starts at 101 x 101 x 1 and ends at 10 x 10 x 1.
    while (n[0] * n[1] * n[2] > flagged) {
      const std::int64_t top = std::max({n[0], n[1], n[2]});
      for (int d = 0; d < 3; ++d)
        if (n[d] == top) --n[d];
    }
    // With no flagged face the loop above ends at 0 in every direction; at least 1 is needed for
    // the divisions below.
    for (int d = 0; d < 3; ++d) n[d] = std::max<std::int64_t>(n[d], 1);
  }
  for (int d = 0; d < 3; ++d) pool_i[ip_face_ext_nbuk + d] = static_cast<std::int32_t>(n[d]);
  const double size[3] = {extent[0] / n[0], extent[1] / n[1], extent[2] / n[2]};
  const std::int64_t buckets = n[0] * n[1] * n[2];

  auto range = [&](double a, double b, int d, std::int64_t& first, std::int64_t& last) {
    const double s = size[d] > 0.0 ? size[d] : 1.0;
    // Truncation after adding 1 gives a bucket number from 1: a point 6 from lo with size 2.5
    // gives 3.4, so bucket 3. The clamp keeps values at the bounds inside the grid.
    first = static_cast<std::int64_t>((a - lo[d]) / s + 1.0);
    last = static_cast<std::int64_t>((b - lo[d]) / s + 1.0);
    first = std::clamp<std::int64_t>(first, 1, n[d]);
    last = std::clamp<std::int64_t>(last, 1, n[d]);
  };
  std::int64_t total = 0;
  for (int f = 1; f <= faces; ++f) {
    if (pool_i[ip_face_ext + f - 1] == 0) continue;
    const std::int32_t* c = face_rec(f);
    double fl[3] = {big, big, big}, fh[3] = {-big, -big, -big};
    for (int i = 0; i < 4; ++i) {
      if (c[i] == 0) continue;
      for (int d = 0; d < 3; ++d) {
        const double x = pool_r[ip_node_coord + 3 * std::int64_t{c[i] - 1} + d];
        fl[d] = std::min(fl[d], x);
        fh[d] = std::max(fh[d], x);
      }
    }
    std::int64_t r[3][2];
    // A face enters every bucket its bounding box meets, so total can exceed the number of faces.
    for (int d = 0; d < 3; ++d) range(fl[d], fh[d], d, r[d][0], r[d][1]);
    for (std::int64_t iz = r[2][0]; iz <= r[2][1]; ++iz)
      for (std::int64_t iy = r[1][0]; iy <= r[1][1]; ++iy)
        for (std::int64_t ix = r[0][0]; ix <= r[0][1]; ++ix) {
          const std::int64_t b = ix + n[0] * (iy - 1) + n[0] * n[1] * (iz - 1);
          std::int32_t& ptr = pool_i[ip_face_ext_ptr + b - 1];
          if (mode == 1) {
            ++ptr;
          } else {
            // Mode 1 left ptr at the bucket's last position, so the bucket is filled from the back
            // and its faces stand in descending order.
            pool_i[ip_face_ext_buk + ptr - 1] = f;
            --ptr;
          }
          ++total;
        }
  }
  if (mode == 1) {
    // Turns counts into last positions: 2, 0, 3 and the closing 0 become 2, 2, 5, 5.
    for (std::int64_t b = 2; b <= buckets + 1; ++b) pool_i[ip_face_ext_ptr + b - 1] += pool_i[ip_face_ext_ptr + b - 2];
  } else {
    // Filling left each pointer one before its bucket's first entry: 0, 2, 2, 5 become 1, 3, 3, 6,
    // so bucket b runs from its pointer to the next one minus 1, and bucket 2 is empty.
    for (std::int64_t b = 1; b <= buckets + 1; ++b) pool_i[ip_face_ext_ptr + b - 1] += 1;
  }
  return total;
}
