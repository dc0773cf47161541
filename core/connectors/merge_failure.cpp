/*
 * Carries merged nodes from intact tie to release and final separation, with one integer and one
 * real record per link. The area pass counts the links and sums slave areas; the set-up then turns
 * each link of the merge search into a record, so it relies on that count. In every step, mode 1
 * measures the tie forces and releases links that reach their limit, and mode 2 applies cohesive
 * forces to released links, accumulates energy and writes history rows. Both modes share
 * per-definition sums, which mode 2 clears at its end, so mode 1 has to come first in a step.
 */
#include "core/connectors/merge_failure.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/connectors/merge_common.h"
#include "core/connectors/merge_definitions.h"
#include "core/connectors/merge_search.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/expressions/curve_queries.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"
#include "core/mesh/tensor_math.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/records/setup_records.h"

namespace {


// Tributary-area weights (corner, edge, interior) by face type.
constexpr float kAreaWeights[6][3] = {
    {1.0f / 3.0f, 0.0f, 0.0f},  {0.25f, 0.0f, 0.0f},         {0.2381f, 0.0952f, 0.0f},
    {0.0345f, 0.1182f, 0.3892f}, {0.1711f, 0.0608f, 0.1217f}, {0.017009f, 0.04662f, 0.13975f},
};

// Link numbers k and definition numbers d count from 1, so k = 3 starts 20 integers past the start
// of the block. In the integer record, w[0] is the slave node, w[1] the master face, w[2] the
// state (0 tied, 1 released, 2 finished), w[3] the definition and w[4] the failure type.
std::int32_t* ifail(int k) { return pool_i + ip_merge_ifail + std::int64_t{k - 1} * kMergeFailInts; }
// r[0] and r[1] are the face coordinates, r[2] to r[7] the six failure reals, r[8] the slave area,
// r[12] the largest separation measure reached, r[13] the initial gap, r[14] the energy, r[15] to
// r[17] the force at release and r[18] the normal share of the traction.
double* rfail(int k) { return pool_r + ip_merge_rfail + std::int64_t{k - 1} * kMergeFailReals; }
// m[0] to m[2] hold the force sum, m[3] its normal part (tension positive), m[4] to m[6] the shear
// sum, m[7] the failure progress, m[8] the failed area, m[9] the energy, m[10] the progress of the
// previous step, and m[11] and m[12] the peak normal and shear stress.
double* merge_data(int d) { return pool_r + ip_merge_data + std::int64_t{d - 1} * kMergeDataReals; }
const double* node_x(int n) { return pool_r + ip_node_coord + 3 * std::int64_t{n - 1}; }

// Area and unit normal of a face from its diagonals (triangles: two edges).
double corner_area_normal(const int* corners, bool triangle, double* normal) {
  double a[3], b[3];
  for (int c = 0; c < 3; ++c) {
    if (triangle) {
      a[c] = node_x(corners[2])[c] - node_x(corners[0])[c];
      b[c] = node_x(corners[2])[c] - node_x(corners[1])[c];
    } else {
      a[c] = node_x(corners[2])[c] - node_x(corners[0])[c];
      b[c] = node_x(corners[3])[c] - node_x(corners[1])[c];
    }
  }
  cross_product(a, b, normal);
  double len = 0.0;
  normalize_vector(normal, len);
  // The cross product has twice the area as its length in both cases. A unit square has diagonals
  // (1,1,0) and (-1,1,0), whose product has length 2, giving area 1.
  return 0.5 * len;
}

double face_area_normal(int f, double* normal) {
  int c[4];
  merge_face_corners(f, c);
  // Odd face types are triangles and even ones quadrilaterals, a convention the rest of the code
  // here relies on too.
  return corner_area_normal(c, face_type(f) % 2 == 1, normal);
}

// Position class of node i (from 0) of a face: 0 corner, 1 edge, 2 interior.
int node_class(int type, int i) {
  const int corners = merge_face_corner_count(type);
  if (i < corners) return 0;
  // Counts from 1 after the corners. With four corners, node i = 8 of a type 4 face gives 5, which
  // is past the four edge nodes and therefore interior.
  const int further = i - corners + 1;
  switch (type) {
    case 4: return further <= 4 ? 1 : 2;
    case 5: return further <= 6 ? 1 : 2;
    case 6: return further <= 8 ? 1 : 2;
    default: return 1;
  }
}

// Split-transfer corners of a link (words 6 and 7) from where its point lies.
void split_transfer_corners(int f, double xi, double eta, int& c_node, int& b_node) {
  c_node = b_node = 0;
  if (model_counts.split_group_count <= 0 || f <= 0) return;
  int c[4];
  merge_face_corners(f, c);
  int split[4];
  // A corner outside any split group becomes 0, which the take helper ignores, so it can't use up
  // one of the two places.
  for (int i = 0; i < 4; ++i) split[i] = c[i] > 0 && split_group_of_node(c[i]) > 0 ? c[i] : 0;
  int chosen[2] = {0, 0};
  int count = 0;
  const auto take = [&](int corner) {
    if (corner > 0 && count < 2) chosen[count++] = corner;
  };
  if (face_type(f) % 2 == 1) {
    const double l[3] = {xi, eta, 1.0 - xi - eta};
    constexpr double m = 0.01;
    // A weight below 0.01 puts the point on the edge opposite corner e. At weights (0.5, 0.5, 0)
    // both end corners are candidates; at (1, 0, 0) just the first corner is taken. A point inside
    // the face leaves both results 0.
    for (int e = 0; e < 3 && count == 0; ++e) {
      if (l[e] >= m) continue;
      const int j = (e + 1) % 3, k = (e + 2) % 3;
      if (l[j] > m) take(split[j]);
      if (l[k] > m) take(split[k]);
      if (count == 0) take(l[j] >= l[k] ? split[j] : split[k]);
    }
  } else {
    constexpr double m = 0.99;
    const auto edge = [&](int a, int b, double other, int sign_a) {
      // Corner a lies at other = sign_a, corner b at -sign_a.
      if (!(sign_a * other > m)) take(split[b]);
      if (!(-sign_a * other > m)) take(split[a]);
    };
    // For example, xi = -1 with eta = 0 takes corner 3 and then corner 0, while eta = -1 lies on
    // corner 0 and takes that one alone.
    if (xi < -m) edge(0, 3, eta, -1);
    else if (xi > m) edge(1, 2, eta, -1);
    else if (eta < -m) edge(0, 1, xi, -1);
    else if (eta > m) edge(3, 2, xi, 1);
  }
  c_node = chosen[0];
  b_node = chosen[1];
}

// Collapses the constraint entries the node owns to the node itself; a node
// without entries of its own has nothing to collapse, and no other node's
// entries are touched.
void collapse_entries(int s) {
  const std::int32_t* jcon1 = pool_i + ip_jcon1;
  const int first = jcon1[2 * (s - 1)], end = jcon1[2 * s];
  if (end <= first || first <= 0) return;
  // The entry list keeps its length, so the start positions of later nodes stay valid. The first
  // entry becomes the node itself with weight 1 in all three directions, and the others stay in
  // place with zero weights.
  pool_i[ip_jcon2 + first - 1] = s;
  double* w = pool_r + ip_scon2 + 3 * std::int64_t{first - 1};
  w[0] = w[1] = w[2] = 1.0;
  for (int e = first + 1; e < end; ++e) {
    double* x = pool_r + ip_scon2 + 3 * std::int64_t{e - 1};
    x[0] = x[1] = x[2] = 0.0;
  }
  run_flags.contact_resetup = 1;
}

bool node_free(int s) {
  // The empty test comes first so that the flag isn't read from an array that doesn't exist. Nodes
  // flagged 1 are passed over by both the release check and the cohesive forces.
  return !named_array_empty(POOL_I, named_slot::ip_node_free) && pool_i[ip_node_free + s - 1] == 1;
}

// Face point, normal and shape values of a link at (xi, eta).
int link_face(int f, double xi, double eta, int* nodes, double* values, double* point, double* normal) {
  const int type = face_type(f);
  face_nodes(f, nodes);
  const int count = face_type_node_count(type);
  double derivs[2 * kQuadDerivLead] = {};
  double pt[3] = {xi, eta, 1.0 - xi - eta};
  double t1[3] = {0, 0, 0}, t2[3] = {0, 0, 0};
  if (type % 2 == 1) {
    face_shape_and_derivs_tri(values, derivs, pt, type);
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < 3; ++c) {
        t1[c] += derivs[i] * node_x(nodes[i])[c];
        // The second derivative set starts at a different offset for triangles than for
        // quadrilaterals, although both share one buffer sized for the latter.
        t2[c] += derivs[kTriDerivLead + i] * node_x(nodes[i])[c];
      }
  } else {
    face_shape_and_derivs_quad(values, derivs, pt, type);
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < 3; ++c) {
        t1[c] += derivs[i] * node_x(nodes[i])[c];
        t2[c] += derivs[kQuadDerivLead + i] * node_x(nodes[i])[c];
      }
  }
  point[0] = point[1] = point[2] = 0.0;
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c) point[c] += values[i] * node_x(nodes[i])[c];
  cross_product(t1, t2, normal);
  double len = 0.0;
  normalize_vector(normal, len);
  return count;
}

