// Embedded rebar: the three record families that model set-up writes once and
// the per-step rebar stages, the histories, the result database and the
// restart read.
//
// Every record is a fixed-stride slice of 100 integers and 100 reals (1-based
// slots below, spare slots stay 0; stored indices are 1-based, 0 = none):
//   bar  k: ip_rebar_itruss / ip_rebar_rtruss (element type 200, index k)
//   node k: ip_rebar_inode  / ip_rebar_rnode
//   part k: ip_rebar_iglob  / ip_rebar_rglob (one per part carrying bars,
//           in increasing part-index order)
// Bars: the "*ELEMENT_REBAR" lines in input order, then the bars of every
// "*COMPONENT_REBAR" command in command order. Nodes: the "*ELEMENT_REBAR"
// nodes in increasing node-index order, then the generated cage nodes.
#pragma once

#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/records/rebar_coupling.h"

inline constexpr int kRebarRecordSize = 100;

// Command codes of the keyword store (the two rebar commands: rebar_coupling.h).
// Material type value of "*MAT_REBAR".
inline constexpr int kMatTypeRebar = 38;

// Bar record, integers.
namespace rebar_bar_i {
inline constexpr int node_1 = 1;         // rebar node number of end 1
inline constexpr int node_2 = 2;         // rebar node number of end 2
inline constexpr int curve = 3;          // hardening curve (internal index), 0 = none
inline constexpr int rebar_part = 6;     // number of the bar's part record
inline constexpr int fe_node_1 = 7;      // node index of end 1
inline constexpr int fe_node_2 = 8;      // node index of end 2
inline constexpr int failed = 9;         // 1 once the bar has failed
inline constexpr int part_id = 10;       // part ID of the bar's part
inline constexpr int bending = 11;       // 1: bending limit and bending links
inline constexpr int bar_id = 12;        // user ID of the bar
}  // namespace rebar_bar_i

// Bar record, reals.
namespace rebar_bar_r {
inline constexpr int mass = 1;
inline constexpr int young_modulus = 2;
inline constexpr int area = 3;                 // initial cross-section 0.785398 d^2
inline constexpr int diameter = 4;             // current diameter
inline constexpr int reference_length = 5;     // length at which the section is `area`
inline constexpr int length = 6;               // length at the last stress update
inline constexpr int failure_work = 7;         // plastic work per volume at failure, 0 = none
inline constexpr int damage = 8;
inline constexpr int plastic_strain = 9;
inline constexpr int bond_strength = 10;       // 1e20 = unlimited
inline constexpr int stress = 11;
inline constexpr int force = 12;
inline constexpr int initial_diameter = 13;
inline constexpr int rate_exponent = 14;       // C
inline constexpr int reference_rate = 15;      // eps0
inline constexpr int plastic_strain_rate = 16;
}  // namespace rebar_bar_r

// Node record, integers.
namespace rebar_node_i {
inline constexpr int fe_node = 2;          // node index
inline constexpr int host_element = 3;     // within its type, 0 = not embedded
inline constexpr int host_type = 4;        // element type 1-9
inline constexpr int junction = 5;         // 1 at a crossing of bars
inline constexpr int sliding = 6;          // 1 while the node slides along its bar
inline constexpr int rebar_part = 7;       // part record of the node's bars
inline constexpr int host_part = 8;        // part of the host element
inline constexpr int host_element_0 = 23;  // host as found at set-up
inline constexpr int host_type_0 = 24;
inline constexpr int neighbour_1 = 25;     // bending link: other end of bar 1 (-1: more than two)
inline constexpr int neighbour_2 = 26;     // bending link: other end of bar 2
}  // namespace rebar_node_i

// Node record, reals.
namespace rebar_node_r {
inline constexpr int xi = 1;               // 1-4 natural coordinates in the host
inline constexpr int bar_direction = 5;    // 5-7 unit bar direction
inline constexpr int bond_area = 8;
inline constexpr int node_bond_strength = 9;
inline constexpr int removed_force = 10;   // 10-12
inline constexpr int slide_velocity = 13;  // 13-15
inline constexpr int bond_stress = 16;
inline constexpr int xi_0 = 21;            // 21-24 natural coordinates at set-up
inline constexpr int active_radius = 30;
inline constexpr int contact_depth = 31;
inline constexpr int contact_stiffness = 32;
inline constexpr int search_budget = 33;
inline constexpr int host_point = 34;      // 34-36
inline constexpr int last_position = 37;   // 37-39
inline constexpr int bend_angle = 40;
inline constexpr int bend_modulus = 41;
inline constexpr int bend_yield = 42;
inline constexpr int bend_diameter = 43;
inline constexpr int slip = 44;
}  // namespace rebar_node_r

// Part record.
namespace rebar_part_i {
inline constexpr int part_id = 1;
inline constexpr int part_index = 2;  // internal index of the part
}  // namespace rebar_part_i
namespace rebar_part_r {
inline constexpr int mass = 1;             // mass of the bars that have not failed
inline constexpr int kinetic_energy = 2;
inline constexpr int elastic_energy = 3;
inline constexpr int plastic_work = 4;
inline constexpr int bond_energy = 5;
}  // namespace rebar_part_r

// Pool positions of slot `slot` of record `k` (both from 1).
inline std::int64_t rebar_slot(std::int64_t base, int k, int slot) {
  return base + std::int64_t{k - 1} * kRebarRecordSize + (slot - 1);
}

inline std::int32_t& rebar_bar_int(int bar, int slot) { return pool_i[rebar_slot(ip_rebar_itruss, bar, slot)]; }
inline double& rebar_bar_real(int bar, int slot) { return pool_r[rebar_slot(ip_rebar_rtruss, bar, slot)]; }
inline std::int32_t& rebar_node_int(int node, int slot) { return pool_i[rebar_slot(ip_rebar_inode, node, slot)]; }
inline double& rebar_node_real(int node, int slot) { return pool_r[rebar_slot(ip_rebar_rnode, node, slot)]; }
inline std::int32_t& rebar_part_int(int part, int slot) { return pool_i[rebar_slot(ip_rebar_iglob, part, slot)]; }
inline double& rebar_part_real(int part, int slot) { return pool_r[rebar_slot(ip_rebar_rglob, part, slot)]; }

// Counters and run-wide rebar values: set at set-up, updated every step, kept
// in the restart dump.
struct RebarState {
  std::int32_t element_rebar_count;   // stored "*ELEMENT_REBAR" lines
  std::int32_t component_rebar_count; // "*COMPONENT_REBAR" commands
  std::int32_t rebar_bar_count;
  std::int32_t rebar_node_count;
  std::int32_t rebar_part_count;
  std::int32_t contact_node_count;    // rebar nodes the rebar contact checks
  double rebar_time_step;             // smallest critical step of all bars
  double slip_energy;                 // bond-slip energy summed over all nodes
  std::int32_t bend_node_count;       // nodes linked to two neighbours for bending
  std::int32_t spare;                 // keeps the block free of padding
};
static_assert(sizeof(RebarState) == 48);
extern RebarState rebar_state;
void reset_rebar_state();
