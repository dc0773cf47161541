// "*CONTACT" with the device contact search ("*GPU" field 4) through the
// host-back-end solver on an emulated device, against the host search of
// the same deck: impulse, peak force, final velocities, energy balance,
// also for a model far from the origin; results equal for 1 and 4 threads
// and for immediate and deferred streams; the contact information files;
// and the kernel bodies on their own where a deck cannot reach a case
// (candidate overflow, triangles without area, shape functions).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ext/gpu/cuda_src/contact_kernels.h"
#include "ext/gpu/cuda_src/contact_launchers.h"
#include "tests/support/build_paths.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;
using quentar_test::RunResult;

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

std::string deck_text(const std::string& folder, const std::string& name) {
  std::ifstream in(quentar_test::deck_path(folder, name));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The deck with `lines` put in front of its closing "*END".
std::string with_lines(std::string deck, const std::string& lines) {
  const std::size_t at = deck.rfind("*END");
  return deck.insert(at == std::string::npos ? deck.size() : at, lines);
}

// The deck with every node moved by dx along x.
std::string moved(const std::string& deck, double dx) {
  std::istringstream in(deck);
  std::ostringstream out;
  std::string line;
  bool nodes = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '*') nodes = line.rfind("*NODE", 0) == 0;
    if (nodes && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) != 0) {
      std::vector<std::string> f;
      std::stringstream fields(line);
      std::string item;
      while (std::getline(fields, item, ',')) f.push_back(item);
      if (f.size() >= 4) {
        std::ostringstream x;
        x.precision(17);
        x << std::stod(f[1]) + dx;
        line = f[0] + ", " + x.str() + "," + f[2] + "," + f[3];
      }
    }
    out << line << "\n";
  }
  return out.str();
}

const std::string kDeviceContact = "*GPU\n         0         0         0         1\n";

class GpuContactDeck : public quentar_test::RunFolder {
 protected:
  // Runs a deck text with the host-back-end solver; with emulation one
  // emulated device (and the stream mode given).
  RunResult run(const std::string& text, const std::string& emulation, int threads = 1) const {
    std::ofstream(folder_ / "deck.k") << text;
    const std::string launcher = "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=" + std::to_string(threads) +
                                 (emulation.empty() ? std::string() : " QUENTAR_GPU_EMULATION=" + emulation);
    return quentar_test::run_quentar("i='deck.k'", folder_, launcher, QUENTAR_HOST_BINARY);
  }
  History history(const std::string& name) const { return read_history(folder_ / name); }
  void keep(const std::string& to) const {
    std::filesystem::create_directories(folder_ / to);
    for (const char* name : {"energy.out", "contact.out", "part.out", "gpu.info"})
      if (std::filesystem::exists(folder_ / name)) std::filesystem::rename(folder_ / name, folder_ / to / name);
  }
  History kept(const std::string& from, const std::string& name) const { return read_history(folder_ / from / name); }
};

// What a contact run is judged by.
struct ContactAnswer {
  double impulse = 0.0;     // integral of |contact force| over time
  double peak_force = 0.0;  // largest |contact force|
  double first_pene = 0.0;  // largest penetration of the first row
  std::vector<double> final_velocity;  // per part: x, y, z of the last row
  double drift = 0.0;       // largest |energy balance - first balance|
  double kinetic0 = 0.0;    // initial kinetic energy
};

