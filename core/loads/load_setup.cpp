// Set-up of "*LOAD_FORCE", "*LOAD_GRAVITY" and "*LOAD_CENTRIFUGAL", and the
// helpers that every load set-up shares.
#include "core/input/message_codes.h"
#include "core/input/keyword_codes.h"
#include "core/loads/load_setup.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/expressions/curve_queries.h"
#include "core/input/attention.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/loads/load_records.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_files.h"
#include "core/database/run_paths.h"
#include "core/records/entity_selection.h"
#include "core/records/part_data.h"
#include "core/records/run_settings.h"
#include "core/records/sets.h"
#include "core/records/setup_records.h"

// Turns the force, gravity and centrifugal commands into the records and slots that the time step
// reads, and supplies the range check, echo and title-table helpers. Force and centrifugal set-up
// run twice: pass 1 counts, the caller extends the pool arrays by those counts, and pass 2 selects
// again and fills them, so both passes must select the same entities in the same order. Gravity
// needs one pass because its table has a fixed size. A force on a rigid part bypasses the nodal
// records and goes to its body's table in pass 1.
LoadState load_state{};

// Zeroes the counts and the gravity slots, where direction 0 marks an empty slot. The pool arrays
// that the counts describe are left as they are.
void reset_load_state() { load_state = LoadState{}; }

namespace {

constexpr int kTitleLength = 80;
constexpr int kLabelWidth = 30;
constexpr int kFlagCurveBeyondEnd = 15;
constexpr int kRigidMaterialType = 4;
// Entries per rigid body: 6 directions times 10 slots (kRigidSlots) times 10 entries
// (kLoadRecordSize). The offsets in add_rigid_body_load rest on this product, so these sizes have
// to change together.
constexpr int kRigidLoadEntries = 600;
constexpr int kRigidSlots = 10;

// Message numbers.

// Node-type weights of a force spread over a node list (corner, edge, face
// and interior nodes of higher-order elements).
constexpr double kNodeTypeWeight[5] = {0.0, 0.0046296, 0.027778, 0.16667, 1.0};

const std::string kTitleRule =
    "#----------------------------------------------------------------------------------|--------|";
const std::string kTitleCaption =
    "#                                      title                                       |   id   |";

// A failed write goes to result_file_io_error with the unit's path, so the table writers below
// carry no checks of their own.
void write_or_stop(int unit, std::string_view line) {
  if (!write_line(unit, line)) result_file_io_error(unit, unit_path(unit), "the title table cannot be written");
}

double termination_time() { return run_settings.termination_time; }

}  // namespace

// ------------------------------------------------------------ shared helpers

FaceLoadSlot clear_face_load_record(std::int64_t k) {
  // Record numbers start at 1: record 3 begins at offset 20 in both arrays, which must already
  // have been extended to hold it.
  const std::int64_t at = std::int64_t{kLoadRecordSize} * (k - 1);
  FaceLoadSlot slot{pool_i + ip_load_iface + at, pool_r + ip_load_rface + at};
  std::fill_n(slot.ints, kLoadRecordSize, 0);
  std::fill_n(slot.reals, kLoadRecordSize, 0.0);
  // The slot holds raw pointers into the pools, so it must not be kept across a call that may grow
  // them.
  return slot;
}

// Takes the user's curve ID, not the internal index. A curve that is too short raises a warning
// and a flag, not an input error, so set-up carries on.
void check_curve_range(std::string_view keyword, int curve_id, double end_time) {
  // The curve has to reach the earlier of the load's end and the run's end. With a termination
  // time of 2, a curve ending at 0.5 passes for a load that ends at 0.4, but a load left at the
  // default end of 1e10 is reported as extrapolated up to 2.
  if (curve_last_abscissa(curve_id) >= std::min(end_time, termination_time())) return;
  const std::string label = "Curve is being used beyond its last data point in " + std::string(keyword);
  att_label(label, static_cast<int>(label.size()));
  att_int("  Curve ID = ", curve_id, 13, 1);
  att_curve_extrapolation(curve_id, std::min(end_time, termination_time()));
  att_blank_line();
  raise_warning_flag(kFlagCurveBeyondEnd);
}

