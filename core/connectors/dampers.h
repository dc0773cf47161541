// Dampers ("*CONNECTOR_DAMPER"): a slave and a master part joined at the
// origin of a coordinate system, each side carried by a node cloud or one
// element (connector_search.h). Forces follow user curves of the compression,
// the shear displacement and the relative rotation of the sides, reduced on
// unloading, scaled by a rate curve while the compression grows, and with
// their change per step limited by a stiffness.
//
// Arrays (named arrays, kept for the run and carried by the restart dump):
//   ip_damper_idata  100 integers per damper, ip_damper_rdata 100 reals
//   ip_damper_ptr_snode / _mnode  dampers + 1 first entries of each side
//   ip_damper_snode / _mnode      node index per side entry
//   ip_damper_sfun / _mfun        weight per side entry
//   ip_damper_sforce / _mforce    force of the step per side entry (3 each)
#pragma once

inline constexpr int kDamperInts = 100;
inline constexpr int kDamperReals = 100;

// Model set-up: the damper records and side lists, the nodal masses, the
// damper time step, "[ DAMPERS ]" and the title table of "damper.out".
void setup_dampers();

// The damper stage of the time step: forces onto the side nodes, energies and
// the rows of "damper.out".
void dampers_step();
void damper_forces();

// Work of the damper forces, called before and after the velocity update.
void damper_work();
