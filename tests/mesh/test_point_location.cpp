// Point location in the nine solid types (a table of points inside and
// outside curved elements of every order), the containing-element search
// around a node, interpolation at natural points, and face positions,
// normals, node coordinates and areas.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "core/mesh/integration_points.h"
#include "core/mesh/point_location.h"
#include "core/mesh/shape_functions.h"
#include "topology_support.h"

namespace {

using namespace shape_detail;

constexpr int kTetl = 1, kHexl = 2;

// Natural coordinates of node i (from 0) of a solid type.
void node_natural(int type, int i, double* s) {
  s[0] = s[1] = s[2] = s[3] = 0.0;
  switch (type) {
    case 1:
    case 3:
    case 5:
      if (i < 4) {
        s[i] = 1.0;
      } else if (type == 3) {
        s[kTetqEdges[i - 4][0]] = s[kTetqEdges[i - 4][1]] = 0.5;
      } else if (i < 16) {
        s[kTetcEdges[i - 4][0]] = 2.0 / 3.0;
        s[kTetcEdges[i - 4][1]] = 1.0 / 3.0;
      } else {
        for (int k = 0; k < 3; ++k) s[kTetcFaces[i - 16][k]] = 1.0 / 3.0;
      }
      break;
    case 2:
    case 4:
    case 6: {
      const double g2[3] = {-1, 0, 1}, g3[4] = {-1, -1.0 / 3.0, 1.0 / 3.0, 1};
      const Position3 p = type == 6 ? kHexcPositions.p[i] : type == 4 ? kHexqPositions.p[i] : decode(kHexqCodes[i]);
      const double* g = type == 6 ? g3 : g2;
      s[0] = g[p.i];
      s[1] = g[p.j];
      s[2] = g[p.k];
      break;
    }
    case 7: {
      const double r[6][3] = {{0, 0, -1}, {0, 1, -1}, {0, 1, 1}, {0, 0, 1}, {1, 0, -1}, {1, 0, 1}};
      s[0] = r[i][0];
      s[1] = r[i][1];
      s[2] = 1.0 - r[i][0] - r[i][1];
      s[3] = r[i][2];
      break;
    }
    case 8: {
      const double tri[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.5, 0.5, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}};
      for (int k = 0; k < 3; ++k) s[k] = tri[kPriqNodes[i].tri][k];
      s[3] = kPriqNodes[i].level - 1.0;
      break;
    }
    case 9: {
      const double a = 1.0 / 3.0, b = 2.0 / 3.0;
      const double tri[10][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {b, a, 0}, {a, b, 0},
                                 {0, b, a}, {0, a, b}, {a, 0, b}, {b, 0, a}, {a, a, a}};
      const double level[4] = {-1, -a, a, 1};
      for (int k = 0; k < 3; ++k) s[k] = tri[kPricNodes[i].tri][k];
      s[3] = level[kPricNodes[i].level];
      break;
    }
  }
}

// A skewed reference map per family, with the non-corner nodes pushed off it
// a little so that the higher-order elements are curved.
void global_of(int type, int i, const double* s, double* x) {
  const int family = solid_family(type);
  if (family == 0) {
    const double c[4][3] = {{0, 0, 0}, {2, 0.2, 0}, {0.3, 3, 0.1}, {0.5, 0.5, 2}};
    for (int j = 0; j < 3; ++j) x[j] = s[0] * c[0][j] + s[1] * c[1][j] + s[2] * c[2][j] + s[3] * c[3][j];
  } else if (family == 1) {
    const double a[3][3] = {{1.0, 0.2, 0.0}, {0.1, 1.5, 0.1}, {0.0, 0.3, 1.2}};
    for (int j = 0; j < 3; ++j) x[j] = 3.0 + a[j][0] * s[0] + a[j][1] * s[1] + a[j][2] * s[2];
  } else {
    const double p[3][3] = {{2, 0, 0}, {0, 2, 0.2}, {0, 0, 0}}, d[3] = {0.1, 0.1, 1.5};
    const double r3 = 1.0 - s[0] - s[1];
    for (int j = 0; j < 3; ++j) x[j] = s[0] * p[0][j] + s[1] * p[1][j] + r3 * p[2][j] + s[3] * d[j];
  }
  if (i >= kTypeCorners[type - 1]) {
    x[0] += 0.03 * std::sin(1.3 * i);
    x[1] += 0.03 * std::cos(0.7 * i);
    x[2] += 0.03 * std::sin(0.4 * i + 1.0);
  }
}

