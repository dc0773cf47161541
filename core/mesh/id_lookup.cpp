/*
 * Translates between user IDs and internal indices held in the shared integer pool. Most look-ups
 * are linear scans through scan_records, each with the stride and key position of its own table.
 * Nodes and elements instead use a table addressed by ID or a binary search in sorted IDs, and the
 * layout in use is worked out from array lengths. A failed look-up gives 0, after an error report
 * where the function takes a non-zero command. allocate_element_id_maps must have reserved the
 * element maps, and their entries must be filled, before element IDs are resolved.
 */
#include "core/mesh/id_lookup.h"

#include <algorithm>
#include <cstdint>

#include "core/database/allocation.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"

namespace {


// Index-to-ID read with index 0 giving 0.
int direct_or_zero(std::int64_t base, int index) { return index == 0 ? 0 : pool_i[base + index - 1]; }

// Unknown ID under a command: input error with the command, no line position,
// ending the run.
// An unknown ID of a command: at the record, line and field the context
// names when the caller set it for this command, else without position.
int report_unknown(int command, int message) {
  // Command 0 asks for a silent look-up: the caller handles the 0 itself.
  if (command == 0) return 0;
  const bool positioned = message_context().command == command && message_context().record != 0;
  input_error(command, positioned ? -1 : 0, positioned ? -1 : 0, positioned ? -1 : 0, message, 1);
  return 0;
}

}  // namespace

// First record (from 1) of `count` records of `stride` integers starting at
// `base` whose integer `key` (from 1) equals id; 0 when none.
int scan_records(std::int64_t base, int count, int stride, int key, int id) {
  // With duplicate IDs the lowest record wins. For stride 20 and key 7, record 3 is tested at base
  // + 46.
  for (int i = 1; i <= count; ++i)
    if (pool_i[base + static_cast<std::int64_t>(i - 1) * stride + key - 1] == id) return i;
  return 0;
}

// Needs ids in ascending order. In {10, 20, 40}, ID 20 gives position 2, while ID 30 lands on 40,
// fails the comparison and gives 0.
std::int64_t sorted_id_position(const std::int32_t* ids, std::int64_t count, std::int32_t id) {
  const std::int32_t* at = std::lower_bound(ids, ids + count, id);
  return at != ids + count && *at == id ? at - ids + 1 : 0;
}

std::int64_t node_direct_ids() {
  const int slot = named_slot::ip_node_u2i;
  return pool_slots[POOL_I][slot + 1].first - pool_slots[POOL_I][slot].first;
}

int node_u2i(int id, int command) {
  if (id >= 1 && id <= model_counts.max_node_id) {
    // IDs within the direct table are read at once; larger ones are searched in ip_node_i2u. The
    // position found there is itself the node index, so in that case the array must be ascending.
    // A 0 in the direct table marks an unused ID.
    const int index = id <= node_direct_ids()
                          ? pool_i[ip_node_u2i + id - 1]
                          : static_cast<int>(sorted_id_position(pool_i + ip_node_i2u, model_counts.node_count, id));
    if (index != 0) return index;
  }
  return report_unknown(command, kMessageInvalidNodeId);
}

// Scans the stored node commands rather than the node maps, so it does not depend on ip_node_u2i;
// the result is a record number.
int node_u2i_search(int id) { return scan_records(ip_ikey[kCodeNode], keyword_record_counts[kCodeNode], 1, 1, id); }

int node_i2u(int index) { return direct_or_zero(ip_node_i2u, index); }

int mat_u2i(int id) { return scan_records(ip_mat_i2u, model_counts.material_count, 1, 1, id); }

int mat_i2u(int index) { return direct_or_zero(ip_mat_i2u, index); }

int mat_type(int material) { return pool_i[ip_mat_type + material - 1]; }

int eos_i2u(int index) { return direct_or_zero(ip_eos_i2u, index); }

int part_u2i(int id, int command) {
  const int part = scan_records(ip_part_i2u, model_counts.part_count, 1, 1, id);
  return part != 0 ? part : report_unknown(command, kMessageInvalidPartId);
}

int part_i2u(int part) { return direct_or_zero(ip_part_i2u, part); }

int part_mat(int part) { return pool_i[ip_part_matid + part - 1]; }

// Goes from part to material to type without checks, so the part and its material index must both
// be at least 1.
int part_mat_type(int part) { return pool_i[ip_mat_type + pool_i[ip_part_matid + part - 1] - 1]; }

// Gives the ordinal of the rigid body whose stored part entry equals the argument, or 0 when the
// part belongs to none.
int rigid_body_of_part(int part) { return scan_records(ip_rigid_pid, model_counts.rigid_body_count, 1, 1, part); }

int solid_element_i2u(int e, int type) {
  return is_solid_type(type) ? pool_i[element_position(element_arrays::i2u.base(type), e, 1)] : 0;
}

// Recovers the layout from the array length. With a largest ID of 1000, 3000 integers mean one
// triple per possible ID, while 400 mean 100 elements at four integers each.
ElementIdMap element_id_map() {
  const int slot = named_slot::ip_element_u2i;
  const std::int64_t length = pool_slots[POOL_I][slot + 1].first - pool_slots[POOL_I][slot].first;
  ElementIdMap map;
  map.direct = length == 3 * std::int64_t{model_counts.max_element_id};
  map.entries = map.direct ? model_counts.max_element_id : length / 4;
  return map;
}

