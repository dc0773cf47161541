// Per-step geometry of the outer surface and of the elements:
//   update_face_geometry   centre, size, area and outward normal of every
//                          global face (ip_face_center, _size, _area, _norm)
//                          and, where contact or particles need them, the
//                          velocity bounds (ip_face_velo), the largest nodal
//                          speed (ip_face_vmax) and the curvature margin
//                          (ip_face_padding)
//   update_element_sizes   characteristic size ip_<type>_esize of every solid
//                          element (hexc sizes come from its kinematics)
//   update_node_normals    outward normal and tributary area of the surface
//                          nodes (ip_node_norm, ip_node_area), then the second
//                          phase of node splitting
// The time loop calls the first two before the time-step stage and the third
// after the velocity update; model set-up calls all three once. They skip two
// of three steps unless something forces them.
#pragma once

// What the cadence reads of the running model; the time loop keeps it.
struct GeometryRunState {
  double time = 0.0;
  int surface_rebuild_state = 0;  // non-zero around a surface rebuild
  int fixed_structure = 0;        // particle set-up: the structure never moves
  int powder_burn = 0;            // a powder-burn material is defined
  int particle_domains = 0;       // particle domains exist
  int sph_face_contact = 0;       // SPH contact with faces is defined
  int surface_unread = 0;         // no stage reads face geometry but the areas, nor node normals
  // Second phase of node splitting, run after every normal update with
  // whether the nodal normals were recomputed in it (null while node
  // splitting is not built).
  void (*node_split_step)(bool recomputed) = nullptr;
};
extern GeometryRunState geometry_run_state;
void reset_geometry_run_state();

void update_face_geometry();
void update_element_sizes();
void update_node_normals();

// The work of the three updates without their cadence.
void compute_face_geometry();
void compute_element_sizes();
void compute_node_normals();
