// Set-up of the "*CONTACT_LEGACY" definitions: the record of each
// definition, its slave and master node, face and edge lists, the report
// table and the title table of contact.out; and the region record of
// "*CONTACT_PARTICLE".
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/contact/contact_forces.h"
#include "core/contact/legacy_contact.h"
#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_paths.h"
#include "core/expressions/curve_queries.h"
#include "core/input/attention.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/geometry.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_files.h"
#include "core/records/entity_selection.h"
#include "core/records/geometry_selection.h"
#include "core/records/setup_records.h"
#include "core/records/shared_node_arrays.h"

namespace {

constexpr int kCommand = kCodeContactLegacy;
constexpr int kTitleWidth = 80;
constexpr int kLabel = 30;

// Indexes passed to raise_warning_flag: 17 when a definition has no ID, 31 when its death time
// lies before its birth time.
constexpr int kAttentionContactIds = 17;
constexpr int kAttentionContactWindow = 31;

// The fields of one stored command. The keyword store keeps the leading ID
// line (0 when absent) in integer 1 and the twelve integer fields of the
// data lines after it: eleven on the three lines of the interface and the
// heat-transfer function on the optional fourth line.
constexpr int kCommandInts = 12;

// ints and reals are 1-based so that an index equals the field number. A field the store does not
// hold stays 0, and setup_legacy_contact turns 0 into the default for penalty, death time and
// damping. title is a view and owns no characters.
struct Command {
  int leading_id = 0;
  int ints[kCommandInts + 1] = {};  // fields 1..12 of the data lines (index 0 unused)
  double reals[9] = {};
  double friction_function = 0.0;
  std::string_view title;
  bool has_title = false;
  int line_offset = 0;  // data lines before line 1 (title, ID line)
};

// Empty text counts as blank too, because the search then finds nothing.
bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

Command read_command(int c) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCommand, kCommandInts + 1), sr = real_stride(kCommand, 8);
  Command d;
  d.leading_id = si > kCommandInts ? int_at(kCommand, si, c, 1) : 0;
  // The stride tells whether integer 1 is the ID line. With 13 integers per command, field 1 is
  // read from word 2 and field 12 from word 13; with 12 or fewer, field 1 is word 1 and a field
  // beyond the stride stays 0.
  const int first = si > kCommandInts ? 2 : 1;
  for (int j = 1; j <= kCommandInts && first + j - 1 <= si; ++j) d.ints[j] = int_at(kCommand, si, c, first + j - 1);
  for (int j = 1; j <= 8 && j <= sr; ++j) d.reals[j] = real_at(kCommand, sr, c, j);
  // The function slot belongs to real 1, so this is the function given in place of the friction
  // number.
  if (ip_rfcn[kCommand] > 0) d.friction_function = function_at(kCommand, sr, c, 1);
  if (ip_ckey[kCommand] > 0) d.title = text_at(kCommand, kTitleWidth, c);
  d.has_title = !d.title.empty() && !blank(d.title);
  d.line_offset = (d.has_title ? 1 : 0) + (d.leading_id != 0 ? 1 : 0);
  return d;
}

// ID as given: the ID line, else field 1 of line 1.
int given_id(const Command& d) { return d.leading_id != 0 ? d.leading_id : d.ints[1]; }

void error(int c, const Command& d, int line, int field, int message) {
  input_error(kCommand, c, line + d.line_offset, field, message, 1);
}

// Type and ID are joined without a space: a part set 4 gives "Slave PS4". A type that is neither a
// part nor a part set reads " ALL", and an ID of 0 is left out.
std::string side_title(const char* side, int type, int id) {
  std::string t = side;
  t += type == ENTITY_PART ? " P" : (type == ENTITY_PART_SET ? " PS" : " ALL");
  if (id != 0 && type != ENTITY_ALL) t += std::to_string(id);
  return t;
}

