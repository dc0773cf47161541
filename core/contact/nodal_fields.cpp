/*
 * Turns force sums collected at the nodes into pressures, friction values, wear and impulse per
 * unit area. The update functions gather arrays from the pools and pass them to functions that
 * work on plain pointers. There the sums first move from constrained nodes to their masters and
 * are then added up over coinciding split nodes, and only after that are they divided by area.
 * This order matters, since a split node holds the sum of its whole sub-group and must be divided
 * by the area of that sub-group. A missing array shows up as a null pointer, which switches off
 * the step that needs it.
 */
#include "core/contact/nodal_fields.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/contact/contact_state.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/input/units.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_output_state.h"

namespace {

// Both strides must match the layout of the split tables, as every access to a group or record
// multiplies by them.
constexpr int kSplitGroupInts = 10;
constexpr int kSplitRecord = 12;
constexpr int kStressQuantity = 5;
constexpr double kAmbientPressure = 101300.0;  // Pa

// The base offset alone does not show whether an array exists, so an empty one is turned into a
// null pointer that callers can test.
const std::int32_t* int_array(int slot, std::int64_t base) {
  return named_array_empty(POOL_I, slot) ? nullptr : pool_i + base;
}
const double* real_array(int slot, std::int64_t base) {
  return named_array_empty(POOL_R, slot) ? nullptr : pool_r + base;
}
float* single_array(int slot, std::int64_t base) {
  return named_array_empty(POOL_S, slot) ? nullptr : pool_s + base;
}

// Sub-group of node j's own split record.
std::int32_t own_sub_group(const SplitGroupTables& s, std::int32_t j) {
  // The table holds two integers per node, the first being the record number. A node without a
  // record gets sub-group 0.
  const std::int32_t rec = s.n2g[2 * std::int64_t{j - 1}];
  return rec >= 1 ? s.list[kSplitRecord * std::int64_t{rec - 1} + 1] : 0;
}

// Calls visit(node) for every entry of group g with sub-group sub.
template <class Visit>
void for_sub_group(const SplitGroupTables& s, std::int32_t g, std::int32_t sub, Visit&& visit) {
  for (std::int32_t r = s.ptr[g - 1]; r < s.ptr[g]; ++r) {
    const std::int32_t* rec = s.list + kSplitRecord * std::int64_t{r - 1};
    if (rec[1] == sub && rec[0] >= 1) visit(rec[0]);
  }
}

// Passes the source value of node w by its stencil weights.
void pass_by_stencil(const NodeConstraintTables& t, int width, const double* source, double* output, std::int32_t w) {
  // Whatever a master gains, node w loses, so the total is kept for any weights: a source of 10
  // with weights 0.25 and 0.75 adds 2.5 and 7.5 and takes 10 from w. Source must be a separate
  // copy, because reading the changing output would pass on received amounts as well.
  const double* sw = source + width * std::int64_t{w - 1};
  double* fw = output + width * std::int64_t{w - 1};
  for (std::int32_t e = t.icon1[w - 1]; e < t.icon1[w]; ++e) {
    const std::int32_t m = t.icon2[e - 1];
    // An entry without a valid master is skipped on both sides, so its share remains with w.
    if (m < 1) continue;
    const double c = t.rcon2[e - 1];
    double* fm = output + width * std::int64_t{m - 1};
    for (int d = 0; d < width; ++d) {
      fm[d] += c * sw[d];
      fw[d] -= c * sw[d];
    }
  }
}

// Without the table no node counts as merged; with it, zero is already a valid entry.
bool merged_node(const NodeConstraintTables& t, std::int32_t w) { return t.n2f != nullptr && t.n2f[w - 1] >= 0; }

}  // namespace

// Only types 7, 8 and 9 differ from 1. A type outside 1 to 13 also gives 1, so callers need no
// range check.
double node_area_factor(std::int32_t type) {
  static constexpr double kNodeAreaFactors[13] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.05, 0.93, 1.24, 1.0, 1.0, 1.0, 1.0};
  return type >= 1 && type <= 13 ? kNodeAreaFactors[type - 1] : 1.0;
}