// Inside classification as the callers use it.
bool classified_inside(int type, const double* s) {
  switch (solid_family(type)) {
    case 0: return std::min(std::min(s[0], s[1]), std::min(s[2], s[3])) > -1e-4;
    case 1: return std::max(std::fabs(s[0]), std::max(std::fabs(s[1]), std::fabs(s[2]))) < 1.0001;
    default: {
      const double r3 = type == 7 ? 1.0 - s[0] - s[1] : s[2];
      return std::min(s[0], std::min(s[1], r3)) > -1e-4 && std::fabs(s[3]) < 1.0001;
    }
  }
}

class PointLocation : public TopologyPools {
 protected:
  const OwnOutputFolder output_;

  // One element of the type on nodes 1..n.
  void place_element(int type) {
    const int n = kTypeNodes[type - 1];
    allocate_nodes(n);
    extend("ip_node_ini_coord", 3 * n, "r");
    allocate_type(type, 1);
    std::vector<int> nodes(n);
    for (int i = 0; i < n; ++i) {
      nodes[i] = i + 1;
      double s[4], x[3];
      node_natural(type, i, s);
      global_of(type, i, s, x);
      set_node(i + 1, x[0], x[1], x[2]);
      for (int j = 0; j < 3; ++j) pool_r[ip_node_ini_coord + 3 * i + j] = x[j];
    }
    set_nodes_of(1, type, nodes);
  }
};

#define EXPECT_RUN_ENDS(statement, pattern) \
  EXPECT_EXIT(                              \
      {                                     \
        dup2(2, 1);                         \
        statement;                          \
      },                                    \
      ::testing::ExitedWithCode(1), pattern)

}  // namespace

TEST_F(PointLocation, PointsInsideAndOutsideEveryElementType) {
  struct Point {
    double s[4];
    bool inside;
  };
  const std::vector<Point> tet = {{{0.25, 0.25, 0.25, 0.25}, true},
                                  {{0.1, 0.2, 0.3, 0.4}, true},
                                  {{0.7, 0.1, 0.1, 0.1}, true},
                                  {{-0.2, 0.4, 0.4, 0.4}, false},
                                  {{0.5, 0.5, 0.5, -0.5}, false}};
  const std::vector<Point> hex = {{{0, 0, 0, 0}, true},
                                  {{0.5, -0.3, 0.8, 0}, true},
                                  {{-0.9, 0.9, -0.2, 0}, true},
                                  {{1.3, 0, 0, 0}, false},
                                  {{0.2, -1.5, 0.4, 0}, false}};
  const std::vector<Point> prism = {{{1.0 / 3, 1.0 / 3, 1.0 / 3, 0}, true},
                                    {{0.6, 0.2, 0.2, 0.5}, true},
                                    {{0.1, 0.7, 0.2, -0.8}, true},
                                    {{-0.3, 0.6, 0.7, 0}, false},
                                    {{0.3, 0.3, 0.4, 1.5}, false}};
  for (int type = 1; type <= 9; ++type) {
    SetUp();
    place_element(type);
    const int family = solid_family(type);
    const std::vector<Point>& points = family == 0 ? tet : family == 1 ? hex : prism;
    for (const Point& p : points) {
      double x[3], s[4];
      element_point_coord(1, type, p.s, x);
      element_global_to_local(1, type, x, s, 1e-12);
      EXPECT_EQ(classified_inside(type, s), p.inside) << "type " << type << " point " << p.s[0] << " " << p.s[1];
      if (!p.inside) continue;
      const int checked = family == 1 ? 3 : 4;
      for (int k = 0; k < checked; ++k) {
        if (type == 7 && k == 2) continue;  // the linear prism does not read r3
        EXPECT_NEAR(s[k], p.s[k], 1e-4) << "type " << type << " coordinate " << k;
      }
      // The default tolerance (0 means 1e-6) is good to about 1e-3.
      element_global_to_local(1, type, x, s, 0.0);
      for (int k = 0; k < (family == 1 ? 3 : 2); ++k) EXPECT_NEAR(s[k], p.s[k], 2e-3) << "type " << type;
    }
  }
}

