// Bodies of the contact search kernels: one routine of the item index (node,
// polygon, sorted entry or contact point) and a parameter record per
// kernel. Both back ends run a body through launch_items (contact_launch.cpp):
// a loop over the items on the host, one thread per item on the device, so
// both do the same single-precision arithmetic.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/reductions.h"


namespace contact {

struct Float2 {
  float x, y;
};
struct Int4 {
  std::int32_t x, y, z, w;
};
using Float4 = GpuFloat4;

// The grid of one polygon group (written per group by the search driver).
struct GridParams {
  float minimum[3];
  float maximum[3];
  float cell[3];
  float extent[3];
  std::uint32_t count[3];
  std::int32_t range[3];
  float dt;
  float time;
};

// Candidate polygons kept per contact point by the broad phase.
inline constexpr int kCandidateLimit = 50;
// Penetrating contacts kept per point by the fine search (plus one
// non-penetrating contact).
inline constexpr int kPenetratingSlots = 3;

struct V3 {
  float x, y, z;
};
QGPU_HD inline V3 v3(const Float4& p) { return {p.x, p.y, p.z}; }
QGPU_HD inline V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
QGPU_HD inline V3 add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
QGPU_HD inline V3 scale(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
QGPU_HD inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
QGPU_HD inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
QGPU_HD inline float length(V3 a) { return sqrtf(dot(a, a)); }

// ------------------------------------------------------------ set-up kernels

// Single-precision positions are taken relative to an origin near the
// model (the centre of its first node box), so that a model far from the
// global origin keeps its gaps.
struct Origin {
  double x, y, z;
};
QGPU_HD inline float relative(double v, double origin) { return static_cast<float>(v - origin); }

struct ConvertParams {
  const double* xyz;
  Float4* out;
  Origin origin;
  int n;
};
QGPU_HD inline void convert_coord_to_float(const ConvertParams& p, int i) {
  p.out[i] = {relative(p.xyz[3 * i], p.origin.x), relative(p.xyz[3 * i + 1], p.origin.y),
              relative(p.xyz[3 * i + 2], p.origin.z), 0.0f};
}

struct NormalAreaParams {
  const std::int32_t* active;
  const Int4* nodes;
  const double* xyz;
  Float4* normal;
  float* height;
  Origin origin;
  int n;
};
QGPU_HD inline V3 corner_from_double(const double* xyz, int node, const Origin& o) {
  return {relative(xyz[3 * node], o.x), relative(xyz[3 * node + 1], o.y), relative(xyz[3 * node + 2], o.z)};
}
// Unit normal, area and largest height of an active triangle. A triangle
// without area (coincident or aligned corners) gets a zero normal and zero
// area and height, so no search ever pairs it.
QGPU_HD inline void polygon_normal_area(const NormalAreaParams& p, int i) {
  if (p.active[i] == 0) return;
  const Int4 c = p.nodes[i];
  const V3 p0 = corner_from_double(p.xyz, c.x, p.origin), p1 = corner_from_double(p.xyz, c.y, p.origin),
           p2 = corner_from_double(p.xyz, c.z, p.origin);
  const V3 m = cross(sub(p0, p1), sub(p0, p2));
  const float l = length(m);
  if (!(static_cast<double>(l) >= 1e-20) || !std::isfinite(l)) {
    p.normal[i] = {0.0f, 0.0f, 0.0f, 0.0f};
    p.height[i] = 0.0f;
    return;
  }
  const V3 u = {m.x / l, m.y / l, m.z / l};
  const float l12 = length(cross(sub(p1, p2), u));
  const float l02 = length(cross(sub(p0, p2), u));
  const float l01 = length(cross(sub(p1, p0), u));
  p.normal[i] = {u.x, u.y, u.z, 0.5f * l};
  p.height[i] = fmaxf(fmaxf(l / l12, l / l02), l / l01);
}

struct BoundingBoxParams {
  std::int32_t* active;
  const float* pene;
  const Int4* nodes;
  const Float4* xyz;
  Float4* box;
  float* search_size;
  float* size;
  const Float2* crv;
  std::uint32_t* switched_off;  // 1 where this call switched the polygon off
  float reference;
  float half_tolerance;
  int n;
};
// Box of the triangle widened by its offsets in front of and behind the
// surface; a box that grows more than 1000 times between two calls switches
// its polygon off for good (marked in `switched_off` for the caller to
// count). Only a size of the polygon's own last box counts as its previous
// size: an inactive or flat polygon keeps the reference size and a search
// size of 0, so one that becomes active is not compared with the reference.
QGPU_HD inline void polygon_bounding_box(const BoundingBoxParams& p, int i) {
  p.switched_off[i] = 0;
  if (p.active[i] != 1) {
    p.search_size[i] = 0.0f;
    p.size[i] = p.reference;
    return;
  }
  const Int4 c = p.nodes[i];
  const V3 q[3] = {v3(p.xyz[c.x]), v3(p.xyz[c.y]), v3(p.xyz[c.z])};
  const V3 m = cross(sub(q[0], q[1]), sub(q[0], q[2]));
  const float l = length(m);
  if (!(static_cast<double>(l) >= 1e-20)) {
    p.search_size[i] = 0.0f;
    p.size[i] = p.reference;
    return;
  }
  const float prev = p.search_size[i] > 0.0f ? p.size[i] : 0.0f;
  const Float2 k = p.crv[i];
  const float h = p.half_tolerance;
  const V3 u = {m.x / l, m.y / l, m.z / l};
  const float front = k.x + h + p.pene[i];
  const float back = k.y + h + p.pene[i];
  float e[3], lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    const float x0 = a == 0 ? q[0].x : a == 1 ? q[0].y : q[0].z;
    const float x1 = a == 0 ? q[1].x : a == 1 ? q[1].y : q[1].z;
    const float x2 = a == 0 ? q[2].x : a == 1 ? q[2].y : q[2].z;
    const float ua = a == 0 ? u.x : a == 1 ? u.y : u.z;
    e[a] = fmaxf(fmaxf(x0, x1), x2) - fminf(fminf(x0, x1), x2);
    lo[a] = 1e30f;
    hi[a] = -1e30f;
    const float xs[3] = {x0, x1, x2};
    for (int k = 0; k < 3; ++k) {
      const float ahead = xs[k] + front * ua, behind = xs[k] - back * ua;
      lo[a] = fminf(lo[a], fminf(ahead, behind));
      hi[a] = fmaxf(hi[a], fmaxf(ahead, behind));
    }
  }
  float w[3];
  for (int a = 0; a < 3; ++a) {
    const float x = hi[a] - lo[a];
    w[a] = x - e[a] < 2.0f * h ? 2.0f * h + e[a] : x;
  }
  float s = fmaxf(fmaxf(w[0], w[1]), w[2]);
  if (prev > 0.0f && s / prev > 1000.0f) {
    p.active[i] = 0;
    p.switched_off[i] = 1;
    s = p.reference;
  }
  p.box[i] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f,
              0.5f * sqrtf(w[0] * w[0] + w[1] * w[1] + w[2] * w[2])};
  p.search_size[i] = s;
  p.size[i] = s;
}

