// The embedded Python interpreter: user functions and material models in
// Python modules named by "*SCRIPT_PYTHON", the built-in module "quentar"
// through which they reach the solver, and the registry that turns
// "module.function" names into small integer IDs.
//
// Life of the interpreter: python_init (main program, before the command file
// is read) keeps the program path and the output folder and installs the
// hooks of the reader and the expression engine. The interpreter starts once,
// when the first module is added; every module is imported from its exact
// path under its module name (never by a search of sys.path), and a module
// added later is imported into the running interpreter. python_shutdown ends
// it after the time loop.
//
// Threads: the interpreter is started with its own signal handlers off (the
// solver's SIGINT/SIGTERM handlers and the control file stay in charge); after
// the start the global interpreter lock is released, and every entry below
// takes it for the duration of its call, so a call from any thread is safe.
//
// Errors: a Python exception prints the " PYTHON ERROR" block with its
// traceback on the standard error stream. During set-up the run then ends
// with status 1. During the time loop the failure handler (installed by the
// time loop) writes the results reached before it ends the run with status 1;
// the material entries only record the failure (they run inside the stress
// stage) and the stage raises its stop request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Messages of the fatal codes 1 to 8.
inline constexpr int kPythonImportFailed = 1;
inline constexpr int kPythonNoFunction = 2;
inline constexpr int kPythonBadArgument = 3;
inline constexpr int kPythonArgumentCount = 4;
inline constexpr int kPythonRaised = 5;
inline constexpr int kPythonFinalizeFailed = 6;
inline constexpr int kPythonBuiltinName = 7;
// A function of a module that no "*SCRIPT_PYTHON" names (the text is the
// module name).
inline constexpr int kPythonNoModule = 8;

// ------------------------------------------------------------ interpreter

// Keeps the program path and the output folder (the interpreter's argument
// list), collects the built-in module names ("test" and the entries of the
// "pymodules" folder in program_home, the folder of the program's file) and
// installs the hooks of the command-file reader and the expression engine.
// The "pymodules" folder is used only when nobody but its owners can change
// it; without program_home there is none.
void python_init(std::string_view program_path, std::string_view output_folder, std::string_view program_home = {});

// Imports every added module that is not imported yet, in list order
// (starting the interpreter first when needed). A module that fails to
// import ends the run (code 1) after its error report.
void python_start_modules();

// Whether the interpreter runs.
bool python_started();

// Ends the interpreter (after the time loop); nothing when it never started.
void python_shutdown_interpreter();

// The fatal message of a code, then the end of the run with status 1 (during
// the time loop through the failure handler, which writes the results first).
[[noreturn]] void python_fatal_error(int code, std::string_view text);

// The fatal message of a code (with the function name for 2 and 4).
std::string python_error_message(int code, std::string_view text);

// The report of a Python error: a line of 58 dashes, " PYTHON ERROR", the
// dashes again and the trimmed text, on the standard error stream.
void print_python_error(std::string_view text);

// Called by python_fatal_error during the time loop: writes the results the
// run reached and ends it with status 1. nullptr: exit at once.
using PythonFailureFn = void (*)(const std::string& reason);
void set_python_failure_handler(PythonFailureFn handler);

// A function of the registry that failed during the time loop (on any
// thread, inside a parallel stage) is only recorded; the time loop calls
// this between its stages, on its own thread: the first recorded failure
// then ends the run through python_fatal_error.
void python_check_failure();

// ------------------------------------------------------------ registry

// Position of the first operator token of the text ("+", "-", "*", "/", "^",
// "&", "|", "=", "!", "<", ">", ".", "%" in this order, each searched from
// the start), 1 when none occurs but the text starts with a decimal digit,
// -1 otherwise.
int has_expression_operator(std::string_view text);

// Registers "module.function" (or finds it): id receives its 0-based
// position; false when the name is not a Python reference (an operator token
// or a leading digit in one of its parts).
bool python_register_function(std::string_view name, std::int32_t& id);

// Number of registered names.
int python_function_count();

// Calls function id with the integers and then the reals as arguments.
// result_count: -1 on entry stores nothing; otherwise it receives the number
// of values written to results (at most capacity). Errors end the run: at
// once during set-up, at the time loop's next python_check_failure during
// the run (results are then left as they were).
void python_call(std::int32_t id, int int_count, const std::int32_t* ints, int real_count, const double* reals,
                 std::int32_t& result_count, double* results, int capacity);

// The same, returning the failure code (0: success) instead of ending the
// run; the error report is printed already.
int python_call_status(std::int32_t id, int int_count, const std::int32_t* ints, int real_count,
                       const double* reals, std::int32_t& result_count, double* results, int capacity);

// Forgets the registry and the cached function objects (tests).
void python_registry_reset();

// ------------------------------------------------------------ materials

// Registers mat_user, init_mat_user and set_mat_state_variables of the
// module that the text line of every "*MAT_USER_PYTHON_n" material names
// (set-up; a continued run does it at its first material call).
void register_python_user_materials();

// The registration, then set_mat_state_variables of every Python material
// type in use: its history count, output names, damage variable and curve
// slots (set-up, after the built-in history layout).
void setup_python_material_layouts();

// The stress update of a batch of elements of one Python material (number
// 1-5): exposes the batch arrays to the module "quentar" and calls
// mat_user(nelem, npts, etype, dt, time). A failure is recorded (see
// python_material_failure) instead of ending the run.
void python_mat_user(int number, double* strain, double* deps, double* stress, double* fmat, double* umat,
                     std::int32_t* fail, double* history, double* parm, double* stiffness, int history_count,
                     int elements, int points, int type, double dt, double time);

// The set-up of a batch: init_mat_user(nelem, npts, etype).
void python_init_mat_user(int number, double* history, double* parm, int history_count, int elements, int points,
                          int type);

// 0, or the failure code of the first failed material call of the run.
int python_material_failure();
// The message of that failure.
std::string python_material_failure_message();
