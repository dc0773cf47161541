// Projection of a slave node onto a master face of the legacy contact and
// the decision whether the node is in contact with it.
#include <algorithm>
#include <cmath>

#include "core/contact/face_types.h"
#include "core/contact/legacy_contact.h"
#include "core/database/run_state.h"
#include "core/mesh/faces.h"
#include "core/mesh/tensor_math.h"
#include "core/mesh/shape_functions.h"

namespace {

// Being large and positive, this gap lies outside the contact tolerance and never counts as
// penetration in check_slave_on_face.
constexpr double kFailedGap = 1e10;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}
double length(const double* a) { return std::sqrt(dot(a, a)); }
// Scales a to unit length; returns the former length (a zero vector stays).
double unit(double* a) {
  const double l = length(a);
  if (l > 0.0)
    for (int d = 0; d < 3; ++d) a[d] /= l;
  return l;
}
// Node numbers start at 1, and the index is widened to 64 bits before the multiplication so that
// large models do not overflow it.
const double* at3(const double* base, int n) { return base + 3 * std::int64_t{n - 1}; }

// Solves the 3x3 system with columns c0, c1, c2 for the right side r.
void solve_columns(const double* c0, const double* c1, const double* c2, const double* r, double* x) {
  // Row-major matrix as the inverse routine reads it (its own convention
  // is symmetric in use here: x = inv(M) r with M = [c0 c1 c2]).
  const double m[9] = {c0[0], c1[0], c2[0], c0[1], c1[1], c2[1], c0[2], c1[2], c2[2]};
  // The determinant is not tested here; both callers check the solution with isfinite before they
  // use it.
  double inv[9], det = 0.0;
  inv_3x3_(m, inv, &det);
  for (int i = 0; i < 3; ++i) x[i] = inv[3 * i] * r[0] + inv[3 * i + 1] * r[1] + inv[3 * i + 2] * r[2];
}

}  // namespace