struct SizeOrderParams {
  const float* size;
  std::uint32_t* ids;
  std::uint32_t* keys;
  float class_width;
  int classes;
  const float* widths;  // group widths (size order by group)
  int count;
  int n;
};
// Size class c holds sizes in (c R, (c + 1) R]; the top class everything
// above.
QGPU_HD inline void set_box_size_order_even(const SizeOrderParams& p, int i) {
  const float v = p.size[i];
  const float f = floorf(v / p.class_width - 1.0f);
  int c = f > 0.0f ? (f < static_cast<float>(p.classes) ? static_cast<int>(f) : p.classes) : 0;
  while (c < p.classes && !(v <= static_cast<float>(c + 1) * p.class_width)) ++c;
  if (c >= p.classes) c = p.classes - 1;
  p.ids[i] = static_cast<std::uint32_t>(i);
  p.keys[i] = static_cast<std::uint32_t>(c);
}
// The first group whose width holds the size, else the last group.
QGPU_HD inline void set_box_size_order(const SizeOrderParams& p, int i) {
  int g = p.count - 1;
  for (int j = 0; j < p.count; ++j)
    if (p.size[i] <= p.widths[j]) {
      g = j;
      break;
    }
  p.ids[i] = static_cast<std::uint32_t>(i);
  p.keys[i] = static_cast<std::uint32_t>(g);
}

