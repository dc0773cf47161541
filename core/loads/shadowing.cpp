/*
 * Finds which faces of a list can be seen from a viewpoint and negates the others in place.
 * Directions from the viewpoint are sorted into a grid of polar and azimuth cells, and each face
 * is entered in the cells its angular box covers. A face is then tested only against the entries
 * in the cell of its own centre, by a line and triangle test along the line of sight. With
 * reflection on, the viewpoint is mirrored in a plane and mirror images of faces can block the
 * view too. The box must never be too small, since a blocker absent from a cell is not tested
 * there.
 */
#include "core/loads/shadowing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/tensor_math.h"

namespace {

// Cells per angle: 100 over 0 to pi, or 1.8 degrees each, giving 10000 cells in all.
constexpr int kCells = 100;

inline double dot(const double* a, const double* b) { return dot_product(a, b); }
inline void cross(const double* a, const double* b, double* c) { cross_product(a, b, c); }
inline double unit(double* v) {
  double l;
  normalize_vector(v, l);
  return l;
}
// Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN.
inline double clamp1(double x) { return std::max(-1.0, std::min(1.0, x)); }
inline int cell_index(double angle) {
  const double v = 100.0 * angle / std::numbers::pi;
  // Cells count from 1: pi/2 gives 50 + 1 = 51, and pi gives 101, which the clamp brings back to
  // 100. A non-finite value must not reach the cast, so it goes to cell 1.
  const int i = std::isfinite(v) ? static_cast<int>(v) + 1 : 1;
  return std::max(1, std::min(kCells, i));
}

// Polar axis e, azimuth origin u and w = e x u; they must be unit vectors at right angles for the
// acos calls to give true angles.
struct Grid {
  double e[3], u[3], w[3];
  // Polar and azimuth cell and side of a unit direction.
  void angles(const double* d, int& it, int& ip, double& side) const {
    const double t = dot(d, e);
    double q[3] = {d[0] - t * e[0], d[1] - t * e[1], d[2] - t * e[2]};
    unit(q);
    it = cell_index(std::acos(clamp1(t)));
    // acos covers only 0 to pi, so directions at +40 and -40 degrees share a cell; the sign of
    // side tells the two halves apart.
    ip = cell_index(std::acos(clamp1(dot(q, u))));
    side = dot(q, w);
  }
};

// Geometry of a listed face or of its mirror image.
struct FaceView {
  double centre[3], normal[3], corner[4][3];
  int corners;
  int corner3, corner4;  // node indices of corners 3 and 4 (0 = none)
  double area;
};

// Bare pointers into the pools plus the mirror plane, given by point p0 and normal m. Filled anew
// in each shadow_faces call.
struct Context {
  const std::int32_t* face1;
  const double* centre;
  const double* normal;
  const double* area;
  const double* coord;
  bool reflect;
  double p0[3], m[3];
};

// Takes away twice the signed height over the plane, which is right only for a unit m: a point at
// height 3 ends at -3.
void mirror_point(const Context& c, double* x) {
  const double s = 2.0 * ((x[0] - c.p0[0]) * c.m[0] + (x[1] - c.p0[1]) * c.m[1] + (x[2] - c.p0[2]) * c.m[2]);
  for (int d = 0; d < 3; ++d) x[d] -= s * c.m[d];
}
// Directions have no position, so p0 plays no part.
void mirror_vector(const Context& c, double* v) {
  const double s = 2.0 * dot(v, c.m);
  for (int d = 0; d < 3; ++d) v[d] -= s * c.m[d];
}

FaceView face_view(const Context& c, int face, bool mirrored) {
  FaceView f{};
  const std::int64_t k = face - 1;
  for (int d = 0; d < 3; ++d) {
    f.centre[d] = c.centre[3 * k + d];
    f.normal[d] = c.normal[3 * k + d];
  }
  f.area = c.area[k];
  const std::int32_t* corners = c.face1 + 6 * k;
  f.corners = 0;
  // A zero node ends the corner list, so a triangle may have three corners. It may also repeat
  // node 3 as node 4, which the caller checks through corner3 and corner4.
  for (int j = 0; j < 4 && corners[j] != 0; ++j) {
    for (int d = 0; d < 3; ++d) f.corner[j][d] = c.coord[3 * std::int64_t{corners[j] - 1} + d];
    ++f.corners;
  }
  f.corner3 = corners[2];
  f.corner4 = corners[3];
  if (mirrored) {
    mirror_point(c, f.centre);
    mirror_vector(c, f.normal);
    for (int j = 0; j < f.corners; ++j) mirror_point(c, f.corner[j]);
  }
  return f;
}

// Angular box of a face seen from p: it_lo..it_hi x ip_lo..ip_hi (empty when
// lo > hi).
void angular_box(const Grid& g, const FaceView& f, const double* p, int box[4]) {
  // Starts as an empty box, so a face with no corner seen from its front enters no cell unless a
  // case below widens it.
  int it_lo = kCells, it_hi = 1, ip_lo = kCells, ip_hi = 1;
  bool whole = false, negative = false, positive = false;
  const double size = std::sqrt(std::max(0.0, f.area));
  for (int j = 0; j < f.corners; ++j) {
    double d[3] = {f.corner[j][0] - p[0], f.corner[j][1] - p[1], f.corner[j][2] - p[2]};
    const double r = unit(d);
    // Closer to a corner than about one face width, the corner angles say little about the extent,
    // so the face goes into all cells.
    if (r < size) whole = true;
    int it, ip;
    double side;
    g.angles(d, it, ip, side);
    if (side < 0) negative = true;
    if (side > 0) positive = true;
    if (dot(d, f.normal) < 0) {
      it_lo = std::min(it_lo, it);
      it_hi = std::max(it_hi, it);
      ip_lo = std::min(ip_lo, ip);
      ip_hi = std::max(ip_hi, ip);
    }
  }
  // A face that the grid axis (or its reverse) passes through spans every
  // azimuth around it and the polar angle 0 (or pi), which no corner shows.
  if (f.corners >= 3) {
    for (int sense = 1; sense >= -1; sense -= 2) {
      const double axis[3] = {sense * g.e[0], sense * g.e[1], sense * g.e[2]};
      // Only a face turned towards p can block, the same rule as for the corners.
      if (dot(axis, f.normal) >= 0.0) continue;
      int hit = 0;
      ray_crosses_triangle(f.corner[0], f.corner[1], f.corner[2], p, axis, hit);
      if (f.corners == 4) ray_crosses_triangle(f.corner[0], f.corner[2], f.corner[3], p, axis, hit);
      // The line through p crosses the face: on the side the axis points to.
      const double ahead = (f.centre[0] - p[0]) * axis[0] + (f.centre[1] - p[1]) * axis[1] + (f.centre[2] - p[2]) * axis[2];
      // The crossing test takes the line in both directions, so a face lying behind p has to be
      // ruled out here.
      if (hit == 0 || ahead <= 0.0) continue;
      if (sense > 0) {
        it_lo = 1;
        it_hi = std::max(it_hi, 1);
      } else {
        it_hi = kCells;
        it_lo = std::min(it_lo, kCells);
      }
      ip_lo = 1;
      ip_hi = kCells;
    }
  }
  if (whole) {
    it_lo = ip_lo = 1;
    it_hi = ip_hi = kCells;
  }
  if (negative && positive && ip_lo <= ip_hi) ip_hi = kCells;
  box[0] = it_lo;
  box[1] = it_hi;
  box[2] = ip_lo;
  box[3] = ip_hi;
}

}  // namespace