// Iterates on xi, eta and the gap g until the face point, moved by g along the interpolated
// normals, meets xs. The start values are read from p.local and p.gap, so the caller must set
// them. A rejected side sets projected to 0, and a failed iteration returns kFailedGap with the
// last xi and eta but leaves normal and weights untouched.
void project_to_quad_face(const double* coord, const double* xs, const double* node_norm, const double* face_normal,
                          double face_area, const std::int32_t* nodes, int face_type, int slave, int attached,
                          FaceProjection& p) {
  const double* ns = at3(node_norm, slave);
  if (attached == 1) {
    const double c = dot(face_normal, ns);
    // A slave normal pointing to the same side as the face normal means the two surfaces do not
    // face each other, so an attached node is turned away before any iteration.
    if (c > 0.0) {
      p.projected = 0;
      p.cos_factor = c;
      return;
    }
  }
  p.projected = 1;
  const int m = face_type == 6 ? 16 : (face_type == 4 ? 9 : 4);
  double X[16][3], N[16][3], V[16][3];
  double fold = 1e20;
  for (int j = 0; j < m; ++j)
    for (int d = 0; d < 3; ++d) {
      X[j][d] = at3(coord, nodes[j])[d];
      N[j][d] = at3(node_norm, nodes[j])[d];
    }
  // A corner normal more than 120 degrees from the face normal (cosine below -0.5) would fold the
  // offset surface. In that case every node is offset along the current surface normal instead.
  for (int k = 0; k < 4; ++k) fold = std::min(fold, dot(face_normal, N[k]));
  const bool folded = fold < -0.5;
  double values[16] = {}, derivs[32] = {};
  double point[3] = {p.local[0], p.local[1], 0.0};
  face_shape_and_derivs_quad(values, derivs, point, face_type);
  double b[3] = {0.0, 0.0, 0.0};
  // Gives both tangents of the surface offset by g along v. It reads derivs by reference, so the
  // result belongs to the point where these were last evaluated.
  const auto tangents = [&](double g, const double (*v)[3], double* txi, double* teta) {
    for (int d = 0; d < 3; ++d) txi[d] = teta[d] = 0.0;
    for (int j = 0; j < m; ++j)
      for (int d = 0; d < 3; ++d) {
        const double x = X[j][d] + g * v[j][d];
        txi[d] += derivs[j] * x;
        teta[d] += derivs[kQuadDerivLead + j] * x;
      }
  };
  double txi[3], teta[3];
  {
    const double zero[16][3] = {};
    tangents(0.0, zero, txi, teta);
    cross(txi, teta, b);
    unit(b);
  }
  for (int j = 0; j < m; ++j) {
    // For an attached node, master normals that are not clearly opposed to the slave normal are
    // replaced by the surface normal at the start point. This choice stays fixed during the
    // iteration, unlike the folded case, which follows b from step to step.
    const bool replace = attached == 1 && dot(N[j], ns) > -0.2;
    for (int d = 0; d < 3; ++d) V[j][d] = replace ? b[d] : N[j][d];
  }
  double e1[3], e2[3];
  for (int d = 0; d < 3; ++d) {
    e1[d] = X[1][d] + X[2][d] - X[0][d] - X[3][d];
    e2[d] = X[2][d] + X[3][d] - X[0][d] - X[1][d];
  }
  // Half the sum of two opposite edge vectors is the mean edge. A rectangle of 2 by 1 gives e1 of
  // length 4 and size1 = 2, and e2 of length 2 and size2 = 1.
  p.size1 = 0.5 * length(e1);
  p.size2 = 0.5 * length(e2);
  // The root of the face area serves as the longest gap accepted: a face of area 4 allows a gap of
  // at most 2 to either side.
  const double limit_area = std::sqrt(std::max(face_area, 0.0));
  double xi = p.local[0], eta = p.local[1], g = p.gap;
  int limited = 0;
  bool converged = false, failed = false;
  double W[16][3];
  const auto fail = [&] {
    p.gap = kFailedGap;
    p.local[0] = xi;
    p.local[1] = eta;
    failed = true;
  };
  double d_last[3] = {0.0, 0.0, 0.0};
  double sum_len = 0.0;
  for (int step = 1; step <= 100; ++step) {
    // The offset directions are rebuilt in each step because b changes when the face is folded.
    for (int j = 0; j < m; ++j)
      for (int d = 0; d < 3; ++d) W[j][d] = folded ? b[d] : V[j][d];
    tangents(g, W, txi, teta);
    cross(txi, teta, b);
    unit(b);
    // The step comes from a linear system with both tangents and the unit interpolated normal as
    // columns. That matrix is approximate, so convergence is judged by the true residual at the
    // end of the step and not by the step size.
    double dn[3] = {0.0, 0.0, 0.0}, r[3] = {0.0, 0.0, 0.0};
    for (int j = 0; j < m; ++j)
      for (int d = 0; d < 3; ++d) {
        dn[d] += values[j] * N[j][d];
        r[d] += values[j] * (X[j][d] + g * W[j][d]);
      }
    for (int d = 0; d < 3; ++d) r[d] -= xs[d];
    sum_len = unit(dn);
    for (int d = 0; d < 3; ++d) d_last[d] = dn[d];
    double s[3];
    solve_columns(txi, teta, dn, r, s);
    const double move = std::hypot(s[0], s[1]);
    // This test must come before the limits below, since comparisons with a NaN are false and
    // would let it through.
    if (!std::isfinite(move) || !std::isfinite(s[2])) return fail();
    // Long steps are shortened as a whole, gap included, to keep their direction: (0.8, 0.6, 0.2)
    // has a local length of 1 and becomes (0.4, 0.3, 0.1). The fifth such step ends the search as
    // a failure.
    if (move > 0.5) {
      if (++limited > 4) return fail();
      for (double& v : s) v *= 0.5 / move;
    }
    xi -= s[0];
    eta -= s[1];
    // The face itself covers -1 to 1. The margin lets the iteration pass over an edge and return,
    // and still yields a result for nodes just outside.
    if (xi > 1.5 || xi < -1.5 || eta > 1.5 || eta < -1.5) return fail();
    g -= s[2];
    if (std::fabs(g) > limit_area) return fail();
    double c[4][3];
    for (int k = 0; k < 4; ++k)
      for (int d = 0; d < 3; ++d) c[k][d] = X[k][d] + g * W[k][d];
    double d13[3], d24[3], dg[3];
    for (int d = 0; d < 3; ++d) {
      d13[d] = c[2][d] - c[0][d];
      d24[d] = c[3][d] - c[1][d];
    }
    // The cross product of the diagonals is the normal of the offset corners. If it points against
    // b, the offset has turned the face inside out and the gap has no meaning.
    cross(d13, d24, dg);
    unit(dg);
    p.cos_factor = dot(dg, b);
    if (p.cos_factor < 0.0) return fail();
    point[0] = xi;
    point[1] = eta;
    // The derivatives are renewed only after a step longer than 0.05; for smaller moves the old
    // ones are close enough and only the values are needed for the residual.
    if (std::min(move, 0.5) > 0.05) {
      face_shape_and_derivs_quad(values, derivs, point, face_type);
    } else {
      face_shape_values_quad(values, point, face_type);
    }
    double res[3] = {-xs[0], -xs[1], -xs[2]};
    for (int j = 0; j < m; ++j)
      for (int d = 0; d < 3; ++d) res[d] += values[j] * (X[j][d] + g * W[j][d]);
    // The limit applies to a squared distance, so on a face of area 1 the point must lie within
    // about 0.0003 of the node.
    if (dot(res, res) <= 1e-7 * face_area) {
      converged = true;
      break;
    }
  }
  (void)failed;
  p.local[0] = xi;
  p.local[1] = eta;
  p.local[2] = 0.0;
  for (int j = 0; j < 16; ++j) p.weights[j] = j < m ? values[j] : 0.0;
  // When the steps run out, the last iterate is returned with its own gap instead of kFailedGap,
  // and projected stays 1.
  if (!converged) {
    p.gap = g;
    for (int d = 0; d < 3; ++d) {
      p.normal[d] = b[d];
      p.nodal_normal[d] = d_last[d];
    }
    p.cos_factor = sum_len;
    return;
  }
  // The surface normal at the converged point.
  for (int j = 0; j < m; ++j)
    for (int d = 0; d < 3; ++d) W[j][d] = folded ? b[d] : V[j][d];
  tangents(g, W, txi, teta);
  double bn[3];
  cross(txi, teta, bn);
  // A zero normal can come from derivatives kept from an earlier point, so they are evaluated at
  // the final point and the normal is formed once more.
  if (unit(bn) == 0.0) {
    face_shape_and_derivs_quad(values, derivs, point, face_type);
    tangents(g, W, txi, teta);
    cross(txi, teta, bn);
    unit(bn);
  }
  for (int d = 0; d < 3; ++d) b[d] = bn[d];
  double dn[3] = {0.0, 0.0, 0.0}, S[3] = {0.0, 0.0, 0.0};
  for (int j = 0; j < m; ++j)
    for (int d = 0; d < 3; ++d) {
      dn[d] += values[j] * V[j][d];
      S[d] += values[j] * X[j][d];
    }
  unit(dn);
  const double edge = std::max(std::fabs(xi), std::fabs(eta));
  // True close to an edge where the averaged nodal normal leans towards the inside of the face, as
  // it does where two faces meet in a hollow.
  const bool lean = edge > 0.99 && ((eta < -0.99 && dot(teta, dn) > 0.0) || (xi > 0.99 && dot(txi, dn) < 0.0) ||
                                    (xi < -0.99 && dot(txi, dn) > 0.0) || (eta > 0.99 && dot(teta, dn) < 0.0));
  if (lean) {
    // The weight grows from 0 at 0.99 to 1 at the edge, so the normal has no jump: at xi = 0.995
    // it is half surface normal and half nodal normal. Beyond the edge it stays at 1.
    const double w = std::min(0.01, edge - 0.99) / 0.01;
    for (int d = 0; d < 3; ++d) p.normal[d] = (1.0 - w) * b[d] + w * dn[d];
    unit(p.normal);
  } else {
    for (int d = 0; d < 3; ++d) p.normal[d] = b[d];
  }
  double rel[3] = {xs[0] - S[0], xs[1] - S[1], xs[2] - S[2]};
  // The gap is measured anew from the unshifted surface point along the unit nodal normal:
  // positive in front of the face, negative for penetration.
  p.gap = dot(rel, dn);
  const double rl = length(rel);
  // A node exactly on the surface has no direction to compare, so the cosine is taken as 1.
  p.cos_factor = rl > 0.0 ? dot(rel, p.normal) / rl : 1.0;
  for (int d = 0; d < 3; ++d) p.nodal_normal[d] = dn[d];
}

