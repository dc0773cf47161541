// Explosive charges, ceramics and fragments of the two-dimensional SPH
// module (formulation field 24), run through the executable: a JWL charge
// lit at its centre, a ceramic plate struck by a steel disc, and the
// fragments of a plate holed in the plane, with the input errors of the
// equation of state and its detonation point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/persist/result_db_reader.h"
#include "core/mesh/material_codes.h"
#include "tests/sph/sph_deck_folder.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using namespace result_db;
using quentar_test::RunResult;

constexpr int kSphVector = 1013, kSphScalar = 1014, kFragment = 1053;

struct Fragment {
  int number = 0, kind = 0;
  float mass = 0.0f;
  std::vector<std::int32_t> members;
};

// The SPH fields of one result state, per particle in ID order.
struct PlaneState {
  bool ok = false;
  std::map<std::string, std::vector<float>> vector;  // 3 per particle
  std::map<std::string, std::vector<float>> scalar;
  std::vector<Fragment> fragments;
};

class SphPlaneCharge : public sph_test::SphDeckFolder {
 protected:
  PlaneState state(int k) const {
    PlaneState s;
    const Database d = read_main(folder_ / "quentar.qnt");
    char name[32];
    std::snprintf(name, sizeof name, "quentar_%04d.qnt", k);
    const Walk w = read_state(folder_ / name, d.header);
    if (!w.error.empty() || w.records.empty()) return s;
    s.ok = true;
    for (const Record& r : w.records) {
      if (r.tag() == kSphVector || r.tag() == kSphScalar) {
        std::vector<float>& v = (r.tag() == kSphVector ? s.vector : s.scalar)[field_name(r)];
        for (std::size_t at = 52; at + 4 <= r.bytes.size(); at += 4) v.push_back(r.f32_at(at));
      } else if (r.tag() == kFragment) {
        Fragment f;
        f.number = r.i32(3);
        f.mass = r.f32_at(16);
        f.kind = r.i32(5);
        f.members = words_from(r, 24);
        s.fragments.push_back(std::move(f));
      }
    }
    return s;
  }

  // Rows of numbers of a file, lines with "#" left out.
  std::vector<std::vector<double>> rows(const std::string& name) const {
    std::vector<std::vector<double>> out;
    std::istringstream in(file(name));
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line.find('#') != std::string::npos) continue;
      std::istringstream fields(line);
      std::vector<double> row;
      for (double v; fields >> v;) row.push_back(v);
      out.push_back(row);
    }
    return out;
  }

  // Every row of energy.out keeps the first row's balance (the energy the
  // model starts with) within `share` of `reference`.
  void expect_flat_balance(double start_value, double reference, double share) const {
    const auto energy = quentar_test::read_history(folder_ / "energy.out");
    EXPECT_EQ(energy.problems, "");
    ASSERT_GT(energy.rows.size(), 5u);
    const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
    const double start = energy.rows.front()[balance];
    EXPECT_NEAR(start, start_value, 1e-3 * reference + 1e-9);
    for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], start, share * reference) << row[0];
  }
};

