// Element kinematics and strain increments of the nine solid types, as
// tables over the types: set-up geometry, rigid motion, a one-step stretch,
// patch tests with linear displacement fields on distorted meshes, and the
// treatment of elements that turn inside out.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/elements/work_rates.h"
#include "core/stages/element_activation.h"
#include "tests/elements/element_test_support.h"

using namespace element_test;

namespace {

class Kinematics : public ElementPools, public ::testing::WithParamInterface<int> {
 protected:
  static void expect_matrix(const double* got, const Mat3& want, double tol, const char* what, std::int64_t k) {
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " at point " << k << " entry " << i;
  }

  // Moves every node: x = map(X) + shift, X the initial coordinates.
  static void deform(const PatchMesh& mesh, const Mat3& map, const Vec3& shift = {0, 0, 0}) {
    std::vector<Vec3> x = mesh.x;
    for (Vec3& v : x) {
      v = mat_vec(map, v);
      for (int d = 0; d < 3; ++d) v[d] += shift[d];
    }
    set_coordinates(x);
  }

  static double element_volume(const SolidArrays& a, int e0) {
    const int p = kTypePoints[a.type - 1];
    double v = 0.0;
    for (int k = 0; k < p; ++k) v += a.volume[std::int64_t{e0} * p + k];
    return v;
  }
};

// A sheared, scaled cell: every element is affine, so its exact volume is
// known and its point volumes must sum to it times the rule's weight sum.
TEST_P(Kinematics, SetUpGivesIdentityAndThePointVolumesSumToTheElementVolume) {
  const int type = GetParam();
  const Mat3 map = {1.2, 0.1, 0.0, 0.3, 0.9, 0.05, -0.1, 0.2, 1.1};
  install(type, make_patch(type, 1, 0.0, 0.0, map));
  set_up(type);
  const SolidArrays a = solid_arrays(type);
  const double cell = det_3x3(map.data());
  const double exact = cell / elements_per_cell(type);
  // The point coordinates of tetc sum to 0.99999 and those of pric to
  // 0.9999999, so their Jacobians are exact only to that order.
  const double tol = type == ELEMENT_TETC ? 2e-4 : (type == ELEMENT_PRIC ? 3e-6 : 1e-13);
  double total = 0.0;
  for (int e0 = 0; e0 < a.count; ++e0) {
    const double v = element_volume(a, e0);
    EXPECT_NEAR(v, exact * rule_volume_factor(type), tol * exact) << "element " << e0 + 1;
    total += v;
  }
  EXPECT_NEAR(total, cell * rule_volume_factor(type), tol * cell);
  for (std::int64_t k = 0; k < points_of(type); ++k) expect_matrix(a.fmat + 9 * k, identity3(), 1e-13, "F", k);
  EXPECT_TRUE(erosions().empty());
}

TEST_P(Kinematics, RigidRotationKeepsVolumesAndGivesZeroStrainIncrements) {
  const int type = GetParam();
  const PatchMesh mesh = make_patch(type, 2, 0.15, 0.02);
  install(type, mesh);
  set_up(type);
  const Mat3 q = rotation({1.0, -2.0, 0.5}, 1.1);
  deform(mesh, q, {3.0, -1.0, 2.0});
  strain_step(type);
  const SolidArrays a = solid_arrays(type);
  for (std::int64_t k = 0; k < points_of(type); ++k) {
    EXPECT_NEAR(a.volume[k], a.inivol[k], 1e-13 * a.inivol[k]) << k;
    expect_matrix(a.fmat + 9 * k, q, 1e-12, "F", k);
    expect_matrix(a.rmat + 9 * k, q, 1e-12, "R", k);
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(a.umat[6 * k + i], i < 3 ? 1.0 : 0.0, 1e-12) << k;
      EXPECT_NEAR(a.deps[6 * k + i], 0.0, 1e-12) << k;
      EXPECT_NEAR(a.strain[6 * k + i], 0.0, 1e-12) << k;
    }
  }
  EXPECT_TRUE(erosions().empty());
}

