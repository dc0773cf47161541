/*
 * Turns prescribed-motion commands and rigid connectors into lists of entries per direction 1 to 6
 * and per node or rigid body. setup_bc_motion runs twice: pass 1 counts entries in the pointer
 * arrays and sums the counts to positions; pass 2 sizes the entry arrays, reads and selects again,
 * and writes the entries. Both passes must therefore make the same selections. Reports, warnings
 * and changes to initial velocities belong to pass 1, the conflict check to the end of pass 2. Set
 * and part selections go through integration_setup_hooks, which has to be filled beforehand.
 */
#include "core/integration/bc_motion_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/expressions/curve_queries.h"
#include "core/input/attention.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/integration/boundary_conditions.h"
#include "core/integration/held_velocity_notice.h"
#include "core/integration/integration_setup_hooks.h"
#include "core/integration/integration_state.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/entity_selection.h"  // EntityType only (no set-up routine is linked)
#include "core/records/setup_records.h"

// The one instance of the hooks that link set-up to entity selection. Callers here test a pointer
// before they use it; with a null marking hook no node is flagged, which normally ends in the
// empty-selection error.
IntegrationSetupHooks integration_setup_hooks;

// A blank title gives the ID alone; otherwise trailing blanks are dropped and the ID follows, so
// "Roof   " with 12 becomes "Roof (12)". Leading blanks stay. The result is padded or cut to 160
// characters, so a caller can take a fixed prefix, as the title tables do with 80.
std::string command_display_title(std::string_view title, int id) {
  std::size_t b = title.find_first_not_of(' ');
  std::string text;
  if (b == std::string_view::npos) {
    text = std::to_string(id);
  } else {
    const std::size_t e = title.find_last_not_of(' ');
    text = std::string(title.substr(0, e + 1)) + " (" + std::to_string(id) + ")";
  }
  text.resize(160, ' ');
  return text;
}

void echo_report_heading(std::string_view text) { echo_label(text, static_cast<int>(text.size())); }
void att_line(std::string_view text) { att_label(text, static_cast<int>(text.size())); }

namespace {

constexpr int kRecordInts = 32;
constexpr int kRecordReals = 8;
constexpr int kTitleLength = 160;
constexpr int kConnectorInts = 7;
constexpr int kLabel = 30;
constexpr int kRigidMaterial = 4;
constexpr double kNever = 1e20;

// Message numbers.
// The largest prescribed motion (scale factor times the curve's largest
// ordinate): more would move nodes beyond the coordinates a model may hold
// (1e30, see check_node_coordinate_range), and the energies of such motion
// overflow.
constexpr double kLargestMotion = 1.0e30;
constexpr int kFlagCurveBeyondEnd = 15;
constexpr int kFlagMotionOnFixedDirection = 32;

// Totals of pass 1, kept for pass 2, which sizes the entry arrays from them. The node total is
// also given out by bc_motion_node_entry_count.
std::int64_t node_entry_total = 0;
std::int64_t rigid_entry_total = 0;

// One command as read, plus what set-up resolves: members ending in _id hold user IDs, while tsys,
// rsys, curve and function hold the internal indices found from them, 0 when absent. The arrays
// are indexed by motion line, not by direction; dir gives the direction, 1 to 3 for translation
// and 4 to 6 for rotation.
struct Command {
  int id = 0;
  int entity_type = 0, entity_id = 0;
  int tcode = 0, rcode = 0, tsys_id = 0, rsys_id = 0;
  int tsys = 0, rsys = 0;
  double birth = 0.0, death = 0.0;
  int type[6] = {}, dir[6] = {}, curve_id[6] = {}, function_id[6] = {};
  int curve[6] = {}, function[6] = {};
  double scale[6] = {};
  int block = 0;
  std::string_view title;
};

Command read_command(int k) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeBcMotion, kRecordInts);
  const std::int64_t sr = real_stride(kCodeBcMotion, kRecordReals);
  Command c;
  c.id = int_at(kCodeBcMotion, si, k, 1);
  c.entity_type = int_at(kCodeBcMotion, si, k, 2);
  c.entity_id = int_at(kCodeBcMotion, si, k, 3);
  c.tcode = int_at(kCodeBcMotion, si, k, 4);
  c.rcode = int_at(kCodeBcMotion, si, k, 5);
  c.tsys_id = int_at(kCodeBcMotion, si, k, 6);
  c.rsys_id = int_at(kCodeBcMotion, si, k, 7);
  c.birth = real_at(kCodeBcMotion, sr, k, 1);
  c.death = real_at(kCodeBcMotion, sr, k, 2);
  for (int j = 0; j < 6; ++j) {
    // Four integers per motion line from word 8 on: j = 0 uses words 8 to 11, j = 5 words 28 to
    // 31. Word 32 holds the block and is read only when the record is long enough. The scales
    // follow birth and death as reals 3 to 8.
    const int base = 4 * (j + 1) + 4;
    c.type[j] = int_at(kCodeBcMotion, si, k, base);
    c.dir[j] = int_at(kCodeBcMotion, si, k, base + 1);
    c.curve_id[j] = int_at(kCodeBcMotion, si, k, base + 2);
    c.function_id[j] = int_at(kCodeBcMotion, si, k, base + 3);
    c.scale[j] = real_at(kCodeBcMotion, sr, k, j + 3);
  }
  c.block = si >= 32 ? int_at(kCodeBcMotion, si, k, 32) : 0;
  c.title = text_at(kCodeBcMotion, kTitleLength, k);
  return c;
}

// Coordinate system index of a user ID (the last record with that ID), 0
// when there is none.
int csys_by_id(int id) {
  int found = 0;
  for (int s = 1; s <= model_counts.csys_count; ++s)
    if (pool_i[ip_csys_idat + std::int64_t{kCsysInts} * (s - 1)] == id) found = s;
  return found;
}

