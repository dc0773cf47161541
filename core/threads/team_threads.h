// Threads of the time step. A stage opens at most one parallel region, and
// only over enough work: below the thresholds the calling thread runs the
// stage alone, so a small model never waits for a team. Inside a region the
// kernels share their loops out with orphaned work-sharing constructs, which
// run on the calling thread alone when no region is open (set-up, tests).
//
// Results never depend on the number of threads: every loop writes only its
// own elements' or nodes' data, shared node data is gathered per node in a
// fixed order, and sums are formed over fixed chunks (team_chunk_sum) whose
// partial sums are added in chunk order.
#pragma once

#include <sched.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(_OPENMP)
#include <omp.h>
#define QUENTAR_PRAGMA(text) _Pragma(#text)
#else
#define QUENTAR_PRAGMA(text)
#endif

// A work-shared loop over the next for statement (static schedule: each
// thread takes one contiguous range).
#define QUENTAR_FOR QUENTAR_PRAGMA(omp for schedule(static))
#define QUENTAR_FOR_NOWAIT QUENTAR_PRAGMA(omp for schedule(static) nowait)
// The same over the elements of a heavy element stage (kinematics, strains,
// stress update, forces): the elements are dealt out in chunks of 32 in
// turn. Where the work per element differs along the mesh (a plastic zone
// at one end, points that leave the common path of the polar decomposition)
// every thread gets its share of the costly elements, where contiguous
// shares would leave the team waiting for the thread with the costly end;
// and every stage and step deals the same chunks to the same thread, so an
// element's data stay in that thread's cache from stage to stage. Every
// element's results are its own, so they do not depend on the dealing.
inline constexpr int kElementChunk = 32;
#define QUENTAR_ELEMENT_FOR QUENTAR_PRAGMA(omp for schedule(static, kElementChunk))
#define QUENTAR_ELEMENT_FOR_NOWAIT QUENTAR_PRAGMA(omp for schedule(static, kElementChunk) nowait)
// Elements per chunk of team_dealt_chunks in the heavy stages (kinematics
// with strains, stress update, force vectors) of a type with `count`
// elements on the calling team: kElementChunk, or twice, four or eight
// times that while every thread still gets at least 16 chunks. Long runs of
// neighbouring elements stream from memory faster, and a model that large
// does not keep a thread's elements in its cache from one stage to the
// next anyway; a small model keeps the fine dealing that shares a costly
// zone out. Called by every thread of the team (or one thread outside a
// region).
inline int dealt_chunk_elements(int count) {
#if defined(_OPENMP)
  const std::int64_t threads = omp_get_num_threads();
#else
  const std::int64_t threads = 1;
#endif
  int chunk = kElementChunk;
  while (chunk < 8 * kElementChunk && count >= 32 * chunk * threads) chunk *= 2;
  return chunk;
}
// The same over groups of `per` elements.
#define QUENTAR_ELEMENT_GROUPS_FOR_NOWAIT(per) QUENTAR_PRAGMA(omp for schedule(static, kElementChunk / (per)) nowait)
// A work-shared loop whose iterations go to the threads in blocks of 1024
// as they become free: for passes over all nodes or elements whose results
// do not stay in a thread's cache for a later stage. The virtual cores of a
// machine can differ in speed, and a static share leaves the team waiting
// for the slowest.
#define QUENTAR_BALANCED_FOR QUENTAR_PRAGMA(omp for schedule(dynamic, 1024))
#define QUENTAR_BARRIER QUENTAR_PRAGMA(omp barrier)
// The statement after it runs on one thread of the team; the others wait.
#define QUENTAR_SINGLE QUENTAR_PRAGMA(omp single)
// One region over a stage when the condition holds (see
// element_stage_threads_pay), with the team size of the step.
#define QUENTAR_STAGE_REGION(on) QUENTAR_PRAGMA(omp parallel if (on) num_threads(team_threads()))

// Elements (of all solid types) from which an element stage runs on a team,
// and nodes from which a node stage does. An element stage costs a few
// microseconds per element; the node loops of a step (accelerations,
// velocities, coordinates) 40-60 nanoseconds per node in all, against some
// ten microseconds for waking a sleeping team.
inline constexpr std::int64_t kParallelElements = 512;
inline constexpr std::int64_t kParallelNodes = 4096;

