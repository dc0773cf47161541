// "*COMPONENT_CYLINDER": a hexahedron mesh of a full, half or quarter
// cylinder or cone frustum from twelve structured blocks (a core of four
// blocks bounded by circular arcs and a ring of eight blocks out to the unit
// circle), or, with both element counts 0, an analytic cone body for contact.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/input/message_codes.h"
#include "core/input/report_writers.h"
#include "core/mesh_tools/components.h"

namespace {


struct CylinderBlock {
  int x, y, dx, dy;
  int arc[4];  // arc code of faces 1 to 4 (0: the face stays)
  bool half, quarter;
};
constexpr CylinderBlock kBlocks[12] = {
    {0, 0, 1, 1, {0, 2, 0, 4}, true, true},     {-1, 0, 1, 1, {1, 0, 0, 4}, false, false},
    {-1, -1, 1, 1, {1, 0, 3, 0}, false, false}, {0, -1, 1, 1, {0, 2, 3, 0}, true, false},
    {1, 0, 0, 1, {2, 5, 0, 0}, true, true},     {0, 1, 1, 0, {0, 0, 4, 5}, true, true},
    {-1, 1, 1, 0, {0, 0, 4, 5}, false, false},  {-1, 0, 0, 1, {5, 1, 0, 0}, false, false},
    {-1, -1, 0, 1, {5, 1, 0, 0}, false, false}, {-1, -1, 1, 0, {0, 0, 5, 3}, false, false},
    {0, -1, 1, 0, {0, 0, 5, 3}, true, false},   {1, -1, 0, 1, {2, 5, 0, 0}, true, false},
};
// Axis points (cx, cy) of the arcs of codes 1 to 5, all of radius 1.
constexpr double kArcAxis[5][2] = {{0.5, 0.0}, {-0.5, 0.0}, {0.0, 0.5}, {0.0, -0.5}, {0.0, 0.0}};

}  // namespace

