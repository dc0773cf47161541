#include "core/threads/team_threads.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {

std::vector<std::byte> scratch[static_cast<int>(TeamScratch::count)];

void* grow(TeamScratch slot, std::size_t bytes) {
  std::vector<std::byte>& v = scratch[static_cast<int>(slot)];
  // Doubles and 64-bit integers live here: keep the length a multiple of 8
  // and at least 8, so the address is never null.
  const std::size_t wanted = (bytes + 15) / 8 * 8;
  if (v.size() < wanted) v.resize(wanted);
  return v.data();
}

// The team-size control (see team_threads).
struct TeamControl {
  int size = 0;          // current size (0: not yet set)
  int probe = 0;         // size under trial (0: none)
  int direction = -1;    // next trial: -1 half the team, +1 twice
  int steps = 0;         // steps at `size` since the last trial
  double mean = 0.0;     // smoothed seconds per step at `size`
  double probe_sum = 0.0;
  int probe_steps = 0;
  int interval = 0;      // steps between trials: doubles after each trial that does not pay
  bool warm = false;     // the first step (page faults, cold caches) has passed
};

// Steps before the first trial (a busy machine shows at once, and a short
// run must not spend its steps on a team that does not pay), between later
// trials (at least; the interval doubles after each trial that does not pay,
// up to the longest; after a trial that paid, the next one in the same
// direction follows at once, so the team reaches the right size within a
// dozen steps), steps per trial, and the gain a trial must show: a smaller
// team must be clearly faster (step times scatter by a tenth and more on a
// shared machine, and a chance win would leave cores idle for the
// following steps), a larger one a little, unless it has more threads than
// the free cores of the last reading: then its threads share CPUs with other
// programs, and a chance win would put the team behind them at every
// barrier, so it too must be clearly faster.
constexpr int kFirstTrialInterval = 3;
constexpr int kTrialInterval = 16;
constexpr int kFollowUpInterval = 2;
constexpr int kLongestTrialInterval = 512;
constexpr int kTrialSteps = 2;
constexpr double kShrinkGain = 0.8;
constexpr double kGrowGain = 0.9;
// Team stage seconds of a step from which a smaller team is tried only at
// the longest interval while the process's CPUs have free cores for the
// whole team: with the cores there, a smaller team wins only where the
// team's own overhead (a few dozen regions a step) is a good part of the
// step, and every trial costs two steps at half speed (and the runtime ends
// and starts the threads it leaves out).
constexpr double kLongTeamStep = 0.01;

TeamControl control;

// Steps between two readings of the free cores.
constexpr int kFreeCoreInterval = 8;

FreeCoreProbe free_core_probe = nullptr;
RunWaitProbe run_wait_probe = nullptr;
int free_core_cap = 0;      // free cores, the larger of the last two readings (0: unknown)
int free_core_last = 0;     // last reading
int free_core_steps = 0;    // steps since that reading
double own_wait = -1.0;     // run-queue share of the calling thread at that reading (negative: unknown)

// Run-queue share below which the team's CPUs count as its own: the thread
// that runs the steps got a CPU whenever it wanted one, so the programs on
// the set's other CPUs use what the team leaves idle.
constexpr double kOwnCpusIdleWait = 0.05;

int read_free_cores() {
  if (free_core_probe != nullptr) return free_core_probe();
  return machine_free_cores();
}

// Share of the last interval between readings that the calling thread
// waited for a CPU (negative: unknown).
double read_run_wait();

int trial_size(int size, int direction, int limit) {
  return direction < 0 ? std::max(1, size / 2) : std::min(limit, size * 2);
}

// Seconds from one reading of /proc/stat to the next at least: the kernel
// books CPU time in ticks (a hundredth of a second), so a quarter of a
// second gives every CPU some 25 ticks, and the free CPUs come out within
// about a tenth of a CPU.
constexpr double kCpuSampleSeconds = 0.25;

