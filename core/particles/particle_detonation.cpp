// Detonation points of the explosive particles: each "*PARTICLE_DETONATION"
// ignites the explosive particles near its point, and the front then runs
// from particle to neighbour particle (never across a gap wider than seven
// particle radii), so the detonation time of a particle is its path length
// along the front divided by the detonation velocity.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/mesh/bucket_grid.h"
#include "core/expressions/curve_queries.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/particles/particle_routines.h"
#include "core/particles/particle_setup.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kLabelWidth = 30;
// Integers per command are the point ID, the transform and the ignition mode; the reals used below
// are the point in 1 to 3, the start time in 4 and the radius in 5.
constexpr int kDetonationInts = 3;
constexpr int kDetonationReals = 6;
// Starting path length, large enough that the first length found along the front replaces it in
// the minimum.
constexpr double kUnreached = 1.0e10;

}  // namespace

// A non-negative stored velocity is constant and returned as is. A negative one names a curve
// evaluated at s, so -12 reads curve 12. Callers pass the distance from the point at ignition, and
// the accumulated path length during the front sweeps.
double particle_front_velocity(std::int32_t p, double s) {
  const double v = pool_s[ip_pdomain_vdet + p - 1];
  if (v >= 0.0) return v;
  std::int32_t curve = static_cast<std::int32_t>(std::lround(-v));
  double value = 0.0;
  load_curve_(&curve, &s, &value);
  return value;
}

// The ignition modes are checked whatever the domain count; only the checks below depend on it.
// The caller passes the count from the deck, because the keyword count itself may be set to zero
// afterwards.
void check_particle_commands(int domains) {
  const int commands = setup_records::count(kCodeParticleDetonation);
  const std::int64_t si = setup_records::int_stride(kCodeParticleDetonation, kDetonationInts);
  for (int d = 1; d <= commands; ++d) {
    const int mode = setup_records::int_at(kCodeParticleDetonation, si, d, 3);
    if (mode != 0 && mode != 1) input_error_value(kCodeParticleDetonation, d, 3, 7, kMessageInvalidValue, 1, mode);
  }
  if (domains != 0) return;
  constexpr std::string_view kNeedsDomain = "There is no *PARTICLE_DOMAIN command: the command has no domain to act on";
  // The message names the command by the kind in field 2 of the first sub-domain record, so kind 3
  // is reported under code 7003. Further records are not reported.
  if (setup_records::count(kCodeParticleSubDomain) >= 1)
    particle_input_error_text(particle_kind_command(setup_records::int_at(
                                  kCodeParticleSubDomain, setup_records::int_stride(kCodeParticleSubDomain, 3), 1, 2)),
                              1, kNeedsDomain);
  if (commands >= 1) particle_input_error_text(kCodeParticleDetonation, 1, kNeedsDomain);
  if (setup_records::count(kCodeParticleCleanup) >= 1) particle_input_error_text(kCodeParticleCleanup, 1, kNeedsDomain);
}