// Six pointers per node, both indices from 1: direction 2 of node 3 sits at offset 6 * 2 + 1 = 13.
// The array has one row more than there are nodes, so node_ptr(j, n + 1) exists for the last node
// too and closes its group.
std::int32_t& node_ptr(int j, int n) { return pool_i[ip_node_ptr_pre + 6 * std::int64_t{n - 1} + (j - 1)]; }
std::int32_t& rigid_ptr(int j, int b) { return pool_i[ip_rigid_ptr_pre + 6 * std::int64_t{b - 1} + (j - 1)]; }

// The defaults describe a held direction: curve 0, scale 0 and no end of activity. Curve index 0
// is what marks an entry as held in check_conflicts.
struct EntryValues {
  int curve = 0, type = 0, csys = 0, function = 0;
  double scale = 0.0, birth = 0.0, death = kNever;
};

// Pass 1 counts one more entry in the pointer; pass 2 takes the next slot
// (filled from the top down) and returns its index, -1 in pass 1.
std::int64_t take_entry_slot(int pass, std::int32_t& p) {
  if (pass == 1) {
    ++p;
    return -1;
  }
  // p starts at the end position of its group, so the decrement gives a free 0-based slot and
  // leaves p at the group's start once the group is full. Entries end up in the reverse order of
  // adding. If pass 2 added more entries than pass 1 counted, they would overwrite the
  // neighbouring group.
  return --p;
}

// One prescribed-motion entry: curve, type, word 3, system, word 5 and
// function; scale, birth and death; the other words 0.
void fill_entry(std::int32_t* ii, double* rr, const EntryValues& e, int word3, int word5) {
  std::fill_n(ii, kPrescEntryInts, 0);
  std::fill_n(rr, kPrescEntryReals, 0.0);
  ii[0] = e.curve;
  ii[1] = e.type;
  ii[2] = word3;
  ii[3] = e.csys;
  ii[4] = word5;
  ii[5] = e.function;
  rr[0] = e.scale;
  rr[1] = e.birth;
  rr[2] = e.death;
}

// A node entry keeps the command ordinal and the node, and the node's
// position at set-up.
void add_node_entry(int pass, int j, int node, int ordinal, const EntryValues& e) {
  const std::int64_t k = take_entry_slot(pass, node_ptr(j, node));
  if (k < 0) return;
  double* rr = pool_r + ip_node_rpresc + kPrescEntryReals * k;
  // Word 3 takes the command ordinal and word 5 the node; rigid-body entries use the same two
  // words for the sign flag and the ordinal. check_conflicts relies on this when it reads the
  // ordinal from word 3 for nodes and from word 5 for bodies.
  fill_entry(pool_i + ip_node_ipresc + kPrescEntryInts * k, rr, e, ordinal, node);
  for (int d = 0; d < 3; ++d) rr[3 + d] = pool_r[ip_node_coord + 3 * std::int64_t{node - 1} + d];
}

// A rigid-body entry keeps the negative-direction flag and the ordinal.
void add_rigid_entry(int pass, int j, int body, int ordinal, int negative_flag, const EntryValues& e) {
  const std::int64_t k = take_entry_slot(pass, rigid_ptr(j, body));
  if (k < 0) return;
  fill_entry(pool_i + ip_rigid_ipresc + kPrescEntryInts * k, pool_r + ip_rigid_rpresc + kPrescEntryReals * k, e,
             negative_flag, ordinal);
}

EntryValues motion_values(const Command& c, int line, bool with_function) {
  EntryValues e;
  e.curve = c.curve[line];
  e.type = c.type[line];
  e.csys = c.dir[line] >= 4 ? c.rsys : c.tsys;
  e.function = with_function ? c.function[line] : 0;
  e.scale = c.scale[line];
  e.birth = c.birth;
  e.death = c.death;
  return e;
}

EntryValues held_values(const Command& c, int j) {
  EntryValues e;
  e.csys = j >= 4 ? c.rsys : c.tsys;
  e.birth = c.birth;
  e.death = c.death;
  return e;
}

// Entries of a captured or selected rigid body: its motion lines, then held
// entries for the held directions.
void add_body_entries(int pass, int body, int ordinal, const Command& c, const int held[6], bool with_function) {
  // The system index was looked up by the absolute ID, so the sign of rsys_id survives in this
  // flag alone.
  const int negative = c.rsys_id < 0 ? 1 : 0;
  for (int l = 0; l < 6; ++l)
    if (c.curve[l] != 0 && c.dir[l] != 0) add_rigid_entry(pass, c.dir[l], body, ordinal, negative, motion_values(c, l, with_function));
  for (int j = 1; j <= 6; ++j)
    if (held[j - 1] != 0) add_rigid_entry(pass, j, body, ordinal, negative, held_values(c, j));
}

const double* node_x(int n) { return pool_r + ip_node_coord + 3 * std::int64_t{n - 1}; }