// Parts of one side (user IDs); an error for an unknown set, part or type.
void side_parts(int c, const Command& d, int type, int entity, int field, std::vector<std::int32_t>& parts) {
  parts.clear();
  // "All" is handled as the set kAllParts, so the branch below serves both cases.
  if (type == ENTITY_ALL) type = ENTITY_PART_SET, entity = kAllParts;
  if (type == ENTITY_PART_SET) {
    const int size = part_set_size(entity);
    if (size < 0) {
      error(c, d, 1, field, kMessageInvalidPartSetId);
      return;
    }
    // At least one element is kept, so that the call below has room to write to even for an empty
    // set.
    parts.assign(static_cast<std::size_t>(std::max(size, 1)), 0);
    int count = 0, set = entity;
    // count and set are also results: count gives the members found, and a set of -1 means that
    // the set was not found.
    part_set_members(parts.data(), count, set, 0, static_cast<int>(parts.size()));
    if (set == -1) error(c, d, 1, field, kMessageInvalidPartSetId);
    parts.resize(static_cast<std::size_t>(std::max(count, 0)));
  } else if (type == ENTITY_PART) {
    if (part_u2i(entity, 0) == 0) error(c, d, 1, field, kMessageInvalidPartId);
    parts.push_back(entity);
  } else {
    error(c, d, 1, field - 1, kMessageInvalidEntityType);
  }
  // face_on_side looks parts up by binary search, which needs this order. The entries are user
  // IDs, not internal numbers.
  std::sort(parts.begin(), parts.end());
}

// Scratch data shared by both sides of every definition. parts and geometry_flags must be set for
// a side before build_side runs; build_side clears node_flags itself and leaves the side's nodes
// flagged, which apply_initial_contacts relies on for the master side.
struct SideWork {
  std::vector<std::int32_t> node_flags, geometry_flags, parts;
};

// A face belongs to the side when its corners lie in the side's geometry,
// it has an element, and one of its elements is in a listed part.
bool face_on_side(int f, const SideWork& w) {
  const std::int32_t* rec = pool_i + ip_face_1 + std::int64_t{f - 1} * kFaceRecord;
  const int nn = model_counts.node_count;
  for (int j = 0; j < 4; ++j) {
    // A zero fourth corner marks a triangle, and the third corner is tested again in its place: 5,
    // 6, 7, 0 is checked as 5, 6, 7, 7.
    const int n = (j == 3 && rec[3] == 0) ? rec[2] : rec[j];
    if (n < 1 || n > nn || w.geometry_flags[n - 1] != 1) return false;
  }
  // Entries first to end - 1 of ip_face_3 are the elements at this face, two integers each. An
  // empty range means no element, so the face cannot belong to a part.
  const int first = pool_i[ip_face_2 + f - 1], end = pool_i[ip_face_2 + f];
  if (end <= first) return false;
  for (int s = first; s < end; ++s) {
    const std::int64_t at = element_position(ip_face_3, s, 2);
    const int part = element_part(pool_i[at], pool_i[at + 1]);
    if (part < 1) continue;
    // element_part gives an internal number, so it is converted before it is compared with the
    // user IDs in the list.
    if (std::binary_search(w.parts.begin(), w.parts.end(), part_i2u(part))) return true;
  }
  return false;
}

void mark_face_nodes(int f, SideWork& w) {
  std::int32_t nodes[16] = {};
  face_nodes(f, nodes);
  const int count = face_type_node_count(pool_i[ip_face_1 + std::int64_t{f - 1} * kFaceRecord + 4]);
  // All nodes of a higher-order face are flagged, not only the corners that face_on_side tested.
  // Entries outside the node range, such as unused zeros, are skipped.
  for (int j = 0; j < std::max(count, 3); ++j)
    if (nodes[j] >= 1 && nodes[j] <= model_counts.node_count) w.node_flags[nodes[j] - 1] = 1;
}