// Lets a failed selection name the kind of entity that was asked for; a type without a case falls
// back to the general entity message.
int missing_entity_message(int entity_type) {
  switch (entity_type) {
    case ENTITY_NODE: return kMessageInvalidNodeId;
    case ENTITY_NODE_SET: return kMessageInvalidNodeSetId;
    case ENTITY_FACE_SET: return kMessageInvalidFaceSetId;
    case ENTITY_ELEMENT_SET: return kMessageInvalidElementSetId;
    case ENTITY_PART: return kMessageInvalidPartId;
    case ENTITY_PART_SET: return kMessageInvalidPartSetId;
    case ENTITY_GEOMETRY_SET: return kMessageInvalidGeometrySetId;
    case ENTITY_GEOMETRY: return kMessageInvalidGeometryId;
    case ENTITY_EXPRESSION: return kMessageInvalidLogicalExpressionId;
    default: return kMessageInvalidEntityId;
  }
}

void echo_load_int(std::string_view text, std::int32_t value) { echo_int(report_label(text), value, kLabelWidth, 1); }
void echo_load_real(std::string_view text, double value) { echo_real(report_label(text), value, kLabelWidth); }
void echo_load_text(std::string_view text, std::string_view value) {
  echo_text(report_label(text), value, kLabelWidth);
}

// A title that starts with a space counts as not given, even if text follows it. The result is a
// view of one of the two arguments, so that argument must outlive it.
std::string_view report_title(std::string_view title, std::string_view blank) {
  if (title.empty() || title.front() == ' ') return blank;
  return title.substr(0, std::min<std::size_t>(31, title.size()));
}

void open_load_title_table(int unit, std::string_view name) {
  const std::string path = output_path(name);
  std::string error;
  // An existing file of this name is replaced, so this belongs in one pass only; a second call
  // would drop the titles already written.
  if (!open_unit(unit, path, UnitOptions{UnitStatus::replace}, &error)) result_file_io_error(unit, path, error);
  write_or_stop(unit, kTitleRule);
  write_or_stop(unit, kTitleCaption);
  write_or_stop(unit, kTitleRule);
}

void write_load_title_line(int unit, std::string_view title, int id) {
  std::string line = "#%";
  std::string t(title.substr(0, std::min<std::size_t>(80, title.size())));
  // Titles are cut or padded to exactly 80 characters so that the IDs line up in one column under
  // the caption.
  t.resize(80, ' ');
  line += t;
  put_i(line, id, 10);
  write_or_stop(unit, line);
}

// Marks the end of the titles but does not close the unit, which stays open for the rows that
// follow during the run.
void close_load_title_table(int unit) { write_or_stop(unit, "#"); }

// ------------------------------------------------------------- "*LOAD_FORCE"

namespace {

// One command as the user typed it: the IDs here are user IDs, and setup_load_force looks up the
// indices. Direction 1 to 3 is an axis; 4 to 6 is accepted for a rigid part only.
struct ForceCommand {
  int id, entity_type, entity_id, direction, curve_id, csys_id;
  double scale, start, end;
  std::string_view title;
};

ForceCommand read_force(int k) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeLoadForce, 7);
  const std::int64_t sr = real_stride(kCodeLoadForce, 3);
  ForceCommand c{};
  c.id = int_at(kCodeLoadForce, si, k, 1);
  c.entity_type = int_at(kCodeLoadForce, si, k, 2);
  c.entity_id = int_at(kCodeLoadForce, si, k, 3);
  c.direction = int_at(kCodeLoadForce, si, k, 4);
  c.curve_id = int_at(kCodeLoadForce, si, k, 5);
  c.csys_id = int_at(kCodeLoadForce, si, k, 6);
  c.scale = real_at(kCodeLoadForce, sr, k, 1);
  c.start = real_at(kCodeLoadForce, sr, k, 2);
  c.end = real_at(kCodeLoadForce, sr, k, 3);
  // Zero stands for "not given" in both fields: the load then has practically no end and a factor
  // of 1. An end time or a scale of exactly 0 can therefore not be requested.
  if (c.end == 0.0) c.end = 1e10;
  if (c.scale == 0.0) c.scale = 1.0;
  c.title = text_at(kCodeLoadForce, kTitleLength, k);
  return c;
}

// The data line of force command k: after its title line and its ID line,
// each when given.
int force_line(int k) { return setup_records::first_data_line(kCodeLoadForce, kTitleLength, k); }

