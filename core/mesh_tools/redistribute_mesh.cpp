/*
 * Reads each command's record from the pools, checks and echoes it, then moves the selected nodes'
 * coordinates in place. The order within one command is fixed: the entity's nodes are marked,
 * their box is measured, the centre is clamped into it, and only then does
 * redistributed_coordinate map each chosen axis independently. The axes of a coordinate system are
 * applied last, as a matrix on the moved position. Commands run in record order on the same
 * coordinates, so a later one measures its box on what the earlier ones left.
 */
#include "core/mesh_tools/redistribute_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/report_writers.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/model_counts.h"
#include "core/mesh_tools/face_access.h"
#include "core/records/setup_records.h"

namespace {

using namespace mesh_tools_access;

constexpr int kRecordInts = 5;
constexpr int kRecordReals = 7;
constexpr int kCylindricalSystem = 2;

// Axes (x, y, z) that each direction code 0 .. 7 redistributes.
constexpr bool kAxes[8][3] = {{false, false, false}, {true, false, false}, {false, true, false},
                              {false, false, true},  {true, true, false},  {false, true, true},
                              {true, false, true},   {true, true, true}};

// (exp(c u) - 1) / (exp(c s) - 1) for 0 < u <= s, c > 0; the ratio is formed
// without overflow for large c s.
double exponential_share(double c, double u, double s) {
  // exp of a double overflows a little above 709, so the direct form is kept to exponents up to
  // 700.
  if (c * s <= 700.0) return (std::exp(c * u) - 1.0) / (std::exp(c * s) - 1.0);
  // Pulling exp(c u) and exp(c s) out of the two differences leaves a leading exponent of at most
  // 0. With c = 1000, u = 0.5 and s = 1 the share is exp(-500) times a ratio of about 1, where
  // exp(1000) would be infinite.
  return std::exp(c * (u - s)) * (-std::expm1(-c * u)) / (-std::expm1(-c * s));
}

}  // namespace

// x must lie in [lo, hi]. Then a non-zero d means that the wall on its side is away from the
// centre, so l and lmax are positive and the divisions are defined, even for a box that is flat on
// this axis. The first non-zero value of c1, c2 and h picks the law; with all three zero x comes
// back unchanged.
double redistributed_coordinate(double x, double c, double lo, double hi, double c1, double c2, double h, double a,
                                double v, double w) {
  const double d = x - c;
  if (d == 0.0) return x;
  const double lmax = std::max(c - lo, hi - c);
  const double wall = d > 0.0 ? hi : lo;
  const double l = d > 0.0 ? hi - c : c - lo;
  // With c = lo = 0, hi = 10 and c1 = 2, x = 5 moves to 10 * 0.5^2 = 2.5.
  if (c1 != 0.0) return c + (wall - c) * std::pow(std::abs(d) / lmax, c1);
  // At the wall u equals s and the share is 1, so a wall node stays put on the shorter side too.
  if (c2 != 0.0) return c + (wall - c) * exponential_share(c2, std::abs(d) / lmax, l / lmax);
  if (h == 0.0) return x;
  const double s = std::abs(d) / l;
  double f = 0.0;
  if (s < a) {
    f = w * v * s;
  } else {
    // Integrates a slope that runs linearly from w v at s = a to w at the wall. For a = 0.5 and h
    // = 2, v is 0.5 and w is 1.6: the slope goes from 0.8 to 1.6, and f from 0.4 at s = 0.5 to 1
    // at s = 1.
    const double big_w = (s * s - a * a) / 2.0;
    f = a * w * v + (w / (1.0 - a)) * (v * ((s - a) - big_w) + (big_w - a * (s - a)));
  }
  return d > 0.0 ? c + f * l : c - f * l;
}

