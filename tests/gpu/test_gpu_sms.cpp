// Selective mass scaling solved on an emulated device ("*GPU" field 1) as a
// user runs it: the scaled decks of tests/decks/sms against their CPU runs
// (energies, period, velocities), the same results for 1 and 4 threads and
// deferred streams, the device's reports in gpu.info, and the system
// without a free degree of freedom or with a row that cannot converge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/build_paths.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"
#include "ext/gpu/public/gpu_integration_bridge.h"
#include "ext/gpu/public/gpu_solver.h"

namespace {

using quentar_test::History;
using quentar_test::RunResult;

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

class GpuSmsDeck : public quentar_test::RunFolder {
 protected:
  // Runs deck (tests/decks/sms) with the further fixtures of tests/decks/gpu
  // in the sub-folder `sub`: on the CPU build without emulation, or on the
  // host-back-end build with the emulation setting and threads.
  RunResult run(const std::string& sub, const std::string& deck, const std::vector<std::string>& fixtures,
                const std::string& emulation, int threads = 1, const std::string& deck_folder = "sms") const {
    std::filesystem::create_directories(folder_ / sub);
    std::string args = "i='" + quentar_test::deck_path(deck_folder, deck) + "'";
    for (const std::string& f : fixtures) args += " i='" + quentar_test::deck_path("gpu", f) + "'";
    const std::string launcher = "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=" + std::to_string(threads) +
                                 (emulation.empty() ? std::string() : " QUENTAR_GPU_EMULATION=" + emulation);
    return quentar_test::run_quentar(args, folder_ / sub, launcher,
                                     emulation.empty() ? QUENTAR_BINARY : QUENTAR_HOST_BINARY);
  }
  std::string text(const std::string& sub, const std::string& name) const { return file(sub + "/" + name); }
  History history(const std::string& sub, const std::string& name) const {
    return quentar_test::read_history(folder_ / sub / name);
  }
};

// Largest difference of two runs' column, relative to the column's peak.
double column_difference(const History& a, const History& b, const std::string& name) {
  const int c = a.column(name);
  double peak = 0.0, worst = 0.0;
  for (const auto& r : a.rows) peak = std::max(peak, std::fabs(r[c]));
  const std::size_t n = std::min(a.rows.size(), b.rows.size());
  for (std::size_t k = 0; k < n; ++k) worst = std::max(worst, std::fabs(a.rows[k][c] - b.rows[k][c]));
  return peak > 0.0 ? worst / peak : worst;
}

// The iteration line of gpu.info: iterations, solves, most of one solve and
// unconverged solves.
struct Iterations {
  long long total = -1, solves = -1, most = -1, limited = -1;
};
Iterations iterations(const std::string& info) {
  static const std::regex line(
      "   sms iterations: ([0-9]+) in ([0-9]+) solves, at most ([0-9]+) per solve, ([0-9]+) unconverged\n");
  std::smatch m;
  Iterations it;
  if (std::regex_search(info, m, line)) {
    it.total = std::stoll(m[1]);
    it.solves = std::stoll(m[2]);
    it.most = std::stoll(m[3]);
    it.limited = std::stoll(m[4]);
  }
  return it;
}

constexpr const char* kKinetic = "Kinetic  - physical energy of deformable bodies";

struct SmsCase {
  const char* deck;
  bool vibrates;  // the elastic energy and its period show the motion
};

void PrintTo(const SmsCase& c, std::ostream* os) { *os << c.deck; }

class GpuSmsDecks : public GpuSmsDeck, public ::testing::WithParamInterface<SmsCase> {};

// The device solve gives the CPU solve's histories within 1e-4 of each
// column's peak: the device iterates the three directions together and
// stops on their joint residual (r.r / r0.r0 <= 1e-8), the host one
// direction at a time, so the two accelerations agree to the tolerance of
// the iteration (measured: energies 4e-5 of their peak on the bar, a few
// units of the fifth printed digit; velocities of the block identical). It
// gives
// the same output for 1 and 4 threads and for deferred streams, a flat
// energy balance, and gpu.info shows the module's memory, timing and
// iteration counts.
TEST_P(GpuSmsDecks, DeviceSolveMatchesTheCpuSolve) {
  const SmsCase& c = GetParam();
  const RunResult cpu = run("cpu", c.deck, {}, "");
  ASSERT_EQ(cpu.status, 0) << cpu.output;
  const struct {
    const char* sub;
    const char* emulation;
    int threads;
  } runs[] = {{"gpu", "devices=1", 1}, {"gpu4", "devices=1", 4}, {"deferred", "devices=2,streams=deferred", 1}};
  for (const auto& run_case : runs) {
    const RunResult gpu = run(run_case.sub, c.deck, {"time_integration.k"}, run_case.emulation, run_case.threads);
    ASSERT_EQ(gpu.status, 0) << gpu.output;
    EXPECT_FALSE(has(gpu.output, "Slow convergence")) << gpu.output;
  }
  EXPECT_EQ(text("gpu4", "energy.out"), text("gpu", "energy.out"));
  EXPECT_EQ(text("gpu4", "node.out"), text("gpu", "node.out"));
  EXPECT_EQ(text("deferred", "energy.out"), text("gpu", "energy.out"));

  const History a = history("cpu", "energy.out"), b = history("gpu", "energy.out");
  ASSERT_GE(b.rows.size(), 20u);
  ASSERT_EQ(a.rows.size(), b.rows.size());
  for (const char* column : {kKinetic, "Energy balance", c.vibrates ? "Internal - elastic energy" : kKinetic})
    EXPECT_LT(column_difference(a, b, column), 1e-4) << column;
  // The period: the largest elastic energy falls on the same output time.
  const auto peak_time = [](const History& h) {
    const int c = h.column("Internal - elastic energy");
    std::size_t best = 0;
    for (std::size_t k = 0; k < h.rows.size(); ++k)
      if (h.rows[k][c] > h.rows[best][c]) best = k;
    return h.rows[best][0];
  };
  if (c.vibrates) {
    EXPECT_EQ(peak_time(a), peak_time(b));
  }
  if (std::filesystem::exists(folder_ / "cpu" / "node.out")) {
    const History na = history("cpu", "node.out"), nb = history("gpu", "node.out");
    ASSERT_EQ(na.rows.size(), nb.rows.size());
    for (const char* column : {"X-velocity", "Y-velocity", "Z-velocity"})
      EXPECT_LT(column_difference(na, nb, column), 1e-4) << column;
  }

  // The balance stays flat within 5 % of the largest kinetic energy (the
  // scaled bar drifts by 3.5 % on the host as on the device).
  const int balance = b.column("Energy balance"), kinetic = b.column(kKinetic);
  double peak = 0.0;
  for (const auto& r : b.rows) peak = std::max(peak, r[kinetic]);
  ASSERT_GT(peak, 0.0);
  for (const auto& r : b.rows) EXPECT_NEAR(r[balance], b.rows.front()[balance], 0.05 * peak) << "t = " << r[0];

  const std::string info = text("gpu", "gpu.info");
  EXPECT_TRUE(has(info, "  Selective mass scaling:     2 MB [device 0]\n")) << info;
  EXPECT_TRUE(has(info, "\n  Time integration      ")) << info;
  EXPECT_TRUE(has(info, "\n   sms                  ")) << info;
  const Iterations it = iterations(info);
  EXPECT_GT(it.solves, 10) << info;
  EXPECT_GE(it.total, it.solves) << info;
  EXPECT_GE(it.most, 1) << info;
  EXPECT_LT(it.most, 200) << info;
  EXPECT_EQ(it.limited, 0) << info;
}

INSTANTIATE_TEST_SUITE_P(Decks, GpuSmsDecks,
                         ::testing::Values(SmsCase{"bar_vibrate_sms.k", true}, SmsCase{"block_damped_sms.k", false}),
                         [](const ::testing::TestParamInfo<SmsCase>& info) {
                           std::string name = info.param.deck;
                           return name.substr(0, name.find('.'));
                         });

// Every node held: from the first step on, whose solve still sees the
// initial motion, the masked right-hand side is zero and no solve iterates;
// the bar stands still, as in the host run, and the run ends normally.
TEST_F(GpuSmsDeck, NoFreeDegreeOfFreedomSolvesNothing) {
  const RunResult cpu = run("cpu", "bar_vibrate_sms.k", {"held_part.k"}, "");
  ASSERT_EQ(cpu.status, 0) << cpu.output;
  const RunResult r = run("held", "bar_vibrate_sms.k", {"time_integration.k", "held_part.k"}, "devices=1");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, "Termination at time")) << r.output;
  const Iterations it = iterations(text("held", "gpu.info"));
  EXPECT_LE(it.solves, 1) << text("held", "gpu.info");
  EXPECT_EQ(it.limited, 0);
  EXPECT_EQ(text("held", "energy.out"), text("cpu", "energy.out"));
  const History e = history("held", "energy.out");
  ASSERT_GE(e.rows.size(), 10u);
  const int kinetic = e.column(kKinetic);
  for (std::size_t k = 1; k < e.rows.size(); ++k) EXPECT_EQ(e.rows[k][kinetic], 0.0) << "t = " << e.rows[k][0];
}

