#include "core/contact/contact_forces.h"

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
#include "core/run/stages/geometry_update.h"
#include "core/setup/records/run_settings.h"
#include "ext/gpu/public/gpu_contact_bridge.h"

namespace {

constexpr int kContactForceTimer = 21;
constexpr int kPartReals = 100;
constexpr int kPartContactWord = 60;
constexpr int kFaceBuffer = 48;
constexpr int kShellType = 100;
constexpr int kRigidMaterialType = 4;
constexpr int kFormingAnalysis = 901;
constexpr int kBallisticAnalysis = 902;
constexpr int kMassPerAreaAnalysis = 907;
constexpr float kFar = 1e20f;
// The step the time loop starts with before the first critical step.
constexpr double kFirstStep = 1e-20;
constexpr int kTravelWord = 99;
constexpr int kCandidatesWord = 31;
// Device path: widening of the acceptance bound, contact area of the step,
// tensile pressure of held contacts, and the switch that keeps the whole
// area (0 halves it).
constexpr int kWideningWord = 33;
constexpr int kAreaWord = 36;
constexpr int kTensionWord = 37;
constexpr int kFullAreaWord = 16;
// Values per candidate slot of the device search: the local coordinates of
// the projection on the candidate's boundary face, its gap, and the distance
// the grazing test compares with.
constexpr int kSlotValues = 4;
// Per contact face: the stiffness sum k A w of the step, the contact that
// acted last, and the sum of the damping coefficients.
constexpr int kFaceStepValues = 3;
// Per contact point: the normal elastic and damping forces of the last step
// on the slave side (along the master normal, positive pushing out), the
// closing of that step, the contact that set them, the work of the elastic
// force since the point came into contact and 1 when it has a force this
// step.
constexpr int kPointForceValues = 6;

// Writes of the force kernel that points of several faces share (record
// words of a contact, stiffness sums of a face, nodal sums and maxima).
// The points of a chunk of faces run on one thread and note these writes in
// the chunk's log in the order the points make them; the logs are played
// back chunk by chunk, so every shared value receives its terms in point
// order, whichever thread ran a chunk.
struct WordAdd {
  std::int32_t c = 0, word = 0;  // contact (from 1) and real word
  double value = 0.0;
};
struct FaceStepAdd {
  std::int64_t face = 0;  // contact face (from 0)
  std::int32_t c = 0;
  float stiffness = 0.0f, damping = 0.0f;
  bool largest = false;  // keep the largest stiffness instead of the sum
};
// One accepted force: the nodal penetration history, the record maxima,
// the part flags and the mass scaling of the two faces.
struct PointForce {
  std::int64_t f = 0, m = 0;  // slave and master contact faces (from 0)
  std::int32_t c = 0, slave_part = 0, master_part = 0, node = 0;
  bool scale_slave = false, scale_master = false;
  float pen = 0.0f, off = 0.0f;
  double g = 0.0, n[3] = {0, 0, 0};
  double slave_scale = 0.0, master_scale = 0.0;
};
// The share of one node in an accepted force (force, pressure, friction,
// wear and friction work, as the nodal sums add them).
struct NodeShare {
  static constexpr std::uint8_t kWear = 1, kWork = 2;
  std::int32_t node = 0;  // from 1
  std::uint8_t flags = 0;
  float force[3] = {0, 0, 0};
  float pressure = 0.0f, friction = 0.0f, wear = 0.0f, work = 0.0f;
};
struct ChunkLog {
  double largest_travel = 0.0;  // largest node travel of the chunk's active faces
  std::vector<WordAdd> words;
  std::vector<FaceStepAdd> steps;
  std::vector<PointForce> forces;
  std::vector<NodeShare> shares;
};

// Most candidate slots a point reads (the search keeps at most 50).
constexpr int kMaxCandidateSlots = 64;
// Contact faces per chunk of the point loop.
constexpr std::int64_t kFaceChunk = 64;

// The arrays and run values of one step of the force kernel, read once.
struct Kernel {
  std::int64_t nf = 0, np = 0;
  int nn = 0, nb = 0, nc = 0, ns = 0, npart = 0, slots = 0, analysis = 0;
  // dt moved the nodes to the present positions, dt_prev to the last ones.
  double time = 0.0, dt = 0.0, dt_prev = 0.0, travel = 0.0, largest_tdisp = 0.0, min_step = 0.0;
  const std::int32_t *face, *conn, *active, *part, *element, *ptr, *edge;
  const float *norm, *h1, *h2, *h3, *parloc, *dens, *crv, *wtri;
  float *tdisp, *fdt;
  std::int32_t* master;
  float *pene, *offset, *fvec, *dmin, *dist, *fnormal;
  const double *xi, *qw, *xc, *xc0, *xf, *xf0;
  const std::int32_t *p2e, *coll;
  const std::int32_t *exclude, *face_ext, *face1;
  float* mscale;
  const double *face_area, *face_norm;
  float *npene, *force, *pressure, *friction, *wear;
  float* fricenrg;  // friction work per node since the start (null when absent)
  const float* ndisp;
  const double *x, *x_ini, *node_norm, *node_mass;
  const int* held;  // split_held_nodes(): copies of held split groups read their group's node
  const std::int32_t *merge, *n2f;
  float* addmass;
  const float* pstiff;
  const std::int32_t* p2p;
  std::int32_t* idat;
  double *rdat, *part_rdata;
  const double* edge_sharp;
  const std::int32_t* edge1;
  // Device path: the candidate slots, distances and projections come from
  // the device search (slot data `gauss`, kSlotValues per slot, slot-major);
  // `slide` is the size measure of a face; per point the face of the last
  // accepted contact (mtri) and the face it is held to in tension with the
  // projection kept for it (iclad, sclad).
  bool gpu = false;
  const float* gauss = nullptr;
  const float* slide = nullptr;
  std::int32_t* mtri = nullptr;
  std::int32_t* iclad = nullptr;
  float* sclad = nullptr;
  // The variable table of friction and wear curves (null or inactive
  // without them).
  const ContactVariableScope* variables = nullptr;
  // The log of the chunk this copy of the kernel runs.
  ChunkLog* log = nullptr;
  // One thread runs all chunks in order: the sums take their terms at once,
  // in the order the log would give them. The accepted forces are logged
  // either way, so that a point reads the nodal penetration history of the
  // last step whatever the team.
  bool direct = false;
};

// Parameters of the contact that governs one pair of parts.
struct PairParams {
  int c = 0;  // contact number (from 1)
  double k = 0.0, kt = 0.0, beta = 0.0, mu0 = 0.0, r24 = 0.0, r25 = 0.0, r6 = 0.0;
  int friction_curve = 0, wear_slave = 0, wear_master = 0;
  bool sharp = false;
  double widening = 0.0, tension = 0.0;  // device path: real 33 and the tensile limit -real 37 / k
};

// What the device path adds to a pair: the projection data of the slot
// (or of the held contact), whether the candidate is the face of the last
// accepted contact, the tensile limit and widening in force, and for the
// mass-per-area analysis the element masses per face area of both sides.
struct DeviceSlot {
  const float* data = nullptr;
  bool previous = false;
  double tension = 0.0, widening = 0.0;
  double slave_mass_area = 0.0, master_mass_area = 0.0;
};

// What the loop knows of the slave side of a pair.
struct Slave {
  std::int64_t f = 0;  // contact face (from 0)
  std::int64_t p = 0;  // contact point (from 0)
  int b = 0, btype = 0, part = 0, npts = 0;
  double n[3] = {0, 0, 0};
  double area = 0.0, weight = 0.0, size = 0.0;
  std::int32_t edge_nodes[4] = {0, 0, 0, 0};
  std::int32_t nodes[16] = {};
};

// Results of one projection.
struct Projection {
  double n[3] = {0, 0, 0};
  double lam[3] = {0, 0, 0};
  double shape[16] = {};
  double g = 0.0, delta = 0.0, z[3] = {0, 0, 0}, allowance = 0.0, bound = 0.0, q = 0.0;
  int contact = 0, found = 0, master = 0;
  bool moved = false;  // z holds the relative motion of the step
};

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double dot3f(const float* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double& real_word(const Kernel& k, int c, int word) { return k.rdat[std::int64_t{c - 1} * kContactRecordReals + word - 1]; }
std::int32_t& int_word(const Kernel& k, int c, int word) {
  return k.idat[std::int64_t{c - 1} * kContactRecordInts + word - 1];
}

int face_type_of(const Kernel& k, int b) { return k.face1[std::int64_t{b - 1} * kFaceRecord + 4]; }
int corner_count(int type) { return type % 2 == 1 ? 3 : 4; }

void face_shape(int type, double* point, double* values) {
  if (type % 2 == 1) {
    face_shape_values_tri(values, point, type);
  } else {
    face_shape_values_quad(values, point, type);
  }
}

bool merged(const Kernel& k, std::int32_t n) {
  return k.merge != nullptr && k.merge[n - 1] != 0 && k.n2f[n - 1] >= 0;
}

bool rigid_part(int part) { return part >= 1 && part_mat_type(part) == kRigidMaterialType; }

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
  const double nl = std::sqrt(dot3(n, n));
  if (nl > 0.0)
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

// max(1, s) sqrt(1 + m) of an element (1 without one).
double element_mass_factor(int e, int type) {
  if (e < 1) return 1.0;
  return std::max(1.0, element_mass_scale(e, type)) * std::sqrt(1.0 + get_element_sms2(e, type));
}

double face_mass_factor_of(const Kernel& k, std::int64_t f) { return element_mass_factor(k.element[2 * f], k.element[2 * f + 1]); }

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
  if (pp.friction_curve != 0) mu = load_curve(pp.friction_curve, pressure);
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
  const double wear_s = pp.wear_slave != 0 ? load_curve(pp.wear_slave, 0.0) * k.dt * s.weight * ap : 0.0;
  const double wear_m = pp.wear_master != 0 ? load_curve(pp.wear_master, 0.0) * k.dt * s.weight * ap : 0.0;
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

int contact_point_force_cpu(const Kernel& k, const PairParams& pp, const Slave& s, std::int64_t m, int mpart,
                            double e0, double& q) {
  return contact_point_force(k, pp, s, m, mpart, e0, nullptr, q);
}

int contact_point_force_gpu(const Kernel& k, const PairParams& pp, const Slave& s, std::int64_t m, int mpart,
                            double e0, const DeviceSlot& dev, double& q) {
  return contact_point_force(k, pp, s, m, mpart, e0, &dev, q);
}

// Plays back one accepted force of the log (see PointForce).
void apply_point_force(const Kernel& k, const PointForce& a) {
  const std::int32_t* cf = k.conn + 3 * a.f;
  const std::int32_t* cm = k.conn + 3 * a.m;
  // Nodal penetration history.
  for (int i = 0; i < 3; ++i) {
    float* hf = k.npene + 5 * std::int64_t{cf[i] - 1};
    if (a.g > hf[0]) {
      hf[0] = static_cast<float>(a.g);
      for (int d = 0; d < 3; ++d) hf[2 + d] = static_cast<float>(-a.n[d]);
    }
    float* hm = k.npene + 5 * std::int64_t{cm[i] - 1};
    if (a.g > hm[0]) {
      hm[0] = static_cast<float>(a.g);
      for (int d = 0; d < 3; ++d) hm[2 + d] = static_cast<float>(a.n[d]);
    }
  }
  const int c = a.c;
  if (a.pen > real_word(k, c, 19)) {
    real_word(k, c, 19) = a.pen;
    int_word(k, c, 12) = a.node;
  }
  real_word(k, c, 30) = std::max(real_word(k, c, 30), static_cast<double>(a.off));
  if (a.slave_part >= 1) k.part_rdata[std::int64_t{a.slave_part - 1} * kPartReals + kPartContactWord - 1] = 1.0;
  if (a.master_part >= 1) k.part_rdata[std::int64_t{a.master_part - 1} * kPartReals + kPartContactWord - 1] = 1.0;
  if (a.scale_slave) raise_mass_scale(k, k.face[a.f], a.slave_scale, c);
  if (a.scale_master) raise_mass_scale(k, k.face[a.m], a.master_scale, c);
}

// Plays back the log of one chunk.
void apply_chunk_log(const Kernel& k, const ChunkLog& log) {
  Kernel direct = k;
  direct.direct = true;
  for (const WordAdd& w : log.words) add_word(direct, w.c, w.word, w.value);
  for (const FaceStepAdd& a : log.steps) add_face_step(direct, a);
  for (const PointForce& a : log.forces) apply_point_force(k, a);
  for (const NodeShare& a : log.shares) add_node_share(direct, a);
}

bool all_corners_merged(const Kernel& k, std::int64_t f) {
  const std::int32_t* c = k.conn + 3 * f;
  return merged(k, c[0]) && merged(k, c[1]) && merged(k, c[2]);
}

// Screening of the points of one active slave face f (from 0).
// One contact point p of face s.f against the face it touched last step and
// its candidates.
void screen_point(const Kernel& k, Slave& s, std::int64_t p, bool shell_f) {
  const std::int64_t f = s.f, np = k.np;
  s.p = p;
  double e0 = k.pene[p];
  float& dmin1 = k.dmin[2 * p];
  const float d = static_cast<float>(dmin1 - k.travel);
  // Slots whose distances a far or released point lowers or clears: the
  // device path keeps only the slots of the last search.
  const int all_slots = k.gpu ? k.slots : k.ns;
  if (d > k.travel) {
    dmin1 = d;
    const float shift = static_cast<float>((k.largest_tdisp + k.tdisp[f]) * 1.1);
    for (int slot = 0; slot < all_slots; ++slot) k.dist[slot * np + p] -= shift;
    return;
  }
  const std::int32_t first = k.gpu && k.slots < 1 ? 0 : k.coll[p];
  // A point held to a face in tension keeps examining it without candidates.
  const std::int32_t clad = k.gpu ? k.iclad[p] : 0;
  if (first == 0 && clad == 0) {
    dmin1 = d;
    if (k.gpu) k.master[p] = 0;
    return;
  }
  dmin1 = kFar;
  double sigma = 0.0;
  for (int i = 0; i < 4; ++i) s.edge_nodes[i] = 0;
  const std::int32_t e1 = k.p2e[2 * p], e2 = k.p2e[2 * p + 1];
  if (e1 == -1) {
    sigma = 100.0;
  } else if (e1 > 0) {
    sigma = k.edge_sharp[e1 - 1];
    if (e2 > 0) sigma = k.gpu ? std::max(sigma, k.edge_sharp[e2 - 1]) : k.edge_sharp[e2 - 1];
    for (int i = 0; i < 4; ++i) s.edge_nodes[i] = k.edge1[6 * std::int64_t{e1 - 1} + i];
  }

  // The faces this point has been tried against (each at most once).
  std::int64_t tried[kMaxCandidateSlots + 1];
  int tried_count = 0;
  const auto was_tried = [&](std::int64_t m) {
    for (int i = 0; i < tried_count; ++i)
      if (tried[i] == m) return true;
    return false;
  };

  // Device path: the element masses per face area of a pair for the
  // mass-per-area analysis.
  DeviceSlot dev;
  const auto set_mass_areas = [&](std::int64_t m) {
    if (k.analysis != kMassPerAreaAnalysis) return;
    const auto mass_area = [&](std::int64_t face) {
      const int e = k.element[2 * face], type = k.element[2 * face + 1];
      const double area = k.face_area[k.face[face] - 1];
      return e >= 1 && area > 0.0 ? element_mass(e, type) / area : 0.0;
    };
    dev.slave_mass_area = mass_area(f);
    dev.master_mass_area = mass_area(m);
  };
  const auto slot_data = [&](int slot) { return k.gauss + kSlotValues * (std::int64_t{slot} * np + p); };

  // The face touched last step first. On the device path the master value
  // is the slot of that face; a point held in tension takes the face of
  // slot 1, or its held face with the projection kept for it.
  std::int32_t m0 = 0;
  if (!k.gpu) {
    m0 = k.master[p];
  } else if (clad != 0) {
    m0 = first != 0 ? first : clad;
    dev.data = m0 == clad ? k.sclad + kSlotValues * p : slot_data(0);
  } else if (const std::int32_t s0 = k.master[p]; s0 >= 1 && s0 <= k.slots) {
    m0 = k.coll[std::int64_t{s0 - 1} * np + p];
    dev.data = slot_data(s0 - 1);
  }
  PairParams pp;
  if (m0 >= 1 && m0 <= k.nf && k.active[m0 - 1] == 1) {
    tried[tried_count++] = m0 - 1;
    const int mpart = std::abs(k.part[m0 - 1]);
    if (!governing_contact(k, s.part, mpart, sigma, pp)) return;
    double q = 0.0;
    if (!k.gpu) {
      if (contact_point_force_cpu(k, pp, s, m0 - 1, mpart, e0, q) != 0) return;
    } else {
      dev.previous = k.mtri[p] == m0;
      dev.tension = pp.tension;
      dev.widening = pp.widening;
      set_mass_areas(m0 - 1);
      const float held[kSlotValues] = {dev.data[0], dev.data[1], dev.data[2], dev.data[3]};
      float* kept = k.sclad + kSlotValues * p;
      if (contact_point_force_gpu(k, pp, s, m0 - 1, mpart, e0, dev, q) != 0) {
        k.mtri[p] = m0;
        // A contact pulled apart within the tensile limit is held to m0.
        const bool hold = k.pene[p] < 0.0f && k.pene[p] > pp.tension;
        k.iclad[p] = hold ? m0 : 0;
        for (int v = 0; v < kSlotValues; ++v) kept[v] = hold ? held[v] : 0.0f;
        return;
      }
      k.iclad[p] = 0;
      std::fill_n(kept, kSlotValues, 0.0f);
    }
    for (int slot = 0; slot < all_slots; ++slot) k.dist[slot * np + p] = 0.0f;
  }

  // Search of the candidate slots, opposed faces first. On the device path
  // the projection of every slot comes from the search, and only positive
  // penetrations are accepted.
  dev.previous = false;
  dev.tension = 0.0;
  dev.widening = 0.0;
  k.master[p] = 0;
  bool accepted = false;
  for (int pass = 1; pass <= 2 && !accepted; ++pass) {
    for (int slot = 0; slot < k.slots; ++slot) {
      const std::int32_t mc = k.coll[slot * np + p];
      if (mc == 0) break;
      const std::int64_t m = mc - 1;
      if (was_tried(m)) continue;
      float& dist = k.dist[slot * np + p];
      if (pass == 1) dist -= static_cast<float>((k.tdisp[f] + k.tdisp[m]) * 1.1);
      const float* nm = k.norm + 4 * m;
      const double c = s.n[0] * nm[0] + s.n[1] * nm[1] + s.n[2] * nm[2];
      double reach = e0;
      if (c < -0.8) reach = e0 + std::sqrt(1.0 - std::min(1.0, c * c)) * s.size;
      if ((pass == 1) != (c <= -0.707)) continue;
      if (dist > reach) {
        k.dmin[2 * p + 1] = std::min(k.dmin[2 * p + 1], dist);
        // A candidate whose distance bound is below the travel bound may be
        // reached in the next step: when the point lies over it within the
        // travel bound, its stiffness bounds that step before the point
        // touches (without it, the point went from apart to deep inside in
        // one step at the step of the elements).
        if (dist <= k.travel && c < 0.0 && k.active[m] == 1 && k.face_ext[k.face[m] - 1] != 0 &&
            near_over_face(k, s.p, m) && governing_contact(k, s.part, std::abs(k.part[m]), sigma, pp)) {
          if (k.gpu) set_mass_areas(m);
          add_near_pair_face_steps(k, pp, s, m, k.gpu ? &dev : nullptr);
        }
        continue;
      }
      if (k.active[m] != 1) continue;
      const int bm = k.face[m];
      if (shell_f && k.element[2 * m + 1] == kShellType &&
          (dot3(s.n, k.face_norm + 3 * std::int64_t{s.b - 1}) < 0.0 ||
           nm[0] * k.face_norm[3 * (bm - 1)] + nm[1] * k.face_norm[3 * (bm - 1) + 1] +
                   nm[2] * k.face_norm[3 * (bm - 1) + 2] < 0.0))
        continue;
      if (k.face_ext[bm - 1] == 0) continue;
      const int mpart = std::abs(k.part[m]);
      if (!governing_contact(k, s.part, mpart, sigma, pp)) continue;
      const bool keep_merged = int_word(k, pp.c, kContactMergedFacesWord) != 0;
      if (!keep_merged && all_corners_merged(k, f)) continue;
      if (k.exclude[s.b - 1] == bm) continue;
      if (!keep_merged && all_corners_merged(k, m)) continue;
      tried[tried_count++] = m;
      if (rigid_part(s.part) && rigid_part(mpart) &&
          (dot3(s.n, k.face_norm + 3 * std::int64_t{s.b - 1}) < 0.0 ||
           nm[0] * k.face_norm[3 * (bm - 1)] + nm[1] * k.face_norm[3 * (bm - 1) + 1] +
                   nm[2] * k.face_norm[3 * (bm - 1) + 2] < 0.0))
        continue;
      if (e0 == 0.0) {
        const std::int32_t* cf = k.conn + 3 * f;
        for (int i = 0; i < 3; ++i) {
          const float* h = k.npene + 5 * std::int64_t{cf[i] - 1};
          if (h[2] * s.n[0] + h[3] * s.n[1] + h[4] * s.n[2] > 0.05) e0 = std::max(e0, static_cast<double>(h[1]));
        }
      }
      double q = 0.0;
      int got = 0;
      if (!k.gpu) {
        got = contact_point_force_cpu(k, pp, s, m, mpart, e0, q);
      } else {
        dev.data = slot_data(slot);
        set_mass_areas(m);
        got = contact_point_force_gpu(k, pp, s, m, mpart, e0, dev, q);
      }
      if (got != 0) {
        k.master[p] = k.gpu ? slot + 1 : got;
        if (k.gpu) k.mtri[p] = got;
        accepted = true;
        break;
      }
      dist = static_cast<float>(q);
    }
  }
  if (!accepted) {
    settle_normal_work(k, p, 0.0);
    k.pene[p] = 0.0f;
    k.offset[p] = 0.0f;
    for (int dd = 0; dd < 3; ++dd) k.fvec[3 * p + dd] = 0.0f;
  }
}

void screen_face(const Kernel& k, std::int64_t f) {
  Slave s;
  s.f = f;
  s.b = k.face[f];
  s.part = std::abs(k.part[f]);
  if (k.analysis == kFormingAnalysis && rigid_part(s.part)) return;
  s.npts = k.ptr[f + 1] - k.ptr[f];
  if (s.npts <= 0) return;
  const float* nf = k.norm + 4 * f;
  for (int d = 0; d < 3; ++d) s.n[d] = nf[d];
  s.area = 0.5 * k.face_area[s.b - 1];
  s.weight = k.wtri[2 * f];
  s.btype = face_type_of(k, s.b);
  face_nodes(s.b, s.nodes);
  const double factor = s.npts == 1 ? 0.5 : s.npts == 3 ? 0.25 : s.npts == 6 ? 0.17 : 0.1;
  s.size = (k.gpu ? k.slide[f] : std::max({k.h1[4 * f + 3], k.h2[4 * f + 3], k.h3[4 * f + 3]})) * factor;
  const bool shell_f = k.element[2 * f + 1] == kShellType;

  for (std::int64_t p = k.ptr[f] - 1; p < k.ptr[f + 1] - 1; ++p) {
    screen_point(k, s, p, shell_f);
    close_normal_work(k, p);
  }
}

Kernel make_kernel() {
  Kernel k;
  const ContactRunState& st = contact_run_state;
  k.nf = st.face_count;
  k.np = st.point_count;
  k.nn = model_counts.node_count;
  k.nb = model_counts.face_count;
  k.nc = model_counts.contact_count;
  k.ns = st.candidate_slots;
  k.npart = model_counts.part_count;
  k.analysis = run_settings.analysis_type;
  k.time = run_clock.time;
  k.dt = run_clock.dt;
  k.dt_prev = run_clock.dt_prev;
  k.min_step = run_settings.min_time_step;
  k.face = pool_i + ip_csup_face;
  k.conn = pool_i + ip_csup_conn;
  k.active = pool_i + ip_csup_active;
  k.part = pool_i + ip_csup_part;
  k.element = pool_i + ip_csup_element;
  k.ptr = pool_i + ip_csup_ptr_pene;
  k.edge = pool_i + ip_csup_edge;
  k.norm = pool_s + ip_csup_norm;
  k.h1 = pool_s + ip_csup_h1;
  k.h2 = pool_s + ip_csup_h2;
  k.h3 = pool_s + ip_csup_h3;
  k.parloc = pool_s + ip_csup_parloc;
  k.dens = pool_s + ip_csup_dens;
  k.crv = pool_s + ip_csup_crv;
  k.wtri = pool_s + ip_csup_wtri;
  k.tdisp = pool_s + ip_csup_tdisp;
  k.fdt = pool_s + ip_csup_dt;
  k.master = pool_i + ip_csup_master;
  k.pene = pool_s + ip_csup_pene;
  k.offset = pool_s + ip_csup_offset;
  k.fvec = pool_s + ip_csup_fvec;
  k.dmin = pool_s + ip_csup_dmin;
  k.dist = pool_s + ip_csup_gpu_dist;
  k.fnormal = pool_s + ip_csup_fnormal;
  k.xi = pool_r + ip_csup_xi;
  k.qw = pool_r + ip_csup_qw;
  const bool even = run_settings.step_counter % 2 == 0;
  k.xc = pool_r + (even ? ip_csup_xc : ip_csup_xc0);
  k.xc0 = pool_r + (even ? ip_csup_xc0 : ip_csup_xc);
  k.xf = pool_r + (even ? ip_csup_xf : ip_csup_xf0);
  k.xf0 = pool_r + (even ? ip_csup_xf0 : ip_csup_xf);
  k.p2e = pool_i + ip_csup_p2e;
  k.coll = pool_i + ip_csup_gpu_coll;
  k.exclude = pool_i + ip_csup_exclude;
  k.face_ext = pool_i + ip_face_ext;
  k.face1 = pool_i + ip_face_1;
  k.mscale = pool_s + ip_csup_mscale;
  k.face_area = pool_r + ip_face_area;
  k.face_norm = pool_r + ip_face_norm;
  k.npene = pool_s + ip_csup_npene;
  k.force = pool_s + ip_csup_force;
  k.pressure = pool_s + ip_csup_pressure;
  k.friction = pool_s + ip_csup_friction;
  k.wear = named_array_empty(POOL_S, named_slot::ip_cont_wear) ? nullptr : pool_s + ip_cont_wear;
  k.fricenrg = named_array_length(POOL_S, named_slot::ip_cont_fricenrg) >= k.nn ? pool_s + ip_cont_fricenrg : nullptr;
  k.ndisp = pool_s + ip_csup_ndisp;
  k.x = pool_r + ip_node_coord;
  k.x_ini = pool_r + ip_node_ini_coord;
  k.held = split_held_nodes();
  k.node_norm = pool_r + ip_node_norm;
  k.node_mass = pool_r + ip_node_mass;
  const bool merges = !named_array_empty(POOL_I, named_slot::ip_node_merge) &&
                      !named_array_empty(POOL_I, named_slot::ip_merge_n2f);
  k.merge = merges ? pool_i + ip_node_merge : nullptr;
  k.n2f = merges ? pool_i + ip_merge_n2f : nullptr;
  k.addmass = pool_s + ip_csup_addmass;
  k.pstiff = pool_s + ip_csup_pstiff;
  k.p2p = pool_i + ip_csup_p2p_cid;
  k.idat = pool_i + ip_csup_idat;
  k.rdat = pool_r + ip_csup_rdat;
  k.part_rdata = pool_r + ip_part_rdata;
  k.edge_sharp = pool_r + ip_edge_sharp;
  k.edge1 = pool_i + ip_edge_1;
  k.travel = k.rdat[kTravelWord - 1];
  k.slots = std::clamp(k.idat[kCandidatesWord - 1], 0, std::min(k.ns, kMaxCandidateSlots));
  return k;
}

// The device path's arrays on top of make_kernel: the slots examined are
// also bounded by the projection data the slot array holds.
void use_device_slots(Kernel& k) {
  k.gpu = true;
  const std::int64_t held = named_array_length(POOL_S, named_slot::ip_csup_gpu_gauss);
  const std::int64_t slots = k.np > 0 ? held / (kSlotValues * k.np) : 0;
  k.slots = static_cast<int>(std::clamp<std::int64_t>(k.slots, 0, slots));
  k.gauss = slots > 0 ? pool_s + ip_csup_gpu_gauss : nullptr;
  k.slide = pool_s + ip_csup_slide;
  k.mtri = pool_i + ip_csup_mtri;
  k.iclad = pool_i + ip_csup_iclad;
  k.sclad = pool_s + ip_csup_sclad;
}

// The logs of the chunks of the point loop, kept from step to step: a step
// allocates only while a model's logs grow.
std::vector<ChunkLog> chunk_logs;

// The point loop with its per-step frame, on the team when `team` holds.
// The screening of the chunks of faces runs on the team; their logs are
// played back in chunk order on one thread.
void run_contact_kernel(Kernel& k, bool team) {
  std::atomic<bool> logs_out_of_memory{false};
  const std::int64_t chunks = (k.nf + kFaceChunk - 1) / kFaceChunk;
  if (static_cast<std::int64_t>(chunk_logs.size()) < chunks) chunk_logs.resize(static_cast<std::size_t>(chunks));
  for (int c = 1; c <= k.nc; ++c) {
    real_word(k, c, kContactStepWord) = static_cast<double>(1e20f);
    for (int w : {13, 14, 15, 16, 19, 30, 31, 32}) real_word(k, c, w) = 0.0;
    int_word(k, c, 12) = 0;
    if (k.gpu) real_word(k, c, kAreaWord) = 0.0;
  }
  if (k.gpu && k.time == 0.0) {
    // The masters of the initial contacts are faces: they become the slots
    // that hold these faces in the device's lists.
    for (std::int64_t p = 0; p < k.np; ++p) {
      const std::int32_t face = k.master[p];
      if (face == 0) continue;
      k.master[p] = 0;
      for (int slot = 0; slot < k.slots && k.master[p] == 0; ++slot)
        if (k.coll[slot * k.np + p] == face) k.master[p] = slot + 1;
    }
  }
  const std::int32_t* contact_nodes = pool_i + ip_csup_node;
  const std::int64_t node_count = contact_run_state.node_count;
  const bool clear_all = k.time == 0.0 || !contact_faces_linear();
  QUENTAR_STAGE_REGION(team)
  {
    // Nodal penetration history and the nodal sums of the step: only the
    // nodes of contact faces ever hold values.
    QUENTAR_FOR_NOWAIT
    for (std::int64_t i = 0; i < node_count; ++i) {
      const std::int64_t n = contact_nodes[i];
      if (n < 1 || n > k.nn) continue;
      float* h = k.npene + 5 * (n - 1);
      h[1] = h[0];
      h[0] = 0.0f;
      if (clear_all) continue;
      k.pressure[n - 1] = 0.0f;
      k.friction[n - 1] = 0.0f;
      std::fill_n(k.addmass + (n - 1) * k.nc, k.nc, 0.0f);
    }
    if (clear_all) {
      QUENTAR_FOR_NOWAIT
      for (std::int64_t n = 0; n < k.nn; ++n) {
        k.pressure[n] = 0.0f;
        k.friction[n] = 0.0f;
        std::fill_n(k.addmass + n * k.nc, k.nc, 0.0f);
      }
    }
    QUENTAR_FOR_NOWAIT
    for (std::int64_t f = 0; f < k.nf; ++f) {
      // Kept contact scaling decays; so do kept offsets while some point of
      // the face is within reach of a candidate (a distance bound that is
      // not positive).
      if (f == 0 || k.face[f] != k.face[f - 1]) {
        float* ms = k.mscale + 2 * std::int64_t{k.face[f] - 1};
        ms[0] = static_cast<float>(ms[0] * 0.99);
      }
      std::fill_n(k.fdt + kFaceStepValues * f, kFaceStepValues, 0.0f);
      for (std::int64_t p = k.ptr[f] - 1; p < k.ptr[f + 1] - 1; ++p) k.dmin[2 * p + 1] = kFar;
      if (k.active[f] != 1) continue;
      bool near = false;
      for (std::int64_t p = k.ptr[f] - 1; p < k.ptr[f + 1] - 1 && !near; ++p) near = k.dmin[2 * p] <= 0.0f;
      if (!near) continue;
      for (std::int64_t p = k.ptr[f] - 1; p < k.ptr[f + 1] - 1; ++p)
        k.offset[p] = static_cast<float>(k.offset[p] * 0.999);
    }
    // Largest travel of the nodes of each active face, and of all: the
    // largest of each chunk, then of the chunks in order.
    QUENTAR_FOR
    for (std::int64_t chunk = 0; chunk < chunks; ++chunk) {
      double largest = 0.0;
      const std::int64_t last = std::min(k.nf, (chunk + 1) * kFaceChunk);
      for (std::int64_t f = chunk * kFaceChunk; f < last; ++f) {
        if (k.active[f] != 1) continue;
        const std::int32_t* c = k.conn + 3 * f;
        float t = k.ndisp[4 * std::int64_t{c[0] - 1} + 3];
        t = std::max(t, k.ndisp[4 * std::int64_t{c[1] - 1} + 3]);
        t = std::max(t, k.ndisp[4 * std::int64_t{c[2] - 1} + 3]);
        k.tdisp[f] = t;
        largest = std::max(largest, static_cast<double>(t));
      }
      chunk_logs[static_cast<std::size_t>(chunk)].largest_travel = largest;
    }
    QUENTAR_SINGLE
    {
      double largest = 0.0;
      for (std::int64_t c = 0; c < chunks; ++c)
        largest = std::max(largest, chunk_logs[static_cast<std::size_t>(c)].largest_travel);
      k.largest_tdisp = largest;
    }

    team_dealt_chunks(static_cast<int>(chunks), [&](int chunk) {
      Kernel own = k;
      own.direct = !team;
      own.log = &chunk_logs[static_cast<std::size_t>(chunk)];
      own.log->words.clear();
      own.log->steps.clear();
      own.log->forces.clear();
      own.log->shares.clear();
      const std::int64_t last = std::min(k.nf, (chunk + 1) * kFaceChunk);
      // A log that cannot grow must not end the program inside the team.
      try {
        for (std::int64_t f = chunk * kFaceChunk; f < last; ++f)
          if (k.active[f] == 1 && k.face_ext[k.face[f] - 1] != 0) screen_face(own, f);
      } catch (const std::bad_alloc&) {
        logs_out_of_memory.store(true, std::memory_order_relaxed);
      }
    });
    QUENTAR_SINGLE
    if (!logs_out_of_memory.load(std::memory_order_relaxed))
      for (std::int64_t c = 0; c < chunks; ++c) apply_chunk_log(k, chunk_logs[static_cast<std::size_t>(c)]);
    QUENTAR_FOR_NOWAIT
    for (std::int64_t p = 0; p < k.np; ++p) k.dmin[2 * p] = std::min(k.dmin[2 * p], k.dmin[2 * p + 1]);
  }

  if (logs_out_of_memory.load(std::memory_order_relaxed)) {
    std::fputs(" Error, out of memory\n", stdout);
    exit_program(1);
  }

  if (k.min_step > 0.0) {
    for (int c = 1; c <= k.nc; ++c) real_word(k, c, 4) = 0.0;
    for (int b = 1; b <= k.nb; ++b) {
      const float* ms = k.mscale + 2 * std::int64_t{b - 1};
      if (!(ms[0] > 0.0f)) continue;
      const int c = std::clamp(static_cast<int>(std::lround(ms[1])), 1, std::max(1, k.nc));
      integration_state.contact_mass_flag = 1;
      std::int32_t nodes[16];
      face_nodes(b, nodes);
      for (int i = 0; i < 16 && nodes[i] != 0; ++i) {
        float& a = k.addmass[(c - 1) + std::int64_t{nodes[i] - 1} * k.nc];
        a = std::max(a, static_cast<float>(k.node_mass[nodes[i] - 1] * ms[0]));
      }
    }
  }
  if (!k.gpu)
    for (int c = 1; c <= k.nc; ++c) real_word(k, c, kContactStepWord) = 1e20;
  for (std::int64_t f = 0; f < k.nf; ++f) {
    const float* fs = k.fdt + kFaceStepValues * f;
    if (fs[0] == 0.0f) continue;
    const int c = static_cast<int>(std::lround(fs[1]));
    if (c < 1 || c > k.nc) continue;
    const double e = face_mass_factor_of(k, f);
    const double t = k.analysis == kMassPerAreaAnalysis ? std::sqrt(e / fs[0]) : contact_face_step(k, f, e, fs);
    real_word(k, c, kContactStepWord) = std::min(real_word(k, c, kContactStepWord), t);
  }
  for (int c = 1; c <= k.nc; ++c) {
    real_word(k, c, 17) += real_word(k, c, 31);
    real_word(k, c, 18) += real_word(k, c, 32);
    if (k.gpu && int_word(k, c, kFullAreaWord) == 0) real_word(k, c, kAreaWord) *= 0.5;
  }
}

// The kernel with the candidates of the host search.
void contact_forces_cpu(Kernel& k, bool team) { run_contact_kernel(k, team); }

// The kernel with the candidates, distances and projections of the device
// search, which must have reached host memory.
void contact_forces_gpu(Kernel& k, bool team) {
  use_device_slots(k);
  run_contact_kernel(k, team);
}

}  // namespace

void contact_normal_work_ahead(double& elastic, double& damping) {
  elastic = 0.0;
  damping = 0.0;
  if (named_array_empty(POOL_S, named_slot::ip_csup_fnormal)) return;
  const std::int64_t points = named_array_length(POOL_S, named_slot::ip_csup_fnormal) / kPointForceValues;
  const int nc = model_counts.contact_count;
  const float* values = pool_s + ip_csup_fnormal;
  for (std::int64_t p = 0; p < points; ++p) {
    const float* fs = values + kPointForceValues * p;
    const int c = static_cast<int>(fs[3]);
    if (c < 1 || c > nc) continue;
    elastic += 0.5 * static_cast<double>(fs[0]) * fs[2];
    damping += 0.5 * static_cast<double>(fs[1]) * fs[2];
  }
}

double face_mass_factor(int f) {
  const std::int32_t* element = pool_i + ip_csup_element + 2 * std::int64_t{f - 1};
  return element_mass_factor(element[0], element[1]);
}

void update_edge_sharpness() {
  const int ne = model_counts.edge_count;
  if (ne <= 0 || named_array_empty(POOL_R, named_slot::ip_edge_sharp)) return;
  edge_angles(pool_i + ip_edge_fptr, pool_i + ip_edge_face, pool_i + ip_face_ext, pool_r + ip_face_norm,
              pool_r + ip_edge_sharp, ne);
}

void contact_forces_thread() {
  const ContactRunState& st = contact_run_state;
  if (st.face_count == 0) return;
  if (geometry_run_state.surface_rebuild_state != 0) update_edge_sharpness();
  // On the GPU path the contact faces of every point come from the device
  // search: its downloads must be in host memory first.
  const bool device = st.contact_on_gpu > 0 && run_settings.gpu_contact >= 1 && gpu_contact_exists();
  if (device) {
    gpu_contact_wait();
    // The areas of the active faces come with the device's normals.
    const float* norm = pool_s + ip_csup_norm;
    float* area = pool_s + ip_csup_area;
    for (std::int64_t j = 0; j < st.face_count; ++j)
      if (pool_i[ip_csup_active + j] == 1) area[j] = norm[4 * j + 3];
  }
  Kernel k = make_kernel();
  timer_start(kContactForceTimer);
  // Friction and wear curves are looked up on the calling thread alone:
  // the curve caches and the variable table are shared.
  bool curves = false;
  for (int c = 1; c <= k.nc && !curves; ++c)
    curves = int_word(k, c, 2) != 0 || int_word(k, c, 3) != 0 || int_word(k, c, 14) != 0;
  const ContactVariableScope variables(curves, expression_variables);
  k.variables = &variables;
  const bool team = !curves && k.np >= kContactParallelPoints && team_threads() > 1;
  if (device) {
    contact_forces_gpu(k, team);
  } else {
    contact_forces_cpu(k, team);
  }
  k.variables = nullptr;
  release_held_groups_under_contact_force();
  timer_stop(kContactForceTimer);
}
