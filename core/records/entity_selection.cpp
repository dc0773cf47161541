/*
 * Turns an entity, given as a type and an ID, into 0/1 flags on nodes, and derives face and
 * element selections from such flags. The node routines add to the array they are given, so a
 * caller wanting one entity alone passes it zeroed. Faces follow from their four corners or, for
 * most geometries, from their centre; elements follow from all their nodes. An ID that cannot be
 * resolved mostly comes back as -1 through the reference argument, and command 0 keeps the errors
 * raised here silent. Flags are stored at internal index minus one, except in the routine that
 * reads the stored keyword lines, which works with node IDs.
 */
#include "core/records/entity_selection.h"

#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/records/selection_expressions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/messages.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/geometry.h"
#include "core/mesh/geometry_queries.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/element_records.h"
#include "core/records/geometry_selection.h"
#include "core/records/sets.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kShellInts = 6;
// Integers per edge record: the two end nodes come first, then two higher-order nodes, where 0
// means none.
constexpr int kEdgeRecord = 6;
// Command under which the complete-node selection reports an unknown node.

int node_count() { return model_counts.node_count; }

// Nodes of element e of a family (solids: the type's node positions; shells:
// four, the fourth only when non-zero), zero positions skipped.
template <typename Visit>
void for_element_nodes(int e, int type, Visit&& visit) {
  // Zeroed first, so a position that element_nodes_ leaves unwritten reads as 0 and is skipped
  // below.
  int nodes[kMaxElementNodes] = {};
  element_nodes_(&e, &type, nodes);
  const int n = type == ELEMENT_SHELL ? kShellNodes : kTypeNodes[type - 1];
  for (int k = 0; k < n; ++k)
    if (nodes[k] != 0) visit(nodes[k]);
}

void flag_element_nodes(int e, int type, std::int32_t* flags) {
  for_element_nodes(e, type, [&](int node) { flags[node - 1] = 1; });
}

// Node-set, element-set and part-based selections for the complete variant.
void mark_element_sets_complete(int set_id, std::int32_t* flags) {
  const int sets = element_set_count();
  for (int s = 1; s <= sets; ++s) {
    if (pool_i[ip_element_set_id + s - 1] != set_id) continue;
    // The pointers count members from 1 and the end is exclusive: pointers 1 and 4 give members 1
    // to 3, whose pairs start at offsets 0, 2 and 4. Each pair holds the element and its type. The
    // outer loop does not stop at a match, so sets sharing an ID are all flagged.
    for (int m = pool_i[ip_element_set_ptr + s - 1]; m < pool_i[ip_element_set_ptr + s]; ++m) {
      const std::int32_t* pair = pool_i + ip_element_set_list + 2 * std::int64_t{m - 1};
      flag_element_nodes(pair[0], pair[1], flags);
    }
  }
}

// Flags the nodes of the solid elements (not failed) and shells whose part
// index the predicate accepts.
template <typename InParts>
void flag_nodes_of_parts(InParts in_parts, std::int32_t* node_flags) {
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const int count = model_counts.element_type_counts[type - 1];
    for (int e = 1; e <= count; ++e) {
      // The part test comes first, so the fail flag is looked up only for elements of accepted
      // parts.
      if (!in_parts(element_part(e, type)) || element_fail_flag_checked(e, type) != 0) continue;
      flag_element_nodes(e, type, node_flags);
    }
  }
  for (int s = 1; s <= model_counts.shell_count; ++s)
    if (in_parts(element_part(s, ELEMENT_SHELL))) flag_element_nodes(s, ELEMENT_SHELL, node_flags);
}

void mark_part_set_nodes(int& set_id, std::int32_t* flags, int command) {
  // At least one entry, so the list has storage even in a model without parts.
  std::vector<std::int32_t> parts(std::max(model_counts.part_count, 1));
  int count = 0;
  part_set_members(parts.data(), count, set_id, command, static_cast<int>(parts.size()));
  // The members by part index: one pass over the elements flags the nodes of
  // them all.
  std::vector<char> member(static_cast<std::size_t>(model_counts.part_count) + 1, 0);
  bool any = false;
  for (int k = 0; k < count; ++k) {
    // Set members are part IDs while elements carry part indices, hence the conversion. Unknown
    // IDs give 0 and are skipped; an ID listed twice just sets the same mark again.
    const int part = part_u2i(parts[k], 0);
    if (part == 0) continue;
    member[part] = 1;
    any = true;
  }
  if (!any) return;
  // The range test must precede the look-up, because it keeps an index outside 1 to part_count
  // from reading beyond the member array.
  flag_nodes_of_parts([&](int part) { return part >= 1 && part <= model_counts.part_count && member[part] != 0; },
                      flags);
}

