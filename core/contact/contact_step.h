// Per-step set-up of the "*CONTACT" family on the CPU (contact_setup_cpu)
// and its parts. With enough
// contact points the node increments, the face buffers, the face geometry
// and the point positions are shared out over the thread team (the parts
// below share their loops when called inside a team's region); the box of
// the increments and the largest increment come from fixed chunks of nodes,
// the same for any team.
//
// The set-up keeps a search budget, a distance the nodal displacements of
// the steps use up: a new candidate search runs when it is used up, when a
// contact's activation time has just been crossed, or when a search was
// requested (faces activated, surfaces changed, restart); the new budget
// follows from the characteristic face size, the step's largest nodal
// displacement and how full the candidate lists were.
#pragma once

#include <cstdint>

// Contact points from which the per-step set-up and the forces run on the
// team (some ten microseconds of waking it against a few hundred
// nanoseconds a point).
inline constexpr std::int64_t kContactParallelPoints = 2048;

// The per-step set-up of the "*CONTACT" family on the CPU.
void contact_setup_cpu();

// Displacement increment of every contact node on the surface that is not
// free (ip_csup_ndisp: x, y, z and length; v dt at time 0) and real 99 of
// the first record (1.1 x the diagonal of the box of the increments).
// Returns the largest increment length.
double contact_node_displacements();

// Normal, area and the three in-plane edge normals with heights of every
// contact face on the surface (ip_csup_norm, ip_csup_area, ip_csup_h1..h3).
void contact_face_geometry();

// Current and previous positions of the contact points from the face node
// buffers.
void update_contact_points(double* current_xc, double* previous_xc, const double* current_xf,
                           const double* previous_xf);

// A split group held as one node whose copies the contact sees moves as the
// group's node: the stages read its position and increments there. Once
// the contact's forces of a step load one of its copies, the group gets its
// copies back before the elements of the step run, so its copies take their
// element forces and contact forces one by one and are tied from then on,
// as if they had been tied from the start (the tying sums element plus
// contact force copy by copy, which one node taking the summed element
// forces cannot repeat to the last bit). Called once the step's contact
// forces are known, outside any parallel region.
void release_held_groups_under_contact_force();

// Whether every boundary face under a contact face is linear (its nodes are
// its corners, and each corner a contact node): then the nodal arrays of contact
// (forces, pressures, friction, added masses, penetration history) hold
// values only at the contact nodes.
bool contact_faces_linear();

// The face-node and contact-point position buffers of this step: the
// current and the previous ones swap roles with the parity of the step
// counter.
struct ContactStepBuffers {
  double* current_xf;
  double* previous_xf;
  double* current_xc;
  double* previous_xc;
};
ContactStepBuffers contact_step_buffers();

// Contact on the GPU. The largest speed of a node on the surface that is not
// free, limited by the nodal velocity cap when one is set.
double largest_node_speed(const double* velocity, const std::int32_t* free_flag, const std::int32_t* ext);
// Hands the contact polygons and points to the device search (set-up, before
// the GPU solver's modules are built); nothing without GPU contact.
void hand_over_contact_to_gpu();
