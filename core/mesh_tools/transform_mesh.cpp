#include "core/mesh_tools/transform_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/report_writers.h"
#include "core/mesh/coordinate_systems.h"
#include "core/records/node_limits.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/mesh_tools/face_access.h"
#include "core/records/setup_records.h"

namespace {

using namespace mesh_tools_access;

constexpr int kTitleLength = 160;
constexpr int kRecordInts = 8;
constexpr int kLargestId = 9'999'999;

// Entries of the expression-variable table that the functions read.
constexpr int kVarX = 152, kVarY = 153, kVarZ = 154;
constexpr int kVarR = 174, kVarTheta = 175;
constexpr int kVarX0 = 176, kVarY0 = 177, kVarZ0 = 178;

// Origin and unit axes of the local system of a command.
struct LocalFrame {
  double o[3] = {0.0, 0.0, 0.0};
  double e1[3] = {1.0, 0.0, 0.0};
  double e2[3] = {0.0, 1.0, 0.0};
  double e3[3] = {0.0, 0.0, 1.0};
};

// The frame of system `csys`; false when no system has that ID. A fixed
// cylindrical system stores its axis alone: the two other axes are then
// completed perpendicular to it, so that "R" and "theta" stay meaningful.
bool frame_of_system(int csys, LocalFrame& f) {
  int type = 0;
  double w[3];
  if (get_csys(csys, 1, 0, type, f.o, f.e1, f.e2, f.e3, w) == 0) return false;
  if (dot_product(f.e2, f.e2) == 0.0) {
    perpendicular_unit_vector(f.e1, f.e2);
    cross_product(f.e1, f.e2, f.e3);
  }
  return true;
}

// Value of curve or function index k for the point variables just set; 0
// for no curve. Functions are evaluated afresh for every node.
double fid_value(int k) {
  if (k == 0) return 0.0;
  double v = 0.0;
  load_curve_uncached(k, 0.0, v);
  return v;
}

void set_point_variables(double x, double y, double z, double r, double theta, bool with_theta) {
  expression_variables[kVarX] = x;
  expression_variables[kVarY] = y;
  expression_variables[kVarZ] = z;
  expression_variables[kVarR] = r;
  if (with_theta) expression_variables[kVarTheta] = theta;
  expression_variables[kVarX0] = x;
  expression_variables[kVarY0] = y;
  expression_variables[kVarZ0] = z;
}

void write_block_head(const std::int32_t* record, const char* title, const char* kind, int fids) {
  std::string text(kTitleLength, ' ');
  int titled = 0;
  copy_title(std::string_view(title, kTitleLength), text, titled);
  char type_name[20];
  entity_type_name(record[1], type_name);
  echo_int(report_label("TRANSFORMATION ID"), record[0], 30, 1);
  echo_text(report_label("TITLE"), text, 30);
  echo_text(report_label("Type"), kind, 30);
  echo_text(report_label("Entity type"), std::string_view(type_name, sizeof type_name), 30);
  echo_int(report_label("Entity ID"), record[2], 30, 1);
  echo_int(report_label("Coordinate system ID"), record[3], 30, 1);
  for (int k = 1; k <= fids; ++k) echo_int(report_label("fid" + std::to_string(k)), record[3 + k], 30, 1);
}

// Curve indices of the record's fids (integers 5 .. 4 + n); an unknown ID is
// input error 10 on its field.
void map_fids(const std::int32_t* record, int n, int code, int number, int* index) {
  for (int k = 0; k < n; ++k) {
    index[k] = 0;
    if (record[4 + k] == 0) continue;
    index[k] = curve_u2i(record[4 + k], 0);
    if (index[k] == 0) input_error(code, number, 1, 5 + k, kMessageInvalidCurveId, 1);
  }
}

// Node flags of the record's entity; the count of flagged nodes.
int mark_nodes(const std::int32_t* record, int code, int number, const MeshEditServices& services,
               std::vector<std::int32_t>& flags) {
  flags.assign(static_cast<std::size_t>(model_counts.node_count), 0);
  int type = record[1];
  int id = record[2];
  services.mark_entity_nodes(flags.data(), type, id);
  if (type == -1) input_error(code, number, 1, 2, kMessageInvalidEntityType, 1);
  if (id == -1) input_error(code, number, 1, 3, kMessageInvalidEntityId, 1);
  return static_cast<int>(std::count(flags.begin(), flags.end(), 1));
}

// A curve or function that gives no finite position for a node, or one
// beyond the range of node coordinates, is an input error of its command at
// the field of that curve or function (the first of the fid fields, 5).
void check_position(const double* p, int code, int number, int field = 5) {
  if (!(std::fabs(p[0]) <= kLargestNodeCoordinate) || !(std::fabs(p[1]) <= kLargestNodeCoordinate) ||
      !(std::fabs(p[2]) <= kLargestNodeCoordinate))
    input_error(code, number, 1, field, kMessageInvalidValue, 1);
}

void write_block_tail(int nodes) {
  echo_int(report_label("Number of nodes"), nodes, 30, 1);
  echo_blank_line();
}

// One entry of the combined list of records: keyword, number, ID.
struct StoredTransform {
  int code;
  int number;
  std::int32_t id;
};

std::int32_t* record_of(int code, int number) {
  const std::int64_t stride = keyword_record_ints[code] > 0 ? keyword_record_ints[code] : kRecordInts;
  return pool_i + ip_ikey[code] + std::int64_t{number - 1} * stride;
}
const char* title_of(int code, int number) {
  return pool_c + ip_ckey[code] + std::int64_t{number - 1} * kTitleLength;
}

}  // namespace