ContactAnswer answer_of(const History& contact, const History& part, const History& energy) {
  ContactAnswer a;
  const int fx = contact.column("Contact force in X-direction");
  const int fy = contact.column("Contact force in Y-direction");
  const int fz = contact.column("Contact force in Z-direction");
  const int pene = contact.column("Largest contact penetration");
  double t0 = 0.0, f0 = 0.0;
  for (std::size_t k = 0; k < contact.rows.size(); ++k) {
    const auto& r = contact.rows[k];
    const double f = std::sqrt(r[fx] * r[fx] + r[fy] * r[fy] + r[fz] * r[fz]);
    if (k > 0) a.impulse += 0.5 * (f + f0) * (r[0] - t0);
    t0 = r[0];
    f0 = f;
    a.peak_force = std::max(a.peak_force, f);
  }
  if (!contact.rows.empty()) a.first_pene = contact.rows.front()[pene];
  for (int p = 1; p <= 2; ++p) {
    const auto rows = part.rows_of("Part id", p);
    for (const char* axis : {"X", "Y", "Z"})
      a.final_velocity.push_back(rows.empty() ? 0.0
                                              : rows.back()[part.column(std::string("Velocity in ") + axis +
                                                                        "-direction")]);
  }
  const int balance = energy.column("Energy balance");
  const int kinetic = energy.column("Kinetic  - physical energy of deformable bodies");
  if (!energy.rows.empty()) a.kinetic0 = energy.rows.front()[kinetic];
  for (const auto& r : energy.rows) a.drift = std::max(a.drift, std::fabs(r[balance] - energy.rows.front()[balance]));
  return a;
}

struct ContactCase {
  const char* name;
  const char* deck;
  double shift;  // model moved along x
};

void PrintTo(const ContactCase& c, std::ostream* os) { *os << c.name; }

class GpuContactPhysics : public GpuContactDeck, public ::testing::WithParamInterface<ContactCase> {};

// The device search gives the answer of the host search: impulse within
// 1 %, peak force within 3 %, final velocities within 1 % of the largest
// speed, the same first penetration, and an energy balance that moves less
// than 1 % of the initial kinetic energy beyond the host run's; far from
// the origin too (single-precision device coordinates).
TEST_P(GpuContactPhysics, DeviceSearchGivesTheHostAnswer) {
  const ContactCase& c = GetParam();
  const std::string deck = moved(deck_text("contact", c.deck), c.shift);
  const RunResult cpu = run(deck, "");
  ASSERT_EQ(cpu.status, 0) << cpu.output;
  const ContactAnswer host = answer_of(history("contact.out"), history("part.out"), history("energy.out"));
  keep("cpu");
  const RunResult gpu = run(with_lines(deck, kDeviceContact), "devices=1");
  ASSERT_EQ(gpu.status, 0) << gpu.output;
  ASSERT_TRUE(has(gpu.output, "Termination at time")) << gpu.output;
  const ContactAnswer device = answer_of(history("contact.out"), history("part.out"), history("energy.out"));
  ASSERT_GT(host.impulse, 0.0);
  EXPECT_NEAR(device.impulse, host.impulse, 0.01 * host.impulse);
  EXPECT_NEAR(device.peak_force, host.peak_force, 0.03 * host.peak_force);
  EXPECT_EQ(device.first_pene, host.first_pene);
  double speed = 0.0;
  for (const double v : host.final_velocity) speed = std::max(speed, std::fabs(v));
  ASSERT_EQ(device.final_velocity.size(), host.final_velocity.size());
  for (std::size_t k = 0; k < host.final_velocity.size(); ++k)
    EXPECT_NEAR(device.final_velocity[k], host.final_velocity[k], 0.01 * speed) << "component " << k;
  // The host search itself lets the balance of these coarse decks move by a
  // few per cent of the kinetic energy during the impact; the device search
  // adds less than 1 % to that.
  EXPECT_LT(device.drift, host.drift + 0.01 * device.kinetic0) << "host drift " << host.drift;
  EXPECT_LT(device.drift, 0.03 * device.kinetic0) << "host drift " << host.drift;
  // gpu.info shows the contact modules in the memory table and the timing.
  const std::string info = file("gpu.info");
  for (const char* piece : {"  Polygon:              ", "  Contact:              ", "\n  Contact   ", "\n  Polygon   ",
                            "\n   fine    ", "\n   group   "})
    EXPECT_TRUE(has(info, piece)) << piece << "\n" << info;
}

