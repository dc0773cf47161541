// The two-dimensional SPH module run through the executable: the kinetic
// energy of an initial velocity is the energy the balance of energy.out
// starts from, the module's memory row in the memory report, and the
// commands the module does not take.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sph/sph_deck_folder.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::RunResult;

class SphPlaneModuleDecks : public sph_test::SphDeckFolder {
 protected:
  // The value after a label of quentar.info (-1 when the label is missing).
  double info_value(const std::string& label) const {
    const std::string info = file("quentar.info");
    const std::size_t at = info.find(label);
    if (at == std::string::npos) return -1.0;
    return std::stod(info.substr(at + label.size()));
  }
};

// The spinning block of plane_spin.k: energy.out's first row holds the
// kinetic energy 1/2 m v^2 of its 200 real particles (v = (2 - (y - 0.1),
// x - 0.2) at the lattice points), not that of the 120 ghosts mirrored
// below the plane; with no load on the block its balance keeps that value
// in every row, as one and four threads write the same rows.
TEST_F(SphPlaneModuleDecks, InitialVelocityIsTheStartingEnergy) {
  double kinetic = 0.0;
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 10; ++j) {
      const double x = 0.01 + 0.02 * i, y = 0.01 + 0.02 * j;
      const double vx = 2.0 - (y - 0.1), vy = x - 0.2;
      kinetic += 0.5 * 0.4 * (vx * vx + vy * vy);
    }
  }
  std::string rows[2];
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    const RunResult r = run_text(deck_text("plane_spin.k"), quentar_test::with_threads(t == 0 ? 1 : 4));
    ASSERT_EQ(r.status, 0) << r.output;
    rows[t] = file("energy.out");
  }
  EXPECT_EQ(rows[1], rows[0]);
  EXPECT_EQ(info_value(" number of particles created  "), 320.0);
  EXPECT_EQ(info_value(" number of ghosts particles   "), 120.0);
  const auto energy = quentar_test::read_history(folder_ / "energy.out");
  EXPECT_EQ(energy.problems, "");
  ASSERT_GT(energy.rows.size(), 10u);
  const auto ke = static_cast<std::size_t>(energy.column("Kinetic  - physical energy of deformable bodies"));
  const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
  const auto work = static_cast<std::size_t>(energy.column("External - mechanical work"));
  const auto& first = energy.rows.front();
  EXPECT_EQ(first[0], 0.0);
  EXPECT_NEAR(first[ke], kinetic, 1e-4 * kinetic);
  EXPECT_NEAR(first[balance], kinetic, 1e-4 * kinetic);
  for (const auto& row : energy.rows) {
    EXPECT_EQ(row[work], 0.0) << row[0];
    EXPECT_NEAR(row[balance], first[balance], 0.01 * kinetic) << row[0];
  }
  // The module's own file counts the same particles.
  const std::string levels = file("Energy_levels.out");
  const std::size_t at = levels.find("\n 0.000000e+00");
  ASSERT_NE(at, std::string::npos);
  std::istringstream row(levels.substr(at));
  double value[5] = {};
  for (double& v : value) row >> v;
  EXPECT_NEAR(value[4], kinetic, 1e-4 * kinetic);
}

