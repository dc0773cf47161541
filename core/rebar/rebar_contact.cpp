/*
 * Applies a penalty contact between rebar nodes, treated as spheres of their active radius, and
 * external faces of parts other than their host part. setup_rebar_contact reserves the arrays and
 * sets contact_node_count, which the other entry points test before touching them. In each step
 * rebar_contact finds candidate faces through a bucket grid, projects the node onto them, keeps
 * the deepest accepted penetration and adds opposite forces to its slice of the contact force
 * array. Depth, stiffness and search budget persist per rebar node; the totals go to a record that
 * the history row and the energy functions read.
 */
#include "core/rebar/rebar_contact.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "core/mesh/bucket_grid.h"
#include "core/contact/contact_definitions.h"
#include "core/contact/face_types.h"
#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"
#include "core/output/energy_history.h"
#include "core/output/result_files.h"
#include "core/rebar/rebar_records.h"
#include "core/records/run_settings.h"
#include "core/records/shared_node_arrays.h"

namespace {

constexpr int kRecordSize = 100;

// Factors of the nodal mass in the penalty stiffness, by node class 1-13.

inline double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline const double* vec(std::int64_t base, int node) { return pool_r + base + 3 * std::int64_t{node - 1}; }

// k counts from 1. Integer 1 and reals 1 to 5 are results of the step. Integers 41 to 43 hold the
// cell counts of the grid, reals 41 to 43 its origin and 44 to 46 its cell sizes; these must
// survive between steps because the grid is not rebuilt in each one.
std::int32_t& record_int(int k) { return pool_i[ip_rebar_cont_idata + k - 1]; }
double& record_real(int k) { return pool_r[ip_rebar_cont_rdata + k - 1]; }
// Record real summing the work of the contact damping over the run (the
// reals 1 to 10 hold values of the current step).
constexpr int kDampingWork = 11;

bool is_triangle(int face_type) { return face_type % 2 == 1; }

// Projects x onto the face whose nodes move along their own nodal normals by
// the unknown distance d: Newton on sum N_i (X_i + d n_i) = x over the two
// face coordinates and d, with steps of at most 0.5. Returns false when the
// coordinates leave the face by more than 2.5 (quadrilaterals) or the
// iteration does not settle (triangles); local and shape hold the result.
bool project_rebar_point(const double* x, const int* nodes, int count, int face_type, double* local, double* shape) {
  const bool tri = is_triangle(face_type);
  double xi[3] = {tri ? 1.0 / 3.0 : 0.0, tri ? 1.0 / 3.0 : 0.0, tri ? 1.0 / 3.0 : 0.0};
  double d = 0.0;
  double derivs[2 * kQuadDerivLead];
  const int lead = tri ? kTriDerivLead : kQuadDerivLead;
  const int rounds = tri ? 100 : 50;
  for (int round = 0; round < rounds; ++round) {
    if (tri) {
      face_shape_and_derivs_tri(shape, derivs, xi, face_type);
    } else {
      face_shape_and_derivs_quad(shape, derivs, xi, face_type);
    }
    double p[3] = {0, 0, 0}, t1[3] = {0, 0, 0}, t2[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    for (int k = 0; k < count; ++k) {
      const double* xk = vec(ip_node_coord, nodes[k]);
      const double* nk = vec(ip_node_norm, nodes[k]);
      for (int j = 0; j < 3; ++j) {
        // The face is offset by d before it is differentiated, so t1 and t2 are tangents of the
        // offset surface, and v is the derivative with respect to d.
        const double yk = xk[j] + d * nk[j];
        p[j] += shape[k] * yk;
        t1[j] += derivs[k] * yk;
        t2[j] += derivs[lead + k] * yk;
        v[j] += shape[k] * nk[j];
      }
    }
    const double r[3] = {p[0] - x[0], p[1] - x[1], p[2] - x[2]};
    // Solve [t1 t2 v] c = r by Cramer's rule.
    const double c12[3] = {t2[1] * v[2] - t2[2] * v[1], t2[2] * v[0] - t2[0] * v[2], t2[0] * v[1] - t2[1] * v[0]};
    const double det = dot(t1, c12);
    // The negated comparison also rejects a NaN determinant.
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
    const double c20[3] = {v[1] * t1[2] - v[2] * t1[1], v[2] * t1[0] - v[0] * t1[2], v[0] * t1[1] - v[1] * t1[0]};
    const double c01[3] = {t1[1] * t2[2] - t1[2] * t2[1], t1[2] * t2[0] - t1[0] * t2[2], t1[0] * t2[1] - t1[1] * t2[0]};
    double c1 = dot(r, c12) / det, c2 = dot(r, c20) / det, cd = dot(r, c01) / det;
    // One factor scales all three corrections and so keeps the direction of the step: (0.8, 0.6)
    // has length 1 and becomes (0.4, 0.3), with cd halved. s keeps the unscaled length, so a
    // shortened step cannot pass the convergence test below.
    const double s = std::sqrt(c1 * c1 + c2 * c2);
    if (s > 0.5) {
      c1 *= 0.5 / s;
      c2 *= 0.5 / s;
      cd *= 0.5 / s;
    }
    xi[0] -= c1;
    xi[1] -= c2;
    d -= cd;
    if (!tri && (std::max(xi[0], xi[1]) > 2.5 || std::min(xi[0], xi[1]) < -2.5)) return false;
    if (!std::isfinite(xi[0]) || !std::isfinite(xi[1]) || !std::isfinite(d)) return false;
    if (s < 1e-10 && std::fabs(cd) < 1e-12 * (1.0 + std::fabs(d))) break;
    if (tri && round == rounds - 1) return false;
  }
  // The last update moved xi after shape was evaluated, so the shape values are computed again at
  // the final point. A quadrilateral that used up its 50 rounds arrives here with its last
  // iterate.
  if (tri) {
    xi[2] = 1.0 - xi[0] - xi[1];
    face_shape_values_tri(shape, xi, face_type);
  } else {
    face_shape_values_quad(shape, xi, face_type);
  }
  std::copy_n(xi, 3, local);
  return true;
}

// Element of the face seen from outside: the pair of ip_face_3 at ip_face_2,
// the next pair for a reversed external face.
int face_part(int f) {
  const int at = pool_i[ip_face_2 + f - 1] + (pool_i[ip_face_ext + f - 1] == -1 ? 1 : 0);
  const int e = pool_i[ip_face_3 + 2 * std::int64_t{at - 1}];
  const int type = pool_i[ip_face_3 + 2 * std::int64_t{at - 1} + 1];
  return element_part(e, type);
}

}  // namespace

void setup_rebar_contact() {
  if (run_settings.rebar_contact_on != 1) return;
  const std::int64_t n = model_counts.node_count;
  const std::int64_t f = std::max<std::int64_t>(model_counts.face_count, 1);
  // The acceleration stage adds the rebar slice after the legacy slices.
  reserve_node_cforce(3 * n * (std::int64_t{model_counts.legacy_contact_count} + 1));
  if (rebar_state.rebar_node_count == 0) return;
  {
    const PoolMoveBatch batch;
    db_extend_long("ip_rebar_cont_idata", 0, kRecordSize, "i");
    db_extend_long("ip_rebar_cont_rdata", 0, kRecordSize, "r");
    db_extend_long("ip_rebar_cont_idmn", 0, n, "i");
    db_extend_long("ip_rebar_cont_idmf", 0, f, "i");
    db_extend_long("ip_rebar_cont_mfbuk", 0, 6 * f, "i");
    db_extend_long("ip_rebar_cont_buk", 0, kBucketEntriesPerItem * f, "i");
    db_extend_long("ip_rebar_cont_pbuk", 0, f + 1, "i");
    db_extend_long("ip_rebar_cont_vmax", 0, 2 * f, "r");
  }
  for (std::int64_t i = 1; i <= n; ++i) pool_i[ip_rebar_cont_idmn + i - 1] = static_cast<std::int32_t>(i);
  for (std::int64_t i = 1; i <= f; ++i) pool_i[ip_rebar_cont_idmf + i - 1] = static_cast<std::int32_t>(i);
  rebar_state.contact_node_count = rebar_state.rebar_node_count;
  // Without contact definitions the coupling's title table stands alone.
  if (echo_enabled != 0 && !unit_is_open(kContactOutUnit)) open_contact_history(0);
}

void rebar_contact() {
  RebarState& st = rebar_state;
  if (run_settings.rebar_contact_on != 1 || st.contact_node_count == 0) return;
  timer_start(kContactSetupTimer);
  const int nn = model_counts.node_count;
  const int nf = model_counts.face_count;
  // With 1000 nodes and two legacy contacts the slice starts at real 6000 and fills the rest of
  // the 9000 that setup reserved. It is cleared before the exit below, so a step without a usable
  // surface leaves no old forces in it.
  double* slice = pool_r + ip_node_cforce + 3 * std::int64_t{nn} * model_counts.legacy_contact_count;
  std::fill_n(slice, 3 * std::int64_t{nn}, 0.0);
  for (int k = 1; k <= 10; ++k) record_real(k) = 0.0;
  record_int(1) = 0;
  // The search needs the external surface with its normals.
  if (nf <= 0 || named_array_empty(POOL_I, named_slot::ip_node_ext) ||
      named_array_empty(POOL_I, named_slot::ip_node_free) || named_array_empty(POOL_R, named_slot::ip_node_norm) ||
      named_array_empty(POOL_R, named_slot::ip_face_norm)) {
    timer_stop(kContactSetupTimer);
    return;
  }
  const double* x_all = pool_r + ip_node_coord;
  const double* v_all = pool_r + ip_node_velo;
  const std::int32_t* ext = pool_i + ip_node_ext;
  const std::int32_t* free_flag = pool_i + ip_node_free;
  double vmax = 0.0;
  for (int i = 0; i < nn; ++i)
    if (ext[i] == 1 && free_flag[i] == 0) vmax = std::max(vmax, std::sqrt(dot(v_all + 3 * i, v_all + 3 * i)));
  // Two points that each move no faster than vmax approach by at most 2 * vmax * dt in a step.
  const double w = 2.0 * vmax;
  const double dt = run_clock.dt;
  const double horizon = 10.0 * run_clock.dt_prev;

  std::int32_t& gx = record_int(41);
  std::int32_t& gy = record_int(42);
  std::int32_t& gz = record_int(43);
  // Between rebuilds the stored grid is used again; a cell count below 1 means that there is none
  // yet.
  if (run_flags.surface_rebuild_state != 0 || run_clock.step % 3 == 0 || gx < 1 || gy < 1 || gz < 1) {
    double cell_size[3], box[6];
    // The cell values (largest node value per cell) are not used here.
    face_bucket_grid(x_all, v_all, pool_i + ip_face_1, pool_i + ip_face_4, pool_i + ip_face_5, pool_i + ip_face_ext,
                     ext, free_flag, pool_r + ip_node_mass, cell_size, box, pool_i + ip_rebar_cont_idmn,
                     pool_i + ip_rebar_cont_idmf, pool_i + ip_rebar_cont_mfbuk, pool_i + ip_rebar_cont_buk,
                     pool_i + ip_rebar_cont_pbuk, nf, nn, pool_r + ip_rebar_cont_vmax, 1, gx, gy, gz,
                     record_real(44), record_real(45), record_real(46), record_real(41), record_real(42),
                     record_real(43));
  }
  const int counts[3] = {gx, gy, gz};
  const double origin[3] = {record_real(41), record_real(42), record_real(43)};
  const double cell[3] = {record_real(44), record_real(45), record_real(46)};
  const std::int32_t* heads = pool_i + ip_rebar_cont_pbuk;
  const std::int32_t* entries = pool_i + ip_rebar_cont_buk;
  const std::int32_t* items = pool_i + ip_rebar_cont_idmf;
  const std::int32_t* type2 = named_array_empty(POOL_I, named_slot::ip_node_type2) ? nullptr : pool_i + ip_node_type2;
  double largest = 0.0;
  // Turns an interval into cell numbers from 1, clamped as doubles before the cast to int. An
  // interval outside the grid gives an empty range (start at counts + 1 or end at 0), and a NaN
  // bound falls back to the edge of the grid. With origin 0 and cell size 10, lo = 25 gives
  // floor(2.5) + 1 = 3.
  const auto cell_range = [&](int d, double lo, double hi, int& a, int& b) {
    const double qa = cell[d] > 0.0 ? std::floor((lo - origin[d]) / cell[d]) + 1.0 : 1.0;
    const double qb = cell[d] > 0.0 ? std::floor((hi - origin[d]) / cell[d]) + 1.0 : 1.0;
    a = !(qa >= 1.0) ? 1 : (qa > counts[d] ? counts[d] + 1 : static_cast<int>(qa));
    b = !(qb <= counts[d]) ? counts[d] : (qb < 1.0 ? 0 : static_cast<int>(qb));
  };

  using namespace rebar_node_r;
  for (int r = 1; r <= st.rebar_node_count; ++r) {
    // The stiffness of a lasting contact caps its next value, so k can fall but not rise until the
    // contact ends; 1e20 acts as no cap. This must be read before contact_depth is cleared below.
    const double kc = rebar_node_real(r, contact_depth) == 0.0 || rebar_node_real(r, contact_stiffness) == 0.0
                          ? 1e20
                          : rebar_node_real(r, contact_stiffness);
    // The budget is the gap left at the last search, less the greatest possible approach since. A
    // budget of 0.2 with vmax = 10 and dt = 0.001 loses 0.022 per step, so nine steps are skipped
    // and the tenth searches. An accepted contact leaves a budget of 0 and is searched again in
    // the next step.
    const double budget = rebar_node_real(r, search_budget) - dt * 1.1 * w;
    if (budget > 0.0) {
      rebar_node_real(r, search_budget) = budget;
      continue;
    }
    const double radius = rebar_node_real(r, active_radius);
    if (radius == 0.0) continue;
    const int node = rebar_node_int(r, rebar_node_i::fe_node);
    const int own_part = rebar_node_int(r, rebar_node_i::host_part);
    const double* x = vec(ip_node_coord, node);
    const double* xo = vec(ip_node_old_coord, node);
    const double* v = vec(ip_node_velo, node);
    const double previous = rebar_node_real(r, contact_depth);
    rebar_node_real(r, contact_depth) = 0.0;
    // The box below is sure to reach only 1.1 radius from the node, so for faces it does not meet
    // the search can vouch for a gap of no more than 0.1 radius.
    double next_budget = 0.1 * radius;
    double best = 0.0;
    int best_count = 0;
    int best_nodes[kMaxFaceNodes];
    double best_shape[kMaxFaceNodes], best_normal[3] = {0, 0, 0};
    int lo[3], hi[3];
    for (int d = 0; d < 3; ++d)
      cell_range(d, x[d] - 1.1 * radius + std::min(v[d], 0.0) * horizon,
                 x[d] + 1.1 * radius + std::max(v[d], 0.0) * horizon, lo[d], hi[d]);
    for (int i = lo[0]; i <= hi[0]; ++i)
      for (int j = lo[1]; j <= hi[1]; ++j)
        for (int k = lo[2]; k <= hi[2]; ++k) {
          // Cells count from 1 with the first direction fastest: with counts 4, 3, 2 cell (2, 3,
          // 2) is (1 * 3 + 2) * 4 + 2 = 22. heads[c - 1] and heads[c] bound its entries, which
          // count from 1 as well.
          const std::int64_t c = (std::int64_t{k - 1} * counts[1] + (j - 1)) * counts[0] + i;
          for (std::int32_t at = heads[c - 1]; at < heads[c]; ++at) {
            const int f = items[entries[at - 1] - 1];
            if (f < 1 || f > nf || pool_i[ip_face_ext + f - 1] == 0) continue;
            if (face_part(f) == own_part) continue;
            int nodes[kMaxFaceNodes];
            face_nodes(f, nodes);
            const int ftype = face_type(f);
            if (pool_i[ip_face_ext + f - 1] == -1) reverse_face_nodes(nodes, ftype);
            int count = 0;
            while (count < kMaxFaceNodes && nodes[count] > 0) ++count;
            if (ftype == 1) count = 3;
            double local[3], shape[kMaxFaceNodes];
            if (!project_rebar_point(x, nodes, count, ftype, local, shape)) continue;
            double n[3] = {x[0], x[1], x[2]}, rel_motion[3] = {x[0] - xo[0], x[1] - xo[1], x[2] - xo[2]};
            for (int m = 0; m < count; ++m)
              for (int q = 0; q < 3; ++q) {
                n[q] -= shape[m] * vec(ip_node_coord, nodes[m])[q];
                rel_motion[q] -= shape[m] * (vec(ip_node_coord, nodes[m])[q] - vec(ip_node_old_coord, nodes[m])[q]);
              }
            const double dist = std::sqrt(dot(n, n));
            if (!(dist > 0.0)) continue;
            for (double& q : n) q /= dist;
            const double* fn = vec(ip_face_norm, f);
            const double sense = pool_i[ip_face_ext + f - 1] == -1 ? -1.0 : 1.0;
            // The node has to lie on the outer side, with n within about 45 degrees of the outward
            // normal; sense turns the stored normal of a reversed face.
            if (sense * dot(n, fn) < 0.707) continue;
            // Negative once the sphere reaches through the face: radius 8 at distance 7.5 gives
            // -0.5.
            const double g = dist - radius;
            next_budget = std::min(next_budget, g);
            const double motion = 1.1 * std::sqrt(dot(rel_motion, rel_motion));
            const bool near = is_triangle(ftype) ? std::min({local[0], local[1], local[2]}) > -1.0
                                                 : std::fabs(local[0]) <= 2.0 && std::fabs(local[1]) <= 2.0;
            // best starts at 0, so only a penetration is taken, and the deepest wins. The depth
            // must also lie within motion of the previous one: after 0.2, a motion of 0.05 admits
            // depths between 0.15 and 0.25. A first touch has previous = 0 and is accepted only if
            // it is shallower than motion.
            if (g < best && g > -radius && previous - motion < std::fabs(g) && std::fabs(g) < previous + motion &&
                near) {
              best = g;
              best_count = count;
              std::copy_n(nodes, count, best_nodes);
              std::copy_n(shape, count, best_shape);
              std::copy_n(n, 3, best_normal);
            }
          }
        }
    if (best_count > 0) {
      if (std::fabs(best) > largest) {
        largest = std::fabs(best);
        record_int(1) = node_i2u(node);
      }
      double vr[3] = {v[0], v[1], v[2]};
      double me = pool_r[ip_node_mass + node - 1];
      for (int m = 0; m < best_count; ++m) {
        const int fnode = best_nodes[m];
        for (int q = 0; q < 3; ++q) vr[q] -= best_shape[m] * vec(ip_node_velo, fnode)[q];
        const int cls = type2 != nullptr ? type2[fnode - 1] : 1;
        const double factor = node_kind_mass_factor(cls);
        me = std::min(me, factor * pool_r[ip_node_mass + fnode - 1]);
      }
      const double vn = dot(vr, best_normal);
      const double step = std::max(dt, 1e-20);
      // me is the smallest of the rebar node's mass and the scaled masses of the face nodes, so
      // the lightest partner sets the stiffness: me = 0.001 and dt = 1e-6 give 1e8. The floor in
      // step avoids a division by zero.
      const double k = std::min(kc, 0.1 * me / (step * step));
      const double damping = 0.01 * k * dt;
      double force[3];
      // best is negative, so the spring part points against the normal. Subtracting the force at
      // the rebar node pushes it off the face; the face nodes receive it by their shape values,
      // which sum to one, so the forces cancel in total.
      for (int q = 0; q < 3; ++q) force[q] = (k * best + damping * vn) * best_normal[q];
      rebar_node_real(r, contact_depth) = std::fabs(best);
      rebar_node_real(r, contact_stiffness) = k;
      // The penalty spring stores 0.5 k g^2; the damper dissipates its force
      // times the closing speed over the step, summed over the run.
      record_real(5) += 0.5 * k * best * best;
      record_real(kDampingWork) += damping * vn * vn * dt;
      for (int q = 0; q < 3; ++q) {
        record_real(1 + q) += force[q];
        slice[3 * std::int64_t{node - 1} + q] -= force[q];
      }
      record_real(4) = largest;
      for (int m = 0; m < best_count; ++m)
        for (int q = 0; q < 3; ++q) slice[3 * std::int64_t{best_nodes[m] - 1} + q] += best_shape[m] * force[q];
    }
    rebar_node_real(r, search_budget) = std::max(0.0, next_budget);
  }
  timer_stop(kContactSetupTimer);
}

void write_rebar_contact_row() {
  if (run_settings.rebar_contact_on != 1 || rebar_state.contact_node_count == 0 || !unit_is_open(kContactOutUnit))
    return;
  std::string line;
  put_e(line, run_clock.time, 13, 6);
  put_i(line, 0, 10);
  for (int k = 1; k <= 3; ++k) put_e(line, record_real(k), 13, 5);
  put_e(line, record_real(5), 13, 5);
  // The zeros fill columns for which this contact has no value, so that the later ones keep their
  // position.
  for (int k = 0; k < 8; ++k) put_e(line, 0.0, 13, 5);
  put_e(line, record_real(4), 13, 5);
  put_e(line, 0.0, 13, 5);
  put_i(line, record_int(1), 10);
  put_i(line, 0, 10);
  put_e(line, 0.0, 13, 6);
  put_e(line, 0.0, 13, 6);
  if (!write_line(kContactOutUnit, line)) result_file_io_error(kContactOutUnit, "contact.out", "a row cannot be written");
}

// Spring energy of the latest rebar_contact call, not a running total as the damping work is.
double rebar_contact_energy() {
  if (run_settings.rebar_contact_on != 1 || rebar_state.contact_node_count == 0) return 0.0;
  return record_real(5);
}

double rebar_contact_damping_work() {
  if (run_settings.rebar_contact_on != 1 || rebar_state.contact_node_count == 0) return 0.0;
  return record_real(kDampingWork);
}
