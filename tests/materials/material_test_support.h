// Shared set-up of the material set-up tests: a deck parsed into the keyword
// store, the material arrays allocated, the report files open in the private
// test folder, and the report read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/input/attention.h"
#include "core/input/keyword_codes.h"
#include "core/input/report_writers.h"
#include "core/input/units.h"
#include "core/input/command_rows.h"
#include "core/materials/material_curves.h"
#include "core/materials/material_properties.h"
#include "core/materials/material_record.h"
#include "core/materials/property_commands.h"
#include "core/mesh/model_counts.h"
#include "tests/input/parser_test_support.h"

namespace material_test {

// The equations of state of the deck in input order (the part-table set-up
// sorts them; these tests give them in ascending order).
inline void fill_eos_table() {
  const CommandRows rows = command_rows(kCodeEquationOfState);
  if (rows.count == 0) return;
  db_extend("ip_eos_i2u", 0, rows.count, "i");
  db_extend("ip_eos_type", 0, rows.count, "i");
  db_extend("ip_eos_parm", 0, rows.count * kEosParameters, "r");
  for (int r = 1; r <= rows.count; ++r) {
    pool_i[ip_eos_i2u + r - 1] = rows.int_at(r, 1);
    pool_i[ip_eos_type + r - 1] = rows.int_at(r, 2);
    for (int k = 1; k <= rows.reals && k <= kEosParameters; ++k) {
      pool_r[ip_eos_parm + static_cast<std::int64_t>(r - 1) * kEosParameters + k - 1] = rows.real_at(r, k);
    }
  }
}

class MaterialSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    parser_test::fresh_pass_state();
    reset_model_counts();
    reset_material_flags();
    reset_material_curve_hooks();
    clear_warning_flags();
    model_unit_system = 0;
    fill_unit_system_table();
    ASSERT_TRUE(open_report_files(false));
  }
  void TearDown() override { close_all_units(); }

  // Parses the deck, fills the equation-of-state table and allocates the
  // material records.
  static void parse(std::string_view deck) {
    parser_test::parse_deck(deck);
    fill_eos_table();
    allocate_material_records(keyword_record_counts[kCodeMaterialCommands]);
  }
  // Runs the set-up; returns the brittle-damage flag.
  static std::int32_t setup() {
    std::int32_t brittle = 0;
    setup_material_properties(brittle);
    return brittle;
  }
  static std::int32_t run(std::string_view deck) {
    parse(deck);
    return setup();
  }

  // Function reference of real field k (from 1) of material command r, as a
  // card field "fcn(id)" leaves it.
  static void set_material_reference(int r, int k, double id) {
    const CommandRows rows = command_rows(kCodeMaterialCommands);
    pool_r[rows.ref_first + static_cast<std::int64_t>(r - 1) * rows.refs + k - 1] = id;
  }

  // Text of a report file after closing it.
  static std::string file_text(int unit, std::string_view name) {
    close_unit(unit);
    return input_test::read_file(output_path(name));
  }
  static std::string report() { return file_text(kReportUnit, "quentar.info"); }
  static std::string attention_log() { return file_text(kAttUnit, "quentar.att"); }

  static double slot(int m, int k) { return mat_parm(m, k); }
};

// Joins lines with a line end after each.
inline std::string lines(std::initializer_list<std::string_view> list) {
  std::string out;
  for (const std::string_view l : list) {
    out += l;
    out += '\n';
  }
  return out;
}

}  // namespace material_test
