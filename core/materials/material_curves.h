// What the material set-up needs of the curve and function store, behind one
// table of function pointers that the curve subsystem installs.
//
// Curves and analytic functions share one entry numbering (tabulated curves
// first); after them the curve set-up appends the running-integral companion
// of every tabulated curve (the companion of entry i is entry count + i).
//
// Until the curve subsystem installs its routines the defaults read the entry
// records directly (ip_lc_idat: ten integers per entry, user ID first, entry
// type fourth; entry counts from model_counts), so look-ups and kinds work on
// whatever the store holds; curve values are not available then: value()
// returns false and the set-up keeps the card's values (no evaluation of
// Young's modulus from a curve, no yield sample for the plausibility check).
#pragma once

#include <cstdint>

struct MaterialCurveHooks {
  // Number of curve and function entries (without the integral companions).
  int (*entry_count)();
  // Internal index of the entry with that user ID: the last matching entry
  // when `last` is true, else the first; 0 when none has it.
  int (*find_entry)(int user_id, bool last);
  // Entry type of an index: 1 tabulated pairs, 2 function of time, larger
  // values position-dependent functions; 0 for an invalid index.
  int (*entry_kind)(int index);
  // Value of the entry at the abscissa; false when values are not available.
  bool (*value)(int index, double x, double& result);
  // Smallest and largest ordinate of the tabulated points with abscissa in
  // [x1, x2] (1e20 and -1e20 when there is none or the entry is not
  // tabulated); false when not available.
  bool (*minmax_in_interval)(int index, double x1, double x2, double& min, double& max);
};

// Installed by core/run/service_hooks.cpp (install_service_hooks).
extern MaterialCurveHooks material_curve_hooks;

// Restores the defaults described above.
void reset_material_curve_hooks();

// Convenience wrappers over the hooks.
inline int curve_entry_count() { return material_curve_hooks.entry_count(); }
inline int curve_find_last(int user_id) { return material_curve_hooks.find_entry(user_id, true); }
inline int curve_find_first(int user_id) { return material_curve_hooks.find_entry(user_id, false); }
inline int curve_entry_kind(int index) { return material_curve_hooks.entry_kind(index); }
