// The per-step node-to-face contact of one "*CONTACT_LEGACY" definition:
// activity window, bucket grid of the master faces, for every slave node the
// skip rule, the walk over the face it touched last and its neighbours, the
// bucket search, and the penalty, damping and friction forces of every pair
// found in contact. Each definition writes only its own record, its own
// slave entries and its own slices of the nodal arrays, so the definitions
// run on threads of their own.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "core/mesh/bucket_grid.h"
#include "core/contact/contact_function_variables.h"
#include "core/contact/face_types.h"
#include "core/contact/legacy_contact.h"
#include "core/database/run_state.h"
#include "core/input/keyword_codes.h"
#include "core/threads/team_threads.h"
#include "core/expressions/curve_queries.h"
#include "core/integration/integration_state.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/run_settings.h"
#include "core/integration/nonfinite_values.h"

namespace {

// Indexed through kind_index, so entry 0 belongs to kind 1. The entries written as float literals
// keep their single-precision rounding when widened (0.02f becomes about 0.0199999996); writing
// them as plain doubles would shift results in the last digits.
constexpr double kStiffnessFactor[13] = {1,
                                         static_cast<double>(0.02f),
                                         static_cast<double>(3.498f),
                                         static_cast<double>(0.16f),
                                         static_cast<double>(1.6f),
                                         16,
                                         0.387,
                                         0.83,
                                         5,
                                         0.1406,
                                         0.8438,
                                         5.0625,
                                         0.1};

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Kinds 1 to 13 map to entries 0 to 12; any other kind falls back to entry 0, which is factor 1,
// so the table is not read out of range.
int kind_index(int kind) { return (kind >= 1 && kind <= 13) ? kind - 1 : 0; }

// Gives a null pointer when the named array is shorter than needed, so later code tests the
// pointer instead of the length. The length counts from the start of the named array: a caller
// that passes an offset to its own block must include that block in needed, as the wear array does
// with block + nn.
template <class T>
T* optional_array(PoolLetter letter, int slot, T* base, std::int64_t offset, std::int64_t needed) {
  return named_array_length(letter, slot) >= needed ? base + offset : nullptr;
}

// The arrays and run values one definition reads in a step.
struct Step {
  // Definition and node numbers are 1-based throughout, hence the n - 1 and c - 1 in the array
  // accesses.
  int c = 0, nn = 0;
  double time = 0.0, dt = 0.0, dtm = 0.0, dtmin = 0.0;
  double p = 0.0, z = 0.0, mu = 0.0;
  int friction_fn = 0, wear_slave = 0, wear_master = 0;
  const double *x, *x0, *v, *nn_norm, *vabs, *mass, *addmass, *nsf, *area, *face_area, *face_norm, *face_center,
      *face_size, *face_padding, *rcon2;
  const float* face_velo;
  const std::int32_t *node_free, *node_ext, *node_merge, *merge_n2f, *type2, *icon1, *icon2, *face1;
  std::int32_t* active;
  double *cforce, *cmass;
  float *pressure, *friction, *fricenrg, *wear;
  // The variable table of the friction function and wear curves (inactive
  // without them).
  const ContactVariableScope* variables = nullptr;
  // Sums of the step.
  double max_pen = 0.0, min_est = 1e20, elastic = 0.0, friction_work = 0.0, damping_work = 0.0, added = 0.0;
  double force_sum[3] = {0.0, 0.0, 0.0};
  int max_pen_node = 0, min_est_node = 0;
};

// Motion of a node: the weighted sum over its constraint list, its own when
// it has none.
void node_velocity(const Step& k, int n, double* out) {
  // icon1 holds 1-based row starts: the list of node n runs from icon1[n - 1] up to but not
  // including icon1[n]. With 5 and 8 there, terms 5, 6 and 7 are read, at indices 4 to 6 of icon2
  // and rcon2. Equal values mean an empty list, and the node's own velocity counts.
  if (k.icon1 == nullptr || k.icon1[n] <= k.icon1[n - 1]) {
    for (int d = 0; d < 3; ++d) out[d] = k.v[3 * std::int64_t{n - 1} + d];
    return;
  }
  out[0] = out[1] = out[2] = 0.0;
  for (int m = k.icon1[n - 1]; m < k.icon1[n]; ++m) {
    const int j = k.icon2[m - 1];
    const double w = k.rcon2[m - 1];
    for (int d = 0; d < 3; ++d) out[d] += w * k.v[3 * std::int64_t{j - 1} + d];
  }
}

// Adds a contact mass to a node, spread over its constraint list.
void spread_mass(Step& k, int n, double dm, bool direct) {
  // With direct set the mass stays on the node even if it has a constraint list. The force law
  // passes this for a free slave, matching its use of that node's own velocity.
  if (direct || k.icon1 == nullptr || k.icon1[n] <= k.icon1[n - 1]) {
    k.cmass[n - 1] += dm;
    return;
  }
  for (int m = k.icon1[n - 1]; m < k.icon1[n]; ++m) k.cmass[k.icon2[m - 1] - 1] += k.rcon2[m - 1] * dm;
}

// The mass the node moves with: a copy of a split node is tied to the other
// copies of its sub-group, so the pair's penalty and step follow their
// summed mass, as they would for the node before it was copied.
double node_mass(const Step& k, int i, int kind) {
  const double s = k.nsf != nullptr ? k.nsf[i - 1] : 0.0;
  return legacy_mass_factor(s) * split_tied_mass(i, k.mass, k.addmass) * node_kind_mass_factor(kind);
}

int node_kind(const Step& k, int n) { return k.type2 != nullptr ? k.type2[n - 1] : 1; }

void mark_active(const Step& k, int n) {
  // The flags are not split by definition, so threads of several definitions can mark the same
  // node at once; the atomic store keeps that well defined. Relaxed order is enough among the
  // writers because they all store 1.
  if (k.active != nullptr) std::atomic_ref<std::int32_t>(k.active[n - 1]).store(1, std::memory_order_relaxed);
}

// The force law for slave entry s (node n) on a face with the node list
// nodes (m nodes) and the projection results.
void legacy_pair_force(Step& k, std::int64_t s, int n, const std::int32_t* nodes, int m, const FaceProjection& p,
                       double pf) {
  const double g = p.gap;
  const double* nc = p.normal;
  const double* N = p.weights;
  if (-g > k.max_pen) {
    k.max_pen = -g;
    k.max_pen_node = n;
  }
  const bool free_slave = k.node_free != nullptr && k.node_free[n - 1] == 1;
  const double slave_mass = node_mass(k, n, free_slave ? 1 : node_kind(k, n));
  // The lightest face node decides, and M is the smaller of that and the slave's mass. Slave 5
  // with face nodes 3, 2, 4 and 4 gives M = 2. The start value 1e20 leaves the slave's mass in
  // charge if the list has no valid node.
  double master_mass = 1e20;
  for (int j = 0; j < m; ++j)
    if (nodes[j] >= 1) master_mass = std::min(master_mass, node_mass(k, nodes[j], node_kind(k, nodes[j])));
  const double M = std::min(slave_mass, master_mass);
  double vs[3], vr[3];
  if (free_slave) {
    for (int d = 0; d < 3; ++d) vs[d] = k.v[3 * std::int64_t{n - 1} + d];
  } else {
    node_velocity(k, n, vs);
  }
  // Velocity of the slave relative to the contact point: its own velocity minus the weighted
  // velocities of the face nodes.
  for (int d = 0; d < 3; ++d) vr[d] = vs[d];
  for (int j = 0; j < m; ++j) {
    if (nodes[j] < 1) continue;
    double vj[3];
    node_velocity(k, nodes[j], vj);
    for (int d = 0; d < 3; ++d) vr[d] -= N[j] * vj[d];
  }
  const double a_node = k.area != nullptr ? k.area[n - 1] : 0.0;
  const double sf = kStiffnessFactor[kind_index(node_kind(k, n))];
  double stiff = 0.0, damp = 0.0, estimate = 1e20;
  legacy_pair_stiffness(k.p, k.z, M, a_node, sf, stiff, damp, estimate);
  if (k.p <= 0.0) {
    if (estimate < k.min_est) {
      k.min_est = estimate;
      k.min_est_node = n;
    }
    // Adds mass so that the pair can run at dtmin. With M = 2, area times |p| = 200 and sf = 1 the
    // estimate is sqrt(2 / 200) = 0.1; for dtmin = 0.2, dm = (0.04 - 0.01) * 200 = 6, and sqrt(8 /
    // 200) is 0.2 again. The comparison uses the smallest estimate of the step so far, not just
    // this pair's.
    if (k.min_est < k.dtmin) {
      const double dm = (k.dtmin * k.dtmin - k.min_est * k.min_est) * stiff;
      // This flag is one value for all definitions, so it is set atomically from their threads.
      std::atomic_ref<std::int32_t>(integration_state.contact_mass_flag).store(1, std::memory_order_relaxed);
      // Counted twice because the slave gets dm and the face gets dm again, split by the size of
      // the weights.
      k.added += 2.0 * dm;
      spread_mass(k, n, dm, free_slave);
      for (int j = 0; j < m; ++j)
        if (nodes[j] >= 1) spread_mass(k, nodes[j], std::fabs(N[j]) * dm, false);
    }
  }
  PenaltyPair q;
  q.gap = g;
  q.cos_factor = p.cos_factor;
  q.pf = pf;
  q.stiffness = stiff;
  q.damping = damp;
  // Must come before the friction and wear curves are evaluated below, since they read the
  // published values. Open pairs publish nothing.
  if (g < 0.0 && k.variables != nullptr && k.variables->active()) {
    // The pair's values for the friction function and the wear curves.
    ContactPointVariables pv;
    const double node_area = a_node * sf;
    // Normal spring force over the scaled node area. In the branch with negative p the area and sf
    // cancel, leaving |p| times the projected gap. A node without area gets pressure 0 instead of
    // a division by zero.
    pv.pressure = node_area > 0.0 ? std::fabs(p.cos_factor * g) * stiff / node_area : 0.0;
    const double vn = dot(nc, vr);
    // Removes the normal part of the velocity: for vr = (3, 0, 4) and normal (0, 0, 1), vn is 4
    // and the speed is sqrt(25 - 16) = 3. The lower bound 0 catches a slightly negative difference
    // from rounding.
    pv.sliding_speed = std::sqrt(std::max(0.0, dot(vr, vr) - vn * vn));
    for (int d = 0; d < 3; ++d) {
      pv.velocity[d] = k.v[3 * std::int64_t{n - 1} + d];
      pv.current[d] = k.x[3 * std::int64_t{n - 1} + d];
      pv.initial[d] = k.x0[3 * std::int64_t{n - 1} + d];
    }
    k.variables->publish(pv);
  }
  // A friction or wear curve value that is not finite ends the run naming
  // the command; this step keeps the constant coefficient and no wear.
  q.mu = k.friction_fn != 0 && g < 0.0 ? finite_curve_value(k.friction_fn, 0.0, kCodeContactLegacy, k.mu) : k.mu;
  q.dt = k.dt;
  for (int d = 0; d < 3; ++d) {
    q.normal[d] = nc[d];
    q.vr[d] = vr[d];
  }
  // Tangential spring stretch of this slave entry, three values kept from step to step. It belongs
  // to the entry s, not to the node, so a node listed in two definitions has separate friction
  // histories.
  double* fdisp = pool_r + ip_cont_fdisp + 3 * (s - 1);
  legacy_penalty_force(q, fdisp);
  if (q.contact == 0) return;
  const double gn = q.gn, ut = q.ut, r = q.ratio, wf = q.friction_work;
  k.friction_work += wf;
  // dp is the size of the normal spring force, without damping, and dfr that of the friction force
  // after the slip limit. These feed the result arrays; the nodal forces come from q.force.
  const double dp = std::fabs(gn) * stiff * pf, dfr = stiff * ut * pf * r;
  k.pressure[n - 1] += static_cast<float>(dp);
  k.friction[n - 1] += static_cast<float>(dfr);
  k.fricenrg[n - 1] += static_cast<float>(wf);
  if (k.wear != nullptr) {
    if (k.wear_slave != 0)
      k.wear[n - 1] += static_cast<float>(finite_curve_value(k.wear_slave, 0.0, kCodeContactLegacy, 0.0) * k.dt * a_node);
    if (k.wear_master != 0) {
      const double wm = finite_curve_value(k.wear_master, 0.0, kCodeContactLegacy, 0.0);
      for (int j = 0; j < m; ++j)
        if (nodes[j] >= 1) k.wear[nodes[j] - 1] += static_cast<float>(N[j] * wm * k.dt * a_node);
    }
  }
  const double* F = q.force;
  // The slave gets -F and the face nodes get +F by weight, so the pair adds no net force when the
  // weights sum to one. With F = (0, 0, -8) and four weights of 0.25 the slave gets +8 and each
  // face node -2.
  for (int d = 0; d < 3; ++d) k.cforce[3 * std::int64_t{n - 1} + d] -= F[d];
  for (int j = 0; j < m; ++j) {
    const int node = nodes[j];
    if (node < 1) continue;
    for (int d = 0; d < 3; ++d) k.cforce[3 * std::int64_t{node - 1} + d] += N[j] * F[d];
    k.pressure[node - 1] += static_cast<float>(N[j] * dp);
    k.friction[node - 1] += static_cast<float>(N[j] * dfr);
    k.fricenrg[node - 1] += static_cast<float>(N[j] * wf);
  }
  k.elastic += q.elastic;
  k.damping_work += q.damping_work;
  // Sums of absolute components, so forces on opposite sides of a body do not cancel in the
  // record.
  for (int d = 0; d < 3; ++d) k.force_sum[d] += std::fabs(F[d]);
  mark_active(k, n);
  for (int j = 0; j < m; ++j)
    if (nodes[j] >= 1) mark_active(k, nodes[j]);
}

// Relative speed bound of a slave with velocity vs against face F (without
// the factor 1.5 of the face walk).
double speed_bound(const Step& k, int F, const double* vs) {
  // Six floats per face, read as two velocity triples. For each component the one further from the
  // slave's velocity counts: values 1 and 4 against a slave at 0 give 4. The result is the length
  // of these three differences.
  const float* fv = k.face_velo + 6 * std::int64_t{F - 1};
  double w[3];
  for (int d = 0; d < 3; ++d)
    w[d] = std::max(std::fabs(static_cast<double>(fv[d]) - vs[d]), std::fabs(static_cast<double>(fv[3 + d]) - vs[d]));
  return std::sqrt(dot(w, w));
}

int face_type_of(const Step& k, int F) { return k.face1[std::int64_t{F - 1} * kFaceRecord + 4]; }

}  // namespace

