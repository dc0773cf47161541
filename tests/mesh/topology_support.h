// Test support: small meshes with their node-element connectivity, global
// face list and edge list, built the plain way (faces and edges matched by
// their corner sets) so that the face, point-location and node-constraint
// queries can be tested on them.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "core/mesh/faces.h"
#include "mesh_fixture.h"

// Local face corners (local node numbers, 0 for a triangle's fourth).
inline const int kTestTetFaces[4][4] = {{1, 3, 2, 0}, {1, 2, 4, 0}, {3, 4, 2, 0}, {1, 4, 3, 0}};
inline const int kTestHexFaces[6][4] = {{1, 5, 8, 4}, {2, 3, 7, 6}, {1, 2, 6, 5},
                                        {4, 8, 7, 3}, {1, 4, 3, 2}, {5, 6, 7, 8}};
inline const int kTestPrismFaces[5][4] = {{1, 4, 3, 2}, {2, 3, 6, 5}, {5, 6, 4, 1}, {1, 2, 5, 0}, {3, 4, 6, 0}};

struct FaceOwner {
  int e, type, local;
};

struct FaceData {
  std::array<int, 4> corners{};
  int hi = 0, lo = 0;
  std::vector<int> further;
  std::vector<FaceOwner> owners;
};

struct EdgeData {
  int e1, e2, i1, i2, hi, lo;
};

class TopologyPools : public MeshPools {
 protected:
  static int local_face_count(int type) { return kTypeFaces[type - 1]; }

  static const int* local_face(int type, int k) {
    switch (solid_family(type)) {
      case 0: return kTestTetFaces[k - 1];
      case 1: return kTestHexFaces[k - 1];
      default: return kTestPrismFaces[k - 1];
    }
  }

  // Face type of local face k of an element type.
  static int face_kind(int type, int k) {
    const int order = (type - 1) / 2 + 1;  // 1 linear, 2 quadratic, 3 cubic (types 1-6)
    switch (solid_family(type)) {
      case 0: return 2 * ((type + 1) / 2) - 1;               // tetl 1, tetq 3, tetc 5
      case 1: return 2 * order;                              // hexl 2, hexq 4, hexc 6
      default: return k <= 3 ? 2 * (type - 6) : 2 * (type - 6) - 1;  // prisms
    }
  }

  static int node_of(int e, int type, int local) {
    return pool_i[element_arrays::node.base(type) + std::int64_t{e - 1} * kTypeNodes[type - 1] + local - 1];
  }

