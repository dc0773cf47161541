// Node forces of a step with device elements: every device's sums reach
// the host through its staging buffer and are added to the host's own
// forces of the step once the downloads are done. With slow downloads
// (copy_delay_ms of the emulated devices), deferred streams and one or two
// devices, a pushed or falling cube moves as on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::RunFolder;
using quentar_test::RunResult;

class GpuNodeForceDeck : public RunFolder {
 protected:
  RunResult run(const std::string& binary, const std::string& deck, const std::string& emulation,
                const std::string& folder = "loads") const {
    const std::string launcher = "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=1" +
                                 (emulation.empty() ? std::string() : " QUENTAR_GPU_EMULATION=" + emulation);
    std::string args = "i='" + quentar_test::deck_path(folder, deck) + "'";
    if (!emulation.empty()) args += " i='" + quentar_test::deck_path("gpu", "elements_on.k") + "'";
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
};

TEST_F(GpuNodeForceDeck, HostLoadsAddToTheDeviceElementForces) {
  const LoadCase cases[] = {{"force_cube.k", "X-displacement", 1.0}, {"gravity_cube.k", "Z-displacement", -10.0}};
  for (const LoadCase& c : cases) {
    const RunResult cpu = run(QUENTAR_BINARY, c.deck, "");
    ASSERT_EQ(cpu.status, 0) << cpu.output;
    const History host_nodes = quentar_test::read_history(folder_ / "node.out");
    const History host_energy = quentar_test::read_history(folder_ / "energy.out");
    for (const char* emulation : {"devices=1,streams=deferred,copy_delay_ms=2", "devices=2,copy_delay_ms=2"}) {
      const std::string what = std::string(c.deck) + ", " + emulation;
      const RunResult gpu = run(QUENTAR_HOST_BINARY, c.deck, emulation);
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
// download written over the host's sums would leave it at -0.5 m/s).
TEST_F(GpuNodeForceDeck, DamperForceAddsToTheDeviceElementForces) {
  const RunResult cpu = run(QUENTAR_BINARY, "damper_block.k", "", "connectors");
  ASSERT_EQ(cpu.status, 0) << cpu.output;
  const History host = quentar_test::read_history(folder_ / "rigid.out");
  // One emulation: the deck runs some 25000 steps, each with a slow copy.
  for (const char* emulation : {"devices=1,copy_delay_ms=2"}) {
    const RunResult gpu = run(QUENTAR_HOST_BINARY, "damper_block.k", emulation, "connectors");
    ASSERT_EQ(gpu.status, 0) << emulation << "\n" << gpu.output;
    const History device = quentar_test::read_history(folder_ / "rigid.out");
    expect_same_history(device, host, std::string(emulation) + ", rigid.out");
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