// First and one-past-last position of every key of an ascending key array;
// optionally the gather of two per-item arrays into the sorted order.
struct CellRangeParams {
  std::uint32_t* start;
  std::uint32_t* end;
  const std::uint32_t* keys;
  const std::uint32_t* index;
  const Float4* float_in;
  const std::int32_t* int_in;
  Float4* float_out;
  std::int32_t* int_out;
  int n;
};
QGPU_HD inline void find_cell_start(const CellRangeParams& p, int i) {
  const std::uint32_t h = p.keys[i];
  if (i == 0 || h != p.keys[i - 1]) {
    p.start[h] = static_cast<std::uint32_t>(i);
    if (i > 0) p.end[p.keys[i - 1]] = static_cast<std::uint32_t>(i);
  }
  if (i == p.n - 1) p.end[h] = static_cast<std::uint32_t>(i + 1);
}
QGPU_HD inline void reorder_data(const CellRangeParams& p, int i) {
  find_cell_start(p, i);
  const std::uint32_t j = p.index[i];
  p.float_out[i] = p.float_in[j];
  p.int_out[i] = p.int_in[j];
}

struct ClassCountParams {
  std::int32_t* counts;
  const std::uint32_t* start;
  const std::uint32_t* end;
  float* width;
  const std::uint32_t* keys;
  const std::uint32_t* positions;
  float class_width;
  std::uint32_t* values;
  const std::uint32_t* map;
  int n;
};
QGPU_HD inline void calc_num_per_cell(const ClassCountParams& p, int c) {
  p.counts[c] = static_cast<std::int32_t>(p.end[c] - p.start[c]);
}
QGPU_HD inline void get_width(const ClassCountParams& p, int g) {
  p.width[g] = static_cast<float>(static_cast<std::int64_t>(p.keys[p.positions[g]]) + 1) * p.class_width;
}
QGPU_HD inline void set_correct_index(const ClassCountParams& p, int i) { p.values[i] = p.map[p.values[i]]; }

// ------------------------------------------------------------- grid kernels

QGPU_HD inline std::int32_t grid_coordinate(float x, float minimum, float cell) {
  const float v = floorf((x - minimum) / cell);
  // A quotient out of the int range or NaN (a box of no finite size) gives
  // cell 0 rather than an undefined conversion.
  return v >= -2.0e9f && v <= 2.0e9f ? static_cast<std::int32_t>(v) : 0;
}
QGPU_HD inline std::uint32_t grid_hash(const GridParams& g, std::int32_t x, std::int32_t y, std::int32_t z) {
  const std::uint32_t gx = static_cast<std::uint32_t>(x) % g.count[0];
  const std::uint32_t gy = static_cast<std::uint32_t>(y) % g.count[1];
  const std::uint32_t gz = static_cast<std::uint32_t>(z) % g.count[2];
  return (gz * g.count[1] + gy) * g.count[0] + gx;
}

struct HashParams {
  std::uint32_t* hash;
  std::uint32_t* index;
  const Float4* positions;
  const std::int32_t* flags;
  GridParams grid;
  int n;
};
QGPU_HD inline void calculate_hash(const HashParams& p, int i) {
  const GridParams& g = p.grid;
  const Float4 q = p.positions[i];
  const float x[3] = {q.x, q.y, q.z};
  bool outside = false;
  for (int a = 0; a < 3; ++a) outside = outside || x[a] < g.minimum[a] || x[a] > g.maximum[a];
  const std::uint32_t invalid = g.count[0] * g.count[1] * g.count[2] + 1;
  p.hash[i] = outside || p.flags[i] != 1
                  ? invalid
                  : grid_hash(g, grid_coordinate(x[0], g.minimum[0], g.cell[0]),
                              grid_coordinate(x[1], g.minimum[1], g.cell[1]),
                              grid_coordinate(x[2], g.minimum[2], g.cell[2]));
  p.index[i] = static_cast<std::uint32_t>(i);
}

