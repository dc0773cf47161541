// Shape functions of the six face types and nine solid types, their
// non-negative weights, face derivatives and the integration-point tables.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/mesh/integration_points.h"
#include "core/mesh/shape_functions.h"

namespace {

using Point = std::vector<double>;  // four natural coordinates (faces use three)

// Both the parsed node lists and the tables typed out below take their thirds from these
// constants, so the two sources hold identical doubles.
constexpr double a3 = 1.0 / 3.0, b3 = 2.0 / 3.0;

// Parses "(r1,r2,r3) level; ..." node lists written with a = 1/3, b = 2/3 and
// a unicode minus, into (r1, r2, r3, zeta) points.
std::vector<Point> parse_prism_nodes(std::string text) {
  // The search resumes after the inserted text, so a replacement is not scanned again and the loop
  // ends even if `to` contained `from`.
  auto replace_all = [&](const std::string& from, const std::string& to) {
    for (std::size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
      text.replace(p, from.size(), to);
  };
  // These three bytes are the UTF-8 form of U+2212. They must become an ASCII '-' before value()
  // runs, because it recognises only that sign and std::stod would throw on the unicode one.
  replace_all("\xe2\x88\x92", "-");
  replace_all("½", "0.5");
  std::vector<Point> nodes;
  std::istringstream in(text);
  std::string item;
  // Takes its argument by copy because it eats the leading signs and blanks. Each '-' flips the
  // sign, so "-a" gives -1/3 and "+1" gives 1; whatever is not exactly "a" or "b" goes to
  // std::stod, which throws on text that is not a number.
  auto value = [](std::string v) {
    double sign = 1;
    while (!v.empty() && (v[0] == '+' || v[0] == '-' || v[0] == ' ')) {
      if (v[0] == '-') sign = -sign;
      v.erase(0, 1);
    }
    if (v == "a") return sign * a3;
    if (v == "b") return sign * b3;
    return sign * std::stod(v);
  };
  // The number in front of the bracket is skipped, so a node's index comes from its place in the
  // text alone. The item "8 (0,1,0) 0" becomes {0, 1, 0, 0}.
  while (std::getline(in, item, ';')) {
    const auto open = item.find('('), close = item.find(')');
    std::string inner = item.substr(open + 1, close - open - 1);
    std::istringstream parts(inner);
    std::string r1, r2, r3;
    std::getline(parts, r1, ',');
    std::getline(parts, r2, ',');
    std::getline(parts, r3, ',');
    // The level is trimmed at both ends because value() drops only leading blanks: "a " would miss
    // the comparison with "a" and fail in std::stod.
    std::string level = item.substr(close + 1);
    level.erase(0, level.find_first_not_of(' '));
    level.erase(level.find_last_not_of(' ') + 1);
    nodes.push_back({value(r1), value(r2), value(r3), value(level)});
  }
  return nodes;
}

// Hexahedron nodes from 1-D position codes.
std::vector<Point> hex_nodes(const std::string& codes, const std::vector<double>& positions) {
  // Each digit is a 1-based index into `positions`, one digit per axis. With {-1, 0, 1} the code
  // "311" gives (1, -1, -1). The fourth entry is filler that keeps all solid points four long.
  std::vector<Point> nodes;
  std::istringstream in(codes);
  std::string code;
  while (in >> code)
    nodes.push_back({positions[code[0] - '1'], positions[code[1] - '1'], positions[code[2] - '1'], 0.0});
  return nodes;
}

Point tet(double l1, double l2, double l3, double l4) { return {l1, l2, l3, l4}; }

// Entry j must be the node that shape function j belongs to, so the order here is part of what the
// tests check. A type outside 1 to 9 gives an empty list.
std::vector<Point> solid_nodes(int type) {
  switch (type) {
    case 1:
      return {tet(1, 0, 0, 0), tet(0, 1, 0, 0), tet(0, 0, 1, 0), tet(0, 0, 0, 1)};
    case 2:
      return hex_nodes("111 211 221 121 112 212 222 122", {-1, 1});
    // After the corners come the middles of edges 1-2, 2-3, 1-3, 2-4, 3-4 and 1-4. The
    // integration-point test relies on the same order when it reads entry 7 as edge 2-4 and entry
    // 9 as edge 1-4.
    case 3:
      return {tet(1, 0, 0, 0),     tet(0, 1, 0, 0),     tet(0, 0, 1, 0),     tet(0, 0, 0, 1),
              tet(.5, .5, 0, 0),   tet(0, .5, .5, 0),   tet(.5, 0, .5, 0),   tet(0, .5, 0, .5),
              tet(0, 0, .5, .5),   tet(.5, 0, 0, .5)};
    // The 27 codes run through 8 corners, 12 edge middles, 6 face centres and finally the centre
    // 222.
    case 4:
      return hex_nodes(
          "111 311 331 131 113 313 333 133 211 321 231 121 213 323 233 123 112 312 332 132 122 322 212 232 221 "
          "223 222",
          {-1, 0, 1});
    // Four corners, then two nodes on each of the six edges, then the centres of faces 1-2-3,
    // 1-2-4, 2-3-4 and 1-3-4. The third edge runs from corner 3 to corner 1, so its node nearer
    // corner 3 comes first.
    case 5:
      return {tet(1, 0, 0, 0),   tet(0, 1, 0, 0),   tet(0, 0, 1, 0),   tet(0, 0, 0, 1),   tet(b3, a3, 0, 0),
              tet(a3, b3, 0, 0), tet(0, b3, a3, 0), tet(0, a3, b3, 0), tet(a3, 0, b3, 0), tet(b3, 0, a3, 0),
              tet(0, b3, 0, a3), tet(0, a3, 0, b3), tet(0, 0, b3, a3), tet(0, 0, a3, b3), tet(b3, 0, 0, a3),
              tet(a3, 0, 0, b3), tet(a3, a3, a3, 0), tet(a3, a3, 0, a3), tet(0, a3, a3, a3), tet(a3, 0, a3, a3)};
    // The 64 codes are 8 corners, 24 edge nodes, 24 face nodes and 8 interior nodes, in that
    // order.
    case 6:
      return hex_nodes(
          "111 411 441 141 114 414 444 144 211 311 421 431 341 241 131 121 214 314 424 434 344 244 134 124 112 "
          "113 412 413 442 443 142 143 122 123 133 132 422 432 433 423 212 312 313 213 242 243 343 342 221 231 "
          "331 321 224 324 334 234 222 322 332 232 223 323 333 233",
          {-1, -a3, a3, 1});
    // The third entry stays 0 even at node 1, where 1 - r1 - r2 is 1. This works because type 7
    // does not read it; the quadratic and cubic prisms need the real value.
    case 7:  // (r1, r2, -, zeta): node 1 at r1 = r2 = 0, nodes 2, 3 at r2 = 1, nodes 5, 6 at r1 = 1
      return {{0, 0, 0, -1}, {0, 1, 0, -1}, {0, 1, 0, 1}, {0, 0, 0, 1}, {1, 0, 0, -1}, {1, 0, 0, 1}};
    case 8:
      return parse_prism_nodes(
          "1 (1,0,0) −1; 2 (0,1,0) −1; 3 (0,1,0) +1; 4 (1,0,0) +1; 5 (0,0,1) −1; 6 (0,0,1) +1; 7 (½,½,0) −1; "
          "8 (0,1,0) 0; 9 (½,½,0) +1; 10 (1,0,0) 0; 11 (0,0,1) 0; 12 (½,0,½) −1; 13 (0,½,½) −1; 14 (0,½,½) +1; "
          "15 (½,0,½) +1; 16 (½,½,0) 0; 17 (0,½,½) 0; 18 (½,0,½) 0");
    case 9:
      return parse_prism_nodes(
          "1 (1,0,0) −1; 2 (0,1,0) −1; 3 (0,1,0) +1; 4 (1,0,0) +1; 5 (0,0,1) −1; 6 (0,0,1) +1; 7 (b,a,0) −1; "
          "8 (a,b,0) −1; 9 (0,1,0) −a; 10 (0,1,0) +a; 11 (a,b,0) +1; 12 (b,a,0) +1; 13 (1,0,0) +a; 14 (1,0,0) "
          "−a; 15 (0,0,1) −a; 16 (0,0,1) +a; 17 (b,0,a) −1; 18 (a,0,b) −1; 19 (0,b,a) −1; 20 (0,a,b) −1; 21 "
          "(0,b,a) +1; 22 (0,a,b) +1; 23 (b,0,a) +1; 24 (a,0,b) +1; 25 (b,a,0) −a; 26 (b,a,0) +a; 27 (a,b,0) "
          "+a; 28 (a,b,0) −a; 29 (0,b,a) −a; 30 (0,b,a) +a; 31 (0,a,b) +a; 32 (0,a,b) −a; 33 (a,0,b) −a; 34 "
          "(a,0,b) +a; 35 (b,0,a) +a; 36 (b,0,a) −a; 37 (a,a,a) −1; 38 (a,a,a) +1; 39 (a,a,a) −a; 40 (a,a,a) +a");
  }
  return {};
}

// Odd types are triangles in area coordinates, even types quadrilaterals in [-1, 1] squared with a
// 0 as filler. Corners come first, then edge nodes, then interior ones.
std::vector<Point> face_nodes(int type) {
  switch (type) {
    case 1: return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    case 3: return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {.5, .5, 0}, {0, .5, .5}, {.5, 0, .5}};
    case 5:
      return {{1, 0, 0},    {0, 1, 0},    {0, 0, 1},    {b3, a3, 0},  {a3, b3, 0},
              {0, b3, a3},  {0, a3, b3},  {a3, 0, b3},  {b3, 0, a3},  {a3, a3, a3}};
    case 2: return {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    case 4:
      return {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 0},
              {1, 0, 0},   {0, 1, 0},  {-1, 0, 0}, {0, 0, 0}};
    // Edge nodes go counterclockwise in pairs, starting from (-1/3, -1), so the top edge runs
    // right to left and the left edge downwards. The four interior nodes follow in the same sense.
    case 6:
      return {{-1, -1, 0}, {1, -1, 0},  {1, 1, 0},   {-1, 1, 0},  {-a3, -1, 0}, {a3, -1, 0},
              {1, -a3, 0}, {1, a3, 0},  {a3, 1, 0},  {-a3, 1, 0}, {-1, a3, 0},  {-1, -a3, 0},
              {-a3, -a3, 0}, {a3, -a3, 0}, {a3, a3, 0}, {-a3, a3, 0}};
  }
  return {};
}

// A random natural point of the solid type; `inside` keeps it in the
// reference element, otherwise hexahedral and thickness coordinates may
// leave [-1, 1] (area/volume coordinates always sum to 1).
Point random_solid_point(int type, std::mt19937& rng, bool inside) {
  std::uniform_real_distribution<double> u01(0.0, 1.0), ext(inside ? -1.0 : -1.3, inside ? 1.0 : 1.3);
  if (type == 1 || type == 3 || type == 5) {
    // Dividing by the sum makes the four coordinates add to 1 and keeps each within [0, 1]: draws
    // 0.2, 0.4, 0.6, 0.8 become 0.1, 0.2, 0.3, 0.4. Tetrahedral points are therefore inside
    // whatever `inside` says.
    Point p = {u01(rng), u01(rng), u01(rng), u01(rng)};
    const double s = p[0] + p[1] + p[2] + p[3];
    for (double& v : p) v /= s;
    return p;
  }
  if (type == 2 || type == 4 || type == 6) return {ext(rng), ext(rng), ext(rng), 0.0};
  // Only the three area coordinates are normalised. The thickness coordinate is drawn afterwards
  // so that it stays out of the sum.
  Point p = {u01(rng), u01(rng), u01(rng), 0.0};
  const double s = p[0] + p[1] + p[2];
  for (int i = 0; i < 3; ++i) p[i] /= s;
  p[3] = ext(rng);
  return p;
}

// The margins (0.05 at the low end, 0.95 for quadrilaterals) keep points off the boundary. The
// finite-difference test can then step by 1e-6 and remain inside, away from the region where
// derivatives are clamped.
Point random_face_point(int type, std::mt19937& rng) {
  std::uniform_real_distribution<double> u01(0.05, 1.0), ext(-0.95, 0.95);
  if (type % 2 == 1) {
    Point p = {u01(rng), u01(rng), u01(rng)};
    const double s = p[0] + p[1] + p[2];
    for (double& v : p) v /= s;
    return p;
  }
  return {ext(rng), ext(rng), 0.0};
}

// Indexed directly by face type, with slot 0 unused, whereas kTypeNodes is indexed by type - 1.
constexpr int kFaceNodeCount[7] = {0, 3, 4, 6, 9, 10, 16};

}  // namespace

