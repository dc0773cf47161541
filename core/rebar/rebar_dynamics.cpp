/*
 * Advances embedded reinforcement bars by one step and hands their effect to the surrounding
 * solids. The bar pass turns length changes into axial stress and nodal forces, and leaves at each
 * node a bar direction, a bond area and an active radius. The transfer pass reads these to split
 * the node force between host element and slip, so it needs the bar pass of the same step before
 * it. It leaves the untransferred axial force in the node record, which the velocity pass uses up
 * and clears. Hosts, natural coordinates and reference bend angles must have been set beforehand.
 */
#include "core/rebar/rebar_dynamics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/timers.h"
#include "core/expressions/curve_queries.h"
#include "core/integration/integration_state.h"
#include "core/materials/erosion.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/mesh/shape_functions.h"
#include "core/output/energy_ledger.h"
#include "core/rebar/rebar_embedding.h"
#include "core/rebar/rebar_records.h"
#include "core/stages/time_step.h"
#include "core/records/part_table.h"

namespace {

constexpr double kPi = 3.141592653;           // area to diameter
constexpr double kPi64 = 0.04908738521234052;  // pi / 64, bending stiffness
constexpr double kHalfSurface = 1.57075;       // bond area per bar length and diameter

inline double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline double* node_vec(std::int64_t base, int node) { return pool_r + base + 3 * std::int64_t{node - 1}; }

// Part record of the part that rebar part record rp stands for.
inline double* rebar_part_record(int rp) {
  return pool_r + ip_part_rdata + std::int64_t{kPartRecordReals} * (rebar_part_int(rp, rebar_part_i::part_index) - 1);
}

// Rate factor (1 + r / eps0)^C.
inline double rate_factor(double r, double eps0, double c) { return std::pow(1.0 + r / eps0, c); }

// Plastic strain increment of a trial stress above the yield stress sy (sy2
// at the first-guess strain), rate independent or by bracketing the rate.
double plastic_increment(double trial, double sy, double sy2, double dep0, double e, double c, double eps0,
                         double dt) {
  // Hardening slope taken as a secant over the first-guess strain, so one extra curve lookup is
  // enough and the update stays in closed form where rate plays no part.
  const double slope = (sy2 - sy) / dep0;
  // A curve softening as steeply as the elastic line (a function curve; a
  // tabulated one is refused at set-up) returns to the yield stress.
  if (!(slope + e > 0.0)) return dep0;
  // Meets the elastic unloading line with the hardening line. With e = 200000, trial = 500, sy =
  // 400 and sy2 = 401, dep0 is 0.0005, the slope 2000 and the result 0.000495, which brings both
  // the stress and the yield stress to about 400.99.
  if (c == 0.0 || eps0 == 0.0) return dep0 * e / (slope + e);
  // The strain rate is bracketed between zero and the rate that would result if the whole excess
  // strain were plastic.
  double upper = dep0 / dt, lower = 0.0, g = 0.0, r_factor = 1.0, dep = 0.0;
  for (int round = 0; round < 100; ++round) {
    double q;
    // The guessed rate g raises the yield stress above the trial stress, so g is too high and
    // becomes the upper bound. Setting q to 1 forces another round, since no strain increment was
    // computed in this one.
    if (sy * r_factor > trial) {
      upper = std::min(upper, g);
      g = 0.9 * lower + 0.1 * upper;
      r_factor = rate_factor(g, eps0, c);
      q = 1.0;
    } else {
      const double f = trial - sy * r_factor;
      // With a rate factor of 1 this equals the closed form used above for rate-independent steel.
      dep = (f / (r_factor * (sy2 - sy) + f)) * (f / e);
      const double r = dep / dt;
      if (r > g) {
        lower = std::max(lower, g);
        upper = std::min(upper, r);
      } else if (r < g) {
        lower = std::max(lower, r);
        upper = std::min(upper, g);
      }
      // Convergence is judged on the rate factor, not on the rate, because only the factor enters
      // the stress; large rate changes with little effect on it end the search.
      q = std::fabs(rate_factor(r, eps0, c) / r_factor - 1.0);
      g = 0.5 * (lower + upper);
      r_factor = rate_factor(g, eps0, c);
    }
    if (q <= 1e-4) break;
  }
  return dep;
}

// Declared ahead because update_bar needs it, while its own body needs bend_node further down.
void release_failed_bar(int b);

// Axial update of one live bar. A bar whose length has collapsed (no
// strain, section or time step is defined) fails at once.
void update_bar(int b, double dt, double mass_scaling_dt) {
  using namespace rebar_bar_r;
  double* r = &rebar_bar_real(b, 1) - 1;  // r[k] is real k of the bar
  const std::int32_t* ib = &rebar_bar_int(b, 1) - 1;
  const int n1 = ib[rebar_bar_i::node_1], n2 = ib[rebar_bar_i::node_2];
  const int fe1 = ib[rebar_bar_i::fe_node_1], fe2 = ib[rebar_bar_i::fe_node_2];
  const double radius = 0.5 * r[initial_diameter];
  double& ra1 = rebar_node_real(n1, rebar_node_r::active_radius);
  double& ra2 = rebar_node_real(n2, rebar_node_r::active_radius);
  // The bar pass zeroes the active radius first, so a value above zero marks a node with a bar
  // handled in this step. The transfer skips the other nodes. The value is the largest initial
  // radius among those bars, not the current one.
  ra1 = std::max(ra1, radius);
  ra2 = std::max(ra2, radius);

  const double* x1 = node_vec(ip_node_coord, fe1);
  const double* x2 = node_vec(ip_node_coord, fe2);
  double u[3] = {x2[0] - x1[0], x2[1] - x1[1], x2[2] - x1[2]};
  const double length = std::sqrt(dot(u, u));
  const double last = r[rebar_bar_r::length];
  // A bar whose length collapsed fails, like a bar whose damage reached 1.
  if (!(length > 0.0) || !(last > 0.0) || !std::isfinite(length)) {
    release_failed_bar(b);
    return;
  }
  for (double& v : u) v /= length;
  // Strain of this step alone, measured on the length stored at the last update; the stress is
  // therefore built up increment by increment.
  const double strain = (length - last) / last;
  const double e = r[young_modulus];
  double sigma = r[stress], eps_p = r[plastic_strain], dep = 0.0;
  if (strain != 0.0) {
    const double trial = sigma + e * strain;
    const int curve = ib[rebar_bar_i::curve];
    const double sy = load_curve(curve, eps_p);
    if (std::fabs(trial) <= sy) {
      sigma = trial;
    } else {
      const double dep0 = (std::fabs(trial) - sy) / e;
      const double sy2 = load_curve(curve, eps_p + dep0);
      dep = plastic_increment(std::fabs(trial), sy, sy2, dep0, e, r[rate_exponent], r[reference_rate],
                              std::max(dt, 1e-20));
      // The stress moves back toward zero by e * dep on either side, so dep stays positive in
      // compression too and the plastic strain can only grow.
      sigma = trial > 0.0 ? trial - e * dep : trial + e * dep;
      eps_p += dep;
      // Plastic work adds to damage in tension only, and a failure work of zero switches damage
      // off. Damage that reaches 1 here takes effect at the start of the next bar pass, so the bar
      // still pulls in this step.
      if (sigma > 0.0 && r[failure_work] != 0.0) r[damage] += sigma * dep / r[failure_work];
    }
  }
  // Keeps the bar volume constant: a bar of area 100 stretched from 10 to 10.1 has an area of
  // about 99.01.
  const double a = r[area] * r[reference_length] / length;
  const double d = 2.0 * std::sqrt(a / kPi);
  // Square root of density over modulus, the inverse of the axial wave speed; dt1 is then the time
  // a wave needs to run along the bar.
  const double s = std::sqrt(r[mass] / (length * a) / e);
  const double dt1 = length * s;
  const double lb = 1.3 * length;
  // Second limit, which also depends on the diameter and governs stubby bars. For a bar two
  // diameters long it is about twice dt1, for one of half a diameter about two thirds of dt1.
  const double dt2 = s * lb * lb / d * std::sqrt((16 * lb * lb + 12 * d * d) / (48 * lb * lb + 9 * d * d));
  const double dt_b = std::min(dt1, dt2);
  if (mass_scaling_dt > dt_b) {
    // The step grows with the square root of the mass, so a target of twice dt_b needs four times
    // the mass: 1.5 bar masses are added at each end.
    const double added = 0.5 * r[mass] * ((mass_scaling_dt / dt_b) * (mass_scaling_dt / dt_b) - 1.0);
    pool_r[ip_node_addmass + fe1 - 1] += added;
    pool_r[ip_node_addmass + fe2 - 1] += added;
  }
  rebar_state.rebar_time_step = std::min(rebar_state.rebar_time_step, dt_b);
  const int rp = ib[rebar_bar_i::rebar_part];
  double* pr = rebar_part_record(rp);
  // Zero means that no bar of this part has reported a step yet, as the records are cleared at the
  // start of the pass.
  if (pr[kPartMinStep] == 0.0 || pr[kPartMinStep] > dt_b) {
    pr[kPartMinStepId] = ib[rebar_bar_i::bar_id];
    pr[kPartMinStep] = dt_b;
  }
  // The bar is flagged here but still delivers its force below; the next bar pass finds the flag
  // and releases its energy and hinges.
  if (pr[kPartErosionStep] > dt2 || pr[kPartErosionStep] > dt1) {
    rebar_bar_int(b, rebar_bar_i::failed) = 1;
    erode_element(b, ELEMENT_REBAR_TRUSS, 1);
  }
  rebar_part_real(rp, rebar_part_r::mass) += r[mass];
  rebar_part_real(rp, rebar_part_r::elastic_energy) += 0.5 * sigma * sigma * length * a / e;
  // Unlike the mass and the elastic energy just above, the plastic work is not cleared by the bar
  // pass, so it sums up over the steps.
  rebar_part_real(rp, rebar_part_r::plastic_work) += std::fabs(sigma) * dep * length * a;

  // Bond data: half the lateral surface along the bar line. A bar numbered
  // against the running sum at its node is turned first, so that two bars
  // meeting head to head add their surfaces instead of cancelling.
  const double bond = kHalfSurface * d * length;
  for (const int n : {n1, n2}) {
    double* t = &rebar_node_real(n, rebar_node_r::bar_direction);
    // The first bar at a node meets a zero sum and sets the sense of the direction; later bars are
    // turned to agree with it.
    const double sign = dot(t, u) < 0.0 ? -1.0 : 1.0;
    for (int k = 0; k < 3; ++k) t[k] += sign * bond * u[k];
    // Where bars of different bond strength meet, the one with the highest bar number decides.
    rebar_node_real(n, rebar_node_r::node_bond_strength) = r[bond_strength];
  }
  const double n_force = sigma * a;
  double* f1 = node_vec(ip_node_force, fe1);
  double* f2 = node_vec(ip_node_force, fe2);
  for (int k = 0; k < 3; ++k) {
    // Tension is positive: it pulls the first node toward the second and the second toward the
    // first.
    f1[k] += n_force * u[k];
    f2[k] -= n_force * u[k];
  }
  r[diameter] = d;
  r[rebar_bar_r::length] = length;
  r[plastic_strain] = eps_p;
  r[stress] = sigma;
  r[force] = n_force;
  r[plastic_strain_rate] = dep / std::max(dt, 1e-20);
}

// Elastic-perfectly plastic bending at a node linked to two neighbours. With
// `release` the hinge breaks instead (one of its bars failed): the energy
// it holds joins the fracture energy, it applies no moment and the node
// loses its links.
void bend_node(int n, bool release) {
  using namespace rebar_node_i;
  namespace nr = rebar_node_r;
  // Neighbour links hold rebar node numbers, so each needs fe_node to reach coordinates and
  // forces.
  const int fn = rebar_node_int(n, fe_node);
  const int fa = rebar_node_int(rebar_node_int(n, neighbour_1), fe_node);
  const int fb = rebar_node_int(rebar_node_int(n, neighbour_2), fe_node);
  const double* xn = node_vec(ip_node_coord, fn);
  const double* xa = node_vec(ip_node_coord, fa);
  const double* xb = node_vec(ip_node_coord, fb);
  const double da[3] = {xa[0] - xn[0], xa[1] - xn[1], xa[2] - xn[2]};
  const double db[3] = {xb[0] - xn[0], xb[1] - xn[1], xb[2] - xn[2]};
  const double la = std::sqrt(dot(da, da)), lb = std::sqrt(dot(db, db));
  // Without two legs of positive length there is no angle. A release then just drops the links and
  // books no energy.
  if (!(la > 0.0) || !(lb > 0.0)) {
    if (release) rebar_node_int(n, neighbour_1) = rebar_node_int(n, neighbour_2) = 0;
    return;
  }
  double pa[3], pb[3];
  const double theta = rebar_turn_angle(fn, fa, fb, pa, pb);
  // Normal of the bending plane. For a straight bar it is zero, which makes both force directions
  // below zero as well, so no arbitrary direction is invented.
  double k[3] = {pa[1] * pb[2] - pa[2] * pb[1], pa[2] * pb[0] - pa[0] * pb[2], pa[0] * pb[1] - pa[1] * pb[0]};
  const double kl = std::sqrt(dot(k, k));
  if (kl > 0.0)
    for (double& v : k) v /= kl;
  double theta_ref = rebar_node_real(n, nr::bend_angle);
  const double eb = rebar_node_real(n, nr::bend_modulus);
  const double db_ = rebar_node_real(n, nr::bend_diameter);
  // Curvature is the change of angle over the mean leg length: legs of 100 and 100 and a change of
  // 0.02 give 0.0002.
  double kappa = 2.0 * (theta - theta_ref) / (la + lb);
  // Curvature at which the outer fibre reaches yield. With modulus 200000, yield 400 and diameter
  // 16 it is 0.00025.
  const double kappa_y = eb > 0.0 && db_ > 0.0 ? 2.0 * rebar_node_real(n, nr::bend_yield) / (eb * db_) : 0.0;
  const double theta_ref_before = theta_ref;
  if (std::fabs(kappa) > kappa_y) {
    const double sg = kappa < 0.0 ? -1.0 : 1.0;
    // Moves the reference angle so that just the yield curvature remains elastic. With legs of
    // 100, that yield curvature and a change of 0.04, the elastic part is 0.025 and the reference
    // moves by 0.015.
    theta_ref = theta - sg * kappa_y * (la + lb) / 2.0;
    kappa = sg * kappa_y;
  }
  const double m = eb * kPi64 * db_ * db_ * db_ * db_ * kappa;
  // Tested after the yield clamp, so the energy booked for a broken hinge never exceeds what it
  // can hold elastically.
  if (release) {
    energy_totals.fracture_energy += 0.5 * m * (theta - theta_ref);
    rebar_node_int(n, neighbour_1) = 0;
    rebar_node_int(n, neighbour_2) = 0;
    return;
  }
  // The hinge stores 0.5 M (theta - theta_ref) and dissipates M times the
  // move of the reference angle: booked with the energies of the node's part
  // so that the balance sees the work of the bending forces.
  const int rp = rebar_node_int(n, rebar_part);
  rebar_part_real(rp, rebar_part_r::elastic_energy) += 0.5 * m * (theta - theta_ref);
  rebar_part_real(rp, rebar_part_r::plastic_work) += std::fabs(m * (theta_ref - theta_ref_before));
  // In-plane directions square to each leg, p pointing toward the b side and q toward the a side.
  // The forces below push against them when the bar is bent beyond its reference, which opens the
  // legs again.
  double p[3] = {k[1] * pa[2] - k[2] * pa[1], k[2] * pa[0] - k[0] * pa[2], k[0] * pa[1] - k[1] * pa[0]};
  double q[3] = {pb[1] * k[2] - pb[2] * k[1], pb[2] * k[0] - pb[0] * k[2], pb[0] * k[1] - pb[1] * k[0]};
  const double pl = std::sqrt(dot(p, p)), ql = std::sqrt(dot(q, q));
  if (pl > 0.0)
    for (double& v : p) v /= pl;
  if (ql > 0.0)
    for (double& v : q) v /= ql;
  double* fa_ = node_vec(ip_node_force, fa);
  double* fb_ = node_vec(ip_node_force, fb);
  double* fn_ = node_vec(ip_node_force, fn);
  for (int d = 0; d < 3; ++d) {
    fa_[d] -= m / la * p[d];
    fb_[d] -= m / lb * q[d];
    // The middle node takes the opposite of both end forces, so the hinge adds no net force.
    fn_[d] += m / la * p[d] + m / lb * q[d];
  }
  rebar_node_real(n, nr::bend_angle) = theta_ref;
}

// A failed bar: the elastic energy it held at its last update joins the
// fracture energy of the balance, it carries no stress from now on, and the
// bending hinges at its ends that pass through it break.
void release_failed_bar(int b) {
  namespace r = rebar_bar_r;
  rebar_bar_int(b, rebar_bar_i::failed) = 1;
  const double sigma = rebar_bar_real(b, r::stress);
  // A failed bar passes through here in every later step too. The stress zeroed below keeps its
  // energy from being booked twice.
  if (sigma != 0.0) {
    // Uses the stored length, because the current one may have collapsed to zero.
    const double length = rebar_bar_real(b, r::length);
    const double area = rebar_bar_real(b, r::area) * rebar_bar_real(b, r::reference_length) / length;
    energy_totals.fracture_energy += 0.5 * sigma * sigma * length * area / rebar_bar_real(b, r::young_modulus);
  }
  rebar_bar_real(b, r::stress) = 0.0;
  rebar_bar_real(b, r::force) = 0.0;
  const int ends[2] = {rebar_bar_int(b, rebar_bar_i::node_1), rebar_bar_int(b, rebar_bar_i::node_2)};
  for (int j = 0; j < 2; ++j) {
    const int n = ends[j], other = ends[1 - j];
    if (n <= 0) continue;
    const int a = rebar_node_int(n, rebar_node_i::neighbour_1), c = rebar_node_int(n, rebar_node_i::neighbour_2);
    // A hinge breaks only if this bar is one of its two legs; bend_node then clears the links, so
    // a repeated call finds nothing left to break.
    if (a > 0 && c > 0 && (a == other || c == other)) bend_node(n, true);
  }
}

// Node list of a solid host element in the element store.
inline const std::int32_t* host_nodes(int e, int type) {
  return pool_i + element_position(element_arrays::node.base(type), e, kTypeNodes[type - 1]);
}

// The linear types interpolate masses and velocities with their shape values.
inline bool linear_type(int type) { return type == 1 || type == 2 || type == 7; }

}  // namespace

