// Shared pieces of the node-splitting step (set-up and services in
// node_splitting.h): the split-list accessors and the stages of one call.
#pragma once

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/fracture/node_splitting.h"

namespace split_detail {

inline std::int32_t* entry(int r) { return pool_i + ip_split_list + kSplitEntryInts * std::int64_t{r - 1}; }
inline int group_first(int g) { return pool_i[ip_split_ptr + g - 1]; }
inline int group_end(int g) { return pool_i[ip_split_ptr + g]; }
// Group integer w (from 1): 1 sub-group count, 2 signed split mode, 6 set
// on the first split of the group, 8 damage flag.
inline std::int32_t& group_int(int g, int w) { return pool_i[ip_split_idata + 10 * std::int64_t{g - 1} + w - 1]; }

// Sub-group count of every group: its largest sub-group number, at least 1.
void recount_subgroups();
// Copies of eroded elements leave their sub-groups (sub-group 0).
void drop_eroded_copies();
// Common acceleration, velocity and force of the copies of each sub-group.
void tie_split_subgroups(const double* mass);

// Accumulated corner damage of every copy; flags the groups whose corners
// reach 1.
void update_split_corner_damage();
// Examines the flagged groups and commits the splits their corners call
// for; true when a split was committed.
bool decide_node_splits();
// Recount, eroded copies, tying; after a split the regrouping by face
// connection, the renumbering and the crack-front flags.
void finish_node_splits(bool split_this_step, const double* mass);

}  // namespace split_detail
