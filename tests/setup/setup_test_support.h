// Shared set-up of the model set-up tests: a fresh keyword store, a deck run
// through the real keyword pass, fresh set-up state, and report files in a
// private folder per test.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/input/attention.h"
#include "core/input/report_writers.h"
#include "core/mesh/material_codes.h"
#include "core/records/run_settings.h"
#include "core/setup/setup_driver.h"
#include "core/setup/unit_report.h"
#include "tests/input/parser_test_support.h"

namespace setup_test {

namespace fs = std::filesystem;

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parser_test::fresh_pass_state();
    reset_setup_state();
    setup_unit_systems();
    clear_warning_flags();
    set_node_i2u_hook(nullptr);
    folder_ = input_test::test_folder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    set_output_folder(folder_.string());
    ASSERT_TRUE(open_report_files(false));
  }
  void TearDown() override {
    close_all_units();
    set_node_i2u_hook(nullptr);
    set_output_folder("");
    fs::remove_all(folder_);
  }

  // Stores the deck and runs the keyword pass over it.
  static void parse(std::string_view deck) { parser_test::parse_deck(deck); }

  std::string file_text(std::string_view name) const {
    flush_all_units();
    return input_test::read_file(folder_ / name);
  }
  std::string info() const { return file_text("quentar.info"); }
  std::string att() const { return file_text("quentar.att"); }

  fs::path folder_;
};

inline std::vector<std::int32_t> ints_at(std::int64_t base, std::int64_t n) {
  return std::vector<std::int32_t>(pool_i + base, pool_i + base + n);
}
inline std::vector<double> reals_at(std::int64_t base, std::int64_t n) {
  return std::vector<double>(pool_r + base, pool_r + base + n);
}

// Nodes 1-8 of the unit cube (IDs offset by `first` - 1, x shifted by dx).
inline std::string cube_nodes(int first = 1, double dx = 0.0) {
  static constexpr double kCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                            {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  std::string text;
  for (int k = 0; k < 8; ++k) {
    text += fmt::format("{}, {:.17g}, {:.17g}, {:.17g}\n", first + k, kCorners[k][0] + dx, kCorners[k][1],
                        kCorners[k][2]);
  }
  return text;
}

// One elastic material with ID `id`.
inline std::string elastic_material(int id) {
  return "*MAT_ELASTIC\n\"steel\"\n" + std::to_string(id) + ", 7850.0, 2.1e11, 0.3\n";
}
inline std::string rigid_material(int id) {
  return "*MAT_RIGID\n\"rigid\"\n" + std::to_string(id) + ", 7850.0, 2.1e11, 0.3\n";
}

// One part per command.
inline std::string part(int id, int material, std::string_view title = "") {
  std::string text = "*PART\n";
  if (!title.empty()) text += "\"" + std::string(title) + "\"\n";
  return text + std::to_string(id) + ", " + std::to_string(material) + "\n";
}

// Lines of the text that contain `needle`.
inline int count_lines_with(const std::string& text, std::string_view needle) {
  int n = 0;
  std::size_t at = 0;
  while ((at = text.find(needle, at)) != std::string::npos) {
    ++n;
    at += needle.size();
  }
  return n;
}

}  // namespace setup_test
