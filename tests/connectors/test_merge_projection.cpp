// Projection of slave nodes onto normal-offset master faces: converged
// points, the outside distance beyond an edge, failed projections, the
// planar start of triangles and the bounding box of a node list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/connectors/merge_projection.h"

namespace {

// A unit square in the plane z = 0 (nodes 1-4) with normals +z, and a slave
// node 5 whose position and normal each test sets.
struct Square {
  double coords[15] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0};
  double normals[15] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, -1};
  std::int32_t quad[4] = {1, 2, 3, 4};
  std::int32_t tri[4] = {1, 2, 3, 3};
  double up[3] = {0, 0, 1};

  struct Result {
    double local[3] = {0, 0, 0};
    double d = 0.0, outside = 0.0;
    double normal[3] = {};
    int tied = 0;
  };
  Result project(const double* p, int type, double tolerance) {
    for (int c = 0; c < 3; ++c) coords[12 + c] = p[c];
    Result r;
    merge_project_node(coords, p, normals, type == 2 ? quad : tri, type, r.local, r.d, r.normal, r.tied, 5, r.outside,
                       tolerance, up, 1.0);
    return r;
  }
};

TEST(MergeProjection, QuadrilateralPointsAndTies) {
  struct Case {
    double p[3];
    double tolerance;
    double xi, eta, d, outside;
    int tied;
  };
  const Case cases[] = {
      // On the face at its centre: the first iteration, xi = eta = d = 0.
      {{0.5, 0.5, 0.0}, 0.01, 0.0, 0.0, 0.0, 0.0, 1},
      // Above the face: d is the normal distance; tied only within the tolerance.
      {{0.25, 0.75, 0.003}, 0.01, -0.5, 0.5, 0.003, 0.0, 1},
      {{0.25, 0.75, 0.003}, 0.002, -0.5, 0.5, 0.003, 0.0, 0},
      // 0.2 face lengths beyond the edge x = 1: xi = 1.4, outside 0.2 h.
      {{1.2, 0.5, 0.0}, 0.25, 1.4, 0.0, 0.0, 0.2, 1},
      {{1.2, 0.5, 0.0}, 0.15, 1.4, 0.0, 0.0, 0.2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p[0] << " " << c.p[1] << " " << c.p[2] << " tol " << c.tolerance);
    Square s;
    const auto r = s.project(c.p, 2, c.tolerance);
    EXPECT_NEAR(r.local[0], c.xi, 1e-6);
    EXPECT_NEAR(r.local[1], c.eta, 1e-6);
    EXPECT_NEAR(r.d, c.d, 1e-6);
    EXPECT_NEAR(r.outside, c.outside, 1e-6);
    EXPECT_EQ(r.tied, c.tied);
    EXPECT_NEAR(r.normal[2], 1.0, 1e-12);
  }
}

TEST(MergeProjection, QuadrilateralBeyondItsRangeFails) {
  Square s;
  const double p[3] = {2.0, 0.5, 0.0};  // xi = 3
  const auto r = s.project(p, 2, 100.0);
  EXPECT_EQ(r.d, kProjectionFailed);
  EXPECT_EQ(r.tied, 0);
}

TEST(MergeProjection, TriangleStartsPlanarAndTiesByExcursion) {
  Square s;
  // Inside: converges to the area coordinates of the point.
  const double inside[3] = {0.75, 0.25, 0.001};
  auto r = s.project(inside, 1, 0.01);
  EXPECT_NEAR(r.local[0], 0.25, 1e-6);
  EXPECT_NEAR(r.local[1], 0.5, 1e-6);
  EXPECT_NEAR(r.local[2], 0.25, 1e-6);
  EXPECT_NEAR(r.d, 0.001, 1e-6);
  EXPECT_EQ(r.tied, 1);
  // Far outside: the planar start is the result (not a failure).
  const double far[3] = {3.0, -2.0, 0.5};
  r = s.project(far, 1, 100.0);
  EXPECT_NE(r.d, kProjectionFailed);
  EXPECT_NEAR(r.d, 0.5, 1e-12);
  EXPECT_EQ(r.tied, 0);
  // Just outside the edge by 0.4 % and 0.6 % of the height.
  const double h = std::sqrt(0.5);  // height over the hypotenuse 1-3
  for (const auto& [excursion, tied] : {std::pair{0.004, 1}, std::pair{0.006, 0}}) {
    const double p[3] = {0.5 - excursion * h / std::sqrt(2.0), 0.5 + excursion * h / std::sqrt(2.0), 0.0};
    Square t;
    EXPECT_EQ(t.project(p, 1, 100.0).tied, tied) << excursion;
  }
}

TEST(MergeProjection, BoundingBoxOfANodeList) {
  const double coords[9] = {0, 1, 2, -1, 5, 0, 3, 3, 3};
  const std::int32_t list[3] = {1, 2, 3};
  double box[6];
  node_list_bounding_box(coords, list, nullptr, 0, box);
  EXPECT_EQ(box[0], 1e20);
  EXPECT_EQ(box[5], -1e20);
  const std::int32_t all[1] = {-10};
  node_list_bounding_box(coords, list, all, 3, box);
  EXPECT_EQ(box[0], -1.0);
  EXPECT_EQ(box[4], 5.0);
  EXPECT_EQ(box[5], 3.0);
  const std::int32_t mask[3] = {1, 0, 0};  // node 1 only
  node_list_bounding_box(coords, list, mask, 3, box);
  EXPECT_EQ(box[0], 0.0);
  EXPECT_EQ(box[3], 0.0);
}

}  // namespace
