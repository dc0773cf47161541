#include "core/mesh_tools/trim_holes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/tables.h"
#include "core/input/attention.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_registry.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/mesh_tools/node_record_index.h"
#include "core/mesh_tools/point_location_linear.h"
#include "core/records/entity_selection.h"
#include "core/records/node_limits.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kTetInts = 6, kSolidInts = 10, kNodeReals = 5, kTitleWidth = 160, kLabelWidth = 30;
constexpr int kHoleReals = 20;
constexpr int kMaxFacesAroundNode = 1000;
constexpr int kMaxSetParts = 100000;
constexpr int kEntityPart = 6, kEntityPartSet = 7;
// Move flags of a node for the current hole: onto the wall (pulled in from
// an element that goes, or out from one between two holes), out along the
// radius from an element that stays, along the axis onto an end's plane.
constexpr std::uint8_t kMoveOntoWall = 1, kMoveOut = 2, kMoveToStart = 3, kMoveToEnd = 4;
// Attention flag of holes that cut nothing.
constexpr int kAttentionHoleCutsNothing = 36;
// Upper end of the inner cylinder along the axis: 1.01 in single precision.
constexpr double kUpperAxisFactor = static_cast<double>(1.01f);

using Vec = std::array<double, 3>;
Vec operator-(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec operator+(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec operator*(double s, const Vec& a) { return {s * a[0], s * a[1], s * a[2]}; }
double dot(const Vec& a, const Vec& b) { return dot_product(a.data(), b.data()); }
Vec cross(const Vec& a, const Vec& b) {
  Vec c;
  cross_product(a.data(), b.data(), c.data());
  return c;
}
Vec unit(Vec a) {
  double length = 0.0;
  normalize_vector(a.data(), length);
  return a;
}

// Element kinds of the working copy and their local faces (positions from 1;
// a triangle repeats its third node), ordered so that (P3 - P1) x (P4 - P2)
// points out of a positively oriented element.
enum Kind { TET = 0, HEX = 1, PRISM = 2 };
constexpr int kCorners[3] = {4, 8, 6};
constexpr int kFaceCount[3] = {4, 6, 5};
constexpr int kFaces[3][6][4] = {
    {{1, 3, 2, 2}, {1, 2, 4, 4}, {3, 4, 2, 2}, {1, 4, 3, 3}},
    {{1, 5, 8, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {4, 8, 7, 3}, {1, 4, 3, 2}, {5, 6, 7, 8}},
    {{1, 4, 3, 2}, {2, 3, 6, 5}, {5, 6, 4, 1}, {1, 2, 5, 5}, {3, 4, 6, 6}},
};
constexpr bool kTriangle[3][6] = {
    {true, true, true, true}, {false, false, false, false, false, false}, {false, false, false, true, true}};

// Hexahedron split codes: the mask of the two unmoved nodes (sum of 2^k over
// their positions k) and the hexahedron positions of the eight slots of the
// replacing prism.
struct HexSplit {
  int mask;
  int slots[8];
};
constexpr HexSplit kHexSplitTable[12] = {
    {6, {3, 6, 5, 4, 2, 2, 1, 1}},     {12, {6, 1, 4, 7, 2, 2, 3, 3}},   {24, {7, 2, 1, 8, 3, 3, 4, 4}},
    {18, {2, 5, 8, 3, 1, 1, 4, 4}},    {96, {2, 7, 8, 1, 6, 6, 5, 5}},   {192, {5, 2, 3, 8, 6, 6, 7, 7}},
    {384, {6, 3, 4, 5, 7, 7, 8, 8}},   {288, {1, 6, 7, 4, 5, 5, 8, 8}},  {34, {4, 2, 6, 8, 1, 1, 5, 5}},
    {68, {1, 3, 7, 5, 2, 2, 6, 6}},    {136, {2, 4, 8, 6, 3, 3, 7, 7}},  {272, {3, 1, 5, 7, 4, 4, 8, 8}},
};

// One element of the working copy: the stored record's integers and, per
// corner, the node's position among the "*NODE" records (from 0).
struct Element {
  std::int32_t record[kSolidInts] = {};
  int corner[8] = {};
  bool known = true;  // every node ID names a "*NODE" record
  int split = 0;      // hexahedra: split code of the command
};

// The six corner slots (from 0) of a prism record: slots 1-5, then 7 when
// slot 6 repeats slot 5, else 6.
int prism_sixth_slot(const std::int32_t* record) { return record[6] == record[7] ? 8 : 7; }

class TrimHoles {
 public:
  explicit TrimHoles(int pass) : pass_(pass) {}
  void run(PassCounts<4>& sizes);

 private:
  struct Command {
    int record = 0;
    int line = 2;
    std::int32_t command_id = 0, entity_type = 0, entity_id = 0, table_id = 0, block = 0;
    double radius = 0.0, length = 0.0, padding = 0.0;
    std::string title;
    int columns = 0, rows = 0, table_block = 0;
    const double* values = nullptr;
  };
  struct Hole {
    Vec start{}, axis{};
  };

  [[noreturn]] void fail(const Command& c, int field, int message) const {
    input_error(kCodeTrimHole, c.record, c.line, field, message, 1);
    end_run_after_input_error();
  }
  [[noreturn]] void fail_value(const Command& c, int field, int message, std::int32_t value) const {
    input_error_value(kCodeTrimHole, c.record, c.line, field, message, 1, value);
    end_run_after_input_error();
  }

  void load();
  void compute_normals();
  Command read_command(int r) const;
  void select(const Command& c);
  Hole hole_geometry(const Command& c, int row) const;
  Vec surface_direction(const Command& c, const Vec& start, int nearest, const std::vector<std::int32_t>& list,
                        const std::vector<Vec>& normals) const;
  bool in_inner_cylinder(const Hole& hole, const Command& c, int node) const;
  enum class Reach { kNoSide, kSideReached, kSideMissed, kBeyondEnd };
  Reach surface_reach(const Hole& hole, const Command& c, std::size_t node) const;
  // Returns whether the hole removed an element or moved a node.
  bool cut(const Command& c, const Hole& hole, int row, int number);
  void warn_hole_cuts_nothing(const Command& c, const Hole& hole, int row, int number) const;
  void refuse_inverted_elements(const Command& c) const;
  double volume(int kind, const Element& e) const;
  void rebuild();
  void write_back() const;
  void report(const Command& c) const;

  // Corner positions of element e of a kind, and the corner count.
  Vec corner_xyz(const Element& e, int j) const { return x_[static_cast<std::size_t>(e.corner[j])]; }

  int pass_;
  std::vector<std::int32_t> ids_;
  std::vector<Vec> x_, normal_;
  std::vector<std::uint8_t> selected_, inside_, move_;
  std::vector<int> row_mark_, tag_;
  std::vector<Element> elements_[3];
  std::vector<std::uint8_t> element_selected_[3];
  // Elements at each node (kind * kKindStride + index), tetrahedra, then
  // hexahedra, then prisms, each in list order; and a mark per element of
  // the last hole that visited it.
  static constexpr std::int64_t kKindStride = std::int64_t{1} << 32;
  std::vector<std::int64_t> at_node_start_, at_node_;
  std::vector<int> visited_[3];
  int visit_ = 0;
  void build_node_elements();
  // Calls visit(kind, element) once for every element at a node with the
  // flag set.
  template <typename Visit>
  void for_elements_at(const std::vector<std::uint8_t>& flags, Visit&& visit);
  std::int64_t holes_ = 0;
  NodeRecordIndex index_;
};

void TrimHoles::load() {
  using namespace setup_records;
  const int n = count(kCodeNode);
  const std::int64_t si = int_stride(kCodeNode, 1), sr = real_stride(kCodeNode, kNodeReals);
  index_.build();
  ids_.resize(static_cast<std::size_t>(n));
  x_.resize(static_cast<std::size_t>(n));
  for (int k = 1; k <= n; ++k) {
    ids_[static_cast<std::size_t>(k - 1)] = int_at(kCodeNode, si, k, 1);
    const double* r = &real_at(kCodeNode, sr, k, 1);
    x_[static_cast<std::size_t>(k - 1)] = {r[0], r[1], r[2]};
  }
  selected_.assign(static_cast<std::size_t>(n), 0);
  inside_.assign(static_cast<std::size_t>(n), 0);
  move_.assign(static_cast<std::size_t>(n), 0);
  row_mark_.assign(static_cast<std::size_t>(n), 0);
  tag_.assign(static_cast<std::size_t>(n), 0);
  const int codes[3] = {kCodeTet, kCodeHex, kCodePrism};
  const int ints[3] = {kTetInts, kSolidInts, kSolidInts};
  for (int kind = 0; kind < 3; ++kind) {
    auto& list = elements_[kind];
    list.resize(static_cast<std::size_t>(count(codes[kind])));
    for (std::size_t k = 0; k < list.size(); ++k) {
      Element& e = list[k];
      std::copy_n(&int_at(codes[kind], ints[kind], static_cast<int>(k + 1), 1), ints[kind], e.record);
      const std::int32_t* nodes = e.record + 2;
      for (int j = 0; j < kCorners[kind]; ++j) {
        const int slot = kind == PRISM && j == 5 ? prism_sixth_slot(e.record) - 2 : j;
        const int p = index_.position(nodes[slot]);
        e.known = e.known && p > 0;
        e.corner[j] = p - 1;
      }
    }
  }
}

void TrimHoles::build_node_elements() {
  const std::size_t n = x_.size();
  at_node_start_.assign(n + 1, 0);
  for (int kind = 0; kind < 3; ++kind)
    for (const Element& e : elements_[kind]) {
      if (!e.known) continue;
      for (int j = 0; j < kCorners[kind]; ++j) ++at_node_start_[static_cast<std::size_t>(e.corner[j]) + 1];
    }
  for (std::size_t k = 0; k < n; ++k) at_node_start_[k + 1] += at_node_start_[k];
  at_node_.assign(static_cast<std::size_t>(at_node_start_[n]), 0);
  std::vector<std::int64_t> fill(at_node_start_.begin(), at_node_start_.end() - 1);
  for (int kind = 0; kind < 3; ++kind) {
    visited_[kind].assign(elements_[kind].size(), 0);
    for (std::size_t k = 0; k < elements_[kind].size(); ++k) {
      const Element& e = elements_[kind][k];
      if (!e.known) continue;
      for (int j = 0; j < kCorners[kind]; ++j)
        at_node_[static_cast<std::size_t>(fill[static_cast<std::size_t>(e.corner[j])]++)] =
            kind * kKindStride + static_cast<std::int64_t>(k);
    }
  }
  visit_ = 0;
}

template <typename Visit>
void TrimHoles::for_elements_at(const std::vector<std::uint8_t>& flags, Visit&& visit) {
  ++visit_;
  for (std::size_t node = 0; node < flags.size(); ++node) {
    if (!flags[node]) continue;
    for (std::int64_t a = at_node_start_[node]; a < at_node_start_[node + 1]; ++a) {
      const int kind = static_cast<int>(at_node_[static_cast<std::size_t>(a)] / kKindStride);
      const auto k = static_cast<std::size_t>(at_node_[static_cast<std::size_t>(a)] % kKindStride);
      if (visited_[kind][k] == visit_) continue;
      visited_[kind][k] = visit_;
      visit(kind, elements_[kind][k], k);
    }
  }
}

// Unit outward normal per node from the faces of every element: a face
// shared by two elements cancels, so inner nodes end without one.
void TrimHoles::compute_normals() {
  normal_.assign(x_.size(), Vec{});
  for (int kind = 0; kind < 3; ++kind)
    for (const Element& e : elements_[kind]) {
      if (!e.known) continue;
      for (int f = 0; f < kFaceCount[kind]; ++f) {
        const int* c = kFaces[kind][f];
        const Vec n = unit(cross(corner_xyz(e, c[2] - 1) - corner_xyz(e, c[0] - 1),
                                 corner_xyz(e, c[3] - 1) - corner_xyz(e, c[1] - 1)));
        const int m = kTriangle[kind][f] ? 3 : 4;
        for (int a = 0; a < m; ++a) {
          const int node = e.corner[c[a] - 1];
          bool repeated = false;
          for (int b = 0; b < a; ++b) repeated = repeated || e.corner[c[b] - 1] == node;
          if (!repeated) normal_[static_cast<std::size_t>(node)] = normal_[static_cast<std::size_t>(node)] + n;
        }
      }
    }
  for (Vec& n : normal_) {
    const double length = std::sqrt(dot(n, n));
    n = length > 0.01 ? (1.0 / length) * n : Vec{};
  }
}

TrimHoles::Command TrimHoles::read_command(int r) const {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeTrimHole, 5), sr = real_stride(kCodeTrimHole, 5);
  Command c;
  c.record = r;
  c.title.assign(kTitleWidth, ' ');
  int titled = 0;
  copy_title(text_at(kCodeTrimHole, kTitleWidth, r), c.title, titled);
  c.line = titled ? 3 : 2;
  c.command_id = int_at(kCodeTrimHole, si, r, 1);
  c.entity_type = int_at(kCodeTrimHole, si, r, 2);
  c.entity_id = int_at(kCodeTrimHole, si, r, 3);
  c.table_id = int_at(kCodeTrimHole, si, r, 4);
  c.block = int_at(kCodeTrimHole, si, r, 5);
  c.radius = 0.5 * real_at(kCodeTrimHole, sr, r, 1);
  c.length = real_at(kCodeTrimHole, sr, r, 2);
  c.padding = real_at(kCodeTrimHole, sr, r, 3);
  const int table = table_u2i(c.table_id);
  if (table == 0) fail_value(c, 3, kMessageInvalidTableId, c.table_id);
  const std::int32_t* header = pool_i + ip_table_idata + std::int64_t{kTableRecordInts} * (table - 1);
  c.columns = header[1];
  c.rows = header[2];
  c.values = pool_r + ip_table_val + header[3] - 1;
  c.table_block = header[4];
  transform_length(c.radius, c.block);
  transform_length(c.length, c.block);
  transform_length(c.padding, c.block);
  if (!(c.radius > 0.0) || !std::isfinite(c.radius)) fail(c, 4, kMessageValueMustBePositive);
  if (!(c.length > 0.0) || !std::isfinite(c.length)) fail(c, 5, kMessageValueMustBePositive);
  // Nodes move onto the hole's cylinder: one beyond the range of node
  // coordinates would move them there.
  if (!(c.radius <= kLargestNodeCoordinate)) fail(c, 4, kMessageInvalidValue);
  // The padding narrows the cylinder that catches nodes; a negative one
  // would pull nodes from beyond the hole onto it.
  if (!(c.padding >= 0.0) || !std::isfinite(c.padding)) fail(c, 6, kMessageInvalidValue);
  // A row holds at least its start point.
  if (c.columns < 3) fail_value(c, 3, kMessageInvalidValue, c.table_id);
  for (std::int64_t v = 0; v < std::int64_t{c.columns} * c.rows; ++v)
    if (!std::isfinite(c.values[v])) fail_value(c, 3, kMessageInvalidValue, c.table_id);
  return c;
}

void TrimHoles::select(const Command& c) {
  std::vector<std::int32_t> parts;
  if (c.entity_type == kEntityPart) {
    if (part_u2i(c.entity_id, 0) == 0) fail_value(c, 2, kMessageInvalidPartId, c.entity_id);
    parts.push_back(c.entity_id);
  } else if (c.entity_type == kEntityPartSet) {
    int set_id = c.entity_id, count = 0;
    parts.resize(static_cast<std::size_t>(std::min(kMaxSetParts, std::max(1, model_counts.part_count))));
    part_set_members(parts.data(), count, set_id, 0, static_cast<int>(parts.size()));
    if (set_id == -1 || count == 0) fail_value(c, 2, kMessageInvalidPartSetId, c.entity_id);
    parts.resize(static_cast<std::size_t>(count));
  } else {
    // Holes in nothing would leave the mesh as it is without a word.
    fail_value(c, 1, kMessageInvalidEntityType, c.entity_type);
  }
  std::sort(parts.begin(), parts.end());
  std::fill(selected_.begin(), selected_.end(), 0);
  std::fill(row_mark_.begin(), row_mark_.end(), 0);
  for (int kind = 0; kind < 3; ++kind) {
    element_selected_[kind].assign(elements_[kind].size(), 0);
    for (std::size_t k = 0; k < elements_[kind].size(); ++k) {
      Element& e = elements_[kind][k];
      e.split = 0;
      if (!e.known || !std::binary_search(parts.begin(), parts.end(), e.record[1])) continue;
      element_selected_[kind][k] = 1;
      for (int j = 0; j < kCorners[kind]; ++j) selected_[static_cast<std::size_t>(e.corner[j])] = 1;
    }
  }
}

TrimHoles::Hole TrimHoles::hole_geometry(const Command& c, int row) const {
  const double* v = c.values + std::int64_t{c.columns} * (row - 1);
  const bool first_unused = c.columns != 3 && c.columns != 6;
  const double* p = v + (first_unused ? 1 : 0);
  Hole hole;
  double start[3] = {p[0], p[1], p[2]};
  transform_point(start, c.table_block);
  hole.start = {start[0], start[1], start[2]};
  double axis[3] = {0.0, 0.0, 0.0};
  if (c.columns == 6 || c.columns == 7) {
    const Vec d = unit({p[3], p[4], p[5]});
    axis[0] = d[0];
    axis[1] = d[1];
    axis[2] = d[2];
  }
  transform_vector(axis, c.table_block);
  hole.axis = {axis[0], axis[1], axis[2]};

  if (dot(hole.axis, hole.axis) > 0.0) return hole;

  // Nearest selected node, the first of equal distances.
  int nearest = -1;
  double best = 0.0;
  for (std::size_t k = 0; k < x_.size(); ++k) {
    if (!selected_[k]) continue;
    const Vec d = x_[k] - hole.start;
    const double d2 = dot(d, d);
    if (nearest < 0 || d2 < best) {
      nearest = static_cast<int>(k);
      best = d2;
    }
  }
  // Without a node or with surface normals that cancel there is no axis,
  // and a cylinder along none would cut a sphere.
  if (nearest < 0) fail_value(c, 3, kMessageInvalidValue, c.table_id);

  // Faces of the selected elements around the nearest node; those that one
  // element alone has lie on the surface and give its direction.
  std::vector<std::int32_t> list;
  std::vector<Vec> normals;
  for (std::int64_t a = at_node_start_[static_cast<std::size_t>(nearest)];
       a < at_node_start_[static_cast<std::size_t>(nearest) + 1]; ++a) {
    const int kind = static_cast<int>(at_node_[static_cast<std::size_t>(a)] / kKindStride);
    const auto k = static_cast<std::size_t>(at_node_[static_cast<std::size_t>(a)] % kKindStride);
    if (!element_selected_[kind][k]) continue;
    const Element& e = elements_[kind][k];
    // A degenerate element lists the node once per corner: once is enough.
    if (a > at_node_start_[static_cast<std::size_t>(nearest)] && at_node_[static_cast<std::size_t>(a - 1)] == at_node_[static_cast<std::size_t>(a)])
      continue;
    for (int f = 0; f < kFaceCount[kind]; ++f) {
      const int* cf = kFaces[kind][f];
      const int m = kTriangle[kind][f] ? 3 : 4;
      bool has = false;
      std::int32_t face[4] = {0, 0, 0, 0};
      for (int b = 0; b < m; ++b) {
        face[b] = ids_[static_cast<std::size_t>(e.corner[cf[b] - 1])];
        has = has || e.corner[cf[b] - 1] == nearest;
      }
      if (!has) continue;
      const int found = find_face_in_list(face, list);
      if (found != 0) {
        ++list[5 * static_cast<std::size_t>(found - 1) + 4];
        continue;
      }
      if (static_cast<int>(normals.size()) >= kMaxFacesAroundNode) continue;
      list.insert(list.end(), {face[0], face[1], face[2], face[3], 1});
      normals.push_back(unit(cross(corner_xyz(e, cf[2] - 1) - corner_xyz(e, cf[0] - 1),
                                   corner_xyz(e, cf[3] - 1) - corner_xyz(e, cf[1] - 1))));
    }
  }
  hole.axis = -1.0 * surface_direction(c, hole.start, nearest, list, normals);
  if (!(dot(hole.axis, hole.axis) > 0.0)) fail_value(c, 3, kMessageInvalidValue, c.table_id);
  return hole;
}

// The outward direction of the surface at the nearest node from its
// boundary faces (those one element alone has). Faces whose normals lie
// within 60 degrees of each other are one side of the part and their
// normals are summed. A node on an edge or a corner of the part has two or
// three sides, and their sum would tilt the hole between them: of the
// sides, those whose plane through the node holds the start point (the
// nearest, within rounding) count, and of these the one across which the
// selected part is thinnest, the first in face order on a tie: a hole
// started on the rim of a plate goes through its thickness.
Vec TrimHoles::surface_direction(const Command& c, const Vec& start, int nearest, const std::vector<std::int32_t>& list,
                                 const std::vector<Vec>& normals) const {
  std::vector<Vec> sides;  // summed normals of each side
  for (std::size_t f = 0; f < normals.size(); ++f) {
    if (list[5 * f + 4] != 1) continue;
    bool joined = false;
    for (Vec& side : sides)
      if (!joined && dot(unit(side), normals[f]) > 0.5) {
        side = side + normals[f];
        joined = true;
      }
    if (!joined) sides.push_back(normals[f]);
  }
  if (sides.empty()) return Vec{};
  if (sides.size() == 1) return unit(sides[0]);
  const Vec offset = start - x_[static_cast<std::size_t>(nearest)];
  const double tolerance = 1e-6 * (c.radius + c.length + std::sqrt(dot(offset, offset)));
  std::vector<double> height(sides.size());
  double lowest = 1e300;
  for (std::size_t k = 0; k < sides.size(); ++k) {
    sides[k] = unit(sides[k]);
    height[k] = std::fabs(dot(sides[k], offset));
    lowest = std::min(lowest, height[k]);
  }
  std::size_t best = sides.size();
  double thinnest = 0.0;
  for (std::size_t k = 0; k < sides.size(); ++k) {
    if (!(height[k] <= lowest + tolerance)) continue;
    // Depth of the part below this side: the farthest selected node along
    // the inward normal.
    double depth = 0.0;
    for (std::size_t node = 0; node < x_.size(); ++node)
      if (selected_[node]) depth = std::max(depth, -dot(sides[k], x_[node] - start));
    if (best == sides.size() || depth < thinnest - tolerance) {
      best = k;
      thinnest = depth;
    }
  }
  return sides[best];
}

bool TrimHoles::in_inner_cylinder(const Hole& hole, const Command& c, int node) const {
  const Vec d = x_[static_cast<std::size_t>(node)] - hole.start;
  const double t = dot(hole.axis, d);
  if (!(-0.01 * c.length <= t && t <= kUpperAxisFactor * c.length)) return false;
  const double rho = std::sqrt(std::max(0.0, dot(d, d) - t * t));
  // A node on the cylinder (within rounding) already lies where the hole's
  // wall goes: taking it as inside would remove the elements beyond the
  // wall around it too, down to the part's edge where the ligament is one
  // element wide.
  return rho < (c.radius - c.padding) * (1.0 - 1e-6);
}

// Whether the hole reaches the part's surface at a node outside it. A node
// on a side of the part (its surface normal across the axis) whose line in
// that side across the axis misses the cylinder lies where the hole does not
// break through the side; a node beyond an end of the hole on a surface that
// faces along the axis lies on the far face of a blind hole's floor.
TrimHoles::Reach TrimHoles::surface_reach(const Hole& hole, const Command& c, std::size_t node) const {
  const Vec normal = normal_[node];
  if (!(dot(normal, normal) > 0.0)) return Reach::kNoSide;
  const Vec d = x_[node] - hole.start;
  const double t = dot(hole.axis, d), along = dot(hole.axis, normal);
  if ((t > c.length + (kUpperAxisFactor - 1.0) * c.length && along > 0.5) ||
      (t < -(kUpperAxisFactor - 1.0) * c.length && along < -0.5))
    return Reach::kBeyondEnd;
  if (!(std::fabs(along) < 0.99)) return Reach::kNoSide;
  const Vec v = d - t * hole.axis;
  const double rho = std::sqrt(dot(v, v));
  const Vec w = unit(cross(hole.axis, normal));
  if (rho == 0.0 || !(dot(w, w) > 0.0)) return Reach::kSideReached;
  const double b = dot(w, v);
  // A side that only touches the cylinder (within rounding) is reached.
  return b * b - rho * rho + c.radius * c.radius < -1e-6 * c.radius * c.radius ? Reach::kSideMissed : Reach::kSideReached;
}

bool TrimHoles::cut(const Command& c, const Hole& hole, int row, int number) {
  const std::size_t n = x_.size();
  int inside = 0;
  bool removed = false;
  for (std::size_t k = 0; k < n; ++k) {
    inside_[k] = selected_[k] && in_inner_cylinder(hole, c, static_cast<int>(k)) ? 1 : 0;
    inside += inside_[k];
  }
  std::fill(move_.begin(), move_.end(), 0);

  // A hole thinner than the mesh: the elements the axis passes through go,
  // and all their corners onto the cylinder.
  if (inside == 0) {
    const Vec q = hole.start + c.length * hole.axis;
    const Vec low{std::min(hole.start[0], q[0]), std::min(hole.start[1], q[1]), std::min(hole.start[2], q[2])};
    const Vec high{std::max(hole.start[0], q[0]), std::max(hole.start[1], q[1]), std::max(hole.start[2], q[2])};
    for (int kind = 0; kind < 3; ++kind)
      for (std::size_t k = 0; k < elements_[kind].size(); ++k) {
        if (!element_selected_[kind][k]) continue;
        Element& e = elements_[kind][k];
        double corners[24];
        Vec lo = corner_xyz(e, 0), hi = lo;
        for (int j = 0; j < kCorners[kind]; ++j) {
          const Vec p = corner_xyz(e, j);
          corners[3 * j] = p[0];
          corners[3 * j + 1] = p[1];
          corners[3 * j + 2] = p[2];
          lo = {std::min(lo[0], p[0]), std::min(lo[1], p[1]), std::min(lo[2], p[2])};
          hi = {std::max(hi[0], p[0]), std::max(hi[1], p[1]), std::max(hi[2], p[2])};
        }
        if (hi[0] < low[0] || lo[0] > high[0] || hi[1] < low[1] || lo[1] > high[1] || hi[2] < low[2] || lo[2] > high[2]) continue;
        const int type = kind == TET ? ELEMENT_TETL : kind == HEX ? ELEMENT_HEXL : ELEMENT_PRIL;
        for (int j = 0; j <= 19; ++j) {
          const Vec p = hole.start + (static_cast<double>(j) / 19.0 * c.length) * hole.axis;
          const double point[3] = {p[0], p[1], p[2]};
          if (point_in_linear_element(type, corners, point) == 0) continue;
          for (int a = 0; a < kCorners[kind]; ++a) move_[static_cast<std::size_t>(e.corner[a])] = 1;
          e.record[0] = 0;
          removed = true;
          break;
        }
      }
  }

  // Elements that reach into the hole go, unless they also hold nodes of
  // another hole of the command: those stay between the two holes. An
  // element beyond an end of the hole, touching it only with nodes on the
  // end's plane (the bottom of a blind hole), stays as it is: it holds
  // nothing of the hole. An element that reaches into the hole but belongs
  // to the part beside or below it stays too, and its nodes in the hole go
  // onto the wall; cutting it away and pulling its other nodes onto the wall
  // would move the part's outer surface (a ligament thinner than an element
  // went, and the faces beside it were pulled in, by up to 80 % of the
  // hole's volume; a node pulled onto the wall of a hole that only grazes
  // the part could land outside it and the part grew). Such an element
  // - lies beyond an end of the hole by the middle of its extent along the
  //   axis, or holds a node beyond the end on the part's face there (the
  //   floor of a blind hole, thinner than the element): its nodes in the
  //   hole go along the axis onto the end's plane;
  // - holds a node on a side of the part that the hole does not reach (the
  //   ligament between the hole and the part's edge), or lies on a side
  //   that the hole only grazes: its nodes in the hole lie less deep in it
  //   than a quarter of how far its farthest node lies beyond the wall.
  //   Its nodes in the hole go out along the radius; a node on the axis
  //   has no way out, and its elements go.
  const double end_tolerance = (kUpperAxisFactor - 1.0) * c.length;
  for_elements_at(inside_, [&](int kind, Element& e, std::size_t) {
    double low = 1e300, high = -1e300;
    for (int j = 0; j < kCorners[kind]; ++j) {
      const double t = dot(hole.axis, corner_xyz(e, j) - hole.start);
      low = std::min(low, t);
      high = std::max(high, t);
    }
    if (!(low < c.length - end_tolerance && high > end_tolerance)) return;
    bool between = false;
    for (int j = 0; j < kCorners[kind]; ++j) {
      const int mark = row_mark_[static_cast<std::size_t>(e.corner[j])];
      between = between || (mark != 0 && mark != row);
    }
    if (between) {
      for (int j = 0; j < kCorners[kind]; ++j) {
        const auto node = static_cast<std::size_t>(e.corner[j]);
        if (inside_[node] != 0) move_[node] = std::max<std::uint8_t>(move_[node], kMoveOntoWall);
      }
      e.record[0] = std::abs(e.record[0]);
      return;
    }
    // Beyond an end by the middle of the element's extent along the axis:
    // the same for all elements of a layer across the axis, tetrahedra too.
    const double tc = 0.5 * (low + high);
    // Depth of the element's nodes in the hole (from the wall) and how far
    // its other nodes lie beyond the wall, along the radius.
    double push = 0.0, pull = 0.0;
    bool on_axis = false, side_missed = false, on_side = false;
    int floor = tc > c.length ? 1 : tc < 0.0 ? -1 : 0;
    for (int j = 0; j < kCorners[kind]; ++j) {
      const auto node = static_cast<std::size_t>(e.corner[j]);
      const Vec d = x_[node] - hole.start;
      const double t = dot(hole.axis, d);
      const double rho = std::sqrt(std::max(0.0, dot(d, d) - t * t));
      const Reach reach = surface_reach(hole, c, node);
      on_side = on_side || reach == Reach::kSideReached || reach == Reach::kSideMissed;
      if (inside_[node] != 0) {
        push = std::max(push, c.radius - rho);
        on_axis = on_axis || !(rho > 1e-6 * c.radius);
        continue;
      }
      pull = std::max(pull, rho - c.radius);
      side_missed = side_missed || reach == Reach::kSideMissed;
      if (reach == Reach::kBeyondEnd && floor == 0) floor = t > c.length ? 1 : -1;
    }
    const bool beside = !on_axis && (side_missed || (on_side && push < 0.25 * pull));
    const bool stays = floor != 0 || beside;
    for (int j = 0; j < kCorners[kind]; ++j) {
      const auto node = static_cast<std::size_t>(e.corner[j]);
      if (stays && inside_[node] != 0)
        move_[node] = std::max(move_[node], floor > 0 ? kMoveToEnd : floor < 0 ? kMoveToStart : kMoveOut);
      else if (!stays && inside_[node] == 0)
        move_[node] = std::max<std::uint8_t>(move_[node], kMoveOntoWall);
    }
    e.record[0] = stays ? std::abs(e.record[0]) : -std::abs(e.record[0]);
    removed = removed || !stays;
  });

  // Moves onto the hole's wall. A node in the hole whose element stays on
  // the far side of an end goes along the axis onto that end's plane, and
  // no farther. Any other node pulled in from beyond an end goes first along
  // the axis onto the end's plane (the bottom of a blind hole). Then onto
  // the cylinder: a node in the hole of an element that stays beside it goes
  // out along the radius, the shortest way; the others along the surface
  // across the axis where the surface normal allows, else along the radius
  // (also where the tangent line misses the cylinder). A node left on an
  // end's plane inside the cylinder is not on its wall and takes no tag.
  bool moved_any = false;
  for (std::size_t k = 0; k < n; ++k) {
    if (!move_[k]) continue;
    moved_any = true;
    Vec d = x_[k] - hole.start;
    const double a = dot(d, hole.axis);
    const double end = move_[k] == kMoveToEnd ? c.length
                       : move_[k] == kMoveToStart ? 0.0
                       : inside_[k] == 0          ? std::clamp(a, 0.0, c.length)
                                                  : a;
    x_[k] = x_[k] + (end - a) * hole.axis;
    d = x_[k] - hole.start;
    if (end != a) row_mark_[k] = row;
    if (move_[k] >= kMoveToStart) continue;
    const Vec v = d - dot(d, hole.axis) * hole.axis;
    const double rho = std::sqrt(dot(v, v));
    if (rho == 0.0 || (end != a && rho < c.radius)) continue;
    const Vec e = (1.0 / rho) * v;
    const Vec normal = normal_[k];
    bool moved = false;
    if (move_[k] != kMoveOut && std::fabs(dot(hole.axis, normal)) < 0.99 && dot(normal, normal) > 0.0) {
      const Vec w = unit(cross(hole.axis, normal));
      const double b = rho * dot(w, e);
      const double under = b * b - rho * rho + c.radius * c.radius;
      if (under >= 0.0 && dot(w, w) > 0.0) {
        const double z = std::sqrt(under);
        const double s = b > 0.0 ? z - b : -(z + b);
        x_[k] = x_[k] + s * w;
        moved = true;
      }
    }
    if (!moved) x_[k] = x_[k] + (c.radius - rho) * e;
    row_mark_[k] = row;
    tag_[k] = number;
  }

  // Tetrahedra flattened onto the cylinder go; hexahedra with one edge off
  // it become prisms (nodes moved onto an end's plane are not on it).
  for_elements_at(move_, [&](int kind, Element& e, std::size_t k) {
    if (kind == PRISM || !element_selected_[kind][k]) return;
    int moved = 0, mask = 0;
    for (int j = 0; j < kCorners[kind]; ++j) {
      const std::uint8_t flag = move_[static_cast<std::size_t>(e.corner[j])];
      if (flag != 0 && flag < kMoveToStart)
        ++moved;
      else
        mask += 1 << (j + 1);
    }
    if (kind == TET) {
      if (moved == 4) e.record[0] = 0;
      return;
    }
    if (moved != 6) return;
    for (int s = 0; s < 12; ++s)
      if (kHexSplitTable[s].mask == mask) e.split = s + 1;
  });
  return removed || moved_any;
}

// A hole that misses the part: legal, but surely not what was meant. The
// console and quentar.att name the command, the hole and where it starts.
void TrimHoles::warn_hole_cuts_nothing(const Command& c, const Hole& hole, int row, int number) const {
  char start[96];
  std::snprintf(start, sizeof start, "(%.6g, %.6g, %.6g)", hole.start[0], hole.start[1], hole.start[2]);
  const std::string text = "*TRIM_HOLE " + std::to_string(c.command_id) + ": hole " + std::to_string(number) +
                           " (row " + std::to_string(row) + " of table " + std::to_string(c.table_id) +
                           ", starting at " + start + ") cuts no element of " +
                           (c.entity_type == kEntityPart ? "part " : "part set ") + std::to_string(c.entity_id);
  att_label(text, static_cast<int>(text.size()));
  att_blank_line();
  raise_warning_flag(kAttentionHoleCutsNothing);
  std::string where = " Warning: " + text;
  message_location(where, kCodeTrimHole);
  std::printf("%s\n", where.c_str());
}

// Signed volume of an element of the working copy from its faces (the
// divergence theorem over the faces' centroids and area vectors); not
// positive for an element turned inside out.
double TrimHoles::volume(int kind, const Element& e) const {
  double v = 0.0;
  for (int f = 0; f < kFaceCount[kind]; ++f) {
    const int* cf = kFaces[kind][f];
    const int m = kTriangle[kind][f] ? 3 : 4;
    const Vec area = 0.5 * cross(corner_xyz(e, cf[2] - 1) - corner_xyz(e, cf[0] - 1),
                                 corner_xyz(e, cf[3] - 1) - corner_xyz(e, cf[1] - 1));
    Vec centre{};
    for (int j = 0; j < m; ++j) centre = centre + corner_xyz(e, cf[j] - 1);
    v += dot((1.0 / m) * centre, area) / 3.0;
  }
  return v;
}

// After a command's holes: an element they turned inside out (a padding that
// pulls nodes past their neighbours, holes too close for the mesh between
// them) is refused here, under the command, rather than later as an element
// with a negative Jacobian that no command of the deck made.
void TrimHoles::refuse_inverted_elements(const Command& c) const {
  for (int kind = 0; kind < 3; ++kind)
    for (const Element& e : elements_[kind]) {
      if (!e.known) continue;
      bool moved = false;
      for (int j = 0; j < kCorners[kind] && !moved; ++j) {
        const auto node = static_cast<std::size_t>(e.corner[j]);
        moved = tag_[node] != 0 || row_mark_[node] != 0;
      }
      if (!moved || volume(kind, e) > 0.0) continue;
      // The reason the command's own values give: its padding, its holes
      // beside each other, or else one hole the mesh around it cannot take.
      const char* reason = c.padding > 0.0 ? "trim padding too large for the mesh"
                           : c.rows > 1    ? "holes too close for the mesh between them"
                                           : "the mesh around the hole too coarse for its wall";
      input_error_text(kCodeTrimHole, c.record, c.line, c.padding > 0.0 ? 6 : 3,
                       std::string("Hole cut turns an element inside out (") + reason + "); element (" +
                           std::to_string(e.record[0]) + ")");
      end_run_after_input_error();
    }
}

// End of a command: split hexahedra become prisms behind the others, and
// removed elements (ID zero or negative) go, keeping the order of the rest.
void TrimHoles::rebuild() {
  std::vector<Element> hexes;
  for (Element& e : elements_[HEX]) {
    if (e.split == 0) {
      hexes.push_back(e);
      continue;
    }
    Element prism;
    prism.record[0] = e.record[0];
    prism.record[1] = e.record[1];
    const int* slots = kHexSplitTable[e.split - 1].slots;
    for (int j = 0; j < 8; ++j) prism.record[2 + j] = e.record[2 + slots[j] - 1];
    const int corner_slots[6] = {0, 1, 2, 3, 4, 6};
    for (int j = 0; j < 6; ++j) prism.corner[j] = e.corner[slots[corner_slots[j]] - 1];
    prism.known = e.known;
    elements_[PRISM].push_back(prism);
  }
  elements_[HEX] = std::move(hexes);
  for (auto& list : elements_)
    list.erase(std::remove_if(list.begin(), list.end(), [](const Element& e) { return e.record[0] <= 0; }),
               list.end());
}

void TrimHoles::write_back() const {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeNode, 1), sr = real_stride(kCodeNode, kNodeReals);
  (void)si;
  for (std::size_t k = 0; k < x_.size(); ++k) {
    double* r = &real_at(kCodeNode, sr, static_cast<int>(k + 1), 1);
    r[0] = x_[k][0];
    r[1] = x_[k][1];
    r[2] = x_[k][2];
  }
  const int codes[3] = {kCodeTet, kCodeHex, kCodePrism};
  const int ints[3] = {kTetInts, kSolidInts, kSolidInts};
  const int types[3] = {ELEMENT_TETL, ELEMENT_HEXL, ELEMENT_PRIL};
  for (int kind = 0; kind < 3; ++kind) {
    const auto& list = elements_[kind];
    for (std::size_t k = 0; k < list.size(); ++k)
      std::copy_n(list[k].record, ints[kind], &int_at(codes[kind], ints[kind], static_cast<int>(k + 1), 1));
    keyword_record_counts[codes[kind]] = static_cast<std::int32_t>(list.size());
    model_counts.element_type_counts[types[kind] - 1] = static_cast<std::int32_t>(list.size());
  }
  // Hole tags in ascending node-ID order: the internal node order.
  std::vector<std::int32_t> order(x_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
    return ids_[static_cast<std::size_t>(a)] < ids_[static_cast<std::size_t>(b)];
  });
  const auto length = static_cast<std::size_t>(pool_slots[POOL_I][named_slot::ip_trim_nhole + 1].first -
                                               pool_slots[POOL_I][named_slot::ip_trim_nhole].first);
  for (std::size_t r = 0; r < std::min(order.size(), length); ++r)
    pool_i[ip_trim_nhole + r] = tag_[static_cast<std::size_t>(order[r])];
}

