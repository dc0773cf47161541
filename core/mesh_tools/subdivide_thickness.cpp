#include "core/mesh_tools/subdivide_thickness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/tables.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_registry.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/transforms.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kSolidInts = 10, kNodeReals = 5, kTitleWidth = 160, kLabelWidth = 30;
constexpr int kTableColumns = 5;
// Most records one command may add: beyond it the run could not hold the
// model anyway, and the IDs stay far inside the integer range.
constexpr double kMaxAddedRecords = 50.0e6;

// Hexahedron faces (local nodes from 1) in the order of the face normal,
// and the node across the thickness by top-face pair (faces 1/2, 3/4, 5/6).
constexpr int kHexFaces[6][4] = {{1, 5, 8, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {4, 8, 7, 3}, {1, 4, 3, 2}, {5, 6, 7, 8}};
constexpr int kHexOpposite[8][3] = {{2, 4, 5}, {1, 3, 6}, {4, 2, 7}, {3, 1, 8}, {6, 8, 1}, {5, 7, 2}, {8, 6, 3}, {7, 5, 4}};
// Prism triangles (faces 4 and 5) and the pairs across the thickness.
constexpr int kPrismTriangles[2][3] = {{1, 2, 5}, {3, 4, 6}};
constexpr int kPrismOpposite[6] = {4, 3, 2, 1, 6, 5};

using Vec = std::array<double, 3>;

Vec node_xyz(int position) {
  const double* r = &setup_records::real_at(kCodeNode, setup_records::real_stride(kCodeNode, kNodeReals), position, 1);
  return {r[0], r[1], r[2]};
}

// Unit normal (x3 - x1) x (x4 - x2) of a face by its corner positions; a
// triangle passes its third corner twice.
Vec face_normal(int c1, int c2, int c3, int c4) {
  const Vec a = node_xyz(c1), b = node_xyz(c2), c = node_xyz(c3), d = node_xyz(c4);
  const Vec u{c[0] - a[0], c[1] - a[1], c[2] - a[2]}, v{d[0] - b[0], d[1] - b[1], d[2] - b[2]};
  Vec n;
  cross_product(u.data(), v.data(), n.data());
  double length = 0.0;
  normalize_vector(n.data(), length);
  return n;
}

double dot(const Vec& a, const Vec& b) { return dot_product(a.data(), b.data()); }

// The outward normal of face f of a hexahedron with the node positions p,
// and of triangle t of a prism.
Vec hex_face_normal(const std::array<int, 8>& p, int f) {
  const int* c = kHexFaces[f];
  return face_normal(p[c[0] - 1], p[c[1] - 1], p[c[2] - 1], p[c[3] - 1]);
}

Vec prism_face_normal(const std::array<int, 6>& p, int t) {
  const int* c = kPrismTriangles[t];
  return face_normal(p[c[0] - 1], p[c[1] - 1], p[c[2] - 1], p[c[2] - 1]);
}

// The marked node nearest to the start point, the first of equal
// distances (0: none marked).
int nearest_marked_node(const std::vector<std::uint8_t>& marked, const double start[3]) {
  const int n = static_cast<int>(marked.size());
  int s = 0;
  double best = 1e20;
  for (int k = 1; k <= n; ++k) {
    if (!marked[static_cast<std::size_t>(k - 1)]) continue;
    const Vec x = node_xyz(k);
    const double d = std::sqrt((x[0] - start[0]) * (x[0] - start[0]) + (x[1] - start[1]) * (x[1] - start[1]) +
                               (x[2] - start[2]) * (x[2] - start[2]));
    if (d < best) {
      best = d;
      s = k;
    }
  }
  return s;
}

// A start face of the flood fill: its corners (node positions) and normal.
struct StartFace {
  std::array<int, 4> corners{};
  int m = 4;
  Vec normal{};
};

// Start faces: of the first hexahedron with the start node s, its faces
// with it that no other hexahedron of the part shares (three common
// nodes); of a prism, its triangles with the start node.
std::vector<StartFace> start_faces(const std::vector<std::array<int, 8>>& hex_nodes,
                                   const std::vector<std::array<int, 6>>& prism_nodes_of, int s) {
  std::vector<StartFace> candidates;
  bool started = false;
  for (std::size_t e = 0; e < hex_nodes.size() && !started; ++e) {
    const auto& p = hex_nodes[e];
    if (std::find(p.begin(), p.end(), s) == p.end()) continue;
    started = true;
    for (int f = 0; f < 6; ++f) {
      StartFace face;
      bool has = false;
      for (int j = 0; j < 4; ++j) {
        face.corners[static_cast<std::size_t>(j)] = p[static_cast<std::size_t>(kHexFaces[f][j] - 1)];
        has = has || face.corners[static_cast<std::size_t>(j)] == s;
      }
      if (!has) continue;
      bool shared = false;
      for (std::size_t o = 0; o < hex_nodes.size() && !shared; ++o) {
        if (o == e) continue;
        for (int g = 0; g < 6 && !shared; ++g) {
          int equal = 0;
          for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
              equal += face.corners[static_cast<std::size_t>(a)] == hex_nodes[o][static_cast<std::size_t>(kHexFaces[g][b] - 1)] ? 1 : 0;
          shared = equal >= 3;
        }
      }
      if (shared) continue;
      face.normal = hex_face_normal(hex_nodes[e], f);
      candidates.push_back(face);
    }
  }
  for (std::size_t e = 0; e < prism_nodes_of.size() && !started; ++e) {
    const auto& p = prism_nodes_of[e];
    if (std::find(p.begin(), p.end(), s) == p.end()) continue;
    started = true;
    for (int t = 0; t < 2; ++t) {
      const int* c = kPrismTriangles[t];
      StartFace face;
      face.m = 3;
      for (int j = 0; j < 3; ++j) face.corners[static_cast<std::size_t>(j)] = p[c[j] - 1];
      if (face.corners[0] != s && face.corners[1] != s && face.corners[2] != s) continue;
      face.normal = prism_face_normal(prism_nodes_of[e], t);
      candidates.push_back(face);
    }
  }
  return candidates;
}

}  // namespace

