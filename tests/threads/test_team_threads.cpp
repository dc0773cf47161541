// Team helpers of the time step: sums that are the same to the last bit for
// any team size, and the team-size control that follows measured speed.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/threads/team_threads.h"

namespace {

// Terms of very different sizes and signs, so that any change of the order
// of the additions changes the sum's last bits.
double term(std::int64_t i) {
  const double sign = (i % 3) == 0 ? -1.0 : 1.0;
  return sign * std::ldexp(1.0 + 0.37 * static_cast<double>(i % 7), static_cast<int>(i % 53) - 26);
}

TEST(TeamChunkSum, SameBitsForEveryTeamSizeAndEveryLength) {
  for (const std::int64_t n : {std::int64_t{0}, std::int64_t{1}, kSumChunk - 1, kSumChunk, kSumChunk + 1,
                               std::int64_t{10 * kSumChunk + 17}}) {
    const double alone = team_chunk_sum(n, term);
    double plain = 0.0;  // the chunked order differs from one running sum
    for (std::int64_t i = 0; i < n; ++i) plain += term(i);
    if (n <= kSumChunk) {
      EXPECT_EQ(alone, plain) << n;
    }
    for (int threads = 2; threads <= 8; ++threads) {
      std::vector<double> seen(static_cast<std::size_t>(threads), -1.0);
#pragma omp parallel num_threads(threads)
      seen[static_cast<std::size_t>(omp_get_thread_num())] = team_chunk_sum(n, term);
      for (const double s : seen) EXPECT_EQ(s, alone) << n << " terms on " << threads << " threads";
    }
  }
}

TEST(TeamDealtChunks, EveryChunkOnceAndSlowThreadsLeaveTheirChunksToOthers) {
  for (const int chunks : {0, 1, 5, 64, 1001}) {
    for (int threads = 1; threads <= 8; ++threads) {
      std::vector<int> runs(static_cast<std::size_t>(chunks), 0), by(static_cast<std::size_t>(chunks), -1);
#pragma omp parallel num_threads(threads)
      {
        // Thread 0 is slow: a millisecond per chunk.
        team_dealt_chunks(chunks, [&](int c) {
          if (omp_get_thread_num() == 0) {
            const double until = omp_get_wtime() + 1e-3;
            while (omp_get_wtime() < until) {
            }
          }
#pragma omp atomic
          ++runs[static_cast<std::size_t>(c)];
          by[static_cast<std::size_t>(c)] = omp_get_thread_num();
        });
      }
      int taken_from_slow = 0;
      for (int c = 0; c < chunks; ++c) {
        EXPECT_EQ(runs[static_cast<std::size_t>(c)], 1) << c << " of " << chunks << " on " << threads;
        if (c % threads == 0 && by[static_cast<std::size_t>(c)] != 0) ++taken_from_slow;
      }
      // Thread 0 owns chunks 0, T, 2T, ...: with 1,001 chunks the fast
      // threads take most of them.
      if (chunks == 1001 && threads > 1 && omp_get_max_threads() > 1) {
        EXPECT_GT(taken_from_slow, (chunks / threads) / 2) << threads;
      }
    }
  }
}

TEST(DealtChunkElements, LongerRunsOnlyWhileEveryThreadKeepsSixteenChunks) {
  struct Case {
    int count, threads, chunk;
  };
  // The Taylor rod keeps chunks of 32 on eight threads; large blocks get
  // 256; in between the chunk doubles while 16 chunks a thread remain.
  const Case cases[] = {{4455, 8, 32}, {8191, 8, 32}, {8192, 8, 64}, {16384, 8, 128},
                        {216000, 8, 256}, {216000, 1, 256}, {3174, 2, 64}, {100, 1, 32}};
  for (const Case& c : cases) {
    int chunk = 0;
#pragma omp parallel num_threads(c.threads)
    {
#pragma omp master
      chunk = omp_get_num_threads() == c.threads ? dealt_chunk_elements(c.count) : -1;
    }
    if (chunk < 0) continue;  // the runtime gave fewer threads
    EXPECT_EQ(chunk, c.chunk) << c.count << " elements on " << c.threads;
    if (chunk > kElementChunk) {
      EXPECT_GE(c.count / (chunk * c.threads), 16);
    }
  }
}

// Feeds the control one step time per call: `at_size(size)` seconds for the
// team size the step ran with; returns the sizes of the steps.
template <typename Time>
std::vector<int> run_steps(int steps, Time at_size) {
  std::vector<int> sizes;
  for (int s = 0; s < steps; ++s) {
    const int size = team_threads();
    sizes.push_back(size);
    team_step_feedback(at_size(size));
  }
  return sizes;
}

class TeamControl : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = omp_get_max_threads();
    omp_set_num_threads(8);
    // The machine's free cores are not known here: the control follows
    // the step times alone, unless a test sets them.
    set_free_core_probe([] { return 0; });
    reset_team_threads();
  }
  void TearDown() override {
    omp_set_num_threads(saved_);
    set_free_core_probe(nullptr);
    reset_team_threads();
  }
  int saved_ = 1;
};

TEST_F(TeamControl, StartsAtTheLimitAndKeepsItWhileTheTeamPays) {
  // Twice the threads, nearly twice the speed: the trials of half a team
  // never win, and they become rarer.
  const std::vector<int> sizes = run_steps(2000, [](int size) { return 1.0 / size; });
  EXPECT_EQ(sizes.front(), 8);
  EXPECT_EQ(team_threads(), 8);
  int trials = 0;
  for (const int s : sizes) trials += s != 8 ? 1 : 0;
  EXPECT_GT(trials, 0);
  EXPECT_LT(trials, 40);  // a few per thousand steps once trials are rare
}

