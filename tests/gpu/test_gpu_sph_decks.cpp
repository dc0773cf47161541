// SPH decks with "*GPU" run through the solver built with the host back end
// (emulated devices): the particles' fluid phases run as device kernels on
// the GPU solver object's device and give the numbers of the host engine
// (the same per-particle bodies), for any thread count and device count;
// sph.info names the device and carries the timing table; models the device
// path does not take and devices that cannot hold the particles end the run
// with status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "ext/gpu/public/gpu_solver.h"
#include "core/mesh/material_codes.h"
#include "ext/gpu/runtime/qgpu.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/quentar_solver.h"
#include "ext/module_sph/cplus/sph2d_driver.h"
#include "ext/module_sph/cplus/sph_device_step.h"
#include "ext/module_sph/cplus/sph_part_words.h"
#include "tests/sph/sph_deck_folder.h"
#include "tests/sph/sph_state_file.h"
#include "tests/support/build_paths.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

namespace fs = std::filesystem;
using quentar_test::RunResult;

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

class GpuSphDecks : public sph_test::SphDeckFolder {
 protected:
  // Runs the deck text with the GPU fixture on the host-back-end solver with
  // the emulation setting and the OpenMP threads.
  RunResult run_device(const std::string& text, const std::string& emulation, int threads,
                       const std::string& fixture = "sph_device.k") const {
    std::ofstream(folder_ / "deck.k") << text;
    const std::string launcher = "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=" + std::to_string(threads) +
                                 " QUENTAR_GPU_EMULATION=" + emulation;
    return quentar_test::run_quentar("i=deck.k i='" + quentar_test::deck_path("gpu", fixture) + "'", folder_,
                                     launcher, QUENTAR_HOST_BINARY);
  }
  // The run's energy history and particle state files, moved to `to`.
  std::vector<std::string> move_results(const std::string& to) const {
    fs::create_directories(folder_ / to);
    std::vector<std::string> names = {"energy.out", "sph.info"};
    for (int k = 1; fs::exists(folder_ / ("quentar_state_sph" + std::to_string(k) + ".bin")); ++k)
      names.push_back("quentar_state_sph" + std::to_string(k) + ".bin");
    for (const auto& name : names) fs::rename(folder_ / name, folder_ / to / name);
    return names;
  }
  std::string bytes(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The energy balance of every row stays within `share` of the largest
  // work done on the model.
  void expect_flat_energy_balance(const fs::path& path, double share) const {
    const auto energy = quentar_test::read_history(path);
    EXPECT_EQ(energy.problems, "");
    ASSERT_GT(energy.rows.size(), 5u);
    const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
    const auto work = static_cast<std::size_t>(energy.column("External - mechanical work"));
    double largest = 0.0;
    for (const auto& row : energy.rows) largest = std::max(largest, std::fabs(row[work]));
    EXPECT_GT(largest, 0.0);
    for (const auto& row : energy.rows) EXPECT_LE(std::fabs(row[balance]), share * largest) << row[0];
  }
  // Every row keeps the first row's energy balance within `share` of
  // `reference` (a model moving at the start, with no work done on it).
  void expect_balance_near_start(const fs::path& path, double share, double reference) const {
    const auto energy = quentar_test::read_history(path);
    EXPECT_EQ(energy.problems, "");
    ASSERT_GT(energy.rows.size(), 5u);
    const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
    const double start = energy.rows.front()[balance];
    EXPECT_NEAR(start, reference, 0.02 * reference);
    for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], start, share * reference) << row[0];
  }
  // Removes the results of the case before (the host copies, the state
  // files and result states).
  void clear_results() const {
    fs::remove_all(folder_ / "host");
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("quentar_", 0) == 0 && name.rfind("quentar_database", 0) != 0) fs::remove(entry.path());
    }
  }
  // The result files of a run: energy history, particle state files and
  // result database states (with the fragment records), moved to `to`.
  std::vector<std::string> move_all_results(const std::string& to) const {
    std::vector<std::string> names = move_results(to);
    // The database's head file carries the run's start time: the states
    // are compared.
    std::vector<std::string> databases;
    for (int k = 0; k < 100; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "quentar_%04d.qnt", k);
      databases.push_back(name);
    }
    for (const auto& name : databases) {
      if (!fs::exists(folder_ / name)) continue;
      fs::rename(folder_ / name, folder_ / to / name);
      names.push_back(name);
    }
    return names;
  }
};

