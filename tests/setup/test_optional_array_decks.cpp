// Decks whose late features write per-point arrays that set-up allocates
// only for the models that need them, run through the executable: the
// element switched on late takes its deformed shape as its reference (in
// ini_fmat), the same for one and four threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;

class OptionalArrayDeck : public quentar_test::RunFolder {};

TEST_F(OptionalArrayDeck, LateActivationKeepsItsReferenceShapeForAnyThreadCount) {
  std::string element_rows[2], energy_rows[2];
  const char* threads[2] = {"1", "4"};
  for (int run = 0; run < 2; ++run) {
    const auto r = run_deck("run", "late_activation.k", "", std::string("env OMP_NUM_THREADS=") + threads[run]);
    ASSERT_EQ(r.status, 0) << r.output;
    element_rows[run] = file("element.out");
    energy_rows[run] = file("energy.out");
  }
  EXPECT_EQ(element_rows[0], element_rows[1]);
  EXPECT_EQ(energy_rows[0], energy_rows[1]);

  // At the end (1.5e-6 s) the pulled end has moved 1.5 um, 1 um of it
  // after the activation at about 5e-7 s: the stress follows the strain
  // since the activation (1e-3), not the whole strain (1.5e-3).
  const History elements = read_history(folder_ / "element.out");
  ASSERT_EQ(elements.problems, "");
  ASSERT_FALSE(elements.rows.empty());
  const double sxx = elements.rows.back()[elements.column("Stress XX")];
  const double m = 210e9 * 0.7 / (1.3 * 0.4);  // constrained modulus
  EXPECT_GT(sxx, 0.8 * m * 1e-3);
  EXPECT_LT(sxx, 1.2 * m * 1e-3);

  // The elastic energy is that of the strain since the activation: about
  // half the constrained modulus times 1e-3 squared over the 1e-9 m3 cube
  // (the whole strain would give twice as much), and the pull has done work.
  const History energy = read_history(folder_ / "energy.out");
  ASSERT_EQ(energy.problems, "");
  ASSERT_FALSE(energy.rows.empty());
  const std::vector<double>& last = energy.rows.back();
  const double elastic = last[energy.column("Internal - elastic energy")];
  EXPECT_GT(elastic, 0.5 * (0.5 * m * 1e-6 * 1e-9));
  EXPECT_LT(elastic, 1.5 * (0.5 * m * 1e-6 * 1e-9));
  EXPECT_GT(last[energy.column("External - mechanical work")], 0.0);
}

}  // namespace
