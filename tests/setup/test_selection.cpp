// Entity selection, geometry objects on a mesh and surface growth: a meshed
// block runs through the set-up driver, then the selectors are called on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/geometry.h"
#include "core/mesh/model_counts.h"
#include "core/records/entity_selection.h"
#include "core/records/geometry_selection.h"
#include "core/records/selection_expressions.h"
#include "core/setup/setup_driver.h"
#include "core/records/surface_growth.h"
#include "set_test_support.h"
#include "setup_test_support.h"

namespace {

using set_test::block_node;
using set_test::hex_block;
using setup_test::elastic_material;
using setup_test::part;

using Selection = setup_test::SetupTest;

// Part ID 1: a 2 x 2 x 2 block at the origin; part ID 2: one element beside it
// (x from 2 to 3) sharing the block's nodes on x = 2; material 1 and 2.
std::string two_part_model(const std::string& extra = "") {
  std::string deck = hex_block(2, 1) + "*NODE\n";
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j) deck += fmt::format("{}, 3.0, {}, {}\n", 100 + j + 2 * k, j, k);
  const int n00 = block_node(2, 2, 0, 0), n10 = block_node(2, 2, 1, 0), n01 = block_node(2, 2, 0, 1),
            n11 = block_node(2, 2, 1, 1);
  deck += fmt::format("*ELEMENT_SOLID\n50, 2, {}, 100, 101, {}, {}, 102, 103, {}\n", n00, n10, n01, n11);
  return deck + part(1, 1, "block") + part(2, 2, "tab") + elastic_material(1) + elastic_material(2) + extra;
}

int count_flags(const std::vector<std::int32_t>& flags) {
  return static_cast<int>(std::count(flags.begin(), flags.end(), 1));
}

TEST_F(Selection, SeedNodeGrowsOneSideOfTheBlock) {
  const int middle = block_node(2, 1, 1, 0);
  parse(hex_block(2, 1) + part(1, 1) + elastic_material(1) +
        fmt::format("*GEOMETRY_SEED_NODE\n1, 0\n{}\n\n*GEOMETRY_SEED_NODE\n2, 0\n{}, 0, 91\n\n", middle, middle) +
        "*GEOMETRY_SEED_COORDINATE\n3, 0\n1.2, 0.9, 2.5\n\n");
  setup_model();
  const std::string report = info();
  EXPECT_NE(report.find("[ GEOMETRIES ]"), std::string::npos) << report;
  EXPECT_NE(report.find("  Type                        seed_node\n"), std::string::npos) << report;
  auto counts = [&](int id) {
    std::vector<std::int32_t> flags(model_counts.node_count, 0);
    mark_nodes_in_geometry(id, flags.data(), 0);
    return count_flags(flags);
  };
  EXPECT_EQ(counts(1), 9);   // the z = 0 side and nothing beyond its edges
  EXPECT_EQ(counts(2), 26);  // every surface node
  EXPECT_EQ(counts(3), 9);   // the face nearest above grows over the top side
  // Face flags of the growth from the seed node.
  std::vector<std::int32_t> faces(model_counts.face_count), scratch(model_counts.face_count);
  const std::int32_t seed[2] = {middle, 0};
  grow_surface_from_seed(seed, kSurfaceResultFaces, faces.data(), 0.0, kSeedByNodes, scratch.data());
  EXPECT_EQ(count_flags(faces), 4);
  for (int f = 1; f <= model_counts.face_count; ++f) {
    if (faces[f - 1] == 1) {
      EXPECT_EQ(pool_i[ip_face_ext + f - 1], 1);
    }
  }
  const std::int32_t pair[2] = {block_node(2, 0, 0, 0), block_node(2, 1, 1, 0)};
  // Two seeds start from the one face holding both; a flat side grows at any
  // angle.
  grow_surface_from_seed(pair, kSurfaceResultFaces, faces.data(), 1.0, kSeedByNodes, scratch.data());
  EXPECT_EQ(count_flags(faces), 4);
  const std::int32_t apart[2] = {block_node(2, 0, 0, 0), block_node(2, 2, 2, 0)};
  EXPECT_CONSOLE_EXIT(
      grow_surface_from_seed(apart, kSurfaceResultFaces, faces.data(), 0.0, kSeedByNodes, scratch.data()),
      "Seed nodes must belong to the same face");
}