std::int64_t cpu_clock_nanoseconds(clockid_t clock) {
  timespec t{};
  if (clock_gettime(clock, &t) != 0) return 0;
  return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// CPU time of the worker threads that have ended. The workers run beside
// the team (one per contact definition and step), so for the team their
// time is taken like another program's: it is not subtracted from the busy
// time of our CPUs.
std::atomic<std::int64_t> ended_worker_nanoseconds{0};

// Books the CPU time of a worker thread as the thread ends.
struct WorkerClock {
  ~WorkerClock() {
    ended_worker_nanoseconds.fetch_add(cpu_clock_nanoseconds(CLOCK_THREAD_CPUTIME_ID), std::memory_order_relaxed);
  }
};
thread_local WorkerClock worker_clock;

// The live readings: the last sample of /proc/stat, the one before, and
// the estimate between them. The text buffer holds the per-CPU lines of
// some 1,300 CPUs.
struct CpuSampler {
  CpuStatSample samples[2];
  int last = -1;  // index of the last sample in `samples` (-1: none yet)
  std::chrono::steady_clock::time_point taken;
  int estimate = 0;
  std::uint64_t readings = 0;  // estimates formed from two samples so far
  std::int64_t waited = -1;    // run-queue nanoseconds of the calling thread at the last sample (-1: unknown)
  pid_t waited_by = 0;         // that thread
  double wait_share = -1.0;    // its share of the interval between the last two samples (-1: unknown)
  char text[1 << 17];
};
CpuSampler sampler;

// Reads /proc/stat into `text` up to the end of its per-CPU lines (the
// lines after them, interrupt counts above all, can be long). Returns the
// length read (0 when the file cannot be read).
std::size_t read_proc_stat(char* text, std::size_t capacity) {
  const int fd = open("/proc/stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t length = 0;
  std::size_t scanned = 0;  // lines before this offset start with "cpu"
  bool cpu_lines_end = false;
  while (length < capacity && !cpu_lines_end) {
    const ssize_t got = read(fd, text + length, capacity - length);
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
    for (;;) {
      const void* newline = std::memchr(text + scanned, '\n', length - scanned);
      if (newline == nullptr) break;
      const std::size_t next = static_cast<std::size_t>(static_cast<const char*>(newline) - text) + 1;
      if (next + 3 > length) break;  // the next line's start is not read yet
      scanned = next;
      if (std::memcmp(text + scanned, "cpu", 3) != 0) {
        cpu_lines_end = true;
        break;
      }
    }
  }
  close(fd);
  return length;
}

// Nanoseconds the calling thread has waited on a run queue (the second
// field of its schedstat line), -1 when the kernel does not tell.
std::int64_t thread_run_queue_wait() {
  const int fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[128];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return -1;
  const char* p = text;
  const char* const stop = text + got;
  std::uint64_t run = 0, wait = 0;
  auto [after_run, run_error] = std::from_chars(p, stop, run);
  if (run_error != std::errc() || after_run == stop || *after_run != ' ') return -1;
  if (std::from_chars(after_run + 1, stop, wait).ec != std::errc()) return -1;
  if (wait > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return -1;
  return static_cast<std::int64_t>(wait);
}

double read_run_wait() {
  if (run_wait_probe != nullptr) return run_wait_probe();
  // A test that sets the free cores alone knows nothing of the waits.
  if (free_core_probe != nullptr) return -1.0;
  return sampler.wait_share;
}

}  // namespace

void name_worker_thread() {
  pthread_setname_np(pthread_self(), "quentar-worker");
  // The first use makes the thread's clock keeper, whose end books the time.
  static_cast<void>(&worker_clock);
}

bool read_cpu_stat(std::string_view text, CpuStatSample& sample) {
  for (CpuTicks& t : sample.cpu) t = CpuTicks{};
  bool any = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // A line without its end (a text cut short) is not read.
    if (end == std::string_view::npos) break;
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() < 4 || line.substr(0, 3) != "cpu" || line[3] < '0' || line[3] > '9') continue;
    const char* p = line.data() + 3;
    const char* const stop = line.data() + line.size();
    unsigned cpu = 0;
    auto [after_id, id_error] = std::from_chars(p, stop, cpu);
    if (id_error != std::errc() || after_id == stop || *after_id != ' ' || cpu >= kMaxCpus) continue;
    // user nice system idle iowait irq softirq steal: the guest times that
    // follow are counted in user and nice already.
    std::uint64_t field[8] = {};
    int fields = 0;
    p = after_id;
    bool bad = false;
    while (fields < 8) {
      while (p < stop && *p == ' ') ++p;
      if (p == stop) break;
      auto [next, error] = std::from_chars(p, stop, field[fields]);
      if (error != std::errc() || (next < stop && *next != ' ')) {
        bad = true;
        break;
      }
      p = next;
      ++fields;
    }
    if (bad || fields < 4) continue;
    CpuTicks& t = sample.cpu[cpu];
    t.all = 0;
    for (int f = 0; f < fields; ++f) t.all += field[f];
    t.idle = field[3] + (fields > 4 ? field[4] : 0);
    t.listed = true;
    any = true;
  }
  return any;
}

