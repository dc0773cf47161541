// Entity selection: commands name their target by an entity type and an ID
// (EntityType: 0 node, 1 node set, 2 material, 3 face set, 4 element,
// 5 element set, 6 part, 7 part set, 8 geometry set, 9 geometry,
// 10 selection expression, 100 all; part set -100 is all parts). The
// selectors turn such a pair into flags on nodes, elements or faces, or into
// a list of part IDs.
//
// Flag arrays belong to the caller and are indexed by 1-based index minus
// one (node, element of one family, or global face); the selectors only set
// entries (to 1, or to 0 where stated), clearing is the caller's job.
//
// Context: every selector takes the caller's command code (0 = none). An
// unknown node, part, part set or geometry with a context is an input error
// of that command, which ends the run; without a context the ID argument
// becomes -1 and nothing is flagged. An unknown node set or geometry set
// always gives -1 and no error.
#pragma once

#include <cstdint>
#include <vector>

enum EntityType : int {
  ENTITY_NODE = 0,
  ENTITY_NODE_SET = 1,
  ENTITY_MATERIAL = 2,
  ENTITY_FACE_SET = 3,
  ENTITY_ELEMENT = 4,
  ENTITY_ELEMENT_SET = 5,
  ENTITY_PART = 6,
  ENTITY_PART_SET = 7,
  ENTITY_GEOMETRY_SET = 8,
  ENTITY_GEOMETRY = 9,
  ENTITY_EXPRESSION = 10,
  ENTITY_ALL = 100,
};

inline constexpr int kAllParts = -100;

// Part user IDs of part set set_id (-100: every part in internal order) into
// list[0 .. capacity - 1]; count is their number (cut at capacity). An
// unknown set is " Invalid part set ID" with a context, otherwise set_id -1
// and count 0.
void part_set_members(std::int32_t* list, int& count, int& set_id, int command, int capacity);
// Number of members of a part set (every part for -100); -1 when unknown.
int part_set_size(int set_id);

// Flags the nodes of the entity. An entity type no selector knows is
// " Invalid entity type" with a context, otherwise entity_type becomes -1.
void mark_entity_nodes(std::int32_t* node_flags, int& entity_type, int& entity_id, int command);

// As mark_entity_nodes for nodes, node sets (with the inner nodes of edges
// and faces whose corners are all flagged), element sets, parts and part
// sets; other types flag nothing.
void mark_entity_nodes_complete(int entity_type, int& entity_id, std::int32_t* node_flags, int command);

// Inner nodes of every edge whose two ends are flagged and every extra node
// of every face whose corners are all flagged.
void add_higher_order_nodes(std::int32_t* node_flags);
// Whether any edge or face has such nodes (else add_higher_order_nodes
// changes no flag).
bool model_has_higher_order_nodes();

// Nodes of the non-failed solid elements and of the shells of the part.
void mark_part_nodes(int part_id, std::int32_t* node_flags);

// element_flags[i - 1] of family 1-9 or 100 becomes 1 when every non-zero
// node of element i is a node of the entity (mark_entity_nodes_complete),
// else 0. Other families flag nothing.
void select_elements_by_nodes(int entity_type, int entity_id, int family, std::int32_t* element_flags, int command);
// The same from node flags already marked (node_flags[n - 1] != 0).
void select_elements_by_node_flags(const std::int32_t* node_flags, int family, std::int32_t* element_flags);
// The solid elements of a part (user ID) as (element, type) pairs, types 1
// to 9 in order, elements in index order.
std::vector<std::int32_t> part_element_pairs(int part_id);

// Flags the global faces of the entity (node sets, parts, part sets,
// geometries and geometry sets): node-based selections flag every face whose
// corners are all selected nodes; volume geometries every face whose centre
// lies inside. Other types flag nothing.
void mark_entity_faces(std::int32_t* face_flags, int entity_type, int& entity_id, int command);

// The nodes of the part's stored element lines, before the element store
// exists: node_flags_by_id[id - 1] = 1 for every node ID on a line of the
// part (the array reaches the largest node ID).
void mark_part_nodes_from_keywords(int part_id, std::int32_t* node_flags_by_id);
