// The metal-family material models with their stresses updated on an
// emulated device (quentar_host with "*GPU 0, 1"): each deck runs as a user
// runs it, once on the CPU and once on the device, and the two runs' energy
// and element histories (stress, strain, plastic strain; the temperature
// through the thermal energy of energy.out where the deck heats) agree
// to the printed digits (the promise is 1e-4 of each column's peak).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/build_paths.h"
#include "core/mesh/material_codes.h"
#include "tests/support/error_messages.h"
#include "tests/support/gpu_compare.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::compare_device_run;
using quentar_test::deck_path;
using quentar_test::expect_message_below_location;
using quentar_test::DeviceComparison;
using quentar_test::RunFolder;

class GpuMetalDeck : public RunFolder {};

// The device kernels run the host models' point routines: the device runs
// print the CPU runs' digits (1e-4 of the column peak is what a user is
// promised; these decks meet it with no printed difference at all).
constexpr double kSameRun = 1e-10;

// The energy balance of energy.out stays within `share` of the largest work
// done on the model (kinetic plus internal energy).
void expect_flat_balance(const std::filesystem::path& energy_file, double share) {
  const quentar_test::History energy = quentar_test::read_history(energy_file);
  ASSERT_GE(energy.rows.size(), 5u);
  const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
  const auto kinetic = static_cast<std::size_t>(energy.column("Kinetic  - physical energy of deformable bodies"));
  const auto internal = static_cast<std::size_t>(energy.column("Internal - elastic energy"));
  const auto plastic = static_cast<std::size_t>(energy.column("Internal - plastic and viscous work"));
  double scale = 0.0;
  for (const auto& r : energy.rows) scale = std::max(scale, r[kinetic] + r[internal] + r[plastic]);
  ASSERT_GT(scale, 0.0);
  for (const auto& r : energy.rows) EXPECT_NEAR(r[balance], energy.rows.front()[balance], share * scale);
}

