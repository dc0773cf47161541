// Blast-particle decks with the particles on the device ("*GPU 0, 0, 1")
// run through the solver built with the host back end (emulated devices)
// beside the CPU run of the same deck. The device step is another algorithm
// than the CPU particle step (binary collisions of particle pairs in place
// of the gas cells), so the runs are compared by their physics: the
// structure's impulse and the peak pressure on it, the energy of the
// particles, the energy balance. With option word 11 ("*BETA 11") the
// device module also couples the particles to the structure itself. The
// device path gives the same numbers for any thread count and on either of
// two devices; decks it cannot run end at set-up with a clear error and
// status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/build_paths.h"
#include "tests/support/deck_edits.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

namespace fs = std::filesystem;
using quentar_test::History;
using quentar_test::RunFolder;
using quentar_test::RunResult;

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The deck text with "*BETA" and option word `option` before its "*END"
// (unchanged for option 0).
std::string with_option(std::string deck, int option) {
  if (option == 0) return deck;
  const std::size_t end = deck.rfind("*END");
  EXPECT_NE(end, std::string::npos);
  if (end != std::string::npos) deck.insert(end, "*BETA\n        " + std::to_string(option) + "\n");
  return deck;
}

// The last row of part `part` (0: the total) of particle_contact.out: the
// impulse of the structure coupling.
std::vector<double> last_contact_row(const History& h, int part) {
  const auto rows = h.rows_of("Part id", part);
  return rows.empty() ? std::vector<double>{} : rows.back();
}

class GpuParticleDecks : public RunFolder {
 protected:
  // Runs a deck of tests/decks/particles in the subfolder `to`: on the CPU
  // (no fixture) or with a GPU fixture of tests/decks/gpu on the emulated
  // devices of `emulation`.
  // A non-zero `option` puts "*BETA" with that option word into the deck.
  RunResult run(const std::string& to, const std::string& deck, const std::string& fixture = "",
                const std::string& emulation = "devices=1", int threads = 2,
                const std::string& deck_folder = "particles", int option = 0) const {
    const fs::path source = quentar_test::deck_path(deck_folder, deck);
    return run_text(to, with_option(read_text(source), option), source.parent_path(), fixture, emulation, threads);
  }
  // The same for the deck text `text`, with the include files of `includes`.
  RunResult run_text(const std::string& to, const std::string& text, const fs::path& includes,
                     const std::string& fixture = "", const std::string& emulation = "devices=1",
                     int threads = 2) const {
    const fs::path where = folder_ / to;
    fs::create_directories(where);
    std::ofstream(where / "deck.k") << text;
    for (const auto& entry : fs::directory_iterator(includes))
      if (entry.path().extension() == ".inc") fs::copy_file(entry.path(), where / entry.path().filename());
    std::string args = "i=deck.k";
    std::string launcher = "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=" + std::to_string(threads);
    if (!fixture.empty()) {
      args += " i='" + quentar_test::deck_path("gpu", fixture) + "'";
      launcher += " QUENTAR_GPU_EMULATION=" + emulation;
    }
    return quentar_test::run_quentar(args, where, launcher, QUENTAR_HOST_BINARY);
  }
  History history(const std::string& to, const std::string& file) const {
    History h = quentar_test::read_history(folder_ / to / file);
    EXPECT_EQ(h.problems, "") << to << "/" << file;
    return h;
  }
};

// Rows of part `part` of part.out.
std::vector<std::vector<double>> part_rows(const History& h, int part) { return h.rows_of("Part id", part); }

// Value of `column` in the row of `rows` nearest to time t.
double at_time(const std::vector<std::vector<double>>& rows, int column, double t) {
  double best = 1e300, value = std::nan("");
  for (const auto& r : rows)
    if (std::fabs(r[0] - t) < best) best = std::fabs(r[0] - t), value = r[static_cast<std::size_t>(column)];
  return value;
}

// Total energy of the particles (internal and kinetic) in the last row.
double particle_energy(const History& energy) {
  const auto& last = energy.rows.back();
  return last[static_cast<std::size_t>(energy.column("Discrete particle - internal energy"))] +
         last[static_cast<std::size_t>(energy.column("Discrete particle - kinetic energy"))];
}

// Air energy of the last row of particle_domain.out: the thermal column,
// or kinetic plus thermal.
double air_energy(const History& domain, bool thermal_only) {
  const auto& last = domain.rows.back();
  const double thermal = last[static_cast<std::size_t>(domain.column("Thermal energy - air"))];
  return thermal_only ? thermal : thermal + last[static_cast<std::size_t>(domain.column("Kinetic energy - air"))];
}

// Largest difference between the device run's and the CPU run's `column`
// of energy.out over the CPU run's rows (the device row nearest in time),
// as a share of the CPU run's largest value of the column.
double column_departure(const History& cpu, const History& gpu, const std::string& column) {
  const auto c = static_cast<std::size_t>(cpu.column(column));
  double peak = 0.0, worst = 0.0;
  for (const auto& r : cpu.rows) {
    peak = std::max(peak, std::fabs(r[c]));
    worst = std::max(worst, std::fabs(at_time(gpu.rows, static_cast<int>(c), r[0]) - r[c]));
  }
  return peak > 0.0 ? worst / peak : worst;
}

// Largest departure of the energy balance from its first row, as a share of
// that first row (the particles' energy at the start).
double balance_drift(const History& energy) {
  const auto c = static_cast<std::size_t>(energy.column("Energy balance"));
  const double start = energy.rows.front()[c];
  double drift = 0.0;
  for (const auto& r : energy.rows) drift = std::max(drift, std::fabs(r[c] - start));
  return drift / std::fabs(start);
}