INSTANTIATE_TEST_SUITE_P(Decks, GpuContactPhysics,
                         ::testing::Values(ContactCase{"CollidingBars", "colliding_bars.k", 0.0},
                                           ContactCase{"CollidingBarsFarFromOrigin", "colliding_bars.k", 1e5},
                                           ContactCase{"SlidingBlock", "sliding_block.k", 0.0}),
                         [](const ::testing::TestParamInfo<ContactCase>& info) { return std::string(info.param.name); });

// One impact wherever the model sits: the striking blocks at 0, 1 km,
// 100 km and 1000 km along x give the impulse of the run at the origin
// within 0.1 %, the striker's final speed within 0.02 m/s and a flat
// energy balance, with the host search and with the device search (search
// boxes and point positions single precision at 1e6 m lose 0.06 m unless
// they are taken relative to the model).
TEST_F(GpuContactDeck, ImpactGivesTheSameImpulseWhereverTheModelSits) {
  const std::string blocks = deck_text("contact", "striking_blocks.k");
  for (const bool on_device : {false, true}) {
    ContactAnswer origin;
    for (const double shift : {0.0, 1e3, 1e5, 1e6}) {
      const std::string deck = moved(blocks, shift);
      const RunResult r = on_device ? run(with_lines(deck, kDeviceContact), "devices=1") : run(deck, "");
      ASSERT_EQ(r.status, 0) << r.output;
      ASSERT_TRUE(has(r.output, "Termination at time")) << r.output;
      const ContactAnswer a = answer_of(history("contact.out"), history("part.out"), history("energy.out"));
      const std::string where = std::string(on_device ? "device" : "host") + " search, shift " + std::to_string(shift);
      if (shift == 0.0) origin = a;
      ASSERT_GT(origin.impulse, 0.5) << where;
      EXPECT_NEAR(a.impulse, origin.impulse, 1e-3 * origin.impulse) << where;
      ASSERT_EQ(a.final_velocity.size(), 6u);
      EXPECT_NEAR(a.final_velocity[5], origin.final_velocity[5], 0.02) << where;
      EXPECT_GT(a.final_velocity[5], -2.0) << where;  // most of its momentum handed over
      EXPECT_LT(a.drift, 0.01 * a.kinetic0) << where;
    }
  }
}

// A projectile through an eroding ceramic plate: faces switch off as
// elements erode, and the device search follows them (the changed polygons
// go to the device): the residual projectile speed is that of the host
// search within 2 %.
TEST_F(GpuContactDeck, ErodingPlateGivesTheHostResidualSpeed) {
  const std::string deck = deck_text("contact", "projectile_ceramic_plate.k");
  ASSERT_EQ(run(deck, "").status, 0);
  const auto speed = [](const History& part) {
    const auto rows = part.rows_of("Part id", 2);
    return rows.empty() ? 0.0 : rows.back()[part.column("Velocity in Z-direction")];
  };
  const double host = speed(history("part.out"));
  const RunResult r = run(with_lines(deck, kDeviceContact), "devices=1");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NEAR(speed(history("part.out")), host, 0.02 * std::fabs(host));
  EXPECT_GT(std::fabs(host), 1.0);
}

// The plate deck has some 19,000 contact points, so the device path's
// force loop runs on the thread team with 4 threads: the same contact.out,
// energy.out and part.out as with one thread.
TEST_F(GpuContactDeck, DeviceForcesOnTheTeamAreThoseOfOneThread) {
  const std::string deck = with_lines(deck_text("contact", "projectile_ceramic_plate.k"), kDeviceContact);
  ASSERT_EQ(run(deck, "devices=1").status, 0);
  keep("one");
  const RunResult r = run(deck, "devices=1", 4);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* name : {"contact.out", "energy.out", "part.out"})
    EXPECT_EQ(file(name), file(std::string("one/") + name)) << name;
}