// A square charge 0.1 m wide of 7 GJ/m^3 lit at its centre: the particles
// start with the chemical energy (70 MJ per metre of depth) and no motion;
// after 4 us the detonation front (6930 m/s) has not reached the corners,
// which are still at rest (below 1 cm/s); after 24 us the burnt gas moves outward on
// every side (the momentum of the charge stays 0, the velocities point
// away from the centre) and half of the chemical energy has become kinetic
// energy, while internal plus kinetic energy and the balance of energy.out
// stay flat. One and four threads write the same files.
TEST_F(SphPlaneCharge, ChargeLitAtItsCentrePushesItsGasOutward) {
  const double chemical = 7.0e9 * 0.1 * 0.1;
  const char* names[3] = {"Energy_levels.out", "energy.out", "quentar_0006.qnt"};
  std::string files[2][3];
  for (int t = 0; t < 2; ++t) {
    const RunResult r = run_text(deck_text("charge_plane.k"), quentar_test::with_threads(t == 0 ? 1 : 4));
    ASSERT_EQ(r.status, 0) << r.output;
    for (int k = 0; k < 3; ++k) files[t][k] = file(names[k]);
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(files[0][k].size(), 100u) << names[k];
    EXPECT_EQ(files[1][k], files[0][k]) << names[k];
  }
  const auto levels = rows("Energy_levels.out");
  ASSERT_GE(levels.size(), 6u);
  EXPECT_NEAR(levels.front()[1], chemical, 1e-5 * chemical);
  EXPECT_EQ(levels.front()[4], 0.0);
  EXPECT_GT(levels.back()[4], 0.4 * chemical);
  EXPECT_LT(levels.back()[1], 0.6 * chemical);
  for (const auto& row : levels) EXPECT_NEAR(row[1] + row[4], chemical, 0.005 * chemical) << row[0];
  expect_flat_balance(chemical, chemical, 0.005);

  // Particles in creation order: 20 columns of 20 from the corner (-x, -y),
  // 5 mm apart.
  const auto at = [](int p, int axis) { return -0.0475 + 0.005 * (axis == 0 ? p / 20 : p % 20); };
  PlaneState early = state(1);
  ASSERT_TRUE(early.ok);
  const std::vector<float>& v1 = early.vector["Velocity"];
  ASSERT_EQ(v1.size(), 3u * 400u);
  for (const int corner : {0, 19, 380, 399}) EXPECT_LT(std::hypot(v1[3 * corner], v1[3 * corner + 1]), 0.01f) << corner;
  PlaneState last = state(6);
  ASSERT_TRUE(last.ok);
  const std::vector<float>& v = last.vector["Velocity"];
  ASSERT_EQ(v.size(), 3u * 400u);
  double momentum[2] = {}, speed = 0.0, radial = 0.0;
  for (int p = 0; p < 400; ++p) {
    const double x = at(p, 0), y = at(p, 1), r = std::hypot(x, y);
    const double vx = v[3 * p], vy = v[3 * p + 1];
    momentum[0] += vx;
    momentum[1] += vy;
    speed += std::hypot(vx, vy);
    radial += (vx * x + vy * y) / r;
    EXPECT_EQ(v[3 * p + 2], 0.0f);
    if (r > 0.03) EXPECT_GT(vx * x + vy * y, 0.0) << p;
  }
  EXPECT_GT(speed, 400.0 * 500.0);
  EXPECT_LT(std::fabs(momentum[0]), 1e-4 * speed);
  EXPECT_LT(std::fabs(momentum[1]), 1e-4 * speed);
  EXPECT_GT(radial, 0.9 * speed);
}

// The same charge on a finer lattice (5,776 particles, enough for the
// thread team): one and four threads write the same files.
TEST_F(SphPlaneCharge, FineChargeIsIdenticalOnOneAndFourThreads) {
  const std::string text = edited(deck_text("charge_plane.k"), {{"1, 1, 0.005, 0.0, 0.0, 0.5, 0.5", "1, 1, 0.0013, 0.0, 0.0, 0.5, 0.5"},
                                                                {"24e-6\n", "6e-6\n"}});
  const char* names[4] = {"Energy_levels.out", "Mass.out", "energy.out", "quentar_0002.qnt"};
  std::string files[2][4];
  for (int t = 0; t < 2; ++t) {
    const RunResult r = run_text(text, quentar_test::with_threads(t == 0 ? 1 : 4));
    ASSERT_EQ(r.status, 0) << r.output;
    for (int k = 0; k < 4; ++k) files[t][k] = file(names[k]);
  }
  for (int k = 0; k < 4; ++k) {
    EXPECT_GT(files[0][k].size(), 80u) << names[k];
    EXPECT_EQ(files[1][k], files[0][k]) << names[k];
  }
  const auto levels = rows("Energy_levels.out");
  ASSERT_GE(levels.size(), 2u);
  EXPECT_GT(levels.back()[4], 0.01 * 7.0e7);
}

