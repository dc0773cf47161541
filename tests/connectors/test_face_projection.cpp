// Point-to-face projection on flat 4-node quadrilaterals and 3-node
// triangles: local coordinates, signed distance along the right-hand normal,
// distance outside, and the failure value for points it must not accept.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/connectors/face_projection.h"

namespace {

// Nodes 1-4: the square [0, 2] x [0, 2] in the plane z = 0 (normal +z);
// nodes 5-7: the triangle (0, 0), (3, 0), (0, 3) in the same plane.
constexpr double kCoords[] = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 3, 0};
constexpr std::int32_t kQuad[] = {1, 2, 3, 4};
constexpr std::int32_t kTri[] = {5, 6, 7};

TEST(FaceProjection, QuadrilateralCases) {
  struct Case {
    const char* name;
    double point[3];
    double xi, eta, distance, outside;
  };
  const Case cases[] = {
      {"centre", {1.0, 1.0, 0.0}, 0.0, 0.0, 0.0, 0.0},
      {"above", {1.5, 0.5, 0.3}, 0.5, -0.5, 0.3, 0.0},
      {"below", {1.0, 1.0, -0.4}, 0.0, 0.0, -0.4, 0.0},
      {"beside", {2.2, 1.0, 0.1}, 1.2, 0.0, 0.1, 0.2},
  };
  for (const Case& c : cases) {
    double local[3], distance = 0.0, outside = 0.0;
    project_point_to_face_quad(kCoords, c.point, kQuad, 2, local, distance, outside);
    EXPECT_NEAR(local[0], c.xi, 1e-9) << c.name;
    EXPECT_NEAR(local[1], c.eta, 1e-9) << c.name;
    EXPECT_EQ(local[2], 0.0) << c.name;
    EXPECT_NEAR(distance, c.distance, 1e-9) << c.name;
    EXPECT_NEAR(outside, c.outside, 1e-9) << c.name;
  }
  // Beyond xi = 1.5, or farther than sqrt(a b) = 2 from the face: failure.
  for (const double* p : {(const double[]){3.2, 1.0, 0.0}, (const double[]){1.0, 1.0, 2.5}}) {
    double local[3], distance = 0.0, outside = 0.0;
    project_point_to_face_quad(kCoords, p, kQuad, 2, local, distance, outside);
    EXPECT_EQ(distance, kFaceProjectionFailed);
    EXPECT_EQ(outside, kFaceProjectionFailed);
  }
}

TEST(FaceProjection, TriangleCases) {
  struct Case {
    const char* name;
    double point[3];
    double l1, l2, distance, outside;
  };
  const Case cases[] = {
      {"above centre", {1.0, 1.0, 0.7}, 1.0 / 3.0, 1.0 / 3.0, 0.7, 0.0},
      {"below centre", {1.0, 1.0, -0.7}, 1.0 / 3.0, 1.0 / 3.0, -0.7, 0.0},
      // L1 = -0.3: the foot lies beyond the edge opposite corner 1.
      {"beside", {1.5, 2.4, 0.2}, -0.3, 0.5, 0.2, 0.3},
  };
  for (const Case& c : cases) {
    double local[3], distance = 0.0, outside = 0.0;
    project_point_to_face_tri(kCoords, c.point, kTri, 1, local, distance, outside);
    EXPECT_NEAR(local[0], c.l1, 1e-9) << c.name;
    EXPECT_NEAR(local[1], c.l2, 1e-9) << c.name;
    EXPECT_NEAR(local[2], 1.0 - c.l1 - c.l2, 1e-9) << c.name;
    EXPECT_NEAR(distance, c.distance, 1e-9) << c.name;
    EXPECT_NEAR(outside, c.outside, 1e-9) << c.name;
  }
  // A start far beyond an edge: the plane distance with the outside value
  // 1e10, so a caller testing both rejects it.
  const double far[3] = {4.0, 4.0, 0.1};
  double local[3], distance = 0.0, outside = 0.0;
  project_point_to_face_tri(kCoords, far, kTri, 1, local, distance, outside);
  EXPECT_NEAR(distance, 0.1, 1e-12);
  EXPECT_EQ(outside, kFaceProjectionFailed);
  // A degenerate triangle (all corners on a line) is never usable.
  const double line[] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
  const std::int32_t nodes[] = {1, 2, 3};
  const double p[3] = {1.0, 0.0, 0.1};
  project_point_to_face_tri(line, p, nodes, 1, local, distance, outside);
  EXPECT_EQ(distance, kFaceProjectionFailed);
  EXPECT_EQ(outside, kFaceProjectionFailed);
}

}  // namespace
