/*
 * Turns the merge commands, and the refined mesh region when there is one, into numbered
 * definitions with lists of slave nodes, master nodes, slave faces and master faces.
 * count_merge_definitions comes first, since it fills the merge_setup counts that the other steps
 * read. setup_merge then runs twice: pass 1 checks input, stores titles and counts list entries,
 * and pass 2 walks the same selection again to store them. The two passes must select the same
 * entries, because the lists are sized by the first. echo_merge_definitions prints the definitions
 * with their counts of merged nodes.
 */
#include "core/connectors/merge_definitions.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/connectors/merge_common.h"
#include "core/connectors/merge_search.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/input/attention.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/reader.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/faces.h"
#include "core/mesh/geometry.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_files.h"
#include "core/records/entity_selection.h"
#include "core/records/geometry_selection.h"
#include "core/records/part_data.h"
#include "core/mesh_tools/refine_mesh.h"
#include "core/records/sets.h"
#include "core/records/setup_records.h"

// Shared by all steps here; count_merge_definitions resets it, so counts read before that call do
// not belong to the current model.
MergeSetupState merge_setup;

namespace {

constexpr int kLabel = 30;
constexpr int kRigidMaterial = 4;


constexpr int kWarnRigidSlave = 10;

std::int64_t merge_int_stride() { return setup_records::int_stride(kCodeMerge, 8); }
std::int64_t merge_real_stride() { return setup_records::real_stride(kCodeMerge, 2); }

// The generated part of a title: the ID of an 8-column integer field,
// left-adjusted and without its trailing blanks (one blank for 0).
std::string compact_id(int id) {
  if (id == 0) return " ";
  std::string text;
  put_i(text, id, 8);
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? text : text.substr(first);
}

std::string_view slave_prefix(int type) {
  switch (type) {
    case ENTITY_PART: return "Slave P";
    case ENTITY_PART_SET: return "Slave PS";
    case ENTITY_GEOMETRY: return "Slave G";
    case ENTITY_ALL: return "Slave ALL";
    default: return "";
  }
}

std::string_view master_suffix(int type) {
  switch (type) {
    case ENTITY_PART: return " - Master P";
    case ENTITY_PART_SET: return " - Master PS";
    case ENTITY_GEOMETRY: return " - Master G";
    case ENTITY_ALL: return " - Master ALL";
    default: return "";
  }
}

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Slave-node level of further node i (from 1) of a face of the given type.
int further_node_level(int face_type, int i) {
  // Level 2 goes to the first group of further nodes and level 3 to the ones after it. For face
  // type 4 with four corners, nodes[8] gives i = 8 - 4 + 1 = 5 and so level 3, while nodes[4] to
  // nodes[7] give level 2.
  switch (face_type) {
    case 3: return i <= 3 ? 2 : 0;
    case 4: return i <= 4 ? 2 : (i == 5 ? 3 : 0);
    case 5: return i <= 6 ? 2 : (i == 7 ? 3 : 0);
    case 6: return i <= 8 ? 2 : (i <= 12 ? 3 : 0);
    default: return 0;
  }
}

// A node flag is carried over to every split copy of a flagged node.
void spread_to_split_copies(std::int32_t* flags) {
  if (model_counts.split_group_count <= 0) return;
  for (int n = 1; n <= model_counts.node_count; ++n) {
    // Flags travel from the master node of a split group to its copies, not back; a flag set only
    // on a copy stays there.
    const int m = split_master_node(n);
    if (m > 0 && m != n && flags[m - 1] != 0) flags[n - 1] = flags[m - 1];
  }
}

// Appends one value to a list counted in pass 1: pass 2 stores it while
// the list has room (the lists are sized by pass 1), both passes count it.
struct ListWriter {
  int pass;
  std::int64_t offset;    // ip_merge_* offset (pass 2)
  std::int64_t capacity;  // length sized after pass 1
  // Refers to an entry of the caller's sizes, so the total of pass 1 reaches the caller and the
  // range pointers can read the running value.
  std::int64_t& count;
  void add(std::int32_t value) {
    if (pass == 2 && count < capacity) pool_i[offset + count] = value;
    ++count;
  }
};

// The length is the distance to the start of the next slot, which relies on the slots lying one
// after another in the integer pool.
std::int64_t array_length(int slot) { return pool_slots[POOL_I][slot + 1].first - pool_slots[POOL_I][slot].first; }

void error(int d, const MergeCommand& c, int field, int message) {
  input_error(kCodeMerge, d, c.title_flag + 1, field, message, 1);
}

// Parts of one side: flags over part indices; returns false for an unknown
// entity (reported).
bool side_parts(int d, const MergeCommand& c, int type, int id, int field, std::vector<std::int32_t>& part_ids) {
  part_ids.clear();
  if (type == ENTITY_PART_SET) {
    // The lookup takes the set ID by reference and sets it to -1 for an unknown set, hence the
    // local copy.
    int set = id, count = 0;
    const int capacity = std::max(model_counts.part_count, 1);
    part_ids.assign(static_cast<std::size_t>(capacity), 0);
    part_set_members(part_ids.data(), count, set, 0, capacity);
    if (set == -1) {
      error(d, c, field, kMessageInvalidPartSetId);
      part_ids.clear();
      return false;
    }
    part_ids.resize(static_cast<std::size_t>(std::max(count, 0)));
    return true;
  }
  if (part_u2i(id, 0) == 0) {
    input_error_value(kCodeMerge, d, c.title_flag + 1, field, kMessageInvalidPartId, 1, id);
    return false;
  }
  part_ids.push_back(id);
  return true;
}

std::vector<std::int32_t> part_flags(const std::vector<std::int32_t>& part_ids) {
  // Indexed directly by the part index, which counts from 1; slot 0 stays unused. IDs that resolve
  // to no part are passed over.
  std::vector<std::int32_t> flags(static_cast<std::size_t>(model_counts.part_count) + 1, 0);
  for (const int id : part_ids) {
    const int p = part_u2i(id, 0);
    if (p > 0 && p <= model_counts.part_count) flags[static_cast<std::size_t>(p)] = 1;
  }
  return flags;
}

// Whether the external face belongs to a flagged part.
bool face_in_parts(int f, const std::vector<std::int32_t>& flags) {
  // An external face has exactly one element, so the first element found below is also the one
  // that decides the part.
  if (!merge_face_is_external(f)) return false;
  int e = 0, type = 0;
  merge_face_element(f, e, type);
  const int p = e > 0 ? element_part(e, type) : 0;
  return p > 0 && p < static_cast<int>(flags.size()) && flags[static_cast<std::size_t>(p)] != 0;
}

bool corners_flagged(int f, const std::int32_t* flags) {
  int c[4];
  // A triangle comes back with its third corner repeated, so testing four entries works for both
  // shapes; a corner without a node rejects the face.
  merge_face_corners(f, c);
  for (const int n : c)
    if (n <= 0 || flags[n - 1] == 0) return false;
  return true;
}

// The slave-face filter of a geometry: a candidate face is kept when every
// corner lies inside (a face that only touches the region is not part of it).
bool face_inside_geometry(int f, const GeometryParams& params, int type) {
  int c[4];
  merge_face_corners(f, c);
  for (const int n : c)
    if (n <= 0 || !point_in_geometry(pool_r + ip_node_coord + 3 * std::int64_t{n - 1}, params, type, 0.0)) return false;
  return true;
}

// One side of a command: node-set flags or the part list; an unknown
// entity or type is reported at the ID field (type_field + 1) or the type
// field.
void resolve_side(int d, const MergeCommand& c, int type, int id, int type_field, std::vector<std::int32_t>& flags,
                  std::vector<std::int32_t>& parts) {
  // The flags are cleared for each command, but the part list is replaced only for parts and part
  // sets. For other types it may still hold the list of an earlier command, so callers must check
  // the entity type before they use it.
  std::fill(flags.begin(), flags.end(), 0);
  switch (type) {
    case ENTITY_NODE_SET: {
      int set = id;
      mark_set_nodes(set, kCodeSetNode, flags.data());
      if (set == -1) error(d, c, type_field + 1, kMessageInvalidNodeSetId);
      // The set names nodes as the user sees them; without this step the split copies of a listed
      // node would not take part in the merge.
      spread_to_split_copies(flags.data());
      break;
    }
    case ENTITY_PART_SET:
    case ENTITY_PART: side_parts(d, c, type, id, type_field + 1, parts); break;
    case ENTITY_GEOMETRY: break;
    default: error(d, c, type_field, kMessageInvalidEntityType);
  }
}

void write_title_table_line(const std::string& title_field, int id) {
  std::string line = "#%" + padded(title_field, kMergeTitleLength);
  put_i(line, id, 10);
  write_line(kMergeOutUnit, line);
}

}  // namespace

