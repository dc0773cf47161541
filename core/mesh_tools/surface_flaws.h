// "*INITIAL_FLAW_SURFACE_RANDOM": random surface flaws in the glass
// material. For every integration point beside a selected external face
// (external, all corners in the entity) a flaw size is drawn per such face
// from the size law of rho, A_jumbo and a_max; the largest draw of the point,
// a random direction in the plane of the face normal and a tangent, and the
// command's ac_ratio become history variables 8 to 12 of the point. Runs
// once in set-up after the face areas and normals exist and before the
// material states are initialised; report block "[ RANDOM SURFACE FLAWS ]".
#pragma once

#include "core/mesh_tools/mesh_edit_services.h"

void setup_random_surface_flaws(const MeshEditServices& services);

// Flaw size of one draw u for a face share of area A (single-precision
// logarithm of u); 0 or less means no flaw.
double surface_flaw_size(float u, double area, double rho, double a_jumbo, double a_max);

// Flaw direction of the draw k in (0, 1] for the unit face normal n:
// cos(pi k) n + sin(pi k) t, t a unit tangent picked by the largest
// component of n.
void surface_flaw_direction(const double* n, double k, double* d);