TEST(SolidShapeFunctions, KroneckerPropertyAtEveryNodeOfEveryType) {
  for (int type = 1; type <= 9; ++type) {
    const std::vector<Point> nodes = solid_nodes(type);
    // This has to be an ASSERT: the loops below are bounded by nodes.size(), and a longer list
    // would compare entries of n that were not written.
    ASSERT_EQ(static_cast<int>(nodes.size()), kTypeNodes[type - 1]) << "type " << type;
    for (std::size_t j = 0; j < nodes.size(); ++j) {
      double n[64];
      shape_values_solid(nodes[j].data(), type, n);
      for (std::size_t i = 0; i < nodes.size(); ++i)
        EXPECT_NEAR(n[i], i == j ? 1.0 : 0.0, 1e-13) << "type " << type << " function " << i + 1 << " at node "
                                                     << j + 1;
    }
  }
}

// The functions are polynomials, so their sum is 1 outside the element too, as long as the area or
// volume coordinates add to 1. The two routines are compared with EXPECT_EQ, so they must agree to
// the last bit, not merely within round-off.
TEST(SolidShapeFunctions, PartitionOfUnityAndAgreementWithFormulationRoutines) {
  std::mt19937 rng(7);
  for (int type = 1; type <= 9; ++type) {
    for (int trial = 0; trial < 20; ++trial) {
      const Point p = random_solid_point(type, rng, false);
      double n[64], m[64];
      shape_values_solid(p.data(), type, n);
      shape_values_by_type(type, p.data(), m);
      double sum = 0;
      for (int i = 0; i < kTypeNodes[type - 1]; ++i) {
        sum += n[i];
        EXPECT_EQ(n[i], m[i]);
      }
      EXPECT_NEAR(sum, 1.0, 1e-12) << "type " << type;
    }
  }
}

