// Geometry objects on decks of "*GEOMETRY_" commands: the parameter records
// of the look-up, the inside test of every region type (as one table), the
// combination rule, the local frame of a coordinate system, the point to
// triangle distance, the bounding boxes, and the errors of the look-up.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/geometry.h"
#include "core/mesh/geometry_queries.h"
#include "core/mesh/model_counts.h"
#include "tests/input/parser_test_support.h"

namespace {

class Geometry : public ::testing::Test {
 protected:
  void SetUp() override {
    parser_test::fresh_pass_state();
    reset_model_counts();
  }
  static void parse(std::string_view deck) { parser_test::parse_deck(deck); }
};

// One geometry command: kind, ID, then the two parameter lines.
std::string geometry(std::string_view kind, int id, std::string_view line2, std::string_view line3 = "") {
  return "*GEOMETRY_" + std::string(kind) + "\n" + std::to_string(id) + ", 0\n" + std::string(line2) + "\n" +
         std::string(line3) + "\n";
}

const std::string kShapes = geometry("BOX", 1, "0, 0, 0, 2, 1, 1") +           // unit box, 2 long in x
                            geometry("SPHERE", 2, "0, 0, 0, 1, 0.5") +         // shell 0.5 .. 1
                            geometry("PIPE", 3, "0, 0, 0, 10, 0, 0, 0, 2") +    // solid cylinder r 2
                            geometry("CYLINDER", 4, "0, 0, 0, 10, 0, 0, 1, 2", "4, 3") +  // wall 1..2, then 3..4
                            geometry("EFP", 5, "0, 0, 0, 0, 0, 10, 3, 5", "4") +
                            geometry("SPECIMEN", 6, "0, 0, 0, 10, 0, 0, 2, 1") +
                            geometry("PLANE", 7, "0, 0, 1, 0, 0, 1, 0.01") +
                            geometry("SEED_COORDINATE", 8, "0, 0, 0, 10") +
                            geometry("COMBINE", 9, "1, -2, 12") +
                            geometry("BOX", 10, "0, 0, 0, 0, 0, 0") +  // all axes unbounded
                            geometry("BOX", 11, "1, 0, 0, 1, 2, 2") +   // zero-width in x
                            geometry("BOX", 12, "5, 5, 5, 6, 6, 6");

struct InsideCase {
  int id;
  double x, y, z;
  bool inside;
};

TEST_F(Geometry, InsideTestsOfEveryRegionType) {
  parse(kShapes);
  const std::vector<InsideCase> cases = {
      {1, 1.0, 0.5, 0.5, true},      {1, 2.0, 1.0, 1.0, true},      // a corner belongs to the box
      {1, 2.01, 0.5, 0.5, false},    {1, -0.1, 0.5, 0.5, false},
      {2, 0.75, 0.0, 0.0, true},     {2, 0.0, 0.0, 0.4, false},     // inside the hollow
      {2, 0.5, 0.0, 0.0, true},      {2, 0.0, 1.01, 0.0, false},    // the inner surface belongs
      {3, 5.0, 1.9, 0.0, true},      {3, 5.0, 0.0, 2.1, false},
      {3, -0.1, 0.0, 0.0, false},    {3, 10.1, 0.0, 0.0, false},
      {4, 0.0, 1.5, 0.0, true},      {4, 0.0, 0.9, 0.0, false},     // wall 1 .. 2 at end 1
      {4, 10.0, 3.9, 0.0, true},     {4, 5.0, 2.95, 0.0, true},     // 2 .. 3 halfway
      {4, 5.0, 1.9, 0.0, false},
      {5, 0.0, 3.9, 1.0, true},      {5, 0.0, 4.1, 1.0, false},     // outer radius 4
      {5, 0.0, 0.0, 8.5, true},      {5, 0.0, 0.0, 9.5, false},     // the dish
      {5, 0.0, 0.0, -0.1, false},
      {6, 1.0, 1.9, 0.0, true},      {6, 5.0, 1.1, 0.0, false},     // grip 2, gauge 1
      {6, 5.0, 0.9, 0.0, true},      {6, 10.5, 0.0, 0.0, false},
      {7, 5.0, -3.0, 0.99, true},    {7, 5.0, -3.0, 1.02, false},   // behind z = 1 within 0.01
      {8, 0.0, 0.0, 0.0, false},                                    // seeds are not regions
      {9, 1.5, 0.5, 0.5, true},      {9, 0.7, 0.1, 0.1, false},     // in 1 but cut by 2
      {9, 5.5, 5.5, 5.5, true},                                     // added by 12
      {10, 1e6, -1e6, 3.0, true},
      {11, 1.0, 1.0, 1.0, false},                                   // equal corners, no tolerance
  };
  for (const InsideCase& c : cases) {
    GeometryParams p;
    const int type = get_geometry(c.id, 0, p);
    const double point[3] = {c.x, c.y, c.z};
    EXPECT_EQ(point_in_geometry(point, p, type, 0.0), c.inside)
        << "geometry " << c.id << " at (" << c.x << ", " << c.y << ", " << c.z << ")";
  }
}

TEST_F(Geometry, ParameterRecordsAndTolerance) {
  parse(geometry("BOX", 1, "3, 0, 5, 1, 0, 2") + geometry("PLANE", 2, "0, 0, 0, 1, 0, 0"));
  GeometryParams p;
  ASSERT_EQ(get_geometry(1, 0, p), GEOMETRY_BOX);
  // Corners sorted per axis; the y axis with both values 0 is unbounded.
  EXPECT_EQ(std::vector<double>(p.value, p.value + 6), (std::vector<double>{1, -1e20, 2, 3, 1e20, 5}));
  const double outside[3] = {3.5, 0.0, 3.0};
  EXPECT_FALSE(point_in_geometry(outside, p, GEOMETRY_BOX, 0.0));
  EXPECT_TRUE(point_in_geometry(outside, p, GEOMETRY_BOX, 0.6));
  // A plane without tolerance and without nodes gets 0; x < 0 is behind it.
  ASSERT_EQ(get_geometry(2, 0, p), GEOMETRY_PLANE);
  EXPECT_EQ(p.value[6], 0.0);
  const double behind[3] = {-1.0, 0.0, 0.0};
  EXPECT_TRUE(point_in_geometry(behind, p, GEOMETRY_PLANE, 0.0));
}

TEST_F(Geometry, UnknownIdsAndCombinationOrder) {
  parse(geometry("BOX", 1, "0, 0, 0, 1, 1, 1") + geometry("BOX", 2, "0, 0, 0, 0.5, 0.5, 0.5") +
        geometry("COMBINE", 3, "-2, 1") + geometry("COMBINE", 4, "1, 0, 2") + geometry("COMBINE", 5, "1, -7"));
  GeometryParams p;
  EXPECT_EQ(get_geometry(99, 0, p), GEOMETRY_NONE);
  EXPECT_EQ(geometry_transform_id(99), 0);
  const double small[3] = {0.25, 0.25, 0.25};
  for (int id : {3, 4, 5}) {
    // A leading cut-out removes nothing, a zero ends the list and an unknown
    // component contributes nothing: each is the same as geometry 1.
    const int type = get_geometry(id, 0, p);
    EXPECT_TRUE(point_in_geometry(small, p, type, 0.0)) << id;
  }
}

TEST_F(Geometry, LocalFrameOfACoordinateSystem) {
  parse("*GEOMETRY_BOX\n1, 7\n0, 0, 0, 2, 1, 1\n\n");
  // System 7: origin (10, 0, 0), local x along global y.
  model_counts.csys_count = 1;
  db_extend_long("ip_csys_idat", 0, 20, "i");
  db_extend_long("ip_csys_rdat", 0, 20, "r");
  pool_i[ip_csys_idat] = 7;
  const double frame[12] = {10, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, 1};
  std::copy(frame, frame + 12, pool_r + ip_csys_rdat);
  GeometryParams p;
  const int type = get_geometry(1, 0, p);
  EXPECT_EQ(p.value[15], 1.0);
  const double along_y[3] = {9.5, 1.5, 0.5};  // local (1.5, 0.5, 0.5)
  const double along_x[3] = {11.5, 0.5, 0.5};
  EXPECT_TRUE(point_in_geometry(along_y, p, type, 0.0));
  EXPECT_FALSE(point_in_geometry(along_x, p, type, 0.0));
  float lower[3], upper[3];
  geometry_bounding_box(p, type, lower, upper);
  EXPECT_FLOAT_EQ(lower[0], 9.0f);
  EXPECT_FLOAT_EQ(upper[1], 2.0f);
}

TEST_F(Geometry, BoundingBoxesOfCombinations) {
  parse(geometry("SPHERE", 1, "1, 1, 1, 2") + geometry("PLANE", 2, "5, 5, 5, 0, 0, 1") +
        geometry("COMBINE", 3, "-1, 2"));
  GeometryParams p;
  float lower[3], upper[3];
  int type = get_geometry(1, 0, p);
  geometry_bounding_box(p, type, lower, upper);
  EXPECT_EQ(std::vector<float>(lower, lower + 3), (std::vector<float>{-1, -1, -1}));
  EXPECT_EQ(std::vector<float>(upper, upper + 3), (std::vector<float>{3, 3, 3}));
  // A cut-out encloses as much as an addition; a plane adds the origin.
  type = get_geometry(3, 0, p);
  geometry_bounding_box(p, type, lower, upper);
  EXPECT_EQ(std::vector<float>(lower, lower + 3), (std::vector<float>{-1, -1, -1}));
  EXPECT_EQ(std::vector<float>(upper, upper + 3), (std::vector<float>{3, 3, 3}));
}

TEST(PointTriangleDistance, ProjectionEdgeCornerAndDegenerate) {
  const double a[3] = {0, 0, 0}, b[3] = {3, 0, 0}, c[3] = {0, 3, 0};
  struct Case {
    double p[3];
    double distance;
  };
  const Case cases[] = {
      {{1, 1, 1}, 0.999},                          // above the triangle
      {{-1, -1, 2}, std::sqrt(6.0) - 0.002},      // beyond corner a
      {{1, -2, 0}, std::sqrt(4.0)},               // beside edge a-b, in the plane
  };
  for (const Case& k : cases) {
    double height = 0.0, dmin = 1e20;
    const double r = point_triangle_distance(a, b, c, k.p, height, dmin);
    EXPECT_NEAR(r, k.distance, 1e-12);
    EXPECT_EQ(dmin, r);
    EXPECT_EQ(height, k.p[2]);
  }
  const double flat[3] = {6, 0, 0};
  double height = 5.0, dmin = 2.0;
  const double p[3] = {1, 1, 1};
  point_triangle_distance(a, b, flat, p, height, dmin);
  EXPECT_EQ(height, 5.0);
  EXPECT_EQ(dmin, 2.0);
}

TEST(AxisTriangleDistance, SignFollowsTheProjectedOrientation) {
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
  const double above[3] = {0.2, 0.2, 2.0};
  double signed_distance = 0.0, smallest = 1e20;
  axis_triangle_distance(a, b, c, above, signed_distance, smallest, 3);
  EXPECT_DOUBLE_EQ(smallest, 2.0);
  EXPECT_DOUBLE_EQ(signed_distance, 2.0);
  // The reversed triangle gives the opposite sign; a miss changes nothing.
  smallest = 1e20;
  axis_triangle_distance(a, c, b, above, signed_distance, smallest, 3);
  EXPECT_DOUBLE_EQ(signed_distance, -2.0);
  const double beside[3] = {2.0, 2.0, 0.0};
  axis_triangle_distance(a, b, c, beside, signed_distance, smallest, 3);
  EXPECT_DOUBLE_EQ(signed_distance, -2.0);
}

using GeometryDeathTest = Geometry;

TEST_F(GeometryDeathTest, LookUpErrorsEndTheRun) {
  parse(geometry("BOX", 1, "0, 0, 0, 1, 1, 1") + geometry("SPHERE", 1, "0, 0, 0, 1") +
        "*GEOMETRY_BOX\n2, 5\n0, 0, 0, 1, 1, 1\n\n");
  GeometryParams p;
  EXPECT_CONSOLE_EXIT(get_geometry(1, 0, p), "Multiply defined geometry ID");
  EXPECT_CONSOLE_EXIT(get_geometry(2, 0, p), "Invalid coodinate system ID");
  EXPECT_CONSOLE_EXIT(get_geometry(3, 11, p), "Invalid geometry ID");
}

}  // namespace
