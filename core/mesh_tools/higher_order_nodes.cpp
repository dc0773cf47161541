/*
 * Gives generated nodes their IDs, straight-sided positions, constraint codes and type codes, and
 * later realigns the interior ones. generate_higher_order_nodes walks the elements type by type
 * and passes each node list through a Generator, whose place method skips nodes up to first_new.
 * align_generated_nodes reads the face nodes where smoothing left them, so it must run after they
 * are final. Everything works directly on the global pools, with node numbers and element slots
 * counted from 1.
 */
#include "core/mesh_tools/higher_order_nodes.h"

#include <cmath>
#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_topology.h"
#include "core/mesh/element_types.h"
#include "core/mesh/face_tables.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

namespace {

// Masks use bit 1 for x, 2 for y and 4 for z. Codes 3 and 4 trade places, as do 5 and 6, so the
// same numbers serve in both directions.
constexpr int kCodeToMask[8] = {0, 1, 2, 4, 3, 6, 5, 7};
constexpr int kMaskToCode[8] = {0, 1, 2, 4, 3, 6, 5, 7};

inline double* coord(int node) { return pool_r + ip_node_coord + 3 * std::int64_t{node - 1}; }
inline double* ini_coord(int node) { return pool_r + ip_node_ini_coord + 3 * std::int64_t{node - 1}; }

// Weighted sum of the element's local nodes into the generated node `node`
// (only when it is generated), with the combined code of `code_nodes`.
struct Generator {
  int first_new;
  const std::int32_t* nodes;

  bool generated(int slot) const { return nodes[slot - 1] > first_new; }