MergeCommand merge_command(int d) {
  using namespace setup_records;
  const std::int64_t si = merge_int_stride(), sr = merge_real_stride();
  // Fields beyond the stored record length read as 0, so a command with shorter records gets zeros
  // instead of values of the next record.
  const auto I = [&](int j) { return j <= si ? int_at(kCodeMerge, si, d, j) : 0; };
  const auto R = [&](int j) { return j <= sr ? real_at(kCodeMerge, sr, d, j) : 0.0; };
  MergeCommand c{};
  c.slave_type = I(1);
  c.slave_id = I(2);
  c.master_type = I(3);
  c.master_id = I(4);
  c.failure_id = I(5);
  c.geometry_id = I(6);
  c.penalty = I(7);
  c.transform = I(8);
  c.tolerance = R(1);
  c.angle = R(2);
  const std::int64_t width = keyword_record_chars[kCodeMerge] > 0 ? keyword_record_chars[kCodeMerge] : 160;
  c.title = text_at(kCodeMerge, width, d).substr(0, kMergeTitleLength);
  // The flag is 1 when the title has a non-blank character. It is added to 1 in the message calls,
  // which therefore pass 2 for a titled command and 1 for an untitled one.
  c.title_flag = c.title.find_first_not_of(' ') == std::string_view::npos ? 0 : 1;
  if (c.transform != 0) {
    std::int32_t node_offset = 0, element_offset = 0, part_offset = 0;
    transform_id_offsets(node_offset, element_offset, part_offset, c.transform);
    // Only single part IDs are shifted here; set and geometry IDs stay as given. With a part
    // offset of 1000, slave part 5 becomes 1005.
    if (c.slave_type == ENTITY_PART) c.slave_id += part_offset;
    if (c.master_type == ENTITY_PART) c.master_id += part_offset;
  }
  return c;
}

