#include "core/setup/records/random_draws.h"

#include <bit>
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
