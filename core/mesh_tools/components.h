// Component commands: the generators that setup_components (declared with
// the other generators of model set-up) runs for the stored commands.
#pragma once

// Registers analytic body number contact_run_state.analytic_body_count + 1:
// a cone from p0 to p1 (ends_and_radii: p0, p1, radius at p0, radius at p1
// with 0 meaning the first) in the frame origin, a1, a2, a3, for the part.
void add_analytic_cylinder(const double* ends_and_radii, const double* origin, const double* a1, const double* a2,
                           const double* a3, int part_index);
