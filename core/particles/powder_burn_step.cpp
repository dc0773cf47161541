// Powder-burn grains in the step (powder_burn.h): phase 1 estimates the gas
// temperature at each grain, burns the grains and turns their lost mass into
// gas particles; phase 2 moves every grain as a rigid body.
//
// Everything runs on the main thread in grain and particle order, so a run
// gives the same result for any thread count.
#include "core/particles/powder_burn.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_state.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/expressions/functions.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/report_writers.h"
#include "core/materials/material_record.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/nodal_masses.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"
#include "core/output/energy_ledger.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/particles/particle_domain.h"
#include "core/particles/particle_setup.h"
#include "core/particles/powder_burn_internal.h"
#include "core/records/random_draws.h"

namespace {

using powder_burn_detail::dot3;
using powder_burn_detail::grain_count;
using powder_burn_detail::grain_lists;
using powder_burn_detail::GrainLists;
using powder_burn_detail::kGrainCurve;
using powder_burn_detail::surface_node;
using powder_burn_detail::vec3;

constexpr int kMaxTemperatureCells = 10000;
constexpr std::int32_t kParticlesPerCell = 1000;

// Working storage of the step: the temperature grid and the exposed-face
// list with its running area sums (grown as needed, never model state).
std::vector<double> cell_mass, cell_temperature;
std::vector<std::int32_t> exposed_faces;
std::vector<double> exposed_area;

}  // namespace

// ---------------------------------------------------------------- phase 1

void estimate_grain_gas_temperature() {
  const std::int32_t G = grain_count();
  if (G == 0) return;
  const std::int32_t total_nodes = pool_i[ip_sburn_ptr_node + G] - 1;
  double lo[3] = {1e20, 1e20, 1e20}, hi[3] = {-1e20, -1e20, -1e20};
  for (std::int32_t j = 0; j < total_nodes; ++j) {
    const std::int32_t n = pool_i[ip_sburn_node + j];
    if (!surface_node(n)) continue;
    const double* x = vec3(ip_node_coord, n);
    for (int d = 0; d < 3; ++d) lo[d] = std::min(lo[d], x[d]), hi[d] = std::max(hi[d], x[d]);
  }
  if (!(hi[0] >= lo[0])) {
    for (std::int32_t g = 1; g <= G; ++g) grain_real(g, 10) = 0.0;
  } else {
    double edge = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    // All surface nodes in one point: a unit box around it.
    if (!(edge > 0.0)) edge = 1.0;
    double L[3];
    for (int d = 0; d < 3; ++d) {
      lo[d] -= 0.1 * edge, hi[d] += 0.1 * edge;
      L[d] = std::max(hi[d] - lo[d], 0.2 * edge);
    }
    const std::int32_t target =
        std::clamp<std::int32_t>(grain_int(G, 3) / kParticlesPerCell, 1, kMaxTemperatureCells);
    const double h = std::cbrt(L[0] * L[1] * L[2] / static_cast<float>(target));
    std::int32_t n[3];
    for (int d = 0; d < 3; ++d) n[d] = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::min(L[d] / h, 1e6)));
    for (int guard = 0; std::int64_t{n[0]} * n[1] * n[2] > target && guard < 3000000; ++guard) {
      const std::int32_t largest = std::max({n[0], n[1], n[2]});
      for (int d = 0; d < 3; ++d)
        if (n[d] == largest) n[d] = std::max(1, n[d] - 1);
    }
    const double hc[3] = {L[0] / n[0], L[1] / n[1], L[2] / n[2]};
    const std::int64_t cells = std::int64_t{n[0]} * n[1] * n[2];
    cell_mass.assign(static_cast<std::size_t>(cells), 0.0);
    cell_temperature.assign(static_cast<std::size_t>(cells), 0.0);
    // 0-based cell of a point, or -1 outside the grid.
    auto cell_of = [&](const double* x) -> std::int64_t {
      std::int64_t c[3];
      for (int d = 0; d < 3; ++d) {
        const double q = (x[d] - lo[d]) / hc[d];
        if (!(q >= 0.0 && q < n[d])) return -1;
        c[d] = static_cast<std::int64_t>(q);
      }
      return c[0] + n[0] * (c[1] + std::int64_t{n[1]} * c[2]);
    };
    const float* coord = pool_s + ip_pdomain_coord;
    const float* velo = pool_s + ip_pdomain_velo;
    const float* pmass = pool_s + ip_pdomain_mass;
    const std::int32_t* active = pool_i + ip_pdomain_active;
    const std::int32_t* leak = pool_i + ip_pdomain_leak;
    for (std::int32_t g = 1; g <= G; ++g) {
      const int m = grain_int(g, 1);
      const double gamma = material_parameter(m, 8), cv = material_parameter(m, 7);
      const double denominator = 3.0 * (gamma - 1.0) * cv;
      for (std::int32_t p = grain_int(g, 2); p <= grain_int(g, 3); ++p) {
        if (active[p - 1] == 0 || leak[p - 1] != 0) continue;
        const float* xs = coord + 4 * std::int64_t{p - 1};
        const double x[3] = {xs[0], xs[1], xs[2]};
        const std::int64_t c = cell_of(x);
        if (c < 0) continue;
        const float* v = velo + 4 * std::int64_t{p - 1};
        const float v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        const float mp = pmass[p - 1];
        cell_mass[static_cast<std::size_t>(c)] += mp;
        if (denominator > 0.0) cell_temperature[static_cast<std::size_t>(c)] += static_cast<float>(mp * v2 / denominator);
      }
    }
    for (std::int64_t c = 0; c < cells; ++c)
      if (cell_mass[static_cast<std::size_t>(c)] != 0.0)
        cell_temperature[static_cast<std::size_t>(c)] /= cell_mass[static_cast<std::size_t>(c)];
    const double* node_area = named_array_empty(POOL_R, named_slot::ip_node_area) ? nullptr : pool_r + ip_node_area;
    for (std::int32_t g = 1; g <= G; ++g) {
      const GrainLists l = grain_lists(g);
      double A = 0.0, S = 0.0;
      for (std::int32_t j = 0; j < l.node_count; ++j) {
        const std::int32_t k = l.nodes[j];
        if (!surface_node(k)) continue;
        const double a = node_area != nullptr ? node_area[k - 1] : 0.0;
        const std::int64_t c = cell_of(vec3(ip_node_coord, k));
        A += a;
        if (c >= 0) S += a * cell_temperature[static_cast<std::size_t>(c)];
      }
      grain_real(g, 10) = A != 0.0 ? S / A : S;
    }
  }
  for (std::int32_t g = 1; g <= G; ++g) {
    const double theta = std::max(grain_real(g, 10), grain_real(g, 9));
    const GrainLists l = grain_lists(g);
    for (std::int32_t j = 0; j < l.element_count; ++j) {
      const int e = l.elements[2 * j], type = l.elements[2 * j + 1];
      for (int k = 1; k <= kTypePoints[type - 1]; ++k) set_ip_history(e, type, k, 1, theta);
    }
  }
}