// Follow-up of a node selection: split copies, rigid bodies, mid-side and
// face-interior nodes. Returns whether a rigid body was captured.
bool complete_node_selection(int pass, int ordinal, const Command& c, std::vector<std::int32_t>& flags) {
  const int n_nodes = model_counts.node_count;
  if (model_counts.split_group_count > 0) {
    // Groups are looked up from the selection as it stood before this loop, so nodes flagged here
    // do not pull in further groups.
    const std::vector<std::int32_t> selected = flags;
    int group[64];
    for (int n = 1; n <= n_nodes; ++n) {
      if (selected[n - 1] == 0) continue;
      const int m = split_group_nodes(n, group, 64);
      for (int i = 0; i < m; ++i)
        if (group[i] >= 1 && group[i] <= n_nodes) flags[group[i] - 1] = 1;
    }
  }
  bool captured = false;
  const int bodies = model_counts.rigid_body_count;
  if (bodies > 0 && !named_array_empty(POOL_I, named_slot::ip_rigid_pid)) {
    for (int b = 1; b <= bodies; ++b) {
      // Bodies with a non-positive ID are passed over; connector bodies, which process_connectors
      // finds by their negated ID, are among them. A captured body gets its entries at once,
      // without the activation functions.
      if (pool_i[ip_rigid_pid + b - 1] <= 0) continue;
      int held[6];
      if (rigid_body_motion_constraints(b, flags.data(), c.tcode, c.rcode, held)) {
        add_body_entries(pass, b, ordinal, c, held, false);
        captured = true;
      }
    }
    // Nodes of rigid bodies leave the selection, since the body carries the motion. The exception
    // is mark 2, set by rigid_body_motion_constraints for the lone selected node of a body: it
    // goes back to 1 and the node gets entries of its own. This loop also covers the bodies passed
    // over above.
    for (int b = 1; b <= bodies; ++b)
      for (int p = pool_i[ip_rigid_nptr + b - 1]; p < pool_i[ip_rigid_nptr + b]; ++p) {
        std::int32_t& f = flags[pool_i[ip_rigid_node + p - 1] - 1];
        f = f == 2 ? 1 : 0;
      }
  }
  auto flagged = [&](int n) { return n >= 1 && n <= n_nodes && flags[n - 1] != 0; };
  for (int e = 1; e <= model_counts.edge_count; ++e) {
    const std::int32_t* rec = pool_i + ip_edge_1 + 6 * std::int64_t{e - 1};
    // The inner nodes of an edge follow its two ends: selected when both ends are, cleared
    // otherwise, even if they had been selected themselves. Running after the rigid-body step
    // makes edges with a removed end lose their inner nodes as well.
    const int both = flagged(rec[0]) && flagged(rec[1]) ? 1 : 0;
    for (int s = 2; s < 4; ++s)
      if (rec[s] >= 1 && rec[s] <= n_nodes) flags[rec[s] - 1] = both;
  }
  // Interior nodes of the higher-order faces (the edge nodes are done above).
  for (int f = 1; f <= model_counts.face_count; ++f) {
    const std::int32_t* rec = pool_i + ip_face_1 + std::int64_t{kFaceRecord} * (f - 1);
    const int kind = rec[4];
    int first = 0, last = -1;
    if (kind == 4) first = last = 8;
    else if (kind == 5) first = last = 9;
    else if (kind == 6) first = 12, last = 15;
    if (last < 0) continue;
    // A face with 0 as its fourth corner tests the third one twice instead.
    const int fourth = rec[3] != 0 ? rec[3] : rec[2];
    const int all = flagged(rec[0]) && flagged(rec[1]) && flagged(rec[2]) && flagged(fourth) ? 1 : 0;
    int nodes[kMaxFaceNodes];
    face_nodes(f, nodes);
    for (int s = first; s <= last; ++s)
      if (nodes[s] >= 1 && nodes[s] <= n_nodes) flags[nodes[s] - 1] = all;
  }
  return captured;
}

bool part_has_nodes(int part_id) {
  if (integration_setup_hooks.mark_part_nodes == nullptr) return false;
  // Uses its own flag array, because the caller's flags belong to the selection being built. The
  // answer picks the message for a rigid part without a body: one text for a part with nodes,
  // another for an empty one.
  std::vector<std::int32_t> f(static_cast<std::size_t>(std::max(model_counts.node_count, 1)), 0);
  integration_setup_hooks.mark_part_nodes(part_id, f.data());
  return std::any_of(f.begin(), f.end(), [](std::int32_t v) { return v != 0; });
}

// Line `line` of the command's data (1 the ID line, 2 the entity line, 3 on
// the motion lines) as a line of the record: the entity line comes after the
// name line and the ID line, each when given.
int record_line(int k, int line) {
  return line + setup_records::first_data_line(kCodeBcMotion, kTitleLength, k) - 2;
}

void error(int k, int line, int field, int message) {
  input_error(kCodeBcMotion, k, record_line(k, line), field, message, 1);
}

std::string_view motion_heading(int dir, int type) {
  static constexpr std::string_view kTrans[3] = {"  Prescribed acceleration:", "  Prescribed velocity:",
                                                 "  Prescribed displacement:"};
  static constexpr std::string_view kRot[3] = {"  Prescribed angular acceleration:", "  Prescribed spin:",
                                               "  Prescribed rotation:"};
  const int t = std::clamp(type, 0, 2);
  return dir >= 4 ? kRot[t] : kTrans[t];
}

// The all-parts case is tested on the converted entity type, the other cases on the type as
// entered. The number of nodes is left out once a rigid body has taken entries, because nodes
// moved with their body are not in that count.
void report_command(int k, const Command& c, int original_type, bool on_rigid, int node_count) {
  if (k == 1) {
    echo_report_heading("[ BC MOTION ]");
    echo_blank_line();
  }
  echo_int(padded_label("  DEFINITION", kLabel), k, kLabel, 1);
  if (c.id != 0) echo_int(padded_label("  COMMAND ID", kLabel), c.id, kLabel, 1);
  else echo_text(padded_label("  COMMAND ID", kLabel), "not defined", kLabel);
  const bool titled = c.title.find_first_not_of(' ') != std::string_view::npos;
  echo_text(padded_label("  TITLE", kLabel), titled ? c.title : std::string_view("not defined"), kLabel);
  if (c.entity_type == ENTITY_PART_SET && c.entity_id == kAllParts) {
    echo_label(padded_label("  All parts included", kLabel), kLabel);
  } else {
    switch (original_type) {
      case ENTITY_NODE: echo_int(padded_label("  Node ID", kLabel), c.entity_id, kLabel, 1); break;
      case ENTITY_NODE_SET: echo_int(padded_label("  Node set ID", kLabel), c.entity_id, kLabel, 1); break;
      case ENTITY_PART: echo_int(padded_label("  Part ID", kLabel), c.entity_id, kLabel, 1); break;
      case ENTITY_PART_SET: echo_int(padded_label("  Part set ID", kLabel), c.entity_id, kLabel, 1); break;
      case ENTITY_GEOMETRY: echo_int(padded_label("  Geometry ID", kLabel), c.entity_id, kLabel, 1); break;
      default: break;
    }
  }
  echo_text(padded_label("  Translational constraint", kLabel), kConstraintNames[c.tcode], kLabel);
  echo_text(padded_label("  Rotational constraint", kLabel), kConstraintNames[c.rcode], kLabel);
  if (c.tsys_id != 0) echo_int(padded_label("  Coord. system ID (transl)", kLabel), c.tsys_id, kLabel, 1);
  else echo_text(padded_label("  Coord. system ID (transl)", kLabel), "global", kLabel);
  if (c.rsys_id != 0) echo_int(padded_label("  Coord. system ID (rot)", kLabel), c.rsys_id, kLabel, 1);
  else echo_text(padded_label("  Coord. system ID (rot)", kLabel), "global", kLabel);
  if (!on_rigid) echo_int(padded_label("  Number of nodes", kLabel), node_count, kLabel, 1);
  echo_blank_line();
  static constexpr const char* kAxis[3] = {"X", "Y", "Z"};
  for (int l = 0; l < 6; ++l) {
    const int dir = c.dir[l];
    if (dir == 0) continue;
    echo_label(padded_label(motion_heading(dir, c.type[l]), dir >= 4 ? 34 : kLabel), dir >= 4 ? 34 : kLabel);
    echo_text(padded_label(dir >= 4 ? "  Rotational axis" : "  Direction", kLabel), kAxis[(dir - 1) % 3], kLabel);
    echo_int(padded_label("  Curve ID", kLabel), c.curve_id[l], kLabel, 1);
    echo_real(padded_label("  Curve scale factor", kLabel), c.scale[l], kLabel);
    echo_int(padded_label("  Activation function ID", kLabel), c.function_id[l], kLabel, 1);
    echo_blank_line();
  }
}