// The velocity and mass of a node through its coupling entries.
void coupled_velocity_mass(int node, double* v, double& m) {
  const double* velo = pool_r + ip_node_velo;
  const double* mass = pool_r + ip_node_mass;
  v[0] = v[1] = v[2] = 0.0;
  m = 0.0;
  for (int e = pool_i[ip_icon1 + node - 1]; e < pool_i[ip_icon1 + node]; ++e) {
    const int q = pool_i[ip_icon2 + e - 1];
    if (q <= 0) continue;
    const double w = pool_r[ip_rcon2 + e - 1];
    for (int c = 0; c < 3; ++c) v[c] += w * velo[3 * std::int64_t{q - 1} + c];
    m += w * mass[q - 1];
  }
}

// Works in two sweeps. Type 2 judges the force sums of a whole definition, so these have to be
// complete before any link is tested. Type 1 is judged link by link and adds its force in the
// second sweep, so the force of each usable link is counted once.
void merge_release_check() {
  const int links = merge_setup.link_count;
  const int defs = merge_setup.definition_count;
  // The extra record defs + 1 belongs to the node-to-face lines. The peaks are restarted here,
  // while the force sums were cleared at the end of mode 2.
  for (int d = 1; d <= defs + 1; ++d) merge_data(d)[11] = merge_data(d)[12] = 0.0;
  const double* acc = pool_r + ip_node_acc;
  const double* mass = pool_r + ip_node_mass;
  const auto tie_force = [&](int k, double* f, double* n) {
    const std::int32_t* w = ifail(k);
    const double* r = rfail(k);
    const int s = w[0];
    double p[3];
    int nodes[kMaxFaceNodes];
    double values[kMaxFaceNodes];
    link_face(w[1], r[0], r[1], nodes, values, p, n);
    // Mass times acceleration, less the force kept in r[9] to r[11], is taken as the force the tie
    // puts on the slave node. In tension it points against the face normal, hence the sign changes
    // in the normal sum and in the traction below.
    for (int c = 0; c < 3; ++c) f[c] = mass[s - 1] * acc[3 * std::int64_t{s - 1} + c] - r[9 + c];
    double* m = merge_data(w[3]);
    const double fn = dot_product(f, n);
    for (int c = 0; c < 3; ++c) {
      m[c] += f[c];
      m[4 + c] += f[c] - fn * n[c];
    }
    m[3] -= fn;
  };
  const auto usable = [&](int k) {
    const std::int32_t* w = ifail(k);
    // The range test on the definition also protects the indexing of the per-definition records.
    return w[2] == 0 && w[1] > 0 && w[0] > 0 && !node_free(w[0]) && w[3] >= 1 && w[3] <= defs + 1;
  };
  for (int k = 1; k <= links; ++k)
    if (usable(k) && ifail(k)[4] != 1) {
      double f[3], n[3];
      tie_force(k, f, n);
    }
  for (int k = 1; k <= links; ++k) {
    if (!usable(k)) continue;
    std::int32_t* w = ifail(k);
    double* r = rfail(k);
    double* m = merge_data(w[3]);
    double h = 0.0;
    switch (w[4]) {
      case 1: {
        double f[3], n[3];
        tie_force(k, f, n);
        const double area = r[8];
        if (!(area > 0.0)) break;
        double t[3];
        for (int c = 0; c < 3; ++c) t[c] = -f[c] / area;
        const double tn = dot_product(t, n);
        // Compression doesn't count towards failure, so a pressed tie can fail by shear alone.
        const double l = std::max(0.0, tn);
        double ts[3];
        for (int c = 0; c < 3; ++c) ts[c] = t[c] - tn * n[c];
        const double u = std::sqrt(dot_product(ts, ts));
        m[11] = std::max(m[11], l);
        m[12] = std::max(m[12], u);
        // A strength of zero or less makes any positive traction exceed the limit at once; with no
        // traction the ratio stays 0.
        const double a = r[2] > 0.0 ? l / r[2] : (l > 0.0 ? 1e30 : 0.0);
        const double b = r[3] > 0.0 ? u / r[3] : (u > 0.0 ? 1e30 : 0.0);
        h = std::sqrt(a * a + b * b);
        // Keeps the normal share of the traction for the mixed law used after release: 3 normal
        // and 4 shear give 0.6.
        if (u + l > 0.0) r[18] = l / std::sqrt(u * u + l * l);
        if (h >= 1.0)
          for (int c = 0; c < 3; ++c) r[15 + c] = f[c] / h;
        break;
      }
      case 2: {
        // Progress 1 is final for the definition: later links, and later steps, skip the force
        // test and are released as well.
        if (m[7] != 1.0) {
          const double tensile = r[2], shear = r[3];
          const double shear_sum = std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
          // With a normal sum of 30 against 50 and a shear sum of 80 against 100, the ratio is
          // sqrt(0.36 + 0.64) = 1, which starts the failure.
          const double ratio = std::sqrt((m[3] / tensile) * (m[3] / tensile) + (shear_sum / shear) * (shear_sum / shear));
          if (ratio < 1.0) m[7] = 0.0;
          else if (r[4] > 0.0) m[7] = std::min(1.0, run_clock.dt / r[4] + m[10]);
          else m[7] = 1.0;
        }
        h = m[7];
        break;
      }
      case 3: {
        const double value = load_curve(static_cast<std::int32_t>(r[3]), run_clock.time);
        // Once the curve has reached 1, the progress stays there even if the curve drops again,
        // since nothing in the type 3 path lowers it.
        if (value >= 1.0) m[7] = 1.0;
        h = m[7];
        break;
      }
      default: h = 0.0;
    }
    if (h < 1.0) continue;
    const int s = w[0];
    if (echo_enabled != 0) {
      std::string line = "Releasing merged node ";
      put_i(line, node_i2u(s), 8);
      line += " at time ";
      put_e(line, run_clock.time, 11, 3);
      write_line(kReportUnit, line);
    }
    w[2] = 1;
    // The negative sign marks the node as released while still leading to its record.
    pool_i[ip_merge_n2f + s - 1] = -k;
    // Until the entries are collapsed, the node would still follow the master face and the release
    // would have no effect on its motion.
    collapse_entries(s);
  }
}

