// The checks of every device call and kernel launch of the GPU layer, the
// fatal report they end the process with, and the grid limit the kernel
// launchers split their ranges by: below both back ends and their kernel
// launchers, and built into each back end (gpu_checks.cpp). What the
// reports read of the device runtime services above (the accounted device
// memory, the worker state) comes through hooks those services install.
#pragma once

#include <cstdint>
#include <string>

// Path of "gpu.info"; empty until the solver object exists.
extern std::string gpu_info_path;
extern bool check_after_kernel;
extern bool check_after_copy;

// The device last selected by gpu_select_device on this thread (-1: none
// yet); per thread, as the runtime's current device is.
extern thread_local int current_device;

// Writes `text` to the file at `path` ("w": anew, "a": appended). When the
// file cannot be opened or written, says so on stderr (the first time in the
// process) and returns false.
bool write_info_text(const std::string& path, const std::string& text, const char* mode);

// Appends text to gpu.info; skipped while no solver object set the path.
void append_gpu_info(const std::string& text);

// Returns only when status is 0; otherwise reports by kind (out of memory,
// old driver, unsupported device, any other failure with the last state
// written first) and ends the process with status 1 (on a worker thread:
// throws WorkerFailureReported, and the main thread ends it).
void check_cuda_call(int status, const char* file, int line);
// The same for a call made on `device` by another thread (a device worker
// whose status the main thread reports): the report names that device.
void check_device_call(int status, const char* file, int line, int device);
// After a launch: a pending launch error is reported with the kernel's name;
// with check_after_kernel the device is also waited for.
void check_cuda_kernel(const char* kernel, const char* file, int line);

// The last component of a path: after the last backslash, or after the last
// forward slash when there is none (check_cuda_call); forward slashes only
// when `forward_only` (check_cuda_kernel).
const char* cut_source_path(const char* path, bool forward_only);

// The first thread that reports a fatal GPU failure owns the report and the
// exit; a later one waits for the process to end (a worker drops its task,
// the main thread ends the process for the worker that reports), and a
// second failure in the owner itself ends the process with status 1 at once.
// Returns only in the first caller.
void claim_fatal_report();

// Thrown on a worker thread of the device runtime by the checks above once a
// fatal failure is reported (or while another thread reports one): the
// worker drops its task and keeps the failure, and the main thread, at its
// next wait for that worker, calls end_after_worker_report. So the last
// state is written from the main thread, which steps the model.
struct WorkerFailureReported {};

// On the main thread, after a worker's fatal report: writes the last state
// when the report asks for it and ends the process with status 1.
[[noreturn]] void end_after_worker_report();

// Address texts of the reports (settings of this build).
inline constexpr const char* kSupportPage = "https://quentar.example/support";
inline constexpr const char* kDriverPage = "https://quentar.example/gpu-driver";

// Writes the last state of the run before a general failure ends it; set by
// the core once the model is handed over (null: nothing is written).
// Installed by core/setup/gpu_handover.cpp (setup_gpu_model).
extern void (*gpu_results_on_abort)();
// Reports a device number of the command file that is no usable device of
// the machine and ends the run (list -1: the requested device, else the
// device list from 0 and the position in it); installed by the set-up.
// Installed by core/setup/gpu_handover.cpp (create_gpu_solver).
extern void (*gpu_absent_device_report)(int list, int position, int device);

// The device memory the accounted wrappers hold (bytes; the out-of-memory
// report gives it) and whether the calling thread is a worker of the solver
// object (a worker hands the end of its fatal report to the main thread):
// installed before main by the device runtime services (ext/gpu/src). Null:
// no memory held, no worker.
// Installed by ext/gpu/src/gpu_api.cpp (check_hooks_installed).
extern std::uint64_t (*gpu_accounted_device_bytes)();
// Installed by ext/gpu/src/gpu_api.cpp (check_hooks_installed).
extern bool (*gpu_on_worker_thread)();

#define QGPU_CHECK(call) check_cuda_call((call), __FILE__, __LINE__)

// The largest grid of the current device in x (asked once, then kept); the
// kernel launchers split longer item ranges by it.
std::int64_t gpu_max_grid_size_x();
