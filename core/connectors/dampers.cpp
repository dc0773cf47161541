/*
 * Sets up dampers that join two parts and computes their forces, energies and output rows in the
 * time step. setup_dampers checks the input records, finds both sides, stores lists, weights and
 * reference offsets, and adds the damper mass to the nodes. dampers_step then calls damper_forces,
 * which measures axial, shear and angular deformation, evaluates the curves and spreads the result
 * over the side nodes through couple_forces. The per-entry forces it leaves behind are what
 * damper_work integrates into work, and the next force call reads that work for the energy totals.
 * The integer and real records of each damper carry its state from step to step.
 */
#include "core/connectors/dampers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/connectors/connector_search.h"
#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/expressions/curve_queries.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/integration/nonfinite_values.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_ledger.h"
#include "core/output/result_files.h"
#include "core/stages/time_step.h"
#include "core/records/part_data.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kLabel = 30;
constexpr int kTitleWidth = 160;
constexpr double kDegreesPerRadian = 57.29579143313326;  // 180 / 3.141592

constexpr int kSeverity = 1;

// Real fields (1-based) of the damper record.
namespace dr {
// Start positions within the real record; code subtracts one to index it. The entries ps, pm,
// offset, previous, curve_values, factors and the two natural points each cover three consecutive
// values.
constexpr int ps = 1, pm = 4, unloading = 7, stiffness = 8, mass = 10, mass_h2 = 11, offset = 12;
constexpr int previous = 15, curve_values = 18, factors = 21, dissipated = 24, work = 50;
constexpr int slave_natural = 51, master_natural = 54;
}  // namespace dr

std::int32_t* damper_ints(int k) { return pool_i + ip_damper_idata + std::int64_t{kDamperInts} * (k - 1); }
double* damper_reals(int k) { return pool_r + ip_damper_rdata + std::int64_t{kDamperReals} * (k - 1); }

// Curve index 0 stands for no curve and yields zero, so that component adds no force or moment.
double curve_or_zero(int curve, double x) { return curve != 0 ? load_curve(curve, x) : 0.0; }

// Lever sums of one side about the moment direction m_hat and the couple
// forces: f_k = sign (w_k (F - q n)) or sign (w_k (F + q rho n)).
void couple_forces(int first, int last, const std::int32_t* nodes, const double* weights, const double* x,
                   const double* p, const double* n, const double* m_hat, double moment, const double* f,
                   double sign, double* entry_force, double* nodal_force) {
  // Lever of entry e about m_hat: its length, and whether it turns along n.
  auto lever = [&](int e, double& len) {
    // The cross product of arm and m_hat has the distance from the moment axis as its length. For
    // an arm along x and m_hat along y it points along z, so with n along z the node belongs to
    // the positive group. A zero m_hat puts every node in the other group.
    double arm[3], c[3];
    for (int d = 0; d < 3; ++d) arm[d] = x[3 * std::int64_t{nodes[e - 1] - 1} + d] - p[d];
    cross_product(arm, m_hat, c);
    normalize_vector(c, len);
    return dot_product(c, n) > 0.0;
  };
  // The tiny starting values keep both divisions below finite when one group is empty or when
  // there is no moment.
  double lp = 1e-20, ln = 1e-20, wp = 1e-20, wn = 1e-20;
  for (int e = first; e <= last; ++e) {
    double len = 0.0;
    const double w = weights[e - 1];
    if (lever(e, len)) {
      lp += w * len;
      wp += w;
    } else {
      ln += w * len;
      wn += w;
    }
  }
  // The ratio rho makes the couple forces along n cancel, since q wp = q rho wn, and q then scales
  // them to the moment. Two nodes of weight 0.5 at lever 1 on opposite sides with moment 10 give
  // rho = 1 and q = 10: forces of 5 each, turning with 5 + 5 = 10.
  const double rho = wp / wn;
  const double q = moment / (lp + rho * ln);
  for (int e = first; e <= last; ++e) {
    double len = 0.0;
    const double w = weights[e - 1];
    const double s = lever(e, len) ? -q : q * rho;
    double* fe = entry_force + 3 * std::int64_t{e - 1};
    double* fn = nodal_force + 3 * std::int64_t{nodes[e - 1] - 1};
    for (int d = 0; d < 3; ++d) {
      // The entry force is overwritten because it belongs to this damper alone, and damper_work
      // reads it later. The nodal force is accumulated because nodes can be shared.
      fe[d] = sign * w * (f[d] + s * n[d]);
      fn[d] += fe[d];
    }
  }
}

