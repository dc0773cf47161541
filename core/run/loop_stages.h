// Stages of the time step that belong to the time loop itself: the trim-line
// cuts, the fragment output when a result state is due, and the shut-down of
// the embedded interpreter at the end of the run. The stages of the features
// are declared in the features' own headers.
#pragma once

// Trim lines (trim_stage.cpp) and fragment output (loop_stages.cpp).
void trim_lines_step();
void fragment_output_step();

// Embedded interpreter shut-down at the end of the run (main_program.cpp).
void python_shutdown();
