#include "core/integration/selective_mass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/database/run_state.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"

namespace ea = element_arrays;

namespace {

// Node weights of the element matrix by element-local node number; uniform
// types use a single shared factor instead.
struct WeightRange {
  int first, last;
  double w;
};
struct SmsTypeWeights {
  double divisor;  // D: g = m / D (uniform) or h = m / D (weighted)
  bool uniform;
  double w[kMaxElementNodes];
};
struct SmsWeightTable {
  SmsTypeWeights t[kSolidTypeCount];
};

constexpr void fill(SmsTypeWeights& t, std::initializer_list<WeightRange> ranges) {
  for (const WeightRange& r : ranges)
    for (int k = r.first; k <= r.last; ++k) t.w[k - 1] = r.w;
}

constexpr SmsWeightTable make_sms_weights() {
  SmsWeightTable t{};
  t.t[ELEMENT_TETL - 1] = {12.0, true, {}};
  t.t[ELEMENT_HEXL - 1] = {56.0, true, {}};
  t.t[ELEMENT_PRIL - 1] = {30.0, true, {}};
  t.t[ELEMENT_TETQ - 1] = {20.0, false, {}};
  fill(t.t[ELEMENT_TETQ - 1], {{1, 4, 0.15625}, {5, 10, 0.0625}});
  t.t[ELEMENT_HEXQ - 1] = {54.0, false, {}};
  fill(t.t[ELEMENT_HEXQ - 1], {{1, 8, 0.052734375}, {9, 20, 0.03515625}, {21, 26, 0.0234375}, {27, 27, 0.015625}});
  t.t[ELEMENT_TETC - 1] = {40.0, false, {}};
  fill(t.t[ELEMENT_TETC - 1], {{1, 4, 0.080153}, {5, 16, 0.034335}, {17, 20, 0.066843}});
  t.t[ELEMENT_HEXC - 1] = {128.0, false, {}};
  fill(t.t[ELEMENT_HEXC - 1], {{1, 8, 0.037037037037037035},
                               {9, 32, 0.018518518518518517},
                               {33, 56, 0.009259259259259259},
                               {57, 64, 0.004629629629629629}});
  t.t[ELEMENT_PRIQ - 1] = {36.0, false, {}};
  fill(t.t[ELEMENT_PRIQ - 1], {{1, 6, 0.075}, {7, 15, 0.05}, {16, 18, 0.03333333333333333}});
  t.t[ELEMENT_PRIC - 1] = {80.0, false, {}};
  fill(t.t[ELEMENT_PRIC - 1], {{1, 6, 0.055803571428571425},
                               {7, 8, 0.022321428571428572},
                               {9, 10, 0.027901785714285712},
                               {11, 12, 0.022321428571428572},
                               {13, 16, 0.027901785714285712},
                               {17, 24, 0.022321428571428572},
                               {25, 36, 0.011160714285714286},
                               {37, 38, 0.03198939732142857},
                               {39, 40, 0.015994977937745194}});
  return t;
}

constexpr SmsWeightTable kSmsWeights = make_sms_weights();

// The stored matrix and the tied-node tables the assembly reads.
struct SmsMatrix {
  const std::int32_t* reorder = nullptr;  // node -> row (first N entries)
  const std::int32_t* row = nullptr;
  const std::int32_t* col = nullptr;
  float* val = nullptr;
  const double* precon = nullptr;  // nullptr: all-ones factors (the build)
  const std::int32_t* merge = nullptr;
  const std::int32_t* jcon1 = nullptr;
  const std::int32_t* jcon2 = nullptr;
  const double* scon2 = nullptr;
};

SmsMatrix stored_matrix(bool with_precon) {
  SmsMatrix m;
  m.reorder = pool_i + ip_sms_reorder;
  m.row = pool_i + ip_sms_row;
  m.col = pool_i + ip_sms_col;
  m.val = pool_s + ip_sms_val;
  m.precon = with_precon ? pool_r + ip_sms_precon : nullptr;
  m.merge = QN_INT(ip_node_merge);
  if (m.merge != nullptr) {
    m.jcon1 = QN_INT(ip_jcon1);
    m.jcon2 = QN_INT(ip_jcon2);
    m.scon2 = QN_REAL(ip_scon2);
    if (m.jcon1 == nullptr || m.jcon2 == nullptr || m.scon2 == nullptr) m.merge = nullptr;
  }
  return m;
}

inline double scale_of(const SmsMatrix& m, int r) { return m.precon != nullptr ? m.precon[r - 1] : 1.0; }

// Stored diagonal (halved) of row r grows by v.
inline void add_diagonal(const SmsMatrix& m, int r, double v) {
  float& d = m.val[m.row[r - 1] - 1];
  d = static_cast<float>(static_cast<double>(d) + 0.5 * v);
}

// Entry (lo, hi) falls by v; a column missing from the pattern is skipped.
inline void subtract_entry(const SmsMatrix& m, int lo, int hi, double v) {
  for (int k = m.row[lo - 1] + 1; k < m.row[lo]; ++k)
    if (m.col[k - 1] == hi) {
      float& a = m.val[k - 1];
      a = static_cast<float>(static_cast<double>(a) - v);
      return;
    }
}

void assemble(const SmsMatrix& m, int type, const std::int32_t* nodes, const float* block) {
  const int n = kTypeNodes[type - 1];
  for (int i = 0; i < n; ++i) {
    const int a = nodes[i];
    if (a <= 0) continue;
    const int ra = m.reorder[a - 1];
    const bool tied = m.merge != nullptr && m.merge[a - 1] != 0;
    for (int j = i; j < n; ++j) {
      const int b = nodes[j];
      if (b <= 0) continue;
      const int rb = m.reorder[b - 1];
      if (ra == rb) {
        const double mii = static_cast<double>(block[i * kSmsBlock + i]);
        if (tied) {
          for (int k = m.jcon1[2 * (a - 1)]; k < m.jcon1[2 * a]; ++k) {
            const int master = m.jcon2[k - 1];
            if (master <= 0) continue;
            const int rm = m.reorder[master - 1];
            const double p = scale_of(m, rm);
            add_diagonal(m, rm, m.scon2[3 * std::int64_t{k - 1} + 2] * mii * p * p);
          }
        } else {
          const double p = scale_of(m, ra);
          add_diagonal(m, ra, mii * p * p);
        }
        continue;
      }
      if (tied) continue;
      const double g = static_cast<double>(block[i * kSmsBlock + j]);
      const int lo = std::min(ra, rb), hi = std::max(ra, rb);
      const double plo = scale_of(m, lo), phi = scale_of(m, hi);
      add_diagonal(m, lo, g * plo * plo);
      add_diagonal(m, hi, g * phi * phi);
      subtract_entry(m, lo, hi, g * plo * phi);
    }
  }
}

// Element incidence of every node of the solid elements (all nodes, not
// only corners): element e of type t is stored as (t, e).
struct NodeElements {
  std::vector<std::int64_t> ptr;
  std::vector<std::int32_t> list;  // pairs type, element
};

NodeElements node_elements() {
  const int nn = model_counts.node_count;
  NodeElements ne;
  ne.ptr.assign(static_cast<std::size_t>(nn) + 2, 0);
  for (int pass = 1; pass <= 2; ++pass) {
    for (int t = 1; t <= kSolidTypeCount; ++t) {
      const int count = model_counts.element_type_counts[t - 1];
      if (count <= 0) continue;
      const int n = kTypeNodes[t - 1];
      const std::int32_t* node = pool_i + ea::node.base(t);
      for (int e = 1; e <= count; ++e)
        for (int i = 0; i < n; ++i) {
          const int a = node[std::int64_t{n} * (e - 1) + i];
          if (a <= 0 || a > nn) continue;
          if (pass == 1) {
            ++ne.ptr[a + 1];
          } else {
            const std::int64_t k = ne.ptr[a]++;
            ne.list[2 * k] = t;
            ne.list[2 * k + 1] = e;
          }
        }
    }
    if (pass == 1) {
      for (int a = 1; a <= nn + 1; ++a) ne.ptr[a] += ne.ptr[a - 1];
      ne.list.assign(2 * static_cast<std::size_t>(ne.ptr[nn + 1]), 0);
    } else {
      for (int a = nn + 1; a >= 1; --a) ne.ptr[a] = ne.ptr[a - 1];
      ne.ptr[0] = 0;
    }
  }
  return ne;
}

// Walks the pattern: for every row a, the columns b > a that share an
// element with a, each once (marker = last row that took it).
template <typename Visit>
void walk_pattern(const NodeElements& ne, std::vector<std::int32_t>& marker, Visit&& visit) {
  const int nn = model_counts.node_count;
  std::fill(marker.begin(), marker.end(), 0);
  for (int a = 1; a <= nn; ++a) {
    for (std::int64_t k = ne.ptr[a]; k < ne.ptr[a + 1]; ++k) {
      const int t = ne.list[2 * k], e = ne.list[2 * k + 1];
      const int n = kTypeNodes[t - 1];
      const std::int32_t* list = pool_i + ea::node.base(t) + std::int64_t{n} * (e - 1);
      for (int i = 0; i < n; ++i) {
        const int b = list[i];
        if (b <= a || b > nn || marker[b - 1] == a) continue;
        marker[b - 1] = a;
        visit(a, b);
      }
    }
  }
}

// SMS factor of an element from its part: the part's factor, limited by
// (target / critical step)^2 when a target step is given.
double element_sms_factor(int e, int type, double factor, double target) {
  if (target == 0.0) return factor;
  const double* k = pool_r + ea::stiffness.base(type) + 6 * std::int64_t{e - 1};
  const double l = element_esize(e, type);
  const double rho = element_density(e, type);
  const double f = std::min(2.0, std::max(1.0, 0.2 * k[1] / k[0]));
  double dt = l / std::sqrt((1.333333 * k[0] + f * k[1]) / rho);
  double xi = l != 0.0 ? k[2] / l : 0.0;
  if (xi != 0.0) {
    xi *= 1.0 - k[3];
    dt *= std::sqrt(xi * xi + 1.0) - xi;
  }
  const double limited = (target / dt) * (target / dt);
  // A step that cannot be computed (no stiffness, no density) leaves the
  // part's factor: std::min keeps its first argument against NaN.
  return std::min(factor, limited);
}

// Component d (0 .. 2) of the masks of every row: the table row of the
// node's constraint code where it has one, 0 on every rigid-body node
// (rows follow node order).
void apply_constraint_masks(int d, std::int32_t* mask) {
  const int nn = model_counts.node_count;
  if (const std::int32_t* node_bc = QN_INT(ip_node_bc))
    for (int a = 0; a < nn; ++a) {
      const int code = node_bc[a];
      if (code != 0) mask[3 * std::int64_t{a} + d] = static_cast<std::int32_t>(constraint_factors(code)[d]);
    }
  const int bodies = model_counts.rigid_body_count;
  const std::int32_t* rptr = bodies > 0 ? QN_INT(ip_rigid_nptr) : nullptr;
  const std::int32_t* rnode = bodies > 0 ? QN_INT(ip_rigid_node) : nullptr;
  if (rptr != nullptr && rnode != nullptr)
    for (int b = 0; b < bodies; ++b)
      for (int k = rptr[b]; k < rptr[b + 1]; ++k) {
        const int a = rnode[k - 1];
        if (a >= 1 && a <= nn) mask[3 * std::int64_t{a - 1} + d] = 0;
      }
}

// Diagonal entry i of an element block: the mass it adds to node i for any
// motion, rigid translation included (element mass m, n nodes, coupling
// scale, mass-scale factor c over estar).
double block_diagonal(int type, int n, double m, double scale, double c, double estar, int i) {
  const SmsTypeWeights& w = kSmsWeights.t[type - 1];
  if (w.uniform) {
    const double diag = (c - estar) * (n - 1) * (m / w.divisor);
    return scale * diag;
  }
  const double h = type == ELEMENT_HEXQ ? 1.1 * m / 54.0 : m / w.divisor;
  return scale * (c - estar) * w.divisor * h * w.w[i];
}

// Mass-scale factor that an element's matrix holds so far (1 for an element
// never scaled): mass scaling raises both factors of an element together,
// value 2 keeps the largest.
double matrix_mass_factor(int e, int type) {
  return ea::mscale.empty(POOL_R, type) ? 1.0
                                        : std::max(1.0, pool_r[ea::mscale.base(type) + 2 * std::int64_t{e - 1} + 1]);
}

}  // namespace