TEST_P(Kinematics, OneStepStretchGivesTheMidStepIncrement) {
  const int type = GetParam();
  const PatchMesh mesh = make_patch(type, 1, 0.1, 0.0);
  install(type, mesh);
  set_up(type);
  const double lambda = 1.1;
  const Mat3 f = {lambda, 0, 0, 0, 1, 0, 0, 0, 1};
  deform(mesh, f);
  strain_step(type);
  // (lambda - 1)(1 + 1/lambda)/2 along x, nothing else; hexl and pril then
  // put the logarithmic volume strain ln(lambda) on the trace.
  double de[6] = {(lambda - 1.0) * (1.0 + 1.0 / lambda) / 2.0, 0, 0, 0, 0, 0};
  if (type == ELEMENT_HEXL || type == ELEMENT_PRIL) {
    const double d = (std::log(lambda) - de[0]) / 3.0;
    for (int i = 0; i < 3; ++i) de[i] += d;
  }
  // Two equal principal stretches: the closed-form decomposition keeps about
  // ten digits there.
  const SolidArrays a = solid_arrays(type);
  for (std::int64_t k = 0; k < points_of(type); ++k)
    for (int i = 0; i < 6; ++i) {
      EXPECT_NEAR(a.deps[6 * k + i], de[i], 1e-9) << "point " << k << " component " << i;
      EXPECT_NEAR(a.strain[6 * k + i], de[i], 1e-9) << "point " << k << " component " << i;
    }
}

// Linear displacement fields on meshes with moved corners and curved
// higher-order elements: every point reproduces F = I + G exactly, and so
// its stretch, rotation and increment.
TEST_P(Kinematics, PatchTestReproducesLinearDisplacementFields) {
  const int type = GetParam();
  const PatchMesh mesh = make_patch(type, 2, 0.15, 0.02);
  install(type, mesh);
  set_up(type);
  const Mat3 f = {1.04, 0.02, -0.03, 0.05, 0.97, 0.01, -0.02, 0.03, 1.06};
  deform(mesh, f, {0.5, 0.25, -0.1});
  strain_step(type);
  const SolidArrays a = solid_arrays(type);
  const std::array<double, 6> de = expected_increment(type, f);
  for (std::int64_t k = 0; k < points_of(type); ++k) {
    expect_matrix(a.fmat + 9 * k, f, 1e-11, "F", k);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a.deps[6 * k + i], de[i], 1e-11) << "point " << k << " component " << i;
  }
  // A second step with the same field gives no further increment.
  strain_step(type, 2.0e-3);
  for (std::int64_t k = 0; k < points_of(type); ++k)
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a.deps[6 * k + i], 0.0, 1e-12) << k;
  EXPECT_TRUE(erosions().empty());
}

// Mirroring the mesh turns every element inside out: each is eroded once,
// with code 5, and stays eroded; no element is left active with a
// non-positive volume.
TEST_P(Kinematics, ElementsTurnedInsideOutAreErodedOnce) {
  const int type = GetParam();
  const PatchMesh mesh = make_patch(type, 1, 0.1, 0.0);
  install(type, mesh);
  set_up(type);
  deform(mesh, {-1, 0, 0, 0, 1, 0, 0, 0, 1});
  strain_step(type);
  const SolidArrays a = solid_arrays(type);
  ASSERT_EQ(static_cast<int>(erosions().size()), a.count);
  for (int e = 1; e <= a.count; ++e) {
    EXPECT_EQ(erosions()[e - 1][0], e);
    EXPECT_EQ(erosions()[e - 1][1], type);
    EXPECT_EQ(erosions()[e - 1][2], 5);
    EXPECT_EQ(a.fail[e - 1], 1);
  }
  strain_step(type, 2.0e-3);
  EXPECT_EQ(static_cast<int>(erosions().size()), a.count);
}

// The same at set-up (time 0), for every type, the cubic hexahedron too.
TEST_P(Kinematics, ElementsInsideOutAtSetUpAreEroded) {
  const int type = GetParam();
  install(type, make_patch(type, 1, 0.0, 0.0, {-1, 0, 0, 0, 1, 0, 0, 0, 1}));
  set_up(type);
  const SolidArrays a = solid_arrays(type);
  EXPECT_EQ(static_cast<int>(erosions().size()), a.count);
  for (int e = 1; e <= a.count; ++e) EXPECT_EQ(a.fail[e - 1], 1);
}

