#include "core/sph/sph_contact.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/input/keyword_codes.h"
#include "core/mesh/bucket_grid.h"
#include "core/contact/face_types.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/sph_settings.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_ledger.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/sph/sph_common.h"

namespace sph {
namespace {

constexpr double kNoContact = 1e10;
constexpr double kRangeTolerance = 0.003;
constexpr int kBucketEntriesPerFace = 80;
constexpr std::int32_t kNodeFlagsUnused = -10;

void unit3(double* v) {
  double len = 0.0;
  normalize_vector(v, len);
}

void sub3(const double* a, const double* b, double* c) {
  for (int d = 0; d < 3; ++d) c[d] = a[d] - b[d];
}

double norm3(const double* a) { return std::sqrt(dot_product(a, a)); }

// Node list of face f by type (corners, then the extra nodes).
int face_nodes(const ContactFaceModel& m, std::int32_t f, std::int32_t* nodes, int& type) {
  std::fill(nodes, nodes + 16, 0);
  type = m.face1[6 * (std::int64_t{f} - 1) + 4];
  if (type < 1 || type > 6) return 0;
  return face_value_nodes(m.face1, m.face4, m.face5, f, nodes);
}

const double* node_x(const ContactFaceModel& m, std::int32_t n) { return m.node_coord + 3 * (std::int64_t{n} - 1); }
const double* node_n(const ContactFaceModel& m, std::int32_t n) { return m.node_norm + 3 * (std::int64_t{n} - 1); }

// Velocity of node n: the weighted sum over its constraint list, its own
// when it has none.
void node_velocity(const ContactFaceModel& m, std::int32_t n, double* out) {
  if (m.icon1 == nullptr || m.icon1[n] <= m.icon1[n - 1]) {
    for (int d = 0; d < 3; ++d) out[d] = m.node_velo[3 * (std::int64_t{n} - 1) + d];
    return;
  }
  out[0] = out[1] = out[2] = 0.0;
  for (std::int32_t k = m.icon1[n - 1]; k < m.icon1[n]; ++k) {
    const std::int32_t j = m.icon2[k - 1];
    for (int d = 0; d < 3; ++d) out[d] += m.rcon2[k - 1] * m.node_velo[3 * (std::int64_t{j} - 1) + d];
  }
}

// Sum of N_i (x_i + s n_i) and its derivatives along the two face
// coordinates (derivative columns of leading dimension `lead`).
void offset_surface(const ContactFaceModel& m, const FaceProjection& p, int lead, const double* derivs,
                    double s, const double* xp, double* r, double* t1, double* t2, double* nsum) {
  for (int d = 0; d < 3; ++d) r[d] = t1[d] = t2[d] = nsum[d] = 0.0;
  for (int i = 0; i < p.count; ++i) {
    const double* x = node_x(m, p.nodes[i]);
    const double* n = node_n(m, p.nodes[i]);
    for (int d = 0; d < 3; ++d) {
      const double y = x[d] + s * n[d];
      r[d] += p.shape[i] * y;
      t1[d] += derivs[i] * y;
      t2[d] += derivs[lead + i] * y;
      nsum[d] += p.shape[i] * n[d];
    }
  }
  for (int d = 0; d < 3; ++d) r[d] -= xp[d];
}

// Newton step (d1, d2, ds) of [t1 t2 nbar] x = r; false when singular.
bool newton_step(const double* t1, const double* t2, const double* nsum, const double* r, double* step) {
  double a[9], inv[9], det = 0.0;
  double nbar[3] = {nsum[0], nsum[1], nsum[2]};
  unit3(nbar);
  for (int d = 0; d < 3; ++d) {
    a[d] = t1[d];
    a[3 + d] = t2[d];
    a[6 + d] = nbar[d];
  }
  inv_3x3_(a, inv, &det);
  if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
  for (int i = 0; i < 3; ++i) step[i] = inv[i] * r[0] + inv[3 + i] * r[1] + inv[6 + i] * r[2];
  return std::isfinite(step[0]) && std::isfinite(step[1]) && std::isfinite(step[2]);
}

// Quadrilateral faces: (xi, eta, s) by Newton from the centre; s = 1e10
// when the point leaves the face, the offset exceeds the face size, the
// iteration does not converge or the interpolated normal turns away.
void project_quad(const ContactFaceModel& m, const double* xp, double area, double size, FaceProjection& p) {
  double derivs[2 * kQuadDerivLead];
  double r[3], t1[3], t2[3], nsum[3];
  double point[3] = {0.0, 0.0, 0.0};
  double s = 0.0;
  const auto evaluate = [&] {
    face_shape_and_derivs_quad(p.shape, derivs, point, p.type);
    offset_surface(m, p, kQuadDerivLead, derivs, s, xp, r, t1, t2, nsum);
  };
  evaluate();
  bool converged = false;
  for (int step = 1; step <= 101; ++step) {
    cross_product(t1, t2, p.normal);
    unit3(p.normal);
    double delta[3];
    if (!newton_step(t1, t2, nsum, r, delta)) break;
    const double a = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1]);
    if (a > 0.5) {
      for (double& x : delta) x *= 0.5 / a;
    }
    point[0] -= delta[0];
    point[1] -= delta[1];
    p.xi[0] = point[0];
    p.xi[1] = point[1];
    if (std::max(std::fabs(point[0]), std::fabs(point[1])) - 1.0 > 0.5) break;
    s -= delta[2];
    if (std::fabs(s) > size) break;
    evaluate();
    if (step == 101) break;
    if (dot_product(r, r) <= 1e-7 * area) {
      converged = true;
      break;
    }
  }
  p.s = kNoContact;
  if (!converged) return;
  // The normal of the converged point.
  cross_product(t1, t2, p.normal);
  unit3(p.normal);
  p.cosine = dot_product(nsum, p.normal);
  if (p.cosine < 0.2) return;
  p.s = s;
}

