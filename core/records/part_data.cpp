/*
 * Turns the stored "*SET_PART" commands into the part set arrays and prints the part and part set
 * reports. Set-up runs build_part_sets twice over the same commands: pass 1 counts the members,
 * the list is allocated, and pass 2 writes it, so both passes must select the same parts. Each set
 * is resolved in an array with one flag per part index, filled by a geometry test or by the
 * data-line expressions. The reports read the finished arrays and the elements, and
 * report_part_data also adds to the stored part masses. Results live in the global pools,
 * addressed through the ip_ offsets.
 */
#include "core/input/message_codes.h"
#include "core/input/keyword_codes.h"
#include "core/records/part_data.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/inline_expressions.h"
#include "core/input/attention.h"
#include "core/input/input_line.h"
#include "core/input/keyword_store.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/geometry.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/element_records.h"
#include "core/records/entity_selection.h"
#include "core/records/part_table.h"
#include "core/records/sets.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kAttentionEmptyPartSet = 7;
constexpr int kShellInts = 6;
constexpr int kNodeLineReals = 5;
constexpr int kTextLineLength = 80;
constexpr double kDegreesPerRadian = 180.0 / 3.141592653589793;

// Real k of part p, both counted from 1, while the kPart... word positions in part_table.h count
// from 0: k = 10 is kPartMass = 9. For p = 2, k = 10 the offset is 100 + 9 = 109.
double& part_real(int p, int k) { return pool_r[ip_part_rdata + kPartRecordReals * std::int64_t{p - 1} + k - 1]; }

// Integer record of "*SET_PART" command s: set ID, geometry ID, block.
struct PartSetCommand {
  std::int32_t id;
  // Nonzero selects the geometry rule, and the data lines are then not evaluated; 0 selects the
  // expression rule.
  std::int32_t geometry;
  // Transform block whose part-ID offset is added to the IDs on the data lines.
  std::int32_t block;
  std::int64_t text;  // position of the title in the code's character slot
  int lines;          // data lines after the title
};

// Walks the integer records and the character slot in step, so the commands must be stored in the
// same order in both. In the characters a command is an 80-character title, its 80-character data
// lines and one separator.
std::vector<PartSetCommand> read_part_set_commands() {
  std::vector<PartSetCommand> commands;
  const SlotExtent chars = named_slot_extent("ip_ckey", "c", kKeywordSetPart);
  std::int64_t at = 0;
  for (int s = 1; s <= keyword_record_counts[kKeywordSetPart]; ++s) {
    std::int64_t last = 0;
    const std::int64_t first = set_record_range(kKeywordSetPart, s, last);
    PartSetCommand c{};
    c.id = set_int(kKeywordSetPart, first);
    // A record may end early; a geometry or block that it does not hold reads as 0.
    c.geometry = first + 1 <= last ? set_int(kKeywordSetPart, first + 1) : 0;
    c.block = first + 2 <= last ? set_int(kKeywordSetPart, first + 2) : 0;
    c.text = at;
    std::int64_t line = at + kTextLineLength;
    // The separator is looked for only at multiples of 80 from the title, so that character inside
    // a line does not end the command. The test against the filled length ends the last command if
    // no separator follows it.
    while (line < chars.filled && pool_c[chars.first + line] != kRecordSeparatorChar) {
      ++c.lines;
      line += kTextLineLength;
    }
    // Steps over the separator. With two data lines and at = 0, line goes 80, 160, 240, lines
    // becomes 2 and the next title starts at 241.
    at = line + 1;
    commands.push_back(c);
  }
  return commands;
}

std::string_view command_text(const PartSetCommand& c, int line) {
  return {pool_c + ip_ckey[kKeywordSetPart] + c.text + std::int64_t{line} * kTextLineLength,
          static_cast<std::size_t>(kTextLineLength)};
}

