// One thread per device in use: it owns the device's context and runs, in
// order, the tasks the main thread hands it. A task returns a device status;
// the first failure is kept, the tasks after it are dropped unrun, and the
// next wait reports it through check_cuda_call, which ends the process. A
// failure a check reports on the worker itself ends its task
// (WorkerFailureReported), and the next wait ends the process without a
// second report (end_after_worker_report: the last state is written from
// the calling thread).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#if __has_include(<source_location>)
#include <source_location>
#endif

using WorkerTask = std::function<int()>;

// The caller's source position, quoted by the failure report. A standard
// library without std::source_location (clang before 15 with libstdc++)
// gets the same two members from the compiler's built-ins.
#if defined(__cpp_lib_source_location)
using SourcePosition = std::source_location;
#else
struct SourcePosition {
  static constexpr SourcePosition current(const char* file = __builtin_FILE(), int line = __builtin_LINE()) noexcept {
    SourcePosition p;
    p.file_ = file;
    p.line_ = line;
    return p;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return static_cast<unsigned>(line_); }

 private:
  const char* file_ = "";
  int line_ = 0;
};
#endif

// True on the thread of a ThreadWorker (its tasks run there).
bool on_worker_thread();

class ThreadWorker {
 public:
  // Starts the thread and selects `device` on it.
  explicit ThreadWorker(int device, SourcePosition where = SourcePosition::current());
  ThreadWorker(const ThreadWorker&) = delete;
  ThreadWorker& operator=(const ThreadWorker&) = delete;
  // Runs what is queued, then stops and joins the thread.
  ~ThreadWorker();

  void push(WorkerTask task);
  // Waits until every queued task has run; a stored failure is reported and
  // ends the process.
  void wait();
  void run(WorkerTask task);

  int device() const { return device_; }
  // The source position quoted by the failure report.
  void set_location(const char* file, int line);
  // The stored status (0 while no task failed).
  int error();

 private:
  void thread_main();

  bool pending_ = false;
  bool stopping_ = false;
  int error_ = 0;
  bool reported_ = false;  // error_ came with its report, made on the worker
  std::string file_;
  int line_ = 0;
  int device_ = 0;
  std::deque<WorkerTask> tasks_;
  std::mutex queue_mutex_;
  std::mutex call_mutex_;
  std::condition_variable work_condition_;
  std::condition_variable idle_condition_;
  std::thread thread_;
};
