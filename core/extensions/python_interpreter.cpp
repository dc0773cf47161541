// The embedded interpreter's life: start, module imports, error reports,
// fatal errors and shutdown.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/database/exit.h"
#include "core/database/trusted_files.h"
#include "core/expressions/expression_state.h"
#include "core/extensions/python.h"
#include "core/extensions/python_internal.h"
#include "core/input/python_hooks.h"

namespace {

struct InterpreterState {
  std::string program_path;
  std::string output_folder;
  std::string program_home;  // the folder of the program's file
  bool started = false;
  PyThreadState* main_thread = nullptr;  // saved when the lock is released
  PyObject* loader = nullptr;            // helper functions of the start
  PyObject* refusal = nullptr;
  std::size_t imported = 0;  // modules of the list imported so far
  PythonFailureFn failure = nullptr;
  std::atomic<bool> failing{false};  // the failure handler runs once
  PythonFailureRecord call_failure;  // of the expression functions
};
InterpreterState state;

constexpr const char* kModuleFolder = "pymodules";

// Loads a module from its exact path under its name, tells whether a name
// shadows a standard or already loaded module, and appends a folder to the
// end of sys.path (so that a module's sibling files can be imported without
// any of them replacing a standard module).
constexpr const char* kHelpers = R"(
import importlib.util as _util
import sys as _sys

def load(name, path):
    folder = path.rpartition("/")[0]
    if folder and folder not in _sys.path:
        _sys.path.append(folder)
    try:
        spec = _util.spec_from_file_location(name, path)
        if spec is None or spec.loader is None:
            raise ImportError("can not load " + path)
        module = _util.module_from_spec(spec)
        _sys.modules[name] = module
        spec.loader.exec_module(module)
    except BaseException as error:
        # The error itself, its traceback without the frames of this loader
        # and of the import machinery.
        _sys.modules.pop(name, None)
        tb = error.__traceback__
        while tb is not None and tb.tb_frame.f_code.co_filename.startswith("<"):
            tb = tb.tb_next
        return error.with_traceback(tb)
    return module

def refusal(name):
    if name in _sys.stdlib_module_names:
        return "the module name " + name + " is the name of a standard Python module"
    if name in _sys.modules:
        return "the module name " + name + " is the name of a module the interpreter has loaded"
    return ""
)";

// The "pymodules" folder beside the program. Empty when there is none, or
// when somebody other than its owners could change its files (`reason` tells
// why then).
std::string module_folder(std::string& reason) {
  if (state.program_home.empty()) return {};
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(state.program_home) / kModuleFolder;
  if (!std::filesystem::is_directory(folder, error)) return {};
  std::string absolute;
  if (!trusted_folder(folder.string(), absolute, reason)) return {};
  return absolute;
}

// Built-in names: "test" and every entry of the program's "pymodules" folder
// (all levels) whose name neither starts with "__" nor ends in ".pyc".
std::vector<std::string> builtin_names() {
  std::vector<std::string> names{"test"};
  std::string reason;
  const std::string folder = module_folder(reason);
  if (folder.empty()) return names;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string leaf = it->path().filename().string();
    if (leaf.rfind("__", 0) == 0) continue;
    if (leaf.size() >= 4 && leaf.compare(leaf.size() - 4, 4, ".pyc") == 0) continue;
    names.push_back(leaf);
  }
  return names;
}

[[noreturn]] void start_failed(const std::string& what, const PyStatus& status) {
  std::fprintf(stderr, " Error: the Python interpreter could not start: %s%s%s\n", what.c_str(),
               status.err_msg != nullptr ? ": " : "", status.err_msg != nullptr ? status.err_msg : "");
  std::fflush(stderr);
  exit_program(1);
}

