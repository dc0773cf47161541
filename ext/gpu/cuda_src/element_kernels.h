// Device kernels of the element pipeline of the nine solid types:
// kinematics, polar decomposition and strain increment,
// volumetric strain correction, internal forces, and the keyed force
// assembly. Each kernel is a QGPU_HD body of one item (element, point,
// slot or node) and an ElementKernelParams record; the launchers of
// element_launch.h run them on either back end.
//
// Device arrays use the host layouts of the element pools (point-major
// records, matrices by columns, symmetric tensors xx, yy, zz, xy, yz, zx with
// engineering shear strains), so a transfer is a plain copy of a range. The
// kernels hold only the indexing: which element and point an item is, which
// elements a stage leaves out, the gathering of coordinates and tables; the
// arithmetic of every point and element is the host kernels' own, in the
// shared routines of core/elements (kinematics_point.h, strain_point.h,
// force_point.h, damping_point.h), so one device gives the host's results.
#pragma once

#include <cstdint>

#include "core/database/host_device.h"
#include "core/elements/damping_point.h"
#include "core/elements/force_point.h"
#include "core/elements/kinematics_point.h"
#include "core/elements/strain_point.h"
#include "core/mesh/tensor_math.h"

// Failure flag values: 1 eroded (set by the host), 5 turned inside out in
// the current step (set by the kinematics kernel).
inline constexpr std::int32_t kElementEroded = 1;
inline constexpr std::int32_t kElementInverted = 5;

struct ElementKernelParams {
  int type = 0;             // solid type code 1 .. 9
  int columns = 0;          // natural coordinates of the shape table: 3 or 4
  int nodes = 0;            // N per element
  int points = 0;           // P per element
  int width = 0;            // gradient values per point (tetl: per element) 12 or 9
  std::int64_t elements = 0;
  std::int64_t node_count = 0;  // nodes of the model
  int time_is_zero = 1;     // rigid elements are computed at time 0 only
  const std::int32_t* node_list = nullptr;  // N per element, 1-based
  std::int32_t* fail = nullptr;
  const std::int32_t* rigid = nullptr;
  const std::int32_t* initial_f_flag = nullptr;  // 1: F is composed with the initial F
  // Every type but tetl: dN_n/dxi_c at point p, index (p N + n) M + c (M
  // columns), and the weight of every point.
  const double* shape = nullptr;
  const double* weight = nullptr;
  // hexc: element size (1 per element) and its four size factors.
  double* esize = nullptr;
  const double* size_factors = nullptr;
  const double* coord = nullptr;  // 3 per node
  double* gradient = nullptr;     // current gradients (inverse Jacobians)
  const double* gradient0 = nullptr;
  double* volume = nullptr;
  const double* volume0 = nullptr;
  double* fmat = nullptr;
  const double* fmat0 = nullptr;
  double* rmat = nullptr;
  double* umat = nullptr;
  double* deps = nullptr;
  double* strain = nullptr;
  const double* stress = nullptr;
  double* slot_forces = nullptr;  // 3 per element-node slot, slot e N + n
  // Assembly: keys and values of the slots, sorted by key; the
  // slots of node k are node_start[k] .. node_end[k] - 1 (k from 0).
  std::uint32_t* keys = nullptr;
  std::uint32_t* values = nullptr;
  std::uint32_t* node_start = nullptr;
  std::uint32_t* node_end = nullptr;
  double* node_force = nullptr;   // 3 per node
};

