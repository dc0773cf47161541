// Element kinematics and forces on emulated devices (quentar_host), stress
// update on the host, against the CPU run of the same deck: the same
// histories on 1, 2 and 4 devices, with and without peer copies, with
// immediate and deferred streams and 1 or 4 threads; the same erosion of an
// element that turns inside out; set-up refusals of what the devices do not
// run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/build_paths.h"
#include "tests/support/gpu_compare.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::RunFolder;
using quentar_test::RunResult;

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

using quentar_test::largest_relative_difference;

class GpuElementDeck : public RunFolder {
 protected:
  // The deck, then the fixtures in order: a name of tests/decks/gpu, or a
  // path.
  RunResult run(const std::string& binary, const std::string& deck, const std::string& fixture,
                const std::string& emulation, int threads, const std::string& second_fixture = "") const {
    const std::string launcher = "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=" + std::to_string(threads) +
                                 (emulation.empty() ? std::string() : " QUENTAR_GPU_EMULATION=" + emulation);
    const auto path = [](const std::string& name) {
      return name.find('/') == std::string::npos ? quentar_test::deck_path("gpu", name) : name;
    };
    std::string args = "i='" + path(deck) + "'";
    for (const std::string& f : {fixture, second_fixture})
      if (!f.empty()) args += " i='" + path(f) + "'";
    return quentar_test::run_quentar(args, folder_, launcher, binary);
  }
  // The oblique bars for their first `end` (of the deck's 30 us; 3 us is a
  // tenth of the steps), a history row every 0.25 us: by 3 us every bar has
  // struck the support and rung through a few swaps of kinetic and strain
  // energy, and the plastic bar has done more than half of its plastic work
  // (5.6 % of the initial kinetic energy, 9.4 % in the whole run). Written
  // in the run folder; its path.
  std::string short_bars(const std::string& end) const {
    return quentar_test::edited_deck_file(
        folder_ / "decks", quentar_test::deck_path("gpu", "oblique_bars.k"),
        {{"*OUTPUT\n1.0, 1.0e-6\n*TIME\n30.0e-6\n", "*OUTPUT\n1.0, 0.25e-6\n*TIME\n" + end + "\n"}});
  }
  void move_outputs(const std::string& to) const {
    std::filesystem::create_directories(folder_ / to);
    for (const char* name : {"energy.out", "node.out", "element.out", "gpu.info", "eroded_elements.info"})
      if (std::filesystem::exists(folder_ / name)) std::filesystem::rename(folder_ / name, folder_ / to / name);
  }
};

struct DeviceRun {
  const char* fixture;
  const char* emulation;
  int threads;
  const char* memory_row;  // expected row of the memory table
  double tolerance;        // of each column's peak, beyond the last printed digit
};

// One device sums every node's element forces in the host's order: its
// histories are the CPU run's. Split over devices, a node on the boundary
// of two ranges gets its sum in another order; the difference in the last
// bit is then amplified where the closed-form polar decomposition meets
// nearly equal stretches (the ringing cubic elements), which stays far below
// the physics but above 1e-8.
constexpr double kOneDevice = 1e-8;
constexpr double kSplitDevices = 5e-5;

