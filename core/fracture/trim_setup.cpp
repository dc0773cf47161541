/*
 * Turns the stored trim commands into pool arrays in two passes over the same routine. The first
 * pass checks and echoes the input and counts parts and points; the counts become running sums
 * that size the two lists. The second pass uses those sums as cursors that count down while it
 * fills the lists, then converts them to 1-based start positions. Input errors end the run at
 * once, so later steps can rely on the checks before them.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curves.h"
#include "core/fracture/trim_lines.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/records/entity_selection.h"
#include "core/records/setup_records.h"

namespace {

using setup_records::count;

constexpr int kEntityPart = 6, kEntityPartSet = 7;
constexpr int kLabel = 30;

// One stored command: positions of its integers and reals in the keyword
// store (records are of variable length, each closed by the separators).
struct TrimCommand {
  // Both positions are absolute pool indices, not offsets within the keyword's data.
  std::int64_t ints = 0;
  std::int64_t reals = 0;
  int points = 0;  // point triples before the closing separator
};

// Walks the integer and real streams side by side, since the two parts of a record differ in
// length. The order of the list is the command number used in error messages and array positions.
std::vector<TrimCommand> stored_trim_commands() {
  const KeywordData d = keyword_data(kCodeTrim);
  std::vector<TrimCommand> list;
  std::int64_t i = 0, r = 0;
  for (std::int32_t k = 1; k <= d.records && i < d.int_count; ++k) {
    TrimCommand c;
    c.ints = d.ints + i;
    c.reals = d.reals + r;
    while (i < d.int_count && pool_i[d.ints + i] != kRecordSeparatorInt) ++i;
    // Five leading reals precede the points, and only the first slot of each triple is compared
    // with the separator. With two points the separator sits at offset 11, so the scan visits 5, 8
    // and 11 and gives (11 - 5) / 3 = 2.
    std::int64_t at = r + 5;
    while (at + 2 < d.real_count && pool_r[d.reals + at] != kRecordSeparatorReal) at += 3;
    c.points = static_cast<int>((at - r - 5) / 3);
    while (r < d.real_count && pool_r[d.reals + r] != kRecordSeparatorReal) ++r;
    list.push_back(c);
    // Steps over both separators to the start of the next record.
    ++i;
    ++r;
  }
  return list;
}

// An error with a text of its own: the command's location, then the text
// (also the message field of the error file).
[[noreturn]] void trim_error(int k, int line, int field, const std::string& text) {
  input_error_text(kCodeTrim, k, line, field, text);
  end_run_after_input_error();
}

[[noreturn]] void trim_error(int k, int line, int field, int message) {
  input_error(kCodeTrim, k, line, field, message, 1);
  end_run_after_input_error();
}

// The seed node moved to corner 1 of a quadratic or cubic hexahedron or a
// cubic prism that holds it at a non-corner position; 0 when no such
// element holds it at all.
int map_seed_node(int seed) {
  // Keeps a seed that is already a corner and otherwise replaces it with the first node of the
  // element. The search then goes on with the replaced number, so later elements are compared with
  // the new node.
  bool found = false;
  for (const int type : {ELEMENT_HEXQ, ELEMENT_HEXC, ELEMENT_PRIC}) {
    const int nodes = kTypeNodes[type - 1], corners = type == ELEMENT_PRIC ? 6 : 8;
    const std::int32_t* list = pool_i + element_arrays::node.base(type);
    const int n = model_counts.element_type_counts[type - 1];
    for (int e = 0; e < n; ++e) {
      const std::int32_t* en = list + std::int64_t{e} * nodes;
      for (int j = 0; j < nodes; ++j) {
        if (en[j] != seed) continue;
        found = true;
        // For a hexahedron, position 3 keeps the seed, while position 20 replaces it with en[0].
        if (j >= corners) seed = en[0];
        break;
      }
    }
  }
  return found ? seed : 0;
}

// Whether the parts hold solid elements of types other than hexc and pric;
// the first such part index in `part`.
bool parts_hold_other_solids(const std::int32_t* parts, int n, int& part) {
  // Flags are indexed by part number from 1, so membership costs one lookup per element rather
  // than a search of the list.
  std::vector<char> listed(static_cast<std::size_t>(model_counts.part_count) + 1, 0);
  for (int j = 0; j < n; ++j)
    if (parts[j] >= 1 && parts[j] <= model_counts.part_count) listed[static_cast<std::size_t>(parts[j])] = 1;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    if (type == ELEMENT_HEXC || type == ELEMENT_PRIC) continue;
    const std::int32_t* pid = pool_i + element_arrays::pid.base(type);
    const int count_of_type = model_counts.element_type_counts[type - 1];
    for (int e = 0; e < count_of_type; ++e) {
      const int p = pid[e];
      if (p >= 1 && p <= model_counts.part_count && listed[static_cast<std::size_t>(p)] != 0) {
        part = p;
        return true;
      }
    }
  }
  return false;
}

// The direction n must already be normalized, because the parallel test compares the cross product
// with the segment length alone.
void check_points(int k, const double* pts, int points, const double* n) {
  if (points < 2)
    trim_error(k, 1, 0, " A trim line needs at least two points; this one has " + std::to_string(points));
  for (int j = 0; j < 3 * points; ++j)
    if (!std::isfinite(pts[j])) trim_error(k, j / 3 + 2, j % 3 + 1, kMessageInvalidValue);
  for (int j = 0; j + 1 < points; ++j) {
    double d[3], c[3];
    for (int a = 0; a < 3; ++a) d[a] = pts[3 * (j + 1) + a] - pts[3 * j + a];
    const double len = std::sqrt(dot_product(d, d));
    cross_product(d, n, c);
    // The cross product's length is the segment length times the sine of its angle to n, so the
    // limit is relative to the segment's size. The negated comparisons also reject NaN. The error
    // names the line of the segment's end point.
    if (!(len > 0.0) || !(std::sqrt(dot_product(c, c)) > 1e-9 * len))
      trim_error(k, j + 3, 0,
                 " Segment " + std::to_string(j + 1) + " of the trim line has zero length or runs along its direction");
  }
}

}  // namespace

// Derives the number of lines from the array's size, with 20 reals per line, by subtracting its
// start from that of the next slot.
int trim_line_count() {
  const std::int64_t length = pool_slots[POOL_R][named_slot::ip_trim_rdata + 1].first -
                              pool_slots[POOL_R][named_slot::ip_trim_rdata].first;
  return static_cast<int>(length / 20);
}

// Mode 1 leaves running totals in the pointer arrays; mode 2 needs those totals as well as the
// grand totals in entry n + 1, so it must follow mode 1 with the lists already allocated.
void setup_trim_lines(int mode) {
  const std::vector<TrimCommand> commands = stored_trim_commands();
  const int n = static_cast<int>(commands.size());
  if (mode == 1) {
    echo_heading("[ TRIM LINES ]");
    echo_blank_line();
  }
  std::int32_t* ptr_plist = pool_i + ip_trim_ptr_plist;
  std::int32_t* ptr_line = pool_i + ip_trim_ptr_line;
  for (int k = 1; k <= n; ++k) {
    const TrimCommand& c = commands[static_cast<std::size_t>(k - 1)];
    const std::int32_t entity_type = pool_i[c.ints], entity_id = pool_i[c.ints + 1];
    const std::int32_t seed_id = pool_i[c.ints + 2], transform = pool_i[c.ints + 3];
    const double* re = pool_r + c.reals;
    // Real j is reported as field j + 4, which matches the fields 5 and 8 named in the checks
    // below.
    for (int j = 0; j < 5; ++j)
      if (!std::isfinite(re[j])) trim_error(k, 1, j + 4, kMessageInvalidValue);
    double dir[3] = {re[1], re[2], re[3]}, len = 0.0;
    normalize_vector(dir, len);
    // A zero direction has no unit vector; the negated test catches a NaN length too.
    if (!(len > 0.0)) trim_error(k, 1, 5, kMessageInvalidDirection);
    // The allowance counts corners: 0 to 8 (a hexahedron has 8), checked
    // before rounding so that a huge value cannot overflow.
    if (!(re[4] > -0.5 && re[4] < 8.5))
      trim_error(k, 1, 8, " The corner allowance of a trim line must lie between 0 and 8");
    const std::int32_t allowance = nint(re[4]);
    std::int32_t node_offset = 0, element_offset = 0, part_offset = 0;
    transform_id_offsets(node_offset, element_offset, part_offset, transform);

    double* rdata = pool_r + ip_trim_rdata + 20 * std::int64_t{k - 1};
    std::int32_t* idata = pool_i + ip_trim_idata + 20 * std::int64_t{k - 1};
    // Slot 0 holds the trim time and slots 1 to 3 the unit direction, not the vector as entered.
    rdata[0] = re[0];
    for (int a = 0; a < 3; ++a) rdata[1 + a] = dir[a];
    if (seed_id != 0) {
      const int seed = node_u2i(seed_id, 0);
      if (seed <= 0) trim_error(k, 1, 3, kMessageInvalidNodeId);
      const int mapped = map_seed_node(seed);
      if (mapped <= 0) trim_error(k, 1, 3, kMessageInvalidNodeId);
      idata[0] = mapped;
      // An allowance of 0 stands for the default of 4. Without a seed node neither slot is written
      // here.
      idata[1] = allowance == 0 ? 4 : allowance;
    }

    // Parts.
    if (entity_type == kEntityPartSet) {
      // The set number is held in a local copy because it is tested for -1 after the call.
      int set = entity_id, members = 0;
      const int capacity = std::max(model_counts.part_count, 1);
      // At least one entry is allocated even in a model without parts.
      std::vector<std::int32_t> ids(static_cast<std::size_t>(capacity), 0);
      part_set_members(ids.data(), members, set, 0, capacity);
      if (set == -1 || members < 0) trim_error(k, 1, 2, kMessageInvalidPartSetId);
      if (members == 0) trim_error(k, 1, 2, " The part set of the trim line holds no parts");
      members = std::min(members, capacity);
      if (mode == 1) {
        ptr_plist[k - 1] = members;
      } else {
        for (int j = 0; j < members; ++j) {
          const int p = part_u2i(ids[static_cast<std::size_t>(j)], 0);
          if (p <= 0) trim_error(k, 1, 2, kMessageInvalidPartId);
          // The cursor drops before the write, so it starts one past the line's last slot and ends
          // on its first.
          pool_i[ip_trim_plist + --ptr_plist[k - 1]] = p;
        }
      }
    } else if (entity_type == kEntityPart) {
      if (mode == 1) {
        ptr_plist[k - 1] = 1;
      } else {
        const int p = part_u2i(entity_id + part_offset, 0);
        if (p <= 0) trim_error(k, 1, 2, kMessageInvalidPartId);
        pool_i[ip_trim_plist + --ptr_plist[k - 1]] = p;
      }
    } else {
      trim_error(k, 1, 1, kMessageInvalidEntityType);
    }
    // Echoing is confined to the first pass, so the report shows each command once.
    if (mode == 1) {
      char name[21] = {};
      entity_type_name(entity_type, name);
      echo_int(report_label("COMMAND ID"), k, kLabel, 1);
      echo_text(report_label("Entity type"), std::string(name, 20), kLabel);
      echo_int(report_label("Entity ID"), entity_id, kLabel, 1);
      echo_int(report_label("Seed node ID"), seed_id, kLabel, 1);
      echo_real(report_label("Trim time"), re[0], kLabel);
      echo_real(report_label("xn"), re[1], kLabel);
      echo_real(report_label("yn"), re[2], kLabel);
      echo_real(report_label("zn"), re[3], kLabel);
      echo_blank_line();
      echo_int(report_label("Trim line points:"), 0, kLabel, 0);
      for (int j = 0; j < c.points; ++j) echo_real_list(report_label(""), re + 5 + 3 * j, kLabel, 3);
      echo_blank_line();
    }

    // Points.
    check_points(k, re + 5, c.points, dir);
    if (mode == 1) {
      ptr_line[k - 1] = c.points;
    } else {
      for (int j = 0; j < c.points; ++j) {
        // Filling downwards puts the first point in the line's last slot, so the stored line runs
        // from the last entered point to the first.
        const std::int64_t at = --ptr_line[k - 1];
        for (int a = 0; a < 3; ++a) pool_r[ip_trim_line + 3 * at + a] = re[5 + 3 * j + a];
      }
    }
  }
  if (mode == 1) {
    // Running sums: entry k the parts (points) of lines 1..k, the fill
    // cursors of pass 2.
    for (int k = 2; k <= n; ++k) {
      ptr_plist[k - 1] += ptr_plist[k - 2];
      ptr_line[k - 1] += ptr_line[k - 2];
    }
  } else {
    // The cursors now hold the first position of each line (from 0): make
    // them 1-based, with entry n + 1 the total + 1.
    const std::int32_t parts_total = n > 0 ? ptr_plist[n] : 0, points_total = n > 0 ? ptr_line[n] : 0;
    // Continuing that example, 0 and 2 become 1 and 3, and the closing entry becomes 6, so line k
    // occupies entries ptr[k] to ptr[k + 1] - 1.
    for (int k = 0; k < n; ++k) {
      ptr_plist[k] += 1;
      ptr_line[k] += 1;
    }
    ptr_plist[n] = parts_total + 1;
    ptr_line[n] = points_total + 1;
    // Listed parts hold only cubic hexahedra and prisms.
    for (int k = 1; k <= n; ++k) {
      // This check has to wait for the conversion, as it reads the finished 1-based ranges; an
      // empty range is skipped.
      const int first = ptr_plist[k - 1], last = ptr_plist[k] - 1;
      int part = 0;
      if (last >= first && parts_hold_other_solids(pool_i + ip_trim_plist + first - 1, last - first + 1, part))
        trim_error(k, 1, 2,
                   " *TRIM cuts only cubic hexahedra and cubic prisms: part " + std::to_string(part_i2u(part)) +
                       " holds solid elements of other types");
    }
  }
}

// The order matters: the fixed-size arrays come first, pass 1 supplies the totals, the lists are
// sized from them, and pass 2 fills them. Without trim commands nothing is allocated.
void setup_trim_line_arrays() {
  const int n = count(kCodeTrim);
  if (n <= 0) return;
  const std::int64_t nodes = model_counts.node_count;
  db_extend_long("ip_trim_rdata", 0, 20 * std::int64_t{n}, "r");
  db_extend_long("ip_trim_idata", 0, 20 * std::int64_t{n}, "i");
  // The extra entry closes the range of the last line.
  db_extend_long("ip_trim_ptr_plist", 0, n + 1, "i");
  db_extend_long("ip_trim_ptr_line", 0, n + 1, "i");
  db_extend_long("ip_trim_xproj", 0, 3 * nodes, "r");
  db_extend_long("ip_trim_iproj", 0, nodes, "i");
  db_extend_long("ip_trim_keep", 0, nodes, "i");
  db_extend_long("ip_trim_tmp", 0, nodes, "i");
  setup_trim_lines(1);
  // After pass 1 the entry of the last line holds the sum over all lines.
  const std::int32_t parts = pool_i[ip_trim_ptr_plist + n - 1], points = pool_i[ip_trim_ptr_line + n - 1];
  // Pass 2 reads the totals from entry n + 1.
  pool_i[ip_trim_ptr_plist + n] = parts;
  pool_i[ip_trim_ptr_line + n] = points;
  // Both lists get room for at least one item, even when a total is 0.
  db_extend_long("ip_trim_plist", 0, std::max<std::int64_t>(parts, 1), "i");
  db_extend_long("ip_trim_line", 0, 3 * std::int64_t{std::max(points, 1)}, "r");
  setup_trim_lines(2);
}