void start_interpreter() {
  if (state.started) return;
  if (PyImport_AppendInittab("quentar", PyInit_emb) != 0) {
    std::fprintf(stderr, " Error: the Python module quentar could not be registered\n");
    exit_program(1);
  }
  PyConfig config;
  PyConfig_InitPythonConfig(&config);
  // The solver keeps its own SIGINT/SIGTERM handlers (the run stops with its
  // results written); no implicit folder goes before the standard library on
  // sys.path; the command line belongs to the solver.
  config.install_signal_handlers = 0;
  config.safe_path = 1;
  config.parse_argv = 0;
  // No compiled files beside the user's scripts: the run writes only into
  // its output folder.
  config.write_bytecode = 0;
  PyStatus status = PyConfig_SetBytesString(&config, &config.program_name, state.program_path.c_str());
  if (PyStatus_Exception(status)) start_failed("program name", status);
  char* argv[2] = {state.program_path.data(), state.output_folder.data()};
  status = PyConfig_SetBytesArgv(&config, 2, argv);
  if (PyStatus_Exception(status)) start_failed("argument list", status);
  status = Py_InitializeFromConfig(&config);
  PyConfig_Clear(&config);
  if (PyStatus_Exception(status)) start_failed("initialisation", status);

  PyObject* quentar = PyImport_ImportModule("quentar");
  PyObject* globals = PyDict_New();
  PyObject* done = nullptr;
  if (globals != nullptr) {
    PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
    done = PyRun_String(kHelpers, Py_file_input, globals, globals);
  }
  if (quentar == nullptr || done == nullptr) {
    report_python_exception();
    std::fprintf(stderr, " Error: the Python interpreter could not start\n");
    exit_program(1);
  }
  Py_DECREF(done);
  Py_DECREF(quentar);
  state.loader = PyDict_GetItemString(globals, "load");
  state.refusal = PyDict_GetItemString(globals, "refusal");
  Py_XINCREF(state.loader);
  Py_XINCREF(state.refusal);
  Py_DECREF(globals);
  // The "pymodules" folder beside the program holds modules that user
  // scripts import; it comes after the standard library.
  std::string reason;
  const std::string pymodules = module_folder(reason);
  if (!reason.empty()) {
    std::printf(" Warning: the Python modules beside the program are not used (%s)\n", reason.c_str());
    std::fflush(stdout);
  }
  if (!pymodules.empty()) {
    PyObject* path = PySys_GetObject("path");  // borrowed
    PyObject* folder = PyUnicode_DecodeFSDefault(pymodules.c_str());
    if (path != nullptr && folder != nullptr && PyList_Check(path)) PyList_Append(path, folder);
    Py_XDECREF(folder);
    PyErr_Clear();
  }
  state.started = true;
  // From here on every entry takes the lock for its call.
  state.main_thread = PyEval_SaveThread();
}

// Imports one module of the list (the lock is held). A refused name is an
// input error on its "*SCRIPT_PYTHON" line.
void import_module(const PythonModuleFile& m) {
  PyObject* reason = PyObject_CallFunction(state.refusal, "s", m.name.c_str());
  if (reason == nullptr) {
    report_python_exception();
    python_fatal_error(kPythonImportFailed, "");
  }
  const char* text = PyUnicode_AsUTF8(reason);
  const std::string refused = text != nullptr ? text : "";
  Py_DECREF(reason);
  if (!refused.empty()) {
    PyEval_SaveThread();
    python_module_error(m, refused);
  }
  PyObject* module = PyObject_CallFunction(state.loader, "ss", m.name.c_str(), m.path.c_str());
  if (module != nullptr && PyExceptionInstance_Check(module)) {
    // The loader gives the import's error back: report it as raised.
    PyObject* traceback = PyException_GetTraceback(module);
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(module))), module, traceback);
    module = nullptr;
  }
  if (module == nullptr) {
    report_python_exception();
    python_fatal_error(kPythonImportFailed, "");
  }
  python_keep_module(m.name, module);
}

}  // namespace

// ------------------------------------------------------------ helpers

