// User-ID look-ups: the one place that turns the IDs of the command file into
// the 1-based indices of the model arrays and back.
//
// Nodes, elements and 3-D curves have tables indexed by user ID; the
// few materials, parts, coordinate systems, curves, fields, tables, sensors
// and joints are scanned in record order, the first match winning. A result
// of 0 always means "not found". node_u2i, part_u2i and csys_u2i double as
// input validation: with a non-zero command code an unknown ID is reported
// as an input error of that command and ends the run.
#pragma once

#include <cstdint>
#include <vector>

// Whether a table with one entry per user ID up to the largest is worth its
// memory: IDs no sparser than one in two, or none above about a million.
// Sparser IDs are looked up in a sorted list of the IDs instead, so that
// memory follows the count, not the largest ID.
inline constexpr std::int64_t kDirectIdAllowance = 1 << 20;
inline bool direct_id_table(std::int64_t largest_id, std::int64_t count) {
  return largest_id <= 2 * count + kDirectIdAllowance;
}
// Position (from 1) of id among the `count` ascending IDs at ids; 0 when absent.
std::int64_t sorted_id_position(const std::int32_t* ids, std::int64_t count, std::int32_t id);

// Nodes: ip_node_u2i maps the IDs 1 .. its length directly (the whole range
// when direct_id_table holds, else it is empty); other IDs are found in the
// ascending ip_node_i2u.
std::int64_t node_direct_ids();  // the length of ip_node_u2i
int node_u2i(int id, int command);
int node_u2i_search(int id);  // position among the stored *NODE IDs
int node_i2u(int index);
int mat_u2i(int id);
int mat_i2u(int index);
int mat_type(int material);
int eos_i2u(int index);
int part_u2i(int id, int command);
int part_i2u(int part);
int part_mat(int part);
int part_mat_type(int part);
int rigid_body_of_part(int part);  // 0 for a deformable part
int solid_element_i2u(int e, int type);  // types 1-9 only
// Element IDs: ip_element_u2i (3 integers an entry: index, type, target
// type) and ip_element_u2k (2 an entry: record, input type) hold one entry
// per user ID 1 .. the largest when direct_id_table holds for the element
// records. Otherwise ip_element_u2i begins with the IDs of all element
// records ascending (n, a repeated ID repeated) and its 3 n integers of
// entries follow, entry j for the j-th ID; ip_element_u2k has 2 n.
struct ElementIdMap {
  bool direct = true;
  std::int64_t entries = 0;  // the largest ID, or the count of record IDs

  // User ID of entry j (from 1).
  std::int32_t id(std::int64_t j) const;
  // Entry of a user ID (from 1; 0 when the maps have none).
  std::int64_t entry(std::int32_t id) const;
  std::int32_t* u2i(std::int64_t j) const;
  std::int32_t* u2k(std::int64_t j) const;
  // Whether entry j is the first of its ID (a repeated ID has one entry in use).
  bool first_of_id(std::int64_t j) const { return direct || j == 1 || id(j) != id(j - 1); }
};
// The maps as they are laid out now.
ElementIdMap element_id_map();
// Sizes the maps for the element records' IDs and, for sparse IDs, writes
// them ascending; `ids` are the IDs of all solid and shell records.
void allocate_element_id_maps(std::vector<std::int32_t> ids);
// Calls fn(id) for every element user ID of the maps in ascending order,
// each once (the entry may be empty).
template <typename Fn>
void for_each_element_id(Fn&& fn) {
  const ElementIdMap map = element_id_map();
  for (std::int64_t j = 1; j <= map.entries; ++j)
    if (map.first_of_id(j)) fn(map.id(j));
}

// The two ip_element_u2k integers of the element's user ID (types 1-9 and
// shell; both 0 otherwise).
void element_u2k_entry(int e, int type, int& first, int& second);
// Index and type of an element user ID; the result is the type (0 when unknown).
int element_u2i(int id, int& index, int& type);
int csys_u2i(int id, int command);
int csys_type(int csys);
int curve_u2i_search(int id);  // curves and functions together
int curve_i2u(int curve);
int field_u2i(int id);
// First record (from 1) of `count` records of `stride` integers starting at
// `base` whose integer `key` (from 1) equals id; 0 when none.
int scan_records(std::int64_t base, int count, int stride, int key, int id);
int table_u2i(int id);
int sensor_u2i(int id);
int sensor_thickness_u2i(int id);
int joint_u2i(int id);
// Ordinal of the first stored *PART record with that part ID.
int part_command_index(int id);

// Message numbers of the validating look-ups.