// In-plane unit edge normals (each from its edge towards the opposite
// corner) and heights of triangle a, b, c with unit normal n and area A.
struct TriangleFrame {
  V3 e[3];
  float h[3];
};
QGPU_HD inline TriangleFrame triangle_frame(V3 a, V3 b, V3 c, V3 n, float area) {
  TriangleFrame t;
  const V3 edges[3] = {sub(c, b), sub(a, c), sub(b, a)};
  for (int k = 0; k < 3; ++k) {
    const V3 m = cross(n, edges[k]);
    const float l = length(m);
    t.e[k] = {m.x / l, m.y / l, m.z / l};
    t.h[k] = 2.0f * area / l;
  }
  return t;
}

struct CollisionParams {
  std::int32_t* candidates;
  std::int32_t* candidate_count;
  std::int32_t* overflow;  // per point: candidates in reach beyond the limit (null: not counted)
  const std::int32_t* own_polygon;
  const std::int32_t* active;
  const std::int32_t* part;
  const std::int32_t* element;  // two words per polygon
  const Int4* nodes;
  const float* pene;
  const Float2* crv;
  const Float4* normal;
  const Float4* box;
  const Float4* xyz;
  const Float4* points;
  const std::uint32_t* sorted_ids;
  const std::uint32_t* start;
  const std::uint32_t* end;
  GridParams grid;
  int n;
  int limit;
  float radius;
  float squared_diameter;
};
// Adds to the candidate list of point i the polygons of its cell and the
// neighbouring cells that face it and lie within the search radius. A full
// list keeps its first `limit` candidates; the ones beyond are counted in
// overflow when that array is given.
QGPU_HD inline void collision(const CollisionParams& p, int i) {
  const int j = p.own_polygon[i];
  if (p.active[j] != 1) return;
  int count = p.candidate_count[i];
  const bool counting = p.overflow != nullptr;
  if (count >= p.limit && !counting) return;
  int beyond = 0;
  const GridParams& g = p.grid;
  const V3 pt = v3(p.points[i]);
  const int part = p.part[j];
  const std::int32_t e0 = p.element[2 * j], e1 = p.element[2 * j + 1];
  const Float4 nj4 = p.normal[j];
  const float back0 = 3.0f * p.pene[j];
  const std::int32_t gx = grid_coordinate(pt.x, g.minimum[0], g.cell[0]);
  const std::int32_t gy = grid_coordinate(pt.y, g.minimum[1], g.cell[1]);
  const std::int32_t gz = grid_coordinate(pt.z, g.minimum[2], g.cell[2]);
  for (int dz = -g.range[2]; dz <= g.range[2] && (counting || count < p.limit); ++dz)
    for (int dy = -g.range[1]; dy <= g.range[1] && (counting || count < p.limit); ++dy)
      for (int dx = -g.range[0]; dx <= g.range[0] && (counting || count < p.limit); ++dx) {
        const std::int32_t cx = gx + dx, cy = gy + dy, cz = gz + dz;
        if (cx == -1 || cy == -1 || cz == -1 || cx == static_cast<std::int32_t>(g.count[0]) ||
            cy == static_cast<std::int32_t>(g.count[1]) || cz == static_cast<std::int32_t>(g.count[2]))
          continue;
        const std::uint32_t h = grid_hash(g, cx, cy, cz);
        for (std::uint32_t k = p.start[h]; k < p.end[h] && (counting || count < p.limit); ++k) {
          const int q = static_cast<int>(p.sorted_ids[k]);
          if (q == j || (part != 0 && p.part[q] == part)) continue;
          const Float4 b = p.box[q];
          if (!(length(sub(v3(b), pt)) < b.w + p.radius)) continue;
          const Float4 nq4 = p.normal[q];
          const double facing = static_cast<double>(nj4.x) * nq4.x + static_cast<double>(nj4.y) * nq4.y +
                                static_cast<double>(nj4.z) * nq4.z;
          if (!(facing <= -0.05)) continue;
          if (p.element[2 * q] == e0 && p.element[2 * q + 1] == e1) continue;
          const Int4 c = p.nodes[q];
          const V3 ta = v3(p.xyz[c.x]), tb = v3(p.xyz[c.y]), tc = v3(p.xyz[c.z]);
          const V3 nq = v3(nq4);
          const TriangleFrame t = triangle_frame(ta, tb, tc, nq, nq4.w);
          const V3 r = sub(pt, tc);
          const float la = dot(r, t.e[0]) / t.h[0];
          const float lb = dot(r, t.e[1]) / t.h[1];
          const float lc = 1.0f - la - lb;
          float o = 0.0f;
          if (la > 1.0f) o = fmaxf(o, length(sub(pt, ta)));
          if (lb > 1.0f) o = fmaxf(o, length(sub(pt, tb)));
          if (lc > 1.0f) o = fmaxf(o, length(r));
          if (la < 0.0f) o = fmaxf(o, -t.h[0] * la);
          if (lb < 0.0f) o = fmaxf(o, -t.h[1] * lb);
          if (lc < 0.0f) o = fmaxf(o, -t.h[2] * lc);
          const float d = dot(nq, r);
          const float bubble = 4.0f * (la * lb + la * lc + lb * lc);
          const float front = p.crv[q].x * bubble;
          const float back = p.crv[q].y * bubble + back0;
          const float u = fmaxf(0.0f, fmaxf(-d - back, d - front));
          if (o * o + u * u <= p.squared_diameter) {
            if (count < p.limit) {
              p.candidates[static_cast<std::int64_t>(count) * p.n + i] = q;
              ++count;
            } else {
              ++beyond;
            }
          }
        }
      }
  p.candidate_count[i] = count;
  if (counting && beyond > 0) p.overflow[i] += beyond;
}

