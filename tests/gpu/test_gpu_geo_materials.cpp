// The brittle and pressure-dependent materials on emulated devices
// (quentar_host with "*GPU 0, 1"): the single-element decks of the soil,
// rock, concrete, ceramic and glass models and projectiles striking a
// ceramic and a concrete plate, run as a user runs them and compared with
// the CPU run of the same deck; which materials the devices take over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/materials/lee_tarver_point.h"
#include "core/mesh/material_codes.h"
#include "ext/gpu/cuda_src/kernel_mat_granular.h"
#include "ext/gpu/cuda_src/kernel_mat_lee_tarver.h"
#include "ext/gpu/public/gpu_material_bridge.h"
#include "tests/support/build_paths.h"
#include "tests/support/gpu_compare.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::compare_device_run;
using quentar_test::deck_path;
using quentar_test::DeviceComparison;
using quentar_test::History;
using quentar_test::RunFolder;

class GpuGeoDeck : public RunFolder {};

std::string text_of(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The energy balance of energy.out stays within `share` of the largest
// energy term of the run (kinetic, internal or external work).
void expect_flat_balance(const std::filesystem::path& file, double share) {
  const History energy = quentar_test::read_history(file);
  ASSERT_GE(energy.rows.size(), 5u) << file;
  const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
  double scale = 0.0;
  for (const auto& r : energy.rows)
    for (std::size_t k = 1; k < r.size(); ++k) scale = std::max(scale, std::fabs(r[k]));
  for (const auto& r : energy.rows)
    EXPECT_NEAR(r[balance], energy.rows.front()[balance], share * scale) << file << " t = " << r[0];
}

// Whether both runs of a comparison ended well and the devices updated
// stresses (each failure reported).
bool ran_on_both(const DeviceComparison& c) {
  EXPECT_EQ(c.cpu_status, 0) << c.cpu_output;
  EXPECT_EQ(c.gpu_status, 0) << c.gpu_output;
  EXPECT_TRUE(c.device_stresses);
  return c.cpu_status == 0 && c.gpu_status == 0;
}

// The device run of a deck on `threads` threads in `folder`.
quentar_test::RunResult device_run(const std::string& deck, const std::filesystem::path& folder, int threads) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return quentar_test::run_quentar("i='" + deck + "' i='" + deck_path("gpu", "elements_on.k") + "'", folder,
                                   "env OMP_NUM_THREADS=" + std::to_string(threads) +
                                       " QUENTAR_GPU_EMULATION=devices=1",
                                   QUENTAR_HOST_BINARY);
}

// Every single-element deck of the models gives the CPU run's energies
// and element histories within 1e-4 of each column's peak; as the kernels
// call the host models' point routines, the files are the CPU run's files;
// its energy balance stays flat, and the device run on 4 threads writes the
// files of the run on 1 thread. The 4-thread run is made for the two impact
// decks (180 elements each): the host back end runs every device kernel as
// one loop in item order whatever the thread count, so the threads share
// only the host side of the step (the node and element loops and their
// sums), which is the same for every model and has the most to share out
// in the largest decks. The dilatant rock is compressed for 300 us of its
// 500 us (some 2,100 steps instead of 3,600): it yields at 200 us and then
// flows on its strength.
TEST_F(GpuGeoDeck, SingleElementDecksMatchTheCpuRun) {
  const struct {
    const char* folder;
    const char* deck;
    bool four_threads = false;
    std::vector<std::pair<std::string, std::string>> edits = {};  // of the deck text
  } decks[] = {{"geo", "granular_compression.k"},   {"geo", "granular_cap_hydrostatic.k"},
               {"geo", "granular_cap_uniaxial.k"},  {"geo", "hoek_brown_uniaxial.k"},
               {"geo", "hoek_brown_dilatant.k", false, {{"*TIME\n0.0005\n", "*TIME\n0.0003\n"}}},
               {"geo", "concrete_uniaxial.k"},
               {"geo", "concrete_2018_uniaxial.k"}, {"geo", "hjc_hydrostatic.k"},
               {"geo", "hjc_concrete_impact.k", true}, {"geo", "jh_ceramic_compression.k"},
               {"geo", "jh_ceramic_impact.k", true},   {"geo", "ceramic_compression.k"},
               {"geo", "glass_two_rates.k"},        {"mesh_edit", "glass_flaws.k"},
               {"geo", "mmc_uniaxial.k"}};
  for (const auto& d : decks) {
    SCOPED_TRACE(d.deck);
    const std::string path = quentar_test::edited_deck_file(folder_ / "decks", deck_path(d.folder, d.deck), d.edits);
    const DeviceComparison c = compare_device_run(folder_, path);
    if (!ran_on_both(c)) continue;
    EXPECT_LE(c.energy, 1e-4);
    EXPECT_LE(c.element, 1e-4);
    for (const char* name : {"energy.out", "element.out"})
      EXPECT_EQ(text_of(c.gpu_folder / name), text_of(c.cpu_folder / name)) << name;
    expect_flat_balance(c.gpu_folder / "energy.out", 0.03);
    if (!d.four_threads) continue;
    const std::filesystem::path four = folder_ / "gpu4";
    const quentar_test::RunResult r = device_run(path, four, 4);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* name : {"energy.out", "element.out"})
      EXPECT_EQ(text_of(four / name), text_of(c.gpu_folder / name)) << name;
  }
}

