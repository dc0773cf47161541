// Material models on emulated devices (quentar_host with "*GPU 0, 1"):
// decks run as a user runs them, against the CPU run of the same deck.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/gpu_compare.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::compare_device_run;
using quentar_test::deck_path;
using quentar_test::DeviceComparison;
using quentar_test::RunFolder;

const std::string kWaveBar = std::string(QUENTAR_SOURCE_DIR) + "/examples/wave_bar.k";

class GpuMaterialDeck : public RunFolder {};

// The energy balance of a run's energy.out stays within `share` of the
// largest kinetic plus internal energy of the run.
void expect_flat_balance(const std::filesystem::path& energy_file, double share) {
  const quentar_test::History energy = quentar_test::read_history(energy_file);
  ASSERT_GE(energy.rows.size(), 5u);
  const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
  const auto kinetic = static_cast<std::size_t>(energy.column("Kinetic  - physical energy of deformable bodies"));
  const auto elastic = static_cast<std::size_t>(energy.column("Internal - elastic energy"));
  double scale = 0.0;
  for (const auto& r : energy.rows) scale = std::max(scale, r[kinetic] + r[elastic]);
  for (const auto& r : energy.rows) EXPECT_NEAR(r[balance], energy.rows.front()[balance], share * scale);
}

// The wave bar (elastic, 100 linear hexahedra) with its stresses updated on
// the device gives the CPU run's energies and element stresses within 1e-7
// of each column's peak, on 1 and 4 threads and with deferred streams; the
// stress behind the front is the -471 MPa of the plane wave.
TEST_F(GpuMaterialDeck, ElasticWaveBarMatchesTheCpuRun) {
  const struct {
    int threads;
    const char* emulation;
  } runs[] = {{1, "devices=1"}, {4, "devices=1"}, {1, "devices=2,streams=deferred"}};
  for (const auto& run : runs) {
    const DeviceComparison c = compare_device_run(folder_, kWaveBar, run.threads, run.emulation);
    ASSERT_EQ(c.cpu_status, 0) << c.cpu_output;
    ASSERT_EQ(c.gpu_status, 0) << c.gpu_output;
    EXPECT_TRUE(c.device_stresses) << run.emulation;
    EXPECT_LE(c.energy, 1e-7) << run.emulation << ", " << run.threads << " threads";
    EXPECT_LE(c.element, 1e-7) << run.emulation << ", " << run.threads << " threads";
    expect_flat_balance(c.gpu_folder / "energy.out", 0.01);
    // Element 50 between the front (8.3 us) and the unloading wave (25 us).
    const quentar_test::History element = quentar_test::read_history(c.gpu_folder / "element.out");
    const auto sxx = static_cast<std::size_t>(element.column("Stress XX"));
    double sum = 0.0;
    int count = 0;
    for (const auto& r : element.rows_of("Element id", 50)) {
      if (r[0] < 12e-6 || r[0] > 20e-6) continue;
      sum += r[sxx];
      ++count;
    }
    ASSERT_GT(count, 0);
    EXPECT_NEAR(sum / count, -471e6, 0.03 * 471e6);
  }
}

}  // namespace