void prism_nodes(const std::int32_t* slots, std::int32_t nodes[6]) {
  for (int j = 0; j < 5; ++j) nodes[j] = slots[j];
  nodes[5] = slots[5] == slots[4] ? slots[6] : slots[5];
}

PartLayer orient_part_layer(std::int32_t part_id, const double start[3], const NodeRecordIndex& index) {
  using namespace setup_records;
  PartLayer layer;
  const int n = count(kCodeNode);
  // Node record positions (from 1) of each collected element.
  std::vector<std::array<int, 8>> hex_nodes;
  std::vector<std::array<int, 6>> prism_nodes_of;
  std::vector<std::uint8_t> marked(static_cast<std::size_t>(n), 0);
  auto position = [&](std::int32_t id) {
    const int p = index.position(id);
    if (p == 0 && !layer.has_unknown_node) {
      layer.has_unknown_node = true;
      layer.unknown_node = id;
    }
    return p;
  };
  for (int k = 1; k <= count(kCodeHex); ++k) {
    const std::int32_t* r = &int_at(kCodeHex, kSolidInts, k, 1);
    if (r[1] != part_id) continue;
    std::array<int, 8> p{};
    for (int j = 0; j < 8; ++j) p[static_cast<std::size_t>(j)] = position(r[2 + j]);
    layer.hexes.push_back(k);
    hex_nodes.push_back(p);
  }
  for (int k = 1; k <= count(kCodePrism); ++k) {
    const std::int32_t* r = &int_at(kCodePrism, kSolidInts, k, 1);
    if (r[1] != part_id) continue;
    std::int32_t ids[6];
    prism_nodes(r + 2, ids);
    std::array<int, 6> p{};
    for (int j = 0; j < 6; ++j) p[static_cast<std::size_t>(j)] = position(ids[j]);
    layer.prisms.push_back(k);
    prism_nodes_of.push_back(p);
  }
  layer.collected = static_cast<int>(layer.hexes.size() + layer.prisms.size());
  if (layer.has_unknown_node || (layer.hexes.empty() && layer.prisms.empty())) {
    layer.hexes.clear();
    layer.prisms.clear();
    return layer;
  }
  for (const auto& e : hex_nodes)
    for (const int p : e) marked[static_cast<std::size_t>(p - 1)] = 1;
  for (const auto& e : prism_nodes_of)
    for (const int p : e) marked[static_cast<std::size_t>(p - 1)] = 1;

  // Start node: the marked node nearest to the start point, the first of
  // equal distances.
  const int s = nearest_marked_node(marked, start);

  const std::vector<StartFace> candidates = start_faces(hex_nodes, prism_nodes_of, s);

  // Flood fill from one start face: sweep until no face is accepted. A face
  // is accepted when its normal lies within 60 degrees of the direction of
  // one of its corners.
  const int hexes_count = static_cast<int>(hex_nodes.size());
  const int elements = hexes_count + static_cast<int>(prism_nodes_of.size());
  // Elements around each node, as keys: hexahedron e is e, prism e is
  // hexes + e (the order of a sweep).
  std::vector<int> around_start(static_cast<std::size_t>(n) + 1, 0), around;
  for (const auto& e : hex_nodes)
    for (const int p : e) ++around_start[static_cast<std::size_t>(p)];
  for (const auto& e : prism_nodes_of)
    for (const int p : e) ++around_start[static_cast<std::size_t>(p)];
  for (int k = 0; k < n; ++k) around_start[static_cast<std::size_t>(k) + 1] += around_start[static_cast<std::size_t>(k)];
  around.resize(static_cast<std::size_t>(around_start[static_cast<std::size_t>(n)]));
  {
    std::vector<int> next(around_start.begin(), around_start.end() - 1);
    for (int e = 0; e < elements; ++e) {
      const int* p = e < hexes_count ? hex_nodes[static_cast<std::size_t>(e)].data()
                                     : prism_nodes_of[static_cast<std::size_t>(e - hexes_count)].data();
      for (int j = 0; j < (e < hexes_count ? 8 : 6); ++j) around[static_cast<std::size_t>(next[static_cast<std::size_t>(p[j] - 1)]++)] = e;
    }
  }
  struct Fill {
    std::vector<int> hex_top, prism_top;
    std::vector<std::uint8_t> top_node;
    int oriented = 0;
  };
  const auto fill_from = [&](const StartFace* start_face) {
    Fill out;
    out.hex_top.assign(hex_nodes.size(), 0);
    out.prism_top.assign(prism_nodes_of.size(), 0);
    out.top_node.assign(static_cast<std::size_t>(n), 0);
    std::vector<Vec> direction(static_cast<std::size_t>(n), Vec{0.0, 0.0, 0.0});
    if (start_face != nullptr)
      for (int j = 0; j < start_face->m; ++j)
        direction[static_cast<std::size_t>(start_face->corners[static_cast<std::size_t>(j)] - 1)] = start_face->normal;
    std::vector<int>& hex_top = out.hex_top;
    std::vector<int>& prism_top = out.prism_top;
    std::vector<std::uint8_t>& top_node = out.top_node;
    auto accept = [&](const int* corners, int m, const Vec& normal) {
      for (int j = 0; j < m; ++j)
        if (dot(direction[static_cast<std::size_t>(corners[j] - 1)], normal) > 0.5) return true;
      return false;
    };
    // Sweeps in key order, each trying only the elements whose corners
    // changed direction since their last trial: a trial of any other element
    // would fail again, so the outcome equals that of full sweeps. A change
    // reaches an element still ahead in this sweep, else the next sweep.
    std::vector<std::uint8_t> queued(static_cast<std::size_t>(elements), 1);
    std::vector<int> current(static_cast<std::size_t>(elements)), following;
    for (int e = 0; e < elements; ++e) current[static_cast<std::size_t>(e)] = elements - 1 - e;  // min-heap in reverse
    std::make_heap(current.begin(), current.end(), std::greater<>());
    int cursor = -1;
    const auto has_top = [&](int e) {
      return e < hexes_count ? hex_top[static_cast<std::size_t>(e)] != 0
                             : prism_top[static_cast<std::size_t>(e - hexes_count)] != 0;
    };
    auto take = [&](const int* corners, int m, const Vec& normal) {
      for (int j = 0; j < m; ++j) {
        const auto c = static_cast<std::size_t>(corners[j] - 1);
        direction[c] = normal;
        top_node[c] = 1;
        for (int a = around_start[c]; a < around_start[c + 1]; ++a) {
          const int e = around[static_cast<std::size_t>(a)];
          if (e == cursor || has_top(e) || queued[static_cast<std::size_t>(e)] != 0) continue;
          queued[static_cast<std::size_t>(e)] = 1;
          if (e > cursor) {
            current.push_back(e);
            std::push_heap(current.begin(), current.end(), std::greater<>());
          } else {
            following.push_back(e);
          }
        }
      }
    };
    while (!current.empty()) {
      while (!current.empty()) {
        std::pop_heap(current.begin(), current.end(), std::greater<>());
        cursor = current.back();
        current.pop_back();
        queued[static_cast<std::size_t>(cursor)] = 0;
        if (has_top(cursor)) continue;
        if (cursor < hexes_count) {
          const auto e = static_cast<std::size_t>(cursor);
          for (int f = 0; f < 6; ++f) {
            int face[4];
            for (int j = 0; j < 4; ++j) face[j] = hex_nodes[e][static_cast<std::size_t>(kHexFaces[f][j] - 1)];
            const Vec normal = hex_face_normal(hex_nodes[e], f);
            if (!accept(face, 4, normal)) continue;
            out.oriented += hex_top[e] == 0 ? 1 : 0;
            hex_top[e] = f + 1;
            take(face, 4, normal);
          }
        } else {
          const auto e = static_cast<std::size_t>(cursor - hexes_count);
          for (int t = 0; t < 2; ++t) {
            const int* c = kPrismTriangles[t];
            const auto& p = prism_nodes_of[e];
            const int face[3] = {p[c[0] - 1], p[c[1] - 1], p[c[2] - 1]};
            const Vec normal = prism_face_normal(prism_nodes_of[e], t);
            if (!accept(face, 3, normal)) continue;
            out.oriented += prism_top[e] == 0 ? 1 : 0;
            prism_top[e] = t + 4;
            take(face, 3, normal);
          }
        }
      }
      // The next sweep.
      cursor = -1;
      current.swap(following);
      following.clear();
      std::make_heap(current.begin(), current.end(), std::greater<>());
    }
    return out;
  };

  // The side the start point lies on. A start node on a corner or an edge of
  // the part has further unshared faces (the part's rim): of these faces
  // only those with the start point farthest out of their plane count (on
  // it, within rounding, for a point on the corner), and of those the one
  // whose fill reaches the most elements, the first in face order on a tie.
  // The rim's faces run across the thickness, so their fill stays in the
  // strip of elements along the rim.
  Fill chosen;
  if (candidates.size() <= 1) {
    chosen = fill_from(candidates.empty() ? nullptr : &candidates[0]);
  } else {
    const Vec xs = node_xyz(s);
    const Vec offset{start[0] - xs[0], start[1] - xs[1], start[2] - xs[2]};
    std::vector<double> height(candidates.size());
    double highest = -1e300, size = 0.0;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      height[k] = dot(candidates[k].normal, offset);
      highest = std::max(highest, height[k]);
      const StartFace& f = candidates[k];
      const Vec a = node_xyz(f.corners[0]), b = node_xyz(f.corners[2]);
      size = std::max(size, std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                      (a[2] - b[2]) * (a[2] - b[2])));
    }
    const double tolerance = 1e-6 * size;
    bool any = false;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
      if (!(height[k] >= highest - tolerance)) continue;
      Fill trial = fill_from(&candidates[k]);
      if (!any || trial.oriented > chosen.oriented) chosen = std::move(trial);
      any = true;
    }
    if (!any) chosen = fill_from(&candidates[0]);
  }
  const std::vector<int>& hex_top = chosen.hex_top;
  const std::vector<int>& prism_top = chosen.prism_top;
  const std::vector<std::uint8_t>& top_node = chosen.top_node;

  // Elements without a top face are left as they are.
  layer.flag.assign(static_cast<std::size_t>(n), 0);
  layer.opposite.assign(static_cast<std::size_t>(n), 0);
  std::vector<int> hexes, prisms;
  for (std::size_t e = 0; e < hex_nodes.size(); ++e) {
    if (hex_top[e] == 0) continue;
    hexes.push_back(layer.hexes[e]);
    layer.hex_top.push_back(hex_top[e]);
    const int pair = (hex_top[e] - 1) / 2;
    for (int j = 0; j < 8; ++j)
      layer.opposite[static_cast<std::size_t>(hex_nodes[e][static_cast<std::size_t>(j)] - 1)] =
          hex_nodes[e][static_cast<std::size_t>(kHexOpposite[j][pair] - 1)];
  }
  for (std::size_t e = 0; e < prism_nodes_of.size(); ++e) {
    if (prism_top[e] == 0) continue;
    prisms.push_back(layer.prisms[e]);
    layer.prism_top.push_back(prism_top[e]);
    for (int j = 0; j < 6; ++j)
      layer.opposite[static_cast<std::size_t>(prism_nodes_of[e][static_cast<std::size_t>(j)] - 1)] =
          prism_nodes_of[e][static_cast<std::size_t>(kPrismOpposite[j] - 1)];
  }
  layer.hexes = std::move(hexes);
  layer.prisms = std::move(prisms);
  for (int k = 1; k <= n; ++k)
    if (top_node[static_cast<std::size_t>(k - 1)]) layer.flag[static_cast<std::size_t>(k - 1)] = ++layer.flagged;
  return layer;
}