// Points are drawn inside the element because the weights are only expected to be non-negative
// there. The bound of -1e-15 leaves room for round-off.
TEST(SolidShapeFunctions, NonNegativeWeightsInsideTheElement) {
  std::mt19937 rng(11);
  for (int type = 1; type <= 9; ++type) {
    for (int trial = 0; trial < 20; ++trial) {
      const Point p = random_solid_point(type, rng, true);
      double w[64];
      shape_values_solid_nonneg(p.data(), type, w);
      double sum = 0;
      for (int i = 0; i < kTypeNodes[type - 1]; ++i) {
        EXPECT_GE(w[i], -1e-15) << "type " << type << " weight " << i + 1;
        sum += w[i];
      }
      EXPECT_NEAR(sum, 1.0, 1e-12) << "type " << type;
    }
  }
}

TEST(SolidShapeFunctions, UnknownTypeWritesNothingAndOutputStopsAtNodeCount) {
  double n[64];
  // The value -7 marks untouched entries. Types 0, 10 and 100 must leave it in n[0]; type 1 then
  // fills n[0] to n[3], so n[4] must still hold it.
  for (double& v : n) v = -7;
  const double p[4] = {0.25, 0.25, 0.25, 0.25};
  shape_values_solid(p, 0, n);
  shape_values_solid(p, 100, n);
  shape_values_solid_nonneg(p, 10, n);
  EXPECT_EQ(n[0], -7);
  shape_values_solid(p, 1, n);
  EXPECT_EQ(n[4], -7);
}