// The stored "*NODE" lines and parts by user ID, for the geometry rule
// before the node tables exist: the first line (part) of each ID, as the
// record scans find it, built on first use and found by binary search.
class InputIdIndex {
 public:
  // Stored node line of a node ID (from 1); 0 when none.
  int node_line(std::int32_t id) {
    if (nodes_.empty()) build(nodes_, keyword_record_counts[kCodeNode], ip_ikey[kCodeNode]);
    return find(nodes_, id);
  }
  // Part index of a part ID; 0 when none.
  int part(std::int32_t id) {
    if (parts_.empty()) build(parts_, model_counts.part_count, ip_part_i2u);
    return find(parts_, id);
  }

 private:
  using Entry = std::pair<std::int32_t, int>;  // ID, record (from 1)

  // One ID per integer from `base` on; an empty table gets one entry that no
  // ID matches, so it is built once.
  static void build(std::vector<Entry>& table, int count, std::int64_t base) {
    // The extra place holds the entry that marks an empty table as built.
    table.reserve(static_cast<std::size_t>(std::max(count, 0)) + 1);
    for (int k = 1; k <= count; ++k) table.emplace_back(pool_i[base + k - 1], k);
    // A stable sort keeps equal IDs in record order, and lower_bound stops at the first of them,
    // so a repeated ID resolves to its earliest record.
    std::stable_sort(table.begin(), table.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    // Looking up ID 0 in such a table also gives 0, the result for an ID that is not there.
    if (table.empty()) table.emplace_back(0, 0);
  }
  static int find(const std::vector<Entry>& table, std::int32_t id) {
    const auto at = std::lower_bound(table.begin(), table.end(), id,
                                     [](const Entry& e, std::int32_t value) { return e.first < value; });
    return at != table.end() && at->first == id ? at->second : 0;
  }

  std::vector<Entry> nodes_;
  std::vector<Entry> parts_;
};

// Coordinates of a node for the geometry rule from its stored node line.
bool node_position(std::int32_t node_id, InputIdIndex& ids, double* xyz) {
  const int k = ids.node_line(node_id);
  // An unknown node ID leaves xyz unset, so callers must test the result before using it.
  if (k == 0) return false;
  const std::int64_t stride = setup_records::real_stride(kCodeNode, kNodeLineReals);
  std::copy_n(pool_r + ip_rkey[kCodeNode] + (k - 1) * stride, 3, xyz);
  return true;
}

// Geometry rule: every part with an element corner node inside.
void members_by_geometry(const PartSetCommand& c, int s, std::vector<char>& member, InputIdIndex& ids) {
  set_message_context(kKeywordSetPart, s, 1, 2);
  GeometryParams params;
  const int type = get_geometry(c.geometry, kKeywordSetPart, params);
  const bool store = model_flags.element_store_built != 0;
  auto test = [&](int part, const std::int32_t* node_ids, int corners, bool by_id) {
    // One corner inside is enough, so the remaining elements of a part that is already a member
    // skip the geometry test. An index below 1 means the element's part was not found.
    if (part < 1 || member[part - 1] != 0) return;
    for (int k = 0; k < corners; ++k) {
      // Node 0 is an unused corner; without this the coordinate lookup would read in front of the
      // table.
      if (node_ids[k] == 0) continue;
      double xyz[3];
      if (by_id) {
        // A node ID without a stored line is passed over here without a message; the other corners
        // can still select the part.
        if (!node_position(node_ids[k], ids, xyz)) continue;
      } else {
        std::copy_n(pool_r + ip_node_coord + 3 * std::int64_t{node_ids[k] - 1}, 3, xyz);
      }
      if (point_in_geometry(xyz, params, type, 0.0)) {
        member[part - 1] = 1;
        return;
      }
    }
  };
  if (store) {
    for (int t = 1; t <= kSolidTypeCount; ++t) {
      for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
        int nodes[kMaxElementNodes] = {};
        element_nodes_(&e, &t, nodes);
        test(element_part(e, t), nodes, kTypeCorners[t - 1], false);
      }
    }
    for (int e = 1; e <= model_counts.shell_count; ++e) {
      int nodes[kMaxElementNodes] = {};
      const int t = ELEMENT_SHELL;
      element_nodes_(&e, &t, nodes);
      test(element_part(e, t), nodes, kShellNodes, false);
    }
    return;
  }
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    const int code = kElementKeywordCodes[t - 1];
    for (int k = 1; k <= setup_records::count(code); ++k) {
      std::int32_t id = 0, part_id = 0;
      std::int32_t nodes[kMaxElementNodes] = {};
      get_input_element(k, t, id, part_id, nodes);
      test(ids.part(part_id), nodes, kTypeCorners[t - 1], true);
    }
  }
  const std::int64_t stride = setup_records::int_stride(kCodeShell, kShellInts);
  for (int k = 1; k <= setup_records::count(kCodeShell); ++k) {
    std::int32_t nodes[4];
    // Integer 2 of a shell record is the part ID and integers 3 to 6 are the four nodes.
    for (int j = 0; j < 4; ++j) nodes[j] = setup_records::int_at(kCodeShell, stride, k, 3 + j);
    test(ids.part(setup_records::int_at(kCodeShell, stride, k, 2)), nodes, kShellNodes, true);
  }
}

