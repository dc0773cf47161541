// "*COMPONENT_BOLT": a hexagon-head bolt with an optional nut and two optional
// washers, each a fixed template mesh of hexahedra drawn for a shank of
// diameter 12, scaled to the bolt's diameter and length, stacked around the
// clamped plates and placed once, in a coordinate system, or once per row of
// a "*TABLE".
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/message_codes.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh_tools/components.h"

namespace {


// A template: nodes as (u, w, v), u and v across the axis, w along it; and
// hexahedra of template node numbers (0-based), every one positively
// oriented in the right-handed frame (u, w, v).
struct BoltTemplate {
  std::vector<std::array<double, 3>> nodes;
  std::vector<std::array<int, 8>> hexes;
};

struct Quad {
  int n[4];
};

std::array<double, 2> polar(double radius, double degrees) {
  const double a = degrees * std::numbers::pi / 180.0;
  return {radius * std::cos(a), radius * std::sin(a)};
}

// Points of a cross-section in the u-v plane.
using Section = std::vector<std::array<double, 2>>;

// The shank cross-section: centre 0, inner ring 1-12, outer ring 13-24 (at
// radius 6); quadrilaterals counter-clockwise from u towards v.
void shank_section(Section& points, std::vector<Quad>& quads) {
  points.push_back({0.0, 0.0});
  for (int m = 0; m < 12; ++m) points.push_back(polar(m % 2 == 0 ? 3.0 : 3.72, 0.5 + 30.0 * m));
  for (int m = 0; m < 12; ++m) points.push_back(polar(6.0, 0.5 + 30.0 * m));
  for (int q = 0; q < 6; ++q) quads.push_back({{0, 1 + 2 * q, 2 + 2 * q, 1 + (2 * q + 2) % 12}});
  for (int m = 0; m < 12; ++m) quads.push_back({{1 + m, 13 + m, 13 + (m + 1) % 12, 1 + (m + 1) % 12}});
}

// Hexagon nodes 0-17 in angular order (corners at 0, 3, ...; 18 across the
// flats) and the quadrilaterals between the ring nodes at radius 6
// (ring(m), m = 0..11, numbers given by the caller) and the hexagon.
void hexagon_points(Section& points) {
  for (int t = 0; t < 18; ++t) {
    const int c = t / 3;
    if (t % 3 == 0) points.push_back(polar(10.392, 0.5 + 60.0 * c));
    if (t % 3 == 1) points.push_back(polar(9.165, 19.6 + 60.0 * c));
    if (t % 3 == 2) points.push_back(polar(9.165, 41.4 + 60.0 * c));
  }
}
template <typename Ring, typename Hex>
void hexagon_quads(std::vector<Quad>& quads, Ring ring, Hex hex) {
  for (int p = 0; p < 3; ++p) {
    quads.push_back({{ring(4 * p), hex((6 * p + 17) % 18), hex(6 * p), hex(6 * p + 1)}});
    for (int q = 0; q < 4; ++q)
      quads.push_back({{ring(4 * p + q), hex(6 * p + 1 + q), hex(6 * p + 2 + q), ring((4 * p + q + 1) % 12)}});
  }
}

void add_level(BoltTemplate& t, const Section& s, double w) {
  for (const auto& p : s) t.nodes.push_back({p[0], w, p[1]});
}
// A layer of hexahedra over quads between the level starting at node `low`
// and the one at `high` (same section numbering): the quad at the higher
// level first, since a counter-clockwise quad faces towards -w.
void add_layer(BoltTemplate& t, const std::vector<Quad>& quads, int low, int high) {
  for (const Quad& q : quads)
    t.hexes.push_back({high + q.n[0], high + q.n[1], high + q.n[2], high + q.n[3], low + q.n[0], low + q.n[1],
                       low + q.n[2], low + q.n[3]});
}

BoltTemplate bolt_template() {
  BoltTemplate t;
  Section shank;
  std::vector<Quad> shank_quads;
  shank_section(shank, shank_quads);
  Section hexagon;
  hexagon_points(hexagon);
  for (const double w : {-27.253, -21.0, -10.5, 0.0}) add_level(t, shank, w);  // nodes 0-99
  add_level(t, hexagon, 0.0);                                                    // 100-117
  add_level(t, shank, 6.253);                                                    // 118-142
  add_level(t, hexagon, 6.253);                                                  // 143-160
  for (int level = 0; level < 3; ++level) add_layer(t, shank_quads, 25 * level, 25 * (level + 1));
  add_layer(t, shank_quads, 75, 118);
  // The hexagon ring of the head: its own numbering over (section, hexagon).
  auto head = [&](int low_section, int low_hexagon, int high_section, int high_hexagon) {
    std::vector<Quad> low, high;
    hexagon_quads(low, [&](int m) { return low_section + 13 + m; }, [&](int h) { return low_hexagon + h; });
    hexagon_quads(high, [&](int m) { return high_section + 13 + m; }, [&](int h) { return high_hexagon + h; });
    for (std::size_t q = 0; q < low.size(); ++q)
      t.hexes.push_back({high[q].n[0], high[q].n[1], high[q].n[2], high[q].n[3], low[q].n[0], low[q].n[1],
                         low[q].n[2], low[q].n[3]});
  };
  head(75, 100, 118, 143);
  return t;
}

BoltTemplate nut_template() {
  BoltTemplate t;
  Section ring;
  for (int m = 0; m < 12; ++m) ring.push_back(polar(6.0, 0.5 + 30.0 * m));
  hexagon_points(ring);  // ring 0-11, hexagon 12-29
  std::vector<Quad> quads;
  hexagon_quads(quads, [](int m) { return m; }, [](int h) { return 12 + h; });
  add_level(t, ring, -26.053);
  add_level(t, ring, -19.8);
  add_layer(t, quads, 0, 30);
  return t;
}

BoltTemplate washer_template() {
  BoltTemplate t;
  Section ring;
  for (int m = 0; m < 12; ++m) ring.push_back(polar(6.33, 1.0 + 30.0 * m));
  for (int m = 0; m < 12; ++m) ring.push_back(polar(11.28, 1.0 + 30.0 * m));
  std::vector<Quad> quads;
  for (int m = 0; m < 12; ++m) quads.push_back({{m, 12 + m, 12 + (m + 1) % 12, (m + 1) % 12}});
  add_level(t, ring, -1.956);
  add_level(t, ring, -0.080);
  add_layer(t, quads, 0, 24);
  return t;
}

struct Placement {
  double p0[3] = {0.0, 0.0, 0.0};
  double e[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
  int transform_index = 0;  // moves the nodes (no table, no coordinate system)
};

enum Piece { BOLT, NUT, WASHER1, WASHER2 };

}  // namespace

void generate_bolt_component(ComponentCall& call) {
  std::int32_t parts[4];
  for (int p = 0; p < 4; ++p) parts[p] = call.count_field(1, 2 + p);
  const std::int32_t csys_id = call.count_field(1, 6);
  const std::int32_t table_id = call.count_field(1, 7);
  const double d = call.field(2, 1), length = call.field(2, 2), plate = call.field(2, 3), washer = call.field(2, 4);
  const double outer_diameter = call.field(2, 5);
  double inner_diameter = call.field(2, 6);

  if ((parts[WASHER1] != 0 || parts[WASHER2] != 0) && washer == 0.0) call.fail(2, 4, kMessageWasherThicknessMissing);
  for (int p = 0; p < 4; ++p)
    if (parts[p] != 0) component_part(call, parts[p], 1, 2 + p);
  if (!(d > 0.0) || !std::isfinite(d)) call.fail(2, 1, kMessageZeroVolumeOfComponent);
  if (!(length > 0.0) || !std::isfinite(length)) call.fail(2, 2, kMessageZeroVolumeOfComponent);
  // The plates lie below the head: a negative thickness would put the nut
  // into the head.
  if (!std::isfinite(plate) || plate < 0.0) call.fail(2, 3, kMessageInvalidValue);
  if (!std::isfinite(washer)) call.fail(2, 4, kMessageInvalidValue);
  const bool washers = parts[WASHER1] != 0 || parts[WASHER2] != 0;
  // A washer given its outer diameter and no inner one has the inner 1.05 d.
  if (outer_diameter != 0.0 && inner_diameter == 0.0) inner_diameter = 1.05 * d;
  // A negative thickness would turn the washers inside out; a washer whose
  // outer diameter is not above its inner one too.
  if (washers && washer < 0.0) call.fail(2, 4, kMessageInvalidValue);
  if (washers && outer_diameter != 0.0) {
    if (!std::isfinite(inner_diameter) || inner_diameter < 0.0) call.fail(2, 6, kMessageInvalidValue);
    if (!std::isfinite(outer_diameter) || !(outer_diameter > inner_diameter)) call.fail(2, 5, kMessageInvalidValue);
  }
  int table = 0, rows = 1, columns = 0;
  const double* values = nullptr;
  if (table_id != 0) {
    table = table_u2i(table_id);
    if (table == 0) call.fail(1, 7, kMessageInvalidTableId);
    const std::int32_t* rec = pool_i + ip_table_idata + std::int64_t{100} * (table - 1);
    columns = rec[1];
    rows = rec[2];
    values = pool_r + ip_table_val + rec[3] - 1;
    // A row places a bolt by position and direction, with or without a
    // leading number.
    if (columns != 6 && columns != 7) call.fail(1, 7, kMessageInvalidNumberOfColumns);
    // The rows place the bolts in global coordinates: a coordinate system
    // given as well would be left unused.
    if (csys_id != 0) call.fail(1, 6, kMessageInvalidValue);
  }

  if (call.pass == 1) {
    component_report_head(call, "bolt");
    component_row("Bolt part ID", parts[BOLT]);
    component_row("Nut part ID", parts[NUT]);
    component_row("Washer 1 part ID", parts[WASHER1]);
    component_row("Washer 2 part ID", parts[WASHER2]);
    component_row("Coordinate system ID", csys_id);
    component_row("Table ID", table_id);
    component_row("Bolt diameter", d);
    component_row("Bolt length", length);
    component_row("Plate thickness", plate);
    component_row("Washer thickness", washer);
    echo_blank_line();
  }
  if (rows <= 0) return;

  static const BoltTemplate kBolt = bolt_template(), kNut = nut_template(), kWasher = washer_template();
  const BoltTemplate* shapes[4] = {&kBolt, &kNut, &kWasher, &kWasher};
  double per_instance_nodes = 0.0, per_instance_hexes = 0.0;
  for (int p = 0; p < 4; ++p)
    if (parts[p] != 0) {
      per_instance_nodes += double(shapes[p]->nodes.size());
      per_instance_hexes += double(shapes[p]->hexes.size());
    }
  // One set of pieces per table row: a table of too many rows is the error.
  call.reserve_ids(rows * per_instance_nodes, rows * per_instance_hexes, 1, table != 0 ? 7 : 2);

  const double gap = 1.0e-4 * plate;
  const double head = parts[WASHER1] != 0 ? washer + gap : gap;
  const double nut_top = parts[WASHER2] != 0 ? -1.0002 * plate - washer : -1.0002 * plate;
  for (int v = 1; v <= rows; ++v) {
    Placement place;
    if (table != 0) {
      const double* row = values + std::int64_t{v - 1} * columns;
      const double* pos = columns == 6 ? row : row + 1;
      double e2[3] = {-pos[3], -pos[4], -pos[5]};
      const double len = std::sqrt(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
      if (!(len > 0.0) || !std::isfinite(len)) call.fail(1, 7, kMessageInvalidValue);
      for (double& c : e2) c /= len;
      double e3[3];
      if (std::fabs(e2[0]) >= std::fabs(e2[1]) && std::fabs(e2[0]) >= std::fabs(e2[2])) {
        e3[0] = -e2[1], e3[1] = e2[0], e3[2] = 0.0;
      } else {
        e3[0] = 0.0, e3[1] = -e2[2], e3[2] = e2[1];
      }
      const double l3 = std::sqrt(e3[0] * e3[0] + e3[1] * e3[1] + e3[2] * e3[2]);
      for (double& c : e3) c /= l3;
      const double e1[3] = {e2[1] * e3[2] - e2[2] * e3[1], e2[2] * e3[0] - e2[0] * e3[2],
                            e2[0] * e3[1] - e2[1] * e3[0]};
      for (int c = 0; c < 3; ++c) {
        place.p0[c] = pos[c];
        place.e[0][c] = e1[c];
        place.e[1][c] = e2[c];
        place.e[2][c] = e3[c];
      }
      // The transformation block moves the placement frame, not the nodes.
      if (call.transform_index != 0) {
        transform_point(place.p0, call.transform_index);
        for (auto& axis : place.e) transform_vector(axis, call.transform_index);
      }
    } else if (csys_id != 0) {
      const ComponentFrame frame = component_frame(call, csys_id, 1, 6);
      const double s = frame.reference_length;
      const double sign = s == 0.0 ? 1.0 : -1.0;
      for (int c = 0; c < 3; ++c) {
        place.p0[c] = frame.origin[c] + 0.5 * s * frame.axis[0][c];
        place.e[0][c] = frame.axis[0][c];
        place.e[1][c] = sign * frame.axis[1][c];
        place.e[2][c] = sign * frame.axis[2][c];
      }
    } else {
      place.transform_index = call.transform_index;
    }

    for (int piece = BOLT; piece <= WASHER2; ++piece) {
      if (parts[piece] == 0) continue;
      const BoltTemplate& shape = *shapes[piece];
      const std::int32_t base = call.last_node_id;
      for (const auto& node : shape.nodes) {
        const double u = node[0], w = node[1], vv = node[2];
        double scale = d / 12.0, axial = 0.0;
        switch (piece) {
          case BOLT:
            axial = w > 0.0 ? w * d / 12.0 + head : w * length / 27.253 + head;
            break;
          case NUT:
            scale = 1.0001 * d / 12.0;
            axial = (w + 19.7999) * d / 12.0 + nut_top;
            break;
          case WASHER1:
            axial = gap + washer + (w + 0.07722) * washer / 1.876;
            break;
          default:
            axial = (w + 0.07878) * washer / 1.876 - 1.0001 * plate;
            break;
        }
        if ((piece == WASHER1 || piece == WASHER2) && outer_diameter != 0.0) {
          const double f = (std::sqrt(u * u + vv * vv) - 6.33) / 4.95;
          scale = ((1.0 - f) * inner_diameter / 6.33 + f * outer_diameter / 11.28) / 2.0;
        }
        double p[3];
        for (int c = 0; c < 3; ++c)
          p[c] = place.p0[c] + scale * u * place.e[0][c] + axial * place.e[1][c] + scale * vv * place.e[2][c];
        transform_point(p, place.transform_index);
        call.append_node(p);
      }
      for (const auto& hex : shape.hexes) {
        std::int32_t ids[8];
        for (int c = 0; c < 8; ++c) ids[c] = base + 1 + hex[c];
        call.append_hex(parts[piece], ids);
      }
    }
  }
  call.node_base = call.last_node_id;
}
