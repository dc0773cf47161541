// Point-to-face projection on flat 4-node quadrilaterals and 3-node
// triangles: local coordinates, signed distance along the right-hand normal,
// distance outside, and the failure value for points it must not accept.
#include <gtest/gtest.h>

#include <cmath>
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

// The members of the mesh cut move the face along directions: here every
// node along +z (mode 0 and the triangle through the node directions, mode 1
// through the one direction) or along a slanted direction.
TEST(FaceProjection, AlongDirectionsQuadrilateralCases) {
  const double up[21] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  const double h = std::sqrt(0.5);
  struct Case {
    const char* name;
    double point[3];
    double direction[3];
    int mode;
    double xi, eta, distance, face_distance;
  };
  const Case cases[] = {
      {"along z, one direction", {1.5, 0.5, 0.3}, {0, 0, 1}, 1, 0.5, -0.5, 0.3, 0.3},
      {"along z, node directions", {1.5, 0.5, 0.3}, {0, 0, 0}, 0, 0.5, -0.5, 0.3, 0.3},
      {"slanted", {1.5, 0.5, 0.3}, {h, 0, h}, 1, 0.2, -0.5, 0.3 / h, 0.3 / h},
      // Beyond the face but inside +-2.5: 50 limited steps reach it.
      {"far beside", {3.2, 1.0, 0.1}, {0, 0, 1}, 1, 2.2, 0.0, 0.1, 0.1},
  };
  for (const Case& c : cases) {
    double local[3] = {0, 0, 0}, distance = 0.0, face_distance = -1.0, shape[16];
    project_point_along_directions_quad(kCoords, c.point, up, c.direction, kQuad, 2, local, distance, shape, c.mode,
                                        face_distance);
    EXPECT_NEAR(local[0], c.xi, 1e-9) << c.name;
    EXPECT_NEAR(local[1], c.eta, 1e-9) << c.name;
    EXPECT_NEAR(distance, c.distance, 1e-9) << c.name;
    EXPECT_NEAR(face_distance, c.face_distance, 1e-9) << c.name;
    const double xi = c.xi, eta = c.eta;
    const double want[4] = {(1 - xi) * (1 - eta) / 4, (1 + xi) * (1 - eta) / 4, (1 + xi) * (1 + eta) / 4,
                            (1 - xi) * (1 + eta) / 4};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(shape[i], want[i], 1e-9) << c.name << " shape " << i;
  }
  // Started at the answer, the iterate stays there to the last bit and the
  // face distance is that of the start.
  for (const Case& c : cases) {
    double local[3] = {c.xi, c.eta, 0}, distance = c.distance, face_distance = -1.0, shape[16];
    const double start[2] = {local[0], local[1]};
    project_point_along_directions_quad(kCoords, c.point, up, c.direction, kQuad, 2, local, distance, shape, c.mode,
                                        face_distance);
    EXPECT_EQ(local[0], start[0]) << c.name;
    EXPECT_EQ(local[1], start[1]) << c.name;
    EXPECT_NEAR(distance, c.distance, 1e-12) << c.name;
    EXPECT_NEAR(face_distance, c.face_distance, 1e-12) << c.name;
  }
  // A foot beyond xi = 2.5 fails in both outputs.
  const double far[3] = {7.0, 1.0, 0.1}, z[3] = {0, 0, 1};
  double local[3] = {0, 0, 0}, distance = 0.0, face_distance = 0.0, shape[16];
  project_point_along_directions_quad(kCoords, far, up, z, kQuad, 2, local, distance, shape, 1, face_distance);
  EXPECT_EQ(distance, kFaceProjectionFailed);
  EXPECT_EQ(face_distance, kFaceProjectionFailed);
}

TEST(FaceProjection, AlongDirectionsTriangleCases) {
  const double up[21] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  double local[3], distance = 0.0, face_distance = -1.0, shape[10];
  const double above[3] = {1.0, 1.0, 0.7};
  project_point_along_directions_tri(kCoords, above, up, kTri, 1, local, distance, shape, face_distance);
  EXPECT_NEAR(local[0], 1.0 / 3.0, 1e-9);
  EXPECT_NEAR(local[1], 1.0 / 3.0, 1e-9);
  EXPECT_NEAR(distance, 0.7, 1e-9);
  EXPECT_NEAR(face_distance, 0.7, 1e-9);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(shape[i], 1.0 / 3.0, 1e-9);
  // Nodes moving along a slanted direction: the foot shifts against it.
  const double h = std::sqrt(0.5);
  const double slanted[21] = {h, 0, h, h, 0, h, h, 0, h, h, 0, h, h, 0, h, h, 0, h, h, 0, h};
  project_point_along_directions_tri(kCoords, above, slanted, kTri, 1, local, distance, shape, face_distance);
  // The foot (0.3, 1): L2 = 0.1, L3 = 1/3.
  EXPECT_NEAR(local[0], 1.0 - 0.1 - 1.0 / 3.0, 1e-9);
  EXPECT_NEAR(local[1], 0.1, 1e-9);
  EXPECT_NEAR(distance, 0.7 / h, 1e-9);
  EXPECT_NEAR(face_distance, 0.7 / h, 1e-9);
  EXPECT_NEAR(shape[1], 0.1, 1e-9);
  // A start far off the face returns the plane distance at once; the face
  // distance keeps the caller's value.
  const double far[3] = {4.0, 4.0, 0.1};
  face_distance = -5.0;
  project_point_along_directions_tri(kCoords, far, up, kTri, 1, local, distance, shape, face_distance);
  EXPECT_NEAR(distance, 0.1, 1e-12);
  EXPECT_EQ(face_distance, -5.0);
}

}  // namespace
