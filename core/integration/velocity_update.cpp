#include "core/integration/velocity_update.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/database/timers.h"
#include "core/threads/team_threads.h"
#include "core/integration/integration_state.h"
#include "core/integration/interior_weights.h"
#include "core/integration/own_node_update.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/model_counts.h"

namespace {

inline void add_scaled(double* x, const double* v, double s) {
  x[0] += v[0] * s;
  x[1] += v[1] * s;
  x[2] += v[2] * s;
}

// A node's velocity of the step: v = f (v + a h) (a rigid-body node's,
// which the body moves: v = f v), held at the speed cap when one is set.
inline void step_velocity(double* vi, const double* ai, const double* f, bool rigid, double h, double cap) {
  if (rigid) {
    for (int d = 0; d < 3; ++d) vi[d] = f[d] * vi[d];
  } else {
    for (int d = 0; d < 3; ++d) vi[d] = f[d] * (ai[d] * h + vi[d]);
  }
  if (cap != 0.0) {
    const double speed = std::sqrt(vi[0] * vi[0] + vi[1] * vi[1] + vi[2] * vi[2]);
    if (speed > cap) {
      const double r = cap / speed;
      vi[0] *= r;
      vi[1] *= r;
      vi[2] *= r;
    }
  }
}

// The symmetry planes of the coordinate update.
struct SymmetryPlanes {
  const std::int32_t* plane_node;  // per node the code of the directions held on planes
  const std::int32_t* rigid;
  const double* coord;  // a point of each plane
  const double* dir;    // its normal
};

// Node i, which stood at `start` and moved to xi, crossed plane p that it is
// not held on: it goes back 1 % of its penetration and loses its normal
// velocity.
inline void undo_plane_crossing(const SymmetryPlanes& planes, int p, int i, const double* start, double* xi,
                                double* vi) {
  if (planes.plane_node != nullptr && constraint_flags_of_code(planes.plane_node[i])[p] != 0) return;
  if (planes.rigid != nullptr && planes.rigid[i] != 0) return;
  const double* pt = planes.coord + 3 * p;
  const double* nk = planes.dir + 3 * p;
  const double a = (start[0] - pt[0]) * nk[0] + (start[1] - pt[1]) * nk[1] + (start[2] - pt[2]) * nk[2];
  const double b = (xi[0] - pt[0]) * nk[0] + (xi[1] - pt[1]) * nk[1] + (xi[2] - pt[2]) * nk[2];
  if (a * b < 0.0) {
    const double vn = vi[0] * nk[0] + vi[1] * nk[1] + vi[2] * nk[2];
    for (int d = 0; d < 3; ++d) {
      xi[d] -= 1.01 * b * nk[d];
      vi[d] -= vn * nk[d];
    }
  }
}

// A node's terms of the external and damping work (t[0], t[1]: external
// force fe over the move ahead dx and the one behind px; t[2], t[3]: the
// damping force fd), 1/2 f . dx each; zero without the force.
inline void node_work_terms(const double* fe, const double* fd, double dx, double dy, double dz, double px, double py,
                            double pz, double* t) {
  t[0] = t[1] = t[2] = t[3] = 0.0;
  if (fe != nullptr) {
    t[0] = 0.5 * (fe[0] * dx + fe[1] * dy + fe[2] * dz);
    t[1] = 0.5 * (fe[0] * px + fe[1] * py + fe[2] * pz);
  }
  if (fd != nullptr) {
    t[2] = 0.5 * (fd[0] * dx + fd[1] * dy + fd[2] * dz);
    t[3] = 0.5 * (fd[0] * px + fd[1] * py + fd[2] * pz);
  }
}

// The work sums of the step in the state: the forces of the step act over
// the half intervals on either side of its time (trapezoid rule), `ahead`
// the half that opens this one, `behind` the half that closes the last.
inline void book_work_sums(IntegrationState& st, double ahead, double behind, double damping_ahead,
                           double damping_behind) {
  st.external_work += ahead + behind;
  st.external_work_step += ahead + behind;
  st.external_work_ahead = ahead;
  st.damping_energy += damping_ahead + damping_behind;
  st.damping_energy_ahead = damping_ahead;
}

// What the end of the coordinate update reads and writes: the symmetry
// planes, the external and damping forces whose work it books, the speeds.
struct UpdateOutputs {
  bool planes;
  SymmetryPlanes plane_data;
  double* eforce;
  double* dforce;
  double* vabs;
};

UpdateOutputs update_outputs(const std::int32_t* rigid) {
  const bool planes = any_symmetry_plane();
  return {planes,
          {planes ? QN_INT(ip_symm_plane_node) : nullptr, rigid, pool_r + ip_symm_plane_coord, pool_r + ip_symm_plane_dir},
          QN_REAL(ip_node_eforce),
          integration_state.damping_on != 0 ? QN_REAL(ip_node_dforce) : nullptr,
          QN_REAL(ip_node_vabs)};
}

// The merged-node accumulators are cleared after every coordinate update.
void clear_merge_forces() {
  if (integration_state.merge_failure_switch != 0)
    if (double* mforce = QN_REAL(ip_node_mforce))
      std::memset(mforce, 0, sizeof(double) * static_cast<std::size_t>(3 * std::int64_t{model_counts.node_count}));
}

// Sets the three values to +0, writing only those that are not +0 already
// (the same bits as writing them all, without dirtying an unloaded node).
inline void clear_accumulator(double* f) {
  for (int d = 0; d < 3; ++d)
    if (std::bit_cast<std::uint64_t>(f[d]) != 0) f[d] = 0.0;
}

// Whether the coordinate update may take the one-pass form (see
// own_node_update.h): also no device moves of interior nodes and no
// prescribed end-of-step coordinates.
bool own_coordinates_possible() {
  return node_tables_uncoupled() && integration_hooks.gpu_move_interior_nodes == nullptr &&
         integration_state.prescribed_coord_flag != 1;
}

// Nodes per chunk of the work sums of the one-pass update.
constexpr int kWorkChunk = 1024;

// The coordinate update of a model whose nodes move alone, in one pass over
// the nodes, and with `velocities` the velocity update before it (h the
// mean step, cap the speed cap): each node's velocity, displacement,
// coordinates, symmetry-plane correction, speed and work terms, and the
// clearing of its external and damping forces, by the operations of the
// general path in its order. The coordinates of the step and of the step
// before stay in registers in place of the copies the general path keeps.
// The work sums are formed in node order on one thread as there; a node
// whose four terms are all zero is left out of them: a sum that starts at
// +0 never becomes -0, so adding a zero never changes it, and the sums of
// the nonzero terms in node order are those of all terms to the last bit.
// Called by every thread of the team (or one thread outside a region).
void own_node_pass(bool velocities, double h, double cap) {
  IntegrationState& st = integration_state;
  const int n = model_counts.node_count;
  const double dt = st.dt;
  double* x = pool_r + ip_node_coord;
  double* v = pool_r + ip_node_velo;
  const double* a = pool_r + ip_node_acc;
  double* old = QN_REAL(ip_node_old_coord);
  double* disp = QN_REAL(ip_node_disp);
  const std::int32_t* bc = QN_INT(ip_node_bc);
  const std::int32_t* rigid = QN_INT(ip_node_rigid);
  const std::int32_t* free_flag = QN_INT(ip_node_free);
  const std::int32_t* geofree = QN_INT(ip_node_geofree);
  const bool tables = model_counts.constraint_level_count > 0;
  const std::int32_t* icon1 = pool_i + ip_icon1;
  const double* rcon2 = pool_r + ip_rcon2;
  // Not a structured binding: the team regions below read these, which
  // not every compiler allows for bindings.
  const UpdateOutputs out = update_outputs(rigid);
  const bool sums = dt > 0.0 && (out.eforce != nullptr || out.dforce != nullptr);
  const bool behind = sums && old != nullptr;
  const int chunks = (n + kWorkChunk - 1) / kWorkChunk;
  double* terms = sums ? static_cast<double*>(team_scratch(TeamScratch::element_values,
                                                           4 * static_cast<std::size_t>(n) * sizeof(double)))
                       : nullptr;
  int* kept = sums ? static_cast<int*>(team_scratch(TeamScratch::partial_sums,
                                                    static_cast<std::size_t>(chunks) * sizeof(int)))
                   : nullptr;
  QUENTAR_FOR
  for (int c = 0; c < chunks; ++c) {
    const int first = c * kWorkChunk, last = std::min(n, first + kWorkChunk);
    int count = 0;
    for (int i = first; i < last; ++i) {
      const std::int64_t k = 3 * std::int64_t{i};
      double* xi = x + k;
      double* vi = v + k;
      const double* f = constraint_factors(bc != nullptr ? bc[i] : 0);
      const bool rigid_node = rigid != nullptr && rigid[i] != 0;
      if (velocities) step_velocity(vi, a + k, f, rigid_node, h, cap);
      // Scalars, not small arrays: the compiler keeps them in registers.
      const double x0 = xi[0], y0 = xi[1], z0 = xi[2];
      double xb = 0.0, yb = 0.0, zb = 0.0;
      if (old != nullptr) {
        if (behind) {
          xb = old[k];
          yb = old[k + 1];
          zb = old[k + 2];
        }
        old[k] = x0;
        old[k + 1] = y0;
        old[k + 2] = z0;
      }
      if (disp != nullptr) {
        disp[k] += (f[0] * dt) * vi[0];
        disp[k + 1] += (f[1] * dt) * vi[1];
        disp[k + 2] += (f[2] * dt) * vi[2];
      }
      if (geofree == nullptr || geofree[i] == 0) {
        // A free node of the tables moves through its stencil (itself
        // alone, with its weight); a rigid or free one by its velocity.
        const bool own_velocity = !tables || rigid_node || (free_flag != nullptr && free_flag[i] != 0);
        add_scaled(xi, vi, own_velocity ? dt : rcon2[icon1[i] - 1] * dt);
      }
      if (out.planes) {
        const double start[3] = {x0, y0, z0};
        for (int p = 0; p < 3; ++p)
          if (st.plane_defined[p] != 0) undo_plane_crossing(out.plane_data, p, i, start, xi, vi);
      }
      if (dt > 0.0) {
        const double dx = xi[0] - x0, dy = xi[1] - y0, dz = xi[2] - z0;
        if (out.vabs != nullptr) out.vabs[i] = std::sqrt(dx * dx + dy * dy + dz * dz) / dt;
        if (terms != nullptr) {
          double px = 0.0, py = 0.0, pz = 0.0;
          if (behind) {
            px = x0 - xb;
            py = y0 - yb;
            pz = z0 - zb;
          }
          double t[4];
          node_work_terms(out.eforce != nullptr ? out.eforce + k : nullptr,
                          out.dforce != nullptr ? out.dforce + k : nullptr, dx, dy,
                          dz, px, py, pz, t);
          if (t[0] != 0.0 || t[1] != 0.0 || t[2] != 0.0 || t[3] != 0.0) {
            double* kept_terms = terms + 4 * (std::int64_t{first} + count);
            for (int q = 0; q < 4; ++q) kept_terms[q] = t[q];
            ++count;
          }
        }
      }
      // An accumulator already +0 (all bits clear) is not written again.
      if (out.eforce != nullptr) clear_accumulator(out.eforce + k);
      if (out.dforce != nullptr) clear_accumulator(out.dforce + k);
    }
    if (kept != nullptr) kept[c] = count;
  }
  if (dt > 0.0) {
    QUENTAR_SINGLE
    {
      double ahead = 0.0, behind_sum = 0.0, damping_ahead = 0.0, damping_behind = 0.0;
      if (terms != nullptr)
        for (int c = 0; c < chunks; ++c)
          for (int j = 0; j < kept[c]; ++j) {
            const double* ti = terms + 4 * (std::int64_t{c} * kWorkChunk + j);
            ahead += ti[0];
            behind_sum += ti[1];
            damping_ahead -= ti[2];
            damping_behind -= ti[3];
          }
      book_work_sums(st, ahead, behind_sum, damping_ahead, damping_behind);
    }
  }
}

// The offset of the step-centred energy measure that a change of the time
// step makes (see IntegrationState::step_change_energy), from the velocity
// change each node is about to take and its mass with the added mass: the
// sum of m |dv|^2 over the nodes. Called by every thread of the team (or one
// thread alone); the sum is formed in fixed chunks, so the rows do not
// depend on the team.
double step_change_sum(double h) {
  const int n = model_counts.node_count;
  const double* v = pool_r + ip_node_velo;
  const double* a = pool_r + ip_node_acc;
  const double* mass = QN_REAL(ip_node_mass);
  const double* added = QN_REAL(ip_node_addmass);
  const std::int32_t* bc = QN_INT(ip_node_bc);
  const std::int32_t* rigid = QN_INT(ip_node_rigid);
  if (mass == nullptr) return 0.0;
  return team_chunk_sum(n, [&](std::int64_t i) -> double {
    if (rigid != nullptr && rigid[i] != 0) return 0.0;
    const double m = mass[i] + (added != nullptr ? added[i] : 0.0);
    if (!(m > 0.0)) return 0.0;
    const double* f = constraint_factors(bc != nullptr ? bc[i] : 0);
    const double* vi = v + 3 * i;
    const double* ai = a + 3 * i;
    double dv2 = 0.0;
    for (int d = 0; d < 3; ++d) {
      const double dv = f[d] * (ai[d] * h + vi[d]) - vi[d];
      dv2 += dv * dv;
    }
    return m * dv2;
  });
}

// Whether the step changes at this update from one before it (the run's
// first step has none). A springback phase books none: its rows keep the
// velocities of the damped motion, not the step-centred measure.
bool step_changes(const IntegrationState& st, double h) {
  return st.springback_flag == 0 && !first_step_of_run(st) && st.dt_old > 0.0 && st.dt != st.dt_old && h > 0.0 &&
         std::isfinite(h);
}

}  // namespace

