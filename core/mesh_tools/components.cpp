// Component commands: the driver that runs the generators of the stored
// commands in both passes, what all generators share (records, IDs, frame,
// report rows, messages), the analytic cylinder body and the box generator.
#include "core/mesh_tools/components.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/contact/analytic_bodies.h"
#include "core/contact/contact_state.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/records/node_limits.h"
#include "core/records/setup_records.h"

namespace {

// Turns stored component commands into node and solid records by carrying one ComponentCall
// through the whole list, so IDs and record positions run on from one command to the next. The
// driver loads a command's data into the call and picks the generator; the box generator checks
// the fields, maps a grid of the unit cube onto the box, places the points with a ComponentFrame
// and appends nodes, then cells. Pass 1 has to come first, because pass 2 writes into record
// positions that need room for the counted sizes. Both passes start from the same stored maxima,
// which keeps their IDs equal. Bad input ends the run inside fail or fail_value, so the code after
// a check relies on it.
constexpr int kNodeInts = 1, kNodeReals = 5, kSolidInts = 10;
constexpr int kTitleWidth = 160;
constexpr int kLabelWidth = 30;

std::string label(std::string_view text) {
  std::string s = "  ";
  s += text;
  // Pads short labels only; a text longer than 28 characters keeps its full length and is not cut.
  if (s.size() < kLabelWidth) s.resize(kLabelWidth, ' ');
  return s;
}

// Hexahedra and prisms share this layout of ten integers: element ID, part ID and eight node
// slots. The position counts from 1, and the record must already have room.
void write_solid(int code, std::int64_t position, std::int32_t id, std::int32_t part_id, const std::int32_t* nodes) {
  std::int32_t* r = &setup_records::int_at(code, kSolidInts, static_cast<int>(position), 1);
  r[0] = id;
  r[1] = part_id;
  std::copy(nodes, nodes + 8, r + 2);
}

}  // namespace

// ------------------------------------------------------------ shared parts

double ComponentCall::field(int line, int m) const {
  // Lines 1 and 3 carry seven reals (their eighth field is an integer).
  static constexpr int kFirst[4] = {0, 7, 15, 22};
  const int index = line <= 4 ? kFirst[line - 1] + (m - 1) : 22 + 8 * (line - 4) + (m - 1);
  return reals[index];
}

std::int32_t ComponentCall::count_field(int line, int m) const {
  const double x = field(line, m);
  // The negated comparison also catches a value that is not a number, which then fails x > 0 and
  // becomes the smallest integer. The test has to precede nint, whose result must fit an integer.
  if (!(std::fabs(x) < 2147483647.0))
    return x > 0.0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
  return nint(x);
}

void ComponentCall::fail(int line, int m, int message) const {
  input_error(command, record, line == 0 ? 0 : data_line(line), m, message, 1);
  end_run_after_input_error();  // severity 1 has ended the run already
}

void ComponentCall::fail_value(int line, int m, int message, std::int32_t value) const {
  input_error_value(command, record, data_line(line), m, message, 1, value);
  end_run_after_input_error();
}

void ComponentCall::reserve_ids(double nodes, double elements, int line, int m) const {
  constexpr double kLimit = 2147483647.0;
  // The tests are written as "not within the limit" so that a count that is not a number fails
  // too. Sums are formed in double, where adding to an ID near 2147483647 cannot overflow.
  if (!(nodes <= kMaxComponentSize) || !(elements <= kMaxComponentSize)) fail(line, m, kMessageInvalidDiscretization);
  if (!(double(last_node_id) + nodes <= kLimit) || !(double(last_element_id) + elements <= kLimit))
    fail(line, m, kMessageInvalidDiscretization);
}

