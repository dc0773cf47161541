// Node-constraint tables: stencils, transition masters and dependency levels
// of linear, quadratic-tetrahedron and cubic/linear hexahedron meshes, the
// release of cyclic merge chains, the checked slot writes, the chain-length
// limit, geometry-free flags and the face list of the binary info file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

#include "core/database/file_units.h"
#include "core/input/report_writers.h"
#include "core/mesh/node_constraints.h"
#include "core/mesh/shape_functions.h"
#include "topology_support.h"

namespace {

constexpr int kTetl = 1, kHexl = 2, kTetq = 3, kHexc = 6;

struct Entry {
  int node;
  double weight;
};

struct Master {
  int node;
  double w1, w2, mass;
};

class NodeConstraints : public TopologyPools {
 protected:
  const OwnOutputFolder output_;

  void allocate_node_tables(int n) {
    extend("ip_node_type", n, "i");
    extend("ip_node_i2u", n, "i");
    for (int i = 1; i <= n; ++i) pool_i[ip_node_i2u + i - 1] = 1000 + i;
    extend("ip_icon1", n + 1, "i");
    extend("ip_jcon1", 2 * (n + 1), "i");
  }

  // Counts, allocates the tables at the counted lengths and fills them.
  void run(int* merge_records = nullptr) {
    const int n = model_counts.node_count;
    marker.assign(n, 0);
    count_node_constraints(marker.data(), l1, l2);
    extend("ip_icon2", l1, "i");
    extend("ip_rcon2", l1, "r");
    extend("ip_jcon2", l2 + 1, "i");
    extend("ip_scon2", 3 * l2 + 3, "r");
    for (const char* name : {"ip_jcon_ptr_node", "ip_jcon_ptr_free", "ip_jcon_ptr_edge", "ip_jcon_ptr_face"})
      extend(name, kLevelTableSize, "i");
    for (const char* name : {"ip_jcon_node", "ip_jcon_free", "ip_node_merge", "ip_merge_type", "ip_node_geofree"})
      extend(name, n, "i");
    extend("ip_scratch_1", 2 * n, "i");
    if (prefill_masters) prefill_masters();
    released = 0;
    setup_node_constraints(merge_records, released);
  }

  static std::vector<Entry> stencil(int node) {
    std::vector<Entry> out;
    for (int k = pool_i[ip_icon1 + node - 1]; k < pool_i[ip_icon1 + node]; ++k)
      out.push_back({pool_i[ip_icon2 + k - 1], pool_r[ip_rcon2 + k - 1]});
    return out;
  }

  static std::vector<Master> masters(int node) {
    std::vector<Master> out;
    for (int k = pool_i[ip_jcon1 + 2 * (node - 1)]; k < pool_i[ip_jcon1 + 2 * node]; ++k)
      out.push_back({pool_i[ip_jcon2 + k - 1], pool_r[ip_scon2 + 3 * (k - 1)], pool_r[ip_scon2 + 3 * (k - 1) + 1],
                     pool_r[ip_scon2 + 3 * (k - 1) + 2]});
    return out;
  }

  static int level(int node) { return pool_i[ip_jcon1 + 2 * (node - 1) + 1]; }

  // Nodes of level t of a list (pointer array, node array).
  static std::vector<int> level_list(std::int64_t ptr, std::int64_t list, int t) {
    std::vector<int> out;
    for (int k = pool_i[ptr + t - 1]; k < pool_i[ptr + t]; ++k) out.push_back(pool_i[list + k - 1]);
    return out;
  }

  static double weight_sum(int node) {
    double sum = 0.0;
    for (const Entry& e : stencil(node)) sum += e.weight;
    return sum;
  }

  void expect_stencil(int node, const std::vector<Entry>& expected, double tol = 1e-15) {
    const std::vector<Entry> got = stencil(node);
    ASSERT_EQ(got.size(), expected.size()) << "node " << node;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].node, expected[i].node) << "node " << node << " entry " << i;
      EXPECT_NEAR(got[i].weight, expected[i].weight, tol) << "node " << node << " entry " << i;
    }
  }

  std::vector<int> marker;
  int l1 = 0, l2 = 0, released = 0;
  void (*prefill_masters)() = nullptr;
};