namespace {

// The impulse the gas particles gave the exposed faces of the grain in the
// last contact step (normal components, as a magnitude).
double exposed_face_impulse(std::int32_t count) {
  if (named_array_empty(POOL_R, named_slot::ip_pdomain_face_imp)) return 0.0;
  double sum = 0.0;
  for (std::int32_t j = 0; j < count; ++j) {
    const std::int32_t f = exposed_faces[static_cast<std::size_t>(j)];
    const double* r = pool_r + ip_pdomain_face_imp + 6 * std::int64_t{f - 1};
    const double J[3] = {r[0], r[2], r[4]};
    sum += std::abs(dot3(J, vec3(ip_face_norm, f)));
  }
  return sum;
}

// The weights of the corners of solid type `type` at each of its other
// nodes: the linear (corner) interpolation at the node's natural point, so
// that an edge node stays between its edge's ends, a face node on the face
// between its corners and a body node inside its corners when they move.
// The natural points are found on the lattice of thirds and halves as the
// points where the node's shape function is 1 and all others 0.
struct CornerWeights {
  int corners = 0, nodes = 0;
  double w[kMaxElementNodes][8] = {};
};
CornerWeights make_corner_weights(int type) {
  CornerWeights cw;
  cw.corners = kTypeCorners[type - 1];
  cw.nodes = kTypeNodes[type - 1];
  const bool hexahedron = cw.corners == 8, tetrahedron = cw.corners == 4;
  // The natural point of each node; -2 marks one not found.
  double at[kMaxElementNodes][4];
  for (auto& a : at) a[0] = -2.0;
  const double axis[5] = {-1.0, -1.0 / 3.0, 0.0, 1.0 / 3.0, 1.0};
  auto try_point = [&](const double* p) {
    double values[kMaxElementNodes] = {};
    shape_values_solid(p, type, values);
    int one = -1;
    for (int k = 0; k < cw.nodes; ++k) {
      if (std::abs(values[k] - 1.0) < 1e-9) {
        if (one >= 0) return;
        one = k;
      } else if (std::abs(values[k]) > 1e-9) {
        return;
      }
    }
    if (one >= 0) std::copy(p, p + 4, at[one]);
  };
  if (hexahedron) {
    for (const double x : axis)
      for (const double y : axis)
        for (const double z : axis) {
          const double p[4] = {x, y, z, 0.0};
          try_point(p);
        }
  } else {
    // Barycentric lattice of sixths (and for prisms the levels of the axis).
    for (int a = 0; a <= 6; ++a)
      for (int b = 0; a + b <= 6; ++b) {
        if (tetrahedron) {
          for (int c = 0; a + b + c <= 6; ++c) {
            const double p[4] = {a / 6.0, b / 6.0, c / 6.0, (6 - a - b - c) / 6.0};
            try_point(p);
          }
        } else {
          for (const double z : axis) {
            const double p[4] = {a / 6.0, b / 6.0, (6 - a - b) / 6.0, z};
            try_point(p);
          }
        }
      }
  }
  // Every node of the solid types lies on that lattice.
  for (int k = 0; k < cw.nodes; ++k) assert(at[k][0] != -2.0);
  for (int k = cw.corners; k < cw.nodes; ++k)
    if (at[k][0] != -2.0) corner_shape_values(type, at[k], cw.w[k]);
  return cw;
}
const CornerWeights& corner_weights(int type) {
  static const std::array<CornerWeights, kSolidTypeCount> table = [] {
    std::array<CornerWeights, kSolidTypeCount> t{};
    for (int type = 1; type <= kSolidTypeCount; ++type) t[static_cast<std::size_t>(type - 1)] = make_corner_weights(type);
    return t;
  }();
  return table[static_cast<std::size_t>(type - 1)];
}

// Per node of the model: what the surface regression did to it in this
// call (0 nothing, 1 a corner, 2 an interpolated node) and its shift.
std::vector<std::int8_t> recede_role;
std::vector<double> recede_shift;

// Moves the surface corner nodes of a burning grain inwards by c dt along
// their normals, scaled so that the adjacent faces recede by about c dt;
// the other nodes of the grain's elements follow their element's corners
// by the linear interpolation (a surface that recedes stays the surface of
// its elements, none of them turns inside out).
void recede_surface(const GrainLists& l, double c, double dt) {
  const std::size_t nn = static_cast<std::size_t>(model_counts.node_count) + 1;
  if (recede_role.size() != nn) {
    recede_role.assign(nn, 0);
    recede_shift.assign(3 * nn, 0.0);
  }
  // A grain of linear elements has corner nodes only: no marks to set,
  // nothing to interpolate, nothing to clear.
  bool higher_order = false;
  for (std::int32_t j = 0; j < l.element_count && !higher_order; ++j) {
    const int type = l.elements[2 * j + 1];
    higher_order = is_solid_type(type) && kTypeNodes[type - 1] != kTypeCorners[type - 1];
  }
  int nodes[kMaxElementNodes];
  for (std::int32_t j = 0; j < l.element_count && higher_order; ++j) {
    int e = l.elements[2 * j], type = l.elements[2 * j + 1];
    if (!is_solid_type(type)) continue;
    element_nodes_(&e, &type, nodes);
    for (int k = 0; k < kTypeCorners[type - 1]; ++k)
      if (nodes[k] >= 1 && nodes[k] <= model_counts.node_count) recede_role[static_cast<std::size_t>(nodes[k])] = 1;
  }
  auto shift_node = [](std::int32_t k, const double* delta) {
    double* x = pool_r + ip_node_coord + 3 * std::int64_t{k - 1};
    double* u = pool_r + ip_node_disp + 3 * std::int64_t{k - 1};
    for (int a = 0; a < 3; ++a) {
      x[a] -= delta[a];
      u[a] -= delta[a];
    }
  };
  for (std::int32_t j = 0; j < l.node_count; ++j) {
    const std::int32_t k = l.nodes[j];
    if ((higher_order && recede_role[static_cast<std::size_t>(k)] != 1) || pool_i[ip_node_ext + k - 1] == 0) continue;
    const double* nk = vec3(ip_node_norm, k);
    double d = 1.0;
    for (std::int32_t i = pool_i[ip_node_face_ptr + k - 1]; i < pool_i[ip_node_face_ptr + k]; ++i) {
      const std::int32_t f = pool_i[ip_node_face_list + i - 1];
      if (f <= 0 || pool_i[ip_face_ext + f - 1] != 1) continue;
      const double s = dot3(nk, vec3(ip_face_norm, f));
      if (s >= 0.01) d = std::min(d, s);
    }
    double local[3];
    double* delta = higher_order ? recede_shift.data() + 3 * static_cast<std::size_t>(k) : local;
    for (int a = 0; a < 3; ++a) delta[a] = dt * c * nk[a] / d;
    shift_node(k, delta);
  }
  if (!higher_order) return;
  for (std::int32_t j = 0; j < l.element_count; ++j) {
    int e = l.elements[2 * j], type = l.elements[2 * j + 1];
    if (!is_solid_type(type) || kTypeNodes[type - 1] == kTypeCorners[type - 1]) continue;
    const CornerWeights& cw = corner_weights(type);
    element_nodes_(&e, &type, nodes);
    for (int k = cw.corners; k < cw.nodes; ++k) {
      const std::int32_t n = nodes[k];
      if (n < 1 || n > model_counts.node_count || recede_role[static_cast<std::size_t>(n)] != 0) continue;
      recede_role[static_cast<std::size_t>(n)] = 2;
      double delta[3] = {0.0, 0.0, 0.0};
      for (int q = 0; q < cw.corners; ++q) {
        if (nodes[q] < 1 || nodes[q] > model_counts.node_count) continue;
        const double* dq = recede_shift.data() + 3 * static_cast<std::size_t>(nodes[q]);
        for (int a = 0; a < 3; ++a) delta[a] += cw.w[k][q] * dq[a];
      }
      shift_node(n, delta);
    }
  }
  // Clear the marks and shifts for the next grain.
  for (std::int32_t j = 0; j < l.element_count; ++j) {
    int e = l.elements[2 * j], type = l.elements[2 * j + 1];
    if (!is_solid_type(type)) continue;
    element_nodes_(&e, &type, nodes);
    for (int k = 0; k < kTypeNodes[type - 1]; ++k) {
      if (nodes[k] < 1 || nodes[k] > model_counts.node_count) continue;
      const std::size_t n = static_cast<std::size_t>(nodes[k]);
      recede_role[n] = 0;
      recede_shift[3 * n] = recede_shift[3 * n + 1] = recede_shift[3 * n + 2] = 0.0;
    }
  }
}

// The share of its mass a grain keeps at least, however much it releases:
// its nodes never become massless (their accelerations divide by the mass).
constexpr double kLeastMassShare = 1.0e-6;

// The grain's nodes that move with it: their mass and kinetic energy.
struct GrainNodeSums {
  double M = 0.0, kinetic = 0.0;
};
GrainNodeSums grain_node_sums(const GrainLists& l) {
  GrainNodeSums s;
  for (std::int32_t j = 0; j < l.node_count; ++j) {
    const std::int32_t n = l.nodes[j];
    if (pool_i[ip_node_free + n - 1] != 0) continue;
    const double m = pool_r[ip_node_mass + n - 1];
    const double* u = vec3(ip_node_velo, n);
    s.M += m;
    s.kinetic += 0.5 * m * dot3(u, u);
  }
  return s;
}

// The smallest nodal mass: the set-up's share of the largest nodal mass.
double node_mass_floor() {
  double largest = 0.0;
  for (std::int32_t n = 1; n <= model_counts.node_count; ++n) largest = std::max(largest, pool_r[ip_node_mass + n - 1]);
  return kNodeMassFloorShare * largest;
}

// The grain gives the mass of its released gas away: every element of the
// grain keeps the share f of its mass and each of its nodes loses the
// fraction of what the element gave that the set-up lumped to it (nodes
// shared with elements of other materials keep those elements' mass). The element masses are what
// the kinetic energy and the part mass of the output add up, the nodal
// masses what the equations of motion divide by; the velocities stay, so
// the grain's momentum falls by the released mass times its velocity, which
// the released gas carries on.
void shrink_grain(std::int32_t g, const GrainLists& l, double released) {
  double total = 0.0;
  for (std::int32_t j = 0; j < l.element_count; ++j) total += element_mass(l.elements[2 * j], l.elements[2 * j + 1]);
  if (!(total > 0.0) || !(released > 0.0)) return;
  const double least = kLeastMassShare * std::max(grain_real(g, 8), 0.0);
  const double kept = std::max(total - released, std::min(least, total));
  const double f = std::clamp(kept / total, 0.0, 1.0);
  if (!std::isfinite(f) || f == 1.0) return;
  int nodes[kMaxElementNodes];
  double floor = -1.0;  // found when first needed
  for (std::int32_t j = 0; j < l.element_count; ++j) {
    int e = l.elements[2 * j], type = l.elements[2 * j + 1];
    if (!is_solid_type(type)) continue;
    double& me = pool_r[element_arrays::mass.base(type) + (e - 1)];
    const double given = (1.0 - f) * me;
    me -= given;
    element_nodes_(&e, &type, nodes);
    for (int k = 0; k < kTypeNodes[type - 1]; ++k) {
      if (nodes[k] < 1 || nodes[k] > model_counts.node_count) continue;
      double& mn = pool_r[ip_node_mass + nodes[k] - 1];
      const double left = mn - nodal_mass_fraction(type, k + 1) * given;
      // A node that loses (nearly) all it was given keeps the set-up's
      // floor of the nodal masses, never a zero to divide by.
      if (!(left >= kLeastMassShare * mn)) {
        if (floor < 0.0) floor = node_mass_floor();
        mn = left > floor ? left : floor;
      } else {
        mn = left;
      }
    }
  }
}

// The gas released from a grain leaves its surface with the grain's
// velocity plus its own push: the grain recoils from the push momentum P
// (relative to the grain) with -P over its remaining mass (its mass centre
// velocity, which the rigid motion of phase 2 hands to its nodes), so the
// momentum of grain and gas is kept. `extra` is the kinetic energy the
// grain's lost mass held less what the gas carries beyond its own push;
// the recoil's gain of kinetic energy less `extra` comes out of the
// internal energy of the k particles released from slot `first` on (and a
// negative balance goes into it), so grain and gas together carry the
// chemical energy of the burnt mass. A recoil that would take more than
// those particles hold is shortened until it takes exactly their internal
// energy: energy is never created, at the price of part of the recoil
// momentum.
void recoil_grain(std::int32_t g, const GrainLists& l, const double* P, double extra, std::int32_t first,
                  std::int32_t k) {
  const double M = grain_node_sums(l).M;
  if (!(M > 0.0) || k <= 0) return;
  double v[3], dv[3], vdv = 0.0, dv2 = 0.0;
  for (int d = 0; d < 3; ++d) {
    v[d] = grain_real(g, 11 + d);
    dv[d] = -P[d] / M;
    vdv += v[d] * dv[d];
    dv2 += dv[d] * dv[d];
  }
  if (!std::isfinite(dv2) || !std::isfinite(extra)) return;
  double available = 0.0;
  for (std::int32_t p = first; p < first + k; ++p) available += std::max(0.0, double{pool_s[ip_pdomain_eint + (p - 1)]});
  // Energy the recoil s dv takes: M v.dv s + M/2 |dv|^2 s^2 - extra.
  const double a = 0.5 * M * dv2, b = M * vdv, budget = available + extra;
  if (a + b > budget && a > 0.0) {
    // Largest root of a s^2 + b s = budget in [0, 1] (the smallest take
    // when no s reaches the budget).
    const double disc = b * b + 4.0 * a * budget;
    double s = -b / (2.0 * a);
    if (disc >= 0.0) {
      const double root = std::sqrt(disc);
      s = b > 0.0 ? 2.0 * budget / (b + root) : (root - b) / (2.0 * a);
    }
    if (!std::isfinite(s)) s = 0.0;
    for (double& x : dv) x *= std::clamp(s, 0.0, 1.0);
  }
  double change = -extra;
  for (int d = 0; d < 3; ++d) {
    change += M * v[d] * dv[d] + 0.5 * M * dv[d] * dv[d];
    grain_real(g, 11 + d) = v[d] + dv[d];
  }
  if (change > 0.0) {
    // Each particle gives in proportion to its internal energy.
    const double fraction = available > 0.0 ? std::min(1.0, change / available) : 0.0;
    for (std::int32_t p = first; p < first + k; ++p) {
      float& eint = pool_s[ip_pdomain_eint + (p - 1)];
      eint = static_cast<float>(std::max(0.0, double{eint} - fraction * std::max(0.0, double{eint})));
    }
  } else {
    // Energy the recoil and the lost mass free goes to the gas.
    const double share = change / static_cast<double>(k);
    for (std::int32_t p = first; p < first + k; ++p) {
      float& eint = pool_s[ip_pdomain_eint + (p - 1)];
      eint = static_cast<float>(double{eint} - share);
    }
  }
}

}  // namespace

