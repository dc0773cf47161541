// What the phases of set-up leave for the features and the time loop to read:
// the switches and counts of the final phase (final_phase.h) and of the
// contact stage (contact_phase.h). The phases write them; everything else
// reads them.
#pragma once

#include <cstdint>

// The final phase of set-up.
struct FinalPhaseState {
  std::int32_t springback = 0;     // exactly one "*SPRINGBACK"
  std::int32_t forming = 0;        // forming output and thickness on
  std::int32_t thermal = 0;        // temperatures are computed
  std::int32_t blast_export = 0;   // exactly one "*EXPORT_PRESSURE"
  std::int32_t regularise = 0;     // "*REGULARIZE" given
  // kSurfaceTablesReleased when the time loop reads no face geometry but
  // the areas, no node normal, edge list or node-face list: the model keeps
  // them only through set-up (element_store.h). Any other value keeps them.
  std::int32_t surface_unread = 0;
  double damper_dt_bound = 1e20;   // upper bound of the time step
  std::int32_t spring_count = 0;   // springs of the model (merge and connector springs)
  std::int32_t heat_elements = 0;  // heat-conduction elements
  std::int32_t section_count = 0;     // "*OUTPUT_SECTION" definitions
  std::int32_t j_integral_count = 0;  // "*OUTPUT_J_INTEGRAL" definitions
};
extern FinalPhaseState final_phase_state;
// A restart dump holds the block byte for byte: the switch of the surface
// tables took the padding before the double, so older dumps still fit. That
// padding was not written on purpose in older dumps, so only this one value
// means "released": whatever else an older dump holds there keeps the tables.
inline constexpr std::int32_t kSurfaceTablesReleased = 0x53555246;
static_assert(sizeof(FinalPhaseState) == 48);

// The contact stage of set-up.
struct ContactPhaseState {
  // Some contact definition asks for wear (set by the counting passes of the
  // contact families; the wear arrays are sized through
  // reserve_wear_arrays).
  std::int32_t wear = 0;
};
extern ContactPhaseState contact_phase_state;