void sms_element_matrix(int e, int type, double s, double c, double d, std::int32_t* nodes, float* block) {
  const int n = kTypeNodes[type - 1];
  for (int i = 0; i < n; ++i) std::fill_n(block + i * kSmsBlock, n, 0.0f);
  const std::int32_t* list = pool_i + ea::node.base(type) + std::int64_t{n} * (e - 1);
  std::copy_n(list, n, nodes);
  const double m = element_mass(e, type);
  const double estar = (c == 0.0 && d > 0.0) ? 0.0 : std::max(1.0, d);
  const SmsTypeWeights& w = kSmsWeights.t[type - 1];
  const double scale = s != 0.0 ? s : 1.0;
  if (w.uniform) {
    const double g = m / w.divisor;
    const double off = (c - d) * g;
    for (int i = 0; i < n; ++i) {
      block[i * kSmsBlock + i] = static_cast<float>(block_diagonal(type, n, m, scale, c, estar, i));
      if (s == 0.0) continue;
      for (int j = i + 1; j < n; ++j)
        block[i * kSmsBlock + j] = block[j * kSmsBlock + i] = static_cast<float>(s * off);
    }
    return;
  }
  const double h = type == ELEMENT_HEXQ ? 1.1 * m / 54.0 : m / w.divisor;
  for (int i = 0; i < n; ++i) {
    block[i * kSmsBlock + i] = static_cast<float>(block_diagonal(type, n, m, scale, c, estar, i));
    if (s == 0.0) continue;
    for (int j = i + 1; j < n; ++j)
      block[i * kSmsBlock + j] = block[j * kSmsBlock + i] = static_cast<float>(s * (c - d) * h * (w.w[i] + w.w[j]));
  }
}

