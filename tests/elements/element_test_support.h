// Test support of the element kernels: fresh pools with the per-type arrays
// the kernels use, small patch meshes of every solid type (cells of a grid,
// split into tetrahedra or prisms, with the higher-order nodes placed by
// their natural coordinates), and the set-up and step sequences the stage
// drivers will run.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/elements/damping.h"
#include "core/elements/element_kinematics.h"
#include "core/elements/internal_forces.h"
#include "core/elements/solid_arrays.h"
#include "core/elements/solid_rules.h"
#include "core/elements/strain_increment.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"

namespace element_test {

inline const char* const kNames[9] = {"tetl", "hexl", "tetq", "hexq", "tetc", "hexc", "pril", "priq", "pric"};

inline std::string type_name(const ::testing::TestParamInfo<int>& info) { return kNames[info.param - 1]; }

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>;  // by columns

inline Mat3 identity3() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

inline Vec3 mat_vec(const Mat3& a, const Vec3& x) {
  return {a[0] * x[0] + a[3] * x[1] + a[6] * x[2], a[1] * x[0] + a[4] * x[1] + a[7] * x[2],
          a[2] * x[0] + a[5] * x[1] + a[8] * x[2]};
}

inline Mat3 product(const Mat3& a, const Mat3& b) {
  Mat3 c{};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) c[i + 3 * j] += a[i + 3 * k] * b[k + 3 * j];
  return c;
}

// Rotation by `angle` about a (normalised) axis.
inline Mat3 rotation(Vec3 axis, double angle) {
  const double len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  for (double& v : axis) v /= len;
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  const double x = axis[0], y = axis[1], z = axis[2];
  return {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, t * x * y - s * z, t * y * y + c,
          t * y * z + s * x, t * x * z + s * y, t * y * z - s * x, t * z * z + c};
}

// A small deterministic generator.
struct Lcg {
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  double next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
  }
  double symmetric(double a) { return (2.0 * next() - 1.0) * a; }
};

