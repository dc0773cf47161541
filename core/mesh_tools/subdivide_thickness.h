// "*SUBDIVIDE_PART_THICKNESS": splits every hexahedron and prism of a part
// that is one element thick into layers through its thickness, by a layer
// table of five columns (group part, thickness, layers, joint to the next
// group). subdivide_part_thickness runs
// in two passes on the keyword store: pass 1 checks and
// counts, pass 2 appends the "*NODE", hexahedron and prism records and
// rewrites the subdivided ones.
//
// orient_part_layer finds, from the boundary face nearest to a point, which
// face of every element of the part lies on that side (its top face) and
// which node lies across the thickness from each top node, spreading the
// thickness direction from element to element as a flood fill does.
#pragma once

#include <cstdint>
#include <vector>

#include "core/mesh_tools/node_record_index.h"
#include "core/records/two_pass.h"

inline constexpr int kSubdivideThicknessCode = 163;

// Oriented elements of one part (record positions from 1, in storing order)
// with their top faces (hexahedra 1-6, prisms 4 or 5), and per "*NODE"
// record position (from 0): the flag number of a top node (1..flagged, in
// storing order; 0 for others) and the record position (from 1) of the node
// across the thickness (0 for none).
struct PartLayer {
  std::vector<int> hexes, hex_top;
  std::vector<int> prisms, prism_top;
  std::vector<std::int32_t> flag;
  std::vector<int> opposite;
  int flagged = 0;
  // Hexahedra and prisms of the part, oriented or not.
  int collected = 0;
  // Whether an element of the part names a node ID that no "*NODE" record
  // has (0 and negative IDs included), and the first such ID; the
  // orientation is then empty.
  bool has_unknown_node = false;
  std::int32_t unknown_node = 0;
};

// The six node IDs of a stored prism record (plain or collapsed form).
void prism_nodes(const std::int32_t* slots, std::int32_t nodes[6]);

PartLayer orient_part_layer(std::int32_t part_id, const double start[3], const NodeRecordIndex& index);

// One pass: sizes = new nodes, new hexahedra, new linear prisms.
void subdivide_part_thickness(int pass, PassCounts<3>& sizes);
