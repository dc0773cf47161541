/*
 * Formats the contact state of the current step into rows of contact.out and sensor.out and adds
 * the contact energies to the shared energy totals. write_contact_history first settles how many
 * interfaces of each family have records, then writes the legacy rows before the others, then sums
 * energies whether or not a row was due. The row writers read the record arrays directly and sum
 * added mass over the nodes for each row. The code runs through the output drivers once
 * install_contact_output_hooks has set their hooks.
 */
#include "core/contact/contact_history.h"

#include <algorithm>
#include <string>

#include "core/contact/contact_definitions.h"
#include "core/contact/contact_forces.h"
#include "core/contact/contact_state.h"
#include "core/contact/legacy_contact.h"
#include "core/contact/nodal_fields.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/output/energy_history.h"
#include "core/output/energy_ledger.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/output/result_output_state.h"

namespace {

constexpr int kEveryStepWord = 17;

// Added mass of one interface over all nodes, the momentum of that mass and
// its kinetic energy; w(n) is node n's contact mass (0-based).
struct AddedMassSums {
  double mass = 0.0, momentum[3] = {0.0, 0.0, 0.0}, kinetic = 0.0;
};
// The stride lets one routine read both layouts: a legacy interface has its node masses in one
// block (stride 1), while the other family keeps the values of all nc interfaces together per
// node. With nc = 3 and c = 2 the caller passes added + 1 and stride 3, so nodes 0, 1, 2 read
// entries 1, 4, 7. A node of mass 2 moving at (3, 0, 0) adds momentum 6 and kinetic energy 9.
template <class T>
AddedMassSums added_mass_sums(const T* w, std::int64_t stride, int nn, const double* v) {
  AddedMassSums s;
  // Without a mass array the sums stay zero, so the row keeps its full set of columns.
  if (w == nullptr) return s;
  for (int n = 0; n < nn; ++n) {
    const double m = w[std::int64_t{n} * stride];
    if (m == 0.0) continue;
    const double* vn = v + 3 * std::int64_t{n};
    s.mass += m;
    for (int d = 0; d < 3; ++d) s.momentum[d] += m * vn[d];
    s.kinetic += 0.5 * m * (vn[0] * vn[0] + vn[1] * vn[1] + vn[2] * vn[2]);
  }
  return s;
}

void put_added_mass(std::string& line, const AddedMassSums& s) {
  put_e(line, s.mass, 13, 5);
  for (double m : s.momentum) put_e(line, m, 13, 5);
  put_e(line, s.kinetic, 13, 5);
}

// A contact time step still at its start value (above 1e19) prints as 0.
double printed_step(double dt) { return dt > 1.0e19 ? 0.0 : dt; }

void write_row(int unit, const std::string& line) {
  if (!write_line(unit, line)) result_file_io_error(unit, unit_path(unit), "a history row cannot be written");
}

// One row per "*CONTACT_LEGACY" interface: time, ID, force x y z, elastic,
// friction and damping energy, added mass, its momentum and kinetic energy,
// contact time step, largest penetration, 0, node of the largest
// penetration, node controlling the time step.
void write_legacy_rows(int nl) {
  const int nn = model_counts.node_count;
  // An array too short for nn masses per interface counts as absent, which keeps the block of the
  // last interface within bounds.
  const double* cmass = named_array_length(POOL_R, named_slot::ip_node_cmass) >= std::int64_t{nn} * nl
                            ? pool_r + ip_node_cmass
                            : nullptr;
  const double* v = pool_r + ip_node_velo;
  std::string line;
  for (int c = 1; c <= nl; ++c) {
    // The null test comes before the offset is added, so that an absent array reaches
    // added_mass_sums as null and not as a shifted pointer.
    const AddedMassSums s =
        added_mass_sums(cmass == nullptr ? cmass : cmass + std::int64_t{c - 1} * nn, 1, nn, v);
    line.clear();
    put_e(line, run_clock.time, 13, 6);
    put_i(line, legacy_int(c, 1), 10);
    for (int word = 10; word <= 12; ++word) put_e(line, legacy_real(c, word), 13, 5);
    for (int word = 31; word <= 33; ++word) put_e(line, legacy_real(c, word), 13, 5);
    put_added_mass(line, s);
    put_e(line, printed_step(legacy_real(c, 7)), 13, 5);
    put_e(line, legacy_real(c, 13), 13, 5);
    put_e(line, 0.0, 13, 5);
    put_i(line, legacy_int(c, 10), 10);
    put_i(line, legacy_int(c, 16), 10);
    write_row(kContactOutUnit, line);
  }
}

void write_contact_rows(int nc) {
  const int nn = model_counts.node_count;
  const std::int32_t* idat = pool_i + ip_csup_idat;
  const double* rdat = pool_r + ip_csup_rdat;
  // Same length test as for the legacy masses, here for single-precision values interleaved by
  // interface.
  const float* added = named_array_length(POOL_S, named_slot::ip_csup_addmass) >= std::int64_t{nn} * nc
                           ? pool_s + ip_csup_addmass
                           : nullptr;
  const double* v = pool_r + ip_node_velo;
  std::string line;
  for (int c = 1; c <= nc; ++c) {
    const std::int32_t* ir = idat + std::int64_t{c - 1} * kContactRecordInts;
    const double* rr = rdat + std::int64_t{c - 1} * kContactRecordReals;
    const AddedMassSums s = added_mass_sums(added == nullptr ? added : added + (c - 1), nc, nn, v);
    line.clear();
    put_e(line, run_clock.time, 13, 6);
    put_i(line, ir[0], 10);
    // Record words count from 1 and array entries from 0, so words 13 to 18 are rr[12] to rr[17]:
    // three force components, then the elastic, friction and damping energies.
    for (int word = 13; word <= 18; ++word) put_e(line, rr[word - 1], 13, 5);
    put_added_mass(line, s);
    put_e(line, printed_step(rr[kContactStepWord - 1]), 13, 5);
    put_e(line, rr[18], 13, 5);
    put_e(line, rr[29], 13, 5);
    put_i(line, ir[11], 10);
    put_i(line, 0, 10);
    put_e(line, rr[34], 13, 6);
    put_e(line, rr[35], 13, 6);
    write_row(kContactOutUnit, line);
  }
}

// Force-displacement rows of sensor.out: per request (node, interface,
// direction) the node's displacement and the interface's contact force in
// that direction. Requests naming no node, interface or direction are
// skipped.
void write_force_displacement_rows(int nl) {
  // Three integers make a request; the division drops an incomplete one at the end.
  const std::int64_t requests = named_array_length(POOL_I, named_slot::ip_output_fdisp) / 3;
  if (requests <= 0 || !unit_is_open(kSensorOutUnit)) return;
  const int nn = model_counts.node_count;
  const std::int32_t* req = pool_i + ip_output_fdisp;
  const double* disp = pool_r + ip_node_disp;
  std::string line;
  for (std::int64_t r = 0; r < requests; ++r) {
    const int n = req[3 * r], c = req[3 * r + 1], d = req[3 * r + 2];
    // The interface is checked against nl, so requests reach "*CONTACT_LEGACY" interfaces only,
    // and with nl = 0 none is written.
    if (n < 1 || n > nn || c < 1 || c > nl || d < 1 || d > 3) continue;
    line.clear();
    put_e(line, run_clock.time, 13, 6);
    // The node goes out through node_i2u, but the interface as its position c, not as the ID that
    // contact.out shows.
    put_i(line, node_i2u(n), 10);
    put_i(line, c, 10);
    put_i(line, d, 10);
    put_e(line, disp[3 * std::int64_t{n - 1} + d - 1], 13, 5);
    // Directions 1 to 3 map to force words 10 to 12, the ones write_legacy_rows prints.
    put_e(line, legacy_real(c, 9 + d), 13, 5);
    write_row(kSensorOutUnit, line);
  }
}

}  // namespace

