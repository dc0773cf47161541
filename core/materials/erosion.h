// Element erosion: the one routine through which every stage removes a solid
// element (or a rebar bar) from the model for good, the list of eroded
// elements, and the two strain-limit checks of the stress-update stage.
//
// erode_element(e, type, code), e from 1 within its type:
//   1. erosion into particles on and the GPU element state not fetched in
//      this step: fetch it (hook sync_element_state_gpu(1));
//   2. codes 1 .. 8 with erosion into particles on: convert the element
//      (hook eroded_element_to_particles); other codes are never converted;
//   3. report files on (run_flags.log_on): one line in "eroded_elements.info"
//      (unit 125 in the output folder, opened with its 16 header lines on the
//      first erosion of the run and flushed after every line);
//   4. raises run_flags.eroded_this_step, surface_rebuild_state and
//      topology_changed;
//   5. solid types 1 .. 9: the fail flag becomes 1 (any other type code
//      leaves every fail flag alone);
//   6. solid types with node splitting in the model: the element's faces lose
//      their partners across splits (both sides of each pair) and its nodes
//      their split-group entries.
// Stresses, energies, masses and nodal data are left alone: the stress
// update zeroes the stress of eroded elements and the surface rebuild drops
// their faces. Nothing is reported; eroding an element again writes another
// line and raises the flags again.
//
// Fail flags: 0 active, 1 eroded, 2 .. 8 erosion pending with that code.
#pragma once

#include <cstdint>

#include "core/materials/strain_erosion.h"


// File unit of "eroded_elements.info"; no other routine writes it.
inline constexpr int kErodedElementsUnit = 125;
inline constexpr const char* kErodedElementsFile = "eroded_elements.info";

// Services of run control that erosion uses; null members are skipped.
//   sync_element_state_gpu(mode)   mode 1 fetches the per-point internal
//                                  energies from the GPU and sets
//                                  run_flags.gpu_element_state
//   eroded_element_to_particles(e, type)  replaces the element by discrete
//                                  particles
struct ErosionHooks {
  void (*sync_element_state_gpu)(int mode) = nullptr;
  void (*eroded_element_to_particles)(int e, int type) = nullptr;
};
// Installed by core/run/service_hooks.cpp (install_service_hooks).
extern ErosionHooks erosion_hooks;
void reset_erosion_hooks();

void erode_element(int e, int type, int code);

// Strain limits of one run of elements first .. last (from 1) of a type:
// strain holds six values per point (three normal strains, then three
// engineering shears), fail the type's fail flags, npoints the points per
// element. Elements whose fail flag is 1 are skipped; an element is eroded
// at most once, at its first offending point.
//
// Geometric: erodes with `code` when the squared equivalent strain
// 2/3 (d1^2 + d2^2 + d3^2 + (g12^2 + g23^2 + g31^2) / 2), d the deviatoric
// normal strains, reaches limit^2; with negative_volume when it is not a
// number.
void check_geometric_strain_erosion(const double* strain, std::int32_t* fail, double limit, int npoints, int first,
                                    int last, int type, int code);
// Volumetric: erodes with `code` when |e11 + e22 + e33| exceeds the limit
// (strictly); a volumetric strain that is not a number never erodes.
void check_volumetric_strain_erosion(const double* strain, std::int32_t* fail, double limit, int npoints, int first,
                                     int last, int type, int code);