// Triangular faces: a flat start from the plane of the corners, then Newton
// on (L1, L2, s) along the interpolated normals.
void project_triangle(const ContactFaceModel& m, const double* xp, double& area, double& size, double* heights,
                      FaceProjection& p) {
  const double* x1 = node_x(m, p.nodes[0]);
  const double* x2 = node_x(m, p.nodes[1]);
  const double* x3 = node_x(m, p.nodes[2]);
  double e23[3], e31[3], e12[3], flat[3];
  sub3(x3, x2, e23);
  sub3(x1, x3, e31);
  sub3(x2, x1, e12);
  cross_product(e23, e31, flat);
  area = 0.5 * norm3(flat);
  unit3(flat);
  heights[0] = area > 0.0 ? 2.0 * area / norm3(e23) : 0.0;
  heights[1] = area > 0.0 ? 2.0 * area / norm3(e31) : 0.0;
  heights[2] = area > 0.0 ? 2.0 * area / norm3(e12) : 0.0;
  size = std::max(heights[0], heights[1]);
  for (int d = 0; d < 3; ++d) p.normal[d] = flat[d];
  p.s = kNoContact;
  if (!(area > 0.0)) return;
  double u1[3], u2[3], rel[3];
  cross_product(flat, e23, u1);
  unit3(u1);
  cross_product(flat, e31, u2);
  unit3(u2);
  sub3(xp, x1, rel);
  double point[3];
  point[0] = 1.0 + dot_product(u1, rel) / heights[0];
  double rel2[3];
  sub3(xp, x2, rel2);
  point[1] = 1.0 + dot_product(u2, rel2) / heights[1];
  point[2] = 1.0 - point[0] - point[1];
  double s = dot_product(flat, rel);
  for (int d = 0; d < 3; ++d) p.xi[d] = point[d];
  const auto range = [&] {
    return std::max({0.0, -std::min({point[0], point[1], point[2]}), std::max({point[0], point[1], point[2]}) - 1.0});
  };
  // Far from the face: no iteration, and no contact.
  if (std::max({point[0], point[1], point[2]}) > 1.5 || std::min({point[0], point[1], point[2]}) < -0.5 ||
      std::fabs(s) > size)
    return;
  double derivs[2 * kTriDerivLead];
  double r[3], t1[3], t2[3], nsum[3];
  const auto evaluate = [&] {
    face_shape_and_derivs_tri(p.shape, derivs, point, p.type);
    offset_surface(m, p, kTriDerivLead, derivs, s, xp, r, t1, t2, nsum);
  };
  evaluate();
  for (int step = 1; step <= 1000; ++step) {
    if (dot_product(r, r) <= 1e-7 * area) break;
    double delta[3];
    if (!newton_step(t1, t2, nsum, r, delta)) return;
    const double a = std::sqrt(delta[0] * delta[0] + delta[1] * delta[1]);
    double scale = a > 0.5 ? 0.5 / a : 1.0;
    if (step > 100) scale *= 0.5;
    if (step > 200) scale *= 0.2;
    if (step > 300) scale *= 0.1;
    point[0] -= scale * delta[0];
    point[1] -= scale * delta[1];
    point[2] = 1.0 - point[0] - point[1];
    s -= scale * delta[2];
    for (int d = 0; d < 3; ++d) p.xi[d] = point[d];
    if (range() > kRangeTolerance || std::fabs(s) > size) return;
    // The triangle through the offset corners must not turn over.
    double c[3][3];
    for (int k = 0; k < 3; ++k)
      for (int d = 0; d < 3; ++d) c[k][d] = node_x(m, p.nodes[k])[d] + s * node_n(m, p.nodes[k])[d];
    double a23[3], a31[3], on[3];
    sub3(c[2], c[1], a23);
    sub3(c[0], c[2], a31);
    cross_product(a23, a31, on);
    if (dot_product(on, flat) < 0.0) return;
    evaluate();
  }
  p.cosine = dot_product(nsum, flat);
  p.s = s;
}

// Turns the unit vector v into the plane z = 0 (unit length) and returns
// the length of its part in the plane; 0 (v unchanged) when v is (nearly)
// normal to the plane.
double keep_in_plane(double* v) {
  const double length = std::hypot(v[0], v[1]);
  if (!(length > 1e-6)) return 0.0;
  v[0] /= length;
  v[1] /= length;
  v[2] = 0.0;
  return length;
}

