// State records of rebar bars, fragments, glue lines, spot welds and the
// vector-group table.
#include <algorithm>
#include <utility>

#include "core/persist/range_helpers.h"
#include "core/persist/result_records.h"
#include "core/rebar/rebar_records.h"

namespace {

// Packs the state of rebar bars, fragments, glue lines, spot welds and vector groups into binary
// records. Every writer here puts its tag and the state number first, then ids, then values, and
// moves the finished buffer to the result writer; the order of the put calls is the record layout.
// Real values kept as doubles are narrowed to float on the way. The rebar functions also gather
// ranges per rebar part: write_rebar_field while it fills its record, add_rebar_node_ranges from
// the end nodes of the bars without a record of its own.
constexpr int kNamedScalarCode = 53;

// Sizes are counted in 4-byte words, so the sums passed in can be checked against the put calls
// one by one.
std::size_t record_size(std::size_t words) { return 4 * words; }

// Integers and reals of a bar share one stride. The slot constants count from 1, hence the "- 1"
// wherever a slot is read. The product is formed in 64 bits so a large table does not overflow
// int.
const std::int32_t* bar_ints(const RebarBarTable& t, int b) { return t.ints + std::int64_t{kRebarRecordSize} * b; }
const double* bar_reals(const RebarBarTable& t, int b) { return t.reals + std::int64_t{kRebarRecordSize} * b; }

// Range group of bar b (from 0): its rebar part, from 0.
int bar_group(const RebarBarTable& t, int b) { return bar_ints(t, b)[rebar_bar_i::rebar_part - 1] - 1; }

auto rebar_group_id(const RebarBarTable& t) {
  // The lambda holds the table by reference, so it must not outlive it. A missing id list or a
  // group past the last part gives id 0.
  return [&t](int g) { return t.part_ids != nullptr && g < t.part_count ? t.part_ids[g] : 0; };
}

// Words of a glue point's and a spot-weld point's 20-real record (from 0).
constexpr int kGluePosition = 16, kGlueDamage = 12;
// These offsets count from 0, unlike the rebar slots. Centre takes words 13 to 15 and direction 16
// to 18.
constexpr int kWeldCentre = 13, kWeldDirection = 16, kWeldDamage = 12;
constexpr int kPointWords = 20;

}  // namespace

// ------------------------------------------------------------------ rebar

void write_rebar_active(ResultDatabaseWriter& w, int state, const RebarBarTable& bars) {
  RecordBuffer r(record_size(2 + static_cast<std::size_t>(bars.count)));
  r.put_int(record_tag::rebar_active);
  r.put_int(state);
  // Any positive failure word becomes 1, zero and negative ones 0. The flags follow table order
  // and carry no bar number, so position alone identifies the bar.
  for (int b = 0; b < bars.count; ++b) r.put_int(bar_ints(bars, b)[rebar_bar_i::failed - 1] > 0 ? 1 : 0);
  w.write_record(std::move(r));
}

void write_rebar_field(ResultDatabaseWriter& w, int state, const RebarBarTable& bars, int real_slot,
                       std::string_view name) {
  // Two head words, ten for the name and one per bar.
  RecordBuffer r(record_size(2 + 10 + static_cast<std::size_t>(bars.count)));
  r.put_int(record_tag::rebar_field);
  r.put_int(state);
  r.put_name(name);
  GroupRanges ranges(bars.part_count, 1);
  for (int b = 0; b < bars.count; ++b) {
    const float v = static_cast<float>(bar_reals(bars, b)[real_slot - 1]);
    r.put_float(v);
    // The range takes the narrowed float, so it agrees exactly with the values in the record.
    // Failed bars are counted too.
    ranges.add(bar_group(bars, b), 0, v);
  }
  w.write_record(std::move(r));
  add_group_ranges(w, ranges, 0, name, kRangeSourceRebar, kNamedScalarCode, kGroupRebarPart, rebar_group_id(bars));
}

void add_rebar_node_ranges(ResultDatabaseWriter& w, const RebarBarTable& bars, int node_count,
                           const std::int32_t* status, const double* values, const double* reference,
                           int field_code_value) {
  // By default three components and their magnitude are published under consecutive codes, for
  // velocity 25 to 28. Coordinates stop after three, 18 to 20, though the magnitude is still
  // accumulated below.
  int first = 0, components = 4;
  switch (field_code_value) {
    case field_code::coordinates: first = 18, components = 3; break;
    case field_code::velocity: first = 25; break;
    case field_code::displacement: first = 21; break;
    default: return;
  }
  GroupRanges ranges(bars.part_count, 4);
  for (int b = 0; b < bars.count; ++b) {
    RangeAccumulator* const acc = ranges.group(bar_group(bars, b));
    // A bar whose part has no range group is passed over.
    if (acc == nullptr) continue;
    for (const int slot : {rebar_bar_i::fe_node_1, rebar_bar_i::fe_node_2}) {
      const int nd = bar_ints(bars, b)[slot - 1];
      // Node numbers start at 1. The range test must come first, because it guards the status
      // lookup; nodes of status 1 are left out.
      if (nd < 1 || nd > node_count || (status != nullptr && status[nd - 1] == 1)) continue;
      // Three values per node: node 5 starts at index 12.
      const std::int64_t at = 3 * static_cast<std::int64_t>(nd - 1);
      float d[3];
      for (int c = 0; c < 3; ++c)
        d[c] = static_cast<float>(reference != nullptr ? values[at + c] - reference[at + c] : values[at + c]);
      for (int c = 0; c < 3; ++c) acc[c].add(d[c]);
      acc[3].add(magnitude3(d[0], d[1], d[2]));
    }
  }
  for (int c = 0; c < components; ++c)
    add_group_ranges(w, ranges, c, name_by_code(first + c), kRangeSourceRebar, first + c, kGroupRebarPart,
                     rebar_group_id(bars));
}

