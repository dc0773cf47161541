// Mesh checks of the element store that end the run with a report of their
// own (not through the message catalogue), in set-up-only mode too:
// duplicated element IDs and overlapping elements.
#pragma once

#include <cstdint>
#include <vector>

// Writes the duplicated IDs (ascending) to "quentar.info" and the console
// note "The model contains duplicated element ID's (see quentar.info)", then
// ends the run with status 1.
[[noreturn]] void report_duplicated_element_ids(const std::vector<std::int32_t>& ids);

// Looks for pairs of elements of one type and one part whose corner-node
// centroids coincide exactly; returns only when there is none, otherwise
// prints "Error: Overlapping elements" with the number of pairs and the
// first ten, and ends the run with status 1.
void check_overlapping_elements();

// The overlap search alone: the number of pairs over all types and the first
// ten pairs found as element user IDs.
struct OverlapResult {
  std::int64_t total = 0;
  std::vector<std::pair<std::int32_t, std::int32_t>> first_pairs;
};
OverlapResult find_overlapping_elements();
