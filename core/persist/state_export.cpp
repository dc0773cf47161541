/*
 * Writes the state of the selected parts at a restart dump as a keyword deck with binary and side
 * files that a new run can read. export_state0 drives it: select_export first flags parts and
 * nodes, and the node, element, joint, contact and merge writers work from that one Selection, so
 * that they agree on what is exported. Sensors, refinement interfaces, bolts and rebars ignore it.
 * Model data is read from the global pools by indices from 1 and mostly leaves as user IDs. Each
 * writer expects its unit to be open already, and a failed write goes to result_file_io_error.
 */
#include "core/persist/state_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/connectors/joints.h"
#include "core/contact/initial_contact.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/integration/integration_state.h"
#include "core/input/keyword_store.h"
#include "core/loads/load_records.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_files.h"
#include "core/output/sensors.h"
#include "core/persist/state_files.h"
#include "core/rebar/rebar_records.h"
#include "core/records/entity_selection.h"
#include "core/records/run_settings.h"

namespace {

// Switches of "*OUTPUT_STATE" (0 = write).
enum ExportSwitch { kNoVelocities = 0, kNoElementStates = 1, kNoInitialContact = 2, kNoInterfaces = 3 };

bool skipped(ExportSwitch s) { return run_settings.state_export_options[s] != 0; }

// Strips only the end, blanks and NULs alike, since the leading blanks of right-aligned fields
// hold the columns in place.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// There is no range check: n must be a valid node number from 1, which callers reading doubtful
// data test first.
int node_id(int n) { return pool_i[ip_node_i2u + n - 1]; }

// One line of the deck; a failed write ends the run naming the file.
void deck_line(const std::string& line) {
  if (!write_line(kState0KeywordUnit, trimmed(line)))
    result_file_io_error(kState0KeywordUnit, unit_path(kState0KeywordUnit), "write failed");
}

// Status `replace` means that an existing file of this name is lost, which is why
// state_export_path first compares the name with the input files.
void open_or_fail(int unit, const std::string& path, UnitForm form) {
  UnitOptions options;
  options.status = UnitStatus::replace;
  options.form = form;
  options.action = UnitAction::write;
  std::string error;
  if (!open_unit(unit, path, options, &error)) result_file_io_error(unit, path, error);
}

// Writes the keyword line in front of the first data line of a block.
struct Block {
  const char* keyword;
  // Set by the first line, so the keyword appears once per Block object and not at all when
  // nothing is selected.
  bool opened = false;
  void line(const std::string& text) {
    if (!opened) deck_line(keyword);
    opened = true;
    deck_line(text);
  }
};

// Local nodes (from 1) written in the eight fields of "*ELEMENT_SOLID".
constexpr int kSolidFields[3][8] = {{1, 2, 3, 4, 4, 4, 4, 4}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 5, 6, 6}};

// Keyword and node lines (nodes per line) of the higher-order types 3-9.
struct HigherOrderLayout {
  int type;
  const char* keyword;
  int first_line_nodes;  // nodes on the ID line (0: the ID line holds the part only)
};
constexpr HigherOrderLayout kHigherOrder[] = {
    {ELEMENT_TETQ, "*ELEMENT_QTET", 0}, {ELEMENT_HEXQ, "*ELEMENT_QHEX", 0},  {ELEMENT_TETC, "*ELEMENT_CTET", 0},
    {ELEMENT_HEXC, "*ELEMENT_CHEX", 0}, {ELEMENT_PRIQ, "*ELEMENT_QPRISM", 8}, {ELEMENT_PRIC, "*ELEMENT_CPRISM", 0},
};

struct Selection {
  std::vector<std::int32_t> nodes;  // 1 for an exported node
  std::vector<char> parts;          // by part index
  // Slot 0 of `parts` is unused. An index out of range, such as 0 from a failed lookup, counts as
  // not exported.
  bool part(int p) const { return p >= 1 && p < static_cast<int>(parts.size()) && parts[p] != 0; }
};

bool solid_selected(const Selection& s, int e, int type) {
  // Only the flag value 1 drops an element. Node selection, point count and the solid writers all
  // use this test, so the written elements never refer to a node left out.
  return element_fail_flag_checked(e, type) != 1 && s.part(element_part(e, type));
}