// ------------------------------------------------ fragments, glue and welds

void write_fragment(ResultDatabaseWriter& w, int state, int kind, int number, int member_count, float mass,
                    const float* velocity, const float* centre, const float* spin, const float* shape,
                    const std::int32_t* members) {
  // A null list or a negative count writes no members, and the buffer size follows the same
  // clamped number.
  const int members_written = members != nullptr ? std::max(member_count, 0) : 0;
  // The 24 fixed words are six of head and mass, nine for the three vectors and nine for the
  // shape.
  RecordBuffer r(record_size(24 + static_cast<std::size_t>(members_written)));
  r.put_int(record_tag::fragment);
  r.put_int(state);
  r.put_int(100);
  r.put_int(number);
  r.put_float(mass);
  r.put_int(kind);
  r.put_floats(velocity, 3);
  r.put_floats(centre, 3);
  r.put_floats(spin, 3);
  r.put_floats(shape, 9);
  if (members_written > 0) r.put_raw(members, 4 * static_cast<std::size_t>(members_written));
  w.write_record(std::move(r));
}

void write_glue_line(ResultDatabaseWriter& w, int state, int id, int count, std::int32_t value,
                     const double* points) {
  // Clamped before the size is computed, since a negative count converted to size_t would ask for
  // a huge buffer.
  const int n = std::max(count, 0);
  RecordBuffer r(record_size(5 + 4 * static_cast<std::size_t>(n)));
  r.put_int(record_tag::glue_line);
  r.put_int(state);
  r.put_int(id);
  r.put_int(count);
  r.put_int(value);
  for (int p = 0; p < n; ++p) {
    // Point 2 starts at real 40, so its position is read from 56 to 58 and its damage from 52.
    const double* pr = points + std::int64_t{kPointWords} * p;
    for (int c = 0; c < 3; ++c) r.put_float(static_cast<float>(pr[kGluePosition + c]));
    r.put_float(static_cast<float>(pr[kGlueDamage]));
  }
  w.write_record(std::move(r));
}

void write_spot_weld(ResultDatabaseWriter& w, int state, int id, int count, const double* values,
                     const std::int32_t* point_ints, const double* point_reals) {
  const int n = std::max(count, 0);
  // Six head words, then eight per point: one integer, two vectors and the damage.
  RecordBuffer r(record_size(6 + 8 * static_cast<std::size_t>(n)));
  r.put_int(record_tag::spot_weld);
  r.put_int(state);
  r.put_int(id);
  r.put_int(count);
  r.put_float(static_cast<float>(values[0]));
  r.put_float(static_cast<float>(values[1]));
  // Per point: its integer word 0, its centre and direction, its damage.
  for (int p = 0; p < n; ++p) {
    const double* pr = point_reals + std::int64_t{kPointWords} * p;
    // The integer table has the same 20-word stride as the reals, and its first word is copied for
    // each point.
    r.put_int(point_ints[std::int64_t{kPointWords} * p]);
    for (int c = 0; c < 3; ++c) r.put_float(static_cast<float>(pr[kWeldCentre + c]));
    for (int c = 0; c < 3; ++c) r.put_float(static_cast<float>(pr[kWeldDirection + c]));
    r.put_float(static_cast<float>(pr[kWeldDamage]));
  }
  w.write_record(std::move(r));
}

void write_group_list(ResultDatabaseWriter& w, int state, int id, int count, const std::int32_t* list) {
  // The count is not stored, so the number of entries follows from the record length; a null list
  // leaves the three head words alone.
  const int n = list != nullptr ? std::max(count, 0) : 0;
  RecordBuffer r(record_size(3 + static_cast<std::size_t>(n)));
  r.put_int(record_tag::group_list);
  r.put_int(state);
  r.put_int(id);
  if (n > 0) r.put_raw(list, 4 * static_cast<std::size_t>(n));
  w.write_record(std::move(r));
}

void write_group_vectors(ResultDatabaseWriter& w, int state, int id, int value, int value_count,
                         const double* values) {
  // A null array or a negative count leaves a record of four head words.
  const int n = values != nullptr ? std::max(value_count, 0) : 0;
  RecordBuffer r(record_size(4 + static_cast<std::size_t>(n)));
  r.put_int(record_tag::group_vectors);
  r.put_int(state);
  r.put_int(id);
  r.put_int(value);
  for (int k = 0; k < n; ++k) r.put_float(static_cast<float>(values[k]));
  w.write_record(std::move(r));
}
