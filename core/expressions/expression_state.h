// Run-wide state that the expression language reads and writes, the
// per-thread evaluation context, and the hooks through which later parts of
// the program (embedded Python, *TRANSFORM blocks, the model look-up
// intrinsics, the repeat-cycle counters) plug into the expression engine.
//
// Threads: compilation, parameters and the report run on the main thread
// only. Evaluation is re-entrant per thread: every evaluation keeps its
// register file on its own stack, and the outputs of the last evaluation
// (result count, rows, referenced curve) live in a thread_local context, so
// contact worker threads may evaluate functions while the main thread does.
#pragma once

#include <cstdint>
#include <string_view>

// Number of token positions (registers) of one compiled expression.
inline constexpr int kSlotPositions = 100;
// Operation records per slot and int32 fields per record.
inline constexpr int kSlotOperations = 100;
inline constexpr int kOperationFields = 10;
// Arguments that the list intrinsics take at most.
inline constexpr int kMaxArguments = 20;
// Values one command-file parameter holds at most.
inline constexpr int kParameterValues = 20;

// ------------------------------------------------------------ run phases

// The phase variables and clock that the evaluator and its intrinsics read.
// Run control and model set-up write them; the defaults are those of a run
// that is still reading its command file.
struct ExpressionRunState {
  // -1 while the command file is read and parsed, 1 during model set-up, 0
  // from just before the time loop.
  std::int32_t model_phase = -1;
  // Step count of the time loop; -1 until the loop counts steps.
  std::int32_t step_counter = -1;
  // -1 until model set-up has built the faces and part data, then 0.
  std::int32_t setup_pending = -1;
  double time = 0.0;       // current simulation time
  double time_step = 0.0;  // current time step
};
extern ExpressionRunState expression_run_state;

// Requests that the tokeniser raises when an expression names a quantity
// that some stage computes only on demand. Saved in restart dumps.
struct ExpressionRequestFlags {
  std::int32_t work_quantities = 0;       // "we", "wk", "wi", "wip", "wkp"
  std::int32_t max_acceleration = 0;      // "amax"
  std::int32_t nodal_impulse = 0;         // "mine_dry"
  std::int32_t element_set_damage = 0;    // "dmg_es"
};
extern ExpressionRequestFlags expression_request_flags;

// ----------------------------------------------------- expression variables

// Entries of the variable table: index = variable code - 3000.
inline constexpr int kExpressionVariableCount = 1000;
// Field values and external value slots follow the 200 fixed variables:
// entry kFieldVariableBase + k holds field (or slot) k.
inline constexpr int kFieldVariableBase = 200;

// The shared variable table: the code that evaluates a function at a point
// stores the point's quantities here first (model variables 3151..3199,
// element index, type and point 3101..3103, external value slots from 3201).
extern double expression_variables[kExpressionVariableCount];

// Entries of the time "t" (code 3165) and the time step "dt" (code 3164).
inline constexpr int kTimeVariable = 165;
inline constexpr int kTimeStepVariable = 164;

// The time and time step that functions of time see: the clock of the
// evaluator's cache and integration (expression_run_state) and the variables
// "t" and "dt" that expressions read. The time loop sets both after every
// advance; set_function_time moves only the time, for a caller that
// evaluates a function at another time (t + dt) and restores it afterwards.
void set_function_clock(double time, double time_step);
void set_function_time(double time);

// The point at which a function of position is evaluated: its current
// coordinates "x", "y", "z" (codes 3152 to 3154) and its initial
// coordinates "X", "Y", "Z" (codes 3176 to 3178).
void set_position_variables(const double* current, const double* initial);

// ------------------------------------------------------ per-thread context

// Outputs of the last evaluation on this thread, and the variable table the
// evaluations of this thread read.
struct EvaluationContext {
  std::int32_t result_count = 0;          // values of the last value-mode evaluation
  std::int32_t result_rows = 0;           // rows of that result
  std::int32_t expression_reference = 0;  // curve/function ID (or -field ID) named
  std::int32_t current_slot = 0;          // slot being evaluated (message sub-id)
  // Operations of the last evaluation whose value has no number and was
  // given 0 by rule: a division by zero, "log" or "log10" of a value <= 0.
  std::int32_t undefined_results = 0;
  // The variable table of this thread: the shared table unless a worker
  // binds a private copy (bind_expression_variables).
  const double* variables = expression_variables;
};

// The context of the calling thread.
EvaluationContext& evaluation_context();

// Makes the evaluations of the calling thread read `table` (at least
// kExpressionVariableCount doubles) instead of the shared table; nullptr
// restores the shared table.
void bind_expression_variables(const double* table);

// Shorthands for the context of the calling thread.
inline std::int32_t result_count() { return evaluation_context().result_count; }
inline std::int32_t result_rows() { return evaluation_context().result_rows; }
inline std::int32_t expression_reference() { return evaluation_context().expression_reference; }

// Values of the last compilation (main thread): number of live positions left
// after code generation, i.e. the values the expression will give.
extern std::int32_t compiled_value_count;

// --------------------------------------------------------------- hooks

// The block of 100 integers whose first six the tokeniser reads as "r1" to
// "r6": the command-file reader's repeat-cycle counters unless a block is
// bound here (nullptr restores the reader's).
void bind_repeat_counters(const std::int32_t* block);
const std::int32_t* repeat_counters();

// ID offsets of *TRANSFORM block `block` (node, element, part, material,
// other), taken from the reader's transformation records unless another
// provider is set (nullptr restores the reader's); block 0 gives zeros.
using TransformOffsetsFn = void (*)(std::int32_t block, std::int32_t offsets[5]);
void set_transform_offsets_provider(TransformOffsetsFn provider);
void transform_offsets(std::int32_t block, std::int32_t offsets[5]);

// Embedded Python functions: registration by "module.function" name (false
// when the reference is not accepted; numbers start at 1) and the call
// itself, which writes at most kSlotPositions values to results and their
// count to returned. Without a provider no Python reference is accepted.
using PythonRegisterFn = bool (*)(std::string_view name, std::int32_t& number);
using PythonCallFn = void (*)(std::int32_t number, std::int32_t argc, const double* args,
                              std::int32_t& returned, double* results);
void set_python_functions(PythonRegisterFn register_fn, PythonCallFn call_fn);
PythonRegisterFn python_register_function();
PythonCallFn python_call_function();

// Number of CurveRecords (ip_lc_idat / ip_lc_rdat) whose value cache the
// evaluator keeps: slot k with 1 <= k <= this count uses record k. 0 until the
// curve store is set up, so scratch evaluations never touch a curve's record.
extern std::int32_t function_cache_records;

// Start state of everything above (tests and a fresh run): phases, flags,
// variables, the calling thread's context, hooks and counters.
void reset_expression_state();
