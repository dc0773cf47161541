// Internal forces of the nine solid types: equilibrium of an element and of
// a patch under uniform stress, the one-point tetrahedron by hand, the hexl
// mean-stress replacement, the per-type skips, the blocked assembly and the
// bits of the point loops against the formulas of one point at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/elements/element_forces.h"
#include "core/elements/solid_rules.h"
#include "core/mesh/tensor_math.h"
#include "element_test_support.h"

using namespace element_test;

namespace {

// A symmetric stress in global axes.
constexpr double kSigma[6] = {120.0, -35.0, 60.0, 25.0, -15.0, 40.0};

class InternalForces : public ElementPools, public ::testing::WithParamInterface<int> {
 protected:
  // Stores the global stress s at every point in the co-rotational frame of
  // the point's rotation (s_hat = R^T s R).
  static void set_uniform_stress(int type, const double* s) {
    const SolidArrays a = solid_arrays(type);
    for (std::int64_t k = 0; k < points_of(type); ++k) rotate_sym_tensor_exact(s, a.rmat + 9 * k, a.stress + 6 * k, 1);
  }

  static void clear_forces() {
    for (int n = 0; n < 3 * model_counts.node_count; ++n) pool_r[ip_node_force + n] = 0.0;
  }

  static Vec3 force(int node) {
    const double* f = pool_r + ip_node_force + 3 * std::int64_t{node - 1};
    return {f[0], f[1], f[2]};
  }

  // A patch of the type in a rotated and stretched state after one strain
  // step, so that R and the current gradients matter.
  static void rotated_stretched_patch(int type, double node_jitter) {
    const PatchMesh mesh = make_patch(type, 2, 0.15, node_jitter);
    install(type, mesh);
    set_up(type);
    const Mat3 f = product(rotation({0.3, 1.0, -0.4}, 0.7), {1.05, 0.02, 0, 0.01, 0.97, 0.03, 0, 0.02, 1.03});
    std::vector<Vec3> x = mesh.x;
    for (Vec3& v : x) v = mat_vec(f, v);
    set_coordinates(x);
    strain_step(type);
  }

  static double largest_force() {
    double m = 0.0;
    for (int n = 0; n < 3 * model_counts.node_count; ++n) m = std::max(m, std::fabs(pool_r[ip_node_force + n]));
    return m;
  }
};

TEST_P(InternalForces, UniformStressGivesZeroNetForceAndMoment) {
  const int type = GetParam();
  rotated_stretched_patch(type, 0.02);
  set_uniform_stress(type, kSigma);
  const SolidArrays a = solid_arrays(type);
  const int nodes = kTypeNodes[type - 1];
  for (int e = 1; e <= a.count; ++e) {
    std::vector<double> fe(3 * nodes);
    element_internal_force_vector(a, e, fe.data());
    double sum[3] = {}, moment[3] = {}, scale = 0.0;
    for (int n = 0; n < nodes; ++n) {
      const Vec3 xn = coordinate(a.node[std::int64_t{e - 1} * nodes + n]);
      double m[3];
      cross_product(xn.data(), &fe[3 * n], m);
      for (int i = 0; i < 3; ++i) {
        sum[i] += fe[3 * n + i];
        moment[i] += m[i];
        scale = std::max(scale, std::fabs(fe[3 * n + i]));
      }
    }
    ASSERT_GT(scale, 1.0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(sum[i], 0.0, 1e-12 * scale) << "element " << e;
      EXPECT_NEAR(moment[i], 0.0, 1e-11 * scale) << "element " << e;
    }
  }
  // The assembled forces balance as well.
  clear_forces();
  internal_forces_by_type(a);
  double sum[3] = {}, moment[3] = {};
  for (int n = 1; n <= model_counts.node_count; ++n) {
    const Vec3 fn = force(n), xn = coordinate(n);
    double m[3];
    cross_product(xn.data(), fn.data(), m);
    for (int i = 0; i < 3; ++i) {
      sum[i] += fn[i];
      moment[i] += m[i];
    }
  }
  const double scale = largest_force();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(sum[i], 0.0, 1e-12 * scale);
    EXPECT_NEAR(moment[i], 0.0, 1e-11 * scale);
  }
}

