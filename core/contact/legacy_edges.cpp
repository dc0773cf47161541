// Edge-to-edge contact of the legacy contact: sharp slave edges that cross
// sharp master edges without a node passing through a face are pushed apart
// by a mass-scaled penalty force along the master edge's normal.
#include <algorithm>
#include <cmath>

#include "core/contact/legacy_contact.h"
#include "core/database/run_state.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/model_counts.h"

namespace {

// One call of legacy_edge_contact handles one contact: it boxes the master edges, sorts them into
// a cell grid kept in the shared pools, then looks up at most two partners for a slave edge.
// edge_pair_penetration judges a single pair and returns the distance, the normal and the weights
// that later spread the force over the nodes. Partners, their last penetration and a remaining
// clearance stay in the pools between calls, so an edge far from contact can skip its search for
// several steps. The grid must be complete before the slave loop reads it.
double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
const double* at3(const double* base, int n) { return base + 3 * std::int64_t{n - 1}; }

// Order of an edge: 1 linear, 2 quadratic, 3 cubic.
int edge_order(const std::int32_t* nodes) { return nodes[2] == 0 ? 1 : (nodes[3] == 0 ? 2 : 3); }

// Shape functions at s in 0..1, ordered end, end, mid nodes. They sum to 1 because one weight is
// taken as the remainder. The cubic mid nodes sit at s = 1/3 and 2/3. Quadratic at s = 0.25 gives
// 0.375, -0.125, 0.75, so a weight can be negative.
void position_weights(int order, double s, double* w) {
  if (order == 1) {
    w[0] = 1.0 - s, w[1] = s, w[2] = 0.0, w[3] = 0.0;
  } else if (order == 2) {
    w[0] = (1.0 - s) * (1.0 - 2.0 * s);
    w[1] = -s * (1.0 - 2.0 * s);
    w[2] = 1.0 - w[0] - w[1];
    w[3] = 0.0;
  } else {
    const double x = 2.0 * s - 1.0;
    w[0] = -(9.0 * x * x * x - 9.0 * x * x - x + 1.0) / 16.0;
    w[2] = 9.0 * (3.0 * x * x * x - x * x - 3.0 * x + 1.0) / 16.0;
    w[3] = -9.0 * (3.0 * x * x * x + x * x - 3.0 * x - 1.0) / 16.0;
    w[1] = 1.0 - w[0] - w[2] - w[3];
  }
}

// Unlike the position weights, these stay non-negative for s in 0..1, so the result is an average
// of the nodal velocities. Quadratic at s = 0.5 gives 3/8, 3/8, 1/4, where the position weights
// give 0, 0, 1.
void velocity_weights(int order, double s, double* w) {
  const double x = 2.0 * s - 1.0;
  if (order == 1) {
    w[0] = 1.0 - s, w[1] = s, w[2] = 0.0, w[3] = 0.0;
  } else if (order == 2) {
    w[0] = ((x - 4.0) * x + 3.0) / 8.0;
    w[1] = ((x + 4.0) * x + 3.0) / 8.0;
    w[2] = 1.0 - w[0] - w[1];
    w[3] = 0.0;
  } else {
    w[0] = (1.0 - x) * (1.0 - x) / 4.0;
    w[2] = (1.0 - x) * (1.0 - x * x) / 4.0;
    w[3] = (1.0 + x) * (1.0 - x * x) / 4.0;
    w[1] = 1.0 - w[0] - w[2] - w[3];
  }
}

// A zero vector is left as it is; the normal test in edge_pair_penetration then rejects the pair,
// because the dot product is 0.
void unit(double* a) {
  const double l = std::sqrt(dot(a, a));
  if (l > 0.0)
    for (int d = 0; d < 3; ++d) a[d] /= l;
}

// Edge numbers start at 1 and a record holds six integers, of which the first four are read as
// nodes, 0 meaning unused.
const std::int32_t* edge_nodes(int e) { return pool_i + ip_edge_1 + 6 * std::int64_t{e - 1}; }

bool shares_end(const std::int32_t* a, const std::int32_t* b) {
  return a[0] == b[0] || a[0] == b[1] || a[1] == b[0] || a[1] == b[1];
}

// Cells count from 1: lower 2.5, origin 0 and size 1 give cell 3. The negated comparison also
// sends NaN to cell 1, and the cap keeps the conversion to int in range.
int trunc_cell(double lower, double origin, double size) {
  const double q = size > 0.0 ? std::trunc((lower - origin) / size) + 1.0 : 1.0;
  if (!(q >= 1.0)) return 1;
  return q > 2e9 ? 2000000000 : static_cast<int>(q);
}

}  // namespace

