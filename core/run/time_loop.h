// The explicit time loop: prepares the clocks, writes the initial state,
// then runs one time step after another in a fixed stage order until the
// stop flag is set, and ends with the termination line and the timing report.
#pragma once

// Runs the loop; returns when the run ended normally. A set-up-only run ends
// inside it (status 0) after writing the state at time 0 when mode flag 2
// asks for it.
void time_loop();

// Time advance of one step (the last step is shortened, or stretched when
// less than 1 % of a step would remain, so that it ends exactly at the
// termination time) with the output clocks; sets the stop flag at the end.
void advance_time();

// Ends the run when the total internal energy is not finite: the results
// it has are written first, then message 101 ends it with status 1. An
// infinite kinetic energy ends it the same way with a message of its own.
void check_internal_energy();

// The watch over the energy balance of the rows written (energy_history.h):
// a growth past 10 % of the largest energy warns once on the screen, in the
// report and in quentar.att, naming the time of the row; past 100 % the
// results the run has are written and it ends with status 1 and the same
// text. check_internal_energy calls it.
void check_energy_balance_growth();

// Ends the run when the new time step cannot advance it (time_step_usable):
// the results it has are written, then the step and the element with the
// smallest element step are reported and the run ends with status 1. A zero
// step at or past the termination time, without a springback phase, is the
// last step of a run that has nothing left to do and passes.
void check_time_step();

// After the stress update: when a material model asked to stop (a state it
// cannot go on from), the results of the state reached are written, then the
// reason on the screen and in the report, and the run ends with status 1.
void check_material_stop();
// Ends the run with an error, after writing the results reached, when a
// load or prescribed motion met a value that is not finite.
void check_nonfinite_loads();

// Output clocks of the step and the "Time, dt:" line at global output times.
void update_output_clocks();
