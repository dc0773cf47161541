// The last phase of set-up: the remaining features' arrays and set-up
// routines, the model counts report "[ NUMBER OF NODES ]" /
// "[ NUMBER OF ELEMENTS ]", the module switches the time loop tests, the
// initial face areas and previous coordinates, and the release of the
// user-ID look-up tables. The particle domains run between its two halves.
#pragma once

#include <cstdint>

#include "core/records/phase_states.h"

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
// In set-up-only mode after input errors of the earlier stages, which end
// the set-up before this phase: the load commands of this phase that build
// on no record of the stages between (gravity, centrifugal loads, damping)
// are checked, each command by itself, so that their errors are listed too.
void check_final_phase_loads();

// "[ NUMBER OF NODES ]" and "[ NUMBER OF ELEMENTS ]".
void report_model_counts();
