// Shared fixture of the output-driver tests: fresh pools and run state in a
// private output folder, and a tiny model of two unit cubes (one linear
// hexahedron each, no shared nodes):
//   element 1 (ID 11), part 1 (ID 7): nodes 1-8 at the origin, mass 8,
//     every node moving with (3, 0, 4);
//   element 2 (ID 12), part 2 (ID 9): nodes 9-16 shifted by 2 in x, mass 16,
//     at rest, mass-scaling factor 1.5 (8 of added mass);
//   part 3 (ID 5) has no element.
// Node user IDs are 100 + index; every integration point has volume 0.125.
// The tests of the result output use ResultOutputModel
// (tests/persist/result_output_fixture.h), which also resets its state.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/elements/damping.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/materials/material_record.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/output/energy_history.h"
#include "core/output/energy_ledger.h"
#include "core/output/history_output.h"
#include "core/records/output_selection.h"
#include "core/records/run_settings.h"

namespace output_test {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lines of a file that do not start with "#" (the data rows).
inline std::vector<std::string> data_rows(const std::filesystem::path& path) {
  std::vector<std::string> rows;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') rows.push_back(line);
  }
  return rows;
}

// The blank-separated numbers of a row.
inline std::vector<double> fields(const std::string& row) {
  std::vector<double> values;
  std::istringstream in(row);
  for (std::string token; in >> token;) values.push_back(std::stod(token));
  return values;
}

// Pools created once per process; later calls empty every slot but keep the
// storage (new arrays are zeroed when they are extended).
inline void fresh_pools() {
  static bool created = false;
  if (!created) {
    db_reset_slot_tables();
    db_init();
    created = true;
    return;
  }
  const PoolState kept = pool_state;
  db_reset_slot_tables();
  for (int p = 0; p < 4; ++p) {
    pool_state.pool_length[p] = kept.pool_length[p];
    pool_state.pool_min_growth[p] = kept.pool_min_growth[p];
  }
}

class OutputModel : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("quentar_output_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    set_output_folder(dir_.string());
    fresh_pools();
    reset_model_counts();
    reset_integration_state();
    reset_damping_state();
    reset_run_state();
    run_flags.log_on = 1;
    run_flags.setup_only = 0;
    run_flags.benchmark_mode = 0;
    reset_run_settings();
    reset_setup_only_state();
    reset_material_flags();
    reset_report_writers();
    reset_energy_history();
    reset_history_output_hooks();
    init_material_history_layout();
    output_selection_counts = OutputSelectionCounts{};
    create_timer_slots(timing_table);
  }

  void TearDown() override {
    close_all_units();
    set_output_folder("");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  static void extend(const char* name, std::int64_t n, const char* letter) { db_extend_long(name, 1, n, letter); }

  static void build_two_cubes() {
    constexpr int kNodes = 16;
    for (const char* q : {"ip_node_coord", "ip_node_ini_coord", "ip_node_velo", "ip_node_acc"})
      extend(q, 3 * kNodes, "r");
    for (const char* q : {"ip_node_mass", "ip_node_addmass"}) extend(q, kNodes, "r");
    extend("ip_node_mscale", kNodes, "s");
    extend("ip_node_i2u", kNodes, "i");
    constexpr int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int n = 0; n < kNodes; ++n) {
      const int* c = corner[n % 8];
      const double shift = n < 8 ? 0.0 : 2.0;
      for (int d = 0; d < 3; ++d) {
        pool_r[ip_node_coord + 3 * n + d] = c[d] + (d == 0 ? shift : 0.0);
        pool_r[ip_node_ini_coord + 3 * n + d] = pool_r[ip_node_coord + 3 * n + d];
      }
      pool_i[ip_node_i2u + n] = 101 + n;
      if (n < 8) {
        pool_r[ip_node_velo + 3 * n] = 3.0;
        pool_r[ip_node_velo + 3 * n + 2] = 4.0;
      }
    }
    // Two linear hexahedra with eight points each.
    constexpr int kPoints = 2 * 8;
    extend("ip_hexl_node", 16, "i");
    for (int n = 0; n < 16; ++n) pool_i[ip_hexl_node + n] = n + 1;
    for (const char* q : {"ip_hexl_pid", "ip_hexl_i2u", "ip_hexl_fail", "ip_hexl_lochis"}) extend(q, 2, "i");
    pool_i[ip_hexl_pid] = 1;
    pool_i[ip_hexl_pid + 1] = 2;
    pool_i[ip_hexl_i2u] = 11;
    pool_i[ip_hexl_i2u + 1] = 12;
    extend("ip_hexl_mass", 2, "r");
    pool_r[ip_hexl_mass] = 8.0;
    pool_r[ip_hexl_mass + 1] = 16.0;
    extend("ip_hexl_mscale", 4, "r");
    pool_r[ip_hexl_mscale] = 1.0;
    pool_r[ip_hexl_mscale + 2] = 1.5;
    extend("ip_hexl_volume", kPoints, "r");
    for (int k = 0; k < kPoints; ++k) pool_r[ip_hexl_volume + k] = 0.125;
    extend("ip_hexl_stress", 6 * kPoints, "r");
    extend("ip_hexl_strain", 6 * kPoints, "r");
    extend("ip_hexl_eint", kPoints, "s");
    // History: 7 values per point for every element (material code 2).
    extend("ip_hexl_history", 7 * kPoints, "r");
    pool_i[ip_hexl_lochis] = 1;
    pool_i[ip_hexl_lochis + 1] = 1 + 7 * 8;
    // Three parts, no material.
    extend("ip_part_rdata", 300, "r");
    for (const char* q : {"ip_part_i2u", "ip_part_matid", "ip_part_eosid"}) extend(q, 3, "i");
    pool_i[ip_part_i2u] = 7;
    pool_i[ip_part_i2u + 1] = 9;
    pool_i[ip_part_i2u + 2] = 5;
    extend("ip_mat_type", 1, "i");
    extend("ip_mat_parm", 100, "r");
    model_counts.node_count = kNodes;
    model_counts.element_type_counts[ELEMENT_HEXL - 1] = 2;
    model_counts.part_count = 3;
    model_counts.material_count = 1;
  }

  // Gives element 1 a material of code 2 (plastic strain at history
  // position 1, damage at 4).
  static void give_material() {
    pool_i[ip_mat_type] = 2;
    pool_i[ip_part_matid] = 1;
  }

  static double* part_word(int part, int word) { return pool_r + ip_part_rdata + 100 * (part - 1) + word - 1; }

  // Opens a history unit on its file in the output folder.
  static void open_file(int unit, const char* name) { ASSERT_TRUE(open_unit(unit, output_path(name))); }

  std::filesystem::path file(const char* name) const { return dir_ / name; }

  std::filesystem::path dir_;
};

}  // namespace output_test
