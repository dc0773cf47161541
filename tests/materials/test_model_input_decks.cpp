// Set-up checks that each material model makes of its own moduli and
// ranges, as a user meets them: one card in a one-element deck run through
// the executable, which must stop at set-up with status 1 and name the
// command, the line and field of the value and the message.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/materials/deck_test_support.h"
#include "core/mesh/material_codes.h"

namespace {

// The decks are written into the test's folder; no deck folder is read.
class ModelInputDeck : public material_test::MaterialDeck {
 protected:
  ModelInputDeck() : MaterialDeck("") {}
};

struct Case {
  std::string keyword;
  std::string card;    // data lines; the first is line 18 of the deck
  std::string record;  // "line,field#text" of the error record
};

// Models whose elastic constants the common plausibility check of the
// material set-up does not see: each checks its own, with the common texts.
TEST_F(ModelInputDeck, ModelsOutsideTheCommonCheckRefuseTheirOwnElasticConstants) {
  const std::vector<Case> cases = {
      {"MAT_JC_FIELD", "1, 7850, -2.1e11, 0.3\n1e8, 1e8, 0.3", "18,3#Invalid Young's modulus"},
      {"MAT_JC_FIELD", "1, 7850, 2.1e11, 0.5\n1e8, 1e8, 0.3", "18,4#Invalid Poisson's ratio"},
      {"MAT_JC_FIELD", "1, 0, 2.1e11, 0.3\n1e8, 1e8, 0.3", "18,2#Invalid density"},
      {"MAT_TRIP", "1, 7850, -2.1e11, 0.3\n0, 0, 1e-9, 0, 0, 1e-9", "18,3#Invalid Young's modulus"},
      {"MAT_TRIP", "1, 7850, 2.1e11, 0.5\n0, 0, 1e-9, 0, 0, 1e-9", "18,4#Invalid Poisson's ratio"},
      {"MAT_TRIP", "1, 7850, 2.1e11, -0.1\n0, 0, 1e-9, 0, 0, 1e-9", "18,4#Invalid Poisson's ratio"},
      {"MAT_TISSUE_DISPERSED", "1, 1000, -1e5\n0, 0, 1e8", "18,3#Value must be larger than 0"},
      {"MAT_TISSUE_DISPERSED", "1, 1000, 1e5\n0, 0, -1e8", "19,3#Value must be larger than 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword + ": " + c.card);
    expect_card_error(c.keyword, c.card, c.record);
  }
}

// Moduli, exponents, fractions and strains of the other models that their
// point updates cannot take: refused at set-up instead of running to NaN
// stresses or to an invalid time step.
TEST_F(ModelInputDeck, ModelsRefuseModuliAndRangesTheirPointUpdatesCannotTake) {
  const std::vector<Case> cases = {
      // A gap strain of 1 closes no finite gap.
      {"MAT_HYBRIX", "1, 500, 1e8, 0.3\n2e9, 1.0, 1.0", "19,2#Invalid value"},
      {"MAT_HYBRIX", "1, 500, 1e8, 0.3\n-2e9, 0.01, 1.0", "19,1#Invalid value"},
      {"MAT_FORMING_R", "1, 7850, 2.1e11, 0.3\n1, 0, -1.0, 1.0, 1.0", "19,3#Invalid value"},
      {"MAT_FORMING_R", "1, 7850, 2.1e11, 0.3\n1, 0, 1.0, 1.0, -0.5", "19,5#Invalid value"},
      {"MAT_CABLE", "1, 1000, 1e9, 0.3\n-1e9", "19,1#Invalid value"},
      {"MAT_CREEP", "1, 7850, 2.1e11, 0.3\n1e8, 0, 1, -2", "19,4#Invalid value"},
      {"MAT_CREEP", "1, 7850, 2.1e11, 0.3\n1e8, 0, 1, 2, -1e8", "19,5#Invalid value"},
      {"MAT_ORTHOTROPIC_2", "1, 1500, 3e9, 0.3, 100e9\n0, 0, 0, 1, 0, 0, 0, 0\n1, 1.5", "20,2#Invalid value"},
      {"MAT_ORTHOTROPIC_2", "1, 1500, 3e9, 0.3, -100e9\n0, 0, 0, 1, 0, 0, 0, 0\n1, 0.5", "18,5#Invalid value"},
      // A negative fibre failure stress would fail the fibre at rest.
      {"MAT_ORTHOTROPIC_2", "1, 1500, 3e9, 0.3, 100e9\n0, 0, 0, 1, 0, 0, 0, 0\n1, 0.5, 0, 0, -1e8", "20,5#Invalid value"},
      {"MAT_FABRIC", "1, 800, 1e8, 0.3\n-50e9, 0.002\n0, 0, 0, 0, 0.5", "19,1#Invalid value"},
      // A used family behind an unused one.
      {"MAT_FABRIC", "1, 800, 1e8, 0.3\n50e9, 0.002\n0, 0, 0, 0, 0, 0.5", "20,6#Invalid value"},
      {"MAT_FABRIC", "1, 800, 1e8, 0.3\n50e9, 0.002\n0, 0, 0, 0, 0.6, -0.1", "20,6#Invalid value"},
      {"MAT_MULTILAYER_ORTHOTROPIC", "1, 1600, -140e9, 10e9, 5e9, 0.3\n10e9, 5e9, 4e9, 0.3, 0.4",
       "18,3#Value must be larger than 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword + ": " + c.card);
    expect_card_error(c.keyword, c.card, c.record);
  }
}

// The elastic pair of every card, checked where the card gives it: the
// shear and bulk modulus cards name the field of the bulk modulus when G
// above 1.5 K gives a negative Poisson's ratio (the bulk modulus of the
// concretes is field 1 of the second line, of the ceramics and MMC a field of
// the third), the cards of a bulk modulus alone name that, and the
// orthotropic and composite cards the field of the Poisson's ratio the set-up
// takes. A sound pair of the same card runs.
TEST_F(ModelInputDeck, ElasticPairsAreRefusedAtTheFieldOfTheConstantAtFault) {
  const std::string mmc_strength = "\n100.0e6, 300.0e6, 200.0e6, 0.0, 0.1, 0.01, 0.1, 0.0\n";
  const std::string jh_tail = "\n0.93, 0.31, 0.0, 0.6, 0.6, 1.0, 262.0e6, 0.0\n0.0, 1.46e9, 1.0, 0.005, 1.0, ";
  const std::string hjc_tail = "\n0.79, 1.6, 0.61, 0.007, 48.0e6, 4.0e6, 1.0, 0.01\n7.0, 16.0e6, 0.001, 800.0e6, "
                               "0.1, 0.04, 1.0, 85.0e9\n-171.0e9, 208.0e9";
  const std::string concrete_tail = ", 20.0e9, 20.0e6, 600.0e6, 0.1, 3, 3.0e6, 40.0e6\n1.0, 1.0, 0.001, 0.01";
  const std::string composite_tail =
      ", 0.3, 0.3, 4.0e9, 3.0e9, 3.0e9, 400.0e6, 300.0e6\n400.0e6, 300.0e6, 600.0e6, 80.0e6, 60.0e6, 50.0e6, "
      "0.05, 0.99\n0.5, 2.0, 0.03, 1.0, 4.0, 4.0, 4.0, 4.0\n0.0, 0.0, 0.0, 20.0, 0.0";
  const std::string tarver_tail =
      "\n0.0, 0.0, 0.0, 6.9e14, -1.7e10, 14.1, 1.41, 0.8867\n8.5e11, 1.8e10, 4.6, 1.3, 0.38, 1.02e10, 0.0, 0.0\n"
      "0.0, 0.667, 0.667, 0.333, 0.222, 1.0, 4.4e7, 4.0\n2.0, 2.0, 0.3, 0.5, 0.0, 8.5e-7, 6.6e-6, 0.0";
  struct PairCase {
    Case refused;
    std::string sound;  // the same card with a sound pair
  };
  const std::vector<PairCase> cases = {
      {{"MAT_MMC", "1, 2600.0, 50.0e9" + mmc_strength + "30.0e9, 0.1, 0.01",
        "20,1#Shear modulus above 1.5 times the bulk modulus gives a negative Poisson's ratio"},
       "1, 2600.0, 20.0e9" + mmc_strength + "30.0e9, 0.1, 0.01"},
      {{"MAT_MMC", "1, 2600.0, 20.0e9" + mmc_strength + "-30.0e9, 0.1, 0.01", "20,1#Invalid value"}, ""},
      {{"MAT_MMC", "1, 2600.0, -20.0e9" + mmc_strength + "30.0e9, 0.1, 0.01", "18,3#Invalid shear modulus"}, ""},
      {{"MAT_JH_CERAMIC", "1, 3890.0, 252.0e9" + jh_tail + "130.95e9, 0.0, 0.0\n0, 0.0, 2.79e9",
        "20,6#Shear modulus above 1.5 times the bulk modulus gives a negative Poisson's ratio"},
       "1, 3890.0, 152.0e9" + jh_tail + "130.95e9, 0.0, 0.0\n0, 0.0, 2.79e9"},
      {{"MAT_JH_CERAMIC", "1, 3890.0, 152.0e9" + jh_tail + "0.0, 0.0, 0.0\n0, 0.0, 2.79e9",
        "20,6#Invalid value"}, ""},
      {{"MAT_HJC_CONCRETE", "1, 2440.0, 134.86e9" + hjc_tail,
        "20,8#Shear modulus above 1.5 times the bulk modulus gives a negative Poisson's ratio"},
       "1, 2440.0, 14.86e9" + hjc_tail},
      {{"MAT_CERAMIC", "1, 3890.0, 252.0e9\n1.0, 0.5, 0.3, 0.5, 0.1, 300.0e6, 0.0, 0.0\n131.0e9",
        "20,1#Shear modulus above 1.5 times the bulk modulus gives a negative Poisson's ratio"},
       "1, 3890.0, 152.0e9\n1.0, 0.5, 0.3, 0.5, 0.1, 300.0e6, 0.0, 0.0\n131.0e9"},
      {{"MAT_CONCRETE", "1, 2300.0, 32.0e9\n16.0e9" + concrete_tail,
        "19,1#Shear modulus above 1.5 times the bulk modulus gives a negative Poisson's ratio"},
       "1, 2300.0, 12.0e9\n16.0e9" + concrete_tail},
      {{"MAT_CONCRETE_2018", "1, 2300.0, 12.0e9\n-16.0e9" + concrete_tail, "19,1#Invalid value"},
       "1, 2300.0, 12.0e9\n16.0e9" + concrete_tail},
      {{"MAT_LEE_TARVER", "1, 1842.0, 3.5e12" + tarver_tail,
        "18,3#Shear modulus above 1.5 times the bulk modulus gives a negative Poisson's ratio"},
       "1, 1842.0, 3.5e9" + tarver_tail},
      {{"MAT_BERGSTROM_BOYCE",
        "1, 1200.0, -1.0e9\n1.0e6, 3.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0\n0.5e6, 0.0, 0.0, 4.0, 1.0e-4",
        "18,3#Invalid value"},
       "1, 1200.0, 1.0e9\n1.0e6, 3.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0\n0.5e6, 0.0, 0.0, 4.0, 1.0e-4"},
      {{"MAT_ORTHOTROPIC",
        "1, 1600.0, 140.0e9, 10.0e9, 5.0e9, 0.6, 0.4\n0.0, 0.0, 2.0e9, 1.5e9, 50.0e6, 200.0e6, 1.0, 70.0e6",
        "18,6#Invalid Poisson's ratio"}, ""},
      {{"MAT_MULTILAYER_ORTHOTROPIC",
        "1, 1600.0, 140.0e9, 10.0e9, 5.0e9, 0.6\n10.0e9, 5.0e9, 0.0, 0.3, 0.4, 0.015, 0.01, 0.0\n2.0, 0.0, 90.0",
        "18,6#Invalid value"}, ""},
      {{"MAT_COMPOSITE", "1, 1900.0, 25.0e9, 25.0e9, 10.0e9\n0.6" + composite_tail, "19,1#Invalid Poisson's ratio"},
       "1, 1900.0, 25.0e9, 25.0e9, 10.0e9\n0.1" + composite_tail},
      {{"MAT_COMPOSITE_WOVEN", "1, 1900.0, 25.0e9, 25.0e9, 10.0e9\n0.6" + composite_tail,
        "19,1#Invalid Poisson's ratio"}, ""},
      {{"MAT_ELASTIC", "1, 7850, 2.1e11, 0.5", "18,4#Invalid Poisson's ratio"}, "1, 7850, 2.1e11, 0.3"},
      {{"MAT_HOEK_BROWN", "1, 2600, 2.1e10, -0.1\n1e8, 10, 50", "18,4#Invalid Poisson's ratio"}, ""},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.refused.keyword + ": " + c.refused.card);
    expect_card_error(c.refused.keyword, c.refused.card, c.refused.record);
    if (c.sound.empty()) continue;
    std::ofstream(folder_ / "sound.k") << card_deck(c.refused.keyword, c.sound);
    const quentar_test::RunResult r = quentar_test::run_quentar("i=sound.k", folder_);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
  }
}

}  // namespace
