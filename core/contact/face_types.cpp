/*
 * Applies fixed tables for six face types to a face's node list: one gives the order of a reversed
 * list, the others the flat triangles that tile the face. Splitting picks a table by face type,
 * and emit turns its local entries into the caller's node numbers while copying the matching
 * natural coordinates. The tables and the load weights rely on one node numbering: corners first,
 * then side nodes, then interior ones. Nothing is kept between calls.
 */
#include "core/contact/face_types.h"

#include <algorithm>
#include <array>

namespace {

// For each face type the entry of the old list that each new entry takes.
constexpr std::array<std::array<int, 16>, 6> kReversedOrder = {{
    {3, 2, 1, 1},
    {4, 3, 2, 1},
    {3, 2, 1, 5, 4, 6},
    {4, 3, 2, 1, 7, 6, 5, 8, 9},
    {3, 2, 1, 7, 6, 5, 4, 9, 8, 10},
    {4, 3, 2, 1, 10, 9, 8, 7, 6, 5, 12, 11, 16, 15, 14, 13},
}};
// Entries rewritten per type. Type 1 rewrites four although it has three nodes: a list starting 7,
// 8, 9 becomes 9, 8, 7, 7.
constexpr int kListLength[6] = {4, 4, 6, 9, 10, 16};

// One contact triangle of a face: its corners as entries (from 1) of the
// face's node list and their natural coordinates.
struct Triangle {
  int corner[3];
  double xi[6];
};

// Rounded thirds. a + b = 1 keeps a cubic triangle's node at (a, b) on its side; the cubic
// quadrilateral has its inner grid lines at -c and c.
constexpr double a = 0.66667, b = 0.33333, c = 0.333;

constexpr Triangle kLinearTriangle[] = {{{1, 2, 3}, {1, 0, 0, 1, 0, 0}},
                                        {{3, 2, 1}, {0, 0, 0, 1, 1, 0}}};
// Rows 3 and 4 are rows 1 and 2 reversed. A one-sided face takes only the first two rows, so their
// order matters.
constexpr Triangle kLinearQuad[] = {{{2, 3, 1}, {1, -1, 1, 1, -1, -1}},
                                    {{4, 1, 3}, {-1, 1, -1, -1, 1, 1}},
                                    {{1, 3, 2}, {-1, -1, 1, 1, 1, -1}},
                                    {{3, 1, 4}, {1, 1, -1, -1, -1, 1}}};
// The same quadrilateral cut along its other diagonal, corners 2 and 4.
constexpr Triangle kLinearQuadOther[] = {{{3, 4, 2}, {1, 1, -1, 1, 1, -1}},
                                         {{1, 2, 4}, {-1, -1, 1, -1, -1, 1}},
                                         {{2, 4, 3}, {1, -1, -1, 1, 1, 1}},
                                         {{4, 2, 1}, {-1, 1, 1, -1, -1, -1}}};
constexpr Triangle kQuadraticTriangle[] = {{{1, 4, 6}, {1, 0, 0.5, 0.5, 0.5, 0}},
                                           {{4, 2, 5}, {0.5, 0.5, 0, 1, 0, 0.5}},
                                           {{4, 5, 6}, {0.5, 0.5, 0, 0.5, 0.5, 0}},
                                           {{6, 5, 3}, {0.5, 0, 0, 0.5, 0, 0}}};
// Each quarter of the face is cut between its two side nodes: corner 1 gives (1, 5, 8), and the
// rest of that quarter is (9, 8, 5).
constexpr Triangle kQuadraticQuad[] = {{{1, 5, 8}, {-1, -1, 0, -1, -1, 0}}, {{9, 8, 5}, {0, 0, -1, 0, 0, -1}},
                                       {{2, 6, 5}, {1, -1, 1, 0, 0, -1}},   {{9, 5, 6}, {0, 0, 0, -1, 1, 0}},
                                       {{9, 7, 8}, {0, 0, 0, 1, -1, 0}},    {{4, 8, 7}, {-1, 1, -1, 0, 0, 1}},
                                       {{9, 6, 7}, {0, 0, 1, 0, 0, 1}},     {{3, 7, 6}, {1, 1, 0, 1, 1, 0}}};
// Three divisions per side give nine triangles; the interior node 10 belongs to six of them.
constexpr Triangle kCubicTriangle[] = {
    {{1, 4, 9}, {1, 0, a, b, a, 0}},   {{4, 5, 10}, {a, b, b, a, b, b}}, {{5, 2, 6}, {b, a, 0, 1, 0, a}},
    {{4, 10, 9}, {a, b, b, b, a, 0}},  {{5, 6, 10}, {b, a, 0, a, b, b}}, {{9, 10, 8}, {a, 0, b, b, b, 0}},
    {{10, 6, 7}, {b, b, 0, a, 0, b}},  {{10, 7, 8}, {b, b, 0, b, b, 0}}, {{8, 7, 3}, {b, 0, 0, b, 0, 0}}};
// The nodes form a grid of 3 x 3 cells, and each pair of consecutive rows covers one cell: the
// first two fill the cell 1, 5, 13, 12.
constexpr Triangle kCubicQuad[] = {
    {{1, 5, 12}, {-1, -1, -c, -1, -1, -c}},  {{5, 13, 12}, {-c, -1, -c, -c, -1, -c}},
    {{6, 14, 5}, {c, -1, c, -c, -c, -1}},    {{13, 5, 14}, {-c, -c, -c, -1, c, -c}},
    {{2, 7, 6}, {1, -1, 1, -c, c, -1}},      {{7, 14, 6}, {1, -c, c, -c, c, -1}},
    {{13, 16, 12}, {-c, -c, -c, c, -1, -c}}, {{11, 12, 16}, {-1, c, -1, -c, -c, c}},
    {{14, 15, 13}, {c, -c, c, c, -c, -c}},   {{16, 13, 15}, {-c, c, -c, -c, c, c}},
    {{7, 8, 14}, {1, -c, 1, c, c, -c}},      {{15, 14, 8}, {c, c, c, -c, 1, c}},
    {{11, 16, 10}, {-1, c, -c, c, -c, 1}},   {{4, 11, 10}, {-1, 1, -1, c, -c, 1}},
    {{15, 9, 16}, {c, c, c, 1, -c, c}},      {{10, 16, 9}, {-c, 1, -c, c, c, 1}},
    {{15, 8, 9}, {c, c, 1, c, c, 1}},        {{3, 9, 8}, {1, 1, c, 1, 1, c}}};

// Writes the first count rows of a table. Corner k of triangle t lands in tri[3 t + k] and its
// coordinates in xi[6 t + 2 k] and the next entry, so both arrays stay in step.
template <std::size_t N>
void emit(const Triangle (&table)[N], int count, const std::int32_t* nodes, std::int32_t* tri, double* xi) {
  for (int t = 0; t < count; ++t) {
    for (int k = 0; k < 3; ++k) tri[3 * t + k] = nodes[table[t].corner[k] - 1];
    std::copy_n(table[t].xi, 6, xi + 6 * t);
  }
}

}  // namespace

