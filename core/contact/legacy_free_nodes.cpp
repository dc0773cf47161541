// Particle contact of "*CONTACT_PARTICLE": free nodes (nodes that belong to
// no active element any more) act as spheres of their node radius that
// repel each other, with a tangential spring limited by a friction factor.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/contact/legacy_contact.h"
#include "core/database/run_state.h"
#include "core/mesh/model_counts.h"

// free_node_contact sorts the free nodes into a cell grid, visits each nearby pair once and calls
// free_node_pair_force for those that overlap. A pair's memory, meaning its overlap at first touch
// and its tangential spring, lives in pool slots of the higher-numbered node and must survive
// between steps. The smallest stable-step estimate of the visited pairs is left in the shared
// state below. nodal_vector_magnitude is independent of this and computes vector lengths per node.
FreeNodeContactState free_node_contact_state;

namespace {

// Fixes the layout of three pool arrays: partner and first overlap hold 15 entries per node, the
// spring 3 times as many.
constexpr int kPartnerSlots = 15;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// Adds equal and opposite forces to nodes i and j, where n points from i to j and vr is the
// velocity of j relative to i. t is updated in place and carries over to the next step. in_contact
// = 0 tells the caller to give up the slot.
void free_node_pair_force(int i, int j, double ri, double rj, const double* n, const double* vr, double dist,
                          double k, double mu, double* forces, float* t, float d0, double dtp, int& in_contact) {
  // The overlap at first touch is forgiven except for 0.1 percent, so nodes that start out
  // overlapping do not burst apart. With radii of 1 and a first distance of 1.9, d0 is 0.1 and
  // delta 0.0001. That small rest keeps delta positive, so the new contact is not dropped at once.
  const double delta = ri + rj - dist - 0.999 * static_cast<double>(d0);
  if (delta <= 0.0) {
    in_contact = 0;
    return;
  }
  const double vn = dot(vr, n);
  // Only the sliding part of the velocity stretches the spring.
  for (int d = 0; d < 3; ++d) t[d] = static_cast<float>(t[d] + dtp * (vr[d] - vn * n[d]));
  // The normal turns as the nodes move, so the part of the old spring that now points along n is
  // removed.
  const double tn = n[0] * t[0] + n[1] * t[1] + n[2] * t[2];
  for (int d = 0; d < 3; ++d) t[d] = static_cast<float>(t[d] - tn * n[d]);
  const double tl = std::sqrt(static_cast<double>(t[0]) * t[0] + static_cast<double>(t[1]) * t[1] +
                              static_cast<double>(t[2]) * t[2]);
  const double a = std::min(1.0, tl * mu / delta);
  for (int d = 0; d < 3; ++d) t[d] = static_cast<float>(a * t[d]);
  for (int d = 0; d < 3; ++d) {
    // t is a length like delta, so a single stiffness serves both directions.
    const double f = k * (delta * n[d] - t[d]);
    forces[3 * std::int64_t{i - 1} + d] -= f;
    forces[3 * std::int64_t{j - 1} + d] += f;
  }
  in_contact = 1;
}

void free_node_contact() {
  if (named_array_empty(POOL_R, named_slot::ip_cont_rfree)) return;
  // Reset before the time window is checked, so outside the window the estimate is a huge value
  // and not one from an earlier step.
  free_node_contact_state.step_estimate = 1e20;
  const double* region = pool_r + ip_cont_rfree;
  const double time = run_clock.time;
  if (time < region[0] || time > region[1]) return;
  const int nn = model_counts.node_count;
  // The partner array must cover every node with all its slots, otherwise the contact is skipped
  // as a whole.
  if (named_array_length(POOL_I, named_slot::ip_node_free) < nn ||
      named_array_length(POOL_I, named_slot::ip_cont_idisp) < std::int64_t{kPartnerSlots} * nn)
    return;
  const std::int32_t* free_flag = pool_i + ip_node_free;
  const double* x = pool_r + ip_node_coord;
  const double* v = pool_r + ip_node_velo;
  const double* mass = pool_r + ip_node_mass;
  const double* rad = pool_r + ip_node_rad;
  double* forces = pool_r + ip_node_force;
  std::int32_t* partner = pool_i + ip_cont_idisp;
  float* first_overlap = pool_s + ip_cont_ndisp;
  float* spring = pool_s + ip_cont_tdisp;

  std::vector<std::int32_t> list;
  double rmax = 0.0;
  for (int i = 1; i <= nn; ++i)
    if (free_flag[i - 1] == 1) {
      list.push_back(i);
      rmax = std::max(rmax, rad[3 * std::int64_t{i - 1}]);
    }
  const int count = static_cast<int>(list.size());
  if (count < 2) return;
  double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
  for (const int i : list)
    for (int d = 0; d < 3; ++d) {
      lo[d] = std::min(lo[d], x[3 * std::int64_t{i - 1} + d]);
      hi[d] = std::max(hi[d], x[3 * std::int64_t{i - 1} + d]);
    }
  const double widen = 0.001 * std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  double L[3];
  for (int d = 0; d < 3; ++d) {
    // The grid is clipped to the given region, but nodes outside it are not dropped: cell_of puts
    // them into the border cells, and the search range is clamped in the same way, so they are
    // still found.
    lo[d] = std::max(lo[d] - widen, region[2 + d]);
    hi[d] = std::min(hi[d] + widen, region[5 + d]);
    L[d] = std::max(hi[d] - lo[d], 0.0);
  }
  const int m = std::min(2 * count, nn);
  const double h = std::cbrt(L[0] * L[1] * L[2] / m);
  int cnt[3];
  for (int d = 0; d < 3; ++d) {
    const double q = h > 0.0 ? std::trunc(L[d] / h) + 1.0 : 1.0;
    cnt[d] = std::isfinite(q) ? static_cast<int>(std::clamp(q, 1.0, static_cast<double>(m))) : 1;
  }
  // Reduces the largest counts until there are fewer than m cells. For 500 free nodes in a cube of
  // side 10 and m = 1000, h is 1 and the counts go from 11 through 10 to 9, giving 729 cells.
  while (std::int64_t{cnt[0]} * cnt[1] * cnt[2] >= m && cnt[0] * cnt[1] * cnt[2] > 1) {
    const int top = std::max({cnt[0], cnt[1], cnt[2]});
    for (int& c : cnt)
      if (c == top) c = std::max(1, c - 1);
  }
  double size[3];
  for (int d = 0; d < 3; ++d) size[d] = L[d] / cnt[d];
  const auto cell_of = [&](int d, double value) {
    const double q = size[d] > 0.0 ? std::trunc((value - lo[d]) / size[d]) + 1.0 : 1.0;
    return std::isfinite(q) ? static_cast<int>(std::clamp(q, 1.0, static_cast<double>(cnt[d]))) : 1;
  };
  const std::int64_t ncells = std::int64_t{cnt[0]} * cnt[1] * cnt[2];
  const auto number = [&](int a, int b, int c) {
    return a + std::int64_t{b - 1} * cnt[0] + std::int64_t{c - 1} * cnt[0] * cnt[1];
  };
  std::vector<std::int32_t> heads(static_cast<std::size_t>(ncells + 1), 0), entries(list.size());
  for (const int i : list) {
    const double* p = x + 3 * std::int64_t{i - 1};
    ++heads[static_cast<std::size_t>(number(cell_of(0, p[0]), cell_of(1, p[1]), cell_of(2, p[2])))];
  }
  heads[0] = 0;
  for (std::int64_t c = 1; c <= ncells; ++c) heads[static_cast<std::size_t>(c)] += heads[static_cast<std::size_t>(c - 1)];
  // Cell c (from 1) spans entries heads[c - 1] .. heads[c] - 1, in list order.
  std::vector<std::int32_t> cursor(heads.begin(), heads.end() - 1);
  for (const int i : list) {
    const double* p = x + 3 * std::int64_t{i - 1};
    const std::int64_t c = number(cell_of(0, p[0]), cell_of(1, p[1]), cell_of(2, p[2]));
    entries[static_cast<std::size_t>(cursor[static_cast<std::size_t>(c - 1)]++)] = i;
  }

  const double stiffness_factor = region[8], mu = region[9];
  const double dtp = run_clock.dt_prev;
  for (const int i : list) {
    const double* xi = x + 3 * std::int64_t{i - 1};
    const double ri = rad[3 * std::int64_t{i - 1}];
    // No partner can overlap from farther away than this, because rmax is the largest radius of
    // all free nodes.
    const double R = rmax + ri;
    int from[3], to[3];
    for (int d = 0; d < 3; ++d) {
      const double a = size[d] > 0.0 ? std::floor((xi[d] - R - lo[d]) / size[d]) + 1.0 : 1.0;
      const double b = size[d] > 0.0 ? std::floor((xi[d] + R - lo[d]) / size[d]) + 1.0 : 1.0;
      from[d] = std::isfinite(a) ? static_cast<int>(std::clamp(a, 1.0, static_cast<double>(cnt[d]))) : 1;
      to[d] = std::isfinite(b) ? static_cast<int>(std::clamp(b, 1.0, static_cast<double>(cnt[d]))) : cnt[d];
    }
    std::int32_t* slots = partner + std::int64_t{kPartnerSlots} * (i - 1);
    for (int a = from[0]; a <= to[0]; ++a)
      for (int b = from[1]; b <= to[1]; ++b)
        for (int c = from[2]; c <= to[2]; ++c) {
          const std::int64_t cell = number(a, b, c);
          for (int at = heads[static_cast<std::size_t>(cell - 1)]; at < heads[static_cast<std::size_t>(cell)]; ++at) {
            const int j = entries[static_cast<std::size_t>(at)];
            // Handles each pair once, from its higher node, and leaves out the node itself: the
            // pair 3 and 7 is stored under node 7.
            if (j >= i) continue;
            int slot = 0;
            for (int l = 1; l <= kPartnerSlots && slot == 0; ++l)
              if (slots[l - 1] == j) slot = l;
            const double rj = rad[3 * std::int64_t{j - 1}];
            const double S = ri + rj;
            double dv[3];
            for (int d = 0; d < 3; ++d) dv[d] = x[3 * std::int64_t{j - 1} + d] - xi[d];
            const double dist = std::sqrt(dot(dv, dv));
            // Coincident nodes are excluded because the direction between them would divide by 0.
            const bool overlap =
                std::fabs(dv[0]) < S && std::fabs(dv[1]) < S && std::fabs(dv[2]) < S && dist > 0.0 && dist < S;
            if (!overlap) {
              if (slot != 0) slots[slot - 1] = 0;
              continue;
            }
            if (slot == 0) {
              for (int l = 1; l <= kPartnerSlots && slot == 0; ++l)
                if (slots[l - 1] == 0) slot = l;
              if (slot == 0) continue;  // every slot taken: no force for this pair
              const std::int64_t s = std::int64_t{kPartnerSlots} * (i - 1) + slot - 1;
              slots[slot - 1] = j;
              // A new contact starts with an unstretched spring; values left by the slot's former
              // partner must not act on this pair.
              first_overlap[s] = static_cast<float>(S - dist);
              spring[3 * s] = spring[3 * s + 1] = spring[3 * s + 2] = 0.0f;
            }
            const std::int64_t s = std::int64_t{kPartnerSlots} * (i - 1) + slot - 1;
            const double k = std::min(ri, rj) * stiffness_factor;
            double n[3], vr[3];
            for (int d = 0; d < 3; ++d) {
              n[d] = dv[d] / dist;
              vr[d] = v[3 * std::int64_t{j - 1} + d] - v[3 * std::int64_t{i - 1} + d];
            }
            int in_contact = 0;
            free_node_pair_force(i, j, ri, rj, n, vr, dist, k, mu, forces, spring + 3 * s, first_overlap[s], dtp,
                                 in_contact);
            // A tenth of sqrt(mass / k) for the lighter node: mass 4e-6 and k = 100 give 2e-5. A
            // stiffness of 0 sets no limit and would divide by 0.
            if (k > 0.0)
              free_node_contact_state.step_estimate = std::min(
                  free_node_contact_state.step_estimate, 0.1 * std::sqrt(std::min(mass[i - 1], mass[j - 1]) / k));
            // A pair that backs off below its first overlap loses its memory. If it still overlaps
            // in the next step, it is entered again with that smaller overlap as the new
            // reference.
            if (in_contact == 0) slots[slot - 1] = 0;
          }
        }
  }
}

void nodal_vector_magnitude(const double* vectors, double* lengths, const std::int32_t* pointers,
                            const std::int32_t* sources, const double* weights, const std::int32_t* kind,
                            const std::int32_t* excluded, const std::int32_t* selected, int n) {
  for (int i = 0; i < n; ++i) lengths[i] = 0.0;
  for (int i = 0; i < n; ++i) {
    if (selected[i] == 0) continue;
    double sum[3] = {0.0, 0.0, 0.0};
    if ((kind[i] != 2 && kind[i] != 3) || excluded[i] != 0) {
      for (int d = 0; d < 3; ++d) sum[d] = vectors[3 * std::int64_t{i} + d];
    } else {
      // pointers and sources count from 1, and pointers[i + 1] is the exclusive end, so the last
      // node may need entry n. An empty span gives length 0.
      for (std::int32_t p = pointers[i]; p < pointers[i + 1]; ++p) {
        const std::int64_t s = sources[p - 1];
        if (s < 1 || s > n) continue;
        for (int d = 0; d < 3; ++d) sum[d] += weights[p - 1] * vectors[3 * (s - 1) + d];
      }
    }
    lengths[i] = std::sqrt(dot(sum, sum));
  }
}