// Collects the constraint tables as pointers into the pools, so they hold only as long as the
// pools stay in place.
NodeConstraintTables model_constraint_tables() {
  NodeConstraintTables t;
  t.levels = model_counts.constraint_level_count;
  t.ptr_free = int_array(named_slot::ip_jcon_ptr_free, ip_jcon_ptr_free);
  t.list_free = int_array(named_slot::ip_jcon_free, ip_jcon_free);
  t.ptr_node = int_array(named_slot::ip_jcon_ptr_node, ip_jcon_ptr_node);
  t.list_node = int_array(named_slot::ip_jcon_node, ip_jcon_node);
  t.icon1 = int_array(named_slot::ip_icon1, ip_icon1);
  t.icon2 = int_array(named_slot::ip_icon2, ip_icon2);
  t.jcon1 = int_array(named_slot::ip_jcon1, ip_jcon1);
  t.jcon2 = int_array(named_slot::ip_jcon2, ip_jcon2);
  t.n2f = int_array(named_slot::ip_merge_n2f, ip_merge_n2f);
  t.rcon2 = real_array(named_slot::ip_rcon2, ip_rcon2);
  t.scon2 = real_array(named_slot::ip_scon2, ip_scon2);
  // With zero levels transfer_to_master_nodes does nothing, which spares the callers a test for
  // models without constraints.
  if (t.ptr_free == nullptr || t.ptr_node == nullptr || t.icon1 == nullptr || t.jcon1 == nullptr) t.levels = 0;
  return t;
}

SplitGroupTables model_split_tables() {
  SplitGroupTables s;
  s.groups = model_counts.split_group_count;
  s.idata = int_array(named_slot::ip_split_idata, ip_split_idata);
  s.ptr = int_array(named_slot::ip_split_ptr, ip_split_ptr);
  s.list = int_array(named_slot::ip_split_list, ip_split_list);
  s.n2g = int_array(named_slot::ip_split_n2g, ip_split_n2g);
  // Zero groups turns the sharing off in the same way.
  if (s.idata == nullptr || s.ptr == nullptr || s.list == nullptr || s.n2g == nullptr) s.groups = 0;
  return s;
}

// Works from the highest level down to 1. Free and ordinary constrained nodes pass on their source
// values by weights, while merged nodes hand over their accumulated output and are then cleared.
// Source and output must start equal but be different arrays.
void transfer_to_master_nodes(const NodeConstraintTables& t, const double* area, int width, const double* source,
                              double* output, bool free_needs_area) {
  for (int level = t.levels; level >= 1; --level) {
    for (std::int32_t k = t.ptr_free[level - 1]; k < t.ptr_free[level]; ++k) {
      const std::int32_t w = t.list_free[k - 1];
      // For free nodes the area test is up to the caller; constrained nodes that are not merged
      // always need an area.
      if (w < 1 || (free_needs_area && area[w - 1] == 0.0)) continue;
      pass_by_stencil(t, width, source, output, w);
    }
    for (std::int32_t k = t.ptr_node[level - 1]; k < t.ptr_node[level]; ++k) {
      const std::int32_t w = t.list_node[k - 1];
      if (w < 1 || area[w - 1] == 0.0 || merged_node(t, w)) continue;
      pass_by_stencil(t, width, source, output, w);
    }
    // Merged nodes need a loop of their own after the other two, because what they pass on
    // includes amounts received from nodes of the same level.
    for (std::int32_t k = t.ptr_node[level - 1]; k < t.ptr_node[level]; ++k) {
      const std::int32_t w = t.list_node[k - 1];
      if (w < 1 || !merged_node(t, w)) continue;
      double* fw = output + width * std::int64_t{w - 1};
      // The pointer array has two entries per node, so this range runs over both parts of the
      // node's list at once.
      for (std::int32_t e = t.jcon1[2 * std::int64_t{w - 1}]; e < t.jcon1[2 * std::int64_t{w}]; ++e) {
        const std::int32_t m = t.jcon2[e - 1];
        if (m < 1) continue;
        const double s = t.scon2[3 * std::int64_t{e - 1}];
        double* fm = output + width * std::int64_t{m - 1};
        for (int d = 0; d < width; ++d) fm[d] += s * fw[d];
      }
      // The value now lives in the masters; leaving it here would count it twice.
      std::fill_n(fw, width, 0.0);
    }
  }
}

