/*
 * Lays out the sample points of one boundary face, with weights and local edge codes, and provides
 * geometric tests that go with them. Triangular faces copy a fixed table; quadrilateral faces
 * choose a Gauss-Legendre rule for each direction and form the product grid from it. The Gauss
 * tables are computed on first use and are the only state that lasts between calls.
 * quad_point_before reproduces the order in which face_contact_points appends its quadrilateral
 * points, so the two have to change together.
 */
#include "core/contact/face_quadrature.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The tables of Gauss-Legendre rules: column m holds the m-point rule.
struct GaussTables {
  // Indexed [point][rule size], both from 1. Rules that are not filled stay zero, so a 13-point
  // request yields abscissa 0 and weight 0.
  float abscissa[kMaxGaussRule + 1][kMaxGaussRule + 1] = {};
  float weight[kMaxGaussRule + 1][kMaxGaussRule + 1] = {};
};

bool rule_available(int m) { return (m >= 1 && m <= 12) || m == 18 || m == 24 || m == 48; }

// Roots of the Legendre polynomial of degree m by Newton's method from the
// usual cosine estimates, and the weights 2 / ((1 - x^2) P'(x)^2).
void fill_rule(GaussTables& t, int m) {
  const double scale = m <= 12 ? 1e5 : 1e6;
  for (int i = 1; i <= m; ++i) {
    // Root i counts down from the largest: for m = 2 and i = 1 the estimate cos(0.3 pi) is about
    // 0.588, and Newton takes it to 0.57735.
    double x = std::cos(std::numbers::pi * (i - 0.25) / (m + 0.5));
    double derivative = 1.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      // After the recurrence p1 is the polynomial of degree m at x and p0 the one of degree m - 1,
      // which the derivative formula needs. For m = 1 the loop is skipped and the start values
      // already fit.
      double p0 = 1.0, p1 = x;
      for (int k = 2; k <= m; ++k) {
        const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      derivative = m * (x * p1 - p0) / (x * x - 1.0);
      const double step = p1 / derivative;
      x -= step;
      if (std::fabs(step) < 1e-15) break;
    }
    const double w = 2.0 / ((1.0 - x * x) * derivative * derivative);
    // Ascending abscissae: the cosine estimates descend.
    const int slot = m + 1 - i;
    t.abscissa[slot][m] = static_cast<float>(std::round(x * scale) / scale);
    t.weight[slot][m] = static_cast<float>(std::round(w * scale) / scale);
  }
}

const GaussTables& gauss_tables() {
  static const GaussTables tables = [] {
    GaussTables t;
    for (int m = 1; m <= kMaxGaussRule; ++m)
      if (rule_available(m)) fill_rule(t, m);
    return t;
  }();
  return tables;
}

// Edge 1 is where the third coordinate 1 - xi - eta vanishes, edge 2 is xi = 0 and edge 3 is eta =
// 0. A point near a corner carries the codes of both edges that meet there.
struct TrianglePoint {
  float xi, eta, weight;
  int codes[2];
};

// Degree-6 rule of 12 points.
constexpr TrianglePoint kRule12[12] = {
    {0.87382197f, 0.063089013f, 0.050844900f, {1, 3}}, {0.063089013f, 0.87382197f, 0.050844900f, {2, 1}},
    {0.063089013f, 0.063089013f, 0.050844900f, {3, 2}}, {0.50142652f, 0.24928676f, 0.11678630f, {0, 0}},
    {0.24928676f, 0.50142652f, 0.11678630f, {0, 0}},    {0.24928676f, 0.24928676f, 0.11678630f, {0, 0}},
    {0.053145051f, 0.63650250f, 0.082851097f, {2, 0}},  {0.053145051f, 0.31035244f, 0.082851097f, {2, 0}},
    {0.31035244f, 0.053145051f, 0.082851097f, {3, 0}},  {0.63650250f, 0.053145051f, 0.082851097f, {3, 0}},
    {0.63650250f, 0.31035244f, 0.082851097f, {1, 0}},   {0.31035244f, 0.63650250f, 0.082851097f, {1, 0}},
};

