#include "core/integration/boundary_conditions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/input/keyword_codes.h"
#include "core/threads/team_threads.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/integration/bc_motion_setup.h"
#include "core/integration/integration_state.h"
#include "core/integration/nonfinite_values.h"
#include "core/integration/selective_mass.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/model_counts.h"

namespace {

// What first_step_force_change returns: filled by the phase-2 call of the
// run's first step, cleared by every later one, so it never outlives the
// step (a restart dump needs none of it).
std::vector<double> first_step_change;

// Local frame of an entry at a node: origin and three unit axes.
struct Frame {
  double o[3] = {0, 0, 0};
  double e[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

Frame entry_frame(int csys, const double* x) {
  Frame f;
  if (csys <= 0) return f;
  const double* r = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (csys - 1);
  const int type = pool_i[ip_csys_idat + std::int64_t{kCsysInts} * (csys - 1) + 1];
  for (int d = 0; d < 3; ++d) f.o[d] = r[d];
  if (type == 2) {
    const double* a = r + 3;
    double p[3] = {x[0] - f.o[0], x[1] - f.o[1], x[2] - f.o[2]};
    const double pa = p[0] * a[0] + p[1] * a[1] + p[2] * a[2];
    double rad[3] = {p[0] - pa * a[0], p[1] - pa * a[1], p[2] - pa * a[2]};
    const double len = std::sqrt(rad[0] * rad[0] + rad[1] * rad[1] + rad[2] * rad[2]);
    if (len > 0.0)
      for (double& c : rad) c /= len;
    const double tan[3] = {a[1] * rad[2] - a[2] * rad[1], a[2] * rad[0] - a[0] * rad[2], a[0] * rad[1] - a[1] * rad[0]};
    for (int d = 0; d < 3; ++d) {
      f.e[0][d] = rad[d];
      f.e[1][d] = tan[d];
      f.e[2][d] = a[d];
    }
  } else {
    for (int i = 0; i < 3; ++i)
      for (int d = 0; d < 3; ++d) f.e[i][d] = r[3 + 3 * i + d];
  }
  return f;
}

inline void to_local(const Frame& f, const double* g, double* l) {
  for (int i = 0; i < 3; ++i) l[i] = f.e[i][0] * g[0] + f.e[i][1] * g[1] + f.e[i][2] * g[2];
}
inline void to_global(const Frame& f, const double* l, double* g) {
  for (int d = 0; d < 3; ++d) g[d] = f.e[0][d] * l[0] + f.e[1][d] * l[1] + f.e[2][d] * l[2];
}

// Per-step evaluation cache of consecutive entries naming the same curve.
struct CurveCache {
  int curve = 0, type = -1;
  double value = 0.0;
  int function = 0;
  bool active = true;
};


double curve_at(int curve, double t, bool uncached) {
  double r = 0.0;
  if (uncached) {
    const double saved = expression_run_state.time;
    set_function_time(t);
    load_curve_uncached(curve, t, r);
    set_function_time(saved);
  } else {
    r = load_curve(curve, t);
  }
  return r;
}

// Curve value of a motion entry (translation: value to set; rotation: spin).
// The unscaled value is reused for the next entry with the same curve and
// type; acceleration entries and node-state functions always evaluate.
double motion_value(int curve, int type, double scale, bool rotational, bool reuse, CurveCache& cache) {
  const IntegrationState& st = integration_state;
  if (reuse && cache.curve == curve && cache.type == type && type != 0) return scale * cache.value;
  double value;
  if (type == 2) {
    const double c1 = curve_at(curve, st.time + st.dt, true);
    double c0 = curve_at(curve, st.time, true);
    if (!rotational && st.time == 0.0) c0 = 0.0;
    value = st.dt > 0.0 ? (c1 - c0) / st.dt : 0.0;
  } else if (type == 1 && rotational) {
    value = curve_at(curve, st.time, true);
  } else {
    value = curve_at(curve, st.time, false);
  }
  const bool reusable = curve_kind(curve) != 3;
  cache.curve = reusable ? curve : 0;
  cache.type = type;
  cache.value = value;
  return scale * value;
}

bool entry_active(const double* rr, int function, CurveCache& cache) {
  const IntegrationState& st = integration_state;
  const double b = rr[1], d = rr[2], t = st.time;
  const bool window = b == d ? (b <= t && t <= d + st.dt) : (b <= t && t <= d);
  if (!window) return false;
  if (function <= 0) return true;
  if (cache.function != function) {
    cache.function = function;
    cache.active = load_curve(function, t) > 0.0;
  }
  return cache.active;
}

// Applies one entry to local velocity vl and acceleration al at position rl.
void apply_entry(int j, int curve, int type, double scale, const double* rl, double* vl, double* al, int node,
                 bool reuse, CurveCache& cache, double spin_current) {
  if (j <= 3) {
    const int i = j - 1;
    if (curve == 0) {
      vl[i] = 0.0;
      al[i] = 0.0;
      return;
    }
    const double value = motion_value(curve, type, scale, false, reuse, cache);
    (void)node;
    if (!finite_load_value(value, kCodeBcMotion, curve)) return;
    if (type == 0) {
      al[i] = value;
    } else {
      vl[i] = value;
      al[i] = 0.0;
    }
    return;
  }
  // Rotation about local axis m: in-plane axes p, q.
  const int m = j - 4;
  const int p = (m + 1) % 3, q = (m + 2) % 3;
  const double s2 = rl[p] * rl[p] + rl[q] * rl[q];
  if (s2 == 0.0) return;
  const double vr = (vl[p] * rl[p] + vl[q] * rl[q]) / s2;
  const double ar = (al[p] * rl[p] + al[q] * rl[q]) / s2;
  if (curve == 0) {
    vl[p] = vr * rl[p];
    vl[q] = vr * rl[q];
  } else {
    double omega;
    if (type == 0) {
      omega = spin_current + motion_value(curve, type, scale, true, false, cache) * integration_state.dt;
    } else {
      omega = motion_value(curve, type, scale, true, reuse, cache);
    }
    if (!finite_load_value(omega, kCodeBcMotion, curve)) return;
    vl[p] = vr * rl[p] - rl[q] * omega;
    vl[q] = vr * rl[q] + rl[p] * omega;
  }
  al[p] = ar * rl[p];
  al[q] = ar * rl[q];
}

inline double* presc_record(int command) { return pool_r + ip_presc_data + std::int64_t{kPrescRecordReals} * (command - 1); }

// Node-state functions of non-corner nodes give end-of-step coordinates.
void mark_end_coordinate(int curve, int csys, int j, int node) {
  if (j > 3 || csys != 0 || curve <= 0 || curve_kind(curve) != 3) return;
  const std::int32_t* type = QN_INT(ip_node_type);
  if (type != nullptr && type[node - 1] == 1) return;
  if (std::int32_t* predir = QN_INT(ip_node_predir)) {
    predir[3 * std::int64_t{node - 1} + j - 1] = 1;
    integration_state.prescribed_coord_flag = 1;
  }
}

std::int64_t array_length(PoolLetter letter, int slot) {
  return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
}

// The velocity every node would reach at the end of the step, v + h a.
void step_velocities(std::vector<double>& out) {
  const std::int64_t n3 = 3 * std::int64_t{model_counts.node_count};
  const double h = integration_state.mid_step;
  const double* v = pool_r + ip_node_velo;
  const double* a = pool_r + ip_node_acc;
  out.resize(static_cast<std::size_t>(n3));
  for (std::int64_t k = 0; k < n3; ++k) out[k] = v[k] + h * a[k];
}

// The change this phase gave the end-of-step velocities against the solve
// (`solved`), taken on by the free nodes through the mass matrix. Changes
// at rounding level (a component already held) count as none, so that the
// extra solve runs only when a constraint takes hold (the first step of a
// symmetry plane under a moving body) or a prescribed motion changes.
void follow_imposed_changes(std::vector<double>& solved) {
  std::vector<double> now;
  step_velocities(now);
  double scale = 0.0;
  for (std::size_t k = 0; k < now.size(); ++k) scale = std::max({scale, std::fabs(now[k]), std::fabs(solved[k])});
  const double floor = 1e-12 * scale;
  bool any = false;
  for (std::size_t k = 0; k < now.size(); ++k) {
    const double change = now[k] - solved[k];
    solved[k] = std::fabs(change) > floor ? change : 0.0;
    any = any || solved[k] != 0.0;
  }
  if (any) sms_follow_imposed_changes(solved.data(), pool_r + ip_node_velo);
}

// The directions that the motion entries of this step prescribe at each
// node, and the node's velocity before the first of them set it. The work
// of the motion is booked per node once all its entries have acted: a node
// held in x, y and z and turned by a spin ends with the spin's velocity,
// and only the change from its old velocity to that one is work done on
// it. Kept between steps so that the step allocates nothing once they have
// grown.
struct PrescribedNode {
  int node = 0;
  int count = 0;
  double before[3] = {0.0, 0.0, 0.0};
  double dir[6][3] = {};
};
std::vector<PrescribedNode> prescribed_nodes;
std::vector<int> prescribed_slot;  // per node: index in prescribed_nodes + 1, 0 for none

void note_prescribed_direction(int node, const double* before, const double* dir) {
  const std::size_t n = static_cast<std::size_t>(model_counts.node_count);
  if (prescribed_slot.size() != n) prescribed_slot.assign(n, 0);
  int& slot = prescribed_slot[static_cast<std::size_t>(node - 1)];
  if (slot == 0) {
    prescribed_nodes.emplace_back();
    PrescribedNode& p = prescribed_nodes.back();
    p.node = node;
    for (int d = 0; d < 3; ++d) p.before[d] = before[d];
    slot = static_cast<int>(prescribed_nodes.size());
  }
  PrescribedNode& p = prescribed_nodes[static_cast<std::size_t>(slot - 1)];
  if (p.count == 6) return;
  for (int d = 0; d < 3; ++d) p.dir[p.count][d] = dir[d];
  ++p.count;
}

// Books the work of the prescribed motion of every node noted this step.
// Along the directions the entries prescribe (made orthonormal, so that a
// direction two entries share counts once), the motion cancels the node's
// force and changes its velocity from v(n-1/2) to v(n+1/2): the force's part
// goes with the other external forces into the coordinate update's work, the
// velocity change gives 1/2 m (v(n+1/2)^2 - v(n-1/2)^2), booked here. The rows
// book kinetic energy centred on time n, 1/2 m v(n-1/2) . w with w = v(n-1/2)
// + dt(n-1) a(n): the difference to the half-step form is kept apart as work
// ahead of time n. The end velocity is v + h a as the velocity update forms
// it, so a direction the node's constraint code fixes (it does not move)
// books none.
void book_prescribed_work(const std::int32_t* node_bc) {
  IntegrationState& st = integration_state;
  const double* vel = pool_r + ip_node_velo;
  const double* acc = pool_r + ip_node_acc;
  const double* mass = pool_r + ip_node_mass;
  const double* force = pool_r + ip_node_force;
  double* eforce = pool_r + ip_node_eforce;
  for (const PrescribedNode& p : prescribed_nodes) {
    prescribed_slot[static_cast<std::size_t>(p.node - 1)] = 0;
    double basis[3][3];
    int k = 0;
    for (int i = 0; i < p.count && k < 3; ++i) {
      double b[3] = {p.dir[i][0], p.dir[i][1], p.dir[i][2]};
      for (int l = 0; l < k; ++l) {
        const double c = b[0] * basis[l][0] + b[1] * basis[l][1] + b[2] * basis[l][2];
        for (int d = 0; d < 3; ++d) b[d] -= c * basis[l][d];
      }
      const double len = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
      if (!(len > 1e-6)) continue;
      for (int d = 0; d < 3; ++d) basis[k][d] = b[d] / len;
      ++k;
    }
    const std::int64_t nk = 3 * std::int64_t{p.node - 1};
    const double* f = constraint_factors(node_bc != nullptr ? node_bc[p.node - 1] : 0);
    double w[3];
    for (int d = 0; d < 3; ++d) w[d] = f[d] * (vel[nk + d] + acc[nk + d] * st.mid_step);
    const double m = mass[p.node - 1];
    for (int l = 0; l < k; ++l) {
      const double* e = basis[l];
      const double r = force[nk] * e[0] + force[nk + 1] * e[1] + force[nk + 2] * e[2];
      for (int d = 0; d < 3; ++d) eforce[nk + d] -= r * e[d];
      if (!(st.mid_step > 0.0)) continue;
      const double before = p.before[0] * e[0] + p.before[1] * e[1] + p.before[2] * e[2];
      const double after = w[0] * e[0] + w[1] * e[1] + w[2] * e[2];
      const double centred = before + st.dt_old / st.mid_step * (after - before);
      const double gained = 0.5 * m * (after * after - before * before);
      st.external_work += gained;
      st.external_work_step += gained;
      st.prescribed_work_ahead += 0.5 * m * (after * after - before * centred);
    }
  }
  prescribed_nodes.clear();
}

}  // namespace

void apply_boundary_conditions(int phase) {
  if (phase == 1) apply_rigid_node_motion();
  if (phase == 2) apply_prescribed_motion();
  if (integration_state.position_exchange_on != 0 && integration_hooks.position_exchange != nullptr)
    integration_hooks.position_exchange(phase);
}

namespace {

// Clears the components of a node that symmetry plane code k (normal or
// line direction in `dir`) sets: the normal of a plane, the two across a
// line, all three when the direction is not a global axis or the node is
// held.
void mark_symmetry_components(int k, const double* dir, double* set) {
  if (k < 1 || k > 7) return;
  int axis = -1;
  if (k <= 6)
    for (int c = 0; c < 3 && axis < 0; ++c)
      if (std::fabs(dir[3 * (k - 1) + c]) > 0.999) axis = c;
  for (int c = 0; c < 3; ++c)
    if (axis < 0 || (k <= 3) == (c == axis)) set[c] = 0.0;
}

// Clears the components that the velocity update holds by the node's
// constraint code, and every component of a rigid body's node.
void mark_held_components(const std::int32_t* node_bc) {
  const std::int32_t* rigid = QN_INT(ip_node_rigid);
  for (int i = 0; i < model_counts.node_count; ++i) {
    double* set = first_step_change.data() + 3 * std::int64_t{i};
    const double* f = constraint_factors(node_bc != nullptr ? node_bc[i] : 0);
    const bool on_body = rigid != nullptr && rigid[i] != 0;
    for (int c = 0; c < 3; ++c)
      if (on_body || f[c] == 0.0) set[c] = 0.0;
  }
}

}  // namespace

const std::vector<double>& first_step_force_change() { return first_step_change; }

void motion_frame_axis(int csys, const double* x, int j, double axis[3]) {
  const Frame f = entry_frame(csys, x);
  for (int d = 0; d < 3; ++d) axis[d] = f.e[j - 1][d];
}

void hold_symmetry_components(int k, const double* dir, double* u) {
  if (k >= 1 && k <= 3) {
    const double* d = dir + 3 * (k - 1);
    const double ud = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
    for (int c = 0; c < 3; ++c) u[c] -= ud * d[c];
  } else if (k >= 4 && k <= 6) {
    const double* d = dir + 3 * (k - 1);
    const double ud = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
    for (int c = 0; c < 3; ++c) u[c] = ud * d[c];
  } else if (k == 7) {
    u[0] = u[1] = u[2] = 0.0;
  }
}

void apply_rigid_node_motion() {
  IntegrationState& st = integration_state;
  st.mid_step = 0.5 * (st.dt_old + st.dt);
  st.external_work_step = 0.0;
  const int n = model_counts.node_count;
  const bool sms = st.sms_active != 0;
  std::int32_t* sms_bc = sms ? QN_INT(ip_sms_bc) : nullptr;
  if (sms_bc != nullptr)
    for (std::int64_t k = 0; k < 3 * std::int64_t{n}; ++k) sms_bc[k] = 1;
  if (std::int32_t* predir = QN_INT(ip_node_predir))
    for (std::int64_t k = 0; k < 3 * std::int64_t{n}; ++k) predir[k] = 0;
  st.prescribed_coord_flag = 0;
  for (int c = 1; c <= st.presc_command_count; ++c)
    for (int d = 9; d < 12; ++d) presc_record(c)[d] = 0.0;

  const std::int32_t* ptr = QN_INT(ip_node_ptr_pre);
  const std::int32_t* rigid = QN_INT(ip_node_rigid);
  if (ptr == nullptr || rigid == nullptr) return;
  const std::int32_t* ipresc = pool_i + ip_node_ipresc;
  double* rpresc = pool_r + ip_node_rpresc;
  const double* x = pool_r + ip_node_coord;
  const double* vel = pool_r + ip_node_velo;
  const double* acc = pool_r + ip_node_acc;
  const double* mass = pool_r + ip_node_mass;
  double* eforce = pool_r + ip_node_eforce;
  CurveCache cache;
  for (int j = 1; j <= 6; ++j) {
    const int first = ptr[j - 1], end = ptr[6 * std::int64_t{n} + j - 1];
    for (int k = first; k < end; ++k) {
      const std::int32_t* ii = ipresc + kPrescEntryInts * std::int64_t{k - 1};
      double* rr = rpresc + kPrescEntryReals * std::int64_t{k - 1};
      const int node = ii[4];
      if (node <= 0 || rigid[node - 1] == 0) continue;
      if (!entry_active(rr, ii[5], cache)) continue;
      const std::int64_t nk = 3 * std::int64_t{node - 1};
      const Frame f = entry_frame(ii[3], x + nk);
      double vl[3], al[3], rl[3], rg[3] = {x[nk] - f.o[0], x[nk + 1] - f.o[1], x[nk + 2] - f.o[2]};
      to_local(f, vel + nk, vl);
      to_local(f, acc + nk, al);
      to_local(f, rg, rl);
      if (sms_bc != nullptr && ii[3] == 0 && j <= 3) sms_bc[nk + j - 1] = 0;
      if (ii[0] > 0 && curve_kind(ii[0]) == 3) set_node_variables(node);
      double spin = 0.0;
      if (j >= 4 && ii[0] > 0 && ii[1] == 0 && integration_hooks.rigid_body_spin != nullptr) {
        double w[3];
        integration_hooks.rigid_body_spin(rigid[node - 1], w);
        spin = w[0] * f.e[j - 4][0] + w[1] * f.e[j - 4][1] + w[2] * f.e[j - 4][2];
      }
      apply_entry(j, ii[0], ii[1], rr[0], rl, vl, al, node, true, cache, spin);
      mark_end_coordinate(ii[0], ii[3], j, node);
      double vp[3];
      to_global(f, vl, vp);
      for (int d = 0; d < 3; ++d) rr[3 + d] += st.dt_old * vp[d];
      const double h = std::max(rr[6], st.dt);
      rr[6] = h;
      if (h <= 0.0) continue;
      double force[3];
      for (int d = 0; d < 3; ++d) force[d] = mass[node - 1] * (rr[3 + d] - x[nk + d]) / (h * h);
      const int axis = j <= 3 ? j - 1 : j - 4;
      const double* e = f.e[axis];
      const double fj = force[0] * e[0] + force[1] * e[1] + force[2] * e[2];
      double* rec = presc_record(ii[2]);
      for (int d = 0; d < 3; ++d) {
        rec[d] += fj * e[d];
        eforce[nk + d] += e[d] * fj;
      }
    }
  }
}

void apply_prescribed_motion() {
  IntegrationState& st = integration_state;
  st.mid_step = 0.5 * (st.dt_old + st.dt);
  const int n = model_counts.node_count;
  const bool sms = st.sms_active != 0;
  std::int32_t* sms_bc = sms ? QN_INT(ip_sms_bc) : nullptr;
  std::int32_t* node_bc = QN_INT(ip_node_bc);
  // With mass scaling the solve reads fixed directions from ip_node_bc; the
  // *NODE codes are kept in a second half of the array so that they survive
  // the per-step rebuild of the first half.
  std::int32_t* node_codes = nullptr;
  if (sms && node_bc != nullptr) {
    if (array_length(POOL_I, named_slot::ip_node_bc) < 2 * std::int64_t{n}) {
      db_extend_long_i("ip_node_bc", 1, n);
      node_bc = pool_i + ip_node_bc;
      for (int i = 0; i < n; ++i) node_bc[n + i] = node_bc[i];
      sms_bc = QN_INT(ip_sms_bc);
    }
    node_codes = node_bc + n;
    // The first half starts every step from the *NODE codes; held entries and
    // symmetry planes add their fixed directions below.
    for (int i = 0; i < n; ++i) node_bc[i] = node_codes[i];
  }
  if (sms_bc != nullptr)
    for (std::int64_t k = 0; k < 3 * std::int64_t{n}; ++k) sms_bc[k] = 1;
  // With the coupled mass matrix of selective mass scaling, what this phase
  // sets is compared with what the solve gave, so that the free nodes can
  // follow it (below).
  const bool coupled_mass = st.sms_active == 1 && st.time >= st.sms_start_time && QN_REAL(ip_sms_precon) != nullptr;
  std::vector<double> solved;
  if (coupled_mass) step_velocities(solved);
  st.prescribed_work_ahead = 0.0;
  // The velocity change of the forces, h a, before the conditions below set
  // their components.
  const bool first_step = first_step_of_run(st);
  first_step_change.clear();
  if (first_step) {
    const double* a = pool_r + ip_node_acc;
    first_step_change.resize(3 * static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < first_step_change.size(); ++k) first_step_change[k] = st.mid_step * a[k];
  }

  const std::int32_t* ptr = QN_INT(ip_node_ptr_pre);
  if (ptr != nullptr) {
    const std::int32_t* rigid = QN_INT(ip_node_rigid);
    const std::int32_t* ipresc = pool_i + ip_node_ipresc;
    const double* rpresc = pool_r + ip_node_rpresc;
    const double* x = pool_r + ip_node_coord;
    double* vel = pool_r + ip_node_velo;
    double* acc = pool_r + ip_node_acc;
    const double* force = pool_r + ip_node_force;
    CurveCache cache;
    for (int j = 1; j <= 6; ++j) {
      const int first = ptr[j - 1], end = ptr[6 * std::int64_t{n} + j - 1];
      for (int k = first; k < end; ++k) {
        const std::int32_t* ii = ipresc + kPrescEntryInts * std::int64_t{k - 1};
        const double* rr = rpresc + kPrescEntryReals * std::int64_t{k - 1};
        const int node = ii[4];
        if (node <= 0 || (rigid != nullptr && rigid[node - 1] != 0)) continue;
        if (!entry_active(rr, ii[5], cache)) continue;
        const std::int64_t nk = 3 * std::int64_t{node - 1};
        const Frame f = entry_frame(ii[3], x + nk);
        const double v0[3] = {vel[nk], vel[nk + 1], vel[nk + 2]};
        double vl[3], al[3], rl[3], rg[3] = {x[nk] - f.o[0], x[nk + 1] - f.o[1], x[nk + 2] - f.o[2]};
        to_local(f, v0, vl);
        to_local(f, acc + nk, al);
        to_local(f, rg, rl);
        if (node_codes != nullptr && ii[0] == 0 && j <= 3) {
          // A held direction is fixed for the solve.
          int fl[3];
          for (int d = 0; d < 3; ++d) fl[d] = constraint_flags_of_code(node_bc[node - 1])[d];
          fl[j - 1] = 1;
          node_bc[node - 1] = constraint_code_of_flags(fl[0], fl[1], fl[2]);
        }
        if (ii[0] > 0 && curve_kind(ii[0]) == 3) set_node_variables(node);
        double spin = 0.0;
        if (j >= 4 && ii[1] == 0) {
          const int p = (j - 3) % 3, q = (j - 2) % 3;
          spin = (vl[q] * rl[p] - vl[p] * rl[q]) / std::max(rl[p] * rl[p] + rl[q] * rl[q], 1e-20);
        }
        apply_entry(j, ii[0], ii[1], rr[0], rl, vl, al, node, true, cache, spin);
        mark_end_coordinate(ii[0], ii[3], j, node);
        double* rec = presc_record(ii[2]);
        if (j <= 3 && ii[0] > 0 && rec[8 + j] == 0.0) {
          rec[8 + j] = 1.0;
          rec[14 + j] = vl[j - 1];
          rec[11 + j] += st.dt * vl[j - 1];
        }
        to_global(f, vl, vel + nk);
        to_global(f, al, acc + nk);
        if (first_step) {
          double* set = first_step_change.data() + nk;
          if (j <= 3 && ii[3] == 0) {
            set[j - 1] = 0.0;
          } else {
            set[0] = set[1] = set[2] = 0.0;
          }
        }

        // Reaction.
        const double* fn = force + nk;
        if (j <= 3) {
          const double* e = f.e[j - 1];
          // The force the motion applies along the direction cancels the
          // node's force along it; what it books as work is formed per node
          // once every entry has set the node's motion (book_prescribed_work).
          note_prescribed_direction(node, v0, e);
          const double fe = -(fn[0] * e[0] + fn[1] * e[1] + fn[2] * e[2]);
          double fr[3];
          for (int d = 0; d < 3; ++d) {
            fr[d] = fe * e[d];
            rec[d] += fr[d];
          }
          rec[3] += fr[1] * rg[2] - fr[2] * rg[1];
          rec[4] += fr[2] * rg[0] - fr[0] * rg[2];
          rec[5] += fr[0] * rg[1] - fr[1] * rg[0];
        } else {
          // A spin prescribes the velocity along the tangent of the circle
          // about its axis (the radial and axial motion stay the node's own).
          const int m = j - 4, p = (m + 1) % 3, q = (m + 2) % 3;
          const double s2 = rl[p] * rl[p] + rl[q] * rl[q];
          if (s2 > 0.0) {
            double tl[3] = {0.0, 0.0, 0.0}, t[3];
            const double s = std::sqrt(s2);
            tl[p] = -rl[q] / s;
            tl[q] = rl[p] / s;
            to_global(f, tl, t);
            note_prescribed_direction(node, v0, t);
          }
          const double fr[3] = {-fn[0], -fn[1], -fn[2]};
          for (int d = 0; d < 3; ++d) rec[d] += fr[d];
          rec[3] += fr[1] * rg[2] - fr[2] * rg[1];
          rec[4] += fr[2] * rg[0] - fr[0] * rg[2];
          rec[5] += fr[0] * rg[1] - fr[1] * rg[0];
        }
      }
    }
  }

  book_prescribed_work(node_bc);

  // Symmetry planes: only in-plane motion remains.
  if (any_symmetry_plane()) {
    const std::int32_t* plane_node = QN_INT(ip_symm_plane_node);
    const double* dir = pool_r + ip_symm_plane_dir;
    double* vel = pool_r + ip_node_velo;
    double* acc = pool_r + ip_node_acc;
    // Every node touches only its own values: the loop runs on the team.
    const int planes_n = plane_node != nullptr ? n : 0;
    QUENTAR_STAGE_REGION(node_stage_threads_pay(planes_n))
    QUENTAR_FOR
    for (int i = 0; i < planes_n; ++i) {
      int k = plane_node[i];
      if (k == 0) continue;
      if (node_codes != nullptr) {
        const int* a = constraint_flags_of_code(node_bc[i]);
        const int* b = constraint_flags_of_code(k);
        node_bc[i] = constraint_code_of_flags(a[0] | b[0], a[1] | b[1], a[2] | b[2]);
      }
      const std::int64_t nk = 3 * std::int64_t{i};
      double* v = vel + nk;
      double* a = acc + nk;
      std::int32_t* sb = sms_bc != nullptr ? sms_bc + nk : nullptr;
      if (first_step) mark_symmetry_components(k, dir, first_step_change.data() + nk);
      hold_symmetry_components(k, dir, v);
      hold_symmetry_components(k, dir, a);
      if (k >= 1 && k <= 3) {
        const double* d = dir + 3 * (k - 1);
        if (sb != nullptr) {
          if (std::fabs(d[0]) > 0.999) sb[0] = 0;
          else if (std::fabs(d[1]) > 0.999) sb[1] = 0;
          else if (std::fabs(d[2]) > 0.999) sb[2] = 0;
          else sb[0] = sb[1] = sb[2] = 0;
        }
      } else if (k >= 4 && k <= 6) {
        const double* d = dir + 3 * (k - 1);
        if (sb != nullptr) {
          int keep = -1;
          for (int c = 0; c < 3 && keep < 0; ++c)
            if (std::fabs(d[c]) > 0.999) keep = c;
          for (int c = 0; c < 3; ++c)
            if (c != keep) sb[c] = 0;
        }
      } else if (k == 7) {
        if (sb != nullptr) sb[0] = sb[1] = sb[2] = 0;
      }
    }
  }

  if (first_step) mark_held_components(node_bc);
  if (coupled_mass) follow_imposed_changes(solved);

  if (st.result_output_on != 0 && st.history_due != 0) write_prescribed_rows();

  if (st.prescribed_coord_flag == 1)
    if (const std::int32_t* predir = QN_INT(ip_node_predir)) {
      double* pre = pool_r + ip_node_precoord;
      const double* x = pool_r + ip_node_coord;
      const double* v = pool_r + ip_node_velo;
      for (std::int64_t k = 0; k < 3 * std::int64_t{n}; ++k)
        if (predir[k] == 1) pre[k] = x[k] + v[k] * st.dt;
    }

  for (int c = 1; c <= st.presc_command_count; ++c) {
    double* rec = presc_record(c);
    for (int d = 0; d < 3; ++d) {
      rec[6 + d] = rec[d];
      rec[30 + d] = rec[3 + d];
    }
    for (int d = 0; d < 6; ++d) rec[d] = 0.0;
  }
}

void write_prescribed_rows() {
  const IntegrationState& st = integration_state;
  if (!unit_is_open(kPrescribedUnit)) return;
  std::string line;
  for (int c = 1; c <= st.presc_command_count; ++c) {
    const double* rec = presc_record(c);
    auto norm = [](const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
    line.clear();
    put_e(line, st.time, 13, 6);
    put_i(line, pool_i[ip_presc_id + c - 1], 10);
    const double values[16] = {norm(rec),      norm(rec + 3),  norm(rec + 12), norm(rec + 15),
                               rec[0],         rec[1],         rec[2],         rec[3],
                               rec[4],         rec[5],         rec[12],        rec[13],
                               rec[14],        rec[15],        rec[16],        rec[17]};
    for (double v : values) put_e(line, v, 13, 5);
    write_line(kPrescribedUnit, line);
  }
}
