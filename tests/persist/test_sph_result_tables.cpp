// SPH particles in the result database as a run writes them, read back by
// the test reader: the named history columns and stresses of solid
// particles, the fragments of a plate holed by a ball (records, member
// lists, masses and the per-particle fragment columns), and the mass and
// free-surface fields of a fluid whose formulation marks its surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/persist/result_db_reader.h"
#include "tests/sph/sph_deck_folder.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using namespace result_db;
using quentar_test::RunResult;

// Record tags of a state file.
constexpr int kSphVector = 1013, kSphScalar = 1014, kSphFailed = 1018, kFragment = 1053;

// One fragment record: number, mass, kind, velocity, centre and the members
// (0-based particle positions).
struct FragmentRecord {
  int number = 0, kind = 0;
  float mass = 0.0f;
  float velocity[3] = {}, centre[3] = {};
  std::vector<std::int32_t> members;
};

struct SphState {
  bool ok = false;
  std::map<std::string, std::vector<float>> scalar;  // per particle in ID order
  std::map<std::string, int> code;
  std::vector<float> coord;                          // 3 per particle
  std::vector<std::int32_t> failed;
  std::vector<FragmentRecord> fragments;
};

class SphResultTables : public sph_test::SphDeckFolder {
 protected:
  SphState state(int k) const {
    SphState s;
    const Database d = read_main(folder_ / "quentar.qnt");
    char name[32];
    std::snprintf(name, sizeof name, "quentar_%04d.qnt", k);
    const Walk w = read_state(folder_ / name, d.header);
    if (!w.error.empty() || w.records.empty()) return s;
    s.ok = true;
    for (const Record& r : w.records) {
      if (r.tag() == kSphScalar) {
        std::vector<float>& v = s.scalar[field_name(r)];
        s.code[field_name(r)] = r.i32(2);
        for (std::size_t at = 52; at + 4 <= r.bytes.size(); at += 4) v.push_back(r.f32_at(at));
      } else if (r.tag() == kSphVector && field_name(r) == "Coordinate") {
        for (std::size_t at = 52; at + 4 <= r.bytes.size(); at += 4) s.coord.push_back(r.f32_at(at));
      } else if (r.tag() == kSphFailed) {
        s.failed = words_from(r, 2);
      } else if (r.tag() == kFragment) {
        FragmentRecord f;
        f.number = r.i32(3);
        f.mass = r.f32_at(16);
        f.kind = r.i32(5);
        for (int a = 0; a < 3; ++a) {
          f.velocity[a] = r.f32_at(24 + 4 * a);
          f.centre[a] = r.f32_at(36 + 4 * a);
        }
        f.members = words_from(r, 24);
        s.fragments.push_back(std::move(f));
      }
    }
    return s;
  }
  // Every row of energy.out keeps the first row's balance within 2 % of
  // `reference`.
  void expect_flat_balance(double reference) {
    const auto energy = quentar_test::read_history(folder_ / "energy.out");
    EXPECT_EQ(energy.problems, "");
    ASSERT_GT(energy.rows.size(), 3u);
    const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
    const double start = energy.rows.front()[balance];
    EXPECT_NEAR(start, reference, 0.02 * reference);
    for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], start, 0.02 * reference) << row[0];
  }
};

