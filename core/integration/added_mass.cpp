/*
 * Spreads a mass per command over the nodes of a selected entity and books what that mass carries.
 * Set-up goes over the command records twice: pass 1 counts the selected nodes, pass 2 writes them
 * into one shared list in which a command owns a contiguous range. During the run the add call,
 * the take-back call and the energy query all get their nodal amounts from for_each_added_mass, so
 * they agree as long as nodal mass, area, time and curve values stay the same between them. Totals
 * and file rows come from the add call alone.
 */
#include "core/integration/added_mass.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_paths.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_setup_hooks.h"
#include "core/integration/integration_state.h"
#include "core/integration/nonfinite_values.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/model_counts.h"
#include "core/records/entity_selection.h"  // EntityType only (no set-up routine is linked)
#include "core/records/setup_records.h"

namespace {

constexpr int kLabel = 30;
// Carries the size from pass 1 to pass 2, which needs it to allocate ip_addmass_list when that
// array is still empty; pass 1 must therefore have run first.
std::int64_t counted_length = 0;  // list length of the last pass 1


void write_row(int id, const double sums[11]) {
  std::string line;
  put_e(line, integration_state.time, 13, 5);
  put_i(line, id, 10);
  // The floor keeps the divisions defined when a command adds no mass: with zero sums the row
  // shows 1e-40 as the mass and 0 for centre and mean velocity. First moment over mass gives the
  // centre, momentum over mass the mean velocity.
  const double m = std::max(sums[0], 1e-40);
  const double values[11] = {m,           sums[1] / m, sums[2] / m, sums[3] / m, sums[4] / m, sums[5] / m,
                             sums[6] / m, sums[4],     sums[5],     sums[6],     sums[7]};
  for (double v : values) put_e(line, v, 13, 5);
  write_line(kAddMassUnit, line);
}

}  // namespace

