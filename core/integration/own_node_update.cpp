/*
 * Decides whether every node can be updated from its own values, in two stages.
 * node_tables_uncoupled compares counts and list bounds and confirms that the constraint tables
 * exist; find_coupled_nodes then reads those tables without null checks, sharing the loops among
 * the threads and merging their findings into one flag.
 */
#include "core/integration/own_node_update.h"

#include <atomic>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/threads/team_threads.h"

bool node_tables_uncoupled() {
  if (model_counts.element_type_counts[ELEMENT_HEXC - 1] > 0) return false;
  const int levels = model_counts.constraint_level_count;
  if (levels <= 0) return true;
  if (levels != 1) return false;
  const std::int32_t* ptr_free = QN_INT(ip_jcon_ptr_free);
  const std::int32_t* ptr_node = QN_INT(ip_jcon_ptr_node);
  if (ptr_free == nullptr || ptr_node == nullptr || QN_INT(ip_jcon_free) == nullptr || QN_INT(ip_icon1) == nullptr ||
      QN_INT(ip_icon2) == nullptr || QN_REAL(ip_rcon2) == nullptr)
    return false;
  // Every node free at the one level, none constrained.
  return ptr_node[1] == ptr_node[0] && ptr_free[0] == 1 && ptr_free[1] - ptr_free[0] == model_counts.node_count;
}

void find_coupled_nodes(std::int32_t& coupled) {
  const int n = model_counts.node_count;
  const int faces = model_counts.face_count;
  const std::int32_t* face_geofree = QN_INT(ip_face_geofree);
  const bool tables = model_counts.constraint_level_count > 0;
  const std::int32_t* list_free = pool_i + ip_jcon_free;
  const std::int32_t* icon1 = pool_i + ip_icon1;
  const std::int32_t* icon2 = pool_i + ip_icon2;
  std::int32_t found = 0;
  if (tables) {
    QUENTAR_FOR_NOWAIT
    for (int i = 0; i < n; ++i) {
      const std::int32_t first = icon1[i];
      // Node 3 (i = 2) passes if its stencil has exactly one entry and that entry is 3. The length
      // is tested before icon2 is read.
      found |= list_free[i] != i + 1 || icon1[i + 1] != first + 1 || icon2[first - 1] != i + 1 ? 1 : 0;
    }
  }
  if (face_geofree != nullptr) {
    QUENTAR_FOR_NOWAIT
    for (int f = 0; f < faces; ++f) found |= face_geofree[f] == 1 ? 1 : 0;
  }
  // Several threads may store at once, hence the atomic; the barrier below provides the ordering,
  // so relaxed is enough.
  if (found != 0) std::atomic_ref<std::int32_t>(coupled).store(1, std::memory_order_relaxed);
  QUENTAR_BARRIER
}