// A friction entry of -1 or lower names a curve, and entries 12 and 13 name wear curves. The
// thread start uses this test to decide on the variable snapshot and the kernel uses it to
// activate the scope, so both must keep the same condition.
bool legacy_definition_reads_functions(int c) {
  return legacy_real(c, 2) <= -1.0 || legacy_int(c, 12) != 0 || legacy_int(c, 13) != 0;
}

namespace {

// Called on each way out of the kernel, also the early ones, so a definition that did no contact
// work records zero forces and an estimate of 1e20. Entries 32 and 33 accumulate over the steps
// while the other sums are replaced. The two node numbers keep their last value when the step
// found none.
void write_sums(Step& k) {
  const int c = k.c;
  legacy_real(c, 7) = k.min_est;
  for (int d = 0; d < 3; ++d) legacy_real(c, 10 + d) = k.force_sum[d];
  legacy_real(c, 13) = k.max_pen;
  legacy_real(c, 31) = k.elastic;
  legacy_real(c, 32) += k.friction_work;
  legacy_real(c, 33) += k.damping_work;
  legacy_real(c, 34) = k.added;
  if (k.max_pen_node != 0) legacy_int(c, 10) = node_i2u(k.max_pen_node);
  if (k.min_est_node != 0) legacy_int(c, 16) = node_i2u(k.min_est_node);
}

}  // namespace