// Nodes inside the side's geometry (every node without one); an unknown
// geometry is reported against the command.
void geometry_flags(int geometry, SideWork& w) {
  std::fill(w.geometry_flags.begin(), w.geometry_flags.end(), geometry == 0 ? 1 : 0);
  if (geometry == 0) return;
  int id = geometry;
  mark_nodes_in_geometry(id, w.geometry_flags.data(), kCommand);
}

// Faces, nodes and edges of one side. Returns the counts; in pass 2 the
// lists are filled from the running positions.
struct SideCounts {
  std::int64_t nodes = 0, faces = 0, edges = 0;
};

// The order matters: faces flag their nodes, the node list is made from those flags, and the edges
// are chosen by them. Apart from the writes, both passes must take the same branches, because the
// counts of pass 1 size the arrays that pass 2 fills.
SideCounts build_side(int pass, bool slave, int eroding, int doubled, double sharpness, SideWork& w,
                      std::int64_t node_at, std::int64_t face_at, std::int64_t edge_at, std::int32_t* face_map) {
  SideCounts n;
  const int nn = model_counts.node_count, nf = model_counts.face_count;
  std::fill(w.node_flags.begin(), w.node_flags.end(), 0);
  for (int f = 1; f <= nf; ++f) {
    // Without erosion only faces flagged in ip_face_ext take part. With erosion the other faces
    // are listed as well.
    if (pool_i[ip_face_ext + f - 1] == 0 && eroding == 0) continue;
    if (!face_on_side(f, w)) continue;
    if (pass == 2) {
      pool_i[(slave ? ip_cont_sface : ip_cont_mface) + face_at + n.faces] = f;
      // The map gives the 1-based position in the master list of all definitions together. With 10
      // faces listed earlier, the first face here gets 11; a face that is not listed keeps 0.
      if (face_map != nullptr) face_map[f - 1] = static_cast<std::int32_t>(face_at + n.faces + 1);
    }
    ++n.faces;
    mark_face_nodes(f, w);
  }
  // An eroding side also takes the nodes of its parts that lie on no listed face. mark_part_nodes
  // is not given the geometry, so nodes outside it are cleared again afterwards.
  if (eroding != 0) {
    for (const int part : w.parts) mark_part_nodes(part, w.node_flags.data());
    for (int i = 0; i < nn; ++i)
      if (w.geometry_flags[i] == 0) w.node_flags[i] = 0;
  }
  // Nodes are written in ascending order with the two copies of a doubled slave node side by side.
  // The binary search in apply_initial_contacts depends on this.
  for (int i = 1; i <= nn; ++i) {
    if (w.node_flags[i - 1] != 1) continue;
    const int copies = slave && doubled == 1 ? 2 : 1;
    for (int k = 0; k < copies; ++k) {
      if (pass == 2) pool_i[(slave ? ip_cont_snode : ip_cont_mnode) + node_at + n.nodes] = i;
      ++n.nodes;
    }
  }
  // A sharpness of 0 or less switches edge contact off for the definition, and its edge lists stay
  // empty.
  if (sharpness > 0.0)
    for (int e = 1; e <= model_counts.edge_count; ++e) {
      if (!(pool_r[ip_edge_sharp + e - 1] > sharpness)) continue;
      // The first four of the six integers are nodes. The first two must be present; the others
      // may be 0, but each one given must be flagged on this side.
      const std::int32_t* rec = pool_i + ip_edge_1 + 6 * std::int64_t{e - 1};
      bool all = true;
      for (int j = 0; j < 4; ++j)
        if (rec[j] != 0 && (rec[j] < 1 || rec[j] > nn || w.node_flags[rec[j] - 1] != 1)) all = false;
      if (!all || rec[0] == 0 || rec[1] == 0) continue;
      if (pass == 2) pool_i[(slave ? ip_cont_sedge : ip_cont_medge) + edge_at + n.edges] = e;
      ++n.edges;
    }
  return n;
}