// Expression rule: each data line is a list of part IDs; an ID that names
// no part is an input error of the command's line (set s), reported by the
// first pass. In set-up-only mode the error is listed and the ID left out,
// so that the set stays usable for the checks of the commands after it.
void members_by_lines(const PartSetCommand& c, int s, std::vector<char>& member, bool report) {
  const std::string_view title = command_text(c, 0);
  const int title_lines = title.find_first_not_of(' ') == std::string_view::npos ? 0 : 1;
  std::int32_t node_offset = 0, element_offset = 0, part_offset = 0;
  transform_id_offsets(node_offset, element_offset, part_offset, c.block);
  // Declared outside the line loop, so an exclusion also holds for all later lines of the command.
  // The values 5, -5, 5 leave part 5 out, wherever the line breaks fall.
  std::vector<char> excluded(member.size(), 0);
  std::vector<std::int32_t> list(100000 + 2 * std::int64_t{model_counts.max_part_id});
  for (int line = 1; line <= c.lines; ++line) {
    InputLine text = make_input_line(command_text(c, line));
    // An error of the list's expression names this line.
    set_message_context(kKeywordSetPart, s, line + 1 + title_lines, 1);
    const int n = eval_inline_selection(text, 1, kTextLineLength, list.data(), static_cast<std::int32_t>(list.size()), 0);
    for (int i = 0; i < n; ++i) {
      const std::int32_t x = list[i];
      if (x == 0) continue;
      // The offset is applied to the magnitude and the sign is kept apart: with an offset of 100,
      // -7 excludes part 107. The 64-bit sum cannot wrap before it is compared with max_part_id,
      // and only an ID within that limit is narrowed to int.
      const std::int64_t id = std::int64_t{std::abs(x)} + part_offset;
      const int p = id > model_counts.max_part_id ? 0 : part_u2i(static_cast<int>(id), 0);
      if (p == 0) {
        if (report)
          input_error(kKeywordSetPart, s, line + 1 + title_lines, 1, kCodeNode,
                      input_errors_passable() ? 0 : 1);
        // Unknown IDs are dropped in both passes, reported or not, so the count of pass 1 still
        // fits the list written in pass 2.
        continue;
      }
      if (x < 0) {
        excluded[p - 1] = 1;
        // Also withdraws a part that an earlier value had added.
        member[p - 1] = 0;
      } else if (excluded[p - 1] == 0) {
        member[p - 1] = 1;
      }
    }
  }
}

