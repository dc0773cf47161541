// Evaluation of the curve store (curves.h) and the queries that materials,
// loads, dampers, output and the report make of it.
//
// Tabulated records are interpolated piecewise linearly in their pairs, with
// linear extrapolation beyond both ends: the segment used for an abscissa x
// ends at the first pair whose abscissa is at least x (the last segment when
// none is). Analytic records are handed to the function evaluator; field
// functions answer the value stored for the point being processed.
//
// Threads: load_curve_ may be called from the contact worker threads while
// the main thread runs. A tabulated look-up allocates nothing, reads data that
// no longer changes and keeps a per-thread cursor (the segment of its last
// look-up of the record), so advancing abscissae cost one comparison; the
// value cache it stores is written with relaxed atomic stores (the last store
// wins), or not at all from threads that switch the stores off
// (set_curve_cache_stores). Everything else runs on the main thread.
#pragma once

#include <cstdint>

extern "C" {
// Record index of a curve or function user ID; 0 when there is none. With a
// non-zero command code an unknown ID is the input error " Invalid
// curve/function ID" of that command and ends the run.
std::int32_t curve_u2i_(const std::int32_t* id, const std::int32_t* command);
// Value of record k at abscissa x (analytic records: at the current time and
// expression variables; x is not used). An index outside the store gives 0.
void load_curve_(const std::int32_t* k, const double* x, double* result);
}

// Whether tabulated look-ups of the calling thread store their value and
// slope into the record (on by default). A worker thread that looks curves up
// at its own abscissae switches this off: the record then keeps the main
// thread's values, and the workers never write the shared cache lines that
// every thread reads.
void set_curve_cache_stores(bool on);

inline double load_curve(std::int32_t k, double x) {
  double result = 0.0;
  load_curve_(&k, &x, &result);
  return result;
}
inline std::int32_t curve_u2i(std::int32_t id, std::int32_t command) { return curve_u2i_(&id, &command); }

// As load_curve_, but an analytic record is evaluated again even when its
// cache holds a value for the current time.
void load_curve_uncached(std::int32_t k, double x, double& result);

// Start of every step: value and slope of every tabulated record at the
// current time, value of every analytic record (evaluated afresh).
void update_curve_values();
// Once per step: free_variable of every analytic record set to 0.
void reset_function_curves();

std::int32_t curve_kind(std::int32_t k);
// Interpolated value of record k's pairs at x, whatever its kind; nothing is
// stored. 0 for a record without pairs.
double curve_interpolate(std::int32_t k, double x);
// Abscissa of the last pair of a tabulated record by user ID; 1e20 for an
// unknown ID or another kind.
double curve_last_abscissa(std::int32_t id);
// The attention-log line that follows a warning that a curve is used beyond
// its last data point: where its points end and the value that its last
// segment, extended, reaches at abscissa `end` (curves are extrapolated
// linearly, not held at their last value). Nothing for an unknown ID, a
// curve that is not tabulated or an end that is not finite.
void att_curve_extrapolation(std::int32_t id, double end);
// Abscissa of the first pair with the largest ordinate; 1e20 for other kinds
// or no pairs.
double curve_abscissa_of_max(std::int32_t k);
// Abscissa of the first pair whose ordinate is exactly 0; 1e20 when none.
double curve_first_zero(std::int32_t k);
// Largest of 0 and all ordinates.
double curve_max_ordinate(std::int32_t k);
// Largest magnitude of the ordinates (0 for a record without pairs).
double curve_max_abs_ordinate(std::int32_t k);
// Largest of 0 and y/x over the pairs with x != 0.
void curve_max_secant_slope(std::int32_t k, double& out);
// Smallest and largest ordinate of the pairs 2 .. last of a tabulated record
// with abscissa in [x1, x2]; 1e20 and -1e20 when there is none.
void curve_minmax_in_interval(std::int32_t k, double x1, double x2, double& min, double& max);
// Abscissa at which record k reaches the ordinate y, and the slope there.
// Tabulated: inverse interpolation (ordinates expected to increase).
// Analytic: stepping by dx from the start value x, the abscissa carried by
// evaluator variable 3000 + variable; the search is bounded and a function
// that never reaches y ends the run with the kinematic-hardening message.
void curve_inverse(std::int32_t k, double y, double& slope, double& x, double dx, std::int32_t variable);
// Tabulated branch of curve_inverse without the slope; x untouched for other kinds.
void curve_inverse_table(std::int32_t k, double y, double& x);
// Integral of the extended piecewise-linear function from x1 to x2 (the
// negative of the integral from x2 to x1 when x1 > x2); 0 for other kinds.
double curve_integral(std::int32_t k, double x1, double x2);
double curve_zero_stub(std::int32_t k);

// ------------------------------------------------ services for other parts

// What the material set-up asks of the store (its MaterialCurveHooks take
// these): records without companions, index of a user ID (0: none), kind of
// an index (0: no such record), value and extrema (always available).
int curve_store_entry_count();
int curve_store_find_entry(int user_id, bool last);
int curve_store_entry_kind(int index);
bool curve_store_value(int index, double x, double& result);
bool curve_store_minmax(int index, double x1, double x2, double& min, double& max);

// The density of a density-field material at an element centroid: the
// centroid becomes the current and initial coordinates of the expression
// variables, then record `curve` is evaluated at 0.
double curve_density_function(int curve, const double* centroid);
