// The device runtime services, the workers, the block cache, the planner,
// the timing rows, the reductions and the solver object, on two emulated
// devices of the host back end (64 MB each).
#include <gtest/gtest.h>

#include <chrono>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ext/gpu/cuda_src/reductions.h"
#include "ext/gpu/public/gpu_solver.h"
#include "ext/gpu/runtime/cached_allocator.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/gpu_planner.h"
#include "ext/gpu/src/module_timing.h"
#include "ext/gpu/src/nvml.h"
#include "ext/gpu/src/quentar_solver.h"
#include "ext/gpu/src/thread_worker.h"
#include "tests/support/quentar_run.h"

namespace {

// The emulation is read once, at the first device call of the process. A
// re-executed death-test child that QUENTAR_TEST_DEFERRED marks runs with
// deferred streams, one that QUENTAR_TEST_SLOW_QUERY marks with devices
// whose free-memory query takes 2 s.
const char* emulation_text() {
  if (std::getenv("QUENTAR_TEST_DEFERRED") != nullptr) return "devices=2,memory_mb=64,streams=deferred";
  if (std::getenv("QUENTAR_TEST_SLOW_QUERY") != nullptr) return "devices=2,memory_mb=64,query_delay_ms=2000";
  return "devices=2,memory_mb=64";
}
const bool emulation_set = setenv("QUENTAR_GPU_EMULATION", emulation_text(), 1) == 0;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

std::size_t free_bytes_of(int device) {
  qgpu::set_device(device);
  std::size_t free_bytes = 0, total = 0;
  qgpu::mem_get_info(&free_bytes, &total);
  return free_bytes;
}

// ------------------------------------------------------- memory accounting

TEST(GpuMemory, EstimateModeRecordsSizesPerSourceAndRoundsToEvenMegabytes) {
  ASSERT_TRUE(emulation_set);
  gpu_select_device(0);
  const std::uint64_t before = gpu_device_bytes_total();
  estimate_mode = true;
  EXPECT_EQ(gpu_malloc_device(1000, 8, "estimate_a", 1), nullptr);
  gpu_malloc_device(2'097'153, 1, "estimate_b", 2);
  CachedAllocator allocator;
  gpu_reserve_sort_buffer(0, allocator, "estimate_c", 3);
  EXPECT_EQ(gpu_malloc_pinned(10, 4, "estimate_a", 4), nullptr);
  EXPECT_EQ(gpu_malloc_paged(10, "estimate_a", 5), nullptr);
  estimate_mode = false;
  EXPECT_EQ(gpu_device_bytes_total(), before);
  EXPECT_EQ(allocator.cached_blocks(), 0u);
  const struct {
    const char* file;
    std::uint64_t mb;
  } cases[] = {{"estimate_a", 2}, {"estimate_a", 0}, {"estimate_b", 4}, {"estimate_c", 2}, {"estimate_none", 0}};
  for (const auto& c : cases) EXPECT_EQ(gpu_estimate_mb(c.file), c.mb) << c.file;
}

TEST(GpuMemory, WrappersAccountBlocksOnceAndCarryTheirHostHeaders) {
  gpu_select_device(1);
  const std::uint64_t before = gpu_device_bytes_total();
  const std::size_t free_before = free_bytes_of(1);
  void* block = gpu_malloc_device(1000, 8, __FILE__, __LINE__);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(gpu_device_bytes_total(), before + 8000);
  EXPECT_EQ(free_bytes_of(1), free_before - 8000);
  gpu_free_device(block, __FILE__, __LINE__);
  gpu_free_device(block, __FILE__, __LINE__);  // released once, the second call does nothing
  EXPECT_EQ(gpu_device_bytes_total(), before);
  EXPECT_EQ(free_bytes_of(1), free_before);

  for (const bool pinned : {false, true}) {
    auto* p = static_cast<char*>(pinned ? gpu_malloc_pinned(5, 4, __FILE__, __LINE__)
                                        : gpu_malloc_paged(20, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, p - 8, 8);
    EXPECT_EQ(bytes, 20u) << pinned;
    std::memset(p, 1, 20);
    if (pinned)
      gpu_free_pinned(p, __FILE__, __LINE__);
    else
      gpu_free_paged(p);
  }
  gpu_free_paged(nullptr);

  CachedAllocator allocator;
  gpu_reserve_sort_buffer(100, allocator, __FILE__, __LINE__);
  EXPECT_EQ(gpu_device_bytes_total(), before + 400 + 70'144);
  EXPECT_EQ(allocator.cached_blocks(), 1u);
  std::vector<double> host(4, 1.0);
  gpu_pin_host(host.data(), 4, 8, __FILE__, __LINE__);
  gpu_pin_host(host.data(), 8, 8, __FILE__, __LINE__);  // already registered: nothing
  gpu_unpin_host(host.data(), __FILE__, __LINE__);
}

// The emulated devices keep host registrations as a driver does: a range
// overlapping one still registered is refused, and only a registered start
// is released. A kept array that moves (into its old range) or grows is
// pinned again, its old range released first; the last release leaves
// nothing registered.
TEST(GpuMemory, PinnedArraysThatMoveAreReleasedBeforeTheyArePinnedAgain) {
  gpu_select_device(0);
  std::vector<double> pool(400, 0.0);
  double* a = pool.data();
  ASSERT_EQ(qgpu::host_register(a, 800, 1), qgpu::kSuccess);
  const struct {
    double* start;
    std::size_t bytes;
    qgpu::Status status;
  } overlaps[] = {{a, 8, qgpu::kErrorHostMemoryAlreadyRegistered},
                  {a + 99, 16, qgpu::kErrorHostMemoryAlreadyRegistered},
                  {a + 100, 8, qgpu::kSuccess},
                  {a + 150, 8, qgpu::kSuccess}};
  for (const auto& o : overlaps) {
    EXPECT_EQ(qgpu::host_register(o.start, o.bytes, 1), o.status) << o.start - a;
    if (o.status == qgpu::kSuccess) EXPECT_EQ(qgpu::host_unregister(o.start), qgpu::kSuccess);
  }
  EXPECT_EQ(qgpu::host_unregister(a + 1), qgpu::kErrorHostMemoryNotRegistered);
  EXPECT_EQ(qgpu::host_unregister(a), qgpu::kSuccess);
  EXPECT_EQ(qgpu::host_unregister(a), qgpu::kErrorHostMemoryNotRegistered);

  PinnedHost kept;
  kept.keep(a, 100, 8, __FILE__, __LINE__);
  kept.keep(a, 50, 8, __FILE__, __LINE__);         // smaller: stays
  kept.keep(a + 50, 100, 8, __FILE__, __LINE__);   // moved over its old range
  kept.keep(a + 50, 300, 8, __FILE__, __LINE__);   // grown in place
  EXPECT_EQ(qgpu::host_register(a + 349, 8, 1), qgpu::kErrorHostMemoryAlreadyRegistered);
  kept.release(__FILE__, __LINE__);
  kept.release(__FILE__, __LINE__);  // nothing left to release
  ASSERT_EQ(qgpu::host_register(a, 3200, 1), qgpu::kSuccess);
  EXPECT_EQ(qgpu::host_unregister(a), qgpu::kSuccess);
}

// ------------------------------------------------------------ error checks

TEST(GpuChecks, SourcePathsAreCutAfterTheirLastSeparator) {
  const struct {
    const char* path;
    bool forward_only;
    const char* cut;
  } cases[] = {{"a/b/c.cpp", false, "c.cpp"},     {"a\\b\\c.cpp", false, "c.cpp"}, {"a/b\\c.cpp", false, "c.cpp"},
               {"a\\b/c.cpp", false, "b/c.cpp"},  {"a/b\\c.cpp", true, "b\\c.cpp"}, {"plain.cu", false, "plain.cu"},
               {"plain.cu", true, "plain.cu"}};
  for (const auto& c : cases) EXPECT_STREQ(cut_source_path(c.path, c.forward_only), c.cut) << c.path;
  check_cuda_call(0, "x.cpp", 1);  // status 0 prints nothing and returns
  check_cuda_kernel("kernel_none", "x.cu", 1);
}

class GpuCheckReports : public quentar_test::RunFolder {
 protected:
  std::string info() const { return read_file(folder_ / "gpu.info"); }
};

void abort_marker() { std::fputs("<last state written>", stderr); }

// Each report form of the checks, in the console and in gpu.info; only the
// general failures write the last state.
TEST_F(GpuCheckReports, EachStatusKindHasItsReport) {
  gpu_info_path = (folder_ / "gpu.info").string();
  gpu_results_on_abort = abort_marker;
  EXPECT_EXIT(
      {
        gpu_select_device(0);
        gpu_malloc_device(3, 1 << 19, __FILE__, __LINE__);  // 1.5 MB accounted
        check_cuda_call(qgpu::kErrorMemoryAllocation, "dir\\sub\\element_processing.cu", 77);
      },
      ::testing::ExitedWithCode(1), "^ Error: Out of GPU memory$");
  EXPECT_TRUE(has(info(), "[ CUDA ERROR ]\n\n  Error: Out of GPU memory. 1 MB memory allocated before termination.\n"
                          "         File [element_processing.cu], line 77.\n\n"))
      << info();
  const struct {
    int status;
    const char* console;
    const char* info;
    bool last_state;
  } cases[] = {
      {35, "This software requires a newer version of the graphics driver.\n        Current driver supports CUDA 13.0",
       "[ CUDA ERROR ]\n\n Error: This software requires", false},
      {209, "The selected GPU is not supported. We no longer support graphics cards with\n",
       "[ CUDA ERROR ]\n\n Error: The selected GPU is not supported.", false},
      {719, " CUDA error \\[device 1\\] in file \\[a.cpp\\], line 9 : unspecified launch failure \\[719\\]",
       "\n[ CUDA FUNCTION ERROR ]\n\n  CUDA error [device 1] in file [a.cpp], line 9 : unspecified launch failure [719].\n"
       "  Check if the problem",
       true}};
  for (const auto& c : cases) {
    std::filesystem::remove(folder_ / "gpu.info");
    EXPECT_EXIT(
        {
          gpu_select_device(1);
          check_cuda_call(c.status, "src/a.cpp", 9);
        },
        ::testing::ExitedWithCode(1),
                std::string(c.console) + (c.last_state ? "(.|\n)*<last state written>" : ""))
        << c.status;
    EXPECT_TRUE(has(info(), c.info)) << c.status << "\n" << info();
  }
  // A bad launch configuration: the kernel form, naming the kernel and the
  // device last selected; the last state is written.
  std::filesystem::remove(folder_ / "gpu.info");
  EXPECT_EXIT(
      {
        gpu_select_device(1);
        qgpu::launch_check({1, 1, 1}, {2048, 1, 1}, 0);
        check_cuda_kernel("kernel_blas_axpy", "kernels\\x/vec_ops.cu", 41);
      },
      ::testing::ExitedWithCode(1),
      " CUDA error \\[device 1\\]: kernel_blas_axpy in file <vec_ops.cu>, line 41 : invalid configuration "
      "argument \\[9\\](.|\n)*<last state written>");
  EXPECT_TRUE(has(info(), "\n[ CUDA KERNEL ERROR ]\n\n  CUDA error [device 1]: kernel_blas_axpy")) << info();
  gpu_info_path.clear();
  gpu_results_on_abort = nullptr;
}

// A failure on two threads at once: one report, one exit.
TEST(GpuChecksDeathTest, FirstFailureWinsAcrossThreads) {
  EXPECT_EXIT(
      {
        ThreadWorker a(0);
        ThreadWorker b(1);
        a.push([] {
          check_cuda_call(999, "first.cpp", 1);
          return 0;
        });
        b.push([] {
          check_cuda_call(998, "second.cpp", 2);
          return 0;
        });
        a.wait();
        b.wait();
      },
      ::testing::ExitedWithCode(1),
      "^ CUDA error (\\[device 0\\] in file \\[first|\\[device 1\\] in file \\[second).cpp\\][^\n]*\n(.|\n)*support\n\n$");
}

// A negative count or size, or a byte count past 2^63, is a bad argument of
// the call, not an allocation of 0 bytes.
TEST(GpuChecksDeathTest, BadSizesOfTheMemoryWrappersAreReported) {
  const struct {
    std::int64_t count;
    int size;
  } cases[] = {{-1, 8}, {8, -1}, {std::int64_t{1} << 62, 8}};
  for (const auto& c : cases) {
    EXPECT_EXIT(gpu_malloc_device(c.count, c.size, "src/m.cpp", 5), ::testing::ExitedWithCode(1),
                "^ CUDA error \\[device 0\\] in file \\[m.cpp\\], line 5 : invalid argument \\[1\\]")
        << c.count << " x " << c.size;
    EXPECT_EXIT(gpu_memset_device(0, c.count, c.size, nullptr, "src/m.cpp", 5), ::testing::ExitedWithCode(1),
                "invalid argument \\[1\\]");
  }
}

// A failure while the owner of the report writes the last state (the writer
// ends in the solver object's teardown, which checks its device calls):
// status 1 at once, not a wait for itself.
TEST(GpuChecksDeathTest, FailureInsideTheReportEndsTheProcess) {
  EXPECT_EXIT(
      {
        gpu_results_on_abort = [] { check_cuda_call(qgpu::kErrorLaunchFailure, "teardown.cpp", 2); };
        check_cuda_call(qgpu::kErrorLaunchFailure, "first.cpp", 1);
      },
      ::testing::ExitedWithCode(1),
      "^ CUDA error \\[device 0\\] in file \\[first.cpp\\], line 1 [^\n]*\n(.|\n)*support\n\n$");
}

// Deferred streams: queued work runs only at a synchronisation point, so a
// read before the wait sees the old data. The child exits with the number
// of the first check that failed (0: all held).
int deferred_stream_checks() {
  if (qgpu::set_device(0) != 0) return 9;
  void* device = nullptr;
  qgpu::malloc_device(&device, sizeof(int));
  auto* value = static_cast<int*>(device);  // the arena is host memory
  *value = 1;
  const int two = 2, three = 3;
  qgpu::Stream stream = nullptr;
  qgpu::Event event = nullptr;
  qgpu::stream_create(&stream);
  qgpu::event_create(&event);
  qgpu::memcpy_async(value, &two, sizeof(int), qgpu::CopyKind::HostToDevice, stream);
  if (*value != 1) return 1;
  qgpu::event_record(event, stream);
  qgpu::event_synchronize(event);
  if (*value != 2) return 2;
  qgpu::memset_async(value, 0, sizeof(int), stream);
  qgpu::stream_synchronize(stream);
  if (*value != 0) return 3;
  qgpu::memcpy_async(value, &three, sizeof(int), qgpu::CopyKind::HostToDevice, stream);
  int back = -1;
  qgpu::memcpy(&back, value, sizeof(int), qgpu::CopyKind::DeviceToHost);  // waits for the device's queues
  if (back != 3) return 4;
  qgpu::stream_destroy(stream);
  qgpu::event_destroy(event);
  // One thread makes, fills and drops streams of device 0 while another
  // waits for the device (walking its streams) and queues on its default
  // stream: every queued write runs once, none is lost or torn.
  int counter = 0;
  std::thread maker([&] {
    qgpu::set_device(0);
    for (int k = 0; k < 2000; ++k) {
      qgpu::Stream s = nullptr;
      qgpu::stream_create(&s);
      qgpu::memset_async(value, 0, sizeof(int), s);
      qgpu::stream_destroy(s);
    }
  });
  std::thread waiter([&] {
    qgpu::set_device(0);
    for (int k = 0; k < 2000; ++k) {
      qgpu::memset_async(&counter, 0, sizeof(int), nullptr);
      qgpu::device_synchronize();
    }
  });
  maker.join();
  waiter.join();
  if (*value != 0) return 5;
  return 0;
}

TEST(GpuStreamsDeathTest, DeferredStreamsHoldWorkUntilTheWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("QUENTAR_TEST_DEFERRED", "1", 1);
  EXPECT_EXIT(std::exit(deferred_stream_checks()), ::testing::ExitedWithCode(0), "");
  unsetenv("QUENTAR_TEST_DEFERRED");
}

// ----------------------------------------------------------------- workers

TEST(GpuWorkers, TasksRunInPushOrderOnTheWorkersDevice) {
  std::vector<int> order;
  int device_seen = -1;
  {
    ThreadWorker w(1);
    EXPECT_EQ(w.device(), 1);
    w.push([&] {
      qgpu::get_device(&device_seen);
      order.push_back(1);
      return 0;
    });
    w.push([&] {
      order.push_back(2);
      return 0;
    });
    w.wait();
    w.run([&] {
      order.push_back(3);
      return 0;
    });
    w.wait();  // nothing queued: returns at once
  }  // the thread is joined here
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(device_seen, 1);
}

// The first failed status stops the worker: the rest of its batch and the
// batches pushed later are dropped unrun (they may use what failed), and the
// wait reports the status through the one check routine, with the worker's
// device (not the waiting thread's), the task's source position, gpu.info
// and the last state.
TEST_F(GpuCheckReports, FailedWorkerTaskDropsTheQueueAndIsReportedByTheCheck) {
  gpu_info_path = (folder_ / "gpu.info").string();
  gpu_results_on_abort = abort_marker;
  EXPECT_EXIT(
      {
        ThreadWorker w(1);
        w.set_location("src/node_buffers.cpp", 12);
        w.push([] { return qgpu::kErrorLaunchFailure; });
        w.push([] {
          std::fputs("same batch ran\n", stderr);
          return 0;
        });
        while (w.error() == 0) std::this_thread::yield();
        w.push([] {
          std::fputs("later batch ran\n", stderr);
          return 0;
        });
        w.wait();
      },
      ::testing::ExitedWithCode(1),
      "^ CUDA error \\[device 1\\] in file \\[node_buffers.cpp\\], line 12 : unspecified launch failure \\[719\\]\\.\n"
      "[^<]*support\n\n<last state written>$");
  EXPECT_TRUE(has(info(), "\n[ CUDA FUNCTION ERROR ]\n\n  CUDA error [device 1] in file [node_buffers.cpp], line 12"))
      << info();
  // An out-of-memory status gets the out-of-memory report.
  EXPECT_EXIT(
      {
        ThreadWorker w(0);
        w.run([] { return qgpu::kErrorMemoryAllocation; });
      },
      ::testing::ExitedWithCode(1), "^ Error: Out of GPU memory$");
  EXPECT_EXIT(ThreadWorker w(7), ::testing::ExitedWithCode(1), "invalid device ordinal");
  gpu_info_path.clear();
  gpu_results_on_abort = nullptr;
}

// -------------------------------------------------------------- the cache

TEST(GpuCache, BlocksAreReusedSmallestFirstAndReleasedOnce) {
  gpu_select_device(0);
  qgpu::set_device(0);
  const std::size_t free_start = free_bytes_of(0);
  {
    CachedAllocator cache;
    char* a = cache.allocate(1000);
    cache.deallocate(a, 1000);
    EXPECT_EQ(cache.allocate(1000), a);  // the device is asked once
    cache.deallocate(a, 1000);
    EXPECT_EQ(free_bytes_of(0), free_start - 1000);
    char* big = cache.allocate(1'000'000);
    char* small = cache.allocate(4096);
    cache.deallocate(big, 0);
    cache.deallocate(small, 0);
    EXPECT_EQ(cache.allocate(5000), big);  // the smallest block that fits
    EXPECT_EQ(cache.blocks_in_use(), 1u);
    char* again = cache.allocate(500);
    EXPECT_EQ(again, a);
    EXPECT_EQ(cache.cached_blocks(), 1u);
    cache.free_all();
    cache.free_all();  // nothing left: frees nothing twice
    EXPECT_EQ(free_bytes_of(0), free_start);
    EXPECT_THROW(cache.allocate(std::ptrdiff_t{1} << 40), std::bad_alloc);
  }
  EXPECT_EQ(free_bytes_of(0), free_start);
}

// ------------------------------------------------------------- reductions

TEST(GpuReductions, SumsExtremaAndStableSortOnDeviceData) {
  qgpu::set_device(0);
  CachedAllocator cache;
  const auto upload = [](const auto& host) {
    void* d = nullptr;
    const std::size_t bytes = host.size() * sizeof(host[0]);
    qgpu::malloc_device(&d, bytes);
    qgpu::memcpy(d, host.data(), bytes, qgpu::CopyKind::HostToDevice);
    return d;
  };
  const std::vector<float> f = {3.0f, -1.0f, 2.0f};
  auto* df = static_cast<float*>(upload(f));
  const std::uint64_t both = gpu_minmax_float(df, 3, cache, nullptr);
  float low = 0, high = 0;
  const auto low_bits = static_cast<std::uint32_t>(both), high_bits = static_cast<std::uint32_t>(both >> 32);
  std::memcpy(&low, &low_bits, 4);
  std::memcpy(&high, &high_bits, 4);
  EXPECT_EQ(low, -1.0f);
  EXPECT_EQ(high, 3.0f);
  EXPECT_EQ(gpu_max_float(df, 3, cache, nullptr), 3.0f);
  EXPECT_EQ(gpu_min_float(df, 3, cache, nullptr), -1.0f);
  EXPECT_EQ(gpu_sum_float(df, 3, cache, nullptr), 4.0f);
  const std::vector<GpuFloat4> v = {{1, 2, 3, 4}, {10, 20, 30, 40}};
  const GpuFloat4 s = gpu_sum_float4(static_cast<GpuFloat4*>(upload(v)), 2, cache, nullptr);
  EXPECT_EQ(s.x, 11.0f);
  EXPECT_EQ(s.y, 22.0f);
  EXPECT_EQ(s.z, 33.0f);
  EXPECT_EQ(s.w, 44.0f);
  const std::vector<std::uint32_t> keys = {3, 1, 3, 0}, values = {0, 1, 2, 3};
  auto* dk = static_cast<std::uint32_t*>(upload(keys));
  auto* dv = static_cast<std::uint32_t*>(upload(values));
  EXPECT_EQ(gpu_sum_uint(dk, 0, cache, nullptr), 0u);
  EXPECT_EQ(gpu_max_uint(dk, 4, cache, nullptr), 3u);
  EXPECT_EQ(gpu_min_uint(dk, 4, cache, nullptr), 0u);
  gpu_sort_by_key_uint(dk, dv, 4, cache, nullptr);
  std::vector<std::uint32_t> k(4), w(4);
  qgpu::memcpy(k.data(), dk, 16, qgpu::CopyKind::DeviceToHost);
  qgpu::memcpy(w.data(), dv, 16, qgpu::CopyKind::DeviceToHost);
  EXPECT_EQ(k, (std::vector<std::uint32_t>{0, 1, 3, 3}));
  EXPECT_EQ(w, (std::vector<std::uint32_t>{3, 1, 0, 2}));
  const std::vector<std::int32_t> ints = {-5, 7, 2};
  EXPECT_EQ(gpu_max_int(static_cast<std::int32_t*>(upload(ints)), 3, cache, nullptr), 7);
  const std::vector<double> d = {0.5, 0.25};
  EXPECT_EQ(gpu_sum_double(static_cast<double*>(upload(d)), 2, cache, nullptr), 0.75);
}

// ---------------------------------------------------------------- planner

DevicePlan plan(int device, std::uint64_t free_mb, int unsafe, int performance, int processes, int score,
                int width) {
  DevicePlan p;
  p.device = device;
  p.free_mb = free_mb;
  p.unsafe = unsafe;
  p.performance = performance;
  p.processes = processes;
  p.peer_score = score;
  p.link_width = width;
  return p;
}

TEST(GpuPlanner, DevicesAreOrderedByChoiceAndMode) {
  const std::vector<DevicePlan> table = {plan(0, 100, 0, 10, 2, 12, 8), plan(1, 300, 0, 30, 0, -1, 16),
                                         plan(2, 300, 0, 20, 1, 3, 4), plan(3, 50, 1, 90, 0, 30, 16)};
  const struct {
    const char* name;
    int requested;
    int mode;
    std::vector<int> ids;
    int count;
    std::vector<int> order;
    int outcome;
  } cases[] = {
      {"automatic free memory, display device left out", -1, 0, {}, 1, {1, 2, 0}, kPlanFine},
      {"automatic speed", -1, 1, {}, 1, {1, 2, 0}, kPlanFine},
      {"automatic processes", -1, 2, {}, 1, {1, 2, 0}, kPlanFine},
      {"automatic peer score, no peer first", -1, 3, {}, 1, {1, 2, 0}, kPlanFine},
      {"named id first, the rest by free memory", -1, 0, {2}, 1, {2, 1, 0, 3}, kPlanFine},
      {"requested device first", 0, 1, {}, 1, {0, 3, 1, 2}, kPlanFine},
      {"requested device that does not exist", 9, 0, {}, 1, {1, 2, 0, 3}, kPlanFine},
      {"more devices asked than there are", -1, 0, {}, 4, {1, 2, 0}, kPlanTooFewDevices},
      {"unknown mode keeps table order", -1, 7, {}, 1, {0, 1, 2}, kPlanFine},
  };
  for (const auto& c : cases) {
    std::vector<DevicePlan> plans;
    EXPECT_EQ(gpu_order_plans(c.requested, c.mode, c.ids, c.count, table, plans), c.outcome) << c.name;
    std::vector<int> order;
    for (const DevicePlan& p : plans) order.push_back(p.device);
    EXPECT_EQ(order, c.order) << c.name;
  }
  std::vector<DevicePlan> plans;
  EXPECT_EQ(gpu_order_plans(-1, 0, {}, 1, {plan(0, 0, 0, 1, 0, -1, 0)}, plans), kPlanAllBusy);
  EXPECT_EQ(gpu_order_plans(-1, 0, {}, 1, {}, plans), kPlanAllBusy);
  // Only display devices: all of them are planned.
  EXPECT_EQ(gpu_order_plans(-1, 0, {}, 2, {plan(0, 10, 1, 1, 0, -1, 0), plan(1, 20, 1, 1, 0, -1, 0)}, plans),
            kPlanFine);
  EXPECT_EQ(plans.size(), 2u);
}

TEST(GpuPlanner, DeviceTableOfTheEmulatedDevices) {
  const struct {
    int major, minor, cores;
  } cores[] = {{3, 5, 192}, {5, 2, 128}, {6, 0, 64}, {6, 1, 128}, {7, 5, 64}, {8, 0, 64}};
  for (const auto& c : cores) EXPECT_EQ(gpu_cores_per_multiprocessor(c.major, c.minor), c.cores);
  std::vector<DevicePlan> table;
  gpu_device_table(table);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_STREQ(table[1].name, "Quentar Emulated Device 1");
  EXPECT_EQ(table[0].performance, 64LL * 40 * 1590000 / 1000);
  // Peers: 0 and 1 see each other; the score is (0 + 0) x 100 + 0 x 10 + 1.
  EXPECT_EQ(table[0].peers[0], 1);
  EXPECT_EQ(table[0].peers[1], -1);
  EXPECT_EQ(table[0].peer_score, 1);
  EXPECT_EQ(table[1].peer_score, 1);
}

TEST(GpuPlanner, SliceAdvancesArraysToTheRangeAndClipsIt) {
  std::vector<std::int32_t> node(150 * 8), lochis(150), pid(150);
  std::vector<double> dxi(150 * 8 * 9), stress(150 * 8 * 6), esize(150), stiffness(150 * 6), history(150 * 3);
  for (int e = 0; e < 150; ++e) lochis[e] = 1 + 3 * e;
  ElemProcessInitParam r;
  r.node = node.data();
  r.dxi_dy = dxi.data();
  r.stress = stress.data();
  r.esize = esize.data();
  r.stiffness = stiffness.data();
  r.history = history.data();
  r.lochis = lochis.data();
  r.pid = pid.data();
  r.element_count = 150;
  r.history_length = 450;
  r.nodes_per_element = 8;
  r.points_per_element = 8;
  EXPECT_EQ(r.first_element, 0);
  const ElemProcessInitParam a = slice_element_record(r, 2, 10, 10);
  EXPECT_EQ(a.first_element, 10);
  EXPECT_EQ(a.element_count, 10);
  EXPECT_EQ(a.node, node.data() + 80);
  EXPECT_EQ(a.dxi_dy, dxi.data() + 10 * 8 * 9);
  EXPECT_EQ(a.stress, stress.data() + 10 * 8 * 6);
  EXPECT_EQ(a.stiffness, stiffness.data() + 60);
  EXPECT_EQ(a.history, history.data() + 30);
  EXPECT_EQ(a.history_length, 30);
  EXPECT_EQ(a.lochis[0], lochis[10]);
  const ElemProcessInitParam b = slice_element_record(r, 2, 100, 100);
  EXPECT_EQ(b.element_count, 50);
  EXPECT_EQ(b.history_length, 450 - 300);
  EXPECT_EQ(slice_element_record(r, 1, 10, 1).dxi_dy, dxi.data() + 10 * 8 * 12);
  EXPECT_EQ(slice_element_record(r, 2, 200, 5).element_count, 0);

  StressParam s;
  s.stress = stress.data();
  s.stiffness = stiffness.data();
  double parm = 0;
  s.mat_parm = &parm;
  const StressParam t = advance_record(s, 10, 8);
  EXPECT_EQ(t.stress, stress.data() + 480);
  EXPECT_EQ(t.stiffness, stiffness.data() + 60);
  EXPECT_EQ(t.mat_parm, &parm);
  const std::int32_t ptr_pene[] = {1, 4, 7, 9, 12, 15};
  EXPECT_EQ(contact_point_count(ptr_pene, 5), 14);
}

// ------------------------------------------------------------------ NVML

// A management library with two devices on buses 16 and 17: device 17 runs
// the compute driver model, this process uses 300 MB on bus 16.
struct FakeNvml {
  static NvmlResult ok() { return 0; }
  static NvmlResult count(unsigned* n) {
    *n = 2;
    return 0;
  }
  static NvmlResult handle(unsigned k, NvmlDevice* d) {
    *d = reinterpret_cast<NvmlDevice>(static_cast<std::uintptr_t>(k + 1));
    return 0;
  }
  static unsigned index(NvmlDevice d) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(d)) - 1; }
  static NvmlResult pci(NvmlDevice d, NvmlPciRecord* r) {
    r->bus = 16 + index(d);
    return 0;
  }
  static NvmlResult memory(NvmlDevice d, NvmlMemoryRecord* m) {
    m->free = (index(d) == 0 ? 1000ull : 2000ull) << 20;
    m->used = 24ull << 20;
    m->total = m->free + m->used;
    return 0;
  }
  static NvmlResult model(NvmlDevice d, int* current, int* pending) {
    *current = *pending = index(d) == 0 ? 0 : 1;
    return 0;
  }
  static NvmlResult text(char* out, unsigned) {
    std::strcpy(out, "999.1");
    return 0;
  }
  static NvmlResult processes(NvmlDevice d, unsigned* n, NvmlProcessRecord* p) {
    if (index(d) != 0) {
      *n = 0;
      return 0;
    }
    *n = 2;
    p[0] = {static_cast<unsigned>(getpid()), 300ull << 20};
    p[1] = {1u, ~0ull};
    return 0;
  }
  static NvmlResult width(NvmlDevice, unsigned* w) {
    *w = 16;
    return 0;
  }
  static NvmlResult clock(NvmlDevice, int, unsigned* c) {
    *c = 100;
    return 0;
  }
  static NvmlResult restriction(NvmlDevice d, int, int* r) {
    *r = index(d) == 0 ? 0 : 1;
    return 0;
  }
  static NvmlResult set_clocks(NvmlDevice, unsigned, unsigned) { return 0; }
  static NvmlResult reset(NvmlDevice) { return 0; }
  // This process alone on every device; a reset names its bus.
  static NvmlResult own_process(NvmlDevice, unsigned* n, NvmlProcessRecord* p) {
    *n = 1;
    p[0] = {static_cast<unsigned>(getpid()), 100ull << 20};
    return 0;
  }
  static NvmlResult reset_loud(NvmlDevice d) {
    std::fprintf(stderr, "<clocks of bus %u reset>", 16 + index(d));
    return 0;
  }
};

TEST(GpuNvml, QueriesMatchDevicesByBusAndTheTableTakesTheirFigures) {
  EXPECT_FALSE(nvml_available());  // no management library on this machine
  std::uint64_t free_mb = 0;
  int driver_model = -1;
  nvml_device_memory(16, free_mb, driver_model);
  EXPECT_EQ(free_mb, 0u);
  EXPECT_EQ(driver_model, -1);

  NvmlApi api;
  api.init = api.shutdown = &FakeNvml::ok;
  api.device_count = &FakeNvml::count;
  api.handle_by_index = &FakeNvml::handle;
  api.pci_info = &FakeNvml::pci;
  api.memory_info = &FakeNvml::memory;
  api.driver_model = &FakeNvml::model;
  api.driver_version = api.nvml_version = &FakeNvml::text;
  api.applications_clock = api.max_clock = &FakeNvml::clock;
  api.api_restriction = &FakeNvml::restriction;
  api.compute_processes = &FakeNvml::processes;
  api.pcie_link_width = &FakeNvml::width;
  api.set_applications_clocks = &FakeNvml::set_clocks;
  api.reset_applications_clocks = &FakeNvml::reset;
  nvml_install(&api);
  nvml_device_memory(16, free_mb, driver_model);
  EXPECT_EQ(free_mb, 1000u);
  EXPECT_EQ(driver_model, 0);
  std::int64_t mb = 0;
  nvml_process_memory_mb(16, mb);
  EXPECT_EQ(mb, 300);
  std::int64_t untouched = 7;
  nvml_process_memory_mb(99, untouched);
  EXPECT_EQ(untouched, 7);
  EXPECT_TRUE(nvml_application_clocks(16, true));
  EXPECT_FALSE(nvml_application_clocks(17, true));   // restricted clocks
  EXPECT_FALSE(nvml_application_clocks(16, false));  // another process uses the device
  // Display driver model: NVML's figure; compute model: the runtime's figure
  // minus the reserve; an unknown bus: 0.
  EXPECT_EQ(gpu_free_memory_mb(0, 16), 1000u);
  gpu_reserve_mb = 10;
  EXPECT_EQ(gpu_free_memory_mb(1, 17), (free_bytes_of(1) >> 20) - 10);
  gpu_reserve_mb = 0;
  EXPECT_EQ(gpu_free_memory_mb(0, 42), 0u);
  std::vector<DevicePlan> plans = {plan(0, 5, 0, 1, 0, -1, 0), plan(1, 5, 0, 1, 0, -1, 0)};
  plans[0].pci_bus = 16;
  plans[1].pci_bus = 17;
  nvml_fill_device_plans(plans);
  EXPECT_EQ(plans[0].free_mb, 1000u);
  EXPECT_EQ(plans[0].used_mb, 24u);
  EXPECT_EQ(plans[0].processes, 2);
  EXPECT_EQ(plans[0].link_width, 16);
  EXPECT_EQ(plans[1].free_mb, 5u);  // compute driver model keeps the runtime figure
  std::string driver, library;
  nvml_version_texts(driver, library);
  EXPECT_EQ(driver, "999.1");
  nvml_install(nullptr);
  EXPECT_FALSE(nvml_available());
}

// ---------------------------------------------------- usable devices, rows

TEST(GpuDevices, UsableDevicesAndTheDeviceList) {
  std::vector<UsableDevice> usable;
  gpu_list_usable_devices(usable);
  ASSERT_EQ(usable.size(), 2u);
  EXPECT_EQ(usable[1].device, 1);
  EXPECT_GT(usable[0].free_mb, 0u);
  EXPECT_LE(usable[0].free_mb, 64u);
  EXPECT_FALSE(gpu_all_devices_have_watchdog());
  EXPECT_EQ(gpu_count_capable_devices(__FILE__, __LINE__), 2);
  const std::int64_t grid = gpu_max_grid_size_x();
  gpu_select_device(1);
  EXPECT_EQ(gpu_max_grid_size_x(), grid);
  std::vector<int> list = {9};
  gpu_set_device_list(nullptr, 0);
  gpu_get_device_list(list);
  EXPECT_TRUE(list.empty());
  const int ids[] = {1, 0};
  gpu_set_device_list(ids, 2);
  gpu_get_device_list(list);
  EXPECT_EQ(list, (std::vector<int>{1, 0}));
}

// A device whose free-memory probe does not answer within the time limit is
// reported and left out; its probe thread is kept to the end, and the
// process still ends normally (no crash at exit while it runs). The device
// table of the planner and the free-memory read-out then leave it out at
// once: the start-up waits once per device, not once per query.
TEST(GpuDevicesDeathTest, ProbesThatDoNotAnswerAreReportedAndLeftOut) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("QUENTAR_TEST_SLOW_QUERY", "1", 1);
  EXPECT_EXIT(
      {
        gpu_probe_timeout_ns = 20'000'000;
        std::vector<UsableDevice> usable(3);
        gpu_list_usable_devices(usable);
        std::fprintf(stderr, "<%zu usable>", usable.size());
        const auto start = std::chrono::steady_clock::now();
        std::vector<DevicePlan> table;
        gpu_device_table(table);
        const std::uint64_t free_mb = gpu_free_memory_mb(1, 0);
        const bool at_once = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000);
        std::fprintf(stderr, "<%zu in the table, %d MB, %s>", table.size(), static_cast<int>(free_mb),
                     at_once ? "at once" : "waited");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^ Warning: device 0 did not answer the free memory query in time; it is not used.\n"
      " Warning: device 1 did not answer the free memory query in time; it is not used.\n<0 usable>"
      "<0 in the table, 0 MB, at once>$");
  unsetenv("QUENTAR_TEST_SLOW_QUERY");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(GpuTiming, RowsOfTheTimingTable) {
  ModuleTiming t;
  module_timing_init(t, "unused");
  EXPECT_EQ(module_timing_row(t, true, "get/set"),
            "   get/set                   0.000       0.000       0.000       0.000\n");
  t.compute_s = 1.5f;
  t.send_s = 0.25f;
  t.receive_s = 0.125f;
  EXPECT_EQ(module_timing_row(t, false, "forces"), "  forces                    1.875       1.500       0.250       0.125\n");
  EXPECT_EQ(module_timing_row(t, true, "a name longer than twenty-one"),
            "   a name longer than twenty-one     1.875       1.500       0.250       0.125\n");
  // A stop that is not after its start adds nothing.
  t.compute_timer->start_counter = performance_counter() + 1'000'000'000;
  timer_stop_record(*t.compute_timer);
  EXPECT_EQ(t.compute_s, 1.5f);
  module_timer_start(t.send_timer);
  timer_stop_record(*t.send_timer);
  EXPECT_GE(t.send_s, 0.25f);
}

TEST(GpuShares, ElementSharesAndRanges) {
  const struct {
    const char* name;
    std::int64_t estimate;
    std::vector<std::uint64_t> free_mb;
    std::vector<int> unsafe;
    int devices;
    std::vector<float> shares;
  } cases[] = {
      {"one device with room", 100, {4000}, {0}, 1, {1.0f}},
      {"two devices with room", 100, {4000, 4000}, {0, 0}, 2, {0.5f, 0.5f}},
      {"third device too small: two share", 300, {4000, 4000, 50}, {0, 0, 0}, 3, {0.5f, 0.5f}},
      {"no equal split: by free memory", 1000, {500, 600}, {0, 1}, 2, {0.45f, 0.45f}},
      {"devices without a display flag are left out", 1000, {500, 600}, {0}, 2, {0.45f}},
  };
  for (const auto& c : cases) {
    const std::vector<float> s = gpu_element_shares(c.estimate, c.free_mb, c.unsafe, c.devices);
    ASSERT_EQ(s.size(), c.shares.size()) << c.name;
    for (std::size_t k = 0; k < s.size(); ++k) EXPECT_NEAR(s[k], c.shares[k], 1e-6) << c.name;
  }
  EXPECT_EQ(gpu_element_counts(5, {0.5f, 0.5f}), (std::vector<int>{3, 2}));
  EXPECT_EQ(gpu_element_counts(2, {0.25f, 0.25f, 0.25f, 0.25f}), (std::vector<int>{2, 0, 0, 0}));
  // Float shares: 10 x 0.45f rounds to 4; the last share takes the rest.
  EXPECT_EQ(gpu_element_counts(10, {0.45f, 0.45f}), (std::vector<int>{4, 6}));
  EXPECT_EQ(gpu_element_counts(-3, {0.5f, 0.5f}), (std::vector<int>{0, 0}));
  GpuMemoryEstimate need;
  need.general = 4;
  need.elements = 120;
  const std::string report = gpu_memory_error_report(need, 12);
  EXPECT_TRUE(has(report, "  - The reported amount of required memory (below) is an approximation and not 100% "
                          "accurate.\n"));
  EXPECT_TRUE(has(report, "reserves some memory (12 MB) for each device.\n"));
  EXPECT_TRUE(has(report, "  Required GPU memory:\n    General:                    4 MB\n"
                          "    Element processing:       120 MB\n    Total:                    124 MB\n"));
  EXPECT_FALSE(has(report, "    CUDA context:"));
}

// ----------------------------------------------------------- the solver

class GpuSolverObject : public quentar_test::RunFolder {
 protected:
  static GpuDeviceLists no_lists() {
    GpuDeviceLists lists;
    for (auto& list : lists.id)
      for (auto& id : list) id = -1;
    return lists;
  }
  std::string folder() const { return folder_.string() + "/"; }
  std::string info() const { return read_file(folder_ / "gpu.info"); }
};

// Element list {0, 0} and contact list {1}: devices 0 and 1, two element
// devices (the duplicate counts); the memory table splits them 50/50; the
// workers are joined and the timing table written when it is destroyed.
TEST_F(GpuSolverObject, DeviceListsChooseTheDevicesInUse) {
  GpuDeviceLists lists = no_lists();
  lists.id[1][0] = lists.id[1][1] = 0;
  lists.id[3][0] = 1;
  {
    GpuSolver solver(400'000, 1, lists, -1, 0, 0, 1, 1, "5.0.320", folder());
    solver.build_modules();
    EXPECT_EQ(solver.device_count(), 2u);
    EXPECT_EQ(solver.element_device_count(), 2u);
    EXPECT_EQ(solver.devices_in_use(), (std::vector<int>{0, 1}));
    EXPECT_EQ(solver.plan_index(1), 1);
    EXPECT_EQ(solver.plan_index(5), -1);
    // 3 x 400,000 doubles = 9.2 MB: 10 MB per buffer, two buffers, two devices.
    EXPECT_EQ(solver.general_estimate_mb(), 40);
    EXPECT_TRUE(has(info(), "  Using device 0 [Quentar Emulated Device 0]\n  Using device 1 [Quentar Emulated "
                            "Device 1]\n"));
    EXPECT_TRUE(has(info(), "  General:                   40 MB [device 0 (50%), 1 (50%)]\n")) << info();
  }
  EXPECT_TRUE(has(info(), "[ GPU TIMING INFO ]")) << info();
  EXPECT_EQ(free_bytes_of(0), std::size_t{64} << 20);  // buffers freed, device reset
}

// Report switch off: no gpu.info, one console line per device. Flag 1024
// with three devices asked for on two: the first plan is replicated.
TEST_F(GpuSolverObject, ReplicatedPlansAndConsoleLines) {
  testing::internal::CaptureStdout();
  {
    GpuSolver solver(10, 3, no_lists(), -1, 0, kGpuFlagReplicatePlans, 0, 0, "5.0.320", folder());
    solver.build_modules();
    EXPECT_EQ(solver.device_count(), 3u);
    EXPECT_EQ(solver.devices_in_use(), (std::vector<int>{0, 1, 0}));
  }
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(has(console, "\r Using device [Quentar Emulated Device 0]\n Using device [Quentar Emulated Device 1]\n"
                           " Using device [Quentar Emulated Device 0]\n"))
      << console;
  EXPECT_FALSE(std::filesystem::exists(folder_ / "gpu.info"));
}

TEST_F(GpuSolverObject, MoreDevicesThanTheMachineHasEndsTheRun) {
  EXPECT_EXIT(
      {
        dup2(2, 1);  // the start-up messages go to standard output
        GpuSolver solver(10, 3, no_lists(), -1, 0, 0, 0, 1, "5.0.320", folder());
        solver.build_modules();
      },
      ::testing::ExitedWithCode(1),
      "^ Error: The system contains less number of CUDA 3.5 \\(or higher\\) capable devices \\(2\\)\n"
      "        than specified for the simulation \\(3\\).\n$");
}

// The start-up raises the clocks of the device it may (bus 16); an error
// exit skips the destructor, so the at-exit handler puts them back.
TEST_F(GpuSolverObject, RaisedClocksAreResetWhenAnErrorEndsTheRun) {
  EXPECT_EXIT(
      {
        NvmlApi api;
        api.init = api.shutdown = &FakeNvml::ok;
        api.device_count = &FakeNvml::count;
        api.handle_by_index = &FakeNvml::handle;
        api.pci_info = &FakeNvml::pci;
        api.memory_info = &FakeNvml::memory;
        api.driver_model = &FakeNvml::model;
        api.driver_version = api.nvml_version = &FakeNvml::text;
        api.applications_clock = api.max_clock = &FakeNvml::clock;
        api.api_restriction = &FakeNvml::restriction;
        api.compute_processes = &FakeNvml::own_process;
        api.pcie_link_width = &FakeNvml::width;
        api.set_applications_clocks = &FakeNvml::set_clocks;
        api.reset_applications_clocks = &FakeNvml::reset_loud;
        nvml_install(&api);
        std::int32_t lists[kGpuDeviceListCount * kGpuDeviceListLength];
        std::fill(std::begin(lists), std::end(lists), -1);
        gpu_solver_create(10, "5.0.320", folder().c_str(), 1, 0, 0, lists, 0, 0, 0, 1);
        gpu_solver_setup();
        std::fputs("<set up>", stderr);
        std::exit(1);
      },
      ::testing::ExitedWithCode(1), "^<set up><clocks of bus 16 reset>$");
  EXPECT_TRUE(has(info(), "  Using device 0 [Quentar Emulated Device 0] (boosted)\n")) << info();
}

}  // namespace