void open_contact_out_titles() {
  const std::string& stored = result_file_path(kContactOutFile);
  // A path already stored for the result file is preferred to the default name.
  const std::string path = stored.empty() ? output_path("contact.out") : stored;
  std::string reason;
  if (!open_unit(kContactOutUnit, path, UnitOptions{UnitStatus::unknown}, &reason))
    result_file_io_error(kContactOutUnit, path, reason);
}

// Must be called in order for definitions 1 to count, since the first call writes the heading and
// the last one the closing "#".
void write_contact_out_row(int c, std::string_view title, int id, int count) {
  constexpr std::string_view kRule = "#------------------------------------------|--------|";
  bool ok = true;
  if (c == 1) {
    // The write stands before "&& ok", so later lines are still tried after a failure and a single
    // error is raised at the end.
    ok = write_line(kContactOutUnit, kRule) && ok;
    ok = write_line(kContactOutUnit, "#                  title                   |   id   |") && ok;
    ok = write_line(kContactOutUnit, kRule) && ok;
  }
  std::string line = "#%";
  put_left(line, title.substr(0, 40), 40);
  put_i(line, id, 10);
  ok = write_line(kContactOutUnit, line) && ok;
  if (c == count) ok = write_line(kContactOutUnit, "#") && ok;
  if (!ok) result_file_io_error(kContactOutUnit, result_file_path(kContactOutFile), "the title table cannot be written");
}

// "*INITIAL_CONTACT_LEGACY" records: per slave node entry of one definition
// (entries first .. end - 1, 0-based), the first record of its node whose
// four master face nodes are all on the master side gives the face of the
// initial contact, its gap and its tangential displacement. A face that is
// not a master face of the definition leaves the entry without contact.
void apply_initial_contacts(std::int64_t first, std::int64_t end, const SideWork& master,
                            const std::vector<std::int32_t>& face_map) {
  using namespace setup_records;
  const int records = count(kCodeInitialContactLegacy);
  if (records < 1 || end <= first) return;
  const std::int64_t si = int_stride(kCodeInitialContactLegacy, 5), sr = real_stride(kCodeInitialContactLegacy, 4);
  const int nn = model_counts.node_count;
  // One mark per slave entry, so that the first matching record wins and later records for the
  // same node are passed over.
  std::vector<char> done(static_cast<std::size_t>(end - first), 0);
  const std::int32_t* snode = pool_i + ip_cont_snode;
  for (int r = 1; r <= records; ++r) {
    const int slave = node_u2i(int_at(kCodeInitialContactLegacy, si, r, 1), 0);
    if (slave < 1) continue;
    int corners[4] = {0, 0, 0, 0};
    bool on_master = true;
    for (int j = 0; j < 4 && j + 2 <= si; ++j) {
      const int id = int_at(kCodeInitialContactLegacy, si, r, j + 2);
      corners[j] = id != 0 ? node_u2i(id, 0) : 0;
      // Three corners are required and the fourth may be absent for a triangle. The test uses the
      // master flags that build_side has just left in the work data.
      if (j < 3 || corners[j] != 0)
        on_master = on_master && corners[j] >= 1 && corners[j] <= nn && master.node_flags[corners[j] - 1] == 1;
    }
    if (!on_master) continue;
    const std::int32_t* lo = std::lower_bound(snode + first, snode + end, slave);
    // A doubled slave node has two neighbouring entries, and the same record fills both.
    for (const std::int32_t* at = lo; at < snode + end && *at == slave; ++at) {
      const std::int64_t k = at - snode;
      if (done[static_cast<std::size_t>(k - first)] != 0) continue;
      // The entry is marked before the face is looked up, so a record whose corners are all master
      // nodes uses it up even when they form no master face.
      done[static_cast<std::size_t>(k - first)] = 1;
      const int face = find_face_by_nodes(corners);
      pool_i[ip_cont_idface + k] = face >= 1 ? face_map[static_cast<std::size_t>(face - 1)] : 0;
      // Each entry has four values in ip_cont_parloc and the last one is the gap: entry k = 2 uses
      // elements 8 to 11 and its gap is element 11.
      pool_r[ip_cont_parloc + 4 * k + 3] = real_at(kCodeInitialContactLegacy, sr, r, 1);
      for (int d = 0; d < 3; ++d)
        pool_r[ip_cont_fdisp + 3 * k + d] = d + 2 <= sr ? real_at(kCodeInitialContactLegacy, sr, r, d + 2) : 0.0;
    }
  }
}

}  // namespace