// The last row of a part in part.out.
std::vector<double> last_part_row(const History& h, int part) {
  const auto rows = h.rows_of("Part id", part);
  return rows.empty() ? std::vector<double>{} : rows.back();
}

// A steel projectile striking a ceramic (JH) and a concrete (HJC) plate,
// the plate's stresses on the device and the contact on the CPU: the
// projectile's residual speed within 2 % and the eroded element count
// within 5 % of the CPU run, the energy balance flat. The first 5 us of the
// decks' 10 us: by then the ceramic plate has eroded 552 of the 564
// elements it erodes in the whole run, the concrete plate 144 of 221.
TEST_F(GpuGeoDeck, ProjectilesThroughPlatesMatchTheCpuRun) {
  for (const char* deck : {"projectile_ceramic_plate.k", "projectile_concrete_plate.k"}) {
    SCOPED_TRACE(deck);
    const std::string file = quentar_test::edited_deck_file(folder_ / "decks", deck_path("contact", deck),
                                                            {{"*TIME\n1e-05\n", "*TIME\n5e-06\n"}});
    const DeviceComparison c = compare_device_run(folder_, file);
    if (!ran_on_both(c)) continue;
    const History cpu = quentar_test::read_history(c.cpu_folder / "part.out");
    const History gpu = quentar_test::read_history(c.gpu_folder / "part.out");
    const auto vz = static_cast<std::size_t>(cpu.column("Velocity in Z-direction"));
    const std::vector<double> cpu_projectile = last_part_row(cpu, 2), gpu_projectile = last_part_row(gpu, 2);
    ASSERT_FALSE(cpu_projectile.empty());
    ASSERT_FALSE(gpu_projectile.empty());
    EXPECT_LT(cpu_projectile[vz], -10.0);  // still moving
    EXPECT_NEAR(gpu_projectile[vz], cpu_projectile[vz], 0.02 * std::fabs(cpu_projectile[vz]));
    const auto cpu_eroded = quentar_test::read_eroded_elements(c.cpu_folder / "eroded_elements.info");
    const auto gpu_eroded = quentar_test::read_eroded_elements(c.gpu_folder / "eroded_elements.info");
    EXPECT_GE(cpu_eroded.size(), 16u);
    EXPECT_NEAR(static_cast<double>(gpu_eroded.size()), static_cast<double>(cpu_eroded.size()),
                0.05 * static_cast<double>(cpu_eroded.size()));
    EXPECT_EQ(text_of(c.gpu_folder / "part.out"), text_of(c.cpu_folder / "part.out"));
    expect_flat_balance(c.gpu_folder / "energy.out", 0.05);
  }
}

// The time at which the pressure of element `e` first exceeds 5 GPa in
// element.out; -1 when it never does.
double arrival_time(const History& h, int e) {
  const auto szz = static_cast<std::size_t>(h.column("Stress ZZ"));
  for (const auto& r : h.rows_of("Element id", e))
    if (-r[szz] > 5e9) return r[0];
  return -1.0;
}

