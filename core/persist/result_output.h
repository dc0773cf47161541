// The result output driver: at the end of every step it decides which result
// products are due and produces them in a fixed order: the nodal impulse
// and contact result fields, one state of the result database (the global
// output), the GPU downloads that the next ASCII history output needs, part
// sensors, user collections, and the restart dump followed by the state-0
// model export. Measured in timer slot 1 ("output").
//
// It reads the run clock and the output clocks (run_clock), the requests
// (run_requests: output = write a global output now, stop = last step,
// dump = write a restart dump now) and the "*OUTPUT" settings (run_settings);
// the output clocks are advanced by the time loop, not here.
#pragma once

#include <cstdint>

#include "core/output/result_output_state.h"

// Call kinds of write_results.
inline constexpr int kResultsStep = 0;     // once per step, after the time advance
inline constexpr int kResultsInitial = 1;  // before the first step, or the model-only write of set-up
inline constexpr int kResultsAbort = -1;   // after a GPU failure

// One call of the result output driver (call kind above).
void write_results(int mode);

// The GPU error path: requests a global output and writes the last state
// (call kind -1).
void write_results_on_abort();

// Raises the output requests of the result output for the model-only write
// of set-up (stop and output requests, model-only mode).
void request_model_only_output();