// Works in passes whose order matters: clear the sums, update all bars, turn the summed directions
// into unit vectors, then bend the nodes. Bars that fail have cut their hinges before the bending
// pass looks for links.
void rebar_truss_forces() {
  RebarState& st = rebar_state;
  if (st.rebar_bar_count == 0) return;
  const bool timed = timer_slot(kStressUpdateTimer) != nullptr;
  if (timed) timer_start(kStressUpdateTimer);
  // The critical step and the parts' smallest steps are those of the bars
  // that still act in this step.
  st.rebar_time_step = 1e20;
  for (int p = 1; p <= st.rebar_part_count; ++p) {
    rebar_part_real(p, rebar_part_r::mass) = 0.0;
    rebar_part_real(p, rebar_part_r::elastic_energy) = 0.0;
    double* pr = rebar_part_record(p);
    pr[kPartMinStepId] = 0.0;
    pr[kPartMinStep] = 0.0;
  }
  for (int n = 1; n <= st.rebar_node_count; ++n) {
    double* t = &rebar_node_real(n, rebar_node_r::bar_direction);
    t[0] = t[1] = t[2] = 0.0;
    rebar_node_real(n, rebar_node_r::active_radius) = 0.0;
  }
  const double dt = integration_state.dt;
  const double target = time_step_state.dt_min;
  for (int b = 1; b <= st.rebar_bar_count; ++b) {
    // Catches damage and erosion flagged in the previous step.
    if (rebar_bar_real(b, rebar_bar_r::damage) >= 1.0 || rebar_bar_int(b, rebar_bar_i::failed) == 1) {
      release_failed_bar(b);
      continue;
    }
    update_bar(b, dt, target);
  }
  for (int n = 1; n <= st.rebar_node_count; ++n) {
    double* t = &rebar_node_real(n, rebar_node_r::bar_direction);
    // The length of the summed vector is the bond area. Two bars in line with 2513 each give 5026,
    // but two at a right angle only about 3554, since their directions differ.
    const double a = std::sqrt(dot(t, t));
    if (a > 0.0)
      for (int k = 0; k < 3; ++k) t[k] /= a;
    rebar_node_real(n, rebar_node_r::bond_area) = a;
  }
  for (int n = 1; n <= st.rebar_node_count && st.bend_node_count > 0; ++n)
    if (rebar_node_int(n, rebar_node_i::neighbour_1) > 0 && rebar_node_int(n, rebar_node_i::neighbour_2) > 0)
      bend_node(n, false);
  time_step_state.dt_rebar = st.rebar_time_step;
  if (timed) timer_stop(kStressUpdateTimer);
}