// The checks every device run of a blast deck passes against the CPU run of
// the same deck: the particles' energy at the end; each of its columns, the
// internal and the kinetic one, over the whole run within `column_share` of
// the CPU column's largest value (both paths take the gas flow energy of
// the gas cells' mean velocities, so the gas energy splits between the two
// columns alike); the energy balance; the flow energies of the gas at rest
// in the first row, those of the CPU run, which both paths take from the
// same start (the few particles of a gas cell leave some of their scatter
// in its mean: 1-2 % of the thermal energy); and the rows of gpu.info (with
// the module's own polygons and particle-surface contact rows under option
// word 11).
void expect_device_run_like_cpu(const History& cpu_energy, const History& gpu_energy, const History& cpu_domain,
                                const History& gpu_domain, const std::string& info, double energy_share,
                                double column_share, double drift_share, int option) {
  ASSERT_GT(gpu_energy.rows.size(), 5u);
  const double e_cpu = particle_energy(cpu_energy), e_gpu = particle_energy(gpu_energy);
  EXPECT_NEAR(e_gpu, e_cpu, energy_share * std::fabs(e_cpu));
  for (const char* column : {"Discrete particle - internal energy", "Discrete particle - kinetic energy"})
    EXPECT_LE(column_departure(cpu_energy, gpu_energy, column), column_share) << column;
  EXPECT_LE(balance_drift(gpu_energy), drift_share);
  ASSERT_FALSE(gpu_domain.rows.empty());
  ASSERT_FALSE(cpu_domain.rows.empty());
  const auto& first = gpu_domain.rows.front();
  for (const char* column : {"Kinetic energy - air", "Kinetic energy - high explosive"}) {
    EXPECT_EQ(first[static_cast<std::size_t>(gpu_domain.column(column))],
              cpu_domain.rows.front()[static_cast<std::size_t>(cpu_domain.column(column))])
        << column;
  }
  EXPECT_TRUE(has(info, "  Particles:")) << info;
  EXPECT_TRUE(has(info, "\n  Particles    ")) << info;
  EXPECT_TRUE(has(info, "\n   collision    ")) << info;
  if (option == 11) {
    EXPECT_TRUE(has(info, "\n  Polygon:                    ")) << info;
    EXPECT_TRUE(has(info, "\n   ps fine    ")) << info;
  }
}

struct DeckCase {
  const char* name;
  const char* deck;
  int plate;                // part whose z-momentum is the structure impulse (0: none)
  double impulse_share;     // of the CPU plate momentum at its peak time
  double energy_share;      // of the CPU particle energy at the end
  double column_share;      // of the CPU internal and kinetic columns' largest values, over the run
  double drift_share;       // energy balance drift of the device run
  double kind_share;        // of the CPU air energies (kinetic plus thermal, and thermal) at the end; 0: not held
  const char* folder = "particles";  // of the deck, under tests/decks
  int option = 0;                    // option word of the device run (11: the device couples the structure)
  double contact_share = 0.0;        // of the CPU total z impulse of particle_contact.out at the end; 0: not held
};

void PrintTo(const DeckCase& c, std::ostream* os) { *os << c.name; }

class GpuParticleDeck : public GpuParticleDecks, public ::testing::WithParamInterface<DeckCase> {};

