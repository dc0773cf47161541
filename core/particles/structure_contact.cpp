// The contact of soil and SPH-coupled particles with the boundary faces of
// the structure, and the face helpers every particle-structure contact
// shares.
//
// A particle searches only when its budget (the distance it may still close
// on the structure) is spent: first the face it rested on at the previous
// step, then the faces of the face bucket grid in the cells it can sweep.
// The first face it touches gets a penalty contact with a Coulomb-capped
// tangential spring and, for soil, a normal damper. The search writes the
// particle's own entries and one contact record per particle; face
// impulses, nodal damping forces, part tallies and energies are folded from
// the records in particle order, so the result does not depend on the team.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/contact/face_types.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/threads/team_threads.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"
#include "core/output/energy_ledger.h"
#include "core/particles/blast_export.h"
#include "core/particles/face_bucket_grid.h"
#include "core/particles/particle_domain.h"
#include "core/particles/particle_step.h"
#include "core/particles/structure_contact.h"
#include "core/stages/time_step.h"
#include "core/records/run_settings.h"

#if defined(_OPENMP)
#include <omp.h>
#endif

using namespace particle_face;

namespace {

constexpr double kPi = 3.141592653589793;

inline double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

int contact_face_nodes(std::int32_t f, std::int32_t* nodes) {
  face_nodes(f, nodes);
  const int type = face_type(f);
  if (pool_i[ip_face_ext + f - 1] == -1) reverse_face_nodes(nodes, type);
  return type;
}

void coupled_node_velocity(std::int32_t n, double* v) {
  const double* velo = pool_r + ip_node_velo;
  if (named_array_empty(POOL_I, named_slot::ip_icon1)) {
    for (int d = 0; d < 3; ++d) v[d] = velo[3 * std::int64_t{n - 1} + d];
    return;
  }
  v[0] = v[1] = v[2] = 0.0;
  const std::int32_t first = pool_i[ip_icon1 + n - 1], end = pool_i[ip_icon1 + n];
  for (std::int32_t k = first; k < end; ++k) {
    const std::int32_t m = pool_i[ip_icon2 + k - 1];
    const double w = pool_r[ip_rcon2 + k - 1];
    for (int d = 0; d < 3; ++d) v[d] += w * velo[3 * std::int64_t{m - 1} + d];
  }
}

double normal_biased_weights(double* weights, const std::int32_t* face_nodes, int node_count,
                             const double* face_normal, const double* node_norm) {
  double c[16], lowest = 1.0;
  for (int k = 0; k < node_count; ++k) {
    c[k] = face_nodes[k] > 0 ? dot3(node_norm + 3 * std::int64_t{face_nodes[k] - 1}, face_normal) : 0.0;
    lowest = std::min(lowest, c[k]);
  }
  const double bias = std::max(1000.0, -lowest);
  double sum = 0.0;
  for (int k = 0; k < node_count; ++k) sum += weights[k] * (c[k] + bias);
  if (!(sum > 0.0)) return bias;
  for (int k = 0; k < node_count; ++k) weights[k] = weights[k] * (c[k] + bias) / sum;
  return bias;
}

void particle_face_test(std::int32_t f, const double* x, const double* v, double t1, double t2, float& eta,
                        int& established, double& best, std::int32_t& cflg2, ParticleFaceTest& out) {
  std::int32_t nodes[16];
  const int type = contact_face_nodes(f, nodes);
  out.face_type = type;
  out.in_reach = 0;
  out.proj = FaceProjection{};
  out.outside = FaceOutside{};
  if (face_type_node_count(type) == 0) return;
  const double tol = t1 + t2 + eta;
  FaceProjection& p = out.proj;
  if (type % 2 == 1)
    project_tri_face(pool_r + ip_node_coord, pool_r + ip_node_norm, x, nodes, type, tol, 0, p);
  else
    project_quad_face(pool_r + ip_node_coord, x, nodes, type, 0, p);
  out.outside = face_outside(type, p);
  out.in_reach = face_projection_candidate(type, p, out.outside, tol, tol) ? 1 : 0;
  const double h = static_cast<float>(std::abs(p.cosine) * p.dist);
  const double K = out.outside.distance;
  best = std::min(best, std::min(p.size, std::sqrt(h * h + K * K)));
  if (out.in_reach == 0 || !(h <= 0.0) || established != 0) return;
  const int count = face_type_node_count(type);
  double w[3] = {v[0], v[1], v[2]};
  for (int k = 0; k < count; ++k) {
    double vk[3];
    coupled_node_velocity(nodes[k], vk);
    for (int d = 0; d < 3; ++d) w[d] -= p.shape[k] * vk[d];
  }
  for (int d = 0; d < 3; ++d) out.rel_velocity[d] = w[d];
  out.rel_vn = dot3(w, p.normal);
  out.part = face_owner_part(f);
  for (int k = 0; k < 16; ++k) out.nodes[k] = nodes[k];
  out.contact_face = f;
  cflg2 = f;
  established = 1;
  for (int d = 0; d < 3; ++d) out.normal[d] = out.force_normal[d] = p.normal[d];
  out.penetration = h;
  out.contact_type = type;
  if (K > 0.0) {
    // Beyond the face's edge the push follows the surface's node normals.
    double e[3] = {0.0, 0.0, 0.0};
    const double* nn = pool_r + ip_node_norm;
    for (int k = 0; k < count; ++k)
      for (int d = 0; d < 3; ++d) e[d] += p.shape[k] * nn[3 * std::int64_t{nodes[k] - 1} + d];
    const double l = std::sqrt(dot3(e, e));
    if (l > 0.0)
      for (int d = 0; d < 3; ++d) out.force_normal[d] = e[d] / l;
  }
  eta = static_cast<float>(std::abs(p.dist));
  face_node_weights(type, out.weights);
}

void penalty_contact_law(const PenaltyContactInput& in, const ParticleFaceTest& t, float* fdisp, float* cont_fdp,
                         PenaltyContactResult& r) {
  const double me = std::min(in.mass, in.face_mass);
  double k = 0.0;
  if (in.penalty >= 0.0) {
    const double s = std::max(in.dt_prev, in.dt_floor);
    k = s > 0.0 ? me * 0.1 * in.penalty / (s * s) : 0.0;
  } else {
    const float r2 = static_cast<float>(in.radius) * static_cast<float>(in.radius);
    k = kPi * std::abs(in.penalty) * r2;
    if (k > 0.0 && me > 0.0) r.step_bound = std::min(r.step_bound, 0.5 * std::sqrt(me / k));
  }
  const double h = t.penetration;
  double F[3];
  for (int d = 0; d < 3; ++d) F[d] = k * h * t.force_normal[d];
  r.elastic_energy = 0.5 * k * h * h;
  if (in.mu > 0.0) {
    double s[3];
    for (int d = 0; d < 3; ++d) s[d] = static_cast<float>(fdisp[d] + in.dt * t.rel_velocity[d]);
    const double sn = dot3(s, t.normal);
    for (int d = 0; d < 3; ++d) s[d] -= sn * t.normal[d];
    const double L = static_cast<float>(std::sqrt(dot3(s, s)));
    const double cap = in.mu * std::abs(h);
    if (L > cap) {
      const double scale = cap / L;
      for (int d = 0; d < 3; ++d) s[d] *= scale;
      r.friction_energy += k * cap * L * (1.0 - scale);
    }
    double kept = 0.0;
    for (int d = 0; d < 3; ++d) {
      fdisp[d] = static_cast<float>(s[d]);
      F[d] += k * fdisp[d];
      kept += double{fdisp[d]} * fdisp[d];
    }
    r.elastic_energy += 0.5 * k * kept;
  }
  // The damper acts on the normal relative velocity at the middle of the
  // velocity update, predicted from the start velocity and the normal
  // contact force over the effective mass (spring and damper together,
  // solved for the damper): a step whose spring turns the approach into a
  // rebound is damped against the motion the step has, so the damper never
  // pushes a grain out. It dissipates c un_mid^2 over the step.
  const double cd = in.soil ? std::sqrt(k * me) : 0.0;
  double un = t.rel_vn;
  if (cd > 0.0 && me > 0.0 && in.dt_avg > 0.0) {
    const double Fn = dot3(F, t.normal);
    const double mid = (un - 0.5 * in.dt_avg * Fn / me) / (1.0 + 0.5 * cd * in.dt_avg / me);
    if (std::isfinite(mid)) un = mid;
  }
  double D[3];
  for (int d = 0; d < 3; ++d) {
    D[d] = cd * un * t.normal[d];
    cont_fdp[d] = static_cast<float>(D[d]);
  }
  r.damping_energy += in.dt_avg * cd * un * un;
  for (int d = 0; d < 3; ++d) {
    r.damping[d] = D[d];
    r.force[d] = F[d] + D[d];
    r.impulse[d] = in.dt_avg * r.force[d];
  }
}

namespace {

// The contact of one soil or SPH-coupled particle in this step.
struct SoilContactRecord {
  std::int32_t face = 0;
  std::int32_t part = 0;
  bool soil = true;
  double impulse[3] = {0.0, 0.0, 0.0};
  double force[3] = {0.0, 0.0, 0.0};  // of the step (the impulse is over dt_avg)
  double damping[3] = {0.0, 0.0, 0.0};
  double normal[3] = {0.0, 0.0, 0.0};
  double depth = 0.0;
  double friction_energy = 0.0;
  double elastic_energy = 0.0;  // stored in the contact's springs
  double damping_energy = 0.0;  // of the damper, at its mid-step relative velocity
  double step_bound = 1.0e20;
  double velocity[3] = {0.0, 0.0, 0.0};  // of the particle at the start of the step
  std::int32_t nodes[16] = {};
  double weights[16] = {};
};

struct SoilStep {
  std::int32_t first = 0, last = 0, sph_first = 0;
  double t = 0.0, dt0 = 0.0, dt = 0.0, dt_avg = 0.0, speed = 0.0, margin = 0.0;
  double mu = 0.0, penalty = 0.0, dt_floor = 0.0;
  FaceGridResult grid{};
  bool element_mode = false, contacts = false;
  std::int32_t n_face = 0;
  const std::int32_t* faces = nullptr;
};

struct SoilScratch {
  std::vector<std::int32_t> marks;
  std::vector<SoilContactRecord> records;
};
SoilScratch soil_scratch;

void soil_particle_contact(const SoilStep& g, std::int32_t i, std::int32_t* marks, SoilContactRecord& rec) {
  rec.face = 0;
  rec.damping_energy = 0.0;
  rec.step_bound = 1.0e20;
  if (pool_i[ip_pdomain_leak + i - 1] == 1 || pool_i[ip_pdomain_active + i - 1] == 0) return;
  // An SPH-coupled particle meets a face with its penalty spring already
  // compressed by up to one step of approach: the step must resolve the
  // spring of the particle's own mass before the touch, not only after it.
  if (i >= g.sph_first && g.penalty < 0.0) {
    const float r = pool_s[ip_pdomain_rad + i - 1];
    const double k = kPi * std::abs(g.penalty) * (r * r);
    const double m = pool_s[ip_pdomain_mass + i - 1];
    if (k > 0.0 && m > 0.0) rec.step_bound = 0.5 * std::sqrt(m / k);
  }
  float& budget = pool_s[ip_pdomain_tsearch + i - 1];
  float& eta = pool_s[ip_pdomain_eta + i - 1];
  std::int32_t& cflg2 = pool_i[ip_pdomain_cflg2 + i - 1];
  if (g.speed * g.dt0 < budget) {
    budget = static_cast<float>(budget - g.margin);
    eta = 0.0f;
    return;
  }
  const float* xs = pool_s + ip_pdomain_coord + 4 * std::int64_t{i - 1};
  const float* vs = pool_s + ip_pdomain_velo + 4 * std::int64_t{i - 1};
  const double x[3] = {xs[0], xs[1], xs[2]}, v[3] = {vs[0], vs[1], vs[2]};
  const double speed = std::sqrt(dot3(v, v));
  const double r = pool_s[ip_pdomain_rad + i - 1];
  const double* face_norm = pool_r + ip_face_norm;
  const double* vmax = pool_r + ip_face_vmax;
  float* fdp = pool_s + ip_pdomain_cont_fdp + 3 * std::int64_t{i - 1};
  double best = 1.0e10;
  int established = 0;
  ParticleFaceTest test;
  double extra = 0.0, prev[3] = {0.0, 0.0, 0.0}, depth = 0.0;
  const std::int32_t f0 = cflg2;
  if (f0 != 0 && pool_i[ip_face_ext + f0 - 1] != 0) {
    fdp[0] = fdp[1] = fdp[2] = 0.0f;
    particle_face_test(f0, x, v, 2.5 * g.dt0 * (speed + vmax[f0 - 1]), 0.0, eta, established, best, cflg2, test);
    if (established == 0) {
      extra = 1.5 * test.outside.distance - 0.1 * std::min(0.0, test.proj.dist);
      for (int d = 0; d < 3; ++d) prev[d] = face_norm[3 * std::int64_t{f0 - 1} + d];
      cflg2 = 0;
      if (g.element_mode && g.contacts && !named_array_empty(POOL_S, named_slot::ip_csup_npene)) {
        double deepest = 0.0;
        std::int32_t nodes[16];
        const int type = contact_face_nodes(f0, nodes);
        for (int k = 0; k < face_type_node_count(type); ++k)
          deepest = std::max(deepest, double{pool_s[ip_csup_npene + 5 * std::int64_t{nodes[k] - 1}]});
        depth = 1.5 * deepest;
      }
    }
  }
  double dc = 1.0e10;
  if (established == 0) {
    const FaceGridResult& G = g.grid;
    double d_out = 0.0;
    for (int d = 0; d < 3; ++d) d_out = std::max({d_out, G.box[d] - x[d], x[d] - G.box[d + 3]});
    if (d_out > 0.0) {
      budget = static_cast<float>(std::min(best, d_out) - g.margin);
      eta = 0.0f;
      return;
    }
    std::int32_t lo[3], hi[3];
    bool empty = false;
    for (int d = 0; d < 3; ++d) {
      const double rel = x[d] - G.box[d];
      const double a0 = std::clamp(std::floor((rel + std::min(0.0, v[d]) * g.dt0) / G.cell_size[d]), -1.0e9, 1.0e9);
      const double a1 =
          std::clamp(std::floor((rel + std::max(0.0, v[d]) * g.dt0) / G.cell_size[d]) + 1.0, -1.0e9, 1.0e9);
      dc = std::min({dc, rel - static_cast<float>(a0) * G.cell_size[d],
                     -rel + static_cast<float>(a1) * G.cell_size[d]});
      lo[d] = static_cast<std::int32_t>(std::max(a0 + 1.0, 1.0));
      hi[d] = static_cast<std::int32_t>(std::min(a1, static_cast<double>(G.counts[d])));
      if (lo[d] > hi[d]) empty = true;
    }
    if (empty) {
      budget = static_cast<float>(std::min(best, dc) - g.margin);
      eta = 0.0f;
      return;
    }
    const std::int32_t* ptr = pool_i + ip_pdomain_ptr_fbuk;
    const std::int32_t* fbuk = pool_i + ip_pdomain_fbuk;
    const double* center = pool_r + ip_face_center;
    const double* padding = pool_r + ip_face_padding;
    for (std::int32_t ix = lo[0]; ix <= hi[0] && established == 0; ++ix)
      for (std::int32_t iy = lo[1]; iy <= hi[1] && established == 0; ++iy)
        for (std::int32_t iz = lo[2]; iz <= hi[2] && established == 0; ++iz) {
          const std::int64_t c = ix + std::int64_t{G.counts[0]} * ((iy - 1) + std::int64_t{G.counts[1]} * (iz - 1));
          for (std::int32_t q = ptr[c - 1]; q < ptr[c] && established == 0; ++q) {
            const std::int32_t s = fbuk[q - 1];
            if (s < 1 || s > g.n_face || marks[s - 1] == i) continue;
            marks[s - 1] = i;
            const std::int32_t f = g.faces[s - 1];
            const double* nf = face_norm + 3 * std::int64_t{f - 1};
            const double cosine = dot3(nf, prev);
            if (cosine <= -0.2 && !g.element_mode) continue;
            double t1 = 1.1 * g.dt0 * (vmax[f - 1] + speed) + 0.01 * r;
            const double dx[3] = {x[0] - center[3 * std::int64_t{f - 1}], x[1] - center[3 * std::int64_t{f - 1} + 1],
                                  x[2] - center[3 * std::int64_t{f - 1} + 2]};
            double G_ = padding[f - 1] - std::abs(dot3(dx, nf)) + extra + t1;
            if (g.element_mode && cosine < -0.5) {
              G_ += 0.05 * r + depth;
              t1 += 0.05 * r + depth;
            }
            if (g.t == 0.0) G_ += 0.01 * r + eta;
            if (G_ > 0.0) particle_face_test(f, x, v, t1, extra, eta, established, best, cflg2, test);
            best = std::min(best, G_);
          }
        }
    if (established == 0) {
      budget = static_cast<float>(std::min(best, dc) - g.margin);
      eta = 0.0f;
      return;
    }
  }
  // The contact law.
  const std::int32_t f = test.contact_face;
  const int type = test.contact_type;
  const double* node_mass = pool_r + ip_node_mass;
  const double area = pool_r[ip_face_area + f - 1];
  const float r2 = static_cast<float>(r) * static_cast<float>(r);
  const double share = area > 0.0 ? std::min(1.0, 3.14159 * r2 / area) : 1.0;
  double face_mass = 0.0;
  if (type == 1)
    face_mass = share * node_mass[test.nodes[0] - 1];
  else if (type == 4)
    face_mass = share * 36.0 * node_mass[test.nodes[8] - 1];
  else if (type == 6)
    face_mass = share * 36.0 * node_mass[test.nodes[15] - 1];
  else
    for (int k = 0; k < face_type_node_count(type); ++k) face_mass += test.weights[k] * node_mass[test.nodes[k] - 1];
  PenaltyContactInput in;
  in.mass = pool_s[ip_pdomain_mass + i - 1];
  in.radius = r;
  in.face_mass = face_mass;
  in.mu = g.mu, in.penalty = g.penalty, in.dt_floor = g.dt_floor;
  in.dt_prev = g.dt0, in.dt = g.dt, in.dt_avg = g.dt_avg;
  in.soil = i < g.sph_first;
  for (int d = 0; d < 3; ++d) in.velocity[d] = v[d];
  PenaltyContactResult res;
  penalty_contact_law(in, test, pool_s + ip_pdomain_fdisp + 3 * std::int64_t{i - 1}, fdp, res);
  float* force = pool_s + ip_pdomain_force + 4 * std::int64_t{i - 1};
  for (int d = 0; d < 3; ++d) force[d] = static_cast<float>(force[d] - res.force[d]);
  budget = 0.0f;
  rec.face = f;
  rec.part = test.part;
  rec.soil = in.soil;
  rec.depth = std::abs(test.penetration);
  rec.friction_energy = res.friction_energy;
  rec.elastic_energy = res.elastic_energy;
  rec.damping_energy += res.damping_energy;
  rec.step_bound = res.step_bound;
  for (int d = 0; d < 3; ++d) rec.impulse[d] = res.impulse[d], rec.damping[d] = res.damping[d], rec.normal[d] = test.normal[d];
  for (int d = 0; d < 3; ++d) rec.force[d] = res.force[d], rec.velocity[d] = v[d];
  for (int k = 0; k < 16; ++k) rec.nodes[k] = test.nodes[k], rec.weights[k] = test.weights[k];
}

// The contact (interface) energy of the soil and SPH-coupled penalty
// contact is the work its forces do on both sides, less what the friction
// and damping columns book: each step's force R does
// R . (v_old + v_new) / 2 dt_mid on the particle and on the face nodes (the
// same mid-step work the velocity update gives their kinetic energy). The
// particle's start half is booked when the force is found, its end half
// after its velocity update in the same step. The impulse R dt_mid reaches
// the nodes only through the gas contact's release of the face impulses
// (smoothed over neighbour faces, spread with its weights, released over
// later steps): its share is kept apart in soil_fimp and soil_nimp,
// and the part the release hands to the nodes does its work there - the
// start half at once, the end half, held as half-step impulses in
// cont_fdn, at the next contact step, when the nodes have their new
// velocities. The total lives in the run state
// (particle_run_state.contact_energy) and joins the contact elastic energy
// of every step.
struct ParticleContactForce {
  std::int32_t particle = 0;
  double force[3] = {0.0, 0.0, 0.0};  // the penalty force R the particle feels as -R
};
std::vector<ParticleContactForce> step_contact_forces;
double step_contact_dt_mid = 0.0;

// Whether cont_fdn may hold impulses not yet booked: true after every
// contact step and at the start of a run (a restarted run may bring some
// along), false once the domain's end has booked them.
bool node_end_work_pending = true;

// The end half of the nodes' work of the last contact step, at their
// current velocities; cont_fdn is cleared for this step.
double node_end_work() {
  if (named_array_empty(POOL_S, named_slot::ip_pdomain_cont_fdn)) return 0.0;
  const std::int32_t nn = model_counts.node_count;
  float* fdn = pool_s + ip_pdomain_cont_fdn;
  const double* velo = pool_r + ip_node_velo;
  double work = 0.0;
  for (std::int64_t j = 0; j < 3 * std::int64_t{nn}; ++j) {
    if (fdn[j] == 0.0f) continue;
    work += double{fdn[j]} * velo[j];
    fdn[j] = 0.0f;
  }
  return work;
}

// Part tallies of this contact step cleared (largest penetration, forces).
void clear_step_tallies() {
  double* ascii = pool_r + ip_pdomain_ascii;
  for (std::int32_t p = 0; p < model_counts.part_count; ++p)
    std::fill(ascii + 20 * std::int64_t{p} + 13, ascii + 20 * std::int64_t{p} + 20, 0.0);
}

void clear_domain_face_impulses() {
  const std::int32_t first = pool_i[ip_pdomain_ptr_face];
  const std::int32_t count = pool_i[ip_pdomain_ptr_face + 1] - first;
  const bool soil = !named_array_empty(POOL_R, named_slot::ip_pdomain_soil_fimp);
  for (std::int32_t s = 0; s < count; ++s) {
    const std::int32_t f = pool_i[ip_pdomain_face + first - 1 + s];
    std::fill(pool_r + ip_pdomain_face_imp + 6 * std::int64_t{f - 1},
              pool_r + ip_pdomain_face_imp + 6 * std::int64_t{f}, 0.0);
    if (soil)
      std::fill(pool_r + ip_pdomain_soil_fimp + 6 * std::int64_t{f - 1},
                pool_r + ip_pdomain_soil_fimp + 6 * std::int64_t{f}, 0.0);
  }
}

// The impulse J of a soil or SPH-coupled contact on face f: to the face
// impulses (which the gas contact hands to the nodes) and to their share
// kept apart for the booking of its work.
void add_face_impulse(double* face_imp, std::int32_t f, const double* J) {
  double* fi = face_imp + 6 * std::int64_t{f - 1};
  fi[0] += J[0], fi[2] += J[1], fi[4] += J[2];
  if (named_array_empty(POOL_R, named_slot::ip_pdomain_soil_fimp)) return;
  double* si = pool_r + ip_pdomain_soil_fimp + 6 * std::int64_t{f - 1};
  si[0] += J[0], si[2] += J[1], si[4] += J[2];
}

// The speeds the face bucket grid of the step is swept by (the fastest soil
// or SPH-coupled particle, from the device's step when it moves them, and
// the fastest structure node of the domain) and the grid built with them.
struct FaceSweep {
  double vp = 0.0, vn = 0.0;
  FaceGridResult grid{};
};

FaceSweep bin_domain_faces(std::int32_t first, std::int32_t last, double dt_prev) {
  double vp2 = 0.0;
  if (run_settings.gpu_particles > 0 && particle_gpu_hooks.step != nullptr) {
    vp2 = std::pow(std::max(double{domain_real(65)}, double{domain_real(66)}), 2);
  } else {
    for (std::int32_t i = first; i <= last; ++i) {
      if (pool_i[ip_pdomain_leak + i - 1] == 1) continue;
      const float* v = pool_s + ip_pdomain_velo + 4 * std::int64_t{i - 1};
      vp2 = std::max(vp2, static_cast<double>(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    }
  }
  const double* velo = pool_r + ip_node_velo;
  double vn2 = 0.0;
  const std::int32_t first_node = pool_i[ip_pdomain_ptr_node];
  const std::int32_t count = pool_i[ip_pdomain_ptr_node + 1] - first_node;
  for (std::int32_t j = 0; j < count; ++j) {
    const std::int32_t n = pool_i[ip_pdomain_node + first_node - 1 + j];
    if (n <= 0 || pool_i[ip_node_ext + n - 1] == 0) continue;
    vn2 = std::max(vn2, dot3(velo + 3 * std::int64_t{n - 1}, velo + 3 * std::int64_t{n - 1}));
  }
  FaceSweep f;
  f.vp = std::sqrt(vp2), f.vn = std::sqrt(vn2);
  f.grid = build_face_bucket_grid(f.vp, f.vn, dt_prev);
  return f;
}

}  // namespace

bool particle_coupling_on_device_module() {
  return run_settings.beta_option == kParticleCouplingOption && particle_gpu_hooks.step != nullptr;
}

void particle_domain_ss_() {
  ParticleRunState& st = particle_run_state;
  const RunClock& c = run_clock;
  const std::int32_t* k = st.kind_counts;
  if (particle_coupling_on_device_module()) {
    // The device module couples the particles to the structure itself, but
    // its collision search keeps partners apart across the structure faces
    // binned here, as the host's does.
    if (c.time <= domain_real(26) && pool_i[ip_pdomain_ptr_face + 1] > pool_i[ip_pdomain_ptr_face])
      bin_domain_faces(k[0] + k[1] + 1, k[0] + k[1] + k[2] + k[3], c.dt_prev);
    return;
  }
  // After the domain's end no contact force is found, but the nodes' end
  // half of the last contact step's work is still to be booked.
  if (c.time > domain_real(26)) {
    if (node_end_work_pending) st.contact_energy -= node_end_work();
    node_end_work_pending = false;
    return;
  }
  time_step_state.dt_particle_contact = 1.0e20;
  clear_step_tallies();
  SoilStep g;
  g.t = c.time, g.dt0 = c.dt_prev, g.dt = c.dt, g.dt_avg = (c.dt_prev + c.dt) / 2.0;
  const std::int32_t first_face = pool_i[ip_pdomain_ptr_face];
  g.n_face = pool_i[ip_pdomain_ptr_face + 1] - first_face;
  g.faces = pool_i + ip_pdomain_face + first_face - 1;
  if (g.n_face < 1) return;
  // The face impulses of the step start from zero in every contact mode
  // (the gas contact turns them into nodal loads after the particle step).
  clear_domain_face_impulses();

  double& interface = st.contact_energy;
  interface -= node_end_work();
  node_end_work_pending = true;
  step_contact_forces.clear();
  step_contact_dt_mid = g.dt_avg;

  g.first = k[0] + k[1] + 1;
  g.last = k[0] + k[1] + k[2] + k[3];
  g.sph_first = k[0] + k[1] + k[2] + 1;
  const FaceSweep sweep = bin_domain_faces(g.first, g.last, g.dt0);
  const double vp = sweep.vp, vn = sweep.vn;
  g.grid = sweep.grid;
  // The distance field pushes soil and SPH-coupled particles; the grid is
  // still built for the gas contact of the step.
  if (st.distance_grid_mode == 1) return;
  g.margin = 1.5 * (vp + vn) * g.dt0;
  g.speed = vp + vn;
  g.mu = domain_real(18), g.penalty = domain_real(19), g.dt_floor = domain_real(48);
  g.element_mode = st.element_particle_mode == 1;
  g.contacts = model_counts.contact_count + model_counts.legacy_contact_count > 0;

  const std::int32_t handled = g.last - g.first + 1;
  double friction = 0.0, damping = 0.0;
  const double half = 0.5 * g.dt_avg;
  if (handled > 0) {
    const bool team = handled >= 4096;
    const int threads = team ? std::max(1, team_threads()) : 1;
    const std::size_t mark_size = static_cast<std::size_t>(g.n_face) * threads;
    if (soil_scratch.marks.size() < mark_size) soil_scratch.marks.resize(mark_size);
    std::fill(soil_scratch.marks.begin(), soil_scratch.marks.begin() + static_cast<std::ptrdiff_t>(mark_size), 0);
    if (soil_scratch.records.size() < static_cast<std::size_t>(handled))
      soil_scratch.records.resize(static_cast<std::size_t>(handled));
    SoilContactRecord* records = soil_scratch.records.data();
    std::int32_t* marks = soil_scratch.marks.data();
    QUENTAR_STAGE_REGION(team)
    {
#if defined(_OPENMP)
      const int self = omp_get_thread_num();
#else
      const int self = 0;
#endif
      std::int32_t* own = marks + static_cast<std::int64_t>(self) * g.n_face;
      QUENTAR_PRAGMA(omp for schedule(dynamic, 256))
      for (std::int32_t i = g.first; i <= g.last; ++i) soil_particle_contact(g, i, own, records[i - g.first]);
    }
    // Folded in particle order.
    double* ascii = pool_r + ip_pdomain_ascii;
    double* face_imp = pool_r + ip_pdomain_face_imp;
    const bool blast = blast_recording_on();
    double bound = 1.0e20;
    for (std::int32_t j = 0; j < handled; ++j) {
      const SoilContactRecord& r = records[j];
      damping += r.damping_energy;
      bound = std::min(bound, r.step_bound);
      if (r.face == 0) continue;
      friction += r.friction_energy;
      // The start half of the work of R on the particle (-R).
      interface += half * dot3(r.force, r.velocity);
      ParticleContactForce pf;
      pf.particle = g.first + j;
      for (int d = 0; d < 3; ++d) pf.force[d] = r.force[d];
      step_contact_forces.push_back(pf);
      if (r.part >= 1 && r.part <= model_counts.part_count) {
        double* a = ascii + 20 * std::int64_t{r.part - 1};
        for (int d = 0; d < 3; ++d) {
          a[(r.soil ? 6 : 9) + d] += r.impulse[d];
          a[(r.soil ? 14 : 17) + d] += r.force[d];
        }
        a[12] += 1.0;
        a[13] = std::max(a[13], r.depth);
      }
      if (blast) record_blast_face_impulse(r.face, -dot3(r.impulse, r.normal));
      add_face_impulse(face_imp, r.face, r.impulse);
    }
    time_step_state.dt_particle_contact = bound;
  }
  energy_totals.particle_contact_damping_energy += damping;
  energy_totals.particle_contact_friction_energy += friction;
  // What the friction and damping columns take is no longer held.
  interface -= friction + damping;
}

void book_particle_contact_work() {
  const float* velo = pool_s + ip_pdomain_velo;
  double& interface = particle_run_state.contact_energy;
  const double half = 0.5 * step_contact_dt_mid;
  for (const ParticleContactForce& c : step_contact_forces) {
    const float* v = velo + 4 * std::int64_t{c.particle - 1};
    const double vn[3] = {v[0], v[1], v[2]};
    interface += half * dot3(c.force, vn);
  }
  step_contact_forces.clear();
}

void publish_particle_contact_energy() {
  // The history output clears the contact totals after each row.
  energy_totals.contact_elastic_energy += particle_run_state.contact_energy;
}

// ---------------------------------------------------------------------------
// The serial contact of the SPH-coupled particles: every face within the
// particle's contact radius takes part, one penalty force shared by depth.

namespace {

struct FaceGap {
  int contact = 0;
  int part = 0;
  int face_type = 0;
  double normal[3] = {0.0, 0.0, 0.0};
  double depth = 0.0;
  double outside = 0.0;
};

// The gap of a particle at x with contact radius crad to face f; at time 0
// a particle that starts overlapping the face gets the smaller radius.
void particle_face_gap(std::int32_t f, const double* x, double limit, double t, double& best, float& crad,
                       FaceGap& out) {
  std::int32_t nodes[16];
  const int type = contact_face_nodes(f, nodes);
  out = FaceGap{};
  out.face_type = type;
  out.part = face_owner_part(f);
  if (face_type_node_count(type) == 0) return;
  FaceProjection p;
  if (type % 2 == 1)
    project_tri_face_simple(pool_r + ip_node_coord, x, nodes, type, crad, p);
  else
    project_quad_face_simple(pool_r + ip_node_coord, x, nodes, type, p);
  const double K = face_outside(type, p).distance;
  out.outside = K;
  for (int d = 0; d < 3; ++d) out.normal[d] = p.normal[d];
  const double s = p.dist;
  const double dist = s <= 0.0 ? s : std::sqrt(K * K + s * s);
  const double depth = crad - dist;
  if (t == 0.0 && depth > 0.0 && depth < crad) {
    crad = static_cast<float>(dist);
    best = 0.0;
    return;
  }
  out.depth = depth;
  if (depth <= 0.0 || depth > limit) {
    best = std::min(best, std::abs(depth));
    return;
  }
  out.contact = 1;
  best = 0.0;
}

}  // namespace

void particle_structure_contact() {
  const ParticleRunState& st = particle_run_state;
  const RunClock& c = run_clock;
  time_step_state.dt_particle_contact = 1.0e20;
  clear_step_tallies();
  const double dt_avg = (c.dt_prev + c.dt) / 2.0;
  const std::int32_t* k = st.kind_counts;
  const std::int32_t first = k[0] + k[1] + k[2] + 1, last = k[0] + k[1] + k[2] + k[3];
  const bool radii = !named_array_empty(POOL_S, named_slot::ip_pdomain_crad);
  float* crad = pool_s + ip_pdomain_crad;
  if (c.time == 0.0 && radii)
    for (std::int32_t i = first; i <= last; ++i) crad[i - first] = 0.5f * pool_s[ip_pdomain_rad + i - 1];
  double& interface = particle_run_state.contact_energy;
  interface -= node_end_work();
  node_end_work_pending = true;
  step_contact_forces.clear();
  step_contact_dt_mid = dt_avg;
  const double half = 0.5 * dt_avg;
  const std::int32_t first_face = pool_i[ip_pdomain_ptr_face];
  const std::int32_t n_face = pool_i[ip_pdomain_ptr_face + 1] - first_face;
  if (n_face < 1) return;
  clear_domain_face_impulses();
  if (soil_scratch.marks.size() < static_cast<std::size_t>(n_face)) soil_scratch.marks.resize(n_face);
  std::fill(soil_scratch.marks.begin(), soil_scratch.marks.begin() + n_face, 0);
  std::int32_t* marks = soil_scratch.marks.data();
  const double* velo = pool_r + ip_node_velo;
  double vp2 = 0.0, vn2 = 0.0;
  for (std::int32_t i = first; i <= last; ++i) {
    if (pool_i[ip_pdomain_leak + i - 1] == 1) continue;
    const float* v = pool_s + ip_pdomain_velo + 4 * std::int64_t{i - 1};
    vp2 = std::max(vp2, static_cast<double>(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  }
  {
    const std::int32_t fn = pool_i[ip_pdomain_ptr_node];
    const std::int32_t count = pool_i[ip_pdomain_ptr_node + 1] - fn;
    for (std::int32_t j = 0; j < count; ++j) {
      const std::int32_t n = pool_i[ip_pdomain_node + fn - 1 + j];
      if (n <= 0 || pool_i[ip_node_ext + n - 1] != 1) continue;
      vn2 = std::max(vn2, dot3(velo + 3 * std::int64_t{n - 1}, velo + 3 * std::int64_t{n - 1}));
    }
  }
  const double vp = std::sqrt(vp2), vn = std::sqrt(vn2);
  const FaceGridResult G = build_face_bucket_grid(vp, vn, c.dt_prev);
  const double R = 1.5 * c.dt_prev * (vp + vn);
  const double p_abs = std::abs(double{domain_real(19)});
  const std::int32_t* faces = pool_i + ip_pdomain_face + first_face - 1;
  const std::int32_t* ptr = pool_i + ip_pdomain_ptr_fbuk;
  const std::int32_t* fbuk = pool_i + ip_pdomain_fbuk;
  double* ascii = pool_r + ip_pdomain_ascii;
  double* face_imp = pool_r + ip_pdomain_face_imp;
  double bound = 1.0e20;
  constexpr int kMaxContacts = 100;
  struct Touch {
    std::int32_t face;
    int part;
    double depth;
    double normal[3];
  };
  Touch touches[kMaxContacts];
  for (std::int32_t i = first; i <= last; ++i) {
    if (pool_i[ip_pdomain_leak + i - 1] == 1 || pool_i[ip_pdomain_active + i - 1] == 0) continue;
    float& budget = pool_s[ip_pdomain_tsearch + i - 1];
    float& eta = pool_s[ip_pdomain_eta + i - 1];
    const float b = static_cast<float>(budget - (vp + vn) * c.dt_prev);
    if (b > 0.0f) {
      budget = b;
      continue;
    }
    const double m = pool_s[ip_pdomain_mass + i - 1];
    const float r = pool_s[ip_pdomain_rad + i - 1];
    const double stiffness = static_cast<double>(r * r) * kPi * p_abs;
    if (stiffness > 0.0) bound = std::min(bound, 0.5 * std::sqrt(m / stiffness));
    float scratch_radius = 0.5f * r;
    float& cr = radii ? crad[i - first] : scratch_radius;
    const float* xs = pool_s + ip_pdomain_coord + 4 * std::int64_t{i - 1};
    const float* vs = pool_s + ip_pdomain_velo + 4 * std::int64_t{i - 1};
    const double x[3] = {xs[0], xs[1], xs[2]}, v[3] = {vs[0], vs[1], vs[2]};
    double d_out = 0.0;
    for (int d = 0; d < 3; ++d) d_out = std::max({d_out, G.box[d] - cr - x[d], x[d] - G.box[d + 3] - cr});
    if (d_out > 0.0) {
      budget = static_cast<float>(std::min(1.0e10, d_out) - R);
      eta = 0.0f;
      continue;
    }
    std::int32_t lo[3], hi[3];
    double dc = 1.0e10;
    for (int d = 0; d < 3; ++d) {
      const double rel = x[d] - G.box[d];
      const double a0 = std::clamp(std::floor((rel - cr + std::min(0.0, v[d]) * c.dt_prev) / G.cell_size[d]), -1e9, 1e9);
      const double a1 =
          std::clamp(std::floor((rel + cr + std::max(0.0, v[d]) * c.dt_prev) / G.cell_size[d]) + 1.0, -1e9, 1e9);
      dc = std::min({dc, rel - a0 * G.cell_size[d], a1 * G.cell_size[d] - rel});
      lo[d] = static_cast<std::int32_t>(std::max(a0 + 1.0, 1.0));
      hi[d] = static_cast<std::int32_t>(std::min(a1, static_cast<double>(G.counts[d])));
    }
    const double limit = eta + 1.5 * c.dt * (std::sqrt(dot3(v, v)) + vn);
    double best = 1.0e10;
    int n = 0;
    for (std::int32_t ix = lo[0]; ix <= hi[0]; ++ix)
      for (std::int32_t iy = lo[1]; iy <= hi[1]; ++iy)
        for (std::int32_t iz = lo[2]; iz <= hi[2]; ++iz) {
          const std::int64_t cell = ix + std::int64_t{G.counts[0]} * ((iy - 1) + std::int64_t{G.counts[1]} * (iz - 1));
          for (std::int32_t q = ptr[cell - 1]; q < ptr[cell]; ++q) {
            const std::int32_t s = fbuk[q - 1];
            if (s < 1 || s > n_face || marks[s - 1] == i) continue;
            marks[s - 1] = i;
            FaceGap gap;
            particle_face_gap(faces[s - 1], x, limit, c.time, best, cr, gap);
            if (gap.contact == 0 || n >= kMaxContacts) continue;
            Touch& t = touches[n++];
            t.face = faces[s - 1], t.part = gap.part, t.depth = gap.depth;
            for (int d = 0; d < 3; ++d) t.normal[d] = gap.normal[d];
          }
        }
    if (n == 0) {
      budget = static_cast<float>(std::min(best, dc) - R);
      eta = 0.0f;
      continue;
    }
    double dmax = 0.0, dsum = 0.0;
    for (int j = 0; j < n; ++j) dmax = std::max(dmax, touches[j].depth), dsum += touches[j].depth;
    // Touches without depth push nothing (and would divide 0 by 0).
    if (!(dsum > 0.0)) continue;
    float* force = pool_s + ip_pdomain_force + 4 * std::int64_t{i - 1};
    ParticleContactForce total;
    total.particle = i;
    for (int j = 0; j < n; ++j) {
      const Touch& t = touches[j];
      // Each touch is a spring of the shared stiffness over its depth.
      double f[3], J[3];
      for (int d = 0; d < 3; ++d) {
        f[d] = -stiffness * (dmax / dsum) * t.depth * t.normal[d];
        J[d] = f[d] * dt_avg;
        force[d] = static_cast<float>(force[d] - f[d]);
        total.force[d] += f[d];
      }
      // The start half of its work on the particle.
      interface += half * dot3(f, v);
      if (t.part >= 1 && t.part <= model_counts.part_count) {
        double* a = ascii + 20 * std::int64_t{t.part - 1};
        for (int d = 0; d < 3; ++d) a[9 + d] += J[d];
        a[12] += 1.0;
        a[13] = std::max(a[13], std::abs(t.depth));
      }
      add_face_impulse(face_imp, t.face, J);
    }
    step_contact_forces.push_back(total);
    eta = static_cast<float>(dmax);
    budget = 0.0f;
  }
  time_step_state.dt_particle_contact = bound;
}
