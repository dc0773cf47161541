#include "core/input/message_codes.h"
#include "core/input/keyword_codes.h"
#include "core/setup/initial_velocities.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/integration/boundary_conditions.h"
#include "core/integration/held_velocity_notice.h"
#include "core/integration/integration_state.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/input/attention.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/nodal_masses.h"
#include "core/records/entity_selection.h"
#include "core/records/sets.h"
#include "core/records/setup_records.h"

namespace {

// The first data line of command k: line 2 after a title line.
int data_line(int k) { return setup_records::first_data_line(kCodeInitialVelocity, 80, k); }


constexpr int kLabelWidth = 30;

std::int64_t length_of(PoolLetter letter, int slot) {
  return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
}

// One command as the loop reads it.
struct VelocityCommand {
  int type = 0;
  int id = 0;
  int transform = 0;
  double v0[3] = {0, 0, 0};
  double spin[3] = {0, 0, 0};
  double centre[3] = {0, 0, 0};
  double gradient[3] = {0, 0, 0};
  int function_id[3] = {0, 0, 0};     // user IDs as given
  int function_index[3] = {0, 0, 0};  // store indices
  double v0_given[3] = {0, 0, 0};     // constants before the rotation
};

// Velocity increment of the command's field at x. With functions, the
// components are evaluated at x (constants unrotated) and the vector is
// rotated once; a single-node command takes every component from its real.
void field_at(const VelocityCommand& c, const double* x, bool use_functions, double dv[3]) {
  double v0[3] = {c.v0[0], c.v0[1], c.v0[2]};
  if (use_functions && (c.function_index[0] != 0 || c.function_index[1] != 0 || c.function_index[2] != 0)) {
    set_position_variables(x, x);
    for (int j = 0; j < 3; ++j)
      v0[j] = c.function_index[j] != 0 ? load_curve(c.function_index[j], 0.0) : c.v0_given[j];
    if (c.transform != 0) transform_vector(v0, c.transform);
  }
  const double r[3] = {x[0] - c.centre[0], x[1] - c.centre[1], x[2] - c.centre[2]};
  const double* w = c.spin;
  const double* d = c.gradient;
  dv[0] = v0[0] + d[0] * r[0] + w[1] * r[2] - w[2] * r[1];
  dv[1] = v0[1] + d[1] * r[1] + w[2] * r[0] - w[0] * r[2];
  dv[2] = v0[2] + d[2] * r[2] + w[0] * r[1] - w[1] * r[0];
}

// Run of consecutive single-node commands, reported once.
struct NodeRun {
  int first_command = 0;
  int nodes = 0;
  double lo[3] = {1e20, 1e20, 1e20};
  double hi[3] = {-1e20, -1e20, -1e20};
  void clear() { *this = NodeRun{}; }
};

std::string type_name(int type) {
  char name[21] = {};
  entity_type_name(type, name);
  return std::string(name, 20);
}

void report_command(int k, const VelocityCommand& c, int shown_type, int shown_id) {
  echo_int(report_label("COMMAND ID"), k, kLabelWidth, 1);
  echo_text(report_label("Entity type"), shown_type == 7 && shown_id == kAllParts ? "ALL" : type_name(shown_type),
            kLabelWidth);
  echo_int(report_label("Entity ID"), shown_type == 7 && shown_id == kAllParts ? 0 : shown_id, kLabelWidth, 1);
  static const char* const kV0[3] = {"vx0", "vy0", "vz0"};
  for (int j = 0; j < 3; ++j) {
    if (c.function_id[j] != 0)
      echo_int(report_label(std::string(kV0[j]) + " (function ID)"), c.function_id[j], kLabelWidth, 1);
    else
      echo_real(report_label(kV0[j]), c.v0[j], kLabelWidth);
  }
  static const char* const kRest[9] = {"spin_x", "spin_y", "spin_z", "x0", "y0", "z0", "dvx/dx", "dvy/dy", "dvz/dz"};
  const double values[9] = {c.spin[0],   c.spin[1],   c.spin[2],     c.centre[0], c.centre[1],
                            c.centre[2], c.gradient[0], c.gradient[1], c.gradient[2]};
  for (int j = 0; j < 9; ++j) echo_real(report_label(kRest[j]), values[j], kLabelWidth);
  echo_blank_line();
}

void report_run(const NodeRun& run) {
  echo_int(report_label("COMMAND ID"), run.first_command, kLabelWidth, 1);
  echo_text(report_label("Entity type"), type_name(ENTITY_NODE), kLabelWidth);
  echo_int(report_label("Number of nodes"), run.nodes, kLabelWidth, 1);
  static const char* const kNames[6] = {"min vx", "min vy", "min vz", "max vx", "max vy", "max vz"};
  for (int j = 0; j < 3; ++j) echo_real(report_label(kNames[j]), run.lo[j], kLabelWidth);
  for (int j = 0; j < 3; ++j) echo_real(report_label(kNames[3 + j]), run.hi[j], kLabelWidth);
  echo_blank_line();
}

VelocityCommand read_command(int k) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeInitialVelocity, 3);
  const std::int64_t sr = real_stride(kCodeInitialVelocity, 12);
  VelocityCommand c;
  c.type = int_at(kCodeInitialVelocity, si, k, 1);
  c.id = int_at(kCodeInitialVelocity, si, k, 2);
  c.transform = int_at(kCodeInitialVelocity, si, k, 3);
  for (int j = 0; j < 3; ++j) {
    c.v0[j] = c.v0_given[j] = real_at(kCodeInitialVelocity, sr, k, 1 + j);
    c.spin[j] = real_at(kCodeInitialVelocity, sr, k, 4 + j);
    c.centre[j] = real_at(kCodeInitialVelocity, sr, k, 7 + j);
    c.gradient[j] = real_at(kCodeInitialVelocity, sr, k, 10 + j);
    c.function_id[j] = nint(function_at(kCodeInitialVelocity, sr, k, 1 + j));
  }
  return c;
}