// Bars of every family the devices run (linear, quadratic and cubic
// tetrahedra and prisms, linear and quadratic hexahedra; one bar of
// dislocation-density plasticity, a material without a device model, the
// others elastic) thrown obliquely at a support: stretch, shear and rotation
// at every point. Histories equal the CPU run's to the printed digit on one
// device (within 1e-8 of each column's peak beyond it), and nearly so on 2
// and 4 devices. The bars' first 3 us (short_bars).
TEST_F(GpuElementDeck, ObliqueBarsMatchTheCpuRunOnEveryDeviceLayout) {
  const std::string bars = short_bars("3.0e-6");
  const RunResult cpu = run(QUENTAR_BINARY, bars, "", "", 1);
  ASSERT_EQ(cpu.status, 0) << cpu.output;
  move_outputs("cpu");
  const DeviceRun runs[] = {
      {"elements_on.k", "devices=1", 1, "  Element processing:         2 MB [device 0]\n", kOneDevice},
      {"elements_on.k", "devices=1,streams=deferred", 4, "  Element processing:         2 MB [device 0]\n",
       kOneDevice},
      {"elements_2.k", "devices=2", 1, "  Element processing:         2 MB [device 0 (50%), 1 (50%)]\n",
       kSplitDevices},
      {"elements_2_peer.k", "devices=2,streams=deferred", 1,
       "  Element processing:         2 MB [device 0 (50%), 1 (50%)] (P2P)\n", kSplitDevices},
      {"elements_4.k", "devices=4,streams=deferred", 4,
       "  Element processing:         2 MB [device 0 (25%), 1 (25%), 2 (25%), 3 (25%)]\n", kSplitDevices},
      {"elements_4_peer.k", "devices=4", 1,
       "  Element processing:         2 MB [device 0 (25%), 1 (25%), 2 (25%), 3 (25%)] (P2P)\n", kSplitDevices},
      // Peer copies asked for on devices that cannot reach each other.
      {"elements_4_peer.k", "devices=4,peer=0", 1,
       "  Element processing:         2 MB [device 0 (25%), 1 (25%), 2 (25%), 3 (25%)]\n", kSplitDevices},
  };
  for (const DeviceRun& r : runs) {
    const std::string what = std::string(r.fixture) + ", " + r.emulation + ", " + std::to_string(r.threads);
    const RunResult gpu = run(QUENTAR_HOST_BINARY, bars, r.fixture, r.emulation, r.threads);
    ASSERT_EQ(gpu.status, 0) << what << "\n" << gpu.output;
    EXPECT_TRUE(has(gpu.output, "Termination at time")) << gpu.output;
    for (const char* name : {"energy.out", "node.out", "element.out"})
      EXPECT_LE(largest_relative_difference(folder_ / "cpu" / name, folder_ / name), r.tolerance) << name << ": " << what;
    const std::string info = file("gpu.info");
    EXPECT_TRUE(has(info, r.memory_row)) << what << "\n" << info;
    EXPECT_TRUE(has(info, "\n  Element processing  ")) << info;
    for (const char* kind : {"ltet", "lhex", "lpri", "qtet", "qhex", "qpri", "ctet", "chex", "cpri"})
      for (const char* stage : {" strains  ", " forces   "})
        EXPECT_TRUE(has(info, std::string("\n   ") + kind + stage)) << kind << stage << "\n" << info;
  }
  // The bars swap kinetic and strain energy (last run's energy.out). The
  // support nodes lose their share of the initial velocity in the first
  // step; from then on the balance stays within 4 % of the initial kinetic
  // energy around its mean (the sudden stop at the support rings through the
  // coarse bars; the CPU run's balance wobbles alike, its file is the same).
  const quentar_test::History energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_GE(energy.rows.size(), 10u);
  const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
  const auto kinetic = static_cast<std::size_t>(energy.column("Kinetic  - physical energy of deformable bodies"));
  const double initial = energy.rows.front()[kinetic];
  EXPECT_GT(initial, 0.0);
  double mean = 0.0;
  for (std::size_t k = 1; k < energy.rows.size(); ++k) mean += energy.rows[k][balance];
  mean /= static_cast<double>(energy.rows.size() - 1);
  EXPECT_NEAR(mean, initial, 0.15 * initial);
  for (std::size_t k = 1; k < energy.rows.size(); ++k)
    EXPECT_NEAR(energy.rows[k][balance], mean, 0.04 * initial) << "t = " << energy.rows[k][0];
  // The plastic bar did yield: the plastic work grows.
  const auto plastic = static_cast<std::size_t>(energy.column("Internal - plastic and viscous work"));
  EXPECT_GT(energy.rows.back()[plastic], 0.05 * initial);
}