  // Node-element connectivity over the corner nodes of every element.
  static void build_connectivity() {
    const int n = model_counts.node_count;
    std::vector<std::vector<std::array<int, 2>>> around(n + 1);
    for (int type = 1; type <= 9; ++type)
      for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e)
        for (int c = 1; c <= kTypeCorners[type - 1]; ++c) {
          const int node = node_of(e, type, c);
          if (node > 0) around[node].push_back({e, type});
        }
    std::size_t pairs = 0;
    for (auto& a : around) pairs += a.size();
    extend("ip_node_ccon1", n + 1, "i");
    extend("ip_node_ccon2", static_cast<std::int64_t>(2 * pairs + 2), "i");
    int next = 1;
    for (int node = 1; node <= n; ++node) {
      pool_i[ip_node_ccon1 + node - 1] = next;
      for (auto& p : around[node]) {
        pool_i[ip_node_ccon2 + 2 * (next - 1)] = p[0];
        pool_i[ip_node_ccon2 + 2 * (next - 1) + 1] = p[1];
        ++next;
      }
    }
    pool_i[ip_node_ccon1 + n] = next;
  }

  // Faces of all elements matched by their corner sets, in type order
  // tetl, hexl, pril, tetq, hexq, priq, tetc, hexc, pric; no further nodes.
  static std::vector<FaceData> find_faces() {
    std::vector<FaceData> faces;
    for (int type : {1, 2, 7, 3, 4, 8, 5, 6, 9})
      for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e)
        for (int k = 1; k <= local_face_count(type); ++k) {
          const int* lf = local_face(type, k);
          std::array<int, 4> c{};
          for (int i = 0; i < 4; ++i) c[i] = lf[i] != 0 ? node_of(e, type, lf[i]) : 0;
          std::array<int, 4> key = c;
          std::sort(key.begin(), key.end());
          const int kind = face_kind(type, k);
          bool found = false;
          for (auto& f : faces) {
            std::array<int, 4> other = f.corners;
            std::sort(other.begin(), other.end());
            if (other != key) continue;
            f.owners.push_back({e, type, k});
            f.hi = std::max(f.hi, kind);
            f.lo = std::min(f.lo, kind);
            found = true;
            break;
          }
          if (!found) {
            FaceData f;
            f.corners = c;
            f.hi = f.lo = kind;
            f.owners.push_back({e, type, k});
            faces.push_back(f);
          }
        }
    return faces;
  }

  // Allocates and fills the face list and the per-face arrays (external flag
  // 1 for one owner, else 0; area, centre and normal zero) and the element
  // face tables.
  static void install_faces(const std::vector<FaceData>& faces) {
    const int count = static_cast<int>(faces.size());
    std::size_t further = 0, pairs = 0;
    for (auto& f : faces) {
      further += f.further.size();
      pairs += f.owners.size();
    }
    extend("ip_face_1", 6 * count, "i");
    extend("ip_face_2", count + 1, "i");
    extend("ip_face_3", static_cast<std::int64_t>(2 * pairs + 2), "i");
    extend("ip_face_4", count + 1, "i");
    extend("ip_face_5", static_cast<std::int64_t>(further + 1), "i");
    extend("ip_face_ext", count, "i");
    extend("ip_face_geofree", count, "i");
    extend("ip_face_area", count, "r");
    extend("ip_face_center", 3 * count, "r");
    extend("ip_face_norm", 3 * count, "r");
    int pair = 1, node = 1;
    for (int f = 1; f <= count; ++f) {
      const FaceData& s = faces[f - 1];
      for (int i = 0; i < 4; ++i) pool_i[ip_face_1 + 6 * (f - 1) + i] = s.corners[i];
      pool_i[ip_face_1 + 6 * (f - 1) + 4] = s.hi;
      pool_i[ip_face_1 + 6 * (f - 1) + 5] = s.lo;
      pool_i[ip_face_2 + f - 1] = pair;
      for (auto& o : s.owners) {
        pool_i[ip_face_3 + 2 * (pair - 1)] = o.e;
        pool_i[ip_face_3 + 2 * (pair - 1) + 1] = o.type;
        ++pair;
        if (o.type == ELEMENT_SHELL) {
          pool_i[ip_shell_face + o.e - 1] = f;
        } else {
          const int k = kTypeFaces[o.type - 1];
          pool_i[element_arrays::face.base(o.type) + std::int64_t{o.e - 1} * k + o.local - 1] = f;
        }
      }
      pool_i[ip_face_4 + f - 1] = node;
      for (int x : s.further) pool_i[ip_face_5 + (node++) - 1] = x;
      pool_i[ip_face_ext + f - 1] = s.owners.size() == 1 ? 1 : 0;
    }
    pool_i[ip_face_2 + count] = pair;
    pool_i[ip_face_4 + count] = node;
    model_counts.face_count = count;
  }

  static void install_edges(const std::vector<EdgeData>& edges) {
    const int count = static_cast<int>(edges.size());
    extend("ip_edge_1", 6 * count + 6, "i");
    for (int k = 0; k < count; ++k) {
      const EdgeData& s = edges[k];
      const int v[6] = {s.e1, s.e2, s.i1, s.i2, s.hi, s.lo};
      for (int j = 0; j < 6; ++j) pool_i[ip_edge_1 + 6 * k + j] = v[j];
    }
    model_counts.edge_count = count;
  }

  // Index of the face with these corners in a list (1-based), 0 when absent.
  static int face_index(const std::vector<FaceData>& faces, std::array<int, 4> corners) {
    std::sort(corners.begin(), corners.end());
    for (std::size_t f = 0; f < faces.size(); ++f) {
      std::array<int, 4> c = faces[f].corners;
      std::sort(c.begin(), c.end());
      if (c == corners) return static_cast<int>(f) + 1;
    }
    return 0;
  }
};
