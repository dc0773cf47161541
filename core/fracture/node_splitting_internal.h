// Shared pieces of the node-splitting step (set-up and services in
// node_splitting.h): the split-list accessors and the stages of one call.
#pragma once

#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/fracture/node_splitting.h"
#include "core/mesh/element_types.h"

namespace split_detail {

inline std::int32_t* entry(int r) { return pool_i + ip_split_list + kSplitEntryInts * std::int64_t{r - 1}; }
inline int group_first(int g) { return pool_i[ip_split_ptr + g - 1]; }
inline int group_end(int g) { return pool_i[ip_split_ptr + g]; }
// Group integer w (from 1): 1 sub-group count, 2 signed split mode, 6 set
// on the first split of the group, 8 damage flag.
inline std::int32_t& group_int(int g, int w) { return pool_i[ip_split_idata + 10 * std::int64_t{g - 1} + w - 1]; }

// Lists that keep the per-step passes near the crack. They are derived from
// the split arrays alone: a run starts (or continues from a dump) without
// them and builds them at its first step; the lists that depend on the
// surface are built again after a surface change, a split or an erosion.
struct SplitActivity {
  bool built = false;
  bool surface_stale = true;  // node external flags changed since the lists were made
  bool fronts_stale = true;   // crack-front flags changed since the damage lists were made
  bool normals_stale = true;  // sub-groups or held groups changed since the shared normals were made
  std::vector<int> entry_group;             // group of each entry
  std::vector<std::int64_t> damage_at;      // pool position of the damage measure at the entry's point
  std::vector<std::int64_t> damage_at_2;    // cubic hexahedra: at the interior point next to the corner
  std::vector<int> front_law;               // entries whose crack-front law runs every step
  std::vector<char> is_front_law;
  std::vector<int> flagged;                 // groups with the damage flag, increasing
  std::vector<int> newly_flagged;           // flagged since the list was last merged
  std::vector<int> surface_groups;          // groups whose first node is external or free
  std::vector<int> cracked_faces;           // faces with a partner that opened (some may have closed)
  bool cracked_stale = true;
  std::vector<int> tied;                    // groups whose copies are tied each step (only grows)
  // How the corner of each entry reads its damage measure: 0 not at all (no
  // measure), 1 one measure and no crack-front law (the common corner,
  // updated inline when its measure moved), 2 through the full update (a
  // second point of a cubic hexahedron, or a crack-front law that runs at
  // every step). Built with the crack-front list.
  std::vector<std::uint8_t> corner_kind;
  std::vector<int> recount;                 // groups whose sub-group numbers changed
  std::vector<int> restate;                 // groups whose corner damage or sub-groups changed
  std::vector<char> in_recount, in_restate;
  bool recount_all = true, restate_all = true;
  bool mixed = false;  // a group splits in the mixed mode
};
extern SplitActivity split_activity;

// The common corners' damage updated by the element stage (see
// split_damage_watch.cpp). Slots are in element order: the corners of
// element k of type t are slots first[t][k] to first[t][k + 1] - 1.
struct SplitDamageWatch {
  bool built = false;
  bool armed = false;     // the stage of this step is watching
  bool overflow = false;  // a thread had no list or a type was given in part: the list is not used
  std::vector<int> first[kSolidTypeCount + 1];
  std::vector<std::int32_t> fail_seen[kSolidTypeCount + 1];  // per element: the fail flag the stage saw
  char watched[kSolidTypeCount + 1] = {};                    // the stage watched the type since the last take
  std::vector<std::int64_t> at, at_2;  // pool positions of the measure (second: cubic interior point)
  std::vector<int> corner;             // entry of each slot
  std::vector<std::uint8_t> taken;     // the stage updated the slot's corner in this step
  std::vector<double> before;          // its (accumulated, previous) damage before that update
  // Per thread: 2 r + 1 for a common corner r the stage updated whose damage
  // moved and calls for the split step, 2 r for one whose damage did not move
  // or a corner of another kind whose measure moved.
  std::vector<std::vector<int>> found;
};
extern SplitDamageWatch split_damage_watch;
// Builds the slots from the split activity's measure positions.
void build_split_damage_watch();
// The stage's list of this step, increasing, and the entries of elements
// whose fail flag moved after the stage (put back as they were, increasing);
// false when the stage did not watch every type once (the split step then
// reads every corner).
bool take_split_damage_list(std::vector<int>& listed, std::vector<int>& redo);
// Sizes the lists for the model at the first step of a run.
void build_split_activity();
void mark_recount(int g);
void mark_restate(int g);
// Node external flag set by the split decision (releases a joined group).
void mark_external(int node);

// Joined groups (see node_splitting_joined.cpp): the groups and, per node,
// the node that stands for it (the group's first copy for a copy of a joined
// group, else the node itself); rebuilt when joined_stamp moved.
struct JoinedCopies {
  bool built = false;
  std::int32_t stamp = 0;
  std::vector<int> groups;
  std::vector<int> live;
  // The step's assembled masses (lumped, added and contact mass) while the
  // split pass of the nodal solve runs, else nullptr.
  double* step_mass = nullptr;
};
extern JoinedCopies joined_copies;
bool group_joined(int g);
// Gives the copies of a joined group back to their element corners, with the
// group's node values and their mass shares; the group is tied from then on.
void release_joined_group(int g);
void release_joined_node(int node);
// Per-node table of the nodes that stand for each node, nullptr while no
// group is joined.
const int* live_node_table();
int live_node(int node);

// Sub-group count of the groups whose sub-group numbers changed (all at the
// first step): the largest sub-group number, at least 1.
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
// Corner kinds and crack-front corners made again after a change of the
// crack-front flags (before the next element stage reads them).
void refresh_front_law_corners();
// Mixed mode: the corners of elements that cracks have nearly cut free get
// the damage that makes them trigger (12345) and their groups the damage
// flag.
void flag_isolated_split_elements();
// Around a node inside a 2 x 2 x 2 block of hexahedra (a group of eight
// copies) the sub-groups of a split proposed from g0 into `fresh` are made
// consistent with the block's closed faces, or the split follows one of the
// block's three planes; true when neither is possible (the split is vetoed
// and `fresh` goes back to g0).
bool regularize_hex_octant_split(int g, int g0, int fresh);
// Recount, eroded copies, tying; after a split the regrouping by face
// connection, the renumbering and the crack-front flags.
void finish_node_splits(bool split_this_step, const double* mass);

}  // namespace split_detail
