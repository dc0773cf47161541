// Reads the ASCII history, curve and function files that a run writes ("#."
// "#!" "#$" column headers, then rows of numbers) for the tests that run the
// executable.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quentar_test {

// A number of a history row. Values whose exponent needs three digits are
// written without the "E" ("0.12345-100"); a field of asterisks did not fit.
inline double history_number(const std::string& token) {
  if (token.find('*') != std::string::npos) return std::nan("");
  std::string t = token;
  if (t.find_first_of("Ee") == std::string::npos) {
    const std::size_t sign = t.find_last_of("+-");
    if (sign != std::string::npos && sign > 0) t.insert(sign, "E");
  }
  return std::strtod(t.c_str(), nullptr);
}

// A history file: the column names of its "#." "#!" "#$" header lines (the
// text before the unit label) and its rows.
struct History {
  std::vector<std::string> columns;
  std::vector<std::vector<double>> rows;
  std::string problems;  // rows whose field count does not match the header

  int column(const std::string& name) const {
    const auto it = std::find(columns.begin(), columns.end(), name);
    if (it == columns.end()) {
      ADD_FAILURE() << "no column \"" << name << "\"";
      return 0;
    }
    return static_cast<int>(it - columns.begin());
  }

  // The rows whose identifier column holds the ID.
  std::vector<std::vector<double>> rows_of(const std::string& id_column, int id) const {
    const int c = column(id_column);
    std::vector<std::vector<double>> out;
    for (const auto& r : rows)
      if (static_cast<int>(std::lround(r[c])) == id) out.push_back(r);
    return out;
  }
};

// Mean rate at which a part's column falls from the first row at or after
// time `from` to the last row (NaN when the part has no such rows).
inline double mean_fall_rate(const History& h, int part, const std::string& column, double from) {
  const int c = h.column(column);
  const auto rows = h.rows_of("Part id", part);
  const auto first = std::find_if(rows.begin(), rows.end(), [from](const auto& r) { return r[0] >= from; });
  if (first == rows.end() || rows.back()[0] <= (*first)[0]) return std::nan("");
  return ((*first)[c] - rows.back()[c]) / (rows.back()[0] - (*first)[0]);
}

inline History read_history(const std::filesystem::path& path) {
  History h;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Header lines: "#." "#!" "#$", then the name (after a blank in the
    // history files, at once in the curve and function files).
    if (line.size() >= 3 && line[0] == '#' && (line[1] == '.' || line[1] == '!' || line[1] == '$')) {
      std::string name = line.substr(line[2] == ' ' ? 3 : 2);
      const std::size_t label = name.find(" {");
      if (label != std::string::npos) name.resize(label);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      h.columns.push_back(name);
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::vector<double> row;
    std::string token;
    while (fields >> token) row.push_back(history_number(token));
    if (row.size() != h.columns.size())
      h.problems += "row of " + std::to_string(row.size()) + " fields: " + line + "\n";
    else
      h.rows.push_back(row);
  }
  return h;
}

// Per output time, the mean of column `name` over the integration points of
// one element of element.out, as (time, mean) rows.
inline std::vector<std::vector<double>> element_mean(const History& h, int element, const std::string& name) {
  const int c = h.column(name);
  std::map<double, std::pair<double, int>> sums;
  for (const auto& r : h.rows_of("Element id", element)) {
    auto& s = sums[r[0]];
    s.first += r[c];
    s.second += 1;
  }
  std::vector<std::vector<double>> out;
  for (const auto& [t, s] : sums) out.push_back({t, s.first / s.second});
  return out;
}

// A bar held at one end by prescribed motion 1 and pulled at the other by
// prescribed motion 2: their prescribed.out rows, the columns of the x
// reaction and displacement, and the mean axial stress of the elements at
// the two ends (from element.out).
struct PulledBar {
  History prescribed, elements;
  int fx = 0, dx = 0;
  std::vector<std::vector<double>> held, pulled, first, last;
};

inline PulledBar read_pulled_bar(const std::filesystem::path& folder, int first_element, int last_element) {
  PulledBar b;
  b.prescribed = read_history(folder / "prescribed.out");
  b.elements = read_history(folder / "element.out");
  b.fx = b.prescribed.column("Reaction force in X-direction");
  b.dx = b.prescribed.column("Displacement in X-direction");
  b.held = b.prescribed.rows_of("Prescribed motion id", 1);
  b.pulled = b.prescribed.rows_of("Prescribed motion id", 2);
  b.first = element_mean(b.elements, first_element, "Stress XX");
  b.last = element_mean(b.elements, last_element, "Stress XX");
  return b;
}

// One line of eroded_elements.info: element, part, time and erosion code.
struct ErodedElement {
  int element = 0, part = 0;
  double time = 0.0;
  int code = 0;
};

inline std::vector<ErodedElement> read_eroded_elements(const std::filesystem::path& path) {
  std::vector<ErodedElement> list;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ErodedElement e;
    fields >> e.element >> e.part >> e.time >> e.code;
    list.push_back(e);
  }
  return list;
}

