// SPR connectors run through the executable: a rivet pulled open follows its
// force law (peak at xin dn, zero at dn, damage = opening / dn) and absorbs
// the area under it, the report block is written, a continued run goes on as
// if never stopped, and values the law divides by are refused at set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;

class SprRun : public quentar_test::RunFolder {
 protected:
  void run() { run_to_end("i='" + quentar_test::deck_path("connectors", "spr_pull.k") + "'"); }
  void write_file(const std::string& name, const std::string& text) const { std::ofstream(folder_ / name) << text; }
  void check_rivet(bool report) const;
};

// The sides carried by node clouds (spr_pull.k) and by the elements the axis
// crosses (spr_pull_element.k) give the same law.
TEST_F(SprRun, RivetPulledOpenFollowsItsLawAndFails) {
  for (const char* deck : {"spr_pull_element.k", "spr_pull.k"}) {
    SCOPED_TRACE(deck);
    run_to_end("i='" + quentar_test::deck_path("connectors", deck) + "'");
    check_rivet(std::string(deck) == "spr_pull.k");
  }
}

void SprRun::check_rivet(bool report) const {
  const History h = read_history(folder_ / "spr.out");
  EXPECT_EQ(h.problems, "");
  const auto rows = h.rows_of("SPR id", 3);
  ASSERT_GT(rows.size(), 50u);
  const int damage = h.column("Damage"), fz = h.column("Force in Z-direction"), dn = h.column("Normal displacement");
  const int energy = h.column("Dissipated energy");
  double peak = 0.0;
  for (const auto& r : rows) {
    // Opening at 1 m/s; the law in the opening u: 100 (1 - (1 - u/3mm)^6)
    // up to 3 mm, then linear to 0 at 10 mm.
    const double u = r[dn];
    EXPECT_NEAR(u, r[0], 2e-5) << r[0];
    EXPECT_NEAR(r[damage], std::min(1.0, u / 0.01), 1e-3) << r[0];
    const double expected = u < 0.003 ? 100.0 * (1.0 - std::pow(1.0 - u / 0.003, 6)) : 100.0 * std::max(0.0, (0.01 - u) / 0.007);
    EXPECT_NEAR(r[fz], expected, 0.5) << r[0];
    peak = std::max(peak, r[fz]);
  }
  EXPECT_NEAR(peak, 100.0, 0.5);
  EXPECT_EQ(rows.back()[fz], 0.0);
  // Absorbed energy: 100 N x 3 mm x 6/7 + 100 N x 7 mm / 2.
  EXPECT_NEAR(rows.back()[energy], 0.3 * 6.0 / 7.0 + 0.35, 0.005);

  if (!report) return;
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("[ SPR CONNECTORS ]\n\n"
                      "  CONNECTOR ID                3\n"
                      "  TITLE                       rivet\n"
                      "  Slave part ID               1\n"
                      "  Master part ID              2\n"
                      "  Coordinate system ID        1\n"
                      "  R                           0.1\n"
                      "  h                           0.25\n"
                      "  mass                        0.0005\n"
                      "  Fn                          100.\n"
                      "  Ft                          50.\n"
                      "  dn                          0.01\n"
                      "  dt                          0.02\n"
                      "  xin                         0.3\n"
                      "  xit                         0.4\n"
                      "  a1                          1.\n"
                      "  a2                          1.\n"
                      "  a3                          1.\n\n"),
            std::string::npos)
      << info;
}

TEST_F(SprRun, RestartedRunContinuesTheRivet) {
  run();
  const std::string before = file("spr.out");
  const quentar_test::RunResult r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  quentar_test::expect_continued_rows(before, file("spr.out"));
}

TEST_F(SprRun, CommandErrorsEndTheRun) {
  struct ErrorCase {
    const char* name;
    const char* ids;
    const char* law1;
    const char* law2;
    const char* message;
  };
  const char* ids = "3, 1, 2, 1\n";
  const char* law1 = "0.1, 0.25, 1e-3, 100.0, 50.0, 0.01, 0.02, 0.3\n";
  const char* law2 = "0.4, 1.0, 1.0, 1.0\n";
  const ErrorCase cases[] = {
      {"unknown_part", "3, 1, 9, 1\n", law1, law2, " Invalid part ID"},
      {"unknown_csys", "3, 1, 2, 5\n", law1, law2, " Invalid coodinate system ID"},
      {"no_side", ids, "0.01, 0.05, 1e-3, 100.0, 50.0, 0.01, 0.02, 0.3\n", law2,
       " Can not find enough nodes near origin of coordinate system"},
      {"zero_dn", ids, "0.1, 0.25, 1e-3, 100.0, 50.0, 0, 0.02, 0.3\n", law2, " Invalid value"},
      {"xin_one", ids, "0.1, 0.25, 1e-3, 100.0, 50.0, 0.01, 0.02, 1.0\n", law2, " Invalid value"},
      {"zero_exponent", ids, law1, "0.4, 1.0, 0.0, 1.0\n", " Invalid value"},
  };
  std::ifstream in(quentar_test::deck_path("connectors", "spr_pull.k"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string deck = text.str();
  const std::string head = "*CONNECTOR_SPR\n\"rivet\"\n";
  const std::size_t at = deck.find(head);
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = deck.find("*BC_MOTION", at);
  for (const ErrorCase& c : cases) {
    const std::string name = std::string(c.name) + ".k";
    write_file(name, deck.substr(0, at) + head + c.ids + c.law1 + c.law2 + deck.substr(end));
    const quentar_test::RunResult r = quentar_test::run_quentar("i='" + name + "'", folder_);
    EXPECT_NE(r.status, 0) << c.name << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.name << "\n" << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << c.name;
  }
}

}  // namespace
