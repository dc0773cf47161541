// The 20 smallest critical element time steps of the first time-step
// calculation, with the user IDs of their elements, and their report
// "[ ELEMENTS WITH SMALLEST CRITICAL TIME STEPS ]".
//
// The time-step stage hands every active, non-rigid solid element's step to
// keep_smallest_time_steps while the time is exactly 0 (after the damping
// correction, before the thermal limit and mass scaling) and prints the list
// once after the last element pass. The list is plain state: the restart dump
// keeps it, and nothing clears it after start-up.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int kSmallestStepCapacity = 20;

struct SmallestTimeSteps {
  std::int32_t count;                       // entries in use, 0..20
  double step[kSmallestStepCapacity];       // ascending
  std::int32_t id[kSmallestStepCapacity];   // element user IDs, same order
};
extern SmallestTimeSteps smallest_time_steps;

// Count 0, every step 1e20, every ID 0 (start-up of a fresh run).
void reset_smallest_time_steps();

// Enters the critical step of element e (from 1) of a solid type. The list
// keeps the 20 smallest steps in ascending order; a step equal to entries
// already held goes after them, so ties keep the order in which the element
// passes met them, and a full list does not take a step equal to its largest
// entry. A step that is not below 1e20 (no limit) or not a number is not an
// entry and does not raise the count.
void keep_smallest_time_steps(double step, int e, int type);

// The report to "quentar.info" when the list holds entries and the log is on:
// heading, blank line, column heading, one 30-character line per entry (user
// ID left-aligned in columns 3-10, the step as E12.4 in columns 15-26), and a
// blank line.
void report_smallest_time_steps();

// One entry line of the report (30 characters).
std::string smallest_time_step_line(std::int32_t id, double step);
