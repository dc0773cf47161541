// "*COMPONENT_SPHERE": a solid or hollow ball, complete (a cubed sphere of
// structured blocks) or a sector (a half-disk or half-ring turned about its
// straight edge, with prisms along the axis).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/input/message_codes.h"
#include "core/input/report_writers.h"
#include "core/mesh_tools/components.h"

namespace {

constexpr float kMergeTolerance = 1.0e-4f;

struct BlockBox {
  double xa, dx;
  int ci;
  double ya, dy;
  int cj;
};

// The six outer blocks of a full sphere are mirror images of each other:
// their copies of a shared edge come out bit-identical, so 400 repetitions
// do (more would take minutes for a large sphere, the relaxation of a
// sphere's face rarely coming to a standstill).
void project_sphere(NodeBlock& b, int face, double radius) {
  const double surface[4] = {0.0, 0.0, 0.0, radius};
  const double origin[3] = {0.0, 0.0, 0.0};
  project_block_face(b, face, 0, origin, SURFACE_SPHERE, surface, 400);
}

void project_circle(NodeBlock& b, int face, double cx, double cy, double radius) {
  const double surface[7] = {cx, cy, 0.0, cx, cy, 1.0, radius};
  const double origin[3] = {0.0, 0.0, 0.0};
  project_block_face(b, face, 1, origin, SURFACE_CYLINDER, surface, relaxations_to_settle(b));
}

void turn_sector(NodeBlock& b, double alpha) {
  const double surface[1] = {alpha};
  const double origin[3] = {0.0, 0.0, 0.0};
  project_block_face(b, 0, 0, origin, SURFACE_ARC_MAP, surface, 1);
}

// Builds the unit mesh of the variant into blocks and joins them.
void build_unit_sphere(std::vector<NodeBlock>& blocks, int n_cells, int layers, double alpha, double inner) {
  const bool sector = alpha != 0.0;
  if (!sector && inner == 0.0) {
    // Variant D: the central cube and six blocks out to the sphere.
    static constexpr double kBox[7][6] = {
        {-0.3, 0.6, -0.3, 0.6, -0.3, 0.6}, {-0.3, 0.0, -0.3, 0.6, -0.3, 0.6}, {0.3, 0.0, -0.3, 0.6, -0.3, 0.6},
        {-0.3, 0.6, -0.3, 0.0, -0.3, 0.6}, {-0.3, 0.6, 0.3, 0.0, -0.3, 0.6},  {-0.3, 0.6, -0.3, 0.6, -0.3, 0.0},
        {-0.3, 0.6, -0.3, 0.6, 0.3, 0.0}};
    blocks.resize(7);
    for (int l = 0; l < 7; ++l) {
      blocks[l].resize(n_cells, n_cells, n_cells);
      const double* b = kBox[l];
      blocks[l].fill_box(b[0], b[1], b[2], b[3], b[4], b[5]);
      if (l > 0) project_sphere(blocks[l], l, 1.0);
    }
  } else if (!sector) {
    // Variant C: six blocks one cell through the wall.
    blocks.resize(6);
    for (int l = 0; l < 6; ++l) {
      const int axis = l / 2;
      int cells[3] = {n_cells, n_cells, n_cells};
      cells[axis] = 1;
      double start[3] = {-0.3, -0.3, -0.3}, size[3] = {0.6, 0.6, 0.6};
      start[axis] = l % 2 == 0 ? -0.3 : 0.3;
      size[axis] = 0.0;
      blocks[l].resize(cells[0], cells[1], cells[2]);
      blocks[l].fill_box(start[0], size[0], start[1], size[1], start[2], size[2]);
      const int outer = l + 1, inner_face = l % 2 == 0 ? l + 2 : l;
      project_sphere(blocks[l], outer, 1.0);
      project_sphere(blocks[l], inner_face, inner);
    }
  } else if (inner != 0.0) {
    // Variant A: three strips around the half-ring.
    const BlockBox boxes[3] = {{0.0, 0.1, n_cells, -0.100001, 1.0e-6, 1},
                               {0.1, 1.0e-6, 1, -0.1, 0.2, 2 * n_cells},
                               {0.0, 0.1, n_cells, 0.1, 1.0e-6, 1}};
    blocks.resize(3);
    for (int l = 0; l < 3; ++l) {
      blocks[l].resize(boxes[l].ci, boxes[l].cj, 1);
      blocks[l].fill_box(boxes[l].xa, boxes[l].dx, boxes[l].ya, boxes[l].dy, 0.0, 1.0);
    }
    project_circle(blocks[0], 4, 0.0, 0.0, inner);
    project_circle(blocks[0], 3, 0.0, 0.0, 1.0);
    project_circle(blocks[1], 1, 0.0, 0.0, inner);
    project_circle(blocks[1], 2, 0.0, 0.0, 1.0);
    project_circle(blocks[2], 3, 0.0, 0.0, inner);
    project_circle(blocks[2], 4, 0.0, 0.0, 1.0);
  } else {
    // Variant B: a core rectangle and three blocks around it.
    const int m = 2 * n_cells;
    const BlockBox boxes[4] = {{0.0, 0.1, n_cells, -0.1, 0.2, m},
                               {0.0, 0.1, n_cells, -0.100001, 1.0e-6, m},
                               {0.0, 0.1, n_cells, 0.1, 1.0e-6, m},
                               {0.1, 1.0e-6, m, -0.1, 0.2, m}};
    blocks.resize(4);
    for (int l = 0; l < 4; ++l) {
      blocks[l].resize(boxes[l].ci, boxes[l].cj, 1);
      blocks[l].fill_box(boxes[l].xa, boxes[l].dx, boxes[l].ya, boxes[l].dy, 0.0, 1.0);
    }
    project_circle(blocks[1], 3, 0.0, 0.0, 1.0);
    project_circle(blocks[2], 4, 0.0, 0.0, 1.0);
    project_circle(blocks[3], 2, 0.0, 0.0, 1.0);
    project_circle(blocks[0], 2, -0.6, 0.0, 1.0);
    project_circle(blocks[3], 1, -0.6, 0.0, 1.0);
    project_circle(blocks[0], 3, 0.0, 0.6, 1.0);
    project_circle(blocks[1], 4, 0.0, 0.6, 1.0);
    project_circle(blocks[0], 4, 0.0, -0.6, 1.0);
    project_circle(blocks[2], 3, 0.0, -0.6, 1.0);
  }
  // The profile lies in the x-y plane: shaped as one layer, then stacked
  // into the layers that the turn spreads over the opening angle.
  if (sector)
    for (NodeBlock& b : blocks) {
      b.extrude(layers);
      turn_sector(b, alpha);
    }

  std::vector<NodeBlock*> order;
  for (NodeBlock& b : blocks) order.push_back(&b);
  number_blocks_in_order(order);
  // A sector of a full turn ends where it starts: its first and last layers
  // are joined in every block, so the seam holds together like the rest.
  const bool full_turn = std::fabs(alpha) >= 2.0 * std::numbers::pi;
  if (!sector) {
    for (std::size_t a = 0; a < blocks.size(); ++a)
      for (std::size_t b = a + 1; b < blocks.size(); ++b) merge_block_nodes(blocks[a], blocks[b], kMergeTolerance);
  } else if (inner != 0.0) {
    merge_block_nodes(blocks[0], blocks[0], -kMergeTolerance);
    merge_block_nodes(blocks[2], blocks[2], -kMergeTolerance);
    if (full_turn) merge_block_nodes(blocks[1], blocks[1], -kMergeTolerance);
    merge_block_nodes(blocks[0], blocks[1], kMergeTolerance);
    merge_block_nodes(blocks[2], blocks[1], kMergeTolerance);
  } else {
    for (int l = 0; l < (full_turn ? 4 : 3); ++l) merge_block_nodes(blocks[l], blocks[l], -kMergeTolerance);
    static constexpr int kPairs[5][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};
    for (const auto& p : kPairs) merge_block_nodes(blocks[p[0]], blocks[p[1]], kMergeTolerance);
  }
}

// A hexahedron of eight distinct nodes, or a prism in the collapsed form
// with six. An inner radius so small that the nodes of the inner surface
// come closer than the merge tolerance joins them: cells lose corners and
// the hollow sphere would be meshed with flat or folded elements.
bool sound_cell(const std::int32_t cell[8], int is_prism) {
  std::int32_t distinct[8];
  int n = 0;
  for (int c = 0; c < 8; ++c) {
    if (is_prism != 0 && (c == 5 || c == 7)) continue;
    for (int m = 0; m < n; ++m)
      if (distinct[m] == cell[c]) return false;
    distinct[n++] = cell[c];
  }
  return is_prism == 0 || (cell[4] == cell[5] && cell[6] == cell[7]);
}

}  // namespace

