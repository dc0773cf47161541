// Bodies of the particle-surface contact kernels: the discrete blast
// particles (gas, high explosive, soil and material particles) against the
// contact polygons of the structure. One routine of the item index (polygon
// of a group, particle, boundary face or node) and a parameter record per
// kernel; both back ends run a body through its launcher
// (particle_contact_launch.cpp), one item per thread, with the same
// single-precision arithmetic.
//
// Positions of the polygon module are single precision relative to its
// origin; particle positions arrive in model coordinates and are taken
// relative to the same origin here (and put back when a particle is moved).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/host_device.h"
#include "ext/gpu/cuda_src/contact_kernels.h"

namespace particles_contact {

using contact::Float2;
using contact::Float4;
using contact::Int4;
using contact::V3;

// The grid constants of one polygon group and the step's time values, set
// per group before its hash and passed by value to every launch.
struct ParticleContactParams {
  float lower[3];          // lower corner of the extended box: x0 - h, y0 - h, z0 - h
  float upper[3];          // x1 + h, y1 + h, z1 + h
  float cell[3];           // cell size per axis
  float extent[3];         // upper - lower
  std::uint32_t count[3];  // cells per axis
  std::uint32_t axis[3];   // 1 when the axis had two cells or more before any reduction
  float dt;
  float time;
  std::uint64_t kind_start[4];  // first particle of gas, explosive, soil, material particles
  double origin[3];             // origin of the polygon module's single-precision positions
};

// Particle kinds by list index: 1 gas, 2 high explosive, 3 soil, 4 material.
QGPU_HD inline int particle_kind(const ParticleContactParams& c, std::uint64_t i) {
  return i < c.kind_start[1] ? 1 : i < c.kind_start[2] ? 2 : i < c.kind_start[3] ? 3 : 4;
}
QGPU_HD inline float kind_factor(int kind) { return kind == 4 ? 0.1f : kind == 3 ? 0.3f : 0.2f; }

// Particle position relative to the polygon origin.
QGPU_HD inline V3 particle_point(const ParticleContactParams& c, const Float4& p) {
  return {contact::relative(static_cast<double>(p.x), c.origin[0]),
          contact::relative(static_cast<double>(p.y), c.origin[1]),
          contact::relative(static_cast<double>(p.z), c.origin[2])};
}

// Search radius: the kind's share of the particle size plus twice the way
// travelled from the reference point.
QGPU_HD inline float search_radius(int kind, const Float4& p, const Float4& reference) {
  const V3 d = {p.x - reference.x, p.y - reference.y, p.z - reference.z};
  return kind_factor(kind) * p.w + 2.0f * contact::length(d);
}

// Cells of a one-axis coordinate, clamped to the last cell at the upper
// face of the box (so a polygon centred on it stays in reach of its
// neighbours instead of wrapping to cell 0).
QGPU_HD inline std::int32_t axis_cell(float x, float lower, float cell, std::uint32_t count) {
  const std::int32_t k = contact::grid_coordinate(x, lower, cell);
  return k == static_cast<std::int32_t>(count) ? k - 1 : k;
}
QGPU_HD inline std::uint32_t cell_hash(const ParticleContactParams& c, std::int32_t i, std::int32_t j, std::int32_t k) {
  const std::uint32_t gx = static_cast<std::uint32_t>(i) % c.count[0];
  const std::uint32_t gy = static_cast<std::uint32_t>(j) % c.count[1];
  const std::uint32_t gz = static_cast<std::uint32_t>(k) % c.count[2];
  return (gz * c.count[1] + gy) * c.count[0] + gx;
}

// The flat frame of a polygon: corners, unit normal, in-plane edge normals
// and heights (contact::triangle_frame), and the barycentric coordinates of
// a point's projection.
struct PolygonFrame {
  V3 x[3];
  V3 n;
  contact::TriangleFrame t;
};
QGPU_HD inline PolygonFrame polygon_frame(const Float4* xyz, const Int4& c, const Float4& normal) {
  PolygonFrame f;
  f.x[0] = contact::v3(xyz[c.x]);
  f.x[1] = contact::v3(xyz[c.y]);
  f.x[2] = contact::v3(xyz[c.z]);
  f.n = contact::v3(normal);
  f.t = contact::triangle_frame(f.x[0], f.x[1], f.x[2], f.n, normal.w);
  return f;
}
QGPU_HD inline void barycentric(const PolygonFrame& f, V3 p, float l[3]) {
  const V3 r = contact::sub(p, f.x[2]);
  l[0] = contact::dot(r, f.t.e[0]) / f.t.h[0];
  l[1] = contact::dot(r, f.t.e[1]) / f.t.h[1];
  l[2] = 1.0f - l[0] - l[1];
}

// ---------------------------------------------------------------- hash

struct HashParams {
  std::uint32_t* hash;
  std::uint32_t* index;
  const Float4* boxes;         // the group's sorted boxes
  const std::int32_t* active;  // the group's sorted active flags
  ParticleContactParams c;
  std::int64_t n;
};
// Cell of the centre of polygon i of the group; polygons outside the
// extended box or not active go to the cell count + 1.
QGPU_HD inline void kernel_calculate_hash(const HashParams& p, std::int64_t i) {
  const ParticleContactParams& c = p.c;
  const Float4 b = p.boxes[i];
  const float x[3] = {b.x, b.y, b.z};
  bool outside = p.active[i] != 1;
  for (int a = 0; a < 3; ++a) outside = outside || !(x[a] >= c.lower[a] && x[a] <= c.upper[a]);
  p.hash[i] = outside ? c.count[0] * c.count[1] * c.count[2] + 1
                      : cell_hash(c, axis_cell(x[0], c.lower[0], c.cell[0], c.count[0]),
                                  axis_cell(x[1], c.lower[1], c.cell[1], c.count[1]),
                                  axis_cell(x[2], c.lower[2], c.cell[2], c.count[2]));
  p.index[i] = static_cast<std::uint32_t>(i);
}

// ----------------------------------------------------------- broad phase

struct CollisionParams {
  const std::uint32_t* start;
  const std::uint32_t* end;
  const Int4* corners;  // corner nodes, edge bits in w
  const Float2* crv;
  const Float4* normals;  // unit normal, area in w
  const Float4* boxes;    // per polygon: centre, half diagonal
  const Float4* xyz;      // current float coordinates of the nodes
  std::int32_t* candidates;
  std::uint32_t* counts;
  const std::uint32_t* skip;
  const Float4* positions;
  const Float4* reference;
  const Float4* velocities;
  const float* depths;
  const std::uint32_t* sorted_ids;  // polygon numbers in cell order
  std::uint32_t particles;
  std::uint32_t limit;
  float half_tolerance;
  ParticleContactParams c;
};
// Adds to the candidate list of particle i the polygons of its cell and
// the neighbouring cells whose flat triangle (widened by its curvature
// offsets) lies within its reach. Counts carry over from earlier groups of
// the same step; a full list takes no more.
QGPU_HD inline void kernel_collision(const CollisionParams& p, std::int64_t i) {
  if (p.skip[i] != 0) {
    p.counts[i] = 0;
    return;
  }
  std::uint32_t count = p.counts[i];
  if (count >= p.limit) return;
  const ParticleContactParams& c = p.c;
  const Float4 q = p.positions[i];
  const V3 pt = particle_point(c, q);
  const float R = search_radius(particle_kind(c, static_cast<std::uint64_t>(i)), q, p.reference[i]);
  const float reach = p.depths[i] + R + p.half_tolerance;
  const std::int32_t ci = contact::grid_coordinate(pt.x, c.lower[0], c.cell[0]);
  const std::int32_t cj = contact::grid_coordinate(pt.y, c.lower[1], c.cell[1]);
  const std::int32_t ck = contact::grid_coordinate(pt.z, c.lower[2], c.cell[2]);
  const std::int32_t fx = static_cast<std::int32_t>(c.axis[0]), fy = static_cast<std::int32_t>(c.axis[1]),
                     fz = static_cast<std::int32_t>(c.axis[2]);
  const std::int32_t nx = static_cast<std::int32_t>(c.count[0]), ny = static_cast<std::int32_t>(c.count[1]),
                     nz = static_cast<std::int32_t>(c.count[2]);
  for (std::int32_t dz = -fz; dz <= fz && count < p.limit; ++dz)
    for (std::int32_t dy = -fy; dy <= fy && count < p.limit; ++dy)
      for (std::int32_t dx = -fx; dx <= fx && count < p.limit; ++dx) {
        const std::int32_t x = ci + dx, y = cj + dy, z = ck + dz;
        if (x == -1 || y == -1 || z == -1 || x == nx || y == ny || z == nz) continue;
        const std::uint32_t h = cell_hash(c, x, y, z);
        const std::uint32_t s = p.start[h], e = p.end[h];
        for (std::uint32_t k = s; k < e && count < p.limit; ++k) {
          const std::uint32_t poly = p.sorted_ids[k];
          const Float4 nq = p.normals[poly];
          // A polygon without area has no frame (its normal is zero).
          if (!(nq.w > 0.0f)) continue;
          const Float4 b = p.boxes[poly];
          if (!(contact::length(contact::sub(contact::v3(b), pt)) < R + b.w)) continue;
          const PolygonFrame f = polygon_frame(p.xyz, p.corners[poly], nq);
          float l[3];
          barycentric(f, pt, l);
          float o = 0.0f;
          for (int a = 0; a < 3; ++a) {
            if (l[a] > 1.0f) o = fmaxf(o, contact::length(contact::sub(pt, f.x[a])));
            if (l[a] < 0.0f) o = fmaxf(o, -f.t.h[a] * l[a]);
          }
          const float bubble = 4.0f * (l[0] * l[1] + l[1] * l[2] + l[0] * l[2]);
          const float d = contact::dot(f.n, contact::sub(pt, f.x[2]));
          const Float2 k2 = p.crv[poly];
          const float front = k2.x * bubble;
          const float back = k2.y * bubble + 3.0f * R;
          const float g = fmaxf(fmaxf(d - front, -d - back), 0.0f);
          if (o * o + g * g <= reach * reach) {
            p.candidates[static_cast<std::int64_t>(count) * p.particles + i] = static_cast<std::int32_t>(poly);
            ++count;
          }
        }
      }
  p.counts[i] = count;
}

// ------------------------------------------------------------ fine phase

// The particle grid of the step (cells of the hash-sorted particles) and
// the gas grid of the domain, for the mean velocity of a bouncing gas
// particle's neighbours; a null cell table leaves the reference velocity in
// its place.
struct GasNeighbourGrid {
  const std::uint32_t* cell_start = nullptr;  // per cell, 0xFFFFFFFF: empty
  const std::uint32_t* cell_end = nullptr;
  const Float4* sorted_pos = nullptr;
  const Float4* sorted_vel = nullptr;
  const std::uint32_t* order = nullptr;  // particle of every sorted slot
  const std::uint32_t* state = nullptr;  // per particle: 0 in play
  float grid_min[3] = {0.0f, 0.0f, 0.0f};
  float cell_size[3] = {1.0f, 1.0f, 1.0f};
  std::uint32_t grid_dims[3] = {0, 0, 0};
  // The gas grid of the domain (the host's gas cells): lower corner, cell
  // sizes and counts.
  double gas_origin[3] = {0.0, 0.0, 0.0};
  double gas_cell[3] = {1.0, 1.0, 1.0};
  std::int32_t gas_counts[3] = {1, 1, 1};
};

struct FineSearchParams {
  const std::int32_t* candidates;
  std::uint32_t* counts;  // read as the candidate counts, written as the keys
  const std::uint32_t* face_nodes;
  const std::uint32_t* polygon_face_start;
  const Int4* corners;
  const std::int32_t* polygon_face;  // boundary face of every polygon (0-based, -1 none)
  const std::uint32_t* polygon_type;
  const std::int32_t* polygon_element;  // two per polygon: owning element and its type code, or null
  const Float2* parloc;  // three per polygon
  const Float4* normals;
  const Float4* xyz;
  const Float4* xyz_previous;
  const std::uint32_t* skip;
  Float4* positions;
  const Float4* reference;
  Float4* velocities;
  const Float4* reference_velocities;
  Float4* particle_force;
  float* depths;
  std::uint32_t* keys;
  std::uint32_t* values;
  Float4* slot_forces;
  float* internal_energy;  // per particle, or null: the heat of the gas bounces
  float* stiffness_rate;   // per particle, or null: stiffness over mass of a penalty contact (0: none)
  GasNeighbourGrid grid;
  float tolerance;
  float friction;
  float penalty;
  std::uint32_t faces;  // boundary faces: also the key of an empty slot
  std::uint32_t particles;
  std::uint32_t limit;
  ParticleContactParams c;
};

// Type code of the shell elements (the owners of two-sided faces).
inline constexpr std::int32_t kShellElementType = 100;

// Distance in front of a face a reflected particle is put at: four units
// of the last place of its largest single-precision model coordinate, so
// the stored position lies on the particle's side of the face (the side a
// shell is met from in the next step).
QGPU_HD inline float out_of_face_margin(V3 pt, const double origin[3]) {
  const double largest = fmax(fmax(fabs(pt.x + origin[0]), fabs(pt.y + origin[1])), fabs(pt.z + origin[2]));
  return static_cast<float>(4.0 * 1.1920929e-7 * largest);
}

// One accepted contact of a particle.
struct ContactSlot {
  std::int32_t face;
  float depth;
  V3 normal;
  V3 point;
  float offset;  // distance from the particle to the point
  bool clamped;  // the particle projected outside its polygon (an edge or corner contact)
  V3 motion;     // way of the face point since the last step
  bool two_sided;  // a shell's polygon, met from the side the particle came from
  bool crossed;    // the particle started the step in front of the polygon
  float margin;    // distance in front of the face a reflected particle is put at
};

// Whether contact `a` goes before `b` among the contacts of one particle:
// the shallower; for a gas particle first one it crossed in this step, so
// a particle that went into a thin plate through one face is put back out
// of that face, not out of the face beyond.
QGPU_HD inline bool goes_before(const ContactSlot& a, const ContactSlot& b, bool gas) {
  if (gas && a.face >= 0 && b.face >= 0 && a.crossed != b.crossed) return a.crossed;
  return a.depth < b.depth;
}

// Whether `a` is the better of two contacts on one boundary face: the
// polygons of a face all project onto the same curved face, so they give
// the same contact seen from different triangles. One the particle lies
// over beats one found beyond a triangle's edge; of two found beyond an
// edge, the one whose edge point is nearest (its triangle is the one the
// face's nearest point lies in); else the shallower.
QGPU_HD inline bool better_on_face(const ContactSlot& a, const ContactSlot& b) {
  if (a.clamped != b.clamped) return !a.clamped;
  if (a.clamped) return a.offset < b.offset;
  return a.depth < b.depth;
}

// Keeps the two nearest contacts of a particle, one per boundary face.
QGPU_HD inline void keep_nearest(ContactSlot slot[2], const ContactSlot& found, bool gas) {
  for (int k = 0; k < 2; ++k) {
    if (slot[k].face != found.face) continue;
    if (better_on_face(found, slot[k])) slot[k] = found;
    if (slot[1].face >= 0 && goes_before(slot[1], slot[0], gas)) {
      const ContactSlot t = slot[0];
      slot[0] = slot[1];
      slot[1] = t;
    }
    return;
  }
  if (slot[0].face < 0 || goes_before(found, slot[0], gas)) {
    slot[1] = slot[0];
    slot[0] = found;
  } else if (slot[1].face < 0 || goes_before(found, slot[1], gas)) {
    slot[1] = found;
  }
}

// The two contacts of a soil or material particle act together unless one
// lies over its face and the other was found beyond the edge of its face:
// that is the surface the particle touches seen across the edge from the
// neighbouring face (a flat or convex continuation), and acting on it twice
// would double the push. Then only the contact over its face remains, in
// slot 0. Two edge contacts (a particle in a concave corner) or two
// contacts over their faces both act.
QGPU_HD inline void drop_contact_across_edge(ContactSlot slot[2]) {
  if (slot[0].face < 0 || slot[1].face < 0 || slot[0].clamped == slot[1].clamped) return;
  if (slot[0].clamped) slot[0] = slot[1];
  slot[1].face = -1;
}

// Largest depth a contact may have and still count: the particle's reach
// r widened by 10 % and by the relative motion of particle and face in the
// step (more when they close than when they part, plus the sliding).
QGPU_HD inline float contact_allowance(float r, float qn, float qt) {
  return fmaxf(0.0f, 1.1f * r + (qn < 0.0f ? -1.5f * qn : -0.7f * qn) + 0.7f * qt);
}

// Tests polygon `poly` as a contact of particle point pt; on success fills
// the slot and returns true.
//
// `in_front` is set when the particle lies close in front of the polygon
// (over it, within the depth a contact would be allowed behind it).
QGPU_HD inline bool particle_face_contact(const FineSearchParams& p, std::uint32_t poly, int kind, V3 pt, V3 travel,
                                          float r, float size, ContactSlot& out, bool& in_front) {
  const Float4 n4 = p.normals[poly];
  if (!(n4.w > 0.0f)) return false;
  const Int4 cn = p.corners[poly];
  PolygonFrame f = polygon_frame(p.xyz, cn, n4);
  // A shell's polygon has two sides: the particle meets the side it was on
  // at the start of the step (against the polygon's corners then),
  // whatever the order of the shell's nodes.
  const bool two_sided =
      p.polygon_element != nullptr && p.polygon_element[2 * std::int64_t{poly} + 1] == kShellElementType;
  // The side at the start of the step, against the polygon's plane then
  // (its corners then, oriented as its normal now).
  const V3 start = contact::sub(pt, travel);
  const V3 p0 = contact::v3(p.xyz_previous[cn.x]), p1 = contact::v3(p.xyz_previous[cn.y]),
           p2 = contact::v3(p.xyz_previous[cn.z]);
  V3 n0 = contact::cross(contact::sub(p1, p0), contact::sub(p2, p0));
  if (contact::dot(n0, f.n) < 0.0f) n0 = contact::scale(n0, -1.0f);
  const float before = contact::dot(n0, contact::sub(start, p2));
  if (two_sided && before < 0.0f) f.n = contact::scale(f.n, -1.0f);
  const bool crossed = two_sided || before >= 0.0f;
  float l[3];
  barycentric(f, pt, l);
  bool clamped = false;
  if (kind >= 3 && (l[0] < 0.0f || l[1] < 0.0f || l[2] < 0.0f)) {
    clamped = true;
    for (int a = 0; a < 3; ++a) l[a] = fmaxf(l[a], 0.0f);
    const float sum = l[0] + l[1] + l[2];
    if (sum != 0.0f)
      for (int a = 0; a < 3; ++a) l[a] = l[a] / sum;
  }
  const V3 C = contact::add(contact::add(contact::scale(f.x[0], l[0]), contact::scale(f.x[1], l[1])),
                            contact::scale(f.x[2], l[2]));
  const float s = contact::dot(f.n, contact::sub(C, pt));
  float tk[3] = {0.1f, 0.1f, 0.1f};
  if (s > 0.0f && p.c.time > 0.0f)
    for (int a = 0; a < 3; ++a) tk[a] = fminf(1.0f, s / f.t.h[a]) + 0.1f;
  for (int a = 0; a < 3; ++a)
    if (!(l[a] >= -tk[a])) return false;
  for (int a = 0; a < 3; ++a) {
    const float e = s > 0.0f ? ((cn.w & (1 << a)) != 0 ? 0.0f : fminf(0.2f * tk[a], 0.4f * s / f.t.h[a])) : tk[a];
    if (!(l[a] >= -e)) return false;
  }
  // Projection onto the curved face through its parent coordinates.
  const int type = static_cast<int>(p.polygon_type[poly]);
  const int m = contact::face_type_nodes(type);
  if (m == 0) return false;
  const std::uint32_t fs = p.polygon_face_start[poly];
  const Float2 u[3] = {p.parloc[3 * poly], p.parloc[3 * poly + 1], p.parloc[3 * poly + 2]};
  float w[16], wx[16], wy[16];
  float outside = 0.0f;
  V3 ns = f.n;
  for (int round = 0; round < 5; ++round) {
    const float xi = l[0] * u[0].x + l[1] * u[1].x + l[2] * u[2].x;
    const float eta = l[0] * u[0].y + l[1] * u[1].y + l[2] * u[2].y;
    contact::face_shape(type, xi, eta, w, wx, wy);
    outside = contact::outside_measure(type, xi, eta);
    V3 X = {0.0f, 0.0f, 0.0f}, t1 = {0.0f, 0.0f, 0.0f}, t2 = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < m; ++k) {
      const V3 x = contact::v3(p.xyz[p.face_nodes[fs + k]]);
      X = contact::add(X, contact::scale(x, w[k]));
      t1 = contact::add(t1, contact::scale(x, wx[k]));
      t2 = contact::add(t2, contact::scale(x, wy[k]));
    }
    const V3 mm = contact::cross(t1, t2);
    const float l2 = contact::dot(mm, mm);
    ns = l2 > 0.0f ? contact::scale(mm, 1.0f / sqrtf(l2)) : f.n;
    if (contact::dot(ns, f.n) < 0.0f) ns = contact::scale(ns, -1.0f);
    const V3 dv = contact::sub(X, pt);
    const V3 dt = contact::sub(dv, contact::scale(ns, contact::dot(dv, ns)));
    l[0] = l[0] - 0.5f * contact::dot(dt, f.t.e[0]) / f.t.h[0];
    l[1] = l[1] - 0.5f * contact::dot(dt, f.t.e[1]) / f.t.h[1];
    l[2] = 1.0f - l[0] - l[1];
  }
  if (!(outside <= 0.15f)) return false;
  const float xi = l[0] * u[0].x + l[1] * u[1].x + l[2] * u[2].x;
  const float eta = l[0] * u[0].y + l[1] * u[1].y + l[2] * u[2].y;
  contact::face_shape(type, xi, eta, w, nullptr, nullptr);
  V3 X = {0.0f, 0.0f, 0.0f}, X0 = {0.0f, 0.0f, 0.0f};
  for (int k = 0; k < m; ++k) {
    const std::uint32_t node = p.face_nodes[fs + k];
    X = contact::add(X, contact::scale(contact::v3(p.xyz[node]), w[k]));
    X0 = contact::add(X0, contact::scale(contact::v3(p.xyz_previous[node]), w[k]));
  }
  // A face whose outer side lies beyond the particle domain (a structure
  // face on a domain wall, facing out of the box) has no particle on that
  // side: a particle behind it came in through a neighbouring face and is
  // that face's contact, however near this one lies.
  const V3 outer = contact::add(X, contact::scale(ns, 0.5f * size));
  const float h = 0.5f * p.tolerance;
  const float xo[3] = {outer.x, outer.y, outer.z};
  for (int a = 0; a < 3; ++a)
    if (!(xo[a] >= p.c.lower[a] + h && xo[a] <= p.c.upper[a] - h)) return false;
  const float depth = contact::dot(ns, contact::sub(X, pt));
  const V3 q = contact::sub(travel, contact::sub(X, X0));
  const float qn = contact::dot(ns, q);
  const float qt = sqrtf(fmaxf(0.0f, contact::dot(q, q) - qn * qn));
  const float a = contact_allowance(r, qn, qt);
  const float hmin = fminf(fminf(f.t.h[0], f.t.h[1]), f.t.h[2]);
  if (!(depth > 0.0f)) {
    if (-depth < a) in_front = true;
    return false;
  }
  if (!(depth < a || depth < 0.001f * hmin + r)) return false;
  out.face = p.polygon_face[poly];
  out.depth = depth;
  if (!clamped) {
    out.normal = f.n;
  } else {
    const V3 d = contact::sub(C, pt);
    const float len = contact::length(d);
    out.normal = len > 0.0f ? contact::scale(d, 1.0f / len) : V3{0.0f, 0.0f, 0.0f};
    if (contact::dot(out.normal, f.n) < 0.0f) out.normal = contact::scale(out.normal, -1.0f);
  }
  out.point = C;
  out.offset = contact::length(contact::sub(C, pt));
  out.clamped = clamped;
  out.motion = contact::sub(X, X0);
  out.two_sided = two_sided;
  out.crossed = crossed;
  out.margin = out_of_face_margin(pt, p.c.origin);
  return true;
}

