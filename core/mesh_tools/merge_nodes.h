// "*MERGE_DUPLICATED_NODES": joins the nodes of a first entity (parts, part
// sets or all parts) that lie closer than a tolerance to a node of a second
// entity. Each joined node is replaced by its partner in every stored element
// record and in the interface faces a refinement left, and its "*NODE" record
// is dropped; the partner keeps its own coordinates.
//
// merge_duplicated_nodes runs every stored command in storing order on the keyword store,
// before the node tables exist. The partners are found over the occupied
// cells of a grid as fine as the tolerance, so clustered nodes in a large box
// meet only their neighbours; a coarse grid of at most one cell per node
// fixes the order in which partners count.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

inline constexpr int kMergeNodesCode = 93;

// Merge targets of one command over a cloud of nodes held by position
// (from 0): ids[p], x/y/z at coords[3 p ..], first[p] and second[p] the two
// entity marks. target[p] receives the ID the node is joined to (0: kept).
// The grid follows the cell size h (cell_size); a tolerance outside (0, h]
// returns false and leaves the targets at 0.
struct MergeCloud {
  std::span<const std::int32_t> ids;
  std::span<const double> coords;
  std::span<const std::uint8_t> first;
  std::span<const std::uint8_t> second;
};

// Cell size of the grid of the nodes: the cube root of the volume of their
// box, enlarged by 1e-4 of its longest side on every side, per node.
double merge_cell_size(std::span<const double> coords);

// Targets of one command, chains followed: every target names a node that is
// not joined itself. Returns false when the tolerance is not in (0, h].
bool find_merge_targets(const MergeCloud& cloud, double tolerance, std::vector<std::int32_t>& target);

// Replaces every non-zero entry of `entries` that names a joined node by its
// target; `target_of(id)` returns 0 for a kept or unknown ID.
template <typename TargetOf>
void renumber_node_entries(std::span<std::int32_t> entries, TargetOf&& target_of) {
  for (std::int32_t& e : entries) {
    if (e == 0) continue;
    const std::int32_t t = target_of(e);
    if (t != 0) e = t;
  }
}

// Runs every stored "*MERGE_DUPLICATED_NODES" command (set-up, before the node
// tables exist).
void merge_duplicated_nodes();
