#include "core/connectors/springs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/expressions/curve_queries.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/integration/nonfinite_values.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_ledger.h"
#include "core/output/result_files.h"
#include "core/stages/time_step.h"
#include "core/records/setup_records.h"

SpringState spring_state;
SpringHooks spring_hooks;

void reset_spring_state() { spring_state = SpringState{}; }

namespace {

constexpr int kLabelWidth = 30;
constexpr double kNoFailure = 1e20;
constexpr double kNoStep = 1e20;
constexpr double kSlopeStep = 1e-9;  // abscissa step of the tangent of a stiffness function
constexpr double kTwoSqrtTwo = 2.8284271247461903;

// Messages of the command.

// Input errors end the run; in the set-up-only mode the check goes on.
constexpr int kSeverity = 0;

// A function reference of a real field: its user ID, 0 for a plain number
// (and for a value that cannot be an ID).
int function_reference(double value) {
  return std::isfinite(value) && std::fabs(value) < 2e9 ? static_cast<int>(std::lround(value)) : 0;
}

int field_int(double value) { return static_cast<int>(std::lround(value)); }

// The springs whose ID an earlier spring already has, in input order (0: the
// first of its ID). Sorting keeps the set-up n log n whatever the IDs are.
std::vector<char> repeated_ids(int count, std::int64_t si) {
  std::vector<int> order(count);
  std::iota(order.begin(), order.end(), 1);
  auto id_of = [si](int j) { return setup_records::int_at(kCodeConnectorSpring, si, j, 1); };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return id_of(a) < id_of(b); });
  std::vector<char> repeated(count + 1, 0);
  for (int i = 1; i < count; ++i)
    if (id_of(order[i]) == id_of(order[i - 1])) repeated[order[i]] = 1;
  return repeated;
}

// The curve index of the function referenced by real field `real` of spring
// j (0 when the field holds a number); an unknown function is an input error
// at data-line field `field`.
int spring_function(int j, std::int64_t sr, int real, int field) {
  if (ip_rfcn[kCodeConnectorSpring] <= 0) return 0;
  const int id = function_reference(setup_records::function_at(kCodeConnectorSpring, sr, j, real));
  if (id == 0) return 0;
  const int curve = curve_u2i(id, 0);
  if (curve == 0) input_error(kCodeConnectorSpring, j, 1, field, kMessageInvalidFunctionId, kSeverity);
  return curve;
}

// The stable step of a spring of mass share m_s, stiffness k and damping
// ratio c (no limit without a positive stiffness and mass).
double spring_step_size(double m_s, double k, double c) {
  if (!(k > 0.0) || !(m_s > 0.0)) return kNoStep;
  return std::sqrt(m_s / k) * (std::sqrt(c * c + 1.0) - c);
}

// One row of "spring.out": time, ID, elongation, total force, damping force.
void write_spring_row(std::string& line, int id, double elongation, double force, double damping_force) {
  line.clear();
  put_e(line, run_clock.time, 13, 6);
  put_i(line, id, 10);
  put_e(line, elongation, 13, 5);
  put_e(line, force, 13, 5);
  put_e(line, damping_force, 13, 5);
  write_line(kSpringOutUnit, line);
}

void report_spring_failure(int id, int k, double failure_force) {
  if (echo_enabled == 0 || !unit_is_open(kReportUnit)) return;
  write_line(kReportUnit, "");
  write_line(kReportUnit, list_directed("Spring failure at time", run_clock.time));
  write_line(kReportUnit, list_directed("   ID:   ", static_cast<std::int32_t>(id), static_cast<std::int32_t>(k)));
  write_line(kReportUnit, list_directed("   force:", failure_force));
  flush_unit(kReportUnit);
}

// Position-weighted point and velocity-weighted velocity of the group
// entries first .. last (1-based); true when one of its nodes is free.
bool group_sums(int first, int last, const std::int32_t* nodes, const double* weights, const double* x,
                const double* v, const std::int32_t* node_free, double* point, double* velocity) {
  bool free = false;
  for (int d = 0; d < 3; ++d) point[d] = velocity[d] = 0.0;
  for (int e = first; e < last; ++e) {
    const std::int64_t n = nodes[e - 1] - 1;
    const double wp = weights[2 * std::int64_t{e - 1}];
    const double wv = weights[2 * std::int64_t{e - 1} + 1];
    for (int d = 0; d < 3; ++d) {
      point[d] += wp * x[3 * n + d];
      velocity[d] += wv * v[3 * n + d];
    }
    if (node_free != nullptr && node_free[n] == 1) free = true;
  }
  return free;
}