// Every entry of a sub-group receives the full sum and not a part of it: 2, 3 and 5 become 10, 10
// and 10. Callers must therefore divide by the summed area. Width may be at most 3, the size of
// sum.
void share_in_split_groups(const SplitGroupTables& s, int width, double* values) {
  double sum[3];
  for (std::int32_t g = 1; g <= s.groups; ++g) {
    const std::int32_t subs = s.idata[kSplitGroupInts * std::int64_t{g - 1}];
    // Fewer than 2 sub-groups: one sum over every entry of the group.
    const bool whole = subs < 2;
    for (std::int32_t k = 1; k <= (whole ? 1 : subs); ++k) {
      std::fill_n(sum, width, 0.0);
      for (std::int32_t r = s.ptr[g - 1]; r < s.ptr[g]; ++r) {
        const std::int32_t* rec = s.list + kSplitRecord * std::int64_t{r - 1};
        if (rec[0] < 1 || (!whole && rec[1] != k)) continue;
        for (int d = 0; d < width; ++d) sum[d] += values[width * std::int64_t{rec[0] - 1} + d];
      }
      // Writing back needs a second pass, since values changed during the summation would enter
      // the sum.
      for (std::int32_t r = s.ptr[g - 1]; r < s.ptr[g]; ++r) {
        const std::int32_t* rec = s.list + kSplitRecord * std::int64_t{r - 1};
        if (rec[0] < 1 || (!whole && rec[1] != k)) continue;
        std::copy_n(sum, width, values + width * std::int64_t{rec[0] - 1});
      }
    }
  }
}

// Adds one step's contribution to the impulse of each node, so calling it twice for a step counts
// that step twice. In mode -1 the force is projected on the nodal normal; in other modes the first
// component of pforce is used as a scalar and the second as a time stamp.
void update_nodal_impulse_arrays(int nodes, int mode, const double* pforce, float* impulse, int clamp,
                                 const double* area, const double* normal, const std::int32_t* type,
                                 const NodeConstraintTables& t, const SplitGroupTables& s, double pascal,
                                 double time) {
  if (nodes <= 0) return;
  const std::int64_t n3 = 3 * std::int64_t{nodes};
  std::vector<double> source(n3), f(n3);
  // The sign is turned so that a force pressing against the outward normal gives a positive
  // impulse.
  for (std::int64_t i = 0; i < n3; ++i) source[i] = f[i] = -pforce[i];
  transfer_to_master_nodes(t, area, 3, source.data(), f.data(), false);
  share_in_split_groups(s, 3, f.data());
  for (std::int32_t j = 1; j <= nodes; ++j) {
    const double factor = node_area_factor(type != nullptr ? type[j - 1] : 1);
    const double* fj = f.data() + 3 * std::int64_t{j - 1};
    double value = impulse[j - 1];
    const std::int32_t g = s.group_of(j);
    if (g != 0) {
      // The node's sub-group: summed area and area-weighted normal.
      double a = 0.0, n[3] = {0.0, 0.0, 0.0};
      for_sub_group(s, g, own_sub_group(s, j), [&](std::int32_t k) {
        a += area[k - 1];
        for (int d = 0; d < 3; ++d) n[d] += area[k - 1] * normal[3 * std::int64_t{k - 1} + d];
      });
      // A sub-group without area keeps its former value, whereas a single node without area is
      // reset to zero below.
      if (!(a > 0.0)) continue;
      const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      // The area-weighted sum of normals can cancel out; it then stays zero instead of being
      // divided by zero.
      if (len > 0.0)
        for (double& v : n) v /= len;
      value += mode == -1 ? factor * (fj[0] * n[0] + fj[1] * n[1] + fj[2] * n[2]) / a : -factor * fj[0] / a;
    } else if (!(area[j - 1] > 0.0)) {
      value = 0.0;
    } else if (mode == -1) {
      const double* nj = normal + 3 * std::int64_t{j - 1};
      double d = fj[0] * nj[0] + fj[1] * nj[1] + fj[2] * nj[2];
      // With clamp set, suction adds nothing, so the impulse of such a node cannot fall.
      if (clamp == 1) d = std::max(0.0, d);
      value += factor * d / area[j - 1];
    } else {
      // The force was negated above, so subtracting it adds the original first component.
      value -= factor * fj[0] / area[j - 1];
      const double stamp = pforce[3 * std::int64_t{j - 1} + 1];
      // Takes off the ambient pressure for the time since the stamp, converted to model units:
      // with a factor of 1 and 0.001 elapsed this is 101.3. A stamp of zero means that no time was
      // recorded.
      if (s.groups == 0 && stamp != 0.0) value -= pascal * kAmbientPressure * (time - stamp);
    }
    // The sum is formed in double precision and rounded once when stored.
    impulse[j - 1] = static_cast<float>(value);
  }
}