// The device search is deterministic: the same contact.out and energy.out
// for 1 and 4 threads and with deferred streams.
TEST_F(GpuContactDeck, ResultsAreEqualForThreadsAndStreamModes) {
  const std::string deck = with_lines(deck_text("contact", "colliding_bars.k"), kDeviceContact);
  ASSERT_EQ(run(deck, "devices=1").status, 0);
  keep("one");
  const struct {
    int threads;
    const char* emulation;
  } runs[] = {{4, "devices=1"}, {1, "devices=1,streams=deferred"}};
  for (const auto& r : runs) {
    const RunResult result = run(deck, r.emulation, r.threads);
    ASSERT_EQ(result.status, 0) << result.output;
    for (const char* name : {"contact.out", "energy.out"})
      EXPECT_EQ(file(name), file(std::string("one/") + name)) << name << ", " << r.emulation << ", " << r.threads;
  }
}

// Flag value 4 of the solver ("*DEBUG 4") writes the two contact
// information files: the per-search line of every step and the summary.
TEST_F(GpuContactDeck, DebugFlagFourWritesTheContactInformationFiles) {
  const std::string deck = with_lines(deck_text("contact", "colliding_bars.k"), kDeviceContact + "*DEBUG\n4\n");
  const RunResult r = run(deck, "devices=1");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string colls = file("contact_max_colls.txt");
  ASSERT_TRUE(colls.rfind("broad\tfine\tforce\trsearch\tfac\ttol\n", 0) == 0) << colls;
  static const std::regex row("[ 0-9]{2}\t[ 0-9]{2}\t[ 0-9]{2}\t[ 0-9]{2}\t[ 0-9]{2}\t-?[0-9]\\.[0-9]{6}e[-+][0-9]{2}");
  std::istringstream lines(colls);
  std::string line;
  std::getline(lines, line);
  int rows = 0, with_contacts = 0;
  while (std::getline(lines, line)) {
    EXPECT_TRUE(std::regex_match(line, row)) << line;
    ++rows;
    with_contacts += std::stoi(line.substr(3, 2)) > 0 ? 1 : 0;
  }
  EXPECT_GT(rows, 100);         // one line a step
  EXPECT_GT(with_contacts, 0);  // slots downloaded while the bars are close
  const std::string info = file("contact_gpu_info.txt");
  EXPECT_TRUE(has(info, " Contact information\n")) << info;
  EXPECT_TRUE(has(info, " Points:   ")) << info;
  EXPECT_TRUE(has(info, " Multiple: 50\n")) << info;
  EXPECT_TRUE(has(info, " | grid_size: (")) << info;
  EXPECT_TRUE(has(info, " Num broad searches: ")) << info;
  EXPECT_TRUE(has(info, " Candidates dropped:       0 (0 points)\n")) << info;
  EXPECT_TRUE(has(file("gpu.info"), "\n   ascii   ")) << file("gpu.info");
}

// Contact named through the device lists runs on the device named there
// (device 1 of two); a model without "*CONTACT" runs with no contact module.
TEST_F(GpuContactDeck, DeviceListsPlaceTheContactModules) {
  const std::string zero = "         0         0         0         0         0         0         0         0\n";
  const std::string lists = "*GPU_ADVANCED\n" + zero + zero + zero +
                            "         1         1         0         0         0         0         0         0\n" + zero;
  const std::string wave_bar = [] {
    std::ifstream in(std::string(QUENTAR_SOURCE_DIR) + "/examples/wave_bar.k");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }();
  const struct {
    std::string deck;
    bool contact;
  } cases[] = {{deck_text("contact", "two_blocks.k"), true}, {wave_bar, false}};
  for (const auto& c : cases) {
    const RunResult r = run(with_lines(c.deck, lists), "devices=2");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string info = file("gpu.info");
    EXPECT_TRUE(has(info, "  Using device 1 [Quentar Emulated Device 1]\n")) << info;
    EXPECT_EQ(has(info, "  Contact:                    2 MB [device 1]\n"), c.contact) << info;
  }
}

// The bars deck with the third and fourth "*CONTACT" lines given.
std::string bars_with_contact_lines(const std::string& deck, const std::string& lines) {
  const std::string card = "         6         1         6         2         0         0         0         0\n";
  std::string text = deck;
  const std::size_t at = text.find(card);
  EXPECT_NE(at, std::string::npos) << "no contact card";
  return at == std::string::npos ? text : text.insert(at + card.size(), lines);
}