TEST_F(Selection, NearestExternalFaceAndItsFilters) {
  parse(hex_block(1, 1) + part(1, 1) + elastic_material(1));
  setup_model();
  const double above[3] = {0.5, 0.5, 1.5};
  double distance = 0.0;
  const int faces = model_counts.face_count;
  const int top = nearest_external_face(above, nullptr, faces, distance, 0, 1, 0, above);
  ASSERT_GT(top, 0);
  EXPECT_NEAR(distance, 0.4995, 1e-12);
  EXPECT_NEAR(pool_r[ip_face_center + 3 * (top - 1) + 2], 1.0, 1e-12);
  // Normals pointing away from the direction are skipped.
  const double down[3] = {0.0, 0.0, -1.0};
  const int bottom = nearest_external_face(above, nullptr, faces, distance, 0, 1, 1, down);
  EXPECT_NEAR(pool_r[ip_face_center + 3 * (bottom - 1) + 2], 0.0, 1e-12);
  // A point on the diagonal of a face is at distance 0 from it.
  const double diagonal[3] = {0.25, 0.25, 1.0};
  nearest_external_face(diagonal, nullptr, faces, distance, 0, 1, 0, down);
  EXPECT_EQ(distance, 0.0);
  // No candidate: position 0, distance 1e20.
  const std::int32_t none[1] = {top};
  EXPECT_EQ(nearest_external_face(above, none, 1, distance, 1, 1, 1, down), 0);
  EXPECT_EQ(distance, 1e20);
}

TEST_F(Selection, SeedCoordinateWithoutExternalFacesIsReported) {
  parse("*NODE\n1, 0, 0, 0\n2, 1, 0, 0\n" + part(1, 1) + elastic_material(1) +
        "*GEOMETRY_SEED_COORDINATE\n3, 0\n0, 0, 0\n\n");
  EXPECT_CONSOLE_EXIT(setup_model(), "No external faces");
}

TEST_F(Selection, PartGeometryInsideTest) {
  parse(two_part_model("*GEOMETRY_PART\n5, 0\n1\n\n"));
  setup_model();
  EXPECT_NE(info().find("  Type                        part\n  Part ID                     1\n"), std::string::npos);
  GeometryParams p;
  const int type = get_geometry(5, 0, p);
  ASSERT_EQ(type, GEOMETRY_PART);
  struct Case {
    double x, y, z;
    bool inside;
  };
  // Points nearest to the face shared with part 2 count as inside too.
  for (const Case& c : {Case{1.0, 1.0, 1.0, true}, Case{0.1, 1.9, 0.2, true}, Case{1.7, 0.4, 0.6, true},
                        Case{1.9, 0.5, 0.5, true}, Case{2.5, 0.5, 0.5, false},
                        Case{-0.5, 1.0, 1.0, false}, Case{1.0, 1.0, 2.5, false}}) {
    const double point[3] = {c.x, c.y, c.z};
    EXPECT_EQ(point_in_geometry(point, p, type, 0.0), c.inside) << c.x << " " << c.y << " " << c.z;
  }
}