namespace {

// One row of the layer table.
struct LayerRow {
  std::int32_t part = 0;  // 0: a gap without elements
  double thickness = 0.0;
  std::int64_t layers = 1;
  std::int32_t joint = 0;
  bool active = false;
  std::int64_t first = 1, last = 0;  // node boundaries the row owns
  std::int64_t boundaries_before = 0;  // node layers of the rows before (A_k / f)
  double thickness_before = 0.0;       // thicknesses of the rows before, summed in row order
};

struct LayerPlan {
  std::vector<LayerRow> rows;
  bool lengths = false;  // thickness mode 1
  double length_sum = 0.0;
  std::int64_t elements_per_element = 0;  // E
  std::int64_t added_nodes = 0;           // node layers added (A_{K+1} / f)
  std::int32_t part_offset = 0;
};

// Where the near boundary of layer l of row k and its far boundary lie
// between a top node (0) and the node across (1), for a node whose
// thickness is `length` (used in length mode).
struct LayerBounds {
  double near = 0.0, far = 1.0;
};

class Subdivision {
 public:
  Subdivision(int pass, int record, PassCounts<3>& sizes) : pass_(pass), record_(record), sizes_(sizes) {}

  [[noreturn]] void fail(int field, int message, std::int32_t value) const {
    input_error_value(kSubdivideThicknessCode, record_, line_, field, message, 1, value);
    end_run_after_input_error();
  }