// Is 1 for a factor of 0, grows by about half the factor while that is small (2 gives about 2.0)
// and levels off: 100 gives about 40.3, and the limit is 1 + 25 pi, about 79.5.
double legacy_mass_factor(double sms_factor) { return 1.0 + 50.0 * std::atan(0.01 * sms_factor); }

// Positive p is a mass-based penalty already divided by the squared step: r1 = 0.1, a step of
// 0.001 and mass 2 give p = 1e5 and stiffness 0.5 * 1e5 * 2 = 1e5. The estimate then stays 1e20,
// so no step limit follows. Otherwise |p| acts per area, and damping follows sqrt(mass *
// stiffness). Zero area or zero p gives zero stiffness and leaves the estimate at 1e20.
void legacy_pair_stiffness(double p, double z, double mass, double node_area, double sf, double& stiffness,
                           double& damping, double& estimate) {
  estimate = 1e20;
  if (p > 0.0) {
    stiffness = 0.5 * p * mass;
    damping = z * mass;
    return;
  }
  const double a = node_area * std::fabs(p);
  if (a > 0.0) estimate = std::sqrt(mass / a);
  stiffness = sf * a;
  damping = z * std::sqrt(mass * stiffness);
}

// Works on one pair and updates fdisp in place. An open gap clears the stretch, so a later touch
// starts without old friction. The outputs are zeroed first, but gn, ut and ratio are set only for
// a closed pair; callers must check contact before reading them.
void legacy_penalty_force(PenaltyPair& q, double* fdisp) {
  q.contact = 0;
  for (double& f : q.force) f = 0.0;
  q.friction_work = q.elastic = q.damping_work = 0.0;
  if (q.gap >= 0.0) {
    fdisp[0] = fdisp[1] = fdisp[2] = 0.0;
    return;
  }
  q.contact = 1;
  const double* nc = q.normal;
  const double vn = dot(nc, q.vr);
  q.gn = std::fabs(q.cos_factor) * q.gap;
  double u[3];
  // The order matters: add this step's relative motion to the old stretch, take out the part along
  // the present normal so that a turning face leaves no normal part in the friction, then apply
  // the slip limit.
  for (int d = 0; d < 3; ++d) u[d] = fdisp[d] + q.dt * q.vr[d];
  const double un = dot(nc, u);
  for (int d = 0; d < 3; ++d) fdisp[d] = u[d] - un * nc[d];
  q.ut = std::sqrt(dot(fdisp, fdisp));
  const double limit = q.mu * std::fabs(q.gn);
  q.ratio = 1.0;
  // Coulomb limit expressed as a length, since normal and tangential springs share one stiffness.
  // With gn = -0.01 and mu = 0.3 the limit is 0.003; a stretch of 0.004 gives ratio 0.75 and is
  // cut back to 0.003. The work is limit times stiffness times the slipped 0.001.
  if (q.ut > limit) {
    q.ratio = limit / q.ut;
    q.friction_work = limit * q.stiffness * q.ut * (1.0 - q.ratio);
    for (int d = 0; d < 3; ++d) fdisp[d] *= q.ratio;
  }
  const double kp = q.pf * q.stiffness;
  // Both gn and the stretch enter with the sign of the motion into the face, so the slave receives
  // the negative of this force. Only the spring part is scaled by pf, the damping part is not.
  for (int d = 0; d < 3; ++d) q.force[d] = kp * (q.gn * nc[d] + fdisp[d]) + q.damping * vn * nc[d];
  const double slip = q.ratio * q.ut;
  q.elastic = 0.5 * q.stiffness * (q.gn * q.gn + slip * slip);
  q.damping_work = vn * q.damping * vn * q.dt;
}