void spread_force(int first, int last, const std::int32_t* nodes, const double* weights, const double* force,
                  double sign, double* nodal_force) {
  for (int e = first; e < last; ++e) {
    const std::int64_t n = nodes[e - 1] - 1;
    const double w = sign * weights[2 * std::int64_t{e - 1}];
    for (int d = 0; d < 3; ++d) nodal_force[3 * n + d] += w * force[d];
  }
}

}  // namespace

void setup_spring_connectors() {
  using namespace setup_records;
  const int count = setup_records::count(kCodeConnectorSpring);
  spring_state.spring_count = count;
  if (count <= 0) return;
  const std::int64_t si = int_stride(kCodeConnectorSpring, 5);
  const std::int64_t sr = real_stride(kCodeConnectorSpring, 5);

  echo_heading("[ SPRING CONNECTORS ]");
  echo_blank_line();

  // Spring IDs: positive and unique (the ID is the spring's name in the
  // history and the failure report).
  const std::vector<char> repeated = repeated_ids(count, si);
  for (int j = 1; j <= count; ++j) {
    const int id = int_at(kCodeConnectorSpring, si, j, 1);
    if (id <= 0) input_error_value(kCodeConnectorSpring, j, 1, 1, kMessageInvalidCommandId, kSeverity, id);
    else if (repeated[j] != 0) input_error_value(kCodeConnectorSpring, j, 1, 1, kMessageMultiplyDefinedSpringId, kSeverity, id);
  }

  std::int32_t* i2u = pool_i + ip_spring_i2u;
  std::int32_t* ptr_sn = pool_i + ip_spring_ptr_sn;
  std::int32_t* ptr_mn = pool_i + ip_spring_ptr_mn;
  double* node_mass = pool_r + ip_node_mass;
  const double* x = pool_r + ip_node_coord;
  double& dt_spring = time_step_state.dt_spring;
  for (int j = 1; j <= count; ++j) {
    const int id = int_at(kCodeConnectorSpring, si, j, 1);
    const int node1_id = int_at(kCodeConnectorSpring, si, j, 2);
    const int node2_id = int_at(kCodeConnectorSpring, si, j, 3);
    const int direction = int_at(kCodeConnectorSpring, si, j, 4);
    const int n1 = node_u2i(node1_id, 0);
    const int n2 = node_u2i(node2_id, 0);
    if (n1 == 0) input_error(kCodeConnectorSpring, j, 1, 2, kMessageInvalidNodeId, kSeverity);
    if (n2 == 0) input_error(kCodeConnectorSpring, j, 1, 3, kMessageInvalidNodeId, kSeverity);

    const double m = real_at(kCodeConnectorSpring, sr, j, 1);
    double k = real_at(kCodeConnectorSpring, sr, j, 2);
    double c = real_at(kCodeConnectorSpring, sr, j, 3);
    double failure_force = real_at(kCodeConnectorSpring, sr, j, 4);
    if (failure_force == 0.0) failure_force = kNoFailure;

    const int stiffness_curve = spring_function(j, sr, 2, 5);
    if (stiffness_curve != 0)
      k = (load_curve(stiffness_curve, kSlopeStep) - load_curve(stiffness_curve, 0.0)) / kSlopeStep;
    const int damping_curve = spring_function(j, sr, 3, 6);
    if (damping_curve != 0) c = 0.0;

    // The spring's own mass is all the mass its stable step sees: without
    // it a stiff spring would have a zero step (and a negative mass a step
    // that is not a number).
    const bool stiff = k > 0.0 || stiffness_curve != 0;
    if (!(m >= 0.0) || (m == 0.0 && stiff))
      input_error(kCodeConnectorSpring, j, 1, 4, kMessageMassMustBePositive, kSeverity);

    dt_spring = std::min(dt_spring, spring_step_size(0.5 * m, k, c));

    echo_int("  SPRING ID                   ", id, kLabelWidth, 1);
    echo_int("  Node 1                      ", node1_id, kLabelWidth, 1);
    echo_int("  Node 2                      ", node2_id, kLabelWidth, 1);
    echo_real("  Mass                        ", m, kLabelWidth);
    if (stiffness_curve != 0)
      echo_int("  Stiffness function ID       ", curve_i2u(stiffness_curve), kLabelWidth, 1);
    else
      echo_real("  Stiffness                   ", k, kLabelWidth);
    if (damping_curve != 0)
      echo_int("  Damping function ID         ", curve_i2u(damping_curve), kLabelWidth, 1);
    else
      echo_real("  Damping                     ", c, kLabelWidth);
    echo_real("  Failure force               ", failure_force, kLabelWidth);
    echo_int("  Force direction flag        ", direction, kLabelWidth, 1);
    echo_blank_line();

    i2u[j - 1] = id;
    if (j == 1) ptr_sn[0] = ptr_mn[0] = 1;
    const std::int32_t s = ptr_sn[j - 1];
    const std::int32_t mi = ptr_mn[j - 1];
    pool_i[ip_spring_sn + s - 1] = n1;
    pool_i[ip_spring_mn + mi - 1] = n2;
    for (int w = 0; w < 2; ++w) {
      pool_r[ip_spring_ssf + 2 * std::int64_t{s - 1} + w] = 1.0;
      pool_r[ip_spring_msf + 2 * std::int64_t{mi - 1} + w] = 1.0;
    }
    ptr_sn[j] = s + 1;
    ptr_mn[j] = mi + 1;
    double length = 0.0;
    if (n1 > 0 && n2 > 0) {
      node_mass[n1 - 1] += 0.5 * m;
      node_mass[n2 - 1] += 0.5 * m;
      double u[3];
      for (int d = 0; d < 3; ++d) u[d] = x[3 * std::int64_t{n2 - 1} + d] - x[3 * std::int64_t{n1 - 1} + d];
      length = std::sqrt(dot_product(u, u));
    }
    double* record = pool_r + ip_spring_data + kSpringRecordReals * std::int64_t{j - 1};
    record[spring_field::mass - 1] = 0.5 * m;
    record[spring_field::length - 1] = length;
    record[spring_field::stiffness - 1] = -k;
    record[spring_field::damping - 1] = c;
    record[spring_field::failure_force - 1] = failure_force;
    record[spring_field::direction - 1] = direction;
    record[spring_field::stiffness_curve - 1] = stiffness_curve;
    record[spring_field::damping_curve - 1] = damping_curve;
  }
  echo_blank_line();
}

