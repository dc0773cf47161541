#include "core/integration/accelerations.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/database/timers.h"
#include "core/threads/team_threads.h"
#include "core/expressions/expression_state.h"
#include "core/integration/integration_state.h"
#include "core/integration/interior_weights.h"
#include "core/integration/own_node_update.h"
#include "core/materials/stress_update.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/model_counts.h"

namespace {

inline bool finite3(const double* f) { return std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]); }

// True when some point of the element has a non-finite stress sum.
bool element_stress_invalid(int e, int type) {
  int points = model_counts.points_per_element[type - 1];
  if (points <= 0) points = kTypePoints[type - 1];
  double s[6];
  for (int k = 1; k <= points; ++k) {
    get_ip_stress(e, type, k, s);
    const double sum = s[0] + s[1] + s[2] + s[3] + s[4] + s[5];
    if (!std::isfinite(sum)) return true;
  }
  return false;
}

// Whether the acceleration stage may take the one-pass form (see
// own_node_update.h): beside uncoupled tables no merged-node forces, no
// device stages, no selective mass scaling and no node groups of it, no
// contact mass, and no split groups (whose check reads the assembled
// masses).
bool own_accelerations_possible() {
  const IntegrationState& st = integration_state;
  const IntegrationHooks& hooks = integration_hooks;
  const bool sms_solve = st.sms_active == 1 && st.time >= st.sms_start_time;
  return node_tables_uncoupled() && st.merge_failure_switch == 0 && hooks.gpu_distribute_forces == nullptr &&
         hooks.gpu_regular_mass_scaling == nullptr && !sms_solve &&
         (st.sms_cluster_count <= 0 || hooks.apply_sms_clusters == nullptr) &&
         (st.sms_linear_count <= 0 || hooks.sms_linear_step == nullptr) &&
         (st.sms_rolling_count <= 0 || hooks.sms_rolling_step == nullptr) && st.contact_mass_flag != 1 &&
         (model_counts.split_group_count <= 0 || hooks.node_split_step == nullptr);
}

// The force sums, masses and accelerations of a model whose nodes take
// their forces and masses alone, in one pass over the nodes, by the
// operations of the general path in its order: f = force + eforce +
// dforce; a free node of the tables hands f through its stencil (itself
// alone, weight w: s = (f + w f) - w f, as the general path forms it);
// a = s / m with m the mass and added mass (no acceleration without mass),
// m also in the work area's assembled masses (M2) as the general path
// leaves it there.
// Called by every thread of the team (or one thread outside a region).
struct NodeForces {
  double* force;
  double* acc;
  const double* mass;
  const double* addmass;
  const double* eforce;
  const double* dforce;
  const std::int32_t* free_flag;
  const std::int32_t* geofree;
  double* m2;  // the assembled masses in the work area, as the general path leaves them
};

void own_acceleration_pass(const NodeForces& in) {
  const int n = model_counts.node_count;
  double* force = in.force;
  double* acc = in.acc;
  const double* mass = in.mass;
  const double* addmass = in.addmass;
  const double* eforce = in.eforce;
  const double* dforce = in.dforce;
  const std::int32_t* free_flag = in.free_flag;
  const std::int32_t* geofree = in.geofree;
  const bool tables = model_counts.constraint_level_count > 0;
  const std::int32_t* icon1 = pool_i + ip_icon1;
  const double* rcon2 = pool_r + ip_rcon2;
  // Scalars, not small arrays: the compiler keeps them in registers.
  QUENTAR_FOR
  for (int i = 0; i < n; ++i) {
    const std::int64_t k = 3 * std::int64_t{i};
    double fx = force[k], fy = force[k + 1], fz = force[k + 2];
    if (eforce != nullptr) {
      fx += eforce[k];
      fy += eforce[k + 1];
      fz += eforce[k + 2];
    }
    if (dforce != nullptr) {
      fx += dforce[k];
      fy += dforce[k + 1];
      fz += dforce[k + 2];
    }
    const double m = mass[i] + (addmass != nullptr ? addmass[i] : 0.0);
    in.m2[i] = m;
    double sx = fx, sy = fy, sz = fz;
    if (tables && (geofree == nullptr || geofree[i] == 0) && (free_flag == nullptr || free_flag[i] != 1)) {
      const double w = rcon2[icon1[i] - 1];
      sx += w * fx;
      sy += w * fy;
      sz += w * fz;
      double sum = 0.0;
      sum += w;
      sx -= sum * fx;
      sy -= sum * fy;
      sz -= sum * fz;
    }
    force[k] = sx;
    force[k + 1] = sy;
    force[k + 2] = sz;
    if (m != 0.0) {
      acc[k] = sx / m;
      acc[k + 1] = sy / m;
      acc[k + 2] = sz / m;
    } else {
      acc[k] = acc[k + 1] = acc[k + 2] = 0.0;
    }
  }
}