// The gas box under a piston and the plate on a block of metal particles:
// the device path loads the structure as the CPU path does, keeps the
// particles' energy and the energy balance, and reports its rows in
// gpu.info. The gas box is piston_short.k (half the height of piston.k,
// compressed to half its volume in half the time, with a quarter of the
// particles), the plate starts near the block and the run ends after its
// first impact (metal_block_plate_near.k).
TEST_P(GpuParticleDeck, GivesTheImpulseAndEnergiesOfTheCpuRun) {
  const DeckCase& c = GetParam();
  const RunResult cpu = run("cpu", c.deck, "", "devices=1", 2, c.folder);
  ASSERT_EQ(cpu.status, 0) << cpu.output;
  const RunResult gpu = run("gpu", c.deck, "particles_device.k", "devices=1", 2, c.folder, c.option);
  ASSERT_EQ(gpu.status, 0) << gpu.output;
  EXPECT_TRUE(has(gpu.output, "Termination at time")) << gpu.output;

  const History cpu_energy = history("cpu", "energy.out"), gpu_energy = history("gpu", "energy.out");
  const History cpu_domain = history("cpu", "particle_domain.out"), gpu_domain = history("gpu", "particle_domain.out");
  expect_device_run_like_cpu(cpu_energy, gpu_energy, cpu_domain, gpu_domain, read_text(folder_ / "gpu" / "gpu.info"),
                             c.energy_share, c.column_share, c.drift_share, c.option);
  if (c.kind_share > 0.0) {
    for (const bool thermal_only : {false, true}) {
      const double a_cpu = air_energy(cpu_domain, thermal_only), a_gpu = air_energy(gpu_domain, thermal_only);
      EXPECT_NEAR(a_gpu, a_cpu, c.kind_share * std::fabs(a_cpu)) << (thermal_only ? "thermal" : "kinetic and thermal");
    }
  }

  if (c.plate != 0) {
    const History cpu_part = history("cpu", "part.out"), gpu_part = history("gpu", "part.out");
    const int pz = cpu_part.column("Momentum in Z-direction");
    const auto cpu_rows = part_rows(cpu_part, c.plate), gpu_rows = part_rows(gpu_part, c.plate);
    ASSERT_FALSE(cpu_rows.empty());
    ASSERT_FALSE(gpu_rows.empty());
    // The impulse of the blast: the plate's momentum when the CPU run's
    // plate is fastest.
    const auto peak = std::max_element(cpu_rows.begin(), cpu_rows.end(), [pz](const auto& a, const auto& b) {
      return std::fabs(a[static_cast<std::size_t>(pz)]) < std::fabs(b[static_cast<std::size_t>(pz)]);
    });
    const double j_cpu = (*peak)[static_cast<std::size_t>(pz)];
    ASSERT_GT(std::fabs(j_cpu), 0.0);
    EXPECT_NEAR(at_time(gpu_rows, pz, (*peak)[0]), j_cpu, c.impulse_share * std::fabs(j_cpu));
  }
  if (c.contact_share > 0.0) {
    // The structure coupling's impulse, and none across the push: the gas
    // neither slips past the moving face nor bounces sideways off it.
    const History cpu_contact = history("cpu", "particle_contact.out"), gpu_contact = history("gpu", "particle_contact.out");
    const int jx = cpu_contact.column("Total impulse in X-direction"), jy = cpu_contact.column("Total impulse in Y-direction"),
              jz = cpu_contact.column("Total impulse in Z-direction");
    const auto cpu_row = last_contact_row(cpu_contact, 0), gpu_row = last_contact_row(gpu_contact, 0);
    ASSERT_FALSE(cpu_row.empty());
    ASSERT_FALSE(gpu_row.empty());
    const double z_cpu = cpu_row[static_cast<std::size_t>(jz)], z_gpu = gpu_row[static_cast<std::size_t>(jz)];
    ASSERT_GT(std::fabs(z_cpu), 0.0);
    EXPECT_NEAR(z_gpu, z_cpu, c.contact_share * std::fabs(z_cpu));
    for (const int j : {jx, jy}) EXPECT_LE(std::fabs(gpu_row[static_cast<std::size_t>(j)]), 0.01 * std::fabs(z_gpu));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Decks, GpuParticleDeck,
    ::testing::Values(DeckCase{"PistonOnGasBox", "piston_short.k", 0, 0.0, 0.02, 0.02, 0.01, 0.02},
                      // A plate striking a block of metal particles: the
                      // stress work of the particles (pressure forces as
                      // well) booked at the mean velocity of the step, so
                      // the balance swings no more than on the CPU.
                      DeckCase{"PlateOnMetalBlock", "metal_block_plate_near.k", 1, 0.03, 0.02, 0.08, 0.02, 0.0},
                      // Option word 11: the device module couples the
                      // particles to the structure through its own polygons
                      // of the structure faces (the host contact stands
                      // aside). The gas bounce off the moving piston keeps
                      // the gas in the box and puts the piston's work into
                      // it.
                      DeckCase{"PistonCoupledOnTheDevice", "piston_short.k", 0, 0.0, 0.02, 0.02, 0.01, 0.02, "particles", 11,
                               0.03}),
    [](const ::testing::TestParamInfo<DeckCase>& info) { return std::string(info.param.name); });

// The blast decks are statistical: another particle count or seed places
// every particle elsewhere, and one run's largest plate impulse scatters by
// 5 % (the charge under the plate, either path) or 13 % (the soil column;
// 27 % at 0.3 ms, when the soil has only begun to load the plate), the peak
// of the summed face pulses by 13-17 %, and a device run's value does not
// follow its CPU run's (correlation below 0.25 over 25-45 pairs). Five
// runs of each path say little: the means of five counts at seed 1 put the
// device's soil impulse 12.6 % below the CPU's and its export peak 13 %
// above, while the means of five seeds range over -12.6 % .. +12.5 % (soil)
// and -10 % .. +23 % (export peak). So the paths are compared by the means
// over the five particle counts (the deck's, and 2.5 % and 5 % fewer and
// more) at each of several seeds of the particle draw ("*PARAMETER seed"):
// the means of each run's largest plate momentum (the blast's impulse), of
// its largest force on the plate (the plate's mean pressure times its area)
// and of its largest pressure summed over the exported face pulses. Every
// device run keeps the particles' energy of its CPU run and the energy
// balance.
struct EnsembleCase {
  const char* name;
  const char* deck;
  double end;              // end time of the runs (0: the deck's)
  int option;              // option word of the device runs
  double impulse_share;    // of the mean CPU impulse
  double force_share;      // of the mean CPU peak force on the plate; 0: not held
  double pressure_share;   // of the mean CPU exported pressure peak; 0: the deck exports none
  double drift_share;      // energy balance drift of each device run
  double column_share;     // of the CPU internal and kinetic columns' largest values, over each run
  // The coarse run of the default run: its particle count (of the deck's),
  // its end time (0: the deck's), the share of the CPU impulse it holds
  // (0: not held) and the kind whose impulse on the plate it holds positive.
  double coarse_factor;
  double coarse_end;
  double coarse_impulse_share;
  const char* coarse_kind;
  double coarse_column_share;  // the column share of the coarse run
  int seeds;                   // the ensemble's seeds: 1 .. seeds at each particle count
};

void PrintTo(const EnsembleCase& c, std::ostream* os) { *os << c.name; }

// The deck text with the particle count of "*PARTICLE_DOMAIN" scaled by
// `factor`, for end > 0 the end time of "*TIME" set to `end`, and for a
// seed other than the default 1 "*PARAMETER seed" before "*TIME".
std::string with_count_and_end(std::string deck, double factor, double end, int seed = 1) {
  const std::string domain = "*PARTICLE_DOMAIN\n";
  const std::size_t at = deck.find(domain);
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return deck;
  // Third field of ten characters on the line after the command.
  const std::size_t field = at + domain.size() + 20;
  const long count = std::stol(deck.substr(field, 10));
  char text[16];
  std::snprintf(text, sizeof text, "%10ld", std::lround(static_cast<double>(count) * factor));
  deck.replace(field, 10, text);
  if (end > 0.0) {
    const std::string time = "*TIME\n";
    const std::size_t t = deck.find(time);
    EXPECT_NE(t, std::string::npos);
    if (t == std::string::npos) return deck;
    const std::size_t line = t + time.size(), stop = deck.find('\n', line);
    char value[32];
    std::snprintf(value, sizeof value, "%10.3g", end);
    deck.replace(line, stop - line, value);
  }
  if (seed != 1) {
    const std::size_t t = deck.find("*TIME\n");
    EXPECT_NE(t, std::string::npos);
    if (t == std::string::npos) return deck;
    deck.insert(t, "*PARAMETER\nseed = " + std::to_string(seed) + "\n");
  }
  return deck;
}

// Largest pressure of the sum of the face pulses an *EXPORT_PRESSURE deck
// writes ("*CURVE" blocks of "time, pressure" pairs after the curve
// number): the pulses are piecewise linear, so their sum peaks at one of
// their points.
double peak_summed_pressure(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::pair<double, double>>> curves;
  std::string line;
  bool curve = false, number_line = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '*') {
      curve = line.rfind("*CURVE", 0) == 0;
      number_line = curve;
      continue;
    }
    if (!curve) continue;
    if (number_line) {
      number_line = false;
      curves.emplace_back();
      continue;
    }
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    double t = 0.0, p = 0.0;
    if (fields >> t >> p) curves.back().emplace_back(t, p);
  }
  const auto value = [](const std::vector<std::pair<double, double>>& c, double t) {
    for (std::size_t k = 0; k + 1 < c.size(); ++k)
      if (c[k].first <= t && t <= c[k + 1].first)
        return c[k + 1].first > c[k].first
                   ? c[k].second + (c[k + 1].second - c[k].second) * (t - c[k].first) / (c[k + 1].first - c[k].first)
                   : std::max(c[k].second, c[k + 1].second);
    return 0.0;
  };
  double peak = 0.0;
  for (const auto& c : curves)
    for (const auto& point : c) {
      double sum = 0.0;
      for (const auto& other : curves) sum += value(other, point.first);
      peak = std::max(peak, sum);
    }
  return peak;
}

