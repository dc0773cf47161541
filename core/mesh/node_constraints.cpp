/*
 * Builds the tables that tie dependent nodes to others: for each node a stencil of weighted nodes,
 * a list of masters where element orders meet, and a dependency level. count_node_constraints must
 * run first, since it turns per-node counts into start positions; setup_node_constraints then
 * fills the entries, sweeps until the levels settle and groups the nodes by level.
 * update_geofree_flags reads the finished level lists and masters to find the cubic interior nodes
 * that nothing else constrains. All of them work on the same pool arrays, where node numbers and
 * positions count from 1 and 0 marks an empty entry.
 */
#include "core/mesh/node_constraints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"

namespace {

constexpr int kMergeRecord = 40;     // integers per tied-node work record
constexpr int kMergeTypeWord = 6;    // merge type within the record
constexpr int kReleasedMergeType = 2;
// Only the first 16 masters of the node released last are remembered.
constexpr int kLastReleasedMax = 16;
// A run that settles needs about as many sweeps as its deepest chain (at most
// 300 levels) plus a few after each release; the bound only stops a run whose
// levels never settle.
constexpr int kMaxLevelSweeps = 4 * kLevelTableSize;
// Masters whose weight is no larger than this in magnitude do not affect the level of their node.
constexpr double kMasterWeightFloor = 1.0e-5;

// While this is null, the orders stored in the edge record are used unwidened, even when nodes
// have been split.
SplitEdgeFaceRange split_edge_face_range_hook = nullptr;

// Role of a local node of a higher-order element: stencil size per local
// node range (first, last, size).
struct RoleRange {
  // Local nodes count from 1 and both ends are included. The size counts the node itself: a
  // quadratic edge node has 3 entries, itself and the two edge ends.
  int first, last, size;
};

// Only the first count ranges are filled and read; the remaining ones are zero.
struct TypeRoles {
  int type;
  int count;
  RoleRange ranges[4];
};

// In the order in which the sizes are set (a later type overwrites a node
// shared with an earlier one).
constexpr TypeRoles kRoles[6] = {
    {ELEMENT_TETQ, 1, {{5, 10, 3}}},
    {ELEMENT_HEXQ, 3, {{9, 20, 3}, {21, 26, 9}, {27, 27, 27}}},
    {ELEMENT_PRIQ, 2, {{7, 15, 3}, {16, 18, 9}}},
    {ELEMENT_TETC, 2, {{5, 16, 4}, {17, 20, 10}}},
    {ELEMENT_HEXC, 3, {{9, 32, 4}, {33, 56, 16}, {57, 64, 64}}},
    {ELEMENT_PRIC, 4, {{7, 24, 4}, {25, 36, 16}, {37, 38, 10}, {39, 40, 40}}},
};

// Views of the tables as 1-based arrays (the pools do not move while these
// routines run: nothing here allocates).
struct Tables {
  // The stencil arrays are icon1 (starts), icon2 (nodes) and rcon2 (weights); the master arrays
  // are jcon1 (starts and levels), jcon2 (nodes) and scon2 (three values per entry).
  int n;
  int* icon1;
  int* icon2;
  double* rcon2;
  int* jcon1;
  int* jcon2;
  double* scon2;

