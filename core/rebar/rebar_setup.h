// Set-up of the embedded rebar: the "*COMPONENT_REBAR" cage nodes (written as
// generated "*NODE" lines while the mesh generators run), the bar, node and
// part records of "*ELEMENT_REBAR" and "*COMPONENT_REBAR" with their masses,
// the rebar.out title table and the "[ COMPONENT REBAR ]" report block, and
// the start values of "*INITIAL_STATE_REBAR".
#pragma once

#include <cstdint>

#include "core/records/two_pass.h"

// Mesh generators: the nodes of every cage, in command order. Pass 1 runs
// the command checks and counts them, pass 2 writes their "*NODE" lines with
// the IDs after the largest node ID.
void generate_rebar_cage_nodes(int pass, PassCounts<1>& sizes);

// After the element masses: counts, allocates and fills the rebar records,
// adds the bar masses to their end nodes and parts, writes the rebar.out
// title table and the cage report blocks, then applies the initial state.
void setup_rebar_records();

// After the embedding: a cage none of whose nodes lies in a solid element
// ends the run with an error naming its corner line; a cage or a set of
// "*ELEMENT_REBAR" bars partly outside every solid gets a warning.
void check_rebar_outside_solids();

// Copies the five start values of every "*INITIAL_STATE_REBAR" line into the
// bar with that ID (the later of two lines for one bar wins).
void apply_initial_state_rebar();

// Counts of one cage (the count rule shared by the node generation and the
// record allocation): grid nodes, interval lines per axis, interior nodes
// per interval, nodes and bars in total.
struct RebarCageCounts {
  std::int64_t grid = 0;
  std::int64_t lines[3] = {0, 0, 0};
  std::int64_t interior[3] = {0, 0, 0};
  std::int64_t nodes = 0;
  std::int64_t bars = 0;
};
// The counts for N1-N3 (negative: planes without bars), the extents and the
// largest segment length h0.
RebarCageCounts rebar_cage_counts(const std::int32_t n[3], const double extent[3], double h0);

// Set-up-only values: the largest node ID before the first cage node.
struct RebarSetupState {
  std::int32_t cage_id_offset = 0;
};
extern RebarSetupState rebar_setup_state;