// Rule of 19 points.
constexpr TrianglePoint kRule19[19] = {
    {0.33333334f, 0.33333334f, 0.097135797f, {0, 0}},   {0.79742700f, 0.10128651f, 0.031334702f, {0, 0}},
    {0.10128651f, 0.79742700f, 0.031334702f, {0, 0}},   {0.10128651f, 0.10128651f, 0.031334702f, {0, 0}},
    {0.059715871f, 0.47014207f, 0.077827543f, {2, 0}},  {0.47014207f, 0.059715871f, 0.077827543f, {3, 0}},
    {0.47014207f, 0.47014207f, 0.077827543f, {1, 0}},   {0.53579533f, 0.23210232f, 0.079647742f, {0, 0}},
    {0.23210232f, 0.53579533f, 0.079647742f, {0, 0}},   {0.23210232f, 0.23210232f, 0.079647742f, {0, 0}},
    {0.94103825f, 0.029480861f, 0.025577676f, {3, 1}},  {0.029480861f, 0.94103825f, 0.025577676f, {1, 2}},
    {0.029480861f, 0.029480861f, 0.025577676f, {2, 3}}, {0.73841679f, 0.23210232f, 0.043283541f, {1, 0}},
    {0.73841679f, 0.029480861f, 0.043283541f, {3, 0}},  {0.23210232f, 0.73841679f, 0.043283541f, {1, 0}},
    {0.029480861f, 0.73841679f, 0.043283541f, {2, 0}},  {0.23210232f, 0.029480861f, 0.043283541f, {3, 0}},
    {0.029480861f, 0.23210232f, 0.043283541f, {2, 0}},
};

// Comes on top of the face rule, whose own weights sum to about 1: a triangle with its three edge
// points totals about 1.03.
constexpr double kEdgePointWeight = 0.01;

void put_point(int& n, double* points, double* weights, std::int32_t* codes, double xi, double eta, double third,
               double w, int c1, int c2) {
  points[3 * n] = xi;
  points[3 * n + 1] = eta;
  points[3 * n + 2] = third;
  weights[n] = w;
  codes[2 * n] = c1;
  codes[2 * n + 1] = c2;
  ++n;
}

// Two codes filled in order from the ones that exist (0 = none).
void pack_codes(int first, int second, int& c1, int& c2) {
  // A lone code always lands in c1: (4, 1) gives 4, 1 and (0, 3) gives 3, 0.
  c1 = c2 = 0;
  if (first != 0) c1 = first;
  if (second != 0) (c1 == 0 ? c1 : c2) = second;
}

// Number of points of a quadrilateral rule in one direction.
int quad_rule_size(int subdivisions, int factor, int level, int surface) {
  // The product is rounded up to a rule the tables hold: 5 subdivisions with factor 3 at level 2
  // ask for 15 points and get 18. The wide type keeps a large subdivision count from overflowing
  // before it is capped at 48.
  long long m = static_cast<long long>(subdivisions) * factor;
  if (level == 1)
    m = surface != 0 ? std::max(m - 1, 1LL) : std::max(m - 2, 1LL);
  else
    m = m + level - 2;
  if (m < 1) m = 1;
  if (m > 24) return 48;
  if (m >= 19) return 24;
  if (m >= 13) return 18;
  return static_cast<int>(m);
}

}  // namespace

double gauss_abscissa(int m, int i) {
  if (m < 1 || m > kMaxGaussRule || i < 1 || i > m) return 0.0;
  return gauss_tables().abscissa[i][m];
}

double gauss_weight(int m, int i) {
  if (m < 1 || m > kMaxGaussRule || i < 1 || i > m) return 0.0;
  return gauss_tables().weight[i][m];
}

