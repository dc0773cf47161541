// The free CPUs of the process's CPU set from two readings of /proc/stat:
// the idle time of the set's CPUs over the interval, where the process's
// own CPU time (its threads working or spinning) counts as free; and the
// team size that follows them, which never stays slower than one thread.
#include <gtest/gtest.h>
#include <omp.h>
#include <sched.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "core/threads/team_threads.h"

namespace {

// One CPU's ticks: busy (user, system, steal) and idle (idle, iowait).
struct Cpu {
  int id;
  unsigned long user, system, idle, iowait, steal;
};

// A /proc/stat text with the summary line, the given CPUs (guest times
// after steal, which the kernel counts in user too) and the lines that
// follow the CPUs.
std::string stat_text(std::initializer_list<Cpu> cpus) {
  std::string text = "cpu  1 2 3 4 5 6 7 8 9 10\n";
  for (const Cpu& c : cpus)
    text += "cpu" + std::to_string(c.id) + " " + std::to_string(c.user) + " 0 " + std::to_string(c.system) + " " +
            std::to_string(c.idle) + " " + std::to_string(c.iowait) + " 0 0 " + std::to_string(c.steal) + " " +
            std::to_string(c.user / 2) + " 0\n";
  return text + "intr 12345 0 1 2\nctxt 999\n";
}

// Eight CPUs at the start of every interval.
std::string start_text() {
  return stat_text({{0, 1000, 100, 5000, 10, 0}, {1, 1000, 100, 5000, 10, 0}, {2, 1000, 100, 5000, 10, 0},
                    {3, 1000, 100, 5000, 10, 0}, {4, 1000, 100, 5000, 10, 0}, {5, 1000, 100, 5000, 10, 0},
                    {6, 1000, 100, 5000, 10, 0}, {7, 1000, 100, 5000, 10, 0}});
}

// Start values plus 100 ticks (a second): `busy` of them user time.
Cpu after(int id, unsigned long busy) { return {id, 1000 + busy, 100, 5000 + 100 - busy, 10, 0}; }

cpu_set_t cpu_set(std::initializer_list<int> cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int c : cpus) CPU_SET(c, &set);
  return set;
}

TEST(FreeCpus, IdleTimeOfTheSetLessOurOwnBetweenTwoReadings) {
  struct Case {
    const char* what;
    cpu_set_t set;
    std::string before, after;
    double own_seconds;  // CPU seconds of the process over the interval
    int free;
  };
  const std::string start = start_text();
  const std::string half_busy = stat_text({after(0, 100), after(1, 100), after(2, 100), after(3, 100), after(4, 0),
                                           after(5, 0), after(6, 0), after(7, 0)});
  const std::string all_busy = stat_text({after(0, 100), after(1, 100), after(2, 100), after(3, 100), after(4, 100),
                                          after(5, 100), after(6, 100), after(7, 100)});
  const Case cases[] = {
      {"idle set, the other CPUs busy", cpu_set({4, 5, 6, 7}), start, half_busy, 0.0, 4},
      {"busy set, the other CPUs idle", cpu_set({0, 1, 2, 3}), start, half_busy, 0.0, 1},
      {"set busy with our own team", cpu_set({4, 5, 6, 7}), start, all_busy, 4.0, 4},
      {"set shared half and half with others", cpu_set({0, 1, 2, 3}), start, all_busy, 2.0, 2},
      {"our time spent on a set that others fill", cpu_set({0, 1, 2, 3, 4, 5, 6, 7}), start, all_busy, 3.0, 3},
      {"others on 1.4 CPUs of the set", cpu_set({0, 1, 2, 3}), start,
       stat_text({after(0, 70), after(1, 70), after(2, 0), after(3, 0)}), 0.0, 3},
      {"others on 1.6 CPUs of the set", cpu_set({0, 1, 2, 3}), start,
       stat_text({after(0, 80), after(1, 80), after(2, 0), after(3, 0)}), 0.0, 2},
      {"own time above the busy ticks (tick rounding)", cpu_set({0, 1}), start,
       stat_text({after(0, 50), after(1, 50)}), 1.3, 2},
      {"own time that went back counts as none", cpu_set({0, 1}), start, stat_text({after(0, 100), after(1, 0)}),
       -5.0, 1},
      {"iowait is idle time", cpu_set({0, 1}), start,
       stat_text({{0, 1000, 100, 5000, 110, 0}, {1, 1000, 100, 5050, 60, 0}}), 0.0, 2},
      {"steal and system are busy time", cpu_set({0, 1}), start,
       stat_text({{0, 1000, 150, 5000, 10, 50}, {1, 1000, 200, 5000, 10, 0}}), 0.0, 1},
      {"CPUs missing from a reading count as free", cpu_set({0, 1, 2, 3, 4, 5, 6, 7}), start,
       stat_text({after(0, 100), after(1, 100), after(2, 100), after(3, 100), after(4, 100), after(5, 100)}), 0.0,
       2},
      {"counters that went back count as free", cpu_set({0, 1, 2, 3}), start,
       stat_text({after(0, 100), after(1, 100), after(2, 0), {3, 900, 100, 4000, 10, 0}}), 0.0, 2},
      {"idle counter that went back", cpu_set({0, 1}), start,
       stat_text({after(0, 100), {1, 1200, 100, 4900, 10, 0}}), 0.0, 1},
      {"no time passed on the set", cpu_set({0, 1}), start, start, 0.0, 0},
      {"no CPU of the set listed", cpu_set({12, 13}), start, half_busy, 0.0, 0},
      {"a set of one idle CPU", cpu_set({5}), start, half_busy, 0.0, 1},
      {"a set of one CPU busy with others", cpu_set({2}), start, half_busy, 0.0, 1},
      {"a set of one CPU busy with us", cpu_set({2}), start, half_busy, 1.0, 1},
  };
  auto before = std::make_unique<CpuStatSample>();
  auto later = std::make_unique<CpuStatSample>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(read_cpu_stat(c.before, *before));
    ASSERT_TRUE(read_cpu_stat(c.after, *later));
    before->own_seconds = 10.0;
    later->own_seconds = 10.0 + c.own_seconds;
    EXPECT_EQ(free_cpus_between(*before, *later, c.set, 100.0), c.free);
  }
}