// The integer records must exist before this call; setup_legacy_contact_family extends only the
// real ones. A definition without an ID gets 0 here, which pass 1 later replaces by its number.
void copy_legacy_contact_ids() {
  const int n = setup_records::count(kCommand);
  for (int c = 1; c <= n; ++c) legacy_int(c, 1) = given_id(read_command(c));
}

void setup_legacy_contact(int pass, LegacyListCounts& counts) {
  const int n = model_counts.legacy_contact_count;
  const int nn = model_counts.node_count;
  counts = LegacyListCounts{};
  // contact.out of a model with "*CONTACT" definitions too carries their
  // title table instead (that family opens the file after this one).
  const bool titles = echo_enabled != 0 && model_counts.contact_count == 0;
  if (pass == 1 && titles) open_contact_out_titles();
  // Every pointer array starts at 1, and entry c receives the running total plus 1. Definitions
  // with 5 and 3 slave nodes give 1, 6, 9, so the second one owns entries 6 to 8.
  for (const std::int64_t p : {ip_cont_ptr_sn, ip_cont_ptr_mn, ip_cont_ptr_sf, ip_cont_ptr_mf, ip_cont_ptr_se,
                               ip_cont_ptr_me})
    pool_i[p] = 1;
  if (pass == 2) {
    echo_heading("[ CONTACT DEFINITIONS ]");
    echo_blank_line();
  }
  SideWork w;
  w.node_flags.assign(static_cast<std::size_t>(std::max(nn, 1)), 0);
  w.geometry_flags.assign(w.node_flags.size(), 0);
  std::vector<std::int32_t> face_map;
  // IDs must be given for all definitions or for none. Either flag, once set, makes a later
  // definition of the other kind an error.
  bool ids_used = false, ids_missing = false;
  for (int c = 1; c <= n; ++c) {
    const Command d = read_command(c);
    int id = given_id(d);
    if (id != 0) {
      if (ids_missing) error(c, d, 1, 1, kMessageIdsForAllOrNone);
      ids_used = true;
    } else {
      if (ids_used) error(c, d, 1, 1, kMessageIdsForAllOrNone);
      ids_missing = true;
      raise_warning_flag(kAttentionContactIds);
      id = c;
    }
    // Friction: a number, or a function given in its place.
    const int friction_function = std::isfinite(d.friction_function) && std::fabs(d.friction_function) < 2e9
                                      ? nint(d.friction_function)
                                      : 0;
    double friction = d.reals[1];
    if (friction_function != 0) {
      // The sign tells the two uses of real 2 apart: function 12 is stored as -12.0, a coefficient
      // as it is. This is why a negative coefficient is refused below.
      friction = -static_cast<double>(friction_function);
    } else if (friction < 0.0) {
      error(c, d, 1, 5, kMessageNegativeFriction);
    }
    // The sign selects the law in legacy_pair_stiffness. 0 or 0.1 gives the default, kept positive
    // as 0.1; another value is a user penalty, stored negative whatever its sign, so 5e8 and -5e8
    // both become -5e8.
    const double penalty = (d.reals[2] == 0.0 || d.reals[2] == 0.1) ? 0.1 : -std::fabs(d.reals[2]);
    const double death = d.reals[4] == 0.0 ? 1e10 : d.reals[4];
    const double damping = d.reals[5] == 0.0 ? 0.05 : d.reals[5];
    if (damping < 0.0) error(c, d, 2, 2, kMessageInvalidValue);
    // The death time is compared after its default is applied, so a blank one counts as 1e10 and
    // not as 0.
    if (pass == 1 && death < d.reals[3]) raise_warning_flag(kAttentionContactWindow);
    // Option 2 means eroding contact with doubled slave nodes: it gives eroding 1 and doubled 1,
    // while 0 and 1 pass through with doubled 0.
    const int eroding = d.ints[6] == 2 ? 1 : d.ints[6];
    const int doubled = d.ints[6] == 2 ? 1 : 0;
    // Returns the internal curve index, with 0 for no curve. An unknown ID is reported and also
    // yields 0.
    const auto curve = [&](int curve_id, int line, int field) {
      if (curve_id == 0) return 0;
      const int index = curve_u2i(curve_id, 0);
      if (index == 0) error(c, d, line, field, kMessageInvalidCurveId);
      return index;
    };
    const int wear1 = curve(d.ints[10], 3, 2), wear2 = curve(d.ints[11], 3, 3);
    const int heat = curve(d.ints[12], 4, 1);
    if (pass == 1) {
      legacy_int(c, 1) = id;
      // The input switch is stored inverted: a blank or 0 field gives 1, and 1 gives 0.
      legacy_int(c, 11) = 1 - d.ints[9];
      legacy_int(c, 12) = wear1;
      legacy_int(c, 13) = wear2;
      legacy_int(c, 14) = doubled;
      legacy_int(c, 15) = heat;
      legacy_real(c, 1) = penalty;
      legacy_real(c, 2) = friction;
      legacy_real(c, 3) = d.reals[3];
      legacy_real(c, 4) = death;
      legacy_real(c, 5) = damping;
      legacy_real(c, 6) = d.reals[6];
      legacy_real(c, 7) = 1e20;
      // From here the word and field numbers differ, since word 7 holds a value set above and not
      // an input: field 7 goes to word 8. Field 8, the edge sharpness, is not stored but passed
      // straight to build_side.
      legacy_real(c, 8) = d.reals[7];
    }
    // Used as the table title when none was given, for example "Slave PS4 - Master ALL (2)".
    const std::string generated = side_title("Slave", d.ints[2], d.ints[3]) +
                                  side_title(" - Master", d.ints[4], d.ints[5]) + " (" + std::to_string(id) + ")";

    // Slave side.
    side_parts(c, d, d.ints[2], d.ints[3], 3, w.parts);
    geometry_flags(d.ints[7], w);
    const SideCounts s = build_side(pass, true, eroding, doubled, d.reals[8], w, counts.slave_nodes,
                                    counts.slave_faces, counts.slave_edges, nullptr);
    if (s.nodes == 0) error(c, d, 1, 2, kMessageNoSlaveNodes);
    // Master side.
    side_parts(c, d, d.ints[4], d.ints[5], 1, w.parts);
    geometry_flags(d.ints[8], w);
    // Cleared for each definition, otherwise a master face of an earlier definition would be
    // accepted for this one.
    if (pass == 2) face_map.assign(static_cast<std::size_t>(std::max(model_counts.face_count, 1)), 0);
    const SideCounts m = build_side(pass, false, eroding, 0, d.reals[8], w, counts.master_nodes,
                                    counts.master_faces, counts.master_edges, pass == 2 ? face_map.data() : nullptr);
    // Must run after the master side is built, while the work data still holds its flags, and
    // before the totals below advance, because counts.slave_nodes is still the 0-based start of
    // this definition's slave entries.
    if (pass == 2) apply_initial_contacts(counts.slave_nodes, counts.slave_nodes + s.nodes, w, face_map);
    if (m.nodes == 0) error(c, d, 2, 1, kMessageNoMasterFaces);
    // The totals advance only after both sides are done. They are the start positions for the next
    // definition and, at the end of pass 1, the sizes of the lists.
    counts.slave_nodes += s.nodes;
    counts.slave_faces += s.faces;
    counts.slave_edges += s.edges;
    counts.master_nodes += m.nodes;
    counts.master_faces += m.faces;
    counts.master_edges += m.edges;
    const auto set_ptr = [&](std::int64_t p, std::int64_t total) {
      pool_i[p + c] = static_cast<std::int32_t>(total + 1);
    };
    set_ptr(ip_cont_ptr_sn, counts.slave_nodes);
    set_ptr(ip_cont_ptr_mn, counts.master_nodes);
    set_ptr(ip_cont_ptr_sf, counts.slave_faces);
    set_ptr(ip_cont_ptr_mf, counts.master_faces);
    set_ptr(ip_cont_ptr_se, counts.slave_edges);
    set_ptr(ip_cont_ptr_me, counts.master_edges);

    // Pass 1 ends here for the definition; the title table and the report are written once, in
    // pass 2.
    if (pass != 2) continue;
    if (titles) write_contact_out_row(c, d.has_title ? d.title : std::string_view(generated), id, n);
    const auto text = [](std::string_view label, std::string_view value) {
      echo_text(report_label(label), value, kLabel);
    };
    const auto integer = [](std::string_view label, std::int64_t value) {
      echo_int(report_label(label), static_cast<std::int32_t>(value), kLabel, 1);
    };
    const auto real = [](std::string_view label, double value) { echo_real(report_label(label), value, kLabel); };
    integer("CONTACT ID", id);
    text("TITLE", d.has_title ? d.title : std::string_view());
    real("Penalty coefficient", penalty);
    if (friction_function != 0)
      integer("Friction function ID", friction_function);
    else
      real("Friction", friction);
    real("Damping", damping);
    text("Eroding contact", eroding != 0 ? "yes" : "no");
    real("Initial penetration offset", d.reals[6]);
    real("Max initial penetration", d.reals[7]);
    real("Birth time", d.reals[3]);
    real("Death time", death);
    integer("Number of slave nodes", s.nodes);
    integer("Number of slave faces", s.faces);
    integer("Number of slave edges", s.edges);
    integer("Number of master nodes", m.nodes);
    integer("Number of master faces", m.faces);
    integer("Number of master edges", m.edges);
    echo_blank_line();
  }
}