void set_merge_penalty_flag(int d, int value) {
  // Field 7 is the one merge_command reads as the penalty flag, so a change made in pass 1 is seen
  // by every later read of the command, pass 2 included.
  setup_records::int_at(kCodeMerge, merge_int_stride(), d, 7) = value;
}

int merge_failure_record(int failure_id) {
  // Returns the record number from 1, not the ID. Both a command without a failure ID and an
  // unknown ID give 0, so a caller that must tell them apart tests the ID first. With duplicate
  // IDs the first record wins.
  if (failure_id == 0) return 0;
  const int n = setup_records::count(kCodeMergeFailure);
  const std::int64_t si = setup_records::int_stride(kCodeMergeFailure, 2);
  for (int k = 1; k <= n; ++k)
    if (setup_records::int_at(kCodeMergeFailure, si, k, 1) == failure_id) return k;
  return 0;
}

int merge_failure_type(int record) {
  const std::int64_t si = setup_records::int_stride(kCodeMergeFailure, 2);
  return si >= 2 ? setup_records::int_at(kCodeMergeFailure, si, record, 2) : 0;
}

double merge_failure_real(int record, int j) {
  const std::int64_t sr = setup_records::real_stride(kCodeMergeFailure, 6);
  return j <= sr ? setup_records::real_at(kCodeMergeFailure, sr, record, j) : 0.0;
}

namespace {

// Every "*MERGE_NODE_TO_FACE" line names a node and a face of the mesh: a
// line that cannot tie would otherwise drop out of the model unseen.
void check_node_to_face_lines() {
  using namespace setup_records;
  const int lines = merge_setup.node_to_face_count;
  if (lines <= 0) return;
  const std::int64_t si = int_stride(kCodeMergeNodeToFace, 5);
  for (int k = 1; k <= lines; ++k) {
    for (int field = 1; field <= 5 && field <= si; ++field) {
      const int id = int_at(kCodeMergeNodeToFace, si, k, field);
      // The fourth corner of a triangle is 0; every other field is a node.
      if (field == 5 && id == 0) continue;
      if (id <= 0 || node_u2i(id, 0) <= 0) input_error(kCodeMergeNodeToFace, k, 1, field, kMessageInvalidNodeId, 1);
    }
    // Valid node IDs are not enough: the corners must also form a face that the mesh has, which
    // this second lookup tests.
    int node = 0, face = 0;
    merge_node_to_face_line(k, node, face);
    if (face <= 0) record_error(kCodeMergeNodeToFace, k, "*MERGE_NODE_TO_FACE corner nodes are no face of an element");
  }
}

}  // namespace