std::int64_t setup_added_mass(int pass) {
  using namespace setup_records;
  const int count = setup_records::count(kCodeAddMass);
  // Stored before the early return, so a model without such commands leaves a count of 0 and
  // apply_added_mass returns at once.
  integration_state.added_mass_count = count;
  if (count == 0) return 0;
  const std::int64_t si = int_stride(kCodeAddMass, 4);
  const std::int64_t sr = real_stride(kCodeAddMass, 1);
  constexpr std::int64_t width = 160;  // record name
  const int n_nodes = model_counts.node_count;
  std::vector<std::int32_t> flags(2 * static_cast<std::size_t>(std::max({n_nodes, model_counts.face_count, 1})), 0);

  if (named_array_empty(POOL_I, named_slot::ip_addmass_idata)) db_extend_long("ip_addmass_idata", 1, 10 * std::int64_t{count}, "i");
  if (named_array_empty(POOL_R, named_slot::ip_addmass_rdata)) db_extend_long("ip_addmass_rdata", 1, 10 * std::int64_t{count}, "r");
  if (pass == 2 && counted_length > 0 && named_array_empty(POOL_I, named_slot::ip_addmass_list))
    db_extend_long("ip_addmass_list", 1, counted_length, "i");
  if (pass == 1) {
    echo_report_heading("[ ADD MASS ]");
    echo_blank_line();
    if (echo_enabled != 0) {
      UnitOptions o;
      o.action = UnitAction::write;
      open_unit(kAddMassUnit, output_path("add_mass.out"), o);
    }
  }
  for (int i = 1; i <= count; ++i)
    for (int j = i + 1; j <= count; ++j)
      if (int_at(kCodeAddMass, si, i, 1) == int_at(kCodeAddMass, si, j, 1))
        input_error(kCodeAddMass, j, 1, 1, kMessageMultiplyDefinedCommandId, 1);

  static constexpr std::string_view kRule =
      "#----------------------------------------------------------------------------------|--------|";
  std::int64_t length = 0;
  for (int i = 1; i <= count; ++i) {
    const int id = int_at(kCodeAddMass, si, i, 1);
    int type = int_at(kCodeAddMass, si, i, 2);
    int entity = int_at(kCodeAddMass, si, i, 3);
    const int distribution = si >= 4 ? int_at(kCodeAddMass, si, i, 4) : 0;
    const double mass = real_at(kCodeAddMass, sr, i, 1);
    const double curve_real = ip_rfcn[kCodeAddMass] > 0 ? function_at(kCodeAddMass, sr, i, 1) : 0.0;
    // The curve ID arrives as a real and is rounded to the nearest integer, halves away from zero:
    // 6.9999 becomes 7 and -3.0 becomes -3. A plain cast would turn 6.9999 into 6.
    const int curve_id = static_cast<int>(curve_real >= 0 ? curve_real + 0.5 : curve_real - 0.5);
    const std::string_view title = text_at(kCodeAddMass, width, i);
    if (pass == 1 && unit_is_open(kAddMassUnit)) {
      if (i == 1) {
        write_line(kAddMassUnit, kRule);
        write_line(kAddMassUnit, "#                                      title                                       |   id   |");
        write_line(kAddMassUnit, kRule);
      }
      std::string line = "#%" + command_display_title(title, id).substr(0, 80);
      put_i(line, id, 10);
      write_line(kAddMassUnit, line);
      if (i == count) write_line(kAddMassUnit, "#");
    }
    // A typed ID equal to the all-parts value becomes 0; the value is put back below for
    // ENTITY_ALL alone.
    if (entity == kAllParts) entity = 0;
    int curve = 0;
    if (curve_id != 0 && (curve = curve_u2i(curve_id, 0)) == 0) input_error(kCodeAddMass, i, 1, 4, kMessageInvalidCurveId, 1);
    std::int32_t* idata = pool_i + ip_addmass_idata + 10 * std::int64_t{i - 1};
    idata[0] = id;
    idata[1] = curve;
    idata[2] = distribution;
    // Positions count from 1 and the end is inclusive. If earlier commands took 3 nodes and this
    // one selects 2, it gets 4 and 5; with no node it gets 4 and 3, which for_each_added_mass
    // reads as a length of 0.
    idata[3] = static_cast<std::int32_t>(length + 1);
    pool_r[ip_addmass_rdata + 10 * std::int64_t{i - 1}] = mass;
    const int reported_type = type;
    if (type == ENTITY_ALL) {
      type = ENTITY_PART_SET;
      entity = kAllParts;
    }
    std::fill(flags.begin(), flags.end(), 0);
    int selected_type = type, selected_id = entity;
    if (integration_setup_hooks.mark_entity_nodes != nullptr)
      integration_setup_hooks.mark_entity_nodes(flags.data(), selected_type, selected_id, kCodeAddMass);
    int nodes = 0;
    for (int n = 1; n <= n_nodes; ++n) {
      if (flags[n - 1] == 0) continue;
      ++nodes;
      // Both passes must select the same nodes, since the list was sized by the count of pass 1.
      // Here length still holds the total of the earlier commands, so the first node lands right
      // behind theirs.
      if (pass == 2) pool_i[ip_addmass_list + length + nodes - 1] = n;
    }
    length += nodes;
    idata[4] = static_cast<std::int32_t>(length);
    if (nodes == 0) input_error(kCodeAddMass, i, 1, 3, kMessageNoNodesInsideEntity, 1);
    if (pass == 1) {
      char name[20];
      entity_type_name(reported_type, name);
      echo_int(padded_label("  COMMAND ID", kLabel), id, kLabel, 1);
      echo_text(padded_label("  TITLE", kLabel), command_display_title(title, id), kLabel);
      echo_text(padded_label("  Entity type", kLabel), std::string_view(name, 20), kLabel);
      echo_int(padded_label("  Entity ID", kLabel), int_at(kCodeAddMass, si, i, 3), kLabel, 1);
      if (curve_id != 0) echo_int(padded_label("  Mass curve ID", kLabel), curve_id, kLabel, 1);
      else echo_real(padded_label("  Mass", kLabel), mass, kLabel);
      echo_int(padded_label("  Mass distribution type", kLabel), distribution, kLabel, 1);
      echo_int(padded_label("  Number of nodes", kLabel), nodes, kLabel, 1);
      echo_blank_line();
    }
  }
  if (pass == 1) counted_length = length;
  return length;
}

namespace {

// Calls visit(n, dm) for every node n of added-mass command c (from 1) with
// the mass dm it receives now (times sign).
template <class Visit>
void for_each_added_mass(int c, double sign, Visit visit) {
  const IntegrationState& st = integration_state;
  const double* mass = pool_r + ip_node_mass;
  const double* area = QN_REAL(ip_node_area);
  const std::int32_t* idata = pool_i + ip_addmass_idata + 10 * std::int64_t{c - 1};
  const int curve = idata[1], type = idata[2];
  const std::int32_t* list = pool_i + ip_addmass_list + (idata[3] - 1);
  const int n_list = idata[4] - idata[3] + 1;
  // Denominator of a node's share. It stays 0 for types other than 0 and 1, whose weight is the
  // area itself. With lumped masses 1 and 3 and a command mass of 8, type 0 hands out 2 and 6. A
  // total of 0 or an absent area array gives weight 0, so no mass is added and nothing is divided
  // by zero.
  double total = 0.0;
  if (type == 0) {
    for (int i = 0; i < n_list; ++i) total += mass[list[i] - 1];
  } else if (type == 1 && area != nullptr) {
    for (int i = 0; i < n_list; ++i) total += area[list[i] - 1];
  }
  double m = pool_r[ip_addmass_rdata + 10 * std::int64_t{c - 1}];
  for (int i = 0; i < n_list; ++i) {
    const int n = list[i];
    if (curve != 0) {
      // The curve is evaluated anew for each node, after the node's variables are set, because its
      // value may depend on them. A non-finite value adds nothing at that node.
      set_node_variables(n);
      m = load_curve(curve, st.time);
      if (!finite_load_value(m, kCodeAddMass, curve)) m = 0.0;
    }
    double weight;
    if (type == 0) weight = total != 0.0 ? mass[n - 1] / total : 0.0;
    else if (type == 1) weight = (area != nullptr && total != 0.0) ? area[n - 1] / total : 0.0;
    else weight = area != nullptr ? area[n - 1] : 0.0;
    visit(n, sign * m * weight);
  }
}

}  // namespace

