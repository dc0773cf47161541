// Shared set-up of the input-layer tests: work pools in a private output
// folder, an empty keyword store and message layer, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "core/database/allocation.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/input/keyword_store.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"

namespace input_test {

// A private output folder for the test process.
inline const std::filesystem::path& test_folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / ("quentar_input_tests_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// Removes the folder when the test program ends.
class FolderCleanup : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(test_folder(), ignored);
  }
};
inline ::testing::Environment* const folder_cleanup = ::testing::AddGlobalTestEnvironment(new FolderCleanup);

// Pools created once per process; later calls empty every slot but keep the
// storage, so each test starts from empty arrays.
inline void fresh_pools() {
  static bool created = false;
  set_output_folder(test_folder().string());
  if (!created) {
    db_reset_slot_tables();
    db_init();
    created = true;
  } else {
    const PoolState kept = pool_state;
    db_reset_slot_tables();
    for (int p = 0; p < 4; ++p) {
      pool_state.pool_length[p] = kept.pool_length[p];
      pool_state.pool_min_growth[p] = kept.pool_min_growth[p];
    }
  }
  for (auto& count : keyword_record_counts) count = 0;
  keyword_store_reset();
}

// Start state of the message layer with the error file of a previous test
// removed.
inline void fresh_messages() {
  reset_message_layer();
  reset_report_writers();
  std::filesystem::remove(output_path(kErrorFileName));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string error_file_text() { return read_file(output_path(kErrorFileName)); }

}  // namespace input_test
