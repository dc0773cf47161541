#include "core/setup/element_masses.h"

#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/mesh/nodal_masses.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/database/allocation.h"
#include "core/rebar/rebar_merge.h"
#include "core/rebar/rebar_setup.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/attention.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/setup/element_store.h"
#include "core/records/part_data.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kAttentionBadAspectRatio = 5;
constexpr double kSphereFactor = 0.238732414637843;  // 3 / (4 pi)

bool volumes_ready = false;

std::int64_t real_length(int slot) { return pool_slots[POOL_R][slot + 1].first - pool_slots[POOL_R][slot].first; }

double* node_coord(int node) { return pool_r + ip_node_coord + 3 * std::int64_t{node - 1}; }

// Input command and record of an element, for its messages.
void element_command(int e, int type, int& command, int& record) {
  int input_type = 0;
  element_u2k_entry(e, type, record, input_type);
  command = input_type == ELEMENT_SHELL ? kCodeShell
            : is_solid_type(input_type) ? kElementKeywordCodes[input_type - 1]
                                        : 0;
}

// A point volume at or below this share of the element's mean point volume
// is a zero Jacobian: the mapping of the element folds there (or the element
// has no volume), so its strains and its stable step have no meaning.
constexpr double kZeroJacobianShare = 1e-9;

struct BadElement {
  int e;
  int type;
  int id;
};

// True when the Jacobian of the element is zero, negative or not a number at
// one of its integration points.
bool invalid_geometry(const double* volumes, int points) {
  double magnitude = 0.0;
  for (int k = 0; k < points; ++k) magnitude += std::fabs(volumes[k]);
  if (!(magnitude > 0.0) || !std::isfinite(magnitude)) return true;
  const double floor = kZeroJacobianShare * magnitude / points;
  for (int k = 0; k < points; ++k)
    if (!(volumes[k] > floor)) return true;
  return false;
}

// (b - a) x (c - a) . (axis_to - axis_from)
double corner_det(const double* a, const double* b, const double* c, const double* axis_from, const double* axis_to) {
  double u[3], v[3], w[3];
  for (int i = 0; i < 3; ++i) {
    u[i] = b[i] - a[i];
    v[i] = c[i] - a[i];
    w[i] = axis_to[i] - axis_from[i];
  }
  return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

// A prism (corners: side face 1 2 3 4, node 5 beside 1 and 2, node 6 beside
// 3 and 4; so triangles 1 2 5 and 4 3 6 joined by the edges 1-4, 2-3, 5-6)
// whose Jacobian at a corner is zero or has the other sign than at the
// rest: its integration points can all lie where the mapping is sound, as
// for six corners given as two triangles, which make corner 1 flat.
bool folded_prism(const std::int32_t* corners) {
  const double* x[6];
  for (int k = 0; k < 6; ++k) x[k] = node_coord(corners[k]);
  // Each corner: its two triangle edges and the axial edge, bottom to top.
  const double d[6] = {corner_det(x[0], x[1], x[4], x[0], x[3]), corner_det(x[1], x[4], x[0], x[1], x[2]),
                       corner_det(x[4], x[0], x[1], x[4], x[5]), corner_det(x[3], x[2], x[5], x[0], x[3]),
                       corner_det(x[2], x[5], x[3], x[1], x[2]), corner_det(x[5], x[3], x[2], x[4], x[5])};
  double sum = 0.0;
  for (const double v : d) sum += v;
  const double floor = kZeroJacobianShare * std::fabs(sum) / 6.0;
  for (const double v : d)
    if (!(v * sum > 0.0) || !(std::fabs(v) > floor)) return true;
  return false;
}

// Lists every element of invalid geometry, then ends the run with the input
// error of the first one, named by its command, record and ID.
[[noreturn]] void stop_on_invalid_geometry(const std::vector<BadElement>& bad) {
  console_and_report_line("Elements with a zero or negative Jacobian at an integration point:");
  std::string line;
  for (std::size_t k = 0; k < bad.size(); ++k) {
    line += fmt::format("{:10d}", bad[k].id);
    if ((k + 1) % 8 == 0 || k + 1 == bad.size()) {
      console_and_report_line(line);
      line.clear();
    }
  }
  int command = 0, record = 0;
  element_command(bad.front().e, bad.front().type, command, record);
  input_error_value(command, record, 0, 0, kMessageInvalidElementGeometry, 1, bad.front().id);
  end_run_after_input_error();
}

}  // namespace

void set_point_volumes_ready(bool ready) { volumes_ready = ready; }
bool point_volumes_ready() { return volumes_ready; }

