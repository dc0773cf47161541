// Node-position files: the coordinates of every node written to a file
// (mode 2), or two position files read at time 0 whose difference over the
// first time step becomes every node's velocity (mode 1; later calls hold
// every node at rest). Called after each phase of the boundary-condition
// stage while the mode is not 0.
//
// File format, one line per node: the node user ID in 8 columns, then x, y
// and z in E16.6. Each file is opened at its use and closed after it; a
// written file holds the coordinates of the last call. The lines of the
// second file pair with those of the first by position (its IDs are not
// used). A missing or short file or an unreadable line ends the run with an
// input/output error; an ID of the first file that names no node ends it
// with " Invalid node ID".
#pragma once

#include <string_view>

inline constexpr int kNodePositionUnitFirst = 191;
inline constexpr int kNodePositionUnitSecond = 192;

// The file names are the 80-character fields of the command (trailing blanks
// are not part of the name); the files are looked for in the output folder.
void exchange_node_positions(int mode, std::string_view first_file, std::string_view second_file);

// One line of a position file: ID in I8, coordinates in E16.6.
std::string node_position_line(int id, const double* xyz);