void TrimHoles::report(const Command& c) const {
  echo_text(report_label("TITLE"), c.title, kLabelWidth);
  echo_int(report_label("Command ID"), c.command_id, kLabelWidth, 1);
  char type_name[20];
  entity_type_name(c.entity_type, type_name);
  echo_text(report_label("Entity type"), std::string_view(type_name, sizeof type_name), kLabelWidth);
  echo_int(report_label("Entity ID"), c.entity_id, kLabelWidth, 1);
  echo_int(report_label("Table ID"), c.table_id, kLabelWidth, 1);
  echo_real(report_label("Hole diameter"), 2.0 * c.radius, kLabelWidth);
  echo_real(report_label("Hole length"), c.length, kLabelWidth);
  echo_real(report_label("Trim padding"), c.padding, kLabelWidth);
  echo_int(report_label("Number of holes"), c.rows, kLabelWidth, 1);
  echo_blank_line();
}

void TrimHoles::run(PassCounts<4>& sizes) {
  using namespace setup_records;
  if (pass_ == 1) {
    echo_heading("[ TRIM HOLES ]");
    echo_blank_line();
  }
  load();
  compute_normals();
  build_node_elements();
  std::int64_t prisms_created = 0;
  for (int r = 1; r <= count(kCodeTrimHole); ++r) {
    const Command c = read_command(r);
    select(c);
    for (int h = 1; h <= c.rows; ++h) {
      const Hole hole = hole_geometry(c, h);
      for (std::size_t k = 0; k < x_.size(); ++k)
        if (selected_[k] && in_inner_cylinder(hole, c, static_cast<int>(k))) row_mark_[k] = h;
    }
    for (int h = 1; h <= c.rows; ++h) {
      const Hole hole = hole_geometry(c, h);
      const int g = static_cast<int>(++holes_);
      if (pass_ == 2) {
        double* rec = pool_r + ip_trim_rhole + std::int64_t{kHoleReals} * (g - 1);
        rec[0] = hole.start[0];
        rec[1] = hole.start[1];
        rec[2] = hole.start[2];
        rec[3] = hole.axis[0];
        rec[4] = hole.axis[1];
        rec[5] = hole.axis[2];
        rec[6] = c.radius;
      }
      if (!cut(c, hole, h, g) && pass_ == 2) warn_hole_cuts_nothing(c, hole, h, g);
    }
    for (const Element& e : elements_[HEX]) prisms_created += e.split != 0 ? 1 : 0;
    rebuild();
    refuse_inverted_elements(c);
    build_node_elements();
    if (pass_ == 2) report(c);
  }
  // Room for the prisms: one per split hexahedron, whatever the records the
  // holes remove.
  sizes = {0, 0, prisms_created, holes_};
  if (pass_ == 2) write_back();
}

}  // namespace

int find_face_in_list(const std::int32_t face[4], std::span<const std::int32_t> list) {
  const std::size_t n = list.size() / 5;
  for (std::size_t f = 0; f < n; ++f) {
    const std::int32_t* entry = list.data() + 5 * f;
    bool all = true;
    for (int a = 0; a < 4 && all; ++a) all = std::find(entry, entry + 4, face[a]) != entry + 4;
    if (all) return static_cast<int>(f + 1);
  }
  return 0;
}

void setup_trim_holes(int pass, PassCounts<4>& sizes) {
  using namespace setup_records;
  sizes = PassCounts<4>{};
  keyword_record_ints[kCodeTet] = kTetInts;
  keyword_record_ints[kCodeHex] = kSolidInts;
  keyword_record_ints[kCodePrism] = kSolidInts;
  if (count(kCodeTrimHole) <= 0) return;
  TrimHoles holes(pass);
  holes.run(sizes);
}