// ------------------------------------------------------ face shape functions

// Nodes of parent-face type 0 .. 5 (linear, quadratic and cubic triangles,
// bilinear, biquadratic and bicubic quadrilaterals in the order 0, 1, 2, 3,
// 4, 5 = tri3, quad4, tri6, quad9, tri10, quad16).
QGPU_HD inline int face_type_nodes(int type) {
  return type == 0 ? 3 : type == 1 ? 4 : type == 2 ? 6 : type == 3 ? 9 : type == 4 ? 10 : type == 5 ? 16 : 0;
}

// One-dimensional Lagrange polynomials of order `order` on equally spaced
// points of [-1, 1] and their derivatives.
QGPU_HD inline void lagrange_1d(int order, float x, float* l, float* d) {
  float pts[4];
  for (int a = 0; a <= order; ++a) pts[a] = -1.0f + 2.0f * static_cast<float>(a) / static_cast<float>(order);
  for (int a = 0; a <= order; ++a) {
    float v = 1.0f, dv = 0.0f;
    for (int m = 0; m <= order; ++m) {
      if (m == a) continue;
      const float den = pts[a] - pts[m];
      dv = dv * (x - pts[m]) / den + v / den;
      v = v * (x - pts[m]) / den;
    }
    l[a] = v;
    d[a] = dv;
  }
}

// Area-coordinate factor of a triangle node: prod_{m < k} (p L - m) / (m + 1)
// and its derivative with respect to L.
QGPU_HD inline void triangle_factor(int p, int k, float l, float& v, float& d) {
  v = 1.0f;
  d = 0.0f;
  for (int m = 0; m < k; ++m) {
    const float f = (static_cast<float>(p) * l - static_cast<float>(m)) / static_cast<float>(m + 1);
    d = d * f + v * static_cast<float>(p) / static_cast<float>(m + 1);
    v = v * f;
  }
}