  // At most eight source nodes fit into codes. A node shared by several elements is written again
  // by each of them, and the last one stands.
  void place(int slot, const int* locals, const double* weights, int n, bool with_code) const {
    const int target = nodes[slot - 1];
    // This test protects the given nodes and also skips empty slots, which hold 0.
    if (target <= first_new) return;
    double x[3] = {0.0, 0.0, 0.0};
    int codes[8];
    for (int i = 0; i < n; ++i) {
      const double* p = coord(nodes[locals[i] - 1]);
      for (int d = 0; d < 3; ++d) x[d] += weights[i] * p[d];
      codes[i] = pool_i[ip_node_bc + nodes[locals[i] - 1] - 1];
    }
    double* out = coord(target);
    for (int d = 0; d < 3; ++d) out[d] = x[d];
    pool_i[ip_node_bc + target - 1] = with_code ? combine_constraint_codes(codes, n) : 0;
  }
};

void place_edges(const Generator& g, int type) {
  for (int k = 1; k <= kTypeEdges[type - 1]; ++k) {
    // The order of the edge's two ends matters below, because the first inner slot lies nearer the
    // first end.
    const int* le = topo::local_edge(type, k);
    int slots[2] = {0, 0};
    const int inner = topo::edge_inner_slots(type, k, slots);
    if (inner == 1) {
      constexpr double w[2] = {0.5, 0.5};
      g.place(slots[0], le, w, 2, true);
    } else if (inner == 2) {
      constexpr double w1[2] = {2.0 / 3.0, 1.0 / 3.0};
      constexpr double w2[2] = {1.0 / 3.0, 2.0 / 3.0};
      // For ends at 0 and 3, the two nodes land at 1 and 2.
      g.place(slots[0], le, w1, 2, true);
      g.place(slots[1], le, w2, 2, true);
    }
  }
}

// Face centres (mean of the corners) and the four nodes of cubic
// quadrilateral faces (4/9 on their corner, 2/9 on its neighbours, 1/9 on
// the opposite corner).
void place_faces(const Generator& g, int type) {
  for (int k = 1; k <= kTypeFaces[type - 1]; ++k) {
    const int* lf = topo::local_face(type, k);
    const int n = lf[3] != 0 ? 4 : 3;
    const int centre = topo::face_centre_slot(type, k);
    if (centre != 0) {
      // For a triangle only the first three weights are used, so they still add up to 1.
      const double w[4] = {1.0 / n, 1.0 / n, 1.0 / n, 1.0 / n};
      g.place(centre, lf, w, n, true);
    }
    const int interior = topo::face_interior_first_slot(type, k);
    if (interior != 0) {
      for (int j = 0; j < 4; ++j) {
        // Turning the corner list by j puts corner j first, which gives the node at interior + j
        // the largest share from its own corner.
        const int rotated[4] = {lf[j], lf[(j + 1) % 4], lf[(j + 2) % 4], lf[(j + 3) % 4]};
        constexpr double w[4] = {4.0 / 9.0, 2.0 / 9.0, 1.0 / 9.0, 2.0 / 9.0};
        g.place(interior + j, rotated, w, 4, true);
      }
    }
  }
}

// Shares in 27ths of the corners for each interior node: 8 for the nearest corner, 4 for its three
// edge neighbours, 2 across a face and 1 for the far corner. Each row adds up to 27.
constexpr int kHexcInterior[8][8] = {{8, 4, 2, 4, 4, 2, 1, 2}, {4, 8, 4, 2, 2, 4, 2, 1}, {2, 4, 8, 4, 1, 2, 4, 2},
                                     {4, 2, 4, 8, 2, 1, 2, 4}, {4, 2, 1, 2, 8, 4, 2, 4}, {2, 4, 2, 1, 4, 8, 4, 2},
                                     {1, 2, 4, 2, 2, 4, 8, 4}, {2, 1, 2, 4, 4, 2, 4, 8}};
constexpr int kHexCorners[8] = {1, 2, 3, 4, 5, 6, 7, 8};

void place_interior(const Generator& g, int type) {
  if (type == ELEMENT_HEXQ) {
    constexpr double w[8] = {0.125, 0.125, 0.125, 0.125, 0.125, 0.125, 0.125, 0.125};
    // Interior nodes get no constraint, even when all eight corners are fixed.
    g.place(27, kHexCorners, w, 8, false);
  } else if (type == ELEMENT_HEXC) {
    for (int k = 0; k < 8; ++k) {
      double w[8];
      for (int i = 0; i < 8; ++i) w[i] = kHexcInterior[k][i] / 27.0;
      g.place(57 + k, kHexCorners, w, 8, false);
    }
  } else if (type == ELEMENT_PRIC) {
    // 2/3 and 1/3 of the way between the centroids of triangles 1 2 5 and
    // 3 4 6.
    constexpr int locals[6] = {1, 2, 5, 3, 4, 6};
    constexpr double w39[6] = {2.0 / 9.0, 2.0 / 9.0, 2.0 / 9.0, 1.0 / 9.0, 1.0 / 9.0, 1.0 / 9.0};
    constexpr double w40[6] = {1.0 / 9.0, 1.0 / 9.0, 1.0 / 9.0, 2.0 / 9.0, 2.0 / 9.0, 2.0 / 9.0};
    g.place(39, locals, w39, 6, false);
    g.place(40, locals, w40, 6, false);
  }
}

// Moves p by -((p - m) . d) d with d the unit vector from b to a and m the
// point w a + (1 - w) b.
void project_onto(double* p, const double* a, const double* b, double w) {
  double d[3], m[3];
  for (int i = 0; i < 3; ++i) {
    d[i] = a[i] - b[i];
    m[i] = w * a[i] + (1.0 - w) * b[i];
  }
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Coinciding end points define no direction, so p stays where it is.
  if (len == 0.0) return;
  for (double& x : d) x /= len;
  // Only the part along d changes; any sideways offset of p from the line remains.
  const double s = (p[0] - m[0]) * d[0] + (p[1] - m[1]) * d[1] + (p[2] - m[2]) * d[2];
  for (int i = 0; i < 3; ++i) p[i] -= s * d[i];
}

// Face-node slots for interior slots 57 to 64, three pairs each, with the nearer node first
// because it gets the weight 2/3. Swapping a pair selects the third-point at the other end.
constexpr int kHexcPairs[8][3][2] = {{{41, 45}, {33, 37}, {49, 53}}, {{42, 48}, {37, 33}, {52, 54}},
                                     {{48, 42}, {38, 36}, {51, 55}}, {{45, 41}, {36, 38}, {50, 56}},
                                     {{44, 46}, {34, 40}, {53, 49}}, {{43, 47}, {40, 34}, {54, 52}},
                                     {{47, 43}, {39, 35}, {55, 51}}, {{46, 44}, {35, 39}, {56, 50}}};

void copy_to_initial(int node) {
  const double* x = coord(node);
  double* x0 = ini_coord(node);
  for (int d = 0; d < 3; ++d) x0[d] = x[d];
}

}  // namespace

// Codes 4 (xy) and 6 (zx) become masks 3 and 5, whose common bit 1 gives code 1 (x). With n = 0
// nothing clears the mask and the result is 7.
int combine_constraint_codes(const int* codes, int n) {
  int mask = 7;
  for (int i = 0; i < n; ++i) mask &= (codes[i] >= 0 && codes[i] <= 7) ? kCodeToMask[codes[i]] : 0;
  return kMaskToCode[mask];
}

// IDs come first, then positions, then the copy to the initial coordinates, which has to see the
// finished positions.
void generate_higher_order_nodes(int first_new) {
  const int nodes = model_counts.node_count;
  const int largest = model_counts.max_node_id;
  const bool direct = node_direct_ids() > 0;
  for (int n = first_new + 1; n <= nodes; ++n) {
    // With first_new = 100 and a largest ID of 250, node 101 gets ID 251. Starting above the
    // largest ID keeps the new ones unique.
    const int id = largest + (n - first_new);
    pool_i[ip_node_i2u + n - 1] = id;
    if (direct) {
      pool_i[ip_node_u2i + id - 1] = n;
      pool_i[ip_node_u2k + id - 1] = -1;
    }
  }
  if (nodes > first_new) model_counts.max_node_id = largest + (nodes - first_new);

  // Where element types share a generated node, the later type in this list writes it last.
  constexpr int kOrder[6] = {ELEMENT_TETQ, ELEMENT_HEXQ, ELEMENT_PRIQ, ELEMENT_TETC, ELEMENT_HEXC, ELEMENT_PRIC};
  if (nodes > first_new) {
    for (const int type : kOrder) {
      for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
        const Generator g{first_new, element_node_list(e, type)};
        place_edges(g, type);
        place_faces(g, type);
        place_interior(g, type);
      }
    }
  }
  // Runs for every node, given ones included, even when nothing was generated.
  for (int n = 1; n <= nodes; ++n) copy_to_initial(n);
}