// A patch of affine elements under uniform stress: the interior nodes are in
// equilibrium, the boundary nodes carry the traction. The rules whose
// rounded points and weights do not integrate the gradients exactly leave a
// small residual of that order.
TEST_P(InternalForces, PatchUnderUniformStressLeavesInteriorNodesInEquilibrium) {
  const int type = GetParam();
  const Mat3 map = {1.1, 0.2, 0.0, -0.1, 0.9, 0.15, 0.05, 0.0, 1.2};
  const PatchMesh plain = make_patch(type, 2);
  install(type, make_patch(type, 2, 0.0, 0.0, map));
  set_up(type);
  strain_step(type);
  set_uniform_stress(type, kSigma);
  clear_forces();
  internal_forces_by_type(solid_arrays(type));
  const double scale = largest_force();
  const double tol =
      (type == ELEMENT_TETL || type == ELEMENT_TETQ || type == ELEMENT_HEXL || type == ELEMENT_PRIL) ? 1e-12 : 2e-3;
  int interior = 0;
  for (int n = 1; n <= model_counts.node_count; ++n) {
    const Vec3& p = plain.x[n - 1];
    bool inside = true;
    for (double v : p) inside = inside && v > 1e-9 && v < 2.0 - 1e-9;
    if (!inside) continue;
    ++interior;
    const Vec3 fn = force(n);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(fn[i], 0.0, tol * scale) << "node " << n;
  }
  EXPECT_GT(interior, 0);
}

// Rigid parts add nothing for tetl and the hexahedra; failed elements add
// nothing except for tetl and pril, whose kernels do not test the flag.
TEST_P(InternalForces, SkippedElementsAddNothing) {
  const int type = GetParam();
  for (int variant = 0; variant < 2; ++variant) {
    SetUp();
    const bool rigid = variant == 0;
    install(type, make_patch(type, 1), rigid ? 4 : 1);
    set_up(type);
    strain_step(type);
    set_uniform_stress(type, kSigma);
    const SolidArrays a = solid_arrays(type);
    if (!rigid)
      for (int e = 0; e < a.count; ++e) a.fail[e] = 1;
    clear_forces();
    internal_forces_by_type(a);
    const bool skips =
        rigid ? (type == ELEMENT_TETL || solid_family(type) == 1) : !(type == ELEMENT_TETL || type == ELEMENT_PRIL);
    if (skips)
      EXPECT_EQ(largest_force(), 0.0) << (rigid ? "rigid" : "failed");
    else
      EXPECT_GT(largest_force(), 1.0) << (rigid ? "rigid" : "failed");
  }
}

// The force vector of element e0 formed one point at a time, in the order the
// kernel promises: points in order, within a point the natural coordinates
// in order, each node's sum from zero.
std::vector<double> point_by_point_forces(const SolidArrays& a, int e0) {
  const int type = a.type, nodes = kTypeNodes[type - 1], points = kTypePoints[type - 1];
  const int columns = solid_rule_columns(type), gradient = 3 * columns;
  std::vector<double> f(3 * nodes, 0.0);
  double mean_stress = 0.0;
  if (type == ELEMENT_HEXL) {
    double weighted = 0.0, total = 0.0;
    for (int p = 0; p < points; ++p) {
      const std::int64_t at = std::int64_t{e0} * points + p;
      const double* s = a.stress + 6 * at;
      weighted += (s[0] + s[1] + s[2]) / 3.0 * a.volume[at];
      total += a.volume[at];
    }
    mean_stress = weighted / total;
  }
  for (int p = 0; p < points; ++p) {
    const std::int64_t at = std::int64_t{e0} * points + p;
    const double* s = a.stress + 6 * at;
    double xx, yy, zz, xy, yz, zx;
    rotate_sym_tensor_split(s, a.rmat + 9 * at, xx, yy, zz, xy, yz, zx, 0);
    if (type == ELEMENT_HEXL) {
      const double shift = mean_stress - (s[0] + s[1] + s[2]) / 3.0;
      xx += shift;
      yy += shift;
      zz += shift;
    }
    const double v = a.volume[at];
    const double* g = a.dxi_dx + std::int64_t{gradient} * (type == ELEMENT_TETL ? e0 : at);
    for (int c = 0; c < columns; ++c) {
      const double gx = g[c], gy = g[c + columns], gz = g[c + 2 * columns];
      const double q[3] = {v * (xx * gx + xy * gy + zx * gz), v * (xy * gx + yy * gy + yz * gz),
                           v * (zx * gx + yz * gy + zz * gz)};
      for (int i = 0; i < 3; ++i) {
        if (type == ELEMENT_TETL) {
          f[3 * c + i] += q[i];
        } else {
          for (int n = 0; n < nodes; ++n) f[3 * n + i] += solid_rule_derivatives(type, p + 1, n + 1)[c] * q[i];
        }
      }
    }
  }
  return f;
}