std::int32_t ComponentCall::append_node(const double p[3]) {
  // Sizes and positions that are finite each can still place a node beyond
  // the range of a real (a length of 1e308 scaled along the template), or
  // beyond the 1e30 that node coordinates may reach: such geometry is an
  // error of the command's dimensions (data line 2), at the field that holds
  // a value beyond that range when one does.
  if (!(std::fabs(p[0]) <= kLargestNodeCoordinate) || !(std::fabs(p[1]) <= kLargestNodeCoordinate) ||
      !(std::fabs(p[2]) <= kLargestNodeCoordinate)) {
    // Searching from field 8 down to 1 leaves m at the lowest field that is out of range. It stays
    // 0 when the fields are fine one by one and only the placed point is too large.
    int m = 0;
    for (int f = 8; f >= 1; --f)
      if (!(std::fabs(field(2, f)) <= kLargestNodeCoordinate)) m = f;
    fail(2, m, kMessageInvalidValue);
  }
  // The counters rise before the write because record positions start at 1. They rise in both
  // passes, so a generator that calls this in pass 1 gets the same IDs again in pass 2.
  ++last_node_id;
  ++new_nodes;
  ++node_records;
  if (pass == 2) {
    const int k = static_cast<int>(node_records);
    setup_records::int_at(kCodeNode, kNodeInts, k, 1) = last_node_id;
    double* r = &setup_records::real_at(kCodeNode, kNodeReals, k, 1);
    r[0] = p[0];
    r[1] = p[1];
    r[2] = p[2];
    r[3] = 0.0;
    r[4] = 0.0;
  }
  return last_node_id;
}

void ComponentCall::append_hex(std::int32_t part_id, const std::int32_t nodes[8]) {
  // Hexahedra and prisms draw their IDs from this one counter, so the order of the append calls
  // fixes the numbering, while the record positions are counted separately for the two shapes.
  ++last_element_id;
  ++new_hexes;
  ++hex_records;
  if (pass == 2) write_solid(kCodeHex, hex_records, last_element_id, part_id, nodes);
}

void ComponentCall::append_prism(std::int32_t part_id, const std::int32_t nodes[8]) {
  ++last_element_id;
  ++new_prisms;
  ++prism_records;
  if (pass == 2) write_solid(kCodePrism, prism_records, last_element_id, part_id, nodes);
}

// The output must not be the same array as the local point, since all three local values are still
// read after out[0] is written. The transformation comes last because it acts on the point in
// global axes.
void ComponentFrame::place(const double local[3], double out[3]) const {
  for (int d = 0; d < 3; ++d)
    out[d] = origin[d] + local[0] * axis[0][d] + local[1] * axis[1][d] + local[2] * axis[2][d];
  transform_point(out, transform_index);
}

ComponentFrame component_frame(const ComponentCall& call, std::int32_t csys_id, int line, int m) {
  ComponentFrame frame;
  if (csys_id == 0) {
    // Only this branch takes over the transformation index; with a coordinate system it keeps its
    // default 0, so the command's transformation block is not applied on top of the system.
    frame.transform_index = call.transform_index;
    return frame;
  }
  const int system = csys_u2i(csys_id, call.command);
  if (csys_type(system) == CSYS_CYLINDRICAL) call.fail(line, m, kMessageInvalidCoordinateSystemType);
  // System indices count from 1. The reals used are the origin in 0 to 2, the three axes one after
  // another in 3 to 11, and the reference length in 12.
  const double* r = pool_r + ip_csys_rdat + std::int64_t{kCsysReals} * (system - 1);
  for (int d = 0; d < 3; ++d) {
    frame.origin[d] = r[d];
    for (int a = 0; a < 3; ++a) frame.axis[a][d] = r[3 + 3 * a + d];
  }
  frame.reference_length = r[12];
  return frame;
}

void complete_axis_frame(const double e[3], double f1[3], double f2[3]) {
  // f1 must not be a zero vector, or the division gives no usable axis, and it must be
  // perpendicular to e for f2 to have unit length. With e = (0, 0, 1) and f1 = (2, 0, 0) the
  // results are f1 = (1, 0, 0) and f2 = (0, 1, 0).
  const double length = std::sqrt(f1[0] * f1[0] + f1[1] * f1[1] + f1[2] * f1[2]);
  for (int d = 0; d < 3; ++d) f1[d] /= length;
  f2[0] = e[1] * f1[2] - e[2] * f1[1];
  f2[1] = e[2] * f1[0] - e[0] * f1[2];
  f2[2] = e[0] * f1[1] - e[1] * f1[0];
}