void write_title_table(int k, int count, const Command& c) {
  if (!unit_is_open(kPrescribedUnit)) return;
  static constexpr std::string_view kRule =
      "#----------------------------------------------------------------------------------|--------|";
  if (k == 1) {
    write_line(kPrescribedUnit, kRule);
    write_line(kPrescribedUnit, "#                                      title                                       |   id   |");
    write_line(kPrescribedUnit, kRule);
  }
  const int id = c.id != 0 ? c.id : k;
  std::string line = "#%" + command_display_title(c.title, id).substr(0, 80);
  std::string number = std::to_string(id);
  // Right-aligns the ID in 10 columns under the table head: 42 gets eight blanks in front.
  if (number.size() < 10) line.append(10 - number.size(), ' ');
  line += number;
  write_line(kPrescribedUnit, line);
  if (k == count) write_line(kPrescribedUnit, "#");
}

// Whether two entries of one group are active at a common time: windows
// that only touch (one ends when the other begins) hand over.
bool windows_overlap(const double* ra, const double* rb) { return ra[1] < rb[2] && rb[1] < ra[2]; }

// Compares the entries of one direction of one node or body in pairs and reports those that differ
// while active together, at the higher of the two ordinals. The pointers are read as 1-based
// starts, so this must run after setup_bc_motion has raised them by 1.
void check_conflicts() {
  const int n_nodes = model_counts.node_count;
  for (int j = 1; j <= 6; ++j)
    for (int n = 1; n <= n_nodes; ++n)
      for (int a = node_ptr(j, n); a < node_ptr(j, n + 1); ++a)
        for (int b = a + 1; b < node_ptr(j, n + 1); ++b) {
          const std::int32_t* ia = pool_i + ip_node_ipresc + kPrescEntryInts * std::int64_t{a - 1};
          const std::int32_t* ib = pool_i + ip_node_ipresc + kPrescEntryInts * std::int64_t{b - 1};
          const double* ra = pool_r + ip_node_rpresc + kPrescEntryReals * std::int64_t{a - 1};
          const double* rb = pool_r + ip_node_rpresc + kPrescEntryReals * std::int64_t{b - 1};
          if (ia[0] == 0 && ib[0] == 0) continue;  // two held entries agree
          const bool same = ia[0] == ib[0] && ia[1] == ib[1] && ia[3] == ib[3] && ra[0] == rb[0];
          // Reals 1 and 2 of an entry are birth and death. Windows 0 to 2 and 2 to 5 give 0 < 5
          // but not 2 < 2, so they do not overlap and the second motion may take over from the
          // first.
          if (!same && windows_overlap(ra, rb)) error(std::max(ia[2], ib[2]), 1, 0, kMessageConflictingNodeDefinitions);
        }
  for (int j = 1; j <= 6; ++j)
    for (int body = 1; body <= model_counts.rigid_body_count; ++body)
      for (int a = rigid_ptr(j, body); a < rigid_ptr(j, body + 1); ++a)
        for (int b = a + 1; b < rigid_ptr(j, body + 1); ++b) {
          const std::int32_t* ia = pool_i + ip_rigid_ipresc + kPrescEntryInts * std::int64_t{a - 1};
          const std::int32_t* ib = pool_i + ip_rigid_ipresc + kPrescEntryInts * std::int64_t{b - 1};
          const double* ra = pool_r + ip_rigid_rpresc + kPrescEntryReals * std::int64_t{a - 1};
          const double* rb = pool_r + ip_rigid_rpresc + kPrescEntryReals * std::int64_t{b - 1};
          // Held entries have curve 0 and type 0, so two of them count as equal, while a held one
          // differs from a motion, whose curve index is not 0.
          if ((ia[0] != ib[0] || ia[1] != ib[1]) && windows_overlap(ra, rb))
            error(std::max(ia[4], ib[4]), 1, 0, kMessageConflictingPartDefinitions);
        }
}

// Counts to last positions (pass 1) across the directions in turn.
std::int64_t sum_pointers(std::int32_t* ptr, int groups) {
  // The total runs on from one direction into the next, and the spare last row, whose count is 0,
  // records where a direction ends. Counts 2, 0, 1 for three nodes become 2, 2, 3, with 3 in the
  // spare row. Filling in pass 2 lowers them to 0, 2, 2, 3, and the final increment gives the
  // 1-based starts 1, 3, 3, 4; node 2 has an empty group from 3 to 3.
  std::int64_t total = 0;
  for (int j = 0; j < 6; ++j)
    for (int n = 0; n <= groups; ++n) {
      total += ptr[6 * std::int64_t{n} + j];
      ptr[6 * std::int64_t{n} + j] = static_cast<std::int32_t>(total);
    }
  return total;
}