// Largest z momentum of part `part` over the rows of part.out.
double largest_momentum(const History& part_out, int part) {
  const auto pz = static_cast<std::size_t>(part_out.column("Momentum in Z-direction"));
  double largest = 0.0;
  for (const auto& r : part_out.rows_of("Part id", part)) largest = std::max(largest, std::fabs(r[pz]));
  return largest;
}

// Largest z force on part `part`: the largest change of its z momentum
// between two rows of part.out over their time apart (the plate's mean
// pressure times its area).
double largest_force(const History& part_out, int part) {
  const auto pz = static_cast<std::size_t>(part_out.column("Momentum in Z-direction"));
  const auto rows = part_out.rows_of("Part id", part);
  double largest = 0.0;
  for (std::size_t k = 1; k < rows.size(); ++k)
    if (rows[k][0] > rows[k - 1][0])
      largest = std::max(largest, std::fabs(rows[k][pz] - rows[k - 1][pz]) / (rows[k][0] - rows[k - 1][0]));
  return largest;
}

class GpuParticleEnsemble : public GpuParticleDecks, public ::testing::WithParamInterface<EnsembleCase> {};

TEST_P(GpuParticleEnsemble, GivesTheCpuImpulseAndPressureOverFiveParticleCounts) {
  const EnsembleCase& c = GetParam();
  const fs::path source = quentar_test::deck_path("particles", c.deck);
  const std::string deck = read_text(source);
  const double factors[] = {0.95, 0.975, 1.0, 1.025, 1.05};
  // Pair k: particle count factors[k % 5] at seed 1 + k / 5, a CPU run and
  // a device run. Ten runs at a time (two threads each) take the next run
  // of the list until it is done.
  const int pairs = 5 * c.seeds, runs = 2 * pairs;
  const auto name = [](int k) { return std::to_string(k / 5 + 1) + "_" + std::to_string(k % 5); };
  std::vector<RunResult> results(static_cast<std::size_t>(runs));
  std::atomic<int> next{0};
  std::vector<std::future<void>> workers;
  for (int w = 0; w < std::min(10, runs); ++w)
    workers.push_back(std::async(std::launch::async, [&] {
      for (int j = next++; j < runs; j = next++) {
        const int k = j / 2;
        const std::string text = with_count_and_end(deck, factors[k % 5], c.end, k / 5 + 1);
        results[static_cast<std::size_t>(j)] =
            j % 2 == 0 ? run_text("cpu" + name(k), text, source.parent_path())
                       : run_text("gpu" + name(k), with_option(text, c.option), source.parent_path(),
                                  "particles_device.k");
      }
    }));
  for (auto& w : workers) w.get();
  for (const RunResult& r : results) ASSERT_EQ(r.status, 0) << r.output;
  double impulse[2] = {0.0, 0.0}, force[2] = {0.0, 0.0}, pressure[2] = {0.0, 0.0};
  for (int k = 0; k < pairs; ++k) {
    const std::string n = name(k);
    SCOPED_TRACE("seed " + std::to_string(k / 5 + 1) + ", particle count factor " + std::to_string(factors[k % 5]));
    EXPECT_TRUE(has(results[static_cast<std::size_t>(2 * k + 1)].output, "Termination at time"))
        << results[static_cast<std::size_t>(2 * k + 1)].output;
    expect_device_run_like_cpu(history("cpu" + n, "energy.out"), history("gpu" + n, "energy.out"),
                               history("cpu" + n, "particle_domain.out"), history("gpu" + n, "particle_domain.out"),
                               read_text(folder_ / ("gpu" + n) / "gpu.info"), 0.02, c.column_share, c.drift_share,
                               c.option);
    for (int path = 0; path < 2; ++path) {
      const std::string to = (path == 0 ? "cpu" : "gpu") + n;
      const History part_out = history(to, "part.out");
      impulse[path] += largest_momentum(part_out, 1) / pairs;
      force[path] += largest_force(part_out, 1) / pairs;
      if (c.pressure_share > 0.0) pressure[path] += peak_summed_pressure(folder_ / to / "blast_export.inc") / pairs;
    }
  }
  ASSERT_GT(impulse[0], 0.0);
  EXPECT_NEAR(impulse[1], impulse[0], c.impulse_share * impulse[0]);
  if (c.force_share > 0.0) {
    ASSERT_GT(force[0], 0.0);
    EXPECT_NEAR(force[1], force[0], c.force_share * force[0]);
  }
  if (c.pressure_share > 0.0) {
    ASSERT_GT(pressure[0], 0.0);
    EXPECT_NEAR(pressure[1], pressure[0], c.pressure_share * pressure[0]);
  }
}

