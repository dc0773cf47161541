// Set-up of the geometry objects and the node selections built on them.
//
// Once the mesh, its face list and the face sizes and centres exist, the
// stored definitions are moved into the frame of their "*TRANSFORM" block
// and setup_geometries, run twice, buckets the faces every geometry selects:
//   ip_geo_idata     10 integers per geometry, integer 1 its ID
//   ip_geo_rdata     10 reals per geometry: value caches of the expressions
//   ip_geo_buk0      G + 1: buckets of all earlier geometries
//   ip_geo_list_nbuk / _bbuk  part geometries: bucket counts and grid box
//   ip_geo_list_ptr / ip_geo_list  the faces of each bucket
// A part geometry owns nx * ny * nz buckets of the faces of its surface;
// every other geometry owns one bucket of the faces it selects. Pass 2 also
// prints "[ GEOMETRIES ]".
#pragma once

#include <cstdint>

#include "core/records/two_pass.h"

// Applies each geometry's "*TRANSFORM" block to its stored points, lengths
// and vectors. The geometry phase calls it once, before the first pass.
void transform_geometries();

// sizes[0]: faces listed over all geometries (pass 1 counts, pass 2 fills).
void setup_geometries(int pass, PassCounts<1>& sizes);

// The geometry phase of model set-up: the arrays, both passes of
// setup_geometries, then the check and report of the geometry sets.
void setup_geometry_phase();

// Flags the nodes inside the geometry (node_flags[n - 1] = 1); the seed
// geometries flag the surface grown from their seed. Unknown geometry:
// reported against the command, or geometry_id -1 with command 0. A seed
// coordinate with no external face in the model is " No external faces".
void mark_nodes_in_geometry(int& geometry_id, std::int32_t* node_flags, int command);

// The same for every member of a geometry set (members from the second
// record position, zeros skipped); an unknown set gives set_id -1.
void mark_nodes_in_geometry_set(int& set_id, std::int32_t* node_flags, int command);