// The order is fixed: pass 1 writes the real records and pointers, so these come first; the lists
// are sized from its counts; pass 2 fills them; the neighbour table is made last, from the
// finished master faces.
void setup_legacy_contact_family() {
  const std::int64_t n = model_counts.legacy_contact_count;
  if (n < 1) return;
  const std::int64_t nn = model_counts.node_count;
  const auto extend = [](const char* name, std::int64_t size, const char* letter) {
    db_extend_long(name, 0, std::max<std::int64_t>(size, 0), letter);
  };
  extend("ip_cont_rdata", 50 * n, "r");
  for (const char* name : {"ip_cont_ptr_sn", "ip_cont_ptr_mn", "ip_cont_ptr_sf", "ip_cont_ptr_mf", "ip_cont_ptr_se",
                           "ip_cont_ptr_me"})
    extend(name, n + 1, "i");
  reserve_node_cforce(3 * nn * n);
  extend("ip_node_cmass", nn * n, "r");
  // Sharp edges are listed from the angles between the faces at each edge.
  bool edges = false;
  for (int c = 1; c <= n; ++c) edges = edges || read_command(c).reals[8] > 0.0;
  // Needed before pass 1, because build_side already reads the edge angles when it counts.
  if (edges) update_edge_sharpness();
  LegacyListCounts t;
  setup_legacy_contact(1, t);
  extend("ip_cont_snode", t.slave_nodes, "i");
  extend("ip_cont_mnode", t.master_nodes, "i");
  extend("ip_cont_sface", t.slave_faces, "i");
  extend("ip_cont_mface", t.master_faces, "i");
  extend("ip_cont_sedge", t.slave_edges, "i");
  extend("ip_cont_medge", t.master_edges, "i");
  extend("ip_cont_edge_idat", 10 * t.slave_edges, "i");
  extend("ip_cont_edge_rdat", 10 * t.slave_edges, "r");
  extend("ip_cont_edge_box", 6 * t.master_edges, "r");
  // The n extra entries leave room for one more pointer per definition than it has master edges;
  // ip_cont_ptr_buk is sized the same way for the master faces.
  extend("ip_cont_edge_ptr", t.master_edges + n, "i");
  extend("ip_cont_edge_buk", 10 * t.master_edges, "i");
  extend("ip_cont_idface", t.slave_nodes, "i");
  extend("ip_cont_ptr_buk", t.master_faces + n, "i");
  extend("ip_cont_buk", 40 * t.master_faces, "i");
  extend("ip_cont_mfbuk", 6 * t.master_faces, "i");
  extend("ip_cont_parloc", 4 * t.slave_nodes, "r");
  extend("ip_cont_xfn", 3 * t.slave_nodes, "r");
  extend("ip_cont_tsearch", t.slave_nodes, "r");
  extend("ip_cont_neigh", 4 * t.master_faces, "i");
  extend("ip_cont_fdisp", 3 * t.slave_nodes, "r");
  extend("ip_cont_vmax", 2 * t.master_faces, "r");
  extend("ip_cont_pfac_sf", t.slave_nodes, "r");
  extend("ip_cont_inipflg", t.slave_nodes, "i");
  extend("ip_cont_inipmag", 3 * t.slave_nodes, "r");
  bool wear = false;
  // Words 12 and 13 hold the wear curve indexes that pass 1 stored, so this test cannot be moved
  // ahead of it.
  for (int c = 1; c <= n; ++c) wear = wear || legacy_int(c, 12) != 0 || legacy_int(c, 13) != 0;
  if (wear) reserve_wear_arrays(n * nn, nn);
  setup_legacy_contact(2, t);
  check_contact_face_orientation();
}