void rebar_forces_to_solids() {
  RebarState& st = rebar_state;
  if (st.rebar_bar_count == 0) return;
  const bool timed = timer_slot(kInternalForcesTimer) != nullptr;
  if (timed) timer_start(kInternalForcesTimer);
  const int nodes = model_counts.node_count;
  // The nodal contact forces lie in blocks of three values per node; the rebar block follows those
  // of the legacy contacts. Without rebar contact the pointer stays null and every use below is
  // skipped.
  double* slice = integration_state.rebar_contact_on == 1
                      ? pool_r + ip_node_cforce + 3 * std::int64_t{nodes} * integration_state.legacy_contact_count
                      : nullptr;
  double* force = pool_r + ip_node_force;
  double* added = pool_r + ip_node_addmass;
  const double* mass = pool_r + ip_node_mass;
  const double* coord = pool_r + ip_node_coord;
  double shape[kMaxElementNodes], weight[kMaxElementNodes];
  using namespace rebar_node_i;
  namespace nr = rebar_node_r;
  for (int r = 1; r <= st.rebar_node_count; ++r) {
    const std::int32_t* ir = &rebar_node_int(r, 1) - 1;  // ir[k] is integer k of the record
    double* rr = &rebar_node_real(r, 1) - 1;
    // No bar acted at this node in this step, so nothing is transferred and its force and mass
    // stay where they are.
    if (rr[nr::active_radius] == 0.0) continue;
    int e = ir[host_element];
    int type = ir[host_type];
    if (e == 0) continue;
    // When the host has failed the node is cut loose for good here, and from then on the velocity
    // pass leaves its velocity alone.
    if (pool_i[element_position(element_arrays::fail.base(type), e, 1)] == 1) {
      rebar_node_int(r, host_element) = 0;
      continue;
    }
    const int fe = ir[fe_node];
    const double* x = coord + 3 * std::int64_t{fe - 1};
    double* xi = rr + nr::xi;
    const std::int32_t* list = host_nodes(e, type);
    int count = kTypeNodes[type - 1];
    double* host_point = rr + nr::host_point;
    // A bonded node keeps its natural coordinates and rides with the host; only a sliding one has
    // to be searched for again.
    const bool sliding = ir[rebar_node_i::sliding] == 1;
    double dxh[3] = {0, 0, 0};
    if (sliding) {
      // Host-point motion since the last transfer, at the old coordinates;
      // then the node is found again among the elements around the corners
      // of its host, or released when it left them.
      double xh[3];
      element_point_coord(e, type, xi, xh);
      for (int d = 0; d < 3; ++d) dxh[d] = xh[d] - host_point[d];
      int found = 0, found_type = 0;
      double natural[4] = {0, 0, 0, xi[3]};
      for (int c = 0; c < kTypeCorners[type - 1] && found == 0; ++c)
        locate_rebar_point(x, list[c], natural, found, found_type);
      if (found == 0) {
        rebar_node_int(r, host_element) = 0;
        continue;
      }
      e = found;
      type = found_type;
      rebar_node_int(r, host_element) = e;
      rebar_node_int(r, host_type) = type;
      for (int k = 0; k < 4; ++k) xi[k] = natural[k];
      list = host_nodes(e, type);
      count = kTypeNodes[type - 1];
    }
    shape_values_solid(xi, type, shape);
    const double* w = linear_type(type) ? shape : weight;
    // Shape values of higher-order elements can be negative. They are right for forces, but as
    // mass weights they would take mass from some host nodes.
    if (!linear_type(type)) shape_values_solid_nonneg(xi, type, weight);
    // Stored at the final host and coordinates, as the starting point for the host motion measured
    // in the next transfer.
    element_point_coord(e, type, xi, host_point);
    double* last = rr + nr::last_position;
    // Saved before the overwrite, as the slip needs the motion of the node itself. The record is
    // kept up for bonded nodes too, so that one starting to slide has a valid last position.
    const double previous[3] = {last[0], last[1], last[2]};
    last[0] = x[0];
    last[1] = x[1];
    last[2] = x[2];

    double* f = force + 3 * std::int64_t{fe - 1};
    double fr[3] = {f[0], f[1], f[2]};
    if (slice != nullptr)
      for (int d = 0; d < 3; ++d) fr[d] += slice[3 * std::int64_t{fe - 1} + d];
    const double* t = rr + nr::bar_direction;
    const double area = rr[nr::bond_area];
    const double tau_max = rr[nr::node_bond_strength];
    double* removed = rr + nr::removed_force;
    // A node without bond area transfers its whole force (no bond law).
    if (area > 0.0) {
      const double ft = dot(fr, t);
      const double stress = std::fabs(ft) / area;
      bool slides = sliding;
      double s = rr[nr::slip];
      const double s0 = 0.001 * std::sqrt(area);
      // First slip. The slip starts at full bond stress against the force: with area 5026,
      // strength 5 and an axial force of 30000, the host receives 25130 and 4870 stays with the
      // bar. Nothing in this function clears the sliding flag again.
      if (!slides && stress > tau_max) {
        slides = true;
        rebar_node_int(r, rebar_node_i::sliding) = 1;
        s = ft >= 0.0 ? -s0 : s0;
      } else if (slides) {
        const double rel[3] = {x[0] - previous[0] - dxh[0], x[1] - previous[1] - dxh[1], x[2] - previous[2] - dxh[2]};
        // Node motion less host motion along the bar. The minus sign makes the bond stress oppose
        // the slide.
        s -= dot(rel, t);
      }
      if (!slides) {
        removed[0] = removed[1] = removed[2] = 0.0;
        rr[nr::bond_stress] = stress;
      } else {
        // The bond acts as a spring up to the slip s0 and as a constant friction beyond it. A slip
        // of 1.25 s0 gives c = 0.8: the slip is cut back to s0, and the 0.25 s0 cut off times the
        // friction force is booked as dissipated.
        double tau = tau_max * s / s0;
        if (std::fabs(tau) > tau_max) {
          const double c = tau_max / std::fabs(tau);
          const double dissipated = tau_max * area * std::fabs(s) * (1.0 - c);
          rebar_part_real(ir[rebar_part], rebar_part_r::bond_energy) += dissipated;
          st.slip_energy += dissipated;
          tau *= c;
          s *= c;
        }
        for (int d = 0; d < 3; ++d) {
          // The part of the axial force that the bond cannot pass on; the velocity pass applies it
          // to the bar node.
          removed[d] = (ft + area * tau) * t[d];
          fr[d] -= ft * t[d] + area * tau * t[d];
        }
        rr[nr::bond_stress] = std::fabs(tau);
        rr[nr::slip] = s;
      }
    }
    const double m = added[fe - 1] + mass[fe - 1];
    for (int k = 0; k < count; ++k) {
      double* fk = force + 3 * std::int64_t{list[k] - 1};
      fk[0] += shape[k] * fr[0];
      fk[1] += shape[k] * fr[1];
      fk[2] += shape[k] * fr[2];
      added[list[k] - 1] += m * w[k];
    }
    // Makes added plus own mass zero at the rebar node, since the host nodes now carry both. With
    // mass 2 and added mass 0.5 the hosts get 2.5 and the node's sum becomes 0.
    added[fe - 1] = -mass[fe - 1];
    // Cleared together with the contact slice, because the hosts already hold this force and it
    // would otherwise count twice.
    f[0] = f[1] = f[2] = 0.0;
    if (slice != nullptr)
      for (int d = 0; d < 3; ++d) slice[3 * std::int64_t{fe - 1} + d] = 0.0;
  }
  if (timed) timer_stop(kInternalForcesTimer);
}