  // Stencil sizes 1, 1, 3 give starts 1, 2, 3 and a closing 6, so node 3 owns positions 3 to 5.
  // The closing value makes icon1 n + 1 long.
  int& stencil_start(int i) const { return icon1[i - 1]; }
  int stencil_end(int i) const { return icon1[i]; }  // one past the last
  // Start and level alternate in jcon1, so the next node's start, two words on, ends this node's
  // range. For the last node that is the closing word at index 2n.
  int& master_start(int i) const { return jcon1[2 * (i - 1)]; }
  int master_end(int i) const { return jcon1[2 * i]; }
  int& level(int i) const { return jcon1[2 * (i - 1) + 1]; }
  int master_slots(int i) const { return master_end(i) - master_start(i); }
};

Tables tables() {
  return {model_counts.node_count, pool_i + ip_icon1, pool_i + ip_icon2, pool_r + ip_rcon2,
          pool_i + ip_jcon1,       pool_i + ip_jcon2, pool_r + ip_scon2};
}

// Words count from 1: 1 and 2 are the edge ends, 3 and 4 the interior nodes (0 when absent), 5 and
// 6 the highest and lowest order.
inline int edge_word(int edge, int w) { return pool_i[element_position(ip_edge_1, edge, 6, w - 1)]; }
// Words 1 to 4 are the corners, with 0 in word 4 for a triangle; 5 and 6 are the highest and
// lowest face kind.
inline int face_word(int face, int w) { return pool_i[element_position(ip_face_1, face, kFaceRecord, w - 1)]; }
// Further node k (from 0) of the face: ip_face_5 at ip_face_4(face) + k.
inline int face_further(int face, int k) { return pool_i[ip_face_5 + pool_i[ip_face_4 + face - 1] - 1 + k]; }

bool splitting_active() { return model_counts.split_group_count > 0; }

// Highest and lowest order of an edge, widened over split copies.
void edge_orders(int edge, int& hi, int& lo) {
  hi = edge_word(edge, 5);
  lo = edge_word(edge, 6);
  if (splitting_active() && hi != 1 && split_edge_face_range_hook != nullptr)
    split_edge_face_range_hook(edge_word(edge, 1), edge_word(edge, 2), lo, hi);
}

// Highest and lowest face type, the lowest taken over a split neighbour face.
void face_orders(int face, int& hi, int& lo) {
  hi = face_word(face, 5);
  lo = face_word(face, 6);
  // Kinds up to 3 have no interior nodes to constrain, so their neighbour does not matter.
  if (splitting_active() && hi > 3) {
    const int neighbour = pool_i[ip_split_face_neigh + face - 1];
    if (neighbour != 0) lo = std::min(lo, face_word(neighbour, 5));
  }
}

// Interior nodes of a face kind (the centre, or m1-m4); returns their count.
int face_interior_nodes(int face, int kind, int* nodes) {
  // The further nodes list the edge nodes first: 4 for kind 4, 6 for kind 5 and 8 for kind 6, and
  // the interior nodes follow at that index. The caller's array needs room for four.
  switch (kind) {
    case 4: nodes[0] = face_further(face, 4); return 1;
    case 5: nodes[0] = face_further(face, 6); return 1;
    case 6:
      for (int i = 0; i < 4; ++i) nodes[i] = face_further(face, 8 + i);
      return 4;
    default: return 0;
  }
}

// ---------------------------------------------------------------- writing

[[noreturn]] void slot_overflow(int node) {
  input_error_value(kCodeMerge, 0, 0, 0, kMessageNotEnoughMemory, 1, node_i2u(node));
  end_run_after_input_error();  // not reached: severity 1 ends the run
}

// Writes a stencil at the node's start; more entries than counted is an error.
void write_stencil(const Tables& t, int node, const int* nodes, const double* weights, int count) {
  const int k = t.stencil_start(node);
  // Fewer entries than counted are allowed; the rest keep the zeros set beforehand, and the level
  // passes skip them.
  if (count > t.stencil_end(node) - k) slot_overflow(node);
  for (int i = 0; i < count; ++i) {
    t.icon2[k - 1 + i] = nodes[i];
    t.rcon2[k - 1 + i] = weights[i];
  }
}

// A weight of 1 on itself means the node depends on no other. It fits any node, since each has at
// least one stencil entry.
void write_self(const Tables& t, int node) {
  const int self[1] = {node};
  const double one[1] = {1.0};
  write_stencil(t, node, self, one, 1);
}

// Writes master entries (w, w, mass share) at the node's master start.
void write_masters(const Tables& t, int node, const int* masters, const double* w, const double* mass, int count) {
  const int k = t.master_start(node);
  if (count > t.master_slots(node)) slot_overflow(node);
  for (int i = 0; i < count; ++i) {
    t.jcon2[k - 1 + i] = masters[i];
    // Each master has three values in scon2: the weight twice, then the share of mass it receives.
    double* s = t.scon2 + 3 * static_cast<std::int64_t>(k - 1 + i);
    s[0] = w[i];
    s[1] = w[i];
    s[2] = mass[i];
  }
}

// One-dimensional cubic blend functions F1-F4 at u.
void cubic_blend(double u, double* f) {
  // The four values sum to 1 for any u. At u = -0.33333 they are about 0.44444, 0.2963, 0.14815
  // and 0.11111, in order of position from -1 to 1.
  f[0] = (1.0 - u) * (1.0 - u) / 4.0;
  f[1] = (1.0 - u) * (1.0 - u * u) / 4.0;
  f[2] = (1.0 + u) * (1.0 - u * u) / 4.0;
  f[3] = (1.0 + u) * (1.0 + u) / 4.0;
}

constexpr double kThird = 0.33333;  // interior node positions of the cubic families

void edge_stage(const Tables& t) {
  for (int edge = 1; edge <= model_counts.edge_count; ++edge) {
    const int e1 = edge_word(edge, 1), e2 = edge_word(edge, 2);
    const int i1 = edge_word(edge, 3), i2 = edge_word(edge, 4);
    const int order = edge_word(edge, 5);
    int hi = 0, lo = 0;
    edge_orders(edge, hi, lo);
    if (e1 > 0) write_self(t, e1);
    if (e2 > 0) write_self(t, e2);
    // Exactly two slots means the edge's count still stands. A node that a face claimed has 3 or 4
    // slots, and its masters are left to the face stage.
    if (hi != lo && i1 > 0 && t.master_slots(i1) == 2) {
      const int ends[2] = {e1, e2};
      if (order == 2) {
        const double w[2] = {0.5, 0.5};
        write_masters(t, i1, ends, w, w, 2);
      } else {
        // The mass shares are the squared weights scaled to sum to 1: 4/9 and 1/9 become 0.8 and
        // 0.2.
        const double near[2] = {2.0 / 3.0, 1.0 / 3.0}, near_mass[2] = {0.8, 0.2};
        const double far[2] = {1.0 / 3.0, 2.0 / 3.0}, far_mass[2] = {0.2, 0.8};
        write_masters(t, i1, ends, near, near_mass, 2);
        if (i2 > 0) write_masters(t, i2, ends, far, far_mass, 2);
      }
    }
    // The stencil depends on the edge's own order and is written whether or not the edge is a
    // transition.
    if (order == 2 && i1 > 0) {
      const int nodes[3] = {i1, e1, e2};
      const double w[3] = {0.25, 0.375, 0.375};
      write_stencil(t, i1, nodes, w, 3);
    } else if (order == 3 && i1 > 0 && i2 > 0) {
      // These are the cubic blend values at the node's own position, listed as the node itself,
      // the two ends and the other interior node. The second node mirrors the first by swapping
      // the end weights.
      const int n1[4] = {i1, e1, e2, i2};
      const double w1[4] = {0.2963, 0.44444, 0.11111, 0.14815};
      const int n2[4] = {i2, e1, e2, i1};
      const double w2[4] = {0.2963, 0.11111, 0.44444, 0.14815};
      write_stencil(t, i1, n1, w1, 4);
      write_stencil(t, i2, n2, w2, 4);
    }
  }
}

void face_stage(const Tables& t) {
  // Ninths of the bilinear corner weights at each interior node: the nearest corner gets 2/3 * 2/3
  // = 4/9, the opposite one 1/9.
  static constexpr double kBilinear[4][4] = {{4, 2, 1, 2}, {2, 4, 2, 1}, {1, 2, 4, 2}, {2, 1, 2, 4}};
  // Blend values at -0.33333: near end a, the node itself b, the other
  // interior node d, the far end c.
  double f[4];
  // One evaluation serves all four interior nodes, because moving to the mirrored position only
  // swaps a with c and b with d. Each row below sums to (a + b + c + d) squared, which is 1.
  cubic_blend(-kThird, f);
  const double a = f[0], b = f[1], d = f[2], c = f[3];
  // Sixteen-node face stencils over (c1-c4, e1-e8, m1-m4), row i for m(i+1).
  const double kCubicFace[4][16] = {
      {a * a, a * c, c * c, a * c, a * b, a * d, c * b, c * d, c * d, c * b, a * d, a * b, b * b, b * d, d * d, b * d},
      {a * c, a * a, a * c, c * c, a * d, a * b, a * b, a * d, c * b, c * d, c * d, c * b, b * d, b * b, b * d, d * d},
      {c * c, a * c, a * a, a * c, c * d, c * b, a * d, a * b, a * b, a * d, c * b, c * d, d * d, b * d, b * b, b * d},
      {a * c, c * c, a * c, a * a, c * b, c * d, c * d, c * b, a * d, a * b, a * b, a * d, b * d, d * d, b * d, b * b}};

  for (int face = 1; face <= model_counts.face_count; ++face) {
    int hi = 0, lo = 0;
    face_orders(face, hi, lo);
    int corner[4];
    for (int i = 0; i < 4; ++i) corner[i] = face_word(face, i + 1);
    int interior[4] = {0, 0, 0, 0};
    const int interior_count = face_interior_nodes(face, hi, interior);
    // The face is a transition when its highest and lowest kinds differ; its interior nodes then
    // follow the corners through masters.
    if (hi != lo) {
      if (hi == 4 && interior[0] > 0) {
        const double w[4] = {0.25, 0.25, 0.25, 0.25};
        write_masters(t, interior[0], corner, w, w, 4);
      } else if (hi == 5 && interior[0] > 0) {
        const double w[3] = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
        write_masters(t, interior[0], corner, w, w, 3);
      } else if (hi == 6) {
        for (int i = 0; i < 4; ++i) {
          if (interior[i] <= 0) continue;
          double w[4], mass[4];
          for (int j = 0; j < 4; ++j) {
            w[j] = kBilinear[i][j] / 9.0;
            // The squared weights 16, 4, 1 and 4 over 81 sum to 25/81, and 3.24 is 81/25. The
            // shares are therefore 0.64, 0.16, 0.04 and 0.16, which sum to 1.
            mass[j] = 3.24 * w[j] * w[j];
          }
          write_masters(t, interior[i], corner, w, mass, 4);
        }
      }
    }
    if (interior_count == 0) continue;
    if (hi == 4 && interior[0] > 0) {
      int nodes[9] = {interior[0], corner[0], corner[1], corner[2], corner[3]};
      // Products of the edge weights 0.25 (middle) and 0.375 (end): 0.0625 for the centre,
      // 0.140625 per corner and 0.09375 per edge node, in total 1.
      double w[9] = {0.0625, 0.140625, 0.140625, 0.140625, 0.140625};
      for (int k = 0; k < 4; ++k) {
        nodes[5 + k] = face_further(face, k);
        w[5 + k] = 0.09375;
      }
      write_stencil(t, interior[0], nodes, w, 9);
    } else if (hi == 5 && interior[0] > 0) {
      int nodes[10] = {interior[0], corner[0], corner[1], corner[2]};
      // The centre has 2/9, the three corners 3/9 and the six edge nodes 12/27 = 4/9, in total 1.
      double w[10] = {2.0 / 9.0, 1.0 / 9.0, 1.0 / 9.0, 1.0 / 9.0};
      for (int k = 0; k < 6; ++k) {
        nodes[4 + k] = face_further(face, k);
        w[4 + k] = 2.0 / 27.0;
      }
      write_stencil(t, interior[0], nodes, w, 10);
    } else if (hi == 6) {
      // All four interior nodes share this node order and differ only in their weight row, so here
      // the first entry is a corner and not the node itself.
      int nodes[16];
      for (int k = 0; k < 4; ++k) nodes[k] = corner[k];
      for (int k = 0; k < 8; ++k) nodes[4 + k] = face_further(face, k);
      for (int k = 0; k < 4; ++k) nodes[12 + k] = interior[k];
      for (int i = 0; i < 4; ++i)
        if (interior[i] > 0) write_stencil(t, interior[i], nodes, kCubicFace[i], 16);
    }
  }
}

void hexq_stage(const Tables& t) {
  const int count = model_counts.element_type_counts[ELEMENT_HEXQ - 1];
  double w[27];
  // Triple products of 0.25 and 0.375 for the centre, corners, edge nodes and face nodes. The
  // groups add up to 1/64 + 27/64 + 27/64 + 9/64 = 1.
  w[0] = 1.0 / 64.0;
  for (int k = 1; k <= 8; ++k) w[k] = 27.0 / 512.0;
  for (int k = 9; k <= 20; ++k) w[k] = 9.0 / 256.0;
  for (int k = 21; k <= 26; ++k) w[k] = 3.0 / 128.0;
  for (int e = 1; e <= count; ++e) {
    const int* list = pool_i + element_position(ip_hexq_node, e, 27);
    int nodes[27];
    // The centre is local node 27 but goes first, so the weights for nodes 1 to 26 keep their
    // local numbers as indices.
    nodes[0] = list[26];
    for (int k = 1; k <= 26; ++k) nodes[k] = list[k - 1];
    if (nodes[0] > 0) write_stencil(t, nodes[0], nodes, w, 27);
  }
}

void hexc_stage(const Tables& t) {
  const int count = model_counts.element_type_counts[ELEMENT_HEXC - 1];
  if (count == 0) return;
  // Weights of the eight interior nodes, the same for every element.
  double f_minus[4], f_plus[4];
  cubic_blend(-kThird, f_minus);
  cubic_blend(kThird, f_plus);
  double w[8][64];
  for (int m = 0; m < 8; ++m) {
    // Entries 56 to 63 are the interior nodes, local numbers 57 to 64.
    const shape_detail::Position3 q = shape_detail::kHexcPositions.p[56 + m];
    // Interior positions are index 1 (-1/3) or 2 (+1/3) along each direction.
    const double* fx = q.i == 1 ? f_minus : f_plus;
    const double* fy = q.j == 1 ? f_minus : f_plus;
    const double* fz = q.k == 1 ? f_minus : f_plus;
    for (int l = 0; l < 64; ++l) {
      const shape_detail::Position3 p = shape_detail::kHexcPositions.p[l];
      // Each direction contributes one factor. An interior node's weight on itself is 0.2963
      // cubed, about 0.026, whichever of the eight it is.
      w[m][l] = fx[p.i] * fy[p.j] * fz[p.k];
    }
  }
  for (int e = 1; e <= count; ++e) {
    // The element's node list is already in the order of the weights, so it serves directly as the
    // stencil.
    const int* list = pool_i + element_position(ip_hexc_node, e, 64);
    for (int m = 0; m < 8; ++m)
      if (list[56 + m] > 0) write_stencil(t, list[56 + m], list, w[m], 64);
  }
}

void pric_stage(const Tables& t) {
  const int count = model_counts.element_type_counts[ELEMENT_PRIC - 1];
  if (count == 0) return;
  double w[2][40];
  const double area[3] = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
  for (int l = 1; l <= 40; ++l) {
    // Local node 39 lies on the centre line of the prism at -1/3 and node 40 at +1/3; the weights
    // are computed once for all elements.
    w[0][l - 1] = blend_function_pric(area, -1.0 / 3.0, l);
    w[1][l - 1] = blend_function_pric(area, 1.0 / 3.0, l);
  }
  for (int e = 1; e <= count; ++e) {
    const int* list = pool_i + element_position(ip_pric_node, e, 40);
    for (int m = 0; m < 2; ++m)
      if (list[38 + m] > 0) write_stencil(t, list[38 + m], list, w[m], 40);
  }
}

// ---------------------------------------------------------------- levels

struct LevelState {
  const Tables& t;
  int* free_marker;   // ip_jcon_free as the per-node free marker
  int* released;      // second half of ip_scratch_1
  const int* node_type;
  // May be null; the releases are then recorded only in the released array.
  int* merge_records;
  int& released_count;
  // Masters of the most recently released node, used to find neighbours in the same chain.
  int last_released[kLastReleasedMax];
  int last_released_count = 0;
  // Reset to 2 by each level change or release and lowered once per sweep. The sweeps stop when it
  // is found below 0, which takes three quiet sweeps after the last change.
  int countdown = 0;
  int highest = 0;  // highest level after the last level pass
};

bool stencil_contains(const Tables& t, int node, int value) {
  for (int k = t.stencil_start(node); k < t.stencil_end(node); ++k)
    if (t.icon2[k - 1] == value) return true;
  return false;
}

// A released node becomes free at level 1 and is coupled by a spring
// instead. Every release counts as a change, so the sweeps go on until the
// levels around the released node have settled again.
void release(LevelState& s, int node) {
  // The stencil and master entries stay in place; the free marker makes later passes ignore the
  // masters.
  s.t.level(node) = 1;
  s.free_marker[node - 1] = 1;
  s.released[node - 1] = 1;
  ++s.released_count;
  if (s.merge_records != nullptr)
    s.merge_records[kMergeRecord * static_cast<std::int64_t>(node - 1) + kMergeTypeWord - 1] = kReleasedMergeType;
  s.countdown = 2;
}

// The level pass over all nodes; returns the release flag.
int level_pass(LevelState& s, int sweep) {
  // Levels are updated in place, so a node already sees the new levels of lower-numbered nodes in
  // the same sweep. Within a pass, only a release lowers a level.
  const Tables& t = s.t;
  int release_flag = 0;
  s.highest = 0;
  for (int j = 1; j <= t.n; ++j) {
    const int type_j = s.node_type[j - 1];
    if (s.free_marker[j - 1] == 1) {
      const int before = t.level(j);
      for (int k = t.stencil_start(j); k < t.stencil_end(j); ++k) {
        const int b = t.icon2[k - 1];
        if (b <= 0) continue;
        // A stencil node of lower node type must lie strictly below this node, any other only no
        // higher. With this node at 3, a lower-type node at 3 raises it to 4, while one of the
        // same type leaves it. The node's own entry therefore has no effect.
        const int lb = t.level(b);
        if (s.node_type[b - 1] < type_j && lb >= t.level(j))
          t.level(j) = lb + 1;
        else if (lb > t.level(j))
          t.level(j) = lb;
      }
      if (t.level(j) != before) s.countdown = 2;
      s.highest = std::max(s.highest, t.level(j));
      continue;
    }
    const int before = t.level(j);
    int deepest = 0;
    for (int k = t.master_start(j); k < t.master_end(j); ++k) {
      const int m = t.jcon2[k - 1];
      // Empty slots and negligible weights are passed over, so they cannot lengthen a chain.
      if (m <= 0 || std::fabs(t.scon2[3 * static_cast<std::int64_t>(k - 1)]) <= kMasterWeightFloor) continue;
      deepest = std::max(deepest, t.level(m));
    }
    for (int k = t.stencil_start(j); k < t.stencil_end(j); ++k) {
      const int b = t.icon2[k - 1];
      if (b <= 0) continue;
      // Stencil nodes that are not of lower type count one level less, which lets them share this
      // node's level. The node's own entry gives its level minus 1 and so never raises it.
      deepest = std::max(deepest, s.node_type[b - 1] < type_j ? t.level(b) : t.level(b) - 1);
    }
    bool raised = false;
    // A constrained node must lie above everything it depends on: with the deepest at 3, a node at
    // level 3 or less moves to 4, and one at 5 stays.
    if (before <= deepest) {
      t.level(j) = deepest + 1;
      raised = true;
      s.countdown = 2;
    }
    s.highest = std::max(s.highest, t.level(j));
    const bool candidate = before > 100 || (raised && sweep > 100);
    if (!candidate) continue;
    bool shares_master = false;
    for (int k = t.master_start(j); k < t.master_end(j) && !shares_master; ++k)
      for (int r = 0; r < s.last_released_count; ++r)
        if (t.jcon2[k - 1] == s.last_released[r]) {
          shares_master = true;
          break;
        }
    // Levels 101 to 200 are released only next to the last release, that is, when a master is
    // shared. Above 200, or when still being raised after sweep 100, a node is released
    // regardless.
    if (!(shares_master || before > 200 || (raised && sweep > 100))) continue;
    release(s, j);
    release_flag = 1;
    // The new release replaces the remembered masters, so the following releases continue along
    // its own chain.
    s.last_released_count = 0;
    for (int k = t.master_start(j); k < t.master_end(j) && s.last_released_count < kLastReleasedMax; ++k)
      s.last_released[s.last_released_count++] = t.jcon2[k - 1];
  }
  return release_flag;
}

// Edge and face anchoring checks; returns the release flag as the last
// examined node leaves it (or `flag` when no node is examined).
int anchoring_checks(LevelState& s, int flag) {
  const Tables& t = s.t;
  for (int edge = 1; edge <= model_counts.edge_count; ++edge) {
    const int e1 = edge_word(edge, 1), e2 = edge_word(edge, 2);
    for (int w = 3; w <= 4; ++w) {
      const int node = edge_word(edge, w);
      // The test for 0 must come first, as it guards the index. Free nodes need no anchor and are
      // skipped.
      if (node <= 0 || s.free_marker[node - 1] == 1) continue;
      const bool unanchored = !stencil_contains(t, node, e1) && !stencil_contains(t, node, e2);
      // Being unanchored is not enough for a release: at least one end of the edge must also be
      // free.
      if (unanchored && (s.free_marker[e1 - 1] == 1 || s.free_marker[e2 - 1] == 1)) release(s, node);
      flag = unanchored ? 1 : 0;
    }
  }
  for (int face = 1; face <= model_counts.face_count; ++face) {
    const int kind = face_word(face, 5);
    int interior[4];
    const int count = face_interior_nodes(face, kind, interior);
    if (count == 0) continue;
    int corner[4];
    for (int i = 0; i < 4; ++i) corner[i] = face_word(face, i + 1);
    // A triangle repeats its third corner. A 0 here would match unused stencil entries and index
    // the free markers before their start.
    if (corner[3] == 0) corner[3] = corner[2];
    for (int i = 0; i < count; ++i) {
      const int node = interior[i];
      if (node <= 0 || s.free_marker[node - 1] == 1) continue;
      bool unanchored = true, corner_free = false;
      for (int c = 0; c < 4; ++c) {
        if (stencil_contains(t, node, corner[c])) unanchored = false;
        if (s.free_marker[corner[c] - 1] == 1) corner_free = true;
      }
      if (unanchored && corner_free) release(s, node);
      flag = unanchored ? 1 : 0;
    }
  }
  return flag;
}

[[noreturn]] void cyclic_dependencies() {
  input_error(kCodeMerge, 0, 0, 0, kMessageTooManyCyclicDependencies, 1);
  end_run_after_input_error();
  std::abort();
}

// Renumbers the levels in use as 1, 2, 3, ...
void compact_levels(const Tables& t) {
  std::vector<int> number(kLevelTableSize + 1, 0);
  for (int j = 1; j <= t.n; ++j) {
    const int level = t.level(j);
    // This check must precede the indexing, because number ends at kLevelTableSize.
    if (level > kLevelTableSize) cyclic_dependencies();
    if (level >= 1) number[level] = 1;
  }
  // The order is kept and only gaps close: levels 1, 4 and 9 become 1, 2 and 3.
  int next = 0;
  for (int level = 1; level <= kLevelTableSize; ++level)
    if (number[level] != 0) number[level] = ++next;
  for (int j = 1; j <= t.n; ++j)
    if (t.level(j) >= 1) t.level(j) = number[t.level(j)];
}

// Nodes with the given free marker grouped by level (counting sort): list
// positions into `pointers` (K + 1 entries) and nodes into `list`.
void level_lists(const Tables& t, const int* free_marker, int marker, int levels, int* pointers, int* list) {
  for (int level = 0; level <= levels; ++level) pointers[level] = 0;
  for (int j = 1; j <= t.n; ++j)
    if (free_marker[j - 1] == marker) ++pointers[t.level(j)];  // count of level L at index L
  int next = 1;
  for (int level = 1; level <= levels; ++level) {
    // Writing starts one index below the count just read leaves the later counts intact. Three
    // nodes on level 1 and two on level 2 give the pointers 1, 4, 6.
    const int count = pointers[level];
    pointers[level - 1] = next;
    next += count;
  }
  pointers[levels] = next;
  // A separate set of fill positions keeps the starts unchanged. Nodes within a level end up in
  // ascending order.
  std::vector<int> fill(pointers, pointers + levels);
  for (int j = 1; j <= t.n; ++j)
    if (free_marker[j - 1] == marker) list[fill[t.level(j) - 1]++ - 1] = j;
}

}  // namespace