// Mass and mass-weighted centroid sums of one element.
void add_element(int e, int type, double& mass, double* moment) {
  // Adds to the caller's sums, which must start at zero. Masses 2 at x = 1 and 3 at x = 4 give
  // mass 5 and x moment 14, hence a centre at 2.8 after the caller divides.
  const double m = element_mass(e, type);
  double c[3];
  element_centroid(e, type, c);
  mass += m;
  for (int j = 0; j < 3; ++j) moment[j] += m * c[j];
}

// Components below 1e-4 of the largest magnitude print as 0.
void clean_small_components(double* x) {
  // The limit is relative to the vector itself: (5, 0.0004, -2) has the limit 0.0005, so the
  // second component becomes 0. An all-zero vector stays as it is, because the comparison is
  // strict.
  const double largest = std::max({std::fabs(x[0]), std::fabs(x[1]), std::fabs(x[2])});
  for (int j = 0; j < 3; ++j)
    if (std::fabs(x[j]) < 1e-4 * largest) x[j] = 0.0;
}

void echo_centre(const double* cog) {
  echo_real(report_label("x-center of gravity"), cog[0], 30);
  echo_real(report_label("y-center of gravity"), cog[1], 30);
  echo_real(report_label("z-center of gravity"), cog[2], 30);
}

void echo_strain_or_off(std::string_view label, double value) {
  // Exactly 0 means that the erosion criterion is switched off.
  if (value == 0.0)
    echo_text(report_label(label), "not active", 30);
  else
    echo_real(report_label(label), value, 30);
}

}  // namespace

// Set IDs and titles are written in both passes, the pointers and the list only in pass 2, once
// the list has been allocated. sizes[0] is set in both.
void build_part_sets(int pass, PassCounts<1>& sizes) {
  const std::vector<PartSetCommand> commands = read_part_set_commands();
  const int sets = static_cast<int>(commands.size());
  // Compares each command with all earlier ones and reports a repeated ID at the later command.
  for (int k = 2; k <= sets; ++k)
    for (int j = 1; j < k; ++j)
      if (commands[j - 1].id == commands[k - 1].id)
        input_error(kKeywordSetPart, k, setup_records::first_data_line(kKeywordSetPart, 80, k), 1,
                    kMessageMultiplyDefinedPartSetId, 1);
  const int parts = model_counts.part_count;
  std::vector<char> member(std::max(parts, 1));
  // Shared by all sets of a pass, so the ID tables are sorted at most once per pass.
  InputIdIndex ids;
  std::int64_t total = 0;
  if (pass == 2) pool_i[ip_part_set_ptr] = 1;
  for (int s = 1; s <= sets; ++s) {
    const PartSetCommand& c = commands[s - 1];
    pool_i[ip_part_set_id + s - 1] = c.id;
    const std::string_view title = command_text(c, 0);
    std::copy(title.begin(), title.end(), pool_c + ip_part_set_title + std::int64_t{s - 1} * kSetTitleLength);
    // The flags are reused from set to set and must be cleared, or members would carry over.
    std::fill(member.begin(), member.end(), 0);
    if (c.geometry != 0)
      members_by_geometry(c, s, member, ids);
    else
      members_by_lines(c, s, member, pass == 1);
    std::int64_t count = 0;
    for (int p = 1; p <= parts; ++p) {
      if (member[p - 1] == 0) continue;
      // Stores user IDs, not indices. Part indices follow ascending user ID, so walking p upwards
      // leaves each set's list sorted.
      if (pass == 2) pool_i[ip_part_set_list + total + count] = part_i2u(p);
      ++count;
    }
    total += count;
    // Each pointer closes set s and opens the next one. Sets with 3, 0 and 2 members give the
    // pointers 1, 4, 4, 6, so an empty set has two equal neighbours.
    if (pass == 2) pool_i[ip_part_set_ptr + s] = static_cast<std::int32_t>(total + 1);
  }
  sizes[0] = total;
}