void write_nodal_record(int node, int curve, int direction, int csys, int command_id, int row, double share,
                        double start, double end) {
  // The record written is the one just counted, so the caller must raise nodal_load_count first.
  // The arrays have their final size only after pass 1, hence the call in pass 2 alone.
  const std::int64_t at = std::int64_t{kLoadRecordSize} * (load_state.nodal_load_count - 1);
  std::int32_t* ii = pool_i + ip_node_iload + at;
  double* rr = pool_r + ip_node_rload + at;
  std::fill_n(ii, kLoadRecordSize, 0);
  std::fill_n(rr, kLoadRecordSize, 0.0);
  ii[0] = node;
  ii[1] = curve;
  ii[2] = direction;
  ii[3] = csys;
  ii[4] = command_id;
  ii[5] = row;
  rr[0] = share;
  rr[1] = start;
  rr[2] = end;
}

// Spreads the command over the flagged nodes by the weights w (node order;
// -1 marks a node outside the selection and takes no part in the sum). A
// selection whose weights sum to nothing (no node, or only nodes without
// mass) would carry no force: it is refused at the entity field.
void add_weighted_records(int pass, const std::vector<double>& w, const ForceCommand& c, int k, int effective_id,
                          int curve, int csys) {
  // Negative weights are markers, not amounts; adding them in would shrink the sum and inflate the
  // shares.
  double sum = 0.0;
  for (double x : w)
    if (x >= 0.0) sum += x;
  // Has to come before the division by the sum below. The isfinite test also refuses a sum that
  // overflowed or took in an infinite mass.
  if (!(sum > 0.0) || !std::isfinite(sum)) input_error(kCodeLoadForce, k, force_line(k), 2, kMessageSelectionHoldsNoNodeWithMass, 1);
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (w[i] < 0.0) continue;  // not flagged
    // Counted in both passes, so that pass 1 gives the array size and pass 2 the write position. A
    // flagged node of weight 0 is counted too and gets a record with share 0.
    ++load_state.nodal_load_count;
    if (pass != 2) continue;
    // The shares add up to the scale factor: with scale 2 and weights 1 and 3 the nodes get 0.5
    // and 1.5.
    const double share = c.scale * w[i] / sum;
    write_nodal_record(static_cast<int>(i) + 1, curve, c.direction, csys, effective_id, k, share, c.start, c.end);
  }
}

// A rigid part takes the load into its body's table (pass 1 only).
void add_rigid_body_load(int k, const ForceCommand& c, int curve, int csys) {
  // The user's part ID is searched for in the ID table. 0 stays as "not found" and must be refused
  // before the part is used as an index.
  int part = 0;
  for (int p = 1; p <= model_counts.part_count; ++p)
    if (pool_i[ip_part_i2u + p - 1] == c.entity_id) {
      part = p;
      break;
    }
  if (part == 0) input_error(kCodeLoadForce, k, force_line(k), 2, kMessageInvalidPartId, 1);
  if (part_mat_type(part) != kRigidMaterialType) input_error(kCodeLoadForce, k, force_line(k), 2, kMessagePartMustBeRigid, 1);
  if (c.direction < 1 || c.direction > 6) input_error(kCodeLoadForce, k, force_line(k), 3, kMessageInvalidDirection, 1);
  // A nonzero value here is the part whose body takes the load; 0 means the part itself. Parts
  // that name the same master therefore share one body and its ten slots per direction.
  const int master = nint(pool_r[ip_part_rdata + 100 * std::int64_t{part - 1} + 60]);
  const int body = rigid_body_of_part(master != 0 ? master : part);
  if (body <= 0) input_error(kCodeLoadForce, k, force_line(k), 2, kMessagePartMustBeRigid, 1);
  // Each direction owns 100 entries, ten slots of ten. Body 2, direction 3, second slot starts at
  // 600 + 200 + 10 = 810, the same offset in the integer and the real table.
  const std::int64_t block = std::int64_t{kRigidLoadEntries} * (body - 1) + 100 * std::int64_t{c.direction - 1};
  for (int s = 0; s < kRigidSlots; ++s) {
    std::int32_t* ii = pool_i + ip_rigid_iload + block + kLoadRecordSize * s;
    // A slot is free while its curve index is 0. The caller has already refused curve 0, so
    // storing the curve below is what claims the slot.
    if (ii[0] != 0) continue;
    double* rr = pool_r + ip_rigid_rload + block + kLoadRecordSize * s;
    ii[0] = curve;
    ii[1] = csys;
    rr[0] = c.scale;
    rr[1] = c.start;
    rr[2] = c.end;
    return;
  }
  // Reached only when all ten slots of this body and direction are taken.
  input_error(kCodeLoadForce, k, force_line(k), 2, kMessageMaximumTenRigidBodyCommands, 1);
}