// Column `name` of every row of contact `id` in contact.out.
std::vector<double> contact_column(const History& contact, const std::string& name) {
  std::vector<double> out;
  const int c = contact.column(name);
  for (const auto& r : contact.rows) out.push_back(r[c]);
  return out;
}

// The forces come from the device kernel: contact.out's contact area, which
// only that kernel keeps, is the pressed cross-section of the bars (10 x 10
// mm) while they touch - each side's points count once, so a two-way
// contact halves its sum and a one-way contact does not - and it is 0 on
// the host path.
TEST_F(GpuContactDeck, DeviceKernelReportsThePressedArea) {
  const std::string bars = deck_text("contact", "colliding_bars.k");
  const struct {
    const char* lines;
    bool device;
    double area;
  } cases[] = {{"", true, 1e-4}, {"0\n0, 0, 0, 0.0, 1\n", true, 1e-4}, {"", false, 0.0}};
  for (const auto& c : cases) {
    const std::string deck = bars_with_contact_lines(bars, c.lines);
    const RunResult r = run(c.device ? with_lines(deck, kDeviceContact) : deck, c.device ? "devices=1" : "");
    ASSERT_EQ(r.status, 0) << r.output;
    const History contact = history("contact.out");
    const std::vector<double> fz = contact_column(contact, "Contact force in Z-direction");
    const std::vector<double> area = contact_column(contact, "Contact area");
    int pressed = 0;
    for (std::size_t k = 0; k < fz.size(); ++k) {
      if (fz[k] < 5e3) continue;  // well inside the impact
      ++pressed;
      EXPECT_NEAR(area[k], c.area, 1e-3 * 1e-4) << "row " << k << ", device " << c.device << ", " << c.lines;
    }
    EXPECT_GT(pressed, 3) << c.lines;
  }
}

// Held contacts: with a tensile pressure (fourth line) above the stress of
// the impact, a contact pulled apart stays held to its face, so on the
// device path the bars go on together at half the striker's speed, with
// an energy balance that stays flat, and the same results for 1 and 4
// threads; the host path (which keeps no held contacts) lets the striker
// stop and the struck bar leave at its speed.
TEST_F(GpuContactDeck, TensilePressureHoldsTheBarsTogether) {
  const std::string deck = bars_with_contact_lines(deck_text("contact", "colliding_bars.k"), "0\n0, 0, 0, 0.0, 0, 0, 1.0e9\n");
  const auto final_speeds = [](const History& part) {
    std::vector<double> v;
    for (int p = 1; p <= 2; ++p) {
      const auto rows = part.rows_of("Part id", p);
      v.push_back(rows.empty() ? 0.0 : rows.back()[part.column("Velocity in Z-direction")]);
    }
    return v;
  };
  ASSERT_EQ(run(deck, "").status, 0);
  const std::vector<double> host = final_speeds(history("part.out"));
  EXPECT_NEAR(host[0], -10.0, 0.5);
  EXPECT_NEAR(host[1], 0.0, 0.5);

  const RunResult r = run(with_lines(deck, kDeviceContact), "devices=1");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<double> held = final_speeds(history("part.out"));
  EXPECT_NEAR(held[0], -5.0, 0.5);
  EXPECT_NEAR(held[1], -5.0, 0.5);
  EXPECT_NEAR(held[0] + held[1], -10.0, 0.05);
  // Pulling forces while the bars ring: the force goes on after the
  // compressive pulse, when no point penetrates.
  const History contact = history("contact.out");
  const std::vector<double> fz = contact_column(contact, "Contact force in Z-direction");
  const std::vector<double> pene = contact_column(contact, "Largest contact penetration");
  int pulling = 0;
  for (std::size_t k = 0; k < fz.size(); ++k) pulling += fz[k] > 1e3 && pene[k] == 0.0 ? 1 : 0;
  EXPECT_GT(pulling, 3);
  const History energy = history("energy.out");
  const int balance = energy.column("Energy balance");
  const int kinetic = energy.column("Kinetic  - physical energy of deformable bodies");
  ASSERT_FALSE(energy.rows.empty());
  double drift = 0.0;
  for (const auto& row : energy.rows) drift = std::max(drift, std::fabs(row[balance] - energy.rows.front()[balance]));
  EXPECT_LT(drift, 0.03 * energy.rows.front()[kinetic]);
  keep("one");
  ASSERT_EQ(run(with_lines(deck, kDeviceContact), "devices=1", 4).status, 0);
  for (const char* name : {"contact.out", "energy.out", "part.out"})
    EXPECT_EQ(file(name), file(std::string("one/") + name)) << name;
}