// Shape functions of parent-face type 0 .. 5 at (xi, eta) and, when dxi is
// not null, their derivatives.
QGPU_HD inline void face_shape(int type, float xi, float eta, float* n, float* dxi, float* deta) {
  // Triangle nodes as area-coordinate indices (L1 = xi, L2 = eta, L3).
  constexpr std::int8_t kTri3[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  constexpr std::int8_t kTri6[6][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
  constexpr std::int8_t kTri10[10][3] = {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {2, 1, 0}, {1, 2, 0},
                                         {0, 2, 1}, {0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {1, 1, 1}};
  // Quadrilateral nodes as 1-D point indices along xi and eta.
  constexpr std::int8_t kQuad4[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  constexpr std::int8_t kQuad9[9][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {2, 1}, {1, 2}, {0, 1}, {1, 1}};
  constexpr std::int8_t kQuad16[16][2] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}, {1, 0}, {2, 0}, {3, 1}, {3, 2},
                                          {2, 3}, {1, 3}, {0, 2}, {0, 1}, {1, 1}, {2, 1}, {2, 2}, {1, 2}};
  if (type == 0 || type == 2 || type == 4) {
    const int order = type / 2 + 1;
    const int count = face_type_nodes(type);
    const float l[3] = {xi, eta, 1.0f - xi - eta};
    for (int k = 0; k < count; ++k) {
      const std::int8_t* idx = type == 0 ? kTri3[k] : type == 2 ? kTri6[k] : kTri10[k];
      float v[3], d[3];
      for (int a = 0; a < 3; ++a) triangle_factor(order, idx[a], l[a], v[a], d[a]);
      n[k] = v[0] * v[1] * v[2];
      if (dxi != nullptr) {
        dxi[k] = d[0] * v[1] * v[2] - v[0] * v[1] * d[2];
        deta[k] = v[0] * d[1] * v[2] - v[0] * v[1] * d[2];
      }
    }
    return;
  }
  const int order = type == 1 ? 1 : type == 3 ? 2 : 3;
  float lx[4], dx[4], ly[4], dy[4];
  lagrange_1d(order, xi, lx, dx);
  lagrange_1d(order, eta, ly, dy);
  const int count = face_type_nodes(type);
  for (int k = 0; k < count; ++k) {
    const std::int8_t* idx = type == 1 ? kQuad4[k] : type == 3 ? kQuad9[k] : kQuad16[k];
    n[k] = lx[idx[0]] * ly[idx[1]];
    if (dxi != nullptr) {
      dxi[k] = dx[idx[0]] * ly[idx[1]];
      deta[k] = lx[idx[0]] * dy[idx[1]];
    }
  }
}

// How far (xi, eta) lies outside the reference domain of the face type.
QGPU_HD inline float outside_measure(int type, float xi, float eta) {
  if (type == 0 || type == 2 || type == 4)
    return fmaxf(fmaxf(fmaxf(0.0f, xi - 1.0f), fmaxf(eta - 1.0f, -xi - eta)),
                 fmaxf(fmaxf(-xi, -eta), xi + eta - 1.0f));
  return fmaxf(0.0f, fmaxf(fabsf(xi) - 1.0f, fabsf(eta) - 1.0f));
}

// ------------------------------------------------------------- point kernel

struct PointParams {
  const std::int32_t* point_of_slot;
  const Float2* parametric;
  const std::uint32_t* face_start;
  const std::uint32_t* face_nodes;
  const double* xyz;
  Float4* positions;
  double* positions_double;
  Origin origin;
  int type;  // face type code 0 .. 5
  int n;
};
// Position of one contact point from the nodes of its face.
QGPU_HD inline void point_position(const PointParams& p, int i) {
  const int pt = p.point_of_slot[i];
  const std::uint32_t s = p.face_start[i];
  const Float2 u = p.parametric[pt];
  float w[16];
  face_shape(p.type, u.x, u.y, w, nullptr, nullptr);
  const int count = face_type_nodes(p.type);
  // Summed as offsets from the first node: the single-precision weights do
  // not add up to exactly 1, which would move a point far from the global
  // origin by that rounding times its distance.
  const double* x0 = p.xyz + 3 * std::size_t{p.face_nodes[s]};
  double d[3] = {0.0, 0.0, 0.0};
  for (int k = 1; k < count; ++k) {
    const std::uint32_t node = p.face_nodes[s + k];
    for (int a = 0; a < 3; ++a) d[a] += static_cast<double>(w[k]) * (p.xyz[3 * node + a] - x0[a]);
  }
  double x[3];
  for (int a = 0; a < 3; ++a) x[a] = x0[a] + d[a];
  for (int a = 0; a < 3; ++a) p.positions_double[3 * pt + a] = x[a];
  p.positions[pt] = {relative(x[0], p.origin.x), relative(x[1], p.origin.y), relative(x[2], p.origin.z), 0.0f};
}

// -------------------------------------------------------------- fine search

struct FineSearchParams {
  const std::int32_t* candidates;
  std::int32_t* contact_polygon;
  Float4* contact_data;
  const std::int32_t* candidate_count;
  std::int32_t* contact_count;
  const std::int32_t* own_polygon;
  const std::uint32_t* face_nodes;
  const std::uint32_t* face_start;
  const Int4* nodes;
  const std::uint32_t* face_type;
  const float* height;
  const float* pene;
  const Float2* parloc;
  const Float4* normal;
  const Float4* xyz;
  const Float4* xyz_previous;
  const Float4* points;
  const Float4* points_previous;
  float tolerance;
  float time;
  int n;
  int penetrating;  // M: penetrating contacts kept per point
};

// Accepts or rejects every candidate of point i against this step's
// positions (flat triangle test, projection onto the curved parent face,
// gap and penetration limit) and writes the nearest penetrating contacts,
// then the nearest non-penetrating one. N is the capacity of the per-point
// list of accepted candidates.
template <int N>
QGPU_HD inline void fine_search(const FineSearchParams& p, int i) {
  const int c = p.candidate_count[i];
  if (c <= 0) return;
  const V3 pt = v3(p.points[i]);
  const V3 pt0 = v3(p.points_previous[i]);
  const int j = p.own_polygon[i];
  const float ext = 1.1f * p.pene[j] + p.tolerance;
  const float H = p.height[j];
  int found = 0;
  int poly[N];
  float gaps[N];
  Float4 data[N];
  for (int s = 0; s < c && s < N; ++s) {
    const int q = p.candidates[static_cast<std::int64_t>(s) * p.n + i];
    const Int4 cn = p.nodes[q];
    const Float4 nq4 = p.normal[q];
    const V3 nq = v3(nq4);
    const V3 ta = v3(p.xyz[cn.x]), tb = v3(p.xyz[cn.y]), tc = v3(p.xyz[cn.z]);
    const TriangleFrame t = triangle_frame(ta, tb, tc, nq, nq4.w);
    float la = dot(sub(pt, tc), t.e[0]) / t.h[0];
    float lb = dot(sub(pt, tc), t.e[1]) / t.h[1];
    float lc = 1.0f - la - lb;
    const V3 flat = add(add(scale(ta, la), scale(tb, lb)), scale(tc, lc));
    const float p0 = dot(nq, sub(flat, pt));
    float tol[3] = {0.1f, 0.1f, 0.1f};
    if (p0 > 0.0f && p.time > 0.0f)
      for (int k = 0; k < 3; ++k) tol[k] = fminf(1.0f, p0 / t.h[k]) + 0.1f;
    if (!(la >= -tol[0] && lb >= -tol[1] && lc >= -tol[2])) continue;
    if (p0 > 0.0f) {
      float edge[3];
      for (int k = 0; k < 3; ++k)
        edge[k] = (cn.w & (1 << k)) != 0 ? 0.0f : fminf(0.2f * tol[k], 0.4f * p0 / t.h[k]);
      if (!(la >= -edge[0] && lb >= -edge[1] && lc >= -edge[2])) continue;
    }
    const int type = static_cast<int>(p.face_type[q]);
    const int m = face_type_nodes(type);
    if (m == 0) continue;
    const std::uint32_t fs = p.face_start[q];
    const Float2 ua = p.parloc[3 * q], ub = p.parloc[3 * q + 1], uc = p.parloc[3 * q + 2];
    float w[16], wx[16], wy[16];
    float o = 0.0f;
    V3 mn = nq, X = {0.0f, 0.0f, 0.0f};
    for (int it = 0; it < 5; ++it) {
      const float xi = la * ua.x + lb * ub.x + lc * uc.x;
      const float eta = la * ua.y + lb * ub.y + lc * uc.y;
      face_shape(type, xi, eta, w, wx, wy);
      o = outside_measure(type, xi, eta);
      X = {0.0f, 0.0f, 0.0f};
      V3 t1 = {0.0f, 0.0f, 0.0f}, t2 = {0.0f, 0.0f, 0.0f};
      for (int r = 0; r < m; ++r) {
        const V3 x = v3(p.xyz[p.face_nodes[fs + r]]);
        X = add(X, scale(x, w[r]));
        t1 = add(t1, scale(x, wx[r]));
        t2 = add(t2, scale(x, wy[r]));
      }
      const V3 mm = cross(t1, t2);
      const float l2 = dot(mm, mm);
      mn = l2 > 0.0f ? scale(mm, 1.0f / sqrtf(l2)) : nq;
      if (dot(mn, nq) < 0.0f) mn = scale(mn, -1.0f);
      const V3 d = sub(X, pt);
      const V3 dt = sub(d, scale(mn, dot(d, mn)));
      la = la - 0.5f * dot(dt, t.e[0]) / t.h[0];
      lb = lb - 0.5f * dot(dt, t.e[1]) / t.h[1];
      lc = 1.0f - la - lb;
    }
    if (!(o <= 0.15f)) continue;
    const float xi = la * ua.x + lb * ub.x + lc * uc.x;
    const float eta = la * ua.y + lb * ub.y + lc * uc.y;
    face_shape(type, xi, eta, w, nullptr, nullptr);
    X = {0.0f, 0.0f, 0.0f};
    V3 X0 = {0.0f, 0.0f, 0.0f};
    for (int r = 0; r < m; ++r) {
      const std::uint32_t node = p.face_nodes[fs + r];
      X = add(X, scale(v3(p.xyz[node]), w[r]));
      X0 = add(X0, scale(v3(p.xyz_previous[node]), w[r]));
    }
    const float gap = dot(mn, sub(X, pt));
    const V3 wv = sub(sub(pt, pt0), sub(X, X0));
    const float wn = dot(mn, wv);
    const double sigma =
        std::sqrt(fmax(0.0, static_cast<double>(dot(wv, wv)) - static_cast<double>(wn) * static_cast<double>(wn)));
    const double kappa = wn < 0.0f ? -1.5 : -0.7;
    const double limit = fmax(0.0, static_cast<double>(ext) + 0.7 * sigma + kappa * static_cast<double>(wn));
    const float L = static_cast<float>(static_cast<double>(H) + limit);
    const float hmin = fminf(fminf(t.h[0], t.h[1]), t.h[2]);
    const bool accept = (gap > 0.0f && gap < L) || fabsf(gap) < 0.001f * hmin + p.tolerance;
    if (!accept) continue;
    const float g[3] = {dot(wv, t.e[0]) / t.h[0], dot(wv, t.e[1]) / t.h[1], dot(wv, t.e[2]) / t.h[2]};
    const float lam[3] = {la, lb, lc};
    int best = 0;
    for (int k = 1; k < 3; ++k)
      if (g[k] > g[best]) best = k;
    poly[found] = q + 1;
    gaps[found] = gap;
    data[found] = {xi, eta, gap, t.h[best] * lam[best]};
    ++found;
  }
  int written = 0;
  bool taken[N];
  for (int k = 0; k < found; ++k) taken[k] = false;
  const int passes = p.penetrating < found ? p.penetrating : found;
  for (int r = 0; r < passes; ++r) {
    int sel = -1;
    for (int k = 0; k < found; ++k)
      if (!taken[k] && gaps[k] > 0.0f && fabsf(gaps[k]) < 1e20f && (sel < 0 || fabsf(gaps[k]) < fabsf(gaps[sel])))
        sel = k;
    if (sel < 0) break;
    taken[sel] = true;
    p.contact_polygon[static_cast<std::int64_t>(written) * p.n + i] = poly[sel];
    p.contact_data[static_cast<std::int64_t>(written) * p.n + i] = data[sel];
    ++written;
  }
  int near = -1;
  for (int k = 0; k < found; ++k)
    if (gaps[k] <= 0.0f && fabsf(gaps[k]) < 1e20f && (near < 0 || fabsf(gaps[k]) < fabsf(gaps[near]))) near = k;
  if (near >= 0) {
    p.contact_polygon[static_cast<std::int64_t>(written) * p.n + i] = poly[near];
    p.contact_data[static_cast<std::int64_t>(written) * p.n + i] = data[near];
    ++written;
  }
  p.contact_count[i] = written;
}

}  // namespace contact