double sms_element_kinetic_energy(int e, int type, const double* v) { return sms_element_kinetic_energy(e, type, v, v); }

double sms_element_kinetic_energy(int e, int type, const double* v, const double* w) {
  const int n = kTypeNodes[type - 1];
  const double s = get_element_sms1(e, type);
  const double c = matrix_mass_factor(e, type);
  if (s == 0.0 && c == 1.0) return 0.0;
  thread_local std::vector<float> block(kSmsBlock * kSmsBlock);
  std::int32_t nodes[kMaxElementNodes];
  sms_element_matrix(e, type, s, c, 0.0, nodes, block.data());
  const std::int32_t* merge = QN_INT(ip_node_merge);
  double energy = 0.0;
  for (int i = 0; i < n; ++i) {
    const int a = nodes[i];
    if (a <= 0) continue;
    const double* va = v + 3 * std::int64_t{a - 1};
    const double* wa = w + 3 * std::int64_t{a - 1};
    energy += static_cast<double>(block[i * kSmsBlock + i]) * (va[0] * wa[0] + va[1] * wa[1] + va[2] * wa[2]);
    if (merge != nullptr && merge[a - 1] != 0) continue;
    for (int j = i + 1; j < n; ++j) {
      const int b = nodes[j];
      if (b <= 0 || b == a || (merge != nullptr && merge[b - 1] != 0)) continue;
      const double* vb = v + 3 * std::int64_t{b - 1};
      const double* wb = w + 3 * std::int64_t{b - 1};
      const double dvx = va[0] - vb[0], dvy = va[1] - vb[1], dvz = va[2] - vb[2];
      const double dwx = wa[0] - wb[0], dwy = wa[1] - wb[1], dwz = wa[2] - wb[2];
      energy += static_cast<double>(block[i * kSmsBlock + j]) * (dvx * dwx + dvy * dwy + dvz * dwz);
    }
  }
  return 0.5 * energy;
}

