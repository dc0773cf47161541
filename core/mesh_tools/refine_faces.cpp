// The refinement face table: building it, the searches over it, the
// classification of faces and the one-element-thick layers of hexahedra.
#include "core/mesh_tools/refine_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/mesh/tensor_math.h"

namespace {

// Corners of a query with signs dropped and a missing fourth corner filled.
void absolute_corners(const std::int32_t in[4], std::int32_t out[4]) {
  for (int j = 0; j < 4; ++j) out[j] = std::abs(in[j]);
  if (out[3] == 0) out[3] = out[2];
}

bool is_triangle(const std::int32_t c[4]) { return c[3] == c[2]; }

// The face's distinct corners in ascending order (a triangle's fourth is 0),
// so that two faces on the same corners have the same key in any order.
struct CornerKey {
  std::int32_t v[4];
  bool operator==(const CornerKey&) const = default;
};
CornerKey corner_key(const std::int32_t c[4]) {
  CornerKey k{{c[0], c[1], c[2], is_triangle(c) ? 0 : c[3]}};
  const int n = is_triangle(c) ? 3 : 4;
  std::sort(k.v, k.v + n);
  return k;
}

std::int32_t smallest(const std::int32_t c[4]) { return std::min(std::min(c[0], c[1]), std::min(c[2], c[3])); }

// Calls visit(face, absolute corners) for the faces of the group of node k
// until it returns true; returns that face or 0.
template <typename Visit>
int scan_group(const RefineFaceTable& t, std::int32_t k, Visit&& visit) {
  if (k < 1 || k > t.node_count) return 0;
  for (int f = t.min_ptr[k - 1]; f < t.min_ptr[k]; ++f) {
    std::int32_t s[4];
    absolute_corners(t.face(f), s);
    if (visit(f, s)) return f;
  }
  return 0;
}

// Calls add(family element index, local face corners, part, refined) for
// every face of every solid in table order.
template <typename Add>
void for_each_solid_face(const RefineSolids& s, Add&& add) {
  for (int e = 0; e < s.tet_count; ++e)
    for (const auto& face : kTetFaces) {
      std::int32_t c[4];
      for (int j = 0; j < 4; ++j) c[j] = s.tet_nodes[4 * e + face[j]];
      add(c, s.tet_part[e], s.tet_refined[e] != 0);
    }
  for (int e = 0; e < s.prism_count; ++e)
    for (const auto& face : kPrismFaces) {
      std::int32_t c[4];
      for (int j = 0; j < 4; ++j) c[j] = s.prism_nodes[6 * e + face[j]];
      add(c, s.prism_part[e], s.prism_refined[e] != 0);
    }
  for (int e = 0; e < s.hex_count; ++e)
    for (const auto& face : kHexFaces) {
      std::int32_t c[4];
      for (int j = 0; j < 4; ++j) c[j] = s.hex_nodes[8 * e + face[j]];
      add(c, s.hex_part[e], s.hex_refined[e] != 0);
    }
}

// The distinct corners under which a face is listed at its nodes: a
// triangle face of a tetrahedron at its three corners, every other face at
// its four stored corners.
int listed_corners(bool tetrahedron) { return tetrahedron ? 3 : 4; }

}  // namespace

