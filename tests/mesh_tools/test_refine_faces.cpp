// The face table of the mesh refinement: grouping and searches, boundary and
// interior faces by part, the twin of a shared face, a face on three
// elements, and the thickness flags of hexahedra next to a one-element-thick
// layer.
#include <gtest/gtest.h>

#include <vector>

#include "core/mesh_tools/refine_faces.h"

namespace {

// A grid of nx x ny x nz unit cubes: node positions (five reals each, as the
// stored "*NODE" records hold them) and hexahedra of the given part.
struct Grid {
  std::vector<double> reals;
  RefineSolids solids;
  int nodes = 0;
};

Grid grid(int nx, int ny, int nz, int part = 1) {
  Grid g;
  const auto id = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) g.reals.insert(g.reals.end(), {double(i), double(j), double(k), 0.0, 0.0});
  g.nodes = (nx + 1) * (ny + 1) * (nz + 1);
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        g.solids.hex_nodes.insert(g.solids.hex_nodes.end(),
                                  {id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k), id(i, j, k + 1),
                                   id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)});
        g.solids.hex_part.push_back(part);
        g.solids.hex_id.push_back(g.solids.hex_count + 1);
        g.solids.hex_refined.push_back(1);
        ++g.solids.hex_count;
      }
  return g;
}

int boundary_faces(const RefineFaceTable& t) {
  int n = 0;
  for (int f = 1; f <= t.face_count; ++f) n += t.kind[static_cast<std::size_t>(f)];
  return n;
}

TEST(RefineFaceTable, SharedFacesAreInteriorWithinAPartOnly) {
  struct Case {
    const char* name;
    int second_part;
    int boundary;  // faces of kind 1
  };
  for (const Case& c : {Case{"one part", 1, 10}, Case{"two parts", 2, 12}}) {
    SCOPED_TRACE(c.name);
    Grid g = grid(2, 1, 1);
    g.solids.hex_part[1] = c.second_part;
    RefineFaceTable t;
    build_refine_face_table(g.solids, g.nodes, t);
    ASSERT_EQ(t.face_count, 12);
    EXPECT_EQ(classify_refine_faces(t), 0);
    EXPECT_EQ(boundary_faces(t), c.boundary);
    // Face 2 of the first cube (nodes 2, 5, 11, 8) is face 1 of the second
    // in the opposite order: the same corner set, each the other's twin
    // within one part.
    const std::int32_t first[4] = {2, 5, 11, 8}, second[4] = {2, 8, 11, 5};
    const int f = find_face_by_corner_order(t, first), s = find_face_by_corner_order(t, second);
    ASSERT_NE(f, 0);
    ASSERT_NE(s, 0);
    EXPECT_NE(f, s);
    EXPECT_EQ(find_face_by_corner_set(t, second), find_face_by_corner_set(t, first));
    EXPECT_EQ(find_twin_face(t, f), c.second_part == 1 ? s : 0);
    // Both cubes find the same entry, which then carries both.
    std::vector<std::int8_t> thin;
    build_hexahedron_layers(g.solids, g.reals.data(), t, thin);
    const int shared = find_face_by_corner_set(t, first);
    EXPECT_EQ(t.hexes[4 * static_cast<std::size_t>(shared)], 1);
    EXPECT_EQ(t.hexes[4 * static_cast<std::size_t>(shared) + 1], 2);
    // Searches for corners that form no face find nothing.
    const std::int32_t none[4] = {1, 2, 3, 12};
    EXPECT_EQ(find_face_by_corner_set(t, none), 0);
  }
}

TEST(RefineFaceTable, ThreeElementsOnOneFaceAreReported) {
  Grid g = grid(2, 1, 1);
  // A third cube on the nodes of the second.
  g.solids.hex_nodes.insert(g.solids.hex_nodes.end(), g.solids.hex_nodes.begin() + 8, g.solids.hex_nodes.end());
  g.solids.hex_part.push_back(1);
  g.solids.hex_id.push_back(3);
  g.solids.hex_refined.push_back(1);
  g.solids.hex_count = 3;
  RefineFaceTable t;
  build_refine_face_table(g.solids, g.nodes, t);
  const int bad = classify_refine_faces(t);
  ASSERT_NE(bad, 0);
  const std::int32_t* c = t.face(bad);
  EXPECT_EQ(classify_face(t, c, 1), -1);
}

TEST(RefineFaceTable, UnrefinedElementsHaveNegatedCorners) {
  Grid g = grid(1, 1, 1);
  g.solids.hex_refined[0] = 0;
  RefineFaceTable t;
  build_refine_face_table(g.solids, g.nodes, t);
  for (int f = 1; f <= t.face_count; ++f)
    for (int j = 0; j < 4; ++j) EXPECT_LT(t.face(f)[j], 0);
  // The searches ignore the signs.
  const std::int32_t bottom[4] = {1, 3, 4, 2};
  EXPECT_NE(find_face_by_corner_order(t, bottom), 0);
  // Every node lists its three faces.
  for (int k = 1; k <= g.nodes; ++k) EXPECT_EQ(t.node_face_ptr[k] - t.node_face_ptr[k - 1], 3);
}

// In a plate one cube thick, every cube has a neighbour that is one element
// thick across the plate (direction 3): the flag marks the pair of faces in
// the plate's faces and neither in-plane pair; a lone cube gets no flag.
TEST(RefineFaceTable, PlateCubesFlagTheirThicknessDirection) {
  struct Case {
    const char* name;
    int nx, ny;
    bool flagged;
  };
  for (const Case& c : {Case{"plate", 3, 3, true}, Case{"lone cube", 1, 1, false}}) {
    SCOPED_TRACE(c.name);
    Grid g = grid(c.nx, c.ny, 1);
    RefineFaceTable t;
    build_refine_face_table(g.solids, g.nodes, t);
    ASSERT_EQ(classify_refine_faces(t), 0);
    std::vector<std::int8_t> thin;
    build_hexahedron_layers(g.solids, g.reals.data(), t, thin);
    for (int h = 0; h < g.solids.hex_count; ++h) {
      EXPECT_EQ(thin[3 * h], 0) << h;
      EXPECT_EQ(thin[3 * h + 1], 0) << h;
      EXPECT_EQ(thin[3 * h + 2], c.flagged ? 1 : 0) << h;
    }
  }
}

}  // namespace