void report_part_data() {
  const int parts = model_counts.part_count;
  std::vector<double> moments(3 * std::int64_t{std::max(parts, 1)}, 0.0);
  std::vector<std::int32_t> counts(std::max(parts, 1), 0);
  for_each_element_id([&](std::int32_t id) {
    int e = 0, type = 0;
    // IDs that resolve to no element are skipped, as are elements whose part index is out of
    // range.
    if (element_u2i(id, e, type) == 0 || e == 0) return;
    const int p = element_part(e, type);
    if (p < 1 || p > parts) return;
    double mass = 0.0;
    double moment[3] = {0.0, 0.0, 0.0};
    add_element(e, type, mass, moment);
    // The mass adds to what the record already holds, while the moments start from zero in each
    // call. The centre of gravity below is therefore right only if real 10 was 0 on entry.
    part_real(p, 10) += mass;
    for (int j = 0; j < 3; ++j) moments[3 * (p - 1) + j] += moment[j];
    ++counts[p - 1];
  });
  echo_heading("[ PART DATA ]");
  echo_blank_line();
  for (int p = 1; p <= parts; ++p) {
    const std::string_view title(pool_c + ip_part_title + std::int64_t{p - 1} * kPartTitleLength, kPartTitleLength);
    echo_int(report_label("PART ID"), part_i2u(p), 30, 1);
    echo_text(report_label("TITLE"), title, 30);
    echo_int(report_label("Material ID"), mat_i2u(pool_i[ip_part_matid + p - 1]), 30, 1);
    echo_int(report_label("Equation-of-state ID"), eos_i2u(pool_i[ip_part_eosid + p - 1]), 30, 1);
    echo_real(report_label("Shell thickness"), part_real(p, 2), 30);
    // The angle is stored in radians and printed in degrees, as it was entered.
    echo_real(report_label("Smoothing angle"), part_real(p, 3) * kDegreesPerRadian, 30);
    echo_real(report_label("Erosion time step"), part_real(p, 6), 30);
    echo_strain_or_off("Erosion strain (geometric)", part_real(p, 7));
    echo_strain_or_off("Volumetric erosion strain", part_real(p, 8));
    // The particle count is kept among the reals, so it is rounded back to an integer.
    echo_int(report_label("Discrete particles"), nint(part_real(p, 44)), 30, 1);
    echo_real(report_label("Discrete particle radius"), part_real(p, 45), 30);
    const double mass = part_real(p, 10);
    echo_real(report_label("Mass"), mass, 30);
    double cog[3];
    // The lower bound keeps a part without elements from dividing by zero; its moments are 0, so
    // its centre prints as 0.
    for (int j = 0; j < 3; ++j) cog[j] = moments[3 * (p - 1) + j] / std::max(mass, 1e-30);
    clean_small_components(cog);
    echo_centre(cog);
    echo_int(report_label("Number of elements"), counts[p - 1], 30, 1);
    echo_blank_line();
  }
}

