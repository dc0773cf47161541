// Shared fixture of the model-database tests: a private output folder (where
// "mem.tmp" and "quentar.mem" go) and freshly reset slot tables.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "core/database/allocation.h"
#include "core/database/pool_growth.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"

// Runs a statement that must end the process with status 1; its console
// (standard output) is redirected to standard error so the message can be
// matched.
#define EXPECT_CONSOLE_EXIT(statement, regex)                        \
  EXPECT_EXIT(                                                       \
      {                                                              \
        std::fflush(stdout);                                         \
        dup2(STDERR_FILENO, STDOUT_FILENO);                          \
        statement;                                                   \
      },                                                             \
      ::testing::ExitedWithCode(1), regex)

// Slot of a named array (sub-slot from 1): its first position, its fill mark
// and its length.
inline std::int64_t first_of(std::string_view name, std::string_view letter, std::int32_t sub_slot = 1) {
  return pool_slots[pool_of_letter(letter)][db_slot_range(name, letter).first + sub_slot - 1].first;
}
inline std::int64_t last_of(std::string_view name, std::string_view letter, std::int32_t sub_slot = 1) {
  return pool_slots[pool_of_letter(letter)][db_slot_range(name, letter).first + sub_slot - 1].last;
}
inline std::int64_t length_of(std::string_view name, std::string_view letter, std::int32_t sub_slot = 1) {
  const PoolSlot* slots = pool_slots[pool_of_letter(letter)];
  const std::int64_t k = db_slot_range(name, letter).first + sub_slot - 1;
  return slots[k + 1].first - slots[k].first;
}

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(getpid());
    std::replace(leaf.begin(), leaf.end(), '/', '_');
    folder_ = std::filesystem::temp_directory_path() / ("quentar_db_" + leaf);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    output_folder() = folder_.string() + "/";
    db_reset_slot_tables();
    std::fill(std::begin(keyword_record_counts), std::end(keyword_record_counts), 0);
  }

  void TearDown() override {
    pool_block_allocator = [](std::size_t bytes) -> void* { return std::malloc(bytes); };
    output_folder().clear();
    std::filesystem::remove_all(folder_);
    db_reset_slot_tables();
  }

  // Creates the four pools with `size` positions each (length size + 1) and
  // the given minimum growth step, all positions cleared.
  static void create_small_pools(std::int64_t size, std::int64_t min_growth) {
    for (const char* letter : {"i", "r", "s", "c"}) db_alloc(size, letter);
    std::fill(pool_i + 1, pool_i + size + 2, 0);
    std::fill(pool_r + 1, pool_r + size + 2, 0.0);
    std::fill(pool_s + 1, pool_s + size + 2, 0.0f);
    std::fill(pool_c + 1, pool_c + size + 2, ' ');
    for (std::int64_t& g : pool_state.pool_min_growth) g = min_growth;
  }

  std::filesystem::path file_in_folder(std::string_view name) const { return folder_ / std::string(name); }

  void write_text(std::string_view name, const std::string& text) const {
    std::ofstream(file_in_folder(name), std::ios::binary) << text;
  }

  std::string read_text(std::string_view name) const {
    std::ifstream in(file_in_folder(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path folder_;
};