void process_connectors(int pass) {
  using namespace setup_records;
  const int count = setup_records::count(kCodeConnectorRigidCommand);
  const std::int64_t si = int_stride(kCodeConnectorRigidCommand, kConnectorInts);
  for (int k = 1; k <= count; ++k) {
    const int id = int_at(kCodeConnectorRigidCommand, si, k, 1);
    int body = 0;
    // A connector's body carries the negated connector ID. A connector without such a body adds
    // nothing.
    for (int b = 1; b <= model_counts.rigid_body_count; ++b)
      if (pool_i[ip_rigid_pid + b - 1] == -id) body = b;
    if (body == 0) continue;
    // A default command has no motion lines, so add_body_entries writes held entries only, active
    // from time 0 with no end.
    Command c;
    c.tcode = int_at(kCodeConnectorRigidCommand, si, k, 4);
    c.rcode = int_at(kCodeConnectorRigidCommand, si, k, 5);
    c.tsys_id = int_at(kCodeConnectorRigidCommand, si, k, 6);
    c.rsys_id = int_at(kCodeConnectorRigidCommand, si, k, 7);
    c.death = kNever;
    if (c.tsys_id != 0 && (c.tsys = csys_by_id(c.tsys_id)) == 0)
      input_error(kCodeConnectorRigidCommand, k, 1, 6, kMessageInvalidCoordinateSystemIdSpelled, 1);
    if (c.rsys_id != 0 && (c.rsys = csys_by_id(std::abs(c.rsys_id))) == 0)
      input_error(kCodeConnectorRigidCommand, k, 1, 7, kMessageInvalidCoordinateSystemIdSpelled, 1);
    const int* tf = constraint_flags_of_code(c.tcode);
    const int* rf = constraint_flags_of_code(c.rcode);
    const int held[6] = {tf[0], tf[1], tf[2], rf[0], rf[1], rf[2]};
    add_body_entries(pass, body, k, c, held, false);
  }
}

}  // namespace

std::int64_t bc_motion_node_entry_count() { return node_entry_total; }

// Decides whether a selection that touches a rigid body is imposed on the body as a whole. With
// two or more selected nodes it returns true and fills held, three translations before three
// rotations. With fewer it returns false with held all 0, and a lone node gets flag 2, which
// complete_node_selection resolves; node_flags is not written otherwise.
bool rigid_body_motion_constraints(int body, std::int32_t* node_flags, int translational_code,
                                   int rotational_code, int held[6]) {
  for (int i = 0; i < 6; ++i) held[i] = 0;
  std::vector<int> sel;
  for (int p = pool_i[ip_rigid_nptr + body - 1]; p < pool_i[ip_rigid_nptr + body]; ++p) {
    const int n = pool_i[ip_rigid_node + p - 1];
    if (node_flags[n - 1] != 0) sel.push_back(n);
  }
  if (sel.size() < 2) {
    if (sel.size() == 1) node_flags[sel[0] - 1] = 2;
    return false;
  }
  auto normalized = [](double* v) {
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0)
      for (int d = 0; d < 3; ++d) v[d] /= l;
    return l;
  };
  const double* a = node_x(sel[0]);
  double e[3][3] = {};
  for (int d = 0; d < 3; ++d) e[0][d] = node_x(sel[1])[d] - a[d];
  normalized(e[0]);
  // Axis 0 runs from the first selected node to the second. Of the remaining nodes, the one with
  // the smallest cosine to axis 0 points farthest away from it and gives axis 1, after its part
  // along axis 0 is removed; axis 2 is their cross product. The start value 2 exceeds any cosine,
  // so the first candidate is accepted. Nodes at the first node's position have no direction and
  // are skipped.
  double best = 2.0;
  for (std::size_t i = 2; i < sel.size(); ++i) {
    double dvec[3], u[3];
    for (int d = 0; d < 3; ++d) dvec[d] = u[d] = node_x(static_cast<int>(sel[i]))[d] - a[d];
    if (normalized(u) == 0.0) continue;
    const double cosine = std::fabs(u[0] * e[0][0] + u[1] * e[0][1] + u[2] * e[0][2]);
    if (cosine < best) {
      best = cosine;
      const double p = dvec[0] * e[0][0] + dvec[1] * e[0][1] + dvec[2] * e[0][2];
      for (int d = 0; d < 3; ++d) e[1][d] = dvec[d] - p * e[0][d];
      normalized(e[1]);
      e[2][0] = e[0][1] * e[1][2] - e[0][2] * e[1][1];
      e[2][1] = e[0][2] * e[1][0] - e[0][0] * e[1][2];
      e[2][2] = e[0][0] * e[1][1] - e[0][1] * e[1][0];
    }
  }
  double w[3];
  for (int i = 0; i < 3; ++i) {
    double lo = 1e300, hi = -1e300;
    for (int n : sel) {
      const double* x = node_x(n);
      const double s = x[0] * e[i][0] + x[1] * e[i][1] + x[2] * e[i][2];
      lo = std::min(lo, s);
      hi = std::max(hi, s);
    }
    w[i] = hi - lo;
  }
  const int* t = constraint_flags_of_code(translational_code);
  const int* r = constraint_flags_of_code(rotational_code);
  const int fx = t[0], fy = t[1], fz = t[2];
  held[0] = fx;
  held[1] = fy;
  held[2] = fz;
  // w holds the extent of the selected nodes along the three axes. An extent along axis 1 above
  // 1e-4 of the largest counts as a patch rather than a line. Held translations of a patch hold
  // rotations too: with Z alone held, the rotations about X and Y are held and the one about Z
  // follows the rotational code.
  if (w[1] > 1e-4 * std::max({w[0], w[1], w[2]})) {
    held[5] = (fy || fx) ? 1 : r[2];
    held[3] = (fy || fz) ? 1 : r[0];
    held[4] = (fx || fz) ? 1 : r[1];
  } else if (std::fabs(e[0][0]) > 0.999) {
    held[3] = r[0];
    held[4] = fx ? 1 : r[1];
    held[5] = fx ? 1 : r[2];
  } else if (std::fabs(e[0][1]) > 0.999) {
    held[4] = r[1];
    held[3] = fy ? 1 : r[0];
    held[5] = fy ? 1 : r[2];
  } else {
    held[5] = r[2];
    const bool along_z = std::fabs(e[0][2]) > 0.999 && fz;
    held[3] = along_z ? 1 : r[0];
    held[4] = along_z ? 1 : r[1];
  }
  return true;
}