void report_python_exception() {
  if (!PyErr_Occurred()) return;
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
  std::string text;
  // The traceback goes through sys.stderr into the text (PyErr_Display does
  // not end the process on SystemExit, as PyErr_Print would).
  stderr_capture_begin(&text);
  PyErr_Display(type, value, traceback);
  stderr_capture_end();
  PyErr_Clear();
  Py_XDECREF(type);
  Py_XDECREF(value);
  Py_XDECREF(traceback);
  if (text.find_first_not_of(" \t\r\n\f\v") != std::string::npos) print_python_error(text);
}

void print_python_error(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  const std::string dashes(58, '-');
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n PYTHON ERROR\n%s\n%.*s\n", dashes.c_str(), dashes.c_str(), static_cast<int>(text.size()),
               text.data());
  std::fflush(stderr);
}

std::string python_error_message(int code, std::string_view text) {
  switch (code) {
    case kPythonNoFunction: return " Failed to load function '" + std::string(text) + "'";
    case kPythonBadArgument: return " Cannot convert argument";
    case kPythonArgumentCount:
      return " Number of arguments in function call does not match the function definition '" + std::string(text) +
             "'";
    case kPythonRaised: return " Error: a Python function raised an exception";
    case kPythonFinalizeFailed: return " Error: the Python interpreter could not be finalised";
    case kPythonNoModule: return " Error, couldn't find python module: " + std::string(text);
    default: return std::string(text);
  }
}

void set_python_failure_handler(PythonFailureFn handler) { state.failure = handler; }

void python_fatal_error(int code, std::string_view text) {
  if (state.started) {
    // What the scripts printed is not lost with the process.
    PythonLock lock;
    PyObject* out = PySys_GetObject("stdout");  // borrowed
    PyObject* done = out != nullptr ? PyObject_CallMethod(out, "flush", nullptr) : nullptr;
    Py_XDECREF(done);
    PyErr_Clear();
  }
  // The lock is given back first: writing the results may evaluate
  // functions, and the process ends on this thread.
  if (state.started && PyGILState_Check()) PyEval_SaveThread();
  const std::string message = python_error_message(code, text);
  if (code != kPythonImportFailed && !message.empty()) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
  }
  if (state.failure != nullptr && !state.failing.exchange(true)) state.failure(message);
  exit_program(1);
}

void python_call_failed(int code, std::string_view text) {
  if (state.failure == nullptr) python_fatal_error(code, text);
  state.call_failure.record(code, text);
}

void python_check_failure() {
  if (state.call_failure.code() != 0) python_fatal_error(state.call_failure.code(), state.call_failure.text());
}

// ------------------------------------------------------------ life

void python_init(std::string_view program_path, std::string_view output_folder, std::string_view program_home) {
  state.program_path = std::string(program_path);
  state.output_folder = std::string(output_folder);
  state.program_home = std::string(program_home);
  state.call_failure.clear();
  set_python_builtin_names(builtin_names());
  set_python_module_loader(python_start_modules);
  set_python_functions(
      [](std::string_view name, std::int32_t& number) {
        std::int32_t id = 0;
        if (!python_register_function(name, id)) return false;
        number = id + 1;  // token 2000 + number: numbers start at 1
        return true;
      },
      [](std::int32_t number, std::int32_t argc, const double* args, std::int32_t& returned, double* results) {
        returned = 0;
        python_call(number - 1, 0, nullptr, argc, args, returned, results, kSlotPositions);
      });
}

bool python_started() { return state.started; }

void python_start_modules() {
  const std::vector<PythonModuleFile>& modules = python_modules();
  if (state.imported >= modules.size()) return;
  start_interpreter();
  PythonLock lock;
  while (state.imported < modules.size()) import_module(modules[state.imported++]);
}

void python_shutdown_interpreter() {
  if (!state.started) return;
  PyEval_RestoreThread(state.main_thread);
  python_registry_release();
  Py_CLEAR(state.loader);
  Py_CLEAR(state.refusal);
  state.started = false;
  state.imported = 0;
  if (Py_FinalizeEx() != 0) python_fatal_error(kPythonFinalizeFailed, "");
}