// The memory report has an SPH row for the module's buffers (they lie
// outside the pools): at least 1 MB for the small plane block, and for
// 80,000 plane particles between 64 bytes and 1.5 KB a particle; the
// three-dimensional module has its row too, a model without SPH none.
TEST_F(SphPlaneModuleDecks, MemoryReportHasTheModuleRow) {
  const struct {
    const char* name;
    std::string text;
    double particles;
  } cases[] = {
      {"plane block", deck_text("plane_spin.k"), 320.0},
      {"large plane block",
       edited(deck_text("plane_spin.k"),
              {{"1, 1, 0.02, 0.0, 0.0, 0.1, 0.0", "1, 1, 0.001, 0.0, 0.0, 0.1, 0.0"},
               {"*BC_SYMMETRY\n2, 0, 0, 0, 0.0\n", ""},
               {"*TIME\n0.01", "*TIME\n0.0"}}),
       80000.0},
      {"three-dimensional block", deck_text("box_fluid.k"), -2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_text(c.text);
    ASSERT_EQ(r.status, 0) << r.output;
    if (c.particles > 0.0) {
      EXPECT_EQ(info_value(" number of particles created  "), c.particles);
    }
    const std::string info = file("quentar.info");
    const std::size_t at = info.find("[ MEMORY USAGE ]\n\n  CPU: ");
    ASSERT_NE(at, std::string::npos);
    const double sph = info_value("\n  SPH: ");
    EXPECT_GE(sph, 1.0);
    EXPECT_NE(info.find(" MB\n", info.find("\n  SPH: ")), std::string::npos);
    EXPECT_NE(r.output.find("Used SPH memory:"), std::string::npos);
    if (c.particles > 1000.0) {
      EXPECT_GE(sph, std::floor(64.0 * c.particles / 1048576.0));
      EXPECT_LE(sph, 1536.0 * c.particles / 1048576.0);
    }
  }
  // A run continued from a dump re-creates the module and reports it.
  RunResult r = run_text(edited(deck_text("plane_spin.k"), {{"0.01, 0.0005, 1.0", "0.01, 0.0005, 0.005"}}));
  ASSERT_EQ(r.status, 0) << r.output;
  r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Used SPH memory:     1 MB"), std::string::npos) << r.output;
  // Without SPH particles there is no SPH row.
  const std::string no_sph = edited(deck_text("plane_spin.k"), {{"1, 1, 0.02, 0.0, 0.0, 0.1, 0.0\n", ""}});
  r = run_text(no_sph);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(file("quentar.info").find("[ MEMORY USAGE ]"), std::string::npos);
  EXPECT_EQ(file("quentar.info").find("\n  SPH: "), std::string::npos);
  EXPECT_EQ(r.output.find("Used SPH memory:"), std::string::npos);
}

// The module creates every particle at set-up from the part lines and has
// no walls: an SPH state file, an emitter and domain walls are input errors
// naming their command, as is a domain geometry that does not exist or an
// id beyond the range of ids.
TEST_F(SphPlaneModuleDecks, CommandsTheModuleDoesNotTakeAreInputErrors) {
  const RunResult state = run_text(deck_text("initial_velocity.k"));
  ASSERT_EQ(state.status, 0) << state.output;
  std::filesystem::rename(folder_ / "quentar_state_sph1.bin", folder_ / "state.bin");
  const std::string deck = deck_text("plane_spin.k");
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    const char* message;
  } cases[] = {
      {"state file", {{"*OUTPUT\n", "*INCLUDE_BINARY\nstate.bin\n*OUTPUT\n"}},
       "*INCLUDE_BINARY of an SPH state file is not supported by the two-dimensional SPH module"},
      {"emitter", {{"*OUTPUT\n", "*SPH_EMITTER\n1, 1, 2.0\n*OUTPUT\n"}},
       "*SPH_EMITTER is not supported by the two-dimensional SPH module"},
      {"domain walls", {{"*OUTPUT\n", "*SPH_DOMAIN\n0.0, 0.0, 0.0, 1.0, 1.0, 0.0\n1, 1, 0, 1, 1, 0\n*OUTPUT\n"}},
       "the domain geometry of *SPH (third real) switches off the particles that leave it"},
      {"unknown domain geometry", {{"0, 0, 0.0, 0.0, 0.0, 0.0, 24", "0, 0, 0.0, 0.0, 7.0, 0.0, 24"}}, "Invalid geometry ID"},
      {"domain geometry id out of range", {{"0, 0, 0.0, 0.0, 0.0, 0.0, 24", "0, 0, 0.0, 0.0, -3e9, 0.0, 24"}},
       "the domain geometry id of *SPH (third real) is out of range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_input_error(deck, c.edits, c.message);
  }
}

}  // namespace