void write_title_table(int count, std::int64_t sc) {
  // With the echo off this returns before damper.out is opened here, and damper_forces writes rows
  // only while that unit is open.
  if (echo_enabled == 0) return;
  UnitOptions o;
  o.action = UnitAction::write;
  if (!open_unit(kDamperOutUnit, output_path("damper.out"), o)) return;
  static constexpr std::string_view kRule = "#--------------------------------------------------------------|--------|";
  write_line(kDamperOutUnit, kRule);
  write_line(kDamperOutUnit, "#                            title                             |   id   |");
  write_line(kDamperOutUnit, kRule);
  for (int k = 1; k <= count; ++k) {
    const int id = setup_records::int_at(kCodeConnectorDamper, sc, k, 1);
    const std::string display = title_with_id(setup_records::text_at(kCodeConnectorDamper, kTitleWidth, k), id);
    // The title is cut to 60 characters and the line is padded to 62, which keeps the ID column
    // aligned for short titles.
    std::string line = "#%" + display.substr(0, 60);
    line.resize(62, ' ');
    put_i(line, id, 10);
    write_line(kDamperOutUnit, line);
  }
  write_line(kDamperOutUnit, "#");
}

}  // namespace

// Works in passes: check the records and find the sides, allocate once the totals are known, fill
// the records, then add the masses. Weights can only be written after the lists exist, and the
// masses need the weights.
void setup_dampers() {
  using namespace setup_records;
  const int count = setup_records::count(kCodeConnectorDamper);
  // Stays zero until the end of the set-up, so dampers_step does nothing while the arrays are
  // incomplete.
  integration_state.damper_count = 0;
  if (count <= 0) return;
  const std::int64_t si = int_stride(kCodeConnectorDamper, 10);
  const std::int64_t sr = real_stride(kCodeConnectorDamper, 5);
  write_title_table(count, si);

  // Both sides of every damper, then the arrays at their exact sizes.
  std::vector<ConnectorSide> slaves(count), masters(count);
  std::int64_t slave_total = 0, master_total = 0;
  for (int k = 1; k <= count; ++k) {
    const int slave_id = int_at(kCodeConnectorDamper, si, k, 2);
    const int master_id = int_at(kCodeConnectorDamper, si, k, 3);
    const int csys_id = int_at(kCodeConnectorDamper, si, k, 4);
    for (int c = 0; c < 4; ++c) {
      const int id = int_at(kCodeConnectorDamper, si, k, 6 + c);
      // Curve ID 0 is allowed and means that the curve is left out; other IDs must resolve.
      if (id != 0 && curve_u2i(id, 0) == 0) input_error(kCodeConnectorDamper, k, 3, 1 + c, kMessageInvalidCurveId, kSeverity);
    }
    const int csys = csys_u2i(csys_id, 0);
    if (csys == 0) input_error(kCodeConnectorDamper, k, 2, 3, kMessageInvalidCoordinateSystemIdSpelled, kSeverity);
    // Values that divide: the mass (the time step and the nodal masses) and
    // the stiffness (the time step).
    const double m = real_at(kCodeConnectorDamper, sr, k, 3);
    const double stiff = real_at(kCodeConnectorDamper, sr, k, 5);
    for (int j = 1; j <= 5; ++j)
      if (!std::isfinite(real_at(kCodeConnectorDamper, sr, k, j)))
        input_error(kCodeConnectorDamper, k, 2, 3 + j, kMessageInvalidValue, kSeverity);
    // The negated comparisons here and for the stiffness also catch NaN. A zero stiffness is
    // accepted: it switches off the limit on force changes in damper_forces.
    if (!(m > 0.0)) input_error(kCodeConnectorDamper, k, 2, 6, kMessageMassMustBePositive, kSeverity);
    if (!(stiff >= 0.0)) input_error(kCodeConnectorDamper, k, 2, 8, kMessageInvalidValue, kSeverity);
    const int slave_part = part_u2i(slave_id, 0);
    const int master_part = part_u2i(master_id, 0);
    if (slave_part == 0) input_error(kCodeConnectorDamper, k, 2, 1, kMessageInvalidPartId, kSeverity);
    if (master_part == 0) input_error(kCodeConnectorDamper, k, 2, 2, kMessageInvalidPartId, kSeverity);
    // Without a frame or a part there is nothing to search. Both sides stay empty, and the loop
    // goes on to check the remaining dampers.
    if (csys == 0 || slave_part == 0 || master_part == 0) continue;
    // The frame holds the origin in its first three values and the axis direction in the next
    // three; values 6 to 11 are the two in-plane axes used below.
    const double* frame = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (csys - 1);
    const double radius = real_at(kCodeConnectorDamper, sr, k, 1);
    const double half_height = real_at(kCodeConnectorDamper, sr, k, 2);
    if (!find_connector_side(slave_part, frame, frame + 3, radius, half_height, true, slaves[k - 1]) ||
        !find_connector_side(master_part, frame, frame + 3, radius, half_height, true, masters[k - 1]))
      input_error(kCodeConnectorDamper, k, 2, 3, kMessageNotEnoughNodesNearOrigin, kSeverity);
    slave_total += static_cast<std::int64_t>(slaves[k - 1].nodes.size());
    master_total += static_cast<std::int64_t>(masters[k - 1].nodes.size());
  }
  // Every node entry carries three force components, so the limit of 2147483647 / 3 = 715827882
  // entries keeps their number within 32 bits.
  if (slave_total + master_total > INT32_MAX / 3) input_error(kCodeConnectorDamper, 1, 2, 4, kMessageInvalidValue, kSeverity);

  db_extend_long("ip_damper_idata", 0, std::int64_t{kDamperInts} * count, "i");
  db_extend_long("ip_damper_rdata", 0, std::int64_t{kDamperReals} * count, "r");
  store_connector_sides(slaves, masters,
                        {"ip_damper_ptr_snode", "ip_damper_ptr_mnode", "ip_damper_snode", "ip_damper_mnode",
                         "ip_damper_sfun", "ip_damper_mfun", "ip_damper_sforce", "ip_damper_mforce", "r",
                         &ip_damper_ptr_snode, &ip_damper_ptr_mnode, &ip_damper_snode, &ip_damper_mnode});

  echo_heading("[ DAMPERS ]");
  echo_blank_line();
  double& dt_damper = time_step_state.dt_damper;
  const std::int32_t* ptr_s = pool_i + ip_damper_ptr_snode;
  const std::int32_t* ptr_m = pool_i + ip_damper_ptr_mnode;
  for (int k = 1; k <= count; ++k) {
    const ConnectorSide& slave = slaves[k - 1];
    const ConnectorSide& master = masters[k - 1];
    const int csys = csys_u2i(int_at(kCodeConnectorDamper, si, k, 4), 0);
    double* r = damper_reals(k);
    std::int32_t* ints = damper_ints(k);
    const double m = real_at(kCodeConnectorDamper, sr, k, 3);
    const double h = real_at(kCodeConnectorDamper, sr, k, 2);
    const double stiff = real_at(kCodeConnectorDamper, sr, k, 5);
    if (csys > 0) {
      const double* frame = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (csys - 1);
      double e1[3] = {frame[6], frame[7], frame[8]}, e2[3] = {frame[9], frame[10], frame[11]};
      // Fills this damper's slices of the weight arrays and writes both side points into its
      // record. The reference offset below is computed from those points, so this has to run
      // first.
      connector_side_weights(slave, master, frame, frame + 3, e1, e2, pool_r + ip_damper_sfun + ptr_s[k - 1] - 1,
                             pool_r + ip_damper_mfun + ptr_m[k - 1] - 1, r + dr::ps - 1, r + dr::pm - 1);
    }
    ints[0] = int_at(kCodeConnectorDamper, si, k, 1);
    ints[1] = 1;
    ints[2] = slave.element;
    ints[3] = slave.type;
    ints[4] = slave.axis;
    ints[5] = master.element;
    ints[6] = master.type;
    ints[7] = master.axis;
    for (int c = 0; c < 4; ++c) {
      const int id = int_at(kCodeConnectorDamper, si, k, 6 + c);
      // Slots 10 to 13 hold curve indices for the axial force, the shear force, the moment over
      // the angle and the axial rate factor, in that order. Storing indices spares the step the ID
      // lookup.
      ints[10 + c] = id != 0 ? curve_u2i(id, 0) : 0;
    }
    std::copy_n(slave.natural, 3, r + dr::slave_natural - 1);
    std::copy_n(master.natural, 3, r + dr::master_natural - 1);
    r[dr::unloading - 1] = real_at(kCodeConnectorDamper, sr, k, 4);
    r[dr::stiffness - 1] = stiff;
    r[dr::mass - 1] = m;
    r[dr::mass_h2 - 1] = m * h * h;
    for (int d = 0; d < 3; ++d) {
      // The initial vector from slave to master point is the undeformed state, so deformation
      // starts at zero. The factors start at 1, meaning unscaled curve values.
      r[dr::offset - 1 + d] = r[dr::pm - 1 + d] - r[dr::ps - 1 + d];
      r[dr::factors - 1 + d] = 1.0;
    }
    // Stable step from the stiffer of k and the secant slopes of the
    // damper's own force curves.
    double k_e = stiff;
    // Just the first two curves give forces; the other two give a moment and a factor, whose
    // slopes are not stiffnesses of this kind.
    for (int c = 0; c < 2; ++c)
      if (ints[10 + c] != 0) {
        double slope = 0.0;
        curve_max_secant_slope(ints[10 + c], slope);
        k_e = std::max(k_e, slope);
      }
    // For m = 1 and k_e = 1e6 the limit is 0.5 * sqrt(1e-6) = 5e-4. The shared minimum is only
    // ever lowered, and a damper with zero k_e sets no limit.
    if (k_e > 0.0 && m > 0.0) dt_damper = std::min(dt_damper, 0.5 * std::sqrt(m / k_e));

    std::string title;
    int titled = 0;
    copy_title(text_at(kCodeConnectorDamper, kTitleWidth, k), title, titled);
    echo_int("  DAMPER ID                   ", ints[0], kLabel, 1);
    echo_text("  TITLE                       ", title, kLabel);
    echo_int("  Slave part ID               ", int_at(kCodeConnectorDamper, si, k, 2), kLabel, 1);
    echo_int("  Master part ID              ", int_at(kCodeConnectorDamper, si, k, 3), kLabel, 1);
    echo_int("  Coordinate system ID        ", int_at(kCodeConnectorDamper, si, k, 4), kLabel, 1);
    echo_real("  R                           ", real_at(kCodeConnectorDamper, sr, k, 1), kLabel);
    echo_real("  h                           ", h, kLabel);
    echo_blank_line();
  }

  // Half the mass to each side, spread by the weights.
  double* node_mass = pool_r + ip_node_mass;
  // The weights of a side sum to one, so the additions on each side total half the damper mass.
  for (int k = 1; k <= count; ++k) {
    const double half = 0.5 * damper_reals(k)[dr::mass - 1];
    for (int e = ptr_s[k - 1]; e < ptr_s[k]; ++e)
      node_mass[pool_i[ip_damper_snode + e - 1] - 1] += half * pool_r[ip_damper_sfun + e - 1];
    for (int e = ptr_m[k - 1]; e < ptr_m[k]; ++e)
      node_mass[pool_i[ip_damper_mnode + e - 1] - 1] += half * pool_r[ip_damper_mfun + e - 1];
  }
  integration_state.damper_count = count;
}

