// Global analysis, time, output and GPU settings (run_settings.h), read by
// the set-up driver from the single-instance commands of the keyword store,
// with their checks and the report tables "[ ANALYSIS TYPE ]",
// "[ VELOCITY CAP ]", "[ TIME ]" and "[ OUTPUT ]". A setting that takes one
// command reads the first command when exactly one exists; "*GPU" and "*SMP"
// take the last. Every input error ends the run, in set-up-only mode too.
#pragma once

#include "core/input/keyword_codes.h"

// Keyword codes of the settings commands.

// Developer values, run counters, the velocity cap values, the termination
// time, the node-position exchange, added mass, "*BETA", "*DEBUG" and
// "*RIGID_BODY_UPDATE" (set-up step 1).
void read_developer_settings();

// Analysis type and "[ ANALYSIS TYPE ]", then "[ VELOCITY CAP ]" (step 3).
void setup_analysis_type();

// Thread count ("*SMP") and the rebar-contact switch (step 4).
void read_thread_and_rebar_settings();

// GPU switches and device lists (step 18). Each device count of
// "*GPU_ADVANCED" must fit its list (0 to 7 IDs on the list's eight fields).
void read_gpu_settings();

// The largest of the eight GPU switches, 0 when all are negative.
int largest_gpu_switch();

// "*TIME" with its checks and "[ TIME ]" (step 22).
void setup_time_settings();

// Checks of the "*TIME" values in run_settings that a fresh run and a restart
// read alike: a negative termination time (unless a function gives it) is
// input error " Invalid value", a negative smallest step (unless a function
// gives it) and a negative scale factor are refused with their messages; a
// scale factor above 1 is kept with an attention note and flag 16.
void check_time_values(bool termination_function, bool min_step_function);

// "*OUTPUT", "*OUTPUT_STATE" and "[ OUTPUT ]" (step 22).
void setup_output_settings();

// Parts whose state the restart dump keeps: ip_restart_list in two passes
// when the output settings name them (step 26).
void build_restart_list();

// "*SMS_LINEAR" after the part mass-scaling settings: refused when "*SMS"
// switched mass scaling on, else mass-scaling mode 2 (step 27).
void check_sms_linear();

// Internal index of a curve or function user ID; an unknown ID is input
// error " Invalid curve/function ID" of the command at the given field.
int curve_index_or_error(int id, int command, int record, int line, int field);
