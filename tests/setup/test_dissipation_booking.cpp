// The split of the internal energy into the elastic energy a model stores
// and the plastic (viscous, damage) work it dissipated, through the
// executable, for every material family that dissipates: the plastic column
// never falls except by what the part's internal energy itself gives back
// (and then the elastic column is 0: the part holds nothing more), the
// elastic column is never negative, and the balance holds. The constants
// are the keyword reference's examples, and each hardening law also with a
// softening that brings its flow stress to 0. Before the booking kept the
// dissipation it had booked, a ceramic's plastic column swung to -0.008 J,
// the MMC rock's fell by 0.0002 of 0.0007 J, and those of the glass, the
// rock mass, the concretes, the fluid and the softening metals fell by
// 1e-7 to 2e-5 J.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

// One 1 mm hexahedron, its corner node 1 held, the opposite corner node at
// 80 m/s for 4 us (the soft soils and the foam, whose steps are longer, for
// `end`), with the material (ID 2) and its extra commands.
std::string driven_hex(const std::string& material, const std::string& end) {
  return "*UNIT_SYSTEM\nSI\n*NODE\n1, 0, 0, 0, 7\n2, 0.001, 0, 0, 0\n3, 0.001, 0.001, 0, 0\n4, 0, 0.001, 0, 0\n"
         "5, 0, 0, 0.001, 0\n6, 0.001, 0, 0.001, 0\n7, 0.001, 0.001, 0.001, 0\n8, 0, 0.001, 0.001, 0\n"
         "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n*PART\n1, 2\n*INITIAL_VELOCITY\n"
         "6, 1, 80.0, 0.0, 0.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n" +
         material + "*OUTPUT\n1e-6, 1e-7\n*TIME\n" + end + "\n*END\n";
}

struct Family {
  const char* name;
  const char* material;
  const char* end = "4e-6";
};

