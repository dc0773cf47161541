#include "ext/gpu/src/thread_worker.h"

#include <cstdio>
#include <cstdlib>

#include "ext/gpu/src/gpu_api.h"

ThreadWorker::ThreadWorker(int device, std::source_location where)
    : file_(where.file_name()), line_(static_cast<int>(where.line())) {
  thread_ = std::thread([this] { thread_main(); });
  std::lock_guard<std::mutex> call(call_mutex_);
  if (device >= 0) {
    push([device] { return qgpu::set_device(device); });
    wait();
    device_ = device;
  } else {
    auto* block = new void*(nullptr);
    push([block] { return qgpu::malloc_device(block, 4); });
    wait();
    push([block] { return qgpu::free_device(*block); });
    wait();
    delete block;
    device_ = 0;
  }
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
  {
    std::unique_lock<std::mutex> lock(queue_mutex_);
    idle_condition_.wait(lock, [this] { return !pending_; });
    status = error_;
  }
  if (status == 0) return;
  claim_fatal_report();
  std::fprintf(stderr, " CUDA error in file [%s], line %i : %s.\n", cut_source_path(file_.c_str(), false), line_,
               qgpu::error_string(status));
  std::fprintf(stderr,
               " Check if the problem is already answered on our support page.\n If not, please report this "
               "problem to you distributor.\n %s\n\n",
               kSupportPage);
  std::fflush(stderr);
  std::exit(1);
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

void ThreadWorker::thread_main() {
  for (;;) {
    std::deque<WorkerTask> batch;
    {
      std::unique_lock<std::mutex> lock(queue_mutex_);
      work_condition_.wait(lock, [this] { return pending_ || stopping_; });
      if (!pending_ && stopping_) return;
      batch.swap(tasks_);
    }
    int first_failure = 0;
    for (WorkerTask& task : batch) {
      const int status = task();
      if (status != 0 && first_failure == 0) first_failure = status;
    }
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      if (error_ == 0) error_ = first_failure;
      if (tasks_.empty()) pending_ = false;
    }
    idle_condition_.notify_all();
  }
}