// In a rotated, stretched, distorted patch with a different stress at every
// point, the kernel's vectors are those of one point at a time to the bit.
TEST_P(InternalForces, PointLoopsGiveTheBitsOfOnePointAtATime) {
  const int type = GetParam();
  rotated_stretched_patch(type, 0.03);
  Lcg rng;
  const SolidArrays a = solid_arrays(type);
  for (std::int64_t k = 0; k < 6 * points_of(type); ++k) a.stress[k] = rng.symmetric(100.0);
  const int n = 3 * kTypeNodes[type - 1];
  for (int e = 1; e <= a.count; ++e) {
    std::vector<double> kernel(n, 99.0);
    element_internal_force_vector(a, e, kernel.data());
    const std::vector<double> plain = point_by_point_forces(a, e - 1);
    for (int i = 0; i < n; ++i) ASSERT_EQ(kernel[i], plain[i]) << "element " << e << " entry " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(AllTypes, InternalForces, ::testing::Range(1, 10), type_name);

class InternalForceCases : public InternalForces {};

// One tetl element: node a receives -V sigma grad N_a.
TEST_F(InternalForceCases, LinearTetrahedronByHand) {
  PatchMesh mesh;
  mesh.x = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 3}};
  mesh.nodes = {{1, 2, 3, 4}};
  install(ELEMENT_TETL, mesh);
  set_up(ELEMENT_TETL);
  strain_step(ELEMENT_TETL);
  set_uniform_stress(ELEMENT_TETL, kSigma);
  clear_forces();
  internal_forces_tetl(solid_arrays(ELEMENT_TETL));
  const double volume = 1.0;  // 2 * 1 * 3 / 6
  const Vec3 grad[4] = {{-0.5, -1.0, -1.0 / 3.0}, {0.5, 0, 0}, {0, 1.0, 0}, {0, 0, 1.0 / 3.0}};
  const Mat3 s = full(kSigma);
  for (int n = 1; n <= 4; ++n) {
    const Vec3 expected = mat_vec(s, grad[n - 1]);
    const Vec3 got = force(n);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], -volume * expected[i], 1e-12) << n;
  }
}

// Points with different hydrostatic but equal deviatoric stress give the
// forces of the element's volume-weighted mean at every point.
TEST_F(InternalForceCases, HexlReplacesEachPointMeanStressByTheElementMean) {
  const PatchMesh mesh = make_patch(ELEMENT_HEXL, 1, 0.2, 0.0);
  install(ELEMENT_HEXL, mesh);
  set_up(ELEMENT_HEXL);
  strain_step(ELEMENT_HEXL);
  const SolidArrays a = solid_arrays(ELEMENT_HEXL);
  double weighted = 0.0, total = 0.0;
  for (int k = 0; k < 8; ++k) {
    const double p = 10.0 * (k + 1);
    for (int i = 0; i < 6; ++i) a.stress[6 * k + i] = kSigma[i] + (i < 3 ? p : 0.0);
    weighted += p * a.volume[k];
    total += a.volume[k];
  }
  std::vector<double> varied(24), uniform(24);
  element_internal_force_vector(a, 1, varied.data());
  for (int k = 0; k < 8; ++k)
    for (int i = 0; i < 3; ++i) a.stress[6 * k + i] = kSigma[i] + weighted / total;
  element_internal_force_vector(a, 1, uniform.data());
  for (int i = 0; i < 24; ++i) EXPECT_NEAR(varied[i], uniform[i], 1e-11) << i;
}

