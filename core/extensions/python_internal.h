// Shared pieces of the embedded interpreter's files (python.h is the public
// side). Include <Python.h> before this header.
#pragma once

#include <atomic>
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

// The first failure recorded during the run, on any thread: its code (0:
// none) and its message text; later failures are dropped. The text is
// complete once code() is not 0.
class PythonFailureRecord {
 public:
  void record(int code, std::string_view text) {
    bool expected = false;
    if (!taken_.compare_exchange_strong(expected, true)) return;
    text_ = std::string(text);
    code_.store(code, std::memory_order_release);
  }
  int code() const { return code_.load(std::memory_order_acquire); }
  const std::string& text() const { return text_; }
  void clear() {
    code_.store(0);
    text_.clear();
    taken_.store(false);
  }

 private:
  std::atomic<bool> taken_{false};
  std::atomic<int> code_{0};
  std::string text_;
};

// A failed call of a function of the registry: at set-up the end of the run
// (python_fatal_error); during the time loop, where the call may run on any
// thread inside a parallel stage, the failure is recorded and the time loop
// ends the run at its next python_check_failure.
void python_call_failed(int code, std::string_view text);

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
