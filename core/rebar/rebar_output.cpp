/*
 * Turns the rebar records into output rows and energy sums, and hooks these functions into the
 * run. Once install_rebar_hooks has stored the function pointers, the integration, history and
 * energy stages can reach the rebar code through them. The code here reads bar, node and part
 * records without changing them, so rows and sums show the values of the last update. Its sums go
 * into the general part records and energy_totals.
 */
#include "core/rebar/rebar_output.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/shape_functions.h"
#include "core/output/energy_history.h"
#include "core/output/energy_ledger.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/output/sensors.h"
#include "core/rebar/rebar_contact.h"
#include "core/rebar/rebar_dynamics.h"
#include "core/rebar/rebar_records.h"
#include "core/records/part_table.h"

namespace {

// Nodes count from 1: node 1 starts at `base`, node 2 at `base` + 3. Node 0 would point before the
// array, so callers must rule it out.
const double* node_vec(std::int64_t base, int node) { return pool_r + base + 3 * std::int64_t{node - 1}; }

// Distance of the rebar node from the material point of its set-up host.
double tangential_slip(int r) {
  using namespace rebar_node_i;
  namespace nr = rebar_node_r;
  const double* xi = &rebar_node_real(r, nr::xi);
  const double* xi0 = &rebar_node_real(r, nr::xi_0);
  // Unchanged coordinates give exactly 0, where the interpolation below could leave round-off.
  if (xi[0] == xi0[0] && xi[1] == xi0[1] && xi[2] == xi0[2]) return 0.0;
  int e = rebar_node_int(r, host_element_0), type = rebar_node_int(r, host_type_0);
  // A node without a solid host at set-up also reports 0, so a 0 does not prove that it is
  // embedded.
  if (e == 0 || !is_solid_type(type)) return 0.0;
  int list[kMaxElementNodes];
  double shape[kMaxElementNodes];
  // The set-up host is used even if the node now sits in another element: xi_0 only has meaning in
  // that one.
  element_nodes_(&e, &type, list);
  const double natural[4] = {xi0[0], xi0[1], xi0[2], xi0[3]};
  shape_values_solid(natural, type, shape);
  const double* x = node_vec(ip_node_coord, rebar_node_int(r, fe_node));
  // Starts at minus the node position; adding the shape-weighted current host nodes leaves the
  // vector from the node to the material point.
  double d[3] = {-x[0], -x[1], -x[2]};
  for (int k = 0; k < kTypeNodes[type - 1]; ++k)
    for (int j = 0; j < 3; ++j) d[j] += shape[k] * node_vec(ip_node_coord, list[k])[j];
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

}  // namespace

void write_rebar_sensors() {
  if (sensor_counts.rebar == 0) return;
  // The record count comes from the distance between two neighbouring pool slots and covers
  // sensors of every kind, hence the kind test in the loop.
  const std::int64_t sensors =
      (pool_slots[POOL_I][named_slot::ip_sensor_idata + 1].first - pool_slots[POOL_I][named_slot::ip_sensor_idata].first) /
      kSensorInts;
  std::string line;
  for (std::int64_t k = 1; k <= sensors; ++k) {
    const std::int32_t* ints = pool_i + ip_sensor_idata + kSensorInts * (k - 1);
    if (ints[19] != kSensorRebar) continue;
    const int node = ints[1], r = ints[2], b = ints[3];
    if (node <= 0 || r <= 0 || b <= 0) continue;
    line.clear();
    put_e(line, run_clock.time, 13, 6);
    put_i(line, ints[0], 10);
    const double* x = node_vec(ip_node_coord, node);
    const double* v = node_vec(ip_node_velo, node);
    const double tau = rebar_node_real(r, rebar_node_r::bond_stress);
    namespace br = rebar_bar_r;
    const double values[14] = {x[0], x[1], x[2], v[0], v[1], v[2],
                               rebar_bar_real(b, br::stress), tau, rebar_bar_real(b, br::force),
                               rebar_node_real(r, rebar_node_r::bond_area) * tau,
                               rebar_bar_real(b, br::plastic_strain), rebar_bar_real(b, br::plastic_strain_rate),
                               rebar_bar_real(b, br::damage), tangential_slip(r)};
    for (const double value : values) put_e(line, value, 13, 5);
    if (!write_line(kSensorRebarOutUnit, line))
      result_file_io_error(kSensorRebarOutUnit, "sensor_rebar.out", "a row cannot be written");
  }
}

void write_rebar_history() {
  write_rebar_contact_row();
  std::string line;
  for (int p = 1; p <= rebar_state.rebar_part_count; ++p) {
    line.clear();
    put_e(line, run_clock.time, 13, 6);
    put_i(line, rebar_part_int(p, rebar_part_i::part_id), 10);
    // Relies on the five slots from mass to bond_energy being consecutive; the slot order is the
    // column order.
    for (int k = rebar_part_r::mass; k <= rebar_part_r::bond_energy; ++k) put_e(line, rebar_part_real(p, k), 13, 5);
    if (!write_line(kRebarOutUnit, line)) result_file_io_error(kRebarOutUnit, "rebar.out", "a row cannot be written");
  }
}

// Mass, kinetic and elastic energy are added to the part record, so a second call on the same
// records would count them twice. Internal energy is assigned instead: elastic 2 and plastic work
// 3 leave 5, whatever stood there before.
void rebar_part_sums() {
  for (int r = 1; r <= rebar_state.rebar_part_count; ++r) {
    const int p = rebar_part_int(r, rebar_part_i::part_index);
    if (p <= 0) continue;
    double* rec = pool_r + ip_part_rdata + std::int64_t{kPartRecordReals} * (p - 1);
    rec[kPartMass] += rebar_part_real(r, rebar_part_r::mass);
    rec[kPartKineticEnergy] += rebar_part_real(r, rebar_part_r::kinetic_energy);
    const double elastic = rebar_part_real(r, rebar_part_r::elastic_energy);
    rec[kPartElasticEnergy] += elastic;
    rec[kPartInternalEnergy] = elastic + rebar_part_real(r, rebar_part_r::plastic_work);
  }
  // Assigned, as slip_energy is already the sum over all nodes; the contact terms add to what the
  // totals hold.
  energy_totals.rebar_dissipated_energy = rebar_state.slip_energy;
  energy_totals.contact_elastic_energy += rebar_contact_energy();
  energy_totals.contact_damping_energy += rebar_contact_damping_work();
}

// Refills `out` with four values per part: part index, kinetic, elastic, and elastic plus plastic
// energy. Two indexed parts give 8 values; a part without an index leaves no gap, so readers must
// go by the stored index.
void rebar_part_energies(std::vector<double>& out) {
  out.clear();
  for (int r = 1; r <= rebar_state.rebar_part_count; ++r) {
    const int p = rebar_part_int(r, rebar_part_i::part_index);
    if (p <= 0) continue;
    const double elastic = rebar_part_real(r, rebar_part_r::elastic_energy);
    out.insert(out.end(), {static_cast<double>(p), rebar_part_real(r, rebar_part_r::kinetic_energy), elastic,
                           elastic + rebar_part_real(r, rebar_part_r::plastic_work)});
  }
}

void install_rebar_hooks() {
  integration_hooks.rebar_forces_to_solids = rebar_forces_to_solids;
  integration_hooks.rebar_node_velocities = rebar_node_velocities;
  history_output_hooks.write_rebar_sensors = write_rebar_sensors;
  history_output_hooks.write_rebar_history = write_rebar_history;
  energy_history_hooks.rebar_part_sums = rebar_part_sums;
  energy_history_hooks.rebar_part_energies = rebar_part_energies;
}
