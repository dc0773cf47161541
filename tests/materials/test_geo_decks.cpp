// The ceramic, concrete, glass, soil and rock materials as a user meets them:
// small decks of tests/decks/geo run through the executable, checked on the
// material report and on the stresses, plastic strains and damage of
// element.out against each model's own strength formula.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;

class GeoDeck : public quentar_test::RunFolder {
 protected:
  void run(const std::string& deck) { run_to_end("i='" + quentar_test::deck_path("geo", deck) + "'"); }

  // Runs a deck that must stop in set-up with an input error; returns the
  // run's console output.
  std::string run_failing(const std::string& deck) const {
    const quentar_test::RunResult r = run_deck("geo", deck);
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
    return r.output;
  }

  // element.out rows at times after 0.
  History element_rows(std::size_t at_least) const {
    History h = quentar_test::read_history(folder_ / "element.out");
    EXPECT_EQ(h.problems, "");
    std::erase_if(h.rows, [](const std::vector<double>& r) { return !(r[0] > 0.0); });
    EXPECT_GE(h.rows.size(), at_least);
    return h;
  }

  // The report line of a label ("  <label>" in 30 columns, then the value).
  std::string report_value(const std::string& label) const {
    const std::string text = file("quentar.info");
    std::string key = "  " + label;
    key.resize(30, ' ');
    const std::size_t at = text.find("\n" + key);
    if (at == std::string::npos) return "(missing " + label + ")";
    const std::size_t end = text.find('\n', at + 1);
    std::string value = text.substr(at + 1 + 30, end - at - 31);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
  }
};

// Pressure (positive in compression) and von Mises stress of a stress row.
struct Invariants {
  double p;
  double q;
};
Invariants invariants(const std::vector<double>& r, int sxx) {
  const double* s = &r[static_cast<std::size_t>(sxx)];
  const double p = -(s[0] + s[1] + s[2]) / 3.0;
  const double q = std::sqrt(0.5 * ((s[0] - s[1]) * (s[0] - s[1]) + (s[1] - s[2]) * (s[1] - s[2]) +
                                    (s[2] - s[0]) * (s[2] - s[0])) +
                             3.0 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]));
  return {p, q};
}

TEST_F(GeoDeck, CeramicInUniaxialStrainFollowsItsPressureDependentStrength) {
  run("ceramic_compression.k");
  EXPECT_EQ(report_value("sig_spall"), "5.0000E+08");  // 0 becomes A0 / 2
  EXPECT_EQ(report_value("sig0_max"), "1.0000E+20");
  const History h = element_rows(8);
  const int sxx = h.column("Stress XX"), plastic = h.column("Plastic strain"), damage = h.column("Damage");
  int yielded = 0;
  for (const auto& r : h.rows) {
    if (r[plastic] <= 0.0) continue;
    ++yielded;
    const Invariants v = invariants(r, sxx);
    EXPECT_NEAR(v.q, 1e9 + 0.5 * v.p, 2e-3 * v.q) << "t = " << r[0];
    EXPECT_NEAR(r[damage], r[plastic] / 0.1, 1e-3 * r[damage] + 1e-9) << "t = " << r[0];
  }
  EXPECT_GE(yielded, 8);
}

}  // namespace