// The mean velocity that decides how far a gas particle bounces, as the
// host's gas contact forms it: the particle's own velocity and those of the
// gas and explosive particles in play within one gas cell size (hmax) of it
// on its side of the contact normal (further from the face), over the gas
// cells (the host's gas grid of the domain) within rho = hmax / 2 of it,
// rho shrunk by the cube root of 200 / N when its own gas cell holds N > 200
// particles, taken cell by cell (x outermost) until more than 200 are in.
// The particles of a gas cell come from the device cells that overlap it.
QGPU_HD inline std::int32_t gas_cell_index(const GasNeighbourGrid& g, int a, double x) {
  const double q = (x - g.gas_origin[a]) / g.gas_cell[a];
  if (!(q >= 0.0 && q < static_cast<double>(g.gas_counts[a]))) return 0;
  return static_cast<std::int32_t>(q) + 1;
}
QGPU_HD inline std::int32_t gas_cell_clamped(const GasNeighbourGrid& g, int a, double x) {
  const double q = (x - g.gas_origin[a]) / g.gas_cell[a];
  if (!(q >= 0.0)) return 1;
  if (!(q < static_cast<double>(g.gas_counts[a]))) return g.gas_counts[a];
  return static_cast<std::int32_t>(q) + 1;
}

// Visits the gas particles in play of gas cell (i, j, k) other than i0:
// with `sum` null it only counts them; else it adds the velocities of those
// within hmax of x on the side n points to.
QGPU_HD inline void gas_cell_visit(const FineSearchParams& p, std::int64_t i0, const std::int32_t cell[3],
                                   const Float4& x, V3 n, float hmax, V3* sum, int& count) {
  const GasNeighbourGrid& g = p.grid;
  std::int64_t lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    const double x0 = g.gas_origin[a] + (cell[a] - 1) * g.gas_cell[a];
    const double x1 = x0 + g.gas_cell[a];
    // Clamped to the grid before the conversion (a range beyond it, or not
    // a number, stays empty).
    const double top = static_cast<double>(g.grid_dims[a]) - 1.0;
    const double l = floor((x0 - g.grid_min[a]) / g.cell_size[a]), h = floor((x1 - g.grid_min[a]) / g.cell_size[a]);
    const bool overlaps = l <= top && h >= 0.0 && l <= h;
    lo[a] = overlaps ? static_cast<std::int64_t>(fmax(l, 0.0)) : 0;
    hi[a] = overlaps ? static_cast<std::int64_t>(fmin(h, top)) : -1;
  }
  for (std::int64_t cz = lo[2]; cz <= hi[2]; ++cz)
    for (std::int64_t cy = lo[1]; cy <= hi[1]; ++cy)
      for (std::int64_t cx = lo[0]; cx <= hi[0]; ++cx) {
        const std::int64_t c = (cz * g.grid_dims[1] + cy) * g.grid_dims[0] + cx;
        const std::uint32_t start = g.cell_start[c];
        if (start == 0xFFFFFFFFu) continue;
        const std::uint32_t end = g.cell_end[c];
        for (std::uint32_t k = start; k < end; ++k) {
          const std::uint32_t q = g.order[k];
          if (q == static_cast<std::uint32_t>(i0) || particle_kind(p.c, q) > 2 || g.state[q] != 0) continue;
          const Float4 xq = g.sorted_pos[k];
          const double xs[3] = {xq.x, xq.y, xq.z};
          bool in = true;
          for (int a = 0; a < 3; ++a) in = in && gas_cell_index(g, a, xs[a]) == cell[a];
          if (!in) continue;
          if (sum == nullptr) {
            ++count;
            continue;
          }
          const V3 d = {xq.x - x.x, xq.y - x.y, xq.z - x.z};
          const double dd = static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y +
                            static_cast<double>(d.z) * d.z;
          if (!(sqrt(dd) <= static_cast<double>(hmax)) || !(contact::dot(n, d) > 0.0f)) continue;
          const Float4 vq = g.sorted_vel[k];
          *sum = contact::add(*sum, V3{vq.x, vq.y, vq.z});
          ++count;
        }
      }
}

