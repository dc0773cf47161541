// Analytically defined functions (*FUNCTION): compiled into the function
// slot whose number is their record index in the curve store (curves.h),
// classified, and - when they depend on one material variable, on time alone
// with time as their abscissa, or on nothing - sampled into a tabulated curve
// that is interpolated like any other. The others stay analytic and are run
// by the function evaluator when needed; field functions are evaluated once
// at every integration point. Also the "[ ANALYTICALLY DEFINED FUNCTIONS ]"
// report, the "function_000000.out" files and their per-step lines.
#pragma once

#include <cstdint>

// The single independent variables a function can be tabulated over: index
// 1 plastic strain "epsp", 2 strain rate "rate", 3 temperature "T", with
// their evaluator variable codes.
inline constexpr std::int32_t kFreeVariableCodes[4] = {0, 3162, 3170, 3168};

// How a function is turned into pairs: mode 0 not at all (analytic), 1 over
// its free variable (or a constant over [0, 1]), 2 over time; n sample
// points over [x1, x2]; rate_tolerance 1 lets the thinning tolerance grow
// with the point index (strain rate).
struct FunctionSampleRange {
  std::int32_t mode = 0;
  std::int32_t n = 2;
  double x1 = 0.0;
  double x2 = 0.0;
  std::int32_t rate_tolerance = 0;
};
FunctionSampleRange function_sample_range(std::int32_t level, std::int32_t free_variable,
                                          std::int32_t abscissa_quantity);

// The function part of the set-up pass (run by echo_curves_and_functions
// after the curve records, points and report): compilation, classification,
// propagation of kinds through references until no kind changes,
// tabulation, the report and the files. Input errors end the run.
void echo_functions();

// Field functions: mode 1 counts them (the model's field count), mode 2
// lists their IDs in ip_field_idata (10 integers per field, allocated by the
// caller), mode 3 evaluates each at every integration point of the solid
// elements into the element field storage (end of set-up, model_phase 1).
void setup_field_functions(int mode);

// Output times: one line (time, value) appended to the file of every visible
// analytic function without *OUTPUT_USER.
void write_function_outputs();

extern "C" {
// Sets the evaluator variables "p", "epsp", "sigy0", "T" and "dmg" from the
// last five arguments, then does what load_curve_ does.
void load_function_(const std::int32_t* k, const double* x, double* result, const double* pressure,
                    const double* plastic_strain, const double* sigy0, const double* temperature,
                    const double* damage);
}