// The keyword reference's example of each family, then the softening cases.
const Family kFamilies[] = {
    {"JC", "*MAT_JC\n2, 8960.0, 124.0e9, 0.34\n90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0\n383.0, 0.9\n"},
    {"JC with EOS", "*EOS_GRUNEISEN\n1, 1.49, 2.02, 0.0\n*MAT_JC\n2, 8960.0, 124.0e9, 0.34, 0, 0, 1\n"
                    "90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0\n383.0, 0.9\n"},
    {"METAL", "*CURVE\n\"yield\"\n1\n0.0, 300.0e6\n1.0, 500.0e6\n*MAT_METAL\n2, 7800.0, 210.0e9, 0.3\n1\n"},
    {"CREEP", "*MAT_CREEP\n2, 7800.0, 200.0e9, 0.3\n250.0e6, 500.0e6, 0.3, 5.0, 300.0e6, 1.0e6\n"},
    {"VISCO_PLASTIC", "*MAT_VISCO_PLASTIC\n2, 1200.0, 3.0e9, 0.35\n50.0e6, 20.0e6, 10.0, 0.0, 0.0\n"},
    {"HSS", "*MAT_HSS\n2, 7800.0, 210.0e9, 0.3\n800.0e6, 500.0e6, 0.2\n"},
    {"ZA", "*PROP_THERMAL\n1, 1.7e-5, 383.0, 400.0, 0.9, 293.0\n*MAT_ZA\n2, 8960.0, 124.0e9, 0.34, 0, 1\n"
           "65.0e6, 0.0, 1.0, 0.0, 0.5, 0.0, 890.0e6, 0.0\n0.0028, 0.000115, 0.0, 0.0, 1.0\n"},
    {"TRIP", "*MAT_TRIP\n2, 7800.0, 200.0e9, 0.3\n0.0, -20.0, 1.0e-8, 0.0, -18.0, 1.0e-8, 5.0, 0.0\n"
             "0.0, -19.0, 1.0e-8, 0.0, -17.0, 1.0e-8, 5.0, 0.0\n600.0, 0.01, 1.0, 1.0, 0, 0.0, 3, 3\n0.0, 1.0\n"
             "*PROP_THERMAL\n3, 0.0, 500.0, 40.0, 0.9, 293.0\n"},
    {"FLUID", "*MAT_FLUID\n2, 1000.0, 2.2e9, 1.0e-3\n0.0\n"},
    {"CERAMIC", "*MAT_CERAMIC\n2, 3890.0, 152.0e9\n1.0, 0.5, 0.3, 0.5, 0.1, 300.0e6, 0.0, 0.0\n131.0e9\n"},
    {"JH_CERAMIC", "*MAT_JH_CERAMIC\n2, 3890.0, 152.0e9\n0.93, 0.31, 0.0, 0.6, 0.6, 1.0, 262.0e6, 0.0\n"
                   "0.0, 1.46e9, 1.0, 0.005, 1.0, 130.95e9, 0.0, 0.0\n0, 0.0, 2.79e9\n"},
    {"HJC_CONCRETE", "*MAT_HJC_CONCRETE\n2, 2440.0, 14.86e9\n0.79, 1.6, 0.61, 0.007, 48.0e6, 4.0e6, 1.0, 0.01\n"
                     "7.0, 16.0e6, 0.001, 800.0e6, 0.1, 0.04, 1.0, 85.0e9\n-171.0e9, 208.0e9\n"},
    {"CONCRETE", "*MAT_CONCRETE\n2, 2300.0, 12.0e9\n16.0e9, 20.0e9, 20.0e6, 600.0e6, 0.1, 3, 3.0e6, 40.0e6\n"
                 "1.0, 1.0, 0.001, 0.01\n"},
    {"GLASS", "*MAT_GLASS\n2, 2500.0, 70.0e9, 0.22\n0.0, 0.0, 50.0e6, 0.75e6\n"},
    {"HOEK_BROWN", "*MAT_HOEK_BROWN\n2, 2700.0, 50.0e9, 0.25\n100.0e6, 25.0, 75.0\n"},
    {"MMC", "*MAT_MMC\n2, 2600.0, 20.0e9\n100.0e6, 300.0e6, 200.0e6, 0.0, 0.1, 0.01, 0.1, 0.0\n"
            "30.0e9, 0.1, 0.01, 0.0, 1.0, 0.0, 0.0, 0.0\n"},
    {"GRANULAR", "*CURVE\n\"compaction\"\n1\n0.0, 0.0\n0.1, 50.0e6\n*CURVE\n\"strength\"\n2\n0.0, 1.0e5\n"
                 "100.0e6, 80.0e6\n*MAT_GRANULAR\n2, 1800.0, 100.0e6, 0.3\n1, 2\n", "4e-5"},
    {"FOAM", "*CURVE\n\"crush\"\n1\n0.0, 1.0e6\n0.8, 5.0e6\n*MAT_FOAM\n2, 100.0, 50.0e6, 0.0\n1, 0.1e6, 0.1\n", "1e-5"},
    {"MOONEY_RIVLIN", "*MAT_MOONEY_RIVLIN\n2, 1100.0, 2.0e9\n0.5e6, 0.1e6, 0.2e6, 1.0e-3\n"},
    // Softening that takes the flow stress of each hardening law to 0.
    {"JC softening", "*MAT_JC\n2, 8960.0, 124.0e9, 0.34\n90.0e6, -400.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0\n"
                     "383.0, 0.9\n"},
    {"JC_FIELD softening", "*MAT_JC_FIELD\n2, 8960.0, 124.0e9, 0.34\n90.0e6, -400.0e6, 0.3, 0.0, 0.0, 293.0, 1356.0, 1.0\n"},
    {"CREEP softening", "*MAT_CREEP\n2, 7800.0, 200.0e9, 0.3\n90.0e6, -400.0e6, 0.3, 5.0, 300.0e6, 1.0e6\n"},
    {"VISCO_PLASTIC softening", "*MAT_VISCO_PLASTIC\n2, 1200.0, 3.0e9, 0.35\n50.0e6, -300.0e6, 10.0, 0.0, 0.0\n"},
    {"HSS softening", "*MAT_HSS\n2, 7800.0, 210.0e9, 0.3\n100.0e6, -900.0e6, 0.2\n"},
    {"ZA softening", "*PROP_THERMAL\n1, 1.7e-5, 383.0, 400.0, 0.9, 293.0\n*MAT_ZA\n2, 8960.0, 124.0e9, 0.34, 0, 1\n"
                     "65.0e6, 0.0, 1.0, 0.0, 0.5, 0.0, -890.0e6, 0.0\n0.0028, 0.000115, 0.0, 0.0, 1.0\n"},
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

class DissipationBooking : public quentar_test::RunFolder, public ::testing::WithParamInterface<Family> {};

TEST_P(DissipationBooking, PlasticWorkNeverFallsAndTheBalanceHolds) {
  const Family& f = GetParam();
  std::ofstream(folder_ / "deck.k") << driven_hex(f.material, f.end);
  const auto r = quentar_test::run_quentar("i=deck.k", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  const auto energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_GE(energy.rows.size(), 10u);
  const int eb = energy.column("Energy balance");
  const int plastic = energy.column("Internal - plastic and viscous work");
  const int elastic = energy.column("Internal - elastic energy");
  const double given = energy.rows.front()[eb];
  ASSERT_GT(given, 0.0);
  double largest_plastic = 0.0;
  for (std::size_t i = 0; i < energy.rows.size(); ++i) {
    const auto& row = energy.rows[i];
    SCOPED_TRACE("t = " + std::to_string(row[0]));
    ASSERT_TRUE(std::isfinite(row[plastic]) && std::isfinite(row[elastic]) && std::isfinite(row[eb]));
    EXPECT_GE(row[elastic], -1e-12 * given);
    EXPECT_GE(row[plastic], 0.0);
    EXPECT_NEAR(row[eb], given, 0.005 * given);
    largest_plastic = std::max(largest_plastic, row[plastic]);
    if (i == 0) continue;
    const auto& before = energy.rows[i - 1];
    const double internal_drop = (before[elastic] + before[plastic]) - (row[elastic] + row[plastic]);
    const double plastic_drop = before[plastic] - row[plastic];
    if (plastic_drop <= 0.0) continue;
    // The part gave back more than it held as elastic energy: all it holds
    // is dissipation, and the plastic column falls by no more than that.
    EXPECT_LE(plastic_drop, internal_drop + 1e-5 * row[plastic]);
    EXPECT_LE(std::fabs(row[elastic]), 1e-12 * given);
  }
  // Every family here dissipates in this impact.
  EXPECT_GT(largest_plastic, 0.0);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, DissipationBooking, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