// Rigid hexahedra and tetl keep their time-0 geometry; the other types are
// recomputed every step.
TEST_P(Kinematics, RigidElementsKeepTheirSetUpGeometryWhereTheTypeSkipsThem) {
  const int type = GetParam();
  const PatchMesh mesh = make_patch(type, 1);
  install(type, mesh, 4);
  set_up(type);
  deform(mesh, {1.2, 0, 0, 0, 1, 0, 0, 0, 1});
  strain_step(type);
  const SolidArrays a = solid_arrays(type);
  const bool skipped = type == ELEMENT_TETL || solid_family(type) == 1;
  for (std::int64_t k = 0; k < points_of(type); ++k) {
    if (skipped) {
      EXPECT_EQ(a.volume[k], a.inivol[k]) << k;
      EXPECT_NEAR(a.fmat[9 * k], 1.0, 1e-13) << k;
    } else {
      EXPECT_NEAR(a.volume[k], 1.2 * a.inivol[k], 1e-12) << k;
    }
  }
}

// An initial deformation gradient multiplies F of hexahedra and prisms; the
// tetrahedra do not apply it.
TEST_P(Kinematics, InitialDeformationGradientAppliesToHexahedraAndPrisms) {
  const int type = GetParam();
  install(type, make_patch(type, 1));
  set_up(type);
  const SolidArrays a = solid_arrays(type);
  const Mat3 f0 = {1.01, 0.02, 0.0, 0.0, 0.99, 0.03, 0.01, 0.0, 1.02};
  for (std::int64_t k = 0; k < points_of(type); ++k)
    for (int i = 0; i < 9; ++i) const_cast<double*>(a.ini_fmat)[9 * k + i] = f0[i];
  for (int e = 0; e < a.count; ++e) const_cast<int*>(a.inifmat_flg)[e] = 1;
  strain_step(type);
  const bool applied = solid_family(type) != 0;
  for (std::int64_t k = 0; k < points_of(type); ++k)
    expect_matrix(a.fmat + 9 * k, applied ? f0 : identity3(), 1e-13, "F", k);
}

// Without a stored F the kinematics hand the gradients to the strains in a
// buffer of the block (the linear hexahedron's value by value): the same
// increments, strains, states, volumes and booking values to the last bit
// as the separate stages with the stored F, with and without an initial
// gradient and a booking.
TEST_P(Kinematics, GradientsInBlockBuffersGiveTheAnswersOfTheStoredOnes) {
  const int type = GetParam();
  const Mat3 map = {1.04, 0.03, -0.02, -0.05, 0.97, 0.01, 0.02, 0.04, 1.03};
  const Mat3 f0 = {1.01, 0.02, 0.0, 0.0, 0.99, 0.03, 0.01, 0.0, 1.02};
  for (const bool initial : {false, true})
    for (const bool booked : {false, true}) {
      std::vector<double> got[2];
      for (int run = 0; run < 2; ++run) {
        SetUp();  // a fresh model for each run
        const PatchMesh mesh = make_patch(type, 2, 0.1, 0.02);
        install(type, mesh);
        set_up(type);
        prepare_work_rates();
        SolidArrays a = solid_arrays(type);
        if (initial) {
          for (std::int64_t k = 0; k < points_of(type); ++k)
            for (int i = 0; i < 9; ++i) const_cast<double*>(a.ini_fmat)[9 * k + i] = f0[i];
          for (int e = 0; e < a.count; ++e) const_cast<int*>(a.inifmat_flg)[e] = 1;
        }
        deform(mesh, map, {0.01, -0.02, 0.005});
        if (!booked) a.work_rate = nullptr;
        ElementStepInfo step;
        step.time = 1.0e-3;
        step.dt = 1.0e-3;
        if (run == 0) {
          kinematics_by_type(a, step);
          strain_increment_by_type(a, step);
        } else {
          a.fmat = nullptr;
          kinematics_and_strains_by_type(a, step);
        }
        const std::int64_t n = points_of(type);
        std::vector<double>& v = got[run];
        v.insert(v.end(), a.deps, a.deps + 6 * n);
        v.insert(v.end(), a.strain, a.strain + 6 * n);
        v.insert(v.end(), a.rmat, a.rmat + 9 * n);
        v.insert(v.end(), a.umat, a.umat + 6 * n);
        v.insert(v.end(), a.volume, a.volume + n);
        if (booked) v.insert(v.end(), a.work_rate, a.work_rate + kWorkRateValues * n);
      }
      ASSERT_EQ(got[0].size(), got[1].size());
      for (std::size_t i = 0; i < got[0].size(); ++i)
        ASSERT_EQ(got[0][i], got[1][i]) << "value " << i << (initial ? ", initial F" : "") << (booked ? ", booked" : "");
    }
}

