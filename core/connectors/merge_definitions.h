// Merge definitions: the "*MERGE" commands, the refined-region definition and
// the "*MERGE_NODE_TO_FACE" lines turned into slave and master node and face
// lists, with titles, input checks, the title table of "merge.out" and the
// "[ MERGE DEFINITIONS ]" report.
//
// Definition d (1 .. definition_count) owns entries ip_merge_ptr_sn(d) ..
// ip_merge_ptr_sn(d + 1) - 1 of ip_merge_snode, and likewise for the master
// nodes (mn), slave faces (sf) and master faces (mf). All node "*MERGE_NODE_
// TO_FACE" lines together are definition definition_count + 1.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/records/two_pass.h"

inline constexpr int kMergeTitleLength = 80;
inline constexpr int kMergeDataReals = 20;  // MergeResultRecord per definition

// Run-wide counts of the merge set-up.
struct MergeSetupState {
  std::int32_t command_count = 0;       // "*MERGE" commands
  std::int32_t definition_count = 0;    // commands + the refined-region definition
  std::int32_t node_to_face_count = 0;  // "*MERGE_NODE_TO_FACE" lines
  std::int32_t refined_definition = 0;  // 1: the last definition is the refined region
  std::int32_t search_spring_count = 0; // merge springs of the merge search
  std::int32_t link_count = 0;          // used link slots (failure records)
  std::int32_t untied_count = 0;        // slave nodes that found no master face
  double cohesive_energy = 0.0;         // energy of the merge-failure links
};
extern MergeSetupState merge_setup;

// One "*MERGE" record as read, with the transformation offsets applied.
struct MergeCommand {
  int slave_type, slave_id, master_type, master_id;
  int failure_id, geometry_id, penalty, transform;
  double tolerance, angle;
  std::string_view title;  // 80 characters
  int title_flag;          // 1 when the command had a title line
};
MergeCommand merge_command(int d);
// The penalty flag (integer 7) of command d.
void set_merge_penalty_flag(int d, int value);

// Record (1-based) of the merge-failure line with this ID, 0 when none.
int merge_failure_record(int failure_id);
int merge_failure_type(int record);                // 1, 2 or 3
double merge_failure_real(int record, int j);      // reals 1-6

// Counts the definitions (commands, refinement hand-over, node-to-face
// lines) and resets merge_setup. True when there is anything to set up.
bool count_merge_definitions();

// The two passes of the definition set-up: sizes = slave nodes, master
// nodes, slave faces, master faces. Pass 1 also writes the titles, the checks,
// the log lines and the title table of "merge.out". The fill pass never
// writes beyond the lengths counted by pass 1.
void setup_merge(int pass, PassCounts<4>& sizes);

// "[ MERGE DEFINITIONS ]": merged_by (one integer per node, the definition
// that tied the node, 0 none; may be null) and the merge springs (field 6 of
// the spring records of springs first_spring .. last_spring).
void echo_merge_definitions(const std::int32_t* merged_by, int first_spring, int last_spring);