// Corner nodes of the element (and higher-order nodes) as node indices.
int element_node_list(int e, int type, int* nodes) {
  element_nodes_(&e, &type, nodes);
  return type == ELEMENT_SHELL ? 4 : kTypeNodes[type - 1];
}

}  // namespace

namespace {

// The elements of each part index in the order a sweep part by part meets
// them: element types in order, shells last, elements in index order. Built
// once, it lets mass sums of many parts run in one pass over the elements
// and add in the same order as ever.
struct PartElements {
  std::vector<std::int32_t> start;  // part p: entries start[p - 1] .. start[p] - 1
  std::vector<std::pair<std::int32_t, std::int32_t>> entries;  // element, type
};

PartElements part_elements() {
  const int parts = model_counts.part_count;
  PartElements pe;
  pe.start.assign(static_cast<std::size_t>(std::max(parts, 0)) + 1, 0);
  auto each_element = [&](auto&& visit) {
    for (int t = 1; t <= kSolidTypeCount + 1; ++t) {
      const int type = t <= kSolidTypeCount ? t : ELEMENT_SHELL;
      const int count = t <= kSolidTypeCount ? model_counts.element_type_counts[t - 1] : model_counts.shell_count;
      for (int e = 1; e <= count; ++e) {
        const int p = element_part(e, type);
        if (p >= 1 && p <= parts) visit(p, e, type);
      }
    }
  };
  each_element([&](int p, int, int) { pe.start[p] += 1; });
  for (int p = 1; p <= parts; ++p) pe.start[p] += pe.start[p - 1];
  pe.entries.resize(static_cast<std::size_t>(parts > 0 ? pe.start[parts] : 0));
  std::vector<std::int32_t> next(pe.start.begin(), pe.start.end());
  each_element([&](int p, int e, int type) { pe.entries[next[p - 1]++] = {e, type}; });
  return pe;
}

// Adds the lumped nodal masses of the elements of part index p to m.
void add_part_masses(const PartElements& pe, int p, double* m) {
  if (p < 1 || p >= static_cast<int>(pe.start.size())) return;
  int nodes[kMaxElementNodes];
  double nodal[kMaxElementNodes];
  double added[kMaxElementNodes];
  for (std::int32_t k = pe.start[p - 1]; k < pe.start[p]; ++k) {
    const auto [e, type] = pe.entries[k];
    const int n = element_node_list(e, type, nodes);
    element_nodal_masses(e, type, nodal, added);
    for (int i = 0; i < n; ++i)
      if (nodes[i] > 0) m[nodes[i] - 1] += nodal[i];
  }
}

void add_masses_of_parts(const PartElements& pe, int part, double* m) {
  const int first = part == 0 ? 1 : part;
  const int last = part == 0 ? model_counts.part_count : part;
  for (int p = first; p <= last; ++p) add_part_masses(pe, p, m);
}

}  // namespace

