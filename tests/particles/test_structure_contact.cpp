// The routines of the particle-structure contact on small faces and grids:
// projection of a point onto quadrilaterals and triangles, the reach rule
// of the contact tests, the normal-biased load weights, the penalty law of
// soil and SPH-coupled particles, the distance-field push and the classes
// of the blast export.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/contact/legacy_contact.h"
#include "core/particles/blast_export.h"
#include "core/particles/face_projection.h"
#include "core/particles/structure_contact.h"

namespace {

using particle_face::classify_face_projection;
using particle_face::FaceOutside;
using particle_face::FaceProjection;
using particle_face::kFaceUnreachable;
using particle_face::project_quad_face;
using particle_face::project_quad_face_simple;
using particle_face::project_tri_face;

// A flat unit square in z = 0 (nodes 1-4) and the triangle of its first
// three corners; node normals +z.
const double kCoord[] = {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 0.0};
const double kNormals[] = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0};
const std::int32_t kQuad[16] = {1, 2, 3, 4};
const std::int32_t kTri[16] = {1, 2, 3};

// The particle projection record and the master-slave contact's record of
// the same short name live side by side in one program, each with its own
// layout and defaults.
TEST(FaceProjection, ParticleRecordIsDistinctFromTheSlaveFaceRecord) {
  const FaceProjection particle;
  const ::FaceProjection slave;
  EXPECT_EQ(particle.cosine, 1.0);
  EXPECT_EQ(slave.cos_factor, 0.0);
  EXPECT_NE(sizeof(particle), sizeof(slave));
}

TEST(FaceProjection, QuadrilateralAboveItsCentreAndBeyondItsEdge) {
  FaceProjection p;
  const double above[3] = {0.5, 0.5, 0.3};
  project_quad_face(kCoord, above, kQuad, 2, 1, p);
  EXPECT_NEAR(p.local[0], 0.0, 1e-12);
  EXPECT_NEAR(p.local[1], 0.0, 1e-12);
  EXPECT_NEAR(p.dist, 0.3, 1e-12);
  EXPECT_EQ(p.normal[2], 1.0);
  EXPECT_EQ(p.size, 1.0);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(p.shape[k], 0.25, 1e-12);

  // Beyond the edge by more than half the face: a local coordinate passes
  // 1.5 and the face is out of reach.
  FaceProjection far;
  const double beyond[3] = {1.9, 0.5, 0.1};
  project_quad_face(kCoord, beyond, kQuad, 2, 1, far);
  EXPECT_EQ(far.dist, kFaceUnreachable);

  // Clamped mode: the closest point of the face, on its edge.
  FaceProjection edge;
  const double out[3] = {1.2, 0.5, 0.0};
  project_quad_face(kCoord, out, kQuad, 2, 0, edge);
  EXPECT_NEAR(std::abs(edge.dist), 0.2, 1e-9);
  EXPECT_NEAR(std::abs(edge.normal[0]), 1.0, 1e-9);
  EXPECT_NEAR(edge.local[0], 1.0, 1e-12);

  // The serial variant agrees in the face.
  FaceProjection simple;
  project_quad_face_simple(kCoord, above, kQuad, 2, simple);
  EXPECT_NEAR(simple.dist, 0.3, 1e-12);
}

TEST(FaceProjection, TriangleRejectsFarPointsAndFollowsTheNormals) {
  FaceProjection p;
  const double inside[3] = {0.7, 0.2, -0.05};
  project_tri_face(kCoord, kNormals, inside, kTri, 1, 0.1, 0, p);
  EXPECT_NEAR(p.dist, -0.05, 1e-12);
  EXPECT_NEAR(p.local[0] + p.local[1] + p.local[2], 1.0, 1e-12);
  EXPECT_NEAR(p.cosine, 1.0, 1e-12);
  double x = 0.0;
  for (int k = 0; k < 3; ++k) x += p.shape[k] * kCoord[3 * (kTri[k] - 1)];
  EXPECT_NEAR(x, 0.7, 1e-12);

  // An area coordinate of -0.6 at the start: no iteration, no shape values.
  FaceProjection far;
  const double beyond[3] = {0.5, -0.6, 0.0};
  project_tri_face(kCoord, kNormals, beyond, kTri, 1, 0.1, 0, far);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(far.shape[k], 0.0);
  EXPECT_LT(std::min({far.local[0], far.local[1], far.local[2]}), -0.5);
}