TEST(SolidShapeFunctions, PrismAndTetEdgeCases) {
  double n[64];
  const double p[4] = {0.2, 0.3, 0.9, 0.0};
  shape_values_solid(p, 7, n);  // r3 ignored: s = 0.5
  EXPECT_DOUBLE_EQ(n[0], 0.25);
  EXPECT_DOUBLE_EQ(n[3], 0.25);
  shape_values_solid(p, 8, n);  // r3 = 0.9 taken as given: corner 5 at level -1 has m-(0) = 0, node 11 m0(0) = 1
  // The expected value cancels to about 0 (0.9 - 1.8 / 2), and EXPECT_DOUBLE_EQ tolerates only 4
  // units in the last place. Keep the expression unsimplified, since another form may round
  // differently.
  EXPECT_DOUBLE_EQ(n[10], 0.9 - (4 * 0.9 * 0.2 + 4 * 0.9 * 0.3) / 2.0);

  // At the centroid a corner function is 0.25 * (2 * 0.25 - 1) = -0.125 and an edge function 4 *
  // 0.25 * 0.25 = 0.25. The non-negative weights lift the corners and lower the edges but still
  // sum to 1: 4 * 0.15625 + 6 * 0.0625.
  const double centroid[4] = {0.25, 0.25, 0.25, 0.25};
  double w[10];
  shape_values_solid(centroid, 3, n);
  shape_values_solid_nonneg(centroid, 3, w);
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(n[i], -0.125);
    EXPECT_DOUBLE_EQ(w[i], 0.15625);
  }
  for (int i = 4; i < 10; ++i) {
    EXPECT_DOUBLE_EQ(n[i], 0.25);
    EXPECT_DOUBLE_EQ(w[i], 0.0625);
  }
  // Linear functions are already non-negative inside, so both routines must return the same
  // numbers.
  const double q[4] = {0.1, 0.2, 0.3, 0.4};
  shape_values_solid(q, 1, n);
  shape_values_solid_nonneg(q, 1, w);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(n[i], w[i]);
}