// The tank and the dam break in the Classic and the default (acoustic)
// formulation: the device runs (one emulated device with 1 thread, the
// first of two with 4 threads, the named third of three with 4 threads)
// write the energy history and every particle state file of the host run
// byte for byte; the balance stays flat; sph.info names the solver
// object's device and holds the timing rows with their transfer columns;
// the dam-break column collapses. The tank is 0.2 m wide and its water
// 0.5 m deep (80 particles instead of 320), settling for 0.1 s under the
// first of its gravity ramp. The dam break keeps its particles 0.02 m apart
// and its column half as wide (a = 0.1 m, 100 particles instead of 400;
// the sound speed 10 sqrt(2 g a) and the state interval a tenth of
// sqrt(a / 2g) as for a = 0.2 m) in the Classic formulation; the default
// formulation needs eight particles across the column for its front to
// pass 1.3 a by T = 1.2 (with five it reaches 1.23 a), so its column keeps
// a = 0.2 m with particles 0.025 m apart (256 particles): the fronts reach
// 1.42 a and 1.37 a (1.62 a and 1.41 a on the deck). The layout of the
// devices does not depend on the model: the device named by "*GPU_DEVICE"
// is taken once, for the Classic tank; the dam break runs on the first of
// two devices with deferred streams and 4 threads, the tank on one device
// with 1 thread.
TEST_F(GpuSphDecks, DeviceRunsMatchTheHostEngine) {
  const std::vector<std::pair<std::string, std::string>> tank = {
      {"0.0, 0.0, 0.0, 0.4, 0.1, 1.0", "0.0, 0.0, 0.0, 0.2, 0.1, 0.5"},
      {"0.0, 0.0, 0.0, 0.4, 0.1, 0.0", "0.0, 0.0, 0.0, 0.2, 0.1, 0.0"},
      {"*TIME\n1.0", "*TIME\n0.1"},
      {"*OUTPUT\n0.1, 0.01", "*OUTPUT\n0.1, 0.01, 0.05"}};
  const std::vector<std::pair<std::string, std::string>> narrow_dam = {
      {"0.0, 0.0, 0.0, 0.2, 0.04, 0.4", "0.0, 0.0, 0.0, 0.1, 0.04, 0.2"},
      {"1, 1000, 3.92e5,", "1, 1000, 1.96e5,"},
      {"*OUTPUT\n0.1, 0.001, 0.0101", "*OUTPUT\n0.1, 0.001, 0.00714"},
      {"*TIME\n0.31", "*TIME\n0.0857"}};
  const std::vector<std::pair<std::string, std::string>> coarse_dam = {
      {"0.0, 0.0, 0.0, 0.2, 0.04, 0.4", "0.0, 0.0, 0.0, 0.2, 0.05, 0.4"},
      {"0.0, 0.0, 0.0, 1.0, 0.04, 0.0", "0.0, 0.0, 0.0, 1.0, 0.05, 0.0"},
      {"1, 1, 0.02, 0.0, 0.0, 0.1, 0.0", "1, 1, 0.025, 0.0, 0.0, 0.1, 0.0"},
      {"*TIME\n0.31", "*TIME\n0.12"}};
  const struct {
    const char* name;
    const char* deck;
    const char* formulation;
    std::vector<std::pair<std::string, std::string>> edits;
    float width;  // of the dam-break column (a)
  } cases[] = {
      {"tank Classic", "tank.k", "1", tank, 0.0f},
      {"tank default", "tank.k", "0", tank, 0.0f},
      {"dam break Classic", "dam_break.k", "1", narrow_dam, 0.1f},
      {"dam break default", "dam_break.k", "0", coarse_dam, 0.2f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto edits = c.edits;
    edits.emplace_back("0, 0, 0.0, 0.0, 0.0, 0.0, 1\n", std::string("0, 0, 0.0, 0.0, 0.0, 0.0, ") + c.formulation + "\n");
    const std::string text = edited(deck_text(c.deck), edits);
    const RunResult host = run_text(text, quentar_test::with_threads(1));
    ASSERT_EQ(host.status, 0) << host.output;
    const std::vector<std::string> names = move_results("host");
    ASSERT_GT(names.size(), 3u);
    expect_flat_energy_balance(folder_ / "host" / "energy.out", 0.02);
    EXPECT_TRUE(has(bytes(folder_ / "host" / "sph.info"), "  Using device: host CPU, 1 thread\n"));
    // One device; the first of two with deferred streams; the device the
    // command file names ("*GPU_DEVICE" 2) of three.
    const struct {
      const char* emulation;
      int threads;
      const char* fixture;
      const char* device_line;
      const char* only;  // the case the run is made for; null: every case of the deck
    } runs[] = {{"devices=1", 1, "sph_device.k", "  Using device: 0\n\n", "tank.k"},
                {"devices=2,streams=deferred", 4, "sph_device.k", "  Using device: 0\n\n", "dam_break.k"},
                {"devices=3", 4, "device_choice.k", "  Using device: 2\n\n", "tank Classic"}};
    for (const auto& run : runs) {
      if (run.only != nullptr && std::string(run.only) != c.deck && std::string(run.only) != c.name) continue;
      SCOPED_TRACE(run.emulation);
      const RunResult device = run_device(text, run.emulation, run.threads, run.fixture);
      ASSERT_EQ(device.status, 0) << device.output;
      EXPECT_TRUE(has(device.output, "Termination at time")) << device.output;
      for (const auto& name : names) {
        if (name == "sph.info") continue;
        EXPECT_EQ(bytes(folder_ / name), bytes(folder_ / "host" / name)) << name;
      }
      const std::string info = file("sph.info");
      EXPECT_TRUE(has(info, std::string("[ GPU DEVICE(S) IN USE ]\n\n") + run.device_line)) << info;
      EXPECT_TRUE(has(info, "[ SPH TIMING INFO ]\n")) << info;
      for (const char* row : {"   sort  ", "   density  ", "   momentum  ", "   integration  "})
        EXPECT_TRUE(has(info, row)) << row << "\n" << info;
      // The force phase's uploads are timed in its send column: the
      // momentum row of the device run is "name, total, compute, send,
      // receive" with a total that is the sum of the three.
      const std::size_t at = info.find("   momentum");
      ASSERT_NE(at, std::string::npos);
      float total = -1.0f, compute = -1.0f, send = -1.0f, receive = -1.0f;
      ASSERT_EQ(std::sscanf(info.c_str() + at, " momentum %f %f %f %f", &total, &compute, &send, &receive), 4);
      EXPECT_GE(compute, 0.0f);
      EXPECT_GE(send, 0.0f);
      EXPECT_NEAR(total, compute + send + receive, 0.0021f);
    }
    if (std::string(c.deck) == "dam_break.k") {
      // The column collapses: by T = 1.2 the surge front along the floor is
      // past x = 1.3 a (the experiments put it near 1.5 a).
      float front = 0.0f;
      const auto last = sph_test::read_state_file(folder_ / names.back());
      ASSERT_TRUE(last.ok);
      for (int i = 0; i < last.count; ++i) front = std::max(front, last.x(i));
      EXPECT_GT(front, 1.3f * c.width);
    }
  }
}

// Solid particles on the device: the elastic bar in the solid formulation
// (artificial stress) and in the acoustic one (free surface marks), and the
// ball through the plate (Johnson-Cook with damage, failed particles, the
// fragment list in the result states, whose groups the device finds by
// label passes), and a ceramic bar struck against the wall (the ceramic's
// point update with its relative volume and damage). The device runs (one device with 1
// thread, the first of two with deferred streams and 4 threads; for the
// plate also the device the particle list names though the element list
// names another first)
// write the energy history, the particle state files and the result
// states with their fragment records of the host run byte for byte; the
// bar carries the stress of elastic wave theory and the balance stays flat.
// The models are smaller than the decks: the bars have a section of 2 x 2
// particles instead of 4 x 4 between the walls that hold them in uniaxial
// strain (the wave is the same: the mean stress behind the front is that of
// the 4 x 4 section to four digits); the elastic bars are 20 mm long (80
// particles instead of 800) and run 3 us (solid) and 2 us (acoustic) while
// the front crosses them; the ceramic bar is 12 mm long (48 particles) and
// runs 2 us, past the front's reflection at the free end (1.6 us), so its
// points are crushed and then fail in tension; the ball goes into a plate
// of 10 x 10 mm instead of 16 x 16 mm for 4 us (of 12 us): its nose is
// three quarters through the plate then, and 96 of the plate's 200
// particles have failed.
TEST_F(GpuSphDecks, SolidDeviceRunsMatchTheHostEngine) {
  const double rho = 7850.0, c = 6001.0, v = 10.0;
  // The bar 20 mm (12 mm) long with a section of 2 x 2 particles between
  // its walls.
  const std::pair<std::string, std::string> walls = {"0.0, 0.0, 0.0, 0.0, 0.004, 0.004",
                                                     "0.0, 0.0, 0.0, 0.0, 0.002, 0.002"};
  const std::pair<std::string, std::string> bar = {"0.0, 0.0, 0.0, 0.05, 0.004, 0.004",
                                                   "0.0, 0.0, 0.0, 0.02, 0.002, 0.002"};
  const std::pair<std::string, std::string> short_bar = {"0.0, 0.0, 0.0, 0.05, 0.004, 0.004",
                                                         "0.0, 0.0, 0.0, 0.012, 0.002, 0.002"};
  const struct {
    const char* name;
    const char* deck;
    std::vector<std::pair<std::string, std::string>> edits;
    double reference;  // kinetic energy at the start
  } cases[] = {
      {"elastic bar solid", "elastic_bar.k",
       {bar, walls, {"*TIME\n20e-6", "*TIME\n3e-6"}, {"4e-6, 1e-7, 4e-6", "1.5e-6, 1e-7, 1.5e-6"}},
       0.5 * 80 * 7850e-9 * v * v},
      {"elastic bar acoustic", "elastic_bar.k",
       {bar, walls, {"0, 0, 0.0, 0.0, 0.0, 0.0, 1000", "0, 0, 0.0, 0.0, 0.0, 0.0, 1006"},
        {"*TIME\n20e-6", "*TIME\n2e-6"}, {"4e-6, 1e-7, 4e-6", "1e-6, 1e-7, 1e-6"}},
       0.5 * 80 * 7850e-9 * v * v},
      {"ball through plate", "plate_impact.k",
       {{"-0.008, -0.008, 0.0, 0.008, 0.008, 0.002", "-0.005, -0.005, 0.0, 0.005, 0.005, 0.002"},
        {"*TIME\n12e-6", "*TIME\n4e-6"}},
       0.5 * 136 * 7850e-9 * 600.0 * 600.0},
      {"ceramic bar at the wall", "elastic_bar.k",
       {short_bar, walls,
        {"*MAT_ELASTIC\n\"steel\"\n1, 7850, 210e9, 0.3\n",
         "*MAT_JH_CERAMIC\n\"ceramic\"\n1, 3215, 183e9\n0.96, 0.35, 0, 1.0, 0.65, 1.0, 0.37e9, 0.8\n"
         "14.6e9, 0, 0, 0.48, 0.48, 204.785e9, 0, 0\n0, 0\n"},
        {"6, 1, -10.0,", "6, 1, -1000.0,"},
        {"*TIME\n20e-6", "*TIME\n2e-6"},
        {"4e-6, 1e-7, 4e-6", "1e-6, 1e-7, 1e-6"}},
       0.5 * 48 * 3215e-9 * 1000.0 * 1000.0},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    clear_results();
    const std::string text = edited(deck_text(cs.deck), cs.edits);
    const RunResult host = run_text(text, quentar_test::with_threads(1));
    ASSERT_EQ(host.status, 0) << host.output;
    const std::vector<std::string> names = move_all_results("host");
    ASSERT_GT(names.size(), 3u);
    expect_balance_near_start(folder_ / "host" / "energy.out", 0.02, cs.reference);
    const struct {
      const char* emulation;
      int threads;
      const char* fixture;
      const char* device_line;
    } runs[] = {{"devices=1", 1, "sph_device.k", "  Using device: 0\n\n"},
                {"devices=2,streams=deferred", 4, "sph_device.k", "  Using device: 0\n\n"},
                {"devices=2", 2, "sph_particle_list.k", "  Using device: 0\n\n"}};
    for (const auto& run : runs) {
      // The device choice of the particle list once, on the short deck.
      if (std::string(run.fixture) == "sph_particle_list.k" && std::string(cs.deck) != "plate_impact.k") continue;
      SCOPED_TRACE(std::string(run.emulation) + " " + run.fixture);
      const RunResult device = run_device(text, run.emulation, run.threads, run.fixture);
      ASSERT_EQ(device.status, 0) << device.output;
      for (const auto& name : names) {
        if (name == "sph.info") continue;
        EXPECT_EQ(bytes(folder_ / name), bytes(folder_ / "host" / name)) << name;
      }
      const std::string info = file("sph.info");
      EXPECT_TRUE(has(info, std::string("[ GPU DEVICE(S) IN USE ]\n\n") + run.device_line)) << info;
      // The force phase's uploads are timed in its send column, the
      // integration's downloads in its receive column.
      float total = -1.0f, compute = -1.0f, send = -1.0f, receive = -1.0f;
      const std::size_t at = info.find("   integration");
      ASSERT_NE(at, std::string::npos) << info;
      ASSERT_EQ(std::sscanf(info.c_str() + at, " integration %f %f %f %f", &total, &compute, &send, &receive), 4);
      EXPECT_NEAR(total, compute + send + receive, 0.0021f);
    }
    if (std::string(cs.name) == "elastic bar solid") {
      // 3 us: the front has passed 18 mm; from 3 to 12 mm the stress is
      // -rho c v (the mean there is 1.7 % above it; on the 50 mm bar at 8 us
      // from 3 to 30 mm, 0.5 %: the wave rings behind its front, and the
      // shorter stretch averages less of the ringing out).
      const auto at3 = sph_test::read_state_file(folder_ / "quentar_state_sph2.bin");
      ASSERT_TRUE(at3.ok);
      double sum = 0.0;
      int count = 0;
      for (int i = 0; i < at3.count; ++i) {
        if (at3.x(i) < 0.003f || at3.x(i) >= 0.012f) continue;
        sum += at3.stress[0][static_cast<std::size_t>(i)];
        ++count;
      }
      ASSERT_GT(count, 0);
      EXPECT_NEAR(sum / count, -rho * c * v, 0.05 * rho * c * v);
    }
  }
}

// The solid device path in a few steps (the elastic bar, the ball through
// the plate with its fragment list written after the first microsecond):
// one emulated device writes the host run's energy rows, particle states
// and result states.
TEST_F(GpuSphDecks, SolidDeviceStepsMatchTheHostEngineInAFewSteps) {
  const struct {
    const char* name;
    const char* deck;
    std::vector<std::pair<std::string, std::string>> edits;
  } cases[] = {
      {"elastic bar", "elastic_bar.k", {{"*TIME\n20e-6", "*TIME\n0.5e-6"}, {"4e-6, 1e-7, 4e-6", "0.25e-6, 1e-7, 0.25e-6"}}},
      {"ball through plate", "plate_impact.k", {{"4e-6, 1e-6, 0.0, 1", "0.5e-6, 1e-7, 0.0, 1"}, {"*TIME\n12e-6", "*TIME\n1e-6"}}},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    clear_results();
    const std::string text = edited(deck_text(cs.deck), cs.edits);
    const RunResult host = run_text(text, quentar_test::with_threads(1));
    ASSERT_EQ(host.status, 0) << host.output;
    const std::vector<std::string> names = move_all_results("host");
    ASSERT_GT(names.size(), 3u);
    const RunResult device = run_device(text, "devices=1", 2);
    ASSERT_EQ(device.status, 0) << device.output;
    for (const auto& name : names) {
      if (name == "sph.info") continue;
      EXPECT_EQ(bytes(folder_ / name), bytes(folder_ / "host" / name)) << name;
    }
    EXPECT_TRUE(has(file("sph.info"), "[ GPU DEVICE(S) IN USE ]\n\n  Using device: 0\n")) << file("sph.info");
  }
}

// The two-dimensional module on the device: the dam break on the symmetry
// plane (ghost particles, gravity, flow sensors), the lit charge (JWL
// products), the disc through the plate (Johnson-Cook damage, failed
// particles, the fragment list) and the water in the tank of hexahedra
// (contact forces uploaded every step). The
// device runs (one device with 1 thread, the first of two with deferred
// streams and 4 threads; for the dam break also the device "*GPU_DEVICE"
// names of three, for the plate the device of the particle list) write
// every history file of the host run (the module's "Energy_levels.out" and
// "Mass.out" among them) and its result states byte for byte; sph.info
// names the formulation and the device and carries no timing table; the
// mass stays that of the first row and the energy balance stays flat.
TEST_F(GpuSphDecks, PlaneDeviceRunsMatchTheHostModule) {
  const struct {
    const char* name;
    const char* deck;
    std::vector<std::pair<std::string, std::string>> edits;
    double balance_share;  // of the largest energy term
    const char* formulation;  // the line of sph.info: water alone is no solid
  } cases[] = {
      {"dam break", "dam_break_plane.k", {{"*TIME\n0.26", "*TIME\n0.08"}}, 1e-3,
       "SPH formulation (1000) for fluid parts only"},
      {"charge", "charge_plane.k", {}, 0.01, "Solid SPH formulation"},
      {"disc through plate", "plate_impact_plane.k", {{"*TIME\n16e-6", "*TIME\n8e-6"}}, 1e-3, "Solid SPH formulation"},
      {"water in the tank", "tank_plane.k", {{"0.1, 0.002, 0.25\n*TIME\n0.5", "0.02, 0.002, 0.25\n*TIME\n0.06"}}, 0.05,
       "SPH formulation (1000) for fluid parts only"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    // The files of the case before go (some decks write history files
    // others do not).
    for (const auto& entry : fs::directory_iterator(folder_)) fs::remove_all(entry.path());
    const std::string text = edited(deck_text(cs.deck), cs.edits);
    const RunResult host = run_text(text, quentar_test::with_threads(1));
    ASSERT_EQ(host.status, 0) << host.output;
    // Every history file (dt.out carries the wall clock) and every result
    // state.
    fs::create_directories(folder_ / "host");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      const bool history = name.size() > 4 && name.substr(name.size() - 4) == ".out" && name != "dt.out";
      const bool state = name.rfind("quentar_0", 0) == 0 && name.substr(name.size() - 4) == ".qnt";
      if (history || state || name == "sph.info") names.push_back(name);
    }
    for (const auto& name : names) fs::rename(folder_ / name, folder_ / "host" / name);
    for (const char* name : {"Energy_levels.out", "Mass.out", "energy.out", "quentar_0001.qnt"})
      ASSERT_TRUE(fs::exists(folder_ / "host" / name)) << name;
    EXPECT_TRUE(has(bytes(folder_ / "host" / "sph.info"), "  Using device: host CPU, 1 thread\n"));

    // The mass of every row is the first row's.
    const auto mass = quentar_test::read_history(folder_ / "host" / "Mass.out");
    ASSERT_GT(mass.rows.size(), 1u);
    EXPECT_GT(mass.rows.front()[1], 0.0);
    for (const auto& row : mass.rows) EXPECT_EQ(row[1], mass.rows.front()[1]) << row[0];
    // The balance moves by less than the share of the largest energy term.
    const auto energy = quentar_test::read_history(folder_ / "host" / "energy.out");
    EXPECT_EQ(energy.problems, "");
    ASSERT_GT(energy.rows.size(), 5u);
    const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
    double largest = 0.0;
    for (const auto& row : energy.rows)
      for (std::size_t k = 1; k < row.size(); ++k)
        if (k != balance) largest = std::max(largest, std::fabs(row[k]));
    EXPECT_GT(largest, 0.0);
    for (const auto& row : energy.rows)
      EXPECT_LE(std::fabs(row[balance] - energy.rows.front()[balance]), cs.balance_share * largest) << row[0];

    const struct {
      const char* emulation;
      int threads;
      const char* fixture;
      const char* device_line;
      const char* only;  // the deck the run is made for; null: every deck
    } runs[] = {{"devices=1", 1, "sph_device.k", "  Using device: 0\n\n", nullptr},
                {"devices=2,streams=deferred", 4, "sph_device.k", "  Using device: 0\n\n", nullptr},
                {"devices=3", 2, "device_choice.k", "  Using device: 2\n\n", "dam_break_plane.k"},
                {"devices=2", 2, "sph_particle_list.k", "  Using device: 0\n\n", "plate_impact_plane.k"}};
    for (const auto& run : runs) {
      if (run.only != nullptr && std::string(run.only) != cs.deck) continue;
      SCOPED_TRACE(std::string(run.emulation) + " " + run.fixture);
      const RunResult device = run_device(text, run.emulation, run.threads, run.fixture);
      ASSERT_EQ(device.status, 0) << device.output;
      EXPECT_TRUE(has(device.output, "Termination at time")) << device.output;
      for (const auto& name : names) {
        if (name == "sph.info") continue;
        EXPECT_EQ(bytes(folder_ / name), bytes(folder_ / "host" / name)) << name;
      }
      const std::string info = file("sph.info");
      EXPECT_TRUE(has(info, std::string("  QUENTAR SPH 2D module activated\n\n[ SPH FORMULATION ]\n\n  ") +
                                cs.formulation + "\n\n"))
          << info;
      EXPECT_TRUE(has(info, std::string("[ GPU DEVICE(S) IN USE ]\n\n") + run.device_line)) << info;
      EXPECT_FALSE(has(info, "[ SPH TIMING INFO ]")) << info;
    }
  }
}

// A device run of the dam break continued from its first dump ends with the
// whole device run's particles (state files byte for byte) and energy row.
TEST_F(GpuSphDecks, ContinuedDeviceRunEqualsTheWholeRun) {
  const std::string text =
      edited(deck_text("dam_break.k"), {{"0.1, 0.001, 0.0101", "0.1, 0.001, 0.02"}, {"*TIME\n0.31", "*TIME\n0.06"}});
  RunResult r = run_device(text, "devices=1", 1);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(has(file("sph.info"), "  Using device: 0\n")) << file("sph.info");
  const std::string energy = file("energy.out");
  std::vector<std::string> states;
  for (int k = 1; fs::exists(folder_ / ("quentar_state_sph" + std::to_string(k) + ".bin")); ++k) {
    states.push_back(bytes(folder_ / ("quentar_state_sph" + std::to_string(k) + ".bin")));
    if (k > 1) fs::remove(folder_ / ("quentar_state_sph" + std::to_string(k) + ".bin"));
  }
  ASSERT_GE(states.size(), 3u);
  r = quentar_test::run_quentar("d=quentar_database1.bin", folder_,
                                "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=4 QUENTAR_GPU_EMULATION=devices=1",
                                QUENTAR_HOST_BINARY);
  ASSERT_EQ(r.status, 0) << r.output;
  for (std::size_t k = 2; k <= states.size(); ++k)
    EXPECT_EQ(bytes(folder_ / ("quentar_state_sph" + std::to_string(k) + ".bin")), states[k - 1]) << k;
  const auto tail = [](const std::string& t) { return t.substr(t.rfind('\n', t.size() - 2) + 1); };
  EXPECT_EQ(tail(file("energy.out")), tail(energy));
}

// Runs the device path does not take end with status 1 and a message, never
// with the termination line: a formulation the particle step does not know,
// a solid of the two-dimensional module whose damage reads field values (an
// input error naming *GPU), a device whose
// memory cannot hold the particles (an allocation failure of the device
// layer: the solver object's own two blocks come first, the 20th
// allocation of the device is one of the SPH engine's particle buffers), a
// particle list that names only a device the solver object does not use
// (for the three- and the two-dimensional module).
TEST_F(GpuSphDecks, RunsTheDeviceCannotTakeEndWithStatusOne) {
  const std::string tank = edited(deck_text("tank.k"), {{"*TIME\n1.0", "*TIME\n0.01"}});
  // The short tank itself runs on the device.
  const RunResult plain = run_device(tank, "devices=1", 1);
  ASSERT_EQ(plain.status, 0) << plain.output;
  const struct {
    const char* name;
    std::string text;
    const char* emulation;
    const char* message;
    const char* fixture = "sph_device.k";
  } cases[] = {
      {"unknown formulation", edited(tank, {{"0, 0, 0.0, 0.0, 0.0, 0.0, 1\n", "0, 0, 0.0, 0.0, 0.0, 0.0, 7\n"}}),
       "devices=1", "SPH formulation type not correctly defined"},
      {"device memory", tank, "devices=1,fail=malloc:20:2", "Out of GPU memory"},
      // The two-dimensional module: a solid whose damage reads field values
      // (the device has no field table), a device too small for its
      // particle buffers, a particle list with no device of the plan.
      {"plane solid with a damage field",
       edited(deck_text("plate_impact_plane.k"),
              {{"0.1, 0.0, 0.0, 0.0, 0.0, 1.0, 293.0, 900.0", "0.1, fcn(1), 0.0, 0.0, 0.0, 1.0, 293.0, 900.0"},
               {"*END", "*FUNCTION_STATIC\n\"field\"\n1, 0, 0, 0, 0, 0, 0\n0.0\n*END"}}),
       "devices=1", "a damage property that reads field values is not supported for solid particles on the GPU"},
      {"plane device memory", deck_text("dam_break_plane.k"), "devices=1,fail=malloc:20:2", "Out of GPU memory"},
      // The particle list names only a device the machine does not have:
      // an input error at its field, as for the other lists (the engine
      // does not take another device in its place).
      {"plane particle list naming an absent device", deck_text("dam_break_plane.k"), "devices=2",
       "Error in command *GPU_ADVANCED at line 6,2", "sph_particle_list_absent.k"},
      {"particle list naming an absent device", tank, "devices=2", "Error in command *GPU_ADVANCED at line 6,2",
       "sph_particle_list_absent.k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_device(c.text, c.emulation, 1, c.fixture);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(has(r.output, c.message)) << r.output;
    EXPECT_FALSE(has(r.output, "Termination at time")) << r.output;
  }
}

// The device of the SPH engine is the one the GPU solver object planned
// (the decks above: the first of its plan, the device "*GPU_DEVICE" names,
// the device of the particle list); without a solver object there is none,
// and a module that finds none ends the run through the GPU error report:
// the message on stderr, the "[ CUDA ERROR ]" block in gpu.info, status 1.
TEST(GpuSphDevice, NoPlannedDeviceEndsThroughTheErrorReport) {
  ASSERT_EQ(gpu_solver_object(), nullptr);
  EXPECT_EQ(sph_module::choose_sph_device(), -1);
  const fs::path info = fs::temp_directory_path() / ("sph_busy_" + std::to_string(::getpid()) + ".info");
  EXPECT_EXIT(
      {
        gpu_info_path = info.string();
        gpu_report_devices_busy("SPH");
      },
      ::testing::ExitedWithCode(1), "either busy or unavailable \\(SPH\\)");
  std::ifstream in(info);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(has(text, "[ CUDA ERROR ]\n\n Error: All CUDA 3.5 (or higher) capable devices are either busy")) << text;
  fs::remove(info);
}

// Makes the plane module of 1000 water particles with a GPU solver object
// in `folder` and ends the process. With `release` the module is released
// first and stderr tells whether it took device memory and gave all of it
// back; without, the solver object goes first (a run ended early) and the
// module is left to the end of the process.
[[noreturn]] void make_and_release_plane_module(const fs::path& folder, bool release) {
  std::int32_t lists[kGpuDeviceListCount * kGpuDeviceListLength];
  std::fill(std::begin(lists), std::end(lists), -1);
  const std::string out = folder.string() + "/";
  gpu_solver_create(10, "5.0.320", out.c_str(), 1, 0, 0, lists, 0, 0, 0, 1);
  gpu_solver_setup();
  const auto free_bytes = [] {
    std::size_t free = 0, total = 0;
    qgpu::set_device(0);
    qgpu::mem_get_info(&free, &total);
    return free;
  };
  const std::size_t before = free_bytes();
  // 1000 water particles of one part line in a row along x.
  std::int32_t n = 1000, nparts = 1, given = 0, cells = -1, dim = 2, formulation = 1000, option = 0;
  float cell_size = 0.04f;
  std::vector<float> coord(4 * n), velo(4 * n), density(n, 1000.0f), pres(n), eint(n), history(4 * n);
  std::vector<float> prop(sph_module::kPlaneStride, 0.0f);
  std::vector<std::int32_t> ghost(n), fail(n), geo(n, 1);
  for (int i = 0; i < n; ++i) {
    coord[4 * i] = 0.01f * i;
    coord[4 * i + 3] = 0.016f;
    velo[4 * i + 3] = 0.1f;
  }
  prop[sph_part_words::kDensity] = 1000.0f;
  prop[sph_part_words::kBulkModulus] = 2.2e9f;
  prop[sph_part_words::kPressureFloor] = -1e15f;
  sph2d_create(out.c_str(), coord.data(), velo.data(), density.data(), pres.data(), prop.data(), ghost.data(),
               fail.data(), geo.data(), eint.data(), history.data(), &nparts, &given, &cells, &n, &cell_size,
               &dim, &formulation, &option, out.size() + 1);
  const std::size_t made = free_bytes();
  if (!release) {
    gpu_solver_destroy();
    std::fputs("<solver object gone>", stderr);
    std::exit(0);
  }
  sph2d_destroy();
  const std::size_t after = free_bytes();
  gpu_solver_destroy();
  std::fprintf(stderr, "<taken %s, given back %s>", made + 1000 * 16 <= before ? "yes" : "no",
               after == before ? "yes" : "no");
  std::exit(sph_module::sph2d_exists() ? 1 : 0);
}

// The two-dimensional module made with a GPU solver object takes its
// particle buffers on the object's device, and sph2d_destroy (after the
// time loop) gives every byte of them back: the device's free memory is
// what it was before the module was made. A run that ends early destroys
// the solver object (and resets its devices) first: the module left to the
// end of the process frees nothing then and the status stays 0. In child
// processes, which own the solver object.
TEST(GpuSphDevice, PlaneModuleGivesBackItsDeviceMemory) {
  const fs::path folder = fs::temp_directory_path() / ("sph2d_release_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  EXPECT_EXIT(make_and_release_plane_module(folder, false), ::testing::ExitedWithCode(0), "^<solver object gone>$");
  EXPECT_EXIT(make_and_release_plane_module(folder, true), ::testing::ExitedWithCode(0),
              "<taken yes, given back yes>");
  std::ifstream in(folder / "sph.info");
  const std::string info((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(has(info, "[ GPU DEVICE(S) IN USE ]\n\n  Using device: 0\n\n")) << info;
  fs::remove_all(folder);
}

}  // namespace