// The order matters: parts first, then the nodes of their solids and shells, and last the
// node-list rigid bodies, which look at the nodes flagged so far.
Selection select_export() {
  Selection s;
  const int n_nodes = model_counts.node_count;
  s.nodes.assign(static_cast<std::size_t>(std::max(n_nodes, 0)), 0);
  s.parts.assign(static_cast<std::size_t>(std::max(model_counts.part_count, 0)) + 1, 0);
  for (int i = 0; i < run_settings.restart_part_count; ++i) {
    const int p = pool_i[ip_restart_list + i];
    // Entries outside the part table are ignored, which also protects the write to `parts`.
    if (p < 1 || p > model_counts.part_count) continue;
    s.parts[p] = 1;
  }
  // Nodes of the elements of the exported parts that have not failed.
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    const int count = model_counts.element_type_counts[t - 1];
    const std::int32_t* node = pool_i + element_arrays::node.base(t);
    for (int e = 1; e <= count; ++e) {
      if (!solid_selected(s, e, t)) continue;
      for (int a = 0; a < kTypeNodes[t - 1]; ++a) {
        const int n = node[static_cast<std::int64_t>(e - 1) * kTypeNodes[t - 1] + a];
        if (n >= 1 && n <= n_nodes) s.nodes[n - 1] = 1;
      }
    }
  }
  for (int e = 1; e <= model_counts.shell_count; ++e) {
    // Shells are chosen by part alone, without a fail flag; write_elements applies the same test,
    // so the two stay in step.
    if (!s.part(pool_i[ip_shell_pid + e - 1])) continue;
    for (int a = 0; a < kShellNodes; ++a) {
      const int n = pool_i[ip_shell_node + static_cast<std::int64_t>(e - 1) * kShellNodes + a];
      if (n >= 1 && n <= n_nodes) s.nodes[n - 1] = 1;
    }
  }
  // A rigid body given by a node list comes whole or not at all.
  for (int b = 1; b <= model_counts.rigid_body_count; ++b) {
    if (pool_i[ip_rigid_pid + b - 1] >= 1) continue;
    // The pointers count from 1 and the end is exclusive: pointers 1 and 5 mean entries 1 to 4.
    // The table therefore needs one entry beyond the last body.
    const int first = pool_i[ip_rigid_nptr + b - 1], end = pool_i[ip_rigid_nptr + b];
    bool any = false;
    // A first scan looks for one flagged node and stops there; only then does the second scan flag
    // the whole list.
    for (int p = first; p < end && !any; ++p) {
      const int n = pool_i[ip_rigid_node + p - 1];
      any = n >= 1 && n <= n_nodes && s.nodes[n - 1] != 0;
    }
    if (!any) continue;
    for (int p = first; p < end; ++p) {
      const int n = pool_i[ip_rigid_node + p - 1];
      if (n >= 1 && n <= n_nodes) s.nodes[n - 1] = 1;
    }
  }
  return s;
}

// Integration points of the exported solids.
std::int64_t exported_points(const Selection& s) {
  // Used twice by export_state0: a count of 0 suppresses the binary state file, and the same count
  // is stored in the origin record.
  std::int64_t points = 0;
  for (int t = 1; t <= kSolidTypeCount; ++t)
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e)
      if (solid_selected(s, e, t)) points += kTypePoints[t - 1];
  return points;
}

// Pads on the left to ten columns; write_joints strips that padding again for the joint ID.
std::string id_field(std::int64_t value) {
  std::string out;
  put_i(out, value, 10);
  return out;
}

// The export carries the state of the step's force pass, at time t(n): the
// stresses, element states and contact penetrations it writes were computed
// at the positions x(n) the step started from, after which the step moved
// the nodes on to x(n+1) with the half-step velocities v(n+1/2). Positions
// and velocities are written for that same time, so that nothing of the
// last step is lost or counted twice: x(n), kept as the old coordinates,
// and v(n) = v(n+1/2) - a(n) dt(n) / 2, from which a run reading the export
// starts its central differences (with constrained components kept at 0).
const double* state_position(int n) {
  const std::int64_t at = 3 * std::int64_t{n - 1};
  const double* old = QN_REAL(ip_node_old_coord);
  // Without an array of old coordinates the current ones are used. The result points into the pool
  // at three consecutive doubles and is not a copy.
  return (old != nullptr ? old : pool_r + ip_node_coord) + at;
}

// dt(n), the step of the last velocity update: it moved the velocities by
// a(n) (dt(n-1) + dt(n)) / 2 (0 before the first step).
double last_moving_step() {
  const IntegrationState& st = integration_state;
  // Solves mid_step = (dt_old + dt) / 2 for dt: a mid_step of 1.5 with dt_old 1.0 gives 2.0. A
  // result that is not finite and positive becomes 0, which leaves the velocities without a
  // correction.
  const double step = 2.0 * st.mid_step - st.dt_old;
  return std::isfinite(step) && step > 0.0 ? step : 0.0;
}