int free_cpus_between(const CpuStatSample& before, const CpuStatSample& after, const cpu_set_t& set,
                      double ticks_per_second) {
  int cpus = 0;
  int counted = 0;
  double all = 0.0, idle = 0.0;
  for (int c = 0; c < kMaxCpus; ++c) {
    if (!CPU_ISSET(c, &set)) continue;
    ++cpus;
    const CpuTicks& b = before.cpu[c];
    const CpuTicks& a = after.cpu[c];
    // A CPU not listed in both, or whose counters went back (a CPU taken
    // offline and back, a counter that wrapped), gives no measurement.
    if (!b.listed || !a.listed || a.all <= b.all || a.idle < b.idle) continue;
    const std::uint64_t d_all = a.all - b.all;
    ++counted;
    all += static_cast<double>(d_all);
    idle += static_cast<double>(std::min(d_all, a.idle - b.idle));
  }
  if (cpus == 0 || counted == 0 || !(ticks_per_second > 0.0)) return 0;
  // Busy ticks of the measured CPUs less our own CPU time (our threads run
  // only on our CPUs; those that spin or work make them look busy), in
  // CPUs: the mean ticks of a measured CPU are the length of the interval.
  const double own = std::max(0.0, after.own_seconds - before.own_seconds) * ticks_per_second;
  const double others = std::max(0.0, all - idle - own) / (all / counted);
  if (!std::isfinite(others)) return 0;
  // CPUs without a measurement count as free (no reading, no limit).
  const long busy = std::lround(std::min(others, static_cast<double>(counted)));
  return static_cast<int>(std::max(1L, cpus - busy));
}

int machine_free_cores() {
  CpuSampler& s = sampler;
  const auto now = std::chrono::steady_clock::now();
  if (s.last >= 0 && std::chrono::duration<double>(now - s.taken).count() < kCpuSampleSeconds) return s.estimate;
  static const double ticks_per_second = static_cast<double>(sysconf(_SC_CLK_TCK));
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  const int next = s.last == 0 ? 1 : 0;
  CpuStatSample& sample = s.samples[next];
  const std::int64_t own = cpu_clock_nanoseconds(CLOCK_PROCESS_CPUTIME_ID) -
                           ended_worker_nanoseconds.load(std::memory_order_relaxed);
  sample.own_seconds = 1e-9 * static_cast<double>(own);
  if (!read_cpu_stat(std::string_view(s.text, read_proc_stat(s.text, sizeof s.text)), sample)) return 0;
  const std::int64_t waited = thread_run_queue_wait();
  const pid_t self = gettid();
  if (s.last >= 0) {
    s.estimate = free_cpus_between(s.samples[s.last], sample, allowed, ticks_per_second);
    ++s.readings;
    const double seconds = std::chrono::duration<double>(now - s.taken).count();
    // The waits of one thread between two samples (the thread that runs
    // the steps takes them all).
    s.wait_share = waited >= 0 && s.waited >= 0 && waited >= s.waited && self == s.waited_by && seconds > 0.0
                       ? 1e-9 * static_cast<double>(waited - s.waited) / seconds
                       : -1.0;
    if (!std::isfinite(s.wait_share)) s.wait_share = -1.0;
  }
  s.waited = waited;
  s.waited_by = self;
  s.last = next;
  s.taken = now;
  return s.estimate;
}

void set_run_wait_probe(RunWaitProbe probe) { run_wait_probe = probe; }

void set_free_core_probe(FreeCoreProbe probe) {
  free_core_probe = probe;
  own_wait = -1.0;
  free_core_cap = 0;
  free_core_last = 0;
  free_core_steps = 0;
}

int team_threads() {
  if (control.size == 0) {
    control.size = stage_thread_limit();
    free_core_cap = read_free_cores();
    free_core_last = free_core_cap;
    free_core_steps = 0;
    if (free_core_cap > 0 && free_core_cap < control.size) {
      // Other programs hold CPUs of the set: start on the cores they leave
      // free, and let the first trial try a larger team (the reading comes
      // from the set-up, which runs on one thread: programs that were
      // moved onto its idle CPUs may leave them once the team runs).
      control.size = free_core_cap;
      control.direction = 1;
    }
  }
  return control.probe != 0 ? control.probe : control.size;
}