std::int32_t ElementIdMap::id(std::int64_t j) const {
  return direct ? static_cast<std::int32_t>(j) : pool_i[ip_element_u2i + j - 1];
}

// The range check comes first because the direct layout uses the ID as position unchecked. A
// direct entry can still belong to an ID that no element has.
std::int64_t ElementIdMap::entry(std::int32_t id) const {
  if (id < 1 || id > model_counts.max_element_id) return 0;
  return direct ? id : sorted_id_position(pool_i + ip_element_u2i, entries, id);
}

// In the sorted layout the ID list comes before the triples: with 100 entries, triple 2 starts at
// offset 103. Integer 1 of a triple is the element index and integer 3 its type.
std::int32_t* ElementIdMap::u2i(std::int64_t j) const {
  return pool_i + ip_element_u2i + (direct ? 0 : entries) + 3 * (j - 1);
}

// Pairs carry no ID list in either layout; position j is shared with the triples.
std::int32_t* ElementIdMap::u2k(std::int64_t j) const { return pool_i + ip_element_u2k + 2 * (j - 1); }

void allocate_element_id_maps(std::vector<std::int32_t> ids) {
  const std::int64_t n = static_cast<std::int64_t>(ids.size());
  const std::int64_t largest = model_counts.max_element_id;
  const bool direct = direct_id_table(largest, n);
  const std::int64_t entries = direct ? largest : n;
  {
    const PoolMoveBatch batch;
    // These factors must agree with element_id_map, which tells the layouts apart by the resulting
    // length.
    if (entries > 0) db_extend_long("ip_element_u2i", 0, (direct ? 3 : 4) * entries, "i");
    if (entries > 0) db_extend_long("ip_element_u2k", 0, 2 * entries, "i");
  }
  // In the direct layout the position is the ID, so no list is stored.
  if (direct) return;
  // The binary search depends on this order. Triples and pairs follow it too, so they must be
  // placed through entry(id), not in the order the IDs were passed.
  std::sort(ids.begin(), ids.end());
  std::copy(ids.begin(), ids.end(), pool_i + ip_element_u2i);
}

// Takes the detour from index to user ID to map entry, since the pairs are stored by ID. Both
// outputs stay 0 for other element types and unmapped IDs.
void element_u2k_entry(int e, int type, int& first, int& second) {
  first = second = 0;
  int id;
  if (is_solid_type(type))
    id = pool_i[element_position(element_arrays::i2u.base(type), e, 1)];
  else if (type == ELEMENT_SHELL)
    id = pool_i[ip_shell_i2u + e - 1];
  else
    return;
  const ElementIdMap map = element_id_map();
  const std::int64_t j = map.entry(id);
  if (j == 0) return;
  first = map.u2k(j)[0];
  second = map.u2k(j)[1];
}

// The returned type doubles as the success flag: 0 means not found, with index and type cleared.
int element_u2i(int id, int& index, int& type) {
  index = type = 0;
  const ElementIdMap map = element_id_map();
  const std::int64_t j = map.entry(id);
  if (j == 0) return 0;
  index = map.u2i(j)[0];
  type = map.u2i(j)[2];
  return type;
}

int csys_u2i(int id, int command) {
  const int csys = scan_records(ip_csys_idat, model_counts.csys_count, 20, 1, id);
  return csys != 0 ? csys : report_unknown(command, kMessageInvalidCoordinateSystemIdSpelled);
}

int csys_type(int csys) { return pool_i[element_position(ip_csys_idat, csys, 20, 1)]; }

int curve_u2i_search(int id) {
  // Curves and functions share one table, so the scan has to cover both counts.
  return scan_records(ip_lc_idat, model_counts.curve_count + model_counts.function_count, 10, 1, id);
}

int curve_i2u(int curve) { return curve == 0 ? 0 : pool_i[element_position(ip_lc_idat, curve, 10)]; }

int field_u2i(int id) { return scan_records(ip_field_idata, model_counts.field_count, 10, 1, id); }

int table_u2i(int id) { return scan_records(ip_table_idata, model_counts.table_count, 100, 1, id); }

int sensor_u2i(int id) { return scan_records(ip_sensor_idata, model_counts.sensor_count, 20, 1, id); }

int sensor_thickness_u2i(int id) {
  return scan_records(ip_sensor_thk_idata, model_counts.thickness_sensor_count, 100, 1, id);
}

// Unlike the neighbouring tables, the joint's ID is integer 7 of its record.
int joint_u2i(int id) { return scan_records(ip_joint_idata, model_counts.joint_count, 100, 7, id); }

int part_command_index(int id) {
  // Records of n + 5 integers: integer 1 the count n, integer 2 the part ID.
  // The scan never runs past the stored records.
  const int records = std::min(model_counts.part_count, keyword_record_counts[kCodePart]);
  std::int64_t at = ip_ikey[kCodePart];
  for (int r = 1; r <= records; ++r) {
    if (pool_i[at + 1] == id) return r;
    // Record lengths vary, so a record is reached only by walking over those before it: a count of
    // 3 makes 8 integers.
    at += pool_i[at] + 5;
  }
  return 0;
}