// The contact's step data: the clock and the node, face and contact
// arrays of contact c (its own block of the per-contact node arrays).
void bind_step_arrays(Step& k, int c) {
  k.c = c;
  const int nn = k.nn = model_counts.node_count;
  // Start of the definition's block in arrays laid out definition by definition. It is 64 bits
  // wide because the product can pass the int range: 99 blocks of 30 million nodes are 2.97e9
  // entries.
  const std::int64_t block = std::int64_t{c - 1} * nn;
  k.time = run_clock.time;
  k.dt = run_clock.dt;
  // Softens a sudden drop of the step, since the positive penalty goes with 1 / dtm squared. If
  // the step falls from 1.0 to 0.5, dtm is 0.99, and the penalty rises by about 2 percent in this
  // step instead of fourfold.
  k.dtm = std::max(run_clock.dt, 0.99 * run_clock.dt_prev);
  k.dtmin = run_settings.min_time_step;
  k.x = pool_r + ip_node_coord;
  k.x0 = pool_r + ip_node_ini_coord;
  k.v = pool_r + ip_node_velo;
  k.nn_norm = pool_r + ip_node_norm;
  k.vabs = pool_r + ip_node_vabs;
  k.mass = pool_r + ip_node_mass;
  k.addmass = optional_array(POOL_R, named_slot::ip_node_addmass, pool_r, ip_node_addmass, nn);
  k.nsf = optional_array(POOL_R, named_slot::ip_sms_nsf, pool_r, ip_sms_nsf, nn);
  k.area = optional_array(POOL_R, named_slot::ip_node_area, pool_r, ip_node_area, nn);
  k.face_area = pool_r + ip_face_area;
  k.face_norm = pool_r + ip_face_norm;
  k.face_center = pool_r + ip_face_center;
  k.face_size = pool_r + ip_face_size;
  k.face_padding = pool_r + ip_face_padding;
  k.face_velo = pool_s + ip_face_velo;
  k.node_free = optional_array(POOL_I, named_slot::ip_node_free, pool_i, ip_node_free, nn);
  k.node_ext = optional_array(POOL_I, named_slot::ip_node_ext, pool_i, ip_node_ext, nn);
  const bool merges = !named_array_empty(POOL_I, named_slot::ip_node_merge) &&
                      !named_array_empty(POOL_I, named_slot::ip_merge_n2f);
  k.node_merge = merges ? pool_i + ip_node_merge : nullptr;
  k.merge_n2f = merges ? pool_i + ip_merge_n2f : nullptr;
  k.type2 = optional_array(POOL_I, named_slot::ip_node_type2, pool_i, ip_node_type2, nn);
  // More than nn entries are required because the row end of the last node is read at icon1[nn].
  const bool constraints = named_array_length(POOL_I, named_slot::ip_icon1) > nn;
  k.icon1 = constraints ? pool_i + ip_icon1 : nullptr;
  k.icon2 = constraints ? pool_i + ip_icon2 : nullptr;
  k.rcon2 = constraints ? pool_r + ip_rcon2 : nullptr;
  k.face1 = pool_i + ip_face_1;
  k.active = optional_array(POOL_I, named_slot::ip_cont_active, pool_i, ip_cont_active, nn);
  k.cforce = pool_r + ip_node_cforce + 3 * block;
  k.cmass = pool_r + ip_node_cmass + block;
  k.pressure = pool_s + ip_cont_pressure + block;
  k.friction = pool_s + ip_cont_friction + block;
  k.fricenrg = pool_s + ip_cont_fricenrg + block;
  k.wear = optional_array(POOL_S, named_slot::ip_cont_wear, pool_s, ip_cont_wear + block, block + nn);
  if (legacy_int(c, 12) == 0 && legacy_int(c, 13) == 0) k.wear = nullptr;
}