bool sms_matrix_in_use() {
  const IntegrationState& st = integration_state;
  return st.sms_active == 1 && st.time >= st.sms_start_time && !named_array_empty(POOL_R, named_slot::ip_sms_precon);
}

void sms_element_added_masses(int e, int type, double* added) {
  const int n = kTypeNodes[type - 1];
  const double c = matrix_mass_factor(e, type);
  if (c == 1.0) {
    std::fill_n(added, n, 0.0);
    return;
  }
  const double s = get_element_sms1(e, type);
  const double m = element_mass(e, type);
  const double scale = s != 0.0 ? s : 1.0;
  // As the block holds them: single precision, from d = 0 (estar = 1).
  for (int i = 0; i < n; ++i)
    added[i] = static_cast<double>(static_cast<float>(block_diagonal(type, n, m, scale, c, 1.0, i)));
}

double sms_added_mass() {
  double total = 0.0;
  double added[kMaxElementNodes];
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    const int count = model_counts.element_type_counts[t - 1];
    if (count <= 0 || ea::mscale.empty(POOL_R, t)) continue;
    const int n = kTypeNodes[t - 1];
    const std::int32_t* fail = ea::fail.empty(POOL_I, t) ? nullptr : pool_i + ea::fail.base(t);
    for (int e = 1; e <= count; ++e) {
      if (fail != nullptr && fail[e - 1] == 1) continue;
      sms_element_added_masses(e, t, added);
      for (int i = 0; i < n; ++i) total += added[i];
    }
  }
  return total;
}