TEST(FreeCpus, ReadsOnlyWholePerCpuLines) {
  auto sample = std::make_unique<CpuStatSample>();
  // Guest times are in user already; an old kernel gives four fields; the
  // summary line, other lines, a CPU number past the set's range and a
  // line cut short (the end of a partial read) are not CPUs.
  const std::string text =
      "cpu  9 9 9 9 9 9 9 9 9 9\n"
      "cpu0 10 1 2 30 4 5 6 7 100 200\n"
      "cpu3 10 20 30 40\n"
      "cpu4 10 x 30 40\n"
      "cpu5 10 20\n"
      "cpu99999 1 2 3 4 5\n"
      "intr 1 2 3\n"
      "cpu7 1 2 3 4 5 6 7 8\n"
      "cpu8 1 2 3 4";
  ASSERT_TRUE(read_cpu_stat(text, *sample));
  struct Expect {
    int cpu;
    bool listed;
    unsigned long all, idle;
  };
  const Expect expects[] = {{0, true, 65, 34}, {1, false, 0, 0}, {3, true, 100, 40}, {4, false, 0, 0},
                            {5, false, 0, 0},  {7, true, 36, 9}, {8, false, 0, 0}};
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.cpu);
    EXPECT_EQ(sample->cpu[e.cpu].listed, e.listed);
    EXPECT_EQ(sample->cpu[e.cpu].all, e.all);
    EXPECT_EQ(sample->cpu[e.cpu].idle, e.idle);
  }
  // A reading without CPU lines gives nothing, and clears an earlier one.
  EXPECT_FALSE(read_cpu_stat("intr 1 2\nctxt 3\n", *sample));
  EXPECT_FALSE(sample->cpu[0].listed);
}

int free_reading = 0;

// Steps of the team-size control with step times `seconds(size, step)` and
// the free CPUs `free(step)`; returns the team size of the last step.
template <typename Seconds, typename Free>
int final_team_size(int steps, Seconds seconds, Free free) {
  int size = 0;
  for (int s = 0; s < steps; ++s) {
    free_reading = free(s);
    size = team_threads();
    team_step_feedback(seconds(size, s));
  }
  return size;
}

TEST(FreeCpus, ATeamSlowerThanOneThreadGoesBackToOne) {
  const int saved = omp_get_max_threads();
  omp_set_num_threads(8);
  set_free_core_probe([] { return free_reading; });
  // Every case runs slower on more threads (a machine whose cores the
  // reading cannot see busy, or a model bound by memory): whatever the
  // reading, and however long the steps, the team ends at one thread.
  struct Case {
    const char* what;
    double seconds_at_one;
    int free_before, free_after;  // readings before and from step 40
  };
  const Case cases[] = {
      {"short steps, all CPUs free", 0.001, 8, 8},
      {"long steps, all CPUs free", 0.06, 8, 8},
      {"long steps, free CPUs unknown", 0.06, 0, 0},
      {"short steps, CPUs come free", 0.001, 1, 8},
      {"long steps, CPUs come free", 0.06, 1, 8},
      {"long steps, half the CPUs free", 0.06, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    free_reading = c.free_before;
    reset_team_threads();
    const double t = c.seconds_at_one;
    const int size = final_team_size(
        1200, [t](int threads, int) { return t * (1.0 + 0.5 * (threads - 1)); },
        [&c](int step) { return step < 40 ? c.free_before : c.free_after; });
    EXPECT_EQ(size, 1);
  }
  omp_set_num_threads(saved);
  set_free_core_probe(nullptr);
  reset_team_threads();
}

}  // namespace