// More elements than one assembly block: the assembled forces equal the sum
// of the element vectors.
TEST_F(InternalForceCases, BlockedAssemblyEqualsTheSumOfElementVectors) {
  for (int type : {ELEMENT_HEXL, ELEMENT_PRIC}) {
    SetUp();
    const int cells = type == ELEMENT_HEXL ? 8 : 4;
    install(type, make_patch(type, cells, 0.1, 0.0));
    set_up(type);
    strain_step(type);
    Lcg rng;
    const SolidArrays a = solid_arrays(type);
    for (std::int64_t k = 0; k < 6 * points_of(type); ++k) a.stress[k] = rng.symmetric(100.0);
    clear_forces();
    internal_forces_by_type(a);
    const int nodes = kTypeNodes[type - 1];
    std::vector<double> expected(3 * model_counts.node_count, 0.0), fe(3 * nodes);
    for (int e = 1; e <= a.count; ++e) {
      element_internal_force_vector(a, e, fe.data());
      for (int n = 0; n < nodes; ++n)
        for (int i = 0; i < 3; ++i) expected[3 * (a.node[std::int64_t{e - 1} * nodes + n] - 1) + i] -= fe[3 * n + i];
    }
    ASSERT_GT(a.count, 8192 / (3 * nodes));
    for (int n = 0; n < 3 * model_counts.node_count; ++n)
      EXPECT_NEAR(pool_r[ip_node_force + n], expected[n], 1e-9) << kNames[type - 1] << " " << n;
  }
}

// The force vectors for section output rebuild the Jacobian from the current
// coordinates: in a rotated, stretched patch with a different stress at
// every point they equal the internal-force stage's element vectors
// (including the hexl mean-stress replacement); their node sums vanish, and
// a failed element gives zeros.
TEST_F(InternalForceCases, SectionForceVectorsOfTheHexahedra) {
  struct Case {
    int type;
    void (*forces)(int, double*);
  };
  for (const Case& c : {Case{ELEMENT_HEXL, element_forces_hexl}, Case{ELEMENT_HEXQ, element_forces_hexq},
                        Case{ELEMENT_HEXC, element_forces_hexc}}) {
    SCOPED_TRACE(kNames[c.type - 1]);
    SetUp();
    const PatchMesh mesh = make_patch(c.type, 2, 0.15, 0.02);
    install(c.type, mesh);
    set_up(c.type);
    const Mat3 f = product(rotation({0.3, 1.0, -0.4}, 0.7), {1.05, 0.02, 0, 0.01, 0.97, 0.03, 0, 0.02, 1.03});
    std::vector<Vec3> x = mesh.x;
    for (Vec3& v : x) v = mat_vec(f, v);
    set_coordinates(x);
    strain_step(c.type);
    const SolidArrays a = solid_arrays(c.type);
    for (std::int64_t k = 0; k < points_of(c.type); ++k)
      for (int i = 0; i < 6; ++i) a.stress[6 * k + i] = kSigma[i] * (1.0 + 0.01 * static_cast<double>(k % 7)) + (i < 3 ? k : 0);
    const int n = 3 * kTypeNodes[c.type - 1];
    for (int e = 1; e <= a.count; ++e) {
      std::vector<double> stage(n), section(n, 99.0);
      element_internal_force_vector(a, e, stage.data());
      c.forces(e, section.data());
      double scale = 0.0, sum[3] = {};
      for (int i = 0; i < n; ++i) {
        scale = std::max(scale, std::fabs(stage[i]));
        sum[i % 3] += section[i];
      }
      ASSERT_GT(scale, 1e-3);
      for (int i = 0; i < n; ++i) EXPECT_NEAR(section[i], stage[i], 1e-9 * scale) << "element " << e << " " << i;
      for (double v : sum) EXPECT_NEAR(v, 0.0, 1e-10 * scale);
    }
    a.fail[0] = 1;
    std::vector<double> failed(n, 99.0);
    c.forces(1, failed.data());
    EXPECT_EQ(std::count(failed.begin(), failed.end(), 0.0), n);
  }
}

}  // namespace