void report_force(int k, const ForceCommand& c) {
  if (k == 1) {
    echo_int("[ LOAD FORCE ]", 0, 14, 0);
    echo_blank_line();
  }
  echo_load_int("DEFINITION", k);
  echo_load_text("TITLE", report_title(c.title, "not defined"));
  switch (c.entity_type) {
    case ENTITY_NODE: echo_load_int("Node ID", c.entity_id); break;
    case ENTITY_NODE_SET: echo_load_int("Node set ID", c.entity_id); break;
    case ENTITY_FACE_SET: echo_load_int("Face set ID", c.entity_id); break;
    case ENTITY_PART: echo_load_int("Part ID", c.entity_id); break;
    case ENTITY_GEOMETRY_SET: echo_load_int("Geometry set ID", c.entity_id); break;
    case ENTITY_GEOMETRY: echo_load_int("Geometry ID", c.entity_id); break;
    default: break;
  }
  echo_load_text("Force direction", c.direction == 1 ? "X" : (c.direction == 2 ? "Y" : "Z"));
  echo_load_int("Force curve ID", c.curve_id);
  echo_load_real("Force curve scale factor", c.scale);
  echo_load_int("Local coordinate system ID", c.csys_id);
  echo_load_real("Start time", c.start);
  echo_load_real("End time", c.end);
  echo_blank_line();
}

}  // namespace