void write_rows() {
  const int defs = merge_setup.definition_count;
  const auto row = [&](int id, const double* v) {
    std::string line;
    put_e(line, run_clock.time, 13, 6);
    put_i(line, id, 10);
    for (int j = 0; j < 8; ++j) put_e(line, v[j], 13, 5);
    write_line(kMergeOutUnit, line);
  };
  double total[8] = {};
  for (int d = 1; d <= defs; ++d) {
    const double* m = merge_data(d);
    // The resultant is worked out here; the remaining columns are failed area, energy and the two
    // peak stresses.
    const double v[8] = {m[0], m[1], m[2], std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), m[8], m[9], m[11], m[12]};
    row(d, v);
    for (int j = 0; j < 3; ++j) total[j] += m[j];
    total[4] += m[8];
    total[5] += m[9];
    // Stresses of different definitions can't be added, so the total row carries the largest.
    total[6] = std::max(total[6], m[11]);
    total[7] = std::max(total[7], m[12]);
  }
  if (defs >= 2) {
    // Uses the summed components, so forces (3,0,0) and (-3,0,0) give 0 and not 6. The total row
    // has ID 0 and appears from two definitions upwards.
    total[3] = std::sqrt(total[0] * total[0] + total[1] * total[1] + total[2] * total[2]);
    row(0, total);
  }
}