// Projects onto the flat corner triangle in closed form first and uses that as the start of an
// iteration with interpolated nodal normals. Nodes far from the face keep the flat result, with
// all weights zero.
void project_to_tri_face(const double* coord, const double* xs, const double* node_norm, const std::int32_t* nodes,
                         int face_type, int slave, int attached, FaceProjection& p) {
  for (double& w : p.weights) w = 0.0;
  const int m = face_type == 5 ? 10 : (face_type == 3 ? 6 : 3);
  const double* x1 = at3(coord, nodes[0]);
  const double* x2 = at3(coord, nodes[1]);
  const double* x3 = at3(coord, nodes[2]);
  double s23[3], s31[3], s12[3], a[3];
  for (int d = 0; d < 3; ++d) {
    s23[d] = x3[d] - x2[d];
    s31[d] = x1[d] - x3[d];
    s12[d] = x2[d] - x1[d];
  }
  cross(s23, s31, a);
  // The cross product of two edges has twice the area as its length, and dividing by an edge gives
  // the height over it. Legs of 3 and 4 give 12, so the height over the hypotenuse of 5 is 2.4.
  const double twice_area = unit(a);
  const double area = 0.5 * twice_area;
  const double l23 = length(s23), l31 = length(s31), l12 = length(s12);
  p.size1 = l23 > 0.0 ? twice_area / l23 : 0.0;
  p.size2 = l31 > 0.0 ? twice_area / l31 : 0.0;
  p.size3 = l12 > 0.0 ? twice_area / l12 : 0.0;
  const double* ns = at3(node_norm, slave);
  if (attached == 1) {
    const double c = dot(a, ns);
    if (c > 0.0) {
      p.projected = 0;
      p.cos_factor = c;
      return;
    }
  }
  p.projected = 1;
  double u1[3], u2[3];
  // Lies in the plane at right angles to edge 2-3 and points towards corner 1. The first
  // coordinate is therefore 1 at corner 1 and falls to 0 on that edge.
  cross(a, s23, u1);
  unit(u1);
  cross(a, s31, u2);
  unit(u2);
  double r1[3], r2[3];
  for (int d = 0; d < 3; ++d) {
    r1[d] = xs[d] - x1[d];
    r2[d] = xs[d] - x2[d];
  }
  double z[3];
  z[0] = p.size1 > 0.0 ? 1.0 + dot(u1, r1) / p.size1 : 0.0;
  z[1] = p.size2 > 0.0 ? 1.0 + dot(u2, r2) / p.size2 : 0.0;
  z[2] = 1.0 - z[0] - z[1];
  double g = dot(a, r1);
  for (int d = 0; d < 3; ++d) {
    p.local[d] = z[d];
    p.normal[d] = a[d];
  }
  p.gap = g;
  p.cos_factor = 1.0;
  // Too far outside or too far from the plane for the iteration to be worthwhile; the values just
  // stored are the result.
  if (std::max({z[0], z[1], z[2]}) > 1.5 || std::min({z[0], z[1], z[2]}) < -0.5 ||
      std::fabs(g) > std::max(p.size1, p.size2))
    return;
  double X[10][3], N[10][3];
  for (int j = 0; j < m; ++j)
    for (int d = 0; d < 3; ++d) {
      X[j][d] = at3(coord, nodes[j])[d];
      N[j][d] = at3(node_norm, nodes[j])[d];
    }
  const double hmax = std::max({p.size1, p.size2, p.size3});
  double values[10] = {}, derivs[20] = {};
  double b[3] = {a[0], a[1], a[2]};
  const auto fail = [&] {
    p.gap = kFailedGap;
    for (int d = 0; d < 3; ++d) p.local[d] = z[d];
  };
  for (int step = 1; step <= 100; ++step) {
    // Reaching the last step counts as failure here, so a result that is not converged does not
    // leave this loop as a valid gap.
    if (step == 100) return fail();
    double point[3] = {z[0], z[1], z[2]};
    face_shape_and_derivs_tri(values, derivs, point, face_type);
    double t1[3] = {0.0, 0.0, 0.0}, t2[3] = {0.0, 0.0, 0.0}, dn[3] = {0.0, 0.0, 0.0}, r[3] = {0.0, 0.0, 0.0};
    for (int j = 0; j < m; ++j)
      for (int d = 0; d < 3; ++d) {
        const double x = X[j][d] + g * N[j][d];
        t1[d] += derivs[j] * x;
        t2[d] += derivs[kTriDerivLead + j] * x;
        dn[d] += values[j] * N[j][d];
        r[d] += values[j] * x;
      }
    for (int d = 0; d < 3; ++d) r[d] -= xs[d];
    unit(dn);
    cross(t1, t2, b);
    unit(b);
    double s[3];
    solve_columns(t1, t2, dn, r, s);
    const double move = std::hypot(s[0], s[1]);
    if (!std::isfinite(move) || !std::isfinite(s[2])) return fail();
    // Steps are shortened as for the quadrilateral, but without a limit on how often.
    if (move > 0.5)
      for (double& v : s) v *= 0.5 / move;
    z[0] -= s[0];
    z[1] -= s[1];
    // Only two coordinates are unknowns; the third follows from their sum being 1.
    z[2] = 1.0 - z[0] - z[1];
    g -= s[2];
    if (std::max({z[0], z[1], z[2]}) > 1.5 || std::min({z[0], z[1], z[2]}) < -0.5 || std::fabs(g) > hmax)
      return fail();
    double c[3][3];
    for (int k = 0; k < 3; ++k)
      for (int d = 0; d < 3; ++d) c[k][d] = X[k][d] + g * N[k][d];
    double o23[3], o31[3], on[3];
    for (int d = 0; d < 3; ++d) {
      o23[d] = c[2][d] - c[1][d];
      o31[d] = c[0][d] - c[2][d];
    }
    cross(o23, o31, on);
    unit(on);
    // The offset triangle must keep its orientation, otherwise the gap has passed the point where
    // the nodal normals cross.
    p.cos_factor = dot(on, b);
    if (p.cos_factor < 0.0) return fail();
    double point2[3] = {z[0], z[1], z[2]};
    // Only the values are needed for the residual, because the next step evaluates the derivatives
    // at its start.
    face_shape_values_tri(values, point2, face_type);
    double res[3] = {-xs[0], -xs[1], -xs[2]}, sn[3] = {0.0, 0.0, 0.0};
    for (int j = 0; j < m; ++j)
      for (int d = 0; d < 3; ++d) {
        res[d] += values[j] * (X[j][d] + g * N[j][d]);
        sn[d] += values[j] * N[j][d];
      }
    if (dot(res, res) <= 1e-7 * area) {
      unit(sn);
      for (int d = 0; d < 3; ++d) {
        p.local[d] = z[d];
        p.normal[d] = b[d];
      }
      for (int j = 0; j < m; ++j) p.weights[j] = values[j];
      p.gap = g;
      p.cos_factor = dot(sn, b);
      return;
    }
  }
}