TEST_F(PointLocation, StartValuesAndExactCases) {
  // A straight linear tetrahedron: the linear start is already the answer.
  place_element(kTetl);
  const double target[3] = {0.6, 0.9, 0.5};
  double start[4], s[4];
  element_global_to_local(1, kTetl, target, start, 1.0);
  element_global_to_local(1, kTetl, target, s, 1e-14);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(s[k], start[k], 1e-14);
  double back[3];
  element_point_coord(1, kTetl, s, back);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(back[j], target[j], 1e-12);

  // Tolerance 1 or more returns the start: the centre of hexahedra and prisms.
  for (int type : {2, 4, 9}) {
    SetUp();
    place_element(type);
    element_global_to_local(1, type, target, s, 5.0);
    if (type == 9) {
      EXPECT_DOUBLE_EQ(s[0], 1.0 / 3.0);
      EXPECT_DOUBLE_EQ(s[2], 1.0 / 3.0);
      EXPECT_EQ(s[3], 0.0);
    } else {
      EXPECT_EQ(s[0], 0.0);
      EXPECT_EQ(s[1], 0.0);
      EXPECT_EQ(s[2], 0.0);
    }
  }

  // A parallelepiped: the mean of the corners is the centre exactly.
  SetUp();
  place_element(kHexl);
  double mean[3] = {0, 0, 0};
  for (int n = 1; n <= 8; ++n)
    for (int j = 0; j < 3; ++j) mean[j] += pool_r[ip_node_coord + 3 * (n - 1) + j] / 8.0;
  element_global_to_local(1, kHexl, mean, s, 0.0);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(s[k], 0.0, 1e-15);

  // Other type codes give the outside marker.
  element_global_to_local(1, 100, mean, s, 0.0);
  EXPECT_EQ(s[0], kPrismUnconverged);
}

