// "*COMPONENT_PIPE": a polar mesh of a tube, tube sector, cone-shaped tube or
// solid rod; N1 elements along the axis, N2 around it, N3 through the wall,
// with a ring of prisms around the axis of a solid rod.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/input/message_codes.h"
#include "core/input/report_writers.h"
#include "core/mesh_tools/components.h"

namespace {
}  // namespace

void generate_pipe_component(ComponentCall& call) {
  const std::int32_t part_id = call.count_field(1, 2);
  const std::int32_t n1 = call.count_field(1, 3);
  const std::int32_t n2 = call.count_field(1, 4);
  const std::int32_t n3 = call.count_field(1, 5);
  const std::int32_t csys_id = call.count_field(1, 6);
  const double angle = call.field(1, 7);
  double p0[3], p1[3];
  for (int d = 0; d < 3; ++d) {
    p0[d] = call.field(2, 1 + d);
    p1[d] = call.field(2, 4 + d);
  }
  const double ri0 = std::min(call.field(2, 7), call.field(2, 8));
  const double ro0 = std::max(call.field(2, 7), call.field(2, 8));
  double ri1 = std::min(call.field(3, 1), call.field(3, 2));
  double ro1 = std::max(call.field(3, 1), call.field(3, 2));
  if (ri1 == 0.0 && ro1 == 0.0) {
    ri1 = ri0;
    ro1 = ro0;
  }
  const double fraction = angle == 0.0 ? 1.0 : angle / 360.0;
  const int open = fraction != 1.0 ? 1 : 0;
  double e[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
  const double length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  const bool solid = ri0 == 0.0 && ri1 == 0.0;

  component_part(call, part_id, 1, 2);
  if (angle == 0.0 && n2 < 4) call.fail(1, 4, kMessageMinimumNumberOfElementsInCircumferential);
  if (n1 <= 0) call.fail(1, 3, kMessageInvalidDiscretization);
  if (n2 <= 0) call.fail(1, 4, kMessageInvalidDiscretization);
  if (n3 <= 0) call.fail(1, 5, kMessageInvalidDiscretization);
  if (!(ri0 < ro0) || !(length > 0.0) || !std::isfinite(length) || !std::isfinite(ro0 + ro1 + ri1) ||
      !std::isfinite(fraction))
    call.fail(2, 0, kMessageZeroVolumeOfComponent);
  // An inner radius that is 0 at one end only fits neither the tube nor the
  // rod layout; a radius that changes sign along the axis neither.
  // A negative sector would turn the elements inside out, one beyond the full
  // circle would overlap itself.
  if (!(angle >= 0.0 && angle <= 360.0)) call.fail(1, 7, kMessageInvalidValue);
  // A negative inner radius puts the inner layers on the far side of the
  // axis: the wall would cross the axis or run inside out.
  if (ri0 < 0.0) call.fail(2, 0, kMessageZeroVolumeOfComponent);
  if (!solid && (ri0 == 0.0 || ri1 == 0.0 || ri1 < 0.0 || !(ri1 < ro1))) call.fail(3, 1, kMessageZeroVolumeOfComponent);

  if (call.pass == 1) {
    component_report_head(call, "pipe");
    component_row("Part ID", part_id);
    component_row("N1", n1);
    component_row("N2", n2);
    component_row("N3", n3);
    static constexpr const char* kEnds[6] = {"x0", "y0", "z0", "x1", "y1", "z1"};
    for (int d = 0; d < 3; ++d) component_row(kEnds[d], p0[d]);
    for (int d = 0; d < 3; ++d) component_row(kEnds[3 + d], p1[d]);
    component_row("R0", ri0);
    component_row("R1", ro0);
    component_row("Coordinate system ID", csys_id);
    echo_blank_line();
  }

  const std::int64_t columns = std::int64_t{n2} + open;
  const double station_nodes = solid ? double(columns) * n3 + 1.0 : double(columns) * (n3 + 1.0);
  call.reserve_ids((n1 + 1.0) * station_nodes, double(n1) * n2 * n3);

  for (double& c : e) c /= length;
  const double ax = std::fabs(e[0]), ay = std::fabs(e[1]), az = std::fabs(e[2]);
  double f1[3];
  if (ax >= az || ay >= az) {
    f1[0] = e[1], f1[1] = -e[0], f1[2] = 0.0;
  } else {
    f1[0] = e[2], f1[1] = 0.0, f1[2] = -e[0];
  }
  double f2[3];
  complete_axis_frame(e, f1, f2);
  const ComponentFrame frame = component_frame(call, csys_id, 1, 6);

  const std::int32_t b = call.node_base;
  for (int i = 0; i <= n1; ++i) {
    const double v = double(float(i) / float(n1));
    const double w = length * v;
    const double ri = ri0 * (1.0 - v) + ri1 * v;
    const double ro = ro0 * (1.0 - v) + ro1 * v;
    for (std::int64_t j = 0; j < columns; ++j) {
      const double theta = double(float(j) / float(n2)) * fraction * 2.0 * std::numbers::pi;
      for (int k = 0; k <= n3; ++k) {
        if (solid && k == 0 && j != 0) continue;  // one axis node per station
        const double t = double(float(k) / float(n3));
        const double r = ro * t + (1.0 - t) * ri;
        const double c = r * std::cos(theta), s = r * std::sin(theta);
        double local[3], global[3];
        for (int d = 0; d < 3; ++d) local[d] = p0[d] + w * e[d] + c * f1[d] + s * f2[d];
        frame.place(local, global);
        call.append_node(global);
      }
    }
  }

  const std::int64_t per_station = solid ? columns * n3 + 1 : columns * (n3 + 1);
  auto column = [&](int j) { return open == 0 && j == n2 ? 0 : j; };
  auto node = [&](int i, int j, int k) -> std::int32_t {
    const std::int64_t jj = column(j);
    if (solid) return static_cast<std::int32_t>(b + 1 + i * per_station + jj * n3 + k);
    return static_cast<std::int32_t>(b + 1 + i * per_station + jj * (n3 + 1) + k);
  };
  auto axis = [&](int i) { return static_cast<std::int32_t>(b + 1 + i * per_station); };
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n2; ++j)
      for (int k = 0; k < n3; ++k) {
        if (solid && k == 0) {
          const std::int32_t cell[8] = {node(i, j + 1, 1), node(i, j, 1), node(i + 1, j, 1), node(i + 1, j + 1, 1),
                                        axis(i),           axis(i),       axis(i + 1),       axis(i + 1)};
          call.append_prism(part_id, cell);
        } else {
          const std::int32_t cell[8] = {node(i, j, k),         node(i, j, k + 1),     node(i, j + 1, k + 1),
                                        node(i, j + 1, k),     node(i + 1, j, k),     node(i + 1, j, k + 1),
                                        node(i + 1, j + 1, k + 1), node(i + 1, j + 1, k)};
          call.append_hex(part_id, cell);
        }
      }
  call.node_base = call.last_node_id;
}
