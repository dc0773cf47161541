#include "core/records/random_draws.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/input/parser_hooks.h"

namespace {

struct RandomDraws {
  bool started = false;
  std::uint64_t state = 0;
};

RandomDraws draws;

// The finaliser of the split-mix generator: a bijection of 64-bit words
// whose output passes the usual statistical batteries.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

void start() {
  draws.started = true;
  draws.state = random_state_of_seed(parameter_value("seed"));
}

}  // namespace

std::uint64_t random_state_of_seed(double seed) {
  // -0 and +0 are one seed; every other value its own bit pattern.
  const double s = seed == 0.0 ? 0.0 : seed;
  return mix(std::bit_cast<std::uint64_t>(s) ^ 0x5851f42d4c957f2dULL);
}

float random_uniform() {
  if (!draws.started) start();
  draws.state += 0x9e3779b97f4a7c15ULL;
  // 24 random bits: (k + 1) / 2^24 with k = 0 .. 2^24 - 1 is exact in single
  // precision and lies in (0, 1].
  const std::uint64_t k = mix(draws.state) >> 40;
  return static_cast<float>(k + 1) * 0x1.0p-24f;
}

bool random_draws_started() { return draws.started; }

void reset_random_draws() { draws = RandomDraws{}; }

void random_surface_first_draw() {
  if (draws.started) return;
  start();
  for (int i = 0; i < 4; ++i) random_uniform();
}

double random_sample(double volume, double a, double b, double d_max) {
  const float u = random_uniform();
  if (u == 0.0f) return 0.0;
  const double l = static_cast<double>(std::log(u));
  const double av = a * volume;
  double d;
  if (b == 0.0) {
    // The limit of a decay rate of 0: defects spread evenly over the damage
    // range, P(result <= x) = exp(-A V (D_max - x)).
    d = d_max + l / av;
  } else {
    d = -std::log(std::exp(-b * d_max) - b * l / av) / b;
  }
  return d > 0.0 ? d : 0.0;  // a value that is not a number (V = 0) is 0
}

namespace {
// The run's random generator: splitmix64, portable and fixed. Its state is a
// counter, advanced atomically, so that threads never draw the same number.
constexpr std::uint64_t kRandomStep = 0x9e3779b97f4a7c15ULL;
}  // namespace

RunRandomState run_random_state;

double run_random_uniform() {
  std::uint64_t z =
      std::atomic_ref<std::uint64_t>(run_random_state.counter).fetch_add(kRandomStep, std::memory_order_relaxed) +
      kRandomStep;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);
}

void reset_run_random() { run_random_state = RunRandomState{}; }
