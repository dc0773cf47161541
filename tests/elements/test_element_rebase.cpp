// Re-referencing of cut cubic hexahedra and prisms: the volume ratio of a
// scaled element, a rebase that carries the deformation (F after the next
// kinematics equals F before the move), and a second rebase that changes
// nothing.
#include <gtest/gtest.h>

#include <vector>

#include "core/elements/element_rebase.h"
#include "element_test_support.h"

using namespace element_test;

namespace {

class Rebase : public ElementPools, public ::testing::WithParamInterface<int> {
 protected:
  static bool rebase(int type, int e, double& ratio) {
    const SolidArrays a = solid_arrays(type);
    double* f0 = const_cast<double*>(a.ini_fmat);
    const bool done = type == ELEMENT_HEXC ? rebase_element_hexc(a, f0, e, ratio) : rebase_element_pric(a, f0, e, ratio);
    if (done) pool_i[element_arrays::inifmat_flg.base(type) + e - 1] = 1;
    return done;
  }
  static void move(const PatchMesh& mesh, const Mat3& map) {
    std::vector<Vec3> x = mesh.x;
    for (Vec3& v : x) v = mat_vec(map, v);
    set_coordinates(x);
  }
  static std::vector<double> fmat(int type) {
    const SolidArrays a = solid_arrays(type);
    return std::vector<double>(a.fmat, a.fmat + 9 * points_of(type));
  }
};

// Every node scaled by 0.5: ratio 0.125 from the volume test (hexc) and from
// the rebase of both types.
TEST_P(Rebase, ScaledElementGivesTheVolumeRatioFromBothRoutines) {
  const int type = GetParam();
  const PatchMesh mesh = make_patch(type, 1, 0.1, 0.02);
  install(type, mesh);
  set_up(type);
  strain_step(type);
  move(mesh, {0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5});
  if (type == ELEMENT_HEXC) {
    EXPECT_NEAR(volume_ratio_hexc(solid_arrays(type), 1), 0.125, 1e-12);
  }
  double ratio = 0.0;
  ASSERT_TRUE(rebase(type, 1, ratio));
  EXPECT_NEAR(ratio, 0.125, 1e-12);
  if (type == ELEMENT_HEXC) {
    EXPECT_NEAR(volume_ratio_hexc(solid_arrays(type), 1), 1.0, 1e-12);
  }
}

// A stretched element whose nodes then move (a shear and a shrink, as a cut
// does): after the rebase the next kinematics give back the stretched F at
// every point, and a second rebase leaves F0 as the first wrote it.
TEST_P(Rebase, MovedNodesKeepThePreviousDeformationAndASecondRebaseChangesNothing) {
  const int type = GetParam();
  const PatchMesh mesh = make_patch(type, 1, 0.1, 0.02);
  install(type, mesh);
  set_up(type);
  move(mesh, {1.01, 0, 0, 0, 0.995, 0, 0, 0, 1.0});
  strain_step(type);
  const std::vector<double> before = fmat(type);
  move(mesh, {1.01, 0.0, 0.0, 0.2, 0.7, 0.0, 0.0, 0.1, 0.9});
  const int count = model_counts.element_type_counts[type - 1];
  for (int e = 1; e <= count; ++e) {
    double ratio = 0.0;
    ASSERT_TRUE(rebase(type, e, ratio));
  }
  const SolidArrays a = solid_arrays(type);
  const std::vector<double> f0(a.ini_fmat, a.ini_fmat + 9 * points_of(type));
  strain_step(type, 2e-3);
  const std::vector<double> after = fmat(type);
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-12) << "entry " << i;
  for (int e = 1; e <= count; ++e) {
    double ratio = 0.0;
    ASSERT_TRUE(rebase(type, e, ratio));
    EXPECT_NEAR(ratio, 1.0, 1e-12);
  }
  for (std::size_t i = 0; i < f0.size(); ++i) EXPECT_NEAR(a.ini_fmat[i], f0[i], 1e-12) << "entry " << i;
}

// The rebased hexahedron's element size is the one the next kinematics
// write for the same shape (with its size scale factors), so the time step
// of the step of the cut already follows the moved nodes.
class RebaseSize : public ElementPools {};

TEST_F(RebaseSize, CutHexahedronTakesTheSizeOfTheKinematics) {
  const PatchMesh mesh = make_patch(ELEMENT_HEXC, 1, 0.1, 0.02);
  install(ELEMENT_HEXC, mesh);
  set_up(ELEMENT_HEXC);
  strain_step(ELEMENT_HEXC);
  std::vector<Vec3> x = mesh.x;
  for (Vec3& v : x) v = mat_vec({1.0, 0.0, 0.0, 0.3, 0.6, 0.0, 0.0, 0.1, 0.8}, v);
  set_coordinates(x);
  const SolidArrays a = solid_arrays(ELEMENT_HEXC);
  const int count = model_counts.element_type_counts[ELEMENT_HEXC - 1];
  std::vector<double> rebased(static_cast<std::size_t>(count));
  for (int e = 1; e <= count; ++e) {
    double ratio = 0.0;
    ASSERT_TRUE(rebase_element_hexc(a, const_cast<double*>(a.ini_fmat), e, ratio));
    rebased[static_cast<std::size_t>(e - 1)] = a.esize[e - 1];
  }
  strain_step(ELEMENT_HEXC, 2e-3);
  for (int e = 1; e <= count; ++e) {
    EXPECT_GT(rebased[static_cast<std::size_t>(e - 1)], 0.0);
    EXPECT_NEAR(rebased[static_cast<std::size_t>(e - 1)], a.esize[e - 1], 1e-12 * a.esize[e - 1]) << "element " << e;
  }
}

// A failed element is left alone and returns no ratio.
TEST_P(Rebase, FailedElementIsNotTouched) {
  const int type = GetParam();
  install(type, make_patch(type, 1));
  set_up(type);
  const SolidArrays a = solid_arrays(type);
  a.fail[0] = 1;
  const double v = a.volume[0];
  move(make_patch(type, 1), {0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5});
  double ratio = -7.0;
  EXPECT_FALSE(rebase(type, 1, ratio));
  EXPECT_EQ(ratio, -7.0);
  EXPECT_EQ(a.volume[0], v);
  EXPECT_EQ(pool_i[element_arrays::inifmat_flg.base(type)], 0);
}

INSTANTIATE_TEST_SUITE_P(CubicTypes, Rebase, ::testing::Values(ELEMENT_HEXC, ELEMENT_PRIC), type_name);

}  // namespace