void setup_load_force(int pass) {
  const int count = load_state.force_count;
  // Reset in each pass: pass 2 counts again from zero and uses the count as its write position.
  load_state.nodal_load_count = 0;
  const bool report = echo_enabled != 0;
  if (pass == 1 && report) open_load_title_table(kLoadForceOutUnit, "load_force.out");
  const int nodes = model_counts.node_count;
  // In set-up-only mode an error of one command leaves the others to be
  // checked.
  for (int k = 1; k <= count; ++k) passing_input_errors([&] {
    const ForceCommand c = read_force(k);
    // A command without an ID goes by its position, so the third one is reported as 3.
    const int effective_id = c.id != 0 ? c.id : k;
    // Force command k owns output row k, and the nodal records carry the same k as their row. The
    // row's first integer is the command's ID.
    pool_i[ip_load_ioutput + std::int64_t{kLoadRecordSize} * (k - 1)] = effective_id;
    if (pass == 1) check_curve_range("*LOAD_FORCE", c.curve_id, c.end);
    if (pass == 1 && report) {
      // Written before the checks below that can refuse the command, so a refused command still
      // has its title line and the last one still ends the table.
      write_load_title_line(kLoadForceOutUnit, title_with_id(c.title, effective_id), effective_id);
      if (k == count) close_load_title_table(kLoadForceOutUnit);
    }
    // Points messages raised during the curve lookup at field 4, the curve ID.
    set_message_context(kCodeLoadForce, k, force_line(k), 4);
    const int curve = curve_u2i(c.curve_id, 0);
    if (curve == 0) input_error(kCodeLoadForce, k, force_line(k), 4, kMessageInvalidCurveId, 1);
    int csys = 0;
    if (c.csys_id != 0) {
      // Only a nonzero ID that is not found is an error; ID 0 keeps index 0, meaning no local
      // system.
      csys = csys_u2i(c.csys_id, 0);
      if (csys == 0) input_error(kCodeLoadForce, k, force_line(k), 6, kMessageInvalidCoordinateSystemIdSpelled, 1);
    }
    // A node load acts along an axis; moments exist for rigid bodies only.
    if (c.entity_type != ENTITY_PART && (c.direction < 1 || c.direction > 3))
      input_error(kCodeLoadForce, k, force_line(k), 3, kMessageInvalidDirection, 1);
    switch (c.entity_type) {
      case ENTITY_NODE: {
        const int node = c.entity_id != 0 ? node_u2i(c.entity_id, 0) : 0;
        if (node == 0) input_error(kCodeLoadForce, k, force_line(k), 2, kMessageInvalidNodeId, 1);
        ++load_state.nodal_load_count;
        // A single node takes the whole scale factor, with no weighting by mass, so a node without
        // mass is accepted here.
        if (pass == 2) write_nodal_record(node, curve, c.direction, csys, effective_id, k, c.scale, c.start, c.end);
        break;
      }
      case ENTITY_NODE_SET:
      case ENTITY_GEOMETRY_SET:
      case ENTITY_GEOMETRY:
      case ENTITY_EXPRESSION: {
        std::vector<std::int32_t> flags(static_cast<std::size_t>(nodes), 0);
        int type = c.entity_type, id = c.entity_id;
        // Type and id are local copies because the call can change them: id comes back as -1 when
        // the entity does not exist. The message therefore uses the type in the command.
        mark_entity_nodes(flags.data(), type, id, 0);
        if (id == -1) input_error(kCodeLoadForce, k, force_line(k), 2, missing_entity_message(c.entity_type), 1);
        std::vector<double> w(static_cast<std::size_t>(nodes), -1.0);
        for (int n = 0; n < nodes; ++n) {
          if (flags[n] == 0) continue;
          const int t = pool_i[ip_node_type + n];
          // Mass is weighted by node type, and a type outside 1 to 4 weighs nothing. For equal
          // masses, a type 1 and a type 2 node share a scale of 7 as about 1 and 6.
          w[n] = (t >= 1 && t <= 4 ? kNodeTypeWeight[t] : 0.0) * pool_r[ip_node_mass + n];
        }
        add_weighted_records(pass, w, c, k, effective_id, curve, csys);
        break;
      }
      case ENTITY_FACE_SET: {
        std::vector<std::int32_t> face_flags(static_cast<std::size_t>(model_counts.face_count), 0);
        int id = c.entity_id;
        set_message_context(kCodeLoadForce, k, force_line(k), 2);
        // The flags are per face here, not per node; the loop below carries them over to the
        // nodes.
        mark_set_nodes(id, 13, face_flags.data());
        if (id == -1) input_error(kCodeLoadForce, k, force_line(k), 2, kMessageInvalidFaceSetId, 1);
        std::vector<double> w(static_cast<std::size_t>(nodes), -1.0);
        int face_node_list[kMaxFaceNodes];
        for (int f = 1; f <= model_counts.face_count; ++f) {
          if (face_flags[f - 1] == 0) continue;
          face_nodes(f, face_node_list);
          for (int j = 0; j < kMaxFaceNodes; ++j) {
            const int n = face_node_list[j];
            // Assigned, not added, so a node shared by several loaded faces counts once. The
            // weight is the plain mass, without the node-type factor used for node selections.
            if (n > 0 && n <= nodes) w[n - 1] = pool_r[ip_node_mass + n - 1];
          }
        }
        add_weighted_records(pass, w, c, k, effective_id, curve, csys);
        break;
      }
      case ENTITY_PART:
        // The rigid table needs no sizing pass. Running this in pass 2 as well would claim a
        // second slot and apply the load twice.
        if (pass == 1) add_rigid_body_load(k, c, curve, csys);
        break;
      default:
        input_error(kCodeLoadForce, k, force_line(k), 1, kMessageInvalidEntityType, 1);
    }
    if (pass == 2 && report) report_force(k, c);
  });
}

// ----------------------------------------------------------- "*LOAD_GRAVITY"