#define EXPECT_RUN_ENDS(statement, pattern) \
  EXPECT_EXIT(                              \
      {                                     \
        dup2(2, 1);                         \
        statement;                          \
      },                                    \
      ::testing::ExitedWithCode(1), pattern)

// ------------------------------------------------------------ cubic hexahedra

// hexc node of a position code, and the codes of the hexc node order.
int hexc_node(int code) {
  for (int l = 0; l < 64; ++l)
    if (shape_detail::kHexcCodes[l] == code) return l + 1;
  return 0;
}

int code_of(int node) { return node >= 1 && node <= 64 ? shape_detail::kHexcCodes[node - 1] : 0; }

int digit(int code, int d) { return d == 0 ? code / 100 : d == 1 ? code / 10 % 10 : code % 10; }

int with_digit(int code, int d, int value) {
  int digits[3] = {code / 100, code / 10 % 10, code % 10};
  digits[d] = value;
  return 100 * digits[0] + 10 * digits[1] + digits[2];
}

// The two inner nodes of the edge between hexc corners a and b, the one
// nearer a first.
std::pair<int, int> edge_inner(int a, int b) {
  const int ca = code_of(a), cb = code_of(b);
  int d = 0;
  while (digit(ca, d) == digit(cb, d)) ++d;
  const bool rising = digit(ca, d) == 1;
  return {hexc_node(with_digit(ca, d, rising ? 2 : 3)), hexc_node(with_digit(ca, d, rising ? 3 : 2))};
}

// Further nodes of a sixteen-node face with these corners: the inner nodes of
// the sides c1-c2, c2-c3, c3-c4, c4-c1, then the interior node nearest each
// corner.
std::vector<int> cubic_face_further(const std::array<int, 4>& c) {
  std::vector<int> out;
  for (int s = 0; s < 4; ++s) {
    const auto [near, far] = edge_inner(c[s], c[(s + 1) % 4]);
    out.push_back(near);
    out.push_back(far);
  }
  // Directions along which the face varies.
  int code = code_of(c[0]);
  for (int j = 0; j < 4; ++j) {
    code = code_of(c[j]);
    for (int d = 0; d < 3; ++d) {
      bool varies = false;
      for (int k = 0; k < 4; ++k) varies |= digit(code_of(c[k]), d) != digit(code_of(c[0]), d);
      if (varies) code = with_digit(code, d, digit(code, d) == 1 ? 2 : 3);
    }
    out.push_back(hexc_node(code));
  }
  return out;
}

}  // namespace

TEST_F(NodeConstraints, LinearMeshHasTrivialTables) {
  allocate_nodes(12);
  allocate_node_tables(12);
  allocate_type(kHexl, 2);
  set_nodes_of(1, kHexl, {1, 2, 3, 4, 5, 6, 7, 8});
  set_nodes_of(2, kHexl, {5, 6, 7, 8, 9, 10, 11, 12});
  for (int i = 0; i < 12; ++i) pool_i[ip_node_type + i] = 1;
  build_connectivity();
  install_faces(find_faces());
  install_edges({{1, 2, 0, 0, 1, 1}, {5, 6, 0, 0, 1, 1}, {9, 10, 0, 0, 1, 1}});
  run();
  EXPECT_EQ(l1, 12);
  EXPECT_EQ(l2, 0);
  EXPECT_EQ(released, 0);
  EXPECT_EQ(model_counts.constraint_level_count, 1);
  std::vector<int> all(12);
  std::iota(all.begin(), all.end(), 1);
  for (int i = 1; i <= 12; ++i) {
    expect_stencil(i, {{i, 1.0}});
    EXPECT_TRUE(masters(i).empty());
    EXPECT_EQ(level(i), 1);
    EXPECT_EQ(pool_i[ip_node_merge + i - 1], 0);
    EXPECT_EQ(marker[i - 1], 0);
  }
  EXPECT_EQ(level_list(ip_jcon_ptr_free, ip_jcon_free, 1), all);
  EXPECT_TRUE(level_list(ip_jcon_ptr_node, ip_jcon_node, 1).empty());

  // Without cubic hexahedra no node or face is geometry-free.
  update_geofree_flags();
  for (int i = 0; i < 12; ++i) EXPECT_EQ(pool_i[ip_node_geofree + i], 0);
  for (int f = 0; f < model_counts.face_count; ++f) EXPECT_EQ(pool_i[ip_face_geofree + f], 0);
}

