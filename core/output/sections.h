// "*OUTPUT_SECTION": the resultant force and moment transmitted through a
// plane cut of the model, written to "section.out" (unit 139).
//
// A section is placed by a local coordinate system: its origin lies in the
// plane, its x and y axes span the plane and its z axis is the plane normal.
// Two modes:
//   sampling mode  a regular grid of points over the cut is replaced by the
//                  nearest integration points of the cut elements (entries
//                  of ip_section_ip); at output times the traction sigma n
//                  is integrated over them, n following the deformation;
//   face mode      (sampling count -1) a connected patch of element faces in
//                  the plane; at output times the internal-force vectors of
//                  the elements on one side are summed over the patch nodes.
//
// SectionRecord, per section in command order: 100 integers in
// ip_section_idata and 100 reals in ip_section_rdata.
//   integers  1 ID; 2-3 first and last node (ip_section_node), 4-5 first and
//             last (element, type) pair (ip_section_element), 6-7 first and
//             last face (ip_section_face) in face mode; 8-9 first and last
//             entry of ip_section_ip in sampling mode (8 stays 0 in face mode)
//   reals     1-3, 4-6, 7-9 the plane axes e1, e2 and normal N at set-up;
//             10 the area one sampling point stands for; 11-13 the force
//             along the section axes, 14 its magnitude, 15-17 the moment
//             about the centroid along the axes, 18 its magnitude (latest
//             output); 100 the grid spacing found by the first pass
#pragma once

#include <cstdint>

#include "core/input/keyword_registry.h"
#include "core/records/two_pass.h"

inline constexpr int kSectionRecordInts = 100;
inline constexpr int kSectionRecordReals = 100;

// Model set-up, twice: pass 1 counts and writes the title table of
// "section.out" (when history output is on) and the report heading; the
// caller then allocates ip_section_node (sizes[0]), ip_section_element (2 x
// sizes[1]), ip_section_face (sizes[2]) and ip_section_ip (4 x sizes[3]);
// pass 2 fills them and writes the report blocks. The caller allocates the
// records (100 integers and 100 reals per section) before pass 1. A section
// whose plane cuts no selected element (or, in face mode, meets no face in
// the plane) gets empty lists, a report line saying so and zero results.
void setup_output_sections(int pass, PassCounts<4>& sizes);

// At history output times: one row of "section.out" per section, and the
// results in reals 11-18 of its record.
void write_sections();

// The internal-force vectors of one element (x, y, z per node, in node
// order): hexahedra of types 2, 4 and 6; other types leave `forces` as it is.
void section_element_forces(int element, int type, double* forces);

// The arrays and the count-based hook of the run: allocates the records and
// lists and calls both passes when sections are defined, and keeps the count
// for the history driver.
void setup_sections_stage();