// Triangles reach 0.003 past their outline (area coordinates), quadrilaterals
// 0.005 (xi = 2x - 1 on the unit square).
TEST(FaceProjection, ReachThresholdsOfTrianglesAndQuadrilaterals) {
  struct Case {
    int type;
    double x, y;
    bool candidate;
  };
  const Case cases[] = {
      {1, 1.0, -0.002, true}, {1, 1.0, -0.004, false}, {2, 1.002, 0.5, true}, {2, 1.003, 0.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type * 10 + c.candidate);
    const double point[3] = {c.x, c.y, -0.01};
    FaceProjection p;
    FaceOutside o;
    const bool candidate =
        classify_face_projection(kCoord, kNormals, point, c.type == 1 ? kTri : kQuad, c.type, 0, 1, 0.1, 0.1, p, o);
    EXPECT_EQ(candidate, c.candidate);
    EXPECT_GE(o.distance, 0.0);
  }
}

// The bias is dimensionless: a flat face keeps its weights, and a node
// whose normal turns away gets a little less, the sum staying 1.
TEST(NormalBiasedWeights, SumToOneWhateverTheUnits) {
  double w[16] = {0.25, 0.25, 0.25, 0.25};
  EXPECT_EQ(normal_biased_weights(w, kQuad, 4, kNormals, kNormals), 1000.0);
  for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(w[k], 0.25);
  const double tilted[] = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0};
  normal_biased_weights(w, kQuad, 4, kNormals, tilted);
  EXPECT_LT(w[3], 0.25);
  EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-15);
}

// One particle on one face at the same penetration: the penalty law by the
// sign of the penalty parameter, the friction spring and the damper.
TEST(PenaltyContactLaw, StiffnessFrictionAndDamping) {
  ParticleFaceTest t;
  t.penetration = -1e-3;
  t.normal[2] = t.force_normal[2] = 1.0;
  t.rel_velocity[0] = 1000.0;  // slides 1 mm in a step: the spring slips
  t.rel_velocity[2] = -1.0;
  t.rel_vn = -1.0;
  struct Case {
    double penalty, mu, dt;
    bool soil;
  };
  const Case cases[] = {{-1e9, 0.0, 1e-6, true}, {-1e9, 0.0, 2e-6, true}, {-1e9, 0.5, 1e-6, false}, {1.0, 0.0, 1e-6, true}};
  std::vector<PenaltyContactResult> results;
  for (const Case& c : cases) {
    PenaltyContactInput in;
    in.mass = 1e-3, in.radius = 1e-3, in.face_mass = 1.0;
    in.mu = c.mu, in.penalty = c.penalty, in.dt_prev = in.dt = in.dt_avg = c.dt;
    in.soil = c.soil;
    float fdisp[3] = {0.0f, 0.0f, 0.0f}, fdp[3] = {0.0f, 0.0f, 0.0f};
    PenaltyContactResult r;
    penalty_contact_law(in, t, fdisp, fdp, r);
    // Without friction the spring stays; with it, it is capped at mu |h|.
    EXPECT_NEAR(std::abs(fdisp[0]), c.mu * 1e-3, 1e-9);
    EXPECT_EQ(fdp[2] != 0.0f, c.soil);
    results.push_back(r);
  }
  // Negative penalty: the stiffness does not depend on the step; a bound is set.
  const double k = 3.141592653589793 * 1e9 * static_cast<float>(1e-3) * static_cast<float>(1e-3);
  EXPECT_NEAR(results[0].force[2] - results[0].damping[2], -k * 1e-3, 1e-9 * k);
  EXPECT_NEAR(results[1].force[2] - results[1].damping[2], results[0].force[2] - results[0].damping[2], 1e-12);
  EXPECT_NEAR(results[0].step_bound, 0.5 * std::sqrt(1e-3 / k), 1e-6 * results[0].step_bound);
  // The SPH-coupled particle gets the same normal force, no damping, and
  // friction along x.
  EXPECT_EQ(results[2].damping[2], 0.0);
  EXPECT_NE(results[2].force[0], 0.0);
  EXPECT_GT(results[2].friction_energy, 0.0);
  EXPECT_EQ(results[3].step_bound, 1e20);
  // The springs store k h^2 / 2, the capped friction spring k (mu |h|)^2 / 2
  // more.
  EXPECT_NEAR(results[0].elastic_energy, 0.5 * k * 1e-6, 1e-9 * k);
  EXPECT_NEAR(results[2].elastic_energy, 0.5 * k * 1e-6 * (1.0 + 0.25), 1e-6 * k * 1e-6);
  const double k_step = 1e-3 * 0.1 / (1e-6 * 1e-6);
  EXPECT_NEAR(results[3].elastic_energy, 0.5 * k_step * 1e-6, 1e-9 * k_step);
}