// A system beyond the iteration limit (tests/decks/gpu/long_bar_sms.k):
// every solve that ends at 200 iterations without meeting the tolerance is
// reported on the console as the host solve reports its directions, and
// counted in gpu.info; the run goes on with the last iterate. Unconverged
// accelerations keep the energy balance on neither path (it grows by 21 %
// on both), so the device run is held to the host run's energies instead.
TEST_F(GpuSmsDeck, UnconvergedSolveIsReported) {
  const RunResult cpu = run("cpu", "long_bar_sms.k", {}, "", 1, "gpu");
  ASSERT_EQ(cpu.status, 0) << cpu.output;
  ASSERT_TRUE(has(cpu.output, " Warning: Slow convergence in SMS\n  step 0, direction 1: 200 iterations"))
      << cpu.output;
  const RunResult gpu = run("gpu", "long_bar_sms.k", {"time_integration.k"}, "devices=1", 1, "gpu");
  ASSERT_EQ(gpu.status, 0) << gpu.output;
  EXPECT_TRUE(has(gpu.output, "Termination at time")) << gpu.output;
  static const std::regex warning(" Warning: Slow convergence in SMS\n  step [0-9]+, all directions: 200 iterations, "
                                  "relative residual [0-9]\\.[0-9]{6}e-0[0-9]\n");
  const auto warnings = std::distance(std::sregex_iterator(gpu.output.begin(), gpu.output.end(), warning),
                                      std::sregex_iterator());
  EXPECT_GE(warnings, 1) << gpu.output;
  const Iterations it = iterations(text("gpu", "gpu.info"));
  EXPECT_EQ(it.limited, warnings) << text("gpu", "gpu.info");
  EXPECT_EQ(it.most, 200) << text("gpu", "gpu.info");
  EXPECT_GT(it.solves, it.limited) << text("gpu", "gpu.info");
  const History a = history("cpu", "energy.out"), b = history("gpu", "energy.out");
  ASSERT_EQ(a.rows.size(), b.rows.size());
  ASSERT_GE(b.rows.size(), 3u);
  for (const auto& row : b.rows)
    for (double v : row) ASSERT_TRUE(std::isfinite(v));
  for (const char* column : {kKinetic, "Internal - elastic energy"})
    EXPECT_LT(column_difference(a, b, column), 1e-3) << column;
}

