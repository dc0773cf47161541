// Analytic contact bodies: straight frusta (cylinders and truncated cones)
// given by two end points and two radii. Set-up gives each body its mass
// properties; every step the surface nodes of the mesh that lie inside a body
// are pushed out with a penalty force, and the reaction force and moment are
// accumulated on the body for the rigid-body stage.
//
// AnalyticBodyRecord, body b (1..contact_run_state.analytic_body_count):
// 100 integers at ip_efc_idata + 100 (b - 1), 100 reals at ip_efc_rdata +
// 100 (b - 1); word p (from 1):
//   int 1 body type (5 = frustum, the only type that takes part in contact),
//   int 2 part (its material's density gives the mass);
//   reals 1-3 end point E1, 4-6 end point E2, 7 radius at E1, 8 radius at E2,
//   9 centroid fraction C (distance of the centroid from E1 over the length),
//   21 mass, 22-24 centroid, 25-27 unit axis u (E1 to E2), 28-30 unit normal
//   t1, 31-33 t2 = u x t1, 34-42 inertia tensor in the (u, t1, t2) frame (34
//   axial, 38 and 42 transverse about E1), 51-53 reaction force and 54-56
//   reaction moment about the centroid (accumulated; the rigid-body stage
//   clears them).
#pragma once

#include <cstdint>

inline constexpr int kAnalyticBodyWords = 100;
inline constexpr int kAnalyticFrustum = 5;

// Centroid G = (1 - C) E1 + C E2 of a body record (reals 22-24 from the end
// points and the centroid fraction); set-up and the rigid-body stage, which
// moves the end points with the body, both place it here.
inline void place_analytic_body_centroid(double* record) {
  const double c = record[8];
  for (int d = 0; d < 3; ++d) record[21 + d] = (1.0 - c) * record[d] + c * record[3 + d];
}
// Cells of the surface-node grid of the per-step push-out.
inline constexpr int kAnalyticGridCells = 1000;

// Mass, centroid, frame and inertia of bodies 1..nbody; mat_parm holds 100
// reals per material, real 1 the density.
void setup_efc_bodies(const std::int32_t* idata, double* rdata, const double* mat_parm, int nbody);
// One body record (100 reals from real 1): centroid fraction, mass,
// centroid, frame and inertia from its end points, radii and the density.
void frustum_mass_properties(double* record, double density);
// The set-up step of model set-up: the model's bodies, when there are any.
void setup_analytic_bodies();

// Penalty factor of a node by its kind code (1 for nodes of linear
// elements, other codes by place in higher-order elements).
double node_kind_factor(int kind);

// Once per step after the contact threads are joined: nothing at time 0,
// without bodies or without any "*CONTACT" definition.
void analytic_geometry_contact();
// The same push-out on the given arrays (ip_efc_idata, ip_efc_rdata,
// ip_efc_ptr, ip_efc_buk, ip_node_coord, ip_node_mass, ip_csup_force,
// ip_node_ext, ip_node_type2), without the tests of the body and contact
// counts and of the time; the counts and the time step are the run's.
void analytic_geometry_contact_args(const std::int32_t* idata, double* rdata, std::int32_t* ptr, std::int32_t* buk,
                                    const double* coord, const double* mass, float* force, const std::int32_t* ext,
                                    const std::int32_t* type2);
