// Strain-increment stage: the volumetric corrections of hexl, pril and tetq,
// the skips of rigid and failed elements, the GPU hand-over and the values
// of the energy booking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/elements/work_rates.h"
#include "element_test_support.h"

using namespace element_test;

namespace {

class StrainIncrement : public ElementPools {
 protected:
  // A non-uniform displacement field, so that the points deform differently.
  static void bend(const PatchMesh& mesh) {
    std::vector<Vec3> x = mesh.x;
    for (Vec3& v : x) {
      const Vec3 p = v;
      v[0] = p[0] * (1.0 + 0.05 * p[1]) + 0.02 * p[2] * p[2];
      v[1] = p[1] * (1.0 - 0.04 * p[0]);
      v[2] = p[2] + 0.03 * p[0] * p[1];
    }
    set_coordinates(x);
  }

  // Increment from the identity for the point's stored F, without corrections.
  static std::array<double, 6> raw_increment(const SolidArrays& a, std::int64_t k) {
    Mat3 f;
    for (int i = 0; i < 9; ++i) f[i] = a.fmat[9 * k + i];
    return expected_increment(ELEMENT_TETQ, f);  // tetq: no trace correction
  }
};

TEST_F(StrainIncrement, HexlAndPrilPutTheElementVolumeStrainOnEveryPointTrace) {
  for (int type : {ELEMENT_HEXL, ELEMENT_PRIL}) {
    SetUp();
    const PatchMesh mesh = make_patch(type, 1, 0.1, 0.0);
    install(type, mesh);
    set_up(type);
    bend(mesh);
    strain_step(type);
    const SolidArrays a = solid_arrays(type);
    const int p = kTypePoints[type - 1];
    for (int e0 = 0; e0 < a.count; ++e0) {
      double v = 0.0, v0 = 0.0;
      for (int k = 0; k < p; ++k) {
        v += a.volume[e0 * p + k];
        v0 += a.inivol[e0 * p + k];
      }
      double traces[64];
      for (int k = 0; k < p; ++k) {
        const std::int64_t at = std::int64_t{e0} * p + k;
        const double* eps = a.strain + 6 * at;
        traces[k] = eps[0] + eps[1] + eps[2];
        EXPECT_NEAR(traces[k], std::log(v / v0), 1e-14) << kNames[type - 1] << " point " << k;
        // From zero strain the increment is the new strain, shear included.
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(a.deps[6 * at + i], eps[i], 1e-15);
        // The shear is the mid-step increment of the point's own F.
        const std::array<double, 6> raw = raw_increment(a, at);
        for (int i = 3; i < 6; ++i) EXPECT_NEAR(eps[i], raw[i], 1e-14);
      }
      // The raw volumetric increments differed between the points.
      const std::array<double, 6> r0 = raw_increment(a, std::int64_t{e0} * p);
      const std::array<double, 6> r1 = raw_increment(a, std::int64_t{e0} * p + p - 1);
      EXPECT_GT(std::fabs((r0[0] + r0[1] + r0[2]) - (r1[0] + r1[1] + r1[2])), 1e-5);
    }
  }
}

TEST_F(StrainIncrement, TetqPullsVolumetricIncrementsTowardsTheWeightedMean) {
  const PatchMesh mesh = make_patch(ELEMENT_TETQ, 1, 0.1, 0.0);
  install(ELEMENT_TETQ, mesh);
  set_up(ELEMENT_TETQ);
  bend(mesh);
  strain_step(ELEMENT_TETQ);
  const SolidArrays a = solid_arrays(ELEMENT_TETQ);
  for (int e0 = 0; e0 < a.count; ++e0) {
    double ratio = 1.0, weighted = 0.0, total = 0.0, dv[4];
    std::array<double, 6> raw[4];
    for (int k = 0; k < 4; ++k) {
      const std::int64_t at = std::int64_t{e0} * 4 + k;
      raw[k] = raw_increment(a, at);
      dv[k] = raw[k][0] + raw[k][1] + raw[k][2];
      ratio = std::min(ratio, a.volume[at] / a.inivol[at]);
      weighted += dv[k] * a.volume[at];
      total += a.volume[at];
    }
    const double w = std::pow(std::max(ratio, 0.0), 0.01);
    for (int k = 0; k < 4; ++k) {
      const std::int64_t at = std::int64_t{e0} * 4 + k;
      const double shift = w * (weighted / total - dv[k]) / 3.0;
      for (int i = 0; i < 6; ++i) {
        const double want = raw[k][i] + (i < 3 ? shift : 0.0);
        EXPECT_NEAR(a.deps[6 * at + i], want, 1e-14) << e0 << " " << k << " " << i;
        EXPECT_NEAR(a.strain[6 * at + i], want, 1e-14);
      }
    }
  }
}

TEST_F(StrainIncrement, TetqWithAPointVolumeRatioOfZeroIsNotAveraged) {
  const PatchMesh mesh = make_patch(ELEMENT_TETQ, 1, 0.1, 0.0);
  install(ELEMENT_TETQ, mesh);
  set_up(ELEMENT_TETQ);
  bend(mesh);
  ElementStepInfo step;
  step.time = 1e-3;
  const SolidArrays a = solid_arrays(ELEMENT_TETQ);
  kinematics_tetq(a, step);
  a.volume[2] = 0.0;
  strain_increment_tetq(a, step);
  for (int k = 0; k < 4; ++k) {
    const std::array<double, 6> raw = raw_increment(a, k);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(a.deps[6 * k + i], raw[i], 1e-15);
  }
}

// Rigid elements are left alone by tetl and the hexahedra (hexc also zeroes
// their increments); failed elements by all types but tetl and pril.
class StrainIncrementByType : public StrainIncrement, public ::testing::WithParamInterface<int> {};

TEST_P(StrainIncrementByType, SkippedElementsKeepTheirStateAndHexcZeroesItsIncrements) {
  const int type = GetParam();
  for (int variant = 0; variant < 2; ++variant) {
    SetUp();
    const bool rigid = variant == 0;
    const PatchMesh mesh = make_patch(type, 1);
    install(type, mesh, rigid ? 4 : 1);
    set_up(type);
    const SolidArrays a = solid_arrays(type);
    for (std::int64_t k = 0; k < 6 * points_of(type); ++k) a.deps[k] = 0.5;
    std::vector<Vec3> x = mesh.x;
    for (Vec3& v : x) v[0] *= 1.1;
    set_coordinates(x);
    ElementStepInfo step;
    step.time = 1e-3;
    kinematics_by_type(a, step);
    if (!rigid)
      for (int e = 0; e < a.count; ++e) a.fail[e] = 1;
    // Give every point the stretched F, whatever the kinematics skipped.
    for (std::int64_t k = 0; k < points_of(type); ++k) {
      const double f[9] = {1.1, 0, 0, 0, 1, 0, 0, 0, 1};
      for (int i = 0; i < 9; ++i) a.fmat[9 * k + i] = f[i];
    }
    strain_increment_by_type(a, step);
    const bool skips =
        rigid ? (type == ELEMENT_TETL || solid_family(type) == 1) : !(type == ELEMENT_TETL || type == ELEMENT_PRIL);
    const double want_deps = type == ELEMENT_HEXC ? 0.0 : 0.5;  // when skipped
    for (std::int64_t k = 0; k < points_of(type); ++k) {
      if (skips) {
        EXPECT_EQ(a.deps[6 * k], want_deps) << kNames[type - 1] << (rigid ? " rigid" : " failed");
        EXPECT_EQ(a.strain[6 * k], 0.0) << kNames[type - 1];
        EXPECT_EQ(a.umat[6 * k], 1.0) << kNames[type - 1];
      } else {
        EXPECT_NEAR(a.umat[6 * k], 1.1, 1e-14) << kNames[type - 1] << (rigid ? " rigid" : " failed");
      }
    }
  }
}

// With GPU element processing every kernel returns at once, except hexl
// while the stress update runs on the CPU: it adds the GPU's increments
// (already in deps) once and corrects the trace.
TEST_P(StrainIncrementByType, GpuElementProcessingLeavesTheWorkToTheGpu) {
  const int type = GetParam();
  for (int gpu_stress = 0; gpu_stress <= 1; ++gpu_stress) {
    SetUp();
    install(type, make_patch(type, 1));
    set_up(type);
    const SolidArrays a = solid_arrays(type);
    const double given[6] = {0.01, -0.002, 0.003, 0.004, 0.0, -0.001};
    for (std::int64_t k = 0; k < points_of(type); ++k)
      for (int i = 0; i < 6; ++i) a.deps[6 * k + i] = given[i];
    ElementStepInfo step;
    step.time = 1e-3;
    step.gpu_elements = 1;
    step.gpu_stress = gpu_stress;
    strain_increment_by_type(a, step);
    const bool hexl_adds = type == ELEMENT_HEXL && gpu_stress == 0;
    for (std::int64_t k = 0; k < points_of(type); ++k) {
      if (hexl_adds) {
        // Volumes unchanged: the trace becomes 0; shears as given.
        EXPECT_NEAR(a.strain[6 * k] + a.strain[6 * k + 1] + a.strain[6 * k + 2], 0.0, 1e-15);
        for (int i = 3; i < 6; ++i) EXPECT_EQ(a.strain[6 * k + i], given[i]);
        EXPECT_EQ(a.umat[6 * k], 1.0);  // no decomposition on the host
      } else {
        for (int i = 0; i < 6; ++i) {
          EXPECT_EQ(a.strain[6 * k + i], 0.0) << kNames[type - 1];
          EXPECT_EQ(a.deps[6 * k + i], given[i]) << kNames[type - 1];
        }
      }
    }
  }
}

// Kinematics and strains in one pass leave the same state, bit for bit, as
// the kinematics stage followed by the strain stage: on a bent patch, and on
// one where a corner node is pushed through its elements (they turn inside
// out and are eroded), with a failed element and one with a pending erosion
// code among them.
TEST_P(StrainIncrementByType, OnePassLeavesTheStateOfKinematicsThenStrains) {
  const int type = GetParam();
  struct State {
    std::vector<double> reals;
    std::vector<int> fail;
    std::vector<std::array<int, 3>> erosions;
  };
  for (const bool invert : {false, true}) {
    State state[2];
    for (int pass = 0; pass < 2; ++pass) {
      SetUp();
      const PatchMesh mesh = make_patch(type, 2, 0.1, 0.0);
      install(type, mesh);
      set_up(type);
      const SolidArrays a = solid_arrays(type);
      a.fail[a.count - 1] = 1;
      a.fail[a.count - 2] = 2;
      std::vector<Vec3> x = mesh.x;
      for (Vec3& v : x) {
        const Vec3 p = v;
        v[0] = p[0] * (1.0 + 0.05 * p[1]) + 0.02 * p[2] * p[2];
        v[1] = p[1] * (1.0 - 0.04 * p[0]);
        v[2] = p[2] + 0.03 * p[0] * p[1];
      }
      if (invert) x[0] = {1.7, 1.6, 1.8};
      set_coordinates(x);
      ElementStepInfo step;
      step.time = 1e-3;
      if (pass == 0) {
        kinematics_by_type(a, step);
        strain_increment_by_type(a, step);
      } else {
        kinematics_and_strains_by_type(a, step);
      }
      const std::int64_t p = points_of(type);
      const int g = solid_family(type) == 1 || type == ELEMENT_PRIL ? 9 : 12;  // gradient values per point
      for (const auto& [array, width] :
           {std::pair<const double*, int>{a.volume, 1}, {a.dxi_dx, g}, {a.fmat, 9}, {a.rmat, 9}, {a.umat, 6},
            {a.strain, 6}, {a.deps, 6}})
        state[pass].reals.insert(state[pass].reals.end(), array, array + width * p);
      state[pass].fail.assign(a.fail, a.fail + a.count);
      state[pass].erosions = erosions();
    }
    const char* name = kNames[type - 1];
    if (invert) {
      EXPECT_FALSE(state[0].erosions.empty()) << name;
    } else {
      EXPECT_TRUE(state[0].erosions.empty()) << name;
    }
    ASSERT_EQ(state[0].reals.size(), state[1].reals.size());
    EXPECT_EQ(std::memcmp(state[0].reals.data(), state[1].reals.data(), state[0].reals.size() * sizeof(double)), 0)
        << name << (invert ? " with inverted elements" : "");
    EXPECT_EQ(state[0].fail, state[1].fail) << name;
    EXPECT_EQ(state[0].erosions, state[1].erosions) << name;
  }
}

// The values of the energy booking that the host strain stage forms beside
// the increments (in lanes, from the inverse of the old stretch that the
// increment takes) are those that a strain stage on the devices gets from
// form_work_rates_from_states (one point at a time from the rotations and
// stretches before and after the step), bit for bit: over two steps of a
// bending patch, so that the old stretches are no identity, under stresses
// that differ from point to point.
TEST_P(StrainIncrementByType, BookingOfTheHostStageIsThatOfTheDevicePath) {
  const int type = GetParam();
  const PatchMesh mesh = make_patch(type, 2, 0.1, 0.0);
  install(type, mesh);
  set_up(type);
  prepare_work_rates(true);
  // The buffers are the program's: the other tests' models have none.
  struct Release {
    ~Release() {
      reset_model_counts();
      prepare_work_rates();
    }
  } release;
  const SolidArrays a = solid_arrays(type);
  ASSERT_NE(a.work_rate, nullptr);
  double* old = work_rate_old_states(type);
  ASSERT_NE(old, nullptr);
  const std::int64_t points = points_of(type);
  for (std::int64_t k = 0; k < points; ++k)
    for (int i = 0; i < 6; ++i) a.stress[6 * k + i] = (i < 3 ? 100.0 : 20.0) * (1.0 + 0.01 * static_cast<double>(k % 7 + i));
  for (int n = 1; n <= 2; ++n) {
    std::vector<Vec3> x = mesh.x;
    for (Vec3& v : x) {
      const Vec3 p = v;
      v[0] = p[0] * (1.0 + 0.05 * n * p[1]) + 0.02 * p[2] * p[2];
      v[1] = p[1] * (1.0 - 0.04 * n * p[0]);
      v[2] = p[2] + 0.03 * n * p[0] * p[1];
    }
    set_coordinates(x);
    for (std::int64_t k = 0; k < points; ++k) {
      std::memcpy(old + 15 * k, a.rmat + 9 * k, 9 * sizeof(double));
      std::memcpy(old + 15 * k + 9, a.umat + 6 * k, 6 * sizeof(double));
    }
    ElementStepInfo step;
    step.time = 1e-3 * n;
    kinematics_by_type(a, step);
    strain_increment_by_type(a, step);
    const std::vector<double> host(a.work_rate, a.work_rate + kWorkRateValues * points);
    form_work_rates_from_states(a, old);
    EXPECT_EQ(std::memcmp(host.data(), a.work_rate, host.size() * sizeof(double)), 0) << kNames[type - 1] << " step " << n;
    EXPECT_NE(host[0], 0.0) << kNames[type - 1];
  }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, StrainIncrementByType, ::testing::Range(1, 10), type_name);

}  // namespace