void update_velocities() {
  IntegrationState& st = integration_state;
  const bool timed = timer_slot(kTimeIntegrationTimer) != nullptr;
  if (timed) timer_start(kTimeIntegrationTimer);
  const IntegrationHooks& hooks = integration_hooks;
  if (st.spr_count > 0 && hooks.spr_connector_work != nullptr) hooks.spr_connector_work();
  if (st.damper_count > 0 && hooks.damper_work != nullptr) hooks.damper_work();

  const double h = (st.dt_old + st.dt) * 0.5;
  st.mid_step = h;
  const int n = model_counts.node_count;
  double* v = pool_r + ip_node_velo;
  const double* a = pool_r + ip_node_acc;
  const std::int32_t* bc = QN_INT(ip_node_bc);
  const std::int32_t* rigid = QN_INT(ip_node_rigid);
  // The offset of the step before lands in the rows of this step's time.
  st.step_change_energy += st.step_change_energy_step;
  st.step_change_energy_step = 0.0;
  const bool changes = step_changes(st, h);
  const double cap = st.velocity_cap;
  // Without rebar nodes (whose velocities follow their hosts' between the
  // two updates) a model whose nodes move alone takes both updates in one
  // pass.
  const bool rebar = st.rebar_node_count > 0 && hooks.rebar_node_velocities != nullptr;
  const bool try_one_pass = !rebar && own_coordinates_possible();
  std::int32_t coupled = try_one_pass ? 0 : 1;
  // Every node's own values: one team when there are enough nodes.
  QUENTAR_STAGE_REGION(node_stage_threads_pay(n))
  {
    if (changes) {
      // 1/4 (dt(n-1) - dt(n)) h m |a|^2 with a = dv / h.
      const double offset = 0.25 * (st.dt_old - st.dt) / h * step_change_sum(h);
      QUENTAR_SINGLE
      if (std::isfinite(offset)) st.step_change_energy_step = offset;
    }
    if (try_one_pass) find_coupled_nodes(coupled);
    if (coupled == 0) {
      own_node_pass(true, h, cap);
    } else {
      QUENTAR_FOR
      for (int i = 0; i < n; ++i)
        step_velocity(v + 3 * std::int64_t{i}, a + 3 * std::int64_t{i}, constraint_factors(bc != nullptr ? bc[i] : 0),
                      rigid != nullptr && rigid[i] != 0, h, cap);
    }
  }
  if (coupled == 0) {
    clear_merge_forces();
  } else {
    if (rebar) hooks.rebar_node_velocities();
    update_coordinates();
  }
  if (st.spr_count > 0 && hooks.spr_connector_work != nullptr) hooks.spr_connector_work();
  if (st.damper_count > 0 && hooks.damper_work != nullptr) hooks.damper_work();
  if (timed) timer_stop(kTimeIntegrationTimer);
}