// The Lee-Tarver column initiated at one end, its explosive updated on the
// device: the reaction front reaches elements 10 to 25 within 1 % of the
// CPU run's times and the ignition deck and the column give the CPU
// histories.
TEST_F(GpuGeoDeck, LeeTarverDetonationFrontArrivesAsOnTheCpu) {
  for (const char* deck : {"explosive_column.k", "explosive_ignition.k"}) {
    SCOPED_TRACE(deck);
    const DeviceComparison c = compare_device_run(folder_, deck_path("soft", deck));
    if (!ran_on_both(c)) continue;
    EXPECT_LE(c.energy, 1e-4);
    EXPECT_LE(c.element, 1e-4);
    // The balance of energy.out grows by the chemical energy the burn
    // releases (the host run books it alike): the device run's file is the
    // host run's file.
    EXPECT_EQ(text_of(c.gpu_folder / "energy.out"), text_of(c.cpu_folder / "energy.out"));
    if (std::string(deck) != "explosive_column.k") continue;
    const History cpu = quentar_test::read_history(c.cpu_folder / "element.out");
    const History gpu = quentar_test::read_history(c.gpu_folder / "element.out");
    for (const int e : {10, 15, 20, 25}) {
      const double t = arrival_time(cpu, e);
      ASSERT_GT(t, 0.0) << "element " << e;
      EXPECT_NEAR(arrival_time(gpu, e), t, 0.01 * t) << "element " << e;
    }
  }
}

// A glass with surface flaws needs a positive toughness K_c: 0 is an input
// error of *MAT_GLASS (status 1), on the CPU and with "*GPU".
TEST_F(GpuGeoDeck, FlawedGlassWithoutToughnessIsAnInputError) {
  const std::string deck = deck_path("gpu_geo", "glass_flaws_no_toughness.k");
  const quentar_test::RunResult cpu = quentar_test::run_quentar("i='" + deck + "'", folder_, "");
  EXPECT_EQ(cpu.status, 1) << cpu.output;
  EXPECT_NE(cpu.output.find("*MAT_GLASS"), std::string::npos) << cpu.output;
  EXPECT_NE(cpu.output.find(" Invalid number"), std::string::npos) << cpu.output;
  const quentar_test::RunResult gpu = device_run(deck, folder_ / "gpu", 1);
  EXPECT_EQ(gpu.status, 1) << gpu.output;
  EXPECT_NE(gpu.output.find("*MAT_GLASS"), std::string::npos) << gpu.output;
}

// Which brittle and pressure-dependent materials the devices update: every
// model with its host history length, a curve given by a function keeping
// the material on the host (a test record names curve 99, which the empty
// curve store does not hold).
TEST(GpuGeoMaterials, MaterialsTheDevicesUpdate) {
  std::vector<double> plain(100, 0.0), missing_curve(100, 0.0), hjc_curve(100, 0.0);
  missing_curve[7 - 1] = 99.0;
  hjc_curve[26 - 1] = 99.0;
  const struct {
    const char* name;
    int code, history;
    const double* parm;
    bool expected;
  } cases[] = {
      {"granular", 7, 5, nullptr, true},         {"granular, unknown curve", 7, 5, missing_curve.data(), false},
      {"granular cap", 27, 5, nullptr, true},    {"granular cap, unknown curve", 27, 5, missing_curve.data(), false},
      {"hoek-brown", 42, 2, plain.data(), true}, {"concrete", 34, 19, plain.data(), true},
      {"concrete 2018", 51, 19, plain.data(), true}, {"hjc", 21, 5, plain.data(), true},
      {"hjc, unknown curve", 21, 5, hjc_curve.data(), false}, {"jh ceramic", 20, 6, plain.data(), true},
      {"ceramic", 31, 6, plain.data(), true},    {"glass", 47, 15, plain.data(), true},
      {"mmc", 53, 13, plain.data(), true},       {"mmc, other history", 53, 12, plain.data(), false},
      {"lee-tarver", 46, 15, plain.data(), true},
  };
  for (const auto& c : cases) EXPECT_EQ(gpu_material_on_device(c.code, c.history, c.parm), c.expected) << c.name;
}