// A translation prescribed in a global direction that the node's *NODE
// constraint code already fixes: the velocity update keeps the node still,
// so the motion does nothing (and books no work). Each such node and
// direction goes to the attention file, the first of the command and their
// number to the console.
void warn_motion_on_fixed_directions(int k, const Command& c, const std::vector<std::int32_t>& flags) {
  const std::int32_t* codes = QN_INT(ip_node_bc);
  if (codes == nullptr || c.tsys != 0) return;
  static constexpr const char* kAxis[3] = {"X", "Y", "Z"};
  const int id = c.id != 0 ? c.id : k;
  int found = 0, first_node = 0, first_dir = 0;
  for (int n = 1; n <= model_counts.node_count; ++n) {
    if (flags[n - 1] == 0) continue;
    const int* fixed = constraint_flags_of_code(codes[n - 1]);
    for (int l = 0; l < 6; ++l) {
      const int d = c.dir[l];
      if (c.curve[l] == 0 || d < 1 || d > 3 || fixed[d - 1] == 0) continue;
      if (found++ == 0) {
        first_node = node_i2u(n);
        first_dir = d;
      }
      att_line("*BC_MOTION " + std::to_string(id) + ": node " + std::to_string(node_i2u(n)) + " is fixed in " +
               kAxis[d - 1] + " by its *NODE constraint code; the prescribed motion there has no effect");
    }
  }
  if (found == 0) return;
  att_blank_line();
  raise_warning_flag(kFlagMotionOnFixedDirection);
  std::printf(" Warning: *BC_MOTION %d: node %d is fixed in %s by its *NODE constraint code; the prescribed motion "
              "there has no effect and books no work (%d such node directions, see quentar.att)\n",
              id, first_node, kAxis[first_dir - 1], found);
}

// The initial velocity of a node in a translation that the command holds
// from time 0: the step keeps that component at 0, so the kinetic energy at
// time 0 would count a velocity the model never has. It is set to 0 here
// (in the command's frame), with the notice naming the command and nodes.
void hold_initial_velocity(int k, const Command& c, const std::vector<std::int32_t>& flags) {
  // A command that starts after time 0 leaves the initial velocities alone. Nodes with a
  // rigid-body mark are skipped in the loop below.
  if (c.birth > 0.0 || coupled_mass_from_start() || named_array_empty(POOL_R, named_slot::ip_node_velo)) return;
  const int* tf = constraint_flags_of_code(c.tcode);
  if (tf[0] == 0 && tf[1] == 0 && tf[2] == 0) return;
  const std::int32_t* rigid = QN_INT(ip_node_rigid);
  double* velocity = pool_r + ip_node_velo;
  const double* x = pool_r + ip_node_coord;
  HeldVelocityNotice notice("held by *BC_MOTION " + std::to_string(c.id != 0 ? c.id : k), "held",
                            kFlagVelocityOnHeldMotion);
  for (int n = 1; n <= model_counts.node_count; ++n) {
    if (flags[n - 1] == 0 || (rigid != nullptr && rigid[n - 1] != 0)) continue;
    double* v = velocity + 3 * std::int64_t{n - 1};
    bool held = false;
    for (int j = 1; j <= 3; ++j) {
      if (tf[j - 1] == 0) continue;
      double e[3];
      motion_frame_axis(c.tsys, x + 3 * std::int64_t{n - 1}, j, e);
      // Removes the part along the held axis, taken at the node's position: velocity (3, 4, 0)
      // with global X held becomes (0, 4, 0). This relies on e having unit length. The notice
      // lists a node only if some component was not 0 before.
      const double along = v[0] * e[0] + v[1] * e[1] + v[2] * e[2];
      if (along == 0.0) continue;
      for (int d = 0; d < 3; ++d) v[d] -= along * e[d];
      held = true;
    }
    if (held) notice.add(n);
  }
  notice.finish();
}

