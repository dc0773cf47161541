// The timing report: where the wall time of the run went, stage by stage
// (from the timing table that the numbered timers fill), and how much mass
// was added or eroded; and the console estimate of the time to complete.
#pragma once

#include <string>
#include <vector>

// Mass and share of the total in 40 columns: columns 1-10 the mass (F10.3
// for 0.01 < m < 1000 and m < 1e6 T, else E10.3 when positive, else 0.0),
// from column 14 "(" the percentage "%)". The percentage has one decimal
// below 99.99 %, is an integer from there to 1e8 %, in exponent form beyond,
// and "0" when the total is 0.
std::string format_mass_share(double mass, double total);

// The total stepping time: seconds in F10.3, then from column 14
// "(<h>h:<m>m:<s>s)", trailing blanks dropped.
std::string total_time_text(float seconds);

// Seconds of the "contact update" row of "*CONTACT" definitions: the contact
// set-up timer and the workers' time the element stages did not cover.
float contact_update_seconds();

// Whether a run that spent contact_seconds of total_seconds in contact on
// the CPU gets the note on GPU acceleration: only a long run (5 minutes or
// more) in which contact takes a third of the time or more.
bool gpu_contact_advice_due(float contact_seconds, float total_seconds);

// At the end of the run: the note on GPU acceleration, in quentar.att and on
// the console ("Attention:"), when "*CONTACT" ran on the CPU and
// gpu_contact_advice_due holds.
void advise_gpu_contact();

// The lines of the report (without line ends), the first one empty, as they
// are printed to the screen and to the report file.
std::vector<std::string> timing_report_lines();

// Prints the report to the screen and, when the report is on, into the
// report file, flushes both, and follows it with the time estimate unless the
// run is stopping.
void print_timing_report();

// " Estimated time to complete: ..." from the progress since the last
// estimate point, which it then moves to now; only while the current time
// lies between that point and a finite termination time.
void print_time_estimate_update();
