// Set-up of the symmetry planes of "*BC_SYMMETRY": up to three planes (the
// cartesian planes through the origin, or planes given by coordinate
// systems or, obsolete, by nodes). External nodes within the tolerance of a
// plane are moved onto it and get the code of the planes holding them
// (ip_symm_plane_node, 0..7 as constraint_code_of_flags of their three
// on-plane flags); ip_symm_plane_dir keeps the three unit normals (slots
// 1-3) and the unit directions n1 x n2, n2 x n3, n3 x n1 (slots 4-6),
// ip_symm_plane_coord a point of each plane, ip_symm_plane_face 1 for faces
// whose corners share a plane. The per-step projection is done by phase 2
// of the boundary-condition stage.
//
// Runs once, after the coordinate systems, the face and edge lists, the
// face and node normals and the final node coordinates exist. The four
// output arrays are allocated here when they are still empty.
#pragma once


void setup_symmetry_planes();

// Largest number of an element's nodes that may lie on one symmetry plane
// (solid types 1-9).
inline constexpr int kSymmetryNodeLimit[9] = {3, 4, 6, 9, 10, 16, 4, 9, 16};