// Clears the contact's node results of the step and takes its friction
// (a coefficient or a curve), wear switches and penalty and damping
// factors (scaled by the step when given positive).
void prepare_step(Step& k, int c) {
  const int nn = k.nn;
  // Pressure, friction force and contact force start from zero each step. Friction energy and wear
  // are left alone here because they add up over the run. The contact mass is cleared by
  // contact_thread_worker before the kernel.
  std::fill_n(k.pressure, nn, 0.0f);
  std::fill_n(k.friction, nn, 0.0f);
  std::fill_n(k.cforce, 3 * std::int64_t{nn}, 0.0);
  const double r2 = legacy_real(c, 2);
  // An entry of -5 means curve 5, converted from the user's number to the internal one. mu then
  // stays 0, which is also the value handed over as the fallback for the curve.
  if (r2 <= -1.0) {
    k.friction_fn = curve_u2i(static_cast<std::int32_t>(std::lround(std::fabs(r2))), 0);
  } else {
    k.mu = r2;
  }
  k.wear_slave = legacy_int(c, 12);
  k.wear_master = legacy_int(c, 13);
  const double r1 = legacy_real(c, 1);
  if (r1 > 0.0) {
    k.p = r1 / (k.dtm * k.dtm);
    k.z = legacy_real(c, 5) / k.dtm;
  } else {
    k.p = r1;
    k.z = legacy_real(c, 5);
  }
}

// The flags are shared by all definitions, so they must be cleared while no worker runs; a worker
// clearing them would wipe the marks of the others.
void clear_contact_active() {
  if (named_array_empty(POOL_I, named_slot::ip_cont_active) || model_counts.node_count <= 0) return;
  std::fill_n(pool_i + ip_cont_active, model_counts.node_count, 0);
}