void setup_load_gravity() {
  const int count = load_state.gravity_count;
  // The table has three slots: a fourth command is refused before any slot
  // is written.
  if (count > kGravitySlots) input_error(kCodeLoadGravity, kGravitySlots + 1, 1, 0, kMessageMultipleCommandsNotAllowed, 1);
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeLoadGravity, 4);
  const bool report = echo_enabled != 0;
  for (int k = 1; k <= count; ++k) passing_input_errors([&] {
    const int direction = int_at(kCodeLoadGravity, si, k, 1);
    const int curve_id = int_at(kCodeLoadGravity, si, k, 2);
    const int added_mass_switch = int_at(kCodeLoadGravity, si, k, 3);
    const int csys_id = int_at(kCodeLoadGravity, si, k, 4);
    // The data line follows the title line when there is one.
    const int line = trim_blanks(text_at(kCodeLoadGravity, kTitleLength, k)).empty() ? 1 : 2;
    // The per-step reader uses the direction as an axis index.
    if (direction < 1 || direction > 3) input_error(kCodeLoadGravity, k, line, 1, kMessageInvalidDirection, 1);
    // A switch: any other value (an acceleration typed in this field) would
    // be read as "not on added mass".
    if (added_mass_switch != 0 && added_mass_switch != 1) input_error(kCodeLoadGravity, k, line, 3, kMessageValueMustBe0Or1, 1);
    GravitySlot& slot = load_state.gravity[k - 1];
    slot.direction = direction;
    // The input switch is inverted: 0, the default, puts gravity on added mass and 1 leaves it
    // out.
    slot.on_added_mass = 1 - added_mass_switch;
    slot.curve = curve_u2i(curve_id, 0);
    slot.csys = 0;
    if (csys_id != 0) {
      slot.csys = csys_u2i(csys_id, 0);
      if (slot.csys == 0) input_error(kCodeLoadGravity, k, line, 4, kMessageInvalidCoordinateSystemId, 1);
    }
    // Must stay ahead of the load_curve call below, which evaluates the curve by this index.
    if (slot.curve == 0) input_error(kCodeLoadGravity, k, line, 2, kMessageInvalidCurveId, 1);
    if (report) {
      if (k == 1) {
        echo_int("[ GRAVITY LOADING ]", 0, 19, 0);
        echo_blank_line();
      }
      echo_load_text("TITLE", report_title(text_at(kCodeLoadGravity, kTitleLength, k), "-no title-"));
      echo_load_text("Direction", direction == 1 ? "X" : (direction == 2 ? "Y" : "Z"));
      echo_load_int("Curve ID", curve_id);
      echo_load_text("Gravity load on added mass", slot.on_added_mass != 0 ? "yes" : "no");
      echo_load_int("Local coordinate system ID", csys_id);
      echo_blank_line();
    }
    // Gives the slot a value for the current time, so it is already filled before the first time
    // step updates it.
    slot.value = load_curve(slot.curve, run_clock.time);
    // Gravity has no end time; 1e20 makes the termination time the limit in the check.
    if (curve_last_abscissa(curve_id) < termination_time()) check_curve_range("*LOAD_GRAVITY", curve_id, 1e20);
  });
}

// ------------------------------------------------------- "*LOAD_CENTRIFUGAL"