// The arrays of one contact call, read once from the pools.
struct ContactCall {
  ContactFaceModel model;
  std::int32_t* cont_node;
  std::int32_t* cont_face;
  std::int32_t* ptr_buk;
  std::int32_t* buk;
  std::int32_t* buk_indx;
  std::int32_t* cflg;
  std::int32_t* cflg2;
  float* tsearch;
  float* xi_store;
  float* eta;
  float* sums;
  double* cont_force;
  const float* coord;
  float* velo;
  float* force;
  float* scyc_force;
  float* fdisp;
  double* node_force;
  double* node_pforce;
  const double* node_mass;
  const std::int32_t* node_type2;
  const std::int32_t* face_ext;
  const double* face_norm;
  const double* face_size;
  const double* face_vmax;
  const std::int32_t* node_ext;
  const std::int32_t* node_free;
  const std::int32_t* fail;
  const std::int32_t* id;
  const float* rdata;
  const std::int32_t* idata;
  std::int32_t cn, cf;
  double deepest = 0.0;
  std::int32_t deepest_key = 0;
  // Damping and friction work of this call, summed in double precision so
  // that the late increments of a long run are not lost.
  double damping_work = 0.0;
  double friction_work = 0.0;
  // Sub-cycled form: the interval and whether this step hands its reaction
  // to the nodes.
  bool subcycled = false;
  int interval = 1;
  bool hand_over = true;
  // The particles of the two-dimensional module lie in the plane z = 0 and
  // move in it only: their contacts push in the plane.
  bool plane = false;
};

ContactCall open_call(bool subcycled) {
  ContactCall c{};
  ContactFaceModel& m = c.model;
  m.face1 = pool_i + ip_face_1;
  m.face4 = pool_i + ip_face_4;
  m.face5 = pool_i + ip_face_5;
  m.node_coord = pool_r + ip_node_coord;
  m.node_velo = pool_r + ip_node_velo;
  m.node_norm = pool_r + ip_node_norm;
  const bool constraints = named_array_length(POOL_I, named_slot::ip_icon1) > model_counts.node_count;
  m.icon1 = constraints ? pool_i + ip_icon1 : nullptr;
  m.icon2 = constraints ? pool_i + ip_icon2 : nullptr;
  m.rcon2 = constraints ? pool_r + ip_rcon2 : nullptr;
  c.cont_node = pool_i + ip_sph_cont_node;
  c.cont_face = pool_i + ip_sph_cont_face;
  c.ptr_buk = pool_i + ip_sph_cont_ptr_buk;
  c.buk = pool_i + ip_sph_cont_buk;
  c.buk_indx = pool_i + ip_sph_cont_buk_indx;
  c.cflg = pool_i + ip_sph_cont_cflg;
  c.cflg2 = pool_i + ip_sph_cont_cflg2;
  c.tsearch = pool_s + ip_sph_cont_tsearch;
  c.xi_store = pool_s + ip_sph_cont_xi;
  c.eta = pool_s + ip_sph_cont_eta;
  c.sums = pool_s + ip_sph_cont_data;
  c.cont_force = pool_r + ip_sph_cont_force;
  c.coord = pool_s + ip_sph_coord;
  c.velo = pool_s + ip_sph_velo;
  c.force = pool_s + ip_sph_force;
  c.scyc_force = pool_s + ip_sph_scyc_force;
  // The friction springs of the particles follow the discrete particles'
  // entries of the shared array: its last 3 entries per particle slot.
  const std::int64_t slots = named_array_length(POOL_S, named_slot::ip_sph_cont_tsearch);
  const std::int64_t springs = named_array_length(POOL_S, named_slot::ip_pdomain_fdisp);
  c.fdisp = pool_s + ip_pdomain_fdisp + std::max<std::int64_t>(springs - 3 * slots, 0);
  c.node_force = pool_r + ip_node_force;
  c.node_pforce = pool_r + ip_node_pforce;
  c.node_mass = pool_r + ip_node_mass;
  c.node_type2 = pool_i + ip_node_type2;
  c.face_ext = pool_i + ip_face_ext;
  c.face_norm = pool_r + ip_face_norm;
  c.face_size = pool_r + ip_face_size;
  c.face_vmax = pool_r + ip_face_vmax;
  c.node_ext = pool_i + ip_node_ext;
  c.node_free = pool_i + ip_node_free;
  c.fail = pool_i + ip_sph_fail;
  c.id = pool_i + ip_sph_id;
  c.rdata = pool_s + ip_sph_rdata;
  c.idata = pool_i + ip_sph_idata;
  c.cn = c.idata[1];
  c.cf = c.idata[2];
  c.subcycled = subcycled;
  c.plane = sph_settings.two_d_mode == 1;
  return c;
}

// Whether contact node n spans the search box: not free, and flagged
// external unless the flags are unused.
bool box_node(const ContactCall& c, std::int32_t n) {
  if (c.node_free[n - 1] == 1) return false;
  return c.node_ext[0] == kNodeFlagsUnused || c.node_ext[n - 1] == 1;
}

