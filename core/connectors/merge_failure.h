// Failure and release of merged nodes: one failure record per link of the
// merge search (MergeFailureLink: ip_merge_ifail 10 integers, ip_merge_rfail
// 20 reals), the per-step release check of intact ties, the cohesive forces
// of released ties, and the rows of "merge.out".
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int kMergeFailInts = 10;
inline constexpr int kMergeFailReals = 20;

// Tributary area of each slave node (areas, one per node) and, per node,
// the "*MERGE" definition whose slave face carries its kinematic tie
// (merged_by). Sets merge_setup.link_count.
void merge_node_areas(std::vector<double>& areas, std::vector<std::int32_t>& merged_by);

// Fills ip_merge_ifail, ip_merge_rfail (sized for merge_setup.link_count
// links) and ip_merge_n2f, and field 10 of the spring record of every
// penalty link (springs up to spring_capacity). A cohesive failure law on a
// slave node without tributary area is an input error.
void setup_merge_failure(const std::vector<double>& areas, std::int64_t spring_capacity);

// The per-step stage: mode 1 the release check, mode 2 the cohesive forces
// and the history rows.
void merge_failure_step(int mode);