void build_refine_face_table(const RefineSolids& solids, int node_count, RefineFaceTable& t) {
  const int faces = 4 * solids.tet_count + 5 * solids.prism_count + 6 * solids.hex_count;
  const std::size_t n = static_cast<std::size_t>(node_count);
  t.face_count = faces;
  t.node_count = node_count;
  t.corners.assign(4 * static_cast<std::size_t>(faces), 0);
  t.part.assign(static_cast<std::size_t>(faces) + 1, 0);
  t.kind.assign(static_cast<std::size_t>(faces) + 1, 0);
  t.hexes.assign(4 * (static_cast<std::size_t>(faces) + 1), 0);
  t.level.assign(2 * (static_cast<std::size_t>(faces) + 1), 0);
  t.interface_flags.assign(2 * (static_cast<std::size_t>(faces) + 1), 0);

  // Counts per smallest corner and per listed corner, then their running
  // ends; each face takes the current end of its groups, which moves down.
  std::vector<std::int32_t> group_end(n + 1, 0), list_end(n + 1, 0);
  int face_index = 0;
  const int tet_faces = 4 * solids.tet_count;
  for_each_solid_face(solids, [&](const std::int32_t* c, std::int32_t, bool) {
    const bool tet = face_index++ < tet_faces;
    ++group_end[static_cast<std::size_t>(smallest(c))];
    for (int j = 0; j < listed_corners(tet); ++j) ++list_end[static_cast<std::size_t>(c[j])];
  });
  for (std::size_t k = 1; k <= n; ++k) {
    group_end[k] += group_end[k - 1];
    list_end[k] += list_end[k - 1];
  }
  t.node_face_list.assign(static_cast<std::size_t>(list_end[n]), 0);
  face_index = 0;
  for_each_solid_face(solids, [&](const std::int32_t* c, std::int32_t part, bool refined) {
    const bool tet = face_index++ < tet_faces;
    const int f = group_end[static_cast<std::size_t>(smallest(c))]--;
    std::int32_t* stored = t.corners.data() + 4 * static_cast<std::size_t>(f - 1);
    for (int j = 0; j < 4; ++j) stored[j] = refined ? c[j] : -c[j];
    t.part[static_cast<std::size_t>(f)] = part;
    for (int j = 0; j < listed_corners(tet); ++j)
      t.node_face_list[static_cast<std::size_t>(list_end[static_cast<std::size_t>(c[j])]-- - 1)] = f;
  });
  // Each end now stands one before its group: entry k-1 of the pointers is
  // the first face of node k, entry k one past its last.
  t.min_ptr.assign(n + 1, 0);
  t.node_face_ptr.assign(n + 1, 0);
  for (std::size_t k = 0; k <= n; ++k) {
    t.min_ptr[k] = (k < n ? group_end[k + 1] : faces) + 1;
    t.node_face_ptr[k] = (k < n ? list_end[k + 1] : static_cast<std::int32_t>(t.node_face_list.size())) + 1;
  }
}

int find_face_by_corner_set(const RefineFaceTable& t, const std::int32_t corners[4]) {
  std::int32_t q[4];
  absolute_corners(corners, q);
  return scan_group(t, smallest(q), [&](int, const std::int32_t* s) {
    for (const std::int32_t v : q)
      if (v != s[0] && v != s[1] && v != s[2] && v != s[3]) return false;
    return true;
  });
}

int find_face_by_corner_order(const RefineFaceTable& t, const std::int32_t corners[4]) {
  std::int32_t q[4];
  absolute_corners(corners, q);
  return scan_group(t, smallest(q), [&](int, const std::int32_t* s) {
    return s[0] == q[0] && s[1] == q[1] && s[2] == q[2] && s[3] == q[3];
  });
}

int classify_face(const RefineFaceTable& t, const std::int32_t corners[4], std::int32_t part_id) {
  std::int32_t q[4];
  absolute_corners(corners, q);
  const CornerKey key = corner_key(q);
  int same = 0;
  scan_group(t, smallest(q), [&](int f, const std::int32_t* s) {
    if (t.part[static_cast<std::size_t>(f)] == part_id && corner_key(s) == key) ++same;
    return false;
  });
  return same == 1 ? 1 : same == 2 ? 0 : -1;
}

int find_twin_face(const RefineFaceTable& t, int face) {
  std::int32_t q[4];
  absolute_corners(t.face(face), q);
  const CornerKey key = corner_key(q);
  const std::int32_t part = t.part[static_cast<std::size_t>(face)];
  return scan_group(t, smallest(q), [&](int f, const std::int32_t* s) {
    if (f == face || t.part[static_cast<std::size_t>(f)] != part || !(corner_key(s) == key)) return false;
    return s[0] != q[0] || s[1] != q[1] || s[2] != q[2] || s[3] != q[3];
  });
}

