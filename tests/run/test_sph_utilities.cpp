// The stand-alone SPH geometry utilities on small hand-made surfaces: the
// graded axis and the two lattice fills of a closed cube, the point-triangle
// distance, the face bucket grid and its list limit, the removal of
// particles behind the faces of a cube and the signed distance grid.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/mesh/bucket_grid.h"
#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/model_counts.h"
#include "core/database/sph_settings.h"
#include "core/setup/setup_driver.h"
#include "core/sph/sph_utilities.h"
#include "tests/setup/set_test_support.h"
#include "tests/setup/setup_test_support.h"

namespace {

// A closed box [0, L]^3 of 8 nodes: as 12 triangles (face type 1) or as 6
// quadrilaterals (face type 2), with outward normals.
struct BoxSurface {
  std::vector<double> coord;
  std::vector<std::int32_t> face1, list;
  std::vector<double> normal;
  BoxSurface(double length, bool triangles) {
    for (int k = 0; k < 8; ++k)
      coord.insert(coord.end(), {k & 1 ? length : 0.0, k & 2 ? length : 0.0, k & 4 ? length : 0.0});
    const std::array<std::array<int, 4>, 6> quads{{{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                                                   {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}}};
    const double normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (int f = 0; f < 6; ++f) {
      const auto& q = quads[static_cast<std::size_t>(f)];
      if (triangles) {
        for (const auto& t : {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}}) {
          face1.insert(face1.end(), {t[0], t[1], t[2], 0, 1, 0});
          normal.insert(normal.end(), {normals[f][0], normals[f][1], normals[f][2]});
        }
      } else {
        face1.insert(face1.end(), {q[0], q[1], q[2], q[3], 2, 0});
        normal.insert(normal.end(), {normals[f][0], normals[f][1], normals[f][2]});
      }
    }
    for (std::size_t f = 1; f <= face1.size() / 6; ++f) list.push_back(static_cast<std::int32_t>(f));
  }
  sph::SurfaceFaces faces() const {
    sph::SurfaceFaces s;
    s.list = list.data();
    s.first = 1;
    s.last = static_cast<std::int64_t>(list.size());
    s.face1 = face1.data();
    s.face_norm = normal.data();
    s.node_coord = coord.data();
    s.node_count = 8;
    return s;
  }
};

TEST(SphUtilities, GradedAxisIntervalsOffsetsAndSpacings) {
  struct Case {
    const char* name;
    double e, h;
    bool graded;
    double ratio, start;
    std::vector<double> offset, spacing;
  };
  const Case cases[] = {
      {"ungraded", 1.0, 0.1, false, 1.0010000467300415, 0.124813,
       {0, 0.125187, 0.25025, 0.375187, 0.5, 0.624813, 0.74975, 0.874813, 1},
       {0.125187, 0.1251245, 0.1249995, 0.124875, 0.124813, 0.124875, 0.1249995, 0.1251245, 0.125187}},
      {"graded", 1.0, 0.1, true, 1.4299692, 0.0675785,
       {0, 0.197601, 0.335786, 0.432421, 0.5, 0.567579, 0.664214, 0.802399, 1},
       {0.197601, 0.167893, 0.11741, 0.082107, 0.067579, 0.082107, 0.11741, 0.167893, 0.197601}},
      // 11 cells are first reduced to 10: the same nine points.
      {"odd cell count", 1.05, 0.1, false, 1.0010000467300415, 0.131054, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sph::GradedAxis a = sph::graded_axis(c.e, c.h, c.graded);
    ASSERT_EQ(a.offset.size(), 9u);
    EXPECT_NEAR(a.ratio, c.ratio, 1e-6);
    EXPECT_NEAR(a.start, c.start, 1e-6);
    EXPECT_NEAR(a.offset.back(), c.e, 1e-12);
    for (std::size_t k = 0; k < c.offset.size(); ++k) EXPECT_NEAR(a.offset[k], c.offset[k], 1e-6) << k;
    for (std::size_t k = 0; k < c.spacing.size(); ++k) EXPECT_NEAR(a.spacing[k], c.spacing[k], 1e-6) << k;
  }
  // At most three spacings: no interval sequence, no points.
  EXPECT_TRUE(sph::graded_axis(0.3, 0.1, true).offset.empty());
  EXPECT_TRUE(sph::graded_axis(1.0, 0.0, true).offset.empty());
}

TEST(SphUtilities, CentredLatticeFillsTheCube) {
  const BoxSurface cube(10.0, true);
  const sph::SurfaceFaces s = cube.faces();
  struct Case {
    const char* name;
    double h, z_top;
    bool outer;
    std::int64_t points, inside;
    double first[3];
  };
  const Case cases[] = {
      // ceil(10 / 3) = 4 cells of 2.5; ceil(10 / 2.1) = 5 rounded down to 4.
      {"h = 3", 3.0, 3.0, false, 64, 64, {1.25, 1.25, 1.25}},
      {"h = 2.1", 2.1, 2.1, false, 64, 64, {1.25, 1.25, 1.25}},
      // A top at 20 stretches the lattice up to it: the upper half is outside.
      {"top above", 2.5, 20.0, false, 4 * 4 * 8, 64, {1.25, 1.25, 1.25}},
      {"top below", 2.5, -1.0, false, 0, 0, {0, 0, 0}},
      // The outer box [0, 20]^3 holds the cube in its first four cells.
      {"outer box", 2.5, 2.5, true, 4 * 4 * 4, 64, {1.25, 1.25, 1.25}},
  };
  const double outer[6] = {0.0, 0.0, 0.0, 20.0, 20.0, 20.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sph::LatticePoints p = sph::sph_fill_lattice_centred(s, c.h, c.z_top, c.outer ? outer : nullptr);
    ASSERT_EQ(p.count(), c.points);
    std::int64_t inside = 0;
    for (std::int32_t f : p.inside) inside += f == -1 ? 1 : 0;
    EXPECT_EQ(inside, c.inside);
    if (c.points > 0) {
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(p.position[static_cast<std::size_t>(d)], c.first[d], 1e-12);
    }
  }
  EXPECT_EQ(sph::sph_fill_lattice_count(s, 3.0), 64);
  EXPECT_EQ(sph::sph_fill_lattice_count(s, 2.1), 125);
  const double thin[6] = {0.0, 0.0, 0.0, 20.0, 20.0, 2.0};
  EXPECT_EQ(sph::sph_fill_lattice_centred(s, 2.5, 2.5, thin).count(), 0);
}

TEST(SphUtilities, GradedLatticeFillsTheCube) {
  const BoxSurface cube(1.0, true);
  const sph::LatticePoints p = sph::sph_fill_graded_lattice(cube.faces(), 0.1, 6);
  ASSERT_EQ(p.count(), 9 * 9 * 9);
  ASSERT_EQ(p.spacing.size(), 3u * 9 * 9 * 9);
  // The first candidate on the minimum corner, the last on the maximum one;
  // x ungraded, y and z graded.
  EXPECT_NEAR(p.position[0], 0.0, 1e-12);
  EXPECT_NEAR(p.position[3 * 728 + 2], 1.0, 1e-9);
  EXPECT_NEAR(p.spacing[0], 0.125187, 1e-6);
  EXPECT_NEAR(p.spacing[1], 0.197601, 1e-6);
  EXPECT_NEAR(p.spacing[2], 0.197601, 1e-6);
  // Points on the surface are not all inside; the inner ones are.
  std::int64_t inside = 0;
  for (std::int32_t f : p.inside) inside += f == -1 ? 1 : 0;
  EXPECT_GE(inside, 7 * 7 * 7);
  EXPECT_LT(inside, 9 * 9 * 9);
}

TEST(SphUtilities, PointTriangleDistanceWithOffset) {
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
  struct Case {
    const char* name;
    double p[3];
    double offset, distance, height;
  };
  const Case cases[] = {
      {"above the inside", {0.25, 0.25, 2.0}, 0.0, 2.0, 2.0},
      {"behind the inside, offset", {0.25, 0.25, -2.0}, 0.5, 1.5, -2.0},
      {"beyond edge AB", {0.5, -1.0, 0.0}, 0.0, std::sqrt(1.0001), 0.0},
      {"beyond edge AB past B", {2.0, -1.0, 0.0}, 0.0, std::sqrt(2.0001), 0.0},
      {"beyond corner B", {3.0, -1.0, 0.0}, 0.0, std::sqrt(5.0), 0.0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    double height = 99.0, smallest = 1e10;
    sph::point_triangle_distance_offset(a, b, c, k.p, height, smallest, k.offset);
    EXPECT_NEAR(smallest, k.distance, 1e-12);
    EXPECT_NEAR(height, k.height, 1e-12);
    // A larger distance never replaces a smaller one.
    double kept = 0.1, h2 = 7.0;
    sph::point_triangle_distance_offset(a, b, c, k.p, h2, kept, k.offset);
    EXPECT_EQ(kept, 0.1);
    EXPECT_EQ(h2, 7.0);
  }
}

TEST(SphUtilities, FaceBucketGridFillsUpToFortyEntriesPerFace) {
  const BoxSurface cube(1.0, false);
  const std::vector<std::int32_t> flags(6, 1);
  const double origin[3] = {0.0, 0.0, 0.0};
  // The bottom face alone (list of one) spans the whole x range.
  const std::int32_t bottom[1] = {1};
  for (const int cells : {40, 41}) {
    SCOPED_TRACE(cells);
    const std::int32_t counts[3] = {cells, 1, 1};
    const double size[3] = {1.0 / cells, 1.0, 1.0};
    std::vector<std::int32_t> heads(static_cast<std::size_t>(cells) + 1), entries(40), ranges(6);
    std::int32_t overflow = -1;
    double ratio = 0.0;
    sph::bucket_faces_on_grid(cube.face1.data(), nullptr, nullptr, flags.data(), cube.coord.data(), bottom, 1,
                              heads.data(), entries.data(), ranges.data(), counts, origin, size, overflow, ratio);
    if (cells == 40) {
      EXPECT_EQ(overflow, 0);
      for (int c = 1; c <= 40; ++c) {
        ASSERT_EQ(heads[static_cast<std::size_t>(c)] - heads[static_cast<std::size_t>(c - 1)], 1) << c;
        EXPECT_EQ(entries[static_cast<std::size_t>(heads[static_cast<std::size_t>(c - 1)] - 1)], 1);
      }
    } else {
      EXPECT_EQ(overflow, 1);
      EXPECT_NEAR(ratio, 40.0 / 41.0, 1e-7);
    }
  }
  // Sizes for a target: both largest counts drop together; thin directions
  // stay at one cell.
  double size[3];
  std::int32_t counts[3];
  const double flat[6] = {0, 0, 0, 10, 10, 1}, rod[6] = {0, 0, 0, 100, 1, 1};
  bucket_grid_dims(20, flat, size, counts);
  EXPECT_EQ((std::array<std::int32_t, 3>{counts[0], counts[1], counts[2]}), (std::array<std::int32_t, 3>{4, 4, 1}));
  bucket_grid_dims(10, rod, size, counts);
  EXPECT_EQ((std::array<std::int32_t, 3>{counts[0], counts[1], counts[2]}), (std::array<std::int32_t, 3>{10, 1, 1}));
}

// Particles inside the cube of quadrilaterals are removed; those outside,
// beyond the box or exactly on a face plane stay in order, ghosts follow
// their new numbers (a ghost of a removed particle mirrors nothing), and
// shells never decide.
TEST(SphUtilities, ParticlesBehindTheCubeFacesAreRemoved) {
  const BoxSurface cube(1.0, false);
  const std::vector<std::int32_t> nodes = {1, 2, 3, 4, 5, 6, 7, 8}, flags(6, 1), face_element(6, 1);
  for (const int element_type : {1, 100}) {
    SCOPED_TRACE(element_type);
    const std::vector<std::int32_t> elements = {1, element_type};
    sph::BehindFacesInput in;
    in.nodes = nodes.data();
    in.node_count = 8;
    in.faces = cube.list.data();
    in.face_count = 6;
    in.face1 = cube.face1.data();
    in.face_element = face_element.data();
    in.elements = elements.data();
    in.face_flags = flags.data();
    in.node_coord = cube.coord.data();
    // Inside, beside the cube, on the top plane, far away (marked already:
    // it goes whatever its place), inside twice, a ghost of particle 2 and
    // a ghost of particle 5.
    const float xyz[8][3] = {{0.5f, 0.5f, 0.5f}, {1.2f, 0.5f, 0.5f}, {0.5f, 0.5f, 1.0f}, {5.0f, 5.0f, 5.0f},
                             {0.2f, 0.8f, 0.3f}, {0.1f, 0.1f, 0.1f}, {3.0f, 3.0f, 3.0f}, {4.0f, 4.0f, 4.0f}};
    std::vector<float> coord, velo;
    for (int k = 0; k < 8; ++k) {
      coord.insert(coord.end(), {xyz[k][0], xyz[k][1], xyz[k][2], 0.1f});
      velo.insert(velo.end(), {static_cast<float>(k + 1), 0.0f, 0.0f, 1.0f});
    }
    std::vector<std::int32_t> remove(8, 0), ids = {1, 2, 3, 4, 5, 6, 7, 8}, ghost = {0, 0, 0, 0, 0, 0, 2, 5};
    remove[3] = 1;
    sph::BehindFacesParticles p;
    p.remove = remove.data();
    p.coord = coord.data();
    p.velo = velo.data();
    p.moved[0] = ids.data();
    p.ghost = ghost.data();
    std::int64_t count = 8;
    sph::remove_particles_behind_faces(in, p, count);
    if (element_type == 100) {
      EXPECT_EQ(count, 7);
      continue;
    }
    ASSERT_EQ(count, 4);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 3, 7, 8, 5, 6, 7, 8}));
    EXPECT_EQ(velo[4], 3.0f);
    EXPECT_EQ(velo[12], 8.0f);
    EXPECT_EQ(coord[4 + 2], 1.0f);
    EXPECT_EQ(ghost[2], 1);
    EXPECT_EQ(ghost[3], 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(remove[static_cast<std::size_t>(k)], 0);
  }
}

// The signed distance to one unit square at z = 0 (normal +z) on a grid of
// 3 x 3 x 5 nodes over z from -1 to 1, band 0.6: the planes z = +-0.5 read
// +-0.5 (the model's face distance takes 0.999 of a height over the face),
// the face plane -0, the outer planes keep the band.
TEST(SphUtilities, SignedDistanceGridAroundOneFace) {
  db_reset_slot_tables();
  db_init();
  reset_model_counts();
  db_extend_long("ip_node_coord", 0, 12, "r");
  db_extend_long("ip_face_1", 0, 6, "i");
  db_extend_long("ip_face_norm", 0, 3, "r");
  db_extend_long("ip_face_center", 0, 3, "r");
  db_extend_long("ip_face_size", 0, 1, "r");
  db_extend_long("ip_face_ext", 0, 1, "i");
  const double xyz[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  for (int k = 0; k < 12; ++k) pool_r[ip_node_coord + k] = xyz[k];
  const std::int32_t face[6] = {1, 2, 3, 4, 2, 0};
  for (int k = 0; k < 6; ++k) pool_i[ip_face_1 + k] = face[k];
  pool_r[ip_face_norm + 2] = 1.0;
  pool_r[ip_face_center] = pool_r[ip_face_center + 1] = 0.5;
  pool_r[ip_face_size] = 1.0;
  pool_i[ip_face_ext] = 1;
  const double box[6] = {0, 0, -1, 1, 1, 1};
  const std::int32_t counts[3] = {3, 3, 5}, list[1] = {1};
  std::vector<float> grid(45, 0.0f);
  sph::external_face_distance_grid(box, counts, list, 1, grid.data(), 0.6);
  const float expected[5] = {0.6f, -0.4995f, -0.0f, 0.4995f, 0.6f};
  for (int k = 0; k < 5; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        const float v = grid[static_cast<std::size_t>(i + 3 * (j + 3 * k))];
        EXPECT_FLOAT_EQ(v, expected[k]) << i << " " << j << " " << k;
        if (k == 2) {
          EXPECT_TRUE(std::signbit(v));
        }
      }
  // A face switched off, or no face at all: every node keeps the band.
  pool_i[ip_face_ext] = 0;
  sph::external_face_distance_grid(box, counts, list, 1, grid.data(), 0.6);
  for (float v : grid) EXPECT_EQ(v, 0.6f);
  pool_i[ip_face_ext] = 1;
  sph::external_face_distance_grid(box, counts, list, 0, grid.data(), 0.6);
  for (float v : grid) EXPECT_EQ(v, 0.6f);
}

// Background-grid estimates over a 2 m block named by a part-surface
// geometry: two part lines on it (spacings 0.5 and 0.25) and one on a box
// (spacings 0.1 and 0.05 in y, part 3). One box at the smallest spacing of
// any direction: 40^3 cells, or 8^3 with part 3 skipped; each line's own
// box at its x spacing: at most 8^3.
using SphGridEstimates = setup_test::SetupTest;
TEST_F(SphGridEstimates, CellCountsFromThePartSurfaces) {
  parse(set_test::hex_block(2, 1) + setup_test::part(1, 1) + setup_test::elastic_material(1) +
        "*GEOMETRY_PART\n\"block\"\n5, 0\n1\n"
        "*GEOMETRY_BOX\n\"box\"\n6, 0\n0, 0, 0, 1, 1, 1\n"
        "*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 1\n1, 5, 0.5\n1, 5, 0.25\n3, 6, 0.1, 0.05\n");
  setup_model();
  EXPECT_EQ(sph::sph_grid_cell_estimate(nullptr, 0), 40 * 40 * 40);
  EXPECT_EQ(sph_settings.part_count, 3);
  EXPECT_EQ(sph_settings.particle_count, 0);
  const std::int32_t skip[1] = {3};
  EXPECT_EQ(sph::sph_grid_cell_estimate(skip, 1), 8 * 8 * 8);
  EXPECT_EQ(sph::sph_part_grid_cell_max(), 8 * 8 * 8);
  EXPECT_EQ(sph_settings.part_count, 3);
}

}  // namespace