namespace element_kernels {

using solid_point::tangent_form;

QGPU_HD inline bool rigid(const ElementKernelParams& p, std::int64_t e) { return p.rigid[e] != 0; }

// Elements the kinematics leaves out (kinematics_skips).
QGPU_HD inline bool kinematics_skipped(const ElementKernelParams& p, std::int64_t e) {
  return solid_point::kinematics_skips(p.type, p.fail[e], p.time_is_zero == 0, [&] { return rigid(p, e); });
}

// Elements the strain and force stages leave out (stage_skips): eroded ones
// include those the kinematics found inverted in this step.
QGPU_HD inline bool stage_skipped(const ElementKernelParams& p, std::int64_t e) {
  const bool failed = p.fail[e] == kElementEroded || p.fail[e] == kElementInverted;
  return solid_point::stage_skips(p.type, failed, [&] { return rigid(p, e); });
}

// The coordinates of node n of element e (from 0).
QGPU_HD inline const double* node_coordinates(const ElementKernelParams& p, std::int64_t e, int n) {
  return p.coord + 3 * static_cast<std::int64_t>(p.node_list[e * p.nodes + n] - 1);
}

QGPU_HD inline void gather(const ElementKernelParams& p, std::int64_t e, int n, double* x) {
  const double* c = node_coordinates(p, e, n);
  x[0] = c[0];
  x[1] = c[1];
  x[2] = c[2];
}

// The Jacobian of point k from the shape-derivative table.
QGPU_HD inline void point_jacobian(const ElementKernelParams& p, std::int64_t e, int k, double* j) {
  solid_point::natural_jacobian(p.nodes, p.shape + 3 * static_cast<std::int64_t>(k) * p.nodes,
                                [&](int n) { return node_coordinates(p, e, n); }, j);
}

// The initial F of a point where the element carries one, else null.
QGPU_HD inline const double* initial_f(const ElementKernelParams& p, std::int64_t e, std::int64_t at) {
  return p.initial_f_flag != nullptr && p.fmat0 != nullptr && p.initial_f_flag[e] == 1 ? p.fmat0 + 9 * at : nullptr;
}

// F of a point, composed with the initial F where the element carries one,
// into the element's F.
QGPU_HD inline void store_deformation_gradient(const ElementKernelParams& p, std::int64_t e, std::int64_t at,
                                               double* f) {
  if (const double* f0 = initial_f(p, e, at)) solid_point::post_multiply(f, f0);
  solid_point::copy9(f, p.fmat + 9 * at);
}

// Linear tetrahedron (one item per element):
// tetl_kinematics; an inverted element is flagged.
QGPU_HD inline void kinematics_tetl(const ElementKernelParams& p, std::int64_t e) {
  if (kinematics_skipped(p, e)) return;
  double x[4][3];
  for (int n = 0; n < 4; ++n) gather(p, e, n, x[n]);
  if (solid_point::tetl_kinematics(x, p.gradient0 + 12 * e, p.volume[e], p.gradient + 12 * e, p.fmat + 9 * e))
    p.fail[e] = kElementInverted;
}

// Hexahedra but hexc and linear prism (one item
// per point): inverse_jacobian_point; an inverted point flags the element.
QGPU_HD inline void kinematics_inverse_jacobian(const ElementKernelParams& p, std::int64_t at) {
  const std::int64_t e = at / p.points;
  const int k = static_cast<int>(at - e * p.points);
  if (kinematics_skipped(p, e)) return;
  double j[9];
  point_jacobian(p, e, k, j);
  double size_measure = 0.0, f[9];
  if (!solid_point::inverse_jacobian_point(p.type, p.weight[k], j, p.volume0 + at, p.gradient0 + 9 * at, nullptr,
                                           size_measure, p.volume[at], p.gradient + 9 * at, f))
    p.fail[e] = kElementInverted;
  store_deformation_gradient(p, e, at, f);
}

// Quadratic and cubic tetrahedra and prisms (one
// item per element): per point the natural tangents X_m = sum x_n dN_n/dc_m
// and tangent_form_point, then tetq_scale_volumes; an inverted point flags
// the element.
QGPU_HD inline void kinematics_tangent_form(const ElementKernelParams& p, std::int64_t e) {
  if (kinematics_skipped(p, e)) return;
  const int N = p.nodes, P = p.points;
  const bool prism = solid_point::curved_prism(p.type);
  double computed_sum = 0.0, deficit = 0.0;
  for (int k = 0; k < P; ++k) {
    const std::int64_t at = e * P + k;
    double xm[4][3];
    solid_point::natural_tangents(N, p.shape + 4 * static_cast<std::int64_t>(k) * N,
                                  [&](int n) { return node_coordinates(p, e, n); }, xm);
    if (!solid_point::tangent_form_point(p.type, p.weight[k], xm, p.volume0 + at, p.gradient0 + 12 * at,
                                         prism ? initial_f(p, e, at) : nullptr, computed_sum, deficit, p.volume[at],
                                         p.gradient + 12 * at, p.fmat + 9 * at))
      p.fail[e] = kElementInverted;
  }
  if (p.type == ELEMENT_TETQ) solid_point::tetq_scale_volumes(P, computed_sum, deficit, p.volume + e * P);
}

// Quadratic tetrahedron (one item per element): the volumetric
// increments pulled towards their mean (tetq_volumetric_averaging), then
// added to the strains.
QGPU_HD inline void tetq_pressure_pull(const ElementKernelParams& p, std::int64_t e) {
  if (stage_skipped(p, e)) return;
  constexpr int P = 4;
  const std::int64_t first = e * P;
  solid_point::tetq_volumetric_averaging(p.volume + first, p.volume0 + first, p.deps + 6 * first);
  for (int k = 0; k < P; ++k) solid_point::add_strain_increment(p.strain + 6 * (first + k), p.deps + 6 * (first + k));
}

// Cubic hexahedron (one item per
// element): inverse_jacobian_point for the points in order, up to an
// inverted one, which flags the element, and the element size from the
// points' size measure.
QGPU_HD inline void kinematics_hexc(const ElementKernelParams& p, std::int64_t e) {
  if (kinematics_skipped(p, e)) return;
  const int P = p.points;
  const double* sf = p.size_factors + 4 * e;
  double size_measure = 1.0e-20;
  for (int k = 0; k < P; ++k) {
    const std::int64_t at = e * P + k;
    double j[9];
    point_jacobian(p, e, k, j);
    double f[9];
    if (!solid_point::inverse_jacobian_point(ELEMENT_HEXC, p.weight[k], j, p.volume0 + at, p.gradient0 + 9 * at, sf,
                                             size_measure, p.volume[at], p.gradient + 9 * at, f)) {
      p.fail[e] = kElementInverted;
      break;
    }
    store_deformation_gradient(p, e, at, f);
  }
  p.esize[e] = solid_point::hexc_element_size(size_measure);
}

// Polar decomposition F = R U of one point, the midpoint strain
// increment from the previous U, which the new one replaces.
QGPU_HD inline void polar_increment(const ElementKernelParams& p, std::int64_t at) {
  const std::int64_t e = at / p.points;
  if (stage_skipped(p, e)) {
    // A cubic hexahedron left out has no increment.
    if (p.type == ELEMENT_HEXC)
      for (int i = 0; i < 6; ++i) p.deps[6 * at + i] = 0.0;
    return;
  }
  solid_point::polar_strain_increment(p.fmat + 9 * at, p.rmat + 9 * at, p.umat + 6 * at, p.deps + 6 * at);
}

// strain += increment for the points of elements the stage keeps.
QGPU_HD inline void add_increment(const ElementKernelParams& p, std::int64_t at) {
  const std::int64_t e = at / p.points;
  if (stage_skipped(p, e)) return;
  solid_point::add_strain_increment(p.strain + 6 * at, p.deps + 6 * at);
}

// Linear hexahedron and prism (one item per element):
// add_increments_with_dilatation.
QGPU_HD inline void average_dilatation(const ElementKernelParams& p, std::int64_t e) {
  if (stage_skipped(p, e)) return;
  const std::int64_t first = e * p.points;
  solid_point::add_increments_with_dilatation(p.points, p.type == ELEMENT_PRIL ? 6 : 3, p.strain + 6 * first,
                                              p.deps + 6 * first, p.volume + first, p.volume0 + first);
}

// Internal forces (one item per element): each point's stress turned to the
// global frame (hexl: shifted to the element's volume-weighted mean stress),
// its tractions and their node sums (force_point.h) over the points in
// order, written to the element's node slots. A skipped element writes
// zeros.
QGPU_HD inline void internal_forces(const ElementKernelParams& p, std::int64_t e) {
  const int N = p.nodes, P = p.points;
  double* out = p.slot_forces + 3 * e * N;
  for (int i = 0; i < 3 * N; ++i) out[i] = 0.0;
  if (stage_skipped(p, e)) return;
  const bool hexl = p.type == ELEMENT_HEXL;
  const bool tetl = p.type == ELEMENT_TETL;
  constexpr int kHexlPoints = 8;
  double mean[kHexlPoints];
  double element_mean = 0.0;
  if (hexl) {
    const int points = P < kHexlPoints ? P : kHexlPoints;
    for (int k = 0; k < points; ++k) {
      const double* s = p.stress + 6 * (e * P + k);
      mean[k] = solid_point::mean_stress(s[0], s[1], s[2]);
    }
    element_mean = solid_point::volume_weighted_mean(points, mean, p.volume + e * P);
  }
  const int C = tetl || tangent_form(p.type) ? 4 : 3;
  for (int k = 0; k < P; ++k) {
    const std::int64_t at = e * P + k;
    double xx, yy, zz, xy, yz, zx;
    rotate_sym_tensor_split(p.stress + 6 * at, p.rmat + 9 * at, xx, yy, zz, xy, yz, zx, 0);
    if (hexl && k < kHexlPoints) {
      const double shift = element_mean - mean[k];
      xx += shift;
      yy += shift;
      zz += shift;
    }
    const double v = p.volume[at];
    const double* g = p.gradient + static_cast<std::int64_t>(p.width) * at;
    double q[4][3];
    for (int c = 0; c < C; ++c)
      solid_point::point_traction(v, xx, yy, zz, xy, yz, zx, g[c], g[c + C], g[c + 2 * C], q[c][0], q[c][1], q[c][2]);
    if (tetl) {
      // The stored rows are the shape-function gradients themselves.
      for (int n = 0; n < 4; ++n)
        for (int i = 0; i < 3; ++i) out[3 * n + i] += q[n][i];
    } else {
      const int M = p.columns;
      const double* d = p.shape + static_cast<std::int64_t>(M) * k * N;
      for (int c = 0; c < C; ++c)
        for (int i = 0; i < 3; ++i) solid_point::add_node_forces(N, d + c, M, q[c][i], out + i, 3);
    }
  }
}

// Key and value of every element-node slot (the node, from 0, and
// the slot number).
QGPU_HD inline void key_index(const ElementKernelParams& p, std::int64_t slot) {
  p.keys[slot] = static_cast<std::uint32_t>(p.node_list[slot] - 1);
  p.values[slot] = static_cast<std::uint32_t>(slot);
}

// The first and one-past-last sorted slot of every node that has
// slots (the others keep 0 .. 0).
QGPU_HD inline void find_node_start(const ElementKernelParams& p, std::int64_t i) {
  const std::int64_t last = p.elements * p.nodes - 1;
  const std::uint32_t key = p.keys[i];
  if (i == 0 || p.keys[i - 1] != key) p.node_start[key] = static_cast<std::uint32_t>(i);
  if (i == last || p.keys[i + 1] != key) p.node_end[key] = static_cast<std::uint32_t>(i + 1);
}

// Node sums (one item per node): the node's slot forces subtracted from its
// force in sorted (element) order, without atomics.
QGPU_HD inline void sum_forces(const ElementKernelParams& p, std::int64_t node) {
  const std::uint32_t start = p.node_start[node], end = p.node_end[node];
  if (start == end) return;
  solid_point::subtract_slot_forces(p.node_force + 3 * node, start, end, [&](std::int64_t s) {
    return p.slot_forces + 3 * static_cast<std::int64_t>(p.values[s]);
  });
}

}  // namespace element_kernels