void state_velocity(int n, double half_step, double out[3]) {
  const std::int64_t at = 3 * std::int64_t{n - 1};
  const double* v = pool_r + ip_node_velo + at;
  const double* a = pool_r + ip_node_acc + at;
  const std::int32_t* bc = QN_INT(ip_node_bc);
  const double* f = constraint_factors(bc != nullptr ? bc[n - 1] : 0);
  for (int d = 0; d < 3; ++d) {
    // Takes back half a step of acceleration: v = 10, a = 4 and half_step = 0.5 give 8, times the
    // constraint factor. Should the result not be finite, the stored velocity is written as it is.
    const double value = f[d] * (v[d] - a[d] * half_step);
    out[d] = std::isfinite(value) ? value : v[d];
  }
}

void write_nodes(const Selection& s) {
  Block block{"*NODE"};
  for (int n = 1; n <= model_counts.node_count; ++n) {
    // Nodes leave in storage order, the order write_velocities uses too.
    if (s.nodes[n - 1] == 0) continue;
    std::string line = id_field(node_id(n));
    const double* x = state_position(n);
    for (int i = 0; i < 3; ++i) {
      line += ",";
      put_e(line, x[i], 16, 9);
    }
    block.line(line);
  }
}

bool write_velocities(const Selection& s) {
  std::vector<std::int32_t> ids;
  std::vector<double> velocities;
  // Computed once, as the step is the same for all nodes.
  const double half_step = 0.5 * last_moving_step();
  for (int n = 1; n <= model_counts.node_count; ++n) {
    if (s.nodes[n - 1] == 0) continue;
    ids.push_back(node_id(n));
    double v[3];
    state_velocity(n, half_step, v);
    // Three components are appended per ID, so entry k of `ids` belongs to velocities 3k to 3k +
    // 2.
    velocities.insert(velocities.end(), v, v + 3);
  }
  return write_velocity_blocks(kStateVelocityUnit, ids, velocities);
}

void write_elements(const Selection& s) {
  Block shells{"*ELEMENT_SHELL"};
  for (int e = 1; e <= model_counts.shell_count; ++e) {
    const int p = pool_i[ip_shell_pid + e - 1];
    // An index that fails this test must not reach part_i2u below, so the check comes before the
    // line is built.
    if (!s.part(p)) continue;
    std::string line = id_field(pool_i[ip_shell_i2u + e - 1]) + "," + id_field(part_i2u(p));
    for (int a = 0; a < kShellNodes; ++a)
      line += "," + id_field(node_id(pool_i[ip_shell_node + static_cast<std::int64_t>(e - 1) * kShellNodes + a]));
    shells.line(line);
  }
  Block solids{"*ELEMENT_SOLID"};
  for (const int t : {ELEMENT_TETL, ELEMENT_HEXL, ELEMENT_PRIL}) {
    // One row per family of linear solids, chosen by solid_family, lists the node for each of the
    // eight fields. Nodes repeat where the shape has fewer than eight: a tetrahedron writes node 4
    // in fields 4 to 8.
    const int* fields = kSolidFields[solid_family(t)];
    const std::int32_t* node = pool_i + element_arrays::node.base(t);
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
      if (!solid_selected(s, e, t)) continue;
      std::string line = id_field(solid_element_i2u(e, t)) + "," + id_field(part_i2u(element_part(e, t)));
      // The table counts local nodes from 1, hence the extra - 1.
      for (int a = 0; a < 8; ++a)
        line += "," + id_field(node_id(node[static_cast<std::int64_t>(e - 1) * kTypeNodes[t - 1] + fields[a] - 1]));
      solids.line(line);
    }
  }
  for (const HigherOrderLayout& h : kHigherOrder) {
    Block block{h.keyword};
    const int t = h.type;
    const int nn = kTypeNodes[t - 1];
    const std::int32_t* node = pool_i + element_arrays::node.base(t);
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
      if (!solid_selected(s, e, t)) continue;
      const std::int32_t* local = node + static_cast<std::int64_t>(e - 1) * nn;
      std::string line = id_field(solid_element_i2u(e, t)) + "," + id_field(part_i2u(element_part(e, t)));
      int a = 0;
      // Puts the first nodes behind the element and part IDs where the layout asks for it. `a`
      // carries on into the loop below, so no node is written twice or skipped.
      for (; a < h.first_line_nodes; ++a) line += "," + id_field(node_id(local[a]));
      block.line(line);
      while (a < nn) {
        line.clear();
        // At most ten nodes go on a line: 27 nodes without any on the ID line would give lines of
        // 10, 10 and 7.
        for (int k = 0; k < 10 && a < nn; ++k, ++a) line += (k == 0 ? "" : ",") + id_field(node_id(local[a]));
        block.line(line);
      }
    }
  }
}