const EnsembleCase kEnsembleCases[] = {
    // The particle energy columns: the charge's gas and products within
    // 8 % of their largest kinetic energy in every run of eight seeds (8 %
    // in the coarse run), the soil column's within 16 % over sixteen seeds
    // (17 % coarse), the internal columns within 1.7 % (3.5 % for the soil).
    // The charge: 40 pairs (eight seeds), whose means put the device's
    // impulse 3.9 % above the CPU's (2.8 % with option word 11), its peak
    // force 4.8 % (4.7 %) and its export peak 7.7 % (8.1 %) above, each
    // mean difference known to 1.2 %, 2.3 % and 3.1-3.4 % (one standard
    // deviation of the runs' scatter). The offset is the frame of the gas
    // collisions: both steps apply the same pair collision, which shares
    // the pair's kinetic energy relative to a reference velocity with its
    // internal energy, but the CPU takes the mean velocity of the fixed gas
    // cell of the searching particle (4 x 4 x 4 cells of 0.1 m over this
    // box, the charge on an edge of four), the device the mass-weighted
    // mean of its 5 x 5 x 5 search cells centred on the particle. The
    // fixed cell's mean lags the radial flow of the expanding products, so
    // the CPU collisions turn more of the directed flow into heat (seed 1:
    // the device's air 11 % cooler at 20 us, its air kinetic energy 10 %
    // higher at 50 us). Device runs with the CPU's fixed cells as their
    // frame came to +0.8 % impulse, +1.7 % peak force and +0.6 % export
    // peak over the same 40 pairs. The shares hold the offset of the
    // device's own frame with at least two deviations to spare.
    EnsembleCase{"ChargeUnderPlate", "plate_charge.k", 0.0, 0, 0.07, 0.10, 0.15, 0.001, 0.10, 0.125, 0.0, 0.4, "HE",
                 0.12, 8},
    // Option word 11: the device module couples the particles to the
    // structure itself.
    EnsembleCase{"ChargeUnderPlateCoupledOnTheDevice", "plate_charge.k", 0.0, 11, 0.07, 0.10, 0.15, 0.001, 0.10, 0.125,
                 0.0, 0.4, "HE", 0.12, 8},
    // The soil column to 0.6 ms, when the soil has loaded the plate for
    // 0.4 ms; its force on the plate comes in the spikes of single grains
    // (not held). Its impulse scatters most: 80 pairs (sixteen seeds) put
    // the device's 1.2 % below the CPU's, known to 1.9 % (two deviations
    // inside the share). No coarse run: the
    // continued soil run of the dump test runs the device's soil grains
    // with the host coupling.
    EnsembleCase{"SoilColumnUnderPlate", "plate_soil.k", 6e-4, 0, 0.05, 0.0, 0.0, 0.003, 0.17, 0.0, 0.0, 0.0, "", 0.0,
                 16},
    // The device's soil contact of option word 11 has its own friction law
    // (a capped velocity damper, not the host's tangential spring): 40 pairs
    // put its impulse 1.6 % above the CPU's, known to 2.6 %.
    EnsembleCase{"SoilColumnUnderPlateCoupledOnTheDevice", "plate_soil.k", 6e-4, 11, 0.12, 0.0, 0.0, 0.003, 0.17,
                 0.175, 2e-4, 0.0, "soil", 0.25, 8},
};

std::string ensemble_name(const ::testing::TestParamInfo<EnsembleCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Decks, GpuParticleEnsemble, ::testing::ValuesIn(kEnsembleCases), ensemble_name);

// The ensembles above are long tests. The default run has one CPU run and
// one device run of each case with a coarse run: 1,000 particles for the
// charge, 1,400 to 0.2 ms for the soil column (which reaches the plate at
// 0.1-0.15 ms). So few particles say little of the plate's load: the largest
// plate momentum of the device runs of the charge at 950 to 2,000
// particles is up to 28 % below (and up to 13 % above) their CPU runs', and
// the coarse soil column lets explosive through to the plate. So the
// charge's impulse is held to 40 % only, and the soil only to load the
// plate at all. The particles' energy, the energy balance, the gas starting
// at rest and the rows of gpu.info hold as in every run of the ensemble,
// and both runs export the plate's face pulses where the deck asks for
// them.
class GpuParticleCoarseBlast : public GpuParticleDecks, public ::testing::WithParamInterface<EnsembleCase> {};

TEST_P(GpuParticleCoarseBlast, OneRunOfEachPathKeepsTheEnergiesAndLoadsThePlate) {
  const EnsembleCase& c = GetParam();
  const fs::path source = quentar_test::deck_path("particles", c.deck);
  const std::string deck = with_count_and_end(read_text(source), c.coarse_factor, c.coarse_end);
  const RunResult cpu = run_text("cpu", deck, source.parent_path());
  ASSERT_EQ(cpu.status, 0) << cpu.output;
  const RunResult gpu = run_text("gpu", with_option(deck, c.option), source.parent_path(), "particles_device.k");
  ASSERT_EQ(gpu.status, 0) << gpu.output;
  EXPECT_TRUE(has(gpu.output, "Termination at time")) << gpu.output;
  expect_device_run_like_cpu(history("cpu", "energy.out"), history("gpu", "energy.out"),
                             history("cpu", "particle_domain.out"), history("gpu", "particle_domain.out"),
                             read_text(folder_ / "gpu" / "gpu.info"), 0.02, c.coarse_column_share, c.drift_share,
                             c.option);
  const double j_cpu = largest_momentum(history("cpu", "part.out"), 1);
  ASSERT_GT(j_cpu, 0.0);
  if (c.coarse_impulse_share > 0.0) {
    EXPECT_NEAR(largest_momentum(history("gpu", "part.out"), 1), j_cpu, c.coarse_impulse_share * j_cpu);
  }
  for (const char* to : {"cpu", "gpu"}) {
    const History contact = history(to, "particle_contact.out");
    const auto row = last_contact_row(contact, 0);
    ASSERT_FALSE(row.empty()) << to;
    EXPECT_GT(row[static_cast<std::size_t>(contact.column(std::string("Impulse in Z-direction from ") + c.coarse_kind))],
              0.0)
        << to;
    if (c.pressure_share > 0.0) {
      EXPECT_GT(peak_summed_pressure(folder_ / to / "blast_export.inc"), 0.0) << to;
    }
  }
}

std::vector<EnsembleCase> coarse_cases() {
  std::vector<EnsembleCase> cases;
  for (const EnsembleCase& c : kEnsembleCases)
    if (c.coarse_factor > 0.0) cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Decks, GpuParticleCoarseBlast, ::testing::ValuesIn(coarse_cases()), ensemble_name);