// A negative widening of the acceptance bound (third line, field 7) or
// tensile pressure (fourth line, field 7) is an input error of "*CONTACT".
TEST_F(GpuContactDeck, NegativeWideningOrTensilePressureIsAnInputError) {
  for (const char* lines : {"0, 0.0, 0, 0, 0.0, 0.0, -1e-4\n0\n", "0\n0, 0, 0, 0.0, 0, 0, -1.0e9\n"}) {
    const std::string deck = with_lines(bars_with_contact_lines(deck_text("contact", "colliding_bars.k"), lines),
                                        kDeviceContact);
    const RunResult r = run(deck, "devices=1");
    EXPECT_EQ(r.status, 1) << lines << r.output;
    EXPECT_TRUE(has(r.output, "CONTACT")) << lines << r.output;
    EXPECT_FALSE(has(r.output, "Termination at time")) << lines << r.output;
  }
}

// A negative contact switch is an input error naming "*GPU".
TEST_F(GpuContactDeck, NegativeContactSwitchIsAnInputError) {
  const std::string deck =
      with_lines(deck_text("contact", "two_blocks.k"), "*GPU\n         0         0         0        -1\n");
  const RunResult r = run(deck, "devices=1");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(has(r.output, "GPU")) << r.output;
  EXPECT_FALSE(has(r.output, "Termination at time")) << r.output;
}

// A contact device in list 4 that is not among the devices of the run
// (device 7 of two) is an input error naming "*GPU_ADVANCED", never a run
// on device 0.
TEST_F(GpuContactDeck, ContactDeviceNotInUseIsAnInputError) {
  const std::string zero = "         0         0         0         0         0         0         0         0\n";
  const std::string lists = "*GPU_ADVANCED\n" + zero + zero + zero +
                            "         1         7         0         0         0         0         0         0\n" + zero;
  const RunResult r = run(with_lines(deck_text("contact", "two_blocks.k"), lists), "devices=2");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(has(r.output, " GPU contact on device 7, not a device in use, (*GPU_ADVANCED list 4) is not supported"))
      << r.output;
  EXPECT_TRUE(has(r.output, "*GPU_ADVANCED")) << r.output;
  EXPECT_FALSE(has(r.output, "Termination at time")) << r.output;
}

// ---------------------------------------------------------- kernel bodies

using contact::Float2;
using contact::Float4;
using contact::Int4;