// The ball of plate_impact.k holes the plate. In every state after the
// first the fragments are numbered 1, 2, ... without gaps, each with at
// least three particles listed in ascending order, the per-particle
// fragment columns match the records, a record's centre is its members'
// mass-weighted mean, no fragment holds particles of both parts, and per
// part the fragments and the particles outside every fragment (the failed
// ones among them) add up to the part's mass; the plate lost its hole. The
// ball's body keeps its fragment number from state to state. One and four
// threads write the same states; the energy balance stays flat.
TEST_F(SphResultTables, HoledPlateListsItsFragments) {
  const int plate = 16 * 16 * 2, ball = 136;  // two layers; the ball's lattice points
  const double m_plate = 2700.0e-9, m_ball = 7850.0e-9;
  std::string files[2][3];
  const int threads[2] = {1, 4};
  for (int t = 0; t < 2; ++t) {
    const RunResult r = run_text(deck_text("plate_impact.k"), quentar_test::with_threads(threads[t]));
    ASSERT_EQ(r.status, 0) << r.output;
    for (int k = 1; k <= 3; ++k) {
      char name[32];
      std::snprintf(name, sizeof name, "quentar_%04d.qnt", k);
      files[t][k - 1] = file(name);
    }
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(files[0][k].size(), 1000u);
    EXPECT_EQ(files[1][k], files[0][k]) << "state " << k + 1;
  }
  expect_flat_balance(0.5 * ball * m_ball * 600.0 * 600.0);
  // Before the first step no fragment has been searched.
  const SphState first = state(0);
  ASSERT_TRUE(first.ok);
  EXPECT_TRUE(first.fragments.empty());
  int ball_number = -1;
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE("state " + std::to_string(k));
    SphState s = state(k);
    ASSERT_TRUE(s.ok);
    const std::vector<float>& id = s.scalar["Fragment Id"];
    const std::vector<float>& mass = s.scalar["Fragment Mass"];
    const std::vector<float>& vz = s.scalar["Fragment Velocity Z"];
    ASSERT_EQ(id.size(), static_cast<std::size_t>(plate + ball));
    ASSERT_EQ(mass.size(), id.size());
    ASSERT_EQ(vz.size(), id.size());
    ASSERT_EQ(s.coord.size(), 3 * id.size());
    ASSERT_GE(s.fragments.size(), 2u);
    std::size_t listed = 0;
    double plate_fragments = 0.0, ball_fragments = 0.0;
    for (std::size_t f = 0; f < s.fragments.size(); ++f) {
      const FragmentRecord& r = s.fragments[f];
      EXPECT_EQ(r.kind, 2);
      EXPECT_EQ(r.number, static_cast<int>(f + 1));
      ASSERT_GE(r.members.size(), 3u);
      EXPECT_TRUE(std::is_sorted(r.members.begin(), r.members.end()));
      double m = 0.0, mx[3] = {};
      const bool of_plate = r.members.front() < plate;
      for (const std::int32_t p : r.members) {
        ASSERT_GE(p, 0);
        ASSERT_LT(p, plate + ball);
        EXPECT_EQ(id[static_cast<std::size_t>(p)], static_cast<float>(r.number));
        EXPECT_EQ(mass[static_cast<std::size_t>(p)], r.mass);
        EXPECT_FLOAT_EQ(vz[static_cast<std::size_t>(p)], r.velocity[2]);
        EXPECT_EQ(p < plate, of_plate) << "a fragment of both parts";
        const double mp = p < plate ? m_plate : m_ball;
        m += mp;
        for (int a = 0; a < 3; ++a) mx[a] += mp * s.coord[3 * static_cast<std::size_t>(p) + a];
      }
      EXPECT_NEAR(r.mass, m, 1e-5 * m);
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(r.centre[a], mx[a] / m, 1e-6);
      listed += r.members.size();
      (of_plate ? plate_fragments : ball_fragments) += r.mass;
      // The ball's body: the largest fragment of the ball, at its speed.
      if (!of_plate && r.members.size() > 100) {
        EXPECT_LT(r.velocity[2], -300.0f);
        if (ball_number < 0) ball_number = r.number;
        EXPECT_EQ(r.number, ball_number) << "the ball's number changed";
      }
    }
    // Particles outside every fragment carry 0 in all six columns; the
    // failed ones are among them.
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(id.begin(), id.end(), [](float v) { return v > 0.0f; })),
              listed);
    int plate_outside = 0, ball_outside = 0;
    for (std::size_t p = 0; p < id.size(); ++p) {
      if (id[p] != 0.0f) continue;
      EXPECT_EQ(mass[p], 0.0f);
      EXPECT_EQ(vz[p], 0.0f);
      ++(p < static_cast<std::size_t>(plate) ? plate_outside : ball_outside);
    }
    EXPECT_FALSE(s.failed.empty()) << "the plate did not break";
    for (const std::int32_t p : s.failed) {
      EXPECT_EQ(id[static_cast<std::size_t>(p)], 0.0f) << p;
      EXPECT_LT(p, plate) << "a ball particle failed";
    }
    EXPECT_GE(plate_outside, static_cast<int>(s.failed.size()));
    EXPECT_NEAR(plate_fragments + plate_outside * m_plate, plate * m_plate, 1e-5 * plate * m_plate);
    EXPECT_LT(plate_fragments, 0.95 * plate * m_plate) << "the plate did not lose its hole";
    EXPECT_NEAR(ball_fragments + ball_outside * m_ball, ball * m_ball, 1e-5 * ball * m_ball);
    // The other SPH fields of solid particles, by name.
    for (const char* name : {"Effective stress", "Effective plastic strain", "Damage", "Temperature", "Strain rate",
                             "SPH Stress XX", "SPH Stress YY", "SPH Stress ZZ", "SPH Stress XY", "SPH Stress YZ",
                             "SPH Stress ZX", "Pressure", "SPH density", "SPH smoothing length"}) {
      EXPECT_EQ(s.scalar[name].size(), id.size()) << name;
      EXPECT_EQ(s.code[name], 3997) << name;
    }
    const std::vector<float>& damage = s.scalar["Damage"];
    EXPECT_EQ(*std::max_element(damage.begin(), damage.end()), 1.0f);
    EXPECT_EQ(s.scalar.count("SPH free surface"), 0u);
  }
  EXPECT_GT(ball_number, 0);
}