// The products of 1 kg of TNT on the device do not pass a plate 0.30 m
// above it (5,000 particles to 0.3 ms): a rigid shell plate takes the
// impulse of a rigid solid plate of its size and mass (5 mm thick) within
// 5 %, the explosive's share alike, whatever the order of the shell nodes;
// with option word 11 (the device's own coupling) as without. In a closed
// box of still air a tilted shell plate takes no net impulse in either node
// order: under 15 % of the impulse of the air on one of its sides. (With
// option word 11 the device met a shell from one side only: -5.7 N s over
// the charge, the still-air plate pushed by +6.1 or -5.9 N s by the order
// of its nodes; and a particle below the thin solid was put out through its
// upper face: 236 N s against 315 N s.) The energy balance stays flat in
// the open box as in the closed one.
class GpuParticleShellPlates : public GpuParticleDecks, public ::testing::WithParamInterface<int> {};

TEST_P(GpuParticleShellPlates, HoldTheChargeAndTakeNoImpulseFromStillAir) {
  const int option = GetParam();
  const fs::path folder = quentar_test::deck_path("particles", "");
  const std::string shell = with_count_and_end(read_text(folder / "charge_shell_plate_h30.k"), 0.5, 3e-4);
  const std::string still = with_count_and_end(read_text(folder / "still_air_tilted_shell.k"), 0.5, 1e-3);
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"shell", shell},
      {"shell_flipped", quentar_test::flip_shell_nodes(shell)},
      {"solid", with_count_and_end(read_text(folder / "charge_solid_plate_h30.k"), 0.5, 3e-4)},
      {"still", still},
      {"still_flipped", quentar_test::flip_shell_nodes(still)}};
  std::vector<std::future<RunResult>> started;
  for (const auto& [name, text] : runs)
    started.push_back(std::async(std::launch::async, [&, name = name, text = with_option(text, option)] {
      return run_text(name, text, folder, "particles_device.k", "devices=1", 1);
    }));
  std::map<std::string, std::pair<double, double>> impulse;  // total and the explosive's share, last row
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const std::string& name = runs[k].first;
    const RunResult r = started[k].get();
    ASSERT_EQ(r.status, 0) << name << "\n" << r.output;
    const History contact = history(name, "particle_contact.out");
    const auto rows = contact.rows_of("Part id", 1);
    ASSERT_FALSE(rows.empty()) << name;
    const auto iz = static_cast<std::size_t>(contact.column("Total impulse in Z-direction"));
    impulse[name] = {rows.back()[iz], rows.back()[static_cast<std::size_t>(contact.column("Impulse in Z-direction from HE"))]};
    const bool still_air = name.rfind("still", 0) == 0;
    if (still_air) {
      // 101.3 kPa on 0.0625 m^2 for 1 ms.
      const double one_side = 101.325e3 * 0.0625 * 1e-3;
      for (const auto& row : rows) EXPECT_LT(std::fabs(row[iz]), 0.15 * one_side) << name << " at " << row[0];
    }
    // The balance stays flat, in the closed box and in the open one, where
    // the particles that leave take their energy into the flux column (it
    // rose by 1 % while the products left: the module's kinetic sums still
    // held the particles of the step they left in).
    const History energy = history(name, "energy.out");
    const auto eb = static_cast<std::size_t>(energy.column("Energy balance"));
    for (const auto& row : energy.rows)
      EXPECT_NEAR(row[eb], energy.rows.front()[eb], (still_air ? 1e-5 : 2e-4) * energy.rows.front()[eb])
          << name << " at " << row[0];
  }
  EXPECT_GT(impulse["solid"].first, 300.0);
  for (const char* name : {"shell", "shell_flipped"}) {
    EXPECT_NEAR(impulse[name].first, impulse["solid"].first, 0.05 * impulse["solid"].first) << name;
    EXPECT_NEAR(impulse[name].second, impulse["solid"].second, 0.05 * impulse["solid"].second) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Coupling, GpuParticleShellPlates, ::testing::Values(0, 11),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("HostCoupling") : std::string("DeviceCoupling");
                         });

// The device path adds in a fixed order and waits for every copy it reads:
// 1 thread and 4 threads with deferred streams (work runs only when waited
// for) write the same files, and so does the run on device 1 of two
// emulated devices, which gpu.info names for the particles; with the
// structure coupling on the device (option word 11) as well. The runs are
// the first 0.5 ms (170 steps, the gas pressing on the piston from the
// start) of the short gas box.
class GpuParticleThreads : public GpuParticleDecks, public ::testing::WithParamInterface<int> {};

TEST_P(GpuParticleThreads, ThreadsStreamsAndDeviceChoiceLeaveTheResultsUnchanged) {
  const int option = GetParam();
  const fs::path source = quentar_test::deck_path("particles", "piston_short.k");
  const std::string deck = with_option(with_count_and_end(read_text(source), 1.0, 5e-4), option);
  ASSERT_EQ(run_text("one", deck, source.parent_path(), "particles_device.k", "devices=1", 1).status, 0);
  ASSERT_EQ(run_text("four", deck, source.parent_path(), "particles_device.k", "devices=1,streams=deferred", 4).status,
            0);
  const RunResult second = run_text("second", deck, source.parent_path(), "particles_device_1.k", "devices=2", 2);
  ASSERT_EQ(second.status, 0) << second.output;
  for (const char* file : {"energy.out", "part.out", "particle_domain.out", "particle_contact.out"}) {
    const std::string one = read_text(folder_ / "one" / file);
    EXPECT_FALSE(one.empty()) << file;
    EXPECT_EQ(one, read_text(folder_ / "four" / file)) << file;
    EXPECT_EQ(one, read_text(folder_ / "second" / file)) << file;
  }
  const std::string info = read_text(folder_ / "second" / "gpu.info");
  EXPECT_TRUE(has(info, "  Using device 1 [Quentar Emulated Device 1]\n")) << info;
  EXPECT_FALSE(has(info, "  Using device 0")) << info;
  EXPECT_TRUE(has(info, "MB [device 1]\n")) << info;
}

INSTANTIATE_TEST_SUITE_P(Options, GpuParticleThreads, ::testing::Values(0, 11),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 11 ? std::string("CoupledOnTheDevice") : std::string("HostCoupling");
                         });

