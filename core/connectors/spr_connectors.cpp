#include "core/connectors/spr_connectors.h"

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
#include "core/database/run_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_ledger.h"
#include "core/output/result_files.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kLabel = 30;
constexpr int kTitleWidth = 80;
constexpr double kTwoOverPi = 0.6366197723675814;

constexpr int kSeverity = 1;

// Real fields (1-based) of the record.
namespace sr {
constexpr int ps = 1, pm = 4, half_mass = 10, inertia = 11, offset = 12, length = 15, radius = 16;
constexpr int law = 20, damage = 29, height = 30, cylinders = 31, display_radius = 43, display_damage = 45;
constexpr int energy = 50, slave_natural = 51, master_natural = 54;
}  // namespace sr

std::int32_t* spr_ints(int k) { return pool_i + ip_spr_idata + std::int64_t{kSprInts} * (k - 1); }
double* spr_reals(int k) { return pool_r + ip_spr_rdata + std::int64_t{kSprReals} * (k - 1); }

// Softening shape: rises as 1 - (1 - D/x)^6 to 1 at D = x, then falls
// linearly to 0 at D = 1.
double shape(double damage, double x) {
  if (damage < x) return 1.0 - std::pow(1.0 - damage / x, 6);
  return 1.0 - (damage - x) / (1.0 - x);
}

void display_cylinders(double* r, const double* ps, const double* ns, const double* pm, const double* nm) {
  const double half = 0.5 * r[sr::height - 1];
  for (int d = 0; d < 3; ++d) {
    r[sr::cylinders - 1 + d] = ps[d] - half * ns[d];
    r[sr::cylinders + 2 + d] = ps[d] + half * ns[d];
    r[sr::cylinders + 5 + d] = pm[d] - half * nm[d];
    r[sr::cylinders + 8 + d] = pm[d] + half * nm[d];
  }
}

}  // namespace