void setup_redistribute_mesh(const MeshEditServices& services) {
  const int code = kRedistributeMeshCartesian;
  const int commands = keyword_record_counts[code];
  if (commands <= 0) return;
  // The constants serve as strides when the stored record size is not positive.
  const std::int64_t si = keyword_record_ints[code] > 0 ? keyword_record_ints[code] : kRecordInts;
  const std::int64_t sr = keyword_record_reals[code] > 0 ? keyword_record_reals[code] : kRecordReals;
  echo_heading("[ REDISTRIBUTE MESH CARTESIAN ]");
  echo_blank_line();
  const int nodes = model_counts.node_count;
  std::vector<std::int32_t> flags;
  std::vector<int> selected;
  for (int n = 1; n <= commands; ++n) {
    const std::int32_t* iv = pool_i + ip_ikey[code] + (n - 1) * si;
    const double* rv = pool_r + ip_rkey[code] + (n - 1) * sr;
    const int id = iv[0], direction = iv[3], csys = iv[4];
    const double c1 = rv[0], c2 = rv[1], h = rv[2], a = rv[3];

    // Compares with earlier commands only, so a repeated ID is reported at its later use.
    for (int k = 1; k < n; ++k)
      if (pool_i[ip_ikey[code] + (k - 1) * si] == id) input_error(code, n, 1, 1, kMessageMultiplyDefinedCommandId, 1);
    if (id == 0) input_error(code, n, 1, 1, kMessageInvalidCommandId, 1);
    if (direction < 0 || direction > 7) input_error(code, n, 2, 3, kMessageInvalidDirections, 1);
    if (c1 < 0.0) input_error(code, n, 2, 4, kMessageInvalidC1AndOrC2, 1);
    if (c2 < 0.0) input_error(code, n, 2, 5, kMessageInvalidC1AndOrC2, 1);
    if (c1 != 0.0 && c2 != 0.0) input_error(code, n, 2, 4, kMessageInvalidC1AndOrC2, 1);
    // The core law: h < 0 would pull every node onto the centre, and a core
    // fraction outside [0, 1) leaves its factors undefined.
    if (!std::isfinite(c1) || !std::isfinite(c2) || !std::isfinite(h) || h < 0.0)
      input_error(code, n, 2, 6, kMessageInvalidValue, 1);
    // The core fraction is checked only when the third law will be picked; the other two return
    // before they read a, v or w.
    if (c1 == 0.0 && c2 == 0.0 && h > 0.0 && !(a >= 0.0 && a < 1.0))
      input_error(code, n, 2, 7, kMessageInvalidValue, 1);
    // The centre is clamped into the nodes' box: a position that is not a
    // number would land on a corner of it.
    for (int i = 0; i < 3; ++i)
      if (!std::isfinite(rv[4 + i])) input_error(code, n, 3, 1 + i, kMessageInvalidValue, 1);

    char type_name[20];
    entity_type_name(iv[1], type_name);
    echo_int(report_label("Command ID"), id, 30, 1);
    echo_text(report_label("Entity type"), std::string_view(type_name, sizeof type_name), 30);
    echo_int(report_label("Entity ID"), iv[2], 30, 1);
    echo_int(report_label("Direction"), direction, 30, 1);
    echo_real(report_label("c_1"), c1, 30);
    echo_real(report_label("c_2"), c2, 30);
    echo_int(report_label("Coordinate system ID"), csys, 30, 1);
    echo_real(report_label("x_c"), rv[4], 30);
    echo_real(report_label("y_c"), rv[5], 30);
    echo_real(report_label("z_c"), rv[6], 30);

    double v = 0.0, w = 0.0;
    if (h > 0.0) {
      v = 1.0 / h;
      // Scales the law so that f is exactly 1 at s = 1, which keeps wall nodes on the wall.
      w = 2.0 * (1.0 - a) / ((a - a * v) * a + (1.0 - a - a + v));
    }
    double centre[3] = {rv[4], rv[5], rv[6]};
    double axes[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    if (csys != 0) {
      int type = 0;
      double origin[3], w0[3];
      if (get_csys(csys, 1, 0, type, origin, axes[0], axes[1], axes[2], w0) == 0)
        input_error(code, n, 2, 8, kMessageInvalidCoordinateSystemIdSpelled, 1);
      // A fixed cylindrical system holds no second and third axis to map by.
      if (type == kCylindricalSystem) input_error(code, n, 2, 8, kMessageInvalidCoordinateSystemType, 1);
      for (int i = 0; i < 3; ++i) centre[i] += origin[i];
    }

    // Cleared for each command, or nodes marked by an earlier one would be moved again.
    flags.assign(static_cast<std::size_t>(nodes), 0);
    // Copies go to the marking call because a -1 found in them afterwards is taken as an invalid
    // type or ID.
    int entity_type = iv[1], entity_id = iv[2];
    services.mark_entity_nodes(flags.data(), entity_type, entity_id);
    if (entity_type == -1) input_error(code, n, 2, 1, kMessageInvalidEntityType, 1);
    if (entity_id == -1) input_error(code, n, 2, 2, kMessageInvalidEntityId, 1);
    selected.clear();
    for (int k = 1; k <= nodes; ++k)
      if (flags[k - 1] != 0) selected.push_back(k);

    if (!selected.empty()) {
      // The whole box is measured before any node moves, since every node must be mapped with the
      // same walls.
      double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
      for (const int k : selected)
        for (int i = 0; i < 3; ++i) {
          lo[i] = std::min(lo[i], coord(k)[i]);
          hi[i] = std::max(hi[i], coord(k)[i]);
        }
      // A centre outside the box lands on its nearest wall: 12 in a box from 0 to 10 becomes 10,
      // and all nodes then lie on one side of it.
      for (int i = 0; i < 3; ++i) centre[i] = std::max(lo[i], std::min(centre[i], hi[i]));
      const bool* on = kAxes[direction];
      for (const int k : selected) {
        double* p = coord(k);
        for (int i = 0; i < 3; ++i)
          if (on[i]) p[i] = redistributed_coordinate(p[i], centre[i], lo[i], hi[i], c1, c2, h, a, v, w);
        if (csys != 0) {
          // Each new component needs all three old ones, so they are copied before p is
          // overwritten. This step also runs for direction 0, where no axis was redistributed.
          const double q[3] = {p[0], p[1], p[2]};
          for (int i = 0; i < 3; ++i) p[i] = q[0] * axes[0][i] + q[1] * axes[1][i] + q[2] * axes[2][i];
        }
      }
    }
    echo_int(report_label("Number of nodes"), static_cast<int>(selected.size()), 30, 1);
    echo_blank_line();
  }
}