TEST(FaceShapeFunctions, KroneckerPartitionOfUnityAndWeights) {
  std::mt19937 rng(3);
  for (int type = 1; type <= 6; ++type) {
    const std::vector<Point> nodes = face_nodes(type);
    ASSERT_EQ(static_cast<int>(nodes.size()), kFaceNodeCount[type]);
    for (std::size_t j = 0; j < nodes.size(); ++j) {
      double n[16];
      face_shape_values(nodes[j].data(), type, n);
      for (std::size_t i = 0; i < nodes.size(); ++i)
        EXPECT_NEAR(n[i], i == j ? 1.0 : 0.0, 1e-14) << "face type " << type << " function " << i + 1;
    }
    for (int trial = 0; trial < 20; ++trial) {
      const Point p = random_face_point(type, rng);
      double n[16], w[16];
      face_shape_values(p.data(), type, n);
      face_shape_values_nonneg(p.data(), type, w);
      double sn = 0, sw = 0;
      for (int i = 0; i < kFaceNodeCount[type]; ++i) {
        sn += n[i];
        sw += w[i];
        EXPECT_GE(w[i], 0.0) << "face type " << type;
      }
      EXPECT_NEAR(sn, 1.0, 1e-13);
      EXPECT_NEAR(sw, 1.0, 1e-13);
    }
  }
}

// Code 7 is odd and must act as the ten-node triangle 5; code 0 is even and must act as the
// 16-node quadrilateral 6.
TEST(FaceShapeFunctions, UnknownCodesAreCubicByParity) {
  const double tri[3] = {0.2, 0.3, 0.5}, quad[3] = {0.1, -0.4, 0};
  double a[16], b[16];
  face_shape_values(tri, 7, a);
  face_shape_values(tri, 5, b);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a[i], b[i]);
  face_shape_values(quad, 0, a);
  face_shape_values(quad, 6, b);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], b[i]);
}