// Whether a stage over the given elements (or nodes) opens a team: enough
// work and a team of more than one thread this step.
bool element_stage_threads_pay(std::int64_t elements);
bool node_stage_threads_pay(std::int64_t nodes);

// Threads a region may use: the OpenMP limit (OMP_NUM_THREADS, else the
// CPUs the process may run on; 1 without OpenMP).
int stage_thread_limit();

// Team size of the step's regions, at most stage_thread_limit(). It starts
// at the limit and follows the measured speed: every few steps one or two
// steps run on half (or twice) the team, and the size that ran the team
// stages faster is kept. So a busy machine, where threads wait at every
// barrier for a core, shrinks the team, and the team grows back when cores
// are free. While the free cores of the process's CPUs are known and enough
// for the team, long steps (large models) try a smaller team only at the
// longest interval. The free cores cap the team while its CPUs are
// contended, and the team grows at once when cores come free (see
// machine_free_cores). Results do not depend on it.
int team_threads();
// Wall-clock seconds that the team stages of the step just ended took.
void team_step_feedback(double seconds);

// CPUs of the process's CPU set (sched_getaffinity) that other programs
// leave free, read every few steps: the idle time of each CPU of the set
// over the last quarter of a second or more (the per-CPU lines of
// /proc/stat), where the CPU time of the process itself (its team threads
// working or spinning) counts as free; contact workers, which run beside
// the team, count as other programs. The team starts on that many threads
// (at least one). While the thread that runs the steps waits for a CPU
// (its run-queue time between two readings, from
// /proc/thread-self/schedstat), the reading is the largest team, which
// falls when two readings in a row say so: a thread without a core of its
// own holds up every barrier of the step. While it gets its CPU at once,
// the team's CPUs are its own and the team holds its size: the programs on
// the other CPUs use only what the team leaves idle (its serial stages, a
// smaller team: the scheduler moves them there), and a team below the
// thread limit tries a larger one at the doubling trial intervals. 0 means
// unknown. The first call only takes the first
// sample; calls within a quarter of a second of the last sample return the
// last estimate.
using FreeCoreProbe = int (*)();
// Share of the interval between the last two readings that the calling
// thread waited for a CPU (negative: unknown); replaced in tests.
using RunWaitProbe = double (*)();
// Names the calling thread as a worker that runs beside the team (contact):
// the free-core reading counts its CPU time as other programs'.
void name_worker_thread();
int machine_free_cores();

// The arithmetic of machine_free_cores. Ticks of one CPU from the start:
// all (user, nice, system, idle, iowait, irq, softirq, steal) and idle
// (idle and iowait).
inline constexpr int kMaxCpus = CPU_SETSIZE;
struct CpuTicks {
  std::uint64_t all = 0;
  std::uint64_t idle = 0;
  bool listed = false;  // the CPU has a line in the reading
};
struct CpuStatSample {
  CpuTicks cpu[kMaxCpus];
  double own_seconds = 0.0;  // CPU seconds of the process (without ended workers)
};
// Reads the lines "cpuN user nice system idle iowait ..." of a /proc/stat
// text into `sample` (its own_seconds is left as it is); false when the
// text has no such line.
bool read_cpu_stat(std::string_view text, CpuStatSample& sample);
// CPUs of `set` free between two samples, at least 1: the CPUs of the set
// less the busy ticks of its measured CPUs that are not the process's own
// (own_seconds times ticks_per_second), in CPUs (the rounded number of
// measured CPUs they would fill over the interval). A CPU missing from a
// sample or whose counters went back is not measured and counts as free.
// 0 (unknown) when no CPU of the set is measured.
int free_cpus_between(const CpuStatSample& before, const CpuStatSample& after, const cpu_set_t& set,
                      double ticks_per_second);
// Replaces the probe (tests); nullptr restores machine_free_cores.
void set_free_core_probe(FreeCoreProbe probe);
// Replaces the run-queue share of the readings (tests); nullptr restores the
// machine's (unknown while a free-core probe is set).
void set_run_wait_probe(RunWaitProbe probe);
// Back to the full team without measurements (a new run).
void reset_team_threads();