TEST_F(NodeConstraints, QuadraticTetrahedronAloneAndBesideLinearOnes) {
  // Quadratic tetrahedron on nodes 1-10 (mid-edge nodes 5: 1-2, 6: 2-3,
  // 7: 3-1, 8: 2-4, 9: 3-4, 10: 1-4) and a linear one on 1, 2, 11, 12 sharing
  // the edge 1-2.
  for (bool with_linear : {false, true}) {
    SetUp();
    const int n = with_linear ? 12 : 10;
    allocate_nodes(n);
    allocate_node_tables(n);
    allocate_type(kTetq, 1);
    set_nodes_of(1, kTetq, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    if (with_linear) {
      allocate_type(kTetl, 1);
      set_nodes_of(1, kTetl, {1, 2, 11, 12});
    }
    for (int i = 1; i <= n; ++i) pool_i[ip_node_type + i - 1] = (i >= 5 && i <= 10) ? 2 : 1;
    build_connectivity();
    install_faces(find_faces());
    const int low = with_linear ? 1 : 2;
    std::vector<EdgeData> edges = {{1, 2, 5, 0, 2, low}, {2, 3, 6, 0, 2, 2}, {3, 1, 7, 0, 2, 2},
                                   {2, 4, 8, 0, 2, 2},   {3, 4, 9, 0, 2, 2}, {1, 4, 10, 0, 2, 2}};
    if (with_linear)
      for (const auto& e : {std::array<int, 2>{1, 11}, {1, 12}, {2, 11}, {2, 12}, {11, 12}})
        edges.push_back({e[0], e[1], 0, 0, 1, 1});
    install_edges(edges);
    run();

    const int mids[6][3] = {{5, 1, 2}, {6, 2, 3}, {7, 3, 1}, {8, 2, 4}, {9, 3, 4}, {10, 1, 4}};
    for (const auto& m : mids) {
      expect_stencil(m[0], {{m[0], 0.25}, {m[1], 0.375}, {m[2], 0.375}});
      EXPECT_EQ(level(m[0]), 2) << m[0];
    }
    for (int c : {1, 2, 3, 4}) {
      expect_stencil(c, {{c, 1.0}});
      EXPECT_EQ(level(c), 1);
    }
    EXPECT_EQ(model_counts.constraint_level_count, 2);
    EXPECT_EQ(l1, 4 + 6 * 3 + (with_linear ? 2 : 0));
    if (!with_linear) {
      // Conforming: no masters, everything free.
      EXPECT_EQ(l2, 0);
      EXPECT_EQ(level_list(ip_jcon_ptr_free, ip_jcon_free, 1), (std::vector<int>{1, 2, 3, 4}));
      EXPECT_EQ(level_list(ip_jcon_ptr_free, ip_jcon_free, 2), (std::vector<int>{5, 6, 7, 8, 9, 10}));
      for (int i = 0; i < n; ++i) EXPECT_EQ(pool_i[ip_node_merge + i], 0);
      continue;
    }
    // The shared edge's mid node follows its ends.
    EXPECT_EQ(l2, 2);
    EXPECT_EQ(marker[4], 1);
    const std::vector<Master> m = masters(5);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].node, 1);
    EXPECT_EQ(m[1].node, 2);
    for (const Master& x : m) {
      EXPECT_EQ(x.w1, 0.5);
      EXPECT_EQ(x.w2, 0.5);
      EXPECT_EQ(x.mass, 0.5);
    }
    EXPECT_GT(level(5), level(1));
    EXPECT_GT(level(5), level(2));
    EXPECT_EQ(pool_i[ip_node_merge + 4], 1);
    EXPECT_EQ(level_list(ip_jcon_ptr_node, ip_jcon_node, 2), (std::vector<int>{5}));
    EXPECT_TRUE(level_list(ip_jcon_ptr_node, ip_jcon_node, 1).empty());
    EXPECT_EQ(level_list(ip_jcon_ptr_free, ip_jcon_free, 1), (std::vector<int>{1, 2, 3, 4, 11, 12}));
    EXPECT_EQ(level_list(ip_jcon_ptr_free, ip_jcon_free, 2), (std::vector<int>{6, 7, 8, 9, 10}));
  }
}

