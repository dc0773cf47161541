// Analytic contact bodies: mass properties of cylinders and cones, and the
// push-out of nodes (penalty force along the outward normal of the lateral
// surface, reaction on the body) on small hand-made arrays; the drop of a
// cube on an analytic cylinder through the executable.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/contact/analytic_bodies.h"
#include "core/contact/contact_state.h"
#include "core/database/run_state.h"
#include "core/mesh/model_counts.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<double> body(double x0, double y0, double z0, double x1, double y1, double z1, double ra, double rb) {
  std::vector<double> r(kAnalyticBodyWords, 0.0);
  const double v[8] = {x0, y0, z0, x1, y1, z1, ra, rb};
  std::copy(v, v + 8, r.begin());
  return r;
}

TEST(AnalyticBodies, MassPropertiesOfCylindersAndCones) {
  struct Case {
    const char* name;
    std::vector<double> record;
    double density, mass, fraction, axial, transverse;
    double centroid[3];
  };
  const double m_cyl = 2.0 * kPi * 0.25 * 3.0;  // rho pi R^2 L with R = 0.5, L = 3
  const double m_cone = 1.0 * kPi / 3.0 * 4.0 * 4.0;  // rho pi/3 L (f^2 + fg + g^2), f = 2, g = 0, L = 4
  const Case cases[] = {
      {"cylinder along z", body(0, 0, 1, 0, 0, 4, 0.5, 0.5), 2.0, m_cyl, 0.5, m_cyl * 0.25 / 2.0,
       m_cyl * (0.25 / 4.0 + 9.0 / 3.0), {0.0, 0.0, 2.5}},
      {"cone along x", body(1, 2, 3, 5, 2, 3, 2.0, 0.0), 1.0, m_cone, 0.25, 0.3 * 16.0 * m_cone / 4.0,
       m_cone * (3.0 * 16.0 + 2.0 * 16.0 * 4.0) / 80.0, {2.0, 2.0, 3.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> r = c.record;
    frustum_mass_properties(r.data(), c.density);
    EXPECT_NEAR(r[20], c.mass, 1e-12 * c.mass);
    EXPECT_NEAR(r[8], c.fraction, 1e-15);
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(r[21 + d], c.centroid[d], 1e-12);
    EXPECT_NEAR(r[33], c.axial, 1e-12 * c.axial);
    EXPECT_NEAR(r[37], c.transverse, 1e-12 * c.transverse);
    EXPECT_NEAR(r[41], c.transverse, 1e-12 * c.transverse);
    // The frame is orthonormal and right-handed, u along the axis.
    const double* u = &r[24];
    const double* t1 = &r[27];
    const double* t2 = &r[30];
    EXPECT_NEAR(u[0] * t1[0] + u[1] * t1[1] + u[2] * t1[2], 0.0, 1e-15);
    EXPECT_NEAR(t1[0] * t1[0] + t1[1] * t1[1] + t1[2] * t1[2], 1.0, 1e-15);
    EXPECT_NEAR(u[1] * t1[2] - u[2] * t1[1] - t2[0], 0.0, 1e-15);
    for (int k : {34, 35, 36, 38, 39, 40}) EXPECT_EQ(r[k], 0.0) << k;
    // When the rigid-body stage has moved the end points, the centroid is
    // placed again at the same fraction from E1 (the wide end of the cone).
    for (int d = 0; d < 3; ++d) {
      r[d] += 1.0;
      r[3 + d] += 1.0;
    }
    place_analytic_body_centroid(r.data());
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(r[21 + d], c.centroid[d] + 1.0, 1e-12);
  }
}

// One node at a time against one body; the force on the node and the
// reaction on the body.
struct PushOut {
  std::vector<double> record;
  std::vector<std::int32_t> kinds{1};
  double force[3] = {0.0, 0.0, 0.0};
  void run(const double* x, int kind, double mass, double dt) {
    contact_run_state.analytic_body_count = 1;
    model_counts.node_count = 1;
    run_clock.dt = dt;
    const std::int32_t idata[2] = {kAnalyticFrustum, 1};
    std::vector<std::int32_t> ptr(kAnalyticGridCells + 1), buk(1);
    float f[3] = {0.0f, 0.0f, 0.0f};
    const std::int32_t ext[1] = {1};
    const std::int32_t type2[1] = {kind};
    analytic_geometry_contact_args(idata, record.data(), ptr.data(), buk.data(), x, &mass, f, ext, type2);
    for (int d = 0; d < 3; ++d) force[d] = f[d];
    contact_run_state = ContactRunState{};
    model_counts.node_count = 0;
  }
};

TEST(AnalyticBodies, NodesInsideArePushedOutAlongTheLateralNormal) {
  const double dt = 1e-3, m = 2.0;
  const double unit = 0.2 * m / (dt * dt);  // force per unit penetration
  struct Case {
    const char* name;
    std::vector<double> record;
    double x[3];
    int kind;
    double expected[3];
  };
  const std::vector<double> cylinder = body(0, 0, 0, 0, 0, 10, 1.0, 1.0);
  const std::vector<double> cone = body(0, 0, 0, 0, 0, 2, 2.0, 0.0);
  // Outward normal of the cone's slant surface (radius 2 - z) in the x-z
  // plane: (1, 0, 1)/sqrt(2).
  const double s2 = std::sqrt(2.0);
  const Case cases[] = {
      {"inside the cylinder", cylinder, {0.6, 0.0, 5.0}, 1, {0.4 * unit, 0.0, 0.0}},
      {"outside the cylinder", cylinder, {1.1, 0.0, 5.0}, 1, {0.0, 0.0, 0.0}},
      {"on the axis", cylinder, {0.0, 0.0, 5.0}, 1, {0.0, 0.0, 0.0}},
      {"beyond the end plane", cylinder, {0.0, 0.5, 10.001}, 1, {0.0, 0.0, 0.0}},
      {"before the first end plane", cylinder, {0.0, 0.5, -0.001}, 1, {0.0, 0.0, 0.0}},
      {"kind 9 node", cylinder, {0.0, -0.5, 5.0}, 9, {0.0, -2.5 * 0.5 * unit, 0.0}},
      {"kind 7 node", cylinder, {0.0, -0.5, 5.0}, 7, {0.0, -0.1 * 0.5 * unit, 0.0}},
      {"inside the cone halfway", cone, {0.9, 0.0, 1.0}, 1, {0.1 * unit / s2, 0.0, 0.1 * unit / s2}},
      {"outside the cone halfway", cone, {1.01, 0.0, 1.0}, 1, {0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PushOut p;
    p.record = c.record;
    frustum_mass_properties(p.record.data(), 1.0);
    p.run(c.x, c.kind, m, dt);
    for (int d = 0; d < 3; ++d) {
      EXPECT_NEAR(p.force[d], c.expected[d], 1e-6 * unit) << d;
      // The body takes the opposite force.
      EXPECT_NEAR(p.record[50 + d], -c.expected[d], 1e-6 * unit) << d;
    }
  }
}

using AnalyticBodyRun = quentar_test::RunFolder;

TEST_F(AnalyticBodyRun, CubeDroppedOnAnAnalyticCylinderStopsOnIt) {
  run_to_end("i='" + quentar_test::deck_path("contact", "analytic_cylinder_drop.k") + "'");
  const quentar_test::History h = quentar_test::read_history(folder_ / "node.out");
  const int z = h.column("Z-displacement");
  for (int node : {1, 7}) {
    SCOPED_TRACE(node);
    const auto rows = h.rows_of("Node id", node);
    ASSERT_FALSE(rows.empty());
    ASSERT_GT(rows.back()[0], 0.19);
    // Free fall would carry the cube 0.2 m down; it stays within a few mm
    // of the 2 mm gap above the cylinder's top line.
    for (const auto& r : rows) EXPECT_GT(r[z], -0.004) << "t = " << r[0];
    EXPECT_LT(rows.back()[z], 0.0);
  }
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("[ COMPONENT DEFINITIONS ]"), std::string::npos);
  EXPECT_NE(info.find("  Component type              cylinder\n"), std::string::npos);
  EXPECT_NE(info.find("  Radius 2                    100.\n"), std::string::npos);
}

}  // namespace
