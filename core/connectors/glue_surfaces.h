// Glue surfaces ("*CONNECTOR_GLUE_SURFACE"): two surfaces of the mesh bonded
// across a thin adhesive layer. Every node of side 1 that finds a face of
// side 1 and a facing face of side 2 becomes a tie point: a short spring of
// the layer (stiffness from its thickness and elastic constants, area from
// the faces around the node) that softens and breaks under a mixed-mode
// cohesive law of normal and shear strengths and fracture energies.
//
// Arrays (pools): ip_glue_surf_idata / ip_glue_surf_rdata, 100 words per
// surface; ip_glue_spoint_idata / ip_glue_spoint_rdata, 20 words per tie
// point. They and the state below belong to the restart dump.
#pragma once

#include <cstdint>

struct GlueSurfaceState {
  std::int32_t surface_count = 0;  // "*CONNECTOR_GLUE_SURFACE" commands
  std::int32_t point_count = 0;    // tie points over all surfaces
};
extern GlueSurfaceState glue_surface_state;

inline constexpr int kGlueSurfaceWords = 100;
inline constexpr int kGluePointWords = 20;

// Set-up, pass 1 (count) or 2 (fill): returns the tie-point count. Model
// set-up makes the surface arrays before pass 1 and the tie-point arrays (20
// words per counted point) between the passes. Prints "[ GLUE SURFACES ]",
// opens "glue_surface.out" with its title table, adds the glue mass to the
// nodes and lowers time_step_state.dt_spring.
std::int32_t setup_glue_surfaces(int pass);

// The complete set-up stage of model set-up: both passes with the arrays.
void setup_glue_surface_stage();

// The glue-surface stage of the time step (after the glue lines): forces,
// damage, energies, the rows of "glue_surface.out" and dt_spring.
void glue_surfaces_step();
