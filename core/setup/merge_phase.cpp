// The merge and tied-node stretch of the element-properties stage: the
// spring connectors, the merge definitions with their searches and the
// node-constraint tables sized by count_node_constraints. The merge
// definitions and searches belong to the tied-interface code; until it
// exists the model has no merge definitions and the tables are sized by
// the node constraints alone.
#include <algorithm>
#include <cstdint>

#include <vector>

#include "core/connectors/merge_definitions.h"
#include "core/connectors/merge_failure.h"
#include "core/connectors/merge_search.h"
#include "core/connectors/merge_springs.h"
#include "core/connectors/springs.h"
#include "core/fracture/node_splitting.h"
#include "core/input/keyword_codes.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_groups.h"
#include "core/records/setup_records.h"
#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/reservations.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/node_constraints.h"
#include "core/setup/final_phase.h"
#include "core/setup/merge_phase.h"
#include "core/setup/setup_phases.h"
#include "core/setup/setup_driver.h"
#include "core/records/setup_records.h"

MergePhaseState merge_phase_state;

namespace {

constexpr int kLevelListLength = 10000;

std::int64_t length_of(PoolLetter letter, int slot) {
  return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
}

// Brings an array to at least `entries` (arrays of an earlier model in the
// same process are reused).
void grow_to(const char* name, PoolLetter letter, int slot, const char* letter_text, std::int64_t entries) {
  const std::int64_t have = length_of(letter, slot);
  if (entries > have) db_extend_long(name, 0, entries - have, letter_text);
}

}  // namespace

void grow_spring_arrays(std::int64_t n) {
  if (n <= 0) return;
  const bool first = length_of(POOL_I, named_slot::ip_spring_ptr_sn) == 0;
  db_extend_long("ip_spring_i2u", 0, n, "i");
  db_extend_long("ip_spring_ptr_sn", 0, first ? n + 1 : n, "i");
  db_extend_long("ip_spring_ptr_mn", 0, first ? n + 1 : n, "i");
  db_extend_long("ip_spring_sn", 0, kSpringGroupReserve * n, "i");
  db_extend_long("ip_spring_mn", 0, kSpringGroupReserve * n, "i");
  db_extend_long("ip_spring_ssf", 0, 2 * kSpringGroupReserve * n, "r");
  db_extend_long("ip_spring_msf", 0, 2 * kSpringGroupReserve * n, "r");
  db_extend_long("ip_spring_data", 0, kSpringRecordReals * n, "r");
  db_extend_long("ip_spring_fail", 0, n, "i");
  merge_phase_state.spring_count += static_cast<std::int32_t>(n);
  final_phase_state.spring_count = merge_phase_state.spring_count;
}

void setup_merge_phase_first() {
  merge_phase_state = MergePhaseState{};
  reset_spring_state();
  const std::int64_t n = model_counts.node_count;
  {
    // Arrays lengthened together move what lies above them once.
    const PoolMoveBatch batch;
    grow_to("ip_icon1", POOL_I, named_slot::ip_icon1, "i", n + 1);
    grow_to("ip_jcon1", POOL_I, named_slot::ip_jcon1, "i", 2 * n + 2);
  }
  const int springs = setup_records::count(kCodeConnectorSpring);
  if (springs != 0) {
    grow_spring_arrays(springs);
    setup_spring_connectors();
  }
  {
    const PoolMoveBatch batch;
    grow_to("ip_node_merge", POOL_I, named_slot::ip_node_merge, "i", n);
    grow_to("ip_node_merge_face", POOL_I, named_slot::ip_node_merge_face, "i", n);
  }
  setup_merge_definitions();
}

void setup_merge_definitions() {
  if (!count_merge_definitions()) return;
  const std::int64_t n = model_counts.node_count;
  const std::int64_t defs = merge_setup.definition_count;
  grow_to("ip_merge_ptr_sn", POOL_I, named_slot::ip_merge_ptr_sn, "i", defs + 1);
  grow_to("ip_merge_ptr_mn", POOL_I, named_slot::ip_merge_ptr_mn, "i", defs + 1);
  grow_to("ip_merge_ptr_sf", POOL_I, named_slot::ip_merge_ptr_sf, "i", defs + 1);
  grow_to("ip_merge_ptr_mf", POOL_I, named_slot::ip_merge_ptr_mf, "i", defs + 1);
  grow_to("ip_merge_data", POOL_R, named_slot::ip_merge_data, "r", kMergeDataReals * (defs + 1));
  grow_to("ip_merge_title", POOL_C, named_slot::ip_merge_title, "c", kMergeTitleLength * defs + 1);
  run_two_pass<4>("the merge definitions", setup_merge, [&](const PassCounts<4>& c) {
    grow_to("ip_merge_snode", POOL_I, named_slot::ip_merge_snode, "i", std::max<std::int64_t>(c[0], 1));
    grow_to("ip_merge_mnode", POOL_I, named_slot::ip_merge_mnode, "i", std::max<std::int64_t>(c[1], 1));
    grow_to("ip_merge_sface", POOL_I, named_slot::ip_merge_sface, "i", std::max<std::int64_t>(c[2], 1));
    grow_to("ip_merge_mface", POOL_I, named_slot::ip_merge_mface, "i", std::max<std::int64_t>(c[3], 1));
    grow_to("ip_merge_level", POOL_I, named_slot::ip_merge_level, "i", std::max<std::int64_t>(n, 1));
    return true;
  });
  merge_search(1);
  const MergeSpringRoom room = merge_search_springs();
  if (room.springs > 0) {
    grow_spring_arrays(room.springs);
    grow_spring_group_entries(room.slave_entries, room.master_entries);
  }
}

