// Model records of the main file and the node, SPH and particle records of
// the state files.
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/persist/range_helpers.h"
#include "core/persist/result_records.h"
#include "core/rebar/rebar_records.h"

namespace {

// Database type codes in mesh-type order (tetl, hexl, tetq, hexq, tetc,
// hexc, pril, priq, pric).
constexpr int kTypeCodes[9] = {1, 2, 4, 5, 6, 7, 3, 9, 8};
// Points written per element with reduced output.
constexpr int kReducedPoints[9] = {1, 8, 4, 8, 4, 8, 6, 6, 6};

// Sizes count four-byte words: two header words and five node IDs give record_size(7), which is 28
// bytes.
std::size_t record_size(std::size_t ints) { return 4 * ints; }

// The search stops after 100 bytes, so a field filled to the end without a terminator counts as
// 100 characters and nothing beyond it is read.
int text_length(const char* field) {
  const void* nul = std::memchr(field, '\0', 100);
  return nul != nullptr ? static_cast<int>(static_cast<const char*>(nul) - field) : 100;
}

}  // namespace

// Mesh types count from 1 and the table from 0, hence the shift: type 7 reads kTypeCodes[6] and
// gives 3. Shells have no table entry and take 100; any other type gives 0.
int database_type_code(int element_type) {
  if (is_solid_type(element_type)) return kTypeCodes[element_type - 1];
  return element_type == ELEMENT_SHELL ? 100 : 0;
}

// Inverse of database_type_code by linear search: code 9 sits at index 7, so the result is mesh
// type 8. An unknown code gives 0, so a new type needs its code in the table for both directions
// to agree.
int element_type_from_code(int type_code) {
  for (int t = 1; t <= kSolidTypeCount; ++t)
    if (kTypeCodes[t - 1] == type_code) return t;
  return type_code == 100 ? ELEMENT_SHELL : 0;
}

// Shells and unknown types give 0, because both point tables hold solid types only. With reduced
// output, type 3 gives kReducedPoints[2], which is 4.
int output_points(int element_type, bool reduced) {
  if (!is_solid_type(element_type)) return 0;
  return reduced ? kReducedPoints[element_type - 1] : kTypePoints[element_type - 1];
}

void write_run_info(ResultDatabaseWriter& w, int pairs, const char (*labels)[100], const char (*values)[100]) {
  // 212 bytes is the most a pair can take: three ints (12 bytes) and two texts of up to 100 bytes
  // each. Shorter texts leave the record smaller than this.
  RecordBuffer r(record_size(2) + static_cast<std::size_t>(pairs) * 212);
  r.put_int(record_tag::run_info);
  r.put_int(0);
  for (int i = 0; i < pairs; ++i) {
    const int a = text_length(labels[i]);
    const int b = text_length(values[i]);
    r.put_int(1);
    // Both lengths go ahead of the texts, which are stored without a terminator; a reader needs
    // them to find where the label ends and the value begins.
    r.put_int(a);
    r.put_int(b);
    r.put_raw(labels[i], static_cast<std::size_t>(a));
    r.put_raw(values[i], static_cast<std::size_t>(b));
  }
  w.write_record(std::move(r));
}

// IDs go out in internal order from 1, so the place in the record stands for the internal node
// number: the third ID belongs to internal node 3.
void write_node_ids(ResultDatabaseWriter& w, int node_count) {
  RecordBuffer r(record_size(2 + static_cast<std::size_t>(node_count)));
  r.put_int(record_tag::node_ids);
  r.put_int(0);
  for (int i = 1; i <= node_count; ++i) r.put_int(node_i2u(i));
  w.write_record(std::move(r));
}

// Three words per spring: its ID as given, then its two end nodes turned from internal numbers
// into user IDs.
void write_springs(ResultDatabaseWriter& w, int count, const std::int32_t* ids, const std::int32_t* first_nodes,
                   const std::int32_t* second_nodes) {
  RecordBuffer r(record_size(2 + 3 * static_cast<std::size_t>(count)));
  r.put_int(record_tag::springs);
  r.put_int(0);
  for (int i = 0; i < count; ++i) {
    r.put_int(ids[i]);
    r.put_int(node_i2u(first_nodes[i]));
    r.put_int(node_i2u(second_nodes[i]));
  }
  w.write_record(std::move(r));
}

