/*
 * Marks the solid elements that lie wholly inside the entity of a command, then condenses the
 * point histories of the marked elements into a few extremes per element. Set-up stores marks in
 * the integer pool as command numbers counted from 1, so 0 stays free for "not marked". The
 * per-step pass reads those marks, follows element to part to material to history layout, and
 * overwrites the extremes in the real pool. Both passes share the command count, which stays 0
 * until set-up has run with commands and so keeps the step pass idle.
 */
#include "core/materials/regularisation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"

std::int32_t regularize_command_count = 0;

namespace {

// Indexed by element type - 1; the order has to match the two array tables below, since one type
// number selects the name, the base and the slot.
const char* const kTypeNames[9] = {"tetl", "hexl", "tetq", "hexq", "tetc", "hexc", "pril", "priq", "pric"};

const PerTypeArray kMarks{{&ip_reg_tetl, &ip_reg_hexl, &ip_reg_tetq, &ip_reg_hexq, &ip_reg_tetc, &ip_reg_hexc,
                           &ip_reg_pril, &ip_reg_priq, &ip_reg_pric},
                          {named_slot::ip_reg_tetl, named_slot::ip_reg_hexl, named_slot::ip_reg_tetq,
                           named_slot::ip_reg_hexq, named_slot::ip_reg_tetc, named_slot::ip_reg_hexc,
                           named_slot::ip_reg_pril, named_slot::ip_reg_priq, named_slot::ip_reg_pric}};
const PerTypeArray kExtremes{
    {&ip_reg_eps_tetl, &ip_reg_eps_hexl, &ip_reg_eps_tetq, &ip_reg_eps_hexq, &ip_reg_eps_tetc, &ip_reg_eps_hexc,
     &ip_reg_eps_pril, &ip_reg_eps_priq, &ip_reg_eps_pric},
    {named_slot::ip_reg_eps_tetl, named_slot::ip_reg_eps_hexl, named_slot::ip_reg_eps_tetq,
     named_slot::ip_reg_eps_hexq, named_slot::ip_reg_eps_tetc, named_slot::ip_reg_eps_hexc,
     named_slot::ip_reg_eps_pril, named_slot::ip_reg_eps_priq, named_slot::ip_reg_eps_pric}};

// An array that already holds data is left as it is, and a type without elements gets no array,
// which is why the step pass tests for empty arrays.
void allocate_if_empty(const std::string& name, PoolLetter letter, int slot, std::int64_t n, const char* pool) {
  if (n > 0 && named_array_empty(letter, slot)) db_extend_long(name, 1, n, pool);
}

// Plastic strain and second quantity of a point through the layout row.
struct PointValues {
  double plastic_strain;
  double second;
};
// Layout positions count from 1; a position of 0 or less yields 0.0 instead of a read before the
// point's history.
PointValues point_values(const double* h, const MaterialHistoryRow& row) {
  return {row.pos_plastic_strain > 0 ? h[row.pos_plastic_strain - 1] : 0.0,
          row.pos_var_b > 0 ? h[row.pos_var_b - 1] : 0.0};
}

}  // namespace

