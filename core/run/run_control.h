// Steering a running job: the control file ".quentar.command" and the console.
//
// The user (or another program) writes a one-letter command into the control
// file in the current folder; the time loop polls it once per step, acts on
// the first character and removes the file:
//   t  stop and dump (the step runs to its end, the loop then ends)
//   d  restart dump at the end of the step
//   o  result output at the end of the step
//   c  timing report and time estimate at the end of the step
//   f  flush the result files right after the poll
//   k  kill: end the process at once with status 0, no results written
// Only lower-case letters are commands; any other non-empty content just
// prints the "Time, dt:" line.
//
// Signals (blocked in every thread and taken by one watcher thread with
// sigwait, so no work happens in a signal handler):
//   SIGINT, SIGQUIT  the console prompt when standard input is a terminal,
//                    otherwise a clean stop like "t"
//   SIGTERM, SIGHUP  a clean stop like "t" with results and dump written,
//                    then a non-zero exit status (run_requests.signal_stop)
// The watcher never touches the run state: it leaves its request in an atomic
// that the next poll hands to the time loop, on the main thread.
#pragma once

#include <cstdio>
#include <ctime>
#include <iosfwd>
#include <string>
#include <string_view>

inline constexpr const char* kControlFileName = ".quentar.command";

// Once per time step: hands pending signal requests to run_requests, then
// reads and removes the control file and acts on its letter. A file found
// empty is left for the next poll once (a writer may still be filling it) and
// removed when it is still empty then.
void poll_control_file();

// Catches SIGINT, SIGTERM, SIGHUP and SIGQUIT: the handler, in whatever
// thread the signal reaches, only hands the signal number through a pipe to
// a detached watcher thread, which runs console_ctrl_handler. Later calls do
// nothing; before the first call the signals keep their default effect.
void install_console_handler();

// What the watcher does for one signal; true when the signal is one of the
// four handled ones.
bool console_ctrl_handler(int signal_number, bool stdin_is_terminal);

// The console dialogue: prints the letter menu on out, reads one word from
// in and writes it into the control file ("t" only after a "y" answer). Words
// whose first letter is not a command write nothing.
void console_command_prompt(std::istream& in, std::FILE* out = stdout);

// Replaces the control file by one holding the word (through a temporary file
// and a rename, so a poll never sees it half-written). False when it could not
// be written.
bool write_control_file(std::string_view word);

// " Time, dt:" with the current time and step, list-directed, on the screen
// and, when the report is on, in the report file; both flushed.
void print_time_dt_line();

// One line on the screen and, while the report is written, in the report
// file (flushed).
void write_screen_and_report(const std::string& line);

// The dashed 80-column date line of the report file, "|" in column 30, then
// "M/D/YYYY H:MM:SS AM|" from column 31 (12-hour clock).
std::string date_stamp_line(const std::tm& local);
// The date text between the two bars of that line.
std::string date_stamp_text(const std::tm& local);

// Writes the date line into the report file when a kill ends the run. The
// main program installs its own date-stamp routine here so the kept date text
// stays in one place; without one, date_stamp_line of the local time is
// written to the report file.
using DateStampWriter = void (*)();
void set_date_stamp_writer(DateStampWriter writer);

// Forgets an empty control file seen by the last poll and any pending signal
// request (start of a run, and tests).
void reset_run_control();