double axis_angle_degrees(double b, double c) {
  const double r = std::sqrt(b * b + c * c);
  if (r == 0.0) return 0.0;
  const double cb = std::clamp(b / r, -1.0, 1.0);
  const double cc = std::clamp(c / r, -1.0, 1.0);
  const double angle = cc > 0.0 ? std::acos(cb) : -std::acos(cb);
  return angle * (180.0 / std::numbers::pi);
}

void transform_mesh_cartesian(std::int32_t* record, const char* title, int number, const MeshEditServices& services) {
  const int code = kTransformMeshCartesian;
  LocalFrame f;
  if (record[3] != 0 && !frame_of_system(record[3], f)) input_error(code, number, 1, 4, kMessageInvalidCoordinateSystemIdSpelled, 1);
  write_block_head(record, title, "cartesian", 3);
  int fid[3];
  map_fids(record, 3, code, number, fid);
  std::vector<std::int32_t> flags;
  const int marked = mark_nodes(record, code, number, services, flags);

  const int nodes = model_counts.node_count;
  for (int n = 1; n <= nodes; ++n) {
    if (flags[n - 1] == 0) continue;
    double* p = coord(n);
    const double d[3] = {p[0] - f.o[0], p[1] - f.o[1], p[2] - f.o[2]};
    const double a = dot_product(d, f.e1), b = dot_product(d, f.e2), c = dot_product(d, f.e3);
    set_point_variables(a, b, c, std::sqrt(a * a + b * b), 0.0, false);
    const double u[3] = {fid_value(fid[0]), fid_value(fid[1]), fid_value(fid[2])};
    for (int i = 0; i < 3; ++i) p[i] += u[0] * f.e1[i] + u[1] * f.e2[i] + u[2] * f.e3[i];
    int field = 5;
    for (int k = 2; k >= 0; --k)
      if (!(std::fabs(u[k]) <= kLargestNodeCoordinate)) field = 5 + k;
    check_position(p, code, number, field);
  }
  write_block_tail(marked);
}

