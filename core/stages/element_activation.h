// Element activation ("*ACTIVATE_ELEMENT"): solid elements switched on and
// off during the run, at fixed times or by the sign of a function of time and
// position.
//
// The activation list holds one entry per (command, selected element), in
// command order and within a command in type and element order:
//   ip_activate_idata  6 ints:  element, type, state (0 untouched, 1
//                      activated, 2 deactivated at t > 0), activation and
//                      de-activation curve index (0: use the time), held
//                      (below)
//   ip_activate_rdata  3 reals: activation time, de-activation time, xi
// The number of entries is the length of ip_activate_idata over 6, so the
// list needs no other state and survives a restart with the pools.
//
// xi = 0 (erosion mode): an inactive element is eroded (code 6) and comes
// back un-eroded with its current shape as reference and zero stress. xi != 0
// (scaled mode): an inactive element stays in the mesh carrying xi times the
// stress its material computes.
//
// The sixth integer ("held") is 1 while this entry holds its element
// inactive: eroded by the list (erosion mode) or scaled (scaled mode); 2 in
// scaled mode while the element also carries the temporary failure mark of
// mask_pending_activation. Only an element the list itself took out is
// brought back: an element eroded for another reason (material failure)
// stays eroded.
#pragma once

#include <cstdint>

// Set-up: pass 1 counts the entries (returned), pass 2 fills the arrays,
// which the caller sized for that count, and writes the report block.
std::int64_t echo_element_activation(int pass);

// The deck has an element-activation command (it resets the reference
// deformation of elements it brings back).
bool element_activation_present();

// Allocates the list and runs both passes (model set-up).
void setup_element_activation();

// The per-step pass at time t; the number of elements it switched on or off.
int activate_elements(double time);

// Mode 1 multiplies, any other mode divides, the stresses of every element
// held in scaled mode by its xi.
void scale_activation_stress(int mode);

// Phase 1 marks every element held in scaled mode as failed (when it is not
// failed already); phase 2 removes the marks phase 1 set.
void mask_pending_activation(int phase);

// Fail flag 0 and a rebuild of the external surface.
void element_clear_fail(int element, int type);

// Deformation gradient of point k of an element from the current
// coordinates; apply 1 multiplies by the stored initial F for hexahedra and
// prisms (tetrahedra never apply it). Other types leave f unchanged.
void element_deformation_gradient(int element, int type, int k, double* f, int apply);