void burn_powder_grains() {
  const std::int32_t G = grain_count();
  if (G == 0) return;
  const double t = run_clock.time, dt = run_clock.dt;
  // Released particles enter the particle step only while the domain runs.
  const bool domain_running = t <= domain_real(26);
  double& unburned = energy_totals.unburned_energy;
  for (std::int32_t g = 1; g <= G; ++g) {
    const GrainLists l = grain_lists(g);
    const std::int32_t n = grain_int(g, 3) - grain_int(g, 2) + 1;
    // A grain without gas particles keeps its mass and does not burn.
    if (n <= 0) continue;
    const int mat = grain_int(g, 1);
    const double rho = material_parameter(mat, 1);
    const double gamma = material_parameter(mat, 8), e0 = material_parameter(mat, 9);
    const double cvol = material_parameter(mat, 10), T0 = material_parameter(mat, 12), p0 = material_parameter(mat, 13);

    // Current mass and the exposed faces of the unfailed elements.
    double volume = 0.0;
    exposed_faces.clear();
    exposed_area.clear();
    double A_exp = 0.0;
    int faces[6];
    for (std::int32_t j = 0; j < l.element_count; ++j) {
      const int e = l.elements[2 * j], type = l.elements[2 * j + 1];
      if (element_fail_flag_checked(e, type) == 1) continue;
      volume += element_volume_(&e, &type);
      const int nf = element_faces(e, type, faces);
      for (int k = 0; k < nf; ++k) {
        const int f = faces[k];
        if (f <= 0 || pool_i[ip_face_ext + f - 1] == 0) continue;
        A_exp += pool_r[ip_face_area + f - 1];
        exposed_faces.push_back(f);
        exposed_area.push_back(A_exp);
      }
    }
    const double m = std::max(0.0, rho * volume);

    // Release of the mass lost since the reference.
    double R = grain_real(g, 1), S = grain_real(g, 3);
    const std::int32_t Q = grain_int(g, 4);
    std::int32_t k = 0;
    if (R <= m) {
      S = m / static_cast<float>(n);
      R = m;
    } else if (S > 0.0) {
      k = static_cast<std::int32_t>(std::min(static_cast<double>(n - Q), std::floor((R - m) / S)));
    }
    if (m == 0.0) k = n - Q;
    k = std::clamp(k, 0, n - Q);
    const double r_p = std::cbrt(3.0 * cvol * S / (4.0 * std::numbers::pi * rho));
    const double xi = (5.0 / 3.0 - gamma) / (gamma - 1.0);
    const double v_t = std::sqrt(2.0 * e0 / (1.0 + xi));
    const std::int32_t count = static_cast<std::int32_t>(exposed_faces.size());
    const bool placeable = count > 0 && A_exp > 0.0 && S > 0.0 && domain_running && std::isfinite(r_p) &&
                           std::isfinite(v_t) && std::isfinite(xi);
    // Mass that cannot become gas particles stays with the grain (as mass
    // still to release and as unburned energy) until it can be placed.
    if (!placeable) k = 0;
    const double released = k * S;
    double push[3] = {0.0, 0.0, 0.0};  // momentum the released gas carries off beyond the grain's
    if (k >= 1) {
      // The gas leaves with the grain's velocity on top of its push.
      const double carry[3] = {grain_real(g, 11), grain_real(g, 12), grain_real(g, 13)};
      double carried = 0.0;  // its kinetic energy beyond that of the push alone
      const GrainNodeSums before = grain_node_sums(l);
      for (double& a : exposed_area) a /= A_exp;
      exposed_area.back() = 1.0;
      const float eint = static_cast<float>((xi + 0.99) * 0.5 * S * v_t * v_t);
      for (std::int32_t p = grain_int(g, 2) + Q; p <= grain_int(g, 2) + Q + k - 1; ++p) {
        const double u = run_random_uniform();
        const std::size_t at = static_cast<std::size_t>(
            std::lower_bound(exposed_area.begin(), exposed_area.end(), u) - exposed_area.begin());
        const std::int32_t f = exposed_faces[std::min(at, exposed_area.size() - 1)];
        const double* c = vec3(ip_face_center, f);
        const double* nf = vec3(ip_face_norm, f);
        const std::int64_t i = p - 1;
        pool_s[ip_pdomain_mass + i] = static_cast<float>(S);
        pool_s[ip_pdomain_rad + i] = static_cast<float>(r_p);
        pool_s[ip_pdomain_xi + i] = static_cast<float>(xi);
        pool_s[ip_pdomain_eint + i] = eint;
        pool_s[ip_pdomain_tinit + i] = 0.0f;
        pool_i[ip_pdomain_active + i] = 1;
        pool_i[ip_pdomain_leak + i] = 0;
        for (int d = 0; d < 3; ++d) {
          pool_s[ip_pdomain_coord + 4 * i + d] = static_cast<float>(c[d]);
          pool_s[ip_pdomain_old_coord + 4 * i + d] = static_cast<float>(c[d] - r_p * nf[d]);
          pool_s[ip_pdomain_velo + 4 * i + d] = static_cast<float>(carry[d] + 0.1 * v_t * nf[d]);
        }
        pool_s[ip_pdomain_coord + 4 * i + 3] = static_cast<float>(r_p);
        pool_s[ip_pdomain_velo + 4 * i + 3] = static_cast<float>(S);
        const double mp = pool_s[ip_pdomain_mass + i];
        for (int d = 0; d < 3; ++d) {
          const double vp = pool_s[ip_pdomain_velo + 4 * i + d];
          push[d] += mp * (vp - carry[d]);
          carried += 0.5 * mp * (vp * vp - (vp - carry[d]) * (vp - carry[d]));
        }
        unburned = std::max(0.0, unburned - S * e0);
      }
      shrink_grain(g, l, released);
      const double lost = before.kinetic - grain_node_sums(l).kinetic;
      recoil_grain(g, l, push, lost - carried, grain_int(g, 2) + Q, k);
    }
    grain_int(g, 4) = Q + k;
    grain_real(g, 1) = R - released;
    grain_real(g, 3) = S;

    if (!(m > 0.0)) continue;
    // The smoothed surface pressure from the gas impulses on the exposed
    // faces; a grain without an exposed face keeps its pressure.
    grain_real(g, 6) += exposed_face_impulse(count);
    if (A_exp > 0.0 && dt > 0.0)
      grain_real(g, 4) = 0.99 * grain_real(g, 4) + 0.01 * (grain_real(g, 6) - grain_real(g, 5)) / (A_exp * dt);
    grain_real(g, 5) = grain_real(g, 6);
    const double theta = std::max(grain_real(g, 10), grain_real(g, 9));
    const bool burning = (theta >= T0 && grain_real(g, 4) >= p0) || grain_int(g, 5) == 1;
    if (!burning) continue;
    double c = 0.0;
    const std::int32_t curve = grain_int(g, kGrainCurve);
    if (curve > 0) {
      const double zero = 0.0, pressure = grain_real(g, 4);
      load_function_(&curve, &t, &c, &pressure, &zero, &zero, &theta, &zero);
    }
    // A burn rate below zero would move the surface outwards and create
    // propellant: such a rate (or one that is not a number) burns nothing.
    if (!std::isfinite(c) || c < 0.0) c = 0.0;
    recede_surface(l, c, dt);
  }

  // One row per grain at the history output.
  if (run_clock.ascii_output_clock >= run_clock.ascii_output_interval && history_output_on() &&
      unit_is_open(kSlowburnOutUnit)) {
    std::string line;
    for (std::int32_t g = 1; g <= G; ++g) {
      line.clear();
      put_e(line, t, 13, 6);
      put_i(line, g, 10);
      put_e(line, grain_real(g, 1), 13, 5);
      put_e(line, grain_real(g, 4), 13, 5);
      put_e(line, std::max(grain_real(g, 10), grain_real(g, 9)), 13, 5);
      if (!write_line(kSlowburnOutUnit, line))
        result_file_io_error(kSlowburnOutUnit, unit_path(kSlowburnOutUnit), "the history row cannot be written");
    }
  }
}