int component_part(const ComponentCall& call, std::int32_t part_id, int line, int m) {
  // Index 0 means that the part ID was not found, so a caller that gets a value back holds a
  // usable index.
  const int part = part_u2i(part_id, 0);
  if (part == 0) call.fail_value(line, m, kMessageInvalidPartId, part_id);
  return part;
}

void component_row(std::string_view text, std::int32_t value) { echo_int(label(text), value, kLabelWidth, 1); }
void component_row(std::string_view text, double value) { echo_real(label(text), value, kLabelWidth); }
void component_row(std::string_view text, std::string_view value) { echo_text(label(text), value, kLabelWidth); }
void component_row(std::string_view text, const double* values, int n) {
  echo_real_list(label(text), values, kLabelWidth, n);
}

void component_report_head(const ComponentCall& call, std::string_view type_text) {
  // Trailing blanks of the stored fixed-width title are dropped; a title of blanks alone would
  // give an empty text here, but the driver has already replaced it.
  const std::size_t end = call.title.find_last_not_of(' ');
  component_row("TITLE", call.title.substr(0, end == std::string_view::npos ? 0 : end + 1));
  component_row("Component ID", call.count_field(1, 1));
  component_row("Component type", type_text);
}

// One analytic body of type 5 for the cone from p0 (radius r1) to p1 (radius
// r2, r1 when 0), given in the frame; the transformation block does not move it.
void add_analytic_cylinder(const double* ends_and_radii, const double* origin, const double* a1, const double* a2,
                           const double* a3, int part_index) {
  // The count is raised first and then serves as the one-based number of the new body, so the
  // pools need room for it before the call. Integer and real data use the same stride per body.
  const int b = ++contact_run_state.analytic_body_count;
  std::int32_t* ii = pool_i + ip_efc_idata + std::int64_t{kAnalyticBodyWords} * (b - 1);
  double* r = pool_r + ip_efc_rdata + std::int64_t{kAnalyticBodyWords} * (b - 1);
  ii[0] = kAnalyticFrustum;
  ii[1] = part_index;
  for (int end = 0; end < 2; ++end) {
    const double* p = ends_and_radii + 3 * end;
    const double local[3] = {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]};
    for (int d = 0; d < 3; ++d)
      r[3 * end + d] = origin[d] + local[0] * a1[d] + local[1] * a2[d] + local[2] * a3[d];
  }
  r[6] = ends_and_radii[6];
  r[7] = ends_and_radii[7] != 0.0 ? ends_and_radii[7] : ends_and_radii[6];
}

// ------------------------------------------------------------------ driver