void generate_sphere_component(ComponentCall& call) {
  const std::int32_t part_id = call.count_field(1, 2);
  const std::int32_t n = call.count_field(1, 3);
  const std::int32_t layers = call.count_field(1, 4);
  const std::int32_t csys_id = call.count_field(1, 5);
  const double opening = call.field(1, 6);
  double centre[3];
  for (int d = 0; d < 3; ++d) centre[d] = call.field(2, 1 + d);
  const double outer = std::max(call.field(2, 4), call.field(2, 5));
  const double inner = std::min(call.field(2, 4), call.field(2, 5));
  const double alpha = std::numbers::pi * opening / 180.0;

  component_part(call, part_id, 1, 2);
  if (n < 1) call.fail(1, 3, kMessageInvalidDiscretization);
  if (opening != 0.0 && n > kMaxSectionCells) call.fail(1, 3, kMessageInvalidDiscretization);
  if (!(outer > 0.0) || !std::isfinite(outer) || !std::isfinite(centre[0] + centre[1] + centre[2]))
    call.fail(2, 4, kMessageZeroVolumeOfComponent);
  // A sector needs its layers; a hollow sphere a wall of some thickness.
  if (alpha != 0.0 && (layers < 1 || !std::isfinite(alpha))) call.fail(1, 4, kMessageInvalidDiscretization);
  if (inner < 0.0 || inner == outer) call.fail(2, 5, kMessageZeroVolumeOfComponent);
  // A negative opening angle would turn the elements inside out, one beyond
  // the full turn would overlap itself.
  if (!(opening >= 0.0 && opening <= 360.0)) call.fail(1, 6, kMessageInvalidValue);

  if (call.pass == 1) {
    component_report_head(call, "sphere");
    component_row("Part ID", part_id);
    component_row("N", n);
    component_row("Nc", layers);
    component_row("Coordinate system ID", csys_id);
    component_row("x0", centre[0]);
    component_row("y0", centre[1]);
    component_row("z0", centre[2]);
    component_row("R", outer);
    echo_blank_line();
  }
  const ComponentFrame frame = component_frame(call, csys_id, 1, 5);

  const bool sector = alpha != 0.0;
  const int cells = sector ? std::max(1, static_cast<int>(std::floor(n / 2.0 + 0.1))) : n;
  const double big = std::max<double>(cells, 1.0) + 1.0;
  const double estimate = sector ? 10.0 * big * big * (layers + 1.0) : 7.0 * big * big * big;
  call.reserve_ids(estimate, estimate);

  std::vector<NodeBlock> blocks;
  build_unit_sphere(blocks, cells, layers, sector ? alpha : 0.0, inner / outer);
  std::vector<NodeBlock*> order;
  for (NodeBlock& b : blocks) order.push_back(&b);
  std::vector<std::int32_t> ids;
  number_block_nodes(order, call.node_base, ids);
  for (const NodeBlock& block : blocks) {
    for (std::int64_t m = 0; m < block.size(); ++m) {
      if (block.number[m] <= 0) continue;
      const double* p = &block.x[3 * m];
      double local[3], global[3];
      for (int d = 0; d < 3; ++d) local[d] = outer * p[d] + centre[d];
      frame.place(local, global);
      call.append_node(global);
    }
  }
  std::int64_t first = 0;
  for (const NodeBlock& block : blocks) {
    for (int k = 0; k < block.nk; ++k)
      for (int j = 0; j < block.nj; ++j)
        for (int i = 0; i < block.ni; ++i) {
          std::int32_t cell[8];
          block_cell_ids(block, ids.data() + first, i, j, k, cell);
          int is_prism = 0;
          if (sector) degenerate_hex_to_prism(cell, is_prism);
          if (!sound_cell(cell, is_prism)) call.fail(2, 5, kMessageZeroVolumeOfComponent);
          if (is_prism != 0) {
            call.append_prism(part_id, cell);
          } else {
            call.append_hex(part_id, cell);
          }
        }
    first += block.size();
  }
  call.node_base = call.last_node_id;
}