void setup_load_centrifugal(int pass, std::int64_t& element_count) {
  using namespace setup_records;
  // Must be at least 1, since the pointer code at the end reads entry count - 1; the caller skips
  // the set-up when there are no commands.
  const int count = load_state.centrifugal_count;
  const std::int64_t si = int_stride(kCodeLoadCentrifugal, 5);
  const std::int64_t sr = real_stride(kCodeLoadCentrifugal, 2);
  const bool report = echo_enabled != 0;
  constexpr int kLine = 2;  // title line, then the data line
  // Pointers are re-read at every use: the selections may grow the pools.
  auto ptr = [](int k) -> std::int32_t& { return pool_i[ip_cent_ptr + k]; };
  std::int64_t total = 0;
  for (int k = 1; k <= count; ++k) {
    const int entity_type = int_at(kCodeLoadCentrifugal, si, k, 1);
    const int entity_id = int_at(kCodeLoadCentrifugal, si, k, 2);
    const int curve_id = int_at(kCodeLoadCentrifugal, si, k, 3);
    const int csys_id = int_at(kCodeLoadCentrifugal, si, k, 4);
    const int reverse = int_at(kCodeLoadCentrifugal, si, k, 5);
    const double start = real_at(kCodeLoadCentrifugal, sr, k, 1);
    double end = real_at(kCodeLoadCentrifugal, sr, k, 2);
    if (end == 0.0) end = 1e20;
    // Unlike in the other loads, the coordinate system is required here: ID 0 is refused just like
    // an unknown ID.
    const int csys = csys_id != 0 ? csys_u2i(csys_id, 0) : 0;
    if (csys == 0) input_error(kCodeLoadCentrifugal, k, kLine, 4, kMessageInvalidCoordinateSystemIdSpelled, 1);
    const int curve = curve_u2i(curve_id, 0);
    if (curve == 0) input_error(kCodeLoadCentrifugal, k, kLine, 3, kMessageInvalidCurveId, 1);
    if (pass == 1) {
      check_curve_range("*LOAD_CENTRIFUGAL", curve_id, end);
      if (report) {
        if (k == 1) {
          echo_int("[ CENTRIFUGAL LOADING ]", 0, 23, 0);
          echo_blank_line();
        }
        char name[21] = {};
        entity_type_name(entity_type, name);
        echo_load_text("TITLE", report_title(text_at(kCodeLoadCentrifugal, kTitleLength, k), "-no title-"));
        echo_load_text("Entity type", std::string_view(name, 20));
        echo_load_int("Entity ID", entity_id);
        echo_load_int("Curve ID", curve_id);
        echo_load_int("Coordinate system ID", csys_id);
        echo_load_real("Start time", start);
        echo_load_real("End time", end);
        echo_load_text("Reversed force direction", reverse != 0 ? "yes" : "no");
        echo_blank_line();
      }
    }
    // These two pointers are used up before the node selection below, which may move the pools. Do
    // not use them after it.
    std::int32_t* ii = pool_i + ip_cent_idata + std::int64_t{kLoadRecordSize} * (k - 1);
    double* rr = pool_r + ip_cent_rdata + std::int64_t{kLoadRecordSize} * (k - 1);
    ii[0] = csys;
    ii[1] = curve;
    ii[2] = reverse;
    rr[0] = start;
    rr[1] = end;

    if (entity_type != ENTITY_NODE && entity_type != ENTITY_NODE_SET && entity_type != ENTITY_PART &&
        entity_type != ENTITY_PART_SET && entity_type != ENTITY_ALL)
      input_error(kCodeLoadCentrifugal, k, kLine, 1, kMessageInvalidEntityType, 1);
    std::vector<std::int32_t> flags(static_cast<std::size_t>(model_counts.node_count), 0);
    // "All" is handled as the part set that holds every part, so one selection call serves each
    // accepted type.
    int type = entity_type == ENTITY_ALL ? int{ENTITY_PART_SET} : entity_type;
    int id = entity_type == ENTITY_ALL ? kAllParts : entity_id;
    mark_entity_nodes(flags.data(), type, id, 0);
    if (id == -1) input_error(kCodeLoadCentrifugal, k, kLine, 2, missing_entity_message(type), 1);
    // Has to run before the element test, which drops an element as soon as one of its nodes is
    // unflagged.
    add_higher_order_nodes(flags.data());
    int nodes[kMaxElementNodes];
    for (int t = 1; t <= kSolidTypeCount; ++t) {
      const int n = model_counts.element_type_counts[t - 1];
      for (int e = 1; e <= n; ++e) {
        element_nodes_(&e, &t, nodes);
        bool all = true;
        // An element belongs to the load only if all its nodes exist and are flagged: an 8-node
        // element with 7 flagged nodes is left out. The test looks at nodes, not parts, so an
        // element of an unselected part is taken in when the selection covers all its nodes.
        for (int j = 0; j < kTypeNodes[t - 1] && all; ++j) all = nodes[j] > 0 && flags[nodes[j] - 1] != 0;
        if (!all) continue;
        ++total;
        if (pass == 2) {
          // The list is filled from its last pair backwards: the pointer starts at the command's
          // last pair, counted from 1, and moves down after each element. One pair takes two
          // integers, so pair 3 starts at offset 4.
          const std::int64_t at = 2 * std::int64_t{ptr(k - 1) - 1};
          pool_i[ip_cent_node + at] = e;
          pool_i[ip_cent_node + at + 1] = t;
          --ptr(k - 1);
        }
      }
    }
    // The running total is the number of the command's last pair. Commands with 3 and 2 elements
    // give 3 and 5.
    if (pass == 1) ptr(k - 1) = static_cast<std::int32_t>(total);
  }
  if (pass == 1) {
    // The closing entry lies one past the last pair, 6 in that example, and pass 2 leaves it
    // alone.
    ptr(count) = ptr(count - 1) + 1;
    element_count = total;
  } else {
    // Filling has moved each pointer to just before its first pair, 0 and 3 in the example, so one
    // step up gives the starts 1 and 4. A command without elements ends up with the same start as
    // the next entry, an empty range. Pass 2 uses up the end pointers, so it can run only once
    // after each pass 1.
    for (int k = 1; k <= count; ++k) ++ptr(k - 1);
  }
}
