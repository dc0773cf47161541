// Forming data of sheet models meshed with hexahedra and prisms: the forming
// direction of each element (the pair of opposite faces on the sheet
// surfaces), the nodal sheet thickness measured through the elements along
// it, the initial thickness and the thinning in percent (the three sections
// of ip_forming_thick, one value per node each).
#pragma once

// Keyword code of "*INITIAL_THICKNESS" (node ID and thickness per line).

// Set-up with the arrays allocated: directions, initial thickness from
// "*INITIAL_THICKNESS", thickness with the set-up flag 1.
void setup_forming_data();

// Forming direction of every hexahedron (0-3) and prism (0-1).
void setup_forming_directions();
// Section 2 from the "*INITIAL_THICKNESS" lines (a later line wins).
void set_initial_sheet_thickness();
// Sections 1 and 3 (and section 2 where still 0 when setup_flag is 1).
void compute_sheet_thickness(int setup_flag);
// The run-time form for the result output: set-up flag 0.
void update_sheet_thickness();