// The stored matrix keeps one layout whether the device solves or not: a
// device run's dump restarts (the restart solves on the host) and ends
// where the uninterrupted device run ends, within the iterations'
// tolerance.
TEST_F(GpuSmsDeck, DeviceRunRestartsFromItsDump) {
  std::ifstream in(quentar_test::deck_path("sms", "bar_vibrate_sms.k"));
  std::stringstream deck;
  deck << in.rdbuf();
  std::string text = deck.str();
  const std::string output = "*OUTPUT\n0.0, 1e-07\n";
  ASSERT_NE(text.find(output), std::string::npos);
  text.replace(text.find(output), output.size(), "*OUTPUT\n0.0, 1e-07, 5e-6\n");
  std::filesystem::create_directories(folder_ / "dumps");
  std::ofstream(folder_ / "dumps" / "bar.k") << text;
  const std::string launcher = "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=1 QUENTAR_GPU_EMULATION=devices=1";
  const RunResult full = quentar_test::run_quentar(
      "i=bar.k i='" + quentar_test::deck_path("gpu", "time_integration.k") + "'", folder_ / "dumps", launcher,
      QUENTAR_HOST_BINARY);
  ASSERT_EQ(full.status, 0) << full.output;
  ASSERT_TRUE(std::filesystem::exists(folder_ / "dumps" / "quentar_database1.bin"));
  const History uninterrupted = history("dumps", "energy.out");
  const RunResult restarted =
      quentar_test::run_quentar("d=quentar_database1.bin", folder_ / "dumps", launcher, QUENTAR_HOST_BINARY);
  ASSERT_EQ(restarted.status, 0) << restarted.output;
  EXPECT_TRUE(has(restarted.output, "Termination at time")) << restarted.output;
  const History continued = history("dumps", "energy.out");
  ASSERT_GT(continued.rows.size(), uninterrupted.rows.size());
  const int elastic = uninterrupted.column("Internal - elastic energy");
  const int kinetic = uninterrupted.column(kKinetic);
  const auto& a = uninterrupted.rows.back();
  const auto& b = continued.rows.back();
  EXPECT_EQ(a[0], b[0]);
  for (const int c : {elastic, kinetic}) EXPECT_NEAR(b[c], a[c], 1e-4 * 5.28e-3) << c;
}

}  // namespace

// Without a solver object nothing is solved: the bridge says so, so that the
// caller solves on the host instead of taking the untouched solution.
TEST(GpuSmsBridge, NoSolverObjectSolvesNothing) {
  gpu_solver_destroy();
  ASSERT_EQ(gpu_solver_object(), nullptr);
  double solution[3] = {7.0, 7.0, 7.0}, rhs[3] = {1.0, 2.0, 3.0};
  std::int32_t mask[3] = {1, 1, 1};
  int iterations = -1;
  double ratio = -1.0;
  EXPECT_FALSE(gpu_cg_solve(solution, rhs, mask, iterations, ratio));
  EXPECT_EQ(iterations, 0);
  EXPECT_EQ(solution[0], 7.0);
}
