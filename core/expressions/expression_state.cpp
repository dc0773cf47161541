/*
 * Keeps the clock, the shared variable table, the request flags and the exchangeable hooks that
 * expression evaluation depends on. The clock setters write both the run state and the table, so
 * the two agree while callers go through them. The hooks for repeat counters and transform offsets
 * fall back to the reader's own on nullptr, whereas the Python hooks stay null until set. Only the
 * evaluation context is per thread; the rest is shared by the whole process.
 */
#include "core/expressions/expression_state.h"

#include <algorithm>

#include "core/input/repeats.h"
#include "core/input/transforms.h"

ExpressionRunState expression_run_state;
ExpressionRequestFlags expression_request_flags;
double expression_variables[kExpressionVariableCount] = {};
std::int32_t compiled_value_count = 0;
std::int32_t function_cache_records = 0;

namespace {

thread_local EvaluationContext thread_context;

// The reader's repeat-cycle counters: r1 is entry 1 of its table.
const std::int32_t* const kReaderCounters = repeat_cycle_counters + 1;
const std::int32_t* counter_block = kReaderCounters;

TransformOffsetsFn transform_provider = transform_expression_offsets;
PythonRegisterFn python_register = nullptr;
PythonCallFn python_call = nullptr;

}  // namespace

EvaluationContext& evaluation_context() { return thread_context; }

void set_function_clock(double time, double time_step) {
  set_function_time(time);
  expression_run_state.time_step = time_step;
  expression_variables[kTimeStepVariable] = time_step;
}

void set_function_time(double time) {
  expression_run_state.time = time;
  expression_variables[kTimeVariable] = time;
}

void set_position_variables(const double* current, const double* initial) {
  for (int d = 0; d < 3; ++d) {
    expression_variables[152 + d] = current[d];
    expression_variables[176 + d] = initial[d];
  }
}

void bind_expression_variables(const double* table) {
  thread_context.variables = table != nullptr ? table : expression_variables;
}

void bind_repeat_counters(const std::int32_t* block) { counter_block = block != nullptr ? block : kReaderCounters; }
const std::int32_t* repeat_counters() { return counter_block; }

void set_transform_offsets_provider(TransformOffsetsFn provider) {
  transform_provider = provider != nullptr ? provider : transform_expression_offsets;
}

// The zero fill comes first, so block 0 gives zeros without a provider call and an entry that a
// provider leaves unwritten is 0.
void transform_offsets(std::int32_t block, std::int32_t offsets[5]) {
  std::fill(offsets, offsets + 5, 0);
  if (block != 0) transform_provider(block, offsets);
}

void set_python_functions(PythonRegisterFn register_fn, PythonCallFn call_fn) {
  python_register = register_fn;
  python_call = call_fn;
}
PythonRegisterFn python_register_function() { return python_register; }
PythonCallFn python_call_function() { return python_call; }

void reset_expression_state() {
  expression_run_state = ExpressionRunState{};
  expression_request_flags = ExpressionRequestFlags{};
  std::fill(std::begin(expression_variables), std::end(expression_variables), 0.0);
  // Resets the context of the calling thread alone, which also drops a private table bound there;
  // contexts of other threads keep their contents and bindings.
  thread_context = EvaluationContext{};
  compiled_value_count = 0;
  function_cache_records = 0;
  counter_block = kReaderCounters;
  transform_provider = transform_expression_offsets;
  python_register = nullptr;
  python_call = nullptr;
}