// A device run dumped and continued from the dump: the continued run has no
// device module and takes the particle step on the host (the soil run with
// the host-only soil contact lists it allocates at the restart; the run
// whose device module coupled the structure, option word 11, with the host
// particle contact taking the coupling over). It ends normally, writes rows
// up to the end time and keeps the particles' energy, the energy balance
// and the structure coupling's impulse of the uninterrupted device run.
// That is the run that writes the dump: it goes on to the end time on the
// device, and a dump leaves a run as it is (its files are those of the run
// without the dump, bit for bit), so its files before the restart are the
// uninterrupted run's.
struct ContinuedCase {
  const char* name;
  const char* deck;
  double factor;       // of the deck's particle count
  double end;          // end time of the run (0: the deck's)
  const char* output;  // the deck's *OUTPUT line, given the dump time in field 3
  const char* dumped;
  int option;
  double contact_share;  // of the whole run's total z impulse of particle_contact.out; 0: not held
};

void PrintTo(const ContinuedCase& c, std::ostream* os) { *os << c.name; }

class GpuParticleContinued : public GpuParticleDecks, public ::testing::WithParamInterface<ContinuedCase> {};

TEST_P(GpuParticleContinued, DeviceRunContinuesOnTheHostFromItsDump) {
  const ContinuedCase& c = GetParam();
  std::string deck =
      with_option(with_count_and_end(read_text(quentar_test::deck_path("particles", c.deck)), c.factor, c.end), c.option);
  const std::string output = c.output;
  ASSERT_NE(deck.find(output), std::string::npos);
  deck.replace(deck.find(output), output.size(), c.dumped);
  const fs::path where = folder_ / "dumped";
  fs::create_directories(where);
  std::ofstream(where / "deck.k") << deck;
  const std::string launcher = "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=2 QUENTAR_GPU_EMULATION=devices=1";
  RunResult r = quentar_test::run_quentar(
      "i=deck.k i='" + quentar_test::deck_path("gpu", "particles_device.k") + "'", where, launcher, QUENTAR_HOST_BINARY);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_TRUE(fs::exists(where / "quentar_database1.bin"));
  // The uninterrupted device run's files, before the restart writes its own.
  fs::create_directories(folder_ / "whole");
  for (const char* file : {"energy.out", "particle_contact.out"})
    fs::copy_file(where / file, folder_ / "whole" / file);
  r = quentar_test::run_quentar("d=quentar_database1.bin", where, launcher, QUENTAR_HOST_BINARY);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(has(r.output, "Termination at time")) << r.output;
  EXPECT_TRUE(has(r.output, " The particles of the GPU run continue on the host\n")) << r.output;
  const History whole = history("whole", "energy.out"), continued = history("dumped", "energy.out");
  ASSERT_FALSE(continued.rows.empty());
  EXPECT_NEAR(continued.rows.back()[0], whole.rows.back()[0], 1e-6);
  const double e_whole = particle_energy(whole), e_continued = particle_energy(continued);
  ASSERT_TRUE(std::isfinite(e_continued));
  EXPECT_NEAR(e_continued, e_whole, 0.02 * std::fabs(e_whole));
  EXPECT_LE(balance_drift(continued), 0.02);
  if (c.contact_share > 0.0) {
    const History whole_contact = history("whole", "particle_contact.out");
    const History continued_contact = history("dumped", "particle_contact.out");
    const int jz = whole_contact.column("Total impulse in Z-direction");
    const auto w = last_contact_row(whole_contact, 0), k = last_contact_row(continued_contact, 0);
    ASSERT_FALSE(w.empty());
    ASSERT_FALSE(k.empty());
    EXPECT_NEAR(k[0], w[0], 1e-6);
    const double z_whole = w[static_cast<std::size_t>(jz)];
    ASSERT_GT(std::fabs(z_whole), 0.0);
    EXPECT_NEAR(k[static_cast<std::size_t>(jz)], z_whole, c.contact_share * std::fabs(z_whole));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dumps, GpuParticleContinued,
    ::testing::Values(// 1,000 particles to 0.2 ms, dumped at 0.1 ms: the
                      // blast drives the soil column onto the plate from
                      // about 0.17 ms on.
                      ContinuedCase{"SoilRun", "plate_soil.k", 0.125, 2e-4, "      2e-4      1e-5\n",
                                    "      2e-4      1e-5      1e-4\n", 0, 0.0},
                      // Dumped when the piston has pushed the gas to three
                      // quarters of its volume.
                      ContinuedCase{"CoupledGasRun", "piston_short.k", 1.0, 0.0, "      1e-3      5e-5\n",
                                    "      1e-3      5e-5    6.5e-4\n", 11, 0.03}),
    [](const ::testing::TestParamInfo<ContinuedCase>& info) { return std::string(info.param.name); });

// The structure coupling of option word 11 with the device contact search
// (a *CONTACT of the piston and the contact module on the device): the
// particles are coupled through the contact search's polygons, face
// activity and normals, and load the piston as the CPU run's host coupling
// does (the short gas box).
TEST_F(GpuParticleDecks, CouplingSearchesThePolygonsOfTheDeviceContact) {
  const RunResult cpu = run("cpu", "piston_short.k");
  ASSERT_EQ(cpu.status, 0) << cpu.output;
  const std::string contact =
      "*CONTACT\n\"piston\"\n        12\n         6         1         6         1         0         0         0         0\n";
  std::string deck = with_option(read_text(quentar_test::deck_path("particles", "piston_short.k")), 11);
  ASSERT_NE(deck.find("*OUTPUT"), std::string::npos);
  deck.insert(deck.find("*OUTPUT"), contact);
  const fs::path where = folder_ / "gpu";
  fs::create_directories(where);
  std::ofstream(where / "deck.k") << deck;
  const RunResult gpu = quentar_test::run_quentar(
      "i=deck.k i='" + quentar_test::deck_path("gpu", "particles_contact_device.k") + "'", where,
      "env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=2 QUENTAR_GPU_EMULATION=devices=1", QUENTAR_HOST_BINARY);
  ASSERT_EQ(gpu.status, 0) << gpu.output;
  EXPECT_TRUE(has(gpu.output, "Termination at time")) << gpu.output;
  const History cpu_contact = history("cpu", "particle_contact.out"), gpu_contact = history("gpu", "particle_contact.out");
  const int jz = cpu_contact.column("Total impulse in Z-direction");
  const auto c_row = last_contact_row(cpu_contact, 0), g_row = last_contact_row(gpu_contact, 0);
  const auto g_piston = last_contact_row(gpu_contact, 1);
  ASSERT_FALSE(c_row.empty());
  ASSERT_FALSE(g_row.empty());
  ASSERT_FALSE(g_piston.empty());
  const double z_cpu = c_row[static_cast<std::size_t>(jz)];
  EXPECT_NEAR(g_row[static_cast<std::size_t>(jz)], z_cpu, 0.03 * std::fabs(z_cpu));
  // Booked on the piston's part row too.
  EXPECT_NEAR(g_piston[static_cast<std::size_t>(jz)], g_row[static_cast<std::size_t>(jz)], 1e-9 + 1e-6 * std::fabs(z_cpu));
  const History gpu_energy = history("gpu", "energy.out");
  EXPECT_NEAR(particle_energy(gpu_energy), particle_energy(history("cpu", "energy.out")),
              0.02 * particle_energy(history("cpu", "energy.out")));
  EXPECT_LE(balance_drift(gpu_energy), 0.01);
  const std::string info = read_text(where / "gpu.info");
  EXPECT_TRUE(has(info, "\n  Contact:                    ")) << info;
  EXPECT_TRUE(has(info, "\n   ps fine    ")) << info;
}

// Largest effective stress (column 12) in the rows of an sph_sensor.out.
double peak_sensor_stress(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  double peak = 0.0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double v = 0.0;
    for (int k = 0; k < 12 && (fields >> v); ++k) {
    }
    if (fields) peak = std::max(peak, v);
  }
  return peak;
}