// The tied point of key k on face f from its stored face coordinates, in
// the node order its projection used (reversed for a face of reversed
// orientation); false when the face has no nodes, or, in the plane, when
// the face is parallel to the plane.
bool tied_point(const ContactCall& c, std::int64_t k, std::int32_t f, const double* v, FaceProjection& p) {
  p = FaceProjection{};
  int type = 0;
  p.count = face_nodes(c.model, f, p.nodes, type);
  p.type = type;
  if (p.count == 0) return false;
  if (c.face_ext[f - 1] == -1) reverse_face_nodes(p.nodes, type);
  p.xi[0] = static_cast<double>(c.xi_store[2 * k]);
  p.xi[1] = static_cast<double>(c.xi_store[2 * k + 1]);
  p.xi[2] = type % 2 == 1 ? 1.0 - p.xi[0] - p.xi[1] : 0.0;
  double w[16] = {};
  if (type % 2 == 1) face_shape_values_tri_nonneg(w, p.xi, type);
  else face_shape_values_quad_nonneg(w, p.xi, type);
  const double sign = c.face_ext[f - 1] == -1 ? -1.0 : 1.0;
  double vface[3] = {0.0, 0.0, 0.0};
  for (int j = 0; j < p.count; ++j) {
    double vj[3];
    node_velocity(c.model, p.nodes[j], vj);
    for (int d = 0; d < 3; ++d) vface[d] += w[j] * vj[d];
  }
  for (int d = 0; d < 3; ++d) {
    p.normal[d] = sign * c.face_norm[3 * (std::int64_t{f} - 1) + d];
    p.vrel[d] = v[d] - vface[d];
  }
  if (c.plane && !(keep_in_plane(p.normal) > 0.0)) return false;
  if (c.plane) p.vrel[2] = 0.0;
  p.vn = dot_product(p.vrel, p.normal);
  face_node_weights(type, p.weights);
  return true;
}

// Force of one contact of particle i (key k) with the face of `p`.
void contact_force(ContactCall& c, std::int64_t i, std::int64_t k, const double* xp, const FaceProjection& p) {
  const RunClock& clock = run_clock;
  const double mp = static_cast<double>(c.velo[4 * i + 3]);
  double mf = 0.0;
  for (int j = 0; j < p.count; ++j) {
    const std::int32_t n = p.nodes[j];
    const double mass = node_kind_mass_factor(c.node_type2[n - 1]) * c.node_mass[n - 1];
    mf = j == 0 ? mass : std::min(mf, mass);
  }
  const double meff = mp + mf > 0.0 ? mp * mf / (mp + mf) : 0.0;
  const double floor = static_cast<double>(c.rdata[44]);
  double stiffness, dtc;
  if (c.subcycled) {
    const double dts = static_cast<double>(static_cast<float>(std::min(floor, c.interval * clock.dt)));
    dtc = std::max(clock.dt, dts);
    const double cap = c.rdata[45] != 0.0f ? static_cast<double>(c.rdata[45]) : 1e20;
    stiffness = std::min(0.1 * meff / (dtc * dtc), cap);
  } else {
    float dtf = static_cast<float>(clock.time == 0.0 ? clock.dt : clock.dt_prev);
    dtf = std::max(dtf, c.rdata[44]);
    dtc = static_cast<double>(dtf);
    stiffness = std::min(static_cast<double>(0.1f) * meff / static_cast<double>(dtf * dtf), 1e20);
  }
  // Near the corners the spring pushes along the averaged nodal normal.
  double ne[3] = {p.normal[0], p.normal[1], p.normal[2]};
  if (std::max({std::fabs(p.xi[0]), std::fabs(p.xi[1]), std::fabs(p.xi[2])}) > 0.95) {
    ne[0] = ne[1] = ne[2] = 0.0;
    for (int j = 0; j < p.count; ++j) {
      const double* n = c.model.node_norm + 3 * (std::int64_t{p.nodes[j]} - 1);
      for (int d = 0; d < 3; ++d) ne[d] += p.weights[j] * n[d];
    }
    unit3(ne);
  }
  if (c.plane && !(keep_in_plane(ne) > 0.0)) std::copy(p.normal, p.normal + 3, ne);
  double f[3];
  double elastic = 0.5 * stiffness * p.g * p.g;
  if (c.idata[3] == 1) {
    // Tied: the spring pulls the particle to its point on the face.
    double w[16] = {};
    if (p.type % 2 == 1) face_shape_values_tri_nonneg(w, p.xi, p.type);
    else face_shape_values_quad_nonneg(w, p.xi, p.type);
    for (int d = 0; d < 3; ++d) {
      double at = 0.0;
      for (int j = 0; j < p.count; ++j) at += w[j] * c.model.node_coord[3 * (std::int64_t{p.nodes[j]} - 1) + d];
      f[d] = stiffness * (xp[d] - at);
    }
    if (c.plane) f[2] = 0.0;
    elastic = 0.5 * dot_product(f, f) / stiffness;
    c.xi_store[2 * k] = static_cast<float>(p.xi[0]);
    c.xi_store[2 * k + 1] = static_cast<float>(p.xi[1]);
  } else {
    for (int d = 0; d < 3; ++d) f[d] = stiffness * p.g * ne[d];
  }
  float* sums = c.sums;
  const double mu = sph_settings.contact_friction;
  if (!c.subcycled && mu > 0.0) {
    float* spring = c.fdisp + 3 * k;
    double u[3];
    for (int d = 0; d < 3; ++d) u[d] = static_cast<double>(spring[d]) + clock.dt * p.vrel[d];
    const double un = dot_product(u, p.normal);
    for (int d = 0; d < 3; ++d) u[d] = static_cast<double>(static_cast<float>(u[d] - un * p.normal[d]));
    const double limit = mu * std::fabs(p.g);
    const double length = norm3(u);
    if (length > limit) {
      const double scale = limit / length;
      c.friction_work += stiffness * mu * std::fabs(p.g) * length * (1.0 - scale);
      for (double& x : u) x *= scale;
    }
    for (int d = 0; d < 3; ++d) {
      spring[d] = static_cast<float>(u[d]);
      f[d] += stiffness * u[d];
    }
    // The tangential spring's stored energy.
    elastic += 0.5 * stiffness * dot_product(u, u);
  }
  const double damping = 0.1 * meff / dtc;
  double fd[3], total[3];
  double* old = c.cont_force + 3 * k;
  const double old_n = dot_product(old, p.normal);
  for (int d = 0; d < 3; ++d) {
    fd[d] = damping * p.vn * p.normal[d];
    old[d] = fd[d];
    total[d] = f[d] + fd[d];
  }
  float* fp = c.force + 4 * i;
  for (int d = 0; d < 3; ++d) fp[d] = static_cast<float>(static_cast<double>(fp[d]) - total[d]);
  for (int d = 0; d < 3; ++d) sums[d] += static_cast<float>(total[d]);
  sums[3] += static_cast<float>(elastic);
  c.damping_work += 0.5 * p.vn * (dot_product(fd, p.normal) + old_n) * clock.dt;
  if (-p.g > c.deepest) {
    c.deepest = -p.g;
    c.deepest_key = c.id[i] > 0 ? c.id[i] : static_cast<std::int32_t>(i + 1);
  }
  if (c.hand_over) {
    for (int j = 0; j < p.count; ++j) {
      const std::int64_t at = 3 * (std::int64_t{p.nodes[j]} - 1);
      for (int d = 0; d < 3; ++d) {
        const double share = p.weights[j] * total[d];
        c.node_force[at + d] += share;
        c.node_pforce[at + d] += share * clock.dt;
        if (c.subcycled) c.scyc_force[at + d] += static_cast<float>(share);
      }
    }
  }
  c.tsearch[k] = 0.0f;
}