// Without the fragment list the history has no fragment columns and the
// states no fragment records; the other fields stay.
TEST_F(SphResultTables, NoFragmentsWithoutTheFragmentList) {
  const RunResult r = run_text(edited(deck_text("plate_impact.k"), {{"4e-6, 1e-6, 0.0, 1", "4e-6, 1e-6, 0.0, 0"},
                                                                   {"*TIME\n12e-6", "*TIME\n4e-6"}}));
  ASSERT_EQ(r.status, 0) << r.output;
  SphState s = state(1);
  ASSERT_TRUE(s.ok);
  EXPECT_TRUE(s.fragments.empty());
  EXPECT_EQ(s.scalar.count("Fragment Id"), 0u);
  EXPECT_EQ(s.scalar.count("Fragment Mass"), 0u);
  EXPECT_EQ(s.scalar["Effective plastic strain"].size(), 16u * 16u * 2u + 136u);
  EXPECT_EQ(s.scalar["SPH Stress ZZ"].size(), 16u * 16u * 2u + 136u);
}

// A fragment-list switch other than 0 or 1 is an input error of *OUTPUT
// that ends the run with status 1 before any step.
TEST_F(SphResultTables, FragmentListSwitchIsZeroOrOne) {
  for (const char* value : {"2", "-1", "0.5"}) {
    SCOPED_TRACE(value);
    const RunResult r =
        run_text(edited(deck_text("plate_impact.k"), {{"4e-6, 1e-6, 0.0, 1", std::string("4e-6, 1e-6, 0.0, ") + value}}));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("*OUTPUT"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(folder_ / "quentar_0001.qnt"));
  }
}

// A cube of water moving at 2 m/s in the renormalised formulation, which
// marks its free surface: the states carry "SPH mass" (code 3047, 1 kg a
// particle) and "SPH free surface" (code 3046), set on the cube's corners
// and clear at its centre; a Classic cube writes neither. The energy
// balance stays flat.
TEST_F(SphResultTables, FreeSurfaceOfARenormalisedFluid) {
  const std::string moving = "*INITIAL_VELOCITY\n6, 1, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0\n"
                             "0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0\n*OUTPUT\n1e-3, 1e-4\n*TIME\n2e-3\n*END";
  struct Case {
    const char* formulation;
    bool surface;
  };
  for (const Case c : {Case{"4", true}, Case{"1", false}}) {
    SCOPED_TRACE(std::string("formulation ") + c.formulation);
    const RunResult r = run_text(edited(deck_text("box_fluid.k"),
                                        {{"0, 0, 0.0, 0.0, 0.0, 0.0, 0\n",
                                          std::string("0, 0, 0.0, 0.0, 0.0, 0.0, ") + c.formulation + "\n"},
                                         {"*END", moving}}));
    ASSERT_EQ(r.status, 0) << r.output;
    SphState s = state(2);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.scalar["Pressure"].size(), 1000u);
    if (!c.surface) {
      EXPECT_EQ(s.scalar.count("SPH free surface"), 0u);
      EXPECT_EQ(s.scalar.count("SPH mass"), 0u);
      continue;
    }
    EXPECT_EQ(s.code["SPH free surface"], 3046);
    EXPECT_EQ(s.code["SPH mass"], 3047);
    const std::vector<float>& surface = s.scalar["SPH free surface"];
    const std::vector<float>& mass = s.scalar["SPH mass"];
    ASSERT_EQ(surface.size(), 1000u);
    ASSERT_EQ(mass.size(), 1000u);
    for (const float m : mass) EXPECT_NEAR(m, 1.0f, 1e-5f);
    // Corners and the centre by their positions.
    int corners = 0, centre = 0;
    for (std::size_t p = 0; p < 1000; ++p) {
      const float x = s.coord[3 * p] - 2.0f * 2e-3f, y = s.coord[3 * p + 1], z = s.coord[3 * p + 2];
      const bool edge_x = x < 0.1f || x > 0.9f, edge_y = y < 0.1f || y > 0.9f, edge_z = z < 0.1f || z > 0.9f;
      if (edge_x && edge_y && edge_z) {
        ++corners;
        EXPECT_EQ(surface[p], 1.0f) << "corner " << p;
      }
      if (std::fabs(x - 0.5f) < 0.1f && std::fabs(y - 0.5f) < 0.1f && std::fabs(z - 0.5f) < 0.1f) {
        ++centre;
        EXPECT_EQ(surface[p], 0.0f) << "centre " << p;
      }
    }
    EXPECT_EQ(corners, 8);
    EXPECT_EQ(centre, 8);
    expect_flat_balance(0.5 * 1000.0 * 2.0 * 2.0);
  }
}

}  // namespace