void setup_element_masses() {
  const int nodes = model_counts.node_count;
  std::vector<std::int32_t> flagged;  // user IDs, a repeated one repeated
  std::vector<BadElement> invalid;
  for (int t = 1; t <= kSolidTypeCount; ++t)
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) init_element_density(e, t);

  const bool face_areas = real_length(named_slot::ip_face_area) >= model_counts.face_count;
  double fractions[kMaxElementNodes];
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    const int count = model_counts.element_type_counts[t - 1];
    const int points = model_counts.points_per_element[t - 1];
    const int n = kTypeNodes[t - 1];
    for (int k = 0; k < n; ++k) fractions[k] = nodal_mass_fraction(t, k + 1);
    const std::int64_t volume_base = element_arrays::volume.base(t);
    const std::int64_t mass_base = element_arrays::mass.base(t);
    const std::int64_t node_base = element_arrays::node.base(t);
    for (int e = 1; e <= count; ++e) {
      const int uid = solid_element_i2u(e, t);
      const double rho = element_density(e, t);
      const double* point_volumes = pool_r + point_position(volume_base, e, points, 1, 1);
      const std::int32_t* list = pool_i + node_base + std::int64_t{e - 1} * n;
      if (invalid_geometry(point_volumes, points) || (t >= ELEMENT_PRIL && folded_prism(list))) {
        // No mass of it reaches the nodes: the run ends after the sweep.
        pool_r[mass_base + e - 1] = 0.0;
        invalid.push_back({e, t, uid});
        continue;
      }
      double volume = 0.0;
      for (int k = 0; k < points; ++k) volume += point_volumes[k];
      pool_r[mass_base + e - 1] = rho * volume;
      if (face_areas) {
        for (int k = 1; k <= kTypeFaces[t - 1]; ++k) {
          const int f = element_face(k, e, t);
          if (f <= 0) continue;
          const double area = pool_r[ip_face_area + f - 1];
          if (area * std::sqrt(area) < 0.001 * volume) flagged.push_back(uid);
        }
      }
      for (int k = 0; k < n; ++k) {
        const int node = list[k];
        if (node == 0) continue;
        pool_r[ip_node_mass + node - 1] += fractions[k] * rho * volume;
        pool_r[ip_node_rad + 3 * std::int64_t{node - 1}] += fractions[k] * volume;
      }
    }
  }

  for (int s = 1; s <= model_counts.shell_count; ++s) {
    const std::int32_t* c = pool_i + ip_shell_node + kShellNodes * std::int64_t{s - 1};
    const int part = pool_i[ip_shell_pid + s - 1];
    const double thickness = pool_r[ip_part_rdata + 100 * std::int64_t{part - 1} + 1];
    const double rho = pool_r[ip_mat_parm + 100 * std::int64_t{pool_i[ip_part_matid + part - 1] - 1}];
    const double* x1 = node_coord(c[0]);
    const double* x2 = node_coord(c[1]);
    const double* x3 = node_coord(c[2]);
    const double* x4 = node_coord(c[3]);
    const double d1[3] = {x3[0] - x1[0], x3[1] - x1[1], x3[2] - x1[2]};
    const double d2[3] = {x4[0] - x2[0], x4[1] - x2[1], x4[2] - x2[2]};
    const double cx = d1[1] * d2[2] - d1[2] * d2[1];
    const double cy = d1[2] * d2[0] - d1[0] * d2[2];
    const double cz = d1[0] * d2[1] - d1[1] * d2[0];
    const double area = 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
    pool_r[ip_shell_volume + s - 1] = thickness * area;
    const double mass = rho * thickness * area;
    pool_r[ip_shell_mass + s - 1] = mass;
    const int f = element_face(1, s, ELEMENT_SHELL);
    const double face_area = face_areas && f > 0 ? pool_r[ip_face_area + f - 1] : area;
    if (face_area <= 0.0) {
      int command = 0, record = 0;
      element_command(s, ELEMENT_SHELL, command, record);
      input_error(kCodeShell, record, 0, 0, kMessageZeroOrNegativeJacobian, 1);
    }
    const bool triangle = c[2] == c[3];
    const int corners = triangle ? 3 : 4;
    for (int k = 0; k < corners; ++k) pool_r[ip_node_mass + c[k] - 1] += mass / corners;
  }

  double largest = 0.0;
  for (int node = 1; node <= nodes; ++node) largest = std::max(largest, pool_r[ip_node_mass + node - 1]);
  const double floor = kNodeMassFloorShare * largest;
  for (int node = 1; node <= nodes; ++node) {
    double& m = pool_r[ip_node_mass + node - 1];
    if (m < floor) m = floor;
    double& r = pool_r[ip_node_rad + 3 * std::int64_t{node - 1}];
    r = 0.7 * std::cbrt(kSphereFactor * r);
  }

  std::vector<std::int32_t> ids = std::move(flagged);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (!ids.empty() && echo_enabled != 0) {
    att_label("List of elements with bad aspect ratio or negative volume:", 58);
    att_blank_line();
    for (std::size_t k = 0; k < ids.size(); k += 8) {
      std::string line;
      for (std::size_t j = k; j < std::min(ids.size(), k + 8); ++j) line += fmt::format("{:10d}", ids[j]);
      att_label(line, static_cast<int>(line.size()));
    }
    att_blank_line();
    raise_warning_flag(kAttentionBadAspectRatio);
  }
  if (!invalid.empty()) stop_on_invalid_geometry(invalid);
}

void setup_mass_phase() {
  if (volumes_ready && model_flags.element_store_built != 0) {
    const std::int64_t n = model_counts.node_count;
    if (real_length(named_slot::ip_node_mass) < n) db_extend_long("ip_node_mass", 0, n, "r");
    if (real_length(named_slot::ip_node_rad) < 3 * n) db_extend_long("ip_node_rad", 0, 3 * n, "r");
    setup_element_masses();
  }
  // Bar masses join their end nodes and parts before the part report.
  setup_rebar_records();
  merge_rebar_nodes();
  report_part_data();
  report_part_sets();
}