QGPU_HD inline V3 side_mean_velocity(const FineSearchParams& p, std::int64_t i, const Float4& x, const Float4& v,
                                     V3 n) {
  const GasNeighbourGrid& g = p.grid;
  const double xs[3] = {x.x, x.y, x.z};
  const double hmax = fmax(fmax(g.gas_cell[0], g.gas_cell[1]), g.gas_cell[2]);
  std::int32_t own[3];
  for (int a = 0; a < 3; ++a) own[a] = gas_cell_clamped(g, a, xs[a]);
  int in_cell = 0;
  gas_cell_visit(p, -1, own, x, n, 0.0f, nullptr, in_cell);
  double rho = 0.5 * hmax;
  if (in_cell > 200) rho *= cbrt(200.0 / in_cell);
  std::int32_t lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = gas_cell_clamped(g, a, xs[a] - rho);
    hi[a] = gas_cell_clamped(g, a, xs[a] + rho);
  }
  V3 sum = {v.x, v.y, v.z};
  int count = 1;
  for (std::int32_t ci = lo[0]; ci <= hi[0] && count <= 200; ++ci)
    for (std::int32_t cj = lo[1]; cj <= hi[1] && count <= 200; ++cj)
      for (std::int32_t ck = lo[2]; ck <= hi[2] && count <= 200; ++ck) {
        const std::int32_t cell[3] = {ci, cj, ck};
        gas_cell_visit(p, i, cell, x, n, static_cast<float>(hmax), &sum, count);
      }
  return contact::scale(sum, 1.0f / static_cast<float>(count));
}