// A cubic hexahedron (nodes 1-64) and a linear hexahedron on its face
// xi = +1 (corners 2, 3, 7, 6; its other corners 65-68).
class CubicNextToLinear : public NodeConstraints {
 protected:
  void SetUp() override {
    NodeConstraints::SetUp();
    const int n = 68;
    allocate_nodes(n);
    allocate_node_tables(n);
    allocate_type(kHexl, 1);
    allocate_type(kHexc, 1);
    std::vector<int> hexc(64);
    std::iota(hexc.begin(), hexc.end(), 1);
    set_nodes_of(1, kHexc, hexc);
    set_nodes_of(1, kHexl, {2, 65, 66, 3, 6, 67, 68, 7});
    for (int i = 1; i <= n; ++i)
      pool_i[ip_node_type + i - 1] = i <= 8 || i > 64 ? 1 : i <= 32 ? 2 : i <= 56 ? 3 : 4;
    build_connectivity();
    faces = find_faces();
    for (FaceData& f : faces)
      if (f.hi == 6) f.further = cubic_face_further(f.corners);
    install_faces(faces);
    // The twelve cubic edges; the four on the shared face are transition edges.
    std::vector<EdgeData> edges;
    const int shared[4][2] = {{2, 3}, {3, 7}, {7, 6}, {6, 2}};
    for (int a = 1; a <= 8; ++a)
      for (int b = a + 1; b <= 8; ++b) {
        int differing = 0;
        for (int d = 0; d < 3; ++d) differing += digit(code_of(a), d) != digit(code_of(b), d);
        if (differing != 1) continue;
        bool transition = false;
        for (const auto& s : shared) transition |= (s[0] == a && s[1] == b) || (s[0] == b && s[1] == a);
        const auto [i1, i2] = edge_inner(a, b);
        edges.push_back({a, b, i1, i2, 3, transition ? 1 : 3});
      }
    for (const auto& e : {std::array<int, 2>{2, 65}, {3, 66}, {6, 67}, {7, 68}, {65, 66}, {66, 68}, {68, 67},
                          {67, 65}})
      edges.push_back({e[0], e[1], 0, 0, 1, 1});
    install_edges(edges);
  }

  std::vector<FaceData> faces;
};