// ---------------------------------------------------------------- phase 2

namespace {

// The mass, mass centre and inertia tensor about it of the grain's nodes
// that move with it (not free).
struct GrainBody {
  double M = 0.0;
  double c[3] = {0.0, 0.0, 0.0};
  double I[9] = {};
};
GrainBody grain_body(const GrainLists& l) {
  const double* mass = pool_r + ip_node_mass;
  const double* coord = pool_r + ip_node_coord;
  const std::int32_t* free_node = pool_i + ip_node_free;
  GrainBody b;
  double first[3] = {0.0, 0.0, 0.0}, second[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (std::int32_t j = 0; j < l.node_count; ++j) {
    const std::int32_t k = l.nodes[j];
    if (free_node[k - 1] != 0) continue;
    const double mk = mass[k - 1];
    const double* x = coord + 3 * std::int64_t{k - 1};
    b.M += mk;
    for (int d = 0; d < 3; ++d) first[d] += mk * x[d];
    second[0] += mk * x[0] * x[0], second[1] += mk * x[1] * x[1], second[2] += mk * x[2] * x[2];
    second[3] += mk * x[0] * x[1], second[4] += mk * x[0] * x[2], second[5] += mk * x[1] * x[2];
  }
  if (!(b.M > 0.0)) return b;
  const double M = b.M;
  double* c = b.c;
  for (int d = 0; d < 3; ++d) c[d] = first[d] / M;
  double* I = b.I;
  I[0] = second[1] + second[2] - M * (c[1] * c[1] + c[2] * c[2]);
  I[4] = second[2] + second[0] - M * (c[2] * c[2] + c[0] * c[0]);
  I[8] = second[0] + second[1] - M * (c[0] * c[0] + c[1] * c[1]);
  I[1] = I[3] = -second[3] + M * c[0] * c[1];
  I[2] = I[6] = -second[4] + M * c[0] * c[2];
  I[5] = I[7] = -second[5] + M * c[1] * c[2];
  return b;
}

// Grain integer 7: 1 once the grain's rigid motion has taken over the
// velocities its nodes started with.
constexpr int kGrainMotionStarted = 7;

// Before its first step a grain takes the rigid motion of the velocities
// its nodes start with ("*INITIAL_VELOCITY", a moving part): the mass
// centre velocity is the nodes' momentum over the mass and the angular
// velocity the inverse inertia times their angular momentum about the mass
// centre. A rigid start (translation and spin) is taken exactly, so its
// kinetic energy stays; a grain at rest starts at rest.
void start_grain_motion() {
  const std::int32_t G = grain_count();
  const double* mass = pool_r + ip_node_mass;
  const double* coord = pool_r + ip_node_coord;
  const double* velo = pool_r + ip_node_velo;
  const std::int32_t* free_node = pool_i + ip_node_free;
  for (std::int32_t g = 1; g <= G; ++g) {
    if (grain_int(g, kGrainMotionStarted) != 0) continue;
    grain_int(g, kGrainMotionStarted) = 1;
    const GrainLists l = grain_lists(g);
    const GrainBody b = grain_body(l);
    if (!(b.M > 0.0)) continue;
    double P[3] = {0.0, 0.0, 0.0}, L[3] = {0.0, 0.0, 0.0};
    for (std::int32_t j = 0; j < l.node_count; ++j) {
      const std::int32_t k = l.nodes[j];
      if (free_node[k - 1] != 0) continue;
      const double mk = mass[k - 1];
      const double* x = coord + 3 * std::int64_t{k - 1};
      const double* v = velo + 3 * std::int64_t{k - 1};
      const double r[3] = {x[0] - b.c[0], x[1] - b.c[1], x[2] - b.c[2]};
      for (int d = 0; d < 3; ++d) P[d] += mk * v[d];
      L[0] += mk * (r[1] * v[2] - r[2] * v[1]);
      L[1] += mk * (r[2] * v[0] - r[0] * v[2]);
      L[2] += mk * (r[0] * v[1] - r[1] * v[0]);
    }
    double Iinv[9], det = 0.0, I[9];
    std::copy(b.I, b.I + 9, I);
    inv_3x3_(I, Iinv, &det);
    const bool turns = det > 0.0 && std::isfinite(det);
    for (int d = 0; d < 3; ++d) {
      const double v = P[d] / b.M;
      const double w = turns ? Iinv[3 * d] * L[0] + Iinv[3 * d + 1] * L[1] + Iinv[3 * d + 2] * L[2] : 0.0;
      grain_real(g, 11 + d) = std::isfinite(v) ? v : 0.0;
      grain_real(g, 14 + d) = std::isfinite(w) ? w : 0.0;
    }
  }
}

}  // namespace

void move_powder_grains_rigidly() {
  const std::int32_t G = grain_count();
  if (G == 0) return;
  const double dt = run_clock.dt;
  const double dt_mid = (run_clock.dt_prev + dt) / 2.0, h = dt_mid / 2.0;
  if (!(dt > 0.0)) return;
  const double* coord = pool_r + ip_node_coord;
  const double* force = pool_r + ip_node_force;
  double* velo = pool_r + ip_node_velo;
  double* acc = pool_r + ip_node_acc;
  const std::int32_t* free_node = pool_i + ip_node_free;
  for (std::int32_t g = 1; g <= G; ++g) {
    const GrainLists l = grain_lists(g);
    GrainBody body = grain_body(l);
    if (!(body.M > 0.0)) continue;
    const double M = body.M;
    const double* c = body.c;
    double* I = body.I;
    double F[3] = {0.0, 0.0, 0.0};
    for (std::int32_t j = 0; j < l.node_count; ++j) {
      const std::int32_t k = l.nodes[j];
      if (free_node[k - 1] != 0) continue;
      for (int d = 0; d < 3; ++d) F[d] += force[3 * std::int64_t{k - 1} + d];
    }
    double tau[3] = {0.0, 0.0, 0.0};
    for (std::int32_t j = 0; j < l.node_count; ++j) {
      const std::int32_t k = l.nodes[j];
      if (free_node[k - 1] != 0) continue;
      const double* x = coord + 3 * std::int64_t{k - 1};
      const double* f = force + 3 * std::int64_t{k - 1};
      const double r[3] = {x[0] - c[0], x[1] - c[1], x[2] - c[2]};
      tau[0] += r[1] * f[2] - r[2] * f[1];
      tau[1] += r[2] * f[0] - r[0] * f[2];
      tau[2] += r[0] * f[1] - r[1] * f[0];
    }
    double Iinv[9], det = 0.0;
    inv_3x3_(I, Iinv, &det);
    double a[3], alpha[3] = {0.0, 0.0, 0.0};
    for (int d = 0; d < 3; ++d) a[d] = F[d] / M;
    // A grain without rotational inertia (its nodes on one line) only
    // translates.
    if (det > 0.0 && std::isfinite(det))
      for (int d = 0; d < 3; ++d) alpha[d] = Iinv[3 * d] * tau[0] + Iinv[3 * d + 1] * tau[1] + Iinv[3 * d + 2] * tau[2];
    // Both half kicks: the grain turns over dt with the angular velocity of
    // the new mid-step, as its centre moves with the new mid-step velocity
    // (a rotation built from the half-kicked velocity would lag the
    // translation by half a step).
    double v[3], w[3];
    for (int d = 0; d < 3; ++d) {
      v[d] = grain_real(g, 11 + d) + h * a[d] + h * a[d];
      w[d] = grain_real(g, 14 + d) + h * alpha[d] + h * alpha[d];
    }
    // Rotation by |w| dt about w.
    double Rm[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    const double speed = std::sqrt(dot3(w, w));
    if (speed > 0.0) {
      const double nrm[3] = {w[0] / speed, w[1] / speed, w[2] / speed};
      double e1[3];
      const double ax = std::abs(w[0]), ay = std::abs(w[1]), az = std::abs(w[2]);
      if (ax >= ay && ax >= az) {
        e1[0] = -w[1], e1[1] = w[0], e1[2] = 0.0;
      } else if (ay >= az) {
        e1[0] = 0.0, e1[1] = -w[2], e1[2] = w[1];
      } else {
        e1[0] = w[2], e1[1] = 0.0, e1[2] = -w[0];
      }
      const double len = std::sqrt(dot3(e1, e1));
      for (double& x : e1) x /= len;
      const double e2[3] = {nrm[1] * e1[2] - nrm[2] * e1[1], nrm[2] * e1[0] - nrm[0] * e1[2],
                            nrm[0] * e1[1] - nrm[1] * e1[0]};
      const double theta = speed * dt, cs = std::cos(theta), sn = std::sin(theta);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          Rm[3 * i + j] = nrm[i] * nrm[j] + cs * (e1[i] * e1[j] + e2[i] * e2[j]) + sn * (e2[i] * e1[j] - e1[i] * e2[j]);
    }
    // The positions advance by dt with the mid-step velocity, as every node.
    const double c_new[3] = {c[0] + dt * v[0], c[1] + dt * v[1], c[2] + dt * v[2]};
    for (std::int32_t j = 0; j < l.node_count; ++j) {
      const std::int32_t k = l.nodes[j];
      if (free_node[k - 1] != 0) continue;
      const double* x = coord + 3 * std::int64_t{k - 1};
      const double r[3] = {x[0] - c[0], x[1] - c[1], x[2] - c[2]};
      for (int i = 0; i < 3; ++i) {
        const double target = c_new[i] + Rm[3 * i] * r[0] + Rm[3 * i + 1] * r[1] + Rm[3 * i + 2] * r[2];
        velo[3 * std::int64_t{k - 1} + i] = (target - x[i]) / dt;
        acc[3 * std::int64_t{k - 1} + i] = 0.0;
      }
    }
    for (int d = 0; d < 3; ++d) grain_real(g, 11 + d) = v[d], grain_real(g, 14 + d) = w[d];
  }
}

void powder_burn_step(int phase) {
  if (material_flags.powder_burn != 1 || grain_count() == 0 || run_requests.signal_stop != 0) return;
  start_grain_motion();
  if (phase == 1) {
    estimate_grain_gas_temperature();
    burn_powder_grains();
  } else if (phase == 2) {
    move_powder_grains_rigidly();
  }
}