// Geometry-set members from the second record position on (zeros skipped):
// a positive member adds the nodes inside it, a negative one removes them.
void mark_geometry_set_nodes(int& set_id, std::int32_t* flags, int command) {
  std::int64_t first = 0, last = 0;
  find_set_in_keywords(set_id, kKeywordSetGeometry, first, last);
  // An unknown set has no valid first and last position, so the loop must not run.
  if (set_id == -1) return;
  const int n = node_count();
  for (std::int64_t at = first; at <= last; ++at) {
    int g = set_int(kKeywordSetGeometry, at);
    if (g == 0) continue;
    if (g > 0) {
      mark_nodes_in_geometry(g, flags, command);
      continue;
    }
    // Removal in three steps: doubling turns selected nodes into 2, the marking overwrites those
    // inside with 1, and only those still at 2 are kept. Flags 1, 1, 0 become 2, 2, 0; with nodes
    // 1 and 3 inside they become 1, 2, 1 and end as 0, 1, 0. This needs flags of 0 or 1 on entry.
    // Members act in order, so a negative one removes only what was selected before it.
    for (int k = 0; k < n; ++k) flags[k] *= 2;
    g = -g;
    mark_nodes_in_geometry(g, flags, command);
    for (int k = 0; k < n; ++k) flags[k] = flags[k] == 2 ? 1 : 0;
  }
}

bool face_corners_flagged(int f, const std::int32_t* flags) {
  const std::int32_t* c = pool_i + ip_face_1 + kFaceRecord * std::int64_t{f - 1};
  // A triangular face has 0 as its fourth corner; testing the third corner again avoids reading
  // the flag at index -1.
  const int fourth = c[3] != 0 ? c[3] : c[2];
  return flags[c[0] - 1] != 0 && flags[c[1] - 1] != 0 && flags[c[2] - 1] != 0 && flags[fourth - 1] != 0;
}

// Writes value only to faces whose corners are all flagged and leaves the others alone, so value 0
// takes faces out of an existing selection.
void flag_faces_with_flagged_corners(const std::int32_t* node_flags, std::int32_t* face_flags, int value) {
  for (int f = 1; f <= model_counts.face_count; ++f)
    if (face_corners_flagged(f, node_flags)) face_flags[f - 1] = value;
}

// The face centre alone decides, so a face that reaches into the geometry with its centre outside
// is not touched. An unknown geometry changes nothing.
void flag_faces_with_centre_inside(int geometry_id, std::int32_t* face_flags, int value) {
  GeometryParams params;
  const int type = get_geometry(geometry_id, 0, params);
  if (type == GEOMETRY_NONE) return;
  for (int f = 1; f <= model_counts.face_count; ++f) {
    const double* centre = pool_r + ip_face_center + 3 * std::int64_t{f - 1};
    if (point_in_geometry(centre, params, type, 0.0)) face_flags[f - 1] = value;
  }
}

// One member of a geometry set (or of a combination) applied to the faces.
void apply_geometry_member_to_faces(int member, std::int32_t* node_flags, std::int32_t* face_flags, int command) {
  int g = std::abs(member);
  // The sign selects the action: member 7 sets the faces of geometry 7 to 1, member -7 sets them
  // back to 0.
  const int value = member > 0 ? 1 : 0;
  GeometryParams params;
  const int type = get_geometry(g, 0, params);
  if (type == GEOMETRY_SEED_NODE || type == GEOMETRY_SEED_COORDINATE) {
    // Seed geometries select nodes, so their faces are found through the corners. The node array
    // is shared scratch space between members; without clearing it, nodes of an earlier seed
    // member would add faces to this one.
    std::fill(node_flags, node_flags + node_count(), 0);
    mark_nodes_in_geometry(g, node_flags, command);
    flag_faces_with_flagged_corners(node_flags, face_flags, value);
  } else {
    flag_faces_with_centre_inside(g, face_flags, value);
  }
}

}  // namespace

