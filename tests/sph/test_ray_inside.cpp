// The batch ray test that decides which points lie inside a closed surface
// of triangles with outward normals.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "core/sph/sph_inside.h"

namespace {

// The unit cube as twelve triangles; `clockwise` lists every triangle the
// other way round (the test turns them itself, the normals decide).
struct Cube {
  std::vector<double> xyz[3];
  std::vector<std::int32_t> corners;
  std::vector<double> normal[3];
  explicit Cube(bool clockwise) {
    for (int k = 0; k < 8; ++k) {
      xyz[0].push_back(k & 1 ? 1.0 : 0.0);
      xyz[1].push_back(k & 2 ? 1.0 : 0.0);
      xyz[2].push_back(k & 4 ? 1.0 : 0.0);
    }
    // Faces as corner quadruples (node numbers from 1) with outward normals.
    const std::array<std::array<int, 4>, 6> faces{{{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                                                   {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}}};
    const double normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (int f = 0; f < 6; ++f) {
      for (const auto& t : {std::array<int, 3>{faces[f][0], faces[f][1], faces[f][2]},
                            std::array<int, 3>{faces[f][0], faces[f][2], faces[f][3]}}) {
        corners.insert(corners.end(), {clockwise ? t[1] : t[0], clockwise ? t[0] : t[1], t[2]});
        for (int j = 0; j < 3; ++j) normal[j].push_back(normals[f][j]);
      }
    }
  }
};

TEST(RayInsideTest, NearestTriangleAlongTheRayDecides) {
  struct Case {
    const char* name;
    double p[3];
    int expected;  // -1 inside, 0 outside
  };
  const Case cases[] = {
      {"centre", {0.5, 0.5, 0.5}, -1},
      {"on the top face", {0.5, 0.5, 1.0}, -1},
      {"above an edge of the projection", {0.0, 0.5, 0.5}, -1},
      {"above a corner of the projection", {1.0, 1.0, 0.25}, -1},
      {"straight above", {0.5, 0.5, 1.5}, 0},
      {"straight below", {0.5, 0.5, -0.5}, 0},
      {"beside the rectangle", {1.5, 0.5, 0.5}, 0},
  };
  for (bool clockwise : {false, true}) {
    Cube cube(clockwise);
    std::vector<double> points[3];
    for (const Case& c : cases)
      for (int j = 0; j < 3; ++j) points[j].push_back(c.p[j]);
    std::vector<std::int32_t> result(std::size(cases), 7);
    const sph::AxisArrays nodes{{cube.xyz[0].data(), cube.xyz[1].data(), cube.xyz[2].data()}};
    const sph::AxisArrays normals{{cube.normal[0].data(), cube.normal[1].data(), cube.normal[2].data()}};
    const sph::AxisArrays at{{points[0].data(), points[1].data(), points[2].data()}};
    sph::ray_inside_test(12, static_cast<std::int64_t>(std::size(cases)), 8, nodes, cube.corners.data(), normals, at,
                         result.data());
    for (std::size_t k = 0; k < std::size(cases); ++k)
      EXPECT_EQ(result[k], cases[k].expected) << cases[k].name << (clockwise ? " (clockwise input)" : "");
    // Without triangles, or with a surface of no projected area, nothing is inside.
    std::vector<std::int32_t> none(std::size(cases), 7);
    sph::ray_inside_test(0, static_cast<std::int64_t>(std::size(cases)), 8, nodes, cube.corners.data(), normals, at,
                         none.data());
    for (std::int32_t r : none) EXPECT_EQ(r, 0);
  }
}

}  // namespace