// Finds the one or two nearest contacts of particle i on the candidate
// polygons and applies the response: gas and explosive particles are
// reflected at their nearest contact and put on the face; soil and material
// particles get penalty, damping and friction forces from both contacts.
// Writes the face keys of the two slots (the face count for an empty slot),
// the slot numbers as values and the slot forces the faces receive.
QGPU_HD inline void kernel_fine_search(const FineSearchParams& p, std::int64_t i) {
  const std::int64_t n = p.particles;
  const std::uint32_t count = p.counts[i];
  const auto write_keys = [&](std::uint32_t k0, std::uint32_t k1) {
    p.keys[i] = k0;
    p.keys[i + n] = k1;
    p.values[i] = static_cast<std::uint32_t>(i);
    p.values[i + n] = static_cast<std::uint32_t>(i + n);
  };
  if (count == 0 || p.skip[i] != 0) {
    write_keys(p.faces, p.faces);
    if (p.stiffness_rate != nullptr) p.stiffness_rate[i] = 0.0f;
    return;
  }
  const ParticleContactParams& c = p.c;
  const int kind = particle_kind(c, static_cast<std::uint64_t>(i));
  const Float4 q = p.positions[i];
  const Float4 qref = p.reference[i];
  const V3 pt = particle_point(c, q);
  const V3 travel = {q.x - qref.x, q.y - qref.y, q.z - qref.z};
  const float R = search_radius(kind, q, qref);
  const float r = R + p.tolerance;
  const float stiffness = q.w * q.w * p.penalty;
  ContactSlot slot[2];
  for (auto& s : slot) {
    s.face = -1;
    s.depth = 1e20f;
    s.offset = 0.0f;
    s.clamped = false;
    s.motion = {0.0f, 0.0f, 0.0f};
    s.two_sided = false;
    s.crossed = false;
    s.margin = 0.0f;
  }
  const std::uint32_t listed = count < p.limit ? count : p.limit;
  const bool gas = kind <= 2;
  bool in_front = false;
  for (std::uint32_t k = 0; k < listed; ++k) {
    const std::int32_t poly = p.candidates[static_cast<std::int64_t>(k) * n + i];
    if (poly < 0) continue;
    ContactSlot found;
    if (!particle_face_contact(p, static_cast<std::uint32_t>(poly), kind, pt, travel, r, q.w, found, in_front))
      continue;
    // A polygon outside the face table has no face to load.
    if (found.face < 0 || static_cast<std::uint32_t>(found.face) >= p.faces) continue;
    keep_nearest(slot, found, gas);
  }
  // A gas particle behind a face it did not cross is inside the structure
  // only when it is in front of no other face: below a thin plate it is
  // behind the plate's far face, and must not be put out there.
  if (gas && in_front && slot[0].face >= 0 && !slot[0].crossed) slot[0].face = -1;
  const float last_depth = p.depths[i];
  Float4 v = p.velocities[i];
  const float mass = v.w;
  V3 vel = {v.x, v.y, v.z};
  V3 position = pt;
  bool moved = false;
  V3 force = {0.0f, 0.0f, 0.0f};
  float depth = 0.0f;
  bool pressed = false;  // a penalty contact acts
  if (!gas) drop_contact_across_edge(slot);
  const int slots = gas ? 1 : 2;
  for (int k = 0; k < slots; ++k) {
    const ContactSlot& s = slot[k];
    if (!(s.face >= 0 && s.depth < last_depth + R)) continue;
    const V3 nc = s.normal;
    const float vn = contact::dot(vel, nc);
    // The face's normal velocity: bounce and damper act relative to it.
    const float wn = c.dt > 0.0f ? contact::dot(s.motion, nc) / c.dt : 0.0f;
    V3 f;
    if (gas) {
      // The bounce reverses the normal velocity relative to the face (a
      // moving face carries the particle with it), as far as the mean flow
      // towards the face allows; a particle already leaving the face, one
      // a moving face has overtaken, is not turned back into it.
      const float un = vn - wn;
      if (!(un < 0.0f)) {
        // A particle behind a shell that leaves it (its velocity changed
        // after the move that took it across) goes back to the side it
        // came from, without a bounce.
        if (s.two_sided) {
          position = contact::add(s.point, contact::scale(nc, s.margin));
          moved = true;
        }
        continue;
      }
      float vs;
      if (p.grid.cell_start != nullptr) {
        vs = contact::dot(side_mean_velocity(p, i, q, v, nc), nc);
      } else {
        const Float4 u4 = p.reference_velocities[i];
        vs = contact::dot({u4.x, u4.y, u4.z}, nc);
      }
      const float du = fminf(0.0f, fmaxf(un, vs)) - 2.0f * un;
      const V3 dv = contact::scale(nc, du);
      // The kinetic energy the bounce takes in the face's frame (none when
      // the normal velocity is fully reversed) becomes the particle's
      // internal energy: the face's work on the particle is the rest.
      if (p.internal_energy != nullptr) {
        const float after = un + du;
        p.internal_energy[i] += fmaxf(0.0f, 0.5f * mass * (un * un - after * after));
      }
      vel = contact::add(vel, dv);
      f = contact::scale(dv, mass / c.dt);
      position = contact::add(s.point, contact::scale(nc, s.margin));
      moved = true;
    } else {
      const float fn = stiffness * s.depth;
      // The damper acts on the normal velocity relative to the face: a
      // grain carried along by a moving face is not held back.
      f = contact::scale(nc, fn - (vn - wn) * sqrtf(stiffness * mass));
      const V3 vt = contact::sub(vel, contact::scale(nc, vn));
      const float vt_len = contact::length(vt);
      if (p.friction > 0.0f && vt_len != 0.0f) {
        const double bound = fmin(static_cast<double>(p.friction) * fabs(static_cast<double>(fn)) / vt_len,
                                  0.5 * static_cast<double>(mass) / static_cast<double>(c.dt));
        f = contact::sub(f, contact::scale(vt, static_cast<float>(bound)));
      }
      force = contact::add(force, f);
      pressed = true;
    }
    p.slot_forces[i + k * n] = {f.x, f.y, f.z, 0.0f};
    depth = fmaxf(depth, s.depth);
  }
  write_keys(slot[0].face >= 0 ? static_cast<std::uint32_t>(slot[0].face) : p.faces,
             slot[1].face >= 0 ? static_cast<std::uint32_t>(slot[1].face) : p.faces);
  p.depths[i] = depth;
  if (p.stiffness_rate != nullptr) p.stiffness_rate[i] = pressed && mass > 0.0f ? stiffness / mass : 0.0f;
  if (gas) {
    p.velocities[i] = {vel.x, vel.y, vel.z, mass};
    if (moved)
      p.positions[i] = {static_cast<float>(static_cast<double>(position.x) + c.origin[0]),
                        static_cast<float>(static_cast<double>(position.y) + c.origin[1]),
                        static_cast<float>(static_cast<double>(position.z) + c.origin[2]), q.w};
  } else {
    const Float4 a = p.particle_force[i];
    p.particle_force[i] = {a.x + force.x, a.y + force.y, a.z + force.z, 0.0f};
  }
}