void face_normal_by_diagonals(const std::int32_t corners[4], const double* node_reals, double normal[3]) {
  std::int32_t c[4];
  absolute_corners(corners, c);
  const auto x = [&](int j) { return node_reals + 5 * static_cast<std::size_t>(c[j] - 1); };
  double a[3], b[3];
  for (int d = 0; d < 3; ++d) {
    a[d] = x(2)[d] - x(0)[d];
    b[d] = x(3)[d] - x(1)[d];
  }
  cross_product(a, b, normal);
  double length = 0.0;
  normalize_vector(normal, length);
}

int classify_refine_faces(RefineFaceTable& t) {
  for (int f = 1; f <= t.face_count; ++f) {
    const int kind = classify_face(t, t.face(f), t.part[static_cast<std::size_t>(f)]);
    if (kind < 0) return f;
    t.kind[static_cast<std::size_t>(f)] = static_cast<std::int8_t>(kind);
  }
  return 0;
}

void build_hexahedron_layers(const RefineSolids& solids, const double* node_reals, RefineFaceTable& t,
                             std::vector<std::int8_t>& thin) {
  const int hexes = solids.hex_count;
  std::vector<std::int32_t> entry(6 * static_cast<std::size_t>(hexes), 0);
  const auto local_face = [&](int h, int g, std::int32_t c[4]) {
    for (int j = 0; j < 4; ++j) c[j] = solids.hex_nodes[8 * static_cast<std::size_t>(h) + kHexFaces[g][j]];
  };
  for (int h = 0; h < hexes; ++h)
    for (int g = 0; g < 6; ++g) {
      std::int32_t c[4];
      local_face(h, g, c);
      const int f = find_face_by_corner_set(t, c);
      entry[6 * static_cast<std::size_t>(h) + g] = f;
      if (f == 0) continue;
      std::int32_t* on = t.hexes.data() + 4 * static_cast<std::size_t>(f);
      if (on[0] == 0) {
        on[0] = h + 1;
        on[2] = 2;
      } else {
        on[1] = h + 1;
        on[3] = 2;
      }
    }
  thin.assign(3 * static_cast<std::size_t>(hexes), 0);
  std::vector<double> normals;
  for (int h = 0; h < hexes; ++h) {
    normals.clear();
    for (int g = 0; g < 6; ++g) {
      const int f = entry[6 * static_cast<std::size_t>(h) + g];
      if (f == 0) continue;
      const std::int32_t* on = t.hexes.data() + 4 * static_cast<std::size_t>(f);
      const int neighbour = on[0] == h + 1 ? on[1] : on[0];
      if (neighbour == 0) continue;
      bool open[6];
      for (int k = 0; k < 6; ++k) {
        const int fk = entry[6 * static_cast<std::size_t>(neighbour - 1) + k];
        open[k] = fk == 0 || t.hexes[4 * static_cast<std::size_t>(fk) + 1] == 0;
      }
      for (int d = 0; d < 3; ++d) {
        if (!open[2 * d] || !open[2 * d + 1]) continue;
        std::int32_t c[4];
        local_face(neighbour - 1, 2 * d + 1, c);
        double n[3];
        face_normal_by_diagonals(c, node_reals, n);
        normals.insert(normals.end(), n, n + 3);
      }
    }
    for (int g = 0; g < 6; ++g) {
      std::int32_t c[4];
      local_face(h, g, c);
      double n[3];
      face_normal_by_diagonals(c, node_reals, n);
      for (std::size_t k = 0; k < normals.size(); k += 3)
        if (std::fabs(dot_product(n, normals.data() + k)) > 0.3) thin[3 * static_cast<std::size_t>(h) + g / 2] = 1;
    }
  }
}