double face_reference_area(int face_type) {
  constexpr double kAreas[6] = {1.0, 0.5, 0.25, 0.125, 0.11111111, 0.055555555};
  return face_type >= 1 && face_type <= 6 ? 4.0 * kAreas[face_type - 1] : 0.0;
}

int side_ratio_count(double ratio) {
  // NaN has to be caught first, because the negated comparison below is true for it too and would
  // return 48.
  if (std::isnan(ratio)) return 1;
  if (!(ratio <= kMaxGaussRule)) return kMaxGaussRule;
  // A ratio below 0.5 in size rounds to 0; passed on as a subdivision count, it still gives a rule
  // of at least one point.
  return static_cast<int>(std::lround(ratio));
}

void face_contact_points(int type, int& n, double* points, double* weights, std::int32_t* codes, double& a_ref,
                         int n_xi, int n_eta, int level, int edge_flag, int surface) {
  n = 0;
  // Count and area are set before the type check, so an unknown type yields no points and area 0
  // and leaves the arrays untouched.
  a_ref = face_reference_area(type);
  if (type < 1 || type > 6) return;
  if (type % 2 == 1) {
    // For triangles only n_xi selects the rule; n_eta, level and surface have no effect.
    const TrianglePoint* rule = n_xi == 1 ? kRule12 : kRule19;
    const int count = n_xi == 1 ? 12 : 19;
    for (int p = 0; p < count; ++p) {
      const double xi = rule[p].xi, eta = rule[p].eta;
      put_point(n, points, weights, codes, xi, eta, 1.0 - xi - eta, rule[p].weight, rule[p].codes[0],
                rule[p].codes[1]);
    }
    if (edge_flag == 1) {
      put_point(n, points, weights, codes, 0.0, 0.5, 0.5, kEdgePointWeight, 2, 0);
      put_point(n, points, weights, codes, 0.5, 0.0, 0.5, kEdgePointWeight, 3, 0);
      put_point(n, points, weights, codes, 0.5, 0.5, 0.0, kEdgePointWeight, 1, 0);
    }
    return;
  }
  const int factor = type == 6 ? 4 : 3;
  // Two subdivisions each way on a type 2 face at level 2 give 6 x 6 = 36 grid points, and
  // edge_flag 1 adds 4 x 6 = 24 more.
  const int m_xi = quad_rule_size(n_xi, factor, level, surface);
  const int m_eta = quad_rule_size(n_eta, factor, level, surface);
  // Sides 1 to 4 are eta = -1, xi = 1, eta = 1 and xi = -1. In a one-point direction the first
  // test wins, so the single row gets code 4 and the single column code 1.
  const auto row_code = [&](int i) { return i == 1 ? 4 : (i == m_xi ? 2 : 0); };
  const auto column_code = [&](int j) { return j == 1 ? 1 : (j == m_eta ? 3 : 0); };
  int c1 = 0, c2 = 0;
  for (int i = 1; i <= m_xi; ++i)
    for (int j = 1; j <= m_eta; ++j) {
      pack_codes(row_code(i), column_code(j), c1, c2);
      // Gauss weights on [-1, 1] sum to 2 in each direction; the factor 0.25 brings the grid total
      // to 1, as in the triangle rules.
      put_point(n, points, weights, codes, gauss_abscissa(m_xi, i), gauss_abscissa(m_eta, j), 0.0,
                0.25 * gauss_weight(m_xi, i) * gauss_weight(m_eta, j), c1, c2);
    }
  if (edge_flag != 1) return;
  for (int i = 1; i <= m_xi; ++i) {
    const double xi = gauss_abscissa(m_xi, i);
    pack_codes(row_code(i), 1, c1, c2);
    put_point(n, points, weights, codes, xi, -1.0, 0.0, kEdgePointWeight, c1, c2);
    pack_codes(row_code(i), 3, c1, c2);
    put_point(n, points, weights, codes, xi, 1.0, 0.0, kEdgePointWeight, c1, c2);
  }
  for (int j = 1; j <= m_eta; ++j) {
    const double eta = gauss_abscissa(m_eta, j);
    put_point(n, points, weights, codes, -1.0, eta, 0.0, kEdgePointWeight, 4, column_code(j));
    put_point(n, points, weights, codes, 1.0, eta, 0.0, kEdgePointWeight, 2, column_code(j));
  }
}