void write_spr_ids(ResultDatabaseWriter& w, int count, const std::int32_t* records) {
  RecordBuffer r(record_size(2 + static_cast<std::size_t>(count)));
  r.put_int(record_tag::spr_ids);
  r.put_int(0);
  // Each connector takes 50 ints and its ID is the first of them. The index is widened before
  // multiplying, since 50 * i would overflow a 32-bit int from about 43 million connectors.
  for (int i = 0; i < count; ++i) r.put_int(records[50 * static_cast<std::int64_t>(i)]);
  w.write_record(std::move(r));
}

void write_rebar_bars(ResultDatabaseWriter& w, int count, const std::int32_t* records) {
  RecordBuffer r(record_size(2 + 3 * static_cast<std::size_t>(count)));
  r.put_int(record_tag::rebar_bars);
  r.put_int(0);
  for (int i = 0; i < count; ++i) {
    // The rebar_bar_i positions count from 1, so 1 is taken off each of them below to index from
    // the start of the bar's record.
    const std::int32_t* b = records + std::int64_t{kRebarRecordSize} * i;
    r.put_int(b[rebar_bar_i::part_id - 1]);
    r.put_int(node_i2u(b[rebar_bar_i::fe_node_1 - 1]));
    r.put_int(node_i2u(b[rebar_bar_i::fe_node_2 - 1]));
  }
  w.write_record(std::move(r));
}

void write_element_ids(ResultDatabaseWriter& w, const ElementBlockHeader& h) {
  // element_i2u_ takes the mesh type, not the database code kept in the header, and takes both
  // arguments by address, so the type needs a variable of its own.
  const int type = element_type_from_code(h.type_code);
  RecordBuffer r(record_size(3 + static_cast<std::size_t>(h.element_count)));
  r.put_int(record_tag::element_ids);
  r.put_int(h.state);
  r.put_int(h.type_code);
  for (int i = 1; i <= h.element_count; ++i) r.put_int(element_i2u_(&i, &type));
  w.write_record(std::move(r));
}

void write_element_parts(ResultDatabaseWriter& w, const ElementBlockHeader& h, const std::int32_t* part) {
  RecordBuffer r(record_size(3 + static_cast<std::size_t>(h.element_count)));
  r.put_int(record_tag::element_parts);
  r.put_int(h.state);
  r.put_int(h.type_code);
  // The part array is read from 0 in the same element order as write_element_ids, so entry i of
  // both records describes the same element.
  for (int i = 0; i < h.element_count; ++i) r.put_int(part_i2u(part[i]));
  w.write_record(std::move(r));
}

// Writes the nodes of all elements in one run, nodes_per_element at a time, with no separators; a
// reader needs that count to cut the run into elements.
void write_connectivity(ResultDatabaseWriter& w, const ElementBlockHeader& h, const std::int32_t* split_map,
                        int node_count, const std::int32_t* node, bool remap) {
  const std::int64_t slots = static_cast<std::int64_t>(h.element_count) * h.nodes_per_element;
  // Three header ints, ten words for the name field and one word per node slot. The slot count is
  // formed in 64 bits, as elements times nodes can pass the int range.
  RecordBuffer r(record_size(3 + 10 + static_cast<std::size_t>(slots)));
  r.put_int(record_tag::connectivity);
  r.put_int(h.state);
  r.put_int(h.type_code);
  r.put_name("Structure");
  // Shell blocks (code 100) keep their own nodes even when remapping is asked for, and a null map
  // turns remapping off.
  const bool mapped = remap && split_map != nullptr && h.type_code != 100;
  for (std::int64_t k = 0; k < slots; ++k) {
    int n = node[k];
    // A zero in the map means the node stands for itself. If split_map[4] is 120, node 5 is
    // written as the user ID of node 120. The range test comes first, so a number outside 1 to
    // node_count never indexes the map. The replacement is done on internal numbers, before
    // node_i2u.
    if (mapped && n >= 1 && n <= node_count && split_map[n - 1] != 0) n = split_map[n - 1];
    r.put_int(node_i2u(n));
  }
  w.write_record(std::move(r));
}

