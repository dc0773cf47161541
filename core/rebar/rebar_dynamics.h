// Per-step rebar stages: the bar forces (elastic-plastic axial stress with
// hardening and rate, work damage and failure, critical step, bond data,
// bending at linked nodes), the transfer of the rebar node forces and masses
// to the host elements with the bond-slip law, and the rebar node velocities
// from the hosts.
#pragma once

// Late in the step, before the boundary conditions and accelerations.
void rebar_truss_forces();
// From the acceleration stage, before nodal forces become accelerations.
void rebar_forces_to_solids();
// From the velocity update, after every node has its new velocity.
void rebar_node_velocities();