// Tests the whole line through x along d, not just the part ahead; d must be a unit vector. hit is
// set to 1 but never cleared, so a caller can test both halves of a quadrilateral with one
// variable.
void ray_crosses_triangle(const double* a, const double* b, const double* c, const double* x, const double* d,
                          int& hit) {
  double v[3], s[3], t[3];
  const double* in[3] = {a, b, c};
  double* out[3] = {v, s, t};
  for (int k = 0; k < 3; ++k) {
    const double h = (in[k][0] - x[0]) * d[0] + (in[k][1] - x[1]) * d[1] + (in[k][2] - x[2]) * d[2];
    // Dropping the component along d flattens the corners onto the plane through x, which turns
    // the question into point in triangle.
    for (int j = 0; j < 3; ++j) out[k][j] = in[k][j] - h * d[j];
  }
  double e2[3], e3[3], n[3];
  for (int j = 0; j < 3; ++j) {
    e2[j] = t[j] - s[j];
    e3[j] = v[j] - t[j];
  }
  cross(e2, e3, n);
  const double area2 = unit(n);
  // A triangle seen edge-on or with coinciding corners has no area and cannot be hit; leaving here
  // also avoids dividing by zero below.
  if (area2 == 0.0) return;
  double b2[3], b3[3];
  cross(n, e2, b2);
  cross(n, e3, b3);
  unit(b2);
  unit(b3);
  const double hv = area2 / std::sqrt(dot(e2, e2));
  const double hs = area2 / std::sqrt(dot(e3, e3));
  const double xv[3] = {x[0] - v[0], x[1] - v[1], x[2] - v[2]};
  const double xs[3] = {x[0] - s[0], x[1] - s[1], x[2] - s[2]};
  // Barycentric weights: 1 at the corner, 0 on the opposite edge. For flattened corners (0,0),
  // (1,0), (0,1) and x at (0.25,0.25), lv is 0.5, ls 0.25 and lt 0.25, a hit.
  const double lv = dot(b2, xv) / hv + 1.0;
  const double ls = dot(b3, xs) / hs + 1.0;
  const double lt = 1.0 - lv - ls;
  // The small margin counts a line through a shared edge as a hit, so no gap opens between
  // neighbouring triangles.
  if (std::min({lv, ls, lt}) > -0.001 && std::max({lv, ls, lt}) < 1.001) hit = 1;
}