void move_face_interior_nodes(double dt) {
  const int faces = model_counts.face_count;
  const std::int32_t* face_geofree = QN_INT(ip_face_geofree);
  if (faces <= 0 || face_geofree == nullptr || !any_interpolated_face(face_geofree, faces)) return;
  double* x = pool_r + ip_node_coord;
  const double* v = pool_r + ip_node_velo;
  const FaceInteriorWeights& w = face_interior_weights();
  for (int f = 0; f < faces; ++f) {
    if (face_geofree[f] != 1) continue;
    int nodes[16];
    cubic_face_nodes(f, nodes);
    float u[4][3];
    interior_velocities<16, 4>(&w.w[0][0], v, nodes, u);
    for (int c = 0; c < 4; ++c) {
      double* xc = x + 3 * std::int64_t{nodes[12 + c] - 1};
      for (int d = 0; d < 3; ++d) xc[d] += static_cast<double>(u[c][d]) * dt;
    }
  }
}

void move_hexc_interior_nodes(double dt) {
  const int count = model_counts.element_type_counts[ELEMENT_HEXC - 1];
  if (count <= 0) return;
  double* x = pool_r + ip_node_coord;
  const double* v = pool_r + ip_node_velo;
  const std::int32_t* node = pool_i + ip_hexc_node;
  const std::int32_t* fail = QN_INT(ip_hexc_fail);
  const HexcInteriorWeights& w = hexc_interior_weights();
  for (int e = 0; e < count; ++e) {
    const std::int32_t* list = node + 64 * std::int64_t{e};
    // Eroded (flag 1) or rigid elements no longer carry their
    // interior nodes: those move with their own velocity.
    const bool own = (fail != nullptr && fail[e] == 1) || element_mat_type(e + 1, ELEMENT_HEXC) == 4;
    if (own) {
      for (int c = 0; c < 8; ++c) {
        const std::int64_t k = 3 * std::int64_t{list[56 + c] - 1};
        add_scaled(x + k, v + k, dt);
      }
      continue;
    }
    float u[8][3];
    interior_velocities<64, 8>(&w.w[0][0], v, list, u);
    for (int c = 0; c < 8; ++c) {
      double* xc = x + 3 * std::int64_t{list[56 + c] - 1};
      for (int d = 0; d < 3; ++d) xc[d] += static_cast<double>(u[c][d]) * dt;
    }
  }
}

