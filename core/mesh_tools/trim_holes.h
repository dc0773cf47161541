// "*TRIM_HOLE": drills cylindrical holes into the linear solid mesh of a part
// or part set, one hole per row of a "*TABLE" (start point, optionally the
// axis; else the axis runs into the material along the inward surface normal
// at the node nearest to the start point). Per hole the elements that reach
// into it are removed, the nodes around it move onto its cylinder, the
// tetrahedra this flattens are removed and hexahedra that keep a single edge
// off the cylinder become prisms. Elements of the part beside the hole (the
// ligament to an edge it does not break through, a side it only grazes) and
// below a blind hole's bottom stay, and their nodes in the hole go onto its
// wall or its bottom, so that the part's outer surface stays where it is. Every hole is recorded in ip_trim_rhole
// (start point, axis, radius) and every moved node tagged with its hole in
// ip_trim_nhole, so that the mesh smoothing keeps the further nodes of the
// hole faces on the cylinder.
//
// setup_trim_holes runs
// the commands in two passes on the keyword store. Both passes do the whole
// work on a copy of the nodes and elements, so they count the same prisms;
// pass 2 writes the nodes, the rebuilt element records and the hole records
// back. ip_trim_nhole is filled in ascending node-ID order, the order of the
// internal node indices of the node tables.
#pragma once

#include <cstdint>
#include <span>
#include "core/records/two_pass.h"
#include "core/input/keyword_codes.h"


// Number (from 1) of the first entry of `list` (five integers each: four node
// IDs and a count) whose first four integers hold each of the four IDs of
// `face`, in any order; 0 when none does.
int find_face_in_list(const std::int32_t face[4], std::span<const std::int32_t> list);

// One pass: sizes = new nodes, new hexahedra, new linear prisms, holes.
void setup_trim_holes(int pass, PassCounts<4>& sizes);
