// Decks whose host stages change what the devices hold, or whose device
// models have their own erosion and damage paths, run on the CPU (quentar)
// and with element processing on one emulated device (quentar_host): the
// device run gives the CPU run's histories, energy column by energy column,
// and its list of eroded elements with their codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/build_paths.h"
#include "core/mesh/material_codes.h"
#include "tests/support/gpu_compare.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::RunFolder;

std::string text_of(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The erosion records (element, part, time, code) of eroded_elements.info,
// without its comment header; empty when the run wrote none.
std::vector<std::string> erosion_records(const std::filesystem::path& folder) {
  std::vector<std::string> records;
  std::ifstream in(folder / "eroded_elements.info");
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#' && line.find_first_not_of(' ') != std::string::npos) records.push_back(line);
  return records;
}

// The largest magnitude of the energy balance column of energy.out.
double largest_balance(const std::filesystem::path& folder) {
  const quentar_test::History h = quentar_test::read_history(folder / "energy.out");
  const int c = h.column("Energy balance");
  double worst = HUGE_VAL;
  if (c < 0 || h.rows.empty()) return worst;
  worst = 0.0;
  for (const auto& r : h.rows) worst = std::fmax(worst, std::fabs(r[static_cast<std::size_t>(c)]));
  return worst;
}

struct ParityCase {
  const char* name;
  const char* deck;    // below tests/decks
  const char* fixture; // of tests/decks/gpu
  // Largest difference of energy.out and element.out (each column against
  // its peak, beyond the last printed digit); a negative value asks for
  // the same text, kRoundOff for none: energies of a body at rest are
  // round-off, bounded by `balance` instead.
  double energy;
  double element;
  bool same_erosions;  // the same eroded_elements.info records
  int erosions;        // eroded elements the CPU run records (-1: not checked)
  double balance;      // bound of |energy balance| on both runs (0: not checked)
  const char* info = "";  // a line of the device run's quentar.info ("": none)
  bool device_stresses = false;  // the device run updates the stresses on the devices
};

constexpr double kRoundOff = HUGE_VAL;

void PrintTo(const ParityCase& c, std::ostream* os) { *os << c.name; }

class GpuParityDeck : public RunFolder, public ::testing::WithParamInterface<ParityCase> {};

TEST_P(GpuParityDeck, DeviceRunGivesTheCpuAnswer) {
  const ParityCase& c = GetParam();
  const std::string deck = std::string(QUENTAR_SOURCE_DIR) + "/tests/decks/" + c.deck;
  const quentar_test::DeviceComparison r = quentar_test::compare_device_run(folder_, deck, 1, "devices=1", c.fixture);
  ASSERT_EQ(r.cpu_status, 0) << r.cpu_output;
  ASSERT_EQ(r.gpu_status, 0) << r.gpu_output;
  if (c.energy < 0.0) {
    EXPECT_EQ(text_of(r.gpu_folder / "energy.out"), text_of(r.cpu_folder / "energy.out"));
  } else if (c.energy != kRoundOff) {
    EXPECT_LE(r.energy, c.energy);
  }
  if (c.element < 0.0) {
    EXPECT_EQ(text_of(r.gpu_folder / "element.out"), text_of(r.cpu_folder / "element.out"));
  } else {
    EXPECT_LE(r.element, c.element);
  }
  const std::vector<std::string> cpu = erosion_records(r.cpu_folder), gpu = erosion_records(r.gpu_folder);
  if (c.erosions >= 0) {
    EXPECT_EQ(static_cast<int>(cpu.size()), c.erosions);
  }
  if (c.same_erosions) {
    EXPECT_EQ(gpu, cpu);
  }
  if (c.device_stresses) {
    EXPECT_TRUE(r.device_stresses);
  }
  if (*c.info != '\0') {
    EXPECT_NE(text_of(r.gpu_folder / "quentar.info").find(c.info), std::string::npos) << c.info;
  }
  if (c.balance > 0.0) {
    EXPECT_LE(largest_balance(r.cpu_folder), c.balance);
    EXPECT_LE(largest_balance(r.gpu_folder), c.balance);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Decks, GpuParityDeck,
    ::testing::Values(
        // A plate at rest cut by a trim line: the cut elements' new reference
        // reaches the device in the step of the cut, so nothing moves (the
        // stale reference made 127 J), with the stress update on the device
        // and on the host.
        ParityCase{"TrimmedPlateAtRest", "trim/plate_slanted_cut.k", "elements_on.k", kRoundOff, -1.0, true, -1, 1e-12},
        ParityCase{"TrimmedPlateAtRestHostStresses", "gpu/trim_host_stresses.k", "elements_on.k", kRoundOff, -1.0, true,
                   -1, 1e-12,
                   "  Stress update               off\n    on the host: material 1 (Tarnvel) has no device model\n"},
        // Moving cubic plates cut by trim lines (stretched, bent, a strip,
        // prisms): the same histories as on the CPU, to the last digit. The
        // current gradients and point volumes of the cut elements, which the
        // cut re-references after the device's strain task, reach the
        // device before its force task (the stretched plate's balance ended
        // at 0.69286 J against the CPU's 0.69220 J).
        ParityCase{"TrimmedStretchedPlate", "trim/plate_stretched_cut.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0},
        ParityCase{"TrimmedBentPlate", "trim/plate_bent_cut.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0},
        ParityCase{"TrimmedStrip", "trim/plate_strip_cut.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0},
        ParityCase{"TrimmedPrismPlate", "trim/prism_plate_slanted_cut.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0},
        // An element switched on mid-run starts unstrained on the device too.
        ParityCase{"LateActivation", "run/late_activation.k", "elements_on.k", -1.0, -1.0, true, 1, 0.0},
        // Damage with failure type 1 in the device model of MAT_FORMING_R:
        // every element with a failed point is eroded as a material failure
        // (code 4), the one-point tetrahedra too.
        ParityCase{"FormingRFailedPoints", "gpu/forming_r_failure.k", "elements_on.k", -1.0, -1.0, true, 35, 0.0},
        // Failure type 1: an element with a failed point raises the
        // surface-rebuild signal in the step, on the device path too.
        ParityCase{"ElasticFailedPoints", "gpu/elastic_failed_points.k", "elements_on.k", -1.0, -1.0, true, 108, 0.0},
        ParityCase{"ViscoPlasticFailedPoints", "gpu/visco_plastic_failed_points.k", "elements_on.k", -1.0, -1.0, true,
                   2, 0.0},
        // The damage irregularization of METAL on cubic hexahedra: one
        // formula of the element's strain gradient on both back ends.
        ParityCase{"MetalRegularisedCubicHexahedra", "gpu/metal_regularised_hexc.k", "elements_on.k", -1.0, -1.0, true,
                   1, 0.0},
        // Glass on one-point tetrahedra: the device damage is the host's.
        ParityCase{"GlassLinearTetrahedra", "gpu/glass_ltet.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0},
        // Node splitting: the unbroken split groups run as one node each on
        // the devices too, and a group released when its crack opens reaches
        // the devices' element corners before their next element stage
        // (with the copies kept apart the ceramic and glass histories of the
        // brittle deck, and the energies of the pulled bars, left the CPU
        // run's).
        ParityCase{"BrittleSplitGroups", "gpu/brittle_split_groups.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0, "",
                   true},
        ParityCase{"SplitBarPulledApart", "fracture/bar_pulled_apart.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0},
        ParityCase{"SplitBlockPulledApart", "fracture/block_pulled_apart.k", "elements_on.k", -1.0, -1.0, true, -1,
                   0.0},
        ParityCase{"SplitCrackFrontStrip", "fracture/crack_front_strip.k", "elements_on.k", -1.0, -1.0, true, -1,
                   0.0},
        // The family of device materials, each in a small impact deck (several
        // in one deck where they share it): the CPU run's histories to the
        // last digit and its eroded elements. Ceramic, glass, Hoek-Brown,
        // MMC, Lee-Tarver and forming with R-values are in the brittle deck
        // above.
        ParityCase{"ImpactMetals", "gpu/impact_metals.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0, "", true},
        ParityCase{"ImpactSoftAndFibre", "gpu/impact_soft_fibre.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0, "",
                   true},
        ParityCase{"ImpactViscousFoamTrip", "gpu/impact_viscous_foam_trip.k", "elements_on.k", -1.0, -1.0, true, -1,
                   0.0, "", true},
        ParityCase{"ImpactJcErosion", "gpu/impact_jc_erosion.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0, "", true},
        ParityCase{"ImpactJcGruneisenTetrahedra", "gpu/impact_jc_gruneisen_tet.k", "elements_on.k", -1.0, -1.0, true,
                   -1, 0.0, "", true},
        ParityCase{"ImpactHjcPrisms", "gpu/impact_hjc_prism.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0, "", true},
        ParityCase{"ImpactGranular", "gpu/impact_granular.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0, "", true},
        ParityCase{"ImpactJhCeramic", "gpu/impact_jh_ceramic.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0, "", true},
        ParityCase{"ImpactFoam", "gpu/impact_foam.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0, "", true},
        ParityCase{"ImpactMooneyRivlin", "gpu/impact_mooney_tet.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0, "",
                   true},
        ParityCase{"ImpactOrthotropic", "gpu/impact_orthotropic.k", "elements_on.k", -1.0, -1.0, true, -1, 0.0, "",
                   true}),
    [](const ::testing::TestParamInfo<ParityCase>& info) { return std::string(info.param.name); });

// The device memory estimate holds the material stage's history buffer: a
// Taylor rod of 4,050 hexahedra (JC history on the devices) is refused at
// set-up with the memory it needs when the device has less, and runs its
// first steps on a device of exactly that size (the estimate without the
// buffer let the check pass and the first step ran out of memory).
class GpuSetupDeck : public RunFolder {};

TEST_F(GpuSetupDeck, MemoryEstimateHoldsTheHistoryBuffer) {
  const std::string mesh = "python3 '" + std::string(QUENTAR_SOURCE_DIR) +
                           "/examples/make_taylor_mesh.py' 0.0038 0.0254 9 6 75 '" + (folder_ / "taylor_mesh.k").string() +
                           "' > /dev/null";
  ASSERT_EQ(std::system(mesh.c_str()), 0);
  const std::string deck = quentar_test::edited_deck_file(
      folder_, std::string(QUENTAR_SOURCE_DIR) + "/examples/taylor_impact.k",
      {{"*INCLUDE\ntaylor_mesh.k\n", "*INCLUDE\n" + (folder_ / "taylor_mesh.k").string() + "\n"},
       {"*TIME\n60.0e-6\n", "*TIME\n0.2e-6\n"}});
  const auto run_on = [&](int mb, const std::string& sub) {
    return quentar_test::device_run(folder_ / sub, deck, 1, "devices=1,memory_mb=" + std::to_string(mb));
  };
  const quentar_test::RunResult small = run_on(16, "small");
  ASSERT_EQ(small.status, 1) << small.output;
  EXPECT_NE(small.output.find("GPU memory allocation error"), std::string::npos) << small.output;
  const std::string info = text_of(folder_ / "small" / "gpu.info");
  const std::size_t at = info.find("  Required GPU memory:");
  ASSERT_NE(at, std::string::npos) << info;
  const std::size_t total = info.find("Total:", at);
  ASSERT_NE(total, std::string::npos) << info;
  const int need = std::atoi(info.c_str() + total + 6);
  ASSERT_GT(need, 16) << info;
  const quentar_test::RunResult exact = run_on(need, "exact");
  EXPECT_EQ(exact.status, 0) << exact.output;
  EXPECT_NE(exact.output.find("Termination at time"), std::string::npos) << exact.output;
  const quentar_test::RunResult short_by_one = run_on(need - 1, "short");
  EXPECT_EQ(short_by_one.status, 1) << short_by_one.output;
  EXPECT_NE(short_by_one.output.find("GPU memory allocation error"), std::string::npos) << short_by_one.output;
}

// Powder-burn grains with the particles on the device: refused at set-up
// with what is not supported, status 1.
TEST_F(GpuSetupDeck, PowderGrainsOnTheDeviceAreRefusedByName) {
  const quentar_test::RunResult r = quentar_test::device_run(
      folder_ / "gpu", std::string(QUENTAR_SOURCE_DIR) + "/tests/decks/particles/powder_grains.k", 1, "devices=1",
      "particles_device.k");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(" GPU particles with powder-burn grains (*POWDER_BURN, *MAT_POWDER_BURN) (*GPU field 3)"
                          " is not supported"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
}

}  // namespace