TEST_F(TeamControl, ShrinksOnABusyMachineAndGrowsBackWhenCoresAreFree) {
  // Busy: every barrier waits for a core, so fewer threads run faster; the
  // team is down to one thread within a dozen steps (a short run on a busy
  // machine spends few steps on a large team).
  const std::vector<int> busy = run_steps(400, [](int size) { return 0.1 * size; });
  EXPECT_EQ(busy[1], 8);
  EXPECT_EQ(busy[13], 1);
  EXPECT_EQ(team_threads(), 1);
  // Free again: the team pays and grows back to the limit.
  run_steps(6000, [](int size) { return 1.0 / size; });
  EXPECT_EQ(team_threads(), 8);
}

int free_cores = 0;
double run_wait = -1.0;

TEST_F(TeamControl, FollowsTheCoresThatOtherProgramsTakeFromItsCpus) {
  // The free-core reading before step `change` and from it on, and how the
  // machine answers a team size. "Taken": programs hold the CPUs that are
  // not free, and a team larger than the free cores waits for CPUs (a
  // quarter of the time) and at every barrier (twice as slow as the free
  // cores alone). "Follows": programs fill exactly the CPUs the team left
  // idle in the last step (the scheduler moves them there) and leave as the
  // team grows, so the reading is the team size and the team never waits;
  // with "follows, waits unknown" the kernel does not tell the waits.
  enum class Machine { taken, follows, follows_waits_unknown };
  struct Case {
    const char* what;
    int free_before, free_after, change;
    Machine machine;
    double seconds_at_one;
    int final_size;
    int max_other_steps;  // steps after the change at another size than final_size
  };
  const Case cases[] = {
      {"own CPUs idle, other CPUs busy: the size holds", 8, 8, 0, Machine::taken, 0.2, 8, 4},
      {"own CPUs idle, short steps: the size holds", 8, 8, 0, Machine::taken, 0.004, 8, 40},
      {"programs fill the CPUs the team leaves idle: back to the full team", 1, 1, 0, Machine::follows, 0.2,
       8, 40},
      {"the same without the waits: the reading is the limit", 1, 1, 0, Machine::follows_waits_unknown, 0.2,
       1, 0},
      // The one thread gets its CPU, so a larger team is tried at doubling
      // intervals (two steps each: five trials in 600 steps).
      {"every CPU but one taken: one thread", 1, 1, 0, Machine::taken, 0.2, 1, 12},
      {"own CPUs taken: the team shrinks within two readings", 8, 3, 100, Machine::taken, 0.2, 3, 30},
      {"cores freed: the team grows back within a reading", 3, 8, 100, Machine::taken, 0.2, 8, 16},
      {"one reading of a moment's load leaves the team", 8, 2, 100, Machine::taken, 0.2, 8, 4},
  };
  set_free_core_probe([] { return free_cores; });
  set_run_wait_probe([] { return run_wait; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    free_cores = c.free_before;
    run_wait = -1.0;
    reset_team_threads();
    int step = 0;
    const double t = c.seconds_at_one;
    const bool moment = c.free_after == 2;  // the load of the last case lasts eight steps
    const std::vector<int> sizes = run_steps(600, [&](int size) {
      const int free = step < c.change || (moment && step >= c.change + 8) ? c.free_before : c.free_after;
      ++step;
      if (c.machine != Machine::taken) {
        free_cores = std::max(1, std::min(8, size));
        run_wait = c.machine == Machine::follows ? 0.0 : -1.0;
        return t / size;
      }
      free_cores = free;
      run_wait = size > free ? 0.25 : 0.0;
      return size > free ? 2.0 * t / free : t / size;
    });
    EXPECT_EQ(team_threads(), c.final_size);
    int other = 0;
    for (std::size_t s = static_cast<std::size_t>(c.change); s < sizes.size(); ++s)
      other += sizes[s] != c.final_size ? 1 : 0;
    EXPECT_LE(other, c.max_other_steps);
  }
  set_run_wait_probe(nullptr);
}

TEST_F(TeamControl, LongStepsOnAFreeMachineTryNoSmallerTeam) {
  // All cores free: a model whose team steps take 60 ms never runs a step
  // on half the team; one of 1 ms still tries (its team's overhead may
  // count), and without a reading of the free cores long steps try too.
  struct Case {
    int free;
    double seconds_at_eight;
    bool trials;
  };
  const Case cases[] = {{8, 0.06, false}, {8, 0.001, true}, {0, 0.06, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.free << " free cores, " << c.seconds_at_eight << " s");
    free_cores = c.free;
    set_free_core_probe([] { return free_cores; });
    reset_team_threads();
    const double t = c.seconds_at_eight;
    int trials = 0;
    for (const int s : run_steps(300, [t](int size) { return 8.0 * t / size; })) trials += s != 8 ? 1 : 0;
    EXPECT_EQ(trials > 0, c.trials);
    EXPECT_EQ(team_threads(), 8);
  }
}

TEST(FreeCores, MachineReadingIsWithinTheAllowedCpus) {
  const int free = machine_free_cores();
  EXPECT_GE(free, 0);
  EXPECT_LE(free, 1024);
}

TEST_F(TeamControl, NeverAboveTheLimitNorBelowOne) {
  omp_set_num_threads(3);
  reset_team_threads();
  // Two threads run fastest; from three the control tries one, then two.
  for (const int s : run_steps(3000, [](int size) { return size == 2 ? 0.5 : size == 1 ? 0.7 : 1.0; })) {
    EXPECT_GE(s, 1);
    EXPECT_LE(s, 3);
  }
  EXPECT_EQ(team_threads(), 2);
  // Times that are not numbers leave the control as it was.
  team_step_feedback(std::nan(""));
  EXPECT_EQ(team_threads(), 2);
}

}  // namespace