void setup_node_types() {
  const int nodes = model_counts.node_count;
  // These defaults remain for nodes that no higher-order element lists.
  for (int n = 0; n < nodes; ++n) {
    pool_i[ip_node_type + n] = 1;
    pool_i[ip_node_type2 + n] = 1;
  }
  // Slots first to last, both included; 0 to -1 is an empty range, so its loop does not run.
  struct Range {
    int first, last, place, family;
  };
  struct TypeCodes {
    int type;
    Range ranges[4];
  };
  // Corners take only their family code (place 0: not written).
  constexpr TypeCodes kCodes[6] = {
      {ELEMENT_TETQ, {{1, 4, 0, 2}, {5, 10, 2, 3}, {0, -1, 0, 0}, {0, -1, 0, 0}}},
      {ELEMENT_HEXQ, {{1, 8, 0, 4}, {9, 20, 2, 5}, {21, 26, 3, 6}, {27, 27, 4, 13}}},
      {ELEMENT_TETC, {{1, 4, 0, 7}, {5, 16, 2, 8}, {17, 20, 3, 9}, {0, -1, 0, 0}}},
      {ELEMENT_HEXC, {{1, 8, 0, 10}, {9, 32, 2, 11}, {33, 56, 3, 12}, {57, 64, 4, 13}}},
      {ELEMENT_PRIQ, {{1, 6, 0, 4}, {7, 15, 2, 5}, {16, 18, 3, 6}, {0, -1, 0, 0}}},
      {ELEMENT_PRIC, {{1, 6, 0, 7}, {7, 24, 2, 8}, {25, 38, 3, 9}, {39, 40, 4, 13}}},
  };
  // Later entries overwrite earlier ones at shared nodes: a corner of both a tetq and a hexq ends
  // with family 4, not 2.
  for (const TypeCodes& tc : kCodes) {
    for (int e = 1; e <= model_counts.element_type_counts[tc.type - 1]; ++e) {
      const std::int32_t* list = element_node_list(e, tc.type);
      for (const Range& r : tc.ranges)
        for (int slot = r.first; slot <= r.last; ++slot) {
          const int node = list[slot - 1];
          if (node <= 0) continue;
          // Corners keep the place code already stored.
          if (r.place != 0) pool_i[ip_node_type + node - 1] = r.place;
          pool_i[ip_node_type2 + node - 1] = r.family;
        }
    }
  }
}

// Moves only interior nodes and reads only face nodes, so the order of the elements does not
// matter.
void align_generated_nodes(int first_new) {
  for (int e = 1; e <= model_counts.element_type_counts[ELEMENT_HEXQ - 1]; ++e) {
    const std::int32_t* list = element_node_list(e, ELEMENT_HEXQ);
    const int centre = list[26];
    if (centre <= first_new) continue;
    constexpr int kPairs[3][2] = {{21, 22}, {23, 24}, {25, 26}};
    // The three projections run in turn. If the lines are not at right angles, a later one shifts
    // the result of an earlier one, and only the last is met exactly.
    for (const auto& pair : kPairs)
      project_onto(coord(centre), coord(list[pair[0] - 1]), coord(list[pair[1] - 1]), 0.5);
    copy_to_initial(centre);
  }
  for (int e = 1; e <= model_counts.element_type_counts[ELEMENT_HEXC - 1]; ++e) {
    const std::int32_t* list = element_node_list(e, ELEMENT_HEXC);
    for (int k = 0; k < 8; ++k) {
      const int node = list[56 + k];
      if (node <= first_new) continue;
      // The same sequence as for the hexq centre, but aiming at third-points instead of midpoints.
      for (const auto& pair : kHexcPairs[k])
        project_onto(coord(node), coord(list[pair[0] - 1]), coord(list[pair[1] - 1]), 2.0 / 3.0);
      copy_to_initial(node);
    }
  }
  for (int e = 1; e <= model_counts.element_type_counts[ELEMENT_PRIC - 1]; ++e) {
    const std::int32_t* list = element_node_list(e, ELEMENT_PRIC);
    const double* a = coord(list[36]);
    const double* b = coord(list[37]);
    for (int k = 0; k < 2; ++k) {
      const int node = list[38 + k];
      if (node <= first_new) continue;
      // Slot 39 lies nearer the face node in slot 37, and slot 40 nearer the one in slot 38.
      const double wa = k == 0 ? 2.0 / 3.0 : 1.0 / 3.0;
      double* p = coord(node);
      // Unlike the hexahedra, this replaces the position outright, so nothing of the earlier one
      // survives.
      for (int d = 0; d < 3; ++d) p[d] = wa * a[d] + (1.0 - wa) * b[d];
      copy_to_initial(node);
    }
  }
}