// Sixty facing triangles within reach of one point: the list keeps the
// limit of 50 and counts the 10 beyond it; a fine search over 46 .. 50
// candidates has a list that holds them all.
TEST(GpuContactKernels, FullCandidateListCountsWhatItLeavesOut) {
  constexpr int kTriangles = 61;  // polygon 0 owns the point, 1 .. 60 face it
  std::vector<Float4> xyz;
  std::vector<Int4> nodes;
  std::vector<Float4> normal, box;
  for (int q = 0; q < kTriangles; ++q) {
    const float z = q == 0 ? 0.0f : 0.001f * static_cast<float>(q);
    const int b = static_cast<int>(xyz.size());
    xyz.push_back({-1.0f, -1.0f, z, 0.0f});
    xyz.push_back({2.0f, -1.0f, z, 0.0f});
    xyz.push_back({-1.0f, 2.0f, z, 0.0f});
    // The facing triangles wind the other way round: normal -z.
    nodes.push_back(q == 0 ? Int4{b, b + 1, b + 2, 0} : Int4{b, b + 2, b + 1, 0});
    normal.push_back({0.0f, 0.0f, q == 0 ? 1.0f : -1.0f, 4.5f});
    box.push_back({0.0f, 0.0f, z, 3.0f});
  }
  std::vector<std::int32_t> active(kTriangles, 1), part(kTriangles, 0), element(2 * kTriangles);
  for (int q = 0; q < kTriangles; ++q) element[2 * static_cast<std::size_t>(q)] = q + 1;
  std::vector<float> pene(kTriangles, 0.0f);
  std::vector<Float2> crv(kTriangles, {0.0f, 0.0f});
  std::vector<std::uint32_t> ids(kTriangles), start(3, 0), end(3, 0);
  for (int q = 0; q < kTriangles; ++q) ids[static_cast<std::size_t>(q)] = static_cast<std::uint32_t>(q);
  end[0] = kTriangles;  // every polygon in cell 0 of a one-cell grid
  std::vector<std::int32_t> list(50, -1), count(1, 0), overflow(1, 0), owner(1, 0);
  std::vector<Float4> point{{0.0f, 0.0f, 0.0f, 0.0f}};
  contact::GridParams grid{{-5.0f, -5.0f, -5.0f}, {5.0f, 5.0f, 5.0f}, {10.0f, 10.0f, 10.0f}, {10.0f, 10.0f, 10.0f},
                           {1, 1, 1}, {0, 0, 0}, 1e-6f, 0.0f};
  contact::CollisionParams p{list.data(), count.data(), overflow.data(), owner.data(), active.data(), part.data(),
                             element.data(), nodes.data(), pene.data(), crv.data(), normal.data(), box.data(),
                             xyz.data(), point.data(), ids.data(), start.data(), end.data(), grid, 1, 50, 0.5f, 1.0f};
  contact::collision(p, 0);
  EXPECT_EQ(count[0], 50);
  EXPECT_EQ(overflow[0], 10);
  EXPECT_EQ(list[0], 1);
  EXPECT_EQ(list[49], 50);
  // Without the overflow count the list still stops at the limit.
  count[0] = 0;
  p.overflow = nullptr;
  contact::collision(p, 0);
  EXPECT_EQ(count[0], 50);

  const struct {
    int largest, capacity;
  } capacities[] = {{0, 0}, {1, 5}, {5, 5}, {41, 45}, {45, 45}, {46, 50}, {50, 50}};
  for (const auto& c : capacities) EXPECT_EQ(fine_search_capacity(c.largest), c.capacity) << c.largest;
}

