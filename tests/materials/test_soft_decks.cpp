// The foam, fluid and rubber materials as a user meets them: small decks of
// tests/decks/soft run through the executable, checked on the material
// report and on the stresses of element.out against each model's own law.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/materials/deck_test_support.h"

namespace {

using quentar_test::History;

class SoftDeck : public material_test::MaterialDeck {
 protected:
  SoftDeck() : MaterialDeck("soft") {}
};

// A uniaxial stretch of a hyperelastic block, checked row by row beyond a
// stretch of 1.2: the axial stress less the lateral one against the law,
// the lateral stress near 0. The stretch comes from the axial logarithmic
// strain; the block must reach a stretch of 1.9.
template <typename Law>
void check_uniaxial_stretch(const History& h, const char* strain, const char* axial, const char* lateral, Law law,
                            double tolerance) {
  const int e = h.column(strain), sa = h.column(axial), sl = h.column(lateral);
  int checked = 0;
  double largest = 0.0;
  for (const auto& r : h.rows) {
    const double l = std::exp(r[e]);
    largest = std::max(largest, l);
    if (l < 1.2) continue;
    const double expected = law(l);
    EXPECT_NEAR(r[sa] - r[sl], expected, tolerance * expected) << "stretch " << l;
    EXPECT_NEAR(r[sl], 0.0, 0.03 * expected) << "stretch " << l;
    ++checked;
  }
  EXPECT_GE(checked, 10);
  EXPECT_GT(largest, 1.9);
}

TEST_F(SoftDeck, FoamCrushedInUniaxialStrainStaysOnItsPlateau) {
  run("foam_crush.k");
  EXPECT_EQ(report_value("lcid"), "7");
  const History h = element_rows(15);
  const int sxx = h.column("Stress XX"), szz = h.column("Stress ZZ");
  int plateau = 0;
  for (const auto& r : h.rows) {
    const double strain = 0.2 * r[0] / 1e-3;  // nominal axial compression
    EXPECT_NEAR(r[sxx], 0.0, 1e3) << "t = " << r[0];
    if (strain < 0.12) continue;
    ++plateau;
    EXPECT_NEAR(r[szz], -1e6, 2e4) << "t = " << r[0];
  }
  EXPECT_GE(plateau, 6);
  // Before crushing the stress is elastic: E times the logarithmic strain.
  for (const auto& r : h.rows) {
    const double strain = 0.2 * r[0] / 1e-3;
    if (strain > 0.08 || strain < 0.03) continue;
    EXPECT_NEAR(r[szz], 1e7 * std::log(1.0 - strain), 0.05 * 1e7 * strain) << "t = " << r[0];
  }
}

TEST_F(SoftDeck, FluidCarriesThePressureOfItsBulkLawAndNoStaticShear) {
  run("fluid_compression.k");
  EXPECT_EQ(report_value("Pressure cut-off"), "-1.0000E+20");
  EXPECT_EQ(report_value("Bulk modulus"), "2.2000E+09");
  const History h = element_rows(15);
  const int sxx = h.column("Stress XX"), syy = h.column("Stress YY"), szz = h.column("Stress ZZ");
  for (const auto& r : h.rows) {
    const double ev = std::log(1.0 - 0.02 * r[0] / 1e-3);
    EXPECT_NEAR(r[szz], 2.2e9 * ev, 0.02 * std::fabs(2.2e9 * ev)) << "t = " << r[0];
    EXPECT_NEAR(r[sxx], r[szz], 0.02 * std::fabs(r[szz])) << "t = " << r[0];
    EXPECT_NEAR(r[syy], r[szz], 0.02 * std::fabs(r[szz])) << "t = " << r[0];
  }
}

TEST_F(SoftDeck, RubberStretchedUniaxiallyFollowsItsStrainEnergy) {
  run("rubber_stretch.k");
  // Reported bulk modulus as given; the equivalent E = 6 (C1 + C2).
  EXPECT_EQ(report_value("Bulk modulus"), "1.0000E+09");
  EXPECT_EQ(report_value("C1"), "5.0000E+05");
  check_uniaxial_stretch(
      element_rows(15), "Strain ZZ", "Stress ZZ", "Stress XX",
      [](double l) { return 2.0 * (5e5 + 1e5 / l) * (l * l - 1.0 / l); }, 0.02);
}

TEST_F(SoftDeck, SetUpRejectsParametersThatWouldDivideByZero) {
  struct Case {
    const char* deck;
    const char* message;
  };
  const Case cases[] = {
      {"rubber_bulk_too_small.k", "Inconsistent elastic properties"},
      {"fluid_zero_bulk.k", "Value must be larger than 0"},
      {"fluid_negative_viscosity.k", "Invalid value"},
      {"tissue_zero_angle.k", "Angle of separation is equal to zero for two family model"},
  };
  for (const Case& c : cases) {
    const std::string out = run_failing(c.deck);
    EXPECT_NE(out.find(c.message), std::string::npos) << c.deck << "\n" << out;
  }
}

}  // namespace

