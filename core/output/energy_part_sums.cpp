// The element sums of the part records: the words of every element added
// into its part (masses, energies, momenta, centre, inertia, eroded terms),
// and the chemical energy of the reactive explosive.
#include "core/output/energy_part_sums.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/elements/damping.h"
#include "core/mesh/material_codes.h"
#include "core/threads/team_threads.h"
#include "core/integration/added_mass.h"
#include "core/integration/boundary_conditions.h"
#include "core/integration/integration_state.h"
#include "core/integration/selective_mass.h"
#include "core/integration/sms_groups.h"
#include "core/materials/elastic_energy.h"
#include "core/materials/material_record.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/nodal_masses.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_rows.h"
#include "core/output/result_files.h"
#include "core/records/part_table.h"
#include "ext/gpu/public/gpu_output_bridge.h"

using namespace energy_rows;

namespace {

namespace ea = element_arrays;

// Nodal data the element sums read: coordinates and velocities of the model.
// The kinetic energies are the products 1/2 m v . v_next: with v_next the
// velocities one step after v they are centred on the time between them
// (the time of the internal energy), with v_next = v the plain 1/2 m |v|^2.
struct NodeArrays {
  const double* x;
  const double* v;
  const double* v_next;
};

// Rolling groups of selective mass scaling: a node with a rolling mark
// carries the rolling kinetic energy of the step in place of the kinetic
// energy of its added mass. Each element books the share m_i / nodal mass of
// it and its added masses into word 11; those added masses then take no
// further part in the element's sums (a[i] becomes 0).
struct RollingArrays {
  const std::int32_t* mark = nullptr;  // nullptr: no rolling group
  const double* energy = nullptr;
  const double* node_mass = nullptr;
};

RollingArrays rolling_arrays() {
  RollingArrays r;
  if (integration_state.sms_rolling_count <= 0 || named_array_empty(POOL_I, named_slot::ip_sms_roll_mark) ||
      named_array_empty(POOL_R, named_slot::ip_sms_roll_energy))
    return r;
  r.mark = pool_i + ip_sms_roll_mark;
  r.energy = pool_r + ip_sms_roll_energy;
  r.node_mass = pool_r + ip_node_mass;
  return r;
}

// Clusters of selective mass scaling: the internal motion of a cluster node
// carries sf times its mass on top of its own, so a node in a cluster adds
// 0.5 sf (m_i + a_i) |v_i - v_c|^2, v_c being the cluster's velocity (the
// mass-weighted mean velocity of its listed nodes, summed in list order).
struct ClusterArrays {
  const std::int32_t* node_cluster = nullptr;  // nullptr: no cluster
  const double* factor = nullptr;              // sf of every cluster
  const double* velocity = nullptr;            // 3 per cluster, from v
  const double* velocity_next = nullptr;       // 3 per cluster, from v_next
};

ClusterArrays cluster_arrays(const double* v, const double* v_next) {
  ClusterArrays c;
  const int clusters = integration_state.sms_cluster_count;
  if (clusters <= 0 || named_array_empty(POOL_I, named_slot::ip_sms_cluster_n2c) ||
      named_array_empty(POOL_I, named_slot::ip_sms_cluster_ptr) ||
      named_array_empty(POOL_I, named_slot::ip_sms_cluster_node) ||
      named_array_empty(POOL_R, named_slot::ip_sms_cluster_data) ||
      named_array_empty(POOL_R, named_slot::ip_sms_cluster_sf))
    return c;
  const std::int32_t* ptr = pool_i + ip_sms_cluster_ptr;
  const std::int32_t* list = pool_i + ip_sms_cluster_node;
  const double* data = pool_r + ip_sms_cluster_data;
  const double* sf = pool_r + ip_sms_cluster_sf;
  const double* m = pool_r + ip_node_mass;
  auto* scratch = static_cast<double*>(
      team_scratch(TeamScratch::partial_sums, static_cast<std::size_t>(clusters) * 7 * sizeof(double)));
  double* factor = scratch;
  double* velocity = scratch + clusters;
  double* velocity_next = scratch + 4 * std::int64_t{clusters};
  for (int k = 0; k < clusters; ++k) {
    factor[k] = sf[static_cast<int>(data[static_cast<std::int64_t>(k) * kClusterRecord]) - 1];
    double mass = 0.0, p[3] = {0.0, 0.0, 0.0}, q[3] = {0.0, 0.0, 0.0};
    for (std::int32_t at = ptr[k]; at < ptr[k + 1]; ++at) {
      const int n = list[at - 1];
      if (n <= 0) continue;  // merged or rigid nodes are left out of the cluster
      mass += m[n - 1];
      for (int d = 0; d < 3; ++d) {
        p[d] += m[n - 1] * v[3 * static_cast<std::int64_t>(n - 1) + d];
        q[d] += m[n - 1] * v_next[3 * static_cast<std::int64_t>(n - 1) + d];
      }
    }
    for (int d = 0; d < 3; ++d) {
      velocity[3 * k + d] = mass > 0.0 ? p[d] / mass : 0.0;
      velocity_next[3 * k + d] = mass > 0.0 ? q[d] / mass : 0.0;
    }
  }
  c.node_cluster = pool_i + ip_sms_cluster_n2c;
  c.factor = factor;
  c.velocity = velocity;
  c.velocity_next = velocity_next;
  return c;
}

}  // namespace