// A triangle without area gets a zero normal and height (never NaN), and
// its box falls to search size 0; a box that grows 1000 times over its own
// last box switches its polygon off and marks it, while a polygon whose
// last size was the reference (inactive or flat before) is not compared.
TEST(GpuContactKernels, DegenerateAndExplodingTrianglesAreHandled) {
  const double xyz[] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0};
  const std::vector<Int4> nodes{{0, 1, 2, 0}, {0, 1, 3, 0}};
  std::vector<std::int32_t> active{1, 1};
  std::vector<Float4> normal(2, {9.0f, 9.0f, 9.0f, 9.0f});
  std::vector<float> height(2, 9.0f);
  const contact::NormalAreaParams np{active.data(), nodes.data(), xyz, normal.data(), height.data(), {0.0, 0.0, 0.0}, 2};
  contact::polygon_normal_area(np, 0);
  contact::polygon_normal_area(np, 1);
  EXPECT_EQ(normal[0].w, 0.0f);
  EXPECT_EQ(height[0], 0.0f);
  EXPECT_FLOAT_EQ(normal[1].z, 1.0f);
  EXPECT_FLOAT_EQ(normal[1].w, 0.5f);
  EXPECT_FLOAT_EQ(height[1], 1.0f);

  std::vector<Float4> fx{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {0, 1, 0, 0}};
  std::vector<Float4> box(2);
  std::vector<float> pene{0.0f, 0.0f};
  std::vector<Float2> crv{{0.0f, 0.0f}, {0.0f, 0.0f}};
  // Polygon 1's box is 1.02 wide; its last size 1e-4 (or the tiny
  // reference) is its own when its last search size was positive.
  const struct {
    float last_search_size;
    float reference;
    bool switched_off;
  } cases[] = {{1e-4f, 0.25f, true}, {0.0f, 0.25f, false}, {0.0f, 1e-4f, false}, {0.5f, 1e-4f, false}};
  for (const auto& c : cases) {
    std::vector<std::int32_t> on{1, 1};
    std::vector<float> search{0.0f, c.last_search_size}, size{0.0f, c.last_search_size > 0.0f ? 1e-4f : c.reference};
    if (c.last_search_size == 0.5f) size[1] = 0.5f;
    std::vector<std::uint32_t> marked{7, 7};
    contact::BoundingBoxParams b{on.data(),   pene.data(), nodes.data(), fx.data(),    box.data(), search.data(),
                                 size.data(), crv.data(),  marked.data(), c.reference, 0.01f,      2};
    contact::polygon_bounding_box(b, 0);
    contact::polygon_bounding_box(b, 1);
    const std::string what = std::to_string(c.last_search_size) + " / " + std::to_string(c.reference);
    EXPECT_EQ(search[0], 0.0f) << what;
    EXPECT_EQ(size[0], c.reference) << what;
    EXPECT_EQ(marked[0], 0u) << what;
    EXPECT_EQ(on[1], c.switched_off ? 0 : 1) << what;
    EXPECT_EQ(marked[1], c.switched_off ? 1u : 0u) << what;
    if (c.switched_off)
      EXPECT_EQ(size[1], c.reference) << what;
    else
      EXPECT_NEAR(size[1], 1.02f, 1e-5f) << what;
  }
}

// The shape functions of every face type are 1 at their own node and 0 at
// the others, and their derivatives sum to 0.
TEST(GpuContactKernels, FaceShapeFunctionsInterpolateTheirNodes) {
  const std::vector<std::vector<Float2>> positions = {
      {{1, 0}, {0, 1}, {0, 0}},
      {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}},
      {{1, 0}, {0, 1}, {0, 0}, {0.5f, 0.5f}, {0, 0.5f}, {0.5f, 0}},
      {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}, {0, 0}},
      {{1, 0}, {0, 1}, {0, 0}, {2.f / 3, 1.f / 3}, {1.f / 3, 2.f / 3}, {0, 2.f / 3}, {0, 1.f / 3}, {1.f / 3, 0},
       {2.f / 3, 0}, {1.f / 3, 1.f / 3}},
      {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1.f / 3, -1}, {1.f / 3, -1}, {1, -1.f / 3}, {1, 1.f / 3}, {1.f / 3, 1},
       {-1.f / 3, 1}, {-1, 1.f / 3}, {-1, -1.f / 3}, {-1.f / 3, -1.f / 3}, {1.f / 3, -1.f / 3}, {1.f / 3, 1.f / 3},
       {-1.f / 3, 1.f / 3}}};
  for (int type = 0; type < 6; ++type) {
    const auto& nodes = positions[static_cast<std::size_t>(type)];
    ASSERT_EQ(static_cast<int>(nodes.size()), contact::face_type_nodes(type));
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      float n[16], dx[16], dy[16];
      contact::face_shape(type, nodes[k].x, nodes[k].y, n, dx, dy);
      float sx = 0.0f, sy = 0.0f;
      for (std::size_t j = 0; j < nodes.size(); ++j) {
        EXPECT_NEAR(n[j], j == k ? 1.0f : 0.0f, 1e-5f) << "type " << type << " node " << k << " function " << j;
        sx += dx[j];
        sy += dy[j];
      }
      EXPECT_NEAR(sx, 0.0f, 1e-4f) << "type " << type;
      EXPECT_NEAR(sy, 0.0f, 1e-4f) << "type " << type;
    }
  }
}

}  // namespace