// The corners must run counterclockwise in (xi, eta): each edge is turned by a quarter to the
// left, which points inward only for that winding.
FaceTriangleTest::FaceTriangleTest(const double (&corner)[3][2], double a_ref) {
  // Edges P2->P3, P3->P1, P1->P2 with the corner they end in.
  for (int e = 0; e < 3; ++e) {
    const double* from = corner[(e + 1) % 3];
    const double* to = corner[(e + 2) % 3];
    const double d[2] = {to[0] - from[0], to[1] - from[1]};
    // With a_ref = 4 and an edge from (-1, -1) to (1, -1), scale is 8 / 4 = 2 and the normal (0,
    // 4), so the tolerance in contains lets eta fall to -1.000025.
    const double scale = 2.0 * a_ref / (d[0] * d[0] + d[1] * d[1]);
    normal[e][0] = -scale * d[1];
    normal[e][1] = scale * d[0];
    end[e][0] = to[0];
    end[e][1] = to[1];
  }
}

bool FaceTriangleTest::contains(const double* x) const {
  // Written as a negated comparison so that NaN counts as outside; a triangle with two equal
  // corners has NaN normals and therefore contains nothing.
  for (int e = 0; e < 3; ++e)
    if (!((x[0] - end[e][0]) * normal[e][0] + (x[1] - end[e][1]) * normal[e][1] >= -0.0001)) return false;
  return true;
}

bool quad_point_before(const double* a, const double* b) {
  // 0: grid point, 1: on the side eta = -1 or 1, 2: on the side xi = -1 or 1.
  const auto group = [](const double* x) { return std::fabs(x[1]) >= 1.0 ? 1 : (std::fabs(x[0]) >= 1.0 ? 2 : 0); };
  const int ga = group(a), gb = group(b);
  if (ga != gb) return ga < gb;
  const int major = ga == 2 ? 1 : 0, minor = 1 - major;
  if (a[major] != b[major]) return a[major] < b[major];
  return a[minor] < b[minor];
}

// With n following the winding a, b, c, all three normals point into the triangle. The fourth
// value of each output is the height of the opposite corner above that edge: legs of length 1 give
// s = 0.5 and a height of 1 over either leg.
void triangle_edge_normals(const double* coord, const std::int32_t* corners, const double* n, double s, double* e1,
                           double* e2, double* e3) {
  const double* xa = coord + 3 * std::int64_t{corners[0] - 1};
  const double* xb = coord + 3 * std::int64_t{corners[1] - 1};
  const double* xc = coord + 3 * std::int64_t{corners[2] - 1};
  const auto edge_normal = [&](const double* from, const double* to, double sign, double* out) {
    const double d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    double c[3] = {n[1] * d[2] - n[2] * d[1], n[2] * d[0] - n[0] * d[2], n[0] * d[1] - n[1] * d[0]};
    const double lc = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    const double le = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // An edge of zero length yields zeros here and for the height instead of a division by zero.
    for (int k = 0; k < 3; ++k) out[k] = lc > 0.0 ? sign * c[k] / lc : 0.0;
    out[3] = le > 0.0 ? 2.0 * s / le : 0.0;
  };
  // This edge is walked from c to b, against the winding, hence the negative sign.
  edge_normal(xc, xb, -1.0, e1);
  edge_normal(xc, xa, 1.0, e2);
  edge_normal(xa, xb, 1.0, e3);
}
