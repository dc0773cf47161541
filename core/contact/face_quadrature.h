// Contact points of one boundary face: the quadrature rules that lay out the
// points at which penetration is measured, with their weights and the local
// edges they lie next to.
#pragma once

#include <cstdint>

// Largest number of points of one face: 48 x 48 grid points of the largest
// quadrilateral rule plus its 4 x 48 edge points.
inline constexpr int kMaxFacePoints = 48 * 48 + 4 * 48;
// Largest Gauss-Legendre rule held in the abscissa and weight tables.
inline constexpr int kMaxGaussRule = 48;

// Abscissa and weight of point i (1..m) of the m-point Gauss-Legendre rule on
// [-1, 1] as the tables hold them: rules of 1 to 12, 18, 24 and 48 points,
// ascending abscissae, each value rounded to five (rules up to 12 points) or
// six decimals and then to single precision. Other m give 0.
double gauss_abscissa(int m, int i);
double gauss_weight(int m, int i);

// Reference area of a face type (1..6): 4, 2, 1, 0.5, 0.44444444, 0.22222222.
double face_reference_area(int face_type);

// The points of one boundary face of FaceType `type`: out n, points (xi, eta,
// third value per point), weights, codes (two local edge codes per point, 0
// for none), a_ref; in the subdivision counts n_xi, n_eta, the accuracy level,
// the edge-point flag (1 adds edge points) and the face's surface flag. The
// arrays hold kMaxFacePoints points. Triangles take the 12-point rule when
// n_xi is 1 and the 19-point rule otherwise; quadrilaterals a Gauss grid.
void face_contact_points(int type, int& n, double* points, double* weights, std::int32_t* codes, double& a_ref,
                         int n_xi, int n_eta, int level, int edge_flag, int surface);

// Whether a point (xi, eta) of a face lies in one of its contact triangles,
// given by the natural coordinates of its three corners: on or inside each
// edge, within a small tolerance scaled by the face's reference area a_ref,
// so a point on an edge shared by two triangles lies in both.
struct FaceTriangleTest {
  double normal[3][2], end[3][2];
  FaceTriangleTest(const double (&corner)[3][2], double a_ref);
  bool contains(const double* x) const;
};

// Face order of two points of a quadrilateral's rule (point (xi, eta) pairs):
// the Gauss grid by xi, then eta; then the edge points at eta = -1 and 1 by
// xi; then those at xi = -1 and 1 by eta. It is the order in which
// face_contact_points lays them out.
bool quad_point_before(const double* a, const double* b);

// For a triangle (a, b, c) with unit normal n and area s: the unit in-plane
// normals of its three edges (e1 = -unit(n x (xb - xc)), e2 = unit(n x (xa -
// xc)), e3 = unit(n x (xb - xa))), each followed by 2 s / |edge|. coord holds
// three doubles per node (node k at 3 (k - 1)), corners the three nodes.
void triangle_edge_normals(const double* coord, const std::int32_t* corners, const double* n, double s, double* e1,
                           double* e2, double* e3);

// Subdivision count of a quadrilateral side ratio (nearest integer, halves
// away from zero). A ratio that is not a number (a face collapsed to a point)
// gives 1; one beyond the largest rule, infinity included, gives 48, which
// selects the same rule as any larger count. No size turns into an undefined
// integer.
int side_ratio_count(double ratio);
