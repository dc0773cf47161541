// Central-difference velocity and coordinate update of every node.
//
// update_velocities (timer slot 11): first half of the connector and damper
// work, v = f_code ∘ (v + a h) with h = (dt_old + dt)/2 (rigid-body nodes:
// v = f_code ∘ v), the velocity cap, rebar node velocities, the coordinate
// update and the second half of the connector and damper work.
//
// update_coordinates: x(t + dt) for every node level by level (tied nodes
// from their masters, transition nodes through their stencils, interior
// nodes of cubic faces and hexahedra interpolated in single precision),
// prescribed end-of-step coordinates, the symmetry-plane crossing
// correction, the nodal speed, the external work and damping energy, and
// the clearing of the external, damping and merged-node accumulators.
#pragma once

void update_velocities();
void update_coordinates();

// Interior nodes of flagged cubic faces / of hexc elements move with
// velocities interpolated from the face's / element's nodes.
void move_face_interior_nodes(double dt);
void move_hexc_interior_nodes(double dt);
