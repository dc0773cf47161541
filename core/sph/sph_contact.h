// Contact of the SPH particles with the faces of the structure: each step
// every active particle is tested against the contact faces near it (a
// bucket grid over the contact nodes, a search budget per particle and a
// retry of the face of the last contact), projected onto a face along the
// interpolated nodal normals, and pushed out by a penalty spring with a
// normal damper and, with a friction coefficient, an elastic tangential
// spring. The particle's share goes into ip_sph_force, the reaction onto
// the face nodes (ip_node_force, ip_node_pforce); the call's sums join the
// contact energies and a row of "sph_contact.out".
#pragma once

#include <cstdint>

namespace sph {

// Model arrays the projection reads: the face records (ip_face_1), the
// extra-node pointers and list (ip_face_4, ip_face_5), node coordinates,
// velocities and nodal normals, and the optional constraint lists of the
// node velocities (ip_icon1, ip_icon2, ip_rcon2; null when unused).
struct ContactFaceModel {
  const std::int32_t* face1 = nullptr;
  const std::int32_t* face4 = nullptr;
  const std::int32_t* face5 = nullptr;
  const double* node_coord = nullptr;
  const double* node_velo = nullptr;
  const double* node_norm = nullptr;
  const std::int32_t* icon1 = nullptr;
  const std::int32_t* icon2 = nullptr;
  const double* rcon2 = nullptr;
};

// Outcome of projecting one particle onto one face.
struct FaceProjection {
  int type = 0;             // face type 1..6
  int count = 0;            // face nodes: 3, 4, 6, 9, 10 or 16
  std::int32_t nodes[16] = {};
  double xi[3] = {};        // area coordinates (triangles) or (xi, eta, 0)
  double s = 0.0;           // normal offset along the interpolated normals
  double normal[3] = {};    // unit normal of the contact point
  double g = 0.0;           // penetration (<= 0 in contact), single precision
  double cosine = 1.0;      // interpolated normal against the face normal
  double out_of_range = 0.0;
  double outside = 0.0;     // distance outside the face edges
  double shape[16] = {};    // face shape values at the point
  double weights[16] = {};  // distribution weights of the face nodes
  double vrel[3] = {};      // particle velocity relative to the face point
  double vn = 0.0;          // normal part of vrel
};

// Running state of one particle's search: the acceptance flag (the point
// lay over some face, within its capture band), the contact flag, and the
// smallest distance estimate so far. Once set, the acceptance flag lets a
// later face take the particle just beyond its edges (a particle sliding
// over a convex edge), but never one deeper than that face's capture band:
// the end faces of a body that spans the fluid, or the back face of a thin
// plate, never take a particle that lies in front of the face it is over.
struct ProjectionSearch {
  int accepted = 0;
  int contact = 0;
  double nearest = 1e10;
};

// Projects the particle (position xp, velocity vp) onto face f; `reverse` 1
// reverses the face's orientation. d is the capture distance, depth the
// particle's stored depth, weight 0 or 1 its share in the capture band. On
// contact sets search.contact, writes the face into `face_out` and |g| into
// `depth_out`, and fills the relative velocity and the weights. Returns
// whether this call made contact. With `plane` the particle moves in the
// plane z = 0: the normal, the depth and the relative velocity are those in
// the plane, and a face parallel to the plane is passed over untouched.
bool project_particle_on_face(const ContactFaceModel& m, const double* xp, const double* vp, std::int32_t f,
                              int reverse, double d, float depth, double weight, ProjectionSearch& search,
                              std::int32_t& face_out, float& depth_out, FaceProjection& out, bool plane = false);

// Set-up checks of the contact settings of "*SPH": the friction coefficient
// (real 1) and the time-step floor of the stiffness (real 4) must be finite
// and not negative.
void check_sph_contact_settings();

// The contact of one step of the SPH stage, in three dimensions or in the
// plane z = 0 of the two-dimensional module, where the grid is one layer of
// cells about the plane and every push lies in the plane.
void sph_contact_step();
// The contact of the sub-cycled water-entry step (keys: particle numbers):
// no friction, and the face nodes receive their reaction held over
// `interval` steps.
void sph_contact_step_subcycled(int interval);

}  // namespace sph
