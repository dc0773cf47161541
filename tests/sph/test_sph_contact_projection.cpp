// Projection of an SPH particle onto one structure face: the capture band,
// the contact depth and normal, the face turned over, the flag carried from
// an earlier face, and the relative velocity.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/sph/sph_contact.h"

namespace {

// Face 1: a unit square around the origin in z = 0 (type 2); face 2: the
// triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) (type 1). Every node moves at
// +1 along z and has the normal +z.
struct Faces {
  std::vector<double> coord = {-0.5, -0.5, 0, 0.5, -0.5, 0, 0.5, 0.5, 0, -0.5, 0.5, 0,
                               0,    0,    0, 1,   0,    0, 0,   1,   0};
  std::vector<double> velo = std::vector<double>(21, 0.0);
  std::vector<double> norm = std::vector<double>(21, 0.0);
  std::vector<std::int32_t> face1 = {1, 2, 3, 4, 2, 0, 5, 6, 7, 0, 1, 0};
  explicit Faces(double normal = 1.0) {
    for (int n = 0; n < 7; ++n) {
      velo[3 * n + 2] = 1.0;
      norm[3 * n + 2] = normal;
    }
  }
  sph::ContactFaceModel model() const {
    sph::ContactFaceModel m;
    m.face1 = face1.data();
    m.node_coord = coord.data();
    m.node_velo = velo.data();
    m.node_norm = norm.data();
    return m;
  }
};

TEST(SphContactProjection, CaptureBandDepthAndNormal) {
  // A face stored against its outward side has its nodal normals outward.
  const Faces faces, turned(-1.0);
  struct Case {
    const char* name;
    std::int32_t face;
    int reverse;
    double x[3];
    double capture;
    bool accepted, contact;
    double g, normal_z, xi0, xi1;
  };
  const Case cases[] = {
      {"behind the centre", 1, 0, {0, 0, -0.1}, 0.5, true, true, -0.1, 1.0, 0.0, 0.0},
      {"in front of the centre", 1, 0, {0, 0, 0.1}, 0.5, true, false, 0.1, 1.0, 0.0, 0.0},
      {"behind, beyond the band", 1, 0, {0, 0, -0.1}, 0.05, false, false, -0.1, 1.0, 0.0, 0.0},
      {"beyond an edge", 1, 0, {0.6, 0, -0.05}, 0.5, false, false, 0.0, 1.0, 1.2, 0.0},
      {"turned over", 1, 1, {0, 0, 0.1}, 0.5, true, true, -0.1, -1.0, 0.0, 0.0},
      {"behind the triangle", 2, 0, {0.25, 0.25, -0.05}, 0.5, true, true, -0.05, 1.0, 0.5, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sph::ProjectionSearch search;
    sph::FaceProjection p;
    std::int32_t face_out = 0;
    float depth = 0.0f;
    const double v[3] = {0.0, 0.0, -1.0};
    const sph::ContactFaceModel m = c.reverse == 1 ? turned.model() : faces.model();
    const bool made = sph::project_particle_on_face(m, c.x, v, c.face, c.reverse, c.capture, 0.0f, 0.0, search,
                                                    face_out, depth, p);
    EXPECT_EQ(made, c.contact);
    EXPECT_EQ(search.accepted == 1, c.accepted);
    EXPECT_EQ(search.contact == 1, c.contact);
    EXPECT_NEAR(p.xi[0], c.xi0, 1e-9);
    EXPECT_NEAR(p.xi[1], c.xi1, 1e-9);
    if (c.name == std::string("beyond an edge")) continue;
    EXPECT_NEAR(p.g, c.g, 1e-7);
    EXPECT_NEAR(p.normal[2], c.normal_z, 1e-12);
    if (!c.contact) {
      EXPECT_EQ(face_out, 0);
      continue;
    }
    EXPECT_EQ(face_out, c.face);
    EXPECT_NEAR(depth, -c.g, 1e-7);
    // The particle falls at 1 onto a face rising at 1.
    EXPECT_NEAR(p.vrel[2], -2.0, 1e-12);
    EXPECT_NEAR(p.vn, -2.0 * c.normal_z, 1e-12);
    double weights = 0.0;
    for (double w : p.weights) weights += w;
    EXPECT_NEAR(weights, 1.0, 1e-15);
  }
}

// A face takes a particle just beyond its edge when an earlier face has
// accepted it, but never one deeper than its own capture band.
TEST(SphContactProjection, EarlierAcceptanceWaivesTheEdgeTestOnly) {
  const Faces faces;
  const sph::ContactFaceModel m = faces.model();
  const double v[3] = {0.0, 0.0, 0.0};
  struct Case {
    const char* name;
    double x[3];
    int earlier;
    bool contact;
  };
  const Case cases[] = {
      {"beyond the edge, accepted before", {0.503, 0.0, -0.001}, 1, true},
      {"beyond the edge alone", {0.503, 0.0, -0.001}, 0, false},
      {"deeper than the band, accepted before", {0.0, 0.0, -0.1}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sph::ProjectionSearch search;
    search.accepted = c.earlier;
    sph::FaceProjection p;
    std::int32_t face_out = 0;
    float depth = 0.0f;
    const bool made = sph::project_particle_on_face(m, c.x, v, 1, 0, 0.01, 0.0f, 0.0, search, face_out, depth, p);
    EXPECT_EQ(made, c.contact);
    EXPECT_EQ(face_out, c.contact ? 1 : 0);
    // A second face never makes a second contact.
    if (made) EXPECT_FALSE(sph::project_particle_on_face(m, c.x, v, 2, 0, 0.5, 0.0f, 0.0, search, face_out, depth, p));
  }
}

// A particle of the plane module (z = 0) meets a face tilted out of the
// plane along the normal's part in the plane: its depth there is the normal
// distance over that part's length (here 0.6), and the normal and relative
// velocity lie in the plane; a face parallel to the plane is passed over
// without a trace in the search state.
TEST(SphContactProjection, PlaneParticlesMeasureTheContactInThePlane) {
  // Face 1 has the normal (0.6, 0, 0.8) through the origin.
  Faces tilted;
  const double corners[12] = {-0.4, -0.5, 0.3, 0.4, -0.5, -0.3, 0.4, 0.5, -0.3, -0.4, 0.5, 0.3};
  for (int k = 0; k < 12; ++k) tilted.coord[k] = corners[k];
  for (int n = 0; n < 7; ++n) {
    tilted.velo[3 * n + 2] = 0.0;
    tilted.norm[3 * n] = 0.6;
    tilted.norm[3 * n + 2] = 0.8;
  }
  const Faces flat;
  struct Case {
    const char* name;
    const Faces* faces;
    bool plane;
    double x[3];
    double capture;
    bool contact;
    double g, normal[3], vn;
  };
  // The particle behind the flat face would be in contact in space (see
  // the first test).
  const Case cases[] = {
      {"tilted, in space", &tilted, false, {-0.06, 0, 0}, 0.5, true, -0.036, {0.6, 0.0, 0.8}, 0.6 + 1.6},
      {"tilted, in the plane", &tilted, true, {-0.06, 0, 0}, 0.5, true, -0.06, {1.0, 0.0, 0.0}, 1.0},
      {"tilted, in the plane beyond the band", &tilted, true, {-0.06, 0, 0}, 0.05, false, -0.06, {1, 0, 0}, 0.0},
      {"parallel, in the plane", &flat, true, {0, 0, -0.1}, 0.5, false, 0.0, {0.0, 0.0, 0.0}, 0.0},
  };
  const double v[3] = {1.0, 0.0, 2.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sph::ProjectionSearch search;
    sph::FaceProjection p;
    std::int32_t face_out = 0;
    float depth = 7.0f;
    const bool made = sph::project_particle_on_face(c.faces->model(), c.x, v, 1, 0,
                                                    c.capture, 0.0f, 0.0, search, face_out, depth, p, c.plane);
    EXPECT_EQ(made, c.contact);
    EXPECT_EQ(search.contact, c.contact ? 1 : 0);
    EXPECT_EQ(face_out, c.contact ? 1 : 0);
    if (c.faces == &flat) {
      // No acceptance, no distance estimate and no depth left behind.
      EXPECT_EQ(search.accepted, 0);
      EXPECT_EQ(search.nearest, sph::ProjectionSearch{}.nearest);
      EXPECT_EQ(depth, 7.0f);
      continue;
    }
    EXPECT_EQ(search.accepted, c.contact ? 1 : 0);
    EXPECT_NEAR(p.g, c.g, 1e-7);
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(p.normal[d], c.normal[d], 1e-12) << d;
    if (!c.contact) continue;
    EXPECT_NEAR(depth, -c.g, 1e-7);
    EXPECT_NEAR(p.vn, c.vn, 1e-12);
    if (c.plane) EXPECT_EQ(p.vrel[2], 0.0);
  }
}

}  // namespace