// A soft cube crushed through itself in its first step: the devices flag it
// inside out and the host erodes it with code 5 at the same time as the CPU
// run, never with undefined forces; also with more devices than elements.
TEST_F(GpuElementDeck, InvertedElementIsErodedAsOnTheCpu) {
  const RunResult cpu = run(QUENTAR_BINARY, "crushed_cube.k", "", "", 1);
  ASSERT_EQ(cpu.status, 0) << cpu.output;
  move_outputs("cpu");
  const auto eroded = quentar_test::read_eroded_elements(folder_ / "cpu" / "eroded_elements.info");
  ASSERT_EQ(eroded.size(), 1u);
  for (const auto& [fixture, emulation] : {std::pair{"elements_on.k", "devices=1"},
                                           std::pair{"elements_4.k", "devices=4,streams=deferred"}}) {
    const RunResult gpu = run(QUENTAR_HOST_BINARY, "crushed_cube.k", fixture, emulation, 1);
    ASSERT_EQ(gpu.status, 0) << gpu.output;
    EXPECT_EQ(file("eroded_elements.info"), file("cpu/eroded_elements.info")) << emulation;
    EXPECT_TRUE(has(file("eroded_elements.info"), "         1           1     0.120520E-05     5\n"))
        << file("eroded_elements.info");
    for (const char* name : {"energy.out", "element.out"}) {
      EXPECT_FALSE(has(file(name), "NaN") || has(file(name), "nan")) << name;
      EXPECT_LE(largest_relative_difference(folder_ / "cpu" / name, folder_ / name), 1e-8) << name << ": " << emulation;
    }
  }
}

// Stiffness damping of every bar (relaxing) and of one bar (viscous) with
// the element kinematics and forces on the devices: the viscous stresses
// act on the device forces and their work is the CPU run's damping energy,
// to the printed digit on one device (1 or 4 threads, immediate or deferred
// streams) and nearly so on two. The damping takes a seventh of the initial
// kinetic energy while the balance stays flat. The bars' first 5 us
// (short_bars) with four times the damping coefficients of bars_damped.k
// (the relaxing damping keeps its 1 us time constant): the damping energy
// grows about as the coefficients and the time, so the short run damps
// nearly as much as the fixture does in 30 us (a fifth), and the stronger
// damping leaves the time step nearly as it is (2 % more steps).
TEST_F(GpuElementDeck, StiffnessDampingWithDeviceElementsMatchesTheCpuRun) {
  const std::string bars = short_bars("5.0e-6");
  const std::string damped =
      quentar_test::edited_deck_file(folder_ / "decks", quentar_test::deck_path("gpu", "bars_damped.k"),
                                     {{"       100         0         0    2.0e+3    1.0e-6\n",
                                       "       100         0         0    8.0e+3    1.0e-6\n"},
                                      {"         6         2         0    1.0e+3       0.0\n",
                                       "         6         2         0    4.0e+3       0.0\n"}});
  const RunResult cpu = run(QUENTAR_BINARY, bars, damped, "", 1);
  ASSERT_EQ(cpu.status, 0) << cpu.output;
  move_outputs("cpu");
  const quentar_test::History reference = quentar_test::read_history(folder_ / "cpu" / "energy.out");
  ASSERT_GE(reference.rows.size(), 10u);
  const auto damping = static_cast<std::size_t>(reference.column("External - artificial damping energy"));
  const auto balance = static_cast<std::size_t>(reference.column("Energy balance"));
  const auto kinetic = static_cast<std::size_t>(reference.column("Kinetic  - physical energy of deformable bodies"));
  const double initial = reference.rows.front()[kinetic];
  EXPECT_GT(reference.rows.back()[damping], 0.1 * initial);
  const DeviceRun runs[] = {
      {"elements_on.k", "devices=1", 1, "", kOneDevice},
      {"elements_on.k", "devices=1,streams=deferred", 4, "", kOneDevice},
      {"elements_2.k", "devices=2", 1, "", kSplitDevices},
  };
  for (const DeviceRun& r : runs) {
    const std::string what = std::string(r.fixture) + ", " + r.emulation + ", " + std::to_string(r.threads);
    const RunResult gpu = run(QUENTAR_HOST_BINARY, bars, damped, r.emulation, r.threads, r.fixture);
    ASSERT_EQ(gpu.status, 0) << what << "\n" << gpu.output;
    for (const char* name : {"energy.out", "node.out", "element.out"})
      EXPECT_LE(largest_relative_difference(folder_ / "cpu" / name, folder_ / name), r.tolerance) << name << ": " << what;
    const quentar_test::History energy = quentar_test::read_history(folder_ / "energy.out");
    ASSERT_EQ(energy.rows.size(), reference.rows.size()) << what;
    for (std::size_t k = 0; k < energy.rows.size(); ++k)
      EXPECT_NEAR(energy.rows[k][damping], reference.rows[k][damping],
                  r.tolerance * reference.rows.back()[damping] + 1e-5 * std::fabs(reference.rows[k][damping]))
          << what << ", t = " << energy.rows[k][0];
    // From the first step on (the support nodes lose their share of the
    // initial velocity then) the balance stays within 4 % of the initial
    // kinetic energy around its mean.
    double mean = 0.0;
    for (std::size_t k = 1; k < energy.rows.size(); ++k) mean += energy.rows[k][balance];
    mean /= static_cast<double>(energy.rows.size() - 1);
    EXPECT_NEAR(mean, initial, 0.15 * initial) << what;
    for (std::size_t k = 1; k < energy.rows.size(); ++k)
      EXPECT_NEAR(energy.rows[k][balance], mean, 0.04 * initial) << what << ", t = " << energy.rows[k][0];
  }
}

