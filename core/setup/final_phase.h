// The last phase of set-up: the remaining features' arrays and set-up
// routines, the model counts report "[ NUMBER OF NODES ]" /
// "[ NUMBER OF ELEMENTS ]", the module switches the time loop tests, the
// initial face areas and previous coordinates, and the release of the
// user-ID look-up tables. The particle domains run between its two halves.
#pragma once

#include <cstdint>

struct FinalPhaseState {
  std::int32_t springback = 0;     // exactly one "*SPRINGBACK"
  std::int32_t forming = 0;        // forming output and thickness on
  std::int32_t thermal = 0;        // temperatures are computed
  std::int32_t blast_export = 0;   // exactly one "*EXPORT_PRESSURE"
  std::int32_t regularise = 0;     // "*REGULARIZE" given
  double damper_dt_bound = 1e20;   // upper bound of the time step
  std::int32_t spring_count = 0;   // springs of the model (merge and connector springs)
  std::int32_t heat_elements = 0;  // heat-conduction elements
  std::int32_t section_count = 0;     // "*OUTPUT_SECTION" definitions
  std::int32_t j_integral_count = 0;  // "*OUTPUT_J_INTEGRAL" definitions
};
extern FinalPhaseState final_phase_state;

// "*SPRINGBACK" (step 1, and again on a restart whose command files give
// it): the phase switch and, with exactly one command, ip_sback_data with the
// command's eight reals (the rest 0) and ip_sback_coord of 3 reals per node.
// Two commands, a negative tolerance or a negative or endless sampling
// interval are input errors; without the command the phase is off.
void setup_springback();

// Steps up to the free-node and free-face flags.
void setup_final_phase_first();
// Steps after the particle domains, the counts report included.
void setup_final_phase_second();

// "[ NUMBER OF NODES ]" and "[ NUMBER OF ELEMENTS ]".
void report_model_counts();
