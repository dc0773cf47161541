// The registry of Python functions: "module.function" names to IDs, and the
// calls with integer and real arguments.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "core/extensions/python.h"
#include "core/extensions/python_internal.h"

namespace {

// One registered name; the module and the function object are looked up at
// the first call and kept, so a call does no name look-up.
struct Entry {
  std::string name;
  std::string module_part;
  std::string function_part;
  bool dotted = true;
  // Null until the first successful call and again after a release; null is what makes a call
  // resolve the name.
  PyObject* function = nullptr;  // new reference once resolved
  // Read together with the function object, so it means nothing while that is null.
  int arg_count = 0;
};

struct Module {
  std::string name;
  PyObject* object = nullptr;  // new reference
};

// An ID is an index into this vector, so entries are only appended or cleared as a whole; removing
// one would shift the later IDs.
std::vector<Entry> entries;
std::vector<Module> modules;

constexpr const char* kOperatorTokens[] = {"+", "-", "*", "/", "^", "&", "|", "=", "!", "<", ">", ".", "%"};
constexpr int kMaxCallArguments = 128;

// co_argcount of the function's code object; 0 without one.
int function_arg_count(PyObject* function) {
  // A callable without this attribute, such as a built-in, counts as taking 0 arguments. The
  // pending exception is cleared so that it doesn't surface in a later Python call.
  PyObject* code = PyObject_GetAttrString(function, "__code__");
  if (code == nullptr) {
    PyErr_Clear();
    return 0;
  }
  PyObject* count = PyObject_GetAttrString(code, "co_argcount");
  Py_DECREF(code);
  if (count == nullptr) {
    PyErr_Clear();
    return 0;
  }
  const long n = PyLong_Check(count) ? PyLong_AsLong(count) : 0;
  Py_DECREF(count);
  return static_cast<int>(n);
}

// A value of a list result: floats and ints (or their subclasses) count, any
// other item is 0.
double item_value(PyObject* item) {
  if (PyFloat_Check(item)) return PyFloat_AsDouble(item);
  if (PyLong_Check(item)) {
    const double v = PyLong_AsDouble(item);
    // -1.0 is both the error return and a valid value, so only the error state tells them apart.
    // An int too large for a double gives 0.
    if (PyErr_Occurred()) {
      PyErr_Clear();
      return 0.0;
    }
    return v;
  }
  return 0.0;
}

// An int result as a 32-bit integer (out-of-range values saturate).
double int_value(PyObject* result) {
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(result, &overflow);
  if (PyErr_Occurred()) PyErr_Clear();
  // On overflow the call returns -1 and sets only the sign in overflow. Values that fit 64 bits
  // are clamped below: 3000000000 gives 2147483647.
  if (overflow != 0) return overflow > 0 ? INT_MAX : INT_MIN;
  return static_cast<double>(static_cast<std::int32_t>(std::clamp<long long>(v, INT_MIN, INT_MAX)));
}

}  // namespace

// Returns -1 for a plain name. The position belongs to the first token in table order, not the
// leftmost: "a*b+c" gives 3, for the plus. A leading digit gives 1.
int has_expression_operator(std::string_view text) {
  for (const char* token : kOperatorTokens) {
    const std::size_t at = text.find(token);
    if (at != std::string_view::npos) return static_cast<int>(at);
  }
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') return 1;
  return -1;
}

// Splits at the first dot, so "a.b.c" leaves "b.c" as the function part and is refused for its
// dot. A name without a dot serves as both parts. Registering a name again returns its existing
// ID; id is untouched on refusal.
bool python_register_function(std::string_view name, std::int32_t& id) {
  const std::size_t dot = name.find('.');
  const std::string_view module_part = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view function_part = dot == std::string_view::npos ? name : name.substr(dot + 1);
  if (has_expression_operator(module_part) != -1 || has_expression_operator(function_part) != -1) return false;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (entries[k].name == name) {
      id = static_cast<std::int32_t>(k);
      return true;
    }
  }
  Entry e;
  e.name = std::string(name);
  e.module_part = std::string(module_part);
  e.function_part = std::string(function_part);
  e.dotted = dot != std::string_view::npos;
  entries.push_back(std::move(e));
  id = static_cast<std::int32_t>(entries.size() - 1);
  return true;
}

int python_function_count() { return static_cast<int>(entries.size()); }

// Takes over the caller's reference without adding one; python_registry_release drops it.
void python_keep_module(const std::string& name, PyObject* module) { modules.push_back({name, module}); }