  void run(std::vector<std::int32_t>& touched_parts);

 private:
  void read_plan(std::int32_t table_id, int table);
  // Node parameter (0 at the top node, 1 across) of boundary j of row k,
  // a_before the length the earlier rows took (length mode).
  double boundary(std::size_t k, std::int64_t j, double length, double a_before) const;
  // `taken` holds, per row, the lengths the active rows before it take at
  // this local thickness (taken_lengths).
  LayerBounds bounds(std::size_t k, std::int64_t l, double length, const std::vector<double>& taken) const;
  void taken_lengths(double length, std::vector<double>& taken) const;
  void check_layers(const PartLayer& layer) const;
  void write_nodes(const PartLayer& layer) const;
  void write_elements(const PartLayer& layer) const;

  int pass_;
  int record_;
  PassCounts<3>& sizes_;
  int line_ = 2;
  LayerPlan plan_;
  std::int64_t node_records_ = 0;  // N
  std::int32_t largest_node_ = 0;  // M
  NodeRecordIndex index_;
};

double Subdivision::boundary(std::size_t k, std::int64_t j, double length, double a_before) const {
  const LayerRow& row = plan_.rows[k];
  const double share = static_cast<double>(j - 1) / static_cast<double>(row.layers);
  if (!plan_.lengths) return row.thickness_before + row.thickness * share;
  const double delta = row.thickness > 0.0 ? row.thickness : length - plan_.length_sum;
  return (a_before + delta * share) / length;
}

void Subdivision::taken_lengths(double length, std::vector<double>& taken) const {
  taken.assign(plan_.rows.size() + 1, 0.0);
  double a = 0.0;
  for (std::size_t i = 0; i < plan_.rows.size(); ++i) {
    taken[i] = a;
    if (plan_.rows[i].active) a += plan_.rows[i].thickness > 0.0 ? plan_.rows[i].thickness : length - plan_.length_sum;
  }
  taken[plan_.rows.size()] = a;
}

LayerBounds Subdivision::bounds(std::size_t k, std::int64_t l, double length, const std::vector<double>& taken) const {
  const LayerRow& row = plan_.rows[k];
  LayerBounds b;
  b.near = k == 0 && l == 1 ? 0.0 : boundary(k, l, length, taken[k]);
  const bool last_row = k + 1 == plan_.rows.size();
  if (last_row && l == row.layers) {
    b.far = 1.0;
  } else if (l < row.layers || row.joint == 0) {
    b.far = boundary(k, l + 1, length, taken[k]);
  } else {
    std::size_t next = k + 1;
    while (!plan_.rows[next].active) ++next;
    b.far = boundary(next, 1, length, taken[next]);
  }
  return b;
}

void Subdivision::read_plan(std::int32_t table_id, int table) {
  const std::int32_t* header = pool_i + ip_table_idata + std::int64_t{kTableRecordInts} * (table - 1);
  if (header[1] != kTableColumns) fail(2, kMessageTableMustHave5Columns, table_id);
  const std::int32_t rows = header[2];
  if (rows < 1) fail(2, kMessageInvalidTableId, table_id);
  std::int32_t node_offset = 0, element_offset = 0;
  transform_id_offsets(node_offset, element_offset, plan_.part_offset, header[4]);
  const double* v = pool_r + ip_table_val + header[3] - 1;
  for (std::int32_t k = 0; k < rows; ++k) {
    const double* r = v + std::int64_t{kTableColumns} * k;
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(r[c]) || std::fabs(r[c]) > 2.0e9) fail(2, kMessageInvalidValue, table_id);
    LayerRow row;
    row.part = nint(r[0]);
    row.thickness = r[1];
    row.layers = nint(r[2]);
    row.joint = nint(r[3]);
    row.active = row.part != 0;
    if (row.layers < 1) fail(2, kMessageInvalidValue, table_id);
    // The elements of a group take a part that the model defines.
    if (row.active && part_u2i(row.part + plan_.part_offset, 0) == 0) fail(2, kMessageInvalidPartId, row.part + plan_.part_offset);
    // A joint is 1 (shared nodes) or 0 (own nodes); a gap has no part, and
    // a group takes a positive share (in length mode 0 or less: the rest).
    if (row.joint != 0 && row.joint != 1) fail(2, kMessageInvalidValue, table_id);
    if (!plan_.lengths && (row.active ? !(row.thickness > 0.0) : row.thickness < 0.0))
      fail(2, kMessageInvalidValue, table_id);
    if (plan_.lengths && !row.active && row.thickness < 0.0) fail(2, kMessageInvalidValue, table_id);
    plan_.length_sum += row.thickness;
    plan_.rows.push_back(row);
  }
  // The far surface belongs to the last group: a table ending in a gap has
  // no group to keep the subdivided element's own record.
  if (!plan_.rows.back().active) fail(2, kMessageInvalidValue, table_id);
  double thickness_sum = 0.0;
  for (LayerRow& row : plan_.rows) {
    row.thickness_before = thickness_sum;
    thickness_sum += row.thickness;
  }
  const std::size_t last = plan_.rows.size() - 1;
  std::int64_t records = 0;
  for (std::size_t k = 0; k < plan_.rows.size(); ++k) {
    LayerRow& row = plan_.rows[k];
    row.boundaries_before = records;
    if (!row.active) continue;
    row.first = k == 0 ? 2 : 1;
    row.last = k == last ? row.layers : row.layers - row.joint + 1;
    plan_.elements_per_element += row.layers;
    if (row.last >= row.first) records += row.last - row.first + 1;
    if (static_cast<double>(plan_.elements_per_element) > kMaxAddedRecords) fail(2, kMessageInvalidValue, table_id);
  }
  plan_.added_nodes = records;
}