void rebar_node_velocities() {
  RebarState& st = rebar_state;
  if (st.rebar_bar_count == 0) return;
  for (int p = 1; p <= st.rebar_part_count; ++p) rebar_part_real(p, rebar_part_r::kinetic_energy) = 0.0;
  const double dt = integration_state.dt;
  using namespace rebar_node_i;
  namespace nr = rebar_node_r;
  for (int r = 1; r <= st.rebar_node_count; ++r) {
    const std::int32_t* ir = &rebar_node_int(r, 1) - 1;
    double* rr = &rebar_node_real(r, 1) - 1;
    const int fe = ir[fe_node];
    double* v = pool_r + ip_node_velo + 3 * std::int64_t{fe - 1};
    const double m = pool_r[ip_node_mass + fe - 1];
    const int e = ir[host_element];
    const int type = ir[host_type];
    double* removed = rr + nr::removed_force;
    // Nodes without a host keep the velocity they came with but still count in the kinetic energy.
    if (e != 0) {
      double vh[3];
      element_point_velocity(e, type, rr + nr::xi, vh);
      if (ir[sliding] == 1) {
        const double* t = rr + nr::bar_direction;
        const double wt = dot(v, t), ht = dot(vh, t);
        // Velocity gained in this step from the axial force the bond did not pass on; a massless
        // node gets none.
        const double push = m > 0.0 ? dt * dot(removed, t) / m : 0.0;
        double* w = rr + nr::slide_velocity;
        for (int d = 0; d < 3; ++d) {
          w[d] = wt * t[d];
          // Across the bar the node follows the host, along it the node keeps its own speed plus
          // the push. With the bar along x, host velocity (1, 2, 0), own axial speed 3 and push
          // 0.5, the result is (3.5, 2, 0).
          v[d] = vh[d] - ht * t[d] + w[d] + push * t[d];
        }
      } else {
        v[0] = vh[0];
        v[1] = vh[1];
        v[2] = vh[2];
      }
    }
    rebar_part_real(ir[rebar_part], rebar_part_r::kinetic_energy) += 0.5 * m * dot(v, v);
    // Used once only: a node that the next transfer skips must not be pushed again by an old
    // force.
    removed[0] = removed[1] = removed[2] = 0.0;
  }
}