void merge_failure_forces() {
  const int links = merge_setup.link_count;
  const int defs = merge_setup.definition_count;
  double* mforce = pool_r + ip_node_mforce;
  for (int k = 1; k <= links; ++k) {
    std::int32_t* w = ifail(k);
    double* r = rfail(k);
    if (w[2] != 1 || w[1] <= 0 || node_free(w[0]) || w[3] < 1 || w[3] > defs + 1) continue;
    const int type = w[4];
    // Type 2, and type 1 without any fracture energy, have no cohesive phase and go straight to
    // state 2. Type 3 links stay in state 1 but get no force.
    if (type == 2 || (type == 1 && r[4] == 0.0 && r[5] == 0.0)) {
      w[2] = 2;
      if (type == 1) merge_data(w[3])[8] += r[8];
      continue;
    }
    if (type != 1) continue;
    const int s = w[0];
    int nodes[kMaxFaceNodes];
    double values[kMaxFaceNodes], p[3], n[3];
    const int count = link_face(w[1], r[0], r[1], nodes, values, p, n);
    double dvec[3];
    for (int c = 0; c < 3; ++c) dvec[c] = node_x(s)[c] - p[c];
    double vs[3], ms = 0.0, vf[3] = {0, 0, 0}, mf = 0.0;
    coupled_velocity_mass(s, vs, ms);
    for (int i = 0; i < count; ++i) {
      double v[3], m = 0.0;
      coupled_velocity_mass(nodes[i], v, m);
      for (int c = 0; c < 3; ++c) vf[c] += values[i] * v[c];
      mf += values[i] * m;
    }
    double damp[3];
    for (int c = 0; c < 3; ++c) damp[c] = 0.01 * std::min(ms, mf) * (vs[c] - vf[c]);
    const double area = r[8], sig = r[2], tau = r[3];
    // The traction falls linearly from strength to zero, so the energy is half of strength times
    // length. An energy of 100 with strength 50 gives a full separation length of 4.
    const double dn_len = sig > 0.0 ? 2.0 * r[4] / sig : 0.0;
    const double ds_len = tau > 0.0 ? 2.0 * r[5] / tau : 0.0;
    double f[3] = {0, 0, 0};
    bool broken = false, apply = false;
    if (r[7] == 0.0) {
      const double dn = dot_product(dvec, n);
      double t[3];
      for (int c = 0; c < 3; ++c) t[c] = dvec[c] - dn * n[c];
      double ds = 0.0;
      normalize_vector(t, ds);
      // The initial gap is taken off, so a node tied at a distance doesn't start out damaged, and
      // closing counts as zero opening.
      double on = std::max(0.0, dn - r[13]);
      double ln = dn_len > 0.0 ? on / dn_len : 0.0, ls = ds_len > 0.0 ? ds / ds_len : 0.0;
      const double lambda = std::sqrt(ln * ln + ls * ls);
      // Damage is the largest combined separation so far and can't heal. On unloading the current
      // ratios shrink while the damage stays, so the traction returns linearly towards zero.
      double dmg = std::max(r[12], lambda);
      if (dmg > 1.0) {
        ln /= dmg;
        ls /= dmg;
        on /= dmg;
        ds /= dmg;
        dmg = 1.0;
      }
      // For steady normal opening this grows to the area times the fracture energy at damage 1;
      // the scaling above keeps it from going beyond that.
      r[14] = dmg > 0.0 ? (1.0 - dmg / 2.0) * area * (on * sig * ln / dmg + ds * tau * ls / dmg) : 0.0;
      r[12] = dmg;
      if (dmg >= 1.0) {
        broken = true;
      } else if (lambda <= 0.0) {
      } else if (dmg <= 1e-6) {
        // Right after release the separation is too small to give a usable direction, so the
        // stored force is carried on, losing 1 percent per call: 100 becomes 99, then 98.01. The
        // minus sign turns the force on the slave into the convention of f, which is subtracted
        // from the slave below.
        for (int c = 0; c < 3; ++c) {
          f[c] = -0.99 * r[15 + c];
          r[15 + c] *= 0.99;
        }
        apply = true;
      } else {
        for (int c = 0; c < 3; ++c)
          f[c] = sig * area * (1.0 - dmg) * (ln / dmg) * n[c] + tau * area * (1.0 - dmg) * (ls / dmg) * t[c] + damp[c];
        apply = true;
      }
    } else {
      const double rr = r[7], beta = r[18];
      // Blends the normal and shear values by the share stored at release: 1 gives pure normal
      // opening, 0 pure shear.
      const double dc = beta * dn_len + (1.0 - beta) * ds_len;
      const double sc = beta * sig + (1.0 - beta) * tau;
      const double dist = std::sqrt(dot_product(dvec, dvec));
      const double dmg = std::max(r[12], dist);
      r[12] = dmg;
      double dir[3] = {dvec[0], dvec[1], dvec[2]};
      double len = 0.0;
      normalize_vector(dir, len);
      if (dmg > dc) {
        broken = true;
      } else if (dmg < rr * dc && rr * dc > 0.0) {
        for (int c = 0; c < 3; ++c) f[c] = sc / (rr * dc) * dist * area * dir[c] + damp[c];
        apply = true;
      } else if (dmg > 0.0 && dc > 0.0 && rr < 1.0) {
        // Secant stiffness on the falling branch. With sc = 100, dc = 10 and rr = 0.2 the peak
        // lies at 2; at a separation of 6 this gives 8.33, a traction of 50, halfway down. The
        // test rr < 1 keeps the divisor from being zero.
        const double kk = (sc / dmg) * (dc - dmg) / ((1.0 - rr) * dc);
        for (int c = 0; c < 3; ++c) f[c] = kk * dist * area * dir[c] + damp[c];
        // The first term is the energy already spent, the second what the secant spring still
        // stores. In the case above, per unit area, it gives 0.5 * (500 + 300) = 400.
        r[14] = 0.5 * area * ((sc - kk * rr * dc) * dmg + kk * dist * dist);
        apply = true;
      }
    }
    if (broken) {
      // State 2 is final, so the area is added once and the link gives no force from this step on.
      w[2] = 2;
      merge_data(w[3])[8] += area;
      continue;
    }
    if (!apply) continue;
    double* m = merge_data(w[3]);
    for (int c = 0; c < 3; ++c) {
      m[c] -= f[c];
      mforce[3 * std::int64_t{s - 1} + c] -= f[c];
    }
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < 3; ++c) mforce[3 * std::int64_t{nodes[i] - 1} + c] += values[i] * f[c];
  }
  // This copy is the starting value for the timed type 2 failure in the next release check.
  for (int d = 1; d <= defs + 1; ++d) merge_data(d)[10] = merge_data(d)[7];
  if (history_output_step_due()) {
    double old = 0.0, now = 0.0;
    for (int d = 1; d <= defs + 1; ++d) {
      old += merge_data(d)[9];
      merge_data(d)[9] = 0.0;
    }
    for (int k = 1; k <= links; ++k) {
      const int d = ifail(k)[3];
      if (d >= 1 && d <= defs + 1) merge_data(d)[9] += rfail(k)[14];
    }
    for (int d = 1; d <= defs + 1; ++d) now += merge_data(d)[9];
    // Energies are summed afresh from the links, and just the change enters the run total, so
    // energy already counted isn't added again. Finished links keep their last value in the sum.
    merge_setup.cohesive_energy += now - old;
    if (history_output_on() && unit_is_open(kMergeOutUnit)) write_rows();
  }
  // Has to follow the history rows, which print these sums. Progress, failed area and energy lie
  // beyond index 6 and survive.
  for (int d = 1; d <= defs + 1; ++d)
    for (int j = 0; j < 7; ++j) merge_data(d)[j] = 0.0;
}

}  // namespace