TEST(FaceShapeFunctions, DerivativesMatchFiniteDifferences) {
  std::mt19937 rng(5);
  // With this step the central difference has a truncation error near 1e-12 and round-off near
  // 1e-10, both well below the 1e-7 tolerance.
  const double h = 1e-6;
  for (int type = 1; type <= 6; ++type) {
    const int nn = kFaceNodeCount[type];
    for (int trial = 0; trial < 10; ++trial) {
      Point p = random_face_point(type, rng);
      double n[16], d[32];
      if (type % 2 == 1) {
        // The call rewrites p[2] as 1 - L1 - L2, so `plus` and `minus` are copied from p only
        // afterwards.
        face_shape_and_derivs_tri(n, d, p.data(), type);
        for (int dir = 0; dir < 2; ++dir) {
          // L3 dependent: move L1 (or L2) and L3 together.
          Point plus = p, minus = p;
          // Shifting L3 the opposite way keeps the sum at 1, which matches derivatives taken with
          // L3 as a dependent coordinate.
          plus[dir] += h, plus[2] -= h;
          minus[dir] -= h, minus[2] += h;
          double np[16], nm[16];
          face_shape_values(plus.data(), type, np);
          face_shape_values(minus.data(), type, nm);
          for (int i = 0; i < nn; ++i)
            EXPECT_NEAR(d[i + kTriDerivLead * dir], (np[i] - nm[i]) / (2 * h), 1e-7)
                << "face type " << type << " node " << i + 1 << " direction " << dir;
        }
      } else {
        face_shape_and_derivs_quad(n, d, p.data(), type);
        for (int dir = 0; dir < 2; ++dir) {
          Point plus = p, minus = p;
          plus[dir] += h;
          minus[dir] -= h;
          double np[16], nm[16];
          face_shape_values(plus.data(), type, np);
          face_shape_values(minus.data(), type, nm);
          for (int i = 0; i < nn; ++i)
            EXPECT_NEAR(d[i + kQuadDerivLead * dir], (np[i] - nm[i]) / (2 * h), 1e-7)
                << "face type " << type << " node " << i + 1 << " direction " << dir;
        }
      }
    }
  }
}

TEST(FaceShapeFunctions, ClampedDerivativesAndDependentThirdCoordinate) {
  // Six-node triangle outside: values of the given point, derivatives of (1, 0, 0).
  double p[3] = {1.2, -0.1, 99.0};
  double n[10], d[20], n_ref[10], d_ref[20];
  face_shape_and_derivs_tri(n, d, p, 3);
  EXPECT_DOUBLE_EQ(p[2], -0.1);  // third entry overwritten with 1 - L1 - L2
  double corner[3] = {1, 0, 0};
  face_shape_and_derivs_tri(n_ref, d_ref, corner, 3);
  const double unclamped[3] = {1.2, -0.1, -0.1};
  // Order matters: this overwrites the corner values in n_ref with those of the unclamped point,
  // while d_ref keeps the derivatives from the corner call.
  face_shape_values(unclamped, 3, n_ref);
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(n[i], n_ref[i]);
    EXPECT_DOUBLE_EQ(d[i], d_ref[i]);
    EXPECT_DOUBLE_EQ(d[i + 10], d_ref[i + 10]);
  }
  // Bilinear quadrilateral at xi = 1.5: derivatives of xi = 1, extrapolated values.
  const double out[3] = {1.5, 0.2, 0}, edge[3] = {1.0, 0.2, 0};
  double q[16], dq[32], qe[16], dqe[32];
  face_shape_and_derivs_quad(q, dq, out, 2);
  face_shape_and_derivs_quad(qe, dqe, edge, 2);
  // From (1 + xi)(1 - eta) / 4 and (1 - xi)(1 - eta) / 4 at xi = 1.5, eta = 0.2: 0.5 and -0.1.
  // Values are not clamped, so they may leave [0, 1].
  EXPECT_DOUBLE_EQ(q[1], 2.5 * 0.8 / 4.0);
  EXPECT_DOUBLE_EQ(q[0], -0.5 * 0.8 / 4.0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(dq[i], dqe[i]);
    // The eta derivatives are the ones that depend on xi, so they reveal the clamp: for node 2,
    // -(1 + xi) / 4 is -0.5 at xi = 1 but would be -0.625 at 1.5.
    EXPECT_EQ(dq[16 + i], dqe[16 + i]);
  }
}

