// The state-0 export: at every restart dump the parts of the restart part
// list are written as a new model, "quentar_state<n>.k" with the current
// node positions and the elements, beside the binary files of the node
// velocities ("quentar_state_velo<n>.bin") and of the integration-point
// states of the solids ("quentar_state<n>.bin"), which the deck names in
// "*INCLUDE_BINARY" lines, and the bolt ties ("quentar_state_bolt<n>.k").
#pragma once

#include <string>

// Writes the export of restart dump `dump_number` (1 to 9).
void export_state0(int dump_number);

// The path of a result-table entry with the digit before its extension set
// to the dump number and, when it names one of the command files this run
// read, its file name prefixed by "_" (the file stays in its folder).
std::string state_export_path(int entry, int dump_number);
