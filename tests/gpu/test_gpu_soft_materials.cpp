// Soft, composite and fibre materials on emulated devices (quentar_host
// with "*GPU 0, 1"): the decks of tests/decks/soft and tests/decks/composite
// run as a user runs them, against the CPU run of the same deck.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "ext/gpu/cuda_src/kernel_mat_record.h"
#include "core/mesh/material_codes.h"
#include "tests/support/gpu_compare.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::compare_device_run;
using quentar_test::deck_path;
using quentar_test::DeviceComparison;
using quentar_test::History;
using quentar_test::read_history;
using quentar_test::RunFolder;

// The tolerance table of these models: every device kernel runs its host
// model's point routine (the same source, the same double arithmetic, the
// same bounded loops), so the device histories equal the CPU histories to
// the last printed digit; `tolerance` is the largest relative difference
// allowed in energy.out and element.out (each column relative to its peak),
// as measured. `balance` bounds the energy balance by a share of the work
// done on the model; 0: the deck does no external work (it is checked
// against the CPU run alone). `layouts`: the deck also runs in the layout
// test below (one deck of each model). `edits` change the deck text first.
struct DeviceDeck {
  const char* folder;
  const char* deck;
  const char* model;
  double tolerance;
  double balance;
  bool layouts;
  std::vector<std::pair<std::string, std::string>> edits = {};
};

// The stretched blocks run 0.75 ms of their 1.25 ms: the pull speed has
// ramped up (0.5 ms) and the stretch reaches 1.5 (2 at the decks' end), the
// shear 0.6 ms of 0.75 ms (shear strain 0.35 of 0.5); some 1,900 steps
// instead of 3,200 (1,300 instead of 1,700).
const std::vector<std::pair<std::string, std::string>> kStretchTo15 = {{"*TIME\n0.00125\n", "*TIME\n0.00075\n"}};
const std::vector<std::pair<std::string, std::string>> kShearTo035 = {{"*TIME\n0.00075\n", "*TIME\n0.0006\n"}};

const DeviceDeck kDecks[] = {
    {"composite", "orthotropic_tension.k", "orthotropic", 0.0, 0.05, true},
    {"composite", "multilayer_tension.k", "multilayer orthotropic", 0.0, 0.05, true},
    {"composite", "fabric_tension_compression.k", "fabric", 0.0, 0.05, true},
    // Its energy.out books no work for the prescribed motion (on the CPU as
    // well): checked against the CPU run and the fibre law below.
    {"composite", "cable_tension_compression.k", "cable", 0.0, 0.0, true},
    {"composite", "hybrix_through_thickness.k", "hybrix", 0.0, 0.05, true},
    {"soft", "foam_crush.k", "foam", 0.0, 0.05, false},
    {"soft", "foam_crush_function.k", "foam with a function crush strength", 0.0, 0.05, false},
    // The viscous stress scales with the element size: the device reads the
    // host's sizes of the elements.
    {"soft", "foam_crush.k", "foam with viscous damping", 0.0, 0.05, false, {{"\n7, 0, 0\n", "\n7, 0, 0.5\n"}}},
    // The stress a failed point drops is work that leaves the balance.
    {"soft", "foam_damage.k", "foam with damage", 0.0, 0.12, true},
    {"soft", "viscous_foam_crush.k", "viscous foam", 0.0, 0.05, true},
    {"soft", "rubber_stretch.k", "Mooney-Rivlin", 0.0, 0.05, true, kStretchTo15},
    {"soft", "elastomer_stretch.k", "Bergstrom-Boyce", 0.0, 0.05, false, kStretchTo15},
    {"soft", "elastomer_simple_shear.k", "Bergstrom-Boyce in shear", 0.0, 0.05, true, kShearTo035},
    {"soft", "tissue_stretch.k", "dispersed-fibre tissue", 0.0, 0.05, true, kStretchTo15},
};

// The deck file of a table entry: the deck itself, or its edited text
// written to `folder`.
std::string deck_file(const DeviceDeck& d, const std::filesystem::path& folder) {
  return quentar_test::edited_deck_file(folder, deck_path(d.folder, d.deck), d.edits);
}

class GpuSoftMaterialDeck : public RunFolder {};