// Bins the contact faces into the grid over the widened box, with fewer
// cells until at most 80 entries per face fit.
void build_grid(ContactCall& c, BucketGrid& grid) {
  const std::int32_t cf = c.cf;
  double ratio = 1.0;
  std::int32_t n = std::max(cf, 1);
  for (int attempt = 0; attempt < 64; ++attempt) {
    n = std::max<std::int32_t>(1, static_cast<std::int32_t>(static_cast<double>(static_cast<float>(n)) * ratio));
    bucket_grid_dims(n, grid.box, grid.cell_size, grid.counts);
    std::int32_t retry = 0;
    double shrink = 1.0;
    bin_boxes_in_grid(c.model.face1, c.model.face4, c.model.face5, c.face_ext, c.model.node_coord,
                      c.model.node_velo, c.cont_face, cf, c.ptr_buk, c.buk, c.buk_indx, grid.counts, grid.box,
                      grid.cell_size, 1, 20.0 * run_clock.dt, retry, shrink, kBucketEntriesPerFace, 0.9);
    if (retry == 0) return;
    ratio = static_cast<double>(static_cast<float>(shrink));
  }
  // A grid of one cell always fits: every face lists once.
  grid.counts[0] = grid.counts[1] = grid.counts[2] = 1;
  for (int d = 0; d < 3; ++d) grid.cell_size[d] = grid.box[3 + d] - grid.box[d];
  std::int32_t retry = 0;
  double shrink = 1.0;
  bin_boxes_in_grid(c.model.face1, c.model.face4, c.model.face5, c.face_ext, c.model.node_coord, c.model.node_velo,
                    c.cont_face, cf, c.ptr_buk, c.buk, c.buk_indx, grid.counts, grid.box, grid.cell_size, 1,
                    20.0 * run_clock.dt, retry, shrink, kBucketEntriesPerFace, 0.9);
}

// Window cell index of coordinate x along axis d: floor + 1, clamped.
std::int32_t window_cell(const BucketGrid& g, int d, double x) {
  const double q = std::floor((x - g.box[d]) / g.cell_size[d]) + 1.0;
  if (!(q >= 1.0)) return 1;
  return q > g.counts[d] ? g.counts[d] : static_cast<std::int32_t>(q);
}