// The largest |f| / m over the nodes with mass, for the expressions that ask
// for it.
void book_max_acceleration(const double* force, const double* mass) {
  double amax = 0.0;
  for (int i = 0; i < model_counts.node_count; ++i) {
    if (mass[i] == 0.0) continue;
    const double* f = force + 3 * std::int64_t{i};
    amax = std::max(amax, std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]) / mass[i]);
  }
  integration_state.max_acceleration = amax;
}

}  // namespace

int check_invalid_forces() {
  const int n = model_counts.node_count;
  double* force = QN_REAL(ip_node_force);
  if (force == nullptr) return 0;
  const std::int32_t* ccon1 = QN_INT(ip_node_ccon1);
  const std::int32_t* ccon2 = QN_INT(ip_node_ccon2);
  // The scan runs on the team; the rare nodes it finds are reset (and their
  // elements eroded) in node order on one thread.
  std::int32_t invalid = 0;
  QUENTAR_STAGE_REGION(node_stage_threads_pay(n))
  QUENTAR_PRAGMA(omp for schedule(static) reduction(| : invalid))
  for (int i = 0; i < n; ++i) invalid |= finite3(force + 3 * std::int64_t{i}) ? 0 : 1;
  if (invalid == 0) return 0;
  int reset = 0;
  for (int i = 0; i < n; ++i) {
    double* f = force + 3 * std::int64_t{i};
    if (finite3(f)) continue;
    f[0] = f[1] = f[2] = 0.0;
    ++reset;
    if (ccon1 == nullptr || ccon2 == nullptr) continue;
    for (int s = ccon1[i]; s < ccon1[i + 1]; ++s) {
      const int e = ccon2[2 * std::int64_t{s - 1}];
      const int type = ccon2[2 * std::int64_t{s - 1} + 1];
      if (!is_solid_type(type) || e <= 0) continue;  // shells and others are not examined
      if (element_fail_flag_checked(e, type) != 0) continue;
      if (!element_stress_invalid(e, type)) continue;
      // One erosion with one code; the flag ends as "eroded" (1), so no
      // later stage takes it for a pending erosion and erodes it again.
      erode_element_hooked(e, type, 7);
      set_element_fail_flag_checked(e, type, 1);
    }
  }
  return reset;
}

bool spread_face_interior_forces() {
  const int faces = model_counts.face_count;
  const std::int32_t* face_geofree = QN_INT(ip_face_geofree);
  if (faces <= 0 || face_geofree == nullptr) return false;
  if (!any_interpolated_face(face_geofree, faces)) return false;

  const int n = model_counts.node_count;
  const double* force = pool_r + ip_node_force;
  double* v = pool_r + ip_scratch_2 + 3 * std::int64_t{n};
  std::fill(v, v + 3 * std::int64_t{n}, 0.0);
  const FaceInteriorWeights& w = face_interior_weights();
  for (int f = 0; f < faces; ++f) {
    if (face_geofree[f] != 1) continue;
    int nodes[16];
    cubic_face_nodes(f, nodes);
    double fc[4][3];
    for (int c = 0; c < 4; ++c)
      for (int d = 0; d < 3; ++d) fc[c][d] = force[3 * std::int64_t{nodes[12 + c] - 1} + d];
    for (int k = 0; k < 16; ++k) {
      double* vk = v + 3 * std::int64_t{nodes[k] - 1};
      for (int c = 0; c < 4; ++c) {
        const double wk = w.w[k][c];
        for (int d = 0; d < 3; ++d) vk[d] += wk * fc[c][d];
      }
    }
  }
  return true;
}

