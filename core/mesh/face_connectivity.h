// Completion of the mesh topology once the global face and edge lists exist
// (face_tables.h):
//   - no face may be shared by a quadratic and a cubic element, nor by more
//     than two elements;
//   - every quadratic or cubic edge gets its inner nodes and every
//     higher-order face its centre or interior nodes, taken from whichever
//     element supplies them, new node numbers where none does (edges first,
//     then faces, then element interiors), written into every element that
//     shares the edge or face;
//   - the per-element face and edge tables (ip_<type>_face, ip_<type>_edge,
//     ip_shell_face, ip_shell_edge, allocated by the caller) are filled;
//   - each face takes its corner order and its extra nodes (ip_face_4,
//     ip_face_5, allocated by the caller) from its elements.
// New nodes exist only as numbers: model_counts.node_count grows and the
// caller creates their data afterwards.
//
// Every inconsistency prints its message ("Error: ..." with user IDs) and
// ends the run with status 1.
#pragma once

#include <cstdint>
#include <string_view>

void init_face_2();

// "Error: Connectivity error at element with id: " and the element's corner
// nodes, on the console and in the report file; ends the run with status 1.
[[noreturn]] void report_element_connectivity_error(int e, int type);

// Ends the run after a mesh error that was printed already: flushes the
// console, closes the files and the GPU solver object, exits with the code.
[[noreturn]] void stop_after_mesh_error(int code);

// One line on the console and, when the report is open (and to_report is
// set), in the report file; begin_mesh_error writes the empty line that
// separates an error report from the progress line.
void mesh_error_line(const std::string_view text, bool to_report);
void begin_mesh_error(bool to_report);