// The states of the points of the exported solids, types 1-9, elements in
// storage order.
bool write_element_states(const Selection& s) {
  ElementStateWriter writer(kState0BinaryUnit);
  // One record is reused for all points. The integers are element ID, element type, point number
  // from 1 and material type code.
  std::int32_t ints[kStateEntryInts];
  // Layout: 0 initial volume, 1-9 deformation gradient, 10-15 stress, 16-21 strain, from 22 the
  // history, and in the last place the value from `eint`.
  double reals[kStateFullReals];
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    const int np = kTypePoints[t - 1];
    const double* inivol = pool_r + element_arrays::inivol.base(t);
    const double* fmat = pool_r + element_arrays::fmat.base(t);
    const double* stress = pool_r + element_arrays::stress.base(t);
    const double* strain = pool_r + element_arrays::strain.base(t);
    const double* history = pool_r + element_arrays::history.base(t);
    const std::int32_t* lochis = pool_i + element_arrays::lochis.base(t);
    const float* eint = pool_s + element_arrays::eint.base(t);
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
      if (!solid_selected(s, e, t)) continue;
      const int code = element_mat_type(e, t);
      // A code outside the layout table gets no history, which also keeps the table lookup in
      // bounds.
      const int nh = code >= 1 && code <= kMaterialTypeCodes ? material_history_layout.row[code - 1].hist_count : 0;
      ints[0] = solid_element_i2u(e, t);
      ints[1] = t;
      ints[3] = code;
      for (int k = 1; k <= np; ++k) {
        // Points of one type are numbered through from 0: element 3, point 2 with 8 points per
        // element is 17.
        const std::int64_t i = static_cast<std::int64_t>(e - 1) * np + (k - 1);
        ints[2] = k;
        // In the loops below, row 0, column 1 of F is read from fmat[9 * i + 3] and lands in
        // reals[2].
        reals[0] = inivol[i];
        // F by rows from its column-major storage.
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c) reals[1 + 3 * r + c] = fmat[9 * i + 3 * c + r];
        std::copy_n(stress + 6 * i, 6, reals + 10);
        std::copy_n(strain + 6 * i, 6, reals + 16);
        // Clears what the previous point left behind, since a shorter history fills only the front
        // of the block.
        std::fill_n(reals + 22, kStateFullHistory, 0.0);
        if (nh > 0) {
          // lochis holds the element's start position from 1, and its points follow in blocks of
          // nh: start 101, nh = 5 and point 3 give offset 110.
          const double* h = history + (lochis[e - 1] - 1) + static_cast<std::int64_t>(k - 1) * nh;
          // A history longer than kStateFullHistory is cut, so it cannot run into the last place
          // of the record.
          std::copy_n(h, std::min(nh, kStateFullHistory), reals + 22);
        }
        reals[kStateFullReals - 1] = static_cast<double>(eint[i]);
        writer.add(ints, reals);
      }
    }
  }
  return writer.finish();
}

// The fields touch without a separator, so only the width of 10 keeps the numbers apart.
std::string plain_ints(std::initializer_list<std::int64_t> values) {
  std::string line;
  for (const std::int64_t v : values) put_i(line, v, 10);
  return line;
}

// Tells whether a named array is long enough for a loop over `entries` items; the interface
// writers return without output when it is not.
bool array_covers(int slot, std::int64_t entries) { return named_array_length(POOL_I, slot) >= entries; }

// Nodes tied to faces whose five nodes are all exported: the node and the
// four face nodes (the third again for a triangle), 5I10 without commas.
void write_merge_node_to_face(const Selection& s) {
  const int n_nodes = model_counts.node_count;
  if (!array_covers(named_slot::ip_node_merge_face, n_nodes) || !array_covers(named_slot::ip_merge_n2f, n_nodes))
    return;
  const auto flagged = [&](int n) { return n >= 1 && n <= n_nodes && s.nodes[n - 1] != 0; };
  Block block{"*MERGE_NODE_TO_FACE"};
  // k must itself be exported, have a merge entry that is not negative, and name an existing face
  // before any face data is read.
  for (int k = 1; k <= n_nodes; ++k) {
    const int f = pool_i[ip_node_merge_face + k - 1];
    if (!flagged(k) || pool_i[ip_merge_n2f + k - 1] < 0 || f < 1 || f > model_counts.face_count) continue;
    int face[4];
    // Each face takes six integers, of which the first four are its nodes.
    for (int j = 0; j < 4; ++j) face[j] = pool_i[ip_face_1 + 6 * std::int64_t{f - 1} + j];
    // Must come before the test below: node 0 is never flagged, so a triangle would otherwise
    // always be dropped.
    if (face[3] == 0) face[3] = face[2];
    if (!flagged(face[0]) || !flagged(face[1]) || !flagged(face[2]) || !flagged(face[3])) continue;
    block.line(plain_ints({node_id(k), node_id(face[0]), node_id(face[1]), node_id(face[2]), node_id(face[3])}));
  }
}