// A steel plate striking a block of SPH-coupled metal particles: the
// device's deviatoric stress comes back to the host every step, so the
// particle sensor's effective stress follows the CPU run's (it stayed at
// its start value of 0 while the stress lived on the device only). The
// stress peaks in the plate's first impact, which is the whole run of
// metal_block_plate_near.k.
TEST_F(GpuParticleDecks, SensorsReadTheDeviceStressOfMaterialParticles) {
  for (const char* to : {"cpu", "gpu"}) {
    const fs::path where = folder_ / to;
    fs::create_directories(where);
    fs::copy_file(quentar_test::deck_path("particles", "metal_block_plate_near.k"), where / "deck.k");
    const bool gpu = std::string(to) == "gpu";
    const RunResult r = quentar_test::run_quentar(
        gpu ? "i=deck.k i='" + quentar_test::deck_path("gpu", "particles_device.k") + "'" : "i=deck.k", where,
        std::string("env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=2") + (gpu ? " QUENTAR_GPU_EMULATION=devices=1" : ""),
        QUENTAR_HOST_BINARY);
    ASSERT_EQ(r.status, 0) << to << "\n" << r.output;
  }
  const double cpu = peak_sensor_stress(folder_ / "cpu" / "sph_sensor.out");
  const double gpu = peak_sensor_stress(folder_ / "gpu" / "sph_sensor.out");
  ASSERT_GT(cpu, 1e8);
  EXPECT_NEAR(gpu, cpu, 0.05 * cpu);
}

struct BadInput {
  const char* name;
  const char* folder;       // under tests/decks
  const char* deck;         // edited by `from` -> `to` (nothing when `from` is empty)
  const char* from;
  const char* to;
  const char* emulation;
  const char* message;      // in the output
  const char* info;         // in gpu.info ("": not checked)
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class GpuParticleBadInput : public GpuParticleDecks, public ::testing::WithParamInterface<BadInput> {};

TEST_P(GpuParticleBadInput, EndsWithAClearErrorAndStatusOne) {
  const BadInput& c = GetParam();
  std::string text = read_text(quentar_test::deck_path(c.folder, c.deck));
  if (!std::string(c.from).empty()) {
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::string(c.from).size(), c.to);
  }
  std::ofstream(folder_ / "deck.k") << text;
  const RunResult r = quentar_test::run_quentar(
      "i=deck.k i='" + quentar_test::deck_path("gpu", "particles_device.k") + "'", folder_,
      std::string("env -u QUENTAR_GPU_EMULATION OMP_NUM_THREADS=2 QUENTAR_GPU_EMULATION=") + c.emulation,
      QUENTAR_HOST_BINARY);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(has(r.output, c.message)) << r.output;
  if (*c.info != '\0') {
    EXPECT_TRUE(has(read_text(folder_ / "gpu.info"), c.info)) << read_text(folder_ / "gpu.info");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GpuParticleBadInput,
    ::testing::Values(
        // Eleven *PARTICLE_SPH sub-domains: one group more than the device
        // tables hold.
        BadInput{"ElevenMaterialGroups", "gpu", "eleven_blocks.k", "", "", "devices=1",
                 " GPU particles in 11 material particle groups (*PARTICLE_SPH; at most 10) (*GPU field 3) is not "
                 "supported",
                 ""},
        // Explosive cubes outside the domain box that erode at the first
        // step: their particles would be set free outside it.
        BadInput{"ParticlesOutsideTheDomain", "particles", "eroding_charge.k",
                 "      -0.1      -0.1      -0.1       0.1       0.1       0.1",
                 "      0.05      0.05      0.05      0.25      0.25      0.25", "devices=1",
                 " Error: 870 particles set free outside the particle domain box, which the GPU particle module "
                 "cannot take",
                 ""},
        // A particle list naming device 4 of a machine with one device: an
        // input error at its field, as for the other lists.
        BadInput{"ParticleListNamingAnAbsentDevice", "particles", "piston.k", "*END",
                 "*GPU_ADVANCED\n0, 0, 0, 0, 0, 0, 0, 0\n0, 0, 0, 0, 0, 0, 0, 0\n1, 4, 0, 0, 0, 0, 0, 0\n"
                 "0, 0, 0, 0, 0, 0, 0, 0\n0, 0, 0, 0, 0, 0, 0, 0\n*END",
                 "devices=1", "No device of this number on the machine (devices are numbered from 0) (4)", ""},
        // A device too small for the particles.
        BadInput{"TooLittleDeviceMemory", "particles", "piston.k", "", "", "devices=1,memory_mb=5",
                 " GPU memory allocation error. Please check gpu.info for information.",
                 "    Particles:                  2 MB\n"}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

}  // namespace