void write_sph_numbering(ResultDatabaseWriter& w, int particle_count) {
  RecordBuffer r(record_size(2 + static_cast<std::size_t>(particle_count)));
  r.put_int(record_tag::sph_numbers);
  r.put_int(0);
  // Particles are numbered from 0 and not converted to user IDs, unlike nodes and elements.
  for (int i = 0; i < particle_count; ++i) r.put_int(i);
  w.write_record(std::move(r));
}

void write_sph_parts(ResultDatabaseWriter& w, int particle_count, const std::int32_t* part) {
  RecordBuffer r(record_size(2 + static_cast<std::size_t>(particle_count)));
  r.put_int(record_tag::sph_parts);
  r.put_int(0);
  for (int i = 0; i < particle_count; ++i) r.put_int(part_i2u(part[i]));
  w.write_record(std::move(r));
}

// ------------------------------------------------------------- node records

void write_node_vector_field(ResultDatabaseWriter& w, int state, int n, const double* values, std::string_view name,
                             int code) {
  // Node vectors stay in double precision: 24 bytes per node after a 52-byte head. The values are
  // copied as one block, so they must lie as packed triples, not with the stride of four used for
  // SPH and particle vectors.
  RecordBuffer r(record_size(3 + 10) + 24 * static_cast<std::size_t>(n));
  r.put_int(record_tag::node_vector);
  r.put_int(state);
  r.put_int(code);
  r.put_name(name);
  r.put_raw(values, 24 * static_cast<std::size_t>(n));
  w.write_record(std::move(r));
}

void write_node_scalar_field(ResultDatabaseWriter& w, int state, int n, const float* values, std::string_view name) {
  RecordBuffer r(record_size(3 + 10 + static_cast<std::size_t>(n)));
  r.put_int(record_tag::node_scalar);
  r.put_int(state);
  r.put_int(field_code::node_scalar);
  r.put_name(name);
  // Copied as one block of floats, one per node in internal order, so the array must hold n values
  // without gaps.
  r.put_raw(values, 4 * static_cast<std::size_t>(n));
  w.write_record(std::move(r));
}

void write_inactive_nodes(ResultDatabaseWriter& w, int state, int n, const std::int32_t* status) {
  // No size is given up front because the number of inactive nodes is known only after the scan.
  RecordBuffer r;
  r.put_int(record_tag::inactive_nodes);
  r.put_int(state);
  for (int i = 0; i < n; ++i)
    if (status[i] == 1) r.put_int(node_i2u(i + 1));
  // Eight bytes are the tag and the state alone, so a state without inactive nodes gets no record
  // at all.
  if (r.size() > 8) w.write_record(std::move(r));
}

// Entries are ten ints apart. One is picked when its third int is 2, and its first int is the
// internal node to report.
void write_failed_tied_nodes(ResultDatabaseWriter& w, int state, int count, const std::int32_t* entries,
                             const std::int32_t* node_flags, int node_count) {
  RecordBuffer r;
  r.put_int(record_tag::failed_tied_nodes);
  r.put_int(state);
  for (int i = 0; i < count; ++i) {
    const std::int32_t* e = entries + 10 * static_cast<std::int64_t>(i);
    if (e[2] != 2) continue;
    const int n = e[0];
    // A null node_flags means no filtering. A node outside 1 to node_count counts as not flagged,
    // which keeps the lookup in bounds and still lets the node be written.
    const bool flagged = node_flags != nullptr && n >= 1 && n <= node_count && node_flags[n - 1] != 0;
    if (!flagged) r.put_int(node_i2u(n));
  }
  if (r.size() > 8) w.write_record(std::move(r));
}

