// What the element kernels work on: the arrays of one solid type as plain
// pointers (element 1 at index 0), the values of the step they run in, and
// the hook through which they erode an element.
//
// The stage drivers build one SolidArrays per type once per stage (reading
// the cached pool offsets, no name look-up) and hand it to the kernels; a
// kernel never looks anything up per element. Arrays a kernel does not use
// may be left null.
//
// Per-point layouts (element e, point k, n points: block (e - 1) n + k):
//   dxi_dx, dxi_dy  9 doubles per point (hexahedra, pril: the inverse
//                   Jacobian by columns, entry (k, j) = dxi_k/dx_j) or 12
//                   (tetq, tetc, priq, pric: the 4 x 3 matrix D by columns;
//                   tetl: one 4 x 3 block of shape-function gradients per
//                   element)
//   volume, inivol  1; fmat, ini_fmat, rmat 9 (by columns); umat,
//                   strain, deps, stress 6 (11, 22, 33, 12, 23, 31; strains
//                   with engineering shear)
//   fmat            starts at point fmat_from (point_fmat); null while
//                   set-up keeps no deformation gradients (the stage that
//                   forms them then hands them on in a buffer of its own)
// Per element: node (node count), fail, pid, inifmat_flg (1), esize (1),
// size_sf (hexc: 4). Nodes: coord and node_force, 3 doubles per node.
#pragma once

#include <cstdint>

#include "core/mesh/element_types.h"
#include "core/mesh/material_codes.h"

struct SolidArrays {
  int type = 0;
  int count = 0;  // elements of the type
  // Per element.
  const std::int32_t* node = nullptr;
  std::int32_t* fail = nullptr;
  const std::int32_t* pid = nullptr;
  const std::int32_t* inifmat_flg = nullptr;
  double* esize = nullptr;
  const double* size_sf = nullptr;
  // Parts and materials (global): material of each part, stored type of each
  // material (4 = rigid).
  const std::int32_t* part_matid = nullptr;
  const std::int32_t* mat_type = nullptr;
  // Nodes.
  const double* coord = nullptr;
  double* node_force = nullptr;
  // Per point. At set-up dxi_dx and dxi_dy are the same array, and so are
  // volume and inivol: the kernels write the gradients (volume) of a point
  // before they read its reference gradients (initial volume).
  double* dxi_dx = nullptr;
  std::int64_t dxi_from = 0;  // point index of dxi_dx[0] (point_gradients)
  // dxi_dx is the element pass's buffer of a block of linear hexahedra and
  // holds each element's gradients value by value, the 8 points side by
  // side (entry (k, p) of the element at 8 k + p), as the kinematics forms
  // them and the forces read them.
  bool dxi_lanes = false;
  const double* dxi_dy = nullptr;
  double* volume = nullptr;
  double* inivol = nullptr;
  double* fmat = nullptr;
  std::int64_t fmat_from = 0;  // point index of fmat[0]
  // The buffer of a block (linear hexahedra only) holds each element's
  // gradients value by value, the 8 points side by side (entry (k, p) of
  // the element at 8 k + p), as the strain stage's lanes read them.
  bool fmat_lanes = false;
  const double* ini_fmat = nullptr;  // null while set-up allocated none (identity reference)
  double* rmat = nullptr;
  double* umat = nullptr;
  double* strain = nullptr;
  double* deps = nullptr;
  double* stress = nullptr;
  // kWorkRateValues per point (work_rates.h), formed by the host strain
  // stage; null while not prepared.
  double* work_rate = nullptr;
  std::int64_t work_rate_from = 0;  // point index of work_rate[0]
};

// The deformation gradient of point `at` (block (e - 1) n + k).
inline double* point_fmat(const SolidArrays& a, std::int64_t at) { return a.fmat + 9 * (at - a.fmat_from); }
// The current gradients of point `at` (tetl: of element `at`), `width`
// values per point. The element pass keeps them in a buffer of its block.
inline double* point_gradients(const SolidArrays& a, int width, std::int64_t at) {
  return a.dxi_dx + static_cast<std::int64_t>(width) * (at - a.dxi_from);
}

// The arrays of a type for the time step: current coordinates, the stored
// reference gradients and initial volumes, the node force accumulator. The
// identity tensors of the points are written first while they are pending
// (core/mesh/element_groups.h).
SolidArrays solid_arrays(int type);
// The arrays of a type for the set-up pass over the initial geometry:
// ip_node_ini_coord as coordinates, ip_<type>_dxi_dy as both gradient
// arrays and ip_<type>_volume as both volume arrays. Pending identity
// tensors stay pending.
SolidArrays solid_arrays_reference(int type);

// Writes the pending identity tensors of the points with the team of the
// element stages, each thread the elements it steps; nothing when none are
// pending. Called from outside a parallel region.
void write_pending_identity_tensors();

// Values of the step that the kernels read.
struct ElementStepInfo {
  double time = 0.0;     // current time (0 during set-up)
  double dt = 0.0;       // time step
  int gpu_elements = 0;  // GPU element processing on (1) or off (0)
  int gpu_stress = 0;    // 1: every material is updated on the GPU
};

// Stored material type of the element's part (0 when the part or its
// material is not set); 4 is the rigid material.
inline int element_material_code(const SolidArrays& a, int e0) {
  const int part = a.pid[e0];
  if (part <= 0) return 0;
  const int material = a.part_matid[part - 1];
  return material > 0 ? a.mat_type[material - 1] : 0;
}

inline constexpr int kErosionNegativeVolume = 5;

inline bool rigid_element(const SolidArrays& a, int e0) { return element_material_code(a, e0) == MAT_RIGID; }

// ----------------------------------------------------------------- erosion

// Erodes element e (from 1) of a type with an erosion code. Run control
// installs the erosion routine, which writes the eroded-elements list line,
// raises the surface-rebuild state and sets the fail flag. Until one is
// installed the stand-in sets the element's fail flag alone.
using ErodeElementHook = void (*)(int e, int type, int code);
// Called by core/run/service_hooks.cpp (install_service_hooks).
void set_erode_element_hook(ErodeElementHook hook);  // nullptr restores the stand-in

// Erodes an element whose geometry turned inside out (code 5, negative
// volume) unless it is already eroded: the hook is called once and the fail
// flag is set to 1 afterwards, so the element is recorded as eroded even by
// a hook that does not set it, and no later call erodes it again.
void erode_inverted_element(const SolidArrays& a, int e);