void setup_components(int pass, PassCounts<3>& sizes) {
  using namespace setup_records;
  // Cleared before the early return below, so a file without component commands reports zero
  // sizes.
  sizes = PassCounts<3>{};
  // The records the generators append, whether or not the file has any.
  keyword_record_ints[kCodeNode] = kNodeInts;
  keyword_record_reals[kCodeNode] = kNodeReals;
  keyword_record_ints[kCodeHex] = kSolidInts;
  keyword_record_ints[kCodePrism] = kSolidInts;

  ComponentCall call;
  call.pass = pass;
  // The largest ID is searched for because stored nodes may come in any order. In pass 2 this must
  // run before nodes are appended, or the IDs would start higher than in pass 1.
  for (int k = 1; k <= count(kCodeNode); ++k)
    call.last_node_id = std::max(call.last_node_id, int_at(kCodeNode, kNodeInts, k, 1));
  const int n = count(kComponentCode);
  if (n <= 0) return;
  // Pass 1 leaves this maximum unchanged, so pass 2 starts from the same element ID.
  call.last_element_id = model_counts.max_element_id;
  call.node_records = count(kCodeNode);
  call.hex_records = count(kCodeHex);
  call.prism_records = count(kCodePrism);
  // node_base is the last node ID before the current command; a generator numbers its own nodes
  // from node_base + 1.
  call.node_base = call.last_node_id;
  if (pass == 1) {
    echo_int("[ COMPONENT DEFINITIONS ]", 0, 25, 0);
    echo_blank_line();
  }
  const std::int64_t si = int_stride(kComponentCode, 2);
  const std::int64_t sr = real_stride(kComponentCode, kComponentReals);
  for (int r = 1; r <= n; ++r) {
    call.record = r;
    call.kind = int_at(kComponentCode, si, r, 1);
    call.command = 2000 + call.kind;
    call.transform_index = int_at(kComponentCode, si, r, 2);
    call.reals = &real_at(kComponentCode, sr, r, 1);
    const std::string_view title = text_at(kComponentCode, kTitleWidth, r);
    // Must be set before data_line is called below, since a title that is not blank shifts the
    // reported line numbers by one.
    call.title_blank = title.find_first_not_of(' ') == std::string_view::npos;
    call.title = call.title_blank ? std::string_view("-no title-") : title;
    set_message_context(call.command, r, call.data_line(1), 0);
    switch (call.kind) {
      case COMPONENT_BOX:
      case COMPONENT_BOX_IRREGULAR:
        generate_box_component(call);
        break;
      case COMPONENT_SPHERE:
        generate_sphere_component(call);
        break;
      case COMPONENT_BOLT:
        generate_bolt_component(call);
        break;
      case COMPONENT_PIPE:
        generate_pipe_component(call);
        break;
      case COMPONENT_CYLINDER:
        generate_cylinder_component(call);
        break;
      // An unknown kind generates nothing and leaves the running IDs and counts as they are.
      default:
        break;
    }
  }
  // These are only the additions of this pass; the records stored before are not included.
  sizes = {call.new_nodes, call.new_hexes, call.new_prisms};
  // Pass 2 hands out the element IDs that pass 1 counted; later generators
  // continue after the last one.
  if (pass == 2) model_counts.max_element_id = call.last_element_id;
}

// --------------------------------------------------------------------- box

