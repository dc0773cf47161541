#include "core/integration/velocity_update.h"

#include <cmath>
#include <cstring>

#include "core/database/timers.h"
#include "core/threads/team_threads.h"
#include "core/integration/integration_state.h"
#include "core/integration/interior_weights.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/model_counts.h"

namespace {

inline void add_scaled(double* x, const double* v, double s) {
  x[0] += v[0] * s;
  x[1] += v[1] * s;
  x[2] += v[2] * s;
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
  // Every node's own values: one team when there are enough nodes.
  QUENTAR_STAGE_REGION(node_stage_threads_pay(n))
  {
    if (changes) {
      // 1/4 (dt(n-1) - dt(n)) h m |a|^2 with a = dv / h.
      const double offset = 0.25 * (st.dt_old - st.dt) / h * step_change_sum(h);
      QUENTAR_SINGLE
      if (std::isfinite(offset)) st.step_change_energy_step = offset;
    }
    QUENTAR_FOR
    for (int i = 0; i < n; ++i) {
      const double* f = constraint_factors(bc != nullptr ? bc[i] : 0);
      double* vi = v + 3 * std::int64_t{i};
      const double* ai = a + 3 * std::int64_t{i};
      if (rigid != nullptr && rigid[i] != 0) {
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
  }
  if (st.rebar_node_count > 0 && hooks.rebar_node_velocities != nullptr) hooks.rebar_node_velocities();
  update_coordinates();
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

void update_coordinates() {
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

  const bool planes = any_symmetry_plane();
  const std::int32_t* plane_node = planes ? QN_INT(ip_symm_plane_node) : nullptr;
  const double* plane_coord = pool_r + ip_symm_plane_coord;
  const double* plane_dir = pool_r + ip_symm_plane_dir;
  double* eforce = QN_REAL(ip_node_eforce);
  double* dforce = st.damping_on != 0 ? QN_REAL(ip_node_dforce) : nullptr;
  double* vabs = QN_REAL(ip_node_vabs);
  const bool sums = dt > 0.0 && (eforce != nullptr || dforce != nullptr);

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
    if (planes) {
      for (int p = 0; p < 3; ++p) {
        if (st.plane_defined[p] == 0) continue;
        const double* pt = plane_coord + 3 * p;
        const double* nk = plane_dir + 3 * p;
        QUENTAR_FOR
        for (int i = 0; i < n; ++i) {
          if (plane_node != nullptr && constraint_flags_of_code(plane_node[i])[p] != 0) continue;
          if (rigid != nullptr && rigid[i] != 0) continue;
          const std::int64_t k = 3 * std::int64_t{i};
          const double a = (x0[k] - pt[0]) * nk[0] + (x0[k + 1] - pt[1]) * nk[1] + (x0[k + 2] - pt[2]) * nk[2];
          const double b = (x[k] - pt[0]) * nk[0] + (x[k + 1] - pt[1]) * nk[1] + (x[k + 2] - pt[2]) * nk[2];
          if (a * b < 0.0) {
            const double vn = v[k] * nk[0] + v[k + 1] * nk[1] + v[k + 2] * nk[2];
            for (int d = 0; d < 3; ++d) {
              x[k + d] -= 1.01 * b * nk[d];
              v[k + d] -= vn * nk[d];
            }
          }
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
        if (vabs != nullptr) vabs[i] = std::sqrt(dx * dx + dy * dy + dz * dz) / dt;
        if (terms == nullptr) continue;
        double px = 0.0, py = 0.0, pz = 0.0;
        if (previous != nullptr) {
          px = x0[k] - previous[k];
          py = x0[k + 1] - previous[k + 1];
          pz = x0[k + 2] - previous[k + 2];
        }
        double* ti = terms + 4 * std::int64_t{i};
        ti[0] = ti[1] = ti[2] = ti[3] = 0.0;
        if (eforce != nullptr) {
          ti[0] = 0.5 * (eforce[k] * dx + eforce[k + 1] * dy + eforce[k + 2] * dz);
          ti[1] = 0.5 * (eforce[k] * px + eforce[k + 1] * py + eforce[k + 2] * pz);
        }
        if (dforce != nullptr) {
          ti[2] = 0.5 * (dforce[k] * dx + dforce[k + 1] * dy + dforce[k + 2] * dz);
          ti[3] = 0.5 * (dforce[k] * px + dforce[k + 1] * py + dforce[k + 2] * pz);
        }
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
        st.external_work += ahead + behind;
        st.external_work_step += ahead + behind;
        st.external_work_ahead = ahead;
        st.damping_energy += damping_ahead + damping_behind;
        st.damping_energy_ahead = damping_ahead;
      }
    }
  }
  if (dforce != nullptr) std::memset(dforce, 0, sizeof(double) * static_cast<std::size_t>(n3));
  if (st.merge_failure_switch != 0)
    if (double* mforce = QN_REAL(ip_node_mforce)) std::memset(mforce, 0, sizeof(double) * static_cast<std::size_t>(n3));
  if (eforce != nullptr) std::memset(eforce, 0, sizeof(double) * static_cast<std::size_t>(n3));
}