// Projects the node and turns the gap into a decision: contact 1 for contact, -1 for a penetration
// too deep to keep. In all other cases t.contact is left alone, so the caller must preset it.
// t.tolerance is enlarged in place and must be set again before each call.
void check_slave_on_face(const double* coord, const double* xs, const double* node_norm, const std::int32_t* nodes,
                         int face_type, int slave, int attached, const double* face_normal, double face_area,
                         FaceProjection& p, SlaveFaceTest& t) {
  const bool tri = face_type % 2 == 1;
  if (tri) {
    project_to_tri_face(coord, xs, node_norm, nodes, face_type, slave, attached, p);
  } else {
    project_to_quad_face(coord, xs, node_norm, face_normal, face_area, nodes, face_type, slave, attached, p);
  }
  t.offset_used = 0.0;
  if (p.projected == 1 && t.offset != 0.0 && p.gap < 0.0) {
    // The offset takes away part of a penetration. At time 0 it is capped by the gap, so the
    // result never turns positive: gap -0.3 with offset 0.5 becomes 0, with offset 0.1 it becomes
    // -0.2. Later, inipmag[0] must hold the length of the initial penetration, which
    // report_initial_penetrations puts there.
    const double D = t.time == 0.0 ? std::min(std::fabs(p.gap), t.offset) : std::min(t.offset, t.inipmag[0]);
    p.gap += D;
    t.offset_used = D;
  }
  // The tolerance grows with the distance travelled in one time step, and more so for an oblique
  // approach. The bounds on the cosine keep the factor between about 2.6 and 150.
  t.tolerance += 1.5 * t.dt * t.speed / std::min(0.57, std::max(0.01, std::fabs(p.cos_factor)));
  if (p.projected == 0) {
    p.gap = kFailedGap;
    t.outside_distance = kFailedGap;
    t.outside_measure = kFailedGap;
    // A face turned away still gets valid local coordinates, those of its centre.
    for (int d = 0; d < 3; ++d) p.local[d] = tri ? 1.0 / 3.0 : 0.0;
    return;
  }
  const double* z = p.local;
  double limit = 0.003;
  if (tri) {
    // The measure is the overshoot in local coordinates, zero inside the face, while the distance
    // scales it to a length with the heights: a coordinate of -0.1 over a height of 2 lies 0.2
    // outside.
    t.outside_measure = std::max({0.0, -std::min({z[0], z[1], z[2]}), std::max({z[0], z[1], z[2]}) - 1.0});
    const double h[3] = {p.size1, p.size2, p.size3};
    t.outside_distance = 0.0;
    for (int k = 0; k < 3; ++k)
      t.outside_distance = std::max({t.outside_distance, -z[k] * h[k], (z[k] - 1.0) * h[k]});
  } else {
    t.outside_measure = std::max({std::fabs(z[0]), std::fabs(z[1]), 1.0}) - 1.0;
    // Local coordinates span 2 across the face, hence the half: xi = 1.2 on a size of 3 is 0.3
    // outside.
    t.outside_distance = std::max(0.5 * p.size1 * std::max(0.0, std::fabs(z[0]) - 1.0),
                                  0.5 * p.size2 * std::max(0.0, std::fabs(z[1]) - 1.0));
    // Around a sharp edge, where surface and nodal normal differ by more than about 26 degrees, a
    // node may slip between neighbouring faces, so a wider margin is accepted unless the slave
    // normal clearly opposes the nodal normal.
    if (dot(p.normal, p.nodal_normal) < 0.9 && dot(p.nodal_normal, at3(node_norm, slave)) > -0.3) limit = 0.03;
  }
  if (t.outside_measure > limit) return;
  const double g = p.gap, B = t.tolerance;
  if (g > 0.0) {
    if (g < B) {
      t.contact = 1;
      *t.pfac = 1.0;
    }
  } else if (g > -B) {
    t.contact = 1;
    *t.pfac = 1.0;
  } else {
    // Between the tolerance and the largest initial penetration the factor falls linearly to zero:
    // g = -0.2 with Dm = 0.5 gives 0.6.
    const double Dm = std::max(B, t.max_initial);
    if (g > -Dm) {
      t.contact = 1;
      *t.pfac = (g + Dm) / Dm;
    } else {
      const double smallest = tri ? std::min({p.size1, p.size2, p.size3}) : std::min(p.size1, p.size2);
      // Only penetrations up to half the smallest face size are marked for release; a deeper node
      // is taken to belong to some other face and stays unmarked.
      const double Rm = std::max(B, 0.5 * smallest);
      if (g > -Rm) t.contact = -1;
    }
  }
}

