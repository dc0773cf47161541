// The run's one uniform random sequence for the random initial fields
// (damage, surface damage, yield stress) and the other set-up samplers.
//
// The sequence is our own generator (a 64-bit counter mixed by a fixed
// finaliser), so a deck gives the same draws on every machine, compiler and
// thread count. Its starting state comes from the command-file parameter
// "seed" (default 1), read at the first draw of the run: the same seed gives
// the same field, another seed another field. Set-up draws on the main
// thread only.
#pragma once

#include <cstdint>

// Next single-precision uniform number in (0, 1]. The first draw of the run
// looks "seed" up (marking it referenced) and starts the sequence from it.
float random_uniform();

// Whether a draw has happened since the start (or the last reset).
bool random_draws_started();

// Back to the state before the first draw (start of a run; tests).
void reset_random_draws();

// The first-draw step of the surface sampler: when no draw has happened yet,
// starts the sequence and discards four draws.
void random_surface_first_draw();

// Starting state of the generator for a seed value (exposed for tests: two
// seeds give two states).
std::uint64_t random_state_of_seed(double seed);

// Largest damage among the defects in volume V (defect density A exp(-B D)
// per unit volume and unit damage on 0 <= D <= D_max); 0 without defects.
double random_sample(double volume, double a, double b, double d_max);

// The run's uniform random numbers in [0, 1) ("rnd"): a portable 64-bit
// generator with a fixed start state. Its state is run state: the restart
// dump keeps it, so a restarted run continues the same sequence.
struct RunRandomState {
  std::uint64_t counter = 0x243f6a8885a308d3ULL;  // advanced by every draw
  std::int32_t seeded = 0;                         // 1 once the first "rnd" looked "seed" up
  std::int32_t unused = 0;
};
static_assert(sizeof(RunRandomState) == 16);
extern RunRandomState run_random_state;

double run_random_uniform();
void reset_run_random();