void nodal_mass_of_parts(int part, double* m) { add_masses_of_parts(part_elements(), part, m); }

void fit_coupled_node_velocities(double* v) {
  const int n = model_counts.node_count;
  if (n == 0 || length_of(POOL_I, named_slot::ip_icon1) < n + 1 ||
      length_of(POOL_I, named_slot::ip_node_type) < n)
    return;
  const std::int32_t* icon1 = pool_i + ip_icon1;
  const std::int32_t* icon2 = pool_i + ip_icon2;
  const double* rcon2 = pool_r + ip_rcon2;
  const std::int32_t* node_type = pool_i + ip_node_type;
  bool any_coupled = false;
  for (int j = 0; j < n && !any_coupled; ++j) any_coupled = node_type[j] != 1;
  if (!any_coupled) return;

  std::vector<double> q(v, v + 3 * std::int64_t{n});
  std::vector<double> p(3 * std::int64_t{n});
  double a = 0.0;
  for (int j = 0; j < n; ++j) a = std::max(a, v[3 * j] * v[3 * j] + v[3 * j + 1] * v[3 * j + 1] + v[3 * j + 2] * v[3 * j + 2]);
  for (int iteration = 1;; ++iteration) {
    for (int j = 1; j <= n; ++j) {
      double* pj = &p[3 * (j - 1)];
      const double* vj = v + 3 * (j - 1);
      if (node_type[j - 1] == 1) {
        std::copy(vj, vj + 3, pj);
        continue;
      }
      double own = 1.0;
      double s[3] = {0, 0, 0};
      for (int k = icon1[j - 1]; k < icon1[j]; ++k) {
        const int node = icon2[k - 1];
        const double w = rcon2[k - 1];
        if (node == j) {
          own = w;
        } else if (node > 0) {
          for (int c = 0; c < 3; ++c) s[c] += w * q[3 * (node - 1) + c];
        }
      }
      for (int c = 0; c < 3; ++c) pj[c] = own > 1e-6 ? (vj[c] - s[c]) / own : vj[c];
    }
    for (std::size_t i = 0; i < q.size(); ++i) q[i] = 0.5 * p[i] + 0.5 * q[i];
    double worst = 0.0;
    for (int j = 1; j <= n; ++j) {
      if (node_type[j - 1] == 1) continue;
      double r[3] = {v[3 * (j - 1)], v[3 * (j - 1) + 1], v[3 * (j - 1) + 2]};
      for (int k = icon1[j - 1]; k < icon1[j]; ++k) {
        const int node = icon2[k - 1];
        if (node <= 0) continue;
        for (int c = 0; c < 3; ++c) r[c] -= rcon2[k - 1] * q[3 * (node - 1) + c];
      }
      worst = std::max(worst, r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    }
    const double b = a == 0.0 ? 0.0 : std::sqrt(worst / a);
    if (b <= static_cast<double>(1e-6f) || iteration >= 100) break;
  }
  std::copy(q.begin(), q.end(), v);
}

namespace {

// The components of the initial velocity that a node's *NODE constraint
// code or a *BC_SYMMETRY plane holds: the velocity update keeps them at 0
// from the first step, so the kinetic energy at time 0 would count a
// velocity the model never has. They are set to 0 here; each node goes to
// the attention file, the first one and their number to the console.
// *BC_MOTION holds its fixed directions later, at its own set-up.
void hold_fixed_components(double* velocity) {
  const std::int32_t* codes = named_array_empty(POOL_I, named_slot::ip_node_bc) ? nullptr : pool_i + ip_node_bc;
  const std::int32_t* planes =
      any_symmetry_plane() && !coupled_mass_from_start() && !named_array_empty(POOL_I, named_slot::ip_symm_plane_node) ? pool_i + ip_symm_plane_node
                                                                                          : nullptr;
  const double* plane_dir = planes != nullptr ? pool_r + ip_symm_plane_dir : nullptr;
  HeldVelocityNotice by_code("fixed by its *NODE constraint code", "fixed", kFlagVelocityOnFixedDirection);
  HeldVelocityNotice by_plane("on a *BC_SYMMETRY plane", "held", kFlagVelocityOnSymmetryPlane);
  for (int i = 0; i < model_counts.node_count; ++i) {
    double* v = velocity + 3 * std::int64_t{i};
    if (codes != nullptr) {
      const int* fixed = constraint_flags_of_code(codes[i]);
      bool held = false;
      for (int j = 0; j < 3; ++j) {
        if (fixed[j] == 0 || v[j] == 0.0) continue;
        v[j] = 0.0;
        held = true;
      }
      if (held) by_code.add(i + 1);
    }
    if (planes != nullptr && planes[i] != 0) {
      const double before[3] = {v[0], v[1], v[2]};
      hold_symmetry_components(planes[i], plane_dir, v);
      if (v[0] != before[0] || v[1] != before[1] || v[2] != before[2]) by_plane.add(i + 1);
    }
  }
  by_code.finish();
  by_plane.finish();
}

}  // namespace

// A velocity that is not finite (a function giving NaN or infinity at a
// node) ends the set-up with an input error at the command's component.
void require_finite(int k, const double dv[3]) {
  for (int j = 0; j < 3; ++j)
    if (!std::isfinite(dv[j])) input_error(kCodeInitialVelocity, k, data_line(k), 3 + j, kMessageValueNotFinite, 1);
}

void setup_initial_velocities(int mode) {
  const int commands = setup_records::count(kCodeInitialVelocity);
  if (commands == 0) return;
  const int n = model_counts.node_count;
  // Particle domains are set up by the particle code; without them particle
  // mode has nothing to change.
  if (mode == 2) return;

  std::vector<double> m_tot(n, 0.0);
  std::vector<double> m_sel(n, 0.0);
  std::vector<std::int32_t> flags(n, 0);
  std::vector<std::int32_t> parts(std::max(model_counts.part_count, 1));
  const PartElements elements_of_parts = part_elements();
  add_masses_of_parts(elements_of_parts, 0, m_tot.data());

  echo_label("[ INITIAL VELOCITIES ]", 22);
  echo_blank_line();

  // The selected masses and the node flags are cleared only where a command
  // wrote them: a node or node-set command writes the flags of its listed
  // nodes only, so that a deck of thousands of such commands costs their
  // members, not their number times the nodes. Other selections may flag
  // any node and are cleared in full.
  const bool higher_order = model_has_higher_order_nodes();
  bool masses_written = false;
  bool flags_anywhere = false;
  std::vector<std::int32_t> flagged;  // nodes (indices from 1) of written flags
  auto clear_flags = [&] {
    if (flags_anywhere)
      std::fill(flags.begin(), flags.end(), 0);
    else
      for (const std::int32_t i : flagged) flags[i - 1] = 0;
    flagged.clear();
    flags_anywhere = false;
  };

  NodeRun run;
  // In set-up-only mode an error of one command leaves the others to be
  // checked (the velocities do not matter then: the run ends after the
  // set-up).
  for (int k = 1; k <= commands; ++k) passing_input_errors([&] {
    VelocityCommand c = read_command(k);
    if (masses_written) std::fill(m_sel.begin(), m_sel.end(), 0.0);
    masses_written = false;
    for (int j = 0; j < 3; ++j) {
      if (c.function_id[j] == 0) continue;
      c.function_index[j] = curve_u2i_search(c.function_id[j]);
      if (c.function_index[j] == 0) input_error(kCodeInitialVelocity, k, data_line(k), 3 + j, kMessageInvalidCurveId, 1);
    }
    const int shown_type = c.type;
    int type = c.type;
    int id = c.id;
    if (type == ENTITY_ALL) {
      type = ENTITY_PART_SET;
      id = kAllParts;
    }
    if (type != ENTITY_NODE) clear_flags();
    if (type != ENTITY_NODE && type != ENTITY_NODE_SET) flags_anywhere = true;
    std::int32_t node_offset = 0;
    if (c.transform != 0) {
      transform_vector(c.v0, c.transform);
      std::int32_t element_offset = 0;
      std::int32_t part_offset = 0;
      transform_id_offsets(node_offset, element_offset, part_offset, c.transform);
    }

    auto add_part = [&](int part_id) {
      const int p = part_u2i(part_id, 0);
      if (p == 0) input_error_value(kCodeInitialVelocity, k, data_line(k), 2, kMessageInvalidPartId, 1, part_id);
      mark_part_nodes(part_id, flags.data());
      add_masses_of_parts(elements_of_parts, p, m_sel.data());
      masses_written = true;
    };

    switch (type) {
      case ENTITY_PART: add_part(id); break;
      case ENTITY_PART_SET: {
        int count = 0;
        int set_id = id;
        part_set_members(parts.data(), count, set_id, 0, static_cast<int>(parts.size()));
        if (set_id == -1) input_error(kCodeInitialVelocity, k, data_line(k), 2, kMessageInvalidPartSetId, 1);
        for (int i = 0; i < count; ++i)
          if (parts[i] != 0) add_part(parts[i]);
        break;
      }
      case ENTITY_NODE: {
        const int node = node_u2i(id + node_offset, 0);
        if (node == 0) input_error(kCodeInitialVelocity, k, data_line(k), 2, kMessageInvalidNodeId, 1);
        if (run.nodes == 0) run.first_command = k;
        if (mode == 1) {
          double dv[3];
          field_at(c, pool_r + ip_node_coord + 3 * std::int64_t{node - 1}, false, dv);
          double* v = pool_r + ip_node_velo + 3 * std::int64_t{node - 1};
          for (int j = 0; j < 3; ++j) {
            v[j] += dv[j];
            run.lo[j] = std::min(run.lo[j], dv[j]);
            run.hi[j] = std::max(run.hi[j], dv[j]);
          }
          flags[node - 1] = 1;
          flagged.push_back(node);
          ++run.nodes;
        }
        break;
      }
      case ENTITY_NODE_SET:
        mark_set_nodes(id, kCodeSetNode, flags.data());
        if (id == -1) input_error(kCodeInitialVelocity, k, data_line(k), 2, kMessageInvalidNodeSetId, 1);
        set_member_nodes(id, flagged);
        if (higher_order) flags_anywhere = true;
        break;
      case ENTITY_GEOMETRY:
      case ENTITY_EXPRESSION: {
        int selected_type = type;
        mark_entity_nodes(flags.data(), selected_type, id, 0);
        if (id == -1)
          input_error(kCodeInitialVelocity, k, data_line(k), 2, type == ENTITY_GEOMETRY ? kMessageInvalidGeometryId : kMessageInvalidLogicalExpressionId,
                      1);
        break;
      }
      case -7: break;
      default: input_error(kCodeInitialVelocity, k, data_line(k), 1, kMessageInvalidEntityType, 1);
    }
    if ((type == ENTITY_NODE_SET || type == ENTITY_GEOMETRY || type == ENTITY_EXPRESSION) && higher_order)
      add_higher_order_nodes(flags.data());

    if (mode == 1 && type != ENTITY_NODE && type != -7) {
      const double* x = pool_r + ip_node_coord;
      double* velocity = pool_r + ip_node_velo;
      auto add_field = [&](int i) {
        if (flags[i] != 1) return;
        double dv[3];
        field_at(c, x + 3 * std::int64_t{i}, true, dv);
        require_finite(k, dv);
        const double w = m_sel[i] != 0.0 && m_tot[i] != 0.0 ? m_sel[i] / m_tot[i] : 1.0;
        for (int j = 0; j < 3; ++j) velocity[3 * std::int64_t{i} + j] += w * dv[j];
      };
      if (flags_anywhere) {
        for (int i = 0; i < n; ++i) add_field(i);
      } else {
        // The listed nodes in index order, each once, as the full pass meets them.
        std::sort(flagged.begin(), flagged.end());
        flagged.erase(std::unique(flagged.begin(), flagged.end()), flagged.end());
        for (const std::int32_t i : flagged) add_field(i - 1);
      }
    }

    // Single-node commands in a row are reported once, after the last.
    const bool next_is_node = k < commands && read_command(k + 1).type == ENTITY_NODE;
    if (type != ENTITY_NODE || !next_is_node) {
      if (type == ENTITY_NODE && run.first_command != k)
        report_run(run);
      else
        report_command(k, c, shown_type == ENTITY_ALL ? ENTITY_PART_SET : shown_type,
                       shown_type == ENTITY_ALL ? kAllParts : c.id);
      run.clear();
    }
  });

  double* velocity = pool_r + ip_node_velo;
  fit_coupled_node_velocities(velocity);
  if (model_counts.split_group_count != 0 && length_of(POOL_I, named_slot::ip_split_n2m) >= n) {
    const std::int32_t* master = pool_i + ip_split_n2m;
    for (int i = 0; i < n; ++i) {
      const int m = master[i];
      if (m != 0 && m != i + 1) std::copy(velocity + 3 * std::int64_t{m - 1}, velocity + 3 * std::int64_t{m}, velocity + 3 * std::int64_t{i});
    }
  }
  hold_fixed_components(velocity);
  double* vabs = pool_r + ip_node_vabs;
  for (int i = 0; i < n; ++i) {
    const double* v = velocity + 3 * std::int64_t{i};
    vabs[i] = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  }
}
