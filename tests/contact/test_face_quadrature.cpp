// Contact points of one face: the point counts and weights of every face type
// and accuracy level, the Gauss-Legendre tables, the local edge codes, and
// the split of the face types into contact triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "core/contact/face_quadrature.h"
#include "core/contact/face_types.h"

namespace {

struct Points {
  int n = 0;
  double a_ref = 0.0;
  std::vector<double> xi = std::vector<double>(3 * kMaxFacePoints, -9.0);
  std::vector<double> w = std::vector<double>(kMaxFacePoints, -9.0);
  std::vector<std::int32_t> codes = std::vector<std::int32_t>(2 * kMaxFacePoints, -9);
  double weight_sum() const { return std::accumulate(w.begin(), w.begin() + n, 0.0); }
  std::array<int, 2> code(int p) const { return {codes[2 * p], codes[2 * p + 1]}; }
};

Points points_of(int type, int level, int edge_flag, int surface = 1, int n_xi = -1, int n_eta = -1) {
  Points p;
  if (n_xi < 0) n_xi = type % 2 == 1 ? std::max(level - 1, 1) : 1;
  if (n_eta < 0) n_eta = n_xi;
  face_contact_points(type, p.n, p.xi.data(), p.w.data(), p.codes.data(), p.a_ref, n_xi, n_eta, level, edge_flag,
                      surface);
  return p;
}

TEST(FaceQuadrature, PointCountsAndWeightsPerFaceTypeAndLevel) {
  struct Case {
    int type, level, edge_flag, surface, n_xi, n_eta;
    int points;
    int edge_points;
  };
  const Case cases[] = {
      // Triangles: 12 points at levels 1 and 2, 19 from level 3, 3 edge points.
      {1, 1, 0, 1, -1, -1, 12, 0},
      {1, 2, 0, 1, -1, -1, 12, 0},
      {1, 3, 0, 1, -1, -1, 19, 0},
      {3, 2, 1, 1, -1, -1, 15, 3},
      {5, 3, 1, 1, -1, -1, 22, 3},
      {5, 9, 0, 0, -1, -1, 19, 0},
      // Four- and nine-node quadrilaterals: 3 points per side and level.
      {2, 1, 0, 1, -1, -1, 2 * 2, 0},
      {2, 1, 0, 0, -1, -1, 1, 0},
      {2, 2, 0, 1, -1, -1, 3 * 3, 0},
      {4, 2, 0, 0, -1, -1, 3 * 3, 0},
      {2, 3, 0, 1, -1, -1, 4 * 4, 0},
      {2, 2, 1, 1, -1, -1, 3 * 3 + 4 * 3, 4 * 3},
      // A face twice as long as wide at level 3: 7 by 4 points.
      {2, 3, 0, 1, 2, 1, 7 * 4, 0},
      // Sixteen-node quadrilaterals: 4 points per side.
      {6, 2, 0, 1, -1, -1, 4 * 4, 0},
      {6, 1, 0, 0, -1, -1, 2 * 2, 0},
      // Counts beyond the tables round up to the next rule: 13 -> 18, 19 -> 24,
      // 25 and more -> 48 (with its 192 edge points, the largest face).
      {2, 12, 0, 1, -1, -1, 18 * 18, 0},
      {2, 20, 0, 1, -1, -1, 24 * 24, 0},
      {6, 1000, 1, 1, 1000, 1000, 48 * 48 + 4 * 48, 4 * 48},
      {2, 2147483647, 1, 1, 48, 48, 48 * 48 + 4 * 48, 4 * 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " level " << c.level << " edge " << c.edge_flag
                                    << " surface " << c.surface);
    const Points p = points_of(c.type, c.level, c.edge_flag, c.surface, c.n_xi, c.n_eta);
    ASSERT_EQ(p.n, c.points);
    ASSERT_LE(p.n, kMaxFacePoints);
    EXPECT_NEAR(p.weight_sum(), 1.0 + 0.01 * c.edge_points, 3e-5);
    EXPECT_DOUBLE_EQ(p.a_ref, face_reference_area(c.type));
    for (int k = 0; k < p.n; ++k) {
      const double* x = p.xi.data() + 3 * k;
      const double third = c.type % 2 == 1 ? 1.0 - x[0] - x[1] : 0.0;
      EXPECT_DOUBLE_EQ(x[2], third);
    }
  }
}

TEST(FaceQuadrature, ReferenceAreasAndTriangleRules) {
  const double areas[6] = {4, 2, 1, 0.5, 0.44444444, 0.22222222};
  for (int t = 1; t <= 6; ++t) EXPECT_DOUBLE_EQ(face_reference_area(t), areas[t - 1]);
  EXPECT_EQ(face_reference_area(0), 0.0);
  // The first and the corner points of the 12-point rule, the centre of the
  // 19-point rule, in single precision.
  const Points p12 = points_of(1, 2, 1);
  EXPECT_EQ(p12.xi[0], static_cast<double>(0.87382197f));
  EXPECT_EQ(p12.w[0], static_cast<double>(0.050844900f));
  EXPECT_EQ(p12.code(0), (std::array<int, 2>{1, 3}));
  EXPECT_EQ(p12.code(3), (std::array<int, 2>{0, 0}));
  // Edge points (0, 0.5) code 2, (0.5, 0) code 3, (0.5, 0.5) code 1.
  EXPECT_EQ(p12.xi[3 * 12], 0.0);
  EXPECT_EQ(p12.xi[3 * 12 + 1], 0.5);
  EXPECT_EQ(p12.code(12), (std::array<int, 2>{2, 0}));
  EXPECT_EQ(p12.code(13), (std::array<int, 2>{3, 0}));
  EXPECT_EQ(p12.code(14), (std::array<int, 2>{1, 0}));
  EXPECT_EQ(p12.w[14], 0.01);
  const Points p19 = points_of(5, 3, 0);
  EXPECT_EQ(p19.xi[0], static_cast<double>(0.33333334f));
  EXPECT_EQ(p19.code(10), (std::array<int, 2>{3, 1}));
  // Only the flag value 1 adds edge points.
  EXPECT_EQ(points_of(1, 2, 2).n, 12);
  EXPECT_EQ(points_of(2, 2, 2).n, 9);
}

TEST(FaceQuadrature, QuadrilateralGridCodes) {
  // 3 x 3 points: i runs over xi (outer), j over eta (inner).
  const Points p = points_of(2, 2, 1);
  EXPECT_EQ(p.xi[0], static_cast<double>(static_cast<float>(-0.7746)));
  EXPECT_EQ(p.xi[1], p.xi[0]);
  EXPECT_EQ(p.code(0), (std::array<int, 2>{4, 1}));  // i = 1, j = 1
  EXPECT_EQ(p.code(1), (std::array<int, 2>{4, 0}));  // i = 1, j = 2
  EXPECT_EQ(p.code(2), (std::array<int, 2>{4, 3}));  // i = 1, j = 3
  EXPECT_EQ(p.code(3), (std::array<int, 2>{1, 0}));  // i = 2, j = 1
  EXPECT_EQ(p.code(4), (std::array<int, 2>{0, 0}));  // centre
  EXPECT_EQ(p.code(8), (std::array<int, 2>{2, 3}));  // i = 3, j = 3
  EXPECT_NEAR(p.w[4], 0.25 * 0.88889 * 0.88889, 1e-6);
  // Edge points: (xi_i, -1) and (xi_i, 1) per i, then (-1, eta_j) and (1, eta_j).
  EXPECT_EQ(p.xi[3 * 9 + 1], -1.0);
  EXPECT_EQ(p.code(9), (std::array<int, 2>{4, 1}));
  EXPECT_EQ(p.code(10), (std::array<int, 2>{4, 3}));
  EXPECT_EQ(p.code(11), (std::array<int, 2>{1, 0}));
  EXPECT_EQ(p.code(12), (std::array<int, 2>{3, 0}));
  EXPECT_EQ(p.xi[3 * 15], -1.0);
  EXPECT_EQ(p.code(15), (std::array<int, 2>{4, 1}));
  EXPECT_EQ(p.code(16), (std::array<int, 2>{2, 1}));
  EXPECT_EQ(p.code(17), (std::array<int, 2>{4, 0}));
  // One point per direction: (0, 0), weight 1, codes (4, 1).
  const Points one = points_of(2, 1, 0, 0);
  EXPECT_EQ(one.xi[0], 0.0);
  EXPECT_EQ(one.xi[1], 0.0);
  EXPECT_EQ(one.w[0], 1.0);
  EXPECT_EQ(one.code(0), (std::array<int, 2>{4, 1}));
}

TEST(FaceQuadrature, GaussTablesHoldTheRoundedRules) {
  EXPECT_EQ(gauss_abscissa(1, 1), 0.0);
  EXPECT_EQ(gauss_weight(1, 1), 2.0);
  EXPECT_EQ(gauss_abscissa(2, 2), static_cast<double>(0.57735f));
  EXPECT_EQ(gauss_weight(2, 1), 1.0);
  EXPECT_EQ(gauss_abscissa(3, 1), static_cast<double>(-0.7746f));
  EXPECT_EQ(gauss_abscissa(3, 2), 0.0);
  EXPECT_EQ(gauss_weight(3, 2), static_cast<double>(0.88889f));
  EXPECT_EQ(gauss_weight(3, 3), static_cast<double>(0.55556f));
  const double six[3] = {0.23862, 0.66121, 0.93247}, six_w[3] = {0.46791, 0.36076, 0.17132};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(gauss_abscissa(6, 4 + k), static_cast<double>(static_cast<float>(six[k])));
    EXPECT_EQ(gauss_weight(6, 4 + k), static_cast<double>(static_cast<float>(six_w[k])));
  }
  EXPECT_EQ(gauss_abscissa(18, 1), static_cast<double>(-0.991565f));
  EXPECT_EQ(gauss_weight(18, 1), static_cast<double>(0.021616f));
  for (int m : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 18, 24, 48}) {
    double sum = 0.0;
    for (int i = 1; i <= m; ++i) {
      sum += gauss_weight(m, i);
      if (i > 1) {
        EXPECT_LT(gauss_abscissa(m, i - 1), gauss_abscissa(m, i)) << m;
      }
    }
    // The five-decimal weights of the 12-point rule sum to 2.00002.
    EXPECT_NEAR(sum, 2.0, 2.1e-5) << m;
  }
  // The other columns are empty.
  EXPECT_EQ(gauss_weight(13, 1), 0.0);
  EXPECT_EQ(gauss_weight(49, 1), 0.0);
}