void set_split_edge_face_range_hook(SplitEdgeFaceRange hook) { split_edge_face_range_hook = hook; }

double blend_function_pric(const double* area, double zeta, int index) {
  if (index < 1 || index > 40) return 0.0;
  // All 40 values are computed to return one, so this suits set-up tables better than inner loops.
  const double point[4] = {area[0], area[1], area[2], zeta};
  double w[40];
  shape_values_solid_nonneg(point, ELEMENT_PRIC, w);
  return w[index - 1];
}

void count_node_constraints(int* marker, int& stencil_length, int& master_length) {
  const Tables t = tables();
  const int n = t.n;
  // One entry is the minimum, enough for a node that depends only on itself.
  for (int i = 1; i <= n; ++i) t.icon1[i - 1] = 1;

  for (const TypeRoles& roles : kRoles) {
    const int per = kTypeNodes[roles.type - 1];
    const std::int64_t base = element_arrays::node.base(roles.type);
    const int count = model_counts.element_type_counts[roles.type - 1];
    for (int e = 1; e <= count; ++e) {
      const int* list = pool_i + element_position(base, e, per);
      for (int r = 0; r < roles.count; ++r)
        for (int l = roles.ranges[r].first; l <= roles.ranges[r].last; ++l)
          if (list[l - 1] > 0) t.icon1[list[l - 1] - 1] = roles.ranges[r].size;
    }
  }

  auto mark = [&](int node, int masters, int role) {
    t.master_start(node) = masters;  // word 1 holds the count until the pointers are built
    // Any nonzero role tells setup_node_constraints that the node is constrained, and it is also
    // its starting level: 2 for edge nodes, 3 for face nodes.
    t.level(node) = role;
    if (marker != nullptr) marker[node - 1] = 1;
  };

  for (int edge = 1; edge <= model_counts.edge_count; ++edge) {
    int hi = 0, lo = 0;
    edge_orders(edge, hi, lo);
    if (hi == lo) continue;
    const int i1 = edge_word(edge, 3), i2 = edge_word(edge, 4);
    // A node that already has more than two masters keeps them, and the whole edge is passed over.
    if (i1 <= 0 || t.master_start(i1) > 2) continue;
    mark(i1, 2, 2);
    if (edge_word(edge, 5) != 2 && i2 > 0) mark(i2, 2, 2);
  }

  for (int face = 1; face <= model_counts.face_count; ++face) {
    int hi = 0, lo = 0;
    face_orders(face, hi, lo);
    if (hi == lo) continue;
    int interior[4];
    const int count = face_interior_nodes(face, hi, interior);
    // Kind 5 is the triangle. Face marks come after the edge marks and replace them, which the
    // edge stage detects by the slot count.
    const int masters = hi == 5 ? 3 : 4;
    for (int i = 0; i < count; ++i)
      if (interior[i] > 0) mark(interior[i], masters, 3);
  }

  // Counts become starts in place, so each one is read before it is overwritten. Sizes 1, 1, 3
  // give 1, 2, 3, the closing value 6 and a length of 5.
  int sum = 1;
  for (int i = 1; i <= n; ++i) {
    const int size = t.icon1[i - 1];
    t.icon1[i - 1] = sum;
    sum += size;
  }
  t.icon1[n] = sum;
  stencil_length = sum - 1;

  sum = 1;
  for (int i = 1; i <= n; ++i) {
    // Unmarked nodes contribute whatever count word 1 held on entry, so that word must be set
    // before the call. Counts 0, 2, 0 give starts 1, 1, 3 and a closing 3.
    const int count = t.master_start(i);
    t.master_start(i) = sum;
    sum += count;
  }
  t.jcon1[2 * n] = sum;
  master_length = sum - 1;
}

