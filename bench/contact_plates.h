// Two-plate contact models of the contact search benchmarks.
#pragma once

#include <fmt/format.h>

#include <string>

#include "core/database/run_paths.h"
#include "core/input/attention.h"
#include "core/input/report_writers.h"
#include "core/mesh/material_codes.h"
#include "core/setup/setup_driver.h"
#include "core/setup/unit_report.h"
#include "tests/input/parser_test_support.h"

// Plate `part` of n x n x 1 elements of size h, its lower side at z0; node
// and element IDs start after `first`.
inline std::string plate(int part, int n, double h, double z0, int first) {
  std::string nodes = "*NODE\n", elements = "*ELEMENT_SOLID\n";
  auto id = [&](int i, int j, int k) { return first + 1 + i + (n + 1) * (j + (n + 1) * k); };
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) nodes += fmt::format("{}, {}, {}, {}\n", id(i, j, k), h * i, h * j, z0 + h * k);
  int e = first;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      elements += fmt::format("{}, {}, {}, {}, {}, {}, {}, {}, {}, {}\n", ++e, part, id(i, j, 0), id(i + 1, j, 0),
                              id(i + 1, j + 1, 0), id(i, j + 1, 0), id(i, j, 1), id(i + 1, j, 1), id(i + 1, j + 1, 1),
                              id(i, j + 1, 1));
  return nodes + elements;
}

// Sets up the two plates of n x n x 1 elements (size 1 mm, 0.01 element
// apart) in one "*CONTACT" with the further commands `extra`, writing into
// `folder`; false when its report files cannot be opened.
inline bool set_up_two_plates(const std::string& folder, int n, const std::string& extra) {
  const double h = 1e-3;
  parser_test::fresh_pass_state();
  reset_setup_state();
  setup_unit_systems();
  clear_warning_flags();
  set_node_i2u_hook(nullptr);
  set_output_folder(folder);
  if (!open_report_files(false)) return false;
  const int per_plate = 2 * (n + 1) * (n + 1);
  parser_test::parse_deck("*UNIT_SYSTEM\n1\n" + plate(1, n, h, 0.0, 0) + plate(2, n, h, 1.01 * h, per_plate) +
                          "*PART\n1, 1\n*PART\n2, 1\n*MAT_ELASTIC\n1, 7850, 210e9, 0.3\n"
                          "*CONTACT\n1, 2\n6, 1, 6, 2, 0.0, 0.0\n0\n0\n" +
                          extra + "*TIME\n1e-3\n*END\n");
  setup_model();
  return true;
}