// Uses the same stride and the same test on the third int as write_failed_tied_nodes, but takes no
// node flags; the fourth int is written unchanged.
void write_failed_tied_values(ResultDatabaseWriter& w, int state, int count, const std::int32_t* entries) {
  RecordBuffer r;
  r.put_int(record_tag::failed_tied_values);
  r.put_int(state);
  for (int i = 0; i < count; ++i) {
    const std::int32_t* e = entries + 10 * static_cast<std::int64_t>(i);
    if (e[2] == 2) r.put_int(e[3]);
  }
  if (r.size() > 8) w.write_record(std::move(r));
}

// ------------------------------------------------------- connector records

namespace {
// Words of an SPR connector's real record (from 0): its state (the display
// cylinders and radii) and its damage.
constexpr int kSprStateFirst = 30, kSprStateWords = 14, kSprDamage = 44;
}  // namespace

void write_failed_springs(ResultDatabaseWriter& w, int state, int count, const std::int32_t* ids,
                          const std::int32_t* failed) {
  RecordBuffer r;
  r.put_int(record_tag::failed_springs);
  r.put_int(state);
  for (int i = 0; i < count; ++i)
    if (failed[i] != 0) r.put_int(ids[i]);
  // As with the node lists, a record holding only its two header ints is dropped, so no failed
  // springs means no record.
  if (r.size() > 8) w.write_record(std::move(r));
}

void write_spr_state(ResultDatabaseWriter& w, int state, int count, const double* reals) {
  RecordBuffer r(record_size(2 + kSprStateWords * static_cast<std::size_t>(count)));
  r.put_int(record_tag::spr_state);
  r.put_int(state);
  for (int i = 0; i < count; ++i) {
    // Real records are 60 doubles apart, and the state takes words 30 to 43 of each. For connector
    // 2 that is 150 to 163 in the array; the damage follows at word 44.
    const double* c = reals + 60 * static_cast<std::int64_t>(i) + kSprStateFirst;
    for (int k = 0; k < kSprStateWords; ++k) r.put_float(static_cast<float>(c[k]));
  }
  w.write_record(std::move(r));
}

void write_spr_damage(ResultDatabaseWriter& w, int state, int count, const std::int32_t* ints, const double* reals,
                      std::string_view name) {
  RecordBuffer r(record_size(2 + 10 + static_cast<std::size_t>(count)));
  r.put_int(record_tag::spr_damage);
  r.put_int(state);
  r.put_name(name);
  // Damage goes out as one float per connector in the order of write_spr_ids, which is how a
  // reader ties a value to its connector.
  for (int i = 0; i < count; ++i) r.put_float(static_cast<float>(reals[60 * static_cast<std::int64_t>(i) + kSprDamage]));
  w.write_record(std::move(r));
  // Every connector is a group of its own, its damage its range.
  for (int i = 0; i < count; ++i) {
    const float d = static_cast<float>(reals[60 * static_cast<std::int64_t>(i) + kSprDamage]);
    // A group of one has equal minimum and maximum, so d fills both. The ID comes from the 50-int
    // record while the damage comes from the 60-double record: the two strides must not be mixed
    // up.
    w.add_range(i, RangeEntry{std::string(name.substr(0, kNameFieldBytes)), d, d, kRangeSourceSpr, 53,
                              kGroupSprConnector, ints[50 * static_cast<std::int64_t>(i)]});
  }
}

// ------------------------------------------------------------------- SPH

namespace {

// Groups from part_count upward have no entry in group_ids and get ID 0: with three parts and four
// groups, group 3 gives 0. The header is held by reference, so the returned function must not
// outlive it.
auto sph_group_id(const SphHeader& h, const std::int32_t* group_ids) {
  return [&h, group_ids](int g) { return g < h.part_count ? group_ids[g] : 0; };
}

// Writes 13 words, three ints and the ten-word name, which is the 3 + 10 in the size of each
// record that starts with it.
void sph_head(RecordBuffer& r, int tag, const SphHeader& h, int code, std::string_view name) {
  r.put_int(tag);
  r.put_int(h.state);
  r.put_int(code);
  r.put_name(name);
}

}  // namespace