TEST_F(CubicNextToLinear, SharedFaceNodesFollowTheCornersBilinearly) {
  run();
  const int shared = face_index(faces, {2, 3, 7, 6});
  ASSERT_GT(shared, 0);
  const FaceData& face = faces[shared - 1];
  ASSERT_EQ(face.corners, (std::array<int, 4>{2, 6, 7, 3}));  // made by the linear element
  EXPECT_EQ(face.hi, 6);
  EXPECT_EQ(face.lo, 2);
  // m1-m4 (nearest corners 2, 6, 7, 3) are hexc nodes 37 (422), 40 (423),
  // 39 (433), 38 (432).
  const int m[4] = {37, 40, 39, 38};
  const double rows[4][4] = {{4, 2, 1, 2}, {2, 4, 2, 1}, {1, 2, 4, 2}, {2, 1, 2, 4}};
  const double mass[4][4] = {
      {0.64, 0.16, 0.04, 0.16}, {0.16, 0.64, 0.16, 0.04}, {0.04, 0.16, 0.64, 0.16}, {0.16, 0.04, 0.16, 0.64}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(face.further[8 + i], m[i]);
    const std::vector<Master> got = masters(m[i]);
    ASSERT_EQ(got.size(), 4u);
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(got[j].node, face.corners[j]);
      EXPECT_NEAR(got[j].w1, rows[i][j] / 9.0, 1e-15);
      EXPECT_EQ(got[j].w2, got[j].w1);
      EXPECT_NEAR(got[j].mass, mass[i][j], 1e-14);
    }
    EXPECT_EQ(level(m[i]), 3);
    EXPECT_EQ(marker[m[i] - 1], 1);
    EXPECT_EQ(pool_i[ip_node_merge + m[i] - 1], 1);
  }
  // m1's stencil: the tensor product of the cubic blend weights at -1/3.
  const double u = -0.33333;
  const double a = (1 - u) * (1 - u) / 4, b = (1 - u) * (1 - u * u) / 4, d = (1 + u) * (1 - u * u) / 4,
               c = (1 + u) * (1 + u) / 4;
  EXPECT_NEAR(a, 0.44444222222500007, 1e-16);
  EXPECT_NEAR(b, 0.2962962962907407, 1e-16);
  EXPECT_NEAR(d, 0.14814925925925923, 1e-16);
  EXPECT_NEAR(c, 0.111112222225, 1e-16);
  std::vector<Entry> m1;
  const double w[16] = {a * a, a * c, c * c, a * c, a * b, a * d, c * b, c * d,
                        c * d, c * b, a * d, a * b, b * b, b * d, d * d, b * d};
  for (int k = 0; k < 4; ++k) m1.push_back({face.corners[k], w[k]});
  for (int k = 0; k < 8; ++k) m1.push_back({face.further[k], w[4 + k]});
  for (int k = 0; k < 4; ++k) m1.push_back({m[k], w[12 + k]});
  expect_stencil(37, m1);

  // Transition edge 2-3: inner nodes 11 (nearer 2) and 12 follow the ends at
  // thirds, with mass shares 0.8 / 0.2.
  const std::vector<Master> e11 = masters(11), e12 = masters(12);
  ASSERT_EQ(e11.size(), 2u);
  ASSERT_EQ(e12.size(), 2u);
  EXPECT_EQ(e11[0].node, 2);
  EXPECT_NEAR(e11[0].w1, 2.0 / 3.0, 1e-15);
  EXPECT_EQ(e11[0].mass, 0.8);
  EXPECT_NEAR(e11[1].w1, 1.0 / 3.0, 1e-15);
  EXPECT_EQ(e11[1].mass, 0.2);
  EXPECT_NEAR(e12[0].w1, 1.0 / 3.0, 1e-15);
  EXPECT_EQ(e12[1].mass, 0.8);
  expect_stencil(11, {{11, 0.2963}, {2, 0.44444}, {3, 0.11111}, {12, 0.14815}});
  expect_stencil(12, {{12, 0.2963}, {2, 0.11111}, {3, 0.44444}, {11, 0.14815}});

  // Levels: corners 1; edge nodes 2; face nodes 3; body nodes 4.
  EXPECT_EQ(model_counts.constraint_level_count, 4);
  for (int node : {1, 2, 65}) EXPECT_EQ(level(node), 1);
  for (int node : {9, 11, 12, 27, 30}) EXPECT_EQ(level(node), 2) << node;
  for (int node : {33, 49, 37}) EXPECT_EQ(level(node), 3) << node;
  for (int node = 57; node <= 64; ++node) EXPECT_EQ(level(node), 4);
  EXPECT_EQ(level_list(ip_jcon_ptr_node, ip_jcon_node, 2), (std::vector<int>{11, 12, 19, 20, 27, 28, 29, 30}));
  EXPECT_EQ(level_list(ip_jcon_ptr_node, ip_jcon_node, 3), (std::vector<int>{37, 38, 39, 40}));
  EXPECT_EQ(l2, 8 * 2 + 4 * 4);
  EXPECT_EQ(released, 0);

  // Every stencil sums to one, the 64-entry body stencils included.
  for (int node = 1; node <= 68; ++node) EXPECT_NEAR(weight_sum(node), 1.0, 2e-5) << node;
  for (int node = 57; node <= 64; ++node) {
    EXPECT_EQ(stencil(node).size(), 64u);
    EXPECT_NEAR(weight_sum(node), 1.0, 1e-12);
  }
  const std::vector<Entry> body = stencil(57);  // (222): node 1 (111) weighs a^3
  EXPECT_EQ(body[0].node, 1);
  EXPECT_NEAR(body[0].weight, a * a * a, 1e-15);
}

