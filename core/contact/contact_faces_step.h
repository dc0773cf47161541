// Per-step state of the "*CONTACT" faces shared by the CPU and GPU paths:
// which contact faces take part, their lumped mass and reorientation, the
// node buffers of the global faces, the out-of-plane extents of curved faces,
// the per-face margins and the penalty critical time step.
//
// Contact face j is active (ip_csup_active 1), switched off (0) or outside
// the geometry that gates it (-1). Switching off clears its lumped mass
// (ip_csup_dens), so the face is activated anew - new element, new mass, a
// search request - once it qualifies again. Gated faces are tested against
// their geometry only when geometry_check_counter comes back to 0, that is
// at every 101st call.
#pragma once

#include <cstdint>

// Switches the contact faces on and off (merged corners, faces off the
// surface, faces grown beyond 1000 times their initial area, gating
// geometries) and activates faces whose lumped mass is 0.
void update_contact_face_activation();

// Coordinates of the nodes of every surface face under a contact face into
// the current buffer (and the previous one on search steps and at time 0);
// 48 doubles per global face. At time 0 the previous buffer equals the
// current one. Shares its faces out over the team when called in one.
void gather_face_node_coords(double* current, double* previous, double time);

// ip_csup_fcrv: per global face the largest distance of a face node above
// and below the plane through the face centre normal to the face normal.
void face_out_of_plane_extents();

// Curvature and penetration margins of the active faces; returns the
// characteristic face size (1e10 without an active face). time and dt are
// the current time and time step.
double contact_face_tolerances(double time, double dt);

// Real 34 of the first contact record: the smallest 2 sqrt(m / (A k)) over
// the active faces, k the largest penalty stiffness of the contacts (1e20
// when no face is active or every stiffness is automatic).
void contact_penalty_time_step();

// Real 60 of every part record (the contact force stage's sum) set to 0.
void clear_part_contact_sums();
