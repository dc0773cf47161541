// Material models on emulated devices (quentar_host with "*GPU 0, 1"):
// decks run as a user runs them, against the CPU run of the same deck.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/build_paths.h"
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

// The last value of a node's column in node.out.
double last_node_value(const std::filesystem::path& file, int node, const std::string& column) {
  const quentar_test::History h = quentar_test::read_history(file);
  const auto rows = h.rows_of("Node id", node);
  if (rows.empty()) return std::nan("");
  return rows.back()[static_cast<std::size_t>(h.column(column))];
}

// The last value of an energy.out column.
double last_energy(const std::filesystem::path& file, const std::string& column) {
  const quentar_test::History h = quentar_test::read_history(file);
  return h.rows.empty() ? std::nan("") : h.rows.back()[static_cast<std::size_t>(h.column(column))];
}

std::string text_of(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The Taylor impact (Johnson-Cook copper rod) with the stresses on the
// device: the rod's final length within 0.5 % and the plastic work within
// 1 % of the CPU run (and near the 17.4 mm of the example), its histories
// within 1e-4 of each column's peak. The example runs on the coarse rod of
// tests/decks/metal/taylor_mesh_coarse.k (104 hexahedra instead of 525, of
// the same mass) the whole 60 us to rest: the rod ends at 17.28 mm (the fine
// one at 17.35 mm).
TEST_F(GpuMaterialDeck, TaylorImpactJohnsonCookMatchesTheCpuRun) {
  auto edits = quentar_test::coarse_taylor_rod("taylor_mesh.k", true);
  edits.emplace_back("*OUTPUT_NODE\n0, 19\n", "*OUTPUT_NODE\n0, 10\n");  // the edge of the impact face
  const std::string deck = quentar_test::edited_deck_file(
      folder_ / "deck", std::string(QUENTAR_SOURCE_DIR) + "/examples/taylor_impact.k", edits);
  {
    const DeviceComparison c = compare_device_run(folder_, deck);
    ASSERT_EQ(c.cpu_status, 0) << c.cpu_output;
    ASSERT_EQ(c.gpu_status, 0) << c.gpu_output;
    EXPECT_TRUE(c.device_stresses);
    const double cpu_length = last_node_value(c.cpu_folder / "node.out", 183, "Z-coordinate");
    const double gpu_length = last_node_value(c.gpu_folder / "node.out", 183, "Z-coordinate");
    EXPECT_NEAR(gpu_length, cpu_length, 0.005 * cpu_length);
    EXPECT_NEAR(gpu_length, 17.4e-3, 0.05 * 17.4e-3);
    const std::string plastic = "Internal - plastic and viscous work";
    const double cpu_work = last_energy(c.cpu_folder / "energy.out", plastic);
    EXPECT_NEAR(last_energy(c.gpu_folder / "energy.out", plastic), cpu_work, 0.01 * cpu_work);
    EXPECT_GT(cpu_work, 30.0);
    EXPECT_LE(c.energy, 1e-4);
    EXPECT_LE(c.element, 1e-3);
    expect_flat_balance(c.gpu_folder / "energy.out", 0.03);
  }
}

// Decks whose elements erode by material failure: the same elements erode
// as on the CPU (the same eroded_elements.info) and the histories match.
// Johnson-Cook damage with a Gruneisen equation of state (the pressure in
// the element stresses within 1e-4), and the elastic material with every
// option and strain damage. The device run on 4 threads writes the files
// of the run on 1 thread; split over two devices the same elements erode.
// The compression front of a bar with a positive volumetric erosion strain
// erodes by volumetric strain (code 3) on the devices as on the host. The
// Johnson-Cook rod is the coarse rod of tests/decks/metal/taylor_mesh_coarse.k
// (104 hexahedra instead of 525) for 11 us of the deck's 15 us: 16 of its
// elements erode from 5.1 us on. The split run is compared with the one CPU
// run of the deck: a CPU run on 1 thread writes the same files every time.
TEST_F(GpuMaterialDeck, DamagedMaterialsErodeTheSameElements) {
  const struct {
    const char* deck;
    double tolerance;
    double balance;
    const char* code;  // erosion code column of the list
    std::vector<std::pair<std::string, std::string>> edits;  // of the deck text
  } decks[] = {{"jc_damage_eos.k", 1e-4, 0.04, "     4\n",
                [] {
                  auto edits = quentar_test::coarse_taylor_rod("../../../examples/taylor_mesh.k", true);
                  edits.emplace_back("*TIME\n15.0e-6\n", "*TIME\n11.0e-6\n");
                  return edits;
                }()},
               {"elastic_options_damage.k", 1e-7, 0.05, "     4\n", {}},
               {"elastic_volumetric_erosion.k", 1e-7, 0.05, "     3\n", {}}};
  for (const auto& d : decks) {
    const std::string deck =
        quentar_test::edited_deck_file(folder_ / "decks", deck_path("gpu_materials", d.deck), d.edits);
    const DeviceComparison c = compare_device_run(folder_, deck);
    ASSERT_EQ(c.cpu_status, 0) << c.cpu_output;
    ASSERT_EQ(c.gpu_status, 0) << c.gpu_output;
    EXPECT_TRUE(c.device_stresses) << d.deck;
    const std::string eroded = text_of(c.cpu_folder / "eroded_elements.info");
    EXPECT_NE(eroded.find("\n"), std::string::npos);
    EXPECT_GT(std::count(eroded.begin(), eroded.end(), '\n'), 3) << d.deck;
    EXPECT_NE(eroded.find(d.code), std::string::npos) << d.deck;
    EXPECT_EQ(text_of(c.gpu_folder / "eroded_elements.info"), eroded) << d.deck;
    EXPECT_LE(c.energy, d.tolerance) << d.deck;
    EXPECT_LE(c.element, d.tolerance) << d.deck;
    expect_flat_balance(c.gpu_folder / "energy.out", d.balance);
    const std::filesystem::path four = folder_ / "gpu4";
    std::filesystem::create_directories(four);
    const quentar_test::RunResult r = quentar_test::run_quentar(
        "i='" + deck + "' i='" + deck_path("gpu", "elements_on.k") + "'", four,
        "env OMP_NUM_THREADS=4 QUENTAR_GPU_EMULATION=devices=1", QUENTAR_HOST_BINARY);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* name : {"energy.out", "element.out", "eroded_elements.info"})
      EXPECT_EQ(text_of(four / name), text_of(c.gpu_folder / name)) << d.deck << " " << name;
    const DeviceComparison split =
        quentar_test::compare_with_cpu_run(c, folder_ / "split", deck, 1, "devices=2", "elements_2.k");
    ASSERT_EQ(split.gpu_status, 0) << split.gpu_output;
    EXPECT_EQ(text_of(split.gpu_folder / "eroded_elements.info"), eroded) << d.deck;
    EXPECT_LE(split.energy, 1e-4) << d.deck;
  }
}