// Lists the part IDs of a set, cut off at capacity. kAllParts yields the ID of each part in index
// order. The first set with a matching ID is used; if there is none, count stays 0 and set_id
// becomes -1.
void part_set_members(std::int32_t* list, int& count, int& set_id, int command, int capacity) {
  count = 0;
  if (set_id == kAllParts) {
    count = std::min(model_counts.part_count, capacity);
    for (int p = 1; p <= count; ++p) list[p - 1] = pool_i[ip_part_i2u + p - 1];
    return;
  }
  for (int s = 1; s <= model_counts.part_set_count; ++s) {
    if (pool_i[ip_part_set_id + s - 1] != set_id) continue;
    const int from = pool_i[ip_part_set_ptr + s - 1];
    const int to = pool_i[ip_part_set_ptr + s];
    for (int m = from; m < to && count < capacity; ++m) list[count++] = pool_i[ip_part_set_list + m - 1];
    return;
  }
  if (command != 0) input_error(command, -1, -1, -1, kMessageInvalidPartSetId, 1);
  set_id = -1;
}

// Returns -1 for an unknown set, which keeps it apart from an existing empty set with size 0.
int part_set_size(int set_id) {
  if (set_id == kAllParts) return model_counts.part_count;
  for (int s = 1; s <= model_counts.part_set_count; ++s)
    if (pool_i[ip_part_set_id + s - 1] == set_id) return pool_i[ip_part_set_ptr + s] - pool_i[ip_part_set_ptr + s - 1];
  return -1;
}

// Takes a part ID, not an index; an unknown one leaves the flags as they were.
void mark_part_nodes(int part_id, std::int32_t* node_flags) {
  const int part = part_u2i(part_id, 0);
  if (part == 0) return;
  flag_nodes_of_parts([part](int p) { return p == part; }, node_flags);
}

namespace {

// A node entity: an unknown node marks the entity as not found (-1; the
// look-up reports it for a command), a known node is flagged.
void mark_node_entity(int& entity_id, std::int32_t* node_flags, int command) {
  const int node = node_u2i(entity_id, command);
  if (node == 0)
    entity_id = -1;
  else
    node_flags[node - 1] = 1;
}

// A part selection: an unknown part ID becomes -1 (reported under the
// command), a known part flags its nodes.
void mark_part_entity_nodes(int& entity_id, std::int32_t* node_flags, int command) {
  if (part_u2i(entity_id, command) == 0)
    entity_id = -1;
  else
    mark_part_nodes(entity_id, node_flags);
}

}  // namespace

// Both references can change: entity_type becomes -1 for a type not handled here, while an ID that
// is not found is reported back through entity_id. Callers should test them before relying on the
// flags.
void mark_entity_nodes(std::int32_t* node_flags, int& entity_type, int& entity_id, int command) {
  switch (entity_type) {
    case ENTITY_NODE: mark_node_entity(entity_id, node_flags, command); return;
    case ENTITY_NODE_SET: mark_set_nodes(entity_id, kKeywordSetNode, node_flags); return;
    // Compares material IDs, not indices, so each element's material goes through mat_i2u. An ID
    // that no element uses flags nothing and leaves entity_id unchanged.
    case ENTITY_MATERIAL: {
      for (int type = 1; type <= kSolidTypeCount; ++type)
        for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e)
          if (mat_i2u(element_mat(e, type)) == entity_id) flag_element_nodes(e, type, node_flags);
      for (int s = 1; s <= model_counts.shell_count; ++s)
        if (mat_i2u(element_mat(s, ELEMENT_SHELL)) == entity_id) flag_element_nodes(s, ELEMENT_SHELL, node_flags);
      return;
    }
    case ENTITY_ELEMENT_SET: mark_element_set_nodes(entity_id, node_flags); return;
    case ENTITY_PART: mark_part_entity_nodes(entity_id, node_flags, command); return;
    case ENTITY_PART_SET: mark_part_set_nodes(entity_id, node_flags, command); return;
    case ENTITY_GEOMETRY_SET: mark_geometry_set_nodes(entity_id, node_flags, command); return;
    case ENTITY_GEOMETRY: mark_nodes_in_geometry(entity_id, node_flags, command); return;
    case ENTITY_EXPRESSION:
      select_nodes_by_expression(entity_id, node_flags, command);
      if (entity_id == -1 && command != 0) input_error(command, -1, -1, -1, kMessageInvalidLogicalExpressionId, 1);
      return;
    case ENTITY_ALL: std::fill(node_flags, node_flags + node_count(), 1); return;
    default:
      if (command != 0) input_error(command, -1, -1, -1, kMessageInvalidSelectionEntityType, 1);
      entity_type = -1;
      return;
  }
}