// The largest value of an element.out column over the run.
double column_peak(const std::filesystem::path& file, const std::string& column) {
  const quentar_test::History h = quentar_test::read_history(file);
  const auto c = static_cast<std::size_t>(h.column(column));
  double peak = 0.0;
  for (const auto& r : h.rows) peak = std::max(peak, std::fabs(r[c]));
  return peak;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct MetalDeck {
  const char* file;
  const char* active_column;  // an element.out column that must leave 0 (the point yields, creeps)
  double balance_share;        // drift of the energy balance allowed, share of the work done
  bool heats;                  // adiabatic heating: the thermal energy of energy.out (from the point
                               // temperatures) rises, and is compared with the rest
  bool four_threads;           // the device run is repeated on 4 threads
  std::vector<std::pair<std::string, std::string>> edits = {};  // of the deck text before the runs
};

// Every metal-family deck on the device against its CPU run, on 1 and 4
// threads: energies and element histories to the printed digits, a flat energy
// balance, the device stress stage in gpu.info, the point really yielded,
// and the device run identical on 1 and 4 threads. Both device runs are
// compared with one CPU run on 1 thread: they must give its digits whatever
// their thread count (a second CPU run on 4 threads would only check the
// CPU run itself). The host back end runs every device kernel as one loop
// in item order whatever the thread count: the threads only share the host
// side of the step, which does not depend on the model, so the 4-thread run
// is made for three of the decks (one that heats, the two-phase TRIP model
// and the rate jump of a first step).
TEST_F(GpuMetalDeck, DeviceRunsMatchTheCpuRuns) {
  // The first 40 us of the 0.1 ms pulls at 1000 1/s (4 % strain, some
  // thirty times the yield strain), a row every 2 us.
  const std::vector<std::pair<std::string, std::string>> pull = {{"*OUTPUT\n1.0, 5e-06\n", "*OUTPUT\n1.0, 2e-06\n"},
                                                                 {"*TIME\n1e-04\n", "*TIME\n4e-05\n"}};
  const MetalDeck decks[] = {
      {"metal_tension.k", "Plastic strain", 0.03, true, true, pull},
      {"metal_hosford_tension.k", "Plastic strain", 0.03, true, false, pull},
      {"za_tension.k", "Plastic strain", 0.03, false, false, pull},
      {"jc_field_tension.k", "Plastic strain", 0.03, false, false, pull},
      {"hss_tension.k", "Plastic strain", 0.03, false, false, pull},
      {"visco_plastic_tension.k", "Plastic strain", 0.03, false, false, pull},
      {"creep_tension.k", "Stress XX", 0.03, false, false, pull},  // creep alone, no plasticity
      {"forming_r_tension.k", "Plastic strain", 0.03, false, false, pull},
      // The first 0.2 ms of its 1 ms pull (2 % strain, twenty times the
      // yield strain; some 1,900 steps instead of 9,300), a row every 10 us.
      {"trip_tension.k", "Plastic strain", 0.03, false, true,
       {{"*OUTPUT\n1.0, 5e-05\n", "*OUTPUT\n1.0, 1e-05\n"}, {"*TIME\n1e-03\n", "*TIME\n2e-04\n"}}},
      // Without a transformation curve: the device reads the host's 0 for it.
      {"trip_no_transformation_curve.k", "Plastic strain", 0.03, false, false,
       {{"*OUTPUT\n1.0, 5e-05\n", "*OUTPUT\n1.0, 1e-05\n"}, {"*TIME\n1e-03\n", "*TIME\n2e-04\n"}}},
      // Its velocity jumps to 1 mm/s at time 0: the balance of the CPU run
      // steps by 8 % of the (1e-11 J) work in the first step and stays.
      {"jc_field_first_step_rate.k", "Plastic strain", 0.1, false, true},
  };
  for (const MetalDeck& d : decks) {
    SCOPED_TRACE(d.file);
    const std::string deck = quentar_test::edited_deck_file(folder_ / "decks", deck_path("metal", d.file), d.edits);
    const DeviceComparison one = compare_device_run(folder_ / "1", deck, 1);
    std::string gpu_element_one_thread;
    for (const int threads : {1, 4}) {
      if (threads == 4 && !d.four_threads) continue;
      const DeviceComparison c =
          threads == 1 ? one
                       : quentar_test::compare_with_cpu_run(one, folder_ / std::to_string(threads), deck, threads);
      ASSERT_EQ(c.cpu_status, 0) << c.cpu_output;
      ASSERT_EQ(c.gpu_status, 0) << c.gpu_output;
      EXPECT_TRUE(c.device_stresses);
      EXPECT_LE(c.energy, kSameRun) << threads << " threads";
      EXPECT_LE(c.element, kSameRun) << threads << " threads";
      expect_flat_balance(c.gpu_folder / "energy.out", d.balance_share);
      EXPECT_GT(column_peak(c.gpu_folder / "element.out", d.active_column), 0.0);
      if (d.heats) {
        EXPECT_GT(column_peak(c.gpu_folder / "energy.out", "Internal - thermal energy"), 0.0);
      }
      const std::string element = file_text(c.gpu_folder / "element.out");
      if (threads == 1)
        gpu_element_one_thread = element;
      else
        EXPECT_EQ(element, gpu_element_one_thread) << "device run differs between 1 and 4 threads";
    }
  }
}

// Inputs the device update of a metal-family material cannot take end the
// set-up of a "*GPU" run with an input error that names the material and
// status 1, before any step: the reason follows the line that names the
// material's command and its location, and is the message field of its
// quentar.err record.
TEST_F(GpuMetalDeck, RefusesInputsTheDeviceCannotTake) {
  const struct {
    const char* deck;
    const char* message;
    const char* command;
  } cases[] = {
      {"hss_spring_no_curve.k",
       "GPU stress update of material 1 (HSS): viscous spring (position 22) without a viscous stress curve",
       "MAT_HSS"},
      {"visco_plastic_low_exponent.k",
       "GPU stress update of material 1 (visco-plastic): nonlinear-elastic exponent n below 1",
       "MAT_VISCO_PLASTIC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    const std::filesystem::path run = folder_ / c.deck;
    std::filesystem::create_directories(run);
    const quentar_test::RunResult r = quentar_test::run_quentar(
        "i='" + deck_path("gpu_metal", c.deck) + "' i='" + deck_path("gpu", "elements_on.k") + "'", run,
        "env QUENTAR_GPU_EMULATION=devices=1 OMP_NUM_THREADS=1", QUENTAR_HOST_BINARY);
    EXPECT_EQ(r.status, 1) << r.output;
    std::ifstream err(run / "quentar.err");
    const std::string records((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    expect_message_below_location(r.output, records, c.command, c.message);
    EXPECT_FALSE(std::filesystem::exists(run / "energy.out")) << "the run must end before its first step";
  }
}

// Metals the device kernel does not update keep the whole stress update on
// the host: a void strain (the device never opens voids) and the
// Hosford-Coulomb damage (the kernel is not compiled for it). The report
// says so, and the run is the CPU run: energies within 1e-4, the axial
// stress and plastic strain peaks too (the shear columns of this pull stay
// at rounding noise, which the device element kinematics change).
TEST_F(GpuMetalDeck, MetalsTheDeviceDoesNotUpdateStayOnTheHost) {
  const struct {
    const char* deck;
    const char* reason;
  } cases[] = {{"metal_void_strain.k", "(a curve defined by a function, a void strain or a damage field)"},
               {"metal_hosford_coulomb_damage.k",
                "(a metal or HSS material with the Hosford-Coulomb or Xue-Wierzbicki damage)"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.deck);
    const DeviceComparison c = compare_device_run(folder_ / k.deck, deck_path("gpu_metal", k.deck));
    ASSERT_EQ(c.cpu_status, 0) << c.cpu_output;
    ASSERT_EQ(c.gpu_status, 0) << c.gpu_output;
    EXPECT_FALSE(c.device_stresses);
    EXPECT_NE(c.gpu_output.find("The stresses are updated on the host"), std::string::npos) << c.gpu_output;
    EXPECT_NE(c.gpu_output.find(k.reason), std::string::npos) << c.gpu_output;
    EXPECT_LE(c.energy, 1e-4);
    for (const char* column : {"Stress XX", "Plastic strain"}) {
      const double cpu = column_peak(c.cpu_folder / "element.out", column);
      EXPECT_GT(cpu, 0.0) << column;
      EXPECT_NEAR(column_peak(c.gpu_folder / "element.out", column), cpu, 1e-4 * cpu) << column;
    }
  }
}

// Taylor impacts (quarter rod at 190 m/s onto a rigid wall) of two models on
// the device: energies and the tip node's history to the printed digits of
// the CPU run, a flat energy balance. The rod is the coarse one of
// tests/decks/metal/taylor_mesh_coarse.k (104 hexahedra instead of 525, the
// same mass, and the same 2 % of it in the impact face, which the wall
// stops in the first step), and the runs stop at 15 us of the decks' 60 us:
// the plastic front has climbed the rod and a third of the kinetic energy
// has turned into plastic work (the creep model spends some 10 ms a step on
// the fine rod).
TEST_F(GpuMetalDeck, TaylorImpactsMatchTheCpuRuns) {
  for (const char* name : {"taylor_hss.k", "taylor_creep.k"}) {
    SCOPED_TRACE(name);
    auto edits = quentar_test::coarse_taylor_rod("../../../examples/taylor_mesh.k");
    edits.emplace_back("*TIME\n60.0e-6\n", "*TIME\n15.0e-6\n");
    const std::string deck = quentar_test::edited_deck_file(folder_ / "decks", deck_path("metal", name), edits);
    const DeviceComparison c = compare_device_run(folder_ / name, deck);
    ASSERT_EQ(c.cpu_status, 0) << c.cpu_output;
    ASSERT_EQ(c.gpu_status, 0) << c.gpu_output;
    EXPECT_TRUE(c.device_stresses);
    EXPECT_LE(c.energy, kSameRun);
    EXPECT_LE(quentar_test::largest_relative_difference(c.cpu_folder / "node.out", c.gpu_folder / "node.out"),
              kSameRun);
    expect_flat_balance(c.gpu_folder / "energy.out", 0.03);
    EXPECT_GT(column_peak(c.gpu_folder / "energy.out", "Internal - plastic and viscous work"), 0.0);
  }
}

}  // namespace