// A *MAT_JH_CERAMIC block strikes the symmetry plane at 400 m/s: the impact
// stress passes the ceramic's elastic limit, the crushed block keeps less
// than a fifth of its kinetic energy, while a block of an elastic material
// of the same moduli bounces back with more than four fifths of it; both
// keep the energy balance of energy.out flat.
TEST_F(SphPlaneCharge, CeramicBlockIsCrushedAgainstTheWall) {
  const std::string elastic = "*MAT_ELASTIC\n\"elastic ceramic\"\n1, 3215, 423.0e9, 0.1557\n";
  const std::string ceramic =
      "*MAT_JH_CERAMIC\n\"ceramic\"\n1, 3215, 183e9\n0.96, 0.35, 0, 1.0, 0.65, 1.0, 0.37e9, 0.8\n"
      "14.6e9, 0, 0, 0.48, 0.48, 204.785e9, 0, 0\n0, 0\n";
  const double kinetic = 0.5 * 3215.0 * 0.003 * 0.010 * 400.0 * 400.0;
  const struct {
    const char* name;
    std::string material;
    double low, high;
  } cases[] = {{"ceramic", ceramic, 0.0, 0.2}, {"elastic", elastic, 0.8, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_text(edited(deck_text("ceramic_plane.k"), {{ceramic, c.material}}));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto levels = rows("Energy_levels.out");
    ASSERT_GE(levels.size(), 8u);
    // The first row follows the first step of the impact.
    EXPECT_NEAR(levels.front()[4], kinetic, 0.05 * kinetic);
    EXPECT_GE(levels.back()[4], c.low * kinetic);
    EXPECT_LE(levels.back()[4], c.high * kinetic);
    expect_flat_balance(kinetic, kinetic, 0.01);
    // The module's rows end with the run's last row, at the end time.
    const double end = quentar_test::read_history(folder_ / "energy.out").rows.back()[0];
    EXPECT_NEAR(levels.back()[0], end, 1e-5 * end);
    const auto mass = rows("Mass.out");
    ASSERT_FALSE(mass.empty());
    EXPECT_NEAR(mass.back()[0], end, 1e-5 * end);
  }
}

// The disc of plate_impact_plane.k cuts the plate in the plane. In every
// state after the first the fragments are numbered 1, 2, ... with at least
// three particles each, all of one part; per part the fragments and the
// particles outside every fragment add up to the part's mass; the plate
// ends in at least two pieces and the disc keeps its number. One and four
// threads write the same states; the energy balance stays flat.
TEST_F(SphPlaneCharge, CutPlateListsItsFragments) {
  const int plate = 32 * 4;
  const double m_plate = 2700.0 * 0.0005 * 0.0005, m_disc = 7850.0 * 0.0005 * 0.0005;
  std::string files[2][4];
  for (int t = 0; t < 2; ++t) {
    const RunResult r = run_text(deck_text("plate_impact_plane.k"), quentar_test::with_threads(t == 0 ? 1 : 4));
    ASSERT_EQ(r.status, 0) << r.output;
    for (int k = 1; k <= 4; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "quentar_%04d.qnt", k);
      files[t][k - 1] = file(name);
    }
  }
  for (int k = 0; k < 4; ++k) {
    EXPECT_GT(files[0][k].size(), 1000u);
    EXPECT_EQ(files[1][k], files[0][k]) << "state " << k + 1;
  }
  PlaneState first = state(0);
  ASSERT_TRUE(first.ok);
  EXPECT_TRUE(first.fragments.empty());
  const std::size_t n = first.scalar["Fragment Id"].size();
  ASSERT_GT(n, static_cast<std::size_t>(plate + 100));
  const int disc = static_cast<int>(n) - plate;
  expect_flat_balance(0.5 * disc * m_disc * 600.0 * 600.0, 0.5 * disc * m_disc * 600.0 * 600.0, 0.01);
  int disc_number = -1, plate_pieces = 0;
  for (int k = 1; k <= 4; ++k) {
    SCOPED_TRACE("state " + std::to_string(k));
    PlaneState s = state(k);
    ASSERT_TRUE(s.ok);
    const std::vector<float>& id = s.scalar["Fragment Id"];
    const std::vector<float>& mass = s.scalar["Fragment Mass"];
    ASSERT_EQ(id.size(), n);
    ASSERT_EQ(mass.size(), n);
    ASSERT_GE(s.fragments.size(), 2u);
    double fragments[2] = {}, outside[2] = {};
    plate_pieces = 0;
    for (std::size_t f = 0; f < s.fragments.size(); ++f) {
      const Fragment& r = s.fragments[f];
      EXPECT_EQ(r.kind, 2);
      EXPECT_EQ(r.number, static_cast<int>(f + 1));
      ASSERT_GE(r.members.size(), 3u);
      const bool of_plate = r.members.front() < plate;
      double m = 0.0;
      for (const std::int32_t p : r.members) {
        ASSERT_GE(p, 0);
        ASSERT_LT(p, static_cast<int>(n));
        EXPECT_EQ(id[static_cast<std::size_t>(p)], static_cast<float>(r.number));
        EXPECT_EQ(p < plate, of_plate) << "a fragment of both parts";
        m += p < plate ? m_plate : m_disc;
      }
      EXPECT_NEAR(r.mass, m, 1e-5 * m);
      fragments[of_plate ? 0 : 1] += r.mass;
      if (of_plate && r.members.size() > 20) ++plate_pieces;
      if (!of_plate && r.members.size() > 100) {
        if (disc_number < 0) disc_number = r.number;
        EXPECT_EQ(r.number, disc_number) << "the disc's number changed";
      }
    }
    for (std::size_t p = 0; p < n; ++p) {
      if (id[p] != 0.0f) continue;
      EXPECT_EQ(mass[p], 0.0f);
      outside[p < static_cast<std::size_t>(plate) ? 0 : 1] += p < static_cast<std::size_t>(plate) ? m_plate : m_disc;
    }
    EXPECT_NEAR(fragments[0] + outside[0], plate * m_plate, 1e-5 * plate * m_plate);
    EXPECT_NEAR(fragments[1] + outside[1], disc * m_disc, 1e-5 * disc * m_disc);
  }
  EXPECT_GE(plate_pieces, 2) << "the plate was not cut";
  EXPECT_GT(disc_number, 0);
}