TEST_F(PointLocation, ContainingElementAroundANode) {
  // Two unit cubes side by side along x (nodes 1-12) and a tetrahedron on the
  // far face of the second (nodes 9, 10, 11 and the apex 13).
  allocate_nodes(13);
  allocate_type(kHexl, 2);
  allocate_type(kTetl, 1);
  const double cube[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (int i = 0; i < 8; ++i) set_node(i + 1, cube[i][0], cube[i][1], cube[i][2]);
  set_node(9, 2, 0, 0);
  set_node(10, 2, 1, 0);
  set_node(11, 2, 0, 1);
  set_node(12, 2, 1, 1);
  set_node(13, 3, 0.5, 0.5);
  set_nodes_of(1, kHexl, {1, 2, 3, 4, 5, 6, 7, 8});
  set_nodes_of(2, kHexl, {2, 9, 10, 3, 6, 11, 12, 7});
  set_nodes_of(1, kTetl, {9, 10, 11, 13});
  build_connectivity();

  struct Case {
    double p[3];
    int node, element, type;
  } cases[] = {
      {{0.5, 0.5, 0.5}, 2, 1, kHexl},   // inside cube 1
      {{1.5, 0.5, 0.5}, 2, 2, kHexl},   // inside cube 2
      {{1.0, 0.0, 0.0}, 2, 1, kHexl},   // at the node: the first hexahedron around it
      {{2.5, 0.5, 0.4}, 10, 1, kTetl},  // inside the tetrahedron
      {{2.0, 1.0, 0.0}, 10, 2, kHexl},  // at node 10: the hexahedron, never the tetrahedron
      {{5.0, 5.0, 5.0}, 2, 0, 0},       // outside everything
      {{2.6, 0.4, 0.4}, 13, 1, kTetl},
      {{1.5, 0.5, 0.5}, 13, 0, 0},      // not in an element around node 13
  };
  for (const Case& c : cases) {
    double s[4];
    int e = -1, t = -1;
    find_node_element_containing_point(c.p, c.node, s, e, t);
    EXPECT_EQ(e, c.element) << c.p[0] << " " << c.p[1] << " " << c.p[2];
    EXPECT_EQ(t, c.type);
  }
  // A tetrahedron never accepts its own corner.
  const double corner[3] = {3, 0.5, 0.5};
  double s[4];
  int e = -1, t = -1;
  find_node_element_containing_point(corner, 13, s, e, t);
  EXPECT_EQ(e, 0);

  // With a split copy of node 13 (group 1 = {14, 13}) the copy's elements are
  // searched first.
  extend("ip_split_n2g", 2 * 14, "i");
  extend("ip_split_ptr", 2, "i");
  extend("ip_split_list", 24, "i");
  pool_i[ip_split_n2g + 2 * 12 + 1] = 1;
  pool_i[ip_split_ptr] = 1;
  pool_i[ip_split_ptr + 1] = 3;
  pool_i[ip_split_list] = 2;  // a member whose elements are the two cubes
  pool_i[ip_split_list + 12] = 13;
  model_counts.split_group_count = 1;
  const double in_cube[3] = {0.5, 0.5, 0.5};
  find_node_element_containing_point(in_cube, 13, s, e, t);
  EXPECT_EQ(e, 1);
  EXPECT_EQ(t, kHexl);
}

TEST_F(PointLocation, VelocityAndInitialIntegrationPointPositions) {
  place_element(4);  // hexq
  for (int n = 1; n <= 27; ++n)
    for (int j = 0; j < 3; ++j) pool_r[ip_node_velo + 3 * (n - 1) + j] = j + 1.0;
  const double s[4] = {0.3, -0.7, 0.9, 0};
  double v[3];
  element_point_velocity(1, 4, s, v);  // the weights sum to one
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(v[j], j + 1.0, 1e-14);
  pool_r[ip_node_velo + 3 * 2] = 10.0;  // node 3 at (1, 1, -1)
  const double at3[4] = {1, 1, -1, 0};
  element_point_velocity(1, 4, at3, v);
  EXPECT_NEAR(v[0], 10.0, 1e-14);

  // Initial positions of the integration points follow the initial nodes,
  // not the current ones.
  for (int n = 1; n <= 27; ++n) pool_r[ip_node_coord + 3 * (n - 1)] += 100.0;
  for (int k = 1; k <= 27; ++k) {
    double xi[4], expected[3], x[3];
    integration_point_natural(4, k, xi);
    double values[27];
    shape_values_solid(xi, 4, values);
    expected[0] = expected[1] = expected[2] = 0.0;
    for (int n = 0; n < 27; ++n)
      for (int j = 0; j < 3; ++j) expected[j] += values[n] * pool_r[ip_node_ini_coord + 3 * n + j];
    ip_initial_coord(1, 4, k, x);
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(x[j], expected[j], 1e-12);
    EXPECT_LT(x[0], 10.0);
  }
  double x[3] = {1, 1, 1};
  ip_initial_coord(1, 100, 1, x);
  EXPECT_EQ(x[0] + x[1] + x[2], 0.0);
}

// Faces of every type laid flat on the unit square (quadrilaterals) or the
// right triangle with legs 1 (triangles), in the order of the reference table.
class FaceGeometry : public TopologyPools {
 protected:
  // Face number `type` (1-6) on its own nodes.
  void SetUp() override {
    TopologyPools::SetUp();
    const int counts[6] = {3, 4, 6, 9, 10, 16};
    int total = 0;
    for (int c : counts) total += c;
    allocate_nodes(total);
    std::vector<FaceData> faces;
    int next = 1;
    for (int type = 1; type <= 6; ++type) {
      FaceData f;
      f.hi = f.lo = type;
      for (int i = 0; i < counts[type - 1]; ++i) {
        const int node = next++;
        double p[3];
        reference(type, i, p);
        if (type % 2 == 1)
          set_node(node, p[1], p[2], 0.0);  // L2 along x, L3 along y
        else
          set_node(node, (p[0] + 1.0) / 2.0, (p[1] + 1.0) / 2.0, 0.0);
        if (i < (type % 2 == 1 ? 3 : 4))
          f.corners[i] = node;
        else
          f.further.push_back(node);
      }
      faces.push_back(f);
    }
    install_faces(faces);
  }

  // Exact reference coordinates of node i of a face type.
  static void reference(int type, int i, double* p) {
    const double t = 1.0 / 3.0;
    const double tri[10][3] = {{1, 0, 0},     {0, 1, 0},     {0, 0, 1},     {2 * t, t, 0}, {t, 2 * t, 0},
                               {0, 2 * t, t}, {0, t, 2 * t}, {t, 0, 2 * t}, {2 * t, 0, t}, {t, t, t}};
    const double tri6[3][3] = {{0.5, 0.5, 0}, {0, 0.5, 0.5}, {0.5, 0, 0.5}};
    const double quad[16][2] = {{-1, -1}, {1, -1}, {1, 1},  {-1, 1}, {-t, -1}, {t, -1}, {1, -t}, {1, t},
                                {t, 1},   {-t, 1}, {-1, t}, {-1, -t}, {-t, -t}, {t, -t}, {t, t},  {-t, t}};
    const double quad9[5][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, 0}};
    p[0] = p[1] = p[2] = 0.0;
    if (type % 2 == 1) {
      const double* r = (type == 3 && i >= 3) ? tri6[i - 3] : tri[i];
      for (int j = 0; j < 3; ++j) p[j] = r[j];
    } else {
      const double* r = (type == 4 && i >= 4) ? quad9[i - 4] : quad[i];
      p[0] = r[0];
      p[1] = r[1];
    }
  }
};