double sms_kinetic_energy(const double* v) {
  double energy = 0.0;
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    const int count = model_counts.element_type_counts[t - 1];
    if (count <= 0 || ea::sms.empty(POOL_S, t)) continue;
    const std::int32_t* fail = ea::fail.empty(POOL_I, t) ? nullptr : pool_i + ea::fail.base(t);
    for (int e = 1; e <= count; ++e)
      if (fail == nullptr || fail[e - 1] != 1) energy += sms_element_kinetic_energy(e, t, v);
  }
  return energy;
}

void sms_assemble_element(int type, const std::int32_t* nodes, const float* block) {
  assemble(stored_matrix(true), type, nodes, block);
}

void sms_add_nodal_mass(int node, double dm) {
  const SmsMatrix m = stored_matrix(true);
  const int r = m.reorder[node - 1];
  const double p = m.precon[r - 1];
  add_diagonal(m, r, dm * p * p);
}

std::int64_t sms_build_system(int pass) {
  const int nn = model_counts.node_count;
  std::int32_t* reorder = pool_i + ip_sms_reorder;
  std::int32_t* row = pool_i + ip_sms_row;
  // Rows follow node order.
  for (int a = 1; a <= nn; ++a) reorder[a - 1] = reorder[nn + a - 1] = a;
  const NodeElements ne = node_elements();
  std::vector<std::int32_t> marker(static_cast<std::size_t>(nn), 0);
  if (pass == 1) {
    std::vector<std::int64_t> count(static_cast<std::size_t>(nn), 1);
    walk_pattern(ne, marker, [&](int a, int) { ++count[a - 1]; });
    std::int64_t total = 0;
    for (int a = 1; a <= nn; ++a) {
      row[a - 1] = static_cast<std::int32_t>(total + 1);
      total += count[a - 1];
    }
    row[nn] = static_cast<std::int32_t>(total + 1);
    return total;
  }

  // Pass 2: the pattern (diagonal first, then columns in walk order).
  const std::int64_t length = std::int64_t{row[nn]} - 1;
  std::int32_t* col = pool_i + ip_sms_col;
  float* val = pool_s + ip_sms_val;
  double* precon = pool_r + ip_sms_precon;
  const double* lumped = pool_r + ip_node_mass;
  {
    std::vector<std::int32_t> fill(row, row + nn);
    for (int a = 1; a <= nn; ++a) col[fill[a - 1]++ - 1] = a;
    walk_pattern(ne, marker, [&](int a, int b) { col[fill[a - 1]++ - 1] = b; });
  }
  std::fill_n(val, length, 0.0f);
  std::fill_n(precon, nn, 1.0);
  for (int a = 1; a <= nn; ++a) val[row[a - 1] - 1] = static_cast<float>(0.5 * lumped[a - 1]);

  // Element matrices with c = 1, d = 0, from the part factors.
  const SmsMatrix m = stored_matrix(false);
  const double* part_rdata = pool_r + ip_part_rdata;
  std::int32_t nodes[kMaxElementNodes];
  std::vector<float> block(kSmsBlock * kSmsBlock);
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    const int count = model_counts.element_type_counts[t - 1];
    if (count <= 0) continue;
    const std::int32_t* pid = pool_i + ea::pid.base(t);
    float* sms = pool_s + ea::sms.base(t);
    double* mscale = pool_r + ea::mscale.base(t);
    for (int e = 1; e <= count; ++e) {
      const double* part = part_rdata + 100 * std::int64_t{pid[e - 1] - 1};
      if (part[4] == 0.0) continue;
      const double s = element_sms_factor(e, t, part[4], part[3]);
      sms[2 * std::int64_t{e - 1}] = sms[2 * std::int64_t{e - 1} + 1] = static_cast<float>(s);
      sms_element_matrix(e, t, s, 1.0, 0.0, nodes, block.data());
      assemble(m, t, nodes, block.data());
      mscale[2 * std::int64_t{e - 1}] = mscale[2 * std::int64_t{e - 1} + 1] = 1.0;
    }
  }

  // Tied nodes: the diagonal of every dependent node goes to its masters by
  // their weights, groups from the last level to the first.
  std::vector<std::uint8_t> dependent(static_cast<std::size_t>(nn) + 1, 0);
  const int levels = model_counts.constraint_level_count;
  const std::int32_t* ptr_node = QN_INT(ip_jcon_ptr_node);
  const std::int32_t* list_node = QN_INT(ip_jcon_node);
  if (levels > 0 && ptr_node != nullptr && list_node != nullptr) {
    for (int g = 1; g <= levels; ++g)
      for (int k = ptr_node[g - 1]; k < ptr_node[g]; ++k)
        if (list_node[k - 1] >= 1 && list_node[k - 1] <= nn) dependent[list_node[k - 1]] = 1;
    const std::int32_t* jcon1 = QN_INT(ip_jcon1);
    const std::int32_t* jcon2 = QN_INT(ip_jcon2);
    const double* scon2 = QN_REAL(ip_scon2);
    if (jcon1 != nullptr && jcon2 != nullptr && scon2 != nullptr)
      for (int g = levels; g >= 1; --g)
        for (int k = ptr_node[g - 1]; k < ptr_node[g]; ++k) {
          const int a = list_node[k - 1];
          if (a < 1 || a > nn) continue;
          const double diag = static_cast<double>(val[row[a - 1] - 1]);
          for (int j = jcon1[2 * (a - 1)]; j < jcon1[2 * a]; ++j) {
            const int master = jcon2[j - 1];
            if (master < 1 || master > nn) continue;
            float& d = val[row[master - 1] - 1];
            d = static_cast<float>(static_cast<double>(d) + scon2[3 * std::int64_t{j - 1} + 2] * diag);
          }
        }
  }

  // Decoupling: no coupling to a dependent node, to a node whose prescribed
  // motion is given in a local system, or between two nodes that together
  // carry prescribed translations and prescribed rotations.
  std::vector<std::uint8_t> motion(static_cast<std::size_t>(nn) + 1, 0);  // 1 translation, 2 rotation, 4 local
  if (const std::int32_t* ptr = QN_INT(ip_node_ptr_pre)) {
    const std::int32_t* ipresc = QN_INT(ip_node_ipresc);
    for (int a = 1; a <= nn && ipresc != nullptr; ++a)
      for (int j = 1; j <= 6; ++j)
        for (int k = ptr[6 * std::int64_t{a - 1} + j - 1]; k < ptr[6 * std::int64_t{a} + j - 1]; ++k) {
          motion[a] |= j <= 3 ? 1 : 2;
          if (ipresc[10 * std::int64_t{k - 1} + 3] != 0) motion[a] |= 4;
        }
  }
  for (int a = 1; a <= nn; ++a)
    for (int k = row[a - 1] + 1; k < row[a]; ++k) {
      const int b = col[k - 1];
      const int both = motion[a] | motion[b];
      if (dependent[a] != 0 || dependent[b] != 0 || (both & 4) != 0 || (both & 3) == 3) val[k - 1] = 0.0f;
    }

  // Nodal ratio and row scale factors from the full (doubled) diagonal.
  double* nsf = QN_REAL(ip_sms_nsf);
  for (int a = 1; a <= nn; ++a) {
    const double diag = 2.0 * static_cast<double>(val[row[a - 1] - 1]);
    if (nsf != nullptr) nsf[a - 1] = lumped[a - 1] != 0.0 ? diag / lumped[a - 1] : 0.0;
    if (diag > 0.0) precon[a - 1] = 1.0 / std::sqrt(diag);
  }
  for (int a = 1; a <= nn; ++a)
    for (int k = row[a - 1]; k < row[a]; ++k)
      val[k - 1] = static_cast<float>(precon[a - 1] * precon[col[k - 1] - 1] * static_cast<double>(val[k - 1]));

  // Compaction: entries that are exactly zero leave the pattern.
  std::int32_t out = 1;
  for (int a = 1; a <= nn; ++a) {
    const std::int32_t first = row[a - 1], last = row[a];
    row[a - 1] = out;
    for (int k = first; k < last; ++k)
      if (val[k - 1] != 0.0f) {
        col[out - 1] = col[k - 1];
        val[out - 1] = val[k - 1];
        ++out;
      }
  }
  row[nn] = out;
  return length;
}