// The particle loop of one call.
void search_and_push(ContactCall& c) {
  const RunClock& clock = run_clock;
  const std::int64_t n = sph_settings.particle_count;
  const double h1 = static_cast<double>(0.01f * c.coord[3]);
  const double dt = clock.dt;
  // Largest speeds of the particles and of the contact nodes.
  double vp = 0.0, vn = 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (c.fail[i] != 0) continue;
    const float* v = c.velo + 4 * i;
    vp = std::max(vp, static_cast<double>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])));
  }
  BucketGrid grid;
  node_bounding_box(c.model.node_coord, c.cont_node, c.node_ext, c.node_free, c.cn, grid.box);
  for (std::int32_t j = 0; j < c.cn; ++j) {
    const std::int32_t node = c.cont_node[j];
    if (!box_node(c, node)) continue;
    const double* v = c.model.node_velo + 3 * (std::int64_t{node} - 1);
    vn = std::max(vn, norm3(v));
  }
  const double d0 = h1 + 1.5 * dt * (vp + vn);
  // Nothing of the structure takes part (every node free): no grid.
  if (!(grid.box[0] <= grid.box[3])) return;
  // Largest node speed of the faces in contact: the cell window of a
  // particle must reach every face whose capture distance can take it.
  double vface = vn;
  for (std::int32_t j = 0; j < c.cf; ++j) {
    const std::int32_t f = c.cont_face[j];
    if (c.face_ext[f - 1] != 0) vface = std::max(vface, c.face_vmax[f - 1]);
  }
  const double margin =
      std::max({d0, 0.01 * (grid.box[3] - grid.box[0]), 0.01 * (grid.box[4] - grid.box[1]),
                0.01 * (grid.box[5] - grid.box[2])});
  // The particles of the plane module stand in z = 0: the grid is one thin
  // layer of cells about the plane, so faces that do not reach it are never
  // binned and the cells spread over x and y.
  if (c.plane && grid.box[2] <= 0.0 && grid.box[5] >= 0.0) grid.box[2] = grid.box[5] = 0.0;
  for (int j = 0; j < 3; ++j) {
    grid.box[j] -= margin;
    grid.box[3 + j] += margin;
  }
  build_grid(c, grid);

  const std::int32_t* face_ext = c.face_ext;
  const std::int32_t* ghost = pool_i + ip_sph_ghost;
  const bool friction = !c.subcycled && sph_settings.contact_friction > 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    // Mirrored particles stand for their originals, which take the contact.
    if (c.fail[i] != 0 || ghost[i] > 0) continue;
    // The contact key is the particle number: identifiers need not be dense
    // once the particles inside solids are removed, and each particle must
    // own its search state, depth, damper force and friction spring.
    const std::int64_t k = i;
    const float* xf = c.coord + 4 * i;
    const float* vf = c.velo + 4 * i;
    const double xp[3] = {xf[0], xf[1], xf[2]};
    const double v[3] = {vf[0], vf[1], vf[2]};
    const double speed = norm3(v);
    const double margin_step = 1.5 * dt * (speed + vn);
    ProjectionSearch search;
    FaceProjection hit;
    // Out of contact: no depth, no damper force and a slack friction
    // spring, so a later contact starts without a stale tangential force.
    const auto release = [&] {
      c.eta[k] = 0.0f;
      c.cont_force[3 * k] = c.cont_force[3 * k + 1] = c.cont_force[3 * k + 2] = 0.0;
      if (friction) c.fdisp[3 * k] = c.fdisp[3 * k + 1] = c.fdisp[3 * k + 2] = 0.0f;
    };
    const auto no_contact = [&](double reserve) {
      c.tsearch[k] = static_cast<float>(reserve - margin_step);
      release();
    };
    // Within the search budget: no face can have come near.
    if ((vp + vn) * dt < static_cast<double>(c.tsearch[k])) {
      c.tsearch[k] = static_cast<float>(static_cast<double>(c.tsearch[k]) - margin_step);
      release();
      continue;
    }
    // The face of the last contact first.
    std::int32_t previous = 0;
    const std::int32_t last = c.cflg2[k];
    if (last != 0 && face_ext[last - 1] != 0) {
      const double d = h1 + 1.5 * dt * (c.face_vmax[last - 1] + speed);
      const bool made = project_particle_on_face(c.model, xp, v, last, face_ext[last - 1] == -1 ? 1 : 0, d,
                                                 c.eta[k], 1.0, search, c.cflg2[k], c.eta[k], hit, c.plane);
      if (made || c.idata[3] == 1) {
        // Tied: in contact with the face at the stored point whatever the
        // projection says.
        if (!made && !tied_point(c, k, last, v, hit)) {
          no_contact(0.0);
          continue;
        }
        contact_force(c, i, k, xp, hit);
        continue;
      }
      c.cflg2[k] = 0;
      previous = last;
    }
    // Outside the widened box: the distance to it is the budget.
    double out = 0.0;
    for (int j = 0; j < 3; ++j) out = std::max({out, grid.box[j] - xp[j], xp[j] - grid.box[3 + j]});
    if (out > 0.0) {
      no_contact(std::min(search.nearest, out));
      continue;
    }
    // The cell window covers the largest capture distance of any face.
    double d = h1 + 1.5 * dt * (vface + speed);
    if (previous != 0) d += 0.006 * c.face_size[previous - 1] + static_cast<double>(c.eta[k]);
    std::int32_t lo[3], hi[3];
    double block = 1e20;
    for (int j = 0; j < 3; ++j) {
      const double a = std::floor((xp[j] - d - grid.box[j]) / grid.cell_size[j]);
      const double b = std::floor((xp[j] + d - grid.box[j]) / grid.cell_size[j]) + 1.0;
      // The plane particles never move along z: the thin layer does not
      // bound their budget.
      if (!c.plane || j < 2) {
        block = std::min({block, xp[j] - (grid.box[j] + a * grid.cell_size[j]),
                          grid.box[j] + b * grid.cell_size[j] - xp[j]});
      }
      lo[j] = window_cell(grid, j, xp[j] - d);
      hi[j] = window_cell(grid, j, xp[j] + d);
    }
    search.accepted = 0;
    bool made = false;
    const std::int32_t key = static_cast<std::int32_t>(k + 1);
    for (std::int32_t ix = lo[0]; ix <= hi[0] && !made; ++ix)
      for (std::int32_t iy = lo[1]; iy <= hi[1] && !made; ++iy)
        for (std::int32_t iz = lo[2]; iz <= hi[2] && !made; ++iz) {
          const std::int64_t cell = grid.cell_number(ix, iy, iz);
          for (std::int32_t at = c.ptr_buk[cell - 1]; at < c.ptr_buk[cell] && !made; ++at) {
            const std::int32_t j = c.buk[at - 1];
            const std::int32_t f = c.cont_face[j - 1];
            if (c.cflg[j - 1] == key || face_ext[f - 1] == 0) continue;
            c.cflg[j - 1] = key;
            double weight = 0.0;
            double d = h1 + 1.5 * dt * (c.face_vmax[f - 1] + speed);
            if (previous != 0) {
              const double cosine = dot_product(c.face_norm + 3 * (std::int64_t{previous} - 1),
                                                c.face_norm + 3 * (std::int64_t{f} - 1));
              if (cosine > -0.9) {
                const double theta = std::acos(std::clamp(cosine, -0.8, 0.8));
                double extra = 0.006 * c.face_size[previous - 1];
                if (theta < 1.5708) extra *= std::fabs(std::sin(theta));
                d += extra;
                weight = 1.0;
              } else {
                d = 1.1 * dt * (c.face_vmax[f - 1] + speed);
              }
            }
            made = project_particle_on_face(c.model, xp, v, f, face_ext[f - 1] == -1 ? 1 : 0, d, c.eta[k], weight,
                                            search, c.cflg2[k], c.eta[k], hit, c.plane);
          }
        }
    if (made) {
      contact_force(c, i, k, xp, hit);
      continue;
    }
    no_contact(std::min(search.nearest, block));
  }
}