// ----------------------------------------------------------- force phase

// Share of node slot j of a face type in a force spread evenly over the
// face (the consistent load of a uniform pressure).
QGPU_HD inline float face_node_weight(int type, int j) {
  switch (type) {
    case 0:
      return 1.0f / 3.0f;
    case 1:
      return 0.25f;
    case 2:
      return j < 3 ? 0.0f : 1.0f / 3.0f;
    case 3:
      return j < 4 ? 1.0f / 36.0f : j < 8 ? 1.0f / 9.0f : 4.0f / 9.0f;
    case 4:
      return j < 3 ? 1.0f / 30.0f : j < 9 ? 3.0f / 40.0f : 9.0f / 20.0f;
    case 5:
      return j < 4 ? 1.0f / 64.0f : j < 12 ? 3.0f / 64.0f : 9.0f / 64.0f;
    default:
      return 0.0f;
  }
}

struct FaceForceParams {
  const std::uint32_t* start;  // per face, over the sorted slot keys
  const std::uint32_t* end;
  const std::uint32_t* values;  // slot numbers sorted by face key
  const std::uint32_t* face_type;
  const std::uint32_t* entry_position;  // 16 per face, slot j of face b at j * faces + b
  Float4* entry_forces;
  const Float4* slot_forces;
  const float* depths;
  const std::uint32_t* output_index;
  Float4* impulse[4];  // gas, explosive, soil, material
  float* face_depth;
  std::uint32_t particles;
  std::uint32_t faces;
  ParticleContactParams c;
};
// Sums the forces of the contact slots on boundary face b (both slots of a
// soil or material particle, the nearest slot of a gas or explosive
// particle), books the impulse per kind and the largest particle depth in
// the face's output row, and spreads the total over the face's nodes.
QGPU_HD inline void kernel_face_force(const FaceForceParams& p, std::int64_t b) {
  const std::int64_t n = p.particles;
  V3 total = {0.0f, 0.0f, 0.0f};
  V3 impulse[4] = {};
  bool seen[4] = {false, false, false, false};
  float depth = 0.0f;
  const std::uint32_t s = p.start[b], e = p.end[b];
  for (std::uint32_t k = s; k < e; ++k) {
    const std::uint32_t v = p.values[k];
    if (v >= 2 * static_cast<std::uint64_t>(n)) continue;
    const std::int64_t particle = v < n ? static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v) - n;
    const int kind = particle_kind(p.c, static_cast<std::uint64_t>(particle));
    if (v >= n && kind <= 2) continue;
    const Float4 f4 = p.slot_forces[v];
    const V3 f = {f4.x, f4.y, f4.z};
    impulse[kind - 1] = contact::sub(impulse[kind - 1], contact::scale(f, p.c.dt));
    seen[kind - 1] = true;
    total = contact::add(total, f);
    depth = fmaxf(depth, p.depths[particle]);
  }
  const int type = static_cast<int>(p.face_type[b]);
  const int m = contact::face_type_nodes(type);
  for (int j = 0; j < m; ++j) {
    const float w = face_node_weight(type, j);
    p.entry_forces[p.entry_position[static_cast<std::int64_t>(j) * p.faces + b]] = {total.x * w, total.y * w,
                                                                                    total.z * w, 0.0f};
  }
  const std::uint32_t row = p.output_index[b];
  if (row >= p.faces) return;
  for (int k = 0; k < 4; ++k)
    if (seen[k]) p.impulse[k][row] = {impulse[k].x, impulse[k].y, impulse[k].z, 0.0f};
  p.face_depth[row] = depth;
}