// The rotations and strains the devices copy back while their force
// kernels run (as many as the time of the first force step allows) are the
// ones the host holds: the results are the same whether every copy fits
// the budget or none, on one device and split over two with deferred
// streams, with the stiffness damping on; the bars' first 3 us
// (short_bars).
TEST_F(GpuElementDeck, StateCopiesDuringTheForcesChangeNoResult) {
  const std::string bars = short_bars("3.0e-6");
  const struct {
    const char* fixture;
    const char* emulation;
  } layouts[] = {{"elements_on.k", "devices=1"}, {"elements_2.k", "devices=2,streams=deferred"}};
  for (const auto& l : layouts) {
    const std::string none = std::string(l.emulation) + ",copy_budget=none";
    const RunResult first = run(QUENTAR_HOST_BINARY, bars, "bars_damped.k", none, 1, l.fixture);
    ASSERT_EQ(first.status, 0) << none << "\n" << first.output;
    move_outputs("none");
    const std::string all = std::string(l.emulation) + ",copy_budget=all";
    const RunResult second = run(QUENTAR_HOST_BINARY, bars, "bars_damped.k", all, 1, l.fixture);
    ASSERT_EQ(second.status, 0) << all << "\n" << second.output;
    for (const char* name : {"energy.out", "node.out", "element.out"}) {
      EXPECT_FALSE(file(name).empty()) << name;
      EXPECT_EQ(file(name), file(std::string("none/") + name)) << name << ": " << l.emulation;
    }
  }
}

// A device run with stiffness damping continued from its dump at 2 us (the
// bars' first 4 us, short_bars) gives the uninterrupted run's energy.out:
// the dump takes the viscous stresses back from the devices (without them
// the continuation's damping energy was 2.8 % of its peak off).
TEST_F(GpuElementDeck, StiffnessDampingRunContinuesFromItsDump) {
  const std::string bars = quentar_test::edited_deck_file(
      folder_ / "decks", quentar_test::deck_path("gpu", "oblique_bars.k"),
      {{"*OUTPUT\n1.0, 1.0e-6\n*TIME\n30.0e-6\n", "*OUTPUT\n1.0, 0.25e-6, 2.0e-6\n*TIME\n4.0e-6\n"}});
  const RunResult full = run(QUENTAR_HOST_BINARY, bars, "bars_damped.k", "devices=1", 1, "elements_on.k");
  ASSERT_EQ(full.status, 0) << full.output;
  ASSERT_TRUE(std::filesystem::exists(folder_ / "quentar_database1.bin"));
  const std::filesystem::path cont = folder_ / "continued";
  std::filesystem::create_directories(cont);
  for (const char* name : {"quentar_database1.bin", "quentar_database1.dat"})
    std::filesystem::copy_file(folder_ / name, cont / name);
  const RunResult again =
      quentar_test::run_quentar("d=quentar_database1.bin", cont,
                                "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=1 QUENTAR_GPU_EMULATION=devices=1",
                                QUENTAR_HOST_BINARY);
  ASSERT_EQ(again.status, 0) << again.output;
  const std::string energy = file("energy.out");
  std::ifstream in(cont / "energy.out");
  const std::string continued((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(energy.empty());
  EXPECT_EQ(continued, energy);
  const quentar_test::History h = quentar_test::read_history(folder_ / "energy.out");
  const auto damping = static_cast<std::size_t>(h.column("External - artificial damping energy"));
  EXPECT_GT(h.rows.back()[damping], 0.0);
}

}  // namespace