namespace {

constexpr double kSmsTolerance = 1e-8;

// q = A s with the stored matrix: every stored entry applied in both
// directions (the halved diagonal thereby once).
void stored_product(const double* s, double* q) {
  const int nn = model_counts.node_count;
  const std::int32_t* row = pool_i + ip_sms_row;
  const std::int32_t* col = pool_i + ip_sms_col;
  const float* val = pool_s + ip_sms_val;
  std::fill_n(q, nn, 0.0);
  for (int a = 0; a < nn; ++a) {
    const double sa = s[a];
    double qa = 0.0;
    for (int j = row[a]; j < row[a + 1]; ++j) {
      const double v = static_cast<double>(val[j - 1]);
      const int c = col[j - 1] - 1;
      qa += v * s[c];
      q[c] += v * sa;
    }
    q[a] += qa;
  }
}

// Conjugate gradients on the free rows of the stored (scaled) matrix A:
// solves A x = b where mask[3 a + d] != 0, x = 0 elsewhere. r holds the
// right-hand side on entry (already 0 on fixed rows) and is overwritten;
// s and q are work vectors of N doubles; x (stride 3, component d) is
// accumulated from 0. Reports an iteration limit reached.
void solve_free_rows(int d, const std::int32_t* mask, double* r, double* s, double* q, double* x) {
  const int nn = model_counts.node_count;
  double rho = 0.0;
  for (int a = 0; a < nn; ++a) {
    x[3 * std::int64_t{a} + d] = 0.0;
    s[a] = r[a];
    rho += r[a] * r[a];
  }
  const double rho0 = rho;
  if (rho0 == 0.0 || !std::isfinite(rho0)) return;
  int k = 0;
  double ratio = 1.0;
  bool converged = false;
  while (k < kSmsMaxIterations) {
    ++k;
    stored_product(s, q);
    double sq = 0.0;
    for (int a = 0; a < nn; ++a) {
      if (mask[3 * std::int64_t{a} + d] == 0) q[a] = 0.0;
      sq += s[a] * q[a];
    }
    // A direction without curvature (an empty row under a free force)
    // cannot reduce the residual any further.
    if (!(sq > 0.0) || !std::isfinite(sq)) break;
    const double alpha = rho / sq;
    double rho_new = 0.0;
    for (int a = 0; a < nn; ++a) {
      x[3 * std::int64_t{a} + d] += alpha * s[a];
      r[a] -= alpha * q[a];
      rho_new += r[a] * r[a];
    }
    const double beta = rho_new / rho;
    for (int a = 0; a < nn; ++a) s[a] = r[a] + beta * s[a];
    ratio = rho_new / rho0;
    rho = rho_new;
    if (ratio <= kSmsTolerance) {
      converged = true;
      break;
    }
  }
  if (!converged) sms_report_slow_convergence(d + 1, k, ratio);
}

}  // namespace