void shadow_faces(int csys, double* viewpoint, std::int32_t* faces, int n, double& nearest, int reflect,
                  const double* plane_point, double* direction, double grazing) {
  nearest = 1e20;
  Context c{};
  c.face1 = pool_i + ip_face_1;
  c.centre = pool_r + ip_face_center;
  c.normal = pool_r + ip_face_norm;
  c.area = pool_r + ip_face_area;
  c.coord = pool_r + ip_node_coord;
  c.reflect = reflect == 1;
  for (int d = 0; d < 3; ++d) {
    c.p0[d] = plane_point != nullptr ? plane_point[d] : 0.0;
    c.m[d] = direction[d];
  }
  // A coordinate system overrides the viewpoint passed in, and the caller's array is overwritten
  // with its origin.
  if (csys != 0)
    for (int d = 0; d < 3; ++d) viewpoint[d] = pool_r[ip_csys_rdat + std::int64_t{kCsysReals} * (csys - 1) + d];
  if (c.reflect) mirror_point(c, viewpoint);
  const double* p = viewpoint;

  Grid g{};
  for (int d = 0; d < 3; ++d) g.e[d] = direction[d];
  if (unit(direction) != 0.0) {
    for (int d = 0; d < 3; ++d) g.e[d] = direction[d];
  } else {
    double sum[3] = {0.0, 0.0, 0.0}, total = 0.0;
    for (int i = 0; i < n; ++i) {
      const std::int64_t k = faces[i] - 1;
      for (int d = 0; d < 3; ++d) sum[d] += c.area[k] * c.centre[3 * k + d];
      total += c.area[k];
    }
    for (int d = 0; d < 3; ++d) g.e[d] = (total > 0.0 ? sum[d] / total : 0.0) - p[d];
    unit(g.e);
  }
  for (int d = 0; d < 3; ++d) c.m[d] = direction[d];
  const double* e = g.e;
  // Each branch keeps the largest component of e in u, so u is at right angles to e and cannot
  // come out with zero length.
  if (std::abs(e[0]) > std::abs(e[1]) && std::abs(e[0]) > std::abs(e[2])) {
    g.u[0] = e[1], g.u[1] = -e[0], g.u[2] = 0.0;
  } else if (std::abs(e[1]) > std::abs(e[2])) {
    g.u[0] = 0.0, g.u[1] = e[2], g.u[2] = -e[1];
  } else {
    g.u[0] = -e[2], g.u[1] = 0.0, g.u[2] = e[0];
  }
  unit(g.u);
  cross(e, g.u, g.w);

  // Counting sort of the entries into the cells: a face enters every cell of
  // its box; its mirror image (negative entry) when it stands high enough.
  std::vector<std::int64_t> start(kCells * kCells + 1, 0);
  auto for_each_box = [&](auto&& visit) {
    const int passes = c.reflect ? 2 : 1;
    for (int pass = 1; pass <= passes; ++pass)
      for (int i = 0; i < n; ++i) {
        // The absolute value lets a face already marked hidden still shade others.
        const int face = std::abs(faces[i]);
        const FaceView f = face_view(c, face, pass == 2);
        if (pass == 2) {
          const double* cf = c.centre + 3 * std::int64_t{face - 1};
          const double h = (cf[0] - c.p0[0]) * c.m[0] + (cf[1] - c.p0[1]) * c.m[1] + (cf[2] - c.p0[2]) * c.m[2];
          // A face nearer to the plane than its own size gets no image entry.
          if (h < std::sqrt(std::max(0.0, f.area))) continue;
        }
        int box[4];
        angular_box(g, f, p, box);
        for (int ip = box[2]; ip <= box[3]; ++ip)
          for (int it = box[0]; it <= box[1]; ++it) visit(it + kCells * (ip - 1), pass == 2 ? -face : face);
      }
  };
  for_each_box([&](int cell, int) { ++start[cell]; });
  // Running sums turn counts into offsets: counts 2, 0, 1 give 0, 2, 2, 3, so cell 3 owns entry 2.
  // Cell c covers start[c - 1] up to but not including start[c].
  for (int k = 1; k <= kCells * kCells; ++k) start[k] += start[k - 1];
  std::vector<std::int32_t> entries(static_cast<std::size_t>(start[kCells * kCells]));
  std::vector<std::int64_t> fill(start.begin(), start.end() - 1);
  // Has to visit the same boxes as the counting run, or entries would spill into the next cell.
  for_each_box([&](int cell, int entry) { entries[static_cast<std::size_t>(fill[cell - 1]++)] = entry; });

  for (int i = 0; i < n; ++i) {
    const int face = faces[i];
    if (face <= 0) continue;
    const FaceView fg = face_view(c, face, false);
    double p0[3] = {p[0], p[1], p[2]};
    double d[3] = {fg.centre[0] - p0[0], fg.centre[1] - p0[1], fg.centre[2] - p0[2]};
    double r = unit(d);
    double a = dot(d, fg.normal);
    bool all_cells = false;
    if (a > 0.0 && a < grazing) {
      // A face turned slightly away is given a second chance by moving the eye just past its
      // plane: with a = 0.1 and r = 10 the eye is 1.0 behind and moves 1.01.
      for (int k = 0; k < 3; ++k) p0[k] += 1.01 * a * r * fg.normal[k];
      for (int k = 0; k < 3; ++k) d[k] = fg.centre[k] - p0[k];
      r = unit(d);
      // The grid was built around p, so its cells do not hold for the moved eye and all of them
      // are searched.
      all_cells = true;
    }
    double h = 0.0;
    bool below = false;
    if (c.reflect) {
      h = (fg.centre[0] - c.p0[0]) * c.m[0] + (fg.centre[1] - c.p0[1]) * c.m[1] + (fg.centre[2] - c.p0[2]) * c.m[2];
      below = h < 0.0;
    }
    a = dot(d, fg.normal);
    bool hidden = a >= 0.0;
    if (!hidden) {
      int it, ip;
      double side;
      g.angles(d, it, ip, side);
      const int first = all_cells ? 1 : it + kCells * (ip - 1);
      const int last = all_cells ? kCells * kCells : first;
      for (int cell = first; cell <= last && !hidden; ++cell) {
        for (std::int64_t j = start[cell - 1]; j < start[cell] && !hidden; ++j) {
          const int v = entries[static_cast<std::size_t>(j)];
          const int other = std::abs(v);
          if (other == face) continue;
          const FaceView fn = face_view(c, other, v < 0);
          double q[3] = {fn.centre[0] - p0[0], fn.centre[1] - p0[1], fn.centre[2] - p0[2]};
          const double rho = unit(q);
          if (dot(d, q) < 0.0) continue;
          // Under reflection a real face is compared by height above the plane, not by distance
          // from the mirrored viewpoint; images use distance.
          if (c.reflect && v > 0) {
            const double hn = (fn.centre[0] - c.p0[0]) * c.m[0] + (fn.centre[1] - c.p0[1]) * c.m[1] +
                              (fn.centre[2] - c.p0[2]) * c.m[2];
            if (hn < 0.0 || hn > h) continue;
          } else if (rho > r) {
            continue;
          }
          // Written as a negation so that a NaN ratio, from two zero distances, is rejected too.
          if (!(rho / r < 1.0)) continue;
          const double x[3] = {p0[0] + rho * d[0], p0[1] + rho * d[1], p0[2] + rho * d[2]};
          int hit = 0;
          if (fn.corners >= 3) ray_crosses_triangle(fn.corner[0], fn.corner[1], fn.corner[2], x, d, hit);
          if (fn.corners == 4 && fn.corner4 != fn.corner3)
            ray_crosses_triangle(fn.corner[0], fn.corner[2], fn.corner[3], x, d, hit);
          if (hit != 0) hidden = true;
        }
        if (below) hidden = true;
      }
    }
    // The sign marks the face as hidden while keeping its index. If no face is visible, nearest
    // stays 1e20.
    if (hidden)
      faces[i] = -face;
    else
      nearest = std::min(nearest, r);
  }
}
