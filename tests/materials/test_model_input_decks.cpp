// Set-up checks that each material model makes of its own moduli and
// ranges, as a user meets them: one card in a one-element deck run through
// the executable, which must stop at set-up with status 1 and name the
// command, the line and field of the value and the message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/materials/deck_test_support.h"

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

}  // namespace