// Input errors of an explosive part line in the plane module: each ends the
// run with status 1, its message and a record in the error file.
TEST_F(SphPlaneCharge, ExplosiveInputErrorsEndTheRun) {
  const std::string deck = deck_text("charge_plane.k");
  const std::string point = "*DETONATION_POINT_COORDINATE\n0.0, 0.0, 0.0, 0.0, 6930.0, 0.0, 0.0\n";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    const char* message;
  } cases[] = {
      {"two detonation points", {{point, point + point}}, "Error: multiple detonation point not currently allowed for SPH"},
      {"a point at a node", {{"*DETONATION_POINT_COORDINATE\n", "*DETONATION_POINT_NODE\n"}},
       "*DETONATION_POINT_NODE not allowed for SPH"},
      {"no detonation point", {{point, ""}}, "an explosive (*EOS_JWL) part needs a *DETONATION_POINT to light it"},
      {"zero detonation velocity", {{"0.0, 6930.0, 0.0", "0.0, 0.0, 0.0"}}, "a positive detonation velocity"},
      {"negative delay", {{"0.0, 0.0, 0.0, 0.0, 6930.0", "0.0, 0.0, 0.0, -1.0e-6, 6930.0"}},
       "a delay that is not negative"},
      {"zero R1", {{"4.15, 0.95", "0.0, 0.95"}}, "*EOS_JWL needs positive R1 and R2"},
      {"negative energy", {{"0.3, 7.0e9", "0.3, -7.0e9"}}, "an Omega and E0 that are not negative"},
      {"Gruneisen form", {{"*EOS_JWL\n1, 3.712e11, 3.231e9, 4.15, 0.95, 0.3, 7.0e9", "*EOS_GRUNEISEN\n1, 1.49, 2.02"}},
       "*EOS_GRUNEISEN is not supported by the two-dimensional particle step"},
      {"JWL on an elastic part",
       {{"*MAT_FLUID\n\"explosive\"\n1, 1630.0, 1.0e10, 0, 0, 0, 0\n0\n", "*MAT_ELASTIC\n\"e\"\n1, 1630.0, 1.0e10, 0.3\n"}},
       "*EOS_JWL needs a *MAT_FLUID part in the two-dimensional particle step"},
      {"an equation of state on a ceramic",
       {{"*MAT_FLUID\n\"explosive\"\n1, 1630.0, 1.0e10, 0, 0, 0, 0\n0\n",
         "*MAT_JH_CERAMIC\n\"c\"\n1, 3215, 183e9\n0.96, 0.35, 0, 1.0, 0.65, 1.0, 0.37e9, 0.8\n"
         "14.6e9, 0, 0, 0.48, 0.48, 204.785e9, 0, 0\n0, 0\n"}},
       "an equation of state on a *MAT_JH_CERAMIC part is not supported by the two-dimensional particle step"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_input_error(deck, c.edits, c.message);
  }
}

}  // namespace