void write_contact_history() {
  // Legacy interfaces count only if the record array holds a full record for each; otherwise nl is
  // 0 and the loops below skip them. The max also turns a negative count into 0.
  const int nl = named_array_length(POOL_R, named_slot::ip_cont_rdata) >=
                         std::int64_t{model_counts.legacy_contact_count} * kLegacyRecordReals
                     ? std::max(0, model_counts.legacy_contact_count)
                     : 0;
  const int nc = named_array_empty(POOL_R, named_slot::ip_csup_rdat) ? 0 : std::max(0, model_counts.contact_count);
  // Returns before the timer starts, so start and stop stay paired.
  if (nl + nc == 0) return;
  timer_start(kContactForcesTimer);
  // Testing nc first keeps the record word from being read when there are no such definitions.
  const bool every_step = nc > 0 && pool_i[ip_csup_idat + kEveryStepWord - 1] == 1;
  if ((history_output_step_due() || every_step) && unit_is_open(kContactOutUnit)) {
    write_legacy_rows(nl);
    write_contact_rows(nc);
  }
  // Tested apart from the contact.out block, so sensor.out gets its rows even when contact.out is
  // not open.
  if (history_output_step_due() || every_step) write_force_displacement_rows(nl);
  // The interfaces' energies of this step go to the energy totals, which the
  // history output driver clears after each call.
  EnergyTotals& et = energy_totals;
  // Outside the output tests on purpose of the totals: they receive the energies on steps without
  // a row too.
  for (int c = 1; c <= nl; ++c) {
    et.contact_elastic_energy += legacy_real(c, 31);
    et.contact_friction_energy += legacy_real(c, 32);
    et.contact_damping_energy += legacy_real(c, 33);
  }
  const double* rdat = pool_r + ip_csup_rdat;
  for (int c = 1; c <= nc; ++c) {
    const double* rr = rdat + std::int64_t{c - 1} * kContactRecordReals;
    // Entries 15 to 17 are words 16 to 18, the same energies the contact.out row prints.
    et.contact_elastic_energy += rr[15];
    et.contact_friction_energy += rr[16];
    et.contact_damping_energy += rr[17];
  }
  timer_stop(kContactForcesTimer);
}

// Must run before the output drivers use these hooks; calling it again just assigns the same
// targets.
void install_contact_output_hooks() {
  history_output_hooks.write_contact_history = write_contact_history;
  energy_history_hooks.contact_work_ahead = contact_normal_work_ahead;
  result_output_hooks.update_nodal_contact_fields = [] { update_nodal_contact_fields(); };
  result_output_hooks.update_nodal_impulse = [] { update_nodal_impulse(); };
}
