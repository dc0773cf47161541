// Fresh pools with the nodal arrays of the integration stages for n nodes,
// every node on dependency level 1 with itself as its only stencil entry.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/integration/integration_state.h"
#include "core/materials/stress_update.h"
#include "core/mesh/model_counts.h"

// Gives each test fresh pools and reset integration state, and lets it lay out the nodal arrays
// for n nodes. make_nodes has to run first; spreading_stencils then rewrites the stencils it made,
// and the accessors reach into the pools at the offsets the ip_ names hold. Node numbers and
// pointer entries count from 1, pool positions from 0.
class IntegrationPools : public ::testing::Test {
 protected:
  void SetUp() override {
    db_reset_slot_tables();
    db_init();
    reset_model_counts();
    reset_integration_state();
    reset_material_stage();
  }
  void TearDown() override {
    reset_integration_state();
    reset_material_stage();
  }

  static void extend(const std::string& name, std::int64_t n, const char* letter) {
    // An empty array is not requested at all.
    if (n > 0) db_extend_long(name, 1, n, letter);
  }

  static void make_nodes(int n) {
    for (const char* q : {"ip_node_coord", "ip_node_ini_coord", "ip_node_old_coord", "ip_node_velo", "ip_node_acc",
                          "ip_node_disp", "ip_node_force", "ip_node_eforce"})
      extend(q, 3 * std::int64_t{n}, "r");
    for (const char* q : {"ip_node_mass", "ip_node_addmass", "ip_node_vabs"}) extend(q, n, "r");
    extend("ip_scratch_2", 6 * std::int64_t{n}, "r");
    extend("ip_node_bc", n, "i");
    model_counts.node_count = n;
    // One level, every node independent with a self stencil.
    extend("ip_icon1", n + 1, "i");
    extend("ip_icon2", n, "i");
    extend("ip_rcon2", n, "r");
    extend("ip_jcon1", 2 * std::int64_t{n + 1}, "i");
    extend("ip_jcon2", 1, "i");
    extend("ip_scon2", 3, "r");
    extend("ip_jcon_ptr_free", 2, "i");
    extend("ip_jcon_free", n, "i");
    extend("ip_jcon_ptr_node", 2, "i");
    extend("ip_jcon_node", 1, "i");
    // The extra pass at i = n writes the closing pointer: a node's stencil runs from its own
    // pointer up to, but not including, the next. For n = 3 the pointers are 1, 2, 3, 4. Equal
    // values in ip_jcon1 make empty ranges.
    for (int i = 0; i <= n; ++i) {
      pool_i[ip_icon1 + i] = i + 1;
      pool_i[ip_jcon1 + 2 * i] = 1;
      pool_i[ip_jcon1 + 2 * i + 1] = 1;
    }
    for (int i = 0; i < n; ++i) {
      pool_i[ip_icon2 + i] = i + 1;
      pool_r[ip_rcon2 + i] = 1.0;
      pool_i[ip_jcon_free + i] = i + 1;
    }
    // The single level lists all n nodes as free, entries 1 to n; the equal pair for ip_jcon_node
    // gives an empty range.
    pool_i[ip_jcon_ptr_free] = 1;
    pool_i[ip_jcon_ptr_free + 1] = n + 1;
    pool_i[ip_jcon_ptr_node] = 1;
    pool_i[ip_jcon_ptr_node + 1] = 1;
    model_counts.constraint_level_count = 1;
  }

  // Stencils of n nodes where every node j that `spreads` names hands its
  // motion to nodes j + 1 (0.3) and j + 2 (0.7), the others to themselves.
  static void spreading_stencils(int n, bool (*spreads)(int)) {
    extend("ip_icon2", 2 * std::int64_t{n}, "i");
    extend("ip_rcon2", 2 * std::int64_t{n}, "r");
    int entry = 1;
    for (int j = 1; j <= n; ++j) {
      pool_i[ip_icon1 + j - 1] = entry;
      // Spreading needs two later nodes, so the last two keep themselves whatever `spreads` says.
      // With n = 4 and nodes 1 and 2 spreading, the pointers become 1, 3, 5, 6, 7.
      if (spreads(j) && j + 2 <= n) {
        pool_i[ip_icon2 + entry - 1] = j + 1;
        pool_r[ip_rcon2 + entry - 1] = 0.3;
        pool_i[ip_icon2 + entry] = j + 2;
        pool_r[ip_rcon2 + entry] = 0.7;
        entry += 2;
      } else {
        pool_i[ip_icon2 + entry - 1] = j;
        pool_r[ip_rcon2 + entry - 1] = 1.0;
        entry += 1;
      }
    }
    pool_i[ip_icon1 + n] = entry;
  }

  // Nodes count from 1, so node 2 starts at offset 3; the 64-bit product keeps large node numbers
  // from overflowing.
  static double* x(int node) { return pool_r + ip_node_coord + 3 * std::int64_t{node - 1}; }
  static double* v(int node) { return pool_r + ip_node_velo + 3 * std::int64_t{node - 1}; }
  static double* a(int node) { return pool_r + ip_node_acc + 3 * std::int64_t{node - 1}; }
  static double* f(int node) { return pool_r + ip_node_force + 3 * std::int64_t{node - 1}; }
  static double& m(int node) { return pool_r[ip_node_mass + node - 1]; }
  static std::int32_t& bc(int node) { return pool_i[ip_node_bc + node - 1]; }
};