void spread_hexc_interior_forces(const double* force, double* s, const std::int32_t* geofree) {
  const int n = model_counts.node_count;
  if (geofree != nullptr)
    for (int i = 0; i < n; ++i)
      if (geofree[i] != 0) s[3 * i] = s[3 * i + 1] = s[3 * i + 2] = 0.0;
  const int count = model_counts.element_type_counts[ELEMENT_HEXC - 1];
  if (count <= 0) return;
  const std::int32_t* node = pool_i + ip_hexc_node;
  const HexcInteriorWeights& w = hexc_interior_weights();
  for (int e = 0; e < count; ++e) {
    const std::int32_t* list = node + 64 * std::int64_t{e};
    double fc[8][3];
    for (int c = 0; c < 8; ++c)
      for (int d = 0; d < 3; ++d) fc[c][d] = force[3 * std::int64_t{list[56 + c] - 1} + d];
    for (int k = 0; k < 64; ++k) {
      double* sk = s + 3 * std::int64_t{list[k] - 1};
      for (int c = 0; c < 8; ++c) {
        const double wk = w.w[k][c];
        for (int d = 0; d < 3; ++d) sk[d] += wk * fc[c][d];
      }
    }
  }
}

void compute_accelerations() {
  check_invalid_forces();
  if (integration_state.rebar_node_count > 0 && integration_hooks.rebar_forces_to_solids != nullptr)
    integration_hooks.rebar_forces_to_solids();
  nodal_accelerations();
}