void sms_solve(double* work) {
  const int nn = model_counts.node_count;
  const double* precon = pool_r + ip_sms_precon;
  std::int32_t* mask = pool_i + ip_sms_bc;
  const double* force = pool_r + ip_node_force;
  double* acc = pool_r + ip_node_acc;
  double* s = work;
  double* r = work + nn;
  double* q = r + nn;
  for (int d = 0; d < 3; ++d) {
    apply_constraint_masks(d, mask);
    for (int a = 0; a < nn; ++a)
      r[a] = mask[3 * std::int64_t{a} + d] != 0 ? force[3 * std::int64_t{a} + d] * precon[a] : 0.0;
    solve_free_rows(d, mask, r, s, q, acc);
    for (int a = 0; a < nn; ++a) acc[3 * std::int64_t{a} + d] *= precon[a];
  }
}

bool sms_follow_imposed_changes(const double* change, double* v) {
  const int nn = model_counts.node_count;
  const std::int64_t n3 = 3 * std::int64_t{nn};
  double largest = 0.0;
  for (std::int64_t k = 0; k < n3; ++k) largest = std::max(largest, std::fabs(change[k]));
  if (!(largest > 0.0) || !std::isfinite(largest)) return false;
  const double* precon = pool_r + ip_sms_precon;
  // Fixed: what the solve holds (constraint codes, rigid bodies) and every
  // component that was given its change.
  std::vector<std::int32_t> mask(static_cast<std::size_t>(n3), 1);
  for (int d = 0; d < 3; ++d) apply_constraint_masks(d, mask.data());
  for (std::int64_t k = 0; k < n3; ++k)
    if (change[k] != 0.0) mask[k] = 0;
  std::vector<double> work(4 * static_cast<std::size_t>(nn)), x(static_cast<std::size_t>(n3), 0.0);
  double* u = work.data();
  double* r = u + nn;
  double* s = r + nn;
  double* q = s + nn;
  for (int d = 0; d < 3; ++d) {
    // Right-hand side -A (change / p): the free rows' share of the impulse
    // that gave the fixed components their change, in scaled form.
    for (int a = 0; a < nn; ++a) u[a] = change[3 * std::int64_t{a} + d] / precon[a];
    stored_product(u, r);
    for (int a = 0; a < nn; ++a) r[a] = mask[3 * std::int64_t{a} + d] != 0 ? -r[a] : 0.0;
    solve_free_rows(d, mask.data(), r, s, q, x.data());
    for (int a = 0; a < nn; ++a) v[3 * std::int64_t{a} + d] += precon[a] * x[3 * std::int64_t{a} + d];
  }
  return true;
}