// Packs the record and gathers the ranges in one pass. Values are four floats apart, of which
// three are written. Without a reference array no displacement ranges are made.
void write_sph_vector_field(ResultDatabaseWriter& w, const SphHeader& h, const std::int32_t* order,
                            const std::int32_t* failed, const std::int32_t* group, const std::int32_t* group_ids,
                            const float* values, const float* reference, std::string_view name, int code) {
  RecordBuffer r(record_size(3 + 10 + 3 * static_cast<std::size_t>(h.count)));
  sph_head(r, record_tag::sph_vector, h, code, name);
  // Four quantities per group: the three components at 0 to 2 and their magnitude at 3. The second
  // set holds the same for the displacement from the reference.
  GroupRanges ranges(h.group_count, 4);
  GroupRanges shift(h.group_count, 4);
  bool any = false;
  for (int k = 0; k < h.count; ++k) {
    // k is the place in the record and i the particle's index in the input arrays; every array is
    // read through i, so values, flags and groups stay matched.
    const int i = order[k];
    const float* v = values + 4 * static_cast<std::int64_t>(i);
    r.put_float(v[0]);
    r.put_float(v[1]);
    r.put_float(v[2]);
    // Failed particles are skipped only after their values are written: the record must keep one
    // triple for each place in the order, while the ranges cover live particles alone.
    if (failed[i] != 0) continue;
    any = true;
    const int g = group[i];
    for (int c = 0; c < 3; ++c) ranges.add(g, c, v[c]);
    ranges.add(g, 3, magnitude3(v[0], v[1], v[2]));
    if (reference != nullptr) {
      const float* q = reference + 4 * static_cast<std::int64_t>(i);
      const float d[3] = {v[0] - q[0], v[1] - q[1], v[2] - q[2]};
      for (int c = 0; c < 3; ++c) shift.add(g, c, d[c]);
      shift.add(g, 3, magnitude3(d[0], d[1], d[2]));
    }
  }
  w.write_record(std::move(r));
  // With no live particle nothing was fed in, so zeros replace the accumulators' starting values
  // before they reach the range table.
  if (!any) {
    ranges.zero_all();
    shift.zero_all();
  }
  const auto id = sph_group_id(h, group_ids);
  // Coordinates give codes 18 to 20 without their magnitude, then 21 to 24 for displacement with
  // its magnitude; velocity gives 25 to 28. Any other code still writes its record but adds no
  // ranges.
  if (code == field_code::coordinates) {
    for (int c = 0; c < 3; ++c) add_group_ranges(w, ranges, c, name_by_code(18 + c), kRangeSourceSph, 18 + c, kGroupSph, id);
    if (reference != nullptr)
      for (int c = 0; c < 4; ++c) add_group_ranges(w, shift, c, name_by_code(21 + c), kRangeSourceSph, 21 + c, kGroupSph, id);
  } else if (code == field_code::velocity) {
    for (int c = 0; c < 4; ++c) add_group_ranges(w, ranges, c, name_by_code(25 + c), kRangeSourceSph, 25 + c, kGroupSph, id);
  }
}

void write_sph_scalar_field(ResultDatabaseWriter& w, const SphHeader& h, const std::int32_t* order,
                            const std::int32_t* failed, const std::int32_t* group, const std::int32_t* group_ids,
                            const float* values, std::string_view name, int code) {
  RecordBuffer r(record_size(3 + 10 + static_cast<std::size_t>(h.count)));
  sph_head(r, record_tag::sph_scalar, h, code, name);
  GroupRanges ranges(h.group_count, 1);
  bool any = false;
  for (int k = 0; k < h.count; ++k) {
    const int i = order[k];
    r.put_float(values[i]);
    if (failed[i] != 0) continue;
    any = true;
    ranges.add(group[i], 0, values[i]);
  }
  w.write_record(std::move(r));
  if (!any) ranges.zero_all();
  // Every SPH scalar shares code 53, so the name is what keeps two of them apart in the range
  // table.
  add_group_ranges(w, ranges, 0, name, kRangeSourceSph, 53, kGroupSph, sph_group_id(h, group_ids));
}