// The reactive explosive keeps, per point, its reacted fraction F (history
// 2), its initial volume V0 (11) and its total energy (12); its parameters
// are the chemical energy per initial volume e0 (20) and the energy at zero
// pressure e_u0 (39).
double unburned_chemical_energy(int e, int type) {
  const int m = element_mat(e, type);
  double energy = 0.0;
  for (int k = 1; k <= kTypePoints[type - 1]; ++k)
    energy += (1.0 - get_ip_history(e, type, k, 2)) * mat_parm(m, 20) * get_ip_history(e, type, k, 11);
  return energy;
}

// Chemical energy of unreacted explosive (the reactive-burn material) and
// the chemical energy released so far into words 45 and 47 of the parts.
void energy_rows::sum_chemical_energy(int part_count) {
  for (int p = 1; p <= part_count; ++p) {
    double* rec = part_record(p);
    rec[w(45)] = 0.0;
    rec[w(47)] = 0.0;
  }
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const int count = model_counts.element_type_counts[type - 1];
    for (int e = 1; e <= count; ++e) {
      if (element_mat_type(e, type) != MAT_LEE_TARVER) continue;
      const int p = element_part(e, type);
      if (p <= 0 || p > part_count) continue;
      const int m = element_mat(e, type);
      double* rec = part_record(p);
      rec[w(45)] += unburned_chemical_energy(e, type);
      for (int k = 1; k <= kTypePoints[type - 1]; ++k)
        rec[w(47)] += get_ip_history(e, type, k, 12) - get_ip_history(e, type, k, 11) * mat_parm(m, 39);
    }
  }
}

namespace {

constexpr int kWordGroups = 8;
constexpr int kErodedGroup = 7;
constexpr int kGroupWords[kWordGroups][7] = {{10, 11, 23}, {13, 14},     {15, 16, 17},         {25, 26, 27},
                                             {20, 21, 22}, {28, 29, 30}, {31, 32, 33, 34, 35, 36}, {19, 80, 81, 82}};
constexpr int kLastWord = 82;

template <unsigned G>
void load_words(double* r, const double* rec) {
  for (int g = 0; g < kWordGroups; ++g)
    if (G & (1u << g))
      for (const int k : kGroupWords[g])
        if (k > 0) r[k] = rec[w(k)];
}

template <unsigned G>
void store_words(const double* r, double* rec) {
  for (int g = 0; g < kWordGroups; ++g)
    if (G & (1u << g))
      for (const int k : kGroupWords[g])
        if (k > 0) rec[w(k)] = r[k];
}

// The elements of one solid type, or the shells, as the sums read them.
struct SumArrays {
  int type = 0;
  int count = 0;
  int nodes = 0;  // nodes per element
  int points = 0;  // points per element (solids)
  bool shell = false;
  const std::int32_t* node = nullptr;
  const std::int32_t* pid = nullptr;
  const std::int32_t* fail = nullptr;  // null: no element has failed
  const double* mass = nullptr;
  const double* mscale = nullptr;  // 2 per element
  const double* volume = nullptr;  // per point (solids), per element (shells)
  double fraction[kMaxElementNodes] = {};  // lumped-mass fraction of each node
  // The selective-mass-scaling matrix holds the mass scaling of the solids
  // (the solve moves none of it as lumped added mass): the added masses are
  // the diagonal of the element's block.
  bool matrix_mass = false;
  // The matrix energies (add_sms_element_energies) count the kinetic energy
  // of those added masses already.
  bool matrix_kinetic = false;