// Natural coordinates of node a (from 0) of a type: (xi, eta, zeta) for
// hexahedra, (L1..L4) for tetrahedra, (L1, L2, L3, zeta) for prisms.
inline std::array<double, 4> node_natural(int type, int a) {
  using namespace shape_detail;
  std::array<double, 4> p{};
  switch (solid_family(type)) {
    case 1: {
      if (type == ELEMENT_HEXL) {
        constexpr int s[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                 {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
        for (int i = 0; i < 3; ++i) p[i] = s[a][i];
      } else if (type == ELEMENT_HEXQ) {
        constexpr double g[3] = {-1.0, 0.0, 1.0};
        const Position3 q = kHexqPositions.p[a];
        p = {g[q.i], g[q.j], g[q.k], 0.0};
      } else {
        constexpr double g[4] = {-1.0, -1.0 / 3.0, 1.0 / 3.0, 1.0};
        const Position3 q = kHexcPositions.p[a];
        p = {g[q.i], g[q.j], g[q.k], 0.0};
      }
      break;
    }
    case 0: {
      if (a < 4) {
        p[a] = 1.0;
      } else if (type == ELEMENT_TETQ) {
        p[kTetqEdges[a - 4][0]] = 0.5;
        p[kTetqEdges[a - 4][1]] = 0.5;
      } else if (a < 16) {
        p[kTetcEdges[a - 4][0]] = 2.0 / 3.0;
        p[kTetcEdges[a - 4][1]] = 1.0 / 3.0;
      } else {
        for (int i = 0; i < 3; ++i) p[kTetcFaces[a - 16][i]] = 1.0 / 3.0;
      }
      break;
    }
    default: {
      if (type == ELEMENT_PRIL) {
        constexpr int corner[6] = {0, 1, 1, 0, 2, 2};
        constexpr double level[6] = {-1, -1, 1, 1, -1, 1};
        p[corner[a]] = 1.0;
        p[3] = level[a];
      } else if (type == ELEMENT_PRIQ) {
        const PrismNode n = kPriqNodes[a];
        constexpr int edges[3][2] = {{0, 1}, {1, 2}, {0, 2}};
        if (n.tri < 3) {
          p[n.tri] = 1.0;
        } else {
          p[edges[n.tri - 3][0]] = 0.5;
          p[edges[n.tri - 3][1]] = 0.5;
        }
        p[3] = n.level - 1.0;
      } else {
        const PrismNode n = kPricNodes[a];
        constexpr int edges[6][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};
        if (n.tri < 3) {
          p[n.tri] = 1.0;
        } else if (n.tri < 9) {
          p[edges[n.tri - 3][0]] = 2.0 / 3.0;
          p[edges[n.tri - 3][1]] = 1.0 / 3.0;
        } else {
          p[0] = p[1] = p[2] = 1.0 / 3.0;
        }
        constexpr double level[4] = {-1.0, -1.0 / 3.0, 1.0 / 3.0, 1.0};
        p[3] = level[n.level];
      }
      break;
    }
  }
  return p;
}

// The point in the convention of shape_values_solid (the linear prism reads
// (L3, L2, -, zeta)).
inline std::array<double, 4> shape_point(int type, const std::array<double, 4>& p) {
  if (type == ELEMENT_PRIL) return {p[2], p[1], 0.0, p[3]};
  return p;
}

struct PatchMesh {
  std::vector<Vec3> x;                  // node coordinates
  std::vector<std::vector<int>> nodes;  // per element, node numbers from 1
};

// Elements of `type` filling nx x ny x nz unit cubes: hexahedra one per
// cell, tetrahedra six per cell (around the cell diagonal), prisms two per
// cell. Cell corners move by up to corner_jitter, every node afterwards by up
// to node_jitter (curved higher-order elements); the whole mesh is then
// mapped by `map`.
inline PatchMesh make_block(int type, int nx, int ny, int nz, double corner_jitter = 0.0, double node_jitter = 0.0,
                            const Mat3& map = identity3()) {
  Lcg rng;
  const int gx = nx + 1, gy = ny + 1, gz = nz + 1;
  std::vector<Vec3> grid(static_cast<std::size_t>(gx * gy * gz));
  for (int k = 0; k < gz; ++k)
    for (int j = 0; j < gy; ++j)
      for (int i = 0; i < gx; ++i)
        grid[(k * gy + j) * gx + i] = {i + rng.symmetric(corner_jitter), j + rng.symmetric(corner_jitter),
                                       k + rng.symmetric(corner_jitter)};
  PatchMesh mesh;
  std::map<std::tuple<long, long, long>, int> index;
  auto node_at = [&](const Vec3& x) {
    const auto key = std::make_tuple(std::lround(x[0] * 1e6), std::lround(x[1] * 1e6), std::lround(x[2] * 1e6));
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    mesh.x.push_back(x);
    const int n = static_cast<int>(mesh.x.size());
    index[key] = n;
    return n;
  };
  const int nn = kTypeNodes[type - 1];
  auto add = [&](auto position) {
    std::vector<int> list(nn);
    for (int a = 0; a < nn; ++a) list[a] = node_at(position(node_natural(type, a)));
    mesh.nodes.push_back(list);
  };
  constexpr int kOffsets[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        Vec3 c[8];
        for (int v = 0; v < 8; ++v)
          c[v] = grid[((k + kOffsets[v][2]) * gy + j + kOffsets[v][1]) * gx + i + kOffsets[v][0]];
        switch (solid_family(type)) {
          case 1:
            add([&](const std::array<double, 4>& p) {
              double n[8];
              const double q[4] = {p[0], p[1], p[2], 0.0};
              shape_functions_hexl(q, n);
              Vec3 x{};
              for (int v = 0; v < 8; ++v)
                for (int d = 0; d < 3; ++d) x[d] += n[v] * c[v][d];
              return x;
            });
            break;
          case 0: {
            constexpr int kTets[6][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6},
                                         {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};
            for (const auto& t : kTets) {
              Vec3 corner[4] = {c[t[0]], c[t[1]], c[t[2]], c[t[3]]};
              double j[9];
              for (int d = 0; d < 3; ++d) {
                j[d] = corner[1][d] - corner[0][d];
                j[d + 3] = corner[2][d] - corner[0][d];
                j[d + 6] = corner[3][d] - corner[0][d];
              }
              if (det_3x3(j) < 0.0) std::swap(corner[2], corner[3]);
              add([&](const std::array<double, 4>& p) {
                Vec3 x{};
                for (int v = 0; v < 4; ++v)
                  for (int d = 0; d < 3; ++d) x[d] += p[v] * corner[v][d];
                return x;
              });
            }
            break;
          }
          default: {
            constexpr int kTriangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto& t : kTriangles) {
              Vec3 bottom[3] = {c[t[0]], c[t[1]], c[t[2]]};
              Vec3 top[3] = {c[t[0] + 4], c[t[1] + 4], c[t[2] + 4]};
              // Sound orientation: (C3 - C1) x (C2 - C1) along the prism axis.
              Vec3 a{}, b{}, up{};
              for (int d = 0; d < 3; ++d) {
                a[d] = bottom[2][d] - bottom[0][d];
                b[d] = bottom[1][d] - bottom[0][d];
                up[d] = top[0][d] - bottom[0][d];
              }
              double n[3];
              cross_product(a.data(), b.data(), n);
              if (dot_product(n, up.data()) < 0.0) {
                std::swap(bottom[1], bottom[2]);
                std::swap(top[1], top[2]);
              }
              add([&](const std::array<double, 4>& p) {
                const double lo = (1.0 - p[3]) / 2.0, hi = (1.0 + p[3]) / 2.0;
                Vec3 x{};
                for (int v = 0; v < 3; ++v)
                  for (int d = 0; d < 3; ++d) x[d] += p[v] * (lo * bottom[v][d] + hi * top[v][d]);
                return x;
              });
            }
            break;
          }
        }
      }
  for (Vec3& x : mesh.x) {
    for (double& v : x) v += rng.symmetric(node_jitter);
    x = mat_vec(map, x);
  }
  return mesh;
}

// A cube of cells x cells x cells cells (make_block).
inline PatchMesh make_patch(int type, int cells, double corner_jitter = 0.0, double node_jitter = 0.0,
                            const Mat3& map = identity3()) {
  return make_block(type, cells, cells, cells, corner_jitter, node_jitter, map);
}

// Elements of a patch per cell: 1 hexahedron, 6 tetrahedra, 2 prisms.
inline int elements_per_cell(int type) { return solid_family(type) == 0 ? 6 : (solid_family(type) == 1 ? 1 : 2); }

// Volume the kinematics give an affine element of exact volume V: the
// rounded weights of some rules do not sum to the exact measure.
inline double rule_volume_factor(int type) {
  double sum = 0.0;
  for (int k = 1; k <= kTypePoints[type - 1]; ++k) sum += solid_rule_weight(type, k);
  switch (solid_family(type)) {
    case 0:
      return 6.0 * sum;
    case 1:
      return sum / 8.0;
    default:
      return sum;
  }
}

// Erosions reported through the hook: (element, type, code).
inline std::vector<std::array<int, 3>>& erosions() {
  static std::vector<std::array<int, 3>> list;
  return list;
}

class ElementPools : public ::testing::Test {
 protected:
  void SetUp() override {
    db_reset_slot_tables();
    db_init();
    reset_model_counts();
    reset_damping_state();
    erosions().clear();
    with_initial_fmat = true;
    set_erode_element_hook([](int e, int type, int code) {
      erosions().push_back({e, type, code});
      pool_i[element_arrays::fail.base(type) + e - 1] = 1;
    });
  }
  void TearDown() override {
    set_erode_element_hook(nullptr);
    reset_damping_state();
  }

  // add_type allocates ini_fmat (set-up does so only for a model that sets an
  // initial deformation).
  static inline bool with_initial_fmat = true;

  static void extend(const std::string& name, std::int64_t n, const char* letter) {
    if (n > 0) db_extend_long(name, 1, n, letter);
  }

  // Nodes, one part of material 1 with stored type `material` and density
  // `density`, and `count` elements of the type.
  static void allocate(int type, int count, int nodes, int material = 1, double density = 1.0) {
    for (const char* q : {"ip_node_coord", "ip_node_ini_coord", "ip_node_velo", "ip_node_force", "ip_node_dforce"})
      extend(q, 3 * std::int64_t{nodes}, "r");
    extend("ip_node_mass", nodes, "r");
    extend("ip_node_addmass", nodes, "r");
    model_counts.node_count = nodes;
    extend("ip_part_matid", 1, "i");
    extend("ip_mat_type", 1, "i");
    extend("ip_mat_parm", 100, "r");
    pool_i[ip_part_matid] = 1;
    pool_i[ip_mat_type] = material;
    pool_r[ip_mat_parm] = density;
    model_counts.part_count = 1;
    model_counts.material_count = 1;
    add_type(type, count);
  }

  static void add_type(int type, int count) {
    const int t = type - 1, p = kTypePoints[t];
    const std::string pre = std::string("ip_") + kNames[t] + "_";
    const std::int64_t c = count, points = c * p;
    extend(pre + "node", c * kTypeNodes[t], "i");
    for (const char* q : {"fail", "pid", "inifmat_flg"}) extend(pre + q, c, "i");
    extend(pre + "esize", c, "r");
    extend(pre + "stiffness", 6 * c, "r");
    extend(pre + "size_sf", 4 * c, "r");
    const int g = solid_rule_columns(type) * 3;
    extend(pre + "dxi_dx", type == ELEMENT_TETL ? 12 * c : g * points, "r");
    extend(pre + "dxi_dy", type == ELEMENT_TETL ? 12 * c : g * points, "r");
    for (const char* q : {"volume", "inivol"}) extend(pre + q, points, "r");
    for (const char* q : {"fmat", "ini_fmat", "rmat"})
      if (with_initial_fmat || std::string_view(q) != "ini_fmat") extend(pre + q, 9 * points, "r");
    for (const char* q : {"umat", "strain", "deps", "stress"}) extend(pre + q, 6 * points, "r");
    model_counts.element_type_counts[t] = count;
    for (int e = 0; e < count; ++e) pool_i[element_arrays::pid.base(type) + e] = 1;
    const SolidArrays a = solid_arrays(type);
    for (int e = 0; e < count; ++e) {
      double* s = const_cast<double*>(a.size_sf) + 4 * e;
      s[0] = s[1] = s[2] = 0.0;
      s[3] = 1.0;
    }
  }

  // Places a patch mesh of the type in fresh pools.
  static void install(int type, const PatchMesh& mesh, int material = 1) {
    const int count = static_cast<int>(mesh.nodes.size());
    allocate(type, count, static_cast<int>(mesh.x.size()), material);
    const SolidArrays a = solid_arrays(type);
    int* node = const_cast<int*>(a.node);
    for (int e = 0; e < count; ++e)
      for (int i = 0; i < kTypeNodes[type - 1]; ++i) node[e * kTypeNodes[type - 1] + i] = mesh.nodes[e][i];
    set_coordinates(mesh.x);
    for (std::size_t n = 0; n < mesh.x.size(); ++n)
      for (int d = 0; d < 3; ++d) pool_r[ip_node_ini_coord + 3 * n + d] = mesh.x[n][d];
  }

  static void set_coordinates(const std::vector<Vec3>& x) {
    for (std::size_t n = 0; n < x.size(); ++n)
      for (int d = 0; d < 3; ++d) pool_r[ip_node_coord + 3 * n + d] = x[n][d];
  }

  static Vec3 coordinate(int node) {
    const double* c = pool_r + ip_node_coord + 3 * std::int64_t{node - 1};
    return {c[0], c[1], c[2]};
  }

  // What model set-up does for the element kernels: kinematics over the
  // initial coordinates, initial volumes from the point volumes, identity
  // stretch at every point.
  static void set_up(int type) {
    kinematics_by_type(solid_arrays_reference(type), ElementStepInfo{});
    const SolidArrays a = solid_arrays(type);
    const std::int64_t points = std::int64_t{a.count} * kTypePoints[type - 1];
    for (std::int64_t k = 0; k < points; ++k) {
      a.inivol[k] = a.volume[k];
      for (int i = 0; i < 6; ++i) a.umat[6 * k + i] = i < 3 ? 1.0 : 0.0;
    }
  }

  // Kinematics and strain increment of one step at `time`.
  static void strain_step(int type, double time = 1.0e-3) {
    ElementStepInfo step;
    step.time = time;
    step.dt = 1.0e-3;
    kinematics_by_type(solid_arrays(type), step);
    strain_increment_by_type(solid_arrays(type), step);
  }

  static std::int64_t points_of(int type) {
    return std::int64_t{model_counts.element_type_counts[type - 1]} * kTypePoints[type - 1];
  }
};

// Symmetric tensor helpers (11, 22, 33, 12, 23, 31).
inline Mat3 full(const double* s) { return {s[0], s[3], s[5], s[3], s[1], s[4], s[5], s[4], s[2]}; }

// The increment the strain stage gives from the identity for a uniform F,
// with the trace correction of hexl and pril.
inline std::array<double, 6> expected_increment(int type, const Mat3& f) {
  double r[9], u[6], uinv[6];
  polar_decomposition_(f.data(), r, u, uinv);
  const double id[6] = {1, 1, 1, 0, 0, 0};
  std::array<double, 6> de{};
  midpoint_strain_increment(u, id, uinv, id, de.data());
  if (type == ELEMENT_HEXL || type == ELEMENT_PRIL) {
    const double d = (std::log(det_3x3(f.data())) - (de[0] + de[1] + de[2])) / 3.0;
    for (int i = 0; i < 3; ++i) de[i] += d;
  }
  return de;
}

}  // namespace element_test
