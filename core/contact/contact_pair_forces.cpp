// The force law of the contact kernel at one pair of a slave point and a
// candidate face (see contact_forces.h): the governing contact of the two
// parts, the projection and penetration decision, the penalty, damping and
// friction forces spread over both faces, the contact step of the faces and
// the writes that points of several faces share (through the chunk logs).

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "core/contact/contact_definitions.h"
#include "core/contact/contact_function_variables.h"
#include "core/contact/contact_geometry.h"
#include "core/contact/contact_state.h"
#include "core/contact/contact_step.h"
#include "core/database/exit.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/contact/contact_utilities.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/input/keyword_codes.h"
#include "core/threads/team_threads.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_steps.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"
#include "core/stages/geometry_update.h"
#include "core/records/run_settings.h"
#include "core/contact/contact_forces_internal.h"
#include "core/integration/nonfinite_values.h"
#include "core/input/keyword_registry.h"

namespace contact_force_detail {

// Parameters of the contact governing slave part a and master part b; false
// when the two parts do not interact or the contact is outside its time
// window.
bool governing_contact(const Kernel& k, int a, int b, double sigma, PairParams& pp) {
  if (a < 1 || b < 1 || a > k.npart || b > k.npart) return false;
  const std::int32_t v = k.p2p[(a - 1) + std::int64_t{b - 1} * k.npart];
  if (v == 0) return false;
  const int c = std::abs(v);
  if (k.time < real_word(k, c, kContactActivationWord) || k.time > real_word(k, c, kContactDeactivationWord))
    return false;
  pp.c = c;
  pp.k = real_word(k, c, 1);
  if (pp.k == 0.0) pp.k = std::min(k.pstiff[a - 1], k.pstiff[b - 1]);
  pp.kt = 0.1 * pp.k;
  pp.beta = std::sqrt(pp.k) * real_word(k, c, 26);
  pp.mu0 = real_word(k, c, 2);
  pp.friction_curve = int_word(k, c, 14);
  pp.wear_slave = int_word(k, c, v > 0 ? 2 : 3);
  pp.wear_master = int_word(k, c, v > 0 ? 3 : 2);
  pp.r24 = real_word(k, c, 24);
  pp.r25 = real_word(k, c, 25);
  pp.r6 = real_word(k, c, 6);
  pp.sharp = sigma > real_word(k, c, 5);
  pp.widening = real_word(k, c, kWideningWord);
  const double pull = real_word(k, c, kTensionWord);
  pp.tension = pull > 0.0 && pp.k > 0.0 ? -pull / pp.k : 0.0;
  return true;
}

namespace {

// Motion of point X (previous X0) against the surface point S (previous
// S0) of the candidate with normal n over the step: relative motion Z,
// signed penetration g, motion allowance a and the acceptance bound
// max(0, s0 + a + 1.1 pen). Returns the tangential motion.
double point_motion(const double* X, const double* X0, const double* S, const double* S0, const double* n, float pen,
                    double s0, Projection& r) {
  for (int d = 0; d < 3; ++d) r.z[d] = (X[d] - X0[d]) - (S[d] - S0[d]);
  r.moved = true;
  const double SX[3] = {S[0] - X[0], S[1] - X[1], S[2] - X[2]};
  r.g = dot3(SX, n);
  const double vn = -dot3(n, r.z);
  const double vt = std::sqrt(std::max(0.0, dot3(r.z, r.z) - vn * vn));
  r.allowance = vn > 0.0 ? 1.5 * vn + 0.7 * vt : 0.7 * (vn + vt);
  r.bound = std::max(0.0, s0 + r.allowance + 1.1 * pen);
  return vt;
}

// Grazing contact: a point whose distance y from the side it moves across is
// below 1.5 times its tangential motion vt gets the bound B widened by the
// slave face's size measure (head-on in ballistic analyses) or its share
// for the angle between the faces, at most the slave thickness tf.
double grazing_bound(const Kernel& k, const Slave& s, double cosv, double tf, double vt, double y, double B) {
  if (!(y < 1.5 * vt)) return B;
  if (k.analysis == kBallisticAnalysis && cosv < -0.99) return B + std::min(s.size, tf);
  return B + std::min(std::sqrt(1.0 - std::min(1.0, cosv * cosv)) * s.size, tf);
}

// Kept offset and decision: a penetration g between the tensile limit
// (0: only positive penetrations) and the bound B is accepted; the part of
// a sudden penetration beyond the motion allowance is kept as offset and
// produces no force (at time 0 the initial penetration up to r25). A
// point within `release` of the surface is released. q receives |g|.
void settle_penetration(const Kernel& k, std::int64_t m, double B, double tension, double release, float& pen,
                        float& off, double r25, Projection& r) {
  const double g = r.g, a = r.allowance;
  double kept = off;
  if (a + pen < g && g < B) kept = std::max(static_cast<double>(off), g - (a + pen));
  double o = std::max(0.0, std::min(g, kept));
  if (k.time == 0.0) o = std::min(g, r25);
  off = static_cast<float>(o);
  if (g > tension && g < B) {
    pen = static_cast<float>(g);
    r.delta = g != 0.0 ? std::max(0.0, 1.0 - o / g) * g : 0.0;
    r.contact = 1;
    r.found = 1;
    r.master = static_cast<int>(m + 1);
  } else if (std::fabs(g) < release) {
    pen = 0.0f;
    r.contact = -1;
    r.found = 1;
  }
  r.q = std::fabs(g);
  if (!(r.q >= 0.0)) r.q = 0.0;
}

// Projection of point p (current X, previous X0) onto candidate face m (from
// 0): flat triangle, then one refinement on the curved boundary face;
// penetration, motion allowance, acceptance and the kept offset.
void contact_projection_cpu(const Kernel& k, std::int64_t m, const double* X, const double* X0, const Slave& s,
                            double e0, float& pen, float& off, double s0, double tf, double cosv, bool shared,
                            double r25, Projection& r) {
  const float* nm = k.norm + 4 * m;
  for (int d = 0; d < 3; ++d) r.n[d] = nm[d];
  const float* h[3] = {k.h1 + 4 * m, k.h2 + 4 * m, k.h3 + 4 * m};
  const double w[3] = {h[0][3], h[1][3], h[2][3]};
  const std::int32_t* cm = k.conn + 3 * m;
  const double* P[3] = {k.x + 3 * (contact_node(k.held, cm[0]) - 1), k.x + 3 * (contact_node(k.held, cm[1]) - 1),
                        k.x + 3 * (contact_node(k.held, cm[2]) - 1)};
  const double rel[3] = {X[0] - P[2][0], X[1] - P[2][1], X[2] - P[2][2]};
  double* lam = r.lam;
  lam[0] = dot3f(h[0], rel) / w[0];
  lam[1] = dot3f(h[1], rel) / w[1];
  lam[2] = 1.0 - lam[0] - lam[1];
  double s0pt[3];
  for (int d = 0; d < 3; ++d) s0pt[d] = lam[0] * P[0][d] + lam[1] * P[1][d] + lam[2] * P[2][d] - X[d];
  const double D = dot3(s0pt, r.n);
  double t[3];
  for (int i = 0; i < 3; ++i) t[i] = (D > 0.0 && k.time > 0.0) ? std::min(1.0, D / w[i]) + 0.1 : 0.1;
  const double kf = k.crv[s.f], km = k.crv[m];
  const double M = 0.5 * s.size + e0 + kf + km;
  const double outside = std::max({0.0, -w[0] * lam[0], -w[1] * lam[1], -w[2] * lam[2]});
  const double n0 = std::max(0.0, std::fabs(D) - (kf + km));
  const auto stop = [&] {
    r.g = D;
    r.q = std::sqrt(n0 * n0 + outside * outside);
    if (!(r.q >= 0.0)) r.q = 0.0;
  };
  const bool near = lam[0] >= -t[0] && lam[1] >= -t[1] && lam[2] >= -t[2] && std::fabs(D) < M;
  if (!near) return stop();
  if (D > 0.0) {
    const std::int32_t* flags = k.edge + 3 * s.f;
    for (int i = 0; i < 3; ++i) t[i] = flags[i] == 1 ? 0.0 : std::min(0.2 * t[i], 0.4 * D / w[i]);
  }
  if (!(lam[0] >= -t[0] && lam[1] >= -t[1] && lam[2] >= -t[2])) return stop();

  // Refinement on the curved boundary face of m.
  const int bm = k.face[m];
  const int type = face_type_of(k, bm);
  const int count = face_type_node_count(type);
  const float* loc = k.parloc + 6 * m;
  const double* xj = k.xf + std::int64_t{kFaceBuffer} * (bm - 1);
  const double* x0j = k.xf0 + std::int64_t{kFaceBuffer} * (bm - 1);
  double pt[3] = {lam[0] * loc[0] + lam[1] * loc[2] + lam[2] * loc[4], lam[0] * loc[1] + lam[1] * loc[3] + lam[2] * loc[5], 0.0};
  pt[2] = 1.0 - pt[0] - pt[1];
  double values[16] = {}, derivs[32] = {};
  int lead = kQuadDerivLead;
  if (type % 2 == 1) {
    face_shape_and_derivs_tri(values, derivs, pt, type);
    lead = kTriDerivLead;
  } else {
    face_shape_and_derivs_quad(values, derivs, pt, type);
  }
  double tx[3] = {0, 0, 0}, ty[3] = {0, 0, 0}, S[3] = {0, 0, 0};
  for (int j = 0; j < count; ++j)
    for (int d = 0; d < 3; ++d) {
      tx[d] += derivs[j] * xj[3 * j + d];
      ty[d] += derivs[lead + j] * xj[3 * j + d];
      S[d] += values[j] * xj[3 * j + d];
    }
  double n[3] = {tx[1] * ty[2] - tx[2] * ty[1], tx[2] * ty[0] - tx[0] * ty[2], tx[0] * ty[1] - tx[1] * ty[0]};
  double nl = std::sqrt(dot3(n, n));
  // The boundary face's node order gives the normal of the side it was
  // built for; a face used from its back (uncovered by erosion on the other
  // side, or the back of a shell) has its contact triangle turned over, and
  // the normal follows the triangle. Without this the far side of a crater
  // pushed where the near side pulled, and a straight impact drifted.
  if (dot3f(nm, n) < 0.0) nl = -nl;
  if (nl != 0.0)
    for (double& v : n) v /= nl;
  for (int d = 0; d < 3; ++d) r.n[d] = n[d];
  const double U[3] = {S[0] - X[0], S[1] - X[1], S[2] - X[2]};
  const double W = dot3(U, n);
  const double Ut[3] = {U[0] - W * n[0], U[1] - W * n[1], U[2] - W * n[2]};
  lam[0] -= dot3f(h[0], Ut) / w[0];
  lam[1] -= dot3f(h[1], Ut) / w[1];
  lam[2] = 1.0 - lam[0] - lam[1];
  pt[0] = lam[0] * loc[0] + lam[1] * loc[2] + lam[2] * loc[4];
  pt[1] = lam[0] * loc[1] + lam[1] * loc[3] + lam[2] * loc[5];
  pt[2] = 1.0 - pt[0] - pt[1];
  face_shape(type, pt, r.shape);
  double S0[3] = {0, 0, 0};
  for (int d = 0; d < 3; ++d) S[d] = 0.0;
  for (int j = 0; j < count; ++j)
    for (int d = 0; d < 3; ++d) {
      S[d] += r.shape[j] * xj[3 * j + d];
      S0[d] += r.shape[j] * x0j[3 * j + d];
    }

  const double vt = point_motion(X, X0, S, S0, n, pen, s0, r);
  double B = r.bound;
  if (r.g > B && pen == 0.0f && cosv < -0.8 && !shared) {
    double rr[3];
    for (int i = 0; i < 3; ++i) rr[i] = dot3f(h[i], r.z) / w[i];
    int best = 0;
    if (rr[1] > rr[best]) best = 1;
    if (rr[2] > rr[best]) best = 2;
    B = grazing_bound(k, s, cosv, tf, vt, lam[best] * w[best], B);
  }
  settle_penetration(k, m, B, 0.0, 0.001 * std::min({w[0], w[1], w[2]}), pen, off, r25, r);
}

// Projection of point p onto candidate face m (from 0) from the local
// coordinates the device search found on m's boundary face (slot data:
// xi, eta, gap, grazing distance), with m's contact normal: penetration,
// motion allowance, acceptance within the bound widened by `widening` for
// a point already in contact, and acceptance down to the tensile limit
// `tension` (0 or negative).
void contact_projection_gpu(const Kernel& k, std::int64_t m, const double* X, const double* X0, const Slave& s,
                            double e0, float& pen, float& off, double s0, double tf, double cosv, bool shared,
                            double r25, const float* data, double widening, double tension, Projection& r) {
  const float* nm = k.norm + 4 * m;
  for (int d = 0; d < 3; ++d) r.n[d] = nm[d];
  const int bm = k.face[m];
  const int type = face_type_of(k, bm);
  const int count = face_type_node_count(type);
  const double* xj = k.xf + std::int64_t{kFaceBuffer} * (bm - 1);
  const double* x0j = k.xf0 + std::int64_t{kFaceBuffer} * (bm - 1);
  double pt[3] = {data[0], data[1], 0.0};
  // Coordinates that are not numbers (a degenerate face on the device) give
  // no contact and a distance estimate of 0: the slot is examined again.
  if (!std::isfinite(pt[0]) || !std::isfinite(pt[1])) return;
  pt[2] = 1.0 - pt[0] - pt[1];
  face_shape(type, pt, r.shape);
  double S[3] = {0, 0, 0}, S0[3] = {0, 0, 0};
  for (int j = 0; j < count; ++j)
    for (int d = 0; d < 3; ++d) {
      S[d] += r.shape[j] * xj[3 * j + d];
      S0[d] += r.shape[j] * x0j[3 * j + d];
    }
  const double vt = point_motion(X, X0, S, S0, r.n, pen, s0, r);
  double B = r.bound;
  if (r.g > B && pen == 0.0f && cosv < -0.8 && !shared && 1.5 * vt > std::fabs(static_cast<double>(data[3])))
    B = grazing_bound(k, s, cosv, tf, vt, 0.0, B);
  if (e0 > 0.0) B += widening;
  settle_penetration(k, m, B, tension, 0.001 * s.size, pen, off, r25, r);
}

}  // namespace

// max(1, s) sqrt(1 + m) of an element (1 without one).
double element_mass_factor(int e, int type) {
  if (e < 1) return 1.0;
  return std::max(1.0, element_mass_scale(e, type)) * std::sqrt(1.0 + get_element_sms2(e, type));
}

double face_mass_factor_of(const Kernel& k, std::int64_t f) { return element_mass_factor(k.element[2 * f], k.element[2 * f + 1]); }

namespace {

// Critical step of the element under a contact face with its own moduli,
// density and mass scaling (0 for rigid and non-solid elements: no limit).
double element_step(int e, int type) {
  if (e < 1 || !is_solid_type(type)) return 0.0;
  const int part = element_part(e, type);
  if (part < 1 || part_mat_type(part) == kRigidMaterialType) return 0.0;
  const double rho = part_density(part);
  if (!(rho > 0.0)) return 0.0;
  const double f = wave_speed_factor(element_stiffness(e, type, 1), element_stiffness(e, type, 2), rho,
                                     get_element_sms1(e, type));
  const double t = damped_step(element_esize(e, type), f, element_stiffness(e, type, 3), element_stiffness(e, type, 4)) *
                   std::sqrt(std::max(1.0, element_mass_scale(e, type)));
  return std::isfinite(t) && t > 0.0 ? t : 0.0;
}

}  // namespace

// Critical step of contact face f (mass factor e) under the stiffness sum
// K and damping sum C its contact points put on it this step. The face's
// nodes carry the element under it as well, so the frequencies add:
// w^2 = K / m + (2 / t_e)^2 with m = e dens(f); the damping force of the
// step is computed from the last step's velocity, which bounds the step of
// a damped oscillator to 2 / (sqrt(w^2 + g^2 / 4) + g / 2), g = C / m.
double contact_face_step(const Kernel& k, std::int64_t f, double e, const float* fs) {
  const double mass = e * k.dens[f];
  if (!(mass > 0.0)) return 1e20;  // a face without mass limits nothing
  const double te = element_step(k.element[2 * f], k.element[2 * f + 1]);
  const double w2 = fs[0] / mass + (te > 0.0 ? 4.0 / (te * te) : 0.0);
  const double g = fs[2] / mass;
  return 2.0 / (std::sqrt(w2 + 0.25 * g * g) + 0.5 * g);
}

// Adds value to real word `word` of contact c through the chunk's log. A
// zero term is left out: it leaves the sum as it is.
void add_word(const Kernel& k, int c, int word, double value) {
  if (value == 0.0) return;
  if (k.direct) {
    real_word(k, c, word) += value;
  } else {
    k.log->words.push_back({c, word, value});
  }
}

void add_face_step(const Kernel& k, const FaceStepAdd& a) {
  if (!k.direct) {
    k.log->steps.push_back(a);
    return;
  }
  float* t = k.fdt + kFaceStepValues * a.face;
  t[0] = a.largest ? std::max(t[0], a.stiffness) : t[0] + a.stiffness;
  t[1] = static_cast<float>(a.c);
  t[2] += a.damping;
}

void add_node_share(const Kernel& k, const NodeShare& a) {
  if (!k.direct) {
    k.log->shares.push_back(a);
    return;
  }
  const std::int64_t n = a.node - 1;
  for (int d = 0; d < 3; ++d) k.force[3 * n + d] += a.force[d];
  k.pressure[n] += a.pressure;
  k.friction[n] += a.friction;
  if ((a.flags & NodeShare::kWear) != 0) k.wear[n] += a.wear;
  if ((a.flags & NodeShare::kWork) != 0) k.fricenrg[n] += a.work;
}

void raise_mass_scale(const Kernel& k, int b, double value, int c) {
  float* ms = k.mscale + 2 * std::int64_t{b - 1};
  if (value > ms[0]) {
    ms[0] = static_cast<float>(value);
    ms[1] = static_cast<float>(c);
  }
}

// A normal force of step n changes the velocities from the half step before
// to the half step after it by the force times h / m, h the mean of the two
// steps, so the kinetic energy changes by the force times h and the mean of
// the two closing speeds: the closings of step n and step n + 1 divided by
// their steps. With a constant step that is the mean of the two closings;
// when the step falls (as it does when a contact begins), the plain mean of
// the closings books more work than the motion lost and the balance grows.
// The work of point p's forces is booked so, one step after they act, when
// both motions are known and the kinetic energy has taken the force in:
// settle_normal_work books the forces of the last step with the present
// closing dn (0 when unknown); keep_normal_forces stores the present forces
// and closing for the next step. The elastic force's work is the point's
// elastic energy while it is in contact; close_normal_work adds it to the
// contact's elastic energy of the step, or, when the point has no force
// any more, books what is left of it as dissipated: the penalty law gives
// back less than it took when the contact begins and ends between steps.
void settle_normal_work(const Kernel& k, std::int64_t p, double dn) {
  float* fs = k.fnormal + kPointForceValues * p;
  const int c = static_cast<int>(fs[3]);
  if (c < 1 || c > k.nc) return;
  // Before the first step has been taken its size is a placeholder: the
  // closings then count as they are.
  double before = 1.0, after = 1.0;
  if (k.dt_prev > kFirstStep && k.dt > 0.0) {
    const double h = 0.5 * (k.dt_prev + k.dt);
    before = h / k.dt_prev;
    after = h / k.dt;
  }
  const double mean = 0.5 * (fs[2] * before + dn * after);
  fs[4] = static_cast<float>(fs[4] + fs[0] * mean);
  add_word(k, c, 32, fs[1] * mean);
  fs[0] = fs[1] = fs[2] = 0.0f;
}

void close_normal_work(const Kernel& k, std::int64_t p) {
  float* fs = k.fnormal + kPointForceValues * p;
  const int c = static_cast<int>(fs[3]);
  if (c < 1 || c > k.nc) return;
  if (fs[5] != 0.0f) {
    add_word(k, c, 16, fs[4]);
    fs[5] = 0.0f;
    return;
  }
  settle_normal_work(k, p, 0.0);
  add_word(k, c, 32, fs[4]);
  std::fill_n(fs, kPointForceValues, 0.0f);
}

namespace {

void keep_normal_forces(const Kernel& k, std::int64_t p, int c, double elastic, double damping, double dn) {
  float* fs = k.fnormal + kPointForceValues * p;
  if (static_cast<int>(fs[3]) != c) {
    close_normal_work(k, p);
    fs[4] = 0.0f;
  }
  fs[0] = static_cast<float>(elastic);
  fs[1] = static_cast<float>(damping);
  fs[2] = static_cast<float>(dn);
  fs[3] = static_cast<float>(c);
  fs[5] = 1.0f;
}

// The stiffness and damping terms of the pair of slave point s.p and
// candidate m (from 0) on both faces' step sums; pp.k holds the stiffness
// scaled to the smaller face (am the candidate's half area).
void add_pair_face_steps(const Kernel& k, const PairParams& pp, const Slave& s, std::int64_t m, double am,
                         const DeviceSlot* dev) {
  const double qw = k.qw[s.p];
  const double dens = std::min(k.dens[s.f], k.dens[m]);
  const float damping = static_cast<float>(pp.beta * std::sqrt(dens * std::min(s.area, am) * qw));
  if (dev != nullptr && k.analysis == kMassPerAreaAnalysis) {
    // Stiffness per mass of the faces' elements: the largest of the step.
    const auto per_mass = [&](double mass_area) {
      return static_cast<float>(mass_area > 0.0 ? pp.k / mass_area : 0.0);
    };
    add_face_step(k, {s.f, pp.c, per_mass(dev->slave_mass_area), damping, true});
    add_face_step(k, {m, pp.c, per_mass(dev->master_mass_area), damping, true});
  } else {
    const float stiffness = static_cast<float>(pp.k * s.area * qw);
    add_face_step(k, {s.f, pp.c, stiffness, damping});
    add_face_step(k, {m, pp.c, stiffness, damping});
  }
}

}  // namespace

// The same for a candidate the screening passes over (its distance bound
// is positive) that the point may still reach in the next step.
void add_near_pair_face_steps(const Kernel& k, PairParams pp, const Slave& s, std::int64_t m, const DeviceSlot* dev) {
  const double am = 0.5 * k.face_area[k.face[m] - 1];
  if (s.area > am && s.area > 0.0) pp.k *= am / s.area;
  add_pair_face_steps(k, pp, s, m, am, dev);
}

// True when contact point p lies over the flat triangle of candidate m
// (from 0), within a tenth of its heights beyond its edges, less than the
// travel bound from its plane: the geometry alone, no contact state read
// or written.
bool near_over_face(const Kernel& k, std::int64_t p, std::int64_t m) {
  const float* nm = k.norm + 4 * m;
  const float* h[3] = {k.h1 + 4 * m, k.h2 + 4 * m, k.h3 + 4 * m};
  const std::int32_t* cm = k.conn + 3 * m;
  const double* x2 = k.x + 3 * (contact_node(k.held, cm[2]) - 1);
  const double* X = k.xc + 3 * p;
  const double rel[3] = {X[0] - x2[0], X[1] - x2[1], X[2] - x2[2]};
  if (!(h[0][3] > 0.0f) || !(h[1][3] > 0.0f)) return false;
  const double l0 = dot3f(h[0], rel) / h[0][3], l1 = dot3f(h[1], rel) / h[1][3], l2 = 1.0 - l0 - l1;
  if (!(l0 >= -0.1 && l1 >= -0.1 && l2 >= -0.1)) return false;
  return std::fabs(dot3f(nm, rel)) < k.travel;
}

namespace {

// The force law at one pair: slave point s.p of face s.f against candidate
// m (from 0), with the device search's data for the pair when `dev` is
// given. Returns the accepted master (from 1) or 0; q receives the
// distance estimate for the slot.
int contact_point_force(const Kernel& k, PairParams pp, const Slave& s, std::int64_t m, int mpart, double e0,
                        const DeviceSlot* dev, double& q) {
  q = 0.0;
  const int bm = k.face[m];
  const double am = 0.5 * k.face_area[bm - 1];
  if (s.area > am && s.area > 0.0) {
    pp.k *= am / s.area;
    pp.kt *= am / s.area;
  }
  const float* nmf = k.norm + 4 * m;
  const double nm[3] = {nmf[0], nmf[1], nmf[2]};
  const double gamma = dot3(s.n, nm);
  if (gamma > 0.0) return 0;
  const std::int32_t* cf = k.conn + 3 * s.f;
  // The face of the last accepted contact is not held to the sharp-edge
  // test on the device path.
  if (gamma > -pp.r6 && (dev == nullptr || !dev->previous)) {
    if (!pp.sharp) return 0;
    for (std::int32_t node : s.edge_nodes) {
      if (node < 1 || (node != cf[0] && node != cf[1] && node != cf[2])) continue;
      if (dot3(k.node_norm + 3 * std::int64_t{node - 1}, nm) > -0.1) return 0;
    }
  }
  bool shared = s.b == bm;
  std::int32_t mnodes[16];
  face_nodes(bm, mnodes);
  const int mtype = face_type_of(k, bm);
  if (!shared) {
    const int na = corner_count(s.btype), nb = corner_count(mtype);
    for (int i = 0; i < na && !shared; ++i)
      for (int j = 0; j < nb; ++j)
        if (s.nodes[i] == mnodes[j]) {
          if (gamma > -0.5) return 0;
          shared = true;
          break;
        }
  }
  const double rho = s.part >= 1 ? part_density(s.part) : 0.0;
  const double dens_f = k.dens[s.f], dens_m = k.dens[m];
  const double mass_per_area = rho * s.area;
  double s0 = 0.0;
  if (k.time == 0.0 && !shared) {
    s0 = pp.r24 != 0.0 ? pp.r24 : (mass_per_area > 0.0 ? std::fabs(gamma) * 0.2 * dens_f / mass_per_area : 0.0);
  }
  const double tf = mass_per_area > 0.0 ? 0.5 * dens_f / mass_per_area : 0.0;

  const double* X = k.xc + 3 * s.p;
  const double* X0 = k.xc0 + 3 * s.p;
  Projection r;
  if (dev != nullptr) {
    contact_projection_gpu(k, m, X, X0, s, e0, k.pene[s.p], k.offset[s.p], s0, tf, gamma, shared, pp.r25, dev->data,
                           dev->widening, dev->tension, r);
  } else {
    contact_projection_cpu(k, m, X, X0, s, e0, k.pene[s.p], k.offset[s.p], s0, tf, gamma, shared, pp.r25, r);
  }
  q = r.q;
  float& dmin2 = k.dmin[2 * s.p + 1];
  dmin2 = std::min(dmin2, static_cast<float>(q));
  const double v[3] = {r.z[0] / k.dt, r.z[1] / k.dt, r.z[2] / k.dt};
  const double qw = k.qw[s.p];

  double sf = 1.0, ts = 1e20, tm = 1e20;
  // A held contact in tension (device path) counts like a pressed one.
  const bool pressed = dev != nullptr ? r.contact == 1 && r.delta >= dev->tension : r.delta > 0.0;
  if (q < k.travel || pressed) {
    sf = face_mass_factor_of(k, s.f);
    ts = std::sqrt(dens_f * sf / (s.area * pp.k));
    tm = std::sqrt(face_mass_factor_of(k, m) * dens_m / (s.area * pp.k));
    add_pair_face_steps(k, pp, s, m, am, dev);
  }
  if (r.found == 1) {
    q = 0.0;
    dmin2 = 0.0f;
  }
  // Closing of the step along the normal.
  const double dn = -dot3(r.z, r.n);
  if (r.moved) settle_normal_work(k, s.p, dn);
  if (r.contact == 0 || r.delta == 0.0) return r.master;

  PointForce out;
  out.f = s.f;
  out.m = m;
  out.c = pp.c;
  out.slave_part = s.part;
  out.master_part = mpart;
  out.g = r.g;
  for (int d = 0; d < 3; ++d) out.n[d] = r.n[d];
  const double ap = s.area * qw;
  const double amin = std::min(s.area, am) * qw;
  const double* n = r.n;
  const double fn = s.weight * r.delta * ap * pp.k;
  double F[3] = {-fn * n[0], -fn * n[1], -fn * n[2]};
  const double vn = dot3(v, n);
  const double vt[3] = {v[0] - vn * n[0], v[1] - vn * n[1], v[2] - vn * n[2]};
  const double slide = std::sqrt(dot3(vt, vt));
  const double fd = std::fabs(vn) * pp.beta * std::sqrt(std::min(dens_f, dens_m) * amin);
  const double sign = vn > 0.0 ? 1.0 : (vn < 0.0 ? -1.0 : 0.0);
  for (int d = 0; d < 3; ++d) F[d] += fd * sign * n[d];

  const double weighted_area = s.weight * ap;
  const double pressure = weighted_area > 0.0 ? fn / weighted_area : 0.0;
  if ((pp.friction_curve != 0 || pp.wear_slave != 0 || pp.wear_master != 0) && k.variables != nullptr &&
      k.variables->active()) {
    // The pair's values for the friction and wear curves: pressure, relative
    // velocity, sliding speed and the centroid of the slave triangle now and
    // at the start.
    ContactPointVariables pv;
    pv.pressure = pressure;
    pv.sliding_speed = slide;
    for (int d = 0; d < 3; ++d) pv.velocity[d] = v[d];
    for (int i = 0; i < 3; ++i) {
      if (cf[i] < 1 || cf[i] > k.nn) continue;
      for (int d = 0; d < 3; ++d) {
        pv.current[d] += k.x[3 * (contact_node(k.held, cf[i]) - 1) + d] / 3.0;
        pv.initial[d] += k.x_ini[3 * std::int64_t{cf[i] - 1} + d] / 3.0;
      }
    }
    k.variables->publish(pv);
  }
  double mu = pp.mu0;
  // A friction or wear curve value that is not finite ends the run naming
  // the command; this step keeps the constant coefficient and no wear.
  if (pp.friction_curve != 0) mu = finite_curve_value(pp.friction_curve, pressure, kCodeContact, pp.mu0);
  double ft = 0.0, ell = 0.0, ratio = 1.0, Ff[3] = {0, 0, 0};
  float* spring = k.fvec + 3 * s.p;
  if (mu > 0.0) {
    double u[3];
    for (int d = 0; d < 3; ++d) u[d] = spring[d] + (slide > 0.0 ? slide * k.dt * vt[d] / slide : 0.0);
    const double un = dot3(u, n);
    for (int d = 0; d < 3; ++d) u[d] -= un * n[d];
    ell = std::sqrt(dot3(u, u));
    double uh[3] = {0, 0, 0};
    if (ell > 0.0)
      for (int d = 0; d < 3; ++d) uh[d] = u[d] / ell;
    ft = s.weight * ap * ell * pp.kt;
    const double fc = mu * fn;
    // A contact held in tension (negative normal force) is not capped.
    if (ft > fc && (dev == nullptr || fn > 0.0)) {
      ratio = fc / ft;
      ft = fc;
    }
    for (int d = 0; d < 3; ++d) {
      Ff[d] = ft * uh[d];
      spring[d] = static_cast<float>(ratio * ell * uh[d]);
    }
  }
  const double wear_s =
      pp.wear_slave != 0 ? finite_curve_value(pp.wear_slave, 0.0, kCodeContact, 0.0) * k.dt * s.weight * ap : 0.0;
  const double wear_m =
      pp.wear_master != 0 ? finite_curve_value(pp.wear_master, 0.0, kCodeContact, 0.0) * k.dt * s.weight * ap : 0.0;
  const double Fp[3] = {F[0] + Ff[0], F[1] + Ff[1], F[2] + Ff[2]};

  const int c = pp.c;
  for (int d = 0; d < 3; ++d) add_word(k, c, 13 + d, std::fabs(Fp[d]));
  out.pen = k.pene[s.p];
  out.off = k.offset[s.p];
  // Elastic energy: the tangential spring's present energy here, the normal
  // force's work in close_normal_work.
  add_word(k, c, 16, 0.5 * ratio * ft * ell);
  const double work = (1.0 - ratio) * ft * ell;
  add_word(k, c, 31, work);
  if (dev != nullptr) add_word(k, c, kAreaWord, 2.0 * ap);
  keep_normal_forces(k, s.p, c, fn, -fd * sign, dn);
  out.node = node_i2u(cf[0]);
  const double T = k.min_step;
  out.scale_slave = ts < T;
  if (out.scale_slave) out.slave_scale = sf * ((T - ts) / ts) * ((T - ts) / ts);
  out.scale_master = tm < T;
  if (out.scale_master) out.master_scale = sf * ((T - tm) / tm) * ((T - tm) / tm);
  k.log->forces.push_back(out);

  // The force over the nodes of both faces with their shape functions.
  const auto spread = [&](const std::int32_t* nodes, int type, const double* shape, double sign, bool wear_on,
                          double wear) {
    const int count = face_type_node_count(type);
    for (int i = 0; i < count; ++i) {
      if (nodes[i] < 1) continue;
      const double N = shape[i];
      NodeShare share;
      share.node = nodes[i];
      for (int d = 0; d < 3; ++d) share.force[d] = static_cast<float>(sign * Fp[d] * N);
      share.pressure = static_cast<float>(fn * N);
      share.friction = static_cast<float>(ft * N);
      if (wear_on && k.wear != nullptr) {
        share.flags |= NodeShare::kWear;
        share.wear = static_cast<float>(wear * N);
      }
      if (work != 0.0 && k.fricenrg != nullptr) {
        share.flags |= NodeShare::kWork;
        share.work = static_cast<float>(work * N);
      }
      add_node_share(k, share);
    }
  };
  double slave_shape[16] = {};
  double xi[3] = {k.xi[3 * s.p], k.xi[3 * s.p + 1], k.xi[3 * s.p + 2]};
  face_shape(s.btype, xi, slave_shape);
  spread(s.nodes, s.btype, slave_shape, -1.0, pp.wear_slave != 0, wear_s);
  spread(mnodes, mtype, r.shape, 1.0, pp.wear_master != 0, wear_m);
  return r.master;
}

}  // namespace

int contact_point_force_cpu(const Kernel& k, const PairParams& pp, const Slave& s, std::int64_t m, int mpart,
                            double e0, double& q) {
  return contact_point_force(k, pp, s, m, mpart, e0, nullptr, q);
}

int contact_point_force_gpu(const Kernel& k, const PairParams& pp, const Slave& s, std::int64_t m, int mpart,
                            double e0, const DeviceSlot& dev, double& q) {
  return contact_point_force(k, pp, s, m, mpart, e0, &dev, q);
}

}  // namespace contact_force_detail
