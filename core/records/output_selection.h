// "*OUTPUT_NODE" and "*OUTPUT_ELEMENT": the nodes and elements whose
// histories the run writes, as flat lists built in two passes (pass 1
// counts, the caller allocates, pass 2 fills).
//
//   ip_output_inode    node indices, ascending, each node once (the union
//                      of all commands)
//   ip_output_element  (element index, type) pairs in command order, then
//                      set member order; repeats are kept
#pragma once

#include <cstdint>


// Output-node count ON and output-element count OE kept for the run.
struct OutputSelectionCounts {
  std::int32_t nodes = 0;
  std::int32_t elements = 0;
  // Element histories are written (some element selected; the expression
  // compiler may raise it too).
  std::int32_t element_output_flag = 0;
};
extern OutputSelectionCounts output_selection_counts;

void setup_output_nodes(int pass);
void setup_output_elements(int pass);

// The element selection with its list (only with "*OUTPUT_ELEMENT"
// commands; raises the element-output flag when some element is selected),
// and the node selection with its lists (only with "*OUTPUT_NODE").
void setup_output_element_list();
void setup_output_node_list();