// A Lee-Tarver point whose two phases can never reach one pressure (the
// products' pressure is a constant far above the most the unreacted phase
// gives, A_u + B_u, and neither depends on its energy): the relaxation stops after its 100 passes and reports them, and
// the device kernel's point leaves with the values of the last pass.
TEST(GpuGeoMaterials, LeeTarverRelaxationIsBounded) {
  std::vector<double> m(100, 0.0);
  m[1 - 1] = 1800.0;
  m[7 - 1] = 1e8;
  m[10 - 1] = 1e9;  // unreacted JWL: A_u, B_u, R1_u, R2_u, omega_u
  m[11 - 1] = 1e8;
  m[12 - 1] = 4.0;
  m[13 - 1] = 1.0;
  m[15 - 1] = 1e10;  // products: a constant pressure A_r (R1_r = 0, omega_r = 0)
  m[20 - 1] = 5e9;
  m[21 - 1] = 1.0;
  m[43 - 1] = 3e9;
  double h[15] = {0.0, 0.5, 0.0, 1.0, 1e6, 1e15, 0.0, 0.0, 1.0, 1.0, 1e-9, 0.0, 1e-3, 0.0, 0.0};
  double t[6] = {}, d[6] = {-1e-4, 0.0, 0.0, 0.0, 0.0, 0.0}, stiffness = 0.0;
  struct Counting {
    int* last;
    int* reported;
    void diagnose(const LeeTarverEquilibrium&, int pass) const { *last = pass; }
    void unconverged(int passes) const { *reported = passes; }
  };
  int last = 0, reported = 0;
  MaterialStepValues step;
  step.dt = 1e-9;
  step.time = 1e-6;
  lee_tarver_point(d, t, h, m.data(), stiffness, step, Counting{&last, &reported});
  EXPECT_EQ(reported, 100);
  EXPECT_EQ(last, 100);
  // The device's passes: the same bounded relaxation, no report.
  double h2[15] = {0.0, 0.5, 0.0, 1.0, 1e6, 1e15, 0.0, 0.0, 1.0, 1.0, 1e-9, 0.0, 1e-3, 0.0, 0.0};
  double t2[6] = {}, stiffness2 = 0.0;
  lee_tarver_point(d, t2, h2, m.data(), stiffness2, step, material::LeeTarverDevicePasses{});
  for (int k = 0; k < 15; ++k) EXPECT_EQ(h2[k], h[k]) << "history " << k;
  for (int k = 0; k < 6; ++k) EXPECT_EQ(t2[k], t[k]) << "stress " << k;
}

// MAT_GRANULAR unloading from a largest compression whose loading curve
// gave 0 pressure (P_m = 0): the shear flow grows no damage (the pressure
// share 1 - p / P_m has no value there) and every value stays finite. The
// kernel body runs on host copies of its arrays, with the device curve
// tables of three curves: loading 0, strength 1 MPa, lowest pressure -1 TPa.
TEST(GpuGeoMaterials, GranularUnloadingWithoutLoadingPressureGrowsNoDamage) {
  const std::vector<std::int32_t> idat = {0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, 3, 4, 1, 0, 0, 0, 0, 0, 0,
                                          0, 5, 6, 1, 0, 0, 0, 0, 0, 0};
  const std::vector<double> val = {0.0, 0.0, 1.0, 0.0, 0.0, 1e6, 1e9, 1e6, 0.0, -1e12, 1.0, -1e12};
  GeoKernelParams p;
  p.block.parm[7 - 1] = 1.0;
  p.block.parm[8 - 1] = 2.0;
  p.block.parm[10 - 1] = 3.0;
  p.block.parm[11 - 1] = 1.0;  // B0
  p.block.parm[12 - 1] = 2.0;  // B1
  p.block.parm[43 - 1] = 1e9;
  p.block.parm[44 - 1] = 1e9;
  std::int32_t fail = 0;
  double strain[6] = {-0.005, 0.0, 0.0, 0.0, 0.0, 0.0}, inc[6] = {0.001, 0.0, 0.0, 0.01, 0.0, 0.0};
  double stress[6] = {}, history[5] = {0.0, 1.0, 0.01, 0.0, 0.0};
  p.elem_fail = &fail;
  p.curve_idat = idat.data();
  p.curve_val = val.data();
  p.strain = strain;
  p.strain_inc = inc;
  p.stress = stress;
  p.history = history;
  p.history_length = 5;
  material::kernel_mat_granular(p, 0);
  EXPECT_GT(history[0], 0.0);   // it flowed
  EXPECT_EQ(history[4], 0.0);   // no damage
  EXPECT_EQ(history[3], 0.0);   // P_m stays
  for (const double v : stress) EXPECT_TRUE(std::isfinite(v));
  EXPECT_NEAR(-(stress[0] + stress[1] + stress[2]) / 3.0, -1e9 * 0.005, 1.0);  // on the bulk line
}

}  // namespace