TEST_F(CubicNextToLinear, GeometryFreeFlags) {
  run();
  update_geofree_flags();
  // The eight interior nodes of the cubic hexahedron follow the element.
  for (int node = 57; node <= 64; ++node) EXPECT_EQ(pool_i[ip_node_geofree + node - 1], 2);
  for (int node = 37; node <= 40; ++node) EXPECT_EQ(pool_i[ip_node_geofree + node - 1], 0);  // constrained
  for (int node : {33, 36, 41, 49, 56}) EXPECT_EQ(pool_i[ip_node_geofree + node - 1], 1) << node;
  for (int node : {1, 8, 9, 65}) EXPECT_EQ(pool_i[ip_node_geofree + node - 1], 0) << node;
  int flagged = 0;
  for (int f = 1; f <= model_counts.face_count; ++f) flagged += pool_i[ip_face_geofree + f - 1];
  EXPECT_EQ(flagged, 5);
  EXPECT_EQ(pool_i[ip_face_geofree + face_index(faces, {2, 3, 7, 6}) - 1], 0);

  // A face flag is never cleared: a rigid interior node keeps the face.
  extend("ip_node_rigid", 68, "i");
  pool_i[ip_node_rigid + 32] = 1;  // node 33
  update_geofree_flags();
  EXPECT_EQ(pool_i[ip_node_geofree + 32], 1);
}

TEST(NodeConstraintBlend, PrismInteriorWeightsSumToOne) {
  // The cubic prism's two body nodes use the non-negative prism functions at
  // the centre of the triangle and thickness -1/3 / +1/3.
  const double area[3] = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
  for (double zeta : {-1.0 / 3.0, 1.0 / 3.0}) {
    double sum = 0.0;
    for (int l = 1; l <= 40; ++l) {
      const double w = blend_function_pric(area, zeta, l);
      EXPECT_GE(w, 0.0);
      sum += w;
    }
    EXPECT_NEAR(sum, 1.0, 1e-14);
  }
  EXPECT_EQ(blend_function_pric(area, 0.0, 41), 0.0);
}

TEST_F(NodeConstraints, TwoWayMergeIsReleasedAndSettles) {
  // Nodes 2 and 3 each have the other as master (reserved by the tied-node
  // set-up: one master slot, level code 1).
  allocate_nodes(3);
  allocate_node_tables(3);
  for (int i = 0; i < 3; ++i) pool_i[ip_node_type + i] = 1;
  for (int node : {2, 3}) {
    pool_i[ip_jcon1 + 2 * (node - 1)] = 1;
    pool_i[ip_jcon1 + 2 * (node - 1) + 1] = 1;
  }
  install_faces({});
  install_edges({});
  prefill_masters = [] {
    // Masters written by the tied-node set-up into the reserved slots.
    const int pairs[2][2] = {{2, 3}, {3, 2}};
    for (const auto& p : pairs) {
      const int k = pool_i[ip_jcon1 + 2 * (p[0] - 1)];
      pool_i[ip_jcon2 + k - 1] = p[1];
      pool_r[ip_scon2 + 3 * (k - 1)] = pool_r[ip_scon2 + 3 * (k - 1) + 1] = pool_r[ip_scon2 + 3 * (k - 1) + 2] = 1.0;
    }
  };
  std::vector<int> records(40 * 3, 0);
  run(records.data());
  EXPECT_EQ(l2, 2);
  EXPECT_EQ(released, 1);
  // Node 2 was raised in a sweep counted above 100 and released first.
  EXPECT_EQ(pool_i[ip_scratch_1 + 3 + 1], 1);
  EXPECT_EQ(pool_i[ip_scratch_1 + 3 + 2], 0);
  EXPECT_EQ(records[40 * 1 + 5], 2);
  EXPECT_EQ(pool_i[ip_merge_type + 1], 2);
  EXPECT_EQ(pool_i[ip_merge_type + 2], 0);
  EXPECT_EQ(pool_i[ip_node_merge + 1], 0);
  EXPECT_EQ(pool_i[ip_node_merge + 2], 1);
  // The levels were compacted after the release: 1 and 2.
  EXPECT_EQ(level(2), 1);
  EXPECT_EQ(level(3), 2);
  EXPECT_EQ(model_counts.constraint_level_count, 2);
  EXPECT_EQ(level_list(ip_jcon_ptr_node, ip_jcon_node, 2), (std::vector<int>{3}));
}