TEST_F(FaceGeometry, AreasNormalsAndPositions) {
  for (int face = 1; face <= 6; ++face) {
    const double area = external_face_area(face);
    if (face % 2 == 0)
      EXPECT_NEAR(area, 0.99999, 5e-6) << face;  // the 16 weights sum to 3.99996
    else
      EXPECT_NEAR(area, 0.4999999, 5e-8) << face;  // 0.5 times the six weights' 0.9999998
    double s[3] = {0.2, 0.3, 0.5}, n[3], x[3];
    face_normal_at(face, s, n);
    EXPECT_NEAR(n[0], 0.0, 1e-12);
    EXPECT_NEAR(n[1], 0.0, 1e-12);
    EXPECT_NEAR(n[2], 1.0, 1e-12) << face;
    face_point_coord(face, s, x);
    if (face % 2 == 1) {
      EXPECT_NEAR(x[0], 0.3, 1e-12);  // L2
      EXPECT_NEAR(x[1], 0.5, 1e-12);  // L3
    } else {
      EXPECT_NEAR(x[0], 0.6, 1e-12);
      EXPECT_NEAR(x[1], 0.65, 1e-12);
    }
  }
  // The third entry of a triangle's point is overwritten with 1 - L1 - L2.
  double s[3] = {0.2, 0.3, 7.0}, x[3];
  face_point_coord(1, s, x);
  EXPECT_DOUBLE_EQ(s[2], 0.5);
  EXPECT_NEAR(x[1], 0.5, 1e-12);
}