void apply_added_mass(int phase) {
  IntegrationState& st = integration_state;
  const int count = st.added_mass_count;
  if (count <= 0) return;
  const double sign = phase == 1 ? 1.0 : -1.0;
  // Cleared in the add call alone, so the totals outlive the subtracting call and can be read
  // until the next add call.
  if (phase == 1) std::fill_n(st.added_mass_totals, 8, 0.0);
  double* added = pool_r + ip_node_addmass;
  const double* x = pool_r + ip_node_coord;
  const double* v = pool_r + ip_node_velo;
  const bool due = st.history_due != 0 || (st.time >= st.termination_time && st.springback_flag == 0);
  // A node of a rolling group carries the kinetic energy of all its added
  // mass, this one included, in its rolling energy, which the energy sums
  // count in place of it: the run total leaves such nodes out, so the energy
  // balance does not count their added mass twice.
  const std::int32_t* rolling = st.sms_rolling_count > 0 ? QN_INT(ip_sms_roll_mark) : nullptr;
  for (int c = 1; c <= count; ++c) {
    const std::int32_t* idata = pool_i + ip_addmass_idata + 10 * std::int64_t{c - 1};
    // Sums: mass, first moment (3), momentum (3), kinetic energy.
    double sums[8] = {};
    double booked = 0.0;  // kinetic energy for the energy sums
    for_each_added_mass(c, sign, [&](int n, double dm) {
      // The nodal array changes in both phases, while the sums below are for adding only. A node
      // that belongs to several commands receives the amount of each.
      added[n - 1] += dm;
      if (phase != 1) return;
      const double* xn = x + 3 * std::int64_t{n - 1};
      const double* vn = v + 3 * std::int64_t{n - 1};
      sums[0] += dm;
      for (int d = 0; d < 3; ++d) {
        sums[1 + d] += dm * xn[d];
        sums[4 + d] += dm * vn[d];
      }
      const double kinetic = 0.5 * dm * (vn[0] * vn[0] + vn[1] * vn[1] + vn[2] * vn[2]);
      sums[7] += kinetic;
      if (rolling == nullptr || rolling[n - 1] == 0) booked += kinetic;
    });
    if (phase != 1) continue;
    // Order of the run totals: booked energy, mass, momentum (2 to 4), first moment (5 to 7). The
    // local sums hold the moment before the momentum, hence the crossed indices. A rolling node is
    // missing from the booked energy but still counts in the other totals and in the energy of the
    // file row.
    st.added_mass_totals[0] += booked;
    st.added_mass_totals[1] += sums[0];
    for (int d = 0; d < 3; ++d) {
      st.added_mass_totals[2 + d] += sums[4 + d];
      st.added_mass_totals[5 + d] += sums[1 + d];
    }
    if (due && unit_is_open(kAddMassUnit)) {
      const double row[11] = {sums[0], sums[1], sums[2], sums[3], sums[4], sums[5], sums[6], sums[7]};
      write_row(idata[0], row);
    }
  }
}

// Leaves ip_node_addmass untouched, so a call needs no matching subtraction. Both arrays hold 3
// values per node.
double added_mass_kinetic_energy(const double* v, const double* w) {
  const IntegrationState& st = integration_state;
  const std::int32_t* rolling = st.sms_rolling_count > 0 ? QN_INT(ip_sms_roll_mark) : nullptr;
  double energy = 0.0;
  for (int c = 1; c <= st.added_mass_count; ++c)
    for_each_added_mass(c, 1.0, [&](int n, double dm) {
      if (rolling != nullptr && rolling[n - 1] != 0) return;
      const double* vn = v + 3 * std::int64_t{n - 1};
      const double* wn = w + 3 * std::int64_t{n - 1};
      energy += 0.5 * dm * (vn[0] * wn[0] + vn[1] * wn[1] + vn[2] * wn[2]);
    });
  return energy;
}