// Faces on the interface of refined regions, whatever the selection.
void write_refine_interface() {
  const int faces = model_counts.face_count;
  if (!array_covers(named_slot::ip_face_refine, faces)) return;
  Block block{"*REFINE_INTERFACE"};
  for (int f = 1; f <= faces; ++f) {
    if (pool_i[ip_face_refine + f - 1] != 1) continue;
    std::int64_t ids[4];
    for (int j = 0; j < 4; ++j) {
      const int n = pool_i[ip_face_1 + 6 * std::int64_t{f - 1} + j];
      // A missing node stays 0 here, unlike in the merge lines, where the third node is repeated.
      ids[j] = n > 0 ? node_id(n) : 0;
    }
    block.line(plain_ints({ids[0], ids[1], ids[2], ids[3]}));
  }
}

// The bolt deck: per pre-stressed bolt a merge of two one-node geometries
// (10001 + 2 (k - 1) and the next), free format so that any number of bolts
// keeps its IDs whole.
void write_bolt_merges() {
  // A separate writer because this deck has its own unit; its lines are not trimmed.
  const auto line = [](const std::string& text) {
    if (!write_line(kStateBoltUnit, text)) result_file_io_error(kStateBoltUnit, unit_path(kStateBoltUnit), "write failed");
  };
  for (int k = 1; k <= load_state.bolt_count; ++k) {
    const std::int32_t* record = pool_i + ip_bolt_idata + std::int64_t{kLoadRecordSize} * (k - 1);
    const int a = record[3], b = record[4];
    // A bolt without two valid nodes is left out. The geometry numbers come from k, so those of
    // later bolts do not shift.
    if (a < 1 || b < 1 || a > model_counts.node_count || b > model_counts.node_count) continue;
    // Two numbers per bolt: bolt 3 gets 10005 and 10006. The first is seeded at node b, the second
    // at node a.
    const std::int64_t g = 10001 + 2 * std::int64_t{k - 1};
    line("*MERGE");
    line("\"bolt (" + std::to_string(record[1]) + "," + std::to_string(record[2]) + ")\"");
    line("G, " + std::to_string(g) + ", G, " + std::to_string(g + 1));
    line("*GEOMETRY_SEED_NODE");
    line(std::to_string(g));
    line(std::to_string(node_id(b)) + ", 0, 95.0");
    line("*GEOMETRY_SEED_NODE");
    line(std::to_string(g + 1));
    line(std::to_string(node_id(a)) + ", 0, 95.0");
  }
  // Written even if every bolt was skipped, so the deck is still properly ended.
  line("*END");
}

// Output sensors on finite elements at their current position, whatever
// the selection; the title line when the sensor has one.
void write_sensors() {
  for (int k = 1; k <= model_counts.sensor_count; ++k) {
    const std::int32_t* ints = pool_i + ip_sensor_idata + std::int64_t{kSensorInts} * (k - 1);
    const double* reals = pool_r + ip_sensor_rdata + std::int64_t{kSensorReals} * (k - 1);
    // Sensors of other kinds are passed over, as are those without an element, since the part ID
    // below is looked up through the element.
    if (ints[19] != kSensorFiniteElement || ints[2] == 0) continue;
    deck_line("*OUTPUT_SENSOR");
    const std::string title = trimmed(std::string(pool_c + ip_sensor_title + std::int64_t{kSensorTitle} * (k - 1),
                                                  static_cast<std::size_t>(kSensorTitle)));
    // The title is cut from a fixed-length text without relying on a NUL; one of blanks only gives
    // no title line.
    const std::size_t first = title.find_first_not_of(' ');
    if (first != std::string::npos) deck_line("\"" + title.substr(first) + "\"");
    std::string line = id_field(ints[0]) + "," + id_field(part_i2u(element_part(ints[2], ints[3])));
    for (int j = 0; j < 3; ++j) {
      line += ",";
      put_e(line, reals[35 + j], 16, 9);
    }
    deck_line(line);
  }
}

// A title between double quotes, with `suffix` before the closing quote;
// empty for a blank title.
std::string quoted_title(std::int64_t at, int length, const std::string& suffix) {
  std::string title = trimmed(std::string(pool_c + at, static_cast<std::size_t>(length)));
  const std::size_t first = title.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return "\"" + title.substr(first) + suffix + "\"";
}

// Fields of a line in their fixed columns, joined by commas.
std::string comma_joined(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t k = 0; k < fields.size(); ++k) line += (k == 0 ? "" : ",") + fields[k];
  return line;
}