// Handles five entity types and leaves the flags untouched for any other. Only a node set needs
// the extra step for higher-order nodes, since it may list corners alone; the element and part
// cases already flag every node of their elements.
void mark_entity_nodes_complete(int entity_type, int& entity_id, std::int32_t* node_flags, int command) {
  switch (entity_type) {
    case ENTITY_NODE: mark_node_entity(entity_id, node_flags, command); return;
    case ENTITY_NODE_SET:
      mark_set_nodes(entity_id, kKeywordSetNode, node_flags);
      add_higher_order_nodes(node_flags);
      return;
    case ENTITY_ELEMENT_SET: mark_element_sets_complete(entity_id, node_flags); return;
    case ENTITY_PART: mark_part_entity_nodes(entity_id, node_flags, command); return;
    case ENTITY_PART_SET: mark_part_set_nodes(entity_id, node_flags, command); return;
    default: return;
  }
}

void add_higher_order_nodes(std::int32_t* node_flags) {
  for (int k = 1; k <= model_counts.edge_count; ++k) {
    const std::int32_t* edge = pool_i + ip_edge_1 + kEdgeRecord * std::int64_t{k - 1};
    // Both end nodes must be selected before the nodes between them follow.
    if (node_flags[edge[0] - 1] == 0 || node_flags[edge[1] - 1] == 0) continue;
    if (edge[2] != 0) node_flags[edge[2] - 1] = 1;
    if (edge[3] != 0) node_flags[edge[3] - 1] = 1;
  }
  for (int f = 1; f <= model_counts.face_count; ++f) {
    if (!face_corners_flagged(f, node_flags)) continue;
    // Entries of face f run from its pointer up to, but not including, the next one: pointers 5
    // and 8 give entries 5, 6 and 7. Zero entries are skipped.
    for (int at = pool_i[ip_face_4 + f - 1]; at < pool_i[ip_face_4 + f]; ++at) {
      const int node = pool_i[ip_face_5 + at - 1];
      if (node != 0) node_flags[node - 1] = 1;
    }
  }
}

// Scans the same edge and face entries that add_higher_order_nodes would flag and stops at the
// first one that is not 0.
bool model_has_higher_order_nodes() {
  for (int k = 1; k <= model_counts.edge_count; ++k) {
    const std::int32_t* edge = pool_i + ip_edge_1 + kEdgeRecord * std::int64_t{k - 1};
    if (edge[2] != 0 || edge[3] != 0) return true;
  }
  for (int f = 1; f <= model_counts.face_count; ++f)
    for (int at = pool_i[ip_face_4 + f - 1]; at < pool_i[ip_face_4 + f]; ++at)
      if (pool_i[ip_face_5 + at - 1] != 0) return true;
  return false;
}

// entity_id is passed by value, so the -1 for an unknown entity does not reach the caller, who
// sees only that the elements were not selected.
void select_elements_by_nodes(int entity_type, int entity_id, int family, std::int32_t* element_flags, int command) {
  std::vector<std::int32_t> flags(std::max(node_count(), 1), 0);
  mark_entity_nodes_complete(entity_type, entity_id, flags.data(), command);
  select_elements_by_node_flags(flags.data(), family, element_flags);
}

// Writes 1 or 0 for each element of the family, so the output need not be cleared beforehand. One
// unflagged node is enough to reject an element. For a family that is neither solid nor shell the
// count stays 0 and nothing is written.
void select_elements_by_node_flags(const std::int32_t* node_flags, int family, std::int32_t* element_flags) {
  int count = 0;
  if (is_solid_type(family))
    count = model_counts.element_type_counts[family - 1];
  else if (family == ELEMENT_SHELL)
    count = model_counts.shell_count;
  for (int e = 1; e <= count; ++e) {
    bool all = true;
    for_element_nodes(e, family, [&](int node) { all = all && node_flags[node - 1] != 0; });
    element_flags[e - 1] = all ? 1 : 0;
  }
}