bool count_merge_definitions() {
  merge_setup = MergeSetupState{};
  merge_setup.command_count = setup_records::count(kCodeMerge);
  merge_setup.node_to_face_count = setup_records::count(kCodeMergeNodeToFace);
  // The refined region counts as one more definition, and it takes the last number. Three commands
  // and a non-empty refine list give definition_count 4, with the region as definition 4. The
  // refine lists must therefore be filled before this call.
  merge_setup.refined_definition = refine_work_lists.first.empty() ? 0 : 1;
  merge_setup.definition_count = merge_setup.command_count + merge_setup.refined_definition;
  // Node-to-face lines alone are enough for a true result, although they add nothing to
  // definition_count.
  return merge_setup.definition_count + merge_setup.node_to_face_count > 0;
}

void setup_merge(int pass, PassCounts<4>& sizes) {
  const int n = model_counts.node_count;
  const int faces = model_counts.face_count;
  const int defs = merge_setup.definition_count;
  // Both passes count from zero, so in pass 2 the counters serve as write positions in the lists.
  // The range pointers are written in both passes and the titles in pass 1, so those arrays must
  // exist before the first call, while the level array is needed only in pass 2.
  sizes = {};
  if (pass == 1) check_node_to_face_lines();

  // Preparation: the refined-region flags A and B, the node-set flags C and D.
  std::vector<std::int32_t> flag_a(static_cast<std::size_t>(n), 0), flag_b(flag_a), flag_c(flag_a), flag_d(flag_a);
  const auto mark_refined = [&](const std::vector<std::int32_t>& ids, std::vector<std::int32_t>& flags) {
    for (const int id : ids) {
      const int node = id > 0 ? node_u2i(id, 0) : 0;
      if (node <= 0) continue;
      flags[static_cast<std::size_t>(node - 1)] = 1;
      // All nodes of a split group lie at the same place in the refined region, so one listed node
      // flags its whole group.
      if (model_counts.split_group_count > 0) {
        int group[64];
        const int k = split_group_nodes(node, group, 64);
        for (int j = 0; j < k; ++j) flags[static_cast<std::size_t>(group[j] - 1)] = 1;
      }
    }
  };
  mark_refined(refine_work_lists.first, flag_a);
  mark_refined(refine_work_lists.second, flag_b);
  for (int f = 1; f <= faces && merge_setup.refined_definition != 0; ++f) {
    int c[4];
    merge_face_corners(f, c);
    int k = 0, l = 0, j = 0;
    for (const int node : c) {
      if (node <= 0) continue;
      ++j;
      k += flag_a[static_cast<std::size_t>(node - 1)];
      l += flag_b[static_cast<std::size_t>(node - 1)];
    }
    // Adds the further nodes of faces that touch list A but do not lie wholly in list B. A
    // quadrilateral with two corners in A and one in B has k = 2, l = 1 and j = 4, so its further
    // nodes join A; with all corners in B, l equals j and the face is skipped.
    if (k > 1 && l != j) {
      int nodes[kMaxFaceNodes];
      face_nodes(f, nodes);
      const int corners = merge_face_corner_count(face_type(f));
      for (int i = corners; i < face_type_node_count(face_type(f)); ++i)
        if (nodes[i] > 0) flag_a[static_cast<std::size_t>(nodes[i] - 1)] = 1;
    }
  }

  std::int64_t& slave_nodes = sizes[0];
  std::int64_t& master_nodes = sizes[1];
  std::int64_t& slave_faces = sizes[2];
  std::int64_t& master_faces = sizes[3];
  // The capacity is read only in pass 2; in pass 1 the writer just counts.
  ListWriter snode{pass, ip_merge_snode, pass == 2 ? array_length(named_slot::ip_merge_snode) : 0, slave_nodes};
  ListWriter mnode{pass, ip_merge_mnode, pass == 2 ? array_length(named_slot::ip_merge_mnode) : 0, master_nodes};
  ListWriter sface{pass, ip_merge_sface, pass == 2 ? array_length(named_slot::ip_merge_sface) : 0, slave_faces};
  ListWriter mface{pass, ip_merge_mface, pass == 2 ? array_length(named_slot::ip_merge_mface) : 0, master_faces};
  std::int32_t* level = pass == 2 ? pool_i + ip_merge_level : nullptr;
  const auto pointers = [&](int d) {
    // Stores where the next definition starts, counted from 1. If definition 1 has five slave
    // nodes, entry 0 is 1 and entry 1 is 6, so its range is 1 to 5. An empty list gives two equal
    // entries. Each definition must call this once, after its last add.
    pool_i[ip_merge_ptr_sn + d] = static_cast<std::int32_t>(slave_nodes + 1);
    pool_i[ip_merge_ptr_mn + d] = static_cast<std::int32_t>(master_nodes + 1);
    pool_i[ip_merge_ptr_sf + d] = static_cast<std::int32_t>(slave_faces + 1);
    pool_i[ip_merge_ptr_mf + d] = static_cast<std::int32_t>(master_faces + 1);
  };
  if (defs > 0) {
    pool_i[ip_merge_ptr_sn] = pool_i[ip_merge_ptr_mn] = pool_i[ip_merge_ptr_sf] = pool_i[ip_merge_ptr_mf] = 1;
  }

  std::vector<std::int32_t> node_flags(static_cast<std::size_t>(n), 0);  // N
  std::vector<std::int32_t> slave_parts, master_parts;
  bool write_table = pass == 1 && echo_enabled != 0 && defs > 0;

  for (int d = 1; d <= defs; ++d) {
    // The refined region has no command record behind it, so an empty command stands in and
    // merge_command must not be called for its number.
    const bool refined = merge_setup.refined_definition != 0 && d == defs;
    MergeCommand c = refined ? MergeCommand{} : merge_command(d);
    set_message_context(kCodeMerge, d, c.title_flag + 1, 0);

    if (pass == 1) {
      std::string title;
      if (refined) {
        title = "refined region merged to base mesh";
      } else {
        int flag = 0;
        copy_title(c.title, title, flag);
        // A blank title is replaced by one made from the two sides: slave part 5 and master part 7
        // give "Slave P5 - Master P7". This runs before the "all" type is rewritten as a part set
        // further down, otherwise the title would name a set.
        if (flag == 0) {
          title = std::string(slave_prefix(c.slave_type)) + compact_id(c.slave_id) +
                  std::string(master_suffix(c.master_type)) + compact_id(c.master_id);
        }
      }
      title = padded(title, kMergeTitleLength);
      // Titles are stored at fixed width without a terminator, so the padding above is needed to
      // overwrite the whole field.
      std::copy(title.begin(), title.end(), pool_c + ip_merge_title + std::int64_t{d - 1} * kMergeTitleLength);
      if (write_table) {
        if (d == 1) {
          UnitOptions o;
          o.action = UnitAction::write;
          open_unit(kMergeOutUnit, output_path("merge.out"), o);
          static constexpr std::string_view kRule =
              "#----------------------------------------------------------------------------------|--------|";
          write_line(kMergeOutUnit, kRule);
          write_line(kMergeOutUnit,
                     "#                                      title                                       |   id   |");
          write_line(kMergeOutUnit, kRule);
        }
        write_title_table_line(title_with_id(title, d), d);
        if (d == defs) {
          // The total row, written with ID 0, appears only when there are at least two definitions
          // to add up.
          if (defs >= 2) write_title_table_line("TOTAL", 0);
          write_line(kMergeOutUnit, "#");
        }
      }
    }

    if (refined) {
      // The refined region: list A as slave nodes, list B and the further
      // nodes of the faces spanned by B as master nodes.
      for (int node = 1; node <= n; ++node)
        if (flag_a[static_cast<std::size_t>(node - 1)] != 0) {
          snode.add(node);
          if (level != nullptr) level[node - 1] = 1;
        }
      // Works on a copy so that value 2 can mark the further nodes of accepted faces while flag_b
      // keeps the original list. The master list takes the nodes of B first and the marked ones
      // after them. No slave faces are added for this definition, so its slave face range stays
      // empty.
      std::vector<std::int32_t> master(flag_b);
      for (int f = 1; f <= faces; ++f) {
        int c4[4];
        merge_face_corners(f, c4);
        bool all = true;
        for (const int node : c4)
          if (node > 0 && master[static_cast<std::size_t>(node - 1)] == 0) all = false;
        if (!all) continue;
        mface.add(f);
        int nodes[kMaxFaceNodes];
        face_nodes(f, nodes);
        for (int i = merge_face_corner_count(face_type(f)); i < face_type_node_count(face_type(f)); ++i)
          if (nodes[i] > 0) master[static_cast<std::size_t>(nodes[i] - 1)] = 2;
      }
      for (int node = 1; node <= n; ++node)
        if (flag_b[static_cast<std::size_t>(node - 1)] != 0) mnode.add(node);
      for (int node = 1; node <= n; ++node)
        if (master[static_cast<std::size_t>(node - 1)] == 2) mnode.add(node);
      pointers(d);
      continue;
    }

    // From here on "all" is the part set of all parts, so the branches below need no case for it.
    // Only the local copy changes; the report reads the command again and shows the type as given.
    if (c.slave_type == ENTITY_ALL) {
      c.slave_type = ENTITY_PART_SET;
      c.slave_id = kAllParts;
    }
    if (c.master_type == ENTITY_ALL) {
      c.master_type = ENTITY_PART_SET;
      c.master_id = kAllParts;
    }
    // The finite test is needed beside the sign test because a comparison with NaN is false and
    // would let it pass.
    if (c.tolerance < 0.0 || !std::isfinite(c.tolerance)) error(d, c, 5, kMessageNegativeMergeTolerance);
    GeometryParams filter{};
    int filter_type = 0;
    if (c.geometry_id != 0) {
      // A type of 0 means the geometry was not found. The filter acts only on the faces of slave
      // parts; node sets, geometries and the master side ignore it.
      filter_type = get_geometry(c.geometry_id, 0, filter);
      if (filter_type == 0) error(d, c, 7, kMessageInvalidGeometryId);
    }
    if (pass == 1 && c.failure_id != 0 && merge_failure_record(c.failure_id) == 0)
      error(d, c, 6, kMessageInvalidFailureId);

    // Slave entity.
    resolve_side(d, c, c.slave_type, c.slave_id, 1, flag_c, slave_parts);

    // A rigid slave part switches the command to penalty springs.
    if (c.slave_type == ENTITY_PART || c.slave_type == ENTITY_PART_SET) {
      for (const int id : slave_parts) {
        const int p = part_u2i(id, kCodeMerge);
        // Setting the flag ends the search in effect: a command with several rigid slave parts
        // warns once, for the first one, and a command that already asks for penalty springs does
        // not warn. Pass 2 needs no repeat, since it reads the stored flag.
        if (pass != 1 || p <= 0 || c.penalty != 0 || part_mat_type(p) != kRigidMaterial) continue;
        c.penalty = 1;
        set_merge_penalty_flag(d, 1);
        raise_warning_flag(kWarnRigidSlave);
        const std::string title(pool_c + ip_merge_title + std::int64_t{d - 1} * kMergeTitleLength, kMergeTitleLength);
        att_int("Rigid slave part in *MERGE, shifting to penatly based method", 0, 60, 0);
        att_text("  merge command title: ", title, 23, kMergeTitleLength);
        att_int("  merge command id:    ", d, 23, 10);
        att_int("  part id:             ", id, 23, 10);
        att_blank_line();
      }
    }

    // Master entity.
    resolve_side(d, c, c.master_type, c.master_id, 3, flag_d, master_parts);
    if (c.master_type == ENTITY_PART || c.master_type == ENTITY_PART_SET)
      for (const int id : master_parts)
        if (part_u2i(id, kCodeMerge) <= 0) break;

    // Slave nodes and faces.
    std::fill(node_flags.begin(), node_flags.end(), 0);
    if (c.slave_type == ENTITY_NODE_SET) {
      // A node set yields slave nodes only; its slave face range stays empty. The flag values
      // become the node levels below.
      node_flags = flag_c;
    } else if (c.slave_type == ENTITY_GEOMETRY) {
      int id = c.slave_id;
      mark_nodes_in_geometry(id, node_flags.data(), 0);
      if (id == -1) error(d, c, 2, kMessageInvalidGeometryId);
      // Faces are taken when all corners lie in the geometry, whether external or not, unlike the
      // part branch, which accepts external faces only.
      for (int f = 1; f <= faces; ++f)
        if (corners_flagged(f, node_flags.data())) sface.add(f);
    } else if (c.slave_type == ENTITY_PART || c.slave_type == ENTITY_PART_SET) {
      const std::vector<std::int32_t> flags = part_flags(slave_parts);
      for (int f = 1; f <= faces; ++f) {
        if (!face_in_parts(f, flags)) continue;
        if (filter_type != 0 && !face_inside_geometry(f, filter, filter_type)) continue;
        sface.add(f);
        const int type = face_type(f);
        int nodes[kMaxFaceNodes];
        face_nodes(f, nodes);
        const int corners = merge_face_corner_count(type);
        // Corners get level 1 and further nodes the level of their place on the face, so the level
        // array tells them apart later.
        for (int i = 0; i < corners; ++i)
          if (nodes[i] > 0) node_flags[static_cast<std::size_t>(nodes[i] - 1)] = 1;
        for (int i = corners; i < face_type_node_count(type); ++i)
          if (nodes[i] > 0) node_flags[static_cast<std::size_t>(nodes[i] - 1)] = further_node_level(type, i - corners + 1);
      }
      // Runs after all faces are marked, so the copies take over the final level of their master
      // node.
      spread_to_split_copies(node_flags.data());
    }
    // Walking the nodes in order lists each one once, however many faces share it, and in
    // ascending index order in both passes. A node that is a slave in two definitions appears in
    // both lists, but its level is the one written by the later definition.
    for (int node = 1; node <= n; ++node) {
      const int value = node_flags[static_cast<std::size_t>(node - 1)];
      if (value == 0) continue;
      snode.add(node);
      if (level != nullptr) level[node - 1] = value;
    }

    // Master nodes and faces.
    std::fill(node_flags.begin(), node_flags.end(), 0);
    // Kept apart from node_flags: this marks every node in the geometry, while the master list
    // must hold only nodes of accepted faces. A node inside the region without such a face is no
    // master node.
    std::vector<std::int32_t> inside(static_cast<std::size_t>(n), 0);
    const std::vector<std::int32_t> mflags = part_flags(master_parts);
    if (c.master_type == ENTITY_GEOMETRY) {
      int id = c.master_id;
      mark_nodes_in_geometry(id, inside.data(), 0);
      if (id == -1) error(d, c, 4, kMessageInvalidGeometryId);
    }
    for (int f = 1; f <= faces; ++f) {
      bool master = false;
      // For geometries and node sets the corners decide and inner faces count too; for parts the
      // face must be external and its element must belong to a listed part.
      if (c.master_type == ENTITY_GEOMETRY) master = corners_flagged(f, inside.data());
      else if (c.master_type == ENTITY_NODE_SET) master = corners_flagged(f, flag_d.data());
      else if (c.master_type == ENTITY_PART || c.master_type == ENTITY_PART_SET) master = face_in_parts(f, mflags);
      if (!master) continue;
      mface.add(f);
      int nodes[kMaxFaceNodes];
      face_nodes(f, nodes);
      // Corners and further nodes are marked alike, since masters carry no level.
      for (int i = 0; i < face_type_node_count(face_type(f)); ++i)
        if (nodes[i] > 0) node_flags[static_cast<std::size_t>(nodes[i] - 1)] = 1;
    }
    for (int node = 1; node <= n; ++node)
      if (node_flags[static_cast<std::size_t>(node - 1)] != 0) mnode.add(node);
    pointers(d);
  }

  // The node-to-face lines: their nodes are level-1 slave nodes (the
  // "automatic merge" block of the report comes with the full table).
  if (merge_setup.node_to_face_count > 0 && level != nullptr) {
    for (int k = 1; k <= merge_setup.node_to_face_count; ++k) {
      int node = 0, face = 0;
      merge_node_to_face_line(k, node, face);
      if (node > 0 && face > 0) level[node - 1] = 1;
    }
  }
}