std::string e_field(double x, int w, int d) {
  std::string out;
  put_e(out, x, w, d);
  return out;
}

std::string f_field(double x, int w, int d) {
  std::string out;
  put_f(out, x, w, d);
  return out;
}

std::string a_field(std::string_view text) {
  // Right-aligns the text in ten columns: "P" becomes nine blanks and P. The min keeps the
  // unsigned subtraction from wrapping, and longer text is cut to ten characters.
  std::string out(10 - std::min<std::size_t>(text.size(), 10), ' ');
  return out + std::string(text.substr(0, 10));
}

// 0 stands for no curve and is passed on without a lookup.
int curve_id(int curve) { return curve > 0 ? curve_i2u(curve) : 0; }

// Constraint codes of a joint as the command spells them.
std::string_view constraint_text(int code) {
  static constexpr std::string_view kText[8] = {"0", "X", "Y", "Z", "XY", "YZ", "ZX", "XYZ"};
  // Code 4 gives XY; anything outside 1 to 7 is written as "0".
  return code >= 1 && code <= 7 ? kText[code] : kText[0];
}

// Rigid-body joints between two exported parts, each with its coordinate
// systems at their current place and orientation; a coordinate system two
// joints share is written once.
void write_joints(const Selection& s) {
  constexpr double kDegrees = 57.29577951308232;
  // Shared by all joints of this call, so a system already written by an earlier joint is
  // recognised.
  std::vector<std::int32_t> systems_written;
  for (int k = 1; k <= model_counts.joint_count; ++k) {
    const std::int32_t* in = pool_i + ip_joint_idata + std::int64_t{kJointInts} * (k - 1);
    const double* r = pool_r + ip_joint_rdata + std::int64_t{kJointRealCount} * (k - 1);
    if (in[8] != kJointEntityPart || in[10] != kJointEntityPart) continue;
    // The record holds user part IDs, which must become indices before the selection can be asked.
    if (!s.part(part_u2i(in[9], 0)) || !s.part(part_u2i(in[11], 0))) continue;
    const std::int64_t title_at = ip_joint_title + std::int64_t{kJointTitleLength} * (k - 1);
    const std::string title = quoted_title(title_at, kJointTitleLength, "");
    deck_line("*RIGID_BODY_JOINT");
    if (!title.empty()) deck_line(title);
    deck_line(trimmed(id_field(in[6]).substr(id_field(in[6]).find_first_not_of(' '))));
    deck_line(comma_joined({a_field("P"), id_field(in[9]), a_field("P"), id_field(in[11]), a_field(constraint_text(in[4])),
                            a_field(constraint_text(in[5])), id_field(in[15]), id_field(in[16])}));
    std::vector<std::string> limits;
    // An unlimited rotation is written as 0, which the command reads as
    // unlimited again.
    for (int i = 0; i < 6; ++i) {
      // Radians become degrees. A magnitude of 1e10 degrees or more, or a value that is not a
      // number, is taken as no limit.
      const double degrees = r[40 + i] * kDegrees;
      limits.push_back(e_field(std::fabs(degrees) < 1e10 ? degrees : 0.0, 11, 3));
    }
    // Three further reals complete the six rotation limits to the nine fields of this line.
    for (const int i : {14, 15, 6}) limits.push_back(e_field(r[i], 11, 3));
    deck_line(comma_joined(limits));
    deck_line(comma_joined({id_field(curve_id(in[12])), id_field(curve_id(in[13])), id_field(curve_id(in[14])),
                            e_field(r[31], 11, 3), e_field(r[32], 11, 3), e_field(r[33], 11, 3),
                            id_field(curve_id(in[17])), id_field(curve_id(in[18])), id_field(curve_id(in[19]))}));
    for (int c = 0; c < 2; ++c) {
      // ID 0 means that this side has no coordinate system.
      const int id = in[15 + c];
      if (id == 0 || std::find(systems_written.begin(), systems_written.end(), id) != systems_written.end()) continue;
      systems_written.push_back(id);
      // Side 0 has its origin in r[0..2] and its axes in r[50..55]; side 1 uses r[3..5] and
      // r[60..65].
      const double* origin = r + 3 * c;
      const double* axes = r + 50 + 10 * c;
      deck_line("*COORDINATE_SYSTEM_FIXED");
      // The suffix tells the two systems of a joint apart. A shared system takes its title from
      // the first joint that writes it.
      const std::string system_title = quoted_title(title_at, kJointTitleLength, c == 0 ? "-1" : "-2");
      if (!system_title.empty()) deck_line(system_title);
      deck_line(comma_joined({id_field(id), e_field(origin[0], 13, 5), e_field(origin[1], 13, 5), e_field(origin[2], 13, 5)}));
      std::vector<std::string> vectors;
      for (int i = 0; i < 6; ++i) vectors.push_back(f_field(axes[i], 10, 6));
      deck_line(comma_joined(vectors));
    }
  }
}