// a[i] += b[i].
struct VectorAddParams {
  double* a = nullptr;
  const double* b = nullptr;
};

QGPU_HD inline void vector_add_item(const VectorAddParams& p, std::int64_t i) { p.a[i] += p.b[i]; }

// Stiffness damping around the force kernels: a relaxing viscous stress per
// point added to the stress before the forces and taken out after them, its
// work per point in `values` and summed per element and per chunk of
// kDampingChunk elements in element order (the host stage's order).
inline constexpr std::int64_t kDampingChunk = 256;

struct DampingKernelParams {
  int points = 0;  // P per element
  std::int64_t elements = 0;
  const std::int32_t* fail = nullptr;
  const std::int32_t* rigid = nullptr;
  const float* data = nullptr;  // beta, tau per element
  const double* deps = nullptr;
  const double* volume = nullptr;
  double* values = nullptr;        // work of each point (0: not damped)
  float* damp_stress = nullptr;    // 6 per point, kept from step to step
  double* stress = nullptr;
  double* chunk_sums = nullptr;    // one per chunk of kDampingChunk elements
  double dt = 0.0;
};

namespace element_kernels {

// Eroded and rigid elements get no viscous stress.
QGPU_HD inline bool damping_skipped(const DampingKernelParams& p, std::int64_t e) {
  return p.fail[e] > 0 || p.rigid[e] != 0;
}

QGPU_HD inline void stiffness_damping_add(const DampingKernelParams& p, std::int64_t i) {
  const std::int64_t e = i / p.points;
  if (damping_skipped(p, e)) return;
  const double beta = p.data[2 * e], tau = p.data[2 * e + 1];
  if (beta == 0.0) return;
  double b = 0.0, rate = 0.0;
  damping_factors(beta, tau, p.dt, b, rate);
  p.values[i] = p.volume[i] * damping_point_add(b, rate, p.damp_stress + 6 * i, p.deps + 6 * i, p.stress + 6 * i);
}

QGPU_HD inline void stiffness_damping_remove(const DampingKernelParams& p, std::int64_t i) {
  const std::int64_t e = i / p.points;
  if (damping_skipped(p, e)) return;
  damping_point_remove(p.damp_stress + 6 * i, p.stress + 6 * i);
}

QGPU_HD inline void damping_chunk_sum(const DampingKernelParams& p, std::int64_t c) {
  const std::int64_t first = c * kDampingChunk;
  const std::int64_t last = first + kDampingChunk < p.elements ? first + kDampingChunk : p.elements;
  double sum = 0.0;
  for (std::int64_t e = first; e < last; ++e) {
    double element = 0.0;
    for (int k = 0; k < p.points; ++k) element += p.values[e * p.points + k];
    sum += element;
  }
  p.chunk_sums[c] = sum;
}

}  // namespace element_kernels

