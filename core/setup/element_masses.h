// Element masses, lumped nodal masses, nodal radii and the element quality
// check of model set-up.
//
// One sweep over the solid elements (in type and index order) and the shells
// computes each element's mass rho * V from its integration-point volumes,
// lumps it to the nodes with the fractions of its type, adds the volume
// each node represents (ip_node_rad value 1, finally the radius of a sphere
// of that volume times 0.7), raises tiny nodal masses to 1e-20 of the
// largest, and lists the elements with a bad aspect ratio (a face of area A
// with A * sqrt(A) < 0.001 V) in "quentar.att" under the attention note
// " There are elements with bad aspect ratio".
//
// An element whose Jacobian is zero, negative or not a number at one of its
// integration points (its mapping folds or it has no volume) gets no mass:
// the run ends with " Invalid element geometry of element" and the ID of the
// first one, after the list of all such elements, so that no such element
// ever enters the time loop.
#pragma once

void setup_element_masses();

// The set-up phase that follows the initial element state: the mass sweep
// (once the point volumes of the initial geometry are known), then
// "[ PART DATA ]" and "[ PART SETS ]".
void setup_mass_phase();

// Set by the initial-state phase once the element kinematics of the initial
// geometry have filled the integration-point volumes; until then the mass
// sweep is skipped and the part reports show no element masses.
void set_point_volumes_ready(bool ready);
bool point_volumes_ready();