void setup_node_constraints(int* merge_records, int& released_count) {
  const Tables t = tables();
  const int n = t.n;

  // Stencils and transition masters.
  for (int k = 0; k < t.stencil_end(n) - 1; ++k) {
    // A zero in a node's first entry is how the loop after the stages recognises a stencil that
    // was never written.
    t.icon2[k] = 0;
    t.rcon2[k] = 0.0;
  }
  // The stages run from edges to faces to element interiors; where two write the same node, the
  // later one stands.
  edge_stage(t);
  face_stage(t);
  hexq_stage(t);
  hexc_stage(t);
  pric_stage(t);
  for (int i = 1; i <= n; ++i)
    if (t.icon2[t.stencil_start(i) - 1] == 0) write_self(t, i);

  // Dependency levels.
  int* free_marker = pool_i + ip_jcon_free;
  int* scratch = pool_i + ip_scratch_1;
  // The scratch array must hold 2n integers: the first half later takes the list of free nodes,
  // the second marks the released ones.
  int* released = scratch + n;
  for (int i = 0; i < n; ++i) released[i] = 0;
  for (int j = 1; j <= n; ++j) {
    // On entry the level word holds the role, with 0 for a free node. The marker must be taken
    // before that 0 is replaced by level 1.
    free_marker[j - 1] = t.level(j) == 0 ? 1 : 0;
    if (t.level(j) == 0) t.level(j) = 1;
  }
  LevelState state{t, free_marker, released, pool_i + ip_node_type, merge_records, released_count, {}, 0, 0};
  for (int sweep = 2;; ++sweep) {
    int flag = level_pass(state, sweep);
    flag = anchoring_checks(state, flag);
    // The flag decides only whether gaps in the levels are closed; whether the sweeps go on
    // depends on the countdown.
    if (flag != 0) compact_levels(t);
    if (state.countdown < 0) break;
    --state.countdown;
    // Free nodes that each spread over the other (as a degenerate element
    // makes them) raise each other in every sweep, and the release rule only
    // breaks chains of constrained nodes: levels beyond the table, or a sweep
    // count no settling run reaches, are the cyclic-dependency error.
    if (state.highest > kLevelTableSize || sweep >= kMaxLevelSweeps) cyclic_dependencies();
  }

  // Level count and the processing lists.
  int levels = 0, deepest_node = 0;
  // The first node on the highest level is kept so that the error message can name it.
  for (int j = 1; j <= n; ++j)
    if (t.level(j) > levels) {
      levels = t.level(j);
      deepest_node = j;
    }
  model_counts.constraint_level_count = levels;
  if (levels > kMaxConstraintLevels) {
    input_error_value(kCodeMerge, 0, 0, 0, kMessageTooLongNodeChains, 1, node_i2u(deepest_node));
    end_run_after_input_error();
  }
  // Marker 0 selects the constrained nodes, so this list is built while ip_jcon_free still holds
  // markers.
  level_lists(t, free_marker, 0, levels, pool_i + ip_jcon_ptr_node, pool_i + ip_jcon_node);
  int* node_merge = pool_i + ip_node_merge;
  // Must also be derived before the free markers are overwritten below.
  for (int j = 0; j < n; ++j) node_merge[j] = free_marker[j] == 1 ? 0 : 1;
  // The list goes to scratch first because its final place, ip_jcon_free, is the marker array
  // being read. Afterwards that array holds node numbers grouped by level and no longer markers.
  level_lists(t, free_marker, 1, levels, pool_i + ip_jcon_ptr_free, scratch);
  for (int j = 0; j < n; ++j) free_marker[j] = scratch[j];

  int* merge_type = pool_i + ip_merge_type;
  for (int j = 0; j < n; ++j)
    merge_type[j] = merge_records != nullptr ? merge_records[kMergeRecord * static_cast<std::int64_t>(j) + kMergeTypeWord - 1]
                                             : (released[j] != 0 ? kReleasedMergeType : 0);
}