TEST_F(FaceGeometry, ReferenceCoordinatesOfFaceNodes) {
  int nodes[16];
  face_nodes(6, nodes);
  double p[3];
  face_node_natural_coords(6, nodes[6], p);  // seventh node of the 16-node face
  EXPECT_EQ(p[0], 1.0);
  EXPECT_EQ(p[1], -0.3333);
  EXPECT_EQ(p[2], 0.0);
  face_node_natural_coords(5, pool_i[ip_face_5 + pool_i[ip_face_4 + 4] - 1 + 6], p);  // ten-node centre
  EXPECT_EQ(p[0], 0.3333);
  EXPECT_EQ(p[2], 0.3333);
  face_node_natural_coords(4, pool_i[ip_face_5 + pool_i[ip_face_4 + 3] - 1 + 1], p);  // nine-node, node 6
  EXPECT_EQ(p[0], 1.0);
  EXPECT_EQ(p[1], 0.0);
  face_node_natural_coords(3, nodes[0], p);  // a node of another face
  EXPECT_EQ(p[0] + p[1] + p[2], 0.0);
}

TEST_F(FaceGeometry, ParallelTangentsMoveThePointTowardsTheCentre) {
  // The bilinear quadrilateral (face 2, nodes 4-7) on the corners (0,0), (1,0), (2,0), (0,1): at corner 2 the
  // tangents along both edges point along x.
  set_node(4, 0, 0, 0);
  set_node(5, 1, 0, 0);
  set_node(6, 2, 0, 0);
  set_node(7, 0, 1, 0);
  double s[3] = {1.0, -1.0, 0.0}, n[3];
  face_normal_at(2, s, n);
  EXPECT_LT(s[0], 1.0);
  EXPECT_EQ(s[1], -s[0]);
  const double steps = std::log(s[0]) / std::log(static_cast<double>(0.95f));
  EXPECT_NEAR(steps, std::round(steps), 1e-9);
  EXPECT_GE(std::round(steps), 1.0);
  EXPECT_NEAR(n[2], 1.0, 1e-12);
  // A regular point stays where it is.
  double t[3] = {-0.5, 0.5, 0.0};
  face_normal_at(2, t, n);
  EXPECT_EQ(t[0], -0.5);
}

TEST(NaturalCoordsInside, TrianglesAndQuadrilaterals) {
  struct Case {
    double p[3];
    double type, tol;
    int inside;
  } cases[] = {
      {{0.2, 0.3, 0.5}, 1, 0, 1},    {{-0.01, 0.5, 0.51}, 3, 0, 0}, {{-0.01, 0.5, 0.51}, 5, 0.02, 1},
      {{1.2, 0, -0.2}, 1, 0.1, 0},   {{0.9, -0.9, 7}, 2, 0, 0},     {{0.9, -0.9, 0}, 4, 0, 1},
      {{1.05, 0, 0}, 6, 0.1, 1},     {{1.05, 0, 0}, 6, 0.01, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(natural_coords_inside(c.p, c.type, c.tol), c.inside) << c.p[0];
}

TEST_F(PointLocation, NodeValuesByUserId) {
  allocate_nodes(2);
  extend("ip_node_u2i", 10, "i");
  model_counts.max_node_id = 10;
  pool_i[ip_node_u2i + 6] = 2;  // ID 7
  set_node(2, 1, 2, 3);
  pool_r[ip_node_velo + 3] = -4.0;
  double x[3], v[3];
  node_coord_by_id(7, x);
  node_velocity_by_id(7, v);
  EXPECT_EQ(x[2], 3.0);
  EXPECT_EQ(v[0], -4.0);
  EXPECT_RUN_ENDS(node_coord_by_id(8, x), "Invalid node ID");
  EXPECT_RUN_ENDS(node_velocity_by_id(0, v), "Invalid node ID");
}