namespace {

// The general coordinate update: tied and transition nodes level by level,
// interior nodes, prescribed coordinates, then the planes and the work sums.
void coupled_coordinate_update() {
  IntegrationState& st = integration_state;
  const int n = model_counts.node_count;
  const std::int64_t n3 = 3 * std::int64_t{n};
  const double dt = st.dt;
  double* x = pool_r + ip_node_coord;
  double* v = pool_r + ip_node_velo;
  double* x0 = pool_r + ip_scratch_2;
  double* old = QN_REAL(ip_node_old_coord);

  double* disp = QN_REAL(ip_node_disp);
  const std::int32_t* bc = QN_INT(ip_node_bc);
  const std::int32_t* rigid = QN_INT(ip_node_rigid);
  const std::int32_t* free_flag = QN_INT(ip_node_free);
  const std::int32_t* geofree = QN_INT(ip_node_geofree);
  std::int32_t* n2f = QN_INT(ip_merge_n2f);
  const std::int32_t* icon1 = pool_i + ip_icon1;
  const std::int32_t* icon2 = pool_i + ip_icon2;
  const double* rcon2 = pool_r + ip_rcon2;
  const std::int32_t* jcon1 = pool_i + ip_jcon1;
  const std::int32_t* jcon2 = pool_i + ip_jcon2;
  const double* scon2 = pool_r + ip_scon2;
  const std::int32_t* ptr_free = pool_i + ip_jcon_ptr_free;
  const std::int32_t* list_free = pool_i + ip_jcon_free;
  const std::int32_t* ptr_node = pool_i + ip_jcon_ptr_node;
  const std::int32_t* list_node = pool_i + ip_jcon_node;
  const int levels = model_counts.constraint_level_count;

  auto is_free = [&](int j) { return free_flag != nullptr && free_flag[j - 1] == 1; };
  auto add_disp = [&](int j) {
    if (disp == nullptr) return;
    const double* f = constraint_factors(bc != nullptr ? bc[j - 1] : 0);
    const std::int64_t k = 3 * std::int64_t{j - 1};
    for (int d = 0; d < 3; ++d) disp[k + d] += (f[d] * dt) * v[k + d];
  };
  auto move_by_stencil = [&](int j) {
    double* xj = x + 3 * std::int64_t{j - 1};
    for (int m = icon1[j - 1]; m < icon1[j]; ++m) add_scaled(xj, v + 3 * std::int64_t{icon2[m - 1] - 1}, rcon2[m - 1] * dt);
  };
  // A constrained node from the velocities (and displacements) of its masters.
  auto move_constrained = [&](int j) {
    const std::int64_t jj = 3 * std::int64_t{j - 1};
    if (is_free(j)) {
      add_scaled(x + jj, v + jj, dt);
    } else if (n2f != nullptr && n2f[j - 1] < 0) {
      move_by_stencil(j);
    } else {
      double vn[3] = {0.0, 0.0, 0.0}, dn[3] = {0.0, 0.0, 0.0};
      for (int e = jcon1[2 * (j - 1)]; e < jcon1[2 * j]; ++e) {
        const int m = jcon2[e - 1];
        if (m <= 0) continue;
        const double w = scon2[3 * std::int64_t{e - 1}];
        const std::int64_t mm = 3 * std::int64_t{m - 1};
        for (int d = 0; d < 3; ++d) {
          vn[d] += w * v[mm + d];
          if (disp != nullptr) dn[d] += w * disp[mm + d];
        }
      }
      for (int d = 0; d < 3; ++d) {
        v[jj + d] = vn[d];
        if (disp != nullptr) disp[jj + d] = dn[d];
      }
      add_scaled(x + jj, v + jj, dt);
    }
  };

  // Not a structured binding: the team regions below read these, which
  // not every compiler allows for bindings.
  const UpdateOutputs out = update_outputs(rigid);
  const bool sums = dt > 0.0 && (out.eforce != nullptr || out.dforce != nullptr);

  // One team over the node loops. Every loop that runs on the team touches
  // only each node's own values (a node is listed once per level); the
  // constrained nodes, which read their masters, the interior nodes and the
  // energy sums (in node order) run on one thread.
  // The coordinates of the step before, x(n-1), for the work terms: kept
  // after the old coordinates are overwritten.
  double* previous = sums && old != nullptr
                         ? static_cast<double*>(team_scratch(TeamScratch::partial_sums,
                                                             static_cast<std::size_t>(n3) * sizeof(double)))
                         : nullptr;
  QUENTAR_STAGE_REGION(node_stage_threads_pay(n))
  {
    QUENTAR_FOR
    for (std::int64_t k = 0; k < n3; ++k) {
      if (previous != nullptr) previous[k] = old[k];
      if (old != nullptr) old[k] = x[k];
      x0[k] = x[k];
    }
    if (levels <= 0) {
      // No coupling tables: every node moves with its own velocity.
      QUENTAR_FOR
      for (int j = 1; j <= n; ++j) {
        add_disp(j);
        if (geofree != nullptr && geofree[j - 1] != 0) continue;
        add_scaled(x + 3 * std::int64_t{j - 1}, v + 3 * std::int64_t{j - 1}, dt);
      }
    } else {
      // Ties whose master became free are released for good.
      QUENTAR_SINGLE
      {
        if (n2f != nullptr)
          for (int g = 1; g <= levels; ++g)
            for (int k = ptr_node[g - 1]; k < ptr_node[g]; ++k) {
              const int j = list_node[k - 1];
              if (j <= 0 || n2f[j - 1] < 0) continue;
              for (int e = jcon1[2 * (j - 1)]; e < jcon1[2 * j]; ++e) {
                const int m = jcon2[e - 1];
                if (m > 0 && is_free(m)) {
                  n2f[j - 1] = -1;
                  st.tie_release_flag = 1;
                  break;
                }
              }
            }
      }
      for (int g = 1; g <= levels; ++g) {
        QUENTAR_FOR_NOWAIT
        for (int k = ptr_free[g - 1]; k < ptr_free[g]; ++k)
          if (list_free[k - 1] > 0) add_disp(list_free[k - 1]);
        QUENTAR_FOR
        for (int k = ptr_node[g - 1]; k < ptr_node[g]; ++k) {
          const int j = list_node[k - 1];
          if (j > 0 && n2f != nullptr && n2f[j - 1] < 0) add_disp(j);
        }
        QUENTAR_SINGLE
        for (int k = ptr_node[g - 1]; k < ptr_node[g]; ++k) {
          const int j = list_node[k - 1];
          if (j > 0) move_constrained(j);
        }
        QUENTAR_FOR
        for (int k = ptr_free[g - 1]; k < ptr_free[g]; ++k) {
          const int j = list_free[k - 1];
          if (j <= 0 || (geofree != nullptr && geofree[j - 1] != 0)) continue;
          const std::int64_t jj = 3 * std::int64_t{j - 1};
          if ((rigid != nullptr && rigid[j - 1] != 0) || (free_flag != nullptr && free_flag[j - 1] != 0))
            add_scaled(x + jj, v + jj, dt);
          else
            move_by_stencil(j);
        }
      }
    }

    QUENTAR_SINGLE
    {
      if (integration_hooks.gpu_move_interior_nodes != nullptr) {
        integration_hooks.gpu_move_interior_nodes(dt);
      } else {
        move_face_interior_nodes(dt);
        move_hexc_interior_nodes(dt);
      }
      // Prescribed end-of-step coordinates.
      if (st.prescribed_coord_flag == 1)
        if (const std::int32_t* predir = QN_INT(ip_node_predir)) {
          const double* precoord = pool_r + ip_node_precoord;
          for (std::int64_t k = 0; k < n3; ++k)
            if (predir[k] == 1) x[k] = precoord[k];
        }
    }

    // A node that crossed a symmetry plane it is not held on goes back 1 % of
    // its penetration and loses its normal velocity.
    if (out.planes) {
      for (int p = 0; p < 3; ++p) {
        if (st.plane_defined[p] == 0) continue;
        QUENTAR_FOR
        for (int i = 0; i < n; ++i) {
          const std::int64_t k = 3 * std::int64_t{i};
          undo_plane_crossing(out.plane_data, p, i, x0 + k, x + k, v + k);
        }
      }
    }

    if (dt > 0.0) {
      // Each node's terms of the external and damping work on the team,
      // their sums in node order on one thread. The forces of the step act
      // over the half intervals on either side of its time (trapezoid rule):
      // 1/2 f . (x(n) - x(n-1)) closes the last interval, 1/2 f . (x(n+1) -
      // x(n)) opens this one, the same time level as the kinetic energy of
      // the history rows. x(n-1) is the old coordinates before this update.
      double* terms = sums ? static_cast<double*>(team_scratch(TeamScratch::element_values,
                                                               4 * static_cast<std::size_t>(n) * sizeof(double)))
                           : nullptr;
      QUENTAR_FOR
      for (int i = 0; i < n; ++i) {
        const std::int64_t k = 3 * std::int64_t{i};
        const double dx = x[k] - x0[k], dy = x[k + 1] - x0[k + 1], dz = x[k + 2] - x0[k + 2];
        if (out.vabs != nullptr) out.vabs[i] = std::sqrt(dx * dx + dy * dy + dz * dz) / dt;
        if (terms == nullptr) continue;
        double px = 0.0, py = 0.0, pz = 0.0;
        if (previous != nullptr) {
          px = x0[k] - previous[k];
          py = x0[k + 1] - previous[k + 1];
          pz = x0[k + 2] - previous[k + 2];
        }
        node_work_terms(out.eforce != nullptr ? out.eforce + k : nullptr,
                        out.dforce != nullptr ? out.dforce + k : nullptr, dx, dy, dz,
                        px, py, pz, terms + 4 * std::int64_t{i});
      }
      QUENTAR_SINGLE
      {
        double ahead = 0.0, behind = 0.0, damping_ahead = 0.0, damping_behind = 0.0;
        if (terms != nullptr) {
          for (int i = 0; i < n; ++i) {
            const double* ti = terms + 4 * std::int64_t{i};
            ahead += ti[0];
            behind += ti[1];
            damping_ahead -= ti[2];
            damping_behind -= ti[3];
          }
        }
        book_work_sums(st, ahead, behind, damping_ahead, damping_behind);
      }
    }
  }
  if (out.dforce != nullptr) std::memset(out.dforce, 0, sizeof(double) * static_cast<std::size_t>(n3));
  clear_merge_forces();
  if (out.eforce != nullptr) std::memset(out.eforce, 0, sizeof(double) * static_cast<std::size_t>(n3));
}

}  // namespace

void update_coordinates() {
  if (own_coordinates_possible()) {
    std::int32_t coupled = 0;
    QUENTAR_STAGE_REGION(node_stage_threads_pay(model_counts.node_count))
    {
      find_coupled_nodes(coupled);
      if (coupled == 0) own_node_pass(false, 0.0, 0.0);
    }
    if (coupled == 0) {
      clear_merge_forces();
      return;
    }
  }
  coupled_coordinate_update();
}