void update_geofree_flags() {
  const int n = model_counts.node_count;
  int* flag = pool_i + ip_node_geofree;
  // In this first phase 1 means that nothing constrains the node; the result codes are written
  // only after the faces have been tested.
  for (int j = 0; j < n; ++j) flag[j] = 1;

  const int levels = model_counts.constraint_level_count;
  if (levels > 0) {
    const Tables t = tables();
    // The pointer after the last level, less 1, is the number of constrained nodes.
    const int last = pool_i[ip_jcon_ptr_node + levels] - 1;
    for (int k = 1; k <= last; ++k) {
      const int j = pool_i[ip_jcon_node + k - 1];
      if (j <= 0) continue;
      flag[j - 1] = 0;
      // Masters are excluded too, since they carry the forces of the nodes tied to them.
      for (int m = t.master_start(j); m < t.master_end(j); ++m)
        if (t.jcon2[m - 1] > 0) flag[t.jcon2[m - 1] - 1] = 0;
    }
  }
  // Either array may be empty, so its presence is checked before it is indexed.
  const bool has_rigid = !named_array_empty(POOL_I, named_slot::ip_node_rigid);
  const bool has_free = !named_array_empty(POOL_I, named_slot::ip_node_free);
  for (int j = 0; j < n; ++j)
    if ((has_rigid && pool_i[ip_node_rigid + j] != 0) || (has_free && pool_i[ip_node_free + j] == 1)) flag[j] = 0;

  int* face_flag = pool_i + ip_face_geofree;
  for (int face = 1; face <= model_counts.face_count; ++face) {
    if (face_word(face, 5) != 6) continue;
    bool cubic = true;
    // Each entry is a pair whose second word is the element type. A single neighbour of another
    // type rules the face out, while type 0 is accepted.
    for (int s = pool_i[ip_face_2 + face - 1]; s < pool_i[ip_face_2 + face]; ++s) {
      const int type = pool_i[element_position(ip_face_3, s, 2, 1)];
      if (type != ELEMENT_HEXC && type != 0) cubic = false;
    }
    bool free_interior = true;
    // All four interior nodes must exist and be unconstrained; one failure excludes the whole
    // face.
    for (int i = 0; i < 4; ++i) {
      const int node = face_further(face, 8 + i);
      if (node <= 0 || flag[node - 1] != 1) free_interior = false;
    }
    if (cubic && free_interior) face_flag[face - 1] = 1;
  }

  // The array now changes meaning and holds the result: 0 for ordinary nodes, 1 for interior nodes
  // of a flagged face, 2 for interior nodes of a cubic hexahedron.
  for (int j = 0; j < n; ++j) flag[j] = 0;
  const int hexc_count = model_counts.element_type_counts[ELEMENT_HEXC - 1];
  for (int e = 1; e <= hexc_count; ++e) {
    // The eight interior nodes (57-64) follow their element: their forces
    // go to all 64 nodes and their motion is interpolated.
    const int* list = pool_i + element_position(ip_hexc_node, e, 64);
    for (int c = 56; c < 64; ++c)
      if (list[c] > 0) flag[list[c] - 1] = 2;
  }
  // A second face loop is needed because the first still used the node flags as its test.
  for (int face = 1; face <= model_counts.face_count; ++face) {
    if (face_flag[face - 1] != 1 || face_word(face, 5) != 6) continue;
    for (int i = 0; i < 4; ++i) {
      const int node = face_further(face, 8 + i);
      if (node > 0) flag[node - 1] = 1;
    }
  }
}

void update_node_free_flags() { update_geofree_flags(); }

void bnfo_write_faces() {
  const int faces = model_counts.face_count;
  if (faces <= 0) return;
  std::vector<std::int32_t> ids(4 * static_cast<std::size_t>(faces));
  for (int f = 1; f <= faces; ++f)
    for (int c = 0; c < 4; ++c) {
      // The empty fourth corner of a triangle is written as 0 and is not looked up as a node.
      const int node = face_word(f, c + 1);
      ids[4 * (f - 1) + c] = node != 0 ? node_i2u(node) : 0;
    }
  bnfo_write_ints(1001, 0, ids.data(), 4 * faces);
}