namespace {

// The node groups at the two ends of every spring (entries ptr[k - 1] ..
// ptr[k] - 1 of spring k, with their weights).
struct SpringEnds {
  const std::int32_t *ptr_sn, *ptr_mn, *sn, *mn;
  const double *ssf, *msf;
};

SpringEnds spring_ends() {
  return {pool_i + ip_spring_ptr_sn, pool_i + ip_spring_ptr_mn, pool_i + ip_spring_sn,
          pool_i + ip_spring_mn,     pool_r + ip_spring_ssf,    pool_r + ip_spring_msf};
}

}  // namespace

double spring_kinetic_energy(const double* v, const double* w) {
  const int users = spring_state.spring_count;
  const int total = users + spring_state.merge_spring_count;
  if (total <= 0) return 0.0;
  const auto [ptr_sn, ptr_mn, sn, mn, ssf, msf] = spring_ends();
  const std::int32_t* fail = pool_i + ip_spring_fail;
  const double* x = pool_r + ip_node_coord;
  double energy = 0.0;
  for (int k = 1; k <= total; ++k) {
    // Released ties carry no mass of their own; a broken spring's mass
    // moves on with its nodes.
    if (fail[k - 1] == 1 && k > users) continue;
    const double m_s = pool_r[ip_spring_data + kSpringRecordReals * std::int64_t{k - 1} + spring_field::mass - 1];
    double xs[3], vs[3], ws[3], xm[3], vm[3], wm[3];
    group_sums(ptr_sn[k - 1], ptr_sn[k], sn, ssf, x, v, nullptr, xs, vs);
    group_sums(ptr_sn[k - 1], ptr_sn[k], sn, ssf, x, w, nullptr, xs, ws);
    group_sums(ptr_mn[k - 1], ptr_mn[k], mn, msf, x, v, nullptr, xm, vm);
    group_sums(ptr_mn[k - 1], ptr_mn[k], mn, msf, x, w, nullptr, xm, wm);
    energy += 0.5 * m_s * (dot_product(vs, ws) + dot_product(vm, wm));
  }
  return energy;
}