namespace {

// JWL pressure A e^(-R1 V) + B e^(-R2 V) + omega e.
double jwl(double A, double B, double R1, double R2, double omega, double V, double e) {
  return A * std::exp(-R1 * V) + B * std::exp(-R2 * V) + omega * e;
}

}  // namespace

TEST_F(SoftDeck, ExplosiveIgnitedByCompressionReachesThePressureOfItsProducts) {
  run("explosive_ignition.k");
  EXPECT_EQ(report_value("Shear modulus"), "3.5000E+09");
  EXPECT_EQ(report_value("e0_r"), "6.9000E+09");
  const History h = element_rows(15);
  const int sxx = h.column("Stress XX"), szz = h.column("Stress ZZ"), ezz = h.column("Strain ZZ");
  // Before the reaction has grown the unreacted solid carries a few hundred
  // MPa at most.
  const auto first = h.rows.front();
  EXPECT_GT(-first[szz], 0.0);
  EXPECT_LT(-first[szz], 1e9);
  // Energy per initial volume: the chemical energy plus the energy at which
  // the unreacted form is at rest (-(A_u e^-R1_u + B_u e^-R2_u) / omega_u).
  const double eu0 = -(7.8e13 * std::exp(-11.3) - 5.0e9 * std::exp(-1.13)) / 0.8938;
  const auto last = h.rows.back();
  const double V = std::exp(last[ezz]);
  const double expected = jwl(6.5467e11, 7.1236e9, 4.45, 1.2, 0.35, V, (6.9e9 + eu0) / V);
  EXPECT_NEAR(V, 0.98, 5e-3);
  EXPECT_NEAR(-last[szz], expected, 0.03 * expected);
  EXPECT_NEAR(last[sxx], last[szz], 1e-3 * expected);  // the products carry no shear
}

TEST_F(SoftDeck, TissueStretchedAlongItsFibresAddsTheFibreStress) {
  run("tissue_stretch.k");
  EXPECT_EQ(report_value("Number of fibers"), "1");
  EXPECT_EQ(report_value("kappa"), "1.0000E+08");
  check_uniaxial_stretch(
      element_rows(15), "Strain XX", "Stress XX", "Stress YY",
      [](double l) { return 2e5 * (l * l - 1.0 / l) + 1e5 * l * (std::exp((l * l - 1.0) / 2.0) - 1.0); }, 0.03);
}

TEST_F(SoftDeck, ViscousFoamCrushesOnItsCurveAndUnloadsWithItsVolumePower) {
  run("viscous_foam_crush.k");
  EXPECT_EQ(report_value("lc_e"), "7");
  EXPECT_EQ(report_value("lc_v"), "0");
  EXPECT_EQ(report_value("sig_cap"), "1.0000E+20");
  const History h = element_rows(15);
  const int sxx = h.column("Stress XX"), szz = h.column("Stress ZZ"), ezz = h.column("Strain ZZ");
  double J_min = 1.0;
  int loading = 0, unloading = 0;
  for (const auto& r : point_rows(h, 1)) {
    const double J = std::exp(r[ezz]);  // uniaxial strain: J is the axial stretch
    EXPECT_NEAR(r[sxx], 0.0, 2e4) << "t = " << r[0];
    if (J <= J_min) {
      J_min = J;
      EXPECT_NEAR(-r[szz], std::min(1e7 * (1.0 - J), 1e6), 3e4) << "t = " << r[0];
      ++loading;
    } else if (r[0] > 8e-4) {
      EXPECT_NEAR(-r[szz], 1e6 * std::pow(J_min / J, 2.0), 3e4) << "t = " << r[0];
      ++unloading;
    }
  }
  EXPECT_GE(loading, 10);
  EXPECT_GE(unloading, 3);
  EXPECT_LT(J_min, 0.87);
}

