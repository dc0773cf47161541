// Fragments: the connected pieces of the solid mesh at a result state, with
// their mass, centre of mass, velocity, spin and equivalent box.
#include "core/fracture/fragments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/fracture/node_splitting_internal.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"

FragmentState fragment_state;

namespace {

using split_detail::entry;

void grow(const char* name, PoolLetter letter, int slot, std::int64_t length) {
  static constexpr const char* kLetters[4] = {"i", "r", "s", "c"};
  const std::int64_t change = length - named_array_length(letter, slot);
  if (change > 0) db_extend_long(name, 0, change, kLetters[letter]);
}

// Equivalent box: the principal axes of the inertia tensor scaled so that
// the box has the inertia proportions and the volume of the fragment.
void equivalent_box(const double* inertia, double volume, float* shape) {
  double lam[3], vec[9];
  eigval_3x3_symm_(inertia, lam);
  eigvec_3x3_symm_(inertia, lam, vec);
  const double radicand[3] = {lam[1] + lam[2] - lam[0], lam[2] + lam[0] - lam[1], lam[0] + lam[1] - lam[2]};
  double side[3];
  for (int i = 0; i < 3; ++i) side[i] = std::sqrt(std::max(0.0, radicand[i]));
  const double product = side[0] * side[1] * side[2];
  const double h = product > 0.0 && volume > 0.0 ? std::cbrt(volume / product) : 0.0;
  for (int i = 0; i < 3; ++i)
    for (int d = 0; d < 3; ++d) {
      const double value = h * side[i] * vec[3 * i + d];
      shape[3 * i + d] = std::isfinite(value) ? static_cast<float>(value) : 0.0f;
    }
}

}  // namespace

