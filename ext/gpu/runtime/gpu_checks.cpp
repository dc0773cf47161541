#include "ext/gpu/runtime/gpu_checks.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "ext/gpu/runtime/qgpu.h"

std::string gpu_info_path;
bool check_after_kernel = false;
bool check_after_copy = false;
thread_local int current_device = -1;
void (*gpu_results_on_abort)() = nullptr;
void (*gpu_absent_device_report)(int list, int position, int device) = nullptr;
std::uint64_t (*gpu_accounted_device_bytes)() = nullptr;
bool (*gpu_on_worker_thread)() = nullptr;

namespace {

constexpr const char* kSupportLines =
    " Check if the problem is already answered on our support page.\n If not, please report this problem to you "
    "distributor.\n";
constexpr const char* kSupportLinesIndented =
    "  Check if the problem is already answered on our support page.\n  If not, please report this problem to you "
    "distributor.\n";

std::atomic<bool> fatal_claimed{false};
// Set in the thread that owns the fatal report.
thread_local bool fatal_claimed_here = false;

std::atomic<bool> info_failure_reported{false};

std::string format(const char* pattern, auto... values) {
  char buffer[1024];
  std::snprintf(buffer, sizeof(buffer), pattern, values...);
  return buffer;
}

std::uint64_t accounted_device_bytes() {
  return gpu_accounted_device_bytes != nullptr ? gpu_accounted_device_bytes() : 0;
}

// The thread that runs the static initialisers: the main thread.
const std::thread::id main_thread = std::this_thread::get_id();

// Set by a worker that reported a fatal failure and handed its end to the
// main thread, with whether the last state is to be written.
std::atomic<bool> report_handed_over{false};
std::atomic<bool> last_state_wanted{false};

bool on_worker() { return gpu_on_worker_thread != nullptr && gpu_on_worker_thread(); }

void write_last_state() {
  if (gpu_results_on_abort != nullptr) gpu_results_on_abort();
}

// The end of a fatal report. The last state is written from the main thread
// only (its writer reads the state the main thread steps), so a worker
// hands the request over: it drops its task, and the main thread ends the
// process when it next waits for that worker (end_after_worker_report).
[[noreturn]] void end_report(bool last_state) {
  if (on_worker()) {
    // A worker already unwinding (a check in a destructor) ends the process
    // itself, without the last state: a second exception would end it
    // uncleanly.
    if (std::uncaught_exceptions() > 0) std::exit(1);
    last_state_wanted = last_state;
    report_handed_over = true;
    throw WorkerFailureReported{};
  }
  if (last_state) write_last_state();
  std::exit(1);
}

}  // namespace

void append_gpu_info(const std::string& text) {
  if (!gpu_info_path.empty()) write_info_text(gpu_info_path, text, "a");
}

bool write_info_text(const std::string& path, const std::string& text, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  bool written = f != nullptr;
  if (f != nullptr) {
    written = std::fputs(text.c_str(), f) >= 0;
    written = std::fclose(f) == 0 && written;
  }
  if (!written && !info_failure_reported.exchange(true))
    std::fprintf(stderr, " Warning: cannot write \"%s\"; its GPU information is lost.\n", path.c_str());
  return written;
}

const char* cut_source_path(const char* path, bool forward_only) {
  const char* slash = std::strrchr(path, '/');
  const char* backslash = forward_only ? nullptr : std::strrchr(path, '\\');
  if (backslash != nullptr) return backslash + 1;
  return slash != nullptr ? slash + 1 : path;
}

void claim_fatal_report() {
  if (!fatal_claimed.exchange(true)) {
    fatal_claimed_here = true;
    return;
  }
  // The owner failed again while reporting (say, in the last-state writer):
  // waiting for itself would hang, so the process ends here.
  if (fatal_claimed_here) std::_Exit(1);
  // A worker drops its task: the main thread ends the process at its next
  // wait for it.
  if (on_worker() && std::uncaught_exceptions() == 0) throw WorkerFailureReported{};
  // The main thread ends the process for a worker that reports.
  if (std::this_thread::get_id() == main_thread) end_after_worker_report();
  // Another thread reports and ends the process.
  for (;;) pause();
}

void end_after_worker_report() {
  // A failure of the main thread while it writes the last state ends the
  // process at once.
  if (fatal_claimed_here) std::_Exit(1);
  fatal_claimed_here = true;
  // The worker that owns the report hands it over once it is written (a
  // worker that failed beside it may come first); the wait is bounded.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!report_handed_over && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (report_handed_over && last_state_wanted) write_last_state();
  std::exit(1);
}