void reverse_face_nodes(std::int32_t* nodes, int face_type) {
  if (face_type < 1 || face_type > 6) return;
  std::int32_t copy[16];
  // The copy is needed because the reversal swaps entries: writing in place would overwrite nodes
  // that are read later.
  std::copy_n(nodes, 16, copy);
  const auto& order = kReversedOrder[face_type - 1];
  for (int k = 0; k < kListLength[face_type - 1]; ++k) nodes[k] = copy[order[k] - 1];
}

void split_face_into_triangles(int face_type, int element_type, const std::int32_t* nodes, std::int32_t* tri,
                               double* xi, double* weights, int& ntri, bool other_diagonal) {
  // All 18 pairs are filled before the type is looked at, whatever the number of triangles.
  for (int k = 0; k < kMaxFaceTriangles; ++k) {
    weights[2 * k] = 1.0;
    weights[2 * k + 1] = 0.0;
  }
  // Matters only for types 1 and 2; the higher-order faces get one side even next to a shell.
  const bool shell = element_type == 100;
  switch (face_type) {
    case 1: ntri = shell ? 2 : 1; emit(kLinearTriangle, ntri, nodes, tri, xi); break;
    case 2:
      ntri = shell ? 4 : 2;
      if (other_diagonal)
        emit(kLinearQuadOther, ntri, nodes, tri, xi);
      else
        emit(kLinearQuad, ntri, nodes, tri, xi);
      break;
    case 3: ntri = 4; emit(kQuadraticTriangle, ntri, nodes, tri, xi); break;
    case 4: ntri = 8; emit(kQuadraticQuad, ntri, nodes, tri, xi); break;
    case 5: ntri = 9; emit(kCubicTriangle, ntri, nodes, tri, xi); break;
    case 6: ntri = 18; emit(kCubicQuad, ntri, nodes, tri, xi); break;
    default: break;
  }
}

// The weights are each shape function's integral over the reference face divided by its area, so a
// uniform load is shared out consistently.
void face_node_weights(int face_type, double weights[16]) {
  std::fill_n(weights, 16, 0.0);
  // Corners first, then edge nodes, then interior nodes, as in the node lists.
  auto fill = [&](int corners, double wc, int edges, double we, int inner, double wi) {
    int k = 0;
    for (int i = 0; i < corners; ++i) weights[k++] = wc;
    for (int i = 0; i < edges; ++i) weights[k++] = we;
    for (int i = 0; i < inner; ++i) weights[k++] = wi;
  };
  switch (face_type) {
    case 1: fill(3, 1.0 / 3.0, 0, 0.0, 0, 0.0); break;
    case 2: fill(4, 0.25, 0, 0.0, 0, 0.0); break;
    // The corner functions of a six-node triangle integrate to zero, which leaves the whole load
    // to the mid-side nodes.
    case 3: fill(3, 0.0, 3, 1.0 / 3.0, 0, 0.0); break;
    // Products of Simpson's weights 1/6, 4/6, 1/6: a side node gets 1/6 x 4/6 = 1/9.
    case 4: fill(4, 1.0 / 36.0, 4, 1.0 / 9.0, 1, 4.0 / 9.0); break;
    case 5: fill(3, 1.0 / 30.0, 6, 3.0 / 40.0, 1, 9.0 / 20.0); break;
    // Products of the four-point weights 1/8, 3/8, 3/8, 1/8: an interior node gets 3/8 x 3/8 =
    // 9/64.
    case 6: fill(4, 1.0 / 64.0, 8, 3.0 / 64.0, 4, 9.0 / 64.0); break;
    default: break;
  }
}

int face_type_node_count(int face_type) {
  // Differs from kListLength for type 1, where the reversal also writes a fourth entry.
  constexpr int kNodes[6] = {3, 4, 6, 9, 10, 16};
  return face_type >= 1 && face_type <= 6 ? kNodes[face_type - 1] : 0;
}