void analyse_fragments() {
  const int nodes = model_counts.node_count;
  if (nodes <= 0) return;
  const bool groups = model_counts.split_group_count > 0 && !named_array_empty(POOL_I, named_slot::ip_split_n2g);
  grow("ip_frag_num", POOL_I, named_slot::ip_frag_num, nodes);
  grow("ip_frag_list", POOL_I, named_slot::ip_frag_list, nodes);
  grow("ip_frag_mass", POOL_S, named_slot::ip_frag_mass, nodes);
  grow("ip_frag_cog", POOL_S, named_slot::ip_frag_cog, 3 * std::int64_t{nodes});
  grow("ip_frag_velo", POOL_S, named_slot::ip_frag_velo, 3 * std::int64_t{nodes});
  grow("ip_frag_spin", POOL_S, named_slot::ip_frag_spin, 3 * std::int64_t{nodes});
  grow("ip_frag_shape", POOL_S, named_slot::ip_frag_shape, 9 * std::int64_t{nodes});

  const std::int32_t* ccon1 = pool_i + ip_node_ccon1;
  const std::int32_t* ccon2 = pool_i + ip_node_ccon2;
  const std::int32_t* free_flag = pool_i + ip_node_free;
  std::vector<int> number(nodes + 1, 0), queue, next;
  std::vector<std::vector<char>> visited(kSolidTypeCount);
  for (int t = 1; t <= kSolidTypeCount; ++t) visited[t - 1].assign(model_counts.element_type_counts[t - 1] + 1, 0);

  const auto seedable = [&](int n) {
    if (number[n] != 0 || free_flag[n - 1] != 0 || ccon1[n] <= ccon1[n - 1]) return false;
    return is_solid_type(ccon2[2 * (ccon1[n - 1] - 1) + 1]);
  };
  std::int32_t* members = pool_i + ip_frag_list;
  std::int32_t* counts = pool_i + ip_frag_num;
  std::int64_t listed = 0;
  int fragment = 0, seed_from = 1;
  int element_nodes[kMaxElementNodes];
  for (;;) {
    // Seeds in node order; nodes of elements that all failed start nothing.
    int seed = 0;
    for (int n = seed_from; n <= nodes && seed == 0; ++n)
      if (seedable(n)) seed = n;
    if (seed == 0) break;
    seed_from = seed;
    ++fragment;
    counts[fragment - 1] = 0;
    number[seed] = fragment;
    queue.assign(1, seed);
    while (!queue.empty()) {
      next.clear();
      for (const int w : queue) {
        members[listed++] = w;
        ++counts[fragment - 1];
        for (int s = ccon1[w - 1]; s < ccon1[w]; ++s) {
          const int e = ccon2[2 * (s - 1)], type = ccon2[2 * (s - 1) + 1];
          if (!is_solid_type(type) || visited[type - 1][e] != 0 || element_fail_flag(e, type) != 0) continue;
          visited[type - 1][e] = 1;
          element_nodes_(&e, &type, element_nodes);
          for (int j = 0; j < kTypeNodes[type - 1]; ++j) {
            const int n = element_nodes[j];
            if (n <= 0 || n > nodes || number[n] != 0) continue;
            number[n] = fragment;
            next.push_back(n);
          }
        }
        // Copies of a split node still in one sub-group hold their elements together.
        if (groups) {
          const int r = pool_i[ip_split_n2g + 2 * std::int64_t{w - 1}];
          const int g = pool_i[ip_split_n2g + 2 * std::int64_t{w - 1} + 1];
          if (r != 0 && g != 0 && entry(r)[1] != 0)
            for (int q = split_detail::group_first(g); q < split_detail::group_end(g); ++q) {
              const int n = entry(q)[0];
              if (n <= 0 || number[n] != 0 || free_flag[n - 1] != 0 || entry(q)[1] != entry(r)[1]) continue;
              number[n] = fragment;
              next.push_back(n);
            }
        }
      }
      queue.swap(next);
    }
  }
  fragment_state.count = fragment;
  if (fragment == 0) return;

  // Mass, centre and velocity (single-precision sums), then the inertia
  // about the centre and the spin.
  const double* mass = pool_r + ip_node_mass;
  const double* x = pool_r + ip_node_coord;
  const double* v = pool_r + ip_node_velo;
  float* fm = pool_s + ip_frag_mass;
  float* cog = pool_s + ip_frag_cog;
  float* velo = pool_s + ip_frag_velo;
  std::fill(fm, fm + fragment, 0.0f);
  std::fill(cog, cog + 3 * fragment, 0.0f);
  std::fill(velo, velo + 3 * fragment, 0.0f);
  for (int n = 1; n <= nodes; ++n) {
    const int f = number[n];
    if (f <= 0) continue;
    const float m = static_cast<float>(mass[n - 1]);
    fm[f - 1] += m;
    for (int d = 0; d < 3; ++d) {
      cog[3 * (f - 1) + d] += m * static_cast<float>(x[3 * (n - 1) + d]);
      velo[3 * (f - 1) + d] += m * static_cast<float>(v[3 * (n - 1) + d]);
    }
  }
  for (int f = 0; f < fragment; ++f)
    for (int d = 0; d < 3; ++d) {
      cog[3 * f + d] = fm[f] > 0.0f ? cog[3 * f + d] / fm[f] : 0.0f;
      velo[3 * f + d] = fm[f] > 0.0f ? velo[3 * f + d] / fm[f] : 0.0f;
    }
  std::vector<double> inertia(6 * fragment, 0.0), moment(3 * fragment, 0.0), volume(fragment, 0.0);
  for (int n = 1; n <= nodes; ++n) {
    const int f = number[n];
    if (f <= 0) continue;
    const double m = mass[n - 1];
    double r[3], u[3];
    for (int d = 0; d < 3; ++d) {
      r[d] = x[3 * (n - 1) + d] - cog[3 * (f - 1) + d];
      u[d] = v[3 * (n - 1) + d] - velo[3 * (f - 1) + d];
    }
    double* in = inertia.data() + 6 * (f - 1);
    const double rr = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
    in[0] += m * (rr - r[0] * r[0]);
    in[1] += m * (rr - r[1] * r[1]);
    in[2] += m * (rr - r[2] * r[2]);
    in[3] -= m * r[0] * r[1];
    in[4] -= m * r[1] * r[2];
    in[5] -= m * r[2] * r[0];
    double* l = moment.data() + 3 * (f - 1);
    l[0] += m * (r[1] * u[2] - r[2] * u[1]);
    l[1] += m * (r[2] * u[0] - r[0] * u[2]);
    l[2] += m * (r[0] * u[1] - r[1] * u[0]);
  }
  for (int t = 1; t <= kSolidTypeCount; ++t)
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
      element_nodes_(&e, &t, element_nodes);
      const int n = element_nodes[0];
      if (n <= 0 || n > nodes || number[n] <= 0) continue;
      const double vol = element_volume_(&e, &t);
      if (std::isfinite(vol)) volume[number[n] - 1] += vol;
    }
  float* spin = pool_s + ip_frag_spin;
  float* shape = pool_s + ip_frag_shape;
  for (int f = 0; f < fragment; ++f) {
    const double* in = inertia.data() + 6 * f;
    // Symmetric 3x3 inverse by cofactors; a singular tensor (a point or a
    // line of nodes) has no spin.
    const double a = in[0], b = in[1], c = in[2], xy = in[3], yz = in[4], zx = in[5];
    const double c00 = b * c - yz * yz, c01 = zx * yz - xy * c, c02 = xy * yz - b * zx;
    const double det = a * c00 + xy * c01 + zx * c02;
    double w[3] = {0.0, 0.0, 0.0};
    if (std::fabs(det) > 0.0 && std::isfinite(det)) {
      const double c11 = a * c - zx * zx, c12 = xy * zx - a * yz, c22 = a * b - xy * xy;
      const double* l = moment.data() + 3 * f;
      w[0] = (c00 * l[0] + c01 * l[1] + c02 * l[2]) / det;
      w[1] = (c01 * l[0] + c11 * l[1] + c12 * l[2]) / det;
      w[2] = (c02 * l[0] + c12 * l[1] + c22 * l[2]) / det;
    }
    for (int d = 0; d < 3; ++d) spin[3 * f + d] = std::isfinite(w[d]) ? static_cast<float>(w[d]) : 0.0f;
    equivalent_box(in, volume[f], shape + 9 * f);
  }
}
