// "*REDISTRIBUTE_MESH_CARTESIAN": moves the nodes of an entity along chosen
// global axes so that the mesh grows finer or coarser towards a centre,
// keeping them inside the box of the entity. Three laws: a power law (c_1),
// an exponential law (c_2) and a law with a uniform core of fraction a whose
// spacing is h times the spacing at the walls. Runs once in set-up after the
// mesh transforms and before the higher-order nodes; report block
// "[ REDISTRIBUTE MESH CARTESIAN ]".
//
// A coordinate system offsets the centre by its origin; the laws act along
// the global axes and every moved position is finally multiplied by the
// matrix of the system's axes (the identity for a system with the global
// axes).
#pragma once

#include "core/mesh_tools/mesh_edit_services.h"

void setup_redistribute_mesh(const MeshEditServices& services);

// New coordinate x of one axis: centre c, box [lo, hi] with c inside, the
// law's parameters and the core factors v, w of the third law.
double redistributed_coordinate(double x, double c, double lo, double hi, double c1, double c2, double h, double a,
                                double v, double w);