void report_part_sets() {
  const int sets = model_counts.part_set_count;
  if (sets == 0) return;
  echo_heading("[ PART SETS ]");
  echo_blank_line();
  std::vector<std::int32_t> flags;
  std::vector<std::int32_t> node_flags;
  for (int s = 1; s <= sets; ++s) {
    const std::int32_t set_id = pool_i[ip_part_set_id + s - 1];
    double mass = 0.0;
    double moment[3] = {0.0, 0.0, 0.0};
    // The set's nodes once (before the first family with elements); then
    // the elements of each family whose nodes all belong to it.
    bool marked = false;
    // Solid families count from 1 in element_type_counts; shells have a count of their own.
    for (int family : {1, 2, 3, 4, 5, 6, 7, 8, 9, static_cast<int>(ELEMENT_SHELL)}) {
      const int count = family == ELEMENT_SHELL ? model_counts.shell_count : model_counts.element_type_counts[family - 1];
      if (count == 0) continue;
      if (!marked) {
        node_flags.assign(static_cast<std::size_t>(std::max(model_counts.node_count, 1)), 0);
        int entity_id = set_id;
        mark_entity_nodes_complete(ENTITY_PART_SET, entity_id, node_flags.data(), kKeywordSetPart);
        marked = true;
      }
      flags.assign(count, 0);
      // Elements are chosen by their nodes, not by their part index, so the mass printed here need
      // not equal the sum of the part masses.
      select_elements_by_node_flags(node_flags.data(), family, flags.data());
      for (int e = 1; e <= count; ++e)
        if (flags[e - 1] != 0) add_element(e, family, mass, moment);
    }
    double cog[3];
    // A set without mass keeps its raw moments, which are 0 when no element was selected.
    for (int j = 0; j < 3; ++j) cog[j] = mass > 0.0 ? moment[j] / mass : moment[j];
    clean_small_components(cog);
    std::string title;
    int flag = 0;
    copy_title({pool_c + ip_part_set_title + std::int64_t{s - 1} * kSetTitleLength, kSetTitleLength}, title, flag);
    echo_int(report_label("SET ID"), set_id, 30, 1);
    echo_text(report_label("TITLE"), title, 30);
    echo_real(report_label("Mass"), mass, 30);
    echo_centre(cog);
    echo_blank_line();
    // Pointers count list positions from 1, hence the - 1 in the pool offsets below; to - from is
    // the number of members.
    const int from = pool_i[ip_part_set_ptr + s - 1];
    const int to = pool_i[ip_part_set_ptr + s];
    echo_label(report_label("Parts in set:"), 30);
    if (to > from) echo_id_list(pool_i + ip_part_set_list + from - 1, 1, to - from, 0);
    echo_blank_line();
    // Also called for an empty set, with a count of 0.
    bnfo_write_ints(kBnfoPartSet, set_id, pool_i + ip_part_set_list + from - 1, to - from);
    if (to == from) {
      att_int("Empty part set with id ", set_id, 23, 10);
      att_blank_line();
      raise_warning_flag(kAttentionEmptyPartSet);
    }
  }
}

std::string title_with_id(std::string_view title, int id) {
  std::string text;
  const std::string_view trimmed = trim_blanks(title);
  // For ID 12, a blank title gives "12", "-no title-" gives blanks and "Frame" gives "Frame (12)".
  if (trimmed.empty())
    text = std::to_string(id);
  else if (trimmed != "-no title-")
    text = std::string(trim_right(title)) + " (" + std::to_string(id) + ")";
  // Pads to 160 characters but also cuts: a title that nearly fills the width loses the end of its
  // "(ID)".
  text.resize(160, ' ');
  return text;
}

void copy_reals(std::int64_t n, const double* source, double* destination) { std::copy_n(source, n, destination); }

void setup_part_sets() {
  const std::int64_t sets = keyword_record_counts[kKeywordSetPart];
  // Set before the early return, so the count becomes 0 when the store holds no such command.
  model_counts.part_set_count = static_cast<std::int32_t>(sets);
  if (sets == 0) return;
  // The arrays grow, so that a restart that restored longer ones keeps them;
  // the sets of the commands fill them from their start.
  db_extend_long("ip_part_set_title", 0, kSetTitleLength * sets, "c");
  db_extend_long("ip_part_set_id", 0, sets, "i");
  // One entry more than there are sets, for the pointer that closes the last set.
  db_extend_long("ip_part_set_ptr", 0, sets + 1, "i");
  std::fill_n(pool_i + ip_part_set_ptr, sets + 1, 0);
  // The function given here runs between the passes and makes room for the members counted in pass
  // 1. With no members at all there is nothing to allocate, and pass 2 writes only pointers equal
  // to 1.
  run_two_pass<1>("the part sets", build_part_sets, [](const PassCounts<1>& c) {
    if (c[0] > 0) db_extend_long("ip_part_set_list", 0, c[0], "i");
    return true;
  });
}