void team_step_feedback(double seconds) {
  if (!(seconds >= 0.0)) return;
  TeamControl& c = control;
  if (++free_core_steps >= kFreeCoreInterval) {
    free_core_steps = 0;
    const int before = free_core_cap;
    // A task that is runnable for a moment (a system thread, one of ours
    // between spinning and sleeping) must not shrink the team: the limit
    // falls only when two readings in a row say so, and rises at once.
    // Within a quarter of a second the machine reading repeats its last
    // estimate: that is no second reading in a row.
    const std::uint64_t readings_before = sampler.readings;
    const int reading = read_free_cores();
    if (free_core_probe != nullptr || sampler.readings != readings_before) {
      free_core_cap = reading > 0 && free_core_last > 0 ? std::max(reading, free_core_last) : reading;
      free_core_last = reading;
      own_wait = read_run_wait();
    }
    if (free_core_cap > before && before > 0 && c.probe == 0 && free_core_cap > c.size) {
      // Cores came free: start again from the largest team they allow,
      // as a new run does.
      c.size = free_core_cap;
      c.steps = 0;
      c.interval = 0;
    }
  }
  // While the team's threads wait for their CPUs (or nobody knows), the
  // free cores are a limit: a thread without a core of its own holds up
  // every barrier. While they get them, other programs only use the CPUs
  // the team leaves idle (the scheduler moves them there while the team is
  // smaller than the set): a trial of a larger team decides.
  int limit = stage_thread_limit();
  if (free_core_cap > 0 && !(own_wait >= 0.0 && own_wait < kOwnCpusIdleWait)) limit = std::min(limit, free_core_cap);
  if (c.size == 0 || c.size > limit) {
    // A team cut to the free cores tries to grow again after the usual
    // interval (the trial is capped while the cores stay taken).
    if (c.size > limit) {
      c.direction = 1;
      c.interval = kTrialInterval;
    }
    c.size = limit;
    c.steps = 0;
  }
  if (c.probe > limit) c.probe = 0;
  if (!c.warm) {
    c.warm = true;
    return;
  }
  if (c.probe != 0) {
    c.probe_sum += seconds;
    if (++c.probe_steps < kTrialSteps) return;
    const double trial = c.probe_sum / kTrialSteps;
    c.steps = 0;
    const bool clear_gain = c.probe < c.size || (free_core_last > 0 && c.probe > free_core_last);
    if (trial < (clear_gain ? kShrinkGain : kGrowGain) * c.mean) {
      // The trial's steps are the first measurement at the new size.
      c.size = c.probe;
      c.mean = trial;
      c.steps = 1;
      c.interval = kFollowUpInterval;
    } else {
      c.direction = -c.direction;
      c.interval = std::max(kTrialInterval, std::min(kLongestTrialInterval, 2 * c.interval));
    }
    c.probe = 0;
    return;
  }
  if (c.interval == 0) c.interval = kFirstTrialInterval;
  c.mean = c.steps == 0 ? seconds : 0.75 * c.mean + 0.25 * seconds;
  if (++c.steps < c.interval) return;
  int next = trial_size(c.size, c.direction, limit);
  if (next == c.size) {
    // At the end of the range: the next trial goes the other way, after
    // the usual interval (not at once after a follow-up).
    c.direction = -c.direction;
    if (c.interval < kTrialInterval) {
      c.interval = kTrialInterval;
      return;
    }
    next = trial_size(c.size, c.direction, limit);
  }
  // Half the team is tried only after the longest interval (but at once
  // after a smaller team has paid): a team that the free cores should make
  // fast but that runs slower still goes back.
  // A team below the thread limit tries a larger one instead, at the
  // doubling intervals (a team the free cores cut may get them back).
  if (next < c.size && free_core_last >= c.size && c.mean >= kLongTeamStep && c.interval != kFollowUpInterval &&
      c.interval < kLongestTrialInterval) {
    c.steps = 0;
    if (c.size < limit) {
      c.direction = 1;
      c.interval = std::max(kTrialInterval, c.interval);
    } else {
      c.interval = kLongestTrialInterval;
    }
    return;
  }
  if (next == c.size) return;
  c.probe = next;
  c.probe_sum = 0.0;
  c.probe_steps = 0;
}

void reset_team_threads() {
  control = TeamControl{};
  own_wait = -1.0;
  free_core_cap = 0;
  free_core_last = 0;
  free_core_steps = 0;
}

int stage_thread_limit() {
#if defined(_OPENMP)
  return omp_get_max_threads();
#else
  return 1;
#endif
}

bool element_stage_threads_pay(std::int64_t elements) { return elements >= kParallelElements && team_threads() > 1; }

bool node_stage_threads_pay(std::int64_t nodes) { return nodes >= kParallelNodes && team_threads() > 1; }

void* team_scratch(TeamScratch slot, std::size_t bytes) {
  void* p = nullptr;
  QUENTAR_PRAGMA(omp single copyprivate(p))
  p = grow(slot, bytes);
  return p;
}
