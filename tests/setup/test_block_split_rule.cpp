// The split rule at a node inside a 2 x 2 x 2 block of hexahedra, on the
// block set up in process: a proposed split that does not follow a plane is
// vetoed while the block's faces are closed, becomes the separation along
// the plane whose faces are open, and is kept when it already follows it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/fracture/node_splitting_internal.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/model_counts.h"
#include "core/setup/setup_driver.h"
#include "tests/setup/setup_test_support.h"

namespace {

using BlockSplitRule = setup_test::SetupTest;
using split_detail::entry;
using split_detail::group_end;
using split_detail::group_first;

// A block of m x m x m unit cubes of a splitting material (failure type
// `mode`); with m = 2 the node (1, 1, 1) has ID 14.
std::string block(int m = 2, int mode = 3) {
  std::string text = "*UNIT_SYSTEM\n1\n*NODE\n";
  const auto id = [m](int i, int j, int k) { return 1 + i + (m + 1) * j + (m + 1) * (m + 1) * k; };
  for (int k = 0; k <= m; ++k)
    for (int j = 0; j <= m; ++j)
      for (int i = 0; i <= m; ++i)
        text += std::to_string(id(i, j, k)) + ", " + std::to_string(i) + ", " + std::to_string(j) + ", " +
                std::to_string(k) + ", 0\n";
  text += "*ELEMENT_SOLID\n";
  int e = 0;
  for (int k = 0; k < m; ++k)
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) {
        const int n[8] = {id(i, j, k),     id(i + 1, j, k),     id(i + 1, j + 1, k),     id(i, j + 1, k),
                          id(i, j, k + 1), id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
        text += std::to_string(++e) + ", 1";
        for (const int v : n) text += ", " + std::to_string(v);
        text += "\n";
      }
  return text + "*PART\n\"block\"\n1, 1\n*PROP_DAMAGE_STRAIN\n\"splitting\"\n1, " + std::to_string(mode) +
         "\n0, 0.002\n*MAT_ELASTIC\n\"elastic\"\n1, 100, 1e7, 0.0, 1\n*TIME\n1e-3\n*END\n";
}

// Side of a copy's element along the axis: its corner point below the node.
bool below(const std::int32_t* e, int axis) {
  double p[3];
  const int k = e[5];
  ip_coord_(&e[3], &e[4], &k, p);
  return p[axis] < 1.0;
}

// Axis (0, 1, 2) of a face's normal from its corners.
int face_axis(int f) {
  const std::int32_t* rec = pool_i + ip_face_1 + kFaceRecord * std::int64_t{f - 1};
  const double* x1 = pool_r + ip_node_coord + 3 * std::int64_t{rec[0] - 1};
  const double* x2 = pool_r + ip_node_coord + 3 * std::int64_t{rec[1] - 1};
  const double* x3 = pool_r + ip_node_coord + 3 * std::int64_t{rec[2] - 1};
  const double* x4 = pool_r + ip_node_coord + 3 * std::int64_t{rec[3] - 1};
  const double a[3] = {x3[0] - x1[0], x3[1] - x1[1], x3[2] - x1[2]};
  const double b[3] = {x4[0] - x2[0], x4[1] - x2[1], x4[2] - x2[2]};
  const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  int axis = 0;
  for (int d = 1; d < 3; ++d)
    if (std::fabs(n[d]) > std::fabs(n[axis])) axis = d;
  return axis;
}

TEST_F(BlockSplitRule, SplitsFollowThePlanesOfTheBlock) {
  struct Case {
    const char* name;
    int open_axis;     // faces around the node normal to this axis are open (-1: none)
    int proposal_axis; // the proposal splits along this axis (-1: the first copy alone)
    bool vetoed;
    int result_axis;   // the copies end split along this axis
  };
  const std::vector<Case> cases = {
      {"closed block, one copy alone", -1, -1, true, -1},
      {"closed block, along a plane", -1, 0, true, -1},
      {"plane y open, one copy alone", 1, -1, false, 1},
      {"plane y open, along x", 1, 0, false, 1},
      {"plane z open, along z", 2, 2, false, 2},
  };
  parse(block());
  setup_model();
  const int node = node_u2i(14, 0);
  ASSERT_GT(node, 0);
  const int g = pool_i[ip_split_n2g + 2 * std::int64_t{node - 1} + 1];
  ASSERT_GT(g, 0);
  ASSERT_EQ(group_end(g) - group_first(g), 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Faces between the copies: open the ones of the chosen plane.
    for (int r = group_first(g); r < group_end(g); ++r)
      for (int w = 6; w < 9; ++w) {
        const int f = entry(r)[w];
        ASSERT_GT(f, 0);
        ASSERT_GT(pool_i[ip_split_face_neigh + f - 1], 0);
        pool_i[ip_face_ext + f - 1] = face_axis(f) == c.open_axis ? 1 : 0;
      }
    for (int r = group_first(g); r < group_end(g); ++r) {
      const bool moved = c.proposal_axis < 0 ? r == group_first(g) : below(entry(r), c.proposal_axis);
      entry(r)[1] = moved ? 2 : 1;
    }
    EXPECT_EQ(split_detail::regularize_hex_octant_split(g, 1, 2), c.vetoed);
    const std::int32_t* first = entry(group_first(g));
    for (int r = group_first(g); r < group_end(g); ++r) {
      const std::int32_t* e = entry(r);
      if (c.vetoed) {
        EXPECT_EQ(e[1], 1);
      } else {
        EXPECT_TRUE(e[1] == 1 || e[1] == 2);
        EXPECT_EQ(e[1] == first[1], below(e, c.result_axis) == below(first, c.result_axis)) << r;
      }
    }
  }
}

// In the mixed mode the corners of a hexahedron whose faces are cracked on
// two opposite pairs while the third pair is whole (the centre cube of a
// 3 x 3 x 3 block) get the damage that makes them trigger; with a face of
// the third pair cracked too, or in the stress based mode, nothing changes.
TEST_F(BlockSplitRule, NearlyCutFreeHexahedronFlagsItsCorners) {
  struct Case {
    const char* name;
    int mode;
    bool third_pair_face;  // one face of the z pair cracked as well
    bool flagged;
  };
  const std::vector<Case> cases = {
      {"mixed, x and y pairs cracked", 4, false, true},
      {"mixed, five faces cracked", 4, true, false},
      {"stress based", 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parser_test::fresh_pass_state();
    reset_setup_state();
    parse(block(3, c.mode));
    setup_model();
    // The centre cube is element 14; its faces normal to x and y (and one
    // normal to z) and their partners are opened.
    int index = 0, type = 0;
    element_u2i(14, index, type);
    ASSERT_GT(index, 0);
    int faces[6];
    ASSERT_EQ(element_faces(index, type, faces), 6);
    bool z_done = false;
    for (const int f : faces) {
      const int axis = face_axis(f);
      if (axis == 2 && (!c.third_pair_face || z_done)) continue;
      z_done = z_done || axis == 2;
      const int partner = pool_i[ip_split_face_neigh + f - 1];
      ASSERT_GT(partner, 0);
      pool_i[ip_face_ext + f - 1] = pool_i[ip_face_ext + partner - 1] = 1;
    }
    split_detail::flag_isolated_split_elements();
    int nodes[kMaxElementNodes];
    element_nodes_(&index, &type, nodes);
    for (int j = 0; j < 8; ++j) {
      const int r = pool_i[ip_split_n2g + 2 * std::int64_t{nodes[j] - 1}];
      const int g = pool_i[ip_split_n2g + 2 * std::int64_t{nodes[j] - 1} + 1];
      ASSERT_GT(r, 0);
      EXPECT_EQ(pool_r[ip_split_dmg + 2 * std::int64_t{r - 1}], c.flagged ? 12345.0 : 0.0) << j;
      EXPECT_EQ(split_detail::group_int(g, 8), c.flagged ? 1 : 0) << j;
    }
    // No other corner changes.
    for (int r = 1; r < pool_i[ip_split_ptr + model_counts.split_group_count]; ++r) {
      const std::int32_t* e = entry(r);
      if (e[3] != index) {
        EXPECT_EQ(pool_r[ip_split_dmg + 2 * std::int64_t{r - 1}], 0.0) << r;
      }
    }
  }
}

// A corner whose damage jumped past 2 in the mixed mode cuts its element
// free at the node: the corner alone leaves for a new sub-group, its damage
// starts again from 0 and its element's faces at the node open. In the
// stress based mode an unstressed block does not split at all.
TEST_F(BlockSplitRule, CornerDamagedPastTwoIsolatesItsElementInTheMixedMode) {
  for (const int mode : {4, 3}) {
    SCOPED_TRACE(mode);
    parser_test::fresh_pass_state();
    reset_setup_state();
    parse(block(2, mode));
    setup_model();
    const int node = node_u2i(14, 0);
    const int g = pool_i[ip_split_n2g + 2 * std::int64_t{node - 1} + 1];
    ASSERT_GT(g, 0);
    const int trigger = group_first(g);
    integration_state.time = 1e-8;
    pool_r[ip_split_dmg + 2 * std::int64_t{trigger - 1}] = 3.0;
    split_detail::group_int(g, 8) = 1;
    const bool split = split_detail::decide_node_splits();
    EXPECT_EQ(split, mode == 4);
    for (int r = group_first(g); r < group_end(g); ++r)
      EXPECT_EQ(entry(r)[1], mode == 4 && r == trigger ? 2 : 1) << r;
    EXPECT_EQ(pool_r[ip_split_dmg + 2 * std::int64_t{trigger - 1}], mode == 4 ? 0.0 : 3.0);
    for (int w = 6; w < 9; ++w) EXPECT_EQ(pool_i[ip_face_ext + entry(trigger)[w] - 1], mode == 4 ? 1 : 0) << w;
  }
}

// A split the block rule refuses leaves no trace: the sub-group count and
// the step's split flag stay as they were, so later proposals at the node
// are still examined.
TEST_F(BlockSplitRule, RefusedSplitLeavesTheSubGroupCount) {
  parse(block(2, 3));
  setup_model();
  const int node = node_u2i(14, 0);
  const int g = pool_i[ip_split_n2g + 2 * std::int64_t{node - 1} + 1];
  ASSERT_GT(g, 0);
  split_detail::mark_recount(g);
  split_detail::recount_subgroups();
  const int count = split_detail::group_int(g, 1);
  ASSERT_EQ(count, 1);
  integration_state.time = 1e-8;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    pool_r[ip_split_dmg + 2 * std::int64_t{group_first(g) - 1}] = 3.0;
    split_detail::group_int(g, 8) = 1;
    EXPECT_FALSE(split_detail::decide_node_splits());
    EXPECT_EQ(split_detail::group_int(g, 1), count);
    for (int r = group_first(g); r < group_end(g); ++r) EXPECT_EQ(entry(r)[1], 1) << r;
  }
}

}  // namespace