// Internal energy of the points: half the product of stress and strain
// increment times the point volume added to each point's energy (single
// precision), and the points of each element summed into its energy.
struct EnergyKernelParams {
  int type = 0;
  int points = 0;
  std::int64_t elements = 0;
  const std::int32_t* fail = nullptr;
  const std::int32_t* rigid = nullptr;
  const double* stress = nullptr;
  const double* deps = nullptr;
  const double* volume = nullptr;
  float* point_energy = nullptr;
  float* element_energy = nullptr;
};

namespace element_kernels {

// Products of the six components, or false when one is NaN (the point's
// energy is then left alone).
QGPU_HD inline bool energy_products(const EnergyKernelParams& p, std::int64_t i, double* w) {
  for (int k = 0; k < 6; ++k) {
    const double s = p.stress[6 * i + k], d = p.deps[6 * i + k];
    if (s != s || d != d) return false;
    w[k] = s * d;
  }
  return true;
}

QGPU_HD inline bool energy_skipped(const EnergyKernelParams& p, std::int64_t i) {
  const std::int64_t e = i / p.points;
  return p.rigid[e] != 0 || p.fail[e] != 0;
}

// One thread per point: the products summed in component order.
QGPU_HD inline void compute_energy(const EnergyKernelParams& p, std::int64_t i) {
  double w[6];
  if (energy_skipped(p, i) || !energy_products(p, i, w)) return;
  double sum = 0.0;
  for (int k = 0; k < 6; ++k) sum += w[k];
  p.point_energy[i] = static_cast<float>(static_cast<double>(p.point_energy[i]) + p.volume[i] * 0.5 * sum);
}

// The pairwise order of six threads per point: (w0 + w3) + (w1 + w4), then
// + (w2 + w5).
QGPU_HD inline void compute_energy_pairwise(const EnergyKernelParams& p, std::int64_t i) {
  double w[6];
  if (energy_skipped(p, i) || !energy_products(p, i, w)) return;
  double sum = w[0] + w[3];
  sum += w[1] + w[4];
  sum += w[2] + w[5];
  p.point_energy[i] = static_cast<float>(static_cast<double>(p.point_energy[i]) + (sum * p.volume[i]) * 0.5);
}

// a[j] += a[j + k] for j < k.
QGPU_HD inline void fold(float* a, int k) {
  for (int j = 0; j < k; ++j) a[j] += a[j + k];
}

// Sum of the element's point energies as a tree in single precision:
// halves for 4, 8 and 64 points, thirds for 9 and 27, and for 6, 10 and 28
// points folds down to a few slots added last.
QGPU_HD inline void sum_energy(const EnergyKernelParams& p, std::int64_t e) {
  const int n = p.points;
  float a[64] = {};
  for (int k = 0; k < n && k < 64; ++k) a[k] = p.point_energy[e * n + k];
  float total = a[0];
  if (n == 4 || n == 8 || n == 64) {
    for (int k = n / 2; k >= 1; k /= 2) fold(a, k);
    total = a[0];
  } else if (n == 9 || n == 27) {
    for (int k = n / 3; k >= 1; k /= 3)
      for (int j = 0; j < k; ++j) a[j] = a[j] + a[j + k] + a[j + 2 * k];
    total = a[0];
  } else if (n == 6) {
    fold(a, 3);
    total = a[0] + a[1] + a[2];
  } else if (n == 10) {
    fold(a, 5);
    fold(a, 2);
    total = a[0] + a[1] + a[4];
  } else if (n == 28) {
    fold(a, 14);
    fold(a, 7);
    fold(a, 3);
    total = a[0] + a[1] + a[2] + a[6];
  }
  p.element_energy[e] = total;
}

}  // namespace element_kernels