TEST_F(NodeConstraints, FreeNodesSpreadOverEachOtherEndTheRunAsCyclic) {
  // Node 3 is the mid node of edge 1-2 and node 2 that of edge 3-4: two free
  // nodes of different types in each other's stencils raise each other in
  // every sweep, and no release breaks a chain of free nodes.
  allocate_nodes(4);
  allocate_node_tables(4);
  const int types[4] = {1, 2, 3, 1};
  for (int i = 0; i < 4; ++i) pool_i[ip_node_type + i] = types[i];
  allocate_type(kTetq, 1);
  set_nodes_of(1, kTetq, {1, 2, 3, 4, 3, 2, 0, 0, 0, 0});
  install_faces({});
  install_edges({{1, 2, 3, 0, 2, 2}, {3, 4, 2, 0, 2, 2}});
  EXPECT_RUN_ENDS(run(), "Too many cyclic dependencies");
}

TEST_F(NodeConstraints, WritesBeyondTheCountedSlotsAreAnError) {
  // An edge whose mid node belongs to no quadratic element: one stencil slot
  // counted, three to be written.
  allocate_nodes(3);
  allocate_node_tables(3);
  for (int i = 0; i < 3; ++i) pool_i[ip_node_type + i] = 1;
  install_faces({});
  install_edges({{1, 2, 3, 0, 2, 2}});
  EXPECT_RUN_ENDS(run(), "Not enough memory allocated \\(1003\\)");
}

// A chain of free mid-edge nodes 2..n, each spread over the previous one of a
// lower node type (node k has type k), so that node k lies on level k.
class LevelChain : public NodeConstraints {
 protected:
  void build_chain(int n) {
    allocate_nodes(n);
    allocate_node_tables(n);
    const int elements = (n - 1 + 5) / 6;
    allocate_type(kTetq, elements);  // the chain nodes are their mid-edge nodes
    for (int e = 1; e <= elements; ++e) {
      std::vector<int> nodes = {1, 1, 1, 1};
      for (int k = 0; k < 6; ++k) {
        const int node = 2 + 6 * (e - 1) + k;
        nodes.push_back(node <= n ? node : 0);
      }
      set_nodes_of(e, kTetq, nodes);
    }
    std::vector<EdgeData> edges;
    for (int node = 1; node <= n; ++node) pool_i[ip_node_type + node - 1] = node;
    for (int node = 2; node <= n; ++node) edges.push_back({node - 1, 1, node, 0, 2, 2});
    install_faces({});
    install_edges(edges);
  }
};

TEST_F(LevelChain, MoreThan300LevelsEndTheRun) {
  build_chain(301);
  EXPECT_RUN_ENDS(run(), "Too long chains of interdependent nodes \\(1301\\)");
}

TEST_F(LevelChain, ThreeHundredLevelsAreAccepted) {
  build_chain(300);
  run();
  EXPECT_EQ(model_counts.constraint_level_count, 300);
  EXPECT_EQ(level_list(ip_jcon_ptr_free, ip_jcon_free, 300), (std::vector<int>{300}));
  EXPECT_EQ(level_list(ip_jcon_ptr_free, ip_jcon_free, 1), (std::vector<int>{1}));
  EXPECT_EQ(pool_i[ip_jcon_ptr_free + 300], 301);
}

TEST_F(NodeConstraints, FaceListRecordOfTheBinaryInfoFile) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quentar_faces_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "quentar.bnfo").string();
  ASSERT_TRUE(open_unit(kBnfoUnit, path, {.status = UnitStatus::replace, .form = UnitForm::unformatted}));
  allocate_nodes(5);
  allocate_node_tables(5);
  bnfo_write_faces();  // no faces: nothing
  install_faces({FaceData{{1, 2, 3, 4}, 2, 2, {}, {}}, FaceData{{3, 5, 1, 0}, 1, 1, {}, {}}});
  bnfo_write_faces();
  close_unit(kBnfoUnit);
  ASSERT_TRUE(open_unit(kBnfoUnit, path, {.status = UnitStatus::old_file, .form = UnitForm::unformatted}));
  std::vector<std::byte> record;
  ASSERT_EQ(read_record(kBnfoUnit, record), RecordStatus::ok);
  std::vector<std::int32_t> values(record.size() / 4);
  std::memcpy(values.data(), record.data(), record.size());
  EXPECT_EQ(values, (std::vector<std::int32_t>{1001, 0, 1001, 1002, 1003, 1004, 1003, 1005, 1001, 0}));
  EXPECT_EQ(read_record(kBnfoUnit, record), RecordStatus::end_of_file);
  close_unit(kBnfoUnit);
  fs::remove_all(dir);
}