// Every layer of every element keeps a positive thickness: its far
// boundary lies beyond its near one for every top node.
void Subdivision::check_layers(const PartLayer& layer) const {
  const int n = static_cast<int>(layer.flag.size());
  std::vector<double> taken;
  for (int v = 1; v <= n; ++v) {
    if (layer.flag[static_cast<std::size_t>(v - 1)] == 0) continue;
    const Vec xv = node_xyz(v), xw = node_xyz(layer.opposite[static_cast<std::size_t>(v - 1)]);
    const double length = std::sqrt((xw[0] - xv[0]) * (xw[0] - xv[0]) + (xw[1] - xv[1]) * (xw[1] - xv[1]) +
                                    (xw[2] - xv[2]) * (xw[2] - xv[2]));
    if (!(length > 0.0)) fail(1, kMessageInvalidPartId, 0);
    taken_lengths(length, taken);
    for (std::size_t k = 0; k < plan_.rows.size(); ++k) {
      if (!plan_.rows[k].active) continue;
      for (std::int64_t l = 1; l <= plan_.rows[k].layers; ++l) {
        const LayerBounds b = bounds(k, l, length, taken);
        if (!(b.near >= 0.0 && b.far <= 1.0 + 1e-12 && b.far - b.near > 1e-9)) fail(2, kMessageInvalidValue, 0);
      }
    }
  }
}