// Names and IDs survive, and a later call resolves its function again. No lock is taken here, so
// the caller must hold the interpreter lock.
void python_registry_release() {
  for (Entry& e : entries) Py_CLEAR(e.function);
  for (Module& m : modules) Py_CLEAR(m.object);
  modules.clear();
}

// Forgets the names, so new IDs start at 0 again; the kept modules stay.
void python_registry_reset() {
  if (python_started()) {
    PythonLock lock;
    for (Entry& e : entries) Py_CLEAR(e.function);
  }
  entries.clear();
}

// Returns 0 or a kPython code. A result_count of -1 on entry means the result is not wanted;
// otherwise results needs room for at least one value.
int python_call_status(std::int32_t id, int int_count, const std::int32_t* ints, int real_count, const double* reals,
                       std::int32_t& result_count, double* results, int capacity) {
  python_start_modules();
  if (id < 0 || id >= static_cast<std::int32_t>(entries.size())) {
    std::printf(" Invalid function ID\n");
    std::fflush(stdout);
    python_fatal_error(0, "");
  }
  Entry& e = entries[static_cast<std::size_t>(id)];
  // Without a module the interpreter never started: no module can match.
  if (!python_started()) return kPythonNoModule;
  // The lock first: the function object is resolved once, by whichever
  // thread calls first.
  PythonLock lock;
  if (e.function == nullptr) {
    if (!e.dotted) {
      std::printf(" Module must be defined before function name\n");
      std::fflush(stdout);
    }
    const auto m = std::find_if(modules.begin(), modules.end(), [&](const Module& x) { return x.name == e.module_part; });
    if (m == modules.end()) return kPythonNoModule;
    PyObject* function = PyObject_GetAttrString(m->object, e.function_part.c_str());
    if (function == nullptr || !PyCallable_Check(function)) {
      Py_XDECREF(function);
      report_python_exception();
      return kPythonNoFunction;
    }
    // Both fields are set only after every check has passed, so a failed look-up is tried again at
    // the next call.
    e.arg_count = function_arg_count(function);
    e.function = function;
  }
  const int n = int_count + real_count;
  if (n != e.arg_count) return kPythonArgumentCount;
  // Keeps the fixed array below from overflowing.
  if (n > kMaxCallArguments) return kPythonBadArgument;

  PyObject* args[kMaxCallArguments];
  int made = 0;
  for (; made < n; ++made) {
    // Integers come first: with 2 integers and 1 real, args[2] is reals[0].
    args[made] = made < int_count ? PyLong_FromLong(ints[made]) : PyFloat_FromDouble(reals[made - int_count]);
    if (args[made] == nullptr) break;
  }
  PyObject* result = made == n ? PyObject_Vectorcall(e.function, args, static_cast<std::size_t>(n), nullptr) : nullptr;
  // The call only borrows its arguments, so the references made here are dropped whether it
  // succeeded or not.
  for (int k = 0; k < made; ++k) Py_DECREF(args[k]);
  if (made != n) {
    PyErr_Clear();
    return kPythonBadArgument;
  }
  if (result == nullptr) {
    report_python_exception();
    return kPythonRaised;
  }
  if (result_count != -1) {
    // This default of one 0.0 stands for an empty list, None or any other unsupported type.
    result_count = 1;
    results[0] = 0.0;
    if (PyList_Check(result) && PyList_GET_SIZE(result) > 0) {
      // A longer list is cut: 5 items with capacity 3 give 3 results.
      const int count = static_cast<int>(std::min<Py_ssize_t>(PyList_GET_SIZE(result), capacity));
      for (int k = 0; k < count; ++k) results[k] = item_value(PyList_GET_ITEM(result, k));
      result_count = count;
    } else if (PyFloat_Check(result)) {
      results[0] = PyFloat_AsDouble(result);
    } else if (PyLong_Check(result)) {
      results[0] = int_value(result);
    }
  }
  Py_DECREF(result);
  return 0;
}

void python_call(std::int32_t id, int int_count, const std::int32_t* ints, int real_count, const double* reals,
                 std::int32_t& result_count, double* results, int capacity) {
  const int code = python_call_status(id, int_count, ints, real_count, reals, result_count, results, capacity);
  if (code == 0) return;
  const Entry& e = entries[static_cast<std::size_t>(id)];
  // The message names the part that failed: the module if it wasn't found, otherwise the function.
  python_call_failed(code, code == kPythonNoModule ? e.module_part : e.function_part);
}