void setup_regularize(const RegularizeCommand* commands, int count, MarkEntityNodesFn mark_entity_nodes) {
  // Stored before the early return, so a zero or negative count also switches the step pass off.
  regularize_command_count = std::max(count, 0);
  if (count <= 0) return;
  allocate_if_empty("ip_reg_rdata", POOL_R, named_slot::ip_reg_rdata,
                    static_cast<std::int64_t>(count) * kRegularizeRecordReals, "r");
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const std::int64_t n = model_counts.element_type_counts[type - 1];
    const std::string name = kTypeNames[type - 1];
    allocate_if_empty("ip_reg_" + name, POOL_I, kMarks.slot[type - 1], n, "i");
    allocate_if_empty("ip_reg_eps_" + name, POOL_R, kExtremes.slot[type - 1], n * kRegularizeExtremes, "r");
  }

  std::vector<std::int32_t> flags(static_cast<std::size_t>(std::max(model_counts.node_count, 0)));
  for (int i = 1; i <= count; ++i) {
    const RegularizeCommand& c = commands[i - 1];
    // Records are 100 reals apart: command 3 starts 200 reals after the base.
    double* record = pool_r + ip_reg_rdata + static_cast<std::int64_t>(i - 1) * kRegularizeRecordReals;
    std::copy(c.reals, c.reals + 6, record);
    // The vector is reused, so without this reset nodes of an earlier entity would still count for
    // the current command.
    std::fill(flags.begin(), flags.end(), 0);
    if (mark_entity_nodes != nullptr) mark_entity_nodes(c.entity_type, c.entity_id, flags.data());
    for (int type = 1; type <= kSolidTypeCount; ++type) {
      const int elements = model_counts.element_type_counts[type - 1];
      const int nodes = kTypeNodes[type - 1];
      const std::int32_t* list = pool_i + element_arrays::node.base(type);
      std::int32_t* marks = pool_i + kMarks.base(type);
      for (int e = 1; e <= elements; ++e) {
        const std::int32_t* en = list + static_cast<std::int64_t>(e - 1) * nodes;
        bool all = true;
        for (int k = 0; k < nodes && all; ++k) {
          const int node = en[k];
          // A node number outside 1 .. node count is treated as not in the entity, so the element
          // stays unmarked by this command.
          all = node >= 1 && node <= static_cast<int>(flags.size()) && flags[node - 1] != 0;
        }
        // Earlier marks are overwritten but never cleared here: an element inside the entities of
        // commands 1 and 3 ends with 3, one inside only the first keeps 1.
        if (all) marks[e - 1] = i;
      }
    }
  }
}

void regularize_history_extremes() {
  if (regularize_command_count <= 0) return;
  for (int type = ELEMENT_HEXL; type <= kSolidTypeCount; ++type) {
    const int elements = model_counts.element_type_counts[type - 1];
    if (elements <= 0 || kMarks.empty(POOL_I, type) || kExtremes.empty(POOL_R, type)) continue;
    const int points = kTypePoints[type - 1];
    const int corners = kTypeCorners[type - 1];
    const std::int32_t* marks = pool_i + kMarks.base(type);
    const std::int32_t* pid = pool_i + element_arrays::pid.base(type);
    const std::int32_t* lochis = pool_i + element_arrays::lochis.base(type);
    const double* history = pool_r + element_arrays::history.base(type);
    double* extremes = pool_r + kExtremes.base(type);
    for (int e = 1; e <= elements; ++e) {
      if (marks[e - 1] == 0) continue;
      const int part = pid[e - 1];
      const int material = part > 0 ? pool_i[ip_part_matid + part - 1] : 0;
      const int code = material > 0 ? pool_i[ip_mat_type + material - 1] : 0;
      // An element without a part, material or known type code falls through as code 0 and keeps
      // its previous extremes.
      if (code < 1 || code > kMaterialTypeCodes) continue;
      const MaterialHistoryRow& row = material_history_layout.row[code - 1];
      // lochis counts from 1. With lochis 201 and 10 history reals per point, point 3 starts at
      // offset 200 + 2 * 10 = 220.
      const double* h = history + (lochis[e - 1] - 1);
      auto at = [&](int k) { return point_values(h + static_cast<std::int64_t>(k - 1) * row.hist_count, row); };

      // The maxima start at 0, so negative values are reported as 0; fmin and fmax pass over a NaN
      // operand in favour of the number.
      double low = 1.0e20, high = 0.0, second_high = 0.0;
      // Relies on the corner points being numbered first among the element's points.
      for (int k = 1; k <= corners; ++k) {
        const PointValues v = at(k);
        low = std::fmin(low, v.plastic_strain);
        high = std::fmax(high, v.plastic_strain);
        second_high = std::fmax(second_high, v.second);
      }
      double* x = extremes + static_cast<std::int64_t>(e - 1) * kRegularizeExtremes;
      x[0] = low;
      x[1] = high;
      // Entries 3 to 5 are written for hexq and hexc alone; the other types leave them untouched.
      if (type == ELEMENT_HEXQ) {
        const PointValues centre = at(points);
        x[2] = second_high;
        x[3] = centre.plastic_strain;
        x[4] = centre.second;
      } else if (type == ELEMENT_HEXC) {
        double inner = 0.0, inner_second = 0.0;
        for (int k = 57; k <= 64; ++k) {
          const PointValues v = at(k);
          inner = std::fmax(inner, v.plastic_strain);
          inner_second = std::fmax(inner_second, v.second);
        }
        x[2] = second_high;
        x[3] = inner;
        x[4] = inner_second;
      }
    }
  }
}
