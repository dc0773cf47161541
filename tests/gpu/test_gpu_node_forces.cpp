// Node forces of a step with device elements: every device's sums reach
// the host through its staging buffer and are added to the host's own
// forces of the step once the downloads are done. With slow downloads
// (copy_delay_ms of the emulated devices), deferred streams and one or two
// devices, a pushed or falling cube moves as on the CPU. Each download of
// these runs is held back by 1 ms, a thousand times the host's own force
// work of a step of these models of one or two elements, so work the host
// does on the forces before the downloads are done shows as surely as with
// a longer delay (a step makes some ten downloads: the delay sets the run
// time).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/build_paths.h"
#include "tests/support/gpu_compare.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

// The decks of the sources (tests/decks).
const std::filesystem::path kDecks = std::filesystem::path(QUENTAR_SOURCE_DIR) / "tests" / "decks";

using quentar_test::History;
using quentar_test::RunFolder;
using quentar_test::RunResult;

class GpuNodeForceDeck : public RunFolder {
 protected:
  // Runs the deck file (a path).
  RunResult run(const std::string& binary, const std::string& deck, const std::string& emulation) const {
    const std::string launcher = "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=1" +
                                 (emulation.empty() ? std::string() : " QUENTAR_GPU_EMULATION=" + emulation);
    std::string args = "i='" + deck + "'";
    if (!emulation.empty()) args += " i='" + (kDecks / "gpu" / "elements_on.k").string() + "'";
    return quentar_test::run_quentar(args, folder_, launcher, binary);
  }
};

// Both columns of two history files alike: the same forces, summed in
// another order.
void expect_same_history(const History& device, const History& host, const std::string& what) {
  ASSERT_EQ(device.rows.size(), host.rows.size()) << what;
  ASSERT_FALSE(device.rows.empty()) << what;
  for (std::size_t k = 0; k < host.rows.size(); ++k)
    for (std::size_t j = 0; j < host.rows[k].size(); ++j)
      EXPECT_NEAR(device.rows[k].at(j), host.rows[k][j], 1e-9 + 1e-7 * std::fabs(host.rows[k][j]))
          << what << ", row " << k << ", column " << host.columns.at(j);
}

struct LoadCase {
  const char* deck;
  const char* column;   // displacement the load drives at node 7
  double acceleration;  // of the free cube
  std::vector<std::pair<std::string, std::string>> edits;  // of the deck text
};

// The falling cube for 0.1 s of the deck's 0.5 s, as long as the pushed
// one: the load works the same in every step.
TEST_F(GpuNodeForceDeck, HostLoadsAddToTheDeviceElementForces) {
  const LoadCase cases[] = {{"force_cube.k", "X-displacement", 1.0, {}},
                            {"gravity_cube.k", "Z-displacement", -10.0, {{"*TIME\n0.5\n", "*TIME\n0.1\n"}}}};
  for (const LoadCase& c : cases) {
    const std::string source = (kDecks / "loads" / c.deck).string();
    const std::string deck = quentar_test::edited_deck_file(folder_ / "decks", source, c.edits);
    const RunResult cpu = run(QUENTAR_BINARY, deck, "");
    ASSERT_EQ(cpu.status, 0) << cpu.output;
    const History host_nodes = quentar_test::read_history(folder_ / "node.out");
    const History host_energy = quentar_test::read_history(folder_ / "energy.out");
    for (const char* emulation : {"devices=1,streams=deferred,copy_delay_ms=1", "devices=2,copy_delay_ms=1"}) {
      const std::string what = std::string(c.deck) + ", " + emulation;
      const RunResult gpu = run(QUENTAR_HOST_BINARY, deck, emulation);
      ASSERT_EQ(gpu.status, 0) << what << "\n" << gpu.output;
      const History nodes = quentar_test::read_history(folder_ / "node.out");
      const History energy = quentar_test::read_history(folder_ / "energy.out");
      expect_same_history(nodes, host_nodes, what + ", node.out");
      expect_same_history(energy, host_energy, what + ", energy.out");
      ASSERT_FALSE(nodes.rows.empty() || energy.rows.empty()) << what;
      // The cube moves as the load drives it: x = a t^2 / 2.
      const double t = nodes.rows.back()[0];
      EXPECT_GT(t, 0.09) << what;
      const double expected = 0.5 * c.acceleration * t * t;
      EXPECT_NEAR(nodes.rows.back()[static_cast<std::size_t>(nodes.column(c.column))], expected,
                  0.01 * std::fabs(expected))
          << what;
      // Kinetic energy and the work of the load balance within a few %.
      const double work = energy.rows.back()[static_cast<std::size_t>(energy.column("External - mechanical work"))];
      const int kinetic_column = energy.column("Kinetic  - physical energy of deformable bodies");
      const double kinetic = energy.rows.back()[static_cast<std::size_t>(kinetic_column)];
      EXPECT_GT(work, 0.0) << what;
      EXPECT_NEAR(kinetic, work, 0.05 * work) << what;
    }
  }
}

// A dashpot adds its force into the node forces while the device sums are
// on their way: the block slows as v = -0.5 exp(-10 t) as on the CPU (a
// download written over the host's sums would leave it at -0.5 m/s). The
// deck runs to 0.12 s (of its 0.3 s) with steps of at most 1 ms instead of
// 0.1 ms (the rigid blocks would take 16 ms): 120 steps, a hundredth of the
// damping time 0.1 s each, put the explicit velocity 0.7 % below the
// exponential at the end (0.07 % with the deck's steps).
TEST_F(GpuNodeForceDeck, DamperForceAddsToTheDeviceElementForces) {
  const std::string source = (kDecks / "connectors" / "damper_block.k").string();
  const std::string deck = quentar_test::edited_deck_file(
      folder_ / "decks", source, {{"*TIME\n0.3, 0.9, 0, 1e-4\n", "*TIME\n0.12, 0.9, 0, 1e-3\n"}});
  const RunResult cpu = run(QUENTAR_BINARY, deck, "");
  ASSERT_EQ(cpu.status, 0) << cpu.output;
  const History host = quentar_test::read_history(folder_ / "rigid.out");
  // One emulation: every step makes its slow copies.
  for (const char* emulation : {"devices=1,copy_delay_ms=1"}) {
    const RunResult gpu = run(QUENTAR_HOST_BINARY, deck, emulation);
    ASSERT_EQ(gpu.status, 0) << emulation << "\n" << gpu.output;
    const History device = quentar_test::read_history(folder_ / "rigid.out");
    expect_same_history(device, host, std::string(emulation).append(", rigid.out"));
    const auto rows = device.rows_of("Rigid body (master) part id", 2);
    ASSERT_FALSE(rows.empty()) << emulation;
    const double t = rows.back()[0];
    EXPECT_GT(t, 0.1) << emulation;
    EXPECT_NEAR(rows.back()[static_cast<std::size_t>(device.column("Velocity of the rigid body in Z-direction"))],
                -0.5 * std::exp(-10.0 * t), 0.02 * 0.5 * std::exp(-10.0 * t))
        << emulation;
  }
}

}  // namespace