void merge_node_areas(std::vector<double>& areas, std::vector<std::int32_t>& merged_by) {
  const int n = model_counts.node_count;
  areas.assign(static_cast<std::size_t>(n), 0.0);
  merged_by.assign(static_cast<std::size_t>(n), 0);
  // Covers the commands alone; the refined region and the node-to-face lines add no area and leave
  // merged_by at 0.
  for (int j = 1; j <= merge_setup.command_count; ++j) {
    for (int k = pool_i[ip_merge_ptr_sf + j - 1]; k < pool_i[ip_merge_ptr_sf + j]; ++k) {
      const int f = pool_i[ip_merge_sface + k - 1];
      if (f <= 0) continue;
      double normal[3];
      const double area = face_area_normal(f, normal);
      const int type = face_type(f);
      if (type < 1 || type > 6) continue;
      int nodes[kMaxFaceNodes];
      face_nodes(f, nodes);
      for (int i = 0; i < face_type_node_count(type); ++i) {
        const int s = nodes[i];
        if (s <= 0) continue;
        if (merge_work.tie_definition[static_cast<std::size_t>(s - 1)] == j) merged_by[static_cast<std::size_t>(s - 1)] = j;
        bool aligned = false;
        for (int slot = 0; slot < kMergeLinkSlots; ++slot) {
          const std::int32_t* l = merge_work.links.data() + (std::int64_t{s - 1} * kMergeLinkSlots + slot) * kMergeLinkWords;
          if (l[0] == 0) break;
          if (l[4] != j) continue;
          double mn[3];
          face_area_normal(l[8], mn);
          // The first link of the node in this definition decides. Faces may be oriented either
          // way, so the absolute cosine counts; above 0.6 means within about 53 degrees, which
          // keeps side faces at a corner from adding area.
          aligned = std::fabs(dot_product(mn, normal)) > 0.6;
          break;
        }
        // Each face hands its area out by node class: a four-node quadrilateral of area 2 gives
        // 0.5 to each aligned corner node.
        if (aligned) areas[static_cast<std::size_t>(s - 1)] += static_cast<double>(kAreaWeights[type - 1][node_class(type, i)]) * area;
      }
    }
  }
  int used = 0;
  for (int s = 1; s <= n; ++s)
    for (int slot = 0; slot < kMergeLinkSlots; ++slot)
      if (merge_work.links[(static_cast<std::size_t>(s - 1) * kMergeLinkSlots + slot) * kMergeLinkWords + 4] != 0) ++used;
  // This count limits how many records the set-up fills, so it has to be known before the failure
  // arrays are sized.
  merge_setup.link_count = used;
}