// The energy balance of the energy.out of `folder` stays within `share` of
// the external mechanical work done on the model by the end of the run.
inline void expect_energy_balance_within_work(const std::filesystem::path& folder, double share) {
  const History energy = read_history(folder / "energy.out");
  ASSERT_EQ(energy.problems, "");
  ASSERT_GE(energy.rows.size(), 10u);
  const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
  const auto work = static_cast<std::size_t>(energy.column("External - mechanical work"));
  const double done = energy.rows.back()[work];
  EXPECT_GT(done, 0.0);
  for (const auto& r : energy.rows) EXPECT_NEAR(r[balance], 0.0, share * done) << "t = " << r[0];
}

// A free body set moving at time 0: the energy balance of the energy.out of
// `folder` stays within `share` of the initial kinetic energy at every row.
// Returns the largest elastic energy seen (so a caller can check that the
// body did deform).
inline double expect_free_body_balance(const std::filesystem::path& folder, double share) {
  const History energy = read_history(folder / "energy.out");
  EXPECT_EQ(energy.problems, "");
  if (energy.rows.size() < 20u) {
    ADD_FAILURE() << "energy.out has " << energy.rows.size() << " rows";
    return 0.0;
  }
  const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
  const auto kinetic = static_cast<std::size_t>(energy.column("Kinetic  - physical energy of deformable bodies"));
  const auto elastic = static_cast<std::size_t>(energy.column("Internal - elastic energy"));
  const double initial = energy.rows.front()[kinetic];
  EXPECT_GT(initial, 0.0);
  double largest = 0.0;
  for (const auto& r : energy.rows) {
    EXPECT_NEAR(r[balance] - energy.rows.front()[balance], 0.0, share * initial) << "t = " << r[0];
    largest = std::max(largest, r[elastic]);
  }
  return largest / initial;
}

// Two energy.out files of the same model agree: every column within
// `tolerance` times its largest magnitude, except that the internal energy
// is compared as the sum of its elastic and plastic parts, within
// `internal_tolerance` times that sum's largest magnitude (the split is the
// material's own estimate: a user material estimates its elastic energy
// from its stress, the built-in elastic model books all its work as
// elastic).
// The plastic and viscous work of a model that has none (a user-library or
// Python elastic model, which books its whole stress work as elastic
// energy): 0 in every row, to the rounding of the single-precision point
// energies (1e-6 of the largest elastic energy).
inline void expect_no_plastic_work(const History& h) {
  const int plastic = h.column("Internal - plastic and viscous work");
  const int elastic = h.column("Internal - elastic energy");
  ASSERT_GE(plastic, 0);
  ASSERT_GE(elastic, 0);
  double largest = 0.0;
  for (const auto& r : h.rows) largest = std::max(largest, std::fabs(r[static_cast<std::size_t>(elastic)]));
  ASSERT_GT(largest, 0.0);
  for (const auto& r : h.rows)
    EXPECT_NEAR(r[static_cast<std::size_t>(plastic)], 0.0, 1e-6 * largest) << "t = " << r[0];
}

inline void expect_same_energies(const History& a, const History& b, double tolerance, double internal_tolerance) {
  ASSERT_EQ(a.columns, b.columns);
  ASSERT_EQ(a.rows.size(), b.rows.size());
  ASSERT_GE(a.rows.size(), 10u);
  const auto elastic = static_cast<std::size_t>(a.column("Internal - elastic energy"));
  const auto plastic = static_cast<std::size_t>(a.column("Internal - plastic and viscous work"));
  const auto value = [&](const std::vector<double>& r, std::size_t c) {
    return c == elastic ? r[elastic] + r[plastic] : r[c];
  };
  for (std::size_t c = 0; c < a.columns.size(); ++c) {
    if (c == plastic) continue;
    double scale = 0.0;
    for (const auto& r : a.rows) scale = std::max(scale, std::fabs(value(r, c)));
    const double share = c == elastic ? internal_tolerance : tolerance;
    for (std::size_t k = 0; k < a.rows.size(); ++k)
      EXPECT_NEAR(value(a.rows[k], c), value(b.rows[k], c), share * scale) << a.columns[c] << ", row " << k;
  }
}

}  // namespace quentar_test