void nodal_accelerations() {
  IntegrationState& st = integration_state;
  const bool timed = timer_slot(kAccelerationTimer) != nullptr;
  if (timed) timer_start(kAccelerationTimer);

  const int n = model_counts.node_count;
  const std::int64_t n3 = 3 * std::int64_t{n};
  double* force = pool_r + ip_node_force;
  double* acc = pool_r + ip_node_acc;
  const double* mass = pool_r + ip_node_mass;
  const double* addmass = QN_REAL(ip_node_addmass);
  const std::int32_t* free_flag = QN_INT(ip_node_free);
  const std::int32_t* geofree = QN_INT(ip_node_geofree);
  double* s = pool_r + ip_scratch_2;
  double* m1 = s + n3;
  double* m2 = m1 + n;

  // Free nodes carry no force of their own.
  if (free_flag != nullptr)
    for (int i = 0; i < n; ++i)
      if (free_flag[i] == 1) force[3 * i] = force[3 * i + 1] = force[3 * i + 2] = 0.0;

  // Contact force records of the history nodes (legacy slices only).
  const int legacy = st.legacy_contact_count;
  const double* cforce = QN_REAL(ip_node_cforce);
  if (st.history_node_count > 0) {
    const std::int32_t* inode = pool_i + ip_output_inode;
    double* rnode = pool_r + ip_output_rnode;
    for (int j = 0; j < st.history_node_count; ++j) {
      double sum[3] = {0.0, 0.0, 0.0};
      const int node = inode[j];
      if (node > 0 && cforce != nullptr)
        for (int c = 0; c < legacy; ++c)
          for (int d = 0; d < 3; ++d) sum[d] += cforce[c * n3 + 3 * std::int64_t{node - 1} + d];
      for (int d = 0; d < 3; ++d) rnode[10 * std::int64_t{j} + d] = sum[d];
    }
  }

  // Contact slices.
  if (cforce != nullptr) {
    const int slices = legacy + (st.rebar_contact_on != 0 ? 1 : 0);
    for (int c = 0; c < slices; ++c) {
      const double* slice = cforce + c * n3;
      if (st.free_contact == 1 || free_flag == nullptr) {
        for (std::int64_t k = 0; k < n3; ++k) force[k] += slice[k];
      } else {
        for (int i = 0; i < n; ++i)
          if (free_flag[i] == 0)
            for (int d = 0; d < 3; ++d) force[3 * i + d] += slice[3 * i + d];
      }
    }
  }
  if (st.contact_count > 0) {
    const float* surface_contact_force = QN_SINGLE(ip_csup_force);
    // A copy of a split group held as one node has no motion of its own: a
    // contact force on it goes to the group's node. (The contact gives such
    // a group its copies back before the step's elements run once it loads
    // one of them, so this only keeps a stray force from being lost.)
    const int* held = split_held_nodes();
    if (surface_contact_force != nullptr)
      for (int i = 0; i < n; ++i)
        if (free_flag == nullptr || free_flag[i] == 0) {
          const std::int64_t to = held != nullptr ? held[i] - 1 : i;
          for (int d = 0; d < 3; ++d) force[3 * to + d] += static_cast<double>(surface_contact_force[3 * i + d]);
        }
  }
  // External and damping forces, and the copy the spreads below read (the
  // undistributed forces), in one pass on the team.
  const double* eforce = QN_REAL(ip_node_eforce);
  const double* dforce = st.damping_on != 0 ? QN_REAL(ip_node_dforce) : nullptr;
  if (own_accelerations_possible()) {
    // Nodes that take their forces and masses alone: the rest of the stage
    // in one pass.
    std::int32_t coupled = 0;
    QUENTAR_STAGE_REGION(node_stage_threads_pay(n))
    {
      find_coupled_nodes(coupled);
      if (coupled == 0) own_acceleration_pass({force, acc, mass, addmass, eforce, dforce, free_flag, geofree, m2});
    }
    if (coupled == 0) {
      if (expression_request_flags.max_acceleration == 1) book_max_acceleration(force, mass);
      if (integration_hooks.node_split_step != nullptr) integration_hooks.node_split_step(m2, 1);
      if (timed) timer_stop(kAccelerationTimer);
      return;
    }
  }
  const bool merge = st.merge_failure_switch != 0;
  QUENTAR_STAGE_REGION(node_stage_threads_pay(n))
  QUENTAR_FOR
  for (std::int64_t k = 0; k < n3; ++k) {
    double f = force[k];
    if (eforce != nullptr) f += eforce[k];
    if (dforce != nullptr) f += dforce[k];
    force[k] = f;
    if (!merge) s[k] = f;
  }
  if (merge) {
    if (const double* mforce = QN_REAL(ip_node_mforce))
      for (std::int64_t k = 0; k < n3; ++k) force[k] += mforce[k];
    if (st.merge_failure_switch > 0 && model_counts.split_group_count > 0 &&
        integration_hooks.split_node_gather_forces != nullptr)
      integration_hooks.split_node_gather_forces();
    std::memcpy(s, force, sizeof(double) * static_cast<std::size_t>(n3));
  }

  // Forces of interpolated interior nodes go to all nodes of their element
  // or face; both spreads read the undistributed forces.
  const bool on_device = integration_hooks.gpu_distribute_forces != nullptr;
  if (on_device) {
    integration_hooks.gpu_distribute_forces(force, s, geofree);
  } else {
    const bool faces_spread = spread_face_interior_forces();
    if (model_counts.element_type_counts[ELEMENT_HEXC - 1] > 0 || faces_spread)
      spread_hexc_interior_forces(force, s, geofree);
    if (faces_spread) {
      const double* v = s + n3;
      for (std::int64_t k = 0; k < n3; ++k) s[k] += v[k];
    }
  }

  // The device writes s until the wait.
  if (on_device && integration_hooks.gpu_wait != nullptr) integration_hooks.gpu_wait();
  const bool sms_solve = st.sms_active == 1 && st.time >= st.sms_start_time;
  if (!sms_solve && integration_hooks.apply_sms_clusters != nullptr) integration_hooks.apply_sms_clusters(s, m2, 1);

  // Mass assembly.
  const bool contact_mass = st.contact_mass_flag == 1;
  QUENTAR_STAGE_REGION(node_stage_threads_pay(n))
  QUENTAR_FOR
  for (int i = 0; i < n; ++i) {
    m1[i] = mass[i] + (addmass != nullptr ? addmass[i] : 0.0);
    if (!contact_mass) m2[i] = m1[i];
  }
  if (contact_mass) {
    if (const double* cmass = QN_REAL(ip_node_cmass))
      for (int c = 0; c < legacy; ++c)
        for (int i = 0; i < n; ++i) m1[i] += cmass[c * std::int64_t{n} + i];
    if (st.contact_count > 0)
      if (const float* cadd = QN_SINGLE(ip_csup_addmass)) {
        const int k = st.contact_count;
        for (int i = 0; i < n; ++i) {
          double sum = 0.0;
          for (int c = 0; c < k; ++c) sum += static_cast<double>(cadd[std::int64_t{k} * i + c]);
          m1[i] += sum;
        }
      }
    std::memcpy(m2, m1, sizeof(double) * static_cast<std::size_t>(n));
  }

  // Tied nodes hand force and mass to their masters, highest level first.
  const int levels = model_counts.constraint_level_count;
  if (levels > 0) {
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
    const std::int32_t* n2f = QN_INT(ip_merge_n2f);
    double* rfail = QN_REAL(ip_merge_rfail);
    auto not_free = [&](int j) { return free_flag == nullptr || free_flag[j - 1] != 1; };
    auto stencil = [&](int j, bool net) {
      const double* f = force + 3 * std::int64_t{j - 1};
      double* sj = s + 3 * std::int64_t{j - 1};
      for (int m = icon1[j - 1]; m < icon1[j]; ++m) {
        const double w = rcon2[m - 1];
        double* sm = s + 3 * std::int64_t{icon2[m - 1] - 1};
        for (int d = 0; d < 3; ++d) sm[d] += w * f[d];
        if (!net)
          for (int d = 0; d < 3; ++d) sj[d] -= w * f[d];
      }
      if (net) {
        double sum = 0.0;
        for (int m = icon1[j - 1]; m < icon1[j]; ++m) sum += rcon2[m - 1];
        for (int d = 0; d < 3; ++d) sj[d] -= sum * f[d];
      }
    };
    const auto listed = [&](int j) { return j > 0 && (geofree == nullptr || geofree[j - 1] == 0) && not_free(j); };
    for (int g = levels; g >= 1; --g) {
      const int first = ptr_free[g - 1], count = ptr_free[g] - first;
      if (count < kParallelNodes || !node_stage_threads_pay(n)) {
        for (int k = first; k < first + count; ++k) {
          const int j = list_free[k - 1];
          if (listed(j)) stencil(j, true);
        }
      } else {
        // On a team (a node is listed once per level): the nodes whose
        // stencil holds only themselves and that no other stencil of the
        // level reaches touch only their own sums, so they run on the team;
        // the others follow on one thread in list order. Each sum gets the
        // serial terms in the serial order.
        QUENTAR_STAGE_REGION(true)
        {
          auto* reached = static_cast<std::uint8_t*>(
              team_scratch(TeamScratch::flags, static_cast<std::size_t>(n) + static_cast<std::size_t>(count)));
          std::uint8_t* done = reached + n;
          QUENTAR_FOR
          for (int i = 0; i < n; ++i) reached[i] = 0;
          QUENTAR_FOR
          for (int k = 0; k < count; ++k) {
            const int j = list_free[first + k - 1];
            if (!listed(j)) continue;
            for (int m = icon1[j - 1]; m < icon1[j]; ++m) {
              const int master = icon2[m - 1];
              if (master != j && master > 0)
                std::atomic_ref<std::uint8_t>(reached[master - 1]).store(1, std::memory_order_relaxed);
            }
          }
          QUENTAR_FOR
          for (int k = 0; k < count; ++k) {
            const int j = list_free[first + k - 1];
            done[k] = 1;
            if (!listed(j)) continue;
            bool own = reached[j - 1] == 0;
            for (int m = icon1[j - 1]; own && m < icon1[j]; ++m) own = icon2[m - 1] == j;
            if (own) {
              stencil(j, true);
            } else {
              done[k] = 0;
            }
          }
          QUENTAR_SINGLE
          for (int k = 0; k < count; ++k)
            if (done[k] == 0) stencil(list_free[first + k - 1], true);
        }
      }
      for (int k = ptr_node[g - 1]; k < ptr_node[g]; ++k) {
        const int j = list_node[k - 1];
        if (j <= 0 || !not_free(j) || n2f == nullptr || n2f[j - 1] >= 0) continue;
        stencil(j, false);
      }
      for (int k = ptr_node[g - 1]; k < ptr_node[g]; ++k) {
        const int j = list_node[k - 1];
        if (j <= 0 || !not_free(j)) continue;
        const int record = n2f != nullptr ? n2f[j - 1] : 0;
        if (record < 0) continue;
        double* sj = s + 3 * std::int64_t{j - 1};
        if (record > 0 && rfail != nullptr)
          for (int d = 0; d < 3; ++d) rfail[20 * std::int64_t{record - 1} + 9 + d] = sj[d];
        for (int e = jcon1[2 * (j - 1)]; e < jcon1[2 * j]; ++e) {
          const int m = jcon2[e - 1];
          if (m <= 0) continue;
          const double* w = scon2 + 3 * std::int64_t{e - 1};
          m2[m - 1] += w[2] * m1[j - 1];
          double* sm = s + 3 * std::int64_t{m - 1};
          for (int d = 0; d < 3; ++d) sm[d] += w[0] * sj[d];
        }
        sj[0] = sj[1] = sj[2] = 0.0;
        m1[j - 1] = 0.0;
      }
    }
  }

  if (!sms_solve) {
    if (integration_hooks.apply_sms_clusters != nullptr) integration_hooks.apply_sms_clusters(s, m2, 2);
    if (integration_hooks.sms_linear_step != nullptr) integration_hooks.sms_linear_step(s, m2);
    if (integration_hooks.sms_rolling_step != nullptr) integration_hooks.sms_rolling_step(s, m2);
    // A node without mass gets no acceleration (never a division by zero).
    if (integration_hooks.gpu_regular_mass_scaling != nullptr) {
      integration_hooks.gpu_regular_mass_scaling(m2, s, force, acc);
    } else {
      QUENTAR_STAGE_REGION(node_stage_threads_pay(n))
      QUENTAR_FOR
      for (int i = 0; i < n; ++i) {
        const std::int64_t k = 3 * std::int64_t{i};
        force[k] = s[k];
        force[k + 1] = s[k + 1];
        force[k + 2] = s[k + 2];
        if (m2[i] != 0.0) {
          acc[k] = s[k] / m2[i];
          acc[k + 1] = s[k + 1] / m2[i];
          acc[k + 2] = s[k + 2] / m2[i];
        } else {
          acc[k] = acc[k + 1] = acc[k + 2] = 0.0;
        }
      }
    }
  } else {
    std::memcpy(force, s, sizeof(double) * static_cast<std::size_t>(n3));
    if (integration_hooks.sms_solve != nullptr) integration_hooks.sms_solve(s + n3);
  }

  if (expression_request_flags.max_acceleration == 1) book_max_acceleration(force, mass);
  if (integration_hooks.node_split_step != nullptr) integration_hooks.node_split_step(m2, 1);
  if (timed) timer_stop(kAccelerationTimer);
}