// Prepares one candidate face from the pools, runs the test and, at time 0, records the initial
// penetration. The caller owns nodes, and t must be set up for this face beforehand.
void check_slave_on_candidate_face(int face, std::int32_t* nodes, int slave, int attached, const double* xs,
                                   double& nearest, std::int32_t* inipflg, FaceProjection& p, SlaveFaceTest& t,
                                   int& face_type) {
  face_type = pool_i[ip_face_1 + std::int64_t{face - 1} * kFaceRecord + 4];
  // The order is reversed in the caller's array, so the list has to be filled afresh before the
  // same face is tested again.
  if (pool_i[ip_face_ext + face - 1] == -1) reverse_face_nodes(nodes, face_type);
  // These zeros are also the start values of the quadrilateral iteration: face centre and no gap.
  for (int d = 0; d < 3; ++d) {
    p.local[d] = 0.0;
    p.normal[d] = 0.0;
  }
  p.gap = 0.0;
  p.cos_factor = 1.0;
  const double* f = pool_r + ip_face_norm + 3 * std::int64_t{face - 1};
  const double area = pool_r[ip_face_area + face - 1];
  check_slave_on_face(pool_r + ip_node_coord, xs, pool_r + ip_node_norm, nodes, face_type, slave, attached, f, area,
                      p, t);
  // Sideways distance plus the gap scaled by the cosine; a rejected face adds at least 1e10 and so
  // does not win against a usable one.
  nearest = std::min(nearest, t.outside_distance + std::fabs(p.cos_factor * p.gap));
  if ((t.contact == 1 || t.contact == -1) && t.time == 0.0) {
    // Removing the offset again gives the gap as the geometry has it.
    const double g0 = p.gap - t.offset_used;
    const double L = std::sqrt(std::max(area, 0.0));
    double* v = t.inipmag;
    const double stored = length(v);
    // With several candidate faces the smallest penetration wins, and a zero vector means that
    // none has been stored yet. The flag is kept only for gaps between 0.001 and 1 percent of the
    // face length: with L = 10, from -0.1 to -0.0001.
    if (stored == 0.0 || stored > std::fabs(g0)) {
      for (int d = 0; d < 3; ++d) v[d] = g0 * f[d];
      *inipflg = (g0 > -0.01 * L && g0 < -0.00001 * L) ? t.contact : 0;
    }
  }
}

// Slots come in pairs counted from first, so with first = 11 the slot 14 is at position 3 and its
// partner is 13. The candidate is refused if it shares a corner with the partner's face. Since
// allowed is only ever cleared, the caller must set it before.
void partner_face_test(std::int64_t s, std::int64_t first, int candidate, int& allowed) {
  const std::int64_t position = s - first;
  const std::int64_t partner = position % 2 == 0 ? s + 1 : s - 1;
  const int entry = pool_i[ip_cont_idface + partner - 1];
  if (entry == 0) return;
  const int other = pool_i[ip_cont_mface + entry - 1];
  const std::int32_t* a = pool_i + ip_face_1 + std::int64_t{candidate - 1} * kFaceRecord;
  const std::int32_t* b = pool_i + ip_face_1 + std::int64_t{other - 1} * kFaceRecord;
  // Zero entries are skipped, otherwise two triangles would seem to share their empty fourth
  // corner.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (a[i] != 0 && a[i] == b[j]) allowed = 0;
}