// Records of 100 integers a rebar array holds (unused ones are zero).
int rebar_records(int slot) {
  // The cap of 2^30 keeps the count inside an int. The result is the array's capacity, not the
  // number of rebars in use.
  return static_cast<int>(std::min<std::int64_t>(named_array_length(POOL_I, slot) / kRebarRecordSize, 1 << 30));
}

// The rebar deck: the rebar nodes of the intact bars at their current
// position, the intact bars and their state, whatever the part selection.
void write_rebar_deck() {
  const auto line = [](const std::string& text) {
    if (!write_line(kStateRebarUnit, trimmed(text)))
      result_file_io_error(kStateRebarUnit, unit_path(kStateRebarUnit), "write failed");
  };
  const int bars = rebar_records(named_slot::ip_rebar_itruss), rebar_nodes = rebar_records(named_slot::ip_rebar_inode);
  // Leads from a rebar node to its model node; 0 stands for an index out of range and is then
  // rejected by valid_node.
  const auto model_node = [&](int rebar_node) {
    return rebar_node >= 1 && rebar_node <= rebar_nodes ? rebar_node_int(rebar_node, rebar_node_i::fe_node) : 0;
  };
  const auto valid_node = [&](int n) { return n >= 1 && n <= model_counts.node_count; };
  // Indexed from 1, so slot 0 stays unused.
  std::vector<char> used(static_cast<std::size_t>(std::max(rebar_nodes, 0)) + 1, 0);
  for (int b = 1; b <= bars; ++b) {
    if (rebar_bar_int(b, rebar_bar_i::failed) != 0) continue;
    for (const int slot : {rebar_bar_i::node_1, rebar_bar_i::node_2}) {
      const int n = rebar_bar_int(b, slot);
      if (n >= 1 && n <= rebar_nodes) used[static_cast<std::size_t>(n)] = 1;
    }
  }
  // Unlike a Block, this deck writes its three keywords even when no entry follows.
  line("*NODE");
  for (int n = 1; n <= rebar_nodes; ++n) {
    const int node = model_node(n);
    if (used[static_cast<std::size_t>(n)] == 0 || !valid_node(node)) continue;
    // The node goes out under its model node's user ID, the same ID the bar lines below refer to.
    std::string text = id_field(node_id(node));
    const double* x = state_position(node);
    for (int i = 0; i < 3; ++i) text += "," + e_field(x[i], 16, 9);
    line(text);
  }
  // Besides failed bars this filters the unused records: they are all zero, so they look unfailed,
  // but rebar node 0 leads to no model node.
  const auto intact = [&](int b) {
    return rebar_bar_int(b, rebar_bar_i::failed) == 0 && valid_node(model_node(rebar_bar_int(b, rebar_bar_i::node_1))) &&
           valid_node(model_node(rebar_bar_int(b, rebar_bar_i::node_2)));
  };
  line("*ELEMENT_REBAR");
  for (int b = 1; b <= bars; ++b) {
    if (!intact(b)) continue;
    line(comma_joined({id_field(rebar_bar_int(b, rebar_bar_i::bar_id)), id_field(rebar_bar_int(b, rebar_bar_i::part_id)),
                       id_field(node_id(model_node(rebar_bar_int(b, rebar_bar_i::node_1)))),
                       id_field(node_id(model_node(rebar_bar_int(b, rebar_bar_i::node_2))))}));
  }
  line("*INITIAL_STATE_REBAR");
  for (int b = 1; b <= bars; ++b) {
    // The same test as for the element block, so each state line has a bar with that ID in front
    // of it.
    if (!intact(b)) continue;
    std::vector<std::string> fields{id_field(rebar_bar_int(b, rebar_bar_i::bar_id))};
    for (const int slot : {rebar_bar_r::diameter, rebar_bar_r::reference_length, rebar_bar_r::damage,
                           rebar_bar_r::plastic_strain, rebar_bar_r::stress})
      fields.push_back(e_field(rebar_bar_real(b, slot), 10, 3));
    line(comma_joined(fields));
  }
  line("*END");
}

}  // namespace