void finish_merge_search() {
  if (merge_setup.definition_count + merge_setup.node_to_face_count == 0) return;
  merge_search(2);
  flag_merged_faces();
}

void setup_merge_phase_second() {
  const std::int64_t n = model_counts.node_count;
  int stencil = 0;
  int masters = 0;
  const bool merges = merge_setup.definition_count + merge_setup.node_to_face_count > 0;
  // The transition nodes: their coupling to tied faces must be a penalty
  // link, and the time-step factors of tied nodes leave them out.
  merge_work.penalty_flags.assign(static_cast<std::size_t>(n), 0);
  count_node_constraints(merge_work.penalty_flags.data(), stencil, masters);
  // Ties counted as kinematic whose node must couple by a penalty link
  // become springs in the fill pass: their room is made now.
  if (merges) {
    const MergeSpringRoom extra = merge_extra_penalty_springs();
    if (extra.springs > 0) {
      grow_spring_arrays(extra.springs);
      grow_spring_group_entries(extra.slave_entries, extra.master_entries);
    }
  }
  db_reserve_tied_nodes(stencil, masters, reservation_counts());
  {
    // One move of each pool for all the tables, not one per table (the
    // element data lie above most of them).
    const PoolMoveBatch batch;
    grow_to("ip_icon2", POOL_I, named_slot::ip_icon2, "i", stencil);
    grow_to("ip_jcon2", POOL_I, named_slot::ip_jcon2, "i", masters);
    grow_to("ip_jcon_ptr_free", POOL_I, named_slot::ip_jcon_ptr_free, "i", kLevelListLength);
    grow_to("ip_jcon_ptr_node", POOL_I, named_slot::ip_jcon_ptr_node, "i", kLevelListLength);
    grow_to("ip_jcon_ptr_edge", POOL_I, named_slot::ip_jcon_ptr_edge, "i", kLevelListLength);
    grow_to("ip_jcon_ptr_face", POOL_I, named_slot::ip_jcon_ptr_face, "i", kLevelListLength);
    grow_to("ip_jcon_free", POOL_I, named_slot::ip_jcon_free, "i", n);
    grow_to("ip_jcon_node", POOL_I, named_slot::ip_jcon_node, "i", n);
    grow_to("ip_rcon2", POOL_R, named_slot::ip_rcon2, "r", stencil);
    grow_to("ip_scon2", POOL_R, named_slot::ip_scon2, "r", 3 * std::int64_t{masters});
  }
  merge_phase_state.constraint_tables_sized = 1;
  finish_merge_search();
}

void setup_merge_failure_phase();

void setup_node_constraint_tables() {
  const std::int64_t n = model_counts.node_count;
  grow_to("ip_merge_type", POOL_I, named_slot::ip_merge_type, "i", n);
  int released = 0;
  const bool merges = merge_setup.definition_count + merge_setup.node_to_face_count > 0 && !merge_work.links.empty();
  if (merge_phase_state.constraint_tables_sized != 0) {
    setup_node_constraints(merges ? merge_work.links.data() : nullptr, released);
    // Nodes released to penalty coupling become merge springs, sized by
    // the walk that then fills them.
    const MergeSpringSizes sizes = count_merge_springs();
    if (sizes.springs > 0) {
      grow_spring_arrays(sizes.springs);
      grow_spring_group_entries(sizes.slave_entries, sizes.master_entries);
      add_merge_springs();
    }
  }
  if (model_counts.split_group_count > 0 && !named_array_empty(POOL_I, named_slot::ip_split_n2g))
    setup_split_face_links();
  grow_to("ip_merge_n2f", POOL_I, named_slot::ip_merge_n2f, "i", n);
  if (merges) setup_merge_failure_phase();
}

void setup_merge_failure_phase() {
  const std::int64_t n = model_counts.node_count;
  bnfo_write_merge_faces(merge_work.links.data(), merge_setup.definition_count);
  std::vector<double> areas;
  std::vector<std::int32_t> merged_by;
  if (merge_setup.command_count > 0) {
    merge_node_areas(areas, merged_by);
    const std::int64_t links = std::max(merge_setup.link_count, 1);
    grow_to("ip_merge_ifail", POOL_I, named_slot::ip_merge_ifail, "i", kMergeFailInts * links);
    grow_to("ip_merge_rfail", POOL_R, named_slot::ip_merge_rfail, "r", kMergeFailReals * links);
    if (merge_setup.link_count >= 1) integration_state.merge_failure_switch = 1;
    setup_merge_failure(areas, merge_phase_state.spring_count);
  }
  // Nodes merged per definition: the kinematic ties (slot 1 of the links).
  merged_by.assign(static_cast<std::size_t>(n), 0);
  for (std::int64_t j = 0; j < n; ++j) {
    const std::int32_t* slot = merge_work.links.data() + j * kMergeLinkSlots * kMergeLinkWords;
    if (slot[5] == 1) merged_by[static_cast<std::size_t>(j)] = slot[4];
  }
  const int user_springs = setup_records::count(kCodeConnectorSpring);
  echo_merge_definitions(merged_by.data(), user_springs + 1,
                         std::min(user_springs + merge_setup.search_spring_count, merge_phase_state.spring_count));
}
