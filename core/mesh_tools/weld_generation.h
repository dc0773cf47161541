// Weld generation ("*WELD"): each command lays solid elements along a path
// of surface nodes (a node set) that fill the cross-section of a fillet weld
// (triangular section of one wedge, or three hexahedra) or of a bead with a
// root gap (one hexahedron). The new nodes and elements are written as
// "*NODE" and "*ELEMENT_SOLID" text to "weld.k" in the output folder (written
// to a temporary name and renamed when complete), for inclusion in a later
// run; the current model is left as it is and the run ends with
// " *** Termination after weld generation ***" and status 0.
//
// The sections are fitted to the surfaces around the path by projections
// onto the external faces near it (the candidate faces); the faces are
// binned in a grid so that a projection looks only at the faces that can be
// nearest.
#pragma once

#include <cstdint>
#include <vector>

#include "core/mesh_tools/mesh_edit_services.h"

// Ends the process (status 0 after writing the file).
[[noreturn]] void generate_welds(const MeshEditServices& services);

// Foot point of P on triangle (A, B, C) projected along d: the coefficients
// k1, k2, k3 of P - A = k1 (B - A) + k2 (C - A) + k3 d, the foot point F
// (moved onto the triangle's boundary when the plane point lies outside it)
// and the measure sqrt(k3^2 + 10 e^2), e the distance of the plane point
// from the triangle (0 inside). A direction parallel to the plane gives the
// measure 1e30.
struct TriangleFoot {
  double point[3] = {0.0, 0.0, 0.0};
  double measure = 1e30;
  double k[3] = {0.0, 0.0, 0.0};
};
TriangleFoot project_to_triangle(const double* a, const double* b, const double* c, const double* p,
                                 const double* d);

// Counts of element segments per sub-path of lengths `lengths` for a target
// of `target` elements along a path of length `total`: each rounded share
// at least 1, then every largest count lowered together while the sum
// exceeds the target and a count above 1 is left (a target below the number
// of sub-paths gives 1 each).
std::vector<int> weld_segment_counts(const std::vector<double>& lengths, double total, int target);