// Grow-only scratch shared by a team: called by every thread of the team
// (or by one thread outside a region), one thread makes the slot at least
// `bytes` long and all receive the same address. Slots are independent.
// The memory is reused from step to step, so it is allocated only when a
// model grows.
enum class TeamScratch { flags, partial_sums, element_values, chunk_counters, count };
void* team_scratch(TeamScratch slot, std::size_t bytes);

// body(c) for every chunk c in [0, chunks), on the team: thread t of T
// takes chunks t, t + T, t + 2T, ... in turn (the chunks that every stage
// with a static schedule of kElementChunk elements gives it, so an
// element's data stay in that thread's cache from stage to stage), and a
// thread that has done its own takes the chunks that others have not yet
// begun. So threads that run slower (another program on their core, a
// costly zone of the mesh) do not hold up the team. Every chunk runs once;
// the results of a chunk must not depend on the thread. Called by every
// thread of the team (or one thread outside a region); ends with a barrier.
template <typename Body>
void team_dealt_chunks(int chunks, Body body);

// Sum of term(i) over [0, n), the same to the last bit for any number of
// threads: fixed chunks of kSumChunk terms are summed in order, then the
// chunk sums in chunk order. Called by every thread of the team (or one
// thread outside a region); every thread receives the sum.
inline constexpr std::int64_t kSumChunk = 256;

template <typename Term>
double team_chunk_sum(std::int64_t n, Term term) {
  if (n <= 0) return 0.0;
  const std::int64_t chunks = (n + kSumChunk - 1) / kSumChunk;
  auto* partial =
      static_cast<double*>(team_scratch(TeamScratch::partial_sums, static_cast<std::size_t>(chunks) * sizeof(double)));
  QUENTAR_FOR
  for (std::int64_t c = 0; c < chunks; ++c) {
    const std::int64_t last = c + 1 < chunks ? (c + 1) * kSumChunk : n;
    double s = 0.0;
    for (std::int64_t i = c * kSumChunk; i < last; ++i) s += term(i);
    partial[c] = s;
  }
  double total = 0.0;
  for (std::int64_t c = 0; c < chunks; ++c) total += partial[c];
  // Nobody may reuse the partial sums before every thread has read them.
  QUENTAR_BARRIER
  return total;
}

template <typename Body>
void team_dealt_chunks(int chunks, Body body) {
#if defined(_OPENMP)
  const int threads = omp_get_num_threads();
#else
  const int threads = 1;
#endif
  if (threads <= 1) {
    for (int c = 0; c < chunks; ++c) body(c);
    return;
  }
  // One counter per thread, each on its own cache line: the next of its
  // chunks (as a count of its chunks) that nobody has taken. Every counter
  // is 0 on entry: the slot starts zeroed, and each thread sets its own
  // back to 0 on the way out (the barrier of team_scratch in the next call
  // orders that before any new taking).
  constexpr int kStride = 64 / sizeof(std::atomic<int>);
  static_assert(std::atomic<int>::is_always_lock_free);
  auto* next = static_cast<std::atomic<int>*>(
      team_scratch(TeamScratch::chunk_counters, static_cast<std::size_t>(threads) * kStride * sizeof(std::atomic<int>)));
#if defined(_OPENMP)
  const int self = omp_get_thread_num();
#else
  const int self = 0;
#endif
  for (int k = 0; k < threads; ++k) {
    const int owner = (self + k) % threads;
    std::atomic<int>& counter = next[owner * kStride];
    for (;;) {
      // Taken counts past the end are harmless: every taker stops there.
      if (counter.load(std::memory_order_relaxed) * static_cast<std::int64_t>(threads) + owner >= chunks) break;
      const std::int64_t c = counter.fetch_add(1, std::memory_order_relaxed) * static_cast<std::int64_t>(threads) + owner;
      if (c >= chunks) break;
      body(static_cast<int>(c));
    }
  }
  // Nobody may reset a counter before every thread has stopped reading it.
  QUENTAR_BARRIER
  next[self * kStride].store(0, std::memory_order_relaxed);
}