std::string state_export_path(int entry, int dump_number) {
  std::string path = result_file_path(entry);
  const std::size_t dot = path.rfind('.');
  // Puts the dump number in place of a 0 right before the last dot: "state0.k" becomes "state3.k"
  // for dump 3. One character is replaced, which covers dumps 0 to 9; other names stay unchanged.
  if (dot != std::string::npos && dot >= 1 && path[dot - 1] == '0') path[dot - 1] = static_cast<char>('0' + dump_number);
  // Keeps the export from overwriting a file the run was read from. The scan ends at the first
  // empty name or the first match.
  for (std::int32_t f = 1; f <= input_file_count(); ++f) {
    const std::string input = trimmed(input_file_name(f));
    if (input.empty()) break;
    if (input != path) continue;
    // The renamed file stays in the output folder.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t leaf = slash == std::string::npos ? 0 : slash + 1;
    // Only the file name gets the underscore: "out/state3.k" becomes "out/_state3.k".
    path.insert(leaf, "_");
    break;
  }
  return path;
}

void export_state0(int dump_number) {
  // Without a list of parts nothing is opened, so existing export files remain untouched.
  if (run_settings.restart_part_count <= 0) return;
  const std::string deck = state_export_path(kState0KeywordFile, dump_number);
  const std::string velocity = state_export_path(kStateVelocityFile, dump_number);
  const std::string bolts = state_export_path(kStateBoltFile, dump_number);
  open_or_fail(kState0KeywordUnit, deck, UnitForm::formatted);
  open_or_fail(kStateVelocityUnit, velocity, UnitForm::unformatted);
  open_or_fail(kStateBoltUnit, bolts, UnitForm::formatted);

  const Selection s = select_export();
  // The deck names its companions without a folder. With no slash, find_last_of gives npos, and
  // npos + 1 wraps to 0, which keeps the whole path.
  const auto leaf = [](const std::string& path) { return path.substr(path.find_last_of('/') + 1); };
  deck_line("# State of the model at the restart dump, read back as the model of a new run");
  if (!skipped(kNoVelocities)) {
    deck_line("*INCLUDE_BINARY");
    deck_line(leaf(velocity));
  }
  // Decided once, so that the include line, the opening and the later writing of the binary file
  // go together.
  const bool states = !skipped(kNoElementStates) && exported_points(s) > 0;
  if (states) {
    const std::string binary = state_export_path(kState0BinaryFile, dump_number);
    deck_line("*INCLUDE_BINARY");
    deck_line(leaf(binary));
    open_or_fail(kState0BinaryUnit, binary, UnitForm::unformatted);
  }
  write_nodes(s);
  // Both binary files name the dump they belong to, so that a deck mixing
  // the files of two dumps is refused when it is read.
  StateOrigin origin;
  // Filled once and written to both binary files, which gives them identical origin records.
  origin.dump = dump_number;
  origin.nodes = static_cast<std::int32_t>(std::count(s.nodes.begin(), s.nodes.end(), 1));
  origin.points = static_cast<std::int32_t>(exported_points(s));
  origin.time = run_clock.time;
  // The type comes first, then the origin, then the velocities; && stops at the first failure.
  // Type and origin are written even when velocities are switched off.
  bool ok = write_state_block_type(kStateVelocityUnit, kStateBlockType) && write_state_origin(kStateVelocityUnit, origin);
  if (!skipped(kNoVelocities)) ok = ok && write_velocities(s);
  if (!ok) result_file_io_error(kStateVelocityUnit, velocity, "write failed");
  close_unit(kStateVelocityUnit);
  write_elements(s);
  write_joints(s);
  write_sensors();
  if (!skipped(kNoInitialContact)) {
    Block contact{"*INITIAL_CONTACT"};
    for (const std::string& line : initial_contact_lines(s.nodes)) contact.line(line);
  }
  if (!skipped(kNoInterfaces)) {
    write_merge_node_to_face(s);
    write_refine_interface();
  }
  // Without bolts the unit opened above is just closed again, leaving an empty file in place of an
  // older one.
  if (load_state.bolt_count > 0) write_bolt_merges();
  if (states) {
    // The same sequence as in the velocity file: type, origin, then data, with the first failure
    // skipping the rest.
    if (!write_state_block_type(kState0BinaryUnit, kStateBlockType) || !write_state_origin(kState0BinaryUnit, origin) ||
        !write_element_states(s))
      result_file_io_error(kState0BinaryUnit, unit_path(kState0BinaryUnit), "write failed");
    close_unit(kState0BinaryUnit);
  }
  // This file is opened only when the model has rebar node records, unlike the bolt file.
  if (rebar_records(named_slot::ip_rebar_inode) > 0) {
    open_or_fail(kStateRebarUnit, state_export_path(kStateRebarFile, dump_number), UnitForm::formatted);
    write_rebar_deck();
    close_unit(kStateRebarUnit);
  }
  // Comes last because the writers above add to this deck; the unit must stay open until here.
  deck_line("*END");
  close_unit(kState0KeywordUnit);
  close_unit(kStateBoltUnit);
}