TEST(FaceQuadrature, SideRatiosNeverBecomeUndefinedIntegers) {
  EXPECT_EQ(side_ratio_count(1.0), 1);
  EXPECT_EQ(side_ratio_count(2.5), 3);
  EXPECT_EQ(side_ratio_count(2.49), 2);
  EXPECT_EQ(side_ratio_count(47.6), 48);
  EXPECT_EQ(side_ratio_count(1e300), 48);
  EXPECT_EQ(side_ratio_count(std::numeric_limits<double>::infinity()), 48);
  EXPECT_EQ(side_ratio_count(std::numeric_limits<double>::quiet_NaN()), 1);
}

TEST(FaceTypes, ReversedNodeLists) {
  const auto list = [](std::initializer_list<int> head) {
    std::array<std::int32_t, 16> a{};
    std::iota(a.begin(), a.end(), 101);
    std::copy(head.begin(), head.end(), a.begin());
    return a;
  };
  auto tri = list({1, 2, 3, 0});
  reverse_face_nodes(tri.data(), 1);
  EXPECT_EQ(std::vector<int>(tri.begin(), tri.begin() + 5), (std::vector<int>{3, 2, 1, 1, 105}));
  reverse_face_nodes(tri.data(), 1);
  EXPECT_EQ(std::vector<int>(tri.begin(), tri.begin() + 4), (std::vector<int>{1, 2, 3, 3}));
  const std::vector<std::vector<int>> expected = {
      {4, 3, 2, 1},
      {3, 2, 1, 5, 4, 6},
      {4, 3, 2, 1, 7, 6, 5, 8, 9},
      {3, 2, 1, 7, 6, 5, 4, 9, 8, 10},
      {4, 3, 2, 1, 10, 9, 8, 7, 6, 5, 12, 11, 16, 15, 14, 13},
  };
  for (int type = 2; type <= 6; ++type) {
    auto nodes = list({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const auto original = nodes;
    reverse_face_nodes(nodes.data(), type);
    const std::vector<int>& e = expected[type - 2];
    EXPECT_EQ(std::vector<int>(nodes.begin(), nodes.begin() + e.size()), e) << type;
    EXPECT_TRUE(std::equal(nodes.begin() + e.size(), nodes.end(), original.begin() + e.size())) << type;
    reverse_face_nodes(nodes.data(), type);
    EXPECT_EQ(nodes, original) << type;
  }
  for (int type : {0, 7, -1}) {
    auto nodes = list({1, 2, 3, 4});
    const auto original = nodes;
    reverse_face_nodes(nodes.data(), type);
    EXPECT_EQ(nodes, original) << type;
  }
}

TEST(FaceTypes, SplitIntoContactTriangles) {
  std::array<std::int32_t, 16> nodes{};
  std::iota(nodes.begin(), nodes.end(), 1);
  struct Case {
    int face_type, element_type, triangles;
  };
  for (const Case c : {Case{1, 2, 1}, Case{1, 100, 2}, Case{2, 2, 2}, Case{2, 100, 4}, Case{3, 3, 4}, Case{4, 4, 8},
                       Case{5, 5, 9}, Case{6, 6, 18}, Case{3, 100, 4}}) {
    std::int32_t tri[3 * kMaxFaceTriangles] = {};
    double xi[6 * kMaxFaceTriangles] = {}, w[2 * kMaxFaceTriangles] = {};
    int n = -1;
    split_face_into_triangles(c.face_type, c.element_type, nodes.data(), tri, xi, w, n);
    EXPECT_EQ(n, c.triangles) << c.face_type << " " << c.element_type;
    for (int k = 0; k < kMaxFaceTriangles; ++k) {
      EXPECT_EQ(w[2 * k], 1.0);
      EXPECT_EQ(w[2 * k + 1], 0.0);
    }
  }
  // A shell's four-node face: (N2, N3, N1), (N4, N1, N3), then the same two
  // triangles reversed.
  std::int32_t tri[3 * kMaxFaceTriangles] = {};
  double xi[6 * kMaxFaceTriangles] = {}, w[2 * kMaxFaceTriangles] = {};
  int n = 0;
  split_face_into_triangles(2, 100, nodes.data(), tri, xi, w, n);
  EXPECT_EQ(std::vector<int>(tri, tri + 12), (std::vector<int>{2, 3, 1, 4, 1, 3, 1, 3, 2, 3, 1, 4}));
  EXPECT_EQ(std::vector<double>(xi, xi + 6), (std::vector<double>{1, -1, 1, 1, -1, -1}));
  // Cut along either diagonal, each triangle of a four-node face carries the
  // natural coordinates of its own corners, turns counter-clockwise in them,
  // the two of a side cover the face (areas 2 + 2), and a shell's back side
  // is its front side reversed.
  const double corner_xi[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const bool other : {false, true}) {
    split_face_into_triangles(2, 100, nodes.data(), tri, xi, w, n, other);
    ASSERT_EQ(n, 4);
    double area = 0.0;
    for (int t = 0; t < 4; ++t) {
      for (int k = 0; k < 3; ++k) {
        const int c = tri[3 * t + k];
        ASSERT_TRUE(c >= 1 && c <= 4) << other;
        EXPECT_EQ(xi[6 * t + 2 * k], corner_xi[c - 1][0]) << other << " " << t;
        EXPECT_EQ(xi[6 * t + 2 * k + 1], corner_xi[c - 1][1]) << other << " " << t;
      }
      const double* q = xi + 6 * t;
      const double twice = (q[2] - q[0]) * (q[5] - q[1]) - (q[3] - q[1]) * (q[4] - q[0]);
      if (t < 2) {
        EXPECT_GT(twice, 0.0) << other << " " << t;
        area += 0.5 * twice;
        EXPECT_EQ(tri[3 * (t + 2)], tri[3 * t + 2]);
        EXPECT_EQ(tri[3 * (t + 2) + 1], tri[3 * t + 1]);
        EXPECT_EQ(tri[3 * (t + 2) + 2], tri[3 * t]);
      }
    }
    EXPECT_EQ(area, 4.0) << other;
    // The diagonal the two triangles share.
    const std::vector<int> shared = other ? std::vector<int>{2, 4} : std::vector<int>{1, 3};
    for (int t = 0; t < 2; ++t)
      for (const int c : shared) EXPECT_NE(std::find(tri + 3 * t, tri + 3 * t + 3, c), tri + 3 * t + 3) << other;
  }
  // The cubic triangle keeps the decimal coordinates 0.66667 and 0.33333.
  split_face_into_triangles(5, 5, nodes.data(), tri, xi, w, n);
  EXPECT_EQ(xi[2], 0.66667);
  EXPECT_EQ(xi[3], 0.33333);
  // Other face types leave the outputs untouched.
  n = -7;
  tri[0] = -3;
  split_face_into_triangles(7, 2, nodes.data(), tri, xi, w, n);
  EXPECT_EQ(n, -7);
  EXPECT_EQ(tri[0], -3);
}

TEST(FaceTypes, LoadWeightsSumToOneOverTheFaceNodes) {
  // Node counts per face type; a distributed impulse must keep its total.
  const int node_count[7] = {0, 3, 4, 6, 9, 10, 16};
  for (int type = 1; type <= 6; ++type) {
    double w[16];
    face_node_weights(type, w);
    double sum = 0.0;
    for (int k = 0; k < 16; ++k) {
      if (k >= node_count[type]) {
        EXPECT_EQ(w[k], 0.0) << "type " << type << " entry " << k;
      }
      sum += w[k];
    }
    EXPECT_NEAR(sum, 1.0, 1e-15) << "type " << type;
  }
  double w[16];
  face_node_weights(2, w);
  EXPECT_EQ(w[3], 0.25);
  face_node_weights(4, w);  // corners, mid-sides, centre
  EXPECT_DOUBLE_EQ(w[0], 1.0 / 36.0);
  EXPECT_DOUBLE_EQ(w[4], 1.0 / 9.0);
  EXPECT_DOUBLE_EQ(w[8], 4.0 / 9.0);
  face_node_weights(6, w);
  EXPECT_DOUBLE_EQ(w[12], 9.0 / 64.0);
  face_node_weights(0, w);
  EXPECT_EQ(std::accumulate(w, w + 16, 0.0), 0.0);
  face_node_weights(7, w);
  EXPECT_EQ(std::accumulate(w, w + 16, 0.0), 0.0);
}

}  // namespace