// A field d = z - 0.5 on a 2 x 2 x 2 grid over the unit cube: a particle
// that starts closer than its radius keeps its start distance; nearer the
// structure it is pushed up, four times as hard for half the mid-step.
TEST(DistanceFieldContact, PushAlongTheGradient) {
  const double box[6] = {0.0, 0.0, 0.0, 1.0, 1.0, 1.0};
  const int counts[3] = {2, 2, 2};
  const float vdist[8] = {-0.5f, -0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  float coord[8] = {0.5f, 0.5f, 0.6f, 0.0f, 2.0f, 0.5f, 0.5f, 0.0f};  // the second lies outside the grid
  const float mass[2] = {2.0f, 2.0f}, rad[2] = {0.2f, 0.2f};
  float crad[2] = {0.0f, 0.0f}, force[8] = {};
  distance_field_contact(1, 2, box, counts, vdist, coord, mass, rad, crad, force, 0.0, 1e-3);
  EXPECT_NEAR(crad[0], 0.1f, 1e-6f);
  EXPECT_EQ(crad[1], 0.2f);
  EXPECT_EQ(force[2], 0.0f);
  coord[2] = 0.55f;
  // The push is a spring of stiffness 0.1 m / dt^2 over the overlap: it
  // stores k overlap^2 / 2.
  const double stored = distance_field_contact(1, 2, box, counts, vdist, coord, mass, rad, crad, force, 1e-3, 1e-3);
  EXPECT_NEAR(force[2], 0.1 * 2.0 * 0.05 / 1e-6, 1.0);
  EXPECT_NEAR(stored, 0.5 * (0.1 * 2.0 / 1e-6) * 0.05 * 0.05, 0.1);
  EXPECT_EQ(force[6], 0.0f);
  const float once = force[2];
  force[2] = 0.0f;
  distance_field_contact(1, 2, box, counts, vdist, coord, mass, rad, crad, force, 1e-3, 0.5e-3);
  EXPECT_NEAR(force[2], 4.0f * once, 1e-3f * once);
}

// Classes of the export along one axis; all equal values fall in class 1.
TEST(BlastExport, ClassAlongAnAxis) {
  EXPECT_EQ(blast_class_along(2.0, 2.0, 2.0, 100), 1);
  EXPECT_EQ(blast_class_along(1.0, 1.0, 3.0, 4), 1);
  EXPECT_EQ(blast_class_along(2.0, 1.0, 3.0, 4), 3);
  EXPECT_EQ(blast_class_along(3.0, 1.0, 3.0, 4), 4);
}

}  // namespace
