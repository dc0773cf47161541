/*
 * Grows the shared node and contact arrays on request, adding only the entries that the current
 * slice lacks.
 */
#include "core/records/shared_node_arrays.h"

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"

namespace {

void grow_to(const char* name, PoolLetter letter, int slot, const char* letter_text, std::int64_t entries) {
  // A slice ends where the next slot starts, so with 300 entries present and 500 asked for, 200
  // are added.
  const std::int64_t have = pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
  if (entries > have) db_extend_long(name, 0, entries - have, letter_text);
}

}  // namespace

void reserve_node_cforce(std::int64_t entries) {
  grow_to("ip_node_cforce", POOL_R, named_slot::ip_node_cforce, "r", entries);
}

void reserve_wear_arrays(std::int64_t contact_entries, std::int64_t node_entries) {
  grow_to("ip_cont_wear", POOL_S, named_slot::ip_cont_wear, "s", contact_entries);
  grow_to("ip_node_wear", POOL_S, named_slot::ip_node_wear, "s", node_entries);
}