struct SumForceParams {
  const std::uint32_t* start;
  const std::uint32_t* end;
  const Float4* entries;
  double* node_forces;
  std::uint32_t nodes;
};
// Takes the face entries of node i (in node order) off its force: the
// faces receive the reaction of what the particles got.
QGPU_HD inline void kernel_sum_force(const SumForceParams& p, std::int64_t i) {
  const std::uint32_t s = p.start[i], e = p.end[i];
  if (s == 0 && e == 0) return;
  double f[3] = {0.0, 0.0, 0.0};
  for (std::uint32_t k = s; k < e; ++k) {
    const Float4 x = p.entries[k];
    f[0] += static_cast<double>(x.x);
    f[1] += static_cast<double>(x.y);
    f[2] += static_cast<double>(x.z);
  }
  for (int a = 0; a < 3; ++a) p.node_forces[3 * i + a] -= f[a];
}

struct ForcesKeyParams {
  std::uint32_t* keys;
  std::uint32_t* values;
  const std::uint32_t* face_nodes;
  const std::uint32_t* face_start;
  const std::uint32_t* face_type;
  std::uint32_t sentinel;
  std::uint32_t faces;
};
// The 16 node slots of boundary face b as (node, slot) pairs; slots beyond
// the face type's nodes get the sentinel key. Sorted by key, the pairs
// group the face entries by node.
QGPU_HD inline void kernel_forces_key_index(const ForcesKeyParams& p, std::int64_t b) {
  const int m = contact::face_type_nodes(static_cast<int>(p.face_type[b]));
  const std::uint32_t s = p.face_start[b];
  for (int j = 0; j < 16; ++j) {
    const std::int64_t slot = static_cast<std::int64_t>(j) * p.faces + b;
    p.keys[slot] = j < m ? p.face_nodes[s + j] : p.sentinel;
    p.values[slot] = static_cast<std::uint32_t>(slot);
  }
}

}  // namespace particles_contact