// Node sets, parts, part sets and single seed geometries first collect nodes, and the last line
// turns these into faces. Other geometries and geometry sets write the face flags directly.
// Unsupported types return without any change.
void mark_entity_faces(std::int32_t* face_flags, int entity_type, int& entity_id, int command) {
  std::vector<std::int32_t> nodes(std::max(node_count(), 1), 0);
  bool node_based = false;
  switch (entity_type) {
    case ENTITY_NODE_SET:
      mark_set_nodes(entity_id, kKeywordSetNode, nodes.data());
      node_based = true;
      break;
    case ENTITY_PART:
      mark_part_nodes(entity_id, nodes.data());
      node_based = true;
      break;
    case ENTITY_PART_SET:
      mark_part_set_nodes(entity_id, nodes.data(), command);
      node_based = true;
      break;
    case ENTITY_GEOMETRY: {
      GeometryParams params;
      const int type = get_geometry(entity_id, command, params);
      if (type == GEOMETRY_NONE) {
        entity_id = -1;
        return;
      }
      // A combination holds up to eight signed geometry IDs stored as reals, hence the rounding.
      // They act in order, so a later member overrides an earlier one: with 5 and -7, faces in
      // geometry 5 are set and those also in 7 are cleared again.
      if (type == GEOMETRY_COMBINE && params.value[0] != 0.0) {
        for (int k = 0; k < 8; ++k) {
          const int member = static_cast<int>(std::lround(params.value[k]));
          if (member != 0) apply_geometry_member_to_faces(member, nodes.data(), face_flags, command);
        }
      } else if (type == GEOMETRY_SEED_NODE || type == GEOMETRY_SEED_COORDINATE) {
        mark_nodes_in_geometry(entity_id, nodes.data(), command);
        node_based = true;
      } else {
        flag_faces_with_centre_inside(entity_id, face_flags, 1);
      }
      break;
    }
    case ENTITY_GEOMETRY_SET: {
      std::int64_t first = 0, last = 0;
      find_set_in_keywords(entity_id, kKeywordSetGeometry, first, last);
      if (entity_id == -1) return;
      for (std::int64_t at = first; at <= last; ++at) {
        const int member = set_int(kKeywordSetGeometry, at);
        if (member != 0) apply_geometry_member_to_faces(member, nodes.data(), face_flags, command);
      }
      break;
    }
    default: return;
  }
  if (node_based) flag_faces_with_flagged_corners(nodes.data(), face_flags, 1);
}

// Works from the stored input lines instead of the element arrays. The flags are indexed by node
// ID minus one, so the array must reach the largest node ID used, not just the node count.
void mark_part_nodes_from_keywords(int part_id, std::int32_t* node_flags_by_id) {
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const int code = kElementKeywordCodes[type - 1];
    for (int k = 1; k <= setup_records::count(code); ++k) {
      std::int32_t id = 0, part = 0;
      std::int32_t nodes[kMaxElementNodes] = {};
      get_input_element(k, type, id, part, nodes);
      if (part != part_id) continue;
      for (int j = 0; j < kTypeNodes[type - 1]; ++j)
        if (nodes[j] > 0) node_flags_by_id[nodes[j] - 1] = 1;
    }
  }
  const std::int64_t stride = setup_records::int_stride(kCodeShell, kShellInts);
  for (int k = 1; k <= setup_records::count(kCodeShell); ++k) {
    // A shell line holds the part ID in integer 2 and its node IDs in integers 3 to 6.
    if (setup_records::int_at(kCodeShell, stride, k, 2) != part_id) continue;
    for (int j = 3; j <= 6; ++j) {
      const std::int32_t id = setup_records::int_at(kCodeShell, stride, k, j);
      if (id > 0) node_flags_by_id[id - 1] = 1;
    }
  }
}

// Returns a flat list of element and type: elements 3 and 5 of type 2 give 3, 2, 5, 2. Membership
// is decided by nodes, so an element is listed when all its nodes belong to the part's elements.
// Shells are not included.
std::vector<std::int32_t> part_element_pairs(int part_id) {
  std::vector<std::int32_t> list;
  std::vector<std::int32_t> flags;
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    const int n = model_counts.element_type_counts[t - 1];
    if (n == 0) continue;
    // Resizes and clears the flags for each type, since the element counts differ.
    flags.assign(static_cast<std::size_t>(n), 0);
    select_elements_by_nodes(ENTITY_PART, part_id, t, flags.data(), 0);
    for (int e = 1; e <= n; ++e)
      if (flags[e - 1] == 1) {
        list.push_back(e);
        list.push_back(t);
      }
  }
  return list;
}
