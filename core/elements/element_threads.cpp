#include "core/elements/element_threads.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
// following steps), a larger one a little.
constexpr int kFirstTrialInterval = 3;
constexpr int kTrialInterval = 16;
constexpr int kFollowUpInterval = 2;
constexpr int kLongestTrialInterval = 512;
constexpr int kTrialSteps = 2;
constexpr double kShrinkGain = 0.8;
constexpr double kGrowGain = 0.9;
// Team stage seconds of a step from which a smaller team is not tried while
// the machine has free cores for the whole team: with the cores there, a
// smaller team wins only where the team's own overhead (a few dozen
// regions a step) is a good part of the step, and every trial costs two
// steps at half speed (and the runtime ends and starts the threads it
// leaves out).
constexpr double kLongTeamStep = 0.01;

TeamControl control;

// Steps between two readings of the free cores.
constexpr int kFreeCoreInterval = 8;

FreeCoreProbe free_core_probe = nullptr;
int free_core_cap = 0;      // the limit (0: unknown, no limit)
int free_core_last = 0;     // last reading
int free_core_steps = 0;    // steps since that reading

// Whether idle threads of the team sleep, so that the runnable tasks of the
// machine between the steps are other programs' (spinning threads would
// count themselves).
bool idle_threads_sleep() {
  static const int sleep = [] {
    const char* policy = std::getenv("OMP_WAIT_POLICY");
    if (policy == nullptr) return 0;
    char word[8] = {};
    for (int i = 0; i < 7 && policy[i] != '\0'; ++i)
      word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(policy[i])));
    return std::string_view(word) == "passive" ? 1 : 0;
  }();
  return sleep != 0;
}

int read_free_cores() {
  if (free_core_probe != nullptr) return free_core_probe();
  return idle_threads_sleep() ? machine_free_cores() : 0;
}

int trial_size(int size, int direction, int limit) {
  return direction < 0 ? std::max(1, size / 2) : std::min(limit, size * 2);
}

// Name of the worker threads that run beside the team (contact).
constexpr char kWorkerThreadName[] = "quentar-worker";

// The name field of a task's stat text ("tid (name) S ..."): the text
// between the first opening and the last closing parenthesis (the name may
// hold one).
std::string_view task_name(const char* text) {
  const char* open_paren = std::strchr(text, '(');
  const char* close_paren = std::strrchr(text, ')');
  if (open_paren == nullptr || close_paren == nullptr || close_paren < open_paren) return {};
  return std::string_view(open_paren + 1, static_cast<std::size_t>(close_paren - open_paren - 1));
}

// The team's runnable threads now (running or waiting for a core): the
// calling thread and team threads that spin briefly before they sleep.
// Worker threads that run beside the team (named kWorkerThreadName) are
// not counted: they take cores from the team as another program does.
// 0 when the task list cannot be read.
int own_runnable_threads() {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return 0;
  int running = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%.20s/stat", entry->d_name);
    const int fd = open(path, O_RDONLY);
    if (fd < 0) continue;
    char text[512];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) continue;
    text[got] = '\0';
    const char* close_paren = std::strrchr(text, ')');
    if (close_paren == nullptr || close_paren[1] != ' ' || close_paren[2] != 'R') continue;
    if (task_name(text) != kWorkerThreadName) ++running;
  }
  closedir(dir);
  return running;
}

}  // namespace

void name_worker_thread() { pthread_setname_np(pthread_self(), kWorkerThreadName); }

int machine_free_cores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  const int cpus = CPU_COUNT(&allowed);
  // Our threads runnable before and after the reading: one that went to
  // sleep in between is still ours.
  const int own_before = own_runnable_threads();
  // The fourth field of /proc/loadavg: runnable tasks / all tasks, now.
  std::FILE* f = std::fopen("/proc/loadavg", "r");
  if (f == nullptr) return 0;
  double a = 0.0, b = 0.0, c = 0.0;
  long runnable = 0, tasks = 0;
  const int got = std::fscanf(f, "%lf %lf %lf %ld/%ld", &a, &b, &c, &runnable, &tasks);
  std::fclose(f);
  if (got != 5 || cpus <= 0 || runnable < 1) return 0;
  // Other programs' tasks: our own runnable threads (at least the calling
  // one) are not.
  const int own = std::max({1, own_before, own_runnable_threads()});
  const long others = std::max(0L, runnable - own);
  return static_cast<int>(std::max(1L, cpus - std::min<long>(others, cpus)));
}

void set_free_core_probe(FreeCoreProbe probe) {
  free_core_probe = probe;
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
    if (free_core_cap > 0) control.size = std::min(control.size, free_core_cap);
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
    const int reading = read_free_cores();
    free_core_cap = reading > 0 && free_core_last > 0 ? std::max(reading, free_core_last) : reading;
    free_core_last = reading;
    if (free_core_cap > before && before > 0 && c.probe == 0 && c.size == before) {
      // Cores came free: start again from the largest team they allow,
      // as a new run does.
      c.size = free_core_cap;
      c.steps = 0;
      c.interval = 0;
    }
  }
  int limit = stage_thread_limit();
  if (free_core_cap > 0) limit = std::min(limit, free_core_cap);
  if (c.size == 0 || c.size > limit) {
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
    if (trial < (c.probe < c.size ? kShrinkGain : kGrowGain) * c.mean) {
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
  if (next < c.size && free_core_last >= c.size && c.mean >= kLongTeamStep) {
    c.steps = 0;
    c.direction = 1;
    return;
  }
  if (next == c.size) return;
  c.probe = next;
  c.probe_sum = 0.0;
  c.probe_steps = 0;
}

void reset_team_threads() {
  control = TeamControl{};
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
