// Per-node surface result fields at output times: the impulse intensity
// (pressure impulse per unit area, cumulative over the run) and the contact
// fields (pressure, contact pressure, friction stress, friction ratio,
// friction energy, wear). The stages of a step add force sums into node
// arrays; these routines move the sums of constrained nodes onto the nodes
// that carry them, share them within split-node groups and divide them by
// the nodes' areas.
#pragma once

#include <cstdint>

// Area factor of a node by its node type code (1 to 13): 1.05 for 7, 0.93
// for 8, 1.24 for 9, else 1 (also for codes outside the table).
double node_area_factor(std::int32_t type);

// The constraint tables of the model: levels, the free and node entries of
// each level, the stencils of free entries and the couplings of tied nodes.
struct NodeConstraintTables {
  int levels = 0;
  const std::int32_t *ptr_free = nullptr, *list_free = nullptr, *ptr_node = nullptr, *list_node = nullptr;
  const std::int32_t *icon1 = nullptr, *icon2 = nullptr, *jcon1 = nullptr, *jcon2 = nullptr, *n2f = nullptr;
  const double *rcon2 = nullptr, *scon2 = nullptr;
};

// Split-node groups: per group 10 integers (int 1 the number of
// sub-groups), its range of list records (12 integers each: node,
// sub-group, ...), and per node its own record and its group.
struct SplitGroupTables {
  int groups = 0;
  const std::int32_t *idata = nullptr, *ptr = nullptr, *list = nullptr, *n2g = nullptr;
  // Group of node j (from 1), 0 for none.
  std::int32_t group_of(std::int32_t j) const { return groups > 0 ? n2g[2 * std::int64_t{j - 1} + 1] : 0; }
};

NodeConstraintTables model_constraint_tables();
SplitGroupTables model_split_tables();

// Moves per-node values (width values a node) from constrained nodes onto
// the nodes that carry them, from the last constraint level to the first:
// free entries and unmerged node entries pass their own source value by
// their stencil weights (the node keeps what the weights do not cover),
// merged nodes pass what they have gathered by their coupling weights and
// keep nothing. output must start equal to source. With
// free_needs_area, free entries without area are left alone.
void transfer_to_master_nodes(const NodeConstraintTables& t, const double* area, int width, const double* source,
                              double* output, bool free_needs_area);

// Every node of a split group with fewer than 2 sub-groups receives the sum
// over the group; otherwise each sub-group's nodes receive the sum over that
// sub-group.
void share_in_split_groups(const SplitGroupTables& s, int width, double* values);

// Adds the pressure impulse accumulated since the last output (pforce: 3
// doubles a node) per unit area to impulse (cumulative, single precision).
// mode -1 takes pforce as a force-times-time vector along the node normal;
// other modes take component 1 as a scalar sum and component 2 as a time
// stamp. clamp 1 ignores tension along the normal.
void update_nodal_impulse_arrays(int nodes, int mode, const double* pforce, float* impulse, int clamp,
                                 const double* area, const double* normal, const std::int32_t* type,
                                 const NodeConstraintTables& t, const SplitGroupTables& s, double pascal,
                                 double time);
// The same on the model's arrays; the result output driver clears pforce
// afterwards.
void update_nodal_impulse(const double* pforce, float* impulse, int clamp);
void update_nodal_impulse();

// The contact fields from the step's force sums: contact pressure and
// friction stress (force sums per area), friction ratio, friction energy
// per area (from the friction work accumulated since the start) and, with
// wear, wear per area (0 at time 0). A node under 1 % of the largest
// contact pressure reports friction ratio 0.
struct NodalContactFields {
  int nodes = 0;
  const float *pressure_sum = nullptr, *friction_sum = nullptr, *energy_sum = nullptr;
  float* wear_sum = nullptr;  // null without wear
  float *c_pressure = nullptr, *tfric = nullptr, *nfric = nullptr, *fricenrg = nullptr, *wear = nullptr;
};
void fill_nodal_contact_fields(const NodalContactFields& f, const double* area, const std::int32_t* type,
                               const NodeConstraintTables& t, const SplitGroupTables& s, double time);

// Surface pressure from the pressure-load sums (cleared on nodes without
// area).
void fill_nodal_pressure_field(int nodes, float* pressure, float* pressure_sum, const double* area,
                               const std::int32_t* type, const NodeConstraintTables& t, const SplitGroupTables& s);

// Both on the model's arrays, as the model has contacts and pressure loads.
void update_nodal_contact_fields();
