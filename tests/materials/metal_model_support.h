// Shared set-up of the tests of the advanced metal models: one material on
// one single-point element driven through the dispatcher along uniaxial
// stress, simple shear or hydrostatic compression, and tabulated curves.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/expressions/expression_state.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/metal_models.h"
#include "stress_test_support.h"

namespace metal_test {

using Pairs = std::vector<std::pair<double, double>>;

// Steel of the tests: Young's modulus, Poisson's ratio, shear and bulk modulus.
inline constexpr double kSteelE = 2.1e11;
inline constexpr double kSteelNu = 0.3;
inline constexpr double kSteelG = kSteelE / (2.0 * (1.0 + kSteelNu));
inline constexpr double kSteelK = kSteelE / (3.0 * (1.0 - 2.0 * kSteelNu));

class MetalModelTest : public stress_test::StressTest {
 protected:
  void SetUp() override {
    StressTest::SetUp();
    reset_curve_store();
    expression_run_state.model_phase = 0;
  }

  // Tabulated curve records 1 .. n with the pairs (user IDs 1 .. n).
  static void curves(const std::vector<Pairs>& list) {
    const int n = static_cast<int>(list.size());
    int points = 0;
    for (const Pairs& p : list) points += static_cast<int>(p.size());
    db_extend("ip_lc_idat", 1, n * kCurveRecordInts, "i");
    db_extend("ip_lc_rdat", 1, n * kCurveRecordReals, "r");
    db_extend("ip_lc_val", 1, 2 * points, "r");
    int next = 1;
    for (int c = 1; c <= n; ++c) {
      const Pairs& pairs = list[static_cast<std::size_t>(c - 1)];
      std::int32_t* rec = curve_record(c);
      rec[curve_int::id] = c;
      rec[curve_int::first_point] = next;
      rec[curve_int::last_point] = next + static_cast<int>(pairs.size()) - 1;
      rec[curve_int::kind] = kCurveTabulated;
      for (const auto& [x, y] : pairs) {
        curve_pair(next)[0] = x;
        curve_pair(next)[1] = y;
        ++next;
      }
    }
    curve_store.curve_count = n;
    curve_store.record_count = n;
  }

  // Material 1 of the stored type with the slots and elastic constants, one
  // part, one tetl element, initialised unless `initialise` is false.
  void one_point(int stored_type, stress_test::SlotValues slots, double E, double nu, double density = 7850.0,
                 bool initialise = true) {
    materials(1);
    set_material(1, stored_type, slots);
    set_elastic(1, E, nu, density);
    for (const auto& [k, v] : slots) mat_parm(1, k) = v;
    parts(1);
    set_part(1, 1);
    elements(ELEMENT_TETL, {1});
    if (initialise) init_states();
  }

  static double* point_stress() { return stress(ELEMENT_TETL, 1, 1); }
  static double* point_history() { return history(ELEMENT_TETL, 1, 1); }

  // One step of simple shear (engineering shear increment g in xy) or of
  // hydrostatic compression (each normal strain shortened by d).
  static void shear_step(double g) {
    load_element(ELEMENT_TETL, 1, {0.0, 0.0, 0.0, g, 0.0, 0.0});
    dispatch(ELEMENT_TETL);
  }
  static void compression_step(double d) {
    load_element(ELEMENT_TETL, 1, {-d, -d, -d, 0.0, 0.0, 0.0});
    dispatch(ELEMENT_TETL);
  }

  // Uniaxial stress at `rate` in axial increments d over `steps` steps:
  // from 2 % plastic strain (history entry ep_index) on, every 50th step
  // compares the axial stress with expected(ep) within 1 %.
  template <typename F>
  void pull(int history_count, double rate, F expected, double d = 2.0e-4, int steps = 1000, int ep_index = 0) {
    material_clock.dt = d / rate;
    stress_test::UniaxialDriver driver(history_count);
    int checked = 0;
    for (int step = 1; step <= steps; ++step) {
      driver.step(d);
      const double ep = point_history()[ep_index];
      if (ep < 0.02 || step % 50 != 0) continue;
      EXPECT_NEAR(point_stress()[0], expected(ep), 0.01 * expected(ep)) << "step " << step << ", ep " << ep;
      ++checked;
    }
    EXPECT_GE(checked, 15);
  }