void Subdivision::write_nodes(const PartLayer& layer) const {
  using namespace setup_records;
  const std::int64_t sr = real_stride(kCodeNode, kNodeReals);
  const std::int64_t si = int_stride(kCodeNode, 1);
  const int n = static_cast<int>(layer.flag.size());
  const std::int64_t f = layer.flagged;
  for (int v = 1; v <= n; ++v) {
    const std::int32_t phi = layer.flag[static_cast<std::size_t>(v - 1)];
    if (phi == 0) continue;
    const Vec xv = node_xyz(v), xw = node_xyz(layer.opposite[static_cast<std::size_t>(v - 1)]);
    const Vec dx{xw[0] - xv[0], xw[1] - xv[1], xw[2] - xv[2]};
    const double length = std::sqrt(dot(dx, dx));
    double a = 0.0;
    for (std::size_t k = 0; k < plan_.rows.size(); ++k) {
      const LayerRow& row = plan_.rows[k];
      if (!row.active) continue;
      const double delta = row.thickness > 0.0 ? row.thickness : length - plan_.length_sum;
      for (std::int64_t j = row.first; j <= row.last; ++j) {
        const std::int64_t offset = f * (row.boundaries_before + j - row.first) + phi;
        const int position = static_cast<int>(node_records_ + offset);
        int_at(kCodeNode, si, position, 1) = static_cast<std::int32_t>(largest_node_ + offset);
        double* r = &real_at(kCodeNode, sr, position, 1);
        if (plan_.lengths) {
          const double along = a + delta * static_cast<double>(j - 1) / static_cast<double>(row.layers);
          for (int d = 0; d < 3; ++d) r[d] = xv[static_cast<std::size_t>(d)] + along * dx[static_cast<std::size_t>(d)] / length;
        } else {
          const double lambda = boundary(k, j, length, 0.0);
          for (int d = 0; d < 3; ++d)
            r[d] = (1.0 - lambda) * xv[static_cast<std::size_t>(d)] + lambda * xw[static_cast<std::size_t>(d)];
        }
        r[3] = 0.0;
        r[4] = 0.0;
      }
      a += delta;
    }
  }
}

