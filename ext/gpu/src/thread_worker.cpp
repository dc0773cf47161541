#include "ext/gpu/src/thread_worker.h"

#include "ext/gpu/src/gpu_api.h"

ThreadWorker::ThreadWorker(int device, SourcePosition where)
    : file_(where.file_name()), line_(static_cast<int>(where.line())) {
  thread_ = std::thread([this] { thread_main(); });
  run([device] { return qgpu::set_device(device); });
  device_ = device;
}

ThreadWorker::~ThreadWorker() {
  {
    std::unique_lock<std::mutex> lock(queue_mutex_);
    idle_condition_.wait(lock, [this] { return !pending_; });
    stopping_ = true;
  }
  work_condition_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ThreadWorker::push(WorkerTask task) {
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    tasks_.push_back(std::move(task));
    pending_ = true;
  }
  work_condition_.notify_one();
}

void ThreadWorker::wait() {
  int status = 0;
  bool reported = false;
  {
    std::unique_lock<std::mutex> lock(queue_mutex_);
    idle_condition_.wait(lock, [this] { return !pending_; });
    status = error_;
    reported = reported_;
  }
  if (status == 0) return;
  // The worker reported its failure itself: the main thread ends the run.
  if (reported) end_after_worker_report();
  std::string file;
  int line = 0;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    file = file_;
    line = line_;
  }
  check_device_call(status, file.c_str(), line, device_);
}

void ThreadWorker::run(WorkerTask task) {
  std::lock_guard<std::mutex> call(call_mutex_);
  push(std::move(task));
  wait();
}

void ThreadWorker::set_location(const char* file, int line) {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  file_ = file;
  line_ = line;
}

int ThreadWorker::error() {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  return error_;
}

namespace {
thread_local bool worker_thread = false;
}  // namespace

bool on_worker_thread() { return worker_thread; }

void ThreadWorker::thread_main() {
  worker_thread = true;
  for (;;) {
    std::deque<WorkerTask> batch;
    {
      std::unique_lock<std::mutex> lock(queue_mutex_);
      work_condition_.wait(lock, [this] { return pending_ || stopping_; });
      if (!pending_ && stopping_) return;
      // After a failure nothing more runs on the device: the queued tasks
      // may depend on what failed (a buffer that was never allocated).
      if (error_ == 0) batch.swap(tasks_);
      else tasks_.clear();
    }
    int first_failure = 0;
    bool reported = false;
    for (WorkerTask& task : batch) {
      try {
        first_failure = task();
      } catch (const WorkerFailureReported&) {
        // A check of the task reported a fatal failure (or met another
        // thread's report): the task ends here, the main thread ends the run.
        first_failure = 1;
        reported = true;
      }
      if (first_failure != 0) break;
    }
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      if (error_ == 0) error_ = first_failure, reported_ = reported;
      if (tasks_.empty()) pending_ = false;
    }
    idle_condition_.notify_all();
  }
}