void setup_spr_connectors() {
  using namespace setup_records;
  const int count = setup_records::count(kCodeConnectorSpr);
  integration_state.spr_count = 0;
  if (count <= 0) return;
  const std::int64_t si = int_stride(kCodeConnectorSpr, 7);
  const std::int64_t sreal = real_stride(kCodeConnectorSpr, 16);

  std::vector<ConnectorSide> slaves(count), masters(count);
  for (int k = 1; k <= count; ++k) {
    const int csys = csys_u2i(int_at(kCodeConnectorSpr, si, k, 4), 0);
    if (csys == 0) input_error(kCodeConnectorSpr, k, 1, 4, kMessageInvalidCoordinateSystemIdSpelled, kSeverity);
    const int slave_part = part_u2i(int_at(kCodeConnectorSpr, si, k, 2), 0);
    const int master_part = part_u2i(int_at(kCodeConnectorSpr, si, k, 3), 0);
    if (slave_part == 0) input_error(kCodeConnectorSpr, k, 1, 2, kMessageInvalidPartId, kSeverity);
    if (master_part == 0) input_error(kCodeConnectorSpr, k, 1, 3, kMessageInvalidPartId, kSeverity);
    // The law divides by dn, dt, xin, xit, 1 - xin, 1 - xit and the exponents.
    auto value = [&](int j) { return real_at(kCodeConnectorSpr, sreal, k, j); };
    for (int j = 1; j <= 12; ++j)
      if (!std::isfinite(value(j))) input_error(kCodeConnectorSpr, k, j <= 8 ? 2 : 3, (j - 1) % 8 + 1, kMessageInvalidValue, kSeverity);
    for (int j : {6, 7}) 
      if (!(value(j) > 0.0)) input_error(kCodeConnectorSpr, k, 2, j, kMessageInvalidValue, kSeverity);
    if (!(value(8) > 0.0 && value(8) < 1.0)) input_error(kCodeConnectorSpr, k, 2, 8, kMessageInvalidValue, kSeverity);
    if (!(value(9) > 0.0 && value(9) < 1.0)) input_error(kCodeConnectorSpr, k, 3, 1, kMessageInvalidValue, kSeverity);
    for (int j : {10, 11, 12})
      if (value(j) == 0.0) input_error(kCodeConnectorSpr, k, 3, j - 8, kMessageInvalidValue, kSeverity);
    if (csys == 0 || slave_part == 0 || master_part == 0) continue;
    const double* frame = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (csys - 1);
    if (!find_connector_side(slave_part, frame, frame + 3, value(1), value(2), false, slaves[k - 1]) ||
        !find_connector_side(master_part, frame, frame + 3, value(1), value(2), false, masters[k - 1]))
      input_error(kCodeConnectorSpr, k, 1, 4, kMessageNotEnoughNodesNearOrigin, kSeverity);
  }

  db_extend_long("ip_spr_idata", 0, std::int64_t{kSprInts} * count, "i");
  db_extend_long("ip_spr_rdata", 0, std::int64_t{kSprReals} * count, "r");
  store_connector_sides(slaves, masters,
                        {"ip_spr_ptr_snode", "ip_spr_ptr_mnode", "ip_spr_snode", "ip_spr_mnode", "ip_spr_sfun",
                         "ip_spr_mfun", "ip_spr_sforce", "ip_spr_mforce", "s", &ip_spr_ptr_snode, &ip_spr_ptr_mnode,
                         &ip_spr_snode, &ip_spr_mnode});

  echo_heading("[ SPR CONNECTORS ]");
  echo_blank_line();
  const std::int32_t* ptr_s = pool_i + ip_spr_ptr_snode;
  const std::int32_t* ptr_m = pool_i + ip_spr_ptr_mnode;
  const double* normals = named_array_empty(POOL_R, named_slot::ip_node_norm) ? nullptr : pool_r + ip_node_norm;
  for (int k = 1; k <= count; ++k) {
    const ConnectorSide& slave = slaves[k - 1];
    const ConnectorSide& master = masters[k - 1];
    auto value = [&](int j) { return real_at(kCodeConnectorSpr, sreal, k, j); };
    std::int32_t* ints = spr_ints(k);
    double* r = spr_reals(k);
    const int csys = csys_u2i(int_at(kCodeConnectorSpr, si, k, 4), 0);
    double nm[3] = {0.0, 0.0, 0.0};
    if (csys > 0) {
      const double* frame = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (csys - 1);
      double e1[3] = {frame[6], frame[7], frame[8]}, e2[3] = {frame[9], frame[10], frame[11]};
      connector_side_weights(slave, master, frame, frame + 3, e1, e2, pool_r + ip_spr_sfun + ptr_s[k - 1] - 1,
                             pool_r + ip_spr_mfun + ptr_m[k - 1] - 1, r + sr::ps - 1, r + sr::pm - 1);
      connector_side_normal(master.element, master.type, master.axis, master.natural, master.nodes.data(),
                            static_cast<int>(master.nodes.size()), normals, frame + 3, nm);
    }
    ints[0] = int_at(kCodeConnectorSpr, si, k, 1);
    ints[1] = 1;
    ints[2] = slave.element;
    ints[3] = slave.type;
    ints[4] = slave.axis;
    ints[5] = master.element;
    ints[6] = master.type;
    ints[7] = master.axis;
    for (int j = 0; j < 9; ++j) r[sr::law - 1 + j] = value(4 + j);
    r[sr::height - 1] = value(2);
    r[sr::half_mass - 1] = 0.5 * value(3);
    r[sr::inertia - 1] = 0.5 * value(3) * value(2) * value(2);
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = r[sr::pm - 1 + i] - r[sr::ps - 1 + i];
    for (int i = 0; i < 3; ++i) r[sr::offset - 1 + i] = d[i];
    r[sr::length - 1] = std::sqrt(dot_product(d, d));
    r[sr::radius - 1] = r[sr::radius] = value(1);
    display_cylinders(r, r + sr::ps - 1, nm, r + sr::pm - 1, nm);
    r[sr::display_radius - 1] = r[sr::display_radius] = value(1);
    std::copy_n(slave.natural, 3, r + sr::slave_natural - 1);
    std::copy_n(master.natural, 3, r + sr::master_natural - 1);

    std::string title;
    int titled = 0;
    copy_title(text_at(kCodeConnectorSpr, kTitleWidth, k), title, titled);
    echo_int("  CONNECTOR ID                ", ints[0], kLabel, 1);
    echo_text("  TITLE                       ", title, kLabel);
    echo_int("  Slave part ID               ", int_at(kCodeConnectorSpr, si, k, 2), kLabel, 1);
    echo_int("  Master part ID              ", int_at(kCodeConnectorSpr, si, k, 3), kLabel, 1);
    echo_int("  Coordinate system ID        ", int_at(kCodeConnectorSpr, si, k, 4), kLabel, 1);
    static constexpr std::string_view kLabels[12] = {
        "  R                           ", "  h                           ", "  mass                        ",
        "  Fn                          ", "  Ft                          ", "  dn                          ",
        "  dt                          ", "  xin                         ", "  xit                         ",
        "  a1                          ", "  a2                          ", "  a3                          "};
    for (int j = 1; j <= 12; ++j) echo_real(kLabels[j - 1], j == 3 ? r[sr::half_mass - 1] : value(j), kLabel);
    echo_blank_line();
  }
  integration_state.spr_count = count;
}

