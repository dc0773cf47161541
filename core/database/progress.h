// Console progress line during input and set-up, and the time-to-complete
// estimate during the time loop. Only standard output is written.
#pragma once

#include <string_view>

void set_progress_output(int flag);
bool progress_output_enabled();
// The form of the progress output: on a terminal each update overwrites the
// last one (it ends with a carriage return); into a file or a pipe each new
// update is a line of its own (an update equal to the last one is not
// repeated), so a log holds readable lines. By default the form follows
// standard output; set_progress_form(1) asks for the terminal form,
// set_progress_form(0) for lines, set_progress_form(-1) for the default.
void set_progress_form(int form);
// Percentage, a 33-column bar and the phase label.
void print_progress_bar(int percent, std::string_view label);
// Ends the progress output: on a terminal the last line is wiped and a fresh
// line begun; in the line form nothing is written.
void clear_progress_line();
// " Estimated time to complete: <h>h:<m>m:<s>s".
void print_time_estimate(int seconds);