void damper_forces() {
  const int count = integration_state.damper_count;
  EnergyTotals& energy = energy_totals;
  // The totals are rebuilt from the damper records on each call, so they must start from zero
  // here.
  energy.damper_elastic_energy = 0.0;
  energy.damper_dissipated_energy = 0.0;
  const double dt = run_clock.dt;
  const bool rows = integration_state.result_output_on != 0 && integration_state.history_due != 0 &&
                    unit_is_open(kDamperOutUnit);
  const ConnectorSideLists lists{pool_i + ip_damper_ptr_snode, pool_i + ip_damper_ptr_mnode, pool_i + ip_damper_snode,
                                 pool_i + ip_damper_mnode,      pool_r + ip_damper_sfun,      pool_r + ip_damper_mfun};
  const std::int32_t* ptr_s = lists.ptr_slave;
  const std::int32_t* ptr_m = lists.ptr_master;
  const std::int32_t* sn = lists.slave_nodes;
  const std::int32_t* mn = lists.master_nodes;
  const double* sw = lists.slave_weights;
  const double* mw = lists.master_weights;
  double* sf = pool_r + ip_damper_sforce;
  double* mf = pool_r + ip_damper_mforce;
  const double* x = pool_r + ip_node_coord;
  const double* normals = named_array_empty(POOL_R, named_slot::ip_node_norm) ? nullptr : pool_r + ip_node_norm;
  double* nodal_force = pool_r + ip_node_force;
  std::string line;  // allocates only on steps that write rows

  for (int k = 1; k <= count; ++k) {
    const std::int32_t* ints = damper_ints(k);
    double* r = damper_reals(k);
    const int s0 = ptr_s[k - 1], s1 = ptr_s[k] - 1, m0 = ptr_m[k - 1], m1 = ptr_m[k] - 1;
    // Cleared before anything can skip this damper, so that damper_work finds zero forces, not
    // those of an earlier step, when a curve value is not finite.
    std::fill(sf + 3 * std::int64_t{s0 - 1}, sf + 3 * std::int64_t{s1}, 0.0);
    std::fill(mf + 3 * std::int64_t{m0 - 1}, mf + 3 * std::int64_t{m1}, 0.0);
    double ps[3], pm[3], d[3];
    connector_side_points(lists, k, x, ps, pm);
    for (int i = 0; i < 3; ++i) d[i] = pm[i] - ps[i];
    double ns[3], nm[3];
    // Both directions are turned to agree with d, from slave to master, which fixes the signs of
    // compression and force below.
    connector_side_normal(ints[2], ints[3], ints[4], r + dr::slave_natural - 1, sn + s0 - 1, s1 - s0 + 1, normals, d,
                          ns);
    connector_side_normal(ints[5], ints[6], ints[7], r + dr::master_natural - 1, mn + m0 - 1, m1 - m0 + 1, normals, d,
                          nm);

    // Deformation and its rates.
    double u[3], ut[3];
    for (int i = 0; i < 3; ++i) u[i] = d[i] - r[dr::offset - 1 + i];
    const double un = dot_product(u, nm);
    for (int i = 0; i < 3; ++i) ut[i] = u[i] - un * nm[i];
    // Positive when the sides approach. An initial gap of 10 that shrinks to 8 along nm gives un =
    // -2 and c = 2.
    const double c = -un;
    double tdir[3] = {ut[0], ut[1], ut[2]};
    double s = 0.0;
    normalize_vector(tdir, s);
    double* prev = r + dr::previous - 1;
    double* fprev = r + dr::curve_values - 1;
    double* gprev = r + dr::factors - 1;
    // Rates are backward differences against the values stored at the end of the previous call, so
    // dt must not be zero.
    const double cr = (c - prev[0]) / dt, sr = (s - prev[1]) / dt;
    const double ru = r[dr::unloading - 1], stiff = r[dr::stiffness - 1];

    double gn = 1.0;
    // Moving away from c = 0 in either direction is loading and takes the rate curve at |cr|, or 1
    // without one. Moving back is unloading: with ru = 0.3 the factor is 0.7. At zero rate the
    // factor stays 1.
    if ((cr > 0.0 && c >= 0.0) || (cr < 0.0 && c <= 0.0)) gn = ints[13] != 0 ? load_curve(ints[13], std::fabs(cr)) : 1.0;
    else if (cr != 0.0) gn = 1.0 - ru;
    // s is a length and cannot be negative, so a falling value always means unloading. The same
    // holds for the angle phi.
    double gs = sr < 0.0 ? 1.0 - ru : 1.0;

    double a[3], phi_len = 0.0;
    cross_product(ns, nm, a);
    normalize_vector(a, phi_len);
    // The length of the cross product of two unit vectors is the sine of their angle, so phi lies
    // between 0 and 90 degrees. The cap at 1 keeps rounding from pushing asin out of its range.
    const double phi = std::asin(std::min(phi_len, 1.0)) * kDegreesPerRadian;
    const double phir = (phi - prev[2]) / dt;
    const double gphi = phir < 0.0 ? 1.0 - ru : 1.0;

    const double fc = curve_or_zero(ints[10], c), fs = curve_or_zero(ints[11], s), fphi = curve_or_zero(ints[12], phi);
    // A curve value that is not finite ends the run naming the command; the
    // damper adds nothing meanwhile.
    if (!finite_load_value(gn, kCodeConnectorDamper, ints[13]) || !finite_load_value(fc, kCodeConnectorDamper, ints[10]) ||
        !finite_load_value(fs, kCodeConnectorDamper, ints[11]) || !finite_load_value(fphi, kCodeConnectorDamper, ints[12]))
      continue;
    double mr[3];
    // Acts about the common normal of ns and nm, with the sign reversed against the tilt.
    for (int i = 0; i < 3; ++i) mr[i] = -gphi * fphi * a[i];

    // Limit of the force change per step (a zero curve value leaves the factor).
    if (stiff != 0.0) {
      // The force may change by no more than stiffness times the deformation increment. From 100,
      // with stiffness 1000 and an increment of 0.01, the bound is 10: a target of 150 becomes
      // 110. The factor absorbs the cut, so the next step starts from the limited force.
      const double fn_prev = gprev[0] * fprev[0], dfn = stiff * cr * dt;
      if (std::fabs(gn * fc - fn_prev) > std::fabs(dfn) && fc != 0.0) gn = (fn_prev + dfn) / fc;
      const double fs_prev = gprev[1] * fprev[1], dfs = stiff * sr * dt;
      if (std::fabs(gs * fs - fs_prev) > std::fabs(dfs) && fs != 0.0) gs = (fs_prev + dfs) / fs;
    }
    // Energy of the part of the curve force that the factor takes away or adds, by the trapezoidal
    // rule with the half applied in e_inc. An increment of 0.01 with gn = 0.7 and curve values of
    // 100 gives 0.01 * 0.3 * 200 = 0.6, hence 0.3.
    const double en = gn != 1.0 ? std::fabs(cr) * dt * std::fabs(1.0 - gn) * (fprev[0] + fc) : 0.0;
    const double es = gs < 1.0 ? std::fabs(sr) * dt * (1.0 - gs) * (fprev[1] + fs) : 0.0;
    const double ephi = gphi < 1.0 ? std::fabs(phir) * dt * (1.0 - gphi) * (fprev[2] + fphi) : 0.0;
    const double e_inc = 0.5 * (en + es + ephi);
    // Stored after the limit and the energies, which still need the old values. Curve values are
    // kept unscaled; the force of a step is factor times curve value.
    gprev[0] = gn;
    gprev[1] = gs;
    gprev[2] = gphi;
    fprev[0] = fc;
    fprev[1] = fs;
    fprev[2] = fphi;

    const double f_n = gn * fc, f_s = gs * fs;
    double force[3], fxd[3], moment[3];
    // This is the force on the master side: compression pushes it along nm, and shear is pulled
    // back against its displacement.
    for (int i = 0; i < 3; ++i) force[i] = f_n * nm[i] - f_s * tdir[i];
    cross_product(force, d, fxd);
    for (int i = 0; i < 3; ++i) moment[i] = mr[i] + fxd[i];
    double m_hat[3] = {moment[0], moment[1], moment[2]};
    double m_len = 0.0;
    normalize_vector(m_hat, m_len);
    // The slave side takes the force with sign -1 and the master side with +1. As the weights sum
    // to one and the couple forces cancel within a side, the two resultants are opposite and
    // equal.
    couple_forces(s0, s1, sn, sw, x, ps, ns, m_hat, m_len, force, -1.0, sf, nodal_force);
    couple_forces(m0, m1, mn, mw, x, pm, nm, m_hat, m_len, force, 1.0, mf, nodal_force);

    r[dr::dissipated - 1] += e_inc;
    // The elastic part is the work accumulated by damper_work up to its latest call, less the
    // dissipation including this step.
    const double we = r[dr::work - 1] - r[dr::dissipated - 1];
    energy.damper_elastic_energy += we;
    energy.damper_dissipated_energy += r[dr::dissipated - 1];
    for (int i = 0; i < 3; ++i) {
      r[dr::ps - 1 + i] = ps[i];
      r[dr::pm - 1 + i] = pm[i];
    }
    // Replaced only at the end, because the rates above compare against the previous step's
    // values.
    prev[0] = c;
    prev[1] = s;
    prev[2] = phi;

    if (rows) {
      line.clear();
      put_e(line, run_clock.time, 13, 6);
      put_i(line, ints[0], 10);
      // Columns after time and ID: axial force, shear force, moment, c, s, elastic energy and
      // dissipated energy.
      for (double v : {f_n, f_s, m_len, c, s, we, r[dr::dissipated - 1]}) put_e(line, v, 13, 5);
      if (!write_line(kDamperOutUnit, line)) result_file_io_error(kDamperOutUnit, "damper.out", "a row cannot be written");
    }
  }
}

void dampers_step() {
  // Without dampers the pool arrays may not have been set up, so the force routine must not run.
  if (integration_state.damper_count <= 0) return;
  damper_forces();
}

// Needs the entry forces left by damper_forces, and each call adds the work of half a step. The
// stored forces act on the nodes, so the minus sign gives the work done on the damper: p = -200
// with dt = 1e-6 adds 1e-4.
void damper_work() {
  const int count = integration_state.damper_count;
  const double dt = run_clock.dt;
  const std::int32_t* ptr_s = pool_i + ip_damper_ptr_snode;
  const std::int32_t* ptr_m = pool_i + ip_damper_ptr_mnode;
  for (int k = 1; k <= count; ++k) {
    // The next damper's pointer serves as the exclusive end that side_power expects.
    const double p = side_power(ptr_s[k - 1], ptr_s[k], pool_i + ip_damper_snode, pool_r + ip_damper_sforce) +
                     side_power(ptr_m[k - 1], ptr_m[k], pool_i + ip_damper_mnode, pool_r + ip_damper_mforce);
    damper_reals(k)[dr::work - 1] += -0.5 * dt * p;
  }
}