void transform_mesh_cylindrical(std::int32_t* record, const char* title, int number,
                                const MeshEditServices& services) {
  const int code = kTransformMeshCylindrical;
  const int nodes = model_counts.node_count;

  // Sums of the unit normals of the one-element faces at their corners: they
  // tell the outer surface of the tube (pointing away from the axis) from
  // the inner one.
  std::vector<double> normal_sum(3 * static_cast<std::size_t>(nodes), 0.0);
  for (int face = 1; face <= model_counts.face_count; ++face) {
    if (face_elements(face) != 1) continue;
    const std::int32_t* c = face_rec(face);
    double n[3];
    corner_unit_normal(c, n);
    const int c4 = c[3] != 0 ? c[3] : c[2];
    for (int k = 0; k < 4; ++k) {
      if (k == 3 && c4 == c[2]) break;
      const int node = k == 3 ? c4 : c[k];
      for (int i = 0; i < 3; ++i) normal_sum[3 * std::size_t(node - 1) + i] += n[i];
    }
  }

  LocalFrame f;
  if (record[3] == 0 || !frame_of_system(record[3], f)) input_error(code, number, 1, 4, kMessageInvalidCoordinateSystemIdSpelled, 1);
  write_block_head(record, title, "cylindrical", 4);
  int fid[4];
  map_fids(record, 4, code, number, fid);
  std::vector<std::int32_t> flags;
  const int marked = mark_nodes(record, code, number, services, flags);

  for (int n = 1; n <= nodes; ++n) {
    if (flags[n - 1] == 0) continue;
    double* p = coord(n);
    const double d[3] = {p[0] - f.o[0], p[1] - f.o[1], p[2] - f.o[2]};
    const double a = dot_product(d, f.e1), b = dot_product(d, f.e2), c = dot_product(d, f.e3);
    double u[3] = {d[0] - a * f.e1[0], d[1] - a * f.e1[1], d[2] - a * f.e1[2]};
    double len = 0.0;
    normalize_vector(u, len);
    const double side = dot_product(u, &normal_sum[3 * std::size_t(n - 1)]);
    const bool outer = side > 0.1;
    const bool inner = side < -0.1;
    const double r = std::sqrt(b * b + c * c);
    set_point_variables(a, b, a, r, axis_angle_degrees(b, c), true);

    double radial = 0.0;
    if (inner) {
      if (fid[0] != 0) radial = fid_value(fid[0]);
    } else if (outer) {
      if (fid[1] != 0) radial = fid_value(fid[1]);
    } else if (fid[0] != 0 && record[4] == record[5]) {
      radial = fid_value(fid[0]);
    }
    const double axial = fid_value(fid[2]);
    const double phi = fid[3] != 0 ? fid_value(fid[3]) * (std::numbers::pi / 180.0) : 0.0;
    for (int i = 0; i < 3; ++i) p[i] += radial * u[i] + axial * f.e1[i];
    if (fid[3] != 0) {
      const double dd[3] = {p[0] - f.o[0], p[1] - f.o[1], p[2] - f.o[2]};
      const double a2 = dot_product(dd, f.e1);
      const double q[3] = {dd[0] - a2 * f.e1[0], dd[1] - a2 * f.e1[1], dd[2] - a2 * f.e1[2]};
      double w[3];
      cross_product(f.e1, q, w);
      const double cs = std::cos(phi), sn = std::sin(phi);
      for (int i = 0; i < 3; ++i) p[i] = f.o[i] + a2 * f.e1[i] + cs * q[i] + sn * w[i];
    }
    check_position(p, code, number);
  }
  write_block_tail(marked);
}

void setup_transform_mesh(const MeshEditServices& services) {
  const int n_cyl = keyword_record_counts[kTransformMeshCylindrical];
  const int n_cart = keyword_record_counts[kTransformMeshCartesian];
  if (n_cyl + n_cart <= 0) return;
  echo_heading("[ TRANSFORM MESH ]");
  echo_blank_line();

  // The combined list, cylindrical records first, each keyword in storing
  // order; every ID must lie in 1 .. 9,999,999 (a command that could never
  // run is an input error rather than a silent skip).
  std::vector<StoredTransform> list;
  list.reserve(static_cast<std::size_t>(n_cyl + n_cart));
  for (const int code : {kTransformMeshCylindrical, kTransformMeshCartesian})
    for (int k = 1; k <= keyword_record_counts[code]; ++k) {
      const std::int32_t id = record_of(code, k)[0];
      if (id < 1 || id > kLargestId) input_error(code, k, 1, 1, kMessageInvalidCommandId, 1);
      list.push_back({code, k, id});
    }

  // Ascending ID, ties in list order.
  std::vector<int> order(list.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return list[x].id < list[y].id; });
  // Of the pairs i < j of equal IDs the first (smallest i, then j) is
  // reported on j: the earliest record with a later one of its ID, and of
  // those the nearest, which follows it in the sorted order.
  std::vector<std::size_t> rank(list.size());
  for (std::size_t r = 0; r < order.size(); ++r) rank[static_cast<std::size_t>(order[r])] = r;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::size_t next = rank[i] + 1;
    if (next == order.size() || list[static_cast<std::size_t>(order[next])].id != list[i].id) continue;
    const StoredTransform& t = list[static_cast<std::size_t>(order[next])];
    input_error(t.code, t.number, 1, 1, kMessageMultiplyDefinedTransformationId, 1);
  }

  for (const int i : order) {
    const StoredTransform& t = list[i];
    std::int32_t* record = record_of(t.code, t.number);
    set_message_context(t.code, t.number, -1, -1);
    if (t.code == kTransformMeshCylindrical)
      transform_mesh_cylindrical(record, title_of(t.code, t.number), t.number, services);
    else
      transform_mesh_cartesian(record, title_of(t.code, t.number), t.number, services);
    record[0] = -record[0];
  }
}