TEST(IntegrationPoints, TabulatedValuesAndPointCoordinates) {
  // tetq point 1 (L1 = 0.5854): the rounded coordinates give these values.
  const double* n = ip_shape_values(3, 1);
  // Worked from L1 = 0.5854 and 0.1382 for the others: 0.5854 * 0.1708 for corner 1, 0.1382 *
  // -0.7236 for corner 2, 4 * 0.5854 * 0.1382 for edges touching corner 1 and 4 * 0.1382 * 0.1382
  // for the rest.
  EXPECT_NEAR(n[0], 0.09998632, 1e-12);
  EXPECT_NEAR(n[1], -0.10000152, 1e-12);
  EXPECT_NEAR(n[4], 0.32360912, 1e-12);  // edge 1-2
  EXPECT_NEAR(n[7], 0.07639696, 1e-12);  // node 8, edge 2-4
  EXPECT_NEAR(n[9], 0.32360912, 1e-12);  // node 10, edge 1-4
  const double* pril = ip_shape_values(7, 1);
  EXPECT_NEAR(pril[0], 0.473205, 1e-15);
  EXPECT_NEAR(pril[4], 0.157735, 1e-15);
  double xi[4];
  integration_point_natural(4, 27, xi);
  EXPECT_EQ(xi[0], 0.0);
  integration_point_natural(4, 7, xi);
  // This is 0.7746 in single precision widened to double, like 0.8611f below. The plain double
  // 0.7746 would fail the exact comparison.
  EXPECT_EQ(xi[0], 0.77460002899169922);
  integration_point_natural(6, 1, xi);
  EXPECT_EQ(xi[2], -static_cast<double>(0.8611f));
  // Every table row sums to 1 to the rounding of its point coordinates.
  for (int type = 1; type <= 9; ++type) {
    for (int k = 1; k <= kTypePoints[type - 1]; ++k) {
      const double* row = ip_shape_values(type, k);
      double sum = 0;
      for (int i = 0; i < kTypeNodes[type - 1]; ++i) sum += row[i];
      EXPECT_NEAR(sum, 1.0, 1e-4) << "type " << type << " point " << k;
    }
  }
  EXPECT_EQ(ip_shape_values(100, 1), nullptr);
}

TEST(IntegrationPoints, WeightSums) {
  struct Case {
    int type;
    double sum;
    double tol;
  };
  // Several sums differ slightly from 1, and the narrow tolerances pin those exact totals, so
  // replacing a weight with a more precise one would fail here.
  const Case cases[] = {{1, 1.0, 1e-15},      {2, 1.0, 1e-15},   {3, 1.000008, 1e-12}, {4, 0.9999875, 1e-12},
                        {5, 1.0000068, 1e-12}, {6, 1.0, 1e-14}, {7, 1.0, 1e-15},      {8, 0.999996, 1e-6},
                        {9, 1.0, 1e-6}};
  for (const Case& c : cases) {
    double sum = 0;
    // The point number comes first and the type second, the reverse of ip_shape_values(type, k).
    // Both are ints, so a swap would compile silently.
    for (int k = 1; k <= kTypePoints[c.type - 1]; ++k) sum += ip_weight(k, c.type);
    EXPECT_NEAR(sum, c.sum, c.tol) << "type " << c.type;
  }
  EXPECT_EQ(ip_weight(1, 100), 0.0);
  // The factor 0.125 is one over the volume 8 of the cube [-1, 1]^3, which is why the type 6
  // weights add up to 1 and not 8.
  EXPECT_NEAR(ip_weight(1, 6), 0.125 * 0.04209147749053145454, 1e-17);
}
