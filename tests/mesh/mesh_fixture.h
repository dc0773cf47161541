// Test fixture: fresh work pools and model counts, with helpers that allocate
// the per-type element arrays and place small meshes in them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/run_paths.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "tests/support/quentar_run.h"

inline const char* const kTypeNames[9] = {"tetl", "hexl", "tetq", "hexq", "tetc", "hexc", "pril", "priq", "pric"};

// An output folder of the test's own for as long as the object lives: a
// call that ends the run writes its error record there, never into the
// working folder of the test program. Fixtures whose tests end runs hold one.
class OwnOutputFolder {
 public:
  OwnOutputFolder() : folder_(quentar_test::unique_test_folder("quentar_mesh")) {
    std::filesystem::create_directories(folder_);
    set_output_folder(folder_.string());
  }
  ~OwnOutputFolder() {
    set_output_folder("");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  OwnOutputFolder(const OwnOutputFolder&) = delete;
  OwnOutputFolder& operator=(const OwnOutputFolder&) = delete;

 private:
  std::filesystem::path folder_;
};

class MeshPools : public ::testing::Test {
 protected:
  void SetUp() override {
    db_reset_slot_tables();
    db_init();
    reset_model_counts();
    init_material_history_layout();
  }

  // Lengthens the named array by n entries (pool letter i, r or s).
  static void extend(const std::string& name, std::int64_t n, const char* letter, int sub_slot = 1) {
    db_extend_long(name, sub_slot, n, letter);
  }

  static void extend_type(int type, const char* quantity, std::int64_t n, const char* letter) {
    extend(std::string("ip_") + kTypeNames[type - 1] + "_" + quantity, n, letter);
  }

  // Allocates every per-type array of `count` elements of the type with its
  // standard block sizes (fields: `fields` values per point; history:
  // `history` values per element).
  static void allocate_type(int type, int count, int fields = 0, int history = 0) {
    const int t = type - 1;
    const int p = kTypePoints[t];
    extend_type(type, "node", std::int64_t{count} * kTypeNodes[t], "i");
    for (const char* q : {"pid", "i2u", "fail", "restart", "ext", "cluster_id", "inifmat_flg", "lochis"})
      extend_type(type, q, count, "i");
    extend_type(type, "edge", std::int64_t{count} * kTypeEdges[t], "i");
    extend_type(type, "face", std::int64_t{count} * kTypeFaces[t], "i");
    extend_type(type, "mnode", std::int64_t{count} * kTypeNodes[t], "i");
    for (const char* q : {"mass", "esize", "tstiff"}) extend_type(type, q, count, "r");
    extend_type(type, "mscale", 2 * count, "r");
    extend_type(type, "stiffness", 6 * count, "r");
    extend_type(type, "dmgb", std::int64_t{count} * kTypeDmgbBlock[t], "r");
    for (const char* q : {"stress", "strain", "umat"}) extend_type(type, q, std::int64_t{count} * p * 6, "r");
    for (const char* q : {"fmat", "ini_fmat", "rmat"}) extend_type(type, q, std::int64_t{count} * p * 9, "r");
    extend_type(type, "eosdata", std::int64_t{count} * p * 3, "r");
    if (fields > 0) extend_type(type, "field", std::int64_t{count} * p * fields, "r");
    extend_type(type, "volume", std::int64_t{count} * p, "r");
    extend_type(type, "inivol", std::int64_t{count} * p, "r");
    if (history > 0) extend_type(type, "history", std::int64_t{count} * history, "r");
    extend_type(type, "eint", std::int64_t{count} * p, "s");
    extend_type(type, "sms", 2 * count, "s");
    extend_type(type, "thick", count, "s");
    model_counts.element_type_counts[t] = count;
  }

  // Node coordinates and velocities of `n` nodes.
  static void allocate_nodes(int n) {
    extend("ip_node_coord", 3 * n, "r");
    extend("ip_node_velo", 3 * n, "r");
    model_counts.node_count = n;
  }

  static void set_node(int node, double x, double y, double z) {
    pool_r[ip_node_coord + 3 * (node - 1)] = x;
    pool_r[ip_node_coord + 3 * (node - 1) + 1] = y;
    pool_r[ip_node_coord + 3 * (node - 1) + 2] = z;
  }

  static void set_nodes_of(int e, int type, const std::vector<int>& nodes) {
    const std::int64_t base = element_arrays::node.base(type);
    for (std::size_t i = 0; i < nodes.size(); ++i)
      pool_i[base + std::int64_t{e - 1} * kTypeNodes[type - 1] + static_cast<std::int64_t>(i)] = nodes[i];
  }

  static void set_int(std::int64_t offset, int m, int value) { pool_i[offset + m - 1] = value; }
  static void set_real(std::int64_t offset, int m, double value) { pool_r[offset + m - 1] = value; }
};