void setup_merge_failure(const std::vector<double>& areas, std::int64_t spring_capacity) {
  const int n = model_counts.node_count;
  int k = 0;
  for (int s = 1; s <= n; ++s) {
    for (int slot = 0; slot < kMergeLinkSlots; ++slot) {
      const std::int32_t* l = merge_work.links.data() + (std::int64_t{s - 1} * kMergeLinkSlots + slot) * kMergeLinkWords;
      if (l[0] == 0) break;
      if (l[4] == 0 || k >= merge_setup.link_count) continue;
      ++k;
      std::int32_t* w = ifail(k);
      double* r = rfail(k);
      std::fill(w, w + kMergeFailInts, 0);
      std::fill(r, r + kMergeFailReals, 0.0);
      const double* lc = merge_work.link_coords.data() + std::int64_t{s - 1} * 12 + 3 * slot;
      w[0] = s;
      w[1] = l[8];
      w[3] = l[4];
      r[0] = lc[0];
      r[1] = lc[1];
      r[8] = areas[static_cast<std::size_t>(s - 1)];
      r[13] = lc[2];
      // If a node has several links, the last one processed remains here.
      pool_i[ip_merge_n2f + s - 1] = k;
      if (l[5] == 2 && l[9] > 0 && l[9] <= spring_capacity) pool_r[ip_spring_data + 20 * std::int64_t{l[9] - 1} + 9] = k;
      const int d = l[4];
      // Definitions beyond the commands have no command record to read a failure ID from, so they
      // look up ID 0. A link without a failure record keeps type 0, which the release check never
      // releases.
      const int failure_id = d <= merge_setup.command_count ? merge_command(d).failure_id : 0;
      const int record = merge_failure_record(failure_id);
      if (record == 0) continue;
      const int type = merge_failure_type(record);
      w[4] = type;
      for (int j = 1; j <= 6; ++j) r[1 + j] = merge_failure_real(record, j);
      if (type == 1) {
        const double area = r[8];
        if (!(area > 0.0)) {
          // The traction of a cohesive tie divides by the slave node's area.
          input_error_value(kCodeMerge, d, merge_command(d).title_flag + 1, 6, kMessageValueMustBePositive, 1, node_i2u(s));
          continue;
        }
        const double ref = r[6];
        // Strengths drop when the node's area is coarse against the reference length. Area 4 and
        // reference 0.5 give sqrt(0.5 / 2) = 0.5, so both are halved.
        if (ref > 0.0 && ref < std::sqrt(area)) {
          const double scale = std::sqrt(ref / std::sqrt(area));
          r[2] *= scale;
          r[3] *= scale;
        }
      } else if (type == 2) {
        // A limit left at zero becomes so large that its term in the ratio practically vanishes,
        // and the division stays defined.
        if (r[2] == 0.0) r[2] = 1e20;
        if (r[3] == 0.0) r[3] = 1e20;
      } else if (type == 3) {
        const int id = nint(r[2]);
        const int curve = curve_u2i(id, 0);
        if (curve == 0) input_error_value(8003, record, 1, 2, kMessageInvalidFunctionId, 1, id);
        // The resolved curve number replaces the second failure real, so the step code needn't
        // look up the ID again.
        r[3] = curve;
      }
      if (nint(r[7]) == 1 && model_counts.split_group_count > 0) {
        int c_node = 0, b_node = 0;
        split_transfer_corners(w[1], r[0], r[1], c_node, b_node);
        w[5] = c_node;
        w[6] = b_node;
      }
    }
  }
}

void merge_failure_step(int mode) {
  // Without links the arrays may not exist, so this test has to come before any record is touched.
  if (merge_setup.link_count <= 0 || named_array_empty(POOL_I, named_slot::ip_merge_ifail)) return;
  timer_start(kExternalForcesTimer);
  if (mode == 1)
    merge_release_check();
  else
    merge_failure_forces();
  timer_stop(kExternalForcesTimer);
}