void write_sph_failed(ResultDatabaseWriter& w, const SphHeader& h, const std::int32_t* order,
                      const std::int32_t* failed, const std::int32_t* ghost) {
  RecordBuffer r;
  r.put_int(record_tag::failed_sph);
  r.put_int(h.state);
  for (int k = 0; k < h.count; ++k) {
    const int i = order[k];
    // Lists input indexes from 0, in output order. Ghost particles count as failed here when a
    // ghost array is given.
    if (failed[i] > 0 || (ghost != nullptr && ghost[i] > 0)) r.put_int(i);
  }
  // Written even when no particle is listed, unlike the node and spring lists, so a state then has
  // a record with just its two header ints.
  w.write_record(std::move(r));
}

// ------------------------------------------------------------- particles

namespace {

void particle_head(RecordBuffer& r, int tag, int state, int id, int type_code) {
  r.put_int(tag);
  r.put_int(state);
  r.put_int(id);
  r.put_int(type_code);
}

}  // namespace

void write_particle_flags(ResultDatabaseWriter& w, int state, const std::int32_t* flags, int id, int type_code,
                          int count) {
  // 20 bytes are the four ints of the head and the count of zero flags; one byte per particle
  // follows.
  RecordBuffer r(20 + static_cast<std::size_t>(count));
  particle_head(r, record_tag::particle_flags, state, id, type_code);
  // A zero flag marks a particle that counts, and the bytes turn this round. Flags 0, 3, 0 give a
  // count of 2 and bytes 1, 0, 1.
  r.put_int(static_cast<std::int32_t>(std::count(flags, flags + count, 0)));
  for (int i = 0; i < count; ++i) r.put_byte(flags[i] == 0 ? 1 : 0);
  w.write_record(std::move(r));
}

void write_particle_vector_field(ResultDatabaseWriter& w, int state, int group, const std::int32_t* flags, int id,
                                 int type_code, int code, const float* values, int count) {
  RecordBuffer r(20 + 12 * static_cast<std::size_t>(count));
  particle_head(r, record_tag::particle_vector, state, id, type_code);
  r.put_int(code);
  // A call covers one particle domain, so the local ranges have a single group 0; the group
  // argument matters only when the results are passed to add_range.
  GroupRanges ranges(1, 4);
  bool any = false;
  for (int i = 0; i < count; ++i) {
    const float* v = values + 4 * static_cast<std::int64_t>(i);
    r.put_float(v[0]);
    r.put_float(v[1]);
    r.put_float(v[2]);
    // The test follows the writes, so flagged particles keep their place in the record but do not
    // widen the ranges.
    if (flags[i] != 0) continue;
    any = true;
    for (int c = 0; c < 3; ++c) ranges.add(0, c, v[c]);
    ranges.add(0, 3, magnitude3(v[0], v[1], v[2]));
  }
  w.write_record(std::move(r));
  if (!any) ranges.zero_all();
  // Only coordinates are told apart: any other code is filed under 25 to 28, with the magnitude as
  // fourth. The magnitude of coordinates is gathered but not passed on.
  const int first = code == field_code::coordinates ? 18 : 25;
  const int components = code == field_code::coordinates ? 3 : 4;
  for (int c = 0; c < components; ++c) {
    RangeEntry e{std::string(name_by_code(first + c)), ranges.at(0, c).minimum, ranges.at(0, c).maximum,
                 kRangeSourceParticles, first + c, kGroupParticleDomain, id};
    w.add_range(group, e);
  }
}

