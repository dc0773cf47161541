// Console progress line during input and set-up, and the time-to-complete
// estimate during the time loop. Only standard output is written.
#pragma once

#include <string_view>

void set_progress_output(int flag);
bool progress_output_enabled();
// One self-overwriting line: percentage, a 33-column bar and the phase label.
void print_progress_bar(int percent, std::string_view label);
// Wipes the last progress line and moves to a fresh line.
void clear_progress_line();
// " Estimated time to complete: <h>h:<m>m:<s>s \r".
void print_time_estimate(int seconds);
