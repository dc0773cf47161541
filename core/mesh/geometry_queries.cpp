/*
 * Answers spatial questions about geometry objects and marks mesh entities from them, reading the
 * shared pools. The box query resolves the signed IDs of a combination through get_geometry and
 * merges one box per component, each built in the component's own frame and then turned into the
 * global one. The part query fetches the nodes of an element and hands their coordinates to
 * point_in_geometry until one lies inside. Results go into arrays and references owned by the
 * caller; the cache reset is the one routine here that assigns to a pool directly.
 */
#include "core/mesh/geometry_queries.h"

#include <algorithm>
#include <cmath>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"

namespace {

// Reals per coordinate system: the origin in the first three, then three axis vectors of three
// components each, as component_box reads them.
constexpr int kCsysRecord = 20;
constexpr int kGeometryCacheReals = 10;

std::int32_t round_id(double x) { return static_cast<std::int32_t>(std::lround(x)); }

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm3(const double* a) { return std::sqrt(dot3(a, a)); }

void cross3(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

double distance3(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return norm3(d);
}

// Box of one component in its own frame.
void component_box(const GeometryParams& params, int type, float* lo, float* hi) {
  const double* p = params.value;
  double l[3] = {0.0, 0.0, 0.0};
  double h[3] = {0.0, 0.0, 0.0};
  switch (type) {
    case GEOMETRY_BOX:
      for (int j = 0; j < 3; ++j) {
        l[j] = p[j];
        h[j] = p[3 + j];
      }
      break;
    case GEOMETRY_SPHERE:
      for (int j = 0; j < 3; ++j) {
        l[j] = p[j] - p[3];
        h[j] = p[j] + p[3];
      }
      break;
    case GEOMETRY_PIPE:
    case GEOMETRY_EFP:
    case GEOMETRY_SPECIMEN: {
      // The margin is added along all three global directions whatever way the axis points, so the
      // box is generous: a pipe from (0,0,0) to (0,0,10) with largest radius 2 gives z from -2 to
      // 12.
      const double r = type == GEOMETRY_PIPE       ? std::max({p[6], p[7], p[8], p[9]})
                       : type == GEOMETRY_EFP      ? p[8] + p[7]
                                                   : p[6];
      for (int j = 0; j < 3; ++j) {
        l[j] = std::min(p[j], p[3 + j]) - r;
        h[j] = std::max(p[j], p[3 + j]) + r;
      }
      break;
    }
    case GEOMETRY_PART: {
      // p2 holds the geometry's ordinal, which selects six stored reals (lower corner, then
      // upper). An ordinal below 1 leaves the box at the origin.
      const int g = round_id(p[1]);
      if (g >= 1) {
        const double* box = pool_r + ip_geo_list_bbuk + 6 * std::int64_t{g - 1};
        for (int j = 0; j < 3; ++j) {
          l[j] = box[j];
          h[j] = box[3 + j];
        }
      }
      break;
    }
    default: break;
  }
  for (int j = 0; j < 3; ++j) {
    lo[j] = static_cast<float>(l[j]);
    hi[j] = static_cast<float>(h[j]);
  }
  const int c = type == GEOMETRY_PART ? 0 : round_id(p[15]);
  if (c == 0) return;
  // The box of the transformed box.
  const double* r = pool_r + ip_csys_rdat + kCsysRecord * std::int64_t{c - 1};
  // Separate results are needed because every global axis reads the whole local box; writing into
  // lo and hi at once would spoil the later axes.
  float tl[3];
  float th[3];
  for (int j = 0; j < 3; ++j) {
    float a = static_cast<float>(r[j]);
    float b = a;
    for (int k = 0; k < 3; ++k) {
      const float e = static_cast<float>(r[3 + 3 * k + j]);
      // A negative axis component swaps the ends of the interval, hence min and max: e = -1 with
      // local range 2 to 5 adds -5 to the lower bound and -2 to the upper.
      a += std::min(e * lo[k], e * hi[k]);
      b += std::max(e * lo[k], e * hi[k]);
    }
    tl[j] = a;
    th[j] = b;
  }
  for (int j = 0; j < 3; ++j) {
    lo[j] = tl[j];
    hi[j] = th[j];
  }
}

}  // namespace

// Drops p onto the triangle's plane, then uses the signs of the foot's in-plane distances to the
// three edges to decide whether the face, an edge or a corner is nearest.
double point_triangle_distance(const double* a, const double* b, const double* c, const double* p, double& height,
                               double& dmin) {
  const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  double n[3];
  cross3(ab, ac, n);
  const double length = norm3(n);
  if (length == 0.0) return 1e20;
  for (double& x : n) x /= length;
  const double ap[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  const double h = dot3(ap, n);
  const double foot[3] = {p[0] - h * n[0], p[1] - h * n[1], p[2] - h * n[2]};
  const double* corner[3] = {a, b, c};
  double s[3];
  double t[3];
  for (int k = 0; k < 3; ++k) {
    const double* start = corner[k];
    const double* end = corner[(k + 1) % 3];
    double e[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
    const double l = norm3(e);
    if (l > 0.0)
      for (double& x : e) x /= l;
    const double w[3] = {foot[0] - start[0], foot[1] - start[1], foot[2] - start[2]};
    double ew[3];
    cross3(e, w, ew);
    // Signed in-plane distance of the foot from edge k. The edges run a-b-c in the same sense as
    // the normal, so it is positive on the inner side.
    s[k] = dot3(ew, n);
    const double along = dot3(e, w);
    // How far the foot lies beyond either end of the edge; 0 when it projects between them.
    t[k] = along < 0.0 ? -along : along > l ? along - l : 0.0;
  }
  double r;
  if (std::min({s[0], s[1], s[2]}) >= 0.0) {
    r = 0.999 * std::fabs(h);
  } else if (s[0] < 0.0 && s[1] < 0.0 && s[2] < 0.0) {
    r = std::min({distance3(p, a), distance3(p, b), distance3(p, c)});
  } else if (s[0] < 0.0 && s[1] < 0.0) {
    // Edges a-b and b-c share corner b. The signed term separates faces meeting there: at distance
    // 3, h = 2 gives 2.998 and h = -2 gives 3.002, so the face whose positive side holds p wins.
    r = distance3(p, b) - 0.001 * h;
  } else if (s[1] < 0.0 && s[2] < 0.0) {
    r = distance3(p, c) - 0.001 * h;
  } else if (s[2] < 0.0 && s[0] < 0.0) {
    r = distance3(p, a) - 0.001 * h;
  } else {
    const int k = s[0] < 0.0 ? 0 : s[1] < 0.0 ? 1 : 2;
    // Only edge k is crossed, so height, overshoot and edge distance combine as perpendicular
    // legs: h = 0, t = 3, s = 4 gives 5.
    r = std::sqrt(0.999 * h * h + t[k] * t[k] + s[k] * s[k]);
  }
  // On a tie the earlier triangle is kept, so the result can depend on the order of calls. The
  // caller must set dmin before the first one.
  if (r < dmin) {
    dmin = r;
    height = h;
  }
  return r;
}

void geometry_bounding_box(const GeometryParams& params, int type, float* lower, float* upper) {
  // Starts inverted so that the first box added replaces both corners; a combination without a
  // non-zero entry returns it in this state.
  for (int j = 0; j < 3; ++j) {
    lower[j] = 1e10f;
    upper[j] = -1e10f;
  }
  auto add = [&](const GeometryParams& p, int t) {
    float lo[3];
    float hi[3];
    component_box(p, t, lo, hi);
    for (int j = 0; j < 3; ++j) {
      lower[j] = std::min(lower[j], lo[j]);
      upper[j] = std::max(upper[j], hi[j]);
    }
  };
  if (type != GEOMETRY_COMBINE) {
    add(params, type);
    return;
  }
  int last = 0;
  for (int k = 0; k < 8; ++k)
    if (round_id(params.value[k]) != 0) last = k + 1;
  for (int k = 0; k < last; ++k) {
    const int id = round_id(params.value[k]);
    if (id == 0) continue;
    GeometryParams component;
    // The sign only tells addition from cut-out, so the look-up takes the absolute value. Command
    // 0 keeps an unknown ID from being reported here.
    const int component_type = get_geometry(std::abs(id), 0, component);
    add(component, component_type);
  }
}

void reset_geometry_cache() {
  const int geometries = model_counts.geometry_count;
  // The cache array may be empty although geometries are counted, so this has to be checked before
  // writing.
  if (named_array_empty(POOL_R, named_slot::ip_geo_rdata)) return;
  for (int g = 1; g <= geometries; ++g) pool_r[ip_geo_rdata + kGeometryCacheReals * std::int64_t{g - 1} + 1] = 0.0;
}

void mark_element_set_nodes(int set_id, std::int32_t* node_flags) {
  // The number of sets is the gap between the starts of this array and the next slot, so it relies
  // on the two being adjacent in the pool.
  const int sets = static_cast<int>(pool_slots[POOL_I][named_slot::ip_element_set_id + 1].first -
                                    pool_slots[POOL_I][named_slot::ip_element_set_id].first);
  for (int s = 1; s <= sets; ++s) {
    if (pool_i[ip_element_set_id + s - 1] != set_id) continue;
    // Pointers are 1-based and the end is exclusive: values 1 and 4 mean members 1 to 3. The last
    // set therefore needs one pointer after it.
    const int from = pool_i[ip_element_set_ptr + s - 1];
    const int to = pool_i[ip_element_set_ptr + s];
    int nodes[kMaxElementNodes];
    for (int m = from; m < to; ++m) {
      const int e = pool_i[ip_element_set_list + 2 * std::int64_t{m - 1}];
      const int type = pool_i[ip_element_set_list + 2 * std::int64_t{m - 1} + 1];
      // The loop below stops at the first zero, so the buffer must be cleared or nodes of a
      // previous, larger element could be flagged again.
      std::fill(std::begin(nodes), std::end(nodes), 0);
      element_nodes_(&e, &type, nodes);
      for (const int n : nodes) {
        if (n == 0) break;
        node_flags[n - 1] = 1;
      }
    }
    return;
  }
}

void mark_parts_in_geometry(std::int32_t* part_flags, int type, const GeometryParams& params) {
  auto test = [&](int e, int t, int node_count) {
    const int part = element_part(e, t);
    // Leaving early for a part already flagged saves the node look-up and the inside tests for its
    // remaining elements; elements without a part are passed over too.
    if (part < 1 || part_flags[part - 1] != 0) return;
    int nodes[kMaxElementNodes] = {};
    element_nodes_(&e, &t, nodes);
    for (int k = 0; k < node_count; ++k) {
      if (nodes[k] == 0) continue;
      const double* x = pool_r + ip_node_coord + 3 * std::int64_t{nodes[k] - 1};
      if (point_in_geometry(x, params, type, 0.0)) {
        part_flags[part - 1] = 1;
        return;
      }
    }
  };
  for (int t = 1; t <= kSolidTypeCount; ++t)
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) test(e, t, kTypeNodes[t - 1]);
  for (int s = 1; s <= model_counts.shell_count; ++s) test(s, ELEMENT_SHELL, kShellNodes);
}