// Returns without a message if an array is missing, so it can be called for models without these
// results.
void update_nodal_impulse(const double* pforce, float* impulse, int clamp) {
  const int nodes = model_counts.node_count;
  const double* area = real_array(named_slot::ip_node_area, ip_node_area);
  const double* normal = real_array(named_slot::ip_node_norm, ip_node_norm);
  if (nodes <= 0 || pforce == nullptr || impulse == nullptr || area == nullptr || normal == nullptr) return;
  update_nodal_impulse_arrays(nodes, result_output_state.impulse_output, pforce, impulse, clamp, area, normal,
                              int_array(named_slot::ip_node_type2, ip_node_type2), model_constraint_tables(),
                              model_split_tables(), unit_system_table.model_unit_factors[kStressQuantity],
                              run_clock.time);
}

void update_nodal_impulse() {
  update_nodal_impulse(real_array(named_slot::ip_node_pforce, ip_node_pforce),
                       single_array(named_slot::ip_node_impulse, ip_node_impulse), 0);
}

// The pressure and friction sums and their three output arrays must exist; energy and wear are
// optional. The sums are copied, transferred, shared and divided by area, and the friction ratio
// is cleaned up last.
void fill_nodal_contact_fields(const NodalContactFields& f, const double* area, const std::int32_t* type,
                               const NodeConstraintTables& t, const SplitGroupTables& s, double time) {
  const int nn = f.nodes;
  if (nn <= 0) return;
  const bool wear = f.wear_sum != nullptr && f.wear != nullptr;
  // Work in double precision: the three fields, their source copies, wear.
  std::vector<double> p(nn), tr(nn), e(nn), p0(nn), t0(nn), e0(nn), w, w0;
  if (wear) {
    w.resize(nn);
    w0.resize(nn);
  }
  for (int j = 0; j < nn; ++j) {
    const bool has_area = area[j] > 0.0;
    // Nodes without area start from zero, so leftovers in the sums cannot reach a master. The
    // second copy stays unchanged as the source of the transfer.
    p[j] = p0[j] = has_area ? f.pressure_sum[j] : 0.0;
    tr[j] = t0[j] = has_area ? f.friction_sum[j] : 0.0;
    e[j] = e0[j] = has_area && f.energy_sum != nullptr ? f.energy_sum[j] : 0.0;
    if (wear) {
      const float wj = has_area ? f.wear_sum[j] : 0.0f;
      // The running wear sum is itself cleared where the node has lost its area.
      f.wear_sum[j] = wj;
      w[j] = w0[j] = wj;
    }
  }
  transfer_to_master_nodes(t, area, 1, p0.data(), p.data(), true);
  transfer_to_master_nodes(t, area, 1, t0.data(), tr.data(), true);
  transfer_to_master_nodes(t, area, 1, e0.data(), e.data(), true);
  if (wear) transfer_to_master_nodes(t, area, 1, w0.data(), w.data(), true);
  // Wear is left out of the sharing and is divided by the node's own area further down.
  share_in_split_groups(s, 1, p.data());
  share_in_split_groups(s, 1, tr.data());
  share_in_split_groups(s, 1, e.data());

  double pmax = 0.0;
  for (std::int32_t j = 1; j <= nn; ++j) {
    const int i = j - 1;
    const double factor = node_area_factor(type != nullptr ? type[i] : 1);
    // Friction over pressure, guarded so that a node without pressure gives 0 instead of a
    // division by zero.
    auto ratio = [&]() { return p[i] > 0.0 ? tr[i] / p[i] : 0.0; };
    double r = 0.0;
    const std::int32_t g = s.group_of(j);
    if (g != 0) {
      double a = 0.0;
      // Each node of the sub-group holds the same total by now, so the total is divided by the
      // whole area of the sub-group.
      for_sub_group(s, g, own_sub_group(s, j), [&](std::int32_t k) { a += area[k - 1] / factor; });
      if (a > 0.0) {
        p[i] /= a;
        tr[i] /= a;
        e[i] /= a;
      } else {
        p[i] = e[i] = 0.0;
      }
      r = ratio();
    } else {
      r = ratio();
      // The ratio may be taken before scaling because the area cancels out. The scale is used only
      // if the area is positive.
      const double scale = s.groups > 0 ? factor / area[i] : 1.0 / area[i];
      if (area[i] > 0.0) {
        p[i] *= scale;
        tr[i] *= scale;
        e[i] *= scale;
      } else {
        p[i] = e[i] = 0.0;
      }
    }
    if (area[i] == 0.0) p[i] = 0.0;
    f.c_pressure[i] = static_cast<float>(p[i]);
    f.tfric[i] = static_cast<float>(tr[i]);
    f.nfric[i] = static_cast<float>(r);
    if (f.fricenrg != nullptr) f.fricenrg[i] = static_cast<float>(e[i]);
    if (wear) f.wear[i] = time == 0.0 || !(area[i] > 0.0) ? 0.0f : static_cast<float>(w[i] / area[i]);
    pmax = std::max(pmax, p[i]);
  }
  // The largest pressure is known only after the first loop, hence a second one. Below 1 percent
  // of it the ratio of two small numbers says little and is cleared: with a maximum of 200, every
  // node under 2.
  for (int i = 0; i < nn; ++i)
    if (p[i] < 0.01 * pmax) f.nfric[i] = 0.0f;
}