void Subdivision::write_elements(const PartLayer& layer) const {
  using namespace setup_records;
  const std::int64_t f = layer.flagged;
  const std::int64_t per = plan_.elements_per_element - 1;
  const std::int64_t hexes = static_cast<std::int64_t>(layer.hexes.size());
  int hex_record = count(kCodeHex), prism_record = count(kCodePrism);
  std::int32_t hex_id = model_counts.max_element_id;
  std::int32_t prism_id = static_cast<std::int32_t>(model_counts.max_element_id + hexes * per);
  const std::size_t last_row = plan_.rows.size() - 1;
  // Original node IDs of the oriented elements: the last layer rewrites the
  // element's own record.
  std::vector<std::array<std::int32_t, 8>> hex_ids(layer.hexes.size());
  std::vector<std::array<std::int32_t, 6>> prism_ids(layer.prisms.size());
  for (std::size_t e = 0; e < layer.hexes.size(); ++e)
    std::copy_n(&int_at(kCodeHex, kSolidInts, layer.hexes[e], 3), 8, hex_ids[e].begin());
  for (std::size_t e = 0; e < layer.prisms.size(); ++e)
    prism_nodes(&int_at(kCodePrism, kSolidInts, layer.prisms[e], 3), prism_ids[e].data());
  // Flag numbers of the element slots (0 off the top side), looked up once.
  const auto flag_of = [&](std::int32_t id) -> std::int64_t {
    const int p = index_.position(id);
    return p > 0 ? layer.flag[static_cast<std::size_t>(p - 1)] : 0;
  };
  std::vector<std::array<std::int64_t, 8>> hex_phi(layer.hexes.size());
  std::vector<std::array<std::int64_t, 6>> prism_phi(layer.prisms.size());
  for (std::size_t e = 0; e < layer.hexes.size(); ++e)
    for (int j = 0; j < 8; ++j) hex_phi[e][static_cast<std::size_t>(j)] = flag_of(hex_ids[e][static_cast<std::size_t>(j)]);
  for (std::size_t e = 0; e < layer.prisms.size(); ++e)
    for (int j = 0; j < 6; ++j) prism_phi[e][static_cast<std::size_t>(j)] = flag_of(prism_ids[e][static_cast<std::size_t>(j)]);

  // Node IDs of layer l of row k: each top slot on the near boundary, the
  // slot across on the far one (the first boundary of the next group when
  // the groups are joined; the element's own node for the last layer).
  auto layered = [&](std::size_t k, std::int64_t l, const std::int64_t* phis, const int* top_slots, int m,
                     const int* across, std::int32_t* out) {
    const LayerRow& row = plan_.rows[k];
    for (int t = 0; t < m; ++t) {
      const int slot = top_slots[t];
      const std::int64_t phi = phis[slot - 1];
      if (!(k == 0 && l == 1))
        out[slot - 1] = static_cast<std::int32_t>(largest_node_ + f * (row.boundaries_before + l - row.first) + phi);
      if (!(k == last_row && l == row.layers))
        out[across[slot - 1] - 1] =
            static_cast<std::int32_t>(largest_node_ + f * (row.boundaries_before + l + 1 - row.first) + phi);
    }
  };
  for (std::size_t k = 0; k < plan_.rows.size(); ++k) {
    const LayerRow& row = plan_.rows[k];
    if (!row.active) continue;
    const std::int32_t part = row.part + plan_.part_offset;
    for (std::int64_t l = 1; l <= row.layers; ++l) {
      const bool own = k == last_row && l == row.layers;
      for (std::size_t e = 0; e < layer.hexes.size(); ++e) {
        const int top = layer.hex_top[e];
        int across[8];
        for (int j = 0; j < 8; ++j) across[j] = kHexOpposite[j][(top - 1) / 2];
        std::int32_t out[8];
        std::copy(hex_ids[e].begin(), hex_ids[e].end(), out);
        layered(k, l, hex_phi[e].data(), kHexFaces[top - 1], 4, across, out);
        const int position = own ? layer.hexes[e] : ++hex_record;
        std::int32_t* r = &int_at(kCodeHex, kSolidInts, position, 1);
        if (!own) r[0] = ++hex_id;
        r[1] = part;
        std::copy(out, out + 8, r + 2);
      }
      for (std::size_t e = 0; e < layer.prisms.size(); ++e) {
        const int top = layer.prism_top[e];
        std::int32_t out[6];
        std::copy(prism_ids[e].begin(), prism_ids[e].end(), out);
        layered(k, l, prism_phi[e].data(), kPrismTriangles[top - 4], 3, kPrismOpposite, out);
        const int position = own ? layer.prisms[e] : ++prism_record;
        std::int32_t* r = &int_at(kCodePrism, kSolidInts, position, 1);
        if (!own) r[0] = ++prism_id;
        r[1] = part;
        std::copy(out, out + 6, r + 2);
        r[8] = 0;
        r[9] = 0;
      }
    }
  }
}