namespace {

// The device of the calling thread as the runtime holds it (the workers
// select theirs through the runtime directly), else the one last selected
// through gpu_select_device; -1 when neither is known.
int reporting_device() {
  int device = current_device;
  if (qgpu::get_device(&device) != qgpu::kSuccess) device = current_device;
  return device;
}

}  // namespace

void check_cuda_call(int status, const char* file, int line) {
  if (status == 0) return;
  check_device_call(status, file, line, reporting_device());
}

void check_device_call(int status, const char* file, int line, int device) {
  if (status == 0) return;
  claim_fatal_report();
  const char* name = cut_source_path(file, false);
  std::string info = "[ CUDA ERROR ]\n\n";
  if (status == qgpu::kErrorMemoryAllocation) {
    std::fputs(" Error: Out of GPU memory", stderr);
    info += format("  Error: Out of GPU memory. %d MB memory allocated before termination.\n",
                   static_cast<int>(accounted_device_bytes() >> 20));
    info += format("         File [%s], line %i.\n\n", name, line);
    append_gpu_info(info);
  } else if (status == qgpu::kErrorInsufficientDriver) {
    int driver = 0, runtime = 0;
    qgpu::driver_get_version(&driver);
    const qgpu::Status rs = qgpu::runtime_get_version(&runtime);
    std::string text = " Error: This software requires a newer version of the graphics driver.\n";
    if (rs != qgpu::kErrorInsufficientDriver && runtime != 0)
      text += format("        Current driver supports CUDA %d.%d, required is %d.%d.\n", driver / 1000,
                     (driver % 100) / 10, runtime / 1000, (runtime % 100) / 10);
    text += format("        Please, visit %s and download the latest driver.\n\n", kDriverPage);
    std::fputs(text.c_str(), stderr);
    append_gpu_info(info + text);
  } else if (status == qgpu::kErrorNoKernelImage) {
    const std::string text =
        " Error: The selected GPU is not supported. We no longer support graphics cards with\n"
        "        compute capability 2.X or lower as they are no longer supported by Nvidia.\n\n";
    std::fputs(text.c_str(), stderr);
    append_gpu_info(info + text);
  } else {
    // A failed call (a copy, a wait, an allocation) names its device as a
    // failed kernel does.
    const std::string what =
        device >= 0 ? format("CUDA error [device %d] in file [%s], line %i : %s [%d].\n", device, name, line,
                             qgpu::error_string(status), status)
                    : format("CUDA error in file [%s], line %i : %s [%d].\n", name, line, qgpu::error_string(status),
                             status);
    std::fputs((" " + what + kSupportLines + " " + kSupportPage + "\n\n").c_str(), stderr);
    std::fflush(stderr);
    append_gpu_info("\n[ CUDA FUNCTION ERROR ]\n\n  " + what + kSupportLinesIndented + "  " + kSupportPage + "\n\n");
    end_report(true);
  }
  end_report(false);
}

void check_cuda_kernel(const char* kernel, const char* file, int line) {
  const qgpu::Status error = qgpu::get_last_error();
  if (error == qgpu::kSuccess) {
    if (check_after_kernel) check_cuda_call(qgpu::device_synchronize(), file, line);
    return;
  }
  claim_fatal_report();
  const int device = reporting_device();
  const std::string what = format("CUDA error [device %d]: %s in file <%s>, line %i : %s [%d].\n", device,
                                  kernel, cut_source_path(file, true), line, qgpu::error_string(error), error);
  std::fputs((" " + what + kSupportLines + " " + kSupportPage + "\n\n").c_str(), stderr);
  std::fflush(stderr);
  append_gpu_info("\n[ CUDA KERNEL ERROR ]\n\n  " + what + kSupportLinesIndented + "  " + kSupportPage + "\n\n");
  end_report(true);
}

std::int64_t gpu_max_grid_size_x() {
  static std::atomic<std::int64_t> cached{0};
  if (const std::int64_t v = cached.load()) return v;
  int device = 0;
  check_cuda_call(qgpu::get_device(&device), __FILE__, __LINE__);
  qgpu::DeviceProperties p;
  check_cuda_call(qgpu::get_device_properties(&p, device), __FILE__, __LINE__);
  std::int64_t expected = 0;
  cached.compare_exchange_strong(expected, p.max_grid_x);
  return cached.load();
}