// Adds the call's sums to the energy totals and writes the history row.
void finish_call(ContactCall& c) {
  const float* sums = c.sums;
  SphSettings& s = sph_settings;
  s.contact_damping_total += c.damping_work;
  const bool friction = !c.subcycled && s.contact_friction > 0.0;
  if (friction) s.contact_friction_total += c.friction_work;
  // The single words keep the run totals for readers of the sums record.
  c.sums[4] = static_cast<float>(s.contact_damping_total);
  c.sums[5] = static_cast<float>(s.contact_friction_total);
  EnergyTotals& et = energy_totals;
  et.contact_elastic_energy += static_cast<double>(sums[3]);
  et.contact_damping_energy += s.contact_damping_total;
  if (friction) et.contact_friction_energy += s.contact_friction_total;
  if (!history_output_step_due() || !unit_is_open(kSphContactOutUnit)) return;
  std::string line;
  put_e(line, run_clock.time, 13, 5);
  put_i(line, 1, 10);
  for (int w = 0; w < 4; ++w) put_e(line, static_cast<double>(sums[w]), 13, 5);
  put_e(line, friction ? s.contact_friction_total : 0.0, 13, 5);
  put_e(line, c.deepest, 13, 5);
  put_i(line, c.deepest_key, 10);
  if (!write_line(kSphContactOutUnit, line)) {
    result_file_io_error(kSphContactOutUnit, unit_path(kSphContactOutUnit), "the history row cannot be written");
  }
}

void run_contact(bool subcycled, int interval) {
  ContactCall c = open_call(subcycled);
  c.interval = interval;
  float* sums = c.sums;
  for (int w = 0; w < 4; ++w) sums[w] = 0.0f;
  const std::int64_t n = sph_settings.particle_count;
  const std::int64_t nodes3 = 3 * std::int64_t{std::max(model_counts.node_count, 0)};
  if (subcycled) {
    for (std::int64_t i = 0; i < n; ++i) c.force[4 * i] = c.force[4 * i + 1] = c.force[4 * i + 2] = 0.0f;
    c.hand_over = run_clock.step % interval == 0;
    if (c.hand_over) std::fill(c.scyc_force, c.scyc_force + nodes3, 0.0f);
  }
  if (c.cf > 0 && n > 0) {
    std::fill(c.cflg, c.cflg + c.cf, 0);
    search_and_push(c);
  }
  if (subcycled && !c.hand_over) {
    // Between hand-overs every node takes its held reaction.
    for (std::int64_t a = 0; a < nodes3; ++a) {
      const double held = static_cast<double>(c.scyc_force[a]);
      c.node_force[a] += held;
      c.node_pforce[a] += held * run_clock.dt;
    }
  }
  finish_call(c);
}

}  // namespace

