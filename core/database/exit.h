// Program exit: every path that ends the run goes through exit_program.
#pragma once

// Ends the process with exactly this status through the normal termination
// path (handlers registered with atexit run; buffered C streams are flushed).
// Status 0 first flushes every open unit, so that a write failure there goes
// to the unit failure handler (set_unit_failure_handler) instead of being lost.
[[noreturn]] void exit_program(int code);

// Registers the exit-time clean-up hook; called once at the start of the run.
void register_exit_cleanup();

// The exit-time hook; it has no work.
void empty_routine();