namespace {

// Corners of the edges that carry the mid-edge nodes 9 to 20.
constexpr int kEdgeCorners[12][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7},
                                     {7, 8}, {8, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};
// Unit coordinates of corners 1 to 8.
constexpr int kCorner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// Shape function of corner a (0-based) of the trilinear or twenty-node map.
double corner_factor(int a, const double t[3]) {
  double s = 1.0;
  // Each direction contributes t at the far side and 1 - t at the near side. At t = (0.25, 0, 0)
  // corner 0 gets 0.75, corner 1 gets 0.25 and the others 0.
  for (int d = 0; d < 3; ++d) s *= kCorner[a][d] == 1 ? t[d] : 1.0 - t[d];
  return s;
}

// Point of the box map at unit coordinates t: trilinear over the corners, or
// the serendipity map over all twenty nodes.
void box_map(const double p[20][3], bool twenty, const double t[3], double out[3]) {
  out[0] = out[1] = out[2] = 0.0;
  for (int a = 0; a < 8; ++a) {
    double n = corner_factor(a, t);
    if (twenty) {
      double sum = 0.0;
      for (int d = 0; d < 3; ++d) sum += kCorner[a][d] == 1 ? t[d] : 1.0 - t[d];
      // This factor makes the corner function vanish at the mid-edge nodes: at the corner itself
      // the sum is 3 and the factor 1, at the middle of an adjoining edge the sum is 2.5 and the
      // factor 0.
      n *= 2.0 * sum - 5.0;
    }
    for (int d = 0; d < 3; ++d) out[d] += n * p[a][d];
  }
  if (!twenty) return;
  for (int e = 0; e < 12; ++e) {
    const int* c0 = kCorner[kEdgeCorners[e][0] - 1];
    const int* c1 = kCorner[kEdgeCorners[e][1] - 1];
    double n = 1.0;
    for (int d = 0; d < 3; ++d) {
      if (c0[d] != c1[d]) {
        // Along its own edge the function is 1 in the middle and 0 at both ends; the other two
        // directions fade it out linearly. At the cube's centre the twelve edges give 0.25 each
        // and the eight corners -0.25 each, which sums to 1.
        n *= 4.0 * t[d] * (1.0 - t[d]);
      } else {
        n *= c0[d] == 1 ? t[d] : 1.0 - t[d];
      }
    }
    for (int d = 0; d < 3; ++d) out[d] += n * p[8 + e][d];
  }
}

// Determinant of the box map's derivative at unit coordinates t (d out /
// d t, column by column).
double box_map_jacobian(const double p[20][3], bool twenty, const double t[3]) {
  double jac[3][3] = {};
  auto add = [&](const double* x, const double grad[3]) {
    // Row c is the output coordinate and column d the unit coordinate. Each node adds its position
    // times the gradient of its shape function.
    for (int c = 0; c < 3; ++c)
      for (int d = 0; d < 3; ++d) jac[c][d] += x[c] * grad[d];
  };
  for (int a = 0; a < 8; ++a) {
    double s[3], ds[3];
    for (int d = 0; d < 3; ++d) {
      s[d] = kCorner[a][d] == 1 ? t[d] : 1.0 - t[d];
      ds[d] = kCorner[a][d] == 1 ? 1.0 : -1.0;
    }
    const double product = s[0] * s[1] * s[2];
    const double extra = twenty ? 2.0 * (s[0] + s[1] + s[2]) - 5.0 : 1.0;
    double grad[3];
    for (int d = 0; d < 3; ++d) {
      const double others = s[(d + 1) % 3] * s[(d + 2) % 3];
      // Product rule for the corner function of box_map: the first term differentiates the product
      // of the three factors, the second the factor 2 * sum - 5. The two functions must be changed
      // together, or the fold check would test another map than the one that places the nodes.
      grad[d] = ds[d] * others * extra + (twenty ? product * 2.0 * ds[d] : 0.0);
    }
    add(p[a], grad);
  }
  if (twenty) {
    for (int e = 0; e < 12; ++e) {
      const int* c0 = kCorner[kEdgeCorners[e][0] - 1];
      const int* c1 = kCorner[kEdgeCorners[e][1] - 1];
      double f[3], df[3];
      for (int d = 0; d < 3; ++d) {
        if (c0[d] != c1[d]) {
          f[d] = 4.0 * t[d] * (1.0 - t[d]);
          // Derivative of 4 t (1 - t): 4 at the start of the edge, 0 in the middle and -4 at the
          // end.
          df[d] = 4.0 - 8.0 * t[d];
        } else {
          f[d] = c0[d] == 1 ? t[d] : 1.0 - t[d];
          df[d] = c0[d] == 1 ? 1.0 : -1.0;
        }
      }
      const double grad[3] = {df[0] * f[1] * f[2], f[0] * df[1] * f[2], f[0] * f[1] * df[2]};
      add(p[8 + e], grad);
    }
  }
  return jac[0][0] * (jac[1][1] * jac[2][2] - jac[1][2] * jac[2][1]) -
         jac[0][1] * (jac[1][0] * jac[2][2] - jac[1][2] * jac[2][0]) +
         jac[0][2] * (jac[1][0] * jac[2][1] - jac[1][1] * jac[2][0]);
}

// An irregular box whose map folds over or flattens at a corner, an edge
// midpoint, a face centre or the centre of the unit cube would give elements
// of zero or negative volume there.
bool box_map_folds(const double p[20][3], bool twenty) {
  for (int k = 0; k <= 2; ++k)
    for (int j = 0; j <= 2; ++j)
      for (int i = 0; i <= 2; ++i) {
        const double t[3] = {0.5 * i, 0.5 * j, 0.5 * k};
        // The negated test also rejects a determinant that is not a number. Corners entered in
        // mirrored order give a negative determinant and are refused as well, since the element
        // node order expects a right-handed map.
        if (!(box_map_jacobian(p, twenty, t) > 0.0)) return true;
      }
  return false;
}

}  // namespace