TEST_F(Selection, NodeSelectorsByEntityType) {
  parse(two_part_model("*GEOMETRY_BOX\n1, 0\n-1, -1, -1, 0.5, 3, 3\n\n*GEOMETRY_BOX\n2, 0\n-1, -1, -1, 3, 0.5, 3\n\n"
                       "*SET_GEOMETRY\n8, 0\n1, -2\n*SET_PART\n4\n2\n"));
  setup_model();
  const int n = model_counts.node_count;
  auto select = [&](int type, int id) {
    std::vector<std::int32_t> flags(n, 0);
    mark_entity_nodes(flags.data(), type, id, 0);
    return std::make_pair(count_flags(flags), id);
  };
  EXPECT_EQ(select(ENTITY_PART, 1).first, 27);
  EXPECT_EQ(select(ENTITY_PART, 2).first, 8);
  EXPECT_EQ(select(ENTITY_MATERIAL, 2).first, 8);
  EXPECT_EQ(select(ENTITY_PART_SET, kAllParts).first, 31);
  EXPECT_EQ(select(ENTITY_PART_SET, 4).first, 8);
  EXPECT_EQ(select(ENTITY_GEOMETRY, 1).first, 9);
  EXPECT_EQ(select(ENTITY_GEOMETRY_SET, 8).first, 6);  // x = 0 without y = 0
  EXPECT_EQ(select(ENTITY_ALL, 0).first, n);
  EXPECT_EQ(select(ENTITY_NODE, 100).first, 1);
  // Unknown IDs without a context come back as -1.
  for (int type : {ENTITY_NODE, ENTITY_NODE_SET, ENTITY_PART, ENTITY_PART_SET, ENTITY_GEOMETRY, ENTITY_GEOMETRY_SET})
    EXPECT_EQ(select(type, 777).second, -1) << type;
  int bad_type = ENTITY_FACE_SET, id = 1;
  std::vector<std::int32_t> flags(n, 0);
  mark_entity_nodes(flags.data(), bad_type, id, 0);
  EXPECT_EQ(bad_type, -1);
  // Part lists: all parts in ascending ID order, unknown sets without error.
  std::vector<std::int32_t> parts(10);
  int count = 0, set_id = kAllParts;
  part_set_members(parts.data(), count, set_id, 0, 10);
  EXPECT_EQ(std::vector<std::int32_t>(parts.begin(), parts.begin() + count), (std::vector<std::int32_t>{1, 2}));
  set_id = 9;
  part_set_members(parts.data(), count, set_id, 0, 10);
  EXPECT_EQ(set_id, -1);
  EXPECT_EQ(count, 0);
  // Failed elements give their part no nodes.
  for (int e = 1; e <= model_counts.element_type_counts[ELEMENT_HEXL - 1]; ++e)
    if (element_part(e, ELEMENT_HEXL) == 2) set_element_fail_flag(e, ELEMENT_HEXL, 1);
  EXPECT_EQ(select(ENTITY_PART, 2).first, 0);
}

TEST_F(Selection, SelectionExpressionsCombineEntities) {
  // Part 1: the 2 x 2 x 2 block (27 nodes), part 2: the tab beside it (8
  // nodes, 4 shared with the block on x = 2); sphere 3 of radius 1.1 around
  // (1, 1, 1) holds the centre and its 6 face neighbours (one of them shared
  // with the tab); box 4 takes x < 0.5. Order matters: "P1 - P2 + P2" puts
  // the shared nodes back.
  parse(two_part_model("*GEOMETRY_SPHERE\n3, 0\n1, 1, 1, 1.1\n\n*GEOMETRY_BOX\n4, 0\n-1, -1, -1, 0.5, 3, 3\n\n"
                       "*SET_PART\n5\n2\n"));
  setup_model();
  const int n = model_counts.node_count;
  const std::vector<std::int32_t> ids = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<std::string_view> texts = {"G3",          "P1 & G4",     "P1 | P2 - G4", "P1 - P2 + P2",
                                               "(P1 - P2) & G4", "P1 | P2",  "N5",           "PS5 - G3",
                                               "P2 - (P1 | G3)", "P1 - P2"};
  store_selection_expressions(ids.data(), texts.data(), static_cast<int>(ids.size()));
  auto select = [&](int id) {
    std::vector<std::int32_t> flags(n, 7);
    select_nodes_by_expression(id, flags.data(), 0);
    return flags;
  };
  // The sphere: exactly the nodes within 1.1 of (1, 1, 1).
  const std::vector<std::int32_t> sphere = select(1);
  for (int i = 1; i <= n; ++i) {
    const double* x = pool_r + ip_node_coord + 3 * std::int64_t{i - 1};
    const double r = std::sqrt((x[0] - 1) * (x[0] - 1) + (x[1] - 1) * (x[1] - 1) + (x[2] - 1) * (x[2] - 1));
    EXPECT_EQ(sphere[i - 1], r < 1.1 ? 1 : 0) << "node " << i;
  }
  EXPECT_EQ(count_flags(sphere), 7);
  struct Case {
    int id;
    int selected;
  };
  for (const Case& c : {Case{2, 9}, Case{3, 31 - 9}, Case{4, 31}, Case{5, 9}, Case{6, 31}, Case{7, 0}, Case{8, 7},
                        Case{9, 4}, Case{10, 23}}) {
    const std::vector<std::int32_t> flags = select(c.id);
    EXPECT_EQ(count_flags(flags), c.selected) << texts[c.id - 1];
    EXPECT_EQ(std::count(flags.begin(), flags.end(), 0), n - c.selected) << texts[c.id - 1];
  }
  int unknown = 99;
  std::vector<std::int32_t> flags(n, 0);
  select_nodes_by_expression(unknown, flags.data(), 0);
  EXPECT_EQ(unknown, -1);
  int type = ENTITY_EXPRESSION, id = 1;
  mark_entity_nodes(flags.data(), type, id, 0);
  EXPECT_EQ(count_flags(flags), 7);
  store_selection_expressions(nullptr, nullptr, 0);
}

