// "*SMS_ROLLING": node groups whose rigid-body motion the added (scaled)
// nodal mass must not slow down, and "*SMS_LINEAR": node groups whose
// linearly varying acceleration field is free of the added mass.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/input/messages.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_setup_hooks.h"
#include "core/integration/integration_state.h"
#include "core/integration/sms_groups.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/records/entity_selection.h"  // EntityType only
#include "core/records/setup_records.h"

namespace ea = element_arrays;

namespace {

constexpr int kLabel = 30;
// Command i starts at kRecord * (i - 1) in the integer array and in the real array alike, so the
// set-up and step routines must agree on the slots used inside a record.
constexpr int kRecord = 100;  // values per command record
constexpr std::int64_t kTitleWidth = 160;

// Flags the nodes of an entity for a command (unknown IDs are input errors
// of that command through the selector).
void mark_nodes(std::vector<std::int32_t>& flag, int type, int id, int code) {
  // The same vector serves one command after another, so the marks of the previous one are cleared
  // first. Without the hook the flags stay zero and the group comes out empty.
  std::fill(flag.begin(), flag.end(), 0);
  if (type == ENTITY_ALL) {
    type = ENTITY_PART_SET;
    id = kAllParts;
  }
  if (integration_setup_hooks.mark_entity_nodes != nullptr)
    integration_setup_hooks.mark_entity_nodes(flag.data(), type, id, code);
}

// Writes c component by component while a and b are still being read, so c must not overlap either
// input.
inline void cross(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

// out must not be v, because later rows still read v after the first result has been written.
inline void multiply(const double* m, const double* v, double* out) {  // m by columns
  for (int i = 0; i < 3; ++i) out[i] = m[i] * v[0] + m[3 + i] * v[1] + m[6 + i] * v[2];
}

}  // namespace

// ------------------------------------------------------------- rolling

std::int64_t setup_sms_rolling_pass(int pass) {
  using namespace setup_records;
  const int commands = count(kCodeSmsRollingCommand);
  // The count is stored even when it is zero, because sms_rolling_step tests it to leave at once.
  integration_state.sms_rolling_count = commands;
  if (commands <= 0) return 0;
  const int nn = model_counts.node_count;
  const std::int64_t si = int_stride(kCodeSmsRollingCommand, 3);
  const std::int64_t sr = real_stride(kCodeSmsRollingCommand, 3);
  std::vector<std::int32_t> flag(static_cast<std::size_t>(nn), 0);
  if (pass == 1) {
    echo_report_heading("[ SMS ROLLING ]");
    echo_blank_line();
  }
  // Both passes count from zero over the same commands in the same order, so the length returned
  // by pass 1 is the room that pass 2 fills. A node picked by two commands is counted and listed
  // twice.
  std::int64_t total = 0;
  for (int i = 1; i <= commands; ++i) {
    const int id = int_at(kCodeSmsRollingCommand, si, i, 1);
    const int type = int_at(kCodeSmsRollingCommand, si, i, 2);
    const int entity = int_at(kCodeSmsRollingCommand, si, i, 3);
    double sf = real_at(kCodeSmsRollingCommand, sr, i, 1);
    // An sf of 0 is taken as 1, and this replaced value is the one stored and reported.
    if (sf == 0.0) sf = 1.0;
    mark_nodes(flag, type, entity, kCodeSmsRollingCommand);
    if (pass == 1) {
      for (int n = 0; n < nn; ++n) total += flag[n] != 0 ? 1 : 0;
      // Pass 1 stops here, before the record and list addresses are formed, so this routine
      // touches those arrays only in pass 2.
      continue;
    }
    std::int32_t* idata = pool_i + ip_sms_roll_idata + kRecord * std::int64_t{i - 1};
    double* rdata = pool_r + ip_sms_roll_rdata + kRecord * std::int64_t{i - 1};
    std::int32_t* list = pool_i + ip_sms_roll_list;
    std::int32_t* mark = pool_i + ip_sms_roll_mark;
    // The bounds are 1-based and inclusive. After 5 listed nodes a group of 3 gets 6 and 8; an
    // empty group gets 6 and 5, which the step routine recognises by last < first.
    idata[0] = static_cast<std::int32_t>(total + 1);
    for (int n = 1; n <= nn; ++n) {
      if (flag[n - 1] == 0) continue;
      list[total++] = n;
      // A node in several groups keeps the index of the last command that selected it, although it
      // stays in the lists of the earlier ones.
      mark[n - 1] = i;
    }
    idata[1] = static_cast<std::int32_t>(total);
    rdata[0] = sf;
    char name[20];
    entity_type_name(type, name);
    echo_int(padded_label("  COMMAND ID", kLabel), id, kLabel, 1);
    echo_text(padded_label("  TITLE", kLabel),
              command_display_title(text_at(kCodeSmsRollingCommand, kTitleWidth, i), id), kLabel);
    // The view spans the whole 20-character buffer, so the length is fixed and no terminator is
    // searched for.
    echo_text(padded_label("  Entity type", kLabel), std::string_view(name, 20), kLabel);
    echo_int(padded_label("  Entity ID", kLabel), entity == kAllParts ? 0 : entity, kLabel, 1);
    echo_real(padded_label("  sf", kLabel), sf, kLabel);
    echo_int(padded_label("  Number of nodes", kLabel), idata[1] - idata[0] + 1, kLabel, 1);
    echo_blank_line();
  }
  return total;
}

// Raises the nodal forces so that dividing by the scaled mass still returns the group's rigid-body
// acceleration, then measures the energy of the added mass. `mass` must already hold the scaled
// values, and the division by it must still be ahead. Groups are handled in turn, so a node shared
// with a later group brings its raised force into that group's sums.
void sms_rolling_step(double* force, double* mass) {
  const int commands = integration_state.sms_rolling_count;
  if (commands <= 0) return;
  const int nn = model_counts.node_count;
  const std::int32_t* list = pool_i + ip_sms_roll_list;
  const double* m = pool_r + ip_node_mass;
  const double* x = pool_r + ip_node_coord;
  const double* v = pool_r + ip_node_velo;
  double* energy = pool_r + ip_sms_roll_energy;
  // Node energies add up over the groups of one step, so they are cleared once here and not inside
  // the loop.
  std::fill_n(energy, nn, 0.0);
  for (int c = 1; c <= commands; ++c) {
    const std::int32_t* idata = pool_i + ip_sms_roll_idata + kRecord * std::int64_t{c - 1};
    double* rdata = pool_r + ip_sms_roll_rdata + kRecord * std::int64_t{c - 1};
    const double sf = rdata[0];
    const std::int64_t first = idata[0] - 1, last = idata[1] - 1;
    if (last < first) continue;
    double jinv[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0}, total = 0.0, xc[3] = {0, 0, 0};
    // Total, centre and inverse inertia use the physical mass m, not the scaled `mass`, since the
    // motion to preserve is that of the unscaled group. The call takes 0-based bounds, hence the -
    // 1 above.
    cluster_mass_properties(list, m, x, 1.0, jinv, total, xc, 0, first, last);
    // A group without physical mass has no rigid-body acceleration.
    if (!(total > 0.0)) continue;
    double fsum[3] = {0, 0, 0}, torque[3] = {0, 0, 0}, p[3] = {0, 0, 0}, l[3] = {0, 0, 0};
    // The force and torque sums are completed before any force of the group is changed. Correcting
    // in the same loop would feed the raised forces into the acceleration they are derived from.
    for (std::int64_t k = first; k <= last; ++k) {
      const int n = list[k];
      const double* f = force + 3 * std::int64_t{n - 1};
      const double r[3] = {x[3 * std::int64_t{n - 1}] - xc[0], x[3 * std::int64_t{n - 1} + 1] - xc[1],
                           x[3 * std::int64_t{n - 1} + 2] - xc[2]};
      double t[3];
      cross(r, f, t);
      for (int d = 0; d < 3; ++d) {
        fsum[d] += f[d];
        torque[d] += t[d];
      }
    }
    double alpha[3];
    multiply(jinv, torque, alpha);
    for (std::int64_t k = first; k <= last; ++k) {
      const int n = list[k];
      // dm is the added mass alone, so a node without scaling has dm = 0 and keeps its force.
      const double dm = mass[n - 1] - m[n - 1];
      const double r[3] = {x[3 * std::int64_t{n - 1}] - xc[0], x[3 * std::int64_t{n - 1} + 1] - xc[1],
                           x[3 * std::int64_t{n - 1} + 2] - xc[2]};
      double ar[3];
      cross(alpha, r, ar);
      double* f = force + 3 * std::int64_t{n - 1};
      // With sf = 1 the rigid acceleration is kept in full. For a node of m = 1 and mass = 4 in a
      // group accelerating at 2, f = 2 grows by 1 * 3 * 2 to 8, and 8 / 4 gives 2 again. With sf =
      // 0.5 it grows to 5 and the node gets 1.25.
      for (int d = 0; d < 3; ++d) f[d] += sf * dm * (fsum[d] / total + ar[d]);
    }
    for (std::int64_t k = first; k <= last; ++k) {
      const int n = list[k];
      const double* vn = v + 3 * std::int64_t{n - 1};
      const double r[3] = {x[3 * std::int64_t{n - 1}] - xc[0], x[3 * std::int64_t{n - 1} + 1] - xc[1],
                           x[3 * std::int64_t{n - 1} + 2] - xc[2]};
      double h[3];
      cross(r, vn, h);
      for (int d = 0; d < 3; ++d) {
        p[d] += m[n - 1] * vn[d];
        l[d] += m[n - 1] * h[d];
      }
    }
    double omega[3];
    // Inverse inertia times angular momentum gives the group's rotation rate. Together with p /
    // total it splits each nodal velocity into a rigid part vr and a deviation from it.
    multiply(jinv, l, omega);
    double group = 0.0;
    for (std::int64_t k = first; k <= last; ++k) {
      const int n = list[k];
      const double dm = mass[n - 1] - m[n - 1];
      const double* vn = v + 3 * std::int64_t{n - 1};
      const double r[3] = {x[3 * std::int64_t{n - 1}] - xc[0], x[3 * std::int64_t{n - 1} + 1] - xc[1],
                           x[3 * std::int64_t{n - 1} + 2] - xc[2]};
      double wr[3];
      cross(omega, r, wr);
      double dev = 0.0, rig = 0.0;
      for (int d = 0; d < 3; ++d) {
        const double vr = p[d] / total + wr[d];
        dev += (vn[d] - vr) * (vn[d] - vr);
        rig += vr * vr;
      }
      double e = 0.5 * dm * dev;
      const double denominator = m[n - 1] + sf * dm;
      // Below sf = 1 the added mass still slows the rigid motion in part, which adds this term.
      // For m = 1, dm = 3 and sf = 0.5 the factor on rig is 0.5 * 0.5 * 1 * 3 / 2.5 = 0.3. The
      // zero test covers a node with neither physical nor added mass.
      if (sf < 1.0 && denominator != 0.0) e += (1.0 - sf) * 0.5 * m[n - 1] * dm / denominator * rig;
      energy[n - 1] += e;
      group += e;
    }
    rdata[1] = 0.5 * group;
  }
}

// -------------------------------------------------------------- linear

std::int64_t setup_sms_linear_pass(int pass) {
  using namespace setup_records;
  const int commands = count(kCodeSmsLinearCommands);
  integration_state.sms_linear_count = commands;
  if (commands <= 0) return 0;
  const int nn = model_counts.node_count;
  const std::int64_t si = int_stride(kCodeSmsLinearCommands, 12);
  const std::int64_t sr = real_stride(kCodeSmsLinearCommands, 5);
  const std::int32_t* rigid = QN_INT(ip_node_rigid);
  std::vector<std::int32_t> flag(static_cast<std::size_t>(nn), 0);
  std::int64_t total = 0;
  for (int i = 1; i <= commands; ++i) {
    // Unlike the rolling set-up, both passes write these records, so their storage must exist
    // before pass 1; only the node list and the element values wait for pass 2.
    std::int32_t* idata = pool_i + ip_sms_l_idata + kRecord * std::int64_t{i - 1};
    double* rdata = pool_r + ip_sms_l_rdata + kRecord * std::int64_t{i - 1};
    const double sf = real_at(kCodeSmsLinearCommands, sr, i, 1);
    const double factor = real_at(kCodeSmsLinearCommands, sr, i, 2);
    // The velocity factor N enters as N^(dt / t_end): a negative N has no
    // real power, so it is rejected.
    if (!std::isfinite(factor) || factor < -0.5) input_error(kCodeSmsLinearCommands, i, 2, 4, kMessageInvalidValue, 1);
    // Rounds to the nearest whole number: 2.6 becomes 3, while 0.3 becomes 0 and then 1. A factor
    // of 1 makes bi = 1 in sms_linear_step, which leaves the velocities as they are.
    int velocity_factor = static_cast<int>(factor >= 0.0 ? factor + 0.5 : factor - 0.5);
    if (velocity_factor == 0) velocity_factor = 1;
    mark_nodes(flag, int_at(kCodeSmsLinearCommands, si, i, 2), int_at(kCodeSmsLinearCommands, si, i, 3),
               kCodeSmsLinearCommands);
    const std::int64_t first = total + 1;
    for (int n = 1; n <= nn; ++n) {
      // Nodes with a nonzero rigid entry stay out of the fit list but keep their flag, so an
      // element that uses them can still count as inside the entity below.
      if (flag[n - 1] == 0 || (rigid != nullptr && rigid[n - 1] != 0)) continue;
      ++total;
      if (pass == 2) pool_i[ip_sms_l_node + total - 1] = n;
    }
    // Elements whose nodes all lie in the entity take sf as their element
    // value, which in this mode only raises their stable step by
    // sqrt(1 + 0.9 sf). The fitted field of a group that keeps a fit term
    // moves without the added mass, and it holds the affine motions of the
    // group: on a group one element thick these are the through-thickness
    // stretches and shears, the fastest motions of the mesh (a free 10 x 1
    // x 1 steel bar of 1 mm hexahedra fitted in every term: 2 / omega_max
    // 1.55e-7 s against 1.34e-7 s unscaled and 1.90e-7 s with no term). So
    // such a group's elements take the value 0 and keep their own step.
    bool fitted = false;
    // The stride test keeps a short record from being read past its end; columns it does not have
    // count as code 0.
    for (int j = 0; j < 9; ++j) fitted = fitted || (si >= 4 + j && int_at(kCodeSmsLinearCommands, si, i, 4 + j) != 0);
    const double element_value = fitted ? 0.0 : sf;
    for (int t = 1; t <= kSolidTypeCount && pass == 2; ++t) {
      const int count = model_counts.element_type_counts[t - 1];
      if (count <= 0 || ea::sms.empty(POOL_S, t)) continue;
      const int n = kTypeNodes[t - 1];
      const std::int32_t* node = pool_i + ea::node.base(t);
      for (int e = 1; e <= count; ++e) {
        const std::int32_t* nodes = node + std::int64_t{n} * (e - 1);
        bool inside = true;
        for (int k = 0; k < n && inside; ++k) inside = nodes[k] >= 1 && nodes[k] <= nn && flag[nodes[k] - 1] != 0;
        if (inside) set_element_sms1(e, t, element_value);
      }
    }
    idata[0] = int_at(kCodeSmsLinearCommands, si, i, 1);
    idata[1] = static_cast<std::int32_t>(first);
    idata[2] = static_cast<std::int32_t>(total);
    // Codes are stored three per force component: idata[10 + 3 * s + d] is the term of axis d in
    // the fit of component s. For the y force along z that is idata[15].
    for (int j = 0; j < 9; ++j) idata[10 + j] = si >= 4 + j ? int_at(kCodeSmsLinearCommands, si, i, 4 + j) : 0;
    rdata[0] = sf;
    rdata[1] = velocity_factor;
    // Reference point of the fit, with absent coordinates taken as 0. The fit has no constant
    // term, so the fitted field is zero at this point.
    for (int d = 0; d < 3; ++d) rdata[10 + d] = sr >= 3 + d ? real_at(kCodeSmsLinearCommands, sr, i, 3 + d) : 0.0;
  }
  return total;
}

namespace {

// Basis of the fit of one force component at offset r: g(r_d; code_d).
inline void linear_basis(const double* r, const std::int32_t* codes, double* phi) {
  // Code 2 makes the term symmetric about the reference point: offsets -3 and 3 both give 3. Code
  // 0 is not treated here; its coefficient is cleared after the solve.
  for (int d = 0; d < 3; ++d) phi[d] = codes[d] == 2 ? std::abs(r[d]) : r[d];
}

// n is 1-based and the table is stepped six entries per node: node 2 with s = 1 compares entry 7
// with entry 13. The last node therefore needs a further row behind it. Without a table nothing is
// prescribed.
inline bool prescribed(const std::int32_t* ptr, int n, int s) {
  return ptr != nullptr && ptr[6 * std::int64_t{n} + s] > ptr[6 * std::int64_t{n - 1} + s];
}

}  // namespace

// Goes through each group three times: sums for the fit, force blend, velocity blend. The
// coefficients stay fixed through the last two, and velocities change only after the work and
// projection sums have read them. Groups run in turn, so a shared node enters a later one with its
// forces and velocities already changed.
void sms_linear_step(double* force, double* mass) {
  const int commands = integration_state.sms_linear_count;
  if (commands <= 0) return;
  IntegrationState& st = integration_state;
  double* v = pool_r + ip_node_velo;
  const double* x = pool_r + ip_node_coord;
  const std::int32_t* ptr = QN_INT(ip_node_ptr_pre);
  const std::int32_t* list = pool_i + ip_sms_l_node;
  for (int c = 1; c <= commands; ++c) {
    const std::int32_t* idata = pool_i + ip_sms_l_idata + kRecord * std::int64_t{c - 1};
    double* rdata = pool_r + ip_sms_l_rdata + kRecord * std::int64_t{c - 1};
    const std::int64_t first = idata[1] - 1, last = idata[2] - 1;
    if (last < first) continue;
    const double sf = rdata[0];
    const double in = 1.0 / (1.0 + sf);
    // The exponents of a whole run add up to 1, so the step factors multiply to N whatever the
    // step size. With N = 4, two steps of half the run each give 2 and together 4.
    const double bi = st.termination_time > 0.0 ? std::pow(rdata[1], st.dt / st.termination_time) : 1.0;
    const double* x0 = rdata + 10;
    double a[3][9] = {}, b[3][3] = {}, coef[3][3] = {};
    for (std::int64_t k = first; k <= last; ++k) {
      const int n = list[k];
      const double r[3] = {x[3 * std::int64_t{n - 1}] - x0[0], x[3 * std::int64_t{n - 1} + 1] - x0[1],
                           x[3 * std::int64_t{n - 1} + 2] - x0[2]};
      const double mn = mass[n - 1];
      for (int s = 0; s < 3; ++s) {
        double phi[3];
        linear_basis(r, idata + 10 + 3 * s, phi);
        // Normal equations for fitting mass * y to the force by least squares, which puts the
        // square of the mass into the matrix and its first power into the right side.
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) a[s][3 * j + i] += mn * mn * phi[i] * phi[j];
        // A prescribed component counts as zero force while its mass stays in the matrix, so it
        // draws the fitted field towards zero at that node.
        const double f = prescribed(ptr, n, s) ? 0.0 : force[3 * std::int64_t{n - 1} + s];
        for (int i = 0; i < 3; ++i) b[s][i] += mn * f * phi[i];
      }
    }
    for (int s = 0; s < 3; ++s) {
      double inv[9], det = 0.0;
      inv_3x3(a[s], inv, det);
      multiply(inv, b[s], coef[s]);
      // The solve uses all three terms, and only afterwards are those with code 0 dropped.
      // Non-finite coefficients are dropped too, so that a singular matrix, as when the whole
      // group lies at r_z = 0, cannot spread them into forces and velocities.
      for (int i = 0; i < 3; ++i)
        if (idata[10 + 3 * s + i] == 0 || !std::isfinite(coef[s][i])) coef[s][i] = 0.0;
    }
    // The tiny start value of esum keeps the division for w defined when the fitted field is zero
    // at all nodes; w is then 0.
    double dsum = 0.0, esum = 1e-20, work = 0.0;
    for (std::int64_t k = first; k <= last; ++k) {
      const int n = list[k];
      const double r[3] = {x[3 * std::int64_t{n - 1}] - x0[0], x[3 * std::int64_t{n - 1} + 1] - x0[1],
                           x[3 * std::int64_t{n - 1} + 2] - x0[2]};
      double* f = force + 3 * std::int64_t{n - 1};
      const double* vn = v + 3 * std::int64_t{n - 1};
      for (int s = 0; s < 3; ++s) {
        if (prescribed(ptr, n, s)) continue;
        double phi[3];
        linear_basis(r, idata + 10 + 3 * s, phi);
        const double y = coef[s][0] * phi[0] + coef[s][1] * phi[1] + coef[s][2] * phi[2];
        const double old = f[s];
        // The part of the force that follows the field passes unchanged and the rest shrinks by 1
        // + sf. For sf = 3, mass = 2, f = 16 and y = 4 this gives 0.25 * 16 + 0.75 * 2 * 4 = 10,
        // an acceleration of 5 instead of 8, so its distance from y falls from 4 to 1.
        f[s] = in * f[s] + (1.0 - in) * mass[n - 1] * y;
        work += (old - f[s]) * vn[s];
        dsum += vn[s] * y;
        esum += y * y;
      }
    }
    // The blend's work accumulates over the run: it is the kinetic energy
    // that the group's added mass has taken up (or given back) since the
    // start, which the energy balance needs in full, not one step of it.
    rdata[2] += st.dt * work;
    // w is the factor that brings w * y closest to the current velocities by least squares, so xs
    // below is the part of the velocity shaped like the fitted acceleration field.
    const double w = dsum / esum;
    double u = 0.0;
    for (std::int64_t k = first; k <= last; ++k) {
      const int n = list[k];
      const double r[3] = {x[3 * std::int64_t{n - 1}] - x0[0], x[3 * std::int64_t{n - 1} + 1] - x0[1],
                           x[3 * std::int64_t{n - 1} + 2] - x0[2]};
      double* vn = v + 3 * std::int64_t{n - 1};
      for (int s = 0; s < 3; ++s) {
        if (prescribed(ptr, n, s)) continue;
        double phi[3];
        linear_basis(r, idata + 10 + 3 * s, phi);
        const double y = coef[s][0] * phi[0] + coef[s][1] * phi[1] + coef[s][2] * phi[2];
        const double xs = w * y;
        const double old = vn[s];
        // Only the remainder beside xs is scaled. With xs = 3, a velocity of 5 and bi = 0.9 the
        // result is 4.8; a bi above 1 makes the remainder grow instead.
        vn[s] = xs + bi * (vn[s] - xs);
        u += mass[n - 1] * (old * old - vn[s] * vn[s]);
      }
    }
    rdata[3] += 0.5 * (sf - 1.0) * u;
  }
}
