// The first load, prescribed motion, contact, sensor, particle or activation
// command whose curve or function gave a value
// that is not finite (NaN or infinity). The stage that evaluates the value
// records it and leaves it out; the time loop then writes the results the
// run has reached and ends the run with an error naming the command, the
// curve or function and the time.
#pragma once

struct NonFiniteValue {
  int command = 0;   // keyword code of the command (0: none met)
  int curve_id = 0;  // user ID of the curve or function (0: none)
  double time = 0.0;
};

extern NonFiniteValue nonfinite_value;

// True when v is finite; otherwise records the command and the curve (its
// record index) unless a value was recorded before, and returns false.
// Safe to call from several threads at once.
bool finite_load_value(double v, int command, int curve_index);

// The value of curve or function `curve` (record index) at x; when it is not
// finite, the value is recorded as by finite_load_value and `fallback` is
// returned for this step.
double finite_curve_value(int curve, double x, int command, double fallback);