void generate_cylinder_component(ComponentCall& call) {
  const std::int32_t part_id = call.count_field(1, 2);
  const std::int32_t n1 = call.count_field(1, 3);
  std::int32_t n2 = call.count_field(1, 4);
  if (n2 % 2 != 0 && n2 > -2147483647 && n2 < 2147483647) n2 += n2 > 0 ? 1 : -1;
  const std::int32_t csys_id = call.count_field(1, 5);
  int variant = call.count_field(1, 6);
  if (variant != 1 && variant != 2) variant = 0;
  double data[8];
  for (int j = 0; j < 8; ++j) data[j] = call.field(2, 1 + j);
  if (data[7] == 0.0) data[7] = data[6];
  double e[3] = {data[3] - data[0], data[4] - data[1], data[5] - data[2]};
  const double length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);

  const int part = component_part(call, part_id, 1, 2);
  if (n1 <= 0 && n2 > 0) call.fail(1, 3, kMessageInvalidDiscretization);
  if (n2 <= 0 && n1 > 0) call.fail(1, 4, kMessageInvalidDiscretization);
  // Negative counts make no mesh and no body; a density beyond
  // kMaxSectionCells would take minutes to relax.
  if (n1 < 0) call.fail(1, 3, kMessageInvalidDiscretization);
  if (n2 < 0 || n2 > kMaxSectionCells) call.fail(1, 4, kMessageInvalidDiscretization);
  if (data[6] == 0.0 || !std::isfinite(data[6]) || !std::isfinite(data[7])) call.fail(2, 7, kMessageZeroVolumeOfComponent);
  // A negative radius turns the cross-section inside out where the radius
  // changes sign along the axis, and names no cone body.
  if (data[6] < 0.0) call.fail(2, 7, kMessageZeroVolumeOfComponent);
  if (data[7] < 0.0) call.fail(2, 8, kMessageZeroVolumeOfComponent);
  if (!(length > 0.0) || !std::isfinite(length)) call.fail(2, 0, kMessageZeroVolumeOfComponent);

  if (call.pass == 1) {
    component_report_head(call, "cylinder");
    component_row("Part ID", part_id);
    component_row("N1", n1);
    component_row("N2", n2);
    static constexpr const char* kEnds[6] = {"x0", "y0", "z0", "x1", "y1", "z1"};
    for (int j = 0; j < 6; ++j) component_row(kEnds[j], data[j]);
    component_row("Radius 1", data[6]);
    component_row("Radius 2", data[7]);
    component_row("Length", length);
    component_row("Coordinate system ID", csys_id);
    echo_blank_line();
  }

  for (double& c : e) c /= length;
  const double ax = std::fabs(e[0]), ay = std::fabs(e[1]), az = std::fabs(e[2]);
  double f1[3];
  if (ax >= ay && ax >= az) {
    f1[0] = -e[1], f1[1] = e[0], f1[2] = 0.0;
  } else if (ay >= az) {
    f1[0] = 0.0, f1[1] = -e[2], f1[2] = e[1];
  } else {
    f1[0] = e[2], f1[1] = 0.0, f1[2] = -e[0];
  }
  double f2[3];
  complete_axis_frame(e, f1, f2);

  const ComponentFrame frame = component_frame(call, csys_id, 1, 5);
  if (n1 == 0 && n2 == 0) {
    // The body is made once, in pass 1.
    if (call.pass == 1) add_analytic_cylinder(data, frame.origin, frame.axis[0], frame.axis[1], frame.axis[2], part);
    return;
  }

  const int n = n2 / 2;
  const double quarter_cells = double(n) * n * n1;
  call.reserve_ids(3.0 * quarter_cells * 4.0 + 12.0 * (n + 1.0) * (n + 1.0) * (n1 + 1.0), 12.0 * quarter_cells);
  const float s = 0.01f;
  std::vector<NodeBlock> blocks;
  std::vector<const CylinderBlock*> layout;
  for (const CylinderBlock& b : kBlocks) {
    if ((variant == 1 && !b.half) || (variant == 2 && !b.quarter)) continue;
    layout.push_back(&b);
  }
  blocks.resize(layout.size());
  std::vector<NodeBlock*> order;
  const double origin[3] = {0.0, 0.0, 0.0};
  for (std::size_t l = 0; l < layout.size(); ++l) {
    const CylinderBlock& b = *layout[l];
    NodeBlock& block = blocks[l];
    // The arcs run along z, so every layer takes the same shape: the
    // cross-section is shaped as one layer and then stacked.
    block.resize(n, n, 1);
    block.fill_box(double(s) * b.x, double(s) * b.dx, double(s) * b.y, double(s) * b.dy, 0.0, 1.0);
    for (int face = 1; face <= 4; ++face) {
      const int code = b.arc[face - 1];
      if (code == 0) continue;
      const double surface[7] = {kArcAxis[code - 1][0], kArcAxis[code - 1][1], 0.0, kArcAxis[code - 1][0],
                                 kArcAxis[code - 1][1], 1.0,                   1.0};
      project_block_face(block, face, 1, origin, SURFACE_CYLINDER, surface, relaxations_to_settle(block));
    }
    block.extrude(n1);
    order.push_back(&block);
  }
  number_blocks_in_order(order);
  for (std::size_t a = 0; a < blocks.size(); ++a)
    for (std::size_t b = a + 1; b < blocks.size(); ++b) merge_block_nodes(blocks[a], blocks[b], 0.001f);

  std::vector<std::int32_t> ids;
  number_block_nodes(order, call.node_base, ids);
  for (const NodeBlock& block : blocks) {
    for (std::int64_t m = 0; m < block.size(); ++m) {
      if (block.number[m] <= 0) continue;
      const double* u = &block.x[3 * m];
      const double radius = (1.0 - u[2]) * data[6] + u[2] * data[7];
      double local[3], global[3];
      for (int d = 0; d < 3; ++d)
        local[d] = data[d] + (u[0] * radius) * f1[d] + (u[1] * radius) * f2[d] + (u[2] * length) * e[d];
      frame.place(local, global);
      call.append_node(global);
    }
  }
  std::int64_t first = 0;
  for (const NodeBlock& block : blocks) {
    for (int k = 0; k < n1; ++k)
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          std::int32_t cell[8];
          block_cell_ids(block, ids.data() + first, i, j, k, cell);
          call.append_hex(part_id, cell);
        }
    first += block.size();
  }
  call.node_base = call.last_node_id;
}
