/*
 * Keeps, in one file-wide record, a map from each node to the places in a shared buffer where its
 * elements' forces stand. The prepare step compares the mesh with that record and rebuilds the map
 * on a difference. The element stage then fills the slices handed out per type, and the gather
 * subtracts them node by node. Prepare has to come first, since it sets the offsets and the buffer
 * size that the other two steps rely on.
 */
#include "core/elements/force_assembly.h"

#include <algorithm>
#include <vector>

#include "core/threads/team_threads.h"
#include "core/elements/force_point.h"
#include "core/elements/solid_arrays.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"

namespace {

struct GatherLists {
  bool valid = false;
  // What the lists were built from.
  std::int64_t nodes = 0;
  int order[kSolidTypeCount] = {};
  int types = 0;
  int counts[kSolidTypeCount] = {};
  // Kept to compare addresses, so a list rewritten in place goes unnoticed unless the caller
  // invalidates.
  const std::int32_t* node_lists[kSolidTypeCount] = {};
  // Per node i its entries start[i] .. start[i + 1] - 1; an entry is the
  // position of the node's three force components in `vectors`.
  std::vector<std::int64_t> start;
  std::vector<std::int64_t> entry;
  // Indexed by type code - 1, unlike order, counts and node_lists, which follow the position in
  // the stage's order.
  std::int64_t base[kSolidTypeCount] = {};
  std::vector<double> vectors;
};

GatherLists lists;

bool unchanged(const int* order, int types) {
  if (!lists.valid || lists.types != types || lists.nodes != model_counts.node_count) return false;
  for (int k = 0; k < types; ++k) {
    const SolidArrays a = solid_arrays(order[k]);
    if (lists.order[k] != order[k] || lists.counts[k] != a.count || lists.node_lists[k] != a.node) return false;
  }
  return true;
}

void build(const int* order, int types) {
  const std::int64_t nodes = std::max<std::int64_t>(0, model_counts.node_count);
  lists.valid = true;
  lists.nodes = model_counts.node_count;
  lists.types = types;
  lists.start.assign(static_cast<std::size_t>(nodes) + 1, 0);
  std::int64_t size = 0;
  // Count the entries of each node (node numbers outside the model are
  // left out rather than written past the arrays).
  for (int k = 0; k < types; ++k) {
    const SolidArrays a = solid_arrays(order[k]);
    lists.order[k] = order[k];
    lists.counts[k] = a.count;
    lists.node_lists[k] = a.node;
    lists.base[order[k] - 1] = size;
    if (a.count <= 0) continue;
    const int n = kTypeNodes[order[k] - 1];
    size += std::int64_t{3} * n * a.count;
    const std::int64_t slots = std::int64_t{n} * a.count;
    for (std::int64_t s = 0; s < slots; ++s) {
      const std::int64_t node = a.node[s];
      if (node >= 1 && node <= nodes) ++lists.start[static_cast<std::size_t>(node)];
    }
  }
  // Counts sit one place up, so the running sum turns them into starts: counts 2, 0, 3 give 0, 2,
  // 2, 5, and node 2 has no entries.
  for (std::int64_t i = 0; i < nodes; ++i) lists.start[i + 1] += lists.start[i];
  lists.entry.resize(static_cast<std::size_t>(lists.start[nodes]));
  std::vector<std::int64_t> fill(lists.start.begin(), lists.start.end() - 1);
  for (int k = 0; k < types; ++k) {
    const SolidArrays a = solid_arrays(order[k]);
    if (a.count <= 0) continue;
    const std::int64_t slots = std::int64_t{kTypeNodes[order[k] - 1]} * a.count;
    for (std::int64_t s = 0; s < slots; ++s) {
      const std::int64_t node = a.node[s];
      // Needs the same range test as the count above, or a cursor would run into the next node's
      // entries.
      if (node >= 1 && node <= nodes) lists.entry[fill[node - 1]++] = lists.base[order[k] - 1] + 3 * s;
    }
  }
  // The buffer grows but is not cleared for reuse, so each slice must be written before the
  // gather, with zeros for skipped elements.
  if (lists.vectors.size() < static_cast<std::size_t>(size)) lists.vectors.resize(static_cast<std::size_t>(size));
}

}  // namespace

void prepare_force_gather(const int* order, int types) {
  types = std::clamp(types, 0, kSolidTypeCount);
  if (!unchanged(order, types)) build(order, types);
}

// Fetch the pointer again after a prepare: a rebuild may move the buffer or the type's offset.
double* force_vectors_of(int type) {
  if (!is_solid_type(type)) return nullptr;
  return lists.vectors.data() + lists.base[type - 1];
}

void gather_node_forces(double* node_force) {
  // Without valid lists the loop is empty and node_force stays as it was.
  const std::int64_t nodes = lists.valid ? lists.nodes : 0;
  const std::int64_t* start = lists.start.data();
  const std::int64_t* entry = lists.entry.data();
  const double* vectors = lists.vectors.data();
  QUENTAR_BALANCED_FOR
  for (std::int64_t i = 0; i < nodes; ++i)
    solid_point::subtract_slot_forces(node_force + 3 * i, start[i], start[i + 1],
                                      [&](std::int64_t k) { return vectors + entry[k]; });
}

void invalidate_force_gather() { lists.valid = false; }