void springs_step() {
  time_step_state.dt_spring = kNoStep;
  EnergyTotals& energy = energy_totals;
  energy.spring_elastic_energy = 0.0;
  energy.spring_kinetic_energy = 0.0;
  const int users = spring_state.spring_count;
  const int total = users + spring_state.merge_spring_count;
  if (total <= 0) return;

  const double time = run_clock.time;
  const double dt = run_clock.dt;
  // The ends moved by dt(n-1/2) v(n-1/2) since the previous step (nothing
  // before the first step).
  const double dt_before = first_step_of_run(integration_state) ? 0.0 : run_clock.dt_prev;
  const bool rows = integration_state.result_output_on != 0 && integration_state.history_due != 0 &&
                    unit_is_open(kSpringOutUnit);
  const std::int32_t* i2u = pool_i + ip_spring_i2u;
  const auto [ptr_sn, ptr_mn, sn, mn, ssf, msf] = spring_ends();
  std::int32_t* fail = pool_i + ip_spring_fail;
  const double* x = pool_r + ip_node_coord;
  const double* v = pool_r + ip_node_velo;
  double* nodal_force = pool_r + ip_node_force;
  const std::int32_t* node_free = named_array_empty(POOL_I, named_slot::ip_node_free) ? nullptr : pool_i + ip_node_free;
  double& dt_spring = time_step_state.dt_spring;
  std::string line;  // allocates only on steps that write rows

  for (int k = 1; k <= total; ++k) {
    double* record = pool_r + ip_spring_data + kSpringRecordReals * std::int64_t{k - 1};
    const bool user = k <= users;
    const double m_s = record[spring_field::mass - 1];
    if (fail[k - 1] == 1) {
      if (user && rows) write_spring_row(line, i2u[k - 1], 0.0, 0.0, 0.0);
      // A broken spring's mass stays on its nodes, which move on with it.
      if (user) {
        double xs[3], vs[3], xm[3], vm[3];
        group_sums(ptr_sn[k - 1], ptr_sn[k], sn, ssf, x, v, node_free, xs, vs);
        group_sums(ptr_mn[k - 1], ptr_mn[k], mn, msf, x, v, node_free, xm, vm);
        energy.spring_kinetic_energy += 0.5 * m_s * (dot_product(vs, vs) + dot_product(vm, vm));
      }
      continue;
    }
    const double length0 = record[spring_field::length - 1];
    double s3 = record[spring_field::stiffness - 1];
    double c = record[spring_field::damping - 1];
    const double failure_force = record[spring_field::failure_force - 1];
    const int direction = field_int(record[spring_field::direction - 1]);
    const int stiffness_curve = field_int(record[spring_field::stiffness_curve - 1]);
    const int damping_curve = field_int(record[spring_field::damping_curve - 1]);
    double damage = record[spring_field::damage - 1];

    double xs[3], vs[3], xm[3], vm[3];
    const bool free_s = group_sums(ptr_sn[k - 1], ptr_sn[k], sn, ssf, x, v, node_free, xs, vs);
    const bool free_m = group_sums(ptr_mn[k - 1], ptr_mn[k], mn, msf, x, v, node_free, xm, vm);
    if (!user && (free_s || free_m)) {
      // A node of the tie no longer belongs to any element: the tie is released.
      fail[k - 1] = 1;
      continue;
    }

    double u[3] = {xm[0] - xs[0], xm[1] - xs[1], xm[2] - xs[2]};
    double length = 0.0;
    normalize_vector(u, length);
    const double elongation = length - length0;
    double e = elongation;
    if (direction == 1) e = std::max(elongation, 0.0);
    else if (direction == 2) e = std::min(elongation, 0.0);
    const double dv[3] = {vm[0] - vs[0], vm[1] - vs[1], vm[2] - vs[2]};
    const double rate = dot_product(dv, u);

    // Elastic force along u and the tangent stiffness.
    double kt = 0.0;
    double magnitude = 0.0;
    if (stiffness_curve > 0) {
      const double f1 = load_curve(stiffness_curve, e);
      const double f2 = load_curve(stiffness_curve, e + kSlopeStep);
      // A value that is not finite ends the run naming the command; the
      // spring carries no force meanwhile.
      if (finite_load_value(f1, kCodeConnectorSpring, stiffness_curve) &&
          finite_load_value(f2, kCodeConnectorSpring, stiffness_curve)) {
        magnitude = f1;
        kt = (f2 - f1) / kSlopeStep;
      }
    } else if (s3 >= 0.0 && damping_curve == 0) {
      // Automatic penalty stiffness from the largest step seen so far.
      s3 = std::max(s3, dt);
      record[spring_field::stiffness - 1] = s3;
      kt = time == 0.0 || !(s3 > 0.0) ? 0.0 : 0.2 * m_s / (s3 * s3);
      magnitude = kt * e;
    } else {
      kt = -s3;
      magnitude = kt * e;
    }
    double force[3] = {magnitude * u[0], magnitude * u[1], magnitude * u[2]};

    // Damping. A softening stiffness (negative slope) gives no damping
    // rather than the root of a negative number.
    const double q = std::sqrt(std::max(kt, 0.0) * std::max(m_s, 0.0));
    double cd = 0.0;
    if (damping_curve > 0) {
      const double fd = load_curve(damping_curve, rate);
      if (rate != 0.0 && finite_load_value(fd, kCodeConnectorSpring, damping_curve)) {
        for (int d = 0; d < 3; ++d) force[d] += fd * u[d];
        cd = fd / rate;
        c = q > 0.0 ? cd / (2.0 * q) : 0.0;
      }
    } else {
      cd = s3 >= 0.0 ? 0.0 : kTwoSqrtTwo * c * q;
      for (int d = 0; d < 3; ++d) force[d] += cd * rate * u[d];
    }

    if (s3 < 0.0) dt_spring = std::min(dt_spring, spring_step_size(m_s, kt, c));

    if (!user && field_int(record[spring_field::merge_failure - 1]) != 0 && spring_hooks.merge_spring_damage != nullptr)
      spring_hooks.merge_spring_damage(k, e, kt, force, damage);

    const double total_force = dot_product(force, u);
    if (user && rows) write_spring_row(line, i2u[k - 1], e, total_force, cd * rate);

    // The damping work of the step from time n-1 to n by the trapezoid rule:
    // the mean of the damping forces of both times along the ends' relative
    // move dt(n-1/2) (v_m - v_s)(n-1/2). That is the step the kinetic energy
    // of the rows is centred on, so the balance stays flat from time 0 on.
    double* last_damping = record + spring_field::damping_force - 1;
    const double damping[3] = {cd * rate * u[0], cd * rate * u[1], cd * rate * u[2]};
    const double dissipated_before = 0.5 * dt_before * dot_product(last_damping, dv);

    if (total_force > failure_force) {
      fail[k - 1] = 1;
      record[spring_field::failure_force - 1] = 0.0;
      if (user) report_spring_failure(i2u[k - 1], k, failure_force);
      // The elastic energy the spring held is released by the break, and
      // its mass moves on with its nodes.
      energy.spring_dissipated_energy += 0.5 * kt * e * e + dissipated_before;
      energy.spring_kinetic_energy += 0.5 * m_s * (dot_product(vs, vs) + dot_product(vm, vm));
      for (int d = 0; d < 3; ++d) last_damping[d] = 0.0;
      continue;
    }

    energy.spring_dissipated_energy += dissipated_before + 0.5 * dt_before * cd * rate * rate;
    for (int d = 0; d < 3; ++d) last_damping[d] = damping[d];
    energy.spring_elastic_energy += 0.5 * kt * e * e;
    energy.spring_kinetic_energy += 0.5 * m_s * (dot_product(vs, vs) + dot_product(vm, vm));
    spread_force(ptr_sn[k - 1], ptr_sn[k], sn, ssf, force, 1.0, nodal_force);
    spread_force(ptr_mn[k - 1], ptr_mn[k], mn, msf, force, -1.0, nodal_force);
    record[spring_field::damage - 1] = damage;
  }
}