void sms_report_slow_convergence(int direction, int iterations, double ratio) {
  std::printf(" Warning: Slow convergence in SMS\n");
  if (direction >= 1)
    std::printf("  step %lld, direction %d: %d iterations, relative residual %.6e\n",
                static_cast<long long>(run_clock.step), direction, iterations, std::sqrt(ratio));
  else
    std::printf("  step %lld, all directions: %d iterations, relative residual %.6e\n",
                static_cast<long long>(run_clock.step), iterations, std::sqrt(ratio));
}

void sms_build_device_matrix(SmsDeviceMatrix& m) {
  const int nn = model_counts.node_count;
  const std::int32_t* row = pool_i + ip_sms_row;
  const std::int32_t* col = pool_i + ip_sms_col;
  m.row_count = nn;
  m.row.assign(static_cast<std::size_t>(nn) + 1, 0);
  // Row a: its stored entries (diagonal first) and the mirrored entries of
  // the rows above it that hold column a.
  std::vector<std::int32_t> count(static_cast<std::size_t>(nn), 0);
  for (int a = 1; a <= nn; ++a)
    for (int k = row[a - 1]; k < row[a]; ++k) {
      const int b = col[k - 1];
      if (b < 1 || b > nn) continue;
      ++count[a - 1];
      if (b != a) ++count[b - 1];
    }
  for (int a = 0; a < nn; ++a) m.row[a + 1] = m.row[a] + count[a];
  const std::size_t total = static_cast<std::size_t>(m.row[nn]);
  m.col.assign(total, 0);
  m.source.assign(total, 0);
  m.doubled.assign(total, 0);
  m.val.assign(total, 0.0f);
  std::vector<std::int32_t> fill(m.row.begin(), m.row.end() - 1);
  for (int a = 1; a <= nn; ++a)
    for (int k = row[a - 1]; k < row[a]; ++k) {
      const int b = col[k - 1];
      if (b < 1 || b > nn) continue;
      const std::int32_t at = fill[a - 1]++;
      m.col[at] = b - 1;
      m.source[at] = k - 1;
      m.doubled[at] = b == a ? 1 : 0;
      if (b == a) continue;
      const std::int32_t mirror = fill[b - 1]++;
      m.col[mirror] = a - 1;
      m.source[mirror] = k - 1;
    }
  sms_refresh_device_values(m);
}

void sms_refresh_device_values(SmsDeviceMatrix& m) {
  const float* val = pool_s + ip_sms_val;
  const std::size_t n = m.val.size();
  // Twice a float is exact: the device sees the stored diagonal whole.
  for (std::size_t k = 0; k < n; ++k) m.val[k] = m.doubled[k] != 0 ? 2.0f * val[m.source[k]] : val[m.source[k]];
}

void sms_prepare_system(double* rhs) {
  const int nn = model_counts.node_count;
  std::int32_t* mask = pool_i + ip_sms_bc;
  const double* force = pool_r + ip_node_force;
  const double* precon = pool_r + ip_sms_precon;
  for (int d = 0; d < 3; ++d) apply_constraint_masks(d, mask);
  for (int a = 0; a < nn; ++a)
    for (int d = 0; d < 3; ++d) rhs[3 * std::int64_t{a} + d] = force[3 * std::int64_t{a} + d] * precon[a];
}

void sms_unpack_solution(const double* solution) {
  const int nn = model_counts.node_count;
  const double* precon = pool_r + ip_sms_precon;
  double* acc = pool_r + ip_node_acc;
  for (int a = 0; a < nn; ++a)
    for (int d = 0; d < 3; ++d) acc[3 * std::int64_t{a} + d] = precon[a] * solution[3 * std::int64_t{a} + d];
}