namespace {

// The model's approximation of the inverse Langevin function.
double inverse_langevin_approximation(double x) {
  if (std::fabs(x) < 0.8413599729537964) return 1.314460039138794 * std::tan(1.589859962463379 * x) + 0.912090003490448 * x;
  return std::fabs(x) < 1.0 ? 1.0 / (std::copysign(1.0, x) - x) : 100.0;
}

}  // namespace

TEST_F(SoftDeck, ElastomerStretchedUniaxiallyFollowsTheEightChainLaw) {
  run("elastomer_stretch.k");
  EXPECT_EQ(report_value("bulk"), "1.0000E+09");
  EXPECT_EQ(report_value("lam_lock"), "5.");
  const double beta = inverse_langevin_approximation(0.2);
  check_uniaxial_stretch(
      element_rows(15), "Strain ZZ", "Stress ZZ", "Stress XX",
      [beta](double l) {
        const double chain = std::sqrt((l * l + 2.0 / l) / 3.0);
        return 1e6 * inverse_langevin_approximation(chain / 5.0) / (chain * beta) * (l * l - 1.0 / l);
      },
      0.02);
}

// Simple shear of the eight-chain network, F = I + g e_x e_z: the element
// hands the model the gradient in its unrotated axes, where the stretch
// tensor C = F^T F = R^T B R stands for the left tensor B = F F^T, and
// turns the stress back by R. The forces on the held top face therefore
// follow B: shear force mu' g A and normal force -mu' g^2 / 3 A (a normal
// stress along the shearing direction x, none across the sheared layer;
// with C in the global axes it would be +2 mu' g^2 / 3 A), so their ratio
// is -g / 3. mu' = mu L^-1(l / 5) / (l L^-1(1 / 5)), l^2 = 1 + g^2 / 3.
TEST_F(SoftDeck, ElastomerInSimpleShearLoadsItsFacesAsTheLeftStretchTensorSays) {
  run("elastomer_simple_shear.k");
  const History h = quentar_test::read_history(folder_ / "prescribed.out");
  ASSERT_EQ(h.problems, "");
  const int fx = h.column("Reaction force in X-direction"), fz = h.column("Reaction force in Z-direction");
  const int ux = h.column("Displacement in X-direction");
  const double beta = inverse_langevin_approximation(0.2);
  int checked = 0;
  for (const auto& r : h.rows) {
    const double g = r[static_cast<std::size_t>(ux)] / 0.001;
    if (g < 0.1) continue;
    const double l = std::sqrt(1.0 + g * g / 3.0);
    const double mu = 1e6 * inverse_langevin_approximation(l / 5.0) / (l * beta);
    EXPECT_NEAR(r[static_cast<std::size_t>(fx)], mu * g * 1e-6, 0.02 * mu * g * 1e-6) << "g = " << g;
    EXPECT_NEAR(r[static_cast<std::size_t>(fz)] / r[static_cast<std::size_t>(fx)], -g / 3.0, 0.01 * g / 3.0)
        << "g = " << g;
    ++checked;
  }
  EXPECT_GE(checked, 15);
  ASSERT_FALSE(h.rows.empty());
  EXPECT_GT(h.rows.back()[static_cast<std::size_t>(ux)], 0.49e-3);  // g = 0.5 at the end
  quentar_test::expect_energy_balance_within_work(folder_, 0.01);
}

TEST_F(SoftDeck, PowderBurnReportsItsParametersAndCurve) {
  run("powder_burn_report.k");
  EXPECT_EQ(report_value("Type"), "powder burn");
  EXPECT_EQ(report_value("gamma"), "1.25");
  EXPECT_EQ(report_value("lcid"), "12");
  EXPECT_EQ(report_value("p0"), "1.0000E+05");
}

namespace {

// The energy balance of energy.out stays within 3 % of `scale` of its start
// value; the scale is the start value itself when none is given.
void expect_energy_balance(const History& energy, double scale = 0.0) {
  const int eb = energy.column("Energy balance");
  const double initial = energy.rows.front()[eb];
  if (scale == 0.0) scale = initial;
  ASSERT_GT(scale, 0.0);
  for (const auto& r : energy.rows) EXPECT_NEAR(r[eb], initial, 0.03 * scale) << "t = " << r[0];
}

}  // namespace