// A model without ini_fmat: the kernels get no array (not the start of the
// next one), and an element flagged for an initial gradient keeps the
// identity reference: F of a rigid translation is the identity.
TEST_P(Kinematics, FlaggedElementWithoutInitialGradientArrayKeepsTheIdentityReference) {
  const int type = GetParam();
  with_initial_fmat = false;
  const PatchMesh mesh = make_patch(type, 1);
  install(type, mesh);
  set_up(type);
  const SolidArrays a = solid_arrays(type);
  ASSERT_EQ(a.ini_fmat, nullptr);
  for (int e = 0; e < a.count; ++e) const_cast<int*>(a.inifmat_flg)[e] = 1;
  deform(mesh, identity3(), {0.1, 0.2, 0.3});
  strain_step(type);
  for (std::int64_t k = 0; k < points_of(type); ++k) expect_matrix(a.fmat + 9 * k, identity3(), 1e-13, "F", k);
  double f[9];
  for (int k = 1; k <= kTypePoints[type - 1]; ++k) {
    element_deformation_gradient(1, type, k, f, 1);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(f[i], identity3()[i], 1e-13) << k;
  }
}

// The one-point routine gives the F the kinematics store.
TEST_P(Kinematics, OnePointDeformationGradientMatchesTheKinematics) {
  const int type = GetParam();
  const PatchMesh mesh = make_patch(type, 1, 0.1, 0.02);
  install(type, mesh);
  set_up(type);
  deform(mesh, {1.05, 0.02, 0, 0.01, 0.98, 0.03, 0, 0, 1.01}, {0.1, 0.2, 0.3});
  strain_step(type);
  const SolidArrays a = solid_arrays(type);
  const int p = kTypePoints[type - 1];
  for (int e = 1; e <= a.count; ++e)
    for (int k = 1; k <= p; ++k) {
      double f[9];
      switch (type) {
        case ELEMENT_TETL:
          deformation_gradient_tetl(a, e, f);
          break;
        case ELEMENT_TETQ:
          deformation_gradient_tetq(a, e, k, f);
          break;
        case ELEMENT_TETC:
          deformation_gradient_tetc(a, e, k, f);
          break;
        case ELEMENT_HEXL:
          deformation_gradient_hexl(a, e, k, 1, f);
          break;
        case ELEMENT_HEXQ:
          deformation_gradient_hexq(a, e, k, 1, f);
          break;
        case ELEMENT_HEXC:
          deformation_gradient_hexc(a, e, k, 1, f);
          break;
        case ELEMENT_PRIL:
          deformation_gradient_pril(a, e, k, 1, f);
          break;
        case ELEMENT_PRIQ:
          deformation_gradient_priq(a, e, k, 1, f);
          break;
        default:
          deformation_gradient_pric(a, e, k, 1, f);
          break;
      }
      const std::int64_t at = std::int64_t{e - 1} * p + k - 1;
      for (int i = 0; i < 9; ++i) EXPECT_NEAR(f[i], a.fmat[9 * at + i], 1e-14) << e << " " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, Kinematics, ::testing::Range(1, 10), type_name);

class KinematicsRules : public ElementPools {};

// A tetq point far below its initial volume gets 0.001 of it, the element is
// eroded once, and the four volumes are scaled back to the computed volume.
TEST_F(KinematicsRules, TetqPointBelowTheFloorIsRaisedAndTheVolumesRescaled) {
  install(ELEMENT_TETQ, make_patch(ELEMENT_TETQ, 1));
  set_up(ELEMENT_TETQ);
  const SolidArrays a = solid_arrays(ELEMENT_TETQ);
  const double v1 = a.volume[0];
  a.inivol[0] = v1 / 0.0005;  // the point now holds 0.0005 of its "initial" volume
  double computed = 0.0;
  for (int k = 0; k < 4; ++k) computed += a.volume[k];
  strain_step(ELEMENT_TETQ);
  const double floor = 0.001 * a.inivol[0];
  const double scale = computed / (computed + floor - v1);
  EXPECT_NEAR(a.volume[0], floor * scale, 1e-15);
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) sum += a.volume[k];
  EXPECT_NEAR(sum, computed, 1e-15);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a.dxi_dx[i], 0.0);
  ASSERT_EQ(erosions().size(), 1u);
  EXPECT_EQ(erosions()[0][0], 1);
}

