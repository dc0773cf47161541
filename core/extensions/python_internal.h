// Shared pieces of the embedded interpreter's files (python.h is the public
// side). Include <Python.h> before this header.
#pragma once

#include <string>
#include <string_view>

// Holds the global interpreter lock for its scope (on any thread).
class PythonLock {
 public:
  PythonLock() : state_(PyGILState_Ensure()) {}
  ~PythonLock() { PyGILState_Release(state_); }
  PythonLock(const PythonLock&) = delete;
  PythonLock& operator=(const PythonLock&) = delete;

 private:
  PyGILState_STATE state_;
};

// The initialisation function of the built-in module "quentar".
extern "C" PyObject* PyInit_emb();

// Prints the pending Python error (if any) as the " PYTHON ERROR" block and
// clears it (the lock is held).
void report_python_exception();

// Routes sys.stderr into the text until the end call (the lock is held).
void stderr_capture_begin(std::string* sink);
void stderr_capture_end();

// Keeps an imported module (a new reference) under its name.
void python_keep_module(const std::string& name, PyObject* module);

// Releases the modules and cached functions (before finalisation).
void python_registry_release();