TEST_F(Selection, ElementsAndFacesOfAnEntity) {
  parse(two_part_model("*SET_PART\n4\n2\n*GEOMETRY_BOX\n1, 0\n2.6, -1, -1, 4, 3, 3\n\n"));
  setup_model();
  const int hexes = model_counts.element_type_counts[ELEMENT_HEXL - 1];
  std::vector<std::int32_t> elements(hexes, 0);
  select_elements_by_nodes(ENTITY_PART_SET, 4, ELEMENT_HEXL, elements.data(), 0);
  EXPECT_EQ(count_flags(elements), 1);
  // Faces: part 2 has the six faces of its element, the geometry the one
  // face whose centre lies beyond x = 2.6 (x = 3).
  std::vector<std::int32_t> faces(model_counts.face_count, 0);
  int id = 2;
  mark_entity_faces(faces.data(), ENTITY_PART, id, 0);
  EXPECT_EQ(count_flags(faces), 6);
  std::fill(faces.begin(), faces.end(), 0);
  id = 1;
  mark_entity_faces(faces.data(), ENTITY_GEOMETRY, id, 0);
  EXPECT_EQ(count_flags(faces), 1);
}

TEST_F(Selection, GeometriesMoveWithTheirTransformBlockOnce) {
  parse(hex_block(1, 1) + part(1, 1) + elastic_material(1) +
        "*TRANSFORM\nmove\n0, 0, 0, 0, 0, 0, 0, 0\n0, 0, 0, 10, 0, 0\n\n"
        "*GEOMETRY_BOX\n1, 0\n0, 0, 0, 1, 1, 1\n\n*GEOMETRY_SEED_COORDINATE\n2, 0\n0.5, 0.5, 2\n\n"
        "*TRANSFORM_END\n1\n"
        "*TRANSFORM\ngrow\n2, 2, 2, 0, 0, 0, 0, 0\n\n\n"
        "*GEOMETRY_PIPE\n3, 0\n0, 0, 0, 1, 0, 0, 1, 2\n3, 4\n"
        "*TRANSFORM_END\n2\n");
  setup_model();
  GeometryParams p;
  ASSERT_EQ(get_geometry(1, 0, p), GEOMETRY_BOX);
  EXPECT_EQ(std::vector<double>(p.value, p.value + 6), (std::vector<double>{10, 0, 0, 11, 1, 1}));
  ASSERT_EQ(get_geometry(2, 0, p), GEOMETRY_SEED_COORDINATE);
  EXPECT_EQ(p.value[0], 10.5);
  // A scaling block scales the points and the end-1 radii only.
  ASSERT_EQ(get_geometry(3, 0, p), GEOMETRY_PIPE);
  EXPECT_EQ(std::vector<double>(p.value + 3, p.value + 10), (std::vector<double>{2, 0, 0, 2, 4, 3, 4}));
  EXPECT_NE(info().find("  Type                        box\n  Coordinate system ID        global\n"
                        "  x1                          10.\n"),
            std::string::npos)
      << info();
}

using SelectionDeathTest = Selection;

TEST_F(SelectionDeathTest, ErrorsWithAContext) {
  parse(two_part_model());
  setup_model();
  std::vector<std::int32_t> flags(model_counts.node_count, 0);
  std::vector<std::int32_t> parts(10);
  int count = 0, set_id = 9, type = ENTITY_FACE_SET, id = 1;
  EXPECT_CONSOLE_EXIT(part_set_members(parts.data(), count, set_id, 22, 10), "Invalid part set ID");
  EXPECT_CONSOLE_EXIT(mark_entity_nodes(flags.data(), type, id, 22), "Invalid entity type");
  type = ENTITY_PART;
  id = 99;
  EXPECT_CONSOLE_EXIT(mark_entity_nodes(flags.data(), type, id, 22), "Invalid part ID");
}

}  // namespace