// The rows of dt.out without their last field (the wall-clock time of the
// run): the time, the time steps and the elements that set them.
std::vector<std::string> step_rows(const std::filesystem::path& path) {
  std::vector<std::string> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t end = line.find_last_not_of(' ');
    const std::size_t last = line.find_last_of(' ', end);
    rows.push_back(line.substr(0, last == std::string::npos ? 0 : last));
  }
  return rows;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every deck: both runs end with status 0, the device carries the stress
// stage, the histories agree within the table's tolerance, dt.out gives
// the same time steps and the energy balance of the device run stays flat.
TEST_F(GpuSoftMaterialDeck, DevicesGiveTheCpuHistories) {
  for (const DeviceDeck& d : kDecks) {
    SCOPED_TRACE(d.deck);
    const std::filesystem::path folder = folder_ / d.deck;
    const DeviceComparison c = compare_device_run(folder, deck_file(d, folder_ / "decks"));
    ASSERT_EQ(c.cpu_status, 0) << c.cpu_output;
    ASSERT_EQ(c.gpu_status, 0) << c.gpu_output;
    EXPECT_TRUE(c.device_stresses) << d.model;
    EXPECT_LE(c.energy, d.tolerance) << d.model;
    EXPECT_LE(c.element, d.tolerance) << d.model;
    // The stiffness the device writes sets the same time steps.
    const std::vector<std::string> cpu_steps = step_rows(c.cpu_folder / "dt.out");
    EXPECT_GE(cpu_steps.size(), 5u);
    EXPECT_EQ(cpu_steps, step_rows(c.gpu_folder / "dt.out")) << d.model;
    if (d.balance > 0.0) quentar_test::expect_energy_balance_within_work(c.gpu_folder, d.balance);
  }
}

// On 4 threads, two emulated devices and deferred streams the device runs
// write the same histories, byte for byte, as on 1 thread and one device
// (the device runs alone: the CPU runs are the test above's). One deck of
// each model: the layout changes where and when a model's kernel runs,
// never what the model reads (the foam with damage runs the crushed foam's
// point routine and its damage, on two elements, so on both devices; a
// crush strength tabulated from a function is read as the curve is; the
// sheared and the stretched Bergstrom-Boyce blocks run the same point
// routine).
TEST_F(GpuSoftMaterialDeck, ThreadsDevicesAndStreamsLeaveTheHistoriesUnchanged) {
  for (const DeviceDeck& d : kDecks) {
    if (!d.layouts) continue;
    SCOPED_TRACE(d.deck);
    const std::string deck = deck_file(d, folder_ / "decks");
    const std::filesystem::path one = folder_ / "one" / d.deck, four = folder_ / "four" / d.deck;
    const quentar_test::RunResult one_run = quentar_test::device_run(one, deck, 1, "devices=1");
    const quentar_test::RunResult four_run = quentar_test::device_run(four, deck, 4, "devices=2,streams=deferred");
    ASSERT_EQ(one_run.status, 0) << one_run.output;
    ASSERT_EQ(four_run.status, 0) << four_run.output;
    for (const char* file : {"energy.out", "element.out"}) {
      if (!std::filesystem::exists(one / file)) continue;
      EXPECT_EQ(file_text(one / file), file_text(four / file)) << file;
    }
  }
}

// Per time of an element's rows (its 8 points) after the 1 us ramp: the
// mean axial stress and strain.
std::vector<std::array<double, 3>> mean_axial(const History& h, int element) {
  const auto sxx = static_cast<std::size_t>(h.column("Stress XX"));
  const auto exx = static_cast<std::size_t>(h.column("Strain XX"));
  std::vector<std::array<double, 3>> out;
  for (const auto& r : h.rows_of("Element id", element)) {
    if (r[0] < 1e-6) continue;
    if (out.empty() || out.back()[0] != r[0]) out.push_back({r[0], 0.0, 0.0});
    out.back()[1] += r[sxx] / 8.0;
    out.back()[2] += r[exx] / 8.0;
  }
  return out;
}