// One corner of a hexahedron pushed far inwards inverts the points near it
// only: the element is eroded once, the bad points get 1e-12 of their
// initial volume and zero gradients, the others are computed as usual.
TEST_F(KinematicsRules, HexlWithSomeInvertedPointsIsErodedOnceAndKeepsTheOthers) {
  PatchMesh mesh = make_patch(ELEMENT_HEXL, 1);
  install(ELEMENT_HEXL, mesh);
  set_up(ELEMENT_HEXL);
  mesh.x[mesh.nodes[0][6] - 1] = {0.05, 0.05, 0.05};  // node 7 (+, +, +) through the element
  set_coordinates(mesh.x);
  strain_step(ELEMENT_HEXL);
  const SolidArrays a = solid_arrays(ELEMENT_HEXL);
  ASSERT_EQ(erosions().size(), 1u);
  int bad = 0;
  for (int k = 0; k < 8; ++k) {
    if (a.volume[k] == 1e-12 * a.inivol[k]) {
      ++bad;
      for (int i = 0; i < 9; ++i) EXPECT_EQ(a.dxi_dx[9 * k + i], 0.0);
    } else {
      EXPECT_GT(a.volume[k], 0.0);
    }
  }
  EXPECT_GT(bad, 0);
  EXPECT_LT(bad, 8);
}

// hexc element size 1.4 / sqrt(f) with the size scale factors.
TEST_F(KinematicsRules, HexcElementSizeFollowsTheScaleFactors) {
  const double h = 2.0;
  install(ELEMENT_HEXC, make_patch(ELEMENT_HEXC, 1, 0.0, 0.0, {h, 0, 0, 0, h, 0, 0, 0, h}));
  set_up(ELEMENT_HEXC);
  const SolidArrays a = solid_arrays(ELEMENT_HEXC);
  EXPECT_NEAR(a.esize[0], 0.7 * h, 1e-12);
  double* sf = const_cast<double*>(a.size_sf);
  sf[0] = 1.0;  // xi direction halved, the others still govern
  sf[3] = 2.0;
  strain_step(ELEMENT_HEXC);
  EXPECT_NEAR(a.esize[0], 1.4 / std::sqrt(4.0 / (h * h) / 2.0), 1e-12);
}

// The hexl one-point routine also writes det J of the point as its initial
// volume (element reactivation).
TEST_F(KinematicsRules, DeformationGradientOfHexlStoresTheJacobianDeterminant) {
  install(ELEMENT_HEXL, make_patch(ELEMENT_HEXL, 1, 0.0, 0.0, {2, 0, 0, 0, 2, 0, 0, 0, 2}));
  set_up(ELEMENT_HEXL);
  const SolidArrays a = solid_arrays(ELEMENT_HEXL);
  a.inivol[2] = 0.0;
  double f[9];
  deformation_gradient_hexl(a, 1, 3, 0, f);
  EXPECT_NEAR(a.inivol[2], 1.0, 1e-14);  // det J of the doubled unit cube
}

}  // namespace