  // Nodal masses m and added masses a of element e0 (from 0).
  void masses(int e0, double* m, double* a) const {
    if (shell) {
      element_nodal_masses(e0 + 1, ELEMENT_SHELL, m, a);
      return;
    }
    const double me = mass[e0];
    for (int k = 0; k < nodes; ++k) m[k] = fraction[k] * me;
    if (matrix_mass) {
      sms_element_added_masses(e0 + 1, type, a);
      return;
    }
    const double s = std::max(1.0, mscale[2 * std::int64_t{e0}]);
    for (int k = 0; k < nodes; ++k) a[k] = m[k] * (s - 1.0);
  }
  double element_volume(int e0) const {
    if (shell) return volume[e0];
    double sum = 0.0;
    for (int k = 0; k < points; ++k) sum += volume[std::int64_t{e0} * points + k];
    return sum;
  }
};

SumArrays solid_sum_arrays(int type) {
  SumArrays s;
  s.type = type;
  s.count = std::max(0, model_counts.element_type_counts[type - 1]);
  s.nodes = kTypeNodes[type - 1];
  s.points = kTypePoints[type - 1];
  s.node = pool_i + ea::node.base(type);
  s.pid = pool_i + ea::pid.base(type);
  s.fail = ea::fail.empty(POOL_I, type) ? nullptr : pool_i + ea::fail.base(type);
  s.mass = pool_r + ea::mass.base(type);
  s.mscale = pool_r + ea::mscale.base(type);
  s.volume = pool_r + ea::volume.base(type);
  for (int k = 0; k < s.nodes; ++k) s.fraction[k] = nodal_mass_fraction(type, k + 1);
  s.matrix_mass = sms_matrix_in_use();
  s.matrix_kinetic = s.matrix_mass && !ea::sms.empty(POOL_S, type);
  return s;
}

SumArrays shell_sum_arrays() {
  SumArrays s;
  s.type = ELEMENT_SHELL;
  s.count = std::max(0, model_counts.shell_count);
  s.nodes = kShellNodes;
  s.shell = true;
  s.node = pool_i + ip_shell_node;
  s.pid = pool_i + ip_shell_pid;
  s.volume = pool_r + ip_shell_volume;
  return s;
}

// What every group of the sums reads besides the element arrays.
struct SumInputs {
  NodeArrays na;
  RollingArrays rolling;
  ClusterArrays clusters;
  int part_count = 0;
  bool eroded_terms = false;
  double* part_eroded_mass = nullptr;
};

// The words of the groups G of every element into its part (rolling shares,
// cluster energies, intact and eroded elements; shells take part as intact
// elements only). Returns the mass of the eroded elements when G holds the
// eroded words.
template <unsigned G>
double sum_words(const SumArrays* arrays, int array_count, const SumInputs& in) {
  constexpr bool kMass = G & kMassWords, kKinetic = G & kKineticWords, kVelocity = G & kVelocityWords,
                 kMomentum = G & kMomentumWords, kCentre = G & kCentreWords, kSpin = G & kSpinWords,
                 kInertia = G & kInertiaWords, kEroded = G & kErodedWords;
  constexpr bool kNodeWords = kKinetic || kVelocity || kMomentum || kCentre || kSpin || kInertia;
  const NodeArrays& na = in.na;
  const RollingArrays& ra = in.rolling;
  const ClusterArrays& ca = in.clusters;
  double eroded_mass = 0.0;
  double r[kLastWord + 1] = {};
  double* current = nullptr;  // record whose words are in r
  double m[kMaxElementNodes], a[kMaxElementNodes];
  for (int t = 0; t < array_count; ++t) {
    const SumArrays& s = arrays[t];
    const int n = s.nodes;
    for (int e0 = 0; e0 < s.count; ++e0) {
      const int p = s.pid[e0];
      if (p <= 0 || p > in.part_count) continue;
      const std::int32_t* nodes = s.node + std::int64_t{e0} * n;
      s.masses(e0, m, a);
      double* rec = part_record(p);
      if (rec != current) {
        if (current != nullptr) store_words<G>(r, current);
        load_words<G>(r, rec);
        current = rec;
      }
      if (!s.shell && ra.mark != nullptr) {
        // Rolling groups of selective mass scaling: a node with a rolling
        // mark carries the rolling kinetic energy of the step in place of
        // the kinetic energy of its added mass. The element books the share
        // m_i / nodal mass of it and its added masses into word 11; those
        // added masses take no further part in its sums.
        for (int i = 0; i < n; ++i) {
          const int node = nodes[i];
          if (node <= 0 || ra.mark[node - 1] == 0) continue;
          if constexpr (kMass) r[11] += a[i];
          if constexpr (kKinetic) {
            const double nodal = ra.node_mass[node - 1];
            if (nodal > 0.0) r[14] += m[i] / nodal * ra.energy[node - 1];
          }
          a[i] = 0.0;
        }
      }
      const bool failed = s.fail != nullptr && s.fail[e0] == 1;
      if (!failed) {
        if constexpr (kKinetic) {
          // Clusters of selective mass scaling: the internal motion of a
          // cluster node carries sf times its mass on top of its own.
          if (!s.shell && ca.node_cluster != nullptr) {
            for (int i = 0; i < n; ++i) {
              const int node = nodes[i];
              if (node <= 0) continue;
              const int k = ca.node_cluster[node - 1];
              if (k <= 0) continue;
              const double* vn = na.v + 3 * static_cast<std::int64_t>(node - 1);
              const double* wn = na.v_next + 3 * static_cast<std::int64_t>(node - 1);
              const double* vc = ca.velocity + 3 * static_cast<std::int64_t>(k - 1);
              const double* wc = ca.velocity_next + 3 * static_cast<std::int64_t>(k - 1);
              const double relative = (vn[0] - vc[0]) * (wn[0] - wc[0]) + (vn[1] - vc[1]) * (wn[1] - wc[1]) +
                                      (vn[2] - vc[2]) * (wn[2] - wc[2]);
              r[14] += 0.5 * ca.factor[k - 1] * (m[i] + a[i]) * relative;
            }
          }
        }
        if constexpr (kMass) {
          double mass = 0.0, added = 0.0;
          for (int i = 0; i < n; ++i) {
            mass += m[i];
            added += a[i];
          }
          r[10] += mass;
          r[11] += added;
        }
        if constexpr (kNodeWords) {
          for (int i = 0; i < n; ++i) {
            const std::int64_t at = 3 * static_cast<std::int64_t>(nodes[i] - 1);
            const double x = na.x[at], y = na.x[at + 1], z = na.x[at + 2];
            const double vx = na.v[at], vy = na.v[at + 1], vz = na.v[at + 2];
            const double mi = m[i], ma = m[i] + a[i];
            if constexpr (kKinetic) {
              const double v2 = vx * na.v_next[at] + vy * na.v_next[at + 1] + vz * na.v_next[at + 2];
              r[13] += 0.5 * mi * v2;
              if (!s.matrix_kinetic) r[14] += 0.5 * a[i] * v2;
            }
            if constexpr (kVelocity) {
              r[15] += mi * vx;
              r[16] += mi * vy;
              r[17] += mi * vz;
            }
            if constexpr (kCentre) {
              r[20] += ma * x;
              r[21] += ma * y;
              r[22] += ma * z;
            }
            if constexpr (kMomentum) {
              r[25] += ma * vx;
              r[26] += ma * vy;
              r[27] += ma * vz;
            }
            if constexpr (kSpin) {
              r[28] += mi * (y * vz - z * vy);
              r[29] += mi * (z * vx - x * vz);
              r[30] += mi * (x * vy - y * vx);
            }
            if constexpr (kInertia) {
              r[31] += mi * (y * y + z * z);
              r[32] += mi * (z * z + x * x);
              r[33] += mi * (x * x + y * y);
              r[34] -= mi * x * y;
              r[35] -= mi * y * z;
              r[36] -= mi * z * x;
            }
          }
        }
        if constexpr (kMass) r[23] += s.element_volume(e0);
      } else if (in.eroded_terms) {
        if constexpr (kEroded) {
          // Momentum, kinetic energy and mass of the failed element.
          const double before = eroded_mass;
          for (int i = 0; i < n; ++i) {
            const std::int64_t at = 3 * static_cast<std::int64_t>(nodes[i] - 1);
            const double vx = na.v[at], vy = na.v[at + 1], vz = na.v[at + 2];
            r[80] += m[i] * vx;
            r[81] += m[i] * vy;
            r[82] += m[i] * vz;
            r[19] += 0.5 * m[i] * (vx * na.v_next[at] + vy * na.v_next[at + 1] + vz * na.v_next[at + 2]);
            eroded_mass += m[i];
          }
          in.part_eroded_mass[p - 1] += eroded_mass - before;
        }
      }
    }
  }
  if (current != nullptr) store_words<G>(r, current);
  return eroded_mass;
}

double sum_word_group(int group, const SumArrays* arrays, int array_count, const SumInputs& in) {
  switch (group) {
    case 0: return sum_words<kMassWords>(arrays, array_count, in);
    case 1: return sum_words<kKineticWords>(arrays, array_count, in);
    case 2: return sum_words<kVelocityWords>(arrays, array_count, in);
    case 3: return sum_words<kMomentumWords>(arrays, array_count, in);
    case 4: return sum_words<kCentreWords>(arrays, array_count, in);
    case 5: return sum_words<kSpinWords>(arrays, array_count, in);
    case 6: return sum_words<kInertiaWords>(arrays, array_count, in);
    default: return sum_words<kErodedWords>(arrays, array_count, in);
  }
}

}  // namespace