// A stress of the device run checked against the law itself: pulled, the
// cable's fibres carry (Ef2 e + Ef) e with e the log strain (Ef 1 GPa, Ef2
// 10 GPa); pushed, only the 1 MPa matrix is left.
TEST_F(GpuSoftMaterialDeck, DeviceCableCarriesTensionOnly) {
  const DeviceComparison c = compare_device_run(folder_, deck_path("composite", "cable_tension_compression.k"));
  ASSERT_EQ(c.gpu_status, 0) << c.gpu_output;
  const History h = read_history(c.gpu_folder / "element.out");
  const auto pulled = mean_axial(h, 1), pushed = mean_axial(h, 2);
  ASSERT_GE(pulled.size(), 4u);
  ASSERT_GE(pushed.size(), 4u);
  for (const auto& [t, s, e] : pulled) {
    const double fibre = (10e9 * e + 1e9) * e;
    EXPECT_NEAR(s, fibre, 0.02 * fibre) << "t = " << t;
  }
  for (const auto& [t, s, e] : pushed) {
    EXPECT_LT(e, 0.0);
    EXPECT_LT(std::fabs(s), 3.0 * 1e6 * std::fabs(e)) << "t = " << t;
  }
}

// Inputs the device models cannot take are input errors of the material
// at set-up, on the CPU and with element processing on the devices alike:
// status 1, the command and the message on the console.
TEST_F(GpuSoftMaterialDeck, BadMaterialInputsAreInputErrors) {
  const struct {
    const char* folder;
    const char* deck;
    const char* command;
    const char* message;
  } cases[] = {
      {"composite", "orthotropic_parallel_directions.k", "*MAT_ORTHOTROPIC", "Invalid directions"},
      {"soft", "rubber_negative_prony.k", "*MAT_MOONEY_RIVLIN", "Invalid value"},
      {"soft", "tissue_zero_angle.k", "*MAT_TISSUE_DISPERSED", "Angle of separation is equal to zero"},
      {"composite", "fabric_overfilled.k", "*MAT_FABRIC", "Sum of fiber fill fractions must not be larger than 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    const DeviceComparison r = compare_device_run(folder_ / c.deck, deck_path(c.folder, c.deck));
    for (const std::string* output : {&r.cpu_output, &r.gpu_output}) {
      EXPECT_NE(output->find(c.command), std::string::npos) << *output;
      EXPECT_NE(output->find(c.message), std::string::npos) << *output;
    }
    EXPECT_EQ(r.cpu_status, 1);
    EXPECT_EQ(r.gpu_status, 1);
  }
}

// The set-up's test of the curves a device model reads: curve numbers
// within the tables whose record is a table of at least two points with
// abscissae that do not decrease; a curve given as a function, a single
// point, a decreasing abscissa or a number beyond the tables keeps the run
// on the host. Models without curves always pass.
TEST(GpuSoftMaterialCurves, DeviceTablesMustGiveEveryCurveTheModelReads) {
  // Curve 1: 3 points, curve 2: kind 2 (function), curve 3: 1 point,
  // curve 4: decreasing abscissae.
  std::vector<std::int32_t> idat(40, 0);
  const auto set = [&](int curve, int first, int last, int kind) {
    idat[10 * (curve - 1) + 1] = first;
    idat[10 * (curve - 1) + 2] = last;
    idat[10 * (curve - 1) + 3] = kind;
  };
  set(1, 1, 3, 1);
  set(2, 4, 5, 2);
  set(3, 6, 6, 1);
  set(4, 7, 8, 1);
  const std::vector<double> val = {0.0, 1.0, 0.5, 2.0, 1.0, 3.0,   // curve 1
                                   0.0, 0.0, 1.0, 1.0,             // curve 2
                                   0.0, 5.0,                       // curve 3
                                   1.0, 1.0, 0.5, 2.0};            // curve 4
  const struct {
    int code;
    int position;
    double curve;
    bool usable;
  } cases[] = {
      {22, 7, 1.0, true},  {22, 7, 0.0, true},   {22, 7, 2.0, false}, {22, 7, 3.0, false},
      {22, 7, 4.0, false}, {22, 7, 5.0, false},  {22, 7, -1.0, false}, {45, 8, 2.0, false},
      {45, 9, 1.0, true},  {45, 9, 2.0, false},  {28, 77, 2.0, false}, {28, 78, 1.0, true},
      {9, 7, 2.0, true},   {44, 7, 2.0, true},
  };
  for (const auto& c : cases) {
    double record[kRecordReals] = {};
    record[c.position - 1] = c.curve;
    EXPECT_EQ(record_model_curves_usable(c.code, record, idat.data(), val.data(), 4), c.usable)
        << "code " << c.code << ", position " << c.position << ", curve " << c.curve;
  }
}

}  // namespace
