// Trim lines: polylines that cut parts of cubic hexahedra (hexc) and cubic
// prisms (pric) once, at a given time, along the surface the line sweeps in
// its direction n ("*TRIM").
//
// Set-up (two passes) fills the trim-line arrays:
//   ip_trim_rdata   20 reals per line: 1 trim time (1e20 once the line has
//                   cut), 2-4 the unit direction n
//   ip_trim_idata   20 integers per line: 1 seed node index (0: none; a seed
//                   at a non-corner node of its element is replaced by the
//                   element's first corner), 2 the corner allowance
//   ip_trim_ptr_plist / ip_trim_plist   part indices of each line
//   ip_trim_ptr_line / ip_trim_line     points of each line, last input
//                                        point first
//   ip_trim_xproj (3 per node), ip_trim_iproj, ip_trim_keep, ip_trim_tmp
//                   per-node work arrays of the cut
// and writes the "[ TRIM LINES ]" report. A line with fewer than two
// points, a zero direction, a segment of zero length or along n, a listed
// part holding solid elements other than hexc and pric, and unknown parts,
// part sets and seed nodes are input errors.
#pragma once

#include <cstdint>


// Number of trim lines (0 without "*TRIM" commands).
int trim_line_count();

// Allocates the arrays and runs both passes; nothing without "*TRIM".
void setup_trim_line_arrays();
// One pass (1 counts, 2 fills); the caller allocates between them.
void setup_trim_lines(int mode);

// The cut of every line whose trim time lies below the model time `time`;
// true when at least one line cut (the caller then rebuilds the surface and
// the node normals). Lines that fire are set to 1e20 and never fire again.
bool trim_cut_mesh(double time);