void generate_box_component(ComponentCall& call) {
  const bool irregular = call.kind == COMPONENT_BOX_IRREGULAR;
  std::int32_t counts[3];
  for (int d = 0; d < 3; ++d) {
    counts[d] = call.count_field(1, 3 + d);
    // A count left at 0 means one cell in that direction; negative counts are caught by the range
    // check below.
    if (counts[d] == 0) counts[d] = 1;
  }
  const std::int32_t part_id = call.count_field(1, 2);
  const std::int32_t csys_id = call.count_field(1, 6);
  // With at most 1000 cells per direction the 64-bit products further down cannot overflow; the
  // limit on the total size is tested separately by reserve_ids.
  for (int d = 0; d < 3; ++d)
    if (counts[d] < 1 || counts[d] > 1000) call.fail_value(1, 3 + d, kMessageInvalidDiscretization, counts[d]);
  component_part(call, part_id, 1, 2);
  const int nx = counts[0], ny = counts[1], nz = counts[2];

  double p[20][3] = {};
  bool given[20] = {};
  bool twenty = false;
  // A corner coordinate beyond 1e30 in size: its nodes would be refused (see
  // check_node_coordinate_range), so the field is named here.
  const auto coordinate = [&](int line, int m) {
    const double x = call.field(line, m);
    if (!(std::fabs(x) <= kLargestNodeCoordinate)) call.fail(line, m, kMessageInvalidValue);
    return x;
  };
  if (!irregular) {
    double lo[3], size[3];
    for (int d = 0; d < 3; ++d) {
      const double a = coordinate(2, 1 + d), b = coordinate(2, 4 + d);
      // The two corners may be entered in any order: x values 4 and 1 give a low side of 1 and a
      // size of 3, so the map is never mirrored.
      lo[d] = std::min(a, b);
      size[d] = std::fabs(b - a);
    }
    const double volume = size[0] * size[1] * size[2];
    // One zero size is enough to make the product zero, so a flat box is refused. Field 0 is
    // passed because no single field is to blame.
    if (!(volume > 0.0) || !std::isfinite(volume)) call.fail(2, 0, kMessageZeroVolumeOfComponent);
    for (int a = 0; a < 8; ++a)
      for (int d = 0; d < 3; ++d) p[a][d] = lo[d] + kCorner[a][d] * size[d];
  } else {
    for (int a = 0; a < 8; ++a)
      for (int d = 0; d < 3; ++d) p[a][d] = coordinate(2 + a / 2, 3 * (a % 2) + 1 + d);
    for (int g = 0; g < 12; ++g) {
      const int line = 6 + g / 2, first = 1 + 4 * (g % 2);
      const std::int32_t q = call.count_field(line, first);
      if (q == 0) break;
      if (q < 1 || q > 20) call.fail_value(line, first, kMessageInvalidValue, q);
      // Numbers 1 to 8 are accepted too and replace the corner read above; when a number is
      // repeated, the last entry counts.
      for (int d = 0; d < 3; ++d) p[q - 1][d] = coordinate(line, first + 1 + d);
      given[q - 1] = true;
      twenty = true;
    }
    // Edges without a node of their own get the midpoint of their corners, which keeps them
    // straight in the twenty-node map. This has to follow the whole list, because an entry may
    // have moved a corner.
    for (int e = 0; e < 12; ++e) {
      if (given[8 + e]) continue;
      for (int d = 0; d < 3; ++d)
        p[8 + e][d] = 0.5 * (p[kEdgeCorners[e][0] - 1][d] + p[kEdgeCorners[e][1] - 1][d]);
    }
    if (box_map_folds(p, twenty)) call.fail(2, 0, kMessageZeroVolumeOfComponent);
  }

  if (call.pass == 1) {
    component_report_head(call, irregular ? "irregular box" : "box");
    component_row("Part ID", part_id);
    component_row("Nx", nx);
    component_row("Ny", ny);
    component_row("Nz", nz);
    component_row("Coordinate system ID", csys_id);
    if (!irregular) {
      static constexpr const char* kLabels[6] = {"x0", "y0", "z0", "x1", "y1", "z1"};
      // Shows the sorted box, not the input order: p[0] is the corner with the lowest coordinates
      // and p[6] the one opposite with the highest.
      for (int d = 0; d < 3; ++d) component_row(kLabels[d], p[0][d]);
      for (int d = 0; d < 3; ++d) component_row(kLabels[3 + d], p[6][d]);
    } else {
      for (int a = 0; a < 20; ++a) {
        // Mid-edge nodes that were filled in as midpoints are left out, so the report lists only
        // those that the command gave.
        if (a >= 8 && !given[a]) continue;
        const std::string text = a < 8 ? "x" + std::to_string(a + 1) : (a + 1 < 10 ? "x " : "x") + std::to_string(a + 1);
        component_row(text, p[a], 3);
      }
    }
    echo_blank_line();
  }

  const std::int64_t node_count = std::int64_t{nx + 1} * (ny + 1) * (nz + 1);
  const std::int64_t hex_count = std::int64_t{nx} * ny * nz;
  // Must precede the casts to 32 bits below, which rely on the totals and the resulting IDs being
  // in range.
  call.reserve_ids(double(node_count), double(hex_count));
  const ComponentFrame frame = component_frame(call, csys_id, 1, 6);
  if (call.pass == 1) {
    // Only the counts are needed before the records have room.
    call.new_nodes += node_count;
    call.new_hexes += hex_count;
    call.node_records += node_count;
    call.hex_records += hex_count;
    call.last_node_id += static_cast<std::int32_t>(node_count);
    call.last_element_id += static_cast<std::int32_t>(hex_count);
    call.node_base = call.last_node_id;
    return;
  }
  for (int k = 0; k <= nz; ++k) {
    for (int j = 0; j <= ny; ++j) {
      for (int i = 0; i <= nx; ++i) {
        // The division is done in single precision and then widened, so changing the type would
        // shift the nodes slightly. The last index gives exactly 1, which puts the end nodes on
        // the far faces.
        const double t[3] = {double(float(i) / float(nx)), double(float(j) / float(ny)),
                             double(float(k) / float(nz))};
        double local[3], global[3];
        box_map(p, twenty, t, local);
        frame.place(local, global);
        call.append_node(global);
      }
    }
  }
  const std::int32_t b = call.node_base;
  auto node = [&](int i, int j, int k) {
    // Repeats the order of the loops above, i fastest and k slowest, and holds only if node_base
    // equalled last_node_id on entry. With 2 by 1 by 1 cells and b = 100 the first cell gets 101,
    // 102, 105, 104 and, one layer up, 107, 108, 111, 110.
    return b + 1 + i + (nx + 1) * j + static_cast<std::int32_t>(std::int64_t{nx + 1} * (ny + 1) * k);
  };
  for (int k = 0; k < nz; ++k) {
    for (int j = 0; j < ny; ++j) {
      for (int i = 0; i < nx; ++i) {
        const std::int32_t ids[8] = {node(i, j, k),         node(i + 1, j, k),         node(i + 1, j + 1, k),
                                     node(i, j + 1, k),     node(i, j, k + 1),         node(i + 1, j, k + 1),
                                     node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1)};
        call.append_hex(part_id, ids);
      }
    }
  }
  // Moves the base past this box so that the next command numbers its nodes from there; pass 1
  // does the same before it returns.
  call.node_base = call.last_node_id;
}