void write_particle_scalar_field(ResultDatabaseWriter& w, int state, int group, const std::int32_t* flags, int id,
                                 int type_code, const float* values, std::string_view name, int count) {
  // Four head ints and the field code make 20 bytes, the name field 40, and each value 4.
  RecordBuffer r(20 + 40 + 4 * static_cast<std::size_t>(count));
  particle_head(r, record_tag::particle_scalar, state, id, type_code);
  r.put_int(field_code::particle_scalar);
  r.put_name(name);
  RangeAccumulator range;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    r.put_float(values[i]);
    if (flags[i] != 0) continue;
    any = true;
    range.add(values[i]);
  }
  w.write_record(std::move(r));
  if (!any) range.zero();
  // The name is cut to the length of the name field, as add_group_ranges does, so the range
  // entries carry no more of it than the field can hold.
  w.add_range(group, RangeEntry{std::string(name.substr(0, kNameFieldBytes)), range.minimum, range.maximum,
                                kRangeSourceParticles, 53, kGroupParticleDomain, id});
}

// Writes no record: displacement is only summed up as ranges, codes 21 to 24, from two position
// arrays with four floats per particle. Both must list the particles in the same order as the
// flags.
void add_particle_displacement_ranges(ResultDatabaseWriter& w, int group, const std::int32_t* flags, int id,
                                      const float* initial, const float* current, int count) {
  GroupRanges ranges(1, 4);
  bool any = false;
  for (int i = 0; i < count; ++i) {
    if (flags[i] != 0) continue;
    any = true;
    const float* a = initial + 4 * static_cast<std::int64_t>(i);
    const float* b = current + 4 * static_cast<std::int64_t>(i);
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    for (int c = 0; c < 3; ++c) ranges.add(0, c, d[c]);
    ranges.add(0, 3, magnitude3(d[0], d[1], d[2]));
  }
  if (!any) ranges.zero_all();
  for (int c = 0; c < 4; ++c)
    w.add_range(group, RangeEntry{std::string(name_by_code(21 + c)), ranges.at(0, c).minimum,
                                  ranges.at(0, c).maximum, kRangeSourceParticles, 21 + c, kGroupParticleDomain, id});
}

// ------------------------------------------------------------ range table

void write_range_table(ResultDatabaseWriter& w, int state, int groups, const std::vector<RangeEntry>& entries) {
  // 12 header bytes, 16 per entry (kind, ID, minimum, maximum) and 48 per full block (a 40-byte
  // name and two ints). Six entries in two groups make three blocks: 12 + 96 + 144 = 252. The max
  // keeps zero groups from dividing by zero.
  RecordBuffer r(12 + entries.size() * 16 + (entries.size() / std::max(groups, 1)) * 48);
  r.put_int(record_tag::ranges);
  r.put_int(state);
  r.put_int(groups);
  std::size_t i = 0;
  while (i < entries.size()) {
    // One variable: entries up to the next change of name, source or code,
    // and at most G of them, so that a variable that two group kinds carry
    // (solid and shell parts) gives two blocks of G even where its two runs
    // of entries meet: a reader takes every block as G entries.
    const std::size_t block = static_cast<std::size_t>(std::max(groups, 1));
    // Starting at i + 1 makes each block take at least one entry, so the loop always moves on.
    // Only neighbours are compared, so the entries of a variable must already stand together. With
    // two groups, A A A A B B splits into A A, A A and B B.
    std::size_t j = i + 1;
    while (j < entries.size() && j - i < block && entries[j].name == entries[i].name &&
           entries[j].source == entries[i].source && entries[j].code == entries[i].code)
      ++j;
    r.put_name(entries[i].name);
    r.put_int(entries[i].source);
    r.put_int(entries[i].code);
    // A block is stored by column: all kinds, then all IDs, all minima and all maxima. A reader
    // steps from one column to the next by the group count, so the order of these four loops is
    // part of the format.
    for (std::size_t k = i; k < j; ++k) r.put_int(entries[k].group_kind);
    for (std::size_t k = i; k < j; ++k) r.put_int(entries[k].group_id);
    for (std::size_t k = i; k < j; ++k) r.put_float(entries[k].minimum);
    for (std::size_t k = i; k < j; ++k) r.put_float(entries[k].maximum);
    i = j;
  }
  w.write_record(std::move(r));
}
