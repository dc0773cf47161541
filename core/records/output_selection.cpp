/*
 * Resolves the output commands into flat lists of node indices and element pairs. Each list
 * builder runs its selector once to count, reserves the pool array, then runs it again to fill, so
 * both passes must select exactly the same entries. Nodes pass through a flag array, which sorts
 * them and drops repeats, while element pairs are appended as the commands give them. The counts
 * stay in output_selection_counts.
 */
#include "core/records/output_selection.h"

#include <algorithm>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/mesh/element_types.h"
#include "core/input/messages.h"
#include "core/input/transforms.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/run_settings.h"
#include "core/records/sets.h"
#include "core/records/setup_records.h"

OutputSelectionCounts output_selection_counts;

namespace {


// Integers 1, 2 and 4 of a command record. The type follows the entity numbering: 0 and 1 for a
// node and a node set, 4 and 5 for an element and an element set.
struct OutputCommand {
  int type;
  int id;
  int transform;
};

OutputCommand read_command(int code, int k) {
  const std::int64_t si = setup_records::int_stride(code, 4);
  return {setup_records::int_at(code, si, k, 1), setup_records::int_at(code, si, k, 2),
          setup_records::int_at(code, si, k, 4)};
}

// A second pass after an error recorded in set-up-only mode keeps the list
// as allocated (the first pass left the commands with errors out; the run
// ends after the set-up).
bool skip_fill(int pass) { return pass == 2 && current_model_only_state() != 0; }

}  // namespace

void setup_output_nodes(int pass) {
  if (skip_fill(pass)) return;
  const int n = model_counts.node_count;
  std::vector<std::int32_t> flags(n, 0);
  const int commands = setup_records::count(kCodeOutputNode);
  // In set-up-only mode an error of one command leaves the others to be
  // checked.
  for (int k = 1; k <= commands; ++k) passing_input_errors([&] {
    const OutputCommand c = read_command(kCodeOutputNode, k);
    std::int32_t node_offset = 0, element_offset = 0, part_offset = 0;
    transform_id_offsets(node_offset, element_offset, part_offset, c.transform);
    if (c.type == 0) {
      // The transform's offset applies to a single node ID; set IDs are looked up as written.
      const int node = node_u2i(c.id + node_offset, 0);
      if (node == 0) input_error(kCodeOutputNode, k, 1, 2, kMessageInvalidNodeId, 1);
      // Relies on the error above leaving this command, since node 0 would write in front of the
      // array.
      flags[node - 1] = 1;
    } else if (c.type == 1) {
      int set_id = c.id;
      mark_set_nodes(set_id, kCodeSetNode, flags.data());
      if (set_id == -1) input_error(kCodeOutputNode, k, 1, 2, kMessageInvalidNodeSetId, 1);
    } else {
      input_error(kCodeOutputNode, k, 1, 1, kMessageInvalidEntityType, 1);
    }
  });
  // Flags 0, 1, 1, 0, 1 give the list 2, 3, 5 and a count of 3.
  std::int32_t count = 0;
  for (int i = 0; i < n; ++i) {
    if (flags[i] == 0) continue;
    ++count;
    if (pass == 2) pool_i[ip_output_inode + count - 1] = i + 1;
  }
  output_selection_counts.nodes = count;
}

void setup_output_elements(int pass) {
  if (skip_fill(pass)) return;
  // (element index, type) pairs of one command; only the pairs a command
  // writes are read, so the list is never cleared.
  std::vector<std::int32_t> pairs(2);
  std::int32_t count = 0;
  const int commands = setup_records::count(kCodeOutputElement);
  for (int k = 1; k <= commands; ++k) passing_input_errors([&] {
    const OutputCommand c = read_command(kCodeOutputElement, k);
    std::int32_t node_offset = 0, element_offset = 0, part_offset = 0;
    transform_id_offsets(node_offset, element_offset, part_offset, c.transform);
    int written = 0;
    if (c.type == 4) {
      // The sum is 64-bit so that a large ID plus its offset cannot wrap, and it is checked
      // against the largest element ID before it is narrowed.
      const std::int64_t id = std::int64_t{c.id} + element_offset;
      int index = 0;
      int type = 0;
      // The ID as written is tested as well: -5 with an offset of 100 would otherwise pass as
      // element 95.
      if (c.id < 0 || id < 1 || id > model_counts.max_element_id ||
          element_u2i(static_cast<int>(id), index, type) == 0 || index == 0)
        input_error(kCodeOutputElement, k, 1, 2, kMessageInvalidElementId, 1);
      pairs[0] = index;
      pairs[1] = type;
      written = 1;
    } else if (c.type == 5) {
      // Room for one pair per member field of the set, repeated members
      // included.
      int probe = c.id;
      // The look-up may change the ID, so it gets a copy, and c.id stays intact for the real call
      // below.
      std::int64_t first = 0, last = 0;
      find_set_in_keywords(probe, kCodeSetElement, first, last);
      // Two integers per member: positions 11 to 20 need room for 10 pairs, or 20 integers. When
      // first and last stay 0, this still leaves room for one pair.
      const std::size_t room = 2 * static_cast<std::size_t>(std::max<std::int64_t>(last - first + 1, 1));
      if (pairs.size() < room) pairs.resize(room);
      int set_id = c.id;
      written = mark_set_nodes(set_id, kCodeSetElement, pairs.data());
      if (set_id == -1) input_error(kCodeOutputElement, k, 1, 2, kMessageInvalidElementSetId, 1);
    } else {
      input_error(kCodeOutputElement, k, 1, 1, kMessageInvalidEntityType, 1);
    }
    for (int i = 0; i < written; ++i) {
      // Pairs without an element are dropped, and since the count rises only for kept pairs the
      // list has no gaps.
      if (pairs[2 * i] == 0) continue;
      ++count;
      if (pass == 2) {
        pool_i[ip_output_element + 2 * std::int64_t{count - 1}] = pairs[2 * i];
        pool_i[ip_output_element + 2 * std::int64_t{count - 1} + 1] = pairs[2 * i + 1];
      }
    }
  });
  output_selection_counts.elements = count;
}

void setup_output_element_list() {
  output_selection_counts.elements = 0;
  if (setup_records::count(kCodeOutputElement) == 0) return;
  setup_output_elements(1);
  // With nothing selected no array is reserved, and the second pass then has nothing to write.
  if (output_selection_counts.elements > 0)
    db_extend_long("ip_output_element", 0, 2 * std::int64_t{output_selection_counts.elements}, "i");
  setup_output_elements(2);
  // Raised here but not lowered when nothing is selected, so a value set elsewhere survives.
  if (output_selection_counts.elements >= 1) output_selection_counts.element_output_flag = 1;
}

void setup_output_node_list() {
  // Reset before the early return, so a model without these commands ends with a count of 0.
  output_selection_counts.nodes = 0;
  if (setup_records::count(kCodeOutputNode) == 0) return;
  setup_output_nodes(1);
  if (output_selection_counts.nodes > 0) {
    db_extend_long("ip_output_inode", 0, output_selection_counts.nodes, "i");
    // Ten reals per selected node are only reserved here; the passes fill the index list alone.
    db_extend_long("ip_output_rnode", 0, 10 * std::int64_t{output_selection_counts.nodes}, "r");
  }
  setup_output_nodes(2);
}