  // Von Mises value of the stress of the point.
  static double equivalent_stress() {
    double s[6];
    material_point::stress_deviator(point_stress(), s);
    return von_mises_deviator(s);
  }
};

// One step of uniaxial stress along axis `axis` (0 x, 1 y, 2 z) on element
// 1 of the tetl type: the axial strain increment d and the two lateral
// increments, found each on its own by Newton iteration with difference
// slopes, so that both lateral stresses vanish (an anisotropic point
// contracts unequally). The point state is put back before each trial.
class AxisDriver {
 public:
  AxisDriver(int axis, int history) : axis_(axis), history_(history) {}

  // Returns the two lateral increments of the step.
  std::pair<double, double> step(double d) {
    using stress_test::StressTest;
    const int l1 = (axis_ + 1) % 3, l2 = (axis_ + 2) % 3;
    const State start = take();
    double sa = 0.0, sb = 0.0;
    auto trial = [&](double x, double y) {
      put(start);
      double inc[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
      inc[axis_] = d;
      inc[l1] = x;
      inc[l2] = y;
      double* de = StressTest::deps(ELEMENT_TETL, 1, 1);
      double* e = StressTest::strain(ELEMENT_TETL, 1, 1);
      for (int i = 0; i < 6; ++i) {
        de[i] = inc[i];
        e[i] += inc[i];
      }
      StressTest::dispatch(ELEMENT_TETL);
      const double* t = StressTest::stress(ELEMENT_TETL, 1, 1);
      sa = t[l1];
      sb = t[l2];
    };
    double x = -0.5 * d, y = -0.5 * d;
    const double h = 1.0e-3 * std::fabs(d);
    for (int it = 0; it < 30; ++it) {
      trial(x + h, y);
      const double ax = sa, bx = sb;
      trial(x, y + h);
      const double ay = sa, by = sb;
      trial(x, y);
      const double scale = 1.0e-9 * (1.0 + std::fabs(StressTest::stress(ELEMENT_TETL, 1, 1)[axis_]));
      if (std::fabs(sa) < scale && std::fabs(sb) < scale) break;
      const double j11 = (ax - sa) / h, j12 = (ay - sa) / h, j21 = (bx - sb) / h, j22 = (by - sb) / h;
      const double det = j11 * j22 - j12 * j21;
      if (det == 0.0) break;
      x -= (j22 * sa - j12 * sb) / det;
      y -= (j11 * sb - j21 * sa) / det;
    }
    trial(x, y);
    return {x, y};
  }

 private:
  struct State {
    std::vector<double> stress, strain, history, stiffness;
    std::int32_t fail;
    double energy;
    float eint;
  };
  State take() const {
    using stress_test::StressTest;
    State s;
    s.stress.assign(StressTest::stress(ELEMENT_TETL, 1, 1), StressTest::stress(ELEMENT_TETL, 1, 1) + 6);
    s.strain.assign(StressTest::strain(ELEMENT_TETL, 1, 1), StressTest::strain(ELEMENT_TETL, 1, 1) + 6);
    s.history.assign(StressTest::history(ELEMENT_TETL, 1, 1), StressTest::history(ELEMENT_TETL, 1, 1) + history_);
    s.stiffness.assign(&StressTest::stiffness(ELEMENT_TETL, 1, 1), &StressTest::stiffness(ELEMENT_TETL, 1, 1) + 6);
    s.fail = StressTest::fail(ELEMENT_TETL, 1);
    s.energy = StressTest::part_real(1, 12);
    s.eint = StressTest::eint(ELEMENT_TETL, 1, 1);
    return s;
  }
  void put(const State& s) const {
    using stress_test::StressTest;
    std::copy(s.stress.begin(), s.stress.end(), StressTest::stress(ELEMENT_TETL, 1, 1));
    std::copy(s.strain.begin(), s.strain.end(), StressTest::strain(ELEMENT_TETL, 1, 1));
    std::copy(s.history.begin(), s.history.end(), StressTest::history(ELEMENT_TETL, 1, 1));
    std::copy(s.stiffness.begin(), s.stiffness.end(), &StressTest::stiffness(ELEMENT_TETL, 1, 1));
    StressTest::fail(ELEMENT_TETL, 1) = s.fail;
    StressTest::part_real(1, 12) = s.energy;
    StressTest::eint(ELEMENT_TETL, 1, 1) = s.eint;
  }
  int axis_;
  int history_;
};

}  // namespace metal_test