bool project_particle_on_face(const ContactFaceModel& m, const double* xp, const double* vp, std::int32_t f,
                              int reverse, double d, float depth, double weight, ProjectionSearch& search,
                              std::int32_t& face_out, float& depth_out, FaceProjection& out, bool plane) {
  FaceProjection& p = out;
  p = FaceProjection{};
  int type = 0;
  p.count = face_nodes(m, f, p.nodes, type);
  p.type = type;
  if (p.count == 0) return false;
  if (reverse == 1) reverse_face_nodes(p.nodes, type);
  const double tolerance = static_cast<double>(depth) * weight + d;
  double area = 0.0, size = 0.0, heights[3] = {};
  double lxi = 0.0, leta = 0.0;
  const bool triangle = type % 2 == 1;
  if (triangle) {
    project_triangle(m, xp, area, size, heights, p);
  } else {
    const double* x1 = node_x(m, p.nodes[0]);
    const double* x2 = node_x(m, p.nodes[1]);
    const double* x3 = node_x(m, p.nodes[2]);
    const double* x4 = node_x(m, p.nodes[3]);
    double d13[3], d24[3], cr[3], a[3], b[3];
    sub3(x3, x1, d13);
    sub3(x4, x2, d24);
    cross_product(d13, d24, cr);
    area = 0.5 * norm3(cr);
    for (int k = 0; k < 3; ++k) {
      a[k] = x2[k] + x3[k] - x1[k] - x4[k];
      b[k] = x3[k] + x4[k] - x1[k] - x2[k];
    }
    lxi = 0.5 * norm3(a);
    leta = 0.5 * norm3(b);
    size = std::max(lxi, leta);
    project_quad(m, xp, area, size, p);
  }
  double range, outside = 0.0;
  if (triangle) {
    range = std::max({0.0, -std::min({p.xi[0], p.xi[1], p.xi[2]}), std::max({p.xi[0], p.xi[1], p.xi[2]}) - 1.0});
    for (int c = 0; c < 3; ++c) outside = std::max({outside, -p.xi[c] * heights[c], (p.xi[c] - 1.0) * heights[c]});
  } else {
    range = std::max({1.0, std::fabs(p.xi[0]), std::fabs(p.xi[1])}) - 1.0;
    outside = std::max(0.5 * lxi * std::max(0.0, std::fabs(p.xi[0]) - 1.0),
                       0.5 * leta * std::max(0.0, std::fabs(p.xi[1]) - 1.0));
  }
  p.out_of_range = range;
  p.outside = outside;
  // In the plane the particle moves only in z = 0: it meets the face along
  // the normal's part in the plane, so its distance there is the normal
  // distance over that part's length. A face parallel to the plane can
  // never be met: it leaves no trace in the search.
  double across = 1.0;
  if (plane) {
    across = keep_in_plane(p.normal);
    if (!(across > 0.0)) return false;
  }
  const double sj = p.s * p.cosine / across;
  const bool band = std::fabs(sj) < tolerance;
  if (range < kRangeTolerance && band) search.accepted = 1;
  p.g = static_cast<double>(static_cast<float>(p.s * std::fabs(p.cosine) / across));
  search.nearest = std::min(search.nearest, std::min(size, std::sqrt(p.g * p.g + outside * outside)));
  if (search.accepted != 1 || !band || p.g > 0.0 || search.contact != 0) return false;
  double vface[3] = {0.0, 0.0, 0.0};
  for (int i = 0; i < p.count; ++i) {
    double vi[3];
    node_velocity(m, p.nodes[i], vi);
    for (int k = 0; k < 3; ++k) vface[k] += p.shape[i] * vi[k];
  }
  for (int k = 0; k < 3; ++k) p.vrel[k] = vp[k] - vface[k];
  if (plane) p.vrel[2] = 0.0;
  p.vn = dot_product(p.vrel, p.normal);
  search.contact = 1;
  face_out = f;
  depth_out = static_cast<float>(std::fabs(p.g));
  face_node_weights(type, p.weights);
  return true;
}

void check_sph_contact_settings() {
  const SphCommand command = sph_command();
  const double friction = command.r[0], floor = command.r[3];
  if (!std::isfinite(friction) || friction < 0.0) {
    sph_input_error(kCodeSph, 1, "*SPH: the contact friction coefficient must not be negative");
  }
  if (!std::isfinite(floor) || floor < 0.0) {
    sph_input_error(kCodeSph, 1, "*SPH: the contact time-step floor must not be negative");
  }
}

void sph_contact_step() { run_contact(false, 1); }

void sph_contact_step_subcycled(int interval) { run_contact(true, std::max(interval, 1)); }

}  // namespace sph