void spr_connector_forces() {
  const int count = integration_state.spr_count;
  const double time = run_clock.time;
  const bool rows = integration_state.result_output_on != 0 && integration_state.history_due != 0 &&
                    unit_is_open(kSprOutUnit);
  const ConnectorSideLists lists{pool_i + ip_spr_ptr_snode, pool_i + ip_spr_ptr_mnode, pool_i + ip_spr_snode,
                                 pool_i + ip_spr_mnode,      pool_r + ip_spr_sfun,      pool_r + ip_spr_mfun};
  const std::int32_t* ptr_s = lists.ptr_slave;
  const std::int32_t* ptr_m = lists.ptr_master;
  const std::int32_t* sn = lists.slave_nodes;
  const std::int32_t* mn = lists.master_nodes;
  const double* sw = lists.slave_weights;
  const double* mw = lists.master_weights;
  float* sf = pool_s + ip_spr_sforce;
  float* mf = pool_s + ip_spr_mforce;
  const double* x = pool_r + ip_node_coord;
  const double* normals = named_array_empty(POOL_R, named_slot::ip_node_norm) ? nullptr : pool_r + ip_node_norm;
  double* nodal_force = pool_r + ip_node_force;
  std::string line;  // allocates only on steps that write rows

  for (int k = 1; k <= count; ++k) {
    const std::int32_t* ints = spr_ints(k);
    double* r = spr_reals(k);
    const int s0 = ptr_s[k - 1], s1 = ptr_s[k], m0 = ptr_m[k - 1], m1 = ptr_m[k];
    std::fill(sf + 3 * std::int64_t{s0 - 1}, sf + 3 * std::int64_t{s1 - 1}, 0.0f);
    std::fill(mf + 3 * std::int64_t{m0 - 1}, mf + 3 * std::int64_t{m1 - 1}, 0.0f);
    double ps[3], pm[3], d[3];
    connector_side_points(lists, k, x, ps, pm);
    for (int i = 0; i < 3; ++i) d[i] = pm[i] - ps[i];
    double ns[3], nm[3];
    connector_side_normal(ints[2], ints[3], ints[4], r + sr::slave_natural - 1, sn + s0 - 1, s1 - s0, normals, d, ns);
    connector_side_normal(ints[5], ints[6], ints[7], r + sr::master_natural - 1, mn + m0 - 1, m1 - m0, normals, d, nm);

    if (time == 0.0) {
      // The first step fixes the reference length from the start geometry.
      r[sr::length - 1] = dot_product(d, nm);
      continue;
    }
    const double* law = r + sr::law - 1;
    const double fn_peak = law[0], ft_peak = law[1], dn = law[2], dt = law[3], xin = law[4], xit = law[5];
    const double a1 = law[6], a2 = law[7], a3 = law[8];
    const double l0 = r[sr::length - 1];
    double u[3], u_n[3], u_t[3];
    for (int i = 0; i < 3; ++i) u[i] = d[i] - l0 * nm[i];
    const double along = dot_product(u, nm);
    for (int i = 0; i < 3; ++i) {
      u_n[i] = along * nm[i];
      u_t[i] = u[i] - u_n[i];
    }
    const double len_n = std::sqrt(dot_product(u_n, u_n)), len_t = std::sqrt(dot_product(u_t, u_t));
    const double un = len_n / dn, ut = len_t / dt;
    const double damage = r[sr::damage - 1];
    double beta;
    if (damage >= xit) {
      const double s = (damage - xit) / (1.0 - xit);
      beta = a2 * (1.0 - s) + a3 * s;
    } else {
      beta = a1 * (1.0 - damage / xit) + a2 * damage / xit;
    }
    const double theta = ut != 0.0 ? kTwoOverPi * std::atan(un / ut) : 0.0;
    const double w = 1.0 + 6.75 * theta * (theta * theta - theta);
    const double lambda = std::sqrt(un * un + ut * ut) * (w + (1.0 - w) / beta);
    const double damage_new = std::min(1.0, std::max(damage, std::isfinite(lambda) ? lambda : 1.0));
    double f_n[3] = {0.0, 0.0, 0.0}, f_t[3] = {0.0, 0.0, 0.0}, force[3];
    if (damage_new > 0.0) {
      const double cn = fn_peak * shape(damage_new, xin) / (dn * damage_new);
      const double ct = ft_peak * shape(damage_new, xit) / (dt * damage_new);
      for (int i = 0; i < 3; ++i) {
        f_n[i] = cn * u_n[i];
        f_t[i] = ct * u_t[i];
      }
    }
    for (int i = 0; i < 3; ++i) force[i] = f_n[i] + f_t[i];
    // Moment of the shear force over the current height.
    const double height = l0 + along;
    double moment[3];
    cross_product(nm, f_t, moment);
    for (int i = 0; i < 3; ++i) moment[i] *= height;
    const double moment_len = std::sqrt(dot_product(moment, moment));

    for (int e = s0; e < s1; ++e) {
      double f[3];
      for (int i = 0; i < 3; ++i) {
        f[i] = sw[e - 1] * force[i];
        sf[3 * std::int64_t{e - 1} + i] = static_cast<float>(f[i]);
      }
      apply_constrained_force(sn[e - 1], f, nodal_force);
    }
    // Master side: the opposite force and a couple of normal forces.
    double b[3] = {0.0, 0.0, 0.0};
    for (int e = m0; e < m1; ++e) {
      double arm[3], c[3];
      for (int i = 0; i < 3; ++i) arm[i] = x[3 * std::int64_t{mn[e - 1] - 1} + i] - pm[i];
      cross_product(arm, nm, c);
      const double sigma = dot_product(c, moment) < 0.0 ? 1.0 : -1.0;
      for (int i = 0; i < 3; ++i) b[i] += mw[e - 1] * 2.0 * sigma * c[i];
    }
    const double spread = std::max(std::sqrt(dot_product(b, b)), 1e-20);
    for (int e = m0; e < m1; ++e) {
      double arm[3], c[3], f[3];
      for (int i = 0; i < 3; ++i) arm[i] = x[3 * std::int64_t{mn[e - 1] - 1} + i] - pm[i];
      cross_product(arm, nm, c);
      const double sigma = dot_product(c, moment) < 0.0 ? 1.0 : -1.0;
      const double tau = 2.0 * sigma * moment_len / spread;
      for (int i = 0; i < 3; ++i) {
        f[i] = -mw[e - 1] * (force[i] + tau * nm[i]);
        mf[3 * std::int64_t{e - 1} + i] = static_cast<float>(f[i]);
      }
      apply_constrained_force(mn[e - 1], f, nodal_force);
    }

    if (rows) {
      line.clear();
      put_e(line, time, 13, 6);
      put_i(line, ints[0], 10);
      for (double v : {damage_new, force[0], force[1], force[2], moment[0], moment[1], moment[2], len_n, len_t,
                       r[sr::energy - 1]})
        put_e(line, v, 13, 5);
      if (!write_line(kSprOutUnit, line)) result_file_io_error(kSprOutUnit, "spr.out", "a row cannot be written");
    }
    display_cylinders(r, ps, ns, pm, nm);
    for (int i = 0; i < 3; ++i) {
      r[sr::ps - 1 + i] = ps[i];
      r[sr::pm - 1 + i] = pm[i];
    }
    r[sr::damage - 1] = r[sr::display_damage - 1] = damage_new;
  }
}

void spr_connectors_step() {
  if (integration_state.spr_count <= 0) return;
  spr_connector_forces();
}

void spr_connector_work() {
  const int count = integration_state.spr_count;
  const double dt = run_clock.dt;
  const std::int32_t* ptr_s = pool_i + ip_spr_ptr_snode;
  const std::int32_t* ptr_m = pool_i + ip_spr_ptr_mnode;
  for (int k = 1; k <= count; ++k) {
    const double p = side_power(ptr_s[k - 1], ptr_s[k], pool_i + ip_spr_snode, pool_s + ip_spr_sforce) +
                     side_power(ptr_m[k - 1], ptr_m[k], pool_i + ip_spr_mnode, pool_s + ip_spr_mforce);
    const double e = -0.5 * dt * p;
    spr_reals(k)[sr::energy - 1] += e;
    energy_totals.spr_dissipated_energy += e;
  }
}
