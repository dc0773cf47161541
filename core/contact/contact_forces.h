// Contact forces of the "*CONTACT" family, computed on the thread team of
// the step before the element stages.
//
// Each step the kernel shifts the nodal penetration history, decays kept
// initial penetrations and then visits every contact point of every active
// contact face: a point far from all its candidates costs one subtraction;
// the face it touched last step is tried first; otherwise its candidates
// are examined, opposed faces first. A pair that is examined is projected
// (flat triangle, then one refinement on the curved face), and an accepted
// penetration gives a penalty force with damping and Coulomb friction on a
// tangential spring, spread over the nodes of both faces with their shape
// functions (ip_csup_force, ip_csup_pressure, ip_csup_friction,
// ip_cont_wear). The frame around the loop rebuilds the per-step record
// words, the contact mass scaling, the contact time step (real 3) and the
// energy sums.
//
// With contact on the GPU the same loop and force law run on the host with
// what the device search found: per contact point the candidate faces, and
// per candidate the local coordinates of the projection on its boundary
// face, from which the penetration is measured along the face's contact
// normal. A point that was in contact may be held to its face in tension
// down to the gap the contact's tensile pressure allows (its held face and
// projection are kept per point, ip_csup_iclad and ip_csup_sclad), and the
// contact area of the step is summed into real 36.
//
// The points run in fixed chunks of faces shared out over the team; what
// points of different faces write to the same place (record words, face
// stiffness sums, nodal sums and the nodal penetration history) is logged
// per chunk and played back in chunk order, so every sum takes its terms in
// point order and the results are the same for any number of threads. A
// point reads the nodal penetration history of the last step. Models whose
// contacts read friction or wear curves run on the calling thread alone.
//
// The kernel reads node coordinates, normals and masses and the mesh tables
// only and writes only the contact arrays, the contact record words, real
// 60 of the part records and the added-mass flag.
#pragma once

// The forces of the step: returns at once without contact faces.
void surface_contact_forces();

// The share of the normal forces of the step that the contact books with
// the next step: half of each point's elastic and damping force times its
// closing of the step. Added to the booked energies it gives the contact's
// energies at the time of the forces (trapezoid rule).
void contact_normal_work_ahead(double& elastic, double& damping);

// max(1, s) sqrt(1 + m) of the element under contact face f (from 1): s its
// mass-scaling factor, m its selective-mass-scaling value.
double face_mass_factor(int f);

// Sharpness in degrees of every mesh edge: the angle between the most
// different pair of its faces on the outer surface (0 with fewer than two).
void update_edge_sharpness();