// Fills detonation time, trigger and point curves for particles first to last, both inclusive and
// numbered from 1. Work vectors are indexed by p - first, pool arrays by p - 1. Both end times
// stay zero if the block is empty, no command exists or no particle has leak 0.
void setup_particle_detonation(std::int32_t first, std::int32_t last, double& t1, double& t2) {
  t1 = t2 = 0.0;
  const int commands = setup_records::count(kCodeParticleDetonation);
  const std::int32_t count = last - first + 1;
  std::int32_t live = 0;
  for (std::int32_t i = first; i <= last; ++i) live += pool_i[ip_pdomain_leak + i - 1] == 0 ? 1 : 0;
  if (count <= 0 || commands == 0 || live == 0) return;
  auto coord = [](std::int32_t p, int d) { return double{pool_s[ip_pdomain_coord + std::int64_t{p - 1} * 4 + d]}; };
  auto in_play = [](std::int32_t p) { return pool_i[ip_pdomain_leak + p - 1] != 1; };
  // The radius of the first explosive particle in play sets the reach of the front.
  double r1 = 0.0;
  for (std::int32_t p = first; p <= last && r1 == 0.0; ++p)
    if (pool_i[ip_pdomain_leak + p - 1] == 0) r1 = pool_s[ip_pdomain_rad + p - 1];
  // With a first radius of 0.1 the front jumps gaps below 0.7, and this one value serves the whole
  // block even where radii differ.
  const double reach = 7.0 * r1;

  // Counting-sort grid of the explosive particles.
  double box[6] = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  for (std::int32_t p = first; p <= last; ++p) {
    if (!in_play(p)) continue;
    for (int d = 0; d < 3; ++d) box[d] = std::min(box[d], coord(p, d)), box[d + 3] = std::max(box[d + 3], coord(p, d));
  }
  const double largest = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
  // The margin keeps the outermost particles off the box faces and gives a flat or line-shaped
  // cloud some thickness, so its volume does not vanish.
  for (int d = 0; d < 3; ++d) box[d] -= 0.001 * largest, box[d + 3] += 0.001 * largest;
  const double volume = (box[3] - box[0]) * (box[4] - box[1]) * (box[5] - box[2]);
  // The cube root aims at about one particle per cell; the reach is the lower bound, so a dense
  // cloud does not get cells of much smaller edge.
  double edge = std::max(std::cbrt(volume / live), reach);
  // Written as a negated comparison so that a NaN edge is replaced too.
  if (!(edge > 0.0) || !std::isfinite(edge)) edge = 1.0;
  std::int32_t n[3];
  double size[3];
  for (int d = 0; d < 3; ++d) {
    const double c = (box[d + 3] - box[d]) / edge;
    // The limit is tested before the cast because converting an oversized or non-finite double to
    // a 32-bit integer is undefined.
    n[d] = std::isfinite(c) && c < 1.0e6 ? static_cast<std::int32_t>(c) + 1 : 1000000;
  }
  lower_counts_to_target(n, live);
  // Sizes come from the final counts, so this has to follow the call that can change n.
  for (int d = 0; d < 3; ++d) size[d] = (box[d + 3] - box[d]) / n[d];
  auto axis_cell = [&](int d, double x) { return bucket_cell_index((x - box[d]) / size[d], n[d]); };
  const std::int64_t cells = std::int64_t{n[0]} * n[1] * n[2];
  auto cell_number = [&](std::int32_t i, std::int32_t j, std::int32_t k) {
    // Axis indices start at 1 and the result at 0, with i running fastest: for counts 4, 3, 2 the
    // cell (2, 3, 1) is 1 + 4 * 2 = 9.
    return (i - 1) + std::int64_t{n[0]} * ((j - 1) + std::int64_t{n[1]} * (k - 1));
  };
  std::vector<std::int32_t> start(static_cast<std::size_t>(cells + 1), 0), list(static_cast<std::size_t>(count));
  // -1 marks particles out of play, which the fill pass then leaves out of the list.
  std::vector<std::int64_t> cell_of(static_cast<std::size_t>(count), -1);
  for (std::int32_t p = first; p <= last; ++p) {
    if (!in_play(p)) continue;
    const std::int64_t c = cell_number(axis_cell(0, coord(p, 0)), axis_cell(1, coord(p, 1)), axis_cell(2, coord(p, 2)));
    cell_of[p - first] = c;
    ++start[c + 1];
  }
  // Running sums turn counts into offsets: cells holding 2, 0 and 3 particles give 0, 2, 2, 5, and
  // cell c owns list entries start[c] up to but not including start[c + 1].
  for (std::int64_t c = 0; c < cells; ++c) start[c + 1] += start[c];
  {
    // The fill positions advance in a copy, since the sweeps still need the unchanged offsets.
    std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
    for (std::int32_t p = first; p <= last; ++p)
      if (cell_of[p - first] >= 0) list[fill[cell_of[p - first]]++] = p;
  }

  float* tdet = pool_s + ip_pdomain_tdet;
  std::vector<double> path(static_cast<std::size_t>(count), kUnreached);
  // Holds the number of the last command that reached the particle. Commands count from 1, so 0
  // means untouched, and a new command needs no reset.
  std::vector<std::int32_t> marker(static_cast<std::size_t>(count), 0);
  std::vector<std::uint8_t> empty(static_cast<std::size_t>(cells), 1);
  // Acts as "not detonated": later updates take the minimum, so the earliest time over the
  // commands wins.
  for (std::int32_t p = first; p <= last; ++p) tdet[p - 1] = 1.0e20f;
  double tdmin = 1.0e10;
  echo_int(std::string(report_label("[ PARTICLE DETONATION ]")).substr(2), 0, kLabelWidth, 0);
  echo_blank_line();

  const std::int64_t si = setup_records::int_stride(kCodeParticleDetonation, kDetonationInts);
  const std::int64_t sr = setup_records::real_stride(kCodeParticleDetonation, kDetonationReals);
  for (int d = 1; d <= commands; ++d) {
    const int point_id = setup_records::int_at(kCodeParticleDetonation, si, d, 1);
    const int transform = setup_records::int_at(kCodeParticleDetonation, si, d, 2);
    double point[3];
    std::int32_t xdet[3] = {0, 0, 0};
    for (int j = 0; j < 3; ++j) {
      point[j] = setup_records::real_at(kCodeParticleDetonation, sr, d, j + 1);
      const double fref = setup_records::function_at(kCodeParticleDetonation, sr, d, j + 1);
      // A non-zero function reference makes this coordinate a curve as well. The looked-up number
      // is kept for the particles, while the plain value in point still drives the distances
      // below.
      if (fref != 0.0) {
        const int id = static_cast<int>(std::lround(fref));
        xdet[j] = curve_u2i(id, 0);
        if (xdet[j] == 0) input_error_value(kCodeParticleDetonation, d, 3, j + 1, kMessageInvalidFunctionId, 1, id);
      }
    }
    double td = setup_records::real_at(kCodeParticleDetonation, sr, d, 4);
    std::int32_t trigger = 0;
    const double tref = setup_records::function_at(kCodeParticleDetonation, sr, d, 4);
    if (tref != 0.0) {
      const int id = static_cast<int>(std::lround(tref));
      trigger = curve_u2i(id, 0);
      if (trigger == 0) input_error_value(kCodeParticleDetonation, d, 3, 4, kMessageInvalidFunctionId, 1, id);
      // With a trigger function the start time is zero, so this command contributes pure travel
      // times.
      td = 0.0;
    }
    double radius = setup_records::real_at(kCodeParticleDetonation, sr, d, 5);
    const int mode = setup_records::int_at(kCodeParticleDetonation, si, d, 3);
    // Finiteness needs its own test because a NaN radius would pass the sign check that follows.
    for (int j = 0; j < 5; ++j)
      if (!std::isfinite(setup_records::real_at(kCodeParticleDetonation, sr, d, j + 1)))
        input_error(kCodeParticleDetonation, d, 3, j + 1, kMessageInvalidValue, 1);
    if (radius < 0.0) input_error(kCodeParticleDetonation, d, 3, 5, kMessageInvalidValue, 1);
    tdmin = std::min(tdmin, td);
    // A zero radius means no practical limit on how far the front runs.
    if (radius == 0.0) radius = 1.0e10;
    // A particle this command ignites or reaches takes its trigger and its
    // point curves; particles of other commands keep theirs.
    auto take_command = [&](std::int32_t p) {
      pool_i[ip_pdomain_fdet + p - 1] = trigger;
      for (int j = 0; j < 3; ++j) pool_i[ip_pdomain_xdet + std::int64_t{p - 1} * 3 + j] = xdet[j];
    };
    if (transform != 0) {
      // Point and radius are transformed together, before any distance is compared with particle
      // coordinates.
      transform_point(point, transform);
      transform_length(radius, transform);
    }
    echo_int(report_label("Point ID"), point_id, kLabelWidth, 1);
    echo_real(report_label("xd"), point[0], kLabelWidth);
    echo_real(report_label("yd"), point[1], kLabelWidth);
    echo_real(report_label("zd"), point[2], kLabelWidth);
    echo_real(report_label("td"), td, kLabelWidth);
    echo_real(report_label("R"), radius, kLabelWidth);
    echo_blank_line();

    // Ignition of the particles next to the point.
    std::fill(empty.begin(), empty.end(), 1);
    double factor = 1.0;
    // The second attempt serves a point farther than the reach from the explosive. With reach 0.7
    // and nearest particle at 1.4 the factor becomes 2.00002, which admits that particle; the
    // small excess absorbs rounding.
    for (int attempt = 0; attempt < 2; ++attempt) {
      int ignited = 0;
      double nearest = 1e300;
      for (std::int32_t p = first; p <= last; ++p) {
        if (!in_play(p)) continue;
        const double dx = coord(p, 0) - point[0], dy = coord(p, 1) - point[1], dz = coord(p, 2) - point[2];
        const double s = std::sqrt(dx * dx + dy * dy + dz * dz);
        nearest = std::min(nearest, s);
        // Mode 1 ignites everything within the radius directly from the point; otherwise just the
        // particles within the scaled reach start the front.
        if (!(s <= factor * reach || (mode == 1 && s <= radius))) continue;
        const double v = particle_front_velocity(p, s);
        const std::int32_t q = p - first;
        take_command(p);
        path[q] = std::min(path[q], s);
        marker[q] = d;
        // With start time 0.5, distance 2 and velocity 4 the time is 1.0. The velocity floor
        // prevents division by zero.
        tdet[p - 1] = static_cast<float>(std::min(double{tdet[p - 1]}, td + s / std::max(v, 1e-6)));
        empty[cell_of[q]] = 0;
        ++ignited;
      }
      if (ignited > 0 || !(nearest < 1e300) || !(reach > 0.0)) break;
      factor = 1.00001 * nearest / reach;
    }

    // Front sweeps: particles reached in a sweep are sources from the next.
    std::int32_t reached = 0;
    for (std::int32_t q = 0; q < count; ++q) reached += marker[q] == d ? 1 : 0;
    // A sweep that does not end the loop has added at least one particle, so the particle count
    // bounds the number of sweeps.
    for (std::int32_t sweep = 0; sweep <= count; ++sweep) {
      for (std::int32_t p = first; p <= last; ++p) {
        const std::int32_t q = p - first;
        if (!in_play(p) || marker[q] == d) continue;
        const double dxp = coord(p, 0) - point[0], dyp = coord(p, 1) - point[1], dzp = coord(p, 2) - point[2];
        // The radius limits the straight distance from the point, not the path length along the
        // front.
        if (std::sqrt(dxp * dxp + dyp * dyp + dzp * dzp) > radius) continue;
        const std::int32_t ci = axis_cell(0, coord(p, 0)), cj = axis_cell(1, coord(p, 1)), ck = axis_cell(2, coord(p, 2));
        for (std::int32_t k = std::max(1, ck - 1); k <= std::min(n[2], ck + 1); ++k)
          for (std::int32_t j = std::max(1, cj - 1); j <= std::min(n[1], cj + 1); ++j)
            for (std::int32_t i = std::max(1, ci - 1); i <= std::min(n[0], ci + 1); ++i) {
              const std::int64_t c = cell_number(i, j, k);
              // The flag is 1 until this command reaches a particle in the cell, which skips cells
              // that cannot hold a source.
              if (empty[c] == 1) continue;
              for (std::int32_t e = start[c]; e < start[c + 1]; ++e) {
                const std::int32_t o = list[e];
                if (marker[o - first] != d) continue;
                const double ex = coord(p, 0) - coord(o, 0), ey = coord(p, 1) - coord(o, 1), ez = coord(p, 2) - coord(o, 2);
                const double s = std::sqrt(ex * ex + ey * ey + ez * ez);
                if (!(s < reach)) continue;
                // A source with path 2.0 at distance 0.5 offers 2.5; the shortest offer among the
                // sources of this sweep is kept.
                path[q] = std::min(path[q], path[o - first] + s);
                const double v = particle_front_velocity(p, path[q]);
                // Time builds on the source's own detonation time, adding just the last hop at the
                // velocity of the receiving particle.
                tdet[p - 1] = static_cast<float>(std::min(double{tdet[p - 1]}, tdet[o - 1] + s / std::max(v, 1e-6)));
                take_command(p);
                // -1 keeps the particle from acting as a source within the same sweep, so the
                // result does not depend on particle order. It stays open to other sources until
                // the sweep ends.
                marker[q] = -1;
                empty[cell_of[q]] = 0;
              }
            }
      }
      std::int32_t now = 0;
      for (std::int32_t q = 0; q < count; ++q) {
        // Promotion makes the new particles sources and closes them to further updates by this
        // command.
        if (marker[q] == -1) marker[q] = d;
        now += marker[q] == d ? 1 : 0;
      }
      // Ends when a sweep adds nobody or the whole live set is reached.
      if (now == reached || now >= live) break;
      reached = now;
    }
  }

  double tmax = 0.0;
  for (std::int32_t p = first; p <= last; ++p)
    if (in_play(p)) tmax = std::max(tmax, double{tdet[p - 1]});
  // With earliest start 0 and latest detonation 2 the span is 2, giving t1 = 4 and t2 = 8.
  const double span = tmax - tdmin;
  t1 = tmax + span;
  t2 = t1 + 2.0 * span;
}