void contact_region_box() {
  // Nothing is allocated or set unless there is exactly one command.
  if (setup_records::count(kCodeContactParticle) != 1) return;
  using namespace setup_records;
  const std::int64_t nn = model_counts.node_count;
  db_extend_long("ip_cont_rfree", 0, 100, "r");
  db_extend_long("ip_cont_ifree", 0, 100, "i");
  db_extend_long("ip_cont_idisp", 0, 15 * nn, "i");
  db_extend_long("ip_cont_ndisp", 0, 15 * nn, "s");
  db_extend_long("ip_cont_tdisp", 0, 45 * nn, "s");
  const std::int64_t si = int_stride(kCodeContactParticle, 1), sr = real_stride(kCodeContactParticle, 6);
  const int geometry = int_at(kCodeContactParticle, si, 1, 1);
  // A field beyond the stored stride reads as 0, so a short record takes the same defaults as
  // blank fields.
  const auto R = [&](int j) { return j <= sr ? real_at(kCodeContactParticle, sr, 1, j) : 0.0; };
  double* r = pool_r + ip_cont_rfree;
  r[0] = R(3);
  // Elements 0 and 1 are the time window; an end of 0 means no end and is stored as 1e20.
  r[1] = R(4) == 0.0 ? 1e20 : R(4);
  r[8] = R(1);
  r[9] = R(2);
  for (int j = 0; j < 3; ++j) {
    // Without a geometry the box is practically unbounded. Elements 2 to 4 are its lower corner
    // and 5 to 7 its upper corner, and the six geometry values below replace them in that order.
    r[2 + j] = -1e20;
    r[5 + j] = 1e20;
  }
  if (geometry != 0) {
    GeometryParams params{};
    // Any result other than 1 is reported as a wrong geometry type, and the box keeps its
    // unbounded limits.
    if (get_geometry(geometry, kCodeContactParticle, params) != 1) {
      input_error(kCodeContactParticle, 1, 1, 1, kMessageInvalidGeometryType, 1);
      return;
    }
    for (int j = 0; j < 6; ++j) r[2 + j] = params.value[j];
  }
}