void Subdivision::run(std::vector<std::int32_t>& touched_parts) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kSubdivideThicknessCode, 7);
  const std::int64_t sr = real_stride(kSubdivideThicknessCode, 3);
  const std::string_view stored_title = text_at(kSubdivideThicknessCode, kTitleWidth, record_);
  std::string title(kTitleWidth, ' ');
  int titled = 0;
  copy_title(stored_title, title, titled);
  line_ = titled ? 3 : 2;
  const std::int32_t command_id = int_at(kSubdivideThicknessCode, si, record_, 1);
  const std::int32_t part_id = int_at(kSubdivideThicknessCode, si, record_, 2);
  const std::int32_t table_id = int_at(kSubdivideThicknessCode, si, record_, 3);
  plan_.lengths = int_at(kSubdivideThicknessCode, si, record_, 4) == 1;
  double start[3];
  for (int d = 0; d < 3; ++d) start[d] = real_at(kSubdivideThicknessCode, sr, record_, 1 + d);
  const std::int32_t block = int_at(kSubdivideThicknessCode, si, record_, 7);
  if (block != 0) transform_point(start, block);

  node_records_ = count(kCodeNode);
  index_.build();
  largest_node_ = index_.largest_id();

  const PartLayer layer = orient_part_layer(part_id, start, index_);
  if (layer.has_unknown_node) fail(1, kMessageInvalidNodeId, layer.unknown_node);
  if (layer.collected == 0) fail(1, kMessageInvalidPartId, part_id);
  // The fill crosses no element's far face: a part more than one element
  // thick, or a start point whose nearest face is a side face, leaves
  // elements unreached, and layering only the reached ones would split part
  // of the part along a direction the user did not give. A start point
  // nearest to a node inside a thick part reaches none.
  const int oriented = static_cast<int>(layer.hexes.size() + layer.prisms.size());
  if (oriented < layer.collected) {
    input_error_text(kSubdivideThicknessCode, record_, line_, 3,
                     "The command layers a part one element thick from a start point on its top or bottom side; "
                     "from this start point the layer reaches " +
                         std::to_string(oriented) + " of the " + std::to_string(layer.collected) +
                         " elements of part " + std::to_string(part_id));
    end_run_after_input_error();
  }
  // Each part is layered once, and groups are not layered again: pass 1
  // counts every command on the mesh as it was before any command.
  if (std::find(touched_parts.begin(), touched_parts.end(), part_id) != touched_parts.end()) {
    console_and_report_line(" The part is subdivided by an earlier command or is a layer group of one");
    fail(1, kMessageInvalidPartId, part_id);
  }
  const int table = table_u2i(table_id);
  if (table == 0) fail(2, kMessageInvalidTableId, table_id);
  read_plan(table_id, table);
  const std::int64_t per = plan_.elements_per_element - 1;
  const std::int64_t nodes = plan_.added_nodes * layer.flagged;
  const std::int64_t hexes = per * static_cast<std::int64_t>(layer.hexes.size());
  const std::int64_t prisms = per * static_cast<std::int64_t>(layer.prisms.size());
  if (static_cast<double>(nodes) > kMaxAddedRecords || static_cast<double>(hexes + prisms) > kMaxAddedRecords ||
      double(largest_node_) + double(nodes) > 2147483647.0 ||
      double(model_counts.max_element_id) + double(hexes + prisms) > 2147483647.0)
    fail(2, kMessageInvalidValue, table_id);
  check_layers(layer);
  touched_parts.push_back(part_id);
  for (const LayerRow& row : plan_.rows)
    if (row.active) touched_parts.push_back(row.part + plan_.part_offset);
  sizes_[0] += nodes;
  sizes_[1] += hexes;
  sizes_[2] += prisms;
  if (pass_ == 1) return;
  write_nodes(layer);
  write_elements(layer);
  keyword_record_counts[kCodeNode] += static_cast<std::int32_t>(nodes);
  keyword_record_counts[kCodeHex] += static_cast<std::int32_t>(hexes);
  keyword_record_counts[kCodePrism] += static_cast<std::int32_t>(prisms);
  model_counts.node_count += static_cast<std::int32_t>(nodes);
  model_counts.max_node_id = std::max(model_counts.max_node_id, static_cast<std::int32_t>(largest_node_ + nodes));
  model_counts.element_type_counts[ELEMENT_HEXL - 1] += static_cast<std::int32_t>(hexes);
  model_counts.element_type_counts[ELEMENT_PRIL - 1] += static_cast<std::int32_t>(prisms);
  model_counts.max_element_id += static_cast<std::int32_t>(hexes + prisms);

  echo_text(report_label("TITLE"), title, kLabelWidth);
  echo_int(report_label("Command ID"), command_id, kLabelWidth, 1);
  echo_int(report_label("Part ID"), part_id, kLabelWidth, 1);
  echo_int(report_label("Table ID"), table_id, kLabelWidth, 1);
  echo_real(report_label("x0"), start[0], kLabelWidth);
  echo_real(report_label("y0"), start[1], kLabelWidth);
  echo_real(report_label("z0"), start[2], kLabelWidth);
  echo_int(report_label("Number of layers"), static_cast<std::int32_t>(plan_.rows.size()), kLabelWidth, 1);
  echo_int(report_label("Number of added elements"), static_cast<std::int32_t>(hexes + prisms), kLabelWidth, 1);
  echo_int(report_label("Number of added nodes"), static_cast<std::int32_t>(nodes), kLabelWidth, 1);
  echo_blank_line();
}

}  // namespace

void subdivide_part_thickness(int pass, PassCounts<3>& sizes) {
  using namespace setup_records;
  sizes = PassCounts<3>{};
  keyword_record_ints[kCodeNode] = 1;
  keyword_record_reals[kCodeNode] = kNodeReals;
  keyword_record_ints[kCodeHex] = kSolidInts;
  keyword_record_ints[kCodePrism] = kSolidInts;
  const int commands = count(kSubdivideThicknessCode);
  if (commands <= 0) return;
  if (pass == 1) {
    echo_heading("[ SUBDIVIDE PART THICKNESS ]");
    echo_blank_line();
  }
  // Pass 1 counts every command on the mesh as it was before any command;
  // a part is layered once and a layer group never again, so pass 2, which
  // sees the records the earlier commands wrote, adds the same counts.
  std::vector<std::int32_t> touched_parts;
  for (int r = 1; r <= commands; ++r) {
    Subdivision command(pass, r, sizes);
    command.run(touched_parts);
  }
}