void echo_merge_definitions(const std::int32_t* merged_by, int first_spring, int last_spring) {
  const int defs = merge_setup.definition_count;
  const bool automatic_outside = merge_setup.node_to_face_count > 0;
  if (defs == 0 && !automatic_outside) return;
  echo_heading("[ MERGE DEFINITIONS ]");
  echo_blank_line();
  const auto label = [](std::string_view text) { return report_label(text); };
  for (int d = 1; d <= defs; ++d) {
    int merged = 0;
    // Without the array only the penalty springs are counted.
    if (merged_by != nullptr)
      for (int node = 0; node < model_counts.node_count; ++node)
        if (merged_by[node] == d) ++merged;
    // Each spring record has 20 reals and the sixth holds the definition number, stored as a real
    // and so rounded before the comparison. Nodes tied by springs thus add to those found in
    // merged_by. A last spring below the first leaves the loop empty.
    for (int k = first_spring; k <= last_spring; ++k)
      if (nint(pool_r[ip_spring_data + 20 * std::int64_t{k - 1} + 5]) == d) ++merged;
    if (d == defs && merge_setup.refined_definition != 0) {
      echo_int(label("COMMAND ID"), d, kLabel, 1);
      echo_text(label("TITLE"), "automatic merge", kLabel);
      echo_blank_line();
      continue;
    }
    const MergeCommand c = merge_command(d);
    // An unknown or absent failure ID gives record 0 and failure type 0, and then no failure lines
    // are printed.
    const int record = merge_failure_record(c.failure_id);
    const int failure = record > 0 ? merge_failure_type(record) : 0;
    std::string_view title(pool_c + ip_merge_title + std::int64_t{d - 1} * kMergeTitleLength, kMergeTitleLength);
    // The stored title is padded to full width; the blanks are cut for the report, and an
    // all-blank title becomes an empty view.
    const std::size_t last = title.find_last_not_of(' ');
    title = last == std::string_view::npos ? std::string_view{} : title.substr(0, last + 1);
    char name[21] = {};
    echo_int(label("COMMAND ID"), d, kLabel, 1);
    echo_text(label("TITLE"), title, kLabel);
    entity_type_name(c.slave_type, name);
    echo_text(label("Slave type"), std::string_view(name, 20), kLabel);
    echo_int(label("Slave ID"), c.slave_id, kLabel, 1);
    entity_type_name(c.master_type, name);
    echo_text(label("Master type"), std::string_view(name, 20), kLabel);
    echo_int(label("Master ID"), c.master_id, kLabel, 1);
    echo_real(label("Tolerance"), c.tolerance, kLabel);
    echo_int(label("Number of merged nodes"), merged, kLabel, 1);
    // The meaning of the reals depends on the type: type 1 uses the first five, type 2 only the
    // first two, as forces.
    if (failure == 1) {
      echo_int(label("Failure ID"), c.failure_id, kLabel, 1);
      echo_int(label("Failure type"), 1, kLabel, 1);
      static constexpr std::string_view kNames[5] = {"sig_fail", "tau_fail", "GI", "GII", "Reference length"};
      for (int j = 1; j <= 5; ++j) echo_real(label(kNames[j - 1]), merge_failure_real(record, j), kLabel);
    } else if (failure == 2) {
      echo_int(label("Failure ID"), c.failure_id, kLabel, 1);
      echo_int(label("Failure type"), 2, kLabel, 1);
      echo_real(label("Tensile failure force"), merge_failure_real(record, 1), kLabel);
      echo_real(label("Shear failure force"), merge_failure_real(record, 2), kLabel);
    }
    if (c.geometry_id != 0) echo_int(" " + padded("Geometry ID", kLabel - 1), c.geometry_id, kLabel, 1);
    echo_blank_line();
  }
  if (automatic_outside) {
    // The node-to-face lines share one entry numbered after the last definition: with four
    // definitions it is 5, and without commands or a refined region it is 1.
    echo_int(label("COMMAND ID"), defs + 1, kLabel, 1);
    echo_text(label("TITLE"), "automatic merge", kLabel);
    echo_blank_line();
  }
  // Slave nodes that found no master face to tie to.
  if (!merge_work.untied.empty()) {
    echo_int(label("Untied slave nodes"), static_cast<int>(merge_work.untied.size()), kLabel, 1);
    echo_id_list(merge_work.untied.data(), 1, static_cast<int>(merge_work.untied.size()), 1);
    echo_blank_line();
  }
}