// Returns the number of rigid-body entries after pass 1 and 0 after pass 2. Pass 2 builds on the
// pointers and totals left by pass 1, so the pointers, the commands and the selections must not
// change in between.
int setup_bc_motion(int pass) {
  IntegrationState& st = integration_state;
  const int count = setup_records::count(kCodeBcMotion);
  const int n_nodes = model_counts.node_count;
  const int bodies = model_counts.rigid_body_count;
  st.presc_command_count = count;
  if (pass == 1) {
    if (named_array_empty(POOL_I, named_slot::ip_node_ptr_pre)) db_extend_long("ip_node_ptr_pre", 1, 6 * std::int64_t{n_nodes + 1}, "i");
    if (bodies > 0 && named_array_empty(POOL_I, named_slot::ip_rigid_ptr_pre))
      db_extend_long("ip_rigid_ptr_pre", 1, 6 * std::int64_t{bodies + 1}, "i");
    // Pass 1 counts by incrementing, so the pointers must start at 0 even when the caller sized
    // the arrays. The spare row has to be 0 as well, or the running sums would shift.
    std::fill_n(pool_i + ip_node_ptr_pre, 6 * std::int64_t{n_nodes + 1}, 0);
    if (!named_array_empty(POOL_I, named_slot::ip_rigid_ptr_pre))
      std::fill_n(pool_i + ip_rigid_ptr_pre, 6 * std::int64_t{bodies + 1}, 0);
    if (st.result_output_on != 0 && count > 0) {
      UnitOptions o;
      o.action = UnitAction::write;
      open_unit(kPrescribedUnit, output_path("prescribed.out"), o);
    }
  }
  if (pass == 2) {
    // Sizes counted by pass 1 (arrays the caller sized already are kept).
    auto ensure = [](const char* name, std::int64_t n, const char* letter, PoolLetter pool, int slot) {
      if (n > 0 && named_array_empty(pool, slot)) db_extend_long(name, 1, n, letter);
    };
    ensure("ip_node_ipresc", kPrescEntryInts * node_entry_total, "i", POOL_I, named_slot::ip_node_ipresc);
    ensure("ip_node_rpresc", kPrescEntryReals * node_entry_total, "r", POOL_R, named_slot::ip_node_rpresc);
    ensure("ip_rigid_ipresc", kPrescEntryInts * rigid_entry_total, "i", POOL_I, named_slot::ip_rigid_ipresc);
    ensure("ip_rigid_rpresc", kPrescEntryReals * rigid_entry_total, "r", POOL_R, named_slot::ip_rigid_rpresc);
    ensure("ip_presc_data", kPrescRecordReals * std::int64_t{count}, "r", POOL_R, named_slot::ip_presc_data);
    ensure("ip_presc_id", count, "i", POOL_I, named_slot::ip_presc_id);
  }
  std::vector<std::int32_t> flags(static_cast<std::size_t>(std::max(n_nodes, 1)), 0);
  // The first command settles whether IDs are in use and the others must match it. Without IDs,
  // the ordinal stands in for the ID in ip_presc_id.
  bool first_has_id = false;
  for (int k = 1; k <= count; ++k) {
    Command c = read_command(k);
    set_message_context(kCodeBcMotion, k, 1, 0);
    // 1-4: IDs, codes, record ID and activity window.
    if (k == 1) first_has_id = c.id != 0;
    else if ((c.id != 0) != first_has_id) error(k, 1, 1, kMessageIdsForAllOrNone);
    if (c.tcode < 0 || c.tcode > 7) error(k, 2, 3, kMessageInvalidTranslationalConstraint);
    if (c.rcode < 0 || c.rcode > 7) error(k, 2, 4, kMessageInvalidRotationalConstraint);
    if (pass == 2) pool_i[ip_presc_id + k - 1] = c.id != 0 ? c.id : k;
    // A death time of 0 means no end. The replacement comes before the window check, which would
    // otherwise reject a positive birth time with no death given.
    if (c.death == 0.0) c.death = kNever;
    // Times count from the start of the run: a birth before it is no time.
    if (!(c.birth >= 0.0)) error(k, 2, 7, kMessageInvalidValue);
    if (c.birth > c.death) error(k, 2, 7, kMessageTerminationTimeOccursBeforeActivationTime);
    if (pass == 1 && st.result_output_on != 0) write_title_table(k, count, c);
    // 6: coordinate systems.
    if (c.tsys_id != 0 && (c.tsys = csys_by_id(c.tsys_id)) == 0) error(k, 2, 5, kMessageInvalidCoordinateSystemIdSpelled);
    if (c.rsys_id != 0 && (c.rsys = csys_by_id(std::abs(c.rsys_id))) == 0) error(k, 2, 6, kMessageInvalidCoordinateSystemIdSpelled);
    // 7-8: motion lines.
    for (int l = 0; l < 6; ++l) {
      if (c.function_id[l] != 0 && (c.function[l] = curve_u2i(c.function_id[l], 0)) == 0)
        error(k, 3 + l, 5, kMessageInvalidFunctionId);
      // Direction 0 marks an unused line and is accepted only with type 0; a type without a
      // direction is an error.
      if ((c.type[l] != 0 && c.dir[l] == 0) || c.dir[l] < 0 || c.dir[l] > 6) error(k, 3 + l, 2, kMessageInvalidDirection);
      if (c.scale[l] == 0.0) c.scale[l] = 1.0;
      if (c.curve_id[l] == 0) continue;
      // The curve is needed until the command or the run ends, whichever is first. With no death
      // time, a termination time of 0.05 and a last point at 0.04 the warning appears; a death
      // time of 0.03 avoids it.
      if (pass == 1 && curve_last_abscissa(c.curve_id[l]) < std::min(c.death, st.termination_time)) {
        att_line("Curve is being used beyond its last data point in *BC_MOTION");
        att_int("  Curve ID = ", c.curve_id[l], 13, 10);
        att_curve_extrapolation(c.curve_id[l], std::min(c.death, st.termination_time));
        att_blank_line();
        raise_warning_flag(kFlagCurveBeyondEnd);
      }
      if ((c.curve[l] = curve_u2i(c.curve_id[l], 0)) == 0) error(k, 3 + l, 3, kMessageInvalidCurveId);
      // Written as a negated comparison so that a NaN product is rejected along with values that
      // are too large.
      if (!(std::fabs(c.scale[l]) * curve_max_abs_ordinate(c.curve[l]) <= kLargestMotion))
        error(k, 3 + l, 4, kMessageInvalidValue);
    }
    // 9: the entity.
    const int original_type = c.entity_type;
    if (c.entity_type == ENTITY_ALL) {
      c.entity_type = ENTITY_PART_SET;
      c.entity_id = kAllParts;
    }
    std::fill(flags.begin(), flags.end(), 0);
    bool on_rigid = false;
    switch (c.entity_type) {
      case ENTITY_NODE: {
        // The node ID is shifted by the offset of the command's transform block before the lookup.
        // A single node is taken as it stands: complete_node_selection is not run, so no rigid
        // body is captured through it.
        std::int32_t node_offset = 0, element_offset = 0, part_offset = 0;
        transform_id_offsets(node_offset, element_offset, part_offset, c.block);
        const int node = node_u2i(c.entity_id + node_offset, 0);
        if (node == 0) error(k, 2, 2, kMessageInvalidNodeId);
        else flags[node - 1] = 1;
        break;
      }
      case ENTITY_NODE_SET:
      case ENTITY_GEOMETRY_SET:
      case ENTITY_GEOMETRY:
      case ENTITY_EXPRESSION: {
        if (c.rcode != 0) error(k, 2, 4, kMessageRotationalConstraintsAreOnlyAllowedFor);
        // Copies go to the hook because it can change the ID, with -1 standing for an unknown set,
        // while c must keep the entered ID for the report.
        int type = c.entity_type, id = c.entity_id;
        if (integration_setup_hooks.mark_entity_nodes != nullptr)
          integration_setup_hooks.mark_entity_nodes(flags.data(), type, id, kCodeBcMotion);
        if (id == -1 && c.entity_type == ENTITY_NODE_SET) error(k, 2, 2, kMessageInvalidNodeSetId);
        if (id == -1 && c.entity_type == ENTITY_GEOMETRY_SET) error(k, 2, 2, kMessageInvalidGeometrySetId);
        // This call may add rigid-body entries itself, so it has to run in both passes, like the
        // node loop further down.
        on_rigid = complete_node_selection(pass, k, c, flags);
        break;
      }
      case ENTITY_PART:
      case ENTITY_PART_SET: {
        std::vector<std::int32_t> parts;
        if (c.entity_type == ENTITY_PART) {
          parts.push_back(c.entity_id);
        } else {
          int set_id = c.entity_id;
          // The size sets the room for the member list; without the size hook the part count
          // serves. A negative size, or no member hook, leads to the invalid-set error. The list
          // is then cut to the n members delivered, so padding zeros are not taken for part IDs.
          int capacity = integration_setup_hooks.part_set_size != nullptr ? integration_setup_hooks.part_set_size(set_id)
                                                                          : model_counts.part_count;
          int n = 0;
          if (capacity >= 0 && integration_setup_hooks.part_set_members != nullptr) {
            parts.assign(static_cast<std::size_t>(std::max(capacity, 1)), 0);
            integration_setup_hooks.part_set_members(parts.data(), n, set_id, 0, capacity);
          } else {
            set_id = -1;
          }
          if (set_id == -1) error(k, 2, 2, kMessageInvalidPartSetId);
          parts.resize(static_cast<std::size_t>(std::max(n, 0)));
        }
        for (std::int32_t part_id : parts) {
          const int p = part_u2i(part_id, 0);
          if (p == 0) {
            input_error_value(kCodeBcMotion, k, record_line(k, 2), 2, kMessageInvalidPartId, 1, part_id);
            continue;
          }
          if (part_mat_type(p) == kRigidMaterial) {
            // A rigid part puts its entries on the body and flags no nodes, so on_rigid must be
            // set to keep the empty-selection error below from firing.
            const int body = rigid_body_of_part(p);
            if (body == 0) {
              error(k, 2, 2, part_has_nodes(part_id) ? kMessageCanNotPrescribeMotionOfRigid : kMessageCanNotPrescribeMotionOfEmpty);
              continue;
            }
            const int* tf = constraint_flags_of_code(c.tcode);
            const int* rf = constraint_flags_of_code(c.rcode);
            const int held[6] = {tf[0], tf[1], tf[2], rf[0], rf[1], rf[2]};
            add_body_entries(pass, body, k, c, held, true);
            on_rigid = true;
          } else {
            if (c.rcode != 0) error(k, 2, 4, kMessageRotationalConstraintsAreOnlyAllowedFor);
            // Deformable parts mark into the same flag array, so a node shared by two selected
            // parts still gets one set of entries.
            if (integration_setup_hooks.mark_part_nodes != nullptr)
              integration_setup_hooks.mark_part_nodes(part_id, flags.data());
            if (pass == 1 && st.result_output_on != 0) {
              att_int("*BC_MOTION applied to a deformable part with id ", part_id, 48, 10);
              att_blank_line();
            }
          }
        }
        break;
      }
      default:
        error(k, 2, 1, kMessageInvalidEntityType);
        break;
    }
    // 10: node entries, in ascending node order.
    int node_count = 0;
    const int* tf = constraint_flags_of_code(c.tcode);
    const int* rf = constraint_flags_of_code(c.rcode);
    if (pass == 1) {
      warn_motion_on_fixed_directions(k, c, flags);
      hold_initial_velocity(k, c, flags);
    }
    for (int n = 1; n <= n_nodes; ++n) {
      if (flags[n - 1] == 0) continue;
      ++node_count;
      // If one command both moves and holds a direction, the node gets two entries there. They
      // share one activity window, so check_conflicts reports them.
      for (int l = 0; l < 6; ++l)
        if (c.curve[l] != 0 && c.dir[l] != 0) add_node_entry(pass, c.dir[l], n, k, motion_values(c, l, true));
      for (int j = 1; j <= 3; ++j)
        if (tf[j - 1] != 0) add_node_entry(pass, j, n, k, held_values(c, j));
      for (int j = 4; j <= 6; ++j)
        if (rf[j - 4] != 0) add_node_entry(pass, j, n, k, held_values(c, j));
    }
    // 11: report and the empty-selection check.
    if (pass == 1) report_command(k, c, original_type, on_rigid, node_count);
    if (!on_rigid && node_count == 0) error(k, 2, 2, kMessageNoNodesInsideEntity);
  }
  // Runs even when there are no motion commands, so that connector constraints still reach their
  // bodies. It must come before the pointers are summed, which ends the counting.
  if (bodies > 0 && !named_array_empty(POOL_I, named_slot::ip_rigid_pid)) process_connectors(pass);

  const bool rigid_ptrs = !named_array_empty(POOL_I, named_slot::ip_rigid_ptr_pre);
  if (pass == 1) {
    node_entry_total = sum_pointers(pool_i + ip_node_ptr_pre, n_nodes);
    rigid_entry_total = rigid_ptrs ? sum_pointers(pool_i + ip_rigid_ptr_pre, bodies) : 0;
    return static_cast<int>(rigid_entry_total);
  }
  // After filling, the pointers are 0-based group starts. Adding 1 to the spare row too turns them
  // into 1-based starts in which the next row's value is the exclusive end of a group, the form
  // check_conflicts reads.
  for (std::int64_t i = 0; i < 6 * std::int64_t{n_nodes + 1}; ++i) ++pool_i[ip_node_ptr_pre + i];
  if (rigid_ptrs)
    for (std::int64_t i = 0; i < 6 * std::int64_t{bodies + 1}; ++i) ++pool_i[ip_rigid_ptr_pre + i];
  check_conflicts();
  return 0;
}