// Finds the closest points of the two straight lines through the edge ends, at s on the slave and
// t on the master, then decides whether the pair touches. contact is only ever set to 1 here, so
// the caller must clear it first. has_distance stays 0 when the pair is rejected, and q then has
// no meaning.
void edge_pair_penetration(const double* coord, const double* velo, const double* norm, const std::int32_t* master,
                           const std::int32_t* slave, double p0, double dt, EdgePairResult& r, int& contact) {
  r.has_distance = 0;
  const double* P1 = at3(coord, slave[0]);
  const double* P2 = at3(coord, slave[1]);
  const double* Q1 = at3(coord, master[0]);
  const double* Q2 = at3(coord, master[1]);
  double u[3], v[3], w0[3];
  for (int d = 0; d < 3; ++d) {
    u[d] = P2[d] - P1[d];
    v[d] = Q2[d] - Q1[d];
    w0[d] = P1[d] - Q1[d];
  }
  const double A = dot(u, u), B = dot(u, v), C = dot(v, v), D = dot(w0, u), E = dot(w0, v);
  const double det = A * C - B * B;
  // det equals A * C * sin^2 of the angle between the edges, so pairs with a sine below about
  // 0.001 count as parallel. The test for 0 is needed as well, since an edge of zero length makes
  // both sides of the first comparison 0.
  if (1e-6 * A * C > std::fabs(det) || det == 0.0) return;
  const double s = (B * E - C * D) / det, t = (A * E - B * D) / det;
  const int os = edge_order(slave), om = edge_order(master);
  position_weights(os, s, r.ns_weights);
  position_weights(om, t, r.nm_weights);
  // Only a crossing strictly inside both edges can become a contact. The points are then
  // recomputed with the mid nodes, so a curved edge is measured on its curve although s and t come
  // from the chords.
  if (s > 0.0 && s < 1.0 && t > 0.0 && t < 1.0) {
    double xs[3] = {0.0, 0.0, 0.0}, xm[3] = {0.0, 0.0, 0.0};
    for (int j = 0; j < 4; ++j)
      for (int d = 0; d < 3; ++d) {
        if (slave[j] != 0) xs[d] += r.ns_weights[j] * at3(coord, slave[j])[d];
        if (master[j] != 0) xm[d] += r.nm_weights[j] * at3(coord, master[j])[d];
      }
    double dv[3], ns[3];
    for (int d = 0; d < 3; ++d) {
      dv[d] = xm[d] - xs[d];
      r.n[d] = (1.0 - t) * at3(norm, master[0])[d] + t * at3(norm, master[1])[d];
      ns[d] = (1.0 - s) * at3(norm, slave[0])[d] + s * at3(norm, slave[1])[d];
    }
    unit(r.n);
    unit(ns);
    // The two surfaces must face each other: the cosine between the averaged normals has to be
    // below -0.1, which is an angle of more than about 96 degrees.
    if (!(dot(r.n, ns) < -0.1)) return;
    // Positive when the slave point lies behind the master edge, seen against the master normal.
    r.q = dot(r.n, dv);
    r.has_distance = 1;
    double wsv[4], wmv[4], vr[3] = {0.0, 0.0, 0.0};
    velocity_weights(os, s, wsv);
    velocity_weights(om, t, wmv);
    for (int j = 0; j < 4; ++j)
      for (int d = 0; d < 3; ++d) {
        if (master[j] != 0) vr[d] += wmv[j] * at3(velo, master[j])[d];
        if (slave[j] != 0) vr[d] -= wsv[j] * at3(velo, slave[j])[d];
      }
    // Accepts a penetration only if it can have grown from the last one, p0, within about a step.
    // With p0 = 0.5 and no approach the limit is 0.55; with p0 = 0, an approach speed of 100 and
    // dt = 1e-6 it is 2e-4. Deeper pairs count as lying on the far side of a body, not as contact.
    if (r.q > 0.0 && r.q < 1.1 * p0 + std::max(0.0, 2.0 * dot(vr, r.n) * dt)) contact = 1;
    return;
  }
  // Outside the edges only a distance is wanted: each point is clamped to its own edge and contact
  // and r.n stay untouched. The caller uses this q to shorten its clearance.
  double a[3], b[3];
  for (int d = 0; d < 3; ++d) {
    a[d] = s < 0.0 ? P1[d] : (s > 1.0 ? P2[d] : P1[d] + s * u[d]);
    b[d] = t < 0.0 ? Q1[d] : (t > 1.0 ? Q2[d] : Q1[d] + t * v[d]);
  }
  const double dd[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  r.q = std::sqrt(dot(dd, dd));
  r.has_distance = 1;
}

void legacy_edge_contact(int c) {
  const double time = run_clock.time, dt = run_clock.dt;
  if (time == 0.0 || time < legacy_real(c, 3) || time > legacy_real(c, 4)) return;
  if (named_array_empty(POOL_I, named_slot::ip_cont_ptr_se)) return;
  // The pointer arrays hold positions counted from 1, and the end is exclusive: contact c owns
  // se_first .. se_end - 1.
  const int se_first = pool_i[ip_cont_ptr_se + c - 1], se_end = pool_i[ip_cont_ptr_se + c];
  const int me_first = pool_i[ip_cont_ptr_me + c - 1], me_end = pool_i[ip_cont_ptr_me + c];
  const int n = me_end - me_first;
  if (se_end <= se_first || n <= 0) return;
  const int nn = model_counts.node_count;
  std::int32_t* sedge = pool_i + ip_cont_sedge;
  std::int32_t* medge = pool_i + ip_cont_medge;
  const double* x = pool_r + ip_node_coord;
  const double* v = pool_r + ip_node_velo;
  const double* vabs = pool_r + ip_node_vabs;
  const double* mass = pool_r + ip_node_mass;
  const double* norm = pool_r + ip_node_norm;
  const std::int32_t* free_flag =
      named_array_length(POOL_I, named_slot::ip_node_free) >= nn ? pool_i + ip_node_free : nullptr;
  // Each contact has its own block of three components per node.
  double* force = pool_r + ip_node_cforce + 3 * std::int64_t{c - 1} * nn;
  const auto has_free = [&](const std::int32_t* e) {
    if (free_flag == nullptr) return false;
    for (int j = 0; j < 4; ++j)
      if (e[j] != 0 && free_flag[e[j] - 1] == 1) return true;
    return false;
  };

  // Master edges: drop those with a free node, their boxes and the grid box.
  double vmax = 0.0;
  for (int l = me_first; l < me_end; ++l) {
    if (medge[l - 1] == 0) continue;
    const std::int32_t* e = edge_nodes(medge[l - 1]);
    if (has_free(e)) {
      // The entry is cleared in the pool itself, so the edge stays out of the contact in later
      // calls too.
      medge[l - 1] = 0;
      continue;
    }
    for (int j = 0; j < 4; ++j)
      if (e[j] != 0) vmax = std::max(vmax, vabs[e[j] - 1]);
  }
  double gbox[6] = {1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
  bool any = false;
  for (int l = me_first; l < me_end; ++l) {
    if (medge[l - 1] == 0) continue;
    const std::int32_t* e = edge_nodes(medge[l - 1]);
    double* box = pool_r + ip_cont_edge_box + 6 * std::int64_t{l - 1};
    for (int d = 0; d < 3; ++d) box[d] = 1e30, box[3 + d] = -1e30;
    for (int j = 0; j < 4; ++j)
      if (e[j] != 0)
        for (int d = 0; d < 3; ++d) {
          box[d] = std::min(box[d], at3(x, e[j])[d]);
          box[3 + d] = std::max(box[3 + d], at3(x, e[j])[d]);
        }
    // The margin is a tenth of the longest side, applied in all directions: a straight edge of
    // length 10 along x gets 1 on every side and so a box with volume.
    const double g = 0.1 * std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
    for (int d = 0; d < 3; ++d) {
      box[d] -= g;
      box[3 + d] += g;
      gbox[d] = std::min(gbox[d], box[d]);
      gbox[3 + d] = std::max(gbox[3 + d], box[3 + d]);
    }
    any = true;
  }
  if (!any) {
    for (int l = se_first; l < se_end; ++l) {
      std::int32_t* id = pool_i + ip_cont_edge_idat + 10 * std::int64_t{l - 1};
      id[0] = id[1] = 0;
    }
    return;
  }
  const double L[3] = {gbox[3] - gbox[0], gbox[4] - gbox[1], gbox[5] - gbox[2]};
  // Aims at about one cell per master edge. With sides of 10 and n = 1000, h is 1 and each count
  // starts at 11; 1331 cells are too many, so the loop below lowers the counts to 10 each.
  const double h = std::cbrt(L[0] * L[1] * L[2] / n);
  int cnt[3];
  for (int d = 0; d < 3; ++d) {
    const double q = h > 0.0 ? std::trunc(L[d] / h) + 1.0 : 1.0;
    cnt[d] = std::isfinite(q) && q >= 1.0 ? static_cast<int>(std::min<double>(q, n)) : 1;
  }
  // heads has room for n + 1 entries per contact, so more than n cells would run into the next
  // contact's part.
  while (std::int64_t{cnt[0]} * cnt[1] * cnt[2] > n) {
    const int top = std::max({cnt[0], cnt[1], cnt[2]});
    for (int& k : cnt)
      if (k == top) k = std::max(1, k - 1);
  }
  double size[3];
  std::int32_t* heads = pool_i + ip_cont_edge_ptr + (me_first - 1) + (c - 1);
  std::int32_t* entries = pool_i + ip_cont_edge_buk + 8 * std::int64_t{me_first - 1};
  // Reads size by reference, so size must be set before the first use. The cap is needed because a
  // box ending on the upper grid face would fall into cell cnt + 1.
  const auto range = [&](const double* box, int d, int& lo, int& hi) {
    lo = std::min(cnt[d], trunc_cell(box[d], gbox[d], size[d]));
    hi = std::min(cnt[d], trunc_cell(box[3 + d], gbox[d], size[d]));
  };
  // Coarsens the grid until all cell entries fit into the eight places reserved per master edge. A
  // count of 10 becomes 8 and a count of 2 becomes 1; with a single cell the total is at most n,
  // so the loop ends.
  for (;;) {
    for (int d = 0; d < 3; ++d) size[d] = L[d] / cnt[d];
    std::int64_t total = 0;
    for (int l = me_first; l < me_end; ++l) {
      if (medge[l - 1] == 0) continue;
      const double* box = pool_r + ip_cont_edge_box + 6 * std::int64_t{l - 1};
      std::int64_t cells = 1;
      for (int d = 0; d < 3; ++d) {
        int lo, hi;
        range(box, d, lo, hi);
        cells *= std::max(0, hi - lo + 1);
      }
      total += cells;
    }
    if (total <= 8 * std::int64_t{n} || (cnt[0] == 1 && cnt[1] == 1 && cnt[2] == 1)) break;
    for (int& k : cnt) k = std::max(1, static_cast<int>(std::trunc((k - 1) * 0.9)));
  }
  const std::int64_t ncells = std::int64_t{cnt[0]} * cnt[1] * cnt[2];
  const auto cell_number = [&](int i, int j, int k) {
    return i + std::int64_t{j - 1} * cnt[0] + std::int64_t{k - 1} * cnt[0] * cnt[1];
  };
  const auto for_cells = [&](const double* box, auto&& visit) {
    int lo[3], hi[3];
    for (int d = 0; d < 3; ++d) range(box, d, lo[d], hi[d]);
    for (int i = lo[0]; i <= hi[0]; ++i)
      for (int j = lo[1]; j <= hi[1]; ++j)
        for (int k = lo[2]; k <= hi[2]; ++k) visit(cell_number(i, j, k));
  };
  std::fill_n(heads, ncells + 1, 0);
  for (int l = me_first; l < me_end; ++l)
    if (medge[l - 1] != 0)
      for_cells(pool_r + ip_cont_edge_box + 6 * std::int64_t{l - 1}, [&](std::int64_t cell) { ++heads[cell]; });
  // Counts become positions starting at 1. For cells with 2, 0 and 1 edges the sums are 1, 3, 3,
  // 4; filling from the end and shifting give 1, 3, 3, 4 again, so cell 2 is empty.
  heads[0] = 1;
  for (std::int64_t k = 1; k <= ncells; ++k) heads[k] += heads[k - 1];
  // heads[k] is now one past the end of cell k; each cell is filled from its
  // end, which leaves heads[k] at the first element of cell k.
  const std::int32_t total_end = heads[ncells];
  for (int l = me_first; l < me_end; ++l)
    if (medge[l - 1] != 0)
      for_cells(pool_r + ip_cont_edge_box + 6 * std::int64_t{l - 1},
                [&](std::int64_t cell) { entries[--heads[cell] - 1] = l; });
  // Cell k then spans heads[k - 1] .. heads[k] - 1.
  for (std::int64_t k = 1; k <= ncells; ++k) heads[k - 1] = heads[k];
  // Saved before filling, which moved heads[ncells] down to the start of the last cell.
  heads[ncells] = total_end;

  const float penalty = 0.02f;
  double* sums = &legacy_real(c, 10);
  for (int l = se_first; l < se_end; ++l) {
    if (sedge[l - 1] == 0) continue;
    const std::int32_t* se = edge_nodes(sedge[l - 1]);
    if (has_free(se)) sedge[l - 1] = 0;
    double vs = 0.0;
    for (int j = 0; j < 4; ++j)
      if (se[j] != 0) vs = std::max(vs, vabs[se[j] - 1]);
    const double travel = (vs + vmax) * dt;
    double* rd = pool_r + ip_cont_edge_rdat + 10 * std::int64_t{l - 1};
    std::int32_t* id = pool_i + ip_cont_edge_idat + 10 * std::int64_t{l - 1};
    // rd[2] is the clearance left from the last search, and travel bounds how far the edges can
    // close in one step. With rd[2] = 0.5 and travel = 0.2 two steps are skipped and the third
    // searches.
    if (rd[2] > travel) {
      rd[2] -= travel;
      continue;
    }
    double box[6] = {1e30, 1e30, 1e30, -1e30, -1e30, -1e30};
    for (int j = 0; j < 4; ++j)
      if (se[j] != 0)
        for (int d = 0; d < 3; ++d) {
          box[d] = std::min(box[d], at3(x, se[j])[d]);
          box[3 + d] = std::max(box[3 + d], at3(x, se[j])[d]);
        }
    double g = 0.1 * std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
    for (int d = 0; d < 3; ++d) {
      box[d] -= g;
      box[3 + d] += g;
    }
    // Slot 0 is settled first and may have taken over the edge stored in slot 1, hence the
    // comparisons with id[0]: one master edge must not push twice. The ids are positions in the
    // master list, not edge numbers.
    for (int m = 0; m < 2; ++m) {
      int partner = 0;
      EdgePairResult res;
      const int old = id[m];
      const bool has_old = old != 0 && !(m == 1 && old == id[0]) && medge[old - 1] != 0;
      if (has_old) {
        int contact = 0;
        edge_pair_penetration(x, v, norm, edge_nodes(medge[old - 1]), se, rd[m], dt, res, contact);
        if (contact == 1) partner = old;
      }
      if (partner == 0) {
        const std::int32_t* old_nodes = has_old ? edge_nodes(medge[old - 1]) : nullptr;
        // for_cells cannot be stopped, so the remaining cells return at once after a hit. An edge
        // spanning several cells may be tested more than once.
        for_cells(box, [&](std::int64_t cell) {
          if (partner != 0) return;
          for (int at = heads[cell - 1]; at < heads[cell] && partner == 0; ++at) {
            const int r = entries[at - 1];
            if (m == 1 && r == id[0]) continue;
            if (medge[r - 1] == 0) continue;
            const std::int32_t* me = edge_nodes(medge[r - 1]);
            // Edges that meet in a node have distance 0 there and would pull the clearance g down
            // to 0.
            if (shares_end(me, se)) continue;
            // A contact sliding on to an adjoining master edge keeps its penetration allowance; an
            // unrelated edge starts from 0.
            const double p0 = (old_nodes != nullptr && shares_end(me, old_nodes)) ? rd[m] : 0.0;
            EdgePairResult trial;
            int contact = 0;
            edge_pair_penetration(x, v, norm, me, se, p0, dt, trial, contact);
            if (trial.has_distance == 1) g = std::min(g, std::fabs(trial.q));
            if (contact == 1) {
              partner = r;
              res = trial;
            }
          }
        });
      }
      if (partner == 0) {
        id[m] = 0;
        rd[m] = 0.0;
        continue;
      }
      id[m] = partner;
      rd[m] = res.q;
      const std::int32_t* me = edge_nodes(medge[partner - 1]);
      double mmin = 1e30;
      for (int j = 0; j < 4; ++j) {
        // Copies of split nodes move with their sub-group's mass.
        if (se[j] != 0) mmin = std::min(mmin, split_tied_mass(se[j], mass, nullptr));
        if (me[j] != 0) mmin = std::min(mmin, split_tied_mass(me[j], mass, nullptr));
      }
      // For the lightest node alone, this force would move it by 2 percent of q in one step. With
      // q = 0.1, dt = 1e-3 and mmin = 2e-3 the force is 4.
      const double scale = res.q * (static_cast<double>(penalty) / (dt * dt)) * mmin;
      double F[3];
      for (int d = 0; d < 3; ++d) F[d] = scale * res.n[d];
      for (int j = 0; j < 4; ++j)
        for (int d = 0; d < 3; ++d) {
          // Both weight sets sum to 1, so slave and master receive equal and opposite totals.
          if (se[j] != 0) force[3 * std::int64_t{se[j] - 1} + d] += res.ns_weights[j] * F[d];
          if (me[j] != 0) force[3 * std::int64_t{me[j] - 1} + d] -= res.nm_weights[j] * F[d];
        }
      for (int d = 0; d < 3; ++d) sums[d] += std::fabs(F[d]);
    }
    // While a partner exists the clearance is 0, which forces a new evaluation next step and keeps
    // the force from being skipped.
    rd[2] = (id[0] != 0 || id[1] != 0) ? 0.0 : g - travel;
  }
}