// Bars of all nine solid element types thrown obliquely at a support, every
// bar elastic (the element-processing deck with its one other material
// replaced): each type's stress stage runs on the device and the histories
// are the CPU run's. The bars' first 3 us of the deck's 30 us (every bar has
// struck the support and rings), a history row every 0.25 us.
TEST_F(GpuMaterialDeck, EveryElementTypeUpdatesItsStressesOnTheDevice) {
  std::string deck = quentar_test::edited_deck(deck_path("gpu", "oblique_bars.k"),
                                               {{"*OUTPUT\n1.0, 1.0e-6\n*TIME\n30.0e-6\n",
                                                 "*OUTPUT\n1.0, 0.25e-6\n*TIME\n3.0e-6\n"}});
  const std::string hexahedra = "\"hexahedra\"\n2, 2\n";
  const std::size_t at = deck.find(hexahedra);
  ASSERT_NE(at, std::string::npos);
  deck.replace(at, hexahedra.size(), "\"hexahedra\"\n2, 1\n");
  const std::filesystem::path file = folder_ / "elastic_bars.k";
  std::ofstream(file) << deck;
  const DeviceComparison c = compare_device_run(folder_, file.string());
  ASSERT_EQ(c.cpu_status, 0) << c.cpu_output;
  ASSERT_EQ(c.gpu_status, 0) << c.gpu_output;
  const std::string info = text_of(c.gpu_folder / "gpu.info");
  for (const char* row : {"ltet", "lhex", "lpri", "qtet", "qhex", "qpri", "ctet", "chex", "cpri"})
    EXPECT_NE(info.find(std::string("   ") + row + " stresses"), std::string::npos) << row;
  EXPECT_LE(c.energy, 1e-7);
  EXPECT_LE(c.element, 1e-7);
  EXPECT_EQ(text_of(c.gpu_folder / "node.out"), text_of(c.cpu_folder / "node.out"));
}

}  // namespace
