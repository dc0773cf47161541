// The stateless geometric routines of contact handling: edge interpolation,
// edge angles, the split of faces into contact triangles, triangle normals,
// convex-edge flags and the decay of kept offsets.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "core/contact/contact_utilities.h"
#include "core/database/timers.h"

namespace {

using Four = std::array<double, 4>;

// The four entries of N are the two end nodes first, then the inner nodes, with p running from 0
// to 1. Linear at p = 0.25 gives 1 - p = 0.75 and p = 0.25. In every row of a handled order the
// entries sum to 1, so a constant field is reproduced.
TEST(ContactUtilities, EdgeShapeValuesAndWeights) {
  struct Case {
    const char* name;
    bool weights;
    int order;
    double p;
    Four expected;
  };
  const Case cases[] = {
      {"linear", false, 1, 0.25, {0.75, 0.25, 0.0, 0.0}},
      {"quadratic at the middle node", false, 2, 0.5, {0.0, 0.0, 1.0, 0.0}},
      {"quadratic at the end", false, 2, 1.0, {0.0, 1.0, 0.0, 0.0}},
      {"cubic at the first inner node", false, 3, 1.0 / 3.0, {0.0, 0.0, 1.0, 0.0}},
      {"cubic at the second inner node", false, 3, 2.0 / 3.0, {0.0, 0.0, 0.0, 1.0}},
      {"cubic at the start", false, 3, 0.0, {1.0, 0.0, 0.0, 0.0}},
      {"weights linear", true, 1, 0.25, {0.75, 0.25, 0.0, 0.0}},
      {"weights quadratic at the middle", true, 2, 0.5, {0.375, 0.375, 0.25, 0.0}},
      {"weights cubic at the middle", true, 3, 0.5, {0.25, 0.25, 0.25, 0.25}},
      {"weights cubic at the end", true, 3, 1.0, {0.0, 1.0, 0.0, 0.0}},
      {"order 4 leaves N alone", false, 4, 0.5, {7.0, 7.0, 7.0, 7.0}},
      {"weights order 0 leave N alone", true, 0, 0.5, {7.0, 7.0, 7.0, 7.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 7s show what was written: orders 1 and 2 must set their unused entries to 0, while an
    // unsupported order must leave all four as they are.
    Four n = {7.0, 7.0, 7.0, 7.0};
    if (c.weights)
      edge_weights(c.p, n.data(), c.order);
    else
      edge_shape_values(c.p, n.data(), c.order);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(n[i], c.expected[i], 1e-14) << i;
  }
}

TEST(ContactUtilities, EdgeAnglesTakeTheMostDifferentUsablePair) {
  // Face normals: 1 +z, 2 -z, 3 +x, 4 at 60 degrees from +z in the x-z plane.
  const double s3 = std::sqrt(3.0) / 2.0;
  // Face 4 would make 60 degrees with face 1, so the 0 expected for edge {1, 4} shows that its use
  // flag is obeyed.
  const double normal[12] = {0, 0, 1, 0, 0, -1, 1, 0, 0, s3, 0, 0.5};
  const std::int32_t use[4] = {1, 1, 1, 0};
  // Edges: {1} alone; {1, 2} opposite; {1, 3} perpendicular; {1, 4} with 4
  // unusable; {1, 2, 3} the perpendicular pair wins.
  const std::int32_t faces[] = {1, 1, 2, 1, 3, 1, 4, 1, 2, 3};
  // Offsets count from 1 and the last one closes the list: edge 5 owns entries 8 to 10 of faces,
  // which are 1, 2, 3. Opposite normals count as 0 degrees, like a lone face.
  const std::int32_t ptr[] = {1, 2, 4, 6, 8, 11};
  double angle[5];
  edge_angles(ptr, faces, use, normal, angle, 5);
  // Degrees per radian are taken as 57.29579143313326.
  const double expected[5] = {0.0, 0.0, 90.0, 0.0, 90.0};
  // The rounded degree factor turns a right angle into about 90.00002, which the tolerance has to
  // admit.
  for (int e = 0; e < 5; ++e) EXPECT_NEAR(angle[e], expected[e], 5e-5) << "edge " << e + 1;
}

// Quadrilaterals are cut along the diagonal from corner 1 to corner 3. With sides = 100 a back
// copy of each triangle follows the front ones with its corners reversed: (12, 13, 11) comes back
// as (11, 13, 12).
TEST(ContactUtilities, FacesSplitIntoContactTriangles) {
  const std::int32_t corners[4] = {11, 12, 13, 14};
  struct Case {
    const char* name;
    bool known;
    int type, sides, ntri;
    std::array<std::int32_t, 12> tri;
    std::array<double, 24> xi;
  };
  const Case cases[] = {
      {"triangle one side", false, 3, 0, 1, {11, 12, 13}, {1, 0, 0, 1, 0, 0}},
      {"triangle both sides", true, 1, 100, 2, {11, 12, 13, 13, 12, 11}, {1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0}},
      {"quadrilateral one side", true, 4, 0, 2, {12, 13, 11, 14, 11, 13}, {1, -1, 1, 1, -1, -1, -1, 1, -1, -1, 1, 1}},
      {"quadrilateral both sides",
       false,
       2,
       100,
       4,
       {12, 13, 11, 14, 11, 13, 11, 13, 12, 13, 11, 14},
       {1, -1, 1, 1, -1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, 1, 1, -1, 1, 1, -1, -1, -1, 1}},
      {"unknown type 7 as quadrilateral", false, 7, 0, 2, {12, 13, 11, 14, 11, 13}, {1, -1, 1, 1, -1, -1, -1, 1, -1, -1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole arrays are compared below, so entries past the last triangle must still be zero.
    std::array<std::int32_t, 12> tri{};
    std::array<double, 24> xi{};
    std::array<double, 36> weights{};
    int ntri = -1;
    if (c.known)
      split_contact_face_known(c.type, c.sides, corners, tri.data(), xi.data(), weights.data(), ntri);
    else
      split_contact_face_all(c.type, c.sides, corners, tri.data(), xi.data(), weights.data(), ntri);
    EXPECT_EQ(ntri, c.ntri);
    EXPECT_EQ(tri, c.tri);
    EXPECT_EQ(xi, c.xi);
    // All 18 weight pairs are filled, even when the face gives a single triangle.
    for (int i = 0; i < 18; ++i) {
      EXPECT_EQ(weights[2 * i], 1.0);
      EXPECT_EQ(weights[2 * i + 1], 0.0);
    }
  }
  // The "known" form leaves everything but the weights of an unknown type.
  std::array<std::int32_t, 12> tri{};
  tri.fill(-5);
  std::array<double, 24> xi{};
  std::array<double, 36> weights{};
  int ntri = -1;
  split_contact_face_known(7, 0, corners, tri.data(), xi.data(), weights.data(), ntri);
  EXPECT_EQ(ntri, -1);
  EXPECT_EQ(tri[0], -5);
  EXPECT_EQ(weights[0], 1.0);
}

TEST(ContactUtilities, TriangleNormalsEdgeFlagsAndOffsets) {
  // Nodes 1-3: a right triangle in the x-y plane; node 4 unused.
  const double coord[12] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 5, 5, 5};
  const std::int32_t tri[3] = {1, 2, 3};
  double normal[3], area = 0.0;
  // Legs of 2 and 2 give the area 2, both returned and stored. The normal has unit length; the raw
  // cross product would be 4.
  EXPECT_DOUBLE_EQ(triangle_normal_area(coord, tri, normal, area), 2.0);
  EXPECT_DOUBLE_EQ(area, 2.0);
  EXPECT_DOUBLE_EQ(normal[2], 1.0);

  // Node normals leaning outward from the centroid at corners 2 and 3 only:
  // the side opposite corner 1 (from 2 to 3) is convex.
  const double node_normal[12] = {0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::int32_t corners[6] = {1, 2, 3, 1, 2, 3};
  // Both faces have the same corners, so only the active flag can explain a difference in their
  // results.
  const std::int32_t active[2] = {1, 0};
  std::int32_t flags[6] = {9, 9, 9, 9, 9, 9};
  contact_face_edge_flags(corners, flags, active, coord, node_normal, 2);
  // Flag k belongs to the side opposite corner k. The other two sides end at corner 1, whose
  // normal has no outward part, and so stay 0.
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(flags[2], 0);
  EXPECT_EQ(flags[3], 9);  // inactive face keeps its flags

  float offsets[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const std::int32_t ptr[3] = {1, 3, 5};
  float pair[4] = {3.0f, 4.0f, 5.0f, 6.0f};
  const float bound[4] = {0.0f, 1.0f, -1.0f, 0.0f};
  const std::int32_t on[2] = {1, 0};
  float timing[kTimerSlots] = {};
  // The timer slots are set up around this one call and released before the local array goes out
  // of scope.
  create_timer_slots(timing);
  shift_and_decay_offsets(offsets, ptr, pair, bound, on, 2, 2);
  free_timer_slots();
  // Each pair moves its first value to the second place: 3, 4 becomes 0, 3. The second pair shifts
  // as well, although its face is switched off.
  EXPECT_EQ(pair[0], 0.0f);
  EXPECT_EQ(pair[1], 3.0f);
  EXPECT_EQ(pair[3], 5.0f);
  EXPECT_EQ(offsets[0], static_cast<float>(0.999));
  EXPECT_EQ(offsets[2], 1.0f);  // face 2 is not active

  // The first six weights form one sum over the six points and the last six another. Point 1 is
  // (1, 2, 3) and point 6 is (4, 5, 6), so the first sum starts with 1 + 4 = 5. The weight 2 falls
  // on point 2, which is zero.
  const double w[12] = {1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0};
  const double x[18] = {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 5, 6};
  double out[6];
  six_point_weighted_sums(w, x, out);
  EXPECT_DOUBLE_EQ(out[0], 5.0);
  EXPECT_DOUBLE_EQ(out[2], 9.0);
  EXPECT_DOUBLE_EQ(out[3], 0.0);
}

}  // namespace
