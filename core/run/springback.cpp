#include "core/run/springback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/integration/integration_state.h"
#include "core/mesh/model_counts.h"
#include "core/output/energy_ledger.h"

SpringbackState springback_state;

void reset_springback_state() { springback_state = SpringbackState{}; }

namespace {

constexpr int kWindow = 50;
// A phase that has not settled after this many samples ends with a warning,
// so that a tolerance no motion can meet never keeps the run going for ever.
constexpr std::int64_t kMaxSamples = 100000;
constexpr double kPiTenth = 0.3141592653589793;

// Velocity factor of the dominant internal-energy oscillation of a full
// window: exp(-pi/10 ts f); 1 when the energy did not oscillate.
double window_velocity_factor(SpringbackState& s) {
  const int n = kWindow;
  double mean = 0.0;
  for (int m = 0; m < n; ++m) mean += s.energy[m];
  mean /= n;
  int best = 0;
  double top = 0.0;
  for (int k = 1; k <= kWindow; ++k) {
    const double w = k * kPiTenth / (n - 1);
    double sc = 0.0, ss = 0.0;
    for (int m = 0; m < n; ++m) {
      sc += std::cos(m * w) * (s.energy[m] - mean);
      ss += std::sin(m * w) * (s.energy[m] - mean);
    }
    s.amplitude[k - 1] = std::sqrt(sc * sc + ss * ss) / n;
    if (std::abs(s.amplitude[k - 1]) > top) {
      top = std::abs(s.amplitude[k - 1]);
      best = k;
    }
  }
  // The frequency f = 0.05 best / (kWindow ts) enters as ts f, so the
  // sampling interval ts cancels: an interval of 0 (every step) needs no
  // division by it.
  const double ts_f = best > 0 ? 0.05 * best / kWindow : 0.0;
  return std::exp(-kPiTenth * ts_f);
}

}  // namespace

void springback_update() {
  RunClock& clock = run_clock;
  if (run_flags.springback_active != 1 || clock.time < clock.t_end) return;
  SpringbackState& s = springback_state;
  double* q = pool_r + ip_sback_data;
  const std::int64_t n3 = 3 * std::int64_t{model_counts.node_count};
  double* velo = pool_r + ip_node_velo;
  const double* disp = pool_r + ip_node_disp;
  double* start = pool_r + ip_sback_coord;
  const double dt = clock.dt_prev;

  if (q[5] == 0.0) {
    // The phase starts from rest: the offsets that the changes of the step
    // made in the step-centred kinetic energy of the motion before it go
    // with that motion.
    integration_state.step_change_energy = 0.0;
    integration_state.step_change_energy_step = 0.0;
    std::fill_n(velo, n3, 0.0);
    std::copy_n(disp, n3, start);
    s = SpringbackState{};
    q[5] = 1.0;
  }
  q[3] += dt;
  if (q[3] < q[1]) return;

  // Sample: the largest displacement change since the phase start.
  ++s.samples;
  double d2 = 0.0;
  for (std::int64_t k = 0; k < n3; k += 3) {
    const double dx = disp[k] - start[k], dy = disp[k + 1] - start[k + 1], dz = disp[k + 2] - start[k + 2];
    d2 = std::max(d2, dx * dx + dy * dy + dz * dz);
  }
  const double d = std::sqrt(d2);
  s.largest = std::max(s.largest, d);
  s.last[s.samples % 6] = d;
  if (s.samples > 10) {
    const double hi = *std::max_element(s.last, s.last + 6);
    const double lo = *std::min_element(s.last, s.last + 6);
    // Settled when the spread of the last six samples is small against the
    // largest change; a model in which nothing has moved is at rest too.
    if (s.largest == 0.0 || q[0] * s.largest > hi - lo) run_flags.springback_active = 0;
  }
  if (run_flags.springback_active == 1 && s.samples >= kMaxSamples) {
    std::printf(" Warning: springback has not settled after %lld samples; the phase ends\n",
                static_cast<long long>(s.samples));
    run_flags.springback_active = 0;
  }

  s.energy[s.window] = clock.internal_energy;
  double c = q[2];
  if (s.window + 1 < kWindow) {
    ++s.window;
  } else {
    c = window_velocity_factor(s);
    s.window = 0;
  }

  // Kinetic damping: when the kinetic energy has dropped since the last
  // sample, the velocity update turns every velocity v into C v.
  EnergyTotals& e = energy_totals;
  if (q[4] > e.kinetic_energy_physical && dt > 0.0) {
    double* acc = pool_r + ip_node_acc;
    const double factor = (c - 1.0) / dt;
    for (std::int64_t k = 0; k < n3; ++k) acc[k] += velo[k] * factor;
    e.kinetic_energy_physical *= c * c;
    e.kinetic_energy_total *= c * c;
  }
  q[2] = c;
  q[3] = 0.0;
  q[4] = e.kinetic_energy_physical;
}