// A slave entry takes one of three ways: it is skipped while its distance budget lasts, it is
// found again by walking from its last face, or it goes through the bucket search. The state that
// links the steps is kept per entry: idface (last master face entry, 0 for none), parloc (local
// coordinates and gap), tsearch (remaining budget) and the friction stretch.
void legacy_contact_kernel(int c) {
  Step k;
  bind_step_arrays(k, c);
  const int nn = k.nn;

  // 1. Preparation.
  prepare_step(k, c);
  // Tested after prepare_step so that a definition outside its window still has its forces,
  // pressure and friction cleared rather than left from its last active step. Both ends of the
  // window belong to it.
  if (k.time < legacy_real(c, 3) || k.time > legacy_real(c, 4)) return write_sums(k);
  const ContactVariableScope variables(legacy_definition_reads_functions(c), contact_variables_snapshot());
  k.variables = &variables;

  const int mf_first = pool_i[ip_cont_ptr_mf + c - 1], mf_end = pool_i[ip_cont_ptr_mf + c];
  const int n_faces = mf_end - mf_first;
  const int sn_first = pool_i[ip_cont_ptr_sn + c - 1], sn_end = pool_i[ip_cont_ptr_sn + c];
  if (n_faces <= 0 || sn_end <= sn_first || k.node_ext == nullptr) return write_sums(k);
  // Slices by face count: n_faces + 1 bucket heads (one closing head per definition, hence the
  // extra c - 1), 40 entries per face and two cell values per face. The grid has to fit into
  // these.
  std::int32_t* heads = pool_i + ip_cont_ptr_buk + (mf_first - 1) + (c - 1);
  std::int32_t* entries = pool_i + ip_cont_buk + 40 * std::int64_t{mf_first - 1};
  double* cell_value = pool_r + ip_cont_vmax + 2 * std::int64_t{mf_first - 1};
  const std::int32_t* mface = pool_i + ip_cont_mface;

  // Bucket grid, rebuilt every third step and after a surface change.
  std::int32_t& gx = legacy_int(c, 41);
  std::int32_t& gy = legacy_int(c, 42);
  std::int32_t& gz = legacy_int(c, 43);
  if (run_flags.surface_rebuild_state != 0 || run_clock.step % 3 == 0 || gx < 1 || gy < 1 || gz < 1) {
    const int mn_first = pool_i[ip_cont_ptr_mn + c - 1], mn_end = pool_i[ip_cont_ptr_mn + c];
    double cell_size[3], box[6];
    face_bucket_grid(k.x, k.v, k.face1, pool_i + ip_face_4, pool_i + ip_face_5, pool_i + ip_face_ext, k.node_ext,
                     k.node_free, k.vabs, cell_size, box, pool_i + ip_cont_mnode + (mn_first - 1), mface,
                     pool_i + ip_cont_mfbuk + 6 * std::int64_t{mf_first - 1}, entries, heads, n_faces,
                     mn_end - mn_first, cell_value, mf_first, gx, gy, gz, legacy_real(c, 44), legacy_real(c, 45),
                     legacy_real(c, 46), legacy_real(c, 41), legacy_real(c, 42), legacy_real(c, 43));
  }
  const int ncount[3] = {gx, gy, gz};
  const double origin[3] = {legacy_real(c, 41), legacy_real(c, 42), legacy_real(c, 43)};
  const double cell[3] = {legacy_real(c, 44), legacy_real(c, 45), legacy_real(c, 46)};
  const double r6 = legacy_real(c, 6), r8 = legacy_real(c, 8);
  const bool merged_too = legacy_int(c, 11) != 0;
  const bool pair_test = legacy_int(c, 14) == 1;
  const bool particles = !named_array_empty(POOL_R, named_slot::ip_cont_rfree);
  // At time zero a pair is still searched and stored, but it gets forces only with a negative
  // penalty entry.
  const bool forces = k.time != 0.0 || k.p < 0.0;
  // 1-based cell index: origin 0, cell size 2 and x = 5 give floor(2.5) + 1 = 3. The negated
  // comparison also sends a value that is not a number to cell 1, and the upper limit is applied
  // before the cast so that a huge quotient cannot overflow int.
  const auto clamp_cell = [&](int d, double x) {
    const double q = cell[d] > 0.0 ? std::floor((x - origin[d]) / cell[d]) + 1.0 : 1.0;
    if (!(q >= 1.0)) return 1;
    return q > ncount[d] ? ncount[d] : static_cast<int>(q);
  };

  for (std::int64_t s = sn_first; s < sn_end; ++s) {
    const int n = pool_i[ip_cont_snode + s - 1];
    if (n < 1 || n > nn) continue;
    const bool free_node = k.node_free != nullptr && k.node_free[n - 1] == 1;
    if (free_node && !particles) continue;
    const double* x = k.x + 3 * std::int64_t{n - 1};
    const int ci = clamp_cell(0, x[0]), cj = clamp_cell(1, x[1]), ck = clamp_cell(2, x[2]);
    // The first direction runs fastest. In a 4 by 3 by 2 grid, cell (2, 3, 2) is 2 + 2 * 4 + 1 *
    // 12 = 22.
    const std::int64_t cnum = ci + std::int64_t{cj - 1} * ncount[0] + std::int64_t{ck - 1} * ncount[0] * ncount[1];
    const double step_distance = 1.1 * k.dt * (k.vabs[n - 1] + cell_value[2 * (cnum - 1)]);
    const bool takes_part = (merged_too || k.node_merge == nullptr || k.node_merge[n - 1] == 0 ||
                             k.merge_n2f[n - 1] != 0) &&
                            k.node_ext[n - 1] == 1;
    if (!takes_part) continue;
    std::int32_t& idface = pool_i[ip_cont_idface + s - 1];
    double* parloc = pool_r + ip_cont_parloc + 4 * (s - 1);
    double& tsearch = pool_r[ip_cont_tsearch + s - 1];
    double& pfac = pool_r[ip_cont_pfac_sf + s - 1];
    std::int32_t& inipflg = pool_i[ip_cont_inipflg + s - 1];
    double* inipmag = pool_r + ip_cont_inipmag + 3 * (s - 1);
    // No face can be reached while the budget exceeds this step's travel, so the search is skipped
    // and the budget reduced. With a budget of 1.0 and a travel of 0.3 it goes 0.67, 0.34, 0.01,
    // and the fourth step searches again. The remembered face is dropped, so that step goes
    // straight to the buckets.
    if (tsearch > step_distance) {
      idface = 0;
      tsearch -= 1.1 * step_distance;
      continue;
    }
    double vs[3];
    node_velocity(k, n, vs);
    const int attached = free_node ? 0 : 1;  // 1: the node belongs to elements
    double nearest = 1e10;
    int found = 0;  // master face entry in contact
    // The node list is copied with the projection because it may have been reversed for this face,
    // and the weights follow that order.
    std::int32_t found_nodes[16] = {};
    int found_type = 0;
    FaceProjection found_p;
    SlaveFaceTest base;
    base.dt = k.dt;
    base.time = k.time;
    base.max_initial = r8;
    base.offset = r6;
    base.pfac = &pfac;
    base.inipmag = inipmag;

    // 3. Walk from the face of the last contact over its neighbours.
    bool keep_gap = false;
    // Visits at most five faces, starting with the remembered one. A face whose exterior flag is 0
    // no longer counts as surface: the memory is cleared and the bucket search takes over.
    if (idface != 0) {
      int f = idface;
      const int start = mface[f - 1];
      for (int visit = 1; visit <= 5 && f != 0; ++visit) {
        const int F = mface[f - 1];
        if (pool_i[ip_face_ext + F - 1] == 0) {
          idface = 0;
          break;
        }
        double a0 = 0.0;
        if (visit > 1) {
          // The clamp keeps the angle between about 0.64 and 2.5, so its sine is at least 0.6 and
          // the extra tolerance on a neighbour lies between 0.0036 and 0.006 of the start face's
          // size, even for coplanar faces.
          const double cw = std::clamp(dot(k.face_norm + 3 * std::int64_t{start - 1}, k.face_norm + 3 * std::int64_t{F - 1}), -0.8, 0.8);
          const double w = std::acos(cw);
          a0 = w >= 1.5708 ? 0.006 * k.face_size[start - 1] : 0.006 * k.face_size[start - 1] * std::fabs(std::sin(w));
        }
        std::int32_t nodes[16] = {};
        face_nodes(F, nodes);
        const int type = face_type_of(k, F);
        // Reversing the nodes renumbers the sides, while the neighbour table keeps the stored
        // numbering. The map leads back: sides 1 and 2 swap on a triangle, sides 1 and 3 on a
        // quadrilateral.
        int side_map[4] = {1, 2, 3, 4};
        if (pool_i[ip_face_ext + F - 1] == -1) {
          reverse_face_nodes(nodes, type);
          if (type % 2 == 1) {
            side_map[0] = 2, side_map[1] = 1, side_map[2] = 3;
          } else {
            side_map[0] = 3, side_map[1] = 2, side_map[2] = 1, side_map[3] = 4;
          }
        }
        FaceProjection p;
        for (int d = 0; d < 3; ++d) p.local[d] = parloc[d];
        p.gap = parloc[3];
        SlaveFaceTest t = base;
        t.speed = 1.5 * speed_bound(k, F, vs);
        // The last penetration is part of the tolerance, so a node that is already deep in the
        // face is not lost. The last term is small: an area of 4 adds 0.002.
        t.tolerance = std::max(0.0, -parloc[3]) + a0 + 0.001 * std::sqrt(std::max(k.face_area[F - 1], 0.0));
        check_slave_on_face(k.x, x, k.nn_norm, nodes, type, n, attached, k.face_norm + 3 * std::int64_t{F - 1},
                            k.face_area[F - 1], p, t);
        nearest = std::min(nearest, std::fabs(p.gap * p.cos_factor));
        if (t.contact == 1) {
          int allowed = 1;
          if (pair_test) partner_face_test(s, sn_first, F, allowed);
          if (pool_i[ip_face_ext + F - 1] != 0 && allowed == 1) {
            found = f;
            found_p = p;
            found_type = type;
            std::copy(nodes, nodes + 16, found_nodes);
          } else {
            // The face was touched but ruled out for this entry. The stored gap is then kept,
            // while the bucket search still runs because nothing was found.
            keep_gap = true;
          }
          break;
        }
        // The node is not outside this face, merely not in contact with it, so moving on to a
        // neighbour would not help.
        if (t.outside_measure <= 0.0) break;
        parloc[0] = parloc[1] = parloc[2] = 0.0;
        const double* z = p.local;
        int side = 0;
        // Chooses the side the point left through. On a triangle the smallest coordinate decides;
        // on a quadrilateral the larger of the two in size does, so (1.3, 0.2) leaves through side
        // 2 and (0.1, -1.4) through side 1. A neighbour of 0 ends the walk.
        if (type % 2 == 1) {
          side = (z[0] <= z[1] && z[0] <= z[2]) ? 2 : (z[1] <= z[2] ? 3 : 1);
        } else if (std::fabs(z[1]) <= std::fabs(z[0])) {
          side = z[0] > 1.0 ? 2 : 4;
        } else {
          side = z[1] < -1.0 ? 1 : 3;
        }
        f = pool_i[ip_cont_neigh + 4 * std::int64_t{f - 1} + side_map[side - 1] - 1];
      }
    }
    if (found == 0 && !keep_gap) parloc[3] = 0.0;

    // 4. Bucket search.
    if (found == 0) {
      double* fd = pool_r + ip_cont_fdisp + 3 * (s - 1);
      // The walk lost the contact, so the friction stretch starts from zero even if the search
      // finds the same face again.
      fd[0] = fd[1] = fd[2] = 0.0;
      const double* v = k.v + 3 * std::int64_t{n - 1};
      int lo[3], hi[3];
      bool empty = false;
      for (int d = 0; d < 3; ++d) {
        // The range covers the cells the node would cross in ten steps at its present velocity,
        // extended only in the direction of motion.
        const double a = cell[d] > 0.0 ? std::floor((x[d] + std::min(0.0, v[d]) * 10.0 * k.dt - origin[d]) / cell[d]) + 1.0 : 1.0;
        const double b = cell[d] > 0.0 ? std::floor((x[d] + std::max(0.0, v[d]) * 10.0 * k.dt - origin[d]) / cell[d]) + 1.0 : 1.0;
        // Both ends clamped into the grid; a range that is not a number is
        // empty.
        if (!std::isfinite(a) || !std::isfinite(b)) {
          empty = true;
          lo[d] = hi[d] = 1;
          continue;
        }
        lo[d] = static_cast<int>(std::clamp<double>(a, 1.0, ncount[d]));
        hi[d] = static_cast<int>(std::clamp<double>(b, 1.0, ncount[d]));
      }
      // Second choice: a penetrated face that the node misses by less than this measure. It is
      // used only when no face gives a true contact, which catches nodes passing between two
      // faces.
      double best = 0.005;
      int best_f = 0;
      std::int32_t best_nodes[16] = {};
      int best_type = 0;
      FaceProjection best_p;
      for (int i = lo[0]; i <= hi[0] && !empty && found == 0; ++i)
        for (int j = lo[1]; j <= hi[1] && found == 0; ++j)
          for (int l = lo[2]; l <= hi[2] && found == 0; ++l) {
            const std::int64_t cellno = i + std::int64_t{j - 1} * ncount[0] + std::int64_t{l - 1} * ncount[0] * ncount[1];
            for (int at = heads[cellno - 1]; at < heads[cellno] && found == 0; ++at) {
              const int f = entries[at - 1];
              const int F = mface[f - 1];
              if (pool_i[ip_face_ext + F - 1] == 0) continue;
              const double* fnorm = k.face_norm + 3 * std::int64_t{F - 1};
              // Skips faces whose normal is within 60 degrees of the node's own, since opposing
              // surfaces have normals pointing against each other.
              if (dot(k.nn_norm + 3 * std::int64_t{n - 1}, fnorm) > 0.5) continue;
              std::int32_t nodes[16] = {};
              face_nodes(F, nodes);
              const int type = face_type_of(k, F);
              const int count = std::max(3, face_type_node_count(type));
              // A node cannot touch a face it is a corner of.
              if (std::find(nodes, nodes + count, n) != nodes + count) continue;
              const double B0 = 0.0002 * std::sqrt(std::max(k.face_area[F - 1], 0.0));
              const double u = speed_bound(k, F, vs);
              if (pair_test) {
                int allowed = 1;
                partner_face_test(s, sn_first, F, allowed);
                if (allowed == 0) continue;
              }
              const double* centre = k.face_center + 3 * std::int64_t{F - 1};
              float diff[3];
              for (int d = 0; d < 3; ++d) diff[d] = static_cast<float>(x[d] - centre[d]);
              const double q = std::fabs(fnorm[0] * diff[0] + fnorm[1] * diff[1] + fnorm[2] * diff[2]);
              const double L = 1.74 * k.dt * u + B0 + r8 + r6 + k.face_padding[F - 1];
              // L is how far the pair can close in this step plus tolerance, offsets and padding.
              // At time zero the distance does not matter, so deep starting penetrations are
              // tested too.
              if (k.time == 0.0 || q <= L) {
                FaceProjection p;
                SlaveFaceTest t = base;
                t.speed = u;
                t.tolerance = B0;
                int ftype = 0;
                check_slave_on_candidate_face(F, nodes, n, attached, x, nearest, &inipflg, p, t, ftype);
                if (t.contact == 1) {
                  found = f;
                  found_p = p;
                  found_type = ftype;
                  std::copy(nodes, nodes + 16, found_nodes);
                } else if (p.gap < 0.0 && std::fabs(p.gap) < t.tolerance && t.outside_measure < best) {
                  best = t.outside_measure;
                  best_f = f;
                  best_p = p;
                  best_type = ftype;
                  std::copy(nodes, nodes + 16, best_nodes);
                }
              }
              if (q > L) {
                // Lower estimate of the distance to a face out of reach; the larger of two bounds
                // is taken. Plane distance 5 with L = 1 gives 4, centre distance 6 with size 2
                // gives 4.6, so 4.6 counts towards the budget.
                const double dist = std::sqrt(dot(x, x) - 2.0 * dot(x, centre) + dot(centre, centre));
                nearest = std::min(nearest, std::max(q - L, dist - 0.7 * k.face_size[F - 1]));
              }
            }
          }
      if (found == 0 && best_f != 0) {
        found = best_f;
        found_p = best_p;
        found_type = best_type;
        std::copy(best_nodes, best_nodes + 16, found_nodes);
      }
      if (found == 0) {
        idface = 0;
        double budget = nearest;
        for (int d = 0; d < 3; ++d) {
          const double a = cell[d] > 0.0 ? std::floor((x[d] + std::min(0.0, v[d]) * 10.0 * k.dt - origin[d]) / cell[d]) + 1.0 : 1.0;
          const double b = cell[d] > 0.0 ? std::floor((x[d] + std::max(0.0, v[d]) * 10.0 * k.dt - origin[d]) / cell[d]) + 1.0 : 1.0;
          // Faces outside the searched cells were not seen, so the distance to the walls of that
          // range also limits the budget.
          budget = std::min({budget, x[d] - (origin[d] + (a - 1.0) * cell[d]), origin[d] + b * cell[d] - x[d]});
        }
        // This step's travel is taken off at once. A budget that is not finite becomes 0, which
        // makes the next step search again.
        tsearch = std::isfinite(budget) ? budget - 1.1 * step_distance : 0.0;
        continue;
      }
    }

    // 5. Contact of the slave with master face entry found.
    idface = found;
    for (int d = 0; d < 3; ++d) parloc[d] = found_p.local[d];
    parloc[3] = found_p.gap;
    for (int d = 0; d < 3; ++d) pool_r[ip_cont_xfn + 3 * (s - 1) + d] = found_p.normal[d];
    if (forces) legacy_pair_force(k, s, n, found_nodes, std::max(3, face_type_node_count(found_type)), found_p, pfac);
    // With no budget left the next step cannot skip this entry and starts its walk from the face
    // stored above.
    tsearch = 0.0;
  }
  write_sums(k);
}