// The word groups `groups` of every element into its part (lumped masses
// per element, so a node shared by several parts counts in each), with the
// kinetic energies 1/2 m v . v_next. part_eroded_mass[p - 1] receives the
// mass of part p's eroded elements. Returns the mass of the eroded elements.
double energy_rows::sum_element_words(unsigned groups, const double* v, const double* v_next, int part_count,
                                      double* part_eroded_mass) {
  SumInputs in;
  in.na = NodeArrays{pool_r + ip_node_coord, v, v_next};
  in.rolling = rolling_arrays();
  in.clusters = cluster_arrays(v, v_next);
  in.part_count = part_count;
  in.eroded_terms = run_flags.erosion_to_particles == 0;
  in.part_eroded_mass = part_eroded_mass;
  std::fill(part_eroded_mass, part_eroded_mass + part_count, 0.0);
  SumArrays arrays[kSolidTypeCount + 1];
  int array_count = 0;
  std::int64_t elements = 0;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    if (model_counts.element_type_counts[type - 1] <= 0) continue;
    arrays[array_count] = solid_sum_arrays(type);
    elements += arrays[array_count++].count;
  }
  if (model_counts.shell_count > 0) {
    arrays[array_count] = shell_sum_arrays();
    elements += arrays[array_count++].count;
  }
  const bool team = element_stage_threads_pay(elements);
  if (!team && groups == kAllWords) return sum_words<kAllWords>(arrays, array_count, in);
  double eroded_mass = 0.0;
  QUENTAR_STAGE_REGION(team)
  QUENTAR_PRAGMA(omp for schedule(dynamic, 1))
  for (int group = 0; group < kWordGroups; ++group) {
    if ((groups & (1u << group)) == 0) continue;
    const double mass = sum_word_group(group, arrays, array_count, in);
    if (group == kErodedGroup) eroded_mass = mass;
  }
  return eroded_mass;
}