// Does for the pressure alone what fill_nodal_contact_fields does for the contact results. The
// sums of nodes without area are cleared in place before the transfer.
void fill_nodal_pressure_field(int nodes, float* pressure, float* pressure_sum, const double* area,
                               const std::int32_t* type, const NodeConstraintTables& t, const SplitGroupTables& s) {
  if (nodes <= 0) return;
  std::vector<double> p(nodes), p0(nodes);
  for (int i = 0; i < nodes; ++i) {
    if (!(area[i] > 0.0)) pressure_sum[i] = 0.0f;
    p[i] = p0[i] = pressure_sum[i];
  }
  transfer_to_master_nodes(t, area, 1, p0.data(), p.data(), true);
  share_in_split_groups(s, 1, p.data());
  for (std::int32_t j = 1; j <= nodes; ++j) {
    const int i = j - 1;
    const double factor = s.groups > 0 ? node_area_factor(type != nullptr ? type[i] : 1) : 1.0;
    const std::int32_t g = s.group_of(j);
    // Dividing the area by the factor multiplies the pressure by it. Models without split groups
    // use a factor of 1.
    double a = area[i] / factor;
    if (g != 0) {
      a = 0.0;
      for_sub_group(s, g, own_sub_group(s, j), [&](std::int32_t k) { a += area[k - 1] / factor; });
    }
    pressure[i] = a > 0.0 ? static_cast<float>(p[i] / a) : 0.0f;
  }
}

// Contact results and pressure loads are filled independently, each only if its arrays exist. The
// nodal areas are needed by both and must be up to date before the call.
void update_nodal_contact_fields() {
  const int nn = model_counts.node_count;
  const double* area = real_array(named_slot::ip_node_area, ip_node_area);
  if (nn <= 0 || area == nullptr) return;
  const std::int32_t* type = int_array(named_slot::ip_node_type2, ip_node_type2);
  const NodeConstraintTables t = model_constraint_tables();
  const SplitGroupTables s = model_split_tables();
  if (model_counts.contact_count > 0) {
    NodalContactFields f;
    f.nodes = nn;
    f.pressure_sum = single_array(named_slot::ip_csup_pressure, ip_csup_pressure);
    f.friction_sum = single_array(named_slot::ip_csup_friction, ip_csup_friction);
    f.energy_sum = single_array(named_slot::ip_cont_fricenrg, ip_cont_fricenrg);
    f.c_pressure = single_array(named_slot::ip_node_c_pressure, ip_node_c_pressure);
    f.tfric = single_array(named_slot::ip_node_tfric, ip_node_tfric);
    f.nfric = single_array(named_slot::ip_node_nfric, ip_node_nfric);
    f.fricenrg = single_array(named_slot::ip_node_fricenrg, ip_node_fricenrg);
    // The wear arrays are looked up only with wear switched on; fill_nodal_contact_fields skips
    // wear unless both are present.
    if (contact_run_state.contact_wear_on != 0) {
      f.wear_sum = single_array(named_slot::ip_cont_wear, ip_cont_wear);
      f.wear = single_array(named_slot::ip_node_wear, ip_node_wear);
    }
    // Energy is not among the required arrays, as its absence is handled node by node.
    if (f.pressure_sum != nullptr && f.friction_sum != nullptr && f.c_pressure != nullptr && f.tfric != nullptr &&
        f.nfric != nullptr)
      fill_nodal_contact_fields(f, area, type, t, s, run_clock.time);
  }
  float* pressure = single_array(named_slot::ip_node_pressure, ip_node_pressure);
  float* pressure_sum = single_array(named_slot::ip_cont_pressure, ip_cont_pressure);
  // The legacy contact adds its pressure forces to the same sums.
  const bool pressure_sums = result_output_state.pressure_load_count > 0 || model_counts.legacy_contact_count > 0;
  if (pressure_sums && pressure != nullptr && pressure_sum != nullptr)
    fill_nodal_pressure_field(nn, pressure, pressure_sum, area, type, t, s);
}