// The rod is the coarse one of tests/decks/metal/taylor_mesh_coarse.k (104
// elements for the 525 of the deck's mesh, the same mass and the same share
// of it in the nodes the wall stops): the kinetic energy falls to 5 % and
// comes back to 91 % as on the deck's mesh, and the balance stays within
// 2.8 % of its start (2.4 % on the deck's mesh).
TEST_F(SoftDeck, RubberRodCompressedOnAWallSpringsBackWithItsEnergy) {
  std::ifstream in(quentar_test::deck_path("soft", "rubber_rod_impact.k"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string mesh = "../../../examples/taylor_mesh.k";
  const std::size_t at = text.find(mesh);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, mesh.size(), quentar_test::deck_path("metal", "taylor_mesh_coarse.k"));
  std::ofstream(folder_ / "rubber_rod.k") << text;
  run_to_end("i=rubber_rod.k");
  const History energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_GE(energy.rows.size(), 100u);
  expect_energy_balance(energy);
  const int ek = energy.column("Kinetic  - physical energy of deformable bodies");
  const double initial = energy.rows.front()[ek];
  double lowest = initial, after = 0.0;
  for (const auto& r : energy.rows) {
    lowest = std::min(lowest, r[ek]);
    if (r[0] > 0.6e-3 && r[0] < 0.9e-3) after = std::max(after, r[ek]);
  }
  EXPECT_LT(lowest, 0.1 * initial);  // the motion is stored as strain energy
  EXPECT_GT(after, 0.8 * initial);   // and given back
}

TEST_F(SoftDeck, FoamRodCrushedOnAWallTakesUpItsKineticEnergy) {
  run("foam_rod_impact.k");
  const History energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_GE(energy.rows.size(), 50u);
  expect_energy_balance(energy);
  const int ek = energy.column("Kinetic  - physical energy of deformable bodies");
  const int ep = energy.column("Internal - plastic and viscous work");
  const double initial = energy.rows.front()[ek];
  EXPECT_LT(energy.rows.back()[ek], 0.2 * initial);
  EXPECT_GT(energy.rows.back()[ep], 0.8 * initial);
}

TEST_F(SoftDeck, DamagedFoamIsErodedOrCarriesNoStressByItsFailureType) {
  run("foam_damage.k");
  EXPECT_NE(file("quentar.info").find("  Failure type                element erosion"), std::string::npos);
  // Part 1 (erosion): eroded for material failure once the strain passes 2 %
  // (at 1 m/s over 1 mm, after 20 microseconds); part 2 (zero stress) stays.
  const auto eroded = quentar_test::read_eroded_elements(folder_ / "eroded_elements.info");
  ASSERT_EQ(eroded.size(), 1u);
  EXPECT_EQ(eroded[0].element, 1);
  EXPECT_EQ(eroded[0].code, 4);
  EXPECT_GT(eroded[0].time, 1.9e-5);
  EXPECT_LT(eroded[0].time, 2.3e-5);
  const History h = element_rows(20);
  const int szz = h.column("Stress ZZ"), ezz = h.column("Strain ZZ"), damage = h.column("Damage");
  int intact = 0, failed = 0;
  for (const int e : {1, 2}) {
    for (const auto& r : point_rows(h, e)) {
      if (r[ezz] < 0.0195) {
        EXPECT_NEAR(r[szz], 1e7 * r[ezz], 0.01 * 1e7 * r[ezz]) << "element " << e << ", t = " << r[0];
        EXPECT_NEAR(r[damage], r[ezz] / 0.02, 0.05) << "element " << e << ", t = " << r[0];
        ++intact;
      } else if (r[0] > 2.1e-5) {
        // Only the largest principal stress, the axial one, is removed.
        EXPECT_NEAR(r[szz], 0.0, 1.0) << "element " << e << ", t = " << r[0];
        if (e == 2) {
          EXPECT_EQ(r[damage], 1.0) << "t = " << r[0];
          EXPECT_GT(r[ezz], 0.021) << "t = " << r[0];  // still stretched
        }
        ++failed;
      }
    }
  }
  EXPECT_GE(intact, 14);
  EXPECT_GE(failed, 14);
}

TEST_F(SoftDeck, FoamBlockCrushedByARigidPlateTakesUpItsKineticEnergy) {
  run("foam_block_plate.k");
  const History energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_GE(energy.rows.size(), 150u);
  expect_energy_balance(energy);
  const int ek = energy.column("Kinetic  - rigid bodies"), ep = energy.column("Internal - plastic and viscous work");
  const double initial = energy.rows.front()[ek];
  EXPECT_NEAR(initial, 0.5 * 7850 * 0.014 * 0.014 * 0.002 * 100.0, 1e-3 * initial);
  EXPECT_GT(energy.rows.back()[ep], 0.7 * initial);  // crushed foam
  // The plate: on the crush plateau (1.5 to 5 mm down, the gap being
  // 0.5 mm) the foam pushes back with its crush strength times its face,
  // 0.2 MPa x 100 mm^2; the plate stops and is thrown back slowly.
  const History rigid = quentar_test::read_history(folder_ / "rigid.out");
  EXPECT_EQ(rigid.problems, "");
  const int dz = rigid.column("Displacement of the rigid body in Z-direction");
  const int vz = rigid.column("Velocity of the rigid body in Z-direction");
  const int fz = rigid.column("Resulting force acting on the rigid body in Z-direction");
  // The force swings about the plateau with the element waves: each sample
  // within 3.5 N of it, their mean within 1 N.
  int plateau = 0;
  double deepest = 0.0, sum = 0.0;
  for (const auto& r : rigid.rows) {
    deepest = std::min(deepest, r[dz]);
    if (r[dz] < -1.5e-3 && r[dz] > -5e-3 && r[vz] < 0.0) {
      EXPECT_NEAR(r[fz], 20.0, 3.5) << "t = " << r[0];
      sum += r[fz];
      ++plateau;
    }
  }
  EXPECT_GE(plateau, 20);
  EXPECT_NEAR(sum / std::max(plateau, 1), 20.0, 1.0);
  EXPECT_LT(deepest, -6e-3);
  EXPECT_GT(deepest, -9e-3);
  EXPECT_GT(rigid.rows.back()[vz], 0.0);
  EXPECT_LT(rigid.rows.back()[vz], 6.0);
}

TEST_F(SoftDeck, RubberBlockStretchedAndReleasedSwingsWithTheWorkPutIn) {
  run("rubber_block_release.k");
  const History energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_GE(energy.rows.size(), 400u);
  const int ee = energy.column("Internal - elastic energy"), ek = energy.column("Kinetic  - physical energy of deformable bodies");
  const int ew = energy.column("External - mechanical work");
  const double work = energy.rows.back()[ew];
  EXPECT_GT(work, 0.1);
  expect_energy_balance(energy, work);
  double at_release = 0.0, swing = 0.0;
  for (const auto& r : energy.rows) {
    if (r[0] <= 2e-3) {
      at_release = r[ee];
    } else {
      EXPECT_EQ(r[ew], work) << "t = " << r[0];  // released: no more work
      swing = std::max(swing, r[ek]);
    }
  }
  // Pulled slowly to a stop, the block holds the work as strain energy,
  // and once released swings most of it into motion.
  EXPECT_NEAR(at_release, work, 0.03 * work);
  EXPECT_GT(swing, 0.7 * work);
}

TEST_F(SoftDeck, ExplosiveColumnInitiatedAtOneEndCarriesASteadyReactionFront) {
  run("explosive_column.k");
  const History h = element_rows(100);
  const int szz = h.column("Stress ZZ");
  // Arrival of the front: the first time an element's pressure exceeds 5 GPa.
  std::vector<double> arrival;
  for (const int e : {10, 15, 20, 25}) {
    double t = -1.0;
    for (const auto& r : point_rows(h, e)) {
      if (-r[szz] > 5e9) {
        t = r[0];
        break;
      }
    }
    ASSERT_GT(t, 0.0) << "element " << e;
    arrival.push_back(t);
  }
  // Equal times over equal distances (5 mm): a steady front.
  const double mean = (arrival.back() - arrival.front()) / 3.0;
  for (std::size_t i = 1; i < arrival.size(); ++i)
    EXPECT_NEAR(arrival[i] - arrival[i - 1], mean, 0.1 * mean) << "between elements " << 5 + 5 * i << " and " << 10 + 5 * i;
  // A reaction front, faster than the sound of the unreacted solid.
  EXPECT_GT(5e-3 / mean, 3000.0);
}