// The contact mass is cleared first because the kernel adds to it. The edge contact has to follow
// the kernel, which zeroes the contact forces at its start.
void contact_thread_worker(int c) {
  const int nn = model_counts.node_count;
  std::fill_n(pool_r + ip_node_cmass + std::int64_t{c - 1} * nn, nn, 0.0);
  legacy_contact_kernel(c);
  legacy_edge_contact(c);
}

namespace {

// Each running thread holds a pointer into seconds, so that vector must not be resized between
// start and join.
struct LegacyWorkers {
  std::vector<std::thread> threads;
  std::vector<double> seconds;
};
LegacyWorkers legacy_workers;

void timed_worker(int c, double* seconds) {
  name_worker_thread();
  set_curve_cache_stores(false);
  const auto t0 = std::chrono::steady_clock::now();
  contact_thread_worker(c);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

// The threads of the previous step must have been joined before this call: clearing a vector with
// a joinable thread ends the program.
void start_legacy_contact_workers() {
  const int n = model_counts.legacy_contact_count;
  LegacyWorkers& w = legacy_workers;
  w.threads.clear();
  if (n < 1) return;
  for (int c = 1; c <= n; ++c)
    if (legacy_definition_reads_functions(c)) {
      // Taken once, before the first thread starts, and shared by all definitions that read
      // functions; hence the break.
      snapshot_contact_variables();
      break;
    }
  // Sized for every definition the model has: no fixed table to overrun.
  w.seconds.assign(static_cast<std::size_t>(n), 0.0);
  w.threads.reserve(static_cast<std::size_t>(n));
  // A definition outside its activity window only clears its slices and
  // writes its step values: that is done here rather than on a thread.
  const double t = run_clock.time;
  for (int c = 1; c <= n; ++c) {
    if (t < legacy_real(c, 3) || t > legacy_real(c, 4)) {
      contact_thread_worker(c);
      continue;
    }
    w.threads.emplace_back(timed_worker, c, &w.seconds[static_cast<std::size_t>(c - 1)]);
  }
}

// Waits for all workers, so the contact results are complete only after this returns. The value is
// the longest single worker time, not the sum: 0.2, 0.5 and 0.3 give 0.5. Definitions handled
// without a thread count as 0.
float join_legacy_contact_workers() {
  LegacyWorkers& w = legacy_workers;
  for (std::thread& t : w.threads)
    if (t.joinable()) t.join();
  w.threads.clear();
  double slowest = 0.0;
  for (const double s : w.seconds) slowest = std::max(slowest, s);
  return static_cast<float>(slowest);
}
